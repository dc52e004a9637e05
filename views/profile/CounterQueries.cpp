#include "views/profile/CounterQueries.h"

#include <map>
#include <set>
#include <utility>

#include "base/IntervalTree.h"
#include "base/Log.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SymbolDatabase.h"
#include "gui/Theme.h"
#include "platform/coreplugins/CorePluginApi.h"
#include "target/CoreLayer.h"
#include "target/CoreProgram.h"
#include "views/profile/CodeAnalysis.h"

namespace {

constexpr QRgb kNoColor = 0xFF000000;

enum RESULT_KINDS : int { RESULT_FETCH, RESULT_SKIP, RESULT_COVERED_LINES, RESULT_COVERED_INSTS, RESULT_COVERAGE, NUM_RESULTS };

typedef std::pair<U64, U64> RANGE_KEY;

struct COUNTER_CACHES {
  std::map<RANGE_KEY, U64> Results[NUM_RESULTS];
  std::set<RANGE_KEY> Registered;
  INTERVAL_TREE Tree{0, nullptr};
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

bool Cached(int Kind, U64 Start, U64 End, U64* pOut) {
  const auto& m = Caches().Results[Kind];
  const auto it = m.find({Start, End});
  if (it == m.end()) return false;
  *pOut = it->second;
  return true;
}

void Store(int Kind, U64 Start, U64 End, U64 Value) {
  if (End > Start + 4) {
    Caches().Results[Kind][{Start, End}] = Value;
    ANALYSIS_RegisterCachedRange(Start, End);
  }
}

INST_INFO InstInfo(U64 Addr) {
  INST_INFO Info{};
  CORE_GetInstInfoEx(Addr, &Info);
  return Info;
}

// The sum of one set pair's counters over a range (cached).
U64 RangeSum(int SetPos, int Kind, U64 Start, U64 End) {
  if (!EXECCNT_GetSet(SetPos) || Start == ~0ull || End < Start || ANALYSIS_CheckSizeLimit(End - Start)) return 0;
  if (Start == End) End = Start + MinInstLen();
  U64 Sum = 0;
  if (Cached(Kind, Start, End, &Sum)) return Sum;
  for (U64 a = AlignDown(Start); a < End; a += ANALYSIS_GetInstAlignment()) Sum += ANALYSIS_GetFetchCountAt(SetPos, a);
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
  const int Partner = SetPos == EXECCNT_FETCH ? EXECCNT_FETCH_LOADED : SetPos == EXECCNT_SKIP ? EXECCNT_SKIP_LOADED : -1;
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
  if (Start == End) End = Start + MinInstLen();
  const U64 f = ANALYSIS_GetFetchCount(Start, End);
  const U64 s = ANALYSIS_GetNotExecCount(Start, End);
  return f > s ? f - s : 0;
}

U64 ANALYSIS_GetCoveredInstCount(U64 Start, U64 End) {
  if (!EXECCNT_GetSet(EXECCNT_FETCH) || Start == ~0ull || End < Start || ANALYSIS_CheckSizeLimit(End - Start)) return 0;
  if (Start == End) End = Start + MinInstLen();
  U64 n = 0;
  if (Cached(RESULT_COVERED_INSTS, Start, End, &n)) return n;
  for (U64 a = AlignDown(Start); a < End; a += ANALYSIS_GetInstAlignment()) n += ANALYSIS_IsInstCovered(a) ? 1 : 0;
  Store(RESULT_COVERED_INSTS, Start, End, n);
  return n;
}

namespace {

// A line entry with a line and a real file.
bool IsValidLineEntry(const CSrcLoc& Loc) { return Loc.IsValid(); }

CSrcLoc LineEntryAt(U64 Addr) {
  ELFWRAP_LOCK();
  return ELFWRAP_GetAddrSrcLoc(Addr);
}

}  // namespace

U64 ANALYSIS_GetCoveredLineCount(U64 Start, U64 End) {
  if (Start == ~0ull || End < Start || ANALYSIS_CheckSizeLimit(End - Start)) return 0;
  if (Start == End) {
    End = Start + MinInstLen();
  } else if (!CORE_IsInitialized()) {
    return 0;
  }
  U64 n = 0;
  if (Cached(RESULT_COVERED_LINES, Start, End, &n)) return n;
  std::map<U32, std::pair<U64, U64>> Lines;  // line -> {instructions, covered}
  CSrcLoc Last;
  for (U64 a = AlignDown(Start); a < End; a += ANALYSIS_GetInstAlignment()) {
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

U64 ANALYSIS_GetFetchCountOfRanges(const QAddrRanges& Ranges) {
  U64 Sum = 0;
  for (const CAddrRange& r : Ranges) Sum += ANALYSIS_GetFetchCount(r.Start, r.End());
  return Sum;
}

U64 ANALYSIS_GetFetchedInstCount(const CAddrRange& Range) {
  if (Range.Start == ~0ull || Range.IsEmpty()) return 0;
  if (ANALYSIS_CheckSizeLimit(Range.Size)) return 0;
  if (Range.Size == 0) return IsValidLineEntry(LineEntryAt(Range.Start)) ? 1 : 0;
  U64 n = 0;
  for (U64 a = AlignDown(Range.Start); a < Range.End(); a += ANALYSIS_GetInstAlignment()) {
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
    for (U64 a = AlignDown(r.Start); a < r.End(); a += ANALYSIS_GetInstAlignment()) {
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
  COVERAGE_STATES State = COVERAGE_NONE;
  if (ANALYSIS_GetFetchCount(Start, End) != 0) {
    State = COVERAGE_FULL;
    for (U64 a = AlignDown(Start); a < End && State == COVERAGE_FULL; a += ANALYSIS_GetInstAlignment()) {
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

void ANALYSIS_StoreInstStats(U64 Start, U32 n, U64 TotalFetch, U64 TotalSkip, const U64* paFetch, const U64* paSkip) {
  if (Start == ~0ull || n == 0 || !paFetch || !paSkip) return;
  if (ANALYSIS_CheckSizeLimit(n)) return;
  const EXECCNT_SET Fetch = EXECCNT_GetSet(EXECCNT_FETCH);
  const EXECCNT_SET Skip = EXECCNT_GetSet(EXECCNT_SKIP);
  if (!Fetch || !Skip) return;
  EXECCNT_SetTotal(Fetch, TotalFetch);
  EXECCNT_SetTotal(Skip, TotalSkip);
  for (U32 k = 0; k < n; ++k) {
    // The probe gives one value per halfword, whatever the instruction alignment.
    const U64 a = Start + 2ull * k;
    bool Changed = false;
    if (EXECCNT_GetCount(Fetch, a) != paFetch[k]) {
      EXECCNT_SetCount(Fetch, a, paFetch[k]);
      Changed = true;
    }
    if (EXECCNT_GetCount(Skip, a) != paSkip[k]) {
      EXECCNT_SetCount(Skip, a, paSkip[k]);
      Changed = true;
    }
    if (Changed) ANALYSIS_InvalidateAddress(a);
  }
}

void ANALYSIS_CountTracePCs(U32 n, const U64* paPCs) {
  const EXECCNT_SET Fetch = EXECCNT_GetSet(EXECCNT_FETCH);
  if (!Fetch || !paPCs) return;
  if (ANALYSIS_CheckSizeLimit(n)) return;
  U64 Counted = 0;
  for (U32 i = 0; i < n; ++i) {
    if (paPCs[i] < 0xFFFFFFF0ull) {
      EXECCNT_IncCount(Fetch, paPCs[i]);
      ++Counted;
    }
  }
  for (U32 i = 0; i < n; ++i) {
    if (paPCs[i] < 0xFFFFFFF0ull) ANALYSIS_InvalidateAddress(paPCs[i]);
  }
  EXECCNT_SetTotal(Fetch, EXECCNT_GetTotal(Fetch) + Counted);
}

void ANALYSIS_RegisterCachedRange(U64 Start, U64 End) {
  COUNTER_CACHES& c = Caches();
  if (c.Registered.insert({Start, End}).second) AVL_Insert(&c.Tree, Start, End);
}

void ANALYSIS_InvalidateAddress(U64 Addr) {
  COUNTER_CACHES& c = Caches();
  if (!c.Tree.pRoot) return;
  INTERVAL_ARRAY Found{0, 0, nullptr};
  AVL_FindOverlaps(c.Tree.pRoot, Addr, Addr, &Found);
  for (U64 i = 0; i < Found.Count; ++i) {
    const INTERVAL& r = Found.paItems[i];
    if (r.End > Addr) {
      for (auto& m : c.Results) m.erase({r.Start, r.End});
    }
  }
  AVL_FreeIntervals(&Found);
}

void ANALYSIS_ClearCounterCaches() {
  COUNTER_CACHES& c = Caches();
  for (auto& m : c.Results) m.clear();
  c.Registered.clear();
  AVL_FreeAll(&c.Tree);
}

void ANALYSIS_ResetCounters() {
  for (int Pos : {EXECCNT_SKIP, EXECCNT_FETCH, EXECCNT_SKIP_LOADED, EXECCNT_FETCH_LOADED}) {
    if (const EXECCNT_SET s = EXECCNT_GetSet(Pos)) EXECCNT_Clear(s);
  }
  for (int i = 0; i < EXECCNT_GetNumSets(); ++i) EXECCNT_SetTotal(EXECCNT_GetSet(i), 0);
  ANALYSIS_ClearCounterCaches();
}
