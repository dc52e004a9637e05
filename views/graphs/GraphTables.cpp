/*
 * Holds the graph widget's fixed tables and the painting and layout helpers around them. Lookups
 * by index return an empty text, 0, -1 or the Continuous entry when the index or value has no
 * match, so callers can pass a combo box index straight in. A time label runs from
 * GRAPH_DrawTimeLabel through GRAPH_DrawLabelBox, which takes its lines from GRAPH_GetLabelValues
 * and GRAPH_GetLabelTitles and sizes them with GRAPH_GetTextBlockRect. Boxes painted so far are
 * kept in one shared list, and a new box that would overlap one of them is left out. Value boxes
 * take a separate way, through the recursive GRAPH_SpreadLabels.
 */
#include "views/graphs/GraphTables.h"

#include <QComboBox>
#include <QPainter>
#include <QSlider>
#include <QTextOption>
#include <QToolButton>

#include <cmath>

#include "base/NumberFormat.h"
#include "base/Units.h"
#include "gui/Theme.h"

namespace {

// DivTime is in microseconds and is 0 for the two modes that have no fixed scale.
struct TIME_SCALE {
  const char* sText;
  double DivTime;
};

// The order matters: entries 0 to 18 must rise, because GRAPH_GetTimeScaleIndex takes the first
// one that is large enough, and the last two must stay at GRAPH_TIME_SCALE_FIT_WIDTH and
// GRAPH_TIME_SCALE_CONTINUOUS.
const TIME_SCALE kTimeScales[GRAPH_NUM_TIME_SCALES] = {
    {"10 us / Div", 10},         {"20 us / Div", 20},         {"50 us / Div", 50},
    {"100 us / Div", 100},       {"200 us / Div", 200},       {"500 us / Div", 500},
    {"1 ms / Div", 1000},        {"2 ms / Div", 2000},        {"5 ms / Div", 5000},
    {"10 ms / Div", 10000},      {"20 ms / Div", 20000},      {"50 ms / Div", 50000},
    {"100 ms / Div", 100000},    {"200 ms / Div", 200000},    {"500 ms / Div", 500000},
    {"1 s / Div", 1000000},      {"2 s / Div", 2000000},      {"5 s / Div", 5000000},
    {"10 s / Div", 10000000},    {"Fit Width", 0},            {"Continuous", 0},
};

// Entry 0 is the freely movable cursor; entry n from 1 on stands for (n - 1) * 10 percent, as
// GRAPH_GetCursorPosition computes it.
const char* const kCursorPositions[GRAPH_NUM_CURSOR_POSITIONS] = {
    "Cursor Movable", "Cursor Left",     "Cursor at 10 %", "Cursor at 20 %", "Cursor at 30 %", "Cursor at 40 %",
    "Cursor at center", "Cursor at 60 %", "Cursor at 70 %", "Cursor at 80 %", "Cursor at 90 %"};

// Same order as GRAPH_CLEAR_MODES, so that an index here is also the enum value.
const char* const kClearModes[GRAPH_NUM_CLEAR_MODES] = {"Clear On Resume", "Clear On Reset", "Clear Never"};

const QChar kMinusSign(0x2212);

// The whole microseconds of a time's magnitude; the sign goes by them, so that less than
// a microsecond before the origin reads as zero, not as a negative zero.
U64 WholeMicroseconds(double t) {
  const double a = std::trunc(std::fabs(t));
  // Converting a double beyond the range of U64 is undefined, so values from 1.8e19, just below
  // 2^64, give the largest U64 instead.
  return a >= 1.8e19 ? ~0ull : static_cast<U64>(a);
}

QString FormatMagnitude(U64 Us) { return TEXT_FormatElapsedTime(Us, true, false, true); }

// The sign is written even when positive. A difference of -0.4 has 0 whole microseconds and
// therefore gets a plus, while -1.4 gets the minus sign and the magnitude 1.
QString FormatDifference(double a, double b) {
  const U64 Us = WholeMicroseconds(a - b);
  return (a - b >= 0 || Us == 0 ? QStringLiteral("+") : QString(kMinusSign)) + FormatMagnitude(Us);
}

QString FormatPlain(double t) {
  const U64 Us = WholeMicroseconds(t);
  return (t < 0 && Us != 0 ? QString(kMinusSign) : QString()) + FormatMagnitude(Us);
}

// GRAPH_UNSET_TIME is the most negative float value, so every real time lies above it and negative
// times still count as set.
bool IsSet(double r) { return r > GRAPH_UNSET_TIME; }

}  // namespace

QString GRAPH_GetTimeScaleText(int Index) {
  // The cast turns a negative index into a huge unsigned number, so one comparison covers both
  // ends.
  if (static_cast<unsigned>(Index) >= static_cast<unsigned>(GRAPH_NUM_TIME_SCALES)) return QString();
  return QString::fromLatin1(kTimeScales[Index].sText);
}

