#pragma once
// The core support layer, core side: the static description of the loaded
// core read from its core support plug-in and checked, the map between the
// core's register numbers and the probe's register indexes, and the layer's
// lifecycle together with the caches that depend on the core (register
// cache, memory cache, instruction-information store).
//
// CORE_Init, CORE_Reconfigure and CORE_Deinit run under the device mutex
// (the plug-in host takes it), so the device thread never sees a half-built
// layer.

#include "base/Types.h"
#include "debuginfo/ElfFile.h"
#include "platform/coreplugins/CorePluginApi.h"

// The layer's log function: kind CORE_LOG_ERROR, CORE_LOG_WARNING or CORE_LOG_INFO.
typedef int (*CORE_LOG_FUNC)(const char* sText, int32_t Kind);
void CORE_SetLogFunc(CORE_LOG_FUNC pfLog);
void CORE_Log(int32_t Kind, const char* sFormat, ...) __attribute__((format(printf, 2, 3)));

// The call-stack unwinder owns the unwinding register table; it registers how
// the layer sets the table up for a core and hands its first row to plug-ins.
struct CORE_REG_TABLE_HOOKS {
  void (*pfInit)(U32 NumFrames, U32 NumRegs);
  int (*pfGetRow0)(void** ppRow);  // 0, or -1 when there is none
  void (*pfFree)();                 // frees the table and the frame register set
};
void CORE_SetRegTableHooks(const CORE_REG_TABLE_HOOKS& Hooks);
// The first row of the unwinding register table (for the plug-in); -1 when none.
int CORE_GetRegTableRow0(void** ppRow);

// Loads the plug-in named in pInfo, reads and checks the static description,
// builds the register maps and sets up the caches. 0, or -1 (the layer then
// stays uninitialised with the plug-in unloaded).
int CORE_Init(const CORE_INFO* pInfo);
// New core data for the loaded plug-in: 0, -1, or the plug-in's own result.
int CORE_Reconfigure(const CORE_INFO* pInfo);
// Frees everything and unloads the plug-in; 0.
int CORE_Deinit();
bool CORE_IsInitialized();

// Checks the static description of the layer; 0, or -1 after logging why.
int CORE_CheckStaticInfo();
int CORE_CheckStaticInfo(const CORE_STATIC_INFO& Info);
// Takes the instruction alignment and the SP and PC numbers of the core and
// rebuilds the data items of the program file. 0, or -1 without a file.
int CORE_ResetCoreParams(ELF_FILE* pFile);

// The static description (the defaults while no plug-in is initialised:
// everything 0 but instruction alignment 2 and instruction lengths 1).
const CORE_STATIC_INFO& CORE_GetStaticInfo();
const CORE_INFO& CORE_GetCoreInfo();
U32 CORE_GetInstAlign();
U32 CORE_GetSPRegNo();
U32 CORE_GetPCRegNo();
// Probe index of a core register number, -1 for none.
I32 CORE_GetTriloRegIndex(U32 RegNo);
// Core register number of a probe index, -1 for none.
I32 CORE_GetCoreRegNo(U32 TriloIdx);
// Probe index of the PC, -1 for none.
I32 CORE_GetPCTriloIndex();
// The first Cnt probe indexes of the register map (registers with no index
// are skipped); the number written.
U32 CORE_GetTriloRegMap(U32 Cnt, U32* paIdx);
U32 CORE_GetNumRegs();

// Byte-reverses a 2-, 4- or 8-byte value from In to Out (the same buffer is allowed).
void CORE_SwapBytes(U32 Size, U8* pOut, const U8* pIn);
