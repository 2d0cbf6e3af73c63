// The page model: any bytes as a page, marked as the toolbar marks result
// pages (markup inserted after links and at the start of the body), then
// serialised. The input is the page, then a NUL byte, then the markup to
// insert (a mark of the toolbar's own when there is no NUL).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/html/html_document.h"
#include "platform/html/html_interfaces.h"
#include "platform/text/convert.h"

namespace {

constexpr std::string_view kMark =
    "<span id=\"qvh-mark-1\" class=\"qvh-mark qvh-green\"><img class=\"qvh-icon\" src=\"res://HarbRes.dll/g.gif\">"
    "<span class=\"qvh-layer\">a &amp; b<br></span></span>";

void Insert(IHTMLElement* element, const char16_t* where, const CComBSTR& markup) {
  const CComBSTR place{std::u16string_view(where)};
  element->insertAdjacentHTML(place, markup);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\0');
  const std::string_view page = input.substr(0, cut);
  const std::string_view markup = cut == std::string_view::npos ? kMark : input.substr(cut + 1);

  quorvia::ComPtr<IHTMLDocument2> document;
  if (FAILED(quorvia::CreateHtmlDocument(page, u"https://www.search.example/search?q=x", &document))) {
    return 0;
  }
  const CComBSTR inserted(quorvia::Utf8ToUtf16(markup));
  quorvia::ComPtr<IHTMLElementCollection> links;
  LONG count = 0;
  if (SUCCEEDED(document->get_links(&links)) && links) links->get_length(&count);
  for (LONG i = 0; i < count && i < 64; ++i) {
    VARIANT name{};
    VARIANT index{};
    index.vt = VT_I4;
    index.lVal = i;
    quorvia::ComPtr<IDispatch> item;
    if (FAILED(links->item(name, index, &item)) || !item) continue;
    quorvia::ComPtr<IHTMLElement> link;
    if (SUCCEEDED(item.As(link)) && link) Insert(link.Get(), u"afterEnd", inserted);
  }
  quorvia::ComPtr<IHTMLElement> body;
  if (SUCCEEDED(document->get_body(&body)) && body) Insert(body.Get(), u"afterBegin", inserted);
  std::string serialised;
  quorvia::SerializeHtmlDocument(document.Get(), &serialised);
  return 0;
}
