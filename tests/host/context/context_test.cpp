// The toolbar context over a host folder of its own: the real core library
// (found beside the platform library), plug-in libraries of the tests, the
// built-in commands, and a real browser object.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "browser/web_browser.h"
#include "host/band/tool_band_reflection.h"
#include "host/context/context.h"
#include "host/context/host_globals.h"
#include "host/context/plugin.h"
#include "platform/module/find_file.h"
#include "platform/text/convert.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/rebar.h"
#include "tests/support/loaded_library.h"

namespace {

namespace fs = std::filesystem;

using quorvia_test::IsLoaded;

std::u16string TextOf(CommandI* command) { return command == nullptr ? u"<none>" : command->GetText(); }

class ContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/context-test-XXXXXX";
    folder_ = mkdtemp(pattern);
    fs::create_directories(folder_ + "/home");
    fs::create_directories(folder_ + "/host");
    setenv("QUORVIA_HOME", (folder_ + "/home").c_str(), 1);
    for (const char* document : {"config.xml", "English.xml"}) {
      fs::copy_file(std::string(QUORVIA_OUTPUT_DIR) + "/" + document, folder_ + "/host/" + document);
    }
    for (const char* plugin : {"A", "B", "Null"}) {
      fs::copy_file(std::string(CONTEXT_TEST_PLUGINS) + "/libContextTestPlugin" + plugin + ".so",
                    folder_ + "/host/libPlugin" + plugin + ".so");
    }
    SetHostPath(folder_ + "/host/libQuorviaIE.so");
    static bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &DefWindowProcW;
      wc.lpszClassName = u"ContextTestFrame";
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    frame_ = CreateWindowExW(0, u"ContextTestFrame", u"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 200, nullptr,
                             nullptr, nullptr, nullptr);
    rebar_ = CreateWindowExW(0, REBARCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 700, 30, frame_, nullptr,
                             nullptr, nullptr);
    browser_ = quorvia::MakeComObject<WebBrowser>();
    browser_->Init(nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    // As when the browser quits: the band emptied before the contexts go.
    for (auto& context : contexts_) context->Close();
    contexts_.clear();
    if (IsWindow(frame_)) DestroyWindow(frame_);
    quorvia::ui::PumpUntilIdle();
    browser_ = nullptr;
    unsetenv("QUORVIA_HOME");
    fs::remove_all(folder_);
  }

  // A context with its band created, as the hook makes it.
  ContextC& NewContext() {
    contexts_.push_back(std::make_unique<ContextC>(nullptr));
    ContextC& context = *contexts_.back();
    context.SetBrowser(browser_.Get());
    context.SetFrameWindow(frame_);
    ToolBandReflectionC* reflection = ToolBandReflectionC::Create(rebar_);
    EXPECT_NE(reflection, nullptr);
    EXPECT_NE(context.Create(reflection, nullptr, nullptr), nullptr);
    return context;
  }

