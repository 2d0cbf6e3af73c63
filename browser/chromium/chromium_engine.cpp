/*
 * Drives one page target of a Chromium shared by the process's windows through the DevTools
 * protocol. Open attaches a session and enables page, lifecycle and request interception; OnEvent
 * then answers every paused request itself and queues frame and lifecycle events in events_.
 * StartNavigation sends the navigation and records its loaderId in loader_, WaitCommitted and the
 * lifecycle waits consume the queue looking for that loader, and PageNavigation notices when the
 * main frame has started a different page. crashed_ records a renderer crash or detach, and each
 * wait ends early on it.
 */
#include "browser/chromium/chromium_engine.h"

#include <chrono>

#include "browser/chromium/chromium_document.h"
#include "browser/page_archive.h"
#include "browser/page_loader.h"
#include "platform/module/module.h"
#include "platform/text/ascii.h"
#include "platform/text/convert.h"

namespace quorvia::chromium {

namespace {

using Clock = std::chrono::steady_clock;

// The one Chromium of this process, shared by its windows.
std::weak_ptr<DevTools>& SharedChromium() {
  // A weak pointer, so Chromium lives only while some engine holds it; once every engine has let
  // go, the next Open launches a new one.
  static std::weak_ptr<DevTools> shared;
  return shared;
}

// Events a page keeps until a wait takes them; older ones are dropped.
constexpr std::size_t kMaxQueuedEvents = 1000;

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs each three bytes into a 24-bit value and emits four 6-bit indices; a trailing one or two
// bytes are padded with '='. Example "Ma": v = 0x4D6100 gives indices 19, 22, 4, which is "TWE=".
std::string Base64Encode(const std::string& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {kBase64[v >> 18], kBase64[(v >> 12) & 63], kBase64[(v >> 6) & 63], kBase64[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {kBase64[v >> 18], kBase64[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += {kBase64[v >> 18], kBase64[(v >> 12) & 63], kBase64[(v >> 6) & 63], '='};
  }
  return out;
}

// Appends six bits per alphabet character and emits a byte whenever eight or more are pending; any
// other character is skipped, and bits left over at the end are dropped.
std::string Base64Decode(const std::string& text) {
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    const char* at = std::char_traits<char>::find(kBase64, 64, c);
    if (at == nullptr) continue;  // padding and line breaks
    value = value << 6 | static_cast<unsigned>(at - kBase64);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((value >> bits) & 0xFF));
    }
  }
  return out;
}

std::string ContentTypeOf(const std::string& address) {
  std::string path = address.substr(0, address.find_first_of("?#"));
  const std::string extension = ascii::ToLower(path.substr(path.find_last_of('.') + 1));
  if (extension == "js") return "text/javascript";
  if (extension == "css") return "text/css";
  if (extension == "gif") return "image/gif";
  if (extension == "png") return "image/png";
  if (extension == "bmp") return "image/bmp";
  if (extension == "xml") return "text/xml";
  if (extension == "htm" || extension == "html") return "text/html";
  return "application/octet-stream";
}

bool IsLoopback(const std::string& url) {
  std::size_t host = url.find("://");
  if (host == std::string::npos) return false;
  host += 3;
  const std::string rest = url.substr(host, url.find_first_of("/?#", host) - host);
  return rest.rfind("127.", 0) == 0 || rest.rfind("localhost", 0) == 0 || rest.rfind("[::1]", 0) == 0;
}

}  // namespace

ChromiumEngine::~ChromiumEngine() { Close(); }

// Reuses the process's Chromium while it is alive, otherwise launches one and publishes it for the
// other windows.
bool ChromiumEngine::Open(std::string* error) {
  devtools_ = SharedChromium().lock();
  if (!devtools_ || !devtools_->Alive()) {
    devtools_ = DevTools::Launch(error);
    if (!devtools_) return false;
    SharedChromium() = devtools_;
  }
  return OpenTarget(error);
}

// The session is attached in flat mode, so every later call and event carries session_. The setup
// calls run in order and the first refusal ends Open with its reason.
bool ChromiumEngine::OpenTarget(std::string* error) {
  CallResult target = devtools_->Call("Target.createTarget", {{"url", "about:blank"}});
  if (!target.ok) {
    *error = "Chromium cannot open a page: " + target.error;
    return false;
  }
  target_ = Text(target.result, "targetId");
  CallResult attached = devtools_->Call("Target.attachToTarget", {{"targetId", target_}, {"flatten", true}});
  if (!attached.ok) {
    *error = "Chromium cannot attach to its page: " + attached.error;
    return false;
  }
  session_ = Text(attached.result, "sessionId");
  main_frame_ = target_;  // a page target's main frame has the target's id
  // The handler captures this; Close removes it, and the destructor calls Close.
  devtools_->SetEventHandler(session_, [this](const Json& event) { OnEvent(event); });
  // Events and a crash reason belong to the previous target and would mislead the waits.
  events_.clear();
  crashed_.clear();
  const std::pair<const char*, Json> setup[] = {
      {"Page.enable", Json::object()},
      {"Page.setLifecycleEventsEnabled", {{"enabled", true}}},
      // The toolbar's script and style sheet go into pages whose security
      // policy would not let a page load them.
      {"Page.setBypassCSP", {{"enabled", true}}},
      {"Emulation.setDeviceMetricsOverride",
       {{"width", 1024}, {"height", 768}, {"deviceScaleFactor", 1}, {"mobile", false}}},
      {"Fetch.enable", {{"patterns", Json::array({{{"urlPattern", "*"}, {"requestStage", "Request"}}})}}},
  };
  // Fetch.enable with the pattern "*" pauses every request of the page at the request stage, so
  // each one stays paused until AnswerRequest fulfils, fails or continues it.
  for (const auto& [method, params] : setup) {
    CallResult done = devtools_->Call(method, params, session_);
    if (!done.ok) {
      *error = std::string("Chromium refused ") + method + ": " + done.error;
      return false;
    }
  }
  return true;
}

void ChromiumEngine::Close() {
  if (devtools_) {
    devtools_->RemoveEventHandler(session_);
    // Close can run twice (explicitly and from the destructor); the second time devtools_ is null
    // and nothing is called.
    if (devtools_->Alive() && !target_.empty()) devtools_->Call("Target.closeTarget", {{"targetId", target_}});
  }
  // The last window to let go stops Chromium.
  devtools_.reset();
  target_.clear();
  session_.clear();
}

// Paused requests are answered at once rather than queued. A crash or detach only sets crashed_,
// which the waits check. Just the three navigation and lifecycle events are kept, and the oldest
// is dropped beyond kMaxQueuedEvents.
void ChromiumEngine::OnEvent(const Json& event) {
  const std::string method = Text(event, "method");
  const Json& params = Member(event, "params");
  if (method == "Fetch.requestPaused") {
    AnswerRequest(params);
    return;
  }
  if (method == "Inspector.targetCrashed") {
    crashed_ = "the page's renderer crashed";
    return;
  }
  if (method == "Inspector.detached") {
    crashed_ = "Chromium let go of the page (" + Text(params, "reason") + ")";
    return;
  }
  if (method != "Page.frameNavigated" && method != "Page.lifecycleEvent" && method != "Page.frameStartedNavigating") {
    return;
  }
  events_.push_back(event);
  if (events_.size() > kMaxQueuedEvents) events_.pop_front();
}

// Three routes: the resource origin is served from the libraries, an archive serves its saved
// pages and cuts off the rest of the network, and anything else goes on to the network.
void ChromiumEngine::AnswerRequest(const Json& params) {
  const std::string id = Text(params, "requestId");
  const std::string url = Text(Member(params, "request"), "url");
  auto fulfill = [&](int status, const std::string& type, const std::string& body) {
    Json headers = Json::array({{{"name", "Content-Type"}, {"value", type}}});
    devtools_->Send("Fetch.fulfillRequest",
                    {{"requestId", id}, {"responseCode", status}, {"responseHeaders", headers},
                     {"body", Base64Encode(body)}},
                    session_);
  };
  const std::string origin = kResourceOrigin;
  if (url.rfind(origin, 0) == 0) {
    std::string bytes;
    if (LoadResAddress(Utf8ToUtf16("res://" + url.substr(origin.size())), bytes)) {
      fulfill(200, ContentTypeOf(url), bytes);
    } else {
      fulfill(404, "text/plain", "no such resource");
    }
    return;
  }
  if (archive_ != nullptr) {
    const std::u16string address = Utf8ToUtf16(url);
    // A non-empty Find result means the archive holds this address.
    if (!archive_->Find(address).empty()) {
      FetchedPage page = FetchPage(address, archive_);
      if (page.ok) {
        // Saved pages lost the charset their server sent; a page that is
        // well-formed UTF-8 is taken as such, any other is left to its own
        // declaration.
        fulfill(200, IsValidUtf8(page.bytes) ? "text/html; charset=utf-8" : "text/html", page.bytes);
        return;
      }
    }
    // An offline archive: what it does not hold is not on the network
    // either (this machine's own servers excepted).
    if ((url.rfind("http:", 0) == 0 || url.rfind("https:", 0) == 0) && !IsLoopback(url)) {
      devtools_->Send("Fetch.failRequest", {{"requestId", id}, {"errorReason", "InternetDisconnected"}}, session_);
      return;
    }
  }
  devtools_->Send("Fetch.continueRequest", {{"requestId", id}}, session_);
}

// Scans the queue oldest first; give_up is tested only on events that do not match, so an event
// ahead of the match can end the wait. Between scans it stops on a dead Chromium, a crashed page
// or the deadline, and otherwise pumps for the time left, which may queue new events through
// OnEvent.
bool ChromiumEngine::WaitFor(const std::function<bool(const Json&)>& match, int timeout_ms, Json* event,
                             const std::function<bool(const Json&)>& give_up, bool drop_older) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    for (auto it = events_.begin(); it != events_.end(); ++it) {
      if (match(*it)) {
        if (event != nullptr) *event = *it;
        // With drop_older and a queue [A, B, C] matching B, A and B go and C stays; without it
        // only B goes.
        events_.erase(drop_older ? events_.begin() : it, std::next(it));
        return true;
      }
      if (give_up && give_up(*it)) return false;
    }
    if (!devtools_ || !devtools_->Alive() || !crashed_.empty()) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    if (!devtools_->Pump(static_cast<int>(left))) return false;
  }
}

