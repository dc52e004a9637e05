// The graph widget's painting: grid, value labels, time ruler, graphs as step
// lines or points, cursors with their time labels, value boxes, legend, and
// the check whether anything visible changed since the last paint.
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>

#include <cmath>

#include "base/NumberFormat.h"
#include "base/Units.h"
#include "gui/GuiUtil.h"
#include "gui/Theme.h"
#include "views/graphs/GraphWidget.h"
#include "views/trace/TimelineCursor.h"

namespace {

// An absolute tolerance shared by times, values and step widths in this file, so it does not scale
// with the size of the numbers compared.
constexpr double kPaintEps = GRAPH_SERIES_EPSILON;
constexpr QRgb kCursorColor = 0xff008080;

bool Near(double a, double b) { return std::fabs(a - b) < kPaintEps; }

// The fill of the span between the two cursors and of the rubber band: Qt's gray, see-through.
QColor SpanColor() {
  QColor c(Qt::gray);
  c.setAlpha(80);
  return c;
}

// Converting a negative or too large double to U64 is undefined, so both ends are clamped first.
// -5 gives 0 and 2e19 gives the largest U64; the limit 1.8e19 lies just under 2^64.
U64 ToTime(double t) { return t <= 0 ? 0 : (t >= 1.8e19 ? ~0ull : static_cast<U64>(t)); }

}  // namespace

// Goes through the same PaintPlot as any other paint, so rendering an image also replaces the
// remembered m_PaintedView. A canvas without area gives a null image, which is returned before a
// painter is opened on it.
QImage CGraphWidget::RenderPlot() {
  QImage Image(m_Ui.Canvas->size(), QImage::Format_ARGB32_Premultiplied);
  if (Image.isNull()) return Image;
  QPainter p(&Image);
  PaintPlot(&p);
  return Image;
}

// Paints back to front, so each layer covers the ones before it. Relayout comes first because the
// rectangles and the data-to-canvas mapping used below depend on the layout. PaintValueLabels must
// run before PaintRulerBackground, since it sets the LabelMargin that the time ruler reads.
void CGraphWidget::PaintPlot(QPainter* p) {
  Relayout();
  const QRect Canvas = m_Ui.Canvas->rect();
  p->fillRect(Canvas, GUI_GetBaseColor());
  p->setFont(font());
  p->setPen(GUI_GetTextColor(true));
  PaintGrid(p);
  PaintValueLabels(p);
  PaintRulerBackground(p);
  if (m_View.DrawPoints) {
    PaintGraphPoints(p);
  } else {
    PaintGraphs(p);
  }
  const int RulerTop = GetRulerRect().top();
  if (m_View.RefCursorTime > GRAPH_UNSET_TIME) {
    const int x0 = static_cast<int>(std::lround(TimeToX(m_View.RefCursorTime)));
    const int x1 = GetCursorX();
    // The two cursors may stand in either order, so the left edge is the smaller x and the width
    // is the absolute distance. The span ends at the ruler's top, and cursors on the same pixel
    // give no fill.
    const QRect Span(std::min(x0, x1), 0, std::abs(x1 - x0), RulerTop);
    if (Span.width() > 0 && Span.height() > 0) p->fillRect(Span, SpanColor());
  }
  GRAPH_GetPaintedLabels().clear();
  // Both cursors are drawn in two passes, first the lines and then the labels, so that no cursor
  // line, including the reference cursor's, runs across a time label.
  PaintCursor(p, false);
  if (IsHoverShown()) PaintHover(p, false);
  PaintReferenceCursor(p);
  if (IsHoverShown()) PaintHover(p, true);
  PaintCursor(p, true);
  if (IsHoverShown()) PaintGraphMarkers(p);
  PaintValueBoxes(p);
  if (m_RubberBand.width() > 0 && m_RubberBand.height() > 0) {
    p->save();
    p->setPen(GUI_GetSelectionColor(true));
    p->setBrush(SpanColor());
    // Only the horizontal extent of the rubber band is used; the rectangle covers the full height
    // above the ruler wherever the mouse moved vertically.
    p->drawRect(QRect(m_RubberBand.left(), 0, m_RubberBand.width(), RulerTop));
    p->restore();
  }
  PaintStatusText(p);
  // Remember what this paint showed, for the repaint check.
  m_PaintedView = m_View;
  // IsRepaintNeeded can answer false only once this flag is set.
  m_HasPaintedView = true;
}

void CGraphWidget::PaintGrid(QPainter* p) {
  const QRect Plot = GetPlotRect();
  GRAPH_SetPenColor(p, GUI_ShiftColor(GUI_GetBaseColor(), 30));
  for (int y : m_View.GridRows) p->drawLine(Plot.left(), y, Plot.right(), y);
  if (m_View.AxisBottom <= kPaintEps && m_View.DataEnd > 0) {
    int y = Plot.bottom() + 1;
    // With an axis that starts below zero, the zero line moves up by the number of pixels the
    // negative part takes. With Plot.bottom() at 399, AxisBottom -50 and 0.5 per pixel, y is 400 -
    // 100 = 300. Otherwise the line stays just below the plot.
    if (!(m_View.AxisBottom > 0) && m_View.ValuePerPixel > 0) {
      y = static_cast<int>(Plot.bottom() + 1 + m_View.AxisBottom / m_View.ValuePerPixel);
    }
    GRAPH_SetPenColor(p, QColor::fromRgba(0xff008000));
    p->drawLine(Plot.left(), y, Plot.right(), y);
  }
  GRAPH_SetPenColor(p, GUI_GetTextColor(true));
}

