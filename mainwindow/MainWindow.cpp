#include "mainwindow/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabBar>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMetaType>
#include <QPalette>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <utility>

#include "base/AddrRanges.h"
#include "base/AppPaths.h"
#include "base/Log.h"
#include "base/NumberFormat.h"
#include "base/SettingsStore.h"
#include "base/Startup.h"
#include "base/SysVars.h"
#include "base/Timer.h"
#include "commands/ActionRegistry.h"
#include "commands/ConsoleWindow.h"
#include "commands/ProjectFileText.h"
#include "debuginfo/DataFileLoader.h"
#include "debuginfo/SrcLoc.h"
#include "debuginfo/SymbolDatabase.h"
#include "gui/BacktraceSelection.h"
#include "gui/Dialog.h"
#include "gui/DockWindow.h"
#include "gui/GuiUtil.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"
#include "gui/Theme.h"
#include "gui/ToolBar.h"
#include "gui/ToolTip.h"
#include "project/Project.h"
#include "project/SnapshotFile.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "target/Device.h"
#include "target/DeviceTypes.h"
#include "views/graphs/PowerStore.h"
#include "views/trace/InstrTraceStore.h"

namespace {

constexpr int WINDOW_SHOWN_DELAY_MS = 10;
constexpr int PERIODIC_UPDATE_MS = 200;
constexpr int TAB_BAR_UPDATE_MS = 200;
constexpr int TARGET_HALTED_DELAY_MS = 100;
constexpr int MESSAGE_BOX_DELAY_MS = 100;
constexpr int DEVICE_STOP_SLICE_MS = 100;

// A plain pointer, not an object with a destructor: the window is destroyed by
// DeleteInstance after the event loop, never by the exit handlers of a process that ends
// inside the loop (Qt ends it at once when the connection to the display breaks), where
// destroying widgets would meet Qt's and our own statics already gone.
CMainWindow*& Instance() {
  static CMainWindow* s_pInstance = nullptr;
  return s_pInstance;
}

bool IsTestMode() { return qEnvironmentVariableIntValue("TAVRO_TEST_MODE") != 0; }

CTimer* MakeTimer(QObject* pParent, int IntervalMs, bool IsSingleShot) {
  auto* pTimer = new CTimer(pParent);
  pTimer->setInterval(IntervalMs);
  pTimer->setSingleShot(IsSingleShot);
  return pTimer;
}

}  // namespace

I64 MAINWIN_GetVarValue(int Index) { return static_cast<I64>(SYSVAR_GetValue(&SysVarTable[Index])); }

// ---------------------------------------------------------------------------------------
// Object

CMainWindow* CMainWindow::GetInstance(QWidget* pParent) {
  CMainWindow*& p = Instance();
  if (!p) {
    p = new CMainWindow(pParent, Qt::WindowFlags());
  }
  return p;
}

bool CMainWindow::Exists() { return Instance() != nullptr; }

void CMainWindow::DeleteInstance() { delete std::exchange(Instance(), nullptr); }

CMainWindow::CMainWindow(QWidget* pParent, Qt::WindowFlags Flags)
    : CWindow(pParent, QStringLiteral("MainWindow"), Flags) {
  setFocusPolicy(Qt::TabFocus);
  MAINWIN_RegisterMetaTypes();
  SCRIPT_SetHookBodyProvider(MAINWIN_GetHookBodyFromCorePlugin);
  RegisterServices();
  // The device thread runs while a main window is there: its construction starts it, and
  // the close sequence of an earlier main window stopped it.
  CDevice::GetInstance()->StartIfStopped();
  // Settings store, system variables and preferences.
  STARTUP_LoadConfiguration();
  SetupUi();
  ConnectActions();
  OnSysVarResetModeChanged(8, MAINWIN_GetVarValue(8));
  OnSysVarConnectModeChanged(4, MAINWIN_GetVarValue(4));
  LoadAppSettings();
  RestorePerspective();
  UpdateWindowTitle();
  UpdateTabBars();
  UpdateActions();
}

