#pragma once
// The plot widget of the Data Graph and Power Graph windows: graphs of sampled
// values drawn as step lines over time, with a time ruler, a value axis, a
// legend, a cursor, an optional reference cursor, a hover line with value
// boxes, a rubber-band selection, zoom, fitting and scrolling. The hosting
// window adds graphs, appends samples to their series and asks whether a
// repaint is needed. Times are microseconds; the time axis starts at 0.

#include <QFrame>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTransform>

#include <vector>

#include "base/Types.h"
#include "views/graphs/GraphSeries.h"
#include "views/graphs/GraphTables.h"
#include "views/graphs/GraphWidgetForm.h"

class CComboBox;
class QAction;
class QComboBox;
class QContextMenuEvent;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QSlider;
class QTimer;
class QToolBar;
class QWheelEvent;
class QWidgetAction;

// The time of the stored sample that the hosting window's store finds for a
// time, by widget number.
typedef U64 (*GRAPH_SNAP_TIME_FN)(U64 Time, int WidgetNumber);

enum GRAPH_HEIGHT_FIT_MODES : I32 {
  GRAPH_HEIGHT_FIT_MANUAL = 1,
  GRAPH_HEIGHT_FIT_ONCE = 2,
  GRAPH_HEIGHT_FIT_AUTO = 3,
};

enum GRAPH_TIME_SCALE_MODES : int {
  GRAPH_MODE_FIXED = 0,
  GRAPH_MODE_CONTINUOUS = 1,
  GRAPH_MODE_FIT_WIDTH = 3,
};

enum GRAPH_STAT_KINDS : int {
  GRAPH_STAT_COUNT = 0,
  GRAPH_STAT_LAST_TIME = 1,
  GRAPH_STAT_LAST_VALUE = 2,
  GRAPH_STAT_MIN = 3,
  GRAPH_STAT_MAX = 4,
  GRAPH_STAT_AVERAGE = 5,
  GRAPH_STAT_CHANGES = 6,
  GRAPH_STAT_SMALLEST_CHANGE = 7,
  GRAPH_STAT_LARGEST_CHANGE = 8,
};

constexpr int GRAPH_SETTING_SAMPLING_FREQUENCY = 0;

struct GRAPH_VIEW {
  double ViewOffset = 0;
  double VerticalOffset = 0;
  double VisibleStart = 0;
  double VisibleEnd = 0;
  double VisibleBottom = 0;
  double VisibleTop = 0;
  double DataStart = 0;
  double DataEnd = 0;
  double AxisBottom = 0;
  double AxisTop = 0;
  double ValueRangeBottom = 0;
  double ValueRangeTop = 0;
  double FirstSampleTime = 0;
  double LastSampleTime = 0;
  double TimePerPixel = 0;
  double ValuePerPixel = 0;
  double HoverTime = 0;
  double RefCursorTime = GRAPH_UNSET_TIME;
  double CursorTime = 0;
  double TimeOffset = 0;
  double ValueTickStep = 0;
  double TimePerDivision = 0;
  U8 DrawPoints = 0;
  QList<int> GridRows;
  QString CommonUnit;
  I32 CursorPosition = -1;
  I32 LabelMargin = 0;
  I32 SliderValue = 0;
  I32 HeightFitMode = GRAPH_HEIGHT_FIT_AUTO;
  double ScrollScale = 1;
};

class CGraphWidget : public QFrame {
  Q_OBJECT

public:
  explicit CGraphWidget(QWidget* pParent = nullptr);
  ~CGraphWidget() override;

  // The widget of an instance number, null when there is none.
  static CGraphWidget* FindByNumber(int Number);
  int GetNumber() const { return m_Number; }

  void AddToolBarControls(QToolBar* pToolBar);
  void SetSamplingFrequencies(const QStringList& Texts, const QList<int>& Values);
  int GetSamplingFrequency() const;
  // Selects the entry of the rate (none when it is not offered). A new selection is
  // the user's choice, reported by SettingChanged (after asking while samples are
  // shown); with IsReported false it only shows the rate the window samples at.
  void SetSamplingFrequency(int Hz, bool IsReported = true);
  int GetTimePerDivision() const;
  void SetTimePerDivision(int Microseconds);
  void SetCursorPosition(int Percent);
  void AddGraph(const QString& sName, int TypeClass, int ValueType, const QString& sUnit);
  void RemoveGraph(int Index);
  void RemoveAllGraphs();
  void ResetView();
  double GetGraphStatistic(int Graph, int Kind) const;
  void SetCursorTime(double Time);
  void MoveCursor(double Time);
  void EnsureTimeVisible(double Time);
  void CenterOn(double Time, double Value);
  void ScrollTo(double Time);
  void SetPlotFont(const QFont& Font);
  bool IsRepaintNeeded();
  void RemoveMenuAction(QAction* pAction);
  bool HasNoData();
  // Repaints the canvas when the repaint check says so.
  void RepaintIfNeeded();
  void ClearRubberBand();

