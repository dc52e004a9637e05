// The graph widget's view: the time and value ranges, the scales per pixel, the
// value axis and grid, the transforms between data and canvas, the scroll bar
// mapping, following the newest data, and zooming around an anchor.
#include <QComboBox>
#include <QGuiApplication>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>

#include <cmath>

#include "base/Units.h"
#include "gui/GuiUtil.h"
#include "gui/InputDialog.h"
#include "views/graphs/GraphWidget.h"

namespace {

// Turns the shown series, the time scale choice and the scroll position into one consistent
// m_View, then into the two transforms that map data to pixels and back. Relayout drives the pass:
// UpdateView fills the ranges and scales, UpdateScrollBars and UpdateTransforms derive their
// mappings from them, and the cursor, hover and follow steps read the result. Scroll bar changes
// come back through OnScrollBarValueChanged, which rewrites ViewOffset. A CursorPosition of 0 or
// more pins the cursor at that percentage of the plot width, and many formulas here branch on it.
constexpr double kViewEps = GRAPH_SERIES_EPSILON;
// The scroll bar and the slider share this travel of 2^32 - 1 steps starting at kScrollMin. The
// far end computes to 2147483648, one more than an int can hold, so positions are clamped before
// they are cast.
constexpr double kScrollSpan = 4294967295.0;
constexpr double kScrollMin = -2147483647.0;

}  // namespace

// Fit width is tested before the index range. A missing combo box, no selection (-1) or an index
// outside 0 to 18 falls back to the continuous slider scale.
int CGraphWidget::GetTimeScaleMode() const {
  if (!m_pComboTimeScale) return GRAPH_MODE_CONTINUOUS;
  const int i = m_pComboTimeScale->currentIndex();
  if (i == GRAPH_TIME_SCALE_FIT_WIDTH) return GRAPH_MODE_FIT_WIDTH;
  if (i >= 0 && i <= 18) return GRAPH_MODE_FIXED;
  return GRAPH_MODE_CONTINUOUS;
}

// The corners are inclusive, so bottom() is the last pixel row of the plot and its lower edge lies
// at bottom() + 1, which the grid and the transforms use. A status text raises the bottom by the
// ruler's height.
QRect CGraphWidget::GetPlotRect() const {
  const QRect c = m_Ui.Canvas->rect();
  int Bottom = c.bottom() - 5 * static_cast<int>(m_DigitWidth);
  if (!m_sStatusText.isEmpty()) Bottom -= GetRulerRect().height();
  return QRect(QPoint(c.left() + m_View.LabelMargin, c.top() + 1), QPoint(c.right() - 3, Bottom));
}

QRect CGraphWidget::GetRulerRect() const {
  const QRect c = m_Ui.Canvas->rect();
  const int h = static_cast<int>(1.8 * m_LineHeight);
  return QRect(-1, static_cast<int>(c.height() - 1.8 * m_LineHeight), c.width() + 2, h);
}

// The range starts at 0 and ends at the newest sample among the valid, shown, non-empty series,
// less TimeOffset. Without such a series both ends are 0, which the callers treat as having no
// data.
void CGraphWidget::GetDataTimeRange(double* pStart, double* pEnd) const {
  double End = 0;
  bool Any = false;
  for (const GRAPH_SERIES& s : m_aGraphs) {
    if (!s.IsValid || !s.IsShown || GRAPH_GetSampleCount(&s) == 0) continue;
    const double t = static_cast<double>(GRAPH_GetNewestTime(&s));
    End = Any ? std::max(End, t) : t;
    Any = true;
  }
  *pStart = 0;
  *pEnd = Any ? End - m_View.TimeOffset : 0;
}

// An empty range or a plot without width gives 1, since a scale of 0 would leave UpdateTransforms
// without a mapping.
double CGraphWidget::GetFitWidthScale() const {
  const double w = GetPlotRect().width();
  const double r = std::fabs(m_View.DataEnd - m_View.DataStart);
  return w <= 0 || !(r > 0) ? 1 : r / w;
}

