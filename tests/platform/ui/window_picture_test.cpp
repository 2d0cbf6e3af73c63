// Pictures of windows: the toolbar's buttons and an open popup menu drawn
// where the window system says they are, checked pixel by pixel in the PNG
// read back.
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/ui/bitmap.h"
#include "platform/ui/gdi.h"
#include "platform/ui/image_list.h"
#include "platform/ui/menu.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/window_picture.h"
#include "ui_test_support.h"

using namespace ui_test;
using quorvia::ui::InputDriver;
using quorvia::ui::PumpUntilIdle;

namespace {

constexpr COLORREF kFace = RGB(240, 240, 240);
constexpr COLORREF kLight = RGB(255, 255, 255);
constexpr COLORREF kShadow = RGB(160, 160, 160);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kMask = RGB(0xF0, 0xF0, 0xE2);  // the command bitmaps' mask colour 0xE2F0F0

// A PNG read back; pixels by screen point.
class Picture {
 public:
  Picture(const std::string& path, POINT origin) : origin_(origin) {
    surface_ = cairo_image_surface_create_from_png(path.c_str());
  }
  ~Picture() { cairo_surface_destroy(surface_); }
  bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }

  COLORREF At(int screen_x, int screen_y) const {
    const int x = screen_x - origin_.x;
    const int y = screen_y - origin_.y;
    if (x < 0 || y < 0 || x >= width() || y >= height()) return CLR_INVALID;
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    std::uint32_t pixel;
    std::memcpy(&pixel, data + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_) + x * 4, 4);
    return RGB(static_cast<BYTE>(pixel >> 16), static_cast<BYTE>(pixel >> 8), static_cast<BYTE>(pixel));
  }

 private:
  cairo_surface_t* surface_;
  POINT origin_;
};

std::string PicturePath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()) + ".png"))
      .string();
}

class WindowPictureTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    frame_ = Frame();
    // The tool band's toolbar styles: flat, list, mixed buttons, split arrows.
    toolbar_ = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, 0x5401994D, 10, 10, 380, 26, frame_, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(toolbar_, nullptr);
    SendMessageW(toolbar_, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS | TBSTYLE_EX_MIXEDBUTTONS);
    // A 16 x 15 image: red, with a mask-coloured left column.
    list_ = ImageList_Create(16, 15, ILC_COLOR24 | ILC_MASK, 0, 4);
    HBITMAP image = CreateBitmap24(16, 15);
    for (int y = 0; y < 15; ++y) {
      for (int x = 0; x < 16; ++x) SetBitmapPixel(image, x, y, x == 0 ? kMask : kRed);
    }
    ASSERT_EQ(ImageList_AddMasked(list_, image, kMask), 0);
    DeleteObject(image);
    SendMessageW(toolbar_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list_));
  }
  void TearDown() override {
    UiTest::TearDown();
    ImageList_Destroy(list_);
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }

  void Insert(int id, BYTE style, int image, const char16_t* text, BYTE state = TBSTATE_ENABLED) {
    TBBUTTON b{};
    b.iBitmap = image;
    b.idCommand = id;
    b.fsState = state;
    b.fsStyle = style;
    b.iString = text == nullptr ? -1 : reinterpret_cast<INT_PTR>(text);
    ASSERT_TRUE(SendMessageW(toolbar_, TB_INSERTBUTTON, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&b)));
  }

  RECT ScreenItem(int index) {
    RECT r{};
    SendMessageW(toolbar_, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    POINT origin{0, 0};
    ClientToScreen(toolbar_, &origin);
    OffsetRect(&r, origin.x, origin.y);
    return r;
  }

  HWND frame_ = nullptr;
  HWND toolbar_ = nullptr;
  HIMAGELIST list_ = nullptr;
  std::string path_ = PicturePath("toolbar");
};

