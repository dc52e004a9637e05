// Disassembly window: painting of the rows, the side bar rows, scrolling by scroll bar, page keys and wheel.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "base/SysVars.h"
#include "base/Timer.h"
#include "expr/CallFrame.h"
#include "expr/CallStack.h"
#include "gui/SyntaxTokenizer.h"
#include "gui/Theme.h"
#include "gui/GuiUtil.h"
#include "target/CoreLayer.h"
#include "target/Device.h"
#include "views/disassembly/DisasmText.h"
#include "views/breakpoints/BreakpointLists.h"
#include "views/disassembly/DisassemblyWindow.h"
#include "views/profile/CodeAnalysis.h"
#include "views/source/SideBar.h"

namespace {

// Paints the disassembly rows and feeds the side bar, and handles scrolling, page keys and the
// viewport's events. Changes mark row offsets in m_RepaintRows and request an update; the paint
// event then reaches OnPaint through eventFilter, which fills the backgrounds, draws the text and
// empties the set. The offsets count from m_TopRow, so a new top row calls for marking everything
// again. Painting also measures m_ContentWidth, from which the horizontal scroll range follows.
QColor ColorValue(U32 v) { return v <= 40 ? GUI_GetColor(static_cast<int>(v)) : QColor::fromRgba(v); }

// In characters: two hex digits per byte of the longest instruction plus a gap of 4, so 12 for a
// MaxInstLen of 4.
int EncodingWidth() { return 2 * static_cast<int>(CORE_GetStaticInfo().MaxInstLen) + 4; }

}  // namespace

// No connection counts as stopped, so callers that need a real halted target must test the
// connection themselves, as UpdateActions does.
bool CDisassemblyWindow::IsTargetStopped() const {
  CDevice* pDevice = CDevice::GetInstance();
  return !pDevice->IsConnected() || pDevice->IsHaltedPublished();
}

// Marks all rows and asks Qt for a paint event. The drawing happens later, so several calls in a
// row cost little.
void CDisassemblyWindow::Repaint() {
  ScheduleRepaintAll();
  StartWorkTimer();
  m_pTextEditor->viewport()->update();
}

void CDisassemblyWindow::StartWorkTimer() {
  // A running timer is left alone; starting it on every request could keep pushing its timeout
  // back.
  if (!m_pWorkTimer->isActive()) {
    m_pWorkTimer->start();
  }
}

// Includes the last, possibly cut-off row, so the set reaches the full row count, by which OnPaint
// recognises a complete repaint.
void CDisassemblyWindow::ScheduleRepaintAll() {
  m_RepaintRows.clear();
  for (I32 r = 0; r < GetVisibleRowCount(); ++r) {
    m_RepaintRows.insert(r);
  }
}

// The repaint set holds row offsets from the top row, as the paint reads them; a line
// outside the fully shown rows has nothing on screen to repaint.
void CDisassemblyWindow::ScheduleRepaintLine(I32 Line) {
  const I32 r = Line - m_TopRow;
  if (r >= 0 && r < GetVisibleRowCount() - 1) {
    m_RepaintRows.insert(r);
  }
}

// Worked out once and kept until SetColor invalidates it. A dark palette, with a base brightness
// of 100 or less out of 255, uses its own base colour in place of the theme's.
QColor CDisassemblyWindow::GetDefaultBackground() {
  if (!m_DefaultBackground.isValid()) {
    const QColor Base = palette().color(QPalette::Base);
    m_DefaultBackground = Base.value() <= 100 ? Base : GUI_GetColor(COLOR_ASM_BACKG);
  }
  return m_DefaultBackground;
}

