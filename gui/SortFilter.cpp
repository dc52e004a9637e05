#include "gui/SortFilter.h"

#include <QAbstractItemView>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cfloat>
#include <limits>
#include <string_view>

#include "base/NumberParse.h"
#include "base/SysVars.h"
#include "expr/Symbol.h"
#include "gui/ItemDelegate.h"
#include "gui/ModelViewWindow.h"
#include "gui/TableModel.h"
#include "gui/Theme.h"
#include "gui/Views.h"

namespace {

constexpr I64 I64_MIN = std::numeric_limits<I64>::min();
constexpr I64 I64_MAX = std::numeric_limits<I64>::max();
constexpr double FLOAT_STEP = 1.1920928955078125e-07;
constexpr double EQUAL_DOUBLES = 1.0000000036274937e-15;
constexpr int UNIT_TABLE_SI = 1;
// A filter change that brings back more hidden rows than this rebuilds the order whole:
// one sort of the shown rows costs far less than placing each returning row on its own.
constexpr int MAX_ROWS_PLACED_ONE_BY_ONE = 1000;
// A refilter whose sort takes at least one row in this many places every row by its key
// first: reading the keys of the rows left out costs less than what the comparisons of
// the rows shown save.
constexpr int PLACE_ALL_ROWS_SHARE = 4;

// Models whose rows compare their own way (not by the plain orders' keys).
bool HasOrdersOfItsOwn(const QAbstractItemModel* pModel) {
  static const QStringList aOwnOrders = {"SymbolsDataModel", "SrcFilesDataModel", "CallGraphDataModel",
                                         "CallStackDataModel"};
  return pModel && aOwnOrders.contains(pModel->objectName());
}

bool IsSortingOn(const QAbstractItemView* pView) {
  auto* pTree = qobject_cast<const QTreeView*>(pView);
  return !pTree || pTree->isSortingEnabled();
}

}  // namespace

CSortFilter::CSortFilter(QAbstractItemView* pView, CTableModel* pModel)
    : QSortFilterProxyModel(pModel), View(pView), DataModel(pModel) {
  // The proxy tells of every change of its rows before and after it: a row kept for a
  // layout pass is forgotten at both.
  const auto ForgetPassRow = [this] { PassIndex = QModelIndex(); };
  GUI_ConnectRowChanges(this, this, ForgetPassRow);
  for (const auto pSignal : {&QAbstractItemModel::columnsAboutToBeInserted, &QAbstractItemModel::columnsInserted,
                             &QAbstractItemModel::columnsAboutToBeRemoved, &QAbstractItemModel::columnsRemoved}) {
    connect(this, pSignal, this, ForgetPassRow);
  }
  connect(this, &QAbstractItemModel::dataChanged, this, ForgetPassRow);
}

// While it lives, the plain orders compare the sort keys read once per row. The keys
// stay from one scope to the next (with the rows' places in the order they gave), so
// that a row whose key is the same as before compares by its place.
class CSortFilter::CSortKeyScope {
public:
  explicit CSortKeyScope(CSortFilter* pProxy) : m_pProxy(pProxy), m_IsOuter(!pProxy->IsSortKeyScope) {
    if (m_IsOuter) {
      const int n = pProxy->DataModel ? pProxy->DataModel->rowCount(QModelIndex()) : 0;
      pProxy->ScopeRows = size_t(std::max(n, 0));
      // The plain orders' keys; a model with orders of its own reads none.
      if (!pProxy->HasOwnOrders) {
        pProxy->SortKeys.resize(size_t(n));
        pProxy->SortTexts.resize(size_t(n));
      }
      for (SORT_KEY& Key : pProxy->SortKeys) Key.IsRead = false;
      pProxy->SortKeyFlags = -1;
      pProxy->IsRankChanged = false;
      pProxy->IsSortingOnInScope = -1;
      pProxy->IsSortKeyScope = true;
    }
  }
  ~CSortKeyScope() {
    if (m_IsOuter) {
      m_pProxy->KeepSortRanks();
      m_pProxy->IsSortKeyScope = false;
      // The texts are read afresh in the next scope: they need not be held meanwhile.
      m_pProxy->CompareTexts.clear();
      m_pProxy->OtherCompareTexts.clear();
    }
  }
  CSortKeyScope(const CSortKeyScope&) = delete;
  CSortKeyScope& operator=(const CSortKeyScope&) = delete;

private:
  CSortFilter* m_pProxy;
  bool m_IsOuter;
};

// ---- Filter texts ----

void CSortFilter::SetColumnFilter(int Column, QString sText) {
  if (sText.isEmpty()) sText = "*";
  const QString sOld = Filters.contains(Column) ? Filters[Column].Text : QString();
  if (sOld == sText) return;
  if (sText == "*") {
    Filters.remove(Column);
  } else {
    Filters[Column] = MakeColumnFilter(sText, GetColumnFlags(Column), GetColumnRadix(Column));
  }
  Refilter();
}

QString CSortFilter::GetColumnFilter(int Column) const {
  auto it = Filters.constFind(Column);
  return (it == Filters.constEnd() || it->Text.isEmpty()) ? QString("*") : it->Text;
}

