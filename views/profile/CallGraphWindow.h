#pragma once
// The Call Graph window: the static call graph of the loaded program as a tree
// with stack and code figures; finds a function in it, follows the path of
// maximum stack usage and jumps to a call site or a function's code. It
// answers the builder's questions from the target core's instruction
// information. GUI thread only.

#include <QList>
#include <QPoint>

#include "gui/ModelViewWindow.h"
#include "views/profile/CallGraphModel.h"

class QMouseEvent;

class CCallGraphWindow : public CModelViewWindow {
  Q_OBJECT

public:
  explicit CCallGraphWindow(QWidget* pParent, Qt::WindowFlags Flags = Qt::WindowFlags());
  ~CCallGraphWindow() override;

  CCallGraphDataModel* GetCallGraphModel() const { return Model; }
  QAction* GetActionShowCallSite() const { return actionCallGraphShowCallSite; }
  QAction* GetActionShowImpl() const { return actionCallGraphShowImpl; }
  QAction* GetActionGroupCallees() const { return actionCallGraphGroupCallees; }
  QAction* GetActionShowMaxPath() const { return actionCallGraphShowMaxPath; }
  QAction* GetActionGroupByRootFuncs() const { return actionCallGraphGroupByRootFuncs; }
  // The builder's callbacks, answered from the target core's instruction information.
  static CALLGRAPH_CALLBACKS GetBuilderCallbacks();
  // The item of the current index (null without one).
  CALLGRAPH_ITEM* GetCurrentItem();
  // Expands the view along a row path; with Select its last item becomes current.
  void ExpandPath(const QList<I32>& Path, bool Select);

  void BackupState(int StateID) override;
  void Clear() override;
  QString GetEmptyWindowText(DEBUG_STATES State) override;
  bool IsEmpty() override;
  void RestoreState(int StateID, U32 DoNotRestoreFlags = 0) override;
  void SetPreference(int SysVarID, I64 Value) override;
  void Update(U64 NewPC, U8 StatusPC) override;
  void ConnectSignals() override;
  void OnDocStateChanged() override;
  void OnProgramFileOpened(const QString& sFilePath) override;

public slots:
  void Init() override;
  void ShowFunction(const QString& sText);
  void OnContextMenuRequested(QPoint TablePos) override;
  void OnItemExpanded(const QModelIndex& Index) override;
  void OnItemActivated(const QModelIndex& Index) override;
  void OnPluginLoaded(const QString& sFilePath, int Type) override;
  void OnPluginReconfigured(const QString& sFilePath, int Type) override;

protected slots:
  void OnActionShowCallSiteTriggered();
  void OnActionShowImplementationTriggered();
  void OnActionShowStackUsagePathTriggered();
  void OnActionGroupCalleesTriggered();
  void OnActionViewModeTriggered();
  void OnMouseButtonPressed(QMouseEvent* pEvent);

protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
  void SetupWindow();
  void BackupExpandedPaths(const QModelIndex& Index, int Level);
  // Init after the events at hand: the main window analyses the program's code
  // after the windows heard of it.
  void ScheduleInit(bool KeepExpansion);

  CCallGraphDataModel* Model = nullptr;
  QAction* actionCallGraphShowCallSite = nullptr;
  QAction* actionCallGraphShowImpl = nullptr;
  QAction* actionCallGraphGroupCallees = nullptr;
  QAction* actionCallGraphShowMaxPath = nullptr;
  QAction* actionCallGraphGroupByRootFuncs = nullptr;
  QList<QList<I32>> SavedPaths;
  bool GroupByRootFuncs = true;
  bool IsInitScheduled = false;
  QPoint LastPressPos;
};
