/*
 * Builds the static call graph of a program and evaluates how much stack and code a call chain can
 * need. A build frees the old graph, reads or takes a function list, makes one row for each list
 * entry, scans the code of each row for calls and then marks the rows that nothing calls as roots.
 * The graph lives in one static state that all functions share, and its links are symbol numbers
 * that are turned into rows through a lookup table. Totals are not part of the build:
 * CALLGRAPH_ComputeRoot writes them into the rows it reaches, and CALLGRAPH_GetMaxStackPath reads
 * them, so it must run after the evaluation of the same root.
 */
#include "views/profile/CallGraph.h"

#include <algorithm>
#include <iterator>

#include "base/AddrRanges.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/ElfSymbols.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolRelocation.h"
#include "platform/coreplugins/CorePluginApi.h"
#include "target/CoreLayer.h"
#include "target/CoreProgram.h"

namespace {

// Bounds the path searches, because the number of different paths through a graph can grow
// exponentially with its depth.
constexpr U64 kMaxPathSteps = 10000000;
constexpr U32 kSizeMessageFlags = 0x1a;
const char* const kSizeMessage = "function size invalid or exceeding limit for call graph analysis";

// Rows keeps the order of the program's function list, while Funcs holds the entries with a valid
// symbol, sorted by value for binary search. LastRoot is the row evaluated last, whose results the
// rows still hold.
struct CALLGRAPH_STATE {
  std::vector<CALLGRAPH_ROW> Rows;
  std::vector<I32> SymToRow;  // -1 for a symbol without a row
  std::vector<CALLGRAPH_FUNC_SYM> Funcs;  // by address, for the target lookup
  U32 NumCalls = 0;
  U32 NumRoots = 0;
  I32 LastRoot = -1;
  U32 InstAlign = 2;
  bool Translated = false;
  ELF_FILE* pFile = nullptr;
  CALLGRAPH_CALLBACKS Callbacks;
  CALLGRAPH_MSG_FUNC pfMessage = nullptr;
};

CALLGRAPH_STATE& Graph() {
  static CALLGRAPH_STATE s;
  return s;
}

bool IsValidRow(I32 r) { return r >= 0 && r < static_cast<I32>(Graph().Rows.size()); }

// Uses the remainder, so the alignment need not be a power of two. With alignment 2, 0x8001
// becomes 0x8000.
U64 AlignDown(U64 a, U32 Align) { return Align > 1 ? a - a % Align : a; }

U32 CoreInstAlign() {
  const U32 Align = CORE_GetInstAlign();
  return Align > 1 ? Align : 2;
}

// Fills the row's symbol, local stack and code range. A function without a known start leaves
// early and gets neither stack nor range from here.
void SetupRow(CALLGRAPH_ROW& Row, const CALLGRAPH_FUNC_SYM& f) {
  CALLGRAPH_STATE& g = Graph();
  Row.FuncSym = f.Sym;
  if (f.Start == ~0ull) {
    return;
  }
  U64 Start = AlignDown(f.Start, g.InstAlign);
  U64 End = f.End == ~0ull ? f.End : AlignDown(f.End, g.InstAlign);
  I32 Stack = f.FrameSize;
  if (g.Callbacks.pfGetStackUsage) {
    // The larger of the two sources counts, so a frame size of -1 (unknown) survives only if the
    // callback's result is negative too.
    Stack = std::max(Stack, g.Callbacks.pfGetStackUsage(f.Sym));
  }
  Row.LocalStack = Stack;
  // A start at 0 gives an empty range without a message. An empty, reversed or oversized range is
  // reported and emptied as well, so the call scan skips the function but its row stays.
  if (Start == 0) {
    End = 0;
  } else if (!(Start < End && End - Start <= CALLGRAPH_MAX_FUNC_SIZE)) {
    if (g.pfMessage) {
      g.pfMessage(kSizeMessage, kSizeMessageFlags);
    }
    Start = End = 0;
  }
  Row.Start = Start;
  Row.End = End;
}

// Callee is a symbol number, not a row, and -1 stands for a call whose target is unknown. Callees
// and CallSites are parallel: entry i of both describes the same call.
void AddCall(I32 Caller, I32 Callee, U64 Site) {
  CALLGRAPH_STATE& g = Graph();
  const I32 r = CALLGRAPH_GetSymRow(Caller);
  if (r < 0) {
    return;
  }
  CALLGRAPH_ROW& Row = g.Rows[static_cast<size_t>(r)];
  // Both vectors grow in step, to room for 4, 8, 16 and so on, since only the capacity of Callees
  // is tested.
  if (Row.Callees.size() == Row.Callees.capacity()) {
    const size_t Cap = Row.Callees.empty() ? 4 : Row.Callees.capacity() * 2;
    Row.Callees.reserve(Cap);
    Row.CallSites.reserve(Cap);
  }
  Row.Callees.push_back(Callee);
  Row.CallSites.push_back(Site);
  ++g.NumCalls;
}

// The function symbol at or nearest below an address; null for none.
const CALLGRAPH_FUNC_SYM* FindFuncAtOrBelow(U64 Addr) {
  const std::vector<CALLGRAPH_FUNC_SYM>& f = Graph().Funcs;
  // upper_bound gives the first symbol above the address, so the one before it is the match. With
  // symbols at 0x100 and 0x200, 0x180 finds 0x100, and 0x80 finds none.
  auto it = std::upper_bound(f.begin(), f.end(), Addr,
                             [](U64 a, const CALLGRAPH_FUNC_SYM& s) { return a < s.Value; });
  return it == f.begin() ? nullptr : &*(it - 1);
}

void FindCallsOfRow(const CALLGRAPH_ROW& Row, U64 OwnValue) {
  CALLGRAPH_STATE& g = Graph();
  const CALLGRAPH_CALLBACKS& cb = g.Callbacks;
  const I32 Caller = Row.FuncSym;
  for (U64 a = Row.Start; a < Row.End; a = UTIL_StepAddr(a, g.InstAlign, Row.End)) {
    // Only addresses where an instruction starts: the halves of longer
    // instructions and literal data decode as anything.
    const bool IsInst = !cb.pfIsInstAddress || cb.pfIsInstAddress(a);
    if (!IsInst) {
      continue;
    }
    U64 Target = ~0ull;
    // A known target settles the address whether or not pfIsCall would accept it: it counts when
    // it hits the exact value of a symbol, and a jump into the middle of a function is dropped.
    // Without a target the check for an indirect call below decides.
    if (cb.pfGetDirectTarget && cb.pfGetDirectTarget(a, &Target) == 0 && Target != ~0ull) {
      Target = AlignDown(Target, g.InstAlign);
      if (g.Translated) {
        Target = ELF_UntranslateAddr(Target, 1, 0);
      }
      // A transfer to the function's own start is no call, also when another
      // name (an alias) stands at that address.
      const CALLGRAPH_FUNC_SYM* pSym = FindFuncAtOrBelow(Target);
      if (pSym && pSym->Sym != Caller && pSym->Value == Target && Target != OwnValue) {
        AddCall(Caller, pSym->Sym, a);
      }
      continue;
    }
    if (cb.pfIsCall && cb.pfIsCall(a)) {
      AddCall(Caller, -1, a);
    }
  }
}

// Needs the calls of all rows, so it runs last in the build. Two functions that call each other
// are both called, so neither is a root, even if nothing else reaches them.
void MarkRoots() {
  CALLGRAPH_STATE& g = Graph();
  std::vector<U8> Called(g.SymToRow.size(), 0);
  for (const CALLGRAPH_ROW& Row : g.Rows) {
    for (I32 s : Row.Callees) {
      if (s >= 0 && static_cast<size_t>(s) < Called.size()) {
        Called[static_cast<size_t>(s)] = 1;
      }
    }
  }
  g.NumRoots = 0;
  for (CALLGRAPH_ROW& Row : g.Rows) {
    const bool IsCalled = Row.FuncSym >= 0 && static_cast<size_t>(Row.FuncSym) < Called.size() &&
                          Called[static_cast<size_t>(Row.FuncSym)] != 0;
    Row.IsRoot = IsCalled ? 0 : 1;
    g.NumRoots += Row.IsRoot;
  }
}

// Evaluates one node of a call tree: 0 when evaluated, -1 when cut.
int ComputeNode(I32 r, U64& Counter, int Level, int& CallerMaxLevel, U32& CallerFlags, std::vector<U8>& Visited) {
  // The level is recorded before any cut, so a callee that cannot be evaluated still adds to its
  // caller's depth.
  CallerMaxLevel = std::max(CallerMaxLevel, Level);
  // The counter spans the whole evaluation. Once it is used up, each further node is cut, and the
  // callers finish with the maxima found so far.
  if (++Counter > CALLGRAPH_MAX_EVALUATIONS) {
    return -1;
  }
  if (!IsValidRow(r)) {
    CallerFlags |= CALLGRAPH_FLAG_UNKNOWN_CALL;
    return -1;
  }
  if (Level > CALLGRAPH_MAX_LEVEL) {
    CallerFlags |= CALLGRAPH_FLAG_DEPTH_LIMIT;
    return -1;
  }
  // Visited marks just the rows on the current path, as the mark is removed when a node is done. A
  // function reached over two branches is therefore evaluated twice and not taken for recursion.
  if (Visited[static_cast<size_t>(r)]) {
    CallerFlags |= CALLGRAPH_FLAG_RECURSION;
    return -1;
  }
  CALLGRAPH_ROW& Row = Graph().Rows[static_cast<size_t>(r)];
  if (Row.LocalStack < 0) {
    CallerFlags |= CALLGRAPH_FLAG_UNKNOWN_STACK;
  }
  // A leaf keeps its raw local stack, so its total is -1 when that is unknown. In its caller this
  // counts as 0, because the maximum there starts at 0.
  if (Row.Callees.empty()) {
    Row.StackTotal = Row.LocalStack;
    Row.CodeTotal = Row.End - Row.Start;
    Row.Depth = 0;
    return 0;
  }
  Visited[static_cast<size_t>(r)] = 1;
  U32 Flags = Row.LocalStack < 0 ? static_cast<U32>(CALLGRAPH_FLAG_UNKNOWN_STACK) : 0u;
  int MaxLevel = 0;
  I64 MaxStack = 0;
  U64 MaxCode = 0;
  // Stack and code maxima are taken separately and may come from different callees. With a local
  // stack of 16 and callee totals of 40 and 24, the stack total is 56.
  for (size_t i = 0; i < Row.Callees.size(); ++i) {
    const I32 Callee = CALLGRAPH_GetSymRow(Row.Callees[i]);
    if (ComputeNode(Callee, Counter, Level + 1, MaxLevel, Flags, Visited) == 0) {
      const CALLGRAPH_ROW& c = Graph().Rows[static_cast<size_t>(Callee)];
      MaxStack = std::max(MaxStack, c.StackTotal);
      MaxCode = std::max(MaxCode, c.CodeTotal);
    }
  }
  Row.StackTotal = std::max<I64>(Row.LocalStack, 0) + MaxStack;
  Row.CodeTotal = Row.End - Row.Start + MaxCode;
  Row.Flags = Flags;
  // MaxLevel counts from the root, Depth from this node: at level 2 with the deepest node at level
  // 5, the depth is 3.
  Row.Depth = static_cast<U8>(std::max(MaxLevel - Level, 0));
  CallerMaxLevel = std::max(CallerMaxLevel, MaxLevel);
  CallerFlags |= Flags;
  Visited[static_cast<size_t>(r)] = 0;
  return 0;
}

I64 StackTotalOf(I32 r) { return IsValidRow(r) ? Graph().Rows[static_cast<size_t>(r)].StackTotal : 0; }

constexpr U64 kSectionAlloc = 0x2;     // SHF_ALLOC
constexpr U64 kSectionExecInstr = 0x4; // SHF_EXECINSTR

// The end of the code that may follow a function's start: the end of the symbol's own
// section where that holds the start, else of the program's code section that does; the
// start itself (no code) when none holds it.
U64 SectionEndOf(ELF_FILE* pFile, ELF_SYM_HANDLE h, U64 Start) {
  const U32 NumSections = ELF_GetNumSections(pFile);
  // Returning Start means that the section does not hold it, which is unambiguous because a
  // section that does ends above Start. Comparing Start - Addr with Size avoids an overflow of
  // Addr + Size in the test.
  const auto EndIfHolds = [&](U32 n, U64 Flags) {
    const U64 Addr = ELF_GetSectionAddr(pFile, n);
    const U64 Size = ELF_GetSectionSize(pFile, n);
    const bool Holds = (ELF_GetSectionFlags(pFile, n) & Flags) == Flags && Start >= Addr && Start - Addr < Size;
    return Holds ? Addr + Size : Start;
  };
  const I64 Own = ELF_GetSymSectionIndex(h);
  // Index 0 is the undefined section in ELF. It and indexes outside the table lead to the search
  // below, which also demands the executable flag.
  if (Own > 0 && Own < static_cast<I64>(NumSections)) {
    const U64 End = EndIfHolds(static_cast<U32>(Own), kSectionAlloc);
    if (End != Start) {
      return End;
    }
  }
  for (U32 n = 1; n < NumSections; ++n) {
    const U64 End = EndIfHolds(n, kSectionAlloc | kSectionExecInstr);
    if (End != Start) {
      return End;
    }
  }
  return Start;
}

// Cuts a function's range where its section ends. A symbol that claims more than its
// section holds has a size not to be trusted: its code is taken to end where the next
// function starts. (Within the section a range may hold further entry points, as code
// shared by two functions does.)
void ClampRanges(ELF_FILE* pFile, std::vector<CALLGRAPH_FUNC_SYM>* pFuncs) {
  std::vector<U64> Starts;
  for (const CALLGRAPH_FUNC_SYM& f : *pFuncs) {
    if (f.Start != ~0ull) {
      Starts.push_back(f.Start);
    }
  }
  std::sort(Starts.begin(), Starts.end());
  for (CALLGRAPH_FUNC_SYM& f : *pFuncs) {
    if (f.Start == ~0ull || f.End == ~0ull || f.End <= f.Start) {
      continue;
    }
    const U64 SectionEnd = SectionEndOf(pFile, ELF_GetElfSymHandle(pFile, static_cast<U32>(f.Sym)), f.Start);
    if (f.End <= SectionEnd) {
      continue;
    }
    // For a start at 0x100, a claimed end of 0x900, a section end of 0x400 and the next start at
    // 0x180, the end becomes 0x180. upper_bound passes over aliases with the same start, which
    // would otherwise empty the range.
    f.End = SectionEnd;
    const auto Next = std::upper_bound(Starts.begin(), Starts.end(), f.Start);
    if (Next != Starts.end()) {
      f.End = std::min(f.End, *Next);
    }
  }
}

// The function of the graph with this symbol and value; null when the graph has none.
const CALLGRAPH_FUNC_SYM* FindGraphFunc(I32 Sym, U64 Value) {
  const std::vector<CALLGRAPH_FUNC_SYM>& f = Graph().Funcs;
  auto it = std::lower_bound(f.begin(), f.end(), Value,
                             [](const CALLGRAPH_FUNC_SYM& s, U64 a) { return s.Value < a; });
  // Aliases share a value, so the whole run of equal values is searched for the symbol.
  for (; it != f.end() && it->Value == Value; ++it) {
    if (it->Sym == Sym) {
      return &*it;
    }
  }
  return nullptr;
}

int BuildRows(const CALLGRAPH_PROGRAM& Program, const CALLGRAPH_CALLBACKS& Callbacks, ELF_FILE* pFile);

}  // namespace

