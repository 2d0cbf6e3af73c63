/*
 * Every navigation goes through the window's browser object: Navigate and Open queue the address
 * in its pending_ list, and RunNavigations takes addresses from the front while busy_ is zero.
 * busy_ is raised around event delivery, page loading and engine waits, so a navigation asked for
 * in the middle of one only queues and runs when the current one ends. NavigateNow chooses between
 * two paths. With an engine set, the engine starts and commits the page. Otherwise LoadPage and
 * LoadFrames fetch and parse it here. Inner frames are browser objects of their own that share the
 * window's object as top_, so their events reach the window's sinks.
 */
#include "browser/web_browser.h"

#include "browser/page_engine.h"
#include "browser/page_loader.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/html/html_document.h"
#include "platform/html/url_resolve.h"
#include "platform/text/convert.h"

using quorvia::ComPtr;

namespace {

// Frames nested deeper than this are not loaded (a page that frames itself
// would otherwise never end).
constexpr int kMaxFrameDepth = 8;

// Navigations a page may start itself, one after another, before the
// browser stops following them (a page that reloads itself forever).
constexpr int kMaxPageNavigations = 20;

// No AddRef is taken, so the variant must never be cleared. The browser object it points to
// outlives the synchronous Fire call that uses it.
VARIANT DispatchArgument(IDispatch* value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = value;  // borrowed for the call
  return v;
}

// Passes the caller's VARIANT by reference, so a sink can write into it. The pointed-to local must
// stay alive until Fire returns.
VARIANT ByRef(VARIANT* value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BYREF | VT_VARIANT;
  v.pvarVal = value;
  return v;
}

// The inner frames' addresses of a page, in document order.
std::vector<std::u16string> FrameAddresses(IHTMLDocument2* document, const std::u16string& base) {
  // Walks document.all by index. Items that cannot be fetched or are not elements are skipped, not
  // treated as failure.
  std::vector<std::u16string> addresses;
  ComPtr<IHTMLElementCollection> all;
  if (document == nullptr || FAILED(document->get_all(&all)) || !all) return addresses;
  LONG length = 0;
  all->get_length(&length);
  for (LONG i = 0; i < length; ++i) {
    CComVariant index(static_cast<std::int32_t>(i));
    CComVariant none;
    ComPtr<IDispatch> item;
    if (FAILED(all->item(index, none, &item)) || !item) continue;
    ComPtr<IHTMLElement> element;
    if (FAILED(item.As(&element)) || !element) continue;
    CComBSTR tag;
    element->get_tagName(&tag);
    std::u16string name = tag.ToU16String();
    // Upper-cases ASCII only, so "iframe" matches as well. For example, 'f' (0x66) minus 32 gives
    // 'F' (0x46).
    for (char16_t& c : name) c = static_cast<char16_t>(c >= u'a' && c <= u'z' ? c - 32 : c);
    if (name != u"IFRAME" && name != u"FRAME") continue;
    CComVariant src;
    // A frame whose src is missing, not a string, or of length zero gets no entry.
    if (FAILED(element->getAttribute(CComBSTR(u"src"), 0, &src)) || src.vt != VT_BSTR || src.bstrVal == nullptr ||
        SysStringLen(src.bstrVal) == 0) {
      continue;
    }
    // The src is resolved against the page's own location, converting to UTF-8 for the resolver
    // and back to UTF-16.
    std::string resolved = quorvia::ResolveUrl(quorvia::Utf16ToUtf8(base),
                                               quorvia::Utf16ToUtf8(quorvia::BstrView(src.bstrVal)));
    addresses.push_back(quorvia::Utf8ToUtf16(resolved));
  }
  return addresses;
}

}  // namespace

// A null top makes this the window's own object, and Top() then returns this. Inner frames pass
// the window's object so that Top() reaches it.
void WebBrowser::Init(WebBrowser* top, BrowserHost* host, const PageArchive* archive) {
  top_ = top;
  host_ = host;
  archive_ = archive;
}