  // The plug-in libraries in the order the folder search reports them.
  std::vector<std::string> FoundOrder() {
    std::vector<std::string> paths;
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW(quorvia::Utf8ToUtf16(folder_ + "/host/*.dll").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return paths;
    do {
      std::string name = quorvia::Utf16ToUtf8(data.cFileName);
      if (name != "PluginNull.dll") paths.push_back(folder_ + "/host/" + name);
    } while (FindNextFileW(search, &data));
    FindClose(search);
    return paths;
  }

  std::string folder_;
  HWND frame_ = nullptr;
  HWND rebar_ = nullptr;
  quorvia::ComPtr<WebBrowserObject> browser_;
  std::vector<std::unique_ptr<ContextC>> contexts_;
};

TEST_F(ContextTest, PluginsFoundLastAreAskedFirstAndShadowTheCore) {
  ContextC& context = NewContext();
  std::vector<std::string> found = FoundOrder();
  ASSERT_EQ(found.size(), 2u);
  std::vector<std::string> listed;
  for (PlugInC* plugin : context.GetPlugIns()) listed.push_back(plugin->GetPath());
  std::vector<std::string> reversed(found.rbegin(), found.rend());
  EXPECT_EQ(listed, reversed);

  // The shared name resolves to the plug-in found last.
  const std::u16string last = found.back().ends_with("PluginA.dll") ? u"A" : u"B";
  EXPECT_EQ(TextOf(context.FindCommand("Test.Shared")), last);
  // Plug-ins take precedence over the core's commands of the same name.
  EXPECT_EQ(TextOf(context.FindCommand("Quorvia.About")), u"A");
  EXPECT_EQ(TextOf(context.FindCommand("Quorvia.PageProcessor")), u"B");
  // The core's other commands and the built-ins are there.
  EXPECT_NE(context.FindCommand("Quorvia.Help"), nullptr);
  EXPECT_NE(context.FindCommand("Quorvia.PageIndicator"), nullptr);
  EXPECT_NE(context.FindCommand("ToolBand.Nop"), nullptr);
  EXPECT_EQ(TextOf(context.FindCommand("ToolBand.ToolbarLayout")), u"Layout...");
  EXPECT_NE(context.GetCore(), nullptr);
  // A library that declines is unloaded at once.
  EXPECT_FALSE(IsLoaded(folder_ + "/host/libPluginNull.so"));
  EXPECT_TRUE(IsLoaded(folder_ + "/host/libPluginA.so"));
  // The product menu's items were brought up to date.
  EXPECT_EQ(TextOf(context.FindCommand("Quorvia.Help")), u"Help...");
}

// Plug-ins are code the product does not control: one that names its
// commands with garbage (empty, binary, 10,000 characters, a product name
// with a line break) is loaded and its commands kept under those names; one
// that throws instead of answering is left out and unloaded. The product's
// own commands stay as they were.
TEST_F(ContextTest, PluginsWithGarbageNamesOrThatThrowLeaveTheProductAsItWas) {
  for (const char* plugin : {"Garbage", "Throws"}) {
    fs::copy_file(std::string(CONTEXT_TEST_PLUGINS) + "/libContextTestPlugin" + plugin + ".so",
                  folder_ + "/host/libPlugin" + plugin + ".so");
  }
  ContextC& context = NewContext();
  std::vector<std::string> listed;
  for (PlugInC* plugin : context.GetPlugIns()) listed.push_back(fs::path(plugin->GetPath()).filename().string());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"PluginA.dll", "PluginB.dll", "PluginGarbage.dll"}));
  EXPECT_FALSE(IsLoaded(folder_ + "/host/libPluginThrows.so"));
  EXPECT_EQ(TextOf(context.FindCommand(std::string(10000, 'x').c_str())), u"Garbage");
  EXPECT_EQ(TextOf(context.FindCommand("\xff\xfe\x01\x7f")), u"Garbage");
  EXPECT_EQ(TextOf(context.FindCommand("Quorvia.Help")), u"Help...");
  EXPECT_NE(context.FindCommand("Quorvia.PageIndicator"), nullptr);
  EXPECT_NE(context.GetBand(), nullptr);
}

TEST_F(ContextTest, CloseDropsThePluginsAndKeepsTheRest) {
  ContextC& context = NewContext();
  context.Close();
  EXPECT_EQ(context.FindCommand("Test.Shared"), nullptr);
  CommandI* about = context.FindCommand("Quorvia.About");
  ASSERT_NE(about, nullptr);
  EXPECT_STREQ(static_cast<CommandC*>(about)->GetName(), "Quorvia.About");
  EXPECT_NE(TextOf(about), u"A");  // the core's own now
  EXPECT_NE(context.FindCommand("ToolBand.Nop"), nullptr);
  EXPECT_EQ(context.GetBand(), nullptr);
  EXPECT_TRUE(context.GetPlugIns().empty());
  EXPECT_FALSE(IsLoaded(folder_ + "/host/libPluginA.so"));
  EXPECT_FALSE(IsLoaded(folder_ + "/host/libPluginB.so"));
}

TEST_F(ContextTest, SecondContextReusesCreateInstanceAndGetsItsOwnCore) {
  ContextC& first = NewContext();
  HMODULE loaded = CoreLoader().module;
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(CreateInstanceStatus(), kCreateInstanceFound);
  ContextC& second = NewContext();
  EXPECT_EQ(CoreLoader().module, loaded);
  ASSERT_NE(second.GetCore(), nullptr);
  EXPECT_NE(second.GetCore(), first.GetCore());
  EXPECT_NE(second.FindCommand("Quorvia.Help"), first.FindCommand("Quorvia.Help"));
  first.Close();
  second.Close();
}

TEST_F(ContextTest, WithoutAHostFolderNoBandIsMade) {
  SetHostPath("no-folder-here");
  ContextC context(nullptr);
  context.SetBrowser(browser_.Get());
  ToolBandReflectionC* reflection = ToolBandReflectionC::Create(rebar_);
  EXPECT_EQ(context.Create(reflection, nullptr, nullptr), nullptr);
  EXPECT_EQ(context.GetBand(), nullptr);
}

}  // namespace
