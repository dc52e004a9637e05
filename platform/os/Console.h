#pragma once
// The process's own console. On this platform a process started from a
// terminal already writes there and one started without a terminal has
// nowhere to write, so opening and detaching leave the standard streams as
// they are.

// Opens a console with a scroll-back of NumLines lines for the standard streams.
void OS_OpenConsole(int NumLines);
// Detaches the process from its console.
void OS_DetachConsole();