// ------------------------------------------------------------- IDispatch

HRESULT WebBrowser::GetTypeInfoCount(UINT* count) {
  // Zero type infos, E_NOTIMPL for names and DISP_E_MEMBERNOTFOUND from Invoke mean a late-bound
  // caller finds no members.
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT WebBrowser::GetTypeInfo(UINT, LCID, ITypeInfo** out) {
  if (out != nullptr) *out = nullptr;
  return E_NOTIMPL;
}

HRESULT WebBrowser::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

HRESULT WebBrowser::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPTINFO*, UINT*) {
  return DISP_E_MEMBERNOTFOUND;
}

// ------------------------------------------------------------ IWebBrowser2

HRESULT WebBrowser::Navigate(BSTR url, VARIANT*, VARIANT*, VARIANT*, VARIANT*) {
  if (url == nullptr || SysStringLen(url) == 0) return E_INVALIDARG;
  WebBrowser* top = Top();
  // Queued on the window's object even when called on a frame. When busy, it only queues, and the
  // RunNavigations loop already running picks it up. S_OK does not say whether the page loaded;
  // that ends up in last_ok_.
  top->pending_.emplace_back(quorvia::BstrView(url));
  if (top->busy_ == 0) top->RunNavigations();
  return S_OK;
}

HRESULT WebBrowser::Quit() {
  WebBrowser* top = Top();
  // Frames have no host, so Quit must go through the window's object. Without a host it still
  // returns S_OK.
  if (top->host_ != nullptr) top->host_->Quit();
  return S_OK;
}

HRESULT WebBrowser::get_Document(IDispatch** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // No page yet is not an error: S_OK with a null document.
  if (!document_) return S_OK;
  return document_->QueryInterface(quorvia::IIDOf<IDispatch>(), reinterpret_cast<void**>(out));
}

HRESULT WebBrowser::get_LocationURL(BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = quorvia::AllocBstr(location_);
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT WebBrowser::put_StatusText(BSTR text) {
  // Kept on the window's object; a null BSTR clears it.
  Top()->status_text_ = text == nullptr ? std::u16string() : std::u16string(quorvia::BstrView(text));
  return S_OK;
}

HRESULT WebBrowser::ShowBrowserBar(VARIANT* clsid, VARIANT* show, VARIANT*) {
  if (clsid == nullptr || clsid->vt != VT_BSTR || clsid->bstrVal == nullptr) return E_INVALIDARG;
  // Shown unless show is a VT_BOOL equal to VARIANT_FALSE. A missing show, or a VT_I4 holding 0,
  // still counts as shown.
  bool shown = show == nullptr || show->vt != VT_BOOL || show->boolVal != VARIANT_FALSE;
  WebBrowser* top = Top();
  if (top->host_ == nullptr) return E_FAIL;
  return top->host_->ShowBrowserBar(std::u16string(quorvia::BstrView(clsid->bstrVal)), shown);
}

// ---------------------------------------------------------- connections

HRESULT WebBrowser::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // The object itself is the one connection point, for DWebBrowserEvents2 only.
  if (iid != DIID_DWebBrowserEvents2) return CONNECT_E_NOCONNECTION;
  *out = this;
  // The cast picks the IConnectionPoint base, which is the interface handed out, so AddRef is not
  // ambiguous between the bases.
  static_cast<IConnectionPoint*>(this)->AddRef();
  return S_OK;
}

HRESULT WebBrowser::GetConnectionInterface(IID* iid) {
  if (iid == nullptr) return E_POINTER;
  *iid = DIID_DWebBrowserEvents2;
  return S_OK;
}

HRESULT WebBrowser::GetConnectionPointContainer(IConnectionPointContainer** out) {
  if (out == nullptr) return E_POINTER;
  *out = this;
  static_cast<IConnectionPointContainer*>(this)->AddRef();
  return S_OK;
}

