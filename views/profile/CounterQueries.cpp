#include "views/profile/CounterQueries.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <map>
#include <span>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/IntervalTree.h"
#include "base/Log.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SymbolDatabase.h"
#include "gui/Theme.h"
#include "platform/coreplugins/CorePluginApi.h"
#include "target/CoreLayer.h"
#include "target/CoreProgram.h"
#include "views/profile/CodeAnalysis.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr QRgb kNoColor = 0xFF000000;

enum RESULT_KINDS : int { RESULT_FETCH, RESULT_SKIP, RESULT_COVERED_LINES, RESULT_COVERED_INSTS, RESULT_COVERAGE, NUM_RESULTS };

typedef std::pair<U64, U64> RANGE_KEY;

struct RANGE_KEY_HASH {
  size_t operator()(const RANGE_KEY& k) const {
    return (static_cast<U32>(k.first) + 713u) * 31u + static_cast<U32>(k.second);
  }
};

struct RANGE_LAYOUT;

// The five results of one range, each valid on its own, and the range's layout once
// looked up (the layouts outlive it or drop the link). Results of one whole walk over a
// range with its layout follow later changes of its counters (IsTracked): what the walk
// counted per line and the instructions that leave the range partly covered are kept for
// that, so that new statistics add their differences in place of a walk.
struct RANGE_RESULTS {
  U64 aValue[NUM_RESULTS] = {};
  U8 ValidMask = 0;
  bool IsTracked = false;
  const RANGE_LAYOUT* pLayout = nullptr;
  U64 NumPartial = 0;  // instructions not fetched, conditional ones that always or never held
  std::vector<U32> LineCovered;  // per line slot of the layout: its covered instructions
};

// What the code of a range is, independent of the counters: per aligned address whether an
// instruction starts there, whether it is conditional, and the source line it counts for
// (an index into the range's distinct line numbers), with each line's instruction count.
enum LAYOUT_FLAGS : U8 { LAYOUT_INST = 1, LAYOUT_CONDITIONAL = 2 };
constexpr U32 kNoLine = ~0u;

struct RANGE_LAYOUT {
  std::vector<U8> Flags;
  std::vector<U32> LineSlots;
  std::vector<U32> LineInsts;
  std::vector<U32> Insts;  // the positions (in Flags) where an instruction starts
};

struct COUNTER_CACHES {
  // The results stay where they are until the caches are emptied (the map's nodes do not
  // move): the interval tree's entries and the callers' links point at them.
  std::unordered_map<RANGE_KEY, RANGE_RESULTS, RANGE_KEY_HASH> Results;
  std::unordered_set<RANGE_KEY, RANGE_KEY_HASH> Registered;
  INTERVAL_TREE Tree{0, nullptr};
  U64 Generation = 1;  // counts the emptyings: a link of another generation points nowhere
  std::unordered_map<RANGE_KEY, RANGE_LAYOUT, RANGE_KEY_HASH> Layouts;
};

COUNTER_CACHES& Caches() {
  static COUNTER_CACHES s_Caches;
  return s_Caches;
}

U64 AlignDown(U64 a) { return a - a % ANALYSIS_GetInstAlignment(); }

U32 MinInstLen() {
  const U32 n = CORE_GetStaticInfo().MinInstLen;
  return n ? n : 2;
}

// Ranges of more than four bytes keep their results.
bool IsKeptRange(U64 Start, U64 End) { return End > Start && End - Start > 4; }

bool Cached(int Kind, U64 Start, U64 End, U64* pOut) {
  if (!IsKeptRange(Start, End)) return false;
  const auto& m = Caches().Results;
  const auto it = m.find({Start, End});
  if (it == m.end() || !(it->second.ValidMask & (1u << Kind))) return false;
  *pOut = it->second.aValue[Kind];
  return true;
}

// Records a range in the registry; the tree's entry carries the range's results, so that a
// change finds them without a look-up.
void RegisterRange(U64 Start, U64 End, RANGE_RESULTS* pResults) {
  COUNTER_CACHES& c = Caches();
  if (c.Registered.insert({Start, End}).second) AVL_InsertWithData(&c.Tree, Start, End, pResults);
}

// The cached results of a range (kept), registered for the invalidation on first use.
RANGE_RESULTS& ResultsOf(U64 Start, U64 End) {
  const auto Found = Caches().Results.try_emplace({Start, End});
  if (Found.second) RegisterRange(Start, End, &Found.first->second);
  return Found.first->second;
}

void Store(int Kind, U64 Start, U64 End, U64 Value) {
  if (IsKeptRange(Start, End)) {
    RANGE_RESULTS& r = ResultsOf(Start, End);
    r.aValue[Kind] = Value;
    r.ValidMask |= static_cast<U8>(1u << Kind);
  }
}

INST_INFO InstInfo(U64 Addr) {
  INST_INFO Info{};
  CORE_GetInstInfoEx(Addr, &Info);
  return Info;
}

// A line entry with a line and a real file.
bool IsValidLineEntry(const CSrcLoc& Loc) { return Loc.IsValid(); }

CSrcLoc LineEntryAt(U64 Addr) {
  ELFWRAP_LOCK();
  return ELFWRAP_GetAddrSrcLoc(Addr);
}

bool IsCovered(EXEC_STATES State, bool Conditional) {
  return State == EXEC_STATE_PARTLY_EXECUTED || (!Conditional && State == EXEC_STATE_ALWAYS_EXECUTED);
}

EXEC_STATES StateOf(U64 f, U64 s) {
  if (f == 0) return EXEC_STATE_NOT_FETCHED;
  if (s >= f) return EXEC_STATE_NEVER_EXECUTED;
  return s == 0 ? EXEC_STATE_ALWAYS_EXECUTED : EXEC_STATE_PARTLY_EXECUTED;
}

U64 CoverageOf(U64 FetchSum, U64 NumPartial) {
  return FetchSum == 0 ? COVERAGE_NONE : NumPartial != 0 ? COVERAGE_PARTIAL : COVERAGE_FULL;
}

