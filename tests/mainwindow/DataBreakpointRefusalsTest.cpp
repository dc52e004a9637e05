// Data breakpoints that QEMU's GDB server cannot take, typed in the console of a session
// on the RV32 conditional-halts program: an address mask that covers no aligned range and a
// value to match. Each refusal is reported once, with the reason's own text, beside the
// server's warning; a later set, a reset and a halt repeat none; the refused rows stay
// disabled in Break & Tracepoints while the one QEMU took halts the program.

#include "SessionFixture.h"

#include "expr/ExprEval.h"
#include "support/QtPrinters.h"
#include "expr/Symbol.h"
#include "views/breakpoints/BreakpointLists.h"
#include "views/breakpoints/BreakpointWindow.h"

namespace MainWindowTesting {
namespace {

class DataBreakpointRefusalsTest : public SessionTest {
protected:
  void SetUp() override {
    if (!TestSupport::CQemuServer::IsAvailable("rv32")) {
      GTEST_SKIP() << "QEMU is not installed";
    }
    SessionTest::SetUp();
  }
  void TearDown() override {
    BREAK_ResetLists();
    SessionTest::TearDown();
  }
  // The console's lines from the typed line on, once its jobs are done and their lines shown.
  QStringList LinesOf(const QString& sLine) {
    m_pMain->GetConsoleWindow()->Clear();
    m_pMain->GetConsoleWindow()->ExecuteCommand(sLine);
    PumpUntil([&] { return ConsoleText().contains(sLine.section(QLatin1Char(' '), 0, 0)); }, 5000);
    return ConsoleLines();
  }
  // A typed line that lets the target run, and the console's lines until it has halted again.
  QStringList LinesOfRun(const QString& sLine) {
    CDevice* pDevice = CDevice::GetInstance();
    m_pMain->GetConsoleWindow()->Clear();
    m_pMain->GetConsoleWindow()->ExecuteCommand(sLine);
    EXPECT_TRUE(PumpUntil(
        [&] { return pDevice->IsHaltedPublished() && pDevice->FindQueuedJob(JT_ANY, nullptr) < 0; }, 30000))
        << sLine.toStdString();
    QTest::qWait(150);  // the main window's after-halt work runs 100 ms after the halt
    return ConsoleLines();
  }
  static QStringList Errors(const QStringList& aLines) {
    return aLines.filter(QStringLiteral("Error setting data breakpoint"));
  }
};

TEST_F(DataBreakpointRefusalsTest, EachRefusalIsReportedOnceWithItsOwnError) {
  const QString sProgram = TestSupport::ProgramPath("condhalts", "rv32", "O0", 5);
  ASSERT_TRUE(OpenProject(WriteProject(sProgram, false)) && SelectTarget(true, "rv32") && StartSession())
      << ConsoleText().toStdString();
  const U64 Pass = EXPR_Evaluate(QStringLiteral("g_Pass")).GetAddress();
  const QString sPass = QString::number(Pass, 16).toUpper();

  const QStringList aMask =
      LinesOf(QStringLiteral("Break.SetOnData (0x80000000, 0x10, AT_WRITE_ONLY, AW_ANY, 0, 0xFFFFFFFF);"));
  EXPECT_EQ(aMask.filter(QStringLiteral("address masks must cover an aligned power-of-two range")).size(), 1)
      << aMask.join('\n').toStdString();
  EXPECT_EQ(Errors(aMask), QStringList({"Error setting data breakpoint @ 80000000: address mask invalid or not "
                                        "supported by target device"}))
      << aMask.join('\n').toStdString();

  const QStringList aValue =
      LinesOf(QStringLiteral("Break.SetOnSymbol (\"g_Pass\", AT_WRITE_ONLY, AW_WORD, 0x14, 0x0);"));
  EXPECT_EQ(aValue.filter(QStringLiteral("with a value to match are not supported by the GDB server")).size(), 1)
      << aValue.join('\n').toStdString();
  EXPECT_EQ(Errors(aValue), QStringList({QStringLiteral("Error setting data breakpoint @ %1: value mask invalid or not "
                                                        "supported by target device")
                                             .arg(sPass)}))
      << aValue.join('\n').toStdString();

  const QStringList aTaken = LinesOf(QStringLiteral("Break.SetOnSymbol (\"g_Half\", AT_WRITE_ONLY);"));
  EXPECT_TRUE(Errors(aTaken).isEmpty()) << aTaken.join('\n').toStdString();
  const QStringList aReset = LinesOfRun(QStringLiteral("Debug.Reset ();"));
  EXPECT_TRUE(Errors(aReset).isEmpty()) << aReset.join('\n').toStdString();
  const QStringList aHalt = LinesOfRun(QStringLiteral("Debug.Continue ();"));
  EXPECT_TRUE(Errors(aHalt).isEmpty()) << aHalt.join('\n').toStdString();
  // The halt follows the write of g_Half after the loop: at the next line.
  EXPECT_EQ(LineOf(CDevice::GetInstance()->GetPC()), static_cast<int>(MarkLine("after", "condhalts.c")) + 1)
      << std::hex << CDevice::GetInstance()->GetPC();

  // Break & Tracepoints: the refused rows disabled, the one QEMU took set.
  QList<I32> aStates;
  for (const WP_RECORD& w : BREAK_GetWatchpoints()) aStates << w.Wp.State;
  EXPECT_EQ(aStates, QList<I32>({BP_STATE_DISABLED, BP_STATE_DISABLED, BP_STATE_ON}));
}

}  // namespace
}  // namespace MainWindowTesting