QString CGraphWidget::FormatAxisValue(double Value) const {
  QString s;
  if (m_View.ValueTickStep >= 1) {
    // The clamp keeps the value inside the I64 range, where the cast below is defined. Dropping
    // the fraction is acceptable here because the ticks are at least 1 apart.
    const double v = std::clamp(Value, -9.2e18, 9.2e18);
    s = TEXT_FormatScaled(static_cast<I64>(v), 2, true, false, UNIT_TABLE_SI);
  } else {
    // Row values come from floating-point arithmetic, so a remainder within the tolerance is
    // printed as plain 0 and not as a tiny number with an exponent.
    s = QString::number(std::fabs(Value) < kPaintEps ? 0.0 : Value, 'g', 4);
  }
  if (!m_View.CommonUnit.isEmpty()) s += QLatin1Char(' ') + m_View.CommonUnit;
  return s;
}

void CGraphWidget::PaintValueLabels(QPainter* p) {
  const QRect Plot = GetPlotRect();
  const int h = static_cast<int>(m_LineHeight);
  const int d = static_cast<int>(m_DigitWidth);
  const int RulerTop = GetRulerRect().top();
  GRAPH_SetPenColor(p, GUI_GetTextColor(true));
  // Rebuilt on every paint as the widest label's estimated width: a label of 7 characters with
  // digits 7 pixels wide gives 7 * 7 + 10 = 59. PaintTimeRuler starts its vertical grid lines
  // there, and IsRepaintNeeded compares the margin too.
  m_View.LabelMargin = 0;
  for (int y : m_View.GridRows) {
    // Turns a pixel row back into a value; y grows downwards, and the row just below the plot
    // stands for VisibleBottom. With Plot.bottom() at 399, y 300, 0.5 per pixel and VisibleBottom
    // 10, the value is 100 * 0.5 + 10 = 60.
    const double Value = (Plot.bottom() - y + 1) * m_View.ValuePerPixel + m_View.VisibleBottom;
    const QString s = FormatAxisValue(Value);
    m_View.LabelMargin = std::max(m_View.LabelMargin, d * static_cast<int>(s.size()) + 10);
    // Centres the label on its grid row but keeps it 2 pixels clear of the ruler. On a very low
    // canvas the limit of 0 wins, so the label never starts above the top edge.
    const int Top = std::max(0, std::min(y - h / 2, RulerTop - h - 2));
    p->drawText(QRectF(5, Top, 1000, h), s, GRAPH_GetLabelTextOption());
  }
}

void CGraphWidget::PaintRulerBackground(QPainter* p) {
  p->save();
  p->setPen(GUI_ShiftColor(GUI_GetTextColor(true), 110));
  p->setBrush(palette().brush(QPalette::Window));
  p->drawRect(GetRulerRect());
  p->restore();
  PaintTimeRuler(p);
}

// Ticks are numbered from the cursor: tick 0 lies at GetCursorX, earlier ticks are negative, and
// tick j is j * Ppd pixels away. Three passes over the same index range draw the grid lines, the
// ruler marks and the labels.
void CGraphWidget::PaintTimeRuler(QPainter* p) {
  const GRAPH_VIEW& v = m_View;
  if (v.TimePerPixel == 0) return;
  const QRect Ruler = GetRulerRect();
  const double h = m_LineHeight;
  int k = 1;
  double g = v.TimePerDivision;
  // Without a set division, the wanted step is the time covered by 18 digit widths, which leaves
  // room for the labels.
  if (g == 0) g = m_DigitWidth * v.TimePerPixel * 18;
  double s = UTIL_GetNiceStep(g, false, &k);
  if (s < kPaintEps) s = v.TimePerDivision;
  // Written as a negation so that a NaN step is rejected as well; s is a divisor from here on.
  if (!(s > 0)) return;
  const int Minor = std::max(2, k);
  const double Ppd = s / v.TimePerPixel;
  const I64 m = static_cast<I64>(std::ceil((v.VisibleEnd - v.VisibleStart) / s));
  // Bounds the three loops below; with more steps than this the ruler gets no marks or labels.
  if (m > 10000) return;
  // Finds the leftmost tick. For a free cursor, start 130, cursor 500 and step 100 give
  // floor(-3.7) = -4. For a cursor fixed at a percentage, that share of the steps lies to its
  // left: 10 steps at 50 percent start at -5.
  const I64 i0 = v.CursorPosition < 0 ? static_cast<I64>(std::floor((v.VisibleStart - v.CursorTime) / s))
                                      : static_cast<I64>(-(m * v.CursorPosition) / 100);
  const int Cx = GetCursorX();
  const int GridBottom = static_cast<int>(Ruler.top() - 0.4 * h);
  GRAPH_SetPenColor(p, GUI_ShiftColor(GUI_GetBaseColor(), 30));
  for (I64 j = i0; j <= i0 + m; ++j) {
    const int x = static_cast<int>(j * Ppd + Cx);
    if (x >= v.LabelMargin) p->drawLine(x, 0, x, GridBottom);
  }
  GRAPH_SetPenColor(p, GUI_ShiftColor(GUI_GetTextColor(true), 110));
  for (I64 j = i0; j <= i0 + m; ++j) {
    const int Base = static_cast<int>(j * Ppd + Cx);
    for (int n = 0; n < Minor; ++n) {
      // Splits each step evenly, so 100 pixels with Minor 5 give marks 20 pixels apart. The mark
      // for n == 0 is the longer one, on the step itself.
      const int x = static_cast<int>(n * Ppd / Minor + Base);
      p->drawLine(x, Ruler.top(), x, static_cast<int>(Ruler.top() + Ruler.height() * (n == 0 ? 0.33 : 0.25)));
    }
  }
  GRAPH_SetPenColor(p, GUI_GetTextColor(true));
  const QFontMetrics fm(p->font());
  for (I64 j = i0; j <= i0 + m; ++j) {
    const QString Text = GRAPH_FormatTickLabel(j, s, v.DataEnd - v.DataStart != 0);
    const int x = static_cast<int>(j * Ppd + Cx);
    const int Base = (Ruler.top() + Ruler.bottom()) / 2 + Ruler.height() / 3;
    p->drawText(QPointF(x - fm.horizontalAdvance(Text) * 0.5 + 1, Base), Text);
  }
}

