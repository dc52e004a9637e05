#pragma once
// The commands that the window framework performs for its actions (Window.Clear,
// Window.SetDisplayFormat, Window.Close) and the command table's enabled mark on a
// window's own actions. Kept apart from the window headers so that the device types and
// the action registry's breakpoint states never meet in one translation unit.

#include <QString>

#include "base/Types.h"

class QAction;

enum WINDOW_COMMAND_IDS {
  WINDOW_CMD_CLOSE = 103,
  WINDOW_CMD_SET_DISPLAY_FORMAT = 107,
  WINDOW_CMD_CLEAR = 111,
};

// Performs the command with one or two text arguments (a null second one is left out).
I64 WINDOW_PerformCommand(int Id, const QString& sArg1, const QString& sArg2 = QString());
// Sets the enabled mark that the command table reads from a linked action.
void WINDOW_SetCommandEnabledMark(QAction* pAction, bool IsEnabled);
