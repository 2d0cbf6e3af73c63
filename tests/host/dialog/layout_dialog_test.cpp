// The layout command and its dialog, answered through the input driver, on
// a band built from a layout document with a real settings store.
#include "framework/toolbar_layout_command.h"
#include "host/dialog/dlg_band_layout.h"
#include "layout_test_support.h"
#include "platform/ui/input_driver.h"

namespace layout_test {
namespace {

using quorvia::ui::InputDriver;
using quorvia::ui::PumpUntilIdle;

class LayoutDialogTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    Dock();  // the band on screen, so its windows can be seen
    // The command is made after Dock so that it is built on the band, context and frame of a band
    // that is already on screen; each test gets a fresh one.
    command_ = std::make_unique<ToolbarLayoutCmdC>(band_, &context_, frame_);
  }
  void TearDown() override {
    // Drops any actions a failed test left queued, so they cannot answer a dialog in a later test.
    InputDriver::ClearQueue();
    LayoutTest::TearDown();
  }

  // Because ASSERT_TRUE sits in a void helper, a failed load returns only from Build, and the
  // calling test carries on.
  void Build(const std::string& children) {
    context_.url = WriteLayout(children);
    ASSERT_TRUE(LoadLayout(band_, &context_));
    // Lets the window work queued by the load finish before the test looks at buttons or windows.
    PumpUntilIdle();
  }

  // Runs the command with the dialog's list read first, then the queued
  // answers.
  std::vector<std::u16string> RunDialog(const std::vector<std::function<void()>>& answers) {
    std::vector<std::u16string> entries;
    // The reader is queued ahead of the answers, so it runs first and sees the list as the dialog
    // opened it. The reader captures entries by reference, which holds only because Run and the
    // pump finish before this function returns.
    InputDriver::Queue([&entries] {
      HWND list = GetDlgItem(InputDriver::CurrentDialog(), IDC_LAYOUT_LIST);
      auto count = SendMessageW(list, LB_GETCOUNT, 0, 0);
      for (LRESULT i = 0; i < count; ++i) {
        char16_t text[128] = {};
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        entries.push_back(text);
      }
    });
    for (const auto& answer : answers) InputDriver::Queue(answer);
    command_->Run();
    PumpUntilIdle();
    // An action still queued, or a dialog still open, means the dialog closed before reading every
    // answer or never opened.
    EXPECT_EQ(InputDriver::QueuedActions(), 0u);
    EXPECT_EQ(InputDriver::CurrentDialog(), nullptr);
    return entries;
  }

  // Index 0 is the first listed entry, which is the band's second top-level element. In the hiding
  // test, Check(0) toggles the edit box.
  static std::function<void()> Check(int index) {
    return [index] { EXPECT_TRUE(InputDriver::ClickListCheck(GetDlgItem(InputDriver::CurrentDialog(), 5001), index)); };
  }
  static std::function<void()> Press(int id) {
    return [id] { EXPECT_TRUE(InputDriver::ClickDialogItem(InputDriver::CurrentDialog(), id)); };
  }

  std::unique_ptr<ToolbarLayoutCmdC> command_;
};

TEST_F(LayoutDialogTest, CommandState) {
  EXPECT_STREQ(command_->GetName(), "ToolBand.ToolbarLayout");
  EXPECT_EQ(command_->GetText(), u"Layout...");
  EXPECT_EQ(command_->GetTooltip(), u"Layout");
  EXPECT_TRUE(command_->IsEnabled());
}

// The product layout has one top-level control, so the list is empty, only button 1 exists, and OK
// leaves the stored bytes untouched.
TEST_F(LayoutDialogTest, ProductLayoutListsNothingAndOkChangesNothing) {
  context_.url = kProductLayoutUrl;
  ASSERT_TRUE(LoadLayout(band_, &context_));
  std::string before = StoredBytes();
  EXPECT_TRUE(RunDialog({Press(IDOK)}).empty());
  EXPECT_EQ(ButtonIds(), std::vector<int>{1});
  EXPECT_EQ(StoredBytes().find("disabled"), std::string::npos);
  EXPECT_EQ(StoredBytes(), before);
}

