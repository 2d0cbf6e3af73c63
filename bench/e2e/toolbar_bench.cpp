// Hosting the toolbar: a new browser window (frame, rebar, browser object)
// that loads the registered host library, which creates its band, loads the
// core and the plug-ins, builds the controls from the layout document and
// updates the menu (ToolbarCreate); closing that window again, which shuts
// the toolbar down and unloads its libraries (ToolbarClose). The ceiling:
// loading and unloading the two libraries alone (LoadLibraries).
//
// The toolbar is registered with its own DllRegisterServer in a settings
// store of the program's own, in a temporary folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "browser/browser_window.h"
#include "platform/module/module.h"
#include "platform/ui/message_loop.h"

namespace {

const std::string kHost = std::string(QUORVIA_OUTPUT_DIR) + "/libQuorviaIE.so";
const std::string kCore = std::string(QUORVIA_OUTPUT_DIR) + "/libHarbCore.so";

bool Register() {
  HMODULE host = LoadLibraryA(kHost.c_str());
  if (host == nullptr) return false;
  auto register_server = reinterpret_cast<HRESULT (*)()>(GetProcAddress(host, "DllRegisterServer"));
  const bool ok = register_server != nullptr && SUCCEEDED(register_server());
  FreeLibrary(host);
  return ok;
}

void ToolbarCreate(benchmark::State& state) {
  for (auto _ : state) {
    BrowserWindow window;
    const bool created = window.Create();
    quorvia::ui::PumpUntilIdle();
    state.PauseTiming();
    if (!created || window.Toolbars().size() != 1) {
      state.SkipWithError("the toolbar was not hosted");
      break;
    }
    window.Close();
    state.ResumeTiming();
  }
}

void ToolbarClose(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    BrowserWindow window;
    if (!window.Create() || window.Toolbars().size() != 1) {
      state.SkipWithError("the toolbar was not hosted");
      break;
    }
    quorvia::ui::PumpUntilIdle();
    state.ResumeTiming();
    window.Close();
    quorvia::ui::PumpUntilIdle();
  }
}

void LoadLibraries(benchmark::State& state) {
  for (auto _ : state) {
    HMODULE host = LoadLibraryA(kHost.c_str());
    HMODULE core = LoadLibraryA(kCore.c_str());
    if (host == nullptr || core == nullptr) {
      state.SkipWithError("the libraries did not load");
      break;
    }
    FreeLibrary(core);
    FreeLibrary(host);
  }
}

BENCHMARK(ToolbarCreate)->Unit(benchmark::kMillisecond);
BENCHMARK(ToolbarClose)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadLibraries)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("quorvia-toolbar-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  setenv("QUORVIA_HOME", home.c_str(), 1);
  if (!Register()) {
    std::cerr << "bench_e2e_toolbar: cannot register " << kHost << "\n";
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return 0;
}
