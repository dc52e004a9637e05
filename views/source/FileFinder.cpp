/*
 * Turns a path as written in a project, script or debug information into a file that exists on
 * this machine. ResolvePath drives the work: it rewrites the text through substitutes, aliases and
 * macros, picks a search by the kind of file, and hands the outcome to RecordResolution. Relative
 * paths are tried whole under several base folders first, and after that the bare file name is
 * looked up in a list of folders. Roots, search folders, aliases and substitutes are shared
 * settings, and adding one clears the collected source file results. Source file results are
 * counted and announced through a delayed signal, while other files are logged at most once per
 * path.
 */
#include "views/source/FileFinder.h"

#include <QDir>
#include <QFileInfo>

#include "base/AppPaths.h"
#include "base/FilesAndPaths.h"
#include "base/Log.h"
#include "base/Timer.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SourceFiles.h"
#include "project/Project.h"

namespace {

// Milliseconds without a new source file result before the statistics are compared. Each result
// restarts the single-shot timer, so a burst of lookups ends in one comparison.
constexpr int kStatsDelayMs = 500;

// Sizes of the two statistics sets at the last report.
int g_LastNumUnresolved = 0;
int g_LastNumResolved = 0;

// The macros in the order ExpandPath replaces them.
const char* const kMacros[] = {"$(DocDir)",    "$(PluginDir)", "$(ProjectDir)",    "$(InstallDir)", "$(ExecutableDir)",
                               "$(AppDir)",    "$(AppBundleDir)", "$(ConfigDir)", "$(LibraryDir)"};

bool IsFile(const QString& sPath) { return !sPath.isEmpty() && FILE_IsExistingFile(sPath); }

QString WithoutTrailingSlash(const QString& sDir) { return sDir.endsWith('/') ? sDir.chopped(1) : sDir; }

QString ProgramFileDir() {
  const QString sProgram = CProject::GetInstance()->GetProgramFile();
  return sProgram.isEmpty() ? QString() : FILE_GetDirectory(sProgram);
}

// The path with everything from its last "." replaced by "." and the extension.
QString ReplaceExtension(const QString& sPath, const QString& sExtension) {
  // A dot counts only after the last separator. For "/a.b/file" and "svd" the dot is at 2 and the
  // slash at 4, so the extension is appended, giving "/a.b/file.svd"; "/a/file.xml" becomes
  // "/a/file.svd".
  const qsizetype Dot = sPath.lastIndexOf('.');
  const qsizetype Slash = std::max(sPath.lastIndexOf('/'), sPath.lastIndexOf('\\'));
  return (Dot > Slash ? sPath.left(Dot) : sPath) + '.' + sExtension;
}

// The directory followed by rel, cleaned, when a file or folder of that name exists.
QString JoinExisting(const QString& sDir, const QString& sRel) {
  // Without this check an empty folder would turn "x" into "/x" and look in the file system root.
  if (sDir.isEmpty()) return QString();
  const QString sCandidate =
      sDir.endsWith('/') || sRel.startsWith('/') ? sDir + sRel : sDir + QLatin1Char('/') + sRel;
  return QFileInfo::exists(sCandidate) ? QDir::cleanPath(sCandidate) : QString();
}

// The entry of a folder whose name equals the name ignoring case.
QString FindEntryIgnoringCase(const QString& sDir, const QString& sName) {
  // Hidden and system entries are listed too, so such files can still be found. Folders are
  // included, which is why FindInDirectories checks the result with IsFile.
  const QStringList Entries = QDir(sDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& sEntry : Entries) {
    if (sEntry.compare(sName, Qt::CaseInsensitive) == 0) {
      return FILE_CleanPath(sDir + QLatin1Char('/') + sEntry);
    }
  }
  return QString();
}

}  // namespace

CFileFinder* CFileFinder::GetInstance() {
  static CFileFinder* s_pInstance = new CFileFinder();  // kept until exit
  return s_pInstance;
}

