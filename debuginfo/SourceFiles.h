#pragma once
// The source files of the program as the source-files window, the source
// viewer, the file finder and the code profile see them: numbers and paths,
// existence on disk, a found copy standing in for a missing file, the
// functions, address ranges, code size, instruction and line-block counts of
// a file, and the functions without a file. Every query holds the symbol
// lock; an unregistered file number answers the absence value.

#include <QList>
#include <QString>
#include <QStringList>

#include "base/AddrRanges.h"
#include "base/Types.h"
#include "debuginfo/ElfTypes.h"

QList<U32> ELFWRAP_GetSrcFileIds();
QStringList ELFWRAP_GetSrcFilePaths();
// A registered file as the table holds it: its number, its cleaned path and the file name
// of that path.
struct ELFWRAP_SRC_FILE {
  U32 Id = ~0u;
  QString sPath;
  QString sFileName;
};
// Every registered file in the order of registration (the order of the paths above).
QList<ELFWRAP_SRC_FILE> ELFWRAP_GetSrcFiles();
// The number of a path: its own, the missing file a found copy stands for,
// else the registered file with the same file name; all ones when none.
U32 ELFWRAP_GetSrcFileId(const QString& sPath);
bool ELFWRAP_SrcFileExists(U32 FileId);
// Lets a found copy of a missing file stand for it.
void ELFWRAP_SetResolvedSrcPath(const QString& sMissingPath, const QString& sFoundPath);

QList<ELF_SYM_HANDLE> ELFWRAP_GetSrcFileFuncs(U32 FileId);
QList<ELF_SYM_HANDLE> ELFWRAP_GetFuncsWithoutSrcFile();

CAddrRange ELFWRAP_GetSrcFileAddrRange(U32 FileId);
QAddrRanges ELFWRAP_GetSrcFileAddrRanges(U32 FileId);
QAddrRanges ELFWRAP_GetSrcFileFuncRanges(U32 FileId);
QAddrRanges ELFWRAP_GetSrcFileNonFuncRanges(U32 FileId);

U64 ELFWRAP_GetSrcFileCodeSize(U32 FileId);
// Computed only on the GUI thread (0 elsewhere, nothing kept).
U64 ELFWRAP_GetSrcFileInstCount(U32 FileId);
U64 ELFWRAP_GetSrcFileLineCount(U32 FileId);

// The instruction count of ranges {start, end} (the code analysis registers it).
using ELFWRAP_INST_COUNT_FUNC = U64 (*)(int NumRanges, const ADDR_PAIR* paRanges);
void ELFWRAP_SetInstCountQuery(ELFWRAP_INST_COUNT_FUNC pfQuery);

// Empties the caches of these queries (the program closes), or only the
// instruction counts (the core support plug-in was reconfigured).
void ELFWRAP_ClearSrcFileCaches(bool OnlyInstCounts);
