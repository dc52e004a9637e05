#pragma once
// The Unicorn CPU emulator's entry points, loaded with the library when the first emulated
// target is made: a process that never emulates a device does not map the library, whose
// relocation tables alone make several MiB resident the moment it is loaded.

#include <unicorn/unicorn.h>

#include <cstdint>
#include <string>

struct UC_LIBRARY {
  decltype(&uc_open) Open = nullptr;
  decltype(&uc_close) Close = nullptr;
  decltype(&uc_ctl) Ctl = nullptr;
  decltype(&uc_mem_map_ptr) MemMapPtr = nullptr;
  decltype(&uc_mmio_map) MmioMap = nullptr;
  decltype(&uc_mem_write) MemWrite = nullptr;
  decltype(&uc_hook_add) HookAdd = nullptr;
  decltype(&uc_hook_del) HookDel = nullptr;
  decltype(&uc_emu_start) EmuStart = nullptr;
  decltype(&uc_emu_stop) EmuStop = nullptr;
  decltype(&uc_reg_read) RegRead = nullptr;
  decltype(&uc_reg_write) RegWrite = nullptr;

  // The controls that the header names as macros over uc_ctl.
  uc_err SetCpuModel(uc_engine* pUc, int Model) const { return Ctl(pUc, UC_CTL_WRITE(UC_CTL_CPU_MODEL, 1), Model); }
  uc_err RemoveCache(uc_engine* pUc, uint64_t Begin, uint64_t End) const {
    return Ctl(pUc, UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2), Begin, End);
  }
};

// The library, loaded on the first call (from any thread); null when it cannot be loaded
// or lacks an entry point, with the reason in *psError when given.
const UC_LIBRARY* UCLIB_Get(std::string* psError = nullptr);
