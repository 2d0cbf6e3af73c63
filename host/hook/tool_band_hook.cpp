/*
 * Connects the desk band to the browser that hosts it. SetSite with a site gathers the input site,
 * parent window, browser and its connection points, finds the frame window, subscribes EventSink
 * to DWebBrowserEvents2 and creates the band's windows; SetSite with null undoes these. The
 * IInputObject, IOleWindow, IDockingWindow and IDeskBand calls are passed on to answers_, and
 * HandleEvent turns the first NavigateComplete2 into the first-run check and OnQuit into closing
 * the context.
 */
#include "host/hook/tool_band_hook.h"

#include <exception>

#include "framework/ui_guard.h"
#include "host/band/tool_band.h"
#include "host/band/tool_band_reflection.h"
#include "host/context/context.h"
#include "platform/com/com_error.h"
#include "platform/com/service_provider.h"
#include "platform/registry/registry_api.h"
#include "platform/text/convert.h"

namespace {

bool IsFrameClass(HWND window) {
  char16_t name[260] = {};
  if (window == nullptr || GetClassNameW(window, name, 260) <= 0) return false;
  std::u16string text(name);
  // Lowers A to Z only, which is enough for the two ASCII class names compared below.
  for (char16_t& c : text) c = static_cast<char16_t>(c >= u'A' && c <= u'Z' ? c + 32 : c);
  return text == u"cabinetwclass" || text == u"ieframe";
}

struct FrameSearch {
  HWND found = nullptr;
};

// Called for each of the thread's top-level windows; because a match among parents does not stop
// the enumeration, a later window can replace it, and only a window whose own class matches ends
// the search.
BOOL SearchWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<FrameSearch*>(param);
  if (IsFrameClass(window)) {
    search->found = window;
    return FALSE;  // the window's own class matches: done
  }
  for (HWND up = GetParent(window); up != nullptr; up = GetParent(up)) {
    if (IsFrameClass(up)) {
      search->found = up;  // kept, but the search goes on
      break;
    }
  }
  return TRUE;
}

}  // namespace

HWND FindFrameWindow(HWND parent) {
  FrameSearch search;
  EnumThreadWindows(GetCurrentThreadId(), &SearchWindow, reinterpret_cast<LPARAM>(&search));
  // IsWindow drops a handle that is no longer valid; only then is the band's own parent chain
  // climbed.
  if (search.found != nullptr && IsWindow(search.found)) return search.found;
  for (HWND up = parent; up != nullptr; up = GetParent(up)) {
    if (IsFrameClass(up)) return up;
  }
  return nullptr;
}

ToolBandHookC::ToolBandHookC(ToolBandContextC* context) : context_(context) {}

ToolBandHookC::~ToolBandHookC() {
  if (input_site_ != nullptr) input_site_->Release();
  if (connection_points_ != nullptr) connection_points_->Release();
  if (browser_ != nullptr) browser_->Release();
}

HRESULT ToolBandHookC::SetSite(IUnknown* site) {
  // Detaching releases the input site, destroys the band windows under the UI guard, ends the
  // event subscription and releases the browser; every field is reset so a later SetSite starts
  // from nothing.
  if (site == nullptr) {
    if (input_site_ != nullptr) {
      input_site_->Release();
      input_site_ = nullptr;
    }
    {
      UiGuardC guard;
      answers_.DestroyWindows();
    }
    band_window_ = nullptr;
    reflection_ = nullptr;
    // cookie_ is 0 unless Advise succeeded, so Unadvise is called only for a live subscription.
    if (connection_points_ != nullptr && cookie_ != 0) {
      IConnectionPoint* point = nullptr;
      if (SUCCEEDED(connection_points_->FindConnectionPoint(DIID_DWebBrowserEvents2, &point)) && point != nullptr) {
        point->Unadvise(cookie_);
        point->Release();
      }
    }
    if (connection_points_ != nullptr) connection_points_->Release();
    connection_points_ = nullptr;
    if (browser_ != nullptr) browser_->Release();
    browser_ = nullptr;
    cookie_ = 0;
    frame_window_ = nullptr;
    return S_OK;
  }

  IInputObjectSite* input_site = nullptr;
  HRESULT hr = site->QueryInterface(quorvia::IIDOf<IInputObjectSite>(), reinterpret_cast<void**>(&input_site));
  // A site without IInputObjectSite is accepted with a null input site; any other failure is
  // returned.
  if (FAILED(hr) && hr != E_NOINTERFACE) return hr;  // an error code, not an exception out of a COM call
  if (input_site_ != nullptr) input_site_->Release();
  input_site_ = input_site;

  parent_window_ = nullptr;
  IOleWindow* window = nullptr;
  if (SUCCEEDED(site->QueryInterface(quorvia::IIDOf<IOleWindow>(), reinterpret_cast<void**>(&window))) && window) {
    window->GetWindow(&parent_window_);
    window->Release();
  }
  // Without a parent window the band has nowhere to create its windows.
  if (parent_window_ == nullptr) return E_FAIL;

  IServiceProvider* services = nullptr;
  IWebBrowser2* browser = nullptr;
  if (FAILED(site->QueryInterface(quorvia::IIDOf<IServiceProvider>(), reinterpret_cast<void**>(&services))) ||
      services == nullptr) {
    return E_FAIL;
  }
  hr = services->QueryService(SID_SWebBrowserApp, quorvia::IIDOf<IWebBrowser2>(), reinterpret_cast<void**>(&browser));
  services->Release();
  if (FAILED(hr) || browser == nullptr) return E_FAIL;
  if (browser_ != nullptr) browser_->Release();
  browser_ = browser;
  // Set before the later steps, so the context keeps the browser even when one of them fails.
  context_->SetBrowser(browser_);

  if (connection_points_ != nullptr) connection_points_->Release();
  connection_points_ = nullptr;
  if (FAILED(browser_->QueryInterface(quorvia::IIDOf<IConnectionPointContainer>(),
                                      reinterpret_cast<void**>(&connection_points_))) ||
      connection_points_ == nullptr) {
    return E_POINTER;
  }

  frame_window_ = FindFrameWindow(parent_window_);
  context_->SetFrameWindow(frame_window_);

  IConnectionPoint* point = nullptr;
  if (FAILED(connection_points_->FindConnectionPoint(DIID_DWebBrowserEvents2, &point)) || point == nullptr) {
    return E_FAIL;
  }
  // The browser's events reach Invoke on the object EventSink returns; cookie_ keeps the
  // subscription for the detach.
  hr = point->Advise(EventSink(), &cookie_);
  point->Release();
  if (FAILED(hr)) return E_FAIL;

  UiGuardC guard;
  // If the reflection window cannot be made no band is created, and answers_ is given null
  // windows.
  reflection_ = ToolBandReflectionC::Create(parent_window_);
  if (reflection_ != nullptr) {
    band_window_ = context_->Create(reflection_, static_cast<IInputObject*>(this), input_site_);
  }
  answers_.SetWindows(band_window_ != nullptr ? static_cast<ToolBandC*>(band_window_) : nullptr, reflection_);
  return S_OK;
}

