// The browser's command line acting on its toolbars as a user would: it
// reads the toolbar buttons and, by opening them, their drop-down menus,
// and presses a button or chooses a menu item by its caption through the
// input driver.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/window.h"

struct MenuItemState {
  std::u16string caption;  // empty for a separator
  UINT id = 0;
  bool separator = false;
  bool checked = false;
  bool grayed = false;
};

struct ToolbarButtonState {
  HWND toolbar = nullptr;
  int id = 0;
  std::u16string caption;
  int image = -2;  // the index in the toolbar's image list; -2 for none
  bool enabled = false;
  bool checked = false;
  bool separator = false;
  bool drop_down = false;
  std::vector<MenuItemState> menu;  // read by opening the drop-down
};

// The buttons of the toolbars docked in the rebar, in order. With
// open_menus, every drop-down is opened (its commands refresh their items
// the way they do for a user) and closed again.
std::vector<ToolbarButtonState> ReadToolbars(HWND rebar, bool open_menus);

// Presses the first button whose caption is exactly caption, or else
// chooses the first menu item of that caption. False with a message when
// there is none or the press did not go through.
bool PressByCaption(HWND rebar, const std::u16string& caption, std::string* message);

// Opens the drop-down menu of the first button captioned `caption`, draws
// the rebar with the open menu into the PNG file `path`, and closes the menu
// without a choice. False with a message when there is no such button or
// the picture cannot be written.
bool PictureWithMenu(HWND rebar, const std::u16string& caption, const std::string& path, std::string* message);

// The state as text lines, for printing.
std::string DescribeToolbars(const std::vector<ToolbarButtonState>& buttons);
