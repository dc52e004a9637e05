// The device's connection configuration: one parameter at a time, or all at
// once from the settings document; the interface speed and byte order.
#include <cstring>
#include <string>

#include "base/XmlDocument.h"
#include "platform/probe/ProbeApi.h"
#include "base/Util.h"
#include "target/Device.h"
#include "target/DeviceEvents.h"
#include "target/ProbeLock.h"

// Stores connection settings in m_Config and carries each change through to the device.
// SetConfigParam and SetConfigParamStr write the field first, then refresh what depends on it, and
// call ConfigChanged last, which rebuilds the configuration text and posts the event. Speed and
// byte order go to the probe only while connected, and are then read back from it. Configure feeds
// a whole settings document through the same two setters, so their side effects and events occur
// for each parameter.
void CDevice::ConfigChanged(I32 Id, U64 Value) {
  DEVICE_FormatConfigString(&m_Config, m_acConfigText);
  DEVEVT_GetPostFunc(DEVEVT_CONFIG_PARAM_CHANGED)(static_cast<U64>(Id), Value);
}

void DEVICE_SetSpeed(U32 Hz) {
  CProbeLock Probe;
  // The configuration counts in Hz and the probe in kHz, so 4000000 is sent as 4000. The values 0
  // and DEV_SPEED_ADAPTIVE select a mode and must not be divided.
  VEZOVUZE_SetSpeed((Hz == 0 || Hz == DEV_SPEED_ADAPTIVE) ? Hz : Hz / 1000);
}

void CDevice::ApplySpeed() {
  // Maximum speed wins over adaptive, and adaptive over the number in Speed; 0 is what asks for
  // the maximum.
  DEVICE_SetSpeed(m_Config.UseMaxSpeed > 0 ? 0 : (m_Config.UseAdaptive > 0 ? DEV_SPEED_ADAPTIVE : m_Config.Speed));
}

void CDevice::UpdateTIFSpeed() {
  CProbeLock Probe;
  const U32 kHz = VEZOVUZE_GetSpeed();
  // The reverse of DEVICE_SetSpeed: a reported 4000 is stored as 4000000. The stored speed is thus
  // the one the probe reports, which may differ from the one asked for.
  m_Config.Speed = (kHz == 0 || kHz == DEV_SPEED_ADAPTIVE) ? kHz : kHz * 1000;
}

void CDevice::UpdateEndianess() {
  // The configured order stands for both until the probe library gives a better answer; a negative
  // result also leaves it in place.
  I32 Inst = m_Config.Endian;
  I32 Data = m_Config.Endian;
  if (m_IsConnected.load() && m_pfGetEndian) {
    CProbeLock Probe;
    const int r = reinterpret_cast<TRILO_PF_GET_ENDIAN>(m_pfGetEndian)();
    if (r >= 0) {
      // Bit 1 is the order of instructions and bit 0 that of data: a result of 2 gives Inst 1 and
      // Data 0.
      Inst = (r >> 1) & 1;
      Data = r & 1;
    }
  }
  if (Inst != m_InstEndian || Data != m_DataEndian) {
    DEVEVT_GetPostFunc(DEVEVT_ENDIANESS_CHANGED)(static_cast<U64>(m_DataEndian), static_cast<U64>(m_InstEndian));
  }
  m_InstEndian = Inst;
  m_DataEndian = Data;
}

void CDevice::ApplyDataEndianess(I32 Endian) {
  if (m_IsConnected.load()) {
    CProbeLock Probe;
    VEZOVUZE_SetEndian(Endian);
  }
  // Without a connection this falls back to m_Config.Endian, so the caller has to store the new
  // value there first, as SetConfigParam does.
  UpdateEndianess();
}

bool CDevice::IsGdbServerConnection() const { return m_Config.HostIF == VEZOVUZE_HOSTIF_IP; }

