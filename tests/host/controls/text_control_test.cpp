// Labels, edits, read-only fields and combo boxes in a real band, driven
// through the input driver.
#include "controls_test_support.h"
#include "host/controls/combo_box_control.h"
#include "host/controls/edit_control.h"
#include "host/controls/label_control.h"
#include "platform/ui/controls.h"
#include "platform/ui/input_driver.h"

namespace controls_test {
namespace {

using quorvia::ui::InputDriver;
using quorvia::ui::PumpUntilIdle;

std::string Errors() { return ::testing::PrintToString(InputDriver::TakeErrors()); }

class TextControlTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    Dock();
  }

  // Adds the control with a width, and lets the band lay it out.
  template <class Control>
  Control* Add(Control* control, int width = 120) {
    control->SetWidth(width);
    band_->AppendControl(control);
    PumpUntilIdle();
    MoveWindow(toolbar_, 0, 0, 600, 22, TRUE);
    PumpUntilIdle();
    return control;
  }
};

TEST_F(TextControlTest, EnterInAnEditSendsItsTextOnceAndTypingOnlyStoresIt) {
  RecordingCommand& command = NewRecording("Test.Search");
  CountingObserver observer;
  command.AddObserver(&observer);
  auto* edit = Add(new EditControlC(&command));
  HWND window = edit->GetControlWindow()->m_hWnd;
  EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & 0xFFFFFFFF, 0x50010084);
  EXPECT_NE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
  EXPECT_EQ(GetParent(window), toolbar_);
  EXPECT_EQ(GetDlgCtrlID(window), 1);

  ASSERT_TRUE(InputDriver::ClickWindow(window)) << Errors();
  EXPECT_TRUE(edit->HasFocus());
  EXPECT_EQ(site_->changes, std::vector<bool>{true});

  ASSERT_TRUE(InputDriver::TypeText(u"quorvia")) << Errors();
  EXPECT_EQ(command.GetText(), u"quorvia");  // stored on every keystroke
  EXPECT_EQ(observer.text, 0);
  EXPECT_TRUE(command.selected_texts.empty());
  EXPECT_EQ(command.runs, 0);  // the edit's notifications never run the command

  ASSERT_TRUE(InputDriver::PressKey(VK_RETURN)) << Errors();
  EXPECT_EQ(command.selected_texts, std::vector<std::u16string>{u"quorvia"});
  EXPECT_EQ(observer.text, 1);
  EXPECT_EQ(TextOf(window), u"quorvia");  // no line break
  EXPECT_EQ(command.runs, 0);

  // The command's new caption reaches the field.
  command.SetText(u"from the command");
  EXPECT_EQ(TextOf(window), u"from the command");
  command.SetEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(window));
  command.RemoveObserver(&observer);
}

