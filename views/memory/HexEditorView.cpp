// The memory hex editor's rows: geometry, view data and painting.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstring>

#include "views/memory/EditOverlay.h"
#include "views/memory/HexEditor.h"

namespace {

// Scratch of painting, shared by all editors (GUI thread only).
U8 s_aRowValues[HEXEDIT_ROW_BUFFER_SIZE];
// Status of the byte at the same index of s_aRowValues; _CopyRowData fills both arrays together.
U8 s_aRowStatus[HEXEDIT_ROW_BUFFER_SIZE];
char s_acRowText[HEXEDIT_ROW_BUFFER_SIZE + 1];
HEXEDIT_COLOR_RUN s_aRuns[HEXEDIT_MAX_RUNS];
// Runs used in s_aRuns; _PaintRow sets it back to 0 before it formats a row.
int s_NumRuns = 0;

constexpr U32 kCursorInSelectionColor = 0xFF00BFFFu;

}  // namespace

// ---------------------------------------------------------------------------
// Geometry

U32 CHexEditor::GetBytesPerRow() const {
  // The character width divides below, so no row can be laid out until it is known.
  if (m_CharWidth == 0) {
    return 0;
  }
  const int Width = static_cast<U16>(m_Form.pTextEditor->viewport()->width());
  const int Columns = Width / m_CharWidth;
  U32 n = HEXEDIT_GetBytesPerRow(Columns, GetAddressWidth(), m_ItemSize, m_GroupSize);
  // A row never outgrows the row buffer of painting.
  HEXEDIT_LAYOUT L;
  L.AddrWidth = GetAddressWidth();
  L.ItemSize = m_ItemSize;
  L.GroupSize = m_GroupSize;
  L.BytesPerRow = n;
  // RowLength() reads L.BytesPerRow, so each halved n is stored in L before the next test. The 2
  // spare places leave room for characters after the text, such as the line end that the callers
  // strip.
  while (n > 1 && L.RowLength() + 2 > HEXEDIT_ROW_BUFFER_SIZE) {
    n /= 2;
    L.BytesPerRow = n;
  }
  return n;
}

// Takes a snapshot of the current geometry. The row width is worked out anew from the viewport on
// each call, so a method should take one layout and use it throughout.
HEXEDIT_LAYOUT CHexEditor::GetLayout() const {
  HEXEDIT_LAYOUT L;
  L.FirstAddr = m_View.Address;
  L.LastAddr = GetLastAddress();
  L.AddrWidth = GetAddressWidth();
  L.ItemSize = m_ItemSize;
  L.GroupSize = m_GroupSize;
  L.BytesPerRow = GetBytesPerRow();
  L.IsBigEndian = m_IsBigEndian != 0;
  return L;
}

int CHexEditor::GetHexAreaWidth() const { return GetLayout().HexAreaWidth(); }

// The extra row covers the one cut off at the bottom: a height of 100 with rows of 16 gives 6 + 1
// = 7. A hidden editor has 0 rows, which also makes its visible byte count 0.
int CHexEditor::GetVisibleRowCount() const {
  if (!isVisible() || m_RowHeight <= 0) {
    return 0;
  }
  return m_Form.pTextEditor->viewport()->height() / m_RowHeight + 1;
}

U32 CHexEditor::GetVisibleByteCount() const { return GetBytesPerRow() * static_cast<U32>(GetVisibleRowCount()); }

// Reads an item from the view's buffer without fetching memory. *pValid tells only whether the
// view covers the item; the byte statuses in m_View.Extra are not consulted.
U64 CHexEditor::GetItemValue(U64 Addr, int Size, bool* pValid) const {
  *pValid = false;
  if (m_View.Size == 0 || Addr < m_View.Address) {
    return 0;
  }
  const U64 Last = GetLastAddress();
  const U64 ItemEnd = std::min(Addr + static_cast<U64>(Size) - 1, Last);
  const U64 ViewEnd = std::min(m_View.Address + m_View.Size - 1, Last);
  // An end that wraps round 64 bits comes out small and would pass the first test, so it is
  // checked apart: Addr 0xFFFFFFFFFFFFFFFE with Size 4 ends at 1.
  if (ItemEnd > ViewEnd || Addr + static_cast<U64>(Size) - 1 < Addr) {
    return 0;
  }
  *pValid = true;
  const auto* p = reinterpret_cast<const U8*>(m_View.Data.constData()) + (Addr - m_View.Address);
  return HEXEDIT_ReadItem(p, Size, m_IsBigEndian != 0);
}