TEST_F(WindowPictureTest, ToolbarButtonsEdgesImagesArrowsAndSeparators) {
  Insert(1, BTNS_DROPDOWN | BTNS_AUTOSIZE, 0, nullptr);                 // split button, image only
  Insert(2, BTNS_SEP, 0, nullptr);                                       // separator
  Insert(3, BTNS_CHECK | BTNS_SHOWTEXT | BTNS_AUTOSIZE, 0, u"On",
         TBSTATE_ENABLED | TBSTATE_CHECKED);                             // checked, image and caption
  Insert(4, BTNS_AUTOSIZE, 0, nullptr, 0);                               // disabled
  InputDriver::MoveHotItem(toolbar_, 1);
  ASSERT_EQ(SendMessageW(toolbar_, TB_GETHOTITEM, 0, 0), 0);

  POINT origin{};
  std::string error;
  ASSERT_TRUE(quorvia::ui::WriteWindowPicture(frame_, path_, &origin, &error)) << error;
  Picture picture(path_, origin);
  ASSERT_TRUE(picture.ok());
  RECT frame{};
  GetWindowRect(frame_, &frame);
  EXPECT_EQ(origin.x, frame.left);
  EXPECT_EQ(picture.width(), frame.right - frame.left);

  // The hot split button: two raised parts, the arrow part its right 14 px.
  RECT split = ScreenItem(0);
  const int h = split.bottom - split.top;
  EXPECT_EQ(picture.At(split.left, split.top), kLight);
  EXPECT_EQ(picture.At(split.left, split.bottom - 2), kLight);
  EXPECT_EQ(picture.At(split.right - 15, split.top + 5), kShadow);
  EXPECT_EQ(picture.At(split.right - 14, split.top + 5), kLight);
  EXPECT_EQ(picture.At(split.right - 1, split.bottom - 1), kShadow);
  // Its image at (left + cxPad / 2, centred): the mask column shows the face.
  const int cx_pad = LOWORD(static_cast<DWORD>(SendMessageW(toolbar_, TB_GETPADDING, 0, 0)));
  const int image_x = split.left + cx_pad / 2;
  const int image_y = split.top + (h - 15) / 2;
  EXPECT_EQ(picture.At(image_x, image_y), kFace);
  EXPECT_EQ(picture.At(image_x + 1, image_y), kRed);
  EXPECT_EQ(picture.At(image_x + 15, image_y + 14), kRed);
  EXPECT_EQ(picture.At(image_x + 16, image_y + 14), kFace);
  // The arrow: rows of 5, 3 and 1 black pixels.
  const int arrow_y = split.top + (h - 3) / 2;
  for (int x = split.right - 11; x <= split.right - 5; ++x) {
    SCOPED_TRACE(x - split.right);
    const bool row0 = x >= split.right - 10 && x <= split.right - 6;
    const bool row1 = x >= split.right - 9 && x <= split.right - 7;
    const bool row2 = x == split.right - 8;
    EXPECT_EQ(picture.At(x, arrow_y) == kBlack, row0);
    EXPECT_EQ(picture.At(x, arrow_y + 1) == kBlack, row1);
    EXPECT_EQ(picture.At(x, arrow_y + 2) == kBlack, row2);
  }
  EXPECT_NE(picture.At(split.right - 8, arrow_y - 1), kBlack);
  EXPECT_NE(picture.At(split.right - 8, arrow_y + 3), kBlack);

  // The separator: a dark and a light column in its middle.
  RECT separator = ScreenItem(1);
  const int middle = separator.left + (separator.right - separator.left) / 2;
  EXPECT_EQ(picture.At(middle - 1, separator.top + 5), kShadow);
  EXPECT_EQ(picture.At(middle, separator.top + 5), kLight);
  EXPECT_EQ(picture.At(middle - 1, separator.top + 1), kFace);

  // The checked button: sunken, filled lighter than the face, its mask
  // column showing that fill; its caption after the image and 4 px.
  RECT checked = ScreenItem(2);
  EXPECT_EQ(picture.At(checked.left, checked.top), kShadow);
  EXPECT_EQ(picture.At(checked.right - 1, checked.bottom - 1), kLight);
  const int checked_image_x = checked.left + cx_pad / 2;
  EXPECT_EQ(picture.At(checked_image_x, checked.top + (h - 15) / 2), quorvia::ui::kCheckedFill);
  EXPECT_EQ(picture.At(checked_image_x + 1, checked.top + (h - 15) / 2), kRed);
  int dark = 0;
  for (int x = checked_image_x + 20; x < checked_image_x + 20 + 16; ++x) {
    for (int y = checked.top + 2; y < checked.bottom - 2; ++y) dark += (picture.At(x, y) & 0xFF) < 100 ? 1 : 0;
  }
  EXPECT_GT(dark, 4) << "the caption's letters";

  // The disabled button: its red image grey (76 + 44 = 120), no edge.
  RECT disabled = ScreenItem(3);
  const int disabled_x = disabled.left + cx_pad / 2;
  EXPECT_EQ(picture.At(disabled_x + 1, disabled.top + (h - 15) / 2), RGB(120, 120, 120));
  EXPECT_EQ(picture.At(disabled.left, disabled.top), kFace);
}

