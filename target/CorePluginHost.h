#pragma once
// Host of the target core support plug-in: the choice of the library for a
// core id, the path resolution (project path, default library, the user's
// choice), loading, reconfiguring and unloading under the device mutex, and
// the table of host functions the plug-in calls back.

#include <QString>

#include "base/Types.h"
#include "platform/coreplugins/CorePluginApi.h"

constexpr int COREHOST_MAX_PATH = 2047;

// Loads the plug-in for a core id: 0 loaded, 2 the loaded plug-in was
// reconfigured, 1 its reconfigure function asked to keep it as it is, -1 on
// failure (no plug-in is loaded then). MayAsk lets the path resolution ask
// the user for a missing library.
int COREHOST_Init(I32 CoreId, bool MayAsk = false);
int COREHOST_Reconfigure();
int COREHOST_Deinit();
bool COREHOST_IsLoaded();
I32 COREHOST_GetCoreId();
const char* COREHOST_GetPluginPath();

// Empties what the core layer keeps of the plug-in's answers: the instruction
// records by address (decoded lengths, flags, texts), which a new or
// reconfigured plug-in may answer differently.
void COREHOST_ClearCaches();

// The default library of a core id ("<plugins>/Core/CoralinARM.so" ...): 0, or -1 for none.
int COREHOST_GetDefaultPluginPath(I32 CoreId, char* acOut);
// The library to load: the project's path, else the default one, else the
// user's choice. 0, or -1 with an empty answer.
int COREHOST_ResolvePluginPath(I32 CoreId, char* acOut);

// The project's core plug-in path (the project sets it; empty for none).
void COREHOST_SetProjectPluginPath(const QString& sPath);
QString COREHOST_GetProjectPluginPath();
// Asks the user for the library's location (the window layer registers the
// file dialog); an empty answer means the user gave none.
using COREHOST_ASK_PATH_FUNC = QString (*)(const QString& sTitle, const QString& sText);
void COREHOST_SetAskPathFunc(COREHOST_ASK_PATH_FUNC pfAsk);
// The folder that holds the "Core" plug-in folder (default: the application's plug-ins folder).
void COREHOST_SetPluginsDir(const QString& sDir);

// Loading a library into the core layer (CORE_Init calls it): 0, or -1 after
// logging why; the library is unloaded on any failure.
int CORE_LoadPlugin(const CORE_INFO* pInfo);
void CORE_UnloadPlugin();
// The loaded plug-in's function table, null when none is loaded.
const CORE_PLUGIN_API* CORE_GetPluginApi();

// The host functions handed to the plug-in.
const CORE_DEBUGGER_API& COREHOST_GetDebuggerApi();
int COREHOST_ReadMemory(U64 Addr, U32 NumBytes, U8* pOut);
// On the calling thread, the plug-in's reads answered from the program's bytes
// only (On) or as usual; either way the count of reads left unanswered starts
// again from 0. For worker threads, which must not reach the device.
void COREHOST_ReadProgramBytesOnly(bool On);
U32 COREHOST_GetNumMissedReads();
int COREHOST_Log(const char* sText, I32 Kind);
