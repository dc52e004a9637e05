#pragma once
// The dock widget that hosts every debug window, the layout questions about the docks of
// the main window (area, position, column and row within an area), and two small panels
// that float over a widget, can be dragged and snap to its edges. GUI thread only.

#include <QDockWidget>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QWidget>

#include "base/Types.h"

class CWindow;

class CDockWindow : public QDockWidget {
  Q_OBJECT

public:
  explicit CDockWindow(QWidget* pParent = nullptr, Qt::WindowFlags Flags = Qt::WindowFlags());

  void SetTitleBarHighlight(bool Highlight);
  // The debug window the dock holds, or null.
  CWindow* GetHostedWindow() const;
  // Whether the dock has been on screen in this run (shown by the user or by the saved layout).
  bool WasShown() const { return m_WasShown; }

  static const char* const NormalStyleSheet;
  static const char* const HighlightedStyleSheet;

public slots:
  void OnScreenCountChanged();

  QSize sizeHint() const override;

protected:
  void keyPressEvent(QKeyEvent* pEvent) override;
  void paintEvent(QPaintEvent* pEvent) override;
  void closeEvent(QCloseEvent* pEvent) override;
  void showEvent(QShowEvent* pEvent) override;

private:
  bool m_WasShown = false;
};

// Layout questions about the docks of the main window (the top-level widget named
// "MainWindow").
int DOCK_GetArea(QDockWidget* pDock);
QList<QDockWidget*> DOCK_GetTabifiedDocks(QDockWidget* pDock);
QDockWidget* DOCK_GetVisibleTabSibling(QDockWidget* pDock);
// The dock's place among the tabs of its docked tab group, counted from 0 as the tabs
// stand; *pIsInFront (where given) tells whether its tab is the one shown. -1 for a dock
// that is not one of such a group.
int DOCK_GetTabIndex(QDockWidget* pDock, bool* pIsInFront = nullptr);
int DOCK_GetX(QWidget* pDock);
int DOCK_GetY(QWidget* pDock);
QList<CDockWindow*> DOCK_FindDockWindows(QWidget* pWidget);
QList<CDockWindow*> DOCK_GetDocksInArea(int Area);
QList<int> DOCK_GetColumnEdges(int Area);
QList<int> DOCK_GetRowEdges(int Area);
int DOCK_GetColumnIndex(int Area, int X);
int DOCK_GetRowIndex(int Area, int Y);
int DOCK_GetWindowSetting(QDockWidget* pDock, int Setting);
QSize DOCK_GetTitleSize(QWidget* pWidget);
bool DOCK_IsResizeHandleVisible(QWidget* pWidget);

// Edges a dockable panel snaps to (the Qt alignment values).
enum DOCK_EDGES : I32 {
  DOCK_EDGE_NONE = 0x10,
  DOCK_EDGE_LEFT = 0x1,
  DOCK_EDGE_RIGHT = 0x2,
  DOCK_EDGE_TOP = 0x20,
  DOCK_EDGE_BOTTOM = 0x40,
};

// A panel floating inside the widget it is a child of.
class CDockableWidget : public QWidget {
  Q_OBJECT

public:
  explicit CDockableWidget(QWidget* pParent);
  void MoveInsideParent(QPoint Pos);
  I32 GetEdge() const { return m_Edge; }

protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
  QPoint m_PressPos;
  QPoint m_PosAtPress;
  I32 m_Edge = 0;
};

// A pop-up window floating over an owner widget; it snaps to the owner's top-right corner.
class CDockablePopup : public QWidget {
  Q_OBJECT

public:
  CDockablePopup();
  QWidget* GetOwner() const;
  void SetOwner(QWidget* pOwner) { m_pOwner = pOwner; }
  void MoveInsideParent(QPoint GlobalPos);
  I32 GetEdge() const { return m_Edge; }
  // The owner's point (top-left 0, top-right 1, bottom-right 2, bottom-left 3, centre 4;
  // owner coordinates) nearest to the same point of the pop-up's frame, and its kind;
  // (0, 0) without an owner, *pAnchor then unchanged.
  QPoint GetNearestAnchor(I32* pAnchor) const;
  // The point of that kind of a rectangle ((0, 0) for another kind).
  static QPoint GetAnchorPoint(const QRect& Rect, I32 Anchor);

protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
  QWidget* m_pOwner = nullptr;
  QPoint m_PressPos;
  QPoint m_PosAtPress;
  I32 m_Edge = 0;
};
