/*
 * Copies the device singleton's current settings into a separate value, so a caller's result does
 * not follow later changes and must be fetched again.
 */
#include "project/ProjectDevice.h"

#include "target/Device.h"

PROJECT_DEVICE_CONFIG PROJECT_GetDeviceConfig() {
  const DEV_CONFIG& Config = CDevice::GetInstance()->GetConfig();
  PROJECT_DEVICE_CONFIG Result;
  Result.sDeviceName = QString::fromUtf8(Config.acDeviceName);
  Result.HostIF = Config.HostIF;
  Result.TargetIF = Config.TargetIF;
  Result.Speed = Config.Speed;
  Result.DeviceIndex = Config.DeviceIndex;
  Result.Endian = Config.Endian;
  return Result;
}
