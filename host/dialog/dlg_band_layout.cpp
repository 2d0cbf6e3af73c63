/*
 * Runs the layout dialog: OnInitDialog reads the stored layout document from the store the context
 * names and fills the check list, and OnOK writes each check back as a disabled attribute and
 * saves the document to the same store. Each list entry's item data is a raw element pointer whose
 * reference is held in entries_, so entries_ must outlive that item data.
 */
#include "host/dialog/dlg_band_layout.h"

#include "host/layout/layout_loader.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"

using quorvia::ComPtr;

DlgBandLayoutC::DlgBandLayoutC(CommandContainerI* context, CWnd* parent)
    : CDialog(IDD_BAND_LAYOUT, parent), context_(context) {}

BOOL DlgBandLayoutC::OnInitDialog() {
  CDialog::OnInitDialog();
  ok_.SubclassDlgItem(IDOK, this);
  cancel_.SubclassDlgItem(IDCANCEL, this);
  list_.SubclassDlgItem(IDC_LAYOUT_LIST, this);
  // Clicking toggles the box with no further handling here.
  list_.SetCheckStyle(BS_AUTOCHECKBOX);

  HKEY root = nullptr;
  const char* subkey = nullptr;
  const char* value_name = nullptr;
  context_->GetLayoutStore(&root, &subkey, &value_name);
  document_ = ReadStoredCopy(root, subkey, value_name);
  // When no stored copy can be read the list stays empty and OK stores nothing.
  if (document_) {
    FillList();
  }
  return TRUE;
}

void DlgBandLayoutC::FillList() {
  ComPtr<IXMLDOMNode> root = SelectLayoutNode(document_.Get(), kLayoutRootQuery);
  if (!root) {
    return;
  }
  ComPtr<IXMLDOMNodeList> children = SelectLayoutNodes(root.Get(), kLayoutChildrenQuery);
  LONG count = 0;
  if (!children || FAILED(children->get_length(&count))) {
    return;
  }
  // The first top-level control is never listed, so it can never be hidden.
  for (LONG i = 1; i < count; ++i) {
    ComPtr<IXMLDOMNode> child;
    ComPtr<IXMLDOMElement> element;
    // Checking for S_OK, not just success, also skips the S_FALSE that get_item gives with no
    // node.
    if (children->get_item(i, &child) != S_OK || FAILED(child->QueryInterface(&element)) || !element) {
      continue;
    }
    CComBSTR bstr_name;
    child->get_nodeName(&bstr_name);
    std::u16string name(quorvia::BstrView(bstr_name));
    if (LayoutTypeOf(name) < 0) {
      continue;
    }
    std::u16string caption = LayoutAttribute(child.Get(), u"caption");
    // An element without a caption shows its element name in brackets; the leading space sets the
    // text off from the check box.
    std::u16string text = caption.empty() ? u" (" + name + u")" : u" " + caption;
    int index = list_.AddString(text.c_str());
    if (index < 0) {
      continue;
    }
    // The box is checked when the disabled attribute reads as 0.
    list_.SetCheck(index, LayoutNumber(LayoutAttribute(child.Get(), u"disabled")) == 0 ? BST_CHECKED : BST_UNCHECKED);
    list_.SetItemData(index, reinterpret_cast<DWORD_PTR>(element.Get()));
    entries_.push_back(element);
  }
}

void DlgBandLayoutC::OnOK() {
  if (document_) {
    int count = list_.GetCount();
    for (int i = 0; i < count; ++i) {
      auto* element = reinterpret_cast<IXMLDOMElement*>(list_.GetItemData(i));
      if (element == nullptr) {
        continue;
      }
      CComVariant value(list_.GetCheck(i) == BST_CHECKED ? u"0" : u"1");
      element->setAttribute(CComBSTR(u"disabled"), value);
      // The item data is cleared before entries_ releases the references, so no entry keeps a
      // pointer to a released element.
      list_.SetItemData(i, 0);
    }
    entries_.clear();
    HKEY root = nullptr;
    const char* subkey = nullptr;
    const char* value_name = nullptr;
    context_->GetLayoutStore(&root, &subkey, &value_name);
    SaveStoredCopy(document_.Get(), root, subkey, value_name);
    // Set also when the store failed: the band then follows whatever the
    // registry holds.
    changed_ = true;
  }
  CDialog::OnOK();
}
