// Connection and run control of the device: open the probe and connect,
// disconnect, reset, resume, halt and run to an address.
#include <QThread>

#include <cstdio>
#include <cstring>

#include "base/SysVars.h"
#include "platform/coreplugins/CorePluginApi.h"
#include "platform/probe/ProbeApi.h"
#include "target/CoreLayer.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "target/Device.h"
#include "target/ProbeInfo.h"
#include "target/ProbeLock.h"

namespace {
// Values of HostIF in the configuration; SelectHostIF refuses any other.
constexpr int kHostIfUSB = 1;
constexpr int kHostIfIP = 2;
}  // namespace

// The probe library's output reaches every sink, unless the configuration is quiet or
// the probes are only being listed (their brief opens are no connection of the user's).
void CDevice::PassOnProbeOutput(MSG_FLAGS Flags, const char* sText) {
  // The library calls plain functions without an object, so the handlers fetch the single device
  // themselves.
  CDevice* p = GetInstance();
  if (!p->m_Config.Quiet && !DEVICE_IsReadingProbeInfos()) {
    p->LogDeviceMsgText(Flags, sText);
  }
}

void CDevice::OnProbeLog(const char* sText) { PassOnProbeOutput(0x241, sText); }

void CDevice::OnProbeWarn(const char* sText) { PassOnProbeOutput(0x242, sText); }

void CDevice::OnProbeError(const char* sText) { PassOnProbeOutput(0x244, sText); }

// Tells the library which probe to use; it has to come before VEZOVUZE_Open, which opens the
// selected one.
int CDevice::SelectHostIF() {
  CProbeLock Probe;
  if (m_Config.HostIF == kHostIfIP) {
    // Here 1 is the failure result, unlike the USB calls below, which fail with a negative one.
    if (VEZOVUZE_SelectIP(m_Config.acHostName, 0) == 1) {
      LogWarnMsg("Connect: error during configuration of IP interface");
      return -1;
    }
    return 0;
  }
  if (m_Config.HostIF == kHostIfUSB) {
    // The serial number counts only when its use is switched on and it is above 0; otherwise USB
    // address 0 is selected.
    const int r = (m_Config.UseSerialNo && m_Config.USBSerialNo > 0) ? VEZOVUZE_EMU_SelectByUSBSN(m_Config.USBSerialNo)
                                                                     : VEZOVUZE_SelectUSB(0);
    if (r < 0) {
      LogWarnMsg("Connect: serial number not found on usb");
      return -1;
    }
    return 0;
  }
  LogWarnMsg("Connect: unknown host interface");
  return -1;
}

// Passes device, byte order, core index, target interface and speed to the opened probe. It stops
// at the first failure, and settings already made stay in place; the caller then closes the probe.
int CDevice::ApplyConfiguration() {
  CProbeLock Probe;
  char acCmd[1024];
  char acReply[513];
  std::snprintf(acCmd, sizeof(acCmd), "%s=%s", "device", m_Config.acDeviceName);
  // Both tests are needed: ExecTriloCmd may hand back 0 from the library although the reply holds
  // an error text.
  if (ExecTriloCmd(acCmd, sizeof(acReply), acReply, 0) != 0 || acReply[0]) {
    return -1;
  }
  VEZOVUZE_SetEndian(m_Config.Endian);
  VEZOVUZE_SetCoreIndex(m_Config.CoreIndex);
  if (VEZOVUZE_TIF_Select(m_Config.TargetIF) < 0) {
    return -1;
  }
  // The instruction and data register offsets matter only when several devices share the JTAG
  // chain.
  if (m_Config.MultipleTargets) {
    VEZOVUZE_ConfigJTAG(static_cast<int>(m_Config.IRPre), static_cast<int>(m_Config.DRPre));
  }
  ApplySpeed();
  return 0;
}

