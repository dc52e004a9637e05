#pragma once

#include <vector>
// ELF symbol tables: normalised symbol records and the indexes by address,
// by function and by owning source-file symbol.

#include "base/Types.h"
#include "debuginfo/ElfFile.h"
#include "debuginfo/ElfTypes.h"

constexpr U64 ELF_MAX_SANE_SIZE = 10000000;

int ELF_ParseSymbols(ELF_FILE* pFile);
// The same in three steps. ELF_ReadSymbols reads and checks the symbol
// tables (and reports what is wrong with them). ELF_IndexSymbols orders the
// records by address, completes missing sizes and finds the function and
// file symbols: it only reads the image and writes the records, so it may
// run on another thread while the debug information loads.
// ELF_KeepSymbolIndexes, back on the loading thread, keeps those indexes
// and reports the sizes it left out; -1 when out of memory.
struct ELF_SYM_INDEXES {
  std::vector<U32> Funcs;  // record numbers
  std::vector<U32> Files;
  std::vector<U64> OversizedStarts;  // symbols whose completed size failed the sanity check
};
int ELF_ReadSymbols(ELF_FILE* pFile);
void ELF_IndexSymbols(ELF_FILE* pFile, ELF_SYM_INDEXES* pOut);
int ELF_KeepSymbolIndexes(ELF_FILE* pFile, const ELF_SYM_INDEXES& In);
U32 ELF_GetSymCount(const ELF_FILE* pFile);
const ELF_SYM_RECORD* ELF_GetElfSymRecord(const ELF_FILE* pFile, U32 N);
U64 ELF_GetElfSymStart(const ELF_SYM_RECORD* pRecord);
U32 ELF_GetElfSymType(const ELF_FILE* pFile, U32 N);
U32 ELF_GetElfSymBinding(const ELF_FILE* pFile, U32 N);
U64 ELF_GetElfSymValue(const ELF_FILE* pFile, U32 N);
const char* ELF_GetElfSymName(const ELF_FILE* pFile, U32 N);
ELF_SYM_HANDLE ELF_MakeElfSymHandle(const ELF_FILE* pFile, U32 N);
I64 ELF_FindSymByAddr(const ELF_FILE* pFile, U64 Address);
I64 ELF_GetSortedSymNumber(const ELF_FILE* pFile, I64 Position);
I64 ELF_FindFuncByAddr(const ELF_FILE* pFile, U64 Address);
I64 ELF_GetFuncSymNumber(const ELF_FILE* pFile, I64 Position);
I64 ELF_FindOwningFileSym(const ELF_FILE* pFile, U32 N);
I64 ELF_FindSymAtAddr(const ELF_FILE* pFile, U64 Address, bool Exact, U32 WantedType);
// Number of a symbol record of the file.
U32 ELF_GetSymNumberOf(const ELF_FILE* pFile, const ELF_SYM_RECORD* pRecord);
// Logs that a completed or code size above the sanity limit was dropped.
void ELF_ReportSizeWarning(U64 Start);
// Size clipped so that start plus size does not wrap.
U64 ELF_GetClippedSymSize(const ELF_SYM_RECORD* pRecord);
