#pragma once
// Shared libraries loaded at run time (core support and RTOS plug-ins).
// Failures are logged as warnings to standard output and the log file.

#include "base/Types.h"

// The library's handle, or null.
void* UTIL_LoadLibrary(const char* sPath);
// A function of the library, or null.
void* UTIL_GetProcAddress(void* pHandle, const char* sName);
void UTIL_FreeLibrary(void* pHandle);