// Opens the probe, configures it and connects to the target, holding the lock from the open to the
// end. Failures after a successful open close the probe again, so -1 leaves none open.
int CDevice::ConnectSimple() {
  InitState();
  if (SelectHostIF() < 0) {
    return -1;
  }
  CProbeLock Probe;
  // Installed before the open so that messages from opening already reach the log.
  VEZOVUZE_SetLogHandler(&CDevice::OnProbeLog);
  VEZOVUZE_SetErrorOutHandler(&CDevice::OnProbeError);
  VEZOVUZE_SetWarnOutHandler(&CDevice::OnProbeWarn);
  LogInfoMsg("Opening connection to Trilo...");
  if (const char* sError = VEZOVUZE_Open(); sError && *sError) {
    LogWarnMsg("Open: TRILO API call failed with error message: %s", sError);
    return -1;
  }
  // Without a known device index the library might ask the user to choose a device, so its dialog
  // is suppressed.
  if (m_Config.DeviceIndex < 0) {
    SetSuppressDeviceSelectionDialog(true);
  }
  if (SYSVAR_GetValue(&SysVarTable[VAR_TARGET_POWER_ON]) != 0) {
    TurnOnTargetPower();
    // Gives the target half a second to power up before it is accessed.
    QThread::msleep(500);
  }
  UpdateTriloSerialNo();
  UpdateTriloFirmwareStr();
  UpdateTriloNumDevices();
  // Must precede the web server address, which asks for the port through one of these pointers.
  UpdateTriloFuncPtrs();
  UpdateTriloWebserverURL();
  // The script runs before the device is configured, and its failure does not stop the connection.
  if (m_Config.acScriptFile[0]) {
    ExecTriloScript(m_Config.acScriptFile);
  }
  LogInfoMsg("Configuring hardware...");
  if (ApplyConfiguration() < 0) {
    LogWarnMsg("Connect: could not configure Trilo");
    VEZOVUZE_Close();
    return -1;
  }
  // Success needs both a zero result and a confirmed connection. One failed attempt is repeated
  // once before giving up.
  auto TryConnect = [] { return VEZOVUZE_Connect() == 0 && VEZOVUZE_IsConnected(); };
  bool IsConnected = TryConnect();
  if (!IsConnected) {
    LogInfoMsg("Connecting to target...");
    IsConnected = TryConnect();
  }
  if (!IsConnected) {
    LogWarnMsg("Connect: TRILO API call failed");
    VEZOVUZE_Close();
    return -1;
  }
  // Set before the updates below, because UpdateHWCapabilityFlags and UpdateMemZones return at
  // once while it is false.
  m_IsConnected.store(true);
  UpdateTIFSpeed();
  UpdateDeviceInfo();
  UpdateHWCapabilityFlags();
  UpdateEndianess();
  UpdateMemZones();
  m_IsRunning.store(true);
  return 0;
}

int CDevice::Connect(CONNECT_MODES Mode) {
  // This mode neither ends an existing connection first nor runs FinishConnect, so the session
  // flags stay as they are.
  if (Mode == CM_PROBE_ONLY) {
    return ConnectSimple();
  }
  Disconnect();
  const int r = ConnectSimple();
  if (r < 0) {
    return r;
  }
  return FinishConnect(Mode);
}

// Rebuilds the connection flags from what the library reports instead of trusting the earlier
// ones. A closed probe also gives 0, with the device left marked as not connected.
int CDevice::FinishConnect(CONNECT_MODES Mode) {
  m_IsConnected.store(false);
  m_IsConnectionLost.store(false);
  m_IsSrcStep.store(false);
  CProbeLock Probe;
  if (!VEZOVUZE_IsOpen()) {
    return 0;
  }
  m_IsConnected.store(VEZOVUZE_IsConnected() != 0);
  // Attaching starts the session here, while a download with reset marks it as not started; other
  // modes leave the flag alone.
  if (Mode == CM_ATTACH || Mode == CM_ATTACH_HALT) {
    m_IsSessionStarted.store(true);
  } else if (Mode == CM_DOWNLOAD_RESET) {
    m_IsSessionStarted.store(false);
  }
  VEZOVUZE_EnableSoftBPs(1);
  ApplyDataEndianess(m_Config.Endian);
  return 0;
}

int CDevice::Disconnect() {
  if (!m_IsConnected.load()) {
    return 0;
  }
  ShutDownConnection();
  return 0;
}

