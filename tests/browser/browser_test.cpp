// The embedded browser hosting a toolbar from the settings store, on pages
// served over HTTP on loopback, from files, from resources and from the
// page archive.
#include <stdlib.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "browser/browser_window.h"
#include "browser/page_archive.h"
#include "browser/page_saver.h"
#include "platform/module/module.h"
#include "platform/html/html_document.h"
#include "platform/registry/registry_api.h"
#include "platform/text/convert.h"
#include "platform/ui/message_loop.h"
#include "tests/core/rating/service/loopback_server.h"

namespace {

namespace fs = std::filesystem;
using rating_test::LoopbackServer;
using rating_test::Reply;

// The class id that Register files both as a value name under the browser's toolbar key and as a
// CLSID subkey; the browser-bar test passes the same text back as a variant to name the toolbar.
constexpr char16_t kToolbarClsid[] = u"{5E0C7A51-2D3B-4F7E-9A10-7C3D2B1E4F60}";

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, so Log() on a
// log that was never written returns no lines.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Splits on '\n' with getline: a final newline adds no empty last entry, while blank lines in the
// middle stay as empty strings.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Serves pages by path: the page with two inner frames at "/", the frames
// at "/a" and "/b", a plain page at "/next", and anything else as 404.
Reply Serve(int, const std::string& request) {
  // The request line has the form "METHOD path VERSION", so the path is the text between its first
  // and second spaces; for example, "GET /a HTTP/1.1" gives "/a". A query string stays part of the
  // path and would fall through to 404.
  std::string path = request.substr(request.find(' ') + 1);
  path = path.substr(0, path.find(' '));
  // The second frame's src is the relative "b", which resolves against "/" to "/b". That is why
  // the event test expects both frames at server.Url("/a") and server.Url("/b").
  static const std::map<std::string, std::string> pages = {
      {"/", "<html><body><p>top</p><iframe src=\"/a\"></iframe><iframe src=\"b\"></iframe></body></html>"},
      {"/a", "<html><body>frame a</body></html>"},
      {"/b", "<html><body>frame b</body></html>"},
      {"/next", "<html><body>next</body></html>"},
  };
  // The single non-ASCII byte is only meaningful under the declared windows-1252 charset. The
  // charset test expects to find its UTF-8 form in the serialized document. Content-Length counts
  // bytes, so this byte counts as 1.
  if (path == "/latin") {
    std::string body = "<html><body>caf\xe9</body></html>";
    return {"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=windows-1252\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body};
  }
  // The Location target is relative. The redirect test expects Location() to report the absolute
  // server.Url("/next") after following it.
  if (path == "/moved") {
    return {"HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
  }
  auto it = pages.find(path);
  // Every reply carries Content-Length and closes the connection, so a client can find the end of
  // the body either way.
  if (it == pages.end()) return {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
  return {"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
          std::to_string(it->second.size()) + "\r\nConnection: close\r\n\r\n" + it->second};
}

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place and returns the same buffer, which folder_ copies
    // before the buffer goes out of scope.
    char pattern[] = "/tmp/browser-test-XXXXXX";
    folder_ = mkdtemp(pattern);
    // Both variables are set before Register runs and before any window exists.
    // BROWSER_TEST_NAVIGATE is cleared so that only the test that sets it sees it.
    setenv("QUORVIA_HOME", (folder_ + "/home").c_str(), 1);
    fs::create_directories(folder_ + "/home");
    log_ = folder_ + "/events.log";
    setenv("BROWSER_TEST_LOG", log_.c_str(), 1);
    unsetenv("BROWSER_TEST_NAVIGATE");
    Register();
  }
  void TearDown() override {
    // The variables are unset so that a later test in the process cannot inherit them. The folder
    // is then removed along with the log and everything under home.
    unsetenv("BROWSER_TEST_LOG");
    unsetenv("BROWSER_TEST_NAVIGATE");
    unsetenv("QUORVIA_HOME");
    fs::remove_all(folder_);
  }

  // Registers the test toolbar as a browser toolbar in this test's store.
  static void Register() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Internet Explorer\\Toolbar", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The value's name is the class id and its data is an empty wide string, which is one char16_t
    // terminator, so the byte count is sizeof(char16_t).
    RegSetValueExW(key, kToolbarClsid, 0, REG_SZ, reinterpret_cast<const BYTE*>(u""), sizeof(char16_t));
    RegCloseKey(key);
    std::u16string server = std::u16string(u"CLSID\\") + kToolbarClsid + u"\\InprocServer32";
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, server.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The default value of InprocServer32 is the path of the test toolbar library given by
    // BROWSER_TEST_TOOLBAR. The size includes the terminator, so a 10-unit path writes 22 bytes.
    std::u16string path = quorvia::Utf8ToUtf16(BROWSER_TEST_TOOLBAR);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
  }

  // Re-reads the file on every call, so each call sees every line written up to that moment.
  std::vector<std::string> Log() const { return Lines(ReadAll(log_)); }

  std::string folder_;
  std::string log_;
};

TEST_F(BrowserTest, HostsTheRegisteredToolbarAndDeliversEveryEventInOrder) {
  LoopbackServer server(&Serve);
  const std::string top = server.Url("/");
  {
    BrowserWindow window;
    ASSERT_TRUE(window.Create());
    // On failure, the window's messages are printed to explain why no toolbar was hosted.
    ASSERT_EQ(window.Toolbars().size(), 1u) << ::testing::PrintToString(window.Messages());
    // The buffer is zero-filled and sized 64, so a failed GetClassNameW still leaves an empty,
    // terminated string to compare.
    char16_t name[64] = {};
    GetClassNameW(window.Frame(), name, 64);
    EXPECT_EQ(std::u16string(name), u"IEFrame");

    std::string error;
    ASSERT_TRUE(window.Browser()->Open(quorvia::Utf8ToUtf16(top), &error)) << error;
    ASSERT_EQ(window.Browser()->Frames().size(), 2u);
    window.Close();
  }
  const std::string a = server.Url("/a");
  const std::string b = server.Url("/b");
  // Frame entries name the frame's address twice, and both frames are reported before the top
  // page. The lines from "setsite null" onward are expected only after Close.
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "setsite",
                       "250 args 7 top " + top, "250 returned",
                       "252 args 2 top " + top, "252 returned",
                       "104 args 0", "104 returned",
                       "readystate interactive",
                       "readystate complete",
                       "259 args 2 frame " + a + " at " + a, "259 returned",
                       "259 args 2 frame " + b + " at " + b, "259 returned",
                       "259 args 2 top " + top, "259 returned",
                       "253 args 0", "253 returned",
                       "setsite null",
                       "released",
                       "unloaded",
                   }));
}

