// The C functions of the probe library: each locks the library and hands
// over to CProbeLibrary or to the connected backend.
#include "platform/probe/ProbeApi.h"

#include <cstddef>
#include <cstring>
#include <string>

#include <arpa/inet.h>

#include "platform/probe/GdbRemoteClient.h"
#include "platform/probe/ProbeLibrary.h"

using probe::CProbeCall;
using probe::LogKind;

// Callers read these structures as raw memory, so a changed size or offset has to stop the build
// instead of shifting fields under them. The code below leans on them too: aFlashArea runs from 48
// to 304, 256 bytes, which is 32 areas of 8 bytes, the limit of the loops in
// VEZOVUZE_DEVICE_GetInfo.
static_assert(sizeof(VEZOVUZE_DEVICE_INFO) == 2400);
static_assert(offsetof(VEZOVUZE_DEVICE_INFO, sName) == 8);
static_assert(offsetof(VEZOVUZE_DEVICE_INFO, FlashSize) == 32);
static_assert(offsetof(VEZOVUZE_DEVICE_INFO, RAMSize) == 36);
static_assert(offsetof(VEZOVUZE_DEVICE_INFO, sManu) == 40);
static_assert(offsetof(VEZOVUZE_DEVICE_INFO, aFlashArea) == 48);
static_assert(offsetof(VEZOVUZE_DEVICE_INFO, aRAMArea) == 304);
static_assert(offsetof(VEZOVUZE_DEVICE_INFO, Core) == 560);
static_assert(sizeof(VEZOVUZE_EMU_CONNECT_INFO) == 264);
static_assert(offsetof(VEZOVUZE_EMU_CONNECT_INFO, Connection) == 4);
static_assert(offsetof(VEZOVUZE_EMU_CONNECT_INFO, USBAddr) == 8);
static_assert(offsetof(VEZOVUZE_EMU_CONNECT_INFO, aIPAddr) == 12);
static_assert(offsetof(VEZOVUZE_EMU_CONNECT_INFO, HWVersion) == 40);
static_assert(offsetof(VEZOVUZE_EMU_CONNECT_INFO, acProduct) == 50);
static_assert(offsetof(VEZOVUZE_EMU_CONNECT_INFO, acFWString) == 114);
static_assert(offsetof(VEZOVUZE_EMU_CONNECT_INFO, IPPort) == 230);
static_assert(sizeof(VEZOVUZE_BREAKPOINT_INFO) == 28);
static_assert(offsetof(VEZOVUZE_BREAKPOINT_INFO, ImpFlags) == 16);
static_assert(sizeof(VEZOVUZE_DATA_EVENT) == 28);
static_assert(offsetof(VEZOVUZE_DATA_EVENT, Access) == 24);
static_assert(sizeof(VEZOVUZE_WP_INFO) == 40);
static_assert(sizeof(TRILO_STRACE_TIMESTAMP_INFO) == 16);
static_assert(sizeof(TRILO_HSS_MEM_BLOCK_DESC) == 16);

