#pragma once
// A graceful end on SIGTERM, SIGINT and SIGHUP. The signal handler only writes the signal's
// number into a pipe (async-signal-safe); a socket notifier on the pipe's other end calls
// the registered function on the thread that installed it, in the event loop, where it
// may end the loop in order. The registered function is called once for each kind; a
// second signal of the kind takes the default action, so a process whose orderly end
// hangs, or that no longer runs its event loop, can still be stopped.

#include <functional>

typedef std::function<void(int Signal)> OS_QUIT_FUNC;

// Installs the handlers for SIGTERM, SIGINT and SIGHUP (SIGHUP only where the program was
// not started ignoring it, as nohup starts it); call with a
// QCoreApplication in place, on its thread. False (and the previous handlers kept) when
// the pipe cannot be made.
bool OS_InstallQuitSignalHandler(OS_QUIT_FUNC pfOnQuit);
// Restores the default action of the signals it handled and drops the pipe.
void OS_RemoveQuitSignalHandler();
// "SIGTERM", "SIGINT", "SIGHUP" or "signal <number>".
const char* OS_GetSignalName(int Signal);
