#pragma once
// The Memory Usage window: the map of the memory-map segments, the program's
// sections and its symbols (one column each), zoomed with the slider, keys,
// Ctrl and the wheel or a pinch, panned by dragging, zoomed to a rubber band,
// navigated by keys and the Go To dialog; its segments are edited in the
// Edit Memory Regions dialog. One instance per process.

#include <QElapsedTimer>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QWidget>

#include "base/Types.h"
#include "gui/Window.h"

class CTimer;
class QAction;
class QScrollBar;
class QSlider;
class QToolBar;
class CMemoryUsageWindow;

// The widget the map is painted on.
class CMemoryUsageCanvas : public QWidget {
  Q_OBJECT
public:
  CMemoryUsageCanvas(CMemoryUsageWindow* pWindow, QWidget* pParent);

protected:
  void paintEvent(QPaintEvent* pEvent) override;

private:
  CMemoryUsageWindow* m_pWindow;
};

class CMemoryUsageWindow : public CWindow {
  Q_OBJECT
public:
  static CMemoryUsageWindow* GetInstance(QWidget* pParent = nullptr);
  ~CMemoryUsageWindow() override;

  QWidget* GetCanvas() const { return m_pCanvas; }
  QSlider* GetZoomSlider() const { return m_pZoomSlider; }
  QScrollBar* GetVerticalScrollBar() const { return m_pVScroll; }
  QScrollBar* GetHorizontalScrollBar() const { return m_pHScroll; }
  QAction* GetAction(int Index) const { return m_apActions[Index]; }
  QString GetLastGotoInput() const { return m_sLastGotoInput; }
  // The selected regions' kind and list indexes; -1 without selection.
  int GetSelectedKind() const;
  int GetSelectedFirst() const;
  int GetSelectedLast() const;
  // Selects a region and the label group it stands in.
  void SelectItem(int Kind, int Index);
  // Paints the map (the canvas's paint event).
  void PaintCanvas();
  bool IsZoomLineShown() const;
  // The tooltip that the point on the canvas would show: title, names, values.
  bool GetTooltipAt(const QPoint& CanvasPos, QString* psTitle, QStringList* pNames, QStringList* pValues);

  enum { ACTION_ZOOM_OUT, ACTION_ZOOM_IN, ACTION_SHOW_ALL, ACTION_GOTO, ACTION_EDIT_SEGMENTS, NUM_ACTIONS };

  using CWindow::Update;

public slots:
  bool IsEmpty() override;
  void Clear() override;
  void CancelOperation() override;
  void Init();
  void Repaint() override;
  void Update();
  void SetFont(int FontID, QFont& Font) override;
  void SetPreference(int SysVarID, I64 Value) override;
  void ScrollTo(int x, int y);
  void ScrollTo(int SliderPos);
  void SelectRegion(int Type, U64 Addr);
  int ShowRegion(U64 Addr, U64 Size);
  void ScaleToFit(U64 Addr, U64 Size);
  void ScaleToFitFile(U64 FileOffset, U64 Size);
  void ScaleToFitAllRegions();
  void UnselectAll();
  QString GetEmptyWindowText(DEBUG_STATES State) override;
  QPoint GetContextMenuPos(QContextMenuEvent* pEvent) override;
  bool IsEscapeKeyOpActive() override;
  void ShowContextMenu(QPoint Pos) override;
  void UpdateActionStates();
  void OnContextMenuRequested(QPoint Pos) override;
  void OnOpened() override;
  void OnSizeChanged(int w, int h) override;
  void OnFocusChanged(bool HasFocus) override;
  void OnVisibilityChanged(bool Visible) override;
  void OnPinchGestureEvent(QPinchGesture* pGesture) override;
  void OnScrollBarValueChanged();
  void OnScrollBarActionTriggered(int Action);
  void OnZoomSliderValueChanged(int Value);
  void OnTooltipDelayTimeout();
  void OnActionZoomInTriggered();
  void OnActionZoomOutTriggered();
  void OnActionShowAllTriggered();
  void OnActionGotoDialogTriggered();
  void OnActionEditSegmentsTriggered();

protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  void keyPressEvent(QKeyEvent* pEvent) override;
  void showEvent(QShowEvent* pEvent) override;
  void resizeEvent(QResizeEvent* pEvent) override;

private:
  explicit CMemoryUsageWindow(QWidget* pParent);
  void _BuildForm();
  void _SetZoomForScale(double BytesPerPixel);
  void _UpdateGeometry();
  void _UpdateScrollBars();
  // Scrolls so that a scene point lies at a canvas offset from the viewport's centre.
  void _CentreOn(double SceneX, double SceneY, double OffsetY = 0);
  void _TrackMouse(const QPoint& CanvasPos);
  void _HideTooltip(int KeepAwayMs);
  void _ZoomToSelection();
  void _ClickSelect(const QPoint& CanvasPos);
  bool _HandleKey(QKeyEvent* pEvent);
  void _SelectTopLevel(int Kind, bool IsHighest, bool IsCentred);
  void _SelectVertical(bool IsUp);
  void _SelectHorizontal(bool IsRight);
  void _Page(bool IsUp);
  int _CurrentKind() const;
  bool _HandleMouse(QEvent* pEvent);

  QWidget* m_pCentral = nullptr;
  CMemoryUsageCanvas* m_pCanvas = nullptr;
  QScrollBar* m_pVScroll = nullptr;
  QScrollBar* m_pHScroll = nullptr;
  QSlider* m_pZoomSlider = nullptr;
  QToolBar* m_pBar = nullptr;
  QAction* m_apActions[NUM_ACTIONS] = {};
  CTimer* m_pTooltipTimer = nullptr;
  CTimer* m_pInitTimer = nullptr;
  QString m_sLastGotoInput;
  bool m_IsFittedOnce = false;
  // A program was opened while the window was closed: its map is built when it shows.
  bool m_IsInitPending = false;
  bool m_HasFocus = false;
  bool m_IsUpdating = false;
  // Mouse.
  QPoint m_PressPos;
  bool m_IsPressed = false;
  int m_PressScrollX = 0;
  double m_PressScrollY = 0;
  QPoint m_LastMousePos;
  U64 m_MouseLayoutPos = 0;
  double m_MouseOffsetY = 0;
  QElapsedTimer m_LastClick;
  qint64 m_NoTooltipBefore = 0;
  int m_PinchStartValue = 0;
  QPointF m_ZoomAnchor;
  bool m_KeepMousePoint = false;
};
