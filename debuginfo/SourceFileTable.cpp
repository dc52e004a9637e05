/*
 * Numbers source paths by hashing their cleaned, lower-cased text and keeps, for each registered
 * number, the path, the file name and its place in the order of registration. The two collectors
 * walk the line records and the compilation units and feed each path they meet to
 * ELFWRAP_RegisterSrcPath, which drops numbers it already has. All state lives in the shared
 * ELFWRAP_STATE. The collectors, the registration and the raw-path lookup take no lock themselves,
 * while the lookups by QString, number or name do.
 */
#include "debuginfo/SourceFileTable.h"

#include "base/FilesAndPaths.h"
#include "base/TextUtils.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolHandles.h"

// IdOfRawPath hashes this same form, so the two must stay in step.
QString ELFWRAP_NormalizePathForId(const QString& sPath) { return FILE_CleanPath(sPath).toLower(); }

namespace {

// The number of a raw path text; a text not seen before is cleaned, and its cleaned path
// handed out through psClean (left as it is for a text seen before).
U32 IdOfRawPath(const char* sPath, QString* psClean) {
  ELFWRAP_STATE& s = ELFWRAP_State();
  // Keyed by the raw text itself, so that two texts never share an entry.
  const std::string Key = sPath ? sPath : "";
  auto it = s.PathIdCache.find(Key);
  // psClean stays untouched here, and ELFWRAP_RegisterSrcPath recognises this case by its still
  // null string.
  if (it != s.PathIdCache.end()) return it->second;
  QString sClean = FILE_CleanPath(QString::fromUtf8(Key.c_str()));
  // Only the hash input is lower-cased; the path handed out keeps its case. "Main.c" and "main.c"
  // thus share one number.
  const U32 Id = UTIL_HashString(sClean.toLower());
  s.PathIdCache.emplace(Key, Id);
  *psClean = std::move(sClean);
  return Id;
}

}  // namespace

// Even a lookup may add to PathIdCache, so callers must serialise it like a write.
U32 ELFWRAP_GetSrcFileIdOfRawPath(const char* sPath) {
  QString sClean;
  return IdOfRawPath(sPath, &sClean);
}

U32 ELFWRAP_GetSrcFileIdOfPath(const QString& sPath) {
  ELFWRAP_LOCK();
  const QByteArray Raw = sPath.toUtf8();
  return ELFWRAP_GetSrcFileIdOfRawPath(Raw.constData());
}

bool ELFWRAP_HasSrcFileId(U32 Id) {
  ELFWRAP_LOCK();
  return ELFWRAP_State().SrcFilePaths.count(Id) != 0;
}

QString ELFWRAP_GetFileNameOf(const QString& sPath) {
  ELFWRAP_LOCK();
  ELFWRAP_STATE& s = ELFWRAP_State();
  // The key ignores case, so a path that differs only in case from an earlier one gets the name as
  // first spelled.
  const QString Key = sPath.toLower();
  auto it = s.FileNameCache.constFind(Key);
  if (it != s.FileNameCache.constEnd()) return it.value();
  const QString Name = FILE_GetFileName(sPath);
  s.FileNameCache.insert(Key, Name);
  return Name;
}

void ELFWRAP_RegisterSrcPath(const char* sPath) {
  ELFWRAP_STATE& s = ELFWRAP_State();
  // A new text's number comes with its cleaned path: it is cleaned once.
  QString sClean;
  const U32 Id = IdOfRawPath(sPath, &sClean);
  // The first spelling registered for a number keeps its path, name and position.
  if (s.SrcFilePaths.count(Id)) return;
  // A null sClean means that the text was numbered before, for example by a plain lookup, without
  // being registered, so it has to be cleaned again.
  const QString Path = sClean.isNull() ? FILE_CleanPath(QString::fromUtf8(sPath ? sPath : "")) : sClean;
  // The three containers grow together; code that walks SrcFileOrder relies on finding a path for
  // each number.
  s.SrcFilePaths.emplace(Id, Path);
  s.SrcFileNames.emplace(Id, FILE_GetFileName(Path));
  s.SrcFileOrder.push_back(Id);
}