// Recovers first: a dead Chromium is replaced by Close and Open, a crashed renderer by a new
// target in the same Chromium. Then the queue and loader are reset, so the waits that follow see
// only this navigation.
bool ChromiumEngine::StartNavigation(const std::u16string& address, std::string* error) {
  if (!devtools_ || !devtools_->Alive()) {
    // Chromium has gone since the last page: start a new one.
    std::string why = devtools_ ? devtools_->DeathReason() : std::string("Chromium is not running");
    // The reason is read before Close, which drops devtools_.
    Close();
    if (!Open(error)) {
      *error = why + "; " + *error;
      return false;
    }
  } else if (!crashed_.empty()) {
    // The page's renderer is gone: a new page target for the window.
    devtools_->RemoveEventHandler(session_);
    devtools_->Call("Target.closeTarget", {{"targetId", target_}});
    if (!OpenTarget(error)) return false;
  }
  events_.clear();
  loader_.clear();
  const std::string url = Utf16ToUtf8(address);
  // Kept for the error WaitCommitted gives when Chromium shows its own error page.
  requested_ = url;
  // Other schemes would go to another program (mailto:) or nowhere.
  const std::string scheme = ascii::ToLower(url.substr(0, url.find(':')));
  // An address without a colon is rejected as well: its whole text would be taken as the scheme.
  if (url.find(':') == std::string::npos ||
      (scheme != "http" && scheme != "https" && scheme != "file" && scheme != "res" && scheme != "data" &&
       scheme != "about")) {
    *error = "cannot load " + url + ": only http:, https:, file:, res:, data: and about: addresses can be shown";
    return false;
  }
  // A "res:" page is served from its library like the resources in pages.
  CallResult navigated = devtools_->Call("Page.navigate", {{"url", ToChromiumAddresses(url)}}, session_);
  if (!navigated.ok) {
    *error = "cannot load " + url + ": " + navigated.error;
    return false;
  }
  // Page.navigate reports an immediate failure in errorText while the call itself succeeds.
  const std::string failure = Text(navigated.result, "errorText");
  if (!failure.empty()) {
    *error = "cannot load " + url + ": " + failure;
    return false;
  }
  // Every later wait matches on loader_, so a navigation without one could never be seen to commit
  // or load.
  loader_ = Text(navigated.result, "loaderId");
  if (loader_.empty()) {
    *error = "cannot load " + url + ": Chromium made no new page for it";
    return false;
  }
  return true;
}

