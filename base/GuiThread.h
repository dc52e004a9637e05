#pragma once
// The identity of the GUI thread, recorded once at start-up before anything
// reads it.

// Records the calling thread as the GUI thread.
void APP_RecordGuiThread();
// True on the recorded GUI thread; before any recording, true on the thread
// of the Qt application object (or when there is none yet).
bool APP_IsGuiThread();
