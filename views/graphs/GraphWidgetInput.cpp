// The graph widget's answers to the user: events of canvas, legend and keys,
// cursor clicks and drags, panning, the rubber band, the legend, the wheel,
// the context menus, the action slots, Go To Time and the tool bar fitting.
#include <QApplication>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSlider>
#include <QToolBar>
#include <QWheelEvent>
#include <QWidgetAction>

#include <cmath>

#include "base/Units.h"
#include "gui/GuiUtil.h"
#include "gui/InputDialog.h"
#include "gui/Menus.h"
#include "gui/MessageBox.h"
#include "gui/ToolTip.h"
#include "views/graphs/GraphWidget.h"

namespace {

// Wheel movement not yet forwarded, in angle units. It is shared by all graph widgets and both
// wheel directions.
int g_WheelAccumulator = 0;

// The pixel delta is left empty, so the receiver has only the given angle delta to work from. The
// caller owns the copy.
QWheelEvent* CopyWheel(QWheelEvent* e, QPoint Delta) {
  return new QWheelEvent(e->position(), e->globalPosition(), QPoint(), Delta, e->buttons(), e->modifiers(),
                         e->phase(), e->inverted());
}

// sendEvent returns after the target has handled the event, so the copy can be deleted at once.
// Events sent this way are not spontaneous, which is how eventFilter tells them from the user's
// own wheel turns over the time-scale box.
void SendWheel(QObject* pTarget, QWheelEvent* e, QPoint Delta) {
  QWheelEvent* pCopy = CopyWheel(e, Delta);
  QApplication::sendEvent(pTarget, pCopy);
  delete pCopy;
}

}  // namespace

void GUI_ForwardWheelEvent(QWheelEvent* pEvent, QObject* pTarget) {
  if (!pEvent || !pTarget) return;
  const QPoint a = pEvent->angleDelta();
  const bool IsVertical = a.y() != 0;
  const int Delta = IsVertical ? a.y() : a.x();
  if (Delta >= 120) {
    SendWheel(pTarget, pEvent, a);
    return;
  }
  // Small deltas from fine-grained wheels and touch pads add up until they make a full notch:
  // eight deltas of 15 reach 120 and send one event. That event carries a delta of 1 or -1, which
  // is enough for OnTimeScaleWheelStep because it reads only the sign.
  g_WheelAccumulator += Delta;
  if (g_WheelAccumulator >= 120 || g_WheelAccumulator <= -120) {
    const int Step = g_WheelAccumulator > 0 ? 1 : -1;
    g_WheelAccumulator = 0;
    SendWheel(pTarget, pEvent, IsVertical ? QPoint(0, Step) : QPoint(Step, 0));
  }
}

// Returning true swallows an event and false lets the watched object handle it too. The tool bar's
// resize must return false, or the bar would not lay itself out.
bool CGraphWidget::eventFilter(QObject* pWatched, QEvent* pEvent) {
  if (pWatched == m_Ui.frameLegend) return OnLegendEvent(pEvent);
  if (pWatched == m_Ui.Canvas) return OnPlotEvent(pEvent);
  if (pWatched == this && pEvent->type() == QEvent::KeyPress) return OnKeyPressed(static_cast<QKeyEvent*>(pEvent));
  // The canvas hands its wheel steps to the time-scale box, which a narrow tool bar hides
  // and disables: a disabled box drops wheel events, so the step is taken here. (The event
  // type comes first: the box's guard casts what it watches to a combo box, which an object
  // that is being destroyed, and still sends events, no longer is.)
  if (pEvent->type() == QEvent::Wheel && !pEvent->spontaneous() && pWatched == m_pComboTimeScale) {
    OnTimeScaleWheelStep(static_cast<QWheelEvent*>(pEvent));
    return true;
  }
  // The tool bar may be laid out after the canvas: its own resize fits it again.
  if (pWatched == m_pToolBar && pEvent->type() == QEvent::Resize) FitToolBar();
  return false;
}

