// A plug-in library for the context's tests, built five times: "A" and
// "B" contribute commands ("Test.Shared" in both; A also "Quorvia.About",
// B also "Quorvia.PageProcessor", which counts its runs), "Null" declines,
// "Garbage" names its commands with garbage, "Throws" throws instead of
// answering.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "framework/command_set.h"
#include "platform/api.h"
#include "platform/com/web_browser.h"

class ToolBandI;

namespace {

int g_runs = 0;
int g_shutdowns = 0;

class PluginCommand : public CommandC {
 public:
  PluginCommand(const char* name, const char16_t* text) {
    SetName(name);
    SetEnabled(true);
    SetText(text);
  }
  void Execute() override { ++g_runs; }
};

class PluginSet : public CommandSetC {
 public:
  void Shutdown() override { ++g_shutdowns; }
};

}  // namespace

extern "C" QUORVIA_EXPORT CommandSetI* CreateCommandSet(HWND, IWebBrowser2*, ToolBandI*) {
#if defined(PLUGIN_DECLINES)
  return nullptr;
#elif defined(PLUGIN_THROWS)
  throw std::runtime_error("a plug-in that fails");
#elif defined(PLUGIN_GARBAGE_NAMES)
  static const std::string long_name(10000, 'x');
  auto* set = new PluginSet();
  for (const char* name : {"", "\xff\xfe\x01\x7f", long_name.c_str(), "Quorvia.Help\n", " "}) {
    set->AddCommand(new PluginCommand(name, PLUGIN_TEXT));
  }
  return set;
#else
  auto* set = new PluginSet();
  set->AddCommand(new PluginCommand("Test.Shared", PLUGIN_TEXT));
#if defined(PLUGIN_SHADOWS_ABOUT)
  set->AddCommand(new PluginCommand("Quorvia.About", PLUGIN_TEXT));
#endif
#if defined(PLUGIN_SHADOWS_PROCESSOR)
  set->AddCommand(new PluginCommand("Quorvia.PageProcessor", PLUGIN_TEXT));
#endif
  return set;
#endif
}

extern "C" QUORVIA_EXPORT void DeleteCommandSet(CommandSetI* set) { delete set; }

// What the tests read back.
extern "C" QUORVIA_EXPORT int PluginRuns() { return g_runs; }
extern "C" QUORVIA_EXPORT int PluginShutdowns() { return g_shutdowns; }