// In continuous mode this reads the stored SliderValue and not the slider itself, so
// ZoomKeepingAnchor can still lay out with the old scale after the slider has moved.
double CGraphWidget::GetTimePerPixel() const {
  switch (GetTimeScaleMode()) {
    case GRAPH_MODE_CONTINUOUS:
      if (!m_pSlider) return 1;
      // The scale is exponential, so equal slider steps multiply the time per pixel by equal
      // factors. The left end gives exp(-4.4), about 0.012, a fifth of the travel gives exactly 1,
      // and the right end gives about exp(17.6), or 44 million.
      return std::exp(((m_View.SliderValue + 2147483647.0) / kScrollSpan - 0.2) * 22);
    case GRAPH_MODE_FIT_WIDTH: return GetFitWidthScale();
    default: {
      if (m_DigitWidth == 0) return GetFitWidthScale();
      const U64 Div = static_cast<U64>(GRAPH_GetTimeScaleDivTime(m_pComboTimeScale->currentIndex()));
      // A fixed division is 18 digit widths wide: with digits 7 pixels wide, it spans 126 pixels.
      return static_cast<double>(Div) / (18.0 * m_DigitWidth);
    }
  }
}

double CGraphWidget::GetDivisionTime() const {
  switch (GetTimeScaleMode()) {
    case GRAPH_MODE_FIXED: return GRAPH_GetTimeScaleDivTime(m_pComboTimeScale->currentIndex());
    case GRAPH_MODE_FIT_WIDTH: return 0;
    default: {
      const double g = UTIL_GetNiceStep(m_View.TimePerPixel * 36 * m_DigitWidth, false, nullptr);
      // The step is cut to a whole number. The cap stays below 2^64, about 1.845e19, because
      // converting a larger double to U64 is undefined.
      return g >= 1.8e19 ? 1.8e19 : static_cast<double>(static_cast<U64>(std::max(g, 0.0)));
    }
  }
}

// Fit-once mode looks only at samples inside the visible time span, so VisibleStart and VisibleEnd
// must be set first. The other modes use each series' stored Min and Max, wherever those values
// lie.
void CGraphWidget::GetValueRange(double* pBottom, double* pTop) const {
  bool Any = false;
  double Lo = 0, Hi = 0;
  for (const GRAPH_SERIES& s : m_aGraphs) {
    if (!s.IsValid || !s.IsShown) continue;
    if (m_View.HeightFitMode == GRAPH_HEIGHT_FIT_ONCE) {
      const I64 n = GRAPH_GetSampleCount(&s);
      if (n == 0) continue;
      // Negative times are raised to 0 before the unsigned cast. A negative start index becomes 0,
      // so a view that ends before the first sample gives b < a and the series is skipped.
      const I64 a = std::max<I64>(0, GRAPH_FindIndex(&s, static_cast<U64>(std::max(0.0, m_View.VisibleStart))));
      const I64 b = GRAPH_FindIndex(&s, static_cast<U64>(std::max(0.0, m_View.VisibleEnd)));
      // The sample at the end index lies in view (it is at or before the end).
      if (b < a) continue;
      const GRAPH_MINMAX m = GRAPH_FindMinMaxInIndexes(&s, a, b);
      if (m.MinIndex < 0) continue;
      const double l = GRAPH_GetValueAt(&s, m.MinIndex), h = GRAPH_GetValueAt(&s, m.MaxIndex);
      Lo = Any ? std::min(Lo, l) : l;
      Hi = Any ? std::max(Hi, h) : h;
    } else {
      Lo = Any ? std::min(Lo, s.Min) : s.Min;
      Hi = Any ? std::max(Hi, s.Max) : s.Max;
    }
    Any = true;
  }
  if (!Any) {
    Lo = 0;
    Hi = 1;
  }
  // A flat signal still needs height: a constant 5 gives the range 5 to 6 and keeps the tick step
  // above zero.
  if (std::fabs(Hi - Lo) < kViewEps) Hi = Lo + 1;
  *pBottom = Lo;
  *pTop = Hi;
}

