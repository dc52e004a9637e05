/*
 * Hosts debug windows in docks of the main window, answers questions about where those docks lie,
 * and moves small widgets and popups that snap to the edges of their owner. A dock forwards keys
 * and close requests to the window it hosts or to the action registry instead of handling them
 * itself. The position queries keep no state: each call walks the main window's current docks and
 * tab bars. The two snapping classes share one scheme: an event filter records the press, turns
 * mouse moves into calls of MoveInsideParent, and uses the edge remembered there to follow a
 * resize of the owner.
 */
#include "gui/DockWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionDockWidget>
#include <QStyleOptionFrame>
#include <QTabBar>

#include <algorithm>
#include <cstdlib>

#include "commands/ActionRegistry.h"
#include "gui/GuiUtil.h"
#include "gui/Window.h"

namespace {

constexpr int DEFAULT_DOCK_SIZE = 300;
constexpr int TITLE_HEIGHT = 38;
// The least width and height in pixels of a floating dock that must lie on the primary screen for
// it to stay where it is.
constexpr int MIN_VISIBLE_PART = 30;
constexpr int SNAP_DISTANCE = 14;
// A coordinate past the far side of the parent; MoveInsideParent pulls it back to the right or
// bottom edge.
constexpr int FAR_AWAY = 1000000;

QMainWindow* MainWindow() { return qobject_cast<QMainWindow*>(GUI_GetMainWindow()); }

// The left (or top) edge of a dock, or of its tab in front when the dock is a tab
// behind another one; 0 when there is no such tab.
int DockEdge(QWidget* pDock, bool IsX) {
  QWidget* pWidget = pDock;
  // Qt moves a dock behind another tab to negative coordinates, which say nothing about its place,
  // so the tab in front answers for the group.
  if ((IsX ? pDock->x() : pDock->y()) < 0) {
    auto* pDockWidget = qobject_cast<QDockWidget*>(pDock);
    pWidget = pDockWidget ? DOCK_GetVisibleTabSibling(pDockWidget) : nullptr;
    if (!pWidget) {
      return 0;
    }
  }
  const QRect Frame = pWidget->frameGeometry();
  return IsX ? Frame.left() : Frame.top();
}

// Docks that share an edge count once: left edges 300, 0 and 0 give the list 0, 300, so the dock
// at 300 is in column 1.
QList<int> SortedEdges(int Area, bool IsX) {
  QList<int> Edges;
  for (CDockWindow* pDock : DOCK_GetDocksInArea(Area)) {
    Edges << DockEdge(pDock, IsX);
  }
  std::sort(Edges.begin(), Edges.end());
  Edges.erase(std::unique(Edges.begin(), Edges.end()), Edges.end());
  return Edges;
}

}  // namespace

const char* const CDockWindow::NormalStyleSheet =
    "QDockWidget {titlebar-close-icon: url(:/Resources/Icons/titlebar-close-icon.png)}"
    "QDockWidget::close-button {background: transparent}"
    "QDockWidget::close-button {icon-size:10px; padding:0px; min-height:16px}"
    "QDockWidget::close-button {subcontrol-position:right}"
    "QDockWidget::float-button {padding: 0px; icon-size:0px}"
    "QDockWidget::float-button {subcontrol-position:right}"
    "QDockWidget::title {text-align: left}"
    "QDockWidget::title {padding-left: 3px}"
    "QDockWidget::title {padding-bottom: 1px}"
    "QDockWidget::title {padding-top: 1px}"
    "QDockWidget::title {border-top: 1px solid palette(midlight)}"
    "QDockWidget::title {border-bottom: 1px solid palette(dark)}";

// Differs from the normal sheet by the highlight background, the white close icon and bold text.
// Paddings and borders keep the same widths, so the title does not shift when the sheets are
// swapped.
const char* const CDockWindow::HighlightedStyleSheet =
    "QDockWidget {titlebar-close-icon: url(:/Resources/Icons/titlebar-close-icon-white.png)}"
    "QDockWidget::close-button {background: transparent}"
    "QDockWidget::close-button {icon-size:10px; padding:0px; min-height:16px}"
    "QDockWidget::close-button {subcontrol-position:right}"
    "QDockWidget::float-button {padding:0px; icon-size:0px}"
    "QDockWidget::float-button {subcontrol-position:right}"
    "QDockWidget::title {text-align: left}"
    "QDockWidget::title {padding-left: 3px}"
    "QDockWidget::title {padding-bottom: 1px}"
    "QDockWidget::title {padding-top: 1px}"
    "QDockWidget::title {border-top: 1px solid transparent}"
    "QDockWidget::title {border-bottom: 1px solid transparent}"
    "QDockWidget::title {background: palette(highlight)}"
    "QDockWidget {font-weight:bold; color: palette(highlighted-text)}";

