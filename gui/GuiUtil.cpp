/*
 * Gives windows and dialogs their shared lookups, placement, set-up, file prompts, menu separators
 * and small painting jobs. The functions are free-standing and keep no state between calls; what
 * they share are static helpers, such as InsideScreen for the placement functions and
 * PaintColorShape for the small pixmaps. Colours and fonts come from the theme and preferences
 * from SysVarTable, each read at the time of the call. Many functions that take a widget return
 * quietly when it is null, so callers can pass on the result of a lookup unchecked.
 */
#include "gui/GuiUtil.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFrame>
#include <QKeySequence>
#include <QLinearGradient>
#include <QMainWindow>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <algorithm>
#include <cmath>

#include "base/SettingsStore.h"
#include "base/SysVars.h"
#include "gui/Menus.h"
#include "gui/Theme.h"

// The window is found by its object name, not by its type, so the main window must keep the name
// "MainWindow". Until a top-level widget with that name exists the result is null.
QWidget* GUI_GetMainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QLatin1String("MainWindow")) return w;
  }
  return nullptr;
}

// The walk starts at w itself, so a dialog passed in is its own answer, and a null w gives null.
QDialog* GUI_FindParentDialog(QWidget* w) {
  for (; w; w = w->parentWidget()) {
    if (auto* d = qobject_cast<QDialog*>(w)) return d;
  }
  return nullptr;
}

QMainWindow* GUI_FindParentMainWindow(QWidget* w) {
  for (; w; w = w->parentWidget()) {
    if (auto* m = qobject_cast<QMainWindow*>(w)) return m;
  }
  return nullptr;
}

void GUI_CenterOnWidget(QWidget* w, QWidget* pOther) {
  if (!w || !pOther) return;
  // A window's geometry is on the screen already; a widget inside a window (a debug
  // window in its dock) is placed by its centre on the screen.
  const QPoint c = pOther->isWindow() ? pOther->geometry().center() : pOther->mapToGlobal(pOther->rect().center());
  // With a centre at (500, 400), a 300x200 widget goes to (350, 300).
  w->move(c.x() - w->width() / 2, c.y() - w->height() / 2);
  // Dialogs centre themselves as they are shown, after the main window's check of every
  // shown dialog: they keep themselves inside the screen.
  if (w->isWindow()) GUI_KeepOnScreen(w);
}

// The top-left corner that keeps a frame of the size inside the screen's available
// area, its top-left corner first where the frame is larger than the area.
static QPoint InsideScreen(QPoint TopLeft, QSize Frame, const QScreen* pScreen) {
  if (!pScreen) return TopLeft;
  const QRect Avail = pScreen->availableGeometry();
  // QRect::right() is the last column inside, hence the + 1. On a screen with columns 0 to 1919, a
  // frame 300 wide at x = 1800 moves to 1920 - 300 = 1620. A frame 2000 wide gives -80 from the
  // inner min, which the outer max lifts to 0; that order is what lets the top-left corner win.
  return QPoint(std::max(Avail.left(), std::min(TopLeft.x(), Avail.right() + 1 - Frame.width())),
                std::max(Avail.top(), std::min(TopLeft.y(), Avail.bottom() + 1 - Frame.height())));
}

QPoint GUI_GetDialogPosAtCursor(QWidget* pDialog) {
  if (!pDialog) return QPoint();
  const QWidget* pActive = QApplication::activeWindow();
  // The dialog can be the active window itself; centring on it would only keep it where it is, so
  // the cursor is used then too.
  const QPoint Center = (pActive && pActive != pDialog) ? pActive->frameGeometry().center() : QCursor::pos();
  const int TitleHeight = pDialog->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, pDialog);
  const QPoint At(Center.x() - pDialog->width() / 2, Center.y() - pDialog->height() / 2 - TitleHeight);
  const QScreen* pScreen = QGuiApplication::screenAt(Center);
  // screenAt() returns null for a point that lies on no screen, for instance in a gap between
  // monitors; the dialog's own screen is the fallback.
  return InsideScreen(At, pDialog->frameGeometry().size(), pScreen ? pScreen : pDialog->screen());
}

void GUI_PlaceBesideWidget(QWidget* pDialog, QWidget* pWidget) {
  if (!pDialog || !pWidget) return;
  const QRect Beside = pWidget->frameGeometry();
  const QScreen* pScreen = pWidget->screen();
  const QRect Avail = pScreen ? pScreen->availableGeometry() : QRect();
  const int w = pDialog->frameGeometry().width();
  int x = Beside.right() + 1;
  if (Avail.isValid() && x + w > Avail.right() + 1) {
    // On a screen 1920 wide, a widget over columns 1000 to 1799 and a dialog 400 wide give x =
    // 1800, which would end at 2200. The left side has room, so x becomes 600. Were the widget's
    // left edge at 300, the left side would need -100, and x becomes 1920 - 400 = 1520, over the
    // widget.
    x = Beside.left() - w >= Avail.left() ? Beside.left() - w : std::max(Avail.left(), Avail.right() + 1 - w);
  }
  int y = Beside.top();
  if (Avail.isValid()) {
    // std::clamp requires an upper bound no lower than the lower one. The inner max keeps that
    // true when the dialog is taller than the available area, and y is then the top of the area.
    y = std::clamp(y, Avail.top(), std::max(Avail.top(), Avail.bottom() + 1 - pDialog->frameGeometry().height()));
  }
  pDialog->move(x, y);
}

