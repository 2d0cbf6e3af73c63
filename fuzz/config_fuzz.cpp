// The configuration document: any bytes as config.xml, loaded as the core
// library loads it, then asked what the page processor asks of it.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/links/xml_setting.h"
#include "fuzz_support.h"
#include "platform/text/convert.h"


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& folder = quorvia_fuzz::Folder();
  quorvia_fuzz::WriteFile(folder + "/config.xml", quorvia_fuzz::Bytes(data, size));
  CXmlSetting config(quorvia::Utf8ToUtf16(folder + "/libQuorviaIE.so"));
  try {
    config.LoadDocument();
  } catch (const std::invalid_argument&) {
    // A bad pattern is refused with a message; what was read before stays.
  }
  config.GetSetting(u"MainBubbleHTML");
  config.GetSetting(u"infolayerHTML");
  for (const char16_t* address : {u"https://www.google.com/search?q=x", u"https://duckduckgo.com/?q=x", u""}) {
    config.GetEngines().FindEngine(address);
  }
  return 0;
}
