// The Timeline window in the main window as the program builds it: its model's
// conversions and zoom rules, the feeding in ticks of 500,000 PCs, the demo traced on the
// emulated target with main's callees nested as the call-trace engine rebuilt them, and
// the cursor and time references in step with the Instruction Trace window.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QToolBar>
#include <QWheelEvent>

#include <algorithm>

#include "GdbStepiTrace.h"
#include "SessionFixture.h"
#include "commands/ActionRegistry.h"
#include "target/DeviceEventListener.h"
#include "target/DeviceEvents.h"
#include "debuginfo/SymbolAddresses.h"
#include "gui/BacktraceSelection.h"
#include "gui/DockWindow.h"
#include "gui/Theme.h"
#include "gui/ToolTip.h"
#include "project/UserFile.h"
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
    SYSVAR_ResetToDefault(PREF_TIMELINE_TOOLTIPS);
    SYSVAR_ResetToDefault(PREF_CALLSTACK_LAYOUT);
    SYSVAR_ResetToDefault(VAR_TRACE_MAX_INST_CNT);
    ITRACE_Clear();
    SessionTest::TearDown();
  }
  void TraceDemo(CInstrTraceWindow** ppTrace, CTimelineWindow** ppTimeline, bool IsWide = false) {
    TraceRun(DemoProgram(), "Report", ppTrace, ppTimeline, IsWide);
  }
  void TraceRun(const QString& sProgram, const char* sCallee, CInstrTraceWindow** ppTrace, CTimelineWindow** ppTimeline,
                bool IsWide);
  // A mouse move over the widget with the buttons held, as the window system delivers it.
  static void MoveMouse(QWidget* w, QPoint Pos, Qt::MouseButtons Buttons = Qt::NoButton) {
    QMouseEvent e(QEvent::MouseMove, QPointF(Pos), QPointF(w->mapToGlobal(Pos)), Qt::NoButton, Buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
  static bool IsNear(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
  }
  // Runs the popup menu that Open opens: once the platform has activated the menu (see
  // IsPopupActivated), Act reads it, then it closes.
  static void RunMenu(const std::function<void()>& Open, const std::function<void(QMenu*)>& Act) {
    QObject Guard;  // ends the polling with the call
    QElapsedTimer Waited;
    Waited.start();
    std::function<void()> Poll = [&] {
      auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!IsPopupActivated(pMenu) && Waited.elapsed() < 5000) {
        QTimer::singleShot(10, &Guard, Poll);
        return;
      }
      ASSERT_NE(pMenu, nullptr);
      Act(pMenu);
      if (QApplication::activePopupWidget()) QApplication::activePopupWidget()->close();
    };
    QTimer::singleShot(10, &Guard, Poll);
    Open();
    PumpUntil([&] { return QApplication::activePopupWidget() == nullptr; }, 2000);
  }
  // Runs the menu that the call opens and chooses its entry (in a submenu when named).
  static void ChooseFromMenu(const QString& sSubmenu, const QString& sEntry, const std::function<void()>& Open) {
    bool IsChosen = false;
    RunMenu(Open, [&](QMenu* pMenu) {
      for (QAction* a : pMenu->actions()) {
        if (!sSubmenu.isEmpty() && a->text() == sSubmenu && a->menu()) pMenu = a->menu();
      }
      for (QAction* a : pMenu->actions()) {
        if (a->text() == sEntry) {
          a->trigger();
          IsChosen = true;
        }
      }
    });
    EXPECT_TRUE(IsChosen) << sEntry.toStdString();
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

  // A trace without time stamps keeps its proportions in Cycles and Time: one instruction's
  // average cycles (1 while unknown) an instruction.
  ITRACE_Clear();
  ITRACE_AppendPCs(1000, aPCs.data());
  ITRACE_UpdateRates();
  t->Clear();
  t->Update(0, 0);
  ASSERT_TRUE(PumpUntil([&] { return t->GetNumConsumed() == 1000; }));
  for (int Format : {2, 3}) {
    t->SetTimeFormat(Format);
    const double Unit = t->InstCountToUnits(1);
    EXPECT_GT(Unit, 0) << Format;
    EXPECT_NEAR(t->PositionToSceneX(999) - t->PositionToSceneX(0), 999 * Unit, 1e-6) << Format;
    EXPECT_NEAR(t->GetSceneRect().width(), t->InstCountToUnits(static_cast<double>(t->GetNumProcessed()) + 1), 1e-6)
        << Format;
    for (double p : {0.5, 500.0, 998.5}) {
      EXPECT_NEAR(t->SceneXToPosition(t->PositionToSceneX(p)), p, 1e-6) << Format << " " << p;
    }
    t->SetCursor(t->PositionToSceneX(998.5), false, false);
    EXPECT_EQ(t->GetCursorInstIdx(), 2) << Format;
  }
}

// The program traced on the emulated target from main to the return of main's first call
// of the callee (Report in the demo), fed into the timeline; null on failure.
void TimelineWindowTest::TraceRun(const QString& sProgram, const char* sCallee, CInstrTraceWindow** ppTrace,
                                  CTimelineWindow** ppTimeline, bool IsWide) {
  ASSERT_TRUE(OpenProject(WriteProject(sProgram)));
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_SOURCE], 2, false);
  SYSVAR_SetValue(&SysVarTable[PREF_TIMESTAMP_FORMAT], 1, false);
  CInstrTraceWindow* pTrace = Show<CInstrTraceWindow>("actionWindowShowInstTrace", "Instruction Trace");
  CTimelineWindow* t = Show<CTimelineWindow>("actionWindowShowTimeline", "Timeline");
  ASSERT_TRUE(SelectTarget(false));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  Settle();
  // From main to the return of its first call of the callee.
  U64 After = 0;
  {
    ELFWRAP_LOCK();
    const U64 Main = ELFWRAP_GetSymAddrRange(FindFunc(QStringLiteral("main"))).Start;
    const U64 Callee = ELFWRAP_GetSymAddrRange(FindFunc(QLatin1String(sCallee))).Start;
    for (U64 a = Main; a < Main + 0x100 && After == 0;) {
      INST_INFO Info{};
      ASSERT_GE(CORE_GetInstInfoEx(a, &Info), 0);
      if ((Info.Flags & INST_FLAG_CALL) && (Info.Target & ~1ull) == Callee) After = a + Info.Length;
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
  *ppTrace = pTrace;
  *ppTimeline = t;
  if (!IsWide) return;
  // A wide timeline in the active main window, fitted to the trace.
  QWidget* c = t->GetCanvas();
  m_pMain->resize(1600, 1000);
  m_pMain->resizeDocks({t->GetDock()}, {1100}, Qt::Horizontal);
  ASSERT_TRUE(PumpUntil([c] { return c->width() > 600; }, 5000)) << c->width();
  m_pMain->activateWindow();
  ASSERT_TRUE(PumpUntil([] { return QApplication::activeWindow() != nullptr; }, 5000));
  Settle();
  QMetaObject::invokeMethod(t, "OnActionFitWidthTriggered");
}

TEST_F(TimelineWindowTest, DemoTraceNestsMainsCalleesAndFollowsTheTraceWindow) {
  CInstrTraceWindow* pTrace = nullptr;
  CTimelineWindow* t = nullptr;
  TraceDemo(&pTrace, &t);
  if (HasFatalFailure()) return;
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

// The information boxes, the cursor pin with its setting, the block tooltip, the rubber-band
// selection with Fit Selection and the instruction ticks, driven by mouse and menus.
TEST_F(TimelineWindowTest, BoxesPinTooltipSelectionAndTicks) {
  CInstrTraceWindow* pTrace = nullptr;
  CTimelineWindow* t = nullptr;
  TraceDemo(&pTrace, &t, true);
  if (HasFatalFailure()) return;
  QWidget* c = t->GetCanvas();
  const double N = static_cast<double>(t->GetNumProcessed());
  const auto Boxes = [&] {
    c->grab();
    return t->GetInfoBoxes();
  };
  // The cursor on the current PC: "PC" alone.
  t->SetCursor(1e12, false, false);
  std::vector<CTimelineWindow::INFO_BOX> b = Boxes();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].aValues, QStringList{QStringLiteral("PC")});
  // The preference "Tooltips" chooses the boxes (the Preferences dialog edits it by this
  // command too): "Only Hover Cursor" takes the cursor box away, "All" brings it back, each
  // painted at once.
  m_pMain->GetConsoleWindow()->ExecuteCommand(QStringLiteral("Edit.Preference PREF_TIMELINE_TOOLTIPS 2"));
  EXPECT_TRUE(PumpUntil([t] { return t->GetInfoBoxes().empty(); }, 5000));
  m_pMain->GetConsoleWindow()->ExecuteCommand(QStringLiteral("Edit.Preference PREF_TIMELINE_TOOLTIPS 7"));
  EXPECT_TRUE(PumpUntil([t] { return t->GetInfoBoxes().size() == 1; }, 5000));
  // Three references at entries 30, 60 and 90, the cursor at 45: its box lists them with
  // their distances; each reference has its own box with its time.
  c->setFocus();
  for (int Entry : {30, 60, 90}) {
    t->SetCursor(t->PositionToSceneX(N - Entry + 0.5), false, false);
    QTest::keyClick(c, Qt::Key_R);
  }
  ASSERT_EQ(ITRACE_Store.TimeRefs.Count, 3u);
  t->SetCursor(t->PositionToSceneX(N - 45 + 0.5), false, false);
  b = Boxes();
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(b[0].Kind, CTimelineWindow::kBoxCursor);
  EXPECT_EQ(b[0].aLabels, (QStringList{"Instruction", "REF-0", "REF-1", "REF-2"}));
  EXPECT_EQ(b[0].aValues, (QStringList{QString(QChar(0x2212)) + "45", "+15", QString(QChar(0x2212)) + "15",
                                       QString(QChar(0x2212)) + "45"}));
  // A third of an instruction past REF-0 the cursor is no instruction away from it: "+0",
  // never a negative zero.
  t->SetCursor(t->PositionToSceneX(N - 30 + 0.5) + 0.3, false, false);
  b = Boxes();
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(b[0].aValues.value(1), QStringLiteral("+0"));
  t->SetCursor(t->PositionToSceneX(N - 45 + 0.5), false, false);
  // The hover box at entry 50 adds the distance to the cursor; boxes never overlap.
  MoveMouse(c, QPoint(qRound(t->SceneXToPixel(t->PositionToSceneX(N - 50 + 0.5))), c->height() / 2));
  b = Boxes();
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(b[0].Kind, CTimelineWindow::kBoxHover);
  EXPECT_EQ(b[0].aLabels, (QStringList{"Instruction", "Cursor", "REF-0", "REF-1", "REF-2"}));
  EXPECT_EQ(b[0].aValues.mid(1, 2), (QStringList{"+5", "+20"}));
  for (size_t i = 0; i < b.size(); i++) {
    for (size_t j = i + 1; j < b.size(); j++) EXPECT_FALSE(b[i].Rect.intersects(b[j].Rect));
  }
  QMetaObject::invokeMethod(t, "OnActionClearAllTimeRefs");

  // The block tooltip: the mouse resting on a block names its function and its statistics.
  CALLTRACE_FRAME Block{};
  ASSERT_EQ(CALLTRACE_GetRecord(1, 0, &Block), 0);
  CToolTip::GetInstance()->Title.clear();
  MoveMouse(c, t->BlockRect(Block).center().toPoint());
  int Rounds = 0;
  EXPECT_TRUE(PumpUntil([&] {
    // A late layout pass that resizes the canvas stops the delay: the mouse moves again.
    if (++Rounds % 100 == 0) MoveMouse(c, t->BlockRect(Block).center().toPoint());
    return !CToolTip::GetInstance()->Title.isEmpty();
  }));
  EXPECT_EQ(CToolTip::GetInstance()->Title, t->GetFunctionName(Block.FuncIdx));
  const QString sTip = CToolTip::GetInstance()->GetTitleText() + QLatin1Char(' ') + CToolTip::GetInstance()->GetBodyText();
  EXPECT_TRUE(sTip.simplified().contains(QStringLiteral("%1 instructions executed").arg(Block.End - Block.Start)))
      << sTip.toStdString();
  CToolTip::GetInstance()->Dismiss();

  // Instruction ticks: zoomed to 50 pixels an instruction, the boundaries inside the block
  // are darker than its fill.
  t->SetDivisionSize(0);
  t->ScrollTo(t->PositionToSceneX(static_cast<double>(Block.Start) + 2), 0);
  const QImage Image = c->grab().toImage();
  const QRectF r = t->BlockRect(Block);
  const int y = static_cast<int>(r.top()) + 2;
  const int Tick = static_cast<int>(std::floor(t->SceneXToPixel(t->PositionToSceneX(static_cast<double>(Block.Start) + 1))));
  const QColor Fill = Image.pixelColor(Tick + 20, y);
  EXPECT_TRUE(IsNear(Image.pixelColor(Tick, y), Fill.darker(120)) || IsNear(Image.pixelColor(Tick + 1, y), Fill.darker(120)))
      << Fill.name().toStdString() << " " << Image.pixelColor(Tick, y).name().toStdString();

  // A right-button drag selects a band and opens no menu; the menu of a right click then
  // offers Fit Selection, which zooms the band to the canvas.
  QMetaObject::invokeMethod(t, "OnActionFitWidthTriggered");
  t->SetCursor(1e12, false, false);
  const double x0 = t->PixelToSceneX(200);
  const double x1 = t->PixelToSceneX(400);
  QTest::mousePress(c, Qt::RightButton, {}, QPoint(200, 40));
  MoveMouse(c, QPoint(300, 40), Qt::RightButton);
  MoveMouse(c, QPoint(399, 40), Qt::RightButton);
  QTest::mouseRelease(c, Qt::RightButton, {}, QPoint(399, 40));
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  ASSERT_TRUE(t->HasSelectionRect());
  EXPECT_EQ(t->GetSelectionRect().left(), 200);
  ChooseFromMenu(QString(), QStringLiteral("&Fit Selection"), [&] {
    QTest::mousePress(c, Qt::RightButton, {}, QPoint(300, 40));
    QTest::mouseRelease(c, Qt::RightButton, {}, QPoint(300, 40));
  });
  EXPECT_FALSE(t->HasSelectionRect());
  EXPECT_NEAR(t->PixelToSceneX(0), x0, (x1 - x0) * 0.01);
  EXPECT_NEAR(t->PixelToSceneX(c->width()), x1, (x1 - x0) * 0.01);

  // Cursor at center from the Cursor menu: the cursor stays under the middle of the canvas
  // while the view scrolls, and the setting keeps it.
  ChooseFromMenu(QStringLiteral("&Cursor"), QStringLiteral("Cursor at center"),
                 [&] { QTest::mouseClick(c, Qt::RightButton, {}, QPoint(300, 40)); });
  EXPECT_EQ(t->GetPinPercent(), 50);
  QMetaObject::invokeMethod(t, "OnActionFitWidthTriggered");
  for (double x : {0.3, 0.6}) {
    t->ScrollTo(t->GetSceneRect().left() + x * t->GetSceneRect().width());
    EXPECT_NEAR(t->SceneXToPixel(t->GetCursorX()), c->width() / 2.0, 1.5) << x;
  }
  USER_FILE_LINES Old;
  EXPECT_TRUE(t->GetUserSettingsLine(Old).contains(QStringLiteral("PinCursor=50")));
  t->ApplyUserSettings(QStringLiteral("PinCursor=20"));
  EXPECT_EQ(t->GetPinPercent(), 20);
  t->ApplyUserSettings(QStringLiteral("PinCursor=33"));  // no entry of the menu: movable
  EXPECT_EQ(t->GetPinPercent(), -1);
  Shot("timeline_boxes", m_pMain);
}

