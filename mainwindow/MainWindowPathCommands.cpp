// The Project commands that say where things are and what to load: register
// description files, the source-file finder's root and search folders, aliases and
// path substitutes, the RTOS awareness plug-in (a library or a script), the target
// core support plug-in and the relocation of the program's symbol addresses.


#include "base/FilesAndPaths.h"
#include "base/TextUtils.h"
#include "base/Log.h"
#include "commands/ActionRegistry.h"
#include "debuginfo/SymbolRelocation.h"
#include "mainwindow/CommandSlotArgs.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowSettingsServices.h"
#include "project/Project.h"
#include "script/plugins/JavaScriptManager.h"
#include "script/plugins/RtosPluginHost.h"
#include "target/CorePluginHost.h"
#include "target/Device.h"
#include "views/source/FileFinder.h"
#include "views/source/SourceFilesWindow.h"
#include "views/source/SourceWindow.h"

namespace {

enum PATH_ACTION_IDS : int {
  ID_PROJECT_ADD_SVD_FILE = 126,
  ID_PROJECT_ADD_ROOT_PATH = 137,
  ID_PROJECT_ADD_SEARCH_PATH = 138,
  ID_PROJECT_ADD_FILE_ALIAS = 139,
  ID_PROJECT_ADD_PATH_SUBSTITUTE = 140,
  ID_PROJECT_SET_OS_PLUGIN = 141,
  ID_PROJECT_SET_CORALIN = 142,
  ID_PROJECT_SET_OS_SCRIPT = 143,
  ID_PROJECT_RELOCATE_SYMBOLS = 145,
};

constexpr int MSG_RTOS_PLUGIN_LOADED = 177;

// The most characters of a relocation's symbol text.
constexpr int MAX_RELOCATION_NAME = 64;

CFileFinder* Finder() { return CFileFinder::GetInstance(); }

// The argument of a one-argument command, or nothing after a wrong count.
bool ReadPathArg(int Id, QString* psArg) {
  if (!ACTION_CheckArgCount(Id, -1)) {
    return false;
  }
  *psArg = ACTION_GetArgs(Id).value(0);
  return true;
}

// Only one RTOS awareness is active: a new library or script replaces both kinds.
void UnloadRtosAwareness() {
  OSPLUGIN_Unload(OSPLUGIN_KIND_RTOS);
  MAINWIN_UnloadRtosScript();
}

}  // namespace

// After a change of the finder's settings the source files and the open documents
// are resolved again.
void MAINWIN_RefreshResolvedPaths(CMainWindow* pMain) {
  if (auto* pSrcFiles = qobject_cast<CSourceFilesWindow*>(pMain->FindWindowByName(QStringLiteral("Source Files"), false))) {
    if (CSourceFilesDataModel* pModel = pSrcFiles->GetModel()) {
      pModel->Update();
    }
  }
  if (auto* pSource = qobject_cast<CSourceWindow*>(pMain->GetSourceWindow())) {
    pSource->ReopenResolvedDocuments();
  }
}

// A source file of the program found under another path (the finder has told the
// symbol database already): its row in the Source Files window shows where it is.
void CMainWindow::OnSrcFileLocated(const QString& sOrigPath, const QString& sResolvedPath) {
  if (auto* pSrcFiles = qobject_cast<CSourceFilesWindow*>(m_pSourceFilesWindow)) {
    if (CSourceFilesDataModel* pModel = pSrcFiles->GetModel()) {
      pModel->UpdateFilePath(sOrigPath, sResolvedPath);
    }
  }
}

int MAINWIN_UnloadRtosScript() {
  return CJavaScriptManager::GetInstance()->UnloadScript(CJavaScriptManager::SCRIPT_RTOS);
}

bool MAINWIN_IsRtosAwarenessLoaded() {
  return CJavaScriptManager::GetInstance()->IsLoaded(CJavaScriptManager::SCRIPT_RTOS) || OSPLUGIN_IsLoaded();
}

void CMainWindow::OnActionProjectAddSvdFileTriggered() {
  const int Id = ID_PROJECT_ADD_SVD_FILE;
  QString sArg;
  if (!ReadPathArg(Id, &sArg)) {
    return;
  }
  const QString sPath = Finder()->ResolvePath(sArg);
  if (sPath.isEmpty()) {
    MAINWIN_ReportMsg(Id, CMDMSG_FILE_NOT_FOUND, sArg);
    return;
  }
  if (!FILE_MatchesPatterns(sPath, QStringLiteral("*.svd *.xml"))) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, sArg);
    return;
  }
  CProject::GetInstance()->AddSvdFile(sPath);  // every register window reloads its files
}

void CMainWindow::OnActionProjectAddRootPathTriggered() {
  QString sArg;
  if (!ReadPathArg(ID_PROJECT_ADD_ROOT_PATH, &sArg)) {
    return;
  }
  Finder()->AddRootPath(sArg);
  MAINWIN_RefreshResolvedPaths(this);
}

void CMainWindow::OnActionProjectAddSearchPathTriggered() {
  QString sArg;
  if (!ReadPathArg(ID_PROJECT_ADD_SEARCH_PATH, &sArg)) {
    return;
  }
  Finder()->AddSearchPath(FILE_CleanPath(Finder()->ExpandPath(sArg)));
  Finder()->ClearResolvedPaths();
  MAINWIN_RefreshResolvedPaths(this);
}

