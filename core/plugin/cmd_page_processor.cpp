/*
 * Does the per-page work of the page processor command. It checks the page, rates the displayed
 * site through the rating service and shows the answer on the shared indicator. Then, on a search
 * engine's result page, it collects the result links and marks them. Execute calls RateCurrentSite
 * and then ProcessSearchPage, which relies on the insertion helpers and AnnotateLink. Link ratings
 * pass through the shared link cache: cached sites are marked from it, and the rest are asked for
 * in one request whose answers then fill the cache.
 */
#include "core/plugin/cmd_page_processor.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/links/links_manager.h"
#include "core/links/xml_setting.h"
#include "core/plugin/cmd_page_indicator.h"
#include "core/rating/rating_globals.h"
#include "core/support/globals.h"
#include "core/support/language.h"
#include "platform/com/com_ptr.h"
#include "platform/com/web_browser.h"

using quorvia::ComPtr;

namespace {

// The image and language key shown for one site rating.
struct IndicatorState {
  std::int32_t image;
  const char16_t* text_key;
};

// Ratings 1 to 3 have their own image and text; every other value, 0 and negatives included, shows
// the untested state.
IndicatorState IndicatorStateOf(int site_rating) {
  switch (site_rating) {
    case 1: return {kIndicatorImageSafe, kLangCurrentSiteDescSafe};
    case 2: return {kIndicatorImageUnknown, kLangCurrentSiteDescUnknown};
    case 3: return {kIndicatorImageUnsafe, kLangCurrentSiteDescUnSafe};
    default: return {kIndicatorImageUntested, kLangCurrentSiteDescUnTested};
  }
}

// Shows a state on the indicator; an empty language text keeps the text it
// has.
void ShowOnIndicator(CmdPageIndicator& indicator, std::int32_t image, const char16_t* text_key) {
  indicator.SetImage(image, kCommandMaskColor);
  std::u16string text = Language::Instance()->FindText(text_key);
  if (!text.empty()) indicator.SetText(std::move(text));
}

// A link to rate: its number and the address to ask about.
struct NumberedUrl {
  LONG number;
  std::u16string url;
};

}  // namespace

CmdPageProcessor::CmdPageProcessor(CXmlSetting* config, CmdPageIndicator* indicator)
    : CmdUtils(config), service(), indicator(indicator) {
  SetName(kCmdNamePageProcessor);
  SetEnabled(true);
}

CmdPageProcessor::~CmdPageProcessor() = default;

void CmdPageProcessor::Execute() {
  // Nothing happens while the on/off switch that the TurnOFF command toggles is off.
  if (!GetConnectionManager().IsEnabled()) return;
  if (browser_ == nullptr) return;

  ComPtr<IDispatch> dispatch;
  // A page that gives no IHTMLDocument2 is skipped.
  if (FAILED(browser_->get_Document(&dispatch)) || !dispatch) return;
  ComPtr<IHTMLDocument2> document;
  if (FAILED(dispatch.As(&document)) || !document) return;

  CComBSTR url;
  if (FAILED(browser_->get_LocationURL(&url))) return;
  if (!IsSupportedScheme(url)) return;

  CComBSTR waiting;
  waiting.Attach(Language::Instance()->FindTextBstr(kLangStatusWaiting));
  // The waiting text is shown before the request; a failure to set it stops the run before any
  // rating.
  if (FAILED(browser_->put_StatusText(waiting))) return;

  const HRESULT rated = RateCurrentSite(url);
  // S_FALSE also stops the run; RateCurrentSite returns S_OK when there is no indicator, so pages
  // are still processed then.
  if (FAILED(rated) || rated == S_FALSE) return;

  // IsSupportedScheme passed, so there is a configuration.
  if (FAILED(ProcessSearchPage(document.Get(), &config->GetEngines(), url))) return;

  // Null clears the status text; it stays on "statusWaiting" whenever an earlier step returned.
  browser_->put_StatusText(nullptr);
}

HRESULT CmdPageProcessor::RateCurrentSite(BSTR url) {
  if (indicator == nullptr) return S_OK;
  // The waiting image stays until one of the ShowOnIndicator calls below replaces it.
  indicator->SetImage(kIndicatorImageWaiting, kCommandMaskColor);

  URLScanQueryElement query;
  query.Id = 0;
  // A null url still sends one query, with the address left at its default.
  if (url != nullptr) query.url = std::u16string(quorvia::BstrView(url));
  URLScanResult answer;
  HRESULT hr = service.doScanURLs(&query, 1, &answer);
  // The client is cleaned up after every request, whatever its result.
  service.CleanupClient();

  // Only the first record is read, since one query was sent.
  if (SUCCEEDED(hr) && !answer.urlScanResults.empty()) {
    const IndicatorState state = IndicatorStateOf(answer.urlScanResults.front().SiteRating);
    ShowOnIndicator(*indicator, state.image, state.text_key);
    return hr;
  }
  // A successful call with no records counts as a failure, so Execute skips the page.
  if (SUCCEEDED(hr)) hr = E_FAIL;
  ShowOnIndicator(*indicator, kIndicatorImageUnknown, kLangSiteDescUnknown);
  return hr;
}

