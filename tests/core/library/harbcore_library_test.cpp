// libHarbCore.so as the host sees it: loaded by file, its one export, its
// resources and version, the five commands through its interfaces, and
// unloading once everything it handed out is gone.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "core/plugin/harbinel_interfaces.h"
#include "framework/command.h"
#include "platform/module/module.h"
#include "platform/module/version.h"
#include "platform/text/convert.h"
#include "tests/support/loaded_library.h"

namespace {

std::string LibraryPath() { return std::string(HARBCORE_LIBRARY_DIR) + "/libHarbCore.so"; }

using quorvia_test::IsLoaded;

class HarbCoreLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/harbcore-library-XXXXXX";
    folder_ = mkdtemp(pattern);
    setenv("QUORVIA_HOME", (folder_ + "/home").c_str(), 1);
    std::filesystem::create_directories(folder_ + "/home");
    for (const char* document : {"config.xml", "English.xml", "Deutsch.xml"}) {
      std::filesystem::copy_file(std::string(HARBCORE_LIBRARY_DIR) + "/" + document, folder_ + "/" + document);
    }
  }
  void TearDown() override {
    unsetenv("QUORVIA_HOME");
    std::filesystem::remove_all(folder_);
  }
  std::string folder_;
};

TEST_F(HarbCoreLibrary, ExportsCreateInstanceAndNothingElse) {
  std::string command = "nm -D --defined-only '" + LibraryPath() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[4096];
  while (fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    std::size_t space = text.find_last_of(' ');
    std::string name = text.substr(space + 1);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    names.insert(name);
  }
  ASSERT_EQ(pclose(pipe), 0) << command;
  EXPECT_EQ(names, std::set<std::string>{"CreateInstance"});
}

TEST_F(HarbCoreLibrary, HandsOutTheProductCommandsAndUnloadsWhenDone) {
  const std::string path = LibraryPath();
  ASSERT_FALSE(IsLoaded(path));
  HMODULE core = LoadLibraryA(path.c_str());
  ASSERT_NE(core, nullptr);

  // Its resources: the layout document, the pictures, the About dialog, its
  // version.
  std::string bytes;
  EXPECT_TRUE(quorvia::LoadResAddress(u"res://HarbCore.dll/ToolBandLayout.xml", bytes));
  EXPECT_NE(bytes.find("Quorvia.PageIndicator"), std::string::npos);
  for (int id : {666, 226, 227, 228, 2020, 230}) {
    EXPECT_NE(FindResourceW(core, MAKEINTRESOURCEW(id), RT_BITMAP), nullptr) << id;
  }
  EXPECT_NE(FindResourceW(core, MAKEINTRESOURCEW(216), MAKEINTRESOURCEW(5)), nullptr);
  EXPECT_GT(GetFileVersionInfoSizeW(quorvia::Utf8ToUtf16(path).c_str(), nullptr), 0u);

  auto create = reinterpret_cast<CreateInstanceFn>(GetProcAddress(core, "CreateInstance"));
  ASSERT_NE(create, nullptr);
  IHarbinel* harbinel = nullptr;
  ASSERT_EQ(create(&harbinel), 1);  // a boolean, not an HRESULT
  ASSERT_NE(harbinel, nullptr);

  ICommandList* list = reinterpret_cast<ICommandList*>(0x1);
  EXPECT_EQ(harbinel->Initialize(CComBSTR(u"")), E_FAIL);
  EXPECT_EQ(harbinel->GetCommandList(&list), E_FAIL);
  EXPECT_EQ(list, nullptr);

  ASSERT_EQ(harbinel->Initialize(CComBSTR(quorvia::Utf8ToUtf16(folder_ + "/QuorviaIE.dll"))), S_OK);
  ASSERT_EQ(harbinel->GetCommandList(&list), S_OK);
  ASSERT_EQ(list->Count(), 5);
  std::vector<std::string> names;
  std::vector<CommandI*> commands;
  for (std::uint32_t i = 0; i < 5; ++i) {
    commands.push_back(list->Item(i));
    // The name is read from the command's fields, as every library does.
    names.push_back(static_cast<CommandC*>(commands.back())->GetName());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Quorvia.Help", "Quorvia.TurnOFF", "Quorvia.PageIndicator",
                                             "Quorvia.About", "Quorvia.PageProcessor"}));
  EXPECT_EQ(list->Item(5), nullptr);
  // The indicator's caption comes from the language beside the host path.
  EXPECT_EQ(commands[2]->GetText(), u"Current site indicator");

  // The host's order: the list and the core go, then the commands (deleted
  // by the core's own code), then the library.
  EXPECT_EQ(list->Release(), 0u);
  EXPECT_EQ(harbinel->Release(), 0u);
  for (CommandI* command : commands) delete command;
  EXPECT_TRUE(FreeLibrary(core));
  EXPECT_FALSE(IsLoaded(path));
}

}  // namespace
