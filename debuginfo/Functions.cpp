#include "debuginfo/Functions.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/AddrRanges.h"
#include "debuginfo/DieAccess.h"
#include "debuginfo/LazyIndexes.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/ProgramImage.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolScopes.h"
#include "debuginfo/SymbolSrcLocs.h"

namespace {

constexpr U32 TAG_INLINED = 0x1D;

// A code range: non-empty and not below the program image's lowest run address.
bool _IsCode(const CAddrRange& r) { return r.Size != 0 && r.Start >= PROGIMG_Get().GetLowestRunAddr(); }

// Whether an inlined copy lies in a function that the linker removed: its
// outermost function starts at address 0 where the program has no function
// symbol (the debug information of removed code keeps addresses from 0). The
// walk follows the copies the code lies in, not the scopes of the function it
// was inlined from (those of an abstract origin have no address).
bool _InRemovedFunc(ELF_SYM_HANDLE x) {
  ELF_SYM_HANDLE Outer = x;
  for (int Depth = 0; Outer && ELFWRAP_GetSymTag(Outer) == TAG_INLINED && Depth < 64; ++Depth) {
    Outer = ELF_GetInlineCaller(Outer);
  }
  if (Outer && ELFWRAP_GetSymTag(Outer) != DW_TAG_subprogram) return false;
  if (!Outer || ELFWRAP_GetSymAddrRange(Outer).Start != 0) return false;
  return ELFWRAP_State().ElfFuncsAtZero.isEmpty();
}

// The code range of entry i of FuncList, as the functions list found it.
CAddrRange _FuncListRange(qsizetype i) {
  const ELFWRAP_STATE& s = ELFWRAP_State();
  if (s.FuncListRanges.size() == static_cast<size_t>(s.FuncList.size())) return s.FuncListRanges[static_cast<size_t>(i)];
  return ELFWRAP_GetSymAddrRange(s.FuncList[i]);
}

U64 _IntervalEnd(const CAddrRange& r) {
  // Inclusive end start + size - 2, as the function tree keeps it.
  const U64 Sum = r.Start + r.Size;
  return Sum < r.Start ? ~0ull - 2 : Sum - 2;
}

// All pieces of a symbol's code; the first range alone when the reader
// gives no pieces (an ELF symbol, a relocated view).
QAddrRanges _CodePieces(ELF_SYM_HANDLE h, const CAddrRange& First) {
  // First is the symbol's cached range: with one range read, the pieces
  // are that range, and the reader need not be asked again.
  if (!ELFWRAP_State().SeveralRangeSyms.count(h)) return {First};
  QAddrRanges p = ELFWRAP_GetSymCodePieces(h);
  if (p.isEmpty() || p.first().Start != First.Start) p = {First};
  return p;
}

void _BuildNode(FUNC_TREE_NODE& Node, std::vector<FUNC_INTERVAL>& List, int Allowance, size_t Threshold) {
  if (Allowance <= 1 || List.size() < Threshold) {
    Node.Intervals = std::move(List);
    Node.Center = Node.Intervals.empty() ? 0 : Node.Intervals[Node.Intervals.size() / 2].Start;
    return;
  }
  Node.Center = List[List.size() / 2].Start;
  // Each part gets room for exactly its intervals, and the list is freed
  // before the parts are split in turn: the tree is built in little more
  // memory than it takes.
  size_t NumLeft = 0;
  size_t NumRight = 0;
  for (const FUNC_INTERVAL& i : List) {
    NumLeft += i.End < Node.Center ? 1 : 0;
    NumRight += i.Start > Node.Center && !(i.End < Node.Center) ? 1 : 0;
  }
  std::vector<FUNC_INTERVAL> Left, Right;
  Left.reserve(NumLeft);
  Right.reserve(NumRight);
  Node.Intervals.reserve(List.size() - NumLeft - NumRight);
  for (const FUNC_INTERVAL& i : List) {
    if (i.End < Node.Center) {
      Left.push_back(i);
    } else if (i.Start > Node.Center) {
      Right.push_back(i);
    } else {
      Node.Intervals.push_back(i);
    }
  }
  std::vector<FUNC_INTERVAL>().swap(List);
  if (!Left.empty()) {
    Node.Left = std::make_unique<FUNC_TREE_NODE>();
    _BuildNode(*Node.Left, Left, Allowance - 1, Threshold);
  }
  if (!Right.empty()) {
    Node.Right = std::make_unique<FUNC_TREE_NODE>();
    _BuildNode(*Node.Right, Right, Allowance - 1, Threshold);
  }
}

}  // namespace

