// The graph widget offscreen: its defaults, scales, value axis, zoom, fitting,
// scrolling and following, its cursor, keys, wheel and Go To Time, and what it
// paints.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <memory>

#include "views/graphs/GraphWidget.h"

namespace {

// Each test drives a fresh widget through its public calls and handlers, then compares numbers in
// View(), the controls or the painted image. Samples go straight into a graph's data, so scales,
// axis and visible range are read only after UpdateView(), Relayout() or RenderPlot() has taken
// them in. Cursor setters and key handlers show their result in View() at once. Times are whole
// microseconds, while pixel distances depend on the font and are computed from the widget instead
// of being written as constants.
class GraphWidgetTest : public ::testing::Test {
protected:
  void SetUp() override {
    w = std::make_unique<CGraphWidget>();
    w->resize(640, 420);
    QFont f = w->font();
    f.setPointSize(9);
    w->SetPlotFont(f);
    w->show();
    // Running the event loop briefly lets the show and layout events arrive before a test reads
    // any geometry.
    QTest::qWait(10);
  }
  void Add(int Graph, U64 t, double v) { GRAPH_AddSample(w->GetGraph(Graph), t, v); }
  // A staircase of one step per 1,000 microseconds.
  void AddStaircase(int Graph, int Steps) {
    // Step i lies at i * 1000 with value i, so 50 steps end at 49000. Every call starts again at
    // time 0; a test that extends a staircase adds the later samples itself.
    for (int i = 0; i < Steps; ++i) Add(Graph, static_cast<U64>(i) * 1000, i);
  }
  void Key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, k, m);
    // The handler is called directly, so the result does not depend on which window has the
    // keyboard focus.
    w->OnKeyPressed(&e);
  }
  int Digit() const { return QFontMetrics(w->font()).horizontalAdvance(QLatin1Char('0')); }
  std::unique_ptr<CGraphWidget> w;
};

}  // namespace

TEST_F(GraphWidgetTest, ANewWidgetHasItsDefaults) {
  EXPECT_EQ(w->View().CursorTime, 0);
  EXPECT_EQ(w->View().RefCursorTime, GRAPH_UNSET_TIME);
  EXPECT_EQ(w->GetTimeScaleBox()->currentText(), QStringLiteral("1 s / Div"));
  EXPECT_EQ(w->View().HeightFitMode, GRAPH_HEIGHT_FIT_AUTO);
  // -1 means that the cursor is not pinned to a percentage of the plot width.
  EXPECT_EQ(w->View().CursorPosition, -1);
  EXPECT_TRUE(w->HasNoData());
  const QRect Legend = w->GetLegend()->geometry();
  EXPECT_EQ(Legend.right(), w->GetCanvas()->rect().right() - 1);  // attached to the top right
  EXPECT_EQ(Legend.top(), 2);
  EXPECT_EQ(CGraphWidget::FindByNumber(w->GetNumber()), w.get());
  const int Number = w->GetNumber();
  auto Next = std::make_unique<CGraphWidget>();
  EXPECT_EQ(Next->GetNumber(), Number + 1);
  Next.reset();
  // Destroying a widget also ends its registration, so a lookup by its number yields null and no
  // dangling pointer.
  EXPECT_EQ(CGraphWidget::FindByNumber(Number + 1), nullptr);
}

TEST_F(GraphWidgetTest, GraphsCursorAndCommonUnit) {
  w->AddGraph(QStringLiteral("a"), 0, 11, QStringLiteral("mA"));
  w->AddGraph(QStringLiteral("b"), 0, 11, QStringLiteral("mA"));
  EXPECT_EQ(w->View().CommonUnit, QStringLiteral("mA"));
  w->AddGraph(QStringLiteral("c"), 0, 11, QStringLiteral("V"));
  EXPECT_TRUE(w->View().CommonUnit.isEmpty());
  // Valid indexes are 0 to 2 here; removing index 3 changes nothing.
  w->RemoveGraph(3);
  EXPECT_EQ(w->GetGraphCount(), 3);
  EXPECT_EQ(GRAPH_GetSeries(w->GetNumber(), 1), w->GetGraph(1));
  EXPECT_EQ(w->GetGraphStatistic(0, GRAPH_STAT_LAST_TIME), 0);
  AddStaircase(0, 50);
  // Fractions are cut off, not rounded: 12.7 becomes 12.
  w->SetCursorTime(12.7);
  EXPECT_EQ(w->View().CursorTime, 12);
  w->SetCursorTime(1e9);
  EXPECT_EQ(w->View().CursorTime, 49000);  // the data end
  // Positions are percentages, so 101 is out of range and leaves the cursor unpinned.
  w->SetCursorPosition(101);
  EXPECT_EQ(w->View().CursorPosition, -1);
  // Clearing drops the samples but keeps the graphs with their names, and the cursor returns to 0.
  w->OnActionClearDataTriggered();
  EXPECT_EQ(w->GetGraphCount(), 3);
  EXPECT_EQ(w->GetGraph(0)->Name, QStringLiteral("a"));
  EXPECT_EQ(w->View().CursorTime, 0);
}

