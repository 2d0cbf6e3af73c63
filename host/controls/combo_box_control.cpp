/*
 * Runs the toolbar's combo box in three layers: a window class that turns combo box notifications
 * and keys into virtual steps, a subclassed edit field that handles Enter and Down for editable
 * boxes, and the control that binds those steps to its command. When the list opens, OnListOpening
 * refills it from the command, sizes it, saves the shown selection or text, and sets list_open_. A
 * commit through Enter or CBN_SELENDOK clears list_open_ and passes the chosen text to the
 * command. A cancel or close-up that still finds list_open_ set restores the saved text (editable)
 * or selection (fixed list) and reports the close. The edit field is subclassed on its first
 * WM_CTLCOLOREDIT and released on WM_DESTROY.
 */
#include "host/controls/combo_box_control.h"

#include <algorithm>

#include "host/band/tool_band.h"
#include "host/controls/control_window.h"
#include "platform/ui/gdi.h"

namespace {

// The list's height never grows beyond this many pixels.
constexpr int kMaxListHeight = 256;
// Room the box's window reserves below the selection field for the list.
constexpr int kListRoom = 259;

// Returns the text of a window known only by its handle.
std::u16string WindowTextOf(HWND window) {
  std::u16string text;
  CWnd::FromHandle(window)->GetWindowText(text);
  return text;
}

}  // namespace

// ------------------------------------------------------------ edit field

BOOL ComboBoxEditC::OnWndMsg(UINT message, WPARAM w, LPARAM l, LRESULT* result) {
  // Only key presses on an edit field that knows its combo box are handled here; every other
  // message takes the default path.
  if (message != WM_KEYDOWN || combo_ == nullptr) {
    return CEdit::OnWndMsg(message, w, l, result);
  }
  // Enter clears list_open_ before closing the list, so the close-up that follows neither restores
  // the saved text nor reports a close; the choice is committed with keep_focus true.
  if (w == VK_RETURN) {
    combo_->list_open_ = 0;
    int start = 0;
    int end = 0;
    GetSel(start, end);
    // A selection starting before 0, or starting at 0 and covering text, is read as the open list
    // having filled the field with its highlighted item: start 0, end 5 commits the current list
    // item, while a bare caret at 3 (start 3, end 3) commits the typed text.
    if (combo_->GetDroppedState() && (start < 0 || (start == 0 && end > 0))) {
      // The text is the list's highlighted choice: commit that choice.
      combo_->ShowDropDown(FALSE);
      int selected = combo_->GetCurSel();
      if (selected >= 0) {
        combo_->OnTextChosen(combo_->ItemText(selected), true);
      }
    } else {
      if (combo_->GetDroppedState()) {
        combo_->ShowDropDown(FALSE);
      }
      combo_->OnTextChosen(WindowTextOf(m_hWnd), true);
    }
    // Closing the list and committing can move the field's selection, so the saved one is put back
    // and the caret scrolled into view before the key goes on to the default handler.
    SetSel(start, end);
    SendMessage(EM_SCROLLCARET);
    return CEdit::OnWndMsg(message, w, l, result);
  }
  // Down on a closed list opens it and is consumed; with the list open it passes to the default
  // handling.
  if (w == VK_DOWN && !combo_->GetDroppedState()) {
    combo_->ShowDropDown(TRUE);
    *result = 0;
    return TRUE;
  }
  return CEdit::OnWndMsg(message, w, l, result);
}

// ------------------------------------------------------------ combo box

ComboBoxBaseC::ComboBoxBaseC() : edit_(this) {}

// fixed_list_ starts at 1 and edit_offset_ at 0, so only this call decides the kind of box. Low
// style bits 2 (CBS_DROPDOWN) fail the test against 3 and make the box editable; adding 1 gives 3
// and keeps the fixed list.
BOOL ComboBoxBaseC::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  if ((style & CBS_DROPDOWNLIST) != CBS_DROPDOWNLIST) {
    fixed_list_ = 0;
    edit_offset_ = 1;
  }
  return CComboBox::Create(style, rect, parent, id);
}

