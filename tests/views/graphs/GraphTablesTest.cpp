// The graph widget's tables: time scales, cursor positions, tick and label
// texts, the time-label boxes and the spreading of value boxes.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "base/NumberFormat.h"
#include "base/Units.h"
#include "views/graphs/GraphTables.h"

TEST(GraphTablesTest, TimeScaleIndexesOfMicrosecondsPerDivision) {
  const std::pair<int, int> Cases[] = {{0, 20}, {1, 0},         {10, 0},         {11, 1},          {999, 6},
                                       {1000000, 15}, {10000000, 18}, {10000001, 20}, {-5, 20}};
  for (auto [Us, Index] : Cases) EXPECT_EQ(GRAPH_GetTimeScaleIndex(Us), Index) << Us;
  EXPECT_EQ(GRAPH_GetTimeScaleText(15), QStringLiteral("1 s / Div"));
  EXPECT_EQ(GRAPH_GetTimeScaleText(20), QStringLiteral("Continuous"));
  EXPECT_TRUE(GRAPH_GetTimeScaleText(21).isEmpty());
  EXPECT_TRUE(GRAPH_GetTimeScaleText(-1).isEmpty());
  EXPECT_EQ(GRAPH_GetTimeScaleDivTime(6), 1000);
  EXPECT_EQ(GRAPH_GetCursorPosition(0), -1);
  EXPECT_EQ(GRAPH_GetCursorPosition(1), 0);
  EXPECT_EQ(GRAPH_GetCursorPosition(6), 50);
  EXPECT_EQ(GRAPH_GetCursorPosition(11), -1);
}

TEST(GraphTablesTest, TickLabelsCountDivisionsFromTheCursor) {
  EXPECT_EQ(GRAPH_FormatTickLabel(0, 1000, false), QStringLiteral("0"));
  EXPECT_TRUE(GRAPH_FormatTickLabel(0, 1000, true).isEmpty());
  EXPECT_EQ(GRAPH_FormatTickLabel(-3, 1000, false), QStringLiteral("-") + TEXT_FormatTime(3000000, -1));
  EXPECT_EQ(GRAPH_FormatTickLabel(2, 500, true), QStringLiteral("+") + TEXT_FormatTime(1000000, -1));
}

TEST(GraphTablesTest, LabelColumnsByKindAndReferenceTime) {
  const QString Minus(QChar(0x2212));
  const auto T = [](U64 Us) { return TEXT_FormatElapsedTime(Us, true, false, true); };
  EXPECT_EQ(GRAPH_GetLabelValues(-1500, 0, GRAPH_UNSET_TIME, 0), QStringList{Minus + T(1500)});
  EXPECT_EQ(GRAPH_GetLabelTitles(GRAPH_UNSET_TIME, 0), QStringList{QStringLiteral("Time")});
  EXPECT_EQ(GRAPH_GetLabelValues(100, 0, 300, 0), QStringList{QStringLiteral("+") + T(200)});
  EXPECT_EQ(GRAPH_GetLabelTitles(300, 0), QStringList{QStringLiteral("Offset")});
  EXPECT_EQ(GRAPH_GetLabelValues(100, 400, GRAPH_UNSET_TIME, 1), (QStringList{T(400), Minus + T(300)}));
  EXPECT_EQ(GRAPH_GetLabelTitles(GRAPH_UNSET_TIME, 1), (QStringList{QStringLiteral("Time"), QStringLiteral("Cursor")}));
  EXPECT_TRUE(GRAPH_GetLabelValues(1, 2, 3, 7).isEmpty());
  // Less than a microsecond below zero is shown as zero, and zero carries no minus sign.
  EXPECT_EQ(GRAPH_GetLabelValues(-0.4, 0, GRAPH_UNSET_TIME, 0), QStringList{T(0)});
  EXPECT_EQ(GRAPH_GetLabelValues(300.5, 0, 300, 0), QStringList{QStringLiteral("+") + T(0)});
}

TEST(GraphTablesTest, TimeLabelBoxesMoveLeftAtTheEdgeAndNeverOverlap) {
  QImage Image(300, 200, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&Image);
  GRAPH_GetPaintedLabels().clear();
  // No kind of its own: nothing painted.
  EXPECT_TRUE(GRAPH_DrawLabelBox(&p, 5, 0, 0, 0, QPoint(10, 6), 0xff000000, 0xffffffff, {}).isNull());
  // Beyond the right edge the box ends 25 pixels before topLeft's x.
  const QRect Right = GRAPH_DrawLabelBox(&p, 0, 1000, 0, GRAPH_UNSET_TIME, QPoint(290, 6), 0xff000000, 0xffffffff, {});
  ASSERT_FALSE(Right.isNull());
  EXPECT_EQ(Right.right(), 290 - 25);
  GRAPH_DrawTimeLabel(&p, 0, 1000, 0, GRAPH_UNSET_TIME, 20, 0xff000000, 0xffffffff, QRect());
  ASSERT_EQ(GRAPH_GetPaintedLabels().size(), 1);
  GRAPH_DrawTimeLabel(&p, 0, 2000, 0, GRAPH_UNSET_TIME, 24, 0xff000000, 0xffffffff, QRect());
  EXPECT_EQ(GRAPH_GetPaintedLabels().size(), 1);  // the second would overlap: not painted
}

TEST(GraphTablesTest, SpreadingValueBoxesKeepsTheirSpacingInsideTheBand) {
  const auto Label = [](int Top, int Series) { return GRAPH_LABEL{QRect(0, Top, 20, 10), Series}; };
  QList<GRAPH_LABEL> r = GRAPH_SpreadLabels({Label(100, 0), Label(100, 1)}, 0, 1000, 10);
  ASSERT_EQ(r.size(), 2);
  EXPECT_EQ(r[0].Rect.top(), 109);  // the bottommost first
  EXPECT_EQ(r[0].Series, 1);
  EXPECT_EQ(r[1].Rect.top(), 91);
  r = GRAPH_SpreadLabels({Label(100, 0), Label(100, 1)}, 100, 1000, 10);
  EXPECT_EQ(r[1].Rect.top(), 100);
  EXPECT_EQ(r[0].Rect.top(), 118);
  // A single box: moved into the band from above, or up from below.
  EXPECT_EQ(GRAPH_SpreadLabels({GRAPH_LABEL{QRect(0, -50, 20, 400), 0}}, 0, 100, 10)[0].Rect.top(), 0);
  EXPECT_EQ(GRAPH_SpreadLabels({Label(95, 0)}, 0, 100, 10)[0].Rect.bottom(), 100);
  // Three boxes at one place come apart in the order top, middle, bottom.
  r = GRAPH_SpreadLabels({Label(200, 0), Label(200, 1), Label(200, 2)}, 0, 1000, 10);
  ASSERT_EQ(r.size(), 3);
  EXPECT_GE(r[1].Rect.top(), r[2].Rect.bottom() + 10);
  EXPECT_GE(r[0].Rect.top(), r[1].Rect.bottom() + 10);
}