// Sizes other than 1, 2, 4 and 8 fall back to 1. Size and group must both be stored before
// OnItemFormatChanged, which computes the new row width from them.
void CHexEditor::SetItemSize(int Size) {
  if (Size != 1 && Size != 2 && Size != 4 && Size != 8) {
    Size = 1;
  }
  m_ItemSize = static_cast<U8>(Size);
  m_Form.pActionMemoryView1ByteItems->setChecked(Size == 1);
  m_Form.pActionMemoryView2ByteItems->setChecked(Size == 2);
  m_Form.pActionMemoryView4ByteItems->setChecked(Size == 4);
  m_Form.pActionMemoryView8ByteItems->setChecked(Size == 8);
  // Groups of 16 bytes hold two 8-byte items; with 8 bytes each such item would be a group of its
  // own.
  m_GroupSize = Size == 8 ? 16 : 8;
  OnItemFormatChanged();
}

// A new format can change how many bytes fit. Then the buffers have the wrong size and the view is
// refreshed; otherwise the bytes at hand are only drawn again.
void CHexEditor::OnItemFormatChanged() {
  MarkAllRowsDirty();
  if (GetVisibleByteCount() != m_View.Size) {
    RefreshView();
  } else {
    _UpdateDirtyRows();
  }
}

void CHexEditor::OnActionDisplayFormatTriggered() {
  if (!IsViewActive()) {
    return;
  }
  QObject* pSender = sender();
  const HEXEDIT_FORM& f = m_Form;
  // Every sender other than the 2, 4 and 8 byte actions selects single bytes, and so does a direct
  // call, where sender() is null.
  const int Size = pSender == f.pActionMemoryView2ByteItems   ? 2
                   : pSender == f.pActionMemoryView4ByteItems ? 4
                   : pSender == f.pActionMemoryView8ByteItems ? 8
                                                              : 1;
  SetItemSize(Size);
}

// ---------------------------------------------------------------------------
// Dirty rows

void CHexEditor::MarkAllRowsDirty() {
  // Only records the rows; a repaint must be asked for separately. While the editor is hidden the
  // set ends up empty.
  m_DirtyRows.clear();
  const int n = GetVisibleRowCount();
  for (int r = 0; r < n; ++r) {
    m_DirtyRows.insert(r);
  }
}

// Updates the viewport even when no row could be marked, whereas _UpdateDirtyRows does nothing for
// an empty set.
void CHexEditor::RepaintAll() {
  MarkAllRowsDirty();
  m_Form.pTextEditor->viewport()->update();
}

void CHexEditor::_MarkRowDirty(int Row) {
  // Rows outside the view are dropped here, so callers need not check the range first.
  if (Row >= 0 && Row < GetVisibleRowCount()) {
    m_DirtyRows.insert(Row);
  }
}

// Asks for the dirty rows to be painted.
void CHexEditor::_UpdateDirtyRows() {
  QWidget* pViewport = m_Form.pTextEditor->viewport();
  if (m_DirtyRows.empty()) {
    return;
  }
  // With all rows dirty, one update of the whole viewport replaces the region built row by row.
  if (static_cast<int>(m_DirtyRows.size()) >= GetVisibleRowCount()) {
    pViewport->update();
    return;
  }
  QRegion Region;
  for (int r : m_DirtyRows) {
    Region += QRect(0, r * m_RowHeight, pViewport->width(), m_RowHeight);
  }
  pViewport->update(Region);
}

// ---------------------------------------------------------------------------
// View data

void CHexEditor::_ResizeBuffers() {
  // Both buffers always get exactly m_View.Size bytes. Their old contents are lost: values become
  // 0 and statuses HBS_NOT_READ.
  const qsizetype n = static_cast<qsizetype>(m_View.Size);
  m_View.Data.fill(0, n);
  m_View.Extra.fill(static_cast<char>(HBS_NOT_READ), n);
}

