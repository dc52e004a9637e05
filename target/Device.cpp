/*
 * Builds the single device object, keeps its published state and feeds its log texts to the GUI.
 * The constructor prepares rings, configuration and state, then starts the worker thread.
 * SetExecState gathers PC, SP, source line and function range and stores them in atomics, from
 * which getters such as GetPC and GetDebugState answer without asking the probe. PC and SP each
 * carry a status byte, where 0 means valid. The printf-style log methods share one filter, format
 * on the calling thread and post the text as an event.
 */
#include "target/Device.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdarg>
#include <cstring>
#include <new>

#include "base/Util.h"
#include "base/CommandLine.h"
#include "base/FormatEngine.h"
#include "base/SysVars.h"
#include "debuginfo/LineRuns.h"
#include "debuginfo/SymbolLookup.h"
#include "platform/probe/ProbeApi.h"
#include "target/CoreLayer.h"
#include "target/DeviceEvents.h"
#include "target/ProbeLock.h"
#include "target/SymbolLookup.h"

std::recursive_mutex& DEVICE_GetProbeMutex() {
  static std::recursive_mutex Mutex;
  return Mutex;
}

U64 DEVICE_NowMs() {
  // The clock starts at the first call, so values count from then and are good only for
  // differences.
  static QElapsedTimer Clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return static_cast<U64>(Clock.elapsed());
}

namespace {

SYSVAR_DEVICE_FIELDS DeviceFields() {
  CDevice* pDevice = CDevice::GetInstance();
  // The pointers lead straight into the live record, hence the const_cast. They stay valid because
  // ResetConfigToDefault overwrites the record in place.
  DEV_CONFIG& Config = const_cast<DEV_CONFIG&>(pDevice->GetConfig());
  return SYSVAR_DEVICE_FIELDS{&Config.Speed, &Config.DRPre, &Config.IRPre};
}

}  // namespace

void DEVICE_RegisterSysVarFields() { SYSVAR_SetDeviceFieldsProvider(&DeviceFields); }

CDevice* CDevice::GetInstance() {
  // Created on first use and never destroyed while the process runs.
  static CDevice* s_pDevice = new CDevice();
  return s_pDevice;
}

CDevice::CDevice() : QThread(nullptr) {
  std::memcpy(&m_Config, &DEVICE_GetDefaultConfig(), sizeof(m_Config));
  // These atomic arrays have no initializer in the class, so each entry gets its value before the
  // worker can read it: nothing muted, every capability assumed present.
  for (auto& b : m_abMuted) {
    b.store(0);
  }
  for (auto& c : m_abCaps) {
    c.store(1);
  }
  constexpr size_t kRingBytes = sizeof(DEVICE_JOB) * DEVICE_JOB_RING_SIZE;
  const auto NewSlots = [](CLargeBlock* pBlock) {
    *pBlock = CLargeBlock(kRingBytes);
    if (!*pBlock) throw std::bad_alloc();
    return reinterpret_cast<DEVICE_JOB*>(pBlock->Get());
  };
  for (JOB_RING& R : m_aRings) R.aSlots = NewSlots(&R.Block);
  m_aNotifications = NewSlots(&m_NotificationBlock);
  UTIL_CopyString(m_acWebServerURL, "http://127.0.0.1:19080", sizeof(m_acWebServerURL));
  InitState();
  DEVICE_FormatConfigString(&m_Config, m_acConfigText);
  // Must stay last: the worker may enter run() at once and needs rings, state and configuration
  // complete.
  start(QThread::InheritPriority);
}

CDevice::~CDevice() {
  m_Stop.store(true);
  WakeUp();
  while (isRunning()) {
    QThread::msleep(10);
  }
}

// ---------------------------------------------------------------------------
// State