// The block under the cursor shows the back-trace position in its colour while another window
// has the focus; the timeline's own selection of that block wins while the timeline has it.
TEST_F(TimelineWindowTest, TheBlockUnderTheCursorShowsTheBacktracePosition) {
  CInstrTraceWindow* pTrace = nullptr;
  CTimelineWindow* t = nullptr;
  TraceDemo(&pTrace, &t, true);
  if (HasFatalFailure()) return;
  QWidget* c = t->GetCanvas();
  // Stats_Init, a leaf on level 1: a row in its middle, clicked in the focused trace window.
  CALLTRACE_FRAME Init{};
  for (U64 i = 0; i < CALLTRACE_GetRecordCount(1) && Init.End == 0; i++) {
    CALLTRACE_FRAME r{};
    ASSERT_EQ(CALLTRACE_GetRecord(1, i, &r), 0);
    if (t->GetFunctionName(r.FuncIdx) == QLatin1String("Stats_Init")) Init = r;
  }
  ASSERT_NE(Init.End, 0u);
  const I64 Entry = static_cast<I64>(t->GetNumProcessed()) - static_cast<I64>((Init.Start + Init.End) / 2);
  const CItem Item = pTrace->GetItemOfEntry(Entry);
  pTrace->ExpandBlock(Item.Block);
  pTrace->ScrollToItem(Item, 2);
  pTrace->GetCanvas()->setFocus();
  ASSERT_TRUE(PumpUntil([pTrace] { return pTrace->HasFocus(); }, 5000));
  pTrace->RepaintDirect();
  QTest::mouseClick(pTrace->GetCanvas(), Qt::LeftButton, Qt::NoModifier, pTrace->GetItemRect(Item).center());
  ASSERT_EQ(pTrace->GetSelectedEntry(), Entry);
  EXPECT_EQ(GUI_GetSelectedBacktrace(), Entry);
  EXPECT_EQ(t->GetCursorInstIdx(), Entry);
  const CALLTRACE_FRAME Cursor = t->GetCursorBlock();
  EXPECT_EQ(Cursor.Start, Init.Start);
  EXPECT_EQ(Cursor.End, Init.End);

  // The share of the block's pixels in a colour.
  const auto Share = [&](const QColor& Colour) {
    const QImage Image = c->grab().toImage();
    const QRect r = t->BlockRect(Init).toAlignedRect().adjusted(1, 1, -1, -1).intersected(Image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); y++) {
      for (int x = r.left(); x <= r.right(); x++) n += Image.pixel(x, y) == Colour.rgb();
    }
    return r.isEmpty() ? 0.0 : static_cast<double>(n) / (r.width() * r.height());
  };
  const QColor Backtrace = GUI_GetColor(COLOR_PC_BACKTRACE);
  const QColor Selection = GUI_GetSelectionColor(true);
  EXPECT_GT(Share(Backtrace), 0.4);
  // The focus in the timeline keeps the position and clears the timeline's selection with
  // the block under the cursor; Down and Up select main and then the block under the
  // cursor, which shows the selection.
  t->SelectBlock(Init);
  c->setFocus();
  ASSERT_TRUE(PumpUntil([&] { return t->HasFocus(); }, 5000));
  EXPECT_EQ(GUI_GetSelectedBacktrace(), Entry);
  EXPECT_EQ(t->GetSelectedBlock().End, 0u);
  EXPECT_EQ(t->GetCursorBlock().End, 0u);
  EXPECT_EQ(Share(Backtrace), 0.0);
  QTest::keyClick(c, Qt::Key_Down);
  QTest::keyClick(c, Qt::Key_Up);
  EXPECT_EQ(t->GetSelectedBlock().Start, Init.Start);
  EXPECT_GT(Share(Selection), 0.4);
  // The cursor one instruction on and back: the block under it is Init again.
  QTest::keyClick(c, Qt::Key_Right);
  QTest::keyClick(c, Qt::Key_Left);
  EXPECT_EQ(GUI_GetSelectedBacktrace(), Entry);
  EXPECT_EQ(t->GetCursorBlock().Start, Init.Start);
  EXPECT_EQ(Share(Backtrace), 0.0);
  // Back in the trace window the position is shown again.
  pTrace->GetCanvas()->setFocus();
  ASSERT_TRUE(PumpUntil([&] { return pTrace->HasFocus() && !t->HasFocus(); }, 5000));
  EXPECT_GT(Share(Backtrace), 0.4);
  // Escape sends the focus to the source window: the position ends, the cursor block is gone.
  QTest::keyClick(pTrace->GetCanvas(), Qt::Key_Escape);
  EXPECT_TRUE(PumpUntil([] { return GUI_GetSelectedBacktrace() < 0; }, 5000));
  EXPECT_EQ(t->GetCursorBlock().End, 0u);
  EXPECT_EQ(Share(Backtrace), 0.0);
}

