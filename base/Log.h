#pragma once
// The one log sink of the system. Every message carries MSG_FLAGS: its
// severity, the sinks it goes to (console window, standard output in debug
// mode, the log file of the "logfile" option) and where it came from.
//
// Qt-based code logs through LogInfo, LogWarning and LogError; modules
// without Qt types keep a LOG_FUNC pointing to LogToConsoleCallback.

#include <QString>
#include <QtGlobal>

#include "base/Types.h"

typedef U32 MSG_FLAGS;
enum : U32 {
  MSG_FLAG_INFO = 0x1,
  MSG_FLAG_WARNING = 0x2,
  MSG_FLAG_ERROR = 0x4,
  MSG_FLAG_STDOUT = 0x8,
  MSG_FLAG_LOGFILE = 0x10,
  MSG_FLAG_CONSOLE = 0x20,
  MSG_FLAG_ALL_SINKS = 0x40,
  MSG_FLAG_FROM_QT = 0x80,
  MSG_FLAG_FROM_READER = 0x100,
  MSG_FLAG_TRILO = 0x200,
  MSG_FLAG_SCRIPT = 0x400,
  MSG_FLAG_FROM_TEXT_API = 0x800,
  MSG_FLAG_FROM_DEVICE = 0x1000,
  MSG_FLAG_FROM_COREHOST = 0x2000,
};

constexpr int LOG_MAX_MSG_LEN = 2048;
constexpr int LOG_DEFAULT_INTERVAL = 512;

typedef int (*LOG_FUNC)(const char* sText, MSG_FLAGS Flags);

// Colours the console window shows a log text in; it maps them to its theme.
enum LOG_COLORS { LOG_COLOR_NONE, LOG_COLOR_WARNING, LOG_COLOR_ERROR, LOG_COLOR_SCRIPT, LOG_COLOR_TRILO };

// What the log needs of the console window. PostLogText may be called from
// any thread.
class ILogConsole {
public:
  virtual ~ILogConsole() = default;
  virtual void PostLogText(const QString& sText, LOG_COLORS Color) = 0;
};

// The console window registers itself as the last step of its construction
// (and unregisters with null); before that the console sink is skipped.
void LOG_SetConsole(ILogConsole* pConsole);

// The sink: 0, or -1 for a null or empty text.
int WriteLogMessage(const char* sText, MSG_FLAGS Flags);
int LogInfo(const QString& sText);
int LogWarning(const QString& sText);
int LogError(const QString& sText);
// Information into the log file only; -1 when no log file was named.
int LogToFileOnly(const QString& sText);
// The sink behind the destination test; -1 when the message goes nowhere.
int LogToConsoleCallback(const char* sText, MSG_FLAGS Flags);
// True when a message with these flags reaches at least one sink.
bool LOG_PassesDestinationTest(MSG_FLAGS Flags);
// Qt's own messages, routed into the sink.
void OnQtMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& sText);
// The de-duplicating entry of the program-file reader's messages: on the GUI
// thread a text already reported for the same program handle is dropped.
int LOG_WriteDeduplicated(const char* sText, MSG_FLAGS Flags, U64 ProgramHandle);

// Writes the partly filled file block out (at shut-down).
void LOG_Flush();
// Writes the block out and forgets the block size, so that the next message
// reads the "loginterval" option anew (after the log file was reopened).
void LOG_Restart();
