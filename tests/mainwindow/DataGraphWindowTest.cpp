// The Data Graph window in the main window as the program builds it, on the demo:
// a counter graphed while the demo runs on the emulated target is a rising staircase at
// the sampling rate that ends at the counter's value at the halt; expressions come in by
// drag and drop from the Watched Data window and as text; the setup table's context
// menu, the focus highlight of the dock and the Tab chain through pages and tool bar;
// and the cursor in step with the Timeline window. A read that the device answered
// just before the samples were cleared brings nothing from before the clear into either
// graph window.

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QTableWidget>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWheelEvent>

#include <cmath>

#include "../gui/GuiTestUtil.h"
#include "SessionFixture.h"
#include "base/NumberFormat.h"
#include "base/SettingsStore.h"
#include "debuginfo/LineQueries.h"
#include "expr/ExprEval.h"
#include "expr/ExprOperators.h"
#include "gui/DockWindow.h"
#include "gui/InputDialog.h"
#include "gui/Theme.h"
#include "project/Project.h"
#include "views/graphs/DataGraphModels.h"
#include "views/graphs/DataGraphWindow.h"
#include "views/graphs/GraphWidget.h"
#include "views/graphs/HssBuffer.h"
#include "views/graphs/PowerGraphWindow.h"
#include "views/graphs/PowerStore.h"
#include "views/graphs/SampleTable.h"
#include "views/symbols/WatchWindow.h"
#include "views/trace/InstrTraceStore.h"
#include "views/trace/TimelineWindow.h"
#include "support/QemuServer.h"

using namespace MainWindowTesting;

namespace {

// The texts (object names where set) of the next popup menu's entries and of its
// sub-menus' entries as "sub/entry"; the entry named by sTrigger is triggered, then
// the menu closes.
void ReadDataGraphMenu(QStringList* pTexts, const QString& sTrigger, int Tries = 400) {
  QTimer::singleShot(10, [pTexts, sTrigger, Tries]() {
    auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!IsPopupActivated(pMenu)) {
      if (Tries > 0) ReadDataGraphMenu(pTexts, sTrigger, Tries - 1);
      return;
    }
    QAction* pChosen = nullptr;
    for (QAction* p : pMenu->actions()) {
      if (!p->isVisible() || p->isSeparator()) continue;
      const QString sText = p->objectName().isEmpty() ? p->text().remove(QLatin1Char('&')) : p->objectName();
      *pTexts << sText;
      if (QMenu* pSub = p->menu()) {
        for (QAction* q : pSub->actions()) {
          const QString sEntry = sText + QLatin1Char('/') + q->text().remove(QLatin1Char('&'));
          *pTexts << sEntry;
          if (sEntry == sTrigger) pChosen = q;
        }
      }
    }
    for (const QString& s : CheckableMenuEntries(pMenu)) {
      if (s.endsWith(QLatin1String("(no box)"))) *pTexts << s;
    }
    pMenu->close();
    if (pChosen) pChosen->trigger();
  });
}

class DataGraphWindowTest : public SessionTest {
protected:
  void TearDown() override {
    SYSVAR_ResetToDefault(VAR_TRACE_SOURCE);
    SYSVAR_ResetToDefault(PREF_TIMESTAMP_FORMAT);
    SYSVAR_ResetToDefault(VAR_HSS_SPEED);
    SessionTest::TearDown();
    ITRACE_Clear();
    HSS_Free();
    POWERDATA_Reset();
  }
  CDataGraphWindow* ShowDataGraph() {
    Action("actionWindowShowDataGraph")->trigger();
    auto* w = qobject_cast<CDataGraphWindow*>(m_pMain->FindWindowByName(QStringLiteral("Data Graph"), false));
    EXPECT_NE(w, nullptr);
    if (w) PumpUntil([w] { return w->IsVisible(); });
    return w;
  }
  // The demo halted at main, with the Data Graph window open.
  CDataGraphWindow* StartDemo() {
    EXPECT_TRUE(OpenProject(WriteProject(DemoProgram())));
    EXPECT_TRUE(SelectTarget(false));
    EXPECT_TRUE(StartSession()) << ConsoleText().toStdString();
    return ShowDataGraph();
  }
  void RunFor(int Ms) {
    Continue();
    PumpUntil([] { return false; }, Ms);
    Halt();
  }
  // Continue and Halt as a user clicks their buttons: once the main window has enabled
  // them, which it does when the device's event of the last run or halt reaches it (a
  // while after the device's own state has changed, on a busy machine); a disabled
  // button does nothing.
  void Continue() {
    CDevice* pDevice = CDevice::GetInstance();
    ASSERT_TRUE(PumpUntil([&] { return m_pMain->Form().actionDebugContinue->isEnabled(); }));
    m_pMain->Form().actionDebugContinue->trigger();
    ASSERT_TRUE(PumpUntil([&] { return !pDevice->IsHaltedPublished(); }));
  }
  void Halt() {
    CDevice* pDevice = CDevice::GetInstance();
    ASSERT_TRUE(PumpUntil([&] { return m_pMain->Form().actionDebugHalt->isEnabled(); }));
    m_pMain->Form().actionDebugHalt->trigger();
    ASSERT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished(); }));
  }
  // Posts a read as the window's read timer does, a moment after the window's last
  // one, and waits without handling events until the device has answered it.
  static bool PostReadAnsweredLater(I32 (CDevice::*pfRead)()) {
    QThread::msleep(20);  // the running target fills the probe's buffer
    CDevice* pDevice = CDevice::GetInstance();
    return (pDevice->*pfRead)() >= 0 && WaitUntilJobsAnswered();
  }
  // Halts the running target and waits without handling events until the halt and every job
  // posted before it are answered: the probe keeps what it sampled since the windows' last
  // reads, at least the sample it takes at the halt.
  static bool HaltWithoutEvents() {
    CDevice* pDevice = CDevice::GetInstance();
    if (pDevice->HaltAsync() < 0) return false;
    QElapsedTimer Clock;
    Clock.start();
    while (!pDevice->IsHaltedPublished() && !Clock.hasExpired(10000)) QThread::msleep(1);
    return pDevice->IsHaltedPublished() && WaitUntilJobsAnswered();
  }
  // Hands a drag's data to the widget as the drag ends over it.
  static void Drop(QWidget* pTarget, const QMimeData* pData) {
    const QPointF At(pTarget->width() / 2.0, pTarget->height() / 2.0);
    QDragEnterEvent Enter(At.toPoint(), Qt::CopyAction, pData, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pTarget, &Enter);
    QDropEvent DropEvent(At, Qt::CopyAction, pData, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pTarget, &DropEvent);
    PumpUntil([] { return false; }, 30);
  }
  // The records stored (more than 50) follow one another 1 ms apart, and the first graph
  // (the demo's tick counter) rises from each sample to the next.
  static void ExpectRecordsEveryMsAndTheCounterRising(CDataGraphWindow* w) {
    CDataGraphSetupDataModel* m = w->GetSetupModel();
    const I64 Records = static_cast<I64>(std::min(HSS_GetNumWritten(), HSS_GetNumSlots()));
    ASSERT_GT(Records, 50);
    for (I64 r = 1; r < Records - 1; ++r) {
      ASSERT_NEAR(static_cast<double>(m->GetSampleTime(r) - m->GetSampleTime(r - 1)), 1000.0, 2.0) << r;
    }
    ExpectRisingToTheHalt(w->GetGraphWidget()->GetGraph(0));
  }
  // The counter rises from each sample to the next (the demo's loop counts on a hundred
  // times a millisecond); the last, which the probe takes at the halt, may come so soon
  // after the one before that the loop has not counted on yet.
  static void ExpectRisingToTheHalt(GRAPH_SERIES* s) {
    const I64 n = GRAPH_GetSampleCount(s);
    for (I64 i = 1; i < n; ++i) {
      if (i < n - 1) {
        ASSERT_GT(GRAPH_GetValueAt(s, i), GRAPH_GetValueAt(s, i - 1)) << i << " of " << n;
      } else {
        ASSERT_GE(GRAPH_GetValueAt(s, i), GRAPH_GetValueAt(s, i - 1)) << i << " of " << n;
      }
    }
  }
  QStringList Expressions(CDataGraphWindow* w) {
    QStringList a;
    for (int r = 0; r < w->GetSetupModel()->GetCount(); ++r) a << w->GetSetupModel()->GetExpression(r).GetText();
    return a;
  }
};

}  // namespace

