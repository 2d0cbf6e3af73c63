// The layout loader: builds the band's controls from the layout document.
//
// The document (at the context's layout URL) declares the controls in
// order, each bound by name to a command. The user's stored copy (a
// registry value holding the document's bytes) carries the choice of hidden
// controls; it is used instead of the document as long as the two describe
// the same layout, and replaced by the document otherwise.
#pragma once

#include <string>

#include "framework/command_container.h"
#include "platform/com/com_ptr.h"
#include "platform/xml/xml_dom.h"

class MenuControlC;
class ToolBandC;

// The layout namespace: every element of a layout document is in it, as
// the default namespace of the root.
inline constexpr char16_t kLayoutNamespace[] = u"http://www.kelmora.com/toolband";
// The selection namespaces of a layout document: the prefix toolband for
// the layout namespace, then ms for the XSLT namespace.
inline constexpr char16_t kLayoutSelectionNamespaces[] =
    u"xmlns:toolband='http://www.kelmora.com/toolband' xmlns:ms='urn:schemas-microsoft-com:xslt'";
// The root element, and the element children of a node.
inline constexpr char16_t kLayoutRootQuery[] = u"/toolband:toolband";
inline constexpr char16_t kLayoutChildrenQuery[] = u"child::*";

// The label texts shown in place of a layout that cannot be loaded (%s is
// the layout URL).
inline constexpr char16_t kCannotFindLayout[] = u"Can't find XML document %s.";
inline constexpr char16_t kCannotParseLayout[] = u"Unable to parse XML document %s.";
// In the message table but shown by no path: a missing root makes
// LoadLayout return false without a message.
inline constexpr char16_t kNoToolbandTag[] = u"The XML document %s does not contain a toolband tag.";

// Builds the band's controls from the context's layout (or the user's
// stored copy). True when the layout was handled: its controls were built
// (possibly none), or an error label was added. False for an empty layout
// URL or a document without a toolband root.
bool LoadLayout(ToolBandC* band, CommandContainerI* context);

// Builds one control per element child of node, in document order, into
// the parent menu or (no parent) at the end of the band.
bool BuildControls(ToolBandC* band, CommandContainerI* context, IXMLDOMNode* node, MenuControlC* parent);

// The stored copy from the registry value, loaded with no entity expansion
// and no external resources; null when the value is missing or unreadable,
// is not XML, or has no toolband root in the layout namespace.
quorvia::ComPtr<IXMLDOMDocument> ReadStoredCopy(HKEY root, const char* subkey, const char* value_name);

// Stores the document's bytes, as the parser saves them to a file, in the
// registry value (REG_BINARY), creating the key when missing. True when
// the value was written.
bool SaveStoredCopy(IXMLDOMDocument* document, HKEY root, const char* subkey, const char* value_name);

// Whether two layout documents describe the same layout: the roots and, in
// turn, every pair of element children agree in command, name, caption,
// width, image, tooltip, auto-size, toggle-button and fixed-list. Element
// names, disabled and show-caption do not count. A document without a
// toolband root is the same as anything.
bool SameLayout(IXMLDOMDocument* a, IXMLDOMDocument* b);

// Shows or hides the band's top-level controls, from the second on, by the
// disabled attributes of the stored copy. False when there is no stored
// copy or it has no root.
bool ApplyStoredVisibility(ToolBandC* band, CommandContainerI* context);

// Helpers the layout dialog shares.

// A document object set up for layout documents (no validation, no external
// resolution, XPath with the layout's selection namespaces); null when it
// cannot be made or set up.
quorvia::ComPtr<IXMLDOMDocument> NewLayoutDocument(bool async);
// The value of the element's attribute, empty when missing.
std::u16string LayoutAttribute(IXMLDOMNode* element, const char16_t* name);
// A number as the layout reads it: optional blanks, an optional sign, then
// decimal digits up to the first other character; no digits give 0 (values
// beyond the int range are clamped).
int LayoutNumber(const std::u16string& text);
// The element type code (TYPE_...) of a layout element name, -1 for any
// other name.
int LayoutTypeOf(const std::u16string& name);
// The first node a query selects, and the nodes it selects.
quorvia::ComPtr<IXMLDOMNode> SelectLayoutNode(IXMLDOMNode* node, const char16_t* query);
quorvia::ComPtr<IXMLDOMNodeList> SelectLayoutNodes(IXMLDOMNode* node, const char16_t* query);
