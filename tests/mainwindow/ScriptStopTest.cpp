// Project script functions that run away (a loop that calls no command) or that run long
// on purpose, driven through the main window's console as a user types: the windows keep
// working while they run, Escape stops them, a stretch without a command stops them, a
// project's open or the window's close stops them, and the script takes calls again.

#include "SessionFixture.h"

#include <QLineEdit>
#include <QRegularExpression>

#include "commands/ScriptHost.h"
#include "gui/StatusBar.h"

namespace {

using namespace MainWindowTesting;

// The first lines of every project here: line 4 holds Spin's loop and line 5 its body;
// Loop pauses at line 10.
constexpr const char* kFunctions =
    "void Spin (void) {\n"
    "  int k;\n"
    "  k = 0;\n"
    "  while (1) {\n"
    "    k = k + 1;\n"
    "  }\n"
    "}\n"
    "void Loop (void) {\n"
    "  while (1) {\n"
    "    Util.Sleep (20);\n"
    "  }\n"
    "}\n"
    "int Add (int a, int b) { return a + b; }\n";

class ScriptStopTest : public SessionTest {
protected:
  void SetUp() override {
    SessionTest::SetUp();
    SCRIPT_SetCommandlessLimit(60000);
  }
  void TearDown() override {
    SCRIPT_SetCommandlessLimit(10000);
    SessionTest::TearDown();
  }

  // The project text: the functions above, then OnProjectLoad with the body given.
  static QString ProjectText(const QString& sLoadBody = QString()) {
    return QLatin1String(kFunctions) + QStringLiteral("void OnProjectLoad (void) {\n%1}\n").arg(sLoadBody);
  }
  QString WriteProjectFile(const QString& sText) {
    const QString sPath = m_Dir.filePath(QStringLiteral("Stop.tdebug"));
    QFile File(sPath);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(sText.toUtf8());
    return sPath;
  }

  // Types the line into the console's input line and presses Return, as a user does;
  // returns when the command has ended.
  void TypeLine(const QString& sLine) {
    auto* pInput = m_pMain->GetConsoleWindow()->findChild<QLineEdit*>(QStringLiteral("lineEdit"));
    ASSERT_NE(pInput, nullptr);
    QTest::keyClicks(pInput, sLine);
    QTest::keyClick(pInput, Qt::Key_Return);
  }
  void PressEscapeInConsole() {
    QTest::keyClick(m_pMain->GetConsoleWindow()->findChild<QLineEdit*>(QStringLiteral("lineEdit")), Qt::Key_Escape);
  }