std::unique_ptr<FUNC_TREE_NODE> FUNCTREE_Build(std::vector<FUNC_INTERVAL> List, int DepthLimit, size_t Threshold) {
  auto Root = std::make_unique<FUNC_TREE_NODE>();
  std::stable_sort(List.begin(), List.end(), [](const FUNC_INTERVAL& a, const FUNC_INTERVAL& b) { return a.Start < b.Start; });
  _BuildNode(*Root, List, DepthLimit, Threshold);
  return Root;
}

void FUNCTREE_Collect(const FUNC_TREE_NODE* p, U64 a, std::vector<FUNC_INTERVAL>& Out) {
  // A leaf's center is only its middle interval's start; its list is scanned whole.
  while (p) {
    if (!p->Intervals.empty() && a >= p->Intervals.front().Start) {
      for (const FUNC_INTERVAL& i : p->Intervals) {
        if (i.Start > a) break;
        if (a <= i.End) Out.push_back(i);
      }
    }
    if (p->Left && a <= p->Center) FUNCTREE_Collect(p->Left.get(), a, Out);
    p = (p->Right && a >= p->Center) ? p->Right.get() : nullptr;
  }
}

void FUNCTREE_ForEach(const FUNC_TREE_NODE* p, const std::function<void(const FUNC_INTERVAL&)>& Fn) {
  while (p) {
    for (const FUNC_INTERVAL& i : p->Intervals) Fn(i);
    FUNCTREE_ForEach(p->Left.get(), Fn);
    p = p->Right.get();
  }
}

size_t FUNCTREE_Count(const FUNC_TREE_NODE* p) {
  size_t n = 0;
  while (p) {
    n += p->Intervals.size() + FUNCTREE_Count(p->Left.get());
    p = p->Right.get();
  }
  return n;
}

void ELFWRAP_BuildInlineInstances() {
  ELFWRAP_STATE& s = ELFWRAP_State();
  std::vector<ELF_SYM_HANDLE> Mapped;
  for (ELF_SYM_HANDLE x : s.InlineList) {
    if (!x) continue;
    const ELF_SYM_HANDLE Origin = ELF_NavigateSym(ELF_NavAbstractOrigin, x);
    const CAddrRange r = ELFWRAP_GetSymAddrRange(x);
    if (!_IsCode(r) || _InRemovedFunc(x)) continue;
    if (!s.InlineInstances.Contains(Origin)) s.InlineOrigins.push_back(Origin);
    s.InlineInstances.Insert(Origin, x);
    Mapped.push_back(x);
  }
  // The copies left for their call lines, in the same order.
  s.InlineList = QList<ELF_SYM_HANDLE>(Mapped.begin(), Mapped.end());
}

void ELFWRAP_MapInlineCallAddrs() {
  ELFWRAP_STATE& s = ELFWRAP_State();
  // In the order the call lines were entered: a line's address is a row of
  // it when the line table or a call line entered before names it there.
  for (const auto& [Key, a] : s.InlineCallAddrs) {
    bool IsRow = false;
    const auto Addr = a;  // copied: clang before version 16 cannot capture a structured binding
    s.SrcLocAddrs.ForEachValue(Key, [&](U64 r) { IsRow = IsRow || r == Addr; });
    if (!IsRow) s.InlineCallLineAddrs.insert({Key, a});
    s.SrcLocAddrs.Insert(Key, a);
  }
  decltype(s.InlineCallAddrs)().swap(s.InlineCallAddrs);
}

