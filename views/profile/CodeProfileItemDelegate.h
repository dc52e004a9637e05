#pragma once
// The cells of the Code Profile window: a source line's first cell, which the model
// marks with the text colour RGB (0, 0, 1), is drawn in two parts, the line number
// lighter than the source text after it; every other cell as the table base draws it.

#include "gui/ItemDelegate.h"

class CCodeProfileItemDelegate : public CItemDelegate {
  Q_OBJECT

public:
  explicit CCodeProfileItemDelegate(QAbstractItemView* pView);

protected:
  void drawDisplay(QPainter* pPainter, const QStyleOptionViewItem& Option, const QRect& Rect,
                   const QString& sText) const override;
  // The part before the first blank (within the first 10 characters) lighter, then the rest.
  virtual void DrawTwoParts(QPainter* pPainter, const QStyleOptionViewItem& Option, const QRect& Rect,
                            const QString& sText, int Blank) const;
};