CMainWindow::~CMainWindow() {
  // The log must not post into a console that goes with this window.
  if (m_pConsoleWindow != nullptr) {
    LOG_SetConsole(nullptr);
  }
  removeEventFilter(this);
  qApp->removeEventFilter(this);
}

void CMainWindow::ShowAndRun() {
  show();
}

void CMainWindow::SetupUi() {
  m_Ui.setupUi(this);
  setWindowIcon(GUI_GetIcon(QStringLiteral("magnifier-32.png")));
  QCoreApplication::setOrganizationName(APP_GetOrganizationName());
  QCoreApplication::setApplicationName(APP_GetTitle(false, false));
  GUI_Init();
  GUI_SetSelectedBacktrace(-1);
  GUI_LoadAppearance();
  for (const int Var : {PREF_HEX_BLOCK_SEPARATOR, PREF_DEC_BLOCK_SEPARATOR, PREF_BIN_BLOCK_SEPARATOR}) {
    SetPreference(Var, MAINWIN_GetVarValue(Var));
  }
  SetupResetPanel();
  SetupConnectPanel();
  SetupStatusBar();
  QLocale::setDefault(QLocale(QLocale::English, QLocale::AnyTerritory));
  setLocale(QLocale(QLocale::English, QLocale::AnyTerritory));
  // The form's actions and the two menu actions named as commands; the common actions
  // every window carries belong to the windows, not to the command table.
  QList<QAction*> aActions;
  for (QAction* pAction : findChildren<QAction*>()) {
    if (!pAction->objectName().startsWith(QLatin1String("actionWin")) ||
        pAction->objectName().startsWith(QLatin1String("actionWindow"))) {
      aActions << pAction;
    }
  }
  ACTION_LinkActions(aActions);
  AttachActions();
  SetupMenus();
  CreateDebugWindows();
  SetupMenuViewWindows();
  SetupToolbars();
  CreateTimers();
}

void CMainWindow::SetupResetPanel() {
  auto* pPanel = new QWidget(m_Ui.toolBarDebug);
  pPanel->setMaximumHeight(20);
  m_ResetPanel.setupUi(pPanel);
  m_ResetPanel.buttonResetMenu->setMenu(m_Ui.menuReset);
  m_Ui.toolBarDebug->insertWidget(m_Ui.actionDebugStepOver, pPanel);
  QAction* pMenuAction = m_Ui.menuReset->menuAction();
  pMenuAction->setObjectName(QStringLiteral("actionDebugReset"));
  pMenuAction->setStatusTip(QStringLiteral("Resets the Program"));
}

void CMainWindow::SetupConnectPanel() {
  auto* pPanel = new QWidget(m_Ui.toolBarDebug);
  pPanel->setMaximumHeight(20);
  m_ConnectPanel.setupUi(pPanel);
  m_ConnectPanel.buttonConnectMenu->setMenu(m_Ui.menuConnect);
  m_Ui.toolBarDebug->insertWidget(m_Ui.actionDebugStop, pPanel);
  QAction* pMenuAction = m_Ui.menuConnect->menuAction();
  pMenuAction->setObjectName(QStringLiteral("actionDebugStart"));
  pMenuAction->setStatusTip(QStringLiteral("Start Debug Session"));
}

void CMainWindow::SetupStatusBar() {
  m_pStatusBar = CStatusBar::GetInstance(this);
  setStatusBar(m_pStatusBar);
  m_pStatusBar->setSizeGripEnabled(false);
  m_Ui.statusbar = m_pStatusBar;
}

