#pragma once
// The main window: the one top-level window and the owner of everything the user sees.
// It builds its form (actions, menus, toolbars, docks, status bar), binds the actions to
// the command table, creates the debug windows in their docks and wires them to one
// another, keeps every action's state in step with the debugger, carries the title,
// and runs the fixed close sequence that stops the session and the device thread.
// GUI thread only; created once by GetInstance and deleted by the entry function.

#include <QDockWidget>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QDateTime>
#include <QElapsedTimer>

#include <memory>

#include "base/Types.h"
#include "gui/Window.h"
#include "mainwindow/MainWindowForm.h"

class CConsoleWindow;
class CSymbol;
class CDockWindow;
class CModelViewWindow;
class QDockWidget;
class QTabBar;
class CStatusBar;
class CTimer;
class CToolBar;
class QCloseEvent;
class QContextMenuEvent;
class QKeyEvent;
class QTimer;
class QToolBar;

enum PLUGIN_TYPES : int {
  PLUGIN_TYPE_CORE = 0,
  PLUGIN_TYPE_RTOS = 1,
};

// What the main window does once a disconnect has completed.
enum AFTER_DISCONNECT_ACTIONS : int {
  AFTER_DISCONNECT_NONE = 0,
  AFTER_DISCONNECT_OPEN_PROJECT = 2,
  AFTER_DISCONNECT_CLOSE = 3,
};

// Bits of the program-open flags: the open came from File.Open or File.OpenRecent, or
// it reloads a changed file.
enum PROGRAM_OPEN_FLAGS : U32 {
  PROGRAM_OPEN_BY_USER = 0x1,
  PROGRAM_OPEN_RELOAD = 0x2,
};

// The inputs of the action states, read once per update.
struct MAINWIN_STATE {
  bool IsReady = false;      // the core support plug-in is initialised
  bool IsConnected = false;
  bool IsHalted = false;
  bool IsProjectOpen = false;
  bool IsModified = false;
  bool HasPath = false;      // the project has a file path
  bool HasDocuments = false;
  bool IsActiveUnsaved = false;
  bool IsAnyUnsaved = false;
  bool HasBreakpoints = false;
  bool HasDataBreakpoints = false;
  bool HasTracepoints = false;
};

// Which code window shows a stop.
enum CODE_WINDOWS : int {
  CODE_WINDOW_SOURCE = 0,
  CODE_WINDOW_DISASSEMBLY = 1,
};

// The decision behind ActivateCodeWindowForPC. BpState is the state of the device's
// breakpoint record at the PC, -1 when there is none.
struct CODE_WINDOW_FACTS {
  bool IsInExpandedLine = false;  // the source viewer shows the PC inside an expanded line
  bool IsLineStart = false;       // the PC is the first address of a source line
  int BpState = -1;
  bool IsDisasmFocused = false;
  bool HasSource = false;  // the PC has source locations
};
CODE_WINDOWS MAINWIN_ChooseCodeWindow(const CODE_WINDOW_FACTS& Facts);

// The window title for the state: the product title, then the project's name.
QString MAINWIN_FormatTitle(const QString& sProductTitle, bool IsProjectOpen, bool IsModified,
                            const QString& sProjectPath, bool IsConnected);

class CMainWindow : public CWindow {
  Q_OBJECT

public:
  static CMainWindow* GetInstance(QWidget* pParent = nullptr);
  static bool Exists();
  // Deletes the main window (the entry function, after the event loop).
  static void DeleteInstance();
  ~CMainWindow() override;

  // Shows the window; with TAVRO_TEST_MODE set it closes again once the windows are wired.
  void ShowAndRun();

  // Form and lists.
  Ui_MainWindow& Form() { return m_Ui; }
  Ui_ResetPanel& ResetPanel() { return m_ResetPanel; }
  Ui_ConnectPanel& ConnectPanel() { return m_ConnectPanel; }
  const QList<CWindow*>& GetWindowList() const { return m_aWindows; }
  const QList<CDockWindow*>& GetDockList() const { return m_aDocks; }
  const QList<CToolBar*>& GetToolBarList() const { return m_aToolBars; }
  const QMap<QAction*, CWindow*>& GetWindowActions() const { return m_WindowActions; }
  CWindow* GetSourceWindow() const { return m_pSourceWindow; }
  CWindow* GetDisassemblyWindow() const { return m_pDisassemblyWindow; }
  CConsoleWindow* GetConsoleWindow() const { return m_pConsoleWindow; }
  // The widget that had the focus before the menu bar took it for the keyboard's use of
  // the menus.
  QWidget* GetMenuBarFocusSource() const { return m_pMenuBarFocusSource; }
  bool IsClosing() const { return m_IsClosing != 0; }
  // Whether the after-halt work of the last halt or step waits for its delay to pass.
  bool IsAfterHaltWorkPending() const;
  // Ends the program on a quit signal, asking nothing (MainWindowQuit.cpp): open dialogs
  // and menus are dismissed, a running session is stopped, and once every nested event
  // loop has returned the window closes as after a close by the user, with a modified
  // project left unsaved. Later calls change nothing.
  void QuitWithoutQuestions();
  bool IsQuitRequested() const { return m_pQuitTimer != nullptr; }
  int GetAfterDisconnectAction() const { return m_AfterDisconnectAction; }
  QStringList& RecentProjects() { return m_aRecentProjects; }
  QStringList& RecentPrograms() { return m_aRecentPrograms; }

