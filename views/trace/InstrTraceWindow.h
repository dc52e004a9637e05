#pragma once
// The Instruction Trace window: reads the probe's instruction trace into the
// trace store and lists the executed instructions, newest at the bottom, in
// one collapsible block per visit of a function, with timestamps, time
// references, source labels, navigation and CSV export. One instance per
// process.
//
// Entry index 0 is the current PC of the halted target; entry k >= 1 is
// store index k - 1 (store index 0 is the newest traced instruction).

#include <QPoint>
#include <QString>
#include <QWidget>
#include <vector>

#include "base/Types.h"
#include "debuginfo/ElfTypes.h"
#include "gui/Window.h"
#include "target/DeviceTypes.h"
#include "views/trace/InstrTraceStore.h"

class CSideBar;
class CTimer;
class QAction;
class QScrollBar;
class QFrame;
class CInstrTraceWindow;

// One run of consecutive entries in one function (newest PC first).
struct CFuncBlock {
  ELF_SYM_HANDLE hFunc = 0;
  U8 IsExpanded = 1;
  I32 FirstEntryIdx = 0;
  I64 yOffset = 0;
  std::vector<U64> PCs;
};

// A source line's label beside the rows that ran it: the row it is written in, its text,
// its x in the content (before horizontal scrolling) and the canvas y where its rows begin.
struct CSourceLabel {
  int Row = 0;
  QString Text;
  int x = 0;
  int y = 0;
};

// A place in the block list: row -1 is the block's header; {-1, -1} is none.
struct CItem {
  I32 Block = -1;
  I32 Row = -1;
  bool operator==(const CItem& o) const { return Block == o.Block && Row == o.Row; }
  bool operator!=(const CItem& o) const { return !(*this == o); }
};

class CInstrTraceCanvas : public QWidget {
  Q_OBJECT
 public:
  CInstrTraceCanvas(CInstrTraceWindow* pWindow, QWidget* pParent);

 protected:
  void paintEvent(QPaintEvent* pEvent) override;

 private:
  CInstrTraceWindow* m_pWindow;
};

class CInstrTraceWindow : public CWindow {
  Q_OBJECT
 public:
  static CInstrTraceWindow* GetInstance(QWidget* pParent = nullptr);
  static CInstrTraceWindow* FindInstance();
  ~CInstrTraceWindow() override;

  const std::vector<CFuncBlock>& GetBlocks() const { return m_aBlocks; }
  I64 GetEntryCount() const { return m_EntryCount; }
  CItem GetSelection() const { return m_Selection; }
  QWidget* GetCanvas() const { return m_pCanvas; }
  QScrollBar* GetVerticalScrollBar() const { return m_pVScroll; }
  // Canvas rectangle of an item (the header or the row); empty for none.
  QRect GetItemRect(CItem Item) const;
  CItem GetItemAt(QPoint CanvasPos) const;
  CItem GetItemOfEntry(I64 InstIdx) const;
  // The source labels that the last paint placed in a block (none when it painted no rows of it).
  std::vector<CSourceLabel> GetPaintedLabels(int Block) const;
  // The selected entry index; -1 without selection.
  I64 GetSelectedEntry() const;
  // The row text of a PC that is no address, with the hexadecimal block separator.
  static QString GetUnknownPCText();
  // The timestamp column's width in characters as the last paint laid it out (0: none).
  int GetTimeColumnWidth() const { return m_TimeWidth; }
  // Whether the store has reached the Timeline window's wants or the view's.
  bool IsMoreDataWanted();
  // The timeline registers whether it is open, so reads go on for it while this window is hidden.
  static void SetTimelineOpenQuery(bool (*pfIsOpen)());

  using CWindow::ScrollBy;

