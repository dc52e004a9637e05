#pragma once
// The "Break & Tracepoints" window: the table of code breakpoints, data breakpoints
// and tracepoints above, the vector-catch table below, and the breakpoint commands'
// actions, which act on three current records (a code breakpoint, a data breakpoint
// and a tracepoint) chosen in this window or in another one. The window keeps no list
// of its own: it follows the device's tables through the breakpoint store after each
// device report. One per process. GUI thread only.

#include <QList>
#include <QPointer>

#include "gui/ModelViewWindow.h"
#include "views/breakpoints/BreakpointLists.h"

class CBreakpointsDataModel;
class CFilterHeaderView;
class CVectorCatchDataModel;
class QAction;
class QSplitter;
struct USER_FILE_LINES;

// Runs a project-script function by name (the main window registers it).
typedef int (*BREAK_SCRIPT_RUNNER)(const QString& sName);
// The expression of the row that a symbol window knows by the id, empty when none
// knows it (the main window registers it: it knows the symbol windows).
typedef QString (*BREAK_SYMBOL_EXPR_QUERY)(U64 SymID);

class CBreakpointWindow : public CModelViewWindow {
  Q_OBJECT

public:
  explicit CBreakpointWindow(QWidget* pParent);
  ~CBreakpointWindow() override;

  // The one window, null before it is created.
  static CBreakpointWindow* GetInstance();
  static void SetScriptRunner(BREAK_SCRIPT_RUNNER pfRunner);
  static void SetSymbolExprQuery(BREAK_SYMBOL_EXPR_QUERY pfQuery);

  CBreakpointsDataModel* GetBreakpointsModel() const { return BreakpointsModel; }
  CVectorCatchDataModel* GetVectorCatchModel() const { return VectorCatchModel; }
  QTreeView* GetVectorCatchView() const { return VectorCatchView; }
  bool IsFlat() override;
  bool IsEmpty() override { return false; }
  using CModelViewWindow::OnFocusChanged;
  QString GetClearAllPostfix() override;
  // Clears every code breakpoint, data breakpoint and tracepoint.
  void Clear() override;

  // The current records the actions act on.
  void SelectSrcLoc(const CSrcLoc& Loc);
  void SelectInstAddr(U64 Addr);
  void SelectSymbol(const QString& sExpr);
  const BP_RECORD& GetCurrentBreakpoint() const { return CurBp; }
  const WP_RECORD& GetCurrentWatchpoint() const { return CurWp; }
  const TP_RECORD& GetCurrentTracepoint() const { return CurTp; }

  // Rebuilds both tables from the device's lists and refreshes the current records and
  // the action states.
  void RefreshTables();
  void RefreshCurrentRecords();
  // Stores the condition, skip settings, task and extra actions of a breakpoint (no
  // device job) and shows them at once.
  void EditBreakpoint(const BP_RECORD& Bp);
  void UpdateActionTexts();
  void UpdateActionStates();
  void UpdateBpActions();
  void UpdateWpActions();
  void UpdateTpActions();
  void UpdateVcActions();

  // Runs the extra actions of the breakpoint the target halted at: script function,
  // console message, popup, in this order; none for a breakpoint that is not on.
  void ExecExtraActions(U64 PC);
  // Hands the core plug-in's vector-catch mask to the device again.
  void RewriteVectorCatch();
  // Sends the lists to the device again: breakpoints, data breakpoints, tracepoints,
  // vector catch (after a connection).
  void ReapplyLists();
  // Resolves every list again for a program opened anew: source lines move to their
  // best-fitting line, addresses to an instruction start, data breakpoints on an
  // expression to the expression's new address.
  void ReapplyAll();
  void ReapplySrcBreakpoint(BP_RECORD Bp);
  void ReapplyAddrBreakpoint(BP_RECORD Bp);
  // The last source location another window asked for, before it moved to a line with
  // code.
  static CSrcLoc GetLastRequestedSrcLoc();
  static void SetLastRequestedSrcLoc(const CSrcLoc& Loc);

  // Session-file lines: one per breakpoint, data breakpoint and tracepoint, and the
  // vector-catch mask on the window line.
  void RestoreUserSettings(USER_FILE_LINES& UserFile) override;
  QList<int> GetUserSettings() override;
  int GetUserSetting(const QString& sName) override;
  QString GetUserSettingName(int Setting) override;
  QString GetUserSettingValueStr(int Setting) override;
  QString GetUserSettingsLine(USER_FILE_LINES& OldUserFile) override;
  bool SetUserSetting(const QString& sName, const QString& sValue) override;
  void RestoreBreakpointLine(const QString& sLine);
  void RestoreDataBreakpointLine(const QString& sLine);
  void RestoreTracepointLine(const QString& sLine);