  // Action states and title.
  MAINWIN_STATE ReadState() const;
  void UpdateActions();
  void ApplyActionStates(const MAINWIN_STATE& s);
  void UpdateActionDebugHaltResume();
  void UpdateWindowTitle();

  // Services for the session, the project flow and the command slots.
  void ActivateCodeWindowForPC(U64 PC);
  void ShowDisassemblyAt(U64 Addr);
  void SetActiveCodeWindow(CWindow* pWindow);
  bool IsTraceWindowOpen();
  bool AreExecCountersShown();
  bool IsCodeProfileExportEnabled() const;
  int QuerySaveProject();
  int QuerySaveModified();
  int QuerySaveDocuments();
  bool QueryDownloadProgram();
  int ShowDownloadFailedDialog(QWidget* pParent, int ErrorCode);
  CWindow* GetRegisterWindow(int Index) const;
  CWindow* GetMemoryWindow(int Index) const;
  void UpdateMemoryWindowListeners(CWindow* pWindow);
  int InvalidateWindows();
  void ReadIntoInstCache(U64 Addr, U64 Size);
  U64 GetInstCacheAddr() const { return m_InstCacheAddr; }
  U64 GetInstCacheSize() const { return m_InstCacheSize; }
  void InitTraceOnConnect();
  int InitCoreSupportPlugin(U32 CoreId, bool AskUser);
  int ReconfigureCoreSupportPlugin();

  // Window management: windows by name, showing and closing, numbered register and
  // memory windows, the focus cycle and the dock tab bars.
  CWindow* FindWindowByName(const QString& sName, bool IsVisibleOnly);
  void ShowDebugWindow(CWindow* pWindow, bool IsFocusGiven);
  void CloseDebugWindow(CWindow* pWindow, bool IsFocusMoved);
  void CloseAllWindows();
  void DockWindow(CWindow* pWindow);
  void FocusNextWindow();
  void UpdateTabBars();
  const QList<CWindow*>& GetRegisterWindows() const { return m_aRegisterWindows; }
  const QList<CWindow*>& GetMemoryWindows() const { return m_aMemoryWindows; }
  void AddRegisterWindow();
  void AddMemoryWindow();
  void RemoveRegisterWindow(CWindow* pWindow);
  // The register description files of the project follow a changed device.
  void UpdateRegisterSvdFiles();
  void RemoveMemoryWindow(CWindow* pWindow);
  // The project's user file: written as the project closes, read after it opened.
  void WriteSessionFile(const QString& sPath);
  void ReadSessionFile(const QString& sPath);

  // Window overrides.
  void SetFont(int FontID, QFont& Font) override;
  void SetPreference(int SysVarID, I64 Value) override;
  I64 PerformAction(int ActionID, const QVariant& Arg1 = QVariant(), const QVariant& Arg2 = QVariant(),
                    const QVariant& Arg3 = QVariant(), const QVariant& Arg4 = QVariant()) override;
  void SetSrcLanguage(ELF_SRC_LANG Lang) override;
  bool IsBackgrMemAccRequired() override;
  // Offers background memory access emulation when an open window needs memory read
  // while the target runs and the probe cannot do it now.
  void AskBmaEmulationWhenRequired();

  // The session (connect, disconnect, reset, download) and project script code.
  void ConnectTarget(CONNECT_MODES Mode);
  bool ConfirmStartWithModifiedSources();
  // Per-program window states: kept for the program that is left, taken up for the one opened.
  void SaveWindowStates();
  void RestoreWindowStates(const QString& sFileName);
  bool CloseSessionForNewProject(int ActionId);
  void StartEmptyProject();
  // The symbol of the id from the first symbol window that knows it; null when none does.
  CSymbol* FindSymbolInSymbolWindows(U64 SymID);
  // Asks for a data or program file to write to the target; empty when cancelled.
  QString AskDataFile(const QString& sCaption);
  // The file resolved by the file finder; empty, with "File not found" reported, when it is not there.
  QString ResolveExistingFile(int ActionId, const QString& sFile);
  void DisconnectTarget();
  void ResetTarget(int Mode);
  void UpdateConnectionInfo();
  void DownloadProgramFile(const QString& sFilePath, const QString& sZone, DOWNLOAD_MODES Mode);
  void PerformInitialProgramOperation();
  int CheckProgramFileModified();
  int RunScriptHook(int HookId);
  int RunScriptFunction(const QString& sName);
  void OpenFile(const QString& sFileName);
  void OpenProject(const QString& sFileName);
  void OpenProgramFile(const QString& sFileName);
  void CreateProject(const QString& sFilePath, const QStringList& aCommands, bool AllowDialogs);
  bool CreateProjectFromCmdLine();
  void LoadDefaultCpuSvd();
  I64 GetBinaryLoadAddr() const { return m_BinaryLoadAddr; }
  void SetBinaryLoadAddr(U64 Addr) { m_BinaryLoadAddr = static_cast<I64>(Addr); }
  QString GetLastProgramPath() const { return m_sProgramFilePath; }
  I64 GetProgramOpenDuration() const { return m_ProgramOpenDuration; }