void CHexEditor::_SetViewByteCount(U64 Count) {
  m_View.Size = Count;
  _ResizeBuffers();
}

void CHexEditor::_ShiftViewData(I64 Bytes) {
  // Moves the view's address and slides the bytes that stay visible, so that only the uncovered
  // part needs reading. With Size 64 and Bytes 16, bytes 16 to 63 move to 0 to 47, and the last 16
  // become zero and HBS_NOT_READ.
  if (Bytes == 0 || m_View.Size == 0) {
    return;
  }
  const U64 Size = m_View.Size;
  U64 Amount = std::min<U64>(static_cast<U64>(Bytes < 0 ? -Bytes : Bytes), Size);
  char* pData = m_View.Data.data();
  char* pStatus = m_View.Extra.data();
  if (Bytes > 0) {
    // The view's address must not pass the last address; at the very end nothing moves.
    Amount = std::min(Amount, GetLastAddress() - m_View.Address);
    if (Amount == 0) {
      return;
    }
    m_View.Address += Amount;
    const size_t Keep = static_cast<size_t>(Size - std::min(Amount, Size));
    // Source and target overlap when the shift is less than half the view, which memmove allows
    // and memcpy does not.
    std::memmove(pData, pData + Amount, Keep);
    std::memmove(pStatus, pStatus + Amount, Keep);
    std::memset(pData + Keep, 0, static_cast<size_t>(Size - Keep));
    std::memset(pStatus + Keep, HBS_NOT_READ, static_cast<size_t>(Size - Keep));
  } else {
    // Scrolling up stops at address 0: from address 8, a shift of -16 moves by 8 only.
    Amount = std::min(Amount, m_View.Address);
    if (Amount == 0) {
      return;
    }
    m_View.Address -= Amount;
    const size_t Keep = static_cast<size_t>(Size - Amount);
    // The kept bytes must move before the front is cleared, since the memset below overwrites the
    // place they come from.
    std::memmove(pData + Amount, pData, Keep);
    std::memmove(pStatus + Amount, pStatus, Keep);
    std::memset(pData, 0, static_cast<size_t>(Amount));
    std::memset(pStatus, HBS_NOT_READ, static_cast<size_t>(Amount));
  }
}

int CHexEditor::_CopyRowData(U64 RowAddr, U32 Length, U8* paValues, U8* paStatus) const {
  // The whole row starts as zero and HBS_NOT_READ, so whatever the view doesn't cover stays marked
  // without further work. The buffers are therefore usable even when -1 is returned.
  std::memset(paValues, 0, Length);
  std::memset(paStatus, HBS_NOT_READ, Length);
  if (Length == 0 || m_View.Size == 0) {
    return -1;
  }
  const U64 Last = GetLastAddress();
  // If the row's end wraps round 64 bits, the last address stands in for it.
  const U64 RowEnd = std::min(RowAddr + Length - 1 < RowAddr ? Last : RowAddr + Length - 1, Last);
  const U64 ViewEnd = std::min(m_View.Address + m_View.Size - 1, Last);
  const U64 From = std::max(RowAddr, m_View.Address);
  const U64 To = std::min(RowEnd, ViewEnd);
  if (From > To) {
    return -1;
  }
  const size_t n = static_cast<size_t>(To - From + 1);
  // The overlap has its own offset on each side: for a row at 0x1000 and a view at 0x1008, the
  // copy goes from view byte 0 to row byte 8.
  std::memcpy(paValues + (From - RowAddr), m_View.Data.constData() + (From - m_View.Address), n);
  std::memcpy(paStatus + (From - RowAddr), m_View.Extra.constData() + (From - m_View.Address), n);
  // 0 means the view covers the full row, or all of it up to the last address when the row is cut
  // off there.
  return (From == RowAddr && To == RowEnd) ? 0 : -1;
}