// Draws each graph as steps by walking over pixel columns instead of samples, so dense data costs
// about one minimum/maximum query per column. w is the level currently held and A the time since
// which it has been held; a horizontal line from A is completed when the level changes.
void CGraphWidget::PaintGraphs(QPainter* p) {
  const GRAPH_VIEW& v = m_View;
  if (v.TimePerPixel <= 0) return;
  const QRect Canvas = m_Ui.Canvas->rect();
  p->save();
  // Keeps the lines out of the ruler, which is already painted at this point.
  p->setClipRect(Canvas.adjusted(0, 0, 0, -GetRulerRect().height()));
  GRAPH_SetPenWidth(p, 1);
  const auto Pt = [&](double t, double Value) { return m_DataToCanvas.map(QPointF(t, Value)).toPoint(); };
  // The lines of a graph are drawn in one call.
  QVector<QLine> aLines;
  const auto Line = [&](QPoint a, QPoint b) { aLines.append(QLine(a, b)); };
  for (int g = 0; g < GetGraphCount(); ++g) {
    const GRAPH_SERIES* s = &m_aGraphs[static_cast<size_t>(g)];
    const I64 n = GRAPH_GetSampleCount(s);
    if (!s->IsValid || !s->IsShown || n == 0) continue;
    GRAPH_SetPenColor(p, GetGraphColor(g));
    aLines.clear();
    double t = v.VisibleStart;
    // When the cursor is fixed at a percentage, the walk starts earlier by that share of the
    // visible span. A span of 100 at 50 percent moves the start back by 50, and the next line
    // stops it at the first data.
    if (v.CursorPosition >= 0) t -= std::fabs(v.VisibleEnd - v.VisibleStart) * v.CursorPosition / 100.0;
    t = std::max(t, v.DataStart);
    // Times on the axis start at the time offset's distance from the stored ones.
    const double Off = v.TimeOffset;
    I64 j = std::max<I64>(0, GRAPH_FindIndex(s, ToTime(t + Off)));
    double w = GRAPH_GetValueAt(s, j);
    double A = t;
    // The columns walk forwards: the last column's sample count guesses where
    // the next one ends.
    I64 Step = 1;
    while (j < n && t <= v.VisibleEnd) {
      double B = t + v.TimePerPixel;
      I64 e = std::max<I64>(0, GRAPH_FindIndexNear(s, ToTime(B + Off), j + Step));
      double E;
      // No further sample falls into this column, so the walk jumps straight to the next sample's
      // time. Wide gaps therefore take one turn instead of one per pixel. The walk ends when there
      // is no next sample.
      if (e == j) {
        e = j + 1;
        if (e >= n) break;
        B = static_cast<double>(GRAPH_GetTimeAt(s, e)) - Off;
        E = GRAPH_GetValueAt(s, e);
        if (std::fabs(E - w) >= kPaintEps) {
          Line(Pt(A, w), Pt(B, w));
          Line(Pt(B, w), Pt(B, E));
          w = E;
          A = B;
        }
      } else {
        // The size of this run serves as the search hint for the next column and as the distance
        // for prefetching.
        Step = e - j;
        GRAPH_PrefetchNear(s, e + Step);
        double Lo = 0, Hi = 0;
        GRAPH_FindMinMaxValues(s, j, e, &Lo, &Hi);
        // The bar must also touch the level before the column and the level after it, or the graph
        // would show gaps. With w at 2, samples between 5 and 9 and E at 7, the bar runs from 2 to
        // 9 and the line goes on at 7.
        Lo = std::min(Lo, w);
        Hi = std::max(Hi, w);
        E = GRAPH_GetValueAt(s, e);
        Lo = std::min(Lo, E);
        Hi = std::max(Hi, E);
        if (std::fabs(Lo - Hi) >= kPaintEps) {
          Line(Pt(A, w), Pt(B, w));
          Line(Pt(B, Lo), Pt(B, Hi));
          w = E;
          A = B;
        }
      }
      // Reached with B > A only while the level holds: a change has just set A to B. A stays where
      // the level began, so each turn draws the line again from there, a little longer.
      if (Near(E, w) && B > A) Line(Pt(A, E), Pt(B, E));
      j = e;
      t = B;
    }
    p->drawLines(aLines);
  }
  p->restore();
}

