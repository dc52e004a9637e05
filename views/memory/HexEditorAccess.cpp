// The memory hex editor's memory access: reads, merging of read data, change
// marks, periodic refresh, access width, memory zones, and in-place editing
// with merged writes.
#include <QAction>
#include <QComboBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cstring>
#include <vector>

#include "views/memory/EditOverlay.h"
#include "views/memory/HexEditor.h"

// ---------------------------------------------------------------------------
// Requests

HEXEDIT_REQUEST CHexEditor::_MakeRequest(U64 Addr, U64 NumBytes, U8 Bypass) const {
  // The structure is zeroed first, so at most sizeof(sZone) - 1 copied characters always leave a
  // terminating null, and an empty m_acZone gives an empty zone name. The zone, access width and
  // bypass flag are copied by value, so later changes to the members do not touch a request
  // already built.
  HEXEDIT_REQUEST Req;
  std::memset(&Req, 0, sizeof(Req));
  Req.Addr = Addr;
  Req.NumBytes = NumBytes;
  Req.ChunkSize = GetBytesPerRow();
  Req.AccessWidth = m_AccessWidth;
  Req.IsCacheBypassed = Bypass;
  std::memcpy(Req.sZone, m_acZone, std::min(std::strlen(m_acZone), sizeof(Req.sZone) - 1));
  return Req;
}

// Returns what the read callback returns, or 0 without touching either array when there is nothing
// to call or fill. Callers therefore preset paStatus to HBS_NOT_READ, so that bytes nobody
// delivered are not taken for data.
I32 CHexEditor::ReadTargetMemory(U64 Addr, U64 NumBytes, U8* paValues, U8* paStatus) {
  if (!m_Callbacks.ReadMemory || NumBytes == 0 || !paValues || !paStatus) {
    return 0;
  }
  const HEXEDIT_REQUEST Req = _MakeRequest(Addr, NumBytes, m_Bypass);
  return m_Callbacks.ReadMemory(&Req, paValues, paStatus);
}

// A result of 0 or more from the callback is passed through. Everything else, including a zero
// length, a null buffer or an absent callback, is logged as a failed write and returns a negative
// value.
I32 CHexEditor::WriteTargetMemory(U64 Addr, U64 NumBytes, const U8* paValues) {
  I32 r = -1;
  if (m_Callbacks.WriteMemory && NumBytes != 0 && paValues) {
    const HEXEDIT_REQUEST Req = _MakeRequest(Addr, NumBytes, m_Bypass);
    r = m_Callbacks.WriteMemory(&Req, paValues);
    if (r >= 0) {
      return r;
    }
  }
  _Log(QStringLiteral("failed to write target memory"), 2);
  return r < 0 ? r : -1;
}

void CHexEditor::RequestTargetMemory(U64 Addr, U64 NumBytes, U8 Bypass) {
  if (!m_Callbacks.ReadMemoryAsync) {
    return;
  }
  const HEXEDIT_REQUEST Req = _MakeRequest(Addr, NumBytes, Bypass);
  m_Callbacks.ReadMemoryAsync(this, &Req);
}

// Cuts the visible byte count at the last address. With a view at 0xFFFFFFF0, 64 visible bytes and
// a last address of 0xFFFFFFFF, 63 > 15 holds and 16 is returned. Comparing n - 1 with Last - F
// avoids the overflow that F + n could have at the top of a 64-bit address space.
U64 CHexEditor::_GetReadableViewCount() const {
  const U64 n = GetVisibleByteCount();
  const U64 F = m_View.Address;
  const U64 Last = GetLastAddress();
  if (n != 0 && (F > Last || n - 1 > Last - F)) {
    return F > Last ? 0 : Last - F + 1;
  }
  return n;
}

// The asynchronous callback is preferred when the owner provides one; this call then only issues
// the request and merges nothing itself. Without it the read and the merge happen here, before the
// method returns.
void CHexEditor::RefreshView() {
  const U64 n = _GetReadableViewCount();
  const U64 F = m_View.Address;
  if (n == 0) {
    RepaintAll();
    return;
  }
  if (m_Callbacks.ReadMemoryAsync) {
    RequestTargetMemory(F, n, m_Bypass);
  } else {
    ReadAndMerge(F, n);
  }
}

