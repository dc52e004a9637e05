#pragma once
// Texts of the probe identification and the keywords of probe commands.

// The keyword of a probe command by index (0 "SetZYMAddr" to 10
// "SupplyPower"); "" for any other index.
const char* DEVICE_GetProbeCommandName(int Index);
// The library version as text: 62101 gives "6.21a", 60800 "6.08".
void DEVICE_FormatLibVersion(int Version, char* acBuf, int BufSize);