void GUI_KeepOnScreen(QWidget* pWindow) {
  if (!pWindow || !pWindow->isWindow()) return;
  const QRect Frame = pWindow->frameGeometry();
  const QScreen* pScreen = QGuiApplication::screenAt(Frame.center());
  if (!pScreen) pScreen = pWindow->screen();
  const QPoint At = InsideScreen(Frame.topLeft(), Frame.size(), pScreen);
  // The move is a shift by the distance the frame has to travel, and a window that already fits is
  // not moved at all.
  if (At != Frame.topLeft()) pWindow->move(pWindow->pos() + (At - Frame.topLeft()));
}

void GUI_CenterOnParent(QWidget* w) {
  if (!w) return;
  GUI_CenterOnWidget(w, w->parentWidget());
}

void GUI_SetFontRecursive(QWidget* w, const QFont& Font) {
  if (!w) return;
  w->setFont(Font);
  // findChildren() goes through all levels, so nested widgets are reached as well. Each gets the
  // font explicitly, because a child with a font of its own would not inherit the one set on w.
  // Children added later are not covered.
  for (QWidget* c : w->findChildren<QWidget*>()) c->setFont(Font);
}

// Index is used as it comes, so it must be a valid position in SysVarTable.
I64 GUI_Pref(int Index) { return static_cast<I64>(SYSVAR_GetValue(&SysVarTable[Index])); }

QFrame* GUI_NewPlainFrame(QWidget* pParent, const char* sName) {
  auto* p = new QFrame(pParent);
  p->setObjectName(QLatin1String(sName));
  p->setFrameShape(QFrame::NoFrame);
  return p;
}

void GUI_SetupTableView(QWidget* pDialog) {
  if (!pDialog) return;
  // Changing the window flags hides a widget that is already visible, so call this before the
  // dialog is shown.
  pDialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  GUI_SetFontRecursive(pDialog, GUI_GetFont(FONT_APP));
  // Replaces a style sheet set on the dialog earlier; add other rules after this call.
  pDialog->setStyleSheet("gridline-color:" + GUI_GetColor(COLOR_TABLE_GRID_LINES).darker(120).name());
}

void GUI_SetupToolBar(QToolBar* pBar) {
  if (!pBar) return;
  pBar->setFixedHeight(26);
  // Only actions already in the bar are visited, so fill the bar first. The cast skips actions
  // whose widget is not a tool button.
  for (QAction* a : pBar->actions()) {
    if (!a->menu()) continue;
    if (auto* b = qobject_cast<QToolButton*>(pBar->widgetForAction(a))) b->setPopupMode(QToolButton::InstantPopup);
  }
}

void GUI_SetBackgroundColor(QWidget* w, const QColor& c) {
  if (!w) return;
  // The QWidget selector also matches the children of w, so they take the colour too. The former
  // style sheet of w is replaced, and name() writes the colour without its alpha.
  w->setStyleSheet("QWidget {background:" + c.name() + "}");
}

void GUI_SetBackgroundRole(QWidget* w, QPalette::ColorRole Role) {
  if (!w) return;
  // The role is resolved once, here; a later palette change does not alter the colour.
  GUI_SetBackgroundColor(w, w->palette().color(Role));
}

static void Reactivate(QWidget* pOwner, QWidget* pParent) {
  // Nothing to do when the owner is also the file dialog's parent, or when there is no owner.
  if (pOwner && pOwner != pParent) pOwner->activateWindow();
}

QString GUI_GetOpenFileName(QWidget* pOwner, QWidget* pParent, const QString& sCaption, const QString& sDir,
                            const QString& sFilter) {
  // An empty string means that the user cancelled; the owner is activated in that case too.
  const QString s = QFileDialog::getOpenFileName(pParent, sCaption, sDir, sFilter);
  Reactivate(pOwner, pParent);
  return s;
}

QString GUI_GetSaveFileName(QWidget* pOwner, QWidget* pParent, const QString& sCaption, const QString& sDir,
                            const QString& sFilter, bool NoOverwritePrompt) {
  QFileDialog::Options Opts;
  if (NoOverwritePrompt) Opts |= QFileDialog::DontConfirmOverwrite;
  const QString s = QFileDialog::getSaveFileName(pParent, sCaption, sDir, sFilter, nullptr, Opts);
  Reactivate(pOwner, pParent);
  return s;
}

