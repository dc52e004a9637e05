/*
 * Wraps dlopen, dlsym and dlclose so that null arguments never reach them and a failed load or
 * lookup logs one warning and gives null; the handle from the load serves the lookups until it is
 * freed.
 */
#include "target/PluginLibrary.h"

#include <dlfcn.h>

#include "base/FormatEngine.h"
#include "base/Log.h"

namespace {

constexpr MSG_FLAGS LIBRARY_WARNING = MSG_FLAG_WARNING | MSG_FLAG_STDOUT | MSG_FLAG_LOGFILE;

}  // namespace

void* UTIL_LoadLibrary(const char* sPath) {
  // RTLD_NOW makes unresolved functions fail here rather than at their first call; RTLD_LOCAL
  // keeps the library's symbols from resolving those of libraries loaded later.
  void* pHandle = (sPath && *sPath) ? dlopen(sPath, RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (!pHandle) {
    char ac[LOG_MAX_MSG_LEN];
    FormatToBuffer(ac, sizeof(ac), "Failed to load library at %s", sPath ? sPath : "");
    LogToConsoleCallback(ac, LIBRARY_WARNING);
  }
  return pHandle;
}

void* UTIL_GetProcAddress(void* pHandle, const char* sName) {
  void* pFunc = (pHandle && sName) ? dlsym(pHandle, sName) : nullptr;
  if (!pFunc) {
    char ac[LOG_MAX_MSG_LEN];
    FormatToBuffer(ac, sizeof(ac), "DLL function %s(...) not found !", sName ? sName : "");
    LogToConsoleCallback(ac, LIBRARY_WARNING);
  }
  return pFunc;
}

void UTIL_FreeLibrary(void* pHandle) {
  if (pHandle) {
    dlclose(pHandle);
  }
}