// Waits for the main frame's frameNavigated carrying this navigation's loader, then opens the
// document over it. On failure the reason names the first of a dead Chromium, a crashed page or
// the timeout.
bool ChromiumEngine::WaitCommitted(IHTMLDocument2** document, std::u16string* location, std::string* error) {
  Json event;
  const bool committed = WaitFor(
      [&](const Json& e) {
        if (Text(e, "method") != "Page.frameNavigated") return false;
        const Json& frame = Member(Member(e, "params"), "frame");
        return Text(frame, "id") == main_frame_ && Text(frame, "loaderId") == loader_;
      },
      // What came before the commit belongs to earlier pages (the blank page
      // a new target starts with, a navigation this one replaced).
      kCommitTimeoutMs, &event, nullptr, true);
  if (!committed) {
    if (!devtools_ || !devtools_->Alive()) {
      *error = devtools_ ? devtools_->DeathReason() : "Chromium is not running";
    } else if (!crashed_.empty()) {
      *error = crashed_;
    } else {
      *error = "the page did not arrive within " + std::to_string(kCommitTimeoutMs / 1000) + " s";
      // Only a page that is still alive but slow is stopped; a dead one has nothing to stop.
      StopLoading();
    }
    return false;
  }
  const Json& frame = Member(Member(event, "params"), "frame");
  if (Text(frame, "url").rfind("chrome-error:", 0) == 0) {
    // Chromium shows its own error page for an address it could not load.
    *error = "cannot load " + requested_ + ": Chromium could not reach it";
    return false;
  }
  const std::string url =
      FromChromiumAddresses(Text(frame, "url") + Text(frame, "urlFragment"));
  ComPtr<IHTMLDocument2> made = OpenChromiumDocument({devtools_, session_, main_frame_, url}, error);
  if (!made) return false;
  *document = made.Detach();
  *location = Utf8ToUtf16(url);
  return true;
}

