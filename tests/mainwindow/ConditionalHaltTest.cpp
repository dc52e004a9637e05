// Breakpoints in a debug session of the main window, on the emulated LM3S6965 and on
// QEMU: a breakpoint on a symbol, an address and a source line halts there and, cleared,
// lets the program run on; a line that the conditional-halts program passes forty times
// halts only when the breakpoint's condition and skip count say so, and a condition
// that does not evaluate lets the program run on with a warning that names it.

#include "../gui/GuiTestUtil.h"
#include "SessionFixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>

#include "expr/ExprEval.h"
#include "expr/Symbol.h"
#include "views/breakpoints/BreakpointDialog.h"
#include "views/breakpoints/BreakpointLists.h"
#include "views/breakpoints/BreakpointWindow.h"
#include "views/breakpoints/BreakpointsDataModel.h"

namespace MainWindowTesting {
namespace {

class ConditionalHaltTest : public SessionTest, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    if (GetParam() && !TestSupport::CQemuServer::IsAvailable("cm3")) {
      GTEST_SKIP() << "QEMU is not installed";
    }
    SessionTest::SetUp();
  }
  void TearDown() override {
    BREAK_ResetLists();
    SessionTest::TearDown();
  }

  // Runs a typed line; the console runs it from its event loop.
  void Type(const QString& sLine) {
    const QString sCommand = sLine.section(QLatin1Char(' '), 0, 0);
    m_pMain->GetConsoleWindow()->ExecuteCommand(sLine);
    PumpUntil([&] { return m_pMain->GetConsoleWindow()->GetText().count(sCommand) > m_Echoes.value(sCommand); }, 3000);
    m_Echoes[sCommand] = m_pMain->GetConsoleWindow()->GetText().count(sCommand);
    CDevice* pDevice = CDevice::GetInstance();
    const U64 Posted = pDevice->GetNumJobsPosted();
    PumpUntil([&] { return pDevice->GetNumJobsRun() + pDevice->GetNumJobsCanceled() >= Posted; });
  }

  // Runs on and waits for the next halt, which must be at the address.
  bool ContinueTo(U64 Addr) {
    CDevice* pDevice = CDevice::GetInstance();
    if (!PumpUntil([] { return ACTION_IsEnabled(ID_DEBUG_CONTINUE); }, 5000)) return false;
    const int Before = m_Halts.Count;
    ACTION_Perform(ID_DEBUG_CONTINUE);
    if (!PumpUntil([&] { return m_Halts.Count > Before; }, 30000)) return false;
    const bool IsThere = (pDevice->GetPC() & ~1ull) == Addr;
    QTest::qWait(150);  // the main window's after-halt work runs 100 ms after the halt
    return IsThere && pDevice->IsHaltedPublished();
  }

  U32 Pass() {
    U8 a[4] = {};
    CDevice::GetInstance()->ReadMemSync(EXPR_Evaluate("g_Pass").GetAddress(), nullptr, 4, 0, MAF_NO_CACHE, a, nullptr);
    return U32(a[0]) | U32(a[1]) << 8 | U32(a[2]) << 16 | U32(a[3]) << 24;
  }

  U64 Hits(U64 Addr) {
    CDevice* pDevice = CDevice::GetInstance();
    const BP* p = pDevice->BpListGet(pDevice->BpListFind(Addr));
    return p ? p->HitCnt : 0;
  }

  // A fresh breakpoint on the pass line (its hit count starts at 0).
  void SetPassBreakpoint() {
    Type("Break.ClearOnSrc " + m_sPass);
    Type("Break.SetOnSrc " + m_sPass);
  }

  struct CHalts : CDeviceEventListener {
    int Count = 0;
    void OnDeviceHaltDone(U64, HALT_REASONS) override { ++Count; }
  } m_Halts;
  QMap<QString, qsizetype> m_Echoes;
  QString m_sPass = QStringLiteral("condhalts.c:%1").arg(MarkLine("pass", "condhalts.c"));
};

