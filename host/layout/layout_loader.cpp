/*
 * Builds the band's controls from a layout XML document and keeps a copy of that document in a
 * registry value. LoadLayout opens the document at the context's URL and compares it with the
 * stored copy through SameLayout and SameElement. When the two match it uses the stored copy, so
 * the user's disabled attributes survive; otherwise it overwrites the stored copy with the
 * document. BuildControls then walks the root's element children recursively, turning each one
 * into a control bound to a command found by name. The stored copy passes through a TempFile in
 * both directions because the parser loads and saves by path.
 */
#include "host/layout/layout_loader.h"

#include <climits>
#include <vector>

#include "framework/nop_command.h"
#include "host/band/tool_band.h"
#include "host/controls/button_control.h"
#include "host/controls/combo_box_control.h"
#include "host/controls/edit_control.h"
#include "host/controls/label_control.h"
#include "host/controls/menu_control.h"
#include "host/layout/temp_file.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/registry/registry_api.h"
#include "platform/text/convert.h"

using quorvia::ComPtr;

namespace {

// How opening a layout document failed.
enum class OpenError { kNone, kSetUp, kLoad };

// Element names in the order the type codes are looked up in.
constexpr const char16_t* kElementNames[] = {u"separator", u"label",     u"button", u"edit",
                                             u"read-only", u"combo-box", u"menu"};

// The attributes that decide whether two layouts are the same, in the
// order they are compared.
constexpr const char16_t* kComparedAttributes[] = {u"command", u"name",     u"caption",       u"width",     u"image",
                                                   u"tooltip", u"auto-size", u"toggle-button", u"fixed-list"};

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Sets error on every path, and a kSetUp or kLoad result always comes with a null document, so
// callers test error rather than the pointer.
ComPtr<IXMLDOMDocument> OpenDocument(const std::string& url, OpenError* error) {
  ComPtr<IXMLDOMDocument> document = NewLayoutDocument(StartsWith(url, "res://"));
  if (!document) {
    *error = OpenError::kSetUp;
    return nullptr;
  }
  CComVariant source(quorvia::Utf8ToUtf16(url));
  VARIANT_BOOL success = VARIANT_FALSE;
  // load can return a success HRESULT yet report a parse failure through success, so both are
  // checked.
  if (FAILED(document->load(source, &success)) || success != VARIANT_TRUE) {
    *error = OpenError::kLoad;
    return nullptr;
  }
  *error = OpenError::kNone;
  return document;
}

std::u16string NodeName(IXMLDOMNode* node) {
  CComBSTR name;
  // A null BSTR counts as an empty name, which matches no element name downstream.
  if (FAILED(node->get_nodeName(&name)) || name.Get() == nullptr) {
    return {};
  }
  return std::u16string(quorvia::BstrView(name));
}

// The element children of a node, in document order.
std::vector<ComPtr<IXMLDOMNode>> ElementChildren(IXMLDOMNode* node) {
  std::vector<ComPtr<IXMLDOMNode>> children;
  // child::* selects elements only, so text, comments and processing instructions are not counted.
  ComPtr<IXMLDOMNodeList> list = SelectLayoutNodes(node, kLayoutChildrenQuery);
  LONG length = 0;
  if (!list || FAILED(list->get_length(&length))) {
    return children;
  }
  for (LONG i = 0; i < length; ++i) {
    ComPtr<IXMLDOMNode> child;
    // get_item is only kept on S_OK with a non-null node, so the vector can be shorter than
    // length.
    if (list->get_item(i, &child) == S_OK && child) {
      children.push_back(child);
    }
  }
  return children;
}

// The control flags an element asks for (FLAG_IMAGE_ONLY_MENU aside).
int ElementFlags(IXMLDOMNode* element) {
  // A missing or empty command gives FLAG_NO_COMMAND. The other flags need exactly "yes", so "Yes"
  // or "true" leave them clear. disabled is read as a number: "1" or "-3" hide the control, while
  // "0", "" or "no" give 0 and do not.
  int flags = LayoutAttribute(element, u"command").empty() ? FLAG_NO_COMMAND : 0;
  if (LayoutAttribute(element, u"auto-size") == u"yes") flags |= FLAG_AUTO_SIZE;
  if (LayoutAttribute(element, u"fixed-list") == u"yes") flags |= FLAG_FIXED_LIST;
  if (LayoutAttribute(element, u"toggle-button") == u"yes") flags |= FLAG_TOGGLE;
  if (LayoutNumber(LayoutAttribute(element, u"disabled")) != 0) flags |= FLAG_HIDDEN;
  return flags;
}

// Bit 0: the caption is shown; bit 1: an image is named.
int ElementDisplay(IXMLDOMNode* element) {
  int display = 0;
  // A caption alone shows nothing; show-caption="yes" is needed as well. For example, caption="Go"
  // without show-caption gives display 0.
  if (!LayoutAttribute(element, u"caption").empty() && LayoutAttribute(element, u"show-caption") == u"yes") {
    display |= DISPLAY_CAPTION;
  }
  if (!LayoutAttribute(element, u"image").empty()) {
    display |= DISPLAY_IMAGE;
  }
  return display;
}

// type comes from LayoutTypeOf; separators are built by the caller, and -1 or any other unlisted
// code gives null, which BuildControls skips. Only labels, buttons and menus take the caption.
ControlC* CreateControl(int type, CommandI* command, const std::u16string& caption) {
  switch (type) {
    case TYPE_LABEL:
      return new LabelControlC(command, caption);
    case TYPE_BUTTON:
      return new ButtonControlC(command, caption);
    case TYPE_EDIT:
      return new EditControlC(command);
    case TYPE_READ_ONLY:
      return new ReadOnlyControlC(command);
    case TYPE_COMBO_BOX:
      return new ComboBoxControlC(command);
    case TYPE_MENU:
      return new MenuControlC(command, caption);
    default:
      return nullptr;
  }
}

// Adds a control built from the layout: to its menu, or at the end of the
// band. A control the menu refuses is deleted here.
void AddBuiltControl(ToolBandC* band, MenuControlC* parent, ControlC* control) {
  // Top-level controls are appended to the band in document order.
  if (parent == nullptr) {
    band->AppendControl(control);
    return;
  }
  parent->AddControl(control);
  ControlList items;
  // Whether the menu kept the control is judged by it being the last listed item after AddControl.
  parent->ListControls(items);
  if (items.empty() || items.back() != control) {
    delete control;
  }
}

// Only the first %s is replaced; a pattern without one comes back unchanged.
std::u16string FormatMessage(const char16_t* pattern, const std::string& url) {
  std::u16string text = pattern;
  std::size_t at = text.find(u"%s");
  if (at != std::u16string::npos) {
    text.replace(at, 2, quorvia::Utf8ToUtf16(url));
  }
  return text;
}

// Attributes are compared as strings, and a missing attribute equals an empty one because
// LayoutAttribute gives empty for both. Element children are then compared pairwise in document
// order, recursively, so a reordered, added or removed control makes the layouts differ.
bool SameElement(IXMLDOMNode* a, IXMLDOMNode* b) {
  for (const char16_t* name : kComparedAttributes) {
    if (LayoutAttribute(a, name) != LayoutAttribute(b, name)) {
      return false;
    }
  }
  std::vector<ComPtr<IXMLDOMNode>> first = ElementChildren(a);
  std::vector<ComPtr<IXMLDOMNode>> second = ElementChildren(b);
  if (first.size() != second.size()) {
    return false;
  }
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (!SameElement(first[i].Get(), second[i].Get())) {
      return false;
    }
  }
  return true;
}

