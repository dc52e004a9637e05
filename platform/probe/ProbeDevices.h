#pragma once
// The device table of the probe library: the target devices it knows with
// their cores, memory maps and clocks.

#include <string>
#include <vector>

#include <cstdint>

namespace probe {

using U8 = std::uint8_t;
using U16 = std::uint16_t;
using U32 = std::uint32_t;
using U64 = std::uint64_t;
using I64 = std::int64_t;

enum class CoreArch { CortexM, RiscV32 };

struct MEM_REGION {
  U32 addr;
  U32 size;
};

struct DEVICE_DESC {
  const char* name;
  const char* manufacturer;
  U32 core;             // core id, top byte the family
  CoreArch arch;
  std::vector<MEM_REGION> flash;
  std::vector<MEM_REGION> ram;
  U32 nominalHz;        // the fixed clock: one instruction per cycle
  U32 resetAddr;        // RISC-V reset address; Cortex-M reads its vector table at 0
  U32 bootAlias;        // size of a flash alias at address 0 (0: none)
  int hwBreakpoints;    // hardware breakpoint units
  int dataUnits;        // data watchpoint units
  U32 timerHz = 0;      // RISC-V machine timer (mtime) rate; 0: the core clock
};

const std::vector<DEVICE_DESC>& PROBE_Devices();
int PROBE_FindDevice(const std::string& name);  // case-insensitive; -1 unknown
const char* PROBE_CoreName(U32 core);           // "" for an unknown core
// The probe registers of a device's core: their number and names ("" beyond).
int PROBE_NumRegs(const DEVICE_DESC& device);
const char* PROBE_RegName(const DEVICE_DESC& device, U32 index);

}  // namespace probe