// The first rule that matches wins: back-trace position, PC line, call site, selected row, the
// line's own colour, default. GetLineTextColor depends on this order, so change the two together.
QColor CDisassemblyWindow::GetLineBackground(I32 Line) {
  const std::vector<DASM_LINE>& L = GetLineStore().Lines;
  const bool Stopped = IsTargetStopped();
  if (Line == m_SelectedRow && GUI_IsBacktraceSelected()) {
    return GUI_GetColor(COLOR_PC_BACKTRACE);
  }
  const bool InStore = Line >= 0 && Line < static_cast<I32>(L.size());
  // Annotation rows share the address of their instruction and are excluded, or they would be
  // coloured as the PC line too.
  if (Stopped && InStore && m_PcLineAddr != ~0ull && L[static_cast<size_t>(Line)].Addr == m_PcLineAddr &&
      !IsAnnotationLine(Line)) {
    return GUI_GetPcLineColor(m_Active);
  }
  const I32 Offset = Line - m_TopRow;
  // PaintBackgrounds refreshes the count before the rows are painted; at 0 the search through the
  // callers is skipped.
  if (Stopped && m_NumCallSites > 0 && Offset >= 0 && InStore) {
    for (U64 a : CCallStack::GetInstance()->GetCallerAddrs()) {
      if (FindLineByAddr(a) == Line) {
        return GUI_GetCallSiteColor(m_Active);
      }
    }
  }
  // Marked text takes the place of the row highlight, so the two are not shown at once.
  if (Line == m_SelectedRow && !HasTextSelection()) {
    return GUI_GetSelectionColor(HasFocus());
  }
  if (InStore && L[static_cast<size_t>(Line)].Background != 0) {
    // Values up to 40 are theme colour numbers, larger ones are ARGB colours. 0 means the line has
    // no colour of its own.
    return ColorValue(L[static_cast<size_t>(Line)].Background);
  }
  return GetDefaultBackground();
}

QColor CDisassemblyWindow::GetLineTextColor(I32 Line) {
  const std::vector<DASM_LINE>& L = GetLineStore().Lines;
  if (Line == m_SelectedRow && GUI_IsBacktraceSelected()) {
    return Qt::black;
  }
  // Comparing the finished background, not the row's address, makes the text colour follow
  // whichever rule won there.
  const QColor Back = GetLineBackground(Line);
  if (IsTargetStopped() && (Back == GUI_GetPcLineColor(m_Active) || Back == GUI_GetCallSiteColor(m_Active))) {
    return palette().color(QPalette::Text);
  }
  if (Line == m_SelectedRow && !HasTextSelection()) {
    return GUI_GetSelectionTextColor(HasFocus());
  }
  if (IsAnnotationLine(Line)) {
    return ColorValue(L[static_cast<size_t>(Line)].TextColor);
  }
  return palette().color(QPalette::Text);
}

// Turns the two marked cells, in either order, into viewport pixels. The row span includes its
// last row, the column span ends before the larger column. Cells (2,5) and (6,7) with top row 5, 8
// by 16 pixel cells and no horizontal scroll give x 16 to 47 and y 0 to 47, so columns 2 to 5 of
// rows 5 to 7.
QRect CDisassemblyWindow::GetSelectionRect() const {
  const int H = m_pScrollBarH->value();
  const QPoint a(std::min(m_SelAnchor.x(), m_SelEnd.x()), std::min(m_SelAnchor.y(), m_SelEnd.y()));
  const QPoint b(std::max(m_SelAnchor.x(), m_SelEnd.x()), std::max(m_SelAnchor.y(), m_SelEnd.y()) + 1);
  // A QRect built from two points includes the second one, hence the -1 on both axes.
  return QRect(QPoint(a.x() * m_CharWidth - H, (a.y() - m_TopRow) * m_LineHeight),
               QPoint(b.x() * m_CharWidth - H - 1, (b.y() - m_TopRow) * m_LineHeight - 1));
}

// Cells are column and line index, not screen row, so the marking stays on its text while
// scrolling. Equal cells mean nothing is marked.
void CDisassemblyWindow::SetTextSelection(QPoint Anchor, QPoint End) {
  m_SelAnchor = Anchor;
  m_SelEnd = End;
  Repaint();
}