// Resets the target and leaves the device's state flags to the caller. A target still running
// afterwards is only warned about and halted again, and the result is still 0.
int CDevice::ResetHardware() {
  if (!m_IsConnected.load()) {
    LogInfoMsg("Reset: not connected");
    return -1;
  }
  CProbeLock Probe;
  VEZOVUZE_SetResetType(0);
  VEZOVUZE_SetResetDelay(0);
  VEZOVUZE_Halt();
  if (VEZOVUZE_Reset() != 0) {
    LogWarnMsg("Reset: TRILO API call failed");
    TestConnectionLost();
    return -1;
  }
  // A negative answer, an error, is treated like a running target.
  if (VEZOVUZE_IsHalted() <= 0) {
    LogWarnMsg("Reset: target did not halt following reset");
    VEZOVUZE_Halt();
  }
  return 0;
}

int CDevice::Reset(RESET_MODES Mode) {
  if (!m_IsConnected.load()) {
    LogInfoMsg("Reset: not connected");
    return -1;
  }
  // Leaves before the reset mode and the state flags are touched, so they still describe the
  // situation before the reset.
  if (Mode == RM_HARDWARE_ONLY) {
    return ResetHardware();
  }
  // Kept because Continue consults it later to decide whether the start state has been reached.
  m_ResetMode = Mode;
  // Cleared before the attempt so that a failed reset does not leave the old start state standing.
  m_IsStartStateReached.store(false);
  LogInfoMsg("Resetting target...");
  if (ResetHardware() < 0) {
    return -1;
  }
  return FinishReset(Mode);
}

// Brings the flags in line with a freshly reset, halted target. Hidden breakpoints that cannot be
// cleared give only a warning, and their owner is forgotten all the same.
int CDevice::FinishReset(RESET_MODES Mode) {
  if (ClearAllBreakpoints(BP_STATE_ON_HIDDEN) < 0) {
    LogWarnMsg("Reset: could not clear hidden breakpoints");
  }
  m_HiddenStopOwner = 0;
  // With RM_RESET_HALT the start state is reached at once; with RM_RESET_AND_RUN it is reached
  // when Continue has started the target.
  m_IsStartStateReached.store(Mode == RM_RESET_HALT);
  m_IsRunning.store(false);
  m_IsHaltProcessing.store(false);
  m_IsHaltRequested.store(false);
  m_IsHaltedDevice.store(true);
  m_IsHaltedPublished.store(true);
  m_IsSemihosting.store(false);
  m_IsInstStepAtSemihosting = false;
  // Called last, so that it finds all flags already describing the halted state.
  OnStepped();
  return 0;
}

int CDevice::Continue() {
  if (!m_IsConnected.load()) {
    LogInfoMsg("Continue: not connected");
    return -1;
  }
  if (m_IsConnectionLost.load()) {
    LogInfoMsg("Continue: connection lost");
    return -1;
  }
  // A running target needs no resume, so this counts as success.
  if (!IsTargetHalted()) {
    LogInfoMsg("Continue: not halted");
    return 0;
  }
  LogInfoMsg("Resuming target...");
  // Has to happen while the target is still halted, since it may write the program counter.
  SkipInstructionAtPC();
  // Cleared before the target is started, so that no reader sees it as halted once it runs.
  m_IsHaltedDevice.store(false);
  m_IsHaltedPublished.store(false);
  {
    CProbeLock Probe;
    VEZOVUZE_GoEx(0, 1);
  }
  m_IsRunning.store(true);
  m_IsSemihosting.store(false);
  m_IsInstStepAtSemihosting = false;
  m_IsHaltProcessing.store(false);
  if (m_ResetMode == RM_RESET_AND_RUN) {
    m_IsStartStateReached.store(true);
  }
  return 0;
}

