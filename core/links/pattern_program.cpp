// The compiler: a pattern's tree to the program of pattern_program.h, with
// the plan of which states a search remembers.

#include "core/links/pattern_program.h"

#include <algorithm>
#include <utility>

namespace quorvia {

namespace pattern {
namespace {

class Compiler {
 public:
  explicit Compiler(Pattern::Program& program) : p_(program), code_(program.code) {}

  void CompileAll(const Node& root) {
    Emit(root);
    Add(Op::Match);
    // Look-ahead bodies follow the main program, each ending in Match.
    while (!pending_.empty()) {
      auto [node, at] = pending_.back();
      pending_.pop_back();
      code_[at].x = Here();
      subEntries_.push_back(Here());
      Emit(*node);
      Add(Op::Match);
    }
    NoteNextCharacters();
    PlanRemembering();
  }

 private:
  std::uint32_t Here() const { return static_cast<std::uint32_t>(code_.size()); }
  std::uint32_t Add(Op op, std::uint32_t x = 0, std::uint32_t y = 0) {
    code_.push_back({op, x, y, 0});
    return Here() - 1;
  }

  void Emit(const Node& n) {
    switch (n.kind) {
      case Kind::Empty:
        break;
      case Kind::Char:
        Add(Op::Char, n.ch);
        break;
      case Kind::Any:
        Add(Op::Any);
        break;
      case Kind::Set:
        Add(Op::Set, n.index);
        break;
      case Kind::End:
        Add(Op::End);
        break;
      case Kind::BackRef:
        Add(Op::BackRef, n.index);
        break;
      case Kind::Seq:
        EmitSeq(n);
        break;
      case Kind::Capture:
        Add(Op::Open, n.index);
        Emit(*n.kids[0]);
        Add(Op::Close, n.index);
        break;
      case Kind::Not: {
        const auto at = Add(Op::LookNeg);
        pending_.emplace_back(n.kids[0].get(), at);
        if (auto runs = RequiredRuns(*n.kids[0]); !runs.empty()) {
          p_.lookRuns.push_back(std::move(runs));
          code_[at].y = static_cast<std::uint32_t>(p_.lookRuns.size());
        }
        break;
      }
      case Kind::Alt: {
        // Split to each choice but the last in turn; every choice but the
        // last jumps to the end.
        std::vector<std::uint32_t> jumps;
        for (std::size_t i = 0; i + 1 < n.kids.size(); ++i) {
          const auto split = Add(Op::Split);
          code_[split].x = Here();
          Emit(*n.kids[i]);
          jumps.push_back(Add(Op::Jmp));
          code_[split].y = Here();
        }
        Emit(*n.kids.back());
        for (auto j : jumps) code_[j].x = Here();
        break;
      }
      case Kind::Repeat:
        EmitRepeat(n);
        break;
    }
  }

  // Characters side by side (each one UTF-16 unit) become one Lit.
  void EmitSeq(const Node& n) {
    auto isUnit = [&n](std::size_t i) { return n.kids[i]->kind == Kind::Char && OneUnit(n.kids[i]->ch); };
    for (std::size_t i = 0; i < n.kids.size();) {
      std::size_t j = i;
      while (j < n.kids.size() && isUnit(j)) ++j;
      if (j - i < 2) {
        Emit(*n.kids[i++]);
        continue;
      }
      std::u16string literal;
      for (; i < j; ++i) literal += static_cast<char16_t>(n.kids[i]->ch);
      Add(Op::Lit, static_cast<std::uint32_t>(p_.literals.size()));
      p_.literals.push_back(std::move(literal));
    }
  }

  void SetSplit(std::uint32_t at, std::uint32_t body, std::uint32_t out, bool greedy) {
    code_[at].x = greedy ? body : out;
    code_[at].y = greedy ? out : body;
  }

  void EmitRepeat(const Node& n) {
    const Node& body = *n.kids[0];
    const bool single = body.kind == Kind::Char || body.kind == Kind::Any || body.kind == Kind::Set;
    if (n.unbounded && single) {
      if (!n.optional) Emit(body);  // "x+" is "x x*"
      Add(Op::Star, n.greedy ? 1 : 0);
      Emit(body);
    } else if (!n.unbounded) {  // "?"
      const auto split = Add(Op::Split);
      Emit(body);
      SetSplit(split, split + 1, Here(), n.greedy);
    } else if (n.optional) {  // "*"
      const auto split = Add(Op::Split);
      Emit(body);
      Add(Op::Jmp, split);
      SetSplit(split, split + 1, Here(), n.greedy);
    } else {  // "+"
      const auto start = Here();
      Emit(body);
      const auto split = Add(Op::Split);
      SetSplit(split, start, split + 1, n.greedy);
    }
  }

