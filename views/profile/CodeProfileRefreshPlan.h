#pragma once
// What a refresh of the code profile needs to find the rows whose figures new counters
// may change without walking the whole tree: the top-level rows and the rows of the files
// in the order of the tree, each with the addresses its figures and data checks read,
// whether it may keep its figures at all, and what the last refresh left of it (fetches,
// coverage, the fetch count of its data ranges). Made after a refresh of the whole tree;
// the model drops it on any change of its rows, filters or options. GUI thread only.

#include <vector>

#include "base/Types.h"
#include "views/profile/CodeProfileItem.h"
#include "views/profile/CounterQueries.h"

struct CP_PLAN_ENTRY {
  CP_ITEM* pItem = nullptr;
  // Rows below the root or a file: [Low, High) covers [Start, End) and the data ranges of
  // the row and all below it.
  U64 Low = 0;
  U64 High = 0;
  // Rows: the data ranges' fetch count of the row and all below it; files: their own.
  U64 DataSum = 0;
  // The filtered block's coverage, as the maxima of the bars take it.
  float InstCoverage = 0;
  float SrcCoverage = 0;
  size_t ChildEnd = 0;  // files: the entry after their last row
  size_t BeforePos = 0;  // this refresh: where its figures before stand
  U8 ExclusionBits = 0;  // rows: as the model's GetExclusionBits
  bool IsFile = false;
  bool HasProperData = true;  // every data range below has an address and a size
  bool MayKeep = false;  // keeps its figures where none of the counters it reads changed
  bool HasFetches = false;
  bool CoverageExcluded = false;
  bool Changed = false;  // this refresh: its figures are computed again
  bool Visited = false;  // this refresh: its figures or its load are computed again
};

struct CP_REFRESH_PLAN {
  bool IsValid = false;
  std::vector<CP_PLAN_ENTRY> Entries;
  std::vector<size_t> Files;  // the entries of the files
  U64 RowDataSum = 0;  // the sum of the rows' DataSum
  // What the plan was made with.
  U32 Options = 0;
  CP_KEY_SET LoadExcluded;
  CP_KEY_SET CoverageExcluded;

  // Orders the rows by their spans for MarkChanged (after Entries are complete).
  void Index();
  // Marks every row whose span meets one of the changes (known changes only).
  void MarkChanged(const ANALYSIS_CHANGES& Changes);
  void Clear();

private:
  std::vector<size_t> ByLow;  // the rows in the order of Low
  std::vector<U64> HighestUpTo;  // the largest High of ByLow[0..i]
};

// The span of the addresses that the figures of the item read: [Start, End) and the data
// ranges of the item and all below it (false where one has no proper extent).
bool CP_GetCounterSpan(const CP_ITEM& Item, U64* pLow, U64* pHigh);
