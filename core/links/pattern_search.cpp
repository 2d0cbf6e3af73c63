#include "core/links/pattern_search.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <vector>

#include "core/links/pattern_program.h"

namespace quorvia::pattern {

namespace {

// Step budget of searches that key states on capture values.
constexpr std::uint64_t kBudgetBase = 1'000'000;
constexpr std::uint64_t kBudgetPerState = 4;
// Step budget of the plain backtracking a search tries first.
constexpr std::uint64_t kPlainBudgetBase = 2'000;
constexpr std::uint64_t kPlainBudgetPerState = 2;
// Most memory the table of keyed states takes.
constexpr std::size_t kKeyedTableBytes = std::size_t{8} << 20;
// Scratch memory a thread keeps for its next search; more is given back.
constexpr std::size_t kKeptScratchBytes = std::size_t{32} << 20;

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

enum Mark : std::uint8_t { kUnseen = 0, kVisited = 1, kSucceeded = 2 };

// States keyed on live capture values: an open-addressing table of
// fixed-width keys (program position, text position, slot values).
class KeyedTable {
 public:
  void Reset(std::uint32_t width) {
    width_ = width;
    used_ = 0;
    maxSlots_ = 1024;
    while (maxSlots_ * 2 * (4 * std::size_t{width} + 1) <= kKeyedTableBytes) maxSlots_ *= 2;
    marks_.assign(width == 0 ? 0 : 1024, kUnseen);
    keys_.assign(marks_.size() * width, 0);
  }

  Mark Get(const std::uint32_t* key) const { return static_cast<Mark>(marks_[Probe(key)]); }

  // A full table keeps the states it holds and forgets new ones: they are
  // explored again if reached again, which costs steps but not correctness.
  void Set(const std::uint32_t* key, Mark mark) {
    if ((used_ + 1) * 2 > marks_.size()) {
      if (marks_.size() * 2 > maxSlots_) {
        if (const std::size_t at = Probe(key); marks_[at] != kUnseen) marks_[at] = mark;
        return;
      }
      Grow();
    }
    const std::size_t at = Probe(key);
    if (marks_[at] == kUnseen) {
      ++used_;
      std::copy(key, key + width_, keys_.begin() + static_cast<std::ptrdiff_t>(at * width_));
    }
    marks_[at] = mark;
  }

  std::size_t Bytes() const {
    return keys_.capacity() * 4 + marks_.capacity() + oldKeys_.capacity() * 4 + oldMarks_.capacity();
  }

 private:
  std::size_t Probe(const std::uint32_t* key) const {
    std::uint64_t h = 0x9E3779B97F4A7C15u;
    for (std::uint32_t i = 0; i < width_; ++i) h = (h ^ key[i]) * 0xFF51AFD7ED558CCDu;
    h ^= h >> 32;
    const std::size_t mask = marks_.size() - 1;
    for (std::size_t at = h & mask;; at = (at + 1) & mask) {
      if (marks_[at] == kUnseen ||
          std::equal(key, key + width_, keys_.begin() + static_cast<std::ptrdiff_t>(at * width_))) {
        return at;
      }
    }
  }

  void Grow() {
    keys_.swap(oldKeys_);
    marks_.swap(oldMarks_);
    keys_.assign(oldMarks_.size() * 2 * width_, 0);
    marks_.assign(oldMarks_.size() * 2, kUnseen);
    used_ = 0;
    for (std::size_t i = 0; i < oldMarks_.size(); ++i) {
      if (oldMarks_[i] != kUnseen) Set(&oldKeys_[i * width_], static_cast<Mark>(oldMarks_[i]));
    }
  }

  std::uint32_t width_ = 0;
  std::size_t maxSlots_ = 1024;  // a power of two
  std::size_t used_ = 0;
  std::vector<std::uint32_t> keys_;
  std::vector<std::uint8_t> marks_;
  std::vector<std::uint32_t> oldKeys_;  // the table being moved while it grows
  std::vector<std::uint8_t> oldMarks_;
};

// The explored states of a remembering search. A state on the path of a
// running look-ahead body is also put on a trail: when the body matches,
// every state on the trail leads to its end and is marked as succeeded, so
// each look-ahead state is explored once per search.
class ExploredStates {
 public:
  void Start(const Pattern::Program& p, std::size_t textLength) {
    words_ = textLength / 64 + 1;
    bits_.assign(2 * p.denseCount * words_, 0);
    keyed_.Reset(p.keyWidth);
    key_.assign(p.keyWidth, 0);
    trail_.clear();
    trailKeys_.clear();
  }