// Reads synchronously even if an asynchronous callback exists, because the marks must be cleared
// after the merge: clearing them first would leave the differences found by MergeData shown as
// changes.
void CHexEditor::ReloadView() {
  const U64 n = _GetReadableViewCount();
  if (n != 0) {
    ReadAndMerge(m_View.Address, n);
  }
  InvalidateData();
}

void CHexEditor::ReadAndMerge(U64 Addr, U64 NumBytes) {
  std::vector<U8> aValues(NumBytes, 0);
  std::vector<U8> aStatus(NumBytes, HBS_NOT_READ);
  ReadTargetMemory(Addr, NumBytes, aValues.data(), aStatus.data());
  MergeData(Addr, NumBytes, aValues.data(), aStatus.data());
}

// Copies the part of the delivered range that overlaps the view into the view's buffers. The range
// may be larger than the view, start before it or lie outside it, as data can arrive for an
// address the view has since left. Null arrays, empty ranges and ranges of 2 GiB or more are
// ignored.
void CHexEditor::MergeData(U64 Addr, U64 NumBytes, const U8* paValues, const U8* paStatus) {
  if (NumBytes == 0 || NumBytes >= (1ull << 31) || !paValues || !paStatus) {
    return;
  }
  const U64 Last = GetLastAddress();
  // A range whose end wraps past the top of the address space is taken to end at the last address.
  const U64 InEnd = (Addr + NumBytes - 1 < Addr) ? Last : std::min(Addr + NumBytes - 1, Last);
  const U32 Visible = GetVisibleByteCount();
  if (Visible != 0) {
    // The overlap test is valid only while the buffers match the visible size. If they do not,
    // they are resized first, and the overlap is worked out again below with the new size.
    if (m_View.Size == Visible) {
      const U64 ViewEnd = std::min(m_View.Address + m_View.Size - 1, Last);
      if (InEnd < m_View.Address || Addr > ViewEnd) {
        return;
      }
    } else {
      _SetViewByteCount(Visible);
    }
  } else {
    _ResizeBuffers();
    InvalidateData();
  }
  if (m_View.Size == 0) {
    return;
  }
  const U64 ViewEnd = std::min(m_View.Address + m_View.Size - 1, Last);
  const U64 From = std::max(Addr, m_View.Address);
  const U64 To = std::min(InEnd, ViewEnd);
  if (From > To) {
    return;
  }
  U8* pData = reinterpret_cast<U8*>(m_View.Data.data());
  U8* pStatus = reinterpret_cast<U8*>(m_View.Extra.data());
  const U64 PerRow = GetBytesPerRow();
  // Row by row: a row whose bytes and states are unchanged and were read is
  // left alone; marks go in address order, each after the one before.
  auto Hint = m_ChangeMarks.lower_bound(From);
  U64 a = From;
  for (;;) {
    const U64 v = a - m_View.Address;
    // The first piece may start in mid-row. With 16 bytes per row and v = 5, RowEnd is a + 10, so
    // 11 bytes are handled and the next piece starts on a row boundary. With no full row to show,
    // PerRow is 0 and the whole overlap is one piece.
    const U64 RowEnd = PerRow ? std::min(To, a + (PerRow - v % PerRow) - 1) : To;
    const size_t n = static_cast<size_t>(RowEnd - a + 1);
    const U8* pNew = paValues + (a - Addr);
    const U8* pNewStatus = paStatus + (a - Addr);
    const bool Same = std::memcmp(pData + v, pNew, n) == 0 && std::memcmp(pStatus + v, pNewStatus, n) == 0 &&
                      std::memchr(pStatus + v, HBS_NOT_READ, n) == nullptr &&
                      std::memchr(pStatus + v, HBS_UNREADABLE, n) == nullptr;
    if (!Same) {
      if (PerRow) {
        m_DirtyRows.insert(static_cast<int>(v / PerRow));
      }
      for (size_t i = 0; i < n; ++i) {
        // A change counts only if the byte was valid before and is valid now, so the first read of
        // a byte, or one that becomes readable again, sets no mark. The old status is needed for
        // this test, so the copies into the view come after the loop.
        if (pData[v + i] != pNew[i] && pStatus[v + i] == HBS_VALID && pNewStatus[i] == HBS_VALID) {
          // Age 1 is a fresh mark, and a byte that changes again starts over at 1. Addresses only
          // rise, so the iterator moved past the last mark is a good hint for the next and spares
          // a search of the map.
          Hint = m_ChangeMarks.insert_or_assign(Hint, a + i, U8{1});
          ++Hint;
        }
      }
      std::memcpy(pData + v, pNew, n);
      std::memcpy(pStatus + v, pNewStatus, n);
    }
    // The end is tested before moving on, so a is never advanced past To and cannot wrap to 0 at
    // the highest address.
    if (RowEnd >= To) {
      break;
    }
    a = RowEnd + 1;
  }
  _UpdateDirtyRows();
  _UpdateScrollBarValue();
}

