/*
 * Runs the start-up and shut-down steps of the program inside a test process and checks what they
 * report and keep. Options, log files, the Qt message handler and the settings path are
 * process-wide, so the fixture restores or resets them after each test.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "base/CommandLine.h"
#include "base/FilesAndPaths.h"
#include "base/Log.h"
#include "base/SettingsStore.h"
#include "base/Startup.h"
#include "base/SysVars.h"

namespace {

class StartupTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_Dir.isValid());
    m_SavedOptions = APP_GetOptions();
    SETTINGS_SetFilePath(m_Dir.filePath("Tavro.ini"));
  }
  void TearDown() override {
    qInstallMessageHandler(nullptr);
    LOG_Restart();
    FILE_CloseLogFile(0);
    FILE_CloseLogFile(3);
    APP_SetOptions(m_SavedOptions);
    SETTINGS_SetFilePath(m_Dir.filePath("unused.ini"));
    LoadSettingsStore();
    SYSVAR_Init();
  }
  QTemporaryDir m_Dir;
  CMD_LINE_OPTIONS m_SavedOptions;
};

TEST_F(StartupTest, ProblemsAreReportedAndStartUpGoesOn) {
  const QString sLog = m_Dir.filePath("t.log");
  const QStringList aProblems = STARTUP_PrepareProcess(
      {"tavro", "-logfile", sLog, "-logtimestamps", m_Dir.filePath("none/ts.log"), "-speed"});
  // One problem is the missing value after the last argument, the other a log file in a folder
  // that does not exist; -logfile still takes effect.
  ASSERT_EQ(aProblems.size(), 2);
  EXPECT_TRUE(aProblems[0].contains("\"-speed\" needs a value"));
  EXPECT_TRUE(aProblems[1].contains("time-stamp log file"));
  EXPECT_EQ(APP_GetOptions().sLogFile, sLog);
  // Log text may still be buffered, so it is flushed before the file is read.
  LOG_Flush();
  QFile File(sLog);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QByteArray Log = File.readAll();
  EXPECT_TRUE(Log.startsWith("[W] Command line option \"-speed\" needs a value\n[E] The time-stamp log file"))
      << Log.constData();
}

TEST_F(StartupTest, ChangedPreferenceIsThereAfterARestart) {
  STARTUP_LoadConfiguration();
  EXPECT_EQ(QCoreApplication::organizationName(), "Zorvel");
  ASSERT_EQ(SYSVAR_SetFromText(&SysVarTable[PREF_LINE_NUMBER_FREQ], "Every 5 Lines", true), 0);
  STARTUP_SaveConfiguration();
  // With the default 2 back in the table, the 3 read below has to come from the saved file.
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[PREF_LINE_NUMBER_FREQ]), 2u);  // reset after saving
  STARTUP_Finish();

  STARTUP_LoadConfiguration();
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[PREF_LINE_NUMBER_FREQ]), 3u);
}

}  // namespace
