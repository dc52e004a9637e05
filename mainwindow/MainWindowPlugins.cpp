// The main window's reactions to plug-ins (the target core support plug-in, the RTOS
// awareness library or script), to the warnings a project produced, and the delayed
// notice of an unknown break-at symbol.

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>

#include <memory>

#include "base/Log.h"
#include "base/MessageCatalog.h"
#include "base/SysVars.h"
#include "debuginfo/SymbolDatabase.h"
#include "gui/Dialog.h"
#include "gui/DockWindow.h"
#include "gui/MessageBox.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowSettingsServices.h"
#include "project/Project.h"
#include "project/ProjectHost.h"
#include "script/plugins/JavaScriptManager.h"
#include "script/plugins/RtosPluginHost.h"
#include "script/windows/RTOSWindow.h"
#include "target/CorePluginHost.h"
#include "target/Device.h"
#include "views/profile/CodeAnalysis.h"

namespace {

// Connects plug-ins and project warnings to the main window. At registration it gives the project
// layer two queries, one on RTOS awareness and one on the core plug-in's register file. After
// that, load and unload events arrive by plug-in type: a core plug-in leads to dropped caches and
// a new code analysis, an RTOS library or script to its initialisation and a renamed task window.
// The event handlers finish by updating the actions. The rest shows the project's warnings and the
// notice of an unknown break symbol.
enum PLUGIN_MSGS : int { MSG_CORE_PLUGIN_LOADED = 175, MSG_CORE_PLUGIN_UNLOADED = 176 };

}  // namespace

// Works on a copy of the current host and sets it back, so that the entries not assigned here keep
// their values.
void MAINWIN_RegisterPluginServices() {
  PROJECT_HOST Host = PROJECT_GetHost();
  Host.pfIsRtosAwarenessActive = []() { return MAINWIN_IsRtosAwarenessLoaded(); };
  Host.pfHasDefaultCpuSvdFile = []() {
    const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
    char acName[COREHOST_MAX_PATH + 1] = {};
    // No plug-in, no such function, a negative result and an empty name all count as having no
    // default file.
    if (pApi == nullptr || pApi->pfGetCpuSvdFileName == nullptr ||
        pApi->pfGetCpuSvdFileName(COREHOST_GetCoreId(), acName, sizeof(acName)) < 0 || acName[0] == 0) {
      return false;
    }
    const QString sName = QString::fromUtf8(acName);
    const QFileInfo Plugin(QString::fromUtf8(COREHOST_GetPluginPath()));
    // A relative name is looked up in the plug-in's own folder: "cpu.svd" from "/opt/p/core.so" is
    // tested as "/opt/p/cpu.svd".
    return QFileInfo(sName).isAbsolute() ? QFileInfo::exists(sName) : QFileInfo::exists(Plugin.dir().filePath(sName));
  };
  PROJECT_SetHost(Host);
}

// Each argument takes the first "%s" still in the text: "%s at %s" with "a" and "b" gives "a at
// b". Surplus arguments are dropped, surplus placeholders stay, and an unknown message gives an
// empty string.
QString MAINWIN_FormatMsg(int MsgId, const QStringList& aArgs) {
  const MSG_ENTRY* pEntry = MSG_GetEntry(MsgId);
  if (pEntry == nullptr || pEntry->sFormat == nullptr) {
    return QString();
  }
  QString sText = QString::fromUtf8(pEntry->sFormat);
  for (const QString& sArg : aArgs) {
    const int At = sText.indexOf(QLatin1String("%s"));
    if (At < 0) {
      break;
    }
    sText.replace(At, 2, sArg);
  }
  return sText;
}

// The task window takes its name from the plug-in; the View menu and its dock follow.
void CMainWindow::RefreshRtosWindowName() {
  if (m_pRTOSWindow == nullptr) {
    return;
  }
  const QString sName = m_pRTOSWindow->GetName();
  // The ampersand makes the name's first letter the menu mnemonic.
  m_Ui.actionWindowShowOS->setText(QLatin1Char('&') + sName);
  if (QDockWidget* pDock = m_pRTOSWindow->GetDock()) {
    pDock->setWindowTitle(sName);
  }
  m_pRTOSWindow->SetWindowTitle(sName);
  if (auto* pRtos = qobject_cast<CRTOSWindow*>(m_pRTOSWindow)) {
    pRtos->RefreshFromPlugin(false);
  }
}

