// An engine that loads a browser window's pages in place of the embedded
// one (see chromium/chromium_engine.h). The browser object fires the
// browser's events around the engine's steps, in the same order as for the
// embedded engine; the engine says when each step has happened.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/html/html_interfaces.h"

// An inner frame of a loaded page: its document, address and own frames.
struct EngineFrame {
  quorvia::ComPtr<IHTMLDocument2> document;
  std::u16string location;
  std::vector<EngineFrame> frames;
};

class PageEngine {
 public:
  virtual ~PageEngine() = default;
  // Starts loading address in the window. False, with the reason, when it
  // cannot start.
  virtual bool StartNavigation(const std::u16string& address, std::string* error) = 0;
  // Waits until the window has committed the navigation started last (by
  // StartNavigation or by the page): the new page's document and address.
  virtual bool WaitCommitted(IHTMLDocument2** document, std::u16string* location,
                             std::string* error) = 0;
  // Wait (each bounded) for the page's DOMContentLoaded, then its load.
  virtual void WaitContentLoaded() = 0;
  virtual void WaitLoaded() = 0;
  // The inner frames of the page now shown, in document order.
  virtual std::vector<EngineFrame> Frames() = 0;
  // Moves a document of this engine to a readyState and tells its listeners.
  virtual void SetReadyState(IHTMLDocument2* document, std::u16string_view state) = 0;
  // A navigation of the whole window that the page started itself since
  // the last one committed (a script, a refresh): its address. The next
  // WaitCommitted waits for it.
  virtual std::optional<std::u16string> PageNavigation() = 0;
  // Stops the navigation in progress.
  virtual void StopLoading() = 0;
  // Why the page shown is gone (the engine ended, its renderer crashed);
  // empty while it is shown.
  virtual std::string PageLost() = 0;
};