// A known sampling frequency gives the period directly, for example 4000 gives 250. Otherwise it
// is the average spacing of the first graph's samples over the whole data range, or 0 when there
// are none.
double CGraphWidget::GetSamplePeriod() const {
  const int f = m_aSampleFreqs.isEmpty() ? 0 : GetSamplingFrequency();
  if (f > 0) return 1000000.0 / f;
  if (m_aGraphs.empty()) return 0;
  const I64 n = GRAPH_GetSampleCount(&m_aGraphs.front());
  return n ? (m_View.DataEnd - m_View.DataStart) / static_cast<double>(n) : 0;
}

// Moves along the time axis about a pixel at a time and lets m_pfSnap turn each time into a sample
// time, drawing only when that differs from the previous one. Without a snap function nothing is
// drawn.
void CGraphWidget::PaintGraphPoints(QPainter* p) {
  if (!m_pfSnap) return;
  const GRAPH_VIEW& v = m_View;
  if (v.TimePerPixel <= 0) return;
  const double Ratio = GetSamplePeriod() / v.TimePerPixel;
  p->save();
  // Ratio is the number of pixels per sample, so points grow as the view zooms in. A period of
  // 1000 at 10 per pixel gives 100 and a pen width of 3.
  GRAPH_SetPenWidth(p, v.TimePerPixel == 0 || Ratio < 5 ? 2 : Ratio < 200 ? 3 : 5);
  p->setClipRect(GetPlotRect().adjusted(0, -1, 0, 1));
  for (int g = 0; g < GetGraphCount(); ++g) {
    const GRAPH_SERIES* s = &m_aGraphs[static_cast<size_t>(g)];
    if (!s->IsValid || !s->IsShown || GRAPH_GetSampleCount(s) == 0) continue;
    GRAPH_SetPenColor(p, GetGraphColor(g));
    double t = v.VisibleStart;
    if (v.CursorPosition >= 0) t -= std::fabs(v.VisibleEnd - v.VisibleStart) * v.CursorPosition / 100.0;
    t = std::max(t, v.DataStart);
    const double u = std::min(v.VisibleEnd, v.DataEnd);
    if (!(t < u)) continue;
    U64 Prev = 0;
    while (true) {
      const U64 b = m_pfSnap(ToTime(t), m_Number);
      if (b != Prev) {
        // Sample times less than two pixels apart would hide values between them, so the lowest
        // and highest value since the previous time are both drawn. Points further apart get their
        // own value.
        if (2 * v.TimePerPixel > std::fabs(static_cast<double>(b) - static_cast<double>(Prev))) {
          const GRAPH_MINMAX mm = GRAPH_FindMinMaxInRange(s, Prev, b);
          p->drawPoint(m_DataToCanvas.map(QPointF(static_cast<double>(b), GRAPH_GetValueAt(s, mm.MinIndex))));
          p->drawPoint(m_DataToCanvas.map(QPointF(static_cast<double>(b), GRAPH_GetValueAt(s, mm.MaxIndex))));
        } else {
          p->drawPoint(m_DataToCanvas.map(QPointF(static_cast<double>(b), GRAPH_GetValueAtTime(s, b))));
        }
      }
      // Snapping takes whole times, so a step below 1 would only ask for the same time repeatedly
      // when zoomed in far.
      t += std::max(v.TimePerPixel, 1.0);
      if (t >= u) break;
      Prev = b;
    }
  }
  p->restore();
}

// A negative CursorPosition means the cursor follows CursorTime; otherwise it is a percentage of
// the plot width and the cursor stays put while the data moves. 50 in a plot 800 wide is 400
// pixels from the left.
int CGraphWidget::GetCursorX() const {
  if (m_View.CursorPosition < 0) return static_cast<int>(std::lround(TimeToX(m_View.CursorTime)));
  const QRect Plot = GetPlotRect();
  return Plot.left() + Plot.width() * m_View.CursorPosition / 100;
}

int CGraphWidget::GetHoverX() const { return static_cast<int>(std::lround(TimeToX(m_View.HoverTime))); }

