#include "platform/html/simple_fragment.h"

#include <algorithm>
#include <array>
#include <string>

namespace quorvia::html {
namespace {

constexpr std::array<std::string_view, 8> kElements = {"a", "b", "br", "em", "i", "img", "span", "strong"};

bool IsVoid(std::string_view name) { return name == "br" || name == "img"; }

bool IsNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// Text and attribute values: no references, no tags, no carriage returns,
// no control characters but tab and line feed, and none of the two
// non-characters U+FFFE and U+FFFF (the parser treats those on its own).
bool IsPlain(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '&' || c == '<' || (c < 0x20 && c != '\t' && c != '\n')) return false;
    if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
      return false;
    }
  }
  return true;
}

const xmlChar* Chars(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

class Reader {
 public:
  Reader(xmlDocPtr doc, std::string_view text) : doc_(doc), text_(text) {}

  ~Reader() {
    for (xmlNodePtr node : top_) xmlFreeNode(node);
  }

  bool Read(std::vector<xmlNodePtr>* nodes) {
    while (at_ < text_.size()) {
      const bool ok = text_[at_] != '<' ? ReadText() : (At("</") ? ReadEndTag() : ReadStartTag());
      if (!ok) return false;
    }
    *nodes = std::move(top_);
    top_.clear();
    return true;
  }

 private:
  bool At(std::string_view what) const { return text_.substr(at_, what.size()) == what; }

  // Adds a node as the last child of the innermost open element, or at the
  // top level.
  void Add(xmlNodePtr node) {
    if (open_.empty()) {
      top_.push_back(node);
    } else {
      xmlAddChild(open_.back(), node);
    }
  }

  bool ReadText() {
    const std::size_t end = std::min(text_.find('<', at_), text_.size());
    std::string_view run = text_.substr(at_, end - at_);
    if (!IsPlain(run)) return false;
    xmlNodePtr node = xmlNewDocTextLen(doc_, reinterpret_cast<const xmlChar*>(run.data()), static_cast<int>(run.size()));
    if (node == nullptr) return false;
    Add(node);
    at_ = end;
    return true;
  }

  // A lower-case name; empty when there is none.
  std::string_view ReadName() {
    const std::size_t start = at_;
    while (at_ < text_.size() && IsNameChar(text_[at_])) ++at_;
    return text_.substr(start, at_ - start);
  }

  bool ReadEndTag() {
    at_ += 2;
    const std::string_view name = ReadName();
    if (!At(">") || open_.empty() || name != reinterpret_cast<const char*>(open_.back()->name)) return false;
    ++at_;
    open_.pop_back();
    return true;
  }

  bool ReadStartTag() {
    ++at_;
    const std::string_view name = ReadName();
    auto known = std::find(kElements.begin(), kElements.end(), name);
    if (known == kElements.end()) return false;
    if (name == "a" && InsideLink()) return false;
    // The element names are literals, so they end in a null character.
    xmlNodePtr element = xmlNewDocNode(doc_, nullptr, reinterpret_cast<const xmlChar*>(known->data()), nullptr);
    if (element == nullptr) return false;
    Add(element);
    seen_.clear();
    for (;;) {
      if (At(">")) {
        ++at_;
        break;
      }
      if (!At(" ")) return false;
      while (At(" ")) ++at_;
      if (At(">")) continue;
      const std::string_view attribute = ReadName();
      if (attribute.empty() || !At("=\"")) return false;
      if (std::find(seen_.begin(), seen_.end(), attribute) != seen_.end()) return false;
      seen_.push_back(attribute);
      at_ += 2;
      const std::size_t close = text_.find('"', at_);
      if (close == std::string_view::npos) return false;
      const std::string_view value = text_.substr(at_, close - at_);
      if (!IsPlain(value)) return false;
      attribute_.assign(attribute);
      value_.assign(value);
      if (!AddAttribute(element, attribute_, value_)) return false;
      at_ = close + 1;
    }
    if (!IsVoid(name)) open_.push_back(element);
    return true;
  }

  // Appends name="value" to the element's attributes, as the parser does:
  // one text node holds the value. (xmlNewProp would also file an "id" in
  // the document's table of identifiers, which nothing here reads and which
  // costs a hash entry per mark.)
  bool AddAttribute(xmlNodePtr element, const std::string& name, const std::string& value) {
    xmlAttrPtr attribute = xmlNewDocProp(doc_, Chars(name), nullptr);
    if (attribute == nullptr) return false;
    xmlNodePtr text = xmlNewDocText(doc_, Chars(value));
    if (text == nullptr) {
      xmlFreeProp(attribute);
      return false;
    }
    attribute->children = text;
    attribute->last = text;
    text->parent = reinterpret_cast<xmlNodePtr>(attribute);
    attribute->parent = element;
    if (element->properties == nullptr) {
      element->properties = attribute;
    } else {
      xmlAttrPtr last = element->properties;
      while (last->next != nullptr) last = last->next;
      last->next = attribute;
      attribute->prev = last;
    }
    return true;
  }

  bool InsideLink() const {
    return std::any_of(open_.begin(), open_.end(),
                       [](xmlNodePtr node) { return std::string_view(reinterpret_cast<const char*>(node->name)) == "a"; });
  }

  xmlDocPtr doc_;
  std::string_view text_;
  std::size_t at_ = 0;
  std::vector<xmlNodePtr> top_;   // owned until handed out
  std::vector<xmlNodePtr> open_;  // the open elements, innermost last
  // Kept from tag to tag so that reading a tag allocates nothing of its own.
  std::vector<std::string_view> seen_;
  std::string attribute_;
  std::string value_;
};

}  // namespace

bool ReadSimpleFragment(xmlDocPtr doc, std::string_view utf8, std::vector<xmlNodePtr>* nodes) {
  if (doc == nullptr || utf8.empty()) return false;
  Reader reader(doc, utf8);
  return reader.Read(nodes);
}

}  // namespace quorvia::html