QStringList GRAPH_GetTimeScaleTexts() {
  QStringList l;
  for (int i = 0; i < GRAPH_NUM_TIME_SCALES; ++i) l << GRAPH_GetTimeScaleText(i);
  return l;
}

double GRAPH_GetTimeScaleDivTime(int Index) {
  if (Index < 0 || Index > 18) return 0;
  return kTimeScales[Index].DivTime;
}

// Picks the finest fixed scale that is not below the request: 300 gives entry 5 (500 us), and
// 10000000 gives entry 18 exactly. Zero, negative and larger values select Continuous.
int GRAPH_GetTimeScaleIndex(int Microseconds) {
  if (Microseconds <= 0 || Microseconds > 10000000) return GRAPH_TIME_SCALE_CONTINUOUS;
  for (int i = 0; i <= 18; ++i) {
    if (kTimeScales[i].DivTime >= Microseconds) return i;
  }
  return GRAPH_TIME_SCALE_CONTINUOUS;
}

QString GRAPH_GetCursorPositionText(int Entry) {
  if (Entry < 0 || Entry >= GRAPH_NUM_CURSOR_POSITIONS) return QString();
  return QString::fromLatin1(kCursorPositions[Entry]);
}

// Entry 6, the center, gives (6 - 1) * 10 = 50; entry 0 and entries out of range give -1, which
// means movable.
int GRAPH_GetCursorPosition(int Entry) { return Entry >= 1 && Entry <= 10 ? (Entry - 1) * 10 : -1; }

QString GRAPH_GetClearModeText(int Index) {
  if (Index < 0 || Index >= GRAPH_NUM_CLEAR_MODES) return QString();
  return QString::fromLatin1(kClearModes[Index]);
}

QStringList GRAPH_GetClearModeTexts() {
  QStringList l;
  for (int i = 0; i < GRAPH_NUM_CLEAR_MODES; ++i) l << GRAPH_GetClearModeText(i);
  return l;
}

void GRAPH_SetupTimeScaleSlider(QSlider* pSlider) {
  if (!pSlider) return;
  pSlider->setOrientation(Qt::Horizontal);
  pSlider->setInvertedAppearance(true);
  pSlider->setMinimumWidth(100);
  pSlider->setMaximumWidth(175);
  // The range is symmetric around the start value 0. A single step is about 1/200 of the whole
  // range and a page step about 1/50.
  pSlider->setRange(-2147483647, 2147483647);
  pSlider->setValue(0);
  pSlider->setSingleStep(21474836);
  pSlider->setPageStep(85899345);
  pSlider->hide();
}

void GRAPH_FillComboBox(QComboBox* pBox, const QStringList& Texts) {
  if (!pBox) return;
  pBox->setMinimumWidth(0);
  pBox->setFrame(false);
  pBox->clear();
  for (const QString& s : Texts) {
    // Empty texts are skipped, which would shift the indexes of all later items. Callers that use
    // the box index as a table index must therefore pass no empty text.
    if (!s.isEmpty()) pBox->addItem(s);
  }
}

void GRAPH_SetupToolButtons(QObject* pToolBar) {
  if (!pToolBar) return;
  // The search also reaches nested children, but finds only buttons that exist now, so the tool
  // bar must be filled before this call.
  for (QToolButton* b : pToolBar->findChildren<QToolButton*>()) {
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::TabFocus);
    b->setFixedWidth(24);
  }
}

const QTextOption& GRAPH_GetLabelTextOption() {
  static const QTextOption s_Option = [] {
    QTextOption o(Qt::AlignLeft | Qt::AlignVCenter);
    o.setWrapMode(QTextOption::NoWrap);
    return o;
  }();
  return s_Option;
}

void GRAPH_SetPenColor(QPainter* p, const QColor& c) {
  if (!p) return;
  // Changes a copy of the current pen and sets it back, so that width and style are kept.
  QPen Pen = p->pen();
  Pen.setColor(c);
  p->setPen(Pen);
}

void GRAPH_SetPenWidth(QPainter* p, int Width) {
  if (!p) return;
  QPen Pen = p->pen();
  Pen.setWidth(Width);
  p->setPen(Pen);
}

void GRAPH_SetFontSizeDelta(QPainter* p, int n) {
  if (!p) return;
  QFont f = p->font();
  // The size is counted from the application font, not from the painter's current one, so repeated
  // calls do not add up. The lower bound of 1 is there because Qt rejects point sizes of 0 or
  // less.
  f.setPointSize(std::max(1, GUI_GetFont(FONT_APP).pointSize() + n));
  p->setFont(f);
}

