/*
 * Serves semihosting requests of a stopped target on the host: files, terminal text, input, time,
 * command line, heap layout and exit. The device reports an operation number and an argument
 * address; Dispatch picks a handler, which reads its arguments from target memory and returns a
 * result for CompleteOperation to hand back. Input through the terminal window is the exception,
 * as DeliverInput completes it later. The current operation, the pending buffer and the open files
 * live in one CSemiHost instance, while an abort flag stops long transfers when the session ends.
 * Init sets up the breakpoints and the plug-in, and ClearHaltBreakpoint takes them down again.
 */
#include "terminal/SemiHost.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QGroupBox>
#include <QDialogButtonBox>
#include <QPushButton>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "base/Log.h"
#include "base/MessageCatalog.h"
#include "base/NumberFormat.h"
#include "base/Util.h"
#include "commands/ActionRegistry.h"
#include "commands/ConsoleWindow.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "gui/GuiUtil.h"
#include "gui/InputDialog.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"
#include "gui/Theme.h"
#include "project/Project.h"
#include "target/CoreLayer.h"
#include "target/CoreProgram.h"
#include "target/CorePluginHost.h"
#include "target/Device.h"
#include "target/DeviceDataManager.h"
#include "target/MemCache.h"
#include "terminal/SemihostSettings.h"
#include "terminal/SemihostSettingsDialog.h"
#include "terminal/TargetPrintf.h"
#include "terminal/TerminalWindow.h"

namespace {

constexpr int kCmdDebugStop = 40;
constexpr int kCmdDebugHalt = 45;
constexpr U32 kWritePiece = 4095;
constexpr U32 kReadPiece = 32767;
// SysWrite0 shows text in pieces of kStringPiece bytes and fills each piece with reads of at most
// kStringChunk bytes.
constexpr U32 kStringPiece = 256;
constexpr U32 kStringChunk = 128;
constexpr int kMsgOutOfMemory = 39;
constexpr int kMsgPerforming = 181;
constexpr int kMsgCompleted = 182;
// The error number recorded for an unknown file handle; the target fetches it with operation 19.
constexpr int kEBADF = 9;
// The reason codes of a 32-bit exit request, which carries its reason itself.
constexpr U64 kAdpStoppedFirst = 0x20000;
constexpr U64 kAdpStoppedLast = 0x20031;
constexpr U64 kAdpStoppedApplicationExit = 0x20026;
constexpr U64 kSectionExecutable = 0x4;
constexpr U16 kMachineArm = 40;
constexpr U16 kMachineRiscv = 243;
// Breakpoints on trap instructions beyond this many are not set.
constexpr size_t kMaxTrapBreakpoints = 128;

// Raised when a disconnect is about to happen, lowered by the next connect or reset. The transfer
// loops poll it, and Dispatch checks it before answering, so that no result is sent to a device
// that is going away.
std::atomic<bool> s_IsAborted{false};

// Returned by reference, so that GetInstance can fill the pointer and the destructor can reset it.
CSemiHost*& InstancePtr() {
  static CSemiHost* s_pInstance = nullptr;
  return s_pInstance;
}

void PostError(const QString& sText) {
  CConsoleWindow::PostColoredText(sText, GUI_GetColor(COLOR_LOGGING_ERROR), false);
}

void PostStatus(const QString& sText) { CConsoleWindow::PostColoredText(sText, GUI_GetTextColor(true), false); }

QString FormatMsg(int Id, const char* sArg) {
  char ac[512];
  return QString::fromLatin1(MSG_Format(Id, ac, sizeof(ac), sArg));
}

// Compares the low 32 bits only, so a handle that carries extra upper bits still counts as the
// terminal. Handles 0, 1 and 2 belong to it as well, without having been opened.
bool IsTerminalHandle(U64 Handle) {
  const U32 Low = static_cast<U32>(Handle);
  return Low <= 2 || Low == SEMIHOST_TTY_HANDLE;
}

CDevice* Device() { return CDevice::GetInstance(); }

// Posts the halt-breakpoint address to the device when it changes.
void SetHaltBPConfig(U64 Addr) {
  if (Device()->GetConfig().SemihostingBPAddr != Addr) {
    Device()->SetConfigParamAsync(DCP_SEMIHOSTING_BP_ADDR, static_cast<I64>(Addr));
  }
}

// Where the semihosting trap instruction at p[Off] stands: "BKPT 0xAB" on
// ARM, the ebreak of "slli x0, x0, 0x1f; ebreak; srai x0, x0, 7" on RISC-V;
// all ones when none starts there.
U64 TrapAt(U16 Machine, const U8* p, U64 Off, U64 Size, U64 Start) {
  if (Machine == kMachineArm) {
    // The halfword 0xBEAB is stored low byte first, so the bytes to look for are AB, then BE.
    return Off + 2 <= Size && p[Off] == 0xAB && p[Off + 1] == 0xBE ? Start + Off : ~0ull;
  }
  // All three words must match, because an ebreak alone is an ordinary breakpoint. The address
  // returned is that of the ebreak in the middle, where the core stops: a sequence starting at
  // 0x1000 yields 0x1004.
  if (Machine == kMachineRiscv && Off + 12 <= Size && UTIL_ReadU32(p + Off, false) == 0x01F01013 &&
      UTIL_ReadU32(p + Off + 4, false) == 0x00100073 && UTIL_ReadU32(p + Off + 8, false) == 0x40705013) {
    return Start + Off + 4;
  }
  return ~0ull;
}

// The semihosting trap instructions of the program's code: the places where a
// C library's semihosting asks for service, found in the code sections where
// the program analysis decoded an instruction (literal data is left out).
std::vector<U64> FindTrapInstructions() {
  std::vector<U64> aAddrs;
  const ELF_FILE* pFile = ELF_GetProgramFile();
  const U16 Machine = ELF_GetMachine();
  if (!pFile || (Machine != kMachineArm && Machine != kMachineRiscv)) return aAddrs;
  const U32 NumSections = ELF_GetNumSections(pFile);
  for (U32 n = 0; n < NumSections; ++n) {
    const U8* pData = ELF_GetSectionData(pFile, n);
    if (!(ELF_GetSectionFlags(pFile, n) & kSectionExecutable) || !pData) continue;
    const U64 Start = ELF_GetSectionAddr(pFile, n);
    const U64 Size = ELF_GetSectionSize(pFile, n);
    // Steps by halfwords, since Thumb and compressed RISC-V instructions can start at any even
    // address. The loop guarantees just two bytes; TrapAt itself checks that the longer RISC-V
    // sequence still fits into the section.
    for (U64 Off = 0; Off + 2 <= Size; Off += 2) {
      const U64 Addr = TrapAt(Machine, pData, Off, Size, Start);
      if (Addr != ~0ull && CORE_IsInstAddress(Addr)) aAddrs.push_back(Addr);
    }
  }
  return aAddrs;
}

}  // namespace

