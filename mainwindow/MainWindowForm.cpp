/*
 * Builds the main window's actions, menus, toolbars and dock windows, and two small button panels,
 * from two tables and some shared helpers. Ui_MainWindow::setupUi walks the tables, creates one
 * object or pair of objects for each row and stores it in the member that the row points to; it
 * then strings the actions together into menus and toolbars. retranslateUi walks the same tables
 * again to set the visible texts, so it depends on setupUi having filled those members. Object
 * names matter as much as the pointers, because setup ends by connecting slots by name. The panels
 * follow the same pattern: create, set texts, connect.
 */
#include "mainwindow/MainWindowForm.h"

#include "commands/ActionRegistry.h"

#include <QAction>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolButton>

#include "gui/DockWindow.h"
#include "gui/ToolBar.h"

namespace {

// Bits that a row of FormActions combines with "|". A row with 0 gives an action that is enabled,
// visible and not checkable, shows its icon in menus, and keeps Qt's default shortcut context and
// menu role. Several bits therefore switch something off, and setupUi tests them with "== 0".
enum FORM_ACTION_FLAGS : unsigned {
  // This is the state at start only; an action with this bit stays grey until other code enables
  // it.
  FA_DISABLED = 0x01,
  FA_HIDDEN = 0x02,
  FA_CHECKABLE = 0x04,
  // Hides the icon in menus only. The action still carries it, so a tool button made from the same
  // action shows it.
  FA_NO_MENU_ICON = 0x08,
  // The shortcut works only while the focus is in a widget that holds the action or in one of its
  // children, so several windows can use the same keys for themselves. If a row had this bit and
  // the next one, this one would win in setupUi.
  FA_WIDGET_CHILDREN_SHORTCUT = 0x10,
  // The shortcut works whichever window of the application is active, where Qt's default limits it
  // to the window that the action belongs to.
  FA_APPLICATION_SHORTCUT = 0x20,
  // On macOS Qt guesses from an action's text whether it belongs in the application menu, and
  // moves entries such as Preferences there. NoRole switches the guess off, so the entry stays in
  // the menu it was added to.
  FA_NO_MENU_ROLE = 0x40,
};

// One row describes one action. The struct is a plain aggregate, so the table's initialisers must
// keep the order of these fields.
struct FORM_ACTION {
  // A pointer to member rather than to an object: the table is constant and shared, and
  // "this->*pMember" picks the slot in the form being set up.
  QAction* Ui_MainWindow::*pMember;
  // Becomes the action's object name, by which slots are connected. In the rows it equals the
  // member's name; a slip here would break a by-name connection without a compile error.
  const char* sName;
  // Source text for translation. A single "&" marks the mnemonic letter and "&&" stands for a real
  // ampersand, so "&Break && Tracepoints" reads "Break & Tracepoints" with the B underlined.
  const char* sText;
  const char* sIcon;  // file under the icon resources, null for none
  // Bits of FORM_ACTION_FLAGS; 0 is the common case.
  unsigned Flags;
  const char* sIconText;  // null: the toolkit derives it from the text
};

// The row order has no effect on menus or toolbars, whose order comes from the AddEntries calls in
// setupUi. A new action needs a member in the form class, a row here and a higher
// MAINWIN_FORM_ACTION_COUNT. Being in the table does not make an action visible: rows such as
// actionTargetReadU8 or actionUtilSleep are created and named but put in no menu or toolbar here.
const FORM_ACTION FormActions[] = {
    {&Ui_MainWindow::actionFileOpen, "actionFileOpen", "&Open...", "folder-open-document-text.png", 0, nullptr},
    {&Ui_MainWindow::actionFileOpenProjectInEditor, "actionFileOpenProjectInEditor", "Edit Project File", "document--pencil.png", 0, nullptr},
    {&Ui_MainWindow::actionFileSave, "actionFileSave", "&Save", "disk-black.png", 0, nullptr},
    {&Ui_MainWindow::actionFileSaveProjAs, "actionFileSaveProjAs", "Save &Project as...", "disk-black.png", FA_NO_MENU_ICON, nullptr},
    {&Ui_MainWindow::actionFileSaveAll, "actionFileSaveAll", "Save &all", "disks-black.png", 0, nullptr},
    {&Ui_MainWindow::actionFileExit, "actionFileExit", "E&xit", "door-open-out.png", 0, nullptr},
    {&Ui_MainWindow::actionWindowShowBreakpoints, "actionWindowShowBreakpoints", "&Break && Tracepoints", "window-breakpoints.png", FA_DISABLED, "Show Break & Tracepoints Window"},
    {&Ui_MainWindow::actionWindowShowCallStack, "actionWindowShowCallStack", "Call Stac&k", "window-call-stack.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionWindowShowDisassembly, "actionWindowShowDisassembly", "&Disassembly", "window-disassembly.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionWindowShowGlobalData, "actionWindowShowGlobalData", "&Global Data", "window-global-data.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionWindowShowLocalData, "actionWindowShowLocalData", "&Local Data", "window-local-data.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionWindowShowMemory, "actionWindowShowMemory", "&Memory", "window-memory.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionWindowShowRegisters, "actionWindowShowRegisters", "&Registers", "window-registers.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionWindowShowTerminal, "actionWindowShowTerminal", "&Terminal", "window-terminal.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionWindowShowWatchedData, "actionWindowShowWatchedData", "&Watched Data", "window-watched-data.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionWindowShowCodeProfile, "actionWindowShowCodeProfile", "C&ode Profile", "window-code-profile.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionWindowShowDataGraph, "actionWindowShowDataGraph", "Data Gra&ph", "window-symbol-trace.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionWindowShowInstTrace, "actionWindowShowInstTrace", "&Instruction Trace", "window-instruction-trace.png", FA_DISABLED, "Execution Trace"},
    {&Ui_MainWindow::actionWindowShowPowerGraph, "actionWindowShowPowerGraph", "Power Gr&aph", "window-power-graph.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionWindowShowTimeline, "actionWindowShowTimeline", "Timeli&ne", "window-timeline.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionWindowShowOS, "actionWindowShowOS", "&OS", "window-os.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionWindowShowCallGraph, "actionWindowShowCallGraph", "Call Grap&h", "window-call-graph.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionWindowShowFindResults, "actionWindowShowFindResults", "Find R&esults", "window-find-results.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionWindowShowFunctions, "actionWindowShowFunctions", "&Functions", "window-functions.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionWindowShowMemoryUsage, "actionWindowShowMemoryUsage", "Memory U&sage", "window-memory-usage.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionWindowShowSrcFiles, "actionWindowShowSrcFiles", "So&urce Files", "window-source-files.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionWindowShowConsole, "actionWindowShowConsole", "&Console", "window-console.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionWindowShowTriloCtrlPanel, "actionWindowShowTriloCtrlPanel", "&Trilo Control Panel", "window-webcontrol.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionWindowShowFullScreen, "actionWindowShowFullScreen", "Enter F&ull Screen", nullptr, FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionDebugStop, "actionDebugStop", "S&top Debug Session", "control-power-red.png", FA_DISABLED, "Stop Debug Session"},
    {&Ui_MainWindow::actionDebugContinue, "actionDebugContinue", "&Continue", "control.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionDebugHalt, "actionDebugHalt", "&Halt", "control-pause.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionDebugStepOver, "actionDebugStepOver", "Step O&ver", "arrow-step-over.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionDebugStepInto, "actionDebugStepInto", "Step I&nto", "arrow-step.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionDebugStepOut, "actionDebugStepOut", "Step &Out", "arrow-step-out.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionDebugLoadSnapshot, "actionDebugLoadSnapshot", "&Load Snapshot...", "folder-horizontal-open.png", FA_NO_MENU_ICON, nullptr},
    {&Ui_MainWindow::actionDebugSaveSnapshot, "actionDebugSaveSnapshot", "&Save Snapshot...", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionFileLoad, "actionFileLoad", "&Load...", "folder-open-document-text.png", 0, nullptr},
    {&Ui_MainWindow::actionFileClose, "actionFileClose", "&Close Document", "cross-small.png", FA_NO_MENU_ICON, nullptr},
    {&Ui_MainWindow::actionFileCloseAll, "actionFileCloseAll", "Close &All Documents", "cross-small.png", FA_NO_MENU_ICON, nullptr},
    {&Ui_MainWindow::actionFileCloseAllButThis, "actionFileCloseAllButThis", "Close &All But This", "cross-small.png", FA_NO_MENU_ICON, nullptr},
    {&Ui_MainWindow::actionFileCloseAllUnedited, "actionFileCloseAllUnedited", "Close &All Unedited Documents", "cross-small.png", FA_NO_MENU_ICON, nullptr},
    {&Ui_MainWindow::actionFileSelectInExplorer, "actionFileSelectInExplorer", "Select In File &Explorer", "folder-search.png", 0, nullptr},
    {&Ui_MainWindow::actionFileLocateOnDisk, "actionFileLocateOnDisk", "&Locate File", "app-search.png", 0, nullptr},
    {&Ui_MainWindow::actionFileOpenRecentProgram, "actionFileOpenRecentProgram", "Open Re&cent Program", "folder-open-document-text.png", FA_NO_MENU_ICON, nullptr},
    {&Ui_MainWindow::actionEditCopy, "actionEditCopy", "&Copy", "Copy.png", FA_WIDGET_CHILDREN_SHORTCUT, nullptr},
    {&Ui_MainWindow::actionEditPaste, "actionEditPaste", "&Paste", "Paste.png", FA_WIDGET_CHILDREN_SHORTCUT, nullptr},
    {&Ui_MainWindow::actionEditSysVar, "actionEditSysVar", "&System Variables...", "edit-mathematics.png", 0, nullptr},
    {&Ui_MainWindow::actionEditColor, "actionEditColor", "Edit &Color", "paint-tube.png", 0, nullptr},
    {&Ui_MainWindow::actionEditFont, "actionEditFont", "Edit &Font", "edit-font.png", 0, nullptr},
    {&Ui_MainWindow::actionEditPreference, "actionEditPreference", "Edit &Preference", "user-medium.png", 0, nullptr},
    {&Ui_MainWindow::actionEditDisplayFormat, "actionEditDisplayFormat", "&Sets a symbol's display format", "document-search-result.png", 0, nullptr},
    {&Ui_MainWindow::actionWindowShow, "actionWindowShow", "&Show", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionWindowClose, "actionWindowClose", "Close &Window", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionWindowCloseAll, "actionWindowCloseAll", "Close &All Windows", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionWindowDock, "actionWindowDock", "&Dock", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionWindowUndock, "actionWindowUndock", "&Undock", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionWindowSetDisplayFormat, "actionWindowSetDisplayFormat", "Set&NumberBase", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionWindowAdd, "actionWindowAdd", "&Add", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionWindowInsert, "actionWindowInsert", "&Insert", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionWindowRemove, "actionWindowRemove", "&Remove", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionWindowClear, "actionWindowClear", "&Clear", "broom.png", 0, nullptr},
    {&Ui_MainWindow::actionWindowExpandAll, "actionWindowExpandAll", "&Expand All", "broom.png", 0, nullptr},
    {&Ui_MainWindow::actionWindowCollapseAll, "actionWindowCollapseAll", "&Collapse All", "broom.png", 0, nullptr},
    {&Ui_MainWindow::actionWindowNewMemoryWindow, "actionWindowNewMemoryWindow", "New Memory Window", nullptr, FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionWindowNewRegistersWindow, "actionWindowNewRegistersWindow", "New Registers Window", nullptr, FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionToolbarShow, "actionToolbarShow", "&Show Toolbar", nullptr, FA_CHECKABLE, nullptr},
    {&Ui_MainWindow::actionToolbarClose, "actionToolbarClose", "&Close Toolbar", nullptr, FA_CHECKABLE, nullptr},
    {&Ui_MainWindow::actionShowSource, "actionShowSource", "Show So&urce", "document-attribute-c.png", FA_DISABLED | FA_HIDDEN, nullptr},
    {&Ui_MainWindow::actionShowDefinition, "actionShowDefinition", "Show De&finition", "goto-definition.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionShowDeclaration, "actionShowDeclaration", "Show Declarati&on", "goto-declaration.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionShowDisassembly, "actionShowDisassembly", "Show &Disassembly", "document-block.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionShowData, "actionShowData", "Show Da&ta", "document-binary.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionShowMemoryMap, "actionShowMemoryMap", "Show in &Memory Map", "document-regions.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionShowCallGraph, "actionShowCallGraph", "Show Call Grap&h", "document-node.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionShowLine, "actionShowLine", "Show &Line", "edit-rule.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionShowInstTrace, "actionShowInstTrace", "&Show Instruction Trace", nullptr, FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionShowMemory, "actionShowMemory", "Show &Memory", nullptr, FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionShowNextResult, "actionShowNextResult", "Show &Next Result", nullptr, FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionShowPrevResult, "actionShowPrevResult", "&Previous Result", nullptr, FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionShowPC, "actionShowPC", "Show &PC", "arrow-pc.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionShowPCLine, "actionShowPCLine", "&PC Line", "arrow-pc.png", FA_DISABLED, nullptr},
    {&Ui_MainWindow::actionDebugDownload, "actionDebugDownload", "&Download", "compile.png", 0, "Download"},
    {&Ui_MainWindow::actionDebugSetNextPC, "actionDebugSetNextPC", "Set Next &PC", "set-next-statement.png", FA_DISABLED | FA_WIDGET_CHILDREN_SHORTCUT, "Clear"},
    {&Ui_MainWindow::actionDebugSetNextStmnt, "actionDebugSetNextStmnt", "Set Next &Statement", "set-next-statement.png", FA_DISABLED | FA_WIDGET_CHILDREN_SHORTCUT, "Clear"},
    {&Ui_MainWindow::actionDebugRunTo, "actionDebugRunTo", "&RunTo", "arrow-stop-0.png", FA_DISABLED | FA_WIDGET_CHILDREN_SHORTCUT, "Clear"},
    {&Ui_MainWindow::actionDebugExec, "actionDebugExec", "E&xecute Trilo Command", "set-next-statement.png", FA_DISABLED | FA_WIDGET_CHILDREN_SHORTCUT, "Clear"},
    {&Ui_MainWindow::actionDebugConnect, "actionDebugConnect", "&Connect", "control-power-green.png", FA_DISABLED, "Connect"},
    {&Ui_MainWindow::actionDebugDisconnect, "actionDebugDisconnect", "&Disconnect", "control-power-red.png", FA_DISABLED, "Disconnect"},
    {&Ui_MainWindow::actionDebugSetResetMode, "actionDebugSetResetMode", "Reset &Mode", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionDebugSetConnectMode, "actionDebugSetConnectMode", "&Connect Mode", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionDebugReadIntoInstCache, "actionDebugReadIntoInstCache", "&Initialize Instruction Cache", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionDebugIsHalted, "actionDebugIsHalted", "&IsHalted", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionWatchDialog, "actionWatchDialog", "&Watch...", "eye--plus.png", 0, nullptr},
    {&Ui_MainWindow::actionWatchQuick, "actionWatchQuick", "&Quick Watch...", "eye-lightning.png", 0, nullptr},
    {&Ui_MainWindow::actionWatchAdd, "actionWatchAdd", "&Watch", "eye--plus.png", 0, nullptr},
    {&Ui_MainWindow::actionWatchInsert, "actionWatchInsert", "&Watch", "eye--plus.png", 0, nullptr},
    {&Ui_MainWindow::actionWatchRemove, "actionWatchRemove", "&Remove Watched Symbol", "eye--minus.png", 0, nullptr},
    {&Ui_MainWindow::actionBreakSetOnSrc, "actionBreakSetOnSrc", "&Set Source Breakpoint", "breakpoint-add.png", 0, nullptr},
    {&Ui_MainWindow::actionBreakSetOnSrcEx, "actionBreakSetOnSrcEx", "Set Breakpoint Of &Type", "breakpoint-add.png", 0, nullptr},
    {&Ui_MainWindow::actionBreakClearOnSrc, "actionBreakClearOnSrc", "&Clear Source Breakpoint", "breakpoint-clear-16.png", 0, nullptr},
    {&Ui_MainWindow::actionBreakEnableOnSrc, "actionBreakEnableOnSrc", "&Enable Source Breakpoint", "breakpoint-17.png", 0, nullptr},
    {&Ui_MainWindow::actionBreakDisableOnSrc, "actionBreakDisableOnSrc", "&Disable Source Breakpoint", "breakpoint-clear-16.png", 0, nullptr},
    {&Ui_MainWindow::actionBreakSetOnData, "actionBreakSetOnData", "&Set Data Breakpoint", "watchpoint-add.png", 0, nullptr},
    {&Ui_MainWindow::actionBreakClearOnData, "actionBreakClearOnData", "Clear &Data Breakpoint", "breakpoint-clear-16.png", 0, nullptr},
    {&Ui_MainWindow::actionBreakEnableOnData, "actionBreakEnableOnData", "Enable &Data Breakpoint", "breakpoint-17.png", 0, nullptr},
    {&Ui_MainWindow::actionBreakDisableOnData, "actionBreakDisableOnData", "Disable &Data Breakpoint", "breakpoint-clear-16.png", 0, nullptr},
    {&Ui_MainWindow::actionBreakSetOnSymbol, "actionBreakSetOnSymbol", "Set Breakpoint On &Symbol", "breakpoint-17.png", 0, nullptr},
    {&Ui_MainWindow::actionBreakClearOnSymbol, "actionBreakClearOnSymbol", "Clear Breakpoint On &Symbol", "breakpoint-clear-16.png", 0, nullptr},
    {&Ui_MainWindow::actionBreakEnableOnSymbol, "actionBreakEnableOnSymbol", "Enable Breakpoint On &Symbol", "breakpoint-17.png", 0, nullptr},
    {&Ui_MainWindow::actionBreakDisableOnSymbol, "actionBreakDisableOnSymbol", "Disable Breakpoint On &Symbol", "breakpoint-clear-16.png", 0, nullptr},
    {&Ui_MainWindow::actionBreakSet, "actionBreakSet", "Set &Breakpoint", "breakpoint-17.png", 0, nullptr},
    {&Ui_MainWindow::actionBreakSetEx, "actionBreakSetEx", "Set Breakpoint Of &Type", "breakpoint-17.png", 0, nullptr},
    {&Ui_MainWindow::actionBreakClear, "actionBreakClear", "&Clear Breakpoint", "breakpoint-clear-16.png", 0, nullptr},
    {&Ui_MainWindow::actionBreakClearAll, "actionBreakClearAll", "Clear &All Breakpoints", "breakpoint_clearbroom.png", 0, nullptr},
    {&Ui_MainWindow::actionBreakClearAllOnData, "actionBreakClearAllOnData", "Clear &All Data Breakpoints", "watchpoint_clearbroom.png", 0, nullptr},
    {&Ui_MainWindow::actionBreakEnable, "actionBreakEnable", "&Enable Breakpoint", "breakpoint-17.png", 0, nullptr},
    {&Ui_MainWindow::actionBreakDisable, "actionBreakDisable", "&Disable Breakpoint", "breakpoint-clear-16.png", 0, nullptr},
    {&Ui_MainWindow::actionBreakEdit, "actionBreakEdit", "Edit &Breakpoint", "breakpoint-edit.png", 0, nullptr},
    {&Ui_MainWindow::actionBreakEditOnData, "actionBreakEditOnData", "Edit Da&ta Breakpoint", "wp-edit.png", 0, nullptr},
    {&Ui_MainWindow::actionBreakEditOnSymbol, "actionBreakEditOnSymbol", "Edit Da&ta Breakpoint", "wp-edit.png", 0, nullptr},
    {&Ui_MainWindow::actionBreakSetVectorCatch, "actionBreakSetVectorCatch", "Set &Vector Catch", "wp-edit.png", 0, nullptr},
    {&Ui_MainWindow::actionBreakSetType, "actionBreakSetType", "Set Breakpoint &Implementation Type", "breakpoint-edit.png", 0, nullptr},
    {&Ui_MainWindow::actionBreakSetCommand, "actionBreakSetCommand", "Set &Breakpoint Callback", "breakpoint-edit.png", 0, nullptr},
    {&Ui_MainWindow::actionBreakSetCommandOnAddr, "actionBreakSetCommandOnAddr", "Set &Breakpoint Callback", "breakpoint-edit.png", 0, nullptr},
    {&Ui_MainWindow::actionTraceSetPoint, "actionTraceSetPoint", "&Set Trace Point", "tracepoint-16-plus.png", 0, nullptr},
    {&Ui_MainWindow::actionTraceClearPoint, "actionTraceClearPoint", "&Clear Trace Point", "breakpoint-clear-16.png", 0, nullptr},
    {&Ui_MainWindow::actionTraceEnablePoint, "actionTraceEnablePoint", "&Enable Trace Point", "tracepoint-16.png", 0, nullptr},
    {&Ui_MainWindow::actionTraceDisablePoint, "actionTraceDisablePoint", "&Disable Trace Point", "tracepoint-disabled-16.png", 0, nullptr},
    {&Ui_MainWindow::actionTraceClearAllPoints, "actionTraceClearAllPoints", "Clear &All Trace Points", "tracepoint_clearbroom.png", 0, nullptr},
    {&Ui_MainWindow::actionTraceExportCSV, "actionTraceExportCSV", "&Export...", "drive-download.png", FA_WIDGET_CHILDREN_SHORTCUT, nullptr},
    {&Ui_MainWindow::actionFileNewProject, "actionFileNewProject", "&Project", "documents-stack-new.png", 0, "Project"},
    {&Ui_MainWindow::actionFileNewProjectWizard, "actionFileNewProjectWizard", "New Project &Wizard...", "wand.png", 0, nullptr},
    {&Ui_MainWindow::actionFileExportCodeProfile, "actionFileExportCodeProfile", "&Code Profile...", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionFileExportDasm, "actionFileExportDasm", "&Disassembly...", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionFileExportInstTrace, "actionFileExportInstTrace", "&Instruction Trace...", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionFileExportPowerGraphs, "actionFileExportPowerGraphs", "&Power Graphs...", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionFileExportDataGraphs, "actionFileExportDataGraphs", "&Data Graphs...", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionToolbarShowBreakpoints, "actionToolbarShowBreakpoints", "&Breakpoints", nullptr, FA_CHECKABLE, nullptr},
    {&Ui_MainWindow::actionToolbarShowDebug, "actionToolbarShowDebug", "&Debug", "bug_blue.png", FA_CHECKABLE | FA_NO_MENU_ICON, nullptr},
    {&Ui_MainWindow::actionToolbarShowFile, "actionToolbarShowFile", "&File", "folder-open-document-text.png", FA_CHECKABLE | FA_NO_MENU_ICON, nullptr},
    {&Ui_MainWindow::actionToolbarShowViews, "actionToolbarShowViews", "&View", "applications.png", FA_CHECKABLE | FA_NO_MENU_ICON, nullptr},
    {&Ui_MainWindow::actionFindText, "actionFindText", "Fi&nd...", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionFindTextInFiles, "actionFindTextInFiles", "Find &In Files...", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionFindFunc, "actionFindFunc", "Find &Function...", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionFindGlobalData, "actionFindGlobalData", "Find &Global Data...", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionFindSrcFile, "actionFindSrcFile", "Find So&urce File...", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionDebugDownloadReset, "actionDebugDownloadReset", "Download && Reset &Program", "control-power-green.png", 0, "Download and Reset Program"},
    {&Ui_MainWindow::actionDebugAttach, "actionDebugAttach", "Attach to &Running Program", "control-green.png", 0, nullptr},
    {&Ui_MainWindow::actionDebugAttachHalt, "actionDebugAttachHalt", "Attach && &Halt Program", "control-cursor-green.png", 0, nullptr},
    {&Ui_MainWindow::actionDebugResetBreakAtSymbol, "actionDebugResetBreakAtSymbol", "Reset && &Break At Symbol", "arrow-stop-180.png", 0, "Reset && Break At Symbol"},
    {&Ui_MainWindow::actionDebugResetHalt, "actionDebugResetHalt", "Reset && &Halt", "reset.png", 0, "Reset && Halt"},
    {&Ui_MainWindow::actionDebugResetRun, "actionDebugResetRun", "Reset && &Run", "reset-program.png", 0, "Reset && Run"},
    {&Ui_MainWindow::actionToolsTriloSettings, "actionToolsTriloSettings", "&Trilo Settings...", "plug-connect.png", 0, nullptr},
    {&Ui_MainWindow::actionToolsTraceSettings, "actionToolsTraceSettings", "&Trace Settings...", "signal.png", 0, nullptr},
    {&Ui_MainWindow::actionToolsSemihostSettings, "actionToolsSemihostSettings", "&Semihosting Settings...", "application-terminal.png", FA_NO_MENU_ROLE, nullptr},
    {&Ui_MainWindow::actionToolsPreferences, "actionToolsPreferences", "&Preferences...", "user-medium.png", FA_NO_MENU_ROLE, nullptr},
    {&Ui_MainWindow::actionToolsSysVars, "actionToolsSysVars", "&System Variables...", "edit-mathematics.png", 0, nullptr},
    {&Ui_MainWindow::actionHelpManual, "actionHelpManual", "&User Guide...", "address-book-open.png", 0, nullptr},
    {&Ui_MainWindow::actionHelpCommands, "actionHelpCommands", "&Commands", "quill-help.png", 0, nullptr},
    {&Ui_MainWindow::actionHelpAbout, "actionHelpAbout", "&About Tavro...", "magnifier-medium-left.png", FA_NO_MENU_ICON, "About Tavro - The Trilo Debugger"},
    {&Ui_MainWindow::actionTargetSetAccessWidth, "actionTargetSetAccessWidth", "Set Access &Width", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionTargetPowerOn, "actionTargetPowerOn", "Target &Power On", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionTargetSetReg, "actionTargetSetReg", "&Set Register", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionTargetGetReg, "actionTargetGetReg", "&Get Register", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionTargetWriteU64, "actionTargetWriteU64", "Write 64 Bits", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionTargetWriteU32, "actionTargetWriteU32", "Write 32 Bits", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionTargetWriteU16, "actionTargetWriteU16", "Write 16 Bits", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionTargetWriteU8, "actionTargetWriteU8", "Write 8 Bits", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionTargetReadU64, "actionTargetReadU64", "Read 64 Bits", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionTargetReadU32, "actionTargetReadU32", "Read 32 Bits", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionTargetReadU16, "actionTargetReadU16", "Read 16 Bits", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionTargetReadU8, "actionTargetReadU8", "Read 8 Bits", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionTargetFillMemory, "actionTargetFillMemory", "&Fill Memory", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionTargetReadMemory, "actionTargetReadMemory", "&Read Memory", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionTargetSaveMemory, "actionTargetSaveMemory", "&Save Memory", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionTargetLoadMemory, "actionTargetLoadMemory", "&Load Memory", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionTargetSetEndianess, "actionTargetSetEndianess", "&Set Endianess", "compile.png", 0, nullptr},
    {&Ui_MainWindow::actionTargetLoadMemoryMap, "actionTargetLoadMemoryMap", "&Load Memory Map", "compile.png", 0, nullptr},
    {&Ui_MainWindow::actionTargetAddMemorySegment, "actionTargetAddMemorySegment", "&Add Memory Segment", "compile.png", 0, nullptr},
    {&Ui_MainWindow::actionRegisterGetAddr, "actionRegisterGetAddr", "Get register address", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionOSAddContextSwitchSymbol, "actionOSAddContextSwitchSymbol", "&Add context switch address", "address-book-open.png", 0, nullptr},
    {&Ui_MainWindow::actionSetDevice, "actionSetDevice", "Set &Device", nullptr, FA_APPLICATION_SHORTCUT, nullptr},
    {&Ui_MainWindow::actionSetTriloScript, "actionSetTriloScript", "Set Trilo &Script", nullptr, FA_APPLICATION_SHORTCUT, nullptr},
    {&Ui_MainWindow::actionSetTriloLogFile, "actionSetTriloLogFile", "Set Trilo &Log File", nullptr, FA_APPLICATION_SHORTCUT, nullptr},
    {&Ui_MainWindow::actionSetHostInterface, "actionSetHostInterface", "Set &Host Interface", nullptr, FA_APPLICATION_SHORTCUT, nullptr},
    {&Ui_MainWindow::actionSetTargetInterface, "actionSetTargetInterface", "Set &Target Interface", nullptr, FA_APPLICATION_SHORTCUT, nullptr},
    {&Ui_MainWindow::actionSetJTAGConfig, "actionSetJTAGConfig", "Set Scan &Chain Parameters", nullptr, FA_APPLICATION_SHORTCUT, nullptr},
    {&Ui_MainWindow::actionSetTIFSpeed, "actionSetTIFSpeed", "Set Target &Interface Speed", nullptr, FA_APPLICATION_SHORTCUT, nullptr},
    {&Ui_MainWindow::actionSetSemihosting, "actionSetSemihosting", "&Semihosting", nullptr, FA_APPLICATION_SHORTCUT, nullptr},
    {&Ui_MainWindow::actionSetZYM, "actionSetZYM", "&ZYM", nullptr, FA_APPLICATION_SHORTCUT, nullptr},
    {&Ui_MainWindow::actionConfigSemihosting, "actionConfigSemihosting", "&Configure Semihosting", nullptr, FA_APPLICATION_SHORTCUT, nullptr},
    {&Ui_MainWindow::actionProjAddSvdFile, "actionProjAddSvdFile", "Set &Peripherals", nullptr, FA_APPLICATION_SHORTCUT, nullptr},
    {&Ui_MainWindow::actionProjConfigSWO, "actionProjConfigSWO", "Configure S&WO", nullptr, FA_APPLICATION_SHORTCUT, nullptr},
    {&Ui_MainWindow::actionProjSetSWO, "actionProjSetSWO", "Set S&WO Settings", nullptr, FA_APPLICATION_SHORTCUT, nullptr},
    {&Ui_MainWindow::actionProjSetOSPlugin, "actionProjSetOSPlugin", "Set &OS Plugin", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionProjSetCoralin, "actionProjSetCoralin", "Set &Core Plugin", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionProjSetOSScript, "actionProjSetOSScript", "Set &OS Script", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionProjSetBPType, "actionProjSetBPType", "Set Breakpoint &Type", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionProjRelocateSymbols, "actionProjRelocateSymbols", "Relocate &Symbols", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionProjSetConsoleLogFile, "actionProjSetConsoleLogFile", "Set Console &Log File", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionProjSetTerminalLogFile, "actionProjSetTerminalLogFile", "Set &Terminal Log File", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionProjDisableSessionSave, "actionProjDisableSessionSave", "Disable Session &Information", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionProjSetMemZoneRunning, "actionProjSetMemZoneRunning", "Set &Memory Zone", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionProjSetTraceSource, "actionProjSetTraceSource", "Set Trace &Source", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionProjSetTracePortWidth, "actionProjSetTracePortWidth", "Set Trace Port &Width", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionProjSetTraceTiming, "actionProjSetTraceTiming", "Set Trace &Timing", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionProjSetTraceFile, "actionProjSetTraceFile", "Set Trace &File", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionProjAddRootPath, "actionProjAddRootPath", "Add &Root Path", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionProjAddSearchPath, "actionProjAddSearchPath", "Add &Search Path", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionProjAddFileAlias, "actionProjAddFileAlias", "Add File &Alias", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionProjAddPathSubstitute, "actionProjAddPathSubstitute", "Add Path &Substitute", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionProjAddZYMSearchRange, "actionProjAddZYMSearchRange", "&Add ZYM Search Range", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionUtilSleep, "actionUtilSleep", "&Sleep", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionUtilLog, "actionUtilLog", "&Log", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionUtilLogHex, "actionUtilLogHex", "&Log Hex", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionScriptExec, "actionScriptExec", "E&xec Script Function", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionScriptDefineConst, "actionScriptDefineConst", "Define Script &Constant", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionExecConnect, "actionExecConnect", "&Connect To Target", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionExecReset, "actionExecReset", "&Reset Target", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionExecDownload, "actionExecDownload", "&Download Program File", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionElfGetBaseAddr, "actionElfGetBaseAddr", "&Base Address", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionElfGetEntryPointPC, "actionElfGetEntryPointPC", "&Entry Point PC", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionElfGetEntryFuncPC, "actionElfGetEntryFuncPC", "Entry &Func PC", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionElfGetExprValue, "actionElfGetExprValue", "Get &Variable Value", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionElfGetEndianess, "actionElfGetEndianess", "Get Data &Endianess", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionSnapshotReadReg, "actionSnapshotReadReg", "Read snapshot register", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionSnapshotReadU32, "actionSnapshotReadU32", "Read snapshot U32", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionSnapshotLoadReg, "actionSnapshotLoadReg", "Load Register", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionSnapshotLoadU32, "actionSnapshotLoadU32", "Load Snapshot U32", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionSnapshotSaveReg, "actionSnapshotSaveReg", "Save Register", nullptr, 0, nullptr},
    {&Ui_MainWindow::actionSnapshotSaveU32, "actionSnapshotSaveU32", "Save U32", nullptr, 0, nullptr},
};
// Stops the build when a row is added or dropped without the matching change of the count. It
// compares numbers only: a row entered twice in place of another would pass, and the member left
// out would never be set by the loop in setupUi.
static_assert(sizeof(FormActions) / sizeof(FormActions[0]) == MAINWIN_FORM_ACTION_COUNT);

// One row describes a dock window and the plain widget inside it. Both are created together in
// setupUi and stored through the two member pointers.
struct FORM_DOCK {
  CDockWindow* Ui_MainWindow::*pDock;
  QWidget* Ui_MainWindow::*pContents;
  const char* sDockName;
  // The numbering of the contents names follows no pattern: the Code Profile dock holds
  // "dockWidgetContents_121" and the OS dock "dockWidgetContents_11". Copy the name from the
  // member instead of deriving it from the row's position.
  const char* sContentsName;
  // Shown text in the source language; retranslateUi translates it. It can differ from the
  // member's name, as with dockWidgetInstrTrace, which is titled "Execution Trace".
  const char* sTitle;
  // The area where the dock first appears. It also decides how docks of one area are lined up:
  // side by side at the bottom, one below the other at the left and right.
  Qt::DockWidgetArea Area;
};

// Here the row order does count: docks are added in this order, so within an area it sets their
// first arrangement. The bottom area, for example, starts as Console, Terminal, Data Graph,
// Timeline, Power Graph. Memory and register windows have show actions but no row, so setupUi
// makes no dock for them.
const FORM_DOCK FormDocks[] = {
    {&Ui_MainWindow::dockWidgetDisassembly, &Ui_MainWindow::dockWidgetContents5, "dockWidgetDisassembly",
     "dockWidgetContents5", "Disassembly", Qt::RightDockWidgetArea},
    {&Ui_MainWindow::dockWidgetConsole, &Ui_MainWindow::dockWidgetContents7, "dockWidgetConsole",
     "dockWidgetContents7", "Console", Qt::BottomDockWidgetArea},
    {&Ui_MainWindow::dockWidgetGlobals, &Ui_MainWindow::dockWidgetContents6_2, "dockWidgetGlobals",
     "dockWidgetContents6_2", "Global Data", Qt::RightDockWidgetArea},
    {&Ui_MainWindow::dockWidgetWatches, &Ui_MainWindow::dockWidgetContents, "dockWidgetWatches",
     "dockWidgetContents", "Watches", Qt::RightDockWidgetArea},
    {&Ui_MainWindow::dockWidgetInstrTrace, &Ui_MainWindow::dockWidgetContents_2, "dockWidgetInstrTrace",
     "dockWidgetContents_2", "Execution Trace", Qt::LeftDockWidgetArea},
    {&Ui_MainWindow::dockWidgetBreakpoints, &Ui_MainWindow::dockWidgetContents_3, "dockWidgetBreakpoints",
     "dockWidgetContents_3", "Breakpoints", Qt::LeftDockWidgetArea},
    {&Ui_MainWindow::dockWidgetLocals, &Ui_MainWindow::dockWidgetContents_4, "dockWidgetLocals",
     "dockWidgetContents_4", "Local Data", Qt::RightDockWidgetArea},
    {&Ui_MainWindow::dockWidgetFunctions, &Ui_MainWindow::dockWidgetContents_5, "dockWidgetFunctions",
     "dockWidgetContents_5", "Functions", Qt::LeftDockWidgetArea},
    {&Ui_MainWindow::dockWidgetCallStack, &Ui_MainWindow::dockWidgetContents_6, "dockWidgetCallStack",
     "dockWidgetContents_6", "Call Stack", Qt::RightDockWidgetArea},
    {&Ui_MainWindow::dockWidgetFindResults, &Ui_MainWindow::dockWidgetContents_7, "dockWidgetFindResults",
     "dockWidgetContents_7", "Find Results", Qt::RightDockWidgetArea},
    {&Ui_MainWindow::dockWidgetSrcFiles, &Ui_MainWindow::dockWidgetContents_8, "dockWidgetSrcFiles",
     "dockWidgetContents_8", "Source Files", Qt::LeftDockWidgetArea},
    {&Ui_MainWindow::dockWidgetTerminal, &Ui_MainWindow::dockWidgetContents_9, "dockWidgetTerminal",
     "dockWidgetContents_9", "Terminal", Qt::BottomDockWidgetArea},
    {&Ui_MainWindow::dockWidgetCallGraph, &Ui_MainWindow::dockWidgetContents_10, "dockWidgetCallGraph",
     "dockWidgetContents_10", "Call Graph", Qt::LeftDockWidgetArea},
    {&Ui_MainWindow::dockWidgetCodeProfile, &Ui_MainWindow::dockWidgetContents_121, "dockWidgetCodeProfile",
     "dockWidgetContents_121", "Code Profile", Qt::LeftDockWidgetArea},
    {&Ui_MainWindow::dockWidgetDataGraph, &Ui_MainWindow::dockWidgetContents_12, "dockWidgetDataGraph",
     "dockWidgetContents_12", "Data Graph", Qt::BottomDockWidgetArea},
    {&Ui_MainWindow::dockWidgetTimeline, &Ui_MainWindow::dockWidgetContents_13, "dockWidgetTimeline",
     "dockWidgetContents_13", "Timeline", Qt::BottomDockWidgetArea},
    {&Ui_MainWindow::dockWidgetPowerGraph, &Ui_MainWindow::dockWidgetContents_142, "dockWidgetPowerGraph",
     "dockWidgetContents_142", "Power Graph", Qt::BottomDockWidgetArea},
    {&Ui_MainWindow::dockWidgetMemoryUsage, &Ui_MainWindow::dockWidgetContents_15, "dockWidgetMemoryUsage",
     "dockWidgetContents_15", "Memory Usage", Qt::LeftDockWidgetArea},
    {&Ui_MainWindow::dockWidgetOS, &Ui_MainWindow::dockWidgetContents_11, "dockWidgetOS", "dockWidgetContents_11",
     "OS", Qt::RightDockWidgetArea},
};

// Set on the main window, so it also reaches the widgets below it. It removes the frame around
// status bar items and the base line of tab bars, and gives tool bars a light upper and a dark
// lower edge from the palette. The adjacent literals join into one string; the space after "solid"
// at the end of a piece is needed, or it would run into "palette(dark)".
const char* const MainWindowStyleSheet =
    "QStatusBar::item {border: 0px solid black}\n"
    "QTabBar{qproperty-drawBase:0}\n"
    "QTabBar::tab:bottom {padding-top:0px; padding-bottom:3px; padding-left:12px; padding-right:12px;}\n"
    "QTabBar::tab:top {padding-top:2px; padding-bottom:3px; padding-left:12px; padding-right:12px;}\n"
    "QToolBar {background-color:palette(window);border-top:1px solid palette(light); border-bottom:1px solid "
    "palette(dark)}\n"
    "QTabWidget::tab-bar{left:0px;}";

// "image:none" hides the built-in arrow without asking for an image file.
const char* const MenuButtonStyleSheet = "QToolButton:menu-indicator{image:none;}";

// Looks a text up in the "MainWindow" translation context; without a translation the source text
// comes back. The context is part of the key, so renaming it would lose the existing translations.
// The panels use contexts of their own and therefore do not call this helper.
QString Tr(const char* sText) { return QCoreApplication::translate("MainWindow", sText, nullptr); }

// Takes a bare file name: "reset.png" is read from ":/Resources/Icons/reset.png" in the
// application's built-in resources. Only the Normal/Off image is supplied; Qt derives the greyed
// look of a disabled action from it. Each call makes a new icon, so setupUi keeps its own map for
// images that several actions use.
QIcon FormIcon(const QString& sFile) {
  QIcon Icon;
  Icon.addFile(QStringLiteral(":/Resources/Icons/") + sFile, QSize(), QIcon::Normal, QIcon::Off);
  return Icon;
}

// A null entry stands for a separator.
void AddEntries(QWidget* pTarget, std::initializer_list<QAction*> aEntries) {
  // The entries are appended in list order. Null is a separator, so the actions must exist before
  // a list is written: a member that is still null would turn into a separator without any error.
  for (QAction* pAction : aEntries) {
    if (pAction == nullptr) {
      // Only menus and tool bars can take a separator here. For another target, such as the menu
      // bar, the null entry is passed over.
      if (auto* pMenu = qobject_cast<QMenu*>(pTarget)) {
        pMenu->addSeparator();
      } else if (auto* pBar = qobject_cast<QToolBar*>(pTarget)) {
        pBar->addSeparator();
      }
      // Keeps the null pointer away from addAction below.
      continue;
    }
    // The target does not become the owner, so one action can stand in a menu and a toolbar at
    // once, and enabling, checking or renaming it shows in both. Naming an action twice for the
    // same target moves it to the later place; it does not appear twice.
    pTarget->addAction(pAction);
  }
}

// Makes an empty tool bar owned by the main window. Its title comes later from retranslateUi and
// its buttons from AddEntries.
CToolBar* MakeToolBar(QMainWindow* pMainWindow, const char* sName) {
  auto* pBar = new CToolBar(pMainWindow);
  // QMainWindow identifies tool bars by object name when it saves and restores its layout, so each
  // bar needs a name of its own that does not change.
  pBar->setObjectName(QLatin1String(sName));
  // The bar can be moved only within the top area; the dock windows, in turn, are kept out of that
  // area.
  pBar->setAllowedAreas(Qt::TopToolBarArea);
  pBar->setIconSize(QSize(16, 16));
  // Bars line up in the order of these calls, so setupUi's calls give File, View, Debug,
  // Breakpoints from the left.
  pMainWindow->addToolBar(Qt::TopToolBarArea, pBar);
  return pBar;
}

// The two panels share their layout: a command button and a menu button.
void SetupPanel(QWidget* pPanel, QHBoxLayout*& pLayout, QToolButton*& pButton, QToolButton*& pMenuButton,
                const char* sButtonName, const char* sMenuName, const char* sIcon, const char* sMenuIcon,
                int RightMargin) {
  // The layout and button parameters are references to the caller's pointers, so this function
  // fills the members of the panel class directly. The widths add up to little: 2 for the left
  // margin, 20 and 18 for the buttons and a right margin of 2 or 0 make 42 or 40 pixels, well
  // within the limit of 98.
  pPanel->resize(98, 22);
  pPanel->setMaximumSize(98, 22);
  pPanel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  // Passing the panel installs the layout on it and makes the panel the owner.
  pLayout = new QHBoxLayout(pPanel);
  pLayout->setObjectName(QStringLiteral("horizontalLayout"));
  pLayout->setSpacing(0);
  pLayout->setContentsMargins(2, 0, RightMargin, 0);
  pButton = new QToolButton(pPanel);
  // The name has to be set before the panel's setupUi calls connectSlotsByName, which finds the
  // button by it.
  pButton->setObjectName(QLatin1String(sButtonName));
  pButton->setMaximumSize(20, 22);
  // Neither button takes the keyboard focus, so a click on the panel leaves it in the window where
  // the user was working.
  pButton->setFocusPolicy(Qt::NoFocus);
  pButton->setIcon(FormIcon(QLatin1String(sIcon)));
  pButton->setIconSize(QSize(16, 16));
  // The button is drawn flat and gets a raised frame only under the mouse, as in a tool bar.
  pButton->setAutoRaise(true);
  pLayout->addWidget(pButton);
  pMenuButton = new QToolButton(pPanel);
  pMenuButton->setObjectName(QLatin1String(sMenuName));
  pMenuButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  pMenuButton->setMaximumSize(18, 22);
  pMenuButton->setFocusPolicy(Qt::NoFocus);
  // Without this Qt would draw its own small arrow beside the icon, which already serves as the
  // menu indicator.
  pMenuButton->setStyleSheet(QLatin1String(MenuButtonStyleSheet));
  pMenuButton->setIcon(FormIcon(QLatin1String(sMenuIcon)));
  pMenuButton->setIconSize(QSize(13, 13));
  // A press opens the menu at once, without the delay of the default mode. The menu itself is not
  // attached here; the button has none until other code calls setMenu.
  pMenuButton->setPopupMode(QToolButton::InstantPopup);
  pMenuButton->setAutoRaise(true);
  pLayout->addWidget(pMenuButton);
}

}  // namespace

// The order of the steps matters: actions and menus are created first, then the lists that refer
// to them, then the texts, and the slots are connected last. Call it once for each form object,
// because a second call would create a second set of widgets and overwrite the pointers to the
// first. Ownership goes to the window through Qt's parent links, so the form object deletes
// nothing.
void Ui_MainWindow::setupUi(QMainWindow* pMainWindow) {
  // A name that the caller has already given is kept.
  if (pMainWindow->objectName().isEmpty()) {
    pMainWindow->setObjectName(QStringLiteral("MainWindow"));
  }
  pMainWindow->setWindowModality(Qt::NonModal);
  // A starting size only; a layout or geometry restored later replaces it.
  pMainWindow->resize(987, 785);
  // Also suppresses the popup that QMainWindow offers by default on a right click, with its list
  // of docks and tool bars.
  pMainWindow->setContextMenuPolicy(Qt::NoContextMenu);
  pMainWindow->setWindowIcon(FormIcon(QStringLiteral("magnifier-32.png")));
  pMainWindow->setAnimated(true);
  pMainWindow->setDocumentMode(true);
  pMainWindow->setTabShape(QTabWidget::Triangular);
  pMainWindow->setDockNestingEnabled(true);
  // setDockOptions replaces the whole set, so the animated and nested options switched on above
  // have to be named again. Leaving one out here would undo the earlier call.
  pMainWindow->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks |
                              QMainWindow::AllowTabbedDocks);
  pMainWindow->setStyleSheet(QLatin1String(MainWindowStyleSheet));