TEST_F(BrowserTest, NavigationAskedForDuringAnEventRunsAfterIt) {
  LoopbackServer server(&Serve);
  const std::string first = server.Url("/a");
  const std::string next = server.Url("/next");
  // Set after SetUp has cleared it, so this test's toolbar sees the address of "/next" in its
  // environment.
  setenv("BROWSER_TEST_NAVIGATE", next.c_str(), 1);
  BrowserWindow window;
  ASSERT_TRUE(window.Create());
  std::string error;
  ASSERT_TRUE(window.Browser()->Open(quorvia::Utf8ToUtf16(first), &error)) << error;
  // Open has already returned with the second page's address, so the navigation requested during
  // the event has finished by then.
  EXPECT_EQ(quorvia::Utf16ToUtf8(window.Browser()->Location()), next);
  window.Close();
  std::vector<std::string> log = Log();
  std::vector<std::string> tops;
  for (const std::string& line : log) {
    // Only lines naming the top page, plus the request and return markers, are kept. This lets the
    // check show that the second page's events start only after the first "259 returned".
    if (line.find(" top ") != std::string::npos || line == "navigate asked" || line == "259 returned") {
      tops.push_back(line);
    }
  }
  EXPECT_EQ(tops, (std::vector<std::string>{
                      "250 args 7 top " + first, "252 args 2 top " + first, "259 args 2 top " + first,
                      "navigate asked", "259 returned",
                      "250 args 7 top " + next, "252 args 2 top " + next, "259 args 2 top " + next,
                      "259 returned"}));
}

TEST_F(BrowserTest, HttpPagesFollowRedirectsAndTheirCharset) {
  LoopbackServer server(&Serve);
  BrowserWindow window;
  ASSERT_TRUE(window.Create());
  std::string error;
  ASSERT_TRUE(window.Browser()->Open(quorvia::Utf8ToUtf16(server.Url("/latin")), &error)) << error;
  std::string markup;
  ASSERT_EQ(quorvia::SerializeHtmlDocument(window.Browser()->Document(), &markup), S_OK);
  // The expected bytes are the UTF-8 encoding of the character served as one windows-1252 byte,
  // which shows the declared charset was used.
  EXPECT_NE(markup.find("caf\xc3\xa9"), std::string::npos) << markup;
  // The location is where the page came from after the redirect.
  ASSERT_TRUE(window.Browser()->Open(quorvia::Utf8ToUtf16(server.Url("/moved")), &error)) << error;
  EXPECT_EQ(quorvia::Utf16ToUtf8(window.Browser()->Location()), server.Url("/next"));
  // An unknown path gets the 404 reply from Serve, so Open must fail with the status in its error.
  EXPECT_FALSE(window.Browser()->Open(quorvia::Utf8ToUtf16(server.Url("/nowhere")), &error));
  EXPECT_NE(error.find("404"), std::string::npos) << error;
  window.Close();
}

