// Buttons, separators and menus in a real band, driven through the input
// driver: the split button's arrow, the popup menu's items and their states.
#include <dlfcn.h>

#include "controls_test_support.h"
#include "host/controls/button_control.h"
#include "host/controls/edit_control.h"
#include "host/controls/label_control.h"
#include "host/controls/menu_control.h"
#include "platform/ui/input_driver.h"
#include "tests/framework/contract/contract_api.h"

namespace controls_test {
namespace {

using quorvia::ui::InputDriver;
using quorvia::ui::PumpUntilIdle;

std::string Errors() { return ::testing::PrintToString(InputDriver::TakeErrors()); }

class MenuTest : public ControlsTest {
 protected:
  // The product's shape: a menu bound to a command, with a toggle button, a
  // separator and two plain buttons.
  void BuildIndicatorMenu() {
    indicator_ = &NewRecording("Test.Indicator");
    turn_off_ = &NewRecording("Test.TurnOff");
    help_ = &NewRecording("Test.Help");
    about_ = &NewRecording("Test.About");
    menu_ = new MenuControlC(indicator_, u"Current site indicator");
    menu_->SetImage(301);
    menu_->SetDisplay(DISPLAY_IMAGE);
    band_->AppendControl(menu_);
    toggle_ = new ButtonControlC(turn_off_, u"Turn Off");
    toggle_->SetFlags(FLAG_TOGGLE);
    menu_->AddControl(toggle_);
    menu_->AddControl(new SeparatorControlC());
    plain_ = new ButtonControlC(help_, u"Help...");
    menu_->AddControl(plain_);
    menu_->AddControl(new ButtonControlC(about_, u""));
    PumpUntilIdle();
    MoveWindow(toolbar_, 0, 0, 400, 22, TRUE);
    ShowWindow(reflection_->m_hWnd, SW_SHOW);
    PumpUntilIdle();
  }

  UINT ItemState(int id) { return GetMenuState(menu_->GetPopupMenu(), static_cast<UINT>(id), MF_BYCOMMAND); }