  // Device events.
  void OnDeviceConnectDone(CONNECT_MODES Mode) override;
  void OnDeviceConnectFailed(CONNECT_MODES Mode) override;
  void OnDeviceConnectCanceled(CONNECT_MODES Mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceConnectionLost() override;
  void OnDeviceAboutToDisconnect() override;
  void OnDeviceAboutToResume(RESUME_MODES Mode) override;
  void OnDeviceHaltDone(U64 PC, HALT_REASONS Reason) override;
  void OnDeviceResumeDone(RESUME_MODES Mode) override;
  void OnDeviceRunToSymbolFailed(U64 PC) override;
  void OnDeviceResetDone(U64 PC, RESET_MODES Mode) override;
  void OnDeviceRunToSymbolDone(U64 PC) override;
  void OnDeviceStepped(U64 PC) override;
  void OnDeviceStepInstDone(U64 PC) override;
  void OnDeviceStepIntoDone(U64 PC) override;
  void OnDeviceStepOverDone(U64 PC) override;
  void OnDeviceStepOutDone(U64 PC) override;
  void OnDeviceStepInstFailed(U64 PC) override;
  void OnDeviceStepIntoFailed(U64 PC) override;
  void OnDeviceStepOverFailed(U64 PC) override;
  void OnDeviceStepOutFailed(U64 PC) override;
  void OnDeviceSetExecStateDone(U64 PC, U8 StatusPC, U64 SP, U8 StatusSP) override;
  void OnDeviceStartInstTraceDone() override;
  void OnDeviceConfigParamChanged(int ParamID, int Value) override;
  void OnDeviceSetStatusMsg(const char* sMsg) override;
  void OnDeviceLogMsg(const char* sMsg, MSG_FLAGS Flags) override;
  void OnDeviceSetProgressMsg(const char* sMsg) override;
  void OnDeviceStartProgress(int Min, int Max) override;
  void OnDeviceEndProgress() override;
  void OnDeviceSetProgressValue(int Value) override;
  void OnDeviceEndDownloadDone(const char* sFile, DOWNLOAD_MODES Mode) override;
  void OnDeviceEndDownloadFailed(const char* sFile, DOWNLOAD_MODES Mode, int Error) override;
  void OnDeviceReadMemDone(U64 Addr, U32 Size, const char* sZone, U8* paData, U8* paStatus) override;
  void OnDeviceBPStateChanged() override;
  void OnDeviceWPStateChanged() override;
  void OnDeviceTPStateChanged() override;

  // Project and program file notifications.
  void OnProgramFileOpened(const QString& sFileName) override;
  void OnProjectFileOpened(const QString& sFileName) override;
  void OnProjectFileClosed(const QString& sFileName) override;

signals:
  void InitComplete();
  void WindowOpened(CWindow* pWindow);
  void WindowClosed(CWindow* pWindow);
  void ProgramFileOpened(QString FilePath);
  void ProgramFileAboutToDownload(QString FilePath);
  void ProgramFileDownloaded(QString FilePath);
  void PluginLoaded(QString FilePath, PLUGIN_TYPES Type);
  void PluginUnloaded(QString FilePath, PLUGIN_TYPES Type);
  void PluginReconfigured(QString FilePath, PLUGIN_TYPES Type);
  void SysVarEdited(int VarID, I64 Value);
  void SessionFileLoaded();
  void UserPreferenceEdited(int SysVarID, I64 Value);

protected slots:
  // Command slots of this window's form.
  void OnActionDebugSetResetModeTriggered();
  void OnActionDebugSetConnectModeTriggered();
  void OnActionDebugStartTriggered();
  void OnActionDebugStopTriggered();
  void OnActionDebugConnectTriggered();
  void OnActionDebugDisconnectTriggered();
  void OnActionDebugDownloadTriggered();
  void OnActionDebugContinueTriggered();
  void OnActionDebugHaltTriggered();
  void OnActionDebugResetTriggered();
  void OnActionDebugStepIntoTriggered();
  void OnActionDebugStepOverTriggered();
  void OnActionDebugStepOutTriggered();
  void OnActionDebugSetNextPCTriggered();
  void OnActionDebugSetNextStmntTriggered();
  void OnActionDebugRunToTriggered();
  void OnActionDebugReadIntoInstCacheTriggered();
  void OnActionDebugIsHaltedTriggered();
  void OnActionFileOpenTriggered();
  // The code windows' commands (MainWindowCodeCommands.cpp).
  void OnActionShowDisassemblyTriggered();
  void OnActionShowPCTriggered();
  void OnActionShowPCLineTriggered();
  void OnWindowStatusTextChanged();
  void OnActionFileNewProjectTriggered();
  void OnActionFileNewProjectWizardTriggered();
  void OnActionUtilLogTriggered();
  void OnActionFileExitTriggered();
  void OnActionViewWindowTriggered();
  void OnActionWindowShowFullScreenTriggered();
  void OnActionWindowShowTriggered();
  void OnActionWindowCloseTriggered();
  void OnActionWindowCloseAllTriggered();
  void OnActionWindowDockTriggered();
  void OnActionWindowUndockTriggered();
  void OnActionWindowSetDisplayFormatTriggered();
  void OnActionWindowAddTriggered();
  void OnActionWindowInsertTriggered();
  void OnActionWindowRemoveTriggered();
  void OnActionWindowClearTriggered();
  void OnActionWindowExpandAllTriggered();
  void OnActionWindowCollapseAllTriggered();
  void OnActionNewMemoryWindowTriggered();
  void OnActionNewRegisterWindowTriggered();
  void OnActionFileOpenRecentProjectTriggered();
  void OnActionFileSaveProjAsTriggered();
  void OnActionFileExportDasmTriggered();
  void OnActionFileSaveAllTriggered();
  void OnActionFileLoadTriggered();
  void OnActionFileSelectInExplorerTriggered();
  void OnActionFileLocateOnDiskTriggered();
  void OnActionHelpAboutTriggered();
  void OnActionHelpUserGuideTriggered();
  void OnActionHelpCommandsTriggered();
  void OnActionFileOpenRecentProgramTriggered();
  // The Show and Watch commands (MainWindowShowCommands.cpp).
  void OnActionShowDataTriggered();
  void OnActionShowRegisterTriggered(int RegIndex);
  void OnActionShowMemoryMapTriggered();
  void OnActionShowSourceTriggered();
  void OnActionShowDefinitionTriggered();
  void OnActionShowDeclarationTriggered();
  void OnActionShowCallGraphTriggered();
  void OnActionShowInstTraceTriggered();
  void OnActionShowMemoryTriggered();
  void OnActionShowLineTriggered();
  void OnActionShowNextResultTriggered();
  void OnActionShowPrevResultTriggered();
  void OnActionWatchAddTriggered();
  void OnActionWatchInsertTriggered();
  void OnActionWatchRemoveTriggered();
  void OnActionWatchDialogTriggered();
  void OnActionWatchQuickTriggered();
  // The document commands and the exports of other windows (MainWindowDocCmds.cpp).
  void OnActionFileCloseTriggered();
  void OnActionFileCloseAllTriggered();
  void OnActionFileCloseAllButThisTriggered();
  void OnActionFileCloseAllUneditedTriggered();
  void OnActionFileSaveTriggered();
  void OnActionFileOpenProjectInEditorTriggered();
  void OnActionFileExportInstTraceTriggered();
  void OnActionFileExportCodeProfileTriggered();
  // The sample exports of the graph windows (MainWindowGraphCmds.cpp).
  void OnActionFileExportDataGraphsTriggered();
  void OnActionFileExportPowerGraphsTriggered();

  // Target command families: registers and memory values, memory blocks and files,
  // breakpoints, device and connection settings, probe routines.
  void OnActionTargetSetRegTriggered();
  void OnActionTargetGetRegTriggered();
  void OnActionTargetWriteU64Triggered();
  void OnActionTargetWriteU32Triggered();
  void OnActionTargetWriteU16Triggered();
  void OnActionTargetWriteU8Triggered();
  void OnActionTargetReadU64Triggered();
  void OnActionTargetReadU32Triggered();
  void OnActionTargetReadU16Triggered();
  void OnActionTargetReadU8Triggered();
  void OnActionRegisterGetAddrTriggered();
  void OnActionBreakSetTriggered();
  void OnActionBreakSetExTriggered();
  void OnActionBreakClearTriggered();
  void OnActionBreakEnableTriggered();
  void OnActionBreakDisableTriggered();
  void OnActionBreakSetOnSrcTriggered();
  void OnActionBreakSetOnSrcExTriggered();
  void OnActionBreakClearOnSrcTriggered();
  void OnActionBreakEnableOnSrcTriggered();
  void OnActionBreakDisableOnSrcTriggered();
  void OnActionBreakSetOnDataTriggered();
  void OnActionBreakClearOnDataTriggered();
  void OnActionBreakEnableOnDataTriggered();
  void OnActionBreakDisableOnDataTriggered();
  void OnActionBreakSetOnSymbolTriggered();
  void OnActionBreakClearOnSymbolTriggered();
  void OnActionBreakEnableOnSymbolTriggered();
  void OnActionBreakDisableOnSymbolTriggered();
  void OnActionBreakSetOnData(int ActionID);
  void OnActionBreakEditOnDataTriggered();
  void OnActionBreakEditOnSymbolTriggered();
  void OnActionBreakClearAllTriggered();
  void OnActionBreakClearAllOnDataTriggered();
  void OnActionBreakEditTriggered();
  void OnActionBreakSetCommandTriggered();
  void OnActionBreakSetCommandOnAddrTriggered();
  void OnActionBreakSetTypeTriggered();
  void OnActionBreakSetVectorCatchTriggered();
  void OnActionTargetReadMemoryTriggered();
  void OnActionTargetFillMemoryTriggered();
  void OnActionTargetSaveMemoryTriggered();
  void OnActionSetAccessWidthTriggered();
  void OnActionTargetSetEndianessTriggered();
  void OnActionTargetPowerTriggered();
  void OnActionTargetLoadMemoryTriggered();
  void OnActionTargetLoadMemoryMapTriggered();
  void OnActionTargetAddMemorySegmentTriggered();
  void OnActionSetDeviceTriggered();
  void OnActionSetTriloScriptTriggered();
  void OnActionSetTriloLogFileTriggered();
  void OnActionSetHostIFTriggered();
  void OnActionSetTargetIFTriggered();
  void OnActionSetTIFSpeedTriggered();
  void OnActionSetJTAGConfigTriggered();
  void OnActionProjectSetBPTypeTriggered();
  void OnActionExecConnectTriggered();
  void OnActionExecResetTriggered();
  void OnActionExecDownloadTriggered();
  void OnActionExecCmdTriggered();

  // Settings, plug-in, snapshot and script command families: file paths and plug-ins
  // (MainWindowPathCommands.cpp).
  void OnActionProjectAddSvdFileTriggered();
  void OnActionProjectAddRootPathTriggered();
  void OnActionProjectAddSearchPathTriggered();
  void OnActionProjectAddFileAliasTriggered();
  void OnActionProjectAddPathSubstituteTriggered();
  void OnActionProjectSetOSPluginTriggered();
  void OnActionProjectSetCoralinTriggered();
  void OnActionProjectSetOSScriptTriggered();
  void OnActionProjectRelocateSymbolsTriggered();
  // Edit commands (MainWindowEditCommands.cpp).
  void OnActionEditCopyTriggered();
  void OnActionEditPreferenceTriggered();
  void OnActionEditSysVarTriggered();
  void OnActionEditColorTriggered();
  void OnActionEditFontTriggered();
  void OnActionEditDisplayFormatTriggered();
  // Text channels, log files, session saving, memory zone, SWO and trace settings
  // (MainWindowChannelCommands.cpp).
  void OnActionSetSemihostingTriggered();
  void OnActionConfigSemihostingTriggered();
  void OnActionSetZYMTriggered();
  void OnActionAddZYMSearchRangeTriggered();
  void OnActionProjectSetConsoleLogFileTriggered();
  void OnActionProjectSetTerminalLogFileTriggered();
  void OnActionProjectDisableSessionSaveTriggered();
  void OnActionProjectSetMemZoneRunningTriggered();
  void OnActionProjectConfigSWOTriggered();
  void OnActionProjectSetSWOTriggered();
  void OnActionProjectSetTraceSourceTriggered();
  void OnActionProjectSetTracePortWidthTriggered();
  void OnActionProjectSetTraceTimingTriggered();
  void OnActionProjectSetTraceFileTriggered();
  // Tools, Find and Elf commands (MainWindowToolsCommands.cpp).
  void OnActionToolsTriloSettingsTriggered();
  void OnActionToolsTraceSettingsTriggered();
  void OnActionToolsSemihostSettingsTriggered();
  void OnActionToolsPreferencesTriggered();
  void OnActionToolsSysVarsTriggered();
  void OnActionFindTextTriggered();
  void OnActionFindTextInFilesTriggered();
  void OnActionFindSrcFileTriggered();
  void OnActionFindFuncTriggered();
  void OnActionFindGlobalDataTriggered();
  void OnActionElfGetBaseAddrTriggered();
  void OnActionElfGetEntryPointPCTriggered();
  void OnActionElfGetEntryFuncPCTriggered();
  void OnActionElfGetExprValueTriggered();
  void OnActionElfGetEndianessTriggered();
  // Debug snapshots and their script values (MainWindowSnapshotCommands.cpp).
  void OnActionDebugLoadSnapshotTriggered();
  void OnActionDebugSaveSnapshotTriggered();
  void OnActionSnapshotSaveRegTriggered();
  void OnActionSnapshotSaveU32Triggered();
  void OnActionSnapshotLoadRegTriggered();
  void OnActionSnapshotLoadU32Triggered();
  void OnActionSnapshotReadRegTriggered();
  void OnActionSnapshotReadU32Triggered();
  // Tracepoint, Toolbar, Util, Script and OS commands (MainWindowScriptCommands.cpp).
  void OnActionTraceSetPointTriggered();
  void OnActionTraceClearPointTriggered();
  void OnActionTraceEnablePointTriggered();
  void OnActionTraceDisablePointTriggered();
  void OnActionTraceClearAllPointsTriggered();
  void OnActionToolbarShowTriggered();
  void OnActionToolbarCloseTriggered();
  void OnActionToolbarShowFileTriggered();
  void OnActionToolbarShowViewsTriggered();
  void OnActionToolbarShowDebugTriggered();
  void OnActionToolbarShowBreakpointsTriggered();
  void OnActionUtilSleepTriggered();
  void OnActionUtilLogHexTriggered();
  void OnActionScriptExecTriggered();
  void OnActionScriptDefineConstTriggered();
  void OnActionOSAddContextSwitchSymbolTriggered();

public slots:
  void OnWindowShown();
  void OnWindowClosed(QCloseEvent* pEvent);
  void OnWindowClosed(CWindow* pWindow) override;
  void OnTabBarUpdateTimerTimeout();
  void OnPeriodicUpdateTimerTimeout();
  void OnTargetHaltedAndTOElapsed();
  void OnMessageBoxTimerTimeout();
  void OnProjectModifiedChanged(bool IsModified);
  void OnProjectAboutToClose(const QString& sFileName);
  void OnProjectWizardFinished(QStringList& aCommands);
  void OnFilePathResolutionStatsChanged();
  void OnSrcFileLocated(const QString& sOrigPath, const QString& sResolvedPath);
  void NotifyCoralinAfterTargetHalt();
  void OnDocStateChanged(U32 FileNo, bool HasUnsavedChanges);
  void UpdateActionTextFileSave();
  void UpdateActionTextWindowShowFullScreen();
  void OnSideBarStateChanged();
  void OnSysVarConnectModeChanged(int VarID, I64 Value);
  void OnSysVarResetModeChanged(int VarID, I64 Value);
  void OnUserPreferenceChanged(int VarID, I64 Value);
  void BroadcastPreference(int VarID, I64 Value, bool IsRepainted = true);
  void ApplyGUIFontsToDebugWindow(CWindow* pWindow);
  void ApplyGUIFontsToDebugWindows();
  void ApplyUserPreferencesToDebugWindows();

  // Selection synchronisation: selections become the arguments of the context commands.
  void OnSrcLocSelected(CSrcLoc Location, int Type = 0) override;
  void OnFuncSelected(ELF_SYM_HANDLE ElfHandle) override;
  void OnSymbolSelected(U64 SymID) override;
  void OnInstSelected(U64 Addr) override;
  void OnBacktraceSelected(I64 StackPos) override;
  void OnBacktraceSelectionChanged(I64 StackPos) override;
  void OnBacktraceModeChanged(bool IsActive);
  void OnCallStackChanged();
  // Keys, Escape, context menus and the regained focus (MainWindowKeys.cpp).
  bool OnKeyPressed(QObject* pSource, QKeyEvent* pEvent);
  bool OnEscapeKeyPressed();
  void OnContextMenuEvent(QContextMenuEvent* pEvent);
  void OnFocusChanged(bool HasFocus) override;
  // Window and View menus, focus and tab bars.
  void UpdateMenuViewMemory();
  void UpdateMenuViewRegisters();
  void UpdateWindowMenu();
  void OnWindowMenuActionTriggered(QAction* pAction);
  void OnTabMoved(int From, int To);
  void OnWindowFloatingStateChanged();
  void OnFocusChanged(QWidget* pOld, QWidget* pNew) override;
  void OnWindowOpened(CWindow* pWindow) override;
  // Plug-ins, project warnings and the unknown break symbol (MainWindowPlugins.cpp).
  void OnJavaScriptLoaded(const QString& sFilePath, int Script);
  void OnPluginLoaded(const QString& sFilePath, int Type) override;
  void OnPluginUnloaded(const QString& sFilePath, int Type) override;
  void OnPluginReconfigured(const QString& sFilePath, int Type) override;
  int ShowProjectWarnings(bool AllowDialogs);
  int ShowProjectWarningsDialog(QWidget* pParent);
  // Reactions to changed variables and preferences, drops (MainWindowSysVarReactions.cpp).
  void OnSysVarChanged(int VarID, I64 Value) override;
  void OnSysVarBreakAtThisSymbolChanged(int VarID, I64 Value);
  void OnSysVarMemZoneRunningChanged(int VarID, I64 Value);
  void OnSysVarTraceSourceChanged(int VarID, I64 Value);
  void OnSysVarTracePortWidthChanged(int VarID, I64 Value);
  void OnSysVarTracePortDelayChanged(int VarID, I64 Value);
  void OnSysVarTraceSettingChanged(int VarID, I64 Value);
  void OnPreferenceTimestampFormatChanged(int VarID, I64 Value);
  void OnSessionFileLoaded() override;
  void OnDragEnter(QDragEnterEvent* pEvent) override;
  void OnDragDrop(QDropEvent* pEvent) override;

protected:
  void closeEvent(QCloseEvent* pEvent) override;
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
  CMainWindow(QWidget* pParent, Qt::WindowFlags Flags);
  using CWindow::OnDocStateChanged;

  void SetupUi();
  void SetupResetPanel();
  void SetupConnectPanel();
  void SetupStatusBar();
  void SetupMenus();
  void SetupToolbars();
  void CreateTimers();
  void AttachActions();
  void CreateDebugWindows();
  CWindow* AddDockedWindow(CDockWindow* pDock, CWindow* pWindow, QAction* pShowAction, const QString& sName);
  CWindow* AddNumberedWindow(const QString& sKind, const QString& sClass, Qt::DockWidgetArea Area, int Count);
  void WireAddedWindow(CWindow* pWindow);
  void RemoveNumberedWindow(CWindow* pWindow, QList<CWindow*>& aList, const QString& sKind);
  bool HideWindowDock(CWindow* pWindow);
  void GiveRoomToNewDock(QDockWidget* pDock);
  void ShowConsole(bool IsFocusGiven);
  void SetThroughEditSysVar(const char* sVar, const QString& sValue);
  void SetupMenuViewWindows();
  void SetupMenuViewSections();
  void FillNumberedWindowMenu(QAction* pShowAction, QAction* pNewAction, const QList<CWindow*>& aWindows);
  char GetWindowMnemonic(CWindow* pWindow);
  QAction* CreateWindowMenuAction(CWindow* pWindow, char Mnemonic);
  void OnTabBarClicked(QTabBar* pTabBar, QPoint Pos);
  // True when the event is consumed: it opened a menu in a floating window or a dialog.
  bool RouteContextMenuEvent(QObject* pWatched, QContextMenuEvent* pEvent);
  static void NoteMenuShown();
  void AddDocGroupToWindowMenu(QMenu* pMenu);
  void ShowDocumentOfWindowMenuEntry(const QAction* pAction);
  CWindow* WindowOfCommand(int ActionId);
  CModelViewWindow* ItemWindowOfCommand(int ActionId);
  void ConnectSelectionSignalsOf(CWindow* pWindow);
  void CollectWindowLines(USER_FILE_LINES& Old, QStringList& aLines);
  void CollectTableHeaderLines(USER_FILE_LINES& Old, QStringList& aLines);
  void RestoreWindows(USER_FILE_LINES& File);
  void AddWindowsForLines(const USER_FILE_LINES& File);
  void RestoreTableHeaders(const USER_FILE_LINES& File);
  void ApplyDockLayout();
  void RedockWindows();
  static bool IsDockArea(int Area);
  void ArrangeDocks(int Area);
  QList<CDockWindow*> FindDocksAt(int Area, int X, int Y);
  void LockDockSizes(bool IsLocked);
  void RestoreFloatingWindows();
  void AddBreakpointWindow();
  void ConnectActions();
  void ConnectWindowToWindowSignals();
  void ConnectFormActions();
  void ConnectAllWindowSignals();
  void ConnectSelectionSignals();
  void ConnectProgramFileSignals();
  void ConnectSideBarSignals();
  void ConnectWindowSignals(CWindow* pWindow);
  void StopAllTimers();
  void StopDeviceThread();
  void ApplySeparatorStyle();
  void LogProbeLibraryPath();
  // Settings and perspective kept from one run to the next.
  void LoadAppSettings();
  void SaveAppSettings();
  void ApplyDefaultLayout();
  void RestorePerspective();
  void RestoreHeaderStates();
  void SavePerspective();
  void SaveHeaderStates(int Perspective);
  void SetRecentProjects(const QStringList& aPaths);
  void SetRecentPrograms(const QStringList& aPaths);
  bool SaveProject(const QString& sPath);
  void SetModeButton(bool IsReset, int Mode);
  // Target command families (helpers of the slots above).
  void WriteTargetInteger(U8 Width);
  void ReadTargetInteger(U8 Width);
  void RegisterServices();
  void OpenFirstProject();
  void ShowOpenProjectDialog();
  void AddRecentProject(const QString& sOldPath, const QString& sNewPath);
  void AddRecentProgram(const QString& sOldPath, const QString& sNewPath);
  void ClearTraceData();
  void StoreProgramFilePath(const QString& sFileName);
  void OpenElfProgramFile(const QString& sFileName);
  void OpenBinProgramFile(const QString& sFileName);
  void OpenOtherProgramFile(const QString& sFileName);
  void StoreNonElfProgramData(const QString& sFileName);
  void ConfigTargetForProgramEndianess();
  void ShowProgramInCodeWindows(const QString& sFileName);
  void ShowProgramEntryPointInSrcWindows();
  void LogProgramOpenTime();
  void OnDownloadDone(DOWNLOAD_MODES Mode);
  void OnDownloadFailed(DOWNLOAD_MODES Mode, int ErrCode);
  void RefreshProgramServices();
  bool IsSourceStep() const;
  void RunStepCommand(int Id);
  void StartStep(int Id);
  bool IsStepUnderWay() const;
  bool KeepStepPress(int Id);
  void TakeKeptStep();
  void DropKeptSteps();
  void OnStepCompleted();
  void RefreshRtosWindowName();
  void ShowQuickFind(int ActionId, int Mode);
  // The Source Files window's paths, each once.
  QStringList ProjectSourceFiles() const;
  void SetFindProjectFiles();
  QToolBar* FindToolbar(const QString& sName) const;
  void ShowToolbar(int ActionId, bool IsShown);
  void ToggleToolbar(QAction* pToggle);
  void FillBreakpointsToolbar();
  void OnQuitTimerTimeout();

  Ui_MainWindow m_Ui;
  Ui_ResetPanel m_ResetPanel;
  Ui_ConnectPanel m_ConnectPanel;
  I32 m_Perspective = 2;
  I32 m_TabIndex = -1;
  I32 m_TabIndexHandled = -1;
  I32 m_DownloadMode = 0;
  U32 m_ProgramOpenFlags = 0;
  I32 m_IsClosing = 0;
  I32 m_AfterDisconnectAction = AFTER_DISCONNECT_NONE;
  // The end on a quit signal: its timer (not the window's child, so that the close
  // sequence's stop of every timer leaves it running), the time since it began, and
  // whether the session's stop was asked for and its completion is still awaited.
  std::unique_ptr<QTimer> m_pQuitTimer;
  QElapsedTimer m_QuitClock;
  bool m_IsQuitStopAsked = false;
  bool m_IsQuitDisconnectPending = false;
  I32 m_CurrentMemoryWindow = 0;
  I32 m_LastResumeMode = 0;
  I64 m_ProgramOpenTime = 0;
  I64 m_ProgramOpenDuration = 0;
  QDateTime m_ProgramFileTime;
  bool m_IsReloadQuestionOpen = false;
  bool m_IsWaitCursorSet = false;
  // From the session's start until the run to the break symbol resumes the target: the
  // halt that marking the session started reports comes in this time and is passed.
  bool m_IsRunToBreakSymbolStarting = false;
  // Step keys pressed while a step was under way, in order: each is carried out when the
  // step before it completes, and all are dropped when the target halts or moves for
  // another reason or the connection ends.
  QList<int> m_aKeptSteps;
  bool m_IsStepStarted = false;  // a step was started here and its end not yet seen
  U32 m_NumDownloadFailures = 0;
  I64 m_BinaryLoadAddr = -1;
  QStringList m_aRecentProjects;
  QStringList m_aRecentPrograms;
  QString m_sPendingProjectPath;
  bool m_IsUserFileUnread = false;  // the open project's user file was not read: not written at close
  QString m_sDefaultOpenDir;
  QString m_sDefaultSaveDir;
  QString m_sProgramFilePath;
  U64 m_InstCacheAddr = 0;
  U64 m_InstCacheSize = 0;
  CTimer* m_pPeriodicUpdateTimer = nullptr;
  CTimer* m_pTabBarUpdateTimer = nullptr;
  CTimer* m_pWindowShownTimer = nullptr;
  CTimer* m_pTargetHaltedTimer = nullptr;
  CTimer* m_pMessageBoxTimer = nullptr;
  bool m_IsFirstPaintSeen = false;
  bool m_WasBacktraceSelected = false;  // the back-trace mode at the previous periodic tick
  QPointer<QWidget> m_pPrevFocusWidget;
  QPointer<CWindow> m_pPrevFocusWindow;
  QPointer<QWidget> m_pMenuBarFocusSource;  // the widget the menu bar took the focus from
  QPointer<QDockWidget> m_pClickedDock;  // the dock whose tab was pressed last
  I32 m_MovedTabIndex = -1;
  I32 m_ShownTabIndex = -1;
  QList<CWindow*> m_aWindows;
  QList<CDockWindow*> m_aDocks;
  QList<CToolBar*> m_aToolBars;
  QMap<QAction*, CWindow*> m_WindowActions;
  CStatusBar* m_pStatusBar = nullptr;
  // The debug windows of a single instance.
  CWindow* m_pCodeProfileWindow = nullptr;
  CWindow* m_pDataGraphWindow = nullptr;
  CWindow* m_pGlobalsWindow = nullptr;
  CWindow* m_pLocalsWindow = nullptr;
  CWindow* m_pWatchWindow = nullptr;
  CWindow* m_pFunctionsWindow = nullptr;
  CWindow* m_pCallGraphWindow = nullptr;
  CWindow* m_pTimelineWindow = nullptr;
  CWindow* m_pMemoryUsageWindow = nullptr;
  CWindow* m_pSourceFilesWindow = nullptr;
  CWindow* m_pDisassemblyWindow = nullptr;
  CWindow* m_pCallStackWindow = nullptr;
  CWindow* m_pInstrTraceWindow = nullptr;
  CWindow* m_pFindResultsWindow = nullptr;
  CConsoleWindow* m_pConsoleWindow = nullptr;
  CWindow* m_pConsoleHost = nullptr;  // the console's place in the window list
  CWindow* m_pPowerGraphWindow = nullptr;
  CWindow* m_pTerminalWindow = nullptr;
  CWindow* m_pBreakpointWindow = nullptr;
  CWindow* m_pSourceWindow = nullptr;
  CWindow* m_pRTOSWindow = nullptr;
  QList<CWindow*> m_aRegisterWindows;
  QList<CWindow*> m_aMemoryWindows;
};

// The most memory windows, and the most register windows, that a user file opens.
constexpr int MAINWIN_MAX_SESSION_WINDOWS = 16;

// The selected back-trace index of the instruction trace: 0 the current PC, -1 none.
I64 MAINWIN_GetSelectedBacktrace();

// Whether a command's shortcut may act now: the action belongs to the main window or
// the source viewer, or to a debug window that has the focus.
bool MAINWIN_IsActionOwnerFocused(CMainWindow* pMain, QAction* pAction);

// A target-interface speed in Hz rounded to whole kHz (0 and 0xFFFF kept, at least 1 kHz).
I64 MAINWIN_RoundTIFSpeed(I64 Hz);

// Registers the types that cross threads in queued signals.
void MAINWIN_RegisterMetaTypes();
// Runs the code analysis over the loaded program: its code sections, else the segments
// of the program image.
void MAINWIN_AnalyzeProgramCode();
// The value of a system variable or preference by its index.
I64 MAINWIN_GetVarValue(int Index);
// The body of a new project's hook function as the loaded core plug-in supplies it: 0, or
// -1 when there is none (the project text keeps its template).
int MAINWIN_GetHookBodyFromCorePlugin(int HookId, char* pBuf, U32 BufSize);

// The session routines shared by the commands, the hooks and the device events.
void MAINWIN_ResumeTarget();
// Runs to the break-at-symbol address: 0 when under way or already there, -1 when not possible.
I64 MAINWIN_RunToBreakSymbol();
bool MAINWIN_IsAtBreakSymbol();
// Hands the address of the break symbol (-1 when unknown) to the device.
void MAINWIN_SetBreakAtSymbol(const QString& sSymbol);
// The debug window that holds the focus widget; null when none does.
CWindow* MAINWIN_GetFocusedWindow();
// The normalized signature of an action's command slot ("actionFileOpen" gives
// "OnActionFileOpenTriggered()").
QByteArray MAINWIN_GetCommandSlot(const QString& sActionName);
// The key of a program's window states: the hash of its lower-case path.
I32 MAINWIN_GetProgramStateKey(const QString& sProgramPath);
// The title of the View menu's n-th section (empty after the fourth).
QString MAINWIN_GetViewMenuSectionTitle(int Section);
// Writes a file's blocks (the program image for the project's program) to the target.
void MAINWIN_DownloadDataFile(CMainWindow* pWindow, const QString& sFilePath, const QString& sZone,
                              DOWNLOAD_MODES Mode);
// Whether a download reads the written memory back into the caches (on by default).
void MAINWIN_SetDownloadReadBack(bool IsEnabled);
bool MAINWIN_IsDownloadReadBackEnabled();
