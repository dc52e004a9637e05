// The main window's side of projects: the first project after the first show, the
// dispatch of a path to the project, program-file or document road, opening, creating
// and closing projects, and the two wrappers through which project-script code runs.
// Also the services that the lower layers ask of the main window, registered once at
// construction.

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutexLocker>

#include "base/MessageCatalog.h"
#include "base/CommandLine.h"
#include "base/FilesAndPaths.h"
#include "debuginfo/ElfReader.h"
#include "gui/Dialog.h"
#include "gui/DockWindow.h"
#include "base/Log.h"
#include "base/SysVars.h"
#include "commands/ActionRegistry.h"
#include "commands/ScriptBindings.h"
#include "commands/ScriptHooks.h"
#include "commands/ScriptHost.h"
#include "commands/ScriptWaits.h"
#include "debuginfo/DataFileLoader.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "dialogs/connection/DeviceSelectionDialog.h"
#include "dialogs/SnapshotDialog.h"
#include "dialogs/SnapshotHost.h"
#include "expr/CTypeDesc.h"
#include "expr/CallStack.h"
#include "expr/DeviceUnwindTarget.h"
#include "expr/UnwindRegTable.h"
#include "expr/ExprEval.h"
#include "debuginfo/SourceFiles.h"
#include "gui/MessageBox.h"
#include "gui/ProjectWizard.h"
#include "gui/StatusBar.h"
#include "gui/Theme.h"
#include "gui/WelcomeScreen.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowSettingsServices.h"
#include "mainwindow/WindowActionIds.h"
#include "views/source/SourceWindow.h"
#include "mainwindow/CommandSlotArgs.h"
#include "project/Project.h"
#include "project/ProjectHost.h"
#include "project/ProjectScriptEdit.h"
#include "script/plugins/JavaScriptManager.h"
#include "script/plugins/RtosPluginHost.h"
#include "target/CodeAnalysisHooks.h"
#include "target/CoreLayer.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "target/Device.h"
#include "target/ProbeInfo.h"
#include "views/memory/MemoryUsageWindow.h"
#include "views/source/FileFinder.h"
#include "views/source/SourceServices.h"
#include "views/registers/RegisterServices.h"
#include "views/registers/RegisterWindow.h"
#include "views/trace/InstrTraceWindow.h"

using namespace MainWindowIds;

namespace {

enum : int {
  MSG_FILE_NOT_FOUND = 38,
  MSG_SCRIPT_FAILURE = 77,
  MSG_PROGRAM_FILE_NOT_FOUND = 78,
  MSG_DEFAULT_CPU_SVD = 109,
};

constexpr int ID_PROJECT_ADD_SVD_FILE = 126;

CDevice* Device() { return CDevice::GetInstance(); }

// The device's connection configuration back to its defaults, before a project sets its own.
void ResetDeviceConfiguration() {
  CDevice* pDevice = Device();
  pDevice->ResetConfigToDefault();
  pDevice->InitState();
}

void ResetSessionVariables() {
  SYSVAR_SetFromText(&SysVarTable[VAR_BREAK_AT_THIS_SYMBOL], "main", false);
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_SOURCE], 0, false);
}

// The program counter and the location pieces of the selected call frame.
U64 SelectedFramePc() {
  const CCallFrame* pFrame = CCallStack::GetInstance()->GetSelectedFrame();
  return pFrame != nullptr && pFrame->IsUsable() ? pFrame->PC : ~0ull;
}

ELF_SYM_LOC_PIECE EvalPieceInSelectedFrame(const ELF_SYM_LOC_PIECE& Piece) {
  CCallFrame* pFrame = CCallStack::GetInstance()->GetSelectedFrame();
  return pFrame != nullptr && pFrame->IsUsable() ? pFrame->EvalRegister(Piece) : Piece;
}

const ELFWRAP_FRAME_HOOKS s_FrameHooks = {SelectedFramePc, EvalPieceInSelectedFrame};

// The library of a core plug-in that cannot be found, asked for with the file
// selection dialog; it offers the path accepted last time.
QString AskCorePluginPath(const QString& sTitle, const QString& sText) {
  CFileSelectionDialog Dialog(CMainWindow::Exists() ? CMainWindow::GetInstance() : nullptr);
  Dialog.setWindowTitle(sTitle);
  Dialog.GetLabel()->setText(sText);
  Dialog.setWindowIcon(GUI_GetIcon(QStringLiteral("exclamation.png")));
  return Dialog.exec() == QDialog::Accepted ? Dialog.GetFilePath() : QString();
}