// Grid rows are 75 pixels apart and ValueTickStep is the value one row spans. Fit once stretches
// the range over the exact height, auto fit rounds it to whole steps, and in manual mode axis and
// step stay as they were.
void CGraphWidget::UpdateValueAxis() {
  GRAPH_VIEW& v = m_View;
  const double H = GetPlotRect().height();
  const auto FitExact = [&] {
    const double n = H / 75.0;
    if (n == 0) {
      v.AxisBottom = v.AxisTop = 0;
      return;
    }
    v.AxisBottom = v.ValueRangeBottom;
    v.AxisTop = v.ValueRangeTop;
    v.ValueTickStep = std::fabs(v.AxisTop - v.AxisBottom) / n;
  };
  if (v.HeightFitMode == GRAPH_HEIGHT_FIT_ONCE) {
    FitExact();
  } else if (v.HeightFitMode == GRAPH_HEIGHT_FIT_AUTO) {
    const int n = static_cast<int>(H / 75.0);
    // A plot lower than one row has no room for rounded steps, so the range is fitted exactly.
    if (n <= 0) {
      FitExact();
      return;
    }
    double Step = UTIL_GetNiceStep(std::fabs(v.ValueRangeTop - v.ValueRangeBottom) / n, true, nullptr);
    // Lo and Hi count steps, rounded outwards so that no value is cut off. With a step of 2, a
    // range of 0.5 to 7.2 gives 0 and 4, so the axis runs from 0 to 8.
    const double Lo = std::floor(v.ValueRangeBottom / Step);
    const double Hi = std::ceil(v.ValueRangeTop / Step);
    if (Hi - Lo > n) {
      Step = UTIL_GetNiceStep(Step + 0.5, true, nullptr);
      v.AxisBottom = std::floor(v.ValueRangeBottom / Step) * Step;
      v.AxisTop = std::ceil(v.ValueRangeTop / Step) * Step;
    } else {
      v.AxisBottom = Lo * Step;
      v.AxisTop = Hi * Step;
    }
    v.ValueTickStep = Step;
  }
}

// The rows are anchored at z, the pixel row of value 0 when the axis reaches below zero, and the
// plot's lower edge otherwise. Stepping 75 pixels both ways from there keeps a line on zero.
QList<int> CGraphWidget::GetGridRows() const {
  const QRect Plot = GetPlotRect();
  int z = Plot.bottom() + 1;
  if (m_View.AxisBottom < 0 && m_View.ValuePerPixel > 0) {
    z = static_cast<int>(m_View.AxisBottom / m_View.ValuePerPixel + Plot.bottom() + 1);
  }
  QList<int> Rows;
  if (z >= Plot.top() && z <= Plot.bottom() + 1) Rows << z;
  for (int y = z; y >= Plot.top(); y -= 75) {
    if (y <= Plot.bottom() + 1 && !(y == Plot.top() && z < Plot.top())) Rows << y;
  }
  for (int y = z + 75; y <= Plot.bottom() + 1; y += 75) {
    if (y > Plot.top() || (y == Plot.top() && z >= Plot.top())) Rows << y;
  }
  return Rows;
}

// The order matters: the fit-width scale needs the data range, the visible span needs the scale,
// the fit-once value range needs the visible span, and the grid rows need ValuePerPixel. This does
// not touch the transforms, so TimeToX and XToTime keep the previous mapping until
// UpdateTransforms runs.
void CGraphWidget::UpdateView() {
  GRAPH_VIEW& v = m_View;
  const GRAPH_SERIES* p0 = m_aGraphs.empty() ? nullptr : &m_aGraphs.front();
  v.FirstSampleTime = p0 ? static_cast<double>(p0->FirstTime) : 0;
  v.LastSampleTime = p0 ? static_cast<double>(GRAPH_GetNewestTime(p0)) : 0;
  GetDataTimeRange(&v.DataStart, &v.DataEnd);
  v.TimePerPixel = GetTimePerPixel();
  v.TimePerDivision = GetDivisionTime();
  const QRect Plot = GetPlotRect();
  v.VisibleStart = v.ViewOffset + v.DataStart;
  v.VisibleEnd = v.VisibleStart + Plot.width() * v.TimePerPixel;
  GetValueRange(&v.ValueRangeBottom, &v.ValueRangeTop);
  UpdateValueAxis();
  v.ValuePerPixel = v.ValueTickStep / 75.0;
  v.VisibleBottom = v.VerticalOffset + v.AxisBottom;
  v.VisibleTop = v.VisibleBottom + Plot.height() * v.ValuePerPixel;
  v.GridRows = GetGridRows();
}

