// The counter queries over the flow program (Thumb, -O2) with its core plug-in: the
// execution states, coverage and colours of conditional and other instructions from
// fetch and skip counts, range sums with their caches dropped exactly where a counter
// changes, the size limit, the probe's statistics one value per halfword, traced
// addresses, the reset of the standing sets, and every range result of every function
// against the per-address definitions, before and after new statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "debuginfo/LineQueries.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolDatabase.h"
#include "gui/Theme.h"
#include "support/TestSupport.h"
#include "target/CodeAnalysisHooks.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "views/profile/CodeAnalysis.h"
#include "views/profile/CounterQueries.h"
#include "FlowProgram.h"

namespace {

class CounterQueries : public ::testing::Test {
protected:
  void SetUp() override { PROFILE_OpenFlowProgram(); }
  void TearDown() override { PROFILE_CloseProgram(); }
  // The first instruction in [Start, Start + 2000) that is (or is not) conditional.
  static U64 FindInst(U64 Start, bool Conditional) {
    for (U64 a = Start; a < Start + 2000; a += 2) {
      if (CORE_IsInstAddress(a) && ANALYSIS_IsConditionalInst(a) == Conditional) return a;
    }
    return ~0ull;
  }
  static void Set(U64 Addr, U64 Fetch, U64 Skip) {
    EXECCNT_SetCount(EXECCNT_GetSet(EXECCNT_FETCH), Addr, Fetch);
    EXECCNT_SetCount(EXECCNT_GetSet(EXECCNT_SKIP), Addr, Skip);
    ANALYSIS_InvalidateAddress(Addr);
  }
};

}  // namespace

TEST_F(CounterQueries, StatesCoverageAndColoursOfInstructions) {
  const U64 Add = ELFWRAP_ResolveLocationAddr(QStringLiteral("__adddf3"));
  ASSERT_NE(Add, ~0ull);
  const U64 Cond = FindInst(Add, true);
  const U64 Plain = FindInst(Add, false);
  ASSERT_NE(Cond, ~0ull);
  ASSERT_NE(Plain, ~0ull);
  const QRgb Good = GUI_GetColor(COLOR_EXEC_PROFILE_GOOD_INSTR).rgba();
  const QRgb Bad = GUI_GetColor(COLOR_EXEC_PROFILE_BAD_INSTR).rgba();
  struct CASE {
    bool Conditional;
    U64 Fetch, Skip;
    EXEC_STATES State;
    U64 Exec;
    bool Covered;
    bool GoodColour;
  };
  const CASE aCases[] = {
      {false, 5, 5, EXEC_STATE_NEVER_EXECUTED, 0, false, true},
      {false, 5, 7, EXEC_STATE_NEVER_EXECUTED, 0, false, true},
      {false, 5, 0, EXEC_STATE_ALWAYS_EXECUTED, 5, true, true},
      {false, 5, 2, EXEC_STATE_PARTLY_EXECUTED, 3, true, true},
      {true, 5, 0, EXEC_STATE_ALWAYS_EXECUTED, 5, false, false},
      {true, 5, 5, EXEC_STATE_NEVER_EXECUTED, 0, false, false},
      {true, 5, 2, EXEC_STATE_PARTLY_EXECUTED, 3, true, true},
  };
  for (const CASE& c : aCases) {
    const U64 a = c.Conditional ? Cond : Plain;
    Set(a, c.Fetch, c.Skip);
    EXPECT_EQ(ANALYSIS_GetExecState(a), c.State) << c.Conditional << c.Fetch << c.Skip;
    EXPECT_EQ(ANALYSIS_GetExecCount(a), c.Exec) << c.Conditional << c.Fetch << c.Skip;
    EXPECT_EQ(ANALYSIS_IsInstCovered(a), c.Covered) << c.Conditional << c.Fetch << c.Skip;
    EXPECT_EQ(ANALYSIS_GetInstCoverageColor(a), c.GoodColour ? Good : Bad) << c.Conditional << c.Fetch << c.Skip;
    Set(a, 0, 0);
  }
  EXPECT_EQ(ANALYSIS_GetInstCoverageColor(Plain), 0xFF000000u);  // not fetched: no colour
  // A loaded count adds to the live one.
  EXECCNT_SetCount(EXECCNT_GetSet(EXECCNT_FETCH_LOADED), Plain, 4);
  Set(Plain, 1, 0);
  EXPECT_EQ(ANALYSIS_GetExecCount(Plain), 5u);
}