// ---------------------------------------------------------------------------
// Life

CSemiHost* CSemiHost::GetInstance(QWidget* pParent) {
  // pParent matters only on the call that creates the instance; later calls return the existing
  // one whatever they pass.
  if (!InstancePtr()) {
    // The service lives until the program ends.
    InstancePtr() = new CSemiHost(pParent ? pParent : GUI_GetMainWindow());
  }
  return InstancePtr();
}

bool CSemiHost::Exists() { return InstancePtr() != nullptr; }

CSemihostSettingsDialog* CSemiHost::GetSettingsDialog() {
  // A Qt parent deletes its child widgets, so the dialog can vanish while this service lives on.
  // The guarded pointer then reads null and a fresh dialog is made.
  if (m_pSettingsDialog.isNull()) m_pSettingsDialog = new CSemihostSettingsDialog(GUI_GetMainWindow());
  return m_pSettingsDialog;
}

bool CSemiHost::IsAborted() { return s_IsAborted.load(); }

CSemiHost::CSemiHost(QWidget* pParent) : m_pSettingsDialog(new CSemihostSettingsDialog(pParent)) {}

CSemiHost::~CSemiHost() {
  // The pointer is null here if the dialog's parent has already deleted it, and deleting null does
  // nothing.
  delete m_pSettingsDialog.data();
  for (auto& Entry : m_Files) Entry.second->close();
  m_Files.clear();
  if (InstancePtr() == this) InstancePtr() = nullptr;
}

void CSemiHost::OnDeviceConnectDone(CONNECT_MODES) {
  s_IsAborted.store(false);
  AbandonRequest();
}

void CSemiHost::OnDeviceResetDone(U64, RESET_MODES) {
  s_IsAborted.store(false);
  AbandonRequest();
}

void CSemiHost::OnDeviceAboutToDisconnect() {
  // The flag goes up first, so that a handler still in progress stops at its next check and
  // Dispatch drops its result.
  s_IsAborted.store(true);
  AbandonRequest();
}

// The request that waits for an answer (an operation without one, or input from the
// terminal) ends with the session or the reset: the core no longer waits at it.
void CSemiHost::AbandonRequest() {
  // An operation of -1 means that no request is in progress. Once it is back at -1, DeliverInput
  // matches neither of its cases, so late text from the terminal is written nowhere.
  if (m_CurrentOp == -1) return;
  CTerminalWindow* pTerminal = CTerminalWindow::GetInstance();
  if (pTerminal->IsInputRequested()) pTerminal->CancelOperation();
  m_CurrentOp = -1;
  m_PendingBuffer = ~0ull;
  m_PendingLength = 0;
}

void CSemiHost::OnDeviceSemihostingRequest(U64 Operation, U64 ArgAddr) {
  // A request raised before a reset or the end of the connection that the user asked
  // for comes after it: the target is gone or changed, so it gets no service.
  if (s_IsAborted.load() || !Device()->IsAtSemihostingRequest()) return;
  if (Operation != ~0ull) {
    Dispatch(Operation, ArgAddr);
    return;
  }
  // Our core plug-ins describe no trap, so the target goes on.
  const char* sText = nullptr;
  if (sText && *sText && MSGBOX_AskHaltOnSemihostingTrap(sText) == 1) {
    GetSettingsDialog()->DisableSemihosting();
    return;
  }
  Device()->ContinueAsync(GO_USER);
}

// ---------------------------------------------------------------------------
// Set-up

int CSemiHost::Init() {
  const QString sConfig = SemihostGetConfigString();
  U64 Addr = ~0ull;
  // A configured address takes precedence, with -1 meaning that none is set; otherwise the halt
  // symbol of the program supplies it. Addr stays all ones when neither gives an address.
  if (SemihostGetSetting("BPAddress") != -1) {
    Addr = static_cast<U64>(SemihostGetSetting("BPAddress"));
  } else {
    const ELF_SYM_LIST Syms =
        ELFWRAP_FindSymsByName(QStringLiteral("ZORVEL_SEMIHOST_DebugHalt"), true, true, true, true, true);
    if (!Syms.isEmpty()) Addr = ELFWRAP_GetSymAddr(Syms.first(), false);
  }
  // The breakpoints of an earlier call must go while the members still name them.
  // SetTrapBreakpoints overwrites the list, and the addresses in it could not be cleared
  // afterwards.
  ClearBreakpoints();
  if (SemihostGetSetting("ModeBP") != 1) SetTrapBreakpoints(Addr);
  // A ModeBP of 1 sets neither kind of breakpoint. In the other modes the trap breakpoints are set
  // even when there is no halt address (all ones or 0); just the halt breakpoint and its device
  // setting depend on that address.
  if (SemihostGetSetting("ModeBP") == 1 || Addr == ~0ull || Addr == 0) {
    SetHaltBPConfig(~0ull);
  } else {
    SetHaltBPConfig(Addr);
    if (CanSetBreakpoints()) {
      Device()->SetBreakpointAsync(Addr, static_cast<BP_STATES>(3), BP_TYPE_ANY);
    }
    m_HaltBPAddr = Addr;
  }
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  // A missing plug-in, a missing entry point and a return of -1 are treated alike: the error is
  // logged, set-up goes on and Init still returns 0.
  if (!pApi || !pApi->pfInitSemihosting || pApi->pfInitSemihosting(sConfig.toLatin1().constData()) == -1) {
    LogError(QStringLiteral("Failed to initialize target-specific semihosting IO: target core support plugin function "
                            "'InitSemihosting' returned error code"));
  }
  TPRINTF_Init();
  return 0;
}

// Breakpoints are set only on a connection that goes on: one posted while a disconnect
// waits would run after it and stay in the device's list into the next session (which
// sets the list again at its connect and download), where the handler no longer knows it.
bool CSemiHost::CanSetBreakpoints() {
  return Device()->IsConnected() && !s_IsAborted.load() && !Device()->IsDisconnectPending();
}

