/*
 * Keeps the one core description in use, a process-wide CORE_LAYER reached through Layer(), and
 * brings up and down what depends on it in a fixed order. Init loads the plug-in, copies its
 * static description, checks it, derives the two register maps and then sizes the caches from it.
 * Reconfigure repeats the steps after loading without unloading the library, and deinit ends with
 * the unload. The getters read the same state without a lock, so they show whatever the last
 * lifecycle call left there.
 */
#include "target/CoreLayer.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include "base/FormatEngine.h"
#include "base/InstInfoStore.h"
#include "base/NumberFormat.h"
#include "base/SysVars.h"
#include "debuginfo/CallFrameInfo.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "target/MemCache.h"
#include "target/RegCache.h"

namespace {

CORE_STATIC_INFO _DefaultStaticInfo() {
  CORE_STATIC_INFO Info{};
  Info.InstAlign = 2;
  Info.MinInstLen = 1;
  Info.MaxInstLen = 1;
  return Info;
}

struct CORE_LAYER {
  bool IsInitialized = false;
  CORE_INFO Info{};
  CORE_STATIC_INFO Static = _DefaultStaticInfo();
  CORE_LOG_FUNC pfLog = nullptr;
  std::vector<I32> aTriloIdxOfReg;  // by core register number
  std::vector<I32> aRegOfTriloIdx;  // by probe index
  // Kept by CORE_Deinit, so one registration serves later plug-ins too.
  CORE_REG_TABLE_HOOKS RegTable{};
};

CORE_LAYER& Layer() {
  static CORE_LAYER s_Layer;
  return s_Layer;
}

// Size and signedness of C base types through the plug-in.
int _QueryBaseType(int TypeContext, int TypeCode, BASE_TYPE_INFO* pInfo) {
  // The plug-in answers in four words: [1] is the size and [3] is non-zero for a signed type. On
  // -1 pInfo is left as it was.
  U32 aOut[4] = {};
  if (!pInfo || CORE_GetBaseTypeInfo(static_cast<U32>(TypeContext), static_cast<U32>(TypeCode), aOut) != 0) {
    return -1;
  }
  pInfo->Reserved0 = aOut[0];
  pInfo->Size = aOut[1];
  pInfo->Reserved1 = aOut[2];
  pInfo->IsSigned = aOut[3] != 0;
  return 0;
}

// Reads the static description from the plug-in: 0, 1 without the function, -1 when it fails.
int _ReadStaticInfo() {
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  // Filled locally first, so a failing plug-in leaves the layer's current description as it was.
  CORE_STATIC_INFO Info{};
  const int r = (pApi && pApi->pfGetStaticInfo) ? pApi->pfGetStaticInfo(&Info, sizeof(Info)) : 1;
  if (r != 0) {
    CORE_Log(CORE_LOG_ERROR, "Error reading static core information from plugin");
    return pApi && pApi->pfGetStaticInfo ? -1 : 1;
  }
  Layer().Static = Info;
  return 0;
}

// Fills both directions from the plug-in's answer for each register. The maps start at -1 and stay
// so when the plug-in lacks the function, which is no error.
int _BuildRegMaps() {
  CORE_LAYER& l = Layer();
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  l.aTriloIdxOfReg.assign(l.Static.NumRegs, -1);
  // The highest index is itself valid, so a maximum of 40 needs 41 slots. The cast makes the
  // addition happen in size_t.
  l.aRegOfTriloIdx.assign(static_cast<size_t>(l.Static.MaxTriloRegIndex) + 1, -1);
  if (!pApi || !pApi->pfGetTriloRegIndex) {
    return 0;
  }
  for (U32 Reg = 0; Reg < l.Static.NumRegs; ++Reg) {
    const int Idx = pApi->pfGetTriloRegIndex(Reg);
    if (Idx < 0) {
      continue;
    }
    l.aTriloIdxOfReg[Reg] = Idx;
    // When two registers share an index, the lower number keeps the way back: if registers 3 and 7
    // both answer 5, both map to 5 but index 5 leads to 3. An index above the maximum is kept in
    // the forward map only.
    if (static_cast<U32>(Idx) <= l.Static.MaxTriloRegIndex && l.aRegOfTriloIdx[Idx] < 0) {
      l.aRegOfTriloIdx[Idx] = static_cast<I32>(Reg);
    }
  }
  return 0;
}

U32 _CallStackDepthLimit() {
  const U64 v = SYSVAR_GetValue(&SysVarTable[PREF_CALLSTACK_DEPTH_LIMIT]);
  return v == 0 ? 1 : static_cast<U32>(v);
}

// Needs the loaded plug-in and the checked description, which the sizes and data items are taken
// from. The result of CORE_ResetCoreParams is dropped because the layer can come up without a
// program file.
void _InitTables() {
  CORE_LAYER& l = Layer();
  CORE_ResetCoreParams(ELF_GetProgramFile());
  if (l.RegTable.pfInit) {
    // The index is inclusive: a highest index of 15 means 16 registers.
    l.RegTable.pfInit(_CallStackDepthLimit(), l.Static.MaxUnwindRegIndex + 1);
  }
  // One register per probe index, the highest index included.
  REGCACHE_Free();
  REGCACHE_Init(l.Static.MaxTriloRegIndex + 1);
  REGCACHE_Invalidate();
  MEMCACHE_Free();
  STORE_SelectMemoryCache(l.Static.AddrSize, l.Info.DataEndian);
  STORE_SelectInstInfoStore(l.Static.AddrSize);
  TEXT_SetBaseTypeQuery(_QueryBaseType);
}

// Also reached through CORE_Deinit after a failed CORE_Init, before the tables were set up, so
// each call here has to cope with nothing being there.
void _FreeTables() {
  MEMCACHE_InvalidateAll();
  REGCACHE_Invalidate();
  REGCACHE_Free();
  MEMCACHE_Free();
  if (STORE_GetInstInfoStore().pfClear) {
    STORE_GetInstInfoStore().pfClear();
  }
  CORE_FreeDataItems();
  if (Layer().RegTable.pfFree) {
    Layer().RegTable.pfFree();
  }
}

}  // namespace