  // What is known of the state (pc, pos, captures); an unseen state is
  // marked as visited, and put on the trail when it lies on a look-ahead's
  // path.
  Mark Visit(const Pattern::Program& p, std::uint32_t pc, std::int32_t pos, const std::int32_t* caps,
             bool onLookPath) {
    if (const std::int32_t row = p.dense[pc]; row != kNotRemembered) {
      if (Test(Row(row, kSucceeded), pos)) return kSucceeded;
      std::uint64_t* visited = Row(row, kVisited);
      if (Test(visited, pos)) return kVisited;
      Put(visited, pos);
      if (onLookPath) trail_.push_back({row, pos, trailKeys_.size()});
    } else if (const std::int32_t k = p.keyed[pc]; k != kNotRemembered) {
      std::fill(key_.begin(), key_.end(), std::numeric_limits<std::uint32_t>::max());
      key_[0] = pc;
      key_[1] = static_cast<std::uint32_t>(pos);
      const auto& slots = p.live[static_cast<std::size_t>(k)];
      for (std::size_t i = 0; i < slots.size(); ++i) key_[2 + i] = static_cast<std::uint32_t>(caps[slots[i]]);
      const Mark mark = keyed_.Get(key_.data());
      if (mark != kUnseen) return mark;
      keyed_.Set(key_.data(), kVisited);
      if (onLookPath) {
        trail_.push_back({-1, pos, trailKeys_.size()});
        trailKeys_.insert(trailKeys_.end(), key_.begin(), key_.end());
      }
    }
    return kUnseen;
  }

  std::size_t TrailSize() const { return trail_.size(); }

  void TruncateTrail(std::size_t length) {
    if (length < trail_.size()) {
      trailKeys_.resize(trail_[length].key);
      trail_.resize(length);
    }
  }

  // Drops the trail's states from index from on, marking them as succeeded
  // first when the look-ahead body matched.
  void CloseTrail(std::size_t from, bool succeeded) {
    if (succeeded) {
      for (std::size_t i = from; i < trail_.size(); ++i) {
        const TrailEntry& t = trail_[i];
        if (t.row >= 0) {
          Put(Row(t.row, kSucceeded), t.pos);
        } else {
          keyed_.Set(&trailKeys_[t.key], kSucceeded);
        }
      }
    }
    TruncateTrail(from);
  }

  std::size_t Bytes() const {
    return bits_.capacity() * 8 + keyed_.Bytes() + trail_.capacity() * sizeof(TrailEntry) + trailKeys_.capacity() * 4;
  }

 private:
  // A state on the trail: a dense (row, pos), or a keyed state whose key
  // words start at key in trailKeys_.
  struct TrailEntry {
    std::int32_t row;
    std::int32_t pos;
    std::size_t key;
  };

  // Two rows of words_ words per dense instruction: visited, succeeded.
  std::uint64_t* Row(std::int32_t row, Mark mark) {
    return &bits_[(2 * static_cast<std::size_t>(row) + (mark == kSucceeded ? 1 : 0)) * words_];
  }
  static bool Test(const std::uint64_t* bits, std::int32_t pos) { return (bits[pos >> 6] >> (pos & 63) & 1u) != 0; }
  static void Put(std::uint64_t* bits, std::int32_t pos) { bits[pos >> 6] |= std::uint64_t{1} << (pos & 63); }

