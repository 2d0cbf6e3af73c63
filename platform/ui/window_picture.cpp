/*
 * Draws a window and any open menu windows into a PNG file by repainting them with cairo from each
 * window's current state, not by copying screen pixels. WriteWindowPicture takes the union of the
 * window's and the menus' screen rectangles, creates an RGB24 surface of that size painted white,
 * then lets DrawTree walk the window tree and pick a painter by class name; menu windows are
 * painted last. Every painter works in screen coordinates and draws only through Fill, Text or
 * Image, which subtract the Canvas origin to reach surface pixels. The origin is handed back so
 * picture pixels can be mapped to screen points.
 */
#include "platform/ui/window_picture.h"

#include <cairo.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/convert.h"
#include "platform/ui/gdi.h"
#include "platform/ui/image_list.h"
#include "platform/ui/menu.h"
#include "platform/ui/rebar.h"
#include "platform/ui/toolbar.h"

namespace quorvia::ui {

namespace {

// The drawing surface and where the picture's top-left pixel lies on screen.
struct Canvas {
  // Created and destroyed by WriteWindowPicture; the helpers only draw through cr.
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  // Screen point of surface pixel (0,0); every helper subtracts it from its screen coordinates.
  POINT origin{0, 0};
};

// COLORREF keeps red in the low byte, then green, then blue: 0x00FF8000 gives red 0, green 128/255
// ≈ 0.502, blue 1.
double Red(COLORREF c) { return (c & 0xFF) / 255.0; }
double Green(COLORREF c) { return ((c >> 8) & 0xFF) / 255.0; }
double Blue(COLORREF c) { return ((c >> 16) & 0xFF) / 255.0; }

// A filled rectangle in screen coordinates.
void Fill(Canvas& c, int x, int y, int width, int height, COLORREF colour) {
  // Zero or negative sizes draw nothing, so callers may pass derived sizes such as height - 4 on a
  // short button without checking.
  if (width <= 0 || height <= 0) return;
  cairo_set_source_rgb(c.cr, Red(colour), Green(colour), Blue(colour));
  // Antialiasing is off for the context, so integer coordinates fill whole pixels.
  cairo_rectangle(c.cr, x - c.origin.x, y - c.origin.y, width, height);
  cairo_fill(c.cr);
}

void FillRect(Canvas& c, const RECT& r, COLORREF colour) {
  Fill(c, r.left, r.top, r.right - r.left, r.bottom - r.top, colour);
}

// A 1 px edge around a rectangle: `top_left` on its top row and left
// column, `bottom_right` on its bottom row and right column.
void Edge(Canvas& c, const RECT& r, COLORREF top_left, COLORREF bottom_right) {
  // The bottom and right strips are drawn last, so bottom_right owns the bottom-left and top-right
  // corner pixels.
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  Fill(c, r.left, r.top, width, 1, top_left);
  Fill(c, r.left, r.top, 1, height, top_left);
  Fill(c, r.left, r.bottom - 1, width, 1, bottom_right);
  Fill(c, r.right - 1, r.top, 1, height, bottom_right);
}

// Raised puts the light colour top and left and the dark one bottom and right; Sunken swaps them.
void Raised(Canvas& c, const RECT& r) { Edge(c, r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW)); }
void Sunken(Canvas& c, const RECT& r) { Edge(c, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT)); }

// The drop-down triangle: rows 5, 3 and 1 px wide, top row at (x, y).
void DownArrow(Canvas& c, int x, int y, COLORREF colour) {
  // Row 0 is 5 px at x, row 1 is 3 px at x+1, row 2 is 1 px at x+2, so the tip lies at (x+2, y+2).
  for (int row = 0; row < 3; ++row) Fill(c, x + row, y + row, 5 - 2 * row, 1, colour);
}

