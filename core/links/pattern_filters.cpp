#include "core/links/pattern_filters.h"

#include <algorithm>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvia::pattern {

namespace {

using Runs = std::vector<std::u16string>;

constexpr std::size_t kMaxRuns = 16;

// How useful a set of runs is as a filter: the shorter its shortest run, the
// more texts hold one of them; more runs cost more scans.
bool BetterRuns(const Runs& a, const Runs& b) {
  auto shortest = [](const Runs& r) {
    std::size_t n = std::numeric_limits<std::size_t>::max();
    for (const auto& run : r) n = std::min(n, run.size());
    return r.empty() ? 0 : n;
  };
  const std::size_t sa = shortest(a);
  const std::size_t sb = shortest(b);
  if (sa != sb) return sa > sb;
  return !a.empty() && a.size() < b.size();
}

// Runs of characters of which every match of the node contains at least one:
// runs of literal characters in a sequence, looked for also inside groups,
// "+" repetitions and every branch of an alternative. Optional parts,
// negations and back-references require nothing. Characters outside the
// Basic Multilingual Plane and lone surrogates end a run, so a run can be
// searched for unit by unit in UTF-16 text.
Runs RequiredRunTexts(const Node& node) {
  switch (node.kind) {
    case Kind::Char:
      if (!OneUnit(node.ch)) return {};
      return {std::u16string(1, static_cast<char16_t>(node.ch))};
    case Kind::Capture:
      return RequiredRunTexts(*node.kids[0]);
    case Kind::Repeat:
      return node.optional ? Runs() : RequiredRunTexts(*node.kids[0]);
    case Kind::Alt: {
      Runs all;
      for (const auto& kid : node.kids) {
        Runs runs = RequiredRunTexts(*kid);
        if (runs.empty() || all.size() + runs.size() > kMaxRuns) return {};
        for (auto& run : runs) {
          if (std::find(all.begin(), all.end(), run) == all.end()) all.push_back(std::move(run));
        }
      }
      return all;
    }
    case Kind::Seq: {
      Runs best;
      std::u16string run;
      auto offer = [&best](Runs candidate) {
        if (BetterRuns(candidate, best)) best = std::move(candidate);
      };
      for (const auto& kid : node.kids) {
        Runs inner = RequiredRunTexts(*kid);
        if (kid->kind == Kind::Char && !inner.empty()) {
          run += inner.front();
          continue;
        }
        if (!run.empty()) offer({std::move(run)});
        run.clear();
        offer(std::move(inner));
      }
      if (!run.empty()) offer({std::move(run)});
      return best;
    }
    default:
      return {};
  }
}

// The characters every match of the node contains, each once: those of a
// sequence's items together, those all branches of an alternative share.
// Optional parts, negations, sets and back-references require none.
std::u16string RequiredChars(const Node& node) {
  switch (node.kind) {
    case Kind::Char:
      return OneUnit(node.ch) ? std::u16string(1, static_cast<char16_t>(node.ch)) : std::u16string();
    case Kind::Capture:
      return RequiredChars(*node.kids[0]);
    case Kind::Repeat:
      return node.optional ? std::u16string() : RequiredChars(*node.kids[0]);
    case Kind::Seq: {
      std::u16string all;
      for (const auto& kid : node.kids) {
        for (char16_t c : RequiredChars(*kid)) {
          if (all.find(c) == std::u16string::npos) all += c;
        }
      }
      return all;
    }
    case Kind::Alt: {
      std::u16string shared = RequiredChars(*node.kids[0]);
      for (std::size_t i = 1; i < node.kids.size() && !shared.empty(); ++i) {
        const std::u16string other = RequiredChars(*node.kids[i]);
        std::u16string both;
        for (char16_t c : shared) {
          if (other.find(c) != std::u16string::npos) both += c;
        }
        shared = std::move(both);
      }
      return shared;
    }
    default:
      return {};
  }
}

// How often a character turns up in addresses, roughly (higher: more
// often); the scan for a run looks for its rarest character, which stops
// it less often in vain (the Google address pattern runs about a third
// faster than when the scan looks for a run's first character).
int Commonness(char16_t c) {
  static constexpr std::string_view kLetters = "zqjxkvbpygfwmucldrhsnioate";  // rising
  if (c == u'/' || c == u'.') return 40;
  if (c >= u'a' && c <= u'z') return 10 + static_cast<int>(kLetters.find(static_cast<char>(c)));
  if (c >= u'0' && c <= u'9') return 25;
  if (c == u'-' || c == u'_' || c == u'=' || c == u'&' || c == u'%') return 20;
  return 5;
}

Run MakeRun(std::u16string text) {
  Run run{std::move(text), 0};
  for (std::size_t i = 1; i < run.text.size(); ++i) {
    if (Commonness(run.text[i]) < Commonness(run.text[run.anchor])) run.anchor = i;
  }
  return run;
}

// Adds to the start set the text characters c (folded) is compared with.
void AddStartChar(Filters& p, char32_t c) {
  if (c >= 128) {
    p.startOther = true;
    return;
  }
  p.startAscii.Add(c);
  if (c >= U'a' && c <= U'z') p.startAscii.Add(c - (U'a' - U'A'));
}

// Adds the characters a match of the node can begin with; a node that can
// match the empty text lets the next one in a sequence begin too.
void AddStartSet(Filters& p, const std::vector<CharSet>& sets, const Node& node) {
  switch (node.kind) {
    case Kind::Char:
      AddStartChar(p, node.ch);
      break;
    case Kind::Set: {
      const CharSet& set = sets[node.index];
      p.startAscii.AddFrom(set.raw);
      p.startOther = p.startOther || set.negate ||
                     std::any_of(set.ranges.begin(), set.ranges.end(), [](const auto& r) { return r.second >= 128; });
      break;
    }
    case Kind::Any:
    case Kind::BackRef:
      p.startAscii.AddAll();
      p.startOther = true;
      break;
    case Kind::Capture:
    case Kind::Repeat:
      AddStartSet(p, sets, *node.kids[0]);
      break;
    case Kind::Alt:
      for (const auto& kid : node.kids) AddStartSet(p, sets, *kid);
      break;
    case Kind::Seq:
      for (const auto& kid : node.kids) {
        AddStartSet(p, sets, *kid);
        if (!kid->nullable) break;
      }
      break;
    case Kind::Empty:
    case Kind::Not:  // looks ahead without consuming: the next item begins the match
    case Kind::End:
      break;
  }
}

char16_t UpperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? c - (u'a' - u'A') : c; }