static QAction* MakeSeparatorAction(QWidget* pMenu, const QString& sTitle) {
  // Without a title a plain separator action is enough; a title needs the CMenuSeparator widget to
  // show it.
  if (sTitle.isEmpty()) {
    auto* a = new QAction(pMenu);
    a->setSeparator(true);
    return a;
  }
  auto* pSep = new CMenuSeparator(pMenu);
  pSep->Title = sTitle;
  return pSep->CreateAction(pMenu);
}

void GUI_AddMenuSeparator(QWidget* pMenu, const QString& sTitle) {
  if (!pMenu) return;
  pMenu->addAction(MakeSeparatorAction(pMenu, sTitle));
}

void GUI_AddMenuTitle(QWidget* pMenu, QAction* pBefore, const QString& sTitle) {
  if (!pMenu) return;
  // With a null pBefore Qt appends the action at the end.
  pMenu->insertAction(pBefore, MakeSeparatorAction(pMenu, sTitle));
}

bool GUI_TestSessionSaveFlag(U32 Kind, U32 PrefValue) {
  // DISABLE_SAVE_ANY is compared as a whole value before the bit test, so it yields true even for
  // a Kind of 0. For other preference values one common bit is enough: Kind 4 with preference 6
  // gives true, Kind 1 with 6 gives false.
  if (PrefValue == DISABLE_SAVE_ANY) return true;
  return (Kind & PrefValue) != 0;
}

bool GUI_TestSessionSaveFlag(U32 Kind) {
  return GUI_TestSessionSaveFlag(Kind, SYSVAR_GetValue(&SysVarTable[PREF_SESSION_SAVE_FLAGS]));
}

QString GUI_GetKeyText(int Key, Qt::KeyboardModifiers Modifiers) {
  QString s = QKeySequence(Key).toString(QKeySequence::PortableText);
  // Each prepend goes to the front, so the modifiers read Ctrl, Shift, Alt from left to right: S
  // with Ctrl and Shift becomes "Ctrl+Shift+S". Other modifiers, such as Meta, do not appear in
  // the text.
  if (Modifiers & Qt::AltModifier) s.prepend("Alt+");
  if (Modifiers & Qt::ShiftModifier) s.prepend("Shift+");
  if (Modifiers & Qt::ControlModifier) s.prepend("Ctrl+");
  return s;
}

QBrush GUI_MakeGradientBrush(int Start, int Width, float Fraction, QRgb Fill, QRgb Remaining, QRgb Background) {
  // 0xFFFFFFFF, as a QRgb opaque white, serves as the marker for "use the theme's colour" in all
  // three colour arguments.
  const QColor cFill = Fill == 0xFFFFFFFF ? GUI_GetColor(COLOR_PROGRESS_BAR_PROGRESS) : QColor::fromRgba(Fill);
  const QColor cRemaining =
      Remaining == 0xFFFFFFFF ? GUI_GetColor(COLOR_PROGRESS_BAR_REMAINING) : QColor::fromRgba(Remaining);
  const QColor cBack = Background == 0xFFFFFFFF ? GUI_GetBaseColor() : QColor::fromRgba(Background);
  float h = 0.0f;
  float m = 0.0f;
  if (Width >= 1) {
    h = static_cast<float>(Start) / static_cast<float>(Width);
    // h and m are the start and end of the fill as shares of Width. Start 20, Width 120 and
    // Fraction 0.5 give h = 20 / 120 = 0.167 and m = (20 + 50) / 120 = 0.583. Below a Width of 1
    // both stay 0, which avoids a division by zero.
    m = (static_cast<float>(Start) + static_cast<float>(Width - Start) * Fraction) / static_cast<float>(Width);
  }
  QLinearGradient g(0, 0, Width, 0);
  g.setColorAt(0, cBack);
  g.setColorAt(h + 0.0001f, cBack);
  // Two stops only 0.0001 apart make a sharp edge; with a wider gap the colours would blend.
  g.setColorAt(h + 0.0002f, cFill);
  // An almost full bar has no remaining part. At Fraction 1, m is 1 and the stops after it would
  // fall outside the range 0 to 1 that QGradient accepts.
  if (Fraction > 0.99f) {
    g.setColorAt(0.9998, cFill);
    g.setColorAt(0.9999, cBack);
  } else {
    g.setColorAt(m + 0.0003f, cFill);
    g.setColorAt(m + 0.0004f, cRemaining);
    g.setColorAt(0.9998, cBack);
    g.setColorAt(0.9999, cBack);
  }
  return QBrush(g);
}

