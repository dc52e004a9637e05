#pragma once
// What the source viewer's services lend the lower layers at start-up: the
// symbol reading of source-location descriptors, the display text of echoed
// location arguments, the source-file finder's answers to the project and
// the register names that colour disassembly text. The entry function calls
// SRCVIEW_RegisterServices once, after the application object exists.

#include <QString>

#include "base/Types.h"

void SRCVIEW_RegisterServices();

// Performs a command of the main window with one argument from a code window's cursor.
// The command's menu item is enabled by the main window only while a window holds its
// argument, so the argument is stored and the item follows the command's own state
// before the command runs.
I64 SRCVIEW_PerformCommand(int Id, const QString& sArg);

class CWindow;

// Changes a preference through Edit.Preference, whose reaction reaches every window.
// Where no command handler took the change, the value is set here and applied to the
// given window, so that the window's own toggles and session lines still act.
void SRCVIEW_EditPreference(CWindow* pWindow, int SysVarID, I64 Value);
