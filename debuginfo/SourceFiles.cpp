// Source-file queries over the symbol database's file tables.
#include "debuginfo/SourceFiles.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "base/FilesAndPaths.h"
#include "debuginfo/Functions.h"
#include "debuginfo/LineBlocks.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolScopes.h"

namespace {

// The DWARF tag DW_TAG_inlined_subroutine.
constexpr U32 kTagInlinedSubroutine = 0x1D;

// Results kept per file number until ELFWRAP_ClearSrcFileCaches. ResolvedPathIds differs: it leads
// from the number of a found copy to the number of the missing file it stands for. pfInstCount is
// a registered callback, not a cached result, and survives the clearing.
struct SRC_FILE_CACHES {
  std::unordered_map<U32, bool> FileExists;
  std::unordered_map<U32, U32> ResolvedPathIds;
  std::unordered_map<U32, U64> CodeSize;
  std::unordered_map<U32, U64> InstCount;
  std::unordered_map<U32, QAddrRanges> FuncRanges;
  std::unordered_map<U32, QAddrRanges> NonFuncRanges;
  // An empty list means "not computed yet", so a program in which every function has a file is
  // scanned again on each query.
  QList<ELF_SYM_HANDLE> FuncsWithoutFile;
  ELFWRAP_INST_COUNT_FUNC pfInstCount = nullptr;
};

SRC_FILE_CACHES& SrcFileCaches() {
  static SRC_FILE_CACHES c;
  return c;
}

bool IsRegistered(U32 Id) { return ELFWRAP_State().SrcFilePaths.count(Id) != 0; }

// The file range tables are built on first use.
void EnsureFileRanges() {
  // An empty FileAddrRange is the sign that nothing was built yet, also for readers of
  // FileAddrRanges.
  if (ELFWRAP_State().FileAddrRange.empty()) {
    ELFWRAP_BuildFileRanges();
  }
}

// Without an application object no thread counts as the GUI thread.
bool IsGuiThread() {
  const QCoreApplication* pApp = QCoreApplication::instance();
  return pApp && QThread::currentThread() == pApp->thread();
}

}  // namespace

void ELFWRAP_SetInstCountQuery(ELFWRAP_INST_COUNT_FUNC pfQuery) { SrcFileCaches().pfInstCount = pfQuery; }

void ELFWRAP_ClearSrcFileCaches(bool OnlyInstCounts) {
  ELFWRAP_LOCK();
  SRC_FILE_CACHES& c = SrcFileCaches();
  // Instruction counts go in both modes; the other results stay when only the counts are to be
  // dropped.
  c.InstCount.clear();
  if (OnlyInstCounts) {
    return;
  }
  c.FileExists.clear();
  c.ResolvedPathIds.clear();
  c.CodeSize.clear();
  c.FuncRanges.clear();
  c.NonFuncRanges.clear();
  c.FuncsWithoutFile.clear();
}

QList<U32> ELFWRAP_GetSrcFileIds() {
  ELFWRAP_LOCK();
  QList<U32> Ids;
  for (U32 Id : ELFWRAP_State().SrcFileOrder) {
    Ids.append(Id);
  }
  return Ids;
}

QStringList ELFWRAP_GetSrcFilePaths() {
  ELFWRAP_LOCK();
  QStringList Paths;
  for (U32 Id : ELFWRAP_State().SrcFileOrder) {
    // The subscript would insert an empty path for a number without one; it relies on registration
    // filling the path map and the order together.
    Paths.append(ELFWRAP_State().SrcFilePaths[Id]);
  }
  return Paths;
}

QList<ELFWRAP_SRC_FILE> ELFWRAP_GetSrcFiles() {
  ELFWRAP_LOCK();
  const ELFWRAP_STATE& s = ELFWRAP_State();
  QList<ELFWRAP_SRC_FILE> Files;
  Files.reserve(static_cast<qsizetype>(s.SrcFileOrder.size()));
  for (U32 Id : s.SrcFileOrder) {
    const auto Path = s.SrcFilePaths.find(Id);
    const auto Name = s.SrcFileNames.find(Id);
    Files.append({Id, Path == s.SrcFilePaths.end() ? QString() : Path->second,
                  Name == s.SrcFileNames.end() ? QString() : Name->second});
  }
  return Files;
}

