#pragma once
// Symbol relocation: statements that code and data of a section, a symbol,
// an address range or everything lie a fixed offset away from their linked
// addresses, and the reader's views shifted by them.

#include "base/Types.h"
#include "debuginfo/ElfFile.h"
#include "debuginfo/ElfTypes.h"

#include <vector>

struct SYM_RELOCATION {
  U64 Start;
  U64 End;
  I64 Offset;
  char Name[64];
  U8 Reserved[8];
};

I32 ELF_AddRelocation(const char* sName, I64 Offset);
I32 ELF_ResolveRelocation(const char* sName, SYM_RELOCATION* pEntry, U64* pEnd);
U32 ELF_GetNumRelocations();
const SYM_RELOCATION* ELF_GetRelocation(U32 N);
void ELF_ClearRelocations();
// Resolves every entry with a name against the last opened file.
void ELF_ResolveAllRelocations();

U64 ELF_TranslateAddr(U64 Address, U8 Before, U8 After);
U64 ELF_UntranslateAddr(U64 Address, U8 Before, U8 After);
ELF_SYM_LOC ELF_TranslateSymLoc(const ELF_SYM_LOC& Loc);
// The addresses that an expression's operations name (DW_OP_addr), shifted as
// locations are by ELF_TranslateSymLoc.
void ELF_TranslateExprOps(std::vector<ELF_LOC_OP>* pOps);

U64 ELF_GetEntryPointTranslated(const ELF_FILE* pFile);
U64 ELF_GetSymValueTranslated(ELF_SYM_HANDLE Handle);
I32 ELF_GetSymRangesTranslated(ELF_SYM_HANDLE Handle, U64* paOut /* 200 */);
U64 ELF_GetSectionAddrTranslated(const ELF_FILE* pFile, U32 Section);
U64 ELF_GetFdeStartTranslated(U32 N);
U64 ELF_GetFdeEndTranslated(U32 N);
ELF_SYM_LOC ELF_GetSymDataLocTranslated(ELF_SYM_HANDLE Handle, U64 Pc);
U32 ELF_GetCfiRegRulesOfFile(ELF_FILE* pFile, U64 Pc, U32 Count, ELF_SYM_LOC* paOut);
U32 ELF_GetCfiRegRulesTranslated(U64 Pc, U32 Count, ELF_SYM_LOC* paOut);
I64 ELF_GetMaxCfaOffsetTranslated(U64 Pc);
const U8* ELF_ReadImageTranslated(U64 Start, U64 End);
