// The RTOS window: its task table, the task bookkeeping after every refresh,
// the state markers and the context menu.

#include "script/windows/RTOSWindow.h"

#include <QAction>
#include <QCursor>

#include <algorithm>

#include "commands/ActionRegistry.h"
#include "gui/GuiUtil.h"
#include "gui/Menus.h"
#include "gui/Theme.h"
#include "gui/Views.h"
#include "script/plugins/JavaScriptManager.h"
#include "script/plugins/RtosPluginHost.h"
#include "script/windows/TaskContext.h"
#include "target/Device.h"

// Keeps the task table in step with the RTOS plug-in. A refresh drops the old task handles, lets
// the plug-in fill the table, finds the columns by title, then works out the running task and
// makes its row active and current. Requests that arrive while the plug-in runs are noted in flags
// and carried out afterwards. The task model turns state texts into coloured markers through a
// list of patterns, and activating a row of the task list shows that task's context. RTOS_Window
// points to the window constructed last.
CRTOSWindow* RTOS_Window = nullptr;

namespace {

constexpr int kActionFileOpen = 2;
constexpr int kActionSetOSPlugin = 141;
// The table under this name is the main view: its rows are the tasks, and activating a row
// elsewhere selects no task.
const QString kTaskList = QStringLiteral("Task List");

// The values index the marker and colour arrays, and the pattern for a kind is at its value plus
// 1, so the numbers and the order must stay aligned with all three.
enum STATE_KINDS : int { STATE_READY = 0, STATE_RUNNING = 1, STATE_WAITING = 2, STATE_OTHER = 3 };

// The markers: four rounded squares (state column) and four triangles (active task).
struct STATE_ICONS {
  QPixmap aSquares[4];
  QPixmap aTriangles[4];
  bool IsMade = false;
};

// Built on first use, since a QPixmap needs the application object.
STATE_ICONS& StateIcons() {
  static STATE_ICONS s_Icons;
  return s_Icons;
}

const QPixmap& StateIcon(int Kind, bool IsTriangle) {
  if (!StateIcons().IsMade) {
    RTOS_CreateStateIcons();
  }
  const STATE_ICONS& s = StateIcons();
  return IsTriangle ? s.aTriangles[Kind] : s.aSquares[Kind];
}

// The order is fixed: first the pattern for the title of the state column, then those for the
// ready, running and waiting texts. They match anywhere in a text, so a title "Task State" is
// found as well.
QList<QRegularExpression> DefaultStatePatterns() {
  QList<QRegularExpression> aPatterns;
  for (const char* s : {"State|Status", "Ready*", "Running|Executing", "Waiting*"}) {
    aPatterns << QRegularExpression(QString::fromLatin1(s), QRegularExpression::CaseInsensitiveOption);
  }
  return aPatterns;
}

}  // namespace

// Makes all markers again from the present theme colours. Entry i of the colours belongs to the
// state kind i, so ready takes the first and running the second.
void RTOS_CreateStateIcons() {
  STATE_ICONS& s = StateIcons();
  const QColor aColors[4] = {GUI_GetColor(COLOR_PC_INACTIVE), GUI_GetColor(COLOR_PC_ACTIVE), QColor(0xffffaaaa),
                             GUI_GetColor(COLOR_CALL_SITE_ACTIVE)};
  for (int i = 0; i < 4; ++i) {
    GUI_TintPixmap(s.aSquares[i], aColors[i]);
    s.aTriangles[i] = GUI_DrawColorMarker(aColors[i]);
  }
  s.IsMade = true;
}

// ---------------------------------------------------------------------------------------
// The task model

CTaskDataModel::CTaskDataModel(QAbstractItemView* pView, QObject* pParent, CRTOSWindow* pWindow)
    : CPluginDataModel(pView, pParent), m_pRtosWindow(pWindow) {}

void CTaskDataModel::SetStatePatterns(const QList<QRegularExpression>& aPatterns) {
  m_Patterns.clear();
  // The loop variable is a copy because the options are changed before storing; matching ignores
  // case whatever options the caller set.
  for (QRegularExpression Pattern : aPatterns) {
    Pattern.setPatternOptions(Pattern.patternOptions() | QRegularExpression::CaseInsensitiveOption);
    m_Patterns << Pattern;
  }
}

