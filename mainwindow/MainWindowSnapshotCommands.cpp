// The debug snapshot commands: saving and loading a snapshot file, and the values that
// a project's snapshot hooks add to a snapshot or read back from it.

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>

#include <QtEndian>

#include <cstring>

#include "base/AddrRanges.h"
#include "base/TextUtils.h"
#include "commands/ActionRegistry.h"
#include "debuginfo/DataLocations.h"
#include "dialogs/SnapshotDialog.h"
#include "dialogs/SnapshotHost.h"
#include "gui/Dialog.h"
#include "mainwindow/CommandSlotArgs.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/TargetAccess.h"
#include "project/SnapshotFile.h"
#include "target/CoreLayer.h"
#include "target/Device.h"
#include "target/DeviceDataManager.h"
#include "target/DeviceMemAccess.h"
#include "target/MemCache.h"
#include "views/registers/RegisterWindow.h"

namespace {

// The ACTION_ functions find a command's arguments, echo and result by these numbers, so they must
// agree with the ids under which the commands are registered.
enum SNAPSHOT_ACTION_IDS : int {
  ID_DEBUG_LOAD_SNAPSHOT = 57,
  ID_DEBUG_SAVE_SNAPSHOT = 58,
  ID_SNAPSHOT_SAVE_REG = 65,
  ID_SNAPSHOT_SAVE_U32 = 66,
  ID_SNAPSHOT_LOAD_REG = 67,
  ID_SNAPSHOT_LOAD_U32 = 68,
  ID_SNAPSHOT_READ_REG = 69,
  ID_SNAPSHOT_READ_U32 = 70,
};


// The longest path, in bytes of its 8-bit (UTF-8) form, that the snapshot file layer takes.
constexpr int MAX_SNAPSHOT_PATH = 2047;

// The 8-bit form of a snapshot path; false for one the file layer cannot take whole.
bool SnapshotPathBytes(int Id, const QString& sPath, QByteArray* pBytes) {
  *pBytes = sPath.toUtf8();
  // The limit applies to bytes, not characters: 1500 letters "ä" take 3000 bytes in UTF-8 and are
  // refused, while 2047 plain ASCII letters just fit. Refusing avoids working on a file with a
  // cut-off name.
  if (pBytes->size() > MAX_SNAPSHOT_PATH) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_FILENAME, TEXT_QuoteIfNeeded(sPath));
    return false;
  }
  return true;
}

void ReportSnapshotError(int Id) {
  // The returned code is dropped; the text reported is whatever the message buffer holds after
  // this call, so keep the two in this order.
  SNAPSHOT_GetLastError();
  ACTION_ReportError(Id, QString::fromUtf8(SNAPSHOT_GetMessageBuffer()));
}

// Runs the snapshot dialog modally in one mode: true when accepted with a path.
bool RunSnapshotDialog(QWidget* pParent, bool IsSaveMode) {
  // The dialog is one shared instance, so the mode has to be set on each run, before the path
  // check and the layout that follow it. Callers fetch the path and flags from the same instance
  // afterwards.
  CSnapshotDialog* pDialog = CSnapshotDialog::GetInstance(pParent);
  pDialog->SetSaveMode(IsSaveMode);
  pDialog->OnFilePathInputChanged();
  pDialog->updateGeometry();
  // Lets pending layout events run for about a millisecond before the dialog opens. User input is
  // held back, so no click or key is handled in between.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
  return pDialog->exec() == QDialog::Accepted && !pDialog->GetFilePath().isEmpty();
}

bool IsTargetBigEndian() { return CDevice::GetInstance()->GetDataEndian() == 1; }

// Its own inverse: the same call converts a value to the target's order and back again.
U32 SwapIfBigEndian(U32 Value) { return IsTargetBigEndian() ? qbswap(Value) : Value; }

U32 RegisterWidth() {
  const U32 Size = CORE_GetStaticInfo().RegSize;
  // A register size outside 1 to 8 bytes, such as 0, falls back to 4. The upper bound matches the
  // 64-bit values that registers are passed in.
  return Size >= 1 && Size <= 8 ? Size : 4;
}

// What a register name stands for in a snapshot: its probe register index (-1 for
// none) and the memory of a memory-mapped register or of every memory-mapped register of
// a peripheral or group, one range per register in the register window's order (a
// peripheral with reserved gaps has several).
struct SNAPSHOT_REGISTER {
  I64 Index = -1;
  QAddrRanges aRanges;
};

