// quorvia-browser: the embedded browser. Opens addresses one after another
// in one browser window that hosts the toolbars registered in the settings
// store, and acts on the toolbars as a user would.
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "browser/browser_window.h"
#include "browser/chromium/chromium_engine.h"
#include "browser/screenshot.h"
#include "browser/page_archive.h"
#include "browser/page_saver.h"
#include "browser/toolbar_driver.h"
#include "platform/com/variant.h"
#include "platform/html/html_document.h"
#include "platform/module/module.h"
#include "platform/net/http_client.h"
#include "platform/text/convert.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window_picture.h"

namespace {

// Printed to standard output by --help and to standard error after a parse error; main catches the
// register, unregister and show-bar subcommands before Parse runs.
constexpr char kUsage[] =
    "usage: quorvia-browser [options] ADDRESS...\n"
    "       quorvia-browser register [LIBRARY]     install a toolbar library (its DllRegisterServer)\n"
    "       quorvia-browser unregister [LIBRARY]   remove it again (its DllUnregisterServer)\n"
    "       quorvia-browser show-bar CLSID         show that toolbar from now on\n"
    "(LIBRARY defaults to libQuorviaIE.so beside this program; --home DIR may come first)\n"
    "\n"
    "Opens each address in turn (file:, http:, res:, or an address of the page\n"
    "archive; with Chromium also https: and data:) in one browser window with\n"
    "the registered toolbars.\n"
    "\n"
    "options:\n"
    "  --engine NAME       the engine that shows pages: embedded (the default;\n"
    "                      parses pages, runs no scripts) or chromium (a headless\n"
    "                      Chromium: scripts run, pages are drawn; Debian's\n"
    "                      chromium, or the program named by $QUORVIA_CHROMIUM)\n"
    "  --home DIR          the settings store's folder (default: $QUORVIA_HOME)\n"
    "  --archive DIR       an offline page archive (DIR/manifest.txt: address file)\n"
    "  --state             print the toolbars' buttons and menus after each page\n"
    "  --status            print the status text after each page\n"
    "  --save FILE         save the last page shown, with its res: resources beside it\n"
    "  --save-each DIR     save every page shown as DIR/NN-NAME.html, its res:\n"
    "                      resources in DIR/NN-NAME_files/\n"
    "  --report FILE       one tab-separated line per page: number, address,\n"
    "                      milliseconds, rating requests (HTTP POSTs), marked links,\n"
    "                      and the marks per colour (green, yellow, red, gray)\n"
    "  --help              show this text\n"
    "\n"
    "after the last page, in the order given:\n"
    "  --press CAPTION     press the toolbar button or choose the menu item with\n"
    "                      this caption\n"
    "  --picture FILE      draw the toolbars (the rebar) into a PNG file\n"
    "  --screenshot FILE   (chromium) a PNG of the toolbars above the page\n"
    "  --point-at ID       (chromium) move the pointer onto the page's element\n"
    "                      with this id\n"
    "  --menu-picture CAPTION FILE\n"
    "                      open the drop-down menu of the button with this caption,\n"
    "                      draw the toolbars with the open menu, close the menu\n";

// What to do after the last page.
struct Action {
  // kPress and kPointAt use only caption, which for kPointAt holds an element id. kPicture and
  // kScreenshot use only file. kMenuPicture uses both.
  enum Kind { kPress, kPicture, kMenuPicture, kScreenshot, kPointAt } kind;
  std::string caption;
  std::string file;
};

// Filled by Parse from the command line. The flags and strings keep their defaults when their
// option is absent, and an empty string means the option was not given.
struct Options {
  EngineKind engine = EngineKind::kEmbedded;
  std::string home;
  std::string archive;
  bool state = false;
  bool status = false;
  std::vector<Action> actions;
  std::string save;
  std::string save_each;
  std::string report;
  std::vector<std::string> addresses;
};

// Walks argv from index 1, so options and addresses may interleave. Any argument not starting with
// "--" (other than -h) is an address, and actions keep the order given. The address and engine
// checks come after the loop, so "--screenshot a.png --engine chromium" passes as well as the
// reverse order.
bool Parse(int argc, char** argv, Options* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument as the value and advances i past it, so it is not read again as an
    // address. A value that itself starts with "--" is taken as it is; "--save" given last fails
    // with "--save needs a value".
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
      // Exits at once, before any other argument is checked.
      std::exit(0);
    } else if (arg == "--home") {
      if (!value(&options->home)) return false;
    } else if (arg == "--engine") {
      std::string name;
      if (!value(&name)) return false;
      if (name == "embedded") {
        options->engine = EngineKind::kEmbedded;
      } else if (name == "chromium") {
        options->engine = EngineKind::kChromium;
      } else {
        *error = "unknown engine " + name + " (embedded or chromium)";
        return false;
      }
    } else if (arg == "--archive") {
      if (!value(&options->archive)) return false;
    } else if (arg == "--state") {
      options->state = true;
    } else if (arg == "--status") {
      options->status = true;
    } else if (arg == "--press") {
      Action action{Action::kPress, "", ""};
      if (!value(&action.caption)) return false;
      options->actions.push_back(action);
    } else if (arg == "--picture") {
      Action action{Action::kPicture, "", ""};
      if (!value(&action.file)) return false;
      options->actions.push_back(action);
    } else if (arg == "--screenshot") {
      Action action{Action::kScreenshot, "", ""};
      if (!value(&action.file)) return false;
      options->actions.push_back(action);
    } else if (arg == "--point-at") {
      Action action{Action::kPointAt, "", ""};
      if (!value(&action.caption)) return false;
      options->actions.push_back(action);
    } else if (arg == "--menu-picture") {
      Action action{Action::kMenuPicture, "", ""};
      // Both values are taken in turn; with only a caption left, the error names --menu-picture.
      if (!value(&action.caption) || !value(&action.file)) return false;
      options->actions.push_back(action);
    } else if (arg == "--save") {
      if (!value(&options->save)) return false;
    } else if (arg == "--save-each") {
      if (!value(&options->save_each)) return false;
    } else if (arg == "--report") {
      if (!value(&options->report)) return false;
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
  for (const Action& action : options->actions) {
    if ((action.kind == Action::kScreenshot || action.kind == Action::kPointAt) &&
        options->engine != EngineKind::kChromium) {
      *error = "--screenshot and --point-at need --engine chromium (the embedded engine draws no pages)";
      return false;
    }
  }
  return true;
}

// Prints only what --status and --state ask for. It runs after each page and after each successful
// action.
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
  // readlink writes no terminating NUL; the string below is built from the returned length, and
  // one byte is held back so path stays terminated.
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  std::string text(path, static_cast<std::size_t>(length));
  // Keeps everything before the last slash, e.g. "/opt/q/quorvia-browser" gives "/opt/q".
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
  // The export is called as a function with no arguments that returns an HRESULT.
  auto entry = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, export_name));
  if (entry == nullptr) {
    std::cerr << "quorvia-browser: " << path << " has no " << export_name << "\n";
    FreeLibrary(module);
    return 1;
  }
  HRESULT hr = entry();
  // The library is released once the call has returned; only hr is used afterwards.
  FreeLibrary(module);
  if (FAILED(hr)) {
    // The cast through uint32_t prints a failing HRESULT as eight hex digits instead of a
    // sign-extended or negative value.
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
  // A window that cannot be made ends the subcommand with status 1 and no message of its own.
  if (!window.Create()) return 1;
  CComVariant bar(quorvia::Utf8ToUtf16(clsid));
  CComVariant show(true);
  CComVariant size;
  // The size variant is left empty.
  HRESULT hr = window.Browser()->ShowBrowserBar(&bar, &show, &size);
  window.Close();
  if (FAILED(hr)) {
    std::cerr << "quorvia-browser: no toolbar " << clsid << " is registered\n";
    return 1;
  }
  std::cout << "showing " << clsid << "\n";
  return 0;
}