  // Actions; those that name one image file share one icon.
  QMap<QString, QIcon> Icons;
  // Each row yields one action owned by the window. No text and no key sequence is set in this
  // loop: the texts follow in retranslateUi, and the shortcut flags only decide where a shortcut
  // would apply.
  for (const FORM_ACTION& a : FormActions) {
    auto* pAction = new QAction(pMainWindow);
    pAction->setObjectName(QLatin1String(a.sName));
    // Rows without an image keep an empty icon, and the map is not touched.
    if (a.sIcon != nullptr) {
      const QString sFile = QLatin1String(a.sIcon);
      // "breakpoint-clear-16.png", for instance, is named by many rows but built once. The map can
      // go away at the end of the function because QIcon is implicitly shared and each action
      // holds its own reference.
      auto it = Icons.find(sFile);
      if (it == Icons.end()) {
        // insert returns the position of the new entry, so "it" is valid below whether the icon
        // was found or just made.
        it = Icons.insert(sFile, FormIcon(sFile));
      }
      pAction->setIcon(it.value());
    }
    pAction->setCheckable((a.Flags & FA_CHECKABLE) != 0);
    // Sets the state at start; the same action can later be enabled for its menu entry and its
    // tool button in one call.
    pAction->setEnabled((a.Flags & FA_DISABLED) == 0);
    pAction->setVisible((a.Flags & FA_HIDDEN) == 0);
    pAction->setIconVisibleInMenu((a.Flags & FA_NO_MENU_ICON) == 0);
    // The chain lets a row have one special context at most. With neither bit the action keeps
    // Qt's window-wide context.
    if (a.Flags & FA_WIDGET_CHILDREN_SHORTCUT) {
      pAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    } else if (a.Flags & FA_APPLICATION_SHORTCUT) {
      pAction->setShortcutContext(Qt::ApplicationShortcut);
    }
    if (a.Flags & FA_NO_MENU_ROLE) {
      pAction->setMenuRole(QAction::NoRole);
    }
    // Stores the action in the member that the row names. From here on the code below can write
    // the member directly, as in the AddEntries lists.
    this->*a.pMember = pAction;
  }

