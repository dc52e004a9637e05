/*
 * Looks up register indexes and the alignment in two stages: a core-layer answer counts only if it
 * is non-negative (alignment: above zero), otherwise constants chosen by the core id's top byte
 * apply.
 */
#include "target/CoreRegIndex.h"

#include "platform/probe/ProbeApi.h"
#include "target/CoreLayer.h"

bool CORE_IsRiscVCore(U32 CoreId) { return (CoreId >> 24) == (VEZOVUZE_CORE_RV32 >> 24); }

U32 CORE_GetPCRegIndex(U32 CoreId) {
  if (CORE_IsInitialized() && CORE_GetPCTriloIndex() >= 0) {
    return static_cast<U32>(CORE_GetPCTriloIndex());
  }
  return CORE_IsRiscVCore(CoreId) ? static_cast<U32>(VEZOVUZE_RV_REG_PC) : static_cast<U32>(VEZOVUZE_ARM_REG_PC);
}

U32 CORE_GetSPRegIndex(U32 CoreId) {
  if (CORE_IsInitialized()) {
    const I32 Idx = CORE_GetTriloRegIndex(CORE_GetSPRegNo());
    if (Idx >= 0) {
      return static_cast<U32>(Idx);
    }
  }
  // RISC-V has no dedicated stack register; its calling convention uses x2, hence X0 + 2.
  return CORE_IsRiscVCore(CoreId) ? static_cast<U32>(VEZOVUZE_RV_REG_X0 + 2) : static_cast<U32>(VEZOVUZE_ARM_REG_SP);
}

U32 CORE_GetInstAlignment(U32 CoreId) {
  (void)CoreId;
  if (CORE_IsInitialized() && CORE_GetInstAlign() > 0) {
    return CORE_GetInstAlign();
  }
  return 2;  // Thumb and the compressed RISC-V instructions
}