int CDevice::SetConfigParam(I32 Param, I64 Value) {
  DEV_CONFIG& c = m_Config;
  // Most fields are 32 bits wide; the address cases take Value itself to keep the upper half.
  // Unsigned fields survive the detour: 4000000000 becomes -294967296 here and 4000000000 again in
  // the U32.
  const I32 v = static_cast<I32>(Value);
  switch (Param) {
    case DCP_DEVICE_INDEX: c.DeviceIndex = v; break;
    case DCP_CORE_INDEX: c.CoreIndex = v; break;
    case DCP_USB_SERIAL_NO: c.USBSerialNo = static_cast<U32>(v); break;
    case DCP_USE_SERIAL_NO: c.UseSerialNo = v; break;
    case DCP_HOST_IF: c.HostIF = v; break;
    case DCP_TARGET_IF: c.TargetIF = v; break;
    case DCP_SPEED:
      c.Speed = static_cast<U32>(v);
      // The number also settles the mode: 0 turns on maximum speed, DEV_SPEED_ADAPTIVE turns on
      // adaptive, and an ordinary frequency turns both off.
      c.UseMaxSpeed = v == 0;
      c.UseAdaptive = static_cast<U32>(v) == DEV_SPEED_ADAPTIVE;
      break;
    case DCP_USE_MAX_SPEED:
      c.UseMaxSpeed = v;
      if (v > 0) {
        c.Speed = 0;
        c.UseAdaptive = 0;  // one speed mode at a time
      }
      break;
    case DCP_USE_ADAPTIVE:
      c.UseAdaptive = v;
      if (v > 0) {
        c.Speed = DEV_SPEED_ADAPTIVE;
        c.UseMaxSpeed = 0;  // one speed mode at a time
      }
      break;
    case DCP_ENDIAN: c.Endian = v; break;
    case DCP_DR_PRE: c.DRPre = static_cast<U32>(v); break;
    case DCP_IR_PRE: c.IRPre = static_cast<U32>(v); break;
    case DCP_MULTIPLE_TARGETS: c.MultipleTargets = v; break;
    case DCP_UNUSED_13: c.Unused13 = v; break;
    case DCP_BREAK_SYMBOL_ADDR: c.BreakSymbolAddr = static_cast<U64>(Value); break;
    case DCP_ZYM_CTRL_BLOCK_ADDR: c.ZymCtrlBlockAddr = static_cast<U64>(Value); break;
    case DCP_NUM_ZYM_RANGES: c.NumZymRanges = v; break;
    case DCP_QUIET: c.Quiet = v; break;
    case DCP_SEMIHOSTING_BP_ADDR: c.SemihostingBPAddr = static_cast<U64>(Value); break;
    default:
      LogWarnMsg("Unknown configuration parameter with ID %d", Param);
      return -1;
  }
  // A new device index makes the device data, function pointers, memory zones and capability flags
  // out of date; setting the device by name runs the same four calls.
  if (Param == DCP_DEVICE_INDEX) {
    UpdateDeviceInfo();
    UpdateTriloFuncPtrs();
    UpdateMemZones();
    ResetHWCapabilityFlags();
  } else if (Param == DCP_SPEED || Param == DCP_USE_MAX_SPEED || Param == DCP_USE_ADAPTIVE) {
    if (m_IsConnected.load()) {
      ApplySpeed();
      UpdateTIFSpeed();
    }
  } else if (Param == DCP_ENDIAN) {
    ApplyDataEndianess(v);
  }
  ConfigChanged(Param, static_cast<U64>(Value));
  return 0;
}