// The first element is left out. Each entry gets a leading space, and a caption is used when there
// is one. Otherwise the type is shown in parentheses. The unknown widget does not appear, and the
// disabled label is still listed.
TEST_F(LayoutDialogTest, ListsTheTopLevelElementsFromTheSecondOn) {
  Build("<button command='Test.A' caption='First'/><button command='Test.B' caption='Help...'/><separator/>"
        "<widget caption='W'/><edit command='Test.C'/><label caption='Hidden' disabled='1'/>");
  std::vector<std::u16string> entries = RunDialog({Press(IDCANCEL)});
  EXPECT_EQ(entries, (std::vector<std::u16string>{u" Help...", u" (separator)", u" (edit)", u" Hidden"}));
}

TEST_F(LayoutDialogTest, UncheckingHidesAtOnceAndCheckingBringsItBackInPlace) {
  Build("<button command='Test.A' caption='A'/><edit command='Test.B' width='50'/>"
        "<button command='Test.C' caption='C'/>");
  ControlList controls;
  band_->ListControls(controls);
  HWND edit = controls[1]->GetControlWindow()->m_hWnd;
  EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(IsWindowVisible(edit));

  // Unchecking the edit box removes button 2 and hides its window. The stored copy then marks the
  // edit box disabled='1' and the third element '0', and gives the unlisted first element no
  // attribute.
  RunDialog({Check(0), Press(IDOK)});
  EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 3}));
  EXPECT_FALSE(IsWindowVisible(edit));
  auto stored = ReadStoredCopy(HKEY_CURRENT_USER, kStoreKey, kStoreValue);
  ASSERT_TRUE(stored);
  EXPECT_EQ(LayoutAttribute(SelectLayoutNode(stored.Get(), u"/toolband:toolband/toolband:edit").Get(), u"disabled"),
            u"1");
  EXPECT_EQ(LayoutAttribute(SelectLayoutNode(stored.Get(), u"/toolband:toolband/*[3]").Get(), u"disabled"), u"0");
  EXPECT_EQ(LayoutAttribute(SelectLayoutNode(stored.Get(), u"/toolband:toolband/*[1]").Get(), u"disabled"), u"");

  // The choice survives the next start.
  band_->RemoveAllControls();
  // Reloading into an emptied band reads the stored copy, as the next start would.
  ASSERT_TRUE(LoadLayout(band_, &context_));
  EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 3}));

  RunDialog({Check(0), Press(IDOK)});
  // Checking the entry again brings back button 2 between 1 and 3, rather than after them.
  EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 2, 3}));
  band_->ListControls(controls);
  EXPECT_TRUE(IsWindowVisible(controls[1]->GetControlWindow()->m_hWnd));
}

TEST_F(LayoutDialogTest, CancelChangesNeitherTheBandNorTheStore) {
  Build("<button command='Test.A' caption='A'/><button command='Test.B' caption='B'/>");
  std::string before = StoredBytes();
  // Under Cancel the click on entry 0 is thrown away, so the band and the stored bytes stay as
  // they were.
  RunDialog({Check(0), Press(IDCANCEL)});
  EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 2}));
  EXPECT_EQ(StoredBytes(), before);
}

TEST_F(LayoutDialogTest, WithoutAStoredLayoutOkStoresNothing) {
  Build("<button command='Test.A' caption='A'/><button command='Test.B' caption='B'/>");
  // Build stored its own copy; overwriting it with a document that has no layout root leaves the
  // dialog nothing to list, and OK writes nothing over it.
  StoreBytes("<other/>");
  EXPECT_TRUE(RunDialog({Press(IDOK)}).empty());
  EXPECT_EQ(StoredBytes(), "<other/>");
  EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace layout_test