void ELFWRAP_MapInlineCallLocations() {
  ELFWRAP_STATE& s = ELFWRAP_State();
  const U32 Align = std::max<U32>(1, PROGIMG_Get().GetMinInstAlignment());
  const CAddrArray& Mapped = s.MappedAddrs();  // sorted by the line map
  for (ELF_SYM_HANDLE x : s.InlineList) {
    const CSrcLoc Call = ELFWRAP_GetInlineCallSrcLoc(x);
    if (Call.Line == 0 || Call.File == 0 || Call.File == 0xFFFFFFFFu) continue;
    // Only addresses of the line map take the call's line: a walk over its
    // sorted addresses, so that a corrupt range of any size costs no more
    // than the program's code.
    for (const CAddrRange& p : _CodePieces(x, ELFWRAP_GetSymAddrRange(x))) {
      const U64 End = p.End();
      auto it = Mapped.begin() + static_cast<std::ptrdiff_t>(Mapped.LowerBound(0, Mapped.size(), p.Start - p.Start % Align));
      for (; it != Mapped.end() && *it < End; ++it) {
        if (*it % Align != 0) continue;
        s.AddrSrcLocs.Insert(*it, Call);
        s.InlineCallAddrs.emplace_back(SRCLINE_Key(Call), *it);
      }
    }
  }
  s.InlineList.clear();
}

void ELFWRAP_BuildFuncList() {
  ELFWRAP_STATE& s = ELFWRAP_State();
  // Functions are chosen per full start address, the first of the largest
  // where several start together; functions known only by their inlined
  // instances per name, compared by the name itself.
  struct CANDIDATE {
    U64 Start;
    U64 Size;
    ELF_SYM_HANDLE Handle;
  };
  std::vector<CANDIDATE> ByStart;
  std::vector<std::string> NameOrder;
  std::unordered_map<std::string, ELF_SYM_HANDLE> ByName;
  const U64 LowestRun = PROGIMG_Get().GetLowestRunAddr();
  ByStart.reserve(static_cast<size_t>(s.DwarfFuncList.size() + s.ElfFuncCandidates.size()));
  // The ranges of the inlined copies are asked for below and again by the
  // steps that follow (those of ELF symbols and of functions with a range
  // of their own are answered without the cache).
  s.SymRangeCache.reserve(s.SymRangeCache.size() + static_cast<size_t>(s.InlineList.size()));
  for (ELF_SYM_HANDLE f : s.DwarfFuncList) {
    if (!f) continue;
    if (!s.InlineInstances.Contains(f)) {
      const CAddrRange r = ELFWRAP_GetSymAddrRange(f);
      if (!_IsCode(r) || r.Start == 0) continue;
      ByStart.push_back({r.Start, r.Size, f});
    } else {
      bool AnyCode = false;
      for (ELF_SYM_HANDLE x : s.InlineInstances.Values(f)) {
        const CAddrRange r = ELFWRAP_GetSymAddrRange(x);
        if (_IsCode(r) && r.Start != 0) {
          AnyCode = true;
          break;
        }
      }
      if (!AnyCode) continue;
      const char* sName = ELF_GetSymName(f);
      const std::string Name = sName ? sName : "";
      if (!ByName.count(Name)) NameOrder.push_back(Name);
      ByName[Name] = f;
    }
  }
  s.DwarfFuncList.clear();
  // ELF function symbols come after every DWARF function: they win a start
  // address only by a larger size.
  for (ELF_SYM_HANDLE e : s.ElfFuncCandidates) {
    const CAddrRange r = ELFWRAP_GetSymAddrRange(e);
    // A function symbol at 0 is real code (removed code leaves no symbols):
    // the start-up code of a part whose ROM starts at 0.
    if (r.Start < LowestRun || r.Size == 0) continue;
    ByStart.push_back({r.Start, r.Size, e});
  }
  s.ElfFuncCandidates.clear();
  // In the order of their start addresses; at each, the first of the largest.
  std::stable_sort(ByStart.begin(), ByStart.end(), [](const CANDIDATE& a, const CANDIDATE& b) {
    return a.Start != b.Start ? a.Start < b.Start : a.Size > b.Size;
  });
  s.FuncList.clear();
  s.FuncList.reserve(static_cast<qsizetype>(ByStart.size() + NameOrder.size()));
  s.FuncListRanges.clear();
  s.FuncListRanges.reserve(ByStart.size() + NameOrder.size());
  for (size_t i = 0; i < ByStart.size(); ++i) {
    if (i != 0 && ByStart[i].Start == ByStart[i - 1].Start) continue;
    s.FuncList.append(ByStart[i].Handle);
    s.FuncListRanges.push_back({ByStart[i].Start, ByStart[i].Size});
  }
  for (const std::string& n : NameOrder) {
    s.FuncList.append(ByName[n]);
    s.FuncListRanges.push_back(ELFWRAP_GetSymAddrRange(ByName[n]));
  }
}

