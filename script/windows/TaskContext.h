#pragma once
// Task context switching: reading a task's registers from the RTOS plug-in
// and showing that task's context (registers, call stack, PC) in place of the
// CPU's own. GUI thread only.

#include <QStringList>

#include "base/Types.h"
#include "expr/UnwindRegTable.h"

// The register value set of the task being shown (one value per core register).
CORE_REG_SET* RTOS_GetTaskRegSet();
// True while a task's context is shown, whatever its ID (a task may have ID 0).
bool RTOS_IsTaskContextShown();
// A register of the shown task by core register number: 0, or -1 when no task is shown.
int RTOS_ReadTaskReg(U32 RegNo, U64* pValue, U8* pState);

int RTOS_ReadTaskRegsFromScript(I32 Row, CORE_REG_SET* pOut);
int RTOS_ReadTaskRegsFromLibrary(U32 TaskId, CORE_REG_SET* pOut);
QStringList RTOS_GetRegisterNames();
void RTOS_ShowCpuContext();
int RTOS_CopyCachedRegs();
