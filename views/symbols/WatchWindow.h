#pragma once
// The Watched Data window: C expressions chosen by the user, each evaluated again at
// every refresh in the scope of the selected call frame and shown as a tree of values;
// an entry row at the end, rows moved by Ctrl+Up and Ctrl+Down or dragged, renamed by
// editing the first column, and added, inserted and removed by the window commands.

#include <QHash>
#include <QList>
#include <QMap>

#include "expr/ExprParser.h"
#include "views/symbols/SymbolsWindow.h"

struct USERFILE_EXPRESSION;
struct USER_FILE_LINES;
class CTimer;
class CWatchWindow;
class QMenu;
class QToolBar;

class CWatchDataModel : public CSymbolsDataModel {
  Q_OBJECT

public:
  explicit CWatchDataModel(CSymbolsWindow* pWindow);

  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  void Clear() override;
  void MoveItem(int From, int To);
  // Sets a row's read state and announces the row as changed even when the state stays.
  void MarkRead(const QModelIndex& Index, int State);

  QList<CExpression> Expressions;
  QList<CExpression> Backup;

protected:
  QString GetColumnText(const QModelIndex& Index, CSymbol* pSym) const override;
};

class CWatchWindow : public CSymbolsWindow {
  Q_OBJECT

public:
  explicit CWatchWindow(QWidget* pParent, WINDOW_FLAGS Flags = 0);
  ~CWatchWindow() override;

  CWatchDataModel* GetWatchModel() const { return WatchModel; }
  QStringList GetExpressionTexts() const;
  QAction* GetActionMoveUp() const { return actionWatchMoveUp; }
  QAction* GetActionMoveDown() const { return actionWatchMoveDown; }
  void SetWarnWhenNotWatchable(bool Warn) { WarnWhenNotWatchable = Warn; }
  // The menu shown in place of the window's own context menu (not owned; null: none).
  void SetContextMenu(QMenu* pMenu) { ContextMenu = pMenu; }

  // ---- Refresh rates, memory zones and the live update ----
  // 0 (off), 1, 2 or 5 Hz for a requested rate.
  static int QuantizeRefreshRate(int FreqHz);
  void SetItemRefreshRate(const QModelIndex& Item, int FreqHz);
  // A row of the refresh scope has a rate.
  bool HasRefreshingItems();
  void UpdateLiveTimerState();
  void AddRefreshRateMenu(QMenu* pMenu, const QModelIndex& Item);
  void AddMemZoneMenu(QMenu* pMenu, const QModelIndex& Item);
  void UpdateBmaState();
  void UpdateRefreshColumn();
  bool IsRefreshColumnAvailable() const { return RefreshColumnAvailable; }
  // A window that never offers the Refresh column (the Quick Watch table).
  void SetRefreshColumnAllowed(bool Allowed) { RefreshColumnAllowed = Allowed; }
  // The rows of the refresh scope whose period has elapsed; each is marked as read now.
  QModelIndexList GetDueItems();
  CTimer* GetLiveTimer() const { return LiveTimer; }
  bool IsBackgrMemAccRequired() override;

  // ---- The session file ----
  // One "WatchedExpression" line per row.
  QStringList BuildWatchLines();
  static QList<USERFILE_EXPRESSION> ParseWatchLines(const USER_FILE_LINES& UserFile);
  QString GetUserSettingsLine(USER_FILE_LINES& OldUserFile) override;
  void RestoreUserSettings(USER_FILE_LINES& UserFile) override;

  void BackupState(int StateID) override;
  void RestoreState(int StateID, U32 DoNotRestoreFlags = 0) override;
  void CancelOperation() override;
  QString GetEmptyWindowText(DEBUG_STATES State) override;
  bool IsEmpty() override;
  bool IsEscapeKeyOpActive() override;
  void Update(U64 PC, U8 StatusPC) override;
  void RenameItem(const QModelIndex& Index, const QString& sName) override;
  QDrag* CreateDrag(const QModelIndex& Index) override;
  void UpdateNow();
  // Evaluates the expressions of the given model rows (all when empty).
  QSymbolList EvaluateRows(const QModelIndexList& Rows);

  bool AddSymbol(const QString& sName) override;
  void AddSymbol(const CSymbol& Symbol) override;
  void SetSymbols(const QSymbolList& Symbols) override;
  void SetSymbols(const QStringList& Names) override;
  bool InsertSymbol(const QString& sName, int Row) override;
  void RemoveSymbol(const QString& sName, bool KeepItemAttribs) override;
  using CSymbolsWindow::InsertSymbol;
  using CSymbolsWindow::RemoveSymbol;

  void OnDeviceWriteAccess(bool IsRegAccess) override;
  void OnProgramFileOpened(const QString& sFilePath) override;

public slots:
  void OnCallFrameEvaluated(int StackPos, U32 Cnt, U64* paValues, U8* paStatus) override;
  void OnProjectFileClosed(const QString& sFilePath) override;
  void OnContentChanged() override;
  void OnContextMenuRequested(QPoint TablePos) override;
  void OnItemActivated(const QModelIndex& Index) override;
  void OnItemExpanded(const QModelIndex& Index) override;
  void OnItemCollapsed(const QModelIndex& Index) override;
  void OnUpdateTimerTimeout() override;
  void OnDragEnter(QDragEnterEvent* pEvent) override;
  void OnDragDrop(QDropEvent* pEvent) override;
  void OnDragMove(QDragMoveEvent* pEvent) override;
  void OnActionAddTriggered() override;
  void OnActionMoveDownTriggered();
  void OnActionMoveUpTriggered();
  void OnItemRefreshRateChanged(const QModelIndex& Index, int FreqHz);
  void OnLiveUpdateTimerTimeout();
  void OnActionSetItemRefreshRateTriggered();
  void OnActionSetItemMemZoneTriggered();
  void OnRefreshRateMenuActionTriggered(QAction* pAction);
  void OnMemZoneMenuActionTriggered(QAction* pAction);
  void OnSysVarChanged(int VarID, I64 Value) override;

public:
  void OnDeviceConnectDone(CONNECT_MODES Mode) override;
  void OnDeviceResumeDone(RESUME_MODES Mode) override;
  void OnDeviceHaltDone(U64 PC, HALT_REASONS Reason) override;
  void OnDeviceStepped(U64 PC) override;
  void OnDeviceConfigParamChanged(int ParamID, int Value) override;

private:
  CSymbol EvaluateRow(CExpression& Expression, int Row);
  CSymbol EvaluateNewExpression(CExpression& Expression, int Row);
  void SelectEvalScope();
  void RefreshAll();
  void MoveCurrentRow(int Delta);
  void SetupToolbar();
  int DropRowAt(const QPoint& WindowPos);
  void StartSettlingRun();

  CWatchDataModel* WatchModel = nullptr;
  QAction* actionEditRefreshRate = nullptr;
  QAction* actionEditMemZone = nullptr;
  QAction* actionWatchMoveUp = nullptr;
  QAction* actionWatchMoveDown = nullptr;
  bool WarnWhenNotWatchable = true;
  QMenu* ContextMenu = nullptr;
  CTimer* LiveTimer = nullptr;
  // When each item (by identity) was last marked for a live read, in ms since the epoch.
  QHash<U32, U64> LastLiveRead;
  bool RefreshColumnAvailable = false;
  bool RefreshColumnAllowed = true;
};