// The layout of [Start, End) (needs the core support plug-in), made on first use and kept
// until the caches are emptied for other code.
const RANGE_LAYOUT& LayoutOf(U64 Start, U64 End) {
  auto& m = Caches().Layouts;
  const auto it = m.find({Start, End});
  if (it != m.end()) return it->second;
  RANGE_LAYOUT& l = m[{Start, End}];
  const U32 Align = ANALYSIS_GetInstAlignment();
  std::map<U32, U32> Slots;  // line number -> slot
  CSrcLoc Last;
  for (U64 a = AlignDown(Start); a < End; a = UTIL_StepAddr(a, Align, End)) {
    U8 Flags = 0;
    U32 Slot = kNoLine;
    if (CORE_IsInstAddress(a)) {
      Flags |= LAYOUT_INST;
      l.Insts.push_back(static_cast<U32>(l.Flags.size()));
      if (InstInfo(a).Flags & INST_FLAG_CONDITIONAL) Flags |= LAYOUT_CONDITIONAL;
      // Code without a line of its own counts for the last line met before it.
      CSrcLoc Loc = LineEntryAt(a);
      if (!IsValidLineEntry(Loc)) Loc = Last;
      if (IsValidLineEntry(Loc)) {
        Last = Loc;
        const auto Found = Slots.emplace(Loc.Line, static_cast<U32>(Slots.size()));
        Slot = Found.first->second;
        if (Found.second) l.LineInsts.push_back(0);
        ++l.LineInsts[Slot];
      }
    }
    l.Flags.push_back(Flags);
    l.LineSlots.push_back(Slot);
  }
  return l;
}

// The counters of a standing set with its loaded partner from the halfword of Addr on:
// read in place where the set alone holds them together, zeros where no set holds any
// (then *pIsZero is set), else added up in *pOut.
const U64* ReadCombined(int SetPos, U64 Addr, U64 n, std::vector<U64>* pOut, std::vector<U64>* pTemp,
                        bool* pIsZero) {
  *pIsZero = false;
  const EXECCNT_SET Live = EXECCNT_GetSet(SetPos);
  const int Partner = SetPos == EXECCNT_FETCH ? EXECCNT_FETCH_LOADED : EXECCNT_SKIP_LOADED;
  const EXECCNT_SET Loaded = EXECCNT_GetSet(Partner);
  const bool WithLoaded = Loaded && !EXECCNT_IsEmpty(Loaded);
  if (!WithLoaded) {
    if (const U64* p = EXECCNT_PeekCounts(Live, Addr, n)) return p;
    if (!Live || EXECCNT_IsEmpty(Live)) {
      // Zeros kept from one call to the next: never written.
      static std::vector<U64> s_Zeros;
      if (s_Zeros.size() < n) s_Zeros.resize(n);
      *pIsZero = true;
      return s_Zeros.data();
    }
  }
  pOut->resize(n);
  EXECCNT_ReadCounts(Live, Addr, n, pOut->data());
  if (WithLoaded) {
    pTemp->resize(n);
    EXECCNT_ReadCounts(Loaded, Addr, n, pTemp->data());
    for (U64 i = 0; i < n; ++i) (*pOut)[i] += (*pTemp)[i];
  }
  return pOut->data();
}

// The sum of n counters Step apart (a plain run where instructions may start at every
// halfword).
U64 SumEvery(const U64* p, U64 n, U64 Step) {
  U64 Sum = 0;
  if (Step == 1) {
    for (U64 i = 0; i < n; ++i) Sum += p[i];
  } else {
    for (U64 k = 0, i = 0; k < n; ++k, i += Step) Sum += p[i];
  }
  return Sum;
}

// Every counter result of a range in one walk: the fetch and skip sums, the covered
// instructions and, with the core support plug-in, the covered lines and the coverage
// state (not for a range at address 0). Only for ranges that are cached (longer than 4
// bytes and within the size limit) while both live sets exist. Returns the results kept.
void ComputeRangeResultsInto(U64 Start, U64 End, RANGE_RESULTS& r);

const RANGE_RESULTS& ComputeRangeResults(U64 Start, U64 End) {
  RANGE_RESULTS& r = ResultsOf(Start, End);
  ComputeRangeResultsInto(Start, End, r);
  return r;
}

// The same into the range's results, found by the caller.
void ComputeRangeResultsInto(U64 Start, U64 End, RANGE_RESULTS& r) {
  const U32 Align = ANALYSIS_GetInstAlignment();
  const U64 First = AlignDown(Start);
  const U64 NumAddrs = (End - First + Align - 1) / Align;
  const U64 NumHalfwords = ((First + (NumAddrs - 1) * Align) >> 1) - (First >> 1) + 1;
  static std::vector<U64> s_Fetch, s_Skip, s_Temp;
  bool FetchIsZero = false, SkipIsZero = false;
  const U64* paFetch = ReadCombined(EXECCNT_FETCH, First, NumHalfwords, &s_Fetch, &s_Temp, &FetchIsZero);
  const U64* paSkip = ReadCombined(EXECCNT_SKIP, First, NumHalfwords, &s_Skip, &s_Temp, &SkipIsZero);
  const bool WithCode = CORE_IsInitialized();
  if (WithCode && !r.pLayout) r.pLayout = &LayoutOf(Start, End);
  const RANGE_LAYOUT* pLayout = WithCode ? r.pLayout : nullptr;
  static std::vector<U32> s_LineCovered;
  if (pLayout) s_LineCovered.assign(pLayout->LineInsts.size(), 0);
  // The counter of the k-th address: halfwords apart by the alignment.
  const U64 Step = Align >> 1;
  U64 FetchSum = 0, SkipSum = 0, CoveredInsts = 0;
  U64 NumPartial = 0;
  // A fetched address counts as covered by its state; where no instruction starts there
  // (as far as the layout knows), its condition is asked for as the single query does.
  const auto CountStray = [&](U64 k, U64 f, U64 sk) {
    const EXEC_STATES State = StateOf(f, sk);
    const bool Cond = (State == EXEC_STATE_NEVER_EXECUTED || State == EXEC_STATE_ALWAYS_EXECUTED) &&
                      ANALYSIS_IsConditionalInst(First + k * Align);
    CoveredInsts += IsCovered(State, Cond) ? 1 : 0;
  };
  if (!pLayout) {
    for (U64 k = 0, i = 0; k < NumAddrs; ++k, i += Step) {
      FetchSum += paFetch[i];
      SkipSum += paSkip[i];
      if (paFetch[i] != 0) CountStray(k, paFetch[i], paSkip[i]);
    }
  } else {
    FetchSum = FetchIsZero ? 0 : SumEvery(paFetch, NumAddrs, Step);
    SkipSum = SkipIsZero ? 0 : SumEvery(paSkip, NumAddrs, Step);
    // The instructions; an instruction not fetched leaves the range partly covered.
    const U8* paFlags = pLayout->Flags.data();
    const U32* paSlots = pLayout->LineSlots.data();
    U64 InstFetchSum = 0;
    for (const U32 k : pLayout->Insts) {
      const U64 i = k * Step;
      const U64 f = paFetch[i];
      InstFetchSum += f;
      if (f == 0) {
        ++NumPartial;
        continue;
      }
      const EXEC_STATES State = StateOf(f, paSkip[i]);
      const bool Cond = (paFlags[k] & LAYOUT_CONDITIONAL) != 0;
      const bool Covered = IsCovered(State, Cond);
      CoveredInsts += Covered ? 1 : 0;
      if (Covered && paSlots[k] != kNoLine) ++s_LineCovered[paSlots[k]];
      // A conditional instruction leaves the range partly covered only when its condition
      // always failed or always held.
      if (Cond && (State == EXEC_STATE_NEVER_EXECUTED || State == EXEC_STATE_ALWAYS_EXECUTED)) ++NumPartial;
    }
    // Fetches elsewhere (the counters are unsigned: equal sums leave none).
    if (InstFetchSum != FetchSum) {
      for (U64 k = 0, i = 0; k < NumAddrs; ++k, i += Step) {
        if (paFetch[i] != 0 && !(paFlags[k] & LAYOUT_INST)) CountStray(k, paFetch[i], paSkip[i]);
      }
    }
  }
  r.aValue[RESULT_FETCH] = FetchSum;
  r.aValue[RESULT_SKIP] = SkipSum;
  r.aValue[RESULT_COVERED_INSTS] = CoveredInsts;
  r.ValidMask |= (1u << RESULT_FETCH) | (1u << RESULT_SKIP) | (1u << RESULT_COVERED_INSTS);
  r.IsTracked = false;
  if (!pLayout) return;
  U64 CoveredLines = 0;
  for (size_t l = 0; l < s_LineCovered.size(); ++l) CoveredLines += s_LineCovered[l] == pLayout->LineInsts[l] ? 1 : 0;
  r.aValue[RESULT_COVERED_LINES] = CoveredLines;
  r.ValidMask |= 1u << RESULT_COVERED_LINES;
  if (Start != 0) {
    r.aValue[RESULT_COVERAGE] = CoverageOf(FetchSum, NumPartial);
    r.ValidMask |= 1u << RESULT_COVERAGE;
  }
  // The walk reads the counters from the aligned start: a range that starts there follows
  // the changes of exactly the counters it read.
  r.IsTracked = First == Start;
  r.NumPartial = NumPartial;
  r.LineCovered = s_LineCovered;
}