 public slots:
  void Update(U64 NewPC, U8 StatusPC) override;
  void Init();
  void Clear() override;
  void Reset();
  void Repaint() override;
  void RepaintDirect();
  void RepaintIfRequired();
  void ClearData();
  void ReadData();
  void ReadDataUntil(U64 InstCnt);
  void StartPeriodicReads();
  void UnselectAll();
  void ExpandAll() override;
  void CollapseAll() override;
  void AddActions();
  void AddSimpleInstTraceData1(U32 Cnt, U64* paPCs);
  int AddSimpleInstTraceData2(U32 Cnt, U64* paPCs);
  void SetFont(int FontID, QFont& Font) override;
  void ScrollTo(int x, int y);
  void ScrollBy(int dx, int dy) override;
  void ScrollToItem(CItem Item, int NumRowsMargin = 0);
  void ScrollToItemAsync(CItem Item, int NumRowsMargin = 0);
  void ScrollToAsync(int x, int y);
  void SelectItem(CItem Item);
  void SelectAndScrollToInst(I64 InstIdx);
  void SelectNextItem();
  void SelectPrevItem();
  void SelectLastInstr(int FuncIdx);
  void SelectFirstInstr(int FuncIdx);
  QString GetTimeStampDisplayStr(I64 InstIdx, bool AllowBlockSep, U32& Flags);
  QString GetStatusText() override;
  QString GetEmptyWindowText(DEBUG_STATES State) override;
  QString GetEmptyWindowButtonText(DEBUG_STATES State) override;
  QPoint GetContextMenuPos(QContextMenuEvent* pEvent) override;
  void ShowContextMenu(QPoint WindowPos) override;
  QList<int> GetUserSettings() override;
  int GetUserSetting(const QString& sName) override;
  QString GetUserSettingName(int Setting) override;
  QString GetUserSettingValueStr(int Setting) override;
  bool SetUserSetting(const QString& sName, const QString& sValue) override;
  bool IsEmpty() override;
  void ExpandBlock(int FuncIdx);
  void CollapseBlock(int FuncIdx);

 private slots:
  bool OnPaint(QWidget* pWidget) override;
  void OnKeyPressed(QKeyEvent* pEvent);
  void OnMouseButtonClicked(QMouseEvent* pEvent, bool DoubleClick);
  void OnMouseMoved(QMouseEvent* pEvent);
  bool OnFuncHeaderClicked(int FuncIdx, QMouseEvent* pEvent);
  void OnWheelEvent(QWheelEvent* pEvent);
  void OnScrollBarActionTriggered(int Action);
  void OnScrollBarValueChanged();
  void OnActionSelectLastInstrTriggered();
  void OnActionSelectFirstInstrTriggered();
  void OnActionExportCSVTriggered();
  void OnActionShowInstEncodingsTriggered();
  void OnActionToggleTimeRefTriggered();
  void OnActionClearAllTimeRefs();
  void OnActionGotoTimeRefTriggered();
  void OnActionTimestampFormatTriggered(QAction* pAction);
  void OnBacktraceSelectionChanged(I64 InstIdx) override;
  void OnContextMenuRequested(QPoint WindowPos) override;
  void OnGuiInitComplete() override;
  void OnVisibilityChanged(bool Visible) override;
  void OnReadTimerTimeout();
  void OnWorkTimerTimeout();
  void OnEmptyWindowButtonClicked() override;
  void OnSessionFileLoaded() override;
  void OnSysVarChanged(int VarID, I64 Value) override;
  void OnTimeReferencesChanged() override;

 public:
  // Device events.
  void OnDeviceReadInstTraceDone(U32 Param, I32 NumRead, I32 IsEnd, I32 IsClear, void* paPCs, void* paTimestamps,
                                 I32 NumTimestamps) override;
  void OnDeviceReadInstTraceFailed(U32 Param) override;
  void OnDeviceStartInstTraceDone() override;
  void OnDeviceStartInstTraceFailed() override;
  void OnDeviceStopInstTraceDone() override;
  void OnDeviceEnableInstTraceDone() override;
  void OnDeviceDisableInstTraceDone() override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceHaltDone(U64 PC, HALT_REASONS Reason) override;
  void OnDeviceResetDone(U64 PC, RESET_MODES Mode) override;
  void OnJobEvent(DEVICE_JOB* pJob) override;
  void OnDeviceStepped(U64 PC) override;
  void OnDeviceBPStateChanged() override;
  void OnDeviceTPStateChanged() override;

 protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  void contextMenuEvent(QContextMenuEvent* pEvent) override;