TEST_F(CounterQueries, RangeResultsAreDroppedWhereACounterChanges) {
  const U64 Main = ELFWRAP_ResolveLocationAddr(QStringLiteral("main"));
  ASSERT_NE(Main, ~0ull);
  const U64 A = Main, B = Main + 0x20;
  Set(A + 2, 3, 0);
  Set(B + 2, 4, 0);
  EXPECT_EQ(ANALYSIS_GetFetchCount(A, A + 0x10), 3u);
  EXPECT_EQ(ANALYSIS_GetFetchCount(B, B + 0x10), 4u);
  // New statistics over A's first halfwords: A is computed again, B still comes from its
  // cache (its counter changed behind the caches' back).
  const U64 aFetch[3] = {1, 10, 0};
  const U64 aSkip[3] = {0, 0, 0};
  ANALYSIS_StoreInstStats(A, 3, 111, 0, aFetch, aSkip);
  EXECCNT_SetCount(EXECCNT_GetSet(EXECCNT_FETCH), B + 2, 40);
  EXPECT_EQ(ANALYSIS_GetFetchCount(A, A + 0x10), 11u);
  EXPECT_EQ(ANALYSIS_GetFetchCount(B, B + 0x10), 4u);
  // One value per halfword: the third value is the counter of A + 4.
  EXPECT_EQ(EXECCNT_GetCount(EXECCNT_GetSet(EXECCNT_FETCH), A + 2), 10u);
  // A skip counter alone that changes drops the results too, also when a fetch counter
  // after it changed as well.
  EXPECT_EQ(ANALYSIS_GetNotExecCount(A, A + 0x10), 0u);
  const U64 aFetch2[3] = {1, 10, 6};
  const U64 aSkip2[3] = {0, 2, 0};
  ANALYSIS_StoreInstStats(A, 3, 111, 2, aFetch2, aSkip2);
  EXPECT_EQ(ANALYSIS_GetNotExecCount(A, A + 0x10), 2u);
  EXPECT_EQ(ANALYSIS_GetFetchCount(A, A + 0x10), 17u);
  EXPECT_EQ(ANALYSIS_GetTotalFetchCount(), 111u);
  // A zero-length range counts the instruction at its start and is not cached.
  EXPECT_EQ(ANALYSIS_GetFetchCount(A + 2, A + 2), 10u);
  // The size limit: 10,000,000 bytes are evaluated, one more is refused.
  EXPECT_EQ(ANALYSIS_GetFetchCount(A, A + ANALYSIS_MAX_PROFILE_SIZE), 17u + 40u);
  EXPECT_EQ(ANALYSIS_GetFetchCount(A, A + ANALYSIS_MAX_PROFILE_SIZE + 1), 0u);
  // A range at address 0 has no coverage, while its fetch count is computed.
  Set(0, 2, 0);
  EXPECT_EQ(ANALYSIS_GetRangeCoverage(0, 0x10), COVERAGE_NONE);
  EXPECT_EQ(ANALYSIS_GetFetchCount(0, 0x10), 2u);
  EXPECT_NE(ANALYSIS_GetRangeCoverage(A, A + 0x10), COVERAGE_NONE);
}

TEST_F(CounterQueries, TracedAddressesCountAndTheResetClearsEverything) {
  const U64 Main = ELFWRAP_ResolveLocationAddr(QStringLiteral("main"));
  const U64 aPCs[4] = {Main, Main + 2, Main, 0xFFFFFFF0ull};
  EXPECT_EQ(ANALYSIS_GetFetchCount(Main, Main + 8), 0u);
  ANALYSIS_CountTracePCs(4, aPCs);
  EXPECT_EQ(ANALYSIS_GetFetchCount(Main, Main + 8), 3u);
  EXPECT_EQ(EXECCNT_GetTotal(EXECCNT_GetSet(EXECCNT_FETCH)), 3u);
  EXPECT_EQ(EXECCNT_GetCount(EXECCNT_GetSet(EXECCNT_FETCH), 0xFFFFFFF0ull), 0u);
  ANALYSIS_ResetCounters();
  EXPECT_EQ(ANALYSIS_GetFetchCount(Main, Main + 8), 0u);
  EXPECT_EQ(ANALYSIS_GetTotalFetchCount(), 0u);
}

