/*
 * Builds the default probe connection record and turns a record into its XML settings text. The
 * formatter reads only the record passed to it, so defaults reach the text only if the caller
 * started from the default record. Numbers pass through small text helpers, and the finished tree
 * is printed, freed and then post-processed as a plain string.
 */
#include "target/ConnectionConfig.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/Util.h"
#include "base/XmlDocument.h"

namespace {

DEV_CONFIG MakeDefault() {
  DEV_CONFIG c;
  // Zeroes the whole record first, so fields not set below, such as Speed and the zym ranges,
  // start at 0 or empty.
  std::memset(&c, 0, sizeof(c));
  c.DeviceIndex = -1;
  c.HostIF = 1;
  c.UseMaxSpeed = 1;
  c.Unused13 = 6;
  c.BreakSymbolAddr = ~0ull;
  c.ZymCtrlBlockAddr = ~0ull;
  c.SemihostingBPAddr = ~0ull;
  UTIL_CopyString(c.acHostName, "192.168.0.1", 256);
  return c;
}

std::string Hex(U64 v) {
  char ac[24];
  std::snprintf(ac, sizeof(ac), "0x%llX", static_cast<unsigned long long>(v));
  return ac;
}

// Whole thousands, rounded down: 4000000 gives "4000" and 999 gives "0". Values with the top bit
// set also give "0".
std::string SpeedText(U32 Speed) {
  if (Speed == 0) {
    return "Automatic";
  }
  if (static_cast<I32>(Speed) < 0) {
    return "0";
  }
  return std::to_string(Speed / 1000);
}

void Add(XML_DOCUMENT* pDoc, XML_NODE* pParent, const char* sName, const std::string& sValue) {
  pParent->append_node(XML_CreateNode(pDoc, sName, sValue.c_str()));
}

}  // namespace

const DEV_CONFIG& DEVICE_GetDefaultConfig() {
  static const DEV_CONFIG Default = MakeDefault();
  return Default;
}

// Relies on the enum keeping the number ids contiguous, before the text ids that start at
// DCP_HOST_NAME.
bool DEVICE_IsNumericConfigParam(I32 Id) { return Id >= DCP_DEVICE_INDEX && Id <= DCP_SEMIHOSTING_BP_ADDR; }

void DEVICE_FormatConfigString(const DEV_CONFIG* pConfig, char* acBuf) {
  std::string sDevice(pConfig->acDeviceName, strnlen(pConfig->acDeviceName, 255));
  // A name with a space is quoted once: AB 12 becomes "AB 12", and an already quoted name stays
  // unchanged.
  if (sDevice.find(' ') != std::string::npos && !(sDevice.size() >= 2 && sDevice.front() == '"' && sDevice.back() == '"')) {
    sDevice = "\"" + sDevice + "\"";
  }
  XML_DOCUMENT Doc;
  XML_NODE* pRoot = XML_CreateNode(&Doc, "TriloSettings", nullptr);
  Doc.Doc.append_node(pRoot);
  XML_NODE* pHost = XML_CreateNode(&Doc, "HostInterface", nullptr);
  pRoot->append_node(pHost);
  // Signed fields go through U32 so that -1 prints as 0xFFFFFFFF, not as sixteen digits.
  Add(&Doc, pHost, "ConnectMode", Hex(static_cast<U32>(pConfig->HostIF)));
  Add(&Doc, pHost, "USBSerialNo", Hex(pConfig->USBSerialNo));
  Add(&Doc, pHost, "HostName", pConfig->acHostName);
  Add(&Doc, pHost, "UseSerialNo", Hex(static_cast<U32>(pConfig->UseSerialNo)));
  XML_NODE* pDev = XML_CreateNode(&Doc, "TargetDevice", nullptr);
  pRoot->append_node(pDev);
  Add(&Doc, pDev, "CoreIndex", Hex(static_cast<U32>(pConfig->CoreIndex)));
  Add(&Doc, pDev, "Endian", Hex(static_cast<U32>(pConfig->Endian)));
  Add(&Doc, pDev, "DeviceName", sDevice);
  XML_NODE* pTif = XML_CreateNode(&Doc, "TargetInterface", nullptr);
  pRoot->append_node(pTif);
  Add(&Doc, pTif, "TargetIF", Hex(static_cast<U32>(pConfig->TargetIF)));
  Add(&Doc, pTif, "DRPre", Hex(pConfig->DRPre));
  Add(&Doc, pTif, "IRPre", Hex(pConfig->IRPre));
  Add(&Doc, pTif, "MultipleTargets", Hex(static_cast<U32>(pConfig->MultipleTargets)));
  Add(&Doc, pTif, "Speed", SpeedText(pConfig->Speed));
  Add(&Doc, pTif, "UseAdaptive", Hex(static_cast<U32>(pConfig->UseAdaptive)));
  Add(&Doc, pTif, "UseMaxSpeed", Hex(static_cast<U32>(pConfig->UseMaxSpeed)));
  std::string sText = XML_Print(&Doc);
  XML_FreeDocument(&Doc);
  std::string sOut;
  sOut.reserve(sText.size());
  // Turns &quot; back into plain quotes; other entities stay escaped.
  for (size_t i = 0; i < sText.size(); ++i) {
    if (sText.compare(i, 6, "&quot;") == 0) {
      sOut += '"';
      // The loop's own increment skips the sixth character.
      i += 5;
    } else {
      sOut += sText[i];
    }
  }
  UTIL_CopyString(acBuf, sOut.c_str(), DEV_CONFIG_TEXT_SIZE);
}
