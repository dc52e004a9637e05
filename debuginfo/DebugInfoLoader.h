#pragma once
// Loader of the program-file reader: opens an ELF file, has it parsed, loads
// its DWARF debug information and closes it again; guarded per-file accessors.

#include "base/Types.h"
#include "debuginfo/ElfFile.h"
#include "debuginfo/ElfTypes.h"

ELF_FILE* ELF_Open(const char* sPath, bool DoLoadDebugInfo);
int ELF_LoadDebugInfo(ELF_FILE* pFile);
void ELF_Close(ELF_FILE* pFile);
void ELF_CloseIfReady(ELF_FILE* pFile);
ELF_FILE* ELF_GetLastOpenedFile();
void ELF_SetLastOpenedFile(ELF_FILE* pFile);
// The program file of the symbol database (set by the facade).
ELF_FILE* ELF_GetProgramFile();
void ELF_SetProgramFile(ELF_FILE* pFile);
// The file the call-graph analysis last worked on.
ELF_FILE* ELF_GetCallGraphFile();
void ELF_SetCallGraphFile(ELF_FILE* pFile);

// Guarded accessors (answer their failure value while a file is being
// opened or closed, or when the record is not a ready open file).
bool ELF_IsGuarded(const ELF_FILE* pFile);
U32 ELF_GetNumElfSyms(const ELF_FILE* pFile);
ELF_SYM_HANDLE ELF_GetElfSymHandle(const ELF_FILE* pFile, U32 N);
I64 ELF_FindElfSymIndexAtAddr(const ELF_FILE* pFile, U64 Address);
U32 ELF_GetFuncIndexSize(const ELF_FILE* pFile);
U64 ELF_QuerySectionFlags(const ELF_FILE* pFile, U32 N);
U64 ELF_QuerySectionSize(const ELF_FILE* pFile, U32 N);
U64 ELF_QuerySectionAddr(const ELF_FILE* pFile, U32 N);
U16 ELF_GetMachine();
U64 ELF_GetLowestLoadAddr(const ELF_FILE* pFile);
int ELF_GetFileClassInTable(const ELF_FILE* pFile);
bool ELF_IsBuiltinFileName(const char* sName);
