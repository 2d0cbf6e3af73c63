// The commands of the indicator's menu: turning the product off and on for
// every process of the user, the help page, and the About dialog's effect
// on the indicator.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/plugin/cmd_about.h"
#include "core/plugin/cmd_help.h"
#include "core/plugin/cmd_page_indicator.h"
#include "core/plugin/cmd_page_processor.h"
#include "core/plugin/cmd_turn_off.h"
#include "core/rating/rating_globals.h"
#include "core/support/globals.h"
#include "core/support/registry.h"
#include "core/support/sync_objects.h"
#include "platform/registry/registry_api.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input_driver.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "tests/core/plugin/support/plugin_test_support.h"

namespace {

using plugin_test::PluginTest;
using plugin_test::TestBrowser;
using quorvia::ComPtr;
using quorvia::ui::InputDriver;

// Whether another process of the user sees the product on.
bool OnInAnotherProcess() {
  // The child opens the named event and exits with 1 when it can take it at once (timeout 0),
  // which counts as on; a separate process shows the state is shared between processes. _exit
  // skips the child's atexit handlers and stdio flushing.
  const pid_t pid = fork();
  if (pid == 0) {
    Event event(kOnOffEventName);
    _exit(event.Lock(0) ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child that did not exit normally, for example one killed by a signal, counts as off.
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

DWORD StoredDisable() {
  // 99 differs from both 0 and 1, so a read that leaves the value alone cannot pass for either
  // expected result.
  DWORD value = 99;
  Registry(HKEY_CURRENT_USER).ReadDisable(value);
  return value;
}

class MenuCommands : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    service_ = std::make_unique<plugin_test::RatingService>();
    // Gives the service a rating for search.example, so that a page there can be rated while the
    // product is on.
    service_->Rate("search.example", {1, {}, {}, 0, false, false});
  }
  void TearDown() override {
    service_.reset();
    PluginTest::TearDown();
  }

  // Runs the page processor on a page; true when it rated the page (it set
  // a status text).
  bool PageIsRated() {
    // The processor keeps a pointer to the indicator, so the indicator is declared first and is
    // destroyed last.
    CmdPageIndicator indicator(config_.get());
    CmdPageProcessor processor(config_.get(), &indicator);
    auto page = plugin_test::Page("<html><body><p>hello</p></body></html>", u"http://search.example/");
    ComPtr<TestBrowser> browser = plugin_test::MakeBrowser(page.Get(), u"http://search.example/");
    processor.Attach(nullptr, browser.Get(), nullptr);
    processor.Execute();
    // Rating the page sets at least one status text; an empty list means the page went unrated.
    return !browser->status_texts.empty();
  }

  std::unique_ptr<plugin_test::RatingService> service_;
};

TEST_F(MenuCommands, CaptionsComeFromTheLanguageWithFallbacks) {
  CmdTurnOFF turn_off(config_.get());
  CmdHelp help(config_.get());
  CmdAbout about(config_.get(), nullptr);
  // The names stay fixed whatever the language; only the captions change.
  EXPECT_STREQ(turn_off.GetName(), "Quorvia.TurnOFF");
  EXPECT_STREQ(help.GetName(), "Quorvia.Help");
  EXPECT_STREQ(about.GetName(), "Quorvia.About");
  for (CommandC* command : std::initializer_list<CommandC*>{&turn_off, &help, &about}) {
    EXPECT_TRUE(command->IsEnabled());
    // Update loads the caption, so GetText is read only after it.
    command->Update();
  }
  EXPECT_EQ(turn_off.GetText(), u"Turn Off Harbinel");
  EXPECT_EQ(help.GetText(), u"Help");
  EXPECT_EQ(about.GetText(), u"About");

  plugin_test::Texts texts = plugin_test::DefaultTexts();
  texts["cmdIdTurnOff"] = "Switch off";
  texts["cmdIdHelp"] = "Help...";
  texts["cmdIdAbout"] = "About us";
  WriteTexts(texts);
  // Update reads the newly written texts again, so the same objects show the new captions.
  for (CommandC* command : std::initializer_list<CommandC*>{&turn_off, &help, &about}) command->Update();
  EXPECT_EQ(turn_off.GetText(), u"Switch off");
  EXPECT_EQ(help.GetText(), u"Help...");
  EXPECT_EQ(about.GetText(), u"About us");
}

TEST_F(MenuCommands, TurningOffReachesEveryProcessAndTheNextStart) {
  CmdTurnOFF command(config_.get());
  // IsChecked reflects the product switch only after Update.
  command.Update();
  EXPECT_EQ(command.IsChecked(), 0);
  ASSERT_TRUE(PageIsRated());

  // The product being off is shown in four places: the connection manager, the stored value 1,
  // another process, and a page that goes unrated.
  command.Run();  // the menu item chosen: checked, so off
  EXPECT_FALSE(GetConnectionManager().IsEnabled());
  EXPECT_EQ(StoredDisable(), 1u);
  EXPECT_FALSE(OnInAnotherProcess());
  EXPECT_FALSE(PageIsRated());
  // Clearing the check by hand does not last; Update sets it again from the switch, which is still
  // off.
  command.SetChecked(0);
  command.Update();  // the state comes from the switch, not the command
  EXPECT_EQ(command.IsChecked(), 1);

  // Running again turns everything back on and stores 0.
  command.Run();  // chosen again: on
  EXPECT_TRUE(GetConnectionManager().IsEnabled());
  EXPECT_EQ(StoredDisable(), 0u);
  EXPECT_TRUE(OnInAnotherProcess());
  EXPECT_TRUE(PageIsRated());
  command.Update();
  EXPECT_EQ(command.IsChecked(), 0);
}

TEST_F(MenuCommands, HelpNavigatesToTheHelpPage) {
  plugin_test::Settings settings = plugin_test::DefaultSettings();
  settings["HelpURL"] = "http://help.example/harbinel";
  // The HelpURL is written before the commands are built.
  WriteConfig(settings);
  auto page = plugin_test::Page("<html><body></body></html>", u"http://search.example/");
  ComPtr<TestBrowser> browser = plugin_test::MakeBrowser(page.Get(), u"http://search.example/");

  CmdHelp unattached(config_.get());
  // With no browser attached, Execute does nothing, so no navigation is recorded.
  unattached.Execute();  // no browser: nothing
  CmdHelp help(config_.get());
  help.Attach(nullptr, browser.Get(), nullptr);
  // Navigates the attached browser to HelpURL, with empty optional arguments.
  help.Run();
  EXPECT_EQ(browser->navigations, std::vector<std::u16string>{u"http://help.example/harbinel"});
  EXPECT_TRUE(browser->optional_arguments_empty);

  WriteConfig(plugin_test::DefaultSettings());  // no HelpURL
  CmdHelp without(config_.get());
  without.Attach(nullptr, browser.Get(), nullptr);
  without.Run();
  CmdHelp no_config(nullptr);
  no_config.Attach(nullptr, browser.Get(), nullptr);
  no_config.Run();
  // With no HelpURL, and with no configuration at all, nothing is navigated, so only the first
  // navigation is recorded.
  EXPECT_EQ(browser->navigations.size(), 1u);
}

TEST_F(MenuCommands, ClosingTheAboutDialogResetsTheIndicatorText) {
  HWND frame = CreateWindowExW(0, nullptr, u"IEFrame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                               nullptr, nullptr, nullptr);
  CmdPageIndicator indicator(config_.get());
  indicator.SetText(u"This site is safe");
  CmdAbout about(config_.get(), &indicator);
  // The frame window is passed as the third argument of Attach; no site or browser is given.
  about.Attach(nullptr, nullptr, frame);
  std::u16string title;
  // Queued before Run opens the dialog: it reads the dialog's title, at most 64 characters, and
  // clicks OK to close it.
  InputDriver::Queue([&title] {
    HWND dialog = InputDriver::CurrentDialog();
    title.resize(64);
    title.resize(static_cast<std::size_t>(GetWindowTextW(dialog, title.data(), 64)));
    EXPECT_TRUE(InputDriver::ClickDialogItem(dialog, IDOK));
  });
  about.Run();
  // Pumps messages until idle so the dialog is closed and its effects are done before the checks.
  quorvia::ui::PumpUntilIdle();
  // An empty queue shows that the queued action ran.
  EXPECT_EQ(InputDriver::QueuedActions(), 0u);
  EXPECT_EQ(title, u"");  // the test language has no "aboutTitle"
  // Closing the dialog replaced the indicator's earlier text with "Current site".
  EXPECT_EQ(indicator.GetText(), u"Current site");
  DestroyWindow(frame);
}

}  // namespace
