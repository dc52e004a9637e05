// The margin widget of the code windows.
#include "views/source/SideBar.h"

#include <QCursor>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "base/NumberFormat.h"
#include "base/Timer.h"
#include "debuginfo/LineQueries.h"
#include "gui/GuiUtil.h"
#include "gui/Theme.h"
#include "gui/ToolTip.h"
#include "target/DeviceTypes.h"
#include "views/profile/CodeAnalysis.h"

namespace {

// Id is the key shared by Icons, ScaledIcons and the values in MarkerIcons and PCIcons, so a row's
// icon is looked up by this number alone.
struct ICON_DESC {
  I32 Id;
  const char* sFile;
};

// The ids fall into ranges that paintEvent tests: 1 to 9 as markers, 10 to 13 as PC icons. An
// entry added outside them would be loaded and scaled but not painted.
const ICON_DESC kIcons[] = {
    {1, "breakpoint-11.png"},  {2, "breakpoint-clear-11.png"},    {3, "breakpoint-17.png"},
    {4, "breakpoint-disabled-17.png"}, {5, "tracepoint-12.png"},  {6, "tracepoint-disabled-12.png"},
    {7, "tracepoint-17.png"},  {8, "tracepoint-disabled-16.png"}, {9, "grey-dot-17.png"},
    {10, "arrow-pc-yellow-12.png"}, {11, "arrow-pc-12.png"},      {12, "play-12.png"},
    {13, "stop-12.png"},
};

// Gives the edge length to use for an icon when n is asked for. Near certain sizes it snaps to a
// fixed one, so that ScaleIcons can use a pixmap of that width unscaled. For n = 10, id 12 gives
// 12, id 5 gives 11 and id 1 stays at 10.
int ScaledSize(I32 Id, int n) {
  if (Id == 12 || Id == 13) {
    return (n >= 9 && n <= 11) ? 12 : n;
  }
  if (Id >= 5 && Id <= 8) {
    return (n == 9 || n == 10) ? 11 : n;
  }
  return (n >= 12 && n <= 16) ? 12 : n;
}

int RoundHalfAway(double v) { return static_cast<int>(std::lround(v)); }

// The total of fetch counts at the last tick and the repaint countdown, shared by all side bars.
U64 s_LastTotal = 0;
int s_Countdown = 0;

}  // namespace

// The order of the tests is the priority: the row's own breakpoint state, then an address
// breakpoint on the line, then a tracepoint, then the plain code dot. IsFlagged and IsTpOfLine
// only choose the large variant.
I32 SIDEBAR_GetMarkerIcon(const SIDEBAR_ROW_MARKS& m) {
  if (m.BpState == BP_STATE_ON) return m.IsFlagged ? SIDEBAR_ICON_BP_LARGE : SIDEBAR_ICON_BP;
  if (m.BpState == BP_STATE_DISABLED) return m.IsFlagged ? SIDEBAR_ICON_BP_LARGE_DISABLED : SIDEBAR_ICON_BP_DISABLED;
  if (m.HasAddrBpOnLine) return SIDEBAR_ICON_BP_LARGE;
  if (m.TpState == BP_STATE_ON) return m.IsTpOfLine ? SIDEBAR_ICON_TP_LARGE : SIDEBAR_ICON_TP;
  if (m.TpState == BP_STATE_DISABLED) return m.IsTpOfLine ? SIDEBAR_ICON_TP_LARGE_DISABLED : SIDEBAR_ICON_TP_DISABLED;
  return m.HasCode ? SIDEBAR_ICON_DOT : SIDEBAR_ICON_NONE;
}

// The PC wins over a call site, and both need a halted target. With another frame selected, a PC
// row falls through to the call site test. Tracepoint arrows come last, and a disabled tracepoint
// still gets one.
I32 SIDEBAR_GetPcIcon(const SIDEBAR_ROW_MARKS& m, bool IsHalted, bool IsFrame0Selected) {
  if (IsHalted && m.IsPc && IsFrame0Selected) return SIDEBAR_ICON_PC;
  if (IsHalted && m.IsCallSite) return SIDEBAR_ICON_CALL_SITE;
  if (m.TpState == BP_STATE_OFF || m.IsTpOfLine) return SIDEBAR_ICON_NONE;
  return m.IsStartTp ? SIDEBAR_ICON_TRACE_START : SIDEBAR_ICON_TRACE_STOP;
}

// Adds half a digit of space for each gap between groups of three and for each of the two margins.
// With 7 digits of width 8 that is 56 + (2 + 2) * 4 = 72.
int SIDEBAR_GetCounterWidth(int Digits, int DigitWidth) {
  return Digits * DigitWidth + ((Digits - 1) / 3 + 2) * (DigitWidth / 2);
}