// Gives the first column whose title fits pattern 0, or -1 when there are no patterns or no title
// fits.
I32 CTaskDataModel::StateColumn() const {
  if (m_Patterns.isEmpty()) {
    return -1;
  }
  for (int i = 0; i < m_Titles.size(); ++i) {
    if (m_Patterns.first().match(m_Titles.at(i)).hasMatch()) {
      return i;
    }
  }
  return -1;
}

// Tests the kinds in order and the first match wins. With the default patterns "Waiting (mutex)"
// fails ready and running, then fits pattern 3 and gives STATE_WAITING; "Suspended" fits none and
// gives STATE_OTHER.
int CTaskDataModel::StateKind(I32 Row) const {
  const I32 Column = StateColumn();
  if (Column < 0) {
    return STATE_OTHER;
  }
  const QString sState = GetCellText(Row, Column);
  // A role beyond the patterns set is an empty pattern, which matches every text.
  for (int Kind = STATE_READY; Kind <= STATE_WAITING; ++Kind) {
    const int Index = Kind + 1;
    if (Index >= m_Patterns.size() || m_Patterns.at(Index).match(sState).hasMatch()) {
      return Kind;
    }
  }
  return STATE_OTHER;
}

QPixmap CTaskDataModel::GetCellIcon(I32 Row, I32 Column) const {
  // The triangle of the active task comes first in column 0 and replaces an icon the plug-in set
  // there.
  if (Column == 0 && m_pRtosWindow != nullptr && Row == m_pRtosWindow->GetActiveRow()) {
    return StateIcon(m_Patterns.isEmpty() ? STATE_OTHER : StateKind(Row), true);
  }
  if (m_Patterns.isEmpty()) {
    return CPluginDataModel::GetCellIcon(Row, Column);
  }
  const QString sTitle = m_Titles.value(Column);
  // These titles are compared exactly, with case, unlike in StateColumn. Columns with other titles
  // keep the plug-in's icons.
  if (sTitle == QLatin1String("Status") || sTitle == QLatin1String("State")) {
    if (StateColumn() < 0) {
      return CPluginDataModel::GetCellIcon(Row, Column);
    }
    return StateIcon(StateKind(Row), false);
  }
  return CPluginDataModel::GetCellIcon(Row, Column);
}

// ---------------------------------------------------------------------------------------
// The window

CRTOSWindow::CRTOSWindow(QWidget* pParent) : CPluginWindow(pParent, QString(), 0) {
  setFocusPolicy(Qt::NoFocus);
  RTOS_Window = this;
}

CRTOSWindow::~CRTOSWindow() {
  // If a newer window has taken over the pointer, destroying an older one must not clear it.
  if (RTOS_Window == this) {
    RTOS_Window = nullptr;
  }
}

CRTOSWindow* CRTOSWindow::CreateInstance(QWidget* pParent) { return new CRTOSWindow(pParent); }

// A loaded script names the window, else the plug-in library does; an empty name from either falls
// back to "RTOS".
QString CRTOSWindow::GetName() {
  QString sName;
  CJavaScriptManager* pManager = CJavaScriptManager::GetInstance();
  if (pManager->IsLoaded(CJavaScriptManager::SCRIPT_RTOS)) {
    sName = pManager->GetOSName();
  } else if (OSPLUGIN_IsLoaded()) {
    sName = OSPLUGIN_GetName();
  }
  return sName.isEmpty() ? QStringLiteral("RTOS") : sName;
}

QString CRTOSWindow::GetEmptyWindowText(DEBUG_STATES State) {
  if (!CJavaScriptManager::GetInstance()->IsLoaded(CJavaScriptManager::SCRIPT_RTOS) && !OSPLUGIN_IsLoaded()) {
    return QStringLiteral("No RTOS plug-in: a project loads one with Project.SetOSScript or Project.SetOSPlugin");
  }
  return CWindow::GetEmptyWindowText(State);
}

