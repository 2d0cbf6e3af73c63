// The browser object: one per browser window, and one per inner frame of
// the page it shows. It is what a hosted toolbar sees of the browser
// (IWebBrowser2), and it fires the browser's events (DWebBrowserEvents2) to
// every advised sink through its connection point.
//
// A navigation runs BeforeNavigate2, loads the page, then NavigateComplete2,
// DownloadComplete, the document's readyState "interactive", the inner
// frames (each a browser object of its own, loaded in document order), the
// readyState "complete", DocumentComplete for every inner frame and last
// for the page itself. Events of inner frames go to the sinks of the
// window's browser object. A navigation asked for while an event is being
// delivered, or while a page loads, runs after the current one has ended.
//
// With another engine (SetEngine, page_engine.h) the same events come in
// the same order, as the engine's page commits (NavigateComplete2), reaches
// DOMContentLoaded (DownloadComplete, readyState "interactive") and loads
// (its inner frames, readyState "complete", DocumentComplete); a navigation
// the page starts itself is followed with events of its own.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/com/connection_point.h"
#include "platform/com/object.h"
#include "platform/com/web_browser.h"
#include "platform/html/html_interfaces.h"

class PageArchive;
class PageEngine;
struct EngineFrame;

// What a browser object asks of the window that holds it.
class BrowserHost {
 public:
  virtual ~BrowserHost() = default;
  virtual HRESULT ShowBrowserBar(const std::u16string& clsid, bool show) = 0;
  virtual void Quit() = 0;
};

class WebBrowser : public quorvia::ComObjectRootEx<quorvia::ComSingleThreadModel>,
                   public IWebBrowser2,
                   public IConnectionPointContainer,
                   public IConnectionPoint {
 public:
  static const quorvia::InterfaceEntry* InterfaceTable() {
    return quorvia::InterfaceTableOf<WebBrowser, IWebBrowser2, quorvia::Via<IDispatch, IWebBrowser2>,
                                     IConnectionPointContainer, IConnectionPoint>();
  }

  // host may be null (inner frames ask their window's browser object);
  // archive may be null.
  void Init(WebBrowser* top, BrowserHost* host, const PageArchive* archive);
  // The engine that loads the window's pages (not owned); null for the
  // embedded engine.
  void SetEngine(PageEngine* engine) { engine_ = engine; }

  // IDispatch: the browser offers its members by vtable only.
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** out) override;
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPTINFO* exception, UINT* arg_error) override;

  // IWebBrowser2. Navigate on an inner frame navigates the whole window.
  HRESULT Navigate(BSTR url, VARIANT* flags, VARIANT* target_frame_name, VARIANT* post_data,
                   VARIANT* headers) override;
  HRESULT Quit() override;
  HRESULT get_Document(IDispatch** out) override;
  HRESULT get_LocationURL(BSTR* out) override;
  HRESULT put_StatusText(BSTR text) override;
  HRESULT ShowBrowserBar(VARIANT* clsid, VARIANT* show, VARIANT* size) override;

  // IConnectionPointContainer: DWebBrowserEvents2 only.
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;
  // IConnectionPoint: sinks are called through IDispatch.
  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) override;
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;

  // The window's side. Opens the address (after any navigation in
  // progress) and tells whether the last navigation showed its page; error
  // says why not.
  bool Open(const std::u16string& address, std::string* error);
  // Fires OnQuit to the sinks.
  void FireQuit();
  // Lets go of the page, the frames and the sinks.
  void Close();

  IHTMLDocument2* Document() const { return document_.Get(); }
  const std::u16string& Location() const { return location_; }
  const std::u16string& StatusText() const { return status_text_; }
  const std::string& LastError() const { return last_error_; }
  const std::vector<quorvia::ComPtr<quorvia::ComObject<WebBrowser>>>& Frames() const { return frames_; }
  IDispatch* AsDispatch() { return static_cast<IWebBrowser2*>(this); }

 private:
  WebBrowser* Top() { return top_ != nullptr ? top_ : this; }
  // Runs the queued navigations one after another.
  void RunNavigations();
  bool NavigateNow(const std::u16string& address);
  // BeforeNavigate2; false when a sink cancelled the navigation.
  bool FireBeforeNavigate(const std::u16string& address);
  // The rest of a navigation the engine has started: its events as the
  // engine's page commits and loads.
  bool FinishEngineNavigation();
  // Follows the navigations the page started itself.
  void FollowPageNavigations();
  void AddEngineFrames(std::vector<EngineFrame> frames);
  // Fetches and parses the page and loads its inner frames; no events but
  // the document's readyState changes.
  bool LoadPage(const std::u16string& address);
  void LoadFrames();
  // DocumentComplete for every inner frame, depth first, in document order.
  void CompleteFrames();
  void Fire(DISPID id, std::vector<VARIANT>& arguments_last_first);
  // An event whose arguments are a browser object and its address
  // (NavigateComplete2, DocumentComplete).
  void FireWithLocation(DISPID id, WebBrowser* who);

  WebBrowser* top_ = nullptr;     // the window's browser object; null for itself
  WebBrowser* parent_ = nullptr;  // the browser object of the page holding this frame
  BrowserHost* host_ = nullptr;
  const PageArchive* archive_ = nullptr;
  PageEngine* engine_ = nullptr;
  quorvia::ComPtr<IHTMLDocument2> document_;
  std::u16string location_;
  std::u16string status_text_;
  std::string last_error_;
  std::vector<quorvia::ComPtr<quorvia::ComObject<WebBrowser>>> frames_;
  struct Sink {
    DWORD cookie;
    quorvia::ComPtr<IDispatch> dispatch;
  };
  std::vector<Sink> sinks_;
  DWORD next_cookie_ = 1;
  std::deque<std::u16string> pending_;
  int busy_ = 0;  // events being delivered or a page loading
  bool last_ok_ = false;
};

// A browser object as made: WebBrowser with its IUnknown operations.
using WebBrowserObject = quorvia::ComObject<WebBrowser>;
