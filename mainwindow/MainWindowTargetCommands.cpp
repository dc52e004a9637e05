// The Target commands of single registers and single memory values, and the access
// rules for a running target that every Target command shares.

#include <QtGlobal>

#include "base/Log.h"
#include "base/NumberParse.h"
#include "commands/ActionRegistry.h"
#include "debuginfo/DataLocations.h"
#include "expr/Symbol.h"
#include "gui/CoreRegisterNames.h"
#include "mainwindow/CommandSlotArgs.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/TargetAccess.h"
#include "target/CoreLayer.h"
#include "target/Device.h"
#include "target/DeviceDataManager.h"
#include "target/DeviceMemAccess.h"
#include "views/registers/RegisterWindow.h"

namespace {

// Carries out the commands that read or write one register or one memory value of the target. The
// slots check and parse the argument texts, the shared MAINWIN routines do the transfer, and
// results and refusals go back through the action registry. A register name is first resolved to a
// register index, a memory address or a name for the probe, and the access then takes the matching
// path. Before an access the shared routines ask whether a running target permits it; the integer
// write slot goes to the data manager directly. Writes are posted, while reads deliver their value
// before the slot returns.
enum TARGET_ACTION_IDS : int {
  ID_TARGET_SET_REG = 201,
  ID_TARGET_GET_REG = 202,
  ID_TARGET_WRITE_U64 = 203,
  ID_TARGET_WRITE_U32 = 204,
  ID_TARGET_WRITE_U16 = 205,
  ID_TARGET_WRITE_U8 = 206,
  ID_TARGET_READ_U64 = 207,
  ID_TARGET_READ_U32 = 208,
  ID_TARGET_READ_U16 = 209,
  ID_TARGET_READ_U8 = 210,
  ID_REGISTER_ADDR = 220,
};

// Both access checks start here, so a device that is not running or is stopping refuses every
// access they guard, without a log message.
bool IsDeviceThreadRunning() {
  const CDevice* pDevice = CDevice::GetInstance();
  return pDevice->isRunning() && !pDevice->IsStopping();
}

// The value travels in one U64, so 8 bytes is the upper limit. Sizes can also come from a
// register's location, where other numbers are possible: 3 or 16 is refused here.
bool IsValidValueSize(U32 NumBytes) { return NumBytes == 1 || NumBytes == 2 || NumBytes == 4 || NumBytes == 8; }

// A location held in registers only: one register piece, or several without memory.
bool IsRegisterLoc(const ELF_SYM_LOC& Loc) {
  // An unknown name yields a location without pieces; this must be tested before Pieces[0] is
  // read.
  if (Loc.NumPieces == 0) {
    return false;
  }
  const U32 Kind = Loc.Pieces[0].Kind;
  const bool IsRegKind = Kind == LK_REGISTER || Kind == LK_REG_OFFSET;
  return IsRegKind && (Loc.NumPieces == 1 || !ELF_SymLocIsMixed(Loc));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Access checks and the shared routines

bool MAINWIN_CheckTargetMemAccess() {
  if (!IsDeviceThreadRunning()) {
    return false;
  }
  CDevice* pDevice = CDevice::GetInstance();
  // Without a connection there is no running target to protect, so the check passes. The warning
  // is left for one case: connected, not halted and no background access.
  if (!pDevice->IsConnected() || pDevice->IsHaltedPublished() || pDevice->HasBMACapability()) {
    return true;
  }
  LogWarning(QStringLiteral("Invalid command usage: cannot access target memory: target not halted and background "
                            "memory access not supported"));
  return false;
}

bool MAINWIN_CheckTargetRegAccess() {
  if (!IsDeviceThreadRunning()) {
    return false;
  }
  const CDevice* pDevice = CDevice::GetInstance();
  // Unlike the memory check, background access does not help here: registers of a connected target
  // need a halt.
  if (!pDevice->IsConnected() || pDevice->IsHaltedPublished()) {
    return true;
  }
  LogWarning(QStringLiteral("Invalid command usage: cannot access target register(s): target not halted"));
  return false;
}

// Asks the registered hook first and falls back to the core register names when there is no hook
// or it knows no location. A name unknown to both gives a location with zero pieces, not an error.
ELF_SYM_LOC MAINWIN_GetRegDataLoc(const QString& sName) {
  if (const auto pfGetRegDataLoc = SYM_GetRegisterHooks().pfGetRegDataLoc) {
    const ELF_SYM_LOC Loc = pfGetRegDataLoc(sName);
    if (Loc.NumPieces != 0) {
      return Loc;
    }
  }
  const int Index = GUI_GetCoreRegisterIndex(sName);
  if (Index < 0) {
    return ELF_SYM_LOC{};
  }
  ELF_SYM_LOC Loc = SYM_MakeLoc(LK_REGISTER);
  Loc.Pieces[0].Reg = static_cast<U64>(Index);
  return Loc;
}

namespace {

// Where a register name leads: a register by its probe index, the memory behind a
// memory-mapped register, or a system register that the probe knows by name.
struct REG_TARGET {
  // NONE remains only for an empty name; both register routines answer it with -1.
  enum KIND { NONE, REGISTER, MEMORY, SYSTEM } Kind = NONE;
  U32 Index = 0;
  U64 Addr = 0;
  U32 Size = 0;
};

REG_TARGET ResolveRegister(const QString& sName) {
  REG_TARGET t;
  if (sName.isEmpty()) {
    return t;
  }
  const ELF_SYM_LOC Loc = MAINWIN_GetRegDataLoc(sName);
  // All ones marks a piece without a register. Without this test the cast below would turn it into
  // index 0xFFFFFFFF.
  if (IsRegisterLoc(Loc) && Loc.Pieces[0].Reg != ~0ull) {
    t.Kind = REG_TARGET::REGISTER;
    t.Index = static_cast<U32>(Loc.Pieces[0].Reg);
  } else if (ELF_SymLocIsInMemory(Loc) && Loc.Pieces[0].Address != ~0ull) {
    t.Kind = REG_TARGET::MEMORY;
    t.Addr = Loc.Pieces[0].Address;
    // The piece size becomes the access width, so a size other than 1, 2, 4 or 8 makes the later
    // read or write return -1.
    t.Size = static_cast<U32>(Loc.Pieces[0].Size);
  } else {
    // Every name not placed so far ends here, misspelt ones included; whether it exists shows only
    // when it is used by name.
    t.Kind = REG_TARGET::SYSTEM;
  }
  return t;
}

}  // namespace

// Returns 0 once the write has been handed on and -1 when it was refused; 0 does not tell that the
// target has taken the value.
int MAINWIN_WriteRegister(const QString& sName, U64 Value) {
  const REG_TARGET t = ResolveRegister(sName);
  switch (t.Kind) {
    case REG_TARGET::REGISTER:
      if (!MAINWIN_CheckTargetRegAccess()) {
        return -1;
      }
      return CDeviceDataManager::GetInstance()->WriteRegsAsync(&t.Index, &Value) < 0 ? -1 : 0;
    case REG_TARGET::MEMORY: return MAINWIN_WriteTargetValue(t.Addr, t.Size, Value);
    case REG_TARGET::SYSTEM: return MAINWIN_WriteSysReg(sName, Value);
    default: return -1;
  }
}

// The register and memory paths pass on the code of the data manager, so callers must test for a
// result below zero, not for nonzero.
int MAINWIN_ReadRegister(const QString& sName, U64* pValue) {
  const REG_TARGET t = ResolveRegister(sName);
  switch (t.Kind) {
    case REG_TARGET::REGISTER:
      if (!MAINWIN_CheckTargetRegAccess()) {
        return -1;
      }
      return CDeviceDataManager::GetInstance()->ReadRegs(&t.Index, pValue, nullptr);
    case REG_TARGET::MEMORY: return MAINWIN_ReadTargetValue(t.Addr, t.Size, pValue);
    case REG_TARGET::SYSTEM: return MAINWIN_ReadSysReg(sName, pValue);
    default: return -1;
  }
}

int MAINWIN_WriteTargetValue(U64 Addr, U32 NumBytes, U64 Value) {
  // The access check runs first and may log its warning even when the width is invalid as well.
  if (!MAINWIN_CheckTargetMemAccess() || !IsValidValueSize(NumBytes)) {
    return -1;
  }
  CDeviceDataManager::GetInstance()->WriteValueAsync(Addr, NumBytes, &Value, DEVICE_GetDefaultMemAccessFlags());
  return 0;
}

int MAINWIN_ReadTargetValue(U64 Addr, U32 NumBytes, U64* pValue) {
  if (!IsValidValueSize(NumBytes)) {
    return -1;
  }
  // The check is skipped without a connection because it also fails when the device thread is not
  // running; an unconnected read still reaches the data manager.
  if (CDevice::GetInstance()->IsConnected() && !MAINWIN_CheckTargetMemAccess()) {
    return -1;
  }
  // Read into a local so that the caller's variable keeps its content when the read fails.
  U64 Value = 0;
  const int r = CDeviceDataManager::GetInstance()->ReadValue(Addr, NumBytes, DEVICE_GetDefaultMemAccessFlags(), &Value);
  if (r < 0) {
    return r;
  }
  *pValue = Value;
  return r;
}

int MAINWIN_WriteSysReg(const QString& sName, U64 Value) {
  if (!MAINWIN_CheckTargetRegAccess()) {
    return -1;
  }
  CDevice::GetInstance()->WriteSysRegAsync(sName.toLocal8Bit().constData(), Value);
  return 0;
}

int MAINWIN_ReadSysReg(const QString& sName, U64* pValue) {
  if (!MAINWIN_CheckTargetRegAccess()) {
    return -1;
  }
  // Any nonzero code becomes -1 here, so a positive code counts as a failure, unlike in the other
  // reads.
  return CDeviceDataManager::GetInstance()->ReadSysReg(sName.toLocal8Bit().constData(), pValue) == 0 ? 0 : -1;
}

// ---------------------------------------------------------------------------------------
// Command slots

void CMainWindow::OnActionTargetSetRegTriggered() {
  const int Id = ID_TARGET_SET_REG;
  if (!ACTION_CheckArgCount(Id, -1) || !MAINWIN_CheckConnected(Id, true)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  const QString sName = Args.value(0);
  U64 Value = 0;
  // A missing argument arrives as an empty string, since value() of a list tolerates an index past
  // its end.
  if (!MAINWIN_ParseValueText(Args.value(1), &Value)) {
    MAINWIN_ReportMsg(Id, CMDMSG_NOT_A_NUMBER, Args.value(1));
    return;
  }
  ACTION_SetArgValues(Id, sName, Args.value(1));
  ACTION_SetResult(Id, 0);
  if (MAINWIN_WriteRegister(sName, Value) < 0) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, sName);
  }
}

void CMainWindow::OnActionTargetGetRegTriggered() {
  const int Id = ID_TARGET_GET_REG;
  if (!ACTION_CheckArgCount(Id, -1) || !MAINWIN_CheckConnected(Id, true)) {
    return;
  }
  const QString sName = ACTION_GetArgs(Id).value(0);
  ACTION_SetArgValues(Id, sName);
  U64 Value = 0;
  if (MAINWIN_ReadRegister(sName, &Value) < 0) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, sName);
    return;
  }
  // The cast keeps the bits: 0xFFFFFFFFFFFFFFFF is returned as -1, while 0xFFFFFFFF stays
  // 4294967295.
  ACTION_SetResult(Id, static_cast<I64>(Value));
}