// Uses a two-call pattern: the first query gets the size, the second fills a buffer of that size,
// and bytes is then cut to the size the second call reports. The key is opened for query only and
// closed on every path after opening.
bool ReadRegistryBytes(HKEY root, const char* subkey, const char* value_name, std::string* bytes) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, subkey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return false;
  }
  DWORD size = 0;
  bool read = RegQueryValueExA(key, value_name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
  if (read) {
    bytes->assign(size, '\0');
    read = RegQueryValueExA(key, value_name, nullptr, nullptr, reinterpret_cast<BYTE*>(bytes->data()), &size) ==
           ERROR_SUCCESS;
    bytes->resize(size);
  }
  RegCloseKey(key);
  return read;
}

}  // namespace

// ---------------------------------------------------------------- helpers

ComPtr<IXMLDOMDocument> NewLayoutDocument(bool async) {
  ComPtr<IXMLDOMDocument> document;
  if (FAILED(CreateXmlDocument(&document)) || !document) {
    return nullptr;
  }
  // XPath with the selection namespaces is what lets the toolband: prefix in kLayoutRootQuery
  // resolve; without it, the root query selects nothing.
  CComVariant language(u"XPath");
  CComVariant namespaces(kLayoutSelectionNamespaces);
  if (FAILED(document->put_async(async ? VARIANT_TRUE : VARIANT_FALSE)) ||
      FAILED(document->put_validateOnParse(VARIANT_FALSE)) || FAILED(document->put_resolveExternals(VARIANT_FALSE)) ||
      FAILED(document->setProperty(CComBSTR(u"SelectionLanguage"), language)) ||
      FAILED(document->setProperty(CComBSTR(u"SelectionNamespaces"), namespaces))) {
    return nullptr;
  }
  return document;
}