HRESULT CmdPageProcessor::ProcessSearchPage(IHTMLDocument2* document, const CLinkMatchersManager* engines, BSTR url) {
  if (engines == nullptr) return E_POINTER;
  const SearchEngineRecord* engine = engines->FindEngine(quorvia::BstrView(url));
  // An address of no configured engine is not a failure: S_FALSE, and the page is left untouched.
  if (engine == nullptr) return S_FALSE;

  CLinksManager links;

  if (document == nullptr) return E_POINTER;
  ComPtr<IHTMLDocument3> document3;
  HRESULT hr = document->QueryInterface(&document3);
  if (FAILED(hr)) return hr;

  // A page that carries the marker element has been processed already.
  const CComBSTR marker_id(config != nullptr ? config->GetSetting(kSettingMainBubbleSpanID) : std::u16string());
  ComPtr<IHTMLElement> marker;
  if (SUCCEEDED(document3->getElementById(marker_id, &marker)) && marker) return S_FALSE;
  if (!CanMarkPages()) return S_FALSE;

  // The three insertions stop at the first failure; the marker element comes only with the main
  // bubble, so a page stopped before it is prepared again on the next run.
  hr = InsertScript(document, kBubbleScriptAddress);
  if (FAILED(hr)) return hr;
  hr = InsertStyleSheet(document, kStyleSheetAddress);
  if (FAILED(hr)) return hr;
  hr = InsertMainBubble(document);
  if (FAILED(hr)) return hr;

  ComPtr<IHTMLElementCollection> collection;
  hr = document->get_links(&collection);
  if (FAILED(hr) || !collection) return hr;

  // Lookup and GetLastNumber below address the collected links by number.
  hr = links.CollectLinks(collection.Get(), engine->matchers.get());
  if (FAILED(hr)) return hr;
  if (links.GetCount() == 0) return S_OK;

  // Split the links, in link-number order, into those whose site is cached
  // and those to ask the service about.
  LinkCacheManager& cache = GetLinkCacheManager();
  std::vector<URLScanQueryElement> queries;
  std::vector<NumberedUrl> cached;
  queries.reserve(links.GetCount());
  cached.reserve(links.GetCount());
  // Numbers run from 1 to the last one given. Null entries, entries without element or matcher,
  // and links whose address the matcher cannot read are skipped.
  for (LONG number = 1; number <= links.GetLastNumber(); ++number) {
    const LinkEntry* entry = links.Lookup(number);
    if (entry == nullptr || !entry->element || entry->matcher == nullptr) continue;
    std::u16string link_url;
    if (FAILED(entry->matcher->GetLinkUrl(entry->element.Get(), link_url))) continue;
    if (cache.Contains(link_url)) {
      cached.push_back({number, std::move(link_url)});
    } else {
      URLScanQueryElement query;
      // The link number is the query id, so each answer record can be matched back to its link by
      // Lookup(record.id).
      query.Id = static_cast<int>(number);
      query.url = std::move(link_url);
      queries.push_back(std::move(query));
    }
  }
  // Every link was skipped, so there is nothing to rate.
  if (queries.empty() && cached.empty()) return S_OK;

  URLScanResult answer;
  // When every link is cached, no request is sent and the answer stays empty, so the first and
  // last loops over it do nothing.
  if (!queries.empty()) {
    hr = service.ScanUrls(static_cast<int>(queries.size()), queries.data(), &answer);
    if (FAILED(hr)) return hr;
  }

  // Fresh answers are marked first; a record whose id matches no link is ignored.
  for (const URLScanResultElement& record : answer.urlScanResults) {
    const LinkEntry* entry = links.Lookup(record.id);
    if (entry != nullptr && entry->matcher != nullptr) AnnotateLink(entry->matcher, entry->element.Get(), &record);
  }

  for (const NumberedUrl& link : cached) {
    const LinkEntry* entry = links.Lookup(link.number);
    if (entry == nullptr || entry->matcher == nullptr) continue;
    const LinkCacheManager::Record cached_record = cache.Lookup(link.url);
    // A site that is no longer in the cache leaves its link unmarked.
    if (!cached_record) continue;
    // The cached rating carries the link number of the page it was first
    // asked for; the layer of this link must carry this page's number, or
    // it could share its identifier with another link's layer.
    URLScanResultElement record = *cached_record;
    // For example, a record stored as link 3 of an earlier page and reused for link 7 here is
    // annotated with id 7.
    record.id = static_cast<int>(link.number);
    AnnotateLink(entry->matcher, entry->element.Get(), &record);
  }

  // The answers are cached after marking, keyed by the link's address and keeping this page's link
  // number as id; links whose address cannot be read again are not cached.
  for (const URLScanResultElement& record : answer.urlScanResults) {
    const LinkEntry* entry = links.Lookup(record.id);
    if (entry == nullptr || entry->matcher == nullptr || !entry->element) continue;
    std::u16string link_url;
    if (SUCCEEDED(entry->matcher->GetLinkUrl(entry->element.Get(), link_url))) cache.Store(link_url, record);
  }
  // Failures of single links, AnnotateLink's included, do not change the result.
  return S_OK;
}