  // The central widget holds an empty grid without margins or spacing, so whatever is placed in it
  // later reaches the edges. setCentralWidget hands the widget to the window.
  centralwidget = new QWidget(pMainWindow);
  centralwidget->setObjectName(QStringLiteral("centralwidget"));
  gridLayout = new QGridLayout(centralwidget);
  gridLayout->setObjectName(QStringLiteral("gridLayout"));
  gridLayout->setSpacing(0);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  pMainWindow->setCentralWidget(centralwidget);

  menubar = new QMenuBar(pMainWindow);
  menubar->setObjectName(QStringLiteral("menubar"));
  // The parent only decides who deletes the menu. A menu becomes reachable when its menuAction()
  // is added to a bar or another menu below, so a menu that is created here but missing from those
  // lists would never be shown.
  const auto MakeMenu = [](QWidget* pParent, const char* sName) {
    auto* pMenu = new QMenu(pParent);
    pMenu->setObjectName(QLatin1String(sName));
    return pMenu;
  };
  menuFile = MakeMenu(menubar, "menuFile");
  menuFileNew = MakeMenu(menuFile, "menuFileNew");
  // This menu and the one for recent programs get no entries in setupUi; they are only hung into
  // the File menu.
  menuFileRecentProjects = MakeMenu(menuFile, "menuFileRecentProjects");
  menuFileRecentPrograms = MakeMenu(menuFile, "menuFileRecentPrograms");
  menuExport = MakeMenu(menuFile, "menuExport");
  menuView = MakeMenu(menubar, "menuView");
  menuViewToolbars = MakeMenu(menuView, "menuViewToolbars");
  menu_Help = MakeMenu(menubar, "menu_Help");
  menu_Debug = MakeMenu(menubar, "menu_Debug");
  menuReset = MakeMenu(menu_Debug, "menuReset");
  // Disabling the menu greys its entry in the Debug menu. The three reset actions inside have no
  // disabled flag, so it is the menu that keeps them out of reach at start and must be enabled to
  // offer them.
  menuReset->setEnabled(false);
  // The image stands beside the submenu's entry. Menu icons are made directly and do not go
  // through the map of action icons.
  menuReset->setIcon(FormIcon(QStringLiteral("arrow-stop-180.png")));
  menuConnect = MakeMenu(menu_Debug, "menuConnect");
  // Unlike the reset menu this one stays enabled, since it holds the commands that start a
  // session.
  menuConnect->setIcon(FormIcon(QStringLiteral("control-power-green.png")));
  menuTools = MakeMenu(menubar, "menuTools");
  // Receives no entries here and is only placed in the menu bar. Entries are added at run time, as
  // AddDocGroupToWindowMenu does for the open documents in the menu it is given.
  menuWindow = MakeMenu(menubar, "menuWindow");
  menuFind = MakeMenu(menubar, "menuFind");
  pMainWindow->setMenuBar(menubar);