TEST_F(GraphWidgetTest, TimeScalesGiveTheTimePerPixel) {
  w->GetTimeScaleBox()->setCurrentIndex(6);  // 1 ms / Div: one division is 18 digits
  w->UpdateView();
  // With digits 7 pixels wide, for example, a division is 126 pixels and a pixel about 7.94
  // microseconds.
  EXPECT_DOUBLE_EQ(w->View().TimePerPixel, 1000.0 / (18 * Digit()));
  EXPECT_EQ(w->GetTimePerDivision(), 1000);
  w->GetTimeScaleBox()->setCurrentIndex(GRAPH_TIME_SCALE_CONTINUOUS);
  w->GetTimeScaleSlider()->setValue(0);
  w->UpdateView();
  // The slider's 0 is the middle of its integer range, a fraction of about 0.5. The exponent is
  // then (0.5 - 0.2) * 22 = 6.6, which gives roughly 735 microseconds per pixel.
  EXPECT_NEAR(w->View().TimePerPixel, std::exp((2147483647.0 / 4294967295.0 - 0.2) * 22), 1e-6);
  // A continuous scale has no fixed division, which is reported as 0.
  EXPECT_EQ(w->GetTimePerDivision(), 0);
  // Zoom stays within the fixed scales.
  w->GetTimeScaleBox()->setCurrentIndex(0);
  w->OnActionZoomInTriggered();
  EXPECT_EQ(w->GetTimeScaleBox()->currentIndex(), 0);
  w->GetTimeScaleBox()->setCurrentIndex(18);
  w->OnActionZoomOutTriggered();
  EXPECT_EQ(w->GetTimeScaleBox()->currentIndex(), 18);
  w->GetTimeScaleBox()->setCurrentIndex(GRAPH_TIME_SCALE_FIT_WIDTH);
  // Zooming in from the fitted width enters the fixed scales at their coarsest, index 18.
  w->OnActionZoomInTriggered();
  EXPECT_EQ(w->GetTimeScaleBox()->currentIndex(), 18);
}

TEST_F(GraphWidgetTest, TheValueAxisFitsItsGraphs) {
  w->UpdateView();
  EXPECT_EQ(w->View().ValueRangeBottom, 0);  // no graph: 0 .. 1
  EXPECT_EQ(w->View().ValueRangeTop, 1);
  // A plot exactly 300 pixels high holds four ticks.
  w->resize(w->width(), w->height() + 300 - w->GetPlotRect().height());
  ASSERT_EQ(w->GetPlotRect().height(), 300);
  w->AddGraph(QStringLiteral("v"), 0, 12, QString());
  Add(0, 10, 0);
  Add(0, 20, 7);
  w->UpdateView();
  EXPECT_EQ(w->View().AxisBottom, 0);
  // Four ticks over 0 to 7 would be 1.75 apart; the automatic fit uses a step of 2 instead, so the
  // axis ends at 4 * 2 = 8.
  EXPECT_EQ(w->View().AxisTop, 8);
  EXPECT_EQ(w->View().ValueTickStep, 2);
  // Fitting by hand takes the exact range, so the top is 7 and the step 7 / 4 = 1.75.
  w->OnActionFitHeightTriggered();
  w->Relayout();
  EXPECT_EQ(w->View().AxisTop, 7);
  EXPECT_DOUBLE_EQ(w->View().ValueTickStep, 1.75);
  EXPECT_EQ(w->View().HeightFitMode, GRAPH_HEIGHT_FIT_MANUAL);  // fitted once
  EXPECT_FALSE(w->Form().actionAutoFitHeight->isChecked());
  // A constant graph: 5 .. 6.
  w->RemoveAllGraphs();
  w->AddGraph(QStringLiteral("c"), 0, 12, QString());
  Add(0, 10, 5);
  Add(0, 20, 5);
  w->UpdateView();
  EXPECT_EQ(w->View().ValueRangeBottom, 5);
  EXPECT_EQ(w->View().ValueRangeTop, 6);
}