void CGraphWidget::UpdateTransforms() {
  // Both transforms go back to identity first, so a zero scale leaves them there and is never
  // divided by.
  m_DataToCanvas.reset();
  m_CanvasToData.reset();
  const GRAPH_VIEW& v = m_View;
  if (v.TimePerPixel == 0 || v.ValuePerPixel == 0) return;
  const QRect Plot = GetPlotRect();
  double dx = Plot.left() - (v.ViewOffset + v.DataStart) / v.TimePerPixel;
  // With a pinned cursor ViewOffset is the time under the cursor, not at the left edge. At
  // position 50 in a plot 800 pixels wide, that time is drawn 400 pixels in.
  if (v.CursorPosition >= 0) dx += Plot.width() * v.CursorPosition / 100.0;
  // The y scale is negative because canvas y grows downwards. This offset puts the lowest visible
  // value on the plot's lower edge.
  const double dy = Plot.bottom() + 1 + (v.VerticalOffset + v.AxisBottom) / v.ValuePerPixel;
  m_DataToCanvas = QTransform(1 / v.TimePerPixel, 0, 0, -1 / v.ValuePerPixel, dx, dy);
  m_CanvasToData = GUI_GetInverseScaleTransform(m_DataToCanvas);
}

double CGraphWidget::TimeToX(double Time) const { return m_DataToCanvas.map(QPointF(Time, 0)).x(); }
double CGraphWidget::XToTime(double x) const { return m_CanvasToData.map(QPointF(x, 0)).x(); }

// Without a pinned cursor the range is one view longer than the data, so the data can be scrolled
// until it just leaves the view on either side.
double CGraphWidget::GetScrollRange() const {
  double r = std::fabs(m_View.DataEnd - m_View.DataStart);
  if (m_View.CursorPosition < 0) r += m_View.VisibleEnd - m_View.VisibleStart;
  return r;
}

// Adding the visible span makes the lowest position mean one view before the data. With data from
// 0 to 1000 and 200 visible, the range is 1200 and time 0 sits a sixth of the way along.
// ScrollPosToTime undoes the same steps.
int CGraphWidget::TimeToScrollPos(double t) const {
  if (m_View.CursorPosition < 0) t += m_View.VisibleEnd - m_View.VisibleStart;
  const double Pos = (t - m_View.DataStart) * m_View.ScrollScale + kScrollMin;
  const QScrollBar* b = m_Ui.horizontalScrollBar;
  return static_cast<int>(std::clamp(Pos, static_cast<double>(b->minimum()), static_cast<double>(b->maximum())));
}

double CGraphWidget::ScrollPosToTime(int Pos) const {
  if (m_View.ScrollScale == 0) return 0;
  double t = (Pos - kScrollMin) / m_View.ScrollScale + m_View.DataStart;
  if (m_View.CursorPosition < 0) t -= m_View.VisibleEnd - m_View.VisibleStart;
  return t;
}

void CGraphWidget::SetScrollValue(int Pos) {
  QScrollBar* b = m_Ui.horizontalScrollBar;
  // setValue emits no signal for an unchanged value, yet the same position can stand for another
  // time once ScrollScale has changed, so the handler is called directly.
  if (b->value() == Pos) {
    OnScrollBarValueChanged();
  } else {
    b->setValue(Pos);
  }
}

void CGraphWidget::OnScrollBarValueChanged() {
  QScrollBar* b = m_Ui.horizontalScrollBar;
  // While updates are disabled on the bar, its position can change without moving the view.
  if (!b || !b->updatesEnabled()) return;
  m_View.ViewOffset = ScrollPosToTime(b->sliderPosition());
  RepaintIfNeeded();
}