QString CHexEditor::GetRowText(int Row) const {
  const HEXEDIT_LAYOUT L = GetLayout();
  if (L.BytesPerRow == 0) {
    return QString();
  }
  const U64 RowAddr = L.FirstAddr + static_cast<U64>(Row) * L.BytesPerRow;
  // Uses the same scratch arrays as painting, so it overwrites the row painted last. Without marks
  // and a run array the formatter yields plain text.
  _CopyRowData(RowAddr, L.BytesPerRow, s_aRowValues, s_aRowStatus);
  int NumRuns = 0;
  const int n = HEXEDIT_FormatRow(L, RowAddr, s_aRowValues, s_aRowStatus, nullptr, 0, s_acRowText, nullptr, &NumRuns);
  QString s = QString::fromLatin1(s_acRowText, n);
  if (s.endsWith(QLatin1Char('\n'))) {
    s.chop(1);
  }
  return s;
}

// ---------------------------------------------------------------------------
// Painting

void CHexEditor::_CellAt(QPoint Pos, int* pRow, int* pColumn) const {
  *pRow = Pos.y() < 0 ? -1 : Pos.y() / std::max(1, m_RowHeight);
  // Positions above or left of the text give -1. Division rounds towards zero, so without the test
  // x = -3 would land in column 0.
  const int x = Pos.x() - m_LeftMargin;
  *pColumn = x < 0 ? -1 : x / std::max(1, m_CharWidth);
}

QRect CHexEditor::_CellsRect(int Row, int FirstColumn, int LastColumn) const {
  // QRect built from two points includes both corners, hence the - 1. With a margin of 4 and
  // characters 8 wide, columns 2 to 3 span x = 20 to 35, which is 16 pixels.
  return QRect(QPoint(m_LeftMargin + FirstColumn * m_CharWidth, Row * m_RowHeight),
               QPoint(m_LeftMargin + (LastColumn + 1) * m_CharWidth - 1, (Row + 1) * m_RowHeight - 1));
}

// The columns that the selection covers in a row, of the hex or the text area;
// First > Last when none.
void CHexEditor::_SelectionColumns(int Row, bool IsHex, int* pFirst, int* pLast) const {
  *pFirst = 1;
  *pLast = 0;
  const HEXEDIT_LAYOUT L = GetLayout();
  if (m_Sel.Size == 0 || L.BytesPerRow == 0) {
    return;
  }
  // The anchor may lie after the end when the selection was extended backwards. Both ends belong
  // to the selection.
  const U64 Lo = std::min(m_Sel.Anchor, m_Sel.End);
  const U64 Hi = std::max(m_Sel.Anchor, m_Sel.End);
  const U64 RowAddr = L.FirstAddr + static_cast<U64>(Row) * L.BytesPerRow;
  const U64 RowEnd = RowAddr + L.BytesPerRow - 1;
  if (Hi < RowAddr || Lo > RowEnd) {
    return;
  }
  // Clips the selection to offsets within the row, both inclusive. For a 16-byte row at 0x100 and
  // a selection from 0xFC to 0x103, m0 is 0 and m1 is 3.
  const U64 m0 = Lo > RowAddr ? Lo - RowAddr : 0;
  const U64 m1 = std::min(Hi, RowEnd) - RowAddr;
  if (IsHex) {
    *pFirst = L.HexStartColumn() + L.HexOffsetColumns(m0);
    *pLast = L.HexStartColumn() + L.HexOffsetColumns(m1 + 1) - 2;
    // Behind a full group one more column is taken off. With GroupSize 8 and m1 = 7 the highlight
    // ends three columns before that of offset 8, not two.
    if ((m1 + 1) % static_cast<U64>(L.GroupSize) == 0) {
      *pLast -= 1;
    }
  } else {
    *pFirst = L.TextStartColumn() + static_cast<int>(m0);
    *pLast = L.TextStartColumn() + static_cast<int>(m1);
  }
}