void CDevice::InitState() {
  m_IsConnected.store(false);
  m_IsConnectionLost.store(false);
  m_IsHaltedDevice.store(false);
  m_IsHaltedPublished.store(false);
  // Running is the resting value even without a connection; GetDebugState tests m_IsConnected
  // first, so it still reports not connected.
  m_IsRunning.store(true);
  m_IsStartStateReached.store(true);
  m_IsHaltProcessing.store(false);
  m_IsSessionStarted.store(false);
  m_IsSrcStep.store(false);
  m_IsHaltRequested.store(false);
  m_IsSemihosting.store(false);
  m_IsInstStepAtSemihosting = false;
  m_MbSemihosting.store(DEVICE_SEMIHOSTING_EMPTY);
  m_ResetMode = 0;
  m_HiddenStopOwner = 0;
  m_DataEndian = 0;
  m_InstEndian = 0;
  m_LastDownloadResult = 0;
  ResetRecordingState();
  ResetExecState();
}

namespace {

bool _IsRiscVCore(U32 CoreId) { return (CoreId >> 24) == (VEZOVUZE_CORE_RV32 >> 24); }

}  // namespace

U32 CDevice::GetPCRegIndex() const {
  const I32 Idx = CORE_IsInitialized() ? CORE_GetPCTriloIndex() : -1;
  if (Idx >= 0) {
    return static_cast<U32>(Idx);
  }
  return _IsRiscVCore(m_CoreId) ? static_cast<U32>(VEZOVUZE_RV_REG_PC) : static_cast<U32>(VEZOVUZE_ARM_REG_PC);
}

U32 CDevice::GetSPRegIndex() const {
  const I32 Idx = CORE_IsInitialized() ? CORE_GetTriloRegIndex(CORE_GetSPRegNo()) : -1;
  if (Idx >= 0) {
    return static_cast<U32>(Idx);
  }
  return _IsRiscVCore(m_CoreId) ? static_cast<U32>(VEZOVUZE_RV_REG_X0 + 2) : static_cast<U32>(VEZOVUZE_ARM_REG_SP);
}

void CDevice::ResetExecState() {
  m_PC.store(0);
  m_PCStatus.store(3);
  m_SP.store(0);
  m_SPStatus.store(3);
  m_RetAddrHint.store(0);
  m_RetAddrStatus.store(3);
  m_FileIndex.store(-1);
  m_Line.store(0);
  m_FuncHandle.store(0);
  m_FuncStart.store(~0ull);
  m_FuncEnd.store(~0ull);
}

// The status bytes are input and output: 1 asks for a probe read, 0 says the caller supplies the
// value, and others pass through as unknown. For example, status 1 with 0x8000100 in the PC
// register ends as status 0 and that PC; on a running core the status stays 1 and GetPC yields all
// ones.
int CDevice::SetExecState(U64* pPC, U8* pStatusPC, U64* pSP, U8* pStatusSP) {
  const I32 WasQuiet = m_Config.Quiet;
  // LogDeviceMsg drops info and error texts while Quiet is set, so whatever the register reads log
  // that way stays hidden; the former value returns right after them.
  m_Config.Quiet = 1;
  auto ReadOne = [this](U32 RegIdx, U64* pValue, U8* pStatus) {
    if (*pStatus != 1 || !m_IsHaltedDevice.load()) {
      return;
    }
    U64 Value = 0;
    U8 Status = 1;
    *pStatus = (ReadRegsProbe(1, &RegIdx, &Value, &Status) == 0 && Status == 0) ? 0 : 1;
    *pValue = Value;
  };
  ReadOne(GetPCRegIndex(), pPC, pStatusPC);
  ReadOne(GetSPRegIndex(), pSP, pStatusSP);
  m_Config.Quiet = WasQuiet;
  m_PC.store(*pPC);
  m_PCStatus.store(*pStatusPC);
  m_SP.store(*pSP);
  m_SPStatus.store(*pStatusSP);
  // The source line and function of the PC from the symbol database (the
  // line a stop shows: its statement, or the call at an inlined call's
  // entry); the function range from the program's symbols.
  const CSrcLoc Loc = *pStatusPC == 0 ? ELFWRAP_GetAddrStopSrcLocNear(*pPC) : CSrcLoc{};
  m_FileIndex.store(static_cast<I32>(Loc.File));
  m_Line.store(static_cast<I32>(Loc.Line));
  m_FuncHandle.store(*pStatusPC == 0 ? ELFWRAP_GetFuncAtAddr(*pPC, false) : 0);
  U64 Start = ~0ull;
  U64 End = ~0ull;
  if (*pStatusPC == 0 && TARGET_FindFunctionRange(*pPC, &Start, &End)) {
    m_FuncStart.store(Start);
    m_FuncEnd.store(End);
  } else {
    // Stored as constants rather than from Start and End, so the result does not depend on what a
    // failed search left in them.
    m_FuncStart.store(~0ull);
    m_FuncEnd.store(~0ull);
  }
  return 0;
}

