#pragma once
// The Timeline window: the traced execution as call levels over time. The
// work timer hands the trace store's PCs, newest first, to the call-trace
// engine in batches; every call record the engine rebuilds is a bar on the
// row of its call level, laid out by instruction count, cycles or time, with
// zoom, a cursor that follows and drives the other windows' instruction and
// time selections, time references and task switches. One instance per
// process.

#include <QHash>
#include <QPoint>
#include <QRectF>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "base/Types.h"
#include "gui/Window.h"
#include "views/trace/CallTrace.h"

class CTimer;
class QAction;
class QComboBox;
class QLabel;
class QScrollBar;
class QSlider;
class QMouseEvent;
class QToolBar;
class CTimelineWindow;

// What the RTOS plug-in layer tells the timeline about task switches. The
// plug-in library's record has room for 19 addresses; the script's list may
// be of any length. Null members answer nothing.
constexpr U32 TIMELINE_PLUGIN_MAX_ADDRS = 19;
struct TIMELINE_RTOS_HOOKS {
  // 0 with *pCount addresses in paAddrs (room for TIMELINE_PLUGIN_MAX_ADDRS).
  int (*pfGetContextSwitchInfo)(U32* pCount, U32* paAddrs) = nullptr;
  // 0 with the script's addresses.
  int (*pfGetScriptSwitchAddrs)(std::vector<U64>* paAddrs) = nullptr;
};
void TIMELINE_SetRtosHooks(const TIMELINE_RTOS_HOOKS& Hooks);
// Fills the task-switch record from the user's symbols, else from the RTOS plug-in (the
// engine's provider); the counts never pass the record's room.
void TIMELINE_FillSwitchAddrs(const QStringList& aSymbols, CALLTRACE_SWITCH_ADDRS* pAddrs);

class CTimelineCanvas : public QWidget {
  Q_OBJECT
 public:
  CTimelineCanvas(CTimelineWindow* pWindow, QWidget* pParent);

 protected:
  void paintEvent(QPaintEvent* pEvent) override;

 private:
  CTimelineWindow* m_pWindow;
};

class CTimelineWindow : public CWindow {
  Q_OBJECT
 public:
  static CTimelineWindow* GetInstance(QWidget* pParent = nullptr);
  static CTimelineWindow* FindInstance();

  QWidget* GetCanvas() const { return m_pCanvas; }
  QSlider* GetDivSlider() const { return m_pSlider; }
  U64 GetNumProcessed() const { return m_N; }
  U64 GetNumConsumed() const { return m_Consumed; }
  const QRectF& GetSceneRect() const { return m_Scene; }
  QRectF GetViewRect() const { return m_View; }
  double GetDivSize() const { return m_DivSize; }
  double GetUnitsPerPixel() const { return m_UnitsPerPixel; }
  double GetCursorX() const { return m_Scene.right() - m_CursorOffset; }
  // -1: the cursor moves; 1 ... 90: it stays at that percentage of the canvas width.
  int GetPinPercent() const { return m_PinPercent; }
  bool IsCursorPinned() const { return m_PinPercent > 0; }
  CALLTRACE_FRAME GetSelectedBlock() const { return m_Selected; }
  CALLTRACE_FRAME GetCursorBlock() const { return m_CursorBlock; }
  int GetTimeFormat() const { return m_TimeFormat; }
  // An information box beside the cursor, hover or reference line, as the last paint drew it.
  enum { kBoxCursor = 0, kBoxHover = 1, kBoxReference = 2 };
  struct INFO_BOX {
    int Kind = kBoxCursor;
    double x = 0;  // scene x of its line
    QStringList aLabels;
    QStringList aValues;
    QRectF Rect;
  };
  const std::vector<INFO_BOX>& GetInfoBoxes() const { return m_aInfoBoxes; }
  QRect GetSelectionRect() const { return m_SelectionRect; }
  bool HasSelectionRect() const;
  // The canvas columns of the task switches marked by the last paint.
  const std::vector<int>& GetSwitchMarks() const { return m_aSwitchMarks; }