TEST_F(TextControlTest, EditAndReadOnlySitOverTheirPlaceholders) {
  RecordingCommand& command = NewRecording("Test.Text");
  command.SetText(u"shown");
  auto* edit = Add(new EditControlC(&command), 100);
  auto* read_only = Add(new ReadOnlyControlC(&command), 80);
  EXPECT_EQ(Button(0).fsStyle, BTNS_SEP);
  HWND field = read_only->GetControlWindow()->m_hWnd;
  EXPECT_EQ(GetWindowLongPtrW(field, GWL_STYLE) & 0xFFFFFFFF, 0x50010884);
  EXPECT_EQ(TextOf(field), u"shown");

  RECT first = InBand(edit->GetControlWindow()->m_hWnd);
  RECT second = InBand(field);
  EXPECT_EQ(first.left, 2);
  EXPECT_EQ(first.right - first.left, 96);
  EXPECT_EQ(first.bottom - first.top, 22);
  EXPECT_EQ(second.left, 102);
  EXPECT_EQ(second.right - second.left, 76);
  RECT format{};
  SendMessageW(field, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  EXPECT_EQ(format.top, 1);
  EXPECT_EQ(format.right, 80 - 11);

  // The read-only field takes the focus and reports it, and shows its
  // command's caption whatever the user did.
  ASSERT_TRUE(read_only->TakeFocus());
  EXPECT_TRUE(read_only->HasFocus());
  EXPECT_FALSE(edit->HasFocus());
  EXPECT_EQ(site_->changes, std::vector<bool>{true});
  command.SetText(u"");
  EXPECT_EQ(TextOf(field), u"");
}

TEST_F(TextControlTest, LabelsSitCentredAndTakeTheirCaption) {
  RecordingCommand& command = NewRecording("Test.Label");
  auto* label = Add(new LabelControlC(&command, u"Rating:"), 0);
  HWND window = label->GetControlWindow()->m_hWnd;
  EXPECT_EQ(TextOf(window), u"Rating:");
  EXPECT_EQ(GetDlgCtrlID(window), 0xFFFF);
  EXPECT_EQ(Button(0).fsStyle, BTNS_SHOWTEXT);
  // Measured: "Rating:" is 7 characters of 8 px, plus 8.
  EXPECT_EQ(label->GetWidth(), 64);
  RECT rect = InBand(window);
  EXPECT_EQ(rect.top, 4);  // height 22
  EXPECT_EQ(rect.left, 4);
  EXPECT_EQ(rect.right - rect.left, 58);
  EXPECT_FALSE(label->TakeFocus());

  label->SetHeight(14);
  band_->Layout(-1);
  EXPECT_EQ(InBand(window).top, 0);

  // Its colour request leaves the toolbar showing through.
  HDC dc = GetDC(window);
  auto brush = reinterpret_cast<HBRUSH>(
      SendMessageW(toolbar_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window)));
  EXPECT_EQ(brush, GetStockObject(NULL_BRUSH));
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  ReleaseDC(window, dc);

  command.SetText(u"From command");
  EXPECT_EQ(TextOf(window), u"From command");
}

TEST_F(TextControlTest, HidingATextControlHidesItsWindow) {
  RecordingCommand& command = NewRecording("Test.Text");
  auto* first = Add(new EditControlC(&command));
  auto* second = Add(new EditControlC(&command));
  HWND window = second->GetControlWindow()->m_hWnd;
  band_->SetControlShown(1, false);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(ButtonIds(), std::vector<int>{1});
  band_->SetControlShown(1, true);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 2}));
  EXPECT_TRUE(IsWindowVisible(first->GetControlWindow()->m_hWnd));

  // A control hidden from the start has its window hidden at attach.
  auto* hidden = new ComboBoxControlC(&command);
  hidden->SetFlags(FLAG_HIDDEN);
  Add(hidden);
  EXPECT_FALSE(IsWindowVisible(hidden->GetControlWindow()->m_hWnd));
}

class ComboTest : public TextControlTest {
 protected:
  ComboBoxControlC* AddCombo(RecordingCommand& command, bool fixed) {
    auto* combo = new ComboBoxControlC(&command);
    if (fixed) combo->SetFlags(FLAG_FIXED_LIST);
    Add(combo, 150);
    window_ = combo->GetControlWindow()->m_hWnd;
    return combo;
  }
  int Selection() { return static_cast<int>(SendMessageW(window_, CB_GETCURSEL, 0, 0)); }
  HWND EditOf() {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    GetComboBoxInfo(window_, &info);
    return info.hwndItem;
  }
  HWND window_ = nullptr;
};