void OnSnapshotLoaded() {
  if (CMainWindow::Exists()) {
    emit CMainWindow::GetInstance()->SessionFileLoaded();
  }
}

void StartFileProgress(const QString& sText, U64 Max) {
  CStatusBar::CbStartProgress(0, static_cast<int>(qMin<U64>(Max, 0x7fffffff)), sText);
}
void SetFileProgress(U64 Value) { CStatusBar::CbSetProgressValue(static_cast<int>(qMin<U64>(Value, 0x7fffffff))); }
const DATAFILE_PROGRESS_HOOK s_FileProgress = {StartFileProgress, SetFileProgress, CStatusBar::CbEndProgress};

// The core support layer sets up the unwinder's register table for each core and
// hands its first row to the core plug-in; it keeps the program image of the symbol
// database. The unwinder reads the target through the device and its data manager;
// type sizes come from the core plug-in.
void RegisterCoreHooks() {
  CORE_REG_TABLE_HOOKS Hooks{};
  Hooks.pfInit = CORE_InitRegTable;
  Hooks.pfGetRow0 = [](void** ppRow) {
    if (CORE_AllocRegTableCell(0, 0) != 0) {
      return -1;
    }
    *ppRow = CORE_GetRegTableCell(0, 0);
    return 0;
  };
  Hooks.pfFree = CORE_FreeRegTable;
  CORE_SetRegTableHooks(Hooks);
  CORE_InstallProgramImageProvider();
  CORE_InstallCodeAnalysisHooks();
  UNWIND_UseDeviceTarget();
  CTYPE_SetBaseTypeQuery(CORE_GetBaseTypeInfo);
  CCallStack::GetInstance();  // listens from the start: gives each step the return address of the top frame
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Services for the lower layers

void CMainWindow::RegisterServices() {
  RegisterCoreHooks();
  // Project scripts reach the commands through their bindings and the device.
  BIND_RegisterScriptBindings();
  WexAPI::SCRIPT_UseDeviceObject();
  SRCVIEW_RegisterServices();
  DEVICESEL_RegisterWithProjectWizard();
  WIZARD_SetCorePluginInit([this](U32 CoreId) { InitCoreSupportPlugin(CoreId, true); });
  COREHOST_SetAskPathFunc(AskCorePluginPath);
  ELFWRAP_SetFrameHooks(&s_FrameHooks);
  DATAFILE_SetProgressHook(&s_FileProgress);
  SNAPSHOT_InstallHost();
  SNAPSHOT_SetLoadedNotifier(OnSnapshotLoaded);
  PROJECT_HOST Host = PROJECT_GetHost();
  Host.pfHasSymbol = [](const QString& sName) { return EXPR_Evaluate(sName).GetAddress() != ~0ull; };
  Host.pfIsProgramOpen = []() { return ELF_GetProgramFile() != nullptr; };
  Host.pfIsCorePluginLoaded = []() { return COREHOST_IsLoaded(); };
  Host.pfIsProgramCompatible = []() {
    const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
    const QString sPath = CProject::GetInstance()->GetProgramFile();
    QFile File(sPath);
    if (pApi == nullptr || pApi->pfCheckElfHeader == nullptr || !File.open(QIODevice::ReadOnly)) {
      return true;
    }
    const QByteArray Header = File.read(52);
    return Header.size() == 52 && pApi->pfCheckElfHeader(52, reinterpret_cast<const U8*>(Header.constData())) == 0;
  };
  Host.pfGetProgramByteOrder = [](int* pDataBigEndian, int* pInstBigEndian) {
    ELF_FILE* pFile = ELF_GetProgramFile();
    if (pFile == nullptr) {
      return false;
    }
    const int Encoding = ELF_GetDataEncoding(pFile);
    *pDataBigEndian = Encoding == 1 ? 1 : 0;
    *pInstBigEndian = CORE_IsProgramBigEndian() ? 1 : 0;
    return true;
  };
  PROJECT_SetHost(Host);
  MAINWIN_RegisterPluginServices();
  REGWIN_InstallServices();
  CRegisterWindow::SetWindowListQuery([this] { return m_aRegisterWindows; });
}

// ---------------------------------------------------------------------------------------
// First project

void CMainWindow::OpenFirstProject() {
  const QString sFirst = APP_GetOptions().sFirstArgument;
  if (!sFirst.isEmpty() && FILE_MatchesPatterns(sFirst, QStringLiteral("*.tdebug"))) {
    ACTION_Perform(ID_FILE_OPEN, sFirst);
  } else if (!APP_GetOptions().sDevice.isEmpty()) {
    CreateProjectFromCmdLine();
  } else if (m_aRecentProjects.isEmpty()) {
    StartEmptyProject();
    OnActionFileNewProjectWizardTriggered();
  } else if (MAINWIN_GetVarValue(PREF_START_WITH_MOST_RECENT_PROJ) != 0) {
    ACTION_Perform(ID_FILE_OPEN, m_aRecentProjects.first());
  } else {
    CWelcomeScreen Screen(this);
    Screen.Init();
    Screen.ConnectSignals();
    QList<QAction*> aActions;
    for (const QString& sPath : m_aRecentProjects) {
      aActions << new QAction(sPath, &Screen);
    }
    Screen.SetRecentProjects(aActions);
    Screen.ApplyFont(GUI_GetFont(FONT_APP));
    Screen.exec();
    switch (Screen.GetChoice()) {
      case 0: ACTION_Perform(ID_FILE_NEW_PROJECT); break;
      case 1:
        StartEmptyProject();
        ACTION_Perform(ID_FILE_NEW_PROJECT_WIZARD);
        break;
      case 2: ShowOpenProjectDialog(); break;
      case 3: ACTION_Perform(ID_FILE_OPEN, Screen.GetChosenProject()); break;
      default: break;
    }
  }
  OnSideBarStateChanged();
  ACTION_ReportUnlinkedActions();
}

// ---------------------------------------------------------------------------------------
// Paths, projects

void CMainWindow::OpenFile(const QString& sFileName) {
  if (sFileName.isEmpty() || !QFileInfo(sFileName).isFile()) {
    return;
  }
  if (FILE_IsProjectFile(sFileName)) {
    OpenProject(sFileName);
  } else if (FILE_IsProgramFile(sFileName)) {
    OpenProgramFile(sFileName);
  } else if (!QFileInfo(sFileName).suffix().isEmpty() || ELFWRAP_GetSrcFileId(sFileName) != ~0u) {
    CSourceWindow::GetInstance()->Open(sFileName, DOC_OPEN_FRONT, -1, QPoint(0, 0));
  } else {
    // A file without an extension that the program does not know: the user says what it is.
    const int Answer = MSGBOX_AskOpenFileAs(sFileName);
    if (Answer == 1) {
      CSourceWindow::GetInstance()->Open(sFileName, DOC_OPEN_FRONT, -1, QPoint(0, 0));
    } else if (Answer == 2) {
      ACTION_SuppressEcho(ID_FILE_OPEN);
    } else {
      OpenProgramFile(sFileName);
    }
  }
}

void CMainWindow::ShowOpenProjectDialog() {
  const QString sPath = QFileDialog::getOpenFileName(
      this, QStringLiteral("Open File"), m_sDefaultOpenDir,
      FILE_GetProjectFileFilter() + QStringLiteral(";;") + FILE_GetAllFilesFilter());
  if (sPath.isEmpty()) {
    return;
  }
  m_sDefaultOpenDir = QFileInfo(sPath).absolutePath();
  ACTION_SetArgValues(ID_FILE_OPEN, sPath);
  ACTION_Trigger(ID_FILE_OPEN);
}

void CMainWindow::OpenProject(const QString& sFileName) {
  if (sFileName.isEmpty() || !QFileInfo(sFileName).isFile()) {
    return;
  }
  if (Device()->IsConnected()) {
    if (MSGBOX_AskCloseSession() == 1) {
      DisconnectTarget();
      m_sPendingProjectPath = sFileName;
      m_AfterDisconnectAction = AFTER_DISCONNECT_OPEN_PROJECT;
    }
    return;
  }
  if (QuerySaveModified() == 2) {
    return;
  }
  CProject* pProject = CProject::GetInstance();
  pProject->Close();
  OpenProgramFile(QString());
  pProject->Open(sFileName);
}

void CMainWindow::OnProjectFileOpened(const QString& sFileName) {
  // Until it has been read, the project's user file is not this session's to write.
  m_IsUserFileUnread = true;
  AddRecentProject(QString(), sFileName);
  UpdateActions();
  UpdateWindowTitle();
  if (SCRIPT_IsScriptFailed() || !CProject::GetInstance()->IsValid()) {
    if (QFileInfo(sFileName).isFile()) {
      char acText[MSG_TEXT_SIZE];
      ACTION_ReportError(ID_FILE_OPEN, QString::fromUtf8(MSG_Format(MSG_SCRIPT_FAILURE, acText, sizeof(acText),
                                                                    SCRIPT_GetLastErrorText().toUtf8().constData())));
      ShowConsole(true);
    }
    return;
  }
  ResetDeviceConfiguration();
  // The probe settings beside the project apply on top of the defaults.
  const QString sProbeSettings = PROJECT_GetProbeSettingsFile();
  if (!sProbeSettings.isEmpty() && QFileInfo(sProbeSettings).isFile()) {
    Device()->SetConfigParamStrAsync(DCP_SCRIPT_FILE, sProbeSettings.toUtf8().constData());
  }
  ResetSessionVariables();
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_OVERRIDE_TIMINGS],
                  PROJECT_ContainsText(QStringLiteral("Project.SetTraceTiming")) ? 1 : 0, false);
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_FILE_ENABLED],
                  PROJECT_ContainsText(QStringLiteral("Project.SetTraceFile")) ? 1 : 0, false);
  RunScriptHook(HOOK_ON_PROJECT_LOAD);
  if (m_IsClosing != 0) {
    return;  // the project's own script closed the program (File.Exit): the project is gone
  }
  // A project the user rejects over its warnings gets nothing more of this project.
  if (ShowProjectWarnings(true) < 0) {
    StartEmptyProject();
    return;
  }
  LoadDefaultCpuSvd();
  // The snapshot dialog starts from the project's defaults; the user file's selections
  // then replace them.
  CSnapshotDialog::GetInstance(this)->OnProjectFileOpened();
  ReadSessionFile(PROJECT_GetUserFileName(sFileName));
  m_IsUserFileUnread = false;
  OnSideBarStateChanged();
  UpdateActions();
  UpdateWindowTitle();
}