bool CGraphWidget::OnPlotEvent(QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonPress:
      // The handle test comes before the general press handling and does not replace it: the press
      // position is still recorded, so a press and release on the handle without movement counts
      // as a click.
      if (IsOnCursorHandle()) OnCursorHandleClicked();
      if (!IsOverLegend(QCursor::pos())) OnPlotClicked(static_cast<QMouseEvent*>(e));
      return true;
    case QEvent::MouseButtonRelease: OnPlotButtonReleased(static_cast<QMouseEvent*>(e)); return true;
    case QEvent::MouseButtonDblClick: OnPlotDoubleClicked(static_cast<QMouseEvent*>(e)); return true;
    case QEvent::MouseMove: OnPlotMouseMoved(static_cast<QMouseEvent*>(e)); return false;
    case QEvent::FocusOut:
      // Opening the context menu can take the focus from the canvas. The selection has to survive
      // that, because Fit Selection in the menu works on it.
      if (!m_IsMenuOpen) ClearRubberBand();
      return true;
    case QEvent::Leave: OnPlotMouseLeft(nullptr); return true;
    case QEvent::Paint: {
      QPainter p(m_Ui.Canvas);
      // The plot is painted into an image first and copied in one go. Returning false lets the
      // frame's own paint handling follow.
      p.drawImage(0, 0, RenderPlot());
      return false;
    }
    case QEvent::Resize: OnSizeChanged(m_Ui.Canvas->width(), m_Ui.Canvas->height()); return true;
    case QEvent::Wheel: OnPlotMouseWheelScrolled(static_cast<QWheelEvent*>(e)); return true;
    case QEvent::ContextMenu: OnPlotContextMenuRequested(static_cast<QContextMenuEvent*>(e)); return true;
    case QEvent::KeyPress: return OnKeyPressed(static_cast<QKeyEvent*>(e));
    default: return false;
  }
}

bool CGraphWidget::OnLegendEvent(QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: OnLegendClicked(static_cast<QMouseEvent*>(e)); return true;
    case QEvent::MouseButtonRelease:
      m_IsLegendDragged = false;
      m_Ui.frameLegend->update();
      return true;
    case QEvent::KeyPress: OnLegendKeyPressed(static_cast<QKeyEvent*>(e)); return true;
    case QEvent::Enter: OnLegendMouseEntered(); return false;
    case QEvent::Leave: OnLegendMouseLeft(); return false;
    case QEvent::Paint: PaintLegend(); return true;
    case QEvent::ContextMenu:
      OnLegendContextMenuRequested(static_cast<QContextMenuEvent*>(e));
      e->accept();
      return true;
    // Mouse moves fall through here. The legend does not accept them, so Qt passes them up to the
    // canvas, where OnPlotMouseMoved carries out the legend drag.
    default: return false;
  }
}

// Uses the current pointer position, not that of an event. The handle is 7 pixels wide: with the
// cursor at x 200, x 197 to 203 hit it.
bool CGraphWidget::IsOnCursorHandle() const {
  const QPoint Pos = m_Ui.Canvas->mapFromGlobal(QCursor::pos());
  return std::abs(Pos.x() - GetCursorX()) <= 3;
}

bool CGraphWidget::IsOverLegend(const QPoint& GlobalPos) const {
  const QFrame* l = m_Ui.frameLegend;
  // The legend's geometry is relative to the canvas, so the global position is mapped there first.
  return l->isVisible() && l->geometry().contains(m_Ui.Canvas->mapFromGlobal(GlobalPos));
}

void CGraphWidget::ClearRubberBand() {
  // A width of zero or less means no selection; the context menu tests for this.
  m_RubberBand = QRect(0, 0, -1, -1);
  RepaintIfNeeded();
  m_Ui.Canvas->update();
}

// Records where a press started, for all later drag and click decisions. A right press keeps the
// rubber band, since the context menu it opens may offer to fit the selection. Every other press
// drops it.
void CGraphWidget::OnMouseButtonPressed(QMouseEvent* e) {
  if (!(e->buttons() & Qt::RightButton)) ClearRubberBand();
  // Kept in global coordinates, so presses on the legend and on the canvas can be compared with
  // later moves alike.
  m_PressPos = e->globalPosition().toPoint();
  m_PressedButton = e->button();
  // The middle of the view at the time of the press, relative to the start of the data and the
  // bottom of the axis. DragPan works from this fixed point and not from the last move, so
  // rounding does not add up during a drag.
  m_DragRef = QPointF((m_View.VisibleStart + m_View.VisibleEnd) / 2 - m_View.DataStart,
                      (m_View.VisibleBottom + m_View.VisibleTop) / 2 - m_View.AxisBottom);
}

void CGraphWidget::OnCursorHandleClicked() {
  // A negative CursorPosition means the cursor is free. A pinned cursor stays at its place in the
  // view and cannot be dragged.
  if (m_View.CursorPosition < 0) m_IsCursorDragged = true;
}

void CGraphWidget::OnPlotClicked(QMouseEvent* e) {
  // Runs for every button, because a right-button drag also needs the press position.
  OnMouseButtonPressed(e);
  if (e->button() != Qt::LeftButton) return;
  for (int g = 0; g < GetGraphCount(); ++g) {
    if (IsValidGraph(g) && GetGraphMarkerRect(g).contains(e->position().toPoint())) OnExpIndicatorClicked(g);
  }
}

