#pragma once
// The margin beside the text of the source, disassembly and instruction-trace
// windows: per visible row a marker icon (breakpoint, tracepoint, dot), a
// program-counter icon and, with execution counters on, a coverage band and
// the execution count of the row's code. The owner passes the rows' icons and
// code addresses; the side bar draws them, reports presses per row and shows
// an execution-profile tooltip. GUI thread only.

#include <QHash>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QWidget>

#include "base/Types.h"

class CTimer;
class QMainWindow;

enum SIDEBAR_ICONS : I32 {
  SIDEBAR_ICON_NONE = 0,
  SIDEBAR_ICON_BP = 1,
  SIDEBAR_ICON_BP_DISABLED = 2,
  SIDEBAR_ICON_BP_LARGE = 3,
  SIDEBAR_ICON_BP_LARGE_DISABLED = 4,
  SIDEBAR_ICON_TP = 5,
  SIDEBAR_ICON_TP_DISABLED = 6,
  SIDEBAR_ICON_TP_LARGE = 7,
  SIDEBAR_ICON_TP_LARGE_DISABLED = 8,
  SIDEBAR_ICON_DOT = 9,
  SIDEBAR_ICON_CALL_SITE = 10,
  SIDEBAR_ICON_PC = 11,
  SIDEBAR_ICON_TRACE_START = 12,
  SIDEBAR_ICON_TRACE_STOP = 13,
};

struct SIDEBAR_ADDR_RANGE {
  U64 Addr = 0;
  U64 Size = 0;
};

// What a row of a code window holds, from which its two icons are chosen.
struct SIDEBAR_ROW_MARKS {
  I32 BpState = 0;               // BP_STATES of the row's breakpoint
  bool IsFlagged = false;        // the breakpoint stands for a source breakpoint (large icon)
  bool HasAddrBpOnLine = false;  // a line row whose code holds an address breakpoint
  I32 TpState = 0;               // BP_STATES of the row's tracepoint
  bool IsStartTp = false;        // the tracepoint starts the trace (else it stops it)
  bool IsTpOfLine = false;       // an instruction of a source tracepoint's line (large icon, no mark)
  bool HasCode = false;
  bool IsInstRow = false;
  bool IsPc = false;
  bool IsCallSite = false;
};

// The marker icon: breakpoint, else tracepoint, else the dot of a row with code.
I32 SIDEBAR_GetMarkerIcon(const SIDEBAR_ROW_MARKS& Marks);
// The program-counter icon: the PC arrow (frame 0 selected) or the caller's arrow while
// halted, else the tracepoint's start or stop mark.
I32 SIDEBAR_GetPcIcon(const SIDEBAR_ROW_MARKS& Marks, bool IsHalted, bool IsFrame0Selected);

// The width of a counter column for Digits digits: the digits in groups of
// three with half a digit between groups and at both ends.
int SIDEBAR_GetCounterWidth(int Digits, int DigitWidth);

class CSideBar : public QWidget {
  Q_OBJECT

public:
  explicit CSideBar(QWidget* pParent);

  void Clear();
  void LoadIcons();
  void ScaleIcons(int Size);
  // Equally long lists of rows, marker icon ids and program-counter icon ids.
  void SetRowIcons(const QList<I32>& Rows, const QList<I32>& Markers, const QList<I32>& PCs);
  // Equally long lists of rows, first code addresses (-1 for none) and end addresses.
  void SetRowAddrs(const QList<I32>& Rows, const QList<U64>& Addrs, const QList<U64>& Ends);
  void SetFont(const QFont& Font);
  void UpdateWidth();
  void DrawIcon(int Id, int x, int y, QPainter* pPainter);
  QSize sizeHint() const override;

  // The counter digit count of the visible rows (1 to 17).
  int GetCounterDigits() const;
  int GetVisibleRowCount() const;
  bool IsGroupingRow(int Row) const;

  CTimer* pUpdateTimer = nullptr;
  CTimer* pToolTipDelayTimer = nullptr;
  QMainWindow* pOwnerWindow = nullptr;
  I32 RowHeight = 0;
  I32 DigitWidth = 0;
  I32 Width = 20;
  bool ShowExecCounters = false;
  bool ShowIcons = true;
  bool IsActive = false;
  bool IsDisassembly = false;  // the disassembly window's side bar
  U64 AddrRangeStart = 0;
  U64 AddrRangeSize = 0;
  QHash<I32, SIDEBAR_ADDR_RANGE> RowAddrRanges;
  QMap<I32, QPixmap> Icons;
  QMap<I32, QPixmap> ScaledIcons;
  QMap<I32, I32> MarkerIcons;
  QMap<I32, I32> PCIcons;

signals:
  void MouseClicked(int Row, int Button);
  void StateChanged();

public slots:
  void OnUpdateTimerTimeout();
  void OnToolTipDelayTimerTimeout();

protected:
  void mousePressEvent(QMouseEvent* pEvent) override;
  void mouseMoveEvent(QMouseEvent* pEvent) override;
  void leaveEvent(QEvent* pEvent) override;
  void paintEvent(QPaintEvent* pEvent) override;
};
