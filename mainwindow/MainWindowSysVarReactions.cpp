// The main window's reactions to changed system variables and preferences, the
// notifications of the file finder and the session file, and files dropped onto it.
// Every reaction runs inside the Edit command that changed the value, before its echo.

#include <QDropEvent>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QUrl>

#include "base/Log.h"
#include "base/SysVars.h"
#include "commands/CommandText.h"
#include "commands/ActionRegistry.h"
#include "commands/EditActionIds.h"
#include "commands/ScriptHost.h"
#include "debuginfo/SymbolDatabase.h"
#include "expr/ExprEval.h"
#include "mainwindow/CommandSlotArgs.h"
#include "mainwindow/MainWindow.h"
#include "script/windows/RTOSWindow.h"
#include "mainwindow/MainWindowSettingsServices.h"
#include "project/Project.h"
#include "project/ProjectScriptEdit.h"
#include "target/Device.h"
#include "terminal/TerminalWindow.h"
#include "views/source/SourceFilesWindow.h"
#include "views/trace/InstrTraceStore.h"

namespace {

using namespace EditCommandIds;

constexpr int MSG_UNKNOWN_SYMBOL = 51;
constexpr int MSG_TIMESTAMPS_DISABLED = 142;
// The probe library version (major * 10000 + minor * 100 + letter) that sets the port width.
constexpr int MIN_PORT_WIDTH_LIB_VERSION = 61402;
constexpr int TRACE_DELAY_STEP_PS = 50;
enum : int { TRACE_SOURCE_SWO = 3, TIMESTAMP_INST_COUNT = 1, TIMESTAMP_CYCLES = 2, TIMESTAMP_TIME = 3 };

bool IsCycleOrTimeFormat(I64 Format) { return Format == TIMESTAMP_CYCLES || Format == TIMESTAMP_TIME; }

// Set while the format is replaced for the session: the project keeps the user's choice.
bool s_IsTimestampFormatReplaced = false;

bool IsScriptRunning() { return SCRIPT_GetRunningFunctionId() != -1 || SCRIPT_GetCallLevel() != 0; }

}  // namespace

void MAINWIN_ReplaceTimestampFormat(bool DoEcho) {
  const QScopedValueRollback<bool> Replacing(s_IsTimestampFormatReplaced, true);
  ACTION_EditPreference(PREF_TIMESTAMP_FORMAT, TIMESTAMP_INST_COUNT, false, DoEcho);
}

void MAINWIN_PostTraceSampleAdjust() {
  CDevice* pDevice = CDevice::GetInstance();
  if (!pDevice->IsConnected()) {
    return;
  }
  U32 aDelays[4];
  for (int i = 0; i < 4; ++i) {
    aDelays[i] = static_cast<U32>(MAINWIN_GetVarValue(VAR_TRACE_PORT_DELAY_0 + i));
  }
  pDevice->ExecProbeCmdAsync(
      DEVICE_FormatTraceSampleAdjustCmd(aDelays, static_cast<int>(MAINWIN_GetVarValue(VAR_TRACE_PORT_WIDTH))));
}

void MAINWIN_AdjustTimestampFormat() {
  const I64 Format = MAINWIN_GetVarValue(PREF_TIMESTAMP_FORMAT);
  if (!IsCycleOrTimeFormat(Format)) {
    return;
  }
  LogInfo(MAINWIN_FormatMsg(MSG_TIMESTAMPS_DISABLED, {SYSVAR_GetValueTextByIndex(PREF_TIMESTAMP_FORMAT, Format),
                                                      SYSVAR_GetValueTextByIndex(PREF_TIMESTAMP_FORMAT,
                                                                                 TIMESTAMP_INST_COUNT)}));
  MAINWIN_ReplaceTimestampFormat(true);
}

void CMainWindow::OnSysVarChanged(int VarID, I64 Value) {
  switch (VarID) {
    case VAR_BREAK_AT_THIS_SYMBOL: OnSysVarBreakAtThisSymbolChanged(VarID, Value); break;
    case VAR_MEM_ZONE_RUNNING: OnSysVarMemZoneRunningChanged(VarID, Value); break;
    case VAR_RESET_MODE: OnSysVarResetModeChanged(VarID, Value); break;
    case VAR_TRACE_SOURCE: OnSysVarTraceSourceChanged(VarID, Value); break;
    case VAR_TRACE_PORT_WIDTH: OnSysVarTracePortWidthChanged(VarID, Value); break;
    case VAR_TRACE_PORT_DELAY_0:
    case VAR_TRACE_PORT_DELAY_1:
    case VAR_TRACE_PORT_DELAY_2:
    case VAR_TRACE_PORT_DELAY_3: OnSysVarTracePortDelayChanged(VarID, Value); break;
    case VAR_TRACE_CORE_CLOCK:
    case VAR_TRACE_TIMESTAMPS_ENABLED:
    case VAR_TRACE_MAX_INST_CNT: OnSysVarTraceSettingChanged(VarID, Value); break;
    default: break;
  }
}

