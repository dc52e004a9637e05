#pragma once
// The code profile as a tree model: functions (optionally under their source
// files), their source lines and instructions, with coverage, run and fetch
// counts and load from the execution counters; include and exclude filters for
// the load and the coverage statistic; the six columns with their texts, bars,
// check boxes and sort values. Lines and instructions are built when the view
// expands a function. GUI thread only.

#include <QHash>
#include <QStringList>

#include "gui/TableModel.h"
#include "views/profile/CodeProfileItem.h"
#include "views/profile/CodeProfileRefreshPlan.h"
#include "views/profile/CounterQueries.h"

enum CP_MODEL_FLAGS : U32 {
  CPMF_GROUP_BY_FILE = 1,
  CPMF_USE_FILTERED = 2,
  CPMF_PARENT_RELATIVE_LOAD = 4,
  CPMF_FULL_FILE_PATHS = 8,
};

enum CP_COLUMNS : int {
  CPCOL_FUNCTION = 0,
  CPCOL_SRC_COVERAGE = 1,
  CPCOL_INST_COVERAGE = 2,
  CPCOL_RUN_COUNT = 3,
  CPCOL_FETCH_COUNT = 4,
  CPCOL_LOAD = 5,
  CPCOL_COUNT = 6,
};

// Which statistic a filter changes.
enum CP_FILTER_KINDS : int {
  CPFK_LOAD = 1,
  CPFK_COVERAGE = 2,
};

// The commands of the code profile.
enum CP_COMMAND_IDS : int {
  ID_CP_TOOLS_TRACE_SETTINGS = 35,
  ID_CP_PROFILE_EXPORT = 230,
  ID_CP_PROFILE_EXPORT_CSV = 231,
  ID_CP_PROFILE_EXCLUDE = 232,
  ID_CP_PROFILE_INCLUDE = 233,
  ID_CP_COVERAGE_EXCLUDE = 234,
  ID_CP_COVERAGE_INCLUDE = 235,
  ID_CP_COVERAGE_EXCLUDE_NOPS = 236,
};

struct CP_FILTER {
  QString Pattern;
  U64 Address = ~0ull;
  I32 Include = 0;
};

struct CP_FILTER_SET {
  QList<CP_FILTER> Filters;
  CP_KEY_SET Excluded;
};

class CCodeProfileDataModel : public CTableModel {
  Q_OBJECT

public:
  explicit CCodeProfileDataModel(CModelViewWindow* pWindow);

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Index) const override;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  void Clear() override;
  // The model keeps the rows of every level in the order the window sorts by (the rows of
  // a model without a window stay as built): see CodeProfileOrder.cpp.
  bool OrdersOwnRows() const override { return GetWindow() != nullptr; }
  void SortOwnRows(int Column, Qt::SortOrder Order) override;
  // The column the rows stand in the order of (-1: as built) and its direction.
  int GetOrderColumn() const { return OrderColumn; }
  Qt::SortOrder GetOrderDirection() const { return OrderDirection; }

  // Tree
  void Rebuild(bool Lazy, bool Sort);
  bool ExpandItem(const QModelIndex& Index, bool Relink);
  // The profiled ranges are to be collected again (from the program's files and functions
  // and the source windows' ranges) when they are next asked for.
  void CollectAddressRanges();
  void ClearData();
  void SetFlag(U32 Bit, bool On);
  U32 GetFlags() const { return Options; }
  bool HasNoChildItems() const;
  void SetRootItem(const CP_ITEM& Item);
  CP_ITEM& GetRoot() { return Root; }
  const QAddrRanges& GetProfiledRanges() const;
  void SetSourceWindowRanges(U32 WindowKey, const QAddrRanges& Ranges);
  const QHash<U32, QAddrRanges>& GetSourceWindowRanges() const { return SourceWindowRanges; }
  static CP_ITEM* ItemOf(const QModelIndex& Index);
  // The item of an index, the static empty item when none.
  static CP_ITEM& ItemOrEmpty(const QModelIndex& Index);
  QModelIndex IndexOf(const CP_ITEM* pItem, int Column = 0) const;

  // Statistics. The block is 0 (unfiltered), 1 (filtered) or kBothBlocks.
  static constexpr int kBothBlocks = 2;
  void UpdateStatistics(CP_ITEM& Item);
  // UpdateStatistics on the root after new counts: reads again only the figures whose
  // counters changed since the last refresh and tells of the rows whose figures changed
  // in place of the whole table. Also sums the fetches of the data ranges.
  void RefreshStatistics();
  // The fetch count over the data ranges of all items, as the last refresh summed it.
  U64 GetDataRangeFetches() const { return DataRangeFetches; }
  void ComputeCounts(CP_ITEM& Item, int Block, U64 Depth);
  void ComputeStats(CP_ITEM& Item, int Block);
  void ComputeLoad(CP_ITEM& Item, int Block);
  U64 GetTopLevelFetchCount() const;
  float GetLoadMax() const { return LoadMax; }
  float GetInstCoverageMax() const { return InstCoverageMax; }
  float GetSrcCoverageMax() const { return SrcCoverageMax; }

  // Filters
  void AddFilters(const QStringList& Patterns, int Include, int Kind);
  void RemoveAllFilters();
  bool IsExcluded(CP_ITEM& Item, int Kind) const;
  const CP_FILTER_SET& GetFilterSet(int Kind) const { return Kind == CPFK_LOAD ? LoadFilters : CoverageFilters; }
  void SetFilterSets(const CP_FILTER_SET& Load, const CP_FILTER_SET& Coverage);
  bool HasExclusions() const { return !LoadFilters.Excluded.isEmpty() || !CoverageFilters.Excluded.isEmpty(); }
  // A fresh item whose children are copies of the top-most excluded items, in the
  // order files, functions, lines, instructions.
  std::unique_ptr<CP_ITEM> GetExcludedItems(int Kind);
  void ToggleCurrentItemExclusion();
  void ToggleColumnExclusion(const QModelIndex& Index);

  // Column texts
  static QString GetNameText(CP_ITEM& Item);
  static QString GetRunCountText(const CP_ITEM& Item);
  QString GetCellText(CP_ITEM& Item, int Column) const;