// Returning true keeps the text editor from painting its own contents over the rows.
bool CDisassemblyWindow::OnPaint(QWidget* pWidget) {
  if (pWidget != m_pTextEditor->viewport()) {
    return false;
  }
  // Qt can ask for a paint that nobody here scheduled, for instance after the window was
  // uncovered; then all rows are drawn.
  if (m_RepaintRows.isEmpty()) {
    ScheduleRepaintAll();
  }
  QPainter p(pWidget);
  p.setFont(m_pTextEditor->font());
  const I32 v = GetVisibleRowCount();
  // The whole area is cleared only when every row is drawn again; in a partial repaint this would
  // erase the rows that are not.
  if (m_RepaintRows.isEmpty() || m_RepaintRows.size() >= v) {
    p.fillRect(pWidget->rect(), GetDefaultBackground());
  }
  if (IsEmpty()) {
    return true;
  }
  PaintBackgrounds(p);
  if (m_SelAnchor == m_SelEnd) {
    PaintRows(p, false);
  } else {
    const QRect Sel = GetSelectionRect();
    // Two passes over the same rows: inside the marked rectangle with the selection's text colour,
    // outside it with the normal colours. Clipping lets a character on the border be split between
    // both.
    p.setClipRect(Sel);
    PaintRows(p, true);
    p.setClipRegion(QRegion(pWidget->rect()).subtracted(Sel));
    PaintRows(p, false);
    p.setClipping(false);
  }
  // Must follow the painting, which is where m_ContentWidth grows.
  UpdateHorizRange();
  m_RepaintRows.clear();
  return true;
}

void CDisassemblyWindow::PaintBackgrounds(QPainter& p) {
  const I32 v = GetVisibleRowCount();
  if (IsTargetStopped()) {
    // Has to be set before the loop, because GetLineBackground reads it for each row.
    m_NumCallSites = static_cast<int>(CCallStack::GetInstance()->GetCallerAddrs().size());
  } else {
    m_NumCallSites = 0;
  }
  const int H = m_pScrollBarH->value();
  for (I32 r : m_RepaintRows) {
    // An offset can be left from before the window became smaller.
    if (r >= v) {
      continue;
    }
    p.fillRect(QRect(QPoint(-H, r * m_LineHeight), QPoint(9999 - H, r * m_LineHeight + m_LineHeight - 1)),
               GetLineBackground(m_TopRow + r));
  }
  // A marking whose corners share a column has no width, however many rows it spans.
  if (m_SelAnchor.x() != m_SelEnd.x()) {
    p.fillRect(GetSelectionRect(), GUI_GetSelectionColor(HasFocus()));
  }
}

// Draws the text of the marked rows. Selected means the pass inside the marked rectangle, where
// one pen colour serves all rows; otherwise each row gets its own. Offsets without a line in the
// store are skipped.
void CDisassemblyWindow::PaintRows(QPainter& p, bool Selected) {
  const std::vector<DASM_LINE>& L = GetLineStore().Lines;
  const int H = m_pScrollBarH->value();
  const bool ShowEncodings = GUI_Pref(PREF_SHOW_ENCODINGS_ASM) != 0;
  if (Selected) {
    p.setPen(GUI_GetSelectionTextColor(HasFocus()));
  }
  const QColor SelColor = GUI_GetSelectionColor(HasFocus());
  for (I32 r : m_RepaintRows) {
    const I32 Line = m_TopRow + r;
    if (Line < 0 || Line >= static_cast<I32>(L.size())) {
      continue;
    }
    // Shifting the left edge by the scroll position moves the text; the large width keeps long
    // lines from being cut at the window's edge.
    QRect Rect(-H, r * m_LineHeight, 10000, m_LineHeight);
    if (!Selected) {
      p.setPen(GetLineTextColor(Line));
    }
    const DASM_LINE& l = L[static_cast<size_t>(Line)];
    if (IsAnnotationLine(Line)) {
      p.drawText(Rect, Qt::AlignLeft | Qt::AlignVCenter, l.Text);
      m_ContentWidth = std::max(m_ContentWidth, static_cast<I32>(l.Text.size()) * m_CharWidth);
      continue;
    }
    if (WithAnnotations()) {
      // Instructions are indented by one character under their annotations. GetInstCopyText adds a
      // space for the same reason.
      Rect.setLeft(Rect.left() + m_CharWidth);
    }
    // On the selection colour the token colours are dropped, and the pen chosen by the caller
    // stays in use for the whole line.
    const bool Plain = Selected || GetLineBackground(Line) == SelColor;
    PaintLine(&p, Rect, l.Addr, Plain, ShowEncodings, true);
  }
}

