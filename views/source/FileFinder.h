#pragma once
// The file finder: turns a path as a user, a project script or the program's
// debug information writes it into the path of an existing file here. It
// applies path substitutes, file aliases, path macros and environment
// variables, then looks the file up by kind: against root paths, the project
// and install folders, and in the search folders by file name. Paths written
// on Windows (drive letters, backslashes, other letter case) are accepted.
// Nothing is cached: every resolution asks the file system again. It keeps
// statistics of source-file resolutions, reported through a debounced
// signal, and logs the outcome of any other path once until it is reset.
// One process-wide object, GUI thread only.

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class CTimer;

class CFileFinder : public QObject {
  Q_OBJECT

public:
  static CFileFinder* GetInstance();

  // The path of an existing file, or an empty text.
  QString ResolvePath(const QString& sPath);
  // ResolvePath, then the path with the library extension in place of its own.
  QString ResolveLibraryPath(const QString& sFilePath);
  // ResolvePath, then the path with "js" in place of its extension.
  QString ResolveScriptPath(const QString& sFilePath);
  // Path macros and environment variables replaced.
  QString ExpandPath(const QString& sPath);
  // The leading folder written as the macro when the path lies below its folder.
  QString CollapsePath(const QString& sPath, const QString& sMacro);
  // The folder of a path macro ("$(ProjectDir)" ...); empty for other texts.
  QString GetMacroValue(const QString& sMacro);

  void AddRootPath(const QString& sRootPath);
  void AddSearchPath(const QString& sSearchPath);
  void AddFileAlias(const QString& sOldPath, const QString& sNewPath);
  void AddPathSubstitute(const QString& sPath, const QString& sSubstitute);
  // The old path of the first alias whose new path is this path; else the path.
  QString GetAliasedPath(const QString& sPath) const;

  void ClearResolvedPaths();
  void Reset();
  void SetResolutionLogging(bool IsOn) { m_IsResolutionLogging = IsOn; }
  int GetNumResolvedPaths() const { return static_cast<int>(m_ResolvedSrcPaths.size()); }
  int GetNumUnresolvedPaths() const { return static_cast<int>(m_UnresolvedSrcPaths.size()); }

signals:
  void SrcFilePathResolved(QString OrigPath, QString ResolvedPath);
  void SrcFileResStatsChanged();

public slots:
  void OnDelayTimerTimeout();

private:
  CFileFinder();
  QString ApplySubstitutes(const QString& sPath) const;
  QString ApplyAliases(const QString& sPath) const;
  QString ResolveRelativePath(const QString& sRel, bool AllowCurrentDir);
  QString FirstTry(const QString& sPath);
  QString FindInDirectories(const QString& sName, const QStringList& Dirs, bool ByListing);
  QString FindSourceFile(const QString& sPath);
  QString FindByKind(const QString& sPath, const QStringList& Dirs, bool ByListing);
  QString FindRegisterFile(const QString& sPath);
  QString ResolveWithExtension(const QString& sPath, const QString& sExtension);
  void RecordResolution(const QString& sOrig, const QString& sResult);

  CTimer* m_pDelayTimer = nullptr;
  QMap<QString, QString> m_FileAliases;
  QMap<QString, QString> m_PathSubstitutes;
  QMap<QString, bool> m_ReportedPaths;
  QStringList m_SearchDirs;
  QStringList m_RootPaths;
  bool m_IsFoundInProjectDir = false;
  bool m_IsResolutionLogging = true;
  QSet<QString> m_UnresolvedSrcPaths;
  QSet<QString> m_ResolvedSrcPaths;
};
