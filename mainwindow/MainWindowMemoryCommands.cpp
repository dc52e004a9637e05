// The Target commands of memory blocks and files and three target settings: read,
// fill, save to and load from a file, the access width, the byte order and the
// probe's power supply to the target.

#include <QAction>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QSaveFile>

#include <new>
#include <vector>

#include "base/FilesAndPaths.h"
#include "base/NumberParse.h"
#include "base/SysVars.h"
#include "base/TextUtils.h"
#include "commands/ActionRegistry.h"
#include "commands/CommandText.h"
#include "commands/ScriptConstants.h"
#include "gui/InputDialog.h"
#include "gui/StatusBar.h"
#include "mainwindow/CommandSlotArgs.h"
#include "mainwindow/MainWindow.h"
#include "target/ConnectionConfig.h"
#include "target/Device.h"
#include "target/DeviceDataManager.h"
#include "target/DeviceMemAccess.h"
#include "views/memory/MemoryMap.h"
#include "views/memory/MemoryUsageWindow.h"
#include "views/source/FileFinder.h"

namespace {

enum MEMORY_ACTION_IDS : int {
  ID_TARGET_READ_MEMORY = 211,
  ID_TARGET_FILL_MEMORY = 212,
  ID_TARGET_SAVE_MEMORY = 213,
  ID_TARGET_LOAD_MEMORY = 214,
  ID_TARGET_SET_ACCESS_WIDTH = 215,
  ID_TARGET_SET_ENDIANESS = 216,
  ID_TARGET_LOAD_MEMORY_MAP = 217,
  ID_TARGET_ADD_MEMORY_SEGMENT = 218,
  ID_TARGET_POWER_ON = 219,
};

// Block sizes are read as 32-bit counts by the device; a save reads at most this many
// bytes (the read's count is a signed 32-bit value).
constexpr U64 MAX_SAVE_SIZE = 0x7FFFFFFFull;

// A zeroed buffer of the size, or false when it cannot be had.
bool AllocBuffer(std::vector<U8>* pBuf, U64 Size) {
  try {
    pBuf->assign(static_cast<size_t>(Size), 0);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

// Whether the file can be replaced: the new content goes to a temporary file beside it
// first, which is tried here and dropped.
bool IsReplaceable(const QString& sPath) {
  QSaveFile File(sPath);
  if (!File.open(QIODevice::WriteOnly)) {
    return false;
  }
  File.cancelWriting();
  return true;
}

// The memory zone argument: none when empty.
QByteArray ZoneArg(const QString& sZone) { return sZone.toLocal8Bit(); }
const char* ZoneOrNull(const QByteArray& Zone) { return Zone.isEmpty() ? nullptr : Zone.constData(); }

}  // namespace

// No connection test: without a connection the memory cache answers when it holds
// every byte of the block.
void CMainWindow::OnActionTargetReadMemoryTriggered() {
  const int Id = ID_TARGET_READ_MEMORY;
  // Beyond the address and the size: the echo flag.
  if (!ACTION_CheckArgCount(Id, -1, 3)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  U64 Addr = 0;
  if (!MAINWIN_ParseBlockAddrText(Args.value(0), &Addr)) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, Args.value(0));
    return;
  }
  U32 Size = 0;
  if (!MAINWIN_ParseValueText32(Args.value(1), &Size)) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, Args.value(1));
    return;
  }
  std::vector<U8> Buf;
  if (!AllocBuffer(&Buf, Size)) {
    MAINWIN_ReportMsg(Id, CMDMSG_OUT_OF_MEMORY);
    return;
  }
  const int n = Size == 0 ? 0
                          : CDeviceDataManager::GetInstance()->ReadMem(Addr, nullptr, Size, 0, 0,
                                                                       DEVICE_GetDefaultMemAccessFlags(), Buf.data(),
                                                                       nullptr);
  if (Size == 0 || n != static_cast<int>(Size)) {
    MAINWIN_ReportMsg(Id, CMDMSG_READ_MEM_FAILED);
    return;
  }
  ACTION_SetResultData(Id, QByteArray(reinterpret_cast<const char*>(Buf.data()), static_cast<qsizetype>(Size)));
  ACTION_SetResult(Id, Size);
  bool IsFlagOk = false;
  if (Args.size() > 2 && TEXT_ParseBool(Args.value(2), &IsFlagOk) && IsFlagOk) {
    ACTION_SuppressEcho(Id);
  }
}

