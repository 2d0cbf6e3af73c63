// Buttons and separators: controls that live as toolbar buttons or as
// popup-menu items.
//
// ButtonControlC is a push button, or with FLAG_TOGGLE a toggle button that
// shows its command's checked state; SeparatorControlC is a gap between
// buttons and a line in a menu. The band creates and sizes their toolbar
// buttons; these classes keep them up to date with their commands.
#pragma once

#include <string>

#include "host/controls/control.h"

class ButtonControlC : public ControlC {
 public:
  ButtonControlC(CommandI* command, std::u16string caption);

  int GetType() override;
  // Appends (position -1) or inserts the menu item, with the own caption or
  // else the command's, enabled or grayed by the command. The check mark is
  // left to CheckedChanged.
  bool AttachToMenu(ToolBandC* band, HMENU menu, int position, int id) override;
  // The toolbar button is the control: nothing to move.
  void Place(int x, int width) override;
  // Slot 32: refreshes the toolbar button from the command (only its state
  // when state_only).
  virtual void UpdateButton(bool state_only);

  void EnabledChanged() override;
  void ImageChanged() override;
  void TooltipChanged() override;
  void TextChanged() override;
  void CheckedChanged() override;

 private:
  bool IsMenuItem() const { return menu_ != nullptr; }
  bool CommandEnabled() const;
};

class SeparatorControlC : public ControlC {
 public:
  // No command (FLAG_NO_COMMAND); 6 pixels wide.
  SeparatorControlC();

  int GetType() override;
  void Place(int x, int width) override;
  // Slot 32: a separator has nothing to refresh.
  virtual void UpdateButton(bool state_only);
};

// Refreshes the toolbar button of a top-level button or menu from its
// command: image, text and style (unless state_only), then the state, and
// re-lays the band when the button's width changed. Buttons are enabled by
// an enabled command, menus also when they have no command.
void UpdateToolbarButton(ControlC* control, bool state_only);