// True for the main frame starting a navigation with a loader other than loader_, unless its
// navigationType contains "ameDocument".
bool ChromiumEngine::IsNewPageNavigation(const Json& event) const {
  if (Text(event, "method") != "Page.frameStartedNavigating") return false;
  const Json& p = Member(event, "params");
  return Text(p, "frameId") == main_frame_ && Text(p, "loaderId") != loader_ &&
         Text(p, "navigationType").find("ameDocument") == std::string::npos;
}

// Matched events are removed one by one (drop_older is false), so DOMContentLoaded can be taken
// without discarding a later load event.
bool ChromiumEngine::WaitLifecycle(const char* name, int timeout_ms) {
  // A page that leaves for another before it has loaded never will: the
  // wait ends with the new navigation (which PageNavigation then gives).
  return WaitFor(
      [&](const Json& e) {
        if (Text(e, "method") != "Page.lifecycleEvent") return false;
        const Json& p = Member(e, "params");
        return Text(p, "frameId") == main_frame_ && Text(p, "loaderId") == loader_ &&
               Text(p, "name") == name;
      },
      timeout_ms, nullptr, [&](const Json& e) { return IsNewPageNavigation(e); });
}

void ChromiumEngine::WaitContentLoaded() { WaitLifecycle("DOMContentLoaded", kLoadTimeoutMs); }

// Ends quietly when load arrives or Chromium has gone; the queue is then checked for a new page
// navigation before stopping.
void ChromiumEngine::WaitLoaded() {
  if (WaitLifecycle("load", kLoadTimeoutMs) || !devtools_ || !devtools_->Alive()) return;
  // A page that has left for another is not stopped: that would stop the
  // new navigation too.
  for (const Json& event : events_) {
    if (IsNewPageNavigation(event)) return;
  }
  // A page that never finishes loading is stopped, as a user would.
  StopLoading();
}

// Recurses through childFrames only, so the tree's own frame is never in the result. Each child
// gets a document whose readyState is set to complete, and a frame whose document cannot be opened
// is left out with its subtree.
std::vector<EngineFrame> ChromiumEngine::FramesOf(const Json& tree) {
  std::vector<EngineFrame> frames;
  const Json& children = Member(tree, "childFrames");
  if (!children.is_array()) return frames;
  for (const Json& child : children) {
    const Json& frame = Member(child, "frame");
    const std::string url =
        FromChromiumAddresses(Text(frame, "url") + Text(frame, "urlFragment"));
    std::string ignored;
    ComPtr<IHTMLDocument2> document =
        OpenChromiumDocument({devtools_, session_, Text(frame, "id"), url}, &ignored);
    if (!document) continue;  // a frame that went away stays out
    SetChromiumReadyState(ChromiumDocumentOf(document.Get()), u"complete");
    EngineFrame entry;
    entry.document = document;
    entry.location = Utf8ToUtf16(url);
    entry.frames = FramesOf(child);
    frames.push_back(std::move(entry));
  }
  return frames;
}

