// The same toolbar on both engines of quorvia-browser: the embedded engine
// and a headless Chromium. Every result page is opened on each, and the
// links rated, the requests made and the marks inserted must be the same;
// then what only Chromium can show: a result list built by the page's
// script, the bubble script answering the pointer, the icons loaded, and a
// page or a Chromium that goes away while the toolbar works.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "browser/browser_window.h"
#include "browser/chromium/chromium_document.h"
#include "browser/chromium/chromium_engine.h"
#include "browser/page_archive.h"
#include "browser/page_saver.h"
#include "platform/com/connection_point.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"
#include "platform/com/web_browser.h"
#include "platform/module/module.h"
#include "platform/text/convert.h"
#include "platform/ui/message_loop.h"
#include "tests/support/page_probe.h"
#include "tests/support/rating_service_process.h"
#include "tests/support/result_pages.h"

namespace {

namespace fs = std::filesystem;
using quorvia::chromium::Json;

constexpr char kLive[] = "https://search.lantern.example/results?q=night+ferries&live=1";
constexpr char kFrames[] = "https://frames.example/outer";
constexpr char kInner[] = "https://frames.example/inner";
constexpr char kLeaving[] = "https://search.lantern.example/results?q=leaving";
constexpr char kRedirecting[] = "https://search.lantern.example/results?q=moving";

// One page as an engine left it: every mark with the link it follows, and
// the addresses of every rating request.
struct Outcome {
  std::vector<std::string> marks;  // "href -> class of the mark"
  std::vector<std::vector<std::string>> requests;
  std::string error;
};

// The marks of a page's markup, read back through the embedded parser so
// that both engines' pages are read alike: each mark and the link right
// before it.
std::vector<std::string> MarksOf(const std::string& markup, const std::u16string& url) {
  std::vector<std::string> marks;
  auto page = quorvia_test::ParsePage(markup, url);
  if (!page) return {"<unreadable page>"};
  for (const auto& span : quorvia_test::AllByTag(page.Get(), u"span")) {
    const std::string cls = quorvia_test::Attribute(span.Get(), u"class");
    if (cls.rfind("qvh-mark ", 0) != 0) continue;
    auto parent = quorvia_test::Parent(span.Get());
    auto siblings = quorvia_test::ChildrenByTag(parent.Get(), u"*");
    std::string link = "<nothing before it>";
    for (std::size_t i = 1; i < siblings.size(); ++i) {
      if (quorvia_test::SameElement(siblings[i].Get(), span.Get())) {
        link = quorvia_test::TagName(siblings[i - 1].Get()) + " " + quorvia_test::Attribute(siblings[i - 1].Get(), u"href");
      }
    }
    marks.push_back(link + " -> " + cls);
  }
  return marks;
}

// "DISPID" for an event, with " top" or " frame" (whose browser object it
// is) and the address when it has a browser and an address as arguments.
std::string DescribeEvent(DISPID id, const DISPPARAMS* params, IWebBrowser2* top) {
  std::string line = std::to_string(id);
  if (params != nullptr && params->cArgs >= 2) {
    const VARIANT& who = params->rgvarg[params->cArgs - 1];
    line += who.vt == VT_DISPATCH && who.pdispVal == static_cast<IDispatch*>(top) ? " top" : " frame";
    const VARIANT& url = params->rgvarg[params->cArgs - 2];
    if (url.vt == (VT_BYREF | VT_VARIANT) && url.pvarVal->vt == VT_BSTR) {
      line += " " + quorvia::Utf16ToUtf8(quorvia::BstrView(url.pvarVal->bstrVal));
    }
  }
  return line;
}

// A sink of the browser's events that hands each to a function, advised on
// a browser object for as long as it lives.
class EventSink : public quorvia::ComObjectRootEx<quorvia::ComSingleThreadModel>, public IDispatch {
 public:
  static const quorvia::InterfaceEntry* InterfaceTable() { return quorvia::InterfaceTableOf<EventSink, IDispatch>(); }
  std::function<void(DISPID, const DISPPARAMS*)> on_event;