// While the trace runs, the Timeline shows its canvas, also before its first instruction
// came in (after a reset with halt); it is empty again once the probe turns out unable
// to trace from the configured source, and once the target is disconnected.
TEST_F(TimelineWindowTest, AStartedTraceShowsTheCanvasWithOrWithoutInstructions) {
  CInstrTraceWindow* pTrace = nullptr;
  CTimelineWindow* t = nullptr;
  TraceDemo(&pTrace, &t);
  if (HasFatalFailure()) return;
  CDevice* pDevice = CDevice::GetInstance();
  // The empty window's text, then the canvas when it shows.
  const auto Shown = [t] {
    const QString s = t->GetEmptyWindowPanel()->isVisible() ? t->GetEmptyWindowLabel()->text() : QString();
    return t->GetCanvas()->isVisible() ? s + QStringLiteral("<canvas>") : s;
  };
  ASSERT_TRUE(pDevice->IsSimpleInstTraceStarted());
  EXPECT_EQ(Shown(), QStringLiteral("<canvas>"));
  // A start that failed for want of the trace buffer: what was processed goes.
  pDevice->SetCapability(4, 0);
  DEVEVT_Post(DEVEVT_CAPABILITY_CHANGED, 4, 0);
  EXPECT_TRUE(PumpUntil([&] { return Shown() == QLatin1String("No data"); })) << Shown().toStdString();
  EXPECT_EQ(t->GetNumConsumed(), 0u);
  pDevice->SetCapability(4, 1);
  // After a reset with halt the trace runs without an instruction yet: the canvas, on which
  // keys and the toolbar's actions change nothing.
  m_pMain->GetConsoleWindow()->ExecuteCommand(QStringLiteral("Debug.SetResetMode 0"));
  m_pMain->GetConsoleWindow()->ExecuteCommand(QStringLiteral("Debug.Reset ();"));
  ASSERT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished() && ITRACE_GetNumPCs() == 0; }));
  Settle();
  EXPECT_FALSE(t->IsEmpty());
  EXPECT_EQ(Shown(), QStringLiteral("<canvas>"));
  QWidget* c = t->GetCanvas();
  for (Qt::Key Key : {Qt::Key_Right, Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp, Qt::Key_Up, Qt::Key_R}) {
    QTest::keyClick(c, Key);
  }
  QMetaObject::invokeMethod(t, "OnActionFitWidthTriggered");
  EXPECT_EQ(t->GetNumConsumed(), 0u);
  EXPECT_EQ(ITRACE_Store.TimeRefs.Count, 0u);
  // Disconnected, the trace is no longer started and the empty window says so.
  ACTION_Perform(ID_DEBUG_STOP);
  ASSERT_TRUE(PumpUntil([&] { return !pDevice->IsConnected(); }));
  EXPECT_TRUE(PumpUntil([&] { return Shown() == QLatin1String("No data"); })) << Shown().toStdString();
}