// Asks for the mouse position at the moment of the call, not for a stored one. The hover time must
// lie within the data, and the legend hides whatever is under it.
bool CGraphWidget::IsHoverShown() const {
  const GRAPH_VIEW& v = m_View;
  if (v.DataEnd - v.DataStart == 0 || v.HoverTime < v.DataStart || v.HoverTime > v.DataEnd) return false;
  const QPoint Global = QCursor::pos();
  const QPoint Pos = m_Ui.Canvas->mapFromGlobal(Global);
  if (!m_Ui.Canvas->rect().contains(Pos) || !m_Ui.Canvas->underMouse()) return false;
  if (m_Ui.frameLegend->isVisible() && m_Ui.frameLegend->geometry().contains(Pos)) return false;
  return !m_IsCursorDragged;
}

void CGraphWidget::PaintCursor(QPainter* p, bool WithLabel) {
  if (m_View.DataEnd - m_View.DataStart == 0) return;
  // Once a reference cursor is set it takes over kCursorColor, and this cursor switches to the
  // highlight colour so that the two can be told apart.
  const QRgb Color = m_View.RefCursorTime > GRAPH_UNSET_TIME ? palette().color(QPalette::Highlight).rgba() : kCursorColor;
  const int x = GetCursorX();
  if (!WithLabel) {
    TIMELINE_DrawCursor(p, QPoint(x, GetRulerRect().top()), Color);
    return;
  }
  const QRect Legend = m_Ui.frameLegend->isVisible() ? m_Ui.frameLegend->geometry().adjusted(-6, -6, 6, 6) : QRect();
  const double r = m_View.RefCursorTime > GRAPH_UNSET_TIME ? m_View.RefCursorTime - m_View.DataEnd : GRAPH_UNSET_TIME;
  // Times are passed relative to the end of the data, so earlier moments are negative: a cursor at
  // 4200 with data ending at 5000 gives -800. GRAPH_UNSET_TIME is passed on unshifted, since
  // subtracting would destroy the marker.
  GRAPH_DrawTimeLabel(p, 0, m_View.CursorTime - m_View.DataEnd, m_View.HoverTime - m_View.DataEnd, r, x, Color,
                      GUI_ShiftColor(GUI_GetBaseColor(), 5).rgba(), Legend);
}

void CGraphWidget::PaintHover(QPainter* p, bool WithLabel) {
  const QRgb Dark = palette().color(QPalette::Dark).rgba();
  const int x = GetHoverX();
  if (!WithLabel) {
    TIMELINE_DrawCursor(p, QPoint(x, GetRulerRect().top()), Dark);
    return;
  }
  const QRect Legend = m_Ui.frameLegend->isVisible() ? m_Ui.frameLegend->geometry().adjusted(-6, -6, 6, 6) : QRect();
  const double r = m_View.RefCursorTime > GRAPH_UNSET_TIME ? m_View.RefCursorTime - m_View.DataEnd : GRAPH_UNSET_TIME;
  GRAPH_DrawTimeLabel(p, 1, m_View.CursorTime - m_View.DataEnd, m_View.HoverTime - m_View.DataEnd, r, x, Dark,
                      GUI_ShiftColor(GUI_GetBaseColor(), 5).rgba(), Legend);
}

void CGraphWidget::PaintReferenceCursor(QPainter* p) {
  if (!(m_View.RefCursorTime > GRAPH_UNSET_TIME)) return;
  TIMELINE_DrawCursor(p, QPoint(static_cast<int>(std::lround(TimeToX(m_View.RefCursorTime))), GetRulerRect().top()),
                      kCursorColor);
}

// Takes the peak over a small window, so a short spike under the mouse is not missed. Time 1000 at
// 10 per pixel covers 995 to 1010. The time offset turns axis times into stored ones, as in
// PaintGraphs.
double CGraphWidget::GetValueNear(const GRAPH_SERIES* s, double Time) const {
  const double t0 = std::max(0.0, Time - m_View.TimePerPixel / 2);
  return GRAPH_GetPeakInRange(s, ToTime(t0 + m_View.TimeOffset), ToTime(Time + m_View.TimePerPixel + m_View.TimeOffset));
}

// Returns a null rectangle when the graph is hidden, empty or has no samples at the hover time;
// PaintGraphMarkers relies on that to skip it.
QRect CGraphWidget::GetGraphMarkerRect(int g) const {
  if (!IsValidGraph(g)) return QRect();
  const GRAPH_SERIES* s = &m_aGraphs[static_cast<size_t>(g)];
  const double Hover = m_View.HoverTime + m_View.TimeOffset;
  if (!s->IsShown || GRAPH_GetSampleCount(s) == 0 || Hover < static_cast<double>(GRAPH_GetTimeAt(s, 0)) ||
      Hover > static_cast<double>(GRAPH_GetNewestTime(s))) {
    return QRect();
  }
  const QPoint P = m_DataToCanvas.map(QPointF(m_View.HoverTime, GetValueNear(s, m_View.HoverTime))).toPoint();
  QRect r(P.x() - 4, P.y() - 4, 8, 8);
  const QRect c = m_Ui.Canvas->rect();
  // The marker is moved back inside, not cropped, so it keeps its full 8 by 8 size at the canvas
  // edges.
  if (r.top() < c.top()) r.moveTop(c.top());
  if (r.bottom() > c.bottom()) r.moveBottom(c.bottom());
  return r;
}

