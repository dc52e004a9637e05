// Source editor: caret, selection, scrolling and view-mode input.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QWheelEvent>

#include "base/FilesAndPaths.h"
#include "base/SysVars.h"
#include "base/TextUtils.h"
#include "base/Timer.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/LineRuns.h"
#include "gui/InputDialog.h"
#include "gui/SyntaxTokenizer.h"
#include "gui/ToolTip.h"
#include "gui/Window.h"
#include "gui/GuiUtil.h"
#include "target/Device.h"
#include "views/source/SourceEditor.h"

namespace {

}  // namespace

// ---------------------------------------------------------------------------
// Caret and selection

// Every change of the caret's place goes through here, so that whatever shows where the
// caret stands hears of each one.
void CSourceEditor::PlaceCursor(QPoint TextPos) {
  // A request for the place the caret already holds ends here, so CursorMoved is emitted only on a
  // real change.
  if (TextPos == m_CursorPos) {
    return;
  }
  m_CursorPos = TextPos;
  emit CursorMoved();
}

// TextPos.y() is used as it comes, so callers must pass an existing row; only the column is
// clamped. CursorPositionChanged is emitted even when the caret stays put, unlike CursorMoved.
void CSourceEditor::SetCursorTextPos(QPoint TextPos) {
  // The preferred column takes the requested column before the clamp below. Asking for column 20
  // on a row of length 5 from column 3 stores 20 and puts the caret at 5.
  if (TextPos.x() != m_CursorPos.x()) {
    m_PreferredCol = TextPos.x();
  }
  // The row length itself is allowed, so the caret can stand just behind the last character.
  TextPos.setX(std::clamp(TextPos.x(), 0, GetRowLength(TextPos.y())));
  PlaceCursor(TextPos);
  EnsureColVisible(TextPos.x(), 10);
  emit CursorPositionChanged(m_CursorPos);
  Repaint();
}

// Both ends must be non-negative and differ. The (-1, -1) pair left by RemoveSelection and the
// collapsed pair set by StartSelection both count as no selection.
bool CSourceEditor::HasSelection() const {
  return m_SelStart.x() >= 0 && m_SelStart.y() >= 0 && m_SelEnd.x() >= 0 && m_SelEnd.y() >= 0 &&
         m_SelStart != m_SelEnd;
}

// The QRect serves as a pair of corners, and its right column is exclusive. The bottom row differs
// by mode: a block selection returns one past the last row, a normal one returns the last row
// itself, so loops over the result must test m_IsBlockSelection first.
QRect CSourceEditor::GetSelection() const {
  if (m_IsBlockSelection) {
    // Columns and rows are sorted independently, since a block may be dragged in any direction:
    // ends (8, 5) and (3, 2) give left 3, top 2, right 8, bottom 6.
    return QRect(QPoint(std::min(m_SelStart.x(), m_SelEnd.x()), std::min(m_SelStart.y(), m_SelEnd.y())),
                 QPoint(std::max(m_SelStart.x(), m_SelEnd.x()), std::max(m_SelStart.y(), m_SelEnd.y()) + 1));
  }
  QPoint a = (m_SelStart.x() < 0 || m_SelStart.y() < 0) ? QPoint(0, 0) : m_SelStart;
  QPoint b = (m_SelEnd.x() < 0 || m_SelEnd.y() < 0) ? QPoint(0, 0) : m_SelEnd;
  // The ends are ordered by row first and by column only within one row, so right may be less than
  // left: (8, 2) to (3, 4) keeps left 8 and right 3.
  if (b.y() < a.y() || (b.y() == a.y() && b.x() < a.x())) {
    std::swap(a, b);
  }
  return QRect(a, b);
}

void CSourceEditor::SelectText(QPoint TextPos, int Len) {
  const int r = TextPos.y();
  if (r < 0 || r > GetRowCount()) {
    return;
  }
  const int L = GetRowLength(r);
  int Start = TextPos.x();
  // A start beyond the row's end collapses to an empty selection at the end; otherwise the length
  // is cut to what the row holds. With L = 10 and Start = 7, a Len of 8 becomes 3.
  if (L < Start) {
    Start = L;
    Len = 0;
  } else {
    Len = std::min(Len, L - Start);
  }
  // For these rows the caller's column counts from the text without its indent, as ColumnAtPos
  // returns it, so the indent is added back before the selection is stored.
  if (!GetRow(r).IsSrcLine && GetRow(r).TextOffset >= 0) {
    Start += GetRowIndent(r);
  }
  m_SelStart = QPoint(Start, r);
  m_SelEnd = QPoint(Start + Len, r);
  emit TextSelectionChanged();
  const int Col = Start + Len;
  // PlaceCursor leaves the preferred column alone, so it is updated here for later Up and Down
  // moves.
  if (Col != m_CursorPos.x()) {
    m_PreferredCol = Col;
  }
  PlaceCursor(QPoint(std::clamp(Col, 0, GetRowLength(r)), r));
  EnsureColVisible(m_CursorPos.x(), 10);
  Repaint();
}

