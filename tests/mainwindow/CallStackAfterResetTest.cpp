// The Call Stack after the edit-run cycle on QEMU: the conditional-halts program run to a
// line, reset and run to the same line again. The reset of QEMU's RV32 board leaves the
// return-address register of the last run, and the start-up code saves that stale return
// address at the top of the stack (the Cortex-M3's reset sets LR to all ones). The frames
// are gdb-multiarch's, after the reset as before it, and the stop row says why the unwind
// ended.

#include "SessionFixture.h"

#include "support/QtPrinters.h"
#include "views/symbols/CallStackWindow.h"

namespace MainWindowTesting {
namespace {

class CallStackAfterResetTest : public SessionTest, public ::testing::WithParamInterface<const char*> {
protected:
  void SetUp() override {
    if (!TestSupport::CQemuServer::IsAvailable(GetParam())) {
      GTEST_SKIP() << "QEMU is not installed";
    }
    SessionTest::SetUp();
  }
  bool IsArm() const { return QLatin1String(GetParam()) != QLatin1String("rv32"); }
  QString Program() const { return TestSupport::ProgramPath("condhalts", GetParam(), "O0", 5); }

  // A typed command that lets the target run; true once it has halted again and the
  // Call Stack has unwound the new stop.
  bool RunAndHalt(const QString& sLine) {
    CDevice* pDevice = CDevice::GetInstance();
    Type(sLine);
    const bool IsHalted =
        PumpUntil([&] { return pDevice->IsHaltedPublished() && pDevice->FindQueuedJob(JT_ANY, nullptr) < 0; }, 30000);
    Settle();
    return IsHalted;
  }
  // The Call Stack's rows: each frame's function, then the stop row's text.
  static QStringList Rows(CCallStackWindow* pStack) {
    QAbstractItemModel* m = pStack->GetCallStackModel();
    QStringList a;
    for (int r = 0; r < m->rowCount(); ++r) a << m->data(m->index(r, CSCOL_FUNCTION)).toString();
    return a;
  }
  // The functions of each backtrace gdb printed, innermost first, and the line with which it
  // ended one ("Backtrace stopped: ..."), where it printed one.
  static QList<QStringList> GdbBacktraces(const QString& sGdb) {
    static const QRegularExpression s_Frame(QStringLiteral("^#(\\d+)\\s+(?:0x[0-9a-f]+ in )?(\\S+) \\("));
    QList<QStringList> aTraces;
    for (const QString& sLine : sGdb.split(QLatin1Char('\n'))) {
      const QRegularExpressionMatch m = s_Frame.match(sLine);
      if (m.hasMatch()) {
        if (m.captured(1) == QLatin1String("0")) aTraces.append(QStringList());
        aTraces.last() << m.captured(2);
      } else if (sLine.startsWith(QLatin1String("Backtrace stopped: ")) && !aTraces.isEmpty()) {
        aTraces.last() << sLine;
      }
    }
    return aTraces;
  }
};

TEST_P(CallStackAfterResetTest, FramesAreGdbsAfterAResetOfAProgramThatRanOnce) {
  ASSERT_TRUE(OpenProject(WriteProject(Program(), IsArm())) && SelectTarget(true, GetParam()) && StartSession())
      << ConsoleText().toStdString();
  auto* pStack = Window<CCallStackWindow>("Call Stack");
  ASSERT_NE(pStack, nullptr);
  const QString sLine = QStringLiteral("condhalts.c:%1").arg(MarkLine("after", "condhalts.c") + 1);
  Type(QStringLiteral("Break.SetOnSrc (\"%1\");").arg(sLine));
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.Continue ();"))) << ConsoleText().toStdString();
  const QStringList aFirst = Rows(pStack);
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.Reset ();"))) << ConsoleText().toStdString();
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.Continue ();"))) << ConsoleText().toStdString();
  const QStringList aAfterReset = Rows(pStack);

  const QString sGdb = TestSupport::GdbOnQemu(
      GetParam(), Program(),
      {"set backtrace past-main on", "break " + sLine, "continue", "bt", "monitor system_reset",
       "maintenance flush register-cache", "continue", "bt"});
  const QList<QStringList> aGdb = GdbBacktraces(sGdb);
  ASSERT_EQ(aGdb.size(), 2) << sGdb.toStdString();
  const QStringList aRuns[2] = {aFirst, aAfterReset};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "first run" : "after the reset");
    // gdb's frames, without the one it shows for a return address of 0 on RV32's first run,
    // which the Call Stack leaves out ("PC out of range").
    QStringList aTheirs = aGdb[i].filter(QRegularExpression(QStringLiteral("^(?!Backtrace|\\?\\?)")));
    ASSERT_FALSE(aRuns[i].isEmpty());
    EXPECT_EQ(aRuns[i].mid(0, aRuns[i].size() - 1).join(' ').toStdString(), aTheirs.join(' ').toStdString())
        << aRuns[i].join(" | ").toStdString() << "\n" << sGdb.toStdString();
    const QString sStop = aRuns[i].last();
    EXPECT_TRUE(sStop.startsWith(QLatin1String("Top of stack"))) << sStop.toStdString();
    EXPECT_FALSE(sStop.contains(QLatin1String("depth limit"))) << sStop.toStdString();
  }
  // RV32's start-up saved the last run's return address, into main: a stack that loops,
  // as gdb says.
  if (!IsArm()) {
    EXPECT_EQ(aAfterReset.last(), QStringLiteral("Top of stack - previous frame identical to this frame (corrupt stack?)"));
    EXPECT_TRUE(aGdb[1].last().contains(QLatin1String("previous frame identical to this frame"))) << sGdb.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Cores, CallStackAfterResetTest, ::testing::Values("rv32", "cm3"),
                         [](const ::testing::TestParamInfo<const char*>& Info) { return std::string(Info.param); });

}  // namespace
}  // namespace MainWindowTesting