// The trace store's clock and capacity; timestamps switched off replace a format that
// needs them.
void CMainWindow::OnSysVarTraceSettingChanged(int VarID, I64 Value) {
  if (VarID == VAR_TRACE_CORE_CLOCK) {
    ITRACE_Store.CoreClockHz = Value == 0 ? 1 : static_cast<U64>(Value);
  } else if (VarID == VAR_TRACE_MAX_INST_CNT) {
    ITRACE_Store.MaxInstCnt = static_cast<U64>(Value);
  } else if (VarID == VAR_TRACE_TIMESTAMPS_ENABLED && Value == 0) {
    MAINWIN_AdjustTimestampFormat();
  }
}

void CMainWindow::OnSysVarBreakAtThisSymbolChanged(int VarID, I64 Value) {
  (void)Value;
  if (!ELFWRAP_IsProgramOpen()) {
    return;
  }
  const QString sSymbol = SYSVAR_GetValueText(&SysVarTable[VarID], -1);
  if (EXPR_Evaluate(sSymbol).Handle == 0) {
    MAINWIN_ReportMsg(ID_EDIT_SYSVAR, MSG_UNKNOWN_SYMBOL);
  }
  MAINWIN_SetBreakAtSymbol(sSymbol);
}

void CMainWindow::OnSysVarMemZoneRunningChanged(int VarID, I64 Value) {
  (void)VarID;
  (void)Value;
  if (CDevice::GetInstance()->IsConnected()) {
    MAINWIN_CheckMemZoneRunning(true);
  }
}

void CMainWindow::OnSysVarTraceSourceChanged(int VarID, I64 Value) {
  (void)VarID;
  MAINWIN_CheckTimestampFormat();
  if (auto* pTerminal = qobject_cast<CTerminalWindow*>(m_pTerminalWindow)) {
    pTerminal->SetCaptureSWO(Value == TRACE_SOURCE_SWO);
  }
  OnSideBarStateChanged();
}

// A probe library too old for the setting keeps the default width.
void CMainWindow::OnSysVarTracePortWidthChanged(int VarID, I64 Value) {
  (void)Value;
  if (CDevice::GetInstance()->GetLibVersion() >= MIN_PORT_WIDTH_LIB_VERSION) {
    return;
  }
  WriteLogMessage("Configuration of the trace port width is not supported by this version of the Trilo library. "
                  "Please update to version 6.14b or later.",
                  MSG_FLAG_ERROR | MSG_FLAG_ALL_SINKS);
  SYSVAR* pVar = &SysVarTable[VarID];
  SYSVAR_SetValue(pVar, SYSVAR_GetDefaultValue(pVar), false);
}

void CMainWindow::OnSysVarTracePortDelayChanged(int VarID, I64 Value) {
  const I64 Rest = Value % TRACE_DELAY_STEP_PS;
  if (Rest != 0) {
    SYSVAR_SetValue(&SysVarTable[VarID], static_cast<U64>(Value - Rest), false);
  }
  MAINWIN_PostTraceSampleAdjust();
}

void CMainWindow::OnPreferenceTimestampFormatChanged(int VarID, I64 Value) {
  (void)VarID;
  MAINWIN_CheckTimestampFormat();
  if (MAINWIN_GetVarValue(VAR_TRACE_TIMESTAMPS_ENABLED) != 1 &&
      IsCycleOrTimeFormat(MAINWIN_GetVarValue(PREF_TIMESTAMP_FORMAT))) {
    ACTION_EditSysVar(VAR_TRACE_TIMESTAMPS_ENABLED, 1, true);
  }
  // The user's choice is kept in the open project's text, which marks the project modified:
  // its file changes only when the user saves it. A format replaced for the session, and
  // one that the project's own script sets, leave the project as it is; without a project
  // there is nothing to keep it in.
  if (PROJECT_HasScriptText() && !s_IsTimestampFormatReplaced && !IsScriptRunning()) {
    PROJECT_SaveSysVarSetting(QString(), PREF_TIMESTAMP_FORMAT, Value);
  }
}

void CMainWindow::OnSessionFileLoaded() {
  if (auto* pRtos = qobject_cast<CRTOSWindow*>(m_pRTOSWindow)) {
    pRtos->RefreshFromPlugin(false);
  }
}

void CMainWindow::OnDragEnter(QDragEnterEvent* pEvent) {
  if (acceptDrops() && pEvent->mimeData()->hasUrls()) {
    pEvent->acceptProposedAction();
  }
}

void CMainWindow::OnDragDrop(QDropEvent* pEvent) {
  if (!pEvent->mimeData()->hasUrls()) {
    return;
  }
  const QList<QUrl> aUrls = pEvent->mimeData()->urls();
  OpenFile((aUrls.isEmpty() ? QUrl() : aUrls.first()).toLocalFile());
}