  int GetGraphCount() const { return static_cast<int>(m_aGraphs.size()); }
  GRAPH_SERIES* GetGraph(int n);
  GRAPH_VIEW& View() { return m_View; }
  const GRAPH_VIEW& View() const { return m_View; }
  QFrame* GetCanvas() const { return m_Ui.Canvas; }
  QFrame* GetLegend() const { return m_Ui.frameLegend; }
  QScrollBar* GetHScrollBar() const { return m_Ui.horizontalScrollBar; }
  QComboBox* GetTimeScaleBox() const { return m_pComboTimeScale; }
  QComboBox* GetClearEventBox() const { return m_pComboClearEvent; }
  QComboBox* GetSampleFreqBox() const;
  QSlider* GetTimeScaleSlider() const { return m_pSlider; }
  const Ui_GraphWidget& Form() const { return m_Ui; }
  int GetClearMode() const;
  int GetSelectedGraph() const { return m_SelectedGraph; }
  QRect GetRubberBand() const { return m_RubberBand; }
  void SetSnapFunction(GRAPH_SNAP_TIME_FN pf) { m_pfSnap = pf; }
  void SetStatusText(const QString& s) { m_sStatusText = s; }
  void SetValueDecimals(U64 n) { m_ValueDecimals = n; }
  void AddMenuAction(int Group, QAction* pAction);
  int GetTimeScaleMode() const;
  double GetTimePerPixel() const;
  QRect GetPlotRect() const;
  QRect GetRulerRect() const;
  double GetSamplePeriod() const;
  // The canvas x of a time and the time at a canvas x.
  double TimeToX(double Time) const;
  double XToTime(double x) const;
  int GetCursorX() const;
  QString FormatAxisValue(double Value) const;
  QString GetShowOnlyText() const;
  void Relayout();
  void UpdateView();
  // The canvas painted into an image of its size (what the paint event shows).
  QImage RenderPlot();

signals:
  void CursorMoved(double x);
  void MouseMoved(QPoint Pos);
  void SettingChanged(int Setting, int NewValue);

public slots:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  void OnSizeChanged(int w, int h);
  void OnScrollBarValueChanged();
  void OnScrollBarActionTriggered(int Action);
  void OnSliderTimeScaleValueChanged();
  void OnComboBoxSampleFreqIndexChanged();
  void OnComboBoxTimeScaleIndexChanged();
  void OnTimerTimeout();
  void OnTimeScaleMenuActionTriggered(QAction* pAction);
  void OnCursorMenuActionTriggered(QAction* pAction);
  void OnSampleFreqMenuActionTriggered(QAction* pAction);
  void OnClearEventMenuActionTriggered(QAction* pAction);
  void OnExpIndicatorClicked(int Index);
  bool OnPlotEvent(QEvent* pEvent);
  bool OnLegendEvent(QEvent* pEvent);
  void OnMouseButtonPressed(QMouseEvent* pEvent);
  void OnPlotButtonReleased(QMouseEvent* pEvent);
  void OnPlotClicked(QMouseEvent* pEvent);
  void OnPlotDoubleClicked(QMouseEvent* pEvent);
  void OnPlotMouseWheelScrolled(QWheelEvent* pEvent);
  void OnTimeScaleWheelStep(QWheelEvent* pEvent);
  void OnPlotMouseMoved(QMouseEvent* pEvent);
  void OnPlotMouseLeft(QMouseEvent* pEvent);
  void OnLegendMouseEntered();
  void OnLegendMouseLeft();
  void OnCursorHandleClicked();
  void OnLegendClicked(QMouseEvent* pEvent);
  void OnLegendCheckboxClicked(int Index);
  void OnLegendIconClicked(int Index);
  void OnLegendItemClicked(int Index);
  void OnLegendKeyPressed(QKeyEvent* pEvent);
  bool OnKeyPressed(QKeyEvent* pEvent);
  void OnArrowKeyPressed(QKeyEvent* pEvent);
  void OnHomeEndKeyPressed(QKeyEvent* pEvent);
  void OnPageKeyPressed(QKeyEvent* pEvent);
  void OnActionGotoCursorTriggered();
  void OnActionDrawPointsTriggered();
  void OnActionGotoTimeTriggered();
  void OnActionClearDataTriggered();
  void OnActionHideAllTriggered();
  void OnActionShowAllTriggered();
  void OnActionShowGraphTriggered();
  void OnActionSetColorTriggered();
  void OnActionResetColorsTriggered();
  void OnActionZoomInTriggered();
  void OnActionZoomOutTriggered();
  void OnActionFitSelectionTriggered();
  void OnActionFitWidthTriggered();
  void OnActionFitHeightTriggered();
  void OnActionAutoFitHeightTriggered();
  void OnPlotContextMenuRequested(QContextMenuEvent* pEvent);
  void OnLegendContextMenuRequested(QContextMenuEvent* pEvent);

public:
  // Moves the view to a typed time (the Go To Time dialog's text).
  void GotoTimeText(const QString& sText);

protected:
  void showEvent(QShowEvent* pEvent) override;

private:
  // Scaling and scrolling
  void GetDataTimeRange(double* pStart, double* pEnd) const;
  double GetFitWidthScale() const;
  double GetDivisionTime() const;
  void GetValueRange(double* pBottom, double* pTop) const;
  void UpdateValueAxis();
  QList<int> GetGridRows() const;
  void UpdateTransforms();
  double GetScrollRange() const;
  int TimeToScrollPos(double Time) const;
  double ScrollPosToTime(int Pos) const;
  void UpdateScrollBars();
  void FollowData();
  void KeepPinnedCursorInData();
  void UpdateHoverTime();
  QPointF GetZoomAnchor(double* pOffset);
  void ZoomKeepingAnchor();
  void SetScrollValue(int Pos);
  // Painting
  void PaintPlot(QPainter* p);
  void PaintGrid(QPainter* p);
  void PaintValueLabels(QPainter* p);
  void PaintRulerBackground(QPainter* p);
  void PaintTimeRuler(QPainter* p);
  void PaintGraphs(QPainter* p);
  void PaintGraphPoints(QPainter* p);
  void PaintCursor(QPainter* p, bool WithLabel);
  void PaintHover(QPainter* p, bool WithLabel);
  void PaintReferenceCursor(QPainter* p);
  void PaintGraphMarkers(QPainter* p);
  void PaintValueBoxes(QPainter* p);
  void PaintStatusText(QPainter* p);
  void PaintLegend();
  void UpdateValueBoxTexts();
  void LayoutValueBoxes();
  QRect GetValueBoxRect(int Graph, bool* pIsRight);
  QRect GetGraphMarkerRect(int Graph) const;
  double GetValueNear(const GRAPH_SERIES* p, double Time) const;
  QColor GetGraphColor(int Graph) const;
  QColor GetAutoColor(int Graph) const;
  bool IsHoverShown() const;
  int GetHoverX() const;
  int GetLegendWidth() const;
  int GetLegendHeight() const;
  QColor GetLegendTitleColor() const;
  QString GetCommonUnit() const;
  void UpdateLegendGeometry();
  // Interaction
  bool IsOnCursorHandle() const;
  bool IsOverLegend(const QPoint& GlobalPos) const;
  void DragCursor(const QPoint& Pos);
  void DragPan(const QPoint& GlobalPos);
  void DragRubberBand(const QPoint& Pos);
  void DragLegend(const QPoint& GlobalPos);
  void MoveLegend(QPoint Pos);
  void RepositionLegend();
  void SetCanvasCursor(Qt::CursorShape Shape);
  void UpdateShowOnlyText();
  void ShowTimeScaleSlider();
  void FitToolBar();
  void SetComboGroupShown(bool IsShown);
  void UpdateToolBarTabOrder();
  QRect GetLegendCheckRect(int Row) const;
  QRect GetLegendRowRect(int Row) const;
  bool IsValidGraph(int n) const;
  void SelectTimeScale(int Index);