void CDevice::OnStepped() {
  U64 PC = 0;
  U64 SP = 0;
  U8 StatusPC = 1;
  U8 StatusSP = 1;
  SetExecState(&PC, &StatusPC, &SP, &StatusSP);
}

U64 CDevice::GetPC() const { return m_PCStatus.load() == 0 ? m_PC.load() : ~0ull; }
U64 CDevice::GetSP() const { return m_SPStatus.load() == 0 ? m_SP.load() : ~0ull; }

int CDevice::GetDebugState() const {
  if (!m_IsConnected.load()) {
    return DEBUG_STATE_NOT_CONNECTED;
  }
  return m_IsHaltedPublished.load() ? DEBUG_STATE_HALTED : DEBUG_STATE_RUNNING;
}

void CDevice::SetSessionStarted() {
  m_IsSessionStarted.store(true);
  // A halt published before the session began is notified now, because a core that already stands
  // produces no new halt. The PC is all ones if unknown.
  if (m_IsHaltedPublished.load()) {
    Notify(JT_HALT, JOB_STATUS_DONE, 0, GetPC(), HALT_OTHER);
  }
}

bool CDevice::IsMemoryAccessible() {
  if (!m_IsConnected.load()) {
    return false;
  }
  if (m_IsHaltedDevice.load() || HasBMACapability()) {
    return true;
  }
  // Only the worker goes on to ask through IsTargetHalted; other threads make do with the
  // published flag, which can lag behind.
  return IsDeviceThread() ? IsTargetHalted() : m_IsHaltedPublished.load();
}

bool CDevice::HasBMACapability() const {
  const U8 Cap = m_abCaps[DEVICE_CAP_BMA].load();
  // Emulated access (2) counts only when the variable permits it: 2 with the variable at 0 gives
  // false, while 1 gives true regardless.
  return Cap == 1 || (Cap == 2 && SYSVAR_GetValue(&SysVarTable[VAR_ALLOW_BMA_EMULATION]) != 0);
}

U8 CDevice::GetCapability(int Index) const {
  return (Index >= 0 && Index < DEVICE_NUM_CAPS) ? m_abCaps[Index].load() : 0;
}

void CDevice::SetCapability(int Index, U8 Value) {
  if (Index >= 0 && Index < DEVICE_NUM_CAPS) {
    m_abCaps[Index].store(Value);
  }
}

bool CDevice::IsDeviceThread() const { return QThread::currentThreadId() == m_WorkerThreadId.load(); }

void CDevice::ResetConfigToDefault() {
  std::memcpy(&m_Config, &DEVICE_GetDefaultConfig(), sizeof(m_Config));
  DEVICE_FormatConfigString(&m_Config, m_acConfigText);
}

const char* CDevice::GetMemZoneName(int i) const { return (i >= 0 && i < m_NumMemZones) ? m_aacMemZones[i] : ""; }

