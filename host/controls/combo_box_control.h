// Combo boxes: an editable drop-down box, or with FLAG_FIXED_LIST a fixed
// list, whose choices are the command's text list and whose text is the
// command's caption.
#pragma once

#include <string>

#include "host/controls/control.h"
#include "platform/ui/control_classes.h"

class ComboBoxBaseC;

// Subclasses the edit field of an editable combo box: Enter commits the
// text (or the highlighted choice of the open list), Down opens the list.
class ComboBoxEditC : public CEdit {
 public:
  explicit ComboBoxEditC(ComboBoxBaseC* combo) : combo_(combo) {}

 protected:
  BOOL OnWndMsg(UINT message, WPARAM w, LPARAM l, LRESULT* result) override;

 private:
  ComboBoxBaseC* combo_;
};

// The combo box window: follows its list opening, choosing, cancelling and
// closing, draws its items, and hands each step to the virtual operations
// below (which do nothing here).
class ComboBoxBaseC : public CComboBox {
 public:
  ComboBoxBaseC();

  // An editable style (anything but CBS_DROPDOWNLIST) clears the fixed-list
  // flag and puts the edit field's text 1 pixel lower.
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  virtual void OnFocusGained();
  virtual void OnListOpening();
  virtual void OnTextChosen(const std::u16string& text, bool keep_focus);
  virtual void OnListClosed();
  virtual void OnEditUpdate();
  virtual void OnEditChanged();

  // Items on a transparent background, selected ones in the highlight
  // colours, the text single-line and vertically centred in the box's font.
  void DrawItem(DRAWITEMSTRUCT* item) override;
  // Items keep the fixed heights set by the control.
  void MeasureItem(MEASUREITEMSTRUCT* item) override;
  int CompareItem(COMPAREITEMSTRUCT* item) override;

  bool IsFixedList() const { return fixed_list_ != 0; }
  // The text of the list item at index, empty for none.
  std::u16string ItemText(int index) const;

 protected:
  BOOL OnWndMsg(UINT message, WPARAM w, LPARAM l, LRESULT* result) override;

  friend class ComboBoxEditC;

  // Field order follows the combo box's record.
  ComboBoxEditC edit_;
  RECT edit_rect_{0, 0, 0, 0};  // empty until first sized
  BYTE fixed_list_ = 1;
  int edit_offset_ = 0;
  std::u16string saved_text_;
  int saved_selection_ = -1;
  BYTE list_open_ = 0;

 private:
  void OnNotification(WORD code);
  void CommitSelection();
  void FitEditField();
};

// WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_HASSTRINGS | CBS_AUTOHSCROLL |
// CBS_OWNERDRAWFIXED | CBS_DROPDOWN; plus 1 (CBS_DROPDOWNLIST) for a fixed
// list.
constexpr DWORD kComboBoxControlStyle = 0x50200252;

class ComboBoxControlC : public ControlC, public ComboBoxBaseC {
 public:
  explicit ComboBoxControlC(CommandI* command);
  ~ComboBoxControlC() override;

  int GetType() override;
  CWnd* GetControlWindow() override;
  // Creates the box (editable or fixed by FLAG_FIXED_LIST) with the band's
  // font, then takes the command's caption, list and enabled state; hidden
  // when the control is. False when no window can be made.
  bool AttachToBand(ToolBandC* band, int id) override;
  void Place(int x, int width) override;
  void SetFlags(int flags) override;
  bool TakeFocus() override;
  bool HasFocus() override;

  void EnabledChanged() override;
  void TextChanged() override;
  // Refills the box only when the command's list differs from the shown one,
  // so the user's selection survives an identical list.
  void SelectionChanged() override;

  void OnFocusGained() override;
  void OnListOpening() override;
  void OnTextChosen(const std::u16string& text, bool keep_focus) override;
  void OnListClosed() override;
  void OnEditChanged() override;

 private:
  HWND EditField() const;
};
