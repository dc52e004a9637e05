/*
 * Wraps the asynchronous device in simple calls for tests. Requests are posted to the device, a
 * listener counts the completions, and PumpUntil delivers events until the awaited count or state
 * is reached. Connect and Disconnect wait for their outcome, whereas the Post functions return
 * once the job is posted, so their callers have to let events be delivered themselves.
 */
#include "EmulatedDevice.h"

#include "platform/probe/ProbeApi.h"
#include "target/ConnectionConfig.h"
#include "target/Device.h"
#include "target/DeviceEventListener.h"
#include "target/DeviceEvents.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstring>
#include <functional>

namespace EmulatedDevice {

namespace {

class CListener : public CDeviceEventListener {
public:
  void OnDeviceConnectDone(CONNECT_MODES) override { Connected++; }
  void OnDeviceConnectFailed(CONNECT_MODES) override { Failed++; }
  void OnDeviceSetConfigParamDone(int, int) override { ConfigDone++; }
  void OnDeviceSetConfigParamStrDone(int, const char*) override { ConfigDone++; }
  void OnDeviceDisconnectDone() override { Disconnected++; }
  void OnDeviceWriteMemDone(U64, U32, U8*) override { Writes++; }
  int Connected = 0, Failed = 0, ConfigDone = 0, Disconnected = 0, Writes = 0;
};

// Created on first use and kept until the program ends, so its counters run on across connections
// unless they are reset.
CListener& Listener() {
  static CListener s_Listener;
  return s_Listener;
}

// Delivers device and Qt events until Done holds, and gives up after 5 seconds. Done is checked
// first, so a condition that already holds returns at once.
bool PumpUntil(const std::function<bool()>& Done) {
  QElapsedTimer Timer;
  Timer.start();
  while (!Done()) {
    if (Timer.elapsed() > 5000) {
      return false;
    }
    DEVEVT_Drain(1000);
    QCoreApplication::processEvents();
    QThread::msleep(1);
  }
  return true;
}

}  // namespace

bool Connect() {
  CDevice* pDevice = CDevice::GetInstance();
  CListener& L = Listener();
  // Reset before posting, so that completions of an earlier connection cannot end the wait. Both
  // parameters count into the same field, hence the 2.
  L.ConfigDone = 0;
  if (pDevice->SetConfigParamStrAsync(DCP_DEVICE_NAME, "LM3S6965") != 0 ||
      pDevice->SetConfigParamAsync(DCP_TARGET_IF, VEZOVUZE_TIF_SWD) != 0 ||
      !PumpUntil([&] { return L.ConfigDone >= 2; })) {
    return false;
  }
  L.Connected = L.Failed = 0;
  // Waits for either outcome, so a refused connection is reported at once and not after the
  // timeout.
  return pDevice->ConnectAsync(CM_ATTACH_HALT) == 0 && PumpUntil([&] { return L.Connected + L.Failed > 0; }) &&
         L.Connected == 1;
}

void Disconnect() {
  CDevice* pDevice = CDevice::GetInstance();
  if (pDevice->IsConnected()) {
    pDevice->DisconnectAsync();
    PumpUntil([&] { return !pDevice->IsConnected(); });
  }
  pDevice->CancelAllJobs();
  DEVEVT_Drain(1000);
}

bool IsHalted() { return CDevice::GetInstance()->IsHaltedPublished(); }

int PostWrite32(U64 Addr, U32 Value) {
  U8 aData[4];
  std::memcpy(aData, &Value, 4);
  return CDevice::GetInstance()->WriteMemAsync(Addr, 4, aData, 0, AW_ANY, 0, nullptr);
}

// The wider signed result keeps -1 apart from every 32-bit value: 0xFFFFFFFF comes back as
// 4294967295.
I64 ReadSync32(U64 Addr) {
  U32 Value = 0;
  if (CDevice::GetInstance()->ReadMemSync(Addr, nullptr, 4, AW_ANY, 0, reinterpret_cast<U8*>(&Value), nullptr) < 0) {
    return -1;
  }
  return Value;
}
int PostHalt() { return CDevice::GetInstance()->HaltAsync(); }
int PostContinue() { return CDevice::GetInstance()->ContinueAsync(GO_USER); }
int CountWritesDone() { return Listener().Writes; }

}  // namespace EmulatedDevice