private:
  void ComputeItemCounts(CP_ITEM& Item, int Block);
  void ComputeItemStats(CP_ITEM& Item, int Block);
  U8 GetExclusionBits(CP_ITEM& Item) const;
  // In a refresh: a function (not expanded, no data ranges) whose counters did not change and
  // whose exclusions are the ones its figures were computed with keeps all its figures.
  bool KeepsFigures(CP_ITEM& Item) const;
  // All of KeepsFigures but the changes of the counters (StrictData: the data ranges' verdicts
  // must be "no data fetched" whatever the fetch total; ExclusionBits: GetExclusionBits of the
  // item where known, else -1).
  bool MayKeepFigures(CP_ITEM& Item, bool StrictData, int ExclusionBits = -1) const;
  // Changes.OverlapsAny(Item.DataRanges), asked once per item and refresh.
  bool AreDataRangesTouched(CP_ITEM& Item) const;
  // The item's own figures from those of its children (both blocks), and its run count and
  // load from its figures (the last steps of ComputeStats and ComputeLoad).
  void ComputeOwnStats(CP_ITEM& Item);
  void ComputeOwnLoad(CP_ITEM& Item);
  // A refresh that walks only the rows whose counters changed or whose load follows the
  // total (false, having changed no figure, where the plan does not hold or most rows would
  // be walked); the plan for it, made after a whole refresh that changed few rows.
  bool RefreshChangedRows();
  void MakeRefreshPlan();
  void NoteRefreshedEntry(CP_PLAN_ENTRY& e);
  void TellChangedEntry(const CP_PLAN_ENTRY& e, std::vector<int>* pRows);
  void SumChildStats(CP_ITEM& Item, int Block);
  void ComputeFunctionStats(CP_ITEM& Item, int Block);
  void ComputeLineStats(CP_ITEM& Item, int Block);
  void ComputeInstStats(CP_ITEM& Item, int Block);
  void ComputeUnaccountedStats(CP_ITEM& Item, int Block);
  void ComputeItemLoad(CP_ITEM& Item, int Block);
  // The maxima of the bars over the item and all below it (reset by the caller).
  void UpdateMaxima(CP_ITEM& Item);
  void NoteLoadMaximum(CP_ITEM& Item);
  void NoteCoverageMaxima(CP_ITEM& Item, bool SkipExcluded);
  // A whole refresh tells of the changed rows as its walk goes: the statistics an item had
  // before the walk first changes them, and, once a parent's children are complete, the
  // rows among them whose statistics changed (TellChangedRows; counted in RowsChanged, the
  // rows looked at in WalkItems).
  void NoteStatsBefore(CP_ITEM& Item);
  void TellChangedChildren(CP_ITEM& Parent);
  // Tells of the rows whose statistics the refresh changed, below the parent (Before: the
  // statistics before, in the order of the walk; *pPos its position).
  void NotifyChangedRows(CP_ITEM& Parent, const std::vector<CP_STATS>& Before, size_t* pPos);
  // Notes the changed rows of a parent (ascending), told by TellChanges.
  void TellChangedRows(CP_ITEM& Parent, const std::vector<int>& Rows);
  void UpdateCoverageMaxima(CP_ITEM& Item, bool SkipExcluded);
  void RecomputeAfterFilters(bool Counts);
  void BuildTree(CP_ITEM& Root, bool Sort);
  void BuildFileItems(CP_ITEM& Root);
  std::unique_ptr<CP_ITEM> BuildFileItem(U32 FileId);
  void BuildFunctionItems(CP_ITEM& Parent, I32 FileId, const QList<ELF_SYM_HANDLE>& Funcs);
  bool CompleteItem(CP_ITEM& Item);
  void ApplyFilters(CP_FILTER_SET& Set) { ApplyFilters(Root, Set); }
  void ApplyFilters(CP_ITEM& Top, CP_FILTER_SET& Set);
  void ApplyFilter(CP_ITEM& Item, const CP_FILTER& Filter, CP_FILTER_SET& Set, U64 Depth);
  bool BuildsLinesLazily() const;
  QVariant BarBrush(const QModelIndex& Index, CP_ITEM& Item, int Column) const;
  // The sort values (roles ITEM_ROLE_VALUE and ITEM_ROLE_VALUE_2); false where there is none.
  // Descending: the window sorts in descending order (lines and instructions of the name
  // column keep their ascending order in both).
  bool IsSortedDescending() const;
  bool ReadSortValue(CP_ITEM& Item, int Column, bool Descending, double* pValue) const;
  bool ReadSortValue2(const CP_ITEM& Item, int Column, double* pValue) const;
  bool TakesPartInSorting(CP_ITEM& Item, int Column) const;

  // Own order (CodeProfileOrder.cpp).
  struct ORDER_KEY;
  struct ROW_MOVE {
    CP_ITEM* pParent = nullptr;
    std::vector<CP_ITEM*> Order;  // the children in their new order
  };
  // The children of a parent in the order, or empty where they stand in it already.
  std::vector<CP_ITEM*> FindOrder(CP_ITEM& Parent) const;
  // The children's places among each other by name (NameRank), where not kept.
  void RankNames(CP_ITEM& Parent) const;
  // Where two rows compare by the sort column's texts: less than 0 where a comes first in
  // the ascending order.
  int CompareTexts(CP_ITEM& a, CP_ITEM& b) const;
  // Puts the parents' children in their new orders and tells the views: top-level rows
  // alone move in place where the proxy allows it (then *pMovedRows, where not null, gets
  // the rows that show another item), everything else in one layout change.
  void MoveRows(std::vector<ROW_MOVE>& Moves, std::vector<int>* pMovedRows);
  // The model's persistent indexes (those of a proxy or a window) follow their items to the
  // rows they stand in now.
  void FollowPersistentIndexes();
  // Every list of the tree in the order (after figures changed outside a refresh, or the
  // order itself): told to the views; a subtree not shown yet silently.
  void KeepOrder();
  void OrderSubtree(CP_ITEM& Item);
  void CollectOrderMoves(CP_ITEM& Item, std::vector<ROW_MOVE>* pMoves);
  // What a refresh changed, told once the rows stand in the order: the rows whose figures
  // changed, by parent, in the order found.
  struct CHANGED_ROWS {
    CP_ITEM* pParent = nullptr;
    std::vector<CP_ITEM*> Items;
  };
  void TellChanges();
  void TellRows(CP_ITEM& Parent, const std::vector<int>& Rows, bool WithNames);

  float LoadMax = 0;
  float InstCoverageMax = 0;
  float SrcCoverageMax = 0;
  CP_FILTER_SET LoadFilters;
  CP_FILTER_SET CoverageFilters;
  bool LazyBuild = true;
  U32 Options = 0;
  bool IsApplyingFilters = false;
  bool IsResetting = false;
  bool IsRefreshing = false;
  bool IsSecondBlock = false;  // the filtered block follows the unfiltered one of the item
  int OrderColumn = -1;
  Qt::SortOrder OrderDirection = Qt::AscendingOrder;
  bool IsMovingRows = false;  // the model's own layout change under way
  bool IsOrderPending = false;  // figures changed while filters were applied
  std::vector<CHANGED_ROWS> ChangedRows;
  int StatsWalkDepth = 0;
  U64 WalkFetchTotal = 0;  // the counters' fetch total while the statistics are walked
  // While a refresh computes: the counters changed since the figures the items keep were
  // read (items whose ranges they do not touch keep their figures).
  bool IsUsingChanges = false;
  // ...and the counters were reset before the changes: untouched ranges read 0.
  bool IsZeroOutsideChanges = false;
  ANALYSIS_CHANGES Changes;
  U32 ChangesSerial = 1;  // counts the fills of Changes
  U64 ChangeLogPos = 0;  // where the whole tree's figures were read last
  bool IsChangeLogPosValid = false;
  U64 DataRangeFetches = 0;
  std::vector<CP_STATS> RefreshBefore;
  CP_REFRESH_PLAN RefreshPlan;
  std::vector<size_t> RefreshVisits;  // the plan's entries a refresh visits, in order
  size_t RowsChanged = 0;  // rows whose figures the last whole refresh changed
  size_t WalkItems = 0;
  U64 WalkDataFetches = 0;
  bool IsTellingInWalk = false;
  U32 RefreshSerial = 0;
  // Collected on first use after a change: the source windows tell of their ranges with
  // every document they show, and the ranges matter only once the profile reads counts.
  mutable QAddrRanges ProfiledRanges;
  mutable bool AreRangesCollected = false;
  QHash<U32, QAddrRanges> SourceWindowRanges;
  CP_ITEM Root;
};

// Performs a command with the text as its only argument.
void CP_RunCommand(int Id, const QString& sText);
