// The device object as the script commands see it.

#include "commands/ScriptWaits.h"

#include "base/Log.h"
#include "target/Device.h"
#include "target/DeviceEvents.h"
#include "target/DeviceTypes.h"

namespace WexAPI {

namespace {

// Forwards the script layer's questions to the one CDevice instance and converts between the two
// event structures. It keeps no state and fetches the instance on each call.
class CDeviceObjectAdapter : public IScriptDevice {
public:
  // Turns false as soon as the thread is asked to stop, even while it still runs.
  bool IsThreadRunning() const override {
    const CDevice* pDevice = CDevice::GetInstance();
    return pDevice->isRunning() && !pDevice->IsStopping();
  }
  bool IsConnected() const override { return CDevice::GetInstance()->IsConnected(); }
  bool IsHalted() const override { return CDevice::GetInstance()->IsHaltedPublished(); }
  bool IsSessionStarted() const override { return CDevice::GetInstance()->IsSessionStarted(); }
  bool IsResetSettled() const override { return CDevice::GetInstance()->IsStartStateReached(); }
  bool IsRunControlJobQueued(int JobType) const override {
    return CDevice::GetInstance()->IsRunControlJobQueued(JobType);
  }
  I64 WaitForJobOfType(int JobType, bool DoProcessEvents, int TimeoutMs) override {
    return CDevice::GetInstance()->WaitForJobOfType(JobType, DoProcessEvents, TimeoutMs);
  }
  SCRIPT_DEVICE_EVENT PopEvent() override {
    DEVICE_EVENT Event{};
    DEVEVT_Pop(&Event);
    SCRIPT_DEVICE_EVENT Out;
    Out.Kind = Event.Kind;
    Out.Arg0 = Event.a;
    Out.Arg1 = Event.b;
    // For a finished job, the first argument is the address of its record; zero means there is
    // none to read.
    if (Event.Kind == DEVEVT_JOB_DONE && Event.a != 0) {
      // The sequence number is read before delivery releases the job record.
      Out.JobSeq = I64(reinterpret_cast<const DEVICE_JOB*>(Event.a)->SeqNo);
    }
    return Out;
  }
  // Rebuilds the raw event from the kind and both arguments. JobSeq stays behind, as it serves
  // only the script side.
  void DispatchEvent(const SCRIPT_DEVICE_EVENT& Event) override {
    DEVICE_EVENT Raw{};
    Raw.Kind = Event.Kind;
    Raw.a = Event.Arg0;
    Raw.b = Event.Arg1;
    DEVEVT_DispatchEvent(&Raw);
  }
  // Refuses without a message when the device thread is not running. Otherwise only a connected,
  // running target without background memory access is refused, with a warning.
  bool CheckTargetMemAccess() override {
    CDevice* pDevice = CDevice::GetInstance();
    if (!IsThreadRunning()) {
      return false;
    }
    if (!pDevice->IsConnected() || pDevice->IsHaltedPublished() || pDevice->HasBMACapability()) {
      return true;
    }
    LogWarning(QStringLiteral("Invalid command usage: cannot access target memory: target not halted and background "
                              "memory access not supported"));
    return false;
  }
  // The cores served so far (Cortex-M, RV32) have 4-byte addresses.
  int GetAddressSize() const override { return 4; }
};

}  // namespace

// The adapter is static because its address is handed over and must outlive this call.
void SCRIPT_UseDeviceObject() {
  static CDeviceObjectAdapter s_Adapter;
  SCRIPT_SetDevice(&s_Adapter);
}

}  // namespace WexAPI
