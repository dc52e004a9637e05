#pragma once
// Host of RTOS awareness plug-in libraries: loading one library with its four
// exports, the table of 17 host functions it calls to read symbols, variables
// and target memory and to fill the RTOS window's list view, and the calls of
// the library's own function table. GUI thread only.

#include <QString>

#include <cstdint>

#include "base/Types.h"

// The library's function table (96 bytes), filled by PLUGIN_GetAPI.
struct OSPLUGIN_API {
  U32 NumSlots;  // the host writes 11 before PLUGIN_GetAPI
  U32 Reserved;
  void* apUnused[4];
  int (*pfGetTaskRegs)(U32 TaskId, void* pCoreBlock, U64* paValues, U8* paStates, const char* sNames, U32 NumRegs);
  int (*pfOnInit)();
  int (*pfOnDebugStart)();
  int (*pfOnDebugEnd)();
  int (*pfOnUpdate)(U32 Arg);
  int (*pfGetContextSwitchInfo)(void* pInfo);
  int (*pfGetTaskRegsV2)(U32 TaskId, void* pCoreBlock, U64* paValues, U8* paStates, const char* sNames, U32 NumRegs);
};
static_assert(sizeof(OSPLUGIN_API) == 96, "function table layout of the RTOS plug-in libraries");

// The host's table handed to PLUGIN_SetAPI: the count 17, then the functions.
struct OSPLUGIN_HOST_API {
  U32 NumFuncs;
  U32 Reserved;
  int (*pfGetSymInfo)(const char* sSymbol, const char* sMember, U32* pAddr, U32* pSize);
  int (*pfReadMem)(U32 Addr, U32 NumBytes, void* pDest);
  U32 (*pfGetListViewHandle)(I32 Index);
  int (*pfGetVar)(const char* sExpr, void* pDest, U32 NumBytes);
  int (*pfAddColumn)(U32 Handle, const char* sTitle);
  int (*pfAddRow)(U32 Handle);
  int (*pfClear)(U32 Handle);
  int (*pfRemoveColumn)(U32 Handle, U32 Column);
  int (*pfRemoveRow)(U32 Handle, U32 Row);
  int (*pfGetValue)(U32 Handle, U32 Row, U32 Column, char* pBuffer, U32 BufferSize);
  int (*pfGetNumColumns)(U32 Handle);
  int (*pfFindColumn)(U32 Handle, const char* sTitle);
  int (*pfGetNumRows)(U32 Handle);
  int (*pfSetValue)(U32 Handle, U32 Row, U32 Column, const char* sText);
  int (*pfSetIcon)(U32 Handle, U32 Row, U32 Column, const char* sIcon);
  int (*pfSetColumnWidth)(U32 Handle, U32 Column, U32 Width);
  int (*pfSetSelectedRow)(U32 Handle, U32 Row);
};
static_assert(sizeof(OSPLUGIN_HOST_API) == 144, "host function table layout of the RTOS plug-in libraries");

// The record of the timeline's context-switch addresses.
struct OSPLUGIN_CONTEXT_SWITCH_INFO {
  U32 NumAddrs;
  U32 aAddrs[19];
};

constexpr int OSPLUGIN_KIND_RTOS = 1;
constexpr int OSPLUGIN_CORE_BLOCK_SIZE = 64;

bool OSPLUGIN_Load(const QString& sPath);
bool OSPLUGIN_Unload(int Kind);
// Forgets what the host keeps for each plug-in kind (file path, name, last error, loaded
// flag), as a closed project leaves it; called after OSPLUGIN_Unload.
void OSPLUGIN_ForgetLibraries();
QString OSPLUGIN_GetName();
QString OSPLUGIN_GetFilePath();
QString OSPLUGIN_GetLastError();
bool OSPLUGIN_IsLoaded();

// The library's functions; each answers -1 when the library does not offer it.
int OSPLUGIN_OnInit();
int OSPLUGIN_OnDebugStart();
// The next OSPLUGIN_OnDebugStart calls the plug-in again (after a download).
void OSPLUGIN_ResetDebugStart();
int OSPLUGIN_OnDebugEnd();
int OSPLUGIN_OnUpdate(U32 Value);
int OSPLUGIN_GetTaskRegs(U32 TaskId, U64* paValues, U8* paStates, const char* sNames, U32 NumRegs);
int OSPLUGIN_GetTaskRegsV2(U32 TaskId, U64* paValues, U8* paStates, const char* sNames, U32 NumRegs);
// The context-switch addresses (at most 19, the count clamped); -1 without the function.
int OSPLUGIN_GetContextSwitchInfo(OSPLUGIN_CONTEXT_SWITCH_INFO* pInfo);
// The 64-byte core block handed to the task-register functions.
U8* OSPLUGIN_GetCoreBlock();
const OSPLUGIN_HOST_API* OSPLUGIN_GetHostApi();

// Where the host asks whether the main window is closing (then OnUpdate is not called).
void OSPLUGIN_SetClosingQuery(bool (*pfIsClosing)());