// Draws address, encoding and instruction text in their columns and returns the line's length in
// characters, not counting any indent in Rect. A null painter only measures. Rect is changed: its
// left edge ends up at the instruction text.
int CDisassemblyWindow::PaintLine(QPainter* pPainter, QRect& Rect, U64 Addr, bool Plain, bool ShowEncodings,
                                  bool Align) {
  const int Left = Rect.left();
  if (pPainter) {
    pPainter->drawText(Rect, Qt::AlignLeft | Qt::AlignVCenter, DASM_FormatAddress(Addr));
  }
  int InstCol = m_TextColumn;
  if (ShowEncodings) {
    Rect.setLeft(Left + m_TextColumn * m_CharWidth);
    if (pPainter) {
      pPainter->drawText(Rect, Qt::AlignLeft | Qt::AlignVCenter, DASM_FormatInstEncoding(Addr));
    }
    // With a text column of 12 and a MaxInstLen of 4, the encoding starts at column 12 and the
    // instruction at 24.
    InstCol = m_TextColumn + EncodingWidth();
  }
  Rect.setLeft(Left + InstCol * m_CharWidth);
  QString sText = ANALYSIS_GetDisasmText(Addr);
  if (Align) {
    sText = DASM_AlignComment(sText);
  }
  if (pPainter) {
    if (Plain) {
      pPainter->drawText(Rect, Qt::AlignLeft | Qt::AlignVCenter, sText);
    } else {
      CTOK_SPANS Spans;
      CTOK_KIND_LIST Kinds;
      // The state starts at 0 for every line, so no line depends on the one before it and rows can
      // be painted in any order.
      I32 State = 0;
      CTOK_TokenizeLine(CTOK_LANG_DISASM, 0, sText, Spans, Kinds, &State);
      // The loop below draws only what a span covers, so text between the tokens needs spans as
      // well. Kinds[i] belongs to Spans[i].
      CTOK_FillPlainSpans(Spans, Kinds, static_cast<int>(sText.size()));
      const int H = m_pScrollBarH->value();
      for (qsizetype i = 0; i < Spans.size(); ++i) {
        const QColor c = CTOK_GetTokenColor(Kinds[i]);
        if (pPainter->pen().color() != c) {
          pPainter->setPen(c);
        }
        // One character wider than the span, so that a glyph reaching beyond its cell is not cut
        // off.
        const QRect r(Rect.left() + Spans[i].Start * m_CharWidth, Rect.top(), Spans[i].Length * m_CharWidth + m_CharWidth,
                      Rect.height());
        pPainter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, sText.mid(Spans[i].Start, Spans[i].Length));
        // Adding the scroll position back makes the width independent of scrolling: with 8-pixel
        // characters and a scroll of 40, a 5-character span at column 24 starts at x 152 and gives
        // 152 + 40 + 40 = 232, the end of column 28.
        m_ContentWidth = std::max(m_ContentWidth, r.left() + Spans[i].Length * m_CharWidth + H);
      }
    }
  }
  return InstCol + static_cast<int>(sText.size());
}

void CDisassemblyWindow::UpdateHorizRange() {
  // Content 800 wide with 8-pixel characters in a 600-pixel editor gives 8 + 800 - 599 + 1 = 210.
  // Content that fits gives 0, which hides the bar.
  const int Max = std::max(m_CharWidth + m_ContentWidth - (m_pTextEditor->width() - 1) + 1, 0);
  if (Max != m_HorizMax) {
    m_HorizMax = Max;
    m_pScrollBarH->setRange(0, Max);
    m_pScrollBarH->setSingleStep(std::max(m_LineHeight, 1));
  }
  m_pScrollBarH->setVisible(Max > 0);
}

// Rebuilds an instruction row as plain text in the layout of the painted one, since
// GetSelectedText cuts it by screen columns. A change to the columns in PaintLine has to be made
// here too.
QString CDisassemblyWindow::GetInstCopyText(U64 Addr) const {
  QString s = WithAnnotations() ? QStringLiteral(" ") : QString();
  s += DASM_FormatAddress(Addr) + QStringLiteral("   ");
  const bool ShowEncodings = GUI_Pref(PREF_SHOW_ENCODINGS_ASM) != 0;
  int T = m_TextColumn;
  if (ShowEncodings) {
    s += DASM_FormatInstEncoding(Addr);
    T += EncodingWidth();
  }
  // The 1 accounts for the leading space of the annotated view: a text column of 12 puts the
  // instruction at character 13.
  if (s.size() < T + 1) {
    s += QString(T + 1 - s.size(), QLatin1Char(' '));
  }
  return s + DASM_AlignComment(ANALYSIS_GetDisasmText(Addr));
}