CFileFinder::CFileFinder() {
  m_pDelayTimer = new CTimer(this);
  m_pDelayTimer->setInterval(kStatsDelayMs);
  m_pDelayTimer->setSingleShot(true);
  connect(m_pDelayTimer, &QTimer::timeout, this, &CFileFinder::OnDelayTimerTimeout);
  Reset();
}

// Names are compared exactly; ExpandPath handles differences in case by passing the spelling from
// kMacros. Empty means an unknown name or a value not available now, such as the project folder
// with no project open.
QString CFileFinder::GetMacroValue(const QString& sMacro) {
  if (sMacro == QLatin1String("$(DocDir)")) return APP_GetDocDir();
  if (sMacro == QLatin1String("$(PluginDir)")) return APP_GetPluginsDir();
  if (sMacro == QLatin1String("$(ProjectDir)")) {
    return PROJECT_GetFilePath().isEmpty() ? QString() : FILE_GetDirectory(PROJECT_GetFilePath());
  }
  if (sMacro == QLatin1String("$(InstallDir)") || sMacro == QLatin1String("$(ExecutableDir)") ||
      sMacro == QLatin1String("$(AppBundleDir)")) {
    return APP_GetAppDir();
  }
  if (sMacro == QLatin1String("$(AppDir)")) return ProgramFileDir();
  if (sMacro == QLatin1String("$(ConfigDir)")) return APP_GetConfigDir();
  if (sMacro == QLatin1String("$(LibraryDir)")) return APP_GetLibDir();
  return QString();
}

QString CFileFinder::ExpandPath(const QString& sPath) {
  QString sText = sPath;
  if (sText.contains('$')) {
    // A built-in macro with an empty value is removed from the text, whereas an environment macro
    // without a value stays as written.
    for (const char* sMacro : kMacros) {
      const QString sName = QLatin1String(sMacro);
      if (sText.contains(sName, Qt::CaseInsensitive)) sText.replace(sName, GetMacroValue(sName), Qt::CaseInsensitive);
    }
  }
  QString sResult = sText;
  int Pos = 0;
  for (;;) {
    // The scan walks sText while the replacements go into sResult, so Pos stays valid and inserted
    // values are not themselves searched for macros.
    const QString sToken = APP_FindPathMacro(sText, &Pos);
    if (sToken.isEmpty()) break;
    const QString sValue = APP_GetEnvMacroValue(sToken);
    if (!sValue.isEmpty()) sResult.replace(sToken, sValue);
  }
  return sResult;
}

// Reverse of ExpandPath for one macro: with the project in /proj, /proj/src/main.c becomes
// $(ProjectDir)/src/main.c. A path outside the folder, or a macro without a value, leaves the path
// unchanged.
QString CFileFinder::CollapsePath(const QString& sPath, const QString& sMacro) {
  const QString sDir = FILE_CleanPath(GetMacroValue(sMacro));
  if (sDir.isEmpty()) return sPath;
  const QString sRest = FILE_StripDirectoryPrefix(sPath, sDir);
  return sRest != sPath ? sMacro + QLatin1Char('/') + sRest : sPath;
}

// Replaces text anywhere in the path, not just at its start: with /build mapped to /src,
// /build/app/main.c becomes /src/app/main.c. Substitutes run in container order, each on the
// result of the ones before. Empty means that substitution does not apply; an unmatched source
// path comes back as given.
QString CFileFinder::ApplySubstitutes(const QString& sPath) const {
  if (m_PathSubstitutes.isEmpty() || !FILE_IsSourceFile(sPath)) return QString();
  QString b = FILE_NormalizeSeparators(sPath);
  bool Occurred = false;
  for (auto it = m_PathSubstitutes.cbegin(); it != m_PathSubstitutes.cend(); ++it) {
    // An empty key is skipped because it is contained in every string and would insert its value
    // between all characters.
    if (!it.key().isEmpty() && b.contains(it.key(), Qt::CaseInsensitive)) {
      b.replace(it.key(), it.value(), Qt::CaseInsensitive);
      Occurred = true;
    }
  }
  return Occurred ? b : sPath;
}

