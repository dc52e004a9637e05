/* A small core support plug-in for the host's refusal tests. One source,
   built several times; each build breaks one thing:
   BROKEN_NO_GETNAME  lacks the export CORE_PLUGIN_GetName
   BROKEN_REG_SIZE    reports 16-byte registers
   BROKEN_PC_INDEX    reports a PC register number equal to the register count
   BROKEN_INIT        Init answers error code 7
   (none)             a sound minimal plug-in with 4 registers */
#include <string.h>

#include "platform/coreplugins/CorePluginApi.h"

static int Init(const CORE_INFO* pInfo) {
  (void)pInfo;
#ifdef BROKEN_INIT
  return 7;
#else
  return 0;
#endif
}

static int Reconfigure(const CORE_INFO* pInfo) {
  (void)pInfo;
  return 0;
}

static int GetStaticInfo(CORE_STATIC_INFO* pInfo, uint32_t Size) {
  if (!pInfo || Size != sizeof(*pInfo)) {
    return -1;
  }
  memset(pInfo, 0, sizeof(*pInfo));
  pInfo->DefaultAddrSize = 4;
  pInfo->AddrSize = 4;
  pInfo->NumRegs = 4;
  pInfo->RegSize = 4;
  pInfo->PCRegSize = 4;
  pInfo->SPRegSize = 4;
  pInfo->InstAlign = 2;
  pInfo->MinInstLen = 2;
  pInfo->MaxInstLen = 4;
  pInfo->MaxMnemonicLen = 8;
  pInfo->MaxTriloRegIndex = 3;
  pInfo->MaxUnwindRegIndex = 3;
  pInfo->SPRegIndex = 2;
  pInfo->PCRegIndex = 3;
#ifdef BROKEN_REG_SIZE
  pInfo->RegSize = 16;
#endif
#ifdef BROKEN_PC_INDEX
  pInfo->PCRegIndex = pInfo->NumRegs;
#endif
  return 0;
}

static int GetTriloRegIndex(uint32_t RegNo) { return RegNo < 4 ? (int)RegNo : -1; }

CORE_PLUGIN_EXPORT int CORE_PLUGIN_GetAPI(CORE_PLUGIN_API* pApi, uint32_t Size, uint32_t CoreId) {
  (void)CoreId;
  if (!pApi || Size != CORE_PLUGIN_API_SIZE) {
    return -1;
  }
  pApi->pfInit = Init;
  pApi->pfReconfigure = Reconfigure;
  pApi->pfGetStaticInfo = GetStaticInfo;
  pApi->pfGetTriloRegIndex = GetTriloRegIndex;
  return 0;
}

CORE_PLUGIN_EXPORT int CORE_PLUGIN_SetAPI(const CORE_DEBUGGER_API* pApi, uint32_t Size) {
  return (pApi && Size == CORE_DEBUGGER_API_SIZE) ? 0 : -1;
}

CORE_PLUGIN_EXPORT uint32_t CORE_PLUGIN_GetVersion(void) { return 1; }

#ifndef BROKEN_NO_GETNAME
CORE_PLUGIN_EXPORT const char* CORE_PLUGIN_GetName(void) { return "TestCore"; }
#endif