COLUMN_FILTER CSortFilter::GetColumnFilterItem(int Column) const {
  auto it = Filters.constFind(Column);
  if (it != Filters.constEnd()) return *it;
  COLUMN_FILTER f;
  f.ColumnFlags = GetColumnFlags(Column);
  f.Kind = (f.ColumnFlags & 0x04) ? 1 : 0;
  f.Radix = GetColumnRadix(Column);
  f.Text = "*";
  return f;
}

void CSortFilter::SetColumnFilterItem(int Column, const COLUMN_FILTER& Filter) { Filters[Column] = Filter; }

void CSortFilter::Refilter() {
  if (auto* pDelegate = View ? qobject_cast<CItemDelegate*>(View->itemDelegate()) : nullptr) {
    pDelegate->ClearHighlights();
  }
  MatchColor = GUI_GetColor(COLOR_TABLE_FILTER_MATCH).rgb();
  CSortKeyScope Keys(this);
  int Changing = 0;
  const int Shown = ReadRowVerdicts(&Changing);
  if (sortColumn() >= 0 && Changing > MAX_ROWS_PLACED_ONE_BY_ONE) {
    // Many rows come or go: filter and sort afresh, the shown rows in one sort.
    if (Shown >= 1 && Shown >= int(RowVerdicts.size()) / PLACE_ALL_ROWS_SHARE) PlaceAllRows();
    if (IsFlatKnown) QTimer::singleShot(0, this, [this] { IsFlatKnown = false; });
    invalidate();
    rowCount(QModelIndex());
  } else {
    invalidateFilter();
  }
  // A model that orders its own rows keeps them in its order: the filter passes it through.
  if (!IsOwnOrder()) sort(sortColumn(), sortOrder());
  RowVerdicts.clear();
  RowPlaces.clear();
}

void CSortFilter::sort(int Column, Qt::SortOrder Order) {
  if (IsOwnOrder()) {
    // The model puts its rows in the order; the proxy keeps the model's order (an ascending
    // order of no column: a descending one would turn the model's order round).
    OwnSortColumn = Column;
    OwnSortOrder = Order;
    if (QSortFilterProxyModel::sortColumn() != -1 || QSortFilterProxyModel::sortOrder() != Qt::AscendingOrder) {
      QSortFilterProxyModel::sort(-1, Qt::AscendingOrder);
    }
    DataModel->SortOwnRows(IsSortingOn(View) ? Column : -1, Order);
    return;
  }
  CSortKeyScope Keys(this);
  QSortFilterProxyModel::sort(Column, Order);
}

void CSortFilter::Unsort() {
  if (IsOwnOrder()) {
    DataModel->SortOwnRows(-1, OwnSortOrder);
  } else {
    invalidate();
  }
}

bool CSortFilter::IsOwnOrder() const { return DataModel && Source == DataModel && DataModel->OrdersOwnRows(); }

bool CSortFilter::CanMoveTopLevelRowsInPlace() const {
  if (!IsOwnOrder() || QSortFilterProxyModel::sortColumn() >= 0 || HasActiveFilters()) return false;
  auto* pTree = qobject_cast<CTreeView*>(View);
  if (!pTree || pTree->IsEditingItem() || CItemDelegate::IsEditorOpen) return false;
  for (const QModelIndex& p : persistentIndexList()) {
    if (p.parent().isValid() || pTree->isExpanded(p) || pTree->isRowHidden(p.row(), QModelIndex()) ||
        pTree->isFirstColumnSpanned(p.row(), QModelIndex())) {
      return false;
    }
  }
  if (const QItemSelectionModel* pSelection = pTree->selectionModel()) {
    for (const QItemSelectionRange& r : pSelection->selection()) {
      if (r.top() != r.bottom()) return false;
    }
  }
  return true;
}

void CSortFilter::TopLevelRowsMovedInPlace(const std::vector<int>& NewRows) {
  PassIndex = QModelIndex();
  PassSource = QModelIndex();
  // Without a filter and a sort of its own the proxy's rows are the source's.
  const QModelIndexList Old = persistentIndexList();
  QModelIndexList New;
  New.reserve(Old.size());
  for (const QModelIndex& p : Old) {
    const size_t Row = size_t(p.row());
    New.append(!p.parent().isValid() && Row < NewRows.size() ? index(NewRows[Row], p.column()) : p);
  }
  changePersistentIndexList(Old, New);
}

CSortFilter::~CSortFilter() = default;

bool CSortFilter::HasActiveFilters() const {
  for (auto it = Filters.constBegin(); it != Filters.constEnd(); ++it) {
    if (GetActiveFilter(it.key())) return true;
  }
  return false;
}

