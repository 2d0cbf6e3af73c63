// The whole toolbar from nothing: a fresh settings store, the host library
// registered by its own DllRegisterServer, the embedded browser creating
// the toolbar through the class factory, result pages rated by
// quorvia-rating-service on loopback and marked, the indicator's menu used
// through the input driver, and everything unloaded at the end.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <optional>
#include <set>
#include <fstream>
#include <memory>
#include <string>

#include "browser/browser_window.h"
#include "browser/page_archive.h"
#include "browser/page_saver.h"
#include "browser/toolbar_driver.h"
#include "platform/com/connection_point.h"
#include "platform/com/object.h"
#include "platform/com/web_browser.h"
#include "platform/html/html_document.h"
#include "platform/module/module.h"
#include "platform/registry/registry_api.h"
#include "platform/text/convert.h"
#include "platform/ui/message_loop.h"
#include "tests/support/loaded_library.h"
#include "tests/support/rating_service_process.h"

namespace {

namespace fs = std::filesystem;

// Class id the registration is expected to write; the tests build registry key paths from it and
// compare stored values against it as text.
constexpr char16_t kClsid[] = u"{3A7C5E10-8B2D-4F61-9C34-1E5D7A9B0C21}";
// Both result addresses are mapped in SetUp's manifest to stored markup files, so opening them
// reads from the page archive. Their hosts are rated 1 (lantern) and 2 (kestrel) in the rating
// table.
constexpr char kLantern[] = "https://search.lantern.example/results?q=harbour+tours";
constexpr char kKestrel[] = "https://www.kestrel.example/search?q=night+trains&start=0";

// Host library in the build output folder named by the compile-time QUORVIA_OUTPUT_DIR macro; the
// registration tests expect this exact path under InprocServer32.
std::string LibraryPath() { return std::string(QUORVIA_OUTPUT_DIR) + "/libQuorviaIE.so"; }

using quorvia_test::IsLoaded;

// A string value of the store; nothing when missing.
std::optional<std::u16string> Value(HKEY root, const std::u16string& key, const char16_t* name) {
  // Opened with query access only; a missing key returns nothing before any value is read.
  HKEY handle = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return std::nullopt;
  char16_t data[1024] = {};
  // One char16_t is kept back from the zeroed buffer, so a string that fills the rest still ends
  // in a zero. For example, 2048 bytes gives size 2046, which holds at most 1023 characters plus
  // the terminator.
  DWORD size = sizeof data - sizeof(char16_t);
  DWORD type = 0;
  // The key is closed before the result is checked, so the handle is released on both the failure
  // and the success path.
  LONG result = RegQueryValueExW(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(handle);
  if (result != ERROR_SUCCESS) return std::nullopt;
  // DWORD values are turned into decimal text so callers can compare flags such as Disable with
  // u"1" or u"0"; a stored 1 comes back as "1".
  if (type == REG_DWORD) {
    DWORD number = 0;
    std::memcpy(&number, data, sizeof number);
    return quorvia::Utf8ToUtf16(std::to_string(number));
  }
  // Any other type is read as text up to the first zero in the buffer.
  return std::u16string(data);
}

// Counts overlapping matches because each search restarts one past the previous hit: "aa" in "aaa"
// gives 2. An empty pattern matches at every position, giving text.size() + 1.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// What a page's own script could do while the toolbar works on it (the
// embedded engine runs none): when the first page has been downloaded, its
// readyState goes back to "loading" and it asks for another page.
class RestlessPage : public quorvia::ComObjectRootEx<quorvia::ComSingleThreadModel>, public IDispatch {
 public:
  // Only IDispatch is listed in the interface table; that is the interface the connection point's
  // Advise receives.
  static const quorvia::InterfaceEntry* InterfaceTable() { return quorvia::InterfaceTableOf<RestlessPage, IDispatch>(); }
  // Raw, not owned; set by the test before Advise, and it must stay valid while events can arrive.
  IWebBrowser2* browser = nullptr;
  // Address navigated to when the first download completes.
  std::u16string next;
  // Limits the reaction to one event. Without it, the second page's own completion would start yet
  // another navigation.
  bool done = false;

  // Reports no type information, so callers can reach Invoke only by DISPID.
  HRESULT GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Returns S_OK for every event, including the ones it ignores, so the browser's event firing is
  // never given a failure.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPTINFO*, UINT*) override {
    if (id != 104 || done) return S_OK;  // DownloadComplete
    done = true;
    quorvia::ComPtr<IDispatch> dispatch;
    quorvia::ComPtr<IHTMLDocument2> document;
    // The readyState is reset only when the browser has a document that supports IHTMLDocument2.
    // Otherwise only the navigation below happens.
    if (SUCCEEDED(browser->get_Document(&dispatch)) && dispatch && SUCCEEDED(dispatch.As(&document))) {
      quorvia::SetReadyState(document.Get(), u"loading");
    }
    CComVariant empty;
    // Navigation is started from inside the event handler, so the toolbar may still be working on
    // the first page when the second one arrives.
    browser->Navigate(CComBSTR(next), &empty, &empty, &empty, &empty);
    return S_OK;
  }
};

// Each test gets its own temporary folder holding the settings home, the page archive and the
// rating service's files. Environment variables point the library and the browser at them.
class HostEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the X's in place, which is why the pattern is a writable array rather than
    // a literal.
    char pattern[] = "/tmp/host-e2e-XXXXXX";
    folder_ = mkdtemp(pattern);
    fs::create_directories(folder_ + "/home");
    // Overwrite flag 1 replaces any inherited value, so the library uses this test's settings
    // store.
    setenv("QUORVIA_HOME", (folder_ + "/home").c_str(), 1);
    std::string error;
    // The table is CSV with a header row. Later checks depend on these rows: lantern rated 1 shows
    // "This site is safe", kestrel rated 2 shows the unknown caption. If start fails, error
    // receives the reason.
    service_ = quorvia_test::RatingServiceProcess::Start(
        folder_,
        "host,SiteRating\n"
        "search.lantern.example,1\nwww.harbourtours.example,1\nferry.example,3\nold-pier.example,2\n"
        "www.portmuseum.example,0\nwww.kestrel.example,2\n",
        error);
    ASSERT_NE(service_, nullptr) << error;
    // Exported only after the start, because the endpoint is known only once the service is
    // running.
    setenv("QUORVIA_RATING_ENDPOINT", service_->Endpoint().c_str(), 1);
    fs::create_directories(folder_ + "/archive");
    // Each manifest line is an address, a space, then a file path. The temporary stream is flushed
    // and closed at the end of the statement, before Load reads the file.
    std::ofstream(folder_ + "/archive/manifest.txt")
        << kLantern << " " << QUORVIA_SOURCE_DIR << "/data/pages/lantern-results.html\n"
        << kKestrel << " " << QUORVIA_SOURCE_DIR << "/data/pages/kestrel-results.html\n";
    std::string archive_error;
    ASSERT_TRUE(archive_.Load(folder_ + "/archive", &archive_error)) << archive_error;
  }
  void TearDown() override {
    // The service is stopped before the folder is removed, because its files live inside that
    // folder.
    service_.reset();
    unsetenv("QUORVIA_RATING_ENDPOINT");
    unsetenv("QUORVIA_HOME");
    fs::remove_all(folder_);
  }

  // Serialized markup of the current document; the tests count marker strings in it.
  std::string Page(BrowserWindow& window) {
    std::string markup;
    PageMarkup(window.Browser()->Document(), &markup);
    return markup;
  }

  // Runs the browser's command line with this test's settings store; its
  // exit status and everything it printed.
  std::pair<int, std::string> RunBrowser(const std::string& program, const std::string& home,
                                         const std::string& arguments) {
    // Arguments are spliced in unquoted, so callers quote paths themselves. Both output streams go
    // to out.txt, which each run overwrites.
    std::string command =
        "'" + program + "' --home '" + home + "' " + arguments + " > '" + folder_ + "/out.txt' 2>&1";
    int status = std::system(command.c_str());
    std::ifstream in(folder_ + "/out.txt");
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Gives -1 when the process did not exit normally, for example when it was killed by a signal;
    // otherwise its exit code.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
  }

  std::string folder_;
  std::unique_ptr<quorvia_test::RatingServiceProcess> service_;
  PageArchive archive_;
};

