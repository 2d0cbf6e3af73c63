// The language documents: any bytes as the user's language document (and as
// a second document of the folder), loaded as the core library loads them.
#include <cstddef>
#include <cstdint>

#include "core/support/language.h"
#include "fuzz_support.h"
#include "platform/text/convert.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& folder = quorvia_fuzz::Folder();
  quorvia_fuzz::WriteFile(folder + "/English.xml", quorvia_fuzz::Bytes(data, size));
  quorvia_fuzz::WriteFile(folder + "/Copy.xml", quorvia_fuzz::Bytes(data, size));
  const std::u16string base = quorvia::Utf8ToUtf16(folder);
  Language::SetBaseFolder(base);
  Language* language = Language::Instance();
  language->Load();
  language->FindText(u"display");
  language->FindText(u"cmdIdAbout");
  Language::ListLanguages(base);
  return 0;
}
