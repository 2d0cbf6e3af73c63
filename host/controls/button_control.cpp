/*
 * Keeps button and separator controls in step with their commands, whether they sit in a popup
 * menu or on the toolbar. AttachToMenu stores the band, identifier and menu handle; a non-null
 * menu handle then routes each change handler to the menu-item calls instead of the toolbar-button
 * refresh. UpdateToolbarButton first reads the button's state, skipping controls with no button,
 * rebuilds the image, text and style unless only the state is asked for, then re-lays the band
 * when the measured width differs from the stored one.
 */
#include "host/controls/button_control.h"

#include "host/band/tool_band.h"
#include "platform/ui/menu.h"

ButtonControlC::ButtonControlC(CommandI* command, std::u16string caption) : ControlC(command, std::move(caption)) {}

int ButtonControlC::GetType() { return TYPE_BUTTON; }

bool ButtonControlC::CommandEnabled() const { return command_ != nullptr && command_->IsEnabled(); }

bool ButtonControlC::AttachToMenu(ToolBandC* band, HMENU menu, int position, int id) {
  band_ = band;
  id_ = id;
  menu_ = menu;
  // The command's text is used only when the control's own caption is empty and a command exists.
  std::u16string text = !caption_.empty() || command_ == nullptr ? caption_ : command_->GetText();
  auto item = static_cast<UINT_PTR>(id);
  if (position == -1) {
    AppendMenuW(menu, MF_STRING, item, text.c_str());
  } else {
    InsertMenuW(menu, static_cast<UINT>(position), MF_BYPOSITION | MF_STRING, item, text.c_str());
  }
  // With no command, or a disabled one, the item starts grayed and disabled.
  EnableMenuItem(menu, static_cast<UINT>(id), MF_BYCOMMAND | (CommandEnabled() ? MF_ENABLED : MF_GRAYED | MF_DISABLED));
  return true;
}

void ButtonControlC::Place(int /*x*/, int /*width*/) {}

void ButtonControlC::UpdateButton(bool state_only) { UpdateToolbarButton(this, state_only); }

void ButtonControlC::EnabledChanged() {
  if (IsMenuItem()) {
    EnableMenuItem(menu_, static_cast<UINT>(id_), MF_BYCOMMAND | (CommandEnabled() ? MF_ENABLED : MF_GRAYED));
  } else {
    UpdateButton(true);
  }
}

void ButtonControlC::ImageChanged() {
  if (!IsMenuItem()) {
    UpdateButton(false);
  }
}

void ButtonControlC::TooltipChanged() {
  // Before a band is set there are no tooltips to update.
  if (band_ == nullptr || IsMenuItem()) {
    return;
  }
  if (CToolTipCtrl* tips = band_->GetToolTips()) {
    std::u16string tooltip = GetTooltip();
    tips->UpdateTipText(tooltip.c_str(), band_, static_cast<UINT_PTR>(id_));
  }
}

void ButtonControlC::TextChanged() {
  if (IsMenuItem()) {
    std::u16string text = GetCaption();
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = text.data();
    info.cch = static_cast<UINT>(text.size());
    SetMenuItemInfoW(menu_, static_cast<UINT>(id_), FALSE, &info);
  } else {
    UpdateButton(false);
  }
}

void ButtonControlC::CheckedChanged() {
  // Only toggle controls that have a command show a check; push buttons ignore the change.
  if ((flags_ & FLAG_TOGGLE) == 0 || command_ == nullptr) {
    return;
  }
  bool checked = command_->IsChecked() != 0;
  if (IsMenuItem()) {
    CheckMenuItem(menu_, static_cast<UINT>(id_), MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
  } else if (band_ != nullptr) {
    // A checked command that is disabled shows an unchecked button, as UpdateToolbarButton clears
    // TBSTATE_CHECKED for disabled buttons.
    band_->CheckButton(id_, checked && command_->IsEnabled() ? TRUE : FALSE);
  }
}

SeparatorControlC::SeparatorControlC() : ControlC(nullptr) { width_ = 6; }

int SeparatorControlC::GetType() { return TYPE_SEPARATOR; }

void SeparatorControlC::Place(int /*x*/, int /*width*/) {}

void SeparatorControlC::UpdateButton(bool /*state_only*/) {}

void UpdateToolbarButton(ControlC* control, bool state_only) {
  ToolBandC* band = control->GetBand();
  // Menu items have no toolbar button to refresh.
  if (band == nullptr || control->GetMenuHandle() != nullptr) {
    return;
  }
  int id = control->GetId();
  bool is_menu = control->GetType() == TYPE_MENU;
  CommandI* command = control->GetCommand();

  TBBUTTONINFO info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_STATE;
  if (band->GetButtonInfo(id, &info) < 0) {
    return;  // hidden: no button to refresh
  }

  std::u16string text;
  if (!state_only) {
    info.dwMask = TBIF_IMAGE | TBIF_TEXT | TBIF_STATE | TBIF_STYLE;
    // -2 here means the control has no image.
    info.iImage = band->GetImageIndex(control, true);
    text = control->GetCaption();
    bool has_text = !text.empty() || info.iImage == -2;
    // A caption when there is one; an empty text without an image; no text
    // at all next to an image.
    info.pszText = has_text ? text.data() : nullptr;
    // For example, an empty caption next to image 3 gives no text (null, -1), while an empty
    // caption without an image (-2) gives an empty text of length 0.
    info.cchText = has_text ? static_cast<int>(text.size()) : -1;
    BYTE style = BTNS_AUTOSIZE;
    if (is_menu) {
      // The same drop-down kind the band gave the button (and below, the
      // same text and check styles), so a refresh never turns a whole
      // drop-down into a split button or a toggle into a push button.
      style |= (control->GetFlags() & FLAG_NO_COMMAND) != 0 ? BTNS_WHOLEDROPDOWN : BTNS_DROPDOWN;
    }
    // Text is shown for a caption with DISPLAY_CAPTION, for an image-less button, and for an
    // image-only menu.
    if ((!text.empty() && (control->GetDisplay() & DISPLAY_CAPTION) != 0) || info.iImage == -2 ||
        (is_menu && (control->GetFlags() & FLAG_IMAGE_ONLY_MENU) != 0)) {
      style |= BTNS_SHOWTEXT;
    }
    if (!is_menu && (control->GetFlags() & FLAG_TOGGLE) != 0) {
      style |= BTNS_CHECK;
    }
    info.fsStyle = style;
  }

  // A menu without a command counts as enabled; a button without one counts as disabled.
  bool enabled = is_menu ? command == nullptr || command->IsEnabled() : command != nullptr && command->IsEnabled();
  if (enabled) {
    info.fsState |= TBSTATE_ENABLED;
    if (command != nullptr && command->IsChecked() != 0 && (control->GetFlags() & FLAG_TOGGLE) != 0) {
      info.fsState |= TBSTATE_CHECKED;
    }
  } else {
    // Only the enabled and checked bits are cleared; the other state bits read above are kept.
    info.fsState &= static_cast<BYTE>(~(TBSTATE_ENABLED | TBSTATE_CHECKED));
  }
  band->SetButtonInfo(id, &info);

  RECT rect{};
  // For example, a stored width of 60 and an autosized rectangle of 72 make the width 72, and the
  // band is re-laid over its client width.
  if (band->GetRect(id, &rect) && rect.right - rect.left != control->GetWidth()) {
    control->SetWidth(rect.right - rect.left);
    band->Layout(-1);
  }
}
