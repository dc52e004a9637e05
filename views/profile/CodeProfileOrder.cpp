// The order of the code profile's rows. The model keeps the rows of every level in the
// order of the column the window sorts by, as the table windows' sort proxy places the
// code profile's rows: rows that take part in sorting first in either direction; then by
// the column's value, values less than 1e-15 apart by the second value where both have
// one, then by name without regard to case; rows without a value by text. Rows that
// neither sorts before the other keep the order in which they were built (the proxy's
// stable sort of the rows as built kept them so). The sort values are those of the item
// roles, read once per row; the proxy shows the rows as they stand.

#include <QModelIndex>

#include <algorithm>
#include <cmath>

#include "gui/ModelViewWindow.h"
#include "gui/SortFilter.h"
#include "gui/TextRanks.h"
#include "views/profile/CodeProfileModel.h"

namespace {

// Values closer than this are equal (the single-precision value of 1e-15).
constexpr double kEqualValues = 1.0000000036274937e-15;

int Sign(bool Less) { return Less ? -1 : 1; }

// Puts a parent's children in their new order. pNewRows, where not null, gets the new row
// of each old row.
void ApplyOrder(CP_ITEM& Parent, const std::vector<CP_ITEM*>& Order, std::vector<int>* pNewRows) {
  auto& Children = Parent.Children;
  std::vector<std::unique_ptr<CP_ITEM>> Sorted(Children.size());
  for (size_t i = 0; i < Order.size(); ++i) {
    const size_t Old = size_t(Order[i]->Row);
    if (pNewRows) (*pNewRows)[Old] = int(i);
    Sorted[i] = std::move(Children[Old]);
  }
  Children = std::move(Sorted);
  for (size_t i = 0; i < Children.size(); ++i) Children[i]->Row = I32(i);
}

}  // namespace

// One row's place in the order, read once per row for a sort: 32 bytes, which a sort of
// many rows moves and compares far more often than it reads them.
struct CCodeProfileDataModel::ORDER_KEY {
  double Value = 0;
  double Value2 = 0;
  I32 NameRank = 0;
  U32 Seq = 0;
  U32 Row = 0;  // where the row stands now
  U8 Flags = 0;  // kSortFirst, kHasValue, kHasValue2
};

namespace {

constexpr U8 kSortFirst = 0x01;
constexpr U8 kHasValue = 0x02;
constexpr U8 kHasValue2 = 0x04;

}  // namespace

void CCodeProfileDataModel::SortOwnRows(int Column, Qt::SortOrder Order) {
  OrderColumn = Column >= 0 && Column < CPCOL_COUNT ? Column : -1;
  OrderDirection = Order;
  KeepOrder();
}

void CCodeProfileDataModel::RankNames(CP_ITEM& Parent) const {
  if (Parent.HasNameRanks) return;
  // The names of all children ranked at once, kept until a name or a child changes.
  CTextRanks Names(Parent.Children.size());
  for (auto& c : Parent.Children) Names.Add(c->IsValid() ? GetNameText(*c) : QString());
  const std::vector<int> Ranks = Names.Ranks();
  for (size_t i = 0; i < Ranks.size(); ++i) Parent.Children[i]->NameRank = Ranks[i];
  Parent.HasNameRanks = true;
}

int CCodeProfileDataModel::CompareTexts(CP_ITEM& a, CP_ITEM& b) const {
  // The names in the name column; elsewhere (rows that take no part in sorting) the texts.
  if (OrderColumn == CPCOL_FUNCTION) return a.NameRank == b.NameRank ? 0 : Sign(a.NameRank < b.NameRank);
  const QString sA = a.IsValid() ? GetCellText(a, OrderColumn) : QString();
  const QString sB = b.IsValid() ? GetCellText(b, OrderColumn) : QString();
  const int c = QString::compare(sA, sB, Qt::CaseInsensitive);
  return c == 0 ? 0 : Sign(c < 0);
}

