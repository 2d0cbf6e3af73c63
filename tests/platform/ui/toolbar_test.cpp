/*
 * Drives the emulated toolbar control through the messages and notifications a Windows toolbar
 * uses, and checks its layout, string pool, clicks and drop-downs, hot-item tracking, custom-draw
 * painting and tool tips. The fixture creates a frame and a toolbar child. It then installs a hook
 * on the frame that captures the toolbar's WM_NOTIFY traffic into notes_ and draws_, answering
 * hot-item and custom-draw notifications from refuse_hot_ and draw_answer_, which a test sets
 * before acting. Input comes from InputDriver; PumpUntilIdle followed by Log().clear() lets a test
 * start counting from a quiet queue.
 */
#include "platform/ui/bitmap.h"
#include "platform/ui/gdi.h"
#include "platform/ui/image_list.h"
#include "platform/text/convert.h"
#include "platform/ui/toolbar.h"
#include "ui_test_support.h"

using namespace ui_test;
using quorvia::ui::InputDriver;
using quorvia::ui::PumpUntilIdle;

namespace {

// The style and extended style the tool band uses.
constexpr DWORD kBandStyle = 0x5401994D;
// With mixed buttons, text shows only on buttons with BTNS_SHOWTEXT, and drawn arrows give split
// buttons an arrow part separate from the face.
constexpr DWORD kBandExStyle = TBSTYLE_EX_DRAWDDARROWS | TBSTYLE_EX_MIXEDBUTTONS;

// One WM_NOTIFY from the toolbar as the hook saw it; only the fields of its code are filled, the
// rest stay zero.
struct Notification {
  UINT code;
  int item;
  RECT rect;
  int old_id;
  int new_id;
  DWORD flags;
  // Whether the button read as pressed while its TBN_DROPDOWN was being handled.
  bool pressed_meanwhile;
};

class ToolbarTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    frame_ = Frame();
    // 300 by 22 at (10, 10); the 300 px width is what SetWidthsShareTheBandExactly divides up.
    toolbar_ = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, kBandStyle, 10, 10, 300, 22, frame_,
                               reinterpret_cast<HMENU>(static_cast<std::intptr_t>(0)), nullptr, nullptr);
    ASSERT_NE(toolbar_, nullptr);
    SendMessageW(toolbar_, TB_SETEXTENDEDSTYLE, 0, kBandExStyle);
    // Only notifications the toolbar sends to frame_ match, so after SetParent to another frame
    // nothing more is recorded.
    Hook() = [this](HWND hwnd, UINT message, WPARAM, LPARAM l, LRESULT* result) {
      if (hwnd != frame_) return false;
      if (message != WM_NOTIFY) return false;
      auto* header = reinterpret_cast<NMHDR*>(l);
      if (header->hwndFrom != toolbar_) return false;
      Notification n{header->code, 0, {}, 0, 0, 0, false};
      if (header->code == TBN_DROPDOWN) {
        auto* nm = reinterpret_cast<NMTOOLBARW*>(l);
        n.item = nm->iItem;
        n.rect = nm->rcButton;
        // Queried inside the notification, so it records the state during the drop-down, not after
        // it.
        n.pressed_meanwhile = SendMessageW(toolbar_, TB_ISBUTTONPRESSED, static_cast<WPARAM>(nm->iItem), 0) != 0;
      }
      if (header->code == TBN_HOTITEMCHANGE) {
        auto* nm = reinterpret_cast<NMTBHOTITEM*>(l);
        n.old_id = nm->idOld;
        n.new_id = nm->idNew;
        n.flags = nm->dwFlags;
        *result = refuse_hot_ ? 1 : 0;
        notes_.push_back(n);
        return true;
      }
      if (header->code == NM_CUSTOMDRAW) {
        auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(l);
        // Logs each stage and item before answering, so the order of the custom-draw cycle can be
        // compared.
        draws_.push_back({cd->dwDrawStage, static_cast<int>(cd->dwItemSpec), cd->uItemState});
        *result = draw_answer_ ? draw_answer_(*cd) : 0;
        return true;
      }
      // Other notifications, drop-downs included, are recorded and left unanswered by returning
      // false.
      notes_.push_back(n);
      return false;
    };
  }

  // Inserts at index, where -1 appends as the layout test shows; defaults are no image, no string
  // (-1) and enabled. Returns the message result, nonzero on success.
  int Insert(int index, int id, BYTE style, int image = I_IMAGENONE, INT_PTR string = -1,
             BYTE state = TBSTATE_ENABLED) {
    TBBUTTON b{};
    b.iBitmap = image;
    b.idCommand = id;
    b.fsState = state;
    b.fsStyle = style;
    b.iString = string;
    return static_cast<int>(SendMessageW(toolbar_, TB_INSERTBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&b)));
  }

  // Looks up by index, not command id; on failure the test is marked failed and a zero rect comes
  // back.
  RECT Item(int index) {
    RECT r{};
    EXPECT_TRUE(SendMessageW(toolbar_, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)));
    return r;
  }

  int Width(int index) {
    RECT r = Item(index);
    return r.right - r.left;
  }

  // Sets a fixed width by command id; cx is stored as a WORD.
  void SetWidth(int id, int cx) {
    TBBUTTONINFOW info{};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_SIZE;
    info.cx = static_cast<WORD>(cx);
    EXPECT_TRUE(SendMessageW(toolbar_, TB_SETBUTTONINFO, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&info)));
  }

  struct Draw {
    DWORD stage;
    int id;
    UINT state;
  };

  HWND frame_ = nullptr;
  HWND toolbar_ = nullptr;
  std::vector<Notification> notes_;
  std::vector<Draw> draws_;
  bool refuse_hot_ = false;
  // The custom-draw answer; while it is empty, every custom-draw notification gets 0,
  // CDRF_DODEFAULT.
  std::function<LRESULT(const NMCUSTOMDRAW&)> draw_answer_;
};