  void ShowVectorCatchPane(bool Show);
  void SetSplitterPos(int Pos);
  int GetSplitterPos() const;
  void LoadSettings();
  void SaveSettings();
  QString GetLastDialogInput() const { return LastDialogInput; }

  void OnDeviceBPStateChanged() override;
  void OnDeviceWPStateChanged() override;
  void OnDeviceSetWPsDone(U32 Cnt, void* paWPs) override;
  void OnDeviceTPStateChanged() override;
  void OnDeviceEvalBPCondition(U64 Addr) override;
  void OnDeviceResetDone(U64 NewPC, RESET_MODES Mode) override;
  void OnDeviceHaltDone(U64 NewPC, HALT_REASONS Reason) override;
  void OnDeviceConnectDone(CONNECT_MODES Mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceWriteAccess(bool IsRegAccess) override;

public slots:
  // Code breakpoints.
  void OnActionSetTriggeredBP();
  void OnActionClearTriggeredBP();
  void OnActionEnableTriggeredBP();
  void OnActionDisableTriggeredBP();
  void OnActionEditDialogTriggeredBP();
  void OnActionSetDialogTriggeredBP();
  void OnActionClearAllTriggeredBP();
  // Data breakpoints.
  void OnActionSetTriggeredWP();
  void OnActionSetDialogTriggeredWP();
  void OnActionEditDialogTriggeredWP();
  void OnActionClearTriggeredWP();
  void OnActionEnableTriggeredWP();
  void OnActionDisableTriggeredWP();
  void OnActionClearAllTriggeredWP();
  // Tracepoints.
  void OnActionSetStartTriggeredTP();
  void OnActionSetStopTriggeredTP();
  void OnActionClearTriggeredTP();
  void OnActionEnableTriggeredTP();
  void OnActionDisableTriggeredTP();
  void OnActionClearAllTriggeredTP();
  void OnActionSetDialogTriggeredTP();
  // Menus, drops and the dock title.
  void OnContextMenuRequested(QPoint TablePos) override;
  void OnContextMenuVectorCatchRequested(QPoint TablePos);
  void OnDragEnter(QDragEnterEvent* pEvent) override;
  void OnDragDrop(QDropEvent* pEvent) override;
  void OnFloatingStateChanged(bool IsFloating) override;
  void OnInputDialogValueChanged(const QString& sText);
  // Rows and selections.
  void OnItemClicked(const QModelIndex& Index) override;
  void OnItemClickedBP(const QModelIndex& Index);
  void OnItemClickedWP(const QModelIndex& Index);
  void OnItemClickedTP(const QModelIndex& Index);
  void OnItemActivated(const QModelIndex& Index) override;
  void OnItemActivatedBP(const QModelIndex& Index);
  void OnItemActivatedWP(const QModelIndex& Index);
  void OnItemActivatedTP(const QModelIndex& Index);
  void OnFocusChanged(bool HasFocus) override;
  void OnInstSelected(U64 Addr) override;
  void OnSrcLocSelected(CSrcLoc Loc, int Type = 0) override;
  void OnSymbolSelected(U64 SymID) override;
  // Program, plug-ins and system variables.
  void OnProgramFileOpened(const QString& sFilePath) override;
  void OnProgramFileDownloaded(const QString& sFilePath) override;
  void OnPluginLoaded(const QString& sFilePath, int Type) override;
  void OnSysVarChanged(int VarID, I64 Value) override;
  void OnActionToggleViewTriggeredVC();
  void OnActionSetTriggeredVC();
  void OnActionClearTriggeredVC();
  void OnActionClearAllTriggeredVC();

protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
  void CreateActions();
  void CreateViews();
  void SetActionShown(QAction* pAction, bool IsShown);
  void ChangeVectorCatchBit(bool DoSet);
  void ConnectActions();
  void RunWatchpointDialog(int Mode);
  void PerformOnWatchpoint(int SymbolId, int DataId);
  void PerformOnTracepoint(int Id);
  void EndSelection();
  static QString FindSymbolExpr(U64 SymID);
  void RegisterColorRuns();
  // The least heights of the two panes: a squeezed window keeps a row of the breakpoint
  // table in view before the Vector Catch table keeps more than its header.
  void KeepPaneMinimums();

  QSplitter* Splitter = nullptr;
  CFilterHeaderView* FilterHeaderBreakpoints = nullptr;
  CFilterHeaderView* FilterHeaderVectorCatch = nullptr;
  CBreakpointsDataModel* BreakpointsModel = nullptr;
  CVectorCatchDataModel* VectorCatchModel = nullptr;
  QTreeView* VectorCatchView = nullptr;
  QList<QAction*> FormActions;  // by action id - 340
  BP_RECORD CurBp;
  WP_RECORD CurWp;
  TP_RECORD CurTp;
  QString LastDialogInput;
  bool IsShortActionTexts = true;
  QString ProgramFilePath;
  bool DoReapplyAfterDownload = false;
};