// ---------------------------------------------------------------------------------------
// CDockWindow

CDockWindow::CDockWindow(QWidget* pParent, Qt::WindowFlags Flags) : QDockWidget(pParent, Flags) {
  setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
  setFocusPolicy(Qt::StrongFocus);
  setStyleSheet(QLatin1String(NormalStyleSheet));
  connect(qApp, &QGuiApplication::screenAdded, this, &CDockWindow::OnScreenCountChanged);
  connect(qApp, &QGuiApplication::screenRemoved, this, &CDockWindow::OnScreenCountChanged);
}

void CDockWindow::SetTitleBarHighlight(bool Highlight) {
  // Each call replaces the whole sheet. showEvent puts the normal one back, so a highlight must be
  // set again after the dock is shown.
  setStyleSheet(QLatin1String(Highlight ? HighlightedStyleSheet : NormalStyleSheet));
}

// Null when the dock is empty or holds some other kind of widget; callers must check.
CWindow* CDockWindow::GetHostedWindow() const { return qobject_cast<CWindow*>(widget()); }

void CDockWindow::OnScreenCountChanged() {
  if (!isFloating()) {
    return;
  }
  QScreen* pScreen = QGuiApplication::primaryScreen();
  if (!pScreen) {
    return;
  }
  const QRect Available = pScreen->availableGeometry();
  const QRect Frame = frameGeometry();
  const QRect Visible = Frame.intersected(Available);
  // If too little shows, the dock is centred. With an available area of 1920 x 1040 at the origin
  // and a frame of 400 x 300, it moves to 959 - 200 = 759 and 519 - 150 = 369.
  if (Visible.width() >= MIN_VISIBLE_PART && Visible.height() >= MIN_VISIBLE_PART) {
    return;
  }
  move((Available.left() + Available.right()) / 2 - Frame.width() / 2,
       (Available.top() + Available.bottom()) / 2 - Frame.height() / 2);
}

QSize CDockWindow::sizeHint() const {
  CWindow* pWindow = GetHostedWindow();
  if (!pWindow) {
    return QSize(DEFAULT_DOCK_SIZE, DEFAULT_DOCK_SIZE);
  }
  const int w = pWindow->GetUserSettingStored(USER_SETTING_W);
  const int h = pWindow->GetUserSettingStored(USER_SETTING_H);
  // Both stored sizes must be at least 1; if either is not, the default replaces the pair rather
  // than one side.
  if (w < 1 || h < 1) {
    return QSize(DEFAULT_DOCK_SIZE, DEFAULT_DOCK_SIZE);
  }
  return QSize(w, h);
}

void CDockWindow::keyPressEvent(QKeyEvent* pEvent) {
  // Accepted before anything else, so a key that matches no action does not travel on to the main
  // window.
  pEvent->accept();
  CWindow* pWindow = GetHostedWindow();
  if (!pWindow) {
    return;
  }
  const QString sKey = GUI_GetKeyText(pEvent->key(), pEvent->modifiers());
  if (sKey.isEmpty()) {
    return;
  }
  const QKeySequence Sequence(sKey);
  // There is no break after a match: every action of the window with this shortcut is triggered.
  for (QAction* pAction : pWindow->actions()) {
    if (!pAction->shortcut().isEmpty() && pAction->shortcut() == Sequence) {
      pAction->trigger();
    }
  }
}

void CDockWindow::paintEvent(QPaintEvent* pEvent) {
  // Qt paints a floating or empty dock. For a docked one just the title is drawn here, with the
  // hosted window's own title in place of the dock's if it has one.
  if (isFloating() || !widget()) {
    QDockWidget::paintEvent(pEvent);
    return;
  }
  QStyleOptionDockWidget Option;
  initStyleOption(&Option);
  if (CWindow* pWindow = GetHostedWindow()) {
    const QString sTitle = pWindow->GetWindowTitle();
    if (!sTitle.isEmpty()) {
      Option.title = sTitle;
    }
  }
  // The title doubles an ampersand for the dock's tab, which shows it once; the title bar
  // draws its text as it stands, so it shows it once as well.
  Option.title.replace(QLatin1String("&&"), QLatin1String("&"));
  QPainter Painter(this);
  style()->drawControl(QStyle::CE_DockWidgetTitle, &Option, &Painter, this);
}