void CHexEditor::InvalidateData() {
  m_ChangeMarks.clear();
  RepaintAll();
}

void CHexEditor::MarkChanged(U64 Addr, U64 NumBytes) {
  const U64 Last = GetLastAddress();
  const HEXEDIT_LAYOUT L = GetLayout();
  // Marks bytes without comparing values, so a byte retyped with its old value is marked too,
  // which MergeData alone would not do. The loop ends early if Addr + i wraps round.
  for (U64 i = 0; i < NumBytes; ++i) {
    const U64 a = Addr + i;
    if (a >= Last || a < Addr) {
      break;
    }
    m_ChangeMarks[a] = 1;
    _MarkRowDirty(L.RowOfAddr(a));
  }
  _UpdateDirtyRows();
}

void CHexEditor::AgeChangeMarks() {
  const HEXEDIT_LAYOUT L = GetLayout();
  for (auto& [Addr, Age] : m_ChangeMarks) {
    // Ages stop at 5, and the entry stays in the map. A fresh mark goes 1, 2, 3, 4, 5 over four
    // calls; its row is set dirty on reaching 2, 3 and 4, and from 5 on it causes no more
    // repainting.
    if (Age < 5) {
      ++Age;
    }
    if (Age >= 1 && Age <= 4) {
      _MarkRowDirty(L.RowOfAddr(Addr));
    }
  }
  _UpdateDirtyRows();
}

// ---------------------------------------------------------------------------
// Access width, refresh rate, zones

void CHexEditor::SetAccessWidth(int Width) {
  // Any width other than 1, 2, 4 or 8 becomes 0, which is the automatic choice. The five actions
  // are then set from the one value, so exactly one of them is checked.
  if (Width != 1 && Width != 2 && Width != 4 && Width != 8) {
    Width = 0;
  }
  m_AccessWidth = static_cast<U8>(Width);
  const HEXEDIT_FORM& f = m_Form;
  f.pActionMemoryAccess1ByteItems->setChecked(Width == 1);
  f.pActionMemoryAccess2ByteItems->setChecked(Width == 2);
  f.pActionMemoryAccess4ByteItems->setChecked(Width == 4);
  f.pActionMemoryAccess8ByteItems->setChecked(Width == 8);
  f.pActionMemoryAccessWidthAuto->setChecked(Width == 0);
  // The bypass flag is raised only for this refresh, so the bytes are fetched again with the new
  // width. It can be cleared straight away even with an asynchronous read, since the request took
  // its own copy.
  m_Bypass = 1;
  RefreshView();
  m_Bypass = 0;
}

void CHexEditor::OnActionAccessWidthTriggered() {
  if (!IsViewActive()) {
    return;
  }
  QObject* pSender = sender();
  const HEXEDIT_FORM& f = m_Form;
  // An action that is not one of the four fixed widths, such as the automatic one, gives 0.
  const int Width = pSender == f.pActionMemoryAccess1ByteItems   ? 1
                    : pSender == f.pActionMemoryAccess2ByteItems ? 2
                    : pSender == f.pActionMemoryAccess4ByteItems ? 4
                    : pSender == f.pActionMemoryAccess8ByteItems ? 8
                                                                 : 0;
  SetAccessWidth(Width);
}

