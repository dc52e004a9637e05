// Paints the icons and the logo of Tavro into PNG files. The images are
// checked in; run this again after changing a drawing:
//   g++ -std=c++20 -fPIC PaintIcons.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/painticons
//   QT_QPA_PLATFORM=offscreen /tmp/painticons <Resources folder>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <functional>

namespace {

using PAINT = std::function<void(QPainter&, double)>;  // painter scaled to a 16-unit square

// Shared dark slate for outlines, hands and feelers. It stands ahead of the drawing helpers
// because Eye and Drive use it in their bodies, and the lambdas in main use it too.
const QColor kOutline(0x3a, 0x44, 0x50);

// Builds a brush that fades from Top at y0 to Bottom at y1. The coordinates are those of the
// painter at drawing time, so a translated, scaled or rotated painter carries the fade along.
// Above y0 and below y1 the end colours simply continue. With the default 0 to 16 a small shape
// shows just a slice of the fade: the triangle of Play, from y 2.5 to 13.5, runs from about 16% to
// 84%. Callers wanting full contrast pass the shape's own top and bottom.
QBrush Vertical(QColor Top, QColor Bottom, double y0 = 0, double y1 = 16) {
  QLinearGradient g(0, y0, 0, y1);
  g.setColorAt(0, Top);
  g.setColorAt(1, Bottom);
  return g;
}

// Replaces the painter's whole pen and leaves the brush alone. The width counts in units of the
// 16-unit square, so 1.0 ends up as one pixel in a 16-pixel icon, three in a 48-pixel icon and
// 0.75 in a 12-pixel one. The round caps lengthen a line by half the width at both ends, which
// matters for marks close to the border.
void Pen(QPainter& p, QColor c, double w = 1.0) {
  QPen pen(c, w);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
}

// A filled triangle without outline.
void Triangle(QPainter& p, QPointF a, QPointF b, QPointF c, QColor Fill) {
  QPainterPath t;
  t.moveTo(a);
  t.lineTo(b);
  t.lineTo(c);
  t.closeSubpath();
  p.setBrush(Fill);
  // Without a pen the shape keeps exactly the size of its three points. The painter stays without
  // a pen afterwards, so a caller that goes on to draw lines has to call Pen first.
  p.setPen(Qt::NoPen);
  p.drawPath(t);
}

// Runs one drawing and writes it as a square image of Size pixels. Paint works in a 16-unit square
// whatever the size: for Size 16 the canvas has 64 pixels and the factor is 4, for 48 it has 192
// pixels and the factor is 12. That factor is also handed to Paint as the second argument. The
// drawings here leave it unnamed or pass it on to another drawing, since the painter is already
// scaled. A new image and painter per call mean that no pen, brush or transformation carries over
// from one icon to the next.
void Save(const QString& sPath, int Size, const PAINT& Paint) {
  // Painted four times larger and scaled down for clean edges.
  const int Big = Size * 4;
  QImage Img(Big, Big, QImage::Format_ARGB32_Premultiplied);
  // A QImage created from a size holds uninitialised memory, so it must be cleared before
  // painting; what the drawing does not touch stays transparent in the icon.
  Img.fill(Qt::transparent);
  {
    // The painter lives in its own block so that it has finished with Img before the image is
    // scaled and saved below.
    QPainter p(&Img);
    p.setRenderHint(QPainter::Antialiasing);
    // The divisor is written as 16.0 to keep fractions: an 11-pixel icon has a canvas of 44 pixels
    // and needs 2.75, where an integer division would give 2 and shrink the drawing into a corner.
    p.scale(Big / 16.0, Big / 16.0);
    Paint(p, Big / 16.0);
  }
  // Smooth scaling averages the enlarged pixels, which gives the soft edges. Source and target are
  // both square, so ignoring the aspect ratio distorts nothing. The file format follows from the
  // suffix of sPath.
  Img.scaled(Size, Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(sPath);
}

// A right-pointing arrow in neutral grey; the theme tints it.
void Arrow(QPainter& p, double) {
  // The outline runs clockwise from the shaft's upper left corner and is symmetric about y = 8:
  // the shaft spans 5.5 to 10.5, the head 2 to 14, with its tip at x 14.5. The signature matches
  // PAINT, so main hands the function to Save without a lambda around it.
  QPainterPath a;
  a.moveTo(1.5, 5.5);
  a.lineTo(8, 5.5);
  a.lineTo(8, 2);
  a.lineTo(14.5, 8);
  a.lineTo(8, 14);
  a.lineTo(8, 10.5);
  a.lineTo(1.5, 10.5);
  a.closeSubpath();
  p.setBrush(Vertical(QColor(0xd8, 0xd8, 0xd8), QColor(0x88, 0x88, 0x88)));
  Pen(p, QColor(0x50, 0x50, 0x50), 0.8);
  p.drawPath(a);
}

// Draws a sheet with a cut upper right corner and lines of text, filling the rectangle r. The cut
// is fixed at 3.5 units and does not shrink with r, so r has to be clearly larger than that. For r
// = (3, 1, 10.5, 14) the slanted edge goes from (10, 1) to (13.5, 4.5). The sheet is opaque, so it
// hides what was drawn earlier beneath it.
void Page(QPainter& p, QRectF r, QColor Fill = QColor(0xfb, 0xfc, 0xfd)) {
  QPainterPath d;
  const double Fold = 3.5;
  d.moveTo(r.left(), r.top());
  d.lineTo(r.right() - Fold, r.top());
  d.lineTo(r.right(), r.top() + Fold);
  d.lineTo(r.right(), r.bottom());
  d.lineTo(r.left(), r.bottom());
  d.closeSubpath();
  p.setBrush(Fill);
  Pen(p, QColor(0x70, 0x7a, 0x86), 0.8);
  p.drawPath(d);
  Pen(p, QColor(0xa0, 0xa8, 0xb2), 0.6);
  // The text starts 3.5 below the top and stops short of the last 1.5 units. With r = (3, 1, 10.5,
  // 14) the lines lie at y 4.5, 6.7, 8.9, 11.1 and 13.3, from x 4.8 to 11.3. A lower sheet gets
  // fewer lines, not tighter ones: a height of 8.8 leaves room for two.
  for (double y = r.top() + 3.5; y < r.bottom() - 1.5; y += 2.2) p.drawLine(QPointF(r.left() + 1.8, y), QPointF(r.right() - 2.2, y));
}

// Draws a disc that looks lit from the upper left. The gradient's centre is moved by r/3 up and to
// the left, so the far rim is about 1.47 r away from it. The gradient radius of 1.6 r lies just
// beyond, which lets the rim come close to Bottom without a flat band. For r = 7.2 the shift is
// 2.4 and the gradient radius 11.52. The outline is a darker shade of Bottom.
void Badge(QPainter& p, QPointF c, double r, QColor Top, QColor Bottom) {
  QRadialGradient g(c - QPointF(r / 3, r / 3), r * 1.6);
  g.setColorAt(0, Top);
  g.setColorAt(1, Bottom);
  p.setBrush(g);
  Pen(p, Bottom.darker(140), 0.8);
  p.drawEllipse(c, r, r);
}

// Centres the text s in r. Size is a point size, converted through the image's resolution and then
// enlarged by the painter's scale, so it is not a height in units of the square. If the named font
// is not installed, Qt substitutes another one and the images come out different. Setting the pen
// from a colour drops the width and caps made by Pen, so lines drawn afterwards need a new Pen
// call.
void Glyph(QPainter& p, QRectF r, const QString& s, QColor c, double Size) {
  QFont f("DejaVu Sans");
  f.setPointSizeF(Size);
  f.setBold(true);
  p.setFont(f);
  p.setPen(c);
  p.drawText(r, Qt::AlignCenter, s);
}

// Draws a pencil from the upper left to the lower right, its point at the lower right. At is the
// shift of the whole 16-unit drawing and is not scaled, because the translation comes before the
// scale. At full size the point lies near (12.95, 12.95); with Scale 0.6 and At (6.5, 6.5) it
// moves to about 14.27 on both axes, in the corner beside a main picture. The save and restore
// pair also brings back the caller's pen and brush.
void Pencil(QPainter& p, double Scale = 1.0, QPointF At = QPointF(0, 0)) {
  p.save();
  p.translate(At);
  p.scale(Scale, Scale);
  // From here the origin is the middle of the pencil and x runs along its axis: eraser end at -7,
  // point at +7. A positive angle turns clockwise because y grows downwards, so the point goes to
  // the lower right. The gradient from -2 to 2 turns as well and shades across the shaft, not from
  // top to bottom of the icon.
  p.translate(8, 8);
  p.rotate(45);
  p.setBrush(Vertical(QColor(0xff, 0xd2, 0x5a), QColor(0xe0, 0x9a, 0x20), -2, 2));
  Pen(p, QColor(0x7a, 0x52, 0x10), 0.7);
  p.drawRect(QRectF(-5, -1.8, 8.5, 3.6));
  p.setBrush(QColor(0xf0, 0x9a, 0xa0));
  p.drawRect(QRectF(-7, -1.8, 2, 3.6));
  QPainterPath tip;
  tip.moveTo(3.5, -1.8);
  tip.lineTo(7, 0);
  tip.lineTo(3.5, 1.8);
  tip.closeSubpath();
  p.setBrush(QColor(0xf3, 0xd9, 0xb1));
  p.drawPath(tip);
  p.restore();
}

// The overload with one colour draws a large outlined triangle pointing up, across nearly the
// whole square. The overload with three points fills a free triangle and has no outline; the
// arguments decide which one a call gets.
void Triangle(QPainter& p, QColor Fill) {
  QPainterPath t;
  t.moveTo(8, 1.2);
  t.lineTo(15, 14.5);
  t.lineTo(1, 14.5);
  t.closeSubpath();
  p.setBrush(Vertical(Fill.lighter(130), Fill));
  Pen(p, Fill.darker(170), 0.8);
  p.drawPath(t);
}

// Draws a coloured disc with a white power symbol on it. The disc has to come first because it is
// opaque, and the brush is switched off before the symbol's strokes.
void Power(QPainter& p, QColor c) {
  Badge(p, QPointF(8, 8), 7, c.lighter(150), c);
  Pen(p, Qt::white, 1.4);
  p.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Starting at
  // 120 degrees and running for 300 ends at 420, that is 60 degrees, so the gap lies between 60
  // and 120 with its middle at the top. The upright stroke that follows stands in that gap.
  p.drawArc(QRectF(4.2, 4.6, 7.6, 7.6), 120 * 16, 300 * 16);
  p.drawLine(QPointF(8, 3.2), QPointF(8, 8));
}

// Draws a triangle pointing right whose light and dark shades and outline are derived from the
// single colour c. Its tip ends at x 13.5, and below the slanted edge the lower right corner stays
// free for an added mark.
void Play(QPainter& p, QColor c) {
  QPainterPath t;
  t.moveTo(4, 2.5);
  t.lineTo(13.5, 8);
  t.lineTo(4, 13.5);
  t.closeSubpath();
  p.setBrush(Vertical(c.lighter(140), c));
  Pen(p, c.darker(160), 0.8);
  p.drawPath(t);
}

// Draws one of three arrows with a dot. Over is tested first and wins over Out; with both false
// the arrow goes down and then right. Shaft, head and dot choose their positions from the same two
// flags, so a changed shaft needs the matching change in the other two places.
void StepArrow(QPainter& p, bool Over, bool Out) {
  Pen(p, QColor(0x1d, 0x5f, 0xb8), 1.6);
  p.setBrush(Qt::NoBrush);
  QPainterPath a;
  if (Over) {
    a.moveTo(3, 10);
    // Both control points sit at y 2, yet the curve does not get there: its highest point is at
    // about y 3.9. It ends at (13, 9), inside the head that is placed over it below.
    a.cubicTo(3, 2, 13, 2, 13, 9);
  } else if (Out) {
    a.moveTo(4, 13);
    a.lineTo(4, 5);
    a.lineTo(11, 5);
  } else {
    a.moveTo(4, 3);
    a.lineTo(4, 9);
    a.lineTo(11, 9);
  }
  p.drawPath(a);
  // The head is painted with the 1.6 wide pen of the shaft still active, so it grows by 0.8 on its
  // sides and gets rounded corners. Removing the pen here would make it visibly smaller.
  p.setBrush(QColor(0x1d, 0x5f, 0xb8));
  QPainterPath h;
  if (Over) {
    h.moveTo(10.5, 8);
    h.lineTo(15.5, 8);
    h.lineTo(13, 12);
  } else {
    // The head is centred on the height at which the shaft ends, 5 for the arrow going out and 9
    // for the one going in, and reaches 2.8 above and below it.
    const double y = Out ? 5 : 9;
    h.moveTo(10.5, y - 2.8);
    h.lineTo(14.5, y);
    h.lineTo(10.5, y + 2.8);
  }
  h.closeSubpath();
  p.drawPath(h);
  p.setBrush(QColor(0x40, 0x40, 0x40));
  p.setPen(Qt::NoPen);
  // The dot lies under the arch at (8, 13.5) for Over; otherwise it marks the start of the shaft,
  // at the bottom (4, 13.5) for Out and at the top (4, 3) for the remaining case.
  p.drawEllipse(QPointF(Over ? 8 : 4, Over ? 13.5 : (Out ? 13.5 : 3)), 1.4, 1.4);
}

// A small window frame with a title bar; the glyph goes into (2.5, 5.5)-(13.5, 13.5).
void Frame(QPainter& p) {
  p.setBrush(QColor(0xfb, 0xfc, 0xfd));
  Pen(p, QColor(0x4a, 0x5a, 0x70), 0.8);
  p.drawRoundedRect(QRectF(1, 1.5, 14, 13), 1.5, 1.5);
  p.setBrush(Vertical(QColor(0x5e, 0x9a, 0xe0), QColor(0x2a, 0x64, 0xb0), 1.5, 4.5));
  // The title bar is drawn without a pen and 0.4 inside the frame so that the border stays visible
  // around it. The painter is left without a pen and with the blue gradient as brush, so a mark
  // drawn after Frame has to set what it needs.
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(1.4, 1.9, 13.2, 2.8), 1.1, 1.1);
}

// A Badge from a single colour, with the highlight derived from it. Lightening by 160 multiplies
// the brightness by 1.6; for kRed that is 200 * 1.6 = 320, above the limit of 255, and Qt then
// takes the surplus off the saturation. The highlight therefore turns pale instead of merely
// bright.
void Ball(QPainter& p, QPointF c, double r, QColor Color) { Badge(p, c, r, Color.lighter(160), Color); }

// Palette shared by the helpers below and by main. Several drawings spell out the same numbers
// instead, such as 0x1d, 0x5f, 0xb8 in StepArrow for the value of kBlue, so a new shade here does
// not reach them.
const QColor kRed(0xc8, 0x28, 0x20);
const QColor kBlue(0x1d, 0x5f, 0xb8);
const QColor kGreen(0x2e, 0x9e, 0x3a);
const QColor kOrange(0xe0, 0x80, 0x10);
const QColor kGrey(0x90, 0x96, 0x9e);

// r is the distance from the centre to a corner, not the length of a side: centre (8, 8) with r
// 6.2 spans 1.8 to 14.2. The gradient gets exactly this span, so the full range from light to dark
// shows at whatever size.
void Diamond(QPainter& p, QPointF c, double r, QColor Color) {
  QPainterPath d;
  d.moveTo(c.x(), c.y() - r);
  d.lineTo(c.x() + r, c.y());
  d.lineTo(c.x(), c.y() + r);
  d.lineTo(c.x() - r, c.y());
  d.closeSubpath();
  p.setBrush(Vertical(Color.lighter(160), Color, c.y() - r, c.y() + r));
  Pen(p, Color.darker(150), 0.8);
  p.drawPath(d);
}

// Draws the hollow counterpart of Ball, used for a disabled mark. The white filling has an alpha
// of 160 out of 255, so the background shows through by a little over a third.
void Ring(QPainter& p, QPointF c, double r, QColor Color) {
  p.setBrush(QColor(0xff, 0xff, 0xff, 160));
  Pen(p, Color, 1.2);
  p.drawEllipse(c, r, r);
}

// Draws a plus with a dark rim by stroking it twice. The wide strokes of 2.6 go first, the
// coloured ones of 1.4 on top, which leaves 0.6 of rim on both sides. The two wide strokes must
// precede both coloured ones; otherwise the second dark bar would cut across the first coloured
// bar. The rim also keeps a white plus visible on a light background, since white darkened by 130
// gives a mid grey.
void Plus(QPainter& p, QPointF c, double r, QColor Color) {
  Pen(p, Color.darker(130), 2.6);
  p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
  p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
  Pen(p, Color, 1.4);
  p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
  p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
}

// The horizontal bar of Plus with the same two widths, so that icons in plus and minus pairs
// match. r is half the length of the bar without its round caps.
void Minus(QPainter& p, QPointF c, double r, QColor Color) {
  Pen(p, Color.darker(130), 2.6);
  p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
  Pen(p, Color, 1.4);
  p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
}

void Cross(QPainter& p, QPointF c, double r, QColor Color) {
  Pen(p, Color, 1.6);
  p.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
  p.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
}

// Adds a broom to the lower right of another picture. The points are in the full 16-unit square
// and are then mapped by 0.62 and a shift of 6, so the square lands between 6 and 15.92. The pen
// widths shrink too: 1.6 comes out at about 1. The handle is drawn before the head, which covers
// its lower end.
void SmallBroom(QPainter& p) {
  p.save();
  p.translate(6, 6);
  p.scale(0.62, 0.62);
  Pen(p, QColor(0x7a, 0x52, 0x10), 1.6);
  p.drawLine(QPointF(14, 1.5), QPointF(8, 8.5));
  QPainterPath b;
  b.moveTo(7, 7);
  b.lineTo(10, 10);
  b.lineTo(6, 15);
  b.lineTo(1, 15);
  b.lineTo(1.5, 12.5);
  b.closeSubpath();
  p.setBrush(QColor(0xe8, 0xb8, 0x48));
  Pen(p, QColor(0x8a, 0x5a, 0x10), 0.9);
  p.drawPath(b);
  p.restore();
}

// Draws an eye whose half width is w. A quadratic curve rises to half the distance of its control
// point, so the factor 1.1 gives a half height of 0.55 w. For w = 6.5 that is about 3.6, and the
// iris with a radius of 2.73 fits between the lids. White, iris and pupil have to be painted in
// this order, since the later parts lie on the earlier ones.
void Eye(QPainter& p, QPointF c, double w) {
  QPainterPath e;
  e.moveTo(c.x() - w, c.y());
  e.quadTo(c.x(), c.y() - w * 1.1, c.x() + w, c.y());
  e.quadTo(c.x(), c.y() + w * 1.1, c.x() - w, c.y());
  p.setBrush(Qt::white);
  Pen(p, kOutline, 0.9);
  p.drawPath(e);
  Ball(p, c, w * 0.42, kBlue);
  p.setBrush(Qt::black);
  p.setPen(Qt::NoPen);
  p.drawEllipse(c, w * 0.17, w * 0.17);
}

// The blades cross near (8, 6.9). Their lower ends lie about 1.8 from the centres of the handles,
// within the radius of 2.2, so blades and rings join without a gap. Switching the brush off keeps
// the rings hollow.
void Scissors(QPainter& p) {
  Pen(p, QColor(0x60, 0x68, 0x74), 1.3);
  p.drawLine(QPointF(5, 2), QPointF(10.5, 11));
  p.drawLine(QPointF(11, 2), QPointF(5.5, 11));
  p.setBrush(Qt::NoBrush);
  Pen(p, kRed, 1.3);
  p.drawEllipse(QPointF(4.5, 12.5), 2.2, 2.2);
  p.drawEllipse(QPointF(11.5, 12.5), 2.2, 2.2);
}

// Draws horizontal lines from y0 down to y1, both included. The added 0.01 absorbs the rounding
// that builds up when Step has no exact binary form, so a last line meant to fall on y1 is not
// lost. From 6.5 to 12.5 with Step 2 this gives four lines. Equal y0 and y1 give a single line,
// but Step must still be positive or the loop would not end.
void Lines(QPainter& p, double x0, double x1, double y0, double y1, double Step, QColor c, double w = 0.9) {
  Pen(p, c, w);
  for (double y = y0; y <= y1 + 0.01; y += Step) p.drawLine(QPointF(x0, y), QPointF(x1, y));
}

// Draws a folder with its tab on the left: 40% of the width is flat, the next 10% slopes down by
// 1.5 units to the edge of the back. The open form lays a second, lighter panel over the back.
void Folder(QPainter& p, QRectF r, bool IsOpen) {
  p.setBrush(Vertical(QColor(0xf6, 0xd2, 0x7a), QColor(0xd8, 0xa0, 0x38), r.top(), r.bottom()));
  Pen(p, QColor(0x8a, 0x62, 0x18), 0.8);
  QPainterPath Back;
  Back.moveTo(r.left(), r.bottom());
  Back.lineTo(r.left(), r.top());
  Back.lineTo(r.left() + r.width() * 0.4, r.top());
  Back.lineTo(r.left() + r.width() * 0.5, r.top() + 1.5);
  Back.lineTo(r.right(), r.top() + 1.5);
  Back.lineTo(r.right(), r.bottom());
  Back.closeSubpath();
  p.drawPath(Back);
  // The front panel starts 4 units below the top, so r must be higher than that, and its upper
  // right corner stands 1 unit outside r. A caller has to leave this room: the rectangle (1, 3,
  // 13.5, 11) ends at 14.5 and the panel at 15.5. The pen of the back is still active and outlines
  // the panel as well.
  if (IsOpen) {
    QPainterPath Front;
    Front.moveTo(r.left(), r.bottom());
    Front.lineTo(r.left() + 2, r.top() + 4);
    Front.lineTo(r.right() + 1, r.top() + 4);
    Front.lineTo(r.right() - 1, r.bottom());
    Front.closeSubpath();
    p.setBrush(Vertical(QColor(0xfa, 0xdc, 0x8c), QColor(0xe2, 0xaa, 0x40), r.top() + 4, r.bottom()));
    p.drawPath(Front);
  }
}

// Draws a funnel given in the full 16-unit square, reduced by Scale and moved by At, where At
// itself is not scaled. With 0.75 and (2, 2) it spans x from about 3.1 to 12.9 and looks centred.
// With 0.8 and no shift its right edge is at 11.6, which leaves the lower right for a second mark.
void Funnel(QPainter& p, QPointF At, double Scale) {
  p.save();
  p.translate(At);
  p.scale(Scale, Scale);
  QPainterPath f;
  f.moveTo(1.5, 2);
  f.lineTo(14.5, 2);
  f.lineTo(9.5, 8.5);
  f.lineTo(9.5, 14);
  f.lineTo(6.5, 12.5);
  f.lineTo(6.5, 8.5);
  f.closeSubpath();
  p.setBrush(Vertical(QColor(0xd0, 0xe6, 0xff), QColor(0x6a, 0x9c, 0xe0)));
  Pen(p, QColor(0x2a, 0x4c, 0x80), 0.8);
  p.drawPath(f);
  p.restore();
}

// The drive fills just the lower part, from y 8.5 to 14, so that an arrow fits above it. Its
// gradient is limited to about that height to show the full shading.
void Drive(QPainter& p) {
  p.setBrush(Vertical(QColor(0xe0, 0xe4, 0xe8), QColor(0x98, 0xa0, 0xaa), 8, 14));
  Pen(p, kOutline, 0.8);
  p.drawRoundedRect(QRectF(1.5, 8.5, 13, 5.5), 1.2, 1.2);
  p.setBrush(kGreen);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(12, 11.3), 0.9, 0.9);
}

