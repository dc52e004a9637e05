#pragma once
// The base of the data models behind the table and tree windows: the item roles of the
// system, a stable key per item that survives a rebuild, the per-item attribute tables
// kept under that key (previous value, change level, read state, display format,
// refresh rate, memory zone, expanded mark) and the default answers that ask the
// owning window. GUI thread only.

#include <QAbstractTableModel>
#include <QHash>
#include <QString>

#include <functional>
#include <vector>

#include "base/Types.h"

class CModelViewWindow;

enum ITEM_ROLES : int {
  ITEM_ROLE_VALUE = 33,
  ITEM_ROLE_VALUE_2 = 34,
  ITEM_ROLE_PREV_VALUE = 35,
  ITEM_ROLE_CHANGE_LEVEL = 36,
  ITEM_ROLE_SORT_FIRST = 37,
  ITEM_ROLE_KEY = 38,
  ITEM_ROLE_NEW_ITEM_ROW = 40,
  ITEM_ROLE_TOOLTIP_TITLE_COLUMN = 42,
  ITEM_ROLE_NOT_IN_TOOLTIP = 43,
  ITEM_ROLE_RESIZE_ON_EXPAND = 44,
  ITEM_ROLE_RESIZE_ON_COLLAPSE = 45,
  ITEM_ROLE_COLUMN_FLAGS = 46,
  ITEM_ROLE_DISPLAY_FORMAT = 47,
  ITEM_ROLE_READ_STATE = 49,
  ITEM_ROLE_REFRESH_RATE = 50,
  ITEM_ROLE_MEM_ZONE = 51,
  ITEM_ROLE_FULL_NAME = 52,
  ITEM_ROLE_EXPANDED = 53,
  ITEM_ROLE_BRANCH_PIXMAP = 56,
  ITEM_ROLE_DIMMED = 1032,
};

// Added to the Qt item flags of items whose window is not live.
constexpr int ITEM_FLAGS_DIMMED = 0x408;

typedef QVariant (*COLOR_CALLBACK)(const QModelIndex& Index, bool Background);

// Calls Fn (in pContext's thread, while pContext lives) before and after every change of
// the model's rows: rows inserted, removed or moved, the layout changed, the model reset.
std::vector<QMetaObject::Connection> GUI_ConnectRowChanges(const QAbstractItemModel* pModel, const QObject* pContext,
                                                          const std::function<void()>& Fn);

class CTableModel : public QAbstractTableModel {
  Q_OBJECT

public:
  explicit CTableModel(CModelViewWindow* pWindow);

  CModelViewWindow* GetWindow() const { return Window; }
  void SetColorCallback(COLOR_CALLBACK pfCallback) { ColorCallback = pfCallback; }
  void SetResetPending(bool Pending) { ResetPending = Pending; }

  virtual void Clear();
  virtual void Refresh();
  virtual void InvalidateItem(const QModelIndex& Index) { (void)Index; }
  virtual void ReadItem(const QModelIndex& Index) { (void)Index; }
  // A model that orders its rows itself: the sort proxy then shows the rows in the model's
  // order as it stands, sorts nothing and hands every sort request to SortOwnRows, which
  // puts the rows of every level in the order of the column (Column < 0: the order of the
  // model without sorting) and tells the views as a model tells of moved rows.
  virtual bool OrdersOwnRows() const { return false; }
  virtual void SortOwnRows(int Column, Qt::SortOrder Order) {
    (void)Column;
    (void)Order;
  }

  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  bool canFetchMore(const QModelIndex& Parent) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  // A cell of the same parent: the table model's own answer would drop the parent of a
  // nested row in the tree models built on this class.
  QModelIndex sibling(int Row, int Column, const QModelIndex& Index) const override;

  void ResetModel();
  void BeginResetModel();

  // The code is the role number plus one; 0 names every table (not the backups).
  void ClearCaches(int Code);
  void SetItemDataRecursive(const QModelIndex& Index, int Role, U32 Value, bool Recursive, bool Self);
  void RemoveItemData(const QModelIndex& Index, int Role);
  void RemoveItemDataRecursive(const QModelIndex& Index, int Role, bool Recursive);
  void RemoveItemAttribs(const QModelIndex& Index);
  void ClearItemAttribs(const QModelIndex& Index, bool Recursive, bool Self);
  void BackupItemAttribs();
  void RestoreItemAttribs();
  // Removes the read states of reads that were requested and never answered.
  void DropPendingReads();
  // Advances every change level by the given number of steps.
  void AdvanceChangeLevels(int Steps);

  U32 GetItemPathHash(const QModelIndex& Index) const;
  U32 ComputeItemPathHash(const QModelIndex& Index, bool CountSameNames) const;
  int CountSameTextAbove(const QModelIndex& Index, const QString& sText) const;
  void NotifyDataChanged(const QModelIndex& TopLeft, const QModelIndex& BottomRight);
  QModelIndex GetCurrentIndex() const;
  bool IsLastTopLevelRow(const QModelIndex& Index) const;
  QString GetItemToolTip(const QModelIndex& Index) const;
  QString GetEditText(const QModelIndex& Index) const;
  QVariant GetBackground(const QModelIndex& Index) const;
  QVariant GetForeground(const QModelIndex& Index) const;

  int GetReadStateCount() const { return ReadStates.size(); }

public slots:
  void OnVisibilityChanged(bool Visible);

protected:
  void EmitDataChanged(const QModelIndex& A, const QModelIndex& B);
  void DropItemKeys();
  // After a model that keeps its items in place moved their rows: every persistent index
  // (the current item, expanded rows, indexes kept by others) follows its item to the row
  // RowOf gives, or stays as it is where RowOf gives -1 (an index of no item).
  void FollowItemRows(const std::function<int(const QModelIndex&)>& RowOf);

private:
  U32 KeyOf(const QModelIndex& Index) const;
  QVariant TableValue(const QModelIndex& Index, int Role) const;
  U32 CachedKey(const QModelIndex& Index) const;
  void ForgetCachedKey(const QModelIndex& Index);

  CModelViewWindow* Window = nullptr;
  bool ResetPending = false;
  COLOR_CALLBACK ColorCallback = nullptr;
  // Keys by the index's internal identifier. Indexes without identifier (all rows of a
  // plain table model carry 0) are cached by row while they are top-level and not at all
  // when nested, so that rows never share a key by accident. Both caches are dropped
  // whenever rows come, go or move, so that a key always names the item, not its place.
  mutable QHash<quintptr, U32> ItemKeys;
  mutable QHash<int, U32> RowKeys;
  QHash<U32, U8> ReadStates;
  QHash<U32, U64> PrevValues;
  QHash<U32, U8> ChangeLevels;
  QHash<U32, U8> DisplayFormats;
  QHash<U32, U8> ExpandedMarks;
  QHash<U32, int> RefreshRates;
  QHash<U32, QString> MemZones;
  QHash<U32, int> RefreshRatesBackup;
  QHash<U32, U8> DisplayFormatsBackup;
  QHash<U32, QString> MemZonesBackup;
};
