#pragma once
// The geometry and painting of the Memory Usage map: one column per kind of
// memory region (segments, sections, symbols), addresses growing upwards,
// each region a bar as high as its size at the current zoom. Address ranges
// that no region covers are squeezed into 25-pixel gap bands. Runs of regions
// too small to label are drawn as one bar with their count. One view state
// for the single Memory Usage window; GUI thread only.

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <vector>

#include "base/Types.h"
#include "views/memory/MemoryMap.h"

class QPainter;
class QPalette;

constexpr int MEMUSAGE_BAND = 14;         // pixels above and below the viewport
constexpr int MEMUSAGE_GAP_PIXELS = 25;   // height of a gap band on screen

enum MEMUSAGE_LABEL_CLASSES { MEMUSAGE_LABEL_NORMAL = 0, MEMUSAGE_LABEL_SMALL = 1, MEMUSAGE_LABEL_TINY = 2 };

struct MEMUSAGE_GROUP {
  int First;  // list indexes in the kind's list
  int Last;
  int Class;  // MEMUSAGE_LABEL_CLASSES
};

struct MEMUSAGE_VIEW {
  QFont Font;
  int FontHeight = 12;  // fh
  int DigitWidth = 7;   // w0
  int AddrTextWidth = 0;
  int AddrDigits = 8;
  int NaturalWidths[3] = {};
  int ColumnWidths[4] = {};
  int NumColumns = 0;
  int ColumnKinds[3] = {};
  std::vector<U64> Gaps;  // layout positions of the gap bands, ascending
  double XScale = 1.0;
  double YScale = 0.01;  // bytes per pixel
  QRectF Viewport;       // canvas pixels
  QRectF Visible;        // scene: x, y (bottom), width, height
  double SceneWidth = 0;
  double SceneHeight = 0;
  QTransform Forward;  // scene -> canvas
  QTransform Inverse;  // canvas -> scene
  // The selection: first and last list index of one kind, -1 when none.
  int SelKind = -1;
  int SelFirst = -1;
  int SelLast = -1;
  int SelClass = 0;
  QPointF SelCentreScene;
  QPointF SelCentreCanvas;
  bool HasSelCentre = false;
  std::vector<MEMUSAGE_GROUP> Groups[3];
  QPointF RubberStart, RubberEnd;  // scene
  bool HasRubberBand = false;
  int DragMode = 0;  // 0 none, 1 panning, 2 rubber band
  bool ShowZoomLine = false;
  double ZoomLineY = 0;  // canvas
  // Store values at the last layout.
  U64 CachedLowest = ~0ull;
  U64 CachedHighest = 0;
  U64 CachedLength = ~0ull;
  int CachedCount = -1;
};

MEMUSAGE_VIEW& MEMUSAGE_GetView();
// Forgets the selection, the groups and the cached store values.
void MEMUSAGE_ResetView();

// The canvas font and the measures derived from it.
void MEMUSAGE_SetFont(const QFont& Font);
// Zoom slider value to bytes per pixel and back.
double MEMUSAGE_ScaleOfZoom(int ZoomValue);
int MEMUSAGE_ZoomOfScale(double BytesPerPixel);

// Kinds and columns.
int MEMUSAGE_ColumnKind(int Column);
int MEMUSAGE_KindColumn(int Kind);
double MEMUSAGE_ColumnX(int Column);
// The column at a scene x, -1 when none.
int MEMUSAGE_ColumnAt(double X);
void MEMUSAGE_MeasureNaturalWidths();
void MEMUSAGE_ComputeColumnWidths();

// Gap bands and the vertical axis.
void MEMUSAGE_RebuildGaps();
double MEMUSAGE_GapHeight();
double MEMUSAGE_SceneY(U64 LayoutPos);
U64 MEMUSAGE_LayoutPosAt(double SceneY);
// Viewport, visible rectangle and transforms from the canvas size and scroll values.
void MEMUSAGE_UpdateGeometry(int CanvasWidth, int CanvasHeight, double ScrollX, double ScrollY);
// The store changed: cache its values, count columns, measure, rebuild the gaps. True when it did.
bool MEMUSAGE_RefreshLayout();

// Items.
QRectF MEMUSAGE_ItemRect(const MEMORY_REGION& Region);
QString MEMUSAGE_DisplayName(const MEMORY_REGION& Region);
QColor MEMUSAGE_ItemColor(int Kind);
int MEMUSAGE_LabelClass(const MEMORY_REGION& Region);
// The region under a scene point in a kind; *pIsInside false for a near miss. -1 when none.
int MEMUSAGE_ItemAt(int Kind, const QPointF& Scene, bool* pIsInside = nullptr);
// The label group that overlaps a layout span, -1 when none.
int MEMUSAGE_GroupAt(int Kind, U64 LayoutPos, U64 Size);
void MEMUSAGE_BuildLabelGroups(int Kind);
void MEMUSAGE_BuildAllLabelGroups();
void MEMUSAGE_UpdateSelectionCentre();
// The selection's rectangle in the scene; empty without selection.
QRectF MEMUSAGE_SelectionRect();

// Texts.
void MEMUSAGE_VisibleRange(U64* pLow, U64* pHigh);
QString MEMUSAGE_WindowTitle();
QString MEMUSAGE_ItemTooltip(const MEMORY_REGION& Region);
// The text of a group's aggregate bar: its region count and "regions".
QString MEMUSAGE_AggregateLabel(int Kind, const MEMUSAGE_GROUP& Group);
// Title, then one name and one value line per region, highest first.
void MEMUSAGE_GroupTooltip(int Kind, const MEMUSAGE_GROUP& Group, QString* psTitle, QStringList* pNames,
                           QStringList* pValues);

// Paints the map on a canvas.
void MEMUSAGE_Paint(QPainter& Painter, const QPalette& Palette, bool HasFocus);
