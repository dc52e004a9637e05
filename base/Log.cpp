/*
 * Spreads log texts over the console window, standard output and the log file, as the flags of
 * each message ask. The entry points add severity and origin flags and end in WriteLogMessage,
 * which tidies the text and serves the sinks one after the other under a single lock, so that
 * messages of different threads do not mix. Lines for the file gather in a block that is written
 * once it has reached the interval, or on LOG_Flush and LOG_Restart. The reader's messages pass a
 * filter for repeated texts first.
 */
#include "base/Log.h"

#include <QByteArray>
#include <QFile>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "base/CommandLine.h"
#include "base/FilesAndPaths.h"
#include "base/GuiThread.h"

namespace {

constexpr int LOG_FILE_SLOT = 0;

struct LOG_SINK_STATE {
  std::mutex Lock;       // not recursive: nothing inside the sink may log
  QByteArray FileBlock;  // lines collected for the log file
  int Interval = 0;      // block size; 0 until the first file message
};

// Never deleted, so a message logged while static objects are being destroyed still finds a valid
// mutex and block.
LOG_SINK_STATE& Sink() {
  static LOG_SINK_STATE* s_pSink = new LOG_SINK_STATE;  // lives until the process ends
  return *s_pSink;
}

std::atomic<ILogConsole*> s_pConsole{nullptr};

struct DEDUP_STATE {
  std::atomic<U64> ProgramHandle{0};  // compared on every thread
  std::unordered_set<U32> Hashes;     // GUI thread only
};

DEDUP_STATE& Dedup() {
  static DEDUP_STATE s_Dedup;
  return s_Dedup;
}

bool HasLogFile() { return !APP_GetOptions().sLogFile.isEmpty(); }

// The first match wins: a message flagged both as information and as error gets the information
// prefix. Null means no severity flag is set.
const char* SeverityPrefix(MSG_FLAGS Flags) {
  if (Flags & MSG_FLAG_INFO) {
    return " i  ";
  }
  if (Flags & MSG_FLAG_WARNING) {
    return "[W] ";
  }
  if (Flags & MSG_FLAG_ERROR) {
    return "[E] ";
  }
  return nullptr;
}

// The text with its severity prefix when both fit into the message limit.
QByteArray PrefixLogSeverity(const QByteArray& Text, MSG_FLAGS Flags) {
  // The limit counts bytes, including the newline the file path has already added: a text of 2044
  // bytes still takes the 4-byte prefix, one of 2045 goes out without it.
  const char* sPrefix = SeverityPrefix(Flags);
  if (sPrefix == nullptr || Text.isEmpty() || Text.size() + int(strlen(sPrefix)) > LOG_MAX_MSG_LEN) {
    return Text;
  }
  return QByteArray(sPrefix) + Text;
}

// Script output keeps its own colour even when it is also flagged as an error, because that flag
// is tested first.
LOG_COLORS ConsoleColor(MSG_FLAGS Flags) {
  if (Flags & MSG_FLAG_SCRIPT) {
    return LOG_COLOR_SCRIPT;
  }
  if (Flags & MSG_FLAG_ERROR) {
    return LOG_COLOR_ERROR;
  }
  if (Flags & MSG_FLAG_WARNING) {
    return LOG_COLOR_WARNING;
  }
  if (Flags & MSG_FLAG_TRILO) {
    return LOG_COLOR_TRILO;
  }
  return LOG_COLOR_NONE;
}

// An option that is no number or is below 1 falls back to LOG_DEFAULT_INTERVAL.
int ReadInterval() {
  bool IsNumber = false;
  const int Interval = APP_GetOptions().sLogInterval.toInt(&IsNumber);
  return (IsNumber && Interval >= 1) ? Interval : LOG_DEFAULT_INTERVAL;
}

// The caller holds the sink's lock. The interval stays as it is; only the collected lines go.
void WriteBlockLocked(LOG_SINK_STATE& State) {
  if (!State.FileBlock.isEmpty()) {
    FILE_WriteLogBlock(LOG_FILE_SLOT, State.FileBlock);
    State.FileBlock.clear();
  }
}

// The size is tested before the new line is added, so a block may exceed the interval. With 512, a
// block of 500 bytes still takes a line of 100 and is written, at 600 bytes, when the next file
// message arrives.
void AppendToFileBlock(LOG_SINK_STATE& State, const QByteArray& Text, MSG_FLAGS Flags) {
  if (State.Interval == 0) {
    State.Interval = ReadInterval();
  }
  if (State.FileBlock.size() >= State.Interval) {
    WriteBlockLocked(State);
  }
  if (!Text.isEmpty()) {
    State.FileBlock += PrefixLogSeverity(Text + '\n', Flags);
  }
}

// Multiplies by 33 and adds each byte, sign-extended: "a" gives 5381 * 33 + 97 = 177670. Overflow
// wraps around in U32.
U32 HashText(const char* sText) {
  if (sText == nullptr) {
    return 0;
  }
  U32 Hash = 5381;
  for (const char* p = sText; *p; ++p) {
    Hash = Hash * 33 + U32(I32(I8(*p)));
  }
  return Hash;
}

}  // namespace

