// A session whose GDB server goes away: QEMU killed while the demo runs or while it is
// halted, and the user's answer to the question whether to abort the session.

#include <gtest/gtest.h>

#include <QTest>

#include "SessionFixture.h"
#include "base/CommandLine.h"
#include "gui/StatusBar.h"

namespace MainWindowTesting {
namespace {

class LostConnectionTest : public SessionTest {
protected:
  void SetUp() override {
    if (!TestSupport::CQemuServer::IsAvailable("cm3")) GTEST_SKIP() << "no qemu-system-arm";
    SessionTest::SetUp();
  }
  void TearDown() override {
    SetDebugMode(false);
    SessionTest::TearDown();
  }
  // The demo halted at main on QEMU.
  bool StartOnQemu() { return OpenProject(WriteProject(DemoProgram())) && SelectTarget(true) && StartSession(); }
  // In debug mode the device's warnings reach the listeners, as with a log file.
  static void SetDebugMode(bool IsOn) {
    CMD_LINE_OPTIONS Options = APP_GetOptions();
    Options.IsDebug = IsOn;
    APP_SetOptions(Options);
  }
  // Kills QEMU and answers the question whether to abort the session; the question.
  QString KillQemuAnswering(QDialogButtonBox::StandardButton Answer, const std::function<void()>& Then = {}) {
    QString sBox;
    AnswerNextBox(Answer, &sBox);
    m_Qemu.Kill();
    if (Then) Then();
    PumpUntil([&] { return !sBox.isEmpty(); });
    Settle();
    return sBox;
  }
  static QString Status() { return CStatusBar::GetInstance()->GetStatusLabel()->text(); }
  // Steps into and out of a function reported as done, and stops shown after a step.
  class CStepEnds : public CDeviceEventListener {
  public:
    void OnDeviceStepIntoDone(U64) override { ++m_NumDone; }
    void OnDeviceStepOutDone(U64) override { ++m_NumDone; }
    void OnDeviceStepped(U64) override { ++m_NumStepped; }
    int m_NumDone = 0;
    int m_NumStepped = 0;
  };
  static int Count(const QStringList& aLines, const QString& sText) {
    return static_cast<int>(std::count(aLines.cbegin(), aLines.cend(), sText));
  }
};

// QEMU killed while the demo runs, the session kept: the status bar no longer says that
// the CPU runs, the halt-state polling ends (one warning, not one each 50 ms), and Halt
// says that it failed, its connection test logging its warning once more.
TEST_F(LostConnectionTest, AHaltAfterKeepingTheLostSessionReportsItsFailure) {
  ASSERT_TRUE(StartOnQemu());
  CDevice* pDevice = CDevice::GetInstance();
  ACTION_Perform(ID_DEBUG_CONTINUE);
  ASSERT_TRUE(PumpUntil([&] { return !pDevice->IsHaltedPublished() && Status().contains(QStringLiteral("running")); }));
  SetDebugMode(true);
  CDeviceLog Log;
  EXPECT_TRUE(KillQemuAnswering(QDialogButtonBox::No).contains(QStringLiteral("Abort Debug Session?")));
  ASSERT_TRUE(pDevice->IsConnected());
  EXPECT_TRUE(PumpUntil([] { return Status() == QStringLiteral("Connection to target device lost."); }, 3000))
      << Status().toStdString();
  PumpUntil([] { return false; }, 500);
  Settle();
  const QString sInvalid = QStringLiteral("Invalid connection status received");
  EXPECT_EQ(Count(Log.m_aTexts, sInvalid), 1) << Log.m_aTexts.join('\n').toStdString();

  m_pMain->GetConsoleWindow()->Clear();
  Action("actionDebugHalt")->trigger();
  Settle();
  EXPECT_EQ(ConsoleText().trimmed().split('\n'),
            (QStringList{QStringLiteral("Debug.Halt();"), QStringLiteral("Halt: TRILO API call failed")}));
  EXPECT_EQ(Count(Log.m_aTexts, sInvalid), 2) << Log.m_aTexts.join('\n').toStdString();
  PumpUntil([] { return !CStatusBar::GetInstance()->IsApplyPending(); }, 3000);
  EXPECT_FALSE(Status().contains(QStringLiteral("running"))) << Status().toStdString();
  EXPECT_TRUE(Action("actionDebugStop")->isEnabled());
}

// QEMU killed while the demo is halted, then F10 and Yes to the question: the step that
// broke the connection reports no count of stepped instructions and sets no breakpoint
// on the lost connection; the session ends.
TEST_F(LostConnectionTest, AStepOnTheLostConnectionReportsNoStepCount) {
  ASSERT_TRUE(StartOnQemu());
  m_pMain->GetConsoleWindow()->Clear();
  KillQemuAnswering(QDialogButtonBox::Yes, [this] { m_pMain->Form().actionDebugStepOver->trigger(); });
  ASSERT_TRUE(PumpUntil([] { return !CDevice::GetInstance()->IsConnected(); }));
  const QString sConsole = ConsoleText();
  EXPECT_TRUE(sConsole.contains(QStringLiteral("Connection to target device lost."))) << sConsole.toStdString();
  EXPECT_TRUE(sConsole.contains(QStringLiteral("Disconnected from target device."))) << sConsole.toStdString();
  EXPECT_FALSE(sConsole.contains(QStringLiteral("Stepped"))) << sConsole.toStdString();
  EXPECT_FALSE(sConsole.contains(QStringLiteral("SetBreakpoint"))) << sConsole.toStdString();
}

// QEMU killed while the demo is halted, then Step Into (F11) or Step Out (Shift+F11),
// the question answered either way: the step that broke the connection ends as failed.
// It reports no count of stepped instructions and does not show the target halted at a
// new place; with No the status bar keeps saying that the connection was lost.
TEST_F(LostConnectionTest, StepIntoAndStepOutOnTheLostConnectionEndAsFailed) {
  const struct {
    const char* sName;
    Qt::KeyboardModifiers Modifiers;
    JOB_TYPES Type;
    QDialogButtonBox::StandardButton Answer;
  } aCases[] = {
      {"Step Into, Yes", Qt::NoModifier, JT_STEP_INTO, QDialogButtonBox::Yes},
      {"Step Into, No", Qt::NoModifier, JT_STEP_INTO, QDialogButtonBox::No},
      {"Step Out, Yes", Qt::ShiftModifier, JT_STEP_OUT, QDialogButtonBox::Yes},
      {"Step Out, No", Qt::ShiftModifier, JT_STEP_OUT, QDialogButtonBox::No},
  };
  CDevice* pDevice = CDevice::GetInstance();
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sName);
    if (pDevice->IsConnected()) {
      m_pMain->Form().actionDebugStop->trigger();
      ASSERT_TRUE(PumpUntil([&] { return !pDevice->IsConnected(); }));
    }
    ASSERT_TRUE(StartOnQemu());
    Settle();
    QApplication::setActiveWindow(m_pMain);  // the step keys are the main window's shortcuts
    m_pMain->GetConsoleWindow()->Clear();
    const U32 NumFailed = pDevice->GetNumJobsFailed(c.Type);
    CStepEnds Ends;
    KillQemuAnswering(c.Answer, [&] { QTest::keyClick(m_pMain, Qt::Key_F11, c.Modifiers); });
    if (c.Answer == QDialogButtonBox::Yes) {
      ASSERT_TRUE(PumpUntil([&] { return !pDevice->IsConnected(); }));
    }
    Settle();
    EXPECT_EQ(pDevice->GetNumJobsFailed(c.Type), NumFailed + 1);
    EXPECT_EQ(Ends.m_NumDone, 0);
    EXPECT_EQ(Ends.m_NumStepped, 0);
    const QString sConsole = ConsoleText();
    EXPECT_TRUE(sConsole.contains(QStringLiteral("Connection to target device lost."))) << sConsole.toStdString();
    EXPECT_FALSE(sConsole.contains(QStringLiteral("Stepped"))) << sConsole.toStdString();
    if (c.Answer == QDialogButtonBox::No) {
      PumpUntil([] { return !CStatusBar::GetInstance()->IsApplyPending(); }, 3000);
      EXPECT_EQ(Status(), QStringLiteral("Connection to target device lost."));
    }
  }
}

}  // namespace
}  // namespace MainWindowTesting
