// The stored copy of the toolbar's layout and SameLayout: any bytes as the
// copy in the settings store, read as the band reads it, compared with the
// product's layout, and stored and read again. A copy that is read must
// survive that round trip as the same layout.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "host/layout/layout_loader.h"
#include "platform/com/variant.h"
#include "platform/registry/registry_api.h"
#include "platform/text/convert.h"

namespace {

constexpr char kSubkey[] = "Software\\Quorvia\\FuzzLayout";

quorvia::ComPtr<IXMLDOMDocument> ProductLayout() {
  quorvia::ComPtr<IXMLDOMDocument> document = NewLayoutDocument(false);
  CComVariant source(quorvia::Utf8ToUtf16(std::string("file://") + QUORVIA_SOURCE_DIR "/core/resources/ToolBandLayout.xml"));
  VARIANT_BOOL success = VARIANT_FALSE;
  if (!document || FAILED(document->load(source, &success)) || success != VARIANT_TRUE) std::abort();
  return document;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorvia_fuzz::Folder();
  static const quorvia::ComPtr<IXMLDOMDocument> product = ProductLayout();
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kSubkey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    std::abort();
  }
  RegSetValueExA(key, "Stored", 0, REG_BINARY, data, static_cast<DWORD>(size));
  RegCloseKey(key);

  quorvia::ComPtr<IXMLDOMDocument> stored = ReadStoredCopy(HKEY_CURRENT_USER, kSubkey, "Stored");
  if (!stored) return 0;
  SameLayout(stored.Get(), product.Get());
  SameLayout(product.Get(), stored.Get());
  if (SaveStoredCopy(stored.Get(), HKEY_CURRENT_USER, kSubkey, "Again")) {
    quorvia::ComPtr<IXMLDOMDocument> again = ReadStoredCopy(HKEY_CURRENT_USER, kSubkey, "Again");
    if (!again || !SameLayout(stored.Get(), again.Get())) std::abort();
  }
  return 0;
}