HRESULT WebBrowser::Advise(IUnknown* sink, DWORD* cookie) {
  if (sink == nullptr || cookie == nullptr) return E_POINTER;
  *cookie = 0;
  ComPtr<IDispatch> dispatch;
  // The events dispinterface is asked for first, then plain IDispatch. Either way the sink is
  // called through Invoke.
  if (FAILED(sink->QueryInterface(DIID_DWebBrowserEvents2, reinterpret_cast<void**>(&dispatch))) || !dispatch) {
    if (FAILED(sink->QueryInterface(quorvia::IIDOf<IDispatch>(), reinterpret_cast<void**>(&dispatch))) ||
        !dispatch) {
      return CONNECT_E_CANNOTCONNECT;
    }
  }
  *cookie = next_cookie_++;
  sinks_.push_back({*cookie, dispatch});
  return S_OK;
}

HRESULT WebBrowser::Unadvise(DWORD cookie) {
  // Removes the first entry with that cookie, dropping its reference; an unknown cookie gives
  // CONNECT_E_NOCONNECTION.
  for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
    if (it->cookie == cookie) {
      sinks_.erase(it);
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

void WebBrowser::Fire(DISPID id, std::vector<VARIANT>& arguments_last_first) {
  WebBrowser* top = Top();
  // busy_ stays raised for the whole delivery, so a Navigate from inside a sink only queues.
  ++top->busy_;
  // A sink that unadvises (or advises another) while being told changes the
  // list: the round goes over the sinks as they were, skipping gone ones.
  std::vector<Sink> sinks = top->sinks_;
  for (const Sink& sink : sinks) {
    bool still_there = false;
    // For example, with sinks 1, 2 and 3, if sink 1 unadvises 2 during its call, 2 is skipped and
    // 3 is still called. A sink advised during the round is not called in it.
    for (const Sink& current : top->sinks_) still_there = still_there || current.cookie == sink.cookie;
    if (!still_there) continue;
    // Every sink gets the same argument array. By-reference arguments point at the caller's
    // locals, so one sink's writes are seen by later sinks and by the caller. Invoke's result is
    // ignored.
    DISPPARAMS params{arguments_last_first.data(), nullptr, static_cast<UINT>(arguments_last_first.size()), 0};
    sink.dispatch->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
  }
  --top->busy_;
}

// ------------------------------------------------------------ navigation

bool WebBrowser::Open(const std::u16string& address, std::string* error) {
  pending_.push_back(address);
  if (busy_ == 0) RunNavigations();
  // Navigations the page starts itself are followed only with an engine, and only when nothing
  // else is running.
  if (engine_ != nullptr && busy_ == 0) {
    FollowPageNavigations();
    // The engine can lose the page after it was shown (Chromium killed
    // while the toolbar marked it): the page is not there to see.
    const std::string lost = engine_->PageLost();
    if (!lost.empty()) {
      last_ok_ = false;
      last_error_ = lost;
    }
  }
  // error is written only on failure. The result is that of the last navigation run or followed,
  // not necessarily of this address.
  if (!last_ok_ && error != nullptr) *error = last_error_;
  return last_ok_;
}

void WebBrowser::RunNavigations() {
  // Each NavigateNow overwrites last_ok_, so after several queued addresses only the last one's
  // outcome remains. Navigations queued during events run next in first-in, first-out order.
  while (!pending_.empty() && busy_ == 0) {
    std::u16string address = pending_.front();
    pending_.pop_front();
    last_ok_ = NavigateNow(address);
  }
}

bool WebBrowser::NavigateNow(const std::u16string& address) {
  // A cancelled navigation loads nothing and keeps the current page. last_error_ was already set
  // by FireBeforeNavigate.
  if (!FireBeforeNavigate(address)) return false;
  if (engine_ != nullptr) {
    ++busy_;
    const bool started = engine_->StartNavigation(address, &last_error_);
    --busy_;
    // FinishEngineNavigation runs only when the engine started the navigation.
    return started && FinishEngineNavigation();
  }

  ++busy_;
  // A failed load fires no further events and leaves the previous document and frames in place.
  bool loaded = LoadPage(address);
  --busy_;
  if (!loaded) return false;

  FireWithLocation(DISPID_NAVIGATECOMPLETE2, this);
  std::vector<VARIANT> none;
  Fire(DISPID_DOWNLOADCOMPLETE, none);

  ++busy_;
  quorvia::SetReadyState(document_.Get(), u"interactive");
  LoadFrames();
  quorvia::SetReadyState(document_.Get(), u"complete");
  --busy_;

  // Frames get DocumentComplete before the page itself does.
  CompleteFrames();
  FireWithLocation(DISPID_DOCUMENTCOMPLETE, this);
  return true;
}

bool WebBrowser::FireBeforeNavigate(const std::u16string& address) {
  // BeforeNavigate2(browser, url, flags, target frame, post data, headers,
  // cancel), the arguments last to first.
  CComVariant url(address);
  CComVariant flags(static_cast<std::int32_t>(0));
  CComVariant frame(u"");
  CComVariant post_data;
  CComVariant headers(u"");
  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANT cancel_argument;
  VariantInit(&cancel_argument);
  cancel_argument.vt = VT_BYREF | VT_BOOL;
  cancel_argument.pboolVal = &cancel;
  // cancel points at the local VARIANT_BOOL, so a sink that stores any value other than
  // VARIANT_FALSE through pboolVal cancels the navigation at the check below. post_data stays
  // VT_EMPTY.
  std::vector<VARIANT> before = {cancel_argument,  ByRef(&headers), ByRef(&post_data), ByRef(&frame),
                                 ByRef(&flags),    ByRef(&url),     DispatchArgument(AsDispatch())};
  Fire(DISPID_BEFORENAVIGATE2, before);
  if (cancel != VARIANT_FALSE) {
    last_error_ = "the navigation to " + quorvia::Utf16ToUtf8(address) + " was cancelled";
    return false;
  }
  return true;
}

bool WebBrowser::FinishEngineNavigation() {
  ComPtr<IHTMLDocument2> document;
  std::u16string location;
  ++busy_;
  // When the commit fails, the old page and frames stay and last_error_ holds the engine's
  // message.
  const bool committed = engine_->WaitCommitted(&document, &location, &last_error_);
  --busy_;
  if (!committed) return false;
  // Old frames are closed only after the commit, so a failure earlier leaves them untouched.
  for (auto& frame : frames_) frame->Close();
  frames_.clear();
  document_ = document;
  location_ = location;
  last_error_.clear();

  FireWithLocation(DISPID_NAVIGATECOMPLETE2, this);
  ++busy_;
  engine_->WaitContentLoaded();
  --busy_;
  std::vector<VARIANT> none;
  Fire(DISPID_DOWNLOADCOMPLETE, none);

  ++busy_;
  engine_->SetReadyState(document_.Get(), u"interactive");
  engine_->WaitLoaded();
  // The frame tree is taken from the engine only after the page has loaded, while readyState is
  // still "interactive".
  AddEngineFrames(engine_->Frames());
  engine_->SetReadyState(document_.Get(), u"complete");
  --busy_;

  CompleteFrames();
  FireWithLocation(DISPID_DOCUMENTCOMPLETE, this);
  return true;
}

// Builds browser objects that mirror the engine's frame tree recursively. Each gets the window as
// top and this as parent, but no host or archive. An entry whose object cannot be made is dropped
// together with its subframes.
void WebBrowser::AddEngineFrames(std::vector<EngineFrame> frames) {
  for (EngineFrame& entry : frames) {
    auto frame = quorvia::MakeComObject<WebBrowser>();
    if (!frame) continue;
    frame->Init(Top(), nullptr, nullptr);
    frame->parent_ = this;
    frame->document_ = entry.document;
    frame->location_ = entry.location;
    frame->AddEngineFrames(std::move(entry.frames));
    frames_.push_back(frame);
  }
}

void WebBrowser::FollowPageNavigations() {
  // At most kMaxPageNavigations rounds. The loop ends early when the engine has no navigation to
  // report, and a cancelled navigation also uses up a round.
  for (int followed = 0; followed < kMaxPageNavigations; ++followed) {
    std::optional<std::u16string> address = engine_->PageNavigation();
    if (!address) return;
    // The page has already asked for it: a sink that cancels it stops it.
    if (!FireBeforeNavigate(*address)) {
      // On cancel the engine is told to stop, and last_ok_ keeps its previous value.
      engine_->StopLoading();
      continue;
    }
    last_ok_ = FinishEngineNavigation();
  }
}

bool WebBrowser::LoadPage(const std::u16string& address) {
  // The archive always comes from the window's object, since frames are initialised with none.
  FetchedPage page = FetchPage(address, Top()->archive_);
  if (!page.ok) {
    last_error_ = page.error;
    return false;
  }
  ComPtr<IHTMLDocument2> document;
  // The error names the fetched page's location, not necessarily the address asked for.
  if (FAILED(quorvia::CreateHtmlDocument(page.bytes, page.location, &document, page.charset)) || !document) {
    last_error_ = "cannot read the page at " + quorvia::Utf16ToUtf8(page.location);
    return false;
  }
  // Old frames are closed only after a successful parse.
  for (auto& frame : frames_) frame->Close();
  frames_.clear();
  document_ = document;
  location_ = page.location;
  last_error_.clear();
  return true;
}

void WebBrowser::LoadFrames() {
  int depth = 0;
  // The depth is the number of parent_ links: the window's object is 0 and its frames are 1.
  // Objects at depth 8 load no frames, so frames nest at most 8 levels below the window.
  for (const WebBrowser* b = this; b->parent_ != nullptr; b = b->parent_) ++depth;
  if (depth >= kMaxFrameDepth) return;
  for (const std::u16string& address : FrameAddresses(document_.Get(), location_)) {
    auto frame = quorvia::MakeComObject<WebBrowser>();
    if (!frame) continue;
    frame->Init(Top(), nullptr, nullptr);
    frame->parent_ = this;
    // The object is discarded rather than appended, so frames_ holds only frames that loaded and
    // can be shorter than the page's list of frame elements.
    if (!frame->LoadPage(address)) continue;  // a frame that cannot be loaded stays empty
    // Each frame's readyState changes and its subframes finish before the parent page reaches
    // "complete".
    quorvia::SetReadyState(frame->document_.Get(), u"interactive");
    frame->LoadFrames();
    quorvia::SetReadyState(frame->document_.Get(), u"complete");
    frames_.push_back(frame);
  }
}

void WebBrowser::CompleteFrames() {
  // A frame's own frames fire before the frame, so events come out depth first.
  for (const auto& frame : frames_) {
    frame->CompleteFrames();
    FireWithLocation(DISPID_DOCUMENTCOMPLETE, frame.Get());
  }
}

void WebBrowser::FireWithLocation(DISPID id, WebBrowser* who) {
  // (browser, url), the arguments last to first.
  CComVariant location(who->location_);
  std::vector<VARIANT> arguments = {ByRef(&location), DispatchArgument(who->AsDispatch())};
  Fire(id, arguments);
}

void WebBrowser::FireQuit() {
  std::vector<VARIANT> none;
  Fire(DISPID_ONQUIT, none);
}

// Recurses through the frame tree, releases the sinks and drops queued navigations. location_ is
// kept.
void WebBrowser::Close() {
  for (auto& frame : frames_) frame->Close();
  frames_.clear();
  document_ = nullptr;
  sinks_.clear();
  pending_.clear();
}
