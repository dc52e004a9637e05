#pragma once
// The order of the Functions window's rows under one column, worked out from what each row
// compares, read once per row. Text columns compare their texts without regard to case,
// except that two inlined instances compare by their addresses; number columns compare
// their numbers, ties by the name. Rows that neither sorts before the other keep the order
// they stand in, in either direction (so that a sort by one column, then by another, shows
// the first column's order among the second's ties). Without a sort column the rows stand
// as the list was built, turned round in a descending order.

#include <vector>

#include "base/Types.h"

// What one row compares.
struct FUNC_ORDER_KEY {
  I64 Value = 0;     // number columns: the column's number
  U64 Addr = 0;      // an inlined instance's address
  int TextRank = 0;  // the place of the text (a text column's own, else the name) in the text order
  int Seq = 0;       // the row's place as the list was built
  bool IsInlined = false;
};

enum FUNC_ORDER_KIND { FUNC_ORDER_NONE, FUNC_ORDER_TEXT, FUNC_ORDER_NUMBER };

// The rows' order: for each place, the row (by its place in Keys, which holds the rows in
// the order they stand) that stands there. Without a sort column the Seqs of the rows are
// 0 to n - 1.
std::vector<int> FUNCORDER_Sort(const std::vector<FUNC_ORDER_KEY>& Keys, FUNC_ORDER_KIND Kind, bool Ascending);