void CSourceEditor::SelectAll() {
  // The caret is not moved. A Shift+arrow that follows keeps the start at (0, 0) and pulls the end
  // to the caret's new place.
  const int Last = GetRowCount() - 1;
  m_SelStart = QPoint(0, 0);
  m_SelEnd = QPoint(GetRowLength(Last), Last);
  m_IsBlockSelection = false;
  emit TextSelectionChanged();
  Repaint();
}

void CSourceEditor::OnActionSelectAllTriggered() { SelectAll(); }

QString CSourceEditor::GetSelectedText() {
  if (!HasSelection()) {
    return QString();
  }
  const QRect s = GetSelection();
  QStringList Pieces;
  if (m_IsBlockSelection) {
    // The bottom of a block is exclusive. A row shorter than the left column adds an empty piece,
    // so the text keeps one line per selected row.
    for (int r = s.top(); r < s.bottom(); ++r) {
      Pieces << GetRowText(r).mid(s.left(), s.right() - s.left());
    }
  } else {
    for (int r = s.top(); r <= s.bottom(); ++r) {
      QString t = GetRowText(r);
      // The right end is cut before the left because both columns count from the row's start. For
      // columns 2 to 4 of "abcdef", left(4) then mid(2) gives "cd"; the other order would give
      // "cdef".
      if (r == s.bottom()) t = t.left(s.right());
      if (r == s.top()) t = t.mid(s.left());
      Pieces << t;
    }
  }
  return Pieces.join(QLatin1Char('\n'));
}

void CSourceEditor::OnActionCopyTriggered() {
  QApplication::clipboard()->setText(GetSelectedText(), QClipboard::Clipboard);
}

QRect CSourceEditor::GetSelectionRect() {
  const QRect s = GetSelection();
  // The horizontal scroll value is subtracted from each x, and rows go through GetViewLine, so the
  // result is relative to the visible canvas and not to the whole document.
  const int TL = GetTextLeft();
  const int H = m_pHScrollBar ? m_pHScrollBar->value() : 0;
  const int RH = GetRowHeightOr1();
  return QRect(QPoint(TL + GetColX(s.top(), s.left()) - H, GetViewLine(s.top()) * RH),
               QPoint(TL + GetColX(s.bottom(), s.right()) - H, GetViewLine(s.bottom()) * RH + RH));
}

// ---------------------------------------------------------------------------
// Positions

QPoint CSourceEditor::GetTextPos(const CSrcLoc& Loc) {
  const int Line = static_cast<int>(Loc.Line);
  // Rows are ordered by DocLine; the first row at or after Line - 1 with DocLine >= Line.
  int Lo = std::max(Line - 1, 0);
  int Hi = GetRowCount();
  while (Lo < Hi) {
    const int Mid = (Lo + Hi) / 2;
    if (GetRow(Mid).DocLine < Line) {
      Lo = Mid + 1;
    } else {
      Hi = Mid;
    }
  }
  const int r = Lo;
  // Column 0 asks for the line alone and yields the start of its row.
  if (Loc.Column == 0) {
    return QPoint(0, r);
  }
  const EDITOR_ROW& Row = GetRow(r);
  const int c = static_cast<int>(Loc.Column);
  // Here (0, 0) means that the column can't be placed, though it is also a real position; callers
  // that test for it can't tell the two apart.
  if (Row.TextOffset < 0 || Row.TextOffset + c >= m_DocText.size()) {
    return QPoint(0, 0);
  }
  // A tab takes m_TabWidth columns wherever it stands, so each tab among the first c characters
  // adds m_TabWidth - 1. With a width of 4, c = 3 and one tab give column 6.
  const int Tabs = static_cast<int>(Row.Text.left(c).count(QLatin1Char('\t')));
  return QPoint(c + (m_TabWidth - 1) * Tabs, r);
}