std::u16string LayoutAttribute(IXMLDOMNode* element, const char16_t* name) {
  ComPtr<IXMLDOMElement> as_element;
  if (element == nullptr || FAILED(element->QueryInterface(&as_element)) || !as_element) {
    return {};
  }
  CComVariant value;
  // Anything other than S_OK with a non-null BSTR, such as a missing attribute, gives an empty
  // string.
  if (as_element->getAttribute(CComBSTR(name), &value) != S_OK || value.vt != VT_BSTR || value.bstrVal == nullptr) {
    return {};
  }
  return std::u16string(quorvia::BstrView(value.bstrVal));
}

int LayoutNumber(const std::u16string& text) {
  std::size_t i = 0;
  // Leading blanks are space and \t through \r. Trace "  -42px": two blanks are skipped, the sign
  // sets negative, digits 4 and 2 give 42, parsing stops at 'p', and the result is -42.
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  long long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    // Accumulation stops once the value passes INT_MAX+1, so the long long never overflows.
    // "99999999999" therefore clamps to INT_MAX, while "-2147483648" gives exactly INT_MIN.
    if (value <= static_cast<long long>(INT_MAX) + 1) {
      value = value * 10 + (text[i] - u'0');
    }
  }
  if (negative) {
    value = -value;
  }
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int LayoutTypeOf(const std::u16string& name) {
  // The index into kElementNames is the returned type code, so "button" gives 2 and "menu" gives
  // 6.
  for (int type = 0; type < static_cast<int>(std::size(kElementNames)); ++type) {
    if (name == kElementNames[type]) {
      return type;
    }
  }
  return -1;
}

ComPtr<IXMLDOMNode> SelectLayoutNode(IXMLDOMNode* node, const char16_t* query) {
  ComPtr<IXMLDOMNode> found;
  // selectSingleNode gives S_FALSE when nothing matches, which is treated like a failure and gives
  // null.
  if (node == nullptr || node->selectSingleNode(CComBSTR(query), &found) != S_OK) {
    return nullptr;
  }
  return found;
}

ComPtr<IXMLDOMNodeList> SelectLayoutNodes(IXMLDOMNode* node, const char16_t* query) {
  ComPtr<IXMLDOMNodeList> list;
  if (node == nullptr || FAILED(node->selectNodes(CComBSTR(query), &list))) {
    return nullptr;
  }
  return list;
}

// ---------------------------------------------------------------- loading