// The proxy sorts the rows again when the source model is reset (a window filled anew):
// the keys and texts are read once per row for that too. One handler comes before the
// proxy's own and one after it.
void CSortFilter::setSourceModel(QAbstractItemModel* pModel) {
  for (const QMetaObject::Connection& c : ResetConnections) disconnect(c);
  ResetConnections.clear();
  ResetScope.reset();
  const bool IsOwnModel = pModel && pModel == DataModel;
  if (IsOwnModel) {
    ResetConnections.push_back(connect(pModel, &QAbstractItemModel::modelReset, this, [this] {
      if (!IsSortKeyScope) ResetScope = std::make_unique<CSortKeyScope>(this);
    }));
  }
  HasOwnOrders = HasOrdersOfItsOwn(pModel);
  if (HasOwnOrders) {
    SortKeys.clear();
    SortTexts.clear();
  }
  QSortFilterProxyModel::setSourceModel(pModel);
  Source = pModel;
  OwnSortColumn = -1;
  OwnSortOrder = Qt::AscendingOrder;
  if (IsOwnModel) {
    ResetConnections.push_back(
        connect(pModel, &QAbstractItemModel::modelReset, this, [this] { ResetScope.reset(); }));
    // Whatever the model changes, rows may have gained children.
    const auto Forget = [this] { IsFlatKnown = false; };
    ResetConnections.push_back(connect(pModel, &QAbstractItemModel::rowsAboutToBeInserted, this, Forget));
    ResetConnections.push_back(connect(pModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, Forget));
    ResetConnections.push_back(connect(pModel, &QAbstractItemModel::rowsAboutToBeMoved, this, Forget));
    ResetConnections.push_back(connect(pModel, &QAbstractItemModel::layoutAboutToBeChanged, this, Forget));
    ResetConnections.push_back(connect(pModel, &QAbstractItemModel::modelAboutToBeReset, this, Forget));
    ResetConnections.push_back(connect(pModel, &QAbstractItemModel::dataChanged, this, Forget));
  }
  IsFlatKnown = false;
}

// The view lays out the rows of a refilter at once and asks each whether it has children:
// a refilter that found no row with children answers for the model until the model
// changes or the event loop next runs.
bool CSortFilter::hasChildren(const QModelIndex& Parent) const {
  if (IsFlatKnown && Parent.isValid()) return false;
  if (LayoutPassDepth > 0 && Parent.isValid() && Parent == PassIndex && Source) {
    // The proxy's own answer from the source index kept: it looks at the rows only where
    // the source model has them all.
    if (!PassSource.isValid() || !Source->hasChildren(PassSource)) return false;
    if (Source->canFetchMore(PassSource)) return true;
  }
  return QSortFilterProxyModel::hasChildren(Parent);
}

Qt::ItemFlags CSortFilter::flags(const QModelIndex& Index) const {
  if (LayoutPassDepth == 0 || !Index.isValid() || !Source) return QSortFilterProxyModel::flags(Index);
  if (Index != PassIndex) {
    PassSource = mapToSource(Index);
    PassFlags = Source->flags(PassSource);
    PassIndex = Index;
  }
  return PassFlags;
}

void CSortFilter::fetchMore(const QModelIndex& Parent) {
  PassIndex = QModelIndex();
  QSortFilterProxyModel::fetchMore(Parent);
}

void CSortFilter::SetLayoutPass(bool On) {
  LayoutPassDepth = std::max(0, LayoutPassDepth + (On ? 1 : -1));
  PassIndex = QModelIndex();
  PassSource = QModelIndex();
}

int CSortFilter::ReadRowVerdicts(int* pChanging) {
  RowVerdicts.clear();
  *pChanging = 0;
  if (!DataModel || !View) return 0;
  const int n = DataModel->rowCount(QModelIndex());
  const std::vector<FILTER_STEP> Steps = GetFilterSteps();
  std::vector<char> Verdicts(size_t(std::max(n, 0)));
  int Shown = 0;
  for (int Row = 0; Row < n; ++Row) {
    const bool IsShown = TestTopLevelRow(Row, Steps);
    Verdicts[size_t(Row)] = IsShown ? 1 : 0;
    Shown += IsShown ? 1 : 0;
    // Only a sorted proxy chooses between its two ways of refiltering.
    if (sortColumn() >= 0 && *pChanging <= MAX_ROWS_PLACED_ONE_BY_ONE &&
        mapFromSource(DataModel->index(Row, 0, QModelIndex())).isValid() != IsShown) {
      ++*pChanging;
    }
  }
  RowVerdicts = std::move(Verdicts);
  return Shown;
}

// The keys of all rows are read in row order, and the rows are placed once; the sort then
// compares two numbers per pair. A row with children, a key that does not place its row
// (floating-point numbers, orders of the model's own) or another source model leave the
// places empty: the sort compares as before.
void CSortFilter::PlaceAllRows() {
  RowPlaces.clear();
  if (!DataModel || sourceModel() != DataModel || !View || !IsSortingOn(View)) return;
  const int Column = sortColumn();  // the proxy shows every column of the model
  const int n = DataModel->rowCount(QModelIndex());
  if (Column < 0 || Column >= DataModel->columnCount(QModelIndex()) || n <= 0 || size_t(n) != SortKeys.size()) {
    return;
  }
  const QAbstractItemModel& Model = *DataModel;
  for (int Row = 0; Row < n; ++Row) {
    const QModelIndex Index = DataModel->index(Row, Column, QModelIndex());
    if (Model.hasChildren(Column == 0 ? Index : DataModel->index(Row, 0, QModelIndex()))) return;
    const SORT_KEY* pKey = GetSortKey(Index);
    if (!pKey || !IsRankedKey(*pKey)) return;
  }
  IsFlatKnown = true;
  // Keys that changed since the last sort are ranked among the others now.
  KeepSortRanks();
  IsRankChanged = false;
  std::vector<int> Places(static_cast<size_t>(n));
  const bool IsAscending = sortOrder() == Qt::AscendingOrder;
  for (size_t i = 0; i < Places.size(); ++i) {
    const SORT_KEY& Key = SortKeys[i];
    if (Key.Rank < 0) return;
    Places[i] = !Key.IsPinned ? Key.Rank : IsAscending ? Key.Rank + n : Key.Rank - n;
  }
  RowPlaces = std::move(Places);
}

