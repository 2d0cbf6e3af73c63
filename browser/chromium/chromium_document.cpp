#include "browser/chromium/chromium_document.h"

#include <algorithm>

#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/text/ascii.h"
#include "platform/text/convert.h"

namespace quorvia::chromium {

namespace {

// The helper script, run once in the isolated world of every document.
// run(op) performs one operation and gives a JSON-able value; an element
// travels as its snapshot {k: number, t: tag name, a: [[name, value]...],
// h: resolved href or null}.
constexpr char kPageHelper[] = R"JS(
(() => {
  if (globalThis.__quorvia) return true;
  const nodes = [];
  const keys = new WeakMap();
  const keyOf = (n) => {
    let k = keys.get(n);
    if (k === undefined) { k = nodes.length; nodes.push(n); keys.set(n, k); }
    return k;
  };
  const node = (k) => {
    const n = nodes[k];
    if (!n) throw new Error('no such element');
    return n;
  };
  const snap = (e) => {
    if (!e || e.nodeType !== 1) return null;
    const a = [];
    for (const at of e.attributes) a.push([at.name, at.value]);
    const link = (e.tagName === 'A' || e.tagName === 'AREA') && e.hasAttribute('href');
    return {k: keyOf(e), t: e.tagName.toUpperCase(), a, h: link ? e.href : null};
  };
  // A collection: every element (of the document or under an element), or
  // the document's links, narrowed by tag names and by id or name.
  const collect = (q) => {
    let items;
    if (q.links) items = Array.from(document.links);
    else items = Array.from((q.root === null ? document : node(q.root)).getElementsByTagName('*'));
    for (const f of q.filters) {
      items = items.filter((e) =>
        (f.tag === undefined || f.tag === '*' || e.tagName.toLowerCase() === f.tag) &&
        (f.name === undefined || e.id === f.name || e.getAttribute('name') === f.name));
    }
    return items.map(snap);
  };
  const ops = {
    collect: (o) => collect(o.query),
    body: () => snap(document.body),
    root: () => snap(document.documentElement),
    byId: (o) => snap(document.getElementById(o.id)),
    parent: (o) => snap(node(o.k).parentElement),
    element: (o) => snap(node(o.k)),
    create: (o) => snap(document.createElement(o.tag)),
    setAttribute: (o) => { node(o.k).setAttribute(o.name, o.value); return snap(node(o.k)); },
    removeAttribute: (o) => {
      const e = node(o.k);
      const had = e.hasAttribute(o.name);
      e.removeAttribute(o.name);
      return {removed: had, element: snap(e)};
    },
    getHTML: (o) => node(o.k).innerHTML,
    setHTML: (o) => { node(o.k).innerHTML = o.html; return true; },
    getText: (o) => node(o.k).innerText,
    setText: (o) => { node(o.k).innerText = o.text; return true; },
    outerHTML: (o) => node(o.k).outerHTML,
    scriptText: (o) => node(o.k).text,
    setScriptText: (o) => { node(o.k).text = o.text; return true; },
    insertHTML: (o) => { node(o.k).insertAdjacentHTML(o.where, o.html); return true; },
    insertElement: (o) => snap(node(o.k).insertAdjacentElement(o.where, node(o.e))),
    styleSheet: (o) => {
      const link = document.createElement('link');
      link.rel = 'stylesheet';
      link.type = 'text/css';
      link.setAttribute('href', o.href);
      let head = document.head;
      if (!head) {
        head = document.createElement('head');
        document.documentElement.insertBefore(head, document.documentElement.firstChild);
      }
      const sheets = Array.from(document.querySelectorAll('link[rel~="stylesheet" i], style'));
      if (o.index >= 0 && o.index < sheets.length) sheets[o.index].before(link);
      else head.appendChild(link);
      return snap(link);
    },
    markup: () => (document.doctype ? new XMLSerializer().serializeToString(document.doctype) + '\n' : '') +
        document.documentElement.outerHTML,
  };
  globalThis.__quorvia = {run: (o) => ops[o.op](o)};
  return true;
})()
)JS";

std::string ToUtf8(BSTR text) { return text == nullptr ? std::string() : Utf16ToUtf8(BstrView(text)); }

HRESULT ToBstr(std::string_view utf8, BSTR* out) {
  *out = AllocBstr(Utf8ToUtf16(utf8));
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Letters, digits, "-", "_", ":", ".", starting with a letter.
bool IsPlainName(const std::string& name) {
  if (name.empty() || !((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == ':' || c == '.';
  });
}

// The four positions of insertAdjacentHTML, in the spelling the DOM takes;
// empty for another word.
std::string Position(BSTR where) {
  const std::string word = ascii::ToLower(ToUtf8(where));
  for (const char* known : {"beforebegin", "afterbegin", "beforeend", "afterend"}) {
    if (word == known) return word;
  }
  return {};
}

ElementSnapshot ReadSnapshot(const Json& value) {
  ElementSnapshot snapshot;
  const Json& key = Member(value, "k");
  snapshot.key = key.is_number_integer() ? key.get<int>() : -1;
  snapshot.tag = Text(value, "t");
  if (value.contains("a") && value["a"].is_array()) {
    for (const Json& pair : value["a"]) {
      if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) {
        snapshot.attributes.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
      }
    }
  }
  if (value.contains("h") && value["h"].is_string()) {
    snapshot.has_href = true;
    snapshot.href = value["h"].get<std::string>();
  }
  return snapshot;
}

// Which elements a collection holds: its root (an element's number, or the
// whole document), links only, and filters by tag and by id or name.
struct Query {
  int root = -1;
  bool links = false;
  Json filters = Json::array();

  Json ToJson() const {
    return {{"root", root < 0 ? Json(nullptr) : Json(root)}, {"links", links}, {"filters", filters}};
  }
};

bool IsOmitted(const VARIANT& v) { return v.vt == VT_EMPTY || v.vt == VT_ERROR; }

bool AsIndex(const VARIANT& v, LONG* index) {
  CComVariant number;
  if (v.vt == VT_BSTR || IsOmitted(v)) return false;
  if (FAILED(number.ChangeType(VT_I4, &v))) return false;
  *index = number.lVal;
  return true;
}

}  // namespace

std::string ToChromiumAddresses(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (std::size_t found = text.find("res://"); found != std::string_view::npos; found = text.find("res://", at)) {
    // Only where "res" starts the scheme: not in "pres://".
    const bool starts = found == 0 || !(std::isalnum(static_cast<unsigned char>(text[found - 1])) ||
                                        text[found - 1] == '+' || text[found - 1] == '-' || text[found - 1] == '.');
    out.append(text.substr(at, found - at));
    out.append(starts ? std::string(kResourceOrigin) : std::string("res://"));
    at = found + 6;
  }
  out.append(text.substr(at));
  return out;
}

std::string FromChromiumAddresses(std::string_view text) {
  const std::string_view origin(kResourceOrigin);
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (std::size_t found = text.find(origin); found != std::string_view::npos; found = text.find(origin, at)) {
    out.append(text.substr(at, found - at));
    out.append("res://");
    at = found + origin.size();
  }
  out.append(text.substr(at));
  return out;
}

// ------------------------------------------------------------ elements

class ChromiumElement : public ComObjectRootEx<ComSingleThreadModel>,
                        public IHTMLElement,
                        public IHTMLElement2,
                        public IChromiumElementAccess {
 public:
  static const InterfaceEntry* InterfaceTable() noexcept {
    return InterfaceTableOf<ChromiumElement, IHTMLElement, Via<IDispatch, IHTMLElement>, IHTMLElement2,
                            IChromiumElementAccess>();
  }

  void Init(ChromiumDocument* document, ElementSnapshot snapshot) {
    document_ = document;
    keep_ = document->Interface();
    snapshot_ = std::move(snapshot);
  }
  void FinalRelease() { document_->ForgetObject(snapshot_.key); }
  void Renew(ElementSnapshot snapshot) { snapshot_ = std::move(snapshot); }
  int Key() override { return snapshot_.key; }
  ChromiumDocument* OwnerDocument() override { return document_; }

  QUORVIA_HTML_NO_LATE_BINDING

  HRESULT setAttribute(BSTR name, VARIANT value, LONG flags) override {
    std::string attr = ToUtf8(name);
    if (!IsPlainName(attr)) return E_INVALIDARG;
    CComVariant text;
    HRESULT hr = text.ChangeType(VT_BSTR, &value, VARIANT_ALPHABOOL);
    if (FAILED(hr)) return hr;
    if (const auto* existing = Find(attr, (flags & 1) != 0)) attr = existing->first;
    return SetAttribute(attr, ToUtf8(text.bstrVal));
  }
  HRESULT getAttribute(BSTR name, LONG flags, VARIANT* out) override {
    if (out == nullptr) return E_POINTER;
    VariantInit(out);
    const auto* found = Find(ToUtf8(name), (flags & 1) != 0);
    if (found == nullptr) {
      out->vt = VT_NULL;
      return S_OK;
    }
    BSTR text = nullptr;
    HRESULT hr = ToBstr(FromChromiumAddresses(found->second), &text);
    if (FAILED(hr)) return hr;
    out->vt = VT_BSTR;
    out->bstrVal = text;
    return S_OK;
  }
  HRESULT removeAttribute(BSTR name, LONG flags, VARIANT_BOOL* removed) override {
    if (removed != nullptr) *removed = VARIANT_FALSE;
    const auto* found = Find(ToUtf8(name), (flags & 1) != 0);
    if (found == nullptr) return S_OK;
    Json value;
    HRESULT hr = document_->Run({{"op", "removeAttribute"}, {"k", Key()}, {"name", found->first}}, &value);
    if (FAILED(hr)) return hr;
    document_->Changed();
    if (value.contains("element") && value["element"].is_object()) Renew(ReadSnapshot(value["element"]));
    if (removed != nullptr) *removed = Member(value, "removed") == Json(true) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT put_className(BSTR value) override { return SetAttribute("class", ToUtf8(value)); }
  HRESULT get_className(BSTR* out) override { return GetStringAttribute("class", out); }
  HRESULT put_id(BSTR value) override { return SetAttribute("id", ToUtf8(value)); }
  HRESULT get_id(BSTR* out) override { return GetStringAttribute("id", out); }
  HRESULT get_tagName(BSTR* out) override {
    if (out == nullptr) return E_POINTER;
    return ToBstr(snapshot_.tag, out);
  }
  HRESULT get_parentElement(IHTMLElement** out) override {
    return document_->RunForElement({{"op", "parent"}, {"k", Key()}}, out);
  }
  HRESULT get_document(IDispatch** out) override {
    if (out == nullptr) return E_POINTER;
    *out = static_cast<IHTMLDocument2*>(document_);
    (*out)->AddRef();
    return S_OK;
  }
  HRESULT put_innerHTML(BSTR html) override {
    if (IsRawText()) return E_FAIL;
    return Change({{"op", "setHTML"}, {"k", Key()}, {"html", ToChromiumAddresses(ToUtf8(html))}});
  }
  HRESULT get_innerHTML(BSTR* out) override { return ReadText("getHTML", out); }
  HRESULT put_innerText(BSTR text) override {
    if (IsVoid()) return E_FAIL;
    return Change({{"op", "setText"}, {"k", Key()}, {"text", ToUtf8(text)}});
  }
  HRESULT get_innerText(BSTR* out) override { return ReadText("getText", out); }
  HRESULT get_outerHTML(BSTR* out) override { return ReadText("outerHTML", out); }
  HRESULT insertAdjacentHTML(BSTR where, BSTR html) override {
    const std::string position = Position(where);
    if (position.empty()) return E_INVALIDARG;
    if ((position == "afterbegin" || position == "beforeend") && IsRawText()) return E_FAIL;
    return Change({{"op", "insertHTML"}, {"k", Key()}, {"where", position}, {"html", ToChromiumAddresses(ToUtf8(html))}});
  }

  HRESULT insertAdjacentElement(BSTR where, IHTMLElement* element, IHTMLElement** out) override {
    if (out != nullptr) *out = nullptr;
    const std::string position = Position(where);
    if (position.empty() || element == nullptr) return E_INVALIDARG;
    ComPtr<IChromiumElementAccess> moved;
    if (FAILED(element->QueryInterface(&moved)) || !moved || moved->OwnerDocument() != document_) {
      return E_INVALIDARG;
    }
    ComPtr<IHTMLElement> inserted;
    HRESULT hr = document_->RunForElement(
        {{"op", "insertElement"}, {"k", Key()}, {"where", position}, {"e", moved->Key()}}, &inserted);
    if (FAILED(hr)) return hr;
    document_->Changed();
    if (!inserted) return E_FAIL;
    if (out != nullptr) *out = inserted.Detach();
    return S_OK;
  }
  HRESULT getElementsByTagName(BSTR tag_name, IHTMLElementCollection** out) override;

 protected:
  const std::pair<std::string, std::string>* Find(const std::string& name, bool exact_case) const {
    for (const auto& attribute : snapshot_.attributes) {
      if (exact_case ? attribute.first == name : ascii::IEquals(attribute.first, name)) return &attribute;
    }
    return nullptr;
  }
  HRESULT GetStringAttribute(const std::string& name, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    const auto* found = Find(name, false);
    return found == nullptr ? S_OK : ToBstr(FromChromiumAddresses(found->second), out);
  }
  HRESULT SetAttribute(const std::string& name, const std::string& value) {
    Json snapshot;
    HRESULT hr = document_->Run(
        {{"op", "setAttribute"}, {"k", Key()}, {"name", name}, {"value", ToChromiumAddresses(value)}}, &snapshot);
    if (FAILED(hr)) return hr;
    document_->Changed();
    if (snapshot.is_object()) Renew(ReadSnapshot(snapshot));
    return S_OK;
  }
  HRESULT ReadText(const char* op, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    Json value;
    HRESULT hr = document_->Run({{"op", op}, {"k", Key()}}, &value);
    if (FAILED(hr)) return hr;
    return ToBstr(FromChromiumAddresses(value.is_string() ? value.get<std::string>() : std::string()), out);
  }
  HRESULT Change(const Json& operation) {
    Json ignored;
    HRESULT hr = document_->Run(operation, &ignored);
    if (FAILED(hr)) return hr;
    document_->Changed();
    return S_OK;
  }
  // Elements that hold no content.
  bool IsVoid() const {
    static const char* const kNames[] = {"AREA", "BASE", "BR",   "COL",   "EMBED",  "HR",    "IMG",
                                         "INPUT", "LINK", "META", "PARAM", "SOURCE", "TRACK", "WBR"};
    return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* n) { return snapshot_.tag == n; });
  }
  // Elements whose content is not markup: void elements, script, style.
  bool IsRawText() const { return IsVoid() || snapshot_.tag == "SCRIPT" || snapshot_.tag == "STYLE"; }

