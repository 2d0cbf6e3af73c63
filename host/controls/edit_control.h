// One-line text fields over a toolbar placeholder: the edit field, whose
// text the user types and commits with Enter, and the read-only field, which
// only shows its command's caption.
#pragma once

#include "host/controls/control.h"
#include "platform/ui/control_classes.h"

// The edit field's window: Enter commits the text (the key never reaches
// the field, so no line break is typed), every change of the text and every
// focus gain is handed to the virtual operations below.
class EditBaseC : public CEdit {
 public:
  virtual void OnCommit();
  virtual void OnFocusGained();
  virtual void OnEditChanged();

 protected:
  BOOL OnWndMsg(UINT message, WPARAM w, LPARAM l, LRESULT* result) override;
};

// The read-only field's window: reports focus gains and shows no caret.
class ReadOnlyBaseC : public CEdit {
 public:
  virtual void OnFocusGained();

 protected:
  BOOL OnWndMsg(UINT message, WPARAM w, LPARAM l, LRESULT* result) override;
};

// WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_MULTILINE.
constexpr DWORD kEditControlStyle = 0x50010084;
// The same with ES_READONLY.
constexpr DWORD kReadOnlyControlStyle = 0x50010884;

class EditControlC : public ControlC, public EditBaseC {
 public:
  explicit EditControlC(CommandI* command);
  ~EditControlC() override;

  int GetType() override;
  CWnd* GetControlWindow() override;
  // Creates the field with the band's font, the command's caption and its
  // enabled state; hidden when the control is. False when no window can be
  // made.
  bool AttachToBand(ToolBandC* band, int id) override;
  void Place(int x, int width) override;
  void SetFlags(int flags) override;
  bool TakeFocus() override;
  bool HasFocus() override;

  void EnabledChanged() override;
  void TextChanged() override;

  // The committed text goes to the command, which notifies its observers.
  void OnCommit() override;
  // The browser routes keys to the band while a field has the focus.
  void OnFocusGained() override;
  // Typing updates the command's text without notifying anyone.
  void OnEditChanged() override;
};

class ReadOnlyControlC : public ControlC, public ReadOnlyBaseC {
 public:
  explicit ReadOnlyControlC(CommandI* command);
  ~ReadOnlyControlC() override;

  int GetType() override;
  CWnd* GetControlWindow() override;
  bool AttachToBand(ToolBandC* band, int id) override;
  void Place(int x, int width) override;
  void SetFlags(int flags) override;
  bool TakeFocus() override;
  bool HasFocus() override;

  void TextChanged() override;
  void OnFocusGained() override;
};