// The base does nothing at each step; ComboBoxControlC overrides these to reach its command and
// band.
void ComboBoxBaseC::OnFocusGained() {}
void ComboBoxBaseC::OnListOpening() {}
void ComboBoxBaseC::OnTextChosen(const std::u16string& /*text*/, bool /*keep_focus*/) {}
void ComboBoxBaseC::OnListClosed() {}
void ComboBoxBaseC::OnEditUpdate() {}
void ComboBoxBaseC::OnEditChanged() {}

// A negative index leaves the text empty, and a failed read (CB_ERR) clears anything partly read,
// so callers get an empty string for no item.
std::u16string ComboBoxBaseC::ItemText(int index) const {
  std::u16string text;
  if (index >= 0 && GetLBText(index, text) == CB_ERR) {
    text.clear();
  }
  return text;
}

// Commits the list's current item with keep_focus false, so ComboBoxControlC tells the band the
// focus is leaving. Clearing list_open_ first stops the following close-up from restoring the
// saved selection or reporting a close.
void ComboBoxBaseC::CommitSelection() {
  list_open_ = 0;
  int selected = GetCurSel();
  if (selected >= 0) {
    OnTextChosen(ItemText(selected), false);
  }
}

void ComboBoxBaseC::OnNotification(WORD code) {
  switch (code) {
    case CBN_DROPDOWN:
      OnListOpening();
      break;
    case CBN_SELENDOK:
      CommitSelection();
      break;
    // Cancelling an editable box's open list puts back the text saved when the list opened.
    case CBN_SELENDCANCEL:
      if (!IsFixedList() && list_open_ != 0) {
        SetWindowText(saved_text_);
      }
      break;
    case CBN_CLOSEUP:
      // A committed choice has cleared the flag already.
      if (IsFixedList() && list_open_ != 0) {
        // A fixed list closed without a commit returns to the selection saved on opening, e.g.
        // item 2 again after the user highlighted item 5 and clicked away.
        SetCurSel(saved_selection_);
      }
      // list_open_ lets the close be reported at most once per opening, and only when nothing was
      // committed.
      if (list_open_ != 0) {
        list_open_ = 0;
        OnListClosed();
      }
      break;
    case CBN_EDITUPDATE:
      OnEditUpdate();
      break;
    case CBN_EDITCHANGE:
      OnEditChanged();
      break;
    case CBN_SETFOCUS:
      OnFocusGained();
      break;
    default:
      break;
  }
}

void ComboBoxBaseC::FitEditField() {
  // Nothing can be fitted before the edit field has been subclassed.
  if (edit_.m_hWnd == nullptr) {
    return;
  }
  RECT rect{};
  edit_.GetWindowRect(&rect);
  ScreenToClient(&rect);
  // The first sizing records the field's rectangle shifted down by edit_offset_. Each later sizing
  // keeps that top and height and takes only the new left and width, so a field first at top 3,
  // bottom 19 with offset 1 stays at 4 to 20.
  if (::IsRectEmpty(&edit_rect_)) {
    edit_rect_ = rect;
    edit_rect_.top += edit_offset_;
    edit_rect_.bottom += edit_offset_;
  }
  edit_.MoveWindow(rect.left, edit_rect_.top, rect.right - rect.left, edit_rect_.bottom - edit_rect_.top);
}