// The output is reset first, so it is an empty program when there is no file.
bool CALLGRAPH_ReadProgram(ELF_FILE* pFile, CALLGRAPH_PROGRAM* pOut) {
  *pOut = CALLGRAPH_PROGRAM();
  if (!pFile) {
    return false;
  }
  pOut->NumSyms = ELF_GetNumElfSyms(pFile);
  pOut->InstAlign = CoreInstAlign();
  pOut->Translated = ELF_GetNumRelocations() != 0;
  const U32 NumFuncs = ELF_GetFuncIndexSize(pFile);
  pOut->Funcs.reserve(NumFuncs);
  for (U32 i = 0; i < NumFuncs && ELF_IsGuarded(pFile); ++i) {
    CALLGRAPH_FUNC_SYM f;
    const I64 Sym = ELF_GetFuncSymNumber(pFile, i);
    if (Sym >= 0) {
      f.Sym = static_cast<I32>(Sym);
      const ELF_SYM_HANDLE h = ELF_GetElfSymHandle(pFile, static_cast<U32>(Sym));
      f.Value = ELF_GetSymValue(h);
      U64 aRange[2] = {~0ull, ~0ull};
      if (ELF_GetSymRanges(h, 1, aRange) == 1 && aRange[0] != ~0ull) {
        f.Start = aRange[0];
        f.End = aRange[1];
        const I64 Frame = ELF_GetMaxCfaOffsetTranslated(f.Start);
        f.FrameSize = Frame < 0 ? -1 : static_cast<I32>(std::min<I64>(Frame, 0x7FFFFFFF));
      }
    }
    // An index entry without a symbol is added too, which keeps positions in Funcs equal to those
    // in the function index.
    pOut->Funcs.push_back(f);
  }
  ClampRanges(pFile, &pOut->Funcs);
  return true;
}