void CGraphWidget::PaintGraphMarkers(QPainter* p) {
  for (int g = 0; g < GetGraphCount(); ++g) {
    const QRect r = GetGraphMarkerRect(g);
    if (!r.isNull()) GUI_DrawFrame(r, p, m_aGraphs[static_cast<size_t>(g)].IsBoxOn);
  }
}

QColor CGraphWidget::GetAutoColor(int g) const {
  const int n = GetGraphCount();
  if (n == 0) return GUI_GetTextColor(true);
  // Spreads the hues evenly over the current number of graphs: three graphs get 0, 85 and 170.
  // Adding or removing a graph therefore shifts the automatic colours of others.
  return QColor::fromHsv((g % n) * 255 / n, 240, 160, 255);
}

QColor CGraphWidget::GetGraphColor(int g) const {
  if (g < 0 || g >= GetGraphCount()) return GetAutoColor(g);
  const QColor& c = m_aGraphs[static_cast<size_t>(g)].Color;
  // A fully transparent colour stands for no colour of its own and selects the automatic one.
  return c.alpha() == 0 ? GetAutoColor(g) : c;
}

// Must run before the boxes are laid out, because GetValueBoxRect takes their size from BoxLines.
void CGraphWidget::UpdateValueBoxTexts() {
  const double Hover = m_View.HoverTime;
  for (GRAPH_SERIES& s : m_aGraphs) {
    if (!s.IsValid) continue;
    // Cleared before the checks, so a graph that fails them keeps no old text; PaintValueBoxes
    // skips boxes without lines.
    s.BoxLines.clear();
    s.BoxHoverTime = 0;
    s.BoxValue = 0;
    const I64 n = GRAPH_GetSampleCount(&s);
    const double Stored = Hover + m_View.TimeOffset;
    if (n == 0 || !s.IsBoxOn || !s.IsShown || Stored < static_cast<double>(GRAPH_GetTimeAt(&s, 0)) ||
        Stored > static_cast<double>(GRAPH_GetNewestTime(&s))) {
      continue;
    }
    const double Value = GetValueNear(&s, Hover);
    s.BoxHoverTime = Hover;
    s.BoxValue = Value;
    QString Text;
    if (s.ValueType == 11) {
      const float f = static_cast<float>(Value);
      // With m_ValueDecimals at 0 the text uses significant digits instead: 6 for a value narrowed
      // to float, 15 for the double below.
      Text = m_ValueDecimals ? QString::number(f, 'f', static_cast<int>(m_ValueDecimals)) : QString::number(f, 'g', 6);
    } else if (s.ValueType == 12) {
      Text = m_ValueDecimals ? QString::number(Value, 'f', static_cast<int>(m_ValueDecimals))
                             : QString::number(Value, 'g', 15);
    } else {
      // A negative double must pass through I64, as its direct conversion to U64 is undefined. -1
      // becomes a U64 with all bits set, and the formatter gets that bit pattern together with the
      // type.
      const U64 Raw = Value < 0 ? static_cast<U64>(static_cast<I64>(Value)) : static_cast<U64>(Value);
      Text = TEXT_FormatTypedValue(&Raw, s.TypeClass, s.ValueType, 0, 0, false, false);
    }
    if (!s.Unit.isEmpty()) Text += QLatin1Char(' ') + s.Unit;
    s.BoxLines = QStringList{Text};
  }
}

// pIsRight carries the wanted side in and the side actually used out. A box that would leave the
// plot flips to the other side, which is not checked again.
QRect CGraphWidget::GetValueBoxRect(int g, bool* pIsRight) {
  if (!IsValidGraph(g) || !IsHoverShown()) return QRect();
  GRAPH_SERIES& s = m_aGraphs[static_cast<size_t>(g)];
  if (!s.IsBoxOn) return QRect();
  const QPoint P = m_DataToCanvas.map(QPointF(m_View.HoverTime, GetValueNear(&s, m_View.HoverTime))).toPoint();
  int Longest = 0;
  for (const QString& l : s.BoxLines) Longest = std::max(Longest, static_cast<int>(l.size()));
  const int W = Longest * static_cast<int>(m_DigitWidth);
  const int H = static_cast<int>(m_LineHeight) * static_cast<int>(s.BoxLines.size());
  const QRect Plot = GetPlotRect();
  QRect r;
  if (*pIsRight) {
    // Both corners belong to the rectangle, so the box is W + 10 wide and H + 4 high on either
    // side. With P.x() at 100 and W at 42 it spans 112 to 163 on the right, or 36 to 87 on the
    // left.
    r = QRect(QPoint(P.x() + 12, P.y() + 6), QPoint(P.x() + W + 21, P.y() + H + 9));
    if (r.right() > Plot.right()) {
      r = QRect(QPoint(P.x() - W - 22, P.y() + 6), QPoint(P.x() - 13, P.y() + H + 9));
      *pIsRight = false;
    }
  } else {
    r = QRect(QPoint(P.x() - W - 22, P.y() + 6), QPoint(P.x() - 13, P.y() + H + 9));
    if (r.left() < Plot.left()) {
      r = QRect(QPoint(P.x() + 12, P.y() + 6), QPoint(P.x() + W + 21, P.y() + H + 9));
      *pIsRight = true;
    }
  }
  return r;
}