// The halt breakpoint and the breakpoints on trap instructions are cleared.
void CSemiHost::ClearBreakpoints() {
  // Unlike setting in CanSetBreakpoints, clearing is not held back by a pending disconnect. The
  // members are reset even when nothing can be sent, so that the handler does not carry old
  // addresses into the next session.
  const bool CanClear = Device()->IsConnected() && !s_IsAborted.load();
  if (m_HaltBPAddr != ~0ull && CanClear) Device()->ClearBreakpointAsync(m_HaltBPAddr);
  m_HaltBPAddr = ~0ull;
  if (!m_aTrapBPs.empty() && CanClear) {
    Device()->ClearBreakpointsAsync(static_cast<U32>(m_aTrapBPs.size()), m_aTrapBPs.data());
  }
  m_aTrapBPs.clear();
}

// A core stops at a semihosting trap instruction only where the probe makes
// it (a GDB server without its own semihosting runs it as the program's
// fault or trap): in the halt-breakpoint mode a breakpoint stands on each
// trap instruction of the program, so that a C library's requests are served
// wherever the library makes them. The halt breakpoint is one more.
void CSemiHost::SetTrapBreakpoints(U64 HaltBPAddr) {
  m_aTrapBPs = FindTrapInstructions();
  // Init sets the halt breakpoint itself, so it is taken out here to avoid posting it twice, and
  // before the limit is applied so that it uses up no place. Without a halt address the value is
  // all ones, which FindTrapInstructions does not return, and nothing is removed.
  m_aTrapBPs.erase(std::remove(m_aTrapBPs.begin(), m_aTrapBPs.end(), HaltBPAddr), m_aTrapBPs.end());
  // The warning comes before the cut, while size() still gives the full number: 130 traps are
  // reported as 130, with breakpoints on the first 128 in section order. The list is then
  // shortened to match, since ClearBreakpoints works from it.
  if (m_aTrapBPs.size() > kMaxTrapBreakpoints) {
    LogWarning(QStringLiteral("Semihosting: %1 trap instructions in the program, breakpoints set on the first %2")
                   .arg(m_aTrapBPs.size())
                   .arg(kMaxTrapBreakpoints));
    m_aTrapBPs.resize(kMaxTrapBreakpoints);
  }
  if (!CanSetBreakpoints()) return;
  for (U64 Addr : m_aTrapBPs) Device()->SetBreakpointAsync(Addr, static_cast<BP_STATES>(3), BP_TYPE_ANY);
}

int CSemiHost::ClearHaltBreakpoint() {
  ClearBreakpoints();
  SetHaltBPConfig(~0ull);
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  // The exit entry point is optional; without it the rest of the teardown still runs.
  if (pApi && pApi->pfExitSemihosting) pApi->pfExitSemihosting();
  TPRINTF_Clear();
  return 0;
}

int SemihostInit() { return CSemiHost::GetInstance()->Init(); }

void SemihostDispatch(U64 Operation, U64 ArgAddr) { CSemiHost::GetInstance()->Dispatch(Operation, ArgAddr); }

// ---------------------------------------------------------------------------
// Target memory

U32 CSemiHost::WordSize() const {
  // Argument blocks consist of words of the target's address size. The third argument is therefore
  // at ArgAddr + 16 on a 64-bit core and at ArgAddr + 8 otherwise. Until the core layer is
  // initialized, 4 is assumed and its static info is not asked for.
  if (CORE_IsInitialized() && CORE_GetStaticInfo().AddrSize == 8) return 8;
  return 4;
}

// Both cases ask for uncached access, because the program changes its memory between requests and
// its argument blocks must be current. MAF_HALT is added only for a device without the capability.
U32 CSemiHost::MemFlags() const { return Device()->HasBMACapability() ? MAF_NO_CACHE : (MAF_NO_CACHE | MAF_HALT); }

bool CSemiHost::ReadWord(U64 Addr, U64* pValue) const {
  const U32 Size = WordSize();
  U64 Value = 0;
  // A negative return is a failure, and *pValue then keeps its old contents. On success a 4-byte
  // value is cut to its low half, so that handles, lengths and addresses of a 32-bit target have
  // no stray upper bits.
  if (CDeviceDataManager::GetInstance()->ReadValue(Addr, Size, MemFlags(), &Value) < 0) return false;
  *pValue = Size == 4 ? (Value & 0xFFFFFFFFull) : Value;
  return true;
}

// paValues needs room for Count words. Reading stops at the first word that fails, which leaves
// the later entries unset, so callers must not use the array after a false.
bool CSemiHost::ReadArgs(U64 ArgAddr, int Count, U64* paValues) const {
  for (int i = 0; i < Count; ++i) {
    if (!ReadWord(ArgAddr + static_cast<U64>(i) * WordSize(), &paValues[i])) return false;
  }
  return true;
}

// The bytes up to the first one that could not be read: a read without a connection
// answers from the memory cache, which marks what it does not hold in the status.
bool CSemiHost::ReadBytes(U64 Addr, U32 NumBytes, QByteArray* pOut) const {
  pOut->resize(static_cast<int>(NumBytes));
  if (NumBytes == 0) return true;
  // Each byte starts out as invalid, so one whose status the read does not fill in counts as
  // missing.
  std::vector<U8> aStatus(NumBytes, CS_INVALID);
  const int n = CDeviceDataManager::GetInstance()->ReadMem(Addr, nullptr, NumBytes, 0, AW_ANY, MemFlags(),
                                                            reinterpret_cast<U8*>(pOut->data()), aStatus.data());
  if (n < 0) {
    pOut->clear();
    return false;
  }
  // Keeps the bytes before the first one not marked valid, and at most n. If 10 bytes are asked
  // for and byte 6 is not valid, pOut ends up with bytes 0 to 5 and the result is false. SysWrite
  // makes use of such a partial read, while ReadName and SysWrite0 discard it.
  const auto Valid = std::find_if(aStatus.begin(), aStatus.begin() + std::min<U32>(static_cast<U32>(n), NumBytes),
                                  [](U8 State) { return State != CS_VALID; });
  pOut->resize(static_cast<int>(Valid - aStatus.begin()));
  return static_cast<U32>(pOut->size()) == NumBytes;
}