void CRTOSWindow::SetColor(int ColorID, QColor& Color) {
  (void)ColorID;
  (void)Color;
  // The markers are pixmaps with the colours drawn in, so they have to be made again after a
  // colour change.
  RTOS_CreateStateIcons();
}

CTreeView* CRTOSWindow::GetMainView() { return GetTableView(kTaskList); }

I32 CRTOSWindow::CreateTable(const QString& sName, bool WithDefaultColumns) {
  if (m_Views.contains(sName)) {
    SetCurrentTable(sName);
    return -1;
  }
  auto* pView = new CTreeView(m_pSplitter, false);
  // The task model is given this window so that it can ask for the active row when it draws.
  auto* pModel = new CTaskDataModel(pView, pView, this);
  const I32 Result = AddTable(sName, pView, pModel);
  // Has to follow AddTable, which makes the new table current: the patterns and the default
  // columns below go to the current table.
  SetStatePatterns(DefaultStatePatterns());
  if (WithDefaultColumns && GetColumnCount() == 0) {
    AddColumn(QStringLiteral("Name"));
    AddColumn(QStringLiteral("Priority"));
    AddColumn(QStringLiteral("State"));
    SetColumnValueFont(QStringLiteral("Priority"), true);
  }
  return Result;
}

I32 CRTOSWindow::AddColumn(const QString& sTitle) {
  // A plug-in may add columns without creating a table first. The task list is then made without
  // default columns, so the new column is its first, and shown at once because new tables start
  // hidden.
  if (m_Views.isEmpty()) {
    CreateTable(kTaskList, false);
    ShowTable(kTaskList, true);
  }
  return CPluginWindow::AddColumn(sTitle);
}

// While the plug-in reads target memory, the wait for the read may deliver device events,
// and a halt among them asks for the CPU's context and a refresh again. Those wait for the
// running plug-in call to finish (the plug-in is never entered twice, and two updates at
// once would interleave their rows) and then run in the order of a halt.
void CRTOSWindow::RefreshFromPlugin(bool Force) {
  if (m_IsPluginBusy) {
    m_IsRefreshAgain = true;
    // A forced request stays forced when an unforced one follows it before the deferred run.
    m_IsRefreshAgainForced = m_IsRefreshAgainForced || Force;
    return;
  }
  m_IsPluginBusy = true;
  RefreshOnce(Force);
  RunDeferredCalls();
}

// The busy flag stays set for the whole loop, so requests made during a deferred call only set
// their flags again and the next pass picks them up. It is cleared once nothing is left.
void CRTOSWindow::RunDeferredCalls() {
  for (;;) {
    if (m_IsContextAgain) {
      // Cleared before the call; clearing it afterwards would lose a request that arrives during
      // the call.
      m_IsContextAgain = false;
      // A negative row names no particular task, so it is shown only if a task context is on
      // display already.
      if (m_ContextAgainRow >= 0 || RTOS_IsTaskContextShown()) {
        ShowTaskContextOnce(m_ContextAgainRow);
      }
    } else if (m_IsRefreshAgain) {
      const bool IsForced = m_IsRefreshAgainForced;
      m_IsRefreshAgain = false;
      m_IsRefreshAgainForced = false;
      RefreshOnce(IsForced);
    } else {
      break;
    }
  }
  m_IsPluginBusy = false;
}

void CRTOSWindow::RefreshOnce(bool Force) {
  const CDevice* pDevice = CDevice::GetInstance();
  // While a connection exists but the session has not started, the table is left as it is. Without
  // a connection the refresh goes on.
  if (pDevice->IsConnected() && !pDevice->IsSessionStarted()) {
    return;
  }
  // Handles are stored by row, and a row may hold another task after the update, so old entries
  // must go before the plug-in runs.
  m_TaskHandles.clear();
  CPluginWindow::RefreshFromPlugin(Force);
  // The order matters: finding the running task may read the state column, and the active row is
  // taken from the running one. A task the user selected earlier therefore loses its active mark
  // at a refresh.
  FindTaskColumns();
  FindRunningTask();
  m_ActiveRow = m_RunningRow;
  if (CTreeView* pView = GetMainView()) {
    CPluginDataModel* pModel = m_Models.value(kTaskList);
    // With no running task the index is invalid and no row stays current.
    pView->setCurrentIndex(pModel != nullptr && m_ActiveRow >= 0 ? pModel->index(m_ActiveRow, 0) : QModelIndex());
  }
}

