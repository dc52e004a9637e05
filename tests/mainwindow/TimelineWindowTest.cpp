// The Timeline window in the main window as the program builds it: its model's
// conversions and zoom rules, the feeding in ticks of 500,000 PCs, the demo traced on the
// emulated target with main's callees nested as the call-trace engine rebuilt them, and
// the cursor and time references in step with the Instruction Trace window.

#include <gtest/gtest.h>

#include <QSlider>

#include "SessionFixture.h"
#include "debuginfo/SymbolAddresses.h"
#include "gui/DockWindow.h"
#include "target/CoreProgram.h"
#include "views/trace/InstrTraceWindow.h"
#include "views/trace/TimelineWindow.h"

namespace MainWindowTesting {
namespace {

class TimelineWindowTest : public SessionTest {
 protected:
  void TearDown() override {
    SYSVAR_ResetToDefault(VAR_TRACE_SOURCE);
    SYSVAR_ResetToDefault(PREF_TIMESTAMP_FORMAT);
    ITRACE_Clear();
    SessionTest::TearDown();
  }
  template <class T>
  T* Show(const char* sAction, const char* sName) {
    Action(sAction)->trigger();
    auto* p = qobject_cast<T*>(m_pMain->FindWindowByName(QLatin1String(sName), false));
    EXPECT_NE(p, nullptr);
    PumpUntil([p] { return p->IsVisible(); });
    return p;
  }
};

TEST_F(TimelineWindowTest, ConversionsZoomAndFeedingTicks) {
  SYSVAR_SetValue(&SysVarTable[PREF_TIMESTAMP_FORMAT], 1, false);
  CTimelineWindow* t = Show<CTimelineWindow>("actionWindowShowTimeline", "Timeline");
  ASSERT_TRUE(t->IsVisible());
  // 1,200,000 PCs with a timestamp every instruction's 100 cycles: three ticks.
  std::vector<U64> aPCs(1200000, 0x1000);
  std::vector<TRILO_STRACE_TIMESTAMP_INFO> aStamps = {{120000000, 0, 0}, {0, 1200000, 0}};
  ITRACE_AddTimestamps(2, aStamps.data());
  ITRACE_AppendPCs(aPCs.size(), aPCs.data());
  ITRACE_UpdateRates();
  t->Clear();
  t->Update(0, 0);  // as after a halt: the work timer goes on by itself
  std::vector<U64> aConsumed;
  ASSERT_TRUE(PumpUntil([&] {
    if (aConsumed.empty() || aConsumed.back() != t->GetNumConsumed()) aConsumed.push_back(t->GetNumConsumed());
    return t->GetNumConsumed() == 1200000;
  }));
  EXPECT_EQ(aConsumed, (std::vector<U64>{500000, 1000000, 1200000}));
  EXPECT_EQ(t->GetNumProcessed(), 1200000u);
  // Instruction Count: a position is its own scene x; the round trip holds in every format.
  for (int Format : {1, 2, 3}) {
    t->SetTimeFormat(Format);
    for (double p : {0.5, 1000.0, 599999.5, 1199998.5}) {
      EXPECT_NEAR(t->SceneXToPosition(t->PositionToSceneX(p)), p, 1e-3) << Format << " " << p;
    }
  }
  t->SetTimeFormat(2);
  EXPECT_NEAR(t->PositionToSceneX(0), 100, 1e-6);  // the oldest instruction's cycles
  EXPECT_NEAR(t->PositionToSceneX(1199999), 120000000, 1e-6);  // the newest's
  // Zoom: the division grows by e^0.56 a step, never past either end of the slider.
  t->SetTimeFormat(1);
  QSlider* pSlider = t->GetDivSlider();
  pSlider->setValue(pSlider->minimum());
  EXPECT_DOUBLE_EQ(t->GetDivSize(), 1);
  QMetaObject::invokeMethod(t, "OnActionZoomInTriggered");
  EXPECT_DOUBLE_EQ(t->GetDivSize(), 1);
  QMetaObject::invokeMethod(t, "OnActionZoomOutTriggered");
  EXPECT_NEAR(t->GetDivSize(), std::exp(0.56), 1e-6);
  EXPECT_DOUBLE_EQ(t->GetUnitsPerPixel(), t->GetDivSize() / 50);
  pSlider->setValue(pSlider->maximum());
  const double Max = t->GetDivSize();
  QMetaObject::invokeMethod(t, "OnActionZoomOutTriggered");
  EXPECT_DOUBLE_EQ(t->GetDivSize(), Max);
  t->FitScale(1e30);  // beyond the largest division: the largest
  EXPECT_DOUBLE_EQ(t->GetDivSize(), Max);
  // The cursor is clamped half a unit inside the scene; the newest instruction has index 1.
  t->SetCursor(1e12, false, false);
  EXPECT_DOUBLE_EQ(t->GetCursorX(), t->GetSceneRect().right() - 0.5);
  EXPECT_EQ(t->GetCursorInstIdx(), 0);  // the current PC's entry
  t->SetCursor(t->PositionToSceneX(1199999.5), false, false);  // the newest traced instruction
  EXPECT_EQ(t->GetCursorInstIdx(), 1);
  t->SetCursor(t->PositionToSceneX(1199998.5), false, false);
  EXPECT_EQ(t->GetCursorInstIdx(), 2);
}

TEST_F(TimelineWindowTest, DemoTraceNestsMainsCalleesAndFollowsTheTraceWindow) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_SOURCE], 2, false);
  SYSVAR_SetValue(&SysVarTable[PREF_TIMESTAMP_FORMAT], 1, false);
  CInstrTraceWindow* pTrace = Show<CInstrTraceWindow>("actionWindowShowInstTrace", "Instruction Trace");
  CTimelineWindow* t = Show<CTimelineWindow>("actionWindowShowTimeline", "Timeline");
  ASSERT_TRUE(SelectTarget(false));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  Settle();
  // From main to the return of the loop's first call of Report.
  U64 After = 0;
  {
    ELFWRAP_LOCK();
    const U64 Main = ELFWRAP_GetSymAddrRange(FindFunc(QStringLiteral("main"))).Start;
    const U64 Report = ELFWRAP_GetSymAddrRange(FindFunc(QStringLiteral("Report"))).Start;
    for (U64 a = Main; a < Main + 0x100 && After == 0;) {
      INST_INFO Info{};
      ASSERT_GE(CORE_GetInstInfoEx(a, &Info), 0);
      if ((Info.Flags & INST_FLAG_CALL) && (Info.Target & ~1ull) == Report) After = a + Info.Length;
      a += Info.Length ? Info.Length : 2;
    }
  }
  ASSERT_NE(After, 0u);
  CDevice::GetInstance()->RunToAsync(After);
  ASSERT_TRUE(PumpUntil([&] { return CDevice::GetInstance()->GetPC() == After && CDevice::GetInstance()->IsHaltedPublished(); }));
  ASSERT_TRUE(PumpUntil([&] {
    return ITRACE_GetNumPCs() > 0 && t->GetNumConsumed() == ITRACE_GetNumPCs() && !pTrace->GetBlocks().empty() &&
           pTrace->GetBlocks()[0].PCs[0] == After;
  }));
  Settle();
  // main spans the trace at level 0; its callees lie one level up in call order.
  ASSERT_EQ(CALLTRACE_GetRecordCount(0), 1u);
  CALLTRACE_FRAME Main{};
  ASSERT_EQ(CALLTRACE_GetRecord(0, 0, &Main), 0);
  EXPECT_EQ(t->GetFunctionName(Main.FuncIdx), QStringLiteral("main"));
  QStringList aCallees;
  for (U64 i = 0; i < CALLTRACE_GetRecordCount(1); i++) {
    CALLTRACE_FRAME r{};
    ASSERT_EQ(CALLTRACE_GetRecord(1, i, &r), 0);
    aCallees << t->GetFunctionName(r.FuncIdx);
    EXPECT_GE(r.Start, Main.Start);
    EXPECT_LE(r.End, Main.End);
    // The window finds the same record at the record's middle.
    CALLTRACE_FRAME Found{};
    EXPECT_GE(t->FindBlockAt(1, t->PositionToSceneX((r.Start + r.End) / 2.0), &Found), 0);
    EXPECT_EQ(Found.Start, r.Start);
    EXPECT_EQ(Found.End, r.End);
  }
  EXPECT_EQ(aCallees.first(), QStringLiteral("Motor_Init"));
  EXPECT_TRUE(aCallees.contains(QStringLiteral("Stats_Init")));
  EXPECT_EQ(aCallees.last(), QStringLiteral("Report"));
  // Report calls Stats_Average and Stats_Spread: two levels above main.
  EXPECT_GE(CALLTRACE_GetRecordCount(2), 2u);
  // Motor_Init runs once: no next execution after it. The first record on level 2 has no
  // earlier execution and is the next one from the start of the trace.
  CALLTRACE_FRAME First{};
  ASSERT_EQ(CALLTRACE_GetRecord(1, 0, &First), 0);
  CALLTRACE_FRAME Next{};
  EXPECT_FALSE(t->FindNextExecution(t->PositionToSceneX(static_cast<double>(First.End)), First.FuncIdx, &Next));
  CALLTRACE_FRAME Leaf{};
  ASSERT_EQ(CALLTRACE_GetRecord(2, 0, &Leaf), 0);
  CALLTRACE_FRAME Prev{};
  EXPECT_FALSE(t->FindPrevExecution(t->PositionToSceneX(static_cast<double>(Leaf.Start)), Leaf.FuncIdx, &Prev));
  ASSERT_TRUE(t->FindNextExecution(t->PositionToSceneX(0), Leaf.FuncIdx, &Next));
  EXPECT_EQ(Next.Start, Leaf.Start);

  // A row selected in the trace window moves the timeline's cursor there, and back.
  const CItem Item = pTrace->GetItemOfEntry(40);
  pTrace->SelectItem(Item);
  PumpUntil([] { return false; }, 50);
  EXPECT_EQ(t->GetCursorInstIdx(), 40);
  t->SetCursor(t->PositionToSceneX(static_cast<double>(t->GetNumProcessed()) - 25 + 0.5), true, true);
  PumpUntil([] { return false; }, 50);
  EXPECT_EQ(pTrace->GetSelectedEntry(), 25);
  // A reference set in the timeline is the trace window's too.
  QTest::keyClick(t->GetCanvas(), Qt::Key_R);
  U32 Flags = 0;
  EXPECT_EQ(pTrace->GetTimeStampDisplayStr(24, false, Flags), QStringLiteral("** REF **"));
  EXPECT_EQ(pTrace->GetTimeStampDisplayStr(30, false, Flags), QStringLiteral("6"));
  QMetaObject::invokeMethod(pTrace, "OnActionClearAllTimeRefs");
  EXPECT_EQ(ITRACE_Store.TimeRefs.Count, 0u);
  QMetaObject::invokeMethod(t, "OnActionFitWidthTriggered");
  t->GetDock()->resize(1200, 300);
  Shot("timeline_window", m_pMain);
}

