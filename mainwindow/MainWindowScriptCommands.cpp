// The Trace, Toolbar, Util, Script and OS commands of the main window; the set-up of
// its toolbars; and the question that offers background memory access emulation.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QScopedValueRollback>
#include <QTimer>
#include <QToolBar>

#include "base/Log.h"
#include "base/SysVars.h"
#include "base/TextUtils.h"
#include "commands/ActionRegistry.h"
#include "commands/BreakActionIds.h"
#include "commands/CommandText.h"
#include "commands/ConsoleWindow.h"
#include "commands/EditActionIds.h"
#include "commands/ScriptConstants.h"
#include "commands/ScriptHost.h"
#include "expr/ExprEval.h"
#include "gui/GuiUtil.h"
#include "gui/MessageBox.h"
#include "gui/Theme.h"
#include "gui/ToolBar.h"
#include "mainwindow/CommandSlotArgs.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowSettingsServices.h"
#include "project/Project.h"
#include "project/ProjectScriptEdit.h"
#include "target/Device.h"
#include "views/breakpoints/BreakpointLists.h"
#include "views/breakpoints/BreakpointRecords.h"
#include "views/trace/TimelineWindow.h"

using namespace BreakCommandIds;

namespace {

using namespace EditCommandIds;

enum SCRIPT_ACTION_IDS : int {
  ID_UTIL_SLEEP = 74,
  ID_UTIL_LOG = 75,
  ID_UTIL_LOG_HEX = 76,
  ID_SCRIPT_EXEC = 77,
  ID_SCRIPT_DEFINE_CONST = 78,
  ID_OS_ADD_CONTEXT_SWITCH_SYMBOL = 79,
  ID_TOOLBAR_SHOW = 117,
  ID_TOOLBAR_CLOSE = 118,
};

enum SCRIPT_MSGS : int { MSG_UNKNOWN_TOOLBAR = 50, MSG_TP_ALREADY_SET = 135, MSG_TP_NOT_SET = 136 };

// The breakpoint window's actions that make up the Breakpoints toolbar, in order.
constexpr int aBreakpointToolbarIds[] = {345, 346, 352, 353, 362, 363};
constexpr qint64 MAX_SLEEP_MS = 360000;
// How often a pause looks whether its script function is being stopped.
constexpr qint64 SLEEP_STOP_POLL_MS = 50;
constexpr int MAX_SCRIPT_PARAMS = 7;
constexpr int MAX_CONST_NAME = 127;
const char* const kScriptExecSyntax = "\"Script.Exec(<funcname> [,<para1>, <para2>,...])\"";

// Clears a command's error text and leaves its result alone.
void ClearErrorText(int Id) {
  if (QAction* pAction = ACTION_GetQAction(Id)) {
    pAction->setWhatsThis(QString());
  }
}

QColor ScriptTextColor() {
  const QColor Color = GUI_GetColor(COLOR_LOGGING_SCRIPT);
  return Color.alpha() == 0 ? GUI_GetTextColor(true) : Color;
}

// A command that writes to the console shows neither its echo nor its result there.
void HideFromConsole(int Id) {
  if (QAction* pAction = ACTION_GetQAction(Id)) {
    pAction->setData(0);
  }
}

// Util.Log and Util.LogHex run without the console's steps around a command (they are
// never echoed): each run starts with the result 0, and a wrong count is shown as the
// console shows any refused command, its error text dropped with the arguments.
bool CheckUnechoedArgCount(int Id) {
  ACTION_SetResult(Id, 0);
  if (ACTION_CheckArgCount(Id, -1)) {
    return true;
  }
  CConsoleWindow::PrintCommandError(ACTION_GetCommandText(Id), ACTION_GetErrorText(Id));
  ACTION_ClearArgs(Id);
  return false;
}

QStringList& ContextSwitchSymbols() {
  static QStringList s_aSymbols;
  return s_aSymbols;
}

}  // namespace

QStringList MAINWIN_GetContextSwitchSymbols() { return ContextSwitchSymbols(); }

// ---------------------------------------------------------------------------------------
// Tracepoints

