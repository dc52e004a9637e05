#include "gui/WindowDevice.h"

namespace {

// The device before one is registered: no connection, no valid PC.
class CNoDevice : public IWindowDevice {
public:
  bool IsConnected() const override { return false; }
  bool IsHalted() const override { return false; }
  U64 GetPC() const override { return ~U64(0); }
  U8 GetPCStatus() const override { return 1; }
  U32 GetInstAlignment() const override { return 2; }
};

const IWindowDevice*& RegisteredDevice() {
  static const IWindowDevice* s_pDevice = nullptr;
  return s_pDevice;
}

}  // namespace

void WINDOW_SetDevice(const IWindowDevice* pDevice) { RegisteredDevice() = pDevice; }

const IWindowDevice& WINDOW_GetDevice() {
  static const CNoDevice s_NoDevice;
  const IWindowDevice* pDevice = RegisteredDevice();
  return pDevice ? *pDevice : s_NoDevice;
}