TEST_F(ComboTest, FixedListChoosesFromTheCommandsList) {
  RecordingCommand& command = NewRecording("Test.Engines");
  command.SetItems({u"Google", u"Bing", u"DuckDuckGo"}, 1);
  auto* combo = AddCombo(command, true);
  EXPECT_EQ(GetWindowLongPtrW(window_, GWL_STYLE) & 0xFFFFFFFF, 0x50200253);
  EXPECT_EQ(Selection(), 1);
  RECT rect = InBand(window_);
  EXPECT_EQ(rect.left, 2);

  // Opened and chosen: the command gets the text, the list opening and
  // nothing else.
  ASSERT_TRUE(InputDriver::SelectComboItem(window_, 2)) << Errors();
  EXPECT_EQ(command.list_openings, 1);
  EXPECT_EQ(command.selected_texts, std::vector<std::u16string>{u"DuckDuckGo"});
  EXPECT_EQ(command.notifications, 0);
  EXPECT_EQ(command.GetItems().selected, 2);
  EXPECT_EQ(Selection(), 2);
  EXPECT_EQ(command.runs, 0);

  // Opened and closed without a choice: the previous selection is shown
  // again and the command is told.
  ASSERT_TRUE(InputDriver::OpenComboList(window_)) << Errors();
  SendMessageW(window_, CB_SETCURSEL, 0, 0);  // the highlight moved meanwhile
  ASSERT_TRUE(InputDriver::CancelComboList(window_)) << Errors();
  EXPECT_EQ(Selection(), 2);
  EXPECT_EQ(command.notifications, 1);
  EXPECT_EQ(command.selected_texts.size(), 1u);

  // Keys: Down opens the closed list, Enter commits the selection.
  combo->TakeFocus();
  ASSERT_TRUE(InputDriver::PressKey(VK_DOWN)) << Errors();
  EXPECT_TRUE(SendMessageW(window_, CB_GETDROPPEDSTATE, 0, 0));
  ASSERT_TRUE(InputDriver::PressKey(VK_ESCAPE)) << Errors();
  ASSERT_TRUE(InputDriver::PressKey(VK_RETURN)) << Errors();
  EXPECT_EQ(command.selected_texts.back(), u"DuckDuckGo");
  EXPECT_EQ(command.selected_texts.size(), 2u);
}

