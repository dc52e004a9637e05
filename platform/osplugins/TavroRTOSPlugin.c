/* RTOS awareness library of TavroRTOS, the small round-robin kernel of Tavro's test
   programs (tests/programs/rtos.c): the task list from the task control blocks
   linked from g_os_task_list, and the registers that a task which is not running
   saved on its own stack. The layout of a control block comes from the program's
   debug information through the host's symbol function. */

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

#define MAX_TASKS 64
#define MAX_STACK 65536u
#define STACK_PATTERN 0xA5

#include "OsPluginApi.h"

/* The members of a control block that the library reads. */
enum { F_SP, F_NEXT, F_NAME, F_ID, F_PRIORITY, F_STATE, F_STACK_BASE, F_STACK_SIZE, F_RUN_COUNT, F_COUNT };
static const char* const s_apFields[F_COUNT] = {"sp",    "next",       "name",       "id",       "priority",
                                                "state", "stack_base", "stack_size", "run_count"};
static const char* const s_apColumns[] = {"ID", "Name", "Priority", "State", "Stack Used", "Stack Size", "Run Count"};
static const char* const s_apStates[] = {"Ready", "Running", "Waiting"};

static const struct HOST_API* s_pHost;
static uint32_t s_aOffsets[F_COUNT];
static int s_HasLayout;

struct TCB {
  uint32_t Addr;
  uint32_t aValues[F_COUNT];
};

static int ReadWord(uint32_t Addr, uint32_t* pValue) { return s_pHost->pfReadMem(Addr, 4, pValue) == 4 ? 0 : -1; }

/* The member offsets, once per debug session. */
static int ReadLayout(void) {
  if (s_HasLayout) {
    return 0;
  }
  for (int i = 0; i < F_COUNT; i++) {
    uint32_t Size = 0;
    if (s_pHost->pfGetSymInfo("os_tcb_t", s_apFields[i], &s_aOffsets[i], &Size) != 0) {
      return -1;
    }
  }
  s_HasLayout = 1;
  return 0;
}

static int ReadTcb(uint32_t Addr, struct TCB* pTcb) {
  pTcb->Addr = Addr;
  for (int i = 0; i < F_COUNT; i++) {
    if (ReadWord(Addr + s_aOffsets[i], &pTcb->aValues[i]) != 0) {
      return -1;
    }
  }
  return 0;
}

/* The control blocks in list order; their count. */
static int ReadTasks(struct TCB* paTasks, int Max) {
  uint32_t Addr = 0;
  uint32_t Size = 0;
  uint32_t First = 0;
  if (ReadLayout() != 0 || s_pHost->pfGetSymInfo("g_os_task_list", NULL, &Addr, &Size) != 0 || Addr == 0 ||
      ReadWord(Addr, &First) != 0) {
    return 0;
  }
  int n = 0;
  for (uint32_t t = First; t != 0 && n < Max; t = paTasks[n - 1].aValues[F_NEXT]) {
    if (ReadTcb(t, &paTasks[n]) != 0) {
      break;
    }
    n++;
  }
  return n;
}

static uint32_t StackUsed(const struct TCB* pTcb) {
  static uint8_t s_aStack[MAX_STACK];
  const uint32_t Size = pTcb->aValues[F_STACK_SIZE];
  if (Size == 0 || Size > MAX_STACK || s_pHost->pfReadMem(pTcb->aValues[F_STACK_BASE], Size, s_aStack) != (int)Size) {
    return 0;
  }
  uint32_t Unused = 0;
  while (Unused < Size && s_aStack[Unused] == STACK_PATTERN) {
    Unused++;
  }
  return Size - Unused;
}

static void ReadName(uint32_t Addr, char* acName, size_t Size) {
  memset(acName, 0, Size);
  if (Addr == 0 || s_pHost->pfReadMem(Addr, (uint32_t)(Size - 1), acName) < 0) {
    snprintf(acName, Size, "?");
  }
  acName[Size - 1] = 0;
}

static int OnInit(void) { return 0; }

static int OnDebugStart(void) {
  s_HasLayout = 0;
  return 0;
}

static int OnDebugEnd(void) {
  s_HasLayout = 0;
  return 0;
}

static int OnUpdate(uint32_t Arg) {
  (void)Arg;
  struct TCB aTasks[MAX_TASKS];
  const uint32_t h = s_pHost->pfGetListViewHandle(0);
  s_pHost->pfClear(h);
  if (s_pHost->pfGetNumColumns(h) <= 0) {
    for (size_t i = 0; i < sizeof(s_apColumns) / sizeof(s_apColumns[0]); i++) {
      s_pHost->pfAddColumn(h, s_apColumns[i]);
    }
  }
  const int n = ReadTasks(aTasks, MAX_TASKS);
  for (int Row = 0; Row < n; Row++) {
    const uint32_t* v = aTasks[Row].aValues;
    char ac[64];
    s_pHost->pfAddRow(h);
    snprintf(ac, sizeof(ac), "%u", (unsigned)v[F_ID]);
    s_pHost->pfSetValue(h, (uint32_t)Row, 0, ac);
    ReadName(v[F_NAME], ac, 32);
    s_pHost->pfSetValue(h, (uint32_t)Row, 1, ac);
    snprintf(ac, sizeof(ac), "%u", (unsigned)v[F_PRIORITY]);
    s_pHost->pfSetValue(h, (uint32_t)Row, 2, ac);
    s_pHost->pfSetValue(h, (uint32_t)Row, 3, v[F_STATE] < 3 ? s_apStates[v[F_STATE]] : "?");
    snprintf(ac, sizeof(ac), "%u", (unsigned)StackUsed(&aTasks[Row]));
    s_pHost->pfSetValue(h, (uint32_t)Row, 4, ac);
    snprintf(ac, sizeof(ac), "%u", (unsigned)v[F_STACK_SIZE]);
    s_pHost->pfSetValue(h, (uint32_t)Row, 5, ac);
    snprintf(ac, sizeof(ac), "%u", (unsigned)v[F_RUN_COUNT]);
    s_pHost->pfSetValue(h, (uint32_t)Row, 6, ac);
  }
  return n;
}

