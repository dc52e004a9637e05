// The Project commands of the target's text channels and their host-side services:
// semihosting, the ZYM channel and its search ranges, the console's and the terminal's
// log files, the parts of the session file that are not saved, and the memory zone
// used while the program runs; and the SWO and trace settings.

#include <QFile>
#include <QFileInfo>

#include <cstring>

#include "base/Log.h"
#include "base/NumberParse.h"
#include "base/SysVars.h"
#include "commands/ActionRegistry.h"
#include "commands/ConsoleWindow.h"
#include "commands/EditActionIds.h"
#include "commands/ScriptConstants.h"
#include "mainwindow/CommandSlotArgs.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowSettingsServices.h"
#include "target/Device.h"
#include "views/breakpoints/BreakpointWindow.h"

namespace {

using namespace EditCommandIds;

// Carries out script and menu commands by taking the argument texts stored with an action,
// checking them, and passing the result on. A setting ends up in a system variable, goes through
// the slot of Edit.SysVar, or is handed to the device, the console window or a terminal hook. The
// hooks and the terminal's log path are shared state held in function statics, and a hook that is
// not set is skipped. A refusal is reported under an action's id, so these numbers must agree with
// the ids the action registry uses.
enum CHANNEL_ACTION_IDS : int {
  ID_PROJECT_CONFIG_SWO = 131,
  ID_PROJECT_SET_SWO = 132,
  ID_PROJECT_SET_SEMIHOSTING = 133,
  ID_PROJECT_CONFIG_SEMIHOSTING = 134,
  ID_PROJECT_SET_ZYM = 135,
  ID_PROJECT_ADD_ZYM_SEARCH_RANGE = 136,
  ID_PROJECT_SET_TRACE_SOURCE = 146,
  ID_PROJECT_SET_TRACE_PORT_WIDTH = 147,
  ID_PROJECT_SET_TRACE_TIMING = 148,
  ID_PROJECT_SET_TRACE_FILE = 149,
  ID_PROJECT_SET_CONSOLE_LOG_FILE = 150,
  ID_PROJECT_SET_TERMINAL_LOG_FILE = 151,
  ID_PROJECT_DISABLE_SESSION_SAVE = 152,
  ID_PROJECT_SET_MEM_ZONE_RUNNING = 153,
};

// These numbers are compared with the value of VAR_TRACE_SOURCE, while a change of source is made
// by the constant's name, so numbers and names must stay in agreement.
constexpr I64 TRACE_SOURCE_NONE = 0;
constexpr I64 TRACE_SOURCE_SWO = 3;
constexpr int TRACE_DELAY_STEP_PS = 50;
constexpr int MAX_TRACE_FILE_PATH = SYSVAR_TEXT_SIZE - 1;

// The static is built on first use, so the hooks can be set or read at any point of the start-up.
// Callers here test a hook before they call it.
MAINWIN_TERMINAL_HOOKS& Hooks() {
  static MAINWIN_TERMINAL_HOOKS s_Hooks;
  return s_Hooks;
}

QString& TerminalLogFile() {
  static QString s_sPath;
  return s_sPath;
}

// The one argument of a command read as yes or no; false after a refusal.
bool ReadOnOff(int Id, bool* pOn) {
  if (!ACTION_CheckArgCount(Id, -1)) {
    return false;
  }
  const QString sArg = ACTION_GetArgs(Id).value(0);
  // The output is written even for a text that is refused, so callers must go by the return value
  // and not by *pOn.
  bool IsOk = false;
  *pOn = TEXT_ParseBool(sArg, &IsOk);
  if (!IsOk) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, sArg);
  }
  return IsOk;
}

// The refusal of Edit.SysVar run inside a command becomes that command's own.
void TakeEditSysVarError(int Id) {
  // This reads the outcome kept for the Edit.SysVar action, so it has to follow directly after
  // SetThroughEditSysVar, before another run replaces that outcome.
  if (ACTION_GetResult(ID_EDIT_SYSVAR) < 0) {
    ACTION_ReportError(Id, ACTION_GetErrorText(ID_EDIT_SYSVAR));
  }
}

