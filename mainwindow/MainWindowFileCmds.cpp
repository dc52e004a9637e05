// The File and Help commands that act on the project, program and data files and the
// help: loading a file to download, saving the project under a new name, saving all,
// showing or locating a file, the about box, the user guide and the command list.

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMetaMethod>
#include <QPushButton>
#include <QUrl>

#include "base/FilesAndPaths.h"
#include "commands/ActionRegistry.h"
#include "commands/CommandText.h"
#include "commands/ConsoleWindow.h"
#include "debuginfo/SymbolDatabase.h"
#include "gui/AboutDialog.h"
#include "gui/GuiUtil.h"
#include "mainwindow/CommandSlotArgs.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowActionIds.h"
#include "project/Project.h"
#include "project/ProjectScriptEdit.h"
#include "views/source/FileFinder.h"
#include "views/source/SourceWindow.h"

using namespace MainWindowIds;

namespace {

// The second value is the id of the command that OnActionFileLocateOnDiskTriggered runs to store
// its result as an alias. The numbers have to agree with the message catalog and the action
// registry.
enum : int {
  MSG_INVALID_PROJECT_FILENAME = 36,
  ID_PROJECT_ADD_FILE_ALIAS = 139,
};

// The name is built once, on the first call, and shared by reference. The user guide command
// searches for it and quotes it in its error, so both name the same file.
const QString& UserGuideName() {
  static const QString s_sName = QStringLiteral("Virdu_Tavro.pdf");
  return s_sName;
}

// The path as it stands when it names a file, else as the file finder resolves it.
QString ResolvedPath(const QString& sPath) {
  // An existing path wins, so the finder cannot replace it with another file of the same name.
  if (FILE_IsExistingFile(sPath)) {
    return sPath;
  }
  const QString sResolved = CFileFinder::GetInstance()->ResolvePath(sPath);
  // An unresolved path comes back unchanged instead of empty, so callers must still test that the
  // file exists.
  return sResolved.isEmpty() ? sPath : sResolved;
}

}  // namespace

// Saves the project to a path; a save under another name replaces the old path in the
// recent projects. False, with the reason logged, when nothing was written.
bool CMainWindow::SaveProject(const QString& sPath) {
  // Read before the save, so that AddRecentProject gets the path the project had until now.
  const QString sOldPath = PROJECT_GetFilePath();
  if (!CProject::GetInstance()->Save(sPath)) {
    return false;
  }
  AddRecentProject(sOldPath, sPath);
  UpdateWindowTitle();
  UpdateActions();
  return true;
}

// The command's result is 2 when the dialog is cancelled and 1 after a successful save; failures
// are reported as errors instead.
void CMainWindow::OnActionFileSaveProjAsTriggered() {
  if (!ACTION_CheckArgCount(ID_FILE_SAVE_PROJECT_AS, 0)) {
    return;
  }
  QString sPath = ACTION_GetSingleArg(ID_FILE_SAVE_PROJECT_AS);
  if (sPath.isEmpty()) {
    sPath = PROJECT_ShowSaveAsDialog();
    if (sPath.isEmpty()) {
      ACTION_SetResult(ID_FILE_SAVE_PROJECT_AS, 2);
      ACTION_SuppressEcho(ID_FILE_SAVE_PROJECT_AS);
      return;
    }
  }
  // "demo" becomes "demo.tdebug". "demo." also has an empty suffix but is left as it stands, and
  // "demo.txt" keeps its suffix; both then go to the pattern check below.
  if (QFileInfo(sPath).suffix().isEmpty() && !QFileInfo(sPath).fileName().endsWith(QLatin1Char('.'))) {
    sPath += QStringLiteral(".tdebug");
  }
  if (!FILE_MatchesPatterns(sPath, QStringLiteral("*.tdebug")) || !FILE_CanCreateFile(sPath)) {
    MAINWIN_ReportMsg(ID_FILE_SAVE_PROJECT_AS, MSG_INVALID_PROJECT_FILENAME);
    return;
  }
  m_sDefaultSaveDir = QFileInfo(sPath).absolutePath();
  ACTION_SetArgValues(ID_FILE_SAVE_PROJECT_AS, sPath);
  if (!SaveProject(sPath)) {
    // A failed save is no success: the caller gets the reason.
    const QString sReason = PROJECT_GetLastSaveError();
    ACTION_ReportError(ID_FILE_SAVE_PROJECT_AS,
                       sReason.isEmpty() ? QStringLiteral("could not write file ") + sPath : sReason);
    return;
  }
  ACTION_SetResult(ID_FILE_SAVE_PROJECT_AS, 1);
}

// The open documents are saved after the project step whatever its outcome, even when the user
// cancels the dialog for the new name.
void CMainWindow::OnActionFileSaveAllTriggered() {
  if (!ACTION_CheckArgCount(ID_FILE_SAVE_ALL, -1)) {
    return;
  }
  const QString sPath = PROJECT_GetFilePath();
  if (FILE_IsExistingFile(sPath)) {
    SaveProject(sPath);
  } else {
    OnActionFileSaveProjAsTriggered();
  }
  if (auto* pSource = qobject_cast<CSourceWindow*>(m_pSourceWindow)) {
    pSource->SaveAll();
  }
}