bool CSemiHost::ReadName(U64 Addr, U64 Len, QString* pName) const {
  QByteArray Bytes;
  // Len is narrowed to 32 bits here, so callers have to bound it first; they accept names of up to
  // 254 bytes.
  if (!ReadBytes(Addr, static_cast<U32>(Len), &Bytes)) return false;
  // A zero byte within the given length ends the name early: the six bytes "log", zero, "ab" give
  // "log".
  const int Zero = Bytes.indexOf('\0');
  if (Zero >= 0) Bytes.truncate(Zero);
  *pName = QString::fromLocal8Bit(Bytes);
  return true;
}

// Relative names are taken in the project's folder.
QString CSemiHost::HostPath(const QString& sName) const {
  if (QDir::isAbsolutePath(sName)) return sName;
  QString sDir = PROJECT_GetDirectory();
  // Without a project folder, the current directory of the process takes its place.
  if (sDir.isEmpty()) sDir = QDir::currentPath();
  return QDir(sDir).filePath(sName);
}

// The map owns the files, so the pointer is good only until SysClose erases the entry. Null means
// that the handle is unknown, for which the callers record kEBADF and fail.
QFile* CSemiHost::FindFile(U64 Handle) {
  auto It = m_Files.find(static_cast<I64>(Handle));
  return It == m_Files.end() ? nullptr : It->second.get();
}

// ---------------------------------------------------------------------------
// Requests

void CSemiHost::Dispatch(U64 Operation, U64 ArgAddr) {
  const int Op = static_cast<int>(Operation);
  const QString sName = QLatin1String(SemihostOpName(Op));
  // Recorded before the handler runs, because DeliverInput later chooses by it and AbandonRequest
  // needs it to know that a request is open.
  m_CurrentOp = Op;
  LogInfo(FormatMsg(kMsgPerforming, SemihostOpName(Op)));
  // All ones is the failure answer, so operations that are refused or unknown need to do no more
  // than post their message.
  U64 Result = ~0ull;
  bool Waits = false;
  switch (Op) {
    case 0: Result = 1; break;
    case 1: Result = SysOpen(ArgAddr); break;
    case 2: Result = SysClose(ArgAddr); break;
    case 3: Result = SysWriteC(ArgAddr); break;
    case 4: Result = SysWrite0(ArgAddr); break;
    case 5: Result = SysWrite(ArgAddr); break;
    case 6: Result = SysRead(ArgAddr, &Waits); break;
    case 7: Result = SysReadC(&Waits); break;
    case 8: Result = 0; break;
    case 9: Result = SysIsTty(ArgAddr); break;
    case 10: Result = SysSeek(ArgAddr); break;
    case 12: Result = SysFlen(ArgAddr); break;
    case 13: PostError(QStringLiteral("Command SYS_TMPNAM failed: declined for security reasons.")); break;
    case 14: Result = SysRemove(ArgAddr); break;
    case 15: Result = SysRename(ArgAddr); break;
    // The unit is a hundredth of a second: 12345 ms become 1234.
    case 16: Result = static_cast<U64>(QDateTime::currentMSecsSinceEpoch() / 10); break;
    case 17: Result = static_cast<U64>(QDateTime::currentSecsSinceEpoch()); break;
    case 18:
      PostError(QStringLiteral("Command SYS_SYSTEM failed: target tries to pass a command to host command "
                               "interpreter. Declined for security reasons."));
      break;
    // Reports the last error recorded. A later success does not reset it, and failures that record
    // no number leave it as it was.
    case 19: Result = static_cast<U64>(m_Errno); break;
    case 21: Result = SysGetCmdLine(ArgAddr); break;
    case 22: Result = SysHeapInfo(ArgAddr); break;
    // m_CurrentOp stays set, so the request remains open until AbandonRequest drops it at a reset,
    // a disconnect or a new connection.
    case 23: return;  // no answer
    case 24: Result = SysExit(ArgAddr); break;
    case 48: PostError(QStringLiteral("Command SYS_ELAPSED failed: command is not supported.")); break;
    case 49: PostError(QStringLiteral("Command SYS_TICKFREQ failed: command not supported.")); break;
    case 64: Result = SysWriteF(ArgAddr); break;
    default: PostError(QStringLiteral("unsupported semihosting opcode ") + QString::number(Operation)); break;
  }
  // A handler can take long, with a dialog open or a large transfer running. If the session ended
  // in the meantime, its result is dropped, because no core is waiting for it any more.
  if (s_IsAborted.load()) {
    PostError(QStringLiteral("semihosting operation ") + sName + QStringLiteral(" aborted by user"));
    return;
  }
  // The terminal answers later through DeliverInput. Completing here would hand the target the
  // handler's placeholder 0 as if it were the result.
  if (Waits) return;
  CompleteOperation(Op, Result);
  // The result is posted first, then the debugger acts on the exit: an ExitMode of 1 halts, any
  // other value stops the session. This happens even if SysExit could not read the exit code.
  if (Op == 24) {
    ACTION_Perform(SemihostGetSetting("ExitMode") == 1 ? kCmdDebugHalt : kCmdDebugStop);
  }
}

void CSemiHost::CompleteOperation(int Operation, U64 Result) {
  char ac[512];
  const QString sText = QString::fromLatin1(
      MSG_Format(kMsgCompleted, ac, sizeof(ac), SemihostOpName(Operation), static_cast<long long>(Result)));
  LogInfo(sText);
  if (GUI_GetMainWindow()) CStatusBar::GetInstance()->SetStatusMessage(sText);
  Device()->SetSemihostingResult(Result);
  // Marks the request as finished, so that a following reset or disconnect finds nothing to
  // abandon.
  m_CurrentOp = -1;
}