 private:
  friend class CInstrTraceCanvas;
  explicit CInstrTraceWindow(QWidget* pParent);
  void CreateForm();
  void EndBacktracePosition();
  void DropRows();
  // Whether the window builds its rows from the store: while it is in view, and while an
  // export waits for rows, out of view once the trace of the current halt has been read.
  bool TakesRows();
  void UpdateBlockOffsets(int First, int End, I64 Delta);
  I64 BlockHeight(const CFuncBlock& b) const;
  int FindBlock(I64 Value, bool ByEntryIdx) const;
  int BlockBottom(int Block) const;  // canvas y of the block's bottom edge
  void UpdateScrollBars();
  void ComputeMetrics();
  void PaintBlock(QPainter& p, int Block, int TimeWidth);
  void PaintHeader(QPainter& p, int Block, const QRect& r);
  QString SourceLabel(const CFuncBlock& b, int Row) const;
  void PaintSourceLabels(QPainter& p, int Block, std::vector<CSourceLabel>& aLabels);
  int TimeColumnWidth(I64 EntryA, I64 EntryB);
  double DisplayedTime(I64 StoreIdx, U32* pFlags);
  void CommitPendingRead();
  void DropReadsInFlight();
  static void LogTimestamps(const TRILO_STRACE_TIMESTAMP_INFO* paRecords, I32 NumRecords);
  bool IsTimelineOpen() const;
  void SetBlockExpanded(int Block, bool Expanded);
  void UpdateActions();
  // The margin icon of an instruction's breakpoint or tracepoint; false when it has none.
  bool PaintRowIcon(QPainter& p, U64 PC, int x, int RowTop);
  bool HasRowIcon(U64 PC) const;

  CInstrTraceCanvas* m_pCanvas = nullptr;
  CSideBar* m_pIconCache = nullptr;  // hidden: only its scaled margin icons are used
  std::vector<TP> m_aPaintTracepoints;  // the tracepoints as the current paint found them
  QScrollBar* m_pVScroll = nullptr;
  QScrollBar* m_pHScroll = nullptr;
  QFrame* m_pSpacer = nullptr;
  CTimer* m_pReadTimer = nullptr;
  CTimer* m_pWorkTimer = nullptr;
  QAction* m_pActionGotoLastInstr = nullptr;
  QAction* m_pActionGotoFirstInstr = nullptr;
  QAction* m_pActionCollapseAll = nullptr;
  QAction* m_pActionExpandAll = nullptr;
  QAction* m_pActionShowInstEnc = nullptr;
  QAction* m_pActionToggleTimeRef = nullptr;
  QAction* m_pActionClearTimeRefs = nullptr;
  QAction* m_pActionGotoTimeRef = nullptr;

  std::vector<CFuncBlock> m_aBlocks;
  I64 m_EntryCount = 0;
  I32 m_LastReadCount = 0;
  U64 m_ReadTarget = 0;
  // An export of a window out of view waits for a read of the probe's trace: the store may
  // still hold the trace of an earlier halt, which no read replaced while nobody looked.
  bool m_IsAwaitingRead = false;
  bool m_IsResetPending = false;
  bool m_IsCollapseNew = false;
  bool m_IsStartFailureReported = false;
  std::vector<U64> m_aBatch;
  // The probe hands out one halt's trace oldest first, in several reads;
  // they are gathered here and stored newest first once the last one came.
  std::vector<U64> m_aPendingPCs;
  std::vector<TRILO_STRACE_TIMESTAMP_INFO> m_aPendingStamps;
  // Reads posted before this job number answer with the trace of before the last clear.
  U64 m_FirstCurrentReadSeqNo = 0;

  CItem m_Selection;
  bool m_IsDirectionUp = true;
  bool m_HasPagePoint = false;
  QPoint m_PagePoint;
  bool m_HasPendingItemScroll = false;
  CItem m_PendingItem;
  int m_PendingMargin = 0;
  bool m_HasPendingScroll = false;
  QPoint m_PendingScroll;

  int m_R = 14;   // row height
  int m_CW = 7;   // character width
  int m_H = 17;   // header height
  int m_ContentWidth = 0;
  I64 m_ContentHeight = -1;
  int m_PinnedBlock = -1;
  int m_TimeWidth = 0;
  std::vector<std::pair<int, std::vector<CSourceLabel>>> m_aPaintedLabels;  // per painted block  // the timestamp column of the last paint, in characters

  struct REPAINT_CACHE {
    int v = -1, h = -1;
    CItem Sel;
    QRect Canvas;
    I64 Extent = -2;
    size_t NumBlocks = 0;
    I64 EntryCount = -1;
    U64 NumRefs = ~0ull;
    bool IsBacktrace = false;
    bool operator==(const REPAINT_CACHE& o) const {
      return v == o.v && h == o.h && Sel == o.Sel && Canvas == o.Canvas && Extent == o.Extent &&
             NumBlocks == o.NumBlocks && EntryCount == o.EntryCount && NumRefs == o.NumRefs &&
             IsBacktrace == o.IsBacktrace;
    }
  } m_Cache;
};