void GUI_DrawFrame(const QRect& r, QPainter* p, bool IsExpanded) {
  if (!p) return;
  p->save();
  p->setPen(QColor(0x99, 0x99, 0x99));
  p->setBrush(Qt::white);
  p->drawRect(r);
  p->setPen(QColor(0x22, 0x22, 0x22));
  p->setBrush(Qt::NoBrush);
  const int y = (r.top() + r.bottom()) / 2 + (r.top() > 0 ? 1 : 0);
  // A one-pixel outline from drawRect() reaches one pixel past r on the right, so + 2 on the left
  // and - 1 on the right leave equal gaps.
  p->drawLine(r.left() + 2, y, r.right() - 1, y);
  if (!IsExpanded) {
    const int x = (r.left() + r.right()) / 2 + 1;
    p->drawLine(x, r.top() + 2, x, r.bottom() - 1);
  }
  p->restore();
}

// Draws the number from right to left in groups of three digits with half a character between
// them: 1234567 gives n = 3 and the groups 567, 234 and 1. Positions are counted in CharWidth, so
// the font's digits should all have that width. The painter's font is put back at the end if the
// weight had to change.
void GUI_DrawGroupedNumber(U64 Value, QPainter* p, const QRect& r, int CharWidth, bool IsBold) {
  if (!p) return;
  QFont Font = p->font();
  const bool WasBold = GUI_GetLegacyWeight(Font) > 50;
  if (WasBold != IsBold) {
    Font.setBold(IsBold);
    p->setFont(Font);
  }
  int n = 1;
  for (U64 v = Value; v >= 1000; v /= 1000) ++n;
  // Starts just past the right edge of r; each group first moves the rectangle left by its own
  // length, which makes the number end at that edge.
  QRect rc = r.translated(r.width(), 0);
  for (int i = 0; i < n; ++i) {
    U64 Group = 0;
    if (i == 0) {
      Group = Value % 1000;
    } else {
      Group = static_cast<U64>(std::trunc(static_cast<double>(Value) / std::pow(1000.0, i))) % 1000;
    }
    // Only the leading group goes without zeros: 1005 is drawn as "1" and "005", not as "1" and
    // "5".
    const QString s = (i == n - 1) ? QString::number(Group) : QString("%1").arg(Group, 3, 10, QChar('0'));
    rc.translate(-static_cast<int>(s.length()) * CharWidth, 0);
    p->drawText(rc, Qt::AlignLeft | Qt::AlignVCenter, s);
    rc.translate(-(CharWidth / 2), 0);
  }
  if (WasBold != IsBold) {
    Font.setBold(WasBold);
    p->setFont(Font);
  }
}

// A 16x16 transparent pixmap with a shape Draw paints: grey outline, filled with c.
template <typename F>
static QPixmap PaintColorShape(const QColor& c, F&& Draw) {
  QPixmap Pix(16, 16);
  Pix.fill(Qt::transparent);
  QPainter p(&Pix);
  p.setPen(QColor(0xff777777u));
  p.setBrush(c);
  Draw(p);
  return Pix;
}

void GUI_TintPixmap(QPixmap& Pixmap, const QColor& c) {
  Pixmap = PaintColorShape(c, [](QPainter& p) {
    p.drawRoundedRect(QRectF(2, 2, 12, 12), 1.0, 1.0, Qt::AbsoluteSize);
  });
}

QPixmap GUI_DrawColorMarker(const QColor& c) {
  return PaintColorShape(c, [](QPainter& p) {
    const QPoint Points[3] = {QPoint(2, 2), QPoint(14, 8), QPoint(2, 14)};
    p.drawPolygon(Points, 3);
  });
}

QTransform GUI_GetInverseScaleTransform(const QTransform& t) {
  // A scale of practically zero has no inverse; the identity is returned instead of dividing by
  // it.
  if (std::fabs(t.m22()) < 1e-19 || std::fabs(t.m11()) < 1e-19) return QTransform();
  // Only scale and offset are inverted, not rotation or shear. With m11 = 2 and dx = 10, x = 5
  // maps to 20, and back to 20 / 2 - 10 / 2 = 5.
  return QTransform(1.0 / t.m11(), 0, 0, 1.0 / t.m22(), -t.dx() / t.m11(), -t.dy() / t.m22());
}

void GUI_PadImageLeft(QImage& Image, const QColor& c) {
  QImage Padded(Image.width() + 10, Image.height(), Image.format());
  Padded.fill(c);
  {
    // The inner block ends the painter before Image takes over the result. Each call adds another
    // 10 columns on the left.
    QPainter p(&Padded);
    p.drawImage(10, 0, Image);
  }
  Image = Padded;
}

QCursor GUI_GetRectSelectCursor() { return QCursor(GUI_GetPixmap("cursor-rect-sel.png", true), 4, 11); }