TEST_P(ConditionalHaltTest, ConditionsAndSkipCountsDecideTheHalt) {
  ASSERT_TRUE(OpenProject(WriteProject(TestSupport::ProgramPath("condhalts", "cm3", "O0", 5))));
  ASSERT_TRUE(SelectTarget(GetParam()));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  QString sError;
  const CSrcLoc Loc = BREAK_ParseSrcLoc(m_sPass, &sError);
  const QList<U64> aLine = BREAK_GetSrcLineAddrs(Loc);
  ASSERT_EQ(aLine.size(), 1) << sError.toStdString();
  const U64 Line = aLine[0];

  // The condition on the loop's local holds on the fourth pass (g_Pass holds the number
  // of the pass before); the local lives in the frame of the halt being decided.
  Type("Break.SetOnSrc " + m_sPass);
  Type(QStringLiteral("Break.Edit (\"%1\", \"i == 3\", 0, 0, \"\", \"\", \"\")").arg(m_sPass));
  ASSERT_TRUE(ContinueTo(Line)) << ConsoleText().toStdString();
  EXPECT_EQ(Pass(), 3u);
  EXPECT_EQ(Hits(Line), 4u);
  EXPECT_FALSE(ConsoleText().contains(QStringLiteral("could not be evaluated"))) << ConsoleText().toStdString();

  // A condition on the parameter of a function that the loop calls: the last halt was
  // in main, so the frame that the condition reads must be this halt's.
  Type("Break.ClearOnSrc " + m_sPass);
  const QString sTraced = QStringLiteral("condhalts.c:%1").arg(MarkLine("traced", "condhalts.c"));
  const QList<U64> aTraced = BREAK_GetSrcLineAddrs(BREAK_ParseSrcLoc(sTraced, &sError));
  ASSERT_EQ(aTraced.size(), 1);
  Type("Break.SetOnSrc " + sTraced);
  Type(QStringLiteral("Break.Edit (\"%1\", \"x == 5\", 0, 0, \"\", \"\", \"\")").arg(sTraced));
  ASSERT_TRUE(ContinueTo(aTraced[0])) << ConsoleText().toStdString();
  EXPECT_EQ(Pass(), 6u);
  EXPECT_EQ(Hits(aTraced[0]), 3u);  // passes 4, 5 and 6 (x is 3, 4 and 5)
  Type("Break.ClearOnSrc " + sTraced);

  // Skip count 2 without reload: hits 1 and 2 run on, every later one halts.
  SetPassBreakpoint();
  Type(QStringLiteral("Break.Edit (\"%1\", \"\", 0, 2, \"\", \"\", \"\")").arg(m_sPass));
  ASSERT_TRUE(ContinueTo(Line));
  EXPECT_EQ(Pass(), 8u);
  EXPECT_EQ(Hits(Line), 3u);
  ASSERT_TRUE(ContinueTo(Line));
  EXPECT_EQ(Pass(), 9u);

  // With reload, set in the properties dialog: hits 3, 6 and 9 halt.
  SetPassBreakpoint();
  CBreakpointWindow* pWindow = CBreakpointWindow::GetInstance();
  pWindow->SelectSrcLoc(Loc);
  GuiTest::OnModal<CBreakpointDialog>([](CBreakpointDialog* p) {
    p->lineEditSkipCount->setText(QStringLiteral("2"));
    p->checkBoxReloadSkip->setChecked(true);
    p->buttonBox->button(QDialogButtonBox::Ok)->click();
  });
  pWindow->OnActionEditDialogTriggeredBP();
  ASSERT_TRUE(BREAK_GetBreakpointBySrcLoc(Loc).Cond.DoReloadSkip);
  for (const U32 Expected : {12u, 15u, 18u}) {
    ASSERT_TRUE(ContinueTo(Line));
    EXPECT_EQ(Pass(), Expected);
  }
  EXPECT_EQ(Hits(Line), 9u);

  // A condition that does not evaluate lets the program run on, with its warning.
  SetPassBreakpoint();
  Type(QStringLiteral("Break.Edit (\"%1\", \"no_such_thing == 1\", 0, 0, \"\", \"\", \"\")").arg(m_sPass));
  const QString sAfter = QStringLiteral("condhalts.c:%1").arg(MarkLine("after", "condhalts.c"));
  const QList<U64> aAfter = BREAK_GetSrcLineAddrs(BREAK_ParseSrcLoc(sAfter, &sError));
  ASSERT_FALSE(aAfter.isEmpty());
  Type("Break.SetOnSrc " + sAfter);
  ASSERT_TRUE(ContinueTo(aAfter[0])) << std::hex << CDevice::GetInstance()->GetPC() << " " << aAfter[0] << " "
                                      << Line << " pass " << std::dec << Pass() << " hits " << Hits(Line);
  EXPECT_EQ(Pass(), 40u);
  EXPECT_EQ(Hits(Line), 21u);  // passes 20 to 40
  EXPECT_TRUE(ConsoleText().contains(QStringLiteral("Breakpoint condition \"no_such_thing == 1\" could not be evaluated")))
      << ConsoleText().toStdString();
}