std::vector<CP_ITEM*> CCodeProfileDataModel::FindOrder(CP_ITEM& Parent) const {
  const size_t n = Parent.Children.size();
  if (n < 2) return {};
  const int Column = OrderColumn;
  if (Column >= 0) RankNames(Parent);
  const bool Descending = IsSortedDescending();
  std::vector<ORDER_KEY> Keys(n);
  for (size_t i = 0; i < n; ++i) {
    CP_ITEM& Item = *Parent.Children[i];
    ORDER_KEY& k = Keys[i];
    k.NameRank = Item.NameRank;
    k.Seq = Item.Seq;
    k.Row = U32(i);
    if (Column < 0) continue;
    if (TakesPartInSorting(Item, Column)) k.Flags |= kSortFirst;
    if (!Item.IsValid()) continue;
    if (ReadSortValue(Item, Column, Descending, &k.Value)) k.Flags |= kHasValue;
    if (ReadSortValue2(Item, Column, &k.Value2)) k.Flags |= kHasValue2;
  }
  const bool Ascending = OrderDirection == Qt::AscendingOrder;
  const auto Before = [&](const ORDER_KEY& a, const ORDER_KEY& b) {
    if (Column < 0) return a.Seq < b.Seq;
    if ((a.Flags ^ b.Flags) & kSortFirst) return (a.Flags & kSortFirst) != 0;
    int c = 0;
    if ((a.Flags & b.Flags & (kSortFirst | kHasValue)) == (kSortFirst | kHasValue)) {
      const double d = a.Value - b.Value;
      if (d >= kEqualValues || d <= -kEqualValues) {
        c = Sign(d < 0);
      } else if ((a.Flags & b.Flags & kHasValue2) && std::abs(a.Value2 - b.Value2) > kEqualValues) {
        c = Sign(a.Value2 < b.Value2);
      } else if (a.NameRank != b.NameRank) {
        c = Sign(a.NameRank < b.NameRank);
      }
    } else {
      c = CompareTexts(*Parent.Children[a.Row], *Parent.Children[b.Row]);
    }
    if (c != 0) return Ascending ? c < 0 : c > 0;
    return a.Seq < b.Seq;
  };
  size_t First = 1;
  while (First < n && Before(Keys[First - 1], Keys[First])) ++First;
  if (First == n) return {};
  // Most rows still stand in order (a refresh changes a few places, or many a little):
  // the rows that stand in order one after another are kept, and each row found before the
  // last one kept is taken out with that one. The rest stands in order; the rows taken out
  // are sorted and merged in.
  std::vector<ORDER_KEY> Kept, Moved;
  Kept.reserve(n);
  for (const ORDER_KEY& k : Keys) {
    if (!Kept.empty() && !Before(Kept.back(), k)) {
      Moved.push_back(Kept.back());
      Kept.pop_back();
      Moved.push_back(k);
    } else {
      Kept.push_back(k);
    }
  }
  std::sort(Moved.begin(), Moved.end(), Before);
  Keys.clear();
  std::merge(Kept.begin(), Kept.end(), Moved.begin(), Moved.end(), std::back_inserter(Keys), Before);
  std::vector<CP_ITEM*> Order(n);
  for (size_t i = 0; i < n; ++i) Order[i] = Parent.Children[Keys[i].Row].get();
  return Order;
}

void CCodeProfileDataModel::CollectOrderMoves(CP_ITEM& Item, std::vector<ROW_MOVE>* pMoves) {
  std::vector<CP_ITEM*> Order = FindOrder(Item);
  if (!Order.empty()) pMoves->push_back({&Item, std::move(Order)});
  for (auto& c : Item.Children) {
    if (!c->Children.empty()) CollectOrderMoves(*c, pMoves);
  }
}

void CCodeProfileDataModel::OrderSubtree(CP_ITEM& Item) {
  if (!OrdersOwnRows()) return;
  std::vector<ROW_MOVE> Moves;
  CollectOrderMoves(Item, &Moves);
  for (const ROW_MOVE& m : Moves) ApplyOrder(*m.pParent, m.Order, nullptr);
}

void CCodeProfileDataModel::KeepOrder() {
  if (!OrdersOwnRows()) return;
  // The filters walk the tree between events that may come here: the rows stay where they
  // are until the filters are through.
  if (IsApplyingFilters) {
    IsOrderPending = true;
    return;
  }
  std::vector<ROW_MOVE> Moves;
  CollectOrderMoves(Root, &Moves);
  std::vector<int> Moved;
  MoveRows(Moves, &Moved);
  TellRows(Root, Moved, true);
}