TEST(TimelineSwitchAddrs, SymbolsNumbersAndPluginCountsAreClamped) {
  CALLTRACE_SWITCH_ADDRS a{};
  QStringList aSymbols;
  for (int i = 0; i < 150; i++) aSymbols << QStringLiteral("0x%1").arg(0x1000 + 2 * i, 0, 16);
  TIMELINE_FillSwitchAddrs(aSymbols, &a);
  EXPECT_EQ(a.NumOtherAddrs, 100u);
  EXPECT_EQ(a.aOtherAddrs[0], 0x1000u);
  EXPECT_EQ(a.NumFuncAddrs, 0u);
  // Without symbols the plug-in is asked; a count beyond its record's room is cut.
  TIMELINE_RTOS_HOOKS Hooks;
  Hooks.pfGetContextSwitchInfo = [](U32* pCount, U32* paAddrs) {
    *pCount = 500;
    for (U32 i = 0; i < TIMELINE_PLUGIN_MAX_ADDRS; i++) paAddrs[i] = 0x2000 + 4 * i;
    return 0;
  };
  TIMELINE_SetRtosHooks(Hooks);
  TIMELINE_FillSwitchAddrs({}, &a);
  EXPECT_EQ(a.NumFuncAddrs, TIMELINE_PLUGIN_MAX_ADDRS);
  EXPECT_EQ(a.aFuncAddrs[18], 0x2000u + 4 * 18);
  Hooks.pfGetScriptSwitchAddrs = [](std::vector<U64>* p) {
    p->assign(250, 0x3000);
    return 0;
  };
  TIMELINE_SetRtosHooks(Hooks);
  TIMELINE_FillSwitchAddrs({}, &a);
  EXPECT_EQ(a.NumFuncAddrs, 100u);
  EXPECT_EQ(a.aFuncAddrs[99], 0x3000u);
  TIMELINE_SetRtosHooks(TIMELINE_RTOS_HOOKS{});
}

}  // namespace
}  // namespace MainWindowTesting
