#include "browser/page_loader.h"

#include <cctype>
#include <fstream>
#include <iterator>

#include "browser/page_archive.h"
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

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ReadFile(const std::string& path, FetchedPage* page) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    page->error = "cannot open " + path;
    return false;
  }
  page->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    page->error = "cannot read " + path;
    return false;
  }
  return true;
}

// The local path of a "file:" address ("file:///path" or "file:/path",
// "%XX" escapes decoded); empty for another machine's file.
std::string FilePathOf(const std::string& address) {
  std::string rest = address.substr(5);
  if (rest.rfind("//", 0) == 0) {
    rest.erase(0, 2);
    std::size_t slash = rest.find('/');
    std::string host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return {};
    rest.erase(0, host.size());
  }
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
      path += static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return !path.empty() && path.front() == '/' ? path : std::string();
}

// The charset parameter of a Content-Type value.
std::string CharsetOf(const std::string& content_type) {
  std::string lowered;
  for (char c : content_type) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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
    std::string saved = archive->Find(address);
    if (!saved.empty()) {
      page.ok = ReadFile(saved, &page);
      return page;
    }
  }
  if (StartsWithNoCase(url, "file:")) {
    std::string path = FilePathOf(url);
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
    if (result.response.status < 200 || result.response.status > 299) {
      page.error = "cannot load " + url + ": the server answered " + std::to_string(result.response.status) + " " +
                   result.response.reason;
      return page;
    }
    page.bytes = std::move(result.response.body);
    if (const std::string* type = result.response.headers.Find("Content-Type")) page.charset = CharsetOf(*type);
    page.location = quorvia::Utf8ToUtf16(result.response.url.empty() ? url : result.response.url);
    page.ok = true;
    return page;
  }
  page.error = "cannot load " + url + ": only file:, http: and res: addresses (and archived ones) can be shown";
  return page;
}
