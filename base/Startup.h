#pragma once
// The application base's share of start-up and shut-down. The entry function
// creates the Qt application and the windows; these functions do the rest in
// the fixed order:
//   STARTUP_PrepareProcess     GUI thread, catalogue, command line, log files
//   STARTUP_LoadConfiguration  (main window construction) Qt messages into
//                              the log, settings store, system variables,
//                              preferences
//   STARTUP_SaveConfiguration  (main window closing) preferences saved,
//                              system variables reset
//   STARTUP_Finish             (after the main window is gone) settings store
//                              written, last log block written

#include <QStringList>

// Records the GUI thread, prepares the message catalogue, parses the
// arguments (program path first) into the process-wide options and opens the
// log files they name. Problems (malformed arguments, log files that cannot
// be opened) are logged and printed on standard error; the process goes on.
// Returns the problems.
QStringList STARTUP_PrepareProcess(const QStringList& aArgs);
void STARTUP_LoadConfiguration();
void STARTUP_SaveConfiguration();
void STARTUP_Finish();

// The folder crash reports go to (the per-user data folder), created when missing.
QString STARTUP_PrepareCrashFolder();
