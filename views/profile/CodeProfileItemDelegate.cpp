/*
 * Draws a cell's text either whole, through the base delegate, or in two parts with a leading
 * number in a lighter colour. drawDisplay chooses by the text colour it is handed, the place of
 * the first blank and whether the row is selected. It hands the blank's position to DrawTwoParts,
 * which paints the number itself and leaves the remainder to the base.
 */
#include "views/profile/CodeProfileItemDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QStyle>

#include "gui/Theme.h"

namespace {

// The text colour by which the model marks a source line's first cell.
const QColor& LineMarkColor() {
  // Must equal the colour the model's data() gives the name cell of a line item; changed on one
  // side alone, such cells are drawn whole.
  static const QColor s_Color(0, 0, 1);
  return s_Color;
}

// Pixels left of a left-aligned number. The rest of the text is shifted by this plus the number's
// width, so it begins where the number ends.
constexpr int kTwoPartIndent = 4;
constexpr int kMaxNumberLength = 10;

}  // namespace

CCodeProfileItemDelegate::CCodeProfileItemDelegate(QAbstractItemView* pView) : CItemDelegate(pView) {}

void CCodeProfileItemDelegate::drawDisplay(QPainter* pPainter, const QStyleOptionViewItem& Option, const QRect& Rect,
                                           const QString& sText) const {
  // Only a marked cell asks whether its row is selected (a look-up of the cell's background).
  const int Blank = static_cast<int>(sText.left(kMaxNumberLength).indexOf(QLatin1Char(' ')));
  // In "12: return x;" the blank is at 3, so "12:" becomes the number and " return x;" the rest.
  const bool IsMarked = pPainter && Option.palette.color(QPalette::Text) == LineMarkColor() && Blank >= 0;
  const auto IsSelected = [&] {
    const QModelIndex ViewIndex = View ? View->indexAt(Rect.topLeft()) : QModelIndex();
    return ViewIndex.isValid() && GetBackground(ViewIndex).value<QColor>() == GUI_GetSelectionColor(true);
  };
  if (!IsMarked || IsSelected()) {
    CItemDelegate::drawDisplay(pPainter, Option, Rect, sText);
    return;
  }
  DrawTwoParts(pPainter, Option, Rect, sText, Blank);
}

void CCodeProfileItemDelegate::DrawTwoParts(QPainter* pPainter, const QStyleOptionViewItem& Option, const QRect& Rect,
                                            const QString& sText, int Blank) const {
  const QString sNumber = sText.left(Blank);
  pPainter->setFont(Option.font);
  const int Width = QFontMetrics(Option.font).horizontalAdvance(sNumber);
  pPainter->setPen(GUI_ShiftColor(GUI_GetTextColor(true), 120));
  const bool IsRight = (Option.displayAlignment & Qt::AlignRight) != 0;
  const QRect NumberRect = IsRight ? Rect.adjusted(0, 0, -TextMargin, 0) : Rect.adjusted(kTwoPartIndent, 0, 0, 0);
  QApplication::style()->drawItemText(pPainter, NumberRect, (IsRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                                      Option.palette, true, sNumber);
  QStyleOptionViewItem Rest = Option;
  Rest.palette.setColor(QPalette::Text, GUI_GetTextColor(true));
  CItemDelegate::drawDisplay(pPainter, Rest, Rect.adjusted(Width + kTwoPartIndent, 0, 0, 0), sText.mid(Blank));
}