BOOL ComboBoxBaseC::OnWndMsg(UINT message, WPARAM w, LPARAM l, LRESULT* result) {
  switch (message) {
    case WM_CTLCOLOREDIT:
      // The edit field asks for its colours when it first paints: the time
      // to take it over.
      if (edit_.m_hWnd == nullptr && l != 0) {
        // lParam carries the edit field's handle; the check on edit_ makes the subclassing happen
        // once, and the field's margins are set to zero.
        edit_.SubclassWindow(reinterpret_cast<HWND>(l));
        edit_.SetMargins(0, 0);
      }
      *result = Default();
      return TRUE;
    case WM_SIZE:
      *result = Default();
      // The default sizing runs first, then the edit field is put back at its recorded position.
      FitEditField();
      return TRUE;
    case WM_KEYDOWN:
      // A fixed list has no edit field to catch keys, so its Enter and Down are handled here:
      // Enter on a closed list commits the current item, and Down opens the list.
      if (IsFixedList() && w == VK_RETURN && !GetDroppedState()) {
        CommitSelection();
        *result = 0;
        return TRUE;
      }
      if (IsFixedList() && w == VK_DOWN && !GetDroppedState()) {
        ShowDropDown(TRUE);
        *result = 0;
        return TRUE;
      }
      break;
    // Notifications reflected back from the parent carry their code in the high word of wParam.
    case WM_REFLECT_BASE + WM_COMMAND:
      OnNotification(HIWORD(static_cast<std::uintptr_t>(w)));
      *result = 0;
      return TRUE;
    case WM_DESTROY:
      if (edit_.m_hWnd != nullptr) {
        // The subclassing is undone before the windows go away.
        edit_.UnsubclassWindow();
      }
      break;
    default:
      break;
  }
  return CComboBox::OnWndMsg(message, w, l, result);
}

void ComboBoxBaseC::DrawItem(DRAWITEMSTRUCT* item) {
  HDC dc = item->hDC;
  ::SetBkMode(dc, TRANSPARENT);
  bool selected = (item->itemState & ODS_SELECTED) != 0;
  HBRUSH background = GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  ::FillRect(dc, &item->rcItem, background);
  ::SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  auto index = static_cast<int>(item->itemID);
  // The background is already filled at this point, so an index outside the items (-1 for an empty
  // box) still gets a plain slot with no text.
  if (index < 0 || index >= GetCount()) {
    return;
  }
  RECT rect = item->rcItem;
  // The item in the selection field shifts down by edit_offset_ to line up with an editable field;
  // list items are indented 2 pixels.
  if ((item->itemState & ODS_COMBOBOXEDIT) != 0) {
    rect.top += edit_offset_;
    rect.bottom += edit_offset_;
  } else {
    rect.left += 2;
  }
  std::u16string text = ItemText(index);
  CFont* font = GetFont();
  // The box's font is selected only for the drawing, and the previous object is put back when
  // there was one.
  HANDLE old = font != nullptr ? ::SelectObject(dc, static_cast<HFONT>(*font)) : nullptr;
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_SINGLELINE | DT_VCENTER);
  if (old != nullptr) {
    ::SelectObject(dc, old);
  }
}

void ComboBoxBaseC::MeasureItem(MEASUREITEMSTRUCT* /*item*/) {}

// Every pair of items compares equal.
int ComboBoxBaseC::CompareItem(COMPAREITEMSTRUCT* /*item*/) { return 0; }

// ---------------------------------------------------------- the control

ComboBoxControlC::ComboBoxControlC(CommandI* command) : ControlC(command) {}

// Destroys the window, if there is one, while the derived object is still whole.
ComboBoxControlC::~ComboBoxControlC() { DestroyControlWindow(*this); }

int ComboBoxControlC::GetType() { return TYPE_COMBO_BOX; }

CWnd* ComboBoxControlC::GetControlWindow() { return OwnWindow(*this); }

// Prefers the subclassed edit field; before subclassing, the handle comes from the box's info, and
// it is null when the box has no window or the query fails.
HWND ComboBoxControlC::EditField() const {
  if (edit_.m_hWnd != nullptr) {
    return edit_.m_hWnd;
  }
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  return m_hWnd != nullptr && GetComboBoxInfo(&info) ? info.hwndItem : nullptr;
}