void CHexEditor::SetRefreshInterval(int Ms) {
  // A positive interval is stored even while m_IsRunning is false, but the timer is started only
  // when it is true. Otherwise 0 is stored, which GetRefreshInterval then reports as off, and the
  // timer must also be stopped because a QTimer with interval 0 fires on every pass of the event
  // loop.
  if (Ms > 0) {
    m_pAutoUpdateTimer->setInterval(Ms);
    if (m_IsRunning) {
      m_pAutoUpdateTimer->start();
    }
  } else {
    m_pAutoUpdateTimer->setInterval(0);
    m_pAutoUpdateTimer->stop();
  }
  UpdateInfoText();
}

int CHexEditor::GetRefreshInterval() const { return m_pAutoUpdateTimer->interval(); }

void CHexEditor::OnComboBoxRefreshRateIndexChanged() {
  // The refresh controls may be shown and yet sit in the toolbar's extension.
  if (!m_Form.pRefreshRateBox->isVisible()) {
    return;
  }
  const int Index = m_Form.pRefreshRate->currentIndex();
  m_RefreshIndex = Index;
  // An index outside the table, such as the -1 of a combo box with no selection, gives 0 and so
  // turns the refresh off.
  const int Ms = (Index >= 0 && Index < static_cast<int>(std::size(HEXEDIT_REFRESH_RATES)))
                     ? HEXEDIT_REFRESH_RATES[Index].IntervalMs
                     : 0;
  SetRefreshInterval(Ms);
  if (Ms != 0) {
    m_Form.pTextEditor->setFocus();
  }
}

void CHexEditor::OnActionAutoRefreshTriggered() {
  if (!IsViewActive()) {
    return;
  }
  QAction* pAction = m_Form.pActionMemoryAutoRefresh;
  QStringList aEntries;
  for (int i = 0; i < m_Form.pRefreshRate->count(); ++i) {
    aEntries.append(m_Form.pRefreshRate->itemText(i));
  }
  QString sText;
  const QVariant Data = pAction->data();
  // A string list stored in the action's data replaces the dialog, so the action can be run
  // without user input. The list must hold exactly one entry.
  if (Data.typeId() == QMetaType::QStringList) {
    const QStringList aList = Data.toStringList();
    if (aList.size() != 1) {
      return;
    }
    sText = aList.first();
  } else {
    QInputDialog Dialog(this);
    Dialog.setWindowIcon(pAction->icon());
    Dialog.setWindowTitle(pAction->text().remove(QStringLiteral("...")).remove(QLatin1Char('&')));
    Dialog.setLabelText(QStringLiteral("Interval"));
    Dialog.setComboBoxItems(aEntries);
    Dialog.setTextValue(m_Form.pRefreshRate->currentText());
    if (Dialog.exec() == QDialog::Accepted) {
      sText = Dialog.textValue();
    }
  }
  if (sText.isEmpty()) {
    return;
  }
  // Text that matches no entry selects the last one. Only the combo box is changed here; the
  // interval is not set directly.
  int Index = aEntries.indexOf(sText);
  if (Index < 0) {
    Index = static_cast<int>(aEntries.size()) - 1;
  }
  m_Form.pRefreshRate->setCurrentIndex(Index);
}

void CHexEditor::OnAutoUpdateTimerTimeout() {
  // Ageing comes before the refresh, so that marks set by a synchronous read stay at age 1 until
  // the next tick. In the other order they would be 2 before being seen.
  AgeChangeMarks();
  RefreshView();
}

void CHexEditor::ShowRefreshControls(bool Show) {
  m_Form.pRefreshRateLabel->setVisible(Show);
  m_Form.pRefreshRateBox->setVisible(Show);
  // Hiding the controls turns the refresh off. Showing them again does not restart the timer.
  if (!Show) {
    m_pAutoUpdateTimer->setInterval(0);
    m_pAutoUpdateTimer->stop();
  }
  UpdateInfoText();
}

QString CHexEditor::GetMemZone() const { return QString::fromLatin1(m_acZone); }