void CMainWindow::OnActionTraceSetPointTriggered() {
  const int Id = ID_TRACE_SET_POINT;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  ClearErrorText(Id);
  const QStringList Args = ACTION_GetArgs(Id);
  const I64 Op = CONST_ParseValue(Args.value(0));
  if (Op < 0) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, Args.value(0));
    return;
  }
  TP_RECORD Tp = BREAK_ParseTracepoint(static_cast<I32>(Op), Args.value(1));
  if (!Tp.IsValid()) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, Args.value(1));
    return;
  }
  Tp.Tp.Set = BP_STATE_ON;
  for (const TP_RECORD& Set : BREAK_GetTracepoints()) {
    if (Set.Tp.Addr != Tp.Tp.Addr) {
      continue;
    }
    if (Set.Tp.Addr != ~0ull || Set.SrcLoc.IsValid()) {
      MAINWIN_ReportMsg(Id, MSG_TP_ALREADY_SET);
      return;
    }
    break;
  }
  BREAK_SetTracepoints({Tp});
}

void CMainWindow::OnActionTraceClearPointTriggered() {
  const int Id = ID_TRACE_CLEAR_POINT;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  TP_RECORD Tp = BREAK_GetTracepointByLocation(ACTION_GetArgs(Id).value(0));
  if (Tp.Tp.Set == BP_STATE_OFF) {
    MAINWIN_ReportMsg(Id, MSG_TP_NOT_SET);
    return;
  }
  Tp.Tp.Set = BP_STATE_OFF;
  BREAK_ClearTracepoints({Tp});
}

void CMainWindow::OnActionTraceEnablePointTriggered() {
  const int Id = ID_TRACE_ENABLE_POINT;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  TP_RECORD Tp = BREAK_GetTracepointByLocation(ACTION_GetArgs(Id).value(0));
  if (Tp.Tp.Set != BP_STATE_DISABLED) {
    MAINWIN_ReportMsg(Id, MSG_TP_ALREADY_SET);
    return;
  }
  Tp.Tp.Set = BP_STATE_ON;
  BREAK_SetTracepoints({Tp});
}

void CMainWindow::OnActionTraceDisablePointTriggered() {
  const int Id = ID_TRACE_DISABLE_POINT;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  TP_RECORD Tp = BREAK_GetTracepointByLocation(ACTION_GetArgs(Id).value(0));
  if (Tp.Tp.Set != BP_STATE_ON) {
    MAINWIN_ReportMsg(Id, MSG_TP_NOT_SET);
    return;
  }
  Tp.Tp.Set = BP_STATE_DISABLED;
  BREAK_SetTracepoints({Tp});
}

void CMainWindow::OnActionTraceClearAllPointsTriggered() {
  if (!ACTION_CheckArgCount(ID_TRACE_CLEAR_ALL_POINTS, -1)) {
    return;
  }
  ClearErrorText(ID_TRACE_CLEAR_ALL_POINTS);
  BREAK_ClearAllTracepoints();
}

// ---------------------------------------------------------------------------------------
// Toolbars

QToolBar* CMainWindow::FindToolbar(const QString& sName) const {
  const QString sTitle = TEXT_Unquote(sName);
  for (CToolBar* pToolBar : m_aToolBars) {
    if (pToolBar != nullptr && pToolBar->windowTitle() == sTitle) {
      return pToolBar;
    }
  }
  return nullptr;
}

void CMainWindow::ShowToolbar(int ActionId, bool IsShown) {
  if (!ACTION_CheckArgCount(ActionId, -1)) {
    return;
  }
  const QString sName = ACTION_GetArgs(ActionId).value(0);
  QToolBar* pToolBar = FindToolbar(sName);
  if (pToolBar == nullptr) {
    MAINWIN_ReportMsg(ActionId, MSG_UNKNOWN_TOOLBAR, TEXT_QuoteIfNeeded(sName));
    return;
  }
  pToolBar->setVisible(IsShown);
  UpdateTabBars();
}

void CMainWindow::OnActionToolbarShowTriggered() { ShowToolbar(ID_TOOLBAR_SHOW, true); }
void CMainWindow::OnActionToolbarCloseTriggered() { ShowToolbar(ID_TOOLBAR_CLOSE, false); }

// A toggle of the View menu performs the toolbar command, so the console echoes it.
void CMainWindow::ToggleToolbar(QAction* pToggle) {
  const QString sName = pToggle->text().remove(QLatin1Char('&'));
  ACTION_Perform(pToggle->isChecked() ? ID_TOOLBAR_SHOW : ID_TOOLBAR_CLOSE, sName);
}

void CMainWindow::OnActionToolbarShowFileTriggered() { ToggleToolbar(m_Ui.actionToolbarShowFile); }
void CMainWindow::OnActionToolbarShowViewsTriggered() { ToggleToolbar(m_Ui.actionToolbarShowViews); }
void CMainWindow::OnActionToolbarShowDebugTriggered() { ToggleToolbar(m_Ui.actionToolbarShowDebug); }
void CMainWindow::OnActionToolbarShowBreakpointsTriggered() { ToggleToolbar(m_Ui.actionToolbarShowBreakpoints); }