U64 CSemiHost::SysOpen(U64 ArgAddr) {
  // a[0] is the address of the name, a[1] the mode from 0 to 11 and a[2] the length of the name.
  U64 a[3];
  const QString sReadFailed = QStringLiteral("Command SYS_OPEN failed: target memory could not be read.");
  if (!ReadArgs(ArgAddr, 3, a)) {
    PostError(sReadFailed);
    return ~0ull;
  }
  // Checked before the name is read, so that a wild length cannot cause a huge read. 254 is the
  // longest name accepted.
  if (a[2] >= 255) {
    PostError(QStringLiteral("Command SYS_OPEN failed: max. file name size exceeded."));
    return ~0ull;
  }
  QString sName;
  if (!ReadName(a[0], a[2], &sName)) {
    PostError(sReadFailed);
    return ~0ull;
  }
  // The semihosting name of the console. It gets one fixed handle whatever the mode, and since no
  // host file is opened, there is no permission to ask for and no entry in m_Files.
  if (sName == QLatin1String(":tt")) return SEMIHOST_TTY_HANDLE;
  // The C library's probe for semihosting extensions: none are offered, which the library
  // learns from the failed open, as from any host without them.
  if (sName == QLatin1String(":semihosting-features")) return ~0ull;
  // No name: nothing to open (a relative name is taken in the project's folder).
  if (sName.isEmpty()) {
    PostError(QStringLiteral("Command SYS_OPEN failed: file could not be opened."));
    return ~0ull;
  }
  const QString sPath = HostPath(sName);
  QIODevice::OpenMode Mode = QIODevice::NotOpen;
  int Bits = 0;
  // The modes follow the order of the fopen strings, "r", "rb", "r+", "r+b", "w" and so on up to
  // "a+b". Text and binary forms share a case, as no line ends are translated. Bits tells the
  // permission check which access is wanted, with truncating and appending counted as writing.
  switch (a[1]) {
    case 0: case 1: Mode = QIODevice::ReadOnly; Bits = SEMIHOST_OPEN_READ; break;
    case 2: case 3: Mode = QIODevice::ReadWrite; Bits = SEMIHOST_OPEN_READ | SEMIHOST_OPEN_WRITE; break;
    case 4: case 5: Mode = QIODevice::WriteOnly | QIODevice::Truncate; Bits = SEMIHOST_OPEN_WRITE; break;
    case 6: case 7:
      Mode = QIODevice::ReadWrite | QIODevice::Truncate;
      Bits = SEMIHOST_OPEN_READ | SEMIHOST_OPEN_WRITE;
      break;
    case 8: case 9: Mode = QIODevice::WriteOnly | QIODevice::Append; Bits = SEMIHOST_OPEN_WRITE; break;
    // Append and update: reads from anywhere, writes at the end.
    case 10: case 11:
      Mode = QIODevice::ReadWrite | QIODevice::Append;
      Bits = SEMIHOST_OPEN_READ | SEMIHOST_OPEN_WRITE;
      break;
    // An unknown mode leaves Mode at NotOpen, which fails below.
    default: break;
  }
  // Qt creates a missing file when it opens it for ReadWrite, but modes 0 to 3 need an existing
  // one. "r+" on a missing file is therefore turned into a failure here, before the user could be
  // asked to permit an open that cannot succeed.
  if (a[1] <= 3 && !QFileInfo::exists(sPath)) Mode = QIODevice::NotOpen;
  if (Mode != QIODevice::NotOpen && SemihostCheckPermission(1, Bits, sName, QString()) != SEMIHOST_PERM_YES) {
    return ~0ull;
  }
  auto pFile = std::make_unique<QFile>(sPath);
  if (Mode == QIODevice::NotOpen || !pFile->open(Mode)) {
    PostError(QStringLiteral("Command SYS_OPEN failed: file could not be opened."));
    return ~0ull;
  }
  // The host's file descriptor doubles as the target's handle. It is unique while the file is
  // open, so two open files cannot share a map entry. It has to be read before the move, which
  // leaves pFile empty.
  const I64 Handle = pFile->handle();
  m_Files[Handle] = std::move(pFile);
  return static_cast<U64>(Handle);
}

U64 CSemiHost::SysClose(U64 ArgAddr) {
  U64 Handle = 0;
  if (!ReadWord(ArgAddr, &Handle)) {
    PostError(QStringLiteral("Command SYS_CLOSE failed: target memory could not be read."));
    return ~0ull;
  }
  auto It = m_Files.find(static_cast<I64>(Handle));
  if (It == m_Files.end()) {
    m_Errno = kEBADF;
    PostError(QStringLiteral("Command SYS_CLOSE failed: invalid file handle."));
    return ~0ull;
  }
  It->second->close();
  // Erasing destroys the QFile. The host may then give the same descriptor to the next file
  // opened, so an old handle kept by the target can come to mean another file.
  m_Files.erase(It);
  return 0;
}

U64 CSemiHost::SysWriteC(U64 ArgAddr) {
  QByteArray Byte;
  // ArgAddr points at the character itself here, not at an argument block.
  if (!ReadBytes(ArgAddr, 1, &Byte)) {
    PostError(QStringLiteral("Command SYS_WRITEC failed: target memory could not be read."));
    return 0;
  }
  CTerminalWindow::GetInstance()->AddText(QString::fromLatin1(Byte), QColor());
  return 0;
}

U64 CSemiHost::SysWrite0(U64 ArgAddr) {
  U64 Addr = ArgAddr;
  for (;;) {
    if (s_IsAborted.load()) break;
    QByteArray Piece;
    bool Ended = false;
    U32 Chunk = kStringChunk;
    int Failures = 0;
    while (Piece.size() < static_cast<int>(kStringPiece) && !Ended) {
      const U32 Want = std::min<U32>(Chunk, kStringPiece - static_cast<U32>(Piece.size()));
      QByteArray Bytes;
      // The length is not known in advance, so a read can run past the string into memory that
      // cannot be read. Halving the step finds the readable part: with 40 readable bytes and the
      // zero at offset 20, the reads of 128 and 64 fail and the one of 32 finds the end. The
      // fourth failure within a piece ends the string.
      if (!ReadBytes(Addr + static_cast<U64>(Piece.size()), Want, &Bytes)) {
        if (++Failures >= 4 || Chunk == 1) {
          Ended = true;
          break;
        }
        Chunk /= 2;
        continue;
      }
      const int Zero = Bytes.indexOf('\0');
      if (Zero >= 0) {
        Piece.append(Bytes.left(Zero));
        Ended = true;
      } else {
        Piece.append(Bytes);
      }
    }
    // Text gathered before a failure is still shown. A string of 600 bytes appears in pieces of
    // 256, 256 and 88.
    if (!Piece.isEmpty()) CTerminalWindow::GetInstance()->AddText(QString::fromLatin1(Piece), QColor());
    if (Ended || Piece.size() < static_cast<int>(kStringPiece)) break;
    Addr += static_cast<U64>(Piece.size());
  }
  return 0;
}