  Ui_GraphWidget m_Ui;
  int m_Number = 0;
  std::vector<GRAPH_SERIES> m_aGraphs;
  GRAPH_VIEW m_View;
  U32 m_LineHeight = 5;
  U32 m_DigitWidth = 5;
  bool m_aLegendEdges[4] = {true, false, false, true};  // top, bottom, left, right
  bool m_IsLegendDragged = false;
  QPoint m_LegendDragMouse;
  QPoint m_LegendDragPos;
  bool m_IsCursorDragged = false;
  QPointF m_DragRef;
  bool m_IsFollowing = false;
  double m_PrevDataDuration = 0;
  GRAPH_SNAP_TIME_FN m_pfSnap = nullptr;
  // The state of the last paint, for the repaint check.
  double m_PaintedCursorTime = -1;
  double m_PaintedHoverTime = 0;
  QPoint m_PaintedMouse{-1000000, -1000000};
  GRAPH_VIEW m_PaintedView;
  bool m_HasPaintedView = false;
  int m_SelectedGraph = -1;
  U64 m_ValueDecimals = 0;
  int m_PressedButton = 0;
  QPoint m_PressPos;
  bool m_IsMenuOpen = false;
  bool m_IsUserScrolled = false;
  QString m_sStatusText;
  QList<int> m_aSampleFreqs;
  // The sampling-frequency entry last chosen: a declined change goes back to it.
  int m_SampleFreqIndex = -1;
  QRect m_RubberBand{0, 0, -1, -1};
  QTransform m_DataToCanvas;
  QTransform m_CanvasToData;
  QMap<int, QList<QAction*>> m_MenuActions;
  // The controls placed in the hosting window's tool bar belong to it once placed.
  QPointer<QComboBox> m_pComboTimeScale;
  QPointer<CComboBox> m_pComboSampleFreq;
  QPointer<QComboBox> m_pComboClearEvent;
  QPointer<QFrame> m_pGroupFrame;
  QWidgetAction* m_pGroupAction = nullptr;
  QToolBar* m_pToolBar = nullptr;
  QAction* m_pSliderAction = nullptr;
  QTimer* m_pScrollTimer = nullptr;
  QPointer<QSlider> m_pSlider;
};

// Sends a wheel event on to a target in steps of 120 units.
void GUI_ForwardWheelEvent(QWheelEvent* pEvent, QObject* pTarget);
