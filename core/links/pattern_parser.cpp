// The pattern text read into a tree: a recursive-descent parser.

#include "core/links/pattern_parser.h"

#include <algorithm>
#include <limits>
#include <string>

namespace quorvia::pattern {

bool CharSet::InRanges(char32_t c) const {
  bool in = std::any_of(ranges.begin(), ranges.end(),
                        [c](const auto& r) { return c >= r.first && c <= r.second; });
  return in != negate;
}

void CharSet::Finish() {
  for (char32_t c = 0; c < 128; ++c) {
    if (InRanges(c)) ascii.Add(c);
    if (InRanges(FoldAscii(c))) raw.Add(c);
  }
}

namespace {

constexpr char32_t kTab = U'\t';

// The pattern lowered and split into characters (surrogate pairs joined; a
// lone surrogate stays a character of its own).
std::u32string LowerCodePoints(std::u16string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(FoldAscii(c));
  }
  return out;
}

NodePtr MakeNode(Kind kind, bool nullable) {
  auto n = std::make_unique<Node>();
  n->kind = kind;
  n->nullable = nullable;
  return n;
}

NodePtr MakeChar(char32_t c) {
  auto n = MakeNode(Kind::Char, false);
  n->ch = c;
  return n;
}

// Recursive-descent parser. Abbreviations are expanded in place: their text
// is read as if it stood in the pattern, so a repetition sign after "\q"
// applies to its second group, as it would after the written-out text.
class Parser {
 public:
  explicit Parser(std::u32string_view pattern) { frames_.push_back({pattern, 0}); }

  NodePtr ParseAll() {
    if (!AtEnd() && Peek() == U'^') {
      Next();
      anchored_ = true;
    }
    // ParseSeq stops at the end or at a stray closer; whatever follows a
    // stray closer is ignored.
    return ParseSeq(0);
  }

  bool anchored() const { return anchored_; }
  std::uint32_t groups() const { return static_cast<std::uint32_t>(groupClosed_.size()); }
  std::vector<CharSet> TakeSets() { return std::move(sets_); }

 private:
  struct Frame {
    std::u32string_view text;
    std::size_t pos;
  };

  [[noreturn]] static void Fail() { throw CompileFailure{}; }

  void DropFinishedExpansions() {
    while (frames_.size() > 1 && frames_.back().pos >= frames_.back().text.size()) frames_.pop_back();
  }
  bool AtEnd() {
    DropFinishedExpansions();
    return frames_.back().pos >= frames_.back().text.size();
  }
  char32_t Peek() { return frames_.back().text[frames_.back().pos]; }  // only after !AtEnd()
  char32_t Next() { return frames_.back().text[frames_.back().pos++]; }
  // Whether the next character is the last one of the written pattern.
  bool NextIsLastOfPattern() {
    return frames_.size() == 1 && frames_[0].pos + 1 == frames_[0].text.size();
  }

  static bool IsCloser(char32_t c) { return c == U')' || c == U'}' || c == U']'; }
  bool StartsItem() { return !AtEnd() && !IsCloser(Peek()) && Peek() != U'|'; }

  NodePtr ParseSeq(int depth) {
    if (depth > kMaxNesting) Fail();
    std::vector<NodePtr> items;
    while (!AtEnd()) {
      const char32_t c = Peek();
      if (IsCloser(c)) break;
      if (c == U'|') {
        // "|" joins the single item before it with the single item after
        // it; a missing side is the empty text.
        Next();
        NodePtr left = MakeNode(Kind::Empty, true);
        if (!items.empty()) {
          left = std::move(items.back());
          items.pop_back();
        }
        NodePtr right = StartsItem() ? ParseItem(depth) : MakeNode(Kind::Empty, true);
        // A chain "a|b|c" becomes one alternative of three, tried in order
        // (the same as (a|b)|c, without nesting the tree).
        if (left->kind != Kind::Alt) {
          auto alt = MakeNode(Kind::Alt, left->nullable);
          alt->kids.push_back(std::move(left));
          left = std::move(alt);
        }
        left->nullable = left->nullable || right->nullable;
        left->kids.push_back(std::move(right));
        items.push_back(std::move(left));
        continue;
      }
      items.push_back(ParseItem(depth));
    }
    if (items.size() == 1) return std::move(items.front());
    auto seq = MakeNode(Kind::Seq, true);
    for (auto& item : items) seq->nullable = seq->nullable && item->nullable;
    seq->kids = std::move(items);
    return seq;
  }

