// The debug windows of the main window: their creation in the form's docks, the lists
// through which the other parts reach them, and the wiring of actions to command slots
// and of the windows to one another.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMetaMethod>
#include <QTimer>
#include <QToolButton>

#include "base/Log.h"
#include "base/Timer.h"
#include "commands/ActionRegistry.h"
#include "commands/ConsoleWindow.h"
#include "gui/DockWindow.h"
#include "gui/Theme.h"
#include "gui/ToolBar.h"
#include "mainwindow/ConsoleWindowHost.h"
#include "mainwindow/MainWindowSettingsServices.h"
#include "terminal/SemiHost.h"
#include "terminal/SemihostSettingsDialog.h"
#include "terminal/TerminalWindow.h"
#include "views/disassembly/DisassemblyWindow.h"
#include "views/memory/MemoryUsageWindow.h"
#include "views/source/SideBar.h"
#include "views/source/SourceFilesWindow.h"
#include "views/source/FindResultsWindow.h"
#include "views/source/SourceWindow.h"
#include "views/functions/FunctionsWindow.h"
#include "views/graphs/DataGraphWindow.h"
#include "views/graphs/PowerGraphWindow.h"
#include "views/profile/CallGraphWindow.h"
#include "views/profile/CodeProfileWindow.h"
#include "views/symbols/CallStackWindow.h"
#include "views/symbols/GlobalsWindow.h"
#include "views/symbols/LocalsWindow.h"
#include "views/symbols/WatchWindow.h"
#include "views/trace/InstrTraceWindow.h"
#include "views/trace/TimelineWindow.h"
#include "mainwindow/MainWindow.h"
#include "views/source/FileFinder.h"
#include "project/Project.h"
#include "script/windows/RTOSWindow.h"