void CGraphWidget::OnPlotDoubleClicked(QMouseEvent* e) {
  if (HasNoData()) return;
  OnMouseButtonPressed(e);
  // Also moves a pinned cursor, which a single click leaves alone unless a reference cursor is
  // set. Shift is excluded because it belongs to the rubber band.
  if (e->button() == Qt::LeftButton && !(e->modifiers() & Qt::ShiftModifier)) MoveCursor(XToTime(e->position().x()));
}

// A release less than 2 pixels sideways from the press is a click and moves the cursor; anything
// further was a drag. Vertical movement does not count.
void CGraphWidget::OnPlotButtonReleased(QMouseEvent* e) {
  m_IsCursorDragged = false;
  m_IsLegendDragged = false;
  m_Ui.frameLegend->update();
  if ((m_View.CursorPosition < 0 || m_View.RefCursorTime > GRAPH_UNSET_TIME) && !HasNoData() &&
      m_PressedButton == Qt::LeftButton && std::abs(e->globalPosition().toPoint().x() - m_PressPos.x()) < 2) {
    MoveCursor(XToTime(e->position().x()));
  }
  // Cleared last, as the click test above needs it. A context menu requested after the release
  // therefore no longer sees a right button held.
  m_PressedButton = 0;
  RepaintIfNeeded();
}

void CGraphWidget::OnExpIndicatorClicked(int Index) {
  if (!IsValidGraph(Index)) return;
  m_aGraphs[static_cast<size_t>(Index)].IsBoxOn = !m_aGraphs[static_cast<size_t>(Index)].IsBoxOn;
  RepaintIfNeeded();
  // Requests the repaint whatever the check in RepaintIfNeeded decides.
  m_Ui.Canvas->update();
}

void CGraphWidget::SetCanvasCursor(Qt::CursorShape Shape) {
  if (m_Ui.Canvas->cursor().shape() != Shape) m_Ui.Canvas->setCursor(Shape);
}

// With no button down only the pointer shape and the hover display change. With the left button
// the first match wins: cursor drag, legend drag, Shift for the rubber band, then panning. The
// right button also draws a rubber band.
void CGraphWidget::OnPlotMouseMoved(QMouseEvent* e) {
  if (!e) return;
  const QPoint Pos = e->position().toPoint();
  const QPoint Global = e->globalPosition().toPoint();
  if (e->buttons() == Qt::NoButton) {
    SetCanvasCursor(m_View.CursorPosition < 0 && IsOnCursorHandle() ? Qt::SplitHCursor : Qt::ArrowCursor);
    RepaintIfNeeded();
    m_Ui.Canvas->update();
  } else if (e->buttons() & Qt::LeftButton) {
    if (m_IsCursorDragged) {
      DragCursor(Pos);
    } else if (m_IsLegendDragged) {
      DragLegend(Global);
    } else if (e->modifiers() & Qt::ShiftModifier) {
      DragRubberBand(Pos);
    } else if (!IsOverLegend(Global)) {
      DragPan(Global);
    }
    if (m_IsCursorDragged) {
      SetCanvasCursor(Qt::SplitHCursor);
    } else if (m_IsLegendDragged) {
      SetCanvasCursor(Qt::ClosedHandCursor);
    } else if (m_Ui.frameLegend->geometry().contains(Pos)) {
      SetCanvasCursor(Qt::ArrowCursor);
    } else if (!(e->modifiers() & Qt::ShiftModifier)) {
      SetCanvasCursor(Qt::ClosedHandCursor);
    }
  } else if (e->buttons() & Qt::RightButton) {
    // Small jitter during a right click must not start a selection: a move of (1, 1) has length 2
    // and is ignored, while (2, 1) has length 3 and starts it.
    if ((Global - m_PressPos).manhattanLength() > 2) DragRubberBand(Pos);
  }
  emit MouseMoved(Pos);
}

void CGraphWidget::OnPlotMouseLeft(QMouseEvent*) {
  m_View.HoverTime = 0;
  RepaintIfNeeded();
  m_Ui.Canvas->update();
}

void CGraphWidget::DragCursor(const QPoint& Pos) {
  const QRect Plot = GetPlotRect();
  // The pointer may leave the canvas during a drag; clamping keeps the cursor within the plot.
  SetCursorTime(XToTime(std::clamp(Pos.x(), Plot.left(), Plot.right())));
  // Reports the time that SetCursorTime left in the view, which need not be the time under the
  // pointer.
  emit CursorMoved(m_View.CursorTime);
  RepaintIfNeeded();
}