// The change log tells which counters changed since a position: the addresses of new
// statistics (only those whose value changed) and of traced addresses, and "any" once the
// counters were reset.
TEST_F(CounterQueries, ChangeLogTellsTheChangedAddressesUntilAReset) {
  const U64 Main = ELFWRAP_ResolveLocationAddr(QStringLiteral("main"));
  ASSERT_NE(Main, ~0ull);
  const U64 Start = ANALYSIS_GetChangeLogPos();
  ANALYSIS_CHANGES c;
  ANALYSIS_GetChangesSince(Start, &c);
  EXPECT_TRUE(c.IsKnown);
  EXPECT_TRUE(c.Ranges.empty());
  // Two changed halfwords 0x1000 bytes apart; the unchanged ones between them are not told.
  std::vector<U64> aFetch(0x801, 0), aSkip(0x801, 0);
  aFetch[1] = 5;
  aFetch[0x800] = 7;
  ANALYSIS_StoreInstStats(Main, 0x801, 12, 0, aFetch.data(), aSkip.data());
  const U64 AfterStats = ANALYSIS_GetChangeLogPos();
  const U64 aPCs[2] = {Main + 0x10, Main + 0x10};
  ANALYSIS_CountTracePCs(2, aPCs);
  ANALYSIS_GetChangesSince(Start, &c);
  ASSERT_TRUE(c.IsKnown);
  const std::vector<std::pair<U64, U64>> Expected = {{Main + 2, Main + 3}, {Main + 0x10, Main + 0x11},
                                                     {Main + 0x1000, Main + 0x1001}};
  EXPECT_EQ(c.Ranges, Expected);
  struct OVERLAP_CASE {
    U64 Start, End;
    bool Overlaps;
  };
  for (const OVERLAP_CASE& t : {OVERLAP_CASE{Main, Main + 2, false}, OVERLAP_CASE{Main, Main + 4, true},
                                OVERLAP_CASE{Main + 3, Main + 0x10, false}, OVERLAP_CASE{Main + 0x11, Main + 0x1000, false},
                                OVERLAP_CASE{Main + 0x800, Main + 0x2000, true}}) {
    EXPECT_EQ(c.Overlaps(t.Start, t.End), t.Overlaps) << std::hex << t.Start - Main << "-" << t.End - Main;
  }
  // A range of no proper extent may hold any counter.
  EXPECT_TRUE(c.OverlapsAny(QAddrRanges{CAddrRange{~0ull, 4}}));
  EXPECT_FALSE(c.OverlapsAny(QAddrRanges{CAddrRange{Main + 0x20, 4}}));
  ANALYSIS_GetChangesSince(AfterStats, &c);
  EXPECT_EQ(c.Ranges.size(), 1u);
  // Statistics equal to the counters change nothing.
  aFetch[8] = 2;
  const U64 Now = ANALYSIS_GetChangeLogPos();
  ANALYSIS_StoreInstStats(Main, 0x801, 14, 0, aFetch.data(), aSkip.data());
  ANALYSIS_GetChangesSince(Now, &c);
  EXPECT_TRUE(c.IsKnown && c.Ranges.empty());
  // After a reset nothing is known of the counters since any earlier position.
  ANALYSIS_ResetCounters();
  for (U64 Pos : {Start, Now}) {
    ANALYSIS_GetChangesSince(Pos, &c);
    EXPECT_FALSE(c.IsKnown);
    EXPECT_TRUE(c.Overlaps(0, 1));
  }
  ANALYSIS_GetChangesSince(ANALYSIS_GetChangeLogPos(), &c);
  EXPECT_TRUE(c.IsKnown);
}