TEST_F(ToolbarTest, ButtonsAreLaidOutLeftToRightWithTheWidthsTheirStylesGive) {
  const char16_t strings[] = u"Help\0Report\0";
  // A block of two strings returns the index of its first, so "Go" after it gets 2.
  EXPECT_EQ(SendMessageW(toolbar_, TB_ADDSTRING, 0, reinterpret_cast<LPARAM>(strings)), 0);
  EXPECT_EQ(SendMessageW(toolbar_, TB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Go\0")), 2);
  // The default button size: 24 wide, 22 high.
  EXPECT_EQ(SendMessageW(toolbar_, TB_GETBUTTONSIZE, 0, 0), MAKELONG(24, 22));

  struct Case {
    int id;
    BYTE style;
    int image;
    INT_PTR string;
    int width;
  } cases[] = {
      {1, BTNS_AUTOSIZE, 0, -1, 8 + 16},                                      // image only
      {2, BTNS_AUTOSIZE | BTNS_SHOWTEXT, 0, 0, 8 + 16 + 4 + 4 * 8},           // image and "Help"
      {3, BTNS_AUTOSIZE, 0, 1, 8 + 16},                                       // text not shown (mixed buttons)
      {4, BTNS_DROPDOWN | BTNS_AUTOSIZE, 0, -1, 8 + 16 + 14},                 // split button
      {5, BTNS_WHOLEDROPDOWN | BTNS_AUTOSIZE | BTNS_SHOWTEXT, I_IMAGENONE, 2, 8 + 2 * 8 + 14},
      {6, BTNS_SEP, 1, -1, 1},                                                // a separator is iBitmap wide
      {7, BTNS_SHOWTEXT, I_IMAGENONE, 1, 8 + 6 * 8},                          // plain: the common width
  };
  // Widths come from 8 px padding, 16 for an image, 4 plus 8 per character of shown text, and 14
  // for an arrow; the "Help" button is 8 + 16 + 4 + 32 = 60.
  for (const Case& c : cases) ASSERT_TRUE(Insert(-1, c.id, c.style, c.image, c.string));
  EXPECT_EQ(SendMessageW(toolbar_, TB_BUTTONCOUNT, 0, 0), 7);
  int x = 0;
  for (int i = 0; i < 7; ++i) {
    RECT r = Item(i);
    SCOPED_TRACE(i);
    // Buttons touch: each starts where the last ended, and all span the full 22 px height.
    EXPECT_EQ(r.left, x);
    EXPECT_EQ(r.right - r.left, cases[i].width);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, 22);
    x = r.right;
  }
  RECT by_id{};
  // TB_GETRECT takes the command id 4 and must give the same rect as index 3.
  ASSERT_TRUE(SendMessageW(toolbar_, TB_GETRECT, 4, reinterpret_cast<LPARAM>(&by_id)));
  RECT fourth = Item(3);
  EXPECT_TRUE(EqualRect(&by_id, &fourth) != 0);
  // Index 7 is past the seven buttons.
  EXPECT_FALSE(SendMessageW(toolbar_, TB_GETITEMRECT, 7, reinterpret_cast<LPARAM>(&by_id)));

  // Deleting a button moves the ones after it.
  int second = Item(2).left;
  // Deletes by index 1 (id 2): id 2 is gone, id 3 moves to index 1 and shifts left by the 60 px
  // the deleted button took.
  EXPECT_TRUE(SendMessageW(toolbar_, TB_DELETEBUTTON, 1, 0));
  EXPECT_EQ(SendMessageW(toolbar_, TB_COMMANDTOINDEX, 2, 0), -1);
  EXPECT_EQ(SendMessageW(toolbar_, TB_COMMANDTOINDEX, 3, 0), 1);
  EXPECT_EQ(Item(1).left, second - cases[1].width);
  // Six buttons remain, so index 6 is past the end.
  EXPECT_FALSE(SendMessageW(toolbar_, TB_DELETEBUTTON, 6, 0));

  // Text, state and size through the button information.
  char16_t text[16] = {};
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_TEXT | TBIF_STATE | TBIF_STYLE | TBIF_SIZE;
  info.pszText = text;
  info.cchText = 16;
  // Takes the id 5 and returns its index, 3 after the deletion; cx reports that button's 38 px.
  EXPECT_EQ(SendMessageW(toolbar_, TB_GETBUTTONINFO, 5, reinterpret_cast<LPARAM>(&info)), 3);
  EXPECT_EQ(std::u16string(text), u"Go");
  EXPECT_EQ(info.fsState, TBSTATE_ENABLED);
  EXPECT_EQ(info.cx, 8 + 16 + 14);
  // TB_CHECKBUTTON takes a command id; an unknown id such as 99 fails.
  EXPECT_TRUE(SendMessageW(toolbar_, TB_CHECKBUTTON, 1, TRUE));
  EXPECT_EQ(SendMessageW(toolbar_, TB_GETSTATE, 1, 0), TBSTATE_ENABLED | TBSTATE_CHECKED);
  EXPECT_FALSE(SendMessageW(toolbar_, TB_CHECKBUTTON, 99, TRUE));

  // The height follows the bitmap size and the vertical padding.
  SendMessageW(toolbar_, TB_SETBITMAPSIZE, 0, MAKELONG(16, 16));
  // The height is the bitmap height plus cyPad plus 1: 16 + 6 + 1 = 23, and with cyPad -2 it
  // becomes 15.
  EXPECT_EQ(HIWORD(SendMessageW(toolbar_, TB_GETBUTTONSIZE, 0, 0)), 23);
  TBMETRICS metrics{};
  metrics.cbSize = sizeof metrics;
  metrics.dwMask = TBMF_PAD;
  SendMessageW(toolbar_, TB_GETMETRICS, 0, reinterpret_cast<LPARAM>(&metrics));
  EXPECT_EQ(metrics.cxPad, 7);
  EXPECT_EQ(metrics.cyPad, 6);
  metrics.cyPad = -2;
  SendMessageW(toolbar_, TB_SETMETRICS, 0, reinterpret_cast<LPARAM>(&metrics));
  EXPECT_EQ(HIWORD(SendMessageW(toolbar_, TB_GETBUTTONSIZE, 0, 0)), 16 - 2 + 1);
}

// A caption that changes back and forth, as the site indicator's does with
// every page, keeps its index; the pool never reaches 0x10000 strings, where
// a button's string index would be taken for a pointer to the text.
TEST_F(ToolbarTest, StringPoolReusesAStringItHoldsAndStaysBelowTheIndexLimit) {
  EXPECT_EQ(SendMessageW(toolbar_, TB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"This site is safe\0")), 0);
  EXPECT_EQ(SendMessageW(toolbar_, TB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Unknown\0")), 1);
  // An identical single string gets back the index it already has.
  EXPECT_EQ(SendMessageW(toolbar_, TB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"This site is safe\0")), 0);
  // A block of several strings is added as it is.
  EXPECT_EQ(SendMessageW(toolbar_, TB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Unknown\0Other\0")), 2);

  // The two-string block was stored as new (indices 2 and 3), so the captions start at index 4.
  LRESULT last = 0;
  int refused = 0;
  // Of 70000 distinct captions the pool accepts indices 4 to 0xFFFE, 65531 strings, and refuses
  // the rest with a negative result.
  for (int i = 0; i < 70000; ++i) {
    const std::u16string text = u"caption " + quorvia::Utf8ToUtf16(std::to_string(i)) + u'\0';
    const LRESULT index = SendMessageW(toolbar_, TB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (index < 0) {
      ++refused;
    } else {
      last = index;
    }
  }
  EXPECT_EQ(last, 0xFFFE);
  EXPECT_EQ(refused, 70000 - (0xFFFF - 4));
  // A button given the last index shows its text.
  TBBUTTON button{};
  button.idCommand = 7;
  button.fsState = TBSTATE_ENABLED;
  button.fsStyle = BTNS_SHOWTEXT;
  button.iBitmap = -2;
  button.iString = last;
  ASSERT_TRUE(SendMessageW(toolbar_, TB_INSERTBUTTON, 0, reinterpret_cast<LPARAM>(&button)));
  char16_t text[64] = {};
  EXPECT_GT(SendMessageW(toolbar_, TB_GETBUTTONTEXTW, 7, reinterpret_cast<LPARAM>(text)), 0);
  // Index 0xFFFE holds caption number 0xFFFE - 4 = 65530, since captions began at index 4.
  EXPECT_EQ(std::u16string(text), u"caption " + quorvia::Utf8ToUtf16(std::to_string(0xFFFE - 4)));
}

TEST_F(ToolbarTest, SetWidthsShareTheBandExactly) {
  // Widths 50 (auto-size), 5 raised to 10, and a 6 px separator over 300 px:
  // the auto-size control takes the 234 spare pixels.
  ASSERT_TRUE(Insert(-1, 1, BTNS_SEP, 1));                   // an edit field's placeholder
  ASSERT_TRUE(Insert(-1, 2, BTNS_AUTOSIZE, I_IMAGENONE, -1));
  ASSERT_TRUE(Insert(-1, 3, BTNS_SEP, 1));
  // 284 + 10 + 6 = 300, the toolbar's width, so the buttons fill it exactly.
  SetWidth(1, 50 + 234);
  SetWidth(2, 10);
  SetWidth(3, 6);
  EXPECT_EQ(Item(0).left, 0);
  EXPECT_EQ(Item(0).right, 284);
  EXPECT_EQ(Item(1).right, 294);
  EXPECT_EQ(Item(2).right, 300);

  // A set width stays until the button's content changes.
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_STATE;
  info.fsState = 0;
  // Changing only the state keeps the set width of 10.
  SendMessageW(toolbar_, TB_SETBUTTONINFO, 2, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(Width(1), 10);
  char16_t caption[] = u"Search";
  info.dwMask = TBIF_TEXT | TBIF_STYLE;
  info.fsStyle = BTNS_AUTOSIZE | BTNS_SHOWTEXT;
  info.pszText = caption;
  // New text and style drop the set width for the automatic 8 + 6 * 8 = 56 of "Search".
  SendMessageW(toolbar_, TB_SETBUTTONINFO, 2, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(Width(1), 8 + 6 * 8);
}

TEST_F(ToolbarTest, ClicksAndDropDownsArriveAsTheRealToolbarReportsThem) {
  ASSERT_TRUE(Insert(-1, 1, BTNS_AUTOSIZE | BTNS_CHECK, 0));
  ASSERT_TRUE(Insert(-1, 2, BTNS_DROPDOWN | BTNS_AUTOSIZE, 0));
  ASSERT_TRUE(Insert(-1, 3, BTNS_WHOLEDROPDOWN | BTNS_AUTOSIZE, 0));
  ASSERT_TRUE(Insert(-1, 4, BTNS_AUTOSIZE, 0, -1, 0));  // disabled
  // Drains setup traffic and clears the logs, so Messages and notes_ see only the presses below.
  PumpUntilIdle();
  Log().clear();
  notes_.clear();

  ASSERT_TRUE(InputDriver::PressToolbarButton(toolbar_, 1));
  auto commands = Messages(WM_COMMAND, frame_);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].wParam, MAKEWPARAM(1, BN_CLICKED));
  EXPECT_EQ(reinterpret_cast<HWND>(commands[0].lParam), toolbar_);
  // A check button toggles to checked and is not left pressed.
  EXPECT_TRUE(SendMessageW(toolbar_, TB_ISBUTTONCHECKED, 1, 0));
  EXPECT_FALSE(SendMessageW(toolbar_, TB_ISBUTTONPRESSED, 1, 0));

  // The face of the split button runs it; its arrow asks for the drop-down.
  ASSERT_TRUE(InputDriver::PressToolbarButton(toolbar_, 2));
  EXPECT_EQ(Messages(WM_COMMAND, frame_).back().wParam, MAKEWPARAM(2, BN_CLICKED));
  ASSERT_TRUE(InputDriver::PressDropDown(toolbar_, 2));
  ASSERT_TRUE(InputDriver::PressDropDown(toolbar_, 3));
  // Arrows send TBN_DROPDOWN, not WM_COMMAND, so the command count stays at 2.
  EXPECT_EQ(Messages(WM_COMMAND, frame_).size(), 2u);
  std::vector<Notification> drops;
  for (const auto& n : notes_) {
    if (n.code == TBN_DROPDOWN) drops.push_back(n);
  }
  ASSERT_EQ(drops.size(), 2u);
  // The split button's drop-down reports its id 2, its rect at index 1, and the button pressed
  // during the notification.
  EXPECT_EQ(drops[0].item, 2);
  RECT second = Item(1);
  EXPECT_TRUE(EqualRect(&drops[0].rect, &second) != 0);
  EXPECT_TRUE(drops[0].pressed_meanwhile);
  EXPECT_EQ(drops[1].item, 3);
  // The whole drop-down is no longer pressed once its notification has returned.
  EXPECT_FALSE(SendMessageW(toolbar_, TB_ISBUTTONPRESSED, 3, 0));

  // A whole drop-down has no face, and a disabled button does nothing.
  EXPECT_FALSE(InputDriver::PressToolbarButton(toolbar_, 3));
  // TakeErrors empties the driver's error list, so the later check counts only the two failures
  // after this one.
  EXPECT_EQ(InputDriver::TakeErrors().size(), 1u);
  // Pressing the disabled button succeeds as input, but no command follows.
  ASSERT_TRUE(InputDriver::PressToolbarButton(toolbar_, 4));
  EXPECT_EQ(Messages(WM_COMMAND, frame_).size(), 2u);
  EXPECT_FALSE(InputDriver::PressDropDown(toolbar_, 1));
  EXPECT_FALSE(InputDriver::PressToolbarButton(toolbar_, 42));
  EXPECT_EQ(InputDriver::TakeErrors().size(), 2u);

  // Notifications follow the toolbar to a new parent.
  HWND other = Frame();
  MoveWindow(other, 600, 100, 400, 300, TRUE);
  // WM_COMMAND goes to whichever window is the parent at the time of the click.
  SetParent(toolbar_, other);
  Log().clear();
  ASSERT_TRUE(InputDriver::PressToolbarButton(toolbar_, 1));
  EXPECT_TRUE(Messages(WM_COMMAND, frame_).empty());
  EXPECT_EQ(Messages(WM_COMMAND, other).size(), 1u);
}

TEST_F(ToolbarTest, HotItemMovesReportOldAndNewIdentifiers) {
  ASSERT_TRUE(Insert(-1, 11, BTNS_AUTOSIZE, 0));
  ASSERT_TRUE(Insert(-1, 12, BTNS_AUTOSIZE, 0));
  ASSERT_TRUE(Insert(-1, 13, BTNS_AUTOSIZE, 0, -1, 0));  // disabled buttons do not light up
  notes_.clear();
  ASSERT_TRUE(InputDriver::MoveHotItem(toolbar_, 11));
  ASSERT_TRUE(InputDriver::MoveHotItem(toolbar_, 12));
  ASSERT_TRUE(InputDriver::MoveHotItem(toolbar_, 13));
  ASSERT_EQ(notes_.size(), 3u);
  EXPECT_EQ(notes_[0].old_id, 0);
  EXPECT_EQ(notes_[0].new_id, 11);
  // Entering from no hot item reports old id 0 with the mouse and entering flags.
  EXPECT_EQ(notes_[0].flags, HICF_MOUSE | HICF_ENTERING);
  EXPECT_EQ(notes_[1].old_id, 11);
  EXPECT_EQ(notes_[1].new_id, 12);
  EXPECT_EQ(notes_[2].old_id, 12);  // moving onto the disabled one leaves 12
  EXPECT_EQ(notes_[2].new_id, 0);
  // -1 means no button is hot.
  EXPECT_EQ(SendMessageW(toolbar_, TB_GETHOTITEM, 0, 0), -1);

  ASSERT_TRUE(InputDriver::MoveHotItem(toolbar_, 12));
  notes_.clear();
  ASSERT_TRUE(InputDriver::MoveHotItem(toolbar_, 0));  // the mouse leaves the toolbar
  ASSERT_EQ(notes_.size(), 1u);
  EXPECT_EQ(notes_[0].old_id, 12);
  EXPECT_EQ(notes_[0].new_id, 0);
  EXPECT_NE(notes_[0].flags & HICF_LEAVING, 0u);

  refuse_hot_ = true;
  // The hook answers 1, so the toolbar keeps no hot item.
  InputDriver::MoveHotItem(toolbar_, 11);
  EXPECT_EQ(SendMessageW(toolbar_, TB_GETHOTITEM, 0, 0), -1);
}

TEST_F(ToolbarTest, PaintingRunsTheCustomDrawCycleAndDrawsTheImagesNotSkipped) {
  // One 16 by 15 image: its two left columns carry the mask colour (1, 2, 3), the rest is red.
  HIMAGELIST list = ImageList_Create(16, 15, ILC_COLOR32 | ILC_MASK, 0, 50);
  HBITMAP red = CreateBitmap24(16, 15);
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 16; ++x) SetBitmapPixel(red, x, y, x < 2 ? RGB(1, 2, 3) : RGB(255, 0, 0));
  }
  ASSERT_EQ(ImageList_AddMasked(list, red, RGB(1, 2, 3)), 0);
  ImageList_SetBkColor(list, CLR_NONE);
  // Returns the previous list, none at first.
  EXPECT_EQ(SendMessageW(toolbar_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list)), 0);
  EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageW(toolbar_, TB_GETIMAGELIST, 0, 0)), list);
  ASSERT_TRUE(Insert(-1, 1, BTNS_AUTOSIZE, 0));
  ASSERT_TRUE(Insert(-1, 2, BTNS_AUTOSIZE, 0));
  ASSERT_TRUE(Insert(-1, 3, BTNS_AUTOSIZE, 0));
  draw_answer_ = [](const NMCUSTOMDRAW& cd) -> LRESULT {
    if (cd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    // Item 1 draws nothing, item 2 asks for a post-paint call, item 3 gets the default drawing.
    if (cd.dwDrawStage == CDDS_ITEMPREPAINT && cd.dwItemSpec == 1) return CDRF_SKIPDEFAULT;
    if (cd.dwDrawStage == CDDS_ITEMPREPAINT && cd.dwItemSpec == 2) return CDRF_NOTIFYPOSTPAINT;
    return CDRF_DODEFAULT;
  };
  // Makes button 3 hot, so its item state reads CDIS_HOT.
  InputDriver::MoveHotItem(toolbar_, 3);
  draws_.clear();
  InvalidateRect(toolbar_, nullptr, TRUE);
  PumpUntilIdle();
  std::vector<std::pair<DWORD, int>> stages;
  for (const Draw& d : draws_) stages.emplace_back(d.stage, d.id);
  std::vector<std::pair<DWORD, int>> expected = {{CDDS_PREPAINT, 0},     {CDDS_ITEMPREPAINT, 1},
                                                 {CDDS_ITEMPREPAINT, 2}, {CDDS_ITEMPOSTPAINT, 2},
                                                 {CDDS_ITEMPREPAINT, 3}};
  // One prepaint for the whole toolbar (item 0), one per button, and a post-paint only for item 2.
  EXPECT_EQ(stages, expected);
  EXPECT_EQ(draws_.back().state, CDIS_HOT);

  HDC dc = GetDC(toolbar_);
  // Images sit 3 px in and centred in the 22 px height; masked pixels and
  // skipped buttons leave the surface alone.
  EXPECT_EQ(GetPixel(dc, Item(0).left + 3 + 5, 3 + 5), RGB(0, 0, 0));
  // The 3 px top is (22 - 15) / 2 rounded down. Column 5 of button 2 is red, while its column 0 at
  // left + 3 is masked and stays black like the skipped button 1.
  EXPECT_EQ(GetPixel(dc, Item(1).left + 3 + 5, 3 + 5), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, Item(1).left + 3, 3 + 5), RGB(0, 0, 0));
  // Button 3 is red from column 2, its first unmasked column.
  EXPECT_EQ(GetPixel(dc, Item(2).left + 3 + 2, 3 + 1), RGB(255, 0, 0));
  ReleaseDC(toolbar_, dc);
  // Detaches the list before destroying it, so the toolbar holds no destroyed list.
  SendMessageW(toolbar_, TB_SETIMAGELIST, 0, 0);
  ImageList_Destroy(list);
  DeleteObject(red);
}

