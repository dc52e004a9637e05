/* A small RTOS awareness library for the tests: the four exports the host
   requires and a function table whose update lists two tasks through the
   host's list-view functions. Built also in broken forms (one export missing,
   a failing name, a refused function table) to drive the host's load checks. */

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

#include "platform/osplugins/OsPluginApi.h"

static const struct HOST_API* s_pHost;
static int s_NumInits;
static int s_NumStarts;
static int s_NumEnds;

__attribute__((unused)) static int OnInit(void) { return ++s_NumInits; }
__attribute__((unused)) static int OnDebugStart(void) { return ++s_NumStarts; }
__attribute__((unused)) static int OnDebugEnd(void) { return ++s_NumEnds; }

/* With TAVRO_TEST_SYMINFO set ("symbol.member;symbol;..."), one more row per query of the
   host's symbol information: the query, then its answer, offset or address and size. */
__attribute__((unused)) static void AddSymInfoRows(uint32_t h) {
  const char* sQueries = getenv("TAVRO_TEST_SYMINFO");
  char acQuery[128];
  char ac[64];
  uint32_t Row = 2;
  while (sQueries != NULL && *sQueries != 0) {
    size_t n = strcspn(sQueries, ";");
    if (n >= sizeof(acQuery)) n = sizeof(acQuery) - 1;
    memcpy(acQuery, sQueries, n);
    acQuery[n] = 0;
    sQueries += n + (sQueries[n] == ';');
    char* pDot = strchr(acQuery, '.');
    if (pDot != NULL) *pDot = 0;
    uint32_t Addr = 0xFFFFFFFFu;
    uint32_t Size = 0xFFFFFFFFu;
    int r = s_pHost->pfGetSymInfo(acQuery, pDot != NULL ? pDot + 1 : NULL, &Addr, &Size);
    if (pDot != NULL) *pDot = '.';
    s_pHost->pfAddRow(h);
    s_pHost->pfSetValue(h, Row, 0, acQuery);
    snprintf(ac, sizeof(ac), "%d 0x%x %u", r, (unsigned)Addr, (unsigned)Size);
    s_pHost->pfSetValue(h, Row, 1, ac);
    Row++;
  }
}

/* Two tasks; the counts of the session calls travel in the second row. */
__attribute__((unused)) static int OnUpdate(uint32_t Arg) {
  (void)Arg;
  uint32_t h = s_pHost->pfGetListViewHandle(0);
  char ac[64];
  s_pHost->pfClear(h);
  if (s_pHost->pfGetNumColumns(h) <= 0) {
    s_pHost->pfAddColumn(h, "ID");
    s_pHost->pfAddColumn(h, "Name");
    s_pHost->pfAddColumn(h, "State");
  }
  s_pHost->pfAddRow(h);
  s_pHost->pfSetValue(h, 0, 0, "1");
  s_pHost->pfSetValue(h, 0, 1, "main");
  s_pHost->pfSetValue(h, 0, 2, "Running");
  s_pHost->pfAddRow(h);
  s_pHost->pfSetValue(h, 1, 0, "2");
  snprintf(ac, sizeof(ac), "init %d start %d end %d", s_NumInits, s_NumStarts, s_NumEnds);
  s_pHost->pfSetValue(h, 1, 1, ac);
  s_pHost->pfSetValue(h, 1, 2, "Ready");
  AddSymInfoRows(h);
  return 0;
}

/* Task 2's registers: every register holds 0x100 plus its number. */
__attribute__((unused)) static int GetTaskRegs(uint32_t TaskId, void* pCore, uint64_t* paValues, uint8_t* paStates, const char* sNames,
                       uint32_t NumRegs) {
  (void)pCore;
  (void)sNames;
  if (TaskId != 2) {
    return -1;
  }
  for (uint32_t i = 0; i < NumRegs; i++) {
    paValues[i] = 0x100 + i;
    paStates[i] = 0;
  }
  return 0;
}

EXPORT int PLUGIN_SetAPI(const struct HOST_API* pHost) {
  s_pHost = pHost;
  return 0;
}

EXPORT int PLUGIN_GetAPI(struct PLUGIN_API* pApi, int32_t NumSlots) {
  (void)NumSlots;
#ifdef BAD_API
  (void)pApi;
  return -1;
#else
  pApi->pfOnInit = OnInit;
  pApi->pfOnDebugStart = OnDebugStart;
  pApi->pfOnDebugEnd = OnDebugEnd;
  pApi->pfOnUpdate = OnUpdate;
  pApi->pfGetTaskRegs = GetTaskRegs;
  return 0;
#endif
}

#ifndef MISSING_VERSION
EXPORT int PLUGIN_GetVersion(int32_t* pVersion) {
  *pVersion = 100;
  return 0;
}
#endif

EXPORT int PLUGIN_GetName(char* acName, int32_t Size) {
#ifdef BAD_NAME
  (void)acName;
  (void)Size;
  return -1;
#else
  snprintf(acName, (size_t)Size, "%s", "Test RTOS");
  return 0;
#endif
}
