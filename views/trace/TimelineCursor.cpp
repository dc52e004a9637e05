/*
 * Draws a vertical line with square end handles, skipping points outside the painter's window and
 * restoring the painter's state.
 */
#include "views/trace/TimelineCursor.h"

#include <QPainter>

void TIMELINE_DrawCursor(QPainter* p, QPoint End, QRgb Color) {
  if (!p || !p->window().contains(End)) return;
  p->save();
  const QColor c = QColor::fromRgb(Color);
  p->setPen(c);
  p->drawLine(End.x(), 0, End.x(), End.y());
  p->setBrush(c);
  p->drawRect(End.x() - 6, -6, 12, 12);
  p->drawRect(End.x() - 6, End.y() - 6, 12, 12);
  p->restore();
}
