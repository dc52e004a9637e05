// The demo debugged in the main window, on the emulated target and on QEMU: a watched
// counter with a refresh rate follows the running program (on QEMU only while the user
// allows emulated background access), the Functions window's Set Breakpoint halts the
// program, and Watch.Quick opens the Quick Watch dialog.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "SessionFixture.h"
#include "base/SysVars.h"
#include "base/Timer.h"
#include "debuginfo/SymbolLookup.h"
#include "expr/ExprEval.h"
#include "platform/probe/ProbeApi.h"
#include "target/DeviceEventListener.h"
#include "views/functions/FunctionsWindow.h"
#include "views/symbols/QuickWatchDialog.h"
#include "views/symbols/WatchWindow.h"

using namespace MainWindowTesting;

namespace {

// Counts the halts the windows hear.
struct CHaltCounter : CDeviceEventListener {
  void OnDeviceHaltDone(U64, HALT_REASONS) override { ++Halts; }
  int Halts = 0;
};

class LiveWatchTest : public SessionTest, public ::testing::WithParamInterface<bool> {
protected:
  void TearDown() override {
    SYSVAR_SetValue(&SysVarTable[VAR_ALLOW_BMA_EMULATION], 0, false);
    SessionTest::TearDown();
  }
  void Shot(const char* sName, QWidget* pWidget = nullptr) {
    const QString sDir = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
    if (!sDir.isEmpty()) {
      QTest::qWait(300);
      (pWidget ? pWidget : m_pMain)->grab().save(sDir + QLatin1Char('/') + QLatin1String(sName) + QStringLiteral(".png"));
    }
  }
  void Type(const QString& sLine) {
    m_pMain->GetConsoleWindow()->ExecuteCommand(sLine);
    PumpUntil([] { return false; }, 30);
  }
  template <class T>
  T* Window(const char* sName) {
    CWindow* pWindow = m_pMain->FindWindowByName(QLatin1String(sName), false);
    m_pMain->ShowDebugWindow(pWindow, false);
    PumpUntil([] { return false; }, 30);
    return qobject_cast<T*>(pWindow);
  }
  U64 TickValue(CWatchWindow* w) {
    const CSymbol* p = w->GetSymbol(w->GetIndexOf(QStringLiteral("g_Status.Tick"), Qt::CaseSensitive));
    bool Ok = false;
    const U64 v = p ? p->GetValueUnsigned(&Ok, false) : 0;
    return Ok ? v : ~0ull;
  }
  // The distinct values the row took while the target ran for the time given.
  int NewValuesWhileRunning(CWatchWindow* w, int Ms) {
    QSet<U64> Seen;
    const U64 First = TickValue(w);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < Ms) {
      PumpUntil([] { return false; }, 5);
      if (TickValue(w) != First) Seen.insert(TickValue(w));
    }
    return static_cast<int>(Seen.size());
  }
  U64 HitCountSum() {
    U64 n = 0;
    for (int i = 0; i < DEVICE_MAX_BPS; ++i) {
      if (const BP* p = CDevice::GetInstance()->BpListGet(i)) n += p->HitCnt;
    }
    return n;
  }
};