bool CHexEditor::OnPaint(QWidget* pWidget) {
  QWidget* pViewport = m_Form.pTextEditor->viewport();
  // Returns false for any other widget, which tells the caller that nothing was painted.
  if (pWidget != pViewport) {
    return false;
  }
  QPainter Painter(pViewport);
  Painter.setFont(m_Form.pTextEditor->font());
  const QPalette& Pal = m_Form.pTextEditor->palette();
  if (GetVisibleByteCount() == 0 || m_View.Size == 0) {
    Painter.fillRect(pViewport->rect(), Pal.color(QPalette::Base));
    m_DirtyRows.clear();
    return true;
  }
  // No marked rows means that the paint was not asked for row by row, for instance because the
  // window was uncovered, so every row is drawn.
  if (m_DirtyRows.empty()) {
    MarkAllRowsDirty();
  }
  const bool IsActive = IsViewActive();
  for (int r : m_DirtyRows) {
    _PaintRow(Painter, r, IsActive);
  }
  m_DirtyRows.clear();
  // _UpdateScrollBarValue works in hundredths of the address range and relies on this maximum.
  if (m_Form.pScrollBar->maximum() != 100) {
    m_Form.pScrollBar->setMaximum(100);
  }
  return true;
}

// Paints in layers, each over the one before: background, selection, text, changed items, cursor.
// Changing the order would hide the lower layers' content.
void CHexEditor::_PaintRow(QPainter& Painter, int Row, bool IsActive) {
  QWidget* pViewport = m_Form.pTextEditor->viewport();
  const QPalette& Pal = m_Form.pTextEditor->palette();
  const QColor Base = Pal.color(QPalette::Base);
  // The overlay's focus counts as the editor's own, so the selection keeps its active colours
  // during an edit.
  const bool HasFocus = m_Form.pTextEditor->hasFocus() || m_pOverlay->hasFocus();
  const QPalette::ColorGroup Group = HasFocus ? QPalette::Active : QPalette::Inactive;
  const QColor SelColor = Pal.color(Group, QPalette::Highlight);
  const QColor SelTextColor = Pal.color(Group, QPalette::HighlightedText);
  const QColor TextColor = Pal.color(QPalette::Text);
  const QRect RowRect(0, Row * m_RowHeight, pViewport->width(), m_RowHeight);
  Painter.fillRect(RowRect, Base);
  const HEXEDIT_LAYOUT L = GetLayout();
  const U64 RowAddr = L.FirstAddr + static_cast<U64>(Row) * L.BytesPerRow;
  // The background is already filled, so a row beyond the address range stays blank. The last test
  // catches a row address that wrapped round.
  if (L.BytesPerRow == 0 || RowAddr >= L.LastAddr || RowAddr < L.FirstAddr) {
    return;
  }
  QRect HexSel;
  QRect TextSel;
  if (IsActive) {
    int a = 0;
    int b = 0;
    _SelectionColumns(Row, true, &a, &b);
    if (a <= b) {
      HexSel = _CellsRect(Row, a, b);
      Painter.fillRect(HexSel, SelColor);
    }
    _SelectionColumns(Row, false, &a, &b);
    if (a <= b) {
      TextSel = _CellsRect(Row, a, b);
      Painter.fillRect(TextSel, SelColor);
    }
  }
  // The row text.
  s_NumRuns = 0;
  _CopyRowData(RowAddr, L.BytesPerRow, s_aRowValues, s_aRowStatus);
  // Base is passed as the base colour so that runs without a background of their own can be told
  // apart below.
  int n = HEXEDIT_FormatRow(L, RowAddr, s_aRowValues, s_aRowStatus, IsActive ? &m_ChangeMarks : nullptr,
                            Base.rgba(), s_acRowText, s_aRuns, &s_NumRuns);
  if (n > 0 && s_acRowText[n - 1] == '\n') {
    --n;
  }
  const QString sText = QString::fromLatin1(s_acRowText, n);
  const int Baseline = Row * m_RowHeight + Painter.fontMetrics().ascent();
  const int x0 = m_LeftMargin;
  if (!IsActive || HexSel.isEmpty()) {
    Painter.setPen(TextColor);
    Painter.drawText(x0, Baseline, sText);
  } else {
    // The whole text is drawn twice with complementary clips, once in each colour. This keeps
    // every character in place, even where the selection starts or ends mid-row.
    const QRegion SelRegion = QRegion(HexSel) + QRegion(TextSel);
    Painter.save();
    Painter.setClipRegion(SelRegion);
    Painter.setPen(SelTextColor);
    Painter.drawText(x0, Baseline, sText);
    Painter.setClipRegion(QRegion(RowRect) - SelRegion);
    Painter.setPen(TextColor);
    Painter.drawText(x0, Baseline, sText);
    Painter.restore();
  }
  // Changed items and bytes.
  if (IsActive) {
    for (int i = 0; i < s_NumRuns; ++i) {
      const HEXEDIT_COLOR_RUN& Run = s_aRuns[i];
      const QRect Rect = _CellsRect(Row, Run.Column, Run.Column + Run.Length - 1);
      // The run's text was already drawn in the normal colour, so it is erased first. That also
      // wipes the selection, which is put back where it overlaps the run.
      if (Run.BackgroundColor == Base.rgba()) {
        Painter.fillRect(Rect, Base);
        if (!HexSel.isEmpty()) {
          Painter.fillRect(Rect.intersected(HexSel), SelColor);
        }
        if (!TextSel.isEmpty()) {
          Painter.fillRect(Rect.intersected(TextSel), SelColor);
        }
      } else {
        // A run with its own background covers the selection.
        Painter.fillRect(Rect, QColor::fromRgba(Run.BackgroundColor));
      }
      if (Run.Column + Run.Length <= n) {
        Painter.setPen(QColor::fromRgba(Run.TextColor));
        Painter.drawText(m_LeftMargin + Run.Column * m_CharWidth, Baseline, sText.mid(Run.Column, Run.Length));
      }
    }
  }
  // The cursor: its hex digit and its character.
  if (IsActive && L.RowOfAddr(m_Cursor.Address) == Row) {
    // Cell 0 is the digit chosen by SubPos, cell 1 the byte's character; HexSel and TextSel are
    // matched to them by the same index.
    const int Columns[2] = {L.HexColumn(m_Cursor.Address, static_cast<int>(m_Cursor.SubPos)),
                            L.TextColumn(m_Cursor.Address)};
    for (int k = 0; k < 2; ++k) {
      const int c = Columns[k];
      const QRect Cell = _CellsRect(Row, c, c);
      const QRect& Sel = k == 0 ? HexSel : TextSel;
      const bool InSel = !Sel.isEmpty() && Sel.contains(Cell);
      // A cursor within the selection needs another colour, or it would vanish in the highlight.
      Painter.fillRect(Cell, InSel ? QColor::fromRgba(kCursorInSelectionColor) : SelColor);
      if (c < n) {
        Painter.setPen(SelTextColor);
        Painter.drawText(Cell.left(), Baseline, sText.mid(c, 1));
      }
    }
  }
}

