// A browser window: the frame window (class "IEFrame") with its rebar, the
// window's browser object, and the toolbars registered in the settings
// store, each hosted as the browser hosts a toolbar.
//
// Toolbars: every class identifier listed under HKEY_LOCAL_MACHINE
// "Software\Microsoft\Internet Explorer\Toolbar" whose library is named
// under HKEY_CLASSES_ROOT "CLSID\{...}\InprocServer32" is loaded, its class
// object taken with DllGetClassObject, an object made with its class
// factory and given the toolbar's site with SetSite; a toolbar that is a
// desk band is docked in the rebar. The user's choice of shown bars is kept
// under HKEY_CURRENT_USER "Software\Quorvia\Browser\Toolbars" (a toolbar
// turned off there is not loaded).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "browser/web_browser.h"
#include "platform/com/com_ptr.h"
#include "platform/com/desk_band.h"
#include "platform/com/object_with_site.h"
#include "platform/com/service_provider.h"
#include "platform/module/module.h"

// The toolbar's site: the rebar as its window, the focus changes of its
// controls, and the browser as the web-browser application service.
class ToolbarSite : public quorvia::ComObjectRootEx<quorvia::ComSingleThreadModel>,
                    public IOleWindow,
                    public IInputObjectSite,
                    public IServiceProvider {
 public:
  static const quorvia::InterfaceEntry* InterfaceTable() {
    return quorvia::InterfaceTableOf<ToolbarSite, IOleWindow, IInputObjectSite, IServiceProvider>();
  }
  void Init(HWND rebar, IWebBrowser2* browser) {
    rebar_ = rebar;
    browser_ = browser;
  }
  void Detach() { browser_ = nullptr; }

  HRESULT GetWindow(HWND* window) override {
    if (window == nullptr) return E_POINTER;
    *window = rebar_;
    return S_OK;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT OnFocusChangeIS(IUnknown*, BOOL set_focus) override {
    has_focus = set_focus != FALSE;
    return S_OK;
  }
  HRESULT QueryService(REFGUID service, REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (service != SID_SWebBrowserApp || !browser_) return E_NOINTERFACE;
    return browser_->QueryInterface(iid, out);
  }

  bool has_focus = false;

 private:
  HWND rebar_ = nullptr;
  quorvia::ComPtr<IWebBrowser2> browser_;
};

struct HostedToolbar {
  std::u16string clsid;  // registry text form
  HMODULE library = nullptr;
  quorvia::ComPtr<IObjectWithSite> object;
  quorvia::ComPtr<quorvia::ComObject<ToolbarSite>> site;
  HWND band_window = nullptr;  // the docked band's window; null when it is none
};

namespace quorvia::chromium {
class ChromiumEngine;
}

// Which engine shows the window's pages.
enum class EngineKind {
  kEmbedded,  // the embedded engine: parses pages, runs no scripts
  kChromium,  // a headless Chromium (chromium/chromium_engine.h)
};

class BrowserWindow : public BrowserHost {
 public:
  explicit BrowserWindow(const PageArchive* archive = nullptr, EngineKind engine = EngineKind::kEmbedded);
  // Closes the window when it is still open.
  ~BrowserWindow() override;
  BrowserWindow(const BrowserWindow&) = delete;
  BrowserWindow& operator=(const BrowserWindow&) = delete;

  // Makes the frame, the rebar and the browser object, then hosts the
  // registered toolbars. A toolbar that cannot be hosted is left out, with
  // its reason in Messages().
  bool Create();
  // OnQuit to the browser's sinks; every toolbar told to let go of its site,
  // released and its library unloaded when it can be; the windows destroyed.
  void Close();

  WebBrowser* Browser() const { return browser_.Get(); }
  HWND Frame() const { return frame_; }
  HWND Rebar() const { return rebar_; }
  const std::vector<HostedToolbar>& Toolbars() const { return toolbars_; }
  const std::vector<std::string>& Messages() const { return messages_; }
  // The window's Chromium engine; null with the embedded engine.
  quorvia::chromium::ChromiumEngine* Chromium() const { return chromium_.get(); }
  bool QuitRequested() const { return quit_requested_; }

  // BrowserHost: records the choice and hosts or drops the toolbar.
  HRESULT ShowBrowserBar(const std::u16string& clsid, bool show) override;
  void Quit() override { quit_requested_ = true; }

 private:
  bool Host(const std::u16string& clsid);
  void Drop(std::size_t index);

  const PageArchive* archive_;
  EngineKind engine_kind_;
  std::unique_ptr<quorvia::chromium::ChromiumEngine> chromium_;
  HWND frame_ = nullptr;
  HWND rebar_ = nullptr;
  quorvia::ComPtr<WebBrowserObject> browser_;
  std::vector<HostedToolbar> toolbars_;
  std::vector<std::string> messages_;
  bool quit_requested_ = false;
};

// The class identifiers listed as browser toolbars, in the order they were
// registered.
std::vector<std::u16string> RegisteredToolbars();
