// The product's toolbar built the way the toolbar context builds it: the
// real core library loaded by file, its five commands in a command set, the
// band built from the core's layout document, and the indicator's menu
// driven through the input driver.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "band_test_support.h"
#include "core/plugin/harbinel_interfaces.h"
#include "framework/command_set.h"
#include "framework/nop_command.h"
#include "host/controls/menu_control.h"
#include "host/layout/layout_loader.h"
#include "platform/module/module.h"
#include "platform/registry/registry_api.h"
#include "platform/sync/event.h"
#include "platform/text/convert.h"
#include "platform/ui/input_driver.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_loop.h"

namespace {

using quorvia::ui::InputDriver;
using quorvia::ui::PumpUntilIdle;

// The toolbar context's part the layout loader uses.
class ProductContext : public CommandContainerI {
 public:
  CommandI* FindCommand(const char* name) override { return commands.FindCommand(name); }
  std::string GetLayoutUrl() override { return "res://HarbCore.dll/ToolBandLayout.xml"; }
  void GetLayoutStore(HKEY* root, const char** subkey, const char** value_name) override {
    *root = HKEY_CURRENT_USER;
    *subkey = "Software\\Quorvia\\Quorvia";
    *value_name = "DisabledCommands";
  }
  const char* GetBandClsid() override { return "{00000000-0000-0000-0000-000000000000}"; }
  CommandSetC commands;
};

// Whether another process of the user sees the product on.
bool OnInAnotherProcess() {
  const pid_t pid = fork();
  if (pid == 0) {
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, u"HN2007_EventName");
    _exit(event != nullptr && WaitForSingleObject(event, 0) == WAIT_OBJECT_0 ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

DWORD StoredDisable() {
  HKEY key = nullptr;
  DWORD value = 99;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvia\\Harbinel\\Toolbar", 0, KEY_QUERY_VALUE, &key) == 0) {
    DWORD size = sizeof value;
    RegQueryValueExW(key, u"Disable", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
  }
  return value;
}

class ProductToolbar : public band_test::BandTest {
 protected:
  void SetUp() override {
    BandTest::SetUp();
    folder_ = home_ + "/host/";
    std::filesystem::create_directories(folder_);
    for (const char* document : {"config.xml", "English.xml", "Deutsch.xml"}) {
      std::filesystem::copy_file(std::string(QUORVIA_LIBRARY_DIR) + "/" + document, folder_ + document);
    }
    core_ = LoadLibraryA(QUORVIA_LIBRARY_DIR "/libHarbCore.so");
    ASSERT_NE(core_, nullptr);
    quorvia::SetInstanceModule(quorvia::ThisModule(), core_);
    auto create = reinterpret_cast<CreateInstanceFn>(GetProcAddress(core_, "CreateInstance"));
    ASSERT_NE(create, nullptr);
    ASSERT_EQ(create(&harbinel_), 1);
    ASSERT_EQ(harbinel_->Initialize(CComBSTR(quorvia::Utf8ToUtf16(folder_ + "QuorviaIE.dll"))), S_OK);
    ICommandList* list = nullptr;
    ASSERT_EQ(harbinel_->GetCommandList(&list), S_OK);
    for (std::int32_t i = 0; i < list->Count(); ++i) {
      context_->commands.AddCommand(static_cast<CommandC*>(list->Item(static_cast<std::uint32_t>(i))));
    }
    list->Release();
    context_->commands.AddCommand(new NopCmdC());

    Dock();
    ASSERT_TRUE(LoadLayout(band_, context_.get()));
    PumpUntilIdle();
    MoveWindow(toolbar_, 0, 0, 400, 22, TRUE);
    PumpUntilIdle();
    ControlList top;
    band_->ListControls(top);
    ASSERT_EQ(top.size(), 1u);
    menu_ = static_cast<MenuControlC*>(top[0]);
  }

  void TearDown() override {
    InputDriver::ClearQueue();
    BandTest::TearDown();  // the band and its controls go first
    if (harbinel_ != nullptr) harbinel_->Release();
    // The context's set deletes the core's commands with the core's code,
    // before the library goes.
    context_.reset();
    quorvia::SetInstanceModule(quorvia::ThisModule(), nullptr);
    if (core_ != nullptr) FreeLibrary(core_);
  }

  // Opens the indicator's menu; `inside` runs while it is open, then the
  // item `choose` is chosen (0: the menu is cancelled).
  void OpenMenu(const std::function<void()>& inside, UINT choose) {
    InputDriver::Queue([&inside, choose] {
      inside();
      if (choose != 0) {
        EXPECT_TRUE(InputDriver::ChooseMenuItem(choose));
      } else {
        EXPECT_TRUE(InputDriver::CancelMenu());
      }
    });
    ASSERT_TRUE(InputDriver::PressDropDown(toolbar_, 1)) << ::testing::PrintToString(InputDriver::TakeErrors());
    PumpUntilIdle();
    EXPECT_EQ(InputDriver::QueuedActions(), 0u);
  }

  UINT TurnOffState() { return GetMenuState(menu_->GetPopupMenu(), 2, MF_BYCOMMAND); }

  std::string folder_;
  HMODULE core_ = nullptr;
  IHarbinel* harbinel_ = nullptr;
  std::unique_ptr<ProductContext> context_ = std::make_unique<ProductContext>();
  MenuControlC* menu_ = nullptr;
};

TEST_F(ProductToolbar, MenuItemsTakeTheLanguagesCaptionsWhenTheMenuOpens) {
  std::vector<std::u16string> texts;
  OpenMenu(
      [&] {
        HMENU popup = menu_->GetPopupMenu();
        for (int i = 0; i < GetMenuItemCount(popup); ++i) {
          char16_t text[128] = {};
          GetMenuStringW(popup, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
          texts.push_back(text);
        }
      },
      0);
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"Turn Off Harbinel", u"", u"Help...", u"About Quorvia Harbinel"}));
}

TEST_F(ProductToolbar, TurningOffFromTheMenuItemAndOnAgain) {
  ASSERT_TRUE(OnInAnotherProcess());
  OpenMenu([&] { EXPECT_EQ(TurnOffState() & MF_CHECKED, 0u); }, 2);
  EXPECT_EQ(StoredDisable(), 1u);
  EXPECT_FALSE(OnInAnotherProcess());

  // The next time the menu opens, the item shows the product off.
  OpenMenu([&] { EXPECT_EQ(TurnOffState() & MF_CHECKED, MF_CHECKED); }, 2);
  EXPECT_EQ(StoredDisable(), 0u);
  EXPECT_TRUE(OnInAnotherProcess());
  OpenMenu([&] { EXPECT_EQ(TurnOffState() & MF_CHECKED, 0u); }, 0);
}

}  // namespace
