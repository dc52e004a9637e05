#pragma once
// Small helpers of the main window's command slots: catalogue texts and the one way
// a slot refuses a command.

#include <QString>

#include "base/MessageCatalog.h"

enum MAINWIN_MESSAGES : int {
  MSG_ALREADY_CONNECTED = 25,
  MSG_INVALID_PARAMETER = 32,
};

// The prepared text of a catalogue message.
QString MAINWIN_Msg(int MsgId);
// Refuses a command with a catalogue message (and the offending argument).
void MAINWIN_ReportError(int ActionId, int MsgId, const QString& sArg = QString());
