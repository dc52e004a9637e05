#pragma once
// Target memory access beside the device's job slots: the synchronous read
// of other threads, byte order of single items, and the flag sets that other
// subsystems pass with their memory requests.

#include "base/Types.h"

class CDevice;

// Synchronous read on the calling thread (the device data manager, the core
// plug-in's memory callback). The bytes read, or -1 for a null buffer or 0
// bytes. Without a status array the call uses one of its own.
int DEVICE_ReadMem(CDevice* pDevice, U64 Addr, const char* sZone, U32 NumBytes, U32 ChunkSize, I8 AW, U32 Flags,
                   U8* paData, U8* paStatus);
// Reverses a 2-, 4- or 8-byte item in each non-null buffer when the target's
// data byte order is big.
void DEVICE_ByteSwapItem(U32 Size, U8* paData, U8* paStatus);
// Reads on behalf of plug-ins, scripts and commands: 0x13 with native
// background memory access, else 0x1B (halting for the access).
U32 DEVICE_GetDefaultMemAccessFlags();
U32 DEVICE_GetMemAccessFlags(bool IsRetry);
// The access width of a posted request: -1 stands for the system variable
// VAR_ACCESS_WIDTH (read on the posting thread).
I8 DEVICE_ResolveAccessWidth(I8 AW);