  ChromiumDocument* document_ = nullptr;
  ComPtr<IHTMLDocument2> keep_;  // holds the document while this object lives
  ElementSnapshot snapshot_;
};

class ChromiumAnchorElement : public ChromiumElement, public IHTMLAnchorElement {
 public:
  static const InterfaceEntry* InterfaceTable() noexcept {
    return InterfaceTableOf<ChromiumAnchorElement, IHTMLElement, Via<IDispatch, IHTMLElement>, IHTMLElement2,
                            IChromiumElementAccess, IHTMLAnchorElement>();
  }
  QUORVIA_HTML_NO_LATE_BINDING
  HRESULT put_href(BSTR value) override { return SetAttribute("href", ToUtf8(value)); }
  HRESULT get_href(BSTR* out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    return snapshot_.has_href ? ToBstr(FromChromiumAddresses(snapshot_.href), out) : S_OK;
  }
};

class ChromiumScriptElement : public ChromiumElement, public IHTMLScriptElement {
 public:
  static const InterfaceEntry* InterfaceTable() noexcept {
    return InterfaceTableOf<ChromiumScriptElement, IHTMLElement, Via<IDispatch, IHTMLElement>, IHTMLElement2,
                            IChromiumElementAccess, IHTMLScriptElement>();
  }
  QUORVIA_HTML_NO_LATE_BINDING
  HRESULT put_src(BSTR value) override { return SetAttribute("src", ToUtf8(value)); }
  HRESULT get_src(BSTR* out) override { return GetStringAttribute("src", out); }
  HRESULT put_defer(VARIANT_BOOL value) override {
    if (value != VARIANT_FALSE) return SetAttribute("defer", "");
    return removeAttribute(CComBSTR(u"defer"), 0, nullptr);
  }
  HRESULT get_defer(VARIANT_BOOL* out) override {
    if (out == nullptr) return E_POINTER;
    *out = Find("defer", false) != nullptr ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT put_type(BSTR value) override { return SetAttribute("type", ToUtf8(value)); }
  HRESULT get_type(BSTR* out) override { return GetStringAttribute("type", out); }
  HRESULT put_text(BSTR value) override {
    return Change({{"op", "setScriptText"}, {"k", Key()}, {"text", ToUtf8(value)}});
  }
  HRESULT get_text(BSTR* out) override { return ReadText("scriptText", out); }
};

// ---------------------------------------------------------- collections

class ChromiumCollection : public ComObjectRootEx<ComSingleThreadModel>, public IHTMLElementCollection {
 public:
  static const InterfaceEntry* InterfaceTable() noexcept {
    return InterfaceTableOf<ChromiumCollection, IHTMLElementCollection, Via<IDispatch, IHTMLElementCollection>>();
  }
  void Init(ChromiumDocument* document, Query query) {
    document_ = document;
    keep_ = document->Interface();
    query_ = std::move(query);
  }
  QUORVIA_HTML_NO_LATE_BINDING

