/*
 * Inspects and drives the toolbars docked in a rebar. It lists each band's buttons, opens
 * drop-down menus to read their items, presses buttons or menu items by caption, and takes a
 * picture of the rebar while a menu is open. Menus are handled through WithOpenMenu, which queues
 * work on InputDriver before pressing the drop-down and then pumps messages until idle.
 * ReadToolbars and PictureWithMenu discard InputDriver's collected errors before returning.
 */
#include "browser/toolbar_driver.h"

#include "platform/text/convert.h"
#include "platform/ui/input_driver.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/rebar.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/window_picture.h"

using quorvia::ui::InputDriver;

namespace {

std::vector<HWND> DockedToolbars(HWND rebar) {
  std::vector<HWND> toolbars;
  // Bands without a child window are skipped, so the result can be shorter than the band count.
  UINT count = static_cast<UINT>(SendMessageW(rebar, RB_GETBANDCOUNT, 0, 0));
  for (UINT i = 0; i < count; ++i) {
    REBARBANDINFO info{};
    info.cbSize = sizeof info;
    info.fMask = RBBIM_CHILD;
    if (SendMessageW(rebar, RB_GETBANDINFO, i, reinterpret_cast<LPARAM>(&info)) && info.hwndChild != nullptr) {
      toolbars.push_back(info.hwndChild);
    }
  }
  return toolbars;
}

std::vector<MenuItemState> ReadMenu(HMENU menu) {
  std::vector<MenuItemState> items;
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MenuItemState item;
    UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    item.separator = (state & MF_SEPARATOR) != 0;
    item.checked = (state & MF_CHECKED) != 0;
    item.grayed = (state & MF_GRAYED) != 0;
    // For an item that opens a submenu, GetMenuItemID gives -1 rather than a command id.
    item.id = GetMenuItemID(menu, i);
    char16_t text[256] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
    item.caption = text;
    items.push_back(item);
  }
  return items;
}

// Opens a drop-down; `inside` runs while its menu is open and returns the
// item to choose (0: close the menu without a choice).
bool WithOpenMenu(HWND toolbar, int id, const std::function<UINT(HMENU)>& inside) {
  bool ran = false;
  // The work is queued before the press so that it is waiting when the menu opens; returning 0
  // cancels the menu.
  InputDriver::Queue([&] {
    ran = true;
    HMENU menu = quorvia::ui::OpenPopupMenu();
    UINT choice = menu != nullptr ? inside(menu) : 0;
    if (choice != 0) {
      InputDriver::ChooseMenuItem(choice);
    } else {
      InputDriver::CancelMenu();
    }
  });
  bool pressed = InputDriver::PressDropDown(toolbar, id);
  quorvia::ui::PumpUntilIdle();
  // The queued work captures this frame's locals by reference, so if the menu never opened it must
  // not stay queued for a later menu.
  if (!ran) InputDriver::ClearQueue();
  return pressed && ran;
}

}  // namespace

std::vector<ToolbarButtonState> ReadToolbars(HWND rebar, bool open_menus) {
  std::vector<ToolbarButtonState> buttons;
  for (HWND toolbar : DockedToolbars(rebar)) {
    int count = static_cast<int>(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      TBBUTTON button{};
      SendMessageW(toolbar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&button));
      ToolbarButtonState state;
      state.toolbar = toolbar;
      state.id = button.idCommand;
      state.image = button.iBitmap;
      state.enabled = (button.fsState & TBSTATE_ENABLED) != 0;
      state.checked = (button.fsState & TBSTATE_CHECKED) != 0;
      state.separator = (button.fsStyle & BTNS_SEP) != 0;
      state.drop_down = (button.fsStyle & (BTNS_DROPDOWN | BTNS_WHOLEDROPDOWN)) != 0;
      char16_t text[256] = {};
      // Text is fetched by command id, not by position, so two buttons that share an id report the
      // same caption.
      SendMessageW(toolbar, TB_GETBUTTONTEXTW, static_cast<WPARAM>(button.idCommand), reinterpret_cast<LPARAM>(text));
      state.caption = text;
      buttons.push_back(state);
    }
  }
  // Menus are read in a second pass, after every button has been listed; disabled drop-downs are
  // not opened.
  if (open_menus) {
    for (ToolbarButtonState& button : buttons) {
      if (!button.drop_down || !button.enabled) continue;
      WithOpenMenu(button.toolbar, button.id, [&button](HMENU menu) {
        button.menu = ReadMenu(menu);
        // Returning zero closes the menu without choosing, so reading it runs no command.
        return 0u;
      });
    }
  }
  // Errors raised while reading are discarded, so they do not reach a later caller's TakeErrors.
  InputDriver::TakeErrors();
  return buttons;
}