// The whole run on each engine of the browser: the embedded one and Chromium.
class HostEndToEndOnEngine : public HostEndToEnd, public ::testing::WithParamInterface<EngineKind> {};

TEST_P(HostEndToEndOnEngine, RegisteredToolbarRatesAndMarksPagesAndUnloads) {
  const std::string path = LibraryPath();
  // The library must not be loaded already, so the IsLoaded check after FreeLibrary proves that
  // this test's load was undone.
  ASSERT_FALSE(IsLoaded(path));
  HMODULE host = LoadLibraryA(path.c_str());
  ASSERT_NE(host, nullptr);
  auto register_server = reinterpret_cast<HRESULT (*)()>(GetProcAddress(host, "DllRegisterServer"));
  auto can_unload = reinterpret_cast<HRESULT (*)()>(GetProcAddress(host, "DllCanUnloadNow"));
  ASSERT_NE(register_server, nullptr);
  ASSERT_NE(can_unload, nullptr);
  // Every registry check below depends on this call succeeding first.
  ASSERT_EQ(register_server(), S_OK);

  // What the registration wrote.
  const std::u16string clsid_key = std::u16string(u"CLSID\\") + kClsid;
  // The ProgID, its CLSID link, the version-independent CurVer, and the class key must all agree
  // on the name and the class id.
  EXPECT_EQ(Value(HKEY_CLASSES_ROOT, u"Quorvia.IEHook.1", nullptr), u"Quorvia Harbinel");
  EXPECT_EQ(Value(HKEY_CLASSES_ROOT, u"Quorvia.IEHook.1\\CLSID", nullptr), kClsid);
  EXPECT_EQ(Value(HKEY_CLASSES_ROOT, u"Quorvia.IEHook\\CurVer", nullptr), u"Quorvia.IEHook.1");
  EXPECT_EQ(Value(HKEY_CLASSES_ROOT, clsid_key, nullptr), u"Quorvia Harbinel");
  EXPECT_EQ(Value(HKEY_CLASSES_ROOT, clsid_key + u"\\InprocServer32", nullptr), quorvia::Utf8ToUtf16(path));
  EXPECT_EQ(Value(HKEY_CLASSES_ROOT, clsid_key + u"\\InprocServer32", u"ThreadingModel"), u"Apartment");
  EXPECT_EQ(Value(HKEY_CLASSES_ROOT, clsid_key + u"\\TypeLib", nullptr), u"{3A7C5E11-8B2D-4F61-9C34-1E5D7A9B0C21}");
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Internet Explorer\\Toolbar", kClsid),
            u"Quorvia Harbinel");
  // The browser was asked to show the bar.
  EXPECT_EQ(Value(HKEY_CURRENT_USER, u"Software\\Quorvia\\Browser\\Toolbars", kClsid), u"1");

  {
    // The window lives in an inner scope so that all of its objects are released before
    // DllCanUnloadNow is asked at the end.
    BrowserWindow window(&archive_, GetParam());
    ASSERT_TRUE(window.Create()) << ::testing::PrintToString(window.Messages());
    ASSERT_EQ(window.Toolbars().size(), 1u) << ::testing::PrintToString(window.Messages());
    ASSERT_NE(window.Toolbars()[0].band_window, nullptr);
    EXPECT_EQ(can_unload(), S_FALSE);  // a hook lives

    // The indicator's menu with the language's captions.
    std::vector<ToolbarButtonState> buttons = ReadToolbars(window.Rebar(), true);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].caption, u"Current site indicator");
    ASSERT_EQ(buttons[0].menu.size(), 4u);
    EXPECT_EQ(buttons[0].menu[0].caption, u"Turn Off Harbinel");
    EXPECT_TRUE(buttons[0].menu[1].separator);
    EXPECT_EQ(buttons[0].menu[2].caption, u"Help...");
    EXPECT_EQ(buttons[0].menu[3].caption, u"About Quorvia Harbinel");

    // A result page: rated (the site, then its links in one request) and
    // marked once; the indicator shows the site's rating; the status text
    // is cleared.
    std::string error;
    ASSERT_TRUE(window.Browser()->Open(quorvia::Utf8ToUtf16(kLantern), &error)) << error;
    quorvia::ui::PumpUntilIdle();
    // Waiting for two requests and then requiring exactly two shows that no extra request was made
    // for this page.
    ASSERT_TRUE(service_->WaitForLoggedRequests(2));
    EXPECT_EQ(service_->LoggedRequests().size(), 2u);
    std::string page = Page(window);
    EXPECT_EQ(Count(page, "id=\"quorviaHarbinelBubble\""), 1);
    // Exactly five rating icons are expected on this stored page, and the bubble is inserted only
    // once.
    EXPECT_EQ(Count(page, "class=\"qvh-icon\""), 5) << page.substr(0, 2000);
    EXPECT_EQ(window.Browser()->StatusText(), u"");
    buttons = ReadToolbars(window.Rebar(), false);
    EXPECT_EQ(buttons[0].caption, u"This site is safe");

    // Turned off from the menu: the item is checked, the next page is left
    // alone and nobody is asked.
    std::string message;
    ASSERT_TRUE(PressByCaption(window.Rebar(), u"Turn Off Harbinel", &message)) << message;
    // The menu press persists the switch in the user's settings, read back as text through Value's
    // DWORD conversion.
    EXPECT_EQ(Value(HKEY_CURRENT_USER, u"Software\\Quorvia\\Harbinel\\Toolbar", u"Disable"), u"1");
    buttons = ReadToolbars(window.Rebar(), true);
    EXPECT_TRUE(buttons[0].menu[0].checked);
    ASSERT_TRUE(window.Browser()->Open(quorvia::Utf8ToUtf16(kKestrel), &error)) << error;
    quorvia::ui::PumpUntilIdle();
    EXPECT_EQ(Count(Page(window), "qvh-icon"), 0);
    // The count stays at two, proving the service was not asked while the toolbar was off.
    EXPECT_EQ(service_->LoggedRequests().size(), 2u);

    // On again: the next page is rated.
    ASSERT_TRUE(PressByCaption(window.Rebar(), u"Turn Off Harbinel", &message)) << message;
    EXPECT_EQ(Value(HKEY_CURRENT_USER, u"Software\\Quorvia\\Harbinel\\Toolbar", u"Disable"), u"0");
    ASSERT_TRUE(window.Browser()->Open(quorvia::Utf8ToUtf16(kKestrel), &error)) << error;
    quorvia::ui::PumpUntilIdle();
    EXPECT_GT(Count(Page(window), "class=\"qvh-icon\""), 0);
    buttons = ReadToolbars(window.Rebar(), false);
    EXPECT_EQ(buttons[0].caption, u"The safety of this site is unknown");  // rated 2

    // Help navigates the window to the help address (which no machine here
    // can reach: the navigation is tried and fails with a message).
    ASSERT_TRUE(PressByCaption(window.Rebar(), u"Help...", &message)) << message;
    // Help's failure is observed only through the browser's last error text, which must contain
    // the help address.
    EXPECT_NE(window.Browser()->LastError().find("http://www.quorvia.invalid/harbinel/help/"), std::string::npos)
        << window.Browser()->LastError();

    // Closed explicitly before the block ends, so the window's teardown finishes while the library
    // is still loaded.
    window.Close();
  }
  // S_OK now shows that no object from the library is still alive after the window closed.
  EXPECT_EQ(can_unload(), S_OK);
  EXPECT_TRUE(FreeLibrary(host));
  EXPECT_FALSE(IsLoaded(path));
  // The core library must be gone as well, so it is unloaded together with the host library.
  EXPECT_FALSE(IsLoaded(std::string(QUORVIA_OUTPUT_DIR) + "/libHarbCore.so"));
}