  // The length reads the page again; the items then come from that read
  // until the model changes the page.
  HRESULT get_length(LONG* out) override {
    if (out == nullptr) return E_POINTER;
    *out = 0;
    HRESULT hr = Read();
    if (FAILED(hr)) return hr;
    *out = static_cast<LONG>(items_.size());
    return S_OK;
  }
  HRESULT item(VARIANT name, VARIANT index, IDispatch** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    LONG position = 0;
    if (name.vt != VT_BSTR) {
      if (!AsIndex(name, &position)) return E_INVALIDARG;
      if (!fresh_ || read_version_ != document_->Version()) {
        HRESULT hr = Read();
        if (FAILED(hr)) return hr;
      }
      if (position < 0 || static_cast<std::size_t>(position) >= items_.size()) return S_OK;
      return ItemAt(static_cast<std::size_t>(position), out);
    }
    Query narrowed = query_;
    narrowed.filters.push_back({{"name", ToUtf8(name.bstrVal)}});
    auto matches = MakeComObject<ChromiumCollection>();
    if (!matches) return E_OUTOFMEMORY;
    matches->Init(document_, narrowed);
    HRESULT hr = matches->Read();
    if (FAILED(hr)) return hr;
    if (matches->items_.empty()) return S_OK;
    if (!IsOmitted(index)) {
      if (!AsIndex(index, &position)) return E_INVALIDARG;
      if (position < 0 || static_cast<std::size_t>(position) >= matches->items_.size()) return S_OK;
      return matches->ItemAt(static_cast<std::size_t>(position), out);
    }
    if (matches->items_.size() == 1) return matches->ItemAt(0, out);
    *out = static_cast<IHTMLElementCollection*>(matches.Detach());
    return S_OK;
  }
  HRESULT tags(VARIANT tag_name, IDispatch** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (tag_name.vt != VT_BSTR) return E_INVALIDARG;
    Query narrowed = query_;
    narrowed.filters.push_back({{"tag", ascii::ToLower(ToUtf8(tag_name.bstrVal))}});
    auto tagged = MakeComObject<ChromiumCollection>();
    if (!tagged) return E_OUTOFMEMORY;
    tagged->Init(document_, narrowed);
    *out = static_cast<IHTMLElementCollection*>(tagged.Detach());
    return S_OK;
  }