// Boxes alternate between the two sides of the hover line. Each asks for the side opposite to
// where the previous one ended up, and each side is then spread out separately, since only boxes
// on the same side compete for room.
void CGraphWidget::LayoutValueBoxes() {
  if (!IsHoverShown()) return;
  bool IsRight = true;
  QList<GRAPH_LABEL> Right, Left;
  for (int g = 0; g < GetGraphCount(); ++g) {
    GRAPH_SERIES& s = m_aGraphs[static_cast<size_t>(g)];
    if (!s.IsValid || GRAPH_GetSampleCount(&s) == 0 || !s.IsBoxOn || !s.IsShown) continue;
    bool Side = IsRight;
    const QRect r = GetValueBoxRect(g, &Side);
    (Side ? Right : Left).append(GRAPH_LABEL{r, g});
    IsRight = !Side;
  }
  const QRect Plot = GetPlotRect();
  for (const QList<GRAPH_LABEL>* pList : {&Right, &Left}) {
    for (const GRAPH_LABEL& l : GRAPH_SpreadLabels(*pList, Plot.top(), Plot.bottom() - 4, 10)) {
      // Series carries the graph index through the spreading, so the result finds its graph
      // whatever order the labels come back in.
      m_aGraphs[static_cast<size_t>(l.Series)].BoxRect = l.Rect;
    }
  }
}

void CGraphWidget::PaintValueBoxes(QPainter* p) {
  if (!IsHoverShown()) return;
  p->save();
  for (int g = 0; g < GetGraphCount(); ++g) {
    const GRAPH_SERIES& s = m_aGraphs[static_cast<size_t>(g)];
    if (!s.IsValid || !s.IsBoxOn || !s.IsShown || GRAPH_GetSampleCount(&s) == 0 || s.BoxLines.isEmpty()) continue;
    p->setPen(GetGraphColor(g).darker(120));
    p->setBrush(GUI_GetBaseColor());
    p->drawRoundedRect(s.BoxRect, 3, 3);
    p->setPen(GUI_GetTextColor(true));
    const int h = static_cast<int>(m_LineHeight);
    for (int i = 0; i < s.BoxLines.size(); ++i) {
      // Centres the whole block of lines in the box: one line of 16 in a box 20 high starts 2
      // pixels below its top.
      const QRect Row(s.BoxRect.left(), s.BoxRect.top() + (s.BoxRect.height() - h * static_cast<int>(s.BoxLines.size())) / 2 + i * h,
                      s.BoxRect.width(), h);
      p->drawText(Row, Qt::AlignCenter, s.BoxLines.at(i));
    }
  }
  p->restore();
}

void CGraphWidget::PaintStatusText(QPainter* p) {
  if (m_sStatusText.isEmpty()) return;
  const QRect Ruler = GetRulerRect();
  // A strip as high as the ruler and directly above it; being painted last, it covers the lower
  // end of the plot.
  const QRect Box(Ruler.left(), Ruler.top() - Ruler.height(), Ruler.width(), Ruler.height());
  p->save();
  p->setPen(GUI_GetTextColor(true));
  p->setBrush(GUI_GetShadedBaseColor(2));
  p->drawRect(Box);
  p->drawText(Box, Qt::AlignCenter, m_sStatusText);
  p->restore();
}

// Besides the name, each row needs room for the check box, the swatch and the gaps, together 2 * h
// + 20. This must stay in step with the positions used in PaintLegend and GetLegendCheckRect.
int CGraphWidget::GetLegendWidth() const {
  const int h = static_cast<int>(m_LineHeight);
  int W = 0;
  for (const GRAPH_SERIES& s : m_aGraphs) W = std::max(W, GUI_GetTextWidth(FONT_APP, s.Name) + (h - 2) - 1 + h + 23);
  return std::max(W, 100);
}

int CGraphWidget::GetLegendHeight() const {
  const int h = static_cast<int>(m_LineHeight);
  // Uses the same title height and row pitch as GetLegendRowRect. With h at 16, three graphs need
  // 54 + 19 + 6 = 79, and the last row ends 4 pixels above the bottom.
  return m_aGraphs.empty() ? 0 : (h + 2) * GetGraphCount() + static_cast<int>(1.2 * h) + 6;
}

QColor CGraphWidget::GetLegendTitleColor() const {
  return m_IsLegendDragged ? GUI_GetSelectionColor(true) : palette().color(QPalette::Button);
}

QRect CGraphWidget::GetLegendRowRect(int Row) const {
  const int h = static_cast<int>(m_LineHeight);
  // With h at 16, row 2 starts at 19 + 4 + 2 * 18 = 59.
  const int Top = static_cast<int>(1.2 * h) + 4 + Row * (h + 2);
  return QRect(0, Top, m_Ui.frameLegend->width(), h);
}

QRect CGraphWidget::GetLegendCheckRect(int Row) const {
  const int h = static_cast<int>(m_LineHeight);
  return QRect(3, GetLegendRowRect(Row).top(), h, h).adjusted(1, 1, -1, -1);
}