  bool Advise(WebBrowser* browser) {
    return SUCCEEDED(static_cast<IConnectionPointContainer*>(browser)->FindConnectionPoint(DIID_DWebBrowserEvents2,
                                                                                           &point_)) &&
           SUCCEEDED(point_->Advise(static_cast<IDispatch*>(this), &cookie_));
  }
  void Unadvise() {
    if (point_) point_->Unadvise(cookie_);
    point_ = nullptr;
  }

  HRESULT GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPTINFO*, UINT*) override {
    if (on_event) on_event(id, params);
    return S_OK;
  }

 private:
  quorvia::ComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

class Engines : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/engines-e2e-XXXXXX";
    folder_ = new std::string(mkdtemp(pattern));
    fs::create_directories(*folder_ + "/home");
    setenv("QUORVIA_HOME", (*folder_ + "/home").c_str(), 1);
    std::string error;
    service_ = quorvia_test::RatingServiceProcess::Start(
                   *folder_, quorvia_test::ReadWholeFile(quorvia_test::DataFolder() + "/demo/ratings.csv"), error)
                   .release();
    ASSERT_NE(service_, nullptr) << error;
    proxy_ = new quorvia_test::ServiceProxy(service_->Endpoint());
    setenv("QUORVIA_RATING_ENDPOINT", proxy_->Endpoint().c_str(), 1);

    HMODULE host = LoadLibraryA((std::string(QUORVIA_OUTPUT_DIR) + "/libQuorviaIE.so").c_str());
    ASSERT_NE(host, nullptr);
    auto register_server = reinterpret_cast<HRESULT (*)()>(GetProcAddress(host, "DllRegisterServer"));
    ASSERT_NE(register_server, nullptr);
    ASSERT_EQ(register_server(), S_OK);
    FreeLibrary(host);

