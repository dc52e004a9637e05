#pragma once
// The samples of one graph (series) of a graph widget: times and values in two
// parallel chunked arrays with runs of equal values compressed, the running
// statistics shown beside the graph, the widget's display fields, and the
// lookups by time that painting and the value boxes use. Times are
// microseconds and grow strictly within a series.

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

#include "base/RecordArrays.h"
#include "base/Types.h"

constexpr double GRAPH_SERIES_EPSILON = 1.0000000036274937e-15;
constexpr double GRAPH_FLOAT_MAX = 3.4028234663852886e38;
// Values are summarised in a pyramid of blocks: level k holds the smallest and
// largest value of every block of 16^(k+1) samples, so that a search over a
// long range reads a few blocks of each size instead of every sample.
constexpr int GRAPH_BLOCK_BITS = 4;
constexpr I64 GRAPH_BLOCK_FANOUT = I64{1} << GRAPH_BLOCK_BITS;
constexpr int GRAPH_BLOCK_LEVELS = 6;

struct GRAPH_VALUE_RANGE {
  double Min;
  double Max;
};

struct GRAPH_SERIES {
  double Min = 0;
  double Max = 0;
  ChunkedRecordArray Times{};
  ChunkedRecordArray Values{};
  double SmallestChange = GRAPH_FLOAT_MAX;
  double LargestChange = -GRAPH_FLOAT_MAX;
  U64 FirstTime = 0;
  U64 LastTime = 0;
  double Average = 0;
  bool IsValid = true;
  U64 NumChanges = 0;
  // Display fields of the graph widget.
  QColor Color = QColor(Qt::transparent);
  double BoxHoverTime = 0;
  double BoxValue = 0;
  QRect BoxRect;
  QStringList BoxLines;
  QString Name;
  QString Unit;
  bool IsShown = true;
  bool IsBoxOn = true;
  I32 TypeClass = 0;
  I32 ValueType = 0;
  // Smallest and largest value (NaN passed over) of each full or partial
  // block of samples, per level of the pyramid.
  std::vector<GRAPH_VALUE_RANGE> aBlocks[GRAPH_BLOCK_LEVELS];
};

struct GRAPH_MINMAX {
  I64 MinIndex;
  I64 MaxIndex;
};

void GRAPH_ConstructSeries(GRAPH_SERIES* p);
void GRAPH_InitSeriesArrays(GRAPH_SERIES* p);
// Frees the samples and returns the statistics to their initial values.
void GRAPH_ResetSeries(GRAPH_SERIES* p);
void GRAPH_CopySeries(GRAPH_SERIES* pTo, const GRAPH_SERIES* pFrom);
void GRAPH_DestroySeries(GRAPH_SERIES* p);
// Graph n of the widget with that instance number; an invalid empty series
// when there is no such widget or graph.
GRAPH_SERIES* GRAPH_GetSeries(int WidgetNumber, int n);
// The shared empty series, reset and marked invalid.
GRAPH_SERIES* GRAPH_GetFallbackSeries();

// False, and nothing changed, when the time is not later than the last one.
bool GRAPH_AddSample(GRAPH_SERIES* p, U64 Time, double Value);
I64 GRAPH_GetSampleCount(const GRAPH_SERIES* p);
U64 GRAPH_GetTimeAt(const GRAPH_SERIES* p, I64 i);
double GRAPH_GetValueAt(const GRAPH_SERIES* p, I64 i);
// The time of the newest sample (0 without samples).
U64 GRAPH_GetNewestTime(const GRAPH_SERIES* p);
// The index of the sample at the time or the nearest one before it; -1 when
// every sample is later or there is none.
I64 GRAPH_FindIndex(const GRAPH_SERIES* p, U64 Time);
// The same index, searched outwards from Hint: a walk over increasing times
// that guesses each next index well reads only the samples around it.
I64 GRAPH_FindIndexNear(const GRAPH_SERIES* p, U64 Time, I64 Hint);
// Asks the processor to load what a range search ending at sample i reads.
void GRAPH_PrefetchNear(const GRAPH_SERIES* p, I64 i);
double GRAPH_GetValueAtTime(const GRAPH_SERIES* p, U64 Time);
GRAPH_MINMAX GRAPH_FindMinMaxInRange(const GRAPH_SERIES* p, U64 t1, U64 t2);
// Smallest and largest value of the samples First .. Last (inclusive).
GRAPH_MINMAX GRAPH_FindMinMaxInIndexes(const GRAPH_SERIES* p, I64 First, I64 Last);
// The smallest and largest value of the samples First .. Last (inclusive),
// as a scan in order gives them (both NaN when the first value is NaN; a later
// NaN is passed over), from the block summaries wherever a whole block lies
// inside; false for an empty or invalid range.
bool GRAPH_FindMinMaxValues(const GRAPH_SERIES* p, I64 First, I64 Last, double* pMin, double* pMax);
double GRAPH_GetPeakInRange(const GRAPH_SERIES* p, U64 t1, U64 t2);
double GRAPH_GetPreviousValue(const GRAPH_SERIES* p);
U64 GRAPH_GetPreviousTime(const GRAPH_SERIES* p);