// Any failure, including no Chromium, gives an empty list.
std::vector<EngineFrame> ChromiumEngine::Frames() {
  if (!devtools_) return {};
  CallResult tree = devtools_->Call("Page.getFrameTree", Json::object(), session_);
  if (!tree.ok) return {};
  return FramesOf(Member(tree.result, "frameTree"));
}

void ChromiumEngine::SetReadyState(IHTMLDocument2* document, std::u16string_view state) {
  SetChromiumReadyState(ChromiumDocumentOf(document), state);
}

// Pump(0) takes events already sent without waiting. The new navigation's loader becomes loader_,
// so the lifecycle waits that follow track the new page, and everything up to that event is
// removed.
std::optional<std::u16string> ChromiumEngine::PageNavigation() {
  if (!devtools_ || !devtools_->Alive()) return std::nullopt;
  devtools_->Pump(0);
  for (auto it = events_.begin(); it != events_.end(); ++it) {
    if (!IsNewPageNavigation(*it)) continue;
    const Json& p = Member(*it, "params");
    loader_ = Text(p, "loaderId");
    const std::string url = FromChromiumAddresses(Text(p, "url"));
    events_.erase(events_.begin(), std::next(it));
    return Utf8ToUtf16(url);
  }
  return std::nullopt;
}

void ChromiumEngine::StopLoading() {
  if (devtools_ && devtools_->Alive()) devtools_->Call("Page.stopLoading", Json::object(), session_);
}

// An empty result means the page is still there.
std::string ChromiumEngine::PageLost() {
  if (!devtools_) return "Chromium is not running";
  if (!devtools_->Alive()) return devtools_->DeathReason();
  return crashed_;
}

// The id goes into the script as a JSON string literal. The script returns the centre of the
// element's bounding box in viewport coordinates, or null when no element has the id, and the
// pointer is then moved there.
bool ChromiumEngine::PointAt(const std::string& id, std::string* error) {
  CallResult box = Evaluate("(() => { const e = document.getElementById(" + ToText(Json(id)) +
                            "); if (!e) return null; const r = e.getBoundingClientRect();"
                            " return [r.left + r.width / 2, r.top + r.height / 2]; })()");
  if (!box.ok || !box.result.is_array() || box.result.size() != 2) {
    *error = box.ok ? "the page has no element with the id " + id : "Chromium cannot find " + id + ": " + box.error;
    return false;
  }
  CallResult moved =
      Call("Input.dispatchMouseEvent", {{"type", "mouseMoved"}, {"x", box.result[0]}, {"y", box.result[1]}});
  if (!moved.ok) *error = "Chromium cannot move the pointer: " + moved.error;
  return moved.ok;
}

// The image wait's result is not checked: the screenshot is taken either way. An empty decoded
// picture counts as failure.
bool ChromiumEngine::Screenshot(std::string* png, std::string* error) {
  if (!devtools_ || !devtools_->Alive()) {
    *error = devtools_ ? devtools_->DeathReason() : "Chromium is not running";
    return false;
  }
  // Images put in by the toolbar a moment ago may still be loading: wait
  // for them, three seconds at most.
  devtools_->Call("Runtime.evaluate",
                  {{"expression",
                    "Promise.race([new Promise(r => setTimeout(r, 3000)), Promise.all(Array.from(document.images)"
                    ".filter(i => !i.complete).map(i => new Promise(r => { i.addEventListener('load', r);"
                    " i.addEventListener('error', r); })))])"},
                   {"awaitPromise", true}},
                  session_);
  CallResult shot = devtools_->Call("Page.captureScreenshot", {{"format", "png"}}, session_);
  if (!shot.ok) {
    *error = "Chromium took no screenshot: " + shot.error;
    return false;
  }
  *png = Base64Decode(Text(shot.result, "data"));
  return !png->empty();
}

CallResult ChromiumEngine::Call(const std::string& method, const Json& params) {
  if (!devtools_) return CallResult{false, Json(), "Chromium is not running"};
  return devtools_->Call(method, params, session_);
}

// returnByValue makes the result plain JSON. A thrown exception turns a successful call into a
// failure carrying the exception's text, and on success only the value is kept.
CallResult ChromiumEngine::Evaluate(const std::string& expression) {
  CallResult result = Call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}});
  if (result.ok && result.result.contains("exceptionDetails")) {
    result.ok = false;
    result.error = Text(Member(result.result, "exceptionDetails"), "text");
  }
  if (result.ok) result.result = Member(Member(result.result, "result"), "value");
  return result;
}

}  // namespace quorvia::chromium