namespace {

constexpr const char* kProductName = "Tavro Emulated Probe";
constexpr const char* kFirmware = "Tavro Emulated Probe V1.00 compiled Dec 13 2026 12:00:00";
constexpr VZ_U32 kHardwareVersion = 10000;

void CopyText(const char* text, char* out, size_t size) {
  if (!out || size == 0) return;
  // strncpy writes no terminator when the text fills the space, so the last byte is set by hand:
  // "Tavro" into 4 bytes gives "Tav". Shorter texts are padded with zeros up to the end, so size
  // must not exceed the buffer's true length.
  std::strncpy(out, text, size - 1);
  out[size - 1] = 0;
}

int GetEndianFn() {
  CProbeCall call;
  return call->Target() ? 0 : -1;  // emulated cores are little endian
}

int GetBmaCapFn() {
  // The named call object keeps the library locked until return, so the target that is tested is
  // also the one that is asked.
  CProbeCall call;
  return call->Target() ? call->Target()->BackgroundAccess() : 0;
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Probe

int VEZOVUZE_SelectUSB(int Port) { return CProbeCall()->SelectUSB(Port); }
int VEZOVUZE_EMU_SelectByUSBSN(VZ_U32 SerialNo) { return CProbeCall()->SelectBySerialNo(SerialNo); }
int VEZOVUZE_SelectIP(const char* sHost, int Port) { return CProbeCall()->SelectIP(sHost, Port); }
const char* VEZOVUZE_Open(void) { return CProbeCall()->Open(); }
char VEZOVUZE_IsOpen(void) { return CProbeCall()->IsOpen() ? 1 : 0; }
void VEZOVUZE_Close(void) { CProbeCall()->Close(); }
void VEZOVUZE_SetLogHandler(VEZOVUZE_LOG_HANDLER* pf) { CProbeCall()->SetHandler(LogKind::Info, pf); }
void VEZOVUZE_SetWarnOutHandler(VEZOVUZE_LOG_HANDLER* pf) { CProbeCall()->SetHandler(LogKind::Warning, pf); }
void VEZOVUZE_SetErrorOutHandler(VEZOVUZE_LOG_HANDLER* pf) { CProbeCall()->SetHandler(LogKind::Error, pf); }
int VEZOVUZE_ExecCommand(const char* sIn, char* sError, int BufferSize) {
  return CProbeCall()->ExecCommand(sIn, sError, BufferSize);
}
void VEZOVUZE_SetLogFile(const char* sFilename) { CProbeCall()->SetLogFile(sFilename); }

// ---------------------------------------------------------------------------
// Target link

int VEZOVUZE_SetEndian(int v) { return CProbeCall()->SetEndian(v); }
// Only core 0 is accepted; nothing is stored, so the call needs neither the lock nor an open
// probe.
int VEZOVUZE_SetCoreIndex(int Index) { return Index == 0 ? 0 : -1; }
int VEZOVUZE_TIF_Select(int Interface) { return CProbeCall()->SetTargetInterface(Interface); }
int VEZOVUZE_ConfigJTAG(int IRPre, int DRPre) { return IRPre >= 0 && DRPre >= 0 ? 0 : -1; }
void VEZOVUZE_SetSpeed(VZ_U32 kHz) { CProbeCall()->SetSpeed(kHz); }
VZ_U32 VEZOVUZE_GetSpeed(void) { return CProbeCall()->GetSpeed(); }
int VEZOVUZE_Connect(void) { return CProbeCall()->Connect(); }
char VEZOVUZE_IsConnected(void) { return CProbeCall()->IsConnected() ? 1 : 0; }
void VEZOVUZE_EnableSoftBPs(char Enable) { CProbeCall()->EnableSoftBPs(Enable != 0); }

// ---------------------------------------------------------------------------
// Identification and devices

int VEZOVUZE_GetDLLVersion(void) { return static_cast<int>(VEZOVUZE_DLL_VERSION); }

int VEZOVUZE_GetSN(void) {
  return CProbeCall()->IsOpen() ? static_cast<int>(VEZOVUZE_EMU_SERIAL_NO) : -1;
}

int VEZOVUZE_GetFirmwareString(char* s, int BufferSize) {
  // A closed probe gives an empty string and still returns 0; -1 is kept for a null buffer or a
  // size below 1. The test has to precede the cast to size_t, where a negative size would become
  // huge.
  if (!s || BufferSize <= 0) return -1;
  CopyText(CProbeCall()->IsOpen() ? kFirmware : "", s, static_cast<size_t>(BufferSize));
  return 0;
}

VZ_U32 VEZOVUZE_GetHardwareVersion(void) { return CProbeCall()->IsOpen() ? kHardwareVersion : 0; }

int VEZOVUZE_EMU_GetProductName(char* s, int BufferSize) {
  if (!s || BufferSize <= 0) return -1;
  CopyText(CProbeCall()->IsOpen() ? kProductName : "", s, static_cast<size_t>(BufferSize));
  return 0;
}

// USB lists the emulated probe; TCP/IP the configured GDB servers whose host is an
// IPv4 address or "localhost" (no name is looked up, so listing never waits on a
// name server).
int VEZOVUZE_EMU_GetList(int HostIFs, VEZOVUZE_EMU_CONNECT_INFO* paConnectInfo, int MaxInfos) {
  int count = 0;
  // Counts entries even when they do not fit, so the function returns the number found, not the
  // number written. With MaxInfos 1, the probe and two servers, it writes one entry and returns 3;
  // a null array serves to ask for the count.
  auto add = [&](const VEZOVUZE_EMU_CONNECT_INFO& info) {
    if (paConnectInfo && count < MaxInfos) paConnectInfo[count] = info;
    ++count;
  };
  if (HostIFs & VEZOVUZE_HOSTIF_USB) {
    VEZOVUZE_EMU_CONNECT_INFO info{};
    info.SerialNumber = VEZOVUZE_EMU_SERIAL_NO;
    info.Connection = VEZOVUZE_HOSTIF_USB;
    info.HWVersion = kHardwareVersion;
    CopyText(kProductName, info.acProduct, sizeof(info.acProduct));
    CopyText(kFirmware, info.acFWString, sizeof(info.acFWString));
    add(info);
  }
  if (HostIFs & VEZOVUZE_HOSTIF_IP) {
    for (const std::string& server : CProbeCall()->ConfiguredGdbServers()) {
      std::string host;
      int port = 0;
      std::string error;
      // A server text that does not parse, such as one with port 70000, is left out without
      // failing the listing.
      if (!probe::GDB_ParseServerAddress(server, host, port, error)) continue;
      if (host == "localhost") host = "127.0.0.1";
      in_addr addr{};
      if (inet_pton(AF_INET, host.c_str(), &addr) != 1) continue;
      VEZOVUZE_EMU_CONNECT_INFO info{};
      info.Connection = VEZOVUZE_HOSTIF_IP;
      std::memcpy(info.aIPAddr, &addr, 4);
      // The parser has limited the port to 1..65535, so the cast loses nothing.
      info.IPPort = static_cast<VZ_U16>(port);
      CopyText("GDB server", info.acProduct, sizeof(info.acProduct));
      add(info);
    }
  }
  return count;
}

int VEZOVUZE_DEVICE_GetIndex(const char* sDeviceName) {
  if (!sDeviceName) return -1;
  std::string name = sDeviceName;
  // Removes one pair of surrounding quotes; the size test keeps a lone quote character from being
  // taken for both ends.
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  return probe::PROBE_FindDevice(name);
}

int VEZOVUZE_DEVICE_GetInfo(int DeviceIndex, VEZOVUZE_DEVICE_INFO* pDeviceInfo) {
  const auto& devices = probe::PROBE_Devices();
  // Index -1 asks for the number of devices and needs no structure, so it is answered before the
  // null check.
  if (DeviceIndex == -1) return static_cast<int>(devices.size());
  if (!pDeviceInfo || DeviceIndex < 0 || static_cast<size_t>(DeviceIndex) >= devices.size()) return -1;
  const probe::DEVICE_DESC& d = devices[static_cast<size_t>(DeviceIndex)];
  VEZOVUZE_DEVICE_INFO info{};
  // The structure is copied back over the caller's at the end, so the caller's size is carried
  // along to survive that.
  info.SizeOfStruct = pDeviceInfo->SizeOfStruct;
  info.sName = d.name;
  info.sManu = d.manufacturer;
  info.Core = d.core;
  info.NominalHz = d.nominalHz;
  info.ResetAddr = d.resetAddr;
  // Areas beyond the 32 that the array holds are skipped and do not count in FlashSize, which is
  // the sum of the listed areas. Two areas of 0x10000 and 0x8000 give 0x18000; the RAM loop works
  // the same way.
  for (size_t i = 0; i < d.flash.size() && i < 32; ++i) {
    info.aFlashArea[i] = {d.flash[i].addr, d.flash[i].size};
    info.FlashSize += d.flash[i].size;
  }
  for (size_t i = 0; i < d.ram.size() && i < 32; ++i) {
    info.aRAMArea[i] = {d.ram[i].addr, d.ram[i].size};
    info.RAMSize += d.ram[i].size;
  }
  info.FlashAddr = d.flash.empty() ? 0 : d.flash[0].addr;
  info.RAMAddr = d.ram.empty() ? 0 : d.ram[0].addr;
  // The caller sets SizeOfStruct before the call, and no more than that is written, so a caller
  // built with a shorter structure keeps the memory behind it intact: 560 copies everything before
  // Core. 0 means the full 2400 bytes, and larger values are cut to that.
  size_t size = pDeviceInfo->SizeOfStruct ? std::min<size_t>(pDeviceInfo->SizeOfStruct, sizeof(info)) : sizeof(info);
  std::memcpy(pDeviceInfo, &info, size);
  return 0;
}

void VEZOVUZE_Core2CoreName(VZ_U32 Core, char* sBuffer, unsigned BufferSize) {
  CopyText(probe::PROBE_CoreName(Core), sBuffer, BufferSize);
}

int TRILO_GetMemZones(TRILO_MEM_ZONE_INFO* paZoneInfo, int MaxNumZones) {
  CProbeCall call;
  if (!call->Target()) return 0;
  // The one zone exists whenever there is a target. The count 1 comes back even with a null array,
  // so a caller can ask first and allocate afterwards.
  if (paZoneInfo && MaxNumZones > 0) {
    paZoneInfo[0] = TRILO_MEM_ZONE_INFO{"Default", "Normal address space", 0, {}};
  }
  return 1;
}

// The caller has to cast the pointer back to a function that takes nothing and returns int before
// calling it. An unknown index gives null, which must be tested for first.
void* TRILO_GetpFunc(int FuncIndex) {
  switch (FuncIndex) {
    case TRILO_PFUNC_GET_ENDIAN: return reinterpret_cast<void*>(&GetEndianFn);
    case TRILO_PFUNC_GET_BMA_CAP: return reinterpret_cast<void*>(&GetBmaCapFn);
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Run control

char VEZOVUZE_Halt(void) {
  CProbeCall call;
  auto* t = call->Target();
  return (t && t->Halt() == 0) ? 0 : 1;
}

// Both arguments are ignored. There is no result, so a missing target or a failed start shows only
// when the caller asks VEZOVUZE_IsHalted.
void VEZOVUZE_GoEx(VZ_U32, VZ_U32) {
  CProbeCall call;
  if (auto* t = call->Target()) t->Go();
}

int VEZOVUZE_Step(void) {
  CProbeCall call;
  auto* t = call->Target();
  // Only a target known to be halted is stepped: IsHalted is compared with 1 because every other
  // value, not just 0, must refuse the step.
  return (t && t->IsHalted() == 1 && t->Step() == 0) ? 0 : 1;
}

int VEZOVUZE_IsHalted(void) { return CProbeCall()->IsHalted(); }

void VEZOVUZE_SetHaltNotification(VEZOVUZE_HALT_NOTIFY* pfNotify, void* pContext) {
  probe::CProbeLibrary::Instance().SetHaltNotification(pfNotify, pContext);
}
// Accepted without effect, as is the delay: whether a halt is asked for after the reset depends on
// which of the two reset functions below is called.
void VEZOVUZE_SetResetType(int) {}
void VEZOVUZE_SetResetDelay(int) {}
int VEZOVUZE_Reset(void) { return CProbeCall()->Reset(true); }
void VEZOVUZE_ResetNoHalt(void) { CProbeCall()->Reset(false); }

VZ_U64 VEZOVUZE_GetCycleCount(void) {
  CProbeCall call;
  return call->Target() ? call->Target()->CycleCount() : 0;
}

VZ_U32 VEZOVUZE_GetCoreClock(void) {
  CProbeCall call;
  return call->Target() ? call->Target()->CoreClock() : 0;
}

// ---------------------------------------------------------------------------
// Registers

int VEZOVUZE_ReadRegs_64(const VZ_U32* paRegIndex, VZ_U64* paData, VZ_U8* paStatus, VZ_U32 NumRegs) {
  return CProbeCall()->ReadRegs(paRegIndex, paData, paStatus, NumRegs);
}

int VEZOVUZE_WriteRegs_64(const VZ_U32* paRegIndex, const VZ_U64* paData, VZ_U8* paStatus, VZ_U32 NumRegs) {
  return CProbeCall()->WriteRegs(paRegIndex, paData, paStatus, NumRegs);
}

VZ_U32 VEZOVUZE_ReadReg(VZ_U32 RegIndex) {
  // Starts at 0 because the result of ReadRegs is dropped: a read that stores nothing returns 0.
  // Only the low 32 bits come back, so 0x100000005 reads as 5; VEZOVUZE_ReadRegs_64 hands over the
  // 64-bit value.
  VZ_U64 value = 0;
  CProbeCall()->ReadRegs(&RegIndex, &value, nullptr, 1);
  return static_cast<VZ_U32>(value);
}

char VEZOVUZE_WriteReg(VZ_U32 RegIndex, VZ_U32 Data) {
  VZ_U64 value = Data;
  return CProbeCall()->WriteRegs(&RegIndex, &value, nullptr, 1) == 0 ? 0 : 1;
}

int VEZOVUZE_GetRegisterList(VZ_U32* paList, int MaxNumItems) {
  CProbeCall call;
  auto* t = call->Target();
  if (!t || !paList) return 0;
  // The list is simply the indexes from 0 upwards: 17 registers and room for 10 give 0 to 9 and
  // return 10.
  int n = std::min(t->NumRegs(), MaxNumItems);
  for (int i = 0; i < n; ++i) paList[i] = static_cast<VZ_U32>(i);
  return n;
}

const char* VEZOVUZE_GetRegisterName(VZ_U32 RegIndex) {
  CProbeCall call;
  auto* t = call->Target();
  // The text is not copied here; the pointer comes straight from the backend. Without a target it
  // is an empty string and not null.
  return t ? t->RegName(RegIndex) : "";
}

// ---------------------------------------------------------------------------
// Breakpoints and data events

int TRILO_SetBPEx_64(VZ_U64 Addr, VZ_U32 Mode) { return CProbeCall()->SetBreakpoint(Addr, Mode); }
int VEZOVUZE_FindBP(VZ_U32 Addr) { return CProbeCall()->FindBreakpoint(Addr); }
int VEZOVUZE_ClrBPEx(int BPHandle) { return CProbeCall()->ClearBreakpoint(static_cast<VZ_U32>(BPHandle)); }
int VEZOVUZE_GetBPInfoEx(int iBP, VEZOVUZE_BREAKPOINT_INFO* pInfo) {
  return CProbeCall()->GetBreakpointInfo(iBP, pInfo);
}
int VEZOVUZE_SetDataEvent(VEZOVUZE_DATA_EVENT* pEvent, VZ_U32* pHandle) {
  return CProbeCall()->SetDataEvent(pEvent, pHandle);
}
int VEZOVUZE_ClrDataEvent(VZ_U32 Handle) { return CProbeCall()->ClearDataEvent(Handle); }
int VEZOVUZE_GetWPInfoEx(int iWP, VEZOVUZE_WP_INFO* pInfo) { return CProbeCall()->GetDataEventInfo(iWP, pInfo); }

// ---------------------------------------------------------------------------
// Memory

int VEZOVUZE_ReadMemU8(VZ_U32 Addr, VZ_U32 N, VZ_U8* p, VZ_U8* s) { return CProbeCall()->ReadItems(Addr, N, 1, p, s, nullptr); }
// The item reads share ReadItems and differ in address width, item size in bytes and zone. The
// destination must hold the number of items asked for, not that number of bytes: 3 items of 2
// bytes fill 6 bytes. A null zone means that the caller named none.
int VEZOVUZE_ReadMemU16(VZ_U32 Addr, VZ_U32 N, VZ_U16* p, VZ_U8* s) { return CProbeCall()->ReadItems(Addr, N, 2, p, s, nullptr); }
int VEZOVUZE_ReadMemU32(VZ_U32 Addr, VZ_U32 N, VZ_U32* p, VZ_U8* s) { return CProbeCall()->ReadItems(Addr, N, 4, p, s, nullptr); }
int VEZOVUZE_ReadMemU64(VZ_U32 Addr, VZ_U32 N, VZ_U64* p, VZ_U8* s) { return CProbeCall()->ReadItems(Addr, N, 8, p, s, nullptr); }
int VEZOVUZE_ReadMemU8_64(VZ_U64 Addr, VZ_U32 N, VZ_U8* p, VZ_U8* s) { return CProbeCall()->ReadItems(Addr, N, 1, p, s, nullptr); }
int VEZOVUZE_ReadMemU16_64(VZ_U64 Addr, VZ_U32 N, VZ_U16* p, VZ_U8* s) { return CProbeCall()->ReadItems(Addr, N, 2, p, s, nullptr); }
int VEZOVUZE_ReadMemU32_64(VZ_U64 Addr, VZ_U32 N, VZ_U32* p, VZ_U8* s) { return CProbeCall()->ReadItems(Addr, N, 4, p, s, nullptr); }
int VEZOVUZE_ReadMemU64_64(VZ_U64 Addr, VZ_U32 N, VZ_U64* p, VZ_U8* s) { return CProbeCall()->ReadItems(Addr, N, 8, p, s, nullptr); }
int VEZOVUZE_ReadMemZonedU16(VZ_U64 Addr, VZ_U32 N, VZ_U16* p, VZ_U8* s, const char* z) { return CProbeCall()->ReadItems(Addr, N, 2, p, s, z); }
int VEZOVUZE_ReadMemZonedU32(VZ_U64 Addr, VZ_U32 N, VZ_U32* p, VZ_U8* s, const char* z) { return CProbeCall()->ReadItems(Addr, N, 4, p, s, z); }
int VEZOVUZE_ReadMemEx(VZ_U32 Addr, VZ_U32 N, void* p, VZ_U32 AW) { return CProbeCall()->ReadBlock(Addr, N, p, AW, nullptr); }
int VEZOVUZE_ReadMemEx_64(VZ_U64 Addr, VZ_U32 N, void* p, VZ_U32 AW) { return CProbeCall()->ReadBlock(Addr, N, p, AW, nullptr); }
int VEZOVUZE_ReadMemZonedEx(VZ_U64 Addr, VZ_U32 N, void* p, VZ_U32 AW, const char* z) { return CProbeCall()->ReadBlock(Addr, N, p, AW, z); }

int VEZOVUZE_ReadU32(VZ_U32 Addr, VZ_U32* pData) {
  // ReadItems returns the number of items read, so exactly 1 is success; 0 and error values alike
  // become -1.
  return CProbeCall()->ReadItems(Addr, 1, 4, pData, nullptr, nullptr) == 1 ? 0 : -1;
}

// The value is widened to the common parameter of WriteItem, so the size argument alone tells how
// many bytes are meant and has to match the data type in the signature.
int VEZOVUZE_WriteU8(VZ_U32 Addr, VZ_U8 Data) { return CProbeCall()->WriteItem(Addr, 1, Data, nullptr); }
int VEZOVUZE_WriteU16(VZ_U32 Addr, VZ_U16 Data) { return CProbeCall()->WriteItem(Addr, 2, Data, nullptr); }
int VEZOVUZE_WriteU32(VZ_U32 Addr, VZ_U32 Data) { return CProbeCall()->WriteItem(Addr, 4, Data, nullptr); }
int VEZOVUZE_WriteU64(VZ_U32 Addr, VZ_U64 Data) { return CProbeCall()->WriteItem(Addr, 8, Data, nullptr); }
int VEZOVUZE_WriteU8_64(VZ_U64 Addr, VZ_U8 Data) { return CProbeCall()->WriteItem(Addr, 1, Data, nullptr); }
int VEZOVUZE_WriteU16_64(VZ_U64 Addr, VZ_U16 Data) { return CProbeCall()->WriteItem(Addr, 2, Data, nullptr); }
int VEZOVUZE_WriteU32_64(VZ_U64 Addr, VZ_U32 Data) { return CProbeCall()->WriteItem(Addr, 4, Data, nullptr); }
int VEZOVUZE_WriteU64_64(VZ_U64 Addr, VZ_U64 Data) { return CProbeCall()->WriteItem(Addr, 8, Data, nullptr); }
int VEZOVUZE_WriteZonedU16(VZ_U64 Addr, VZ_U16 Data, const char* z) { return CProbeCall()->WriteItem(Addr, 2, Data, z); }
int VEZOVUZE_WriteZonedU32(VZ_U64 Addr, VZ_U32 Data, const char* z) { return CProbeCall()->WriteItem(Addr, 4, Data, z); }
int VEZOVUZE_WriteMemEx(VZ_U32 Addr, VZ_U32 N, const void* p, VZ_U32 AW) { return CProbeCall()->WriteBlock(Addr, N, p, AW, nullptr); }
int VEZOVUZE_WriteMemEx_64(VZ_U64 Addr, VZ_U32 N, const void* p, VZ_U32 AW) { return CProbeCall()->WriteBlock(Addr, N, p, AW, nullptr); }
int VEZOVUZE_WriteMemZonedEx(VZ_U64 Addr, VZ_U32 N, const void* p, VZ_U32 AW, const char* z) { return CProbeCall()->WriteBlock(Addr, N, p, AW, z); }

// The argument is ignored. VEZOVUZE_EndDownload has to follow, since a backend may hold flash
// writes back while a download is open.
int VEZOVUZE_BeginDownload(VZ_U32) { return CProbeCall()->BeginDownload(); }
int VEZOVUZE_EndDownload(void) { return CProbeCall()->EndDownload(); }

// The recording features (SWO, trace, sampling, power trace, ZYM) are in ProbeRecording.cpp.

int VEZOVUZE_MeasureCPUSpeedEx(VZ_U32, int, int) {
  CProbeCall call;
  auto* t = call->Target();
  // Nothing is timed: the clock that the target reports is returned, and only while it is halted.
  // A clock of 0 counts as unknown and gives -1, as do a running core and a missing target.
  if (!t || t->IsHalted() != 1 || t->CoreClock() == 0) return -1;
  return static_cast<int>(t->CoreClock());
}

// ---------------------------------------------------------------------------

void VEZOVUZE_EMU_TestDropConnection(void) { CProbeCall()->DropConnection(); }

}  // extern "C"
