// The changes the page processor makes to a search page: the bubble script,
// the style sheet, the main bubble and the information layer after every
// rated link.
#include "core/plugin/page_annotation.h"

#include <optional>
#include <string>

#include "core/links/link_matchers.h"
#include "core/links/xml_setting.h"
#include "core/plugin/cmd_page_processor.h"
#include "core/rating/rating_records.h"
#include "core/support/globals.h"
#include "core/support/language.h"
#include "core/support/string_helper.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"
#include "platform/text/format.h"

using quorvia::ComPtr;

// Maps a site rating to the layer's color class, icon and description key: 1 green, 2 yellow, 3
// red, any other value gray.
LinkRatingClass LinkRatingClassOf(int site_rating) noexcept {
  switch (site_rating) {
    case 1: return {u"green", u"res://HarbRes.dll/gif/green_icon.gif", kLangSiteDescSafe};
    case 2: return {u"yellow", u"res://HarbRes.dll/gif/yellow_icon.gif", kLangSiteDescUnknown};
    case 3: return {u"red", u"res://HarbRes.dll/gif/red_icon.gif", kLangSiteDescUnSafe};
    default: return {u"gray", u"res://HarbRes.dll/gif/gray_icon.gif", kLangSiteDescUnTested};
  }
}

// Replaces the five characters that can end an HTML attribute or element, so "a<b & 'c'" becomes
// "a&lt;b &amp; &#39;c&#39;"; every other character is copied.
std::u16string EscapeHtml(std::u16string_view text) {
  std::u16string out;
  // Reserving the input size avoids regrowth for text with nothing to escape.
  out.reserve(text.size());
  for (const char16_t c : text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      case u'\'': out += u"&#39;"; break;
      default: out += c; break;
    }
  }
  return out;
}

namespace {

// The first head element of the document, or null.
ComPtr<IHTMLElement> FindHead(IHTMLDocument2* document) {
  ComPtr<IHTMLElementCollection> all;
  // Any failed or empty step yields null, and InsertScript then uses the body.
  if (FAILED(document->get_all(&all)) || !all) return nullptr;
  ComPtr<IDispatch> dispatch;
  if (FAILED(all->tags(CComVariant(u"head"), &dispatch)) || !dispatch) return nullptr;
  ComPtr<IHTMLElementCollection> heads;
  if (FAILED(dispatch.As(&heads)) || !heads) return nullptr;
  ComPtr<IDispatch> item;
  // The first item of the head collection.
  if (FAILED(heads->item(CComVariant(std::int32_t{0}), CComVariant(std::int32_t{0}), &item)) || !item) return nullptr;
  ComPtr<IHTMLElement> head;
  if (FAILED(item.As(&head))) return nullptr;
  return head;
}

std::u16string LanguageText(const char16_t* key) { return Language::Instance()->FindText(key); }

// Counts below zero are shown as 0 in the layer.
int NotNegative(int count) { return count < 0 ? 0 : count; }

}  // namespace

HRESULT CmdPageProcessor::InsertScript(IHTMLDocument2* document, std::u16string_view address) {
  if (document == nullptr) return E_POINTER;

  // The head comes first, the body only when no head is found; a page with neither gives
  // E_POINTER.
  ComPtr<IHTMLElement> container = FindHead(document);
  if (!container) {
    const HRESULT hr = document->get_body(&container);
    if (FAILED(hr)) return hr;
    if (!container) return E_POINTER;
  }
  ComPtr<IHTMLElement2> container2;
  HRESULT hr = container.As(&container2);
  if (FAILED(hr)) return hr;
  if (!container2) return E_POINTER;

  ComPtr<IHTMLElement> element;
  hr = document->createElement(CComBSTR(u"script"), &element);
  if (FAILED(hr)) return hr;
  if (!element) return E_POINTER;
  ComPtr<IHTMLScriptElement> script;
  hr = element.As(&script);
  if (FAILED(hr)) return hr;
  if (!script) return E_POINTER;

  // Deferred, so the script runs after the page is parsed instead of blocking it.
  hr = script->put_defer(VARIANT_TRUE);
  if (FAILED(hr)) return hr;
  hr = script->put_src(CComBSTR(address));
  if (FAILED(hr)) return hr;
  ComPtr<IHTMLElement> inserted;
  // "beforeEnd" appends the script as the container's last child; the result of the insertion is
  // the method's result.
  return container2->insertAdjacentElement(CComBSTR(u"beforeEnd"), element.Get(), &inserted);
}