// Qt emits actionTriggered for user actions on the bar but not for setValue, so FollowData can
// tell the user's scrolling from its own.
void CGraphWidget::OnScrollBarActionTriggered(int) { m_IsUserScrolled = true; }

void CGraphWidget::UpdateScrollBars() {
  const double Range = GetScrollRange();
  // This spreads the whole travel over the range, whatever its length. The single step below is
  // then worth five pixels of time, but at least one position.
  m_View.ScrollScale = Range > 0 ? kScrollSpan / Range : 1;
  QScrollBar* b = m_Ui.horizontalScrollBar;
  if (Range > 0) {
    const double Single = m_View.TimePerPixel * m_View.ScrollScale * 5;
    b->setSingleStep(static_cast<int>(std::clamp(Single, 1.0, 2147483647.0)));
    const double Page = m_View.ScrollScale * (m_View.VisibleEnd - m_View.VisibleStart);
    b->setPageStep(static_cast<int>(std::clamp(Page, 0.0, 2147483647.0)));
  }
  const bool HasData = m_View.DataEnd - m_View.DataStart > 0;
  // Only the timer is started here, so the bar is shown or hidden outside the layout pass. A
  // running timer is not restarted.
  if (b->isVisibleTo(this) != HasData && !m_pScrollTimer->isActive()) m_pScrollTimer->start();
  m_Ui.verticalScrollBar->hide();
}

void CGraphWidget::OnTimerTimeout() {
  m_Ui.horizontalScrollBar->setVisible(m_View.DataEnd - m_View.DataStart > 0);
}

// Following starts when the data end of the last layout is on the canvas but the new one is not,
// meaning the data has just grown out of view. Otherwise a user scroll, or a mouse button held
// while the canvas has focus, stops it. It needs current transforms and m_PrevDataDuration from
// the previous pass.
void CGraphWidget::FollowData() {
  const QRect c = m_Ui.Canvas->rect();
  const bool a = c.contains(static_cast<int>(TimeToX(m_View.DataEnd)), c.center().y());
  const bool cPrev = c.contains(static_cast<int>(TimeToX(m_View.DataStart + m_PrevDataDuration)), c.center().y());
  if (!a && cPrev) {
    m_IsFollowing = true;
  } else if (m_IsUserScrolled) {
    m_IsFollowing = false;
    m_IsUserScrolled = false;
  } else if (QGuiApplication::mouseButtons() != Qt::NoButton && m_Ui.Canvas->hasFocus()) {
    m_IsFollowing = false;
  }
  if (m_IsFollowing) {
    const double w = m_View.VisibleEnd - m_View.VisibleStart;
    double t = m_View.DataEnd - w;
    // A pinned cursor needs the time under the cursor, not at the left edge. With data ending at
    // 5000, a span of 1000 and position 50, t becomes 4500 and the right edge still shows 5000.
    if (m_View.CursorPosition >= 0) t += m_View.CursorPosition * w / 100.0;
    SetScrollValue(TimeToScrollPos(t));
  }
  m_PrevDataDuration = m_View.DataEnd - m_View.DataStart;
}

// A pinned cursor stays at its pixel while the data moves beneath it, so its time is read back
// from that pixel and limited to the data. Differences of up to one pixel are ignored, which keeps
// rounding from moving the cursor on each layout.
void CGraphWidget::KeepPinnedCursorInData() {
  if (m_View.CursorPosition < 0) return;
  const QRect Plot = GetPlotRect();
  const double t = std::ceil(XToTime(Plot.left() + Plot.width() * m_View.CursorPosition / 100));
  if (t > m_View.DataEnd) {
    MoveCursor(m_View.DataEnd);
  } else if (t < m_View.DataStart) {
    MoveCursor(m_View.DataStart);
  } else if (std::fabs(t - m_View.CursorTime) > m_View.TimePerPixel) {
    MoveCursor(t);
  } else if (GetTimeScaleMode() == GRAPH_MODE_FIT_WIDTH) {
    ScrollTo(m_View.CursorPosition * std::fabs(m_View.DataEnd - m_View.DataStart) / 100.0);
  }
}

