#pragma once
// Lookups that work on the last opened file: sections and ELF symbols by
// name, the section of an address, relocation targets, members by name and
// reads of program bytes straight from the file image.

#include "base/Types.h"
#include "debuginfo/ElfFile.h"
#include "debuginfo/ElfTypes.h"

struct SEGMENT_RECORD {
  U64 VirtAddr;
  U64 PhysAddr;
  U64 FileSize;
  U32 Type;
  const U8* Data;  // its place in the image: ELF_ReadImage has the bytes read again first
};

I32 ELF_FindSectionIndexByName(const char* sName);
I32 ELF_FindElfSymIndexByName(const char* sName);
I32 ELF_FindSectionOfAddr(U64 Address, I32 Type);
I32 ELF_FindRelocEntryAtAddr(U64 Address, I32* pSection, U32* pEntry);
I32 ELF_GetRelocTargetSym(U64 Address, const char** psName, U64* pValue);
ELF_SYM_HANDLE ELF_FindMemberByName(ELF_SYM_HANDLE Type, const char* sName, U32 MaxDepth, U32* paPath, I32 Depth);
const U8* ELF_ReadImage(U64 Start, U64 End);
U64 ELF_GetMaxElfSymSize(U32 Type);
void ELF_BuildSegmentTable();
void ELF_DropSegmentTable();
void ELF_ComputeElfSymExtent();
U64 ELF_GetElfSymHighEnd();
U32 ELF_GetNumSegmentRecords();
const SEGMENT_RECORD* ELF_GetSegmentRecord(U32 N);
