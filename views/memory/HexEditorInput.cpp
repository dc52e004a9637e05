// The memory hex editor's navigation: cursor, selection, keys, mouse, wheel,
// scroll bar, going to addresses, and dropped address texts.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "views/memory/EditOverlay.h"
#include "views/memory/HexEditor.h"

QWidget* CHexEditor::GetViewport() const { return m_Form.pTextEditor->viewport(); }

// ---------------------------------------------------------------------------
// Event routing

bool CHexEditor::eventFilter(QObject* pSource, QEvent* pEvent) {
  // The filter serves several widgets, so each branch tests the source first. Returning true ends
  // the event here; returning false lets the widget handle it as well.
  const HEXEDIT_FORM& f = m_Form;
  const QEvent::Type Type = pEvent->type();
  if (Type == QEvent::ContextMenu &&
      (pSource == f.pTextEditor->viewport() || pSource == f.pTextEditor || pSource == f.pToolBar)) {
    // One menu for the request, at the cursor when it came from the keyboard; the
    // request goes no further.
    auto* pMenuEvent = static_cast<QContextMenuEvent*>(pEvent);
    // The position is mapped from global coordinates to this window because the event may come
    // from the viewport, the text editor or the tool bar, and each of these has its own origin.
    OnContextMenuRequested(pMenuEvent->reason(), mapFromGlobal(pMenuEvent->globalPos()));
    pMenuEvent->accept();
    return true;
  }
  if (pSource == f.pTextEditor->viewport()) {
    switch (Type) {
      case QEvent::Paint: {
        // Rows that the platform asks for (an expose, a grab) are painted too.
        const QRect Rect = static_cast<QPaintEvent*>(pEvent)->rect();
        const int Rows = GetVisibleRowCount();
        // An empty set with a rectangle that covers the whole viewport goes to OnPaint unchanged.
        // Otherwise the rows the rectangle touches are added: with 20-pixel rows, a rectangle from
        // y 40 to 79 adds rows 2 and 3.
        if (!m_DirtyRows.empty() || Rect != f.pTextEditor->viewport()->rect()) {
          for (int r = Rect.top() / std::max(1, m_RowHeight); r <= Rect.bottom() / std::max(1, m_RowHeight) && r < Rows;
               ++r) {
            m_DirtyRows.insert(r);
          }
        }
        return OnPaint(f.pTextEditor->viewport());
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        OnMouseButtonPressed(static_cast<QMouseEvent*>(pEvent));
        return true;
      case QEvent::MouseButtonRelease:
        OnMouseButtonReleased(static_cast<QMouseEvent*>(pEvent));
        return true;
      case QEvent::MouseMove:
        OnMouseMoved(static_cast<QMouseEvent*>(pEvent));
        return true;
      case QEvent::Wheel:
        OnMouseWheelScrolled(static_cast<QWheelEvent*>(pEvent));
        return true;
      case QEvent::DragEnter:
        OnDragEnter(static_cast<QDragEnterEvent*>(pEvent));
        return true;
      case QEvent::DragMove:
        if (IsViewActive()) {
          static_cast<QDragMoveEvent*>(pEvent)->acceptProposedAction();
        }
        return true;
      case QEvent::Drop:
        OnDragDrop(static_cast<QDropEvent*>(pEvent));
        return true;
      case QEvent::Resize:
        // The layout follows the new size here, and false lets the viewport finish its own resize.
        OnSizeChanged(f.pTextEditor->viewport()->width(), f.pTextEditor->viewport()->height());
        return false;
      default:
        return false;
    }
  }
  if (pSource == f.pTextEditor) {
    switch (Type) {
      case QEvent::KeyPress:
        return OnKeyPressed(static_cast<QKeyEvent*>(pEvent));
      case QEvent::KeyRelease:
        return OnKeyReleased(static_cast<QKeyEvent*>(pEvent));
      case QEvent::FocusIn:
      case QEvent::FocusOut:
        RepaintAll();
        return false;
      case QEvent::Show:
        OnShow();
        return false;
      case QEvent::DragEnter:
        OnDragEnter(static_cast<QDragEnterEvent*>(pEvent));
        return true;
      default:
        return false;
    }
  }
  if (pSource == f.pAddrBox->lineEdit() || pSource == f.pAddrBox || pSource == f.pRefreshRate) {
    if (Type == QEvent::FocusIn || Type == QEvent::FocusOut) {
      RepaintAll();
      return false;
    }
    if (Type == QEvent::DragEnter) {
      // Only the line edit may take a dragged address. For the combo box and the refresh rate the
      // event ends here without being accepted.
      if (pSource == f.pAddrBox->lineEdit()) {
        OnDragEnter(static_cast<QDragEnterEvent*>(pEvent));
      }
      return true;
    }
    if (Type == QEvent::Drop && pSource == f.pAddrBox->lineEdit()) {
      // Emptied before the line edit handles the drop itself, so the dropped text does not get
      // mixed with the old address.
      f.pAddrBox->lineEdit()->clear();
      OnDragDrop(static_cast<QDropEvent*>(pEvent));
      return false;  // the line edit shows the dropped text itself
    }
    return false;
  }
  if (pSource == f.pToolBar) {
    if (Type == QEvent::KeyPress) {
      // Keys that reach the tool bar take the same path as those of the text editor, so navigation
      // works from there too.
      return OnKeyPressed(static_cast<QKeyEvent*>(pEvent));
    }
    if (Type == QEvent::DragEnter) {
      return true;
    }
  }
  return QMainWindow::eventFilter(pSource, pEvent);
}

// ---------------------------------------------------------------------------
// Cursor and selection

void CHexEditor::SetCursorAddress(U64 Addr, U64 SubPos) {
  // Moving the cursor repaints two rows at most. The old row has to be marked before the address
  // changes, since afterwards its position is lost. The address is clamped to the last one and
  // SubPos becomes 0 (first digit) or 1 (second digit).
  const HEXEDIT_LAYOUT L = GetLayout();
  _MarkRowDirty(L.RowOfAddr(m_Cursor.Address));
  m_Cursor.Address = std::min(Addr, GetLastAddress());
  m_Cursor.SubPos = SubPos ? 1 : 0;
  _MarkRowDirty(L.RowOfAddr(m_Cursor.Address));
  _UpdateDirtyRows();
  UpdateActionStates();
}

void CHexEditor::SetSelection(U64 Addr, U64 Size) {
  // A size of 0 leaves the present selection as it is; ClearSelection is the way to remove it. End
  // is inclusive: address 0x100 with size 4 gives End 0x103.
  if (Size == 0) {
    return;
  }
  m_Sel.Anchor = Addr;
  m_Sel.End = Addr + Size - 1;
  m_Sel.Size = Size;
  m_Sel.IsDragging = 0;
  RepaintAll();
}

void CHexEditor::ClearSelection() {
  // The reset also drops the drag flag and the press position. OnKeyPressed takes Size 0 to mean
  // that nothing is selected.
  m_Sel = HEXEDIT_SELECTION{};
  RepaintAll();
}

void CHexEditor::NormalizeSelection() {
  // Both ends are widened to whole items while the direction is kept. With 4-byte items from
  // 0x100, anchor 0x102 and end 0x109 become 0x100 and 0x10B; the reverse drag gives anchor 0x10B
  // and end 0x100. Size is 12 in both cases.
  const HEXEDIT_LAYOUT L = GetLayout();
  const U64 S = m_ItemSize;
  if (m_Sel.End < m_Sel.Anchor) {
    m_Sel.Anchor = std::min(L.ItemStart(m_Sel.Anchor) + S - 1, GetLastAddress());
    m_Sel.End = L.ItemStart(m_Sel.End);
  } else {
    m_Sel.End = std::min(L.ItemStart(m_Sel.End) + S - 1, GetLastAddress());
    m_Sel.Anchor = L.ItemStart(m_Sel.Anchor);
  }
  m_Sel.Size = std::max(m_Sel.Anchor, m_Sel.End) - std::min(m_Sel.Anchor, m_Sel.End) + 1;
}

// ---------------------------------------------------------------------------
// Scrolling and going to addresses

void CHexEditor::ScrollRows(I32 n) {
  // A positive n moves the view to lower addresses, a negative one to higher addresses. The cursor
  // moves by the same number of bytes, so it keeps its cell unless it is clamped at either end.
  // Callers rely on this and correct the cursor beforehand.
  if (GetVisibleByteCount() == 0) {
    return;
  }
  CancelEdit();
  // The value is widened before it is negated, because the smallest I32 has no positive
  // counterpart. With 16 bytes per row, n = -3 gives 48 bytes.
  const U64 b = static_cast<U64>(GetBytesPerRow()) * static_cast<U64>(n < 0 ? -static_cast<I64>(n) : n);
  const U64 Last = GetLastAddress();
  if (n < 0) {
    // The first test keeps Last - b from wrapping below zero. A step that would bring the view
    // start to the last address or past it is refused whole, and the cursor stays too.
    if (b > Last || m_View.Address >= Last - b) {
      return;
    }
    _ShiftViewData(static_cast<I64>(b));
    m_Cursor.Address = (m_Cursor.Address > Last - b) ? Last : m_Cursor.Address + b;
  } else {
    _ShiftViewData(-static_cast<I64>(b));
    m_Cursor.Address = m_Cursor.Address < b ? 0 : m_Cursor.Address - b;
  }
  MarkAllRowsDirty();
  RefreshView();
  UpdateInfoText();  // the title names the first address the view shows now
}

void CHexEditor::_GoToInternal(U64 Addr) {
  // The start is taken as given, with no clamping, no history entry and no cursor change;
  // GoToAddress and _PageUpDown settle those first. It must be set before the buffers and the data
  // are brought up to date for it.
  m_View.Address = Addr;
  _ResizeBuffers();
  RefreshView();
  UpdateInfoText();
}

void CHexEditor::GoToAddress(U64 Addr, bool SetCursor, bool DoPushHistory) {
  const U64 Last = GetLastAddress();
  if (Addr > Last) {
    // Addresses past the end all lead to the one just after the last. The sum cannot wrap, since a
    // larger address than Last exists here.
    Addr = Last + 1;
  }
  if (GetVisibleByteCount() == 0) {
    return;
  }
  CancelEdit();
  if (SetCursor) {
    // The cursor goes to the item's last byte, which is the leftmost one in little-endian display:
    // address 0x100 with 4-byte items gives 0x103.
    m_Cursor = HEXEDIT_CURSOR{std::min(Addr + m_ItemSize - 1, Last), 0};
  }
  if (DoPushHistory) {
    // The address being left is recorded, so this has to come before _GoToInternal overwrites it.
    PushHistory(m_View.Address);
  }
  _GoToInternal(Addr);
  UpdateActionStates();
}

void CHexEditor::GoToTop() {
  // The cursor is set even when no bytes are visible. GoToAddress is therefore told to leave it
  // alone, and it adds no history entry.
  m_Cursor = HEXEDIT_CURSOR{static_cast<U64>(m_ItemSize - 1), 0};
  if (GetVisibleByteCount() != 0) {
    GoToAddress(0, false, false);
  }
  RepaintAll();
}

void CHexEditor::GoToBottom() {
  const U32 Visible = GetVisibleByteCount();
  if (Visible == 0) {
    return;
  }
  const U64 Last = GetLastAddress();
  // This leaves one row beyond the last address, so the final bytes are not in the bottom row,
  // which may be cut off. With Last 0xFFFF, 16 bytes per row and 320 visible bytes, the view
  // starts at 0xFED0 and 0xFFF0 is the second row from the bottom.
  U64 c = Last + GetBytesPerRow() - (static_cast<U64>(Visible) - 1);
  if (c > Last) {
    c = Last + 1;
  }
  GoToAddress(c, true, false);
  // GoToAddress has put the cursor on the first item of the view, so it is replaced afterwards by
  // the first byte of the last item: 0xFFFC for 4-byte items and Last 0xFFFF.
  m_Cursor = HEXEDIT_CURSOR{Last - m_ItemSize + 1, 1};
  RepaintAll();
}

// ---------------------------------------------------------------------------
// Keys

bool CHexEditor::OnKeyPressed(QKeyEvent* pEvent) {
  // The key is remembered even when the view is inactive and the event is passed on.
  m_LastKey = pEvent->key();
  if (!IsViewActive()) {
    return false;
  }
  const Qt::KeyboardModifiers Mods = pEvent->modifiers();
  switch (pEvent->key()) {
    case Qt::Key_V:
      if (Mods & Qt::ControlModifier) {
        OnKeyPastePressed(pEvent);
      } else {
        OnKeyOtherPressed(pEvent);
      }
      break;
    case Qt::Key_C:
      if (Mods & Qt::ControlModifier) {
        OnActionCopyHexTriggered();
      } else {
        OnKeyOtherPressed(pEvent);
      }
      break;
    case Qt::Key_Escape: OnEscapeKeyPressed(pEvent); break;
    case Qt::Key_Home: OnHomeKeyPressed(pEvent); break;
    case Qt::Key_End: OnEndKeyPressed(pEvent); break;
    case Qt::Key_PageUp: OnKeyPageUpPressed(pEvent); break;
    case Qt::Key_PageDown: OnKeyPageDownPressed(pEvent); break;
    // Pressing Shift starts a new one-byte selection at the cursor. Its anchor then stays in place
    // while further keys move the end.
    case Qt::Key_Shift: SetSelection(m_Cursor.Address, 1); break;
    case Qt::Key_Left:
      if (Mods & Qt::AltModifier) {
        OnActionGoBackTriggered();
      } else {
        OnKeyLeftPressed(pEvent);
      }
      break;
    case Qt::Key_Up: OnKeyUpPressed(pEvent); break;
    case Qt::Key_Right: OnKeyRightPressed(pEvent); break;
    case Qt::Key_Down: OnKeyDownPressed(pEvent); break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return false;
    default:
      // Combinations with Ctrl, Alt or Meta that were not handled above go back to Qt, so they are
      // not taken for typed input.
      if (Mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return false;
      }
      OnKeyOtherPressed(pEvent);
      break;
  }
  // The handlers above have already moved the cursor, so the selection end can simply follow it.
  // It is then rounded to whole items.
  if (Mods & Qt::ShiftModifier) {
    if (m_Sel.Size == 0) {
      m_Sel.Anchor = m_Sel.End = m_Cursor.Address;
    } else {
      m_Sel.End = m_Cursor.Address;
    }
    NormalizeSelection();
    // A selection can span many rows. The set is emptied and the full viewport requested, so the
    // Paint case adds no single rows.
    m_DirtyRows.clear();
    m_Form.pTextEditor->viewport()->update();
  }
  return true;
}

bool CHexEditor::OnKeyReleased(QKeyEvent* pEvent) {
  if (!IsViewActive()) {
    return false;
  }
  // A held key can produce releases marked as auto-repeat. These are skipped, and the data is read
  // again only when the key is really let go.
  if ((pEvent->key() == Qt::Key_PageUp || pEvent->key() == Qt::Key_PageDown) && !pEvent->isAutoRepeat()) {
    RefreshView();
  }
  return false;
}

void CHexEditor::OnKeyPageUpReleased() { RefreshView(); }

void CHexEditor::OnKeyPageDownReleased() { RefreshView(); }

void CHexEditor::OnEscapeKeyPressed(QKeyEvent*) {
  // With the focus on a tool button or a combo box, Escape only returns it to the text editor and
  // keeps the selection. The parent test covers the line edit inside a combo box.
  QWidget* pFocus = QApplication::focusWidget();
  if (pFocus && pFocus != m_Form.pTextEditor &&
      (qobject_cast<QToolButton*>(pFocus) || qobject_cast<QComboBox*>(pFocus) ||
       qobject_cast<QComboBox*>(pFocus->parentWidget()))) {
    m_Form.pTextEditor->setFocus();
    return;
  }
  ClearSelection();
  RepaintAll();
}

void CHexEditor::OnHomeKeyPressed(QKeyEvent* pEvent) {
  if (pEvent->modifiers() & Qt::ControlModifier) {
    GoToTop();
    return;
  }
  const HEXEDIT_LAYOUT L = GetLayout();
  if (L.BytesPerRow != 0) {
    // The cursor goes to the first digit of the row's first item, as shown in little-endian order:
    // from 0x10A in a row at 0x100 with 4-byte items, to 0x103.
    SetCursorAddress(L.AlignToRow(m_Cursor.Address) + m_ItemSize - 1, 0);
  }
}

void CHexEditor::OnEndKeyPressed(QKeyEvent* pEvent) {
  if (pEvent->modifiers() & Qt::ControlModifier) {
    GoToBottom();
    return;
  }
  const HEXEDIT_LAYOUT L = GetLayout();
  if (L.BytesPerRow != 0) {
    const U64 e = L.AlignToRow(m_Cursor.Address) + L.BytesPerRow - 1;
    const U64 S = m_ItemSize;
    // The target is the lowest byte of the row's last item, on its second digit: for a row ending
    // at 0x10F with 4-byte items, 0x10C. The comparison keeps the subtraction from going below
    // zero.
    SetCursorAddress(e < S - 1 ? 0 : e - S + 1, 1);
  }
}

void CHexEditor::OnKeyUpPressed(QKeyEvent*) {
  const HEXEDIT_LAYOUT L = GetLayout();
  if (L.BytesPerRow == 0 || m_Cursor.Address < L.BytesPerRow) {
    return;
  }
  // In the top row the view scrolls instead, and ScrollRows moves the cursor up a row itself.
  if (L.RowOfAddr(m_Cursor.Address) <= 0) {
    ScrollRows(1);
  } else {
    SetCursorAddress(m_Cursor.Address - L.BytesPerRow, m_Cursor.SubPos);
  }
}

void CHexEditor::OnKeyDownPressed(QKeyEvent*) {
  const HEXEDIT_LAYOUT L = GetLayout();
  if (L.BytesPerRow == 0 || L.BytesPerRow > L.LastAddr || m_Cursor.Address > L.LastAddr - L.BytesPerRow) {
    return;
  }
  // Scrolling starts one row early because the bottom row may be partly hidden. With 20 rows, Down
  // moves from row 17 to 18 and scrolls from row 18.
  if (L.RowOfAddr(m_Cursor.Address) >= GetVisibleRowCount() - 2) {
    ScrollRows(-1);
  } else {
    SetCursorAddress(m_Cursor.Address + L.BytesPerRow, m_Cursor.SubPos);
  }
}

void CHexEditor::OnKeyRightPressed(QKeyEvent*) {
  const HEXEDIT_LAYOUT L = GetLayout();
  const U64 Last = L.LastAddr;
  const U64 PerRow = L.BytesPerRow;
  if (PerRow == 0) {
    return;
  }
  if (m_IsTextColumn) {
    const U64 e = m_View.Size == 0 ? m_View.Address : std::min(m_View.Address + m_View.Size - 1, Last);
    if (m_Cursor.Address + PerRow < e) {
      SetCursorAddress(m_Cursor.Address + 1, m_Cursor.SubPos);
    } else if (e >= Last) {
      return;
    } else {
      // ScrollRows adds a full row to the cursor, so a row less one byte is taken off first. From
      // 0x112F with 16 bytes per row, this gives 0x1120 and then 0x1130.
      m_Cursor.Address = m_Cursor.Address - (PerRow - 1);
      ScrollRows(-1);
    }
    return;
  }
  if (m_Cursor.SubPos == 0) {
    SetCursorAddress(m_Cursor.Address, 1);
    return;
  }
  const U64 S = m_ItemSize;
  U64 Next;
  // Little-endian items show their highest address first, so moving right lowers the address
  // inside an item and then jumps 2 * S - 1 bytes ahead. With 4-byte items the order is 0x103,
  // 0x102, 0x101, 0x100, 0x107.
  if (m_IsBigEndian) {
    Next = std::min(m_Cursor.Address + 1, Last);
  } else if ((m_Cursor.Address - m_View.Address) % S != 0) {
    Next = m_Cursor.Address - 1;
  } else {
    Next = m_Cursor.Address > Last - (2 * S - 1) ? Last : m_Cursor.Address + 2 * S - 1;
  }
  // Into the last, partly shown row: the view follows one row down.
  const U32 Visible = GetVisibleByteCount();
  if (Visible >= PerRow && Next > m_View.Address + Visible - PerRow) {
    // One row is subtracted because ScrollRows(-1) adds it back, which leaves the cursor at Next.
    m_Cursor = HEXEDIT_CURSOR{Next - PerRow, 0};
    ScrollRows(-1);
  } else {
    SetCursorAddress(Next, 0);
  }
}

void CHexEditor::OnKeyLeftPressed(QKeyEvent*) {
  const HEXEDIT_LAYOUT L = GetLayout();
  const U64 Last = L.LastAddr;
  const U64 PerRow = L.BytesPerRow;
  if (PerRow == 0) {
    return;
  }
  if (m_IsTextColumn) {
    if (m_Cursor.Address > m_View.Address) {
      SetCursorAddress(m_Cursor.Address - 1, m_Cursor.SubPos);
    } else if (m_View.Address != 0) {
      // The scroll takes a full row off again, for a net step of one byte back: 0x1000 becomes
      // 0x100F and then 0xFFF.
      m_Cursor.Address += PerRow - 1;
      ScrollRows(1);
    }
    return;
  }
  if (m_Cursor.SubPos == 1) {
    SetCursorAddress(m_Cursor.Address, 0);
    return;
  }
  const U64 S = m_ItemSize;
  U64 Prev;
  bool Before = false;  // the byte lies before the first address
  if (m_IsBigEndian) {
    Prev = m_Cursor.Address == 0 ? 0 : m_Cursor.Address - 1;
    Before = m_Cursor.Address == 0 || Prev < m_View.Address;
  } else if ((m_Cursor.Address - m_View.Address) % S == S - 1) {
    // From an item's leftmost byte, the byte to the left is the lowest one of the item before:
    // 0x107 leads to 0x100 with 4-byte items. The size test comes first because the subtraction is
    // unsigned.
    Before = m_Cursor.Address < 2 * S - 1 || m_Cursor.Address - (2 * S - 1) < m_View.Address;
    Prev = m_Cursor.Address < 2 * S - 1 ? 0 : m_Cursor.Address - (2 * S - 1);
  } else {
    Prev = std::min(m_Cursor.Address + 1, Last);
  }
  if (Before) {
    if (m_View.Address == 0) {
      return;
    }
    // The added row is removed again by ScrollRows(1), so the cursor ends on the second digit of
    // Prev.
    m_Cursor = HEXEDIT_CURSOR{Prev + PerRow, 1};
    ScrollRows(1);
  } else {
    SetCursorAddress(Prev, 1);
  }
}

void CHexEditor::_PageUpDown(bool IsUp) {
  const HEXEDIT_LAYOUT L = GetLayout();
  const U64 PerRow = L.BytesPerRow;
  if (!IsUp && PerRow == 0) {
    return;
  }
  // Only rows that fit completely count for a page. A height of 330 with 20-pixel rows gives 16
  // rows, or 256 bytes at 16 bytes per row.
  const U64 Rows = static_cast<U64>(m_Form.pTextEditor->viewport()->height() / std::max(1, m_RowHeight));
  const U64 g = Rows * PerRow;
  const U64 First = m_View.Address;
  const U64 Last = L.LastAddr;
  const U32 Visible = GetVisibleByteCount();
  U64 NewFirst;
  if (IsUp) {
    NewFirst = First < g ? 0 : First - g;
    if (m_Cursor.Address < g) {
      // Less than a page from the start, the cursor keeps its column and goes to the first row:
      // 0x4A becomes 0x0A with 16 bytes per row.
      m_Cursor.Address = PerRow ? m_Cursor.Address % PerRow : m_Cursor.Address;
    } else {
      m_Cursor.Address -= g;
    }
  } else {
    NewFirst = First > Last - g ? Last : First + g;
    // The same bound as in GoToBottom, so paging stops where that method would place the view.
    const U64 Limit = Last + PerRow - (static_cast<U64>(Visible) - 1);
    if (Visible != 0 && NewFirst > Limit) {
      NewFirst = Limit;
    }
    if (m_Cursor.Address > Last - g) {
      // The cursor keeps its column in the last row. With Last 0xFFFF, 16 bytes per row and a
      // 256-byte page, 0xFF25 becomes 0xFFF5.
      m_Cursor.Address = (m_Cursor.Address % PerRow) + Last - (PerRow - 1);
    } else {
      m_Cursor.Address += g;
    }
  }
  const bool Moves = IsUp ? NewFirst < First : NewFirst > First;
  if (Moves) {
    if (Visible == 0) {
      return;
    }
    CancelEdit();
    // GoToAddress is bypassed so that the cursor computed above is kept. When the view cannot
    // move, a repaint is still needed for the cursor.
    _GoToInternal(NewFirst);
    RepaintAll();
  } else {
    RepaintAll();
  }
}

void CHexEditor::OnKeyPageUpPressed(QKeyEvent*) { _PageUpDown(true); }

void CHexEditor::OnKeyPageDownPressed(QKeyEvent*) { _PageUpDown(false); }

// ---------------------------------------------------------------------------
// Mouse

void CHexEditor::OnMouseButtonPressed(QMouseEvent* pEvent) {
  if (pEvent->button() != Qt::LeftButton || !IsViewActive()) {
    return;
  }
  m_Form.pTextEditor->setFocus();
  int Row = 0;
  int Column = 0;
  const QPoint Pos = pEvent->position().toPoint();
  _CellAt(Pos, &Row, &Column);
  const HEXEDIT_LAYOUT L = GetLayout();
  CancelEdit();
  m_Cursor = HEXEDIT_CURSOR{L.AddrAtCell(Row, Column), static_cast<U64>(L.SubPosAtColumn(Column))};
  // OnMouseMoved needs the press point to measure the drag distance and to find the cell where the
  // selection starts.
  m_Sel.PressX = Pos.x();
  m_Sel.PressY = Pos.y();
  // The column that was clicked decides whether Left and Right step by bytes or by hexadecimal
  // digits.
  m_IsTextColumn = Column >= L.TextStartColumn() ? 1 : 0;
  UpdateActionStates();
  RepaintAll();
}

void CHexEditor::OnMouseMoved(QMouseEvent* pEvent) {
  if (!(pEvent->buttons() & Qt::LeftButton) || !IsViewActive()) {
    return;
  }
  int Row = 0;
  int Column = 0;
  const QPoint Pos = pEvent->position().toPoint();
  _CellAt(Pos, &Row, &Column);
  const HEXEDIT_LAYOUT L = GetLayout();
  const U64 Addr = L.AddrAtCell(Row, Column);
  m_Cursor = HEXEDIT_CURSOR{Addr, static_cast<U64>(L.SubPosAtColumn(Column))};
  if (m_Sel.IsDragging) {
    m_Sel.End = Addr;
    NormalizeSelection();
    RepaintAll();
    return;
  }
  const QPoint Press(m_Sel.PressX, m_Sel.PressY);
  // A drag starts once the horizontal and vertical distances add up to 6 pixels: 3 and 3 are
  // enough, 3 and 2 are not. This keeps a slightly shaky click from selecting.
  if ((Pos - Press).manhattanLength() >= 6) {
    int PressRow = 0;
    int PressColumn = 0;
    _CellAt(Press, &PressRow, &PressColumn);
    m_Sel.IsDragging = 1;
    // The anchor comes from the press point, since the pointer may have reached another cell by
    // now.
    m_Sel.Anchor = m_Sel.End = L.AddrAtCell(PressRow, PressColumn);
    NormalizeSelection();
    m_pAutoScrollTimer->start();
    RepaintAll();
  } else {
    RepaintAll();
  }
}

void CHexEditor::OnMouseButtonReleased(QMouseEvent*) {
  m_Sel.IsDragging = 0;
  m_pAutoScrollTimer->stop();
}

void CHexEditor::OnAutoScrollSelectionTimerTimeout() {
  if (!IsViewActive() || !m_Sel.IsDragging) {
    return;
  }
  // A pointer resting outside the viewport sends no move events, so its position is asked for on
  // each tick.
  const QPoint Pos = m_Form.pTextEditor->viewport()->mapFromGlobal(QCursor::pos());
  int Row = 0;
  int Column = 0;
  _CellAt(Pos, &Row, &Column);
  // Above the view the mouse cell is the row above it, which the scroll brings in.
  if (Pos.y() > m_Form.pTextEditor->viewport()->height()) {
    // The end is computed before scrolling, because the scroll changes the addresses that the
    // cells stand for.
    m_Sel.End = GetLayout().AddrAtCell(Row, Column);
    ScrollRows(-1);
  } else if (Pos.y() < 0) {
    m_Sel.End = GetLayout().AddrAtCell(Row, Column);
    ScrollRows(1);
  }
}

void CHexEditor::OnMouseWheelScrolled(QWheelEvent* pEvent) {
  if (!IsViewActive()) {
    return;
  }
  const int Delta = pEvent->angleDelta().y();
  if (Delta == 0) {
    return;
  }
  // As a scroll bar with single steps of one row takes a wheel turn.
  const int Rows = Delta * QApplication::wheelScrollLines() / 120;
  // One wheel notch is 120 units, so with 3 lines per notch it moves 3 rows, upwards for a
  // positive turn. Turns too small for one row give 0 and scroll nothing.
  if (Rows != 0) {
    ScrollRows(Rows);
  }
  pEvent->accept();
}

// ---------------------------------------------------------------------------
// Scroll bar

void CHexEditor::OnScrollbarActionTriggered(int Action) {
  if (!IsViewActive()) {
    return;
  }
  const int Rows = GetVisibleRowCount();
  switch (Action) {
    // The signs are opposite to the slider's, as ScrollRows counts towards lower addresses. A page
    // step keeps one row in common: 19 rows when 20 are visible.
    case QAbstractSlider::SliderSingleStepAdd: ScrollRows(-1); break;
    case QAbstractSlider::SliderSingleStepSub: ScrollRows(1); break;
    case QAbstractSlider::SliderPageStepAdd: ScrollRows(1 - Rows); break;
    case QAbstractSlider::SliderPageStepSub: ScrollRows(Rows - 1); break;
    case QAbstractSlider::SliderToMinimum: GoToTop(); break;
    case QAbstractSlider::SliderToMaximum: GoToBottom(); break;
    // While the slider is dragged only the start address follows it, and OnScrollbarReleased calls
    // RefreshView at the end. The position is a percentage: 50 with Last 0xFFFF and 320 visible
    // bytes gives 32607.5, rounded up to 32608.
    case QAbstractSlider::SliderMove: {
      _ResizeBuffers();
      const float Pos = static_cast<float>(m_Form.pScrollBar->sliderPosition());
      const float Span = static_cast<float>(GetLastAddress() - GetVisibleByteCount());
      m_View.Address = static_cast<U64>(std::ceil(Pos / 100.0f * Span));
      RepaintAll();
      UpdateInfoText();
      break;
    }
    default:
      break;
  }
}

void CHexEditor::OnScrollbarReleased() {
  const U64 Last = GetLastAddress();
  const U32 Visible = GetVisibleByteCount();
  const float Pos = static_cast<float>(m_Form.pScrollBar->sliderPosition());
  // The span is one row longer than during the drag, which leaves room for the bottom row at
  // position 100.
  const float Span = static_cast<float>(Last - (static_cast<U64>(Visible) - GetBytesPerRow()));
  U64 n = static_cast<U64>(std::ceil(Pos / 100.0f * Span));
  if (n > Last) {
    n = Last + 1;
  }
  if (Visible != 0) {
    GoToAddress(n, true, false);
  }
  RefreshView();
}

// ---------------------------------------------------------------------------
// Dropped texts

void CHexEditor::OnDragEnter(QDragEnterEvent* pEvent) {
  if (IsViewActive()) {
    pEvent->acceptProposedAction();
  }
}

void CHexEditor::OnDragDrop(QDropEvent* pEvent) {
  // Drops on the viewport and on the address line edit both arrive here. Anything without text is
  // left unaccepted.
  if (!IsViewActive() || !pEvent->mimeData()->hasText()) {
    return;
  }
  _GoToResolved(pEvent->mimeData()->text().trimmed());
  pEvent->acceptProposedAction();
}