namespace {

// The range results as the per-address queries define them, walked address by address.
struct DIRECT_RESULTS {
  U64 Fetch = 0, Skip = 0, CoveredInsts = 0, CoveredLines = 0;
  COVERAGE_STATES Coverage = COVERAGE_NONE;
};

DIRECT_RESULTS Direct(U64 Start, U64 End) {
  DIRECT_RESULTS r;
  std::map<U32, std::pair<U64, U64>> Lines;  // line -> {instructions, covered}
  CSrcLoc Last;
  bool Partial = false;
  for (U64 a = Start & ~1ull; a < End; a += 2) {
    r.Fetch += ANALYSIS_GetFetchCountAt(EXECCNT_FETCH, a);
    r.Skip += ANALYSIS_GetFetchCountAt(EXECCNT_SKIP, a);
    r.CoveredInsts += ANALYSIS_IsInstCovered(a) ? 1 : 0;
    if (!CORE_IsInstAddress(a)) continue;
    const EXEC_STATES s = ANALYSIS_GetExecState(a);
    if (s == EXEC_STATE_NOT_FETCHED ||
        (ANALYSIS_IsConditionalInst(a) && (s == EXEC_STATE_NEVER_EXECUTED || s == EXEC_STATE_ALWAYS_EXECUTED))) {
      Partial = true;
    }
    CSrcLoc Loc = ELFWRAP_GetAddrSrcLoc(a);
    if (!Loc.IsValid()) Loc = Last;
    if (!Loc.IsValid()) continue;
    Last = Loc;
    Lines[Loc.Line].first++;
    Lines[Loc.Line].second += ANALYSIS_IsInstCovered(a) ? 1 : 0;
  }
  for (const auto& l : Lines) r.CoveredLines += l.second.first == l.second.second ? 1 : 0;
  r.Coverage = r.Fetch == 0 ? COVERAGE_NONE : Partial ? COVERAGE_PARTIAL : COVERAGE_FULL;
  return r;
}

// The {start, end} of every function of more than 4 bytes.
std::vector<std::pair<U64, U64>> FunctionRanges() {
  std::vector<std::pair<U64, U64>> Funcs;
  for (ELF_SYM_HANDLE h : ELFWRAP_GetFuncs()) {
    const CAddrRange r = ELFWRAP_GetSymAddrRange(h);
    if (r.Start != ~0ull && r.Size > 4) Funcs.push_back({r.Start, r.End()});
  }
  return Funcs;
}

// A small random generator that every run repeats.
struct NUMBERS {
  U64 Seed;
  U64 operator()() {
    Seed = Seed * 6364136223846793005ull + 1442695040888963407ull;
    return Seed >> 33;
  }
};

}  // namespace