void CGraphWidget::DragPan(const QPoint& Global) {
  // The plot moves with the mouse, so the view moves the opposite way. At 10 us per pixel,
  // dragging from x 300 to x 200 puts the middle of the view 100 * 10 = 1000 us later than at the
  // press. Values have the opposite sign because canvas y grows downwards.
  CenterOn((m_PressPos.x() - Global.x()) * m_View.TimePerPixel + m_DragRef.x(),
           m_DragRef.y() - (m_PressPos.y() - Global.y()) * m_View.ValuePerPixel);
}

void CGraphWidget::DragRubberBand(const QPoint& Pos) {
  const int x0 = m_Ui.Canvas->mapFromGlobal(m_PressPos).x();
  const int a = std::min(x0, Pos.x());
  // QRect takes both corners as inclusive, hence the -1: from x 100 to x 150 the band covers 100
  // to 149 and is 50 wide. Without horizontal movement its width is 0, which counts as no
  // selection.
  const int b = std::max(x0, Pos.x()) - 1;
  m_RubberBand = QRect(QPoint(a, 0), QPoint(b, m_Ui.Canvas->height() - 1));
  RepaintIfNeeded();
  m_Ui.Canvas->update();
}

void CGraphWidget::DragLegend(const QPoint& Global) {
  MoveLegend(m_LegendDragPos + (Global - m_LegendDragMouse));
  RepaintIfNeeded();
}

// Snaps the legend to nearby canvas edges and notes which ones in m_aLegendEdges, so that
// RepositionLegend can keep it there after a resize. Right wins over left and bottom over top.
void CGraphWidget::MoveLegend(QPoint Pos) {
  QFrame* l = m_Ui.frameLegend;
  if (!l) return;
  bool aOld[4];
  std::copy(std::begin(m_aLegendEdges), std::end(m_aLegendEdges), std::begin(aOld));
  for (bool& b : m_aLegendEdges) b = false;
  const QRect c = m_Ui.Canvas->rect();
  if (Pos.x() < 14) {
    Pos.setX(2);
    m_aLegendEdges[2] = true;
  }
  if (Pos.y() < 14) {
    Pos.setY(2);
    m_aLegendEdges[0] = true;
  }
  // On a canvas 400 wide, right() is 399. A legend 120 wide snaps once its x is above 267, and
  // then sits at 279.
  if (Pos.x() + l->width() > c.right() - 12) {
    Pos.setX(c.right() - l->width());
    m_aLegendEdges[3] = true;
    m_aLegendEdges[2] = false;
  }
  if (Pos.y() + l->height() > c.bottom() - 12) {
    Pos.setY(c.bottom() - l->height());
    m_aLegendEdges[1] = true;
    m_aLegendEdges[0] = false;
  }
  // A canvas not laid out yet is too small to tell which edges the legend
  // belongs to: it keeps the edges it had.
  if (c.width() < l->width() + 26 || c.height() < l->height() + 26) {
    std::copy(std::begin(aOld), std::end(aOld), std::begin(m_aLegendEdges));
  }
  l->move(Pos);
}

// Pushes the legend far beyond each edge it belongs to and lets MoveLegend snap it back to where
// that edge is now. A legend on no edge is passed on at its old position.
void CGraphWidget::RepositionLegend() {
  QPoint Pos = m_Ui.frameLegend->pos();
  if (m_aLegendEdges[3]) Pos.rx() += 100000;
  if (m_aLegendEdges[1]) Pos.ry() += 100000;
  if (m_aLegendEdges[0]) Pos.ry() -= 100000;
  if (m_aLegendEdges[2]) Pos.rx() -= 100000;
  MoveLegend(Pos);
}

void CGraphWidget::OnLegendClicked(QMouseEvent* e) {
  ClearRubberBand();
  if (!e) return;
  OnMouseButtonPressed(e);
  const QPoint Pos = e->position().toPoint();
  for (int g = 0; g < GetGraphCount(); ++g) {
    // The check box accepts clicks up to 4 pixels outside it. This test comes before the row test
    // and returns, so switching a graph on or off does not also select it.
    if (GetLegendCheckRect(g).adjusted(-4, -4, 4, 4).contains(Pos) && e->button() == Qt::LeftButton) {
      OnLegendCheckboxClicked(g);
      return;
    }
  }
  for (int g = 0; g < GetGraphCount(); ++g) {
    if (GetLegendRowRect(g).contains(Pos)) {
      OnLegendItemClicked(g);
      break;
    }
  }
  // The title strip is the drag handle: with a line height of 20 it is the top 24 pixels. The
  // mouse and legend positions are saved together, and DragLegend adds the mouse's total movement
  // to the saved position.
  if (QRect(0, 0, m_Ui.frameLegend->width(), static_cast<int>(1.2 * m_LineHeight)).contains(Pos)) {
    m_IsLegendDragged = true;
    m_LegendDragMouse = e->globalPosition().toPoint();
    m_LegendDragPos = m_Ui.frameLegend->pos();
    m_Ui.frameLegend->update();
  }
}

