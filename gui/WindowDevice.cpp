/*
 * Gives the debug windows one read-only view of the device. WINDOW_GetDevice returns the source
 * set by WINDOW_SetDevice, or else a built-in one that forwards to the CDevice singleton and the
 * core layer.
 */
#include "gui/WindowDevice.h"

#include "target/CoreLayer.h"
#include "target/Device.h"

namespace {

// The process-wide device, read without a job and without lock.
class CDeviceState : public IWindowDevice {
public:
  bool IsConnected() const override { return CDevice::GetInstance()->IsConnected(); }
  bool IsHalted() const override { return CDevice::GetInstance()->IsHaltedPublished(); }
  U64 GetPC() const override { return CDevice::GetInstance()->GetPC(); }
  U8 GetPCStatus() const override { return CDevice::GetInstance()->GetPCStatus(); }
  U32 GetInstAlignment() const override { return CORE_GetInstAlign(); }
};

const IWindowDevice*& RegisteredDevice() {
  static const IWindowDevice* s_pDevice = nullptr;
  return s_pDevice;
}

}  // namespace

void WINDOW_SetDevice(const IWindowDevice* pDevice) { RegisteredDevice() = pDevice; }

const IWindowDevice& WINDOW_GetDevice() {
  static const CDeviceState s_Device;
  const IWindowDevice* pDevice = RegisteredDevice();
  // Chosen anew on each call, so a registered source must stay alive until it is replaced.
  return pDevice ? *pDevice : s_Device;
}
