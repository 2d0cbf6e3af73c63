// The layout dialog: lists the top-level controls of the stored layout
// document, from the second on, with a check box each (checked: shown). OK
// writes the choices into the document as disabled attributes and stores
// it again.
#pragma once

#include <vector>

#include "framework/command_container.h"
#include "platform/com/com_ptr.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/wnd.h"
#include "platform/xml/xml_dom.h"

// The dialog template and its items.
constexpr UINT IDD_BAND_LAYOUT = 501;
constexpr int IDC_LAYOUT_LIST = 5001;

class DlgBandLayoutC : public CDialog {
 public:
  DlgBandLayoutC(CommandContainerI* context, CWnd* parent);

  // True once OK has written and stored the document.
  bool IsChanged() const { return changed_; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  void FillList();

  // Field order follows the dialog's record.
  CButton ok_;
  CButton cancel_;
  CCheckListBox list_;
  CommandContainerI* context_;
  quorvia::ComPtr<IXMLDOMDocument> document_;
  bool changed_ = false;
  // The counted references behind the list entries' item data. They go in
  // OK, and with the dialog when it is cancelled.
  std::vector<quorvia::ComPtr<IXMLDOMElement>> entries_;
};
