// The second step of compiling a pattern: the tree turned into a program
// for a backtracking machine (pattern_search.h runs it).
//
// Instructions, each at a program position (pc):
//   Char c, Any, Set s  test one text character and go on with the next.
//   Lit l               compare a run of literal characters in one go.
//   Star greedy         "x*" over a single character test x, which is the
//                       next instruction; the match goes on after x. "x+"
//                       is compiled as "x x*".
//   Split a b           try a first, then b.
//   Jmp a               go on at a.
//   Open g, Close g     record where group g starts and ends.
//   BackRef g           match the text group g last captured.
//   End                 the end of the text ("$").
//   LookNeg entry       "!": fail when the sub-program at entry matches here.
//   Match               the end of the program or of a sub-program.
// Sub-programs of "!" follow the main program.
//
// Bounded time. A plain backtracker takes exponential time on patterns such
// as "(a+)+b" against a long run of a's. The search can remember the states
// it has explored: a state is a program position, a text position and the
// values of those capture slots that a later back-reference can still read.
// Whether the rest of a match succeeds from a state depends on nothing else,
// so a state reached a second time has already failed and is cut off. Only
// the positions a jump can reach (branch targets, Star loops, sub-program
// entries) are remembered; the compiler finds them and, by a liveness
// analysis, the capture slots each one depends on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/links/pattern.h"
#include "core/links/pattern_filters.h"
#include "core/links/pattern_parser.h"

namespace quorvia::pattern {

enum class Op : std::uint8_t { Char, Any, Set, Lit, Star, Split, Jmp, Open, Close, BackRef, End, LookNeg, Match };

struct Inst {
  Op op;
  std::uint32_t x = 0;  // Char: character; Set: set; Lit: literal; Star: 1 when greedy;
                        // Split: preferred target; Jmp: target; Open, Close, BackRef: group;
                        // LookNeg: sub-program entry
  std::uint32_t y = 0;  // Split: the other target; LookNeg: 1 + its index in lookRuns, or 0
  std::uint32_t z = 0;  // Star: 1 + the character the match goes on with, when that is
                        // a single character; else 0
};

constexpr std::int32_t kNotRemembered = -1;

}  // namespace quorvia::pattern

namespace quorvia {

struct Pattern::Program {
  std::vector<pattern::Inst> code;
  std::vector<std::u16string> literals;  // of the Lit instructions, lower case
  std::vector<pattern::CharSet> sets;
  std::uint32_t groups = 0;
  bool anchored = false;
  pattern::Filters filters;
  // Per LookNeg that has them: the runs its body must hold. A "!" whose body
  // needs a run that no longer occurs after the current position is passed
  // over without running the body.
  std::vector<std::vector<pattern::Run>> lookRuns;

  // Remembered states. Per instruction: its row in a table of bits (one
  // per text position) when its state is its program and text position
  // alone, else kNotRemembered.
  std::vector<std::int32_t> dense;
  std::uint32_t denseCount = 0;
  // Per instruction: its index in live when its state includes the values
  // of capture slots (only with back-references), else kNotRemembered.
  std::vector<std::int32_t> keyed;
  // Per keyed instruction: the capture slots (2g start, 2g+1 end) whose
  // values the rest of a match can read.
  std::vector<std::vector<std::uint32_t>> live;
  std::uint32_t keyWidth = 0;  // words of a keyed state; 0 when nothing is keyed
};

// The compiled program of a pattern's tree.
std::unique_ptr<const Pattern::Program> Compile(pattern::Tree tree);

// The program of a compiled pattern.
const Pattern::Program& ProgramOf(const Pattern& pattern);

}  // namespace quorvia