void CMainWindow::OnJavaScriptLoaded(const QString& sFilePath, int Script) {
  (void)sFilePath;
  if (Script == CJavaScriptManager::SCRIPT_RTOS) {
    CJavaScriptManager* pManager = CJavaScriptManager::GetInstance();
    // The script's init function runs before the window name is refreshed, so the name is read
    // from an initialised script. A script without one is accepted.
    if (pManager->HasFunction(CJavaScriptManager::SCRIPT_RTOS, CJavaScriptManager::FUNC_INIT)) {
      pManager->CallFunction(CJavaScriptManager::SCRIPT_RTOS, CJavaScriptManager::FUNC_INIT, QString(), nullptr);
    }
    RefreshRtosWindowName();
  }
  UpdateActions();
}

void CMainWindow::OnPluginLoaded(const QString& sFilePath, int Type) {
  if (Type == PLUGIN_TYPE_CORE) {
    LogInfo(MAINWIN_FormatMsg(MSG_CORE_PLUGIN_LOADED) + QStringLiteral(": ") + sFilePath);
    OnPluginReconfigured(sFilePath, PLUGIN_TYPE_CORE);
  } else if (Type == PLUGIN_TYPE_RTOS) {
    OSPLUGIN_OnInit();
    // A plug-in loaded while the target runs hears of the session at the next halt.
    const CDevice* pDevice = CDevice::GetInstance();
    // Only a connected target that is not halted skips this pair; without a connection it is sent
    // at once.
    if (!pDevice->IsConnected() || pDevice->IsHaltedPublished()) {
      OSPLUGIN_OnDebugEnd();
      OSPLUGIN_OnDebugStart();
    }
    RefreshRtosWindowName();
  }
  UpdateActions();
}

void CMainWindow::OnPluginUnloaded(const QString& sFilePath, int Type) {
  if (Type == PLUGIN_TYPE_CORE) {
    LogInfo(MAINWIN_FormatMsg(MSG_CORE_PLUGIN_UNLOADED) + QStringLiteral(": ") + sFilePath);
  }
  UpdateActions();
}

// The program's code is analysed again with the new plug-in; whatever the old one
// answered is dropped first.
void CMainWindow::OnPluginReconfigured(const QString& sFilePath, int Type) {
  (void)sFilePath;
  if (Type != PLUGIN_TYPE_CORE) {
    return;
  }
  COREHOST_ClearCaches();
  ANALYSIS_ClearCaches();
  {
    // The inner block limits the lock to clearing the symbol caches, so it is released before the
    // analysis below.
    ELFWRAP_LOCK();
    ELFWRAP_ClearCaches();
  }
  ClearTraceData();
  MAINWIN_AnalyzeProgramCode();
  UpdateActions();
}

// Returns 0 without warnings, 1 when there are some, and -1 when the dialog was shown and returned
// 0. With dialogs disallowed or switched off by the preference, warnings still give 1.
int CMainWindow::ShowProjectWarnings(bool AllowDialogs) {
  if (PROJECT_CollectWarnings().isEmpty()) {
    return 0;
  }
  int Result = 1;
  if (AllowDialogs && SYSVAR_GetValue(&SysVarTable[PREF_SHOW_PROJECT_WARNINGS_DIALOG]) != 0) {
    if (ShowProjectWarningsDialog(this) == 0) {
      Result = -1;
    }
  }
  PROJECT_CountNewWarnings();
  UpdateActions();
  return Result;
}

int CMainWindow::ShowProjectWarningsDialog(QWidget* pParent) {
  std::unique_ptr<CWarningsDialog> pDialog(new CWarningsDialog(pParent));
  for (const QString& sWarning : PROJECT_CollectWarnings()) {
    pDialog->AddWarning(sWarning);
  }
  QDialogButtonBox* pButtons = pDialog->GetButtonBox();
  pButtons->setStandardButtons(QDialogButtonBox::Open | QDialogButtonBox::Retry | QDialogButtonBox::Ignore |
                               QDialogButtonBox::Cancel);
  // The texts can be set only once the standard buttons exist, hence after the call above.
  pDialog->SetButtonTexts();
  if (QPushButton* pIgnore = pButtons->button(QDialogButtonBox::Ignore)) {
    pIgnore->setDefault(true);
  }
  return pDialog->Run(QStringLiteral("Project File Warnings"), QStringLiteral("The project file contains errors:"));
}

// PerformInitialProgramOperation starts the timer when the run to the break symbol fails. The
// symbol's name is read at the timeout, not when the timer starts.
void CMainWindow::OnMessageBoxTimerTimeout() {
  const QString sSymbol = SYSVAR_GetValueText(&SysVarTable[VAR_BREAK_AT_THIS_SYMBOL]);
  MSGBOX_Ask(QStringLiteral("Break at Symbol"),
             QStringLiteral("Symbol %1 is unknown. Program halts at first instruction.").arg(sSymbol),
             MSGBOX_FOREVER_2, QStringLiteral("info-48.png"), QDialogButtonBox::Ok);
}