// Copies the marked rectangle: each row is cut to the same columns, the right one excluded.
// Columns 2 and 6 give characters 2 to 5. A row shorter than that contributes an empty line.
QString CDisassemblyWindow::GetSelectedText() const {
  if (m_SelAnchor.x() == m_SelEnd.x()) {
    return QString();
  }
  const std::vector<DASM_LINE>& L = GetLineStore().Lines;
  const int c0 = std::min(m_SelAnchor.x(), m_SelEnd.x());
  const int c1 = std::max(m_SelAnchor.x(), m_SelEnd.x());
  QStringList Pieces;
  for (int r = std::min(m_SelAnchor.y(), m_SelEnd.y()); r <= std::max(m_SelAnchor.y(), m_SelEnd.y()); ++r) {
    if (r < 0 || r >= static_cast<int>(L.size())) {
      continue;
    }
    const QString t = IsAnnotationLine(r) ? L[static_cast<size_t>(r)].Text : GetInstCopyText(L[static_cast<size_t>(r)].Addr);
    Pieces << t.mid(c0, c1 - c0);
  }
  QString s = Pieces.join(QLatin1Char('\n'));
  // Keeps plain ASCII only; the line breaks put in by the join survive.
  s.removeIf([](QChar c) { return c.unicode() >= 128; });
  return s;
}

// Collects the breakpoint, tracepoint, PC and call site marks of the visible instruction rows and
// hands them to the side bar, together with the address of each row.
void CDisassemblyWindow::UpdateSidebar() {
  const std::vector<DASM_LINE>& L = GetLineStore().Lines;
  const I32 v = GetVisibleRowCount();
  // With fewer lines than visible rows from the top row on, the side bar keeps what it shows. Past
  // this check, each visible row has a line in the store, so the loop indexes it directly.
  if (m_TopRow < 0 || static_cast<I32>(L.size()) < m_TopRow + v) {
    return;
  }
  CDevice* pDevice = CDevice::GetInstance();
  const bool Stopped = IsTargetStopped();
  const U64 PC = pDevice->IsConnected() ? pDevice->GetPC() : ~0ull;
  CCallStack* pStack = CCallStack::GetInstance();
  const int FrameIndex = pStack->GetSelectedIndex();
  CCallFrame* pFrame = pStack->GetSelectedFrame();
  const U64 FramePC = pFrame ? pFrame->PC : ~0ull;
  const bool Inline = pFrame && pFrame->IsInline;
  QList<I32> Rows, Markers, PCs, AddrRows;
  QList<U64> Addrs;
  // Fetched once, ahead of the loop, because every row searches the list.
  const QList<TP_RECORD> aTracepoints = BREAK_GetTracepoints();
  for (I32 i = 0; i < v; ++i) {
    const I32 Line = m_TopRow + i;
    // An annotation has the address of its instruction and would repeat that row's icons.
    if (IsAnnotationLine(Line)) {
      continue;
    }
    const U64 A = L[static_cast<size_t>(Line)].Addr;
    AddrRows << i;
    Addrs << A;
    SIDEBAR_ROW_MARKS Marks;
    const BP_RECORD Bp = BREAK_GetBreakpointByAddr(A);
    Marks.BpState = Bp.State;
    Marks.IsFlagged = Bp.IsDerived;
    for (const TP_RECORD& Tp : aTracepoints) {
      if (Tp.Tp.Addr != A) continue;
      Marks.TpState = Tp.Tp.Set;
      Marks.IsStartTp = Tp.Tp.Op == TP_OP_START_TRACE;
      // The first tracepoint found at the address decides the mark.
      break;
    }
    Marks.IsPc = A == PC && A != ~0ull;
    // Marks the selected frame only when it is a caller, index above 0. An inlined frame gets no
    // mark.
    Marks.IsCallSite = A == FramePC && !Inline && FrameIndex > 0;
    const I32 Marker = SIDEBAR_GetMarkerIcon(Marks);
    const I32 Pc = SIDEBAR_GetPcIcon(Marks, Stopped, FrameIndex <= 0);
    // Rows without an icon stay out of the icon lists but are already in the address lists, so the
    // two sets of lists differ in length.
    if (Marker == 0 && Pc == 0) {
      continue;
    }
    Rows << i;
    Markers << Marker;
    PCs << Pc;
  }
  m_pSideBar->SetRowIcons(Rows, Markers, PCs);
  m_pSideBar->SetRowAddrs(AddrRows, Addrs, Addrs);
}

