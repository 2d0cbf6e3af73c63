#include "tests/support/result_pages.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorvia_test {

namespace {

std::string RealPage(const char* file) { return std::string(QUORVIA_SOURCE_DIR "/tests/platform/html/pages/") + file; }
std::string DataPage(const char* file) { return std::string(QUORVIA_SOURCE_DIR "/data/pages/") + file; }

// What each engine must collect, by looking at the markup:
// - Google: the ten organic results and the sitelinks under two of them,
//   but not the result-cache and "similar" links, the knowledge panel,
//   related searches, page navigation or the footer. The first three are
//   the links of a text ad that go straight to the advertiser with only
//   generated class names: no matcher tells them from organic links.
// - Bing: the six organic results; not the ads, the "translate this page"
//   links, related searches or the footer.
// - DuckDuckGo: the ten result titles; not the check mark and address line
//   that repeat each title's address, the sidebar or the footer.
// - Google 2019 (a desktop page): the ten organic results with the
//   sitelinks under three of them, the featured snippet's two links to its
//   source and the two "people also ask" answers' sources; not the bar of
//   services (YouTube and Blogger among them), the local results (links to
//   Google's own map), the result-cache and "similar" links, related
//   searches, the pager or the footer.
// - Yandex: the ten organic result titles, Google's cloud among them; not
//   the ads (through Yandex's click counter), the video box (Yandex's own
//   video search), the address lines under each result, the links to the
//   result's page copy and site information, related searches, the pager,
//   the links to other engines or the footer.
// - Lantern: the five result titles, each the address its redirector link
//   carries; not the ad (same redirector, other class), the cache links,
//   related searches, the pager (an image-map area among them) or footer.
// - Kestrel: the result titles and the deep links under the first, the
//   same address twice as two links, and the address that carries markup
//   as the page model reports it; not the ad, the news strip, "people also
//   ask", a featured box whose class has a second name, the engine's own
//   guide, related searches, the pager or the footer.
const std::vector<ResultPage>& Pages() {
  static const std::vector<ResultPage> pages = {
      {"google",
       RealPage("google-page1.html"),
       u"https://www.google.com/search?q=test+keyword",
       u"google",
       {
           "https://www.semrush.com/lp/keyword-research/fr/",
           "https://fr.semrush.com/info/domain_vs_domain/",
           "https://fr.semrush.com/features/backlinks/",
           "https://keywordtool.io/",
           "https://keywordtool.io/youtube",
           "https://keywordtool.io/amazon",
           "https://keywordtool.io/instagram",
           "https://support.smartbear.com/testcomplete/docs/keyword-testing/overview.html",
           "https://support.smartbear.com/testcomplete/docs/keyword-testing/overview.html#Operations",
           "https://support.smartbear.com/testcomplete/docs/keyword-testing/overview.html#TestParams",
           "https://support.smartbear.com/testcomplete/docs/keyword-testing/overview.html#KDTVariables",
           "https://support.smartbear.com/testcomplete/docs/keyword-testing/index.html",
           "https://en.wikipedia.org/wiki/Keyword-driven_testing",
           "https://kwfinder.com/",
           "https://www.guru99.com/keyword-driven-testing.html",
           "https://www.microfocus.com/documentation/silk-test/200/en/silk4j-help-en/"
           "GUID-3B584684-13EA-481D-B9D8-AF758D1C00B8.html",
           "https://seositecheckup.com/tools/most-common-keywords-test",
           "https://www.katalon.com/sa/difference-keyword-driven-testing-data-driven-testing/",
           "https://robotframework.org/robotframework/latest/libraries/BuiltIn.html",
       }},
      {"bing",
       RealPage("bing-page1.html"),
       u"https://www.bing.com/search?q=test+keyword",
       u"bing",
       {
           "https://support.smartbear.com/testcomplete/docs/keyword-testing/index.html",
           "https://support.smartbear.com/testcomplete/docs/keyword-testing/overview.html",
           "https://keywordtool.io/fr",
           "https://en.wikipedia.org/wiki/Keyword-driven_testing",
           "https://ads.google.com/intl/fr_fr/home/tools/keyword-planner/",
           "https://www.woorank.com/fr/",
       }},
      {"duckduckgo",
       RealPage("duckduckgo-page1.html"),
       u"https://duckduckgo.com/?q=test%20keyword",
       u"duckduckgo",
       {
           "https://support.smartbear.com/testcomplete/docs/keyword-testing/index.html",
           "https://support.smartbear.com/testcomplete/docs/keyword-testing/overview.html",
           "https://en.wikipedia.org/wiki/Keyword-driven_testing",
           "https://smartbear.com/product/testcomplete/features/keyword-driven-testing/",
           "https://www.guru99.com/keyword-driven-testing.html",
           "https://www.seotesteronline.com/",
           "https://smallseotools.com/keyword-position/",
           "https://keywordtool.io/",
           "https://kwfinder.com/",
           "http://tools.seobook.com/general/keyword-density/",
       }},
      {"google2019",
       RealPage("google-2019-kaffeemaschine.html"),
       u"https://www.google.ch/search?client=ubuntu&ei=qYhQXf67KIyqrgSghbnwDQ&q=kaffeemaschine+kaufen"
       u"&oq=kaffeemaschine+kaufen&gs_l=psy-ab.3..0l10.8420.9007..9177...0.0..0.118.553.4j2......0....1.."
       u"gws-wiz.......0i71.mEIlFj1joH0&ved=0ahUKEwi-tLvK4fvjAhUMlYsKHaBCDt4Q4dUDCAo&uact=5",
       u"google",
       {
           "https://www.melectronics.ch/de/c/1461530678/haushalt/kaffeemaschinen",
           "https://www.melectronics.ch/de/c/1461530678/haushalt/kaffeemaschinen/b/delizio",
           "https://www.melectronics.ch/de/c/1461530678/haushalt/kaffeemaschinen/b/siemens",
           "https://www.fust.ch/de/r/kuechengeraete/kaffeemaschinen-und-teemaschinen-10.html",
           "https://www.fust.ch/de/r/kuechengeraete/kaffeemaschinen-und-teemaschinen/kaffeevollautomaten-67.html",
           "https://www.fust.ch/de/r/kuechengeraete/kaffeemaschinen-und-teemaschinen/nespresso-68.html",
           "https://www.fust.ch/de/r/kuechengeraete/kaffeemaschinen-und-teemaschinen/delizio-69.html",
           "https://www.fust.ch/de/r/kuechengeraete/kaffeemaschinen-und-teemaschinen/espresso-maschine-73.html",
           "https://www.mediamarkt.ch/de/category/_kaffeemaschinen-680832.html",
           "https://www.ricardo.ch/de/c/kaffee-und-espressomaschinen-40381/",
           "https://www.nettoshop.ch/Haushalt-Kleinger%C3%A4te/Kaffeemaschinen-und-Teemaschinen/"
           "Kaffeemaschine-Vollautomaten/c/KAF_Kaffeemaschine_Vollautomaten",
           "https://www.preisvergleich.ch/tag/kaffeemaschine.html",
           "https://www.comparis.ch/preisvergleich/de/haushalt-wohnen/haushaltsgeraete/kaffeemaschinen-c576",
           "https://ch.jura.com/de",
           "https://ch.jura.com/de/produkte-haushalt/kaffeevollautomaten",
           "https://ch.jura.com/de/produkte-haushalt/kaffeevollautomaten/ENA-8-Nordic-White-CH-15240",
           "https://ch.jura.com/de/ueber-jura/kontakt",
           "https://ch.jura.com/de/support/service-dienstleistungen",
           "https://www.bauundhobby.ch/wohnen-licht/haushaltsbedarf/kaffee-teewelt/kaffeemaschinen/c/07011005",
           "https://www.microspot.ch/de/haushalt-k%C3%BCche/kaffee-tee/kaffeemaschinen-vollautomaten--c631000",
           "https://www.kaffeefibel.com/kaffeemaschinen-test/",
           "https://www.kaffeefibel.com/kaffeemaschinen-test/",
           "https://www.t-online.de/ratgeber/id_84504042/die-besten-filterkaffeemaschinen-mit-mahlwerk-unter-200-euro.html",
           "https://www.espressoversand24.de/kaffee-blog/"
           "wegweiser-im-kapseldschungel-kapselalternativen-fuer-kapselmaschinen",
       }},
      {"yandex",
       RealPage("yandex-2019-cloud-service.html"),
       u"https://yandex.com/search/?text=cloud+service&lr=177",
       u"yandex",
       {
           "https://www.softwaretestinghelp.com/cloud-computing-service-providers/",
           "https://docs.microsoft.com/en-us/azure/cloud-services/cloud-services-choose-me",
           "https://clutch.co/cloud",
           "https://cloud.google.com/",
           "https://searchitchannel.techtarget.com/definition/cloud-services",
           "https://www.webopedia.com/TERM/C/cloud_services.html",
           "https://cloud.oracle.com/service-cloud",
           "https://www.clouds.ae/",
           "https://www.sap.com/services/cloud.html",
           "https://www.skyhighnetworks.com/cloud-security-blog/what-is-a-cloud-service/",
       }},
      {"lantern",
       DataPage("lantern-results.html"),
       u"https://search.lantern.example/results?q=harbour+tours",
       u"lantern",
       {
           "http://www.harbourtours.example/",
           "https://ferry.example/timetable%3Froute%3D4",
           "http://old-pier.example/tours/evening",
           "http://www.portmuseum.example/",
           "http://www.harbourtours.example/private-charter",
       }},
      {"kestrel",
       DataPage("kestrel-results.html"),
       u"https://www.kestrel.example/search?q=night+trains&start=0",
       u"kestrel",
       {
           "https://www.nighttrains.example/",
           "https://www.nighttrains.example/routes",
           "https://www.nighttrains.example/sleepers",
           "http://www.sleeper-tickets.example/booking?from=vienna&to=rome",
           "https://en.wikipedia.org/wiki/Night_train",
           "https://www.trick.example/search?q=%22%3E%3Cscript%3Ealert(1)%3C/script%3E"
           "&quot;&gt;&lt;script&gt;alert(2)&lt;/script&gt;",
           "https://www.nighttrains.example/",
       }},
  };
  return pages;
}

}  // namespace

std::span<const ResultPage> ResultPages() { return Pages(); }

const ResultPage& FindResultPage(const std::string& name) {
  for (const ResultPage& page : Pages()) {
    if (name == page.name) return page;
  }
  throw std::out_of_range("no result page " + name);
}

std::string DataFolder() { return QUORVIA_SOURCE_DIR "/data"; }

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace quorvia_test
