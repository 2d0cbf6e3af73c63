// Drop-down menus: a toolbar button whose items are further controls, or a
// submenu when the menu is itself an item of another menu.
//
// The position of an item in the list is also its position in the popup
// menu; every operation keeps the two in step. Only separators, buttons and
// menus are taken as items, and only once the menu is attached (item
// identifiers come from the band).
#pragma once

#include <string>

#include "host/controls/control.h"

class MenuControlC : public ControlC, public ControlCollectionI {
 public:
  MenuControlC(CommandI* command, std::u16string caption);
  // Deletes the items first (each taken out of the popup menu), then
  // destroys the popup menu.
  ~MenuControlC() override;

  int GetType() override;
  ControlCollectionI* GetChildren() override;
  // Creates the (empty) popup menu.
  bool AttachToBand(ToolBandC* band, int id) override;
  // Creates the popup menu and hangs it into the parent menu as a submenu
  // item with the own caption, or else the command's.
  bool AttachToMenu(ToolBandC* band, HMENU menu, int position, int id) override;
  void Place(int x, int width) override;
  ControlC* FindById(int id) override;
  // Brings the items' commands up to date, shows the popup at the bottom
  // left of rect (screen coordinates) and posts the chosen item's command
  // to the band once the popup has closed.
  void DropDown(RECT rect) override;

  // ControlCollectionI over the items.
  void AddControl(ControlI* control) override;
  void InsertControlBefore(ControlI* control, ControlI* reference) override;
  void InsertControlAfter(ControlI* control, ControlI* reference) override;
  void RemoveAllControls() override;
  void RemoveControl(ControlI* control) override;
  void FindControlsByCommand(const std::string& name, ControlList& out) override;
  void FindControlsByCaption(const std::u16string& text, ControlList& out) override;
  void FindControlsByImage(int image_id, ControlList& out) override;
  void ListControls(ControlList& out) override;

  // The menu's own toolbar button (top-level menus only).
  void UpdateButton(bool state_only);

  // A submenu ignores its command's notifications.
  void EnabledChanged() override;
  void ImageChanged() override;
  void TextChanged() override;

  HMENU GetPopupMenu() const { return popup_; }
  bool IsSubmenu() const { return submenu_ != 0; }

 private:
  void InsertItem(std::size_t position, ControlI* control);
  std::size_t PositionOf(ControlI* control) const;

  HMENU popup_ = nullptr;  // owned
  ControlList items_;      // owned
  BYTE submenu_ = 0;
};