void LOG_SetConsole(ILogConsole* pConsole) {
  // Under the sink's lock: once a console is taken away, no other thread is still
  // posting to it.
  std::lock_guard<std::mutex> Guard(Sink().Lock);
  s_pConsole = pConsole;
}

int WriteLogMessage(const char* sText, MSG_FLAGS Flags) {
  if (sText == nullptr || *sText == 0) {
    return -1;
  }
  LOG_SINK_STATE& State = Sink();
  std::lock_guard<std::mutex> Guard(State.Lock);
  QByteArray Text(sText, int(strnlen(sText, LOG_MAX_MSG_LEN)));
  // Trailing line ends go because each sink ends the line itself. A text of nothing else becomes
  // empty here: the console and the file block then skip it, and the result is still 0.
  while (!Text.isEmpty() && (Text.endsWith('\n') || Text.endsWith('\r') || Text.endsWith(' '))) {
    Text.chop(1);
  }
  if (!Text.isEmpty() && Text[0] >= 'a' && Text[0] <= 'z') {
    Text[0] = char(Text[0] - 'a' + 'A');
  }
  if (Flags & (MSG_FLAG_CONSOLE | MSG_FLAG_ALL_SINKS)) {
    // Read and used under the lock that LOG_SetConsole also takes, so the console cannot be
    // unregistered during the call.
    ILogConsole* pConsole = s_pConsole;
    if (pConsole != nullptr && !Text.isEmpty()) {
      pConsole->PostLogText(QString::fromUtf8(Text), ConsoleColor(Flags));
    }
  }
  // Even MSG_FLAG_ALL_SINKS reaches standard output only in debug mode.
  if ((Flags & (MSG_FLAG_STDOUT | MSG_FLAG_ALL_SINKS)) && APP_GetOptions().IsDebug) {
    const QByteArray Line = PrefixLogSeverity(Text, Flags) + '\n';
    fwrite(Line.constData(), 1, size_t(Line.size()), stdout);
    fflush(stdout);
  }
  if ((Flags & (MSG_FLAG_LOGFILE | MSG_FLAG_ALL_SINKS)) && HasLogFile()) {
    AppendToFileBlock(State, Text, Flags);
  }
  return 0;
}

int LogInfo(const QString& sText) {
  return WriteLogMessage(sText.toUtf8().constData(), MSG_FLAG_INFO | MSG_FLAG_ALL_SINKS | MSG_FLAG_FROM_TEXT_API);
}

int LogWarning(const QString& sText) {
  return WriteLogMessage(sText.toUtf8().constData(), MSG_FLAG_WARNING | MSG_FLAG_ALL_SINKS | MSG_FLAG_FROM_TEXT_API);
}