// The eight slots differ only in width; the shared routines map the width back to the action ID
// for arguments, messages and results.
void CMainWindow::OnActionTargetWriteU64Triggered() { WriteTargetInteger(8); }
void CMainWindow::OnActionTargetWriteU32Triggered() { WriteTargetInteger(4); }
void CMainWindow::OnActionTargetWriteU16Triggered() { WriteTargetInteger(2); }
void CMainWindow::OnActionTargetWriteU8Triggered() { WriteTargetInteger(1); }
void CMainWindow::OnActionTargetReadU64Triggered() { ReadTargetInteger(8); }
void CMainWindow::OnActionTargetReadU32Triggered() { ReadTargetInteger(4); }
void CMainWindow::OnActionTargetReadU16Triggered() { ReadTargetInteger(2); }
void CMainWindow::OnActionTargetReadU8Triggered() { ReadTargetInteger(1); }

namespace {

int WriteActionOfWidth(U8 Width) {
  switch (Width) {
    case 1: return ID_TARGET_WRITE_U8;
    case 2: return ID_TARGET_WRITE_U16;
    case 4: return ID_TARGET_WRITE_U32;
    case 8: return ID_TARGET_WRITE_U64;
    default: return -1;
  }
}

int ReadActionOfWidth(U8 Width) {
  switch (Width) {
    case 1: return ID_TARGET_READ_U8;
    case 2: return ID_TARGET_READ_U16;
    case 4: return ID_TARGET_READ_U32;
    case 8: return ID_TARGET_READ_U64;
    default: return -1;
  }
}

}  // namespace

