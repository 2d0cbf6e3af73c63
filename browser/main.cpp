// quorvia-browser: the embedded browser. Opens addresses one after another
// in one browser window that hosts the toolbars registered in the settings
// store, and acts on the toolbars as a user would.
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "browser/browser_window.h"
#include "browser/page_archive.h"
#include "browser/page_saver.h"
#include "browser/toolbar_driver.h"
#include "platform/com/variant.h"
#include "platform/module/module.h"
#include "platform/text/convert.h"
#include "platform/ui/message_loop.h"

namespace {

constexpr char kUsage[] =
    "usage: quorvia-browser [options] ADDRESS...\n"
    "       quorvia-browser register [LIBRARY]     install a toolbar library (its DllRegisterServer)\n"
    "       quorvia-browser unregister [LIBRARY]   remove it again (its DllUnregisterServer)\n"
    "       quorvia-browser show-bar CLSID         show that toolbar from now on\n"
    "(LIBRARY defaults to libQuorviaIE.so beside this program; --home DIR may come first)\n"
    "\n"
    "Opens each address in turn (file:, http:, res:, or an address of the page\n"
    "archive) in one browser window with the registered toolbars.\n"
    "\n"
    "options:\n"
    "  --home DIR          the settings store's folder (default: $QUORVIA_HOME)\n"
    "  --archive DIR       an offline page archive (DIR/manifest.txt: address file)\n"
    "  --state             print the toolbars' buttons and menus after each page\n"
    "  --status            print the status text after each page\n"
    "  --press CAPTION     after the last page, press the toolbar button or choose\n"
    "                      the menu item with this caption (may be repeated)\n"
    "  --save FILE         save the last page shown, with its res: resources beside it\n"
    "  --help              show this text\n";

struct Options {
  std::string home;
  std::string archive;
  bool state = false;
  bool status = false;
  std::vector<std::string> presses;
  std::string save;
  std::vector<std::string> addresses;
};

bool Parse(int argc, char** argv, Options* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      std::exit(0);
    } else if (arg == "--home") {
      if (!value(&options->home)) return false;
    } else if (arg == "--archive") {
      if (!value(&options->archive)) return false;
    } else if (arg == "--state") {
      options->state = true;
    } else if (arg == "--status") {
      options->status = true;
    } else if (arg == "--press") {
      std::string caption;
      if (!value(&caption)) return false;
      options->presses.push_back(caption);
    } else if (arg == "--save") {
      if (!value(&options->save)) return false;
    } else if (arg.rfind("--", 0) == 0) {
      *error = "unknown option " + arg;
      return false;
    } else {
      options->addresses.push_back(arg);
    }
  }
  if (options->addresses.empty()) {
    *error = "no address to open";
    return false;
  }
  return true;
}

void Report(BrowserWindow& window, const Options& options) {
  if (options.status) {
    std::cout << "status: " << quorvia::Utf16ToUtf8(window.Browser()->StatusText()) << "\n";
  }
  if (options.state) {
    std::cout << "toolbars:\n" << DescribeToolbars(ReadToolbars(window.Rebar(), true));
  }
}

// The folder of this program.
std::string ProgramFolder() {
  char path[4096] = {};
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  std::string text(path, static_cast<std::size_t>(length));
  return text.substr(0, text.rfind('/'));
}

// register / unregister: calls the library's own registration export.
int RunRegistration(const std::string& command, const std::string& library) {
  const std::string path = library.empty() ? ProgramFolder() + "/libQuorviaIE.so" : library;
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) {
    std::cerr << "quorvia-browser: cannot load " << path << "\n";
    return 1;
  }
  const char* export_name = command == "register" ? "DllRegisterServer" : "DllUnregisterServer";
  auto entry = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, export_name));
  if (entry == nullptr) {
    std::cerr << "quorvia-browser: " << path << " has no " << export_name << "\n";
    FreeLibrary(module);
    return 1;
  }
  HRESULT hr = entry();
  FreeLibrary(module);
  if (FAILED(hr)) {
    std::cerr << "quorvia-browser: " << export_name << " of " << path << " failed (0x" << std::hex
              << static_cast<unsigned long>(static_cast<std::uint32_t>(hr)) << ")\n";
    return 1;
  }
  std::cout << (command == "register" ? "registered " : "unregistered ") << path << "\n";
  return 0;
}