// The address's instruction row under the line a stop there shows (gdb's line, where the
// PC's line is marked), the line whose expansion shows the instruction.
QPoint CSourceEditor::GetAddrTextPos(U64 Addr) {
  // As in GetTextPos, (0, 0) is the answer when nothing is found; PutCursorOnPcRow relies on it to
  // choose its fallback.
  const CSrcLoc Loc = ELFWRAP_GetAddrStopSrcLocNear(Addr);
  if (Loc.Line == 0 || Loc.File == 0 || Loc.File == ~0u) {
    return QPoint(0, 0);
  }
  CSrcLoc Here;
  Here.File = m_FileNo;
  Here.Line = Loc.Line;
  const int r = GetTextPos(Here).y();
  const EDITOR_ROW& Row = GetRow(r);
  if (Row.TextOffset >= 0 && Row.IsSrcLine) {
    // The instruction rows of an expanded line directly follow its source row, InstCount of them,
    // so they are at r + 1 to r + InstCount. Only an exact address match counts.
    for (int i = 1; i <= Row.InstCount; ++i) {
      if (GetRow(r + i).Addr == Addr) {
        return QPoint(0, r + i);
      }
    }
    return QPoint(0, 0);
  }
  if (GetRowAddr(r) == Addr) {
    return QPoint(0, r);
  }
  return QPoint(0, 0);
}

// CharCol counts characters while the result counts columns with tabs widened. DocLine0 is
// zero-based, hence the + 1 for the one-based Loc.Line.
QPoint CSourceEditor::GetDocTextPos(int CharCol, int DocLine0) {
  CSrcLoc Loc;
  Loc.File = m_FileNo;
  Loc.Line = static_cast<U32>(DocLine0 + 1);
  const int r = GetTextPos(Loc).y();
  const EDITOR_ROW& Row = GetRow(r);
  if (Row.TextOffset < 0) {
    return QPoint(CharCol, DocLine0);
  }
  int Col = 0;
  // Counting stops at the row's end. For CharCol 3 in a row that starts with a tab and two
  // letters, a tab width of 4 gives 4 + 1 + 1 = 6.
  const int n = std::min(CharCol, Row.Length);
  for (int i = 0; i < n; ++i) {
    Col += Row.Text.at(i) == QLatin1Char('\t') ? m_TabWidth : 1;
  }
  return QPoint(Col, r);
}

int CSourceEditor::GetFocusRow() {
  // The caret's row wins only while it is within the visible rows; once it is scrolled out, or was
  // never set, the row of m_PcLoc is used.
  const int v = GetViewLine(m_CursorPos.y());
  if (m_CursorPos.y() >= 0 && v >= 0 && v < GetViewRowCount()) {
    return m_CursorPos.y();
  }
  return GetTextPos(m_PcLoc).y();
}

int CSourceEditor::ColumnAtPos(int r, QPoint Pos, bool HalfChar) {
  const EDITOR_ROW& Row = GetRow(r);
  if (Row.IsSrcLine || Row.TextOffset < 0) {
    return GetColAtX(r, GetContentX(Pos, HalfChar && Row.IsAscii));
  }
  const int x = GetContentX(Pos, HalfChar) - GetRowIndent(r) * m_CharWidth;
  // The sign is tested before dividing because integer division rounds toward zero: -3 / 8 would
  // give column 0 for a point left of the text. The width test prevents a division by zero.
  return (x < 0 || m_CharWidth == 0) ? -1 : x / m_CharWidth;
}

QString CSourceEditor::GetTextAt(QPoint EditorPos, int Kind, bool HalfChar) {
  const int r = GetRowAt(EditorPos.y());
  const int Col = ColumnAtPos(r, EditorPos, HalfChar);
  const QString sRow = ExpandedRowText(r);
  // Start stays -1 unless a finder sets it, and a negative Start at the end returns an empty
  // string.
  int Start = -1;
  int Len = 0;
  if (Col < 0) {
    return QString();
  }
  // Kind 0 looks for a word, 1 for an expression, and any other value for an include name.
  if (Kind == 0) {
    TEXT_FindWordAt(sRow, Col, &Start, &Len);
  } else if (Kind == 1) {
    CTOK_GetExpressionAt(sRow, Col, &Start, &Len);
  } else {
    TEXT_FindIncludeNameAt(sRow, Col, &Start, &Len);
  }
  return Start >= 0 ? sRow.mid(Start, Len) : QString();
}

QString CSourceEditor::GetTextAtCursor(int Kind) {
  const int r = m_CursorPos.y();
  if (r < 0) {
    return QString();
  }
  const int RH = GetRowHeightOr1();
  const int H = m_pHScrollBar ? m_pHScrollBar->value() : 0;
  // The caret is turned into a canvas point so that GetTextAt can serve both mouse and caret; that
  // function then undoes the scroll offset and indent in the same way for both.
  const QPoint Pos(GetTextLeft() + GetColX(r, m_CursorPos.x()) - H, GetViewLine(r) * RH);
  return GetTextAt(Pos, Kind, false);
}