// Writes without a halted check: without background access the device halts the
// target for the write. The value is cut to the width.
void CMainWindow::WriteTargetInteger(U8 Width) {
  const int Id = WriteActionOfWidth(Width);
  if (Id < 0) {
    qWarning("cannot write integers of size %u to target memory", unsigned(Width));
    return;
  }
  if (!ACTION_CheckArgCount(Id, -1) || !MAINWIN_CheckConnected(Id, false)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  U64 Addr = 0;
  U64 Value = 0;
  if (!MAINWIN_ParseAddrText(Args.value(0), &Addr)) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, Args.value(0));
    return;
  }
  if (!MAINWIN_ParseValueText(Args.value(1), &Value)) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, Args.value(1));
    return;
  }
  // Goes past MAINWIN_WriteTargetValue, whose access check would refuse a running target without
  // background access.
  CDeviceDataManager::GetInstance()->WriteValueAsync(Addr, Width, &Value, DEVICE_GetDefaultMemAccessFlags());
  ACTION_SetArgValues(Id, Args.value(0), Args.value(1));
}

// A second argument beyond the prototype, read as a yes/no flag, suppresses the echo
// of a successful read (the script interface passes it).
void CMainWindow::ReadTargetInteger(U8 Width) {
  const int Id = ReadActionOfWidth(Width);
  if (Id < 0) {
    qWarning("cannot read integers of size %u from target memory", unsigned(Width));
    return;
  }
  // Beyond the address: the echo flag.
  if (!ACTION_CheckArgCount(Id, -1, 2)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  const QString sAddr = Args.value(0);
  bool IsFlagOk = false;
  // The order matters: IsFlagOk is valid only after the parse has run. A missing flag, a "no" or
  // an unreadable text all leave the echo on.
  const bool IsEchoSuppressed = Args.size() > 1 && TEXT_ParseBool(Args.value(1), &IsFlagOk) && IsFlagOk;
  // Drops the flag, so that only the address stays recorded as the command's argument.
  ACTION_SetArgs(Id, {sAddr});
  U64 Addr = 0;
  if (!MAINWIN_ParseAddrText(sAddr, &Addr)) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, sAddr);
    return;
  }
  U64 Value = 0;
  // There is no connection check before this; MAINWIN_ReadTargetValue handles both states.
  if (MAINWIN_ReadTargetValue(Addr, Width, &Value) < 0) {
    MAINWIN_ReportMsg(Id, CMDMSG_READ_MEM_FAILED, sAddr);
    return;
  }
  ACTION_SetResult(Id, static_cast<I64>(Value));
  if (IsEchoSuppressed) {
    ACTION_SuppressEcho(Id);
  }
}

// The address of a memory-mapped register: the start of its first address range; -1
// for a name without one. A name that no register has is no error.
void CMainWindow::OnActionRegisterGetAddrTriggered() {
  const int Id = ID_REGISTER_ADDR;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QString sName = ACTION_GetSingleArg(Id);
  // Set before the lookup, so a missing register window and a name without ranges both leave -1.
  ACTION_SetResult(Id, -1);
  auto* pRegisters = qobject_cast<CRegisterWindow*>(GetRegisterWindow(0));
  const QAddrRanges aRanges = pRegisters != nullptr ? pRegisters->GetPeriphRegAranges(sName) : QAddrRanges();
  if (!aRanges.isEmpty()) {
    ACTION_SetResult(Id, static_cast<I64>(aRanges.first().Start));
  }
}