// Fills with the low byte of the value, written with the default access width. The
// size is a 32-bit count, as the device's write takes it.
void CMainWindow::OnActionTargetFillMemoryTriggered() {
  const int Id = ID_TARGET_FILL_MEMORY;
  // Beyond the block and the value: the memory zone.
  if (!ACTION_CheckArgCount(Id, -1, 4)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  if (!MAINWIN_CheckConnected(Id, false)) {
    return;
  }
  U64 Addr = 0;
  U64 Size = 0;
  U64 Value = 0;
  if (!MAINWIN_ParseBlockAddrText(Args.value(0), &Addr)) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, Args.value(0));
    return;
  }
  if (!MAINWIN_ParseValueText(Args.value(1), &Size) || Size > 0xFFFFFFFFull) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, Args.value(1));
    return;
  }
  if (!MAINWIN_ParseValueText(Args.value(2), &Value)) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, Args.value(2));
    return;
  }
  std::vector<U8> Buf;
  if (!AllocBuffer(&Buf, Size)) {
    MAINWIN_ReportMsg(Id, CMDMSG_OUT_OF_MEMORY);
    return;
  }
  if (Size > 0) {
    std::fill(Buf.begin(), Buf.end(), static_cast<U8>(Value));
    const QByteArray Zone = ZoneArg(Args.value(3));
    const I8 Width = static_cast<I8>(SYSVAR_GetValue(&SysVarTable[VAR_ACCESS_WIDTH]) & 0xFF);
    CDeviceDataManager::GetInstance()->WriteMemAsync(Addr, static_cast<U32>(Size), Buf.data(), 0, Width,
                                                     DEVICE_GetDefaultMemAccessFlags(), ZoneOrNull(Zone));
  }
  ACTION_SetArgValues(Id, Args.value(0), Args.value(1), Args.value(2));
  ACTION_SetResult(Id, 0);
}

// A file that cannot be written is refused before the block is read; the file is written
// only when every byte was read, and replaced through a temporary file, so a failed save
// keeps the old file.
void CMainWindow::OnActionTargetSaveMemoryTriggered() {
  const int Id = ID_TARGET_SAVE_MEMORY;
  // Beyond the file and the block: the memory zone.
  if (!ACTION_CheckArgCount(Id, -1, 4)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  if (!MAINWIN_CheckConnected(Id, false)) {
    return;
  }
  const QString sPath = CFileFinder::GetInstance()->ExpandPath(Args.value(0));
  // A file that is not there yet is created and removed again, so that a path no file can
  // take is refused before the target is read.
  if (sPath.isEmpty() || QFileInfo(sPath).isDir() || !FILE_CanCreateFile(sPath)) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_FILENAME, Args.value(0));
    return;
  }
  U64 Addr = 0;
  U64 Size = 0;
  if (!MAINWIN_ParseBlockAddrText(Args.value(1), &Addr)) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, Args.value(1));
    return;
  }
  if (!MAINWIN_ParseValueText(Args.value(2), &Size) || Size > MAX_SAVE_SIZE) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, Args.value(2));
    return;
  }
  if (!IsReplaceable(sPath)) {
    MAINWIN_ReportMsg(Id, CMDMSG_OPEN_FILE_FAILED);
    return;
  }
  std::vector<U8> Buf;
  if (Size == 0 || !AllocBuffer(&Buf, Size)) {
    MAINWIN_ReportMsg(Id, CMDMSG_OUT_OF_MEMORY);
    return;
  }
  const QByteArray Zone = ZoneArg(Args.value(3));
  const int n = CDeviceDataManager::GetInstance()->ReadMem(Addr, ZoneOrNull(Zone), static_cast<U32>(Size), 0, 0,
                                                           DEVICE_GetDefaultMemAccessFlags(), Buf.data(), nullptr);
  if (n != static_cast<int>(Size)) {
    MAINWIN_ReportMsg(Id, CMDMSG_READ_MEM_FAILED);
    return;
  }
  if (!FILE_WriteFileSafely(sPath, QByteArray(reinterpret_cast<const char*>(Buf.data()), static_cast<qsizetype>(Size)))) {
    MAINWIN_ReportMsg(Id, CMDMSG_OPEN_FILE_FAILED);
    return;
  }
  ACTION_SetArgValues(Id, Args.value(0), Args.value(1), Args.value(2));
}

// A data file (binary, Intel HEX, S-record or ELF) written to target memory without the
// download hooks; a binary goes to the address. From the menu, without a file, a file
// dialog and then an address question ask for them.
void CMainWindow::OnActionTargetLoadMemoryTriggered() {
  const int Id = ID_TARGET_LOAD_MEMORY;
  // Without a file the menu asks for one; beyond the file and the address: the memory zone.
  if (!ACTION_CheckArgCount(Id, 0, 3) || !MAINWIN_CheckConnected(Id, false)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  QString sFile = Args.value(0);
  QString sAddr = Args.value(1);
  if (sFile.isEmpty() && sender() == ACTION_GetQAction(Id)) {
    sFile = AskDataFile(QStringLiteral("Load Memory"));
    if (!sFile.isEmpty() && sAddr.isEmpty()) {
      CInputDialog Dialog(this);
      Dialog.SetTitle(QStringLiteral("Load Memory"));
      if (Dialog.groupBox != nullptr) {
        Dialog.groupBox->setTitle(QStringLiteral("Address"));
        Dialog.groupBox->show();
      }
      if (Dialog.lineEdit != nullptr) {
        Dialog.lineEdit->setText(QStringLiteral("0x0"));
      }
      sAddr = Dialog.GetText();
    }
    if (sFile.isEmpty() || sAddr.isEmpty()) {
      ACTION_SuppressEcho(Id);
      return;
    }
  }
  const QString sPath = ResolveExistingFile(Id, sFile);
  if (sPath.isEmpty()) {
    return;
  }
  U64 Addr = 0;
  if (!MAINWIN_ParseBlockAddrText(sAddr, &Addr)) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, sAddr);
    return;
  }
  SetBinaryLoadAddr(Addr);
  CStatusBar::GetInstance()->SetStatusMessage(MAINWIN_MsgText(CMDMSG_WRITING_MEMORY));
  emit ProgramFileAboutToDownload(sPath);
  MAINWIN_DownloadDataFile(this, sPath, Args.value(2), DL_FILE_NO_HOOKS);
  ACTION_SetArgValues(Id, sFile, sAddr);
}