bool LoadLayout(ToolBandC* band, CommandContainerI* context) {
  std::string url = context->GetLayoutUrl();
  if (url.empty()) {
    return false;
  }
  OpenError error = OpenError::kNone;
  ComPtr<IXMLDOMDocument> document = OpenDocument(url, &error);
  if (error != OpenError::kNone) {
    // kSetUp (no parser object could be set up) shows the cannot-find message, and kLoad shows the
    // cannot-parse one. The label is bound to the no-op command, and true reports the layout as
    // handled.
    const char16_t* pattern = error == OpenError::kSetUp ? kCannotFindLayout : kCannotParseLayout;
    auto* label = new LabelControlC(context->FindCommand(NopCmdC::kName), FormatMessage(pattern, url));
    band->AppendControl(label);
    return true;
  }

  HKEY root = nullptr;
  const char* subkey = nullptr;
  const char* value_name = nullptr;
  context->GetLayoutStore(&root, &subkey, &value_name);
  ComPtr<IXMLDOMDocument> stored = ReadStoredCopy(root, subkey, value_name);
  // When the stored copy describes the same layout it replaces the fresh document, so its disabled
  // attributes, which the comparison ignores, keep the user's hidden controls. Otherwise the
  // stored copy is dropped and overwritten with the fresh document, and those choices are lost.
  if (stored && SameLayout(document.Get(), stored.Get())) {
    document = stored;
  } else {
    stored = nullptr;
    SaveStoredCopy(document.Get(), root, subkey, value_name);  // a failed write is ignored
  }

  // The root is looked up only after the save, so a document without a root is still stored before
  // false is returned.
  ComPtr<IXMLDOMNode> layout_root = SelectLayoutNode(document.Get(), kLayoutRootQuery);
  if (!layout_root) {
    return false;
  }
  return BuildControls(band, context, layout_root.Get(), nullptr);
}

bool BuildControls(ToolBandC* band, CommandContainerI* context, IXMLDOMNode* node, MenuControlC* parent) {
  std::vector<ComPtr<IXMLDOMNode>> children = ElementChildren(node);
  for (std::size_t i = 0; i < children.size(); ++i) {
    IXMLDOMNode* child = children[i].Get();
    std::u16string name = NodeName(child);
    int flags = ElementFlags(child);
    // Separators need no command, so they are added even when the no-op command cannot be found.
    if (name == u"separator") {
      auto* separator = new SeparatorControlC();
      separator->SetFlags(flags);
      AddBuiltControl(band, parent, separator);
      continue;
    }

    std::u16string command_name = LayoutAttribute(child, u"command");
    // An element without a command binds to the no-op command. A named command the context does
    // not know skips the element, and for a menu it also skips all its children.
    CommandI* command = context->FindCommand(
        command_name.empty() ? NopCmdC::kName : quorvia::Utf16ToUtf8(command_name).c_str());
    if (command == nullptr) {
      continue;
    }
    ControlC* control = CreateControl(LayoutTypeOf(name), command, LayoutAttribute(child, u"caption"));
    if (control == nullptr) {
      continue;
    }

    int display = ElementDisplay(child);
    control->SetDisplay(display);
    // Only a menu that is the first top-level element, has no command and no other flag (such as
    // auto-size or hidden), and shows an image without a caption gets this flag. For example,
    // <menu image="3"/> first in the root qualifies, but adding disabled="1" sets FLAG_HIDDEN and
    // it no longer does.
    if (parent == nullptr && i == 0 && name == u"menu" && flags == FLAG_NO_COMMAND && display == DISPLAY_IMAGE) {
      flags |= FLAG_IMAGE_ONLY_MENU;
    }
    control->SetFlags(flags);
    // A missing width or image attribute reads as 0 through LayoutNumber.
    control->SetWidth(LayoutNumber(LayoutAttribute(child, u"width")));
    control->SetImage(LayoutNumber(LayoutAttribute(child, u"image")));
    control->SetTooltip(LayoutAttribute(child, u"tooltip"));
    AddBuiltControl(band, parent, control);

    // A menu recurses with itself as parent, so its children go into the menu rather than the
    // band. A failure deeper down ends the whole build with false, and controls already added stay
    // in place.
    if (name == u"menu" && !BuildControls(band, context, child, static_cast<MenuControlC*>(control))) {
      return false;
    }
  }
  return true;
}

