/*
 * Implements menus as heap objects whose addresses are HMENU handles, checked against a
 * mutex-guarded live set on each call. Popup items hold a submenu handle, so menus form trees that
 * Locate searches by position or, depth first, by command id, and that DestroyMenuTree frees
 * recursively. TrackPopupMenuEx runs a modal session on the calling thread: it opens one "#32768"
 * window per open level, keeps them in MenuSession::windows outermost first, and runs a nested
 * loop where Key handles keys and MenuWindowProc the mouse. When the session ends, the chosen id
 * is returned or posted as WM_COMMAND.
 */
#include "platform/ui/menu.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/sync/last_error.h"
#include "platform/ui/controls_internal.h"
#include "platform/ui/gdi.h"
#include "platform/ui/window_internal.h"

namespace quorvia::ui {
namespace {

// Fixed layout in pixels: plain items are 20 high and separators 8, and the client width is the
// widest item text plus 60.
constexpr int kItemHeight = 20;
constexpr int kSeparatorHeight = 8;
constexpr int kExtraWidth = 60;
// Flag bits kept in MenuItem::state; MakeItem puts the structural bits into type instead.
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT | MF_HILITE;

// id is set only for command items and sub only for MF_POPUP items. text is set only for items
// that are not separators, bitmaps or owner-drawn; for owner-drawn items the text pointer is kept
// as data.
struct MenuItem {
  UINT type = MF_STRING;  // MF_SEPARATOR, MF_POPUP, MF_BITMAP, MF_OWNERDRAW bits
  UINT state = 0;
  UINT id = 0;
  HMENU sub = nullptr;
  std::u16string text;
  ULONG_PTR data = 0;
};

struct Menu {
  std::vector<MenuItem> items;
};

std::mutex& LiveLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

std::unordered_set<const void*>& Live() {
  static auto* live = new std::unordered_set<const void*>;
  return *live;
}

Menu* FromHandle(HMENU handle) {
  if (handle == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(LiveLock());
  return Live().count(handle) != 0 ? reinterpret_cast<Menu*>(handle) : nullptr;
}

HMENU NewMenu() {
  auto* menu = new Menu;
  std::lock_guard<std::mutex> guard(LiveLock());
  Live().insert(menu);
  return reinterpret_cast<HMENU>(menu);
}

// The menu and index of an item addressed by position or by command id (the
// search by id goes into submenus).
bool Locate(HMENU handle, UINT item, UINT flags, Menu** out, int* index) {
  // By position, only the top menu is checked. By id, items are scanned in order, and each popup's
  // subtree is searched before moving on; popup items themselves never match an id. *out gets the
  // menu holding the item, possibly a submenu: id 5 inside the submenu at position 2 yields that
  // submenu and the item's index there.
  Menu* menu = FromHandle(handle);
  if (menu == nullptr) return false;
  if ((flags & MF_BYPOSITION) != 0) {
    if (item >= menu->items.size()) return false;
    *out = menu;
    *index = static_cast<int>(item);
    return true;
  }
  for (std::size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItem& it = menu->items[i];
    if ((it.type & MF_POPUP) != 0) {
      if (Locate(it.sub, item, flags, out, index)) return true;
      continue;
    }
    if ((it.type & MF_SEPARATOR) == 0 && it.id == item) {
      *out = menu;
      *index = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

MenuItem MakeItem(UINT flags, UINT_PTR item, LPCWSTR text) {
  MenuItem m;
  // Example: MF_POPUP | MF_GRAYED gives type MF_POPUP, state MF_GRAYED and sub taken from item.
  m.type = flags & (MF_SEPARATOR | MF_POPUP | MF_BITMAP | MF_OWNERDRAW | MF_MENUBREAK | MF_MENUBARBREAK);
  m.state = flags & kStateBits;
  if ((flags & MF_POPUP) != 0) {
    m.sub = reinterpret_cast<HMENU>(item);
  } else if ((flags & MF_SEPARATOR) == 0) {
    m.id = static_cast<UINT>(item);
  }
  if ((flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) == 0) {
    m.text = Text(text);
  } else if ((flags & MF_OWNERDRAW) != 0) {
    m.data = reinterpret_cast<ULONG_PTR>(text);
  }
  return m;
}

// Leaving the live set before recursing means a submenu reached twice is deleted only once, and an
// unknown or already destroyed handle is a no-op.
void DestroyMenuTree(HMENU handle) {
  Menu* menu = nullptr;
  {
    std::lock_guard<std::mutex> guard(LiveLock());
    if (Live().count(handle) == 0) return;
    Live().erase(handle);
    menu = reinterpret_cast<Menu*>(handle);
  }
  for (MenuItem& item : menu->items) {
    if ((item.type & MF_POPUP) != 0) DestroyMenuTree(item.sub);
  }
  delete menu;
}

bool Selectable(const MenuItem& item) { return (item.type & MF_SEPARATOR) == 0; }

// Either MF_GRAYED or MF_DISABLED blocks activation and the opening of a submenu.
bool Enabled(const MenuItem& item) { return (item.state & (MF_GRAYED | MF_DISABLED)) == 0; }

// ---------------------------------------------------------- menu windows

struct MenuSession {
  // top is the menu passed to TrackPopupMenuEx; owner receives the notifications and the final
  // WM_COMMAND.
  HMENU top = nullptr;
  HWND owner = nullptr;
  UINT flags = 0;
  // A window's index here equals its level; OpenSubmenu and Hilite keep that by closing deeper
  // levels before opening one.
  std::vector<HWND> windows;  // outermost first
  // Set only by End. chosen 0 means nothing was chosen, so an item with id 0 ends the session like
  // a cancel.
  bool ended = false;
  UINT chosen = 0;
};

// Per-window state stored in the window's control slot; hilite is the highlighted item index, -1
// for none.
struct MenuWindowState : ControlState {
  HMENU menu = nullptr;
  MenuSession* session = nullptr;
  int level = 0;
  int hilite = -1;
};

// Passed through lpCreateParams. It lives on OpenWindow's stack and is read only during
// WM_NCCREATE.
struct MenuCreate {
  HMENU menu;
  MenuSession* session;
  int level;
};

// The session running on this thread, if any; TrackPopupMenuEx refuses to start a second one while
// it is set.
thread_local MenuSession* t_session = nullptr;

// Null for windows that are not menu windows.
MenuWindowState* StateOf(HWND hwnd) {
  auto w = Find(hwnd);
  return w ? dynamic_cast<MenuWindowState*>(w->control.get()) : nullptr;
}

// Items stack from y = 0: a string, a separator and a string give rows 0–20, 20–28 and 28–48.
// width sets only the right edge.
std::vector<RECT> ItemRects(const Menu& menu, int width) {
  std::vector<RECT> rects;
  int y = 0;
  for (const MenuItem& item : menu.items) {
    int h = (item.type & MF_SEPARATOR) != 0 ? kSeparatorHeight : kItemHeight;
    rects.push_back(RECT{0, y, width, y + h});
    y += h;
  }
  return rects;
}

SIZE ClientSize(const Menu& menu) {
  int widest = 0;
  int height = 0;
  for (const MenuItem& item : menu.items) {
    // Text is measured with a null DC; heights follow the same rule as ItemRects.
    widest = std::max(widest, TextWidth(nullptr, item.text));
    height += (item.type & MF_SEPARATOR) != 0 ? kSeparatorHeight : kItemHeight;
  }
  return SIZE{widest + kExtraWidth, height};
}

void Notify(const MenuSession& s, UINT message, WPARAM wp, LPARAM lp) {
  // TPM_NONOTIFY suppresses all notifications, and none go to an owner that is gone. Delivery is
  // synchronous, so owner code runs before the caller continues.
  if ((s.flags & TPM_NONOTIFY) != 0 || !IsWindow(s.owner)) return;
  SendMessageW(s.owner, message, wp, lp);
}

HWND OpenWindow(MenuSession& s, HMENU handle, int level, int x, int y) {
  Menu* menu = FromHandle(handle);
  if (menu == nullptr) return nullptr;
  SIZE size = ClientSize(*menu);
  MenuCreate create{handle, &s, level};
  // The window is 2 pixels larger than the client area to leave room for WS_BORDER.
  HWND w = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, u"#32768", nullptr, WS_POPUP | WS_BORDER, x, y,
                           size.cx + 2, size.cy + 2, s.owner, nullptr, nullptr, &create);
  if (w == nullptr) return nullptr;
  // Pushed at the end, so callers must first close levels at and beyond `level` for the index to
  // equal the level.
  s.windows.push_back(w);
  // SW_SHOWNA shows the menu without activating it.
  ShowWindow(w, SW_SHOWNA);
  return w;
}

void CloseFrom(MenuSession& s, int level) {
  // Closes innermost first until only `level` windows remain; CloseFrom(s, 0) closes all of them.
  while (static_cast<int>(s.windows.size()) > level) {
    HWND w = s.windows.back();
    s.windows.pop_back();
    if (MenuWindowState* ms = StateOf(w)) {
      // Only partial closes notify. The final CloseFrom(s, 0) sends nothing, and TrackPopupMenuEx
      // then sends WM_UNINITMENUPOPUP for the top menu alone.
      if (level > 0) {
        Notify(s, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(ms->menu), 0);
      }
    }
    DestroyWindow(w);
  }
}

void End(MenuSession& s, UINT chosen) {
  s.chosen = chosen;
  s.ended = true;
}

void OpenSubmenu(MenuSession& s, HWND window, int index) {
  MenuWindowState* ms = StateOf(window);
  Menu* menu = ms == nullptr ? nullptr : FromHandle(ms->menu);
  if (menu == nullptr || index < 0 || index >= static_cast<int>(menu->items.size())) return;
  const MenuItem& item = menu->items[static_cast<std::size_t>(index)];
  // Only enabled popup items whose submenu is still live open anything.
  if ((item.type & MF_POPUP) == 0 || !Enabled(item) || !FromHandle(item.sub)) return;
  int level = ms->level + 1;
  // Without this check, CloseFrom would destroy and recreate the open submenu's window, and its
  // highlight would be lost.
  if (static_cast<int>(s.windows.size()) > level) {
    MenuWindowState* open = StateOf(s.windows[static_cast<std::size_t>(level)]);
    if (open != nullptr && open->menu == item.sub) return;  // already open
  }
  CloseFrom(s, level);
  RECT wr{};
  GetWindowRect(window, &wr);
  // Only the item's top is used here, so a width of 0 is enough.
  RECT ir = ItemRects(*menu, 0)[static_cast<std::size_t>(index)];
  HMENU sub = item.sub;
  // The low word carries the item's position in the parent menu.
  Notify(s, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(static_cast<WORD>(index), FALSE));
  // The submenu is placed at the parent's right edge, level with the item: a parent top of 100 and
  // an item top of 40 give y 141, the 1 covering the parent's border.
  OpenWindow(s, sub, level, wr.right, wr.top + 1 + ir.top);
}

void Hilite(MenuSession& s, HWND window, int index) {
  MenuWindowState* ms = StateOf(window);
  Menu* menu = ms == nullptr ? nullptr : FromHandle(ms->menu);
  if (menu == nullptr) return;
  // An unchanged index means no repaint and no notification.
  if (ms->hilite == index) return;
  ms->hilite = index;
  InvalidateRect(window, nullptr, TRUE);
  // Any deeper submenu closes on every change; a popup item reopens its own below.
  CloseFrom(s, ms->level + 1);
  if (index < 0 || index >= static_cast<int>(menu->items.size())) return;
  const MenuItem& item = menu->items[static_cast<std::size_t>(index)];
  // WM_MENUSELECT carries the item position for popups and the command id otherwise, with type and
  // state bits truncated to a WORD in the high word. An index of -1 clears the highlight without
  // notifying.
  UINT id = (item.type & MF_POPUP) != 0 ? static_cast<UINT>(index) : item.id;
  Notify(s, WM_MENUSELECT, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(item.type | item.state)),
         reinterpret_cast<LPARAM>(ms->menu));
  if ((item.type & MF_POPUP) != 0) OpenSubmenu(s, window, index);
}

// The session window and item under a screen point, innermost first.
bool HitItem(MenuSession& s, POINT screen, HWND* window, int* index) {
  // Walking innermost first lets a submenu that overlaps its parent win the hit.
  for (auto it = s.windows.rbegin(); it != s.windows.rend(); ++it) {
    RECT wr{};
    GetWindowRect(*it, &wr);
    if (!PtInRect(&wr, screen)) continue;
    *window = *it;
    *index = -1;
    MenuWindowState* ms = StateOf(*it);
    Menu* menu = ms == nullptr ? nullptr : FromHandle(ms->menu);
    if (menu == nullptr) return true;
    POINT client = screen;
    ScreenToClient(*it, &client);
    std::vector<RECT> rects = ItemRects(*menu, wr.right - wr.left);
    for (std::size_t i = 0; i < rects.size(); ++i) {
      // Rows do not overlap, so at most one index matches.
      if (client.y >= rects[i].top && client.y < rects[i].bottom) *index = static_cast<int>(i);
    }
    return true;
  }
  return false;
}

void Activate(MenuSession& s, HWND window, int index) {
  MenuWindowState* ms = StateOf(window);
  Menu* menu = ms == nullptr ? nullptr : FromHandle(ms->menu);
  if (menu == nullptr || index < 0 || index >= static_cast<int>(menu->items.size())) return;
  const MenuItem& item = menu->items[static_cast<std::size_t>(index)];
  // Separators and disabled items ignore activation. A popup item opens its submenu instead of
  // ending the session.
  if (!Selectable(item) || !Enabled(item)) return;
  if ((item.type & MF_POPUP) != 0) {
    OpenSubmenu(s, window, index);
    return;
  }
  End(s, item.id);
}

void Key(MenuSession& s, UINT key) {
  if (s.windows.empty()) return;
  // Keys act on the innermost open window only.
  HWND window = s.windows.back();
  MenuWindowState* ms = StateOf(window);
  Menu* menu = ms == nullptr ? nullptr : FromHandle(ms->menu);
  if (menu == nullptr) return;
  int n = static_cast<int>(menu->items.size());
  switch (key) {
    case VK_ESCAPE:
      // Escape closes the innermost submenu, or at the top level ends the session with nothing
      // chosen. Left only closes submenus.
      if (ms->level > 0) {
        CloseFrom(s, ms->level);
      } else {
        End(s, 0);
      }
      return;
    case VK_LEFT:
      if (ms->level > 0) CloseFrom(s, ms->level);
      return;
    case VK_UP:
    case VK_DOWN: {
      if (n == 0) return;
      int step = key == VK_DOWN ? 1 : -1;
      int at = ms->hilite;
      for (int k = 0; k < n; ++k) {
        // Wraps and skips separators. With three items and item 2 highlighted, Down goes to 0.
        // With nothing highlighted, Down starts at 0 and Up at n - 1. If every item is a
        // separator, the last one tried gets highlighted.
        at = at < 0 ? (step > 0 ? 0 : n - 1) : (at + step + n) % n;
        if (Selectable(menu->items[static_cast<std::size_t>(at)])) break;
      }
      ms->hilite = -2;  // let Hilite report the move even onto the same item
      Hilite(s, window, at);
      return;
    }
    case VK_RIGHT:
      if (ms->hilite >= 0 && ms->hilite < n &&
          (menu->items[static_cast<std::size_t>(ms->hilite)].type & MF_POPUP) != 0) {
        OpenSubmenu(s, window, ms->hilite);
      }
      return;
    case VK_RETURN:
      // A hilite of -1 makes Activate do nothing.
      Activate(s, window, ms->hilite);
      return;
    default:
      return;
  }
}

void Handle(MenuSession& s, MSG& msg) {
  switch (msg.message) {
    // Key-down messages go straight to Key instead of being dispatched, and the matching key-up
    // and character messages are dropped.
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      Key(s, static_cast<UINT>(msg.wParam));
      return;
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR:
      return;
    default:
      // Everything else, mouse messages for the menu windows included, is dispatched normally.
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
  }
}

}  // namespace

LRESULT MenuWindowProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  // Creation attaches the state built from MenuCreate. Returning FALSE when there is no window
  // record or no create data aborts CreateWindowExW.
  if (message == WM_NCCREATE) {
    auto w = Find(hwnd);
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    auto* create = cs == nullptr ? nullptr : static_cast<MenuCreate*>(cs->lpCreateParams);
    if (!w || create == nullptr) return FALSE;
    auto state = std::make_unique<MenuWindowState>();
    state->menu = create->menu;
    state->session = create->session;
    state->level = create->level;
    w->control = std::move(state);
    return DefWindowProcW(hwnd, message, wp, lp);
  }
  MenuWindowState* ms = StateOf(hwnd);
  // Windows without a session fall back to default handling.
  if (ms == nullptr || ms->session == nullptr) return DefWindowProcW(hwnd, message, wp, lp);
  MenuSession& s = *ms->session;
  POINT screen{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  switch (message) {
    case WM_MOUSEMOVE: {
      // The top window holds capture, so a mouse message may name a window other than the one
      // under the cursor. The point is converted to screen coordinates and hit-tested across all
      // session windows.
      ClientToScreen(hwnd, &screen);
      HWND window = nullptr;
      int index = -1;
      if (HitItem(s, screen, &window, &index) && index >= 0) Hilite(s, window, index);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      ClientToScreen(hwnd, &screen);
      HWND window = nullptr;
      int index = -1;
      // A press outside every menu window cancels; a press inside does nothing until release.
      if (!HitItem(s, screen, &window, &index)) End(s, 0);
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      ClientToScreen(hwnd, &screen);
      HWND window = nullptr;
      int index = -1;
      // Selection happens on release over an item.
      if (HitItem(s, screen, &window, &index) && index >= 0) Activate(s, window, index);
      return 0;
    }
    case WM_KEYDOWN:
      Key(s, static_cast<UINT>(wp));
      return 0;
    case WM_PAINT:
      // Nothing is drawn here; validating stops WM_PAINT from being generated again.
      ValidateRect(hwnd, nullptr);
      return 0;
    case MN_GETHMENU:
      return reinterpret_cast<LRESULT>(ms->menu);
    default:
      return DefWindowProcW(hwnd, message, wp, lp);
  }
}

HMENU OpenPopupMenu() { return t_session == nullptr ? nullptr : t_session->top; }

// Returns a copy of the window list, empty outside a session.
std::vector<HWND> OpenMenuWindows() { return t_session == nullptr ? std::vector<HWND>() : t_session->windows; }

// Searches only the current thread's session and gives null when the menu is not shown.
HWND MenuWindowOf(HMENU menu) {
  if (t_session == nullptr) return nullptr;
  for (HWND w : t_session->windows) {
    MenuWindowState* ms = StateOf(w);
    if (ms != nullptr && ms->menu == menu) return w;
  }
  return nullptr;
}

bool MenuItemScreenRect(HMENU handle, int position, RECT* rect) {
  HWND window = MenuWindowOf(handle);
  Menu* menu = FromHandle(handle);
  if (window == nullptr || menu == nullptr || rect == nullptr || position < 0 ||
      position >= static_cast<int>(menu->items.size())) {
    return false;
  }
  RECT client{};
  GetClientRect(window, &client);
  *rect = ItemRects(*menu, client.right)[static_cast<std::size_t>(position)];
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  OffsetRect(rect, origin.x, origin.y);
  return true;
}

}  // namespace quorvia::ui

using namespace quorvia::ui;

HMENU CreatePopupMenu() { return NewMenu(); }

HMENU CreateMenu() { return NewMenu(); }

BOOL DestroyMenu(HMENU menu) {
  // Destroys submenus too. An invalid handle sets ERROR_INVALID_MENU_HANDLE.
  if (!FromHandle(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  DestroyMenuTree(menu);
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return FromHandle(menu) != nullptr ? TRUE : FALSE; }

BOOL AppendMenuW(HMENU handle, UINT flags, UINT_PTR item, LPCWSTR text) {
  Menu* menu = FromHandle(handle);
  // A popup item must name a live menu, which becomes part of this menu's tree.
  if (menu == nullptr || ((flags & MF_POPUP) != 0 && !FromHandle(reinterpret_cast<HMENU>(item)))) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  menu->items.push_back(MakeItem(flags, item, text));
  return TRUE;
}

BOOL InsertMenuW(HMENU handle, UINT position, UINT flags, UINT_PTR item, LPCWSTR text) {
  Menu* menu = FromHandle(handle);
  if (menu == nullptr || ((flags & MF_POPUP) != 0 && !FromHandle(reinterpret_cast<HMENU>(item)))) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  MenuItem made = MakeItem(flags, item, text);
  if ((flags & MF_BYPOSITION) != 0) {
    // Positions past the end append.
    std::size_t at = position >= menu->items.size() ? menu->items.size() : position;
    menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at), made);
    return TRUE;
  }
  Menu* where = nullptr;
  int index = 0;
  // By command, the new item goes before the found item in whichever menu holds it, possibly a
  // submenu.
  if (!Locate(handle, position, flags, &where, &index)) return FALSE;
  where->items.insert(where->items.begin() + index, made);
  return TRUE;
}

BOOL InsertMenuItemW(HMENU handle, UINT item, BOOL by_position, const MENUITEMINFOW* info) {
  Menu* menu = FromHandle(handle);
  if (menu == nullptr || info == nullptr) return FALSE;
  MenuItem made;
  // fType can set only the separator, bitmap and owner-draw bits; MF_POPUP comes only from a
  // non-null hSubMenu.
  if ((info->fMask & (MIIM_FTYPE | MIIM_TYPE)) != 0) made.type = info->fType & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW);
  if ((info->fMask & MIIM_STATE) != 0) made.state = info->fState & kStateBits;
  if ((info->fMask & MIIM_ID) != 0) made.id = info->wID;
  if ((info->fMask & MIIM_SUBMENU) != 0 && info->hSubMenu != nullptr) {
    if (!FromHandle(info->hSubMenu)) return FALSE;
    made.type |= MF_POPUP;
    made.sub = info->hSubMenu;
  }
  if ((info->fMask & MIIM_DATA) != 0) made.data = info->dwItemData;
  // Text is taken only for string items, once the type is known.
  if ((info->fMask & (MIIM_STRING | MIIM_TYPE)) != 0 && (made.type & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) == 0) {
    made.text = Text(info->dwTypeData);
  }
  // Same clamping and by-command placement as InsertMenuW.
  if (by_position) {
    std::size_t at = item >= menu->items.size() ? menu->items.size() : item;
    menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at), made);
    return TRUE;
  }
  Menu* where = nullptr;
  int index = 0;
  if (!Locate(handle, item, MF_BYCOMMAND, &where, &index)) return FALSE;
  where->items.insert(where->items.begin() + index, made);
  return TRUE;
}