// Whether a range's results come from the one walk above (cached ranges while both live
// sets exist; the callers have checked the size limit).
bool TakesOneWalk(U64 Start, U64 End) {
  return IsKeptRange(Start, End) && EXECCNT_GetSet(EXECCNT_FETCH) && EXECCNT_GetSet(EXECCNT_SKIP);
}

// The loaded set added to a standing live set, -1 for none.
int LoadedPartnerOf(int SetPos) {
  return SetPos == EXECCNT_FETCH ? EXECCNT_FETCH_LOADED : SetPos == EXECCNT_SKIP ? EXECCNT_SKIP_LOADED : -1;
}

// The sum of the counters of a set with its loaded partner, address by address.
U64 PlainSum(int SetPos, U64 Start, U64 End) {
  const int Partner = LoadedPartnerOf(SetPos);
  const EXECCNT_SET Live = EXECCNT_GetSet(SetPos);
  const EXECCNT_SET Loaded = Partner >= 0 ? EXECCNT_GetSet(Partner) : nullptr;
  const U64 Align = ANALYSIS_GetInstAlignment();
  const U64 First = AlignDown(Start);
  if (End > First && (!Loaded || EXECCNT_IsEmpty(Loaded))) {
    // The live set alone: its counters read in place where they lie together (a few words
    // of data, mostly), none where it holds none.
    const U64 NumAddrs = (End - First + Align - 1) / Align;
    const U64 NumHalfwords = ((First + (NumAddrs - 1) * Align) >> 1) - (First >> 1) + 1;
    if (const U64* p = EXECCNT_PeekCounts(Live, First, NumHalfwords)) return SumEvery(p, NumAddrs, Align >> 1);
    if (!Live || EXECCNT_IsEmpty(Live)) return 0;
  }
  U64 Sum = 0;
  for (U64 a = AlignDown(Start); a < End; a = UTIL_StepAddr(a, Align, End)) {
    Sum += (Live ? EXECCNT_GetCount(Live, a) : 0) + (Loaded ? EXECCNT_GetCount(Loaded, a) : 0);
  }
  return Sum;
}

// The sum of one set pair's counters over a range (cached).
U64 RangeSum(int SetPos, int Kind, U64 Start, U64 End) {
  if (!EXECCNT_GetSet(SetPos) || Start == ~0ull || End < Start || ANALYSIS_CheckSizeLimit(End - Start)) return 0;
  if (Start == End) End = UTIL_StepAddr(Start, MinInstLen(), ~0ull);
  U64 Sum = 0;
  if (Cached(Kind, Start, End, &Sum)) return Sum;
  if (TakesOneWalk(Start, End)) {
    ComputeRangeResults(Start, End);
    if (Cached(Kind, Start, End, &Sum)) return Sum;
  }
  Sum = PlainSum(SetPos, Start, End);
  Store(Kind, Start, End, Sum);
  return Sum;
}

}  // namespace

bool ANALYSIS_CheckSizeLimit(U64 Size) {
  if (Size <= ANALYSIS_MAX_PROFILE_SIZE) return false;
  LogWarning(QStringLiteral("code profile analysis aborted prematurely: byte size limit exceeded"));
  return true;
}

U64 ANALYSIS_GetFetchCountAt(int SetPos, U64 Addr) {
  const int Partner = LoadedPartnerOf(SetPos);
  const EXECCNT_SET Live = EXECCNT_GetSet(SetPos);
  const EXECCNT_SET Loaded = Partner >= 0 ? EXECCNT_GetSet(Partner) : nullptr;
  return (Live ? EXECCNT_GetCount(Live, Addr) : 0) + (Loaded ? EXECCNT_GetCount(Loaded, Addr) : 0);
}

U64 ANALYSIS_GetTotalFetchCount() {
  return EXECCNT_GetTotal(EXECCNT_GetSet(EXECCNT_FETCH)) + EXECCNT_GetTotal(EXECCNT_GetSet(EXECCNT_FETCH_LOADED));
}

U64 ANALYSIS_GetExecCount(U64 Addr) {
  if (Addr == ~0ull) return 0;
  const U64 f = ANALYSIS_GetFetchCountAt(EXECCNT_FETCH, Addr);
  const U64 s = ANALYSIS_GetFetchCountAt(EXECCNT_SKIP, Addr);
  return f > s ? f - s : 0;
}

EXEC_STATES ANALYSIS_GetExecState(U64 Addr) {
  const U64 f = ANALYSIS_GetFetchCountAt(EXECCNT_FETCH, Addr);
  const U64 s = ANALYSIS_GetFetchCountAt(EXECCNT_SKIP, Addr);
  if (f == 0) return EXEC_STATE_NOT_FETCHED;
  if (s >= f) return EXEC_STATE_NEVER_EXECUTED;
  return s == 0 ? EXEC_STATE_ALWAYS_EXECUTED : EXEC_STATE_PARTLY_EXECUTED;
}

