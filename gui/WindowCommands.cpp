/*
 * Picks the two- or three-argument form of ACTION_Perform; only a null sArg2 is left out, an empty
 * one is passed on.
 */
#include "gui/WindowCommands.h"

#include <QAction>

#include "commands/ActionRegistry.h"

I64 WINDOW_PerformCommand(int Id, const QString& sArg1, const QString& sArg2) {
  return sArg2.isNull() ? ACTION_Perform(Id, sArg1) : ACTION_Perform(Id, sArg1, sArg2);
}

void WINDOW_SetCommandEnabledMark(QAction* pAction, bool IsEnabled) {
  if (pAction) {
    pAction->setProperty(ACTION_ENABLED_PROPERTY, IsEnabled ? 1 : 0);
  }
}