void CMainWindow::OnActionProjectAddFileAliasTriggered() {
  const int Id = ID_PROJECT_ADD_FILE_ALIAS;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  Finder()->AddFileAlias(Args.value(0), Args.value(1));
  MAINWIN_RefreshResolvedPaths(this);
}

void CMainWindow::OnActionProjectAddPathSubstituteTriggered() {
  const int Id = ID_PROJECT_ADD_PATH_SUBSTITUTE;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  Finder()->AddPathSubstitute(Args.value(0), Args.value(1));
  MAINWIN_RefreshResolvedPaths(this);
}

// A script ("*.js") or a library ("*.so" and the other platforms' names); a bare name
// is tried as a script first.
void CMainWindow::OnActionProjectSetOSPluginTriggered() {
  const int Id = ID_PROJECT_SET_OS_PLUGIN;
  QString sArg;
  if (!ReadPathArg(Id, &sArg)) {
    return;
  }
  QString sScript;
  QString sLibrary;
  if (FILE_MatchesPatterns(sArg, QStringLiteral("*.js"))) {
    sScript = Finder()->ResolveScriptPath(sArg);
  } else if (FILE_MatchesPatterns(sArg, QStringLiteral("*.dll *.so *.dylib"))) {
    sLibrary = Finder()->ResolveLibraryPath(sArg);
  } else {
    sScript = Finder()->ResolveScriptPath(sArg);
    if (sScript.isEmpty()) {
      sLibrary = Finder()->ResolveLibraryPath(sArg);
    }
  }
  if (sScript.isEmpty() && sLibrary.isEmpty()) {
    MAINWIN_ReportMsg(Id, CMDMSG_FILE_NOT_FOUND, sArg);
    return;
  }
  if (!sScript.isEmpty()) {
    ACTION_SetArgValues(ID_PROJECT_SET_OS_SCRIPT, sScript);
    OnActionProjectSetOSScriptTriggered();
    return;
  }
  UnloadRtosAwareness();
  if (!OSPLUGIN_Load(sLibrary)) {
    RefreshRtosWindowName();
    UpdateActions();
    ACTION_ReportError(Id, OSPLUGIN_GetLastError());
    return;
  }
  WriteLogMessage(MAINWIN_FormatMsg(MSG_RTOS_PLUGIN_LOADED, {sLibrary}).toUtf8().constData(),
                  MSG_FLAG_INFO | MSG_FLAG_ALL_SINKS);
  emit PluginLoaded(sArg, PLUGIN_TYPE_RTOS);
}

void CMainWindow::OnActionProjectSetOSScriptTriggered() {
  const int Id = ID_PROJECT_SET_OS_SCRIPT;
  QString sArg;
  if (!ReadPathArg(Id, &sArg)) {
    return;
  }
  const QString sPath = Finder()->ResolveScriptPath(sArg);
  if (sPath.isEmpty()) {
    MAINWIN_ReportMsg(Id, CMDMSG_FILE_NOT_FOUND, sArg);
    return;
  }
  UnloadRtosAwareness();
  if (CJavaScriptManager::GetInstance()->LoadScript(sPath, CJavaScriptManager::SCRIPT_RTOS) == 0) {
    OnJavaScriptLoaded(sPath, CJavaScriptManager::SCRIPT_RTOS);
  } else {
    RefreshRtosWindowName();
    UpdateActions();
  }
}

void CMainWindow::OnActionProjectSetCoralinTriggered() {
  const int Id = ID_PROJECT_SET_CORALIN;
  QString sArg;
  if (!ReadPathArg(Id, &sArg)) {
    return;
  }
  const QString sPath = Finder()->ResolveLibraryPath(sArg);
  if (sPath.isEmpty()) {
    MAINWIN_ReportMsg(Id, CMDMSG_FILE_NOT_FOUND, sArg);
    return;
  }
  const bool IsSamePath = sPath == COREHOST_GetProjectPluginPath();
  if (IsSamePath && COREHOST_IsLoaded()) {
    return;
  }
  if (!IsSamePath) {
    COREHOST_SetProjectPluginPath(sPath);
  }
  CDevice* pDevice = CDevice::GetInstance();
  if (pDevice->GetConfig().DeviceIndex != -1) {
    InitCoreSupportPlugin(pDevice->GetCoreId(), false);
  }
}

void CMainWindow::OnActionProjectRelocateSymbolsTriggered() {
  const int Id = ID_PROJECT_RELOCATE_SYMBOLS;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  QString sOffset = Args.value(1).trimmed();
  const bool IsNegative = sOffset.startsWith(QLatin1Char('-'));
  if (IsNegative || sOffset.startsWith(QLatin1Char('+'))) {
    sOffset.remove(0, 1);
  }
  U64 Magnitude = 0;
  if (!MAINWIN_ParseValueText(sOffset, &Magnitude)) {
    ACTION_ReportError(Id, MAINWIN_MsgText(CMDMSG_INVALID_PARAM) + QLatin1Char(' ') + TEXT_Quote(Args.value(1)));
    return;
  }
  const I64 Offset = IsNegative ? -static_cast<I64>(Magnitude) : static_cast<I64>(Magnitude);
  ELF_AddRelocation(Args.value(0).left(MAX_RELOCATION_NAME).toUtf8().constData(), Offset);
}