U64 CSemiHost::SysWrite(U64 ArgAddr) {
  U64 a[3];
  if (!ReadArgs(ArgAddr, 3, a)) {
    PostError(QStringLiteral("Command SYS_WRITE failed: target memory could not be read."));
    return ~0ull;
  }
  // The length is taken as a signed 32-bit number, so values from 0x80000000 up count as negative.
  // Like 0, they write nothing and answer 0.
  const I32 Length = static_cast<I32>(a[2]);
  if (Length <= 0) return 0;
  QFile* pFile = nullptr;
  const bool ToTerminal = IsTerminalHandle(a[0]);
  if (!ToTerminal && !(pFile = FindFile(a[0]))) {
    m_Errno = kEBADF;
    PostError(QStringLiteral("Command SYS_WRITE failed: invalid file handle."));
    return ~0ull;
  }
  U64 Remaining = static_cast<U64>(Length);
  U64 Buffer = a[1];
  while (Remaining > 0 && !s_IsAborted.load()) {
    const U32 n = static_cast<U32>(std::min<U64>(Remaining, kWritePiece));
    QByteArray Piece;
    // A short read still delivers the bytes before the gap; the loop ends after writing them, and
    // the rest is reported as unwritten.
    const bool Whole = ReadBytes(Buffer, n, &Piece);
    if (Piece.isEmpty()) break;
    if (ToTerminal) {
      // The terminal shows a piece only up to its first zero byte, although the whole piece counts
      // as written below. Handle 2, the error stream, gets the error colour.
      const int Zero = Piece.indexOf('\0');
      const QColor Color = a[0] == 2 ? GUI_GetColor(COLOR_LOGGING_ERROR) : QColor();
      CTerminalWindow::GetInstance()->AddText(QString::fromLatin1(Zero >= 0 ? Piece.left(Zero) : Piece), Color);
    } else if (pFile->write(Piece) != Piece.size() || !pFile->flush()) {
      // The answer is the number of bytes not written, so 0 is full success. A piece that fails to
      // write or flush counts as unwritten in full: 10000 bytes go out as 4095, 4095 and 1810, and
      // a failure in the second piece returns 5905.
      return Remaining;
    }
    Remaining -= static_cast<U64>(Piece.size());
    Buffer += static_cast<U64>(Piece.size());
    if (!Whole) break;
  }
  return Remaining;
}

void CSemiHost::WriteUserText(U64 Buffer, U64 Length, const QString& sText, U64* pResult) {
  // Empty text is answered with the failure value, and target memory is left alone.
  if (sText.isEmpty()) {
    *pResult = ~0ull;
    return;
  }
  // The result is the room left over, as for a file read. "abc" for a buffer of 10 writes three
  // characters and a zero byte and gives 7, the zero not being counted. Text of 10 or more
  // characters fills the buffer without a zero and gives 0. Latin-1 makes one byte of each QChar,
  // so the character limit is also the byte limit.
  const U64 n = std::min<U64>(static_cast<U64>(sText.size()), Length);
  QByteArray Bytes = sText.left(static_cast<int>(n)).toLatin1();
  if (n < Length) Bytes.append('\0');
  CDeviceDataManager::GetInstance()->WriteMemAsync(Buffer, static_cast<U32>(Bytes.size()),
                                                   reinterpret_cast<const U8*>(Bytes.constData()), 0, AW_ANY,
                                                   MemFlags(), nullptr);
  *pResult = Length - n;
}

U64 CSemiHost::SysRead(U64 ArgAddr, bool* pWaits) {
  U64 a[3];
  if (!ReadArgs(ArgAddr, 3, a)) {
    PostError(QStringLiteral("Semihosting Command SYS_READ failed: target memory could not be read."));
    return ~0ull;
  }
  const I64 Length = static_cast<I32>(a[2]);
  if (Length < 1) return 0;
  if (IsTerminalHandle(a[0])) {
    if (SemihostGetSetting("InputViaTerminal") == 1) {
      // Kept for DeliverInput, which runs after this method has returned. The 0 returned below is
      // ignored once *pWaits is set.
      m_PendingBuffer = a[1];
      m_PendingLength = static_cast<U64>(Length);
      PostStatus(QStringLiteral("Semihosting input request started"));
      CTerminalWindow::GetInstance()->WaitForInput();
      *pWaits = true;
      return 0;
    }
    CInputDialog Dialog(GUI_GetMainWindow());
    Dialog.SetTitle(QStringLiteral("Target application is waiting for input"));
    if (Dialog.groupBox) Dialog.groupBox->setTitle(QStringLiteral("Enter input and press OK"));
    if (Dialog.buttonBox && Dialog.buttonBox->button(QDialogButtonBox::Ok)) {
      Dialog.buttonBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    }
    if (Dialog.label) Dialog.label->setText(QStringLiteral("0/%1 characters").arg(Length));
    Dialog.CharLimit = static_cast<int>(std::min<I64>(Length, 0x7FFFFFFF));
    U64 Result = ~0ull;
    const QString sText = Dialog.GetMultiLineText();
    WriteUserText(a[1], static_cast<U64>(Length), sText, &Result);
    return Result;
  }
  QFile* pFile = FindFile(a[0]);
  if (!pFile) {
    m_Errno = kEBADF;
    PostError(QStringLiteral("Command SYS_READ failed: invalid file handle."));
    return ~0ull;
  }
  U64 Remaining = static_cast<U64>(Length);
  U64 Buffer = a[1];
  while (Remaining > 0 && !s_IsAborted.load()) {
    const QByteArray Bytes = pFile->read(static_cast<qint64>(std::min<U64>(Remaining, kReadPiece)));
    // End of file and a read error both give no bytes and end the loop, and the answer is the
    // number of bytes not read. With 30 bytes left in the file, a request for 100 returns 70 and
    // the next one returns 100, which tells the program that the file is at its end.
    if (Bytes.isEmpty()) break;
    CDeviceDataManager::GetInstance()->WriteMemAsync(Buffer, static_cast<U32>(Bytes.size()),
                                                     reinterpret_cast<const U8*>(Bytes.constData()), 0, AW_ANY,
                                                     MemFlags(), nullptr);
    Buffer += static_cast<U64>(Bytes.size());
    Remaining -= static_cast<U64>(Bytes.size());
  }
  return Remaining;
}

