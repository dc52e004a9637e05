// The memory hex editor's fill, load and save: the memory dialog asks for the
// range and the file or value, the editor reads and writes through its
// owner's memory callbacks and logs the script command that does the same.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <memory>
#include <vector>

#include "views/memory/HexEditor.h"
#include "views/memory/MemDialog.h"

namespace {

// Ranges are held in one byte array.
constexpr U64 kMaxFileRange = 0x7FFFFFFFull;

QString LowerHex(U64 Value) { return QStringLiteral("0x") + QString::number(Value, 16); }

}  // namespace

void CHexEditor::GetDefaultRange(U64* pAddr, U64* pNumBytes) const {
  // A selection comes first, taken from its lower end as it may have been made backwards. Without
  // one, the range runs from a visible cursor to the end of the view, and otherwise covers the
  // view.
  if (m_Sel.Size != 0) {
    *pAddr = std::min(m_Sel.Anchor, m_Sel.End);
    *pNumBytes = m_Sel.Size;
    return;
  }
  const U64 Visible = GetVisibleByteCount();
  const U64 First = m_View.Address;
  // The subtraction cannot wrap, because the cursor is known to be at or after First. With a view
  // at 0x1000 showing 0x100 bytes and the cursor at 0x1040, the range is 0x1040 with 0xC0 bytes.
  if (Visible != 0 && m_Cursor.Address >= First && m_Cursor.Address - First < Visible) {
    *pAddr = m_Cursor.Address;
    *pNumBytes = Visible - (m_Cursor.Address - First);
    return;
  }
  *pAddr = First;
  *pNumBytes = Visible;
}

void CHexEditor::OnActionFillTriggered() {
  if (!IsViewActive()) {
    return;
  }
  auto pDialog = std::make_unique<CMemDialog>(this, Qt::WindowFlags(), &m_Callbacks);
  pDialog->SetMode(MEMDLG_MODE_FILL);
  U64 Addr = 0;
  U64 NumBytes = 0;
  GetDefaultRange(&Addr, &NumBytes);
  // A size of 0 means that no row is visible and nothing is selected; the dialog then keeps its
  // own initial values.
  if (NumBytes > 0) {
    pDialog->SetStartAddress(Addr);
    pDialog->SetSize(NumBytes);
  }
  if (pDialog->exec() != QDialog::Accepted) {
    return;
  }
  const U64 Fill = MEMDLG_ParseHexField(pDialog->GetGenericValue());
  const U64 n = pDialog->GetSize();
  const U64 a = pDialog->GetStartAddress();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The size comes from the dialog and is checked before the vector is created, since the whole
  // fill pattern is held in memory.
  if (n > kMaxFileRange) {
    _Log(QStringLiteral("failed to write target memory"), 2);
  } else {
    // Only the low byte of the entered value is used, so 0x1FF fills with 0xFF.
    const std::vector<U8> aBytes(n, static_cast<U8>(Fill & 0xFF));
    WriteTargetMemory(a, n, aBytes.data());
  }
  _Log(QStringLiteral("Target.FillMemory (%1, %2, %3);").arg(LowerHex(a), LowerHex(n), LowerHex(Fill)), 1);
  QApplication::restoreOverrideCursor();
}

void CHexEditor::OnActionLoadTriggered() {
  if (!IsViewActive()) {
    return;
  }
  // The proposed address is the cursor's byte in the text column and the start of its item in the
  // hex area, the same rule as for a paste.
  const U64 Addr = m_IsTextColumn ? m_Cursor.Address : GetLayout().ItemStart(m_Cursor.Address);
  auto pDialog = std::make_unique<CMemDialog>(this, Qt::WindowFlags(), &m_Callbacks);
  pDialog->SetStartAddress(Addr);
  pDialog->SetMode(MEMDLG_MODE_LOAD);
  if (pDialog->exec() == QDialog::Accepted) {
    LoadMemory(pDialog->GetStartAddress(), pDialog->GetSize(), pDialog->GetGenericValue());
  }
}