// Looks the name up both as a CPU register and as a memory-mapped one; either, both or neither may
// match. If the window is not a register window, the result is empty: index -1 and no ranges.
SNAPSHOT_REGISTER FindRegister(CWindow* pFirstRegisterWindow, const QString& sName) {
  SNAPSHOT_REGISTER r;
  if (auto* pRegisters = qobject_cast<CRegisterWindow*>(pFirstRegisterWindow)) {
    const U32 Index = pRegisters->GetTriloRegIdx(sName);
    // The window's "not found" value is turned into the -1 default, so that callers can simply
    // test for Index >= 0.
    if (Index != 0xFFFFFFFFu) {
      r.Index = static_cast<I64>(Index);
    }
    for (const CAddrRange& Range : pRegisters->GetPeriphRegAranges(sName)) {
      if (Range.Size != 0) {
        r.aRanges.append(Range);
      }
    }
  }
  return r;
}

void AddWarning(const QString& sText) {
  // Existence is tested first so that a hook running without the snapshot dialog does not ask for
  // an instance just to store a warning.
  if (CSnapshotDialog::Exists()) {
    if (CWarningsDialog* pWarnings = CSnapshotDialog::GetInstance()->GetWarningsDialog()) {
      pWarnings->AddWarning(sText);
    }
  }
}

void ReportMissing(int Id, const QString& sText) {
  AddWarning(sText);
  ACTION_ReportError(Id, sText);
}

// Also used for plain numbers, not only addresses. A missing argument reads as an empty text. On
// failure the error is already reported and callers just return.
bool ReadAddrArg(int Id, int Index, U64* pAddr) {
  if (!MAINWIN_ParseAddrText(ACTION_GetArgs(Id).value(Index), pAddr)) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM);
    return false;
  }
  return true;
}

// The stored 32-bit value of the command's address, in the host's order.
bool SnapshotReadU32(int Id, U64* pAddr, U32* pValue) {
  *pValue = 0;
  if (!ACTION_CheckArgCount(Id, -1) || !ReadAddrArg(Id, 0, pAddr)) {
    return false;
  }
  QByteArray Data;
  if (SNAPSHOT_ReadLoadedData(SNAPSHOT_ITEM{SIF_MEMORY | SIF_STORED, *pAddr, 4}, &Data) && Data.size() >= 4) {
    U32 Raw = 0;
    // Copied rather than read through a cast pointer, because the byte array gives no promise of
    // alignment for a 32-bit value.
    std::memcpy(&Raw, Data.constData(), 4);
    *pValue = SwapIfBigEndian(qFromLittleEndian(Raw));
    return true;
  }
  ReportMissing(Id, QStringLiteral("snapshot does not contain 32 bit integer value @ ") + ACTION_GetArgs(Id).value(0));
  return false;
}

// The stored data of a register: one block per lookup (register, then each range).
bool SnapshotFindRegister(int Id, CWindow* pFirstRegisterWindow, SNAPSHOT_REGISTER* pReg, QList<QByteArray>* paData) {
  // The blocks in paData follow the order of the lookups: the CPU register first, if the name has
  // an index, then one per range. Callers find a range's data by that position.
  paData->clear();
  if (!ACTION_CheckArgCount(Id, -1)) {
    return false;
  }
  const QString sName = ACTION_GetArgs(Id).value(0);
  *pReg = FindRegister(pFirstRegisterWindow, sName);
  bool IsFound = false;
  if (pReg->Index >= 0) {
    QByteArray Data;
    IsFound = SNAPSHOT_ReadLoadedData(
        SNAPSHOT_ITEM{SIF_CPU_REG | SIF_STORED, static_cast<U64>(pReg->Index), RegisterWidth()}, &Data);
    // A failed lookup still adds an empty block, here and in the loop below. Without it the later
    // blocks would move up and be taken for the wrong range.
    paData->append(IsFound ? Data : QByteArray());
  }
  for (const CAddrRange& Range : pReg->aRanges) {
    QByteArray Data;
    IsFound = SNAPSHOT_ReadLoadedData(SNAPSHOT_ITEM{SIF_MMR | SIF_STORED, Range.Start, Range.Size}, &Data);
    paData->append(IsFound ? Data : QByteArray());
  }
  if (!IsFound) {
    ReportMissing(Id, QStringLiteral("snapshot does not contain data for register ") + sName);
  }
  return IsFound;
}