static void SetReg(uint64_t* paValues, uint8_t* paStates, uint32_t NumRegs, uint32_t Reg, uint32_t Value) {
  if (Reg < NumRegs) {
    paValues[Reg] = Value;
    paStates[Reg] = 0;
  }
}

/* The core, told by the first of the register names: Cortex-M's list begins with R0, RV32's
   with zero (x0). Any other list (none at all, when the debugger knows no register names)
   leaves the order of the registers unknown. */
enum { CORE_UNKNOWN, CORE_CORTEX_M, CORE_RV32 };

static int CoreOfNames(const char* sNames) {
  const size_t n = sNames != NULL ? strcspn(sNames, ",") : 0;
  if (n == 2 && strncmp(sNames, "R0", 2) == 0) {
    return CORE_CORTEX_M;
  }
  if ((n == 4 && strncmp(sNames, "zero", 4) == 0) || (n == 2 && strncmp(sNames, "x0", 2) == 0)) {
    return CORE_RV32;
  }
  return CORE_UNKNOWN;
}

/* The registers that the task with the ID saved on its stack, in core register order;
   -1 for a core whose register order the names do not tell. */
static int GetTaskRegs(uint32_t TaskId, void* pCore, uint64_t* paValues, uint8_t* paStates, const char* sNames,
                       uint32_t NumRegs) {
  (void)pCore;
  struct TCB aTasks[MAX_TASKS];
  const int n = ReadTasks(aTasks, MAX_TASKS);
  const struct TCB* pTask = NULL;
  for (int i = 0; i < n; i++) {
    if (aTasks[i].aValues[F_ID] == TaskId) {
      pTask = &aTasks[i];
    }
  }
  const int Core = CoreOfNames(sNames);
  if (pTask == NULL || pTask->aValues[F_STATE] == 1 || Core == CORE_UNKNOWN) {
    return -1;
  }
  const uint32_t SP = pTask->aValues[F_SP];
  uint32_t w[32];
  if (Core == CORE_CORTEX_M) {
    static const int s_aOrder[13] = {8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3, 12};
    if (s_pHost->pfReadMem(SP, 16 * 4, w) != 16 * 4) {
      return -1;
    }
    for (uint32_t r = 0; r < 13; r++) {
      SetReg(paValues, paStates, NumRegs, r, w[s_aOrder[r]]);
    }
    SetReg(paValues, paStates, NumRegs, 13, SP + 64 + ((w[15] & 0x200) ? 4 : 0));
    SetReg(paValues, paStates, NumRegs, 14, w[13]);
    SetReg(paValues, paStates, NumRegs, 15, w[14]);
    SetReg(paValues, paStates, NumRegs, 16, w[15]);
    return 0;
  }
  if (s_pHost->pfReadMem(SP, 32 * 4, w) != 32 * 4) {
    return -1;
  }
  SetReg(paValues, paStates, NumRegs, 0, 0);
  for (uint32_t r = 1; r < 32; r++) {
    SetReg(paValues, paStates, NumRegs, r, w[r]);
  }
  SetReg(paValues, paStates, NumRegs, 2, SP + 128);
  SetReg(paValues, paStates, NumRegs, 64, w[0]);
  return 0;
}

/* The kernel switches tasks in its timer handler: its entry marks every task switch. */
static int GetContextSwitchInfo(void* pInfo) {
  struct {
    uint32_t Count;
    uint32_t aAddrs[19];
  }* p = pInfo;
  uint32_t Addr = 0;
  uint32_t Size = 0;
  if (p == NULL || (s_pHost->pfGetSymInfo("SysTick_Handler", NULL, &Addr, &Size) != 0 &&
                    s_pHost->pfGetSymInfo("os_trap_entry", NULL, &Addr, &Size) != 0)) {
    return -1;
  }
  p->Count = 1;
  p->aAddrs[0] = Addr & ~1u; /* a Thumb function's symbol has bit 0 set */
  return 0;
}

EXPORT int PLUGIN_SetAPI(const struct HOST_API* pHost) {
  s_pHost = pHost;
  return 0;
}

EXPORT int PLUGIN_GetAPI(struct PLUGIN_API* pApi, int32_t NumSlots) {
  if (pApi == NULL || NumSlots < 11) {
    return -1;
  }
  pApi->pfOnInit = OnInit;
  pApi->pfOnDebugStart = OnDebugStart;
  pApi->pfOnDebugEnd = OnDebugEnd;
  pApi->pfOnUpdate = OnUpdate;
  pApi->pfGetTaskRegsV2 = GetTaskRegs;
  pApi->pfGetContextSwitchInfo = GetContextSwitchInfo;
  return 0;
}

EXPORT int PLUGIN_GetVersion(int32_t* pVersion) {
  *pVersion = 100;
  return 0;
}

EXPORT int PLUGIN_GetName(char* acName, int32_t Size) {
  snprintf(acName, (size_t)Size, "%s", "TavroRTOS");
  return 0;
}