CSideBar::CSideBar(QWidget* pParent) : QWidget(pParent) {
  // Qt no longer erases the background with this set, so paintEvent has to fill the whole widget
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, move events arrive only while a button is held, and hovering would not start
  // the tool tip delay.
  setMouseTracking(true);
  for (QWidget* w = pParent; w; w = w->parentWidget()) {
    if (auto* pMain = qobject_cast<QMainWindow*>(w)) {
      pOwnerWindow = pMain;
      break;
    }
  }
  SetFont(GUI_GetFont(FONT_APP_MONO));
  LoadIcons();
  pUpdateTimer = new CTimer(this);
  pUpdateTimer->setInterval(200);
  connect(pUpdateTimer, &QTimer::timeout, this, &CSideBar::OnUpdateTimerTimeout);
  pToolTipDelayTimer = new CTimer(this);
  pToolTipDelayTimer->setInterval(250);
  pToolTipDelayTimer->setSingleShot(true);
  connect(pToolTipDelayTimer, &QTimer::timeout, this, &CSideBar::OnToolTipDelayTimerTimeout);
}

// An AddrRangeSize of zero also makes paintEvent skip the bands and counters.
void CSideBar::Clear() {
  MarkerIcons.clear();
  RowAddrRanges.clear();
  AddrRangeStart = 0;
  AddrRangeSize = 0;
  update();
}

// Painting reads only ScaledIcons, so ScaleIcons has to run after this before the new pixmaps show
// up. IsActive goes into the lookup, so a change of it needs a reload.
void CSideBar::LoadIcons() {
  Icons.clear();
  for (const ICON_DESC& d : kIcons) {
    Icons.insert(d.Id, GUI_GetPixmap(QString::fromLatin1(d.sFile), IsActive));
  }
}