TEST_F(DataGraphWindowTest, ACounterOfTheRunningDemoEndsAtItsValueAtTheHalt) {
  CDataGraphWindow* w = StartDemo();
  ASSERT_NE(w, nullptr);
  Type(QStringLiteral("DataGraph.Add (\"g_Status.Tick\");"));
  ASSERT_EQ(Expressions(w), QStringList{QStringLiteral("g_Status.Tick")});
  // Running until the probe has given well over 50 records: how much wall-clock time that
  // takes depends on the machine's load.
  Continue();
  ASSERT_TRUE(PumpUntil([] { return HSS_GetNumWritten() > 60; }, 60000));
  Halt();
  bool Ok = false;
  const double AtHalt = static_cast<double>(EXPR_Evaluate(QStringLiteral("g_Status.Tick")).GetValueUnsigned(&Ok, false));
  ASSERT_TRUE(Ok);
  // The reading goes on after the halt until the probe has nothing more to give; its
  // last sample was taken at the halt.
  CGraphWidget* g = w->GetGraphWidget();
  PumpUntil([&] { return g->GetGraphStatistic(0, GRAPH_STAT_LAST_VALUE) == AtHalt && HSS_Buffer.Unread == 0; }, 5000);
  EXPECT_EQ(g->GetGraphStatistic(0, GRAPH_STAT_LAST_VALUE), AtHalt);
  GRAPH_SERIES* s = g->GetGraph(0);
  ASSERT_GT(GRAPH_GetSampleCount(s), 10);
  ExpectRisingToTheHalt(s);  // a rising staircase
  // One record a millisecond at the default 1 kHz; the one of the halt comes within a period.
  CDataGraphSetupDataModel* m = w->GetSetupModel();
  const I64 Records = static_cast<I64>(std::min(HSS_GetNumWritten(), HSS_GetNumSlots()));
  ASSERT_GT(Records, 50);
  for (I64 r = 1; r < Records - 1; ++r) {
    EXPECT_NEAR(static_cast<double>(m->GetSampleTime(r) - m->GetSampleTime(r - 1)), 1000.0, 2.0) << r;
  }
  EXPECT_LE(m->GetSampleTime(Records - 1) - m->GetSampleTime(Records - 2), 1001u);
  // The newest row of the samples table is the value at the halt, at time 0.
  CDataGraphSamplesDataModel* t = w->GetSamplesModel();
  ASSERT_EQ(t->rowCount(), Records);
  EXPECT_EQ(t->data(t->index(t->rowCount() - 1, 2), 33).toDouble(), AtHalt);
  EXPECT_EQ(t->data(t->index(t->rowCount() - 1, 1), 55).toString(), QStringLiteral("0.000000"));
  // The setup table's Value column shows it too.
  w->GetTabWidget()->setCurrentIndex(0);
  EXPECT_EQ(m->data(m->index(0, DGCOL_VALUE)).toString().remove(QRegularExpression(QStringLiteral("\\D"))),
            QString::number(AtHalt, 'f', 0));
  if (!qEnvironmentVariable("TAVRO_SCREENSHOT_DIR").isEmpty()) {
    w->GetDock()->setFloating(true);
    w->GetDock()->resize(900, 400);
  }
  Shot("s18-data-graph-setup", w->GetDock());
  w->GetTabWidget()->setCurrentIndex(2);
  Shot("s18-data-graph-counter", w->GetDock());
}

TEST_F(DataGraphWindowTest, DropsMenusFocusAndTheTabChain) {
  CDataGraphWindow* w = StartDemo();
  ASSERT_NE(w, nullptr);
  // A row dragged from the Watched Data window and dropped on the graph is graphed.
  auto* pWatch = Window<CWatchWindow>("Watched Data");
  ASSERT_NE(pWatch, nullptr);
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"g_Status.Tick\");"));
  const QModelIndex Row = pWatch->GetIndexOf(QStringLiteral("g_Status.Tick"), Qt::CaseSensitive);
  ASSERT_TRUE(Row.isValid());
  std::unique_ptr<QDrag> pDrag(pWatch->CreateDrag(pWatch->MapFromSource(Row)));
  ASSERT_NE(pDrag, nullptr);
  ASSERT_EQ(pDrag->mimeData()->text(), QStringLiteral("g_Status.Tick"));
  w->GetTabWidget()->setCurrentIndex(2);
  Drop(w->GetGraphWidget()->GetCanvas(), pDrag->mimeData());
  EXPECT_EQ(Expressions(w), QStringList{QStringLiteral("g_Status.Tick")});
  EXPECT_TRUE(ConsoleText().contains(QStringLiteral("Window.Add (\"Data Graph\", \"g_Status.Tick\")")))
      << ConsoleText().toStdString();
  // The plot's menu: hollow check boxes, but Legend, like the form's other actions without
  // icons in menus, shows none.
  QWidget* pCanvas = w->GetGraphWidget()->GetCanvas();
  ASSERT_TRUE(PumpUntil([&] { return pCanvas->isVisible(); }));
  QContextMenuEvent PlotEvent(QContextMenuEvent::Keyboard, pCanvas->rect().center(),
                              pCanvas->mapToGlobal(pCanvas->rect().center()));
  QStringList aPlotChecks;
  QAction* pLegend = nullptr;
  EXPECT_TRUE(ReadPopupMenu(pCanvas, &PlotEvent, [&](QMenu* pMenu) {
    aPlotChecks = CheckableMenuEntries(pMenu);
    pLegend = MENU_FindAction(pMenu, QStringLiteral("Legend"));
  }));
  EXPECT_TRUE(aPlotChecks.filter(QStringLiteral("(no box)")).isEmpty()) << aPlotChecks.join('|').toStdString();
  ASSERT_NE(pLegend, nullptr);
  EXPECT_FALSE(pLegend->isIconVisibleInMenu());
  EXPECT_TRUE(pLegend->icon().isNull());
  // A text dragged from the source window onto the setup table; an empty one adds nothing.
  w->GetTabWidget()->setCurrentIndex(0);
  QTreeView* pView = w->GetView();
  QMimeData Text;
  Text.setText(QStringLiteral("s_aStateTicks[1]"));
  Drop(pView->viewport(), &Text);
  QMimeData Empty;
  Empty.setText(QStringLiteral("  "));
  Drop(pView->viewport(), &Empty);
  EXPECT_EQ(Expressions(w), QStringList({QStringLiteral("g_Status.Tick"), QStringLiteral("s_aStateTicks[1]")}));

  // The setup table's context menu on an expression: its Display As entries set the
  // row's format through Edit.DisplayFormat.
  CDataGraphSetupDataModel* m = w->GetSetupModel();
  pView->setCurrentIndex(w->MapFromSource(m->index(1, 0)));
  QStringList aMenu;
  ReadDataGraphMenu(&aMenu, QStringLiteral("Display As/Hexadecimal"));
  emit pView->customContextMenuRequested(pView->visualRect(pView->currentIndex()).center());
  ASSERT_TRUE(PumpUntil([&] { return !aMenu.isEmpty(); }));
  PumpUntil([] { return false; }, 30);
  EXPECT_TRUE(aMenu.contains(QStringLiteral("actionDataGraphRemove"))) << aMenu.join('|').toStdString();
  EXPECT_TRUE(aMenu.contains(QStringLiteral("Display As/Hexadecimal"))) << aMenu.join('|').toStdString();
  EXPECT_FALSE(aMenu.contains(QStringLiteral("Display All As")));
  EXPECT_TRUE(aMenu.contains(QStringLiteral("Remove All")));
  EXPECT_EQ(aMenu.last(), QStringLiteral("actionWinShowToolbar")) << aMenu.join('|').toStdString();
  EXPECT_TRUE(aMenu.filter(QStringLiteral("(no box)")).isEmpty()) << aMenu.join('|').toStdString();
  EXPECT_EQ(m->data(m->index(1, 0), ITEM_ROLE_DISPLAY_FORMAT).toInt(), 16);
  EXPECT_EQ(m->data(m->index(0, 0), ITEM_ROLE_DISPLAY_FORMAT).toInt(), 10);
  // Without a current row the menu offers the formats of all items and no Remove.
  pView->setCurrentIndex(QModelIndex());
  aMenu.clear();
  ReadDataGraphMenu(&aMenu, QString());
  emit pView->customContextMenuRequested(QPoint(5, pView->viewport()->height() - 5));
  ASSERT_TRUE(PumpUntil([&] { return !aMenu.isEmpty(); }));
  PumpUntil([] { return false; }, 30);
  EXPECT_TRUE(aMenu.contains(QStringLiteral("Display All As"))) << aMenu.join('|').toStdString();
  EXPECT_FALSE(aMenu.contains(QStringLiteral("actionDataGraphRemove")));

  // The dock's title bar is highlighted while the window has the focus.
  m_pMain->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_pMain));
  CDockWindow* pDock = w->GetDock();
  ASSERT_NE(pDock, nullptr);
  pView->viewport()->setFocus();
  ASSERT_TRUE(PumpUntil([&] { return w->HasFocus(); }, 3000));
  EXPECT_EQ(pDock->styleSheet(), QLatin1String(CDockWindow::HighlightedStyleSheet));

  // Wide enough for the graph's whole tool bar.
  pDock->setFloating(true);
  pDock->resize(1400, 500);
  PumpUntil([] { return false; }, 50);
  w->GetView()->viewport()->setFocus();
  ASSERT_TRUE(PumpUntil([&] { return w->HasFocus(); }, 3000));
  // Tab: Setup, Samples, Graphs; then the graph's tool-bar controls in order, and from
  // the last of them back to Setup.
  QTabWidget* pTabs = w->GetTabWidget();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(pTabs->currentIndex(), 1);
  EXPECT_TRUE(w->GetSamplesTable()->isAncestorOf(QApplication::focusWidget()) ||
              QApplication::focusWidget() == w->GetSamplesTable());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(pTabs->currentIndex(), 2);
  CGraphWidget* g = w->GetGraphWidget();
  EXPECT_TRUE(QApplication::focusWidget() == g || g->isAncestorOf(QApplication::focusWidget()));
  QWidget* pUp = g->GetClearEventBox();
  while (pUp && !qobject_cast<QToolBar*>(pUp)) pUp = pUp->parentWidget();
  auto* pBar = qobject_cast<QToolBar*>(pUp);
  ASSERT_NE(pBar, nullptr);
  QWidget* pLast = pBar->widgetForAction(pBar->actions().last());
  QList<QWidget*> aChain;
  for (int i = 0; i < 20 && pTabs->currentIndex() == 2; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    aChain << QApplication::focusWidget();
  }
  ASSERT_EQ(pTabs->currentIndex(), 0);
  ASSERT_GE(aChain.size(), 3);
  EXPECT_EQ(aChain.mid(0, 3), QList<QWidget*>({g->GetSampleFreqBox(), g->GetTimeScaleBox(), g->GetClearEventBox()}));
  EXPECT_EQ(aChain[aChain.size() - 2], pLast);  // Zoom In, the tool bar's last control
  EXPECT_TRUE(QApplication::focusWidget() == pView->viewport() || QApplication::focusWidget() == pView);

  // Another window taking the focus takes the highlight.
  pDock->setFloating(false);
  m_pMain->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_pMain));
  pWatch->GetView()->setFocus();
  ASSERT_TRUE(PumpUntil([&] { return !w->HasFocus(); }, 3000));
  EXPECT_EQ(pDock->styleSheet(), QLatin1String(CDockWindow::NormalStyleSheet));
}