TEST_F(GraphWidgetTest, TheScrollBarAppearsWithDataAndTheViewFollowsNewSamples) {
  // Visibility may change only once events have run, so it is polled for up to five seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w->GetHScrollBar()->isVisible(); }, 5000));
  w->AddGraph(QStringLiteral("s"), 0, 12, QString());
  w->GetTimeScaleBox()->setCurrentIndex(6);  // 1 ms / Div
  AddStaircase(0, 10);
  w->RenderPlot();
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->GetHScrollBar()->isVisible(); }, 5000));
  // The end was in view: new samples far beyond it are followed.
  AddStaircase(0, 0);
  for (int i = 10; i < 400; ++i) Add(0, static_cast<U64>(i) * 1000, i);
  w->RenderPlot();
  w->RenderPlot();
  EXPECT_LE(w->View().VisibleStart, w->View().DataEnd);
  EXPECT_GE(w->View().VisibleEnd + 1, w->View().DataEnd);
  // The newest sample is at 399000; a start beyond 100000 proves that the view moved along and did
  // not merely widen.
  EXPECT_GT(w->View().VisibleStart, 100000);
  // A key stops following: newer samples leave the view where it is.
  Key(Qt::Key_Left);
  const double Start = w->View().VisibleStart;
  for (int i = 400; i < 800; ++i) Add(0, static_cast<U64>(i) * 1000, i);
  w->RenderPlot();
  EXPECT_NEAR(w->View().VisibleStart, Start, w->View().TimePerPixel * 2);
}

