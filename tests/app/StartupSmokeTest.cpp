#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <signal.h>

#include "support/ProgramOpenLogLines.h"
#include "support/TestSupport.h"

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
  static bool Write(const QString& sPath, const QByteArray& Bytes) {
    QFile File(sPath);
    return File.open(QIODevice::WriteOnly | QIODevice::Truncate) && File.write(Bytes) == Bytes.size();
  }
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

// SIGTERM, SIGINT and SIGHUP (the terminal that started it closed) end the application in
// order: the window's settings and the settings store are written and the last log block
// reaches the file.
TEST_F(StartupSmokeTest, QuitSignalsShutDownInOrder) {
  for (const auto& [Signal, sName] :
       {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"}, std::pair{SIGHUP, "SIGHUP"}}) {
    const QString sLog = m_Dir.filePath(QString("%1.log").arg(sName));
    QFile::remove(SettingsPath());
    QProcess Process;
    Process.setProcessEnvironment(Environment(false));  // the window stays open until the signal
    // As a terminal starts it: a test run under nohup would hand its ignored hang-up on.
    Process.setChildProcessModifier([] { signal(SIGHUP, SIG_DFL); });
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

// A start that cannot open its display (none set, or one nobody serves) ends with one line
// on standard error that names the display, and status 1; Qt's fatal message about its
// platform is no crash: no crash report is written or announced.
TEST_F(StartupSmokeTest, AStartWithoutADisplaySaysSoAndEndsWithoutACrashReport) {
  const struct {
    const char* sName;
    const char* sPlatform;  // QT_QPA_PLATFORM, none when null
    const char* sDisplay;   // DISPLAY, none when null
    QStringList aArgs;
    const char* sWhy;       // why the display could not be opened, as the line says
  } aCases[] = {
      {"no DISPLAY, --help", nullptr, nullptr, {"--help"}, "DISPLAY is not set"},
      {"no DISPLAY, xcb asked for", "xcb", nullptr, {}, "DISPLAY is not set"},
      {"a display nobody serves", nullptr, ":4917", {}, "the X11 display \":4917\" cannot be reached"},
  };
  for (const auto& c : aCases) {
    QProcessEnvironment Env = Environment();
    for (const char* sName : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"}) Env.remove(sName);
    if (c.sPlatform) Env.insert("QT_QPA_PLATFORM", c.sPlatform);
    if (c.sDisplay) Env.insert("DISPLAY", c.sDisplay);
    QProcess Process;
    Process.setProcessEnvironment(Env);
    Process.start(TAVRO_EXECUTABLE, c.aArgs);
    ASSERT_TRUE(Process.waitForFinished(30000)) << c.sName;
    const QString sErr = QString::fromLocal8Bit(Process.readAllStandardError());
    EXPECT_EQ(Process.exitStatus(), QProcess::NormalExit) << c.sName << sErr.toStdString();
    EXPECT_EQ(Process.exitCode(), 1) << c.sName;
    EXPECT_EQ(sErr.toStdString(),
              QStringLiteral("Tavro cannot open a display: %1; the graphical program needs one to start.\n").arg(c.sWhy).toStdString())
        << c.sName;
    EXPECT_TRUE(Process.readAllStandardOutput().isEmpty()) << c.sName;
    EXPECT_TRUE(QDir(m_Dir.filePath("data/Zorvel/Tavro")).entryList({"crash-*"}, QDir::Files).isEmpty()) << c.sName;
  }
}

// A quit signal as the display goes away (an X session that ends): Qt ends the process
// at once when its connection to the display breaks, from inside the event loop, unless
// the orderly close got there first. Either way the program ends without a crash, with
// Qt's status for the broken display (1) or 0, and the log keeps its last lines.
TEST_F(StartupSmokeTest, QuitSignalAsTheDisplayGoesAwayEndsWithoutCrash) {
  const QString sXvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (sXvfb.isEmpty()) GTEST_SKIP() << "no Xvfb";
  const struct {
    const char* sName;
    bool IsDisplayFirst;
  } aCases[] = {{"signal, then display gone", false}, {"display gone, then signal", true}};
  for (const auto& c : aCases) {
    QProcess Display;
    // The server writes its display number to the descriptor named, here its output.
    Display.start(sXvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24"});
    QByteArray Number;
    while (!Number.contains('\n') && Display.waitForReadyRead(10000)) Number += Display.readAllStandardOutput();
    ASSERT_TRUE(Number.contains('\n')) << c.sName;
    const QString sLog = m_Dir.filePath(QStringLiteral("display%1.log").arg(int(c.IsDisplayFirst)));
    QProcessEnvironment Env = Environment(false);
    Env.insert("QT_QPA_PLATFORM", "xcb");
    Env.insert("DISPLAY", ":" + QString::fromLatin1(Number.trimmed()));
    QProcess Process;
    Process.setProcessEnvironment(Env);
    Process.start(TAVRO_EXECUTABLE, {"-LogFile", sLog, "-debug"});
    ASSERT_TRUE(Process.waitForStarted(30000)) << c.sName;
    QByteArray Out;
    while (!Out.contains(" started") && Process.state() == QProcess::Running) {
      Process.waitForReadyRead(1000);
      Out += Process.readAllStandardOutput();
    }
    ASSERT_TRUE(Out.contains(" started")) << c.sName << Out.constData();
    const pid_t aPids[] = {static_cast<pid_t>(Process.processId()), static_cast<pid_t>(Display.processId())};
    const int First = c.IsDisplayFirst ? 1 : 0;
    kill(aPids[First], SIGTERM);
    kill(aPids[1 - First], SIGTERM);
    ASSERT_TRUE(Process.waitForFinished(30000)) << c.sName;
    Display.waitForFinished(10000);
    const QByteArray Err = Process.readAllStandardError();
    EXPECT_EQ(Process.exitStatus(), QProcess::NormalExit) << c.sName << Err.constData();
    EXPECT_TRUE(Process.exitCode() == 0 || Process.exitCode() == 1) << c.sName << Process.exitCode();
    EXPECT_FALSE(Err.contains("crash report")) << c.sName << Err.constData();
    EXPECT_TRUE(QDir(m_Dir.filePath("data/Zorvel/Tavro")).entryList({"crash-*"}, QDir::Files).isEmpty()) << c.sName;
    const QByteArray Log = Read(sLog);
    EXPECT_TRUE(Log.endsWith(" i  Tavro closed with exit code 0\n") || Log.contains("[W] The X11 connection broke"))
        << c.sName << Log.constData();
  }
}

// A quit signal while a session runs on the emulated probe ends the program without a
// question. With nothing open, with the session question open (File.Exit in a hook),
// with a modal dialog open (the project wizard, the About box) and with a hook asleep,
// the open window is dismissed, the hook runs to its end, the session is stopped, the
// project's user file and the settings are written, the project file is left as it
// was, and the program exits 0 in order.
TEST_F(StartupSmokeTest, QuitSignalWhileConnectedStopsTheSessionWithoutAsking) {
  const struct {
    const char* sName;
    int Signal;
    const char* sHookTail;  // what the hook does after its mark
  } aCases[] = {
      {"nothing open", SIGTERM, ""},
      {"session question open", SIGINT, "  File.Exit ();\n"},
      {"modal dialog open", SIGTERM, "  File.NewProjectWizard ();\n"},
      {"about box open", SIGTERM, "  Help.About ();\n"},
      {"hook sleeping", SIGINT, "  Util.Sleep (1500);\n"},
  };
  int Index = 0;
  for (const auto& c : aCases) {
    const QString sDir = m_Dir.filePath(QString("case%1").arg(Index++));
    ASSERT_TRUE(QDir().mkpath(sDir));
    const QString sProject = sDir + "/Quit.tdebug";
    const QString sConsole = sDir + "/console.txt";
    const QString sLog = sDir + "/tavro.log";
    const QByteArray ProjectText =
        QString("void OnProjectLoad (void) {\n"
                "  Project.SetDevice (\"LM3S6965\");\n"
                "  Project.SetHostIF (\"USB\", \"\");\n"
                "  Project.SetTargetIF (\"SWD\");\n"
                "  File.Open (\"%1\");\n"
                "  Project.SetConsoleLogFile (\"%2\");\n"
                "  Debug.Start ();\n"
                "}\n"
                "void AfterTargetConnect (void) {\n"
                "  Util.Log (\"hook reached\");\n"
                "%3"
                "}\n")
            .arg(TestSupport::ProgramPath("breaklines", "cm3", "O0", 5), sConsole, QString(c.sHookTail))
            .toUtf8();
    {
      QFile File(sProject);
      ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
      File.write(ProjectText);
    }
    QProcess Process;
    Process.setProcessEnvironment(Environment(false));
    Process.start(TAVRO_EXECUTABLE, {sProject, "-LogFile", sLog});
    ASSERT_TRUE(Process.waitForStarted(30000)) << c.sName;
    // The hook writes its mark and goes on at once to what it opens, so a signal sent
    // after the mark is handled while that window is open.
    for (int i = 0; i < 1200 && !Read(sConsole).contains("hook reached") && Process.state() == QProcess::Running;
         ++i) {
      Process.waitForFinished(50);
    }
    ASSERT_TRUE(Read(sConsole).contains("hook reached")) << c.sName << Read(sLog).constData();
    ASSERT_EQ(kill(static_cast<pid_t>(Process.processId()), c.Signal), 0);
    if (!Process.waitForFinished(30000)) {
      Process.kill();
      Process.waitForFinished(5000);
      ADD_FAILURE() << c.sName << ": still running 30 s after the signal";
      continue;
    }
    EXPECT_EQ(Process.exitStatus(), QProcess::NormalExit) << c.sName;
    EXPECT_EQ(Process.exitCode(), 0) << c.sName;
    const QByteArray Log = Read(sLog);
    const qsizetype Received = Log.indexOf(" received, closing\n");
    const qsizetype Disconnected = Log.indexOf("Disconnected from target device.\n");
    EXPECT_GE(Received, 0) << c.sName << Log.constData();
    EXPECT_GT(Disconnected, Received) << c.sName << Log.constData();
    if (*c.sHookTail != 0) {
      // The hook's window held the session's road until the signal dismissed it.
      EXPECT_LT(Received, Log.indexOf("Executing script function: BeforeTargetReset")) << c.sName << Log.constData();
    }
    EXPECT_GT(Log.indexOf("Executing script function: AfterTargetDisconnect"), Disconnected) << c.sName;
    // The hook ran to its end, and the session's road after it, before the session stopped.
    const qsizetype Reset = Log.indexOf("Executing script function: BeforeTargetReset");
    EXPECT_GE(Reset, 0) << c.sName << Log.constData();
    EXPECT_LT(Reset, Log.indexOf("Executing script function: BeforeTargetDisconnect")) << c.sName << Log.constData();
    EXPECT_TRUE(Log.endsWith(" i  Tavro closed with exit code 0\n")) << c.sName << Log.constData();
    EXPECT_FALSE(Log.contains("did not disconnect")) << c.sName << Log.constData();
    EXPECT_TRUE(QFile::exists(sDir + "/Quit.tdebug.user")) << c.sName;
    EXPECT_TRUE(QFile::exists(SettingsPath())) << c.sName;
    EXPECT_EQ(Read(sProject), ProjectText) << c.sName;
  }
}

// A quit signal while a project script function loops without a command (a missing
// increment, say) ends the program in order: the function is stopped where it is, the log
// says so, and the program exits 0 as after any quit.
TEST_F(StartupSmokeTest, QuitSignalEndsAProjectScriptThatLoops) {
  const QString sProject = m_Dir.filePath("Spin.tdebug");
  const QString sConsole = m_Dir.filePath("console.txt");
  const QString sLog = m_Dir.filePath("tavro.log");
  const QString sText = QString("void Spin (void) {\n"
                                "  int k;\n"
                                "  k = 0;\n"
                                "  while (k < 10) {\n"
                                "    k = k;\n"
                                "  }\n"
                                "}\n"
                                "void OnProjectLoad (void) {\n"
                                "  Project.SetConsoleLogFile (\"%1\");\n"
                                "  Util.Log (\"spinning\");\n"
                                "  Spin ();\n"
                                "}\n")
                            .arg(sConsole);
  ASSERT_TRUE(Write(sProject, sText.toUtf8()));
  QProcess Process;
  Process.setProcessEnvironment(Environment(false));
  Process.start(TAVRO_EXECUTABLE, {sProject, "-LogFile", sLog});
  ASSERT_TRUE(Process.waitForStarted(30000));
  for (int i = 0; i < 1200 && !Read(sConsole).contains("spinning") && Process.state() == QProcess::Running; ++i) {
    Process.waitForFinished(50);
  }
  ASSERT_TRUE(Read(sConsole).contains("spinning")) << Read(sLog).constData();
  ASSERT_EQ(kill(static_cast<pid_t>(Process.processId()), SIGTERM), 0);
  if (!Process.waitForFinished(30000)) {
    Process.kill();
    Process.waitForFinished(5000);
    FAIL() << "still running 30 s after the signal";
  }
  EXPECT_EQ(Process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(Process.exitCode(), 0);
  const QByteArray Log = Read(sLog);
  EXPECT_TRUE(Log.contains("[W] Script function \"Spin\" stopped at line 4: the program is closing\n") ||
              Log.contains("[W] Script function \"Spin\" stopped at line 5: the program is closing\n"))
      << Log.constData();
  EXPECT_TRUE(Log.endsWith(" i  Tavro closed with exit code 0\n")) << Log.constData();
}

// Lines posted to the console just before the program closes reach the console's log
// file, in their order, although the close stops the console's update timer before it
// shows them.
TEST_F(StartupSmokeTest, LastConsoleLinesReachTheConsoleLogFileAtClose) {
  const QString sProject = m_Dir.filePath("Close.tdebug");
  const QString sConsole = m_Dir.filePath("console.txt");
  {
    QFile File(sProject);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(QString("void OnProjectLoad (void) {\n"
                       "  Project.SetConsoleLogFile (\"%1\");\n"
                       "  Util.Log (\"last but one\");\n"
                       "  Util.Log (\"last line\");\n"
                       "  File.Exit ();\n"
                       "}\n")
                   .arg(sConsole)
                   .toUtf8());
  }
  QProcess Process;
  Process.setProcessEnvironment(Environment(false));
  Process.start(TAVRO_EXECUTABLE, {sProject});
  ASSERT_TRUE(Process.waitForFinished(30000));
  EXPECT_EQ(Process.exitCode(), 0);
  const QByteArray Console = Read(sConsole);
  const qsizetype LastButOne = Console.indexOf("last but one\n");
  EXPECT_GE(LastButOne, 0) << Console.constData();
  EXPECT_GT(Console.indexOf("last line\n"), LastButOne) << Console.constData();
  // So do the lines the close itself posts, the echo of the exit command among them.
  EXPECT_GT(Console.indexOf("File.Exit();\n"), Console.indexOf("last line\n")) << Console.constData();
}

// Opening a program, and opening it again (which closes it first), puts the symbol
// database's step and timing lines into the log file and, with the "debug" option, onto
// standard output: none of them reaches the console window, whose log file keeps the
// project's own line.
TEST_F(StartupSmokeTest, ProgramOpenAndCloseTimesGoToTheLogNotTheConsole) {
  const QString sProject = m_Dir.filePath("Times.tdebug");
  const QString sConsole = m_Dir.filePath("console.txt");
  const QString sLog = m_Dir.filePath("tavro.log");
  const QString sProgram = TestSupport::ProgramPath("basic", "cm3", "O0", 5);
  {
    QFile File(sProject);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(QString("void OnProjectLoad (void) {\n"
                       "  Project.SetConsoleLogFile (\"%1\");\n"
                       "  File.Open (\"%2\");\n"
                       "  File.Open (\"%2\");\n"
                       "  Util.Log (\"opened twice\");\n"
                       "  File.Exit ();\n"
                       "}\n")
                   .arg(sConsole, sProgram)
                   .toUtf8());
  }
  QProcess Process;
  Process.setProcessEnvironment(Environment(false));
  Process.start(TAVRO_EXECUTABLE, {sProject, "-LogFile", sLog, "-debug"});
  ASSERT_TRUE(Process.waitForFinished(60000));
  EXPECT_EQ(Process.exitCode(), 0);
  const QByteArray Console = Read(sConsole);
  const QByteArray Log = Read(sLog);
  const QByteArray Out = Process.readAllStandardOutput();
  ASSERT_TRUE(Console.contains("opened twice")) << Console.constData();
  QStringList aLines;
  for (const char* sStep : TestSupport::kProgramOpenStepTexts) aLines << QString::fromLatin1(sStep);
  aLines << "ELF-API wrapper initialized in " << "Function count: " << "Global variable count: "
         << "ELF_Close() after ms: " << "ELF-API Wrapper deinitialized after ms: ";
  for (const QString& sLine : aLines) {
    const QByteArray Text = sLine.toLatin1();
    EXPECT_TRUE(Log.contains(" i  " + Text)) << Text.constData() << "\n" << Log.constData();
    EXPECT_TRUE(Out.contains(" i  " + Text)) << Text.constData() << "\n" << Out.constData();
    EXPECT_FALSE(Console.contains(Text)) << Text.constData() << "\n" << Console.constData();
  }
}

// Optimised programs whose location lists compute values from registers and from the
// parameters' entry values (a fill loop, a parameter that dies at a call) open without a
// warning in the log.
TEST_F(StartupSmokeTest, OptimisedLocationListsOpenWithoutAWarning) {
  const QString sProject = m_Dir.filePath("Optimised.tdebug");
  const QString sLog = m_Dir.filePath("tavro.log");
  QString sOpens;
  for (const char* sCore : {"cm0", "cm3", "rv32"}) {
    sOpens += QString("  File.Open (\"%1\");\n").arg(TestSupport::ProgramPath("entryvalues", sCore, "O2", 5));
  }
  {
    QFile File(sProject);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(QString("void OnProjectLoad (void) {\n%1  File.Exit ();\n}\n").arg(sOpens).toUtf8());
  }
  QProcess Process;
  Process.setProcessEnvironment(Environment(false));
  Process.start(TAVRO_EXECUTABLE, {sProject, "-LogFile", sLog});
  ASSERT_TRUE(Process.waitForFinished(60000));
  EXPECT_EQ(Process.exitCode(), 0);
  const QByteArray Log = Read(sLog);
  ASSERT_EQ(Log.count("Initialized functions list: "), 3) << Log.constData();
  // The offscreen platform's own warnings aside, none.
  for (const QByteArray& Line : Log.split('\n')) {
    EXPECT_TRUE(!Line.startsWith("[W] ") || Line.contains("propagateSizeHints")) << Line.constData();
  }
}

}  // namespace