void CMainWindow::SetupMenus() {
  if (m_Ui.menuWindow != nullptr) {
    // The Window menu is filled when it opens; until then it lists nothing.
    m_Ui.menuWindow->setEnabled(true);
  }
  const bool IsLightText = palette().color(QPalette::Text).lightness() >= 100;
  m_Ui.actionToolsSysVars->setIcon(
      GUI_GetIcon(IsLightText ? QStringLiteral("edit-mathematics-white.png") : QStringLiteral("edit-mathematics.png")));
}

// Every action of the form belongs to the main window too, so that its shortcut works
// although the action has no menu or toolbar place; a few stay with their menus or
// the windows that use them.
void CMainWindow::AttachActions() {
  const QList<QAction*> aKept = {
      m_Ui.actionEditCopy,
      m_Ui.actionEditPaste,
      m_Ui.actionWindowNewMemoryWindow,
      m_Ui.actionWindowNewRegistersWindow,
      m_Ui.actionDebugLoadSnapshot,
      m_Ui.actionDebugSaveSnapshot,
      m_Ui.actionDebugDownloadReset,
      m_Ui.actionDebugAttach,
      m_Ui.actionDebugAttachHalt,
      m_Ui.actionDebugResetHalt,
      m_Ui.actionDebugResetBreakAtSymbol,
      m_Ui.actionDebugResetRun,
      m_Ui.actionBreakSetOnData,
      m_Ui.actionBreakClearAllOnData,
      m_Ui.actionBreakClearOnData,
      m_Ui.actionBreakEnableOnData,
      m_Ui.actionBreakDisableOnData,
      m_Ui.actionBreakSetOnSymbol,
      m_Ui.actionBreakClearOnSymbol,
      m_Ui.actionBreakEnableOnSymbol,
      m_Ui.actionBreakDisableOnSymbol,
      m_Ui.actionSetTriloScript,
      m_Ui.actionSetTriloLogFile,
      m_Ui.actionProjSetSWO,
      m_Ui.actionExecConnect,
      m_Ui.actionExecReset,
      m_Ui.actionExecDownload,
      m_Ui.actionTraceExportCSV,
  };
  const QList<QAction*> aAll = findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
  for (QAction* pAction : aAll) {
    if (pAction->parent() == this && !pAction->objectName().isEmpty() && !aKept.contains(pAction) &&
        pAction->objectName().startsWith(QLatin1String("action")) &&
        !pAction->objectName().startsWith(QLatin1String("actionWin"))) {
      addAction(pAction);
    }
  }
  addAction(m_Ui.menuConnect->menuAction());
  addAction(m_Ui.menuReset->menuAction());
}

// The toolbars' entries stand as the form gives them; the breakpoint toolbar takes the
// breakpoint window's own actions once that window exists.
void CMainWindow::CreateTimers() {
  m_pPeriodicUpdateTimer = MakeTimer(this, PERIODIC_UPDATE_MS, false);
  m_pTabBarUpdateTimer = MakeTimer(this, TAB_BAR_UPDATE_MS, true);
  m_pWindowShownTimer = MakeTimer(this, WINDOW_SHOWN_DELAY_MS, true);
  m_pTargetHaltedTimer = MakeTimer(this, TARGET_HALTED_DELAY_MS, true);
  m_pMessageBoxTimer = MakeTimer(this, MESSAGE_BOX_DELAY_MS, true);
}

// ---------------------------------------------------------------------------------------
// Close sequence

void CMainWindow::closeEvent(QCloseEvent* pEvent) { OnWindowClosed(pEvent); }