TEST_F(GraphWidgetTest, KeysWheelAndGoToTimeMoveTheCursorAndTheScale) {
  w->AddGraph(QStringLiteral("s"), 0, 12, QString());
  AddStaircase(0, 5001);  // 5 seconds
  w->RenderPlot();
  // Home goes to the newest sample and End to time 0, the reverse of what the key names suggest.
  Key(Qt::Key_Home);
  EXPECT_EQ(w->View().CursorTime, 5000000);
  Key(Qt::Key_End);
  EXPECT_EQ(w->View().CursorTime, 0);
  w->GotoTimeText(QStringLiteral("2"));
  EXPECT_EQ(w->View().CursorTime, 2000000);
  // A negative time counts back from the data end: 5 s - 1 s = 4 s. A number without a unit is in
  // seconds.
  w->GotoTimeText(QStringLiteral("-1"));
  EXPECT_EQ(w->View().CursorTime, 4000000);
  w->GotoTimeText(QStringLiteral("200.5ms"));
  EXPECT_EQ(w->View().CursorTime, 200500);
  // Three small wheel steps up make one finer time scale.
  const int Before = w->GetTimeScaleBox()->currentIndex();
  for (int i = 0; i < 3; ++i) {
    // The angle deltas add up across events: 3 * 40 = 120, one full wheel notch. A single event of
    // 40 is not enough for a step.
    QWheelEvent e(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 40), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    w->OnPlotMouseWheelScrolled(&e);
  }
  EXPECT_EQ(w->GetTimeScaleBox()->currentIndex(), Before - 1);
  // Wheel down at "10 s / Div" does nothing.
  w->GetTimeScaleBox()->setCurrentIndex(18);
  QWheelEvent Down(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  w->OnPlotMouseWheelScrolled(&Down);
  EXPECT_EQ(w->GetTimeScaleBox()->currentIndex(), 18);
}

TEST_F(GraphWidgetTest, PinnedCursorSitsAtItsPercentageAndScrollingMovesIt) {
  w->AddGraph(QStringLiteral("s"), 0, 12, QString());
  w->GetTimeScaleBox()->setCurrentIndex(6);
  AddStaircase(0, 2000);
  w->SetCursorPosition(50);
  w->SetCursorTime(1000000);
  w->RenderPlot();
  const QRect Plot = w->GetPlotRect();
  EXPECT_EQ(w->GetCursorX(), Plot.left() + Plot.width() / 2);
  // A pinned cursor keeps its x, so scrolling one page back puts an earlier time under it.
  w->GetHScrollBar()->setValue(w->GetHScrollBar()->value() - w->GetHScrollBar()->pageStep());
  w->RenderPlot();
  EXPECT_LT(w->View().CursorTime, 1000000);
}

TEST_F(GraphWidgetTest, StepLinesShowEveryValueOfAColumnAsABar) {
  w->AddGraph(QStringLiteral("s"), 0, 12, QString());
  w->GetGraph(0)->Color = QColor(255, 0, 0);
  w->GetLegend()->hide();
  w->GetTimeScaleBox()->setCurrentIndex(GRAPH_TIME_SCALE_FIT_WIDTH);
  // Samples 0, 10, 0, 10 within a microsecond each, in a graph 1 second long.
  Add(0, 0, 5);
  // One second across fewer than 640 pixels is over 1,500 microseconds per pixel, so these four
  // samples share a column. Drawing only one value per column would lose the bar.
  Add(0, 500000, 0);
  Add(0, 500001, 10);
  Add(0, 500002, 0);
  Add(0, 500003, 10);
  Add(0, 1000000, 5);
  const QImage Image = w->RenderPlot();
  const int x = static_cast<int>(std::lround(w->TimeToX(500000 + w->View().TimePerPixel)));
  const int y0 = static_cast<int>(std::lround(w->View().GridRows.isEmpty() ? 0 : 0));
  (void)y0;
  const auto Red = [&](int cx, int cy) { return QColor(Image.pixel(cx, cy)) == QColor(255, 0, 0); };
  // QRect::bottom() is the last row inside the rectangle, so the axis bottom lies at bottom() + 1.
  // Rows grow downwards, which makes yHigh the smaller number.
  const int yLow = static_cast<int>(std::lround(w->GetPlotRect().bottom() + 1 - (0 - w->View().AxisBottom) / w->View().ValuePerPixel));
  const int yHigh = static_cast<int>(std::lround(w->GetPlotRect().bottom() + 1 - (10 - w->View().AxisBottom) / w->View().ValuePerPixel));
  int RedRows = 0;
  for (int cy = yHigh; cy <= yLow; ++cy) {
    // The neighbouring columns count too, because rounding can shift the bar by a pixel.
    if (Red(x, cy) || Red(x - 1, cy) || Red(x + 1, cy)) ++RedRows;
  }
  EXPECT_GE(RedRows, (yLow - yHigh) * 9 / 10);  // a bar from 0 to 10
}

TEST_F(GraphWidgetTest, NothingChangedNeedsNoRepaint) {
  w->AddGraph(QStringLiteral("s"), 0, 12, QString());
  AddStaircase(0, 100);
  // The mouse is moved away from the widget so that hovering cannot count as a change.
  QCursor::setPos(w->mapToGlobal(QPoint(-500, -500)));
  w->RenderPlot();
  // This result is ignored; the check that counts follows a second render with nothing changed in
  // between.
  w->IsRepaintNeeded();
  w->RenderPlot();
  EXPECT_FALSE(w->IsRepaintNeeded());
  w->View().DrawPoints = 1;
  EXPECT_TRUE(w->IsRepaintNeeded());
}

TEST_F(GraphWidgetTest, LegendKeysSelectGraphsInACircle) {
  for (const char* s : {"a", "b", "c"}) w->AddGraph(QString::fromLatin1(s), 0, 12, QString());
  QKeyEvent Up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  w->OnLegendKeyPressed(&Up);
  EXPECT_EQ(w->GetSelectedGraph(), 2);
  EXPECT_EQ(w->GetShowOnlyText(), QStringLiteral("Show Only \"c\""));
  QKeyEvent Down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  w->OnLegendKeyPressed(&Down);
  // Down from the last graph, index 2, wraps around to index 0.
  EXPECT_EQ(w->GetSelectedGraph(), 0);
}