bool PressByCaption(HWND rebar, const std::u16string& caption, std::string* message) {
  std::vector<ToolbarButtonState> buttons = ReadToolbars(rebar, false);
  for (const ToolbarButtonState& button : buttons) {
    // The first button with this caption wins, even a disabled one, and its press result is
    // returned without looking at any menus.
    if (!button.separator && button.caption == caption) {
      bool pressed = InputDriver::PressToolbarButton(button.toolbar, button.id);
      quorvia::ui::PumpUntilIdle();
      if (!pressed) {
        std::vector<std::string> errors = InputDriver::TakeErrors();
        *message = "cannot press \"" + quorvia::Utf16ToUtf8(caption) + "\": " + (errors.empty() ? "" : errors.back());
      }
      return pressed;
    }
  }
  for (const ToolbarButtonState& button : buttons) {
    if (!button.drop_down || !button.enabled) continue;
    bool chosen = false;
    WithOpenMenu(button.toolbar, button.id, [&](HMENU menu) {
      for (const MenuItemState& item : ReadMenu(menu)) {
        if (!item.separator && item.caption == caption) {
          // A grayed match closes the menu and the search moves on to the next drop-down; only the
          // first matching item in each menu counts.
          chosen = !item.grayed;
          return chosen ? item.id : 0u;
        }
      }
      return 0u;
    });
    if (chosen) {
      quorvia::ui::PumpUntilIdle();
      return true;
    }
  }
  InputDriver::TakeErrors();
  *message = "no toolbar button or menu item is captioned \"" + quorvia::Utf16ToUtf8(caption) + "\"";
  return false;
}

bool PictureWithMenu(HWND rebar, const std::u16string& caption, const std::string& path, std::string* message) {
  for (const ToolbarButtonState& button : ReadToolbars(rebar, false)) {
    if (button.separator || !button.drop_down || button.caption != caption) continue;
    bool drawn = false;
    const bool opened = WithOpenMenu(button.toolbar, button.id, [&](HMENU) {
      // The picture is taken inside the queued work, while the menu is still open;
      // WriteWindowPicture may put its own reason into message.
      drawn = quorvia::ui::WriteWindowPicture(rebar, path, nullptr, message);
      return 0u;
    });
    InputDriver::TakeErrors();
    // Only the first drop-down with this caption is tried, and the generic reason is used only
    // when message is still empty.
    if (!opened && message->empty()) *message = "cannot open the menu of \"" + quorvia::Utf16ToUtf8(caption) + "\"";
    return opened && drawn;
  }
  *message = "no drop-down button is captioned \"" + quorvia::Utf16ToUtf8(caption) + "\"";
  return false;
}

std::string DescribeToolbars(const std::vector<ToolbarButtonState>& buttons) {
  std::string out;
  for (const ToolbarButtonState& button : buttons) {
    if (button.separator) {
      out += "  button " + std::to_string(button.id) + ": separator\n";
      continue;
    }
    // An example line is:   button 5: "Back" image 0 enabled drop-down. The button's menu items
    // follow it, indented by four spaces.
    out += "  button " + std::to_string(button.id) + ": \"" + quorvia::Utf16ToUtf8(button.caption) + "\" image " +
           std::to_string(button.image) + (button.enabled ? " enabled" : " disabled") +
           (button.checked ? " checked" : "") + (button.drop_down ? " drop-down" : "") + "\n";
    for (const MenuItemState& item : button.menu) {
      if (item.separator) {
        out += "    item: separator\n";
      } else {
        out += "    item " + std::to_string(item.id) + ": \"" + quorvia::Utf16ToUtf8(item.caption) + "\"" +
               (item.grayed ? " grayed" : "") + (item.checked ? " checked" : "") + "\n";
      }
    }
  }
  return out;
}