int CSortFilter::GetColumnFlags(int Column) const {
  return DataModel ? DataModel->headerData(Column, Qt::Horizontal, ITEM_ROLE_COLUMN_FLAGS).toInt() : 1;
}

int CSortFilter::GetColumnRadix(int Column) const {
  return DataModel ? DataModel->headerData(Column, Qt::Horizontal, ITEM_ROLE_DISPLAY_FORMAT).toInt() : 0;
}

// ---- Filter grammar ----

COLUMN_FILTER CSortFilter::MakeColumnFilter(const QString& sText, int ColumnFlags, int Radix) {
  COLUMN_FILTER f;
  f.Active = true;
  f.Radix = Radix;
  f.ColumnFlags = ColumnFlags;
  f.Text = sText;
  if (ColumnFlags & 0x40) {
    if (ParseDoubleRange(sText, &f.Minimum, &f.Maximum)) f.Kind = 1;
  } else if (ColumnFlags & 0x04) {
    if (ParseIntegerRange(sText, Radix, &f.Minimum, &f.Maximum)) f.Kind = 1;
  }
  return f;
}

QString CSortFilter::FindRangeOperator(const QString& sText, QString* psLower, QString* psOperand) {
  static const char* const aOps[] = {"-", "<=", ">=", ">", "<"};
  for (const char* sOp : aOps) {
    const int Pos = sText.indexOf(QLatin1String(sOp));
    if (Pos >= 0) {
      *psLower = sText.left(Pos).trimmed();
      *psOperand = sText.mid(Pos + static_cast<int>(strlen(sOp))).trimmed();
      return sOp;
    }
  }
  psLower->clear();
  *psOperand = sText.trimmed();
  return QString();
}

bool CSortFilter::ParseIntegerRange(const QString& sText, int Radix, double* pMin, double* pMax) {
  QString sLower, sOperand;
  const QString sOp = FindRangeOperator(sText, &sLower, &sOperand);
  bool Ok = false;
  const I64 v = TEXT_ParseInteger(sOperand, Radix, &Ok);
  if (!Ok) return false;
  I64 Min = v, Max = v;
  if (sOp == "-") {
    Min = TEXT_ParseInteger(sLower, Radix, &Ok);
    if (!Ok) return false;
  } else if (sOp == ">=") {
    Max = I64_MAX;
  } else if (sOp == "<=") {
    Min = I64_MIN;
  } else if (sOp == ">") {
    Min = v == I64_MAX ? I64_MAX : v + 1;  // saturates at the bound
    Max = I64_MAX;
  } else if (sOp == "<") {
    Min = I64_MIN;
    Max = v == I64_MIN ? I64_MIN : v - 1;
  }
  *pMin = static_cast<double>(Min);
  *pMax = static_cast<double>(Max);
  return true;
}

bool CSortFilter::ParseDoubleRange(const QString& sText, double* pMin, double* pMax) {
  QString sLower, sOperand;
  const QString sOp = FindRangeOperator(sText, &sLower, &sOperand);
  bool Ok = false;
  const double v = TEXT_ParseDouble(sOperand, UNIT_TABLE_SI, &Ok);
  if (!Ok) return false;
  double Min = 0, Max = v;
  if (sOp == "-") {
    Min = TEXT_ParseDouble(sLower, UNIT_TABLE_SI, &Ok);
    if (!Ok) return false;
  } else if (sOp == ">=") {
    Min = v, Max = DBL_MAX;
  } else if (sOp == "<=") {
    Min = -DBL_MAX;
  } else if (sOp == ">") {
    Min = v + FLOAT_STEP, Max = DBL_MAX;
  } else if (sOp == "<") {
    Min = -DBL_MAX, Max = v - FLOAT_STEP;
  }
  *pMin = Min;
  *pMax = Max;
  return true;
}

bool CSortFilter::FindWildcardMatch(const QString& sCell, const QString& sFilter, int* pPos, int* pLen) {
  const bool Lead = sFilter.startsWith('*');
  const bool Trail = sFilter.size() > 1 && sFilter.endsWith('*');
  QStringView sCore(sFilter);
  if (Lead) sCore = sCore.mid(1);
  if (Trail) sCore.chop(1);
  if (Lead == Trail) {
    const int Pos = sCell.indexOf(sCore, 0, Qt::CaseInsensitive);
    if (Pos < 0) return false;
    *pPos = Pos;
  } else if (Lead) {
    if (!sCell.endsWith(sCore, Qt::CaseInsensitive)) return false;
    *pPos = static_cast<int>(sCell.size() - sCore.size());
  } else {
    if (!sCell.startsWith(sCore, Qt::CaseInsensitive)) return false;
    *pPos = 0;
  }
  *pLen = static_cast<int>(sCore.size());
  return true;
}