// The old graph is gone even when this fails with -1 for a null file. The graph borrows pFile and
// does not close it, so the file must outlive the graph.
int CALLGRAPH_Build(ELF_FILE* pFile, const CALLGRAPH_CALLBACKS& Callbacks) {
  CALLGRAPH_Free();
  if (!pFile) {
    return -1;
  }
  ELF_SetCallGraphFile(pFile);
  CALLGRAPH_PROGRAM Program;
  CALLGRAPH_ReadProgram(pFile, &Program);
  return BuildRows(Program, Callbacks, pFile);
}

int CALLGRAPH_BuildFrom(const CALLGRAPH_PROGRAM& Program, const CALLGRAPH_CALLBACKS& Callbacks) {
  CALLGRAPH_Free();
  return BuildRows(Program, Callbacks, nullptr);
}

namespace {

// Expects a freshly freed state, since the function list is appended to Funcs. The settings are
// stored before the first callback runs, because callbacks may read the graph.
int BuildRows(const CALLGRAPH_PROGRAM& Program, const CALLGRAPH_CALLBACKS& Callbacks, ELF_FILE* pFile) {
  CALLGRAPH_STATE& g = Graph();
  g.pFile = pFile;
  g.Callbacks = Callbacks;
  g.InstAlign = Program.InstAlign > 0 ? Program.InstAlign : 2;
  g.Translated = Program.Translated;
  g.Rows.resize(Program.Funcs.size());
  g.SymToRow.assign(Program.NumSyms, -1);
  g.Funcs.reserve(Program.Funcs.size());
  const auto IsValidSym = [&](const CALLGRAPH_FUNC_SYM& f) { return f.Sym >= 0 && static_cast<U32>(f.Sym) < Program.NumSyms; };
  // The stack usage of a row is read while the row is set up, through the sorted list.
  std::copy_if(Program.Funcs.begin(), Program.Funcs.end(), std::back_inserter(g.Funcs), IsValidSym);
  // The stable sort keeps aliases in program order, and the target lookup then picks the last of
  // them.
  std::stable_sort(g.Funcs.begin(), g.Funcs.end(),
                   [](const CALLGRAPH_FUNC_SYM& a, const CALLGRAPH_FUNC_SYM& b) { return a.Value < b.Value; });
  for (size_t i = 0; i < Program.Funcs.size(); ++i) {
    const CALLGRAPH_FUNC_SYM& f = Program.Funcs[i];
    if (!IsValidSym(f)) {
      // The row stays as a placeholder, because the call scan below pairs row i with entry i of
      // the program.
      g.Rows[i].FuncSym = -1;
      continue;
    }
    SetupRow(g.Rows[i], f);
    g.SymToRow[static_cast<size_t>(f.Sym)] = static_cast<I32>(i);
  }
  g.NumCalls = 0;
  for (size_t i = 0; i < g.Rows.size(); ++i) {
    if (g.Rows[i].FuncSym >= 0) {
      FindCallsOfRow(g.Rows[i], Program.Funcs[i].Value);
    }
  }
  MarkRoots();
  return 0;
}

}  // namespace

