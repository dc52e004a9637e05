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

// Runs a project-script function by name (the main window registers it).
typedef int (*BREAK_SCRIPT_RUNNER)(const QString& sName);

class CBreakpointWindow : public CModelViewWindow {
  Q_OBJECT

public:
  explicit CBreakpointWindow(QWidget* pParent);
  ~CBreakpointWindow() override;

  // The one window, null before it is created.
  static CBreakpointWindow* GetInstance();
  static void SetScriptRunner(BREAK_SCRIPT_RUNNER pfRunner);

  CBreakpointsDataModel* GetBreakpointsModel() const { return BreakpointsModel; }
  CVectorCatchDataModel* GetVectorCatchModel() const { return VectorCatchModel; }
  QTreeView* GetVectorCatchView() const { return VectorCatchView; }
  bool IsFlat() override;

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

  void ShowVectorCatchPane(bool Show);
  void SetSplitterPos(int Pos);
  int GetSplitterPos() const;
  void LoadSettings();
  void SaveSettings();
  QString GetLastDialogInput() const { return LastDialogInput; }

  void OnDeviceBPStateChanged() override;
  void OnDeviceWPStateChanged() override;
  void OnDeviceTPStateChanged() override;
  void OnDeviceEvalBPCondition(U64 Addr) override;
  void OnDeviceResetDone(U64 NewPC, RESET_MODES Mode) override;
  void OnDeviceHaltDone(U64 NewPC, HALT_REASONS Reason) override;

public slots:
  void OnActionToggleViewTriggeredVC();
  void OnActionSetTriggeredVC();
  void OnActionClearTriggeredVC();
  void OnActionClearAllTriggeredVC();

private:
  void CreateActions();
  void CreateViews();
  void SetActionShown(QAction* pAction, bool IsShown);
  void ChangeVectorCatchBit(bool DoSet);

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
};
