// The pattern dialect: compiling any pattern and searching any text. The
// input is UTF-16 (little-endian), the pattern up to the first line feed and
// the text after it, so that lone surrogates and any unit can occur in both.
//
// Beyond not crashing, a search must report spans inside the text, and
// plain backtracking and the remembering search must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "core/links/pattern.h"
#include "core/links/pattern_search.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckInside(const quorvia::Pattern::Match& match, std::size_t length) {
  Check(match.whole.begin <= match.whole.end && match.whole.end <= length);
  for (const auto& group : match.groups) {
    if (group) Check(group->begin <= group->end && group->end <= length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < size; i += 2) units += static_cast<char16_t>(data[i] | data[i + 1] << 8);
  const std::size_t cut = units.find(u'\n');
  const std::u16string pattern = units.substr(0, cut);
  const std::u16string text = cut == std::u16string::npos ? std::u16string() : units.substr(cut + 1);
  try {
    const quorvia::Pattern compiled(pattern, "fuzz: ");
    const auto found = compiled.Search(text);
    const auto remembered = quorvia::pattern::SearchRemembering(compiled, text);
    Check(found.has_value() == remembered.has_value());
    if (found) {
      CheckInside(*found, text.size());
      Check(found->whole == remembered->whole);
      Check(found->groups == remembered->groups);
    }
    Check(compiled.Contains(text) == found.has_value());
    if (const auto at = compiled.MatchAt(text, text.size() / 2)) CheckInside(*at, text.size());
    compiled.ExtractFirstGroup(text);
  } catch (const std::invalid_argument&) {
    // A pattern that does not compile is refused with a message.
  }
  return 0;
}
