// What the device gathers from the probe library: identification, device
// data, memory zones and capabilities; probe commands and command scripts.
#include <QString>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>

#include "base/Log.h"
#include "base/MessageCatalog.h"
#include "base/SysVars.h"
#include "platform/probe/GdbRemoteClient.h"
#include "platform/probe/ProbeApi.h"
#include "base/Util.h"
#include "target/ProbeInfo.h"
#include "target/Device.h"
#include "target/DeviceEvents.h"
#include "target/ProbeLock.h"

namespace {

// One flag per thread, so listing probes on one thread does not silence probe output that is
// reported on another.
thread_local bool t_IsReadingProbeInfos = false;

// Marks the calling thread as reading the probe list for the scope's life.
class CProbeInfoRead {
public:
  CProbeInfoRead() { t_IsReadingProbeInfos = true; }
  ~CProbeInfoRead() { t_IsReadingProbeInfos = false; }
  CProbeInfoRead(const CProbeInfoRead&) = delete;
  CProbeInfoRead& operator=(const CProbeInfoRead&) = delete;
};

// Shortens the text in place at the first occurrence of the marker and leaves it alone when there
// is none. The text must be zero-terminated, because strstr reads up to the terminator.
void CutBefore(char* s, const char* sMarker) {
  if (char* p = std::strstr(s, sMarker)) {
    *p = 0;
  }
}

}  // namespace