void CDockWindow::closeEvent(QCloseEvent* pEvent) {
  // Ignoring the event keeps Qt from hiding the dock by itself; the close runs as a command with
  // the window's name instead.
  pEvent->ignore();
  CWindow* pWindow = GetHostedWindow();
  const QString sName = pWindow ? pWindow->GetName() : windowTitle();
  ACTION_Perform(WINDOW_CMD_CLOSE, sName);
}

void CDockWindow::showEvent(QShowEvent* pEvent) {
  QDockWidget::showEvent(pEvent);
  m_WasShown = true;
  setStyleSheet(QLatin1String(NormalStyleSheet));
  // Keeps the dock at least wide enough for its title, which may have changed since it was last
  // shown.
  setMinimumSize(DOCK_GetTitleSize(this));
  // A floating dock may be shown at a position that is no longer on the screen, so the same check
  // runs here.
  OnScreenCountChanged();
}

// ---------------------------------------------------------------------------------------
// DOCK_ functions

int DOCK_GetArea(QDockWidget* pDock) {
  if (!pDock) {
    return 0;
  }
  // Tested first, so a floating dock is reported as floating and not under an area of the main
  // window.
  if (pDock->isFloating()) {
    return DOCK_AREA_FLOATING;
  }
  QMainWindow* pMain = MainWindow();
  return pMain ? int(pMain->dockWidgetArea(pDock)) : 0;
}

QList<QDockWidget*> DOCK_GetTabifiedDocks(QDockWidget* pDock) {
  QMainWindow* pMain = MainWindow();
  return (pMain && pDock) ? pMain->tabifiedDockWidgets(pDock) : QList<QDockWidget*>();
}

QDockWidget* DOCK_GetVisibleTabSibling(QDockWidget* pDock) {
  for (QDockWidget* pSibling : DOCK_GetTabifiedDocks(pDock)) {
    // The counterpart of the test in DockEdge: the tab in front is the one not moved to a negative
    // position. Null when the dock has no tab siblings.
    if (pSibling->x() >= 0) {
      return pSibling;
    }
  }
  return nullptr;
}

// The main window keeps one tab bar of its own for each tab group of docks; each tab
// carries the address of its dock.
int DOCK_GetTabIndex(QDockWidget* pDock, bool* pIsInFront) {
  // Cleared before the early returns, so the caller reads false whenever the result is -1.
  if (pIsInFront) {
    *pIsInFront = false;
  }
  QMainWindow* pMain = MainWindow();
  if (!pMain || !pDock || pDock->isFloating() || pMain->tabifiedDockWidgets(pDock).isEmpty()) {
    return -1;
  }
  const quintptr Key = reinterpret_cast<quintptr>(pDock);
  // Direct children only: tab bars inside the hosted windows lie deeper and must not be searched.
  for (QTabBar* pTabBar : pMain->findChildren<QTabBar*>(QString(), Qt::FindDirectChildrenOnly)) {
    for (int i = 0; i < pTabBar->count(); ++i) {
      if (pTabBar->tabData(i).value<quintptr>() == Key) {
        if (pIsInFront) {
          *pIsInFront = pTabBar->currentIndex() == i;
        }
        return i;
      }
    }
  }
  return -1;
}

int DOCK_GetX(QWidget* pDock) { return pDock ? DockEdge(pDock, true) : 0; }
int DOCK_GetY(QWidget* pDock) { return pDock ? DockEdge(pDock, false) : 0; }

QList<CDockWindow*> DOCK_FindDockWindows(QWidget* pWidget) {
  return pWidget ? pWidget->findChildren<CDockWindow*>() : QList<CDockWindow*>();
}

QList<CDockWindow*> DOCK_GetDocksInArea(int Area) {
  QList<CDockWindow*> Docks;
  for (CDockWindow* pDock : DOCK_FindDockWindows(MainWindow())) {
    // isHidden stays false for a dock behind another tab, so it is listed too and takes the edge
    // of the tab in front.
    if (!pDock->isHidden() && DOCK_GetArea(pDock) == Area) {
      Docks << pDock;
    }
  }
  return Docks;
}

QList<int> DOCK_GetColumnEdges(int Area) { return SortedEdges(Area, true); }
QList<int> DOCK_GetRowEdges(int Area) { return SortedEdges(Area, false); }
// X must equal an edge exactly, as DOCK_GetX returns it; any other value gives -1.
int DOCK_GetColumnIndex(int Area, int X) { return int(DOCK_GetColumnEdges(Area).indexOf(X)); }
int DOCK_GetRowIndex(int Area, int Y) { return int(DOCK_GetRowEdges(Area).indexOf(Y)); }