  statusbar = new QStatusBar(pMainWindow);
  statusbar->setObjectName(QStringLiteral("statusbar"));
  pMainWindow->setStatusBar(statusbar);
  // The call order is the order of the bars on screen.
  toolBarFile = MakeToolBar(pMainWindow, "toolBarFile");
  toolBarView = MakeToolBar(pMainWindow, "toolBarView");
  toolBarDebug = MakeToolBar(pMainWindow, "toolBarDebug");
  toolBarBreakpoints = MakeToolBar(pMainWindow, "toolBarBreakpoints");
  // Each row gives a dock window with an empty contents widget. Titles are set in retranslateUi.
  for (const FORM_DOCK& d : FormDocks) {
    auto* pDock = new CDockWindow(pMainWindow);
    // As with the tool bars, QMainWindow needs a distinct and lasting object name to restore the
    // dock's place from a saved layout.
    pDock->setObjectName(QLatin1String(d.sDockName));
    // The top is left out, so a dock cannot be dragged in among the tool bars.
    pDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
    // Created without a parent; setWidget below makes the dock its parent and thus its owner.
    auto* pContents = new QWidget();
    pContents->setObjectName(QLatin1String(d.sContentsName));
    pDock->setWidget(pContents);
    // Bottom docks are added horizontally, next to each other; those at the left and right are
    // added vertically, so they stack. Disassembly and Global Data, both in the right area,
    // therefore start one above the other.
    pMainWindow->addDockWidget(d.Area, pDock, d.Area == Qt::BottomDockWidgetArea ? Qt::Horizontal : Qt::Vertical);
    // Both pointers are stored for later code; the first is read again by retranslateUi for the
    // title.
    this->*d.pDock = pDock;
    this->*d.pContents = pContents;
  }

