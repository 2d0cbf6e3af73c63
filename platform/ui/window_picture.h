// Pictures of windows: a window with its visible children, and the popup
// menus open on the calling thread, drawn into a PNG file with cairo.
//
// Every shape is placed from the window system's own answers (window
// rectangles, TB_GETITEMRECT, RB_GETRECT, MenuItemScreenRect), so what a
// test measures through messages is what the picture shows. Shapes are drawn
// without anti-aliasing; only the letters of texts are smoothed.
//
// Colours are the system colours of gdi.h: face COLOR_BTNFACE, edges
// COLOR_BTNHIGHLIGHT (light) and COLOR_BTNSHADOW (dark), text COLOR_BTNTEXT,
// grayed text COLOR_GRAYTEXT. Geometry, relative to the rectangle named:
//
//   toolbar button r (TB_GETITEMRECT):
//     hot: a raised 1 px edge (light top and left row, dark bottom and
//       right row); a split button has two, the face [left, right - 14) and
//       the arrow part [right - 14, right);
//     pressed or checked: a sunken 1 px edge (dark top and left, light bottom
//       and right); checked also fills the inside with kCheckedFill;
//     image: at (left + cxPad / 2, top + (height - image height) / 2), one
//       pixel right and down while pressed; pixels of the image list's mask
//       colour stay transparent; a disabled button without a disabled image
//       list shows the image grey;
//     caption: after the image and 4 px (or from left + cxPad / 2 without
//       an image), vertically centred, one character cell per UTF-16 unit
//       in the toolbar font's fixed metrics;
//     drop-down arrow (split and whole drop-down buttons): a black triangle
//       of rows 5, 3 and 1 px wide, its top row at
//       (right - 10, top + (height - 3) / 2);
//     separator: a dark column at left + width / 2 - 1 and a light one
//       right of it, from top + 2 to bottom - 2.
//   rebar band (RB_GETRECT) with a gripper: a raised bar 3 px wide at
//     left + 2, from top + 2 to bottom - 2.
//   menu window: white inside a 1 px dark border; per item (its
//     MenuItemScreenRect):
//     text from left + 20, vertically centred, grey when grayed;
//     check mark: kCheckMark, its top-left cell at (left + 6, top + 7);
//     separator: a dark row at top + 3 and a light one below it, from
//       left + 2 to right - 2.
#pragma once

#include <string>

#include "platform/api.h"
#include "platform/com/types.h"
#include "platform/ui/window.h"

namespace quorvia::ui {

// The inside of a checked toolbar button: between the face and white.
constexpr COLORREF kCheckedFill = RGB(248, 248, 248);

// The check mark of a checked menu item, 7 x 6 cells, '#' drawn black.
constexpr const char* kCheckMark[6] = {
    "......#",
    ".....##",
    "#...##.",
    "##.##..",
    ".###...",
    "..#....",
};

// Writes the picture of `window` and of the open popup menus to `path`.
// The picture covers the union of their screen rectangles; its top-left
// pixel is the screen point stored in `*origin` (when not null). False, with
// a reason in `*error`, when the window is not one or the file cannot be
// written.
QUORVIA_PLATFORM_API bool WriteWindowPicture(HWND window, const std::string& path, POINT* origin,
                                             std::string* error);

}  // namespace quorvia::ui