void CMainWindow::OnActionFileLoadTriggered() {
  if (!ACTION_CheckArgCount(ID_FILE_LOAD, 0)) {
    return;
  }
  const QStringList aArgs = ACTION_GetArgs(ID_FILE_LOAD);
  QString sFile = aArgs.value(0);
  const QString sAddr = aArgs.value(1);
  if (sFile.isEmpty()) {
    const QString sFilter = FILE_GetProgramFileFilter(false) + QStringLiteral(";;") + FILE_GetAllFilesFilter();
    sFile = GUI_GetOpenFileName(this, this, QStringLiteral("Load File"), m_sDefaultOpenDir, sFilter);
    if (sFile.isEmpty()) {
      ACTION_SuppressEcho(ID_FILE_LOAD);
      return;
    }
    m_sDefaultOpenDir = QFileInfo(sFile).absolutePath();
    ACTION_SetArgValues(ID_FILE_LOAD, sFile);
  }
  sFile = ResolvedPath(sFile);
  if (!FILE_IsExistingFile(sFile)) {
    MAINWIN_ReportMsg(ID_FILE_LOAD, CMDMSG_FILE_NOT_FOUND);
    return;
  }
  // All bits set means that no address was given. The value is put back after a failed parse, so
  // an empty or unreadable address counts as none.
  U64 Addr = ~0ULL;
  if (!MAINWIN_ParseValueText(sAddr, &Addr)) {
    Addr = ~0ULL;
  }
  // A raw binary holds no load address, so one must come with the command. The suffix is compared
  // in lower case, so "FW.BIN" is caught too.
  if (QFileInfo(sFile).suffix().toLower() == QLatin1String("bin") && Addr == ~0ULL) {
    ACTION_ReportError(ID_FILE_LOAD, QStringLiteral("Invalid Address Parameter"));
    return;
  }
  ACTION_GetQAction(ID_FILE_LOAD)->setWhatsThis(QString());
  // Mode and address travel in members, so they must be set before OpenProgramFile, which receives
  // the path alone. An ELF file gets -1 even when an address was given; another file without an
  // address also gets -1, as ~0 converted to I64.
  m_DownloadMode = 1;
  m_BinaryLoadAddr = FILE_IsElfFile(sFile) ? -1 : static_cast<I64>(Addr);
  OpenProgramFile(sFile);
  // The arguments are rewritten with the resolved path only when loading left no error text.
  if (ACTION_GetErrorText(ID_FILE_LOAD).isEmpty()) {
    if (sAddr.isEmpty()) {
      ACTION_SetArgValues(ID_FILE_LOAD, sFile);
    } else {
      ACTION_SetArgValues(ID_FILE_LOAD, sFile, sAddr);
    }
  }
}

void CMainWindow::OnActionFileSelectInExplorerTriggered() {
  if (!ACTION_CheckArgCount(ID_FILE_SELECT_IN_EXPLORER, -1)) {
    return;
  }
  const QString sPath = ResolvedPath(ACTION_GetSingleArg(ID_FILE_SELECT_IN_EXPLORER));
  if (FILE_IsExistingFile(sPath)) {
    ACTION_ShowInExplorer(sPath);
  } else {
    MAINWIN_ReportMsg(ID_FILE_SELECT_IN_EXPLORER, CMDMSG_INVALID_PARAM);
  }
}

void CMainWindow::OnActionFileLocateOnDiskTriggered() {
  QString sSought;
  if (!ACTION_ReadSingleArg(ID_FILE_LOCATE, &sSought) || sSought.isEmpty()) {
    return;
  }
  const QString sDir = QFileInfo(ELFWRAP_GetProgramFilePath()).absolutePath();
  const QString sChosen =
      GUI_GetOpenFileName(this, this, QStringLiteral("Locate File"), sDir, FILE_GetAllFilesFilter());
  if (sChosen.isEmpty()) {
    ACTION_SuppressEcho(ID_FILE_LOCATE);
    return;
  }
  // The choice is stored through the alias command, with the sought name first and the chosen file
  // second.
  ACTION_Perform(ID_PROJECT_ADD_FILE_ALIAS, sSought, sChosen);
}

void CMainWindow::OnActionHelpAboutTriggered() {
  if (!ACTION_CheckArgCount(ID_HELP_ABOUT, -1)) {
    return;
  }
  // The dialog lives on the stack; exec() blocks until it closes, so it must not be shown
  // modelessly from here.
  CAboutDialog Dialog(this);
  Dialog.Setup();
  if (QPushButton* pClose = Dialog.GetCloseButton()) {
    connect(pClose, &QPushButton::released, &Dialog, &QDialog::close);
  }
  Dialog.exec();
}

void CMainWindow::OnActionHelpUserGuideTriggered() {
  if (!ACTION_CheckArgCount(ID_HELP_USER_GUIDE, -1)) {
    return;
  }
  const QString sPath = CFileFinder::GetInstance()->ResolvePath(UserGuideName());
  if (FILE_IsExistingFile(sPath)) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(sPath).absoluteFilePath()));
    return;
  }
  ACTION_ReportError(ID_HELP_USER_GUIDE, QStringLiteral("file not found: ") + UserGuideName());
}

void CMainWindow::OnActionHelpCommandsTriggered() {
  if (!ACTION_CheckArgCount(ID_HELP_COMMANDS, -1)) {
    return;
  }
  // The console is brought up first, so that the printed list is visible; the pointer is still
  // checked before use.
  ShowConsole(true);
  if (m_pConsoleWindow != nullptr) {
    m_pConsoleWindow->PrintCommandHelp();
  }
}