// Unlike a substitute, an alias must match the whole path, either as written or after cleaning
// both sides.
QString CFileFinder::ApplyAliases(const QString& sPath) const {
  if (m_FileAliases.isEmpty()) return QString();
  const QString sClean = FILE_CleanPath(sPath);
  for (auto it = m_FileAliases.cbegin(); it != m_FileAliases.cend(); ++it) {
    if (it.key().compare(sPath, Qt::CaseInsensitive) == 0 ||
        FILE_CleanPath(it.key()).compare(sClean, Qt::CaseInsensitive) == 0) {
      return it.value();
    }
  }
  return QString();
}

// Looks an alias up backwards, from new path to old. If several old paths share the new one, the
// first in container order is returned.
QString CFileFinder::GetAliasedPath(const QString& sPath) const {
  for (auto it = m_FileAliases.cbegin(); it != m_FileAliases.cend(); ++it) {
    if (it.value().compare(sPath, Qt::CaseInsensitive) == 0) return it.key();
  }
  return sPath;
}

QString CFileFinder::ResolvePath(const QString& sPath) {
  if (sPath.isEmpty()) return QString();
  QString t = sPath;
  // In these three steps an empty result keeps the text from the step before. Aliases therefore
  // see the path after substitution, and macros inside it are expanded last.
  if (const QString s = ApplySubstitutes(t); !s.isEmpty()) t = s;
  if (const QString s = ApplyAliases(t); !s.isEmpty()) t = s;
  if (const QString s = ExpandPath(t); !s.isEmpty()) t = s;
  const QString v = FILE_CleanPath(t);
  QString sResult;
  if (IsFile(v)) {
    sResult = v;
  } else if (FILE_MatchesPatterns(v, QStringLiteral("*.svd *.xml"))) {
    sResult = FindRegisterFile(v);
  } else if (FILE_IsLibraryFile(v)) {
    // The subfolder names are appended directly, which relies on the plugins folder ending in a
    // slash.
    sResult = FindByKind(v, QStringList{APP_GetPluginsDir(), APP_GetPluginsDir() + "OS", APP_GetPluginsDir() + "Core"} + m_SearchDirs,
                         true);
  } else if (FILE_MatchesPatterns(v, QStringLiteral("*.js"))) {
    sResult = FindByKind(v, QStringList{APP_GetPluginsDir(), APP_GetPluginsDir() + "OS"} + m_SearchDirs, true);
  } else if (FILE_IsProgramFile(v) || FILE_IsProjectFile(v)) {
    sResult = FindByKind(v, m_SearchDirs, false);
  } else if (FILE_IsDocumentFile(v)) {
    // A copy of a document in the project's search folders comes before the installed one.
    sResult = FindByKind(v, m_SearchDirs + QStringList{APP_GetDocDir(), WithoutTrailingSlash(APP_GetDocDir())}, false);
  } else {
    sResult = FindSourceFile(v);
  }
  RecordResolution(sPath, sResult);
  // ResolveRelativePath sets this flag and RecordResolution reads it, so it is cleared after the
  // recording and does not carry over to the next path.
  m_IsFoundInProjectDir = false;
  return sResult;
}

// The second search runs only if the first fails. Each attempt is a full ResolvePath call and is
// recorded under its own path.
QString CFileFinder::ResolveWithExtension(const QString& sPath, const QString& sExtension) {
  const QString sFound = ResolvePath(sPath);
  return sFound.isEmpty() && !sPath.isEmpty() ? ResolvePath(ReplaceExtension(sPath, sExtension)) : sFound;
}

QString CFileFinder::ResolveLibraryPath(const QString& sFilePath) {
  return ResolveWithExtension(sFilePath, FILE_GetLibraryExtension());
}

QString CFileFinder::ResolveScriptPath(const QString& sFilePath) {
  return ResolveWithExtension(sFilePath, FILE_GetScriptExtension());
}

