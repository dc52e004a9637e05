#pragma once
// The sort and filter proxy between a table window's data model and its view: one
// filter per column (wildcard texts, integer and floating-point ranges), the orders of
// the system's models, and the lazy read of stale items that the view paints. A model
// that orders its own rows (CTableModel::OrdersOwnRows) is shown in its order: the proxy
// hands it the sort requests and passes its rows through, filtered where a filter is set.

#include <QColor>
#include <QMap>
#include <QPointer>
#include <QSortFilterProxyModel>

#include <memory>
#include <string>
#include <vector>

#include "base/Types.h"

class CTableModel;
class QAbstractItemView;
struct HIGHLIGHT_RANGE;

struct COLUMN_FILTER {
  bool Active = false;
  int Kind = 0;  // 1 range of a numeric column, 0 text
  int Radix = 0;
  int ColumnFlags = 0;
  double Maximum = 0;
  double Minimum = 0;
  QString Text;
};

class CSortFilter : public QSortFilterProxyModel {
  Q_OBJECT

public:
  CSortFilter(QAbstractItemView* pView, CTableModel* pModel);
  ~CSortFilter() override;

  void SetColumnFilter(int Column, QString sText);
  QString GetColumnFilter(int Column) const;
  COLUMN_FILTER GetColumnFilterItem(int Column) const;
  void SetColumnFilterItem(int Column, const COLUMN_FILTER& Filter);
  void RemoveColumnFilter(int Column) { Filters.remove(Column); }
  void ClearColumnFilters() { Filters.clear(); }
  void Refilter();
  int GetColumnFlags(int Column) const;
  int GetColumnRadix(int Column) const;
  void SetView(QAbstractItemView* pView) { View = pView; }

  static COLUMN_FILTER MakeColumnFilter(const QString& sText, int ColumnFlags, int Radix);
  // The operator found and the operand text; an empty operator when there is none.
  static QString FindRangeOperator(const QString& sText, QString* psLower, QString* psOperand);
  static bool ParseIntegerRange(const QString& sText, int Radix, double* pMin, double* pMax);
  static bool ParseDoubleRange(const QString& sText, double* pMin, double* pMax);
  // Position and length of the match of a filter in a cell text, or false.
  static bool FindWildcardMatch(const QString& sCell, const QString& sFilter, int* pPos, int* pLen);

  bool AcceptsRow(int SourceRow, const QModelIndex& SourceParent) const;
  // The text filter's match in a cell of the data model, as the view marks it: only in
  // top-level rows, never in the new-item row.
  bool FindFilterMatch(const QModelIndex& SourceCell, HIGHLIGHT_RANGE* pRange) const;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  void sort(int Column, Qt::SortOrder Order = Qt::AscendingOrder) override;
  void setSourceModel(QAbstractItemModel* pModel) override;
  bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  void fetchMore(const QModelIndex& Parent) override;
  // The model's order without sorting (the view's sorting switched off).
  void Unsort();
  // Whether a model that orders its own rows may put its top-level rows in a new order
  // without a layout change: the proxy shows them one to one (no filter) and no row is
  // expanded, hidden, edited, spanned or part of a selection of several rows (which follow
  // the rows only through a layout change).
  bool CanMoveTopLevelRowsInPlace() const;
  // After such a model put its top-level rows in a new order (old row r now at NewRows[r])
  // without a layout change: the current item, the selection and every other persistent
  // index of the proxy follow their rows. The model then tells the rows that changed.
  void TopLevelRowsMovedInPlace(const std::vector<int>& NewRows);
  // While the view lays out all its rows, it asks each row for its flags twice and whether
  // it has children, and changes nothing meanwhile: the row's source index and flags,
  // found for the first question, answer the others. On and off around the layout (they
  // nest); any change of the model or a fetch forgets the row kept.
  void SetLayoutPass(bool On);
  // Whether some column filter would hide rows.
  bool HasActiveFilters() const;

protected:
  bool filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const override;
  bool lessThan(const QModelIndex& Left, const QModelIndex& Right) const override;

private:
  // The filters' verdict on a row.
  bool TestRow(int SourceRow, const QModelIndex& SourceParent) const;
  // What a row's test reads of one filtered column.
  struct FILTER_STEP {
    int Column = 0;
    int Flags = 0;
    const COLUMN_FILTER* pFilter = nullptr;
  };
  std::vector<FILTER_STEP> GetFilterSteps() const;
  bool TestTopLevelRow(int SourceRow, const std::vector<FILTER_STEP>& Steps) const;
  // Reads the verdicts on all top-level rows for the refilter under way; returns how many
  // rows they show and counts the rows shown or hidden anew, up to one more than the rows
  // placed one by one.
  int ReadRowVerdicts(int* pChanging);
  // Places every top-level row of a flat model by its kept key, for the sort of a refilter
  // that shows many rows; leaves the places empty where the keys do not place every row.
  void PlaceAllRows();
  // The active filter of a column, or null.
  const COLUMN_FILTER* GetActiveFilter(int Column) const;
  bool MatchInteger(const QModelIndex& Cell, int CellRadix) const;
  bool MatchDouble(const QModelIndex& Cell) const;
  const COLUMN_FILTER* GetNumericRange(int Column) const;
  bool IsPinnedLast(const QModelIndex& Index) const;
  bool CompareText(const QModelIndex& Left, const QModelIndex& Right) const;
  bool CompareNumeric(const QModelIndex& Left, const QModelIndex& Right, bool TieBySymbols) const;
  bool CompareSortFirst(const QModelIndex& Left, const QModelIndex& Right, bool* pDecided) const;
  bool CompareByFlags(const QModelIndex& Left, const QModelIndex& Right) const;
  bool CompareSymbols(const QModelIndex& Left, const QModelIndex& Right) const;
  bool CompareSourceFiles(const QModelIndex& Left, const QModelIndex& Right) const;
  bool CompareCallGraph(const QModelIndex& Left, const QModelIndex& Right) const;