// ---------------------------------------------------------------------------
// Scrolling

void CSourceEditor::SetVValue(int Value) {
  // Callers pass raw sums such as Row - Margin, which can be negative near the top or exceed the
  // maximum near the end; both are pulled into range here.
  if (m_pVScrollBar) {
    m_pVScrollBar->setValue(std::clamp(Value, 0, m_pVScrollBar->maximum()));
  }
}

void CSourceEditor::SetHValue(int Value) {
  if (m_pHScrollBar) {
    m_pHScrollBar->setValue(std::clamp(Value, 0, m_pHScrollBar->maximum()));
  }
}

void CSourceEditor::EnsureColVisible(int Col, int Margin) {
  CToolTip::GetInstance()->Dismiss();
  if (!m_pHScrollBar || !m_pVScrollBar) {
    return;
  }
  const int x = GetTextLeft() + Col * m_CharWidth;
  const int H = m_pHScrollBar->value();
  const int W = m_pCanvas->width();
  // Left and Right give the usable edges in content coordinates, m characters inside the view. The
  // left edge also skips the number area and the indicator column, which is one row height wide.
  auto Left = [&](int m) { return H + GetNumberAreaWidth() + GetRowHeightOr1() + m * m_CharWidth; };
  auto Right = [&](int m) { return H + W - 1 - m * m_CharWidth; };
  // The test uses a margin of one character but the scroll below uses Margin, so a caret that
  // reaches the edge jumps well inside and the next few steps need no scrolling.
  if (x >= Left(1) && x <= Right(1)) {
    return;
  }
  if (Margin == -1) {
    Margin = 10;
  }
  if (x < Left(Margin)) {
    SetHValue(H - (Left(Margin) - x));
  } else if (x > Right(Margin)) {
    // With H = 0, W = 800 and 8-pixel characters, Right(1) is 791 and Right(10) is 719, so x = 800
    // scrolls by 81 and ends 10 characters from the edge.
    SetHValue(H + (x - Right(Margin)));
  }
}

void CSourceEditor::EnsureRowVisible(int Row, int Margin) {
  CToolTip::GetInstance()->Dismiss();
  if (!m_pVScrollBar || !m_pHScrollBar) {
    return;
  }
  const int V = GetViewRowCount();
  const int v = GetViewLine(Row);
  if (v < 0) {
    SetVValue(Row - Margin);
  } else if (v > V - 3) {
    SetVValue(Row - V + Margin + 2);
  }
}

void CSourceEditor::ScrollToRow(int Row, bool CenterInEditor) {
  CToolTip::GetInstance()->Dismiss();
  if (!m_pVScrollBar || !m_pHScrollBar) {
    return;
  }
  // CenterInEditor puts the row a quarter of the way down, not in the middle: for row 100 and 40
  // visible rows the top becomes 90. Otherwise one row of context stays above.
  SetVValue(CenterInEditor ? Row - GetViewRowCount() / 4 : Row - 1);
  SetHValue(0);
}

void CSourceEditor::RestoreScrollPos(QPoint SliderPos) {
  // A negative y leaves the vertical position as it is; SliderPos.x() is not used.
  if (m_pVScrollBar && SliderPos.y() >= 0) {
    m_pVScrollBar->setValue(SliderPos.y());
  }
}

void CSourceEditor::RestartBlinkTimer() {
  // Only a running timer is restarted. FocusOut stops it, and a wheel turn or a key sent by
  // SendKey must not start the blinking in an editor without focus.
  if (m_pCursorBlinkTimer->isActive()) {
    m_pCursorBlinkTimer->start();
  }
}

void CSourceEditor::EnsureCursorVisible(int hMargin, int vMargin) {
  // The caret is forced visible and its blink interval begins anew, so it doesn't vanish in the
  // middle of a move.
  m_IsCursorShown = true;
  RestartBlinkTimer();
  EnsureRowVisible(std::max(m_CursorPos.y(), -1), vMargin);
  EnsureColVisible(m_CursorPos.x(), hMargin);
}

void CSourceEditor::ScrollToCursor() {
  const int v = GetViewLine(m_CursorPos.y());
  if (v >= -1 && v <= GetViewRowCount() - 1) {
    m_IsCursorShown = true;
    RestartBlinkTimer();
    EnsureRowVisible(m_CursorPos.y(), 0);
    EnsureColVisible(m_CursorPos.x(), 0);
  } else {
    EnsureCursorVisible(-1, GetViewRowCount() / 4);
  }
}