HRESULT CmdPageProcessor::InsertStyleSheet(IHTMLDocument2* document, std::u16string_view address) {
  if (document == nullptr) return E_POINTER;
  // Index 0 puts the sheet first; the new sheet object is not requested.
  return document->createStyleSheet(CComBSTR(address), 0, nullptr);
}

namespace {

bool IsMarkupSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

// Whether the markup holds an attribute id (in any letter case) whose value,
// quoted or not, is exactly id.
bool HasElementWithId(std::u16string_view markup, std::u16string_view id) {
  // A match needs a markup space just before "id", so at starts at 1 and names such as "data-id"
  // never match; at + 2 <= size keeps markup[at + 1] in range.
  for (std::size_t at = 1; at + 2 <= markup.size(); ++at) {
    if (!IsMarkupSpace(markup[at - 1]) || (markup[at] != u'i' && markup[at] != u'I') ||
        (markup[at + 1] != u'd' && markup[at + 1] != u'D')) {
      continue;
    }
    std::size_t i = at + 2;
    while (i < markup.size() && IsMarkupSpace(markup[i])) ++i;
    // "idx", or an id without "=", is passed over and the scan moves on.
    if (i >= markup.size() || markup[i] != u'=') continue;
    ++i;
    while (i < markup.size() && IsMarkupSpace(markup[i])) ++i;
    std::size_t end = i;
    // Quoted values end at the same quote, unquoted ones at a space or '>'. For example, id="mb",
    // id='mb' and id=mb> all yield "mb", which is compared with its letter case kept.
    if (i < markup.size() && (markup[i] == u'"' || markup[i] == u'\'')) {
      const char16_t quote = markup[i];
      ++i;
      end = markup.find(quote, i);
      // An unclosed quote holds no value, so the scan continues.
      if (end == std::u16string_view::npos) continue;
    } else {
      while (end < markup.size() && !IsMarkupSpace(markup[end]) && markup[end] != u'>') ++end;
    }
    if (markup.substr(i, end - i) == id) return true;
  }
  return false;
}

}  // namespace

bool CmdPageProcessor::CanMarkPages() const {
  if (config == nullptr) return false;
  const std::u16string marker = config->GetSetting(kSettingMainBubbleSpanID);
  // The raw template is searched, before any placeholder replacement, so the identifier must be
  // written literally there.
  return !marker.empty() && HasElementWithId(config->GetSetting(kSettingMainBubbleHTML), marker);
}

HRESULT CmdPageProcessor::InsertMainBubble(IHTMLDocument2* document) {
  if (config == nullptr) return E_FAIL;
  std::u16string markup = config->GetSetting(kSettingMainBubbleHTML);
  // Without a template the page would get no marker element and would be
  // prepared again on every run.
  if (markup.empty()) return E_FAIL;
  if (document == nullptr) return E_POINTER;

  // Each placeholder is replaced by its language text in the template.
  static constexpr std::pair<const char16_t*, const char16_t*> kPlaceholders[] = {
      {u"%MOREINFO%", kLangScriptMoreInfo}, {u"%DOWNLOADS%", kLangScriptDownloads},
      {u"%LINKS%", kLangScriptLinks},       {u"%SPAM%", kLangScriptSpam},
      {u"%EXPLOITS%", kLangScriptExploits},
  };
  // Replacements run in table order, each on the result of the one before.
  for (const auto& [placeholder, key] : kPlaceholders) {
    markup = StringHelper::replaceAll(markup, placeholder, LanguageText(key));
  }

  ComPtr<IHTMLElement> body;
  const HRESULT hr = document->get_body(&body);
  if (FAILED(hr)) return hr;
  if (!body) return E_POINTER;
  // "afterBegin" puts the bubble before the body's first child, where ProcessSearchPage's marker
  // lookup finds it on the next run.
  return body->insertAdjacentHTML(CComBSTR(u"afterBegin"), CComBSTR(markup));
}

