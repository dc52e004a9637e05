// The debug session of the main window: the Debug commands that start and end a
// session and move the target between its coarse states, the built-in connect,
// disconnect, reset and resume routines they share with the project hooks, and the
// main window's handling of the device events that drive the session from the
// connect to the first halt.

#include <QAction>
#include <QTimer>
#include <QToolButton>

#include "base/Log.h"
#include "base/MessageCatalog.h"
#include "base/NumberFormat.h"
#include "base/Timer.h"
#include "base/SysVars.h"
#include "commands/ActionRegistry.h"
#include "commands/ScriptConstants.h"
#include "commands/ScriptHost.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "expr/ExprEval.h"
#include "expr/Symbol.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"
#include "mainwindow/DebugActionIds.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/CommandSlotArgs.h"
#include "mainwindow/MainWindowSettingsServices.h"
#include "project/Project.h"
#include "script/plugins/RtosPluginHost.h"
#include "script/windows/RTOSWindow.h"
#include "target/CoreLayer.h"
#include "target/CorePluginHost.h"
#include "target/Device.h"
#include "views/breakpoints/BreakpointWindow.h"
#include "views/profile/CodeProfileWindow.h"
#include "views/source/SourceWindow.h"
#include "views/trace/InstrTraceWindow.h"
#include "target/DeviceEvents.h"