  std::size_t words_ = 1;
  std::vector<std::uint64_t> bits_;
  KeyedTable keyed_;
  std::vector<std::uint32_t> key_;
  std::vector<TrailEntry> trail_;
  std::vector<std::uint32_t> trailKeys_;
};

// A job on the machine's stack:
//   Explore   go on at (pc, pos); extra: the trail's length when pushed.
//   Restore   put capture slot pc back to the old value pos.
//   GiveBack  a greedy Star at pc took its characters up to pos in one
//             sweep; go on after it from the next shorter run that may
//             continue, down to the run ending at extra.
enum class JobKind : std::uint8_t { Explore, Restore, GiveBack };
struct Job {
  JobKind kind;
  std::uint32_t pc;
  std::int32_t pos;
  std::uint32_t extra;
};

// The memory a search works in.
struct Scratch {
  std::vector<std::int32_t> caps;
  std::vector<Job> stack;
  std::vector<std::int32_t> lookLast;
  ExploredStates states;

  // Gives back what an unusually long search took.
  void Trim() {
    const std::size_t bytes = caps.capacity() * 4 + stack.capacity() * sizeof(Job) + states.Bytes();
    if (bytes > kKeptScratchBytes) *this = Scratch();
  }
};

// The scratch memory of the last search that ended, which the next search
// takes instead of allocating its own (for a long text, mapping and
// unmapping it would cost more than the search). Searches on several
// threads at once allocate what they do not find here. (Memory kept per
// thread would keep the library from being unloaded.)
class ScratchCache {
 public:
  ~ScratchCache() { delete slot_.exchange(nullptr); }

  std::unique_ptr<Scratch> Take() {
    Scratch* kept = slot_.exchange(nullptr);
    return std::unique_ptr<Scratch>(kept != nullptr ? kept : new Scratch());
  }

  void Give(std::unique_ptr<Scratch> scratch) {
    scratch->Trim();
    delete slot_.exchange(scratch.release());
  }

 private:
  std::atomic<Scratch*> slot_{nullptr};
};

ScratchCache gScratchCache;

class Searcher {
 public:
  Searcher(const Pattern::Program& program, std::u16string_view text, Exploring exploring)
      : p_(program),
        text_(text),
        n_(static_cast<std::int32_t>(text.size())),
        scratch_(gScratchCache.Take()),
        s_(*scratch_) {
    s_.lookLast.assign(p_.lookRuns.size(), kUnknown);
    if (p_.keyWidth > 0) {
      StartRemembering(kBudgetBase + kBudgetPerState * p_.code.size() * (text.size() + 1));
    } else if (exploring == Exploring::RememberingAll) {
      StartRemembering(kUnlimited);
    } else {
      budget_ = kPlainBudgetBase + kPlainBudgetPerState * p_.code.size() * (text.size() + 1);
    }
  }
  ~Searcher() { gScratchCache.Give(std::move(scratch_)); }
  Searcher(const Searcher&) = delete;
  Searcher& operator=(const Searcher&) = delete;

  // One attempt at start; on success fills match when one is given.
  bool Attempt(std::int32_t start, Pattern::Match* out) {
    std::int32_t end = 0;
    for (;;) {
      s_.stack.clear();
      s_.caps.assign(2 * p_.groups, -1);
      if (remembering_) s_.states.TruncateTrail(0);
      if (Run(0, start, false, &end)) break;
      if (!outOfSteps_ || remembering_) return false;
      // Plain backtracking has taken too long: this attempt starts again,
      // and it and every later one remember the states they explore.
      outOfSteps_ = false;
      StartRemembering(kUnlimited);
    }
    if (out != nullptr) Fill(start, end, *out);
    return true;
  }

  // Whether the step budget of a remembering search ran out: no later
  // attempt may be made.
  bool exhausted() const { return outOfSteps_ && remembering_; }

  // The next character start after pos (pos < text length).
  std::int32_t NextCharacter(std::int32_t pos) const {
    std::int32_t len = 1;
    Decode(pos, &len);
    return pos + len;
  }

 private:
  enum class Outcome { Failed, Matched, OutOfSteps };

  static constexpr std::int32_t kUnknown = -2;

  void StartRemembering(std::uint64_t budget) {
    remembering_ = true;
    budget_ = budget;
    s_.states.Start(p_, text_.size());
  }