// Where text next holds the run at or after from (the run's first
// offset), letters compared as the matcher compares them; npos when never.
std::size_t FindRun(std::u16string_view text, const Run& run, std::size_t from) {
  const std::size_t length = run.text.size();
  if (text.size() < length || from > text.size() - length) return std::u16string_view::npos;
  if (length == 0) return from;
  const char16_t lower = run.text[run.anchor];
  const char16_t upper = UpperAscii(lower);
  const std::size_t last = text.size() - length + run.anchor;  // the last offset the anchor can have
  for (std::size_t at = from + run.anchor;; ++at) {
    at = FindEither(text, at, last + 1, lower, upper);
    if (at > last) return std::u16string_view::npos;
    const std::size_t begin = at - run.anchor;
    std::size_t i = 0;
    while (i < length && FoldAscii(text[begin + i]) == static_cast<char32_t>(run.text[i])) ++i;
    if (i == length) return begin;
  }
}

}  // namespace

// Nearly all of a search over an ordinary address is this scan, so it
// compares eight units at a time where the processor can (SSE2: every
// x86-64): address patterns are searched about 2.5 times as fast
// (bench/links/url_patterns_bench.cpp).
std::size_t FindEither(std::u16string_view text, std::size_t from, std::size_t n, char16_t a, char16_t b) {
  const char16_t* s = text.data();
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi16(static_cast<short>(a));
  const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, va), _mm_cmpeq_epi16(v, vb)));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
  }
#endif
  for (; i < n; ++i) {
    if (s[i] == a || s[i] == b) return i;
  }
  return n;
}

std::vector<Run> RequiredRuns(const Node& node) {
  std::vector<Run> runs;
  for (auto& text : RequiredRunTexts(node)) runs.push_back(MakeRun(std::move(text)));
  return runs;
}

Filters Filters::Plan(const Node& root, const std::vector<CharSet>& sets) {
  Filters p;
  p.required = RequiredRuns(root);
  // The further required characters: those the one required run (if there
  // is one) does not hold, rarest first, at most two.
  std::u16string chars = RequiredChars(root);
  if (p.required.size() == 1) {
    std::erase_if(chars, [&](char16_t c) { return p.required[0].text.find(c) != std::u16string::npos; });
  }
  std::stable_sort(chars.begin(), chars.end(), [](char16_t a, char16_t b) { return Commonness(a) < Commonness(b); });
  p.requiredChars = chars.substr(0, 2);
  if (root.nullable) return p;
  p.startFilter = true;
  AddStartSet(p, sets, root);
  if (p.startOther) return p;
  for (char16_t c = 0; c < 128; ++c) {
    if (!p.startAscii.Has(c)) continue;
    if (p.startUnitCount == 2) {
      p.startUnitCount = 0;
      return p;
    }
    p.startUnits[p.startUnitCount++] = c;
  }
  if (p.startUnitCount == 1) p.startUnits[1] = p.startUnits[0];
  return p;
}

bool Filters::MayMatch(std::u16string_view text) const {
  if (!required.empty() && std::none_of(required.begin(), required.end(), [text](const Run& run) {
        return FindRun(text, run, 0) != std::u16string_view::npos;
      })) {
    return false;
  }
  return std::all_of(requiredChars.begin(), requiredChars.end(), [text](char16_t c) {
    return FindEither(text, 0, text.size(), c, UpperAscii(c)) != text.size();
  });
}

std::int32_t Filters::NextStart(std::u16string_view text, std::int32_t from) const {
  const auto n = static_cast<std::int32_t>(text.size());
  if (!startFilter) return from;
  if (startUnitCount > 0) {
    return static_cast<std::int32_t>(
        FindEither(text, static_cast<std::size_t>(from), text.size(), startUnits[0], startUnits[1]));
  }
  for (std::int32_t pos = from; pos < n; ++pos) {
    const char16_t c = text[pos];
    if (c < 128) {
      if (startAscii.Has(c)) return pos;
    } else if (startOther) {
      // Only a character start: never the second half of a pair.
      if (!(IsLowSurrogate(c) && pos > 0 && IsHighSurrogate(text[pos - 1]))) return pos;
    }
  }
  return n;
}

std::int32_t LastRunStart(std::u16string_view text, const std::vector<Run>& runs) {
  std::int32_t last = -1;
  for (const auto& run : runs) {
    for (std::size_t at = FindRun(text, run, 0); at != std::u16string_view::npos; at = FindRun(text, run, at + 1)) {
      last = std::max(last, static_cast<std::int32_t>(at));
    }
  }
  return last;
}

}  // namespace quorvia::pattern
