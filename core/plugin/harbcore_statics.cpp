// The core library's application object, built after every other static
// object of the library (the string constants, the language lock and base
// folder, the on/off switch and the rating cache come first).
#include "platform/ui/win_app.h"

namespace {

class CHarbCore : public CWinApp {
 public:
  CHarbCore() : CWinApp(u"HarbCore.DLL") {}
};

CHarbCore theApp;
CWinAppRunner theRunner(theApp);

}  // namespace