// Draws a straight shaft and a head of fixed size that follows its direction. The head's tip lies
// 1.5 beyond To, so a caller must leave this much room behind the end point. From and To have to
// differ, because the length of the shaft is used as a divisor. The width w changes the shaft and
// not the head.
void BigArrow(QPainter& p, QPointF From, QPointF To, QColor c, double w = 1.8) {
  Pen(p, c, w);
  p.drawLine(From, To);
  const QPointF d = To - From;
  const double Len = std::sqrt(d.x() * d.x() + d.y() * d.y());
  // u is the direction with length 1 and n is perpendicular to it. For an arrow from (8, 2) to (8,
  // 12) u is (0, 1) and n is (-1, 0); the tip comes to (8, 13.5) and the two rear corners to (5.2,
  // 9.5) and (10.8, 9.5).
  const QPointF u = d / Len;
  const QPointF n(-u.y(), u.x());
  QPainterPath h;
  h.moveTo(To + u * 1.5);
  h.lineTo(To - u * 2.5 + n * 2.8);
  h.lineTo(To - u * 2.5 - n * 2.8);
  h.closeSubpath();
  p.setBrush(c);
  p.setPen(Qt::NoPen);
  p.drawPath(h);
}

// A blue arrow that rises in a curve from the lower left and points to the right.
void CurvedArrow(QPainter& p) {
  Pen(p, kBlue, 1.8);
  p.setBrush(Qt::NoBrush);
  QPainterPath c;
  c.moveTo(2, 13);
  c.cubicTo(2, 4, 8, 3, 11, 5);
  p.drawPath(c);
  // BigArrow supplies the head. Its short shaft of about 3.2 units overlaps the end of the curve
  // at (11, 5) and hides the joint, while its slope lets the head continue the curve's fall. The
  // tip comes to about (13.7, 7.2).
  BigArrow(p, QPointF(10, 4.3), QPointF(12.5, 6.3), kBlue);
}

// Draws a dark chip body with pins above and below. The pins reach 1.5 units outside r, so r must
// keep that distance from the upper and lower border. They precede the body so that it lies over
// their inner ends.
void Chip(QPainter& p, QRectF r) {
  Pen(p, QColor(0x8a, 0x94, 0xa0), 0.9);
  // The first pin is 2 units from the left edge and the others follow every 2.5, ending before the
  // last half unit. For r = (2.5, 4, 11, 8) they stand at x 4.5, 7, 9.5 and 12. A width that is no
  // good match for this step gives uneven margins.
  for (double x = r.left() + 2; x < r.right() - 0.5; x += 2.5) {
    p.drawLine(QPointF(x, r.top() - 1.5), QPointF(x, r.top()));
    p.drawLine(QPointF(x, r.bottom()), QPointF(x, r.bottom() + 1.5));
  }
  p.setBrush(Vertical(QColor(0x50, 0x58, 0x64), QColor(0x24, 0x28, 0x30), r.top(), r.bottom()));
  Pen(p, QColor(0x10, 0x12, 0x16), 0.7);
  p.drawRoundedRect(r, 1, 1);
}

// The sheet ends at x 11.5 and leaves the right side free for a pencil or an arc. Its text comes
// out as three lines, at y 4.5, 6.7 and 8.9, since the next step to 11.1 is past the limit even
// with the tolerance in Lines.
void Scroll(QPainter& p) {
  p.setBrush(Vertical(QColor(0xfa, 0xf0, 0xd8), QColor(0xe8, 0xd4, 0xa8)));
  Pen(p, QColor(0x8a, 0x6a, 0x30), 0.8);
  p.drawRoundedRect(QRectF(2.5, 1.5, 9, 13), 1.5, 1.5);
  Lines(p, 4.5, 9.5, 4.5, 11, 2.2, QColor(0x8a, 0x6a, 0x30), 0.6);
}

}  // namespace