// The name generator gives each instance a readable suffix instead of an index.
INSTANTIATE_TEST_SUITE_P(Engines, HostEndToEndOnEngine,
                         ::testing::Values(EngineKind::kEmbedded, EngineKind::kChromium),
                         [](const auto& info) { return info.param == EngineKind::kChromium ? "Chromium" : "Embedded"; });

// A page that moves its readyState back and navigates away while the
// toolbar marks it: nothing breaks, and the page it ends on is marked once.
TEST_F(HostEndToEnd, PageThatNavigatesAwayWhileBeingMarked) {
  HMODULE host = LoadLibraryA(LibraryPath().c_str());
  ASSERT_NE(host, nullptr);
  auto register_server = reinterpret_cast<HRESULT (*)()>(GetProcAddress(host, "DllRegisterServer"));
  ASSERT_NE(register_server, nullptr);
  ASSERT_EQ(register_server(), S_OK);
  {
    BrowserWindow window(&archive_);
    ASSERT_TRUE(window.Create());
    ASSERT_EQ(window.Toolbars().size(), 1u);
    // Fields are filled before Advise, so Invoke never sees a null browser.
    auto page = quorvia::MakeComObject<RestlessPage>();
    page->browser = static_cast<IWebBrowser2*>(window.Browser());
    page->next = quorvia::Utf8ToUtf16(kKestrel);
    quorvia::ComPtr<IConnectionPointContainer> container;
    quorvia::ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    container = static_cast<IConnectionPointContainer*>(window.Browser());
    ASSERT_EQ(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point), S_OK);
    // The page receives DWebBrowserEvents2 from here on, including the download completion it
    // reacts to.
    ASSERT_EQ(point->Advise(static_cast<IDispatch*>(page.Get()), &cookie), S_OK);

    std::string error;
    ASSERT_TRUE(window.Browser()->Open(quorvia::Utf8ToUtf16(kLantern), &error)) << error;
    quorvia::ui::PumpUntilIdle();
    // Shows that the event arrived and the navigation away was actually triggered.
    EXPECT_TRUE(page->done);
    CComBSTR location;
    window.Browser()->get_LocationURL(&location);
    EXPECT_EQ(quorvia::Utf16ToUtf8(location.ToU16String()), kKestrel);
    const std::string marked = Page(window);
    EXPECT_EQ(Count(marked, "id=\"quorviaHarbinelBubble\""), 1);
    // Seven icons belong to the kestrel page (the lantern page has five), so the marks come only
    // from the final page, with one bubble despite two navigations.
    EXPECT_EQ(Count(marked, "class=\"qvh-icon\""), 7);
    // Unadvise comes before Close, while the connection point still exists.
    point->Unadvise(cookie);
    window.Close();
  }
  FreeLibrary(host);
}

