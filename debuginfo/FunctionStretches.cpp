#include "debuginfo/FunctionStretches.h"

#include <algorithm>
#include <vector>

#include "debuginfo/Functions.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolScopes.h"

namespace {

// Stands in a stretch's answers where too many functions overlap to work
// them out ahead: the question then goes to the tree. No handle has it.
constexpr ELF_SYM_HANDLE kAskTheTree = ~0ull;
// More overlapping functions than any nesting of real code has.
constexpr size_t kMostNested = 48;
// The table costs about as much as ten thousand questions to the tree, which answers the
// same: the first questions go to the tree, so that a program's open and the few questions
// of a halt or a step do not wait for the table of every function; a user that asks about
// many addresses (a profile, a trace, an export) has it built then.
constexpr U32 kTreeLookupsBeforeTable = 256;

struct RANKED_INTERVAL {
  FUNC_INTERVAL Interval;
  size_t Rank;  // where the tree visit comes to it
};

bool _StartsBefore(const RANKED_INTERVAL& l, const RANKED_INTERVAL& r) { return l.Interval.Start < r.Interval.Start; }

// Appends the intervals of the tree below p to Out in the order of their starts,
// each ranked by where the tree visit (a node's own list, then the left subtree,
// then the right one) comes to it, which is the order in which a visit at any
// address finds those that hold it; Visited counts the intervals visited before.
// A node's list is in the order of the starts; its left subtree's intervals end
// before the node's center, its own start at the center at the latest and its
// right subtree's start after it: the node's list is merged into its left
// subtree's, and its right subtree's follow.
void _RankIntervals(const FUNC_TREE_NODE* p, size_t& Visited, std::vector<RANKED_INTERVAL>& Out) {
  while (p) {
    size_t Rank = Visited;
    Visited += p->Intervals.size();
    const size_t First = Out.size();
    _RankIntervals(p->Left.get(), Visited, Out);
    const size_t Middle = Out.size();
    for (const FUNC_INTERVAL& i : p->Intervals) Out.push_back({i, Rank++});
    if (Middle > First && Middle < Out.size() && _StartsBefore(Out[Middle], Out[Middle - 1])) {
      std::inplace_merge(Out.begin() + static_cast<std::ptrdiff_t>(First),
                         Out.begin() + static_cast<std::ptrdiff_t>(Middle), Out.end(), _StartsBefore);
    }
    p = p->Right.get();
  }
}

// The two answers at an address held by the intervals Holding (any order).
FUNC_STRETCHES::ANSWER _Answer(std::vector<RANKED_INTERVAL>& Holding) {
  if (Holding.empty()) return {0, 0};
  if (Holding.size() > kMostNested) return {kAskTheTree, kAskTheTree};
  std::sort(Holding.begin(), Holding.end(),
            [](const RANKED_INTERVAL& l, const RANKED_INTERVAL& r) { return l.Rank < r.Rank; });
  static thread_local std::vector<FUNC_INTERVAL> Found;
  Found.clear();
  for (const RANKED_INTERVAL& r : Holding) Found.push_back(r.Interval);
  ELFWRAP_OrderFuncsFound(Found);
  static thread_local std::vector<ELF_SYM_HANDLE> Funcs;
  Funcs.clear();
  for (const FUNC_INTERVAL& i : Found) {
    if (ELFWRAP_IsFunction(i.Handle)) Funcs.push_back(i.Handle);
  }
  if (Funcs.empty()) Funcs.push_back(0);
  // One function alone is both answers, whatever it is.
  if (Funcs.size() == 1) return {Funcs.front(), Funcs.front()};
  return {ELFWRAP_PickFuncAtAddr(Funcs.data(), Funcs.size(), false),
          ELFWRAP_PickFuncAtAddr(Funcs.data(), Funcs.size(), true)};
}

// Cuts the code at every start and every end of an interval and works out
// each stretch's answers from the intervals that hold it; neighbouring
// stretches with the same answers become one.
void _BuildStretches(ELFWRAP_STATE& s) {
  FUNC_STRETCHES& t = s.FuncStretches;
  t = FUNC_STRETCHES{};
  t.Built = true;
  std::vector<RANKED_INTERVAL> All;
  All.reserve(FUNCTREE_Count(s.FuncIntervalTree.get()));
  size_t Visited = 0;
  _RankIntervals(s.FuncIntervalTree.get(), Visited, All);
  // Whatever built the tree, the intervals go on in the order of their starts.
  if (!std::is_sorted(All.begin(), All.end(), _StartsBefore)) std::sort(All.begin(), All.end(), _StartsBefore);
  // The starts come in order; the ends do too where no functions nest (inlined
  // copies do), else they are sorted. The inclusive ends lie at most at all ones - 2,
  // so End + 1 never wraps.
  std::vector<U64> Starts, Ends;
  Starts.reserve(All.size() + 1);
  Ends.reserve(All.size());
  Starts.push_back(0);
  for (const RANKED_INTERVAL& r : All) {
    Starts.push_back(r.Interval.Start);
    if (r.Interval.End >= r.Interval.Start) Ends.push_back(r.Interval.End + 1);
  }
  if (!std::is_sorted(Ends.begin(), Ends.end())) std::sort(Ends.begin(), Ends.end());
  std::vector<U64> Cuts(Starts.size() + Ends.size());
  std::merge(Starts.begin(), Starts.end(), Ends.begin(), Ends.end(), Cuts.begin());
  std::vector<U64>().swap(Starts);
  std::vector<U64>().swap(Ends);
  Cuts.erase(std::unique(Cuts.begin(), Cuts.end()), Cuts.end());
  std::vector<RANKED_INTERVAL> Holding, Scratch;
  size_t Next = 0;
  for (const U64 At : Cuts) {
    Holding.erase(std::remove_if(Holding.begin(), Holding.end(),
                                 [At](const RANKED_INTERVAL& r) { return r.Interval.End < At; }),
                  Holding.end());
    for (; Next < All.size() && All[Next].Interval.Start <= At; ++Next) {
      if (All[Next].Interval.End >= At) Holding.push_back(All[Next]);
    }
    // Most of the code lies in one function alone, which is both answers.
    FUNC_STRETCHES::ANSWER a{0, 0};
    if (Holding.size() == 1) {
      const ELF_SYM_HANDLE h = Holding.front().Interval.Handle;
      if (ELFWRAP_IsFunction(h)) a = {h, h};
    } else if (!Holding.empty()) {
      Scratch = Holding;
      a = _Answer(Scratch);
    }
    if (!t.Answers.empty() && t.Answers.back().Inner == a.Inner && t.Answers.back().Outer == a.Outer) continue;
    t.Starts.push_back(At);
    t.Answers.push_back(a);
  }
  t.Starts.shrink_to_fit();
  t.Answers.shrink_to_fit();
}

ELF_SYM_HANDLE _AskTheTree(U64 a, bool Outermost) {
  const ELF_SYM_LIST l = ELFWRAP_FindFuncsAtAddr(a);
  return ELFWRAP_PickFuncAtAddr(l.constData(), static_cast<size_t>(l.size()), Outermost);
}

}  // namespace