TEST_F(ComboTest, IdenticalListKeepsTheUsersSelectionAndANewListReplacesIt) {
  RecordingCommand& command = NewRecording("Test.Engines");
  command.SetItems({u"a", u"b", u"c"}, 0);
  AddCombo(command, true);
  // The list is opened once so the box holds exactly the command's texts.
  ASSERT_TRUE(InputDriver::SelectComboItem(window_, 0)) << Errors();
  int count_before = static_cast<int>(SendMessageW(window_, CB_GETCOUNT, 0, 0));
  SendMessageW(window_, CB_SETCURSEL, 2, 0);  // what the user sees now
  command.SetItems({u"a", u"b", u"c"}, 2);
  EXPECT_EQ(Selection(), 2);
  EXPECT_EQ(static_cast<int>(SendMessageW(window_, CB_GETCOUNT, 0, 0)), count_before);

  command.SetItems({u"x", u"y"}, -1);
  EXPECT_EQ(SendMessageW(window_, CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(Selection(), -1);
  command.SetItems({}, -1);
  EXPECT_EQ(SendMessageW(window_, CB_GETCOUNT, 0, 0), 0);  // an empty list empties the box
}

TEST_F(ComboTest, EditableBoxTypesCommitsAndRestoresTheTextOnCancel) {
  RecordingCommand& command = NewRecording("Test.Query");
  command.SetItems({u"alpha", u"beta"}, -1);
  command.SetText(u"start");
  auto* combo = AddCombo(command, false);
  EXPECT_EQ(GetWindowLongPtrW(window_, GWL_STYLE) & 0xFFFFFFFF, 0x50200252);
  HWND edit = EditOf();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(TextOf(edit), u"start");

  ASSERT_TRUE(InputDriver::ClickWindow(edit)) << Errors();
  EXPECT_TRUE(combo->HasFocus());
  EXPECT_EQ(site_->changes.front(), true);
  SendMessageW(edit, EM_SETSEL, 5, 5);
  ASSERT_TRUE(InputDriver::TypeText(u"ed")) << Errors();
  EXPECT_EQ(command.GetText(), u"started");  // stored silently
  EXPECT_TRUE(command.selected_texts.empty());

  // The list cancelled: the text typed before it opened comes back.
  ASSERT_TRUE(InputDriver::OpenComboList(window_)) << Errors();
  SendMessageW(window_, CB_SETCURSEL, 1, 0);
  ASSERT_TRUE(InputDriver::CancelComboList(window_)) << Errors();
  EXPECT_EQ(TextOf(edit), u"started");
  EXPECT_EQ(command.notifications, 1);

  // Enter in the field commits its text and keeps the focus there.
  SetFocus(edit);
  site_->changes.clear();
  ASSERT_TRUE(InputDriver::PressKey(VK_RETURN)) << Errors();
  EXPECT_EQ(command.selected_texts, std::vector<std::u16string>{u"started"});
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_TRUE(std::find(site_->changes.begin(), site_->changes.end(), false) == site_->changes.end());
  EXPECT_EQ(command.runs, 0);

  // Down opens the list from the field; a choice made with the mouse
  // commits it and hands the focus back to the browser.
  ASSERT_TRUE(InputDriver::PressKey(VK_DOWN)) << Errors();
  EXPECT_TRUE(SendMessageW(window_, CB_GETDROPPEDSTATE, 0, 0));
  SendMessageW(window_, CB_SHOWDROPDOWN, FALSE, 0);
  site_->changes.clear();
  ASSERT_TRUE(InputDriver::SelectComboItem(window_, 1)) << Errors();
  EXPECT_EQ(command.selected_texts.back(), u"beta");
  EXPECT_EQ(site_->changes, std::vector<bool>{false});
}

TEST_F(ComboTest, OpeningTheListSizesItAndOwnerDrawsTheItems) {
  RecordingCommand& command = NewRecording("Test.Engines");
  command.SetItems({u"short", u"a much longer text"}, 0);
  AddCombo(command, true);
  ASSERT_TRUE(InputDriver::OpenComboList(window_)) << Errors();
  // Widest text (18 characters of 8 px) plus two edges and a scroll bar.
  int expected = 18 * 8 + 2 * GetSystemMetrics(SM_CXEDGE) + GetSystemMetrics(SM_CXVSCROLL);
  EXPECT_EQ(SendMessageW(window_, CB_GETDROPPEDWIDTH, 0, 0), expected);
  EXPECT_EQ(SendMessageW(window_, CB_GETITEMHEIGHT, 0, 0), 13);
  EXPECT_EQ(SendMessageW(window_, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 16);
  // The box asks for its field plus the texts' heights and 4 pixels.
  RECT dropped{};
  RECT client{};
  SendMessageW(window_, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  GetClientRect(window_, &client);
  EXPECT_EQ(client.bottom, 22);
  EXPECT_EQ(dropped.bottom - dropped.top, 22 + 2 * 13 + 4);
  ASSERT_TRUE(InputDriver::CancelComboList(window_)) << Errors();

  // Never more than 256 pixels of list.
  std::vector<std::u16string> many(40, u"item");
  command.SetItems(many, 0);
  ASSERT_TRUE(InputDriver::OpenComboList(window_)) << Errors();
  SendMessageW(window_, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  EXPECT_EQ(dropped.bottom - dropped.top, 22 + 256);
  ASSERT_TRUE(InputDriver::CancelComboList(window_)) << Errors();

  // Owner drawing: a selected item in the highlight colours.
  HDC dc = GetDC(window_);
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_COMBOBOX;
  item.CtlID = 1;
  item.itemID = 0;
  item.itemAction = ODA_DRAWENTIRE;
  item.itemState = ODS_SELECTED;
  item.hwndItem = window_;
  item.hDC = dc;
  item.rcItem = RECT{0, 0, 40, 13};
  SendMessageW(toolbar_, WM_DRAWITEM, 1, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(GetPixel(dc, 1, 1), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(GetTextColor(dc), GetSysColor(COLOR_HIGHLIGHTTEXT));
  item.itemState = 0;
  SendMessageW(toolbar_, WM_DRAWITEM, 1, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(GetPixel(dc, 1, 1), GetSysColor(COLOR_WINDOW));
  ReleaseDC(window_, dc);
}

}  // namespace
}  // namespace controls_test