bool CSourceEditor::HasFocus() const {
  // The nearest enclosing CWindow decides about focus. The walk ends at a top-level window of
  // another kind, and then the editor's own widgets are asked.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* pWindow = qobject_cast<CWindow*>(w)) {
      return pWindow->HasFocus();
    }
    if (w->isWindow()) {
      break;
    }
  }
  return m_pCanvas->hasFocus() || hasFocus();
}

void CSourceEditor::SendKey(int Key, Qt::KeyboardModifiers Mods) {
  // The event goes straight to OnKeyPressed and so skips the focus test made in eventFilter.
  QKeyEvent Event(QEvent::KeyPress, Key, Mods, QString(), false, 1);
  OnKeyPressed(&Event);
}

void CSourceEditor::OnCursorBlinkTimerTimeout() {
  m_IsCursorShown = !m_IsCursorShown;
  Repaint();
}

// ---------------------------------------------------------------------------
// Events

bool CSourceEditor::eventFilter(QObject* pWatched, QEvent* pEvent) {
  const bool IsCanvas = pWatched == m_pCanvas;
  switch (pEvent->type()) {
    case QEvent::Paint:
      if (IsCanvas) {
        // The scroll bars are updated first because painting depends on their values. Returning
        // true keeps the canvas from handling the paint event itself.
        UpdateScrollBars();
        Paint();
        return true;
      }
      return false;
    case QEvent::KeyPress:
      if (IsCanvas && HasFocus()) {
        return OnKeyPressed(static_cast<QKeyEvent*>(pEvent));
      }
      return false;
    default: break;
  }
  // Painting and keys are handled above, so they work with no rows loaded. The mouse handlers
  // below look up rows and need at least one.
  if (m_Rows.empty()) {
    return false;
  }
  switch (pEvent->type()) {
    case QEvent::MouseButtonPress:
      if (IsCanvas) OnMouseButtonClicked(static_cast<QMouseEvent*>(pEvent));
      break;
    case QEvent::MouseButtonDblClick:
      if (IsCanvas) OnMouseButtonDoubleClicked(static_cast<QMouseEvent*>(pEvent));
      break;
    case QEvent::MouseMove:
      if (IsCanvas) OnMouseMoved(static_cast<QMouseEvent*>(pEvent));
      break;
    case QEvent::Wheel:
      if (pWatched == this) OnMouseWheelScrolled(static_cast<QWheelEvent*>(pEvent));
      break;
    case QEvent::FocusOut:
      if (IsCanvas) m_pCursorBlinkTimer->stop();
      break;
    case QEvent::FocusIn:
      if (IsCanvas) m_pCursorBlinkTimer->start();
      break;
    default: break;
  }
  return false;
}

bool CSourceEditor::OnKeyPressed(QKeyEvent* pEvent) {
  RestartBlinkTimer();
  if (CInput::IsEditKey(pEvent)) {
    const I64 Restrict = GUI_Pref(PREF_RESTRICT_SRC_EDIT);
    // A value of 2 blocks editing at all times, 1 only while a device is connected. The false
    // result lets the key travel on, whereas a refused permission below returns true and swallows
    // it.
    if (Restrict == 2 || (Restrict == 1 && CDevice::GetInstance()->IsConnected())) {
      return false;
    }
    if (FILE_IsSourceFile(m_FilePath) && !AskEditPermission()) {
      return true;
    }
    return OnKeyPressedEditMode(pEvent);
  }
  return OnKeyPressedViewMode(pEvent);
}

void CSourceEditor::OnKeyReleased(const QKeyEvent*) {}
void CSourceEditor::OnMouseButtonReleased(const QMouseEvent*) {}

void CSourceEditor::PutCursorOnPcRow() {
  CDevice* pDevice = CDevice::GetInstance();
  // The PC is read only while the device is connected and not running; otherwise ~0 takes the
  // place of an address, and m_PcLoc is the fallback if no row is found.
  const U64 PC = pDevice->IsConnected() && !pDevice->IsRunningMarked() ? pDevice->GetPC() : ~0ull;
  QPoint Pos = GetAddrTextPos(PC);
  if (Pos == QPoint(0, 0)) {
    Pos = GetTextPos(m_PcLoc);
  }
  PlaceCursor(Pos);
}

void CSourceEditor::RemoveSelection() { m_SelStart = m_SelEnd = QPoint(-1, -1); }