ELF_SYM_HANDLE ELFWRAP_PickFuncAtAddr(const ELF_SYM_HANDLE* l, size_t n, bool Outermost) {
  if (!Outermost) {
    for (size_t i = n; i-- > 0;) {
      if (l[i] && ELFWRAP_GetSymTag(l[i]) == DW_TAG_inlined_subroutine) return l[i];
    }
  }
  // Subprograms do not nest: where two hold one address, one overlaps the other (an
  // assembler routine whose recorded size reaches over the routines that follow it, as
  // GNU as writes it before the linker relaxes the code), and the function there is
  // the one that starts last, whichever answer is asked for. Of subprograms starting at
  // one address the list's first is the outermost and its last the innermost.
  const auto IsSubprogram = [](ELF_SYM_HANDLE h) {
    return h && !ELFWRAP_IsElfSymbol(h) && ELFWRAP_GetSymTag(h) == DW_TAG_subprogram;
  };
  ELF_SYM_HANDLE Best = 0;
  U64 BestStart = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!IsSubprogram(l[i])) continue;
    const U64 Start = ELFWRAP_GetSymAddrRange(l[i]).Start;
    if (!Best || Start > BestStart || (Start == BestStart && !Outermost)) {
      Best = l[i];
      BestStart = Start;
    }
  }
  if (Best) return Best;
  return n == 0 ? 0 : (Outermost ? l[0] : l[n - 1]);
}

ELF_SYM_HANDLE ELFWRAP_FindFuncInStretches(U64 a, bool Outermost) {
  ELFWRAP_STATE& s = ELFWRAP_State();
  if (!s.FuncStretches.Built) {
    if (s.FuncStretches.TreeLookups < kTreeLookupsBeforeTable) {
      ++s.FuncStretches.TreeLookups;
      return _AskTheTree(a, Outermost);
    }
    _BuildStretches(s);
  }
  const FUNC_STRETCHES& t = s.FuncStretches;
  // The first stretch starts at 0: the stretch of a is the last one starting at or below it.
  const size_t i = static_cast<size_t>(std::upper_bound(t.Starts.begin(), t.Starts.end(), a) - t.Starts.begin()) - 1;
  const FUNC_STRETCHES::ANSWER& Answer = t.Answers[i];
  if (Answer.Inner == kAskTheTree) return _AskTheTree(a, Outermost);
  return Outermost ? Answer.Outer : Answer.Inner;
}