namespace {

// The command slots reach the semihosting service and the terminal window through
// these hooks: the service and the window are made before they can run.
void RegisterTerminalHooks() {
  // Each lambda captures nothing and looks up its instance when it is called, so the hooks keep no
  // pointer of their own to the service or the window.
  MAINWIN_TERMINAL_HOOKS Hooks;
  Hooks.pfSemihostInit = [] { return SemihostInit(); };
  Hooks.pfClearSemihostHaltBreakpoint = [] { return CSemiHost::GetInstance()->ClearHaltBreakpoint(); };
  Hooks.pfConfigSemihosting = [](const QString& sConfig) { CTerminalWindow::GetInstance()->ConfigSemihosting(sConfig); };
  Hooks.pfShowSemihostSettings = [] {
    // The dialog pointer may be null, in which case the command does nothing. Otherwise exec()
    // keeps the caller waiting until the dialog is closed, while events are still handled.
    if (CSemihostSettingsDialog* pDialog = CSemiHost::GetInstance()->GetSettingsDialog()) {
      pDialog->exec();
    }
  };
  Hooks.pfSetCaptureSWO = [](bool IsOn) { CTerminalWindow::GetInstance()->SetCaptureSWO(IsOn); };
  Hooks.pfSetCaptureZYM = [](bool IsOn) { CTerminalWindow::GetInstance()->SetCaptureZYM(IsOn); };
  Hooks.pfRestartSWO = [] { CTerminalWindow::GetInstance()->RestartSWO(); };
  Hooks.pfSetLogFile = [](const QString& sPath) { CTerminalWindow::GetInstance()->SetLogFile(sPath); };
  MAINWIN_SetTerminalHooks(Hooks);
}

// Connects a signal to a slot, both given by their normalized signatures, when the
// sender has the signal and the receiver the slot; true when connected.
bool ConnectByName(QObject* pSender, const char* sSignal, QObject* pReceiver, const char* sSlot) {
  if (pSender == nullptr || pReceiver == nullptr) {
    return false;
  }
  // Both lookups compare the text as it stands and give -1 when nothing matches. They search
  // inherited methods too, and the names are passed bare, without the code digit that SIGNAL() and
  // SLOT() put in front.
  const int SignalIndex = pSender->metaObject()->indexOfSignal(sSignal);
  const int SlotIndex = pReceiver->metaObject()->indexOfSlot(sSlot);
  // The slot may take fewer arguments than the signal sends, but those it takes must match in type
  // and order. Connecting by index does not compare the signatures, so they are checked here
  // first.
  if (SignalIndex < 0 || SlotIndex < 0 || !QMetaObject::checkConnectArgs(sSignal, sSlot)) {
    return false;
  }
  // Nothing here asks for a unique connection: calling this twice with the same arguments makes
  // the slot run twice for each signal.
  return static_cast<bool>(QMetaObject::connect(pSender, SignalIndex, pReceiver, SlotIndex));
}

// The command slot of a form action whose name does not follow the rule.
const char* SlotOfException(const QString& sName) {
  // Built once, at the first call. Several actions may share a slot, as the four reset actions and
  // the four start actions do.
  static const QHash<QString, const char*> s_Exceptions = {
      {QStringLiteral("actionDebugExec"), "OnActionExecCmdTriggered()"},
      {QStringLiteral("actionDebugReset"), "OnActionDebugResetTriggered()"},
      {QStringLiteral("actionDebugResetHalt"), "OnActionDebugResetTriggered()"},
      {QStringLiteral("actionDebugResetRun"), "OnActionDebugResetTriggered()"},
      {QStringLiteral("actionDebugResetBreakAtSymbol"), "OnActionDebugResetTriggered()"},
      {QStringLiteral("actionDebugStart"), "OnActionDebugStartTriggered()"},
      {QStringLiteral("actionDebugDownloadReset"), "OnActionDebugStartTriggered()"},
      {QStringLiteral("actionDebugAttach"), "OnActionDebugStartTriggered()"},
      {QStringLiteral("actionDebugAttachHalt"), "OnActionDebugStartTriggered()"},
      {QStringLiteral("actionHelpManual"), "OnActionHelpUserGuideTriggered()"},
      {QStringLiteral("actionProjAddZYMSearchRange"), "OnActionAddZYMSearchRangeTriggered()"},
      {QStringLiteral("actionSetTargetInterface"), "OnActionSetTargetIFTriggered()"},
      {QStringLiteral("actionSetHostInterface"), "OnActionSetHostIFTriggered()"},
      {QStringLiteral("actionTargetSetAccessWidth"), "OnActionSetAccessWidthTriggered()"},
      {QStringLiteral("actionTargetPowerOn"), "OnActionTargetPowerTriggered()"},
      {QStringLiteral("actionWindowNewMemoryWindow"), "OnActionNewMemoryWindowTriggered()"},
      {QStringLiteral("actionWindowNewRegistersWindow"), "OnActionNewRegisterWindowTriggered()"},
  };
  // A null result tells the caller that the name is no exception and that the naming rule applies.
  return s_Exceptions.value(sName, nullptr);
}

}  // namespace

// The normalized signature of the command slot of an action name: "actionFileOpen"
// gives "OnActionFileOpenTriggered()", "actionProjSetOSPlugin" gives
// "OnActionProjectSetOSPluginTriggered()".
QByteArray MAINWIN_GetCommandSlot(const QString& sActionName) {
  // The exceptions must come first, because their names fit the rule as well: "actionHelpManual"
  // would otherwise give "OnActionHelpManualTriggered()" instead of the user guide slot.
  if (const char* sSlot = SlotOfException(sActionName)) {
    return QByteArray(sSlot);
  }
  // A name without the prefix, an empty one included, gives an empty signature, which
  // ConnectFormActions() takes as "leave unconnected".
  if (!sActionName.startsWith(QLatin1String("action"))) {
    return QByteArray();
  }
  // Drops the six characters of "action": "actionFileOpen" leaves "FileOpen".
  QString sName = sActionName.mid(6);
  // Only the short form is widened: "ProjSetOSPlugin" loses four characters and becomes
  // "ProjectSetOSPlugin". A name that already starts with "Project" must be left alone, or
  // "ProjectX" would turn into "ProjectectX".
  if (sName.startsWith(QLatin1String("Proj")) && !sName.startsWith(QLatin1String("Project"))) {
    sName = QStringLiteral("Project") + sName.mid(4);
  }
  return (QStringLiteral("OnAction") + sName + QStringLiteral("Triggered()")).toLatin1();
}

// ---------------------------------------------------------------------------------------
// Creation