U64 LittleEndianValue(const QByteArray& Data) {
  U64 Value = 0;
  // Starts at the highest byte and shifts downwards: the bytes 78 56 34 12 give 0x12345678. Bytes
  // after the eighth are ignored, and empty data gives 0.
  for (int i = qMin<int>(Data.size(), 8) - 1; i >= 0; --i) {
    Value = Value << 8 | static_cast<U8>(Data.at(i));
  }
  return Value;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Saving and loading

void CMainWindow::OnActionDebugLoadSnapshotTriggered() {
  const int Id = ID_DEBUG_LOAD_SNAPSHOT;
  if (!ACTION_CheckArgCount(Id, 0)) {
    return;
  }
  QString sPath = ACTION_GetSingleArg(Id);
  if (sPath.isEmpty()) {
    if (!RunSnapshotDialog(this, false)) {
      ACTION_SuppressEcho(Id);
      return;
    }
    sPath = CSnapshotDialog::GetInstance()->GetFilePath();
    // Only a path picked in the dialog changes the default folder; one given as an argument leaves
    // it alone. The chosen path is then stored as the command's argument.
    m_sDefaultOpenDir = QFileInfo(sPath).absolutePath();
    ACTION_SetArgValues(Id, sPath);
  }
  ACTION_SetResult(Id, 1);
  QByteArray Path;
  if (!SnapshotPathBytes(Id, sPath, &Path)) {
    return;
  }
  if (SNAPSHOT_Load(Path.constData()) == -1) {
    ReportSnapshotError(Id);
  }
}

void CMainWindow::OnActionDebugSaveSnapshotTriggered() {
  const int Id = ID_DEBUG_SAVE_SNAPSHOT;
  if (!ACTION_CheckArgCount(Id, 0)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  QString sPath = Args.value(0);
  bool IsOk = false;
  // Base 0 lets the prefix choose the notation: "0x10" is 16, "10" is 10 and "010" is 8. Missing
  // or unreadable flags count as 0.
  U32 Flags = Args.value(1).trimmed().toUInt(&IsOk, 0);
  if (!IsOk) {
    Flags = 0;
  }
  if (sPath.isEmpty()) {
    if (!RunSnapshotDialog(this, true)) {
      // Result 2 tells a calling script that the user cancelled, as opposed to the 1 set further
      // down.
      ACTION_SetResult(Id, 2);
      ACTION_SuppressEcho(Id);
      return;
    }
    sPath = CSnapshotDialog::GetInstance()->GetFilePath();
    Flags = CSnapshotDialog::GetInstance()->GetDisableSaveFlags();
  }
  // Tests whether a new file can be created before the snapshot is started. The empty probe file
  // is removed again, and an existing file is not touched by the test.
  if (!QFileInfo::exists(sPath)) {
    QFile File(sPath);
    if (!File.open(QIODevice::WriteOnly)) {
      MAINWIN_ReportMsg(Id, CMDMSG_INVALID_FILENAME, TEXT_QuoteIfNeeded(sPath));
      return;
    }
    File.close();
    File.remove();
  }
  // Path and flags are written back because both may come from the dialog instead of the
  // arguments.
  ACTION_SetArgValues(Id, sPath, QString::number(Flags));
  ACTION_SetResult(Id, 1);
  QByteArray Path;
  if (!SnapshotPathBytes(Id, sPath, &Path)) {
    return;
  }
  if (SNAPSHOT_Save(Path.constData(), Flags) != 0) {
    ReportSnapshotError(Id);
  }
}

// ---------------------------------------------------------------------------------------
// Values of the snapshot hooks

void CMainWindow::OnActionSnapshotSaveRegTriggered() {
  const int Id = ID_SNAPSHOT_SAVE_REG;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const SNAPSHOT_REGISTER Reg = FindRegister(GetRegisterWindow(0), ACTION_GetArgs(Id).value(0));
  bool IsAdded = false;
  if (Reg.Index >= 0) {
    // No data is passed, only which register is wanted; the 32-bit save command below, in
    // contrast, supplies its bytes itself.
    SNAPSHOT_AppendStoredItem(
        SNAPSHOT_ITEM{SIF_CPU_REG | SIF_STORED, static_cast<U64>(Reg.Index), RegisterWidth()}, QByteArray());
    IsAdded = true;
  }
  QAddrRanges aRanges = Reg.aRanges;
  // Merging works on a copy and cuts down the number of items. Reading back uses the unmerged
  // ranges, one lookup per register.
  UTIL_MergeAddressRanges(aRanges, 0);
  for (const CAddrRange& Range : aRanges) {
    SNAPSHOT_AppendStoredItem(SNAPSHOT_ITEM{SIF_MMR | SIF_STORED, Range.Start, Range.Size}, QByteArray());
    IsAdded = true;
  }
  if (!IsAdded) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM);
  }
}