TEST_F(DataGraphWindowTest, TheCursorFollowsTheTimelineAndLeadsIt) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_SOURCE], 1, false);  // trace pins, with time stamps
  SYSVAR_SetValue(&SysVarTable[PREF_TIMESTAMP_FORMAT], 1, false);
  CDataGraphWindow* w = ShowDataGraph();
  ASSERT_NE(w, nullptr);
  Action("actionWindowShowInstTrace")->trigger();  // the trace is read for the trace windows
  Action("actionWindowShowTimeline")->trigger();
  auto* pTimeline = qobject_cast<CTimelineWindow*>(m_pMain->FindWindowByName(QStringLiteral("Timeline"), false));
  ASSERT_NE(pTimeline, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pTimeline->IsVisible(); }));
  ASSERT_TRUE(SelectTarget(false));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  Type(QStringLiteral("Edit.SysVar (VAR_HSS_SPEED, 10000);"));
  Type(QStringLiteral("DataGraph.Add (\"g_Status.Tick\");"));
  RunFor(30);
  ASSERT_TRUE(PumpUntil([&] { return ITRACE_GetNumPCs() > 0 && pTimeline->GetNumConsumed() == ITRACE_GetNumPCs(); },
                        60000)) << ITRACE_GetNumPCs() << " " << pTimeline->GetNumConsumed();
  ASSERT_TRUE(PumpUntil([&] { return w->HasSamples() && HSS_Buffer.Unread == 0; }));
  Settle();
  CGraphWidget* g = w->GetGraphWidget();
  QSignalSpy FromTimeline(pTimeline, &CWindow::TimeSelected);
  QSignalSpy FromGraph(w, &CWindow::TimeSelected);

  // The timeline's cursor on an instruction: the graph's cursor moves to that time,
  // counted back from the newest sample, and the samples table to its record.
  pTimeline->SetCursor(pTimeline->GetSceneRect().right() - pTimeline->GetSceneRect().width() / 3, false, true);
  ASSERT_EQ(FromTimeline.count(), 1);
  const I64 TimeNS = FromTimeline.at(0).at(0).value<I64>();
  EXPECT_LT(TimeNS, 0);
  const double Expected = std::floor(static_cast<double>(TimeNS) / 1000.0 + g->View().DataEnd);
  EXPECT_EQ(g->View().CursorTime, Expected);
  EXPECT_EQ(w->GetSamplesTable()->GetSelectedRow(), w->GetSetupModel()->FindSample(static_cast<U64>(Expected)));
  EXPECT_EQ(FromGraph.count(), 0);  // a time that came from elsewhere is not sent back

  // A click into the graph moves its cursor and selects that time in the timeline.
  w->GetTabWidget()->setCurrentIndex(2);
  PumpUntil([] { return false; }, 50);
  const I64 Before = pTimeline->GetCursorInstIdx();
  QWidget* pCanvas = g->GetCanvas();
  QTest::mouseClick(pCanvas, Qt::LeftButton, Qt::NoModifier, QPoint(pCanvas->width() / 4, pCanvas->height() / 2));
  ASSERT_EQ(FromGraph.count(), 1);
  const I64 GraphNS = FromGraph.at(0).at(0).value<I64>();
  EXPECT_EQ(GraphNS, static_cast<I64>((std::floor(g->View().CursorTime) - g->View().DataEnd) * 1000));
  EXPECT_NE(pTimeline->GetCursorInstIdx(), Before);
  EXPECT_EQ(FromTimeline.count(), 1);  // the timeline follows without sending it back
}

// Both graph windows keep their view switches in the session file that the main window
// writes and reads: tab, sampling frequency, clear event, legend, uniform spacing,
// pinned cursor and time per division.
TEST_F(DataGraphWindowTest, GraphWindowsKeepTheirViewSwitchesInTheSessionFile) {
  struct WINDOW_CASE {
    const char* sShowAction;
    const char* sName;
    const char* sLegend;
    const char* sUniform;
    int Frequency;
    const char* sFrequency;
  };
  const WINDOW_CASE aCases[] = {
      {"actionWindowShowDataGraph", "Data Graph", "actionDataGraphShowLegend", "actionDataGraphUniformSampleSpacing", 100,
       "SamplingFreq=100 Hz"},
      {"actionWindowShowPowerGraph", "Power Graph", "actionPowerGraphShowLegend", "actionPowerGraphUniformSampleSpacing",
       1000, "SamplingFreq=1 kHz"},
  };
  const QString sPath = m_Dir.filePath(QStringLiteral("graphs.user"));
  for (const WINDOW_CASE& k : aCases) {
    SCOPED_TRACE(k.sName);
    Action(k.sShowAction)->trigger();
    CWindow* w = m_pMain->FindWindowByName(QLatin1String(k.sName), false);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(PumpUntil([w] { return w->IsVisible(); }));
    CGraphWidget* g = w->findChild<CGraphWidget*>();
    QTabWidget* pTabs = w->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
    QAction* pLegend = w->findChild<QAction*>(QLatin1String(k.sLegend));
    QAction* pUniform = w->findChild<QAction*>(QLatin1String(k.sUniform));
    ASSERT_TRUE(g && pTabs && pLegend && pUniform);
    // Switches as a user sets them.
    pTabs->setCurrentIndex(0);
    pLegend->trigger();  // off
    pUniform->trigger();  // on
    g->GetClearEventBox()->setCurrentIndex(2);
    g->GetTimeScaleBox()->setCurrentIndex(5);
    g->SetCursorPosition(40);
    g->SetSamplingFrequency(k.Frequency);
    w->GetActionShowToolbar()->trigger();  // tabs and tool bar hidden
    const int TimePerDiv = g->GetTimePerDivision();
    ASSERT_GT(TimePerDiv, 0);
    m_pMain->WriteSessionFile(sPath);
    QFile File(sPath);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QString sText = QString::fromUtf8(File.readAll());
    File.close();
    const QString sLine = sText.split(QLatin1Char('\n')).filter(QStringLiteral("\"%1\"").arg(QLatin1String(k.sName))).value(0);
    for (const QString& s : {QStringLiteral("VisibleTab=0"), QString::fromLatin1(k.sFrequency), QStringLiteral("ClearEvent=NEVER"),
                             QStringLiteral("LegendShown=0"), QStringLiteral("UniformSampleSpacing=1"),
                             QStringLiteral("PinCursor=40"), QStringLiteral("TimePerDiv=%1").arg(TimePerDiv),
                             QStringLiteral("ToolBarShown=0")}) {
      EXPECT_TRUE(sLine.contains(s)) << s.toStdString() << " in " << sLine.toStdString();
    }
    // Changed again, then read back from the file.
    pTabs->setCurrentIndex(1);
    pLegend->trigger();
    pUniform->trigger();
    g->GetClearEventBox()->setCurrentIndex(0);
    g->GetTimeScaleBox()->setCurrentIndex(1);
    g->SetCursorPosition(-1);
    g->SetSamplingFrequency(10);
    w->GetActionShowToolbar()->trigger();
    ASSERT_FALSE(w->findChild<QWidget*>(QStringLiteral("frameTabBar"))->isHidden());
    m_pMain->ReadSessionFile(sPath);
    PumpUntil([] { return false; }, 30);
    EXPECT_EQ(pTabs->currentIndex(), 0);
    EXPECT_FALSE(pLegend->isChecked());
    EXPECT_FALSE(g->GetLegend()->isVisibleTo(g));
    EXPECT_TRUE(pUniform->isChecked());
    EXPECT_EQ(g->GetClearMode(), 2);
    EXPECT_EQ(g->GetTimePerDivision(), TimePerDiv);
    EXPECT_EQ(g->View().CursorPosition, 40);
    EXPECT_EQ(g->GetSamplingFrequency(), k.Frequency);
    EXPECT_TRUE(w->findChild<QWidget*>(QStringLiteral("frameTabBar"))->isHidden());
    EXPECT_FALSE(w->GetActionShowToolbar()->isChecked());
  }
}

