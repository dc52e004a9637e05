#pragma once
// The base of every debug window that shows a table or a tree: the tree view with its
// header and optional filter bar, the data model behind a sort-and-filter proxy, lazy
// reading of only the stale items that must be shown, value-change tracking, expand and
// collapse, per-column settings, keyboard and mouse handling and saved view states.
// GUI thread only.

#include <QAbstractItemView>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPoint>

#include "gui/Window.h"

class CFilterHeaderView;
class CSortFilter;
class CTableModel;
class CTreeView;
class QDrag;
class QFontMetrics;
class QHeaderView;
class QKeyEvent;
class QMouseEvent;
class QTreeView;

typedef U8 COLUMN_FLAGS;

enum REFRESH_SCOPES : I32 {
  RS_VIEWPORT_ROWS = 0,
  RS_SHOWN_ROWS = 1,
  RS_SHOWN_ROWS_ALWAYS = 2,
};

enum RESTORE_FLAGS : U32 {
  RF_COLUMN_WIDTHS = 0x01,
  RF_EXPANDED_ITEMS = 0x02,
  RF_SCROLL_POS = 0x04,
  RF_SORT_ORDER = 0x08,
  RF_CURRENT_ITEM = 0x10,
};

struct VIEW_STATE_BACKUP {
  QHash<U32, bool> ExpandedItems;
  I32 ScrollX = -1;
  I32 ScrollY = -1;
  QList<int> ColumnWidths;
  QList<int> CurrentPath;
  I32 CurrentColumn = -1;
  I32 SortColumn = -1;
  I32 SortAscending = -1;
};

// Whether the device still has a run-control job queued; the window reads nothing then.
// By default the process-wide device answers; tests may register another query.
typedef bool (*RUN_CONTROL_QUERY)();
void MODELVIEW_SetRunControlQuery(RUN_CONTROL_QUERY pfQuery);

class CModelViewWindow : public CWindow {
  Q_OBJECT

public:
  CModelViewWindow(QWidget* pParent, const QString& sName, Qt::WindowFlags Flags = Qt::WindowFlags());
  ~CModelViewWindow() override;

  QTreeView* GetView() const { return View; }
  QHeaderView* GetHeader() const { return Header; }
  CFilterHeaderView* GetFilterBar() const { return FilterBar; }
  CTableModel* GetDataModel() const { return DataModel; }
  CSortFilter* GetProxyModel() const { return ProxyModel; }
  CTimer* GetUpdateTimer() const { return UpdateTimer; }
  CTimer* GetWatchdogTimer() const { return WatchdogTimer; }
  int GetRowHeight() const { return RowHeight; }
  const QMap<int, VIEW_STATE_BACKUP*>& GetStateBackups() const { return StateBackups; }
  QAction* GetFormAction(const QString& sObjectName) const;

  // ---- CWindow overrides ----
  void ApplyEditFocus() override;
  void BackupState(int StateID) override;
  void Clear() override;
  void ClearStateBackup() override;
  void CollapseAll() override;
  void ExpandAll() override;
  QPoint GetContextMenuPos(QContextMenuEvent* pEvent) override;
  bool IsEmpty() override;
  bool IsVisible() override;
  void Repaint() override;
  void RestoreState(int StateID, U32 DoNotRestoreFlags = 0) override;
  void SetFont(int FontID, QFont& Font) override;
  void SetPreference(int SysVarID, I64 Value) override;
  void ShowContextMenu(QPoint Pos) override;
  void SetSrcLanguage(ELF_SRC_LANG Lang) override;
  void SetEnabled(bool Enabled) override;
  void SetActive(bool Active) override;
  void ScrollToTop() override;
  void ScrollToBottom() override;
  void ScrollBy(int dx, int dy) override;
  void SetDisplayFormat(int DisplayFormat) override;
  void Update(U64 NewPC, U8 StatusPC) override;
  void OnFlagChanged(WINDOW_FLAGS Flag, bool Value) override;
  void OnVisibilityChanged(bool Visible) override;
  void OnContentChanged() override;
  void AddDisplayAllAsMenu(QPoint Pos, QMenu* pMenu) override;
  void ConnectSignals() override;
  void OnDocStateChanged() override;