void CGraphWidget::OnLegendCheckboxClicked(int Index) {
  if (!IsValidGraph(Index)) return;
  m_aGraphs[static_cast<size_t>(Index)].IsShown = !m_aGraphs[static_cast<size_t>(Index)].IsShown;
  m_Ui.Canvas->update();
  m_Ui.frameLegend->update();
}

void CGraphWidget::OnLegendItemClicked(int Index) {
  if (!IsValidGraph(Index)) return;
  m_SelectedGraph = Index;
  RepaintIfNeeded();
  m_Ui.frameLegend->update();
  UpdateShowOnlyText();
}

void CGraphWidget::OnLegendIconClicked(int Index) {
  QColorDialog Dialog(GetGraphColor(Index), GUI_GetMainWindow());
  Dialog.adjustSize();
  GUI_CenterOnParent(&Dialog);
  // The dialog runs its own event loop, during which graphs may be removed, so the index is
  // checked only after it closes.
  if (Dialog.exec() == QDialog::Accepted && IsValidGraph(Index)) {
    m_aGraphs[static_cast<size_t>(Index)].Color = Dialog.selectedColor();
    RepaintIfNeeded();
    m_Ui.Canvas->update();
    m_Ui.frameLegend->update();
  }
}

void CGraphWidget::OnLegendKeyPressed(QKeyEvent* e) {
  const int n = GetGraphCount();
  if (n == 0) return;
  if (e->key() == Qt::Key_Up) {
    // The selection wraps around, and none selected (-1) counts as being beyond either end. With
    // three graphs, Up from 0 or -1 gives 2, and Down from 2 or -1 gives 0.
    m_SelectedGraph = m_SelectedGraph <= 0 ? n - 1 : m_SelectedGraph - 1;
  } else if (e->key() == Qt::Key_Down) {
    m_SelectedGraph = m_SelectedGraph < 0 || m_SelectedGraph >= n - 1 ? 0 : m_SelectedGraph + 1;
  }
  RepaintIfNeeded();
  m_Ui.frameLegend->update();
  UpdateShowOnlyText();
}

void CGraphWidget::OnLegendMouseEntered() { RepaintIfNeeded(); }
void CGraphWidget::OnLegendMouseLeft() {}

QString CGraphWidget::GetShowOnlyText() const {
  if (!IsValidGraph(m_SelectedGraph)) return QString();
  const QString& sName = m_aGraphs[static_cast<size_t>(m_SelectedGraph)].Name;
  return sName.isEmpty() ? QStringLiteral("Show Only") : QStringLiteral("Show Only \"%1\"").arg(sName);
}

void CGraphWidget::UpdateShowOnlyText() {
  const QString s = GetShowOnlyText();
  // Without a valid selection the action keeps its last text instead of becoming blank.
  if (!s.isEmpty()) m_Ui.actionShowGraph->setText(s);
}

// Sideways movement scrolls in time and vertical movement changes the time scale, through the
// slider in continuous mode and through the time-scale box otherwise.
void CGraphWidget::OnPlotMouseWheelScrolled(QWheelEvent* e) {
  if (HasNoData()) return;
  const QPoint a = e->angleDelta();
  if (a.x() != 0 && a.y() == 0) {
    SendWheel(m_Ui.horizontalScrollBar, e, a);
  } else if (GetTimeScaleMode() == GRAPH_MODE_CONTINUOUS) {
    SendWheel(m_pSlider, e, QPoint(0, -a.y()));
  } else if (!(a.y() < 0 && m_pComboTimeScale->currentIndex() >= m_pComboTimeScale->count() - 3)) {
    GUI_ForwardWheelEvent(e, m_pComboTimeScale);
  }
}

// Wheel up selects the previous (finer) time-scale entry, wheel down the next one.
void CGraphWidget::OnTimeScaleWheelStep(QWheelEvent* e) {
  const int Delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
  if (Delta == 0) return;
  SelectTimeScale(m_pComboTimeScale->currentIndex() + (Delta > 0 ? -1 : 1));
}

bool CGraphWidget::OnKeyPressed(QKeyEvent* e) {
  // Without data the keys are not consumed and stay available to others.
  if (HasNoData()) return false;
  switch (e->key()) {
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
    // Up and Down have no action here but are consumed with the other navigation keys.
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: break;
    default: return false;
  }
  CToolTip::GetInstance()->Dismiss();
  m_IsFollowing = false;
  switch (e->key()) {
    case Qt::Key_Home:
    case Qt::Key_End: OnHomeEndKeyPressed(e); break;
    case Qt::Key_Left:
    case Qt::Key_Right: OnArrowKeyPressed(e); break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: OnPageKeyPressed(e); break;
    default: break;
  }
  return true;
}