void CHexEditor::AddMemZoneMenu(QMenu* pMenu) {
  if (!pMenu || !m_Callbacks.GetZoneNames) {
    return;
  }
  char acBuffer[256] = {};
  // The names come back as one comma-separated string. The last byte is forced to null so that a
  // full buffer still ends as a string, and an entry counted by the callback but not found in the
  // text gets an empty name.
  const I32 Count = m_Callbacks.GetZoneNames(acBuffer, sizeof(acBuffer));
  acBuffer[sizeof(acBuffer) - 1] = 0;
  if (Count <= 0) {
    return;
  }
  const QStringList aNames = QString::fromLatin1(acBuffer).split(QLatin1Char(','));
  QMenu* pZones = pMenu->addMenu(QStringLiteral("Memory &Zone"));
  for (I32 i = 0; i < Count; ++i) {
    const QString sName = i < aNames.size() ? aNames[i] : QString();
    QAction* pAction = pZones->addAction(QStringLiteral(" ") + sName);
    pAction->setCheckable(true);
    // While no zone has been selected, the first entry is shown as the current one.
    pAction->setChecked(sName == GetMemZone() || (m_acZone[0] == 0 && i == 0));
  }
  connect(pZones, &QMenu::triggered, this, &CHexEditor::OnMemZoneMenuActionTriggered);
}

void CHexEditor::OnMemZoneMenuActionTriggered(QAction* pAction) {
  if (pAction) {
    // The menu entries carry a leading space, which has to go before the text is used as a zone
    // name.
    SelectMemZone(pAction->text().trimmed());
  }
}

void CHexEditor::SelectMemZone(const QString& sText) {
  // "Default" in any case is stored as an empty name. Other names are cut to leave room for the
  // terminating null, which the memset provides. The name must be in place before RefreshView,
  // because the request copies it from m_acZone.
  if (sText.compare(QStringLiteral("Default"), Qt::CaseInsensitive) == 0) {
    m_acZone[0] = 0;
  } else {
    const QByteArray Name = sText.toLatin1().left(static_cast<qsizetype>(sizeof(m_acZone) - 1));
    std::memset(m_acZone, 0, sizeof(m_acZone));
    std::memcpy(m_acZone, Name.constData(), static_cast<size_t>(Name.size()));
  }
  InvalidateData();
  MarkAllRowsDirty();
  RefreshView();
  UpdateInfoText();
}

// ---------------------------------------------------------------------------
// Typing

void CHexEditor::OnKeyOtherPressed(QKeyEvent* pEvent) {
  m_LastKey = pEvent->key();
  const bool IsBackspace = pEvent->key() == Qt::Key_Backspace;
  const QString sText = pEvent->text();
  if (m_IsTextColumn) {
    if (sText.isEmpty() && !IsBackspace) {
      return;
    }
    const QChar c = IsBackspace ? QChar(0) : sText.at(0);
    // Only characters that the text column can show are typed: Latin-1 and printable.
    if (!IsBackspace && (c.unicode() > 0xFF || !c.isPrint())) {
      return;
    }
    // In the text column a key writes its Latin-1 code, so 'A' stores 0x41, and Backspace stores
    // 0. The cursor moves only after the byte is recorded and merged, since both use its address:
    // left for Backspace, right otherwise.
    const U8 Byte = static_cast<U8>(c.unicode());
    const U8 Valid = HBS_VALID;
    CMemBlock Record;
    Record.Address = m_Cursor.Address;
    Record.Size = 1;
    Record.Data = QByteArray(1, static_cast<char>(Byte));
    Record.Extra = QByteArray(1, 0);
    m_Pending.append(Record);
    MergeData(m_Cursor.Address, 1, &Byte, &Valid);
    MarkChanged(m_Cursor.Address, 1);
    if (IsBackspace) {
      OnKeyLeftPressed(pEvent);
    } else {
      OnKeyRightPressed(pEvent);
    }
    // The view already shows the byte, but the target is written later. Each key restarts the 500
    // ms, so a quick run of typing goes out together.
    m_pEditUpdateTimer->start(500);
    return;
  }
  bool IsHex = false;
  if (sText.size() == 1) {
    sText.toUInt(&IsHex, 16);
  }
  if (IsHex || IsBackspace) {
    StartItemEdit(m_Cursor.Address, static_cast<U32>(m_Cursor.SubPos), IsBackspace ? QStringLiteral("\b") : sText);
  }
}

