#include "platform/coreplugins/ProbeAccess.h"

#include <dlfcn.h>

#include <vector>

#include "platform/probe/ProbeApi.h"

namespace CorePlugin {

namespace {

// The probe library's functions, looked up by name in the process: the
// plug-ins do not link the library, the debugger has loaded it.
// (The declarations give the types only: nothing refers to the functions.)
template <typename F>
F Lookup(const char* sName) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, sName));
}
#define PROBE_FUNCTION(Name) Lookup<decltype(&Name)>(#Name)

}  // namespace

int PROBE_ReadRegs(uint32_t Cnt, const uint32_t* paTriloIdx, uint64_t* paValues, uint8_t* paStatus) {
  if (Cnt == 0 || !paTriloIdx || !paValues) {
    return -1;
  }
  std::vector<uint8_t> Status(Cnt, 1);
  auto pf = PROBE_FUNCTION(VEZOVUZE_ReadRegs_64);
  int r = pf ? pf(paTriloIdx, paValues, Status.data(), Cnt) : -1;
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
  auto pf = PROBE_FUNCTION(VEZOVUZE_WriteRegs_64);
  return (pf && pf(paTriloIdx, paValues, Status.data(), Cnt) >= 0) ? 0 : -1;
}

int PROBE_ReadU32(uint64_t Addr, uint32_t* pValue) {
  auto pf = PROBE_FUNCTION(VEZOVUZE_ReadU32);
  if (!pf || !pValue || Addr > 0xFFFFFFFFull) {
    return -1;
  }
  return pf(static_cast<uint32_t>(Addr), pValue) < 0 ? -1 : 0;
}

int PROBE_WriteU32(uint64_t Addr, uint32_t Value) {
  auto pf = PROBE_FUNCTION(VEZOVUZE_WriteU32);
  if (!pf || Addr > 0xFFFFFFFFull) {
    return -1;
  }
  return pf(static_cast<uint32_t>(Addr), Value) < 0 ? -1 : 0;
}

}  // namespace CorePlugin