// The C++ test program traced from main to the return of its first call of Measure: the
// Timeline names Circle::Grow and Measure as their debug information does, without scope
// and unmangled, in the blocks, the tool tip, the information label and the block actions.
TEST_F(TimelineWindowTest, ACppProgramsCallsAreNamedByTheirFunctionsUnmangled) {
  CInstrTraceWindow* pTrace = nullptr;
  CTimelineWindow* t = nullptr;
  TraceRun(TestSupport::ProgramPath("classes", "cm3", "O0", 5), "Measure", &pTrace, &t, true);
  if (HasFatalFailure()) return;
  QWidget* c = t->GetCanvas();
  CALLTRACE_FRAME Main{};
  ASSERT_EQ(CALLTRACE_GetRecord(0, 0, &Main), 0);
  EXPECT_EQ(t->GetFunctionName(Main.FuncIdx), QStringLiteral("main"));
  QStringList aNames;
  CALLTRACE_FRAME Grow{};
  for (U64 i = 0; i < CALLTRACE_GetRecordCount(1); i++) {
    CALLTRACE_FRAME r{};
    ASSERT_EQ(CALLTRACE_GetRecord(1, i, &r), 0);
    aNames << t->GetFunctionName(r.FuncIdx);
    if (aNames.last() == QLatin1String("Grow") && Grow.End == 0) Grow = r;
  }
  EXPECT_EQ(aNames.count(QStringLiteral("Grow")), 2) << aNames.join(' ').toStdString();
  EXPECT_EQ(aNames.count(QStringLiteral("Measure")), 1) << aNames.join(' ').toStdString();
  ASSERT_NE(Grow.End, 0u);
  // The tool tip of the block under the resting mouse.
  CToolTip::GetInstance()->Title.clear();
  MoveMouse(c, t->BlockRect(Grow).center().toPoint());
  int Rounds = 0;
  EXPECT_TRUE(PumpUntil([&] {
    if (++Rounds % 100 == 0) MoveMouse(c, t->BlockRect(Grow).center().toPoint());
    return !CToolTip::GetInstance()->Title.isEmpty();
  }));
  EXPECT_EQ(CToolTip::GetInstance()->Title, QStringLiteral("Grow"));
  CToolTip::GetInstance()->Dismiss();
  // The information label names the block under the cursor.
  t->SetCursor(t->PositionToSceneX(Grow.Start + 0.5), false, false);
  QStringList aLabels;
  for (const QLabel* pLabel : t->findChildren<QLabel*>()) aLabels << pLabel->text();
  const QString sInfo = QStringLiteral(" Grow: %1 instructions executed").arg(Grow.End - Grow.Start);
  EXPECT_TRUE(std::any_of(aLabels.begin(), aLabels.end(), [&](const QString& s) { return s.startsWith(sInfo); }))
      << aLabels.join('|').toStdString();
  // A right click on the block selects it; its menu goes to the start of Grow.
  t->SetCursor(1e12, false, false);
  ChooseFromMenu(QString(), QStringLiteral("Go to &start of Grow"), [&] {
    const QPoint At = t->BlockRect(Grow).center().toPoint();
    QTest::mousePress(c, Qt::RightButton, {}, At);
    QTest::mouseRelease(c, Qt::RightButton, {}, At);
  });
  EXPECT_EQ(t->GetSelectedBlock().Start, Grow.Start);
  EXPECT_NEAR(t->PixelToSceneX(c->width() / 2.0), t->PositionToSceneX(Grow.Start + 0.5), 2 * t->GetUnitsPerPixel());
}