void CDevice::SkipInstructionAtPC() {
  // A breakpoint instruction in the program is stepped over, not run again.
  const U64 PC = GetPC();
  INST_INFO Info{};
  // Without a loaded core description, or when the instruction does not carry the skip flag, the
  // program counter stays as it is.
  if (!CORE_IsInitialized() || CORE_GetInstInfoEx(PC, &Info) < 0 || !(Info.Flags & INST_FLAG_SKIP)) {
    return;
  }
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  const I32 PCIdx = CORE_GetPCTriloIndex();
  if (!pApi || !pApi->pfWriteRegs || PCIdx < 0) {
    return;
  }
  const U32 Idx = static_cast<U32>(PCIdx);
  // A skipped instruction of 2 bytes at 0x8000 resumes at 0x8002.
  const U64 NewPC = PC + Info.Length;
  CProbeLock Probe;
  pApi->pfWriteRegs(1, &Idx, 8, &NewPC, nullptr);
}

// Only asks for the halt and notes the request; the halted flags are not set here.
int CDevice::Halt() {
  if (!m_IsConnected.load()) {
    LogInfoMsg("Halt: not connected");
    return -1;
  }
  CProbeLock Probe;
  if (VEZOVUZE_Halt() != 0) {
    // Nothing else would tell the user that the halt asked for did not happen (on a lost
    // connection the target may still run, or be gone).
    LogUserWarnMsg("Halt: TRILO API call failed");
    TestConnectionLost();
    return -1;
  }
  m_IsHaltRequested.store(true);
  return 0;
}

void DEVICE_FormatCoreAddr(U64 Addr, char* acOut, size_t Size) {
  // Two hexadecimal digits per address byte: with 4-byte addresses, 0x8000 is written as
  // 0x00008000.
  const int Digits = static_cast<int>(CORE_GetStaticInfo().AddrSize * 2);
  std::snprintf(acOut, Size, "0x%0*llX", Digits, static_cast<unsigned long long>(Addr));
}

// Places a hidden breakpoint at the address and lets the target run. The result 1 means that the
// run was started, not that the address was reached.
int CDevice::RunTo(U64 Addr) {
  if (!CanStep()) {
    LogInfoMsg("run to: target not ready");
    return -1;
  }
  // A hidden breakpoint already at the address is used again. An active one of another state is
  // saved in m_ReplacedBP before the hidden one takes its place; one that is off is not saved.
  const int Idx = BpListFind(Addr);
  const bool IsHidden = Idx >= 0 && m_aBPs[Idx].State == BP_STATE_ON_HIDDEN;
  if (!IsHidden) {
    if (Idx >= 0 && m_aBPs[Idx].State != BP_STATE_OFF) {
      m_ReplacedBP = m_aBPs[Idx];
    }
    const BP_TYPES Type = static_cast<BP_TYPES>(SYSVAR_GetValue(&SysVarTable[VAR_BREAKPOINT_TYPE]));
    if (SetBreakpoint(Addr, BP_STATE_ON_HIDDEN, Type) < 0) {
      char acAddr[32];
      DEVICE_FormatCoreAddr(Addr, acAddr, sizeof(acAddr));
      LogWarnMsg("RunTo: could not set breakpoint on address %s", acAddr);
      // Nothing was replaced, so the saved copy must not remain.
      std::memset(&m_ReplacedBP, 0, sizeof(m_ReplacedBP));
      return -1;
    }
  }
  // A stop that already belongs to a step over or step out keeps its owner.
  if (m_HiddenStopOwner != JT_STEP_OVER && m_HiddenStopOwner != JT_STEP_OUT) {
    m_HiddenStopOwner = JT_RUN_TO;
  }
  ContinueAsync(GO_RUN_TO);
  return 1;
}

// Partner of ResumeAfterMemoryIO around a memory access. Neither changes the halted or running
// flags, so the short stop does not appear as a change of state. Each locks only its own call; to
// keep other threads out of the whole sequence, the caller must hold a CProbeLock, which may nest.
int CDevice::HaltBeforeMemoryIO() {
  if (!m_IsConnected.load()) {
    return -1;
  }
  CProbeLock Probe;
  return VEZOVUZE_Halt() == 0 ? 0 : -1;
}

int CDevice::ResumeAfterMemoryIO() {
  if (!m_IsConnected.load()) {
    return -1;
  }
  CProbeLock Probe;
  // Unlike Continue, this does not step over a breakpoint instruction at the program counter.
  VEZOVUZE_GoEx(0, 1);
  return 0;
}
