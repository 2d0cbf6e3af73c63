/*
 * Implements the toolbar's edit and read-only fields as edit windows created under the band. The
 * window classes intercept keys and notifications and hand them to virtual steps: Enter commits,
 * gaining focus is reported to the band, and each text change is stored in the command. The two
 * controls bind those steps to their command and share helpers that create and place the field 2
 * pixels in from each side.
 */
#include "host/controls/edit_control.h"

#include "host/band/tool_band.h"
#include "host/controls/control_window.h"
#include "platform/ui/gdi.h"

namespace {

// Enter is caught in all three forms it arrives in (key down, key up and the carriage-return
// character), so none of them reaches the default edit handling.
bool IsEnterKey(UINT message, WPARAM w) {
  return ((message == WM_KEYDOWN || message == WM_KEYUP) && w == VK_RETURN) || (message == WM_CHAR && w == u'\r');
}

// Creates the field of an edit or read-only control under the band.
bool CreateField(CEdit& field, ControlC& control, ToolBandC* band, DWORD style) {
  RECT rect{control.GetLeft() + 2, control.GetTop(), control.GetWidth() - 4, control.GetHeight()};
  // A failed creation leaves the control without a window, and AttachToBand then returns false;
  // the band's font is applied only after success.
  if (!field.CreateEx(WS_EX_CLIENTEDGE, u"Edit", nullptr, style, rect, band, static_cast<UINT>(control.GetId()))) {
    return false;
  }
  field.SetFont(band->GetFont());
  return true;
}

// Moves the field over its placeholder and keeps the text clear of the
// border.
void PlaceField(CEdit& field, ControlC& control, int x, int width) {
  if (field.m_hWnd == nullptr) {
    return;
  }
  MoveControlWindow(field, x + 2, control.GetTop(), width - 4, control.GetHeight());
  // The formatting rectangle leaves 1 pixel above and below the text and ends 11 pixels short of
  // the width: width 100 gives a field 96 wide with text up to x 89.
  RECT format{0, 1, width - 11, control.GetHeight() - 1};
  field.SetRectNP(&format);
}

std::u16string WindowTextOf(const CWnd& window) {
  std::u16string text;
  window.GetWindowText(text);
  return text;
}

}  // namespace

// ------------------------------------------------------------- windows

void EditBaseC::OnCommit() {}
void EditBaseC::OnFocusGained() {}
void EditBaseC::OnEditChanged() {}

BOOL EditBaseC::OnWndMsg(UINT message, WPARAM w, LPARAM l, LRESULT* result) {
  // Only the key-down commits; the key-up and the character are swallowed, so one press of Enter
  // commits once.
  if (IsEnterKey(message, w)) {
    if (message == WM_KEYDOWN) {
      OnCommit();
    }
    *result = 0;
    return TRUE;
  }
  // The default handling runs first, so the field already has the focus when OnFocusGained runs.
  if (message == WM_SETFOCUS) {
    *result = Default();
    OnFocusGained();
    return TRUE;
  }
  // EN_CHANGE comes back reflected from the parent, with its code in the high word of wParam.
  if (message == WM_REFLECT_BASE + WM_COMMAND && HIWORD(static_cast<std::uintptr_t>(w)) == EN_CHANGE) {
    OnEditChanged();
    *result = 0;
    return TRUE;
  }
  return CEdit::OnWndMsg(message, w, l, result);
}

void ReadOnlyBaseC::OnFocusGained() {}

BOOL ReadOnlyBaseC::OnWndMsg(UINT message, WPARAM w, LPARAM l, LRESULT* result) {
  if (message == WM_SETFOCUS) {
    *result = Default();
    OnFocusGained();
    return TRUE;
  }
  // After the default cursor handling, the caret is destroyed, so the read-only field keeps no
  // caret.
  if (message == WM_SETCURSOR) {
    *result = Default();
    DestroyCaret();
    return TRUE;
  }
  return CEdit::OnWndMsg(message, w, l, result);
}

