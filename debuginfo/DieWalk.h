#pragma once
// The walk over every DIE of the debug information at load time, which sorts
// interesting DIEs into the per-file lists and attaches members, base
// classes and locals to their owners; source lines and macros.

#include "base/Types.h"
#include "debuginfo/ElfFile.h"

int ELF_WalkUnitDies(ELF_FILE* pFile, Dwarf_Die UnitDie);
int ELF_ReadUnitLines(ELF_FILE* pFile, Dwarf_Die UnitDie, U32 UnitIndex);
int ELF_ReadMacros(ELF_FILE* pFile);
// 2 for C++, 1 for C, 0 unknown.
int ELF_GetUnitLanguage(Dwarf_Die UnitDie);
int ELF_LanguageOfCode(U64 DwLang);

U32 ELF_GetNumFuncs(const ELF_FILE* pFile);
Dwarf_Die ELF_GetFuncDie(const ELF_FILE* pFile, U32 N);
Dwarf_Die ELF_GetInlineDie(const ELF_FILE* pFile, U32 N);
Dwarf_Die ELF_GetMemberDie(ELF_FILE* pFile, Dwarf_Die Die, U32 N);
Dwarf_Die ELF_GetBaseClassDie(ELF_FILE* pFile, Dwarf_Die Die, U32 N);
Dwarf_Die ELF_GetLocalDie(ELF_FILE* pFile, U64 FuncKey, U32 N);
U32 ELF_GetNumMembers(ELF_FILE* pFile, Dwarf_Die Die);
U32 ELF_GetNumBaseClasses(ELF_FILE* pFile, Dwarf_Die Die);
U32 ELF_GetNumLocals(ELF_FILE* pFile, U64 FuncKey);