BOOL ModifyMenuW(HMENU handle, UINT position, UINT flags, UINT_PTR item, LPCWSTR text) {
  Menu* where = nullptr;
  int index = 0;
  if (!Locate(handle, position, flags, &where, &index)) return FALSE;
  if ((flags & MF_POPUP) != 0 && !FromHandle(reinterpret_cast<HMENU>(item))) return FALSE;
  MenuItem& old = where->items[static_cast<std::size_t>(index)];
  // The old submenu is destroyed only when the new item does not keep it. Replacing a popup with a
  // command item frees its tree; giving the same submenu again does not.
  HMENU old_sub = (old.type & MF_POPUP) != 0 ? old.sub : nullptr;
  old = MakeItem(flags, item, text);
  if (old_sub != nullptr && old.sub != old_sub) DestroyMenuTree(old_sub);
  return TRUE;
}

BOOL GetMenuItemInfoW(HMENU handle, UINT item, BOOL by_position, MENUITEMINFOW* info) {
  Menu* where = nullptr;
  int index = 0;
  if (info == nullptr || !Locate(handle, item, by_position ? MF_BYPOSITION : MF_BYCOMMAND, &where, &index)) {
    return FALSE;
  }
  const MenuItem& m = where->items[static_cast<std::size_t>(index)];
  // MF_POPUP is hidden from fType; the submenu is reported through hSubMenu.
  if ((info->fMask & (MIIM_FTYPE | MIIM_TYPE)) != 0) info->fType = m.type & ~MF_POPUP;
  if ((info->fMask & MIIM_STATE) != 0) info->fState = m.state;
  if ((info->fMask & MIIM_ID) != 0) info->wID = m.id;
  if ((info->fMask & MIIM_SUBMENU) != 0) info->hSubMenu = (m.type & MF_POPUP) != 0 ? m.sub : nullptr;
  if ((info->fMask & MIIM_DATA) != 0) info->dwItemData = m.data;
  if ((info->fMask & (MIIM_STRING | MIIM_TYPE)) != 0) {
    // A null buffer or a zero cch only queries. Either way, cch comes back as the text length
    // without a terminator.
    if (info->dwTypeData != nullptr && info->cch > 0) {
      CopyText(m.text, info->dwTypeData, static_cast<int>(info->cch));
    }
    info->cch = static_cast<UINT>(m.text.size());
  }
  return TRUE;
}