  // A Star followed by a single literal character tries to go on only at
  // positions holding it.
  void NoteNextCharacters() {
    for (std::uint32_t pc = 0; pc < Here(); ++pc) {
      // A Star is followed by its test and at least a Match.
      if (code_[pc].op != Op::Star) continue;
      const Inst& after = code_[pc + 2];
      if (after.op == Op::Lit) {
        code_[pc].z = static_cast<std::uint32_t>(p_.literals[after.x][0]) + 1;
      } else if (after.op == Op::Char && OneUnit(after.x)) {
        code_[pc].z = after.x + 1;
      }
    }
  }

  // Chooses the remembered instructions and finds their live capture slots.
  void PlanRemembering() {
    const std::uint32_t size = Here();
    std::vector<bool> target(size, false);
    target[0] = true;
    for (auto e : subEntries_) target[e] = true;
    for (std::uint32_t pc = 0; pc < size; ++pc) {
      const Inst& in = code_[pc];
      if (in.op == Op::Split) target[in.x] = target[in.y] = true;
      if (in.op == Op::Jmp) target[in.x] = true;
      if (in.op == Op::Star) target[pc] = true;
    }
    const auto live = LiveSlots();
    p_.dense.assign(size, kNotRemembered);
    p_.keyed.assign(size, kNotRemembered);
    for (std::uint32_t pc = 0; pc < size; ++pc) {
      if (!target[pc]) continue;
      std::vector<std::uint32_t> slotsLive;
      for (std::uint32_t s = 0; s < live[pc].size(); ++s) {
        if (live[pc][s]) slotsLive.push_back(s);
      }
      if (slotsLive.empty()) {
        p_.dense[pc] = static_cast<std::int32_t>(p_.denseCount++);
      } else {
        p_.keyed[pc] = static_cast<std::int32_t>(p_.live.size());
        p_.keyWidth = std::max(p_.keyWidth, static_cast<std::uint32_t>(2 + slotsLive.size()));
        p_.live.push_back(std::move(slotsLive));
      }
    }
  }

  // Per instruction, the capture slots a back-reference may read after it
  // before they are written again; iterated to a fixed point, since loops
  // jump back. Without a back-reference nothing is live.
  std::vector<std::vector<bool>> LiveSlots() const {
    const std::uint32_t size = Here();
    const bool reads = std::any_of(code_.begin(), code_.end(), [](const Inst& in) { return in.op == Op::BackRef; });
    const std::uint32_t slots = reads ? 2 * p_.groups : 0;
    std::vector<std::vector<bool>> live(size, std::vector<bool>(slots, false));
    if (slots == 0) return live;
    bool changed = true;
    while (changed) {
      changed = false;
      for (std::uint32_t pc = size; pc-- > 0;) {
        const Inst& in = code_[pc];
        std::vector<bool> now(slots, false);
        auto add = [&](std::uint32_t from) {
          for (std::uint32_t s = 0; s < slots; ++s) now[s] = now[s] || live[from][s];
        };
        switch (in.op) {
          case Op::Match:
            break;
          case Op::Split:
            add(in.x);
            add(in.y);
            break;
          case Op::Jmp:
            add(in.x);
            break;
          case Op::Star:  // loops on itself, goes on after its test
            add(pc);
            add(pc + 2);
            break;
          case Op::Open:  // writes both slots of its group
            add(pc + 1);
            now[2 * in.x] = now[2 * in.x + 1] = false;
            break;
          case Op::Close:  // writes the end slot
            add(pc + 1);
            now[2 * in.x + 1] = false;
            break;
          case Op::BackRef:
            add(pc + 1);
            now[2 * in.x] = now[2 * in.x + 1] = true;
            break;
          case Op::LookNeg:
            add(in.x);
            add(pc + 1);
            break;
          default:
            add(pc + 1);
            break;
        }
        if (now != live[pc]) {
          live[pc] = std::move(now);
          changed = true;
        }
      }
    }
    return live;
  }

  Pattern::Program& p_;
  std::vector<Inst>& code_;
  std::vector<std::pair<const Node*, std::uint32_t>> pending_;
  std::vector<std::uint32_t> subEntries_;
};

}  // namespace
}  // namespace pattern

std::unique_ptr<const Pattern::Program> Compile(pattern::Tree tree) {
  auto program = std::make_unique<Pattern::Program>();
  program->anchored = tree.anchored;
  program->groups = tree.groups;
  program->filters = pattern::Filters::Plan(*tree.root, tree.sets);
  program->sets = std::move(tree.sets);
  pattern::Compiler(*program).CompileAll(*tree.root);
  return program;
}

}  // namespace quorvia