// The SWO speeds that were read (a text that is no speed leaves its variable alone).
void StoreSWOSpeeds(const QString& sSWO, const QString& sCpu) {
  // -1 stands for a text that is no speed and must be tested before the cast, which would turn it
  // into 0xFFFFFFFF. The two speeds are judged apart, so a bad one does not hold back the other.
  const I32 SWOSpeed = CONST_ParseSpeed(sSWO.toUtf8().constData());
  if (SWOSpeed != -1) {
    SYSVAR_SetValue(&SysVarTable[VAR_SWO_SPEED], static_cast<U32>(SWOSpeed), false);
  }
  const I32 CpuSpeed = CONST_ParseSpeed(sCpu.toUtf8().constData());
  if (CpuSpeed != -1) {
    SYSVAR_SetValue(&SysVarTable[VAR_SWO_CPU_SPEED], static_cast<U32>(CpuSpeed), false);
  }
}

void RestartSWO() {
  if (Hooks().pfRestartSWO) {
    Hooks().pfRestartSWO();
  }
}

}  // namespace

// Runs Edit.SysVar's slot with a variable and a value, as a part of another command.
void CMainWindow::SetThroughEditSysVar(const char* sVar, const QString& sValue) {
  // The slot takes no parameters and reads its action's arguments, so they must be stored before
  // the call. It returns nothing either: callers fetch a refusal with TakeEditSysVarError.
  ACTION_SetArgValues(ID_EDIT_SYSVAR, QString::fromLatin1(sVar), sValue);
  OnActionEditSysVarTriggered();
}

// The whole set is replaced, so a hook left empty in NewHooks is switched off. A log path set
// earlier is not passed on to the new hooks; it can be had from MAINWIN_GetTerminalLogFile.
void MAINWIN_SetTerminalHooks(const MAINWIN_TERMINAL_HOOKS& NewHooks) { Hooks() = NewHooks; }
const MAINWIN_TERMINAL_HOOKS& MAINWIN_GetTerminalHooks() { return Hooks(); }
QString MAINWIN_GetTerminalLogFile() { return TerminalLogFile(); }

// ---------------------------------------------------------------------------------------
// Semihosting, ZYM, log files, session file and memory zone

void CMainWindow::OnActionSetSemihostingTriggered() {
  bool IsOn = false;
  if (!ReadOnOff(ID_PROJECT_SET_SEMIHOSTING, &IsOn)) {
    return;
  }
  if (IsOn && Hooks().pfSemihostInit) {
    Hooks().pfSemihostInit();
  } else if (!IsOn && Hooks().pfClearSemihostHaltBreakpoint) {
    Hooks().pfClearSemihostHaltBreakpoint();
  }
}

void CMainWindow::OnActionConfigSemihostingTriggered() {
  const int Id = ID_PROJECT_CONFIG_SEMIHOSTING;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  if (Hooks().pfConfigSemihosting) {
    Hooks().pfConfigSemihosting(ACTION_GetArgs(Id).value(0));
  }
  // The refresh comes after the hook, so the tables can show what it changed. The cast gives null
  // when there is no breakpoint window, and the refresh is then skipped.
  if (auto* pBreakpoints = qobject_cast<CBreakpointWindow*>(m_pBreakpointWindow)) {
    pBreakpoints->RefreshTables();
  }
}

void CMainWindow::OnActionSetZYMTriggered() {
  bool IsOn = false;
  if (!ReadOnOff(ID_PROJECT_SET_ZYM, &IsOn)) {
    return;
  }
  if (Hooks().pfSetCaptureZYM) {
    Hooks().pfSetCaptureZYM(IsOn);
  }
  // The variable is set even when no hook took the value, so the choice is not lost.
  SYSVAR_SetValue(&SysVarTable[VAR_ZYM_ENABLED], IsOn ? 1 : 0, false);
}

