// The product's configuration document, data/config.xml, as the core
// reads it: its settings, its page templates and its search engines on the
// saved result pages.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/links/links_manager.h"
#include "core/links/xml_setting.h"
#include "core/support/string_helper.h"
#include "platform/com/bstr.h"
#include "platform/text/convert.h"
#include "tests/support/page_probe.h"
#include "tests/support/result_pages.h"

namespace {

using quorvia::Utf16ToUtf8;
using quorvia::Utf8ToUtf16;
using namespace quorvia_test;

class ProductConfig : public ::testing::Test {
 protected:
  // Runs once per suite, so every test of the suite reads the same loaded document through the
  // static config_. The CXmlSetting is built from the path of a library file inside DataFolder(),
  // and LoadDocument must return S_OK before any setting or engine is read.
  static void SetUpTestSuite() {
    config_ = new CXmlSetting(Utf8ToUtf16(DataFolder() + "/libQuorviaIE.so"));
    ASSERT_EQ(config_->LoadDocument(), S_OK);
  }
  // ProductEngines derives from this fixture and is a suite of its own, so gtest runs this pair
  // again for it. Each run deletes its own copy, and nulling the pointer keeps it from dangling
  // between the two suites.
  static void TearDownTestSuite() {
    delete config_;
    config_ = nullptr;
  }
  // The tests treat an empty result as a setting the document does not define.
  static std::u16string Setting(const char16_t* id) { return config_->GetSetting(id); }