// ------------------------------------------------------------ stored copy

ComPtr<IXMLDOMDocument> ReadStoredCopy(HKEY root, const char* subkey, const char* value_name) {
  std::string bytes;
  if (!ReadRegistryBytes(root, subkey, value_name, &bytes)) {
    return nullptr;
  }
  ComPtr<IXMLDOMDocument> document = NewLayoutDocument(true);
  if (!document) {
    return nullptr;
  }
  // The bytes go through a file because the parser loads by URL; the TempFile removes the file
  // when it goes out of scope, on every return.
  TempFile file("xml");
  if (!file.Valid() || !file.Write(bytes)) {
    return nullptr;
  }
  CComVariant source(quorvia::Utf8ToUtf16("file://" + file.Path()));
  VARIANT_BOOL success = VARIANT_FALSE;
  if (FAILED(document->load(source, &success)) || success != VARIANT_TRUE) {
    return nullptr;
  }
  // A well-formed copy that is no layout document would stand in for the
  // product's layout for good: it counts as absent, so it gets replaced.
  if (!SelectLayoutNode(document.Get(), kLayoutRootQuery)) {
    return nullptr;
  }
  return document;
}

bool SaveStoredCopy(IXMLDOMDocument* document, HKEY root, const char* subkey, const char* value_name) {
  if (document == nullptr) {
    return false;
  }
  std::string bytes;
  {
    TempFile file("xml");
    if (!file.Valid()) {
      return false;
    }
    CComVariant destination(quorvia::Utf8ToUtf16(file.Path()));
    // The parser writes the file by name; ReadAll then reads it through the descriptor and fails
    // if the name no longer leads to the file that was created.
    if (FAILED(document->save(destination)) || !file.ReadAll(&bytes)) {
      return false;
    }
  }
  HKEY key = nullptr;
  if (RegCreateKeyExA(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  // Stored as REG_BINARY with the exact byte count, with no terminator added.
  bool written = RegSetValueExA(key, value_name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                                static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
  RegCloseKey(key);
  return written;
}

bool SameLayout(IXMLDOMDocument* a, IXMLDOMDocument* b) {
  ComPtr<IXMLDOMNode> first = SelectLayoutNode(a, kLayoutRootQuery);
  ComPtr<IXMLDOMNode> second = SelectLayoutNode(b, kLayoutRootQuery);
  // A missing root on either side counts as the same layout.
  if (!first || !second) {
    return true;
  }
  return SameElement(first.Get(), second.Get());
}

bool ApplyStoredVisibility(ToolBandC* band, CommandContainerI* context) {
  HKEY root = nullptr;
  const char* subkey = nullptr;
  const char* value_name = nullptr;
  context->GetLayoutStore(&root, &subkey, &value_name);
  ComPtr<IXMLDOMDocument> stored = ReadStoredCopy(root, subkey, value_name);
  if (!stored) {
    return false;
  }
  ComPtr<IXMLDOMNode> layout_root = SelectLayoutNode(stored.Get(), kLayoutRootQuery);
  if (!layout_root) {
    return false;
  }
  std::vector<ComPtr<IXMLDOMNode>> children = ElementChildren(layout_root.Get());
  // Starts at 1, so the first top-level control keeps its state. Each stored child's index is
  // passed as the band's control index; a missing disabled attribute or "0" shows the control, and
  // any nonzero number hides it.
  for (std::size_t i = 1; i < children.size(); ++i) {
    bool shown = LayoutNumber(LayoutAttribute(children[i].Get(), u"disabled")) == 0;
    band->SetControlShown(static_cast<int>(i), shown);
  }
  return true;
}
