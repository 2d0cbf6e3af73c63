// The page's document model over Chromium's live DOM: the same interfaces
// as the embedded engine's model (html_interfaces.h), answered through the
// DevTools protocol.
//
// Every document is one frame's document. A small script (kPageHelper in
// the source) runs in an isolated world of the frame: the page's own
// scripts cannot see or change it, while the DOM is shared. It gives every
// element a number for as long as the document lives, and each operation is
// one Runtime.evaluate of that script. An element object is that number
// plus a snapshot of the element (tag name, attributes, resolved href) taken
// whenever the element was last handed over; reads of attributes, class,
// id, tag name and href answer from the snapshot, so that reading a page's
// links is one round trip however many links it has. Content (innerHTML,
// innerText, outerHTML), the parent and every change go to the page.
//
// A document whose frame has navigated elsewhere, or whose Chromium has
// gone, fails every operation that needs the page with E_FAIL.
//
// Chromium cannot load "res:" addresses: the model writes them into the
// page as https://res.quorvia.invalid/... (which the engine serves from the
// libraries' resources) and reads them back as "res:" addresses, so that
// callers see the addresses they wrote.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "browser/chromium/devtools.h"
#include "platform/com/object.h"
#include "platform/html/html_interfaces.h"

namespace quorvia::chromium {

// The address prefix Chromium loads the libraries' resources from.
inline constexpr char kResourceOrigin[] = "https://res.quorvia.invalid/";
// "res://" addresses in text as Chromium loads them, and back.
std::string ToChromiumAddresses(std::string_view text);
std::string FromChromiumAddresses(std::string_view text);

// The frame a document belongs to, as the protocol names it.
struct FrameTarget {
  std::shared_ptr<DevTools> devtools;
  std::string session;  // the page target's session
  std::string frame_id;
  std::string url;
};

// What a DOM operation gives back for an element: its number and snapshot.
struct ElementSnapshot {
  int key = -1;
  std::string tag;  // upper case
  std::vector<std::pair<std::string, std::string>> attributes;
  bool has_href = false;  // `a` and `area` with an href
  std::string href;       // resolved
};

class ChromiumDocument;

// Lets the model recognise its own objects behind an interface pointer.
struct IChromiumDocumentAccess : IUnknown {
  QUORVIA_INTERFACE_ID(IChromiumDocumentAccess, "231920FB-7E21-490B-A9FD-DAD8FBE24B9D");
  virtual ChromiumDocument* Self() = 0;

 protected:
  ~IChromiumDocumentAccess() = default;
};

struct IChromiumElementAccess : IUnknown {
  QUORVIA_INTERFACE_ID(IChromiumElementAccess, "4D10A0ED-3965-4992-B0CE-53FD48977699");
  virtual ChromiumDocument* OwnerDocument() = 0;
  virtual int Key() = 0;

 protected:
  ~IChromiumElementAccess() = default;
};

// Makes the document of a frame that has just committed its page: an
// isolated world in it with the helper script. Null with a reason when the
// frame is gone.
ComPtr<IHTMLDocument2> OpenChromiumDocument(const FrameTarget& frame, std::string* error);
// Sets the document's readyState and calls its onreadystatechange listeners.
void SetChromiumReadyState(ChromiumDocument* document, std::u16string_view state);
// The document behind an interface pointer when this model made it.
ChromiumDocument* ChromiumDocumentOf(IUnknown* object);
// The page's markup (a doctype and the root element's outerHTML), with
// "res:" addresses as written.
bool ChromiumDocumentMarkup(ChromiumDocument* document, std::string* utf8);

class ChromiumDocument : public ComObjectRootEx<ComSingleThreadModel>,
                         public IHTMLDocument2,
                         public IHTMLDocument3,
                         public IChromiumDocumentAccess {
 public:
  static const InterfaceEntry* InterfaceTable() noexcept {
    return InterfaceTableOf<ChromiumDocument, IHTMLDocument2, Via<IDispatch, IHTMLDocument2>, IHTMLDocument3,
                            IChromiumDocumentAccess>();
  }
  ChromiumDocument* Self() override { return this; }

  QUORVIA_HTML_NO_LATE_BINDING

  // IHTMLDocument2
  HRESULT get_all(IHTMLElementCollection** out) override;
  HRESULT get_body(IHTMLElement** out) override;
  HRESULT get_links(IHTMLElementCollection** out) override;
  HRESULT get_URL(BSTR* out) override;
  HRESULT get_readyState(BSTR* out) override;
  HRESULT createElement(BSTR tag_name, IHTMLElement** out) override;
  HRESULT createStyleSheet(BSTR href, LONG index, IHTMLStyleSheet** out) override;

  // IHTMLDocument3
  HRESULT get_documentElement(IHTMLElement** out) override;
  HRESULT getElementById(BSTR id, IHTMLElement** out) override;
  HRESULT attachEvent(BSTR event, IDispatch* listener, VARIANT_BOOL* attached) override;
  HRESULT detachEvent(BSTR event, IDispatch* listener) override;

  // For the element objects and collections.
  // Runs one operation of the helper script; its value in *value.
  HRESULT Run(const Json& operation, Json* value);
  // Runs an operation whose value is an element (or null).
  HRESULT RunForElement(const Json& operation, IHTMLElement** out);
  // The one object of an element (made on first use; its snapshot renewed).
  HRESULT ObjectFor(const Json& snapshot, IHTMLElement** out);
  void ForgetObject(int key) { objects_.erase(key); }
  // Counts the changes made through the model, so that collections know
  // when to read the page again.
  std::uint64_t Version() const { return version_; }
  void Changed() { ++version_; }
  IHTMLDocument2* Interface() { return this; }

  void Init(const FrameTarget& frame, int context);
  void SetReadyState(std::u16string_view state);

 private:
  FrameTarget frame_;
  int context_ = 0;
  std::u16string ready_state_ = u"loading";
  std::unordered_map<int, IHTMLElement*> objects_;  // not counted
  std::vector<ComPtr<IDispatch>> readystate_listeners_;
  std::uint64_t version_ = 0;
};

}  // namespace quorvia::chromium
