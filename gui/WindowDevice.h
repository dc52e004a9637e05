#pragma once
// What the debug windows read of the device: the connection, the halted state, the
// current PC and the core's instruction alignment. By default the process-wide device
// answers; tests and tools may register another source.

#include "base/Types.h"

class IWindowDevice {
public:
  virtual ~IWindowDevice() = default;
  virtual bool IsConnected() const = 0;
  virtual bool IsHalted() const = 0;
  virtual U64 GetPC() const = 0;
  // 0 when the PC is valid.
  virtual U8 GetPCStatus() const = 0;
  // The core's instruction alignment in bytes (2 until the core support sets it).
  virtual U32 GetInstAlignment() const = 0;
};

// Registers the source (null: back to the process-wide device). Not owned.
void WINDOW_SetDevice(const IWindowDevice* pDevice);
const IWindowDevice& WINDOW_GetDevice();