void CHexEditor::StartItemEdit(U64 Addr, U32 SubPos, const QString& sText) {
  const HEXEDIT_LAYOUT L = GetLayout();
  const int S = m_ItemSize;
  const U64 I = L.ItemStart(Addr);
  const int k = L.ByteDisplayIndex(Addr);
  // Index of the typed digit within the item as shown. The second digit of the byte shown second
  // has k = 1 and SubPos = 1, so d = 3; typing A over 12345678 there gives 123A5678.
  const int d = 2 * k + static_cast<int>(SubPos);
  bool Valid = false;
  const U64 Value = GetItemValue(I, S, &Valid);
  // An item with bytes not read or unreadable offers no digits to keep.
  for (int i = 0; Valid && i < S; ++i) {
    const U8 State = static_cast<U8>(m_View.Extra.at(static_cast<qsizetype>(I - m_View.Address) + i));
    Valid = State != HBS_UNREADABLE && State != HBS_NOT_READ;
  }
  QString sOverlay;
  if (Valid) {
    sOverlay = QStringLiteral("%1").arg(Value, 2 * S, 16, QLatin1Char('0')).toUpper();
    if (d < sOverlay.size() && !sText.isEmpty()) {
      sOverlay[d] = sText.at(0);
    }
  } else {
    sOverlay = sText;
  }
  CEditOverlay* p = m_pOverlay;
  p->Prepare();
  p->setInputMask(QString(2 * S, QLatin1Char('H')));
  p->setMaxLength(2 * S);
  const QMargins Margins = p->textMargins();
  p->setFixedWidth((m_CharWidth * S + Margins.left() + 2) * 2 + 1);
  p->setFixedHeight(m_RowHeight + 4);
  // The item's first shown digit belongs to its highest byte unless big-endian.
  const U64 FirstShown = m_IsBigEndian ? I : std::min(I + S - 1, L.LastAddr);
  // The position is more than layout: OnItemEditingFinished turns it back into a row, a column and
  // then the item address, so both places must use the same margin, character width and row
  // height.
  p->move(m_LeftMargin + m_CharWidth * L.HexColumn(FirstShown, 0), m_RowHeight * L.RowOfAddr(I));
  p->setText(sOverlay);
  p->SetItemAddress(I);
  p->show();
  p->setFocus();
  // Passing over the digits to the one after the typed digit: a typed last
  // digit completes the item at once.
  p->setCursorPosition(d);
  p->setCursorPosition(d + 1);
}

void CHexEditor::CancelEdit() { m_pOverlay->Cancel(); }

void CHexEditor::OnItemEditingFinished() {
  MarkAllRowsDirty();
  m_Form.pTextEditor->viewport()->update();
  const int S = m_ItemSize;
  if (m_RowHeight == 0 || m_CharWidth == 0 || S == 0) {
    return;
  }
  m_AddrBoxReady = 0;
  CEditOverlay* p = m_pOverlay;
  const HEXEDIT_LAYOUT L = GetLayout();
  const int Row = p->y() / m_RowHeight;
  const int x = p->x() - m_LeftMargin;
  const int Column = x < 0 ? -1 : x / m_CharWidth;
  const U64 I = L.ItemStart(L.AddrAtCell(Row, Column));
  const int CursorColumn = Column + p->cursorPosition();
  // N is the start of the next item and T the byte shown first in it, both held at the last
  // address. For a little-endian 4-byte item at 0x1000, N is 0x1004 and T is 0x1007, as the
  // highest byte is shown first; for big-endian T equals N.
  const U64 N = I + S - 1 >= L.LastAddr || I + S < I ? L.LastAddr : I + S;
  const U64 DisplayIndex = static_cast<U64>(L.ByteDisplayIndex(N));
  const U64 T = N + DisplayIndex > L.LastAddr || N + DisplayIndex < N ? L.LastAddr : N + DisplayIndex;
  const bool Chain = p->IsComplete() && !p->GetNextText().isEmpty();
  m_Cursor = HEXEDIT_CURSOR{L.AddrAtCell(Row, CursorColumn), static_cast<U64>(L.SubPosAtColumn(CursorColumn))};
  if (Chain) {
    m_Cursor.Address = T;
  }
  m_Form.pTextEditor->setFocus();
  if (p->IsCommitted() || p->IsComplete()) {
    bool Ok = false;
    const U64 Value = p->text().toULongLong(&Ok, 16);
    U8 aBytes[8] = {};
    const U8 aZeros[8] = {};
    for (int i = 0; i < S; ++i) {
      // Turns the shown number into memory order. 12345678 becomes 78 56 34 12 for little-endian
      // and 12 34 56 78 for big-endian. Text that does not parse counts as 0.
      const int Shift = 8 * (m_IsBigEndian ? S - 1 - i : i);
      aBytes[i] = static_cast<U8>((Ok ? Value : 0) >> Shift);
    }
    CMemBlock Record;
    Record.Address = I;
    Record.Size = static_cast<U64>(S);
    Record.Data = QByteArray(reinterpret_cast<const char*>(aBytes), S);
    Record.Extra = QByteArray(S, 0);
    m_Pending.append(Record);
    m_pEditUpdateTimer->start(500);
    MergeData(I, static_cast<U64>(S), aBytes, aZeros);
    MarkChanged(I, static_cast<U64>(S));
  }
  if (Chain) {
    // The next item opens once the line edit has finished with the key that
    // closed this one.
    const QString sDigit = p->GetNextText().right(1);
    // The digit is captured by value because the next Prepare may reuse the overlay. The cursor
    // and visibility are checked again since either can change before the event loop gets here,
    // and using this as context drops the call if the editor is destroyed.
    QTimer::singleShot(0, this, [this, T, sDigit] {
      if (m_Cursor.Address == T && !m_pOverlay->isVisible()) {
        StartItemEdit(T, 0, sDigit);
      }
    });
  }
  m_AddrBoxReady = 1;
  RepaintAll();
}