void ELFWRAP_BuildFuncTree() {
  ELFWRAP_STATE& s = ELFWRAP_State();
  s.FuncIntervals.clear();
  s.FuncIntervals.reserve(static_cast<size_t>(s.FuncList.size()) + s.InlineInstances.NumValues());
  // One interval per piece of code, so that every piece of an inlined copy
  // or of a split function is found.
  auto Add = [&](ELF_SYM_HANDLE h, const CAddrRange& r) {
    if (!_IsCode(r)) return;
    for (const CAddrRange& p : _CodePieces(h, r)) {
      if (_IsCode(p)) s.FuncIntervals.push_back({p.Start, _IntervalEnd(p), h});
    }
  };
  // The listed functions matter only for inlined copies below.
  const bool HasInlined = !s.InlineOrigins.empty();
  std::unordered_set<ELF_SYM_HANDLE> Listed;
  if (HasInlined) Listed.reserve(static_cast<size_t>(s.FuncList.size()));
  for (qsizetype i = 0; i < s.FuncList.size(); ++i) {
    const ELF_SYM_HANDLE f = s.FuncList[i];
    if (!ELFWRAP_IsFunction(f)) continue;
    Add(f, _FuncListRange(i));
    if (!HasInlined) continue;
    for (ELF_SYM_HANDLE x : s.InlineInstances.Values(f)) Add(x, ELFWRAP_GetSymAddrRange(x));
    Listed.insert(f);
  }
  // The functions list names an inlined function once per name; the copies
  // of the other functions of that name are found as well, and so are the
  // copies of functions the list leaves out (a lambda's operator() is
  // artificial): their code is theirs, wherever they were inlined.
  for (ELF_SYM_HANDLE o : s.InlineOrigins) {
    if (Listed.count(o)) continue;
    for (ELF_SYM_HANDLE x : s.InlineInstances.Values(o)) Add(x, ELFWRAP_GetSymAddrRange(x));
  }
  // The tree holds the intervals from here on: the list is not kept beside it.
  s.FuncIntervalTree = FUNCTREE_Build(std::move(s.FuncIntervals));
  std::vector<FUNC_INTERVAL>().swap(s.FuncIntervals);
  s.FuncStretches = FUNC_STRETCHES{};
}