  // What the plain orders compare of a top-level row, read once per row while the rows
  // are sorted or refiltered as a whole (the model does not change meanwhile).
  struct SORT_KEY {
    quintptr Id = 0;  // the internal identifier of the row's index
    int Rank = -1;  // the row's place in the order of the keys, -1 where the key decides
    bool IsRead = false;  // read in this sort or refilter
    bool IsKept = false;  // holds the key of a row of the sort column
    bool IsPinned = false;
    bool IsInteger = false;  // the sort column's ITEM_ROLE_VALUE is a whole number
  };
  // What compares rows that have no place in the kept order yet (apart from the keys,
  // which a sort reads far more often: they stay small).
  struct SORT_TEXTS {
    I64 Integer = 0;   // the sort column's whole number
    QString sText;     // the sort column's text, case-folded, in a text order
    QString sName;     // column 0's text, case-folded, where it breaks ties of whole numbers
    QString sRawText;  // the texts as the model gives them
    QString sRawName;
  };
  // A display text kept for the text order, one per top-level row and column slot
  // (column 0, and the other column compared last).
  struct COMPARE_TEXT {
    quintptr Id = 0;  // the internal identifier of the row's index
    int Column = -1;  // -1 while not read in this scope
    bool IsAscii = false;
    QString sText;
    std::string sFolded;  // an ASCII text in lower case, which compares as the text without regard to case
  };
  class CSortKeyScope;
  // The source model orders its own rows.
  bool IsOwnOrder() const;
  // Texts compare without regard to case.
  static bool IsTextLess(const COMPARE_TEXT& L, const COMPARE_TEXT& R);
  // The display text of a top-level row, read once per sort, refilter or model reset;
  // null where it is not kept (nested rows, outside those).
  const COMPARE_TEXT* GetCompareText(const QModelIndex& Index) const;
  const SORT_KEY* GetSortKey(const QModelIndex& Index) const;
  bool CompareSortKeys(const SORT_KEY& L, const SORT_KEY& R, bool* pDecided, bool PinnedDecide = true) const;
  bool IsRankedKey(const SORT_KEY& Key) const;
  // The sort column's keys compare as texts (else as numbers).
  bool IsTextOrder() const;
  void KeepSortRanks();

  QMap<int, COLUMN_FILTER> Filters;
  mutable std::vector<SORT_KEY> SortKeys;
  mutable std::vector<SORT_TEXTS> SortTexts;  // by row as the keys
  mutable std::vector<COMPARE_TEXT> CompareTexts;  // column 0's by row, while a scope lasts
  mutable std::vector<COMPARE_TEXT> OtherCompareTexts;  // the other column's by row, likewise
  // While a refilter lasts: the filters' verdict on each top-level row (1 shown), and where
  // every row is placed, each row's place in the sort order (pinned rows last in either
  // direction), which the sort compares in place of the keys.
  std::vector<char> RowVerdicts;
  std::vector<int> RowPlaces;
  bool IsFlatKnown = false;  // no top-level row has children (see hasChildren)
  int LayoutPassDepth = 0;   // see SetLayoutPass
  mutable QModelIndex PassIndex;   // the row asked about last in a layout pass
  mutable QModelIndex PassSource;  // and its source index
  mutable Qt::ItemFlags PassFlags;  // and its flags
  QPointer<QAbstractItemModel> Source;  // the source model, read without the property's binding
  std::unique_ptr<CSortKeyScope> ResetScope;  // while the source model's reset is handled
  std::vector<QMetaObject::Connection> ResetConnections;
  mutable int SortKeyFlags = -1;             // the sort column's flags, read once per scope
  mutable int SortKeyColumn = -1;            // the column of the kept keys
  mutable int RankFlags = -1;                // and its flags
  mutable bool IsRankChanged = false;        // a key read differs from the kept one
  mutable int IsSortingOnInScope = -1;       // the view's sorting switch, read once per scope
  mutable bool IsOwnOrderInScope = false;    // the model has orders of its own
  bool IsSortKeyScope = false;
  size_t ScopeRows = 0;        // the model's top-level rows while a scope lasts
  bool HasOwnOrders = false;   // the source model's rows compare their own way
  // What the view sorts by while the source model orders its own rows (the proxy itself
  // then sorts by no column).
  int OwnSortColumn = -1;
  Qt::SortOrder OwnSortOrder = Qt::AscendingOrder;
  QAbstractItemView* View = nullptr;
  CTableModel* DataModel = nullptr;
  mutable QRgb MatchColor = 0;
};
