// A sample plug-in: contributes "Sample.Reload", which shows the page of
// the browser window again, loaded afresh (and so rated and marked again).
// Bind it to a toolbar control with a layout element such as
//   <button command="Sample.Reload" caption="Reload" show-caption="yes"/>
#include "framework/command_set.h"
#include "platform/api.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/com/web_browser.h"

class ToolBandI;

namespace {

class ReloadCommand : public CommandC {
 public:
  explicit ReloadCommand(IWebBrowser2* browser) : browser_window_(browser) {
    SetName("Sample.Reload");
    SetEnabled(true);
    SetText(u"Reload");
    SetTooltip(u"Load this page again");
  }

  void Execute() override {
    if (browser_window_ == nullptr) return;
    CComBSTR address;
    if (FAILED(browser_window_->get_LocationURL(&address)) || address.Length() == 0) return;
    CComVariant empty;
    browser_window_->Navigate(address, &empty, &empty, &empty, &empty);
  }

 private:
  // Not counted: the host keeps the browser alive until DeleteCommandSet.
  IWebBrowser2* browser_window_;
};

}  // namespace

// The host asks every library of its folder for a command set; null would
// decline.
extern "C" QUORVIA_EXPORT CommandSetI* CreateCommandSet(HWND, IWebBrowser2* browser, ToolBandI*) {
  auto* set = new CommandSetC();
  set->AddCommand(new ReloadCommand(browser));
  return set;
}

// The set comes back here when the browser quits; deleting it deletes its
// commands, with this library's own code.
extern "C" QUORVIA_EXPORT void DeleteCommandSet(CommandSetI* set) { delete set; }