// The order matters: the anchor is taken from the caret before fMove runs, and the end is taken
// from it afterwards. With Shift and an existing selection, the old anchor stays and only the end
// moves.
void CSourceEditor::MoveCursorKey(const QKeyEvent* pEvent, const std::function<void()>& fMove, bool IsPageKey) {
  if (m_CursorPos.y() < 0) {
    PutCursorOnPcRow();
  }
  const bool Shift = pEvent->modifiers() & Qt::ShiftModifier;
  if (Shift && !HasSelection()) {
    m_SelStart = m_SelEnd = m_CursorPos;
    m_IsBlockSelection = false;
    emit TextSelectionChanged();
  } else if (!Shift) {
    RemoveSelection();
  }
  fMove();
  if (Shift) {
    if (m_SelStart.x() < 0 || m_SelStart.y() < 0) {
      m_SelStart = QPoint(0, 0);
    }
    m_SelEnd = m_CursorPos;
    m_IsBlockSelection = false;
    emit TextSelectionChanged();
  }
  // Page keys have already scrolled the view by a page in fMove, so no further vertical adjustment
  // is made for them.
  if (!IsPageKey) {
    ScrollToCursor();
  }
  Repaint();
}

void CSourceEditor::OnArrowKeyPressedViewMode(const QKeyEvent* pEvent) {
  const bool Ctrl = pEvent->modifiers() & Qt::ControlModifier;
  const int Key = pEvent->key();
  MoveCursorKey(pEvent, [&] {
    // The caret is read inside the callback because MoveCursorKey may first have placed it on the
    // PC row.
    const QPoint c = m_CursorPos;
    const int Last = GetRowCount() - 1;
    if (Ctrl) {
      if (Key == Qt::Key_Left) WordMove(false);
      if (Key == Qt::Key_Right) WordMove(true);
      return;
    }
    switch (Key) {
      case Qt::Key_Left:
        if (c.x() > 0) SetCursorTextPos(QPoint(c.x() - 1, c.y()));
        else if (c.y() > 0) SetCursorTextPos(QPoint(GetRowLength(c.y() - 1), c.y() - 1));
        break;
      case Qt::Key_Right:
        // At a row's end the caret wraps to the next row. On the last row the step to x + 1 is
        // clamped back by SetCursorTextPos.
        if (c.x() >= GetRowLength(c.y()) && c.y() < Last) SetCursorTextPos(QPoint(0, c.y() + 1));
        else SetCursorTextPos(QPoint(c.x() + 1, c.y()));
        break;
      case Qt::Key_Up:
        if (c.y() > 0) {
          // The move asks for the preferred column and not for the caret's present one. Going from
          // column 20 through a row of length 5 shows the caret at 5, then at 20 again on the next
          // row that is long enough.
          const int Pref = m_PreferredCol;
          SetCursorTextPos(QPoint(Pref, c.y() - 1));
          m_PreferredCol = Pref;
        }
        break;
      case Qt::Key_Down:
        if (c.y() < Last) {
          const int Pref = m_PreferredCol;
          SetCursorTextPos(QPoint(Pref, c.y() + 1));
          m_PreferredCol = Pref;
        }
        break;
      default: break;
    }
  }, false);
}

void CSourceEditor::OnPageKeyPressedViewMode(const QKeyEvent* pEvent) {
  const bool Up = pEvent->key() == Qt::Key_PageUp;
  MoveCursorKey(pEvent, [&] {
    const int Step = m_pVScrollBar ? m_pVScrollBar->pageStep() : GetViewRowCount() - 1;
    if (m_pVScrollBar) {
      SetVValue(m_pVScrollBar->value() + (Up ? -Step : Step));
    }
    // View and caret move by the same Step, so the caret keeps its height in the view except near
    // the first and last rows.
    const int Row = Up ? std::max(m_CursorPos.y() - Step, 0) : std::min(m_CursorPos.y() + Step, GetRowCount() - 1);
    const int Pref = m_PreferredCol;
    SetCursorTextPos(QPoint(Pref, Row));
    m_PreferredCol = Pref;
  }, true);
}

void CSourceEditor::OnHomeEndKeyPressedViewMode(const QKeyEvent* pEvent) {
  const bool Ctrl = pEvent->modifiers() & Qt::ControlModifier;
  const bool Home = pEvent->key() == Qt::Key_Home;
  MoveCursorKey(pEvent, [&] {
    const int Last = GetRowCount() - 1;
    if (Home) {
      SetCursorTextPos(Ctrl ? QPoint(0, 0) : QPoint(0, m_CursorPos.y()));
    } else {
      SetCursorTextPos(Ctrl ? QPoint(GetRowLength(Last), Last) : QPoint(GetRowLength(m_CursorPos.y()), m_CursorPos.y()));
    }
  }, false);
}

