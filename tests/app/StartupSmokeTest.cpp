#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <signal.h>

namespace {

// Runs tavro in test mode (its window closes as soon as the event loop runs)
// with configuration and data folders of its own.
class StartupSmokeTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_Dir.isValid()); }

  // Folders of the test's own, the offscreen platform and, in test mode, a window that
  // closes as soon as the event loop runs.
  QProcessEnvironment Environment(bool IsTestMode = true) {
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert("XDG_CONFIG_HOME", m_Dir.filePath("config"));
    Env.insert("XDG_DATA_HOME", m_Dir.filePath("data"));
    Env.insert("QT_QPA_PLATFORM", "offscreen");
    if (IsTestMode) {
      Env.insert("TAVRO_TEST_MODE", "1");
    } else {
      Env.remove("TAVRO_TEST_MODE");
    }
    return Env;
  }

  int Run(const QStringList& aArgs) {
    QProcess Process;
    Process.setProcessEnvironment(Environment());
    Process.start(TAVRO_EXECUTABLE, aArgs);
    EXPECT_TRUE(Process.waitForFinished(30000));
    m_StdErr = Process.readAllStandardError();
    return Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1;
  }
  QString SettingsPath() { return m_Dir.filePath("config/Zorvel/Tavro.ini"); }
  QByteArray Read(const QString& sPath) {
    QFile File(sPath);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
  }

  QTemporaryDir m_Dir;
  QByteArray m_StdErr;
};

TEST_F(StartupSmokeTest, LogsEverySeverityAndShutsDownInOrder) {
  const QString sLog = m_Dir.filePath("tavro.log");
  ASSERT_EQ(Run({"-LogFile", sLog, "-bogus", "-logtimestamps", m_Dir.filePath("none/ts.log")}), 0);
  const QByteArray Log = Read(sLog);
  EXPECT_TRUE(Log.contains("[W] Unknown command line option \"-bogus\" ignored\n")) << Log.constData();
  EXPECT_TRUE(Log.contains("[E] The time-stamp log file")) << Log.constData();
  EXPECT_TRUE(Log.contains(" i  Tavro - The Trilo Debugger V2.70e started\n")) << Log.constData();
  // The device thread ran and stopped before the end.
  EXPECT_FALSE(Log.contains("The device thread did not stop")) << Log.constData();
  // The last, partly filled block reaches the file at shut-down.
  EXPECT_TRUE(Log.endsWith(" i  Tavro closed with exit code 0\n")) << Log.constData();
  EXPECT_TRUE(m_StdErr.contains("Unknown command line option")) << m_StdErr.constData();
  EXPECT_TRUE(QFile::exists(SettingsPath()));
}

TEST_F(StartupSmokeTest, UnwritableLogFileStillStarts) {
  EXPECT_EQ(Run({"-logfile", m_Dir.filePath("missing/dir/tavro.log")}), 0);
  EXPECT_TRUE(m_StdErr.contains("The log file")) << m_StdErr.constData();
  EXPECT_FALSE(QFile::exists(m_Dir.filePath("missing/dir/tavro.log")));
}

TEST_F(StartupSmokeTest, PreferencesSurviveARestart) {
  {
    QSettings Settings(SettingsPath(), QSettings::IniFormat);
    Settings.setValue("AppData/Preferences/Preferences/PREF_TAB_SPACING", 4);
    Settings.setValue("AppData/Preferences/Preferences/PREF_MAX_POWER_SAMPLES", qulonglong(5000000000ULL));
    Settings.setValue("AppData/SomeDialog/State", "kept");
  }
  ASSERT_EQ(Run({}), 0);
  ASSERT_EQ(Run({}), 0);
  QSettings Settings(SettingsPath(), QSettings::IniFormat);
  EXPECT_EQ(Settings.value("AppData/Preferences/Preferences/PREF_TAB_SPACING").toInt(), 4);
  EXPECT_EQ(Settings.value("AppData/Preferences/Preferences/PREF_MAX_POWER_SAMPLES").toULongLong(), 5000000000ULL);
  EXPECT_EQ(Settings.value("AppData/SomeDialog/State").toString(), "kept");
  EXPECT_EQ(Settings.value("AppData/Preferences/Preferences/PREF_SHOW_TOOLTIPS").toInt(), 1);
}