CWindow* CMainWindow::AddDockedWindow(CDockWindow* pDock, CWindow* pWindow, QAction* pShowAction,
                                      const QString& sName) {
  // A null window is accepted: the dock is still named and hidden and its action still recorded,
  // but nothing is put into the dock or added to the window list. With a window, the dock becomes
  // its parent and passes keyboard focus on to it.
  if (pWindow != nullptr) {
    pDock->setWidget(pWindow);
    pDock->setFocusProxy(pWindow);
  }
  pDock->hide();
  // QMainWindow identifies docks by object name when it saves and restores a layout, so a layout
  // stored under an old name no longer finds a dock that was renamed here.
  pDock->setObjectName(sName);
  // Qt reads a single ampersand in a title as a shortcut mark, so it is doubled: "A&B" is set as
  // "A&&B". The replacement works on a copy, and the object name keeps the plain text.
  pDock->setWindowTitle(QString(sName).replace(QLatin1Char('&'), QLatin1String("&&")));
  if (pShowAction != nullptr) {
    // Being a key of this map is what makes an action a show-window action: ConnectFormActions()
    // leaves it out of the naming rule and connects it to the common slot, even when the window
    // stored with it is null.
    m_WindowActions.insert(pShowAction, pWindow);
  }
  if (pWindow != nullptr) {
    m_aWindows.append(pWindow);
  }
  return pWindow;
}