BOOL SetMenuItemInfoW(HMENU handle, UINT item, BOOL by_position, const MENUITEMINFOW* info) {
  Menu* where = nullptr;
  int index = 0;
  if (info == nullptr || !Locate(handle, item, by_position ? MF_BYPOSITION : MF_BYCOMMAND, &where, &index)) {
    return FALSE;
  }
  MenuItem& m = where->items[static_cast<std::size_t>(index)];
  if ((info->fMask & (MIIM_FTYPE | MIIM_TYPE)) != 0) {
    // MF_POPUP survives a type change; only MIIM_SUBMENU sets or clears it.
    m.type = (m.type & MF_POPUP) | (info->fType & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW));
  }
  if ((info->fMask & MIIM_STATE) != 0) m.state = info->fState & kStateBits;
  if ((info->fMask & MIIM_ID) != 0) m.id = info->wID;
  if ((info->fMask & MIIM_SUBMENU) != 0) {
    if (info->hSubMenu != nullptr && !FromHandle(info->hSubMenu)) return FALSE;
    m.sub = info->hSubMenu;
    // A null hSubMenu turns the item back into a command item, and the previous submenu is not
    // destroyed here.
    m.type = info->hSubMenu != nullptr ? (m.type | MF_POPUP) : (m.type & ~MF_POPUP);
  }
  if ((info->fMask & MIIM_DATA) != 0) m.data = info->dwItemData;
  if ((info->fMask & (MIIM_STRING | MIIM_TYPE)) != 0 && (m.type & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) == 0) {
    m.text = Text(info->dwTypeData);
  }
  return TRUE;
}