int main(int argc, char** argv) {
  // Must exist before the first Save, because drawing text needs the font support that
  // QGuiApplication sets up. It also has to precede the use of argc and argv: Qt takes its own
  // options, such as -platform, out of them, so argv[1] afterwards is the folder.
  QGuiApplication App(argc, argv);
  // Without an argument the icons and the logo go below the current directory.
  const QString sRoot = argc > 1 ? argv[1] : ".";
  const QString sIcons = sRoot + "/Icons/";
  const QString sLogos = sRoot + "/Logos/";
  // Creates missing parent folders too and is content if the folder is already there. Saving an
  // image does not create folders, so both calls must come before the first Save.
  QDir().mkpath(sIcons);
  QDir().mkpath(sLogos);

  Save(sIcons + "arrow-pc.png", 16, Arrow);
  // The smaller sizes are drawn anew from the same shapes instead of being reduced from the
  // 16-pixel file. Line widths shrink along: the outline of 0.8 units is 0.6 pixels wide here.
  Save(sIcons + "arrow-pc-12.png", 12, Arrow);
  // The two yellow names receive the same grey pixels as the two before them; nothing in this
  // drawing depends on the name.
  Save(sIcons + "arrow-pc-yellow.png", 16, Arrow);
  Save(sIcons + "arrow-pc-yellow-12.png", 12, Arrow);

  Save(sIcons + "document-copy.png", 16, [](QPainter& p, double) {
    // The rear sheet is drawn first. The second one, moved by (4, 3), is opaque and hides the
    // overlapping part, which creates the impression of a stack.
    Page(p, QRectF(1.5, 1, 9, 11));
    Page(p, QRectF(5.5, 4, 9, 11));
  });
  Save(sIcons + "clipboard-paste-document-text.png", 16, [](QPainter& p, double) {
    p.setBrush(Vertical(QColor(0xc9, 0x9a, 0x5e), QColor(0x9a, 0x6a, 0x32)));
    Pen(p, QColor(0x6a, 0x46, 0x1e), 0.8);
    p.drawRoundedRect(QRectF(1.5, 2, 10, 13), 1.2, 1.2);
    p.setBrush(QColor(0xb0, 0xb8, 0xc0));
    p.drawRoundedRect(QRectF(4, 1, 5, 2.6), 0.8, 0.8);
    Page(p, QRectF(6.5, 5.5, 8, 10));
  });
  Save(sIcons + "cursor-rect-sel.png", 16, [](QPainter& p, double) {
    Pen(p, Qt::black, 0.9);
    p.drawLine(QPointF(4, 6), QPointF(4, 16));
    p.drawLine(QPointF(0, 11), QPointF(8, 11));
    // Built by hand because Pen makes solid lines. Qt measures dashes in multiples of the pen
    // width, so changing 0.9 also changes the length of the dashes. The filling has an alpha of 50
    // out of 255, about a fifth, so the background remains visible in the selection.
    QPen Dash(QColor(0x1d, 0x5f, 0xb8), 0.9, Qt::DashLine);
    p.setPen(Dash);
    p.setBrush(QColor(0x1d, 0x5f, 0xb8, 50));
    p.drawRect(QRectF(6.5, 0.5, 9, 8));
  });

  Save(sIcons + "question-48.png", 48, [](QPainter& p, double) {
    Badge(p, QPointF(8, 8), 7.2, QColor(0x7f, 0xb6, 0xf0), QColor(0x1d, 0x5f, 0xb8));
    // The rectangle is half a unit higher than the square, which moves the centre of the text from
    // y 8 to 8.25. Other discs with a glyph use the same trick.
    Glyph(p, QRectF(0, 0, 16, 16.5), "?", Qt::white, 8.5);
  });
  Save(sIcons + "info-48.png", 48, [](QPainter& p, double) {
    Badge(p, QPointF(8, 8), 7.2, QColor(0x7f, 0xb6, 0xf0), QColor(0x1d, 0x5f, 0xb8));
    Glyph(p, QRectF(0, 0, 16, 16.5), "i", Qt::white, 8.5);
  });
  Save(sIcons + "warning-48.png", 48, [](QPainter& p, double) {
    Triangle(p, QColor(0xf0, 0xb4, 0x1e));
    // The text is centred at y 9.5 and not at 8, since the triangle is too narrow in its upper
    // part to hold the mark.
    Glyph(p, QRectF(0, 3.5, 16, 12), "!", QColor(0x30, 0x24, 0x08), 7.5);
  });
  Save(sIcons + "exclamation-button.png", 16, [](QPainter& p, double) {
    Badge(p, QPointF(8, 8), 6.8, QColor(0xff, 0x8a, 0x80), QColor(0xc8, 0x28, 0x20));
    Glyph(p, QRectF(0, 0, 16, 16.5), "!", Qt::white, 8);
  });
  Save(sIcons + "control-power-red.png", 16, [](QPainter& p, double) { Power(p, QColor(0xd0, 0x30, 0x28)); });
  Save(sIcons + "control-power-green.png", 16, [](QPainter& p, double) { Power(p, QColor(0x2e, 0x9e, 0x3a)); });
  Save(sIcons + "document-pencil-32.png", 32, [](QPainter& p, double) {
    Page(p, QRectF(1.5, 0.8, 10.5, 14));
    Pencil(p, 0.75, QPointF(5.5, 5));
  });
  Save(sIcons + "document--pencil.png", 16, [](QPainter& p, double) {
    Page(p, QRectF(1.5, 0.8, 10.5, 14));
    Pencil(p, 0.7, QPointF(5.5, 5.5));
  });
  Save(sIcons + "document--exclamation.png", 16, [](QPainter& p, double) {
    Page(p, QRectF(1.5, 0.8, 10.5, 14));
    Badge(p, QPointF(11.5, 11.5), 4.2, QColor(0xff, 0x8a, 0x80), QColor(0xc8, 0x28, 0x20));
    // The rectangle is centred at (11.5, 11.6), practically on the centre of the small badge.
    // Moving the badge means moving this rectangle by the same amount.
    Glyph(p, QRectF(7.3, 7.3, 8.4, 8.6), "!", Qt::white, 5);
  });
  Save(sIcons + "broom.png", 16, [](QPainter& p, double) {
    Pen(p, QColor(0x7a, 0x52, 0x10), 1.3);
    p.drawLine(QPointF(14, 1.5), QPointF(8, 8.5));
    // The outline of the head has the same points as in SmallBroom, which draws it smaller and
    // without the bristles. A new shape has to be entered in both places if the brooms are to
    // match.
    QPainterPath b;
    b.moveTo(7, 7);
    b.lineTo(10, 10);
    b.lineTo(6, 15);
    b.lineTo(1, 15);
    b.lineTo(1.5, 12.5);
    b.closeSubpath();
    p.setBrush(Vertical(QColor(0xf2, 0xd0, 0x6a), QColor(0xc8, 0x90, 0x28), 7, 15));
    Pen(p, QColor(0x8a, 0x5a, 0x10), 0.8);
    p.drawPath(b);
    Pen(p, QColor(0x8a, 0x5a, 0x10), 0.5);
    p.drawLine(QPointF(4, 11), QPointF(2.5, 14.5));
    p.drawLine(QPointF(6.5, 12), QPointF(5, 14.8));
  });
  Save(sIcons + "pencil.png", 16, [](QPainter& p, double) { Pencil(p); });
  Save(sIcons + "magnifier-medium-left.png", 16, [](QPainter& p, double) {
    Pen(p, QColor(0x50, 0x50, 0x50), 2.2);
    // The handle stops about 5.66 from the centre of the lens, outside its radius of 4.6. The
    // round cap of the 2.2 wide pen adds 1.1 and closes the distance, so a thinner handle would
    // need a longer line.
    p.drawLine(QPointF(5.5, 10.5), QPointF(1.8, 14.2));
    p.setBrush(QColor(0xd8, 0xec, 0xff, 200));
    Pen(p, QColor(0x40, 0x48, 0x54), 1.4);
    p.drawEllipse(QPointF(9.5, 6.5), 4.6, 4.6);
  });
  Save(sIcons + "edit-vertical-alignment.png", 16, [](QPainter& p, double) {
    Pen(p, kOutline, 1.2);
    p.drawLine(QPointF(2, 8), QPointF(14, 8));
    Pen(p, QColor(0x1d, 0x5f, 0xb8), 1.3);
    p.drawLine(QPointF(8, 1.5), QPointF(8, 5.5));
    p.drawLine(QPointF(6, 3.8), QPointF(8, 5.8));
    p.drawLine(QPointF(10, 3.8), QPointF(8, 5.8));
    p.drawLine(QPointF(8, 14.5), QPointF(8, 10.5));
    p.drawLine(QPointF(6, 12.2), QPointF(8, 10.2));
    p.drawLine(QPointF(10, 12.2), QPointF(8, 10.2));
  });

  // Toolbar icons of the debug session.
  Save(sIcons + "control.png", 16, [](QPainter& p, double) { Play(p, QColor(0x2e, 0x9e, 0x3a)); });
  Save(sIcons + "control-pause.png", 16, [](QPainter& p, double) {
    p.setBrush(Vertical(QColor(0x7f, 0xb6, 0xf0), QColor(0x1d, 0x5f, 0xb8)));
    Pen(p, QColor(0x12, 0x3e, 0x7a), 0.8);
    p.drawRoundedRect(QRectF(3, 2.5, 3.8, 11), 0.8, 0.8);
    p.drawRoundedRect(QRectF(9.2, 2.5, 3.8, 11), 0.8, 0.8);
  });
  Save(sIcons + "arrow-step-over.png", 16, [](QPainter& p, double) { StepArrow(p, true, false); });
  Save(sIcons + "arrow-step.png", 16, [](QPainter& p, double) { StepArrow(p, false, false); });
  Save(sIcons + "arrow-step-out.png", 16, [](QPainter& p, double) { StepArrow(p, false, true); });
  Save(sIcons + "reset.png", 16, [](QPainter& p, double) {
    Pen(p, QColor(0xc8, 0x28, 0x20), 1.8);
    p.setBrush(Qt::NoBrush);
    // The arc starts at 60 degrees, where the arrowhead sits, and runs anticlockwise for 290
    // degrees to 350. This leaves an opening of 70 degrees at the upper right. The head points to
    // the right at the start of the arc, so the arrow as a whole reads clockwise.
    p.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, 290 * 16);
    p.setBrush(QColor(0xc8, 0x28, 0x20));
    p.setPen(Qt::NoPen);
    QPainterPath h;
    h.moveTo(9.5, 0.5);
    h.lineTo(14, 3.2);
    h.lineTo(9.5, 6.2);
    h.closeSubpath();
    p.drawPath(h);
  });
  Save(sIcons + "plug-connect.png", 16, [](QPainter& p, double) {
    p.setBrush(Vertical(QColor(0xe0, 0xe4, 0xe8), QColor(0x98, 0xa0, 0xaa)));
    Pen(p, kOutline, 0.8);
    p.drawRoundedRect(QRectF(1, 5, 6, 6), 1, 1);
    p.drawRoundedRect(QRectF(9, 5, 6, 6), 1, 1);
    Pen(p, kOutline, 1.1);
    p.drawLine(QPointF(7, 6.8), QPointF(9, 6.8));
    p.drawLine(QPointF(7, 9.2), QPointF(9, 9.2));
  });
  Save(sIcons + "disk-black.png", 16, [](QPainter& p, double) {
    p.setBrush(Vertical(QColor(0x50, 0x58, 0x64), QColor(0x24, 0x28, 0x30)));
    Pen(p, QColor(0x10, 0x12, 0x16), 0.8);
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
    p.setBrush(QColor(0xe8, 0xec, 0xf0));
    p.drawRect(QRectF(4, 2, 8, 5));
    p.setBrush(QColor(0x90, 0x98, 0xa4));
    p.drawRect(QRectF(4.5, 9.5, 7, 4.5));
  });
  Save(sIcons + "folder-open-document-text.png", 16, [](QPainter& p, double) {
    p.setBrush(Vertical(QColor(0xf6, 0xd2, 0x7a), QColor(0xd8, 0xa0, 0x38)));
    Pen(p, QColor(0x8a, 0x62, 0x18), 0.8);
    p.drawRoundedRect(QRectF(1, 3, 14, 11), 1, 1);
    // The sheet goes between the back and the front of the folder: it ends at y 10 and the front
    // begins at 7, so its lower part is hidden. Folder paints back and front in one call and
    // leaves no place for something in between, hence the separate drawing.
    Page(p, QRectF(4.5, 1, 8, 9));
    QPainterPath Front;
    Front.moveTo(1, 14);
    Front.lineTo(3, 7);
    Front.lineTo(15.5, 7);
    Front.lineTo(14, 14);
    Front.closeSubpath();
    p.setBrush(Vertical(QColor(0xfa, 0xdc, 0x8c), QColor(0xe2, 0xaa, 0x40), 7, 14));
    Pen(p, QColor(0x8a, 0x62, 0x18), 0.8);
    p.drawPath(Front);
  });
  Save(sIcons + "breakpoint-16.png", 16, [](QPainter& p, double) {
    Badge(p, QPointF(8, 8), 5.5, QColor(0xff, 0x8a, 0x80), QColor(0xc8, 0x28, 0x20));
  });


  // Breakpoints, tracepoints and data breakpoints.
  auto Bp = [](QPainter& p, double) { Ball(p, QPointF(8, 8), 5.6, kRed); };
  for (const char* n : {"breakpoint-11.png", "breakpoint-17.png", "breakpoint-small.png"}) {
    // The pixel size is read from the file name. A name without 11 or 17 gets 16, so
    // breakpoint-small.png has the full image size and differs by a smaller ball.
    const int Size = QString(n).contains("11") ? 11 : QString(n).contains("17") ? 17 : 16;
    // The two lambdas have different types, which the conditional operator cannot combine;
    // wrapping both in PAINT gives them a common one. The comparison goes through QString and so
    // compares the text, not the addresses of the literals.
    Save(sIcons + n, Size, n == QString("breakpoint-small.png") ? PAINT([](QPainter& p, double) { Ball(p, QPointF(8, 8), 4, kRed); }) : PAINT(Bp));
  }
  Save(sIcons + "breakpoint-disabled-17.png", 17, [](QPainter& p, double) { Ring(p, QPointF(8, 8), 5.4, kRed); });
  Save(sIcons + "grey-dot-17.png", 17, [](QPainter& p, double) { Ball(p, QPointF(8, 8), 3, kGrey); });
  for (const char* n : {"breakpoint-clear.png", "breakpoint-clear-16.png", "breakpoint-clear-11.png", "breakpoint-small-clear.png"}) {
    const int Size = QString(n).contains("11") ? 11 : 16;
    Save(sIcons + n, Size, [](QPainter& p, double) {
      // Icons with a second mark follow one scheme: the main picture moves to the upper left, here
      // to a centre of (7, 7), and the mark is drawn last near the lower right, over the edge of
      // the first.
      Ball(p, QPointF(7, 7), 5.2, kRed);
      Cross(p, QPointF(11.5, 11.5), 2.6, QColor(0x30, 0x30, 0x30));
    });
  }
  Save(sIcons + "breakpoint-add.png", 16, [](QPainter& p, double) {
    Ball(p, QPointF(7, 7), 5.2, kRed);
    Plus(p, QPointF(12, 12), 3, kGreen);
  });
  Save(sIcons + "breakpoint-16-plus-saturate.png", 16, [](QPainter& p, double) {
    Ball(p, QPointF(7, 7), 5.2, QColor(0xe8, 0x10, 0x10));
    Plus(p, QPointF(12, 12), 3, kGreen);
  });
  Save(sIcons + "breakpoint-edit.png", 16, [](QPainter& p, double) {
    Ball(p, QPointF(6.5, 6.5), 5, kRed);
    Pencil(p, 0.6, QPointF(6.5, 6.5));
  });
  Save(sIcons + "breakpoint_clearbroom.png", 16, [](QPainter& p, double) {
    Ball(p, QPointF(6, 6), 4.8, kRed);
    SmallBroom(p);
  });
  auto Tp = [](QPainter& p, double) { Diamond(p, QPointF(8, 8), 6.2, kBlue); };
  for (const char* n : {"tracepoint-12.png", "tracepoint-16.png", "tracepoint-17.png"}) {
    // "tracepoint-" has 11 characters, so mid(11, 2) picks the two digits of the size, 12 from
    // tracepoint-12.png. A new name in this list needs its two-digit size at the same place;
    // otherwise toInt yields 0 and the image is empty.
    Save(sIcons + n, QString(n).mid(11, 2).toInt(), Tp);
  }
  for (const char* n : {"tracepoint-disabled-12.png", "tracepoint-disabled-16.png"}) {
    // The prefix "tracepoint-disabled-" is 20 characters long, hence the other position. The
    // outlined diamond uses the filling and pen width of Ring, so disabled tracepoints and
    // breakpoints look related.
    Save(sIcons + n, QString(n).mid(20, 2).toInt(), [](QPainter& p, double) {
      p.setBrush(QColor(0xff, 0xff, 0xff, 160));
      Pen(p, kBlue, 1.2);
      QPainterPath d;
      d.moveTo(8, 2);
      d.lineTo(14, 8);
      d.lineTo(8, 14);
      d.lineTo(2, 8);
      d.closeSubpath();
      p.drawPath(d);
    });
  }
  for (const char* n : {"tracepoint-12-start.png", "tracepoint-16-start.png"}) {
    // The digits stand right after the first dash here as well, so what follows them in the name
    // does not disturb the size.
    Save(sIcons + n, QString(n).mid(11, 2).toInt(), [](QPainter& p, double) {
      Diamond(p, QPointF(7, 7), 5.6, kBlue);
      QPainterPath t;
      t.moveTo(9.5, 8.5);
      t.lineTo(15.5, 12);
      t.lineTo(9.5, 15.5);
      t.closeSubpath();
      p.setBrush(kGreen);
      Pen(p, kGreen.darker(160), 0.7);
      p.drawPath(t);
    });
  }
  for (const char* n : {"tracepoint-12-stop.png", "tracepoint-16-stop.png"}) {
    Save(sIcons + n, QString(n).mid(11, 2).toInt(), [](QPainter& p, double) {
      Diamond(p, QPointF(7, 7), 5.6, kBlue);
      p.setBrush(kRed);
      Pen(p, kRed.darker(160), 0.7);
      p.drawRect(QRectF(10, 10, 5.5, 5.5));
    });
  }
  Save(sIcons + "tracepoint-16-plus.png", 16, [](QPainter& p, double) {
    Diamond(p, QPointF(7, 7), 5.6, kBlue);
    Plus(p, QPointF(12, 12), 3, kGreen);
  });
  Save(sIcons + "tracepoint_clearbroom.png", 16, [](QPainter& p, double) {
    Diamond(p, QPointF(6, 6), 5, kBlue);
    SmallBroom(p);
  });
  // Kept as a named lambda because several icons below place the same picture at other scales.
  // They capture it by value; it has no captures of its own, so the copy costs nothing.
  auto Wp = [](QPainter& p, double) {
    p.setBrush(Vertical(kOrange.lighter(150), kOrange, 2.5, 13.5));
    Pen(p, kOrange.darker(160), 0.8);
    p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2.5, 2.5);
    Pen(p, Qt::white, 1.2);
    p.drawLine(QPointF(5, 6.5), QPointF(11, 6.5));
    p.drawLine(QPointF(5, 9.5), QPointF(11, 9.5));
  };
  Save(sIcons + "watchpoint-16.png", 16, Wp);
  Save(sIcons + "watchpoint-small.png", 16, [Wp](QPainter& p, double s) {
    // Moving the centre to the origin, scaling and moving back shrinks the picture around (8, 8):
    // the left edge goes from 2.5 to 3.875 and the right one from 13.5 to 12.125. Scaling alone
    // would pull it to the upper left. Nothing is drawn afterwards, so the transformation is not
    // undone.
    p.translate(8, 8);
    p.scale(0.75, 0.75);
    p.translate(-8, -8);
    Wp(p, s);
  });
  Save(sIcons + "watchpoint-disabled-16.png", 16, [](QPainter& p, double) {
    p.setBrush(QColor(0xff, 0xff, 0xff, 160));
    Pen(p, kOrange, 1.2);
    p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2.5, 2.5);
  });
  Save(sIcons + "watchpoint-add.png", 16, [Wp](QPainter& p, double s) {
    // The scale applies to the watchpoint alone. It pulls the right edge from 13.5 to about 11.5
    // and frees the corner; restoring the painter before Plus keeps the plus at its normal size
    // and place. The next two icons work the same way with a stronger reduction.
    p.save();
    p.scale(0.85, 0.85);
    Wp(p, s);
    p.restore();
    Plus(p, QPointF(12, 12), 3, kGreen);
  });
  Save(sIcons + "wp-edit.png", 16, [Wp](QPainter& p, double s) {
    p.save();
    p.scale(0.8, 0.8);
    Wp(p, s);
    p.restore();
    Pencil(p, 0.6, QPointF(6.5, 6.5));
  });
  Save(sIcons + "watchpoint_clearbroom.png", 16, [Wp](QPainter& p, double s) {
    p.save();
    p.scale(0.75, 0.75);
    Wp(p, s);
    p.restore();
    SmallBroom(p);
  });

  // Small run-control marks.
  Save(sIcons + "play-12.png", 12, [](QPainter& p, double) { Play(p, kGreen); });
  Save(sIcons + "stop-12.png", 12, [](QPainter& p, double) {
    p.setBrush(Vertical(kRed.lighter(150), kRed));
    Pen(p, kRed.darker(160), 0.8);
    p.drawRoundedRect(QRectF(3, 3, 10, 10), 1.5, 1.5);
  });
  Save(sIcons + "reset-11.png", 11, [](QPainter& p, double) {
    // The arc of reset.png with a thicker pen and a larger head. At 11 pixels the width of 2.2
    // units is about 1.5 pixels; the 1.8 of the larger icon would leave little more than one.
    Pen(p, kRed, 2.2);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, 290 * 16);
    p.setBrush(kRed);
    p.setPen(Qt::NoPen);
    QPainterPath h;
    h.moveTo(9, 0);
    h.lineTo(15, 3.2);
    h.lineTo(9, 7);
    h.closeSubpath();
    p.drawPath(h);
  });
  Save(sIcons + "cross-small.png", 16, [](QPainter& p, double) { Cross(p, QPointF(8, 8), 3.2, kRed); });
  Save(sIcons + "plus-white.png", 16, [](QPainter& p, double) { Plus(p, QPointF(8, 8), 4, Qt::white); });
  Save(sIcons + "minus-white.png", 16, [](QPainter& p, double) { Minus(p, QPointF(8, 8), 4, Qt::white); });
  Save(sIcons + "exclamation.png", 16, [](QPainter& p, double) { Glyph(p, QRectF(0, 0, 16, 16), "!", kRed, 10); });
  Save(sIcons + "exclamation-small.png", 16, [](QPainter& p, double) { Glyph(p, QRectF(3, 3, 10, 10), "!", kRed, 7); });

  // Clipboard.
  Save(sIcons + "Cut.png", 16, [](QPainter& p, double) { Scissors(p); });
  Save(sIcons + "Copy.png", 16, [](QPainter& p, double) {
    // The same two sheets as in document-copy.png. The drawing is repeated, not shared, so a
    // change has to be made in both places to keep the two icons alike.
    Page(p, QRectF(1.5, 1, 9, 11));
    Page(p, QRectF(5.5, 4, 9, 11));
  });
  Save(sIcons + "Paste.png", 16, [](QPainter& p, double) {
    // Repeats the drawing of clipboard-paste-document-text.png: board, metal clip, then the sheet
    // lying over the lower right of the board.
    p.setBrush(Vertical(QColor(0xc9, 0x9a, 0x5e), QColor(0x9a, 0x6a, 0x32)));
    Pen(p, QColor(0x6a, 0x46, 0x1e), 0.8);
    p.drawRoundedRect(QRectF(1.5, 2, 10, 13), 1.2, 1.2);
    p.setBrush(QColor(0xb0, 0xb8, 0xc0));
    p.drawRoundedRect(QRectF(4, 1, 5, 2.6), 0.8, 0.8);
    Page(p, QRectF(6.5, 5.5, 8, 10));
  });

  // Watching.
  Save(sIcons + "eye.png", 16, [](QPainter& p, double) { Eye(p, QPointF(8, 8), 6.5); });
  Save(sIcons + "eye--plus.png", 16, [](QPainter& p, double) {
    Eye(p, QPointF(7, 7), 5.8);
    Plus(p, QPointF(12, 12), 3, kGreen);
  });
  Save(sIcons + "eye--minus.png", 16, [](QPainter& p, double) {
    Eye(p, QPointF(7, 7), 5.8);
    Minus(p, QPointF(12, 12), 3, kRed);
  });

  // Debug windows: a small window frame with a mark of the window's content.
  const struct {
    const char* Name;
    // Draws the content inside the window. It runs after Frame on the same painter and should stay
    // between the title bar and the lower border.
    PAINT Mark;
  } Windows[] = {
      {"window-breakpoints.png", [](QPainter& p, double) { Ball(p, QPointF(8, 9.5), 3.6, kRed); }},
      {"window-call-stack.png", [](QPainter& p, double) {
         p.setPen(Qt::NoPen);
         for (int i = 0; i < 3; ++i) {
           p.setBrush(i == 0 ? kGreen : QColor(0x9a, 0xb4, 0xd8));
           // The bars move right by 1 and get 2 narrower with i, which keeps them centred on x =
           // 8: 3.5 to 12.5, 4.5 to 11.5 and 5.5 to 10.5. The first one is the green one.
           p.drawRect(QRectF(3.5 + i, 6 + i * 2.6, 9 - 2 * i, 1.9));
         }
       }},
      {"window-code-profile.png", [](QPainter& p, double) {
         p.setPen(Qt::NoPen);
         const double H[] = {3, 6, 4.5, 7.5};
         for (int i = 0; i < 4; ++i) {
           p.setBrush(i == 3 ? kOrange : kGreen);
           // The columns stand on a common base at y 13.5. As y grows downwards, the top is the
           // base minus the height: the tallest, 7.5, begins at y 6 and is the orange one.
           p.drawRect(QRectF(3.5 + i * 2.5, 13.5 - H[i], 1.8, H[i]));
         }
       }},
      {"window-console.png", [](QPainter& p, double) {
         // fillRect uses neither pen nor brush, so the state left by Frame does not matter here.
         // The dark area begins at y 5, just under the title bar.
         p.fillRect(QRectF(2, 5, 12, 9), QColor(0x24, 0x28, 0x30));
         Pen(p, QColor(0x8c, 0xe0, 0x8c), 1);
         p.drawLine(QPointF(3.5, 7), QPointF(5.5, 9));
         p.drawLine(QPointF(5.5, 9), QPointF(3.5, 11));
         p.drawLine(QPointF(7, 11.5), QPointF(11, 11.5));
       }},
      {"window-terminal.png", [](QPainter& p, double) {
         p.fillRect(QRectF(2, 5, 12, 9), QColor(0x24, 0x28, 0x30));
         Lines(p, 3.5, 10, 7, 12, 2.5, QColor(0xe0, 0xe0, 0xe0), 0.8);
       }},
      {"window-disassembly.png", [](QPainter& p, double) {
         Lines(p, 3, 6, 6.5, 12.5, 2, kBlue);
         Lines(p, 7.5, 13, 6.5, 12.5, 2, QColor(0x8b, 0x00, 0x8b));
       }},
      {"window-find-results.png", [](QPainter& p, double) {
         Lines(p, 3, 9, 6.5, 12.5, 2, kGrey);
         Pen(p, QColor(0x40, 0x48, 0x54), 1.1);
         p.setBrush(QColor(0xd8, 0xec, 0xff));
         p.drawEllipse(QPointF(10.5, 9), 2.3, 2.3);
         p.drawLine(QPointF(9, 10.6), QPointF(7.2, 12.6));
       }},
      {"window-functions.png", [](QPainter& p, double) { Glyph(p, QRectF(2, 5, 12, 9), "f()", kBlue, 4.6); }},
      {"window-global-data.png", [](QPainter& p, double) { Glyph(p, QRectF(2, 5, 12, 9), "G", QColor(0x64, 0x00, 0x5c), 6); }},
      {"window-local-data.png", [](QPainter& p, double) { Glyph(p, QRectF(2, 5, 12, 9), "L", QColor(0x64, 0x00, 0x5c), 6); }},
      {"window-watched-data.png", [](QPainter& p, double) { Eye(p, QPointF(8, 9.5), 4.5); }},
      {"window-instruction-trace.png", [](QPainter& p, double) {
         Lines(p, 6, 13, 6.5, 12.5, 2, kGrey);
         p.setBrush(kGreen);
         p.setPen(Qt::NoPen);
         QPainterPath a;
         a.moveTo(2.5, 7.5);
         a.lineTo(5, 9.5);
         a.lineTo(2.5, 11.5);
         a.closeSubpath();
         p.drawPath(a);
       }},
      {"window-symbol-trace.png", [](QPainter& p, double) {
         Pen(p, kBlue, 1);
         p.drawLine(QPointF(3, 12.5), QPointF(6, 7));
         p.drawLine(QPointF(6, 7), QPointF(9, 11));
         p.drawLine(QPointF(9, 11), QPointF(13, 6));
       }},
      {"window-memory.png", [](QPainter& p, double) {
         Pen(p, QColor(0xa0, 0xa8, 0xb2), 0.6);
         // The steps of 2.5 and 2 are exact in binary, so the loops reach their last line at 13
         // and 13.5 without a tolerance. They give five lines in both directions and so four by
         // four cells. The orange rectangle below has the size and position of one of them, the
         // second from the left in the second row.
         for (double x = 3; x <= 13; x += 2.5) p.drawLine(QPointF(x, 5.5), QPointF(x, 13.5));
         for (double y = 5.5; y <= 13.5; y += 2) p.drawLine(QPointF(3, y), QPointF(13, y));
         p.fillRect(QRectF(5.5, 7.5, 2.5, 2), kOrange);
       }},
      {"window-memory-usage.png", [](QPainter& p, double) {
         p.setBrush(kGreen);
         Pen(p, kGreen.darker(150), 0.6);
         // The slices share the circle: the first goes from 90 degrees for 250 to 340, the second
         // from there for 110 to 450, which is 90 again. Changing one span requires changing the
         // other, or a gap or an overlap appears.
         p.drawPie(QRectF(4, 5.5, 8, 8), 90 * 16, 250 * 16);
         p.setBrush(kOrange);
         p.drawPie(QRectF(4, 5.5, 8, 8), 340 * 16, 110 * 16);
       }},
      {"window-os.png", [](QPainter& p, double) {
         p.setPen(Qt::NoPen);
         for (int i = 0; i < 3; ++i) {
           p.setBrush(i == 1 ? kGreen : kGrey);
           p.drawRoundedRect(QRectF(3, 5.8 + i * 2.7, 10, 2), 0.6, 0.6);
         }
       }},
      {"window-power-graph.png", [](QPainter& p, double) {
         QPainterPath b;
         b.moveTo(9, 5);
         b.lineTo(5, 10);
         b.lineTo(8, 10);
         b.lineTo(6.5, 14);
         b.lineTo(11, 8.5);
         b.lineTo(8, 8.5);
         b.closeSubpath();
         p.setBrush(QColor(0xf0, 0xc0, 0x20));
         Pen(p, QColor(0x90, 0x70, 0x10), 0.6);
         p.drawPath(b);
       }},
      {"window-registers.png", [](QPainter& p, double) { Glyph(p, QRectF(2, 5, 12, 9), "R0", kBlue, 4.8); }},
      {"window-source-files.png", [](QPainter& p, double) {
         Page(p, QRectF(4, 5, 7.5, 8.8));
       }},
      {"window-timeline.png", [](QPainter& p, double) {
         p.setPen(Qt::NoPen);
         p.setBrush(kBlue);
         p.drawRect(QRectF(3, 6.5, 5, 1.8));
         p.setBrush(kGreen);
         p.drawRect(QRectF(6, 9, 6, 1.8));
         p.setBrush(kOrange);
         p.drawRect(QRectF(9, 11.5, 4, 1.8));
       }},
      {"window-call-graph.png", [](QPainter& p, double) {
         Pen(p, kGrey, 0.8);
         // The connecting lines are drawn before the balls, which then cover their ends. The same
         // order is used for node.png.
         p.drawLine(QPointF(8, 7), QPointF(4.5, 12));
         p.drawLine(QPointF(8, 7), QPointF(11.5, 12));
         Ball(p, QPointF(8, 7), 1.7, kBlue);
         Ball(p, QPointF(4.5, 12), 1.5, kGreen);
         Ball(p, QPointF(11.5, 12), 1.5, kGreen);
       }},
      {"window-webcontrol.png", [](QPainter& p, double) {
         p.setBrush(QColor(0xd8, 0xec, 0xff));
         Pen(p, kBlue, 0.8);
         p.drawEllipse(QPointF(8, 9.5), 4, 4);
         p.drawLine(QPointF(4, 9.5), QPointF(12, 9.5));
         p.drawEllipse(QPointF(8, 9.5), 1.8, 4);
       }},
  };
  for (const auto& w : Windows) {
    const PAINT Mark = w.Mark;
    // Frame has to come first because its interior is opaque and would hide the mark. Save calls
    // the lambda before it returns, within the same pass of the loop.
    Save(sIcons + w.Name, 16, [Mark](QPainter& p, double s) {
      Frame(p);
      Mark(p, s);
    });
  }


  // Documents and files.
  Save(sIcons + "document-empty.png", 16, [](QPainter& p, double) {
    // The outline that Page draws for the rectangle (3, 1, 10.5, 14), entered by hand because Page
    // adds lines of text and this sheet has none. The corner at x 10 is 13.5 minus the fold of
    // 3.5.
    QPainterPath d;
    d.moveTo(3, 1);
    d.lineTo(10, 1);
    d.lineTo(13.5, 4.5);
    d.lineTo(13.5, 15);
    d.lineTo(3, 15);
    d.closeSubpath();
    p.setBrush(QColor(0xfb, 0xfc, 0xfd));
    Pen(p, QColor(0x70, 0x7a, 0x86), 0.8);
    p.drawPath(d);
  });
  Save(sIcons + "document-text.png", 16, [](QPainter& p, double) { Page(p, QRectF(3, 1, 10.5, 14)); });
  Save(sIcons + "document.png", 16, [](QPainter& p, double) {
    QPainterPath d;
    d.moveTo(3, 1);
    d.lineTo(10, 1);
    d.lineTo(13.5, 4.5);
    d.lineTo(13.5, 15);
    d.lineTo(3, 15);
    d.closeSubpath();
    p.setBrush(Vertical(QColor(0xff, 0xff, 0xff), QColor(0xe4, 0xea, 0xf1)));
    Pen(p, QColor(0x70, 0x7a, 0x86), 0.8);
    p.drawPath(d);
    // The flap is left open on purpose of the stroke: filling closes a path by itself, while the
    // pen follows just the two sides that are drawn. The slanted side already has its line from
    // the outline of the sheet.
    QPainterPath Fold;
    Fold.moveTo(10, 1);
    Fold.lineTo(10, 4.5);
    Fold.lineTo(13.5, 4.5);
    p.setBrush(QColor(0xd4, 0xdb, 0xe4));
    p.drawPath(Fold);
  });
  Save(sIcons + "document-attribute-c.png", 16, [](QPainter& p, double) {
    Page(p, QRectF(3, 1, 10.5, 14));
    Glyph(p, QRectF(5, 6, 10, 10), "c", kBlue, 7);
  });
  Save(sIcons + "document-attribute-h.png", 16, [](QPainter& p, double) {
    Page(p, QRectF(3, 1, 10.5, 14));
    Glyph(p, QRectF(5, 6, 10, 10), "h", QColor(0x8b, 0x00, 0x8b), 7);
  });
  Save(sIcons + "document-binary.png", 16, [](QPainter& p, double) {
    Page(p, QRectF(3, 1, 10.5, 14), QColor(0xf0, 0xf4, 0xf8));
    Glyph(p, QRectF(3, 4, 10.5, 10), "01", QColor(0x30, 0x40, 0x50), 4.5);
  });
  Save(sIcons + "document-block.png", 16, [](QPainter& p, double) {
    Page(p, QRectF(3, 1, 10.5, 14));
    // An alpha of 150 out of 255 lets the lines of text shine through, so the block looks like a
    // highlight over the text. The two regions in the next icon use the same alpha.
    p.fillRect(QRectF(5, 6, 6.5, 4), QColor(0x1d, 0x5f, 0xb8, 150));
  });
  Save(sIcons + "document-regions.png", 16, [](QPainter& p, double) {
    Page(p, QRectF(3, 1, 10.5, 14));
    p.fillRect(QRectF(5, 4, 6.5, 3), QColor(0x2e, 0x9e, 0x3a, 150));
    p.fillRect(QRectF(5, 9, 6.5, 3.5), QColor(0xe0, 0x80, 0x10, 150));
  });
  Save(sIcons + "document-node.png", 16, [](QPainter& p, double) {
    Page(p, QRectF(3, 1, 10.5, 14));
    Ball(p, QPointF(11.5, 11.5), 3, kBlue);
  });
  Save(sIcons + "document-search-result.png", 16, [](QPainter& p, double) {
    Page(p, QRectF(2, 1, 10.5, 14));
    p.setBrush(QColor(0xd8, 0xec, 0xff, 220));
    Pen(p, QColor(0x40, 0x48, 0x54), 1.2);
    p.drawEllipse(QPointF(10.5, 10), 3.2, 3.2);
    p.drawLine(QPointF(12.8, 12.3), QPointF(15, 14.5));
  });
  Save(sIcons + "documents-stack-new.png", 16, [](QPainter& p, double) {
    Page(p, QRectF(1.5, 1, 9, 11));
    Page(p, QRectF(4.5, 3.5, 9, 11));
    Plus(p, QPointF(12.5, 12.5), 2.8, kGreen);
  });
  Save(sIcons + "folder-horizontal-open.png", 16, [](QPainter& p, double) { Folder(p, QRectF(1, 3, 13.5, 11), true); });
  Save(sIcons + "folder-small-horizontal.png", 16, [](QPainter& p, double) { Folder(p, QRectF(2, 4, 12, 9), false); });
  Save(sIcons + "folder-search.png", 16, [](QPainter& p, double) {
    Folder(p, QRectF(1, 2, 12, 10), false);
    p.setBrush(QColor(0xd8, 0xec, 0xff, 230));
    Pen(p, QColor(0x40, 0x48, 0x54), 1.2);
    p.drawEllipse(QPointF(10.5, 10.5), 3, 3);
    p.drawLine(QPointF(12.6, 12.6), QPointF(15, 15));
  });
  Save(sIcons + "disks-black.png", 16, [](QPainter& p, double) {
    // The same disk is drawn twice, the second 3 units further right and down and covering part of
    // the first. The gradient limits move with o; otherwise the front disk would come out darker
    // than the rear one.
    for (double o : {0.0, 3.0}) {
      p.setBrush(Vertical(QColor(0x50, 0x58, 0x64), QColor(0x24, 0x28, 0x30), o, o + 11));
      Pen(p, QColor(0x10, 0x12, 0x16), 0.7);
      p.drawRoundedRect(QRectF(1 + o, 1 + o, 11, 11), 1.2, 1.2);
      p.setBrush(QColor(0xe8, 0xec, 0xf0));
      p.drawRect(QRectF(3.5 + o, 1.5 + o, 6, 4));
    }
  });
  Save(sIcons + "drive-download.png", 16, [](QPainter& p, double) {
    Drive(p);
    // The shaft stops at y 6 so that the head, which adds 1.5, ends at 7.5 and stays clear of the
    // drive at 8.5. In the upload icon the tip comes to y 0.3, close to the upper border.
    BigArrow(p, QPointF(8, 0.8), QPointF(8, 6), kGreen);
  });
  Save(sIcons + "drive-upload.png", 16, [](QPainter& p, double) {
    Drive(p);
    BigArrow(p, QPointF(8, 7), QPointF(8, 1.8), kBlue);
  });
  Save(sIcons + "address-book-open.png", 16, [](QPainter& p, double) {
    p.setBrush(Vertical(QColor(0x7f, 0xb6, 0xf0), QColor(0x1d, 0x5f, 0xb8)));
    Pen(p, QColor(0x12, 0x3e, 0x7a), 0.8);
    p.drawRoundedRect(QRectF(2, 1.5, 12, 13), 1, 1);
    p.fillRect(QRectF(4, 3, 8.5, 10), QColor(0xfb, 0xfc, 0xfd));
    Lines(p, 5.5, 11, 5, 11, 2, QColor(0xa0, 0xa8, 0xb2), 0.7);
  });

  // Filters and tables.
  Save(sIcons + "funnel-small.png", 16, [](QPainter& p, double) { Funnel(p, QPointF(2, 2), 0.75); });
  Save(sIcons + "funnel--plus.png", 16, [](QPainter& p, double) {
    Funnel(p, QPointF(0, 0), 0.8);
    Plus(p, QPointF(12, 12), 3, kGreen);
  });
  Save(sIcons + "funnel--minus.png", 16, [](QPainter& p, double) {
    Funnel(p, QPointF(0, 0), 0.8);
    Minus(p, QPointF(12, 12), 3, kRed);
  });
  Save(sIcons + "funnel--eye.png", 16, [](QPainter& p, double) {
    Funnel(p, QPointF(0, 0), 0.8);
    Eye(p, QPointF(11.5, 12), 4);
  });
  Save(sIcons + "table-insert-row.png", 16, [](QPainter& p, double) {
    p.setBrush(QColor(0xfb, 0xfc, 0xfd));
    Pen(p, QColor(0x70, 0x7a, 0x86), 0.8);
    p.drawRect(QRectF(1.5, 1.5, 13, 10));
    // Gives lines at y 4.8 and 8.1, which divide the frame from 1.5 to 11.5 into three rows of
    // nearly equal height.
    Lines(p, 1.5, 14.5, 4.8, 8.2, 3.3, QColor(0x70, 0x7a, 0x86), 0.7);
    Plus(p, QPointF(12, 12.5), 3, kGreen);
  });
  Save(sIcons + "toggle.png", 16, [](QPainter& p, double) {
    p.setBrush(Qt::white);
    Pen(p, QColor(0x70, 0x7a, 0x86), 0.9);
    p.drawRoundedRect(QRectF(3, 3, 10, 10), 1.2, 1.2);
    Minus(p, QPointF(8, 8), 3, kBlue);
  });
  Save(sIcons + "toggle-expand.png", 16, [](QPainter& p, double) {
    p.setBrush(Qt::white);
    Pen(p, QColor(0x70, 0x7a, 0x86), 0.9);
    p.drawRoundedRect(QRectF(3, 3, 10, 10), 1.2, 1.2);
    Plus(p, QPointF(8, 8), 3, kBlue);
  });
  Save(sIcons + "toggle-small-all.png", 16, [](QPainter& p, double) {
    // The second box is moved by 5 in both directions and covers a corner of the first. The sign
    // is placed at the centre of its own box, 5.5 plus the shift, so it has to be drawn in the
    // same pass.
    for (double o : {0.0, 5.0}) {
      p.setBrush(Qt::white);
      Pen(p, QColor(0x70, 0x7a, 0x86), 0.8);
      p.drawRect(QRectF(1.5 + o, 1.5 + o, 8, 8));
      Minus(p, QPointF(5.5 + o, 5.5 + o), 2.2, kBlue);
    }
  });
  Save(sIcons + "toggle-small-expand-all.png", 16, [](QPainter& p, double) {
    for (double o : {0.0, 5.0}) {
      p.setBrush(Qt::white);
      Pen(p, QColor(0x70, 0x7a, 0x86), 0.8);
      p.drawRect(QRectF(1.5 + o, 1.5 + o, 8, 8));
      Plus(p, QPointF(5.5 + o, 5.5 + o), 2.2, kBlue);
    }
  });

  // Code, symbols and navigation.
  Save(sIcons + "function-single.png", 16, [](QPainter& p, double) { Glyph(p, QRectF(0, 0, 16, 16), "f", kBlue, 10); });
  Save(sIcons + "symbol-plus.png", 16, [](QPainter& p, double) {
    Glyph(p, QRectF(0, 0, 12, 13), "x", QColor(0x64, 0x00, 0x5c), 9);
    Plus(p, QPointF(12, 12), 3, kGreen);
  });
  // The text is the Greek capital sigma, written as an escape so that the source stays plain
  // ASCII. QString reads a char literal as UTF-8.
  Save(sIcons + "edit-mathematics.png", 16, [](QPainter& p, double) { Glyph(p, QRectF(0, 0, 16, 16), "\u03A3", kOutline, 10); });
  Save(sIcons + "edit-mathematics-white.png", 16, [](QPainter& p, double) { Glyph(p, QRectF(0, 0, 16, 16), "\u03A3", Qt::white, 10); });
  Save(sIcons + "brackets.png", 16, [](QPainter& p, double) { Glyph(p, QRectF(0, 0, 16, 16), "{ }", kBlue, 8); });
  Save(sIcons + "edit-font.png", 16, [](QPainter& p, double) { Glyph(p, QRectF(0, 0, 16, 16), "A", kOutline, 10); });
  Save(sIcons + "edit-rule.png", 16, [](QPainter& p, double) {
    p.setBrush(QColor(0xf0, 0xd8, 0x90));
    Pen(p, QColor(0x8a, 0x6a, 0x30), 0.8);
    p.drawRect(QRectF(1, 5.5, 14, 5));
    Pen(p, QColor(0x8a, 0x6a, 0x30), 0.6);
    // Six marks at x 3 to 13, of which those at 7 and 11 are longer. Comparing doubles with ==
    // works here because start and step are whole numbers and are represented exactly; a
    // fractional step would need another test.
    for (double x = 3; x < 14; x += 2) p.drawLine(QPointF(x, 5.5), QPointF(x, x == 7 || x == 11 ? 8.5 : 7.3));
  });
  Save(sIcons + "goto-definition.png", 16, [](QPainter& p, double) {
    Page(p, QRectF(5, 1, 9.5, 14));
    BigArrow(p, QPointF(1, 8), QPointF(9, 8), kGreen);
  });
  Save(sIcons + "goto-declaration.png", 16, [](QPainter& p, double) {
    Page(p, QRectF(5, 1, 9.5, 14), QColor(0xf0, 0xf4, 0xf8));
    BigArrow(p, QPointF(1, 8), QPointF(9, 8), kBlue);
  });
  Save(sIcons + "set-next-statement.png", 16, [](QPainter& p, double) {
    // The lines start at x 7 to leave a column for the arrow, whose head is 5.6 wide and centred
    // on x 2. The five lines lie at y 3, 5.5, 8, 10.5 and 13.
    Lines(p, 7, 14, 3, 13, 2.5, kGrey);
    BigArrow(p, QPointF(2, 3), QPointF(2, 11), kOrange, 1.6);
  });
  Save(sIcons + "arrow-curve.png", 16, [](QPainter& p, double) { CurvedArrow(p); });
  Save(sIcons + "arrow-cursor.png", 16, [](QPainter& p, double) {
    QPainterPath a;
    a.moveTo(4, 1.5);
    a.lineTo(4, 13);
    a.lineTo(6.8, 10.3);
    a.lineTo(9, 14.5);
    a.lineTo(10.8, 13.6);
    a.lineTo(8.7, 9.5);
    a.lineTo(12.5, 9.5);
    a.closeSubpath();
    p.setBrush(Qt::white);
    Pen(p, Qt::black, 0.8);
    p.drawPath(a);
  });
  Save(sIcons + "arrow-down.png", 16, [](QPainter& p, double) { BigArrow(p, QPointF(8, 2), QPointF(8, 12), kBlue, 2.2); });
  Save(sIcons + "arrow-down-disabled.png", 16, [](QPainter& p, double) { BigArrow(p, QPointF(8, 2), QPointF(8, 12), kGrey, 2.2); });
  Save(sIcons + "arrow-right-small.png", 16, [](QPainter& p, double) { BigArrow(p, QPointF(4, 8), QPointF(11, 8), kOutline, 1.4); });
  Save(sIcons + "arrow-left-small.png", 16, [](QPainter& p, double) { BigArrow(p, QPointF(12, 8), QPointF(5, 8), kOutline, 1.4); });
  Save(sIcons + "arrow-stop-0.png", 16, [](QPainter& p, double) {
    BigArrow(p, QPointF(1.5, 8), QPointF(10, 8), kBlue);
    Pen(p, kRed, 2);
    p.drawLine(QPointF(13.5, 3), QPointF(13.5, 13));
  });
  Save(sIcons + "arrow-stop-180.png", 16, [](QPainter& p, double) {
    // The mirror image of arrow-stop-0.png: each x is 16 minus the one used there, so 1.5 becomes
    // 14.5, 10 becomes 6 and the bar at 13.5 moves to 2.5. BigArrow turns the head by itself.
    BigArrow(p, QPointF(14.5, 8), QPointF(6, 8), kBlue);
    Pen(p, kRed, 2);
    p.drawLine(QPointF(2.5, 3), QPointF(2.5, 13));
  });
  Save(sIcons + "control-000-small.png", 16, [](QPainter& p, double) {
    Triangle(p, QPointF(5.5, 4), QPointF(11.5, 8), QPointF(5.5, 12), kOutline);
  });
  Save(sIcons + "control-000-small-bright.png", 16, [](QPainter& p, double) {
    Triangle(p, QPointF(5.5, 4), QPointF(11.5, 8), QPointF(5.5, 12), QColor(0xe8, 0xec, 0xf0));
  });
  Save(sIcons + "control-green.png", 16, [](QPainter& p, double) { Play(p, kGreen.lighter(115)); });
  Save(sIcons + "control-cursor-green.png", 16, [](QPainter& p, double) {
    Play(p, kGreen);
    Pen(p, Qt::black, 0.9);
    p.drawLine(QPointF(13.5, 9), QPointF(13.5, 15));
    p.drawLine(QPointF(12, 9), QPointF(15, 9));
    p.drawLine(QPointF(12, 15), QPointF(15, 15));
  });
  Save(sIcons + "reset-program.png", 16, [](QPainter& p, double) {
    // Chip comes first since its body is opaque. The arc on top uses the angles of reset.png in a
    // lighter red that stands out against the dark body.
    Chip(p, QRectF(2.5, 4, 11, 8));
    Pen(p, QColor(0xff, 0x8a, 0x80), 1.3);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(5, 5.5, 6, 5), 60 * 16, 290 * 16);
  });
  Save(sIcons + "cpu2.png", 16, [](QPainter& p, double) {
    Chip(p, QRectF(2.5, 3, 11, 10));
    Glyph(p, QRectF(2.5, 3, 11, 10), "M", QColor(0xe8, 0xec, 0xf0), 5);
  });
  Save(sIcons + "memory2.png", 16, [](QPainter& p, double) {
    Chip(p, QRectF(1.5, 4.5, 13, 7));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x77, 0xff, 0x6d));
    // Four marks at x 3.5, 6.5, 9.5 and 12.5 lie on the chip body, which spans 1.5 to 14.5, so
    // both margins are half a unit from equal.
    for (double x = 3.5; x < 13; x += 3) p.drawRect(QRectF(x, 6.5, 1.5, 3));
  });
  Save(sIcons + "compile.png", 16, [](QPainter& p, double) {
    Page(p, QRectF(1.5, 1, 8, 10.5));
    p.setBrush(QColor(0x90, 0x98, 0xa4));
    Pen(p, kOutline, 0.8);
    p.drawEllipse(QPointF(11.5, 11.5), 3.5, 3.5);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(11.5, 11.5), 1.3, 1.3);
  });
  Save(sIcons + "bug_blue.png", 16, [](QPainter& p, double) {
    Pen(p, kOutline, 0.9);
    // Legs and feelers are drawn before head and body, which then lie on top. The three pairs of
    // legs are mirrored about x = 8 and slope upwards by 1 unit to the outside.
    for (double y : {6.0, 9.0, 12.0}) {
      p.drawLine(QPointF(3, y - 1), QPointF(6, y));
      p.drawLine(QPointF(13, y - 1), QPointF(10, y));
    }
    p.drawLine(QPointF(6.5, 3.5), QPointF(5, 1.5));
    p.drawLine(QPointF(9.5, 3.5), QPointF(11, 1.5));
    Ball(p, QPointF(8, 4.5), 2.2, kBlue.darker(130));
    p.setBrush(Vertical(QColor(0x7f, 0xb6, 0xf0), kBlue, 6, 15));
    Pen(p, kBlue.darker(160), 0.8);
    p.drawEllipse(QRectF(4.5, 6, 7, 9));
  });
  Save(sIcons + "clock-select.png", 16, [](QPainter& p, double) {
    p.setBrush(Vertical(QColor(0xff, 0xff, 0xff), QColor(0xd6, 0xe4, 0xf2)));
    Pen(p, kOutline, 1.0);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    Pen(p, QColor(0x1f, 0x5f, 0xa8), 1.3);
    p.drawLine(QPointF(8, 8), QPointF(8, 4));
    p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
    // The small knob at the centre hides the place where the two hands meet, so it has to follow
    // them.
    p.setBrush(kOutline);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(7.2, 7.2, 1.6, 1.6));
  });
  Save(sIcons + "menu-indicator-small.png", 16, [](QPainter& p, double) {
    Triangle(p, QPointF(4, 6.5), QPointF(12, 6.5), QPointF(8, 11), QColor(0x4a, 0x52, 0x5c));
  });
  Save(sIcons + "wand.png", 16, [](QPainter& p, double) {
    Pen(p, QColor(0x30, 0x30, 0x30), 2);
    p.drawLine(QPointF(2, 14), QPointF(10, 6));
    Pen(p, QColor(0xf0, 0xc0, 0x20), 1);
    // s is the centre of a spark made of two crossing strokes that reach 1.2 to each side. Adding
    // and subtracting an offset keeps the strokes centred on it.
    for (const QPointF& s : {QPointF(12, 2.5), QPointF(14, 6), QPointF(9, 2)}) {
      p.drawLine(s - QPointF(1.2, 0), s + QPointF(1.2, 0));
      p.drawLine(s - QPointF(0, 1.2), s + QPointF(0, 1.2));
    }
  });
  Save(sIcons + "flag-small.png", 16, [](QPainter& p, double) {
    Pen(p, kOutline, 1);
    p.drawLine(QPointF(4, 3), QPointF(4, 14));
    p.setBrush(kRed);
    Pen(p, kRed.darker(150), 0.7);
    QPainterPath f;
    f.moveTo(4.5, 3);
    f.lineTo(12, 5.5);
    f.lineTo(4.5, 8.5);
    f.closeSubpath();
    p.drawPath(f);
  });
  Save(sIcons + "signal.png", 16, [](QPainter& p, double) {
    Pen(p, kGreen, 1.4);
    QPainterPath w;
    w.moveTo(1, 8);
    // Draws a square wave as one path. Pulse i begins at x 2 + 3.5 i, is 2.5 wide and returns to
    // the middle line at y 8; even pulses go up to 4, odd ones down to 12. The first runs from x 2
    // to 4.5, the second from 5.5 to 8, and the last ends at 15. The brush is switched off before
    // drawing because a filled path would close itself into solid blocks.
    for (int i = 0; i < 4; ++i) {
      w.lineTo(2 + i * 3.5, 8);
      w.lineTo(2 + i * 3.5, i % 2 ? 12 : 4);
      w.lineTo(4.5 + i * 3.5, i % 2 ? 12 : 4);
      w.lineTo(4.5 + i * 3.5, 8);
    }
    p.setBrush(Qt::NoBrush);
    p.drawPath(w);
  });
  Save(sIcons + "eye-lightning.png", 16, [](QPainter& p, double) {
    Eye(p, QPointF(7, 7), 5.8);
    QPainterPath b;
    b.moveTo(13, 8);
    b.lineTo(10.5, 12);
    b.lineTo(12.5, 12);
    b.lineTo(11.5, 15.5);
    b.lineTo(15, 10.5);
    b.lineTo(13, 10.5);
    b.closeSubpath();
    p.setBrush(QColor(0xf0, 0xc0, 0x20));
    Pen(p, QColor(0x90, 0x70, 0x10), 0.6);
    p.drawPath(b);
  });
  Save(sIcons + "paint-can-medium.png", 16, [](QPainter& p, double) {
    p.setBrush(Vertical(QColor(0xd8, 0xdc, 0xe0), QColor(0x90, 0x98, 0xa4)));
    Pen(p, kOutline, 0.8);
    p.drawRoundedRect(QRectF(3, 5, 9, 9.5), 1.5, 1.5);
    p.setBrush(kRed);
    p.drawEllipse(QRectF(3, 3.5, 9, 3));
    p.setBrush(Qt::NoBrush);
    // The upper half of a circle, from 0 to 180 degrees, forms the handle of the can.
    p.drawArc(QRectF(4, 0.5, 7, 7), 0, 180 * 16);
  });
  for (const char* n : {"paint-tube.png", "paint-tube-13.png"}) {
    Save(sIcons + n, QString(n).contains("13") ? 13 : 16, [](QPainter& p, double) {
      p.save();
      p.translate(8, 8);
      // A negative angle turns anticlockwise, so the opening at the right end of the tube points
      // to the upper right. The tube is drawn around the origin, which the translation put at the
      // centre of the square.
      p.rotate(-45);
      p.setBrush(Vertical(QColor(0xf0, 0xf2, 0xf4), QColor(0xa8, 0xb0, 0xb8), -3, 3));
      Pen(p, kOutline, 0.8);
      p.drawRoundedRect(QRectF(-6, -2.8, 9, 5.6), 1, 1);
      p.setBrush(kRed);
      p.drawRect(QRectF(3, -1.5, 3, 3));
      p.restore();
    });
  }
  Save(sIcons + "user-medium.png", 16, [](QPainter& p, double) {
    Ball(p, QPointF(8, 5), 3, QColor(0xe0, 0xa8, 0x80));
    p.setBrush(Vertical(QColor(0x7f, 0xb6, 0xf0), kBlue, 9, 15));
    Pen(p, kBlue.darker(160), 0.8);
    // A corner radius of 3 is half the height of 6, so the shoulders become full semicircles.
    p.drawRoundedRect(QRectF(3, 9, 10, 6), 3, 3);
  });
  Save(sIcons + "door-open-out.png", 16, [](QPainter& p, double) {
    p.setBrush(Vertical(QColor(0xc9, 0x9a, 0x5e), QColor(0x9a, 0x6a, 0x32)));
    Pen(p, QColor(0x6a, 0x46, 0x1e), 0.8);
    p.drawRect(QRectF(2, 1.5, 7, 13));
    BigArrow(p, QPointF(7, 8), QPointF(14, 8), kGreen);
  });
  Save(sIcons + "applications.png", 16, [](QPainter& p, double) {
    for (int i = 0; i < 4; ++i) {
      p.setBrush(Vertical(QColor(0x7f, 0xb6, 0xf0), kBlue));
      Pen(p, kBlue.darker(160), 0.7);
      // i % 2 selects the column and the integer division i / 2 the row. For i = 2 this is column
      // 0, row 1 and a corner at (1.5, 8.5).
      p.drawRoundedRect(QRectF(1.5 + (i % 2) * 7, 1.5 + (i / 2) * 7, 6, 6), 1, 1);
    }
  });
  Save(sIcons + "application-terminal.png", 16, [](QPainter& p, double) {
    Frame(p);
    p.fillRect(QRectF(2, 5, 12, 9), QColor(0x24, 0x28, 0x30));
    Pen(p, QColor(0x8c, 0xe0, 0x8c), 1);
    p.drawLine(QPointF(3.5, 7), QPointF(5.5, 9));
    p.drawLine(QPointF(5.5, 9), QPointF(3.5, 11));
  });
  Save(sIcons + "app-search.png", 16, [](QPainter& p, double) {
    Frame(p);
    p.setBrush(QColor(0xd8, 0xec, 0xff));
    Pen(p, QColor(0x40, 0x48, 0x54), 1.1);
    p.drawEllipse(QPointF(7.5, 9), 2.6, 2.6);
    p.drawLine(QPointF(9.4, 10.9), QPointF(12, 13.3));
  });
  Save(sIcons + "magnifier-32.png", 32, [](QPainter& p, double) {
    // The same drawing as magnifier-medium-left.png at twice the pixel size. Both have to be
    // edited together if they are to stay alike.
    Pen(p, QColor(0x50, 0x50, 0x50), 2.2);
    p.drawLine(QPointF(5.5, 10.5), QPointF(1.8, 14.2));
    p.setBrush(QColor(0xd8, 0xec, 0xff, 200));
    Pen(p, QColor(0x40, 0x48, 0x54), 1.4);
    p.drawEllipse(QPointF(9.5, 6.5), 4.6, 4.6);
  });
  Save(sIcons + "quill-help.png", 16, [](QPainter& p, double) {
    Badge(p, QPointF(8, 8), 6.8, QColor(0x7f, 0xb6, 0xf0), kBlue);
    Glyph(p, QRectF(0, 0, 16, 16.5), "?", Qt::white, 8);
  });
  Save(sIcons + "script--pencil.png", 16, [](QPainter& p, double) {
    Scroll(p);
    Pencil(p, 0.6, QPointF(6.5, 6.5));
  });
  Save(sIcons + "script--reload.png", 16, [](QPainter& p, double) {
    Scroll(p);
    Pen(p, kGreen, 1.4);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(9, 9, 6, 6), 60 * 16, 290 * 16);
  });

  // The pages of the preferences dialog.
  Save(sIcons + "application-frame.png", 16, [](QPainter& p, double) { Frame(p); });
  Save(sIcons + "layout-header-3.png", 16, [](QPainter& p, double) {
    p.setBrush(QColor(0xfb, 0xfc, 0xfd));
    Pen(p, QColor(0x4a, 0x5a, 0x70), 0.8);
    p.drawRect(QRectF(1.5, 2, 13, 12));
    p.fillRect(QRectF(1.9, 2.4, 12.2, 3), QColor(0xc8, 0xd4, 0xe4));
    Pen(p, QColor(0x9a, 0xa8, 0xba), 0.6);
    p.drawLine(QPointF(6, 2.4), QPointF(6, 13.6));
    p.drawLine(QPointF(10.3, 2.4), QPointF(10.3, 13.6));
    for (double y = 8; y < 14; y += 3) p.drawLine(QPointF(1.9, y), QPointF(14.1, y));
  });
  Save(sIcons + "terminal.png", 16, [](QPainter& p, double) {
    p.setBrush(QColor(0x24, 0x28, 0x30));
    Pen(p, QColor(0x4a, 0x5a, 0x70), 0.8);
    p.drawRoundedRect(QRectF(1, 2, 14, 12), 1.5, 1.5);
    Pen(p, QColor(0x8c, 0xe0, 0x8c), 1.1);
    p.drawLine(QPointF(3.5, 5.5), QPointF(6, 8));
    p.drawLine(QPointF(6, 8), QPointF(3.5, 10.5));
    p.drawLine(QPointF(7.5, 11), QPointF(12, 11));
  });
  Save(sIcons + "gear.png", 16, [](QPainter& p, double) {
    QPainterPath Gear;
    const int Teeth = 8;
    // Walks once around the gear in 16 steps of 22.5 degrees, with teeth of radius 7 at even i and
    // gaps of radius 5.2 at odd i. Step 0 covers -11.25 to 11.25 degrees and starts near (14.87,
    // 6.63). The next step begins at the same angle with the smaller radius, so the line between
    // them forms the flank of the tooth.
    for (int i = 0; i < Teeth * 2; ++i) {
      const double a0 = (i - 0.5) * M_PI / Teeth;
      const double a1 = (i + 0.5) * M_PI / Teeth;
      const double r = i % 2 == 0 ? 7 : 5.2;
      const QPointF p0(8 + r * std::cos(a0), 8 + r * std::sin(a0));
      const QPointF p1(8 + r * std::cos(a1), 8 + r * std::sin(a1));
      if (i == 0) Gear.moveTo(p0); else Gear.lineTo(p0);
      Gear.lineTo(p1);
    }
    Gear.closeSubpath();
    Gear.addEllipse(QPointF(8, 8), 2.2, 2.2);
    // The hole comes from this rule: a point inside the inner circle is enclosed by two outlines,
    // an even number, and is left unfilled. The background therefore shows through the middle.
    Gear.setFillRule(Qt::OddEvenFill);
    p.setBrush(Vertical(QColor(0xc4, 0xcc, 0xd6), QColor(0x7a, 0x86, 0x94)));
    Pen(p, QColor(0x4a, 0x54, 0x60), 0.7);
    p.drawPath(Gear);
  });
  Save(sIcons + "user--pencil.png", 16, [](QPainter& p, double) {
    Ball(p, QPointF(6.5, 5), 3, QColor(0xe0, 0xa8, 0x80));
    p.setBrush(Vertical(QColor(0x7f, 0xb6, 0xf0), kBlue, 9, 15));
    Pen(p, kBlue.darker(160), 0.8);
    p.drawRoundedRect(QRectF(1.5, 9, 10, 6), 3, 3);
    Pencil(p, 0.6, QPointF(6.5, 6.5));
  });

  // Window icons, find options, counters and the rest of the actions' pictures.
  const auto ClockFace = [](QPainter& p, QPointF c, double r) {
    p.setBrush(Vertical(QColor(0xff, 0xff, 0xff), QColor(0xd6, 0xe4, 0xf2), c.y() - r, c.y() + r));
    Pen(p, kOutline, 0.9);
    p.drawEllipse(c, r, r);
    Pen(p, QColor(0x1f, 0x5f, 0xa8), 1.1);
    p.drawLine(c, c - QPointF(0, r * 0.65));
    p.drawLine(c, c + QPointF(r * 0.5, r * 0.25));
  };
  Save(sIcons + "application-clock.png", 16, [ClockFace](QPainter& p, double) {
    Frame(p);
    // A radius of 4 around (8, 9.5) reaches from y 5.5 to 13.5, just the height available under
    // the title bar.
    ClockFace(p, QPointF(8, 9.5), 4);
  });
  Save(sIcons + "clock-frame.png", 16, [ClockFace](QPainter& p, double) {
    p.setBrush(QColor(0xe8, 0xec, 0xf0));
    Pen(p, QColor(0x70, 0x7a, 0x86), 0.9);
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
    ClockFace(p, QPointF(8, 8), 4.8);
  });
  Save(sIcons + "arrow-up-blue.png", 16, [](QPainter& p, double) { BigArrow(p, QPointF(8, 14), QPointF(8, 4), kBlue, 2.2); });
  // The call has the same values as the one for arrow-down.png, so both files show the same arrow.
  // The arrow pointing up is its mirror image, with 16 minus the y values.
  Save(sIcons + "arrow-down-blue.png", 16, [](QPainter& p, double) { BigArrow(p, QPointF(8, 2), QPointF(8, 12), kBlue, 2.2); });
  Save(sIcons + "arrow-left.png", 16, [](QPainter& p, double) { BigArrow(p, QPointF(14, 8), QPointF(4, 8), kGreen, 2.0); });
  Save(sIcons + "arrow-right.png", 16, [](QPainter& p, double) { BigArrow(p, QPointF(2, 8), QPointF(12, 8), kGreen, 2.0); });
  // Draws two stacked angles; Up moves the tip to the other side of the base. For y = 4.5 an
  // upward angle has its tip at 2 and its base at 6, a downward one its tip at 7 and its base at
  // 3. The brush must be off, because filling an open path would turn the angles into solid
  // triangles.
  const auto Chevrons = [](QPainter& p, bool Up) {
    Pen(p, kBlue, 2.0);
    p.setBrush(Qt::NoBrush);
    for (double y : {4.5, 9.5}) {
      const double Tip = Up ? y - 2.5 : y + 2.5;
      const double Base = Up ? y + 1.5 : y - 1.5;
      QPainterPath c;
      c.moveTo(3, Base);
      c.lineTo(8, Tip);
      c.lineTo(13, Base);
      p.drawPath(c);
    }
  };
  Save(sIcons + "double-arrow-up.png", 16, [Chevrons](QPainter& p, double) { Chevrons(p, true); });
  Save(sIcons + "double-arrow-down.png", 16, [Chevrons](QPainter& p, double) { Chevrons(p, false); });
  Save(sIcons + "block.png", 16, [](QPainter& p, double) {
    p.setBrush(QColor(0xf4, 0xf8, 0xfc));
    Pen(p, QColor(0x70, 0x7a, 0x86), 0.8);
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    // The band from y 6.2 to 8.4 lies around the second line of text at y 7. It is drawn before
    // the lines so that it tints the background and not the text.
    p.fillRect(QRectF(2, 6.2, 12, 2.2), QColor(0x1d, 0x5f, 0xb8, 60));
    Lines(p, 3, 6, 4.5, 12, 2.5, kBlue);
    Lines(p, 7.5, 13, 4.5, 12, 2.5, QColor(0x8b, 0x00, 0x8b));
  });
  Save(sIcons + "breakpoint_win.png", 16, [](QPainter& p, double) {
    Frame(p);
    for (double y : {7.5, 11.5}) {
      Ball(p, QPointF(4.5, y), 1.6, kRed);
      // Passing y as both start and end draws one line at the height of the ball. The step of 1
      // has no effect on the picture but must be positive to end the loop.
      Lines(p, 7.5, 13, y, y, 1, kGrey);
    }
  });
  Save(sIcons + "broom-filter.png", 16, [](QPainter& p, double) {
    Funnel(p, QPointF(0, 0), 0.8);
    SmallBroom(p);
  });
  Save(sIcons + "colors-reset.png", 16, [](QPainter& p, double) {
    Ball(p, QPointF(4.5, 4.5), 2.6, kRed);
    Ball(p, QPointF(11, 4.5), 2.6, kGreen);
    Ball(p, QPointF(4.5, 11), 2.6, kBlue);
    Pen(p, kOutline, 1.3);
    p.setBrush(Qt::NoBrush);
    // Three quarters of a circle, from the top anticlockwise round to three o'clock. The triangle
    // that follows sits at the top of the arc and points right, so the arrow reads clockwise.
    // counter-reset.png uses the same angles.
    p.drawArc(QRectF(8.5, 8.5, 5.5, 5.5), 90 * 16, 270 * 16);
    Triangle(p, QPointF(10.2, 7.3), QPointF(12.6, 8.6), QPointF(10.4, 10.2), kOutline);
  });
  Save(sIcons + "counter-reset.png", 16, [](QPainter& p, double) {
    p.setBrush(Vertical(QColor(0x50, 0x58, 0x64), QColor(0x24, 0x28, 0x30), 1, 10));
    Pen(p, QColor(0x10, 0x12, 0x16), 0.7);
    p.drawRoundedRect(QRectF(1, 1.5, 11, 8), 1.2, 1.2);
    Glyph(p, QRectF(1, 1.5, 11, 8), "00", QColor(0x77, 0xff, 0x6d), 5);
    Pen(p, kBlue, 1.4);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(8.5, 8.5, 6, 6), 90 * 16, 270 * 16);
    Triangle(p, QPointF(10.4, 7.2), QPointF(13, 8.6), QPointF(10.6, 10.4), kBlue);
  });
  Save(sIcons + "cross.png", 16, [](QPainter& p, double) { Cross(p, QPointF(8, 8), 3.5, kRed); });
  Save(sIcons + "cross-disabled.png", 16, [](QPainter& p, double) { Cross(p, QPointF(8, 8), 3.5, kGrey); });
  Save(sIcons + "cross-script.png", 16, [](QPainter& p, double) {
    QPen Stroke(kRed, 2.2);
    Stroke.setCapStyle(Qt::RoundCap);
    p.setPen(Stroke);
    // Without this the two open curves would be filled between their ends if a brush were set.
    p.setBrush(Qt::NoBrush);
    QPainterPath a;
    a.moveTo(3, 3.5);
    a.quadTo(7, 6.5, 13, 13);
    QPainterPath b;
    b.moveTo(12.5, 2.5);
    b.quadTo(8, 8.5, 3.5, 13);
    p.drawPath(a);
    p.drawPath(b);
  });
  // Draws a sheet with a magnifier and lets the caller add a mark in between. The order matters:
  // Mark lies on the sheet, while the lens, slightly transparent with an alpha of 220, lies over
  // both. Mark is called before the lambda returns, so passing it by reference is sufficient.
  const auto SearchPage = [](QPainter& p, const std::function<void(QPainter&)>& Mark) {
    Page(p, QRectF(1.5, 1, 10, 13.5));
    Mark(p);
    p.setBrush(QColor(0xd8, 0xec, 0xff, 220));
    Pen(p, QColor(0x40, 0x48, 0x54), 1.2);
    p.drawEllipse(QPointF(10.5, 10.5), 3, 3);
    p.drawLine(QPointF(12.6, 12.6), QPointF(15, 15));
  };
  // Paints over the text of the sheet to make room for a mark. The colour has to equal the default
  // Fill of Page, and the area has to lie inside the sheet drawn by SearchPage; with a change to
  // either one a visible patch would appear.
  const auto Clear = [](QPainter& p) { p.fillRect(QRectF(2.2, 4.5, 7, 8.5), QColor(0xfb, 0xfc, 0xfd)); };
  // The empty mark leaves the lines of text as they are, and they are the symbol of this icon.
  Save(sIcons + "document-search-text.png", 16, [SearchPage](QPainter& p, double) { SearchPage(p, [](QPainter&) {}); });
  Save(sIcons + "document-search-func.png", 16, [SearchPage, Clear](QPainter& p, double) {
    SearchPage(p, [Clear](QPainter& q) {
      Clear(q);
      Glyph(q, QRectF(1.5, 2, 8, 9), "f", kBlue, 7);
    });
  });
  Save(sIcons + "document-search-symbol.png", 16, [SearchPage, Clear](QPainter& p, double) {
    SearchPage(p, [Clear](QPainter& q) {
      Clear(q);
      Glyph(q, QRectF(1.5, 2, 8, 9), "x", QColor(0x64, 0x00, 0x5c), 7);
    });
  });
  Save(sIcons + "document-search-file.png", 16, [SearchPage, Clear](QPainter& p, double) {
    SearchPage(p, [Clear](QPainter& q) {
      Clear(q);
      Folder(q, QRectF(3, 4.5, 6, 4.5), false);
    });
  });
  Save(sIcons + "edit-percent.png", 16, [](QPainter& p, double) { Glyph(p, QRectF(0, 0, 16, 16), "%", kGreen.darker(120), 10); });
  const auto Table = [](QPainter& p, QRectF r) {
    p.setBrush(QColor(0xfb, 0xfc, 0xfd));
    Pen(p, QColor(0x70, 0x7a, 0x86), 0.8);
    p.drawRect(r);
    // The rows are 3.3 high, and ending 1 unit above the lower edge prevents a line that nearly
    // touches the border. The rectangle (1.5, 1.5, 13, 10) gets lines at 4.8 and 8.1, a lower one
    // of height 7 just one. The column line stands at 40% of the width.
    Lines(p, r.left(), r.right(), r.top() + 3.3, r.bottom() - 1, 3.3, QColor(0x70, 0x7a, 0x86), 0.7);
    Pen(p, QColor(0x70, 0x7a, 0x86), 0.7);
    p.drawLine(QPointF(r.left() + r.width() * 0.4, r.top()), QPointF(r.left() + r.width() * 0.4, r.bottom()));
  };
  Save(sIcons + "table-delete-row.png", 16, [Table](QPainter& p, double) {
    Table(p, QRectF(1.5, 1.5, 13, 10));
    Minus(p, QPointF(12, 12.5), 3, kRed);
  });
  Save(sIcons + "folder-open-table.png", 16, [Table](QPainter& p, double) {
    Folder(p, QRectF(0.5, 2, 11, 9), true);
    Table(p, QRectF(7, 8, 8, 7));
  });
  Save(sIcons + "rows.png", 16, [](QPainter& p, double) {
    for (int i = 0; i < 4; ++i) {
      p.setBrush(i % 2 ? QColor(0xd8, 0xe6, 0xf6) : QColor(0xfb, 0xfc, 0xfd));
      Pen(p, QColor(0x70, 0x7a, 0x86), 0.7);
      p.drawRect(QRectF(1.5, 1.5 + i * 3.3, 13, 3.3));
    }
    // The bar lies within the second row, which spans y 4.8 to 8.1, and is painted after the loop
    // so that no row covers it.
    p.fillRect(QRectF(3, 5.7, 7, 1.3), QColor(0xf0, 0xc0, 0x20));
  });
  Save(sIcons + "function.png", 16, [](QPainter& p, double) { Glyph(p, QRectF(0, 0, 16, 16), "f()", kBlue, 6.5); });
  Save(sIcons + "go-to.png", 16, [](QPainter& p, double) {
    Pen(p, kOutline, 1.6);
    p.drawLine(QPointF(13.5, 2.5), QPointF(13.5, 13.5));
    BigArrow(p, QPointF(1.5, 8), QPointF(9.5, 8), kGreen, 2.0);
  });
  Save(sIcons + "go-back.png", 16, [](QPainter& p, double) {
    // The two calls map x to 16 - x and so mirror the curved arrow to point left. The order
    // matters: scaling first would make the shift go the wrong way and put the drawing outside the
    // image. As nothing follows, the painter is not restored.
    p.translate(16, 0);
    p.scale(-1, 1);
    CurvedArrow(p);
  });
  Save(sIcons + "inbox-upload.png", 16, [](QPainter& p, double) {
    QPainterPath Tray;
    Tray.moveTo(1.5, 9);
    Tray.lineTo(5, 9);
    Tray.lineTo(6, 11);
    Tray.lineTo(10, 11);
    Tray.lineTo(11, 9);
    Tray.lineTo(14.5, 9);
    Tray.lineTo(14.5, 14.5);
    Tray.lineTo(1.5, 14.5);
    Tray.closeSubpath();
    p.setBrush(Vertical(QColor(0xe0, 0xe4, 0xe8), QColor(0x98, 0xa0, 0xaa), 9, 14.5));
    Pen(p, kOutline, 0.8);
    p.drawPath(Tray);
    BigArrow(p, QPointF(8, 9), QPointF(8, 2.2), kGreen);
  });
  Save(sIcons + "match-case.png", 16, [](QPainter& p, double) { Glyph(p, QRectF(0, 0, 16, 15), "Aa", kOutline, 7); });
  Save(sIcons + "match-word.png", 16, [](QPainter& p, double) {
    Glyph(p, QRectF(0, 0, 16, 12), "ab", kOutline, 7);
    Pen(p, kBlue, 1.1);
    p.setBrush(Qt::NoBrush);
    QPainterPath u;
    u.moveTo(2, 10.5);
    // The path is left open at the top and drawn without a brush, which gives a bracket under the
    // letters.
    u.lineTo(2, 13);
    u.lineTo(14, 13);
    u.lineTo(14, 10.5);
    p.drawPath(u);
  });
  Save(sIcons + "match-regexp.png", 16, [](QPainter& p, double) {
    p.setBrush(kOutline);
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(2.5, 10.5, 3, 3));
    Pen(p, kBlue, 1.5);
    // Three strokes through the point (10.5, 6) give a star with six arms, since a stroke covers
    // an angle and its opposite. That is why the angles stop at 120. Together with the square dot
    // at the lower left the picture reads as the pattern ".*".
    for (double a : {0.0, 60.0, 120.0}) {
      const double r = 3.2;
      const double dx = r * std::cos(a * M_PI / 180), dy = r * std::sin(a * M_PI / 180);
      p.drawLine(QPointF(10.5 - dx, 6 - dy), QPointF(10.5 + dx, 6 + dy));
    }
  });
  Save(sIcons + "match-inline-disassembly.png", 16, [](QPainter& p, double) {
    Lines(p, 1.5, 14.5, 3, 3, 1, kOutline, 1.0);
    // The tinted area goes first so that the coloured columns lie on it. The single grey lines
    // above and below stay outside it and stand for the surrounding source.
    p.fillRect(QRectF(1, 5, 14, 7), QColor(0xe8, 0xf0, 0xfa));
    Lines(p, 3, 6, 6.5, 10.5, 2, kBlue);
    Lines(p, 7.5, 13, 6.5, 10.5, 2, QColor(0x8b, 0x00, 0x8b));
    Lines(p, 1.5, 14.5, 13.5, 13.5, 1, kOutline, 1.0);
  });
  Save(sIcons + "memory.png", 16, [](QPainter& p, double) {
    p.setBrush(Vertical(QColor(0x4c, 0xa8, 0x5a), QColor(0x2a, 0x74, 0x36), 3, 12));
    Pen(p, QColor(0x1a, 0x4a, 0x22), 0.7);
    p.drawRect(QRectF(0.5, 3.5, 15, 8.5));
    p.setBrush(QColor(0x24, 0x28, 0x30));
    p.setPen(Qt::NoPen);
    // Four chips start at x 1.8, 5.4, 9 and 12.6; the last ends at 15.2, just inside the board,
    // which ends at 15.5. The contacts below follow in steps of 1.6 from 1.5, nine in number, and
    // hang down from the lower edge of the board.
    for (double x = 1.8; x < 14; x += 3.6) p.drawRect(QRectF(x, 5, 2.6, 4));
    p.setBrush(QColor(0xe8, 0xc0, 0x40));
    for (double x = 1.5; x < 15; x += 1.6) p.drawRect(QRectF(x, 12, 0.9, 2));
  });
  Save(sIcons + "node.png", 16, [](QPainter& p, double) {
    Pen(p, kGrey, 1.0);
    p.drawLine(QPointF(8, 4), QPointF(3.5, 12));
    p.drawLine(QPointF(8, 4), QPointF(12.5, 12));
    Ball(p, QPointF(8, 4), 2.8, kBlue);
    Ball(p, QPointF(3.5, 12), 2.4, kGreen);
    Ball(p, QPointF(12.5, 12), 2.4, kGreen);
  });
  // The memory window's item sizes: red for what is displayed, blue for how it is read.
  const struct {
    const char* Name;
    // The text shown on the counter, kept apart from the file name because the names for 1 carry
    // no digit.
    const char* Digits;
    QColor Color;
  } Counters[] = {
      {"notification-counter.png", "1", kRed},       {"notification-counter-02.png", "2", kRed},
      {"notification-counter-04.png", "4", kRed},    {"notification-counter-08.png", "8", kRed},
      {"notification-counter-blue.png", "1", kBlue}, {"notification-counter-02-blue.png", "2", kBlue},
      {"notification-counter-04-blue.png", "4", kBlue}, {"notification-counter-08-blue.png", "8", kBlue},
      {"notification-counter-0-blue.png", "0", kBlue},
  };
  for (const auto& c : Counters) {
    const QColor Color = c.Color;
    // Converted once here and captured by value, so the lambda has its own string to pass to
    // Glyph.
    const QString sDigits = QString::fromLatin1(c.Digits);
    Save(sIcons + c.Name, 16, [Color, sDigits](QPainter& p, double) {
      p.setBrush(Vertical(Color.lighter(140), Color, 2, 14));
      Pen(p, Color.darker(150), 0.8);
      p.drawRoundedRect(QRectF(2, 2, 12, 12), 4, 4);
      Glyph(p, QRectF(2, 2, 12, 12), sDigits, Qt::white, 7);
    });
  }
  Save(sIcons + "paint-brush.png", 16, [](QPainter& p, double) {
    p.save();
    p.translate(8, 8);
    // The brush is drawn upright, handle above the origin and bristles below, and then turned
    // clockwise. The tip at (0, 8) thus comes to about (2.3, 13.7) at the lower left and the end
    // of the handle to (13.7, 2.3) at the upper right.
    p.rotate(45);
    p.setBrush(Vertical(QColor(0xc0, 0x80, 0x40), QColor(0x80, 0x50, 0x20), -1, 1));
    Pen(p, QColor(0x50, 0x30, 0x10), 0.6);
    p.drawRoundedRect(QRectF(-1.2, -8, 2.4, 8), 1, 1);
    p.setBrush(QColor(0xb0, 0xb8, 0xc0));
    p.drawRect(QRectF(-1.8, 0, 3.6, 2));
    QPainterPath Tip;
    Tip.moveTo(-1.8, 2);
    Tip.lineTo(1.8, 2);
    Tip.quadTo(1.8, 6, 0, 8);
    Tip.quadTo(-1.8, 6, -1.8, 2);
    p.setBrush(kRed);
    p.drawPath(Tip);
    p.restore();
  });
  Save(sIcons + "plus-small-white.png", 16, [](QPainter& p, double) { Plus(p, QPointF(8, 8), 3, Qt::white); });
  Save(sIcons + "signal-add.png", 16, [](QPainter& p, double) {
    Pen(p, kGreen, 1.3);
    p.setBrush(Qt::NoBrush);
    QPainterPath w;
    w.moveTo(0.5, 7);
    // The wave of signal.png with three lower pulses around y 7, ending at x 11. The one going
    // down lies in the middle, between x 5 and 7.5, and so stays clear of the plus at the lower
    // right.
    for (int i = 0; i < 3; ++i) {
      w.lineTo(1.5 + i * 3.5, 7);
      w.lineTo(1.5 + i * 3.5, i % 2 ? 10.5 : 3);
      w.lineTo(4 + i * 3.5, i % 2 ? 10.5 : 3);
      w.lineTo(4 + i * 3.5, 7);
    }
    p.drawPath(w);
    Plus(p, QPointF(12, 12), 3, kGreen);
  });

  // The logo: a stylised "T" on a rounded chip with pins.
  Save(sLogos + "tavro-logo.png", 64, [](QPainter& p, double) {
    Pen(p, QColor(0x8a, 0x94, 0xa0), 0.9);
    // One loop places the pins on the four sides, using x as the position along the edge both
    // ways: 4.5, 8 and 11.5, symmetric about the centre. The step of 3.5 is exact in binary, so
    // the last value is reached. The pins end at the edge of the body, which is painted afterwards
    // and covers their round caps.
    for (double x = 4.5; x <= 11.5; x += 3.5) {
      p.drawLine(QPointF(x, 0.5), QPointF(x, 2.5));
      p.drawLine(QPointF(x, 13.5), QPointF(x, 15.5));
      p.drawLine(QPointF(0.5, x), QPointF(2.5, x));
      p.drawLine(QPointF(13.5, x), QPointF(15.5, x));
    }
    p.setBrush(Vertical(QColor(0x2f, 0x7d, 0xd8), QColor(0x12, 0x3e, 0x7a)));
    Pen(p, QColor(0x0c, 0x2a, 0x54), 0.6);
    p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    // Crossbar and stem are two rectangles with the same upper edge at y 4.8 and the same centre
    // at x 8. Both are white without an outline, so they merge into one letter; with a pen the
    // seam would show.
    p.drawRoundedRect(QRectF(4.5, 4.8, 7, 1.8), 0.5, 0.5);
    p.drawRoundedRect(QRectF(7.1, 4.8, 1.8, 6.8), 0.5, 0.5);
    p.setBrush(QColor(0x77, 0xff, 0x6d));
    p.drawEllipse(QPointF(10.6, 10.6), 1.1, 1.1);
  });
  return 0;
}