// Scales from the loaded pixmaps, not from the last scaled set, so repeated size changes don't add
// up blur. Icons that can't be scaled are stored as null pixmaps, which the drawing code skips.
void CSideBar::ScaleIcons(int Size) {
  ScaledIcons.clear();
  for (auto It = Icons.cbegin(); It != Icons.cend(); ++It) {
    const int s = ScaledSize(It.key(), Size);
    if (It.value().isNull() || s <= 0) {
      ScaledIcons.insert(It.key(), QPixmap());
    } else if (It.value().width() == s) {
      ScaledIcons.insert(It.key(), It.value());
    } else {
      ScaledIcons.insert(It.key(), It.value().scaled(s, s, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
  }
}

// The three lists run in parallel, one entry per row. If their lengths differ, both maps stay
// empty.
void CSideBar::SetRowIcons(const QList<I32>& Rows, const QList<I32>& Markers, const QList<I32>& PCs) {
  MarkerIcons.clear();
  PCIcons.clear();
  if (Rows.size() != Markers.size() || Rows.size() != PCs.size()) {
    return;
  }
  for (qsizetype i = 0; i < Rows.size(); ++i) {
    MarkerIcons.insert(Rows[i], Markers[i]);
    PCIcons.insert(Rows[i], PCs[i]);
  }
  update();
}

// Lists of different length leave the previous ranges untouched. Otherwise this rebuilds the row
// map and the span from the lowest start to the highest end.
void CSideBar::SetRowAddrs(const QList<I32>& Rows, const QList<U64>& Addrs, const QList<U64>& Ends) {
  if (Rows.size() != Addrs.size() || Rows.size() != Ends.size()) {
    return;
  }
  AddrRangeStart = 0;
  AddrRangeSize = 0;
  RowAddrRanges.clear();
  RowAddrRanges.reserve(Rows.size() * 4 / 3);
  bool First = true;
  U64 SpanEnd = 0;
  for (qsizetype i = 0; i < Rows.size(); ++i) {
    const U64 a = Addrs[i];
    // All bits set marks a row without an address.
    if (a == ~0ull) {
      continue;
    }
    const U64 Size = Ends[i] > a ? Ends[i] - a : 0;
    if (a == 0 && Size == 0) {
      continue;
    }
    RowAddrRanges.insert(Rows[i], {a, Size});
    const U64 End = CAddrRange{a, Size}.End();
    // The first range has to set the start directly: a minimum taken against the initial 0 would
    // stay at 0.
    if (First) {
      AddrRangeStart = a;
      SpanEnd = End;
      First = false;
    } else {
      AddrRangeStart = std::min(AddrRangeStart, a);
      SpanEnd = std::max(SpanEnd, End);
    }
    AddrRangeSize = SpanEnd - AddrRangeStart;
    if (AddrRangeSize == 0) {
      AddrRangeSize = 1;  // a range of instruction rows still has code
    }
  }
  update();
}

void CSideBar::SetFont(const QFont& Font) {
  setFont(Font);
  DigitWidth = QFontMetrics(Font).horizontalAdvance(QLatin1Char('0'));
}

// The extra row covers a partly visible one at the bottom: height 100 with rows of 15 gives 6 + 1
// = 7. A row height of 0 gives no rows and avoids the division.
int CSideBar::GetVisibleRowCount() const { return RowHeight > 0 ? height() / RowHeight + 1 : 0; }

// The meaning depends on the view: in disassembly a row without an address, in source a row whose
// range isn't empty.
bool CSideBar::IsGroupingRow(int Row) const {
  auto It = RowAddrRanges.constFind(Row);
  if (IsDisassembly) {
    return It == RowAddrRanges.cend();
  }
  return It != RowAddrRanges.cend() && It->Size > 0;
}

int CSideBar::GetCounterDigits() const {
  int Digits = 0;
  const int n = GetVisibleRowCount();
  for (int r = 0; r < n; ++r) {
    auto It = RowAddrRanges.constFind(r);
    if (It == RowAddrRanges.cend() || It->Addr == ~0ull) {
      continue;
    }
    const U64 Count = ANALYSIS_GetExecCount(It->Addr & 0xFFFFFFFFull);
    // Zero is handled apart because its logarithm isn't finite. A count of 12345 has a logarithm
    // of about 4.09, so 4 + 1 = 5 digits.
    const int d = Count > 0 ? static_cast<int>(std::floor(std::log10(static_cast<float>(Count)))) + 1 : 1;
    Digits = std::max(Digits, d);
  }
  return std::clamp(Digits == 0 ? 1 : Digits, 1, 17);
}

// Runs at the start of each paint, because the digits needed depend on the counts of the rows now
// visible.
void CSideBar::UpdateWidth() {
  int w = ShowIcons ? RowHeight + 1 : 0;
  if (ShowExecCounters) {
    w += SIDEBAR_GetCounterWidth(GetCounterDigits(), DigitWidth);
  }
  Width = w;
  setFixedWidth(w);
}

void CSideBar::DrawIcon(int Id, int x, int y, QPainter* pPainter) {
  const QPixmap Pix = ScaledIcons.value(Id);
  if (pPainter && !Pix.isNull()) {
    pPainter->drawPixmap(x, y, Pix);
  }
}

QSize CSideBar::sizeHint() const { return QSize(Width, 1000000); }

void CSideBar::mousePressEvent(QMouseEvent* pEvent) {
  const int Row = RowHeight > 0 ? static_cast<int>(pEvent->position().y()) / RowHeight : 0;
  emit MouseClicked(Row, static_cast<int>(pEvent->button()));
}

// Each move restarts the single-shot timer, so the tip appears only after the mouse has rested for
// the full delay.
void CSideBar::mouseMoveEvent(QMouseEvent*) { pToolTipDelayTimer->start(); }

void CSideBar::leaveEvent(QEvent*) { CToolTip::GetInstance()->Dismiss(); }

void CSideBar::paintEvent(QPaintEvent*) {
  UpdateWidth();
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Base));
  const int IconCol = ShowIcons ? RowHeight + 1 : 0;
  const int Rows = GetVisibleRowCount();
  if (ShowExecCounters) {
    p.fillRect(QRect(IconCol, 0, Width - IconCol, height()), GUI_GetBlendedBaseColor().lighter(106));
    if (AddrRangeSize != 0) {
      for (int r = 0; r < Rows; ++r) {
        const QRect Row(0, r * RowHeight, Width, RowHeight);
        const bool Grouping = IsGroupingRow(r);
        auto It = RowAddrRanges.constFind(r);
        QColor Band;
        bool HasCounter = false;
        if (IsDisassembly && Grouping) {
          Band = GUI_ShiftColor(palette().color(QPalette::Base), 15);
        } else if (It != RowAddrRanges.cend()) {
          Band = QColor::fromRgba(ANALYSIS_GetCoverageColor(It->Addr, It->Addr + It->Size));
          HasCounter = true;
        } else {
          continue;
        }
        // Opaque black stands for no band, so the background filled above stays visible.
        if (Band.rgba() != qRgba(0, 0, 0, 255)) {
          p.fillRect(Row, Band);
        }
        if (HasCounter) {
          QColor c = GUI_GetTextColor(false);
          if (Grouping) {
            c = c.lighter(110);
          }
          p.setPen(c);
          const QRect Text(IconCol + DigitWidth / 2, Row.top(), Width - IconCol - DigitWidth, RowHeight);
          GUI_DrawGroupedNumber(ANALYSIS_GetExecCount(It->Addr & 0xFFFFFFFFull), &p, Text, DigitWidth, Grouping);
        }
      }
    }
  }
  if (ShowIcons) {
    // The bands start at x = 0, so the icon column must be filled after them to cover their left
    // part.
    p.fillRect(QRect(0, 0, IconCol, height()), GUI_GetBlendedBaseColor());
    auto Centre = [&](int Id, int Side, int Row) {
      const QPixmap Pix = ScaledIcons.value(Id);
      if (Pix.isNull()) {
        return;
      }
      const int x = RoundHalfAway((Side - Pix.width()) / 2.0);
      const int y = RoundHalfAway((Side - Pix.height()) / 2.0) + Row * RowHeight;
      p.drawPixmap(x, y, Pix);
    };
    for (int r = 0; r < Rows; ++r) {
      const I32 Marker = MarkerIcons.value(r, 0);
      if (Marker >= 1 && Marker <= 9) {
        Centre(Marker, RowHeight, r);
      }
      const I32 Pc = PCIcons.value(r, 0);
      if (Pc == 10 || Pc == 11) {
        Centre(Pc, RowHeight, r);
      } else if (Pc == 12 || Pc == 13) {
        // The larger square moves these icons down and to the right of the marker. With rows of 20
        // the side is 32, so a 12 pixel icon sits at offset 10 instead of 4.
        Centre(Pc, RowHeight * 8 / 5, r);
      }
    }
  }
}

// A changed total keeps repaints going for ten ticks, counting this one. Both statics are shared,
// so the ticks of several side bars use up the same countdown.
void CSideBar::OnUpdateTimerTimeout() {
  const U64 Total = ANALYSIS_GetTotalFetchCount();
  if (Total != s_LastTotal) {
    s_Countdown = 10;
  }
  if (s_Countdown > 0) {
    update();
    --s_Countdown;
  }
  s_LastTotal = Total;
}

void CSideBar::OnToolTipDelayTimerTimeout() {
  CToolTip* pTip = CToolTip::GetInstance();
  // The cursor may have moved off since the timer was started, so its position is read again here.
  const QPoint Pos = mapFromGlobal(QCursor::pos());
  if (!rect().contains(Pos)) {
    pTip->Dismiss();
    return;
  }
  const U64 Total = ANALYSIS_GetTotalFetchCount();
  if (Total == 0) {
    return;
  }
  const int Row = RowHeight > 0 ? Pos.y() / RowHeight : 0;
  const SIDEBAR_ADDR_RANGE r = RowAddrRanges.value(Row);
  if (r.Addr == ~0ull || (r.Addr == 0 && r.Size == 0)) {
    pTip->Dismiss();
    return;
  }
  const U64 A = r.Addr & 0xFFFFFFFFull;
  const U64 End = CAddrRange{r.Addr, r.Size}.End();
  if (A == 0 && (End & 0xFFFFFFFFull) == 0) {
    pTip->Dismiss();
    return;
  }
  // Both counts are asked for the row's first address only, even when the row covers a range,
  // which matches the painted counter.
  const U64 F = ANALYSIS_GetFetchCount(A, A);
  const U64 N = ANALYSIS_GetNotExecCount(A, A);
  // With F = 200, N = 50 and Total = 1000 the tip shows 75.0% executed, 25.0% not executed and
  // 20.0% load. A zero divisor gives 0.0.
  auto Pct = [&](U64 v, U64 Of) { return Of ? QString::number(v * 100.0 / Of, 'f', 1) : QStringLiteral("0.0"); };
  QString sTitle = QStringLiteral("Execution Profile for\n ");
  if (A == (End & 0xFFFFFFFFull)) {
    sTitle += QStringLiteral("0x") + QString::number(A, 16).toUpper();
  } else {
    sTitle += ELFWRAP_GetAddrSrcLoc(A).ToString();
  }
  pTip->Clear();
  pTip->Title = sTitle;
  pTip->SetLines({QStringLiteral("Fetched"), QStringLiteral("Executed"), QStringLiteral("Not-Executed"),
                  QStringLiteral("Load")},
                 {TEXT_FormatUInt64(F, true), TEXT_FormatUInt64(F - N, true) + " (" + Pct(F - N, F) + "%)",
                  TEXT_FormatUInt64(N, true) + " (" + Pct(N, F) + "%)", Pct(F, Total) + "%"});
  pTip->ShowAt(QCursor::pos(), 0);
}

#include "moc_SideBar.cpp"