bool ANALYSIS_IsConditionalInst(U64 Addr) { return (InstInfo(Addr).Flags & INST_FLAG_CONDITIONAL) != 0; }

bool ANALYSIS_IsNopInst(U64 Addr) { return CORE_IsInstAddress(Addr) && (InstInfo(Addr).Flags & INST_FLAG_NOP) != 0; }

bool ANALYSIS_IsInstCovered(U64 Addr) {
  const EXEC_STATES State = ANALYSIS_GetExecState(Addr);
  if (State == EXEC_STATE_PARTLY_EXECUTED) return true;
  return !ANALYSIS_IsConditionalInst(Addr) && State == EXEC_STATE_ALWAYS_EXECUTED;
}

U64 ANALYSIS_GetFetchCount(U64 Start, U64 End) { return RangeSum(EXECCNT_FETCH, RESULT_FETCH, Start, End); }

U64 ANALYSIS_GetNotExecCount(U64 Start, U64 End) { return RangeSum(EXECCNT_SKIP, RESULT_SKIP, Start, End); }

U64 ANALYSIS_GetExecCountOfRange(U64 Start, U64 End) {
  if (Start == ~0ull || End < Start || ANALYSIS_CheckSizeLimit(End - Start)) return 0;
  if (Start == End) End = UTIL_StepAddr(Start, MinInstLen(), ~0ull);
  const U64 f = ANALYSIS_GetFetchCount(Start, End);
  const U64 s = ANALYSIS_GetNotExecCount(Start, End);
  return f > s ? f - s : 0;
}

U64 ANALYSIS_GetCoveredInstCount(U64 Start, U64 End) {
  if (!EXECCNT_GetSet(EXECCNT_FETCH) || Start == ~0ull || End < Start || ANALYSIS_CheckSizeLimit(End - Start)) return 0;
  if (Start == End) End = UTIL_StepAddr(Start, MinInstLen(), ~0ull);
  U64 n = 0;
  if (Cached(RESULT_COVERED_INSTS, Start, End, &n)) return n;
  if (TakesOneWalk(Start, End)) {
    ComputeRangeResults(Start, End);
    if (Cached(RESULT_COVERED_INSTS, Start, End, &n)) return n;
  }
  const U32 Align = ANALYSIS_GetInstAlignment();
  for (U64 a = AlignDown(Start); a < End; a = UTIL_StepAddr(a, Align, End)) n += ANALYSIS_IsInstCovered(a) ? 1 : 0;
  Store(RESULT_COVERED_INSTS, Start, End, n);
  return n;
}

U64 ANALYSIS_GetCoveredLineCount(U64 Start, U64 End) {
  if (Start == ~0ull || End < Start || ANALYSIS_CheckSizeLimit(End - Start)) return 0;
  if (Start == End) {
    End = UTIL_StepAddr(Start, MinInstLen(), ~0ull);
  } else if (!CORE_IsInitialized()) {
    return 0;
  }
  U64 n = 0;
  if (Cached(RESULT_COVERED_LINES, Start, End, &n)) return n;
  if (TakesOneWalk(Start, End) && CORE_IsInitialized()) {
    ComputeRangeResults(Start, End);
    if (Cached(RESULT_COVERED_LINES, Start, End, &n)) return n;
  }
  std::map<U32, std::pair<U64, U64>> Lines;  // line -> {instructions, covered}
  CSrcLoc Last;
  const U32 Align = ANALYSIS_GetInstAlignment();
  for (U64 a = AlignDown(Start); a < End; a = UTIL_StepAddr(a, Align, End)) {
    if (!CORE_IsInstAddress(a)) continue;
    CSrcLoc Loc = LineEntryAt(a);
    if (!IsValidLineEntry(Loc)) {
      if (!IsValidLineEntry(Last)) continue;
      Loc = Last;
    }
    Last = Loc;
    auto& c = Lines[Loc.Line];
    ++c.first;
    if (ANALYSIS_IsInstCovered(a)) ++c.second;
  }
  for (const auto& l : Lines) n += l.second.first == l.second.second ? 1 : 0;
  Store(RESULT_COVERED_LINES, Start, End, n);
  return n;
}

void ANALYSIS_GetRangeFigures(U64 Start, U64 End, ANALYSIS_RANGE_FIGURES* pOut, ANALYSIS_RESULTS_LINK* pLink) {
  // One look into the cache when the range's results are all there; else, where one walk
  // gives them all, that walk.
  constexpr U8 kNeeded =
      (1u << RESULT_FETCH) | (1u << RESULT_SKIP) | (1u << RESULT_COVERED_INSTS) | (1u << RESULT_COVERED_LINES);
  const RANGE_RESULTS* pResults = nullptr;
  if (Start != ~0ull && End > Start && End - Start <= ANALYSIS_MAX_PROFILE_SIZE && TakesOneWalk(Start, End) &&
      CORE_IsInitialized()) {
    // One look-up, whether the results are kept or walked for; none where the caller's link
    // still leads to them.
    COUNTER_CACHES& c = Caches();
    const bool Linked = pLink && pLink->pResults && pLink->Generation == c.Generation && pLink->Start == Start &&
                        pLink->End == End;
    RANGE_RESULTS& r = Linked ? *static_cast<RANGE_RESULTS*>(pLink->pResults) : ResultsOf(Start, End);
    if (pLink) *pLink = ANALYSIS_RESULTS_LINK{&r, c.Generation, Start, End};
    if ((r.ValidMask & kNeeded) != kNeeded) ComputeRangeResultsInto(Start, End, r);
    pResults = &r;
  } else if (IsKeptRange(Start, End)) {
    const auto& m = Caches().Results;
    const auto it = m.find({Start, End});
    if (it != m.end() && (it->second.ValidMask & kNeeded) == kNeeded) pResults = &it->second;
  }
  if (pResults) {
    const U64* a = pResults->aValue;
    pOut->FetchCount = a[RESULT_FETCH];
    pOut->ExecCount = a[RESULT_FETCH] > a[RESULT_SKIP] ? a[RESULT_FETCH] - a[RESULT_SKIP] : 0;
    pOut->CoveredInstCount = a[RESULT_COVERED_INSTS];
    pOut->CoveredLineCount = a[RESULT_COVERED_LINES];
    return;
  }
  pOut->FetchCount = ANALYSIS_GetFetchCount(Start, End);
  pOut->ExecCount = ANALYSIS_GetExecCountOfRange(Start, End);
  pOut->CoveredInstCount = ANALYSIS_GetCoveredInstCount(Start, End);
  pOut->CoveredLineCount = ANALYSIS_GetCoveredLineCount(Start, End);
}

