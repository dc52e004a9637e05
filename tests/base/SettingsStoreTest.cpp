/*
 * Checks a settings store that is held in memory and written to an ini file: how keys are joined,
 * which values come back after a save and a load, and what happens with damaged or unwritable
 * files. The last tests send preferences through the same store. The file path is process-wide and
 * has to be set before loading, so the fixture points it into its own temporary folder and moves
 * it away again afterwards.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "base/CommandLine.h"
#include "support/LogConsoleRecorder.h"
#include "base/Preferences.h"
#include "base/SettingsStore.h"
#include "base/SysVars.h"

namespace {

// Every test works on a settings file of its own and leaves an empty store.
class SettingsStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_Dir.isValid());
    m_sPath = m_Dir.filePath("Tavro.ini");
    SETTINGS_SetFilePath(m_sPath);
    LoadSettingsStore();
  }
  // A recorder is a local of the test body and is gone by now, so the console pointer is cleared
  // first. Loading from a path where no file exists then leaves an empty store.
  void TearDown() override {
    LOG_SetConsole(nullptr);
    SETTINGS_SetFilePath(m_Dir.filePath("unused.ini"));
    LoadSettingsStore();
    SYSVAR_Init();
  }
  // Writes the store, empties it and reads it back, as a restart does.
  void Restart() {
    ASSERT_TRUE(SaveSettingsStore());
    ASSERT_TRUE(LoadSettingsStore());
  }

  QTemporaryDir m_Dir;
  QString m_sPath;
};

TEST_F(SettingsStoreTest, JoinKeys) {
  EXPECT_EQ(JoinSettingKey({"AppData", "Preferences"}, "Key"), "AppData/Preferences/Key");
  EXPECT_EQ(JoinSettingKey({"AppData/", "Dialog"}, "Key"), "AppData/Dialog/Key");
  EXPECT_EQ(JoinSettingKey({"AppData"}, ""), "AppData/");
  EXPECT_EQ(JoinSettingKey({}, "Key"), "Key");
}

TEST_F(SettingsStoreTest, ValuesSurviveARestartAndRemovedOnesDoNot) {
  SetSettingValue({"AppData", "Dlg"}, "Geometry", QByteArray("\x01\x02\xff", 3));
  SetSettingValue({"AppData"}, "Recent", QStringList({"a.tdebug", "b.tdebug"}));
  SetSettingValue({"Perspectives", "Debug"}, "State", 42);
  SetSettingValue({"AppData"}, "Gone", "x");
  // Puts the value into the file first, so that the later removal has to reach the file as well.
  Restart();
  EXPECT_EQ(RemoveSettings("AppData/Gone"), 1);
  EXPECT_EQ(RemoveSettings("AppData/Gone"), 0);
  Restart();
  EXPECT_EQ(GetSettingValue({"AppData", "Dlg"}, "Geometry").toByteArray(), QByteArray("\x01\x02\xff", 3));
  EXPECT_EQ(GetSettingValue({"AppData"}, "Recent").toStringList(), QStringList({"a.tdebug", "b.tdebug"}));
  EXPECT_EQ(GetSettingValue({"Perspectives", "Debug"}, "State").toInt(), 42);
  EXPECT_FALSE(HasSetting({"AppData"}, "Gone"));
  EXPECT_TRUE(HasSetting({"Perspectives", "Debug"}, "State"));
}

TEST_F(SettingsStoreTest, KeysAreCaseSensitive) {
  SetSettingValue({"AppData"}, "Key", 1);
  // 7 is the fallback passed in, so getting it back means that the key was not found.
  EXPECT_EQ(GetSettingValue({"AppData"}, "key", 7).toInt(), 7);
  EXPECT_EQ(GetSettingValue({"appdata"}, "Key", 7).toInt(), 7);
  EXPECT_EQ(GetSettingValue({"AppData"}, "Key", 7).toInt(), 1);
}

TEST_F(SettingsStoreTest, ChildKeys) {
  SetSettingValue({"AppData", "MessageTimeouts"}, "B", 1);
  SetSettingValue({"AppData", "MessageTimeouts"}, "A", 1);
  SetSettingValue({"AppData", "MessageTimeouts", "Deep"}, "C", 1);
  SetSettingValue({"AppData"}, "Other", 1);
  // Keys of deeper groups are included but listed by their last part, each with a leading slash,
  // and sorted: B was set before A.
  EXPECT_EQ(GetSettingChildKeys({"AppData", "MessageTimeouts"}), QStringList({"/A", "/B", "/C"}));
  EXPECT_TRUE(GetSettingChildKeys({"Nothing"}).isEmpty());
}

TEST_F(SettingsStoreTest, DamagedFileIsReportedKeptAndStillUsed) {
  {
    QFile File(m_sPath);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("[AppData\nKept=1\n\x01\xff garbage\n[AppData]\nGood=2\n");
  }
  CLogConsoleRecorder Console;
  LOG_SetConsole(&Console);
  // False reports the damage, not an empty store: the second, well-formed [AppData] section is
  // still read.
  EXPECT_FALSE(LoadSettingsStore());
  EXPECT_EQ(GetSettingValue({"AppData"}, "Good").toInt(), 2);
  const QList<CONSOLE_TEXT> aTexts = Console.TakeTexts();
  ASSERT_EQ(aTexts.size(), 1);
  EXPECT_TRUE(aTexts[0].sText.contains("is damaged")) << aTexts[0].sText.toStdString();
  EXPECT_TRUE(QFile::exists(m_sPath + ".corrupt"));
  Restart();  // the file is written sound again
  EXPECT_EQ(GetSettingValue({"AppData"}, "Good").toInt(), 2);
}

TEST_F(SettingsStoreTest, UnwritableFileIsReported) {
  {
    QFile Blocker(m_Dir.filePath("blocker"));
    ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
  }
  SETTINGS_SetFilePath(m_Dir.filePath("blocker/Tavro.ini"));  // a file where a folder should be
  SetSettingValue({"AppData"}, "Key", 1);
  EXPECT_FALSE(SaveSettingsStore());
}

TEST_F(SettingsStoreTest, PreferencesSurviveARestart) {
  SYSVAR_Init();
  SYSVAR_LoadPreferences();
  // Loading marks a preference as changed even though the store holds nothing yet.
  EXPECT_TRUE(SYSVAR_IsChanged(&SysVarTable[PREF_TAB_SPACING]));
  ASSERT_EQ(SYSVAR_SetFromText(&SysVarTable[PREF_TAB_SPACING], "4", true), 0);
  // Larger than 32 bits, to show that the full value is saved.
  ASSERT_EQ(SYSVAR_SetValue(&SysVarTable[PREF_MAX_POWER_SAMPLES], 5000000000ULL, true), 0);
  ASSERT_EQ(SYSVAR_SetValue(&SysVarTable[PREF_SHOW_TOOLTIPS], 0, false), 0);  // not stored: not saved
  SYSVAR_SavePreferences();
  // Back to defaults, so that the values checked below have to come from the file.
  SYSVAR_Init();
  Restart();
  SYSVAR_LoadPreferences();
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[PREF_TAB_SPACING]), 4u);
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[PREF_MAX_POWER_SAMPLES]), 5000000000ULL);
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[PREF_SHOW_TOOLTIPS]), 1u);
  EXPECT_EQ(GetSettingValue(PREF_GetSettingGroups(), "PREF_TAB_SPACING").toInt(), 4);
}

TEST_F(SettingsStoreTest, UnreadablePreferenceFallsBackToItsDefault) {
  SetSettingValue(PREF_GetSettingGroups(), "PREF_TAB_SPACING", "wide");
  CLogConsoleRecorder Console;
  LOG_SetConsole(&Console);
  SYSVAR_Init();
  SYSVAR_LoadPreferences();
  // "wide" is not among the choices 0 to 8; the default 2 stays and one message is logged.
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[PREF_TAB_SPACING]), 2u);
  EXPECT_EQ(Console.TakeTexts().size(), 1);
}

}  // namespace
