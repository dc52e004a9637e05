#pragma once
// The device on the emulated ARM target for the script command tests.

#include "base/Types.h"

namespace EmulatedDevice {

// Selects the emulated Cortex-M3 and connects with the target halted; false on failure.
bool Connect();
void Disconnect();
bool IsHalted();
// Post a job to the device as an action's slot does; 0 when posted.
int PostWrite32(U64 Addr, U32 Value);
// A synchronous read, as the slots of the typed reads do: the value, or -1.
I64 ReadSync32(U64 Addr);
int PostHalt();
int PostContinue();
// Write completions delivered to the listeners so far.
int CountWritesDone();

}  // namespace EmulatedDevice
