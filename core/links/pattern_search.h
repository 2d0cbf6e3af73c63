// The last step: a compiled program run over a text by a backtracking
// machine (see pattern_program.h for the program and its remembered states).
//
// A search first runs as plain backtracking under a step budget: ordinary
// patterns on ordinary addresses never revisit a state, and remembering
// states costs time on every branch. When the budget runs out, the attempt
// starts again remembering every state it explores, which keeps the whole
// search (over all start positions) within program size x text length
// states for patterns without back-references. Remembering only cuts off
// states that have already failed, so both give the result of unbounded
// backtracking.
//
// Patterns with back-references remember from the first step, keyed on
// the capture values a back-reference can still read. That keeps many of
// them polynomial, but in general the degree grows with the number of live
// slots, so they also carry a step budget; a search that exhausts it
// reports no match.
//
// The machine keeps its own stack, so long texts cannot exhaust the
// thread's stack. Its memory is kept and reused by the next search.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/links/pattern.h"

namespace quorvia::pattern {

enum class Exploring {
  PlainFirst,     // plain backtracking until the step budget runs out
  RememberingAll  // every explored state remembered from the first step
};

// The leftmost match: attempts start at every character of the text in
// order (only at the first one for an anchored pattern). Fills match when
// one is given.
bool Find(const Pattern::Program& program, std::u16string_view text, Pattern::Match* match,
          Exploring exploring = Exploring::PlainFirst);

// A match that starts exactly at start, which is a character start within
// the text or its end.
bool MatchAt(const Pattern::Program& program, std::u16string_view text, std::size_t start, Pattern::Match* match);

// Search as the remembering search does it from the first step, so that
// tests can check the two ways of exploring against each other.
std::optional<Pattern::Match> SearchRemembering(const Pattern& pattern, std::u16string_view text);

}  // namespace quorvia::pattern