// The marks the product's page templates put after rated links, counted
// in the page's markup by their classes "qvh-mark qvh-<colour>".
struct MarkCounts {
  int total = 0;
  int per_colour[4] = {0, 0, 0, 0};  // green, yellow, red, gray
};

// Counts are found by plain text search of the markup for the exact attribute, so a mark whose
// class attribute differs in order, spacing or quoting is not counted. All counts stay zero when
// PageMarkup fails.
MarkCounts CountMarks(IHTMLDocument2* document) {
  MarkCounts counts;
  std::string markup;
  if (!PageMarkup(document, &markup)) return counts;
  const char* colours[4] = {"green", "yellow", "red", "gray"};
  for (int i = 0; i < 4; ++i) {
    const std::string needle = std::string("class=\"qvh-mark qvh-") + colours[i] + "\"";
    // Searching again from at + 1 counts every occurrence, and total becomes the sum of the four
    // colours.
    for (std::size_t at = markup.find(needle); at != std::string::npos; at = markup.find(needle, at + 1)) {
      ++counts.per_colour[i];
      ++counts.total;
    }
  }
  return counts;
}

// "NN-NAME.html" for the page opened as number NN: NAME is the saved file's
// name when the page comes from the archive, else the address's host.
std::string PageFileName(int number, const PageArchive& archive, const std::string& address) {
  std::string name;
  // An empty result means the address is not in the archive, which is also the case when no
  // archive was loaded.
  const std::string saved = archive.Find(quorvia::Utf8ToUtf16(address));
  if (!saved.empty()) {
    // The saved file's name without folder and extension, e.g. "/arch/files/home.html" gives
    // "home".
    name = std::filesystem::path(saved).stem().string();
  } else {
    std::size_t host = address.find("://");
    host = host == std::string::npos ? 0 : host + 3;
    name = address.substr(host, address.find_first_of("/?#", host) - host);
  }
  for (char& c : name) {
    // Every byte other than letters, digits, ".", "-" and "_" becomes "_", so "res:x" turns into
    // "res_x".
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) c = '_';
  }
  if (name.empty()) name = "page";
  char prefix[16];
  // At least two digits: page 3 with host example.org gives "03-example.org.html", and page 100
  // gives "100-".
  std::snprintf(prefix, sizeof prefix, "%02d-", number);
  return prefix + name + ".html";
}

}  // namespace

