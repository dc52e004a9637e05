/*
 * Linear scans over a caller's register table that translate between core register numbers, names
 * and probe indexes; nothing is cached, and a lookup returns the first row that matches.
 */
#include "platform/coreplugins/CoreRegisters.h"

#include <strings.h>

namespace CorePlugin {

int32_t REGS_GetTriloIndex(const CORE_REG_DESC_SET& Set, uint32_t RegNo) {
  // Rows without a number hold this same value, so a scan for it would return the index of the
  // first such row.
  if (RegNo == REG_NO_NONE) {
    return -1;
  }
  for (uint32_t i = 0; i < Set.Count; ++i) {
    if (Set.paRegs[i].RegNo == RegNo) {
      return Set.paRegs[i].TriloIndex;
    }
  }
  return -1;
}

const CORE_REG_DESC* REGS_FindByTriloIndex(const CORE_REG_DESC_SET& Set, int32_t TriloIndex) {
  for (uint32_t i = 0; i < Set.Count; ++i) {
    if (Set.paRegs[i].TriloIndex == TriloIndex) {
      return &Set.paRegs[i];
    }
  }
  return nullptr;
}

const CORE_REG_DESC* REGS_FindByName(const CORE_REG_DESC_SET& Set, const char* sName) {
  if (!sName) {
    return nullptr;
  }
  for (uint32_t i = 0; i < Set.Count; ++i) {
    const CORE_REG_DESC& r = Set.paRegs[i];
    if (strcasecmp(r.sName, sName) == 0 || (r.sAltName && strcasecmp(r.sAltName, sName) == 0)) {
      return &r;
    }
  }
  return nullptr;
}

uint32_t REGS_GetNumRegs(const CORE_REG_DESC_SET& Set) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < Set.Count; ++i) {
    // Yields an array size, gaps included: numbers 0, 1 and 33 give 34, an empty set gives 0.
    if (Set.paRegs[i].RegNo != REG_NO_NONE && Set.paRegs[i].RegNo + 1 > n) {
      n = Set.paRegs[i].RegNo + 1;
    }
  }
  return n;
}

uint32_t REGS_GetMaxTriloIndex(const CORE_REG_DESC_SET& Set) {
  // Starting at 0 means negative indexes are ignored and the cast stays valid.
  int32_t m = 0;
  for (uint32_t i = 0; i < Set.Count; ++i) {
    if (Set.paRegs[i].TriloIndex > m) {
      m = Set.paRegs[i].TriloIndex;
    }
  }
  return static_cast<uint32_t>(m);
}

}  // namespace CorePlugin