// ---- Row test ----

const COLUMN_FILTER* CSortFilter::GetNumericRange(int Column) const {
  auto it = Filters.constFind(Column);
  return (it != Filters.constEnd() && it->Active && it->Kind == 1) ? &*it : nullptr;
}

bool CSortFilter::MatchInteger(const QModelIndex& Cell, int CellRadix) const {
  const QVariant v = DataModel->data(Cell, ITEM_ROLE_VALUE);
  bool Ok = v.isValid();
  I64 Value = 0;
  if (Ok) {
    Value = v.toLongLong(&Ok);
  } else {
    Value = TEXT_ParseInteger(DataModel->data(Cell, Qt::DisplayRole).toString(), CellRadix, &Ok);
  }
  const COLUMN_FILTER* f = GetNumericRange(Cell.column());
  if (!Ok || !f) return false;
  const double d = static_cast<double>(Value);
  return f->Minimum <= d && d <= f->Maximum;
}

bool CSortFilter::MatchDouble(const QModelIndex& Cell) const {
  const QVariant v = DataModel->data(Cell, ITEM_ROLE_VALUE);
  bool Ok = v.isValid();
  double Value = 0;
  if (Ok) {
    Value = v.toDouble(&Ok);
  } else {
    Value = TEXT_ParseDouble(DataModel->data(Cell, Qt::DisplayRole).toString(), UNIT_TABLE_SI, &Ok);
  }
  const COLUMN_FILTER* f = GetNumericRange(Cell.column());
  if (!Ok || !f) return false;
  return f->Minimum <= Value && Value <= f->Maximum;
}

bool CSortFilter::AcceptsRow(int SourceRow, const QModelIndex& SourceParent) const {
  return TestRow(SourceRow, SourceParent);
}

const COLUMN_FILTER* CSortFilter::GetActiveFilter(int Column) const {
  auto it = Filters.constFind(Column);
  return (it == Filters.constEnd() || it->Text.isEmpty() || it->Text == QLatin1String("*")) ? nullptr : &*it;
}

bool CSortFilter::TestRow(int SourceRow, const QModelIndex& SourceParent) const {
  if (!DataModel || !View) return false;
  if (SourceParent.isValid()) return true;
  if (SourceRow >= 0 && size_t(SourceRow) < RowVerdicts.size()) return RowVerdicts[size_t(SourceRow)] != 0;
  return TestTopLevelRow(SourceRow, GetFilterSteps());
}

std::vector<CSortFilter::FILTER_STEP> CSortFilter::GetFilterSteps() const {
  std::vector<FILTER_STEP> Steps;
  if (Filters.isEmpty()) return Steps;
  const int nCols = DataModel ? DataModel->columnCount(QModelIndex()) : 0;
  for (int Col = 0; Col < nCols; ++Col) {
    if (const COLUMN_FILTER* pFilter = GetActiveFilter(Col)) Steps.push_back({Col, GetColumnFlags(Col), pFilter});
  }
  return Steps;
}

bool CSortFilter::TestTopLevelRow(int SourceRow, const std::vector<FILTER_STEP>& Steps) const {
  for (const FILTER_STEP& Step : Steps) {
    const QModelIndex Cell = DataModel->index(SourceRow, Step.Column, QModelIndex());
    if (DataModel->data(Cell, ITEM_ROLE_NEW_ITEM_ROW).toBool()) continue;
    if (Step.Flags & 0x01) {
      int Pos = 0, Len = 0;
      if (!FindWildcardMatch(DataModel->data(Cell, Qt::DisplayRole).toString(), Step.pFilter->Text, &Pos, &Len)) {
        return false;
      }
    } else if (Step.Flags & 0x04) {
      const bool Pass =
          (Step.Flags & 0x40) ? MatchDouble(Cell) : MatchInteger(Cell, (Step.Flags & 0x08) ? 16 : 10);
      if (!Pass) return false;
    }
  }
  return true;
}

bool CSortFilter::FindFilterMatch(const QModelIndex& SourceCell, HIGHLIGHT_RANGE* pRange) const {
  if (!DataModel || !View || SourceCell.model() != DataModel || SourceCell.parent().isValid()) return false;
  const COLUMN_FILTER* pFilter = GetActiveFilter(SourceCell.column());
  if (!pFilter || !(GetColumnFlags(SourceCell.column()) & 0x01) ||
      DataModel->data(SourceCell, ITEM_ROLE_NEW_ITEM_ROW).toBool()) {
    return false;
  }
  int Pos = 0, Len = 0;
  if (!FindWildcardMatch(DataModel->data(SourceCell, Qt::DisplayRole).toString(), pFilter->Text, &Pos, &Len)) {
    return false;
  }
  *pRange = {Pos, Len, MatchColor};
  return true;
}

bool CSortFilter::filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const {
  return AcceptsRow(SourceRow, SourceParent);
}

QVariant CSortFilter::data(const QModelIndex& Index, int Role) const {
  if (Role == Qt::BackgroundRole && Index.isValid() && DataModel) {
    const QModelIndex Source = mapToSource(Index);
    CModelViewWindow* pWindow = DataModel->GetWindow();
    if (pWindow && pWindow->IsItemStale(Source)) {
      DataModel->ReadItem(Source);
    }
  }
  return QSortFilterProxyModel::data(Index, Role);
}