// The message function outlives the graph. Each build starts with this call and would otherwise
// lose it before it can report a bad size.
void CALLGRAPH_Free() {
  CALLGRAPH_STATE& g = Graph();
  const CALLGRAPH_MSG_FUNC pfMessage = g.pfMessage;
  g = CALLGRAPH_STATE();
  g.pfMessage = pfMessage;
}

void CALLGRAPH_SetMessageFunc(CALLGRAPH_MSG_FUNC pfMessage) { Graph().pfMessage = pfMessage; }

// Returns -1 when this root was the last one evaluated and its results still stand, else 0, also
// for an invalid row. Roots share rows, so evaluating another root overwrites totals of common
// callees.
int CALLGRAPH_ComputeRoot(I32 r) {
  CALLGRAPH_STATE& g = Graph();
  if (r == g.LastRoot && r >= 0) {
    return -1;
  }
  g.LastRoot = r;
  if (!IsValidRow(r)) {
    return 0;
  }
  std::vector<U8> Visited(g.Rows.size(), 0);
  CALLGRAPH_ROW& Row = g.Rows[static_cast<size_t>(r)];
  Row.EvalCount = 0;
  Row.Depth = 0;
  Row.Flags = 0;
  U64 Counter = 0;
  int MaxLevel = 0;
  U32 Flags = 0;
  ComputeNode(r, Counter, 0, MaxLevel, Flags, Visited);
  Row.EvalCount = Counter;
  Row.Depth = static_cast<U8>(MaxLevel);
  // The flags come from the local variable because a leaf reports an unknown stack to its caller
  // without storing it in its own row.
  Row.Flags = Flags;
  return 0;
}

