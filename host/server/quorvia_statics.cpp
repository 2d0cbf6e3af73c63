// The host library's application object. It is built when the library
// loads (after the library's other static objects) and started at once:
// it loads the core library for the library's whole life, makes it the
// framework's instance module (so bitmaps the band loads by identifier come
// from the core library), and records the host path and folder.
#include "host/context/host_globals.h"
#include "host/server/com_server.h"
#include "platform/module/module.h"
#include "platform/ui/win_app.h"

namespace {

class CQuorviaApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    core_module_ = LoadLibraryW(u"HarbCore.dll");
    if (core_module_ != nullptr) quorvia::SetInstanceModule(quorvia::ThisModule(), core_module_);
    char path[4096] = {};
    DWORD length = GetModuleFileNameA(quorvia::ThisModule(), path, sizeof path);
    if (length > 0 && length < sizeof path) SetHostPath(std::string(path, length));
    return CWinApp::InitInstance();
  }
  int ExitInstance() override {
    ReleaseClassFactory();
    if (core_module_ != nullptr) {
      quorvia::SetInstanceModule(quorvia::ThisModule(), nullptr);
      FreeLibrary(core_module_);
      core_module_ = nullptr;
    }
    return CWinApp::ExitInstance();
  }

 private:
  // The core library's load for the library's life; null when missing.
  HMODULE core_module_ = nullptr;
};

CQuorviaApp theApp;
CWinAppRunner theRunner(theApp);

}  // namespace
