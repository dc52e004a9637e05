#include "views/functions/FunctionsOrder.h"

#include <algorithm>
#include <numeric>

namespace {

// Whether the order is a strict weak one, under which rows that stand in order one after
// another stand in order as a whole: always for numbers; for texts unless both inlined
// instances (which compare by address) and other rows (which compare by text) are there.
bool IsWeakOrder(const std::vector<FUNC_ORDER_KEY>& Keys, FUNC_ORDER_KIND Kind) {
  if (Kind != FUNC_ORDER_TEXT) return true;
  const size_t Inlined = size_t(std::count_if(Keys.begin(), Keys.end(), [](const FUNC_ORDER_KEY& k) {
    return k.IsInlined;
  }));
  return Inlined <= 1 || Inlined == Keys.size();
}

}  // namespace

std::vector<int> FUNCORDER_Sort(const std::vector<FUNC_ORDER_KEY>& Keys, FUNC_ORDER_KIND Kind, bool Ascending) {
  const size_t n = Keys.size();
  std::vector<int> Rows(n);
  if (Kind == FUNC_ORDER_NONE) {
    for (size_t i = 0; i < n; ++i) Rows[Ascending ? size_t(Keys[i].Seq) : n - 1 - size_t(Keys[i].Seq)] = int(i);
    return Rows;
  }
  std::iota(Rows.begin(), Rows.end(), 0);
  const auto Less = [&Keys, Kind](int l, int r) {
    const FUNC_ORDER_KEY& L = Keys[size_t(l)];
    const FUNC_ORDER_KEY& R = Keys[size_t(r)];
    if (Kind == FUNC_ORDER_NUMBER) return L.Value != R.Value ? L.Value < R.Value : L.TextRank < R.TextRank;
    if (L.IsInlined && R.IsInlined) return L.Addr < R.Addr;
    return L.TextRank < R.TextRank;
  };
  const auto Before = [&Less, Ascending](int l, int r) { return Ascending ? Less(l, r) : Less(r, l); };
  // The list is mostly built in the order asked for (by name): a look at each row then
  // does. Otherwise the rows are sorted as they stand, which keeps the order of ties; where
  // the order is not a weak one, the sort alone decides it.
  if (IsWeakOrder(Keys, Kind) && std::is_sorted(Rows.begin(), Rows.end(), Before)) return Rows;
  std::stable_sort(Rows.begin(), Rows.end(), Before);
  return Rows;
}
