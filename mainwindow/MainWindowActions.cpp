// The state of every action of the main window, its two texts that follow the state,
// the window title, the reset and connect mode buttons, and the device events that
// change what the actions allow.

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include "base/AppPaths.h"
#include "base/MessageCatalog.h"
#include "base/SysVars.h"
#include "commands/ActionRegistry.h"
#include "commands/ScriptConstants.h"
#include "mainwindow/DebugActionIds.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowSettingsServices.h"
#include "mainwindow/WindowActionIds.h"
#include "project/Project.h"
#include "target/CorePluginHost.h"
#include "target/Device.h"
#include "views/source/SourceWindow.h"

namespace {

using namespace MainWindowIds;

constexpr int MSG_INVALID_PARAM = 32;

// The value lies outside 0 and 1, the two values a flag can take, so a comparison result or a bool
// passed as a flag is never mistaken for "leave alone".
enum : int { KEEP = -1 };

// Command flag, widget flag and visibility of one command; KEEP leaves one alone. An
// action without a QAction is passed over.
void SetState(int Id, int Command, int Widget, int Visible) {
  // The command flag and the widget flag are separate: (1, 0, 0) for an action leaves its command
  // allowed while its QAction is disabled and hidden.
  QAction* pAction = ACTION_GetQAction(Id);
  if (pAction == nullptr) {
    return;
  }
  if (Command != KEEP) {
    const bool IsAllowed = Command != 0;
    // A null property forces the call even if the flag already matches. Without that test, an
    // action whose flag happens to start out right would not get its first ACTION_SetEnabled from
    // here.
    if (ACTION_IsEnabled(Id) != IsAllowed || pAction->property(ACTION_ENABLED_PROPERTY).isNull()) {
      ACTION_SetEnabled(Id, IsAllowed);
    }
  }
  // The QAction is compared after the command flag has been dealt with, so the widget flag has the
  // last word should the call above have touched the QAction as well.
  if (Widget != KEEP && pAction->isEnabled() != (Widget != 0)) {
    pAction->setEnabled(Widget != 0);
  }
  if (Visible != KEEP && pAction->isVisible() != (Visible != 0)) {
    pAction->setVisible(Visible != 0);
  }
}

void SetStates(std::initializer_list<int> aIds, int Command, int Widget, int Visible) {
  for (const int Id : aIds) {
    SetState(Id, Command, Widget, Visible);
  }
}

// Both ends are included, so 15 to 20 covers six ids. Gaps in the numbering do no harm, since
// SetState passes over an id without a QAction.
void SetRange(int First, int Last, int Command, int Widget, int Visible) {
  for (int Id = First; Id <= Last; ++Id) {
    SetState(Id, Command, Widget, Visible);
  }
}

void SetWidgetEnabled(QWidget* pWidget, bool IsEnabled) {
  if (pWidget != nullptr && pWidget->isEnabled() != IsEnabled) {
    pWidget->setEnabled(IsEnabled);
  }
}

void SetWidgetVisible(QWidget* pWidget, bool IsVisible) {
  // isVisibleTo the parent tells whether the widget itself is hidden, even while the window is not
  // on screen. isVisible would be false for all children of a window not yet shown and would make
  // the comparison useless then.
  if (pWidget != nullptr && pWidget->isVisibleTo(pWidget->parentWidget()) != IsVisible) {
    pWidget->setVisible(IsVisible);
  }
}

// A missing QAction counts as having no data. The answer enables actions 50 to 52 and shows action
// 160.
bool HasData(int Id) {
  const QAction* pAction = ACTION_GetQAction(Id);
  return pAction != nullptr && pAction->data().isValid();
}

}  // namespace