// Fills the window members, m_WindowActions and m_aWindows, so it has to run before
// ConnectActions() and ConnectAllWindowSignals(), which read them. The order of creation also
// matters later: windows are connected in list order, and Qt calls the slots of a signal in the
// order they were connected.
void CMainWindow::CreateDebugWindows() {
  Ui_MainWindow& u = m_Ui;
  m_pCallStackWindow = AddDockedWindow(u.dockWidgetCallStack, new CCallStackWindow(u.dockWidgetCallStack),
                                       u.actionWindowShowCallStack, QStringLiteral("Call Stack"));
  AddRegisterWindow();
  m_pSourceFilesWindow = AddDockedWindow(u.dockWidgetSrcFiles, CSourceFilesWindow::GetInstance(u.dockWidgetSrcFiles),
                                         u.actionWindowShowSrcFiles, QStringLiteral("Source Files"));
  m_pDisassemblyWindow = AddDockedWindow(u.dockWidgetDisassembly, CDisassemblyWindow::GetInstance(u.dockWidgetDisassembly),
                                         u.actionWindowShowDisassembly, QStringLiteral("Disassembly"));
  // The source window is the central widget and has no dock here, so it bypasses
  // AddDockedWindow(). It is therefore added to the window list by hand, and no show action is
  // recorded for it.
  m_pSourceWindow = CSourceWindow::GetInstance(this);
  setCentralWidget(m_pSourceWindow);
  // QMainWindow disposes of the central widget it had before, so the form's pointers to it and to
  // its layout are cleared rather than left dangling.
  m_Ui.centralwidget = nullptr;  // deleted with its replacement
  m_Ui.gridLayout = nullptr;
  SetActiveCodeWindow(m_pSourceWindow);
  m_aWindows.append(m_pSourceWindow);
  AddBreakpointWindow();
  AddMemoryWindow();
  m_pGlobalsWindow = AddDockedWindow(u.dockWidgetGlobals, CGlobalsWindow::GetInstance(u.dockWidgetGlobals),
                                     u.actionWindowShowGlobalData, QStringLiteral("Global Data"));
  m_pLocalsWindow = AddDockedWindow(u.dockWidgetLocals, CLocalsWindow::GetInstance(u.dockWidgetLocals),
                                    u.actionWindowShowLocalData, QStringLiteral("Local Data"));
  m_pWatchWindow = AddDockedWindow(u.dockWidgetWatches, new CWatchWindow(u.dockWidgetWatches),
                                   u.actionWindowShowWatchedData, QStringLiteral("Watched Data"));
  m_pFunctionsWindow = AddDockedWindow(u.dockWidgetFunctions, new CFunctionsWindow(u.dockWidgetFunctions),
                                       u.actionWindowShowFunctions, QStringLiteral("Functions"));
  m_pCallGraphWindow = AddDockedWindow(u.dockWidgetCallGraph, new CCallGraphWindow(u.dockWidgetCallGraph),
                                       u.actionWindowShowCallGraph, QStringLiteral("Call Graph"));
  m_pTimelineWindow = AddDockedWindow(u.dockWidgetTimeline, CTimelineWindow::GetInstance(u.dockWidgetTimeline),
                                      u.actionWindowShowTimeline, QStringLiteral("Timeline"));
  m_pMemoryUsageWindow =
      AddDockedWindow(u.dockWidgetMemoryUsage, CMemoryUsageWindow::GetInstance(u.dockWidgetMemoryUsage),
                      u.actionWindowShowMemoryUsage, QStringLiteral("Memory Usage"));
  m_pCodeProfileWindow =
      AddDockedWindow(u.dockWidgetCodeProfile, new CCodeProfileWindow(u.dockWidgetCodeProfile),
                      u.actionWindowShowCodeProfile, QStringLiteral("Code Profile"));
  // The two variables are read once, at this point, and are passed on before the instruction trace
  // window is created.
  ITRACE_Init(static_cast<U64>(MAINWIN_GetVarValue(VAR_TRACE_MAX_INST_CNT)),
              static_cast<U64>(MAINWIN_GetVarValue(VAR_TRACE_CORE_CLOCK)));
  m_pInstrTraceWindow = AddDockedWindow(u.dockWidgetInstrTrace, CInstrTraceWindow::GetInstance(u.dockWidgetInstrTrace),
                                        u.actionWindowShowInstTrace, QStringLiteral("Instruction Trace"));
  m_pTerminalWindow = AddDockedWindow(u.dockWidgetTerminal, CTerminalWindow::GetInstance(u.dockWidgetTerminal),
                                      u.actionWindowShowTerminal, QStringLiteral("Terminal"));
  // The terminal window and the service have both been requested with their parents by the time
  // the hooks are registered; the hooks themselves call GetInstance() without an argument.
  CSemiHost::GetInstance(this);
  RegisterTerminalHooks();
  m_pDataGraphWindow =
      AddDockedWindow(u.dockWidgetDataGraph, CDataGraphWindow::GetInstance(u.dockWidgetDataGraph),
                      u.actionWindowShowDataGraph, QStringLiteral("Data Graph"));
  m_pFindResultsWindow =
      AddDockedWindow(u.dockWidgetFindResults, CFindResultsWindow::GetInstance(u.dockWidgetFindResults),
                      u.actionWindowShowFindResults, QStringLiteral("Find Results"));
  // The console is held as two objects. The host sits in the dock and goes into the window list
  // and the action map, while m_pConsoleWindow stays the target for AddCommandListener() in
  // ConnectActions().
  m_pConsoleWindow = CConsoleWindow::GetInstance(u.dockWidgetConsole);
  m_pConsoleHost = AddDockedWindow(u.dockWidgetConsole, new CConsoleWindowHost(u.dockWidgetConsole, m_pConsoleWindow),
                                   u.actionWindowShowConsole, QStringLiteral("Console"));
  m_pPowerGraphWindow =
      AddDockedWindow(u.dockWidgetPowerGraph, CPowerGraphWindow::GetInstance(u.dockWidgetPowerGraph),
                      u.actionWindowShowPowerGraph, QStringLiteral("Power Graph"));
  m_pRTOSWindow = AddDockedWindow(u.dockWidgetOS, CRTOSWindow::CreateInstance(u.dockWidgetOS), u.actionWindowShowOS,
                                  QStringLiteral("RTOS"));
  // Recorded without a window, so that this action too is connected to the common show slot
  // instead of being looked up by name.
  m_WindowActions.insert(u.actionWindowShowTriloCtrlPanel, nullptr);
  // The main window goes in after the windows created above, so that among them it is the last to
  // receive a selection.
  m_aWindows.append(this);
  // Both lists are snapshots of all the descendants that exist now, including tool bars inside the
  // docked windows. One created later does not appear in them by itself.
  m_aToolBars = findChildren<CToolBar*>();
  m_aDocks = findChildren<CDockWindow*>();
  ApplyGUIFontsToDebugWindows();
  ApplyUserPreferencesToDebugWindows();
}