QString DEVICE_GetProbeAddressText(const PROBE_LIST_ENTRY& Entry) {
  const VZ_U8* a = Entry.aIPAddr;
  QString s = QString::asprintf("%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
  // Port 0 means that no port is given, so it adds no suffix, just like the default GDB port.
  if (Entry.IPPort != 0 && Entry.IPPort != probe::kGdbDefaultPort) {
    s += QLatin1Char(':') + QString::number(Entry.IPPort);
  }
  return s;
}

const char* DEVICE_GetProbeCommandName(int Index) {
  static const char* const kNames[] = {"SetZYMAddr", "SetZYMSearchRanges", "ReadIntoTraceCache", "TraceSampleAdjust",
                                       "PortWidth", "TRACE_SetEnableTimestamps", "SelectTraceSource", "ScriptFile",
                                       "device", "HideDeviceSelection", "SupplyPower"};
  // The bound repeats the number of names above, so it must change together with the array.
  return (Index >= 0 && Index < 11) ? kNames[Index] : "";
}

void DEVICE_FormatLibVersion(int Version, char* acBuf, int BufSize) {
  const int Major = Version / 10000;
  const int Minor = (Version / 100) % 100;
  const int Rev = Version % 100;
  // The minor part always takes two digits, so 6.08 cannot be mistaken for 6.8.
  const char* sPad = Minor < 10 ? "0" : "";
  if (Rev != 0) {
    // Revision 1 becomes 'a' because 96 is one below the code of 'a'. For example, 62006 splits
    // into 6, 20 and 6 and gives "6.20f".
    std::snprintf(acBuf, static_cast<size_t>(BufSize), "%d.%s%d%c", Major, sPad, Minor, static_cast<char>(Rev + 96));
  } else {
    std::snprintf(acBuf, static_cast<size_t>(BufSize), "%d.%s%d", Major, sPad, Minor);
  }
}

// The text is built anew on each call in a member buffer, so a pointer returned earlier shows the
// new text after the next call. Without a connection the answer is an empty string and the buffer
// is not touched.
const char* CDevice::GetLibVersionText() {
  if (!m_IsConnected.load()) {
    return "";
  }
  DEVICE_FormatLibVersion(m_LibVersion, m_acLibVersionText, sizeof(m_acLibVersionText));
  return m_acLibVersionText;
}

// Runs one probe command and judges it by the reply: any reply text counts as an error and is
// logged, whatever the library returned. In that case the library's own result is handed back, so
// callers that need certainty also look at acOut. Missing arguments or a zero length give -1
// before anything is sent.
int CDevice::ExecTriloCmd(const char* sCmd, U32 Len, char* acOut, U8 LogMsg) {
  if (!acOut || Len == 0 || !sCmd) {
    return -1;
  }
  // Clearing the reply first makes the test of its first character below reliable when the library
  // writes nothing.
  std::memset(acOut, 0, Len);
  char acCmd[1024];
  std::snprintf(acCmd, sizeof(acCmd), "%s", sCmd);
  int r;
  {
    // The lock covers only the library call, so the logging below runs without it unless the
    // caller already holds it.
    CProbeLock Probe;
    r = VEZOVUZE_ExecCommand(acCmd, acOut, static_cast<int>(Len));
  }
  if (acOut[0]) {
    LogErrorMsg("Error executing Trilo command \"%s\": %s", acCmd, acOut);
    return r;
  }
  if (LogMsg) {
    LogInfoMsg("Executed Trilo command \"%s\"", acCmd);
  }
  return 0;
}

int CDevice::ExecTriloScript(const char* sFilePath) {
  char acCmd[2100];
  std::snprintf(acCmd, sizeof(acCmd), "%s=%s", "ScriptFile", sFilePath);
  LogDebugMsg("Executing Trilo Script");
  char acReply[1025];
  return ExecTriloCmd(acCmd, sizeof(acReply), acReply, 1);
}

int CDevice::SetSuppressDeviceSelectionDialog(bool Enabled) {
  char acCmd[64];
  std::snprintf(acCmd, sizeof(acCmd), "%s=%s", "HideDeviceSelection", Enabled ? "1" : "0");
  char acReply[256];
  return ExecTriloCmd(acCmd, sizeof(acReply), acReply, 1);
}

// Resolves the configured device and copies its core, RAM start and memory areas into the device
// object. The core name and family are cleared first, so after a failure they read as unknown,
// while the other members keep their former values.
int CDevice::UpdateDeviceInfo() {
  m_acCoreName[0] = 0;
  m_CoreFamily = 0;
  CProbeLock Probe;
  // The name is looked up only while no index is known; the index found is kept in the
  // configuration for later calls.
  if (m_Config.DeviceIndex < 0) {
    m_Config.DeviceIndex = m_Config.acDeviceName[0] ? VEZOVUZE_DEVICE_GetIndex(m_Config.acDeviceName) : -1;
  }
  if (m_Config.DeviceIndex < 0) {
    return -1;
  }
  VEZOVUZE_DEVICE_INFO Info;
  std::memset(&Info, 0, sizeof(Info));
  // The structure carries its own size, which has to be set after the memset and before the call.
  Info.SizeOfStruct = sizeof(Info);
  if (VEZOVUZE_DEVICE_GetInfo(m_Config.DeviceIndex, &Info) < 0) {
    return -1;
  }
  // The library's spelling of the name replaces the configured one.
  UTIL_CopyString(m_Config.acDeviceName, (Info.sName && *Info.sName) ? Info.sName : "Unspecified", 256);
  m_CoreId = Info.Core;
  // The core family is the top byte of the core id: 0x0E0000FF gives 14.
  m_CoreFamily = static_cast<I8>(Info.Core >> 24);
  m_RamStart = Info.RAMAddr;
  VEZOVUZE_Core2CoreName(Info.Core, m_acCoreName, sizeof(m_acCoreName));
  auto Fill = [](const VEZOVUZE_MEM_AREA* paSrc, DEVICE_AREA* paDest, int* pNum) {
    *pNum = 0;
    // An area of size 0 ends the list, and at most 32 areas are taken. The count follows the last
    // copied entry, so an empty first area gives 0.
    for (int i = 0; i < 32 && paSrc[i].Size != 0; ++i) {
      paDest[i] = DEVICE_AREA{paSrc[i].Addr, paSrc[i].Size};
      *pNum = i + 1;
    }
  };
  Fill(Info.aRAMArea, m_aRamAreas, &m_NumRamAreas);
  Fill(Info.aFlashArea, m_aFlashAreas, &m_NumFlashAreas);
  return 0;
}

void CDevice::UpdateTriloLibVersion() {
  CProbeLock Probe;
  m_LibVersion = VEZOVUZE_GetDLLVersion();
}

// Asks the dynamic loader which loaded object contains VEZOVUZE_Open and takes that file's path.
// The path stays empty when the loader cannot tell.
void CDevice::UpdateTriloLibPath() {
  Dl_info Info;
  std::memset(&Info, 0, sizeof(Info));
  m_acLibPath[0] = 0;
  if (dladdr(reinterpret_cast<void*>(&VEZOVUZE_Open), &Info) && Info.dli_fname) {
    UTIL_CopyString(m_acLibPath, Info.dli_fname, sizeof(m_acLibPath));
    for (char* p = m_acLibPath; *p; ++p) {
      if (*p == '\\') {
        *p = '/';
      }
    }
  }
}

void CDevice::UpdateTriloFirmwareStr() {
  CProbeLock Probe;
  m_acFirmware[0] = 0;
  VEZOVUZE_GetFirmwareString(m_acFirmware, sizeof(m_acFirmware));
  // Guarantees a terminator before CutBefore searches the text.
  m_acFirmware[sizeof(m_acFirmware) - 1] = 0;
  CutBefore(m_acFirmware, "compiled");
}

void CDevice::UpdateTriloSerialNo() {
  CProbeLock Probe;
  m_SerialNo = static_cast<U32>(VEZOVUZE_GetSN());
}

void CDevice::UpdateTriloNumDevices() {
  CProbeLock Probe;
  // Index -1 without a structure asks for the number of known devices, which later bounds the loop
  // in UpdateSupportedCoresList.
  m_NumDevices = VEZOVUZE_DEVICE_GetInfo(-1, nullptr);
}

// Fetches the optional library functions. A null pointer is allowed: the methods using them test
// for it and fall back to a default. This has to run before UpdateTriloWebserverURL and
// UpdateHWCapabilityFlags, which use the pointers.
void CDevice::UpdateTriloFuncPtrs() {
  CProbeLock Probe;
  m_pfGetEndian = TRILO_GetpFunc(TRILO_PFUNC_GET_ENDIAN);
  m_pfGetBMACap = TRILO_GetpFunc(TRILO_PFUNC_GET_BMA_CAP);
  m_pfGetWebServerPort = TRILO_GetpFunc(TRILO_PFUNC_GET_WEBSERVER_PORT);
}

void CDevice::UpdateTriloWebserverURL() {
  int Port = 19080;
  if (m_pfGetWebServerPort) {
    CProbeLock Probe;
    Port = reinterpret_cast<TRILO_PF_GET_WEBSERVER_PORT>(m_pfGetWebServerPort)();
    if (Port == 0) {
      // For these library versions a port of 0 is taken as the usual 19080. With any other version
      // 0 means that there is no address to offer, and the URL member keeps its former content.
      // The test relies on m_LibVersion having been filled before.
      if (m_LibVersion < 62006 || m_LibVersion == 62100 || m_LibVersion == 62101) {
        Port = 19080;
      } else {
        return;
      }
    }
  }
  std::snprintf(m_acWebServerURL, sizeof(m_acWebServerURL), "http://127.0.0.1:%d", Port);
}

void CDevice::UpdateMemZones() {
  if (!m_IsConnected.load()) {
    return;
  }
  std::memset(m_aacMemZones, 0, sizeof(m_aacMemZones));
  TRILO_MEM_ZONE_INFO aZones[16];
  std::memset(aZones, 0, sizeof(aZones));
  CProbeLock Probe;
  const int Num = TRILO_GetMemZones(aZones, 16);
  // Clamps the result to the array: an error (negative) gives 0 zones and a count of 20 gives 16.
  m_NumMemZones = Num < 0 ? 0 : (Num > 16 ? 16 : Num);
  for (int i = 0; i < m_NumMemZones; ++i) {
    UTIL_CopyString(m_aacMemZones[i], aZones[i].sName ? aZones[i].sName : "", 128);
  }
}

// Walks all devices of the library and collects each distinct core id once, in order of first
// appearance. It needs the count from UpdateTriloNumDevices; a count of 0 or less leaves the list
// empty.
void CDevice::UpdateSupportedCoresList() {
  m_NumSupportedCores = 0;
  CProbeLock Probe;
  for (int i = 0; i < m_NumDevices; ++i) {
    VEZOVUZE_DEVICE_INFO Info;
    std::memset(&Info, 0, sizeof(Info));
    Info.SizeOfStruct = sizeof(Info);
    if (VEZOVUZE_DEVICE_GetInfo(i, &Info) < 0) {
      continue;
    }
    const U32 Family = Info.Core >> 24;
    // The range admits families 1 to 19, and the listed ones are then taken out. An id such as
    // 0x00FFFFFF falls below the range and is skipped.
    if (Info.Core < 0x1000000 || Info.Core > 0x13FFFFFF || Family == 2 || Family == 4 || Family == 5 ||
        Family == 13 || Family == 16 || Family == 17 || Family == 18) {
      continue;
    }
    bool IsKnown = false;
    for (int k = 0; k < m_NumSupportedCores && !IsKnown; ++k) {
      IsKnown = m_aSupportedCores[k] == Info.Core;
    }
    if (IsKnown) {
      continue;
    }
    // A full list ends the search, keeping the 1024 cores found so far.
    if (m_NumSupportedCores >= 1024) {
      LogErrorMsg("Internal error. supported cores list has insufficent size.");
      return;
    }
    m_aSupportedCores[m_NumSupportedCores++] = Info.Core;
  }
}

void CDevice::UpdateHWCapabilityFlags() {
  if (!m_IsConnected.load()) {
    return;
  }
  CProbeLock Probe;
  U8 Bma = 0;
  if (m_pfGetBMACap) {
    const int r = reinterpret_cast<TRILO_PF_GET_BMA_CAP>(m_pfGetBMACap)();
    // Only 0 to 2 are accepted; an error or an unexpected value counts as no capability.
    Bma = (r >= 0 && r <= 2) ? static_cast<U8>(r) : 0;
  }
  if (Bma == 2) {
    char acText[512];
    LogInfoMsg("%s", MSG_Format(194, acText, sizeof(acText)));
  }
  m_abCaps[DEVICE_CAP_BMA].store(Bma);
  m_abCaps[DEVICE_CAP_SWO].store(ReadSWOTraceCapability() ? 1 : 0);
  m_abCaps[DEVICE_CAP_STREAMING_TRACE].store(ReadStreamingTraceCapability() ? 1 : 0);
  // Capabilities from index 3 on are not queried and count as present.
  for (int i = 3; i < DEVICE_NUM_CAPS; ++i) {
    m_abCaps[i].store(1);
  }
}

// Sets every capability to present, the assumption that holds until UpdateHWCapabilityFlags has
// asked a connected probe.
void CDevice::ResetHWCapabilityFlags() {
  for (auto& c : m_abCaps) {
    c.store(1);
  }
}

bool DEVICE_IsReadingProbeInfos() { return t_IsReadingProbeInfos; }

I32 DEVICE_ReadProbeInfos(PROBE_LIST_ENTRY* paProbes, I32 Cnt) {
  // Held for the whole listing, so no other thread can use the library while probes are opened and
  // closed in turn.
  CProbeLock Probe;
  if (VEZOVUZE_IsOpen()) {
    return 0;
  }
  const CProbeInfoRead Reading;
  // Sent before the first open so that the settings already apply to it; the replies are not
  // evaluated.
  for (const char* sCmd : {"DisableAutoUpdateFW", "SuppressControlPanel", "SuppressBGThread", "SuppressEmuUSBDialog"}) {
    char acReply[128];
    VEZOVUZE_ExecCommand(sCmd, acReply, sizeof(acReply));
  }
  for (I32 i = 0; paProbes && i < Cnt; ++i) {
    PROBE_LIST_ENTRY& e = paProbes[i];
    // Only entries on connection type 1 are opened; others keep their data apart from the text
    // trimming below.
    if (e.Connection == 1) {
      // An entry without a USB address is selected by serial number, unless that number is 123456;
      // otherwise the address decides.
      const bool IsBySerial = e.USBAddr == 0 && e.SerialNumber != 123456;
      const int r = IsBySerial ? VEZOVUZE_EMU_SelectByUSBSN(e.SerialNumber) : VEZOVUZE_SelectUSB(static_cast<int>(e.USBAddr));
      if (r >= 0) {
        const char* sError = VEZOVUZE_Open();
        // Null and an empty text both mean that the open succeeded. After a failure the entry
        // keeps its texts, and there is nothing to close.
        if (!sError || !*sError) {
          std::memset(e.acProduct, 0, sizeof(e.acProduct));
          std::memset(e.acFWString, 0, sizeof(e.acFWString));
          VEZOVUZE_GetFirmwareString(e.acFWString, sizeof(e.acFWString));
          VEZOVUZE_EMU_GetProductName(e.acProduct, sizeof(e.acProduct));
          e.HWVersion = VEZOVUZE_GetHardwareVersion();
          VEZOVUZE_Close();
        }
      }
    }
    // Done for every entry, opened or not, since CutBefore needs terminated texts.
    e.acFWString[sizeof(e.acFWString) - 1] = 0;
    e.acProduct[sizeof(e.acProduct) - 1] = 0;
    CutBefore(e.acFWString, " compiled");
    CutBefore(e.acProduct, " compiled");
  }
  return Cnt;
}

int GetDeviceInfo(const char* sDeviceName, U32* pCoreId) {
  if (!sDeviceName) {
    LogWarning("Invalid device name supplied to function GetDeviceInfo.");
    return -1;
  }
  VEZOVUZE_DEVICE_INFO Info;
  std::memset(&Info, 0, sizeof(Info));
  Info.SizeOfStruct = sizeof(Info);
  CProbeLock Probe;
  const int Idx = *sDeviceName ? VEZOVUZE_DEVICE_GetIndex(sDeviceName) : -1;
  // An empty name ends here without a warning. On failure *pCoreId is left unchanged.
  if (Idx < 0 || VEZOVUZE_DEVICE_GetInfo(Idx, &Info) < 0) {
    return -1;
  }
  if (pCoreId) {
    *pCoreId = Info.Core;
  }
  return 0;
}

bool DEVICE_IsTraceSampleAdjustDefault() {
  // Relies on the delay variables of the trace lines having consecutive indexes in the table.
  auto Delay = [](int i) { return SYSVAR_GetValue(&SysVarTable[VAR_TRACE_PORT_DELAY_0 + i]); };
  const U64 Width = SYSVAR_GetValue(&SysVarTable[VAR_TRACE_PORT_WIDTH]);
  // Any width other than 1 or 2 is checked as four lines.
  const int NumLines = Width == 1 ? 1 : (Width == 2 ? 2 : 4);
  for (int i = 0; i < NumLines; ++i) {
    if (Delay(i) != 2000) {
      return false;
    }
  }
  return true;
}