TEST_F(ToolbarTest, EveryButtonHasAToolTipWhoseTextCanBeSet) {
  // The toolbar creates its tool tip window itself.
  auto tips = reinterpret_cast<HWND>(SendMessageW(toolbar_, TB_GETTOOLTIPS, 0, 0));
  ASSERT_NE(tips, nullptr);
  ASSERT_TRUE(Insert(-1, 5, BTNS_AUTOSIZE, 0));
  ASSERT_TRUE(Insert(-1, 6, BTNS_SEP, 1));
  // Only the button gets a tool; the separator does not.
  EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 1);
  char16_t text[] = u"Report this site";
  TOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = toolbar_;
  ti.uId = 5;
  ti.lpszText = text;
  // A tool is found by the toolbar window and the button's command id.
  SendMessageW(tips, TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&ti));
  char16_t out[64] = {};
  ti.lpszText = out;
  // Returns the text length, 16 characters for "Report this site".
  EXPECT_EQ(SendMessageW(tips, TTM_GETTEXT, 64, reinterpret_cast<LPARAM>(&ti)), 16);
  EXPECT_EQ(std::u16string(out), u"Report this site");
  SendMessageW(toolbar_, TB_DELETEBUTTON, 0, 0);
  // Deleting the button removes its tool.
  EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 0);
  // The tool tip window goes with the toolbar.
  DestroyWindow(toolbar_);
  EXPECT_FALSE(IsWindow(tips));
}

}  // namespace
