#pragma once
// The start of Qt's platform, the display connection that the construction of the
// application object makes. When no platform plug-in can start (no display, or one that
// cannot be reached), Qt reports a fatal message and aborts; that is no crash of the
// program. Between the two calls below Qt's messages are kept back: that fatal message
// becomes one line on standard error, naming the display that could not be opened, and
// the process exits with status 1 without a crash report. At the end of the start the
// kept messages go to the handler that was in force before.

// Call right before the application object is constructed, and the end right after.
void OS_BeginPlatformStart();
void OS_EndPlatformStart();