TEST_F(CounterQueries, EveryFunctionsResultsEqualThePerAddressDefinitions) {
  const std::vector<std::pair<U64, U64>> Funcs = FunctionRanges();
  ASSERT_GT(Funcs.size(), 20u);
  // Counts of every kind: not fetched, always, never and partly executed, loaded counts,
  // fetches of halfwords inside 32-bit instructions, conditional instructions of libgcc.
  NUMBERS Next{12345};
  // Every third function has every halfword fetched, so that only its conditional
  // instructions decide between full and partial coverage; in half of those every
  // conditional instruction ran both ways and every other one each time it was fetched.
  const auto Fill = [&](U64 Start, U64 End) {
    const bool AllFetched = Next() % 3 == 0;
    const bool BothWays = AllFetched && Next() % 2 == 0;
    std::vector<U64> aFetch, aSkip;
    for (U64 a = Start; a < End; a += 2) {
      const U64 f = BothWays ? 2 + Next() % 4 : AllFetched ? 1 + Next() % 5 : Next() % 4 == 0 ? 0 : Next() % 6;
      aFetch.push_back(f);
      if (BothWays) {
        aSkip.push_back(ANALYSIS_IsConditionalInst(a) ? 1 + Next() % (f - 1) : 0);
      } else {
        aSkip.push_back(f == 0 ? 0 : Next() % 3 == 0 ? Next() % (f + 2) : 0);
      }
    }
    ANALYSIS_StoreInstStats(Start, static_cast<U32>(aFetch.size()), 1000, 100, aFetch.data(), aSkip.data());
  };
  for (const auto& f : Funcs) Fill(f.first, f.second);
  EXECCNT_SetCount(EXECCNT_GetSet(EXECCNT_FETCH_LOADED), Funcs[3].first, 9);
  EXECCNT_SetCount(EXECCNT_GetSet(EXECCNT_SKIP_LOADED), Funcs[3].first, 9);
  ANALYSIS_ClearCounterCaches();
  const auto Compare = [&](const char* sWhen) {
    for (const auto& f : Funcs) {
      const DIRECT_RESULTS d = Direct(f.first, f.second);
      // Each query first, so that each of them is the one that walks the range.
      for (int First = 0; First < 5; ++First) {
        ANALYSIS_ClearCounterCaches();
        const U64 aGot[5] = {
            First == 0 ? ANALYSIS_GetFetchCount(f.first, f.second) : 0,
            First == 1 ? ANALYSIS_GetNotExecCount(f.first, f.second) : 0,
            First == 2 ? ANALYSIS_GetCoveredInstCount(f.first, f.second) : 0,
            First == 3 ? ANALYSIS_GetCoveredLineCount(f.first, f.second) : 0,
            First == 4 ? static_cast<U64>(ANALYSIS_GetRangeCoverage(f.first, f.second)) : 0,
        };
        (void)aGot;
        EXPECT_EQ(ANALYSIS_GetFetchCount(f.first, f.second), d.Fetch) << sWhen << std::hex << f.first;
        EXPECT_EQ(ANALYSIS_GetNotExecCount(f.first, f.second), d.Skip) << sWhen << std::hex << f.first;
        EXPECT_EQ(ANALYSIS_GetCoveredInstCount(f.first, f.second), d.CoveredInsts) << sWhen << std::hex << f.first;
        EXPECT_EQ(ANALYSIS_GetCoveredLineCount(f.first, f.second), d.CoveredLines) << sWhen << std::hex << f.first;
        EXPECT_EQ(ANALYSIS_GetRangeCoverage(f.first, f.second), d.Coverage) << sWhen << std::hex << f.first;
      }
    }
  };
  Compare("first statistics ");
  int Full = 0;
  int FullWithConditions = 0;
  for (const auto& f : Funcs) {
    const bool IsFull = ANALYSIS_GetRangeCoverage(f.first, f.second) == COVERAGE_FULL;
    bool HasConditions = false;
    for (U64 a = f.first; a < f.second && !HasConditions; a += 2) {
      HasConditions = CORE_IsInstAddress(a) && ANALYSIS_IsConditionalInst(a);
    }
    Full += IsFull ? 1 : 0;
    FullWithConditions += IsFull && HasConditions ? 1 : 0;
  }
  EXPECT_GT(Full, 0);
  EXPECT_GT(FullWithConditions, 0);
  // New statistics for every other function; the cached results of the others stay right.
  for (const auto& f : Funcs) {
    ANALYSIS_GetCoveredLineCount(f.first, f.second);
    ANALYSIS_GetRangeCoverage(f.first, f.second);
  }
  for (size_t i = 0; i < Funcs.size(); i += 2) Fill(Funcs[i].first, Funcs[i].second);
  for (const auto& f : Funcs) {
    const DIRECT_RESULTS d = Direct(f.first, f.second);
    EXPECT_EQ(ANALYSIS_GetFetchCount(f.first, f.second), d.Fetch) << std::hex << f.first;
    EXPECT_EQ(ANALYSIS_GetCoveredLineCount(f.first, f.second), d.CoveredLines) << std::hex << f.first;
    EXPECT_EQ(ANALYSIS_GetRangeCoverage(f.first, f.second), d.Coverage) << std::hex << f.first;
  }
  Compare("second statistics ");
}