// Collects what the action states depend on into one snapshot, so that ApplyActionStates decides
// from a single set of values. Without a source window the three document fields keep the values
// that MAINWIN_STATE starts with.
MAINWIN_STATE CMainWindow::ReadState() const {
  MAINWIN_STATE s;
  const CDevice* pDevice = CDevice::GetInstance();
  const CProject* pProject = CProject::GetInstance();
  s.IsReady = COREHOST_IsLoaded();
  s.IsConnected = pDevice->IsConnected();
  s.IsHalted = pDevice->IsHaltedPublished();
  s.IsProjectOpen = pProject->IsValid();
  s.IsModified = pProject->IsModified();
  s.HasPath = !PROJECT_GetFilePath().isEmpty();
  s.HasBreakpoints = pDevice->BpListCount() > 0;
  s.HasDataBreakpoints = pDevice->WpListCount() > 0;
  s.HasTracepoints = pDevice->TpListCount() > 0;
  if (auto* pSource = qobject_cast<CSourceWindow*>(m_pSourceWindow)) {
    s.HasDocuments = !pSource->GetFilePaths().isEmpty();
    // HasDocuments is tested first so that the active file is not asked for while no file is open.
    s.IsActiveUnsaved = s.HasDocuments && pSource->GetActiveFile().HasUnsavedChanges;
    s.IsAnyUnsaved = s.HasDocuments && pSource->HasDocumentWithUnsavedChanges(false);
  }
  return s;
}

// The code profile window's own export action, which the File menu's export performs.
bool CMainWindow::IsCodeProfileExportEnabled() const {
  // The action is found by its object name, so renaming it in the code profile window would make
  // this return false and keep action 16 disabled.
  const QAction* pExport =
      m_pCodeProfileWindow ? m_pCodeProfileWindow->findChild<QAction*>(QStringLiteral("actionCPExport")) : nullptr;
  return pExport != nullptr && pExport->isEnabled();
}

void CMainWindow::UpdateActions() { ApplyActionStates(ReadState()); }

// The periodic tick's look at a target that runs: Halt in place of Continue even when the
// target started without a resume event of its own.
void CMainWindow::UpdateActionDebugHaltResume() {
  CDevice* pDevice = CDevice::GetInstance();
  // Both sources must agree that the target runs: a published halt wins over isRunning, so the
  // buttons do not flip while a halt is already known.
  if (!pDevice->isRunning() || pDevice->IsHaltedPublished()) {
    return;
  }
  const int Connected = pDevice->IsConnected() ? 1 : 0;
  // These are the values ApplyActionStates gives for a ready, connected and running target:
  // Continue (1, 0, 0) and Halt (1, 1, 1). A later full pass with that state therefore changes
  // nothing here.
  SetState(ID_DEBUG_CONTINUE, 1, 0, 0);
  SetState(ID_DEBUG_HALT, 1, Connected, 1);
}

