#include "gui/KeptTexts.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QStaticText>

#include <cmath>
#include <vector>

namespace {

struct KEPT_TEXT {
  qreal Advance = 0;
  bool IsPrepared = false;
  QStaticText Glyphs;
};

// The kept texts of one font.
struct FONT_TEXTS {
  QFont Font;
  qreal Height = 0;  // ascent and descent, as the text's line is centred by them
  QHash<QString, KEPT_TEXT> Current;
  QHash<QString, KEPT_TEXT> Older;
};

constexpr qsizetype kTextsPerGeneration = 2048;
constexpr size_t kFonts = 8;

std::vector<FONT_TEXTS>& Fonts() {
  static std::vector<FONT_TEXTS> s_Fonts;
  return s_Fonts;
}

FONT_TEXTS& TextsOf(const QFont& Font) {
  std::vector<FONT_TEXTS>& a = Fonts();
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].Font == Font) {
      if (i > 0) std::swap(a[i], a[0]);  // the fonts asked for most often come first
      return a[0];
    }
  }
  if (a.size() >= kFonts) a.pop_back();
  FONT_TEXTS f;
  f.Font = Font;
  const QFontMetricsF Metrics(Font);
  f.Height = Metrics.ascent() + Metrics.descent();
  a.insert(a.begin(), std::move(f));
  return a[0];
}

KEPT_TEXT& Keep(FONT_TEXTS& f, const QString& sText) {
  auto It = f.Current.find(sText);
  if (It != f.Current.end()) return *It;
  if (f.Current.size() >= kTextsPerGeneration) {
    f.Older = std::move(f.Current);
    f.Current.clear();
  }
  const auto Old = f.Older.find(sText);
  if (Old != f.Older.end()) {
    It = f.Current.insert(sText, std::move(*Old));
    f.Older.erase(Old);
    return *It;
  }
  KEPT_TEXT t;
  t.Advance = QFontMetricsF(f.Font).horizontalAdvance(sText);
  return *f.Current.insert(sText, std::move(t));
}

}  // namespace

bool GUI_IsKeptTextKind(const QString& sText) {
  if (sText.isEmpty() || sText.back() == QLatin1Char(' ')) return false;
  for (const QChar c : sText) {
    if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
  }
  return true;
}

qreal GUI_GetKeptTextAdvance(const QFont& Font, const QString& sText) { return Keep(TextsOf(Font), sText).Advance; }

int GUI_GetKeptTextWidth(const QFont& Font, const QString& sText) { return qRound(GUI_GetKeptTextAdvance(Font, sText)); }

void GUI_DrawKeptText(QPainter* pPainter, const QRect& Rect, int Flags, const QString& sText) {
  FONT_TEXTS& f = TextsOf(pPainter->font());
  KEPT_TEXT& t = Keep(f, sText);
  if (!t.IsPrepared) {
    t.Glyphs.setText(sText);
    t.Glyphs.setTextFormat(Qt::PlainText);
    t.Glyphs.prepare(QTransform(), f.Font);
    t.IsPrepared = true;
  }
  // The line's place as drawText works it out: centred by the font's ascent and descent,
  // against the right edge by its advance.
  const qreal y = Rect.y() + ((Flags & Qt::AlignVCenter) ? (Rect.height() - f.Height) / 2 : 0);
  const qreal x = Rect.x() + ((Flags & Qt::AlignRight) ? Rect.width() - t.Advance : 0);
  const QRectF Bounds(x, y, t.Advance, f.Height);
  if (QRectF(Rect).contains(Bounds)) {
    pPainter->drawStaticText(QPointF(x, y), t.Glyphs);
    return;
  }
  // A text that does not fit in the rectangle is cut off at its edges.
  pPainter->save();
  pPainter->setClipRect(Rect, Qt::IntersectClip);
  pPainter->drawStaticText(QPointF(x, y), t.Glyphs);
  pPainter->restore();
}