// Removes the library's own keys, but the shared parent keys CLSID and the Toolbar list must
// survive.
TEST_F(HostEndToEnd, UnregistrationRemovesTheClassAndKeepsTheSharedKeys) {
  HMODULE host = LoadLibraryA(LibraryPath().c_str());
  ASSERT_NE(host, nullptr);
  auto register_server = reinterpret_cast<HRESULT (*)()>(GetProcAddress(host, "DllRegisterServer"));
  auto unregister_server = reinterpret_cast<HRESULT (*)()>(GetProcAddress(host, "DllUnregisterServer"));
  ASSERT_EQ(register_server(), S_OK);
  ASSERT_EQ(unregister_server(), S_OK);
  const std::u16string clsid_key = std::u16string(u"CLSID\\") + kClsid;
  EXPECT_FALSE(Value(HKEY_CLASSES_ROOT, u"Quorvia.IEHook.1", nullptr));
  EXPECT_FALSE(Value(HKEY_CLASSES_ROOT, u"Quorvia.IEHook", nullptr));
  EXPECT_FALSE(Value(HKEY_CLASSES_ROOT, clsid_key, nullptr));
  EXPECT_FALSE(Value(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Internet Explorer\\Toolbar", kClsid));
  HKEY key = nullptr;
  // The shared keys must still open after unregistration.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Internet Explorer\\Toolbar", 0, KEY_QUERY_VALUE,
                          &key),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // With no browser to start, registration still gives its own result.
  FreeLibrary(host);
}

// The copied library has no browser program beside it. Registration must still return S_OK and
// finish within five seconds.
TEST_F(HostEndToEnd, RegistrationWithoutABrowserToStartStillSucceedsQuickly) {
  // A copy of the host library with no browser program beside it.
  fs::create_directories(folder_ + "/alone");
  const std::string copy = folder_ + "/alone/libQuorviaIE.so";
  fs::copy_file(LibraryPath(), copy);
  HMODULE host = LoadLibraryA(copy.c_str());
  ASSERT_NE(host, nullptr);
  auto register_server = reinterpret_cast<HRESULT (*)()>(GetProcAddress(host, "DllRegisterServer"));
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(register_server(), S_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  // InprocServer32 records the path of the copy that registered, not the build output path.
  EXPECT_EQ(Value(HKEY_CLASSES_ROOT, std::u16string(u"CLSID\\") + kClsid + u"\\InprocServer32", nullptr),
            quorvia::Utf8ToUtf16(copy));
  EXPECT_FALSE(Value(HKEY_CURRENT_USER, u"Software\\Quorvia\\Browser\\Toolbars", kClsid));  // nobody showed it
  FreeLibrary(host);
}

// Runs the real browser program for register, a state dump, and unregister, all against the
// fixture's home.
TEST_F(HostEndToEnd, CommandLineInstallsTheToolbarAndShowsWhatAUserSees) {
  const std::string home = folder_ + "/home";
  const std::string browser = std::string(QUORVIA_OUTPUT_DIR) + "/quorvia-browser";
  auto run = [&](const std::string& arguments) { return RunBrowser(browser, home, arguments); };
  auto [registered, register_out] = run("register");
  EXPECT_EQ(registered, 0) << register_out;
  EXPECT_NE(register_out.find("registered " + LibraryPath()), std::string::npos) << register_out;

  // --state prints the hosted toolbars and their buttons; --status prints the status text after
  // the page is opened.
  auto [status, out] = run("--archive '" + folder_ + "/archive' --state --status '" + kLantern + "'");
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("toolbars hosted: 1"), std::string::npos) << out;
  EXPECT_NE(out.find(std::string("opened ") + kLantern), std::string::npos) << out;
  EXPECT_NE(out.find("status: \n"), std::string::npos) << out;  // cleared once the page is marked
  EXPECT_NE(out.find("\"This site is safe\""), std::string::npos) << out;
  // Checks the exact menu listing, with its indentation and the unnumbered separator line between
  // items 2 and 3.
  EXPECT_NE(out.find("item 2: \"Turn Off Harbinel\"\n    item: separator\n    item 3: \"Help...\"\n"
                     "    item 4: \"About Quorvia Harbinel\""),
            std::string::npos)
      << out;

  auto [unregistered, unregister_out] = run("unregister");
  EXPECT_EQ(unregistered, 0) << unregister_out;
  // After unregistration, no toolbar is hosted even for an empty local page.
  auto [after, after_out] = run("--status file:///dev/null");
  EXPECT_NE(after_out.find("toolbars hosted: 0"), std::string::npos) << after_out;
}

TEST_F(HostEndToEnd, WithoutTheCoreLibraryTheBandSaysWhyItIsEmpty) {
  // An installation without libHarbCore.so: the browser, the platform and
  // the host library copied into a folder of their own.
  const std::string app = folder_ + "/app";
  fs::create_directories(app);
  // Everything needed is copied except libHarbCore.so, so the band is created but has no layout.
  for (const char* file : {"quorvia-browser", "libQuorviaPlatform.so", "libQuorviaIE.so", "libHarbRes.so",
                           "config.xml", "English.xml"}) {
    fs::copy_file(std::string(QUORVIA_OUTPUT_DIR) + "/" + file, app + "/" + file);
  }
  const std::string home = folder_ + "/home";
  auto run = [&](const std::string& arguments) { return RunBrowser(app + "/quorvia-browser", home, arguments); };
  auto [registered, register_out] = run("register");
  ASSERT_EQ(registered, 0) << register_out;
  auto [status, out] = run("--state file:///dev/null");
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("toolbars hosted: 1"), std::string::npos) << out;
  // The band's only button carries the parse error for the layout resource instead of its usual
  // caption.
  EXPECT_NE(out.find("button 1: \"Unable to parse XML document res://HarbCore.dll/ToolBandLayout.xml.\""),
            std::string::npos)
      << out;
}

TEST_F(HostEndToEnd, ExportsTheFourEntryPointsOnly) {
  // Lists only the dynamic symbols the library itself defines, one per line, with the name in the
  // last field.
  std::string command = "nm -D --defined-only '" + LibraryPath() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[4096];
  while (fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    // If a line has no space, find_last_of gives npos, and adding one wraps it to zero, so the
    // whole line is taken as the name.
    std::string name = text.substr(text.find_last_of(' ') + 1);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    names.insert(name);
  }
  // pclose returns nonzero if nm failed, so an empty set cannot pass unnoticed.
  ASSERT_EQ(pclose(pipe), 0);
  // Whole-set equality: any extra export fails the test, as does a missing one.
  EXPECT_EQ(names, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                          "DllUnregisterServer"}));
}

}  // namespace