U64 CSemiHost::SysReadC(bool* pWaits) {
  if (SemihostGetSetting("InputViaTerminal") == 1) {
    // A single character travels back in the result itself, so there is no buffer to fill.
    m_PendingBuffer = ~0ull;
    m_PendingLength = 0;
    PostStatus(QStringLiteral("Semihosting input request started"));
    CTerminalWindow::GetInstance()->WaitForInput();
    *pWaits = true;
    return 0;
  }
  CInputDialog Dialog(GUI_GetMainWindow());
  Dialog.SetTitle(QStringLiteral("Target application is waiting for input"));
  if (Dialog.groupBox) Dialog.groupBox->setTitle(QStringLiteral("Enter a character and press OK"));
  Dialog.CharLimit = 1;
  const QChar c = Dialog.GetChar();
  if (c.isNull()) return ~0ull;
  // The code is sign-extended like a signed char: "A" gives 0x41, while the Latin-1 code 0xE9
  // gives 0xFFFFFFFFFFFFFFE9. DeliverInput converts in the same way, so both input paths give
  // equal results.
  return static_cast<U64>(static_cast<I64>(static_cast<signed char>(c.toLatin1())));
}

void CSemiHost::DeliverInput(const QString& sText) {
  // The core may have left the request while the user was typing. Its buffer may then be in other
  // use, so the text is dropped instead of written.
  if (!Device()->IsAtSemihostingRequest()) {
    AbandonRequest();
    return;
  }
  // Operations 6 and 7 are the ones that wait for text; with any other value, -1 included, the
  // input is ignored.
  if (m_CurrentOp == 6) {
    U64 Result = ~0ull;
    WriteUserText(m_PendingBuffer, m_PendingLength, sText, &Result);
    CompleteOperation(6, Result);
  } else if (m_CurrentOp == 7) {
    // Only the first character is used, and the rest of the input is dropped. Empty input gives
    // the failure value.
    const U64 Result =
        sText.isEmpty() ? ~0ull : static_cast<U64>(static_cast<I64>(static_cast<signed char>(sText.at(0).toLatin1())));
    CompleteOperation(7, Result);
  }
}

U64 CSemiHost::SysIsTty(U64 ArgAddr) {
  U64 Handle = 0;
  if (!ReadWord(ArgAddr, &Handle)) {
    PostError(QStringLiteral("Command SysIsTty failed: target memory could not be read."));
    return ~0ull;
  }
  return (Handle == SEMIHOST_TTY_HANDLE || Handle == 1) ? 1 : 0;
}

U64 CSemiHost::SysSeek(U64 ArgAddr) {
  U64 a[2];
  if (!ReadArgs(ArgAddr, 2, a)) {
    PostError(QStringLiteral("Command SYS_SEEK failed: target memory could not be read."));
    return ~0ull;
  }
  QFile* pFile = FindFile(a[0]);
  if (!pFile) {
    m_Errno = kEBADF;
    PostError(QStringLiteral("Command SYS_SEEK failed: invalid file handle."));
    return ~0ull;
  }
  // The position is absolute, counted in bytes from the start of the file.
  if (!pFile->seek(static_cast<qint64>(a[1]))) {
    PostError(QStringLiteral("Command SYS_SEEK failed. Could not seek position."));
    return ~0ull;
  }
  return 0;
}

U64 CSemiHost::SysFlen(U64 ArgAddr) {
  U64 Handle = 0;
  if (!ReadWord(ArgAddr, &Handle)) {
    PostError(QStringLiteral("Command SYS_FLEN failed: target memory could not be read."));
    return ~0ull;
  }
  // The terminal has no length, so 0 is answered in place of an error.
  if (IsTerminalHandle(Handle)) return 0;
  QFile* pFile = FindFile(Handle);
  if (!pFile) {
    m_Errno = kEBADF;
    PostError(QStringLiteral("Command SYS_FLEN failed: invalid file handle."));
    return ~0ull;
  }
  return static_cast<U64>(pFile->size()) & 0xFFFFFFFFull;
}

U64 CSemiHost::SysRemove(U64 ArgAddr) {
  U64 a[2];
  const QString sReadFailed = QStringLiteral("Command SYS_REMOVE failed: target memory could not be read.");
  if (!ReadArgs(ArgAddr, 2, a)) {
    PostError(sReadFailed);
    return ~0ull;
  }
  if (a[1] >= 255) {
    PostError(QStringLiteral("Command SYS_REMOVE failed: max. file name size exceeded."));
    return ~0ull;
  }
  QString sName;
  if (!ReadName(a[0], a[1], &sName)) {
    PostError(sReadFailed);
    return ~0ull;
  }
  // The first argument is the number of the operation that asks. The check comes before the path
  // is built or the file touched, and any answer but yes leaves the file in place.
  if (SemihostCheckPermission(14, 0, sName, QString()) != SEMIHOST_PERM_YES) return ~0ull;
  if (!QFile::remove(HostPath(sName))) {
    PostError(QStringLiteral("Command SYS_REMOVE failed. File could not be removed, possibly because it does not exist."));
    return ~0ull;
  }
  return 0;
}

U64 CSemiHost::SysRename(U64 ArgAddr) {
  U64 a[4];
  const QString sReadFailed = QStringLiteral("Command SYS_RENAME failed: target memory could not be read.");
  if (!ReadArgs(ArgAddr, 4, a)) {
    PostError(sReadFailed);
    return ~0ull;
  }
  if (a[1] > 254 || a[3] > 254) {
    PostError(QStringLiteral("Command SYS_RENAME failed: max. file name size exceeded."));
    return ~0ull;
  }
  QString sOld;
  QString sNew;
  if (!ReadName(a[0], a[1], &sOld) || !ReadName(a[2], a[3], &sNew)) {
    PostError(sReadFailed);
    return ~0ull;
  }
  // Passes the new name first and the old one second. Asking here, ahead of the overwrite
  // question, spares the user a second dialog for a rename that is not permitted.
  if (SemihostCheckPermission(15, 0, sNew, sOld) != SEMIHOST_PERM_YES) return ~0ull;
  const QString sOldPath = HostPath(sOld);
  const QString sNewPath = HostPath(sNew);
  if (QFileInfo::exists(sNewPath) && MSGBOX_AskOverwrite(sNew) != 1) {
    PostError(QStringLiteral("Command SYS_RENAME rejected by user."));
    return ~0ull;
  }
  // rename() replaces an existing file in one step, so a failed rename leaves it as it was.
  if (!QFileInfo::exists(sOldPath) ||
      std::rename(QFile::encodeName(sOldPath).constData(), QFile::encodeName(sNewPath).constData()) != 0) {
    PostError(QStringLiteral("Command SYS_RENAME failed. File could not be renamed, possibly because a file with the "
                             "destination name already exists."));
    return ~0ull;
  }
  return 0;
}