U64 ANALYSIS_GetFetchCountOfRanges(const QAddrRanges& Ranges) {
  // Ranges of a few words (literal pools, mostly) are summed in place: a look-up of their
  // kept results, or a walk that keeps them, costs more than their counters.
  constexpr U64 kPlainSumBytes = 32;
  const bool HasSet = EXECCNT_GetSet(EXECCNT_FETCH) != nullptr;
  U64 Sum = 0;
  for (const CAddrRange& r : Ranges) {
    const bool Plain = HasSet && r.Start != ~0ull && r.Size != 0 && r.Size <= kPlainSumBytes && r.End() > r.Start;
    Sum += Plain ? PlainSum(EXECCNT_FETCH, r.Start, r.End()) : ANALYSIS_GetFetchCount(r.Start, r.End());
  }
  return Sum;
}

U64 ANALYSIS_GetFetchedInstCount(const CAddrRange& Range) {
  if (Range.Start == ~0ull || Range.IsEmpty()) return 0;
  if (ANALYSIS_CheckSizeLimit(Range.Size)) return 0;
  if (Range.Size == 0) return IsValidLineEntry(LineEntryAt(Range.Start)) ? 1 : 0;
  U64 n = 0;
  const U32 Align = ANALYSIS_GetInstAlignment();
  const U64 End = Range.End();
  for (U64 a = AlignDown(Range.Start); a < End; a = UTIL_StepAddr(a, Align, End)) {
    n += ANALYSIS_GetFetchCountAt(EXECCNT_FETCH, a) != 0 ? 1 : 0;
  }
  return n;
}

U64 ANALYSIS_GetFetchedInstCountOfRanges(const QAddrRanges& Ranges) {
  U64 n = 0;
  for (const CAddrRange& r : Ranges) n += ANALYSIS_GetFetchedInstCount(r);
  return n;
}

U64 ANALYSIS_GetFetchedLineCountOfRanges(const QAddrRanges& Ranges) {
  std::set<U32> Lines;
  for (const CAddrRange& r : Ranges) {
    if (r.Start == ~0ull || r.IsEmpty()) return 0;
    if (ANALYSIS_CheckSizeLimit(r.Size)) return 0;
    if (r.Size == 0) return IsValidLineEntry(LineEntryAt(r.Start)) ? 1 : 0;
    const U32 Align = ANALYSIS_GetInstAlignment();
    const U64 End = r.End();
    for (U64 a = AlignDown(r.Start); a < End; a = UTIL_StepAddr(a, Align, End)) {
      if (ANALYSIS_GetFetchCountAt(EXECCNT_FETCH, a) == 0) continue;
      const CSrcLoc Loc = LineEntryAt(a);
      if (IsValidLineEntry(Loc)) Lines.insert(Loc.Line);
    }
  }
  return Lines.size();
}

COVERAGE_STATES ANALYSIS_GetRangeCoverage(U64 Start, U64 End) {
  if (Start == 0 || Start == ~0ull || End < Start || ANALYSIS_CheckSizeLimit(End - Start) || !CORE_IsInitialized()) {
    return COVERAGE_NONE;
  }
  U64 v = 0;
  if (Cached(RESULT_COVERAGE, Start, End, &v)) return static_cast<COVERAGE_STATES>(v);
  if (TakesOneWalk(Start, End)) {
    ComputeRangeResults(Start, End);
    if (Cached(RESULT_COVERAGE, Start, End, &v)) return static_cast<COVERAGE_STATES>(v);
  }
  COVERAGE_STATES State = COVERAGE_NONE;
  if (ANALYSIS_GetFetchCount(Start, End) != 0) {
    State = COVERAGE_FULL;
    const U32 Align = ANALYSIS_GetInstAlignment();
    for (U64 a = AlignDown(Start); a < End && State == COVERAGE_FULL; a = UTIL_StepAddr(a, Align, End)) {
      if (!CORE_IsInstAddress(a)) continue;
      const EXEC_STATES s = ANALYSIS_GetExecState(a);
      if (s == EXEC_STATE_NOT_FETCHED ||
          (ANALYSIS_IsConditionalInst(a) && (s == EXEC_STATE_NEVER_EXECUTED || s == EXEC_STATE_ALWAYS_EXECUTED))) {
        State = COVERAGE_PARTIAL;
      }
    }
  }
  Store(RESULT_COVERAGE, Start, End, State);
  return State;
}

QRgb ANALYSIS_GetInstCoverageColor(U64 Addr) {
  const EXEC_STATES s = ANALYSIS_GetExecState(Addr);
  if (s == EXEC_STATE_NOT_FETCHED) return kNoColor;
  const bool Bad = ANALYSIS_IsConditionalInst(Addr) && (s == EXEC_STATE_NEVER_EXECUTED || s == EXEC_STATE_ALWAYS_EXECUTED);
  return GUI_GetColor(Bad ? COLOR_EXEC_PROFILE_BAD_INSTR : COLOR_EXEC_PROFILE_GOOD_INSTR).rgba();
}

QRgb ANALYSIS_GetCoverageColor(U64 Start, U64 End) {
  if (Start == End) return ANALYSIS_GetInstCoverageColor(Start);
  switch (ANALYSIS_GetRangeCoverage(Start, End)) {
    case COVERAGE_FULL: return GUI_GetColor(COLOR_EXEC_PROFILE_GOOD_INSTR).rgba();
    case COVERAGE_PARTIAL: return GUI_GetColor(COLOR_EXEC_PROFILE_BAD_INSTR).rgba();
    default: return kNoColor;
  }
}