// The memory map loses the project's segments with the program's regions; the program is
// closed after the project and the next one builds its regions when it opens.
void CMainWindow::OnProjectFileClosed(const QString& sFileName) {
  (void)sFileName;
  COREHOST_SetProjectPluginPath(QString());
  if (auto* pMemoryUsage = qobject_cast<CMemoryUsageWindow*>(m_pMemoryUsageWindow)) {
    pMemoryUsage->Clear();
  }
  OSPLUGIN_Unload(OSPLUGIN_KIND_RTOS);
  OSPLUGIN_ForgetLibraries();
  CJavaScriptManager::GetInstance()->UnloadAll();
  UpdateActions();
}

// The trace of the closing project goes first, open windows or not: the store would
// otherwise fill the Instruction Trace and Timeline windows again once the next program
// opens. A project whose user file was never read (a script that failed, a project
// rejected over its warnings) leaves that file as it is: writing would replace its
// windows, documents and breakpoints by those of the session before.
void CMainWindow::OnProjectAboutToClose(const QString& sFileName) {
  if (auto* pInstrTrace = qobject_cast<CInstrTraceWindow*>(m_pInstrTraceWindow)) {
    pInstrTrace->ClearData();
  }
  if (m_pTimelineWindow != nullptr) {
    m_pTimelineWindow->Clear();
  }
  if (m_IsUserFileUnread) {
    return;
  }
  WriteSessionFile(PROJECT_GetUserFileName(sFileName));
}