int DOCK_GetWindowSetting(QDockWidget* pDock, int Setting) {
  CWindow* pWindow = pDock ? qobject_cast<CWindow*>(pDock->widget()) : nullptr;
  return pWindow ? pWindow->GetUserSettingValue(Setting, true) : 0;
}

QSize DOCK_GetTitleSize(QWidget* pWidget) {
  QFont Font = pWidget->font();
  // Measured in bold because the highlighted title is bold and therefore wider; the four dashes
  // add some room beside the text.
  Font.setBold(true);
  return QSize(QFontMetrics(Font).horizontalAdvance(pWidget->windowTitle() + QStringLiteral("----")), TITLE_HEIGHT);
}

// Finds out whether the style draws anything for the resize handle by painting it on a tiny white
// image. A pixel that differs from the centre means a visible handle; an even fill, whatever its
// colour, counts as none.
bool DOCK_IsResizeHandleVisible(QWidget* pWidget) {
  QImage Image(3, 3, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::white);
  {
    // The inner block ends the painter before the pixels are read.
    QPainter Painter(&Image);
    QStyleOptionFrame Option;
    Option.initFrom(pWidget);
    // QRect includes both corner points, so 0 to 2 covers all three pixels each way.
    Option.rect = QRect(QPoint(0, 0), QPoint(2, 2));
    pWidget->style()->drawPrimitive(QStyle::PE_IndicatorDockWidgetResizeHandle, &Option, &Painter, pWidget);
  }
  const QRgb Centre = Image.pixel(1, 1);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      if (Image.pixel(x, y) != Centre) {
        return true;
      }
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// CDockableWidget

CDockableWidget::CDockableWidget(QWidget* pParent) : QWidget(pParent) {
  // Watches itself for dragging and the parent for resizing. The parent must be given here, as a
  // later setParent does not install the filter on the new one.
  installEventFilter(this);
  if (pParent) {
    pParent->installEventFilter(this);
  }
}

// Moves the widget to Pos, pulled in at the parent's edges, and remembers one edge. Later tests
// win, so in the top left corner both coordinates snap but the top is remembered. In a parent 800
// wide, a widget 200 wide at x = 590 reaches 790, which is above 787, and so moves to 598.
void CDockableWidget::MoveInsideParent(QPoint Pos) {
  QWidget* pParent = parentWidget();
  if (!pParent) {
    return;
  }
  const int W = pParent->width();
  const int H = pParent->height();
  int x = Pos.x();
  int y = Pos.y();
  m_Edge = DOCK_EDGE_NONE;
  if (x < SNAP_DISTANCE) {
    x = 3;
    m_Edge = DOCK_EDGE_LEFT;
  }
  if (y < SNAP_DISTANCE) {
    y = 3;
    m_Edge = DOCK_EDGE_TOP;
  }
  if (x + width() > W - 13) {
    x = W - width() - 2;
    m_Edge = DOCK_EDGE_RIGHT;
  }
  if (y + height() > H - 13) {
    y = H - height() - 2;
    m_Edge = DOCK_EDGE_BOTTOM;
  }
  move(x, y);
}

bool CDockableWidget::eventFilter(QObject* pWatched, QEvent* pEvent) {
  QWidget* pParent = parentWidget();
  if (pWatched == this && pParent) {
    switch (pEvent->type()) {
      case QEvent::MouseButtonPress: {
        auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        // Kept in the parent's coordinates: the widget moves under the mouse during a drag, so its
        // own coordinates would shift with it.
        m_PressPos = mapToParent(pMouse->position().toPoint());
        m_PosAtPress = pos();
        setFocus();
        break;
      }
      case QEvent::MouseButtonRelease: clearFocus(); break;
      case QEvent::MouseMove: {
        auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        if (pMouse->buttons() & Qt::LeftButton) {
          // Position at the press plus the mouse travel: a widget at (100, 50) pressed at (120,
          // 60) and dragged to (150, 60) is moved to (130, 50).
          MoveInsideParent(m_PosAtPress + mapToParent(pMouse->position().toPoint()) - m_PressPos);
          pParent->update();
        }
        break;
      }
      default: break;
    }
  } else if (pWatched == pParent && pEvent->type() == QEvent::Resize) {
    // Asks for a position beyond the remembered edge, so that MoveInsideParent snaps to it again
    // at the new size. The other coordinate is kept unless it has to snap as well.
    switch (m_Edge) {
      case DOCK_EDGE_LEFT: MoveInsideParent(QPoint(0, y())); break;
      case DOCK_EDGE_RIGHT: MoveInsideParent(QPoint(FAR_AWAY, y())); break;
      case DOCK_EDGE_TOP: MoveInsideParent(QPoint(x(), 0)); break;
      case DOCK_EDGE_BOTTOM: MoveInsideParent(QPoint(x(), FAR_AWAY)); break;
      default: break;
    }
  }
  // The event is only observed; the watched widget still receives it.
  return false;
}

// ---------------------------------------------------------------------------------------
// CDockablePopup

CDockablePopup::CDockablePopup() : QWidget(nullptr, Qt::Popup) { installEventFilter(this); }

// A real parent takes precedence over m_pOwner, which serves the popup while it is a window
// without a parent.
QWidget* CDockablePopup::GetOwner() const { return parentWidget() ? parentWidget() : m_pOwner; }

void CDockablePopup::MoveInsideParent(QPoint GlobalPos) {
  QWidget* pOwner = GetOwner();
  if (!pOwner) {
    return;
  }
  QPoint p = pOwner->mapFromGlobal(GlobalPos);
  const int W = pOwner->width();
  m_Edge = DOCK_EDGE_NONE;
  // Snaps only at the top right corner, and only if both distances are below 14. With an owner 800
  // wide and a popup 200 wide, x from 586 to 612 and y from -13 to 13 give (595, 2). Elsewhere the
  // popup stays where it was dropped, even outside the owner.
  if (std::abs(p.x() + width() - (W - 1)) < SNAP_DISTANCE && std::abs(p.y()) < SNAP_DISTANCE) {
    p = QPoint(W - width() - 5, 2);
    m_Edge = DOCK_EDGE_RIGHT;
  }
  // The popup is a top-level window, so move() needs global coordinates again.
  move(pOwner->mapToGlobal(p));
}

// The corners clockwise from the top left, then the centre as 4.
QPoint CDockablePopup::GetAnchorPoint(const QRect& r, I32 Anchor) {
  switch (Anchor) {
    case 0: return r.topLeft();
    case 1: return r.topRight();
    case 2: return r.bottomRight();
    case 3: return r.bottomLeft();
    case 4: return QPoint((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2);
    default: return QPoint(0, 0);
  }
}

QPoint CDockablePopup::GetNearestAnchor(I32* pAnchor) const {
  QWidget* pOwner = GetOwner();
  if (!pOwner) {
    return QPoint(0, 0);
  }
  const QRect Frame = frameGeometry();
  const QRect Own(pOwner->mapFromGlobal(Frame.topLeft()), pOwner->mapFromGlobal(Frame.bottomRight()));
  I32 Best = 0;
  int BestDist = 0;
  for (I32 i = 0; i < 5; ++i) {
    // Compares like with like, for example the popup's top right with the owner's top right. For
    // an owner of 800 x 600 and a popup of 200 x 100 at (590, 10), that pair is 10 + 10 = 20
    // apart, the least of the five, so the result is anchor 1 at (799, 0).
    const int d = (GetAnchorPoint(Own, i) - GetAnchorPoint(pOwner->rect(), i)).manhattanLength();
    // The first anchor seeds the search; on a tie the lower index stays.
    if (i == 0 || d < BestDist) {
      Best = i;
      BestDist = d;
    }
  }
  if (pAnchor) {
    *pAnchor = Best;
  }
  return GetAnchorPoint(pOwner->rect(), Best);
}

bool CDockablePopup::eventFilter(QObject* pWatched, QEvent* pEvent) {
  QWidget* pOwner = GetOwner();
  if (!pOwner) {
    return false;
  }
  if (pWatched == this) {
    if (pEvent->type() == QEvent::MouseButtonPress) {
      auto* pMouse = static_cast<QMouseEvent*>(pEvent);
      // Press and move are both mapped to the owner, so their difference is the mouse travel,
      // which can be added to the popup's global position.
      m_PressPos = pOwner->mapFromGlobal(pMouse->globalPosition().toPoint());
      m_PosAtPress = pos();
    } else if (pEvent->type() == QEvent::MouseMove) {
      auto* pMouse = static_cast<QMouseEvent*>(pEvent);
      if (pMouse->buttons() & Qt::LeftButton) {
        MoveInsideParent(m_PosAtPress + pOwner->mapFromGlobal(pMouse->globalPosition().toPoint()) - m_PressPos);
        pOwner->update();
      }
    }
  } else if (pWatched == pOwner && pEvent->type() == QEvent::Resize && m_Edge == DOCK_EDGE_RIGHT) {
    // The same place as the snap in MoveInsideParent; the two must be changed together.
    move(pOwner->mapToGlobal(QPoint(pOwner->width() - width() - 5, 2)));
  }
  return false;
}

#include "moc_DockWindow.cpp"