void CMainWindow::OnWindowClosed(QCloseEvent* pEvent) {
  CDevice* pDevice = CDevice::GetInstance();
  // On a quit signal the session was stopped before, or did not stop in time, and the
  // close goes on without asking.
  if (pDevice->IsConnected() && !pDevice->IsStopping() && !IsQuitRequested()) {
    if (MSGBOX_AskCloseSession() == 1) {
      OnActionDebugStopTriggered();
      m_AfterDisconnectAction = AFTER_DISCONNECT_CLOSE;
    }
    pEvent->ignore();
    return;
  }
  if (QuerySaveProject() == 2 || QuerySaveDocuments() == 2) {
    pEvent->ignore();
    return;
  }
  m_IsClosing = 1;
  CMessageBox::PurgeTimeouts();
  StopAllTimers();
  SaveAppSettings();
  SavePerspective();
  CProject::GetInstance()->Close();
  CDevice::GetInstance()->CancelAllJobs();  // queued jobs not yet taken release their waiting callers
  StopDeviceThread();
  GUI_SaveAppearance();
  GUI_ClearFontCaches();
  STARTUP_SaveConfiguration();  // preferences written, system variables back to their defaults
  CORE_FreeProgramImage();      // not copied out of the program file as it closes
  ELFWRAP_Close();
  SNAPSHOT_SetHostCallbacks(nullptr, 0);
  COREHOST_Deinit();
  ITRACE_Clear();
  POWERDATA_Clear();
  CWindow::closeEvent(pEvent);
  for (QWidget* pWidget : QApplication::topLevelWidgets()) {
    if (pWidget != this && pWidget->isVisible()) {
      pWidget->close();
    }
  }
  pEvent->accept();
}

void CMainWindow::StopAllTimers() {
  for (QTimer* pTimer : findChildren<QTimer*>()) {
    pTimer->stop();
  }
}

// Jobs not yet taken lose their waiting callers; the thread ends its session with the
// probe and stops, while the events it sends on the way are still delivered.
void CMainWindow::StopDeviceThread() {
  CDevice* pDevice = CDevice::GetInstance();
  while (pDevice->isRunning()) {
    pDevice->disconnect();
    pDevice->StopAndWait(DEVICE_STOP_SLICE_MS);
  }
}

// ---------------------------------------------------------------------------------------
// First show

bool CMainWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
  if (!m_IsFirstPaintSeen && pWatched == this && pEvent->type() == QEvent::Paint && m_pWindowShownTimer) {
    m_IsFirstPaintSeen = true;
    m_pWindowShownTimer->start();
  }
  switch (pEvent->type()) {
    case QEvent::MouseButtonPress:
      if (auto* pTabBar = qobject_cast<QTabBar*>(pWatched)) {
        OnTabBarClicked(pTabBar, static_cast<QMouseEvent*>(pEvent)->position().toPoint());
      } else if (pWatched == this && static_cast<QMouseEvent*>(pEvent)->button() == Qt::RightButton) {
        UpdateTabBars();
      }
      break;
    case QEvent::MouseButtonRelease:
      if (m_MovedTabIndex != m_ShownTabIndex && m_pTabBarUpdateTimer != nullptr) {
        m_pTabBarUpdateTimer->start();
      }
      break;
    case QEvent::WindowStateChange: UpdateTabBars(); break;
    case QEvent::KeyPress: return OnKeyPressed(pWatched, static_cast<QKeyEvent*>(pEvent));
    case QEvent::Leave: CToolTip::GetInstance()->Dismiss(); break;
    case QEvent::Paint:
      if (auto* pTabBar = qobject_cast<QTabBar*>(pWatched); pTabBar != nullptr && pTabBar->currentIndex() == -1 &&
                                                            pTabBar->count() > 0) {
        pTabBar->setCurrentIndex(0);
        pTabBar->updateGeometry();
      }
      break;
    case QEvent::ContextMenu:
      if (RouteContextMenuEvent(pWatched, static_cast<QContextMenuEvent*>(pEvent))) return true;
      break;
    case QEvent::Show:
      if (qobject_cast<QMenu*>(pWatched) != nullptr) {
        NoteMenuShown();
      } else if (auto* pDialog = qobject_cast<QDialog*>(pWatched); pDialog != nullptr && pDialog->isWindow()) {
        // A dialog placed beside or centred on a window near the screen's edge opens inside the screen.
        GUI_KeepOnScreen(pDialog);
      }
      break;
    default: break;
  }
  return CWindow::eventFilter(pWatched, pEvent);
}