// An interrupt handler that calls code of no function through a register keeps one bar
// across the call, with the code's bar one level above it inside the handler's.
TEST_F(TimelineWindowTest, AHandlersCallOfCodeOfNoFunctionLiesAboveTheHandlersOneBar) {
  CInstrTraceWindow* pTrace = nullptr;
  CTimelineWindow* t = nullptr;
  TraceRun(TestSupport::ProgramPath("romcall", "cm3", "O0", 5), "Raise", &pTrace, &t, false);
  if (HasFatalFailure()) return;
  std::vector<std::vector<CALLTRACE_FRAME>> aLevels;
  for (int Level = 0; Level <= CALLTRACE_Results.HighestLevel - CALLTRACE_Results.LowestLevel; Level++) {
    aLevels.emplace_back();
    for (U64 i = 0; i < CALLTRACE_GetRecordCount(Level); i++) {
      CALLTRACE_FRAME r{};
      ASSERT_EQ(CALLTRACE_GetRecord(Level, i, &r), 0);
      aLevels.back().push_back(r);
    }
  }
  // main, Raise, the handler and the routine, one bar each and one level apart.
  QStringList aNames;
  for (const std::vector<CALLTRACE_FRAME>& aRecs : aLevels) {
    QStringList aLevel;
    for (const CALLTRACE_FRAME& r : aRecs) aLevel << (r.FuncIdx < 0 ? QStringLiteral("?") : t->GetFunctionName(r.FuncIdx));
    aNames << aLevel.join(QLatin1Char(','));
  }
  ASSERT_EQ(aNames, (QStringList{"main", "Raise", "PendSV_Handler", "?"})) << aNames.join(' ').toStdString();
  for (size_t Level = 1; Level < aLevels.size(); Level++) {
    const CALLTRACE_FRAME& Outer = aLevels[Level - 1][0];
    const CALLTRACE_FRAME& Inner = aLevels[Level][0];
    EXPECT_LT(Outer.Start, Inner.Start) << Level;
    EXPECT_GT(Outer.End, Inner.End) << Level;
  }
}

// Task-switch entries given with OS.AddContextSwitchSymbol: a number is an address, a
// function's name gives its entry, any other entry is an expression whose address counts.
TEST_F(TimelineWindowTest, ContextSwitchEntriesAreNumbersOrExpressions) {
  ASSERT_TRUE(OpenProject(WriteProject(TestSupport::ProgramPath("flow", "cm3", "O0", 5))));
  CTimelineWindow* t = Show<CTimelineWindow>("actionWindowShowTimeline", "Timeline");
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(SelectTarget(false));  // expressions are evaluated for the target's core
  for (const char* s : {"0x1234", "Clamp", "g_words[2]", "no_such_symbol"}) {
    Type(QStringLiteral("OS.AddContextSwitchSymbol (\"%1\");").arg(QLatin1String(s)));
  }
  ASSERT_EQ(t->GetContextSwitchSymbols().size(), 4);
  U64 Clamp = 0;
  U64 Words = 0;
  {
    ELFWRAP_LOCK();
    Clamp = ELFWRAP_GetSymAddrRange(FindFunc(QStringLiteral("Clamp"))).Start;
    const ELF_SYM_LIST aWords = ELFWRAP_FindSymsByName(QStringLiteral("g_words"), false, false, false, true, false);
    ASSERT_FALSE(aWords.isEmpty());
    Words = ELFWRAP_GetSymAddrRange(aWords.first()).Start;
  }
  CALLTRACE_SWITCH_ADDRS a{};
  TIMELINE_FillSwitchAddrs(t->GetContextSwitchSymbols(), &a);
  ASSERT_EQ(a.NumFuncAddrs, 1u);
  EXPECT_EQ(a.aFuncAddrs[0], Clamp);
  ASSERT_EQ(a.NumOtherAddrs, 2u);
  EXPECT_EQ(a.aOtherAddrs[0], 0x1234u);
  EXPECT_EQ(a.aOtherAddrs[1], Words + 8);
}

