/*
 * Checks the log from its entry points through to the destinations: the log file in slot 0, a
 * recording console and standard output. Options, slot and console are program-wide, so the
 * fixture saves the options, gives each test a fresh directory and undoes everything afterwards.
 * File output is collected in blocks, so tests call LOG_Flush before they compare the file, unless
 * the block timing itself is being tested.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "base/CommandLine.h"
#include "support/LogConsoleRecorder.h"
#include "base/FilesAndPaths.h"
#include "base/Log.h"

namespace {

// Each test gets its own log file and console; the options are put back after.
class LogTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_Dir.isValid());
    m_SavedOptions = APP_GetOptions();
    m_sLogPath = m_Dir.filePath("tavro.log");
  }
  // The console is detached first because the recorder dies with the fixture. The log is restarted
  // while the test's options and file are still in place, and once more after the saved options
  // are back.
  void TearDown() override {
    LOG_SetConsole(nullptr);
    LOG_Restart();
    FILE_CloseLogFile(0);
    APP_SetOptions(m_SavedOptions);
    LOG_Restart();
  }
  // Options and file are set before the restart, and the recorder is attached last. Opening the
  // slot empties the file, so a test may call this repeatedly and start from nothing each time.
  void UseLogFile(const QString& sInterval, bool IsDebug = false) {
    CMD_LINE_OPTIONS Options;
    Options.sLogFile = m_sLogPath;
    Options.sLogInterval = sInterval;
    Options.IsDebug = IsDebug;
    APP_SetOptions(Options);
    ASSERT_TRUE(FILE_OpenLogFile(0, m_sLogPath.toLocal8Bit().constData()));
    LOG_Restart();
    LOG_SetConsole(&m_Console);
  }
  // Reads through a second handle, so it sees only what the log has already passed on to the file.
  QByteArray FileContent() {
    QFile File(m_sLogPath);
    EXPECT_TRUE(File.open(QIODevice::ReadOnly));
    return File.readAll();
  }

  QTemporaryDir m_Dir;
  QString m_sLogPath;
  CMD_LINE_OPTIONS m_SavedOptions;
  CLogConsoleRecorder m_Console;
};

TEST_F(LogTest, EntryPointsWriteOnePrefixPerSeverity) {
  UseLogFile("");
  // The first letter is raised, blanks and line breaks at the end are dropped, and one line feed
  // is added.
  EXPECT_EQ(LogInfo("started"), 0);
  EXPECT_EQ(LogWarning("careful"), 0);
  EXPECT_EQ(LogError("broken\n\r  "), 0);
  EXPECT_EQ(LogToFileOnly("file only"), 0);
  LOG_Flush();
  EXPECT_EQ(FileContent(), QByteArray(" i  Started\n[W] Careful\n[E] Broken\n i  File only\n"));
  const QList<CONSOLE_TEXT> aTexts = m_Console.TakeTexts();
  ASSERT_EQ(aTexts.size(), 3);  // the file-only line does not reach the console
  EXPECT_EQ(aTexts[0].sText, "Started");
  EXPECT_EQ(aTexts[0].Color, LOG_COLOR_NONE);
  EXPECT_EQ(aTexts[1].Color, LOG_COLOR_WARNING);
  EXPECT_EQ(aTexts[2].Color, LOG_COLOR_ERROR);
}

TEST_F(LogTest, ConsoleColours) {
  UseLogFile("");
  // With several flags set, script wins over error, error over warning, and warning over Trilo.
  const struct {
    MSG_FLAGS Flags;
    LOG_COLORS Color;
  } aCases[] = {
      {MSG_FLAG_INFO, LOG_COLOR_NONE},
      {MSG_FLAG_INFO | MSG_FLAG_TRILO, LOG_COLOR_TRILO},
      {MSG_FLAG_WARNING | MSG_FLAG_TRILO, LOG_COLOR_WARNING},
      {MSG_FLAG_ERROR | MSG_FLAG_WARNING, LOG_COLOR_ERROR},
      {MSG_FLAG_ERROR | MSG_FLAG_SCRIPT, LOG_COLOR_SCRIPT},
  };
  for (const auto& Case : aCases) {
    WriteLogMessage("text", Case.Flags | MSG_FLAG_CONSOLE);
    // Taking the texts also empties the recorder, which is why each round finds exactly one.
    const QList<CONSOLE_TEXT> aTexts = m_Console.TakeTexts();
    ASSERT_EQ(aTexts.size(), 1);
    EXPECT_EQ(aTexts[0].Color, Case.Color) << Case.Flags;
  }
  LOG_Flush();
  EXPECT_TRUE(FileContent().isEmpty());  // console only
}

TEST_F(LogTest, EmptyTextsAreRefused) {
  UseLogFile("");
  // A null or empty text is an error, -1, unlike a text that only turns out empty after trimming.
  EXPECT_EQ(WriteLogMessage(nullptr, MSG_FLAG_INFO | MSG_FLAG_ALL_SINKS), -1);
  EXPECT_EQ(WriteLogMessage("", MSG_FLAG_INFO | MSG_FLAG_ALL_SINKS), -1);
  // Only blanks: accepted, but nothing reaches console or file.
  EXPECT_EQ(WriteLogMessage(" \n ", MSG_FLAG_INFO | MSG_FLAG_ALL_SINKS), 0);
  LOG_Flush();
  EXPECT_TRUE(FileContent().isEmpty());
  EXPECT_TRUE(m_Console.TakeTexts().isEmpty());
}

TEST_F(LogTest, FileIsWrittenInBlocksAndTheLastBlockAtFlush) {
  // Zero, a non-number and an empty text all fall back to an interval of 512 bytes.
  struct CASE {
    const char* sInterval;
    int Expected;
  } aCases[] = {{"0", 512}, {"abc", 512}, {"", 512}, {"40", 40}};
  for (const CASE& Case : aCases) {
    SCOPED_TRACE(Case.sInterval);
    UseLogFile(Case.sInterval);
    const QByteArray Line(19, 'x');  // 24 bytes with prefix and line feed
    int Written = 0;
    while (FileContent().isEmpty()) {
      ASSERT_EQ(WriteLogMessage(Line.constData(), MSG_FLAG_INFO | MSG_FLAG_LOGFILE), 0);
      ++Written;
      // Ends the loop if no block ever goes out; the longest case needs 23 messages.
      ASSERT_LT(Written, 100);
    }
    // The block goes out with the first message after it reached the interval.
    const int Lines = (Case.Expected + 23) / 24;
    // For 512 bytes, 22 lines make 528, the first total to reach the interval, and message 23
    // pushes them out while staying behind itself. For 40 bytes, 2 lines make 48 and message 3
    // does it. The flush then adds the one waiting line.
    EXPECT_EQ(Written, Lines + 1);
    EXPECT_EQ(FileContent().size(), Lines * 24);
    LOG_Flush();
    EXPECT_EQ(FileContent().size(), Written * 24);
    LOG_Restart();
  }
}

TEST_F(LogTest, LongTextIsCutAndLosesItsPrefix) {
  UseLogFile("");
  // Too long for the limit, so the first 2,048 characters stay and the prefix is left out; the
  // line feed still follows. The second text, 4 + 2043 + 1, just fits and keeps its prefix.
  const QByteArray Long(3000, 'a');
  WriteLogMessage(Long.constData(), MSG_FLAG_WARNING | MSG_FLAG_LOGFILE);
  const QByteArray Fits(2043, 'b');  // with its line feed and prefix exactly 2,048
  WriteLogMessage(Fits.constData(), MSG_FLAG_WARNING | MSG_FLAG_LOGFILE);
  LOG_Flush();
  const QByteArray Expected = "A" + QByteArray(2047, 'a') + "\n[W] B" + QByteArray(2042, 'b') + "\n";
  EXPECT_EQ(FileContent(), Expected);
}

TEST_F(LogTest, DebugModeCopiesToStandardOutputWithPrefixOnce) {
  UseLogFile("", true);
  ::testing::internal::CaptureStdout();
  WriteLogMessage("careful", MSG_FLAG_WARNING | MSG_FLAG_ALL_SINKS);
  // A blank text yields a bare line feed on standard output, without the prefix.
  WriteLogMessage("  ", MSG_FLAG_WARNING | MSG_FLAG_STDOUT);
  const std::string Out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(Out, "[W] Careful\n\n");
  LOG_Flush();
  EXPECT_EQ(FileContent(), QByteArray("[W] Careful\n"));
}

TEST_F(LogTest, DestinationTest) {
  struct CASE {
    bool HasLogFile;
    bool IsDebug;
    MSG_FLAGS Flags;
    bool Expected;
  } aCases[] = {
      {false, false, MSG_FLAG_LOGFILE, false}, {true, false, MSG_FLAG_LOGFILE, true},
      {false, false, MSG_FLAG_STDOUT, false},  {false, true, MSG_FLAG_STDOUT, true},
      {false, false, MSG_FLAG_CONSOLE, true},  {false, false, MSG_FLAG_ALL_SINKS, true},
      {false, false, MSG_FLAG_INFO, false},
  };
  for (const CASE& Case : aCases) {
    // Only the options are set here and no file is opened: a log file name is enough for the file
    // flag, and standard output needs debug mode. The console needs neither, so all sinks together
    // pass, while a severity alone names no destination.
    CMD_LINE_OPTIONS Options;
    Options.sLogFile = Case.HasLogFile ? m_sLogPath : QString();
    Options.IsDebug = Case.IsDebug;
    APP_SetOptions(Options);
    EXPECT_EQ(LOG_PassesDestinationTest(Case.Flags), Case.Expected) << Case.Flags;
  }
  APP_SetOptions(CMD_LINE_OPTIONS());
  EXPECT_EQ(LogToFileOnly("nowhere"), -1);
  EXPECT_EQ(LogToConsoleCallback("nowhere", MSG_FLAG_INFO | MSG_FLAG_LOGFILE), -1);
}

TEST_F(LogTest, QtMessagesReachTheSink) {
  UseLogFile("");
  // Qt's handler is global, so it is reset right after the two messages to keep later Qt output
  // out of the log.
  qInstallMessageHandler(OnQtMessage);
  qWarning("qt warning");
  qCritical("qt critical");
  qInstallMessageHandler(nullptr);
  LOG_Flush();
  EXPECT_EQ(FileContent(), QByteArray("[W] Qt warning\n[E] Qt critical\n"));
  const QList<CONSOLE_TEXT> aTexts = m_Console.TakeTexts();
  ASSERT_EQ(aTexts.size(), 1);  // only critical messages go to the console
  EXPECT_EQ(aTexts[0].sText, "Qt critical");
}

TEST_F(LogTest, ReaderMessagesAreShownOncePerProgram) {
  UseLogFile("");
  const MSG_FLAGS Flags = MSG_FLAG_WARNING | MSG_FLAG_ALL_SINKS;
  // The number is part of the key: a repeat under 1 is refused, but the same text under 2 is new.
  // Three of the four calls therefore reach the console.
  EXPECT_EQ(LOG_WriteDeduplicated("dwarf warning", Flags, 1), 0);
  EXPECT_EQ(LOG_WriteDeduplicated("dwarf warning", Flags, 1), -1);
  EXPECT_EQ(LOG_WriteDeduplicated("other warning", Flags, 1), 0);
  EXPECT_EQ(LOG_WriteDeduplicated("dwarf warning", Flags, 2), 0);
  EXPECT_EQ(m_Console.TakeTexts().size(), 3);
}

TEST_F(LogTest, OversizedLogFileIsCutBack) {
  // With an interval of 1 byte, each message waits only until the next one arrives.
  UseLogFile("1");
  {
    QFile* pFile = FILE_GetLogFile(0);
    ASSERT_NE(pFile, nullptr);
    pFile->write(QByteArray(FILE_LOG_MAX_SIZE + 1, 'z'));
    pFile->flush();
  }
  WriteLogMessage("first", MSG_FLAG_INFO | MSG_FLAG_LOGFILE);
  // This call sends out "First". The file is over its limit by then, so it is cut to the last KEEP
  // bytes before the line is added; the "z" run has no line break, so the tail stays whole.
  // "Second" is still waiting and must not appear.
  WriteLogMessage("second", MSG_FLAG_INFO | MSG_FLAG_LOGFILE);
  const QByteArray Content = FileContent();
  EXPECT_EQ(Content, QByteArray(FILE_LOG_KEEP_SIZE, 'z') + " i  First\n");
}

}  // namespace