// An expression added while the demo runs restarts the sampling with a new layout of the
// samples. A read answered just before, with samples of the old layout, is not stored
// as records of the new one: the records go on 1 ms apart and the counter keeps rising.
TEST_F(DataGraphWindowTest, AReadAnsweredBeforeAnExpressionIsAddedIsNotStoredInTheNewLayout) {
  CDataGraphWindow* w = StartDemo();
  ASSERT_NE(w, nullptr);
  Type(QStringLiteral("DataGraph.Add (\"g_Status.Tick\");"));
  Continue();
  ASSERT_TRUE(PumpUntil([] { return HSS_GetNumWritten() > 20; }, 10000));
  ASSERT_TRUE(PostReadAnsweredLater(&CDevice::ReadHSSAsync));
  Type(QStringLiteral("DataGraph.Add (\"g_Status.NumStateChanges\");"));
  ASSERT_EQ(Expressions(w), (QStringList{QStringLiteral("g_Status.Tick"), QStringLiteral("g_Status.NumStateChanges")}));
  ASSERT_TRUE(PumpUntil([] { return HSS_GetNumWritten() > 100; }, 10000));
  Halt();
  ExpectRecordsEveryMsAndTheCounterRising(w);
}

// A global variable of main.c graphed while the demo stands in a function of stats.c: its
// expression names the program's variable (a structure) and not the bare ELF symbol of that
// name, which the symbol table's order puts after stats.c's FILE symbol; the records of the
// run are decoded into the rising tick counter, not into zeros.
TEST_F(DataGraphWindowTest, AGlobalGraphedWhileHaltedInAnotherFileIsDecoded) {
  CDataGraphWindow* w = StartDemo();
  ASSERT_NE(w, nullptr);
  CDevice* pDevice = CDevice::GetInstance();
  Type(QStringLiteral("Debug.RunTo (\"Stats_Average\");"));
  ASSERT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished() && pDevice->FindQueuedJob(JT_ANY, nullptr) < 0; }, 20000));
  ASSERT_TRUE(ELFWRAP_GetAddrSrcLoc(pDevice->GetPC()).ToString().contains(QLatin1String("stats.c:41"))) << ELFWRAP_GetAddrSrcLoc(pDevice->GetPC()).ToString().toStdString();
  bool Ok = false;
  EXPR_Evaluate(QStringLiteral("g_Status.Tick")).GetValueUnsigned(&Ok, false);
  EXPECT_TRUE(Ok);
  Type(QStringLiteral("DataGraph.Add (\"g_Status.Tick\");"));
  Continue();
  ASSERT_TRUE(PumpUntil([] { return HSS_GetNumWritten() > 100; }, 60000));
  Halt();
  ExpectRecordsEveryMsAndTheCounterRising(w);
}

// An expression added right after a halt (as a hook or a script may), while the probe
// still holds samples of the run taken with the old expressions: the reads after the
// change do not cut them into records of the new layout, so the store stays empty until
// the resume; afterwards every record follows the one before at the sampling period.
TEST_F(DataGraphWindowTest, SamplesHeldAtAHaltAreNotStoredInTheLayoutOfAnExpressionAddedThen) {
  CDataGraphWindow* w = StartDemo();
  ASSERT_NE(w, nullptr);
  Type(QStringLiteral("DataGraph.Add (\"g_Status.Tick\");"));
  Continue();
  ASSERT_TRUE(PumpUntil([] { return HSS_GetNumWritten() > 20; }, 10000));
  // The halt, waited for without handling events: the probe keeps the samples taken
  // since the window's last read.
  QThread::msleep(20);
  ASSERT_TRUE(HaltWithoutEvents());
  Type(QStringLiteral("DataGraph.Add (\"g_Status.NumStateChanges\");"));
  ASSERT_EQ(Expressions(w), (QStringList{QStringLiteral("g_Status.Tick"), QStringLiteral("g_Status.NumStateChanges")}));
  PumpUntil([] { return false; }, 300);  // the window reads on after the halt
  // Nothing is sampled while halted: the store, cleared for the new layout, stays empty
  // until sampling restarts at the resume.
  EXPECT_EQ(HSS_GetNumWritten(), 0u);
  Continue();
  ASSERT_TRUE(PumpUntil([] { return HSS_GetNumWritten() > 100; }, 10000));
  Halt();
  ExpectRecordsEveryMsAndTheCounterRising(w);
}

// Clear Data of the Power Graph while the demo runs, answered Yes just after the device
// answered a read: that read's samples, taken before the clear, do not come back; the
// samples stored afterwards follow one another at the 10 kHz period without a gap.
TEST_F(DataGraphWindowTest, APowerReadAnsweredBeforeClearDataBringsNoSampleBack) {
  ASSERT_NE(StartDemo(), nullptr);
  Action("actionWindowShowPowerGraph")->trigger();
  auto* w = qobject_cast<CPowerGraphWindow*>(m_pMain->FindWindowByName(QStringLiteral("Power Graph"), false));
  ASSERT_NE(w, nullptr);
  Continue();
  ASSERT_TRUE(PumpUntil([] { return POWERDATA_GetSampleCount() > 200; }, 10000));
  QString sQuestion;
  bool IsAnswered = false;
  AnswerNextBox(QDialogButtonBox::Yes, &sQuestion,
                [&] { IsAnswered = PostReadAnsweredLater(&CDevice::ReadPowerTraceAsync); });
  Action("actionPowerGraphClearData")->trigger();
  EXPECT_TRUE(sQuestion.contains(QStringLiteral("Clear sampling data?"))) << sQuestion.toStdString();
  EXPECT_TRUE(IsAnswered);
  ASSERT_TRUE(PumpUntil([] { return POWERDATA_GetSampleCount() > 200; }, 10000));
  Halt();
  const I64 n = POWERDATA_GetSampleCount();
  for (I64 i = 1; i < n; ++i) {
    ASSERT_EQ(POWERDATA_GetTime(i) - POWERDATA_GetTime(i - 1), 100) << i << " of " << n;
  }
}

// Signed 8-bit globals graphed as a user types them into the setup table, with the
// pointer forms of the same byte: every graph records gdb's value (gdb-multiarch on QEMU,
// at the same loop of the program) and the setup table's Value cell shows it with its
// sign. A typed expression with a double quote reaches the command whole: the echo keeps
// the quote, escaped, and the refusal names the expression as typed.
TEST_F(DataGraphWindowTest, SignedBytesAreGraphedWithGdbsValues) {
  if (!TestSupport::CQemuServer::IsAvailable("cm3")) GTEST_SKIP() << "no QEMU";
  const QString sProgram = TestSupport::ProgramPath("sampled", "cm3", "O0", 5);
  const QStringList aCases = {"g_C8", "(&g_C8)[0]", "*(&g_C8 + 0)", "g_C8Low", "g_C8Lower"};
  const QString sGdb = GdbAt(sProgram, QStringLiteral("sampled.c:%1").arg(MarkLine("tick", "sampled.c")), GdbOutputs(aCases));

  ASSERT_TRUE(OpenProject(WriteProject(sProgram)));
  ASSERT_TRUE(SelectTarget(false));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  CDataGraphWindow* w = ShowDataGraph();
  ASSERT_NE(w, nullptr);
  CDataGraphSetupDataModel* m = w->GetSetupModel();
  m_pMain->GetConsoleWindow()->Clear();
  const QString sQuoted = QStringLiteral("*(&g_C8 + ('\"' - 34))");
  for (const QString& s : aCases + QStringList{sQuoted}) m->setData(m->index(m->GetCount(), 0), s, Qt::EditRole);
  PumpUntil([] { return false; }, CConsoleWindow::UPDATE_DELAY_MS + 50);
  ASSERT_EQ(Expressions(w), aCases);
  EXPECT_TRUE(ConsoleText().contains(QStringLiteral("Window.Add (\"Data Graph\", \"*(&g_C8 + ('\\\"' - 34))\");")))
      << ConsoleText().toStdString();
  EXPECT_TRUE(ConsoleText().contains(QStringLiteral("Expression \"") + sQuoted + QStringLiteral("\" cannot be graphed")))
      << ConsoleText().toStdString();

  Continue();
  ASSERT_TRUE(PumpUntil([] { return HSS_GetNumWritten() > 20; }, 60000));
  Halt();
  CGraphWidget* g = w->GetGraphWidget();
  PumpUntil([&] { return HSS_Buffer.Unread == 0; }, 5000);
  w->GetTabWidget()->setCurrentIndex(0);
  for (int i = 0; i < aCases.size(); ++i) {
    const QString sTheirs = GdbValue(sGdb, aCases[i]).section(QLatin1Char(' '), 0, 0);
    ASSERT_FALSE(sTheirs.isEmpty()) << sGdb.toStdString();
    GRAPH_SERIES* pSeries = g->GetGraph(i);
    ASSERT_GT(GRAPH_GetSampleCount(pSeries), 0) << aCases[i].toStdString();
    for (I64 k = 0; k < GRAPH_GetSampleCount(pSeries); ++k) {
      ASSERT_EQ(QString::number(GRAPH_GetValueAt(pSeries, k)), sTheirs) << aCases[i].toStdString() << " sample " << k;
    }
    EXPECT_EQ(m->data(m->index(i, DGCOL_VALUE)).toString(), sTheirs) << aCases[i].toStdString();
  }
}