// The code font sets the cell size on which painting, mouse positions and the side bar rest, so it
// is measured before the scroll range is computed. The side bar text has its own font and changes
// nothing in the grid.
void CDisassemblyWindow::SetFont(int FontID, QFont& Font) {
  if (FontID == FONT_ASM_CODE) {
    m_LineHeight = GUI_GetLineHeight(FONT_ASM_CODE);
    m_CharWidth = GUI_GetTextWidth(FONT_ASM_CODE, QStringLiteral("0"));
    m_pSideBar->RowHeight = m_LineHeight;
    m_pSideBar->ScaleIcons(m_LineHeight - 5);
    m_pTextEditor->setFont(Font);
    m_pSideBar->SetFont(GUI_GetFont(FONT_EXEC_CNT_ASM));
  } else if (FontID == FONT_EXEC_CNT_ASM) {
    m_pSideBar->SetFont(Font);
  }
  UpdateHorizRange();
  Repaint();
  CWindow::SetFont(FontID, Font);
}

void CDisassemblyWindow::SetColor(int ColorID, QColor&) {
  m_pSideBar->LoadIcons();
  m_pSideBar->ScaleIcons(m_LineHeight - 5);
  if (ColorID == COLOR_ASM_BACKG) {
    // An invalid colour makes GetDefaultBackground work it out again at the next paint.
    m_DefaultBackground = QColor();
  }
  Repaint();
}

// The icons are reloaded and scaled again for the new state, and the rows repainted, because the
// PC and call site colours depend on m_Active.
void CDisassemblyWindow::SetActive(bool Active) {
  m_pSideBar->IsActive = Active;
  m_pSideBar->LoadIcons();
  m_pSideBar->ScaleIcons(m_LineHeight - 5);
  m_pSideBar->update();
  CWindow::SetActive(Active);
  Repaint();
}

void CDisassemblyWindow::OnSizeChanged(int, int) {
  UpdateHorizRange();
  UpdateVertRange();
  UpdateSidebar();
  Repaint();
}

void CDisassemblyWindow::resizeEvent(QResizeEvent* pEvent) {
  CWindow::resizeEvent(pEvent);
  OnSizeChanged(pEvent->size().width(), pEvent->size().height());
}

// The PC and call site icons depend on the selected frame of the call stack.
void CDisassemblyWindow::OnCallFrameEvaluated(int, U32, U64*, U8*) { UpdateSidebar(); }

// ---------------------------------------------------------------------------
// Scrolling

void CDisassemblyWindow::SetTopRow(I32 Top) {
  m_TopRow = Top;
  UpdateSidebar();
  UpdateVertRange();
  Repaint();
}

void CDisassemblyWindow::ScrollRows(I32 Delta) { SetTopRow(m_TopRow + Delta); }

// Moves by rows: the bar's page step, limits and slider position are used directly as line
// numbers.
void CDisassemblyWindow::OnVertScrollbarActionTriggered(int Action) {
  switch (Action) {
    case QAbstractSlider::SliderSingleStepAdd: m_TopRow += 1; break;
    case QAbstractSlider::SliderSingleStepSub: m_TopRow -= 1; break;
    case QAbstractSlider::SliderPageStepAdd: m_TopRow += m_pScrollBar->pageStep(); break;
    case QAbstractSlider::SliderPageStepSub: m_TopRow -= m_pScrollBar->pageStep(); break;
    case QAbstractSlider::SliderToMinimum: m_TopRow = m_pScrollBar->minimum(); break;
    case QAbstractSlider::SliderToMaximum: m_TopRow = m_pScrollBar->maximum(); break;
    // Qt sends the action before the bar's value changes, so the new place is in sliderPosition;
    // value() would still give the old one.
    case QAbstractSlider::SliderMove: m_TopRow = m_pScrollBar->sliderPosition(); break;
    default: return;
  }
  SetTopRow(m_TopRow);
}