// The first existing match wins, in the order root paths, project folder, application folder,
// program file's folder and, if allowed, current folder. The match may be a folder, as search
// folders are resolved here too; callers wanting a file must check.
QString CFileFinder::ResolveRelativePath(const QString& sRel, bool AllowCurrentDir) {
  for (const QString& sRoot : m_RootPaths) {
    if (const QString s = JoinExisting(sRoot, sRel); !s.isEmpty()) return s;
  }
  const QString sProjectFile = PROJECT_GetFilePath();
  if (!sProjectFile.isEmpty()) {
    if (const QString s = JoinExisting(FILE_GetDirectory(sProjectFile), sRel); !s.isEmpty()) {
      m_IsFoundInProjectDir = true;
      return s;
    }
  }
  if (const QString s = JoinExisting(APP_GetAppDir(), sRel); !s.isEmpty()) return s;
  if (const QString s = JoinExisting(ProgramFileDir(), sRel); !s.isEmpty()) return s;
  return AllowCurrentDir ? JoinExisting(APP_GetCurrentDir(), sRel) : QString();
}

QString CFileFinder::FindInDirectories(const QString& sName, const QStringList& Dirs, bool ByListing) {
  for (QString sDir : Dirs) {
    if (FILE_IsRelativePath(sDir)) {
      const QString sResolved = ResolveRelativePath(sDir, true);
      if (sResolved.isEmpty()) continue;  // a folder that is nowhere holds nothing
      sDir = sResolved;
    }
    if (!ByListing) {
      // Trying the exact name first lets main.c win over a Main.c in the same folder and avoids
      // listing the folder.
      const QString sCandidate = FILE_CleanPath(sDir + QLatin1Char('/') + sName);
      if (IsFile(sCandidate)) return sCandidate;
    }
    // Names written on a file system that ignores case are found whatever their case here.
    const QString sEntry = FindEntryIgnoringCase(sDir, sName);
    if (IsFile(sEntry)) return sEntry;
  }
  return QString();
}

QString CFileFinder::FirstTry(const QString& sPath) {
  if (FILE_IsRelativePath(sPath)) {
    const QString s = ResolveRelativePath(sPath, false);
    if (!s.isEmpty()) return s;
  }
  return sPath;
}

QString CFileFinder::FindByKind(const QString& sPath, const QStringList& Dirs, bool ByListing) {
  const QString r = FirstTry(sPath);
  if (IsFile(r)) return r;
  return FindInDirectories(FILE_GetFileName(sPath), Dirs, ByListing);
}

// The last resort uses the file name alone, so a/util.c and b/util.c, if neither is found
// directly, both lead to the first util.c in the search folders.
QString CFileFinder::FindSourceFile(const QString& sPath) {
  QString r = sPath;
  const QString sRel = FILE_IsRelativePath(sPath) ? ResolveRelativePath(sPath, false) : QString();
  if (!sRel.isEmpty()) {
    r = sRel;
  } else {
    const QString sKnown = ELFWRAP_GetSrcFilePath(ELFWRAP_GetSrcFileId(sPath));
    if (!sKnown.isEmpty()) r = sKnown;
  }
  if (IsFile(r)) return r;
  return FindInDirectories(FILE_GetFileName(sPath), m_SearchDirs, false);
}

QString CFileFinder::FindRegisterFile(const QString& sPath) {
  const QString sConfig = WithoutTrailingSlash(APP_GetConfigDir());
  const QStringList Dirs{sConfig, sConfig + "/CPU", sConfig + "/Peripherals"};
  // All folders are searched for .svd before any is searched for .xml, whichever was asked for. A
  // request for a missing chip.xml can thus return chip.svd.
  for (const char* sExtension : {"svd", "xml"}) {
    const QString s = FindByKind(ReplaceExtension(sPath, QLatin1String(sExtension)), Dirs + m_SearchDirs, false);
    if (!s.isEmpty()) return s;
  }
  return QString();
}

