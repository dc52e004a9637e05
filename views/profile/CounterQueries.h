#pragma once
// Counter queries of the code analysis: fetch, skip and execution counts of an
// address or a range from the four standing counter sets (each live set with its
// loaded partner), execution states, covered instructions and lines, coverage
// states and colours, and the two ways new counts come in (the probe's
// instruction statistics, traced instruction addresses). Range results are cached;
// a changed counter drops exactly the cached ranges that contain it. GUI thread only.

#include <QRgb>

#include <utility>
#include <vector>

#include "base/AddrRanges.h"
#include "base/Types.h"
#include "views/profile/ExecCounters.h"

// Registry positions of the standing sets.
enum EXECCNT_STANDING_SETS : int {
  EXECCNT_FETCH = 0,
  EXECCNT_SKIP = 1,
  EXECCNT_FETCH_LOADED = 2,
  EXECCNT_SKIP_LOADED = 3,
};

enum EXEC_STATES : int {
  EXEC_STATE_NOT_FETCHED = 0,
  EXEC_STATE_NEVER_EXECUTED = 1,
  EXEC_STATE_ALWAYS_EXECUTED = 2,
  EXEC_STATE_PARTLY_EXECUTED = 3,
};

enum COVERAGE_STATES : int {
  COVERAGE_NONE = 0,
  COVERAGE_FULL = 1,
  COVERAGE_PARTIAL = 2,
};

constexpr U64 ANALYSIS_MAX_PROFILE_SIZE = 10000000;

// Counter of the address in a standing set plus its loaded partner's.
U64 ANALYSIS_GetFetchCountAt(int SetPos, U64 Addr);
EXEC_STATES ANALYSIS_GetExecState(U64 Addr);
bool ANALYSIS_IsConditionalInst(U64 Addr);
bool ANALYSIS_IsNopInst(U64 Addr);
bool ANALYSIS_IsInstCovered(U64 Addr);
U64 ANALYSIS_GetExecCountOfRange(U64 Start, U64 End);
U64 ANALYSIS_GetCoveredInstCount(U64 Start, U64 End);
// Source lines of [Start, End) whose instructions are all covered, lines told apart by
// line number (cached).
U64 ANALYSIS_GetCoveredLineCount(U64 Start, U64 End);
// The figures of a code range that the code profile shows, as the four queries give them.
struct ANALYSIS_RANGE_FIGURES {
  U64 FetchCount = 0;
  U64 ExecCount = 0;
  U64 CoveredInstCount = 0;
  U64 CoveredLineCount = 0;
};
// Where a caller who asks for the figures of one range again and again finds the range's
// kept results without a look-up (filled by the query; valid until the caches are emptied).
struct ANALYSIS_RESULTS_LINK {
  void* pResults = nullptr;
  U64 Generation = 0;
  U64 Start = 0;
  U64 End = 0;
};
// ANALYSIS_GetFetchCount, ANALYSIS_GetExecCountOfRange, ANALYSIS_GetCoveredInstCount and
// ANALYSIS_GetCoveredLineCount of [Start, End) at once.
void ANALYSIS_GetRangeFigures(U64 Start, U64 End, ANALYSIS_RANGE_FIGURES* pOut, ANALYSIS_RESULTS_LINK* pLink = nullptr);
U64 ANALYSIS_GetFetchCountOfRanges(const QAddrRanges& Ranges);
// Addresses of the range with a fetch count (a range of size 0: 1 when its start has a line).
U64 ANALYSIS_GetFetchedInstCount(const CAddrRange& Range);
U64 ANALYSIS_GetFetchedInstCountOfRanges(const QAddrRanges& Ranges);
// Distinct line numbers with a fetched instruction over the whole list.
U64 ANALYSIS_GetFetchedLineCountOfRanges(const QAddrRanges& Ranges);
COVERAGE_STATES ANALYSIS_GetRangeCoverage(U64 Start, U64 End);
QRgb ANALYSIS_GetInstCoverageColor(U64 Addr);
// Stores the probe's statistics: one fetch and one skip value per halfword from
// Start; the values replace the counters.
void ANALYSIS_StoreInstStats(U64 Start, U32 n, U64 TotalFetch, U64 TotalSkip, const U64* paFetch,
                             const U64* paSkip);
// Counts traced instruction addresses (0xFFFFFFF0 and above are no addresses).
void ANALYSIS_CountTracePCs(U32 n, const U64* paPCs);
// True, with a warning, for more than 10,000,000 bytes or values.
bool ANALYSIS_CheckSizeLimit(U64 Size);
void ANALYSIS_InvalidateAddress(U64 Addr);
// Empties the range-result caches and their registry (not the texts and instruction counts).
void ANALYSIS_ClearCounterCaches();
// Forgets what the code of the cached ranges is (instructions, conditions, lines): for
// another program or core plug-in.
void ANALYSIS_ClearCodeLayouts();
// Clears the four standing sets and all totals, then the range-result caches.
void ANALYSIS_ResetCounters();

// The counters that changed since a position of the change log: the addresses that new
// statistics or traced addresses changed, or "any" where the counters were reset, cleared
// or loaded meanwhile (whatever empties the range-result caches) or the log ran over.
struct ANALYSIS_CHANGES {
  bool IsKnown = false;  // false: any counter may have changed
  std::vector<std::pair<U64, U64>> Ranges;  // [start, end), ascending, apart

  bool Overlaps(U64 Start, U64 End) const;
  // Also true for a range with no proper extent (no address, empty or beyond the size limit).
  bool OverlapsAny(const QAddrRanges& List) const;

private:
  // Where the last look-up ended: walks over the code in address order ask near it.
  mutable size_t Hint = 0;
};
// The log's position now.
U64 ANALYSIS_GetChangeLogPos();
void ANALYSIS_GetChangesSince(U64 Pos, ANALYSIS_CHANGES* pOut);
// The changes since ANALYSIS_ResetCounters: outside them every counter is 0. False where the
// counters were cleared, loaded or changed otherwise since, or the log ran over.
bool ANALYSIS_GetChangesSinceReset(ANALYSIS_CHANGES* pOut);