U64 CSemiHost::SysGetCmdLine(U64 ArgAddr) {
  U64 a[2];
  if (!ReadArgs(ArgAddr, 2, a)) {
    PostError(QStringLiteral("Command SYS_GetCmdLine failed: target memory could not be read."));
    return ~0ull;
  }
  const QString sText = SemihostGetSettingText("TargetCmdLine");
  // The text always ends with a zero byte inside the buffer. Without a command line the
  // program gets an empty one, as the C library's start-up asks for it on every start.
  const U64 n = a[1] == 0 ? 0 : std::min<U64>(a[1] - 1, static_cast<U64>(sText.size()));
  // A size of 1 has room for the zero byte alone: enough without a command line, an error with
  // one. Longer text is cut: "test -v" in a buffer of 5 gives n = 4 and writes "test" and the
  // zero.
  if (a[1] == 0 || (n == 0 && !sText.isEmpty())) {
    PostError(QStringLiteral("Command SYS_GetCmdLine failed: invalid buffer size."));
    return ~0ull;
  }
  QByteArray Bytes = sText.left(static_cast<int>(n)).toLatin1();
  Bytes.append('\0');
  CDeviceDataManager* pData = CDeviceDataManager::GetInstance();
  pData->WriteMemAsync(a[0], static_cast<U32>(Bytes.size()), reinterpret_cast<const U8*>(Bytes.constData()), 0, AW_ANY,
                       MemFlags(), nullptr);
  // The second argument word, which held the buffer size, is overwritten with the length of the
  // text without its zero byte.
  pData->WriteValueAsync(ArgAddr + WordSize(), WordSize(), &n, MemFlags());
  return 0;
}

// The heap and stack as the program's memory map gives them: the heap from the end of
// the program's data in the device's first RAM area to that area's end, the stack from
// that end down to the heap's start. Without a RAM area every word is 0, which the C
// library takes for "use your own".
U64 CSemiHost::SysHeapInfo(U64 ArgAddr) {
  U64 Block = 0;
  // ArgAddr holds the address of the block to fill, not the block itself, so one more word has to
  // be read first.
  if (!ReadWord(ArgAddr, &Block)) {
    PostError(QStringLiteral("Command SYS_HeapInfo failed: target memory could not be read."));
    return ~0ull;
  }
  // In the order the target expects: heap base, heap limit, stack base, stack limit.
  U64 aInfo[4] = {0, 0, 0, 0};
  const CDevice* pDevice = Device();
  if (pDevice->GetNumRamAreas() > 0) {
    const DEVICE_AREA Ram = pDevice->GetRamAreas()[0];
    const U64 RamEnd = Ram.Addr + Ram.Size;
    U64 HeapBase = Ram.Addr;
    // The program file belongs to shared state, so the lock is taken before it is fetched and its
    // segments are walked.
    ELFWRAP_LOCK();
    const ELF_FILE* pFile = ELFWRAP_State().ProgramFile;
    for (U32 i = 0; pFile && i < ELF_GetNumSegments(pFile); ++i) {
      const U64 Start = ELF_GetSegmentVirtAddr(pFile, i);
      const U64 End = Start + ELF_GetSegmentMemSize(pFile, i);
      // Only loadable segments (type 1) that lie wholly inside the area move the heap up; their
      // memory size includes zero-initialized data. With RAM at 0x20000000, size 0x10000, and data
      // ending at 0x20001800, the four words are 0x20001800, 0x20010000, 0x20010000 and
      // 0x20001800.
      if (ELF_GetSegmentType(pFile, i) == 1 && Start >= Ram.Addr && Start < RamEnd && End <= RamEnd) {
        HeapBase = std::max(HeapBase, End);
      }
    }
    aInfo[0] = HeapBase;
    aInfo[1] = RamEnd;
    aInfo[2] = RamEnd;
    aInfo[3] = HeapBase;
  }
  CDeviceDataManager* pData = CDeviceDataManager::GetInstance();
  for (int i = 0; i < 4; ++i) {
    pData->WriteValueAsync(Block + static_cast<U64>(i) * WordSize(), WordSize(), &aInfo[i], MemFlags());
  }
  return 0;
}

U64 CSemiHost::SysExit(U64 ArgAddr) {
  U64 Code = 0;
  // On a 32-bit target, a value in this range is the reason itself: 0x20026 becomes 0, while
  // 0x20023 is passed on unchanged. Any other value is taken as the address of a word that holds
  // the code.
  if (WordSize() == 4 && ArgAddr >= kAdpStoppedFirst && ArgAddr <= kAdpStoppedLast) {
    // A 32-bit program passes the stop reason itself; a normal exit is code 0.
    Code = ArgAddr == kAdpStoppedApplicationExit ? 0 : ArgAddr;
  } else if (!ReadWord(ArgAddr, &Code)) {
    PostError(QStringLiteral("Command SysExit failed: target memory could not be read."));
    return ~0ull;
  }
  PostStatus(QString::asprintf("Target application exited with exit code (0x%llX).", static_cast<unsigned long long>(Code)));
  return Code;
}

U64 CSemiHost::SysWriteF(U64 ArgAddr) {
  U64 a[2];
  U64 ArgList = 0;
  // a[0] is the address of the format text. a[1] is not the argument list but the address of a
  // word that holds its start, hence the additional read.
  if (!ReadArgs(ArgAddr, 2, a) || !ReadWord(a[1], &ArgList)) {
    PostError(QStringLiteral("Command SYS_WRITEF failed: argument block address could not be read from target memory @ ") +
              TEXT_FormatHex(ArgAddr));
    return ~0ull;
  }
  const int n = TPRINTF_Run(a[0], ArgList);
  // A negative count turns into the failure value; otherwise the count is the answer.
  return n >= 0 ? static_cast<U64>(n) : ~0ull;
}