  // The model (scene units follow the time format).
  double PositionToSceneX(double p) const;
  double SceneXToPosition(double x) const;
  double InstCountToUnits(double n) const;
  double SceneXToPixel(double x) const;
  double PixelToSceneX(double px) const;
  void SetCursor(double x, bool Scroll, bool Notify);
  I64 GetCursorInstIdx() const;
  void SetDivisionSize(U32 Offset);
  double ZoomAnchor(double* pOffset) const;
  void FitScale(double UnitsPerPixel);
  void SetTimeFormat(int Format);
  I64 FindBlockAt(int Level, double x, CALLTRACE_FRAME* pOut) const;
  I64 FindBlockAtPixel(QPoint Pt, CALLTRACE_FRAME* pOut) const;
  // The first record on the level from one scene unit after x to the scene's end; false when none.
  bool FindNextBlock(int Level, double x, CALLTRACE_FRAME* pOut) const;
  // The next (previous) call of the function after (before) scene x on any level; false when none.
  bool FindNextExecution(double x, I32 FuncIdx, CALLTRACE_FRAME* pOut) const;
  bool FindPrevExecution(double x, I32 FuncIdx, CALLTRACE_FRAME* pOut) const;
  void SelectBlock(const CALLTRACE_FRAME& b);
  void ClearSelection();
  void ToggleTimeRef();
  void GotoTimeRef();
  void UpdateGeometry();
  // Builds the call trace for the open program and starts reading the trace.
  void InitEngine();
  // The name of a function of the engine's function list; "<unknown>" for -1.
  QString GetFunctionName(I32 FuncIdx) const;
  // The rectangle of a record in canvas pixels.
  QRectF BlockRect(const CALLTRACE_FRAME& b) const;

  using CWindow::ScrollBy;
  using CWindow::Update;

 public slots:
  void Update(U64 NewPC, U8 StatusPC) override;
  void AddContextSwitchSymbol(QString Symbol);
  QStringList GetContextSwitchSymbols();
  void ScrollTo(double x);
  void ScrollTo(double x, double y);
  void ScrollBy(double x, double y);
  void ScrollToLeft() override;
  void ScrollToRight() override;
  void Clear() override;
  bool IsEmpty() override;
  bool IsEscapeKeyOpActive() override;
  void CancelOperation() override;
  QString GetStatusText() override;
  void Repaint() override;
  void SetPreference(int SysVarID, I64 Value) override;
  QString GetEmptyWindowText(DEBUG_STATES State) override;
  QString GetEmptyWindowButtonText(DEBUG_STATES State) override;

 protected slots:
  bool OnPaint(QWidget* pWidget) override;
  void OnWorkTimerTimeout();
  void OnSliderDivSizeValueChanged(int Value);
  void OnScrollBarValueChanged();
  void OnActionZoomInTriggered();
  void OnActionZoomOutTriggered();
  void OnActionFitWidthTriggered();
  void OnActionFitSelectionTriggered();
  void OnTooltipDelayTimeout();
  void OnActionGotoCursorTriggered();
  void OnActionGotoFuncStartTriggered();
  void OnActionGotoFuncEndTriggered();
  void OnActionGotoNextFuncTriggered();
  void OnActionGotoPrevFuncTriggered();
  void OnActionGotoNextExecTriggered();
  void OnActionGotoPrevExecTriggered();
  void OnActionToggleTimeRefTriggered();
  void OnActionClearAllTimeRefs();
  void OnActionGotoTimeRefTriggered();
  void OnActionTimeFormatTriggered(QAction* pAction);
  void OnComboBoxTSFormatValueChanged(int Value);
  void OnBacktraceSelectionChanged(I64 InstIdx) override;
  void OnTimeSelected(I64 TimeNS) override;
  void OnTimeReferencesChanged() override;
  void OnSysVarChanged(int VarID, I64 Value) override;
  void OnOpened() override;
  void OnVisibilityChanged(bool IsVisible) override;
  void OnProjectFileClosed(const QString& sFilePath) override;
  // A loaded snapshot's trace is fed from its start (its load cleared the view).
  void OnSessionFileLoaded() override;
  void OnContextMenuRequested(QPoint WindowPos) override;
  void OnCursorMenuActionTriggered(QAction* pAction);
  void OnEmptyWindowButtonClicked() override;
  void OnSizeChanged(int w, int h) override;
  void OnFocusChanged(bool HasFocus) override;

 public:
  void OnDeviceReadInstTraceDone(U32 Param, I32 NumRead, I32 IsEnd, I32 IsClear, void* paPCs, void* paTimestamps,
                                 I32 NumTimestamps) override;
  void OnDeviceResetDone(U64 PC, RESET_MODES Mode) override;
  void OnDeviceDisableInstTraceDone() override;
  void OnDeviceStartInstTraceDone() override;
  void OnDeviceStopInstTraceDone() override;
  void OnDeviceCapabilityChanged(int Capability, int Value) override;
  void OnDeviceDisconnectDone() override;

 protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