void CCodeProfileDataModel::MoveRows(std::vector<ROW_MOVE>& Moves, std::vector<int>* pMovedRows) {
  if (Moves.empty()) return;
  CSortFilter* pProxy = GetWindow() ? GetWindow()->GetProxyModel() : nullptr;
  if (pProxy && pProxy->sourceModel() != this) pProxy = nullptr;
  if (Moves.size() == 1 && Moves[0].pParent == &Root && pProxy && pProxy->CanMoveTopLevelRowsInPlace()) {
    // The view lays its rows out again only for a layout change; a row that shows an item
    // with children where one without stood (or the other way round) needs one.
    const std::vector<CP_ITEM*>& Order = Moves[0].Order;
    bool SameShape = true;
    for (size_t i = 0; i < Order.size() && SameShape; ++i) {
      SameShape = Order[i]->Children.empty() == Root.Children[i]->Children.empty();
    }
    if (SameShape) {
      std::vector<int> NewRows(Root.Children.size());
      ApplyOrder(Root, Order, &NewRows);
      DropItemKeys();
      FollowPersistentIndexes();
      pProxy->TopLevelRowsMovedInPlace(NewRows);
      if (pMovedRows) {
        for (size_t r = 0; r < NewRows.size(); ++r) {
          if (NewRows[r] != int(r)) pMovedRows->push_back(NewRows[r]);
        }
      }
      return;
    }
  }
  IsMovingRows = true;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  for (const ROW_MOVE& m : Moves) ApplyOrder(*m.pParent, m.Order, nullptr);
  // The persistent indexes (the proxy's, for the view's current item, selection and
  // expanded rows) follow their items.
  FollowPersistentIndexes();
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  IsMovingRows = false;
}

void CCodeProfileDataModel::FollowPersistentIndexes() {
  FollowItemRows([](const QModelIndex& p) {
    const CP_ITEM* pItem = ItemOf(p);
    return pItem ? static_cast<int>(pItem->Row) : -1;
  });
}

void CCodeProfileDataModel::TellChangedRows(CP_ITEM& Parent, const std::vector<int>& Rows) {
  CHANGED_ROWS Changed;
  Changed.pParent = &Parent;
  Changed.Items.reserve(Rows.size());
  for (int Row : Rows) Changed.Items.push_back(Parent.Children[size_t(Row)].get());
  ChangedRows.push_back(std::move(Changed));
}

void CCodeProfileDataModel::TellChanges() {
  std::vector<CHANGED_ROWS> Lists;
  Lists.swap(ChangedRows);
  // The rows take their places first. A refresh changes neither the names nor the numbers
  // of lines and instructions: the order by the name column stays.
  std::vector<ROW_MOVE> Moves;
  if (OrdersOwnRows() && OrderColumn > CPCOL_FUNCTION) {
    if (IsApplyingFilters) {
      IsOrderPending = true;
    } else {
      for (const CHANGED_ROWS& l : Lists) {
        std::vector<CP_ITEM*> Order = FindOrder(*l.pParent);
        if (!Order.empty()) Moves.push_back({l.pParent, std::move(Order)});
      }
    }
  }
  std::vector<int> Moved;
  MoveRows(Moves, &Moved);
  // Then the rows whose figures changed, where they stand now; the rows that show another
  // item than before, names and all.
  for (const CHANGED_ROWS& l : Lists) {
    std::vector<int> Rows;
    Rows.reserve(l.Items.size() + (l.pParent == &Root ? Moved.size() : 0));
    for (const CP_ITEM* p : l.Items) Rows.push_back(p->Row);
    const bool WithMoved = l.pParent == &Root && !Moved.empty();
    if (WithMoved) {
      Rows.insert(Rows.end(), Moved.begin(), Moved.end());
      Moved.clear();
    }
    TellRows(*l.pParent, Rows, WithMoved);
  }
  TellRows(Root, Moved, true);
}

void CCodeProfileDataModel::TellRows(CP_ITEM& Parent, const std::vector<int>& Rows, bool WithNames) {
  if (Rows.empty()) return;
  // The rows marked one by one and told in order (a refresh tells most rows at times).
  const size_t n = Parent.Children.size();
  std::vector<char> IsTold(n, 0);
  for (int Row : Rows) {
    if (Row >= 0 && size_t(Row) < n) IsTold[size_t(Row)] = 1;
  }
  const QModelIndex ParentIndex = IndexOf(&Parent);
  // The names (column 0) change only where another item came. The rows in runs: a proxy
  // and a view look at every row a notice spans, so rows far apart are told apart (a
  // notice costs about as much as looking at this many rows).
  constexpr size_t kRowsPerNotice = 64;
  const int FirstColumn = WithNames ? CPCOL_FUNCTION : CPCOL_FUNCTION + 1;
  for (size_t i = 0; i < n;) {
    if (!IsTold[i]) {
      ++i;
      continue;
    }
    size_t Last = i;
    for (size_t k = i + 1; k < n && k - Last <= kRowsPerNotice; ++k) {
      if (IsTold[k]) Last = k;
    }
    emit dataChanged(index(int(i), FirstColumn, ParentIndex), index(int(Last), CPCOL_COUNT - 1, ParentIndex));
    i = Last + 1;
  }
}
