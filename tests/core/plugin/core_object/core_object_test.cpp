// The core object and its command list, made in this process: creation,
// initialisation, the five commands, failures, and the library's lock count.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "core/links/xml_setting.h"
#include "core/plugin/harbinel.h"
#include "core/support/language.h"
#include "framework/command.h"
#include "platform/com/object.h"
#include "platform/text/convert.h"
#include "tests/core/plugin/support/plugin_test_support.h"

namespace {

using plugin_test::PluginTest;
using quorvia::ComPtr;
using quorvia::LibraryLock;

class CoreObject : public PluginTest {
 protected:
  // Deletes every command that Names or a test pushed into made_, then runs the base teardown; the
  // commands outlive the lists and the core, so the test has to free them itself, and each pointer
  // must be recorded only once or it is deleted twice.
  void TearDown() override {
    for (CommandI* command : made_) delete command;
    PluginTest::TearDown();
  }
  // The host library's path in the test folder.
  CComBSTR HostPath() const { return CComBSTR(quorvia::Utf8ToUtf16(folder_ + "QuorviaIE.dll")); }
  // The list's commands, which the host deletes when it is done.
  std::vector<std::string> Names(ICommandList* list) {
    // Records each item in made_ for TearDown to delete, so Names must be called once per list; a
    // second call on the same list would record the same pointers again.
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < list->Count(); ++i) {
      CommandI* command = list->Item(static_cast<std::uint32_t>(i));
      made_.push_back(command);
      // Every item is taken to be a CommandC, since GetName is reached through that cast.
      names.push_back(static_cast<CommandC*>(command)->GetName());
    }
    return names;
  }
  std::vector<CommandI*> made_;
};

// Each live core object holds one library lock, which its last Release gives back.
TEST_F(CoreObject, CreateInstanceHandsOutACountedCoreObject) {
  const LONG before = LibraryLock::GetLockCount();
  IHarbinel* core = nullptr;
  EXPECT_EQ(CreateInstance(&core), 1);
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(LibraryLock::GetLockCount(), before + 1);

  // IUnknown and IHarbinel only.
  ComPtr<IUnknown> unknown;
  // The IUnknown pointer adds a reference, so it is cleared first; only then can the core's own
  // Release return 0.
  EXPECT_EQ(core->QueryInterface(quorvia::IIDOf<IUnknown>(), reinterpret_cast<void**>(&unknown)), S_OK);
  ComPtr<ICommandList> not_a_list;
  EXPECT_EQ(core->QueryInterface(quorvia::IIDOf<ICommandList>(), reinterpret_cast<void**>(&not_a_list)),
            E_NOINTERFACE);
  unknown = nullptr;
  EXPECT_EQ(core->Release(), 0u);
  EXPECT_EQ(LibraryLock::GetLockCount(), before);
  // A null out-pointer is answered with 0, and no object or lock is made.
  EXPECT_EQ(CreateInstance(nullptr), 0);
}

TEST_F(CoreObject, EmptyPathFailsAndSoDoesTheCommandList) {
  IHarbinel* core = nullptr;
  ASSERT_EQ(CreateInstance(&core), 1);
  // A known base folder is set first, so the check below shows that both failed Initialize calls
  // left it alone.
  Language::SetBaseFolder(u"/before/");
  EXPECT_EQ(core->Initialize(CComBSTR(u"")), E_FAIL);
  EXPECT_EQ(core->Initialize(nullptr), E_FAIL);
  EXPECT_EQ(Language::GetBaseFolder(), u"/before/");

  const LONG before = LibraryLock::GetLockCount();
  // A non-null dummy value proves that the failed call writes null into the out-pointer instead of
  // leaving it untouched.
  ICommandList* list = reinterpret_cast<ICommandList*>(0x1);
  EXPECT_EQ(core->GetCommandList(&list), E_FAIL);
  EXPECT_EQ(list, nullptr);  // no list left to leak
  EXPECT_EQ(LibraryLock::GetLockCount(), before);
  EXPECT_EQ(core->GetCommandList(nullptr), E_POINTER);
  core->Release();
}