// A project that names no CPU register description gets the one of the device's core, added
// as Project.AddSvdFile adds a file, so that the registers are known to every window and saved
// with a snapshot.
void CMainWindow::LoadDefaultCpuSvd() {
  auto* pRegisters = qobject_cast<CRegisterWindow*>(GetRegisterWindow(0));
  if (pRegisters == nullptr || pRegisters->HasCpuSvdFile()) {
    return;
  }
  const QString sPath = pRegisters->GetCpuSVDFileForCore(static_cast<int>(Device()->GetCoreId()));
  if (sPath.isEmpty()) {
    return;
  }
  char acText[MSG_TEXT_SIZE];
  LogWarning(QString::fromUtf8(MSG_Format(MSG_DEFAULT_CPU_SVD, acText, sizeof(acText), sPath.toUtf8().constData())));
  ACTION_SetArgValues(ID_PROJECT_ADD_SVD_FILE, sPath);
  ACTION_Trigger(ID_PROJECT_ADD_SVD_FILE);
}

void CMainWindow::CreateProject(const QString& sFilePath, const QStringList& aCommands, bool AllowDialogs) {
  if (Device()->IsConnected()) {
    LogError(QStringLiteral("Attempt to create a project while the debug session is running was canceled"));
    return;
  }
  if (AllowDialogs && QuerySaveDocuments() == 2) {
    return;
  }
  CProject* pProject = CProject::GetInstance();
  pProject->Close();
  m_IsUserFileUnread = false;
  // The path macros name the new project's folder while its lines run, before the
  // project file is written (both empty for an untitled project).
  SCRIPT_RememberProjectFile(sFilePath, 0);
  ResetSessionVariables();
  ResetDeviceConfiguration();
  OpenProgramFile(QString());
  pProject->CreateFromCommands(aCommands);
  // An empty project has no settings to warn about: checking it would only replace it
  // by another empty one.
  if (!aCommands.isEmpty() && ShowProjectWarnings(AllowDialogs) < 0) {
    pProject->Close();  // rejected: it is replaced without being offered for saving
    StartEmptyProject();
    return;
  }
  LoadDefaultCpuSvd();
  UpdateActions();
  UpdateWindowTitle();
}