bool ComboBoxControlC::AttachToBand(ToolBandC* band, int id) {
  ControlC::AttachToBand(band, id);
  // One is added to the style for a fixed list, turning its drop-down bits into the drop-down-list
  // value that Create tests.
  DWORD style = kComboBoxControlStyle | ((flags_ & FLAG_FIXED_LIST) != 0 ? 1u : 0u);
  // Filled as left + 2, top, width - 4 and height + kListRoom: left 10, width 100 and height 22
  // give 12, top, 96 and 281.
  RECT rect{left_ + 2, top_, width_ - 4, height_ + kListRoom};
  if (!Create(style, rect, band, static_cast<UINT>(id))) {
    return false;
  }
  SetFont(band->GetFont());
  // Index -1 sets the height of the selection field, here 16 pixels.
  SetItemHeight(-1, 16);
  // Only an editable box takes the caption as its text; a fixed list shows its state through the
  // selection set next.
  if (!IsFixedList() && command_ != nullptr) {
    SetWindowText(command_->GetText());
  }
  // The list, the selection and the enabled state are taken before the flags show or hide the
  // window.
  SelectionChanged();
  EnabledChanged();
  ShowControlWindow(*this, flags_);
  return true;
}

void ComboBoxControlC::Place(int x, int width) {
  if (m_hWnd == nullptr) {
    return;
  }
  if (IsFixedList()) {
    // A fixed list has no text to lose and moves directly, with the same insets as in
    // AttachToBand.
    MoveControlWindow(*this, x + 2, top_, width - 4, height_ + kListRoom);
    return;
  }
  // Moving an editable box would select its text: keep the text and the
  // selection aside while it moves.
  DWORD selection = GetEditSel();
  std::u16string text;
  GetWindowText(text);
  SetWindowText(u"");
  MoveControlWindow(*this, x + 2, top_, width - 4, height_ + kListRoom);
  SetWindowText(text);
  SetEditSel(LOWORD(selection), HIWORD(selection));
  if (HWND edit = EditField()) {
    ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
  }
}

// The base adds the flags (or clears them all for -1) and lays out the band again; the window is
// then shown or hidden by the result.
void ComboBoxControlC::SetFlags(int flags) {
  ControlC::SetFlags(flags);
  ShowControlWindow(*this, flags_);
}

bool ComboBoxControlC::TakeFocus() { return FocusControlWindow(*this); }

bool ComboBoxControlC::HasFocus() {
  if (m_hWnd == nullptr) {
    return false;
  }
  HWND focus = ::GetFocus();
  // Focus on the box itself counts, or for an editable box focus on its edit field; a null edit
  // field cannot match because a null focus is ruled out first.
  return focus == m_hWnd || (!IsFixedList() && focus != nullptr && focus == EditField());
}

void ComboBoxControlC::EnabledChanged() {
  if (m_hWnd != nullptr) {
    // A control without a command is always disabled.
    EnableWindow(command_ != nullptr && command_->IsEnabled() ? TRUE : FALSE);
  }
}

void ComboBoxControlC::TextChanged() {
  // A fixed list has no text of its own to follow. Writing the caption only when it differs leaves
  // the caret and selection of matching text untouched.
  if (m_hWnd == nullptr || IsFixedList() || command_ == nullptr) {
    return;
  }
  std::u16string caption = command_->GetText();
  std::u16string shown;
  GetWindowText(shown);
  if (caption != shown) {
    SetWindowText(caption);
  }
}