// Returns true only when sPath was rewritten: "src/main.c" with the unit directory "/work" becomes
// "/work/src/main.c". Otherwise sPath is left as it was. Cleaning is left to the registration.
bool ELFWRAP_MakeCompUnitPath(U32 i, QString& sPath) {
  ELFWRAP_STATE& s = ELFWRAP_State();
  if (!FILE_IsRelativePath(sPath) || !s.ProgramFile) return false;
  const char* sDir = ELF_GetCompUnitDir(s.ProgramFile, i);
  if (!sDir || !*sDir) return false;
  sPath = QString::fromUtf8(sDir) + QLatin1Char('/') + sPath;
  return true;
}

U32 ELFWRAP_FindSrcFileIdByName(const QString& sName) {
  ELFWRAP_LOCK();
  ELFWRAP_STATE& s = ELFWRAP_State();
  // Of several files with the same name, the one registered first wins.
  for (U32 Id : s.SrcFileOrder) {
    auto it = s.SrcFileNames.find(Id);
    if (it != s.SrcFileNames.end() && it->second.compare(sName, Qt::CaseInsensitive) == 0) return Id;
  }
  return 0xFFFFFFFFu;
}

QString ELFWRAP_GetSrcFilePath(U32 Id) {
  ELFWRAP_LOCK();
  ELFWRAP_STATE& s = ELFWRAP_State();
  auto it = s.SrcFilePaths.find(Id);
  return it == s.SrcFilePaths.end() ? QString() : it->second;
}

void ELFWRAP_CollectLinePaths() {
  ELFWRAP_STATE& s = ELFWRAP_State();
  if (!s.ProgramFile || s.ProgramFile->Lines.empty() || ELF_GetNumLineRecords() == 0) return;
  // The path of each run of line records of one file, in the records' order.
  const ELF_FILE& f = *s.ProgramFile;
  auto Register = [&f](U32 PathIndex) {
    // A path index beyond the table registers the empty path instead of reading past the end.
    ELFWRAP_RegisterSrcPath(PathIndex < f.LinePaths.size() ? f.LinePaths[PathIndex].c_str() : "");
  };
  // Record 0 is registered on its own, so the loop skips a run that starts at 0. Runs that return
  // to an earlier file add nothing.
  Register(ELF_GetLinePathIndex(f, 0));
  for (size_t k = 0; k < f.LinePathRuns.First.size(); ++k) {
    if (f.LinePathRuns.First[k] != 0) Register(f.LinePathRuns.Value[k]);
  }
}

void ELFWRAP_CollectDwarfPaths() {
  ELFWRAP_STATE& s = ELFWRAP_State();
  const U32 n = ELF_GetNumCompUnits(s.ProgramFile);
  for (U32 i = 0; i < n; ++i) {
    const char* sName = ELF_GetSymName(ELF_GetCompUnitSym(s.ProgramFile, i));
    QString Path = QString::fromUtf8(sName ? sName : "");
    // Only the unit's own name is joined with the unit directory; the names in its file list are
    // registered as delivered.
    if (ELFWRAP_MakeCompUnitPath(i, Path)) {
      ELFWRAP_RegisterSrcPath(Path.toUtf8().constData());
    } else {
      ELFWRAP_RegisterSrcPath(sName ? sName : "");
    }
    const U32 NumFiles = ELF_GetCompUnitNumFiles(s.ProgramFile, i);
    for (U32 j = 0; j < NumFiles; ++j) {
      const char* sFile = ELF_GetCompUnitFileName(s.ProgramFile, i, j);
      ELFWRAP_RegisterSrcPath(sFile ? sFile : "");
    }
  }
}