void CMainWindow::OnProjectWizardFinished(QStringList& aCommands) { CreateProject(QString(), aCommands, true); }

bool CMainWindow::CreateProjectFromCmdLine() {
  const CMD_LINE_OPTIONS Options = APP_GetOptions();
  U32 CoreId = 0;
  if (GetDeviceInfo(Options.sDevice.toUtf8().constData(), &CoreId) == 0) {
    InitCoreSupportPlugin(CoreId, true);
  }
  QStringList aLines;
  CProject* pProject = CProject::GetInstance();
  if (!pProject->CreateFromCommandLine(Options, aLines)) {
    return false;
  }
  pProject->SetFromCommandLine(Options.sProjectFile);
  if (!Options.sProjectFile.isEmpty() && QFileInfo(Options.sProjectFile).isFile()) {
    // The options win over the project's own settings: they are written into the file
    // before it opens, so that a later start with the same options finds them there.
    PROJECT_MergeOptionLines(Options.sProjectFile, aLines);
    OpenProject(Options.sProjectFile);
  } else {
    CreateProject(Options.sProjectFile, aLines, false);
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Project script code

int CMainWindow::RunScriptHook(int HookId) {
  const QString sName = SCRIPT_GetHookName(HookId);
  if (m_IsClosing != 0) {
    LogWarning(QStringLiteral("Not executing script function: ") + sName + QStringLiteral(". Project is about to close"));
    return -1;
  }
  LogToFileOnly(QStringLiteral("Executing script function: ") + sName);
  CProject* pProject = CProject::GetInstance();
  const int Result = SCRIPT_CallHook(HookId);
  if (SCRIPT_IsScriptFailed()) {
    pProject->ReportScriptError();
  }
  return Result;
}

int CMainWindow::RunScriptFunction(const QString& sName) {
  if (m_IsClosing != 0) {
    LogWarning(QStringLiteral("Not executing script function: ") + sName + QStringLiteral(". Project is about to close"));
    return -1;
  }
  LogToFileOnly(QStringLiteral("Executing script function: ") + sName);
  I64 Result = 0;
  const int r = SCRIPT_CallFunction(sName, -1, 0, nullptr, &Result);
  if (SCRIPT_IsScriptFailed()) {
    CProject::GetInstance()->ReportScriptError();
  }
  return r < 0 ? r : static_cast<int>(Result);
}

// ---------------------------------------------------------------------------------------
// File commands the project road needs

void CMainWindow::OnActionFileOpenTriggered() {
  // The error text read after the open must be this run's; the result stays as it is,
  // so that a successful open returns 0.
  if (QAction* pAction = ACTION_GetQAction(ID_FILE_OPEN)) {
    pAction->setWhatsThis(QString());
  }
  if (!ACTION_CheckArgCount(ID_FILE_OPEN, 0)) {
    return;
  }
  QString sPath = ACTION_GetSingleArg(ID_FILE_OPEN);
  if (sPath.isEmpty()) {
    m_ProgramOpenFlags |= PROGRAM_OPEN_BY_USER;
    sPath = QFileDialog::getOpenFileName(this, QStringLiteral("Open File"), m_sDefaultOpenDir, FILE_GetAllFilesFilter());
    if (sPath.isEmpty()) {
      ACTION_SuppressEcho(ID_FILE_OPEN);
      return;
    }
    m_sDefaultOpenDir = QFileInfo(sPath).absolutePath();
    ACTION_SetArgValues(ID_FILE_OPEN, sPath);
  }
  if (!QFileInfo(sPath).isFile()) {
    const QString sResolved = CFileFinder::GetInstance()->ResolvePath(sPath);
    if (!sResolved.isEmpty()) {
      sPath = sResolved;
    }
  }
  if (!QFileInfo(sPath).isFile()) {
    // The log keeps the missing path; a missing program file is a project warning too,
    // naming the file where it was looked for.
    QString sMessage = MAINWIN_MsgText(MSG_FILE_NOT_FOUND);
    if (sMessage.endsWith(QLatin1Char('.'))) {
      sMessage.chop(1);
    }
    LogError(sMessage + QStringLiteral(": ") + sPath);
    if (FILE_IsProgramFile(sPath)) {
      const QString sExpanded = CFileFinder::GetInstance()->ExpandPath(sPath);
      CProject::GetInstance()->AddWarning(MAINWIN_FormatMsg(MSG_PROGRAM_FILE_NOT_FOUND, {sExpanded}));
    }
    if (SCRIPT_GetRunningFunctionId() == HOOK_ON_PROJECT_LOAD) {
      ACTION_SuppressEcho(ID_FILE_OPEN);
    } else {
      MAINWIN_ReportMsg(ID_FILE_OPEN, MSG_FILE_NOT_FOUND, sPath);
    }
    return;
  }
  if (SCRIPT_GetRunningFunctionId() == -1 && SCRIPT_GetCallLevel() == 0) {
    m_ProgramOpenFlags |= PROGRAM_OPEN_BY_USER;
  }
  OpenFile(sPath);
  if (ACTION_GetErrorText(ID_FILE_OPEN).isEmpty()) {
    ACTION_SetArgValues(ID_FILE_OPEN, sPath);
  }
}

// A new project needs the session closed: the user is asked first, and on Yes the
// session stops here, before any page of a wizard is filled in.
bool CMainWindow::CloseSessionForNewProject(int ActionId) {
  if (!Device()->IsConnected()) {
    return true;
  }
  if (MSGBOX_AskCloseSession() != 1) {
    ACTION_SuppressEcho(ActionId);
    return false;
  }
  OnActionDebugStopTriggered();
  QElapsedTimer Timer;
  Timer.start();
  while (Device()->IsConnected() && Timer.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  if (Device()->IsConnected()) {
    LogError(QStringLiteral("Attempt to create a project while the debug session is running was canceled"));
    return false;
  }
  return true;
}

void CMainWindow::OnActionFileNewProjectTriggered() {
  if (ACTION_CheckArgCount(ID_FILE_NEW_PROJECT, -1)) {
    StartEmptyProject();
  }
}

// Closes the session (when the user agrees) and the project and starts an empty,
// untitled project without a program file. The connection settings, the break-at
// symbol and the trace source stay as they are: the new project starts from them.
void CMainWindow::StartEmptyProject() {
  if (!CloseSessionForNewProject(ID_FILE_NEW_PROJECT)) {
    return;
  }
  if (QuerySaveModified() == 2) {
    ACTION_SuppressEcho(ID_FILE_NEW_PROJECT);
    return;
  }
  CProject* pProject = CProject::GetInstance();
  pProject->Close();
  m_IsUserFileUnread = false;  // an untitled project has no user file to keep
  pProject->CreateFromCommands({});
  OpenProgramFile(QString());
  UpdateWindowTitle();
  UpdateActions();
}

void CMainWindow::OnActionFileNewProjectWizardTriggered() {
  if (!ACTION_CheckArgCount(ID_FILE_NEW_PROJECT_WIZARD, -1) || !CloseSessionForNewProject(ID_FILE_NEW_PROJECT_WIZARD)) {
    return;
  }
  CProjectWizard Wizard(this);
  connect(&Wizard, &CProjectWizard::Finished, this, &CMainWindow::OnProjectWizardFinished);
  Wizard.exec();
}

