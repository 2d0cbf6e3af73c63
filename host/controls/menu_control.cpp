/*
 * Keeps a drop-down menu's items in a list and in a Win32 popup menu side by side, the index in
 * items_ being the popup position. Items enter only through InsertItem, which needs the popup that
 * AttachToBand or AttachToMenu creates; a nested menu hangs itself in as a submenu through its own
 * AttachToMenu. DropDown shows the popup and hands the chosen identifier back to the band as
 * WM_COMMAND. RemoveControl, RemoveAllControls and the destructor delete the items they take out.
 */
#include "host/controls/menu_control.h"

#include <algorithm>

#include "host/band/tool_band.h"
#include "host/controls/button_control.h"
#include "platform/ui/menu.h"

MenuControlC::MenuControlC(CommandI* command, std::u16string caption) : ControlC(command, std::move(caption)) {}

MenuControlC::~MenuControlC() {
  // Items go first, each through its destructor; a submenu item destroys its
  // own popup once it is out of this one.
  ControlList doomed;
  // items_ is emptied before any item is deleted; each round removes popup position 0, which is
  // that item's entry because list and popup run in step.
  doomed.swap(items_);
  for (ControlI* item : doomed) {
    if (popup_ != nullptr) {
      RemoveMenu(popup_, 0, MF_BYPOSITION);
    }
    delete item;
  }
  if (popup_ != nullptr) {
    DestroyMenu(popup_);
    popup_ = nullptr;
  }
}

int MenuControlC::GetType() { return TYPE_MENU; }

ControlCollectionI* MenuControlC::GetChildren() { return this; }

bool MenuControlC::AttachToBand(ToolBandC* band, int id) {
  band_ = band;
  id_ = id;
  popup_ = CreatePopupMenu();
  return true;
}

bool MenuControlC::AttachToMenu(ToolBandC* band, HMENU menu, int position, int id) {
  band_ = band;
  id_ = id;
  // The own caption wins when set; with an empty caption the command's text is used if there is a
  // command.
  std::u16string text = !caption_.empty() || command_ == nullptr ? caption_ : command_->GetText();
  popup_ = CreatePopupMenu();
  auto item = reinterpret_cast<UINT_PTR>(popup_);
  if (position == -1) {
    AppendMenuW(menu, MF_POPUP | MF_STRING, item, text.c_str());
  } else {
    InsertMenuW(menu, static_cast<UINT>(position), MF_BYPOSITION | MF_POPUP | MF_STRING, item, text.c_str());
  }
  // From here on the command's enable, image and text notifications leave the band's buttons
  // alone.
  submenu_ = 1;
  return true;
}

void MenuControlC::Place(int /*x*/, int /*width*/) {}

ControlC* MenuControlC::FindById(int id) {
  if (id == id_) {
    return this;
  }
  for (ControlI* item : items_) {
    if (ControlC* found = item->GetControl()->FindById(id)) {
      return found;
    }
  }
  return nullptr;
}

void MenuControlC::DropDown(RECT rect) {
  if (band_ == nullptr || popup_ == nullptr) {
    return;
  }
  for (ControlI* item : items_) {
    if (CommandI* command = item->GetCommand()) {
      command->Update();
    }
  }
  // TPM_RETURNCMD makes the call return the chosen identifier, 0 when the popup is dismissed,
  // instead of sending WM_COMMAND; TPM_NONOTIFY keeps menu notifications from the band window.
  auto chosen = static_cast<UINT>(TrackPopupMenu(popup_, TPM_RETURNCMD | TPM_NONOTIFY, rect.left, rect.bottom, 0,
                                                 band_->m_hWnd, nullptr));
  if (chosen != 0) {
    // The band finds the item and clicks it after the popup has closed.
    band_->PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
  }
}

// ------------------------------------------------------------ collection

std::size_t MenuControlC::PositionOf(ControlI* control) const {
  // Yields items_.size() when control is not in the list, which callers read as not found; with
  // three items an unknown control gives 3. InsertItem never stores nullptr, so nullptr is never
  // found.
  return static_cast<std::size_t>(std::find(items_.begin(), items_.end(), control) - items_.begin());
}

void MenuControlC::InsertItem(std::size_t position, ControlI* control) {
  // A control already in the list is rejected, so the same pointer is never owned twice.
  if (control == nullptr || band_ == nullptr || popup_ == nullptr || PositionOf(control) < items_.size()) {
    return;
  }
  int type = control->GetType();
  if (type != TYPE_SEPARATOR && type != TYPE_BUTTON && type != TYPE_MENU) {
    return;
  }
  // A position past the end appends: with 2 items, position 5 stores the item at index 2 and
  // passes -1 so the popup appends too.
  bool at_end = position >= items_.size();
  int menu_position = at_end ? -1 : static_cast<int>(position);
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(position, items_.size())), control);
  if (type == TYPE_SEPARATOR) {
    if (at_end) {
      AppendMenuW(popup_, MF_SEPARATOR, 0, nullptr);
    } else {
      InsertMenuW(popup_, static_cast<UINT>(menu_position), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    }
  } else {
    // Buttons and menus put themselves into the popup at the same index, each with a fresh
    // identifier from the band; that identifier is what DropDown later gets back.
    control->GetControl()->AttachToMenu(band_, popup_, menu_position, band_->NextControlId());
  }
}

void MenuControlC::AddControl(ControlI* control) { InsertItem(items_.size(), control); }

void MenuControlC::InsertControlBefore(ControlI* control, ControlI* reference) {
  std::size_t position = PositionOf(reference);
  // A reference that is not in the list inserts nothing rather than appending.
  if (reference != nullptr && position < items_.size()) {
    InsertItem(position, control);
  }
}

void MenuControlC::InsertControlAfter(ControlI* control, ControlI* reference) {
  std::size_t position = PositionOf(reference);
  if (reference != nullptr && position < items_.size()) {
    // After the last item, position + 1 equals size and InsertItem appends.
    InsertItem(position + 1, control);
  }
}

void MenuControlC::RemoveAllControls() {
  while (!items_.empty()) {
    // Each RemoveControl deletes the front item and shifts the rest down, so the loop ends once
    // the list is empty.
    RemoveControl(items_.front());
  }
}

void MenuControlC::RemoveControl(ControlI* control) {
  std::size_t position = PositionOf(control);
  if (control == nullptr || position >= items_.size()) {
    return;
  }
  // The popup entry goes at the same index as the list entry, keeping both in step.
  RemoveMenu(popup_, static_cast<UINT>(position), MF_BYPOSITION);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
  delete control;
}

void MenuControlC::FindControlsByCommand(const std::string& name, ControlList& out) {
  FindControlsByCommandIn(items_, name, out);
}

void MenuControlC::FindControlsByCaption(const std::u16string& text, ControlList& out) {
  FindControlsByCaptionIn(items_, text, out);
}

void MenuControlC::FindControlsByImage(int image_id, ControlList& out) {
  FindControlsByImageIn(items_, image_id, out);
}

// Replaces out's contents; the items stay owned by the menu.
void MenuControlC::ListControls(ControlList& out) { out = items_; }

// ---------------------------------------------------------- notifications

void MenuControlC::UpdateButton(bool state_only) { UpdateToolbarButton(this, state_only); }

void MenuControlC::EnabledChanged() {
  if (!IsSubmenu()) {
    UpdateButton(true);
  }
}

void MenuControlC::ImageChanged() {
  if (!IsSubmenu()) {
    UpdateButton(false);
  }
}

void MenuControlC::TextChanged() {
  if (!IsSubmenu()) {
    UpdateButton(false);
  }
}