namespace {

using namespace MainWindowIds;

// How long after the windows heard of a stop a kept step key waits for the step's own
// end notice before it is carried out anyway.
constexpr int KEPT_STEP_FALLBACK_MS = 50;

enum MESSAGES : int {
  MSG_CONNECT_ERROR = 45,
  MSG_CONNECTION_FAILED = 20,
  MSG_CONNECTION_LOST = 21,
  MSG_BREAK_SYMBOL_UNKNOWN = 126,
  MSG_RESETTING = 160,
  MSG_CONNECTING = 162,
  MSG_CPU_RUNNING = 163,
  MSG_CPU_HALTED = 165,
  MSG_DEVICE_RESET = 166,
  MSG_READY = 167,
  MSG_CONNECTED = 168,
  MSG_DISCONNECTED = 169,
  MSG_CONNECTION_ABORTED = 170,
  MSG_CONNECTED_TO_TARGET = 171,
  MSG_DISCONNECTED_FROM_TARGET = 172,
};

CDevice* Device() { return CDevice::GetInstance(); }

CStatusBar* StatusBar() { return CStatusBar::GetInstance(); }

// The core plug-in's notification around a target state change; the byte tells
// whether the project defines the matching hook.
void NotifyCore(CORE_PF_ON_EVENT CORE_PLUGIN_API::*pEntry, int HookId) {
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  if (pApi != nullptr && pApi->*pEntry != nullptr) {
    (pApi->*pEntry)(SCRIPT_HasHook(HookId) ? 1 : 0);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Shared routines

void CMainWindow::ConnectTarget(CONNECT_MODES Mode) {
  CDevice* pDevice = Device();
  if (pDevice->IsConnected()) {
    return;
  }
  StatusBar()->SetStatusMessage(MAINWIN_MsgText(MSG_CONNECTING));
  OnSideBarStateChanged();
  RunScriptHook(HOOK_BEFORE_TARGET_CONNECT);
  if (SCRIPT_HasHook(HOOK_TARGET_CONNECT)) {
    pDevice->SetJobMuted(JT_CONNECT, true);
    RunScriptHook(HOOK_TARGET_CONNECT);
    pDevice->SetJobMuted(JT_CONNECT, false);
    pDevice->SetPendingConnectCompletion(static_cast<CONNECT_MODES>(MAINWIN_GetVarValue(VAR_CONNECT_MODE)));
    return;
  }
  pDevice->ConnectAsync(Mode);
}

void CMainWindow::DisconnectTarget() {
  CDevice* pDevice = Device();
  if (!pDevice->IsConnected()) {
    return;
  }
  NotifyCore(&CORE_PLUGIN_API::pfOnBeforeDisconnect, HOOK_BEFORE_TARGET_DISCONNECT);
  RunScriptHook(HOOK_BEFORE_TARGET_DISCONNECT);
  if (OSPLUGIN_IsLoaded()) {
    OSPLUGIN_OnDebugEnd();
  }
  DEVEVT_PostAboutToDisconnect();
  pDevice->DisconnectAsync();
}

void CMainWindow::ResetTarget(int Mode) {
  CDevice* pDevice = Device();
  if (!pDevice->IsConnected()) {
    return;
  }
  StatusBar()->SetStatusMessage(MAINWIN_MsgText(MSG_RESETTING));
  RunScriptHook(HOOK_BEFORE_TARGET_RESET);
  if (SCRIPT_HasHook(HOOK_TARGET_RESET)) {
    pDevice->SetJobMuted(JT_RESET, true);
    pDevice->SetJobMuted(JT_HALT, true);
    RunScriptHook(HOOK_TARGET_RESET);
    pDevice->SetJobMuted(JT_RESET, false);
    pDevice->SetJobMuted(JT_HALT, false);
    pDevice->SetPendingResetCompletion(
        static_cast<RESET_MODES>(Mode == RM_RESET_BY_HOOK ? Mode : MAINWIN_GetVarValue(VAR_RESET_MODE)));
    return;
  }
  pDevice->ResetAsync(static_cast<RESET_MODES>(Mode));
}

void MAINWIN_ResumeTarget() {
  CDevice* pDevice = Device();
  if (pDevice->IsConnected() && pDevice->IsHaltedPublished()) {
    pDevice->ContinueAsync(GO_USER);
  }
}

namespace {

// The break symbol's address on an instruction boundary; ~0 when there is none.
U64 AlignedBreakSymbolAddr() {
  const U64 Addr = Device()->GetConfig().BreakSymbolAddr;
  if (Addr == ~0ull) {
    return Addr;
  }
  const U64 Align = qMax<U64>(1, CORE_GetInstAlign());
  return Addr - Addr % Align;
}

}  // namespace

bool MAINWIN_IsAtBreakSymbol() {
  CDevice* pDevice = Device();
  const U64 Aligned = AlignedBreakSymbolAddr();
  return Aligned != ~0ull && pDevice->IsConnected() && pDevice->GetPCStatus() == 0 && pDevice->IsHaltedPublished() &&
         pDevice->GetPC() == Aligned;
}

I64 MAINWIN_RunToBreakSymbol() {
  CDevice* pDevice = Device();
  const U64 Aligned = AlignedBreakSymbolAddr();
  if (!pDevice->IsConnected() || Aligned == ~0ull) {
    return -1;
  }
  if (MAINWIN_IsAtBreakSymbol()) {
    return 0;
  }
  if (!pDevice->IsHaltedPublished()) {
    pDevice->HaltAsync();
  }
  pDevice->RunToAsync(Aligned);
  return 0;
}

void MAINWIN_SetBreakAtSymbol(const QString& sSymbol) {
  if (ELF_GetProgramFile() == nullptr) {
    return;
  }
  const CSymbol Symbol = EXPR_Evaluate(sSymbol);
  const U64 Addr = Symbol.GetAddress();
  if (Addr == ~0ull) {
    char acText[MSG_TEXT_SIZE];
    LogWarning(QString::fromUtf8(MSG_Format(MSG_BREAK_SYMBOL_UNKNOWN, acText, sizeof(acText), sSymbol.toUtf8().constData())));
  }
  Device()->SetConfigParamAsync(DCP_BREAK_SYMBOL_ADDR, static_cast<I64>(Addr));
}

void CMainWindow::UpdateConnectionInfo() {
  CDevice* pDevice = Device();
  if (!pDevice->IsConnected()) {
    StatusBar()->SetConnectionInfo(MAINWIN_MsgText(MSG_DISCONNECTED));
    return;
  }
  const DEV_CONFIG& Config = pDevice->GetConfig();
  const U32 Speed = Config.UseAdaptive > 0 ? DEV_SPEED_ADAPTIVE : Config.Speed;
  StatusBar()->SetConnectionInfo(MAINWIN_MsgText(MSG_CONNECTED) + QStringLiteral(" @ ") +
                                 QString::fromUtf8(CONST_FormatSpeed(static_cast<I32>(Speed), true)));
}

// ---------------------------------------------------------------------------------------
// Command slots

// Sources changed on disk or edited since the program was built may not match it: the
// user decides whether to start anyway. A refusal ends the start as a cancelled connect.
bool CMainWindow::ConfirmStartWithModifiedSources() {
  auto* pSource = qobject_cast<CSourceWindow*>(m_pSourceWindow);
  if (pSource == nullptr || (!pSource->HasModifiedDocument(true) && !pSource->HasDocumentWithUnsavedChanges(true))) {
    return true;
  }
  pSource->SetSourcesMatchProgram(false);
  if (MSGBOX_AskStartWithModifiedSources() != 1) {
    UpdateActions();
    OnDeviceConnectCanceled(static_cast<CONNECT_MODES>(MAINWIN_GetVarValue(VAR_CONNECT_MODE)));
    m_Ui.actionDebugDownloadReset->setData(0);
    return false;
  }
  pSource->SetSourcesMatchProgram(true);
  return true;
}

void CMainWindow::OnActionDebugStartTriggered() {
  QObject* pSender = sender();
  if (!ACTION_CheckArgCount(ID_DEBUG_START, -1)) {
    return;
  }
  // A connect-mode entry sets the mode and starts through Debug.Start itself, whose
  // refusal while a session runs the console reports.
  const QList<QAction*> aModes = {m_Ui.actionDebugDownloadReset, m_Ui.actionDebugAttach, m_Ui.actionDebugAttachHalt};
  static const char* const s_asModes[] = {"CM_DOWNLOAD_RESET", "CM_ATTACH", "CM_ATTACH_HALT"};
  for (int i = 0; i < aModes.size(); ++i) {
    if (pSender == aModes[i]) {
      ACTION_Perform(ID_DEBUG_SET_CONNECT_MODE, QString::fromLatin1(s_asModes[i]));
      ACTION_Trigger(ID_DEBUG_START);
      return;
    }
  }
  if (Device()->IsConnected()) {
    MAINWIN_ReportMsg(ID_DEBUG_START, CMDMSG_ALREADY_CONNECTED);
    return;
  }
  if (pSender == m_ConnectPanel.buttonConnect) {
    ACTION_SetArgs(ID_DEBUG_START, {});
    ACTION_Trigger(ID_DEBUG_START);
    return;
  }
  if (pSender != nullptr && pSender != ACTION_GetQAction(ID_DEBUG_START)) {
    return;
  }
  if (!ConfirmStartWithModifiedSources()) {
    return;
  }
  if (SCRIPT_HasHook(HOOK_DEBUG_START)) {
    RunScriptHook(HOOK_DEBUG_START);
    return;
  }
  ConnectTarget(static_cast<CONNECT_MODES>(MAINWIN_GetVarValue(VAR_CONNECT_MODE)));
}

void CMainWindow::OnActionDebugStopTriggered() {
  if (!ACTION_CheckArgCount(ID_DEBUG_STOP, -1)) {
    return;
  }
  DropKeptSteps();
  if (!Device()->IsConnected()) {
    MAINWIN_ReportMsg(ID_DEBUG_STOP, CMDMSG_NOT_CONNECTED);
    return;
  }
  DisconnectTarget();
}

void CMainWindow::OnActionDebugConnectTriggered() {
  if (!ACTION_CheckArgCount(ID_DEBUG_CONNECT, -1)) {
    return;
  }
  if (Device()->IsConnected()) {
    MAINWIN_ReportMsg(ID_DEBUG_CONNECT, CMDMSG_ALREADY_CONNECTED);
    return;
  }
  ConnectTarget(static_cast<CONNECT_MODES>(MAINWIN_GetVarValue(VAR_CONNECT_MODE)));
}

void CMainWindow::OnActionDebugDisconnectTriggered() {
  if (!ACTION_CheckArgCount(ID_DEBUG_DISCONNECT, -1)) {
    return;
  }
  if (!Device()->IsConnected()) {
    MAINWIN_ReportMsg(ID_DEBUG_DISCONNECT, CMDMSG_NOT_CONNECTED);
    return;
  }
  DisconnectTarget();
}

void CMainWindow::OnActionDebugDownloadTriggered() {
  if (!ACTION_CheckArgCount(ID_DEBUG_DOWNLOAD, -1)) {
    return;
  }
  if (!Device()->IsConnected()) {
    MAINWIN_ReportMsg(ID_DEBUG_DOWNLOAD, CMDMSG_NOT_CONNECTED);
    return;
  }
  // The download starts the program anew: as at the session's start, the core is reset
  // first, so that the program runs from the state of a reset and not in the exception,
  // stack and interrupt state of the run it replaces. The reset's completion downloads.
  ResetTarget(RM_RESET_BY_HOOK);
}

void CMainWindow::OnActionDebugContinueTriggered() {
  if (!ACTION_CheckArgCount(ID_DEBUG_CONTINUE, -1)) {
    return;
  }
  DropKeptSteps();
  CDevice* pDevice = Device();
  if (!pDevice->IsConnected()) {
    MAINWIN_ReportMsg(ID_DEBUG_CONTINUE, CMDMSG_NOT_CONNECTED);
  } else if (pDevice->IsHaltedPublished()) {
    MAINWIN_ResumeTarget();
  } else {
    MAINWIN_ReportMsg(ID_DEBUG_CONTINUE, CMDMSG_PROGRAM_RUNNING);
  }
}

void CMainWindow::OnActionDebugHaltTriggered() {
  if (!ACTION_CheckArgCount(ID_DEBUG_HALT, -1)) {
    return;
  }
  DropKeptSteps();
  Device()->HaltAsync();
}

void CMainWindow::OnActionDebugResetTriggered() {
  QObject* pSender = sender();
  if (!ACTION_CheckArgCount(ID_DEBUG_RESET, -1)) {
    return;
  }
  DropKeptSteps();
  if (!Device()->IsConnected()) {
    MAINWIN_ReportMsg(ID_DEBUG_RESET, CMDMSG_NOT_CONNECTED);
    return;
  }
  if (pSender == m_ResetPanel.buttonReset) {
    ACTION_Trigger(ID_DEBUG_RESET);
    return;
  }
  const QList<QAction*> aModes = {m_Ui.actionDebugResetHalt, m_Ui.actionDebugResetRun,
                                  m_Ui.actionDebugResetBreakAtSymbol};
  static const char* const s_asModes[] = {"RM_RESET_HALT", "RM_RESET_AND_RUN", "RM_BREAK_AT_SYMBOL"};
  for (int i = 0; i < aModes.size(); ++i) {
    if (pSender == aModes[i]) {
      ACTION_Perform(ID_DEBUG_SET_RESET_MODE, QString::fromLatin1(s_asModes[i]));
      ACTION_Trigger(ID_DEBUG_RESET);
      return;
    }
  }
  ResetTarget(static_cast<int>(MAINWIN_GetVarValue(VAR_RESET_MODE)));
}

// ---------------------------------------------------------------------------------------
// Device events

// The recorded trace is no longer the target's after a connect, a reset and a download:
// the trace store goes with the probe's buffer (the Instruction Trace and the Timeline
// would otherwise build their rows again from it), and the code profile's counters
// start again.
void CMainWindow::ClearTraceData() {
  if (auto* pTrace = qobject_cast<CInstrTraceWindow*>(m_pInstrTraceWindow)) {
    pTrace->ClearData();
  }
  if (m_pTimelineWindow != nullptr) {
    m_pTimelineWindow->Clear();
  }
  if (auto* pProfile = qobject_cast<CCodeProfileWindow*>(m_pCodeProfileWindow)) {
    pProfile->ClearData();
  }
}

void CMainWindow::OnDeviceConnectDone(CONNECT_MODES Mode) {
  CWindow::OnDeviceConnectDone(Mode);
  ClearTraceData();
  repaint();
  UpdateActions();
  LogInfo(MAINWIN_MsgText(MSG_CONNECTED_TO_TARGET));
  StatusBar()->SetStatusMessage(MAINWIN_MsgText(MSG_CONNECTED));
  MAINWIN_CheckMemZoneRunning(false);  // a zone set while disconnected that this target lacks
  UpdateConnectionInfo();
  UpdateActions();
  UpdateTabBars();
  UpdateWindowTitle();
  NotifyCore(&CORE_PLUGIN_API::pfOnAfterConnect, HOOK_AFTER_TARGET_CONNECT);
  RunScriptHook(HOOK_AFTER_TARGET_CONNECT);
  if (Mode != MAINWIN_GetVarValue(VAR_CONNECT_MODE)) {
    LogWarning(QStringLiteral("Changing the connection mode while the connection sequence is in progress may lead "
                              "to undefined behaviour"));
  }
  CDevice* pDevice = Device();
  switch (Mode) {
    case CM_DOWNLOAD_RESET: ResetTarget(RM_RESET_BY_HOOK); break;
    case CM_ATTACH_HALT:
      pDevice->HaltAsync();
      InitTraceOnConnect();
      pDevice->StartSimpleInstTraceAsync();
      break;
    case CM_ATTACH:
      if (pDevice->IsHaltedPublished()) {
        pDevice->HaltAsync();
      } else {
        StatusBar()->SetStatusMessage(MAINWIN_MsgText(MSG_CPU_RUNNING));
        if (MAINWIN_GetVarValue(PREF_SHOW_PROGBAR_WHILE_RUNNING) != 0) {
          StatusBar()->SetProgressMessage(MAINWIN_MsgText(MSG_CPU_RUNNING));
          StatusBar()->StartProgress(0, 0);
        }
      }
      InitTraceOnConnect();
      pDevice->StartSimpleInstTraceAsync();
      break;
    default: break;
  }
  m_pPeriodicUpdateTimer->start();
}

void CMainWindow::OnDeviceConnectFailed(CONNECT_MODES Mode) {
  (void)Mode;
  StatusBar()->SetStatusMessage(MAINWIN_MsgText(MSG_CONNECT_ERROR));
  LogError(MAINWIN_MsgText(MSG_CONNECTION_FAILED));
  UpdateActions();
  UpdateWindowTitle();
}

void CMainWindow::OnDeviceConnectCanceled(CONNECT_MODES Mode) {
  (void)Mode;
  StatusBar()->SetStatusMessage(MAINWIN_MsgText(MSG_READY));
  LogInfo(MAINWIN_MsgText(MSG_CONNECTION_ABORTED));
  UpdateActions();
  UpdateWindowTitle();
}

// The after-halt work of a halt belongs to that connection: left waiting, it would run
// in the next one (a start soon after, on a busy machine), at whatever halt that start has
// reached, before its run to the break symbol.
void CMainWindow::OnDeviceAboutToDisconnect() {
  m_pPeriodicUpdateTimer->stop();
  m_pTargetHaltedTimer->stop();
}

bool CMainWindow::IsAfterHaltWorkPending() const { return m_pTargetHaltedTimer->isActive(); }

void CMainWindow::OnDeviceDisconnectDone() {
  CWindow::OnDeviceDisconnectDone();
  DropKeptSteps();
  m_pTargetHaltedTimer->stop();
  m_IsRunToBreakSymbolStarting = false;
  LogInfo(MAINWIN_MsgText(MSG_DISCONNECTED_FROM_TARGET));
  StatusBar()->SetStatusMessage(MAINWIN_MsgText(MSG_READY));
  StatusBar()->EndProgress();
  UpdateConnectionInfo();
  UpdateActions();
  UpdateWindowTitle();
  RunScriptHook(HOOK_AFTER_TARGET_DISCONNECT);
  m_IsQuitDisconnectPending = false;
  // The action is taken once: a later disconnect must not repeat it.
  const int Action = m_AfterDisconnectAction;
  m_AfterDisconnectAction = AFTER_DISCONNECT_NONE;
  if (Action == AFTER_DISCONNECT_OPEN_PROJECT) {
    const QString sPath = m_sPendingProjectPath;
    m_sPendingProjectPath.clear();
    OpenProject(sPath);
  } else if (Action == AFTER_DISCONNECT_CLOSE) {
    close();
  }
}

void CMainWindow::OnDeviceConnectionLost() {
  DropKeptSteps();
  LogError(MAINWIN_MsgText(MSG_CONNECTION_LOST));
  // Whether the target still runs is not known any more: the status bar says what is.
  StatusBar()->SetStatusMessage(MAINWIN_MsgText(MSG_CONNECTION_LOST));
  StatusBar()->EndProgress();
  if (Device()->IsConnected() && MSGBOX_AskAbortOnConnectionLost() == 1) {
    DisconnectTarget();
  }
  UpdateActions();
  UpdateWindowTitle();
}

void CMainWindow::OnDeviceResetDone(U64 PC, RESET_MODES Mode) {
  CWindow::OnDeviceResetDone(PC, Mode);
  DropKeptSteps();
  if (Mode < RM_RESET_HALT || Mode > RM_RESET_BY_HOOK) {
    LogToFileOnly(QStringLiteral("In function OnDeviceResetDone: unknown reset mode"));
    return;
  }
  NotifyCore(&CORE_PLUGIN_API::pfOnAfterReset, HOOK_AFTER_TARGET_RESET);
  RunScriptHook(HOOK_AFTER_TARGET_RESET);
  if (!SCRIPT_HasHook(HOOK_AFTER_TARGET_RESET)) {
    Device()->OnStepped();
  }
  if (Mode == RM_RESET_BY_HOOK) {
    DownloadProgramFile(CProject::GetInstance()->GetProgramFile(), QString(), DL_PROGRAM_FILE);
    return;
  }
  ClearTraceData();
  InvalidateWindows();
  if (Mode == RM_RESET_HALT) {
    StatusBar()->SetStatusMessage(MAINWIN_MsgText(MSG_DEVICE_RESET));
    Device()->SetSessionStarted();
  } else if (Mode == RM_RESET_AND_RUN) {
    MAINWIN_ResumeTarget();
  } else if (MAINWIN_RunToBreakSymbol() != 0) {
    m_pMessageBoxTimer->start();
  }
  ActivateCodeWindowForPC(PC);
  UpdateActions();
}

// A step over a call resumes the target too (to the call's return); only the user's Go
// drops the kept step keys.
void CMainWindow::OnDeviceAboutToResume(RESUME_MODES Mode) {
  if (Mode != GO_USER) {
    return;
  }
  DropKeptSteps();
  AskBmaEmulationWhenRequired();
  NotifyCore(&CORE_PLUGIN_API::pfOnBeforeResume, HOOK_BEFORE_TARGET_RESUME);
  RunScriptHook(HOOK_BEFORE_TARGET_RESUME);
}

void CMainWindow::OnDeviceRunToSymbolFailed(U64 PC) {
  CWindow::OnDeviceRunToSymbolFailed(PC);
  m_IsRunToBreakSymbolStarting = false;
}

void CMainWindow::OnDeviceResumeDone(RESUME_MODES Mode) {
  CWindow::OnDeviceResumeDone(Mode);
  m_IsRunToBreakSymbolStarting = false;
  m_LastResumeMode = Mode;
  StatusBar()->SetStatusMessage(MAINWIN_MsgText(MSG_CPU_RUNNING));
  if (MAINWIN_GetVarValue(PREF_SHOW_PROGBAR_WHILE_RUNNING) != 0) {
    StatusBar()->SetProgressMessage(MAINWIN_MsgText(MSG_CPU_RUNNING));
    StatusBar()->StartProgress(0, 0);
  }
  UpdateActions();
}

void CMainWindow::OnDeviceStepped(U64 PC) {
  CWindow::OnDeviceStepped(PC);
  m_IsStepStarted = false;
  // The step's own end normally takes the next kept press; this covers an end whose
  // notice was passed over as stale.
  if (!m_aKeptSteps.isEmpty()) {
    QTimer::singleShot(KEPT_STEP_FALLBACK_MS, this, &CMainWindow::TakeKeptStep);
  }
  StatusBar()->SetStatusMessage(MAINWIN_MsgText(MSG_CPU_HALTED));
  StatusBar()->EndProgress();
  NotifyCoralinAfterTargetHalt();
  m_pTargetHaltedTimer->start(100);
  ActivateCodeWindowForPC(PC);
  UpdateActions();
}

// The end of a step carries out the next step key kept while it ran (once the other
// windows have heard of the end); a failed step drops them.
void CMainWindow::OnDeviceStepInstDone(U64) { OnStepCompleted(); }
void CMainWindow::OnDeviceStepIntoDone(U64) { OnStepCompleted(); }
void CMainWindow::OnDeviceStepOverDone(U64) { OnStepCompleted(); }
void CMainWindow::OnDeviceStepOutDone(U64) { OnStepCompleted(); }
void CMainWindow::OnDeviceStepInstFailed(U64) { DropKeptSteps(); }
void CMainWindow::OnDeviceStepIntoFailed(U64) { DropKeptSteps(); }
void CMainWindow::OnDeviceStepOverFailed(U64) { DropKeptSteps(); }
void CMainWindow::OnDeviceStepOutFailed(U64) { DropKeptSteps(); }

void CMainWindow::OnStepCompleted() {
  m_IsStepStarted = false;
  if (!m_aKeptSteps.isEmpty()) {
    QTimer::singleShot(0, this, &CMainWindow::TakeKeptStep);
  }
}

// A halt that is not a step's end (a breakpoint, the user's halt) drops the kept step keys.
void CMainWindow::OnDeviceHaltDone(U64 PC, HALT_REASONS Reason) {
  CWindow::OnDeviceHaltDone(PC, Reason);
  DropKeptSteps();
  StatusBar()->SetStatusMessage(MAINWIN_MsgText(MSG_CPU_HALTED));
  StatusBar()->EndProgress();
  ActivateCodeWindowForPC(PC);
  UpdateActions();
  if (CBreakpointWindow* pBreakpoints = CBreakpointWindow::GetInstance()) {
    pBreakpoints->ExecExtraActions(PC);
  }
  // The halt that marking the session started reports before the run to the break
  // symbol resumes the target is passed: the target is about to run on. It comes through
  // the event worker, so it may come after the run-to job has left the queue.
  if (m_IsRunToBreakSymbolStarting || Device()->IsRunControlJobQueued(JT_RUN_TO)) {
    return;
  }
  NotifyCoralinAfterTargetHalt();
  if (Reason == HALT_RUN_TO || Reason == HALT_PC_WRITTEN) {
    m_pTargetHaltedTimer->start(100);
  } else {
    OnTargetHaltedAndTOElapsed();
  }
}

void CMainWindow::OnDeviceRunToSymbolDone(U64 PC) {
  (void)PC;
  InvalidateWindows();
}

void CMainWindow::OnDeviceSetExecStateDone(U64 PC, U8 StatusPC, U64 SP, U8 StatusSP) {
  InvalidateWindows();
  CWindow::OnDeviceSetExecStateDone(PC, StatusPC, SP, StatusSP);
}

// A trace started without a program image and without a range read into the probe's
// instruction cache decodes against an empty cache: the user is told how to fill it.
void CMainWindow::OnDeviceStartInstTraceDone() {
  CORE_IMAGE_SEGMENT Segment{};
  if (CORE_GetProgramImageSegment(0, &Segment) != 0 && !Device()->IsTraceCacheFilled()) {
    MSGBOX_WarnInstCacheUninitialized();
  }
}

void CMainWindow::NotifyCoralinAfterTargetHalt() {
  CDevice* pDevice = Device();
  if (pDevice->IsSessionStarted() && pDevice->IsHaltedPublished()) {
    NotifyCore(&CORE_PLUGIN_API::pfOnAfterHalt, HOOK_AFTER_TARGET_HALT);
  }
}

void CMainWindow::OnTargetHaltedAndTOElapsed() {
  CDevice* pDevice = Device();
  if (!pDevice->IsSessionStarted() || !pDevice->IsHaltedPublished()) {
    return;
  }
  // Locals and the expressions of the windows see the scope of the stop.
  ELFWRAP_SetLocalScope(pDevice->GetPC());
  RunScriptHook(HOOK_AFTER_TARGET_HALT);
  OSPLUGIN_OnDebugStart();
  if (auto* pRtos = qobject_cast<CRTOSWindow*>(m_pRTOSWindow)) {
    pRtos->RefreshFromPlugin(false);
  }
}

void CMainWindow::OnDeviceConfigParamChanged(int ParamID, int Value) {
  (void)Value;
  switch (ParamID) {
    case DCP_DEVICE_INDEX:
      // A project's or the console's device change asks nobody; the probe settings, the
      // wizard and a start with a device ask for a library that cannot be found.
      InitCoreSupportPlugin(Device()->GetCoreId(), false);
      UpdateRegisterSvdFiles();
      RefreshProgramServices();
      ShowProgramEntryPointInSrcWindows();
      UpdateActions();
      break;
    case DCP_SPEED: UpdateConnectionInfo(); break;
    case DCP_ENDIAN:
      if (ReconfigureCoreSupportPlugin() == 0) {
        emit PluginReconfigured(QString::fromUtf8(COREHOST_GetPluginPath()), PLUGIN_TYPE_CORE);
      }
      break;
    default: break;
  }
}

// The device side's log texts reach the sinks their flags name.
void CMainWindow::OnDeviceLogMsg(const char* sMsg, MSG_FLAGS Flags) { LogToConsoleCallback(sMsg, Flags); }

void CMainWindow::OnDeviceSetStatusMsg(const char* sMsg) { StatusBar()->SetStatusMessage(QString::fromUtf8(sMsg)); }

void CMainWindow::OnDeviceSetProgressMsg(const char* sMsg) {
  StatusBar()->SetProgressMessage(QString::fromUtf8(sMsg));
}

void CMainWindow::OnDeviceStartProgress(int Min, int Max) { StatusBar()->StartProgress(Min, Max); }

void CMainWindow::OnDeviceEndProgress() { StatusBar()->EndProgress(); }

void CMainWindow::OnDeviceSetProgressValue(int Value) { StatusBar()->SetProgressValue(Value); }

void CMainWindow::OnDeviceBPStateChanged() { UpdateActions(); }

void CMainWindow::OnDeviceWPStateChanged() { UpdateActions(); }

void CMainWindow::OnDeviceTPStateChanged() { UpdateActions(); }