TEST_F(CoreObject, CommandListHoldsTheFiveProductCommandsInOrder) {
  IHarbinel* core = nullptr;
  ASSERT_EQ(CreateInstance(&core), 1);
  ASSERT_EQ(core->Initialize(HostPath()), S_OK);
  // The base folder is the host path without the file name, keeping the trailing slash.
  EXPECT_EQ(Language::GetBaseFolder(), quorvia::Utf8ToUtf16(folder_));  // ends in "/"
  // The value comes from the config.xml in the test folder.
  EXPECT_EQ(static_cast<Harbinel*>(core)->GetConfig()->GetSetting(u"BaseURL"), u"http://report.example/site?url=");

  ICommandList* list = nullptr;
  ASSERT_EQ(core->GetCommandList(&list), S_OK);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Count(), 5);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Quorvia.Help", "Quorvia.TurnOFF", "Quorvia.PageIndicator",
                                                   "Quorvia.About", "Quorvia.PageProcessor"}));
  // Indexes from Count upward give null, and so does the largest unsigned index, which is not
  // taken as -1.
  EXPECT_EQ(list->Item(5), nullptr);
  EXPECT_EQ(list->Item(0xFFFFFFFFu), nullptr);
  for (std::uint32_t i = 0; i < 5; ++i) EXPECT_TRUE(list->Item(i)->IsEnabled()) << i;
  // Adding a null command is ignored, so the count stays at 5.
  list->Add(nullptr);
  EXPECT_EQ(list->Count(), 5);

  // A second list holds the commands of both calls.
  ICommandList* second = nullptr;
  // The core keeps adding to its commands, so this list holds 10, and its first five are the very
  // same pointers as the first list's, as the check below shows; only items 5 to 9 are new and
  // recorded for deletion.
  ASSERT_EQ(core->GetCommandList(&second), S_OK);
  EXPECT_EQ(second->Count(), 10);
  for (std::uint32_t i = 5; i < 10; ++i) made_.push_back(second->Item(i));
  EXPECT_EQ(second->Item(0), list->Item(0));

  // Lists and the core go with their last reference; the commands stay.
  const LONG held = LibraryLock::GetLockCount();
  // Each of the two lists and the core drop one library lock when released, three in all.
  EXPECT_EQ(list->Release(), 0u);
  EXPECT_EQ(second->Release(), 0u);
  EXPECT_EQ(core->Release(), 0u);
  EXPECT_EQ(LibraryLock::GetLockCount(), held - 3);
  // The commands are still usable after every list and the core have gone.
  EXPECT_STREQ(static_cast<CommandC*>(made_[0])->GetName(), "Quorvia.Help");
}

TEST_F(CoreObject, BadPatternInTheConfigurationLeavesItEmpty) {
  // The configuration loader itself throws on the bad pattern.
  EXPECT_THROW(WriteConfig(plugin_test::DefaultSettings(),
                           "<se id=\"bad\"><url-regexps><regexp value=\"(unclosed\"/></url-regexps>"
                           "<results-matchers><sm type=\"0\" value=\"r\"/></results-matchers></se>"),
               std::invalid_argument);
  IHarbinel* core = nullptr;
  ASSERT_EQ(CreateInstance(&core), 1);
  ASSERT_EQ(core->Initialize(HostPath()), S_OK);  // nothing thrown out of the library
  CXmlSetting* config = static_cast<Harbinel*>(core)->GetConfig();
  ASSERT_NE(config, nullptr);
  // After the failed load the configuration has no engines, the same as with no document at all.
  EXPECT_EQ(config->GetEngines().GetCount(), 0u);
  EXPECT_EQ(config->GetSetting(u"BaseURL"), u"");  // as for a missing document
  EXPECT_EQ(Language::GetBaseFolder(), quorvia::Utf8ToUtf16(folder_));
  ICommandList* list = nullptr;
  ASSERT_EQ(core->GetCommandList(&list), S_OK);
  // The command list does not depend on the configuration.
  EXPECT_EQ(Names(list).size(), 5u);
  list->Release();
  core->Release();
}

TEST_F(CoreObject, MissingConfigurationStillGivesCommands) {
  // Without config.xml, Initialize still succeeds and the five commands are still made.
  std::filesystem::remove(folder_ + "config.xml");
  IHarbinel* core = nullptr;
  ASSERT_EQ(CreateInstance(&core), 1);
  ASSERT_EQ(core->Initialize(HostPath()), S_OK);
  ICommandList* list = nullptr;
  ASSERT_EQ(core->GetCommandList(&list), S_OK);
  EXPECT_EQ(Names(list).size(), 5u);
  list->Release();
  core->Release();
}

}  // namespace