 private:
  HRESULT Read() {
    Json value;
    HRESULT hr = document_->Run({{"op", "collect"}, {"query", query_.ToJson()}}, &value);
    if (FAILED(hr)) return hr;
    items_ = value.is_array() ? value : Json::array();
    fresh_ = true;
    read_version_ = document_->Version();
    return S_OK;
  }
  HRESULT ItemAt(std::size_t position, IDispatch** out) {
    ComPtr<IHTMLElement> element;
    HRESULT hr = document_->ObjectFor(items_[position], &element);
    if (FAILED(hr) || !element) return hr;
    *out = element.Detach();
    return S_OK;
  }

  ChromiumDocument* document_ = nullptr;
  ComPtr<IHTMLDocument2> keep_;  // holds the document while this object lives
  Query query_;
  Json items_ = Json::array();
  bool fresh_ = false;
  std::uint64_t read_version_ = 0;
};

// A new collection of the document's elements.
HRESULT NewCollection(ChromiumDocument* document, Query query, IHTMLElementCollection** out) {
  if (out == nullptr) return E_POINTER;
  auto collection = MakeComObject<ChromiumCollection>();
  if (!collection) return E_OUTOFMEMORY;
  collection->Init(document, std::move(query));
  *out = collection.Detach();
  return S_OK;
}

HRESULT ChromiumElement::getElementsByTagName(BSTR tag_name, IHTMLElementCollection** out) {
  Query query;
  query.root = Key();
  query.filters.push_back({{"tag", ascii::ToLower(ToUtf8(tag_name))}});
  return NewCollection(document_, query, out);
}

// ----------------------------------------------------------- style sheets

class ChromiumStyleSheet : public ComObjectRootEx<ComSingleThreadModel>, public IHTMLStyleSheet {
 public:
  static const InterfaceEntry* InterfaceTable() noexcept {
    return InterfaceTableOf<ChromiumStyleSheet, IHTMLStyleSheet, Via<IDispatch, IHTMLStyleSheet>>();
  }
  void Init(const std::string& href, IHTMLElement* owner) {
    href_ = href;
    owner_ = owner;
  }
  QUORVIA_HTML_NO_LATE_BINDING
  HRESULT get_href(BSTR* out) override {
    if (out == nullptr) return E_POINTER;
    return ToBstr(href_, out);
  }
  HRESULT get_owningElement(IHTMLElement** out) override {
    if (out == nullptr) return E_POINTER;
    *out = owner_.Get();
    if (*out != nullptr) (*out)->AddRef();
    return S_OK;
  }