// A damaged settings file at its usual place is reported and kept as a ".corrupt" copy;
// what it holds in readable form is used and written back whole at the end.
TEST_F(StartupSmokeTest, DamagedSettingsFileStillStarts) {
  const struct {
    const char* sName;
    QByteArray Bytes;
    int TabSpacing;  // read from the damaged file, 0 for none
  } aCases[] = {
      {"broken line", "[AppData\n\x01\x02 no equals here\n[AppData]\nPreferences\\Preferences\\PREF_TAB_SPACING=6\n", 6},
      {"broken section header only", "[AppData\nPreferences\\Preferences\\PREF_TAB_SPACING=6\n", 0},
  };
  for (const auto& c : aCases) {
    QDir().mkpath(m_Dir.filePath("config/Zorvel"));
    QFile::remove(SettingsPath() + ".corrupt");
    {
      QFile File(SettingsPath());
      ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
      File.write(c.Bytes);
    }
    const QString sLog = m_Dir.filePath("tavro.log");
    ASSERT_EQ(Run({"-logfile", sLog}), 0) << c.sName;
    EXPECT_TRUE(Read(sLog).contains("[W] The settings file")) << c.sName << Read(sLog).constData();
    EXPECT_EQ(Read(SettingsPath() + ".corrupt"), c.Bytes) << c.sName;
    QSettings Settings(SettingsPath(), QSettings::IniFormat);
    EXPECT_EQ(Settings.status(), QSettings::NoError) << c.sName;
    if (c.TabSpacing != 0) {
      EXPECT_EQ(Settings.value("AppData/Preferences/Preferences/PREF_TAB_SPACING").toInt(), c.TabSpacing) << c.sName;
    }
  }
}

// SIGTERM and SIGINT end the application in order: the window's settings and the
// settings store are written and the last log block reaches the file.
TEST_F(StartupSmokeTest, QuitSignalsShutDownInOrder) {
  for (const auto& [Signal, sName] : {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"}}) {
    const QString sLog = m_Dir.filePath(QString("%1.log").arg(sName));
    QFile::remove(SettingsPath());
    QProcess Process;
    Process.setProcessEnvironment(Environment(false));  // the window stays open until the signal
    // In debug mode the log's lines also go to standard output at once: "started" there
    // tells that the handlers are in place.
    Process.start(TAVRO_EXECUTABLE, {"-LogFile", sLog, "-debug"});
    ASSERT_TRUE(Process.waitForStarted(30000));
    QByteArray Out;
    while (!Out.contains(" started") && Process.state() == QProcess::Running) {
      Process.waitForReadyRead(1000);
      Out += Process.readAllStandardOutput();
    }
    ASSERT_TRUE(Out.contains(" started")) << Out.constData();
    ASSERT_EQ(kill(static_cast<pid_t>(Process.processId()), Signal), 0);
    ASSERT_TRUE(Process.waitForFinished(30000));
    EXPECT_EQ(Process.exitStatus(), QProcess::NormalExit) << sName;
    EXPECT_EQ(Process.exitCode(), 0) << sName;
    const QByteArray Log = Read(sLog);
    EXPECT_TRUE(Log.contains(QByteArray(" i  ") + sName + " received, closing\n")) << Log.constData();
    EXPECT_TRUE(Log.endsWith(" i  Tavro closed with exit code 0\n")) << Log.constData();
    EXPECT_TRUE(QFile::exists(SettingsPath())) << sName;
  }
}

}  // namespace