void CMainWindow::OnActionAddZYMSearchRangeTriggered() {
  const int Id = ID_PROJECT_ADD_ZYM_SEARCH_RANGE;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  U64 Start = 0;
  if (!MAINWIN_ParseValueText(Args.value(0), &Start)) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, Args.value(0));
    return;
  }
  U64 Size = 0;
  if (!MAINWIN_ParseValueText(Args.value(1), &Size)) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, Args.value(1));
    return;
  }
  if (!CDevice::GetInstance()->AddZYMSearchRange(Start, static_cast<U32>(Size))) {
    LogWarning(QStringLiteral("Could not add ZYM search range. Buffer full."));
  }
}

void CMainWindow::OnActionProjectSetConsoleLogFileTriggered() {
  const int Id = ID_PROJECT_SET_CONSOLE_LOG_FILE;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  if (m_pConsoleWindow != nullptr) {
    m_pConsoleWindow->SetLogFile(ACTION_GetArgs(Id).value(0));
  }
}

void CMainWindow::OnActionProjectSetTerminalLogFileTriggered() {
  const int Id = ID_PROJECT_SET_TERMINAL_LOG_FILE;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  // Stored before the hook is called, so the path can still be asked for when no hook is set.
  TerminalLogFile() = ACTION_GetArgs(Id).value(0);
  if (Hooks().pfSetLogFile) {
    Hooks().pfSetLogFile(TerminalLogFile());
  }
}

// A text that is neither a constant nor a number is refused: taken as -1 it would
// switch off every part of the session file.
void CMainWindow::OnActionProjectDisableSessionSaveTriggered() {
  const int Id = ID_PROJECT_DISABLE_SESSION_SAVE;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QString sArg = ACTION_GetArgs(Id).value(0).trimmed();
  I64 Flags = 0;
  if (!CONST_TryParseValue(sArg, &Flags)) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, sArg);
    return;
  }
  // The value replaces the earlier flags and is not added to them, so one command has to name
  // every part that is to be left out.
  SYSVAR_SetValue(&SysVarTable[PREF_SESSION_SAVE_FLAGS], static_cast<U32>(Flags), false);
}

void CMainWindow::OnActionProjectSetMemZoneRunningTriggered() {
  const int Id = ID_PROJECT_SET_MEM_ZONE_RUNNING;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  // The text is passed on unread: Edit.SysVar decides whether it suits the variable.
  SetThroughEditSysVar("VAR_MEM_ZONE_RUNNING", ACTION_GetArgs(Id).value(0));
  TakeEditSysVarError(Id);
}

// ---------------------------------------------------------------------------------------
// SWO and trace settings

void CMainWindow::OnActionProjectConfigSWOTriggered() {
  const int Id = ID_PROJECT_CONFIG_SWO;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  StoreSWOSpeeds(Args.value(0), Args.value(1));
  // The restart must follow the storing of the speeds, or it would run with the old ones.
  RestartSWO();
}

void CMainWindow::OnActionProjectSetSWOTriggered() {
  const int Id = ID_PROJECT_SET_SWO;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  bool IsOk = false;
  const bool IsOn = TEXT_ParseBool(Args.value(0), &IsOk) && IsOk;
  StoreSWOSpeeds(Args.value(1), Args.value(2));
  const I64 Source = MAINWIN_GetVarValue(VAR_TRACE_SOURCE);
  // Switching SWO off only clears the source if it is SWO: 3 becomes 0, but a source of 1 stays 1,
  // so another kind of trace is left running.
  const I64 NewSource = IsOn ? TRACE_SOURCE_SWO : (Source == TRACE_SOURCE_SWO ? TRACE_SOURCE_NONE : Source);
  if (NewSource != Source) {
    const char* sName = NewSource == TRACE_SOURCE_SWO ? "TRACE_SOURCE_SWO" : "TRACE_SOURCE_NONE";
    // The source is changed by running the trace source command itself, so a refusal by
    // Edit.SysVar is reported under that command's id.
    ACTION_SetArgValues(ID_PROJECT_SET_TRACE_SOURCE, QString::fromUtf8(CONST_GetDisplayText(sName)));
    OnActionProjectSetTraceSourceTriggered();
  } else if (NewSource == TRACE_SOURCE_SWO) {
    // The source was SWO already and is not set again, so the restart is asked for here to bring
    // in the new speeds.
    RestartSWO();
  }
}