namespace {

// Qt's own warnings while a test part runs.
QStringList* g_pQtWarnings = nullptr;
// The offscreen platform's note that it cannot pass a window's size hints on comes when a
// window's layout changes meanwhile, as it may on a busy machine: it is no complaint about
// the editor.
void KeepQtWarning(QtMsgType Type, const QMessageLogContext&, const QString& sText) {
  if (g_pQtWarnings && Type == QtWarningMsg && !sText.contains(QLatin1String("propagateSizeHints"))) {
    g_pQtWarnings->append(sText);
  }
}

// An expression typed into the setup table's entry row after a double click is graphed,
// and closing the editor, which the added row's reset of the table has already taken,
// draws no complaint from Qt.
TEST_F(DataGraphWindowTest, AnExpressionTypedIntoTheEntryRowIsAddedWithoutAWarning) {
  CDataGraphWindow* w = StartDemo();
  ASSERT_NE(w, nullptr);
  w->GetTabWidget()->setCurrentIndex(0);
  QTreeView* pView = w->GetView();
  const QModelIndex Entry = w->MapFromSource(w->GetSetupModel()->index(w->GetSetupModel()->GetCount(), 0));
  ASSERT_TRUE(Entry.isValid());
  ASSERT_TRUE(pView->isVisible());
  ASSERT_FALSE(pView->visualRect(Entry).isEmpty()) << pView->viewport()->height();
  QStringList aWarnings;
  g_pQtWarnings = &aWarnings;
  const QtMessageHandler pOld = qInstallMessageHandler(KeepQtWarning);
  const QPoint At = pView->visualRect(Entry).center();
  QTest::mousePress(pView->viewport(), Qt::LeftButton, Qt::NoModifier, At);
  QTest::mouseRelease(pView->viewport(), Qt::LeftButton, Qt::NoModifier, At);
  QTest::mouseDClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, At);
  QWidget* pEditor = nullptr;
  PumpUntil([&] {
    pEditor = pView->indexWidget(Entry);
    return pEditor != nullptr;
  }, 3000);
  if (pEditor != nullptr) {
    QTest::keyClicks(pEditor, QStringLiteral("g_Status.Tick"));
    QTest::keyClick(pEditor, Qt::Key_Return);
    PumpUntil([] { return false; }, 100);
  }
  qInstallMessageHandler(pOld);
  g_pQtWarnings = nullptr;
  ASSERT_NE(pEditor, nullptr);
  EXPECT_EQ(Expressions(w), QStringList{QStringLiteral("g_Status.Tick")});
  EXPECT_TRUE(aWarnings.isEmpty()) << aWarnings.join(QLatin1Char('\n')).toStdString();
}

}  // namespace

namespace {

// The texts of the entries of the popup menu that the event opens ("-" for a separator,
// "sub/entry" for the entries of a sub-menu), and whether every checkable entry shown
// with icons has an icon.
struct MENU_READING {
  QStringList aEntries;
  bool AreChecksDrawn = true;
  QStringList aWithCheckBox;  // the checkable entries that show their check-box icon
};

MENU_READING ReadMenuAfter(QWidget* pTarget, QContextMenuEvent* pEvent) {
  MENU_READING r;
  const auto Read = [&](QMenu* m, const QString& sPrefix) {
    for (QAction* a : m->actions()) {
      r.aEntries << (a->isSeparator() ? QStringLiteral("-") : sPrefix + a->text());
      if (a->isCheckable() && a->isIconVisibleInMenu() && a->icon().isNull()) r.AreChecksDrawn = false;
      if (a->isCheckable() && a->isIconVisibleInMenu() && !a->icon().isNull()) r.aWithCheckBox << sPrefix + a->text();
    }
  };
  EXPECT_TRUE(ReadPopupMenu(pTarget, pEvent, [&](QMenu* pMenu) {
    Read(pMenu, QString());
    for (QAction* a : pMenu->actions()) {
      if (a->menu()) Read(a->menu(), a->text() + QLatin1Char('/'));
    }
  }));
  return r;
}

// The probe's high-speed samples as the device hands them over: a 32-bit time stamp in
// microseconds, then the bytes of the sampled ranges (here one 32-bit value).
QByteArray HssSamples(const std::vector<U32>& aStamps) {
  QByteArray a;
  for (size_t i = 0; i < aStamps.size(); ++i) {
    for (U32 v : {aStamps[i], static_cast<U32>(i)}) {
      for (int k = 0; k < 4; ++k) a.append(static_cast<char>(v >> (8 * k)));
    }
  }
  return a;
}

}  // namespace

// Another project starts with an empty Data Graph: the expressions of the one closed are
// neither kept nor tried again against no program, which warned once per expression.
// Opened again, the first project brings them back from its session file.
TEST_F(DataGraphWindowTest, AnotherProjectStartsWithAnEmptyDataGraphAndNoWarnings) {
  const QString sFirst = WriteProject(DemoProgram());
  const QString sOther = m_Dir.filePath(QStringLiteral("Other.tdebug"));
  ASSERT_TRUE(QFile::copy(sFirst, sOther));
  ASSERT_TRUE(OpenProject(sFirst));
  CDataGraphWindow* w = ShowDataGraph();
  ASSERT_NE(w, nullptr);
  const QStringList aGraphed{QStringLiteral("g_Status.Tick"), QStringLiteral("g_Motor.Speed")};
  for (const QString& s : aGraphed) {
    Type(QStringLiteral("DataGraph.Add (\"%1\");").arg(s));
    PumpUntil([&] { return Expressions(w).contains(s); }, 3000);
  }
  ASSERT_EQ(Expressions(w), aGraphed) << ConsoleText().toStdString();
  m_pMain->GetConsoleWindow()->Clear();
  ASSERT_TRUE(OpenProject(sOther));
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(Expressions(w), QStringList());
  EXPECT_EQ(w->GetGraphWidget()->GetGraphCount(), 0);
  EXPECT_FALSE(ConsoleText().contains(QStringLiteral("cannot be graphed"))) << ConsoleText().toStdString();
  ASSERT_TRUE(OpenProject(sFirst));
  EXPECT_TRUE(PumpUntil([&] { return Expressions(w) == aGraphed; }, 3000)) << Expressions(w).join('|').toStdString();
}

// A sampling rate chosen in the graph is the data graph's sampling speed, and one read
// back from the session file is the rate the probe samples at: the records of a run come
// 10 ms apart at 100 Hz.
TEST_F(DataGraphWindowTest, ASamplingRateReadFromTheSessionFileIsTheProbes) {
  CDataGraphWindow* w = StartDemo();
  ASSERT_NE(w, nullptr);
  Type(QStringLiteral("DataGraph.Add (\"g_Status.Tick\");"));
  CGraphWidget* g = w->GetGraphWidget();
  g->SetSamplingFrequency(100);
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[VAR_HSS_SPEED]), 100u);
  const QString sPath = m_Dir.filePath(QStringLiteral("rate.user"));
  m_pMain->WriteSessionFile(sPath);
  Type(QStringLiteral("Edit.SysVar (VAR_HSS_SPEED, 1000);"));
  ASSERT_EQ(g->GetSamplingFrequency(), 1000);
  m_pMain->ReadSessionFile(sPath);
  EXPECT_EQ(g->GetSamplingFrequency(), 100);
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[VAR_HSS_SPEED]), 100u);
  Continue();
  ASSERT_TRUE(PumpUntil([] { return HSS_GetNumWritten() > 5; }, 60000));
  Halt();
  CDataGraphSetupDataModel* m = w->GetSetupModel();
  const I64 Records = static_cast<I64>(std::min(HSS_GetNumWritten(), HSS_GetNumSlots()));
  for (I64 r = 1; r < Records - 1; ++r) {
    EXPECT_NEAR(static_cast<double>(m->GetSampleTime(r) - m->GetSampleTime(r - 1)), 10000.0, 2.0) << r;
  }
}