void CORE_SetLogFunc(CORE_LOG_FUNC pfLog) { Layer().pfLog = pfLog; }

void CORE_Log(int32_t Kind, const char* sFormat, ...) {
  CORE_LOG_FUNC pfLog = Layer().pfLog;
  if (!pfLog) {
    return;
  }
  // A longer message is cut to 2047 characters and the terminator.
  char ac[2048];
  va_list Args;
  va_start(Args, sFormat);
  vsnprintf(ac, sizeof(ac), sFormat, Args);
  va_end(Args);
  pfLog(ac, Kind);
}

void CORE_SetRegTableHooks(const CORE_REG_TABLE_HOOKS& Hooks) { Layer().RegTable = Hooks; }

int CORE_GetRegTableRow0(void** ppRow) {
  const CORE_REG_TABLE_HOOKS& h = Layer().RegTable;
  return (ppRow && h.pfGetRow0) ? h.pfGetRow0(ppRow) : -1;
}

int CORE_CheckStaticInfo(const CORE_STATIC_INFO& s) {
  const char* sError = nullptr;
  // The first broken rule decides the message, and the texts that say "Warning" reject the
  // description too. Sizes are in bytes, so 8 is the 64-bit limit. Indexes count from 0, so with
  // 17 registers 16 is the highest one accepted.
  if (s.MinInstLen == 0 || s.MinInstLen > s.MaxInstLen) {
    sError = "invalid minimum instruction length.";
  } else if (s.MaxInstLen == 0 || s.MaxInstLen < s.MinInstLen) {
    sError = "invalid maximum instruction length";
  } else if (s.MaxMnemonicLen == 0) {
    sError = "invalid maximum mnemonic length";
  } else if (s.InstAlign == 0) {
    sError = "invalid instruction alignment";
  } else if (s.NumRegs == 0) {
    sError = "invalid register count";
  } else if (s.RegSize == 0) {
    sError = "invalid register size";
  } else if (s.RegSize > 8) {
    sError = "Warning: register sizes > 64 bit are not yet supported";
  } else if (s.SPRegSize > 8) {
    sError = "Error: SP register is larger than 64 bit. This is not supported. Check core plugin compatibility.";
  } else if (s.PCRegSize > 8) {
    sError = "Warning: PC register is larger than 64 bit. This is not yet supported";
  } else if (s.SPRegIndex >= s.NumRegs) {
    sError = "invalid SP register index";
  } else if (s.PCRegIndex >= s.NumRegs) {
    sError = "invalid PC register index";
  } else if (s.MaxUnwindRegIndex >= s.NumRegs) {
    sError = "invalid maximum unwindable register index";
  }
  if (sError) {
    CORE_Log(CORE_LOG_ERROR, "%s", sError);
    return -1;
  }
  return 0;
}

int CORE_CheckStaticInfo() { return CORE_CheckStaticInfo(Layer().Static); }

int CORE_Init(const CORE_INFO* pInfo) {
  CORE_LAYER& l = Layer();
  if (!pInfo) {
    return -1;
  }
  // pInfo must not point at the layer's own Info, since CORE_Deinit clears that before it is
  // copied below.
  if (l.IsInitialized) {
    CORE_Deinit();
  }
  CORE_SetLogFunc(COREHOST_Log);
  l.Info = *pInfo;
  if (CORE_LoadPlugin(&l.Info) != 0) {
    CORE_Deinit();
    return -1;
  }
  const int r = _ReadStaticInfo();
  // A plug-in without pfGetStaticInfo (r is 1) passes the first test, but the defaults then fail
  // the check because their MaxMnemonicLen is 0.
  if (r < 0 || CORE_CheckStaticInfo() != 0 || _BuildRegMaps() != 0) {
    CORE_Deinit();
    return -1;
  }
  _InitTables();
  // Set last, because readers take the flag as the sign that maps and tables are complete.
  l.IsInitialized = true;
  return 0;
}