TASK_INFO CRTOSWindow::GetTaskInfo(I32 Row) {
  TASK_INFO Info;
  Info.Name = GetCellText(Row, m_NameColumn);
  Info.State = GetCellText(Row, m_StateColumn);
  bool Ok = false;
  // The ID text is read as hexadecimal, so "1A" gives 26. If the column is missing or the text is
  // no such number, the row counted from 1 serves as the ID.
  const U32 Id = GetCellText(Row, m_IdColumn).trimmed().toUInt(&Ok, 16);
  Info.ID = Ok ? Id : static_cast<U32>(Row + 1);
  Info.Handle = m_TaskHandles.value(Row, 0);
  return Info;
}

I32 CRTOSWindow::GetNumTasks() {
  CTreeView* pView = GetMainView();
  return pView != nullptr && pView->model() != nullptr ? pView->model()->rowCount() : 0;
}

// An unknown name gives row 0, the same as the first task; use FindTaskByName where the difference
// matters.
I32 CRTOSWindow::FindTaskRow(const QString& sName) { return std::max(FindTaskByName(sName), 0); }

// The name must match exactly, with case. The first of several equal names is returned, and -1 if
// there is none.
I32 CRTOSWindow::FindTaskByName(const QString& sName) {
  const int n = GetNumTasks();
  for (int Row = 0; Row < n; ++Row) {
    if (GetTaskInfo(Row).Name == sName) {
      return Row;
    }
  }
  return -1;
}

// A handle of 0 or -1 marks the row as the running task, see FindRunningTask.
void CRTOSWindow::SetTaskHandle(I32 Row, I32 Handle) { m_TaskHandles.insert(Row, Handle); }

void CRTOSWindow::SetTaskRegs(const QList<U32>& aRegs) { m_TaskRegs = aRegs; }

void CRTOSWindow::SetStatePatterns(const QList<QRegularExpression>& aPatterns) {
  // Only the current table gets the patterns, and only if its model is a task model; otherwise
  // nothing happens.
  auto* pModel = dynamic_cast<CTaskDataModel*>(GetCurrentModel());
  if (pModel == nullptr) {
    return;
  }
  pModel->SetStatePatterns(aPatterns);
  RTOS_CreateStateIcons();
}

void CRTOSWindow::FindTaskColumns() {
  if (GetMainView() == nullptr) {
    return;
  }
  m_IdColumn = FindColumn(QStringLiteral("ID"));
  m_NameColumn = FindColumn(QStringLiteral("Name"));
  // "Status" is preferred, and "State" is tried when there is no such column. Missing columns stay
  // -1, which reads as empty text later.
  m_StateColumn = FindColumn(QStringLiteral("Status"));
  if (m_StateColumn < 0) {
    m_StateColumn = FindColumn(QStringLiteral("State"));
  }
}

// Handles go before state texts. If row 2 has handle 0 and row 1 has handle -1, the rows are
// collected as 2, 1 and the smaller, 1, is taken.
void CRTOSWindow::FindRunningTask() {
  QList<I32> aRows;
  for (const I32 Handle : {0, -1}) {
    for (auto It = m_TaskHandles.cbegin(); It != m_TaskHandles.cend(); ++It) {
      if (It.value() == Handle) {
        aRows << It.key();
      }
    }
  }
  if (!aRows.isEmpty()) {
    m_RunningRow = *std::min_element(aRows.cbegin(), aRows.cend());
    return;
  }
  m_RunningRow = -1;
  const I32 n = GetRowCount();
  for (I32 Row = 0; Row < n; ++Row) {
    // Without a marked handle the trimmed state text must be exactly "Executing" or "Running",
    // ignoring case; the state patterns play no part. The first such row wins, and -1 remains if
    // there is none.
    const QString sState = GetCellText(Row, m_StateColumn).trimmed();
    if (sState.compare(QLatin1String("Executing"), Qt::CaseInsensitive) == 0 ||
        sState.compare(QLatin1String("Running"), Qt::CaseInsensitive) == 0) {
      m_RunningRow = Row;
      return;
    }
  }
}