// An index outside the list gives null instead of failing, so ConnectActions() can ask for window
// 0 even when there is none and skip the result.
CWindow* CMainWindow::GetRegisterWindow(int Index) const {
  return Index >= 0 && Index < m_aRegisterWindows.size() ? m_aRegisterWindows.at(Index) : nullptr;
}

// Follows the same range rule as GetRegisterWindow(): with two windows, 0 and 1 are valid, while
// -1 and 2 give null.
CWindow* CMainWindow::GetMemoryWindow(int Index) const {
  return Index >= 0 && Index < m_aMemoryWindows.size() ? m_aMemoryWindows.at(Index) : nullptr;
}

// ---------------------------------------------------------------------------------------
// Wiring at construction

void CMainWindow::ConnectActions() {
  // A filter on the application object sees the events of all objects in the GUI thread before
  // they are delivered, so whatever the main window's eventFilter() does is paid for on every
  // event.
  qApp->installEventFilter(this);
  connect(m_pPeriodicUpdateTimer, &QTimer::timeout, this, &CMainWindow::OnPeriodicUpdateTimerTimeout);
  connect(m_pTabBarUpdateTimer, &QTimer::timeout, this, &CMainWindow::OnTabBarUpdateTimerTimeout);
  connect(m_pWindowShownTimer, &QTimer::timeout, this, &CMainWindow::OnWindowShown);
  connect(m_pTargetHaltedTimer, &QTimer::timeout, this, &CMainWindow::OnTargetHaltedAndTOElapsed);
  connect(m_pMessageBoxTimer, &QTimer::timeout, this, &CMainWindow::OnMessageBoxTimerTimeout);
  // Relies on m_WindowActions being filled. If the windows were created after this point, their
  // show actions would be treated as ordinary commands and miss the common slot.
  ConnectFormActions();

  CProject* pProject = CProject::GetInstance();
  connect(pProject, &CProject::ModifiedChanged, this, &CMainWindow::OnProjectModifiedChanged);
  connect(pProject, &CProject::AboutToClose, this, &CMainWindow::OnProjectAboutToClose);
  ConnectWindowToWindowSignals();

  // Only the actions of these windows are echoed as commands by the console.
  if (m_pConsoleWindow != nullptr) {
    // The cast gives the first element the base type, since a braced list in a range loop needs
    // elements of one type. Of the register and memory windows, only the first of each is passed
    // on, and null entries are skipped.
    for (CWindow* pWindow : {static_cast<CWindow*>(this), m_pBreakpointWindow, m_pTerminalWindow, m_pCallStackWindow,
                             GetRegisterWindow(0), GetMemoryWindow(0), m_pDisassemblyWindow, m_pWatchWindow,
                             m_pGlobalsWindow, m_pLocalsWindow, m_pInstrTraceWindow, m_pCallStackWindow,
                             m_pCallGraphWindow, m_pSourceWindow, m_pSourceFilesWindow, m_pFindResultsWindow,
                             m_pCodeProfileWindow, m_pDataGraphWindow, m_pPowerGraphWindow, m_pRTOSWindow}) {
      if (pWindow != nullptr) {
        m_pConsoleWindow->AddCommandListener(pWindow);
      }
    }
  }
}