BOOL RemoveMenu(HMENU handle, UINT position, UINT flags) {
  Menu* where = nullptr;
  int index = 0;
  // Unlike DeleteMenu, removing a popup leaves its submenu alive for the caller.
  if (!Locate(handle, position, flags, &where, &index)) return FALSE;
  where->items.erase(where->items.begin() + index);
  return TRUE;
}

BOOL DeleteMenu(HMENU handle, UINT position, UINT flags) {
  Menu* where = nullptr;
  int index = 0;
  if (!Locate(handle, position, flags, &where, &index)) return FALSE;
  // The handle is read before the erase, which invalidates the item reference, and its tree is
  // destroyed after.
  HMENU sub = (where->items[static_cast<std::size_t>(index)].type & MF_POPUP) != 0
                  ? where->items[static_cast<std::size_t>(index)].sub
                  : nullptr;
  where->items.erase(where->items.begin() + index);
  if (sub != nullptr) DestroyMenuTree(sub);
  return TRUE;
}

BOOL EnableMenuItem(HMENU handle, UINT item, UINT flags) {
  Menu* where = nullptr;
  int index = 0;
  // -1 if the item is not found; otherwise the previous MF_GRAYED and MF_DISABLED bits.
  if (!Locate(handle, item, flags, &where, &index)) return -1;
  MenuItem& m = where->items[static_cast<std::size_t>(index)];
  UINT previous = m.state & (MF_GRAYED | MF_DISABLED);
  // Both bits are replaced, so flags with neither clears both.
  m.state = (m.state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(previous);
}

DWORD CheckMenuItem(HMENU handle, UINT item, UINT flags) {
  Menu* where = nullptr;
  int index = 0;
  if (!Locate(handle, item, flags, &where, &index)) return static_cast<DWORD>(-1);
  MenuItem& m = where->items[static_cast<std::size_t>(index)];
  // MF_CHECKED in flags sets the check and its absence clears it. The previous bit is returned, or
  // -1 when the item is not found.
  DWORD previous = m.state & MF_CHECKED;
  m.state = (m.state & ~MF_CHECKED) | (flags & MF_CHECKED);
  return previous;
}

int GetMenuItemCount(HMENU handle) {
  Menu* menu = FromHandle(handle);
  if (menu == nullptr) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return -1;
  }
  return static_cast<int>(menu->items.size());
}