QString GRAPH_FormatTickLabel(I64 Division, double MicrosecondsPerDivision, bool HideZero) {
  if (Division == 0) return HideZero ? QString() : QStringLiteral("0");
  const double Ns = std::fabs(static_cast<double>(Division)) * MicrosecondsPerDivision * 1000.0;
  // Capped just below 2^63, since a larger double cannot be converted to I64. Division -3 at 500
  // microseconds gives 1500000 nanoseconds, and the sign is put in front separately.
  const I64 t = Ns >= 9.2e18 ? INT64_MAX : static_cast<I64>(Ns);
  return (Division < 0 ? QStringLiteral("-") : QStringLiteral("+")) + TEXT_FormatTime(t, -1);
}

// Kind 1 shows w, and v relative to w, as long as r is unset: v = 1500 and w = 1000 give 1000 and
// +500. With r = 1200 it shows the single difference +200. GRAPH_GetLabelTitles must give the same
// number of lines for each case, as the two lists are painted row by row.
QStringList GRAPH_GetLabelValues(double v, double w, double r, int Kind) {
  switch (Kind) {
    case 0: return IsSet(r) ? QStringList{FormatDifference(r, v)} : QStringList{FormatPlain(v)};
    case 1: return IsSet(r) ? QStringList{FormatDifference(r, w)} : QStringList{FormatPlain(w), FormatDifference(v, w)};
    case 2: return QStringList{FormatPlain(r)};
    default: return QStringList();
  }
}

QStringList GRAPH_GetLabelTitles(double r, int Kind) {
  switch (Kind) {
    case 0: return QStringList{IsSet(r) ? QStringLiteral("Offset") : QStringLiteral("Time")};
    case 1:
      return IsSet(r) ? QStringList{QStringLiteral("Offset")} : QStringList{QStringLiteral("Time"), QStringLiteral("Cursor")};
    case 2: return QStringList{QStringLiteral("Time")};
    default: return QStringList();
  }
}

// Measures with the painter's current font, so set that first. The margins are 5 pixels at each
// side and 3 above and below: two lines of height 15 give a height of 36.
QRect GRAPH_GetTextBlockRect(QPainter* p, const QStringList& Lines) {
  if (!p || Lines.isEmpty()) return QRect();
  const QFontMetrics fm(p->font());
  int W = 0;
  for (const QString& s : Lines) W = std::max(W, fm.horizontalAdvance(s));
  const int H = static_cast<int>(Lines.size()) * fm.height();
  return QRect(-5, -3, W + 10, H + 6);
}

QList<QRect>& GRAPH_GetPaintedLabels() {
  static QList<QRect> s_Painted;
  return s_Painted;
}

QRect GRAPH_DrawLabelBox(QPainter* p, int Kind, double v, double w, double r, QPoint TopLeft, QRgb FrameColor,
                         QRgb FillColor, const QList<QRect>& Obstacles) {
  if (!p) return QRect();
  GRAPH_SetFontSizeDelta(p, 1);
  const int h = QFontMetrics(p->font()).height();
  const QStringList Values = GRAPH_GetLabelValues(v, w, r, Kind);
  const QStringList Titles = GRAPH_GetLabelTitles(r, Kind);
  QRect Box;
  if (!Values.isEmpty()) {
    const QRect ValueBlock = GRAPH_GetTextBlockRect(p, Values);
    const QRect TitleBlock = GRAPH_GetTextBlockRect(p, Titles);
    Box = QRect(TopLeft, QSize(ValueBlock.width() + TitleBlock.width(), ValueBlock.height()));
    // A box that would leave the window flips to the left. GRAPH_DrawTimeLabel passes x + 12, so
    // its right edge then lies at x - 13.
    if (Box.right() > p->window().right()) Box.moveRight(TopLeft.x() - 25);
    for (const QRect& o : Obstacles) {
      if (o.intersects(Box)) Box.moveTop(o.bottom());
    }
    bool IsHidden = false;
    for (const QRect& o : GRAPH_GetPaintedLabels()) {
      if (o.intersects(Box)) IsHidden = true;
    }
    // The null rectangle tells the caller that nothing was painted, so that the label is not
    // recorded as taking up space.
    if (IsHidden) {
      Box = QRect();
    } else {
      p->save();
      p->setPen(QColor::fromRgba(FrameColor));
      p->setBrush(QColor::fromRgba(FillColor));
      p->drawRoundedRect(Box, 2, 2, Qt::AbsoluteSize);
      p->restore();
      GRAPH_SetPenColor(p, GUI_GetTextColor(true));
      QTextOption Right(Qt::AlignRight | Qt::AlignVCenter);
      Right.setWrapMode(QTextOption::NoWrap);
      for (int j = 0; j < Values.size(); ++j) {
        const QRectF Row(Box.left() + 5, Box.top() + 3 + j * h, Box.width() - 10, h);
        p->drawText(Row, Values.at(j), Right);
        p->drawText(Row, Titles.value(j), GRAPH_GetLabelTextOption());
      }
    }
  }
  // Reached on both the painted and the hidden path, as the font was enlarged at the start; the
  // painter is left with the application's font size.
  QFont f = p->font();
  f.setPointSize(GUI_GetFont(FONT_APP).pointSize());
  p->setFont(f);
  return Box;
}

