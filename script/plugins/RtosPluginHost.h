#pragma once
// Host of the RTOS awareness plug-in library: loading and unloading the one
// library, its optional initialisation entry, and the debug-session calls
// that tell it when a session starts and ends. GUI thread only.
//
// A library exports PLUGIN_SetAPI, PLUGIN_GetAPI, PLUGIN_GetVersion and
// PLUGIN_GetName; PLUGIN_GetAPI hands back its function table
// (OSPLUGIN_API), whose entries may each be null.

#include <QString>

#include "base/Types.h"

// The function table of an RTOS awareness library.
struct OSPLUGIN_API {
  int (*pfInit)();          // initialisation entry, optional
  int (*pfOnDebugStart)();  // a debug session has started
  int (*pfOnDebugEnd)();    // the debug session ends
};

// The host's table handed to the library by PLUGIN_SetAPI.
struct OSPLUGIN_HOST_API {
  void (*pfLog)(const char* sText);
};

// Loads a library after unloading the current one: non-zero on success. On
// failure no library is loaded and OSPLUGIN_GetLastError tells why.
int OSPLUGIN_Load(const QString& sPath);
// Unloads the library (nothing when none is loaded); with DoLog the log
// receives "Plugin unloaded.".
void OSPLUGIN_Unload(int DoLog);
bool OSPLUGIN_IsLoaded();
QString OSPLUGIN_GetLastError();
// The library's name (PLUGIN_GetName), empty when none is loaded.
QString OSPLUGIN_GetName();
QString OSPLUGIN_GetPath();
// Whether the loaded library has an initialisation entry, and its call (-1 without one).
bool OSPLUGIN_HasInit();
int OSPLUGIN_Init();
// The session calls: each logs "OnDebugStart returns " or "OnDebugEnd
// returns " and the result; -1 without a library. OnDebugStart runs once
// until its guard is reset.
int OSPLUGIN_OnDebugStart();
int OSPLUGIN_OnDebugEnd();
void OSPLUGIN_ResetDebugStartGuard();
// The host's integer-keyed values of the plug-in; emptied after an unload.
void OSPLUGIN_SetValue(I64 Key, I64 Value);
bool OSPLUGIN_GetValue(I64 Key, I64* pValue);
void OSPLUGIN_ClearValues();