UINT GetMenuItemID(HMENU handle, int position) {
  Menu* menu = FromHandle(handle);
  if (menu == nullptr || position < 0 || position >= static_cast<int>(menu->items.size())) return static_cast<UINT>(-1);
  const MenuItem& m = menu->items[static_cast<std::size_t>(position)];
  // Popups have no command id and give -1, like a bad position.
  if ((m.type & MF_POPUP) != 0) return static_cast<UINT>(-1);
  return m.id;
}

HMENU GetSubMenu(HMENU handle, int position) {
  Menu* menu = FromHandle(handle);
  if (menu == nullptr || position < 0 || position >= static_cast<int>(menu->items.size())) return nullptr;
  const MenuItem& m = menu->items[static_cast<std::size_t>(position)];
  return (m.type & MF_POPUP) != 0 ? m.sub : nullptr;
}

UINT GetMenuState(HMENU handle, UINT item, UINT flags) {
  Menu* where = nullptr;
  int index = 0;
  if (!Locate(handle, item, flags, &where, &index)) return static_cast<UINT>(-1);
  const MenuItem& m = where->items[static_cast<std::size_t>(index)];
  UINT state = m.state | (m.type & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW));
  if ((m.type & MF_POPUP) != 0) {
    Menu* sub = FromHandle(m.sub);
    UINT count = sub == nullptr ? 0 : static_cast<UINT>(sub->items.size());
    // For popups, the submenu's item count sits from bit 8 up and the low flag byte below it:
    // three items and MF_GRAYED give (3 << 8) | MF_GRAYED | MF_POPUP.
    return (count << 8) | (state & 0xFF) | MF_POPUP;
  }
  return state;
}