// ---- Order ----

bool CSortFilter::IsPinnedLast(const QModelIndex& Index) const {
  return Index.data(ITEM_ROLE_NEW_ITEM_ROW).toBool();
}

bool CSortFilter::lessThan(const QModelIndex& Left, const QModelIndex& Right) const {
  if (!View) return QSortFilterProxyModel::lessThan(Left, Right);
  if (IsSortKeyScope) {
    // The view does not change its sorting switch while the rows are sorted.
    if (IsSortingOnInScope < 0) IsSortingOnInScope = IsSortingOn(View) ? 1 : 0;
    if (IsSortingOnInScope == 0) return Left.row() < Right.row();
    if (!RowPlaces.empty() && Left.model() == DataModel) {
      const size_t L = size_t(Left.row()), R = size_t(Right.row());
      if (L < RowPlaces.size() && R < RowPlaces.size()) return RowPlaces[L] < RowPlaces[R];
    }
  } else if (!IsSortingOn(View)) {
    return Left.row() < Right.row();
  }
  const SORT_KEY* pLeft = GetSortKey(Left);
  const SORT_KEY* pRight = pLeft ? GetSortKey(Right) : nullptr;
  if (pLeft && pRight) {
    bool Decided = false;
    const bool Less = CompareSortKeys(*pLeft, *pRight, &Decided);
    if (Decided) return Less;
  }
  const bool PinL = IsPinnedLast(Left), PinR = IsPinnedLast(Right);
  if (PinL != PinR) {
    return sortOrder() == Qt::DescendingOrder ? PinL : PinR;
  }
  const QString sModel = Left.model() ? Left.model()->objectName() : QString();
  if (sModel == "SymbolsDataModel") return CompareSymbols(Left, Right);
  if (sModel == "SrcFilesDataModel") return CompareSourceFiles(Left, Right);
  if (sModel == "CallGraphDataModel") return CompareCallGraph(Left, Right);
  if (sModel == "CallStackDataModel") {
    return SYSVAR_GetValue(&SysVarTable[PREF_CALLSTACK_LAYOUT]) ? Right.row() < Left.row() : Left.row() < Right.row();
  }
  return CompareByFlags(Left, Right);
}

// The key of a top-level row of a model with the plain orders, read on first use, while
// the keys are kept; else null.
const CSortFilter::SORT_KEY* CSortFilter::GetSortKey(const QModelIndex& Index) const {
  if (!IsSortKeyScope || Index.row() < 0 || size_t(Index.row()) >= SortKeys.size()) {
    return nullptr;
  }
  SORT_KEY& Key = SortKeys[size_t(Index.row())];
  if (Key.IsRead) {
    // The row's identifier tells a top-level row from a nested one of the same number
    // without asking the model for the parent.
    return Key.Id == Index.internalId() ? &Key : nullptr;
  }
  if (Index.parent().isValid()) {
    return nullptr;
  }
  {
    if (SortKeyFlags < 0) {
      // Models with orders of their own compare their own way.
      IsOwnOrderInScope = HasOrdersOfItsOwn(Index.model());
      SortKeyFlags = GetColumnFlags(Index.column());
      if (Index.column() != SortKeyColumn || SortKeyFlags != RankFlags) {
        // The kept keys are of another column.
        for (SORT_KEY& k : SortKeys) k.IsKept = false;
        SortKeyColumn = Index.column();
        RankFlags = SortKeyFlags;
      }
    }
    if (IsOwnOrderInScope) return nullptr;
    const bool IsPinned = IsPinnedLast(Index);
    const QVariant Value = Index.data(ITEM_ROLE_VALUE);
    const bool IsInteger = Value.isValid() && Value.typeId() != QMetaType::Double && Value.typeId() != QMetaType::Float;
    const I64 Integer = IsInteger ? Value.toLongLong() : 0;
    // Only the texts that the keys compare: the column's text in a text order, column 0's
    // text where it breaks ties of whole numbers.
    QString sText, sName;
    if (IsTextOrder()) {
      sText = Index.data(Qt::DisplayRole).toString();
    } else if (IsInteger) {
      sName = Index.siblingAtColumn(0).data(Qt::DisplayRole).toString();
    }
    SORT_TEXTS& Texts = SortTexts[size_t(Index.row())];
    Key.IsRead = true;
    if (Key.IsKept && Key.Id == Index.internalId() && Key.IsPinned == IsPinned && Key.IsInteger == IsInteger &&
        Texts.Integer == Integer && Texts.sRawText == sText && Texts.sRawName == sName) {
      return &Key;
    }
    Key.Id = Index.internalId();
    Key.IsPinned = IsPinned;
    Key.IsInteger = IsInteger;
    Texts.Integer = Integer;
    Key.IsKept = true;
    Key.Rank = -1;
    Texts.sRawText = sText;
    Texts.sRawName = sName;
    Texts.sText = sText.toCaseFolded();
    Texts.sName = sName.toCaseFolded();
    IsRankChanged = true;
  }
  return &Key;
}

// Whether the key alone places the row (texts, whole numbers).
bool CSortFilter::IsRankedKey(const SORT_KEY& Key) const { return IsTextOrder() || Key.IsInteger; }

