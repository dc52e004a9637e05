#pragma once
// Texts of the table windows measured or drawn before: per font their advance and their
// glyphs laid out once, kept for the texts of the last paints (two generations of at most
// 2,048 texts for each of the last few fonts), so that a cell painted again, or measured and
// then painted, lays its text out once. A kept text is drawn where and as QPainter::drawText
// draws it in a rectangle (left or right, vertically centred, clipped to the rectangle where
// it does not fit in it). GUI thread only.

#include <QtGlobal>

class QFont;
class QPainter;
class QRect;
class QString;

// Whether a text may be drawn from the kept texts: printable ASCII (no tabs or line breaks)
// that does not end in a blank.
bool GUI_IsKeptTextKind(const QString& sText);
// The advance of a text in a font, as QFontMetricsF::horizontalAdvance gives it.
qreal GUI_GetKeptTextAdvance(const QFont& Font, const QString& sText);
// The same as QFontMetrics::horizontalAdvance gives it (rounded).
int GUI_GetKeptTextWidth(const QFont& Font, const QString& sText);
// Draws a text of that kind in the painter's font and pen as QPainter::drawText (Rect, Flags,
// Text) draws it, for Flags of Qt::AlignLeft or Qt::AlignRight with Qt::AlignVCenter.
void GUI_DrawKeptText(QPainter* pPainter, const QRect& Rect, int Flags, const QString& sText);
