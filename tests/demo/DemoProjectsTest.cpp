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

#include "../mainwindow/SessionFixture.h"
#include "base/CommandLine.h"
#include "base/FilesAndPaths.h"
#include "base/Log.h"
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
  // An action of the Debug menu as a user picks it; true once the target halted again.
  bool RunUntilHalted(int Id) {
    CDevice* pDevice = CDevice::GetInstance();
    ACTION_Perform(Id);
    PumpUntil([&] { return !pDevice->IsHaltedPublished(); }, 500);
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

  // Opens the project, starts a session, steps, runs to a breakpoint; with every window
  // of the View menu open runs to it once more, and stops.
  void RunSession(const DEMO_CASE& Case, bool OpenWindows) {
    ASSERT_TRUE(OpenProject(CopyProject(Case)));
    ASSERT_TRUE(PumpUntil([] { return COREHOST_IsLoaded() && ACTION_IsEnabled(ID_DEBUG_START); }));
    CDevice* pDevice = CDevice::GetInstance();
    ACTION_Perform(ID_DEBUG_START);
    ASSERT_TRUE(PumpUntil([&] { return pDevice->IsSessionStarted() && pDevice->IsHaltedPublished(); }, 60000));
    Settle();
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

INSTANTIATE_TEST_SUITE_P(Demos, DemoProjectsTest, ::testing::Values(kDemo, kDemoRtos, kDemoQemu),
                         [](const ::testing::TestParamInfo<DEMO_CASE>& Info) {
                           return QString::fromLatin1(Info.param.sProject).section(QLatin1Char('.'), 0, 0).toStdString();
                         });

}  // namespace