void CGraphWidget::UpdateHoverTime() {
  // During a drag with the closed hand the hover time stays as it was.
  if (m_Ui.Canvas->cursor().shape() == Qt::ClosedHandCursor) return;
  const QPoint Pos = m_Ui.Canvas->mapFromGlobal(QCursor::pos());
  if (!m_Ui.Canvas->rect().contains(Pos) || !m_Ui.Canvas->underMouse()) return;
  const QRect Plot = GetPlotRect();
  m_View.HoverTime = XToTime(std::clamp(Pos.x(), Plot.left(), Plot.right()));
}

void CGraphWidget::Relayout() {
  UpdateView();
  UpdateScrollBars();
  UpdateTransforms();
  KeepPinnedCursorInData();
  UpdateHoverTime();
  UpdateValueBoxTexts();
  LayoutValueBoxes();
  FollowData();
  // Fit once lasts for a single layout. Manual mode then keeps the axis it produced.
  if (m_View.HeightFitMode == GRAPH_HEIGHT_FIT_ONCE) m_View.HeightFitMode = GRAPH_HEIGHT_FIT_MANUAL;
}

// The anchor is the time under the mouse after a wheel event, else the cursor if it is on the
// canvas, else the middle of the view. The offset is its distance in pixels from the plot's
// centre. The added 0.5 allows for the inclusive right edge: 50 to 849 gives 450.
QPointF CGraphWidget::GetZoomAnchor(double* pOffset) {
  const QRect Plot = GetPlotRect();
  const QPoint Mouse = m_Ui.Canvas->mapFromGlobal(QCursor::pos());
  double t;
  if (CInput::GetInstance()->LastInputKind == INPUT_WHEEL && !m_IsMenuOpen && m_Ui.Canvas->hasFocus() &&
      m_Ui.Canvas->rect().contains(Mouse)) {
    t = XToTime(Mouse.x());
  } else if (m_Ui.Canvas->rect().contains(GetCursorX(), 1)) {
    t = m_View.CursorTime;
  } else {
    t = (m_View.VisibleStart + m_View.VisibleEnd) / 2;
  }
  *pOffset = TimeToX(t) - ((Plot.left() + Plot.right()) * 0.5 + 0.5);
  return QPointF(t, (m_View.VisibleBottom + m_View.VisibleTop) / 2);
}

void CGraphWidget::ZoomKeepingAnchor() {
  // In continuous mode SliderValue is still the old one, so this layout refreshes the transforms
  // at the old scale before the anchor is read. In the other modes the combo box has already
  // changed and a layout would apply the new scale too early.
  if (GetTimeScaleMode() == GRAPH_MODE_CONTINUOUS) Relayout();
  double c = 0;
  // Take an anchor at time 600, 100 pixels right of the centre. At a new scale of 2 per pixel the
  // view is centred on 400, which puts 600 back at 100 pixels.
  const QPointF Anchor = GetZoomAnchor(&c);
  m_View.SliderValue = m_pSlider ? m_pSlider->value() : 0;
  Relayout();
  if (!m_IsFollowing && m_View.CursorPosition < 0) {
    // CenterOn takes the middle of the view: the anchor goes back under its x.
    CenterOn(Anchor.x() - c * m_View.TimePerPixel, Anchor.y());
  }
  RepaintIfNeeded();
}

void CGraphWidget::OnSliderTimeScaleValueChanged() { ZoomKeepingAnchor(); }

void CGraphWidget::OnComboBoxTimeScaleIndexChanged() {
  ShowTimeScaleSlider();
  if (GetTimeScaleMode() != GRAPH_MODE_FIT_WIDTH) {
    ZoomKeepingAnchor();
  } else {
    Relayout();
    CenterOn((m_View.DataStart + m_View.DataEnd) / 2, 0);
  }
}

