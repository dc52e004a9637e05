/*
 * Finds the emulator's shared library at run time and fills a table of its entry points. UCLIB_Get
 * asks Library, whose static runs Load once; Load tries the library names in turn and has Resolve
 * look up the symbols. The outcome, good or bad, is kept for the life of the process, so a failed
 * load is not tried again.
 */
#include "platform/probe/UnicornLibrary.h"

#include <dlfcn.h>

namespace {

// The names the library goes by: its versioned name first, as the runtime package installs it.
const char* const kLibraryNames[] = {"libunicorn.so.2", "libunicorn.so"};

struct LOADED_LIBRARY {
  UC_LIBRARY Entries;
  bool IsComplete = false;
  std::string sError;
};

template <typename FUNC>
bool Resolve(void* pHandle, const char* sName, FUNC* pfEntry, std::string* psError) {
  *pfEntry = reinterpret_cast<FUNC>(dlsym(pHandle, sName));
  // The first missing name stays in the text; later ones do not overwrite it.
  if (!*pfEntry && psError->empty()) *psError = std::string("the CPU emulator library has no ") + sName;
  return *pfEntry != nullptr;
}

LOADED_LIBRARY Load() {
  LOADED_LIBRARY l;
  void* pHandle = nullptr;
  for (const char* sName : kLibraryNames) {
    pHandle = dlopen(sName, RTLD_NOW | RTLD_LOCAL);
    if (pHandle) break;
  }
  if (!pHandle) {
    // dlerror tells of the latest failure, so when both names fail the text is about the
    // unversioned one.
    const char* sWhy = dlerror();
    l.sError = std::string("the CPU emulator library could not be loaded: ") + (sWhy ? sWhy : kLibraryNames[0]);
    return l;
  }
  // Kept loaded for the process: engines may be made and closed any number of times.
  UC_LIBRARY& e = l.Entries;
  std::string* pe = &l.sError;
  // The single & does not short-circuit, so every entry is looked up even after one is missing.
  l.IsComplete = Resolve(pHandle, "uc_open", &e.Open, pe) & Resolve(pHandle, "uc_close", &e.Close, pe) &
                 Resolve(pHandle, "uc_ctl", &e.Ctl, pe) & Resolve(pHandle, "uc_mem_map_ptr", &e.MemMapPtr, pe) &
                 Resolve(pHandle, "uc_mmio_map", &e.MmioMap, pe) & Resolve(pHandle, "uc_mem_write", &e.MemWrite, pe) &
                 Resolve(pHandle, "uc_hook_add", &e.HookAdd, pe) & Resolve(pHandle, "uc_hook_del", &e.HookDel, pe) &
                 Resolve(pHandle, "uc_emu_start", &e.EmuStart, pe) & Resolve(pHandle, "uc_emu_stop", &e.EmuStop, pe) &
                 Resolve(pHandle, "uc_reg_read", &e.RegRead, pe) & Resolve(pHandle, "uc_reg_write", &e.RegWrite, pe);
  return l;
}

const LOADED_LIBRARY& Library() {
  static const LOADED_LIBRARY s_Library = Load();
  return s_Library;
}

}  // namespace

const UC_LIBRARY* UCLIB_Get(std::string* psError) {
  const LOADED_LIBRARY& l = Library();
  if (!l.IsComplete && psError) *psError = l.sError;
  return l.IsComplete ? &l.Entries : nullptr;
}