// The fixed signals between the windows and to the main window.
void CMainWindow::ConnectWindowToWindowSignals() {
  // The casts give null for a missing window or one of another type, and the connections that
  // depend on it are then left out without a message.
  auto* pSource = qobject_cast<CSourceWindow*>(m_pSourceWindow);
  auto* pDisassembly = qobject_cast<CDisassemblyWindow*>(m_pDisassemblyWindow);
  auto* pProfile = qobject_cast<CCodeProfileWindow*>(m_pCodeProfileWindow);
  CFileFinder* pFinder = CFileFinder::GetInstance();
  // Connected ahead of the source window's slot for the same signal, so the main window handles a
  // resolved path before the open documents are dealt with.
  connect(pFinder, &CFileFinder::SrcFilePathResolved, this, &CMainWindow::OnSrcFileLocated);
  connect(pFinder, &CFileFinder::SrcFileResStatsChanged, this, &CMainWindow::OnFilePathResolutionStatsChanged);
  if (pSource != nullptr) {
    // The open documents that the finder now finds elsewhere are opened from there.
    connect(pFinder, &CFileFinder::SrcFilePathResolved, pSource, &CSourceWindow::OnSrcFileLocated);
    if (auto* pResults = qobject_cast<CFindResultsWindow*>(m_pFindResultsWindow)) {
      connect(pResults, &CFindResultsWindow::MatchSelected, pSource, &CSourceWindow::SelectTextIn);
    }
    // The slot has several overloads, so qOverload names the one meant; the bare member name would
    // be ambiguous and not compile.
    connect(pSource, &CSourceWindow::DocumentStateChanged, this,
            qOverload<U32, bool>(&CMainWindow::OnDocStateChanged));
  }
  if (pProfile != nullptr) {
    // Resetting the counters from either code window ends in the same profile slot, so the profile
    // is cleared the same way whichever window asks.
    if (pSource != nullptr) {
      connect(pSource, &CSourceWindow::ResetExecCounters, pProfile, &CCodeProfileWindow::ClearDataWithNotification);
      connect(pSource, &CSourceWindow::CodeProfileRangesChanged, pProfile, &CCodeProfileWindow::SetSourceWindowRanges);
    }
    if (pDisassembly != nullptr) {
      connect(pDisassembly, &CDisassemblyWindow::ResetExecCounters, pProfile,
              &CCodeProfileWindow::ClearDataWithNotification);
    }
  }
  if (auto* pCallStack = qobject_cast<CCallStackWindow*>(m_pCallStackWindow)) {
    connect(pCallStack, &CCallStackWindow::CallStackChanged, this, &CMainWindow::OnCallStackChanged);
  }
}

// Every action of the form reaches its command slot, bracketed so that the console can
// echo it. The show-window actions reach the one slot that shows their window; the
// window base's own actions, and those that a sub-menu or another window carries, have
// no slot here and stay unconnected.
void CMainWindow::ConnectFormActions() {
  QList<QAction*> aActions;
  // Only direct children are taken. A deeper search would also pick up actions owned by the docked
  // windows and menus and try them against the main window's slots.
  for (QAction* pAction : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
    // These are connected in the loop over m_WindowActions further down. Without the skip, one
    // whose name also leads to a slot would be connected twice.
    if (m_WindowActions.contains(pAction)) {
      continue;
    }
    aActions << pAction;
  }
  // A menu's own action belongs to the menu and not to the form, so the search above misses it.
  // These two are added by hand and then go through the same name lookup as the rest.
  aActions << m_Ui.menuReset->menuAction() << m_Ui.menuConnect->menuAction();
  // Excluded by identity before the lookup, so they stay unconnected even if the main window has a
  // slot that fits their names, such as "OnActionEditPasteTriggered()" for actionEditPaste.
  const QList<QAction*> aUnconnected = {m_Ui.actionEditPaste, m_Ui.actionWindowShowRegisters,
                                        m_Ui.actionWindowShowMemory, m_Ui.actionTraceExportCSV};
  for (QAction* pAction : aActions) {
    if (aUnconnected.contains(pAction)) {
      continue;
    }
    const QByteArray Slot = MAINWIN_GetCommandSlot(pAction->objectName());
    // A missing slot is passed over quietly. An action that is renamed without its slot, or the
    // other way round, therefore stops working with no message from here.
    if (Slot.isEmpty() || metaObject()->indexOfSlot(Slot.constData()) < 0) {
      continue;
    }
    // SLOT() works only on text fixed at compile time, so its result is rebuilt here: the code
    // digit followed by the signature, as in "1OnActionFileOpenTriggered()". Without the digit, a
    // string-based connect() refuses the slot.
    const QByteArray Method = QByteArray::number(QSLOT_CODE) + Slot;
    // The two log actions use Qt's plain connect() and so do without the bracketing that Connect()
    // adds for the console.
    if (pAction == m_Ui.actionUtilLog || pAction == m_Ui.actionUtilLogHex) {
      connect(pAction, SIGNAL(triggered()), this, Method.constData());
    } else {
      Connect(pAction, SIGNAL(triggered()), this, Method.constData());
    }
  }
  // Runs over the keys, so an action stored with a null window is connected as well.
  for (auto it = m_WindowActions.cbegin(); it != m_WindowActions.cend(); ++it) {
    Connect(it.key(), SIGNAL(triggered()), this, SLOT(OnActionViewWindowTriggered()));
  }
  // The panel buttons call the same slots as the actions, but through plain connect() and on
  // pressed(), so the command starts when the button goes down and not when it is released.
  const int ResetSlot = metaObject()->indexOfSlot("OnActionDebugResetTriggered()");
  if (ResetSlot >= 0) {
    connect(m_ResetPanel.buttonReset, SIGNAL(pressed()), this, SLOT(OnActionDebugResetTriggered()));
  }
  const int StartSlot = metaObject()->indexOfSlot("OnActionDebugStartTriggered()");
  if (StartSlot >= 0) {
    connect(m_ConnectPanel.buttonConnect, SIGNAL(pressed()), this, SLOT(OnActionDebugStartTriggered()));
  }
}