  void Fill(std::int32_t start, std::int32_t end, Pattern::Match& match) const {
    match.whole = {static_cast<std::size_t>(start), static_cast<std::size_t>(end)};
    match.groups.assign(p_.groups, std::nullopt);
    for (std::uint32_t g = 0; g < p_.groups; ++g) {
      const auto b = s_.caps[2 * g];
      const auto e = s_.caps[2 * g + 1];
      if (b >= 0 && e >= b) match.groups[g] = Pattern::Span{static_cast<std::size_t>(b), static_cast<std::size_t>(e)};
    }
  }

  // The character at pos (a surrogate pair joined), folded; *len is set to
  // its length in units.
  char32_t Decode(std::int32_t pos, std::int32_t* len) const {
    char32_t c = text_[pos];
    *len = 1;
    if (IsHighSurrogate(c) && pos + 1 < n_ && IsLowSurrogate(text_[pos + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text_[pos + 1] - 0xDC00);
      *len = 2;
    }
    return FoldAscii(c);
  }

  // Whether the character at pos passes the test item (Char, Any or Set);
  // if so, pos moves past it.
  bool Take(const Inst& item, std::int32_t& pos) const {
    if (pos >= n_) return false;
    std::int32_t len = 1;
    const char32_t c = Decode(pos, &len);
    const bool ok = item.op == Op::Any || (item.op == Op::Char ? c == item.x : p_.sets[item.x].Contains(c));
    if (ok) pos += len;
    return ok;
  }

  // Whether the literal stands at pos; if so, pos moves past it.
  bool TakeLiteral(const std::u16string& literal, std::int32_t& pos) const {
    const auto length = static_cast<std::int32_t>(literal.size());
    if (length > n_ - pos) return false;
    for (std::int32_t i = 0; i < length; ++i) {
      if (FoldAscii(text_[pos + i]) != static_cast<char32_t>(literal[i])) return false;
    }
    pos += length;
    return true;
  }

  // Whether the text at pos repeats what group g last captured (letters
  // compared without regard to case); if so, pos moves past it. An open or
  // unset group does not match, and no match ends inside a surrogate pair.
  bool TakeBackReference(std::uint32_t g, std::int32_t& pos) const {
    const std::int32_t b = s_.caps[2 * g];
    const std::int32_t e = s_.caps[2 * g + 1];
    if (b < 0 || e < b || e - b > n_ - pos) return false;
    for (std::int32_t i = 0; i < e - b; ++i) {
      if (FoldAscii(text_[b + i]) != FoldAscii(text_[pos + i])) return false;
    }
    const std::int32_t after = pos + (e - b);
    if (after > 0 && after < n_ && IsHighSurrogate(text_[after - 1]) && IsLowSurrogate(text_[after])) return false;
    pos = after;
    return true;
  }

  // Whether the match may go on at pos after the Star star: always, unless
  // it goes on with a single character that pos does not hold.
  bool MayGoOn(const Inst& star, std::int32_t pos) const {
    return star.z == 0 || (pos < n_ && FoldAscii(text_[pos]) == star.z - 1);
  }

  // Where the run of characters from pos that pass the test item ends.
  std::int32_t RunEnd(const Inst& item, std::int32_t pos) const {
    if (item.op == Op::Any) return n_;
    const CharSet* set = item.op == Op::Set ? &p_.sets[item.x] : nullptr;
    while (pos < n_) {
      if (const char16_t c = text_[pos]; c < 128 && set != nullptr) {
        if (!set->HoldsRaw(c)) break;
        ++pos;
      } else if (!Take(item, pos)) {
        break;
      }
    }
    return pos;
  }

  // The greedy Star at pc without remembering states: takes every
  // character from pos on that passes the test item in one sweep, and
  // returns the end of the longest run after which the match may go on
  // (-1 when there is none). The shorter runs are given back one by one
  // later by a GiveBack job. The same as looping through the Star, at a
  // fraction of the cost for long runs such as ".*".
  std::int32_t TakeRun(const Inst& star, std::uint32_t pc, std::int32_t pos) {
    const std::int32_t least = pos;
    const std::int32_t most = RunEnd(p_.code[pc + 1], pos);
    steps_ += static_cast<std::uint64_t>(most - least);
    pos = MayGoOn(star, most) ? most : ShorterRun(star, most, least);
    if (pos > least) s_.stack.push_back({JobKind::GiveBack, pc, pos, static_cast<std::uint32_t>(least)});
    return pos;
  }

  // The end of the next run shorter than the one ending at pos, and not
  // shorter than the one ending at least, after which the match may go on;
  // -1 when there is none.
  std::int32_t ShorterRun(const Inst& star, std::int32_t pos, std::int32_t least) const {
    while (pos > least) {
      --pos;
      if (pos > least && IsLowSurrogate(text_[pos]) && IsHighSurrogate(text_[pos - 1])) --pos;
      if (MayGoOn(star, pos)) return pos;
    }
    return -1;
  }

  // Where the last run that look-ahead i's body needs starts (found once
  // per search); -1 when the text holds none.
  std::int32_t LookLast(std::uint32_t i) {
    if (s_.lookLast[i] == kUnknown) s_.lookLast[i] = LastRunStart(text_, p_.lookRuns[i]);
    return s_.lookLast[i];
  }

  void Push(std::uint32_t pc, std::int32_t pos) {
    s_.stack.push_back({JobKind::Explore, pc, pos, remembering_ ? static_cast<std::uint32_t>(s_.states.TrailSize()) : 0});
  }

  void Save(std::uint32_t slot, std::int32_t value) {
    s_.stack.push_back({JobKind::Restore, slot, s_.caps[slot], 0});
    s_.caps[slot] = value;
  }

  // Pops the jobs above base, restoring the captures they saved.
  void Unwind(std::size_t base) {
    while (s_.stack.size() > base) {
      if (s_.stack.back().kind == JobKind::Restore) s_.caps[s_.stack.back().pc] = s_.stack.back().pos;
      s_.stack.pop_back();
    }
  }

  // Runs the program from entry at start, taking jobs off the stack until
  // a path matches or none is left. For the main program a match leaves its
  // captures in caps and sets *end; for a look-ahead body (sub) the
  // captures are restored before returning.
  bool Run(std::uint32_t entry, std::int32_t start, bool sub, std::int32_t* end) {
    const std::size_t base = s_.stack.size();
    const std::size_t trailBase = remembering_ ? s_.states.TrailSize() : 0;
    Push(entry, start);
    while (s_.stack.size() > base) {
      const Job job = s_.stack.back();
      s_.stack.pop_back();
      std::uint32_t pc = job.pc;
      std::int32_t pos = job.pos;
      switch (job.kind) {
        case JobKind::Restore:
          s_.caps[job.pc] = job.pos;
          continue;
        case JobKind::Explore:
          if (sub && remembering_) s_.states.TruncateTrail(job.extra);
          break;
        case JobKind::GiveBack: {
          const auto least = static_cast<std::int32_t>(job.extra);
          pos = ShorterRun(p_.code[job.pc], job.pos, least);
          if (pos < 0) continue;
          if (pos > least) s_.stack.push_back({JobKind::GiveBack, job.pc, pos, job.extra});
          pc = job.pc + 2;
          break;
        }
      }
      const Outcome outcome = Follow(pc, pos, sub, end);
      if (outcome == Outcome::OutOfSteps) return false;
      if (outcome == Outcome::Matched) {
        if (sub) {
          Unwind(base);
          if (remembering_) s_.states.CloseTrail(trailBase, true);
        }
        return true;
      }
    }
    if (remembering_) s_.states.CloseTrail(trailBase, false);
    return false;
  }

  // Follows one path from (pc, pos), pushing the alternatives it passes,
  // until the path fails or matches or the steps run out.
  Outcome Follow(std::uint32_t pc, std::int32_t pos, bool sub, std::int32_t* end) {
    for (;;) {
      if (++steps_ > budget_) {
        outOfSteps_ = true;
        return Outcome::OutOfSteps;
      }
      if (remembering_) {
        const Mark mark = s_.states.Visit(p_, pc, pos, s_.caps.data(), sub);
        if (mark == kSucceeded) return Outcome::Matched;  // only a look-ahead's states succeed
        if (mark == kVisited) return Outcome::Failed;
      }
      const Inst& in = p_.code[pc];
      switch (in.op) {
        case Op::Char:
        case Op::Any:
        case Op::Set:
          if (!Take(in, pos)) return Outcome::Failed;
          ++pc;
          break;
        case Op::Lit:
          if (!TakeLiteral(p_.literals[in.x], pos)) return Outcome::Failed;
          ++pc;
          break;
        case Op::Star: {
          // Greedy: leave going on from here for later, and take one more
          // character (the loop comes back here). Lazy: leave one more
          // character for later, and go on from here. Plain backtracking
          // takes a greedy run in one sweep instead (see TakeRun).
          const Inst& item = p_.code[pc + 1];
          if (in.x == 1 && !remembering_) {
            pos = TakeRun(in, pc, pos);
            if (pos < 0) return Outcome::Failed;
            pc += 2;
          } else if (in.x == 1) {
            if (MayGoOn(in, pos)) Push(pc + 2, pos);
            if (!Take(item, pos)) return Outcome::Failed;
          } else {
            if (std::int32_t next = pos; Take(item, next)) Push(pc, next);
            if (!MayGoOn(in, pos)) return Outcome::Failed;
            pc += 2;
          }
          break;
        }
        case Op::Split:
          Push(in.y, pos);
          pc = in.x;
          break;
        case Op::Jmp:
          pc = in.x;
          break;
        case Op::Open:
          Save(2 * in.x, pos);
          Save(2 * in.x + 1, -1);
          ++pc;
          break;
        case Op::Close:
          Save(2 * in.x + 1, pos);
          ++pc;
          break;
        case Op::BackRef:
          if (!TakeBackReference(in.x, pos)) return Outcome::Failed;
          ++pc;
          break;
        case Op::End:
          if (pos != n_) return Outcome::Failed;
          ++pc;
          break;
        case Op::LookNeg:
          // Passed over when no run the body needs starts at or after pos.
          if (in.y == 0 || LookLast(in.y - 1) >= pos) {
            const bool found = Run(in.x, pos, true, nullptr);
            if (outOfSteps_) return Outcome::OutOfSteps;
            if (found) return Outcome::Failed;
          }
          ++pc;
          break;
        case Op::Match:
          if (!sub) *end = pos;
          return Outcome::Matched;
      }
    }
  }

  const Pattern::Program& p_;
  std::u16string_view text_;
  std::int32_t n_;
  std::unique_ptr<Scratch> scratch_;
  Scratch& s_;
  std::uint64_t steps_ = 0;
  std::uint64_t budget_ = 0;
  bool remembering_ = false;
  bool outOfSteps_ = false;
};

// Offsets are kept in 32 bits; longer texts are never matched.
bool TooLong(std::u16string_view text) {
  return text.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
}

}  // namespace

bool Find(const Pattern::Program& p, std::u16string_view text, Pattern::Match* match, Exploring exploring) {
  if (TooLong(text) || !p.filters.MayMatch(text)) return false;
  const auto n = static_cast<std::int32_t>(text.size());
  std::int32_t start = p.filters.NextStart(text, 0);
  // With the start filter every match consumes a character, so none
  // starts at the end.
  if (p.filters.startFilter && (start >= n || (p.anchored && start != 0))) return false;
  Searcher searcher(p, text, exploring);
  for (;;) {
    if (searcher.Attempt(start, match)) return true;
    if (searcher.exhausted() || p.anchored || start >= n) return false;
    start = p.filters.NextStart(text, searcher.NextCharacter(start));
    if (start >= n) return false;  // no attempt after the last character
  }
}

bool MatchAt(const Pattern::Program& p, std::u16string_view text, std::size_t start, Pattern::Match* match) {
  if (TooLong(text) || start > text.size()) return false;
  if (p.anchored && start != 0) return false;
  if (start > 0 && start < text.size() && IsHighSurrogate(text[start - 1]) && IsLowSurrogate(text[start])) {
    return false;
  }
  Searcher searcher(p, text, Exploring::PlainFirst);
  return searcher.Attempt(static_cast<std::int32_t>(start), match);
}

std::optional<Pattern::Match> SearchRemembering(const Pattern& pattern, std::u16string_view text) {
  Pattern::Match match;
  if (!Find(ProgramOf(pattern), text, &match, Exploring::RememberingAll)) return std::nullopt;
  return match;
}

}  // namespace quorvia::pattern