// ---------------------------------------------------------------- edit

EditControlC::EditControlC(CommandI* command) : ControlC(command) {}

EditControlC::~EditControlC() { DestroyControlWindow(*this); }

int EditControlC::GetType() { return TYPE_EDIT; }

CWnd* EditControlC::GetControlWindow() { return OwnWindow(*this); }

bool EditControlC::AttachToBand(ToolBandC* band, int id) {
  ControlC::AttachToBand(band, id);
  if (!CreateField(*this, *this, band, kEditControlStyle)) {
    return false;
  }
  // The command's caption and enabled state are taken before the flags show or hide the window.
  TextChanged();
  EnabledChanged();
  ShowControlWindow(*this, flags_);
  return true;
}

void EditControlC::Place(int x, int width) { PlaceField(*this, *this, x, width); }

void EditControlC::SetFlags(int flags) {
  ControlC::SetFlags(flags);
  ShowControlWindow(*this, flags_);
}

bool EditControlC::TakeFocus() { return FocusControlWindow(*this); }

bool EditControlC::HasFocus() { return m_hWnd != nullptr && ::GetFocus() == m_hWnd; }

void EditControlC::EnabledChanged() {
  if (m_hWnd != nullptr) {
    // Without a command the field is disabled.
    EnableWindow(command_ != nullptr && command_->IsEnabled() ? TRUE : FALSE);
  }
}

void EditControlC::TextChanged() {
  if (m_hWnd == nullptr || command_ == nullptr) {
    return;
  }
  std::u16string caption = command_->GetText();
  // The caption is written only when it differs, which leaves the caret in matching text
  // untouched.
  if (caption != WindowTextOf(*this)) {
    SetWindowText(caption);
  }
}

// Commits the field's current text to the command when Enter is pressed.
void EditControlC::OnCommit() {
  if (command_ != nullptr) {
    command_->SelectText(WindowTextOf(*this));
  }
}

void EditControlC::OnFocusGained() {
  if (band_ != nullptr) {
    band_->NotifyFocusChange(true);
  }
}

// Each edit change is stored unless the command already holds that text.
void EditControlC::OnEditChanged() {
  if (command_ == nullptr) {
    return;
  }
  std::u16string text = WindowTextOf(*this);
  if (text != command_->GetText()) {
    command_->StoreText(text);
  }
}

// ----------------------------------------------------------- read-only

ReadOnlyControlC::ReadOnlyControlC(CommandI* command) : ControlC(command) {}

ReadOnlyControlC::~ReadOnlyControlC() { DestroyControlWindow(*this); }

int ReadOnlyControlC::GetType() { return TYPE_READ_ONLY; }

CWnd* ReadOnlyControlC::GetControlWindow() { return OwnWindow(*this); }

bool ReadOnlyControlC::AttachToBand(ToolBandC* band, int id) {
  ControlC::AttachToBand(band, id);
  if (!CreateField(*this, *this, band, kReadOnlyControlStyle)) {
    return false;
  }
  // A read-only field has no enabled state to follow; it takes only the caption and the flags.
  TextChanged();
  ShowControlWindow(*this, flags_);
  return true;
}

void ReadOnlyControlC::Place(int x, int width) { PlaceField(*this, *this, x, width); }

void ReadOnlyControlC::SetFlags(int flags) {
  ControlC::SetFlags(flags);
  ShowControlWindow(*this, flags_);
}

bool ReadOnlyControlC::TakeFocus() { return FocusControlWindow(*this); }

bool ReadOnlyControlC::HasFocus() { return m_hWnd != nullptr && ::GetFocus() == m_hWnd; }

// Unlike the edit field, the caption is written on every change, without a comparison.
void ReadOnlyControlC::TextChanged() {
  if (m_hWnd != nullptr && command_ != nullptr) {
    SetWindowText(command_->GetText());
  }
}

void ReadOnlyControlC::OnFocusGained() {
  if (band_ != nullptr) {
    band_->NotifyFocusChange(true);
  }
}
