#pragma once
// Call-frame information: the CFA rule and the caller's register rules at a
// program counter, as location records for the call-stack unwinder.

#include "base/Types.h"
#include "debuginfo/ElfFile.h"
#include "debuginfo/ElfTypes.h"

constexpr U32 ELF_MAX_CFI_REGS = 16400;

// The core's stack-pointer and program-counter register numbers (set by the
// core layer from its core description).
void ELF_SetCoreRegNumbers(U32 SpReg, U32 PcReg);
U32 ELF_GetSpRegNumber();
U32 ELF_GetPcRegNumber();

int ELF_InitFrames(ELF_FILE* pFile);
void ELF_FreeFrames(ELF_FILE* pFile);
U32 ELF_GetCfiRegRules(ELF_FILE* pFile, U64 Pc, U32 Count, ELF_SYM_LOC* paOut);
ELF_SYM_LOC ELF_GetCfaRule(ELF_FILE* pFile, U64 Pc);
I64 ELF_GetReturnAddrReg();
I64 ELF_GetMaxCfaOffset(ELF_FILE* pFile, U64 Pc);
// Number of libdwarf calls made to compute CFA rules (for the cache test).
U64 ELF_GetCfaLookupCount();

// Converts one libdwarf register rule for a column.
ELF_SYM_LOC ELF_ConvertRegRule(const Dwarf_Regtable_Entry3& Rule, U32 Column);