void CMainWindow::OnWindowShown() {
  ApplySeparatorStyle();
  LogProbeLibraryPath();
  ConnectAllWindowSignals();
  if (IsTestMode()) {
    // An unattended run opens no project and asks nothing.
    OnSideBarStateChanged();
    QTimer::singleShot(0, this, &QWidget::close);
    return;
  }
  OpenFirstProject();
}

// Styles that draw no visible resize handle between docks get a thin line there.
void CMainWindow::ApplySeparatorStyle() {
  if (m_Ui.dockWidgetConsole == nullptr || DOCK_IsResizeHandleVisible(m_Ui.dockWidgetConsole)) {
    return;
  }
  const QColor Color = palette().color(QPalette::Dark).lighter(115);
  setStyleSheet(styleSheet() + QStringLiteral("\nQMainWindow::separator:vertical {background: ") + Color.name() +
                QStringLiteral("; width: 1px; height: 1px;}"));
}

void CMainWindow::LogProbeLibraryPath() {
  if (m_pConsoleWindow != nullptr) {
    LogInfo(QStringLiteral("Trilo software found at: ") + QString::fromUtf8(CDevice::GetInstance()->GetLibPath()));
  }
}

// ---------------------------------------------------------------------------------------
// Window overrides

void CMainWindow::SetFont(int FontID, QFont& Font) {
  if (FontID != FONT_APP) {
    return;
  }
  menuBar()->setFont(Font);
  menuBar()->adjustSize();
  if (m_pStatusBar != nullptr) {
    m_pStatusBar->setFont(Font);
    m_pStatusBar->adjustSize();
  }
  setStyleSheet(styleSheet());
  for (QWidget* pWidget : findChildren<QWidget*>()) {
    if (!pWidget->styleSheet().isEmpty()) {
      pWidget->setStyleSheet(pWidget->styleSheet());
    }
  }
}

void CMainWindow::SetPreference(int SysVarID, I64 Value) {
  switch (SysVarID) {
    case PREF_SHOW_EXEC_COUNTERS_SRC:
    case PREF_SHOW_EXEC_COUNTERS_ASM: OnSideBarStateChanged(); break;
    case PREF_HEX_BLOCK_SEPARATOR: TEXT_SetHexBlockSeparator(TEXT_BlockSeparatorFromPref(static_cast<int>(Value))); break;
    case PREF_DEC_BLOCK_SEPARATOR:
      TEXT_SetDecBlockSeparator(TEXT_BlockSeparatorFromPref(static_cast<int>(Value)));
      CSpinBox::UpdateAllTexts();
      break;
    case PREF_BIN_BLOCK_SEPARATOR: TEXT_SetBinBlockSeparator(TEXT_BlockSeparatorFromPref(static_cast<int>(Value))); break;
    default: break;
  }
}

I64 CMainWindow::PerformAction(int ActionID, const QVariant& Arg1, const QVariant& Arg2, const QVariant& Arg3,
                               const QVariant& Arg4) {
  for (CWindow* pWindow : m_aWindows) {
    if (pWindow == this || pWindow == nullptr) {
      continue;
    }
    const I64 Result = pWindow->PerformAction(ActionID, Arg1, Arg2, Arg3, Arg4);
    if (Result != -1) {
      return Result;
    }
  }
  return -1;
}

void CMainWindow::SetSrcLanguage(ELF_SRC_LANG Lang) {
  for (CWindow* pWindow : m_aWindows) {
    if (pWindow != this && pWindow != nullptr) {
      pWindow->SetSrcLanguage(Lang);
    }
  }
}