void CGraphWidget::OnHomeEndKeyPressed(QKeyEvent* e) {
  const double w = m_View.VisibleEnd - m_View.VisibleStart;
  if (e->key() == Qt::Key_Home) {
    ScrollTo(m_View.DataEnd - w / 2);
    MoveCursor(m_View.DataEnd);
  } else {
    ScrollTo(m_View.DataStart - w / 2);
    MoveCursor(m_View.DataStart);
  }
}

void CGraphWidget::OnArrowKeyPressed(QKeyEvent* e) {
  double Step = m_View.TimePerPixel == 0 ? 1 : std::max(1.0, GetSamplePeriod() / m_View.TimePerPixel);
  if (e->modifiers() & Qt::ShiftModifier) Step = m_View.TimePerDivision;
  MoveCursor(m_View.CursorTime + (e->key() == Qt::Key_Right ? Step : -Step));
  // Has to follow MoveCursor, because it reads the cursor time that call has set.
  EnsureTimeVisible(m_View.CursorTime);
}

void CGraphWidget::OnPageKeyPressed(QKeyEvent* e) {
  const double vw = m_View.VisibleEnd - m_View.VisibleStart;
  const double w = std::round(vw);
  const double Cursor = std::round(m_View.CursorTime);
  if (e->key() == Qt::Key_PageUp) {
    MoveCursor(Cursor + w);
    ScrollTo(std::min(m_View.VisibleStart + w, m_View.DataEnd - vw / 2));
  } else {
    MoveCursor(Cursor - w);
    ScrollTo(std::max(m_View.VisibleStart - w, m_View.DataStart - vw / 2));
  }
}

// A plain number is taken as seconds: "2.5" becomes 2500000 us. Any other text goes through
// TEXT_ParseTime, whose result is divided by 1000 to get microseconds.
void CGraphWidget::GotoTimeText(const QString& sText) {
  bool IsNumber = false;
  const double Seconds = sText.trimmed().toDouble(&IsNumber);
  double t = IsNumber ? Seconds * 1000000.0 : TEXT_ParseTime(sText, nullptr) / 1000.0;
  // Negative times count back from the end of the data: with data from 0 to 10 s, "-1" becomes
  // -1000000 + 10000000 = 9000000 us.
  if (t < 0) t += std::fabs(m_View.DataEnd - m_View.DataStart);
  if (m_View.CursorPosition < 0) CenterOn(t, 0);
  MoveCursor(t);
}

void CGraphWidget::OnActionGotoTimeTriggered() {
  CInputDialog Dialog(this);
  Dialog.SetTitle(QStringLiteral(" ") + m_Ui.actionGotoTime->text());
  if (Dialog.groupBox) Dialog.groupBox->setTitle(QStringLiteral("Time:"));
  if (Dialog.textEdit) Dialog.textEdit->setPlainText(QStringLiteral("e.g:    100s,      200.5ms,     105us,..."));
  Dialog.setWindowIcon(m_Ui.actionGotoTime->icon());
  const QString s = Dialog.GetText();
  // Tests for null and not for empty: a null text leaves the view as it is.
  if (s.isNull()) return;
  GotoTimeText(s);
}

void CGraphWidget::OnActionDrawPointsTriggered() {
  m_View.DrawPoints = m_Ui.actionDrawPoints->isChecked() ? 1 : 0;
  RepaintIfNeeded();
  m_Ui.Canvas->update();
}

void CGraphWidget::OnActionShowAllTriggered() {
  // Entries whose IsValid is off are skipped and keep their state; the other two loops over the
  // graphs below do the same.
  for (GRAPH_SERIES& s : m_aGraphs) {
    if (s.IsValid) s.IsShown = true;
  }
  RepaintIfNeeded();
  m_Ui.Canvas->update();
  m_Ui.frameLegend->update();
}

void CGraphWidget::OnActionHideAllTriggered() {
  for (GRAPH_SERIES& s : m_aGraphs) {
    if (s.IsValid) s.IsShown = false;
  }
  RepaintIfNeeded();
  m_Ui.Canvas->update();
  m_Ui.frameLegend->update();
}

