#pragma once
// C type texts of variables, members, parameters and functions, type
// resolution and array layout.

#include "base/Types.h"
#include "debuginfo/ElfFile.h"
#include "debuginfo/ElfTypes.h"

constexpr int ELF_TYPE_NAME_SIZE = 512;

const char* ELF_TypeTagKeyword(Dwarf_Die Die);
int ELF_PrintTypeName(ELF_FILE* pFile, Dwarf_Die Die, char* pBuf, bool Flag);
const char* ELF_GetDieTypeName(ELF_FILE* pFile, Dwarf_Die Die);
Dwarf_Die ELF_ResolveType(ELF_FILE* pFile, Dwarf_Die Die, int Flag);
ELF_ARRAY_INFO ELF_GetArrayLayout(ELF_FILE* pFile, Dwarf_Die Die);
U64 ELF_GetSubrangeCount(ELF_FILE* pFile, Dwarf_Die Subrange);
ELF_ARRAY_INFO ELF_GetArrayInfo(ELF_SYM_HANDLE Handle);
