// A toolbar library for the browser's tests, built the way a toolbar is:
// DllGetClassObject hands out a class factory whose objects take a site,
// dock as a desk band with one toggle button "Mark", and record every
// browser event they receive, one line each, in the file named by
// $BROWSER_TEST_LOG. With $BROWSER_TEST_NAVIGATE set, the first top-level
// DocumentComplete navigates the browser to that address.
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/api.h"
#include "platform/com/bstr.h"
#include "platform/com/connection_point.h"
#include "platform/com/desk_band.h"
#include "platform/com/object.h"
#include "platform/com/object_with_site.h"
#include "platform/com/service_provider.h"
#include "platform/com/variant.h"
#include "platform/com/web_browser.h"
#include "platform/html/html_interfaces.h"
#include "platform/text/convert.h"
#include "platform/ui/toolbar.h"

using quorvia::ComPtr;

namespace {

// {5E0C7A51-2D3B-4F7E-9A10-7C3D2B1E4F60}
constexpr CLSID kToolbarClass = quorvia::MakeGuid("5E0C7A51-2D3B-4F7E-9A10-7C3D2B1E4F60");

// Opens the file anew in append mode for every line and closes it at once, so each line is on disk
// before the next event is handled and still there after the library is unloaded. Without
// $BROWSER_TEST_LOG nothing is written.
void Log(const std::string& line) {
  const char* path = std::getenv("BROWSER_TEST_LOG");
  if (path == nullptr) return;
  if (FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

// Writes "unloaded" when the library goes.
struct UnloadMark {
  // Being a namespace-scope object, its destructor runs during the library's static destruction,
  // after every toolbar that logged "released" before that point.
  ~UnloadMark() { Log("unloaded"); }
} g_unload_mark;

// Asks the given browser or frame object for IWebBrowser2 and returns its location URL in UTF-8.
// It returns "?" when the pointer is null or the object lacks that interface, so a frame's address
// can be logged without failing the event.
std::string Location(IDispatch* browser) {
  ComPtr<IWebBrowser2> web;
  if (browser == nullptr ||
      FAILED(browser->QueryInterface(quorvia::IIDOf<IWebBrowser2>(), reinterpret_cast<void**>(&web))) || !web) {
    return "?";
  }
  CComBSTR url;
  web->get_LocationURL(&url);
  return quorvia::Utf16ToUtf8(url.ToU16String());
}

std::string TextOf(const VARIANT& v) {
  // Event arguments may come by reference, as VT_BYREF|VT_VARIANT pointing at another VARIANT, so
  // one level of indirection is removed first. Any value that is not a non-null BSTR gives an
  // empty string, not an error.
  const VARIANT* value = v.vt == (VT_BYREF | VT_VARIANT) ? v.pvarVal : &v;
  if (value == nullptr || value->vt != VT_BSTR || value->bstrVal == nullptr) return "";
  return quorvia::Utf16ToUtf8(quorvia::BstrView(value->bstrVal));
}

// An IDispatch sink given to attachEvent for onreadystatechange. Invoke ignores the DISPID and
// parameters and logs the readyState read from the document it holds, so `document` must be set
// before the sink is attached.
class ReadyStateListener : public quorvia::ComObjectRootEx<quorvia::ComSingleThreadModel>, public IDispatch {
 public:
  static const quorvia::InterfaceEntry* InterfaceTable() {
    return quorvia::InterfaceTableOf<ReadyStateListener, IDispatch>();
  }
  ComPtr<IHTMLDocument2> document;
  HRESULT GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPTINFO*, UINT*) override {
    CComBSTR state;
    document->get_readyState(&state);
    Log("readystate " + quorvia::Utf16ToUtf8(state.ToU16String()));
    return S_OK;
  }
};

// SetSite with a site finds the browser, subscribes this object's IDispatch to DWebBrowserEvents2
// and creates a one-button toolbar in the rebar. SetSite(nullptr) undoes those steps in reverse.
// Each browser event reaches Invoke, which logs it; event 104 moves the readyState listener to the
// current document, and the first top-level event 259 may start one navigation.
class TestToolbar : public quorvia::ComObjectRootEx<quorvia::ComSingleThreadModel>,
                    public IObjectWithSite,
                    public IDeskBand,
                    public IDispatch {
 public:
  static const quorvia::InterfaceEntry* InterfaceTable() {
    // IDockingWindow and IOleWindow are listed through IDeskBand, which derives from them, so
    // QueryInterface for either returns the IDeskBand base of this object.
    return quorvia::InterfaceTableOf<TestToolbar, IObjectWithSite, IDeskBand, quorvia::Via<IDockingWindow, IDeskBand>,
                                     quorvia::Via<IOleWindow, IDeskBand>, IDispatch>();
  }
  // Runs when the last reference goes, so a test can see from the log that the browser released
  // the band.
  ~TestToolbar() { Log("released"); }

  // IObjectWithSite
  HRESULT SetSite(IUnknown* site) override {
    // Teardown runs in the reverse order of setup: the readyState listener first, then the event
    // connection, the browser and the window. Unadvise is called only when Advise produced a
    // cookie.
    if (site == nullptr) {
      Log("setsite null");
      StopListening();
      if (points_ && cookie_ != 0) points_->Unadvise(cookie_);
      points_ = nullptr;
      browser_ = nullptr;
      if (window_ != nullptr) DestroyWindow(window_);
      window_ = nullptr;
      return S_OK;
    }
    Log("setsite");
    ComPtr<IServiceProvider> services;
    ComPtr<IOleWindow> site_window;
    HWND rebar = nullptr;
    // The browser comes from the site's service provider and the parent rebar from its IOleWindow;
    // if any of the four calls fails, the method logs "setsite failed" and returns E_FAIL before
    // any window or event connection is made.
    if (FAILED(site->QueryInterface(quorvia::IIDOf<IServiceProvider>(), reinterpret_cast<void**>(&services))) ||
        FAILED(services->QueryService(SID_SWebBrowserApp, quorvia::IIDOf<IWebBrowser2>(),
                                      reinterpret_cast<void**>(&browser_))) ||
        FAILED(site->QueryInterface(quorvia::IIDOf<IOleWindow>(), reinterpret_cast<void**>(&site_window))) ||
        FAILED(site_window->GetWindow(&rebar))) {
      Log("setsite failed");
      return E_FAIL;
    }
    ComPtr<IConnectionPointContainer> container;
    browser_->QueryInterface(quorvia::IIDOf<IConnectionPointContainer>(), reinterpret_cast<void**>(&container));
    // If the browser has no connection point container or no DWebBrowserEvents2 point, the band
    // still gets its window but never receives events.
    if (container && SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &points_))) {
      points_->Advise(static_cast<IDispatch*>(this), &cookie_);
    }
    window_ = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST, 0, 0,
                              200, 22, rebar, nullptr, nullptr, nullptr);
    TBBUTTON button{};
    button.iBitmap = -2;
    button.idCommand = 1;
    button.fsState = TBSTATE_ENABLED;
    button.fsStyle = BTNS_CHECK | BTNS_SHOWTEXT | BTNS_AUTOSIZE;
    // A pointer passed with TB_ADDSTRING names a list of strings ended by an empty one, hence the
    // explicit "\0" after "Mark", which gives the double terminator. The call returns the new
    // string's index, which the button uses as its label.
    button.iString = static_cast<INT_PTR>(SendMessageW(window_, TB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Mark\0")));
    SendMessageW(window_, TB_INSERTBUTTON, 0, reinterpret_cast<LPARAM>(&button));
    return S_OK;
  }
  // Always reports no site and clears *out when it is non-null.
  HRESULT GetSite(REFIID, void** out) override {
    if (out != nullptr) *out = nullptr;
    return E_FAIL;
  }

  // IDeskBand
  HRESULT GetWindow(HWND* window) override {
    *window = window_;
    return S_OK;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // Showing and closing do nothing here; the window exists from SetSite(site) until
  // SetSite(nullptr).
  HRESULT ShowDW(BOOL) override { return S_OK; }
  HRESULT CloseDW(DWORD) override { return S_OK; }
  HRESULT ResizeBorderDW(const RECT*, IUnknown*, BOOL) override { return E_NOTIMPL; }
  // Fills the minimum size and mode flags without reading dwMask; DBIMF_BREAK starts the band on a
  // new row.
  HRESULT GetBandInfo(DWORD, DWORD, DESKBANDINFO* info) override {
    info->ptMinSize = POINTL{80, 22};
    info->dwModeFlags = DBIMF_BREAK;
    return S_OK;
  }

  // IDispatch: the browser's events.
  HRESULT GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPTINFO*, UINT*) override {
    std::string line = std::to_string(id);
    UINT count = params != nullptr ? params->cArgs : 0;
    line += " args " + std::to_string(count);
    if (count >= 2 && (id == 250 || id == 252 || id == 259)) {
      // The browser object is the first argument, the last entry.
      IDispatch* who = params->rgvarg[count - 1].vt == VT_DISPATCH ? params->rgvarg[count - 1].pdispVal : nullptr;
      bool top = who != nullptr && who == static_cast<IDispatch*>(browser_.Get());
      line += top ? " top " : " frame ";
      line += TextOf(params->rgvarg[count - 2]);
      if (!top) line += " at " + Location(who);
    }
    Log(line);
    if (id == 104) Listen();
    // The " top " test reuses the decision already written into the line. navigated_ limits this
    // to one Navigate per toolbar object, and the empty CComVariants stand for the optional
    // arguments.
    if (id == 259 && line.find(" top ") != std::string::npos) {
      const char* next = std::getenv("BROWSER_TEST_NAVIGATE");
      if (next != nullptr && !navigated_) {
        navigated_ = true;
        CComVariant empty;
        browser_->Navigate(CComBSTR(quorvia::Utf8ToUtf16(next)), &empty, &empty, &empty, &empty);
        Log("navigate asked");
      }
    }
    // Written last, so the log shows whether other events were delivered while this call was still
    // running, for example during Navigate.
    Log(std::to_string(id) + " returned");
    return S_OK;
  }

 private:
  // Listens to the new document's readyState, as a page processor would.
  void Listen() {
    // StopListening comes first so that at most one document carries the listener. Both
    // IHTMLDocument2, for readyState, and IHTMLDocument3, for attachEvent, are required; if either
    // is missing, nothing is attached.
    StopListening();
    ComPtr<IDispatch> dispatch;
    browser_->get_Document(&dispatch);
    ComPtr<IHTMLDocument2> document;
    ComPtr<IHTMLDocument3> document3;
    if (!dispatch || FAILED(dispatch.As(&document)) || FAILED(dispatch.As(&document3))) return;
    auto listener = quorvia::MakeComObject<ReadyStateListener>();
    listener->document = document;
    document3->attachEvent(CComBSTR(u"onreadystatechange"), listener.Get(), nullptr);
    listener_ = static_cast<IDispatch*>(listener.Get());
    listened_ = document3;
  }
  void StopListening() {
    // Detaches only when both pointers are set, and clears both in any case.
    if (listened_ && listener_) listened_->detachEvent(CComBSTR(u"onreadystatechange"), listener_.Get());
    listener_ = nullptr;
    listened_ = nullptr;
  }

  // The sink is kept as the same IDispatch pointer given to attachEvent, because detachEvent is
  // called with it.
  ComPtr<IDispatch> listener_;
  ComPtr<IHTMLDocument3> listened_;

  ComPtr<IWebBrowser2> browser_;
  ComPtr<IConnectionPoint> points_;
  // Returned by Advise and needed by Unadvise; 0 means no connection was made.
  DWORD cookie_ = 0;
  HWND window_ = nullptr;
  bool navigated_ = false;
};

// Rejects aggregation and returns a new TestToolbar for each CreateInstance, queried for the
// requested interface. LockServer succeeds without doing anything.
class Factory : public quorvia::ComObjectRootEx<quorvia::ComSingleThreadModel>, public IClassFactory {
 public:
  static const quorvia::InterfaceEntry* InterfaceTable() { return quorvia::InterfaceTableOf<Factory, IClassFactory>(); }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto object = quorvia::MakeComObject<TestToolbar>();
    return object ? object->QueryInterface(iid, out) : E_OUTOFMEMORY;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

}  // namespace

extern "C" QUORVIA_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (clsid != kToolbarClass) return CLASS_E_CLASSNOTAVAILABLE;
  auto factory = quorvia::MakeComObject<Factory, false>();
  return factory ? factory->QueryInterface(iid, out) : E_OUTOFMEMORY;
}

// The host may unload the library only when the library lock count is zero; otherwise S_FALSE
// keeps it loaded.
extern "C" QUORVIA_EXPORT HRESULT DllCanUnloadNow() {
  return quorvia::LibraryLock::GetLockCount() == 0 ? S_OK : S_FALSE;
}
