// The three demo projects as scripts/run builds them, driven as a new user drives them
// on the first day: the project opened, Debug.Start, a step, a breakpoint reached, every
// window of the View menu opened, the target run to the breakpoint once more with the
// windows open, and Debug.Stop. Nothing on these paths may be logged as an error or a
// warning. The test binary lies beside a link to the build's plug-in folder, so that
// "$(InstallDir)/Plugins" of the projects is the installation's.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

#include "../mainwindow/SessionFixture.h"
#include "base/CommandLine.h"
#include "base/FilesAndPaths.h"
#include "base/Log.h"
#include "expr/ExprEval.h"
#include "mainwindow/MainWindowForm.h"

using namespace MainWindowTesting;

namespace {

struct DEMO_CASE {
  const char* sProject;
  const char* sProgram;
  const char* sSource;  // the file of the breakpoint's line, below the source folder
  const char* sBreakText;  // the text of the breakpoint's line
  bool IsQemu;
};

void PrintTo(const DEMO_CASE& c, std::ostream* os) { *os << c.sProject; }

// Texts that may be logged as warnings on these paths, each with its reason.
const char* const kAllowed[] = {
    // Qt's offscreen platform of the tests says so for every floating window it shows;
    // the X platform of the program says nothing.
    "This plugin does not support propagateSizeHints()",
};

const DEMO_CASE kDemo{"Demo.tdebug", "demo.elf", "examples/demo/src/motor.c", "pMotor->Ticks++;", false};
const DEMO_CASE kDemoRtos{"DemoRtos.tdebug", "rtos.elf", "tests/programs/rtos.c", "g_blinky_led ^= 1;", false};
const DEMO_CASE kDemoQemu{"DemoQemu.tdebug", "demo.elf", "examples/demo/src/motor.c", "pMotor->Ticks++;", true};

class DemoProjectsTest : public SessionTest, public ::testing::WithParamInterface<DEMO_CASE> {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_Dir.isValid());
    m_SavedOptions = APP_GetOptions();
    m_sLogPath = m_Dir.filePath(QStringLiteral("tavro.log"));
    CMD_LINE_OPTIONS Options = m_SavedOptions;
    Options.sLogFile = m_sLogPath;
    APP_SetOptions(Options);
    ASSERT_TRUE(FILE_OpenLogFile(0, m_sLogPath.toLocal8Bit().constData()));
    LOG_Restart();
    SessionTest::SetUp();
  }
  void TearDown() override {
    SessionTest::TearDown();
    LOG_Restart();
    FILE_CloseLogFile(0);
    APP_SetOptions(m_SavedOptions);
    LOG_Restart();
  }

  // The project and what it opens, copied from the build's demo folder into the test's
  // folder (the project's user file stays the test's own); the QEMU project names the
  // port of the test's QEMU in place of 1234.
  QString CopyProject(const DEMO_CASE& Case) {
    const QString sDemo = TestSupport::BinaryDir() + QStringLiteral("/examples/demo/");
    for (const char* sName : {Case.sProject, Case.sProgram, "CortexM_System.svd"}) {
      const QString sCopy = m_Dir.filePath(QLatin1String(sName));
      EXPECT_TRUE(QFile::exists(sCopy) || QFile::copy(sDemo + QLatin1String(sName), sCopy)) << sName;
    }
    const QString sPath = m_Dir.filePath(QLatin1String(Case.sProject));
    if (Case.IsQemu) {
      QFile File(sPath);
      EXPECT_TRUE(File.open(QIODevice::ReadOnly));
      QString sText = QString::fromUtf8(File.readAll());
      File.close();
      EXPECT_TRUE(sText.contains(QStringLiteral("localhost:1234")));
      sText.replace(QStringLiteral("localhost:1234"), QString::fromStdString(m_Qemu.Address()));
      EXPECT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
      File.write(sText.toUtf8());
    }
    return sPath;
  }
  // The line of the case's breakpoint.
  static int BreakLine(const DEMO_CASE& Case) {
    QFile File(TestSupport::DataDir() + QStringLiteral("/../../") + QLatin1String(Case.sSource));
    if (!File.open(QIODevice::ReadOnly)) return 0;
    const QStringList aLines = QString::fromUtf8(File.readAll()).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < aLines.size(); ++i) {
      if (aLines[i].contains(QLatin1String(Case.sBreakText))) return static_cast<int>(i + 1);
    }
    return 0;
  }
  // An action of the Debug menu as a user picks it; true once the target halted again,
  // where given by Halt as soon as IsDone holds.
  bool RunUntilHalted(int Id, const std::function<bool()>& IsDone = {}) {
    CDevice* pDevice = CDevice::GetInstance();
    ACTION_Perform(Id);
    PumpUntil([&] { return !pDevice->IsHaltedPublished(); }, 500);
    if (IsDone) {
      if (!PumpUntil(IsDone, 60000) || !PumpUntil([] { return ACTION_IsEnabled(MainWindowIds::ID_DEBUG_HALT); })) {
        return false;
      }
      ACTION_Perform(MainWindowIds::ID_DEBUG_HALT);
    }
    return PumpUntil([&] { return pDevice->IsHaltedPublished() && pDevice->FindQueuedJob(JT_ANY, nullptr) < 0; }, 30000);
  }
  // Every window entry of the View menu that is enabled, triggered as a click does.
  void OpenEveryViewWindow() {
    for (QAction* pAction : m_pMain->Form().menuView->actions()) {
      if (pAction->isSeparator() || pAction->menu() != nullptr || pAction->text().isEmpty() ||
          pAction == m_pMain->Form().actionWindowShowFullScreen) {
        continue;
      }
      if (!pAction->isEnabled()) continue;  // the OS window without an RTOS plug-in
      pAction->trigger();
      Settle();
    }
  }
  // The warnings and errors of the log file, without the allowed ones.
  QStringList LoggedProblems() {
    LOG_Flush();
    QFile File(m_sLogPath);
    EXPECT_TRUE(File.open(QIODevice::ReadOnly));
    QStringList aProblems;
    for (const QString& sLine : QString::fromUtf8(File.readAll()).split(QLatin1Char('\n'))) {
      if (!sLine.startsWith(QLatin1String("[W] ")) && !sLine.startsWith(QLatin1String("[E] "))) continue;
      const QString sText = sLine.mid(4);
      if (std::none_of(std::begin(kAllowed), std::end(kAllowed), [&](const char* s) { return sText == QLatin1String(s); })) {
        aProblems << sLine;
      }
    }
    return aProblems;
  }

  // Opens the project and starts a session: true once the target halted after the start.
  bool StartOn(const DEMO_CASE& Case) {
    if (!OpenProject(CopyProject(Case)) ||
        !PumpUntil([] { return COREHOST_IsLoaded() && ACTION_IsEnabled(ID_DEBUG_START); })) {
      return false;
    }
    CDevice* pDevice = CDevice::GetInstance();
    ACTION_Perform(ID_DEBUG_START);
    const bool IsHalted = PumpUntil([&] { return pDevice->IsSessionStarted() && pDevice->IsHaltedPublished(); }, 60000);
    Settle();
    return IsHalted;
  }
  // Opens the project, starts a session, steps, runs to a breakpoint; with every window
  // of the View menu open runs to it once more, and stops.
  void RunSession(const DEMO_CASE& Case, bool OpenWindows) {
    ASSERT_TRUE(StartOn(Case));
    CDevice* pDevice = CDevice::GetInstance();
    const U64 Main = pDevice->GetPC();
    ASSERT_TRUE(RunUntilHalted(MainWindowIds::ID_STEP_OVER));
    EXPECT_NE(pDevice->GetPC(), Main);
    const int Line = BreakLine(Case);
    ASSERT_GT(Line, 0);
    Type(QStringLiteral("Break.SetOnSrc (\"%1:%2\");").arg(FILE_GetFileName(QLatin1String(Case.sSource))).arg(Line));
    ASSERT_TRUE(RunUntilHalted(ID_DEBUG_CONTINUE));
    EXPECT_EQ(LineOf(pDevice->GetPC()), Line);
    if (OpenWindows) {
      OpenEveryViewWindow();
      ASSERT_TRUE(RunUntilHalted(ID_DEBUG_CONTINUE));
      EXPECT_EQ(LineOf(pDevice->GetPC()), Line);
    }
    Settle();
    ACTION_Perform(ID_DEBUG_STOP);
    ASSERT_TRUE(PumpUntil([&] { return !pDevice->IsConnected(); }));
    Settle();
  }
  void ExpectNoProblems() {
    const QStringList aProblems = LoggedProblems();
    EXPECT_TRUE(aProblems.isEmpty()) << aProblems.join(QLatin1Char('\n')).toStdString();
  }

  CMD_LINE_OPTIONS m_SavedOptions;
  QString m_sLogPath;
};