  // Sets the order of the menu bar, which is not the order of creation: Find was made last but
  // stands third, between View and Debug.
  AddEntries(menubar, {menuFile->menuAction(), menuView->menuAction(), menuFind->menuAction(),
                       menu_Debug->menuAction(), menuTools->menuAction(), menuWindow->menuAction(),
                       menu_Help->menuAction()});
  // A submenu is added through its menuAction(), so it can stand between ordinary actions. The
  // nulls divide the menu into groups.
  AddEntries(menuFile, {menuFileNew->menuAction(), actionFileOpen, actionFileOpenProjectInEditor, nullptr,
                        actionFileSave, actionFileSaveProjAs, actionFileSaveAll, nullptr,
                        menuFileRecentProjects->menuAction(), menuFileRecentPrograms->menuAction(), nullptr,
                        menuExport->menuAction(), nullptr, actionFileExit});
  AddEntries(menuFileNew, {actionFileNewProject, nullptr, actionFileNewProjectWizard});
  AddEntries(menuExport, {actionFileExportCodeProfile, actionFileExportDasm, actionFileExportInstTrace,
                          actionFileExportPowerGraphs, actionFileExportDataGraphs});
  // The leading null puts a separator at the very top. Qt hides a separator that has nothing above
  // it by default, so it shows only once entries are inserted before it.
  AddEntries(menuView,
             {nullptr, actionWindowShowBreakpoints, actionWindowShowCallStack, actionWindowShowDisassembly,
              actionWindowShowGlobalData, actionWindowShowLocalData, actionWindowShowMemory,
              actionWindowShowRegisters, actionWindowShowTerminal, actionWindowShowWatchedData, nullptr,
              actionWindowShowCodeProfile, actionWindowShowDataGraph, actionWindowShowInstTrace,
              actionWindowShowPowerGraph, actionWindowShowTimeline, actionWindowShowOS, nullptr,
              actionWindowShowCallGraph, actionWindowShowFindResults, actionWindowShowFunctions,
              actionWindowShowMemoryUsage, actionWindowShowSrcFiles, nullptr, actionWindowShowConsole,
              actionWindowShowTriloCtrlPanel, nullptr, menuViewToolbars->menuAction(),
              actionWindowShowFullScreen});
  // These four actions are checkable, so their entries can carry a tick for the state of the bar.
  AddEntries(menuViewToolbars,
             {actionToolbarShowBreakpoints, actionToolbarShowDebug, actionToolbarShowFile, actionToolbarShowViews});
  AddEntries(menuFind, {actionFindText, actionFindTextInFiles, nullptr, actionFindFunc, actionFindGlobalData,
                        actionFindSrcFile});
  // At start, before a session, the stop, run and step entries are disabled by their flags and
  // Reset by its menu. That leaves the session submenu and the two snapshot entries to choose
  // from.
  AddEntries(menu_Debug, {menuConnect->menuAction(), actionDebugStop, actionDebugContinue, actionDebugHalt,
                          menuReset->menuAction(), nullptr, actionDebugStepOver, actionDebugStepInto,
                          actionDebugStepOut, nullptr, actionDebugLoadSnapshot, actionDebugSaveSnapshot});
  AddEntries(menuConnect, {actionDebugDownloadReset, actionDebugAttach, actionDebugAttachHalt});
  AddEntries(menuReset, {actionDebugResetBreakAtSymbol, actionDebugResetHalt, actionDebugResetRun});
  AddEntries(menuTools, {actionToolsTriloSettings, actionToolsTraceSettings, actionToolsSemihostSettings,
                         actionToolsPreferences, actionToolsSysVars});
  AddEntries(menu_Help, {actionHelpManual, actionHelpCommands, nullptr, actionHelpAbout});
  // These are the very actions of the File menu, not copies, so a state change made for the menu
  // holds for the buttons too.
  AddEntries(toolBarFile, {actionFileNewProject, actionFileOpen, actionFileSaveAll});
  // Repeats the groups of the View menu without its leading separator, its toolbar submenu and the
  // full screen entry. The two lists are separate, so a new window action has to be added to both
  // if it is to appear in both.
  AddEntries(toolBarView,
             {actionWindowShowBreakpoints, actionWindowShowCallStack, actionWindowShowDisassembly,
              actionWindowShowGlobalData, actionWindowShowLocalData, actionWindowShowMemory,
              actionWindowShowRegisters, actionWindowShowTerminal, actionWindowShowWatchedData, nullptr,
              actionWindowShowCodeProfile, actionWindowShowDataGraph, actionWindowShowInstTrace,
              actionWindowShowPowerGraph, actionWindowShowTimeline, actionWindowShowOS, nullptr,
              actionWindowShowCallGraph, actionWindowShowFindResults, actionWindowShowFunctions,
              actionWindowShowMemoryUsage, actionWindowShowSrcFiles, nullptr, actionWindowShowConsole,
              actionWindowShowTriloCtrlPanel});
  // The six actions carry the disabled flag, so the whole bar is grey until a session enables
  // them.
  AddEntries(toolBarDebug, {actionDebugStop, actionDebugContinue, actionDebugHalt, actionDebugStepOver,
                            actionDebugStepInto, actionDebugStepOut});
  // Three pairs of a set and a clear-all action: for source breakpoints, data breakpoints and
  // trace points. None of the six stands in a menu filled here, so this bar is the place where
  // this form offers them.
  AddEntries(toolBarBreakpoints, {actionBreakSetOnSrc, actionBreakClearAll, actionBreakSetOnData,
                                  actionBreakClearAllOnData, actionTraceSetPoint, actionTraceClearAllPoints});

