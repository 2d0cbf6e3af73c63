// Cheap tests run before the matcher: what every match needs from a text,
// worked out once from the pattern's tree.
//
//   - Required runs: runs of literal characters of which every match holds
//     at least one ("google." in "(www\.)?google\."). A text holding none
//     of them cannot match.
//   - Required characters: up to two single characters every match holds
//     that the runs do not already look for ("(a+)+b" needs a "b").
//   - Start characters: when every match consumes a character, the text
//     characters a match can begin with; other start positions are passed
//     over without running the matcher.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/links/pattern_parser.h"

namespace quorvia::pattern {

// A run of characters (lower case, each one UTF-16 unit). anchor is the
// position in the run of the character a scan looks for first: the one
// least common in addresses, so that the scan stops rarely in vain.
struct Run {
  std::u16string text;
  std::size_t anchor = 0;
};

struct Filters {
  std::vector<Run> required;    // empty when nothing is known
  std::u16string requiredChars;
  bool startFilter = false;     // false: a match may start anywhere
  AsciiSet startAscii;          // text characters as they stand (either case)
  bool startOther = false;      // some character beyond ASCII can begin a match
  // The start characters when they are one or two units (a letter in both
  // cases, say), which FindEither finds fastest; 0 units when more.
  int startUnitCount = 0;
  char16_t startUnits[2] = {0, 0};

  // The filters for a whole pattern.
  static Filters Plan(const Node& root, const std::vector<CharSet>& sets);

  // Whether the text holds what every match needs.
  bool MayMatch(std::u16string_view text) const;

  // The first character start at or after from whose character can begin
  // a match; the text's length when there is none.
  std::int32_t NextStart(std::u16string_view text, std::int32_t from) const;
};

// The runs of which every match of node holds one (for the body of a "!").
std::vector<Run> RequiredRuns(const Node& node);

// The first offset in [from, to) of text whose unit is a or b; to when
// there is none.
std::size_t FindEither(std::u16string_view text, std::size_t from, std::size_t to, char16_t a, char16_t b);

// The offset of the last place where text holds one of the runs; -1 when
// it holds none.
std::int32_t LastRunStart(std::u16string_view text, const std::vector<Run>& runs);

}  // namespace quorvia::pattern