  RecordingCommand* indicator_ = nullptr;
  RecordingCommand* turn_off_ = nullptr;
  RecordingCommand* help_ = nullptr;
  RecordingCommand* about_ = nullptr;
  MenuControlC* menu_ = nullptr;
  ButtonControlC* toggle_ = nullptr;
  ButtonControlC* plain_ = nullptr;
};

TEST_F(MenuTest, SplitButtonWithItemsInDocumentOrder) {
  BuildIndicatorMenu();
  ASSERT_EQ(ButtonIds(), (std::vector<int>{1}));
  EXPECT_EQ(Button(0).fsStyle, BTNS_DROPDOWN | BTNS_AUTOSIZE);

  HMENU popup = menu_->GetPopupMenu();
  ASSERT_EQ(GetMenuItemCount(popup), 4);
  EXPECT_EQ(GetMenuItemID(popup, 0), 2u);
  EXPECT_EQ(GetMenuState(popup, 1, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
  EXPECT_EQ(GetMenuItemID(popup, 2), 3u);
  EXPECT_EQ(GetMenuItemID(popup, 3), 4u);
  // The own caption names an item; an item without one takes the command's.
  EXPECT_EQ(MenuText(popup, 0), u"Turn Off");
  about_->SetText(u"About from command");
  EXPECT_EQ(MenuText(popup, 3), u"About from command");  // TextChanged refreshed it
  EXPECT_EQ(band_->FindControlById(3), plain_);
}

TEST_F(MenuTest, ArrowOpensThePopupAndTheChosenItemRunsAfterItClosed) {
  BuildIndicatorMenu();
  // The face runs the menu's own command.
  ASSERT_TRUE(InputDriver::PressToolbarButton(toolbar_, 1)) << Errors();
  EXPECT_EQ(indicator_->runs, 1);
  EXPECT_EQ(turn_off_->updates, 0);

  // Before the rebar takes the toolbar, the reflection window hands the
  // drop-down back; the popup shows at the button's bottom left corner.
  RECT button{};
  SendMessageW(toolbar_, TB_GETRECT, 1, reinterpret_cast<LPARAM>(&button));
  MapWindowPoints(toolbar_, nullptr, reinterpret_cast<POINT*>(&button), 2);
  RECT shown{};
  InputDriver::Queue([&] {
    GetWindowRect(quorvia::ui::MenuWindowOf(menu_->GetPopupMenu()), &shown);
    InputDriver::ChooseMenuItem(3);
  });
  ASSERT_TRUE(InputDriver::PressDropDown(toolbar_, 1)) << Errors();
  PumpUntilIdle();
  EXPECT_EQ(shown.left, button.left);
  EXPECT_EQ(shown.top, button.bottom);
  EXPECT_EQ(help_->runs, 1);
  EXPECT_FALSE(help_->popup_open_in_execute);
  EXPECT_EQ(indicator_->runs, 1);
  // Every item with a command was brought up to date while the popup was
  // still closed; the separator has none.
  EXPECT_EQ(turn_off_->updates, 1);
  EXPECT_FALSE(turn_off_->popup_open_in_update);
  EXPECT_EQ(help_->updates, 1);
  EXPECT_EQ(about_->updates, 1);

  // After docking, the rebar subclass catches the drop-down; cancelling
  // runs nothing.
  Dock();
  PumpUntilIdle();
  InputDriver::QueueCancelMenu();
  ASSERT_TRUE(InputDriver::PressDropDown(toolbar_, 1)) << Errors();
  PumpUntilIdle();
  EXPECT_EQ(turn_off_->updates, 2);
  EXPECT_EQ(turn_off_->runs + help_->runs + about_->runs, 1);
  InputDriver::QueueChooseMenuItem(4);
  ASSERT_TRUE(InputDriver::PressDropDown(toolbar_, 1)) << Errors();
  PumpUntilIdle();
  EXPECT_EQ(about_->runs, 1);
  EXPECT_TRUE(FrameCommands().empty());
}

TEST_F(MenuTest, ToggleItemsShowTheCheckMarkAndDisabledCommandsGrayTheirItems) {
  BuildIndicatorMenu();
  EXPECT_EQ(ItemState(2) & MF_CHECKED, 0u);  // not set at attach
  turn_off_->SetChecked(1);
  help_->SetChecked(1);
  toggle_->CheckedChanged();
  plain_->CheckedChanged();
  EXPECT_EQ(ItemState(2) & MF_CHECKED, MF_CHECKED);
  EXPECT_EQ(ItemState(3) & MF_CHECKED, 0u);  // a plain item never shows one

  // Choosing the toggle item flips its command and the mark follows.
  InputDriver::QueueChooseMenuItem(2);
  ASSERT_TRUE(InputDriver::PressDropDown(toolbar_, 1)) << Errors();
  PumpUntilIdle();
  EXPECT_EQ(turn_off_->IsChecked(), 0);
  EXPECT_EQ(ItemState(2) & MF_CHECKED, 0u);

  help_->SetEnabled(false);
  EXPECT_EQ(ItemState(3) & MF_GRAYED, MF_GRAYED);
  InputDriver::QueueChooseMenuItem(3);
  InputDriver::QueueCancelMenu();
  InputDriver::PressDropDown(toolbar_, 1);
  PumpUntilIdle();
  InputDriver::TakeErrors();
  EXPECT_EQ(help_->runs, 0);

  help_->SetEnabled(true);
  EXPECT_EQ(ItemState(3) & MF_GRAYED, 0u);
  InputDriver::QueueChooseMenuItem(3);
  ASSERT_TRUE(InputDriver::PressDropDown(toolbar_, 1)) << Errors();
  PumpUntilIdle();
  EXPECT_EQ(help_->runs, 1);
}

TEST_F(MenuTest, SubmenuKeepsItsCaptionAndItemsFollowTheirMenu) {
  BuildIndicatorMenu();
  RecordingCommand& more = NewRecording("Test.More");
  RecordingCommand& deep = NewRecording("Test.Deep");
  auto* submenu = new MenuControlC(&more, u"");
  more.SetText(u"More");
  menu_->InsertControlBefore(submenu, plain_);
  auto* deep_item = new ButtonControlC(&deep, u"Deep");
  submenu->AddControl(deep_item);
  HMENU popup = menu_->GetPopupMenu();
  ASSERT_EQ(GetMenuItemCount(popup), 5);
  EXPECT_EQ(GetSubMenu(popup, 2), submenu->GetPopupMenu());
  EXPECT_EQ(MenuText(popup, 2), u"More");
  EXPECT_EQ(submenu->GetId(), 5);
  EXPECT_EQ(deep_item->GetId(), 6);
  EXPECT_EQ(band_->FindControlById(6), deep_item);

  more.SetText(u"Renamed");
  EXPECT_EQ(MenuText(popup, 2), u"More");

  // Text controls are no menu items; a reference that is not an item takes
  // nothing. What the menu refuses stays with the caller.
  auto* edit = new EditControlC(&deep);
  menu_->AddControl(edit);
  ButtonControlC stranger(&deep, u"S");
  auto* orphan = new ButtonControlC(&deep, u"x");
  menu_->InsertControlAfter(orphan, &stranger);
  menu_->InsertControlBefore(orphan, &stranger);
  EXPECT_EQ(GetMenuItemCount(popup), 5);
  ControlList items;
  menu_->ListControls(items);
  EXPECT_EQ(items.size(), 5u);
  delete edit;
  delete orphan;

  ControlList found;
  menu_->FindControlsByCommand("Test.More", found);
  EXPECT_EQ(found, (ControlList{submenu}));
  menu_->FindControlsByCommand("Test.Deep", found);
  EXPECT_TRUE(found.empty());  // not searched recursively

  menu_->RemoveControl(submenu);
  EXPECT_EQ(GetMenuItemCount(popup), 4);
  EXPECT_EQ(band_->FindControlById(6), nullptr);
  menu_->RemoveAllControls();
  EXPECT_EQ(GetMenuItemCount(popup), 0);
}

TEST_F(MenuTest, MenuWithoutCommandOpensFromTheWholeButton) {
  RecordingCommand& nop = NewRecording("ToolBand.Nop");
  RecordingCommand& item = NewRecording("Test.Item");
  auto* menu = new MenuControlC(&nop, u"Menu");
  menu->SetFlags(FLAG_NO_COMMAND);
  menu->SetDisplay(DISPLAY_CAPTION);
  band_->AppendControl(menu);
  menu->AddControl(new ButtonControlC(&item, u"Item"));
  PumpUntilIdle();
  MoveWindow(toolbar_, 0, 0, 400, 22, TRUE);
  Dock();
  PumpUntilIdle();
  EXPECT_EQ(Button(0).fsStyle, BTNS_WHOLEDROPDOWN | BTNS_AUTOSIZE | BTNS_SHOWTEXT);

  InputDriver::QueueChooseMenuItem(2);
  ASSERT_TRUE(InputDriver::PressDropDown(toolbar_, 1)) << Errors();
  PumpUntilIdle();
  EXPECT_EQ(item.runs, 1);
  EXPECT_EQ(nop.runs, 0);

  // A refresh keeps the drop-down kind.
  nop.SetText(u"Renamed");
  EXPECT_EQ(Button(0).fsStyle & (BTNS_WHOLEDROPDOWN | BTNS_DROPDOWN), BTNS_WHOLEDROPDOWN);
}

TEST_F(MenuTest, TopLevelButtonFollowsItsCommand) {
  RecordingCommand& command = NewRecording("Test.Toggle");
  auto* button = new ButtonControlC(&command, u"Toggle");
  button->SetFlags(FLAG_TOGGLE);
  button->SetDisplay(DISPLAY_CAPTION);
  band_->AppendControl(button);
  PumpUntilIdle();
  MoveWindow(toolbar_, 0, 0, 400, 22, TRUE);
  Dock();
  PumpUntilIdle();
  EXPECT_EQ(Button(0).fsStyle, BTNS_AUTOSIZE | BTNS_SHOWTEXT | BTNS_CHECK);

  ASSERT_TRUE(InputDriver::PressToolbarButton(toolbar_, 1)) << Errors();
  EXPECT_EQ(command.runs, 1);
  EXPECT_EQ(command.IsChecked(), 1);
  EXPECT_TRUE(SendMessageW(toolbar_, TB_ISBUTTONCHECKED, 1, 0));

  command.SetEnabled(false);
  EXPECT_EQ(Button(0).fsState & (TBSTATE_ENABLED | TBSTATE_CHECKED), 0);
  command.SetEnabled(true);
  EXPECT_EQ(Button(0).fsState & TBSTATE_ENABLED, TBSTATE_ENABLED);

  // A longer caption widens the button and re-lays the band.
  int before = button->GetWidth();
  command.SetText(u"A much longer caption");
  EXPECT_GT(button->GetWidth(), before);
  EXPECT_EQ(Button(0).fsStyle & BTNS_CHECK, BTNS_CHECK);

  command.SetTooltip(u"Tip");
  std::u16string tip;
  CToolTipCtrl* tips = band_->GetToolTips();
  ASSERT_NE(tips, nullptr);
  tips->GetText(tip, band_, 1);
  EXPECT_EQ(tip, u"Tip");
}

TEST_F(MenuTest, HotItemChangesReachTheCommands) {
  RecordingCommand& first = NewRecording("Test.First");
  RecordingCommand& second = NewRecording("Test.Second");
  band_->AppendControl(new ButtonControlC(&first, u"First"));
  band_->AppendControl(new ButtonControlC(&second, u"Second"));
  PumpUntilIdle();
  MoveWindow(toolbar_, 0, 0, 400, 22, TRUE);
  ShowWindow(reflection_->m_hWnd, SW_SHOW);
  PumpUntilIdle();
  ASSERT_TRUE(InputDriver::MoveHotItem(toolbar_, 1)) << Errors();
  ASSERT_TRUE(InputDriver::MoveHotItem(toolbar_, 2)) << Errors();
  ASSERT_TRUE(InputDriver::MoveHotItem(toolbar_, 0)) << Errors();
  EXPECT_EQ(first.events, (std::vector<std::string>{"entered", "left"}));
  EXPECT_EQ(second.events, (std::vector<std::string>{"entered", "left"}));
}

TEST_F(MenuTest, CustomDrawingSkipsLabelsAndDrawsTheImageOnlyMenu) {
  RecordingCommand& nop = NewRecording("ToolBand.Nop");
  auto* menu = new MenuControlC(&nop, u"");
  menu->SetImage(303);
  menu->SetDisplay(DISPLAY_IMAGE);
  menu->SetFlags(FLAG_NO_COMMAND | FLAG_IMAGE_ONLY_MENU);
  band_->AppendControl(menu);
  PumpUntilIdle();
  // The only control, an image-only menu: drawn by the band itself.
  EXPECT_EQ(band_->GetCustomImage(), 303);
  EXPECT_EQ(Button(0).iBitmap, -2);
  // Measured on a throw-away toolbar: padding 8 + the 16 px picture + the
  // 14 px arrow, less 8.
  EXPECT_EQ(menu->GetWidth(), 30);

  MoveWindow(toolbar_, 0, 0, 400, 22, TRUE);
  HDC dc = GetDC(toolbar_);
  // The toolbar's custom draw notification, as it reaches the reflection
  // window while that is the toolbar's parent.
  auto draw = [&](DWORD stage, int id) {
    NMCUSTOMDRAW info{};
    info.hdr.hwndFrom = toolbar_;
    info.hdr.idFrom = 0;
    info.hdr.code = NM_CUSTOMDRAW;
    info.dwDrawStage = stage;
    info.dwItemSpec = static_cast<DWORD_PTR>(id);
    info.hdc = dc;
    info.rc = RECT{0, 0, 30, 22};
    return SendMessageW(reflection_->m_hWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
  };
  const COLORREF paper = RGB(1, 2, 3);
  RECT area{0, 0, 30, 22};
  HBRUSH brush = CreateSolidBrush(paper);
  FillRect(dc, &area, brush);
  DeleteObject(brush);
  EXPECT_EQ(draw(CDDS_PREPAINT, 0), CDRF_NOTIFYITEMDRAW);
  EXPECT_EQ(draw(CDDS_ITEMPREPAINT, 1), CDRF_NOTIFYPOSTPAINT);
  EXPECT_EQ(draw(CDDS_ITEMPOSTPAINT, 1), CDRF_DODEFAULT);
  // The picture went onto the button, 3 pixels in from its corner.
  int painted = 0;
  for (int y = 0; y < 22; ++y) {
    for (int x = 0; x < 30; ++x) {
      if (GetPixel(dc, x, y) != paper) {
        ++painted;
        EXPECT_TRUE(x >= 3 && x < 19 && y >= 3 && y < 19) << x << "," << y;
      }
    }
  }
  EXPECT_GT(painted, 0);
  ReleaseDC(toolbar_, dc);

  RecordingCommand& text = NewRecording("Test.Text");
  band_->AppendControl(new LabelControlC(&text, u"Label"));
  EXPECT_EQ(draw(CDDS_ITEMPREPAINT, 2), CDRF_SKIPDEFAULT);
}

TEST_F(MenuTest, FindsControlsOfACommandMadeByAnotherLibrary) {
  void* maker = dlopen(CONTROLS_TEST_MAKER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(maker, nullptr) << dlerror();
  auto create = reinterpret_cast<MakerCreateCommandFn>(dlsym(maker, "MakerCreateCommand"));
  ASSERT_NE(create, nullptr);
  MakerLog log{};
  CommandI* foreign = create("Maker.Command", nullptr, 0, &log);
  ASSERT_NE(foreign, nullptr);
  RecordingCommand& local = NewRecording("Test.Local");

  auto* a = new ButtonControlC(foreign, u"A");
  auto* b = new ButtonControlC(&local, u"B");
  band_->AppendControl(a);
  band_->AppendControl(b);
  ControlList found;
  band_->FindControlsByCommand("Maker.Command", found);
  EXPECT_EQ(found, (ControlList{a}));
  band_->FindControlsByCommand("Test.Local", found);
  EXPECT_EQ(found, (ControlList{b}));

  band_->RemoveAllControls();
  delete foreign;  // freed by the maker's own code
  EXPECT_STREQ(log.deleted, "Maker.Command;");
  dlclose(maker);
}

}  // namespace
}  // namespace controls_test