 private:
  std::string href_;
  ComPtr<IHTMLElement> owner_;
};

// ------------------------------------------------------------- document

void ChromiumDocument::Init(const FrameTarget& frame, int context) {
  frame_ = frame;
  context_ = context;
}

HRESULT ChromiumDocument::Run(const Json& operation, Json* value) {
  if (!frame_.devtools) return E_FAIL;
  // The operation travels as an argument, not as script text: Chromium
  // then compiles the same small function every time.
  CallResult result = frame_.devtools->Call("Runtime.callFunctionOn",
                                            {{"functionDeclaration", "function (o) { return __quorvia.run(o); }"},
                                             {"arguments", Json::array({{{"value", operation}}})},
                                             {"executionContextId", context_},
                                             {"returnByValue", true}},
                                            frame_.session);
  // No answer, a context that is gone (the frame has navigated), or an
  // exception of the operation.
  if (!result.ok || result.result.contains("exceptionDetails")) return E_FAIL;
  *value = Member(Member(result.result, "result"), "value");
  return S_OK;
}

HRESULT ChromiumDocument::RunForElement(const Json& operation, IHTMLElement** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  Json value;
  HRESULT hr = Run(operation, &value);
  if (FAILED(hr)) return hr;
  if (!value.is_object()) return S_OK;
  return ObjectFor(value, out);
}

HRESULT ChromiumDocument::ObjectFor(const Json& value, IHTMLElement** out) {
  *out = nullptr;
  if (!value.is_object()) return S_OK;
  ElementSnapshot snapshot = ReadSnapshot(value);
  if (snapshot.key < 0) return E_FAIL;
  auto found = objects_.find(snapshot.key);
  if (found != objects_.end()) {
    static_cast<ChromiumElement*>(found->second)->Renew(std::move(snapshot));
    *out = found->second;
    (*out)->AddRef();
    return S_OK;
  }
  const int key = snapshot.key;
  ComPtr<IHTMLElement> made;
  if (snapshot.tag == "A") {
    auto anchor = MakeComObject<ChromiumAnchorElement>();
    if (!anchor) return E_OUTOFMEMORY;
    anchor->Init(this, std::move(snapshot));
    made = static_cast<IHTMLElement*>(anchor.Get());
  } else if (snapshot.tag == "SCRIPT") {
    auto script = MakeComObject<ChromiumScriptElement>();
    if (!script) return E_OUTOFMEMORY;
    script->Init(this, std::move(snapshot));
    made = static_cast<IHTMLElement*>(script.Get());
  } else {
    auto element = MakeComObject<ChromiumElement>();
    if (!element) return E_OUTOFMEMORY;
    element->Init(this, std::move(snapshot));
    made = static_cast<IHTMLElement*>(element.Get());
  }
  objects_[key] = made.Get();
  *out = made.Detach();
  return S_OK;
}

HRESULT ChromiumDocument::get_all(IHTMLElementCollection** out) { return NewCollection(this, Query{}, out); }

HRESULT ChromiumDocument::get_links(IHTMLElementCollection** out) {
  Query query;
  query.links = true;
  return NewCollection(this, query, out);
}

HRESULT ChromiumDocument::get_body(IHTMLElement** out) { return RunForElement({{"op", "body"}}, out); }

HRESULT ChromiumDocument::get_URL(BSTR* out) {
  if (out == nullptr) return E_POINTER;
  return ToBstr(frame_.url, out);
}

HRESULT ChromiumDocument::get_readyState(BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = AllocBstr(ready_state_);
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT ChromiumDocument::createElement(BSTR tag_name, IHTMLElement** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  const std::string tag = ToUtf8(tag_name);
  if (!IsPlainName(tag)) return E_INVALIDARG;
  return RunForElement({{"op", "create"}, {"tag", tag}}, out);
}

HRESULT ChromiumDocument::createStyleSheet(BSTR href, LONG index, IHTMLStyleSheet** out) {
  if (out != nullptr) *out = nullptr;
  const std::string address = ToUtf8(href);
  ComPtr<IHTMLElement> link;
  HRESULT hr = RunForElement({{"op", "styleSheet"}, {"href", ToChromiumAddresses(address)}, {"index", index}}, &link);
  if (FAILED(hr)) return hr;
  Changed();
  if (!link) return E_FAIL;
  if (out == nullptr) return S_OK;
  auto sheet = MakeComObject<ChromiumStyleSheet>();
  if (!sheet) return E_OUTOFMEMORY;
  sheet->Init(address, link.Get());
  *out = sheet.Detach();
  return S_OK;
}

HRESULT ChromiumDocument::get_documentElement(IHTMLElement** out) { return RunForElement({{"op", "root"}}, out); }

HRESULT ChromiumDocument::getElementById(BSTR id, IHTMLElement** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (id == nullptr || SysStringLen(id) == 0) return S_OK;
  return RunForElement({{"op", "byId"}, {"id", ToUtf8(id)}}, out);
}

HRESULT ChromiumDocument::attachEvent(BSTR event, IDispatch* listener, VARIANT_BOOL* attached) {
  if (attached != nullptr) *attached = VARIANT_FALSE;
  if (listener == nullptr) return E_INVALIDARG;
  if (!ascii::IEquals(ToUtf8(event), "onreadystatechange")) return S_OK;
  for (const auto& existing : readystate_listeners_) {
    if (existing.Get() == listener) {
      if (attached != nullptr) *attached = VARIANT_TRUE;
      return S_OK;
    }
  }
  readystate_listeners_.emplace_back(listener);
  if (attached != nullptr) *attached = VARIANT_TRUE;
  return S_OK;
}

HRESULT ChromiumDocument::detachEvent(BSTR event, IDispatch* listener) {
  if (listener == nullptr) return E_INVALIDARG;
  if (!ascii::IEquals(ToUtf8(event), "onreadystatechange")) return S_OK;
  auto& list = readystate_listeners_;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& entry) { return entry.Get() == listener; }),
             list.end());
  return S_OK;
}