void CMainWindow::OnActionSnapshotSaveU32Triggered() {
  const int Id = ID_SNAPSHOT_SAVE_U32;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  U64 Addr = 0;
  U64 Value = 0;
  if (!ReadAddrArg(Id, 0, &Addr) || !ReadAddrArg(Id, 1, &Value)) {
    return;
  }
  // Puts the bytes in the order the target's memory has them. For 0x12345678 a little-endian
  // target gets 78 56 34 12 and a big-endian one 12 34 56 78, whatever the host's own order is.
  // Only the low 32 bits of the argument are kept.
  const U32 Stored = qToLittleEndian(SwapIfBigEndian(static_cast<U32>(Value)));
  const SNAPSHOT_ITEM Item{SIF_MEMORY | SIF_STORED, Addr, 4};
  SNAPSHOT_AppendStoredItem(Item, QByteArray(reinterpret_cast<const char*>(&Stored), 4));
}

void CMainWindow::OnActionSnapshotReadU32Triggered() {
  U64 Addr = 0;
  U32 Value = 0;
  if (SnapshotReadU32(ID_SNAPSHOT_READ_U32, &Addr, &Value)) {
    // Widened from unsigned, so 0xFFFFFFFF is returned as 4294967295 and not as -1.
    ACTION_SetResult(ID_SNAPSHOT_READ_U32, static_cast<I64>(Value));
  }
}

// Without a connection the value goes into the memory cache, where a snapshot that is
// inspected offline shows it.
void CMainWindow::OnActionSnapshotLoadU32Triggered() {
  U64 Addr = 0;
  U32 Value = 0;
  if (!SnapshotReadU32(ID_SNAPSHOT_LOAD_U32, &Addr, &Value)) {
    return;
  }
  // Reverses the conversion made by SnapshotReadU32: both the device and the cache take bytes in
  // the target's memory order.
  const U32 Target = qToLittleEndian(SwapIfBigEndian(Value));
  CDevice* pDevice = CDevice::GetInstance();
  if (pDevice->IsConnected()) {
    pDevice->WriteMemAsync(Addr, 4, reinterpret_cast<const U8*>(&Target), 0, 0, DEVICE_GetDefaultMemAccessFlags(),
                           DEVICE_GetRunningMemZone(nullptr));
  } else {
    MEMCACHE_Write(nullptr, Addr, 4, reinterpret_cast<const U8*>(&Target), nullptr);
  }
}

void CMainWindow::OnActionSnapshotReadRegTriggered() {
  SNAPSHOT_REGISTER Reg;
  QList<QByteArray> aData;
  if (SnapshotFindRegister(ID_SNAPSHOT_READ_REG, GetRegisterWindow(0), &Reg, &aData) && !aData.isEmpty()) {
    // Only the first block is returned: the CPU register if the name has an index, else the first
    // memory-mapped register of the peripheral or group.
    ACTION_SetResult(ID_SNAPSHOT_READ_REG, static_cast<I64>(LittleEndianValue(aData.first())));
  }
}

void CMainWindow::OnActionSnapshotLoadRegTriggered() {
  SNAPSHOT_REGISTER Reg;
  QList<QByteArray> aData;
  if (!SnapshotFindRegister(ID_SNAPSHOT_LOAD_REG, GetRegisterWindow(0), &Reg, &aData)) {
    return;
  }
  CDeviceDataManager* pData = CDeviceDataManager::GetInstance();
  // Without ranges the lookup can only have succeeded through the index, so Index is not -1 here
  // and the first block holds the register's value.
  if (Reg.aRanges.isEmpty()) {
    const U32 Index = static_cast<U32>(Reg.Index);
    const U64 Value = LittleEndianValue(aData.value(0));
    pData->WriteRegsAsync(&Index, &Value);
    return;
  }
  // Skips the CPU register's block when there is one. With an index and two ranges the blocks are
  // 0, 1 and 2, and range 1 takes block 2.
  const int First = Reg.Index >= 0 ? 1 : 0;
  for (int i = 0; i < Reg.aRanges.size(); ++i) {
    const QByteArray Data = aData.value(First + i);
    const CAddrRange& Range = Reg.aRanges.at(i);
    if (Data.size() < static_cast<int>(Range.Size)) {
      continue;  // nothing stored for this range: nothing is written
    }
    // The stored bytes are written unchanged; they are already in memory order, so no swap for the
    // target's byte order belongs here.
    pData->WriteMemAsync(Range.Start, static_cast<U32>(Range.Size), reinterpret_cast<const U8*>(Data.constData()), 0, 0,
                         DEVICE_GetDefaultMemAccessFlags(), nullptr);
  }
}
