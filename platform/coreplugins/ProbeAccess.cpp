#include "platform/coreplugins/ProbeAccess.h"

#include <dlfcn.h>

#include <vector>

namespace CorePlugin {

namespace {

// The probe library's functions that we use, by name.
typedef int (*PF_READ_REGS_64)(const uint32_t* paRegIndex, uint64_t* paData, uint8_t* paStatus, uint32_t NumRegs);
typedef int (*PF_READ_REGS)(const uint32_t* paRegIndex, uint32_t* paData, uint8_t* paStatus, uint32_t NumRegs);
typedef int (*PF_WRITE_REGS_64)(const uint32_t* paRegIndex, const uint64_t* paData, uint8_t* paStatus,
                                uint32_t NumRegs);
typedef int (*PF_WRITE_REGS)(const uint32_t* paRegIndex, const uint32_t* paData, uint8_t* paStatus, uint32_t NumRegs);
typedef int (*PF_READ_U32)(uint32_t Addr, uint32_t* pData);
typedef int (*PF_WRITE_U32)(uint32_t Addr, uint32_t Data);

template <typename F>
F Lookup(const char* sName) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, sName));
}

}  // namespace

int PROBE_ReadRegs(uint32_t Cnt, const uint32_t* paTriloIdx, uint64_t* paValues, uint8_t* paStatus) {
  if (Cnt == 0 || !paTriloIdx || !paValues) {
    return -1;
  }
  std::vector<uint8_t> Status(Cnt, 1);
  int r = -1;
  if (auto pf64 = Lookup<PF_READ_REGS_64>("VEZOVUZE_ReadRegs_64")) {
    r = pf64(paTriloIdx, paValues, Status.data(), Cnt);
  } else if (auto pf = Lookup<PF_READ_REGS>("VEZOVUZE_ReadRegs")) {
    std::vector<uint32_t> Values(Cnt, 0);
    r = pf(paTriloIdx, Values.data(), Status.data(), Cnt);
    for (uint32_t i = 0; i < Cnt; ++i) {
      paValues[i] = Values[i];
    }
  }
  if (paStatus) {
    for (uint32_t i = 0; i < Cnt; ++i) {
      paStatus[i] = (r < 0 || Status[i]) ? 1 : 0;
    }
  }
  return r < 0 ? -1 : 0;
}

int PROBE_WriteRegs(uint32_t Cnt, const uint32_t* paTriloIdx, const uint64_t* paValues) {
  if (Cnt == 0 || !paTriloIdx || !paValues) {
    return -1;
  }
  std::vector<uint8_t> Status(Cnt, 0);
  int r = -1;
  if (auto pf64 = Lookup<PF_WRITE_REGS_64>("VEZOVUZE_WriteRegs_64")) {
    r = pf64(paTriloIdx, paValues, Status.data(), Cnt);
  } else if (auto pf = Lookup<PF_WRITE_REGS>("VEZOVUZE_WriteRegs")) {
    std::vector<uint32_t> Values(paValues, paValues + Cnt);
    r = pf(paTriloIdx, Values.data(), Status.data(), Cnt);
  }
  return r < 0 ? -1 : 0;
}

int PROBE_ReadU32(uint64_t Addr, uint32_t* pValue) {
  auto pf = Lookup<PF_READ_U32>("VEZOVUZE_ReadU32");
  if (!pf || !pValue || Addr > 0xFFFFFFFFull) {
    return -1;
  }
  return pf(static_cast<uint32_t>(Addr), pValue) < 0 ? -1 : 0;
}

int PROBE_WriteU32(uint64_t Addr, uint32_t Value) {
  auto pf = Lookup<PF_WRITE_U32>("VEZOVUZE_WriteU32");
  if (!pf || Addr > 0xFFFFFFFFull) {
    return -1;
  }
  return pf(static_cast<uint32_t>(Addr), Value) < 0 ? -1 : 0;
}

}  // namespace CorePlugin