void CGraphWidget::PaintLegend() {
  QFrame* pLegend = m_Ui.frameLegend;
  if (!pLegend) return;
  // The painter is opened on the legend frame itself, not on the canvas, so Qt requires this to
  // run during that frame's paint event. Coordinates are relative to the frame.
  QPainter p(pLegend);
  const QRect r = pLegend->rect();
  const int h = static_cast<int>(m_LineHeight);
  p.fillRect(r, GUI_GetBaseColor());
  p.setFont(font());
  const int TitleHeight = static_cast<int>(1.2 * h);
  const QColor Title = GetLegendTitleColor();
  p.fillRect(QRect(0, 0, r.width(), TitleHeight), Title);
  // A dark title, such as the selection colour while dragging, needs light text to stay readable.
  p.setPen(Title.lightness() <= 100 ? QColor::fromRgba(0xffe2e2e2) : GUI_GetTextColor(true));
  p.drawText(QRect(0, 0, r.width(), TitleHeight), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral(" Legend"));
  for (int g = 0; g < GetGraphCount(); ++g) {
    const GRAPH_SERIES& s = m_aGraphs[static_cast<size_t>(g)];
    const QRect Row = GetLegendRowRect(g);
    QStyleOptionButton Box;
    Box.rect = GetLegendCheckRect(g);
    Box.state = QStyle::State_Enabled | (s.IsShown ? QStyle::State_On : QStyle::State_Off);
    style()->drawControl(QStyle::CE_CheckBox, &Box, &p, pLegend);
    const QRect Swatch(h + 10, Row.top() + 1, h - 2, h - 2);
    p.fillRect(Swatch, GetGraphColor(g));
    p.setPen(GUI_GetTextColor(true));
    p.drawText(QRect(Swatch.right() + 5, Row.top(), r.width() - Swatch.right() - 5, h), Qt::AlignLeft | Qt::AlignVCenter,
               s.Name);
  }
  p.setPen(QColor::fromRgba(0xffaaaaaa));
  p.setBrush(Qt::NoBrush);
  // drawRect with a thin pen reaches one pixel past the rectangle's width and height, so without
  // the adjustment the right and bottom border would fall outside the frame.
  p.drawRect(r.adjusted(0, 0, -1, -1));
  p.drawLine(0, TitleHeight, r.width(), TitleHeight);
}

// Not a pure query: a check that reports a change also stores what it saw, so the next call
// reports only newer changes. UpdateView runs only when the cursor, scroll bar and mouse checks
// have not already decided.
bool CGraphWidget::IsRepaintNeeded() {
  if (!Near(m_View.CursorTime, m_PaintedCursorTime) || m_View.CursorTime != m_PaintedCursorTime) {
    m_PaintedCursorTime = m_View.CursorTime;
    return true;
  }
  const QScrollBar* b = m_Ui.horizontalScrollBar;
  // While the visible scroll bar stands at its end, every call asks for a repaint and nothing is
  // stored.
  if (b && b->isVisibleTo(this) && b->value() == b->maximum()) return true;
  const QPoint Mouse = mapFromGlobal(QCursor::pos());
  if (rect().contains(Mouse) && Mouse != m_PaintedMouse) {
    m_PaintedMouse = Mouse;
    return true;
  }
  UpdateView();
  const GRAPH_VIEW& o = m_PaintedView;
  const GRAPH_VIEW& v = m_View;
  // New data matters only if the old end was in view or less than one division beyond it. With
  // VisibleEnd 1000 and a division of 100, an old end of 1050 repaints and one of 1200 does not.
  if (std::fabs(v.DataEnd - o.DataEnd) >= GRAPH_SERIES_EPSILON && o.DataEnd < v.VisibleEnd + v.TimePerDivision) {
    m_PaintedView.DataStart = v.DataStart;
    m_PaintedView.DataEnd = v.DataEnd;
    return true;
  }
  if (std::fabs(v.HoverTime - m_PaintedHoverTime) >= GRAPH_SERIES_EPSILON) {
    m_PaintedHoverTime = v.HoverTime;
    return true;
  }
  // Any view field that affects the painting has to be compared here or above, or changing it
  // alone will not cause a repaint.
  if (m_HasPaintedView && v.TimeOffset == o.TimeOffset && v.TimePerDivision == o.TimePerDivision &&
      v.LabelMargin == o.LabelMargin && v.HeightFitMode == o.HeightFitMode && v.DrawPoints == o.DrawPoints &&
      Near(v.DataStart, o.DataStart) && Near(v.TimePerPixel, o.TimePerPixel) && Near(v.ValuePerPixel, o.ValuePerPixel) &&
      Near(v.ViewOffset, o.ViewOffset) && Near(v.VerticalOffset, o.VerticalOffset) &&
      Near(v.VisibleStart, o.VisibleStart) && Near(v.VisibleEnd, o.VisibleEnd) &&
      Near(v.VisibleBottom, o.VisibleBottom) && Near(v.VisibleTop, o.VisibleTop) &&
      v.CursorPosition == o.CursorPosition && v.RefCursorTime == o.RefCursorTime) {
    return false;
  }
  m_PaintedView = m_View;
  m_HasPaintedView = true;
  return true;
}
