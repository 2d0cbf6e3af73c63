// The layout loader: any bytes as the toolbar's layout document, built into
// a real band's controls as the toolbar builds it. The copy that the loader
// stores is compared (SameLayout) with the next input's document, so the
// stored copy and the comparison see every input as well.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/command.h"
#include "framework/command_set.h"
#include "framework/nop_command.h"
#include "fuzz_support.h"
#include "host/band/tool_band.h"
#include "host/band/tool_band_reflection.h"
#include "host/layout/layout_loader.h"
#include "platform/module/module.h"
#include "platform/registry/registry_api.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/rebar.h"
#include "platform/ui/window.h"

namespace {

class FuzzCommand : public CommandC {
 public:
  explicit FuzzCommand(const char* name) {
    SetName(name);
    SetEnabled(true);
  }
  void Execute() override {}
};

// The product's commands and the layout's address and store place.
class FuzzContext : public CommandContainerI {
 public:
  FuzzContext() {
    for (const char* name : {"Quorvia.PageIndicator", "Quorvia.TurnOFF", "Quorvia.Help", "Quorvia.About"}) {
      commands.AddCommand(new FuzzCommand(name));
    }
    commands.AddCommand(new NopCmdC());
  }
  CommandI* FindCommand(const char* name) override { return commands.FindCommand(name); }
  std::string GetLayoutUrl() override { return url; }
  void GetLayoutStore(HKEY* root, const char** subkey, const char** value_name) override {
    *root = HKEY_CURRENT_USER;
    *subkey = "Software\\Quorvia\\FuzzLayoutLoader";
    *value_name = "DisabledCommands";
  }
  const char* GetBandClsid() override { return "{00000000-0000-0000-0000-000000000000}"; }
  CommandSetC commands;
  std::string url;
};

struct Band {
  FuzzContext context;
  ToolBandC* band = nullptr;
};

// A frame window with a rebar and a band, made once; the band's pictures
// come from the core library's resources.
Band& TheBand() {
  static Band* made = [] {
    const std::string& folder = quorvia_fuzz::Folder();
    ::setenv("TMPDIR", folder.c_str(), 1);
    HMODULE core = LoadLibraryA((std::string(QUORVIA_OUTPUT_DIR) + "/libHarbCore.so").c_str());
    if (core == nullptr) std::abort();
    quorvia::SetInstanceModule(quorvia::ThisModule(), core);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = u"FuzzFrame";
    RegisterClassExW(&wc);
    HWND frame = CreateWindowExW(0, u"FuzzFrame", u"IEFrame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 200,
                                 nullptr, nullptr, nullptr, nullptr);
    HWND rebar = CreateWindowExW(0, REBARCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 700, 30, frame, nullptr,
                                 nullptr, nullptr);
    ToolBandReflectionC* reflection = ToolBandReflectionC::Create(rebar);
    auto* band = new Band();
    band->band = static_cast<ToolBandC*>(CreateToolBand(nullptr, nullptr, nullptr, reflection));
    if (band->band == nullptr) std::abort();
    band->context.url = folder + "/layout.xml";
    return band;
  }();
  return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Band& band = TheBand();
  quorvia_fuzz::WriteFile(band.context.url, quorvia_fuzz::Bytes(data, size));
  band.band->RemoveAllControls();
  LoadLayout(band.band, &band.context);
  quorvia::ui::PumpUntilIdle();
  return 0;
}
