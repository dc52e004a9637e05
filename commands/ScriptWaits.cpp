/*
 * Carries out script actions and holds the script back until their effect has arrived. Perform
 * runs an action by id and returns its recorded result; the memory accesses format their
 * arguments, go through it and then call WaitForJob for the matching job type. The other waits
 * poll the device against a time limit. All share one device pointer and one set of limits, so a
 * device has to be set before the typed accesses can do more than return -1.
 */
#include "commands/ScriptWaits.h"

#include "base/NumberFormat.h"
#include "commands/ActionRegistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QtGlobal>

#include <cstring>

namespace WexAPI {

namespace {

constexpr int MAX_EVENTS_PER_WAIT = 100;
constexpr int ID_WRITE_U64 = 203;
constexpr int ID_READ_U64 = 207;
constexpr int ID_READ_MEMORY = 211;

IScriptDevice*& Device() {
  static IScriptDevice* s_pDevice = nullptr;
  return s_pDevice;
}

WAIT_LIMITS& Limits() {
  static WAIT_LIMITS s_Limits;
  return s_Limits;
}

bool IsThreadRunning() { return Device() != nullptr && Device()->IsThreadRunning(); }

void PauseWithoutUserInput() {
  // User input stays queued meanwhile, while timers and queued signals still run. The call returns
  // at once when nothing is pending, so the yield gives other threads a turn.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
  QThread::yieldCurrentThread();
}

// Action of a typed access: the four IDs run from 8 bytes down to 1 byte.
int TypedActionId(int FirstId, U8 NumBytes) {
  switch (NumBytes) {
    // Reading 2 bytes gives 207 + 2 = 209; a size such as 3 gives -1, which callers must test
    // before Perform.
    case 8: return FirstId;
    case 4: return FirstId + 1;
    case 2: return FirstId + 2;
    case 1: return FirstId + 3;
    default: return -1;
  }
}

bool CheckMemAccess() { return Device() != nullptr && Device()->CheckTargetMemAccess(); }

}  // namespace

void SCRIPT_SetDevice(IScriptDevice* pDevice) { Device() = pDevice; }
IScriptDevice* SCRIPT_GetDevice() { return Device(); }
void SetWaitLimits(const WAIT_LIMITS& NewLimits) { Limits() = NewLimits; }

I64 Perform(int Id, const QStringList& Texts) {
  if (!Texts.isEmpty()) {
    ACTION_SetArgs(Id, Texts);
  }
  return ACTION_Trigger(Id) == -1 ? -1 : ACTION_GetResult(Id);
}

QString FormatAddress(U64 Addr) {
  // A 4-byte target gives 8 digits, so 0x1000 becomes 0x00001000; no device or a size of 0 also
  // counts as 4 bytes.
  const int Size = Device() != nullptr ? Device()->GetAddressSize() : 4;
  return TEXT_FormatHex(Addr, 2 * (Size > 0 ? Size : 4), true);
}

QString FormatHex(U64 Value) { return TEXT_FormatHex(Value, 0, true); }

I64 WaitForJob(int JobType, bool DoProcessEvents) {
  IScriptDevice* pDevice = Device();
  if (pDevice == nullptr) {
    return -1;
  }
  const I64 Seq = pDevice->WaitForJobOfType(JobType, DoProcessEvents, -1);
  // Runs even when Seq is -1 after a time-out, so pending events are still delivered; the bound
  // ends the loop if deliveries keep adding new ones.
  for (int i = 0; i < MAX_EVENTS_PER_WAIT; i++) {
    const SCRIPT_DEVICE_EVENT Event = pDevice->PopEvent();
    if (Event.Kind == 0) {
      break;
    }
    const I64 DoneSeq = (Event.Kind == 2) ? Event.JobSeq : -1;
    pDevice->DispatchEvent(Event);
    // Other kinds of event carry DoneSeq -1, which must not match a Seq of -1.
    if (DoneSeq >= 0 && DoneSeq == Seq) {
      break;
    }
  }
  return Seq;
}

bool WaitForHalt() {
  QElapsedTimer Timer;
  Timer.start();
  for (;;) {
    IScriptDevice* pDevice = Device();
    if (pDevice == nullptr || !pDevice->IsConnected() || pDevice->IsHalted()) {
      return true;
    }
    QThread::msleep(1);
    if (Timer.elapsed() > Limits().HaltMs) {
      return false;
    }
  }
}

int WaitForSessionStart() {
  QElapsedTimer Timer;
  Timer.start();
  for (;;) {
    IScriptDevice* pDevice = Device();
    // Covers a null device too, so pDevice can be used below.
    if (!IsThreadRunning()) {
      return -1;  // without a device thread the session cannot start
    }
    if (pDevice->IsSessionStarted() && !pDevice->IsRunControlJobQueued(JT_CONNECT)) {
      return 0;
    }
    if (Timer.elapsed() > Limits().SessionStartMs) {
      return -1;
    }
    PauseWithoutUserInput();
  }
}

int WaitForResetSettled(I64 ActionResult) {
  QElapsedTimer Timer;
  Timer.start();
  for (;;) {
    // Tested ahead of the limit, so a reset that has already settled succeeds even with a limit of
    // 0.
    if (Device() != nullptr && Device()->IsResetSettled()) {
      return int(I32(ActionResult));
    }
    if (Timer.elapsed() >= Limits().ResetMs || !IsThreadRunning()) {
      return -1;
    }
    PauseWithoutUserInput();
  }
}

I64 TargetReadUInt(U64 Addr, U8 NumBytes, bool NoEcho) {
  if (!CheckMemAccess()) {
    return -1;
  }
  const int Id = TypedActionId(ID_READ_U64, NumBytes);
  if (Id < 0) {
    qWarning("Unsupported read size");
    return -1;
  }
  const I64 Result = Perform(Id, {FormatAddress(Addr), NoEcho ? QStringLiteral("true") : QStringLiteral("false")});
  if (Result != -1) {
    WaitForJob(JT_READ_MEM, false);
  }
  return Result;
}

int TargetWriteUInt(U64 Addr, U8 NumBytes, U64 Value) {
  if (!CheckMemAccess()) {
    return -1;
  }
  const int Id = TypedActionId(ID_WRITE_U64, NumBytes);
  if (Id < 0) {
    qWarning("Unsupported write size");
    return -1;
  }
  const int Result = int(I32(Perform(Id, {FormatAddress(Addr), FormatHex(Value)})));
  if (Result >= 0) {
    // A type with no queued job does not block, so the second wait is harmless when no such job
    // was posted.
    WaitForJob(JT_WRITE_MEM, false);
    WaitForJob(JT_END_DOWNLOAD, false);
  }
  return Result;
}

int TargetReadMemory(U64 Addr, U32 NumBytes, U8* pDest, bool NoEcho) {
  const I32 Result = I32(Perform(ID_READ_MEMORY, {FormatHex(Addr), FormatHex(NumBytes),
                                                  NoEcho ? QStringLiteral("true") : QStringLiteral("false")}));
  // A short count is a failure: 12 bytes for a request of 16 returns -1 and leaves pDest
  // untouched.
  if (Result != I32(NumBytes)) {
    return -1;
  }
  // The bytes are taken before the wait: the device events it delivers may run other
  // reads, and each of them leaves its own bytes as the command's data.
  const QByteArray Data = ACTION_GetReadMemoryData();
  if (Result >= 0) {
    WaitForJob(JT_READ_MEM, false);
  }
  // Keeps the copy inside the array when it holds fewer bytes than the result reported.
  if (U32(Data.size()) < NumBytes) {
    return -1;
  }
  if (pDest != nullptr) {
    std::memcpy(pDest, Data.constData(), NumBytes);
  }
  return int(NumBytes);
}

}  // namespace WexAPI
