// The sample plug-in as the host uses it: its command set, its command run
// in a real browser window, and the set handed back.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "browser/web_browser.h"
#include "framework/command_set.h"
#include "host/context/plugin.h"
#include "platform/text/convert.h"

namespace {

TEST(SamplePlugin, ReloadShowsThePageAgainFreshlyLoaded) {
  char pattern[] = "/tmp/sample-plugin-XXXXXX";
  std::string folder = mkdtemp(pattern);
  std::ofstream(folder + "/page.html") << "<html><body>page</body></html>";
  auto browser = quorvia::MakeComObject<WebBrowser>();
  browser->Init(nullptr, nullptr, nullptr);
  std::string error;
  ASSERT_TRUE(browser->Open(quorvia::Utf8ToUtf16("file://" + folder + "/page.html"), &error)) << error;
  quorvia::ComPtr<IHTMLDocument2> first(browser->Document());

  PlugInC plugin;
  ASSERT_TRUE(plugin.Load(SAMPLE_PLUGIN, nullptr, browser.Get(), nullptr));
  CommandI* reload = plugin.GetCommandSet()->FindCommand("Sample.Reload");
  ASSERT_NE(reload, nullptr);
  EXPECT_EQ(reload->GetText(), u"Reload");
  EXPECT_TRUE(reload->IsEnabled());
  reload->Run();
  EXPECT_NE(browser->Document(), first.Get());  // a new document for the same address
  EXPECT_EQ(quorvia::Utf16ToUtf8(browser->Location()), "file://" + folder + "/page.html");

  browser->Close();
  std::filesystem::remove_all(folder);
}

}  // namespace