// ---------------------------------------------------------------------------------------
// Wiring at the first show

void CMainWindow::ConnectAllWindowSignals() {
  // Meant to run once, after the windows are in the list: none of these connections is marked
  // unique, and a second run would deliver every signal twice.
  ConnectSelectionSignals();
  ConnectProgramFileSignals();
  ConnectSideBarSignals();
  for (CWindow* pWindow : m_aWindows) {
    ConnectWindowSignals(pWindow);
  }
  // Must stay last. ConnectWindowSignals() is what connects this signal to each window's
  // OnGuiInitComplete(), so emitting it earlier would leave windows without the call.
  emit InitComplete();
}

// A selection made in any window reaches every window, the sender included, in list
// order with the main window last.
namespace {

// The text must match the normalized signature exactly, with no space after a comma and type names
// spelled as in the declarations. ConnectByName() returns false on a mismatch and its result is
// not looked at, so a misspelled entry simply never connects.
const char* const s_aSelectionPairs[][2] = {
      {"InstSelected(U64)", "OnInstSelected(U64)"},
      {"BacktraceSelected(I64)", "OnBacktraceSelected(I64)"},
      {"BacktraceSelectionChanged(I64)", "OnBacktraceSelectionChanged(I64)"},
      {"SrcLocSelected(CSrcLoc,int)", "OnSrcLocSelected(CSrcLoc,int)"},
      {"FuncSelected(ELF_SYM_HANDLE)", "OnFuncSelected(ELF_SYM_HANDLE)"},
      {"TimeReferencesChanged()", "OnTimeReferencesChanged()"},
      {"TimeSelected(I64)", "OnTimeSelected(I64)"},
      {"SymbolSelected(U64)", "OnSymbolSelected(U64)"},
};

// Tries all eight pairs and connects those for which the sender has the signal and the receiver
// the slot, so a window takes part in a selection just by declaring either one. Sender and
// receiver may be the same window.
void ConnectSelectionPair(CWindow* pSender, CWindow* pReceiver) {
  for (const auto& Pair : s_aSelectionPairs) {
    ConnectByName(pSender, Pair[0], pReceiver, Pair[1]);
  }
}

}  // namespace

// Pairs every window with every window, itself included: for a list of A, B and the main window, a
// selection in A reaches A, then B, then the main window. A slot that emits its own selection
// signal again would thus be called back.
void CMainWindow::ConnectSelectionSignals() {
  for (CWindow* pSender : m_aWindows) {
    for (CWindow* pReceiver : m_aWindows) {
      ConnectSelectionPair(pSender, pReceiver);
    }
  }
}

// A window added later: its selections reach every window, and every window's its own.
void CMainWindow::ConnectSelectionSignalsOf(CWindow* pWindow) {
  // The window must already be in the list to receive its own selections. For a list of A, the
  // main window and the new N, this connects N to A, A to N, N to main, main to N, and N to itself
  // once; without the check, that last pair would be made twice.
  for (CWindow* pOther : m_aWindows) {
    ConnectSelectionPair(pWindow, pOther);
    if (pOther != pWindow) {
      ConnectSelectionPair(pOther, pWindow);
    }
  }
}