TEST_F(BrowserTest, PagesFromFilesResourcesAndTheArchiveAndClearErrors) {
  // Every request gets a reply that has no HTTP status line. The server.Url("/") case therefore
  // has to fail with "cannot load".
  LoopbackServer server([](int, const std::string&) { return Reply{"this is not HTTP\r\n\r\n"}; });
  const std::string page = folder_ + "/page.html";
  std::ofstream(page) << "<html><body><a href=\"x\">x</a></body></html>";
  fs::create_directories(folder_ + "/archive");
  std::ofstream(folder_ + "/archive/saved.html") << "<html><body>saved</body></html>";
  // The manifest pairs an address with a file in the archive folder. The https case below is
  // expected to open from this entry.
  std::ofstream(folder_ + "/archive/manifest.txt") << "# saved pages\nhttps://www.example.com/search?q=x saved.html\n";
  PageArchive archive;
  std::string error;
  ASSERT_TRUE(archive.Load(folder_ + "/archive", &error)) << error;

  BrowserWindow window(&archive);
  ASSERT_TRUE(window.Create());
  WebBrowser* browser = window.Browser();
  struct Case {
    std::string address;
    bool ok;
    std::string message;  // part of the error
  };
  // Each case gives either success, which is checked against Location(), or a part of the error
  // text. error is reused and never cleared, so it is checked only on failure. Port 1 on loopback
  // is expected to have no listener.
  const Case cases[] = {
      {"file://" + page, true, ""},
      {"file://" + folder_ + "/missing.html", false, "cannot open " + folder_ + "/missing.html"},
      {"https://www.example.com/search?q=x", true, ""},
      {"http://127.0.0.1:1/", false, "Connection refused"},
      {server.Url("/"), false, "cannot load " + server.Url("/")},
      {"res://HarbRes.dll/css/quorvia_tb.css", true, ""},
      {"res://HarbRes.dll/no-such-thing", false, "no such resource"},
      {"ftp://example.com/", false, "only file:, http: and res:"},
  };
  for (const Case& c : cases) {
    bool ok = browser->Open(quorvia::Utf8ToUtf16(c.address), &error);
    EXPECT_EQ(ok, c.ok) << c.address;
    if (c.ok) {
      EXPECT_EQ(quorvia::Utf16ToUtf8(browser->Location()), c.address);
    } else {
      EXPECT_NE(error.find(c.message), std::string::npos) << c.address << ": " << error;
    }
  }
  // After all that the browser still shows pages.
  EXPECT_TRUE(browser->Open(quorvia::Utf8ToUtf16("file://" + page), &error));
  window.Close();
}

TEST_F(BrowserTest, ShowBrowserBarIsRememberedForTheNextWindow) {
  {
    BrowserWindow window;
    ASSERT_TRUE(window.Create());
    ASSERT_EQ(window.Toolbars().size(), 1u);
    CComVariant clsid(kToolbarClsid);
    // false for the show argument hides the bar, so the window reports no toolbars right after the
    // call.
    CComVariant hide(false);
    CComVariant size;
    EXPECT_EQ(window.Browser()->ShowBrowserBar(&clsid, &hide, &size), S_OK);
    EXPECT_TRUE(window.Toolbars().empty());
  }
  {
    BrowserWindow window;
    ASSERT_TRUE(window.Create());
    // The hidden state from the previous window is expected to carry over within this test's home.
    // The toolbar stays unloaded until ShowBrowserBar turns it back on, and that choice is kept
    // for the third window too.
    EXPECT_TRUE(window.Toolbars().empty());  // turned off: not loaded
    CComVariant clsid(kToolbarClsid);
    CComVariant show(true);
    CComVariant size;
    EXPECT_EQ(window.Browser()->ShowBrowserBar(&clsid, &show, &size), S_OK);
    EXPECT_EQ(window.Toolbars().size(), 1u);
  }
  BrowserWindow window;
  ASSERT_TRUE(window.Create());
  EXPECT_EQ(window.Toolbars().size(), 1u);
}