// A text in the fixed metrics of a font: one cell per UTF-16 unit, each
// letter centred in its cell; `top` is the top of the cell row.
void Text(Canvas& c, HFONT font, std::u16string_view text, int left, int top, COLORREF colour) {
  if (text.empty()) return;
  LOGFONTW logical{};
  // A null font falls back to the stock GUI font; menu text passes nullptr.
  HFONT used = font != nullptr ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  GetObjectW(used, sizeof logical, &logical);
  // The cell starts at 8 by 13 px, and FontMetrics may replace it from the logical font.
  int cell_width = 8;
  int cell_height = 13;
  FontMetrics(logical, &cell_width, &cell_height);

  // Saving and restoring keeps the font, options and colour set here out of later drawing.
  cairo_save(c.cr);
  cairo_select_font_face(c.cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         logical.lfWeight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  // A 13 px cell gives an 11 px font.
  cairo_set_font_size(c.cr, cell_height - 2);
  // Glyphs get grey antialiasing while shapes drawn elsewhere stay unsmoothed.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(c.cr, options);
  cairo_font_options_destroy(options);
  cairo_set_source_rgb(c.cr, Red(colour), Green(colour), Blue(colour));
  cairo_font_extents_t font_extents{};
  cairo_font_extents(c.cr, &font_extents);
  // Centres the ascent-descent box in the cell: cell 13, ascent 10, descent 3 puts the baseline at
  // top + (13+10-3)/2 = top + 10.
  const double baseline = top - c.origin.y + (cell_height + font_extents.ascent - font_extents.descent) / 2.0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Units that convert to nothing, and spaces, are skipped but keep their cell, so later letters
    // stay in their columns.
    std::string letter = Utf16ToUtf8(text.substr(i, 1));
    if (letter.empty() || letter == " ") continue;
    cairo_text_extents_t extents{};
    cairo_text_extents(c.cr, letter.c_str(), &extents);
    // Cell i starts i * cell_width in; a letter advancing 6 px in an 8 px cell is drawn 1 px into
    // it.
    const double cell_left = left - c.origin.x + static_cast<double>(i) * cell_width;
    cairo_move_to(c.cr, cell_left + (cell_width - extents.x_advance) / 2.0, baseline);
    cairo_show_text(c.cr, letter.c_str());
  }
  cairo_restore(c.cr);
}

// One image of an image list at a screen point; pixels of the list's mask
// colour are left out (transparent). A grey image takes the disabled look of
// GrayPixel.
void Image(Canvas& c, HIMAGELIST list, int index, int x, int y, bool grey) {
  int width = 0;
  int height = 0;
  // A null list, a failed size query or an empty size draws nothing.
  if (list == nullptr || !ImageList_GetIconSize(list, &width, &height) || width <= 0 || height <= 0) return;
  std::vector<COLORREF> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  // The pixels are read below row by row, width per row; a failed read draws nothing.
  if (!ImageListPixels(list, index, pixels.data(), static_cast<int>(pixels.size()))) return;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      COLORREF pixel = pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + column];
      // CLR_NONE pixels are skipped so whatever lies beneath shows through.
      if (pixel == CLR_NONE) continue;
      if (grey) pixel = GrayPixel(pixel);
      Fill(c, x + column, y + row, 1, 1, pixel);
    }
  }
}

// The whole window rectangle, frame included, in screen coordinates.
RECT ScreenRect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

// A rectangle of a window's client area, in screen coordinates.
RECT ToScreen(HWND window, RECT r) {
  // Converts the client origin to screen, then shifts the rectangle by it.
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  OffsetRect(&r, origin.x, origin.y);
  return r;
}

std::u16string WindowText(HWND window) {
  // The buffer holds the terminating null; the result is trimmed to the count actually copied,
  // with a negative count read as 0.
  int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  int got = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  return text;
}

HFONT FontOf(HWND window) { return reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)); }

std::u16string ClassOf(HWND window) {
  char16_t name[64] = {};
  // A negative length gives an empty name, which matches no painter.
  int length = GetClassNameW(window, name, 64);
  return std::u16string(name, static_cast<std::size_t>(std::max(length, 0)));
}

