#pragma once
// Services of the main window's settings, plug-in, snapshot and script command
// families that other parts of the main window call. GUI thread only.

#include <QString>
#include <QStringList>

#include <functional>

#include "base/Types.h"

class CMainWindow;
class QWidget;

// A catalogue message's format text with each "%s" replaced by the next argument
// (texts of any length, unlike the fixed buffer of the catalogue's own formatting).
QString MAINWIN_FormatMsg(int MsgId, const QStringList& aArgs = QStringList());

// The finder's settings changed: the source files and open documents are resolved again.
void MAINWIN_RefreshResolvedPaths(CMainWindow* pMain);
// Unloads the RTOS awareness script; the script manager's result.
int MAINWIN_UnloadRtosScript();
// An RTOS awareness script or library is loaded.
bool MAINWIN_IsRtosAwarenessLoaded();

// Checks the running memory zone against the target's zones; an unknown zone is
// reported (as Edit.SysVar's error when IsCommand, else logged) and cleared.
void MAINWIN_CheckMemZoneRunning(bool IsCommand);
QString MAINWIN_FormatMemZoneError(bool Plain);
// With the trace buffer as source, a Cycles or Time timestamp format becomes
// Instruction Count (logged).
void MAINWIN_CheckTimestampFormat();
// Trace timestamps were switched off: a format that needs them becomes Instruction Count.
void MAINWIN_AdjustTimestampFormat();
// Sets the timestamp format to Instruction Count for this session only, in place of a
// format that the trace cannot deliver: neither the stored value nor the project changes.
void MAINWIN_ReplaceTimestampFormat(bool DoEcho);
// Posts the trace delays to the probe while connected.
void MAINWIN_PostTraceSampleAdjust();

// What the command slots need of the semihosting service and the terminal window. The
// terminal layer's owner registers them at start-up; until then a command that needs
// one of them changes only the settings it keeps itself.
struct MAINWIN_TERMINAL_HOOKS {
  std::function<int()> pfSemihostInit;                       // sets the semihosting halt breakpoint
  std::function<int()> pfClearSemihostHaltBreakpoint;
  std::function<void(const QString&)> pfConfigSemihosting;
  std::function<void()> pfShowSemihostSettings;              // the settings dialog, modal
  std::function<void(bool)> pfSetCaptureSWO;
  std::function<void(bool)> pfSetCaptureZYM;
  std::function<void()> pfRestartSWO;
  std::function<void(const QString&)> pfSetLogFile;          // the terminal's log file; empty stops it
};
void MAINWIN_SetTerminalHooks(const MAINWIN_TERMINAL_HOOKS& Hooks);
const MAINWIN_TERMINAL_HOOKS& MAINWIN_GetTerminalHooks();
// The terminal log file that Project.SetTerminalLogFile named last (empty: none).
QString MAINWIN_GetTerminalLogFile();

// A find in files: the text, whether to search at once, and the three scopes' files.
struct MAINWIN_FIND_IN_FILES {
  QString sText;
  bool IsSearchNow = false;
  QStringList aOpenDocuments;
  QStringList aProjectFiles;
  QString sActiveDocument;
};
// The settings dialogs and the search windows that the Tools and Find commands open.
// Their owners register them at start-up; a command without its hook shows nothing.
struct MAINWIN_DIALOG_HOOKS {
  std::function<void(QWidget*)> pfShowProbeSettings;
  std::function<void(QWidget*)> pfShowTraceSettings;
  std::function<void(QWidget*, int)> pfShowPreferences;  // the page to show first
  std::function<void(QWidget*)> pfShowSysVars;
  std::function<void(int, const QString&)> pfShowQuickFind;  // mode (0 function, 1 data, 2 file, 3 text), text
  std::function<void(const MAINWIN_FIND_IN_FILES&)> pfFindInFiles;
  std::function<void(const QStringList&)> pfSetProjectFiles;  // the project scope's files, on a program open
};
void MAINWIN_SetDialogHooks(const MAINWIN_DIALOG_HOOKS& Hooks);
const MAINWIN_DIALOG_HOOKS& MAINWIN_GetDialogHooks();

// The project layer's questions about plug-ins: whether an RTOS awareness is loaded and
// whether the core plug-in brings the CPU's register description file.
void MAINWIN_RegisterPluginServices();

// The symbols that OS.AddContextSwitchSymbol named, in order (duplicates kept).
QStringList MAINWIN_GetContextSwitchSymbols();
// Asks whether background memory access may be emulated (once per run, unless the
// variable was set) and performs Edit.SysVar with the answer; that command's result.
I64 MAINWIN_AskBmaEmulation();