    // Every result page at its address, and pages of this test's own.
    fs::create_directories(*folder_ + "/archive");
    std::ofstream manifest(*folder_ + "/archive/manifest.txt");
    for (const auto& page : quorvia_test::ResultPages()) {
      manifest << quorvia::Utf16ToUtf8(page.url) << " " << page.path << "\n";
    }
    manifest << kLive << " " << quorvia_test::DataFolder() << "/pages/lantern-live-results.html\n";
    std::ofstream(*folder_ + "/archive/outer.html")
        << "<html><body><p>outer</p><iframe src=\"/inner\"></iframe></body></html>";
    std::ofstream(*folder_ + "/archive/inner.html") << "<html><body><p>inner</p></body></html>";
    manifest << kFrames << " outer.html\n" << kInner << " inner.html\n";
    // A result page whose script leaves for another page as soon as the
    // toolbar puts its first mark in.
    std::ofstream(*folder_ + "/archive/leaving.html")
        << "<html><body><ol><li><a class=\"lr-title\" href=\"/go?to=http://ferry.example/\">Ferry</a></li>"
           "<li><a class=\"lr-title\" href=\"/go?to=http://old-pier.example/\">Pier</a></li></ol>"
           "<script>new MutationObserver(function () {"
           "  if (document.querySelector('.qvh-mark')) location.replace('"
        << kLive << "');"
                    "}).observe(document.body, {childList: true, subtree: true});</script></body></html>";
    manifest << kLeaving << " leaving.html\n";
    // A page that leaves before it has loaded: an image from a server that
    // never answers holds its load back, and it leaves once it has been read.
    silent_server_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(silent_server_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(silent_server_, 16), 0);
    ASSERT_EQ(getsockname(silent_server_, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::ofstream(*folder_ + "/archive/redirecting.html")
        << "<html><body><p>moving</p><img src=\"http://127.0.0.1:" << ntohs(address.sin_port)
        << "/never.gif\"><script>document.addEventListener('DOMContentLoaded', function () {"
           " setTimeout(function () { location.replace('"
        << kLive << "'); }, 0); });</script></body></html>";
    manifest << kRedirecting << " redirecting.html\n";
    manifest.close();
    archive_ = new PageArchive();
    ASSERT_TRUE(archive_->Load(*folder_ + "/archive", &error)) << error;
  }

  static void TearDownTestSuite() {
    close(silent_server_);
    delete archive_;
    delete proxy_;
    delete service_;
    unsetenv("QUORVIA_RATING_ENDPOINT");
    unsetenv("QUORVIA_HOME");
    fs::remove_all(*folder_);
    delete folder_;
  }

  // Opens the address in a new window of the engine; the marks and the
  // requests it made.
  static Outcome Visit(EngineKind engine, const std::string& address) {
    Outcome outcome;
    BrowserWindow window(archive_, engine);
    if (!window.Create() || window.Toolbars().size() != 1) {
      outcome.error = "no window: " + ::testing::PrintToString(window.Messages());
      return outcome;
    }
    const std::size_t before = proxy_->RequestCount();
    if (!window.Browser()->Open(quorvia::Utf8ToUtf16(address), &outcome.error)) return outcome;
    quorvia::ui::PumpUntilIdle();
    std::string markup;
    if (!PageMarkup(window.Browser()->Document(), &markup)) outcome.error = "no markup";
    outcome.marks = MarksOf(markup, window.Browser()->Location());
    auto requests = proxy_->Requests();
    for (std::size_t i = before; i < requests.size(); ++i) {
      std::vector<std::string> addresses;
      for (const auto& query : requests[i]) addresses.push_back(query.url);
      outcome.requests.push_back(addresses);
    }
    window.Close();
    return outcome;
  }

  static std::string* folder_;
  static quorvia_test::RatingServiceProcess* service_;
  static quorvia_test::ServiceProxy* proxy_;
  static PageArchive* archive_;
  static int silent_server_;  // listens, never answers
};

std::string* Engines::folder_ = nullptr;
quorvia_test::RatingServiceProcess* Engines::service_ = nullptr;
quorvia_test::ServiceProxy* Engines::proxy_ = nullptr;
PageArchive* Engines::archive_ = nullptr;
int Engines::silent_server_ = -1;

class EnginesOnResultPages : public Engines, public ::testing::WithParamInterface<quorvia_test::ResultPage> {};

TEST_P(EnginesOnResultPages, ChromiumRatesAndMarksTheSameLinksAsTheEmbeddedEngine) {
  const auto& page = GetParam();
  const std::string address = quorvia::Utf16ToUtf8(page.url);
  Outcome embedded = Visit(EngineKind::kEmbedded, address);
  ASSERT_EQ(embedded.error, "");
  Outcome chromium = Visit(EngineKind::kChromium, address);
  ASSERT_EQ(chromium.error, "");

  // Both asked about the site, then about every result in one request.
  ASSERT_EQ(embedded.requests.size(), 2u);
  EXPECT_EQ(embedded.requests[1], page.results);
  EXPECT_EQ(chromium.requests, embedded.requests);
  EXPECT_EQ(embedded.marks.size(), page.results.size());
  EXPECT_EQ(chromium.marks, embedded.marks);
}

INSTANTIATE_TEST_SUITE_P(Pages, EnginesOnResultPages, ::testing::ValuesIn(quorvia_test::ResultPages().begin(),
                                                                          quorvia_test::ResultPages().end()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Engines, ResultsBuiltByThePagesScriptAreMarkedOnlyByChromium) {
  Outcome embedded = Visit(EngineKind::kEmbedded, kLive);
  ASSERT_EQ(embedded.error, "");
  EXPECT_TRUE(embedded.marks.empty());
  ASSERT_EQ(embedded.requests.size(), 1u);  // the site only

  Outcome chromium = Visit(EngineKind::kChromium, kLive);
  ASSERT_EQ(chromium.error, "");
  ASSERT_EQ(chromium.requests.size(), 2u);
  EXPECT_EQ(chromium.requests[1],
            (std::vector<std::string>{"http://www.harbourtours.example/night", "https://ferry.example/timetable%3Froute%3D9",
                                      "http://old-pier.example/moonlight", "http://www.portmuseum.example/late-opening"}));
  ASSERT_EQ(chromium.marks.size(), 4u);
  EXPECT_EQ(chromium.marks[0], "A /go?to=http://www.harbourtours.example/night&rank=1 -> qvh-mark qvh-green");
}

TEST_F(Engines, EventsComeInTheSameOrderWithTheSameArgumentsOnBothEngines) {
  std::vector<std::string> logs[2];
  for (EngineKind engine : {EngineKind::kEmbedded, EngineKind::kChromium}) {
    BrowserWindow window(archive_, engine);
    ASSERT_TRUE(window.Create());
    std::vector<std::string>& log = logs[engine == EngineKind::kChromium];
    auto sink = quorvia::MakeComObject<EventSink>();
    IWebBrowser2* top = window.Browser();
    sink->on_event = [&](DISPID id, const DISPPARAMS* params) { log.push_back(DescribeEvent(id, params, top)); };
    ASSERT_TRUE(sink->Advise(window.Browser()));
    std::string error;
    ASSERT_TRUE(window.Browser()->Open(quorvia::Utf8ToUtf16(kFrames), &error)) << error;
    ASSERT_EQ(window.Browser()->Frames().size(), 1u);
    EXPECT_EQ(quorvia_test::InnerText(quorvia_test::Body(window.Browser()->Frames()[0]->Document()).Get()), "inner");
    sink->Unadvise();
    window.Close();
  }
  const std::vector<std::string> expected = {
      "250 top https://frames.example/outer",    // BeforeNavigate2
      "252 top https://frames.example/outer",    // NavigateComplete2
      "104",                                     // DownloadComplete
      "259 frame https://frames.example/inner",  // DocumentComplete of the frame
      "259 top https://frames.example/outer",    // and of the page
  };
  EXPECT_EQ(logs[0], expected);
  EXPECT_EQ(logs[1], expected);
}

// Opens a marked result page in Chromium for the tests below.
class ChromiumPage : public Engines {
 protected:
  void SetUp() override {
    window_ = std::make_unique<BrowserWindow>(archive_, EngineKind::kChromium);
    ASSERT_TRUE(window_->Create()) << ::testing::PrintToString(window_->Messages());
    engine_ = window_->Chromium();
    ASSERT_NE(engine_, nullptr);
  }
  void TearDown() override { window_->Close(); }

  Json Eval(const std::string& script) {
    auto result = engine_->Evaluate(script);
    EXPECT_TRUE(result.ok) << script << ": " << result.error;
    return result.result;
  }
  void MoveMouse(double x, double y) {
    auto moved = engine_->Call("Input.dispatchMouseEvent", {{"type", "mouseMoved"}, {"x", x}, {"y", y}});
    ASSERT_TRUE(moved.ok) << moved.error;
  }
  // Whether the script's value becomes the one expected within 2 s
  // (images load, and the bubble script hides a layer a moment after the
  // pointer left).
  bool Becomes(const std::string& script, const Json& expected) {
    for (int i = 0; i < 100; ++i) {
      if (Eval(script) == expected) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool LayerShownBecomes(const std::string& layer, bool shown) {
    return Becomes("getComputedStyle(document.getElementById('" + layer + "')).display !== 'none'", shown);
  }

  std::unique_ptr<BrowserWindow> window_;
  quorvia::chromium::ChromiumEngine* engine_ = nullptr;
};

TEST_F(ChromiumPage, TheBubbleScriptShowsALayerUnderThePointerAndEveryIconHasLoaded) {
  std::string error;
  ASSERT_TRUE(window_->Browser()->Open(quorvia::Utf8ToUtf16(kLive), &error)) << error;
  // The icons, the script and the style sheet came from the resource library.
  EXPECT_EQ(Eval("document.querySelectorAll('img.qvh-icon').length"), 4);
  // Every icon loads (they were put in just now: asked until they have).
  EXPECT_TRUE(Becomes(
      "Array.from(document.querySelectorAll('img.qvh-icon')).every(i => i.complete && i.naturalWidth > 0)", true));
  EXPECT_EQ(Eval("document.querySelector('img.qvh-icon').src.startsWith('https://res.quorvia.invalid/HarbRes.dll/gif/')"),
            true);
  // The page model still answers with the address it was given.
  auto icon = quorvia_test::ElementById(window_->Browser()->Document(), u"qvh-icon-1");
  ASSERT_TRUE(icon);
  EXPECT_EQ(quorvia_test::Attribute(icon.Get(), u"src"), "res://HarbRes.dll/gif/green_icon.gif");

  // The bubble script has run (it marks the root element), so that the
  // layer below is its doing and not the style sheet's.
  ASSERT_TRUE(Becomes("document.documentElement.classList.contains('qvh-script')", true));
  const std::string layer = "qvh-layer-1";
  ASSERT_TRUE(LayerShownBecomes(layer, false));
  Json box = Eval("(() => { const r = document.getElementById('qvh-icon-1').getBoundingClientRect();"
                  " return [r.left + r.width / 2, r.top + r.height / 2]; })()");
  ASSERT_TRUE(box.is_array());
  MoveMouse(box[0].get<double>(), box[1].get<double>());
  EXPECT_TRUE(LayerShownBecomes(layer, true));
  // The layer's labels came from the main bubble, in the user's language.
  EXPECT_TRUE(Becomes("document.querySelector('#" + layer + " .qvh-label-links').textContent", "Links"));
  MoveMouse(1000, 700);
  EXPECT_TRUE(LayerShownBecomes(layer, false));
}

TEST_F(ChromiumPage, APageThatLeavesWhileBeingMarkedIsFollowedAndTheNextOneMarked) {
  std::string error;
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(window_->Browser()->Open(quorvia::Utf8ToUtf16(kLeaving), &error)) << error;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  // The browser followed the page to where it went, and that page was marked.
  EXPECT_EQ(quorvia::Utf16ToUtf8(window_->Browser()->Location()), kLive);
  EXPECT_EQ(Eval("document.querySelectorAll('.qvh-mark').length"), 4);
  // And the window goes on.
  ASSERT_TRUE(window_->Browser()->Open(quorvia_test::FindResultPage("lantern").url, &error)) << error;
  EXPECT_EQ(Eval("document.querySelectorAll('.qvh-mark').length"), 5);
}

TEST_F(ChromiumPage, APageThatLeavesBeforeItHasLoadedIsFollowedAtOnce) {
  std::string error;
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(window_->Browser()->Open(quorvia::Utf8ToUtf16(kRedirecting), &error)) << error;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(quorvia::Utf16ToUtf8(window_->Browser()->Location()), kLive);
  EXPECT_TRUE(Becomes("document.querySelectorAll('.qvh-mark').length", 4));
}

TEST_F(ChromiumPage, ChromiumDyingMidPageIsReportedAndTheNextPageStartsANewOne) {
  const pid_t chromium = engine_->Connection()->Pid();
  ASSERT_GT(chromium, 0);
  // Chromium is killed when the page has arrived (DownloadComplete):
  // before the toolbar marks it.
  auto killer = quorvia::MakeComObject<EventSink>();
  pid_t victim = chromium;
  killer->on_event = [&](DISPID id, const DISPPARAMS*) {
    if (id == 104 && victim > 0) kill(std::exchange(victim, -1), SIGKILL);
  };
  ASSERT_TRUE(killer->Advise(window_->Browser()));

  std::string error;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(window_->Browser()->Open(quorvia::Utf8ToUtf16(kLive), &error));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(error, "Chromium ended (signal 9)");
  killer->Unadvise();

  // The next page starts a new Chromium and is marked.
  const auto again = std::chrono::steady_clock::now();
  ASSERT_TRUE(window_->Browser()->Open(quorvia::Utf8ToUtf16(kLive), &error)) << error;
  EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(10));
  EXPECT_NE(engine_->Connection()->Pid(), chromium);
  EXPECT_EQ(Eval("document.querySelectorAll('.qvh-mark').length"), 4);
}

TEST_F(ChromiumPage, ACrashedPageIsReportedAndTheNextOneGetsANewPageInTheSameChromium) {
  std::string error;
  ASSERT_TRUE(window_->Browser()->Open(quorvia::Utf8ToUtf16(kLive), &error)) << error;
  const pid_t chromium = engine_->Connection()->Pid();
  // A crashed page answers nothing: the call ends with the crash at once.
  const auto started = std::chrono::steady_clock::now();
  auto crash = engine_->Call("Page.crash", Json::object());
  EXPECT_FALSE(crash.ok);
  EXPECT_EQ(crash.error, "the page's renderer crashed");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(engine_->PageLost(), "the page's renderer crashed");
  ASSERT_TRUE(window_->Browser()->Open(quorvia_test::FindResultPage("lantern").url, &error)) << error;
  EXPECT_EQ(engine_->Connection()->Pid(), chromium);
  EXPECT_EQ(engine_->PageLost(), "");
  EXPECT_EQ(Eval("document.querySelectorAll('.qvh-mark').length"), 5);
}

TEST_F(ChromiumPage, ReadingEveryLinkTakesOneRoundTripAndANodeKeepsItsObject) {
  std::string error;
  ASSERT_TRUE(window_->Browser()->Open(quorvia_test::FindResultPage("google").url, &error)) << error;
  IHTMLDocument2* document = window_->Browser()->Document();
  const std::uint64_t before = engine_->Connection()->RoundTrips();
  quorvia::ComPtr<IHTMLElementCollection> links;
  ASSERT_EQ(document->get_links(&links), S_OK);
  LONG length = 0;
  ASSERT_EQ(links->get_length(&length), S_OK);
  ASSERT_GT(length, 100);  // the saved Google page, marks included
  int with_class = 0;
  for (LONG i = 0; i < length; ++i) {
    quorvia::ComPtr<IDispatch> item;
    ASSERT_EQ(links->item(CComVariant(i), CComVariant(), &item), S_OK);
    quorvia::ComPtr<IHTMLAnchorElement> anchor;
    quorvia::ComPtr<IHTMLElement> element;
    if (FAILED(item.As(&anchor)) || !anchor) continue;  // an area
    ASSERT_EQ(item.As(&element), S_OK);
    CComBSTR href;
    CComBSTR cls;
    ASSERT_EQ(anchor->get_href(&href), S_OK);
    ASSERT_EQ(element->get_className(&cls), S_OK);
    EXPECT_NE(href.Get(), nullptr);
    with_class += cls.Get() != nullptr;
  }
  EXPECT_GT(with_class, 0);
  EXPECT_EQ(engine_->Connection()->RoundTrips() - before, 1u);

  // The same node answers with the same object, however it was reached.
  quorvia::ComPtr<IDispatch> first;
  ASSERT_EQ(links->item(CComVariant(std::int32_t{0}), CComVariant(), &first), S_OK);
  quorvia::ComPtr<IHTMLElement> bubble_by_id = quorvia_test::ElementById(document, u"quorviaHarbinelBubble");
  ASSERT_TRUE(bubble_by_id);
  quorvia::ComPtr<IHTMLElement> body = quorvia_test::Body(document);
  auto children = quorvia_test::ChildrenByTag(body.Get(), u"*");
  bool found = false;
  for (const auto& child : children) found = found || quorvia_test::SameElement(child.Get(), bubble_by_id.Get());
  EXPECT_TRUE(found);
  quorvia::ComPtr<IDispatch> again;
  ASSERT_EQ(links->item(CComVariant(std::int32_t{0}), CComVariant(), &again), S_OK);
  EXPECT_TRUE(quorvia_test::SameElement(first.Get(), again.Get()));

  // A change made through the model is seen by the next read.
  quorvia::ComPtr<IHTMLElement> anchor;
  ASSERT_EQ(first.As(&anchor), S_OK);
  ASSERT_EQ(anchor->insertAdjacentHTML(CComBSTR(u"afterEnd"), CComBSTR(u"<a href=\"/added\">added</a>")), S_OK);
  LONG after = 0;
  ASSERT_EQ(links->get_length(&after), S_OK);
  EXPECT_EQ(after, length + 1);
  quorvia::ComPtr<IDispatch> second;
  ASSERT_EQ(links->item(CComVariant(std::int32_t{1}), CComVariant(), &second), S_OK);
  quorvia::ComPtr<IHTMLElement> added;
  ASSERT_EQ(second.As(&added), S_OK);
  EXPECT_EQ(quorvia_test::Attribute(added.Get(), u"href"), "/added");
  EXPECT_EQ(quorvia_test::Href(added.Get()), "https://www.google.com/added");
}

// Calls on a page that has gone fail at once instead of waiting.
TEST_F(ChromiumPage, APageThatWasLeftAnswersEveryCallWithAFailure) {
  std::string error;
  ASSERT_TRUE(window_->Browser()->Open(quorvia_test::FindResultPage("lantern").url, &error)) << error;
  quorvia::ComPtr<IHTMLDocument2> old_page = window_->Browser()->Document();
  quorvia::ComPtr<IHTMLElement> old_body = quorvia_test::Body(old_page.Get());
  ASSERT_TRUE(old_body);
  ASSERT_TRUE(window_->Browser()->Open(quorvia::Utf8ToUtf16(kLive), &error)) << error;
  quorvia::ComPtr<IHTMLElementCollection> links;
  ASSERT_EQ(old_page->get_links(&links), S_OK);
  LONG length = 0;
  EXPECT_EQ(links->get_length(&length), E_FAIL);
  EXPECT_EQ(old_body->insertAdjacentHTML(CComBSTR(u"beforeEnd"), CComBSTR(u"<b id=\"stale-insert\">late</b>")), E_FAIL);
  quorvia::ComPtr<IHTMLDocument3> old_page3;
  ASSERT_EQ(old_page.As(&old_page3), S_OK);
  quorvia::ComPtr<IHTMLElement> none;
  EXPECT_EQ(old_page3->getElementById(CComBSTR(u"quorviaHarbinelBubble"), &none), E_FAIL);
  // The page now shown is untouched by them.
  EXPECT_EQ(Eval("document.getElementById('stale-insert') === null"), true);
}

TEST(ChromiumProcess, AChromiumThatStopsAnsweringIsEndedAndLaterCallsFailAtOnce) {
  std::string error;
  auto devtools = quorvia::chromium::DevTools::Launch(&error);
  ASSERT_TRUE(devtools) << error;
  ASSERT_TRUE(devtools->Call("Browser.getVersion", Json::object()).ok);
  ASSERT_EQ(kill(devtools->Pid(), SIGSTOP), 0);
  auto started = std::chrono::steady_clock::now();
  auto hung = devtools->Call("Browser.getVersion", Json::object(), {}, 500);
  EXPECT_FALSE(hung.ok);
  EXPECT_EQ(hung.error, "Chromium did not answer Browser.getVersion within 500 ms");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_FALSE(devtools->Alive());
  started = std::chrono::steady_clock::now();
  auto later = devtools->Call("Browser.getVersion", Json::object());
  EXPECT_FALSE(later.ok);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
}

TEST(ChromiumProcess, AMissingProgramIsNamedInTheError) {
  setenv("QUORVIA_CHROMIUM", "/nonexistent/chromium", 1);
  std::string error;
  auto devtools = quorvia::chromium::DevTools::Launch(&error);
  unsetenv("QUORVIA_CHROMIUM");
  EXPECT_FALSE(devtools);
  EXPECT_EQ(error, "cannot run /nonexistent/chromium (install Debian's chromium, or set QUORVIA_CHROMIUM)");
}

TEST(ChromiumResourceAddresses, AreWrittenForChromiumAndReadBackAsWritten) {
  using quorvia::chromium::FromChromiumAddresses;
  using quorvia::chromium::ToChromiumAddresses;
  const std::pair<std::string, std::string> cases[] = {
      {"<img src=\"res://HarbRes.dll/gif/red_icon.gif\">", "<img src=\"https://res.quorvia.invalid/HarbRes.dll/gif/red_icon.gif\">"},
      {"res://a/b res://c/d", "https://res.quorvia.invalid/a/b https://res.quorvia.invalid/c/d"},
      {"pres://x and xres://y stay", "pres://x and xres://y stay"},
      {"no address", "no address"},
  };
  for (const auto& [written, loaded] : cases) {
    EXPECT_EQ(ToChromiumAddresses(written), loaded);
    EXPECT_EQ(FromChromiumAddresses(loaded), written);
  }
}

}  // namespace
