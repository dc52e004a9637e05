#pragma once
// The plug-ins' access to the probe library for registers and single memory
// words (register reads and writes go through the core support plug-in, which
// knows the probe's register numbering). The probe library is already loaded
// by the debugger; its functions are looked up by name in the process, so the
// plug-ins do not link it. Without the functions every call answers -1.

#include <cstdint>

namespace CorePlugin {

// Reads Cnt registers by probe index into 64-bit values; status bytes (may be
// null) become 0 for a register read and 1 for one that could not be read.
int PROBE_ReadRegs(uint32_t Cnt, const uint32_t* paTriloIdx, uint64_t* paValues, uint8_t* paStatus);
// Writes Cnt registers by probe index. 0 or -1.
int PROBE_WriteRegs(uint32_t Cnt, const uint32_t* paTriloIdx, const uint64_t* paValues);
// One 32-bit memory word. 0 or -1.
int PROBE_ReadU32(uint64_t Addr, uint32_t* pValue);
int PROBE_WriteU32(uint64_t Addr, uint32_t Value);

}  // namespace CorePlugin
