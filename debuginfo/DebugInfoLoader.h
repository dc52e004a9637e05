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
// Whether [p, p + Size) lies inside the image of an open file: such bytes
// may be read in place until that file closes.
bool ELF_IsInOpenImage(const U8* p, U64 Size);
// The open file whose image holds [p, p + Size), null for none.
const ELF_FILE* ELF_GetOpenImageFile(const U8* p, U64 Size);
// Called by ELF_Close with a file's image before it is freed: whoever reads
// bytes of it in place copies what it still needs. Added once each.
using ELF_IMAGE_CLOSE_HOOK = void (*)(const U8* pImage, U64 Size);
void ELF_AddImageCloseHook(ELF_IMAGE_CLOSE_HOOK pfHook);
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

// Lists of the debug information (guarded) and their DIEs (table only).
U32 ELF_GetNumCompUnits(const ELF_FILE* pFile);
U32 ELF_GetNumGlobalVars(const ELF_FILE* pFile);
U32 ELF_GetNumTypes(const ELF_FILE* pFile);
U32 ELF_GetNumNamespaces(const ELF_FILE* pFile);
U32 ELF_GetNumDwarfFuncs(const ELF_FILE* pFile);
U32 ELF_GetNumInlineFuncs(const ELF_FILE* pFile);
ELF_SYM_HANDLE ELF_GetCompUnitSym(const ELF_FILE* pFile, U32 i);
ELF_SYM_HANDLE ELF_GetGlobalVarSym(const ELF_FILE* pFile, U32 i);
ELF_SYM_HANDLE ELF_GetTypeSym(const ELF_FILE* pFile, U32 i);
ELF_SYM_HANDLE ELF_GetNamespaceSym(const ELF_FILE* pFile, U32 i);
ELF_SYM_HANDLE ELF_GetDwarfFuncSym(const ELF_FILE* pFile, U32 i);
ELF_SYM_HANDLE ELF_GetInlineFuncSym(const ELF_FILE* pFile, U32 i);
Dwarf_Die ELF_GetCompUnitDie(const ELF_FILE* pFile, U32 i);
Dwarf_Die ELF_GetTypeDie(const ELF_FILE* pFile, U32 i);
Dwarf_Die ELF_GetGlobalVarDie(const ELF_FILE* pFile, U32 i);
Dwarf_Die ELF_GetNamespaceDie(const ELF_FILE* pFile, U32 i);
U32 ELF_GetNumLocalSyms(ELF_SYM_HANDLE Handle);

struct ELF_LINE_RECORD {
  I32 Line;
  I32 Column;
  U64 Address;
  const char* Path;
};
U32 ELF_GetNumLineRecords();
int ELF_GetLineRecord(ELF_FILE* pFile, U32 i, ELF_LINE_RECORD* pOut);
// Where a reading of the line records in ascending order stands, and the
// path index and compile unit of the record read last.
struct ELF_LINE_CURSOR {
  size_t AddrRun = 0;
  size_t PathRun = 0;
  size_t UnitRun = 0;
  U32 PathIndex = 0;
  U32 Unit = 0;
};
// ELF_GetLineRecord for records read in ascending order, without searching
// for the values kept by runs of records.
int ELF_ReadLineRecord(ELF_FILE* pFile, U32 i, ELF_LINE_CURSOR* pCursor, ELF_LINE_RECORD* pOut);
U32 ELF_GetNumMacros();
const char* ELF_GetMacro(U32 i);
const char* ELF_GetCompUnitDir(ELF_FILE* pFile, U32 i);
U32 ELF_GetCompUnitNumFiles(ELF_FILE* pFile, U32 i);
const char* ELF_GetCompUnitFileName(ELF_FILE* pFile, U32 i, U32 j);
const char* ELF_GetProducer(ELF_FILE* pFile);
I32 ELF_FindZymControlBlock(ELF_FILE* pFile);
ELF_SYM_HANDLE ELF_GetMainFunc();