// Go To Time in the samples table of a recording longer than 2^31 microseconds (35.8
// minutes) selects the record of the time: typed in seconds, and counted back from the
// newest record.
TEST_F(DataGraphWindowTest, GoToTimeFindsRecordsPast35Minutes) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  CDataGraphWindow* w = ShowDataGraph();
  ASSERT_NE(w, nullptr);
  Type(QStringLiteral("DataGraph.Add (\"g_Status.Tick\");"));
  ASSERT_EQ(HSS_Buffer.RecordSize, 12u);
  QByteArray Samples = HssSamples({1000, 1000000000, 2000000000, 2200000000u, 3000000000u, 4000000000u});
  w->OnDeviceReadHSSDone(static_cast<U32>(Samples.size()), static_cast<I32>(Samples.size()),
                         reinterpret_cast<U8*>(Samples.data()));
  ASSERT_TRUE(PumpUntil([&] { return w->GetSamplesModel()->rowCount() == 6; }));
  w->GetTabWidget()->setCurrentIndex(1);
  CTableWidget* t = w->GetSamplesTable();
  QAction* pGoTo = t->findChild<QAction*>(QStringLiteral("actionGotoTime"));
  ASSERT_NE(pGoTo, nullptr);
  for (const auto& [sInput, Row] : {std::pair<QString, I64>{QStringLiteral("2200"), 3}, {QStringLiteral("-1000"), 4},
                                    {QStringLiteral("2999.998"), 3}}) {
    GuiTest::OnModal<CInputDialog>([sInput = sInput](CInputDialog* pDialog) {
      QTest::keyClicks(pDialog->lineEdit, sInput);
      QTest::keyClick(pDialog->lineEdit, Qt::Key_Return);
    });
    pGoTo->trigger();
    EXPECT_EQ(t->GetSelectedRow(), Row) << sInput.toStdString();
  }
}

// A first power sample that reads 0 mA is kept: the store, the table and the graph have
// every sample of the read.
TEST_F(DataGraphWindowTest, AFirstPowerSampleOfZeroIsKept) {
  Action("actionWindowShowPowerGraph")->trigger();
  auto* w = qobject_cast<CPowerGraphWindow*>(m_pMain->FindWindowByName(QStringLiteral("Power Graph"), false));
  ASSERT_NE(w, nullptr);
  w->OnDeviceResumeDone(GO_RUN_TO);  // the first read after it starts the store's time
  U64 aSamples[3] = {5000, (2000ull << 32) | 5100, (3000ull << 32) | 5200};
  w->OnDeviceReadPowerTraceDone(3, 3, aSamples);
  ASSERT_TRUE(PumpUntil([&] { return w->GetRawProgress() == 3; }, 3000)) << w->GetRawProgress();
  CPowerTraceDataModel* m = w->GetModel();
  ASSERT_EQ(m->rowCount(), 3);
  EXPECT_EQ(m->data(m->index(0, 2), 55).toString(), QStringLiteral("0.000"));
  EXPECT_EQ(m->data(m->index(2, 1), 55).toString(), QStringLiteral("0.000000"));
  EXPECT_EQ(m->data(m->index(0, 1), 55).toString(), QStringLiteral("-0.000200"));
  EXPECT_EQ(GRAPH_GetSampleCount(w->GetGraphWidget()->GetGraph(0)), 3);
}

// Each of the Data Graph's two tables keeps its layout in the session file under a name of
// its own, and the Samples table comes back after a restart as it was left: its Index
// column as wide as its indexes, not as the setup table's first column. The one line of an
// older session file, which named both tables "Data Graph", still gives the Samples table
// its layout and leaves the setup table's alone.
TEST_F(DataGraphWindowTest, EachTableComesBackUnderItsOwnNameAfterARestart) {
  for (const char* sName : {"DemoRtos.tdebug", "rtos.elf"}) {
    ASSERT_TRUE(QFile::copy(TestSupport::BinaryDir() + QStringLiteral("/examples/demo/") + QLatin1String(sName),
                            m_Dir.filePath(QLatin1String(sName))));
  }
  const QString sProject = m_Dir.filePath(QStringLiteral("DemoRtos.tdebug"));
  const QString sUserFile = m_Dir.filePath(QStringLiteral("DemoRtos.tdebug.user"));
  const auto Widths = [](QHeaderView* pHeader) {
    QList<int> a;
    for (int i = 0; i < pHeader->count(); ++i) a << pHeader->sectionSize(i);
    return a;
  };
  const auto ShowSamples = [&](CDataGraphWindow* w) {
    QTabBar* pTabs = w->GetTabWidget()->tabBar();
    QTest::mouseClick(pTabs, Qt::LeftButton, Qt::NoModifier, pTabs->tabRect(1).center());
    QHeaderView* pHeader = w->GetSamplesTable()->GetInnerTable()->horizontalHeader();
    EXPECT_TRUE(PumpUntil([&] { return pHeader->isVisible() && pHeader->count() == 3; }));
    return pHeader;
  };
  ASSERT_TRUE(OpenProject(sProject));
  CDataGraphWindow* w = ShowDataGraph();
  ASSERT_NE(w, nullptr);
  Type(QStringLiteral("Window.Add (\"Data Graph\", \"g_counter_value\");"));
  const int Expression = w->GetView()->header()->sectionSize(0);
  QHeaderView* pSamples = ShowSamples(w);
  pSamples->resizeSection(1, pSamples->sectionSize(1) + 30);  // as the user drags it
  const QList<int> aLeft = Widths(pSamples);
  EXPECT_LT(aLeft[0], Expression);
  EXPECT_GE(aLeft[0], w->GetSamplesModel()->headerData(0, Qt::Horizontal, Qt::SizeHintRole).toSize().width());
  w->GetTabWidget()->setCurrentIndex(2);

  m_pMain->close();
  CMainWindow::DeleteInstance();
  SaveSettingsStore();
  LoadSettingsStore();
  Start();
  QFile File(sUserFile);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QString sText = QString::fromUtf8(File.readAll());
  File.close();
  EXPECT_EQ(sText.count(QStringLiteral("TableHeader=\"Data Graph\",")), 1) << sText.toStdString();
  EXPECT_EQ(sText.count(QStringLiteral("TableHeader=\"Data Graph Samples\",")), 1) << sText.toStdString();
  ASSERT_TRUE(OpenProject(sProject));
  w = qobject_cast<CDataGraphWindow*>(m_pMain->FindWindowByName(QStringLiteral("Data Graph"), false));
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(PumpUntil([w] { return w->IsVisible(); }));
  EXPECT_EQ(Widths(ShowSamples(w)).mid(0, 2), aLeft.mid(0, 2));
  const int SetupFirst = w->GetView()->header()->sectionSize(0);

  // The Samples table's line as an older version wrote it.
  CProject::GetInstance()->Close();
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  QStringList aLines = QString::fromUtf8(File.readAll()).split(QStringLiteral("\r\n"));
  File.close();
  for (QString& sLine : aLines) {
    if (!sLine.startsWith(QStringLiteral("TableHeader=\"Data Graph Samples\""))) continue;
    sLine.replace(QStringLiteral("\"Data Graph Samples\""), QStringLiteral("\"Data Graph\""));
    sLine.replace(QRegularExpression(QStringLiteral("ColWidths=\\[\\d+;\\d+;")), QStringLiteral("ColWidths=[90;150;"));
  }
  ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
  File.write(aLines.join(QStringLiteral("\r\n")).toUtf8());
  File.close();
  ASSERT_TRUE(OpenProject(sProject));
  EXPECT_EQ(Widths(ShowSamples(w)).mid(0, 2), (QList<int>{90, 150}));
  EXPECT_EQ(w->GetView()->header()->sectionSize(0), SetupFirst);
}