void CRTOSWindow::SelectTask(I32 Row) {
  m_ActiveRow = Row;
  ShowTaskContext(Row);
  if (CPluginDataModel* pModel = GetCurrentModel()) {
    // The active row is no part of the cell data, so the view has to be told to redraw for the
    // triangle to move.
    pModel->RefreshAll();
  }
}

void CRTOSWindow::OnItemActivated(QObject* pSource, const QModelIndex& Index) {
  CTreeView* pMain = GetMainView();
  if (pMain != nullptr && pSource == pMain && Index.isValid()) {
    SelectTask(Index.row());
  }
}

void CRTOSWindow::OnContextMenuRequested(QPoint Pos) {
  (void)Pos;
  // A window without a task list yet (its empty text shows) has the menu too: a plug-in
  // whose init or update failed before it made its table is refreshed, reloaded or
  // edited from here.
  if (CPluginWindow::IsEmpty() || !IsVisible()) {
    return;
  }
  // The menu opens at the mouse pointer and not at the position passed in.
  const QPoint At = QCursor::pos();
  auto* pMenu = new CPopupMenu(At);
  pMenu->addAction(QStringLiteral("&Refresh"), this, &CRTOSWindow::OnActionRefreshTriggered);
  if (CJavaScriptManager::GetInstance()->IsLoaded(CJavaScriptManager::SCRIPT_RTOS)) {
    pMenu->addAction(GUI_GetIcon(QStringLiteral("script--reload.png")), QStringLiteral("Reload &Plugin"), this,
                     &CRTOSWindow::OnActionReloadTriggered);
    pMenu->addAction(GUI_GetIcon(QStringLiteral("script--pencil.png")), QStringLiteral("&Edit Script"), this,
                     &CRTOSWindow::OnActionEditTriggered);
  }
  GUI_AddMenuSeparator(pMenu, QString());
  if (m_Views.size() > 1) {
    auto* pViews = new QMenu(QStringLiteral("Views"), pMenu);
    for (auto It = m_Views.cbegin(); It != m_Views.cend(); ++It) {
      QAction* pAction = pViews->addAction(It.key());
      pAction->setCheckable(true);
      pAction->setChecked(It.value()->isVisible());
      pMenu->addAction(pAction);
    }
  }
  // The signal fires for all entries of the menu, the refresh and script entries included, in
  // addition to their own slots.
  connect(pMenu, &QMenu::triggered, this, &CRTOSWindow::OnMenuActionTriggered);
  if (!pMenu->isEmpty()) {
    MENU_Exec(pMenu, At);
  }
  delete pMenu;
}

void CRTOSWindow::OnMenuActionTriggered(QAction* pAction) {
  if (pAction == nullptr) {
    return;
  }
  // The text serves as the table name. For an entry that names no table ShowTable does nothing,
  // and the refresh follows in either case.
  ShowTable(pAction->text(), pAction->isChecked());
  RefreshFromPlugin(false);
}

// Forced, so the plug-in runs whatever the window's visibility.
void CRTOSWindow::OnActionRefreshTriggered() { RefreshFromPlugin(true); }

void CRTOSWindow::OnActionReloadTriggered() {
  const QString sPath = CJavaScriptManager::GetInstance()->GetScriptFilePath();
  if (!sPath.isEmpty()) {
    // Reloading means setting the same script path as the plug-in again; without a path nothing is
    // done.
    ACTION_Perform(kActionSetOSPlugin, sPath);
  }
}

void CRTOSWindow::OnActionEditTriggered() {
  ACTION_Perform(kActionFileOpen, CJavaScriptManager::GetInstance()->GetScriptFilePath());
}
