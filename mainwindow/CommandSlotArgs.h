#pragma once
// What the command slots of the main window share: the catalogue messages they report,
// the refusal through the registry, and the three ways they read number texts.
// GUI thread only.

#include <QString>

#include "base/Types.h"

// Catalogue messages of the command slots.
enum MAINWIN_CMD_MSGS : int {
  CMDMSG_ALREADY_CONNECTED = 25,
  CMDMSG_NOT_CONNECTED = 26,
  CMDMSG_NO_MATCHING_BP = 27,
  CMDMSG_PROGRAM_RUNNING = 28,
  CMDMSG_STEP_IN_PROGRESS = 29,
  CMDMSG_NOT_A_NUMBER = 30,
  CMDMSG_WRONG_PARAM_COUNT = 31,
  CMDMSG_INVALID_PARAM = 32,
  CMDMSG_INVALID_NUMBER = 33,
  CMDMSG_INVALID_FILENAME = 35,
  CMDMSG_READ_MEM_FAILED = 37,
  CMDMSG_FILE_NOT_FOUND = 38,
  CMDMSG_OUT_OF_MEMORY = 39,
  CMDMSG_OPEN_FILE_FAILED = 40,
  CMDMSG_UNKNOWN_HOST_IF = 59,
  CMDMSG_UNKNOWN_TARGET_IF = 60,
  CMDMSG_DERIVED_BP = 72,
  CMDMSG_TOO_MANY_DERIVED_BPS = 123,
  CMDMSG_BP_ALREADY_SET = 131,
  CMDMSG_BP_NOT_SET = 132,
  CMDMSG_BP_NOT_DISABLED = 134,
  CMDMSG_WRITING_MEMORY = 158,
};

// The prepared text of a catalogue message.
QString MAINWIN_MsgText(int MsgId);
// Refuses the command: its error text becomes the message, followed by ": " and the
// argument when the command holds two or more arguments; its result becomes -1.
void MAINWIN_ReportMsg(int ActionId, int MsgId, const QString& sArg = QString());
// The first of the command's refusals by the connection state: "Not connected" when
// no target is connected, "Program is running" when it runs and NeedsHalt is set.
// True when the command may go on.
bool MAINWIN_CheckConnected(int ActionId, bool NeedsHalt);

// An address text: hexadecimal digits with or without "0x" (the texts 100 and 0x100
// both give 0x100). False for anything else, *pValue unchanged.
bool MAINWIN_ParseAddrText(const QString& sText, U64* pValue);
// A value text read by its own prefix: "0x" hexadecimal, a leading "0" octal, else
// decimal; unsigned 64-bit. False for anything else.
bool MAINWIN_ParseValueText(const QString& sText, U64* pValue);
// The same limited to 32 bits.
bool MAINWIN_ParseValueText32(const QString& sText, U32* pValue);
// An address of the memory-block commands: hexadecimal by TEXT_ParseInteger, with
// its unit suffixes (k, M, G, T, P multiply).
bool MAINWIN_ParseBlockAddrText(const QString& sText, U64* pValue);