void CDevice::SetErrorMsg(int Index, const char* sText) {
  if (Index < 0 || Index > 2) {
    return;
  }
  // A null text clears the slot, and only a non-empty one is logged. The limit equals the size of
  // one row.
  UTIL_CopyString(m_aacErrMsgs[Index], sText ? sText : "", 2048);
  if (sText && *sText) {
    LogDebugMsg("%s", m_aacErrMsgs[Index]);
  }
}

const char* CDevice::GetErrorMsg(int Index) const { return (Index >= 0 && Index <= 2) ? m_aacErrMsgs[Index] : ""; }

// ---------------------------------------------------------------------------
// Log sinks: every text travels to the GUI thread as event kind 12.

void CDevice::LogDeviceMsg(MSG_FLAGS Flags, bool IsQuietable, bool NeedsLogFile, const char* sFormat, va_list Args) {
  if (IsQuietable && m_Config.Quiet) {
    return;
  }
  // Debug and plain warning texts set NeedsLogFile and are dropped before formatting unless debug
  // mode or a log file is on; Quiet does not affect them.
  if (NeedsLogFile && !(APP_GetOptions().IsDebug || !APP_GetOptions().sLogFile.isEmpty())) {
    return;
  }
  char acText[DEVEVT_TEXT_LEN + 1];
  FormatToBufferV(acText, sizeof(acText), sFormat, Args);
  DEVEVT_PostLogMsg(acText, Flags);
}

void CDevice::LogDeviceMsgText(MSG_FLAGS Flags, const char* sText) { DEVEVT_PostLogMsg(sText, Flags); }

void CDevice::LogDebugMsg(const char* sFormat, ...) {
  va_list Args;
  va_start(Args, sFormat);
  LogDeviceMsg(0x1019, false, true, sFormat, Args);
  va_end(Args);
}

void CDevice::LogWarnMsg(const char* sFormat, ...) {
  va_list Args;
  va_start(Args, sFormat);
  LogDeviceMsg(0x101A, false, true, sFormat, Args);
  va_end(Args);
}

void CDevice::LogInfoMsg(const char* sFormat, ...) {
  va_list Args;
  va_start(Args, sFormat);
  LogDeviceMsg(0x1041, true, false, sFormat, Args);
  va_end(Args);
}

void CDevice::LogErrorMsg(const char* sFormat, ...) {
  va_list Args;
  va_start(Args, sFormat);
  LogDeviceMsg(0x1044, true, false, sFormat, Args);
  va_end(Args);
}

void CDevice::LogUserWarnMsg(const char* sFormat, ...) {
  va_list Args;
  va_start(Args, sFormat);
  LogDeviceMsg(0x1042, true, false, sFormat, Args);
  va_end(Args);
}

const char* DEVICE_GetRunningMemZone(const char* sZone) {
  if (sZone && *sZone) {
    return sZone;
  }
  const CDevice* pDevice = CDevice::GetInstance();
  if (!pDevice->IsConnected() || pDevice->IsHaltedPublished()) {
    return nullptr;
  }
  // A per-thread copy: the variable's text belongs to the GUI thread.
  thread_local char acZone[SYSVAR_TEXT_SIZE];
  // The UTF-8 conversion is a temporary that dies with this statement, so its text is copied. The
  // returned pointer keeps this text until the same thread gets here again and overwrites it.
  UTIL_CopyString(acZone, SYSVAR_GetText(&SysVarTable[VAR_MEM_ZONE_RUNNING]).toUtf8().constData(), sizeof(acZone));
  if (!acZone[0] || std::strcmp(acZone, "Default") == 0) {
    return nullptr;
  }
  return acZone;
}

bool DEVICE_IsReadSettled(I32 CacheResult) {
  // A result of -1 is unsettled while connected but settled once disconnected, as no connection is
  // left to deliver the data.
  return CacheResult == 0 || CacheResult == 1 || !CDevice::GetInstance()->IsConnected();
}

#include "moc_Device.cpp"
