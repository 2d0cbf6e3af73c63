// quorvia-browser: the embedded browser. Opens addresses one after another
// in one browser window that hosts the toolbars registered in the settings
// store, and acts on the toolbars as a user would.
#include <stdlib.h>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "browser/browser_window.h"
#include "browser/page_archive.h"
#include "browser/page_saver.h"
#include "browser/toolbar_driver.h"
#include "platform/text/convert.h"
#include "platform/ui/message_loop.h"

namespace {

constexpr char kUsage[] =
    "usage: quorvia-browser [options] ADDRESS...\n"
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

}  // namespace

int main(int argc, char** argv) {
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