void CGraphWidget::OnActionFitWidthTriggered() {
  if (m_pComboTimeScale->count() > 20) m_pComboTimeScale->setCurrentIndex(GRAPH_TIME_SCALE_CONTINUOUS);
  ClearRubberBand();
  UpdateView();
  const double w = GetPlotRect().width();
  const double r = std::fabs(m_View.DataEnd - m_View.DataStart);
  if (w > 0 && r > 0) {
    // This inverts the exponential in GetTimePerPixel. A wanted scale of 1 has logarithm 0 and
    // lands at a fifth of the travel, slider value -1290490188.
    m_pSlider->setValue(static_cast<int>(std::clamp((std::log(r / w) / 22 + 0.2) * kScrollSpan + kScrollMin,
                                                    kScrollMin, 2147483647.0)));
  }
  Relayout();
  if (m_View.CursorPosition < 0) {
    CenterOn((m_View.DataStart + m_View.DataEnd) / 2, 0);
  } else {
    ScrollTo(GetScrollRange() * m_View.CursorPosition / 100.0);
  }
}

void CGraphWidget::OnActionFitSelectionTriggered() {
  const QRect Band = m_RubberBand;
  if (Band.width() <= 0) return;
  // Both times are read before the scale changes and the band is cleared, because XToTime depends
  // on the current transform. right() is inclusive, hence the + 1.
  const double t0 = XToTime(Band.left());
  const double t1 = XToTime(Band.right() + 1);
  if (m_pComboTimeScale->count() > 20) m_pComboTimeScale->setCurrentIndex(GRAPH_TIME_SCALE_CONTINUOUS);
  ClearRubberBand();
  UpdateView();
  const double w = GetPlotRect().width();
  if (w > 0 && t1 > t0) {
    m_pSlider->setValue(static_cast<int>(std::clamp((std::log((t1 - t0) / w) / 22 + 0.2) * kScrollSpan + kScrollMin,
                                                    kScrollMin, 2147483647.0)));
  }
  Relayout();
  if (m_View.CursorPosition < 0) {
    CenterOn((t0 + t1) / 2, (m_View.VisibleBottom + m_View.VisibleTop) / 2);
  } else {
    // With a pinned cursor the view is placed by the time under it, so the target is the same
    // percentage of the selection.
    ScrollTo(t0 + m_View.CursorPosition * (t1 - t0) / 100.0);
  }
}

void CGraphWidget::OnActionFitHeightTriggered() {
  m_Ui.actionAutoFitHeight->setChecked(false);
  // The next Relayout fits the visible samples once and then switches to manual.
  m_View.HeightFitMode = GRAPH_HEIGHT_FIT_ONCE;
  RepaintIfNeeded();
}

void CGraphWidget::OnActionAutoFitHeightTriggered() {
  m_View.HeightFitMode = m_Ui.actionAutoFitHeight->isChecked() ? GRAPH_HEIGHT_FIT_AUTO : GRAPH_HEIGHT_FIT_MANUAL;
  RepaintIfNeeded();
}

// A lower slider value or combo index means less time per pixel. Index steps stop at 0 and 18, and
// leaving fit width enters the fixed scales at 18.
void CGraphWidget::OnActionZoomInTriggered() {
  if (GetTimeScaleMode() == GRAPH_MODE_CONTINUOUS) {
    m_pSlider->setValue(m_pSlider->value() - m_pSlider->pageStep());
    return;
  }
  const int i = m_pComboTimeScale->currentIndex();
  SelectTimeScale(i == GRAPH_TIME_SCALE_FIT_WIDTH ? 18 : std::clamp(i - 1, 0, 18));
}

void CGraphWidget::OnActionZoomOutTriggered() {
  if (GetTimeScaleMode() == GRAPH_MODE_CONTINUOUS) {
    m_pSlider->setValue(m_pSlider->value() + m_pSlider->pageStep());
    return;
  }
  const int i = m_pComboTimeScale->currentIndex();
  SelectTimeScale(i == GRAPH_TIME_SCALE_FIT_WIDTH ? 18 : std::clamp(i + 1, 0, 18));
}

void CGraphWidget::OnActionGotoCursorTriggered() {
  // Without a pinned cursor this is the left edge: a cursor at 5000 and a span of 1000 scroll to
  // 4500, with the cursor in the middle.
  SetScrollValue(TimeToScrollPos(m_View.CursorTime - (m_View.VisibleEnd - m_View.VisibleStart) / 2));
  RepaintIfNeeded();
}
