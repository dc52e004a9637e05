// The memory hex editor's go-to dialog, go-back history, following the item
// under the cursor as a data or code address, and the clipboard: copies as
// hexadecimal text, characters, raw bytes and a C initializer, and paste.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QMimeData>
#include <QToolBar>

#include <algorithm>
#include <memory>
#include <vector>

#include "views/memory/EditOverlay.h"
#include "views/memory/HexEditor.h"

namespace {

// Rows of a selection are read this many bytes at a time (whole rows).
constexpr U64 kClipboardReadChunk = 256 * 1024;

// Bytes per line of the copies when the view is too narrow to show a row.
constexpr U32 kFallbackBytesPerRow = 16;

const char kGoToLabel[] =
    "Address:      \t e.g. 0x20000000\n"
    "Address Range:\t e.g. 0x20000000,1024\n"
    "Symbol:       \t e.g. main\n"
    "Register:     \t e.g. R13\n"
    "Expression:   \t e.g. (MyStruct*)0x100";

}  // namespace

// ---------------------------------------------------------------------------
// The item under the cursor and the action states

U64 CHexEditor::GetCursorItemValue(bool* pValid) const {
  // Reads the whole item that contains the cursor, even when the cursor stands on one of its later
  // bytes.
  return GetItemValue(GetLayout().ItemStart(m_Cursor.Address), m_ItemSize, pValid);
}

void CHexEditor::UpdateActionStates() {
  const HEXEDIT_FORM& f = m_Form;
  // Copying and following depend on the item under the cursor having a valid value. The owner is
  // asked for a source location only with such a value, and the source action also needs the
  // ShowSource callback to be enabled.
  bool IsValid = false;
  const U64 Value = GetCursorItemValue(&IsValid);
  f.pActionMemoryCopy->setEnabled(IsValid);
  f.pActionMemoryGoBack->setEnabled(!m_GoBack.isEmpty());
  f.pActionMemoryShowData->setVisible(IsValid);
  f.pActionMemoryShowDasm->setVisible(IsValid);
  f.pActionMemoryShowDasm->setEnabled(m_Callbacks.ShowDisassembly != nullptr);
  const bool HasSrc = IsValid && m_Callbacks.HasSourceLocation && m_Callbacks.HasSourceLocation(Value);
  f.pActionMemoryShowSrc->setVisible(HasSrc);
  f.pActionMemoryShowSrc->setEnabled(HasSrc && m_Callbacks.ShowSource);
}

// ---------------------------------------------------------------------------
// Go to and the go-back history

QString CHexEditor::AskGoToText() {
  QInputDialog Dialog(this);
  Dialog.setWindowTitle(QStringLiteral("Go To"));
  Dialog.setWindowIcon(m_Form.pActionMemoryGoto ? m_Form.pActionMemoryGoto->icon() : QIcon());
  Dialog.setLabelText(QString::fromLatin1(kGoToLabel));
  bool IsValid = false;
  const U64 Value = GetCursorItemValue(&IsValid);
  const int Digits = 2 * GetAddressWidth();
  // Proposes the item under the cursor as the target, padded to the full address width: with
  // 4-byte addresses a value of 0x41 appears as 0x00000041. Only the digits are put in upper case,
  // so the prefix stays "0x". Without a valid item the last text entered is offered.
  Dialog.setTextValue(IsValid ? QStringLiteral("0x") + QStringLiteral("%1").arg(Value, Digits, 16, QLatin1Char('0')).toUpper()
                              : m_sLastInputText);
  return Dialog.exec() == QDialog::Accepted ? Dialog.textValue() : QString();
}

void CHexEditor::OnActionGotoTriggered() {
  if (!IsViewActive()) {
    return;
  }
  QString sText;
  const QVariant Data = m_Form.pActionMemoryGoto->data();
  // A one-entry string list in the action's data stands in for the dialog. Only text entered in
  // the dialog is remembered as the next proposal; a cancelled dialog gives an empty string and
  // ends the action below.
  if (Data.typeId() == QMetaType::QStringList) {
    const QStringList aTexts = Data.toStringList();
    if (aTexts.size() != 1) {
      return;
    }
    sText = aTexts[0];
  } else {
    sText = AskGoToText();
    if (!sText.isEmpty()) {
      m_sLastInputText = sText;
    }
  }
  if (sText.isEmpty()) {
    return;
  }
  // The text is not passed to OnAddrBoxEditingFinished, so it has to be added to the address
  // history first.
  AddToAddressHistory(sText);
  OnAddrBoxEditingFinished();
}

