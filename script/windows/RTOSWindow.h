#pragma once
// The RTOS window: the plug-in table window specialised for the task list
// that an RTOS awareness plug-in (script or library) builds, with state
// markers chosen by regular expressions, the running task found after every
// refresh, and the activation of a task whose context the whole debugger
// then shows. There is one such window, RTOS_Window. GUI thread only.

#include <QList>
#include <QMap>
#include <QRegularExpression>

#include "script/windows/PluginWindow.h"

class CRTOSWindow;
class QAction;

struct TASK_INFO {
  U32 ID = 0;
  I32 Handle = 0;
  QString Name;
  QString State;
};

class CTaskDataModel : public CPluginDataModel {
public:
  CTaskDataModel(QAbstractItemView* pView, QObject* pParent, CRTOSWindow* pWindow);

  QPixmap GetCellIcon(I32 Row, I32 Column) const override;
  // Stores the patterns; each matches ignoring case.
  void SetStatePatterns(const QList<QRegularExpression>& aPatterns);
  const QList<QRegularExpression>& GetStatePatterns() const { return m_Patterns; }

private:
  // The marker index of a state text: 0 ready, 1 running, 2 waiting, 3 any other.
  int StateKind(I32 Row) const;
  I32 StateColumn() const;

  CRTOSWindow* m_pRtosWindow = nullptr;
  QList<QRegularExpression> m_Patterns;
};

class CRTOSWindow : public CPluginWindow {
  Q_OBJECT

public:
  ~CRTOSWindow() override;
  static CRTOSWindow* CreateInstance(QWidget* pParent);

  QString GetName() override;
  // Empty without a task list; without a plug-in the text says how a project gets one.
  bool IsEmpty() override { return GetTableCount() == 0; }
  QString GetEmptyWindowText(DEBUG_STATES State) override;
  void SetColor(int ColorID, QColor& Color) override;
  CTreeView* GetMainView() override;
  I32 CreateTable(const QString& sName, bool WithDefaultColumns) override;
  I32 AddColumn(const QString& sTitle) override;
  void RefreshFromPlugin(bool Force) override;

  TASK_INFO GetTaskInfo(I32 Row);
  // The first row whose task name equals the text; -1 when no row does.
  I32 FindTaskByName(const QString& sName);
  // The same, but the first row (0) when no row has the name: the task a breakpoint's task
  // filter names.
  I32 FindTaskRow(const QString& sName);
  // The rows of the task list (0 without it).
  I32 GetNumTasks();
  void SetTaskHandle(I32 Row, I32 Handle);
  void SetTaskRegs(const QList<U32>& aRegs);
  void SetStatePatterns(const QList<QRegularExpression>& aPatterns);
  void FindTaskColumns();
  void FindRunningTask();

  // Task context switching.
  void SelectTask(I32 Row);
  void ShowTaskContext(I32 Row);

  I32 GetRunningRow() const { return m_RunningRow; }
  I32 GetActiveRow() const { return m_ActiveRow; }
  I32 GetIdColumn() const { return m_IdColumn; }
  I32 GetNameColumn() const { return m_NameColumn; }
  I32 GetStateColumn() const { return m_StateColumn; }
  const QMap<I32, I32>& GetTaskHandles() const { return m_TaskHandles; }
  const QList<U32>& GetTaskRegs() const { return m_TaskRegs; }

  void OnDeviceHaltDone(U64 PC, HALT_REASONS Reason) override;
  void OnDeviceStepped(U64 PC) override;

public slots:
  void OnItemActivated(QObject* pSource, const QModelIndex& Index) override;
  void OnContextMenuRequested(QPoint Pos) override;
  void OnMenuActionTriggered(QAction* pAction);
  void OnActionEditTriggered();
  void OnActionRefreshTriggered();
  void OnActionReloadTriggered();

private:
  explicit CRTOSWindow(QWidget* pParent);
  void RefreshOnce(bool Force);
  void ShowTaskContextOnce(I32 Row);
  void RunDeferredCalls();

  // The plug-in is being called (the list's update or a task's registers).
  bool m_IsPluginBusy = false;
  bool m_IsRefreshAgain = false;
  bool m_IsRefreshAgainForced = false;
  bool m_IsContextAgain = false;
  I32 m_ContextAgainRow = -1;
  I32 m_RunningRow = -1;
  I32 m_ActiveRow = -1;
  I32 m_IdColumn = -1;
  I32 m_NameColumn = -1;
  I32 m_StateColumn = -1;
  QMap<I32, I32> m_TaskHandles;
  QList<U32> m_TaskRegs;
};

// The one RTOS window, or null.
extern CRTOSWindow* RTOS_Window;
// The ID of the task whose context the debugger shows; 0 for the CPU's own.
extern U32 RTOS_ShownTaskID;

// The eight state markers, made anew from the current colours.
void RTOS_CreateStateIcons();