void CHexEditor::LoadMemory(U64 Addr, U64 NumBytes, const QString& sFileName) {
  QFile File(sFileName);
  if (sFileName.isEmpty() || !File.open(QIODevice::ReadOnly)) {
    _Log(QStringLiteral("could not open file for reading"), 2);
    return;
  }
  const QByteArray Data = File.readAll();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Never more than the file holds.
  const U64 n = std::min<U64>(NumBytes, static_cast<U64>(Data.size()));
  WriteTargetMemory(Addr, n, reinterpret_cast<const U8*>(Data.constData()));
  _Log(QStringLiteral("Target.LoadMemory (\"%1\", %2);").arg(sFileName, LowerHex(Addr)), 1);
  QApplication::restoreOverrideCursor();
}

void CHexEditor::OnActionSaveTriggered() {
  if (!IsViewActive()) {
    return;
  }
  U64 Addr = 0;
  U64 NumBytes = 0;
  GetDefaultRange(&Addr, &NumBytes);
  auto pDialog = std::make_unique<CMemDialog>(this, Qt::WindowFlags(), &m_Callbacks);
  pDialog->SetMode(MEMDLG_MODE_SAVE);
  if (NumBytes > 0) {
    pDialog->SetStartAddress(Addr);
    pDialog->SetSize(NumBytes);
  }
  if (pDialog->exec() != QDialog::Accepted) {
    return;
  }
  const QString sFileName = pDialog->GetGenericValue();
  // Any answer below 1 cancels the save before the target is read. Without the callback the save
  // goes ahead unasked.
  if (m_Callbacks.ConfirmOverwrite && m_Callbacks.ConfirmOverwrite(sFileName) < 1) {
    return;
  }
  SaveMemory(pDialog->GetStartAddress(), pDialog->GetSize(), sFileName);
}

void CHexEditor::SaveMemory(U64 Addr, U64 NumBytes, const QString& sFileName) {
  // Checked before the buffers are allocated, as the size sets both their lengths. An empty range
  // is refused as well, so no empty file is made.
  if (NumBytes == 0 || NumBytes > kMaxFileRange) {
    _Log(QStringLiteral("failed to save memory data: not all bytes were sucessfully read from the target"), 2);
    return;
  }
  QByteArray Data(static_cast<qsizetype>(NumBytes), 0);
  std::vector<U8> aStatus(NumBytes, HBS_NOT_READ);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const I32 r = ReadTargetMemory(Addr, NumBytes, reinterpret_cast<U8*>(Data.data()), aStatus.data());
  // The returned count and every byte's state must both agree. States start as HBS_NOT_READ, so a
  // byte the callback passed over makes the save fail, and no file with gaps is written.
  const bool IsAllRead =
      r >= 0 && static_cast<U64>(r) == NumBytes &&
      std::all_of(aStatus.begin(), aStatus.end(), [](U8 Status) { return Status == HBS_VALID; });
  if (IsAllRead) {
    WriteDataFile(Addr, Data, sFileName);
  } else {
    _Log(QStringLiteral("failed to save memory data: not all bytes were sucessfully read from the target"), 2);
  }
  QApplication::restoreOverrideCursor();
}

void CHexEditor::WriteDataFile(U64 Addr, const QByteArray& Data, const QString& sFileName) {
  // Written aside and renamed: a failed write keeps the old file.
  QSaveFile File(sFileName);
  if (sFileName.isEmpty() || !File.open(QIODevice::WriteOnly)) {
    _Log(QStringLiteral("could not open file for writing"), 2);
    return;
  }
  // The data reaches the target name only through commit(). Returning after a short write leaves
  // it uncommitted, and QSaveFile discards its temporary file when destroyed. The script command
  // is logged only once the commit has succeeded.
  if (File.write(Data) != Data.size() || !File.commit()) {
    _Log(QStringLiteral("could not write file %1").arg(sFileName), 2);
    return;
  }
  _Log(QStringLiteral("Target.SaveMemory (\"%1\", %2, %3);")
           .arg(sFileName, LowerHex(Addr), LowerHex(static_cast<U64>(Data.size()))),
       1);
}