void CMainWindow::OnActionProjectSetTraceSourceTriggered() {
  const int Id = ID_PROJECT_SET_TRACE_SOURCE;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  SetThroughEditSysVar("VAR_TRACE_SOURCE", ACTION_GetArgs(Id).value(0));
  TakeEditSysVarError(Id);
}

void CMainWindow::OnActionProjectSetTracePortWidthTriggered() {
  const int Id = ID_PROJECT_SET_TRACE_PORT_WIDTH;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  SetThroughEditSysVar("VAR_TRACE_PORT_WIDTH", ACTION_GetArgs(Id).value(0));
  TakeEditSysVarError(Id);
}

// The delays are cut towards zero to whole steps of 50 ps; one bad value changes none.
void CMainWindow::OnActionProjectSetTraceTimingTriggered() {
  const int Id = ID_PROJECT_SET_TRACE_TIMING;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  I64 aDelays[4] = {};
  for (int i = 0; i < 4; ++i) {
    bool IsOk = false;
    // A missing argument reads as an empty text, which is no number, so all four delays must be
    // given. They are decimal and may be negative.
    aDelays[i] = Args.value(i).trimmed().toLongLong(&IsOk, 10);
    if (!IsOk) {
      MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM);
      return;
    }
    // The remainder has the sign of the delay: 170 - 20 gives 150, and -120 - (-20) gives -100.
    aDelays[i] -= aDelays[i] % TRACE_DELAY_STEP_PS;
  }
  for (int i = 0; i < 4; ++i) {
    // Counting up from the first delay needs the four delay variables to stand next to each other,
    // in order, in the table.
    SYSVAR_SetValue(&SysVarTable[VAR_TRACE_PORT_DELAY_0 + i], static_cast<U64>(aDelays[i]), false);
  }
  MAINWIN_PostTraceSampleAdjust();
}

void CMainWindow::OnActionProjectSetTraceFileTriggered() {
  const int Id = ID_PROJECT_SET_TRACE_FILE;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  const QString sPath = Args.value(0);
  // Every argument is checked before anything changes: a refused one keeps all three.
  if (!sPath.isEmpty() && QFileInfo(sPath).isDir()) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_FILENAME, sPath);
    return;
  }
  bool IsOk = false;
  // Only plain decimal digits are read: a size with a unit, such as 10M, is refused, and so is an
  // empty text.
  const U64 MaxSize = Args.value(1).trimmed().toULongLong(&IsOk, 10);
  if (!IsOk) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, Args.value(1));
    return;
  }
  const bool KeepStart = TEXT_ParseBool(Args.value(2), &IsOk);
  if (!IsOk) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, Args.value(2));
    return;
  }
  // A missing file is created and removed again to learn whether the path can be written. An
  // existing one is not opened, since WriteOnly would empty it. This test comes last, so a refused
  // size or flag leaves the disk untouched.
  if (!sPath.isEmpty() && !QFileInfo::exists(sPath)) {
    QFile File(sPath);
    if (!File.open(QIODevice::WriteOnly)) {
      MAINWIN_ReportMsg(Id, CMDMSG_INVALID_FILENAME, sPath);
      return;
    }
    File.close();
    File.remove();
  }
  SYSVAR* pPath = &SysVarTable[VAR_TRACE_FILE_PATH];
  // The text is written straight into the variable's buffer, which must hold SYSVAR_TEXT_SIZE
  // bytes. Clearing all of it and copying at most one byte less keeps a closing zero and leaves no
  // rest of a longer old path. The limit counts UTF-8 bytes, not characters. An empty path just
  // clears the variable.
  std::memset(pPath->pValue, 0, SYSVAR_TEXT_SIZE);
  const QByteArray Path = sPath.toUtf8().left(MAX_TRACE_FILE_PATH);
  std::memcpy(pPath->pValue, Path.constData(), static_cast<size_t>(Path.size()));
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_FILE_MAX_SIZE], MaxSize, false);
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_FILE_KEEP_START], KeepStart ? 1 : 0, false);
  if (CDevice::GetInstance()->IsConnected()) {
    LogError(QStringLiteral("Trace file not yet supported. Support will be added soon."));
  }
}
