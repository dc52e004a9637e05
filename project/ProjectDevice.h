#pragma once
// The device's connection configuration as the project reads it. Kept apart from the
// project's other modules so that the device types and the action registry's breakpoint
// states never meet in one translation unit.

#include <QString>

#include "base/Types.h"

struct PROJECT_DEVICE_CONFIG {
  QString sDeviceName;
  I32 HostIF = 0;    // 1 USB, 2 IP
  I32 TargetIF = 0;  // 0 JTAG, 1 SWD, 3 FINE, 7 cJTAG
  U32 Speed = 0;     // 0 automatic, 0xFFFF adaptive, else a frequency
  I32 DeviceIndex = 0;
  I32 Endian = 0;    // 1 big endian
};

PROJECT_DEVICE_CONFIG PROJECT_GetDeviceConfig();