  // ---- Device events ----
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES Mode) override;
  void OnDeviceHaltDone(U64 PC, HALT_REASONS Reason) override;
  void OnDeviceResetDone(U64 PC, RESET_MODES Mode) override;
  void OnDeviceStepped(U64 PC) override;
  void OnDeviceWriteAccess(bool IsRegAccess) override;

  // ---- Own operations ----
  virtual bool IsFlat() { return false; }
  virtual bool IsAllExpanded();
  virtual bool IsAllCollapsed();
  virtual bool IsCurrentItem(const QModelIndex& Index);
  virtual bool IsEditingItem(const QModelIndex& Index);
  virtual bool IsItemExpanded(const QModelIndex& Index);
  virtual bool IsInViewport(const QModelIndex& First, const QModelIndex& Last = QModelIndex());
  virtual bool IsItemSelected(const QModelIndex& Index);
  virtual bool IsSortable();
  virtual bool IsSortingEnabled();
  virtual bool IsFilterBarShown();
  virtual bool IsColumnHideable(int Col);
  virtual bool IsColumnEditable(int Col);
  virtual bool IsItemSelectable(const QModelIndex& Index) { (void)Index; return true; }
  virtual bool HasColumnChangeHighlight(int Col);
  virtual void Init() {}
  virtual void RegisterActions();
  virtual void AddItem(const QString& sName) { (void)sName; }
  virtual void InsertItem(const QString& sName, int Row) { (void)Row; AddItem(sName); }
  virtual void Invalidate();
  virtual void AdjustColumnWidths();
  // Widths that a saved table layout gave the columns are the user's: AdjustColumnWidths
  // leaves them unless a column is narrow.
  void KeepColumnWidths();
  // Widens the shown columns of the changed cells (view indexes) to the texts of those
  // cells on screen that no longer fit; never narrows a column, nor sizes one the user
  // sized.
  void FitChangedCells(const QModelIndex& TopLeft, const QModelIndex& BottomRight);
  // The same for every cell on screen.
  void FitCellsOnScreen();
  virtual void RefreshValues();
  virtual void RepaintView();
  virtual void ClearItemAttribs(const QModelIndex& Index, bool Recursive, bool Self);
  virtual void ResizeColumn(int Col);
  virtual void RemoveItem(const QString& sName) { (void)sName; }
  virtual void RenameItem(const QModelIndex& Index, const QString& sName) { (void)Index; (void)sName; }
  virtual void RefreshStaleItems();
  virtual QByteArray SaveHeaderState();
  virtual bool RestoreHeaderState(const QByteArray& State);
  virtual void ShowFilterBar(bool Show);
  virtual void Sort(int Col, int Ascending);
  virtual void SetRefreshScope(int Scope) { RefreshScope = Scope; }
  virtual int GetRefreshScope() { return RefreshScope; }
  virtual bool IsItemStale(const QModelIndex& Index);
  virtual void SetColumnChangeHighlight(int Col, bool Enable);
  virtual void SetView(QTreeView* pView, bool WithFilterBar);
  virtual void SetFilterBar(CFilterHeaderView* pFilterBar);
  virtual void EditFilter(int Col);
  virtual void SetDataModel(CTableModel* pModel, CSortFilter* pProxy);
  virtual void SetSortingEnabled(bool Enable);
  virtual void SetSyntaxColoring(bool Enable);
  virtual void ShowColumn(int Col, bool Show, bool Resize);
  virtual void SetColumnHideable(int Col, bool Hideable);
  virtual void SetColumnEditable(int Col, bool Editable);
  virtual void SetColumnFlags(int Col, U8 Flags);
  virtual void SetColumnTitle(int Col, const QString& sTitle);
  virtual void SetIndentation(int Pixels) { Indentation = Pixels; }
  virtual void SetGridLines(bool Horizontal, bool Vertical);
  virtual void SetItemData(const QModelIndex& Index, int Role, U32 Value, bool Recursive, bool Self);
  // A row that shows a message across all its columns in place of its cells (data-model
  // index); column widths leave it out.
  virtual bool IsMessageRow(const QModelIndex& Index) { (void)Index; return false; }
  virtual bool ResizeColumnOnExpand(const QModelIndex& Index);
  virtual bool ResizeColumnOnCollapse(const QModelIndex& Index);
  virtual U8 GetItemChangeLevel(const QModelIndex& Index);
  virtual U8 GetItemDisplayFormat(const QModelIndex& Index);
  virtual U8 GetColumnDisplayFormat(int Col);
  virtual QColor GetItemTextColor(const QModelIndex& Index);
  virtual QColor GetItemBackgroundColor(const QModelIndex& Index);
  virtual QSize GetColumnSizeHint(int Col, Qt::Orientation Orientation = Qt::Horizontal);
  virtual QVariant GetItemSizeHint(const QModelIndex& Index);
  virtual QFont GetColumnFont(int Col);
  virtual U8 GetColumnFlags(int Col);
  virtual int GetLastVisibleColumn();
  virtual int GetSortColumn();
  virtual Qt::SortOrder GetSortOrder();
  virtual QString GetColumnTitle(int Col);
  virtual QString GetHeaderText(int Col);
  virtual int GetColumnWidth(int Col);
  virtual void SetColumnSyntax(int Col, int Kind);
  virtual int GetIndentation() { return Indentation; }
  virtual int GetRowCount(bool IncludeNewItemRow);
  virtual int GetColumnCount();
  virtual int GetVisibleRowCount();
  virtual int GetVisibleColumnCount();
  virtual void SetCurrentRow(int Row);
  virtual void SetCurrentItem(const QModelIndex& Index);
  virtual void ExpandItem(const QModelIndex& Index);
  virtual void ExpandDefaultItems();
  virtual void ResetCurrentItem() { ClearCurrentItem(); }
  virtual void ClearCurrentItem();
  virtual void ScrollToItem(const QModelIndex& Index, QAbstractItemView::ScrollHint Hint);
  virtual QRect GetContentRect();
  virtual QRect GetHeaderRect();
  virtual QModelIndex RevealItem(const QModelIndex& Index);
  virtual QModelIndex MapToSource(const QModelIndex& Index);
  virtual QModelIndex MapFromSource(const QModelIndex& Index);
  virtual QModelIndex GetNextSibling(const QModelIndex& Index);
  virtual QModelIndex GetTopLevelIndex(int Row);
  virtual QModelIndex GetTopLevelParent(const QModelIndex& Index);
  virtual QModelIndex GetItemAbove(const QModelIndex& Index) { return GetRelativeItem(Index, -1); }
  virtual QModelIndex GetItemBelow(const QModelIndex& Index) { return GetRelativeItem(Index, 1); }
  virtual QModelIndex GetRelativeItem(const QModelIndex& Index, int Offset);
  virtual QModelIndex GetItemAboveInView(const QModelIndex& Index);
  virtual QModelIndex GetItemBelowInView(const QModelIndex& Index);
  virtual QModelIndexList GetRowIndexes(const QModelIndex& Index);
  virtual QModelIndex GetIndexAt(const QPoint& Pos);
  virtual QModelIndex FindItemByPartialName(int Col, const QString& sText);
  virtual QModelIndex FindItemByName(int Col, const QString& sText);
  virtual QModelIndex GetModelIndex(const QString& sName, Qt::CaseSensitivity Case);
  virtual QModelIndex GetCurrentIndex(int Col);
  virtual QModelIndex FindItemByPath(int Col, const QList<int>& Path);
  virtual QModelIndexList GetAllItems(int Col, bool ToSource);
  virtual QModelIndexList GetViewportItems(int Col);
  virtual QModelIndexList GetRefreshItems(int Col);
  virtual QModelIndexList GetChildItems(const QModelIndex& Index, bool Expanded, bool All);
  virtual void AddDisplayAsMenu(QPoint Pos, QMenu* pMenu);
  virtual QDrag* CreateDrag(const QModelIndex& Index);
  void AddExpandCollapseActions(QMenu* pMenu);
  // A row's menu: the item's "Display As" and "Display All As"; a menu on empty space
  // only "Display All As".
  void AddDisplayMenus(QPoint Pos, QMenu* pMenu, bool HasCurrentItem);
  void StartDrag(const QPoint& Pos);