void CMainWindow::OnUserPreferenceChanged(int VarID, I64 Value) {
  if (VarID == PREF_TIMESTAMP_FORMAT) {
    // The reaction may replace the format: the windows take the one that holds afterwards.
    OnPreferenceTimestampFormatChanged(VarID, Value);
    Value = static_cast<I32>(MAINWIN_GetVarValue(VarID));
  }
  BroadcastPreference(VarID, Value);
}

// Each window takes the preference and, unless told otherwise, shows its contents anew:
// most format their texts as they paint them.
void CMainWindow::BroadcastPreference(int VarID, I64 Value, bool IsRepainted) {
  SetPreference(VarID, Value);
  for (CWindow* pWindow : m_aWindows) {
    if (pWindow != this && pWindow != nullptr) {
      pWindow->SetPreference(VarID, Value);
      if (IsRepainted) {
        pWindow->Repaint();
      }
    }
  }
}

// The application font also sizes the dock's title bar: the dock keeps at least the size
// of its title.
void CMainWindow::ApplyGUIFontsToDebugWindow(CWindow* pWindow) {
  if (pWindow == nullptr) {
    return;
  }
  for (int Role = 0; Role < FONT_NUM_ROLES; ++Role) {
    QFont Font = GUI_GetFont(Role);
    if (Role == FONT_APP) {
      if (auto* pDock = qobject_cast<CDockWindow*>(pWindow->parentWidget())) {
        pDock->setFont(Font);
        pDock->setMinimumSize(DOCK_GetTitleSize(pDock));
      }
    }
    pWindow->SetFont(Role, Font);
  }
}

void CMainWindow::ApplyGUIFontsToDebugWindows() {
  ApplyGUIFontsToDebugWindow(this);
  for (CWindow* pWindow : m_aWindows) {
    if (pWindow != this) {
      ApplyGUIFontsToDebugWindow(pWindow);
    }
  }
}

void CMainWindow::ApplyUserPreferencesToDebugWindows() {
  // The windows draw their contents anew once, with the last preference.
  for (int Var = SYSVAR_FIRST_PREF; Var < SYSVAR_COUNT; ++Var) {
    BroadcastPreference(Var, MAINWIN_GetVarValue(Var), Var == SYSVAR_COUNT - 1);
  }
}

// ---------------------------------------------------------------------------------------
// Timers

void CMainWindow::OnTabBarUpdateTimerTimeout() { UpdateTabBars(); }

void CMainWindow::OnPeriodicUpdateTimerTimeout() {
  UpdateActionDebugHaltResume();
  if (GUI_IsBacktraceSelected() != m_WasBacktraceSelected) {
    m_WasBacktraceSelected = GUI_IsBacktraceSelected();
    OnBacktraceModeChanged(m_WasBacktraceSelected);
  }
  const CDevice* pDevice = CDevice::GetInstance();
  if (m_LastResumeMode == GO_USER && pDevice->IsConnected() && !pDevice->IsHaltedPublished()) {
    AskBmaEmulationWhenRequired();
  }
}

// ---------------------------------------------------------------------------------------
// Meta-types

void MAINWIN_RegisterMetaTypes() {
  qRegisterMetaType<QStringList>("QStringList&");
  SRCLOC_RegisterMetaTypes();
  DATAFILE_RegisterMetaTypes();
  qRegisterMetaType<CAddrRange>("CAddrRange");
  qRegisterMetaType<U64>("ELF_SYM_HANDLE");
  qRegisterMetaType<QList<U32>>("QList<U32>");
  qRegisterMetaType<QList<I64>>("QList<I64>");
  qRegisterMetaType<QList<QString>>("QList<QString>");
  qRegisterMetaType<U32>("U32");
  qRegisterMetaType<I32>("I32");
  qRegisterMetaType<I64>("I64");
  qRegisterMetaType<U64>("U64");
  qRegisterMetaType<U8>("U8");
  qRegisterMetaType<PLUGIN_TYPES>("PLUGIN_TYPES");
}

#include "moc_MainWindow.cpp"