// Depth-first search that returns the number of rows on the path, or 0 for none. The entries are
// filled in on the way back: for A, B, C the innermost call returns 3, then C goes to index 2 and
// B to index 1. A path has at most MaxLen - 1 rows, and this limit together with the shared
// counter ends the walk through cycles.
int CALLGRAPH_FindPath(I32 From, I32 To, int Level, U64* pCounter, int MaxLen, I32* paOut) {
  if (!IsValidRow(From) || Level >= MaxLen - 1 || *pCounter > kMaxPathSteps) {
    return 0;
  }
  if (Level == 0) {
    paOut[0] = From;
  }
  if (From == To) {
    return Level + 1;
  }
  const CALLGRAPH_ROW& Row = Graph().Rows[static_cast<size_t>(From)];
  for (I32 Sym : Row.Callees) {
    const I32 Callee = CALLGRAPH_GetSymRow(Sym);
    if (Callee == From) {
      continue;
    }
    ++*pCounter;
    const int n = CALLGRAPH_FindPath(Callee, To, Level + 1, pCounter, MaxLen, paOut);
    if (n > 0) {
      paOut[Level + 1] = Callee;
      return n;
    }
  }
  return 0;
}

// Returns -1 when there are no callees at all, and CALLGRAPH_ALL_SKIPPED when each one is unknown
// or excluded. On equal values the first callee stays.
I32 CALLGRAPH_GetMaxCallee(I32 r, I64 (*pfValue)(I32 Row), int Count, const I32* paExcluded) {
  if (!IsValidRow(r) || Graph().Rows[static_cast<size_t>(r)].Callees.empty()) {
    return -1;
  }
  I32 Best = CALLGRAPH_ALL_SKIPPED;
  I64 BestValue = 0;
  for (I32 Sym : Graph().Rows[static_cast<size_t>(r)].Callees) {
    if (Sym < 0) {
      continue;
    }
    const I32 Callee = CALLGRAPH_GetSymRow(Sym);
    if (Callee < 0 || std::find(paExcluded, paExcluded + Count, Callee) != paExcluded + Count) {
      continue;
    }
    const I64 v = pfValue(Callee);
    if (Best == CALLGRAPH_ALL_SKIPPED || v > BestValue) {
      Best = Callee;
      BestValue = v;
    }
  }
  return Best;
}