TEST_P(LiveWatchTest, ARatedCounterFollowsTheRunningDemo) {
  const bool IsQemu = GetParam();
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(IsQemu));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  CDevice* pDevice = CDevice::GetInstance();
  EXPECT_EQ(pDevice->GetCapability(DEVICE_CAP_BMA), IsQemu ? 2 : 1);
  auto* pWatch = Window<CWatchWindow>("Watched Data");
  ASSERT_NE(pWatch, nullptr);
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"g_Status.Tick\");"));
  Type(QStringLiteral("Edit.RefreshRate (\"g_Status.Tick\", 5);"));
  const QModelIndex Row = pWatch->GetIndexOf(QStringLiteral("g_Status.Tick"), Qt::CaseSensitive);
  ASSERT_TRUE(Row.isValid());
  EXPECT_EQ(pWatch->GetWatchModel()->data(Row.siblingAtColumn(SYMCOL_REFRESH)).toString(), QStringLiteral("5 Hz"));
  // A breakpoint that the loop never reaches: its hit count must stay.
  const U64 Never = EXPR_Evaluate(QStringLiteral("Motor_StateName")).GetAddress();
  if (Never != ~0ull) {
    pDevice->SetBreakpointAsync(Never & ~1ull, BP_STATE_ON, BP_TYPE_ANY);
    PumpUntil([&] { return pDevice->BpListFind(Never & ~1ull) >= 0; });
  }
  const U64 Hits = HitCountSum();
  CHaltCounter Halts;
  m_pMain->Form().actionDebugContinue->trigger();
  ASSERT_TRUE(PumpUntil([&] { return !pDevice->IsHaltedPublished(); }));
  if (IsQemu) {
    // Emulated access not allowed: the rate is kept but nothing is read while running.
    EXPECT_FALSE(pWatch->TestFlag(WF_LIVE_ACCESS));
    EXPECT_EQ(NewValuesWhileRunning(pWatch, 1000), 0);
    EXPECT_TRUE(pWatch->IsBackgrMemAccRequired());
    Type(QStringLiteral("Edit.SysVar (VAR_ALLOW_BMA_EMULATION, 1);"));
    ASSERT_TRUE(PumpUntil([&] { return pWatch->TestFlag(WF_LIVE_ACCESS); })) << ConsoleText().toStdString();
  }
  const U64 Cycles0 = IsQemu ? 0 : VEZOVUZE_GetCycleCount();
  const int NewValues = NewValuesWhileRunning(pWatch, 2000);
  std::printf("%s: %d new values in 2 s at 5 Hz\n", IsQemu ? "QEMU" : "emulated", NewValues);
  EXPECT_GE(NewValues, 5);
  EXPECT_LE(NewValues, 11);
  if (!IsQemu) {
    EXPECT_GT(VEZOVUZE_GetCycleCount(), Cycles0);
  }
  EXPECT_TRUE(pWatch->GetLiveTimer()->isActive());
  EXPECT_FALSE(pDevice->IsHaltedPublished());
  EXPECT_EQ(Halts.Halts, 0);
  EXPECT_EQ(HitCountSum(), Hits);
  if (!IsQemu) Shot("s13b-watched-data-running");
  m_pMain->Form().actionDebugHalt->trigger();
  ASSERT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished(); }));
  PumpUntil([] { return false; }, 200);
  EXPECT_FALSE(pWatch->GetLiveTimer()->isActive());
  if (Never != ~0ull) pDevice->ClearBreakpointAsync(Never & ~1ull);
}

INSTANTIATE_TEST_SUITE_P(Targets, LiveWatchTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                           return Info.param ? std::string("Qemu") : std::string("Emulated");
                         });

class FunctionsAndQuickWatchTest : public LiveWatchTest {};

TEST_F(FunctionsAndQuickWatchTest, SetBreakpointHaltsAndQuickWatchOpens) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(false));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  CDevice* pDevice = CDevice::GetInstance();
  auto* pFuncs = Window<CFunctionsWindow>("Functions");
  ASSERT_NE(pFuncs, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pFuncs->GetFunctionsModel()->rowCount() > 5; }));
  // The Set Breakpoint action on the row of a function the loop calls.
  const QList<FUNC_ITEM>& Items = pFuncs->GetFunctionsModel()->GetItems();
  int Row = -1;
  for (int i = 0; i < Items.size(); ++i) {
    if (Items[i].Name == QLatin1String("Motor_Step")) Row = i;
  }
  ASSERT_GE(Row, 0);
  const U64 Start = Items[Row].Addr;
  const U64 End = Start + Items[Row].Size;
  pFuncs->SetCurrentItem(pFuncs->MapFromSource(pFuncs->GetFunctionsModel()->index(Row, 0)));
  pFuncs->UpdateActionStates();
  ASSERT_TRUE(pFuncs->GetActionSetBp()->isVisible());
  pFuncs->GetActionSetBp()->trigger();
  ASSERT_TRUE(PumpUntil([&] { return pFuncs->GetFunctionsModel()->GetItems()[Row].HasBreakpoint; }))
      << ConsoleText().toStdString();
  Shot("s13b-functions");
  CHaltCounter Halts;
  m_pMain->Form().actionDebugContinue->trigger();
  ASSERT_TRUE(PumpUntil([&] { return Halts.Halts > 0 && pDevice->IsHaltedPublished(); }));
  EXPECT_GE(pDevice->GetPC(), Start);
  EXPECT_LT(pDevice->GetPC(), End);
  // Clear Breakpoint(s) removes it again.
  pFuncs->UpdateActionStates();
  ASSERT_TRUE(pFuncs->GetActionClearAllBp()->isVisible());
  pFuncs->GetActionClearAllBp()->trigger();
  ASSERT_TRUE(PumpUntil([&] { return !pFuncs->GetFunctionsModel()->GetItems()[Row].HasBreakpoint; }));

  // Watch.Quick opens the dialog modally with the command's expression.
  QString sShown;
  QTimer::singleShot(500, [&] {
    auto* pDialog = m_pMain->findChild<CQuickWatchDialog*>();
    if (pDialog == nullptr) return;
    PumpUntil([] { return false; }, 300);
    sShown = pDialog->GetExpressionBox()->currentText();
    Shot("s13b-quick-watch", pDialog);
    pDialog->accept();
  });
  Type(QStringLiteral("Watch.Quick (\"g_Status\");"));
  EXPECT_EQ(sShown, QStringLiteral("g_Status"));
  EXPECT_EQ(m_pMain->findChild<CQuickWatchDialog*>(), nullptr);
}

}  // namespace