void CHexEditor::PushHistory(U64 Addr) {
  // Only a repeat of the newest entry is dropped: visiting A, A, B, A leaves A, B, A. The action
  // states are refreshed because the Go Back action is enabled by this list not being empty.
  if (m_GoBack.isEmpty() || m_GoBack.last() != Addr) {
    m_GoBack.append(Addr);
  }
  UpdateActionStates();
}

void CHexEditor::OnActionGoBackTriggered() {
  if (!IsViewActive() || m_GoBack.isEmpty()) {
    return;
  }
  // The entry is taken off the list before the jump, so going back repeatedly walks towards older
  // addresses. The states are updated afterwards, since this may have been the last entry.
  GoToAddress(m_GoBack.takeLast(), true, false);
  UpdateActionStates();
  m_Form.pToolBar->update();
}

// The item under the cursor followed as a pointer.
void CHexEditor::OnActionShowDataTriggered() {
  if (!IsViewActive()) {
    return;
  }
  bool IsValid = false;
  const U64 Value = GetCursorItemValue(&IsValid);
  if (IsValid) {
    GoToAddress(Value, true, true);
  }
}

// The item under the cursor followed as a code address.
void CHexEditor::OnActionShowDasmTriggered() {
  if (!IsViewActive() || !m_Callbacks.ShowDisassembly) {
    return;
  }
  bool IsValid = false;
  const U64 Value = GetCursorItemValue(&IsValid);
  // An item without a valid value passes address 0 to the callback, whereas
  // OnActionShowDataTriggered does nothing in that case.
  m_Callbacks.ShowDisassembly(IsValid ? Value : 0);
}

void CHexEditor::OnActionShowSrcTriggered() {
  if (!IsViewActive() || !m_Callbacks.ShowSource) {
    return;
  }
  bool IsValid = false;
  const U64 Value = GetCursorItemValue(&IsValid);
  m_Callbacks.ShowSource(IsValid ? Value : 0);
}

// ---------------------------------------------------------------------------
// Copies

