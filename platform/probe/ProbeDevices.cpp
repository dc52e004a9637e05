#include "platform/probe/ProbeDevices.h"

#include <strings.h>

#include "platform/probe/ProbeApi.h"

namespace probe {

namespace {

const char* const kArmRegNames[VEZOVUZE_ARM_NUM_REGS] = {
    "R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8", "R9", "R10", "R11", "R12", "SP", "LR", "PC",
    "XPSR", "MSP", "PSP", "PRIMASK", "BASEPRI", "FAULTMASK", "CONTROL", "FPSCR",
    "S0", "S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9", "S10", "S11", "S12", "S13", "S14", "S15",
    "S16", "S17", "S18", "S19", "S20", "S21", "S22", "S23", "S24", "S25", "S26", "S27", "S28", "S29", "S30",
    "S31"};

const char* const kRvRegNames[VEZOVUZE_RV_NUM_REGS] = {
    "zero", "ra", "sp", "gp", "tp", "t0", "t1", "t2", "s0", "s1", "a0", "a1", "a2", "a3", "a4", "a5",
    "a6", "a7", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11", "t3", "t4", "t5", "t6",
    "pc", "mstatus", "misa", "mie", "mtvec", "mscratch", "mepc", "mcause", "mtval", "mip", "mcycle", "minstret"};

}  // namespace

// Generic cores first, then microcontrollers with their public memory maps.
const std::vector<DEVICE_DESC>& PROBE_Devices() {
  static const std::vector<DEVICE_DESC> devices = {
      {"Cortex-M0", "ARM", VEZOVUZE_CORE_CORTEX_M0, CoreArch::CortexM,
       {{0x00000000, 0x00100000}}, {{0x20000000, 0x00020000}}, 48000000, 0, 0, 4, 2},
      {"Cortex-M3", "ARM", VEZOVUZE_CORE_CORTEX_M3, CoreArch::CortexM,
       {{0x00000000, 0x00100000}}, {{0x20000000, 0x00020000}}, 72000000, 0, 0, 6, 4},
      {"Cortex-M4", "ARM", VEZOVUZE_CORE_CORTEX_M4, CoreArch::CortexM,
       {{0x00000000, 0x00100000}}, {{0x20000000, 0x00020000}}, 120000000, 0, 0, 6, 4},
      // A Cortex-M3 with room for very large programs: 32 MB of code, 16 MB SRAM.
      {"Cortex-M3 (32 MB)", "ARM", VEZOVUZE_CORE_CORTEX_M3, CoreArch::CortexM,
       {{0x00000000, 0x02000000}}, {{0x20000000, 0x01000000}}, 72000000, 0, 0, 6, 4},
      {"RV32IMAC", "RISC-V", VEZOVUZE_CORE_RV32, CoreArch::RiscV32,
       {{0x20000000, 0x01000000}}, {{0x80000000, 0x00010000}}, 100000000, 0x20400000, 0, 4, 2},
      // NXP Kinetis K66: 2 MB flash, SRAM_L below and SRAM_U above 0x20000000.
      {"MK66FN2M0XXX18", "NXP", VEZOVUZE_CORE_CORTEX_M4, CoreArch::CortexM,
       {{0x00000000, 0x00200000}}, {{0x1FFF0000, 0x00010000}, {0x20000000, 0x00030000}}, 180000000, 0, 0, 6, 4},
      // TI Stellaris LM3S6965: 256 KB flash, 64 KB SRAM.
      {"LM3S6965", "TI", VEZOVUZE_CORE_CORTEX_M3, CoreArch::CortexM,
       {{0x00000000, 0x00040000}}, {{0x20000000, 0x00010000}}, 50000000, 0, 0, 6, 4},
      // ST STM32F103C8: 64 KB flash at 0x08000000 (aliased at 0), 20 KB SRAM.
      {"STM32F103C8", "ST", VEZOVUZE_CORE_CORTEX_M3, CoreArch::CortexM,
       {{0x08000000, 0x00010000}}, {{0x20000000, 0x00005000}}, 72000000, 0, 0x00010000, 6, 4},
      // ST STM32F407VG: 1 MB flash at 0x08000000 (aliased at 0), 128 KB SRAM, 64 KB CCM.
      {"STM32F407VG", "ST", VEZOVUZE_CORE_CORTEX_M4, CoreArch::CortexM,
       {{0x08000000, 0x00100000}}, {{0x20000000, 0x00020000}, {0x10000000, 0x00010000}}, 168000000, 0, 0x00100000, 6, 4},
      // Nordic nRF51822: 256 KB flash, 32 KB RAM.
      {"nRF51822_xxAC", "Nordic Semi", VEZOVUZE_CORE_CORTEX_M0, CoreArch::CortexM,
       {{0x00000000, 0x00040000}}, {{0x20000000, 0x00008000}}, 16000000, 0, 0, 4, 2},
      // SiFive FE310-G000 (HiFive1): 16 MB SPI flash at 0x20000000, boots at 0x20400000; 16 KB DTIM;
      // the machine timer runs from the 32,768 Hz real-time clock.
      {"FE310-G000", "SiFive", VEZOVUZE_CORE_RV32, CoreArch::RiscV32,
       {{0x20000000, 0x01000000}}, {{0x80000000, 0x00004000}}, 320000000, 0x20400000, 0, 8, 2, 32768},
  };
  return devices;
}

int PROBE_FindDevice(const std::string& name) {
  const auto& devices = PROBE_Devices();
  for (size_t i = 0; i < devices.size(); ++i) {
    if (!name.empty() && strcasecmp(devices[i].name, name.c_str()) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

const char* PROBE_CoreName(U32 core) {
  switch (core) {
    case VEZOVUZE_CORE_CORTEX_M0: return "Cortex-M0";
    case VEZOVUZE_CORE_CORTEX_M3: return "Cortex-M3";
    case VEZOVUZE_CORE_CORTEX_M4: return "Cortex-M4";
    case VEZOVUZE_CORE_RV32: return "RV32IMAC";
    default: return "";
  }
}

int PROBE_NumRegs(const DEVICE_DESC& device) {
  if (device.arch == CoreArch::RiscV32) return VEZOVUZE_RV_NUM_REGS;
  return device.core == VEZOVUZE_CORE_CORTEX_M4 ? VEZOVUZE_ARM_NUM_REGS : VEZOVUZE_ARM_REG_FPSCR;
}

const char* PROBE_RegName(const DEVICE_DESC& device, U32 index) {
  if (index >= static_cast<U32>(PROBE_NumRegs(device))) return "";
  return device.arch == CoreArch::RiscV32 ? kRvRegNames[index] : kArmRegNames[index];
}

}  // namespace probe