// A listener that counts the trace reads posted to the device.
struct TRACE_READ_COUNTER : CDeviceEventListener {
  int n = 0;
  void OnDeviceJobPosted(U32 Type) override { n += Type == JT_READ_SIMPLE_TRACE ? 1 : 0; }
};

// Beyond 1,000,000 instructions older trace is read on demand: dragging the horizontal
// scroll bar of the focused timeline to the oldest end asks for it when the bar is let go.
TEST_F(TimelineWindowTest, ReleasingTheScrollBarAtTheOldestEndAsksForOlderTrace) {
  SYSVAR_SetValue(&SysVarTable[PREF_TIMESTAMP_FORMAT], 1, false);
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_MAX_INST_CNT], 100000000, false);
  CTimelineWindow* t = Show<CTimelineWindow>("actionWindowShowTimeline", "Timeline");
  ASSERT_TRUE(t->IsVisible());
  std::vector<U64> aPCs(1200000, 0x1000);
  ITRACE_AppendPCs(aPCs.size(), aPCs.data());
  ITRACE_UpdateRates();
  t->Clear();
  t->Update(0, 0);
  ASSERT_TRUE(PumpUntil([&] { return t->GetNumConsumed() == 1200000; }));
  QWidget* c = t->GetCanvas();
  m_pMain->activateWindow();
  c->setFocus();
  ASSERT_TRUE(PumpUntil([&] { return t->HasFocus(); }, 5000));
  auto* pBar = t->findChild<QScrollBar*>(QStringLiteral("horizontalScrollBar"));
  ASSERT_NE(pBar, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pBar->isVisible() && pBar->width() > 50; }, 5000));
  // The slider's handle dragged to the bar's left end.
  QStyleOptionSlider Option;
  Option.initFrom(pBar);
  Option.orientation = Qt::Horizontal;
  Option.minimum = pBar->minimum();
  Option.maximum = pBar->maximum();
  Option.sliderPosition = pBar->sliderPosition();
  Option.sliderValue = pBar->value();
  Option.pageStep = pBar->pageStep();
  Option.singleStep = pBar->singleStep();
  const QRect Handle = pBar->style()->subControlRect(QStyle::CC_ScrollBar, &Option, QStyle::SC_ScrollBarSlider, pBar);
  ASSERT_FALSE(Handle.isEmpty());
  TRACE_READ_COUNTER Reads;
  QTest::mousePress(pBar, Qt::LeftButton, {}, Handle.center());
  for (int x = Handle.center().x(); x > -200; x -= 40) MoveMouse(pBar, QPoint(x, Handle.center().y()), Qt::LeftButton);
  EXPECT_EQ(pBar->value(), pBar->minimum());
  Settle();
  EXPECT_EQ(Reads.n, 0);
  QTest::mouseRelease(pBar, Qt::LeftButton, {}, QPoint(0, Handle.center().y()));
  EXPECT_TRUE(PumpUntil([&] { return Reads.n == 1; }, 5000)) << Reads.n;
}

// The preference "Callstack Layout" orders the rows: with "Current Frame at Bottom" main's
// callees lie below main, where clicks and tool tips find them.
TEST_F(TimelineWindowTest, CurrentFrameAtBottomDrawsDeeperCallsLower) {
  CInstrTraceWindow* pTrace = nullptr;
  CTimelineWindow* t = nullptr;
  TraceDemo(&pTrace, &t, true);
  if (HasFatalFailure()) return;
  CALLTRACE_FRAME Main{};
  CALLTRACE_FRAME Callee{};
  ASSERT_EQ(CALLTRACE_GetRecord(0, 0, &Main), 0);
  ASSERT_EQ(CALLTRACE_GetRecord(1, 0, &Callee), 0);
  EXPECT_LT(t->BlockRect(Callee).top(), t->BlockRect(Main).top());
  m_pMain->GetConsoleWindow()->ExecuteCommand(QStringLiteral("Edit.Preference PREF_CALLSTACK_LAYOUT 1"));
  ASSERT_EQ(SYSVAR_GetValue(&SysVarTable[PREF_CALLSTACK_LAYOUT]), 1u);
  EXPECT_GT(t->BlockRect(Callee).top(), t->BlockRect(Main).top());
  for (const CALLTRACE_FRAME& b : {Main, Callee}) {
    CALLTRACE_FRAME Found{};
    const QRectF r = t->BlockRect(b);
    EXPECT_GE(t->FindBlockAtPixel(QPoint(qRound(r.center().x()), qRound(r.center().y())), &Found), 0);
    EXPECT_EQ(Found.Level, b.Level);
    EXPECT_EQ(Found.Start, b.Start);
  }
}

// Zooming with the wheel over the focused canvas keeps the instruction under the mouse at its
// pixel; a pinned cursor keeps its instruction and its pixel when the timestamp format changes.
TEST_F(TimelineWindowTest, WheelZoomKeepsTheMousesInstructionAndFormatsKeepThePinnedCursors) {
  CInstrTraceWindow* pTrace = nullptr;
  CTimelineWindow* t = nullptr;
  TraceDemo(&pTrace, &t, true);
  if (HasFatalFailure()) return;
  QWidget* c = t->GetCanvas();
  c->setFocus();
  ASSERT_TRUE(PumpUntil([&] { return c->hasFocus(); }, 5000));
  t->SetCursor(t->PixelToSceneX(c->width() - 40), false, false);  // the cursor in view, far from the mouse
  const QPoint Mouse(c->width() / 4, c->height() / 2);
  MoveMouse(c, Mouse);
  for (int Delta : {120, 120, -120}) {
    const double Position = t->SceneXToPosition(t->PixelToSceneX(Mouse.x()));
    QWheelEvent Wheel(QPointF(Mouse), QPointF(c->mapToGlobal(Mouse)), QPoint(), QPoint(0, Delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(c, &Wheel);
    EXPECT_NEAR(t->SceneXToPixel(t->PositionToSceneX(Position)), Mouse.x(), 1.5) << Delta;
  }
  // The cursor pinned at the centre over instruction 60; timestamps Off, then Instruction
  // Count (the trace buffer gives no cycles).
  ChooseFromMenu(QStringLiteral("&Cursor"), QStringLiteral("Cursor at center"),
                 [&] { QTest::mouseClick(c, Qt::RightButton, {}, QPoint(c->width() / 2, 40)); });
  ASSERT_EQ(t->GetPinPercent(), 50);
  const double N = static_cast<double>(t->GetNumProcessed());
  t->SetCursor(t->PositionToSceneX(N - 60 + 0.5), true, false);
  ASSERT_EQ(t->GetCursorInstIdx(), 60);
  auto* pCombo = t->findChild<QComboBox*>(QStringLiteral("comboBoxTSFormat"));
  ASSERT_NE(pCombo, nullptr);
  for (int Format : {0, 1}) {
    pCombo->setCurrentIndex(Format);
    EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[PREF_TIMESTAMP_FORMAT]), static_cast<U64>(Format));
    EXPECT_EQ(t->GetCursorInstIdx(), 60) << Format;
    EXPECT_NEAR(t->SceneXToPixel(t->GetCursorX()), c->width() / 2.0, 1.5) << Format;
  }
}