bool CSourceEditor::OnKeyPressedViewMode(const QKeyEvent* pEvent) {
  const bool Ctrl = pEvent->modifiers() & Qt::ControlModifier;
  switch (pEvent->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: OnArrowKeyPressedViewMode(pEvent); return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: OnPageKeyPressedViewMode(pEvent); return true;
    case Qt::Key_Home:
    case Qt::Key_End: OnHomeEndKeyPressedViewMode(pEvent); return true;
    case Qt::Key_A:
      if (Ctrl) {
        SelectAll();
      }
      // The A key is consumed with or without Ctrl once it gets here.
      return true;
    default: return false;
  }
}

void CSourceEditor::WordMove(bool Right) {
  static const QRegularExpression s_Boundary(QStringLiteral("(\\b)|(\\n)|(\\r)"));
  const EDITOR_ROW& Row = GetRow(m_CursorPos.y());
  const int o = std::max(Row.TextOffset, 0);
  // The caret's column counts widened tabs, so it is converted to a character index; o + i is then
  // the caret's index in m_DocText.
  const int i = TEXT_GetIndexForColumn(Row.Text, m_CursorPos.x(), m_TabWidth);
  const int Last = GetRowCount() - 1;
  if (Right) {
    const int At = o + i;
    if (At >= m_DocText.size() || m_DocText.at(At) == QLatin1Char('\n') || m_DocText.at(At) == QLatin1Char('\r')) {
      if (At < m_DocText.size()) {
        SetCursorTextPos(QPoint(0, std::min(m_CursorPos.y() + 1, Last)));
      } else {
        SetCursorTextPos(QPoint(GetRowLength(Last), Last));
      }
      return;
    }
    // Searching from At + 1 guarantees progress when the caret already stands on a boundary. In
    // "foo bar" the stops from 0 are 3, 4 and 7.
    const QRegularExpressionMatch m = s_Boundary.match(m_DocText, At + 1);
    if (m.hasMatch()) {
      SetCursorTextPos(GetDocTextPos(static_cast<int>(m.capturedStart()) - o, Row.DocLine - 1));
    } else {
      SetCursorTextPos(QPoint(GetRowLength(Last), Last));
    }
    return;
  }
  // From column 0 the caret goes to the start of the previous row, not to its end.
  if (m_CursorPos.x() == 0) {
    if (m_CursorPos.y() > 0) {
      SetCursorTextPos(QPoint(0, m_CursorPos.y() - 1));
    }
    return;
  }
  // The last word boundary, line feed or carriage return at or before o + i - 1.
  auto IsWord = [&](qsizetype p) {
    // Positions outside the text count as non-word, so a word at the very start of the document
    // has a boundary at 0.
    if (p < 0 || p >= m_DocText.size()) return false;
    const QChar c = m_DocText.at(p);
    return c.isLetterOrNumber() || c == QLatin1Char('_');
  };
  qsizetype Found = -1;
  // Starting one character before the caret guarantees progress to the left. In "foo bar" the
  // stops from 7 are 4, 3 and 0.
  for (qsizetype p = o + i - 1; p >= 0; --p) {
    const QChar c = m_DocText.at(p);
    if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || IsWord(p - 1) != IsWord(p)) {
      Found = p;
      break;
    }
  }
  if (Found >= 0) {
    // When only blanks precede the caret in its row, the match is the line break before the row,
    // at o - 1. The resulting -1 is raised to 0, so the caret stops at the row's start.
    SetCursorTextPos(GetDocTextPos(static_cast<int>(std::max<qsizetype>(Found - o, 0)), Row.DocLine - 1));
  } else {
    SetCursorTextPos(QPoint(0, 0));
  }
}

bool CSourceEditor::IsInIndicatorColumn(int X) const {
  if (!GUI_Pref(PREF_SHOW_EXP_IDNICATORS)) {
    return false;
  }
  const int NA = GetNumberAreaWidth();
  return X > NA && X < NA + GetRowHeightOr1();
}

QPoint CSourceEditor::TextPosAtMouse(QPoint Pos) {
  const int r = GetRowAt(Pos.y());
  return QPoint(GetColAtX(r, GetContentX(Pos, GetRow(r).IsAscii)), r);
}