TEST_F(BrowserTest, SavedPageCarriesItsResourcesBesideIt) {
  const std::string page = folder_ + "/marked.html";
  std::ofstream(page) << "<html><head><link rel=\"stylesheet\" href=\"res://HarbRes.dll/css/quorvia_tb.css\">"
                         "<script src='res://HarbRes.dll/js/VantoryBubbles.js'></script></head><body>"
                         "<img src=\"res://HarbRes.dll/gif/green_icon.gif\"><img src=\"res://HarbRes.dll/gif/green_icon.gif\">"
                         "<img src=\"res://HarbRes.dll/gif/missing.gif\"></body></html>";
  BrowserWindow window;
  ASSERT_TRUE(window.Create());
  std::string error;
  ASSERT_TRUE(window.Browser()->Open(quorvia::Utf8ToUtf16("file://" + page), &error)) << error;
  std::string message;
  EXPECT_TRUE(SavePage(window.Browser()->Document(), folder_ + "/out/saved.html", &message));
  // The missing image is reported in message rather than failing the save, and its address stays
  // unchanged in the saved markup.
  EXPECT_EQ(message, "not found: res://HarbRes.dll/gif/missing.gif\n");
  const std::string saved = ReadAll(folder_ + "/out/saved.html");
  // Saved resources are numbered by first appearance: the stylesheet is 1, the script is 2, and
  // the gif is 3. The gif is used by both img tags but stored once, and both tags point at the
  // same copy.
  EXPECT_NE(saved.find("href=\"saved_files/1-quorvia_tb.css\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("src=\"saved_files/2-VantoryBubbles.js\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("src=\"saved_files/3-green_icon.gif\"><img src=\"saved_files/3-green_icon.gif\""),
            std::string::npos);
  EXPECT_NE(saved.find("res://HarbRes.dll/gif/missing.gif"), std::string::npos);
  std::string gif;
  // The stored copy must match the resource bytes exactly.
  ASSERT_TRUE(quorvia::LoadResAddress(u"res://HarbRes.dll/gif/green_icon.gif", gif));
  EXPECT_EQ(ReadAll(folder_ + "/out/saved_files/3-green_icon.gif"), gif);
  window.Close();
}

// A headless Chromium's screenshot of a page; its size in bytes, 0 when
// none was written.
std::uintmax_t Screenshot(const std::string& folder, const std::string& page, const std::string& png) {
  // timeout bounds a stuck run. Output is discarded, and the profile goes inside the test folder,
  // so TearDown removes it.
  std::string command = "timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-dev-shm-usage "
                        "--no-first-run --disable-background-networking --disable-component-update --disable-sync "
                        "--user-data-dir='" + folder + "/chromium' --window-size=400,400 --screenshot='" + png +
                        "' 'file://" + page + "' > /dev/null 2>&1";
  std::system(command.c_str());
  std::error_code ec;
  std::uintmax_t size = fs::file_size(png, ec);
  // When no file was written, file_size sets ec, and the result is 0 rather than an exception.
  return ec ? 0 : size;
}

TEST_F(BrowserTest, ChromiumShowsTheSavedPageWithItsImages) {
  const std::string page = folder_ + "/icon.html";
  std::ofstream(page) << "<html><body style=\"margin:0;background:#fff\">"
                         "<img src=\"res://HarbRes.dll/gif/green_icon.gif\" width=\"300\" height=\"300\"></body></html>";
  BrowserWindow window;
  ASSERT_TRUE(window.Create());
  std::string error;
  ASSERT_TRUE(window.Browser()->Open(quorvia::Utf8ToUtf16("file://" + page), &error)) << error;
  std::string message;
  ASSERT_TRUE(SavePage(window.Browser()->Document(), folder_ + "/shown/icon.html", &message)) << message;
  window.Close();

  // The picture fills most of the screenshot; without the saved resources
  // only a broken-image mark remains.
  std::uintmax_t with_images = Screenshot(folder_, folder_ + "/shown/icon.html", folder_ + "/with.png");
  // Moving the folder of saved resources breaks every reference in the saved page, so the second
  // screenshot has only a broken-image mark.
  fs::rename(folder_ + "/shown/icon_files", folder_ + "/shown/moved");
  std::uintmax_t without = Screenshot(folder_, folder_ + "/shown/icon.html", folder_ + "/without.png");
  // Both screenshots are taken before any check, so the moved folder never gets in the way of the
  // first measurement.
  ASSERT_GT(with_images, 0u) << "chromium wrote no screenshot";
  ASSERT_GT(without, 0u);
  // The PNG sizes stand in for content. A 300-pixel image in a 400-pixel window should compress
  // far worse than a mostly white page.
  EXPECT_GT(with_images, 5 * without) << with_images << " against " << without;
}

