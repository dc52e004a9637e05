#pragma once
// What script commands need of the device, and the waits and memory access built on
// it. Most target actions only post a job to the device thread; a project script that
// steps and then reads a register must find the step done, so the script bindings wait
// after such actions until the job is done and its completion has been delivered.
//
// The device side registers its object through SCRIPT_SetDevice at start-up; without
// one the device thread counts as not running.

#include "base/Types.h"
#include "target/DeviceTypes.h"

#include <QString>
#include <QStringList>

namespace WexAPI {

// One device-to-GUI event as the waits see it: kind 0 for none, 2 for a finished job
// (JobSeq its sequence number).
struct SCRIPT_DEVICE_EVENT {
  I32 Kind = 0;
  I64 JobSeq = -1;
  U64 Arg0 = 0;
  U64 Arg1 = 0;
};

class IScriptDevice {
public:
  virtual ~IScriptDevice() = default;
  virtual bool IsThreadRunning() const = 0;
  virtual bool IsConnected() const = 0;
  virtual bool IsHalted() const = 0;
  virtual bool IsSessionStarted() const = 0;
  virtual bool IsResetSettled() const = 0;
  virtual bool IsRunControlJobQueued(int JobType) const = 0;
  // 1 at once when no job of the type is queued; else the sequence number of the oldest
  // once it is done, or -1 after the time-out (-1: the type's default) or without thread.
  virtual I64 WaitForJobOfType(int JobType, bool DoProcessEvents, int TimeoutMs) = 0;
  // The oldest pending device event (kind 0 when none), and its delivery on this thread.
  virtual SCRIPT_DEVICE_EVENT PopEvent() = 0;
  virtual void DispatchEvent(const SCRIPT_DEVICE_EVENT& Event) = 0;
  // Whether target memory may be accessed now; logs why not.
  virtual bool CheckTargetMemAccess() = 0;
  // The target's address size in bytes.
  virtual int GetAddressSize() const = 0;
};

void SCRIPT_SetDevice(IScriptDevice* pDevice);
IScriptDevice* SCRIPT_GetDevice();
// Registers the process-wide device object (CDevice) as the device of the waits.
void SCRIPT_UseDeviceObject();

// Limits of the waits in milliseconds (session start 120 s, reset 60 s, halt 100 ms).
struct WAIT_LIMITS {
  int SessionStartMs = 120000;
  int ResetMs = 60000;
  int HaltMs = 100;
};
void SetWaitLimits(const WAIT_LIMITS& Limits);

// Waits for the oldest queued job of the type, then delivers pending device events up
// to that job's completion (at most 100).
I64 WaitForJob(int JobType, bool DoProcessEvents);
// True when the target is halted or not connected within the halt limit.
bool WaitForHalt();
// 0 once the session has started and no connect job is queued; -1 after the limit or
// when the device thread is not running.
int WaitForSessionStart();
// The wait of Debug.Reset after its action: the action's result once the reset has
// settled, -1 after the limit or when the device thread is not running.
int WaitForResetSettled(I64 ActionResult);

// Typed read and write of 1, 2, 4 or 8 bytes and the block read.
I64 TargetReadUInt(U64 Addr, U8 NumBytes, bool NoEcho);
int TargetWriteUInt(U64 Addr, U8 NumBytes, U64 Value);
int TargetReadMemory(U64 Addr, U32 NumBytes, U8* pDest, bool NoEcho);

// Performs an action with its argument texts (none: the action keeps its list) and
// gives its recorded result, or -1 when it could not be triggered.
I64 Perform(int Id, const QStringList& Texts);

// Address text: "0x" and twice the address size in upper-case digits.
QString FormatAddress(U64 Addr);
// Hex text: "0x" and the digits the value needs.
QString FormatHex(U64 Value);

}  // namespace WexAPI