// ---------------------------------------------------------------------------
// Writing typed changes

void CHexEditor::OnEditUpdateTimerTimeout() {
  // The queue is emptied before any write callback runs, so changes queued meanwhile wait for the
  // next timeout instead of being lost. A failed write is logged and not queued again.
  QMemBlocks List = m_Pending;
  m_Pending.clear();
  CoalescePendingWrites(List);
  for (const CMemBlock& b : List) {
    WriteTargetMemory(b.Address, b.Size, reinterpret_cast<const U8*>(b.Data.constData()));
  }
}

// Merges typed changes into one record per contiguous or overlapping range.
// Where changes overlap, the one typed last wins: records are sorted stably
// by address and their bytes are laid into the ranges in typing order.
void CHexEditor::CoalescePendingWrites(QMemBlocks& List) {
  if (List.isEmpty()) {
    return;
  }
  QMemBlocks Sorted = List;
  std::stable_sort(Sorted.begin(), Sorted.end(),
                   [](const CMemBlock& a, const CMemBlock& b) { return a.Address < b.Address; });
  QMemBlocks Ranges;
  for (const CMemBlock& r : Sorted) {
    const U64 End = r.Address + r.Size;
    // Using <= joins ranges that merely touch. Single bytes at 0x100 and 0x101 become one range of
    // 2, while 4 bytes at 0x108 start a new one. The larger end is kept, so a record lying inside
    // the current range does not shorten it.
    if (!Ranges.isEmpty() && r.Address <= Ranges.last().Address + Ranges.last().Size) {
      CMemBlock& Cur = Ranges.last();
      const U64 CurEnd = Cur.Address + Cur.Size;
      Cur.Size = std::max(CurEnd, End) - Cur.Address;
    } else {
      CMemBlock Range;
      Range.Address = r.Address;
      Range.Size = r.Size;
      Ranges.append(Range);
    }
  }
  for (CMemBlock& Range : Ranges) {
    Range.Data = QByteArray(static_cast<qsizetype>(Range.Size), 0);
    Range.Extra = QByteArray(static_cast<qsizetype>(Range.Size), 0);
  }
  // This pass walks List, not Sorted, as only List is still in typing order. Each range is the
  // union of its records, so every zero laid down above is overwritten, and a record fits in one
  // range only, hence the break.
  for (const CMemBlock& r : List) {
    for (CMemBlock& Range : Ranges) {
      if (r.Address >= Range.Address && r.Address + r.Size <= Range.Address + Range.Size) {
        std::memcpy(Range.Data.data() + (r.Address - Range.Address), r.Data.constData(),
                    static_cast<size_t>(std::min<qsizetype>(r.Data.size(), static_cast<qsizetype>(r.Size))));
        break;
      }
    }
  }
  List = Ranges;
}
