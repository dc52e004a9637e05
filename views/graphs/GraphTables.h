#pragma once
// The fixed pieces of the graph widget: its time-scale, cursor-position and
// clear-mode tables, the tick texts of the time axis, the rounded time-label
// boxes painted beside cursors, the vertical spreading of value boxes, and
// the set-up of its slider, tool buttons and combo boxes. Times are
// microseconds.

#include <QList>
#include <QRect>
#include <QRgb>
#include <QString>
#include <QStringList>

#include "base/Types.h"

class QColor;
class QComboBox;
class QObject;
class QPainter;
class QSlider;
class QTextOption;

constexpr int GRAPH_NUM_TIME_SCALES = 21;
constexpr int GRAPH_TIME_SCALE_FIT_WIDTH = 19;
constexpr int GRAPH_TIME_SCALE_CONTINUOUS = 20;
constexpr int GRAPH_NUM_CURSOR_POSITIONS = 11;
constexpr int GRAPH_NUM_CLEAR_MODES = 3;
constexpr double GRAPH_UNSET_TIME = -3.4028234663852886e38;

enum GRAPH_CLEAR_MODES : int {
  GRAPH_CLEAR_ON_RESUME = 0,
  GRAPH_CLEAR_ON_RESET = 1,
  GRAPH_CLEAR_NEVER = 2,
};

// A value box and the graph it belongs to; right and bottom are inclusive.
struct GRAPH_LABEL {
  QRect Rect;
  I32 Series;
};

QString GRAPH_GetTimeScaleText(int Index);
QStringList GRAPH_GetTimeScaleTexts();
double GRAPH_GetTimeScaleDivTime(int Index);
int GRAPH_GetTimeScaleIndex(int Microseconds);
QString GRAPH_GetCursorPositionText(int Entry);
int GRAPH_GetCursorPosition(int Entry);
QString GRAPH_GetClearModeText(int Index);
QStringList GRAPH_GetClearModeTexts();

void GRAPH_SetupTimeScaleSlider(QSlider* pSlider);
void GRAPH_FillComboBox(QComboBox* pBox, const QStringList& Texts);
void GRAPH_SetupToolButtons(QObject* pToolBar);

const QTextOption& GRAPH_GetLabelTextOption();
void GRAPH_SetPenColor(QPainter* p, const QColor& c);
void GRAPH_SetPenWidth(QPainter* p, int Width);
void GRAPH_SetFontSizeDelta(QPainter* p, int n);
QString GRAPH_FormatTickLabel(I64 Division, double MicrosecondsPerDivision, bool HideZero);
QStringList GRAPH_GetLabelValues(double v, double w, double r, int Kind);
QStringList GRAPH_GetLabelTitles(double r, int Kind);
QRect GRAPH_GetTextBlockRect(QPainter* p, const QStringList& Lines);
QRect GRAPH_DrawLabelBox(QPainter* p, int Kind, double v, double w, double r, QPoint TopLeft, QRgb FrameColor,
                         QRgb FillColor, const QList<QRect>& Obstacles);
void GRAPH_DrawTimeLabel(QPainter* p, int Kind, double v, double w, double r, int x, QRgb FrameColor, QRgb FillColor,
                         QRect Obstacle);
// The boxes painted in the current paint pass; the widget empties the list
// at the start of each paint.
QList<QRect>& GRAPH_GetPaintedLabels();
QList<GRAPH_LABEL> GRAPH_SpreadLabels(const QList<GRAPH_LABEL>& Labels, int BandTop, int BandBottom, int Spacing);
