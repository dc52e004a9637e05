// Task context switching: the registers of an activated task come from the
// plug-in (script or library), the call stack is unwound from them and the
// task's PC and SP become the execution state that every window follows,
// until the next halt or step brings the CPU's own context back.

#include "script/windows/TaskContext.h"

#include <QStringList>

#include <algorithm>
#include <vector>

#include "base/Log.h"
#include "base/NumberFormat.h"

#include "expr/CallStack.h"
#include "expr/UnwindHost.h"
#include "script/plugins/JavaScriptManager.h"
#include "script/plugins/RtosPluginHost.h"
#include "script/windows/RTOSWindow.h"
#include "target/CoreLayer.h"
#include "target/Device.h"
#include "target/RegCache.h"
#include "views/registers/RegisterWindow.h"

U32 RTOS_ShownTaskID = 0;

namespace {

bool s_IsTaskContextShown = false;

// The register value set of the task being shown, with its own buffers.
struct TASK_REG_SET {
  CORE_REG_SET Set;
  std::vector<U64> aValues;
  std::vector<U8> aStates;
  std::vector<ELF_SYM_LOC> aRules;
};

TASK_REG_SET& TaskSet() {
  static TASK_REG_SET s_Set;
  // Sized for the core's full register count; the unwinder takes the unwindable ones.
  const U32 NumRegs = std::max(CORE_GetNumRegs(), CORE_GetRegTableRegs());
  if (s_Set.aValues.size() != NumRegs) {
    s_Set.aValues.assign(NumRegs, 0);
    s_Set.aStates.assign(NumRegs, 3);
    s_Set.aRules.assign(NumRegs, ELF_SYM_LOC{});
  }
  s_Set.Set.NumRegs = static_cast<U32>(s_Set.aValues.size());
  s_Set.Set.ValueSize = 8;
  s_Set.Set.paValues = s_Set.aValues.data();
  s_Set.Set.paStates = s_Set.aStates.data();
  s_Set.Set.paRules = s_Set.aRules.data();
  return s_Set;
}

// Unwinds from the set and makes its top frame's PC and SP the execution state.
void ShowContextOf(const CORE_REG_SET& Regs) {
  CCallStack* pStack = CCallStack::GetInstance();
  pStack->StartUnwind(&Regs);
  U64 PC = 0, SP = 0;
  U8 PCState = 0, SPState = 0;
  if (pStack->GetNumFrames() > 0) {
    const CCallFrame* pTop = pStack->GetFrame(0, 0);
    PC = pTop->PC;
    SP = pTop->SP;
    PCState = pTop->PCState;
    SPState = pTop->SPState;
  }
  CDevice::GetInstance()->SetExecStateAsync(PC, PCState, SP, SPState);
}

}  // namespace

CORE_REG_SET* RTOS_GetTaskRegSet() { return &TaskSet().Set; }

bool RTOS_IsTaskContextShown() { return s_IsTaskContextShown; }

int RTOS_ReadTaskReg(U32 RegNo, U64* pValue, U8* pState) {
  const CORE_REG_SET* pSet = RTOS_GetTaskRegSet();
  if (!s_IsTaskContextShown || RegNo >= pSet->NumRegs) {
    return -1;
  }
  if (pValue) *pValue = pSet->paValues[RegNo];
  if (pState) *pState = pSet->paStates[RegNo];
  return 0;
}

int RTOS_CopyCachedRegs() {
  CORE_REG_SET* pSet = RTOS_GetTaskRegSet();
  CORE_InvalidateRegSet(pSet);
  const U32 Last = std::min<U32>(CORE_GetStaticInfo().MaxUnwindRegIndex, pSet->NumRegs - 1);
  for (U32 Reg = 0; pSet->NumRegs > 0 && Reg <= Last; ++Reg) {
    const I32 Probe = CORE_GetTriloRegIndex(Reg);
    U8 State = 3;
    U64 Value = 0;
    if (Probe >= 0 && REGCACHE_IsEnabled() && static_cast<U32>(Probe) < REGCACHE_GetNumRegs()) {
      const U32 Idx = static_cast<U32>(Probe);
      U64* paValues = nullptr;
      U8* paStates = nullptr;
      REGCACHE_Read(1, &Idx, &paValues, &paStates);
      if (paStates && paValues) {
        State = paStates[0];
        Value = paValues[0];
      }
    }
    pSet->paValues[Reg] = 0;
    if (State == 0) {
      pSet->paValues[Reg] = Value;
      pSet->paStates[Reg] = 0;
    } else {
      pSet->paStates[Reg] = 1;
    }
  }
  return 0;
}

void RTOS_ShowCpuContext() {
  s_IsTaskContextShown = false;
  RTOS_ShownTaskID = 0;
  CDevice* pDevice = CDevice::GetInstance();
  if (pDevice->IsConnected()) {
    pDevice->SetExecStateAsync(0, 1, 0, 1);
    return;
  }
  RTOS_CopyCachedRegs();
  ShowContextOf(*RTOS_GetTaskRegSet());
}

QStringList RTOS_GetRegisterNames() {
  QStringList aNames;
  CRegisterWindow* pRegisters = CRegisterWindow::GetInstance(0);
  const U32 n = CORE_GetNumRegs();
  for (U32 Reg = 0; Reg < n; ++Reg) {
    const I32 Probe = CORE_GetTriloRegIndex(Reg);
    const QStringList aRegNames = pRegisters && Probe >= 0 ? pRegisters->GetRegNames(Probe) : QStringList();
    aNames << aRegNames.value(0);
  }
  return aNames;
}