// A wheel step over the plot of either graph window selects the next finer (up) or coarser
// (down) time scale and keeps the time under the mouse at its pixel, in the docks where the
// tool bar has no room for the time-scale box.
TEST_F(DataGraphWindowTest, TheWheelOverEitherGraphZoomsAboutTheMouse) {
  CDataGraphWindow* w = StartDemo();
  ASSERT_NE(w, nullptr);
  Action("actionWindowShowPowerGraph")->trigger();
  auto* p = qobject_cast<CPowerGraphWindow*>(m_pMain->FindWindowByName(QStringLiteral("Power Graph"), false));
  ASSERT_NE(p, nullptr);
  p->GetDock()->setFloating(true);  // both windows in view: each reads only while it shows
  p->GetDock()->resize(600, 300);
  Type(QStringLiteral("DataGraph.Add (\"g_Status.Tick\");"));
  w->GetTabWidget()->setCurrentIndex(2);
  p->GetTabWidget()->setCurrentIndex(1);
  Continue();
  ASSERT_TRUE(PumpUntil([] { return HSS_GetNumWritten() > 1000 && POWERDATA_GetSampleCount() > 1000; }, 60000));
  Halt();
  for (CWindow* pWindow : {static_cast<CWindow*>(w), static_cast<CWindow*>(p)}) {
    SCOPED_TRACE(pWindow->GetName().toStdString());
    CGraphWidget* g = pWindow->findChild<CGraphWidget*>();
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return GRAPH_GetSampleCount(g->GetGraph(0)) > 1; }, 10000));
    QWidget* c = g->GetCanvas();
    ASSERT_TRUE(PumpUntil([&] { return c->isVisible(); }));
    g->GetTimeScaleBox()->setCurrentIndex(12);
    c->activateWindow();
    c->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return c->hasFocus(); }));
    // A click into the plot, as a user's, ends the following of the newest data and sets
    // the cursor there, away from where the wheel turns.
    const QRect Plot = g->GetPlotRect();
    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, QPoint(Plot.left() + Plot.width() * 3 / 4, c->height() / 2));
    const QPoint Mouse(Plot.left() + Plot.width() / 4, c->height() / 2);
    QCursor::setPos(c->mapToGlobal(Mouse));
    QMouseEvent Move(QEvent::MouseMove, QPointF(Mouse), QPointF(c->mapToGlobal(Mouse)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(c, &Move);
    for (const int Delta : {120, 120, -120}) {
      g->RenderPlot();  // the layout that the canvas shows
      const int Entry = g->GetTimeScaleBox()->currentIndex();
      const double Time = g->XToTime(Mouse.x());
      QWheelEvent Wheel(QPointF(Mouse), QPointF(c->mapToGlobal(Mouse)), QPoint(), QPoint(0, Delta), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(c, &Wheel);
      EXPECT_EQ(g->GetTimeScaleBox()->currentIndex(), Delta > 0 ? Entry - 1 : Entry + 1) << Delta;
      g->RenderPlot();
      EXPECT_NEAR(g->TimeToX(Time), Mouse.x(), 1.5) << Delta;
    }
  }
}

// The Power Graph's plot menu: its averages after the time scale and clear event
// choices, and Uniform Sample Spacing, Legend and Toolbar last; checkable entries show
// the check-box icons. The average panel shows its value in the fixed-pitch font at
// twice its size, and the tab bars of both graph windows follow the application font.
TEST_F(DataGraphWindowTest, ThePowerGraphsMenuPanelAndTabBar) {
  Action("actionWindowShowPowerGraph")->trigger();
  auto* w = qobject_cast<CPowerGraphWindow*>(m_pMain->FindWindowByName(QStringLiteral("Power Graph"), false));
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(PumpUntil([w] { return w->IsVisible(); }));
  w->findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
  QWidget* pCanvas = w->GetGraphWidget()->GetCanvas();
  ASSERT_TRUE(PumpUntil([&] { return pCanvas->isVisible(); }));
  const QPoint At = pCanvas->rect().center();
  QContextMenuEvent Event(QContextMenuEvent::Keyboard, At, pCanvas->mapToGlobal(At));
  const MENU_READING Menu = ReadMenuAfter(pCanvas, &Event);
  const QStringList aTop = Menu.aEntries.filter(QRegularExpression(QStringLiteral("^[^/]*$")));
  const qsizetype Clear = aTop.indexOf(QStringLiteral("Clear E&vent"));
  ASSERT_GE(Clear, 0) << aTop.join('|').toStdString();
  EXPECT_EQ(aTop.mid(Clear), (QStringList{"Clear E&vent", "Show Average", "Show Time Average", "-", "&Auto-Fit Height",
                                          "Draw &Points", "&Uniform Sample Spacing", "&Legend", "&Toolbar"}))
      << aTop.join('|').toStdString();
  EXPECT_TRUE(Menu.aEntries.contains(QStringLiteral("Show Time Average/100 ms")));
  EXPECT_TRUE(Menu.AreChecksDrawn) << Menu.aEntries.join('|').toStdString();
  EXPECT_TRUE(Menu.aWithCheckBox.contains(QStringLiteral("&Uniform Sample Spacing")))
      << Menu.aWithCheckBox.join('|').toStdString();
  // Toolbar is checked while the tabs and the tool bar show, and hides them; in the
  // Data Graph as well.
  for (CWindow* pWindow : {static_cast<CWindow*>(w), m_pMain->FindWindowByName(QStringLiteral("Data Graph"), false)}) {
    ASSERT_NE(pWindow, nullptr);
    QAction* pToolbar = pWindow->GetActionShowToolbar();
    QWidget* pTabBar = pWindow->findChild<QWidget*>(QStringLiteral("frameTabBar"));
    ASSERT_TRUE(pToolbar && pTabBar);
    pWindow->OnDocStateChanged();
    EXPECT_TRUE(pToolbar->isChecked()) << pWindow->GetName().toStdString();
    pToolbar->trigger();
    EXPECT_TRUE(pTabBar->isHidden()) << pWindow->GetName().toStdString();
    EXPECT_FALSE(pToolbar->isChecked());
    pToolbar->trigger();
    EXPECT_FALSE(pTabBar->isHidden()) << pWindow->GetName().toStdString();
  }

  // With no sample stored the time average reads 0 mA, also after Clear Data.
  QLabel* pValue = w->GetAveragePowerLabel();
  QLabel* pUnit = w->findChild<QLabel*>(QStringLiteral("labelUnit"));
  ASSERT_NE(pUnit, nullptr);
  Action("actionPowerGraphClearData")->trigger();
  QMouseEvent Move(QEvent::MouseMove, QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(w, &Move);
  EXPECT_EQ(pValue->text() + QLatin1Char(' ') + pUnit->text(), QStringLiteral("0.000 mA"));
  const QFont Mono = GUI_GetFont(FONT_APP_MONO);
  EXPECT_EQ(pValue->font().family(), Mono.family());
  EXPECT_DOUBLE_EQ(pValue->font().pointSizeF(), 2 * Mono.pointSizeF());
  EXPECT_EQ(w->GetAveragePanel()->styleSheet(), QStringLiteral("background:palette(base)"));

  const QFont Before = GUI_GetFont(FONT_APP);
  Type(QStringLiteral("Edit.Font (FONT_APP, \"DejaVu Sans, 24pt, Normal\");"));
  // The Data Graph's tab bar as well.
  for (CWindow* pWindow : {static_cast<CWindow*>(w), m_pMain->FindWindowByName(QStringLiteral("Data Graph"), false)}) {
    ASSERT_NE(pWindow, nullptr);
    const int h = std::max(23, static_cast<int>(1.5 * QFontMetrics(pWindow->font()).height()));
    EXPECT_GT(h, 23) << pWindow->font().toString().toStdString();
    EXPECT_EQ(pWindow->findChild<QTabWidget*>(QStringLiteral("tabWidget"))->maximumHeight(), h);
    EXPECT_EQ(pWindow->findChild<QWidget*>(QStringLiteral("frameToolBar"))->maximumHeight(), h);
  }
  GUI_ApplyFonts(FONT_APP, Before, false);
}

// Clear Data asks before it clears, with no record stored too; the Samples page's expression
// columns take the window's stored column widths, else 27 pixels, with 8 more, and the Index
// and Time columns the widths of their own texts.
TEST_F(DataGraphWindowTest, ClearDataAsksAndTheSamplesColumnsTakeTheStoredWidths) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  CDataGraphWindow* w = ShowDataGraph();
  ASSERT_NE(w, nullptr);
  ASSERT_FALSE(w->HasSamples());
  QString sQuestion;
  AnswerNextBox(QDialogButtonBox::No, &sQuestion);
  Action("actionDataGraphClearData")->trigger();
  EXPECT_TRUE(sQuestion.contains(QStringLiteral("Clear sampling data?"))) << sQuestion.toStdString();

  QHeaderView* pHeader = w->GetSamplesTable()->GetInnerTable()->horizontalHeader();
  Type(QStringLiteral("Window.Add (\"Data Graph\", \"g_Status.Tick\");"));
  Type(QStringLiteral("Window.Add (\"Data Graph\", \"g_Status.NumStateChanges\");"));
  ASSERT_EQ(pHeader->count(), 4) << Expressions(w).join('|').toStdString();
  const int Stored = w->GetColumnSizeHint(2).width();  // the stored width, else 27; the last column stretches
  EXPECT_GE(Stored, 27);
  EXPECT_EQ(pHeader->sectionSize(2), Stored + 8);
  EXPECT_GE(pHeader->sectionSize(0), QFontMetrics(pHeader->font()).horizontalAdvance(QStringLiteral("Index")));
  // The Time column is as wide as its header's text, which ends in 20 blanks: a time of the
  // rows below fits whole, as in the Power Graph's table.
  const QFontMetrics Metrics(pHeader->font());
  EXPECT_GE(pHeader->sectionSize(1), Metrics.horizontalAdvance(QStringLiteral("Time") + QString(20, QLatin1Char(' '))));
  const QFontMetrics Rows(w->GetSamplesTable()->GetInnerTable()->viewport()->font());
  EXPECT_GT(pHeader->sectionSize(1), Rows.horizontalAdvance(QStringLiteral("-7.962 000 s")) + 6);
}

// The first expression graphed from the console opens the window: the Samples page's Index
// column shows the index of the last record the buffer can hold whole ("2 276" of a short
// recording as well), before the window has fitted any column to its contents.
TEST_F(DataGraphWindowTest, TheSamplesIndexColumnShowsTheLastIndexWhole) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  Type(QStringLiteral("Window.Add (\"Data Graph\", \"g_Status.Tick\");"));
  auto* w = qobject_cast<CDataGraphWindow*>(m_pMain->FindWindowByName(QStringLiteral("Data Graph"), false));
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(PumpUntil([w] { return w->IsVisible(); }));
  QTabBar* pTabs = w->GetTabWidget()->tabBar();
  QTest::mouseClick(pTabs, Qt::LeftButton, Qt::NoModifier, pTabs->tabRect(1).center());
  QHeaderView* pHeader = w->GetSamplesTable()->GetInnerTable()->horizontalHeader();
  ASSERT_TRUE(PumpUntil([pHeader] { return pHeader->isVisible(); }));
  ASSERT_EQ(pHeader->count(), 3);
  ASSERT_GT(HSS_GetNumSlots(), 100000u);
  const QFontMetrics Rows(w->GetSamplesTable()->GetInnerTable()->viewport()->font());
  const QString sLast = TEXT_FormatUInt64(HSS_GetNumSlots() - 1, true);
  EXPECT_GT(pHeader->sectionSize(0), Rows.horizontalAdvance(sLast) + 6) << sLast.toStdString();
  EXPECT_GT(pHeader->sectionSize(0), Rows.horizontalAdvance(QStringLiteral("2 276")) + 6);
  EXPECT_GE(pHeader->sectionSize(0), QFontMetrics(pHeader->font()).horizontalAdvance(QStringLiteral("Index")));
}