void CHexEditor::_UpdateScrollBarValue() {
  const U64 Last = GetLastAddress();
  const U32 Visible = GetVisibleByteCount();
  const U32 PerRow = GetBytesPerRow();
  // The range is the last address less all visible bytes but one row. With 16 bytes per row, 10
  // rows and Last 0xFFFF it is 65535 - 144 = 65391, so address 0x8000 gives the value 50.
  const float Range = static_cast<float>(Last - (static_cast<U64>(Visible) - PerRow));
  if (Range <= 0.0f) {
    return;
  }
  const int Value = static_cast<int>(100.0f * static_cast<float>(m_View.Address) / Range);
  if (Value != m_Form.pScrollBar->value()) {
    // Without the blocker, setValue would emit valueChanged just as scrolling by the user does.
    QSignalBlocker Block(m_Form.pScrollBar);
    m_Form.pScrollBar->setValue(Value);
  }
}

void CHexEditor::OnShow() { RefreshView(); }

void CHexEditor::OnSizeChanged(int, int) {
  CancelEdit();
  m_Form.pAddrBox->setMinimumWidth(24 * m_Form.pAddrBox->fontMetrics().horizontalAdvance(QLatin1Char('0')));
  // start() restarts a running timer, so a stream of resize events keeps putting the refresh off.
  m_pResizeTimer->start();
}

void CHexEditor::OnResizeTimerTimeout() {
  // A resize that leaves the number of visible bytes unchanged needs no new data.
  if (GetVisibleByteCount() != m_View.Size) {
    RefreshView();
  }
}