void DrawToolbarButton(Canvas& c, HWND toolbar, int index, int hot) {
  TBBUTTON button{};
  RECT r{};
  // Buttons whose data or rectangle the toolbar cannot report are skipped.
  if (!SendMessageW(toolbar, TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&button)) ||
      !SendMessageW(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r))) {
    return;
  }
  // Hidden buttons and zero-width rectangles are not drawn.
  if ((button.fsState & TBSTATE_HIDDEN) != 0 || r.right <= r.left) return;
  r = ToScreen(toolbar, r);
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;

  if ((button.fsStyle & BTNS_SEP) != 0) {
    // A dark and a light line at the centre, 2 px in from top and bottom: width 8 at left 100 puts
    // them at x 103 and 104.
    Fill(c, r.left + width / 2 - 1, r.top + 2, 1, height - 4, GetSysColor(COLOR_BTNSHADOW));
    Fill(c, r.left + width / 2, r.top + 2, 1, height - 4, GetSysColor(COLOR_BTNHIGHLIGHT));
    return;
  }

  const DWORD ex_style = static_cast<DWORD>(SendMessageW(toolbar, TB_GETEXTENDEDSTYLE, 0, 0));
  const DWORD style = static_cast<DWORD>(GetWindowLongW(toolbar, GWL_STYLE));
  const bool enabled = (button.fsState & TBSTATE_ENABLED) != 0;
  const bool pressed = (button.fsState & TBSTATE_PRESSED) != 0;
  const bool checked = (button.fsState & TBSTATE_CHECKED) != 0;
  // A split look needs both the drop-down style and the toolbar's separate-arrow style; a
  // whole-dropdown button gets the arrow without the split.
  const bool split = (button.fsStyle & BTNS_DROPDOWN) != 0 && (ex_style & TBSTYLE_EX_DRAWDDARROWS) != 0;
  const bool arrow = split || (button.fsStyle & BTNS_WHOLEDROPDOWN) != 0;

  // The checked fill goes first so the sunken edge is drawn over it.
  if (checked) FillRect(c, r, kCheckedFill);
  // Pressed or checked buttons look sunken; the hot button looks raised only when enabled, and a
  // split one as two boxes, the arrow part kToolbarArrowWidth wide.
  if (pressed || checked) {
    Sunken(c, r);
  } else if (index == hot && enabled) {
    if (split) {
      Raised(c, RECT{r.left, r.top, r.right - kToolbarArrowWidth, r.bottom});
      Raised(c, RECT{r.right - kToolbarArrowWidth, r.top, r.right, r.bottom});
    } else {
      Raised(c, r);
    }
  }

  const LRESULT padding = SendMessageW(toolbar, TB_GETPADDING, 0, 0);
  // The low word is the horizontal padding, half of which indents the content: padding 7 gives 3
  // px.
  const int cx_pad = LOWORD(static_cast<DWORD>(padding));
  // Pressed content shifts 1 px right and down.
  const int offset = pressed ? 1 : 0;
  int content_left = r.left + cx_pad / 2;
  if (button.iBitmap >= 0) {
    HIMAGELIST normal = reinterpret_cast<HIMAGELIST>(SendMessageW(toolbar, TB_GETIMAGELIST, 0, 0));
    HIMAGELIST disabled = reinterpret_cast<HIMAGELIST>(SendMessageW(toolbar, TB_GETDISABLEDIMAGELIST, 0, 0));
    HIMAGELIST hot_list = reinterpret_cast<HIMAGELIST>(SendMessageW(toolbar, TB_GETHOTIMAGELIST, 0, 0));
    HIMAGELIST list = normal;
    // The hot list wins for the hot enabled button and the disabled list for a disabled one; a
    // disabled button without a disabled list gets its normal image greyed.
    if (!enabled && disabled != nullptr) list = disabled;
    if (index == hot && enabled && hot_list != nullptr) list = hot_list;
    int image_width = 0;
    int image_height = 0;
    if (list != nullptr && ImageList_GetIconSize(list, &image_width, &image_height)) {
      Image(c, list, button.iBitmap, content_left + offset, r.top + (height - image_height) / 2 + offset,
            !enabled && list == normal);
      // Text starts 4 px past the image.
      content_left += image_width + 4;
    }
  }

  // Text appears only on list-style toolbars and, with mixed buttons, only on buttons marked to
  // show it.
  const bool shows_text =
      (style & TBSTYLE_LIST) != 0 && ((ex_style & TBSTYLE_EX_MIXEDBUTTONS) == 0 || (button.fsStyle & BTNS_SHOWTEXT) != 0);
  if (shows_text) {
    char16_t text[512] = {};
    LRESULT length = SendMessageW(toolbar, TB_GETBUTTONTEXTW, static_cast<WPARAM>(button.idCommand),
                                  reinterpret_cast<LPARAM>(text));
    // Text is looked up by command id; lengths of 0, below 0 or 512 and up draw no text.
    if (length > 0 && length < 512) {
      HFONT font = FontOf(toolbar);
      Text(c, font, std::u16string_view(text, static_cast<std::size_t>(length)), content_left + offset,
           r.top + (height - TextHeight(font)) / 2 + offset, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    }
  }

  if (arrow) {
    // The arrow sits 10 px in from the right edge, its 3 rows centred from (height - 3) / 2.
    DownArrow(c, r.right - 10, r.top + (height - 3) / 2, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  }
}

void DrawToolbar(Canvas& c, HWND toolbar) {
  // Transparent toolbars keep what their parent painted.
  if ((GetWindowLongW(toolbar, GWL_STYLE) & TBSTYLE_TRANSPARENT) == 0) {
    FillRect(c, ScreenRect(toolbar), GetSysColor(COLOR_BTNFACE));
  }
  const int count = static_cast<int>(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
  // A hot value that matches no index, such as -1, leaves every button flat.
  const int hot = static_cast<int>(SendMessageW(toolbar, TB_GETHOTITEM, 0, 0));
  for (int i = 0; i < count; ++i) DrawToolbarButton(c, toolbar, i, hot);
}

void DrawRebar(Canvas& c, HWND rebar) {
  // Each band gets a 3 px raised gripper from left+2 to left+5, inset 2 px top and bottom.
  FillRect(c, ScreenRect(rebar), GetSysColor(COLOR_BTNFACE));
  const int count = static_cast<int>(SendMessageW(rebar, RB_GETBANDCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    REBARBANDINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = RBBIM_STYLE;
    RECT r{};
    if (!SendMessageW(rebar, RB_GETBANDINFOW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&info)) ||
        !SendMessageW(rebar, RB_GETRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r))) {
      continue;
    }
    // Hidden bands, bands without grippers and bands under 5 px tall get no gripper.
    if ((info.fStyle & (RBBS_HIDDEN | RBBS_NOGRIPPER)) != 0 || r.bottom - r.top < 5) continue;
    r = ToScreen(rebar, r);
    Raised(c, RECT{r.left + 2, r.top + 2, r.left + 5, r.bottom - 2});
  }
}

void DrawEdit(Canvas& c, HWND edit) {
  RECT r = ScreenRect(edit);
  // A window-colour field with a 1 px shadow border all round; text 3 px in and centred, grey when
  // disabled.
  FillRect(c, r, GetSysColor(COLOR_WINDOW));
  Edge(c, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
  HFONT font = FontOf(edit);
  Text(c, font, WindowText(edit), r.left + 3, r.top + (r.bottom - r.top - TextHeight(font)) / 2,
       GetSysColor(IsWindowEnabled(edit) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
}

void DrawComboBox(Canvas& c, HWND combo) {
  RECT r = ScreenRect(combo);
  // The closed field: as high as an edit line, its arrow button at the right.
  HFONT font = FontOf(combo);
  // The field is text height plus 8 px tall, never taller than the window.
  RECT field{r.left, r.top, r.right, std::min<LONG>(r.bottom, r.top + TextHeight(font) + 8)};
  FillRect(c, field, GetSysColor(COLOR_WINDOW));
  Edge(c, field, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
  const int button = GetSystemMetrics(SM_CXVSCROLL);
  // The arrow button is SM_CXVSCROLL wide and sits inside the 1 px border.
  RECT arrow{field.right - 1 - button, field.top + 1, field.right - 1, field.bottom - 1};
  FillRect(c, arrow, GetSysColor(COLOR_BTNFACE));
  DownArrow(c, arrow.left + (button - 5) / 2, arrow.top + (arrow.bottom - arrow.top - 3) / 2,
            GetSysColor(COLOR_BTNTEXT));
  Text(c, font, WindowText(combo), field.left + 3, field.top + (field.bottom - field.top - TextHeight(font)) / 2,
       GetSysColor(COLOR_WINDOWTEXT));
}

void DrawStatic(Canvas& c, HWND label) {
  RECT r = ScreenRect(label);
  FillRect(c, r, GetSysColor(COLOR_BTNFACE));
  // Static text is drawn from the top-left corner without centring.
  Text(c, FontOf(label), WindowText(label), r.left, r.top, GetSysColor(COLOR_WINDOWTEXT));
}

// A window, then its visible children from the bottom of the z-order up.
void DrawTree(Canvas& c, HWND window) {
  // Returning here also hides every child of an invisible window.
  if (!IsWindowVisible(window)) return;
  const std::u16string name = ClassOf(window);
  if (name == TOOLBARCLASSNAMEW) {
    DrawToolbar(c, window);
  } else if (name == REBARCLASSNAMEW) {
    DrawRebar(c, window);
  } else if (name == u"Edit") {
    DrawEdit(c, window);
  } else if (name == u"ComboBox") {
    DrawComboBox(c, window);
  } else if (name == u"Static") {
    DrawStatic(c, window);
  } else {
    // Classes with no painter are filled in the button-face colour.
    FillRect(c, ScreenRect(window), GetSysColor(COLOR_BTNFACE));
  }
  if (name == u"ComboBox") return;  // its edit field is drawn with it
  // GW_HWNDNEXT goes from the top of the z-order down, so the list is drawn reversed to let higher
  // windows paint over lower ones.
  std::vector<HWND> children;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  for (auto it = children.rbegin(); it != children.rend(); ++it) DrawTree(c, *it);
}

void DrawMenuWindow(Canvas& c, HWND window) {
  // Items are drawn at the positions MenuItemScreenRect reports; items it cannot place are
  // skipped.
  HMENU menu = reinterpret_cast<HMENU>(SendMessageW(window, MN_GETHMENU, 0, 0));
  RECT r = ScreenRect(window);
  FillRect(c, r, GetSysColor(COLOR_WINDOW));
  Edge(c, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    RECT item{};
    if (!MenuItemScreenRect(menu, i, &item)) continue;
    const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    if ((state & MF_SEPARATOR) != 0) {
      // A dark line at item top+3 and a light one at top+4, inset 2 px each side.
      Fill(c, item.left + 2, item.top + 3, item.right - item.left - 4, 1, GetSysColor(COLOR_BTNSHADOW));
      Fill(c, item.left + 2, item.top + 4, item.right - item.left - 4, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
      continue;
    }
    const bool grayed = (state & (MF_GRAYED | MF_DISABLED)) != 0;
    const COLORREF ink = GetSysColor(grayed ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    if ((state & MF_CHECKED) != 0) {
      // kCheckMark is read as 6 rows by 7 columns; each '#' cell becomes a pixel from item.left+6,
      // item.top+7.
      for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 7; ++column) {
          if (kCheckMark[row][column] == '#') Fill(c, item.left + 6 + column, item.top + 7 + row, 1, 1, ink);
        }
      }
    }
    char16_t text[512] = {};
    // A negative length is read as empty; text starts 20 px in, centred with the default font.
    int length = GetMenuStringW(menu, static_cast<UINT>(i), text, 512, MF_BYPOSITION);
    Text(c, nullptr, std::u16string_view(text, static_cast<std::size_t>(std::max(length, 0))), item.left + 20,
         item.top + (item.bottom - item.top - TextHeight(nullptr)) / 2, ink);
    if ((state & MF_POPUP) != 0) {
      // A submenu: a small triangle pointing right.
      for (int column = 0; column < 3; ++column) {
        // Columns are 7, 5 and 3 px tall starting at top+6, +7, +8, forming a right-pointing
        // triangle.
        Fill(c, item.right - 12 + column, item.top + 6 + column, 1, 7 - 2 * column, ink);
      }
    }
  }
}

}  // namespace

// Returns false with *error set when the window is gone, its area is empty or too large, or the
// file cannot be written; origin may be null.
bool WriteWindowPicture(HWND window, const std::string& path, POINT* origin, std::string* error) {
  if (!IsWindow(window)) {
    *error = "no such window";
    return false;
  }
  // Bring every surface up to date first, as the screen would be.
  UpdateWindow(window);

  // A window at (100,100)-(500,400) with a menu at (450,380)-(600,500) gives bounds
  // (100,100)-(600,500), 500 by 400 px.
  RECT bounds = ScreenRect(window);
  const std::vector<HWND> menus = OpenMenuWindows();
  for (HWND menu : menus) {
    RECT r = ScreenRect(menu);
    bounds.left = std::min(bounds.left, r.left);
    bounds.top = std::min(bounds.top, r.top);
    bounds.right = std::max(bounds.right, r.right);
    bounds.bottom = std::max(bounds.bottom, r.bottom);
  }
  const int width = bounds.right - bounds.left;
  const int height = bounds.bottom - bounds.top;
  // Either side above 16384 px is refused before any surface is made.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    *error = "the window has no area to draw";
    return false;
  }

  Canvas c;
  c.origin = POINT{bounds.left, bounds.top};
  c.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  c.cr = cairo_create(c.surface);
  cairo_set_antialias(c.cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgb(c.cr, 1, 1, 1);
  cairo_paint(c.cr);

  // Menus are painted after the tree so they cover the windows beneath them.
  DrawTree(c, window);
  for (HWND menu : menus) DrawMenuWindow(c, menu);

  cairo_surface_flush(c.surface);
  cairo_status_t status = cairo_surface_write_to_png(c.surface, path.c_str());
  // The context and surface are freed whatever the write returned, before its status is checked.
  cairo_destroy(c.cr);
  cairo_surface_destroy(c.surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    *error = "cannot write " + path + ": " + cairo_status_to_string(status);
    return false;
  }
  // The origin is reported only after a successful write.
  if (origin != nullptr) *origin = c.origin;
  return true;
}

}  // namespace quorvia::ui
