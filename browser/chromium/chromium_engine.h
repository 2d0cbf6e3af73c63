// A browser window's pages shown by Chromium: one Chromium page target per
// window, in one headless Chromium shared by every window of the process
// and stopped when the last window lets go of it.
//
// The target's events drive the browser's: Page.frameNavigated of the main
// frame is the commit (NavigateComplete2), its lifecycle events
// DOMContentLoaded and load the readyState changes, and the frame tree after
// load gives the inner frames. A navigation the page starts itself is seen
// through Page.frameStartedNavigating.
//
// Requests are intercepted (Fetch domain): addresses of the page archive
// are answered with their saved files, the libraries' resources (see
// kResourceOrigin) with the resource, and with an archive every other
// address outside this machine fails at once, so that an offline page
// never waits for the network.
//
// When Chromium has ended, the next navigation starts a new one.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "browser/chromium/devtools.h"
#include "browser/page_engine.h"

class PageArchive;

namespace quorvia::chromium {

// How long a page may take to commit, and then to load.
constexpr int kCommitTimeoutMs = 30000;
constexpr int kLoadTimeoutMs = 30000;

class ChromiumEngine : public PageEngine {
 public:
  explicit ChromiumEngine(const PageArchive* archive) : archive_(archive) {}
  ~ChromiumEngine() override;

  // Starts Chromium (or joins the one running) and opens the window's page
  // target. False with a reason.
  bool Open(std::string* error);
  void Close();

  bool StartNavigation(const std::u16string& address, std::string* error) override;
  bool WaitCommitted(IHTMLDocument2** document, std::u16string* location, std::string* error) override;
  void WaitContentLoaded() override;
  void WaitLoaded() override;
  std::vector<EngineFrame> Frames() override;
  void SetReadyState(IHTMLDocument2* document, std::u16string_view state) override;
  std::optional<std::u16string> PageNavigation() override;
  void StopLoading() override;
  std::string PageLost() override;

  // Moves the pointer onto the middle of the element with this id, as a
  // user's mouse would (input events).
  bool PointAt(const std::string& id, std::string* error);
  // A PNG of the page's viewport (1024 x 768).
  bool Screenshot(std::string* png, std::string* error);
  // A protocol command on the window's page (for tests and tools).
  CallResult Call(const std::string& method, const Json& params);
  // Runs a script in the page's main world; its value.
  CallResult Evaluate(const std::string& expression);
  DevTools* Connection() const { return devtools_.get(); }

 private:
  bool OpenTarget(std::string* error);
  void OnEvent(const Json& event);
  void AnswerRequest(const Json& params);
  // Waits for an event of this page that match accepts (taking it from the
  // queue, and every event before it when drop_older); false on time-out,
  // when Chromium or the page is gone, or when an event that give_up
  // accepts comes first (it stays in the queue).
  bool WaitFor(const std::function<bool(const Json&)>& match, int timeout_ms, Json* event,
               const std::function<bool(const Json&)>& give_up = nullptr, bool drop_older = false);
  // A navigation of the main frame to another document than the one awaited
  // or shown.
  bool IsNewPageNavigation(const Json& event) const;
  bool WaitLifecycle(const char* name, int timeout_ms);
  std::vector<EngineFrame> FramesOf(const Json& tree);

  const PageArchive* archive_;
  std::shared_ptr<DevTools> devtools_;
  std::string target_;
  std::string session_;
  std::string main_frame_;
  std::string loader_;     // the loader of the navigation awaited or shown
  std::string requested_;  // the address asked for last
  std::deque<Json> events_;
  std::string crashed_;  // why the page's renderer is gone
};

}  // namespace quorvia::chromium