void CMainWindow::ApplyActionStates(const MAINWIN_STATE& s) {
  // The bools become 0 or 1 because SetState takes ints, where -1 has its own meaning.
  const int Ready = s.IsReady;
  const int Connected = s.IsConnected;
  const int NotConnected = !s.IsConnected;
  const int Halted = s.IsHalted;
  SetWidgetEnabled(m_Ui.menuFileRecentProjects, !m_aRecentProjects.isEmpty());
  SetWidgetEnabled(m_Ui.menuFileRecentPrograms, !m_aRecentPrograms.isEmpty());
  SetStates({0, 1, 6, 7, 8, 9, 10, 11}, 1, 1, 1);
  // A project that has no file path yet leaves this action disabled, even though the project is
  // open.
  SetState(3, s.HasPath, s.HasPath, 1);
  const int CanSave = s.HasDocuments && s.IsActiveUnsaved;
  SetState(12, CanSave, CanSave, 1);
  SetState(13, s.IsProjectOpen, s.IsProjectOpen, 1);
  // Wider than CanSave: with an unmodified project, a saved active file and another file with
  // unsaved changes, action 12 is off but action 14 is on.
  const int CanSaveAll = (s.IsProjectOpen && s.IsModified) || (s.HasDocuments && s.IsAnyUnsaved);
  SetState(14, CanSaveAll, CanSaveAll, 1);
  SetRange(15, 20, 1, 1, 1);
  // The code profile's export cannot run while its window's export is disabled.
  if (!IsCodeProfileExportEnabled()) {
    // Has to follow the range above, which enables 16 along with its neighbours; placed before it,
    // this would be overwritten.
    SetState(16, 0, 0, 1);
  }
  SetState(4, 1, 1, 0);
  SetStates({21, 22, 23, 24, 25, 26, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38}, 1, 1, 1);
  // Connect controls.
  const int CanConnect = Ready && NotConnected;
  // Visibility is kept here because Start gets its own from the connection further down.
  SetStates({ID_DEBUG_START, ID_DEBUG_DOWNLOAD_RESET, ID_DEBUG_ATTACH, ID_DEBUG_ATTACH_HALT}, CanConnect, CanConnect,
            KEEP);
  SetWidgetEnabled(m_ConnectPanel.buttonConnect, CanConnect);
  SetWidgetEnabled(m_ConnectPanel.buttonConnectMenu, CanConnect);
  // Reset controls.
  const int CanReset = Ready && Connected;
  SetStates({ID_DEBUG_RESET, ID_DEBUG_RESET_BREAK, ID_DEBUG_RESET_HALT, ID_DEBUG_RESET_RUN}, CanReset, CanReset, KEEP);
  SetWidgetEnabled(m_Ui.menuReset, CanReset);
  SetWidgetEnabled(m_ResetPanel.buttonReset, CanReset);
  SetWidgetEnabled(m_ResetPanel.buttonResetMenu, CanReset);
  // The command flag needs Ready alone, while the QAction also needs a connection. When ready but
  // not connected, the command is allowed although the action is disabled and hidden.
  SetState(ID_DEBUG_STOP, Ready, Ready && Connected, Connected);
  // Continue and Halt share one place: their visibility is opposite, so one of the two is shown
  // after this pass. Without a connection the shown one is disabled.
  SetState(ID_DEBUG_CONTINUE, Ready, Ready && Connected && Halted, Halted);
  SetState(ID_DEBUG_HALT, Ready, Ready && Connected && !Halted, !Halted);
  SetStates({47, 48, 49}, Ready, Ready && Connected && Halted, 1);
  SetState(50, Ready, Ready && HasData(50), 1);
  SetState(51, Ready, Ready && HasData(51), 1);
  SetState(52, Ready, Ready && HasData(52), 1);
  SetStates({ID_DEBUG_SET_RESET_MODE, ID_DEBUG_SET_CONNECT_MODE}, 1, 1, 1);
  SetStates({ID_DEBUG_READ_INTO_INST_CACHE, ID_DEBUG_CONNECT, ID_DEBUG_DISCONNECT, ID_DEBUG_DOWNLOAD}, Ready, Ready, 1);
  SetState(ID_DEBUG_DOWNLOAD_RESET, Ready, Ready, KEEP);
  SetState(57, 1, 1, 1);
  SetState(58, Connected, Connected, 1);
  SetWidgetVisible(m_ConnectPanel.buttonConnect, NotConnected);
  SetWidgetVisible(m_ConnectPanel.buttonConnectMenu, NotConnected);
  // A button hidden in mid-press could otherwise come back still drawn as held down. Setting the
  // down state does not click it.
  if (m_ConnectPanel.buttonConnect != nullptr && m_ConnectPanel.buttonConnect->isDown()) {
    m_ConnectPanel.buttonConnect->setDown(false);
  }
  // Start was passed KEEP above, so its visibility is settled here: shown while there is no
  // connection, like the two connect buttons.
  if (QAction* pStart = ACTION_GetQAction(ID_DEBUG_START); pStart != nullptr && pStart->isVisible() != !!NotConnected) {
    pStart->setVisible(NotConnected);
  }
  SetStates({71, 73}, 1, 1, 1);
  SetRange(80, 100, 1, 1, 1);
  SetStates({102, 103, 104, 105, 106, 107, 108, 110, 111}, 1, 1, 1);
  SetState(101, 1, 1, MAINWIN_IsRtosAwarenessLoaded() ? 1 : 0);
  SetStates({117, 118, 119, 120, 121}, 1, 1, 1);
  SetStates({123, 124, 127, 128, 130, 142}, NotConnected, NotConnected, 1);
  SetStates({126, 129, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 144, 145, 146, 147, 148, 149, 150, 151,
             152},
            1, 1, 1);
  SetStates({154, 155, 156, 159, 161, 162, 163, 166, 167, 273, 274, 114, 115, 116}, 1, 1, 1);
  // The enable flags of these two are left as found; this pass just makes them visible.
  SetStates({157, 158}, KEEP, KEEP, 1);
  SetState(160, 1, 1, HasData(160));
  SetState(164, 1, 1, 0);  // the disassembly window knows no PC yet
  SetState(165, 1, 1, 0);  // the source viewer holds no PC location yet
  SetStates({243, 244, 245, 246, 309}, 1, 1, 1);
  SetState(192, s.HasBreakpoints, s.HasBreakpoints, 1);
  SetState(193, s.HasDataBreakpoints, s.HasDataBreakpoints, 1);
  SetRange(174, 191, 1, 1, 1);
  SetRange(168, 171, 1, 1, 1);
  SetState(172, s.HasTracepoints, s.HasTracepoints, 1);
  SetStates({201, 202, 204, 205, 206, 208, 209, 210, 212, 213, 214, 215, 217, 218}, 1, 1, 1);
  SetStates({223, 224}, 1, 1, 1);
  SetStates({77, 78}, 1, 1, 1);
  // Must come after action 12 has been set, because the text depends on that command flag.
  UpdateActionTextFileSave();
  UpdateActionTextWindowShowFullScreen();
}