void CDisassemblyWindow::OnHorizScrollbarActionTriggered(int) {
  // No row is marked here: OnPaint takes an empty set as a request for all rows.
  StartWorkTimer();
  m_pTextEditor->viewport()->update();
}

void CDisassemblyWindow::OnMouseWheelScrolled(QWheelEvent* pEvent) {
  // Only a purely sideways movement goes to the horizontal bar; a diagonal one scrolls vertically.
  const bool Horizontal = pEvent->angleDelta().x() != 0 && pEvent->angleDelta().y() == 0;
  // The bar gets a copy because the original belongs to Qt. sendEvent does not take ownership, so
  // the pointer deletes the copy.
  std::unique_ptr<QEvent> Copy(pEvent->clone());
  if (Horizontal) {
    QApplication::sendEvent(m_pScrollBarH, Copy.get());
    Repaint();
  } else {
    QApplication::sendEvent(m_pScrollBar, Copy.get());
    UpdateVertRange();
  }
}

void CDisassemblyWindow::OnPageKeyPressed(QKeyEvent* pEvent) {
  // The marker -100 must become a real row before the arithmetic below: the PC's row when
  // connected, otherwise the top row.
  if (m_SelectedRow == -100) {
    CDevice* pDevice = CDevice::GetInstance();
    m_SelectedRow = pDevice->IsConnected() ? FindLineByAddr(pDevice->GetPC()) : -1;
    if (m_SelectedRow < 0) {
      m_SelectedRow = m_TopRow;
    }
  }
  const I32 v = GetVisibleRowCount();
  const I32 d = m_SelectedRow - m_TopRow;
  const I32 Step = m_pScrollBar->pageStep();
  const I32 Delta = pEvent->key() == Qt::Key_PageDown ? Step : -Step;
  m_SelectedRow += Delta;
  // A row in view keeps its place on screen, as both move by the same step: top 100 and row 105
  // with a page step of 18 become 118 and 123. A row out of view becomes the top row instead.
  if (d < 0 || d >= v - 1) {
    m_TopRow = m_SelectedRow;
  } else {
    m_TopRow += Delta;
  }
  UpdateSidebar();
  UpdateVertRange();
  Repaint();
  emit InstSelected(GetSelectedAddr());
}

// Paint and wheel events are handled here in place of the editor. Presses, moves and releases are
// passed on to it after being handled.
bool CDisassemblyWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
  if (pWatched == m_pTextEditor->viewport()) {
    switch (pEvent->type()) {
      case QEvent::Paint: return OnPaint(m_pTextEditor->viewport());
      case QEvent::Wheel: OnMouseWheelScrolled(static_cast<QWheelEvent*>(pEvent)); return true;
      case QEvent::MouseButtonPress: {
        auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        OnEditorClicked(pMouse->position().toPoint(), pMouse->button());
        return false;
      }
      case QEvent::MouseButtonDblClick: {
        auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        OnEditorDoubleClicked(pMouse->position().toPoint(), pMouse->button());
        // Withheld from the editor, which would otherwise mark a word. The press before it has
        // already selected the row.
        return true;
      }
      case QEvent::MouseMove: {
        auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        OnEditorMouseMoved(pMouse->position().toPoint(), pMouse->buttons());
        return false;
      }
      case QEvent::MouseButtonRelease: UpdateActions(); return false;
      default: return false;
    }
  }
  // Keys arrive at the editor itself and not at its viewport, hence the separate test.
  if (pWatched == m_pTextEditor && pEvent->type() == QEvent::KeyPress) {
    return OnKeyPressed(static_cast<QKeyEvent*>(pEvent));
  }
  return CWindow::eventFilter(pWatched, pEvent);
}