// show-bar: the browser records the bar as shown (as a window would when a
// toolbar asks for it) and hosts it once.
int RunShowBar(const std::string& clsid) {
  BrowserWindow window;
  if (!window.Create()) return 1;
  CComVariant bar(quorvia::Utf8ToUtf16(clsid));
  CComVariant show(true);
  CComVariant size;
  HRESULT hr = window.Browser()->ShowBrowserBar(&bar, &show, &size);
  window.Close();
  if (FAILED(hr)) {
    std::cerr << "quorvia-browser: no toolbar " << clsid << " is registered\n";
    return 1;
  }
  std::cout << "showing " << clsid << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Subcommands, after an optional --home DIR.
  int first = 1;
  if (argc > 2 && std::string(argv[1]) == "--home") {
    setenv("QUORVIA_HOME", argv[2], 1);
    first = 3;
  }
  if (argc > first) {
    std::string command = argv[first];
    std::string argument = argc > first + 1 ? argv[first + 1] : "";
    if (command == "register" || command == "unregister") return RunRegistration(command, argument);
    if (command == "show-bar") {
      if (argument.empty()) {
        std::cerr << "quorvia-browser: show-bar needs a class identifier\n";
        return 2;
      }
      return RunShowBar(argument);
    }
  }

  Options options;
  std::string error;
  if (!Parse(argc, argv, &options, &error)) {
    std::cerr << "quorvia-browser: " << error << "\n" << kUsage;
    return 2;
  }
  if (!options.home.empty()) setenv("QUORVIA_HOME", options.home.c_str(), 1);

  PageArchive archive;
  if (!options.archive.empty() && !archive.Load(options.archive, &error)) {
    std::cerr << "quorvia-browser: " << error << "\n";
    return 2;
  }

  BrowserWindow window(options.archive.empty() ? nullptr : &archive);
  if (!window.Create()) {
    for (const std::string& message : window.Messages()) std::cerr << "quorvia-browser: " << message << "\n";
    return 1;
  }
  for (const std::string& message : window.Messages()) std::cerr << "quorvia-browser: " << message << "\n";
  std::cout << "toolbars hosted: " << window.Toolbars().size() << "\n";

  int failures = 0;
  for (const std::string& address : options.addresses) {
    if (window.QuitRequested()) break;
    std::string why;
    if (window.Browser()->Open(quorvia::Utf8ToUtf16(address), &why)) {
      std::cout << "opened " << quorvia::Utf16ToUtf8(window.Browser()->Location()) << "\n";
    } else {
      std::cerr << "quorvia-browser: " << why << "\n";
      ++failures;
    }
    quorvia::ui::PumpUntilIdle();
    Report(window, options);
  }

  for (const std::string& caption : options.presses) {
    std::string why;
    if (PressByCaption(window.Rebar(), quorvia::Utf8ToUtf16(caption), &why)) {
      std::cout << "pressed \"" << caption << "\"\n";
      Report(window, options);
    } else {
      std::cerr << "quorvia-browser: " << why << "\n";
      ++failures;
    }
  }

  if (!options.save.empty()) {
    std::string message;
    bool saved = SavePage(window.Browser()->Document(), options.save, &message);
    if (!message.empty()) std::cerr << message;
    if (saved) {
      std::cout << "saved " << options.save << "\n";
    } else {
      std::cerr << "quorvia-browser: cannot save the page to " << options.save << "\n";
      ++failures;
    }
  }

  window.Close();
  return failures == 0 ? 0 : 1;
}
