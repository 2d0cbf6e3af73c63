// The first step of compiling a pattern: the pattern text read into a tree.
//
// The pattern is lowered (A-Z only) and split into characters (a surrogate
// pair is one character) before it is read, so the tree holds characters
// as the matcher compares them. Abbreviations ("\d", "\q", ...) are
// expanded in place by the reader.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvia::pattern {

// How deep groups, "!" and abbreviations may nest; the parser and the
// compiler recurse over the nesting.
constexpr int kMaxNesting = 200;

inline char32_t FoldAscii(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c; }
inline bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
// A character that is one UTF-16 unit in any text that holds it, so it can
// be compared unit by unit.
inline bool OneUnit(char32_t c) { return c < 0x10000 && !IsHighSurrogate(c) && !IsLowSurrogate(c); }

// A set of ASCII characters as a bitmap.
struct AsciiSet {
  std::uint64_t bits[2] = {0, 0};
  void Add(char32_t c) { bits[c >> 6] |= std::uint64_t{1} << (c & 63); }
  bool Has(char32_t c) const { return (bits[c >> 6] >> (c & 63) & 1u) != 0; }  // c < 128
  void AddAll() { bits[0] = bits[1] = ~std::uint64_t{0}; }
  void AddFrom(const AsciiSet& other) {
    bits[0] |= other.bits[0];
    bits[1] |= other.bits[1];
  }
};

// A bracketed set ("[a-z]", "[^&#]").
struct CharSet {
  bool negate = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;
  // Membership of the ASCII characters, filled in by Finish(): of lower
  // case ones (as the matcher compares them), and of text characters as
  // they stand (either letter case).
  AsciiSet ascii;
  AsciiSet raw;

  bool InRanges(char32_t c) const;
  void Finish();

  // c is an ASCII text character as it stands.
  bool HoldsRaw(char16_t c) const { return raw.Has(c); }
  // c is a text character already folded to lower case.
  bool Contains(char32_t c) const { return c < 128 ? ascii.Has(c) : InRanges(c); }
};

enum class Kind { Empty, Char, Any, Set, Seq, Alt, Repeat, Capture, Not, End, BackRef };

struct Node {
  Kind kind = Kind::Empty;
  bool nullable = true;     // can match the empty text
  char32_t ch = 0;          // Char
  std::uint32_t index = 0;  // Set: set index; Capture, BackRef: group number
  bool unbounded = false;   // Repeat: "*" or "+"
  bool optional = false;    // Repeat: "*" or "?"
  bool greedy = true;       // Repeat
  std::vector<std::unique_ptr<Node>> kids;
};

using NodePtr = std::unique_ptr<Node>;

// What the parser read.
struct Tree {
  NodePtr root;
  bool anchored = false;     // the pattern begins with "^"
  std::uint32_t groups = 0;  // capture groups (brace pairs)
  std::vector<CharSet> sets;
};

// Thrown by Parse for a pattern that does not compile.
struct CompileFailure {};

Tree Parse(std::u16string_view pattern);

}  // namespace quorvia::pattern