int main(int argc, char** argv) {
  // Subcommands, after an optional --home DIR.
  int first = 1;
  // Subcommands are recognised only when --home and its folder are the first two arguments, if
  // given. QUORVIA_HOME is set before the subcommand runs.
  if (argc > 2 && std::string(argv[1]) == "--home") {
    setenv("QUORVIA_HOME", argv[2], 1);
    first = 3;
  }
  if (argc > first) {
    std::string command = argv[first];
    // A missing argument stays empty: register then falls back to the library beside the program,
    // and show-bar refuses it.
    std::string argument = argc > first + 1 ? argv[first + 1] : "";
    if (command == "register" || command == "unregister") return RunRegistration(command, argument);
    if (command == "show-bar") {
      if (argument.empty()) {
        std::cerr << "quorvia-browser: show-bar needs a class identifier\n";
        // Status 2 marks a usage error, and status 1 marks a failure while running.
        return 2;
      }
      return RunShowBar(argument);
    }
  }

  Options options;
  std::string error;
  // Parse starts again at argv[1], so a leading --home is read a second time as an ordinary
  // option.
  if (!Parse(argc, argv, &options, &error)) {
    std::cerr << "quorvia-browser: " << error << "\n" << kUsage;
    return 2;
  }
  // Set before the window is made, after any value given to a subcommand.
  if (!options.home.empty()) setenv("QUORVIA_HOME", options.home.c_str(), 1);

  PageArchive archive;
  if (!options.archive.empty() && !archive.Load(options.archive, &error)) {
    std::cerr << "quorvia-browser: " << error << "\n";
    return 2;
  }

  // The archive is handed on only when --archive was given; otherwise the window gets none.
  BrowserWindow window(options.archive.empty() ? nullptr : &archive, options.engine);
  if (!window.Create()) {
    for (const std::string& message : window.Messages()) std::cerr << "quorvia-browser: " << message << "\n";
    return 1;
  }
  // Messages from a window that was made are printed too, but they do not end the run.
  for (const std::string& message : window.Messages()) std::cerr << "quorvia-browser: " << message << "\n";
  std::cout << "toolbars hosted: " << window.Toolbars().size() << "\n";

  std::ofstream report;
  if (!options.report.empty()) {
    // Opened once with truncation. Each line is flushed after it is written, so the report holds
    // every page handled so far even if the run stops early.
    report.open(options.report, std::ios::trunc);
    if (!report) {
      std::cerr << "quorvia-browser: cannot write " << options.report << "\n";
      return 1;
    }
  }
  if (!options.save_each.empty()) {
    std::error_code ec;
    // A folder that cannot be made is not reported here; the first SavePage into it fails and
    // counts as a failure.
    std::filesystem::create_directories(options.save_each, ec);
  }

  int failures = 0;
  int number = 0;
  for (const std::string& address : options.addresses) {
    // A quit request stops the remaining addresses. number counts each address tried, failed ones
    // included.
    if (window.QuitRequested()) break;
    ++number;
    // The POSTs for this page are the difference of the global count, e.g. 5 before and 7 after
    // gives 2.
    const std::uint64_t posts_before = quorvia::net::HttpRequestCount("POST");
    const auto started = std::chrono::steady_clock::now();
    std::string why;
    const bool opened = window.Browser()->Open(quorvia::Utf8ToUtf16(address), &why);
    if (opened) {
      std::cout << "opened " << quorvia::Utf16ToUtf8(window.Browser()->Location()) << "\n";
    } else {
      std::cerr << "quorvia-browser: " << why << "\n";
      ++failures;
    }
    // Pending window messages are handled before the clock stops and before the report, so their
    // time and requests count for this page.
    quorvia::ui::PumpUntilIdle();
    const double milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    const std::uint64_t posts = quorvia::net::HttpRequestCount("POST") - posts_before;
    Report(window, options);

    if (report.is_open()) {
      // A page that failed to open passes no document.
      MarkCounts marks = CountMarks(opened ? window.Browser()->Document() : nullptr);
      char time[32];
      // Milliseconds with one decimal, e.g. 1234.56 is written as "1234.6".
      std::snprintf(time, sizeof time, "%.1f", milliseconds);
      report << number << "\t" << address << "\t" << time << "\t" << posts << "\t" << marks.total;
      for (int colour : marks.per_colour) report << "\t" << colour;
      report << "\n" << std::flush;
    }
    if (!options.save_each.empty() && opened) {
      // Opened pages only; the name is looked up in the archive even when none was loaded.
      const std::string path = options.save_each + "/" + PageFileName(number, archive, address);
      std::string message;
      bool saved = SavePage(window.Browser()->Document(), path, &message);
      if (!message.empty()) std::cerr << message;
      if (saved) {
        std::cout << "saved " << path << "\n";
      } else {
        std::cerr << "quorvia-browser: cannot save the page to " << path << "\n";
        ++failures;
      }
    }
  }

  // Actions run after every address, against whatever the window shows last. A failed action is
  // counted, and the remaining actions still run.
  for (const Action& action : options.actions) {
    std::string why;
    bool done = false;
    switch (action.kind) {
      case Action::kPress:
        done = PressByCaption(window.Rebar(), quorvia::Utf8ToUtf16(action.caption), &why);
        if (done) std::cout << "pressed \"" << action.caption << "\"\n";
        break;
      case Action::kPicture:
        done = quorvia::ui::WriteWindowPicture(window.Rebar(), action.file, nullptr, &why);
        if (done) std::cout << "drew the toolbars into " << action.file << "\n";
        break;
      case Action::kMenuPicture:
        done = PictureWithMenu(window.Rebar(), quorvia::Utf8ToUtf16(action.caption), action.file, &why);
        if (done) std::cout << "drew the toolbars with the menu of \"" << action.caption << "\" into " << action.file << "\n";
        break;
      case Action::kPointAt:
        // Parse admits kPointAt only with --engine chromium.
        done = window.Chromium()->PointAt(action.caption, &why);
        if (done) std::cout << "pointed at " << action.caption << "\n";
        break;
      case Action::kScreenshot:
        done = WriteScreenshot(window, action.file, &why);
        if (done) std::cout << "drew the toolbars and the page into " << action.file << "\n";
        break;
    }
    if (done) {
      Report(window, options);
    } else {
      std::cerr << "quorvia-browser: " << why << "\n";
      ++failures;
    }
  }

  if (!options.save.empty()) {
    std::string message;
    // Runs after all actions, on the document the window shows at that point.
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
  // Status 1 when any page, save or action failed, even if everything else succeeded.
  return failures == 0 ? 0 : 1;
}