int GetMenuStringW(HMENU handle, UINT item, LPWSTR buffer, int size, UINT flags) {
  Menu* where = nullptr;
  int index = 0;
  if (!Locate(handle, item, flags, &where, &index)) return 0;
  const std::u16string& text = where->items[static_cast<std::size_t>(index)].text;
  // A null buffer or a non-positive size returns the text length alone.
  if (buffer == nullptr || size <= 0) return static_cast<int>(text.size());
  return CopyText(text, buffer, size);
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  // The reserved argument and the rectangle are ignored.
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

BOOL TrackPopupMenuEx(HMENU handle, UINT flags, int x, int y, HWND owner, const TPMPARAMS*) {
  Menu* menu = quorvia::ui::FromHandle(handle);
  if (menu == nullptr) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  // If a session already runs on this thread, or FindOwn rejects the owner, the call fails before
  // any notification.
  if (!FindOwn(owner) || t_session != nullptr) return FALSE;
  MenuSession session;
  session.top = handle;
  session.owner = owner;
  session.flags = flags;
  Notify(session, WM_ENTERMENULOOP, TRUE, 0);
  // Sent before sizing, so the owner can change the menu. It is looked up again because the owner
  // may also destroy it, and an empty menu ends without opening.
  Notify(session, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(handle), MAKELPARAM(0, FALSE));
  menu = quorvia::ui::FromHandle(handle);
  if (menu == nullptr || menu->items.empty()) {
    Notify(session, WM_EXITMENULOOP, TRUE, 0);
    return FALSE;
  }
  SIZE size = ClientSize(*menu);
  int width = size.cx + 2;
  int height = size.cy + 2;
  // Alignment shifts the origin by the full window size: width 100 with TPM_RIGHTALIGN at x 500
  // opens at x 400.
  if ((flags & TPM_RIGHTALIGN) != 0) x -= width;
  if ((flags & TPM_CENTERALIGN) != 0) x -= width / 2;
  if ((flags & TPM_BOTTOMALIGN) != 0) y -= height;
  if ((flags & TPM_VCENTERALIGN) != 0) y -= height / 2;

  // Set before OpenWindow and cleared on every exit, so the window queries see this session only
  // while it runs.
  t_session = &session;
  HWND top = OpenWindow(session, handle, 0, x, y);
  if (top == nullptr) {
    t_session = nullptr;
    return FALSE;
  }
  // Capture sends all mouse input to the top window, whose procedure hit-tests across every
  // session window.
  HWND old_capture = SetCapture(top);
  (void)old_capture;
  LoopFrame frame;
  frame.kind = LoopFrame::Kind::kMenu;
  frame.window = top;
  frame.handle = [&session](MSG& msg) { Handle(session, msg); };
  // The loop stops once End has run or every menu window has closed. An unattended loop ends with
  // nothing chosen.
  frame.ended = [&session] { return session.ended || session.windows.empty(); };
  frame.unattended = [&session] { End(session, 0); };
  RunNestedLoop(frame);

  CloseFrom(session, 0);
  // Capture is released only if this session still holds it or nobody does.
  if (GetCapture() == top || GetCapture() == nullptr) ReleaseCapture();
  t_session = nullptr;
  // Windows that close without End count as no choice.
  UINT chosen = session.ended ? session.chosen : 0;
  Notify(session, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(handle), 0);
  Notify(session, WM_EXITMENULOOP, TRUE, 0);
  // With TPM_RETURNCMD, the chosen id (0 when cancelled) is the return value. Otherwise a non-zero
  // choice is posted as WM_COMMAND to a still-live owner, and TRUE is returned.
  if ((flags & TPM_RETURNCMD) != 0) return static_cast<BOOL>(chosen);
  if (chosen != 0 && IsWindow(owner)) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
  return TRUE;
}
