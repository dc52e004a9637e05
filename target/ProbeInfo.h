#pragma once
// Texts of the probe identification and the keywords of probe commands.

// The keyword of a probe command by index (0 "SetZYMAddr" to 10
// "SupplyPower"); "" for any other index.
const char* DEVICE_GetProbeCommandName(int Index);
// The library version as text: 62101 gives "6.21a", 60800 "6.08".
void DEVICE_FormatLibVersion(int Version, char* acBuf, int BufSize);

#include <QString>

#include "base/Types.h"
#include "platform/probe/ProbeApi.h"

// One probe of the probe library's list.
typedef VEZOVUZE_EMU_CONNECT_INFO PROBE_LIST_ENTRY;

// The address by which a probe listed on TCP/IP is reached, as the host name of the
// connection takes it: the IPv4 address, followed by ":" and the port for a GDB server
// on another port than the default one (a probe has no port).
QString DEVICE_GetProbeAddressText(const PROBE_LIST_ENTRY& Entry);

// Fills product name, firmware text and hardware version of the listed USB
// probes by opening each briefly; 0 (and nothing filled) while a probe is
// open, else the count. Runs on the calling thread. Listing is no connection:
// what the probe library reports meanwhile is not passed on.
I32 DEVICE_ReadProbeInfos(PROBE_LIST_ENTRY* paProbes, I32 Cnt);
// Whether the calling thread is inside DEVICE_ReadProbeInfos.
bool DEVICE_IsReadingProbeInfos();
// The core id of a named device, without changing the device object; 0 or
// -1 (no name: "Invalid device name supplied to function GetDeviceInfo.").
int GetDeviceInfo(const char* sDeviceName, U32* pCoreId);
// Whether the trace sample-adjust values of the used trace lines are all at
// their default 2000 for the configured trace port width.
bool DEVICE_IsTraceSampleAdjustDefault();
