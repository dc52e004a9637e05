#pragma once
// The back-trace entry selected in the instruction trace: its index and program counter,
// which the call stack follows. Index 0 is where the target stands; other entries have a
// PC only while a trace provides one. GUI thread only.

#include "base/Types.h"

// A trace's answer for the PC of a back-trace entry (false: none). Registered by the trace.
typedef bool (*BACKTRACE_PC_QUERY)(I64 Index, U64* pPC);
void GUI_SetBacktracePCQuery(BACKTRACE_PC_QUERY pfQuery);

void GUI_SetSelectedBacktrace(I64 Index);
I64 GUI_GetSelectedBacktrace();
// The PC of the selected entry; false when no entry with a PC is selected.
bool GUI_GetSelectedBacktracePC(U64* pPC);