// Break.Set on a symbol, an address and a source line halts there, the window's row
// shows the hit, and once cleared the program runs on to its end.
TEST_P(ConditionalHaltTest, BreakpointsOnASymbolAnAddressAndALineHaltAndClearedRunOn) {
  ASSERT_TRUE(OpenProject(WriteProject(TestSupport::ProgramPath("condhalts", "cm3", "O0", 5))));
  ASSERT_TRUE(SelectTarget(GetParam()));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  CBreakpointsDataModel* pModel = CBreakpointWindow::GetInstance()->GetBreakpointsModel();
  // The hit count of the row of an address, top-level or derived from a source line.
  const auto RowHits = [&](U64 Addr) -> U64 {
    for (const auto& p : pModel->GetRows()) {
      if (p->Kind == BIK_ADDR_BP && p->Id == Addr) return pModel->GetBreakpoint(pModel->IndexOf(p.get())).HitCount;
      for (const auto& c : p->Children) {
        if (c->Id == Addr) return BREAK_GetBreakpointByAddr(Addr).HitCount;  // the derived record
      }
    }
    return 0;
  };
  QString sError;
  const CSrcLoc PassLoc = BREAK_ParseSrcLoc(m_sPass, &sError);
  const QList<U64> aPass = BREAK_GetSrcLineAddrs(PassLoc);
  ASSERT_EQ(aPass.size(), 1) << sError.toStdString();
  const U64 Traced = EXPR_Evaluate("Traced").GetAddress() & ~1ull;
  const QString sAfter = QStringLiteral("condhalts.c:%1").arg(MarkLine("after", "condhalts.c"));
  const QList<U64> aAfter = BREAK_GetSrcLineAddrs(BREAK_ParseSrcLoc(sAfter, &sError));
  ASSERT_FALSE(aAfter.isEmpty());
  const QString sAfterAddr = QStringLiteral("0x%1").arg(aAfter[0], 0, 16);

  Type("Break.Set Traced");
  ASSERT_TRUE(ContinueTo(Traced)) << ConsoleText().toStdString();
  EXPECT_TRUE(PumpUntil([&] { return RowHits(Traced) == 1; }, 5000));
  Type("Break.Clear Traced");
  Type("Break.SetOnSrc " + m_sPass);
  ASSERT_TRUE(ContinueTo(aPass[0]));
  EXPECT_EQ(Pass(), 1u);
  EXPECT_TRUE(PumpUntil([&] { return RowHits(aPass[0]) == 1; }, 5000));
  Type("Break.ClearOnSrc " + m_sPass);
  // Cleared, the loop's forty passes run through to the breakpoint on the address after it.
  Type("Break.Set " + sAfterAddr);
  ASSERT_TRUE(ContinueTo(aAfter[0]));
  EXPECT_EQ(Pass(), 40u);
  EXPECT_TRUE(PumpUntil([&] { return RowHits(aAfter[0]) == 1; }, 5000));
  Type("Break.Clear " + sAfterAddr);
  for (const U64 a : {Traced, aPass[0], aAfter[0]}) {
    EXPECT_TRUE(PumpUntil([a] { return !BREAK_GetBreakpointByAddr(a).IsValid(); }, 5000)) << std::hex << a;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, ConditionalHaltTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                           return std::string(Info.param ? "Qemu" : "Emulated");
                         });

}  // namespace
}  // namespace MainWindowTesting