 private:
  friend class CTimelineCanvas;
  explicit CTimelineWindow(QWidget* pParent);
  void CreateForm();
  void BuildFunctionNames();
  void ResetView();
  void UpdateLayout(bool RecomputeScene);
  void UpdateScrollBars();
  void UpdateCursorBlock(double x);
  void SyncPinnedCursor();
  double PinPixel() const;
  QList<int> GetUserSettings() override;
  int GetUserSetting(const QString& sName) override;
  QString GetUserSettingName(int Setting) override;
  QString GetUserSettingValueStr(int Setting) override;
  bool SetUserSetting(const QString& sName, const QString& sValue) override;
  void KeepCursorVisible(double Margin, double Step);
  bool IsMoreTraceWanted();
  void RequestTrace();
  void OnKey(QKeyEvent* e);
  void OnWindowClicked(QMouseEvent* e);
  void OnMouseMoved(QMouseEvent* e);
  void OnMouseHover();
  void UpdateActions();
  void OnMouseButtonReleased(QMouseEvent* e);
  void OnScrollBarMouseReleased(QMouseEvent* e);
  void PaintTicks(QPainter& p, const CALLTRACE_FRAME& b, const QRectF& r, const QColor& Fill);
  void PaintBlocks(QPainter& p);
  void PaintBlock(QPainter& p, const CALLTRACE_FRAME& b, int Kind);
  void PaintContexts(QPainter& p);
  void PaintAxis(QPainter& p);
  void PaintLines(QPainter& p);
  QString TimeText(double x, bool Group) const;
  double RefSceneX(U64 k) const;
  bool GetHoverX(double* px) const;
  INFO_BOX MakeInfoBox(int Kind, double x, U64 RefIdx) const;
  void PaintInfoBox(QPainter& p, INFO_BOX b);
  QString BlockStats(const CALLTRACE_FRAME& b) const;
  void UpdateInfoText();
  bool IsCurrentFrameAtBottom() const;
  double RowBottomPixel(int RelLevel) const;

  CTimelineCanvas* m_pCanvas = nullptr;
  QScrollBar* m_pHScroll = nullptr;
  QScrollBar* m_pVScroll = nullptr;
  QSlider* m_pSlider = nullptr;
  QComboBox* m_pFormatCombo = nullptr;
  QLabel* m_pInfo = nullptr;
  CTimer* m_pWorkTimer = nullptr;
  CTimer* m_pTooltipTimer = nullptr;
  QAction* m_pActionZoomIn = nullptr;
  QAction* m_pActionZoomOut = nullptr;
  QAction* m_pActionFitWidth = nullptr;
  QAction* m_pActionFitSelection = nullptr;
  QAction* m_pActionGotoCursor = nullptr;
  QAction* m_pActionGotoFuncStart = nullptr;
  QAction* m_pActionGotoFuncEnd = nullptr;
  QAction* m_pActionGotoNextFunc = nullptr;
  QAction* m_pActionGotoPrevFunc = nullptr;
  QAction* m_pActionGotoNextExec = nullptr;
  QAction* m_pActionGotoPrevExec = nullptr;
  QAction* m_pActionToggleTimeRef = nullptr;
  QAction* m_pActionClearTimeRefs = nullptr;
  QAction* m_pActionGotoTimeRef = nullptr;

  U64 m_N = 0;
  U64 m_Consumed = 0;
  U64 m_LastTotal = ~0ull;
  bool m_IsResetPending = true;
  I32 m_LastReadCount = 1;
  std::vector<U64> m_aBatch;
  QStringList m_aSwitchSymbols;
  QHash<I32, QString> m_FuncNames;  // by function index

  int m_TimeFormat = 3;
  QRectF m_Scene;
  QRectF m_View;
  double m_DivSize = 1;
  double m_MajorTick = 4;
  int m_MinorTicks = 2;
  double m_UnitsPerPixel = 1.0 / 50;
  double m_RowHeight = 20;
  double m_RowUnits = 1.0 / 20;
  double m_AxisHeight = 1;
  double m_ScrollScale = 1;
  double m_CursorOffset = 0.5;
  int m_PinPercent = -1;
  CALLTRACE_FRAME m_Selected{};
  CALLTRACE_FRAME m_CursorBlock{};
  QPoint m_MousePos{-1, -1};
  QPoint m_PressPos{-1, -1};
  Qt::MouseButton m_PressButton = Qt::NoButton;
  QRect m_SelectionRect;  // the rubber band in canvas pixels
  int m_PressH = 0;
  int m_PressV = 0;
  bool m_IsPressed = false;
  bool m_IsDraggingCursor = false;
  bool m_IsSendingTime = false;
  std::vector<int> m_aSwitchMarks;
  std::vector<INFO_BOX> m_aInfoBoxes;
  bool m_IsMenuOpen = false;
};