// Up with no deeper call under the cursor takes the cursor to the next call inside the
// block; Escape in the toolbar gives the focus back to the canvas; the window's actions are
// the command table's; the menu's check boxes are hollow; the selection band is gray.
TEST_F(TimelineWindowTest, KeysToolbarActionsMenuAndSelectionBand) {
  CInstrTraceWindow* pTrace = nullptr;
  CTimelineWindow* t = nullptr;
  TraceDemo(&pTrace, &t, true);
  if (HasFatalFailure()) return;
  QWidget* c = t->GetCanvas();
  c->setFocus();
  ASSERT_TRUE(PumpUntil([&] { return t->HasFocus(); }, 5000));
  // The cursor in main between two of its calls.
  CALLTRACE_FRAME Main{};
  ASSERT_EQ(CALLTRACE_GetRecord(0, 0, &Main), 0);
  CALLTRACE_FRAME Before{};
  CALLTRACE_FRAME Next{};
  for (U64 i = 0; i + 1 < CALLTRACE_GetRecordCount(1) && Next.End == 0; i++) {
    ASSERT_EQ(CALLTRACE_GetRecord(1, i, &Before), 0);
    CALLTRACE_FRAME r{};
    ASSERT_EQ(CALLTRACE_GetRecord(1, i + 1, &r), 0);
    if (r.Start > Before.End) Next = r;
  }
  ASSERT_NE(Next.End, 0u);
  t->SetCursor(t->PositionToSceneX(Before.End + 0.5), false, false);
  ASSERT_EQ(t->GetCursorBlock().Level, Main.Level);
  QTest::keyClick(c, Qt::Key_Up);
  EXPECT_EQ(t->GetCursorInstIdx(), static_cast<I64>(t->GetNumProcessed() - Next.Start));
  EXPECT_EQ(t->GetCursorBlock().Start, Next.Start);
  EXPECT_EQ(t->GetSelectedBlock().End, 0u);

  // The toolbar, shown from the menu; Escape in its combo box or slider.
  ChooseFromMenu(QString(), QStringLiteral("&Toolbar"), [&] { QTest::mouseClick(c, Qt::RightButton, {}, QPoint(300, 40)); });
  ASSERT_TRUE(PumpUntil([&] { return t->GetToolBar() && t->GetToolBar()->isVisible(); }, 5000));
  for (QWidget* w : std::initializer_list<QWidget*>{t->findChild<QComboBox*>(QStringLiteral("comboBoxTSFormat")),
                                                    t->GetDivSlider()}) {
    ASSERT_NE(w, nullptr);
    w->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return w->hasFocus(); }, 5000));
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_TRUE(PumpUntil([&] { return c->hasFocus(); }, 5000)) << w->metaObject()->className();
  }
  // The zoom actions as the command table gives them.
  QAction* pZoomIn = t->findChild<QAction*>(QStringLiteral("actionTimelineZoomIn"));
  ASSERT_NE(pZoomIn, nullptr);
  EXPECT_EQ(ACTION_GetQAction(378), pZoomIn);
  EXPECT_EQ(pZoomIn->toolTip(), QStringLiteral("Zoom in (+)"));
  EXPECT_EQ(pZoomIn->statusTip(), QStringLiteral("Zoom in"));

  // The checkable entries of the menu and its submenus have the check-box icons.
  int Checkable = 0;
  int WithIcon = 0;
  RunMenu([&] { QTest::mouseClick(c, Qt::RightButton, {}, QPoint(300, 40)); },
          [&](QMenu* pMenu) {
            std::vector<QMenu*> aMenus{pMenu};
            for (QAction* a : pMenu->actions()) {
              if (a->menu()) aMenus.push_back(a->menu());
            }
            for (QMenu* m : aMenus) {
              for (QAction* a : m->actions()) {
                Checkable += a->isCheckable() ? 1 : 0;
                WithIcon += a->isCheckable() && !a->icon().isNull() ? 1 : 0;
              }
            }
          });
  EXPECT_GE(Checkable, 15);
  EXPECT_EQ(WithIcon, Checkable);

  // A right-button drag lays Qt's gray at alpha 80 over the canvas (the mouse stands at the
  // same place for both pictures, so that its hover box does too).
  const QPoint Probe(250, 12);
  MoveMouse(c, QPoint(399, 40));
  const QColor Under = c->grab().toImage().pixelColor(Probe);
  QTest::mousePress(c, Qt::RightButton, {}, QPoint(200, 40));
  MoveMouse(c, QPoint(399, 40), Qt::RightButton);
  const QColor Over = c->grab().toImage().pixelColor(Probe);
  QTest::mouseRelease(c, Qt::RightButton, {}, QPoint(399, 40));
  const QColor Gray(Qt::gray);
  const auto Blend = [](int Top, int Below) { return (Top * 80 + Below * (255 - 80)) / 255.0; };
  EXPECT_NEAR(Over.red(), Blend(Gray.red(), Under.red()), 2);
  EXPECT_NEAR(Over.green(), Blend(Gray.green(), Under.green()), 2);
  EXPECT_NEAR(Over.blue(), Blend(Gray.blue(), Under.blue()), 2);
}

