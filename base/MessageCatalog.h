#pragma once
// The catalogue of the 226 numbered user-facing messages. Each message has
// severity and sink flags, a printf-style format text (placeholders of the
// formatting engine) and, for some, a description, likely causes and a remedy.
// Those details are data only; their presence gives a message the lead-in
// "error (id): " or "warning (id): " in its prepared text.
//
// Results without a caller buffer live in per-thread buffers and stay valid
// until the next such call on the same thread.

#include "base/Types.h"

constexpr int MSG_COUNT = 226;
constexpr int MSG_TEXT_SIZE = 256;

struct MSG_ENTRY {
  I32 Id;
  U32 Flags;             // MSG_FLAGS: severity and sinks
  I32 NumPlaceholders;   // "%" characters in the format text
  char acPrepared[MSG_TEXT_SIZE];
  const char* sFormat;
  const char* sDescription;
  const char* sCauses;
  const char* sRemedy;
};

// Ids that other modules name.
enum MSG_IDS {
  MSG_NOT_CONNECTED = 26,
  MSG_PROGRAM_RUNNING = 28,
  MSG_STEP_IN_PROGRESS = 29,
  MSG_LOGGING_TERMINAL = 145,
  MSG_NO_OCCURRENCE = 196,  // its "%0" is filled by the caller (QString::arg)
  MSG_NO_CFI_FOR_PC = 204,
};

// Builds the prepared text of one message; 0, or -1 for a bad id.
int MSG_Prepare(int Id);
// Prepares every message (start-up). Formatting prepares on first use anyway.
void MSG_PrepareAll();
// The record of a message, or null for a bad id.
const MSG_ENTRY* MSG_GetEntry(int Id);

// Formats the prepared text with the arguments. A null pBuf or a BufSize of 0
// uses the per-thread 256-character buffer. A bad id gives "".
const char* MSG_Format(int Id, char* pBuf, int BufSize, ...);
// Formats only the format text, without lead-in and full stop; pBuf required.
const char* MSG_FormatPlain(int Id, char* pBuf, int BufSize, ...);

// Turns a message of the program-file reader (its code 1 to 63 and its four
// context texts, null where unset; paContext itself may be null) into a
// catalogue record whose prepared text is the formatted message, with
// placeholder count 0; 0, or -1 when the code has no catalogue message.
int MSG_FromElfError(U32 Code, const char* const* paContext, MSG_ENTRY* pOut);
// The catalogue id of a reader code, or -1.
int MSG_GetIdForElfCode(U32 Code);