int LogError(const QString& sText) {
  return WriteLogMessage(sText.toUtf8().constData(), MSG_FLAG_ERROR | MSG_FLAG_ALL_SINKS | MSG_FLAG_FROM_TEXT_API);
}

int LogToFileOnly(const QString& sText) {
  if (!HasLogFile()) {
    return -1;
  }
  return WriteLogMessage(sText.toUtf8().constData(), MSG_FLAG_INFO | MSG_FLAG_LOGFILE | MSG_FLAG_FROM_TEXT_API);
}

// Repeats the conditions WriteLogMessage applies to its sinks; the two must change together. The
// console counts by its flag alone, whether or not one is registered.
bool LOG_PassesDestinationTest(MSG_FLAGS Flags) {
  if ((Flags & (MSG_FLAG_LOGFILE | MSG_FLAG_ALL_SINKS)) && HasLogFile()) {
    return true;
  }
  if ((Flags & (MSG_FLAG_STDOUT | MSG_FLAG_ALL_SINKS)) && APP_GetOptions().IsDebug) {
    return true;
  }
  return (Flags & (MSG_FLAG_CONSOLE | MSG_FLAG_ALL_SINKS)) != 0;
}

int LogToConsoleCallback(const char* sText, MSG_FLAGS Flags) {
  if (!LOG_PassesDestinationTest(Flags)) {
    return -1;
  }
  return WriteLogMessage(sText, Flags);
}

void OnQtMessage(QtMsgType Type, const QMessageLogContext&, const QString& sText) {
  MSG_FLAGS Flags;
  switch (Type) {
    case QtDebugMsg:
    case QtInfoMsg:
      Flags = MSG_FLAG_INFO | MSG_FLAG_STDOUT | MSG_FLAG_LOGFILE;
      break;
    case QtWarningMsg:
      Flags = MSG_FLAG_WARNING | MSG_FLAG_STDOUT | MSG_FLAG_LOGFILE;
      break;
    // Critical and fatal messages land here and are the only Qt messages sent to the console
    // window.
    default:
      Flags = MSG_FLAG_ERROR | MSG_FLAG_STDOUT | MSG_FLAG_LOGFILE | MSG_FLAG_CONSOLE;
      break;
  }
  if (LOG_PassesDestinationTest(Flags)) {
    WriteLogMessage(sText.toUtf8().constData(), Flags | MSG_FLAG_FROM_QT);
  }
}

// A different program handle starts a new set of reported texts. The set has no lock, so only the
// GUI thread touches it; messages from other threads are passed on without the check for repeats.
int LOG_WriteDeduplicated(const char* sText, MSG_FLAGS Flags, U64 ProgramHandle) {
  DEDUP_STATE& State = Dedup();
  const bool IsGui = APP_IsGuiThread();
  if (State.ProgramHandle.exchange(ProgramHandle) != ProgramHandle) {
    if (IsGui) {
      State.Hashes.clear();
    }
  }
  // Tested before the hash is stored, so a message that no sink wants is not remembered as
  // reported.
  if (!LOG_PassesDestinationTest(Flags)) {
    return -1;
  }
  if (IsGui && !State.Hashes.insert(HashText(sText)).second) {
    return -1;
  }
  return WriteLogMessage(sText, Flags | MSG_FLAG_FROM_READER);
}

void LOG_Flush() {
  LOG_SINK_STATE& State = Sink();
  std::lock_guard<std::mutex> Guard(State.Lock);
  WriteBlockLocked(State);
}

void LOG_Restart() {
  LOG_SINK_STATE& State = Sink();
  std::lock_guard<std::mutex> Guard(State.Lock);
  WriteBlockLocked(State);
  // Zero makes AppendToFileBlock read the option again. The old block has to be written first,
  // while it still belongs to the old setting.
  State.Interval = 0;
}
