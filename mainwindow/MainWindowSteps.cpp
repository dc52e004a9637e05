// The commands that move a halted target by a step or to a location, set the next
// instruction to run, and two queries for scripts. A step is source-level when the
// source viewer is the active code window and the program counter has line
// information, otherwise it steps by instruction.

#include <QAction>

#include "base/MessageCatalog.h"
#include "base/NumberParse.h"
#include "commands/ActionRegistry.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "mainwindow/DebugActionIds.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/CommandSlotArgs.h"
#include "target/CoreLayer.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "target/Device.h"
#include "target/DeviceDataManager.h"
#include "views/disassembly/DisassemblyWindow.h"
#include "views/source/SourceWindow.h"

namespace {

using namespace MainWindowIds;


CDevice* Device() { return CDevice::GetInstance(); }

// The program counter maps to a source line, directly or through the nearest lower
// mapped address of its function.
bool PcHasSource() {
  CDevice* pDevice = Device();
  if (pDevice->GetPCStatus() != 0) {
    return false;
  }
  ELFWRAP_LOCK();
  return !ELFWRAP_GetAddrSrcLocsNear(pDevice->GetPC()).isEmpty();
}

// The probe's register index of the program counter (-1 without a core plug-in).
I64 PcRegIndex() {
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  if (pApi == nullptr || pApi->pfGetTriloRegIndex == nullptr) {
    return -1;
  }
  return pApi->pfGetTriloRegIndex(CORE_GetStaticInfo().PCRegIndex);
}

void WritePc(U64 Value) {
  const I64 Index = PcRegIndex();
  if (Index < 0) {
    return;
  }
  const U32 aIdx[1] = {static_cast<U32>(Index)};
  const U64 aValue[1] = {Value};
  CDeviceDataManager::GetInstance()->WriteRegsAsync(aIdx, aValue);
}

// The refusals of the two stepping commands, with the echo suppressed; true when the step may go on.
bool CheckStepState(int Id) {
  CDevice* pDevice = Device();
  if (!pDevice->IsConnected()) {
    if (QAction* pAction = ACTION_GetQAction(Id)) {
      pAction->setData(0);
    }
    MAINWIN_ReportMsg(Id, CMDMSG_NOT_CONNECTED);
    return false;
  }
  if (!pDevice->IsHaltedPublished()) {
    ACTION_SuppressEcho(Id);
    MAINWIN_ReportMsg(Id, CMDMSG_PROGRAM_RUNNING);
    return false;
  }
  if (pDevice->IsSrcStepInProgress()) {
    ACTION_SuppressEcho(Id);
    MAINWIN_ReportMsg(Id, CMDMSG_STEP_IN_PROGRESS);
    return false;
  }
  return true;
}

// The address of a location text (address, symbol, file:line[:column]); -1 when none.
U64 ResolveLocation(const QString& sText) {
  ELFWRAP_LOCK();
  I32 Kind = 0;
  const CAddrRange Range = ELFWRAP_ResolveLocation(sText, &Kind);
  if (Kind < 0) {
    return ~0ull;
  }
  return Range.Start;
}

}  // namespace

bool CMainWindow::IsSourceStep() const {
  return m_pSourceWindow != nullptr && m_pSourceWindow->IsActive() && PcHasSource();
}

void CMainWindow::OnActionDebugStepIntoTriggered() { RunStepCommand(ID_STEP_INTO); }

void CMainWindow::OnActionDebugStepOverTriggered() { RunStepCommand(ID_STEP_OVER); }

// A step key, button or menu entry used while a step is under way is kept for that step's
// end; the console and scripts get the refusal.
void CMainWindow::RunStepCommand(int Id) {
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  if (!ACTION_IsTriggeredByName() && KeepStepPress(Id)) {
    return;
  }
  if (CheckStepState(Id)) {
    StartStep(Id);
  }
}

void CMainWindow::StartStep(int Id) {
  const U64 NumPosted = Device()->GetNumStepJobsPosted();
  const bool IsInto = Id == ID_STEP_INTO;
  if (Id == ID_STEP_OUT) {
    Device()->StepOutAsync();
  } else if (IsSourceStep()) {
    IsInto ? CSourceWindow::GetInstance()->StepIntoAsync() : CSourceWindow::GetInstance()->StepOverAsync();
  } else {
    IsInto ? CDisassemblyWindow::GetInstance()->StepIntoInstruction()
           : CDisassemblyWindow::GetInstance()->StepOverInstruction();
  }
  // Until its end is heard, also when the device has carried it out already (the windows
  // still hold what they read at the stop before); a step that was not posted leaves
  // nothing to wait for.
  m_IsStepStarted = Device()->GetNumStepJobsPosted() != NumPosted;
}

// A step of the session has not ended yet: kept presses wait, a source step runs, a step
// job waits in the queue, or a step started here has not been heard to end.
bool CMainWindow::IsStepUnderWay() const {
  CDevice* pDevice = Device();
  return !m_aKeptSteps.isEmpty() || m_IsStepStarted || pDevice->IsSrcStepInProgress() ||
         pDevice->IsRunControlJobQueued(JT_ANY_STEP);
}

bool CMainWindow::KeepStepPress(int Id) {
  if (!Device()->IsConnected() || !IsStepUnderWay()) {
    return false;
  }
  m_aKeptSteps.append(Id);
  return true;
}