// A build of the flow program and the window that has the probe trace while it runs.
struct GDB_TRACE_RUN {
  const char* sOpt;
  const char* sAction;
};

void PrintTo(const GDB_TRACE_RUN& r, std::ostream* pOs) { *pOs << r.sOpt << " " << r.sAction; }

class TimelineGdbTraceTest : public TimelineWindowTest, public ::testing::WithParamInterface<GDB_TRACE_RUN> {};

// The flow program (IT blocks, conditional branches, cbz and cbnz, calls through pointers,
// libgcc's division and soft-float functions) runs from main to its endless loop with trace
// on (the Instruction Trace window read it at the halt, or the Code Profile window alone
// had the probe trace); the Timeline, opened from the View menu only after the halt, shows
// at once the call records that gdb's stepi trace of the same run on QEMU implies, with the
// cursor on the PC.
TEST_P(TimelineGdbTraceTest, OpenedAfterAHaltItShowsTheRunsCallsAsGdbsStepiTraceNestsThem) {
  const GDB_PASSES Gdb = ReadGdbPasses(QStringLiteral("gdb_trace.txt"), QStringLiteral("flow cm3 ") + QLatin1String(GetParam().sOpt));
  ASSERT_FALSE(Gdb.aPCs.empty());
  const QString sProgram = TestSupport::ProgramPath("flow", "cm3", GetParam().sOpt, 5);
  const OBJDUMP_LISTING Listing = RunObjdumpListing(QStringLiteral("arm-none-eabi-objdump"), sProgram);
  ASSERT_TRUE(OpenProject(WriteProject(sProgram)));
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_SOURCE], 2, false);
  SYSVAR_SetValue(&SysVarTable[PREF_TIMESTAMP_FORMAT], 1, false);
  Action(GetParam().sAction)->trigger();
  ASSERT_TRUE(SelectTarget(false));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  Settle();
  CDevice* pDevice = CDevice::GetInstance();
  const U64 Main = pDevice->GetPC();
  ASSERT_EQ(Listing.Labels.count(Main), 1u);
  EXPECT_EQ(Listing.Labels.at(Main), QStringLiteral("main"));
  const bool IsReadAtMain = QLatin1String(GetParam().sAction) == QLatin1String("actionWindowShowInstTrace");
  if (IsReadAtMain) {
    // The Instruction Trace window reads the trace a moment after the halt at main; a run
    // that starts before it has read brings that trace in with the run's.
    auto* pTrace = qobject_cast<CInstrTraceWindow*>(m_pMain->FindWindowByName(QStringLiteral("Instruction Trace"), false));
    ASSERT_NE(pTrace, nullptr);
    ASSERT_TRUE(PumpUntil([&] {
      return pTrace->GetEntryCount() > 1 && ITRACE_GetNumPCs() + 1 == static_cast<U64>(pTrace->GetEntryCount()) &&
             pTrace->GetBlocks()[0].PCs[0] == Main;
    }));
  }
  pDevice->RunToAsync(Gdb.End);
  ASSERT_TRUE(PumpUntil([&] { return pDevice->GetPC() == Gdb.End && pDevice->IsHaltedPublished(); }));
  Settle();

  CTimelineWindow* t = Show<CTimelineWindow>("actionWindowShowTimeline", "Timeline");
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(PumpUntil(
      [&] {
        return ITRACE_GetNumPCs() > 0 && ITRACE_GetPC(0) == Gdb.aPCs.back() && t->GetNumConsumed() == ITRACE_GetNumPCs() &&
               CALLTRACE_Results.TotalPositions == ITRACE_GetNumPCs() + 1;
      },
      5000))
      << "consumed " << t->GetNumConsumed() << " of " << ITRACE_GetNumPCs() << ", engine "
      << CALLTRACE_Results.TotalPositions;
  // gdb's passes from the oldest instruction of the trace (main's first one, or the reset
  // handler's when nothing read the trace at the halt at main), and the PC of the halt.
  const U64 Oldest = ITRACE_GetPC(ITRACE_GetNumPCs() - 1);
  EXPECT_EQ(Oldest, IsReadAtMain ? Main : Gdb.aPCs.front());
  std::vector<U64> aRun(std::find(Gdb.aPCs.begin(), Gdb.aPCs.end(), Oldest), Gdb.aPCs.end());
  aRun.push_back(Gdb.End);
  EXPECT_EQ(t->GetNumProcessed() + 1, aRun.size());
  const std::vector<CALL_RECORD> aOurs = TimelineCallRecords();
  const std::vector<CALL_RECORD> aGdbs = CallRecordsOf(aRun, Listing);
  std::vector<CALL_RECORD> aOnlyOurs;
  std::vector<CALL_RECORD> aOnlyGdbs;
  std::set_difference(aOurs.begin(), aOurs.end(), aGdbs.begin(), aGdbs.end(), std::back_inserter(aOnlyOurs));
  std::set_difference(aGdbs.begin(), aGdbs.end(), aOurs.begin(), aOurs.end(), std::back_inserter(aOnlyGdbs));
  EXPECT_EQ(aOurs.size(), aGdbs.size());
  EXPECT_TRUE(aOnlyOurs.empty() && aOnlyGdbs.empty())
      << "ours only " << ::testing::PrintToString(aOnlyOurs) << ", gdb's only " << ::testing::PrintToString(aOnlyGdbs);
  // The cursor on the current PC.
  t->GetCanvas()->grab();
  ASSERT_FALSE(t->GetInfoBoxes().empty());
  EXPECT_EQ(t->GetInfoBoxes()[0].aValues, QStringList{QStringLiteral("PC")});
  EXPECT_EQ(t->GetCursorInstIdx(), 0);
  Shot((QStringLiteral("timeline_after_halt_") + QLatin1String(GetParam().sOpt)).toLatin1().constData(), m_pMain);
}

INSTANTIATE_TEST_SUITE_P(Flow, TimelineGdbTraceTest,
                         ::testing::Values(GDB_TRACE_RUN{"O0", "actionWindowShowInstTrace"},
                                           GDB_TRACE_RUN{"O2", "actionWindowShowCodeProfile"}));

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