// The selection's rows as the view prints them: the items of each row (hex) or
// its characters, one line a row, without the parts of the first and the last
// row outside the selection. The rows are read in chunks of whole rows.
QString CHexEditor::_SelectionRowsText(bool IsHex) {
  if (m_Sel.Size == 0) {
    return QString();
  }
  // A local copy of the layout, so the fallback row length applies to this text only and the view
  // keeps its own.
  HEXEDIT_LAYOUT L = GetLayout();
  if (L.BytesPerRow == 0) {
    L.BytesPerRow = kFallbackBytesPerRow;
  }
  const U64 PerRow = L.BytesPerRow;
  const U64 S = static_cast<U64>(L.ItemSize);
  const U64 G = static_cast<U64>(L.GroupSize);
  const U64 Lo = std::min(m_Sel.Anchor, m_Sel.End);
  const U64 Hi = std::max(m_Sel.Anchor, m_Sel.End);
  const U64 FirstRow = L.AlignToRow(Lo);
  const U64 LastRow = L.AlignToRow(Hi);
  // Bytes to leave out before the selection in the first row and after it in the last. For 0x105
  // to 0x11A with 16 bytes per row, the rows are 0x100 and 0x110, b is 5 and e is 0x11F - 0x11A =
  // 5.
  const U64 b = Lo - FirstRow;
  const U64 e = LastRow + PerRow - 1 - Hi;
  // With 16 bytes per row a chunk holds 16384 rows. Memory for values and states is thus bounded
  // by the chunk, not by the selection, and a row longer than a chunk is still read whole.
  const U64 RowsPerChunk = std::max<U64>(1, kClipboardReadChunk / PerRow);
  const int Column = IsHex ? L.HexStartColumn() : L.TextStartColumn();
  const int Width = IsHex ? L.HexAreaWidth() : static_cast<int>(PerRow);
  std::vector<U8> aValues;
  std::vector<U8> aStatus;
  std::vector<char> acRow(HEXEDIT_ROW_BUFFER_SIZE + 1);
  QByteArray Text;
  const U64 NumRows = (LastRow - FirstRow) / PerRow + 1;
  // One character more than the width per row allows for the line break. The reservation is capped
  // at 1 GiB; it is only a hint, and the text can grow beyond it.
  Text.reserve(static_cast<qsizetype>(std::min<U64>(NumRows * static_cast<U64>(Width + 1), 1ull << 30)));
  int NumRuns = 0;
  for (U64 Row = 0; Row < NumRows; Row += RowsPerChunk) {
    const U64 ChunkAddr = FirstRow + Row * PerRow;
    const U64 ChunkRows = std::min(RowsPerChunk, NumRows - Row);
    const U64 ChunkBytes = ChunkRows * PerRow;
    aValues.assign(ChunkBytes, 0);
    aStatus.assign(ChunkBytes, HBS_NOT_READ);
    // Rows that reach past the last address show dots and read nothing there.
    const U64 Readable = ChunkAddr > L.LastAddr ? 0 : std::min(ChunkBytes, L.LastAddr - ChunkAddr + 1);
    ReadTargetMemory(ChunkAddr, Readable, aValues.data(), aStatus.data());
    for (U64 r = 0; r < ChunkRows; ++r) {
      const U64 Off = r * PerRow;
      const int n = HEXEDIT_FormatRow(L, ChunkAddr + Off, aValues.data() + Off, aStatus.data() + Off, nullptr, 0,
                                      acRow.data(), nullptr, &NumRuns);
      // A formatted row that does not reach the end of the wanted area is skipped, as the copy
      // below would run past its characters.
      if (n < Column + Width) {
        continue;
      }
      const char* pLine = acRow.data() + Column;
      int Len = Width;
      if (Row + r == 0) {
        // In hex, each byte left out takes two digits, each whole item a separator and each whole
        // group one more. With 1-byte items in groups of 8, b = 9 drops 18 + 9 + 1 = 28
        // characters. In the text area a byte is one character.
        const int Drop = static_cast<int>(IsHex ? 2 * b + b / S + b / G : b);
        pLine += Drop;
        Len -= Drop;
      }
      // A selection within one row is cut at both ends, since that row is first and last at once.
      // In the text area, bytes 5 to 10 of a 16-byte row leave 16 - 5 - 5 = 6 characters.
      if (Row + r == NumRows - 1) {
        Len -= static_cast<int>(IsHex ? 2 * e + e / S + e / G : e);
      }
      if (!Text.isEmpty() || Row + r != 0) {
        Text.append('\n');
      }
      Text.append(pLine, std::max(Len, 0));
    }
  }
  return QString::fromLatin1(Text);
}

QString CHexEditor::GetSelectionHexText() { return _SelectionRowsText(true); }

QString CHexEditor::GetSelectionText() { return _SelectionRowsText(false); }

QByteArray CHexEditor::ReadSelection() {
  // The selection is returned in one array, so 2 GiB or more gives an empty result, just like no
  // selection, and the callers then report that there is nothing to copy.
  if (m_Sel.Size == 0 || m_Sel.Size >= (1ull << 31)) {
    return QByteArray();
  }
  const U64 Lo = std::min(m_Sel.Anchor, m_Sel.End);
  QByteArray Data(static_cast<qsizetype>(m_Sel.Size), 0);
  std::vector<U8> aStatus(m_Sel.Size, HBS_NOT_READ);
  ReadTargetMemory(Lo, m_Sel.Size, reinterpret_cast<U8*>(Data.data()), aStatus.data());
  // Bytes that could not be read copy as 0.
  for (size_t i = 0; i < aStatus.size(); ++i) {
    if (aStatus[i] != HBS_VALID) {
      Data[static_cast<qsizetype>(i)] = 0;
    }
  }
  return Data;
}

void CHexEditor::_SetClipboard(QMimeData* pData, const char* sFormat) {
  // The clipboard takes ownership of pData, so callers allocate it with new and must not delete or
  // use it afterwards.
  QApplication::clipboard()->setMimeData(pData, QClipboard::Clipboard);
  _Log(QStringLiteral("Memory selection copied to the clipboard (format=%1)").arg(QLatin1String(sFormat)), 1);
}

void CHexEditor::OnActionCopyTriggered() {
  auto* pData = new QMimeData;
  pData->setText(GetSelectionHexText());
  _SetClipboard(pData, "hex");
}

void CHexEditor::OnActionCopyHexTriggered() { OnActionCopyTriggered(); }

void CHexEditor::OnActionCopyTextTriggered() {
  auto* pData = new QMimeData;
  // The line breaks between rows are taken out, so the characters form one continuous text; the
  // hex copy keeps one line per row.
  pData->setText(GetSelectionText().remove(QLatin1Char('\n')));
  _SetClipboard(pData, "text");
}