// Follows the callee with the largest stack total step by step, so it depends on the totals and
// depth of a preceding evaluation. paOut needs room for CALLGRAPH_MAX_PATH rows.
int CALLGRAPH_GetMaxStackPath(I32 r, I32* paOut) {
  if (!IsValidRow(r)) {
    return 0;
  }
  paOut[0] = r;
  const CALLGRAPH_ROW& Row = Graph().Rows[static_cast<size_t>(r)];
  if (Row.Depth == 0) {
    return 1;
  }
  paOut[1] = CALLGRAPH_GetMaxCallee(r, StackTotalOf, 1, paOut);
  if (paOut[1] < 0) {
    return 1;
  }
  const int Limit = std::min(Row.Depth + 1, CALLGRAPH_MAX_PATH);
  int Len = 2;
  U64 Counter = 0;
  while (Len < Limit && IsValidRow(paOut[Len - 1]) && ++Counter <= kMaxPathSteps) {
    // All rows already on the path are excluded, which keeps a recursive chain from going round.
    const I32 Next = CALLGRAPH_GetMaxCallee(paOut[Len - 1], StackTotalOf, Len, paOut);
    if (Next < 0) {
      break;
    }
    paOut[Len++] = Next;
  }
  return Len;
}

// Adds up the stack pointer changes in address order, without following branches, and returns the
// peak. Changes of -8, -16 and +24 give sums of 8, 24 and 0, so the result is 24.
I32 CALLGRAPH_GetFuncStackUsage(I32 Sym) {
  ELF_FILE* pFile = Graph().pFile ? Graph().pFile : ELF_GetProgramFile();
  if (!pFile || Sym < 0) {
    return 0;
  }
  const ELF_SYM_HANDLE h = ELF_GetElfSymHandle(pFile, static_cast<U32>(Sym));
  const U64 Start = ELF_GetSymValue(h);
  const U64 Size = ELF_GetSymSize(h);
  if (h == 0 || Start == ~0ull || Size > CALLGRAPH_MAX_FUNC_SIZE) {
    return 0;
  }
  // The pass ends where the function's section ends, and within the graph where the
  // function's range was cut.
  U64 End = std::min(Start + Size, SectionEndOf(pFile, h, Start));
  if (const CALLGRAPH_FUNC_SYM* f = FindGraphFunc(Sym, Start); f && f->Start != ~0ull && f->End != ~0ull) {
    End = std::min(End, std::max(f->End, Start));
  }
  const U32 Align = CoreInstAlign();
  I64 Sum = 0;
  I64 Result = 0;
  for (U64 a = AlignDown(Start, Align); a < End; a = UTIL_StepAddr(a, Align, End)) {
    INST_INFO Info{};
    if (!CORE_IsInstAddress(a) || CORE_GetInstInfoEx(a, &Info) != 0) {
      continue;
    }
    if (Info.SpDelta != 0) {
      Sum -= Info.SpDelta;
      Result = std::max(Result, Sum);
    }
  }
  return static_cast<I32>(std::min<I64>(Result, 0x7FFFFFFF));
}

