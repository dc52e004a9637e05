#pragma once
// Small functions that other modules hand out as function pointers: the comparisons
// that the disassembly export sorts and searches its records with, and the two entries
// of the debug snapshot's host table that log an error and show progress.

#include "base/Types.h"

namespace CDASM {
// Zero-terminated 8-bit names, byte by byte as unsigned values: -1, 0 or 1.
I32 CompareNames(const void* pA, const void* pB);
// Unsigned 64-bit and 32-bit keys: the key, then the item. -1, 0 or 1.
I32 CompareU64(const void* pKey, const void* pItem);
I32 CompareU32(const void* pKey, const void* pItem);
}  // namespace CDASM

// Logs the text (UTF-8) as an error to every sink: 0, or -1 for an empty text.
I32 SNAPSHOT_HostLogError(const char* sText);
// Shows the progress of a snapshot save or load and processes pending events: 0.
I32 SNAPSHOT_HostSetProgress(I32 Value);
// The window framework registers where the progress goes (the status bar).
void SNAPSHOT_SetProgressSink(void (*pfSetProgress)(int Value));