  // Comes after the creation of actions, menus, bars and docks, because it dereferences their
  // pointers without a check.
  retranslateUi(pMainWindow);
  // Qt searches the window's children and connects each signal to a slot of the window called
  // on_<object name>_<signal>, for example on_actionFileOpen_triggered. It must stay last: a child
  // that is created or named later is not connected by this call.
  QMetaObject::connectSlotsByName(pMainWindow);
}

// Can be run again, for instance after a change of language, but only once setupUi is done. Each
// run puts back the texts listed here, so a caption or window title changed at run time must be
// set again afterwards.
void Ui_MainWindow::retranslateUi(QMainWindow* pMainWindow) {
  pMainWindow->setWindowTitle(Tr("MainWindow"));
  pMainWindow->setToolTip(QString());
  pMainWindow->setStatusTip(QString());
  for (const FORM_ACTION& a : FormActions) {
    // Reads the pointer that setupUi stored through the same row.
    QAction* pAction = this->*a.pMember;
    pAction->setText(Tr(a.sText));
    // Without a text of its own, Qt makes the icon text from the action's text by dropping the
    // mnemonic and the dots: "&Open..." gives "Open". A row sets one where the button should say
    // something else, such as "Execution Trace" for "&Instruction Trace".
    if (a.sIconText != nullptr) {
      pAction->setIconText(Tr(a.sIconText));
    }
  }
  // This is a property and not a text, yet it is set here with the other details of the Paste
  // action; setting it again on a later run changes nothing.
  actionEditPaste->setProperty(ACTION_PROP_NO_COMMAND, true);  // the editing windows paste themselves
  // Paste is the one action that gets its own tool tip and status text here. For the others Qt
  // falls back on the action's text as tool tip.
  actionEditPaste->setToolTip(Tr("Pastes the current clipboard contents at the cursor position"));
  actionEditPaste->setStatusTip(Tr("Pastes the current clipboard contents at the cursor position"));
  // The seven titles in the menu bar use different mnemonic letters: F, V, N, D, T, W and H. A new
  // title should keep to a free letter, or Alt with that key would no longer open one menu
  // directly.
  menuFile->setTitle(Tr("&File"));
  menuFileNew->setTitle(Tr("&New"));
  menuFileRecentProjects->setTitle(Tr("&Recent Projects"));
  menuFileRecentPrograms->setTitle(Tr("Re&cent Programs"));
  menuExport->setTitle(Tr("&Export"));
  menuView->setTitle(Tr("&View"));
  menuViewToolbars->setTitle(Tr("Toolbars"));
  menu_Help->setTitle(Tr("&Help"));
  menu_Debug->setTitle(Tr("&Debug"));
  menuReset->setTitle(Tr("&Reset"));
  // The visible title differs from the member's name: the user sees menuConnect as "Start Debug
  // Session", next to the "Stop Debug Session" action in the same menu.
  menuConnect->setTitle(Tr("&Start Debug Session"));
  menuTools->setTitle(Tr("&Tools"));
  menuWindow->setTitle(Tr("&Window"));
  // Uses N because File already has the F.
  menuFind->setTitle(Tr("Fi&nd"));
  // A tool bar does not draw its title while docked, but Qt uses it as the text of the bar's
  // toggle action.
  toolBarFile->setWindowTitle(Tr("File"));
  toolBarView->setWindowTitle(Tr("View"));
  toolBarDebug->setWindowTitle(Tr("Debug"));
  toolBarBreakpoints->setWindowTitle(Tr("Breakpoints"));
  toolBarBreakpoints->setToolTip(Tr("Clears All Breakpoints"));
  // The title appears in the dock's title bar and on its tab when docks are tabbed, so a change
  // here shows in both places.
  for (const FORM_DOCK& d : FormDocks) {
    (this->*d.pDock)->setWindowTitle(Tr(d.sTitle));
  }
}