// QEMU's probe reads memory while the target runs only by halting it: with that emulation
// permitted, a graphed expression is still told that the hardware does not sample it.
TEST_F(DataGraphWindowTest, AnExpressionAddedOnQemuWithEmulatedAccessIsToldItIsNotSampled) {
  if (!TestSupport::CQemuServer::IsAvailable("cm3")) GTEST_SKIP() << "no QEMU for cm3";
  struct BMA_EMULATION_RESET {
    ~BMA_EMULATION_RESET() { SYSVAR_SetValue(&SysVarTable[VAR_ALLOW_BMA_EMULATION], 0, true); }
  } Reset;
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(true));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  Type(QStringLiteral("Edit.SysVar (VAR_ALLOW_BMA_EMULATION, 1);"));
  ASSERT_TRUE(CDevice::GetInstance()->HasBMACapability());
  CDataGraphWindow* w = ShowDataGraph();
  ASSERT_NE(w, nullptr);
  m_pMain->GetConsoleWindow()->Clear();
  Type(QStringLiteral("Window.Add (\"Data Graph\", \"g_Status.Tick\");"));
  EXPECT_EQ(Expressions(w), QStringList{QStringLiteral("g_Status.Tick")});
  EXPECT_TRUE(ConsoleText().contains(QStringLiteral("Hardware setup does not support data graphs")))
      << ConsoleText().toStdString();
}

// The demo's tick counter graphed while the demo runs twice, a snapshot saved after the first
// run and loaded after the second, then F10 from the snapshot's halt: the Samples table holds
// the snapshot's records and those the probe sampled for the step, and its Time column counts
// back from the newest sample by no more than the recording lasted, row by row.
TEST_F(DataGraphWindowTest, SampleTimesAfterASnapshotLoadAndAStepStayWithinTheRecording) {
  CDataGraphWindow* w = StartDemo();
  ASSERT_NE(w, nullptr);
  Type(QStringLiteral("DataGraph.Add (\"g_Status.Tick\");"));
  ASSERT_EQ(Expressions(w), QStringList{QStringLiteral("g_Status.Tick")});
  CDataGraphSamplesDataModel* t = w->GetSamplesModel();
  const auto IsAllRead = [] { return HSS_Buffer.Unread == 0 && HSS_GetNumWritten() > 0; };
  RunFor(300);
  ASSERT_TRUE(PumpUntil(IsAllRead, 5000));
  const int Saved = t->rowCount();
  const U64 SavedNewest = HSS_GetTimestamp(HSS_GetNewestIndex());
  const QString sPath = m_Dir.filePath(QStringLiteral("samples.tsnap"));
  Type(QStringLiteral("Debug.SaveSnapshot \"%1\" 0").arg(sPath));
  ASSERT_TRUE(QFile::exists(sPath));
  RunFor(300);
  ASSERT_TRUE(PumpUntil(IsAllRead, 5000));
  Type(QStringLiteral("Debug.LoadSnapshot \"%1\"").arg(sPath));
  const auto IsLoaded = [&] {
    return t->rowCount() >= Saved && HSS_GetTimestamp(static_cast<U64>(Saved - 1)) == SavedNewest;
  };
  ASSERT_TRUE(PumpUntil(IsLoaded, 5000)) << t->rowCount() << " rows of " << Saved;
  const int Loaded = t->rowCount();
  m_pMain->activateWindow();
  QTest::keyClick(m_pMain, Qt::Key_F10);
  CDevice* pDevice = CDevice::GetInstance();
  ASSERT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished() && !pDevice->IsSrcStepInProgress(); }));
  ASSERT_TRUE(PumpUntil([&] { return t->rowCount() > Loaded && HSS_Buffer.Unread == 0; }, 5000)) << t->rowCount();
  // The demo's two runs took well under 10 s of the target's time.
  constexpr qlonglong kRecording = 10000000;
  qlonglong Before = kRecording;
  for (int r = 0; r < t->rowCount(); ++r) {
    const qlonglong Back = t->data(t->index(r, 1), SAMPLE_ROLE_TIME_TO_END).toLongLong();
    EXPECT_TRUE(Back >= 0 && Back <= Before) << "row " << r << ": " << Back << " us back, the row before " << Before
                                             << " (" << t->data(t->index(r, 1)).toString().toStdString() << ")";
    Before = Back;
  }
  EXPECT_EQ(t->data(t->index(t->rowCount() - 1, 1)).toString(), QStringLiteral("0.000 000 s"));
}

// The demo's tick counter graphed and the Power Graph open while the demo runs; a snapshot
// saved after a run; the demo run again and halted, and the snapshot loaded before the windows
// have read what the probe holds of that second run. F10 from the snapshot's halt: the Data
// Graph shows the snapshot's records followed by what the probe sampled for the step alone.
TEST_F(DataGraphWindowTest, ASnapshotLoadDropsTheSamplesTheProbeStillHolds) {
  CDataGraphWindow* w = StartDemo();
  ASSERT_NE(w, nullptr);
  Action("actionWindowShowPowerGraph")->trigger();
  ASSERT_NE(m_pMain->FindWindowByName(QStringLiteral("Power Graph"), false), nullptr);
  Type(QStringLiteral("DataGraph.Add (\"g_Status.Tick\");"));
  ASSERT_EQ(Expressions(w), QStringList{QStringLiteral("g_Status.Tick")});
  CDataGraphSamplesDataModel* t = w->GetSamplesModel();
  const auto Value = [t](int r) { return t->data(t->index(r, 2), SAMPLE_ROLE_TIME_TO_END).toDouble(); };
  const auto IsAllRead = [] { return HSS_Buffer.Unread == 0 && HSS_GetNumWritten() > 0; };
  RunFor(300);
  ASSERT_TRUE(PumpUntil(IsAllRead, 5000));
  const int Saved = t->rowCount();
  const double AtSave = Value(Saved - 1);
  const U64 SavedNewest = HSS_GetTimestamp(HSS_GetNewestIndex());
  const QString sPath = m_Dir.filePath(QStringLiteral("held.tsnap"));
  Type(QStringLiteral("Debug.SaveSnapshot \"%1\" 0").arg(sPath));
  ASSERT_TRUE(QFile::exists(sPath));

  // The second run, halted without handling events.
  Continue();
  ASSERT_TRUE(PumpUntil([&] { return t->rowCount() > Saved + 20; }, 10000));
  ASSERT_TRUE(HaltWithoutEvents());
  CDevice* pDevice = CDevice::GetInstance();
  Type(QStringLiteral("Debug.LoadSnapshot \"%1\"").arg(sPath));
  ASSERT_TRUE(PumpUntil([&] { return t->rowCount() >= Saved && HSS_GetTimestamp(static_cast<U64>(Saved - 1)) == SavedNewest; }, 5000));

  // A step records after the snapshot's records: the tick it may count.
  m_pMain->activateWindow();
  QTest::keyClick(m_pMain, Qt::Key_F10);
  ASSERT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished() && !pDevice->IsSrcStepInProgress(); }));
  bool Ok = false;
  const double AtStep = static_cast<double>(EXPR_Evaluate(QStringLiteral("g_Status.Tick")).GetValueUnsigned(&Ok, false));
  ASSERT_TRUE(Ok);
  // The reading goes on after the step until its last sample, taken at the step's halt.
  ASSERT_TRUE(PumpUntil([&] { return IsAllRead() && t->rowCount() > Saved && Value(t->rowCount() - 1) == AtStep; }, 5000))
      << t->rowCount() << " rows, " << Saved << " loaded";
  EXPECT_EQ(HSS_GetTimestamp(static_cast<U64>(Saved - 1)), SavedNewest);
  // No sample of the second run, where the tick had counted further, follows the snapshot's:
  // the tick rises from its value in the snapshot to its value after the step.
  double Before = AtSave;
  for (int r = Saved; r < t->rowCount(); ++r) {
    EXPECT_TRUE(Value(r) >= Before && Value(r) <= AtStep)
        << "row " << r << " of " << t->rowCount() << ": " << Value(r) << " after " << Before << " (" << AtSave
        << " saved, " << AtStep << " stepped)";
    Before = Value(r);
  }
}