void GRAPH_DrawTimeLabel(QPainter* p, int Kind, double v, double w, double r, int x, QRgb FrameColor, QRgb FillColor,
                         QRect Obstacle) {
  QList<QRect> Obstacles;
  // Right and bottom are inclusive, so a default QRect, whose right is -1, fails this test and
  // counts as no obstacle.
  if (Obstacle.right() >= Obstacle.left() && Obstacle.bottom() >= Obstacle.top()) Obstacles << Obstacle;
  const QRect Box = GRAPH_DrawLabelBox(p, Kind, v, w, r, QPoint(x + 12, 6), FrameColor, FillColor, Obstacles);
  if (!Box.isNull()) GRAPH_GetPaintedLabels().append(Box);
}

// Moves the highest and the lowest label apart until the others fit between them, then spreads
// those others the same way inside the gap. The result runs from the bottom label to the top one,
// not in the order of the input.
QList<GRAPH_LABEL> GRAPH_SpreadLabels(const QList<GRAPH_LABEL>& Labels, int BandTop, int BandBottom, int Spacing) {
  if (Labels.isEmpty()) return {};
  if (Labels.size() == 1) {
    GRAPH_LABEL l = Labels.first();
    if (l.Rect.top() < BandTop) {
      l.Rect.moveTop(BandTop);
    } else if (l.Rect.bottom() > BandBottom) {
      l.Rect.moveBottom(BandBottom);
    }
    return {l};
  }
  int iTop = 0;
  int iBottom = 1;
  for (int i = 0; i < Labels.size(); ++i) {
    if (Labels.at(i).Rect.top() < Labels.at(iTop).Rect.top()) {
      iTop = i;
    } else if (Labels.at(i).Rect.bottom() > Labels.at(iBottom).Rect.bottom()) {
      iBottom = i;
    }
  }
  GRAPH_LABEL Top = Labels.at(iTop);
  GRAPH_LABEL Bottom = Labels.at(iBottom);
  QList<GRAPH_LABEL> Middle;
  for (int i = 0; i < Labels.size(); ++i) {
    if (i != iTop && i != iBottom) Middle << Labels.at(i);
  }
  if (Top.Rect.top() < BandTop) Top.Rect.moveTop(BandTop);
  if (Bottom.Rect.bottom() > BandBottom) Bottom.Rect.moveBottom(BandBottom);
  // Negative when the two outer labels overlap; the overlap then adds to the space still to be
  // made. The sums are 64-bit so that coordinates far apart cannot overflow.
  const I64 Free = static_cast<I64>(Bottom.Rect.top()) - Top.Rect.bottom();
  const I64 RoomAbove = static_cast<I64>(Top.Rect.top()) - BandTop;
  const I64 RoomBelow = static_cast<I64>(BandBottom) - Bottom.Rect.bottom();
  const I64 Room = std::min(RoomAbove, RoomBelow);
  // One spacing more than there are middle labels: two of height 20 with spacing 4 need 4 + 24 +
  // 24 = 52.
  I64 Need = Spacing;
  for (const GRAPH_LABEL& l : Middle) Need += Spacing + l.Rect.height();
  if (Need > Free) {
    // With Need 52 and Free 30, each outer label moves by 11 if both sides have that room. With
    // only 5 above and 40 below, the top one moves up 5 and the bottom one takes the rest, 22 - 5
    // = 17.
    const I64 Half = (Need - Free) / 2;
    if (Half <= Room) {
      Top.Rect.translate(0, static_cast<int>(-Half));
      Bottom.Rect.translate(0, static_cast<int>(Half));
    } else if (RoomAbove < RoomBelow) {
      Top.Rect.translate(0, static_cast<int>(-RoomAbove));
      Bottom.Rect.translate(0, static_cast<int>(2 * Half - RoomAbove));
    } else {
      Top.Rect.translate(0, static_cast<int>(-(2 * Half - RoomBelow)));
      Bottom.Rect.translate(0, static_cast<int>(RoomBelow));
    }
  }
  QList<GRAPH_LABEL> Result{Bottom};
  // Middle is shorter than Labels at each level, so the recursion ends at an empty list or a
  // single label, which is only moved into its band.
  Result << GRAPH_SpreadLabels(Middle, Top.Rect.bottom() + Spacing, Bottom.Rect.top() - Spacing, Spacing);
  Result << Top;
  return Result;
}