HRESULT ToolBandHookC::GetSite(REFIID, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // The site is never handed out: callers get E_FAIL and a null pointer.
  return E_FAIL;
}

HRESULT ToolBandHookC::UIActivateIO(BOOL activate, MSG* msg) { return answers_.UIActivateIO(activate, msg); }
HRESULT ToolBandHookC::HasFocusIO() { return answers_.HasFocusIO(); }
HRESULT ToolBandHookC::TranslateAcceleratorIO(MSG* msg) { return answers_.TranslateAcceleratorIO(msg); }
HRESULT ToolBandHookC::GetWindow(HWND* window) { return answers_.GetWindow(window); }
HRESULT ToolBandHookC::ContextSensitiveHelp(BOOL enter_mode) { return answers_.ContextSensitiveHelp(enter_mode); }
HRESULT ToolBandHookC::ShowDW(BOOL show) { return answers_.ShowDW(show); }
HRESULT ToolBandHookC::CloseDW(DWORD reserved) { return answers_.CloseDW(reserved); }
HRESULT ToolBandHookC::ResizeBorderDW(const RECT* border, IUnknown* site, BOOL reserved) {
  return answers_.ResizeBorderDW(border, site, reserved);
}
HRESULT ToolBandHookC::GetBandInfo(DWORD band_id, DWORD view_mode, DESKBANDINFO* info) {
  return answers_.GetBandInfo(band_id, view_mode, info);
}

HRESULT ToolBandHookC::HandleEvent(DISPID id, DISPPARAMS* params) {
  if (params == nullptr) return E_INVALIDARG;
  if (id == DISPID_NAVIGATECOMPLETE2) {
    // navigated_ limits the first-run check to the first NavigateComplete2 of this object's life.
    if (navigated_ == 0) FirstRunCheck();
    navigated_ = 1;
  } else if (id == DISPID_ONQUIT) {
    context_->Close();
  }
  return S_OK;
}

void ToolBandHookC::FirstRunCheck() {
  HKEY root = nullptr;
  const char* subkey = nullptr;
  const char* value_name = nullptr;
  context_->GetLayoutStore(&root, &subkey, &value_name);
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, subkey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    char value[256] = {};
    // One byte is kept back so the buffer's zero start terminates the string even when the stored
    // value has no terminator.
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    LONG read = RegQueryValueExA(key, "FirstRun", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    // Any non-empty string value means the first run is past; a missing key or value, another type
    // or an empty string fall through to the first-run steps.
    if (read == ERROR_SUCCESS && type == REG_SZ && value[0] != '\0') return;
  }
  if (RegCreateKeyExA(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
      ERROR_SUCCESS) {
    // sizeof kNo counts the terminating zero, as REG_SZ data should carry it.
    static constexpr char kNo[] = "No";
    RegSetValueExA(key, "FirstRun", 0, REG_SZ, reinterpret_cast<const BYTE*>(kNo), sizeof kNo);
    RegCloseKey(key);
  }
  if (ToolBandI* band = context_->GetBand()) {
    try {
      // The bar is opened after FirstRun has been written when the key could be created, so a
      // later start does not open it again even if this call raises.
      band->OpenBrowserBar(quorvia::Utf8ToUtf16(context_->GetBandClsid()));
    } catch (const std::exception&) {
      // The band without a browser raises; nothing may leave the browser's
      // event call.
    }
  }
}
