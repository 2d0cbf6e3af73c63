// The pattern dialect: a Pattern is the pattern's text read into a tree
// (pattern_parser), compiled into one program (pattern_program, with the
// filters of pattern_filters) and run by a backtracking machine
// (pattern_search).

#include "core/links/pattern.h"

#include <stdexcept>

#include "core/links/pattern_program.h"
#include "core/links/pattern_search.h"
#include "platform/text/convert.h"

namespace quorvia {

// Returns an empty view for an out-of-range n, a group that did not take part, or a span ending
// past text, for instance when a different text is passed. For example, groups[0] = {2, 5} on
// "abcdef" yields "cde".
std::u16string_view Pattern::Match::Group(std::u16string_view text, std::size_t n) const {
  if (n >= groups.size() || !groups[n] || groups[n]->end > text.size()) return {};
  return text.substr(groups[n]->begin, groups[n]->end - groups[n]->begin);
}

// source_ is set first. Only CompileFailure is turned into std::invalid_argument through Reject;
// other exceptions pass through.
Pattern::Pattern(std::u16string_view pattern, std::string_view errorPrefix) : source_(pattern) {
  try {
    program_ = Compile(pattern::Parse(pattern));
  } catch (const pattern::CompileFailure&) {
    Reject(errorPrefix, pattern);
  }
}

Pattern::~Pattern() = default;
Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;

void Pattern::Reject(std::string_view errorPrefix, std::u16string_view pattern) {
  std::string message(errorPrefix);
  message += Utf16ToUtf8(pattern);
  throw std::invalid_argument(message);
}

std::optional<Pattern::Match> Pattern::Search(std::u16string_view text) const {
  Match match;
  // Find fills match only on success; otherwise nothing is returned.
  if (!pattern::Find(*program_, text, &match)) return std::nullopt;
  return match;
}

// Passes no Match, so no spans are reported.
bool Pattern::Contains(std::u16string_view text) const { return pattern::Find(*program_, text, nullptr); }

std::optional<Pattern::Match> Pattern::MatchAt(std::u16string_view text, std::size_t start) const {
  Match match;
  if (!pattern::MatchAt(*program_, text, start, &match)) return std::nullopt;
  return match;
}

// With no capture groups there is no search at all. With groups but no match, the text also comes
// back unchanged.
std::u16string Pattern::ExtractFirstGroup(std::u16string_view text) const {
  if (program_->groups > 0) {
    if (auto match = Search(text)) return std::u16string(match->Group(text, 0));
  }
  return std::u16string(text);
}

std::size_t Pattern::GroupCount() const noexcept { return program_->groups; }

const std::u16string& Pattern::Source() const noexcept { return source_; }

const Pattern::Program& ProgramOf(const Pattern& pattern) { return *pattern.program_; }

}  // namespace quorvia