HRESULT CmdPageProcessor::AnnotateLink(const ILinkMatcher* matcher, IHTMLAnchorElement* element,
                                       const URLScanResultElement* record) {
  if (config == nullptr) return E_FAIL;
  if (matcher == nullptr || record == nullptr) return E_POINTER;

  ComPtr<IHTMLElement> link;
  // The anchor must also be an IHTMLElement for insertAdjacentHTML below.
  HRESULT hr = ComPtr<IHTMLAnchorElement>(element).As(&link);
  if (FAILED(hr)) return hr;
  if (!link) return E_FAIL;

  std::u16string link_url;
  // The address is read from the element again, through the same matcher, for the more-information
  // link.
  hr = matcher->GetLinkUrl(element, link_url);
  if (FAILED(hr)) return hr;

  const LinkRatingClass rating = LinkRatingClassOf(record->SiteRating);
  const std::u16string description = LanguageText(rating.description_key);

  const int downloads_red = NotNegative(record->Downloads.Red);
  const int downloads_green = NotNegative(record->Downloads.Green);
  const int downloads_yellow = NotNegative(record->Downloads.Yellow);
  const int links_red = NotNegative(record->Links.Red);
  const int links_green = NotNegative(record->Links.Green);
  const int links_yellow = NotNegative(record->Links.Yellow);

  const std::u16string unknown_text = LanguageText(kLangUnknown);
  const std::u16string yes_text = LanguageText(kLangYes);
  const std::u16string no_text = LanguageText(kLangNo);
  // Outside ratings 1 to 3, the three flags show the "unknown" text whatever the record says.
  const bool untested = record->SiteRating < 1 || record->SiteRating > 3;
  auto flag_text = [&](bool set) -> const std::u16string& {
    if (untested) return unknown_text;
    return set ? yes_text : no_text;
  };
  // Emails is a count, shown as yes when it is not zero; it is also passed raw to the template
  // below.
  const std::u16string& emails_text = flag_text(record->Emails != 0);
  const std::u16string& popups_text = flag_text(record->Popups);
  const std::u16string& exploits_text = flag_text(record->BrowserExploits);

  // The link's address comes from the page: escaped, so that it cannot
  // close the attribute or element it is put into.
  const std::u16string more_info = config->GetSetting(kSettingBaseURL) + EscapeHtml(link_url);

  const int id = record->id;
  // Popups and exploits go to the template both as 0 or 1 and as text.
  const int popups = record->Popups ? 1 : 0;
  const int exploits = record->BrowserExploits ? 1 : 0;
  const std::u16string color(rating.color);
  const std::u16string icon(rating.icon);
  // A template whose conversions do not fit these arguments formats
  // nothing, and the link stays unmarked.
  const std::u16string layer_template = config->GetSetting(kSettingInfolayerHTML);
  if (layer_template.empty()) return E_FAIL;
  // The template must take its conversions in exactly this order: the id recurs between the
  // groups, and more_info comes first and last.
  const std::optional<std::u16string> markup = quorvia::FormatWide(
      layer_template, id, more_info, color, description, icon, id, id, downloads_red,
      downloads_green, downloads_yellow, id, links_red, links_green, links_yellow, id, record->Emails, id,
      emails_text, id, popups, id, popups_text, id, exploits, id, exploits_text, id, more_info);
  // No text was formatted, so nothing is inserted.
  if (!markup) return E_FAIL;

  // "afterEnd" places the layer right after the anchor, as its next sibling.
  hr = link->insertAdjacentHTML(CComBSTR(u"afterEnd"), CComBSTR(*markup));
  if (FAILED(hr)) return hr;
  // Reserved runs only once the layer is in the page, and its result becomes the method's result.
  return matcher->Reserved(element, record);
}