void ComboBoxControlC::SelectionChanged() {
  if (m_hWnd == nullptr || command_ == nullptr) {
    return;
  }
  const CommandItems& list = command_->GetItems();
  // The shown items are compared one by one with the command's list, and any difference in count
  // or text refills it: [a, b] against [a, c] refills, while [a, b] against [a, b] keeps the
  // items.
  bool same = GetCount() == static_cast<int>(list.items.size());
  for (int i = 0; same && i < GetCount(); ++i) {
    same = ItemText(i) == list.items[static_cast<std::size_t>(i)];
  }
  if (!same) {
    ResetContent();
    for (const std::u16string& text : list.items) {
      AddString(text.c_str());
    }
  }
  // The selection is set only when it differs; -1 from the command clears it.
  if (GetCurSel() != list.selected) {
    SetCurSel(list.selected);
  }
}

void ComboBoxControlC::OnFocusGained() {
  if (band_ != nullptr) {
    band_->NotifyFocusChange(true);
  }
}

// Runs on CBN_DROPDOWN. The command's DropDownList runs before its items are read, so the list
// always shows the items as they stand after that call.
void ComboBoxControlC::OnListOpening() {
  if (command_ == nullptr) {
    return;
  }
  command_->DropDownList();
  const CommandItems& list = command_->GetItems();
  ResetContent();
  for (const std::u16string& text : list.items) {
    AddString(text.c_str());
  }
  // Index 0 sets the height of the list items, here 13 pixels.
  SetItemHeight(0, 13);
  // A fixed list with no selected item shows the caption as the box's text instead.
  if (IsFixedList()) {
    if (list.selected >= 0) {
      SetCurSel(list.selected);
    } else {
      SetWindowText(command_->GetText());
    }
  }

  // The list as wide as its widest text and as high as its texts, up to a
  // limit.
  CFont* font = GetFont();
  HFONT hfont = font != nullptr ? static_cast<HFONT>(*font) : nullptr;
  int widest = 0;
  int heights = 0;
  for (const std::u16string& text : list.items) {
    widest = std::max(widest, quorvia::ui::TextWidth(hfont, text));
    heights += quorvia::ui::TextHeight(hfont);
  }
  // The drop width adds two edge widths and a scroll bar to the widest text: with 120, edges of 2
  // and a scroll bar of 17, it is 120 + 4 + 17 = 141 pixels.
  SetDroppedWidth(static_cast<UINT>(widest + 2 * GetSystemMetrics(SM_CXEDGE) + GetSystemMetrics(SM_CXVSCROLL)));
  RECT client{};
  GetClientRect(&client);
  RECT window{};
  GetWindowRect(&window);
  // The box keeps its width, and its height becomes the client height plus the list height (the
  // texts plus 4, at most kMaxListHeight): 10 texts of 16 pixels add min(164, 256) = 164, and 20
  // texts add 256.
  SetWindowPos(nullptr, 0, 0, window.right - window.left,
               client.bottom - client.top + std::min(heights + 4, kMaxListHeight),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  // The state is saved after the refill, so a cancel returns to what showed on opening; list_open_
  // is set last and marks the saved state as valid.
  if (IsFixedList()) {
    saved_selection_ = GetCurSel();
  } else {
    GetWindowText(saved_text_);
  }
  list_open_ = 1;
}

// keep_focus true (Enter in the edit field) leaves the band's focus as it is; false (a choice from
// the list) tells the band the focus is going.
void ComboBoxControlC::OnTextChosen(const std::u16string& text, bool keep_focus) {
  if (command_ != nullptr) {
    command_->SelectText(text);
  }
  if (!keep_focus && band_ != nullptr) {
    band_->NotifyFocusChange(false);
  }
}

// Reached only for a close with no commit: the band learns the focus has left, and the command is
// notified.
void ComboBoxControlC::OnListClosed() {
  if (band_ != nullptr) {
    band_->NotifyFocusChange(false);
  }
  if (command_ != nullptr) {
    command_->Notify();
  }
}

// Each edit change is stored in the command unless the command already holds that text.
void ComboBoxControlC::OnEditChanged() {
  if (command_ == nullptr) {
    return;
  }
  std::u16string text;
  GetWindowText(text);
  if (text != command_->GetText()) {
    command_->StoreText(text);
  }
}