  static CXmlSetting* config_;
};
CXmlSetting* ProductConfig::config_ = nullptr;

// Each of the six ids must give a non-empty value; the streamed UTF-8 id names the one that
// failed, since gtest does not print char16_t strings readably.
TEST_F(ProductConfig, DefinesEverySettingTheProductReads) {
  for (const char16_t* id : {u"BaseURL", u"HelpURL", u"MainBubbleSpanID", u"MainBubbleHTML", u"infolayerHTML",
                             u"URIScheme"}) {
    EXPECT_FALSE(Setting(id).empty()) << Utf16ToUtf8(id);
  }
  // Web pages only: the scheme with its colon, so that a scheme that merely
  // begins with "http" is not taken for one.
  EXPECT_EQ(Setting(u"URIScheme"), u"http:,https:");
  // std::u16string::starts_with needs C++20.
  EXPECT_TRUE(Setting(u"BaseURL").starts_with(u"http"));
  EXPECT_TRUE(Setting(u"HelpURL").starts_with(u"http"));
}

// The main bubble with its placeholders replaced, as the page processor
// inserts it first in a page's body: it carries the marker element and
// every language text, and is hidden until the bubble script shows it.
TEST_F(ProductConfig, MainBubbleCarriesTheMarkerAndEveryPlaceholder) {
  // A copy, rewritten one placeholder at a time, so that after the loop it is the markup the page
  // receives.
  std::u16string markup = Setting(u"MainBubbleHTML");
  const std::pair<const char16_t*, const char16_t*> placeholders[] = {
      {u"%MOREINFO%", u"More information"}, {u"%DOWNLOADS%", u"Downloads"}, {u"%LINKS%", u"Links"},
      {u"%SPAM%", u"Spam e-mails"},        {u"%EXPLOITS%", u"Browser exploits"}};
  // Each placeholder must occur at least once. replaceAll substitutes every occurrence, so a
  // placeholder used twice still passes.
  for (const auto& [placeholder, text] : placeholders) {
    EXPECT_NE(markup.find(placeholder), std::u16string::npos) << Utf16ToUtf8(placeholder);
    markup = StringHelper::replaceAll(markup, placeholder, text);
  }
  // After the five replacements no '%' may remain, so the template has no sixth placeholder and no
  // literal percent sign.
  EXPECT_EQ(markup.find(u'%'), std::u16string::npos) << Utf16ToUtf8(markup);

  auto page = ParsePage("<html><head></head><body><p id=first>Results</p></body></html>", u"http://x.example/");
  ASSERT_TRUE(page);
  // "afterBegin" makes the markup the body's first child, ahead of the page's own <p id=first>.
  ASSERT_EQ(Body(page.Get())->insertAdjacentHTML(CComBSTR(u"afterBegin"), CComBSTR(markup)), S_OK);

  auto bubble = ElementById(page.Get(), Setting(u"MainBubbleSpanID"));
  ASSERT_TRUE(bubble);
  // This holds only if the template's outermost element is the span with the MainBubbleSpanID id;
  // any element before it would become the first child instead.
  EXPECT_TRUE(SameElement(FirstChild(Body(page.Get()).Get()).Get(), bubble.Get()));
  EXPECT_EQ(Attribute(bubble.Get(), u"class"), "qvh-bubble");
  EXPECT_EQ(Attribute(bubble.Get(), u"style"), "display:none");
  std::vector<std::string> headings;
  // The five headings are read in document order and must follow the placeholder order above, each
  // as class=text.
  for (const auto& heading : ChildrenByTag(bubble.Get(), u"span")) {
    headings.push_back(Attribute(heading.Get(), u"class") + "=" + InnerText(heading.Get()));
  }
  EXPECT_EQ(headings, (std::vector<std::string>{"qvh-label-moreinfo=More information", "qvh-label-downloads=Downloads",
                                                "qvh-label-links=Links", "qvh-label-spam=Spam e-mails",
                                                "qvh-label-exploits=Browser exploits"}));
  // The page's own content follows, untouched.
  EXPECT_TRUE(ElementById(page.Get(), u"first"));
}

// The 28 arguments of a link's markup, with the types they are passed with.
struct LayerArguments {
  // id is passed eleven times, and the test finds eleven element ids ending in "-7". The other
  // values are made distinct so that each one can be told apart where it lands.
  LONG id = 7;
  std::u16string moreInfo = u"http://info.example/?url=https://site.example/a";
  std::u16string colour = u"yellow";
  std::u16string description = u"Unknown site";
  std::u16string icon = u"res://HarbRes.dll/gif/yellow_icon.gif";
  LONG downloads[3] = {11, 12, 13};
  LONG links[3] = {21, 22, 23};
  // A negative count shows that the spam count reaches data-count unchanged ("-5").
  LONG emails = -5;
  std::u16string emailsText = u"Yes";
  LONG popups = 1;
  std::u16string popupsText = u"Yes";
  LONG exploits = 0;
  std::u16string exploitsText = u"No";
  // This differs from moreInfo only in its last letter, so the test can tell that the mark's
  // data-more takes argument 2 and the layer's link takes argument 28.
  std::u16string moreInfoLast = u"http://info.example/?url=https://site.example/b";