// Sets up the panel with the reset button and its menu button. The panel must be the object that
// has the slots, since they are looked up on it by name at the end.
void Ui_ResetPanel::setupUi(QWidget* pPanel) {
  if (pPanel->objectName().isEmpty()) {
    pPanel->setObjectName(QStringLiteral("ResetPanel"));
  }
  // Fills the three members through reference parameters. The right margin of 2 matches the left
  // one, where the connect panel uses 0.
  SetupPanel(pPanel, horizontalLayout, buttonReset, buttonResetMenu, "buttonReset", "buttonResetMenu", "reset.png",
             "menu-indicator.png", 2);
  // Must follow SetupPanel, which creates the button whose text is set.
  retranslateUi(pPanel);
  QMetaObject::connectSlotsByName(pPanel);
}

// Translates in the "ResetPanel" context, so the same words can be translated differently from
// those of the main window.
void Ui_ResetPanel::retranslateUi(QWidget* pPanel) {
  pPanel->setWindowTitle(QCoreApplication::translate("ResetPanel", "Reset Panel", nullptr));
  // The text is cleared so that the button shows its icon alone; at 20 pixels wide there would be
  // no room for words.
  buttonReset->setText(QString());
}

// Works like the setup of the reset panel, with a window icon and a different size policy for the
// command button.
void Ui_ConnectPanel::setupUi(QWidget* pPanel) {
  if (pPanel->objectName().isEmpty()) {
    pPanel->setObjectName(QStringLiteral("ConnectPanel"));
  }
  pPanel->setWindowIcon(FormIcon(QStringLiteral("control-power-green.png")));
  SetupPanel(pPanel, horizontalLayout, buttonConnect, buttonConnectMenu, "buttonConnect", "buttonConnectMenu",
             "control-power-green.png", "menu-indicator-green.png", 0);
  // Has to come after SetupPanel, since buttonConnect does not exist before it. The shared helper
  // leaves the command button's policy alone, so this setting affects the connect panel only.
  buttonConnect->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  retranslateUi(pPanel);
  // Last again, because both buttons must exist under their names by now.
  QMetaObject::connectSlotsByName(pPanel);
}

// Uses the context "ConnectPanel", apart from the other two forms. Like its counterparts it may
// run again, but not before setupUi, because it uses the button.
void Ui_ConnectPanel::retranslateUi(QWidget* pPanel) {
  pPanel->setWindowTitle(QCoreApplication::translate("ConnectPanel", "Connect Panel", nullptr));
  buttonConnect->setText(QString());
}