int CORE_Reconfigure(const CORE_INFO* pInfo) {
  CORE_LAYER& l = Layer();
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  if (!pInfo || !pApi || !pApi->pfReconfigure) {
    return -1;
  }
  const int r = pApi->pfReconfigure(pInfo);
  // Any non-zero answer returns before the layer has changed, so the old description and tables
  // stay in use.
  if (r != 0) {
    return r;
  }
  l.Info = *pInfo;
  _FreeTables();
  if (_ReadStaticInfo() != 0 || CORE_CheckStaticInfo() != 0 || _BuildRegMaps() != 0) {
    return -1;
  }
  _InitTables();
  return 0;
}

int CORE_Deinit() {
  CORE_LAYER& l = Layer();
  l.Static = _DefaultStaticInfo();
  l.Info = CORE_INFO{};
  _FreeTables();
  TEXT_SetBaseTypeQuery(nullptr);
  l.aTriloIdxOfReg.clear();
  l.aRegOfTriloIdx.clear();
  l.IsInitialized = false;
  // The unload comes after the tables are freed, and the log function is cleared after it, so the
  // unload could still report.
  CORE_UnloadPlugin();
  l.pfLog = nullptr;
  return 0;
}

bool CORE_IsInitialized() { return Layer().IsInitialized; }

int CORE_ResetCoreParams(ELF_FILE* pFile) {
  // Done before the file test, so the previous file's items go even when there is no new file.
  CORE_FreeDataItems();
  // The call-frame rules of the reader put the CFA and the return address
  // under the core's SP and PC numbers.
  ELF_SetCoreRegNumbers(CORE_GetSPRegNo(), CORE_GetPCRegNo());
  if (!pFile) {
    return -1;
  }
  // The program-file reader aligns function addresses as the core does.
  ELF_SetInstAlignment(CORE_GetInstAlign());
  CORE_BuildDataItems(pFile);
  return 0;
}

const CORE_STATIC_INFO& CORE_GetStaticInfo() { return Layer().Static; }
const CORE_INFO& CORE_GetCoreInfo() { return Layer().Info; }
// The result is never 0, because aligning code divides by it, as in Addr % Align.
U32 CORE_GetInstAlign() { return Layer().Static.InstAlign ? Layer().Static.InstAlign : 1; }
U32 CORE_GetSPRegNo() { return Layer().Static.SPRegIndex; }
U32 CORE_GetPCRegNo() { return Layer().Static.PCRegIndex; }
U32 CORE_GetNumRegs() { return static_cast<U32>(Layer().aTriloIdxOfReg.size()); }

I32 CORE_GetTriloRegIndex(U32 RegNo) {
  const CORE_LAYER& l = Layer();
  return RegNo < l.aTriloIdxOfReg.size() ? l.aTriloIdxOfReg[RegNo] : -1;
}

I32 CORE_GetCoreRegNo(U32 TriloIdx) {
  const CORE_LAYER& l = Layer();
  return TriloIdx < l.aRegOfTriloIdx.size() ? l.aRegOfTriloIdx[TriloIdx] : -1;
}

I32 CORE_GetPCTriloIndex() { return CORE_IsInitialized() ? CORE_GetTriloRegIndex(CORE_GetPCRegNo()) : -1; }

// Registers without an index take no room: a map of 5, -1, 7 with Cnt 2 writes 5 and 7 and returns
// 2. A null paIdx gives 0.
U32 CORE_GetTriloRegMap(U32 Cnt, U32* paIdx) {
  U32 n = 0;
  for (I32 Idx : Layer().aTriloIdxOfReg) {
    if (n >= Cnt || !paIdx) {
      break;
    }
    if (Idx >= 0) {
      paIdx[n++] = static_cast<U32>(Idx);
    }
  }
  return n;
}

void CORE_SwapBytes(U32 Size, U8* pOut, const U8* pIn) {
  if (!pOut || !pIn || (Size != 2 && Size != 4 && Size != 8)) {
    return;
  }
  // The copy lets pOut and pIn be the same buffer. Bytes 12 34 56 78 become 78 56 34 12.
  U8 ac[8];
  memcpy(ac, pIn, Size);
  for (U32 i = 0; i < Size; ++i) {
    pOut[i] = ac[Size - 1 - i];
  }
}