int RTOS_ReadTaskRegsFromScript(I32 Row, CORE_REG_SET* pOut) {
  CJavaScriptManager* pManager = CJavaScriptManager::GetInstance();
  if (RTOS_Window == nullptr || !pManager->IsLoaded(CJavaScriptManager::SCRIPT_RTOS)) {
    return -1;
  }
  const int Result = pManager->CallFunction(CJavaScriptManager::SCRIPT_RTOS, CJavaScriptManager::FUNC_SETACTIVETASK,
                                            QString::number(Row), nullptr);
  if (Result < 0) {
    return Result;
  }
  CORE_REG_SET* pSet = RTOS_GetTaskRegSet();
  CORE_InvalidateRegSet(pSet);
  // Values beyond the core's registers are dropped.
  const QList<U32>& aRegs = RTOS_Window->GetTaskRegs();
  for (int j = 0; j < aRegs.size() && static_cast<U32>(j) < pSet->NumRegs; ++j) {
    pSet->paValues[j] = aRegs.at(j);
    pSet->paStates[j] = 0;
  }
  *pOut = *pSet;
  return 0;
}

int RTOS_ReadTaskRegsFromLibrary(U32 TaskId, CORE_REG_SET* pOut) {
  const QStringList aNames = RTOS_GetRegisterNames();
  CORE_REG_SET* pSet = RTOS_GetTaskRegSet();
  const U32 NumRegs = std::min<U32>(static_cast<U32>(aNames.size()), pSet->NumRegs);
  CORE_InvalidateRegSet(pSet);
  const QByteArray Names = aNames.mid(0, static_cast<qsizetype>(NumRegs)).join(QLatin1Char(',')).toLatin1();
  if (OSPLUGIN_GetTaskRegsV2(TaskId, pSet->paValues, pSet->paStates, Names.constData(), NumRegs) != 0 &&
      OSPLUGIN_GetTaskRegs(TaskId, pSet->paValues, pSet->paStates, Names.constData(), NumRegs) != 0) {
    // A loaded library that gives no registers leaves the context as it was: the user learns why.
    if (OSPLUGIN_IsLoaded()) {
      const bool HasNames = std::any_of(aNames.cbegin(), aNames.cend(), [](const QString& s) { return !s.isEmpty(); });
      LogError(QStringLiteral("The RTOS plug-in could not read the registers of task %1%2")
                   .arg(TEXT_FormatHex(TaskId, 0, true))
                   .arg(HasNames ? QString()
                                 : QStringLiteral(": the register names of the core are unknown (no CPU register file)")));
    }
    return -1;
  }
  *pOut = *pSet;
  return 0;
}

void CRTOSWindow::ShowTaskContext(I32 Row) {
  if (m_IsPluginBusy) {
    // The latest request runs once the plug-in has returned.
    m_IsContextAgain = true;
    m_ContextAgainRow = Row;
    return;
  }
  m_IsPluginBusy = true;
  ShowTaskContextOnce(Row);
  RunDeferredCalls();
}

void CRTOSWindow::ShowTaskContextOnce(I32 Row) {
  if (Row < 0) {
    Row = m_RunningRow;
  }
  if (Row == m_RunningRow) {
    RTOS_ShowCpuContext();
    return;
  }
  if (m_TaskHandles.contains(Row) && (m_TaskHandles.value(Row) == 0 || m_TaskHandles.value(Row) == -1)) {
    RTOS_ShowCpuContext();
    return;
  }
  const U32 TaskId = GetTaskInfo(Row).ID;
  CORE_REG_SET Regs{};
  int Result = RTOS_ReadTaskRegsFromScript(m_ActiveRow, &Regs);
  if (Result < 0) {
    Result = RTOS_ReadTaskRegsFromLibrary(TaskId, &Regs);
  }
  if (Result != 0) {
    return;
  }
  // A task whose registers could not be read is not shown: its context would be
  // unwound from nothing.
  bool HasValidReg = false;
  for (U32 i = 0; i < Regs.NumRegs && !HasValidReg; ++i) {
    HasValidReg = Regs.paStates[i] == 0;
  }
  if (!HasValidReg) {
    return;
  }
  const CDevice* pDevice = CDevice::GetInstance();
  if (pDevice->IsConnected() && !pDevice->IsHaltedPublished()) {
    return;
  }
  RTOS_ShownTaskID = TaskId;
  s_IsTaskContextShown = true;
  ShowContextOf(Regs);
}

// A task context being shown (the plug-in reading its registers) counts as shown.
void CRTOSWindow::OnDeviceHaltDone(U64 PC, HALT_REASONS Reason) {
  if (s_IsTaskContextShown || m_IsPluginBusy) {
    ShowTaskContext(-1);
  }
  CPluginWindow::OnDeviceHaltDone(PC, Reason);
}

void CRTOSWindow::OnDeviceStepped(U64 PC) {
  if (s_IsTaskContextShown || m_IsPluginBusy) {
    ShowTaskContext(-1);
  }
  CPluginWindow::OnDeviceStepped(PC);
}