void CFileFinder::RecordResolution(const QString& sOrig, const QString& sResult) {
  const bool IsFound = IsFile(sResult);
  if (FILE_IsSourceFile(sOrig)) {
    if (IsFound) {
      // This set holds found locations, the unresolved one original paths, so two originals
      // leading to one file count once here.
      m_ResolvedSrcPaths.insert(sResult);
      if (sResult != sOrig) ELFWRAP_SetResolvedSrcPath(sOrig, sResult);  // the found copy stands for the file
      emit SrcFilePathResolved(sOrig, sResult);
    } else {
      m_UnresolvedSrcPaths.insert(sOrig);
    }
    m_pDelayTimer->start();
    return;
  }
  // A file found where it was named, or under the project folder, is the expected case and is not
  // reported.
  if (IsFound && (sResult == sOrig || m_IsFoundInProjectDir)) return;
  if (!m_ReportedPaths.contains(sOrig) && m_IsResolutionLogging) {
    LogInfo(IsFound ? QStringLiteral("File path resolved: \"%1\" was found at \"%2\"").arg(sOrig, sResult)
                    : QStringLiteral("File not found: %1").arg(sOrig));
  }
  // Marked even while logging is off, so switching it on later does not report this path. Reset
  // empties the table; ClearResolvedPaths does not.
  m_ReportedPaths.insert(sOrig, true);
}

void CFileFinder::OnDelayTimerTimeout() {
  const int NumUnresolved = GetNumUnresolvedPaths();
  const int NumResolved = GetNumResolvedPaths();
  // Only the counts are compared, so results cleared and refilled to the same sizes send no
  // signal.
  if (NumUnresolved != g_LastNumUnresolved || NumResolved != g_LastNumResolved) emit SrcFileResStatsChanged();
  g_LastNumUnresolved = NumUnresolved;
  g_LastNumResolved = NumResolved;
}

void CFileFinder::AddRootPath(const QString& sRootPath) {
  QString p = FILE_CleanPath(ExpandPath(sRootPath));
  if (FILE_IsRelativePath(p)) {
    // A relative root is resolved once, against the roots added so far, so the order of calls
    // matters. If it is found nowhere it stays relative.
    if (const QString s = ResolveRelativePath(p, true); !s.isEmpty()) p = s;
  }
  m_RootPaths.append(p);
  ClearResolvedPaths();
}

void CFileFinder::AddSearchPath(const QString& sSearchPath) {
  // A relative search folder is stored as it is and resolved at each search, so roots added later
  // still apply to it.
  m_SearchDirs.append(FILE_CleanPath(ExpandPath(sSearchPath)));
  ClearResolvedPaths();
}

void CFileFinder::AddFileAlias(const QString& sOldPath, const QString& sNewPath) {
  m_FileAliases.insert(ExpandPath(sOldPath), FILE_CleanPath(ExpandPath(sNewPath)));
  ClearResolvedPaths();
}

void CFileFinder::AddPathSubstitute(const QString& sPath, const QString& sSubstitute) {
  // Both sides get the separators that ApplySubstitutes gives the path; otherwise the text
  // comparison there could miss.
  m_PathSubstitutes.insert(FILE_NormalizeSeparators(ExpandPath(sPath)),
                           FILE_NormalizeSeparators(ExpandPath(sSubstitute)));
  ClearResolvedPaths();
}

void CFileFinder::ClearResolvedPaths() {
  m_UnresolvedSrcPaths.clear();
  m_ResolvedSrcPaths.clear();
}

void CFileFinder::Reset() {
  m_RootPaths.clear();
  m_FileAliases.clear();
  m_PathSubstitutes.clear();
  m_SearchDirs.clear();
  m_ReportedPaths.clear();
  m_IsFoundInProjectDir = false;
  m_IsResolutionLogging = true;
  ClearResolvedPaths();
}

#include "moc_FileFinder.cpp"