// The command line, as a user runs it.
struct RunResult {
  int status;
  std::string out;
  std::string err;
};

RunResult RunBrowser(const std::string& folder, const std::string& arguments) {
  // stdout and stderr go to fixed files in the folder, which each run overwrites before they are
  // read back.
  std::string command = std::string("'") + QUORVIA_BROWSER + "' " + arguments + " > '" + folder + "/out.txt' 2> '" +
                        folder + "/err.txt'";
  int status = std::system(command.c_str());
  // The exit code when the process exited normally, or -1 when it was ended by a signal.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(folder + "/out.txt"), ReadAll(folder + "/err.txt")};
}

TEST_F(BrowserTest, CommandLineOpensArchivedPagesPressesAndSaves) {
  const std::string archive = folder_ + "/archive";
  fs::create_directories(archive);
  const std::string real = QUORVIA_REAL_PAGES;
  std::ofstream manifest(archive + "/manifest.txt");
  manifest << "https://www.google.com/search?q=test+keyword " << real << "/google-page1.html\n"
           << "https://www.bing.com/search?q=test+keyword " << real << "/bing-page1.html\n"
           << "https://duckduckgo.com/?q=test%20keyword " << real << "/duckduckgo-page1.html\n"
           << "https://search.lantern.example/results?q=harbour+tours " << QUORVIA_SAMPLE_PAGES
           << "/lantern-results.html\n";
  manifest.close();
  // The same home that SetUp set, so the command-line runs see the toolbar that Register filed.
  const std::string home = std::getenv("QUORVIA_HOME");
  RunResult run = RunBrowser(folder_, "--home '" + home + "' --archive '" + archive + "' --state --press Mark --save '" +
                                    folder_ + "/saved.html' https://www.google.com/search?q=test+keyword "
                                    "https://www.bing.com/search?q=test+keyword "
                                    "https://duckduckgo.com/?q=test%20keyword "
                                    "https://search.lantern.example/results?q=harbour+tours");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("toolbars hosted: 1"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("opened https://www.google.com/search?q=test+keyword"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("opened https://www.bing.com/search?q=test+keyword"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("opened https://duckduckgo.com/?q=test%20keyword"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("opened https://search.lantern.example/results?q=harbour+tours"), std::string::npos);
  // Each button line is read before and after the press, and the second one gains "checked". The
  // trailing newline in the first pattern keeps it from matching the checked line.
  EXPECT_NE(run.out.find("button 1: \"Mark\" image -2 enabled\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("pressed \"Mark\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("button 1: \"Mark\" image -2 enabled checked"), std::string::npos) << run.out;
  EXPECT_NE(ReadAll(folder_ + "/saved.html").find("harbour"), std::string::npos);

  // Mistakes end in a message and a non-zero status.
  RunResult missing = RunBrowser(folder_, "--home '" + home + "' file:///no/such/page.html");
  // Failures while loading, pressing or writing are expected to exit with 1. Unknown options and
  // options missing their value are expected to exit with 2.
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot open /no/such/page.html"), std::string::npos) << missing.err;
  RunResult usage = RunBrowser(folder_, "--frobnicate");
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("unknown option --frobnicate"), std::string::npos);
  RunResult press = RunBrowser(folder_, "--home '" + home + "' --press Nothing file://" + folder_ + "/saved.html");
  EXPECT_EQ(press.status, 1);
  EXPECT_NE(press.err.find("no toolbar button or menu item is captioned \"Nothing\""), std::string::npos);
  RunResult menu = RunBrowser(folder_, "--home '" + home + "' --menu-picture Mark '" + folder_ + "/menu.png' file://" +
                                           folder_ + "/saved.html");
  EXPECT_EQ(menu.status, 1);
  EXPECT_NE(menu.err.find("no drop-down button is captioned \"Mark\""), std::string::npos) << menu.err;
  // A failed menu picture must leave no file behind.
  EXPECT_FALSE(fs::exists(folder_ + "/menu.png"));
  RunResult picture =
      RunBrowser(folder_, "--home '" + home + "' --picture /no/such/folder/bar.png file://" + folder_ + "/saved.html");
  EXPECT_EQ(picture.status, 1);
  EXPECT_NE(picture.err.find("cannot write /no/such/folder/bar.png"), std::string::npos) << picture.err;
  RunResult half = RunBrowser(folder_, "--menu-picture Mark");
  EXPECT_EQ(half.status, 2);
  EXPECT_NE(half.err.find("--menu-picture needs a value"), std::string::npos) << half.err;
}

}  // namespace