TEST_F(WindowPictureTest, OpenMenuWithCheckMarkSeparatorAndGrayedItem) {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING | MF_CHECKED, 11, u"Turn Off");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 12, u"Help");
  AppendMenuW(menu, MF_STRING, 13, u"About");

  bool drawn = false;
  POINT origin{};
  std::string error;
  RECT items[4] = {};
  InputDriver::Queue([&] {
    for (int i = 0; i < 4; ++i) quorvia::ui::MenuItemScreenRect(menu, i, &items[i]);
    drawn = quorvia::ui::WriteWindowPicture(frame_, path_, &origin, &error);
    InputDriver::CancelMenu();
  });
  // Open it so that it reaches out of the frame at the right.
  RECT frame{};
  GetWindowRect(frame_, &frame);
  TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, frame.right - 20, frame.top + 50, 0, frame_, nullptr);
  PumpUntilIdle();
  DestroyMenu(menu);
  ASSERT_TRUE(drawn) << error;

  Picture picture(path_, origin);
  ASSERT_TRUE(picture.ok());
  EXPECT_EQ(origin.x, frame.left);
  EXPECT_EQ(origin.y, frame.top);
  EXPECT_EQ(picture.width(), items[0].right + 1 - frame.left);  // the menu's right border ends the picture

  // The check mark, cell by cell, from (left + 6, top + 7) of the item.
  const char* check[6] = {"......#", ".....##", "#...##.", "##.##..", ".###...", "..#...."};
  for (int row = 0; row < 6; ++row) {
    for (int column = 0; column < 7; ++column) {
      SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
      EXPECT_EQ(picture.At(items[0].left + 6 + column, items[0].top + 7 + row) == kBlack, check[row][column] == '#');
    }
  }
  // No check mark on the unchecked item.
  EXPECT_EQ(picture.At(items[3].left + 12, items[3].top + 7), kLight);

  // The separator: a dark row at top + 3, a light one below, 2 px in.
  EXPECT_EQ(picture.At(items[1].left + 2, items[1].top + 3), kShadow);
  EXPECT_EQ(picture.At(items[1].right - 3, items[1].top + 3), kShadow);
  EXPECT_EQ(picture.At(items[1].left + 1, items[1].top + 3), kLight);
  EXPECT_EQ(picture.At(items[1].left + 2, items[1].top + 2), kLight);

  // Item texts from left + 20: the grayed one has no black letter pixels,
  // the enabled one has.
  auto darkest = [&](const RECT& item) {
    int least = 255;
    for (int x = item.left + 20; x < item.left + 20 + 5 * 8; ++x) {
      for (int y = item.top; y < item.bottom; ++y) least = std::min(least, static_cast<int>(picture.At(x, y) & 0xFF));
    }
    return least;
  };
  EXPECT_LT(darkest(items[3]), 40);
  EXPECT_GE(darkest(items[2]), 100);
  EXPECT_LT(darkest(items[2]), 200);
}

TEST_F(WindowPictureTest, NoWindowNoPicture) {
  std::string error;
  EXPECT_FALSE(quorvia::ui::WriteWindowPicture(nullptr, path_, nullptr, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(quorvia::ui::WriteWindowPicture(frame_, "/nonexistent-folder/x.png", nullptr, &error));
  EXPECT_NE(error.find("/nonexistent-folder/x.png"), std::string::npos);
}

}  // namespace