bool CSortFilter::IsTextOrder() const { return (SortKeyFlags & 0x01) || !(SortKeyFlags & 0x04); }

// Keeps the order of all top-level rows by the keys of this sort or refilter for the next
// one, where a key read differs from the kept one or the kept order is of another column.
// Rows still in their kept places compare by them, so after a few changes only the
// changed rows are compared by their texts.
void CSortFilter::KeepSortRanks() {
  if (!DataModel || SortKeyFlags < 0 || !IsRankChanged) return;
  const int n = DataModel->rowCount(QModelIndex());
  std::vector<int> Rows;
  Rows.reserve(size_t(n));
  for (int Row = 0; Row < n && size_t(Row) < SortKeys.size(); ++Row) {
    const SORT_KEY* pKey = GetSortKey(DataModel->index(Row, SortKeyColumn, QModelIndex()));
    if (!pKey) {
      for (SORT_KEY& Key : SortKeys) Key.Rank = -1;
      return;
    }
    if (IsRankedKey(*pKey)) Rows.push_back(Row);
  }
  const auto Less = [this](int l, int r) {
    bool Decided = false;
    const bool IsLess = CompareSortKeys(SortKeys[size_t(l)], SortKeys[size_t(r)], &Decided, false);
    return Decided && IsLess;
  };
  std::stable_sort(Rows.begin(), Rows.end(), Less);
  std::vector<int> NewRanks(SortKeys.size(), -1);
  int Rank = 0;
  for (size_t i = 0; i < Rows.size(); ++i) {
    if (i > 0 && Less(Rows[i - 1], Rows[i])) ++Rank;
    NewRanks[size_t(Rows[i])] = Rank;
  }
  for (size_t i = 0; i < SortKeys.size(); ++i) SortKeys[i].Rank = NewRanks[i];
}

// The plain order (pinned rows last, then by the column's flags) on the keys where they
// decide it; numbers given as floating point or as text are left to the full comparison.
bool CSortFilter::CompareSortKeys(const SORT_KEY& L, const SORT_KEY& R, bool* pDecided, bool PinnedDecide) const {
  *pDecided = true;
  if (PinnedDecide && L.IsPinned != R.IsPinned) return sortOrder() == Qt::DescendingOrder ? L.IsPinned : R.IsPinned;
  if (L.Rank >= 0 && R.Rank >= 0) return L.Rank < R.Rank;
  const SORT_TEXTS& LT = SortTexts[size_t(&L - SortKeys.data())];
  const SORT_TEXTS& RT = SortTexts[size_t(&R - SortKeys.data())];
  // Case-folded texts compare as the texts do without regard to case.
  if (IsTextOrder()) return LT.sText < RT.sText;
  if (!L.IsInteger || !R.IsInteger) {
    *pDecided = false;
    return false;
  }
  return LT.Integer != RT.Integer ? LT.Integer < RT.Integer : LT.sName < RT.sName;
}

bool CSortFilter::CompareByFlags(const QModelIndex& Left, const QModelIndex& Right) const {
  const int F = GetColumnFlags(Left.column());
  if (F & 0x01) return CompareText(Left, Right);
  if (F & 0x04) return CompareNumeric(Left, Right, false);
  return CompareText(Left, Right);
}

bool CSortFilter::IsTextLess(const COMPARE_TEXT& L, const COMPARE_TEXT& R) {
  if (L.IsAscii && R.IsAscii) return L.sFolded < R.sFolded;
  return QString::compare(L.sText, R.sText, Qt::CaseInsensitive) < 0;
}

bool CSortFilter::CompareText(const QModelIndex& Left, const QModelIndex& Right) const {
  const COMPARE_TEXT* pLeft = GetCompareText(Left);
  const COMPARE_TEXT* pRight = GetCompareText(Right);
  if (pLeft && pRight) return IsTextLess(*pLeft, *pRight);
  return QString::compare(pLeft ? pLeft->sText : Left.data(Qt::DisplayRole).toString(),
                          pRight ? pRight->sText : Right.data(Qt::DisplayRole).toString(), Qt::CaseInsensitive) < 0;
}

const CSortFilter::COMPARE_TEXT* CSortFilter::GetCompareText(const QModelIndex& Index) const {
  if (!IsSortKeyScope || Index.row() < 0 || size_t(Index.row()) >= ScopeRows) return nullptr;
  // Column 0 breaks the ties of the other columns: it keeps slots of its own.
  std::vector<COMPARE_TEXT>& Texts = Index.column() == 0 ? CompareTexts : OtherCompareTexts;
  if (Texts.empty()) Texts.resize(ScopeRows);
  COMPARE_TEXT& Text = Texts[size_t(Index.row())];
  if (Text.Column == Index.column()) {
    // The identifier tells a top-level row from a nested one of the same number.
    return Text.Id == Index.internalId() ? &Text : nullptr;
  }
  if (Index.parent().isValid()) return nullptr;
  Text.Id = Index.internalId();
  Text.Column = Index.column();
  Text.sText = Index.data(Qt::DisplayRole).toString();
  // Case folding turns only A to Z of the ASCII letters into others (a to z).
  Text.IsAscii = true;
  Text.sFolded.resize(size_t(Text.sText.size()));
  for (qsizetype i = 0; i < Text.sText.size() && Text.IsAscii; ++i) {
    const char16_t c = Text.sText.at(i).unicode();
    Text.IsAscii = c < 0x80;
    Text.sFolded[size_t(i)] = char(c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c);
  }
  return &Text;
}

