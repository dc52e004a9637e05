/*
 * Finds the rows whose figures a set of changed counters can touch. CP_GetCounterSpan gives one
 * address span per row; Index orders the rows by those spans, and MarkChanged searches that order
 * and sets Changed. Index must run again after Entries change, because ByLow holds positions in
 * Entries.
 */
#include "views/profile/CodeProfileRefreshPlan.h"

#include <algorithm>

namespace {

bool AddDataSpans(const CP_ITEM& Item, U64* pLow, U64* pHigh) {
  bool Proper = true;
  for (const CAddrRange& r : Item.DataRanges) {
    if (r.Start == ~0ull || r.Size == 0 || r.Size > ANALYSIS_MAX_PROFILE_SIZE) {
      Proper = false;
      continue;
    }
    *pLow = std::min(*pLow, r.Start);
    *pHigh = std::max(*pHigh, r.End());
  }
  // The recursive call stands before && so that a child still widens the span after an improper
  // range was met.
  for (const auto& c : Item.Children) Proper = AddDataSpans(*c, pLow, pHigh) && Proper;
  return Proper;
}

}  // namespace

bool CP_GetCounterSpan(const CP_ITEM& Item, U64* pLow, U64* pHigh) {
  *pLow = Item.Start;
  *pHigh = std::max(Item.Start, Item.GetEnd());
  return AddDataSpans(Item, pLow, pHigh);
}

void CP_REFRESH_PLAN::Index() {
  ByLow.clear();
  for (size_t i = 0; i < Entries.size(); ++i) {
    if (!Entries[i].IsFile) ByLow.push_back(i);
  }
  std::sort(ByLow.begin(), ByLow.end(), [&](size_t a, size_t b) { return Entries[a].Low < Entries[b].Low; });
  HighestUpTo.resize(ByLow.size());
  U64 High = 0;
  for (size_t k = 0; k < ByLow.size(); ++k) {
    High = std::max(High, Entries[ByLow[k]].High);
    HighestUpTo[k] = High;
  }
}

void CP_REFRESH_PLAN::MarkChanged(const ANALYSIS_CHANGES& Changes) {
  for (const auto& c : Changes.Ranges) {
    // The rows that start before the change ends, from the last one back while one of them
    // may still reach into it.
    size_t k = static_cast<size_t>(
        std::upper_bound(ByLow.begin(), ByLow.end(), c.second, [&](U64 a, size_t i) { return a <= Entries[i].Low; }) -
        ByLow.begin());
    // HighestUpTo never falls along ByLow, so the walk can stop early: with Highs 0x300, 0x900,
    // 0x500 it holds 0x300, 0x900, 0x900, and a change from 0x400 stops before the first row.
    while (k > 0 && HighestUpTo[k - 1] > c.first) {
      --k;
      CP_PLAN_ENTRY& e = Entries[ByLow[k]];
      if (e.High > c.first && e.Low < c.second) e.Changed = true;
    }
  }
}

void CP_REFRESH_PLAN::Clear() {
  IsValid = false;
  Entries.clear();
  Files.clear();
  ByLow.clear();
  HighestUpTo.clear();
  RowDataSum = 0;
  LoadExcluded.clear();
  CoverageExcluded.clear();
}