  // Runs Act once, as soon as IsDue holds, from the events that the running script lets
  // the application process. The returned timer keeps the watch.
  static std::unique_ptr<QTimer> WhenDue(const std::function<bool()>& IsDue, const std::function<void()>& Act) {
    auto pTimer = std::make_unique<QTimer>();
    pTimer->setInterval(10);
    QTimer* p = pTimer.get();
    QObject::connect(p, &QTimer::timeout, [p, IsDue, Act] {
      if (IsDue()) {
        p->stop();
        Act();
      }
    });
    pTimer->start();
    return pTimer;
  }
  // Debug.Start; true once the session has started and the target halted.
  bool StartedSession() {
    ACTION_Perform(ID_DEBUG_START);
    CDevice* pDevice = CDevice::GetInstance();
    return PumpUntil([&] { return pDevice->IsSessionStarted() && pDevice->IsHaltedPublished(); }, 60000);
  }
  static QString BusyText() { return CStatusBar::GetInstance()->GetProgressText(); }
  // The console's lines that match the pattern.
  QStringList LinesMatching(const QString& sPattern) {
    return ConsoleText().split(QLatin1Char('\n')).filter(QRegularExpression(sPattern));
  }
};

// A loop without a command: the status bar names it with the way out, a command typed
// meanwhile runs, Escape in the console's input line stops it where it is, and the
// script takes the next call.
TEST_F(ScriptStopTest, EscapeStopsAFunctionThatLoopsWithoutACommandWhileTheWindowsWork) {
  ASSERT_EQ(SCRIPT_ParseText(ProjectText()), 0);
  QString sHint;
  const auto pWatch = WhenDue([] { return !BusyText().isEmpty(); },
                              [&] {
                                sHint = BusyText();
                                TypeLine(QStringLiteral("Util.Log \"typed while it runs\""));
                                PressEscapeInConsole();
                              });
  m_pMain->GetConsoleWindow()->Clear();
  TypeLine(QStringLiteral("Script.Exec (\"Spin\")"));
  EXPECT_EQ(sHint, QStringLiteral("Script function \"Spin\" running: press Escape to stop it"));
  EXPECT_EQ(LinesMatching(QStringLiteral("^typed while it runs$")).size(), 1) << ConsoleText().toStdString();
  EXPECT_EQ(LinesMatching(QStringLiteral("^Script function \"Spin\" stopped by the user at line [45]$")).size(), 1)
      << ConsoleText().toStdString();
  EXPECT_TRUE(LinesMatching(QStringLiteral("Check for valid command syntax")).isEmpty()) << ConsoleText().toStdString();
  EXPECT_EQ(ACTION_GetResult(ACTION_FindIdByCommandName(QStringLiteral("Script.Exec"))), -1);
  EXPECT_TRUE(PumpUntil([] { return BusyText().isEmpty(); }, 5000));
  EXPECT_EQ(SCRIPT_GetCallLevel(), 0);

  TypeLine(QStringLiteral("Script.Exec (\"Add\", 2, 3)"));
  EXPECT_EQ(ACTION_GetResult(ACTION_FindIdByCommandName(QStringLiteral("Script.Exec"))), 5);
}

// A stretch without a command ends a function with a message that names it and its line;
// a function that keeps calling commands runs on past that limit, until the user opens the
// project again during a session on QEMU, which stops it as the project closes.
TEST_F(ScriptStopTest, ALoopWithoutACommandStopsAtTheLimitOneWithCommandsRunsOn) {
  const QString sPath = WriteProjectFile(ProjectText(QStringLiteral("  File.Open (\"%1\");\n").arg(DemoProgram())));
  ASSERT_TRUE(OpenProject(sPath));
  SCRIPT_SetCommandlessLimit(300);
  m_pMain->GetConsoleWindow()->Clear();
  TypeLine(QStringLiteral("Script.Exec (\"Spin\")"));
  EXPECT_EQ(LinesMatching(QStringLiteral(
                              "^Script function \"Spin\" stopped at line [45]: it ran for 0.3 s without calling a command$"))
                .size(),
            1)
      << ConsoleText().toStdString();

  ASSERT_TRUE(SelectTarget(true));
  ASSERT_TRUE(StartedSession());
  m_pMain->GetConsoleWindow()->Clear();
  QElapsedTimer Clock;
  QString sBox;
  QSignalSpy Opened(CProject::GetInstance(), &CProject::Opened);
  const auto pWatch = WhenDue([&] { return SCRIPT_GetCallLevel() > 0 && Clock.elapsed() > 1500; },
                              [&] {
                                AnswerNextBox(QDialogButtonBox::Yes, &sBox);
                                ACTION_Perform(ID_FILE_OPEN, sPath);
                              });
  Clock.start();
  TypeLine(QStringLiteral("Script.Exec (\"Loop\")"));
  EXPECT_TRUE(sBox.contains(QStringLiteral("Close this Session?"))) << sBox.toStdString();
  EXPECT_EQ(LinesMatching(QStringLiteral("^Script function \"Loop\" stopped at line 10: script is closing$")).size(), 1)
      << ConsoleText().toStdString();
  EXPECT_TRUE(LinesMatching(QStringLiteral("without calling a command|Check for valid command syntax")).isEmpty())
      << ConsoleText().toStdString();
  EXPECT_FALSE(ConsoleText().contains(QStringLiteral("Script.Exec();"))) << ConsoleText().toStdString();
  ASSERT_TRUE(Opened.wait(10000));
  EXPECT_FALSE(CDevice::GetInstance()->IsConnected());
  EXPECT_EQ(SCRIPT_GetCallLevel(), 0);
}

// The hooks have the same way out: OnProjectLoad that loops is stopped by Escape and the
// project is open, BeforeTargetConnect that loops is stopped by the limit and the session
// starts on the emulated probe.
TEST_F(ScriptStopTest, LoopingHooksAreStoppedAndTheirWorkGoesOn) {
  QString sText = ProjectText(QStringLiteral("  File.Open (\"%1\");\n  Spin ();\n").arg(DemoProgram()));
  sText += QStringLiteral("void BeforeTargetConnect (void) {\n  while (1) {\n  }\n}\n");
  const QString sPath = WriteProjectFile(sText);
  QString sHint;
  const auto pWatch = WhenDue([] { return !BusyText().isEmpty(); },
                              [&] {
                                sHint = BusyText();
                                PressEscapeInConsole();
                              });
  ASSERT_TRUE(OpenProject(sPath));
  EXPECT_EQ(sHint, QStringLiteral("Script function \"OnProjectLoad\" running: press Escape to stop it"));
  EXPECT_EQ(LinesMatching(QStringLiteral("^Script function \"Spin\" stopped by the user at line [45]$")).size(), 1)
      << ConsoleText().toStdString();
  EXPECT_TRUE(ELFWRAP_IsProgramOpen());

  SCRIPT_SetCommandlessLimit(300);
  ASSERT_TRUE(SelectTarget(false));
  EXPECT_TRUE(StartedSession());
  EXPECT_EQ(LinesMatching(QStringLiteral("^Script function \"BeforeTargetConnect\" stopped at line \\d+: it ran for 0.3 s "
                                         "without calling a command$"))
                .size(),
            1)
      << ConsoleText().toStdString();
}

// Closing the main window while a function loops ends the function and closes the window.
TEST_F(ScriptStopTest, ClosingTheWindowEndsAFunctionThatLoops) {
  ASSERT_EQ(SCRIPT_ParseText(ProjectText()), 0);
  const auto pWatch = WhenDue([] { return !BusyText().isEmpty(); }, [this] { m_pMain->close(); });
  TypeLine(QStringLiteral("Script.Exec (\"Spin\")"));
  EXPECT_FALSE(m_pMain->isVisible());
  EXPECT_TRUE(m_pMain->IsClosing());
  EXPECT_EQ(SCRIPT_GetCallLevel(), 0);
  EXPECT_FALSE(CDevice::GetInstance()->isRunning());
  // The next window of the process, for the rest of the test's work.
  CMainWindow::DeleteInstance();
  Start();
}

}  // namespace