TEST_F(CounterQueries, KeptResultsFollowStatisticsOverAnySpan) {
  // Kept results of every function (and of ranges inside and across functions) take the
  // new statistics' differences: after rounds of statistics over spans that start and end
  // anywhere, with loaded counts beside the live ones, they equal a walk address by address.
  std::vector<std::pair<U64, U64>> Ranges = FunctionRanges();
  ASSERT_GT(Ranges.size(), 20u);
  std::sort(Ranges.begin(), Ranges.end());
  const U64 Low = Ranges.front().first;
  const U64 High = Ranges.back().second;
  const size_t NumFuncs = Ranges.size();
  for (size_t i = 0; i + 1 < NumFuncs; i += 5) Ranges.push_back({Ranges[i].first + 6, Ranges[i + 1].second});
  NUMBERS Next{777};
  EXECCNT_SetCount(EXECCNT_GetSet(EXECCNT_FETCH_LOADED), Ranges[2].first, 3);
  EXECCNT_SetCount(EXECCNT_GetSet(EXECCNT_SKIP_LOADED), Ranges[2].first, 1);
  ANALYSIS_ClearCounterCaches();
  const auto Check = [&](int Round) {
    for (const auto& r : Ranges) {
      const DIRECT_RESULTS d = Direct(r.first, r.second);
      EXPECT_EQ(ANALYSIS_GetFetchCount(r.first, r.second), d.Fetch) << Round << std::hex << " " << r.first;
      EXPECT_EQ(ANALYSIS_GetNotExecCount(r.first, r.second), d.Skip) << Round << std::hex << " " << r.first;
      EXPECT_EQ(ANALYSIS_GetCoveredInstCount(r.first, r.second), d.CoveredInsts) << Round << std::hex << " " << r.first;
      EXPECT_EQ(ANALYSIS_GetCoveredLineCount(r.first, r.second), d.CoveredLines) << Round << std::hex << " " << r.first;
      EXPECT_EQ(ANALYSIS_GetRangeCoverage(r.first, r.second), d.Coverage) << Round << std::hex << " " << r.first;
    }
  };
  Check(0);
  for (int Round = 1; Round <= 6; ++Round) {
    // A few spans per round, some of them fetching every halfword (full coverage), some
    // clearing counters back to 0, some counting the skips of conditional instructions.
    for (int Span = 0; Span < 4; ++Span) {
      const U64 Start = Low + 2 * (Next() % ((High - Low) / 2));
      const U32 n = static_cast<U32>(std::min<U64>(1 + Next() % 600, (High - Start) / 2));
      const int Kind = static_cast<int>(Next() % 4);
      std::vector<U64> aFetch(n), aSkip(n);
      for (U32 i = 0; i < n; ++i) {
        const U64 f = Kind == 0 ? 0 : Kind == 1 ? 1 + Next() % 5 : Next() % 3 == 0 ? 0 : Next() % 6;
        aFetch[i] = f;
        aSkip[i] = Kind == 3 && f > 1 ? Next() % (f + 1) : 0;
      }
      ANALYSIS_StoreInstStats(Start, n, 1000 + Round, 10, aFetch.data(), aSkip.data());
    }
    Check(Round);
  }
  // Statistics over more than one piece of the store (4,096 halfwords) where most counters
  // stay as they are: single changes at every position of a block of eight, at the ends of the span and
  // around the piece boundary, skips changing in some rounds only.
  // The span takes in the code; the change log tells every change, also past the code.
  const U64 SpanStart = Low + 6;
  const U32 SpanLen = 4096 + 301;
  for (int Round = 8; Round <= 11; ++Round) {
    std::vector<U64> aFetch(SpanLen), aSkip(SpanLen);
    for (U32 i = 0; i < SpanLen; ++i) {
      aFetch[i] = EXECCNT_GetCount(EXECCNT_GetSet(EXECCNT_FETCH), SpanStart + 2ull * i);
      aSkip[i] = EXECCNT_GetCount(EXECCNT_GetSet(EXECCNT_SKIP), SpanStart + 2ull * i);
      const bool Changes = i % 11 == static_cast<U32>(Round) % 11 || i == 0 || i + 1 == SpanLen ||
                           (i >= 4094 && i <= 4097 && (i + static_cast<U32>(Round)) % 2 == 0);
      if (!Changes) continue;
      aFetch[i] += 1 + static_cast<U64>(Round % 3);
      if (Round % 2 == 1 && aFetch[i] > 1) aSkip[i] = Next() % aFetch[i];
    }
    std::vector<U64> aChanged;
    for (U32 i = 0; i < SpanLen; ++i) {
      const U64 Addr = SpanStart + 2ull * i;
      if (aFetch[i] != EXECCNT_GetCount(EXECCNT_GetSet(EXECCNT_FETCH), Addr) ||
          aSkip[i] != EXECCNT_GetCount(EXECCNT_GetSet(EXECCNT_SKIP), Addr)) {
        aChanged.push_back(Addr);
      }
    }
    const U64 LogPos = ANALYSIS_GetChangeLogPos();
    ANALYSIS_StoreInstStats(SpanStart, SpanLen, 2000 + Round, 20, aFetch.data(), aSkip.data());
    ANALYSIS_CHANGES Changes;
    ANALYSIS_GetChangesSince(LogPos, &Changes);
    ASSERT_TRUE(Changes.IsKnown);
    for (const U64 Addr : aChanged) EXPECT_TRUE(Changes.Overlaps(Addr, Addr + 2)) << Round << std::hex << " " << Addr;
    for (U32 i = 0; i < SpanLen; ++i) {
      ASSERT_EQ(EXECCNT_GetCount(EXECCNT_GetSet(EXECCNT_FETCH), SpanStart + 2ull * i), aFetch[i]) << Round << " " << i;
      ASSERT_EQ(EXECCNT_GetCount(EXECCNT_GetSet(EXECCNT_SKIP), SpanStart + 2ull * i), aSkip[i]) << Round << " " << i;
    }
    Check(Round);
  }
  // Traced addresses drop the kept results they touch; these are walked again.
  const U64 aPCs[3] = {Ranges[0].first, Ranges[0].first + 2, Ranges[7].first};
  ANALYSIS_CountTracePCs(3, aPCs);
  Check(12);
}

