#pragma once
// The cursor line of the time-based windows (timeline and graphs): a vertical
// line with square handles at both ends.

#include <QPoint>
#include <QRgb>

class QPainter;

// Draws a line in the colour from (x, 0) to the point, with 12 x 12 handles
// centred on both ends; nothing when the painter's window does not hold the point.
void TIMELINE_DrawCursor(QPainter* p, QPoint End, QRgb Color);
