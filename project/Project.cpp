/*
 * Holds the one open project: its validity, its modified flag, its program and SVD files, and the
 * warnings about it. Open only notes the path; a timer then waits until no script function runs
 * before ProjectLoadNow closes the old project and loads the new script. Save writes the script
 * text, brought up to date from edits, command line or device configuration, and goes back to the
 * former path and hash when that fails. The free functions collect warnings from the script, the
 * device and the optional host hooks, and look up files beside the project.
 */
#include "project/Project.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include "base/FilesAndPaths.h"
#include "base/Log.h"
#include "base/MessageCatalog.h"
#include "base/TextUtils.h"
#include "base/Timer.h"
#include "commands/ActionRegistry.h"
#include "commands/CommandTable.h"
#include "commands/CommandText.h"
#include "commands/ProjectFileText.h"
#include "commands/ScriptConstants.h"
#include "commands/ScriptHost.h"
#include "project/ProjectHost.h"
#include "project/ProjectScriptEdit.h"
#include "target/Device.h"

namespace {

constexpr int OPEN_INTERVAL_MS = 10;
constexpr int MSG_BAD_ELF_FOR_TARGET = 11;
constexpr int MSG_DATA_ENDIAN = 12;
constexpr int MSG_INST_ENDIAN = 13;
constexpr int MSG_FILE_NOT_FOUND = 38;
constexpr int MSG_SCRIPT_FAILURE = 77;
constexpr int MSG_NO_CORE_PLUGIN = 79;
constexpr int MSG_UNKNOWN_DEVICE = 80;
constexpr int MSG_NO_CPU_SVD = 81;
constexpr int MSG_NO_DEVICE = 82;
constexpr int MSG_XELOS_NOT_AWARE = 110;
constexpr int MSG_FREERTOS_NOT_AWARE = 111;
constexpr int MSG_COMMAND_TWICE = 112;
constexpr int MSG_TEXT_BUF_SIZE = 4096;
constexpr int HOST_IF_USB = 1;
constexpr int HOST_IF_IP = 2;

const char* const ProjectExtension = "tdebug";

// A catalogue message with one text argument.
QString MessageWithText(int Id, const QString& sArg) {
  char acBuf[MSG_TEXT_BUF_SIZE];
  return QString::fromUtf8(MSG_Format(Id, acBuf, sizeof(acBuf), TEXT_ToCString(sArg)));
}

QString HostIFText(int HostIF) {
  switch (HostIF) {
    case HOST_IF_USB: return QStringLiteral("USB");
    case HOST_IF_IP: return QStringLiteral("IP");
    default: return QString();
  }
}

QString TargetIFText(int TargetIF) {
  switch (TargetIF) {
    case 0: return QStringLiteral("JTAG");
    case 1: return QStringLiteral("SWD");
    case 3: return QStringLiteral("FINE");
    case 7: return QStringLiteral("cJTAG");
    default: return QString();
  }
}

// Either sign is enough: a function id other than -1, or a call level that is not back to 0. The
// open timer waits for both to clear, since a load would replace the script under a running
// function.
bool IsScriptFunctionRunning() { return SCRIPT_GetRunningFunctionId() != -1 || SCRIPT_GetCallLevel() != 0; }

// Stops the loaded script: no further script function starts until a new script is loaded.
void StopScript() { SCRIPT_SetClosing(true); }

// The file-name part's extension position in a path, or -1 when the file name has none.
int ExtensionDot(const QString& sPath) {
  // A dot counts only behind the last separator: in "/a.b/c" the dot is at 2 and the separator at
  // 4, so the answer is -1, while "/a/c.x" gives 4.
  const int Dot = int(sPath.lastIndexOf(QLatin1Char('.')));
  const int Separator = int(qMax(sPath.lastIndexOf(QLatin1Char('/')), sPath.lastIndexOf(QLatin1Char('\\'))));
  return Dot > Separator ? Dot : -1;
}

bool HasProjectExtension(const QString& sPath) {
  const int Dot = ExtensionDot(sPath);
  return Dot >= 0 && sPath.mid(Dot + 1).compare(QLatin1String(ProjectExtension), Qt::CaseInsensitive) == 0;
}

// The text of the project file's OnProjectLoad body without comments.
QString MaskedBody(const QString& sText, bool* pOk) {
  int Start = 0;
  int End = 0;
  *pOk = FindScriptFunctionBody(sText, &Start, &End);
  return *pOk ? PROJECT_MaskComments(sText.mid(Start, qMax(0, End - Start))) : QString();
}

// Two paths of one project file; two empty paths stand for one untitled project.
bool IsSamePath(const QString& sA, const QString& sB) {
  if (sA.isEmpty() || sB.isEmpty()) {
    return sA.isEmpty() && sB.isEmpty();
  }
  const QFileInfo A(sA);
  const QFileInfo B(sB);
  // canonicalFilePath is empty for a file that does not exist, so without the test two different
  // missing files would count as the same. It also resolves symbolic links, which absoluteFilePath
  // leaves alone.
  return A.absoluteFilePath() == B.absoluteFilePath() || (A.exists() && A.canonicalFilePath() == B.canonicalFilePath());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The object

CProject::CProject() {
  m_pOpenTimer = new CTimer(this);
  m_pOpenTimer->setInterval(OPEN_INTERVAL_MS);
  connect(m_pOpenTimer, &QTimer::timeout, this, &CProject::OnOpenTimeout);
}

CProject* CProject::GetInstance() {
  static CProject* s_pProject = new CProject();
  return s_pProject;
}

// Blocked signals hold back the flag as well as the signal, so m_IsModified does not change
// without its listeners hearing of it. The signal is sent even when the value stays the same.
void CProject::SetModified(bool IsModified) {
  if (signalsBlocked()) {
    return;
  }
  m_IsModified = IsModified;
  emit ModifiedChanged(IsModified);
}

// Returns before the project is loaded. Stopping the script first lets no further function start,
// so the wait in OnOpenTimeout can end; a second call before the load replaces the pending path.
void CProject::Open(const QString& sPath) {
  StopScript();
  emit AboutToOpen(sPath);
  m_sPendingPath = sPath;
  m_pOpenTimer->start();
}

void CProject::OnOpenTimeout() {
  if (m_sPendingPath.isEmpty() || IsScriptFunctionRunning()) {
    return;
  }
  m_pOpenTimer->stop();
  const QString sPath = m_sPendingPath;
  ProjectLoadNow(sPath);
  m_sPendingPath.clear();
}

void CProject::SetFromCommandLine(const QString& sPath) {
  m_IsCommandLineMarkPending = true;
  m_sCommandLinePath = sPath;
}

// The mark is used up by the first project that is loaded or created, whether or not the path
// fits, so a project opened later does not pass for the one from the command line. An untitled
// project fits when the marked path is empty too.
void CProject::TakeCommandLineMark(const QString& sPath) {
  m_IsFromCommandLine = m_IsCommandLineMarkPending && IsSamePath(sPath, m_sCommandLinePath);
  m_IsCommandLineMarkPending = false;
}

void CProject::ProjectLoadNow(const QString& sPath) {
  // Only an existing file makes the old project close; with a missing one Close is not reached and
  // a pending command-line mark stays pending.
  if (QFileInfo(sPath).isFile()) {
    Close();
    TakeCommandLineMark(sPath);
    if (SCRIPT_LoadProjectFile(sPath) < 0) {
      ReportScriptError();
      m_IsValid = false;
    } else {
      m_IsValid = true;
    }
  } else {
    QString sMessage = PROJECT_MessageText(MSG_FILE_NOT_FOUND);
    // The path follows behind a colon, so the full stop of the catalogue text goes first: "X."
    // becomes "X: path".
    if (sMessage.endsWith(QLatin1Char('.'))) {
      sMessage.chop(1);
    }
    LogError(sMessage + QStringLiteral(": ") + sPath);
    m_IsValid = false;
  }
  SetModified(false);
  // Also sent when the load failed, with m_IsValid already set to tell the two apart.
  emit Opened(sPath);
}

// The path is read before the script module forgets it, and AboutToClose goes out while script,
// program and SVD files are still in place. An untitled project is cleared the same way but sends
// neither AboutToClose nor Closed. With nothing open the project counts as valid.
void CProject::Close() {
  m_ReportedTexts.clear();
  m_Warnings.clear();
  const QString sPath = SCRIPT_GetProjectFilePath();
  if (!sPath.isEmpty()) {
    emit AboutToClose(sPath);
  }
  StopScript();
  SCRIPT_RememberProjectFile(QString(), 0);
  SCRIPT_ForgetScriptText();
  PROJECT_ForgetUnwrittenEdits();
  const PROJECT_HOST& Host = PROJECT_GetHost();
  if (Host.pfResetSourceFinder) {
    Host.pfResetSourceFinder();
  }
  SetProgramFile(QString());
  m_sCoreSupportFile.clear();
  ClearSvdFiles();
  SetModified(false);
  m_IsValid = true;
  if (!sPath.isEmpty()) {
    emit Closed(sPath);
  }
}

void CProject::AddWarning(const QString& sText) {
  if (!sText.isEmpty() && !m_Warnings.contains(sText)) {
    m_Warnings << sText;
  }
}

void CProject::AddSvdFile(const QString& sPath) {
  if (sPath.isEmpty()) {
    return;
  }
  m_SvdFiles << sPath;
  const PROJECT_HOST& Host = PROJECT_GetHost();
  if (Host.pfReloadRegisterWindows) {
    Host.pfReloadRegisterWindows();
  }
}

void CProject::ClearSvdFiles() {
  m_SvdFiles.clear();
  const PROJECT_HOST& Host = PROJECT_GetHost();
  if (Host.pfClearRegisterWindows) {
    Host.pfClearRegisterWindows();
  }
}

void CProject::SetProgramFile(const QString& sPath) {
  m_sProgramFile = sPath;
  const QFileInfo Info(sPath);
  m_ProgramFileTime = (!sPath.isEmpty() && Info.exists()) ? Info.lastModified() : QDateTime();
}

bool CProject::WriteScript(const QString& sPath, const QString& sText) {
  if (SCRIPT_WriteProjectFile(sPath, sText) == 0) {
    return true;
  }
  PROJECT_ReportSaveError(QStringLiteral("could not write file ") + sPath);
  return false;
}

bool CProject::Save(const QString& sPath) {
  const QString sCurrent = SCRIPT_GetProjectFilePath();
  const bool CurrentExists = !sCurrent.isEmpty() && QFileInfo(sCurrent).isFile();
  const bool IsSamePath = sCurrent == sPath;
  const size_t CurrentHash = SCRIPT_GetProjectFileHash();
  SCRIPT_RememberProjectFile(sPath, SCRIPT_HashText(SCRIPT_GetScriptText().toUtf8()));
  bool Ok = true;
  QStringList CommandLineLines;
  // CreateFromCommandLine stands last because it logs an error when a required option is missing;
  // it is then not asked for a project that does not qualify. When it answers false, the branches
  // below save the project in the usual way.
  if (m_IsFromCommandLine && HasProjectExtension(sPath) && QFileInfo(sPath).isFile() &&
      CreateFromCommandLine(APP_GetOptions(), CommandLineLines)) {
    Ok = PROJECT_MergeOptionLines(sPath, CommandLineLines);
  } else if (!PROJECT_GetEditedScriptText().isEmpty()) {
    // Saved under another name, an unmodified project is the text of its file; a modified
    // one keeps the lines that were merged into it since.
    if (!IsSamePath && CurrentExists && !m_IsModified) {
      SCRIPT_ParseText(FILE_ReadTextFile(sCurrent));
    }
    if (!CurrentExists) {
      Ok = PROJECT_SaveCommands(ProjectGenerateCommands(true), QString());
    }
    // Saved into its own file, the project keeps what another editor added to the file
    // since it was read: the settings merged since are applied to the file's text again.
    QString sText = PROJECT_GetEditedScriptText();
    if (Ok && IsSamePath && CurrentExists) {
      Ok = PROJECT_GetTextToSave(sPath, &sText);
      // When the merge brought in something from the file, the result is parsed, so that the
      // loaded script and the written text stay the same.
      if (Ok && sText != PROJECT_GetEditedScriptText()) {
        SCRIPT_ParseText(sText);
      }
    }
    Ok = Ok && WriteScript(sPath, sText);
  } else {
    const QString sText = SCRIPT_GenerateProjectText(ProjectGenerateCommands(false), sPath);
    SCRIPT_ParseText(sText);
    Ok = WriteScript(sPath, sText);
  }
  if (!Ok) {
    // Nothing was written: the project stays with the file it came from.
    SCRIPT_RememberProjectFile(sCurrent, CurrentHash);
    return false;
  }
  // Reached only after a successful write, so a failed save keeps the edits for the next try.
  PROJECT_ForgetUnwrittenEdits();
  SetModified(false);
  return true;
}

QStringList CProject::ProjectGenerateCommands(bool OnlyProgram) {
  QStringList Lines;
  if (!OnlyProgram) {
    const DEV_CONFIG& Config = CDevice::GetInstance()->GetConfig();
    Lines << PROJECT_FormatCommandLine(PROJECT_CommandId("Project.SetDevice"), {QString::fromUtf8(Config.acDeviceName)});
    Lines << PROJECT_FormatCommandLine(PROJECT_CommandId("Project.SetHostIF"), {HostIFText(Config.HostIF), QString()});
    Lines << PROJECT_FormatCommandLine(PROJECT_CommandId("Project.SetTargetIF"), {TargetIFText(Config.TargetIF)});
    Lines << PROJECT_FormatCommandLine(PROJECT_CommandId("Project.SetTIFSpeed"),
                                       {QString::fromUtf8(CONST_FormatSpeed(I32(Config.Speed), true))});
    const PROJECT_HOST& Host = PROJECT_GetHost();
    for (const QString& sFile : m_SvdFiles) {
      Lines << PROJECT_FormatCommandLine(PROJECT_CommandId("Project.AddSvdFile"),
                                         {Host.pfCollapseInstallDir ? Host.pfCollapseInstallDir(sFile) : sFile});
    }
  }
  if (!m_sProgramFile.isEmpty()) {
    const QString sDir = SCRIPT_GetProjectDir();
    QString sProgram = m_sProgramFile;
    if (!sDir.isEmpty() && sProgram.startsWith(sDir)) {
      sProgram = QStringLiteral("$(ProjectDir)") + sProgram.mid(sDir.size());
    }
    Lines << PROJECT_FormatCommandLine(PROJECT_CommandId("File.Open"), {sProgram});
    const int SubstituteId = PROJECT_CommandId("Project.AddPathSubstitute");
    Lines << PROJECT_FormatCommandLine(SubstituteId, {sDir, QStringLiteral("$(ProjectDir)")});
    Lines << PROJECT_FormatCommandLine(SubstituteId, {sDir.toLower(), QStringLiteral("$(ProjectDir)")});
  }
  return Lines;
}

// The mark is taken against the path in use, so an untitled project fits a mark with an empty
// path. The hook runs only when the text parsed, and only a failure behind it is reported here.
// The project ends up modified in either case, since its text was just generated and not written
// to a file.
void CProject::CreateFromCommands(const QStringList& Lines) {
  TakeCommandLineMark(SCRIPT_GetProjectFilePath());
  if (SCRIPT_ParseText(SCRIPT_GenerateProjectText(Lines, QString())) == 0) {
    SCRIPT_CallHook(1);
    if (SCRIPT_IsScriptFailed()) {
      ReportScriptError();
    }
  }
  SetModified(true);
}

bool CProject::CreateFromCommandLine(const CMD_LINE_OPTIONS& Options, QStringList& Lines) {
  static const char* const Prefix = "failed to create project from command line arguments: required argument ";
  if (Options.sDevice.isEmpty()) {
    LogError(QLatin1String(Prefix) + QStringLiteral("\"device\" is missing."));
    return false;
  }
  if (Options.sHostIF.isEmpty()) {
    LogError(QLatin1String(Prefix) + QStringLiteral("\"host interface\" is missing."));
    return false;
  }
  if (Options.sTargetIF.isEmpty()) {
    LogError(QLatin1String(Prefix) + QStringLiteral("\"target interface\" is missing."));
    return false;
  }
  // A missing value becomes an empty string that is not null, so it differs from the null QString
  // that the commands without a second argument pass.
  const QString sHostValue = Options.sHostIFValue.isNull() ? QStringLiteral("") : Options.sHostIFValue;
  QStringList Result;
  PROJECT_AddCommandLine(PROJECT_CommandId("Project.SetDevice"), Options.sDevice, QString(), Result);
  PROJECT_AddCommandLine(PROJECT_CommandId("Project.SetHostIF"), Options.sHostIF, sHostValue, Result);
  PROJECT_AddCommandLine(PROJECT_CommandId("Project.SetTargetIF"), Options.sTargetIF, QString(), Result);
  PROJECT_AddCommandLine(PROJECT_CommandId("Project.SetTIFSpeed"), Options.sSpeed, QString(), Result);
  PROJECT_AddCommandLine(PROJECT_CommandId("Project.SetTriloScript"), Options.sTriloScriptFile, QString(), Result);
  PROJECT_AddJtagConfigCommand(Options.sJTAGConfig, Result);
  PROJECT_AddCpuSvdCommand(Options.sDevice, Result);
  PROJECT_AddCommandLine(PROJECT_CommandId("File.Open"), Options.sDataFile, QString(), Result);
  Result.removeAll(QString());
  Lines = Result;
  return true;
}

// Texts that differ only in upper and lower case count as one. The answer is true only when the
// text was logged, which is what PROJECT_CountNewWarnings counts.
bool CProject::ReportOnce(const QString& sText) {
  const U32 Hash = UTIL_HashString(sText.toLower());
  if (m_ReportedTexts.contains(Hash)) {
    return false;
  }
  m_ReportedTexts.insert(Hash);
  LogError(sText);
  return true;
}

bool CProject::ReportScriptError() {
  return ReportOnce(MessageWithText(MSG_SCRIPT_FAILURE, SCRIPT_GetLastErrorText()));
}

// ---------------------------------------------------------------------------------------
// Warnings

QStringList PROJECT_FindDuplicateCommands() {
  bool Ok = false;
  const QString sBody = MaskedBody(SCRIPT_GetScriptText(), &Ok);
  QStringList Reported;
  if (!Ok) {
    return Reported;
  }
  QStringList Names = ACTION_FilterKnownCommands(sBody.split(QLatin1Char('\n')));
  Names.removeAll(QString());
  QHash<QString, int> Counts;
  for (const QString& sName : Names) {
    if (ACTION_GetDescRef(ACTION_FindIdByCommandName(sName)).IsRepeatable) {
      continue;
    }
    // Reported at the second use exactly, so a command used three times is listed once; repeatable
    // ones were passed over above.
    if (++Counts[sName] == 2) {
      Reported << sName;
    }
  }
  return Reported;
}

// Builds the list afresh on each call and logs nothing. The host hooks are optional: a missing one
// counts as "no" or skips its check, except that SVD files are then looked up directly on disk.
QStringList PROJECT_CollectWarnings() {
  const PROJECT_HOST& Host = PROJECT_GetHost();
  CProject* pProject = CProject::GetInstance();
  QStringList Warnings;
  if (SCRIPT_IsScriptFailed() && !SCRIPT_GetLastErrorText().isEmpty()) {
    Warnings << MessageWithText(MSG_SCRIPT_FAILURE, SCRIPT_GetLastErrorText());
  }
  for (const QString& sName : PROJECT_FindDuplicateCommands()) {
    Warnings << MessageWithText(MSG_COMMAND_TWICE, sName);
  }
  const bool IsRtosAware = Host.pfIsRtosAwarenessActive && Host.pfIsRtosAwarenessActive();
  if (!IsRtosAware && Host.pfHasSymbol) {
    if (Host.pfHasSymbol(QStringLiteral("OS_Global"))) {
      Warnings << PROJECT_MessageText(MSG_XELOS_NOT_AWARE);
    }
    if (Host.pfHasSymbol(QStringLiteral("pxCurrentTCB"))) {
      Warnings << PROJECT_MessageText(MSG_FREERTOS_NOT_AWARE);
    }
  }
  const DEV_CONFIG& Config = CDevice::GetInstance()->GetConfig();
  // An index above 0 is a known device. Otherwise a name without an index gives the unknown-device
  // message and an empty name the no-device one, and the checks against the device are skipped.
  if (Config.DeviceIndex > 0) {
    const bool HasCpuSvd = (Host.pfHasCpuSvdFile && Host.pfHasCpuSvdFile()) ||
                           (Host.pfHasDefaultCpuSvdFile && Host.pfHasDefaultCpuSvdFile());
    if (!HasCpuSvd) {
      Warnings << PROJECT_MessageText(MSG_NO_CPU_SVD);
    }
    // Each file not found adds the same text again; PROJECT_CountNewWarnings still logs it once.
    for (const QString& sFile : pProject->GetSvdFiles()) {
      const bool IsFound = Host.pfCanResolveFile ? Host.pfCanResolveFile(sFile) : QFileInfo(sFile).isFile();
      if (!sFile.isEmpty() && !IsFound) {
        Warnings << PROJECT_MessageText(MSG_NO_CPU_SVD);
      }
    }
    const bool IsPluginLoaded = Host.pfIsCorePluginLoaded && Host.pfIsCorePluginLoaded();
    if (!IsPluginLoaded) {
      Warnings << PROJECT_MessageText(MSG_NO_CORE_PLUGIN);
    }
    if (Host.pfIsProgramOpen && Host.pfIsProgramOpen()) {
      // Without the core plugin no program counts as compatible, so an open program then gives
      // both MSG_NO_CORE_PLUGIN and MSG_BAD_ELF_FOR_TARGET.
      if (!(IsPluginLoaded && Host.pfIsProgramCompatible && Host.pfIsProgramCompatible())) {
        Warnings << PROJECT_MessageText(MSG_BAD_ELF_FOR_TARGET);
      }
      int DataBig = 0;
      int InstBig = 0;
      if (Host.pfGetProgramByteOrder && Host.pfGetProgramByteOrder(&DataBig, &InstBig)) {
        // Data and instructions are compared apart, as a program may differ in one only: with
        // Config.Endian 0, DataBig 1 and InstBig 0 give just the data message.
        if (DataBig != Config.Endian) {
          Warnings << PROJECT_MessageText(MSG_DATA_ENDIAN);
        }
        if (InstBig != Config.Endian) {
          Warnings << PROJECT_MessageText(MSG_INST_ENDIAN);
        }
      }
    }
  } else if (Config.acDeviceName[0] != 0) {
    Warnings << MessageWithText(MSG_UNKNOWN_DEVICE, QString::fromUtf8(Config.acDeviceName));
  } else {
    Warnings << PROJECT_MessageText(MSG_NO_DEVICE);
  }
  return Warnings + pProject->GetWarnings();
}

// Logs as it counts. A second call with the same warnings returns 0, until Close clears what was
// reported.
int PROJECT_CountNewWarnings() {
  int Count = 0;
  for (const QString& sWarning : PROJECT_CollectWarnings()) {
    if (CProject::GetInstance()->ReportOnce(sWarning)) {
      ++Count;
    }
  }
  return Count;
}

// ---------------------------------------------------------------------------------------
// Files beside the project

QString PROJECT_GetFilePath() { return SCRIPT_GetProjectFilePath(); }
QString PROJECT_GetDirectory() { return SCRIPT_GetProjectDir(); }

QString PROJECT_GetUserFileName(const QString& sProjectPath) {
  const int Dot = int(sProjectPath.lastIndexOf(QLatin1Char('.')));
  if (Dot < 0) {
    return QString();
  }
  // The dot is kept and the extension replaced: "/w/demo.tdebug" gives "/w/demo.tdebug.user".
  return sProjectPath.left(Dot + 1) + QStringLiteral("tdebug.user");
}

QString PROJECT_GetProbeSettingsFile() {
  const QString sPath = SCRIPT_GetProjectFilePath();
  const int Dot = ExtensionDot(sPath);
  if (Dot < 0) {
    return QString();
  }
  const QString sSettings = sPath.left(Dot + 1) + QStringLiteral("trilo");
  return QFileInfo(sSettings).isFile() ? sSettings : QString();
}

bool PROJECT_ContainsText(const QString& sText) {
  const QString sPath = SCRIPT_GetProjectFilePath();
  if (sPath.isEmpty() || !QFileInfo(sPath).isFile()) {
    return false;
  }
  // Read from the disk and not masked: edits not yet written are missed, and text in comments is
  // found.
  const QString sFile = FILE_ReadTextFile(sPath);
  int Start = 0;
  int End = 0;
  if (!FindScriptFunctionBody(sFile, &Start, &End)) {
    return false;
  }
  // The search starts at the body, and the first hit decides: if it begins behind the body's end,
  // none begins within.
  const int Pos = int(sFile.indexOf(sText, Start));
  return Pos >= 0 && Pos <= End;
}

// An untitled project starts the dialog in the home directory; a null string comes back when the
// host offers no dialog.
QString PROJECT_ShowSaveAsDialog() {
  const PROJECT_HOST& Host = PROJECT_GetHost();
  if (!Host.pfAskSavePath) {
    return QString();
  }
  const QString sCurrent = SCRIPT_GetProjectFilePath();
  return Host.pfAskSavePath(sCurrent.isEmpty() ? QDir::homePath() : sCurrent);
}

#include "moc_Project.cpp"