TEST_F(CounterQueries, LinkedRangeFiguresFollowTheCountersThroughEmptiedCaches) {
  // A caller keeps one link per range and asks through it again and again: the figures equal
  // a walk address by address after new statistics, after the caches were emptied (and other
  // ranges' results took their place), after a reset, and where a link is handed another range.
  const std::vector<std::pair<U64, U64>> Funcs = FunctionRanges();
  ASSERT_GT(Funcs.size(), 20u);
  std::vector<ANALYSIS_RESULTS_LINK> Links(Funcs.size());
  NUMBERS Next{4242};
  const auto Fill = [&](size_t First, size_t Step) {
    for (size_t i = First; i < Funcs.size(); i += Step) {
      std::vector<U64> aFetch, aSkip;
      for (U64 a = Funcs[i].first; a < Funcs[i].second; a += 2) {
        aFetch.push_back(Next() % 3 == 0 ? 0 : 1 + Next() % 5);
        aSkip.push_back(aFetch.back() > 1 && Next() % 4 == 0 ? 1 : 0);
      }
      ANALYSIS_StoreInstStats(Funcs[i].first, static_cast<U32>(aFetch.size()), 500, 50, aFetch.data(), aSkip.data());
    }
  };
  const auto Check = [&](const char* sWhen, bool Shifted) {
    for (size_t i = 0; i < Funcs.size(); ++i) {
      const auto& f = Funcs[Shifted ? (i + 1) % Funcs.size() : i];
      const DIRECT_RESULTS d = Direct(f.first, f.second);
      ANALYSIS_RANGE_FIGURES Got;
      ANALYSIS_GetRangeFigures(f.first, f.second, &Got, &Links[i]);
      EXPECT_EQ(Got.FetchCount, d.Fetch) << sWhen << std::hex << f.first;
      EXPECT_EQ(Got.ExecCount, d.Fetch > d.Skip ? d.Fetch - d.Skip : 0) << sWhen << std::hex << f.first;
      EXPECT_EQ(Got.CoveredInstCount, d.CoveredInsts) << sWhen << std::hex << f.first;
      EXPECT_EQ(Got.CoveredLineCount, d.CoveredLines) << sWhen << std::hex << f.first;
    }
  };
  Fill(0, 1);
  Check("first statistics ", false);
  Fill(0, 2);
  Check("new statistics ", false);
  ANALYSIS_ClearCounterCaches();
  for (size_t i = 1; i < Funcs.size(); ++i) ANALYSIS_GetFetchCount(Funcs[i - 1].first + 2, Funcs[i].second);
  Fill(1, 3);
  Check("caches emptied ", false);
  ANALYSIS_ResetCounters();
  Check("counters reset ", false);
  Fill(0, 1);
  Check("other ranges ", true);
}