void CMainWindow::SetupToolbars() {
  for (QToolBar* pToolBar : findChildren<QToolBar*>()) {
    GUI_SetupToolBar(pToolBar);
  }
  FillBreakpointsToolbar();
}

void CMainWindow::FillBreakpointsToolbar() {
  QToolBar* pToolBar = m_Ui.toolBarBreakpoints;
  if (pToolBar == nullptr) {
    return;
  }
  pToolBar->clear();
  for (int Id : aBreakpointToolbarIds) {
    if (QAction* pAction = ACTION_GetQAction(Id)) {
      pToolBar->addAction(pAction);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Util

// The wait keeps the user interface running: commands, timers and device events are
// handled meanwhile.
void CMainWindow::OnActionUtilSleepTriggered() {
  const int Id = ID_UTIL_SLEEP;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QString sArg = ACTION_GetSingleArg(Id);
  bool IsOk = false;
  const uint Ms = sArg.trimmed().toUInt(&IsOk, 0);
  if (!IsOk) {
    MAINWIN_ReportMsg(Id, CMDMSG_NOT_A_NUMBER, sArg);
    return;
  }
  // The monotonic clock, never shorter than asked; the thread waits for events (the
  // timer ends the wait at the deadline) instead of spinning. A script function that is
  // being stopped (the user's Escape, the project's close) ends its pause at once.
  const QDeadlineTimer Deadline(qMin<qint64>(Ms, MAX_SLEEP_MS), Qt::PreciseTimer);
  QTimer WakeUp;
  WakeUp.setTimerType(Qt::PreciseTimer);
  WakeUp.setSingleShot(true);
  while (!Deadline.hasExpired() && !SCRIPT_IsStopping()) {
    WakeUp.start(static_cast<int>(qMin<qint64>(Deadline.remainingTime(), SLEEP_STOP_POLL_MS)));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

void CMainWindow::OnActionUtilLogTriggered() {
  const int Id = ID_UTIL_LOG;
  if (!CheckUnechoedArgCount(Id)) {
    return;
  }
  CConsoleWindow::PostText(ACTION_GetSingleArg(Id), ScriptTextColor(), false);
  HideFromConsole(Id);
}

void CMainWindow::OnActionUtilLogHexTriggered() {
  const int Id = ID_UTIL_LOG_HEX;
  if (!CheckUnechoedArgCount(Id)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  CConsoleWindow::PostColoredText(Args.value(0) + Args.value(1), ScriptTextColor(), false);
  HideFromConsole(Id);
}

// ---------------------------------------------------------------------------------------
// Script

// A failure is logged, and reported as the command's error with the same text.
void CMainWindow::OnActionScriptExecTriggered() {
  const int Id = ID_SCRIPT_EXEC;
  const QString sEcho = ACTION_GetCommandText(Id);
  LogInfo(sEcho);
  const QStringList Args = ACTION_GetArgs(Id);
  if (Args.isEmpty() || Args.value(0).isEmpty()) {
    const QString sError = QStringLiteral("Script.Exec: no function name given");
    LogError(sError);
    ACTION_SetResult(Id, -1);  // logged once above; a report would print it again
    return;
  }
  const QString sName = Args.value(0);
  I64 aParams[MAX_SCRIPT_PARAMS] = {};
  const int Count = qMin<int>(static_cast<int>(Args.size()) - 1, MAX_SCRIPT_PARAMS);
  for (int i = 0; i < Count; ++i) {
    aParams[i] = Args.value(i + 1).trimmed().toLongLong(nullptr, 0);
  }
  const QString sCommand = QString(sEcho).replace(QLatin1Char(';'), QLatin1Char(':'));
  int Code = SCRIPT_ERR_CLOSING;
  I64 Result = 0;
  if (IsClosing()) {
    LogWarning(QStringLiteral("Not executing script function: ") + sName + QStringLiteral(". Project is about to close"));
  } else {
    LogToFileOnly(QStringLiteral("Executing script function: ") + sName);
    Code = SCRIPT_CallFunction(sName, static_cast<I32>(UTIL_HashString(sName)), Count, aParams, &Result);
  }
  if (Code >= 0) {
    ACTION_SetResult(Id, Result);
    LogInfo(QStringLiteral("Script function \"") + sName + QStringLiteral("\" executed"));
    return;
  }
  if (Code == SCRIPT_ERR_STOPPED) {
    ACTION_SetResult(Id, -1);  // the script host has logged where and why it stopped
    return;
  }
  QString sError;
  if (Code == SCRIPT_ERR_NO_FUNCTION) {
    sError = sCommand +
             QStringLiteral(" first parameter not a function name or function unknown. Compare with valid command "
                            "syntax: ") +
             QLatin1String(kScriptExecSyntax);
  } else {
    sError = sCommand + QLatin1Char(' ') + SCRIPT_GetLastErrorText() +
             QStringLiteral(". Check for valid command syntax: ") + QLatin1String(kScriptExecSyntax);
  }
  LogError(sError);
  ACTION_SetResult(Id, -1);  // logged once above; a report would print it again
}

void CMainWindow::OnActionScriptDefineConstTriggered() {
  const int Id = ID_SCRIPT_DEFINE_CONST;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  const QString sName = Args.value(0).left(MAX_CONST_NAME);
  bool IsOk = false;
  const I64 Value = EXPR_Evaluate(Args.value(1)).GetValueSigned(&IsOk);
  if (!IsOk) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, Args.value(1));
    return;
  }
  CONST_AddUserConst(sName, Value);
  const I32 First = CONST_FindIndex(sName);
  if (First >= 0) {
    SCRIPT_AddConstant(QString::fromUtf8(CONST_GetAt(First)->Name), Value);
  }
}

// ---------------------------------------------------------------------------------------
// OS

void CMainWindow::OnActionOSAddContextSwitchSymbolTriggered() {
  const int Id = ID_OS_ADD_CONTEXT_SWITCH_SYMBOL;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QString sSymbol = ACTION_GetArgs(Id).value(0);
  ContextSwitchSymbols().append(sSymbol);
  if (auto* pTimeline = qobject_cast<CTimelineWindow*>(m_pTimelineWindow)) {
    pTimeline->AddContextSwitchSymbol(sSymbol);
  }
}

// ---------------------------------------------------------------------------------------
// Background memory access

bool CMainWindow::IsBackgrMemAccRequired() {
  for (CWindow* pWindow : m_aWindows) {
    if (pWindow != nullptr && pWindow != this && pWindow->IsOpen() && pWindow->IsBackgrMemAccRequired()) {
      return true;
    }
  }
  return false;
}

void CMainWindow::AskBmaEmulationWhenRequired() {
  if (!CDevice::GetInstance()->HasBMACapability() && IsBackgrMemAccRequired()) {
    MAINWIN_AskBmaEmulation();
  }
}

I64 MAINWIN_AskBmaEmulation() {
  constexpr U8 BMA_BY_EMULATION = 2;
  SYSVAR* pVar = &SysVarTable[VAR_ALLOW_BMA_EMULATION];
  // The periodic tick and the device events go on while the question is open: one box.
  static bool s_IsAsking = false;
  if (s_IsAsking || CDevice::GetInstance()->GetCapability(DEVICE_CAP_BMA) != BMA_BY_EMULATION ||
      SYSVAR_IsChanged(pVar)) {
    return 0;
  }
  const QScopedValueRollback<bool> Asking(s_IsAsking, true);
  bool IsPermanentYes = false;
  const int Answer = MSGBOX_Ask(
      QStringLiteral("Background Memory Access Emulation"),
      QStringLiteral("Debugging features have been activated that require memory<br>to be accessed periodically while "
                     "the program is running.<br><br>The target does not support memory access during program "
                     "execution.<br>Trilo has to stop the CPU for a short period of time when accessing<br>memory "
                     "(background memory access emulation).<br><br>For details, refer to "
                     "<a href=\"https://www.virdu.example/memory-access\">https://www.virdu.example/memory-access</a>"
                     "<br><br>Enable background memory access emulation?"),
      MSGBOX_FOREVER, QStringLiteral("question-48.png"), QDialogButtonBox::Yes | QDialogButtonBox::No, &IsPermanentYes);
  const int Value = Answer == 1 ? 1 : 0;
  ACTION_SetArgValues(ID_EDIT_SYSVAR, QStringLiteral("VAR_ALLOW_BMA_EMULATION"), QString::number(Value));
  const I64 Result = ACTION_Perform(ID_EDIT_SYSVAR);
  // The project keeps the line only while the variable differs from its default: it is
  // put into the project's text once the answer is applied, and the project's next save
  // writes it.
  if (IsPermanentYes && Value == 1 && PROJECT_HasScriptText()) {
    PROJECT_SaveSysVarSetting(QString(), VAR_ALLOW_BMA_EMULATION, 1);
  }
  return Result;
}
