#pragma once
/* The C interface between the debugger and an RTOS awareness library: the table of
   host functions that PLUGIN_SetAPI hands the library and the function table that the
   library fills in PLUGIN_GetAPI (11 slots, 96 bytes). */

#include <stdint.h>

struct HOST_API {
  uint32_t NumFuncs;
  uint32_t Reserved;
  int (*pfGetSymInfo)(const char*, const char*, uint32_t*, uint32_t*);
  int (*pfReadMem)(uint32_t, uint32_t, void*);
  uint32_t (*pfGetListViewHandle)(int32_t);
  int (*pfGetVar)(const char*, void*, uint32_t);
  int (*pfAddColumn)(uint32_t, const char*);
  int (*pfAddRow)(uint32_t);
  int (*pfClear)(uint32_t);
  int (*pfRemoveColumn)(uint32_t, uint32_t);
  int (*pfRemoveRow)(uint32_t, uint32_t);
  int (*pfGetValue)(uint32_t, uint32_t, uint32_t, char*, uint32_t);
  int (*pfGetNumColumns)(uint32_t);
  int (*pfFindColumn)(uint32_t, const char*);
  int (*pfGetNumRows)(uint32_t);
  int (*pfSetValue)(uint32_t, uint32_t, uint32_t, const char*);
  int (*pfSetIcon)(uint32_t, uint32_t, uint32_t, const char*);
  int (*pfSetColumnWidth)(uint32_t, uint32_t, uint32_t);
  int (*pfSetSelectedRow)(uint32_t, uint32_t);
};

typedef int (*TASK_REGS_FUNC)(uint32_t, void*, uint64_t*, uint8_t*, const char*, uint32_t);

struct PLUGIN_API {
  uint32_t NumSlots;
  uint32_t Reserved;
  void* apUnused[4];
  TASK_REGS_FUNC pfGetTaskRegs;
  int (*pfOnInit)(void);
  int (*pfOnDebugStart)(void);
  int (*pfOnDebugEnd)(void);
  int (*pfOnUpdate)(uint32_t);
  int (*pfGetContextSwitchInfo)(void*);
  TASK_REGS_FUNC pfGetTaskRegsV2;
};