// Tries the exact number, then a found copy, then the bare file name. An unregistered "/b/main.c"
// thus answers the first registered file called main.c, whatever its directory. The nested calls
// take the symbol lock again, so it has to be re-entrant.
U32 ELFWRAP_GetSrcFileId(const QString& sPath) {
  ELFWRAP_LOCK();
  if (sPath.isEmpty()) {
    return ~0u;
  }
  const U32 Id = ELFWRAP_GetSrcFileIdOfPath(sPath);
  if (IsRegistered(Id)) {
    return Id;
  }
  const auto it = SrcFileCaches().ResolvedPathIds.find(Id);
  if (it != SrcFileCaches().ResolvedPathIds.end()) {
    return it->second;
  }
  return ELFWRAP_FindSrcFileIdByName(ELFWRAP_GetFileNameOf(sPath));
}

bool ELFWRAP_SrcFileExists(U32 FileId) {
  ELFWRAP_LOCK();
  if (!IsRegistered(FileId)) {
    return false;
  }
  // The disk is asked once per file. A file that appears or vanishes later goes unnoticed until
  // the caches are cleared, unless ELFWRAP_SetResolvedSrcPath overwrites the answer.
  return ELFWRAP_Cached(SrcFileCaches().FileExists, FileId,
                        [&] { return FILE_IsExistingFile(ELFWRAP_State().SrcFilePaths[FileId]); });
}

void ELFWRAP_SetResolvedSrcPath(const QString& sMissingPath, const QString& sFoundPath) {
  ELFWRAP_LOCK();
  if (sMissingPath.isEmpty() || sFoundPath.isEmpty()) {
    return;
  }
  const U32 a = ELFWRAP_GetSrcFileIdOfPath(sMissingPath);
  const U32 b = ELFWRAP_GetSrcFileIdOfPath(sFoundPath);
  if (IsRegistered(a) && !ELFWRAP_SrcFileExists(a)) {
    // ELFWRAP_GetSrcFileId consults this entry only if the found path has no registered number of
    // its own. The registered path of the missing file stays unchanged.
    SrcFileCaches().ResolvedPathIds[b] = a;
    SrcFileCaches().FileExists[a] = true;
  }
}

QList<ELF_SYM_HANDLE> ELFWRAP_GetSrcFileFuncs(U32 FileId) {
  ELFWRAP_LOCK();
  return ELFWRAP_State().FileFuncs.Values(FileId);
}

QList<ELF_SYM_HANDLE> ELFWRAP_GetFuncsWithoutSrcFile() {
  ELFWRAP_LOCK();
  QList<ELF_SYM_HANDLE>& List = SrcFileCaches().FuncsWithoutFile;
  if (!List.isEmpty()) {
    return List;
  }
  for (ELF_SYM_HANDLE Func : ELFWRAP_State().FuncList) {
    // Each function is judged by the line information at its start address alone; all ones means
    // no file there.
    if (ELFWRAP_GetAddrSrcFileId(ELFWRAP_GetSymAddrRange(Func).Start) == ~0u) {
      List.append(Func);
    }
  }
  return List;
}

CAddrRange ELFWRAP_GetSrcFileAddrRange(U32 FileId) {
  ELFWRAP_LOCK();
  if (!IsRegistered(FileId)) {
    return {0, 0};
  }
  EnsureFileRanges();
  const auto& Table = ELFWRAP_State().FileAddrRange;
  const auto it = Table.find(FileId);
  return it == Table.end() ? CAddrRange{0, 0} : it->second;
}

QAddrRanges ELFWRAP_GetSrcFileAddrRanges(U32 FileId) {
  ELFWRAP_LOCK();
  if (!IsRegistered(FileId)) {
    return {};
  }
  EnsureFileRanges();
  const auto& Table = ELFWRAP_State().FileAddrRanges;
  const auto it = Table.find(FileId);
  return it == Table.end() ? QAddrRanges{} : it->second;
}