void ChromiumDocument::SetReadyState(std::u16string_view state) {
  if (ready_state_ == state) return;
  ready_state_ = state;
  // A listener may detach itself (or others) while being told.
  auto listeners = readystate_listeners_;
  for (const auto& listener : listeners) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    listener->Invoke(DISPID_VALUE, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
  }
}

// ---------------------------------------------------------- entry points

ComPtr<IHTMLDocument2> OpenChromiumDocument(const FrameTarget& frame, std::string* error) {
  CallResult world = frame.devtools->Call(
      "Page.createIsolatedWorld", {{"frameId", frame.frame_id}, {"worldName", "quorvia"}}, frame.session);
  if (!world.ok) {
    *error = "cannot reach the page's frame: " + world.error;
    return nullptr;
  }
  const Json& context_id = Member(world.result, "executionContextId");
  const int context = context_id.is_number_integer() ? context_id.get<int>() : 0;
  CallResult helper = frame.devtools->Call("Runtime.evaluate", {{"expression", kPageHelper}, {"contextId", context}},
                                           frame.session);
  if (!helper.ok || helper.result.contains("exceptionDetails")) {
    *error = "cannot prepare the page's frame: " + (helper.ok ? std::string("the helper failed") : helper.error);
    return nullptr;
  }
  auto document = MakeComObject<ChromiumDocument>();
  if (!document) return nullptr;
  document->Init(frame, context);
  return ComPtr<IHTMLDocument2>(document->Interface());
}

ChromiumDocument* ChromiumDocumentOf(IUnknown* object) {
  ComPtr<IChromiumDocumentAccess> access;
  if (object == nullptr || FAILED(object->QueryInterface(&access)) || !access) return nullptr;
  return access->Self();
}

bool ChromiumDocumentMarkup(ChromiumDocument* document, std::string* utf8) {
  Json value;
  if (document == nullptr || FAILED(document->Run({{"op", "markup"}}, &value)) || !value.is_string()) return false;
  *utf8 = FromChromiumAddresses(value.get<std::string>());
  return true;
}

void SetChromiumReadyState(ChromiumDocument* document, std::u16string_view state) {
  if (document != nullptr) document->SetReadyState(state);
}

}  // namespace quorvia::chromium