void CMainWindow::UpdateActionTextFileSave() {
  if (m_pSourceWindow == nullptr || m_Ui.actionFileSave == nullptr) {
    return;
  }
  auto* pSource = qobject_cast<CSourceWindow*>(m_pSourceWindow);
  QString sText = QStringLiteral("&Save");
  // Action 12 is allowed when the active file has unsaved changes, so the text becomes, for
  // example, "&Save main.c" and falls back to plain "&Save" once the file is saved.
  if (pSource != nullptr && ACTION_IsEnabled(12)) {
    sText += QLatin1Char(' ') + pSource->GetActiveFile().sFileName;
  }
  if (m_Ui.actionFileSave->text() != sText) {
    m_Ui.actionFileSave->setText(sText);
  }
}

void CMainWindow::UpdateActionTextWindowShowFullScreen() {
  // The text names what triggering the action will do, not the present state.
  const QString sText = isFullScreen() ? QStringLiteral("Exit Full Screen") : QStringLiteral("Enter Full Screen");
  if (m_Ui.actionWindowShowFullScreen->text() != sText) {
    m_Ui.actionWindowShowFullScreen->setText(sText);
  }
}

QString MAINWIN_FormatTitle(const QString& sProductTitle, bool IsProjectOpen, bool IsModified,
                            const QString& sProjectPath, bool IsConnected) {
  if (!IsProjectOpen) {
    return sProductTitle;
  }
  QString sName;
  if (sProjectPath.isEmpty()) {
    sName = QStringLiteral("New Project");
  } else if (IsConnected) {
    // Without a slash lastIndexOf gives -1, so mid starts at 0 and keeps the whole text.
    const QString sFile = sProjectPath.mid(sProjectPath.lastIndexOf(QLatin1Char('/')) + 1);
    // Just the last extension is cut: "a.b.prj" becomes "a.b".
    const int Dot = sFile.lastIndexOf(QLatin1Char('.'));
    sName = Dot < 0 ? sFile : sFile.left(Dot);
  } else {
    sName = sProjectPath;
  }
  return sProductTitle + (IsModified ? QStringLiteral(" - *") : QStringLiteral(" - ")) + sName;
}

void CMainWindow::UpdateWindowTitle() {
  const CProject* pProject = CProject::GetInstance();
  setWindowTitle(MAINWIN_FormatTitle(APP_GetTitle(true, true), pProject->IsValid(), pProject->IsModified(),
                                     PROJECT_GetFilePath(), CDevice::GetInstance()->IsConnected()));
}

void CMainWindow::OnProjectModifiedChanged(bool IsModified) {
  (void)IsModified;
  // The argument is not needed, since the title and the actions read the modified flag from the
  // project again.
  UpdateWindowTitle();
  UpdateActions();
}

void CMainWindow::OnDocStateChanged(U32 FileNo, bool HasUnsavedChanges) {
  (void)FileNo;
  (void)HasUnsavedChanges;
  UpdateActions();
}

// ---------------------------------------------------------------------------------------
// Reset and connect modes