void CSourceEditor::SetCursorToMouse(QPoint Pos) { SetCursorTextPos(TextPosAtMouse(Pos)); }

void CSourceEditor::StartSelection(QPoint Pos, bool Block) {
  // A normal selection starts at the caret, so SetCursorToMouse must have run before this. A block
  // takes the mouse position directly, without the clamp that SetCursorTextPos applies to the
  // caret.
  m_SelStart = m_SelEnd = Block ? TextPosAtMouse(Pos) : m_CursorPos;
  m_IsBlockSelection = Block;
  emit TextSelectionChanged();
}

void CSourceEditor::ExtendSelection(QPoint Pos) {
  // Without an anchor there is nothing to extend. This is why a drag begun left of the text, where
  // the press removed the selection, moves the caret but selects nothing.
  if (m_SelStart.x() < 0 || m_SelStart.y() < 0) {
    return;
  }
  m_SelEnd = m_IsBlockSelection ? TextPosAtMouse(Pos) : m_CursorPos;
  emit TextSelectionChanged();
}

void CSourceEditor::OnMouseButtonClicked(const QMouseEvent* pEvent) {
  const QPoint Pos = pEvent->position().toPoint();
  const int r = GetRowAt(Pos.y());
  // A click on an expandable row's indicator only toggles the row; returning here leaves caret and
  // selection as they were.
  if (IsInIndicatorColumn(Pos.x()) && IsRowExpandable(r)) {
    ToggleRowExpansion(r);
    return;
  }
  // The caret moves for every button, so a context menu opens with the caret at the clicked place.
  SetCursorToMouse(Pos);
  if (pEvent->button() == Qt::LeftButton) {
    if (pEvent->modifiers() & Qt::ShiftModifier) {
      ExtendSelection(Pos);
    } else if (Pos.x() < GetTextLeft() - m_TextPadding) {
      RemoveSelection();
    } else {
      StartSelection(Pos, pEvent->modifiers() & Qt::AltModifier);
    }
  } else if (pEvent->button() == Qt::RightButton) {
    emit CustomContextMenuRequested(Pos);
  }
  Repaint();
}

void CSourceEditor::OnMouseButtonDoubleClicked(const QMouseEvent* pEvent) {
  const QPoint Pos = pEvent->position().toPoint();
  if (IsInIndicatorColumn(Pos.x())) {
    // Qt delivers the second press of a quick pair as a double click, so it is handled as a click
    // here; otherwise every second toggle would be lost.
    OnMouseButtonClicked(pEvent);
    return;
  }
  if (pEvent->button() != Qt::LeftButton) {
    return;
  }
  const int r = GetRowAt(Pos.y());
  const int Col = ColumnAtPos(r, Pos, false);
  int Start = -1;
  int Len = 0;
  TEXT_FindWordAt(ExpandedRowText(r), Col, &Start, &Len);
  if (Start >= 0 && Len > 0) {
    SelectText(QPoint(Start, r), Len);
  }
}

void CSourceEditor::OnMouseMoved(const QMouseEvent* pEvent) {
  const QPoint Pos = pEvent->position().toPoint();
  const bool InIndicators = IsInIndicatorColumn(Pos.x());
  const Qt::CursorShape Shape = InIndicators ? Qt::ArrowCursor : Qt::IBeamCursor;
  // The shape is set only when it changes, since mouse moves arrive in quick succession.
  if (m_pCanvas->cursor().shape() != Shape) {
    m_pCanvas->setCursor(Shape);
  }
  if (pEvent->buttons() & Qt::LeftButton) {
    // The caret must follow the mouse first, because ExtendSelection reads m_CursorPos for a
    // normal selection.
    SetCursorToMouse(Pos);
    if (!InIndicators) {
      ExtendSelection(Pos);
    }
    Repaint();
  }
}

void CSourceEditor::OnMouseWheelScrolled(const QWheelEvent* pEvent) {
  RestartBlinkTimer();
  // Only a purely horizontal turn goes to the horizontal bar; a diagonal one scrolls vertically.
  const bool Horizontal = pEvent->angleDelta().x() != 0 && pEvent->angleDelta().y() == 0;
  QScrollBar* pBar = Horizontal ? m_pHScrollBar : m_pVScrollBar;
  if (pBar) {
    // sendEvent needs a non-const event and doesn't take ownership, so a clone is sent and the
    // unique_ptr frees it.
    std::unique_ptr<QEvent> Copy(pEvent->clone());
    QApplication::sendEvent(pBar, Copy.get());
  }
  CToolTip::GetInstance()->Dismiss();
}