  // One item with its repetition sign.
  NodePtr ParseItem(int depth) {
    if (depth > kMaxNesting) Fail();
    const bool lastOfPattern = NextIsLastOfPattern();
    const char32_t c = Next();
    NodePtr node;
    switch (c) {
      case U'(': {
        node = ParseSeq(depth + 1);
        if (AtEnd() || Next() != U')') Fail();
        break;
      }
      case U'{': {
        const auto index = static_cast<std::uint32_t>(groupClosed_.size());
        groupClosed_.push_back(false);
        groupNullable_.push_back(false);
        NodePtr body = ParseSeq(depth + 1);
        if (AtEnd() || Next() != U'}') Fail();
        groupClosed_[index] = true;
        groupNullable_[index] = body->nullable;
        node = MakeNode(Kind::Capture, body->nullable);
        node->index = index;
        node->kids.push_back(std::move(body));
        break;
      }
      case U'[':
        node = ParseSet();
        break;
      case U'.':
        node = MakeNode(Kind::Any, false);
        break;
      case U'\\':
        node = ParseEscape();
        if (!node) return ParseItem(depth + 1);  // an abbreviation's text is now being read
        break;
      case U'!':
        if (!StartsItem()) {
          node = MakeChar(c);
          break;
        }
        // "!" takes the next item together with its repetition sign.
        node = MakeNode(Kind::Not, true);
        node->kids.push_back(ParseItem(depth + 1));
        return node;
      case U'$':
        node = lastOfPattern ? MakeNode(Kind::End, true) : MakeChar(c);
        break;
      default:
        // "^" after the start, and "*", "+", "?" without an item before them.
        node = MakeChar(c);
        break;
    }
    if (!AtEnd() && (Peek() == U'*' || Peek() == U'+' || Peek() == U'?')) {
      const char32_t sign = Next();
      auto rep = MakeNode(Kind::Repeat, sign != U'+' || node->nullable);
      rep->unbounded = sign != U'?';
      rep->optional = sign != U'+';
      if (!AtEnd() && Peek() == U'?') {
        Next();
        rep->greedy = false;
      }
      if (rep->unbounded && node->nullable) Fail();
      rep->kids.push_back(std::move(node));
      node = std::move(rep);
    }
    return node;
  }

  // After a backslash: a back-reference, a literal, or (returning null) an
  // abbreviation whose text has been pushed for reading.
  NodePtr ParseEscape() {
    if (AtEnd()) return MakeChar(U'\\');  // a trailing backslash stands for itself
    const char32_t c = Next();
    if (c >= U'0' && c <= U'9') {
      std::uint64_t n = c - U'0';
      while (!AtEnd() && Peek() >= U'0' && Peek() <= U'9') {
        n = std::min<std::uint64_t>(n * 10 + (Next() - U'0'), std::numeric_limits<std::uint32_t>::max());
      }
      if (n >= groupClosed_.size()) Fail();
      const auto index = static_cast<std::uint32_t>(n);
      // A reference inside its own group never matches; otherwise it can be
      // empty exactly when the group's body can.
      auto ref = MakeNode(Kind::BackRef, groupClosed_[index] && groupNullable_[index]);
      ref->index = index;
      return ref;
    }
    const std::u32string_view expansion = Abbreviation(c);
    if (expansion.empty()) return MakeChar(c);
    frames_.push_back({expansion, 0});
    return nullptr;
  }

  static std::u32string_view Abbreviation(char32_t letter) {
    switch (letter) {
      case U'a': return U"([a-zA-Z0-9])";
      case U'b': return U"([ \\t])";
      case U'c': return U"([a-zA-Z])";
      case U'd': return U"([0-9])";
      case U'h': return U"([0-9a-fA-F])";
      case U'n': return U"(\r|(\r?\n))";
      case U'q': return U"(\"[^\"]*\")|('[^']*')";
      case U'w': return U"([a-zA-Z]+)";
      case U'z': return U"([0-9]+)";
      default: return {};
    }
  }

  // One character of a set: a backslash takes the next character
  // literally, "\t" is a tab.
  char32_t SetChar(char32_t c) {
    if (c != U'\\') return c;
    if (AtEnd()) Fail();
    const char32_t e = Next();
    return e == U't' ? kTab : e;
  }

  NodePtr ParseSet() {
    CharSet set;
    if (!AtEnd() && Peek() == U'^') {
      Next();
      set.negate = true;
    }
    for (;;) {
      if (AtEnd()) Fail();  // unclosed "["
      const char32_t c = Next();
      if (c == U']') break;
      if (c == U'-' && !AtEnd() && Peek() == U']') Fail();  // "-" right before "]"
      const char32_t lo = SetChar(c);
      if (!AtEnd() && Peek() == U'-') {
        Next();
        if (AtEnd()) Fail();
        if (Peek() == U']') Fail();  // "-" right before "]"
        const char32_t hi = SetChar(Next());
        if (hi < lo) Fail();  // reversed range
        set.ranges.emplace_back(lo, hi);
      } else {
        set.ranges.emplace_back(lo, lo);
      }
    }
    if (set.ranges.empty()) Fail();  // empty set
    set.Finish();
    auto node = MakeNode(Kind::Set, false);
    node->index = static_cast<std::uint32_t>(sets_.size());
    sets_.push_back(std::move(set));
    return node;
  }

  std::vector<Frame> frames_;
  bool anchored_ = false;
  std::vector<bool> groupClosed_;
  std::vector<bool> groupNullable_;
  std::vector<CharSet> sets_;
};

}  // namespace

Tree Parse(std::u16string_view pattern) {
  const std::u32string lowered = LowerCodePoints(pattern);
  Parser parser(lowered);
  Tree tree;
  tree.root = parser.ParseAll();
  tree.anchored = parser.anchored();
  tree.groups = parser.groups();
  tree.sets = parser.TakeSets();
  return tree;
}

}  // namespace quorvia::pattern