// The mode's action lends the tool button its icon and tips; values outside 0 to 2
// change nothing.
void CMainWindow::SetModeButton(bool IsReset, int Mode) {
  if (Mode < 0 || Mode > 2) {
    return;
  }
  // The variable is written before the button is looked at, so the mode is stored even when there
  // is no button to update.
  SYSVAR_SetValue(&SysVarTable[IsReset ? VAR_RESET_MODE : VAR_CONNECT_MODE], static_cast<U64>(Mode), false);
  // The order is the mode number: 0 halt, 1 break at symbol, 2 run. It must match the names in
  // OnActionDebugSetResetModeTriggered, or the button would show a different mode from the one
  // echoed.
  QAction* const aResetActions[] = {m_Ui.actionDebugResetHalt, m_Ui.actionDebugResetBreakAtSymbol,
                                    m_Ui.actionDebugResetRun};
  // Indexed by connect mode in the same way, matching the names in
  // OnActionDebugSetConnectModeTriggered.
  QAction* const aConnectActions[] = {m_Ui.actionDebugDownloadReset, m_Ui.actionDebugAttach,
                                      m_Ui.actionDebugAttachHalt};
  QAction* pModeAction = IsReset ? aResetActions[Mode] : aConnectActions[Mode];
  QToolButton* pButton = IsReset ? m_ResetPanel.buttonReset : m_ConnectPanel.buttonConnect;
  if (pButton == nullptr || pModeAction == nullptr) {
    return;
  }
  // The shortcut belongs to the general reset or start action, whatever mode is chosen, while the
  // icon and tips come from the mode's action.
  const QString sShortcut = ACTION_GetShortcut(IsReset ? ID_DEBUG_RESET : ID_DEBUG_START);
  pButton->setIcon(pModeAction->icon());
  pButton->setStatusTip(pModeAction->statusTip());
  pButton->setToolTip(pModeAction->toolTip() + QStringLiteral(" (") + sShortcut + QStringLiteral(")"));
}

void CMainWindow::OnSysVarResetModeChanged(int VarID, I64 Value) {
  (void)VarID;
  SetModeButton(true, static_cast<int>(Value));
}

void CMainWindow::OnSysVarConnectModeChanged(int VarID, I64 Value) {
  (void)VarID;
  SetModeButton(false, static_cast<int>(Value));
}

namespace {

// Reads the mode argument of Debug.SetResetMode or Debug.SetConnectMode; the argument
// list becomes the constant's name so that the console echoes it.
bool ReadModeArg(int Id, const char* const* asNames, I64* pMode) {
  if (!ACTION_CheckArgCount(Id, -1)) {
    return false;
  }
  const QString sArg = ACTION_GetSingleArg(Id);
  const I64 Mode = CONST_ParseValue(sArg);
  if (Mode == -1) {
    char acText[MSG_TEXT_SIZE];
    ACTION_ReportError(Id, QString::fromUtf8(MSG_Format(MSG_INVALID_PARAM, acText, sizeof(acText))), sArg);
    return false;
  }
  // The bounds check guards the index into the three names; a number outside 0 to 2 leaves an
  // empty argument, and SetModeButton then ignores it.
  ACTION_SetArgs(Id, {Mode >= 0 && Mode <= 2 ? QString::fromLatin1(asNames[Mode]) : QString()});
  *pMode = Mode;
  return true;
}

}  // namespace

void CMainWindow::OnActionDebugSetResetModeTriggered() {
  static const char* const s_asNames[] = {"RM_RESET_HALT", "RM_BREAK_AT_SYMBOL", "RM_RESET_AND_RUN"};
  I64 Mode = 0;
  if (ReadModeArg(ID_DEBUG_SET_RESET_MODE, s_asNames, &Mode)) {
    // The change handler is called directly; SetModeButton behind it stores the variable and
    // updates the button in one step.
    OnSysVarResetModeChanged(VAR_RESET_MODE, Mode);
  }
}

void CMainWindow::OnActionDebugSetConnectModeTriggered() {
  static const char* const s_asNames[] = {"CM_DOWNLOAD_RESET", "CM_ATTACH", "CM_ATTACH_HALT"};
  I64 Mode = 0;
  if (ReadModeArg(ID_DEBUG_SET_CONNECT_MODE, s_asNames, &Mode)) {
    OnSysVarConnectModeChanged(VAR_CONNECT_MODE, Mode);
  }
}

void CMainWindow::OnActionFileExitTriggered() {
  if (ACTION_CheckArgCount(ID_FILE_EXIT, -1)) {
    // close() sends a close event, so the window can still refuse to close.
    close();
  }
}
