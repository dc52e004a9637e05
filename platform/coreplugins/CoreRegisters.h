#pragma once
// Register sets of our core support plug-ins. Core register numbers are the
// DWARF register numbers of the architecture, so that call-frame information
// and debug-information locations use them directly. Each register set is one
// table that also holds the probe layer's register index of every register;
// aligning with the probe's numbering means editing that one table.

#include <cstdint>

namespace CorePlugin {

// Register number of a register that has no DWARF number and is reached by
// name and probe index only (a system register).
const uint32_t REG_NO_NONE = 0xFFFFFFFF;

struct CORE_REG_DESC {
  const char* sName;     // name shown by the debugger ("R0", "SP", "x5" ...)
  const char* sAltName;  // alternative name or null ("R13", "t0" ...)
  uint32_t RegNo;        // core register number (DWARF numbering), or REG_NO_NONE
  int32_t TriloIndex;    // probe register index
  uint32_t Size;         // bytes
};

// The register descriptions of one core.
struct CORE_REG_DESC_SET {
  const CORE_REG_DESC* paRegs;
  uint32_t Count;
};

// Probe index of a core register number, -1 when the set has none.
int32_t REGS_GetTriloIndex(const CORE_REG_DESC_SET& Set, uint32_t RegNo);
// The register with a probe index, null when none.
const CORE_REG_DESC* REGS_FindByTriloIndex(const CORE_REG_DESC_SET& Set, int32_t TriloIndex);
// The register with a name or alternative name (any letter case), null when none.
const CORE_REG_DESC* REGS_FindByName(const CORE_REG_DESC_SET& Set, const char* sName);
// Highest core register number + 1 (registers without a number do not count).
uint32_t REGS_GetNumRegs(const CORE_REG_DESC_SET& Set);
// Highest probe register index.
uint32_t REGS_GetMaxTriloIndex(const CORE_REG_DESC_SET& Set);

}  // namespace CorePlugin