namespace {

// The address ranges of counter changes in the order they came; a position counts the
// entries ever added. Positions before KnownFrom saw changes that were not logged.
struct CHANGE_LOG {
  std::vector<std::pair<U64, U64>> Entries;
  U64 Base = 0;  // the position of the first entry
  U64 KnownFrom = 0;
  U64 ResetAt = ~0ull;  // where every counter was 0 (~0: not known)
};
constexpr size_t kMaxChangeLogEntries = 65536;

CHANGE_LOG& ChangeLog() {
  static CHANGE_LOG s_Log;
  return s_Log;
}

void LogAnyChange() {
  CHANGE_LOG& l = ChangeLog();
  l.Base += l.Entries.size() + 1;
  l.Entries.clear();
  l.KnownFrom = l.Base;
  l.ResetAt = ~0ull;
}

void LogChange(U64 Start, U64 End) {
  CHANGE_LOG& l = ChangeLog();
  if (l.Entries.size() >= kMaxChangeLogEntries) {
    LogAnyChange();
    return;
  }
  l.Entries.emplace_back(Start, End);
}

// One changed address with its live counters before and after, where they are known.
struct COUNTER_CHANGE {
  U64 Addr = 0;
  U64 OldFetch = 0;
  U64 NewFetch = 0;
  U64 OldSkip = 0;
  U64 NewSkip = 0;
};

// Whether an instruction with these counts (the live and loaded ones added) is covered, and
// whether it leaves its range partly covered, as the walk over a range counts them.
bool CountsAsCovered(U64 f, U64 s, bool Conditional) { return f != 0 && IsCovered(StateOf(f, s), Conditional); }
bool CountsAsPartial(U64 f, U64 s, bool Conditional) {
  if (f == 0) return true;
  const EXEC_STATES State = StateOf(f, s);
  return Conditional && (State == EXEC_STATE_NEVER_EXECUTED || State == EXEC_STATE_ALWAYS_EXECUTED);
}

// A fetched address where no instruction starts: covered by its state, its condition asked
// for only where the state depends on it (as the walk does).
bool StrayCountsAsCovered(U64 Addr, U64 f, U64 s) {
  if (f == 0) return false;
  const EXEC_STATES State = StateOf(f, s);
  const bool Cond =
      (State == EXEC_STATE_NEVER_EXECUTED || State == EXEC_STATE_ALWAYS_EXECUTED) && ANALYSIS_IsConditionalInst(Addr);
  return IsCovered(State, Cond);
}

// What following changes needs to know once for all ranges: the alignment of the walks and
// the loaded sets that add to the live counters.
struct FOLLOW_CONTEXT {
  U64 Align = 2;
  EXECCNT_SET FetchLoaded = nullptr;  // null where the set holds no counter
  EXECCNT_SET SkipLoaded = nullptr;
};

FOLLOW_CONTEXT MakeFollowContext() {
  FOLLOW_CONTEXT c;
  c.Align = ANALYSIS_GetInstAlignment();
  for (EXECCNT_SET* p : {&c.FetchLoaded, &c.SkipLoaded}) {
    const EXECCNT_SET Set = EXECCNT_GetSet(p == &c.FetchLoaded ? EXECCNT_FETCH_LOADED : EXECCNT_SKIP_LOADED);
    *p = Set && !EXECCNT_IsEmpty(Set) ? Set : nullptr;
  }
  return c;
}

// Adds to a tracked range's results what the changes (ascending, all inside the range)
// change: the same results as a new walk over the range.
void FollowChanges(const FOLLOW_CONTEXT& c, U64 Start, RANGE_RESULTS& r, const COUNTER_CHANGE* p,
                   const COUNTER_CHANGE* pEnd) {
  const RANGE_LAYOUT& l = *r.pLayout;
  const U64 Align = c.Align;
  U64* a = r.aValue;
  for (; p < pEnd; ++p) {
    // Counters between the addresses the walk reads (halfwords of a 4-byte alignment).
    const U64 Offset = p->Addr - Start;
    const U64 k = Align == 2 ? Offset >> 1 : Offset / Align;
    if (Align != 2 && Offset % Align != 0) continue;
    if (k >= l.Flags.size()) continue;
    const U64 lf = c.FetchLoaded ? EXECCNT_GetCount(c.FetchLoaded, p->Addr) : 0;
    const U64 ls = c.SkipLoaded ? EXECCNT_GetCount(c.SkipLoaded, p->Addr) : 0;
    const U64 of = p->OldFetch + lf, nf = p->NewFetch + lf;
    const U64 os = p->OldSkip + ls, ns = p->NewSkip + ls;
    // Unsigned sums: the difference wraps and the sum comes out right.
    a[RESULT_FETCH] += nf - of;
    a[RESULT_SKIP] += ns - os;
    const U8 Flags = l.Flags[k];
    if (!(Flags & LAYOUT_INST)) {
      const bool Was = StrayCountsAsCovered(p->Addr, of, os);
      const bool Is = StrayCountsAsCovered(p->Addr, nf, ns);
      if (Was != Is) a[RESULT_COVERED_INSTS] += Is ? 1 : ~0ull;
      continue;
    }
    const bool Cond = (Flags & LAYOUT_CONDITIONAL) != 0;
    const bool WasPartial = CountsAsPartial(of, os, Cond);
    const bool IsPartial = CountsAsPartial(nf, ns, Cond);
    if (WasPartial != IsPartial) r.NumPartial += IsPartial ? 1 : ~0ull;
    const bool Was = CountsAsCovered(of, os, Cond);
    const bool Is = CountsAsCovered(nf, ns, Cond);
    if (Was == Is) continue;
    a[RESULT_COVERED_INSTS] += Is ? 1 : ~0ull;
    const U32 Slot = l.LineSlots[k];
    if (Slot == kNoLine) continue;
    const bool LineWasCovered = r.LineCovered[Slot] == l.LineInsts[Slot];
    r.LineCovered[Slot] += Is ? 1 : ~0u;
    const bool LineIsCovered = r.LineCovered[Slot] == l.LineInsts[Slot];
    if (LineWasCovered != LineIsCovered) a[RESULT_COVERED_LINES] += LineIsCovered ? 1 : ~0ull;
  }
  if (r.ValidMask & (1u << RESULT_COVERAGE)) a[RESULT_COVERAGE] = CoverageOf(a[RESULT_FETCH], r.NumPartial);
}

// Tells the cached results of every registered range that contains one of the changed
// addresses (ascending): the addresses are taken in clusters, each asked of the interval
// tree once. With the counters before and after (WithCounts), tracked results take the
// differences; all others are dropped.
void InvalidateAddresses(std::span<const COUNTER_CHANGE> Changes, bool WithCounts) {
  COUNTER_CACHES& c = Caches();
  if (Changes.empty()) return;
  // Logged in finer pieces than the tree is asked in: the log tells the code profile which
  // functions to look at again.
  constexpr U64 kLogGap = 64;
  for (size_t First = 0; First < Changes.size();) {
    size_t Last = First;
    while (Last + 1 < Changes.size() && Changes[Last + 1].Addr - Changes[Last].Addr <= kLogGap) ++Last;
    LogChange(Changes[First].Addr, Changes[Last].Addr + 1);
    First = Last + 1;
  }
  if (!c.Tree.pRoot) return;
  constexpr U64 kClusterGap = 0x1000;
  // Kept with its capacity: new statistics come several times a second.
  static INTERVAL_ARRAY Found{0, 0, nullptr};
  const FOLLOW_CONTEXT Follow = MakeFollowContext();
  for (size_t First = 0; First < Changes.size();) {
    size_t Last = First;
    while (Last + 1 < Changes.size() && Changes[Last + 1].Addr - Changes[Last].Addr <= kClusterGap) ++Last;
    Found.Count = 0;
    AVL_FindOverlaps(c.Tree.pRoot, Changes[First].Addr, Changes[Last].Addr, &Found);
    const COUNTER_CHANGE* pBegin = Changes.data() + First;
    const COUNTER_CHANGE* pEnd = Changes.data() + Last + 1;
    // The tree finds the ranges by ascending start: the first change of each follows the
    // one of the range before.
    const COUNTER_CHANGE* pFirst = pBegin;
    U64 LastStart = 0;
    for (U64 i = 0; i < Found.Count; ++i) {
      const INTERVAL& Range = Found.paItems[i];
      // The changes of the cluster with Range.Start <= a < Range.End.
      if (Range.Start < LastStart) pFirst = pBegin;
      LastStart = Range.Start;
      while (pFirst != pEnd && pFirst->Addr < Range.Start) ++pFirst;
      if (pFirst == pEnd || pFirst->Addr >= Range.End) continue;
      RANGE_RESULTS& r = *static_cast<RANGE_RESULTS*>(Range.pData);
      if (WithCounts && r.IsTracked && r.pLayout) {
        const COUNTER_CHANGE* pLast = pFirst;
        while (pLast != pEnd && pLast->Addr < Range.End) ++pLast;
        FollowChanges(Follow, Range.Start, r, pFirst, pLast);
        continue;
      }
      // Kept with no valid result: the range stays registered and is filled again in place.
      r.ValidMask = 0;
      r.IsTracked = false;
    }
    First = Last + 1;
  }
}

#if defined(__SSE2__)
// Two bits, set where the two counters from p and q are equal (both their halves).
[[gnu::always_inline]] inline U32 EqualPairMask(const U64* p, const U64* q) {
  const __m128i e = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)));
  return static_cast<U32>(
      _mm_movemask_pd(_mm_castsi128_pd(_mm_and_si128(e, _mm_shuffle_epi32(e, _MM_SHUFFLE(2, 3, 0, 1))))));
}
#endif