TEST_P(DemoProjectsTest, AFirstSessionLogsNoErrorAndNoWarning) {
  if (GetParam().IsQemu) {
    if (!TestSupport::CQemuServer::IsAvailable("cm3")) GTEST_SKIP() << "no qemu-system-arm";
    std::string sError;
    ASSERT_TRUE(m_Qemu.Start("cm3", sError)) << sError;
  }
  RunSession(GetParam(), true);
  ExpectNoProblems();
}

// The RTOS demo opened after a session on the demo, as a user tries one after the other.
TEST_F(DemoProjectsTest, ASecondDemoAfterASessionOnTheFirstLogsNoWarning) {
  RunSession(kDemo, false);
  RunSession(kDemoRtos, false);
  ExpectNoProblems();
}

// A snapshot taken at main on the RTOS demo, loaded at a later halt in a task or in the
// tick handler: the run after it switches the tasks again. The snapshot holds memory and
// CPU registers, and the project's snapshot hooks keep the system timer with it; without
// them the timer, left running or its exception left active by the later run, stopped the
// tasks for good.
TEST_F(DemoProjectsTest, TheRtosDemoRunsItsTasksAfterASnapshotTakenAtMainIsLoaded) {
  ASSERT_TRUE(StartOn(kDemoRtos));
  CDevice* pDevice = CDevice::GetInstance();
  const U64 Main = pDevice->GetPC();
  const auto ReadU32 = [&](U64 Addr) {
    U32 Value = 0;
    pDevice->ReadMemSync(Addr, nullptr, 4, 0, MAF_NO_CACHE, reinterpret_cast<U8*>(&Value), nullptr);
    return Value;
  };
  const auto AddressOf = [](const char* sName) { return EXPR_Evaluate(QLatin1String(sName)).GetAddress(); };
  const U64 Counter = AddressOf("g_counter_value");
  const U64 Tick = AddressOf("g_os_tick");
  const QString sPath = m_Dir.filePath(QStringLiteral("main.tsnap"));
  ASSERT_TRUE(Enter(QStringLiteral("Debug.SaveSnapshot (\"%1\", 0);").arg(sPath)));
  ASSERT_TRUE(QFile::exists(sPath)) << ConsoleText().toStdString();
  // The later halt: at the scheduler, called by the tick's handler, and in a task's loop.
  const U64 Switch = AddressOf("os_switch");
  const int TaskLine = BreakLine(kDemoRtos);
  const struct {
    QString sWhere;
    U32 Active;  // the exception active there (the ICSR's VECTACTIVE)
  } aCases[] = {{QStringLiteral("0x%1").arg(Switch, 0, 16), 15}, {QStringLiteral("rtos.c:%1").arg(TaskLine), 0}};
  struct CHalts : CDeviceEventListener {
    void OnDeviceHaltDone(U64 NewPC, HALT_REASONS Reason) override {
      (void)NewPC;
      (void)Reason;
      ++m_Count;
    }
    int m_Count = 0;
  } Halts;
  for (const auto& c : aCases) {
    const std::string sCase = c.sWhere.toStdString();
    const int HaltsBefore = Halts.m_Count;
    ASSERT_TRUE(Enter(QStringLiteral("Debug.RunTo (\"%1\");").arg(c.sWhere))) << sCase;
    ASSERT_TRUE(PumpUntil([&] { return Halts.m_Count > HaltsBefore && pDevice->IsHaltedPublished(); }, 10000)) << sCase;
    ASSERT_TRUE(pDevice->GetPC() == Switch || LineOf(pDevice->GetPC()) == TaskLine) << sCase;
    Settle();
    ASSERT_EQ(ReadU32(0xE000ED04) & 0x1FF, c.Active) << sCase;
    ASSERT_TRUE(Enter(QStringLiteral("Debug.LoadSnapshot (\"%1\");").arg(sPath))) << sCase;
    ASSERT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished() && pDevice->GetPC() == Main; })) << sCase;
    ASSERT_EQ(ReadU32(Counter), 0u) << sCase;
    Settle();
    // A hundred ticks of the core's own time.
    const U64 Start = VEZOVUZE_GetCycleCount();
    ASSERT_TRUE(RunUntilHalted(ID_DEBUG_CONTINUE, [&] { return VEZOVUZE_GetCycleCount() - Start > 100 * 4000; }))
        << sCase;
    EXPECT_GT(ReadU32(Counter), 0u) << sCase;
    EXPECT_GT(ReadU32(Tick), 50u) << sCase;
  }
}

INSTANTIATE_TEST_SUITE_P(Demos, DemoProjectsTest, ::testing::Values(kDemo, kDemoRtos, kDemoQemu),
                         [](const ::testing::TestParamInfo<DEMO_CASE>& Info) {
                           return QString::fromLatin1(Info.param.sProject).section(QLatin1Char('.'), 0, 0).toStdString();
                         });

}  // namespace