void ELFWRAP_OrderFuncsFound(std::vector<FUNC_INTERVAL>& Found) {
  if (Found.size() < 2) return;
  // Outer functions first: an inlined copy can have the very ranges of the copy it
  // lies in (a function inlined into a function that was itself inlined), so the
  // nesting orders them, and the start where the nesting is the same. The
  // entries of one file that hold one address lie one in the other, so the
  // entries before one in its file are the ones it lies in.
  static thread_local std::vector<std::pair<int, size_t>> Order;
  Order.clear();
  // The file slot and the entry's offset, as the handle carries them.
  const auto DieOf = [](ELF_SYM_HANDLE h) { return std::make_pair((h >> 49) & 3, h & ELF_DIE_OFFSET_MASK); };
  for (size_t i = 0; i < Found.size(); ++i) {
    int Depth = 0;
    const ELF_SYM_HANDLE h = Found[i].Handle;
    if (!ELFWRAP_IsElfSymbol(h)) {
      const auto Own = DieOf(h);
      for (const FUNC_INTERVAL& o : Found) {
        if (o.Handle == h || ELFWRAP_IsElfSymbol(o.Handle)) continue;
        const auto Other = DieOf(o.Handle);
        if (Other.first == Own.first && Other.second < Own.second) ++Depth;
      }
    }
    Order.emplace_back(Depth, i);
  }
  std::stable_sort(Order.begin(), Order.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
  static thread_local std::vector<FUNC_INTERVAL> Sorted;
  Sorted.clear();
  for (const auto& o : Order) Sorted.push_back(Found[o.second]);
  Found.swap(Sorted);
}

ELF_SYM_LIST ELFWRAP_FindFuncsAtAddr(U64 a) {
  ELFWRAP_LOCK();
  ELFWRAP_STATE& s = ELFWRAP_State();
  if (s.FuncsAtAddr.Contains(a)) return s.FuncsAtAddr.Values(a);
  // Kept from one question to the next: most addresses are asked once.
  static thread_local std::vector<FUNC_INTERVAL> Found;
  Found.clear();
  FUNCTREE_Collect(s.FuncIntervalTree.get(), a, Found);
  ELFWRAP_OrderFuncsFound(Found);
  for (auto it = Found.rbegin(); it != Found.rend(); ++it) {
    if (ELFWRAP_IsFunction(it->Handle)) s.FuncsAtAddr.Insert(a, it->Handle);
  }
  if (!s.FuncsAtAddr.Contains(a)) s.FuncsAtAddr.Insert(a, 0);
  return s.FuncsAtAddr.Values(a);
}

void ELFWRAP_BuildFileFuncs() {
  ELFWRAP_STATE& s = ELFWRAP_State();
  s.FileFuncEntries.clear();
  // Sized once for every function and inlined copy: tables grown step by step
  // leave each smaller one behind in the heap, which the open holds until it ends.
  size_t Count = static_cast<size_t>(s.FuncList.size());
  for (ELF_SYM_HANDLE o : s.InlineOrigins) Count += s.InlineInstances.Count(o);
  s.FileFuncEntries.reserve(Count);
  s.FileFuncs.ReserveValues(s.FileFuncs.NumValues() + Count);
  auto Enter = [&](ELF_SYM_HANDLE h, const CAddrRange& r) {
    if (r.Start == ~0ull) return;
    const U32 File = ELFWRAP_GetAddrSrcFileId(r.Start);
    if (File == 0xFFFFFFFFu) return;
    s.FileFuncs.Insert(File, h);
    s.FileFuncEntries.push_back({File, ELFWRAP_GetSymTag(h) == TAG_INLINED, r});
  };
  for (qsizetype i = 0; i < s.FuncList.size(); ++i) Enter(s.FuncList[i], _FuncListRange(i));
  for (ELF_SYM_HANDLE o : s.InlineOrigins) {
    for (ELF_SYM_HANDLE x : s.InlineInstances.Values(o)) Enter(x, ELFWRAP_GetSymAddrRange(x));
  }
}

void ELFWRAP_BuildFileRanges() {
  ELFWRAP_STATE& s = ELFWRAP_State();
  // The code ranges of each file's functions, inlined copies left out: from
  // the entries as the open entered them, else from the table.
  std::unordered_map<U32, QAddrRanges> ByFile;
  if (!s.FileFuncEntries.empty()) {
    for (const ELFWRAP_STATE::FILE_FUNC& e : s.FileFuncEntries) {
      if (!e.Inlined) ByFile[e.File].append(e.Range);
    }
  } else {
    for (U32 File : s.SrcFileOrder) {
      s.FileFuncs.ForEachValue(File, [&](ELF_SYM_HANDLE h) {
        if (ELFWRAP_GetSymTag(h) != TAG_INLINED) ByFile[File].append(ELFWRAP_GetSymAddrRange(h));
      });
    }
  }
  for (U32 File : s.SrcFileOrder) {
    const auto It = ByFile.find(File);
    if (It == ByFile.end() || It->second.isEmpty()) {
      s.FileAddrRange[File] = CAddrRange{};
      s.FileAddrRanges[File] = QAddrRanges{};
      continue;
    }
    QAddrRanges& Ranges = It->second;
    if (Ranges.size() > 1) UTIL_MergeAddressRanges(Ranges, 0);
    s.FileAddrRange[File] = CAddrRange{Ranges.first().Start, Ranges.last().End() - Ranges.first().Start};
    s.FileAddrRanges[File] = Ranges;
  }
}

U64 ELFWRAP_GetFileCodeSize(U32 File) {
  ELFWRAP_LOCK();
  ELFWRAP_STATE& s = ELFWRAP_State();
  auto it = s.FileAddrRanges.find(File);
  if (it == s.FileAddrRanges.end()) return 0;
  U64 Sum = 0;
  for (const CAddrRange& r : it->second) Sum += r.Size;
  return Sum;
}