// Bit j set where the j-th of n counters (at most 8) differ between the old and new ones.
[[gnu::always_inline]] inline U32 DifferenceMask(const U64* paOld, const U64* paNew, U32 n) {
#if defined(__SSE2__)
  if (n == 8) {
    const U32 Equal = EqualPairMask(paOld, paNew) | EqualPairMask(paOld + 2, paNew + 2) << 2 |
                      EqualPairMask(paOld + 4, paNew + 4) << 4 | EqualPairMask(paOld + 6, paNew + 6) << 6;
    return ~Equal & 0xFFu;
  }
#endif
  U32 m = 0;
  for (U32 j = 0; j < n; ++j) m |= static_cast<U32>(paOld[j] != paNew[j]) << j;
  return m;
}

void InvalidateAddresses(const std::vector<U64>& Addrs) {
  static std::vector<COUNTER_CHANGE> s_Changes;
  s_Changes.resize(Addrs.size());
  for (size_t i = 0; i < Addrs.size(); ++i) s_Changes[i].Addr = Addrs[i];
  InvalidateAddresses(std::span<const COUNTER_CHANGE>(s_Changes), false);
}

}  // namespace

void ANALYSIS_StoreInstStats(U64 Start, U32 n, U64 TotalFetch, U64 TotalSkip, const U64* paFetch, const U64* paSkip) {
  if (Start == ~0ull || n == 0 || !paFetch || !paSkip) return;
  if (ANALYSIS_CheckSizeLimit(n)) return;
  const EXECCNT_SET Fetch = EXECCNT_GetSet(EXECCNT_FETCH);
  const EXECCNT_SET Skip = EXECCNT_GetSet(EXECCNT_SKIP);
  if (!Fetch || !Skip) return;
  EXECCNT_SetTotal(Fetch, TotalFetch);
  EXECCNT_SetTotal(Skip, TotalSkip);
  // The probe gives one value per halfword, whatever the instruction alignment. Counters
  // are compared piece by piece, both sets side by side, and the changed ones noted with
  // their values before and after, in ascending order; then the span of each set's changes
  // in the piece is written at once.
  constexpr U32 kPiece = 4096;
  static const U64 s_aZeros[kPiece] = {};
  static std::vector<U64> s_aOld[2] = {std::vector<U64>(kPiece), std::vector<U64>(kPiece)};
  // The changes, noted in place: the buffer only grows, its first NumChanges records count.
  static std::vector<COUNTER_CHANGE> s_Changes;
  size_t NumChanges = 0;
  const EXECCNT_SET aSet[2] = {Fetch, Skip};
  const U64* aNew[2] = {paFetch, paSkip};
  for (U32 k = 0; k < n; k += kPiece) {
    const U32 Run = std::min(kPiece, n - k);
    const U64 a = Start + 2ull * k;
    // Compared in place where the set holds the piece together (and then written there),
    // with zeros where the set holds no counter at all (the skip counters mostly).
    const U64* aOld[2];
    U64* aInPlace[2];
    for (int Which = 0; Which < 2; ++Which) {
      aInPlace[Which] = EXECCNT_PeekCountsToWrite(aSet[Which], a, Run);
      aOld[Which] = aInPlace[Which];
      if (!aOld[Which] && EXECCNT_IsEmpty(aSet[Which])) aOld[Which] = s_aZeros;
      if (!aOld[Which]) {
        EXECCNT_ReadCounts(aSet[Which], a, Run, s_aOld[Which].data());
        aOld[Which] = s_aOld[Which].data();
      }
    }
    const U64* paOldF = aOld[0];
    const U64* paOldS = aOld[1];
    const U64* paNewF = paFetch + k;
    const U64* paNewS = paSkip + k;
    U32 aFirst[2] = {Run, Run};
    U32 aLast[2] = {0, 0};
    // Where no skip counter of the piece changed (mostly), only the fetch counters are
    // compared.
    const bool SkipsChanged = std::memcmp(paOldS, paNewS, Run * sizeof(U64)) != 0;
    if (s_Changes.size() < NumChanges + Run) s_Changes.resize(std::max<size_t>(2 * s_Changes.size(), NumChanges + Run));
    COUNTER_CHANGE* pChange = s_Changes.data() + NumChanges;
    // Blocks of equal counters (most of them where few functions ran) are passed over at
    // once, tried for where the block before had no change; in the others, eight counters
    // at a time, the changed ones among them found at once.
    constexpr U32 kBlock = 64;
    bool BlockChanged = false;
    for (U32 Base = 0; Base < Run; Base += 8) {
      if (Base % kBlock == 0) {
        if (!BlockChanged && Base + kBlock <= Run &&
            std::memcmp(paOldF + Base, paNewF + Base, kBlock * sizeof(U64)) == 0 &&
            (!SkipsChanged || std::memcmp(paOldS + Base, paNewS + Base, kBlock * sizeof(U64)) == 0)) {
          Base += kBlock - 8;
          continue;
        }
        BlockChanged = false;
      }
      const U32 Width = std::min<U32>(8, Run - Base);
      U32 Changed = DifferenceMask(paOldF + Base, paNewF + Base, Width);
      if (SkipsChanged) Changed |= DifferenceMask(paOldS + Base, paNewS + Base, Width);
      BlockChanged = BlockChanged || Changed != 0;
      for (; Changed != 0; Changed &= Changed - 1) {
        const U32 i = Base + static_cast<U32>(std::countr_zero(Changed));
        const U64 OldF = paOldF[i], NewF = paNewF[i];
        const U64 OldS = paOldS[i], NewS = paNewS[i];
        *pChange++ = COUNTER_CHANGE{a + 2ull * i, OldF, NewF, OldS, NewS};
        // Written in place once the block was compared: no counter still to be compared.
        for (int Which = 0; Which < 2; ++Which) {
          if ((Which == 0 ? OldF == NewF : OldS == NewS)) continue;
          if (aInPlace[Which]) {
            aInPlace[Which][i] = Which == 0 ? NewF : NewS;
          } else {
            aFirst[Which] = std::min(aFirst[Which], i);
            aLast[Which] = i;
          }
        }
      }
    }
    NumChanges = static_cast<size_t>(pChange - s_Changes.data());
    // The sets that hold no page here take the span of their changes at once, after the
    // old counters were all read.
    for (int Which = 0; Which < 2; ++Which) {
      if (aFirst[Which] > aLast[Which]) continue;
      EXECCNT_WriteCounts(aSet[Which], a + 2ull * aFirst[Which], aLast[Which] - aFirst[Which] + 1,
                          aNew[Which] + k + aFirst[Which]);
    }
  }
  InvalidateAddresses(std::span<const COUNTER_CHANGE>(s_Changes.data(), NumChanges), true);
}