// Stored as the variable's value directly: no range test, no notification.
void CMainWindow::OnActionSetAccessWidthTriggered() {
  const int Id = ID_TARGET_SET_ACCESS_WIDTH;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QString sArg = ACTION_GetArgs(Id).value(0);
  const I64 Width = CONST_ParseValue(sArg);
  if (Width == -1) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, sArg);
    return;
  }
  SYSVAR_SetValue(&SysVarTable[VAR_ACCESS_WIDTH], static_cast<U32>(Width), false);
}

// A decimal number: 1 (any non-zero) big endian, 0 little endian.
void CMainWindow::OnActionTargetSetEndianessTriggered() {
  const int Id = ID_TARGET_SET_ENDIANESS;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QString sArg = ACTION_GetArgs(Id).value(0);
  bool IsOk = false;
  const qulonglong Value = sArg.trimmed().toULongLong(&IsOk, 10);
  if (!IsOk || sArg.trimmed().startsWith(QLatin1Char('-')) || sArg.trimmed().startsWith(QLatin1Char('+'))) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, sArg);
    return;
  }
  CDevice::GetInstance()->SetConfigParamAsync(DCP_ENDIAN, Value != 0 ? 1 : 0);
}

void CMainWindow::OnActionTargetPowerTriggered() {
  const int Id = ID_TARGET_POWER_ON;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QString sArg = ACTION_GetArgs(Id).value(0);
  bool IsOk = false;
  const bool IsOn = TEXT_ParseBool(sArg, &IsOk);
  if (!IsOk) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, sArg);
    return;
  }
  const U64 Value = IsOn ? 1 : 0;
  ACTION_EditSysVar(VAR_TARGET_POWER_ON, Value, true);
  // Until Edit.SysVar has its slot, the change is made and announced here as it would be.
  SYSVAR* pVar = &SysVarTable[VAR_TARGET_POWER_ON];
  if (SYSVAR_GetValue(pVar) != Value) {
    SYSVAR_SetValue(pVar, Value, false);
    emit SysVarEdited(VAR_TARGET_POWER_ON, static_cast<I64>(Value));
  }
}

// Replaces the named segments of the memory map by those of a file.
void CMainWindow::OnActionTargetLoadMemoryMapTriggered() {
  const int Id = ID_TARGET_LOAD_MEMORY_MAP;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QString sPath = CFileFinder::GetInstance()->ResolvePath(ACTION_GetArgs(Id).value(0));
  if (sPath.isEmpty() || !QFileInfo(sPath).isFile()) {
    MAINWIN_ReportMsg(Id, CMDMSG_FILE_NOT_FOUND, sPath);
    return;
  }
  MEMMAP_Clear(REGION_SEGMENT);
  MEMMAP_LoadFile(sPath.toLocal8Bit().constData());
  if (auto* pUsage = qobject_cast<CMemoryUsageWindow*>(m_pMemoryUsageWindow)) {
    pUsage->Update();
  }
}

// Adds one named segment; the address and size are value texts (decimal unless
// prefixed). A size of 0 adds nothing and is no error.
void CMainWindow::OnActionTargetAddMemorySegmentTriggered() {
  const int Id = ID_TARGET_ADD_MEMORY_SEGMENT;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  MEMORY_REGION Region{};
  Region.Kind = REGION_SEGMENT;
  if (!MAINWIN_ParseValueText(Args.value(1), &Region.Start)) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, Args.value(1));
    return;
  }
  if (!MAINWIN_ParseValueText(Args.value(2), &Region.Size)) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, Args.value(2));
    return;
  }
  Region.DisplayAddr = Region.Start;
  // Only the quotes around the name go: a name with quotes in it, as the Edit Memory
  // Regions dialog saves it, comes back as it was.
  const QAction* pAction = ACTION_GetQAction(Id);
  const QByteArray Name = TEXT_Unquote(pAction ? pAction->data().toStringList().value(0) : QString()).toUtf8();
  if (MEMMAP_AddRegion(&Region, Name.isEmpty() ? nullptr : Name.constData()) == 0) {
    MEMMAP_RebuildRegions();
    if (auto* pUsage = qobject_cast<CMemoryUsageWindow*>(m_pMemoryUsageWindow)) {
      pUsage->Update();
    }
  }
}
