#pragma once
// The open project: when the project script is loaded (deferred until no script function
// runs), closing, saving and creating projects, the few facts the interpreter does not
// keep (register description files, program file, core support file, modified flag), the
// project warnings and the names of the files that sit beside the project file.
// GUI thread only.

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "base/CommandLine.h"
#include "base/Types.h"

class CTimer;

class CProject : public QObject {
  Q_OBJECT

public:
  static CProject* GetInstance();

  void Open(const QString& sPath);
  void ProjectLoadNow(const QString& sPath);
  void Close();
  // False when the project could not be written: the modified flag then stays set.
  bool Save(const QString& sPath);
  void CreateFromCommands(const QStringList& Lines);
  bool CreateFromCommandLine(const CMD_LINE_OPTIONS& Options, QStringList& Lines);
  QStringList ProjectGenerateCommands(bool OnlyProgram);
  bool ReportScriptError();
  void ClearReportedTexts() { m_ReportedTexts.clear(); }
  // Logs a text as an error unless it was logged before; true when it was logged now.
  bool ReportOnce(const QString& sText);

  // Warnings that commands found while the project's lines ran (a program file that is
  // not there), each text once; shown with the project's other warnings until it closes.
  void AddWarning(const QString& sText);
  QStringList GetWarnings() const { return m_Warnings; }

  void AddSvdFile(const QString& sPath);
  void ClearSvdFiles();
  QStringList GetSvdFiles() const { return m_SvdFiles; }
  void SetProgramFile(const QString& sPath);
  QString GetProgramFile() const { return m_sProgramFile; }
  QDateTime GetProgramFileTime() const { return m_ProgramFileTime; }
  QString GetCoreSupportFile() const { return m_sCoreSupportFile; }
  void SetCoreSupportFile(const QString& sPath) { m_sCoreSupportFile = sPath; }

  bool IsValid() const { return m_IsValid; }
  bool IsModified() const { return m_IsModified; }
  // The project's text changed without its file being written.
  void MarkModified() { SetModified(true); }
  // Whether the open project is the one the start's options named or created: only that
  // project takes the options into its file when it is saved.
  bool IsFromCommandLine() const { return m_IsFromCommandLine; }
  // Marks the project at the path (empty for an untitled one) as the options' project:
  // it becomes the open project's mark when it is opened or created next, and any other
  // project opened or created later is saved as itself.
  void SetFromCommandLine(const QString& sPath);
  QString GetPendingPath() const { return m_sPendingPath; }

signals:
  void ModifiedChanged(bool Modified);
  void AboutToOpen(QString FilePath);
  void AboutToClose(QString FilePath);
  void Opened(QString FilePath);
  void Closed(QString FilePath);

public slots:
  void OnOpenTimeout();

private:
  CProject();
  void SetModified(bool IsModified);
  bool WriteScript(const QString& sPath, const QString& sText);

  CTimer* m_pOpenTimer = nullptr;
  bool m_IsValid = false;
  bool m_IsModified = false;
  void TakeCommandLineMark(const QString& sPath);

  bool m_IsFromCommandLine = false;
  bool m_IsCommandLineMarkPending = false;
  QString m_sCommandLinePath;
  QSet<U32> m_ReportedTexts;
  QString m_sPendingPath;
  QStringList m_Warnings;
  QStringList m_SvdFiles;
  QString m_sProgramFile;
  QDateTime m_ProgramFileTime;
  QString m_sCoreSupportFile;
};

QStringList PROJECT_CollectWarnings();
int PROJECT_CountNewWarnings();
QStringList PROJECT_FindDuplicateCommands();

QString PROJECT_GetFilePath();
QString PROJECT_GetDirectory();
// The per-user file of a project file: the path up to and including its last ".", then
// "tdebug.user", also when that dot lies in a folder name (a project file without an
// extension in a folder "my.dir" has the user file "my.tdebug.user" beside that folder).
// Null for a path without any ".".
QString PROJECT_GetUserFileName(const QString& sProjectPath);
// The probe library's settings file beside the project (the project file's extension
// replaced by "trilo"), or null when there is none.
QString PROJECT_GetProbeSettingsFile();
bool PROJECT_ContainsText(const QString& sText);
QString PROJECT_ShowSaveAsDialog();