I32 CALLGRAPH_CbGetStackUsage(I32 Sym) { return CALLGRAPH_GetFuncStackUsage(Sym); }

I32 CALLGRAPH_GetNumRows() { return static_cast<I32>(Graph().Rows.size()); }

// The pointer goes stale when the graph is freed or built again.
CALLGRAPH_ROW* CALLGRAPH_GetRow(I32 r) { return IsValidRow(r) ? &Graph().Rows[static_cast<size_t>(r)] : nullptr; }

// Accepts entries of Callees as they are: the -1 of an unknown target gives row -1.
I32 CALLGRAPH_GetSymRow(I32 Sym) {
  const CALLGRAPH_STATE& g = Graph();
  if (Sym < 0 || static_cast<size_t>(Sym) >= g.SymToRow.size()) {
    return -1;
  }
  const I32 r = g.SymToRow[static_cast<size_t>(Sym)];
  return IsValidRow(r) ? r : -1;
}

U32 CALLGRAPH_GetNumCalls() { return Graph().NumCalls; }

U32 CALLGRAPH_GetNumRoots() { return Graph().NumRoots; }

// Null without a graph and after CALLGRAPH_BuildFrom, which has no file.
ELF_FILE* CALLGRAPH_GetProgramFile() { return Graph().pFile; }