QAddrRanges ELFWRAP_GetSrcFileFuncRanges(U32 FileId) {
  ELFWRAP_LOCK();
  if (!IsRegistered(FileId)) {
    return {};
  }
  return ELFWRAP_Cached(SrcFileCaches().FuncRanges, FileId, [&] {
    QAddrRanges Ranges;
    for (ELF_SYM_HANDLE Func : ELFWRAP_GetSrcFileFuncs(FileId)) {
      // The code of an inlined call lies within the function that contains it, so counting it here
      // would list the same addresses twice.
      if (ELFWRAP_GetSymTag(Func) == kTagInlinedSubroutine) {
        continue;
      }
      const CAddrRange r = ELFWRAP_GetSymAddrRange(Func);
      // Functions without code, or at address 0, contribute no range.
      if (r.Start != 0 && r.Size != 0) {
        Ranges.append(r);
      }
    }
    // The list is ordered by start address, but overlapping or touching ranges are not merged.
    std::sort(Ranges.begin(), Ranges.end(), [](const CAddrRange& a, const CAddrRange& b) { return a.Start < b.Start; });
    return Ranges;
  });
}

QAddrRanges ELFWRAP_GetSrcFileNonFuncRanges(U32 FileId) {
  ELFWRAP_LOCK();
  if (!IsRegistered(FileId)) {
    return {};
  }
  return ELFWRAP_Cached(SrcFileCaches().NonFuncRanges, FileId, [&] {
    // What is left is code of the file outside its functions: a file range 0x100 to 0x180 with one
    // function from 0x100 to 0x160 leaves 0x160 to 0x180. Both inputs come from the queries above,
    // which keep their own caches or tables.
    return UTIL_SubtractAddressRanges(ELFWRAP_GetSrcFileAddrRanges(FileId), ELFWRAP_GetSrcFileFuncRanges(FileId));
  });
}

U64 ELFWRAP_GetSrcFileCodeSize(U32 FileId) {
  ELFWRAP_LOCK();
  if (!IsRegistered(FileId)) {
    return 0;
  }
  // The range tables are built before the size is asked for, since the size belongs to the same
  // file data.
  EnsureFileRanges();
  return ELFWRAP_Cached(SrcFileCaches().CodeSize, FileId, [&] { return ELFWRAP_GetFileCodeSize(FileId); });
}

U64 ELFWRAP_GetSrcFileInstCount(U32 FileId) {
  ELFWRAP_LOCK();
  if (!IsRegistered(FileId)) {
    return 0;
  }
  SRC_FILE_CACHES& c = SrcFileCaches();
  const auto it = c.InstCount.find(FileId);
  // A count that is already kept is served to callers on any thread; only computing it is bound to
  // the GUI thread.
  if (it != c.InstCount.end()) {
    return it->second;
  }
  // This 0 is not stored, so a later call on the GUI thread with a registered query still computes
  // the real count.
  if (!IsGuiThread() || !c.pfInstCount) {
    return 0;
  }
  ADDR_PAIR* paPairs = nullptr;
  const int n = UTIL_RangesToArray(ELFWRAP_GetSrcFileAddrRanges(FileId), &paPairs);
  const U64 Count = c.pfInstCount(n, paPairs);
  // The array made by UTIL_RangesToArray belongs to this function, and has to be released after
  // the query has used it.
  std::free(paPairs);
  // A count of 0 is stored too and is not asked for again until the counts are cleared.
  c.InstCount[FileId] = Count;
  return Count;
}

U64 ELFWRAP_GetSrcFileLineCount(U32 FileId) {
  ELFWRAP_LOCK();
  if (!IsRegistered(FileId)) {
    return 0;
  }
  // The line-block count is kept by the line-block cache under the file's ranges.
  return ELFWRAP_CountLineBlocksOfRanges(ELFWRAP_GetSrcFileAddrRanges(FileId));
}