void CGraphWidget::OnActionShowGraphTriggered() {
  // Hides first and shows afterwards, as the other order would hide the chosen graph again. The
  // repaints requested in between come later, from the event loop, and already see the final
  // state.
  OnActionHideAllTriggered();
  if (IsValidGraph(m_SelectedGraph)) m_aGraphs[static_cast<size_t>(m_SelectedGraph)].IsShown = true;
  m_Ui.Canvas->update();
}

void CGraphWidget::OnActionSetColorTriggered() { OnLegendIconClicked(m_SelectedGraph); }

void CGraphWidget::OnActionResetColorsTriggered() {
  for (GRAPH_SERIES& s : m_aGraphs) {
    if (s.IsValid) s.Color = QColor(Qt::transparent);
  }
  RepaintIfNeeded();
  m_Ui.Canvas->update();
  m_Ui.frameLegend->update();
}

void CGraphWidget::OnPlotContextMenuRequested(QContextMenuEvent* e) {
  if (!isVisible()) return;
  // A right drag selects a range, so no menu may cut in while the button is still down. After the
  // release m_PressedButton is 0 and the menu opens, now with Fit Selection for the new band.
  if (e->reason() == QContextMenuEvent::Mouse && (e->globalPos() - m_PressPos).manhattanLength() > 2 &&
      m_PressedButton == Qt::RightButton) {
    return;
  }
  CPopupMenu Menu(this);
  const Ui_GraphWidget& u = m_Ui;
  const auto AddGroup = [&](int g) {
    // A group without actions yields an empty list and adds nothing.
    for (QAction* a : m_MenuActions.value(g)) Menu.addAction(a);
  };
  if (m_RubberBand.width() > 0) Menu.addAction(u.actionFitSelection);
  Menu.addAction(u.actionFitWidth);
  Menu.addAction(u.actionFitHeight);
  AddGroup(0);
  GUI_AddMenuSeparator(&Menu, QString());
  if (m_View.CursorPosition < 0) Menu.addAction(u.actionGotoCursor);
  Menu.addAction(u.actionGotoTime);
  AddGroup(1);
  GUI_AddMenuSeparator(&Menu, QString());
  QMenu* pCursor = Menu.addMenu(QStringLiteral("&Cursor"));
  for (int i = 0; i < GRAPH_NUM_CURSOR_POSITIONS; ++i) {
    QAction* a = pCursor->addAction(GRAPH_GetCursorPositionText(i));
    a->setCheckable(true);
    // The position travels in the action's data, where OnCursorMenuActionTriggered reads it back.
    a->setData(GRAPH_GetCursorPosition(i));
    a->setChecked(GRAPH_GetCursorPosition(i) == m_View.CursorPosition);
  }
  connect(pCursor, &QMenu::triggered, this, &CGraphWidget::OnCursorMenuActionTriggered);
  const auto AddChoices = [&](const QString& sTitle, QComboBox* pBox, void (CGraphWidget::*pfSlot)(QAction*)) {
    QMenu* m = Menu.addMenu(sTitle);
    // The entries copy the box's texts, by which SelectByText later finds them again. Without a
    // box the sub-menu stays empty.
    for (int i = 0; pBox && i < pBox->count(); ++i) {
      QAction* a = m->addAction(pBox->itemText(i));
      a->setCheckable(true);
      a->setChecked(i == pBox->currentIndex());
    }
    connect(m, &QMenu::triggered, this, pfSlot);
  };
  AddChoices(QStringLiteral("Sampling Fre&q."), m_pComboSampleFreq, &CGraphWidget::OnSampleFreqMenuActionTriggered);
  AddChoices(QStringLiteral("Ti&me Scale"), m_pComboTimeScale, &CGraphWidget::OnTimeScaleMenuActionTriggered);
  AddChoices(QStringLiteral("Clear E&vent"), m_pComboClearEvent, &CGraphWidget::OnClearEventMenuActionTriggered);
  AddGroup(2);
  GUI_AddMenuSeparator(&Menu, QString());
  Menu.addAction(u.actionAutoFitHeight);
  Menu.addAction(u.actionDrawPoints);
  AddGroup(3);
  // Must stay set for as long as the menu runs, because OnPlotEvent otherwise drops the rubber
  // band when the canvas loses the focus.
  m_IsMenuOpen = true;
  // Checkable entries, of the sub-menus too, show the hollow check boxes.
  MENU_SetCheckIcons(&Menu);
  for (QAction* a : Menu.actions()) {
    if (a->menu()) MENU_SetCheckIcons(a->menu());
  }
  // A menu opened by the keyboard has no useful mouse position in its event, so it appears at the
  // pointer.
  MENU_Exec(&Menu, e->reason() == QContextMenuEvent::Mouse ? e->globalPos() : QCursor::pos());
  m_IsMenuOpen = false;
  RepaintIfNeeded();
}