void CHexEditor::OnActionCopyBinaryTriggered() {
  const QByteArray Data = ReadSelection();
  if (Data.isEmpty()) {
    _Log(QStringLiteral("Copy action could not be performed: no data to copy"), 2);
    return;
  }
  auto* pData = new QMimeData;
  pData->setData(QStringLiteral("application/octet-stream"), Data);
  _SetClipboard(pData, "binary");
}

void CHexEditor::OnActionCopyIntListTriggered() {
  const QByteArray Data = ReadSelection();
  if (Data.isEmpty()) {
    _Log(QStringLiteral("Copy action could not be performed: no data to copy"), 2);
    return;
  }
  const int S = m_ItemSize;
  if (S < 1 || S > 8) {
    _Log(QStringLiteral("Copy action could not performed: invalid item size"), 2);
    return;
  }
  // A view too narrow to show a row still gives lines of 16 bytes.
  const U32 PerRow = GetBytesPerRow() ? GetBytesPerRow() : kFallbackBytesPerRow;
  // Items per line follow the view: 16 bytes per row and 4-byte items give 4. An item larger than
  // a row still gets a line of its own, and the minimum of 1 keeps the remainder below from
  // dividing by 0.
  const qsizetype PerLine = std::max<qsizetype>(1, static_cast<qsizetype>(PerRow) / S);
  // Only whole items are written. A selection of 10 bytes with 4-byte items gives two, and the
  // last 2 bytes are left out.
  const qsizetype n = Data.size() / S;
  const auto* p = reinterpret_cast<const U8*>(Data.constData());
  static const char kDigits[] = "0123456789ABCDEF";
  QByteArray Text;
  // Exact for "0x", the digits and a two-character separator: 12 characters for a 4-byte item.
  Text.reserve(n * (2 * S + 4));
  for (qsizetype i = 0; i < n; ++i) {
    Text.append("0x");
    // Little-endian whatever the target's byte order: the highest byte first.
    for (int k = S - 1; k >= 0; --k) {
      const U8 Byte = p[i * S + k];
      Text.append(kDigits[Byte >> 4]);
      Text.append(kDigits[Byte & 0xF]);
    }
    // A full line ends with a comma even after the last item, which C allows in an initializer. On
    // a shorter last line no comma follows the final item.
    if ((i + 1) % PerLine == 0) {
      Text.append(",\n");
    } else if (i + 1 < n) {
      Text.append(", ");
    }
  }
  auto* pData = new QMimeData;
  pData->setData(QStringLiteral("text/plain"), Text);
  _SetClipboard(pData, "hex as C initializer");
}

// ---------------------------------------------------------------------------
// Paste

void CHexEditor::OnActionPasteTriggered() {
  if (!IsViewActive()) {
    return;
  }
  const QMimeData* pData = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
  if (!pData) {
    return;
  }
  // Clipboard data often comes in several formats, and text is taken before raw bytes when both
  // are present.
  if (pData->hasFormat(QStringLiteral("text/plain"))) {
    PasteMimeData(QStringLiteral("text/plain"));
  } else if (pData->hasFormat(QStringLiteral("application/octet-stream"))) {
    PasteMimeData(QStringLiteral("application/octet-stream"));
  } else {
    _Log(QStringLiteral("Cannot paste clipboard contents: unsupported content type"), 2);
  }
}

void CHexEditor::PasteMimeData(const QString& sType) {
  const QMimeData* pData = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
  if (!pData) {
    return;
  }
  const QByteArray Bytes = pData->data(sType);
  // In the hex area the paste starts at the beginning of the item under the cursor, in the text
  // column at the exact byte.
  const U64 Addr = m_IsTextColumn ? m_Cursor.Address : GetLayout().ItemStart(m_Cursor.Address);
  if (Bytes.isEmpty()) {
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The bytes go to the target as they are, without parsing: the text "41 42" writes the five
  // characters 34 31 20 34 32. The write is immediate and does not pass through the queue of typed
  // changes.
  WriteTargetMemory(Addr, static_cast<U64>(Bytes.size()), reinterpret_cast<const U8*>(Bytes.constData()));
  QApplication::restoreOverrideCursor();
}

void CHexEditor::OnKeyPastePressed(QKeyEvent*) { OnActionPasteTriggered(); }