// The main window is taken out of its place in the list and put at the end, so its handlers run
// after those of the other windows even when windows have been added behind it. Only windows
// listed at the time of the call are connected.
void CMainWindow::ConnectProgramFileSignals() {
  QList<CWindow*> aReceivers;
  for (CWindow* pWindow : m_aWindows) {
    if (pWindow != this) {
      aReceivers << pWindow;
    }
  }
  aReceivers << this;
  for (CWindow* pWindow : aReceivers) {
    connect(this, &CMainWindow::ProgramFileOpened, pWindow, &CWindow::OnProgramFileOpened);
    connect(this, &CMainWindow::ProgramFileAboutToDownload, pWindow, &CWindow::OnProgramFileAboutToDownload);
    connect(this, &CMainWindow::ProgramFileDownloaded, pWindow, &CWindow::OnProgramFileDownloaded);
  }
}

// Both code windows report side bar changes to the same slot. A window that is missing or has no
// side bar is skipped.
void CMainWindow::ConnectSideBarSignals() {
  auto* pSource = qobject_cast<CSourceWindow*>(m_pSourceWindow);
  auto* pDisassembly = qobject_cast<CDisassemblyWindow*>(m_pDisassemblyWindow);
  for (CSideBar* pSideBar : {pSource != nullptr ? pSource->GetSideBar() : nullptr,
                             pDisassembly != nullptr ? pDisassembly->GetSideBar() : nullptr}) {
    if (pSideBar != nullptr) {
      connect(pSideBar, &CSideBar::StateChanged, this, &CMainWindow::OnSideBarStateChanged);
    }
  }
}

// Connects one window to the project and the main window in both directions. The main window is
// itself in the list and passes through here too, so it also receives its own signals. A second
// call for the same window would double its notifications.
void CMainWindow::ConnectWindowSignals(CWindow* pWindow) {
  if (pWindow == nullptr) {
    return;
  }
  connect(pWindow, &CWindow::StatusTextChanged, this, &CMainWindow::OnWindowStatusTextChanged);
  connect(pWindow, &CWindow::FloatingStateChanged, this, &CMainWindow::OnWindowFloatingStateChanged);
  CProject* pProject = CProject::GetInstance();
  connect(pProject, &CProject::Opened, pWindow, &CWindow::OnProjectFileOpened);
  connect(pProject, &CProject::Closed, pWindow, &CWindow::OnProjectFileClosed);
  connect(this, &CMainWindow::SysVarEdited, pWindow, &CWindow::OnSysVarChanged);
  connect(this, &CMainWindow::InitComplete, pWindow, &CWindow::OnGuiInitComplete);
  connect(this, &CMainWindow::WindowOpened, pWindow, &CWindow::OnWindowOpened);
  // The overload that takes the closed window is chosen explicitly, because the name alone does
  // not tell the compiler which one is meant.
  connect(this, &CMainWindow::WindowClosed, pWindow, qOverload<CWindow*>(&CWindow::OnWindowClosed));
  connect(this, &CMainWindow::PluginLoaded, pWindow, &CWindow::OnPluginLoaded);
  connect(this, &CMainWindow::PluginUnloaded, pWindow, &CWindow::OnPluginUnloaded);
  connect(this, &CMainWindow::PluginReconfigured, pWindow, &CWindow::OnPluginReconfigured);
  connect(this, &CMainWindow::SessionFileLoaded, pWindow, &CWindow::OnSessionFileLoaded);
  // This signal concerns only the main window. The check keeps the connection to one; without it,
  // each window passed in would add another and the slot would run that many times per edit.
  if (pWindow == this) {
    connect(this, &CMainWindow::UserPreferenceEdited, this, &CMainWindow::OnUserPreferenceChanged);
  }
  // A window without a dock has nothing to forward. For the others, a dock that is detached or
  // docked again makes the window emit FloatingStateChanged, which the connection above carries to
  // the main window. Qt also reports a visibility change when a tabbed dock comes to the front or
  // is covered by another.
  if (CDockWindow* pDock = pWindow->GetDock()) {
    connect(pDock, &QDockWidget::visibilityChanged, pWindow, &CWindow::VisibilityChanged);
    connect(pDock, &QDockWidget::topLevelChanged, pWindow, &CWindow::FloatingStateChanged);
  }
}