public slots:
  virtual void OnActionExpandAllTriggered();
  virtual void OnActionCollapseAllTriggered();
  virtual void OnActionRefreshItemTriggered() {}
  virtual void OnActionRefreshAllTriggered() {}
  virtual void OnActionToggleFilterBarTriggered();
  virtual void OnKeyPressed(QKeyEvent* pEvent);
  virtual void OnKeyPlusPressed();
  virtual void OnKeyMinusPressed();
  virtual void OnUpdateTimerTimeout() { RefreshStaleItems(); }
  virtual void OnWatchdogTimerTimeout();
  virtual void OnMouseMoved(QMouseEvent* pEvent);
  virtual void OnContentAreaClicked(QMouseEvent* pEvent);
  virtual void OnTableAreaDoubleClicked(QMouseEvent* pEvent);
  virtual void OnItemClicked(const QModelIndex& Index) { (void)Index; OnDocStateChanged(); }
  virtual void OnItemDoubleClicked(const QModelIndex& Index) { OnItemActivated(Index); }
  virtual void OnItemActivated(const QModelIndex& Index) { (void)Index; }
  virtual void OnItemDisplayFormatActionTriggered();
  virtual void OnItemAboutToExpand(const QModelIndex& Index, bool& Continue);
  virtual void OnItemAboutToCollapse(const QModelIndex& Index, bool& Continue) { (void)Index; (void)Continue; }
  virtual void OnItemExpanded(const QModelIndex& Index);
  virtual void OnItemCollapsed(const QModelIndex& Index);
  virtual void OnSelectionChanged(const QModelIndex& Current, const QModelIndex& Previous);
  virtual void OnDataChanged(const QModelIndex& TopLeft, const QModelIndex& BottomRight);
  virtual void OnScrollBarValueChanged();
  virtual void OnHeaderContextMenuRequested(QPoint Pos);
  virtual void OnColumnResized(int Col);
  virtual void OnSortIndicatorChanged(int Col, Qt::SortOrder Order) { (void)Col; (void)Order; }
  virtual void OnHeaderContextMenuActionTriggered();
  virtual void OnTableHeaderColDividerDoubleClicked(int LogicCol) { ResizeColumn(LogicCol); }

protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  void ConnectHeaderSignals();
  void ConnectViewSignals();
  void ConnectModelSignals();
  CTreeView* GetTreeView() const;
  bool IsDeviceConnected() const;
  QColor GetChangeColor(const QModelIndex& Index, bool Foreground, const QColor& Fallback);
  void UpdateChangeLevel(const QModelIndex& Source);

  QAction* actionExpandAll = nullptr;
  QAction* actionCollapseAll = nullptr;
  QAction* actionDisplayAsBinary = nullptr;
  QAction* actionDisplayAsDec = nullptr;
  QAction* actionDisplayAsHex = nullptr;
  QAction* actionDisplayAsChar = nullptr;
  QAction* actionRefreshItem = nullptr;
  QAction* actionRefreshAll = nullptr;
  QAction* actionToggleFilterBar = nullptr;

  CFilterHeaderView* FilterBar = nullptr;
  QHeaderView* Header = nullptr;
  QTreeView* View = nullptr;
  CTableModel* DataModel = nullptr;
  CSortFilter* ProxyModel = nullptr;
  CTimer* UpdateTimer = nullptr;
  CTimer* WatchdogTimer = nullptr;
  QMap<int, bool> ChangeHighlightColumns;
  QMap<int, int> ContentWidths;
  // The columns have been fitted to rows, or given the widths of a saved layout; widths
  // measured while the window held no rows fit only the titles.
  bool AreColumnsFitted = false;
  // The last measure read a sample of the rows (a long list): the cells that come on
  // screen are fitted when the view has scrolled.
  bool AreWidthsSampled = false;
  QMap<int, U8> ColumnFlags;
  QMap<int, QString> ColumnTitles;
  QMap<int, bool> MenuExcludedColumns;
  QMap<int, bool> EditableColumns;
  QMap<int, VIEW_STATE_BACKUP*> StateBackups;
  I32 ScrollHint = -1;
  I32 RefreshScope = RS_VIEWPORT_ROWS;
  QPoint PressPos;
  I32 RowHeight = 0;
  I32 Indentation = 14;

private:
  const QEvent* LastKeyEvent = nullptr;
  void SetupForm();
  void BackupExpanded(VIEW_STATE_BACKUP* pState, const QModelIndex& Index, int Depth);
  void RestoreExpanded(VIEW_STATE_BACKUP* pState, const QModelIndex& Index, int Depth);
  // Measures the given columns to their texts in one walk of the view's rows: of all of
  // them in a short list, of those on screen and a sample of the others in a long one.
  void MeasureColumns(const QList<int>& Cols);
  // The number of rows between two measured rows of a walk, 1 to read all; asked once the
  // view has laid out its rows.
  int GetMeasureStride();
  int GetTitleWidth(int Col);
  int GetUnfittedWidth();
  // The user has sized the column by dragging its divider: the program keeps its width.
  bool IsSizedByUser(int Col) const;
  int GetColumnCharWidth(int Col);
  int GetCellWidthNeeded(const QModelIndex& Cell, int CharWidth, int Indent, const QFont* pFont = nullptr);
};