bool CSortFilter::CompareNumeric(const QModelIndex& Left, const QModelIndex& Right, bool TieBySymbols) const {
  const QVariant L = Left.data(ITEM_ROLE_VALUE), R = Right.data(ITEM_ROLE_VALUE);
  if (L.isValid() && R.isValid()) {
    auto TieBreak = [&] {
      const QModelIndex L0 = Left.siblingAtColumn(0), R0 = Right.siblingAtColumn(0);
      return (TieBySymbols && Left.column() != 0) ? CompareSymbols(L0, R0) : CompareText(L0, R0);
    };
    if (L.typeId() == QMetaType::Double || L.typeId() == QMetaType::Float) {
      const double a = L.toDouble(), b = R.toDouble();
      if (std::abs(a - b) < EQUAL_DOUBLES) {
        const QVariant L2 = Left.data(ITEM_ROLE_VALUE_2), R2 = Right.data(ITEM_ROLE_VALUE_2);
        if (L2.isValid() && R2.isValid() && std::abs(L2.toDouble() - R2.toDouble()) > EQUAL_DOUBLES) {
          return L2.toDouble() < R2.toDouble();
        }
        return TieBreak();
      }
      return a < b;
    }
    const I64 a = L.toLongLong(), b = R.toLongLong();
    return a != b ? a < b : TieBreak();
  }
  const QString sL = Left.data(Qt::DisplayRole).toString(), sR = Right.data(Qt::DisplayRole).toString();
  if (sL.isEmpty() && sR.isEmpty()) return false;
  bool OkL = false, OkR = false;
  const I64 iL = TEXT_ParseInteger(sL, 0, &OkL), iR = TEXT_ParseInteger(sR, 0, &OkR);
  if (OkL && OkR) return iL < iR;
  const double dL = TEXT_ParseDouble(sL, UNIT_TABLE_SI, &OkL), dR = TEXT_ParseDouble(sR, UNIT_TABLE_SI, &OkR);
  if (OkL && OkR) return dL < dR;
  const QVariant cL = Left.data(Qt::CheckStateRole), cR = Right.data(Qt::CheckStateRole);
  if (cL.isValid() && cR.isValid()) return cL.toInt() < cR.toInt();
  return CompareText(Left, Right);
}

// Rows with the sort-first role come first in both directions.
bool CSortFilter::CompareSortFirst(const QModelIndex& Left, const QModelIndex& Right, bool* pDecided) const {
  const bool L = Left.data(ITEM_ROLE_SORT_FIRST).toBool(), R = Right.data(ITEM_ROLE_SORT_FIRST).toBool();
  *pDecided = L != R;
  return sortOrder() == Qt::AscendingOrder ? L : R;
}

bool CSortFilter::CompareSymbols(const QModelIndex& Left, const QModelIndex& Right) const {
  bool Decided = false;
  const bool First = CompareSortFirst(Left, Right, &Decided);
  if (Decided) return First;
  if (!Left.data(ITEM_ROLE_SORT_FIRST).toBool()) return CompareText(Left, Right);
  const int F = DataModel ? GetColumnFlags(Left.column()) : 1;
  if (F & 0x01) {
    // Members, elements and pointer targets keep the order of their child indexes in
    // both directions (the descending sort reverses the answer, so it is reversed here).
    const auto* pL = static_cast<const CSymbol*>(Left.internalPointer());
    const auto* pR = static_cast<const CSymbol*>(Right.internalPointer());
    if (Left.parent().isValid() && pL && pR && pL->pParent && pR->pParent && !pL->IsRoot() && !pR->IsRoot()) {
      return sortOrder() == Qt::AscendingOrder ? pL->Index < pR->Index : pR->Index < pL->Index;
    }
    return CompareText(Left, Right);
  }
  if (F & 0x04) return CompareNumeric(Left, Right, true);
  return CompareText(Left, Right);
}

bool CSortFilter::CompareSourceFiles(const QModelIndex& Left, const QModelIndex& Right) const {
  const int F = DataModel ? GetColumnFlags(Left.column()) : 1;
  if (F & 0x01) {
    bool Decided = false;
    const bool First = CompareSortFirst(Left, Right, &Decided);
    return Decided ? First : CompareText(Left, Right);
  }
  return (F & 0x04) ? CompareNumeric(Left, Right, false) : CompareText(Left, Right);
}

bool CSortFilter::CompareCallGraph(const QModelIndex& Left, const QModelIndex& Right) const {
  if (Left.parent().isValid() && Right.parent().isValid()) {
    return sortOrder() == Qt::AscendingOrder ? Left.row() < Right.row() : Right.row() < Left.row();
  }
  const int F = DataModel ? GetColumnFlags(Left.column()) : 1;
  return ((F & 0x01) || !(F & 0x04)) ? CompareText(Left, Right) : CompareNumeric(Left, Right, false);
}

#include "moc_SortFilter.cpp"