// Carries out the first kept press once the step before it has completed, its end has been
// heard and the target is halted; while a step still runs the press waits for that step's
// end. A step that the device has carried out but whose end has not been heard yet leaves
// the windows and the cached registers and memory at the stop before it: a Step Out taken
// then (by the fallback of an earlier step's end) would run to where that stop returns.
void CMainWindow::TakeKeptStep() {
  if (m_aKeptSteps.isEmpty()) {
    return;
  }
  CDevice* pDevice = Device();
  if (!pDevice->IsConnected()) {
    DropKeptSteps();
    return;
  }
  if (m_IsStepStarted || pDevice->IsSrcStepInProgress() || pDevice->IsRunControlJobQueued(JT_ANY_STEP) ||
      !pDevice->IsHaltedPublished()) {
    return;
  }
  const int Id = m_aKeptSteps.takeFirst();
  if (CheckStepState(Id)) {
    StartStep(Id);
  }
}

void CMainWindow::DropKeptSteps() {
  m_aKeptSteps.clear();
  m_IsStepStarted = false;
}

// Step Out runs to the return address of the frame it starts in, which the call stack reads
// as the step is posted: a press while a step is under way (or before its end has been
// heard, while the windows still hold the registers and memory of the stop before) is kept
// for that step's end as the other step keys are, or it would run to a return address of
// the frame before and, out of a function that main called, run on where it should halt.
void CMainWindow::OnActionDebugStepOutTriggered() {
  if (!ACTION_CheckArgCount(ID_STEP_OUT, -1)) {
    return;
  }
  if (!ACTION_IsTriggeredByName() && KeepStepPress(ID_STEP_OUT)) {
    return;
  }
  CDevice* pDevice = Device();
  if (!pDevice->IsConnected()) {
    MAINWIN_ReportMsg(ID_STEP_OUT, CMDMSG_NOT_CONNECTED);
  } else if (pDevice->IsHaltedPublished()) {
    StartStep(ID_STEP_OUT);
  } else {
    MAINWIN_ReportMsg(ID_STEP_OUT, CMDMSG_PROGRAM_RUNNING);
  }
}

void CMainWindow::OnActionDebugSetNextPCTriggered() {
  if (!ACTION_CheckArgCount(ID_SET_NEXT_PC, -1)) {
    return;
  }
  if (!Device()->IsConnected()) {
    MAINWIN_ReportMsg(ID_SET_NEXT_PC, CMDMSG_NOT_CONNECTED);
    return;
  }
  const QString sArg = ACTION_GetSingleArg(ID_SET_NEXT_PC);
  bool Ok = false;
  const U64 Value = static_cast<U64>(TEXT_ParseInteger(sArg, 16, &Ok));
  if (!Ok) {
    MAINWIN_ReportMsg(ID_SET_NEXT_PC, CMDMSG_INVALID_PARAM, sArg);
    return;
  }
  WritePc(Value);
}

void CMainWindow::OnActionDebugSetNextStmntTriggered() {
  if (!ACTION_CheckArgCount(ID_SET_NEXT_STATEMENT, -1)) {
    return;
  }
  if (!Device()->IsConnected()) {
    MAINWIN_ReportMsg(ID_SET_NEXT_STATEMENT, CMDMSG_NOT_CONNECTED);
    return;
  }
  const QString sArg = ACTION_GetSingleArg(ID_SET_NEXT_STATEMENT);
  const U64 Addr = ResolveLocation(sArg);
  if (Addr == ~0ull) {
    MAINWIN_ReportMsg(ID_SET_NEXT_STATEMENT, CMDMSG_INVALID_PARAM, sArg);
    return;
  }
  WritePc(Addr);
}

void CMainWindow::OnActionDebugRunToTriggered() {
  if (!ACTION_CheckArgCount(ID_RUN_TO, -1)) {
    return;
  }
  if (!Device()->IsConnected()) {
    MAINWIN_ReportMsg(ID_RUN_TO, CMDMSG_NOT_CONNECTED);
    return;
  }
  const QString sArg = ACTION_GetSingleArg(ID_RUN_TO);
  const U64 Addr = ResolveLocation(sArg);
  if (Addr == ~0ull) {
    MAINWIN_ReportMsg(ID_RUN_TO, CMDMSG_INVALID_PARAM, sArg);
    return;
  }
  Device()->RunToAsync(Addr);
}

void CMainWindow::OnActionDebugReadIntoInstCacheTriggered() {
  if (!ACTION_CheckArgCount(ID_DEBUG_READ_INTO_INST_CACHE, -1)) {
    return;
  }
  const QStringList aArgs = ACTION_GetArgs(ID_DEBUG_READ_INTO_INST_CACHE);
  bool Ok = false;
  const U64 Addr = aArgs.value(0).trimmed().toULongLong(&Ok, 0);
  if (!Ok) {
    MAINWIN_ReportMsg(ID_DEBUG_READ_INTO_INST_CACHE, CMDMSG_INVALID_PARAM, aArgs.value(0));
    return;
  }
  const U64 Size = aArgs.value(1).trimmed().toULongLong(&Ok, 0);
  if (!Ok) {
    MAINWIN_ReportMsg(ID_DEBUG_READ_INTO_INST_CACHE, CMDMSG_INVALID_PARAM, aArgs.value(1));
    return;
  }
  ReadIntoInstCache(Addr, Size);
}

void CMainWindow::OnActionDebugIsHaltedTriggered() {
  if (!ACTION_CheckArgCount(ID_IS_HALTED, -1)) {
    return;
  }
  ACTION_SetResult(ID_IS_HALTED, Device()->IsHaltedPublished() ? 1 : 0);
}
