/*
 * Fetches a page's bytes for an address, trying sources in a fixed order: an archived copy, then
 * file:, res: and http: addresses, each scheme matched without regard to case. Every path returns
 * a FetchedPage whose ok flag says whether bytes were filled; a failure carries an error text
 * instead. Only an http: answer sets the charset and may change the location.
 */
#include "browser/page_loader.h"

#include <cctype>
#include <fstream>
#include <iterator>

#include "browser/page_archive.h"
#include "platform/html/html_document.h"
#include "platform/module/module.h"
#include "platform/net/http_client.h"
#include "platform/text/convert.h"

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
    if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool ReadFile(const std::string& path, FetchedPage* page) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    page->error = "cannot open " + path;
    return false;
  }
  page->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Only a stream error counts as failure here; an empty file gives ok with empty bytes.
  if (in.bad()) {
    page->error = "cannot read " + path;
    return false;
  }
  return true;
}

// The charset parameter of a Content-Type value.
std::string CharsetOf(const std::string& content_type) {
  std::string lowered;
  for (char c : content_type) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Searches the lowered copy but cuts the value from the original, which works because lowering
  // keeps each character in place. For example, "text/html; Charset=\"UTF-8\"" yields UTF-8.
  std::size_t at = lowered.find("charset=");
  if (at == std::string::npos) return {};
  std::string value = content_type.substr(at + 8);
  value = value.substr(0, value.find_first_of("; \t"));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) value = value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

FetchedPage FetchPage(const std::u16string& address, const PageArchive* archive) {
  FetchedPage page;
  page.location = address;
  const std::string url = quorvia::Utf16ToUtf8(address);

  if (archive != nullptr) {
    // The archive is consulted with the address exactly as given, before any scheme check, so an
    // archived http: page is never fetched over the network.
    std::string saved = archive->Find(address);
    if (!saved.empty()) {
      page.ok = ReadFile(saved, &page);
      return page;
    }
  }
  if (StartsWithNoCase(url, "file:")) {
    std::string path = quorvia::LocalPathOfFileAddress(address).value_or(std::string());
    if (path.empty()) {
      page.error = "not a file on this machine: " + url;
      return page;
    }
    page.ok = ReadFile(path, &page);
    return page;
  }
  if (StartsWithNoCase(url, "res:")) {
    page.ok = quorvia::LoadResAddress(address, page.bytes);
    if (!page.ok) page.error = "no such resource: " + url;
    return page;
  }
  if (StartsWithNoCase(url, "http:")) {
    quorvia::net::HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.headers = {{"Accept", "text/html, */*"}, {"User-Agent", "quorvia-browser"}};
    quorvia::net::HttpResult result = quorvia::net::SendHttpRequest(request);
    if (!result.ok()) {
      page.error = "cannot load " + url + ": " + result.status.message;
      return page;
    }
    // Any status outside 200 to 299 is a failure; the message carries both the number and the
    // reason phrase.
    if (result.response.status < 200 || result.response.status > 299) {
      page.error = "cannot load " + url + ": the server answered " + std::to_string(result.response.status) + " " +
                   result.response.reason;
      return page;
    }
    page.bytes = std::move(result.response.body);
    if (const std::string* type = result.response.headers.Find("Content-Type")) page.charset = CharsetOf(*type);
    // The response URL, when present, replaces the requested one, so the location reflects where
    // the body came from after redirects.
    page.location = quorvia::Utf8ToUtf16(result.response.url.empty() ? url : result.response.url);
    page.ok = true;
    return page;
  }
  page.error = "cannot load " + url + ": only file:, http: and res: addresses (and archived ones) can be shown";
  return page;
}
