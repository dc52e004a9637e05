/*
 * Keeps the selected index with a PC fetched once, at selection; if the target moves on, the
 * stored PC stays until an index is set again.
 */
#include "gui/BacktraceSelection.h"

#include "gui/WindowDevice.h"

namespace {

struct BACKTRACE_SELECTION {
  I64 Index = -1;
  U64 PC = 0;
  bool IsSet = false;
  BACKTRACE_PC_QUERY pfQuery = nullptr;
};

BACKTRACE_SELECTION& Selection() {
  static BACKTRACE_SELECTION s;
  return s;
}

}  // namespace

void GUI_SetBacktracePCQuery(BACKTRACE_PC_QUERY pfQuery) { Selection().pfQuery = pfQuery; }

void GUI_SetSelectedBacktrace(I64 Index) {
  BACKTRACE_SELECTION& s = Selection();
  s.Index = Index;
  // Cleared first, so a negative index, or a positive one without a registered query, ends without
  // a PC.
  s.IsSet = false;
  if (Index == 0) {
    const IWindowDevice& Device = WINDOW_GetDevice();
    s.IsSet = Device.GetPCStatus() == 0;
    s.PC = Device.GetPC();
  } else if (Index > 0 && s.pfQuery) {
    s.IsSet = s.pfQuery(Index, &s.PC);
  }
}

I64 GUI_GetSelectedBacktrace() { return Selection().Index; }

bool GUI_GetSelectedBacktracePC(U64* pPC) {
  if (!Selection().IsSet) return false;
  if (pPC) *pPC = Selection().PC;
  return true;
}