void CGraphWidget::OnLegendContextMenuRequested(QContextMenuEvent* e) {
  if (m_aGraphs.empty() || !isVisible()) return;
  CPopupMenu Menu(this);
  if (IsValidGraph(m_SelectedGraph)) {
    UpdateShowOnlyText();
    Menu.addAction(m_Ui.actionShowGraph);
  }
  Menu.addAction(m_Ui.actionShowAll);
  Menu.addAction(m_Ui.actionHideAll);
  GUI_AddMenuSeparator(&Menu, QString());
  Menu.addAction(m_Ui.actionSetColor);
  Menu.addAction(m_Ui.actionResetColors);
  m_IsMenuOpen = true;
  MENU_Exec(&Menu, e->globalPos());
  m_IsMenuOpen = false;
}

void CGraphWidget::OnCursorMenuActionTriggered(QAction* pAction) {
  // Cursor time and view middle are read before the position changes, since the calls below may
  // alter both. A cursor that becomes free gets the old middle of the view back.
  const double Cursor = m_View.CursorTime;
  const double Middle = (m_View.VisibleStart + m_View.VisibleEnd) / 2;
  m_View.CursorPosition = pAction->data().toInt();
  RepaintIfNeeded();
  SetCursorTime(Cursor);
  if (m_View.CursorPosition < 0) CenterOn(Middle, 0);
}

namespace {
// Goes through setCurrentIndex so that a menu choice has the same effect as one made in the box. A
// text that is not found changes nothing; of equal texts the first is chosen.
void SelectByText(QComboBox* pBox, QAction* pAction) {
  if (!pBox || !pAction) return;
  const int i = pBox->findText(pAction->text(), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (i >= 0) pBox->setCurrentIndex(i);
}
}  // namespace

void CGraphWidget::OnTimeScaleMenuActionTriggered(QAction* pAction) { SelectByText(m_pComboTimeScale, pAction); }
void CGraphWidget::OnSampleFreqMenuActionTriggered(QAction* pAction) { SelectByText(m_pComboSampleFreq, pAction); }
void CGraphWidget::OnClearEventMenuActionTriggered(QAction* pAction) { SelectByText(m_pComboClearEvent, pAction); }

void CGraphWidget::OnComboBoxSampleFreqIndexChanged() {
  if (!HasNoData() && MSGBOX_AskChangeSamplingFrequency() != 1) {
    // Declined: the box shows the rate that is still sampled at.
    if (m_SampleFreqIndex >= 0 && m_SampleFreqIndex < m_pComboSampleFreq->count()) {
      // Without the blocker, setting the index back would call this slot again and repeat the
      // question.
      const QSignalBlocker Block(m_pComboSampleFreq);
      m_pComboSampleFreq->setCurrentIndex(m_SampleFreqIndex);
    }
    return;
  }
  // Stored before the signal, so that the entry to go back to is already right while the host
  // reacts.
  m_SampleFreqIndex = m_pComboSampleFreq->currentIndex();
  emit SettingChanged(GRAPH_SETTING_SAMPLING_FREQUENCY, GetSamplingFrequency());
}

void CGraphWidget::OnSizeChanged(int, int) {
  RepaintIfNeeded();
  RepositionLegend();
  FitToolBar();
}

void CGraphWidget::ShowTimeScaleSlider() {
  if (!m_pSliderAction) return;
  // The slider needs continuous mode and a visible combo group, so SetComboGroupShown has to run
  // before this, as it does in FitToolBar.
  const bool IsShown = GetTimeScaleMode() == GRAPH_MODE_CONTINUOUS && (!m_pGroupAction || m_pGroupAction->isVisible());
  m_pSliderAction->setVisible(IsShown);
  m_pSlider->setEnabled(IsShown);
  UpdateToolBarTabOrder();
}

void CGraphWidget::SetComboGroupShown(bool IsShown) {
  if (!m_pGroupAction) return;
  m_pGroupAction->setVisible(IsShown);
}

// Shows the combo group only when the tool bar is wider than the group plus a margin. With a size
// hint of 500 and a digit width of 7 the need is 500 + 14 + 48 = 562, so the bar must be at least
// 563 wide. Continuous mode adds the slider's minimum width.
void CGraphWidget::FitToolBar() {
  if (!m_pGroupFrame || !m_pToolBar) return;
  int Need = m_pGroupFrame->sizeHint().width() + 2 * static_cast<int>(m_DigitWidth) + 48;
  if (GetTimeScaleMode() == GRAPH_MODE_CONTINUOUS) Need += m_pSlider->minimumWidth();
  SetComboGroupShown(Need < m_pToolBar->width());
  ShowTimeScaleSlider();
}