void ANALYSIS_CountTracePCs(U32 n, const U64* paPCs) {
  const EXECCNT_SET Fetch = EXECCNT_GetSet(EXECCNT_FETCH);
  if (!Fetch || !paPCs) return;
  if (ANALYSIS_CheckSizeLimit(n)) return;
  U64 Counted = 0;
  std::vector<U64> Counts;
  for (U32 i = 0; i < n; ++i) {
    if (paPCs[i] < 0xFFFFFFF0ull) {
      EXECCNT_IncCount(Fetch, paPCs[i]);
      Counts.push_back(paPCs[i]);
      ++Counted;
    }
  }
  std::sort(Counts.begin(), Counts.end());
  Counts.erase(std::unique(Counts.begin(), Counts.end()), Counts.end());
  InvalidateAddresses(Counts);
  EXECCNT_SetTotal(Fetch, EXECCNT_GetTotal(Fetch) + Counted);
}

void ANALYSIS_InvalidateAddress(U64 Addr) { InvalidateAddresses({Addr}); }

void ANALYSIS_ClearCounterCaches() {
  LogAnyChange();
  COUNTER_CACHES& c = Caches();
  c.Results.clear();
  c.Registered.clear();
  AVL_FreeAll(&c.Tree);
  ++c.Generation;
}

void ANALYSIS_ClearCodeLayouts() {
  COUNTER_CACHES& c = Caches();
  for (auto& r : c.Results) r.second.pLayout = nullptr;
  c.Layouts.clear();
}

void ANALYSIS_ResetCounters() {
  for (int Pos : {EXECCNT_SKIP, EXECCNT_FETCH, EXECCNT_SKIP_LOADED, EXECCNT_FETCH_LOADED}) {
    if (const EXECCNT_SET s = EXECCNT_GetSet(Pos)) EXECCNT_Clear(s);
  }
  for (int i = 0; i < EXECCNT_GetNumSets(); ++i) EXECCNT_SetTotal(EXECCNT_GetSet(i), 0);
  ANALYSIS_ClearCounterCaches();
  ChangeLog().ResetAt = ANALYSIS_GetChangeLogPos();
}

// ---------------------------------------------------------------------------------------
// Change log

bool ANALYSIS_CHANGES::Overlaps(U64 Start, U64 End) const {
  if (!IsKnown) return true;
  // The first change that ends after Start: a few steps on from the last one found, else
  // a binary search.
  const size_t n = Ranges.size();
  size_t i = Hint <= n ? Hint : n;
  if (i > 0 && Ranges[i - 1].second > Start) {
    i = n + 1;
  } else {
    for (int Step = 0; Step < 4 && i < n && Ranges[i].second <= Start; ++Step) ++i;
    if (i < n && Ranges[i].second <= Start) i = n + 1;
  }
  if (i > n) {
    i = static_cast<size_t>(std::upper_bound(Ranges.begin(), Ranges.end(), Start,
                                             [](U64 a, const std::pair<U64, U64>& r) { return a < r.second; }) -
                            Ranges.begin());
  }
  Hint = i;
  return i < n && Ranges[i].first < End;
}

bool ANALYSIS_CHANGES::OverlapsAny(const QAddrRanges& List) const {
  if (!IsKnown) return true;
  // Most lists lie apart from every change: one look-up for the span of the whole list.
  U64 Low = ~0ull;
  U64 High = 0;
  for (const CAddrRange& r : List) {
    if (r.Start == ~0ull || r.Size == 0 || r.Size > ANALYSIS_MAX_PROFILE_SIZE) return true;
    Low = std::min(Low, r.Start);
    High = std::max(High, r.End());
  }
  if (List.isEmpty() || !Overlaps(Low, High)) return false;
  if (List.size() == 1) return true;
  for (const CAddrRange& r : List) {
    if (Overlaps(r.Start, r.End())) return true;
  }
  return false;
}

U64 ANALYSIS_GetChangeLogPos() {
  const CHANGE_LOG& l = ChangeLog();
  return l.Base + l.Entries.size();
}

bool ANALYSIS_GetChangesSinceReset(ANALYSIS_CHANGES* pOut) {
  const U64 Pos = ChangeLog().ResetAt;
  if (Pos == ~0ull) return false;
  ANALYSIS_GetChangesSince(Pos, pOut);
  return pOut->IsKnown;
}

void ANALYSIS_GetChangesSince(U64 Pos, ANALYSIS_CHANGES* pOut) {
  const CHANGE_LOG& l = ChangeLog();
  pOut->Ranges.clear();
  pOut->IsKnown = Pos >= l.KnownFrom && Pos <= ANALYSIS_GetChangeLogPos();
  if (!pOut->IsKnown) return;
  pOut->Ranges.assign(l.Entries.begin() + static_cast<std::ptrdiff_t>(Pos - l.Base), l.Entries.end());
  std::sort(pOut->Ranges.begin(), pOut->Ranges.end());
  // Merged where they touch or overlap.
  size_t n = 0;
  for (const auto& r : pOut->Ranges) {
    if (n > 0 && r.first <= pOut->Ranges[n - 1].second) {
      pOut->Ranges[n - 1].second = std::max(pOut->Ranges[n - 1].second, r.second);
    } else {
      pOut->Ranges[n++] = r;
    }
  }
  pOut->Ranges.resize(n);
}