int CDevice::SetConfigParamStr(I32 Param, const char* sValue) {
  if (!sValue) {
    LogWarnMsg("Invalid configuration parameter string value");
    return -1;
  }
  switch (Param) {
    case DCP_HOST_NAME: UTIL_CopyString(m_Config.acHostName, sValue, 256); break;
    case DCP_DEVICE_NAME: {
      UTIL_CopyString(m_Config.acDeviceName, sValue, 256);
      {
        // The lock covers only the lookup and is released before the updates below. An empty name
        // gives index -1 without asking the probe library.
        CProbeLock Probe;
        m_Config.DeviceIndex = m_Config.acDeviceName[0] ? VEZOVUZE_DEVICE_GetIndex(m_Config.acDeviceName) : -1;
      }
      // Clears the core name and family first: a name the probe library does not know
      // leaves no core of the device before it behind.
      UpdateDeviceInfo();
      UpdateTriloFuncPtrs();
      UpdateMemZones();
      ResetHWCapabilityFlags();
      // A new name is announced twice, here with the index and below under its own ID. The index
      // is sign-extended, so -1 arrives as all ones in 64 bits.
      ConfigChanged(DCP_DEVICE_INDEX, static_cast<U64>(static_cast<I64>(m_Config.DeviceIndex)));
      break;
    }
    case DCP_SCRIPT_FILE: UTIL_CopyString(m_Config.acScriptFile, sValue, 2048); break;
    case DCP_LOG_FILE: {
      UTIL_CopyString(m_Config.acLogFile, sValue, 2048);
      CProbeLock Probe;
      VEZOVUZE_SetLogFile(m_Config.acLogFile);
      break;
    }
    default:
      LogWarnMsg("Unknown configuration parameter with ID %d", Param);
      return -1;
  }
  // String parameters are announced with the value 0; a listener has to fetch the text from the
  // configuration.
  ConfigChanged(Param, 0);
  return 0;
}

int CDevice::Configure(const char* sXml) {
  // With a null sXml the document stays empty and the numeric parameters take the defaults given
  // below.
  XML_DOCUMENT Doc;
  if (sXml) {
    XML_ParseBuffer(&Doc, sXml, std::strlen(sXml));
  }
  auto Find = [&Doc](const char* sName) { return XML_FindChild(&Doc.Doc, sName, true); };
  auto Number = [&Find](const char* sName, U64 Default) { return XML_GetValueU64(Find(sName), Default); };

  std::string sDevice;
  if (XML_NODE* pNode = Find("DeviceName")) {
    // Quotation marks are dropped and the name ends at 255 characters, which with the terminator
    // fills the 256-byte field: "AB1" in quotes is stored as AB1.
    for (const char* p = pNode->value(); *p && sDevice.size() < 255; ++p) {
      if (*p != '"') {
        sDevice += *p;
      }
    }
  }
  SetConfigParam(DCP_HOST_IF, static_cast<I64>(Number("ConnectMode", 1)));
  SetConfigParam(DCP_TARGET_IF, static_cast<I64>(Number("TargetIF", 1)));
  SetConfigParam(DCP_USB_SERIAL_NO, static_cast<I64>(Number("USBSerialNo", 0)));
  SetConfigParam(DCP_USE_SERIAL_NO, static_cast<I64>(Number("UseSerialNo", 0)));
  SetConfigParamStr(DCP_DEVICE_NAME, sDevice.c_str());
  SetConfigParam(DCP_CORE_INDEX, static_cast<I64>(Number("CoreIndex", 0)));
  SetConfigParam(DCP_ENDIAN, static_cast<I64>(Number("Endian", 0)));
  SetConfigParam(DCP_DR_PRE, static_cast<I64>(Number("DRPre", 0)));
  SetConfigParam(DCP_IR_PRE, static_cast<I64>(Number("IRPre", 0)));
  SetConfigParam(DCP_MULTIPLE_TARGETS, static_cast<I64>(Number("MultipleTargets", 0)));
  // The document gives kHz, so 4000 becomes 4000000 Hz. Speed has to come before the two mode
  // flags because setting it recomputes both. With both flags at 1, the maximum, set last, wins.
  SetConfigParam(DCP_SPEED, static_cast<I64>(Number("Speed", 0) * 1000));
  SetConfigParam(DCP_USE_ADAPTIVE, static_cast<I64>(Number("UseAdaptive", 0)));
  SetConfigParam(DCP_USE_MAX_SPEED, static_cast<I64>(Number("UseMaxSpeed", 0)));
  if (XML_NODE* pHost = Find("HostName")) {
    SetConfigParamStr(DCP_HOST_NAME, pHost->value());
  } else {
    // A missing host element keeps the host name already configured, unlike the numbers, which
    // return to their defaults.
    SetConfigParamStr(DCP_HOST_NAME, nullptr);
  }
  SetConfigParamStr(DCP_DEVICE_NAME, sDevice.c_str());
  // Freed only here, since the host name is read straight from the document's own text.
  XML_FreeDocument(&Doc);
  DEVICE_FormatConfigString(&m_Config, m_acConfigText);
  return 0;
}
