#pragma once
// What a widget paints as text: each piece of text drawn, with its place and width, as a
// paint of the widget onto a device that records the texts instead of drawing pixels.

#include <QAbstractItemView>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTextItem>
#include <algorithm>

namespace GuiTest {

struct PAINTED_TEXT {
  QRectF Rect;  // from the text's left end on its base line, its width and the font's height
  QString sText;
};

class CTextRecorder : public QPaintDevice {
public:
  CTextRecorder(int Width, int Height) : m_Width(Width), m_Height(Height) {}
  QPaintEngine* paintEngine() const override { return &m_Engine; }
  const QList<PAINTED_TEXT>& Texts() const { return m_Engine.Texts; }

protected:
  int metric(PaintDeviceMetric Metric) const override {
    switch (Metric) {
      case PdmWidth: return m_Width;
      case PdmHeight: return m_Height;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
      default: return QPaintDevice::metric(Metric);
    }
  }

private:
  class CEngine : public QPaintEngine {
  public:
    CEngine() : QPaintEngine(AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& State) override {
      if (State.state() & DirtyTransform) m_Transform = State.transform();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF& Pos, const QTextItem& Item) override {
      const QPointF p = m_Transform.map(Pos);
      Texts << PAINTED_TEXT{QRectF(p.x(), p.y() - Item.ascent(), Item.width(), Item.ascent() + Item.descent()), Item.text()};
    }
    Type type() const override { return User; }
    QList<PAINTED_TEXT> Texts;

  private:
    QTransform m_Transform;
  };
  mutable CEngine m_Engine;
  int m_Width;
  int m_Height;
};

// The texts a widget paints, in its own coordinates.
inline QList<PAINTED_TEXT> PaintedTexts(QWidget* pWidget) {
  CTextRecorder Recorder(pWidget->width(), pWidget->height());
  pWidget->render(&Recorder, QPoint(), QRegion(), QWidget::DrawChildren);
  return Recorder.Texts();
}

// The text a cell of an item view shows: the pieces painted within the cell's row whose
// left ends lie in the cell, joined from left to right; *pRight is where the last ends.
inline QString PaintedCellText(const QList<PAINTED_TEXT>& aTexts, const QRect& Cell, qreal* pRight) {
  QList<PAINTED_TEXT> aIn;
  for (const PAINTED_TEXT& t : aTexts) {
    const QPointF Mid(t.Rect.left(), t.Rect.center().y());
    if (Mid.x() >= Cell.left() && Mid.x() <= Cell.right() && Mid.y() >= Cell.top() && Mid.y() <= Cell.bottom()) aIn << t;
  }
  std::sort(aIn.begin(), aIn.end(), [](const PAINTED_TEXT& a, const PAINTED_TEXT& b) { return a.Rect.left() < b.Rect.left(); });
  // A part drawn again over the text (a highlighted range) adds nothing.
  QString s;
  *pRight = Cell.left();
  for (const PAINTED_TEXT& t : aIn) {
    if (!s.isEmpty() && t.Rect.left() < *pRight - 0.5) continue;
    s += t.sText;
    *pRight = std::max(*pRight, t.Rect.right());
  }
  return s;
}

}  // namespace GuiTest
