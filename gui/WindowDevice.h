#pragma once
// What the debug windows read of the device: the connection, the halted state, the
// current PC and the core's instruction alignment. The device side registers its
// implementation at start-up; until then windows see a disconnected target without a
// valid PC and an alignment of 2.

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

// Registers the device (null: back to the built-in disconnected one). Not owned.
void WINDOW_SetDevice(const IWindowDevice* pDevice);
const IWindowDevice& WINDOW_GetDevice();