  // The argument order and C++ types follow the template's conversions, so a change to the
  // template must change this list in step.
  std::u16string Format(const std::u16string& format) const {
    return StringHelper::stringFmt(format, id, moreInfo, colour, description, icon, id, id, downloads[0],
                                   downloads[1], downloads[2], id, links[0], links[1], links[2], id, emails, id,
                                   emailsText, id, popups, id, popupsText, id, exploits, id, exploitsText, id,
                                   moreInfoLast);
  }
};

TEST_F(ProductConfig, LinkMarkupTakesTheTwentyEightArgumentsInOrder) {
  const std::u16string format = Setting(u"infolayerHTML");
  const LayerArguments args;
  const std::u16string markup = args.Format(format);
  // On a mismatch stringFmt returns text containing "Invalid message format". Asserting here keeps
  // the element checks below from running on that text.
  ASSERT_EQ(markup.find(u"Invalid message format"), std::u16string::npos) << Utf16ToUtf8(markup);

  // Every conversion takes an argument: one fewer does not format.
  const std::u16string shorter = StringHelper::stringFmt(
      format, args.id, args.moreInfo, args.colour, args.description, args.icon, args.id, args.id, 1, 2, 3, args.id,
      4, 5, 6, args.id, 7, args.id, args.emailsText, args.id, 1, args.id, args.popupsText, args.id, 0, args.id,
      args.exploitsText, args.id);
  // Here the 28th argument is dropped and the call is given 27. Since this fails and the full call
  // above succeeds, the template consumes all 28 arguments.
  EXPECT_NE(shorter.find(u"Invalid message format"), std::u16string::npos);

  // Inserted after a result link, each argument lands where the bubble
  // script looks for it.
  auto page = ParsePage("<html><body><h3><a id=result href='https://site.example/a'>Site</a></h3></body></html>",
                        u"http://x.example/");
  ASSERT_TRUE(page);
  auto link = ElementById(page.Get(), u"result");
  // "afterEnd" inserts the markup as the link's next sibling, inside the <h3>.
  ASSERT_EQ(link->insertAdjacentHTML(CComBSTR(u"afterEnd"), CComBSTR(markup)), S_OK);

  auto mark = ElementById(page.Get(), u"qvh-mark-7");
  ASSERT_TRUE(mark);
  // The markup's first element must be the mark, or the bubble script would not find it directly
  // after the link.
  EXPECT_TRUE(SameElement(NextElement(link.Get()).Get(), mark.Get()));
  EXPECT_EQ(Attribute(mark.Get(), u"class"), "qvh-mark qvh-yellow");
  EXPECT_EQ(Attribute(mark.Get(), u"data-more"), Utf16ToUtf8(args.moreInfo));

  auto icon = ElementById(page.Get(), u"qvh-icon-7");
  ASSERT_TRUE(icon);
  // The icon and, below, the layer are direct children of the mark.
  EXPECT_TRUE(SameElement(Parent(icon.Get()).Get(), mark.Get()));
  EXPECT_EQ(Attribute(icon.Get(), u"class"), "qvh-icon");
  EXPECT_EQ(Attribute(icon.Get(), u"title"), "Unknown site");
  EXPECT_EQ(Attribute(icon.Get(), u"src"), "res://HarbRes.dll/gif/yellow_icon.gif");

  // The layer the script opens for the icon: the counts, the answers, the
  // more-information link, and empty heading slots for the script to fill.
  auto layer = ElementById(page.Get(), u"qvh-layer-7");
  ASSERT_TRUE(layer);
  EXPECT_TRUE(SameElement(Parent(layer.Get()).Get(), mark.Get()));
  EXPECT_EQ(Attribute(layer.Get(), u"class"), "qvh-layer");
  auto rows = ChildrenByTag(layer.Get(), u"span");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(Attribute(rows[0].Get(), u"class"), "qvh-downloads");
  // Each count is preceded by a space, and the empty label slot adds no text, which gives " 11 12
  // 13".
  EXPECT_EQ(InnerText(rows[0].Get()), " 11 12 13");
  EXPECT_EQ(InnerText(ElementById(page.Get(), u"qvh-links-7").Get()), " 21 22 23");
  std::vector<std::string> counts;
  // The row's child spans are its label slot, then the three counts in the order passed:
  // links[0..2] become red, green and yellow.
  for (const auto& span : ChildrenByTag(ElementById(page.Get(), u"qvh-links-7").Get(), u"span")) {
    counts.push_back(Attribute(span.Get(), u"class"));
  }
  EXPECT_EQ(counts, (std::vector<std::string>{"qvh-label-links", "qvh-count-red", "qvh-count-green",
                                              "qvh-count-yellow"}));
  EXPECT_EQ(Attribute(ElementById(page.Get(), u"qvh-spam-7").Get(), u"data-count"), "-5");
  EXPECT_EQ(InnerText(ElementById(page.Get(), u"qvh-spam-text-7").Get()), "Yes");
  EXPECT_EQ(Attribute(ElementById(page.Get(), u"qvh-popups-7").Get(), u"data-flag"), "1");
  EXPECT_EQ(InnerText(ElementById(page.Get(), u"qvh-popups-text-7").Get()), "Yes");
  EXPECT_EQ(Attribute(ElementById(page.Get(), u"qvh-exploits-7").Get(), u"data-flag"), "0");
  EXPECT_EQ(InnerText(ElementById(page.Get(), u"qvh-exploits-text-7").Get()), "No");
  auto more = ElementById(page.Get(), u"qvh-more-7");
  EXPECT_EQ(Attribute(more.Get(), u"class"), "qvh-more");
  // The layer's link takes the last argument, moreInfoLast, not moreInfo.
  EXPECT_EQ(Attribute(more.Get(), u"href"), Utf16ToUtf8(args.moreInfoLast));
  // This is an exact text match against the serialised layer, so it depends on double-quoted
  // attributes and on each slot having only its class.
  for (const char* word : {"downloads", "links", "spam", "exploits", "moreinfo"}) {
    const std::string slot = std::string("qvh-label-") + word;
    EXPECT_NE(InnerHtml(layer.Get()).find("<span class=\"" + slot + "\"></span>"), std::string::npos) << slot;
  }
}

// The fixture is parameterised over ResultPages(). It inherits the static config_ and the suite
// setup.
class ProductEngines : public ProductConfig, public ::testing::WithParamInterface<ResultPage> {};

TEST_P(ProductEngines, CollectExactlyTheOrganicResultLinks) {
  const ResultPage& page = GetParam();
  // FindEngine picks the engine by the page's address and returns null when none takes it.
  const SearchEngineRecord* engine = config_->GetEngines().FindEngine(page.url);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(Utf16ToUtf8(engine->id), Utf16ToUtf8(page.engine));

  auto document = ParsePage(ReadWholeFile(page.path), page.url);
  ASSERT_TRUE(document);
  ComPtr<IHTMLElementCollection> links;
  ASSERT_EQ(document->get_links(&links), S_OK);
  // A fresh manager numbers the collected links from 1 to GetLastNumber. The loop needs that
  // numbering to be gap-free, since each Lookup must succeed.
  CLinksManager manager;
  ASSERT_EQ(manager.CollectLinks(links.Get(), engine->matchers.get()), S_OK);
  std::vector<std::string> collected;
  for (LONG number = 1; number <= manager.GetLastNumber(); ++number) {
    const LinkEntry* entry = manager.Lookup(number);
    ASSERT_NE(entry, nullptr) << number;
    std::u16string url;
    ASSERT_EQ(entry->matcher->GetLinkUrl(entry->element.Get(), url), S_OK);
    collected.push_back(Utf16ToUtf8(url));
  }
  // Comparing the whole ordered list means an extra, missing or reordered link fails the test.
  EXPECT_EQ(collected, page.results);
}

// gtest needs the generated names to be unique and made only of letters, digits and underscores,
// so each page's name must obey that.
INSTANTIATE_TEST_SUITE_P(Pages, ProductEngines, ::testing::ValuesIn(ResultPages().begin(), ResultPages().end()),
                         [](const auto& info) { return std::string(info.param.name); });

// Google's result matcher goes by address: links that leave Google are
// rated, links to Google's own pages only where an organic result can lead
// (books, the help of its products); its navigation never is, nor the bar
// of services' links to other sites.
TEST_F(ProductConfig, GoogleRatesResultsOnItsOwnHostsButNotItsNavigation) {
  const SearchEngineRecord* engine = config_->GetEngines().FindEngine(u"https://www.google.com/search?q=x");
  ASSERT_NE(engine, nullptr);
  // The test takes the single matcher at index 0, so it checks that Google has exactly one.
  ASSERT_EQ(engine->matchers->GetMatchers().size(), 1u);
  const ILinkMatcher* matcher = engine->matchers->GetMatchers()[0];
  struct Case {
    const char16_t* href;
    // The same host can fall on either side depending on the path: support.google.com/google-ads
    // is rated while /websearch is not, and books.google.ch/books is rated while /bkshp is not.
    bool rated;
  } cases[] = {
      {u"https://en.wikipedia.org/wiki/Keyword-driven_testing", true},
      {u"http://www.example.com/?tab=reviews", true},
      {u"https://www.youtube.com/watch?v=abc", true},
      {u"https://books.google.ch/books?id=Jx8DAAAAMBAJ&pg=PA12", true},
      {u"https://support.google.com/google-ads/answer/7337243?hl=en", true},
      {u"https://www.google.com/search?q=related:x", false},
      {u"https://www.google.ch/preferences?hl=de", false},
      {u"https://maps.google.ch/maps?q=x", false},
      {u"https://accounts.google.com/ServiceLogin?hl=en", false},
      {u"https://policies.google.com/privacy?fg=1", false},
      {u"https://support.google.com/websearch/answer/106230?hl=de-CH", false},
      {u"https://support.google.com/websearch?p=ws_settings_location&hl=de-CH", false},
      {u"https://webcache.googleusercontent.com/search?q=cache:x", false},
      {u"https://www.googleadservices.com/pagead/aclk?sa=L", false},
      {u"https://www.youtube.com/results?gl=CH&tab=w10", false},
      {u"https://www.blogger.com/?tab=wj0", false},
      {u"https://books.google.ch/bkshp?hl=de&tab=wp0", false},
      {u"https://hangouts.google.com/", false},
      {u"/search?q=x", false},
  };
  // MatchText judges the address text alone, with no element, so the relative "/search?q=x" must
  // also come out unrated.
  for (const Case& c : cases) EXPECT_EQ(matcher->MatchText(c.href), c.rated) << Utf16ToUtf8(c.href);
}

// Every engine has a saved page, and each engine takes its own result pages
// and nothing else.
TEST_F(ProductConfig, EnginesRecogniseTheirResultPagesOnly) {
  // A set, so that an engine with several saved pages counts once.
  std::set<std::string> withPage;
  for (const ResultPage& page : ResultPages()) withPage.insert(Utf16ToUtf8(page.engine));
  const CLinkMatchersManager& engines = config_->GetEngines();
  // Together with the loop, this requires the engine count to equal the number of engines that
  // have pages, and each engine's id to be among them.
  ASSERT_EQ(engines.GetCount(), withPage.size());
  for (std::size_t i = 0; i < engines.GetCount(); ++i) {
    EXPECT_EQ(withPage.count(Utf16ToUtf8(engines.GetAt(i)->id)), 1u) << Utf16ToUtf8(engines.GetAt(i)->id);
  }

  struct Case {
    const char16_t* url;
    // Engine choice depends on the path as well as the host: the bing, yandex and lantern image
    // addresses give no engine. FindEngine also accepts lantern's http address; scheme filtering
    // is not part of this lookup.
    const char* engine;  // "" for none
  } cases[] = {
      {u"https://www.google.co.uk/search?q=x&start=10", "google"},
      {u"https://www.google.com/", ""},
      {u"https://www.bing.com/search?q=x&first=11", "bing"},
      {u"https://www.bing.com/images/search?q=x", ""},
      {u"https://duckduckgo.com/?t=h_&q=x&ia=web", "duckduckgo"},
      {u"https://duckduckgo.com/settings", ""},
      {u"http://search.lantern.example/results?q=x&page=2", "lantern"},
      {u"https://search.lantern.example/images?q=x", ""},
      {u"https://search.lantern.example/go?to=http://x.example/", ""},
      {u"https://www.kestrel.example/search?q=x", "kestrel"},
      {u"https://yandex.com/search/?text=x&lr=177", "yandex"},
      {u"https://www.yandex.ru/search?text=x", "yandex"},
      {u"https://yandex.com/images/search?text=x", ""},
      {u"https://yandex.com/", ""},
      {u"https://www.kestrel.example/travel/guide?topic=x", ""},
      {u"https://www.example.com/search?q=x", ""},
  };
  for (const Case& c : cases) {
    const SearchEngineRecord* engine = engines.FindEngine(c.url);
    // A null engine becomes "", so it compares equal to the cases that expect none.
    EXPECT_EQ(engine ? Utf16ToUtf8(engine->id) : "", c.engine) << Utf16ToUtf8(c.url);
  }
}

}  // namespace
