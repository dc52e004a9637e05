/*
 * Decides which plug-in library serves a core id, loads it and answers the calls the plug-in makes
 * back. COREHOST_Init resolves a path, then either reconfigures the library already loaded or
 * unloads it and passes the new path to CORE_Init, which comes back here for the loading itself.
 * The path choice, the library and the current core id live in one static host object, and the
 * lifecycle calls into the core layer run under the device mutex. Memory reads from the plug-in
 * try the program's bytes before the device.
 */
#include "target/CorePluginHost.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <cstring>

#include "base/AppPaths.h"
#include "base/InstInfoStore.h"
#include "base/Log.h"
#include "base/SysVars.h"
#include "debuginfo/SymbolRelocation.h"
#include "target/CoreLayer.h"
#include "target/CoreProgram.h"
#include "target/Device.h"
#include "target/DeviceMemAccess.h"
#include "target/DeviceTypes.h"
#include "target/MemCache.h"
#include "target/PluginLibrary.h"

namespace {

struct PLUGIN_LIBRARY {
  void* pHandle = nullptr;
  void* apExports[4] = {};
  CORE_PLUGIN_API Api{};
  // True only once pfInit has succeeded. Until then CORE_GetPluginApi gives null even though Api
  // may be filled.
  bool IsLoaded = false;
};

struct CORE_HOST {
  PLUGIN_LIBRARY Lib;
  I32 CoreId = 0;
  char acPath[COREHOST_MAX_PATH + 1] = {};
  bool IsLoaded = false;
  // Kept from the last COREHOST_Init, so a later COREHOST_Reconfigure searches for the path under
  // the same permission.
  bool MayAsk = false;
  // The path in sProjectPath came from the user's answer and not from the project, so it may be
  // dropped when the core changes.
  bool IsDialogChoice = false;
  QString sProjectPath;
  QString sPluginsDir;
  COREHOST_ASK_PATH_FUNC pfAskPath = nullptr;
};

CORE_HOST& Host() {
  static CORE_HOST s_Host;
  return s_Host;
}

// The order matters: CORE_LoadPlugin calls entries 0 and 1 by index. The other two only have to
// exist.
const char* const s_apExportNames[4] = {"CORE_PLUGIN_GetAPI", "CORE_PLUGIN_SetAPI", "CORE_PLUGIN_GetVersion",
                                         "CORE_PLUGIN_GetName"};

int _HostGetSymbolAt(U64 Addr, char** psName, U64* pStart, U64* pEnd) {
  // A plug-in that asks while the analysis runs gets 0, and none of the outputs is written.
  if (CORE_IsAnalysisRunning()) {
    return 0;
  }
  U64 Value = 0;
  I64 n = -1;
  // In a data item the bytes at Addr are taken as a pointer, and the symbol is the one it leads
  // to. Without a relocation the target must be a symbol's exact start. pStart then receives the
  // value found, not Addr.
  if (CORE_GetDataItemSize(Addr) != 0) {
    n = CORE_FindSymbolByPointer(Addr, true, 16, psName, &Value, pEnd);
    if (n >= 0 && pStart) {
      *pStart = Value;
    }
  } else {
    n = CORE_FindSymbol(Addr, true, 16, psName, pStart, pEnd);
  }
  return n < 0 ? -1 : static_cast<int>(n);
}

int _HostReadProgramImage(U64 Addr, U32 Len, U8* pOut) { return CORE_ReadProgramImage(Addr, Len, pOut); }

int _HostGetMappingRegion(U64 Addr, char** psName, U64* pStart, U64* pEnd) {
  return CORE_GetMappingRegion(Addr, psName, pStart, pEnd);
}

// Filled by position, so the entries have to follow the member order of CORE_DEBUGGER_API.
const CORE_DEBUGGER_API s_DebuggerApi = {_HostGetMappingRegion, _HostGetSymbolAt, COREHOST_ReadMemory,
                                         _HostReadProgramImage,   CORE_GetRegTableRow0, COREHOST_Log};

QString _FileName(const QString& sPath) { return QFileInfo(sPath).fileName(); }

// The path with "\" as "/" and doubled "/" collapsed (not at the start or after ":").
QString _CleanPath(QString s) {
  s.replace(QLatin1Char('\\'), QLatin1Char('/'));
  QString r;
  for (int i = 0; i < s.size(); ++i) {
    if (s[i] == QLatin1Char('/') && i > 0 && s[i - 1] == QLatin1Char('/') && i - 1 > 0 && s[i - 2] != QLatin1Char(':')) {
      continue;
    }
    r += s[i];
  }
  return r;
}

void _CopyPath(const QString& sPath, char* acOut) {
  // The limit counts UTF-8 bytes, and acOut needs room for COREHOST_MAX_PATH + 1 of them.
  const QByteArray a = sPath.toUtf8().left(COREHOST_MAX_PATH);
  memcpy(acOut, a.constData(), static_cast<size_t>(a.size()));
  acOut[a.size()] = 0;
}

// Fills CORE_INFO for the core id and checks it; 0, or -1 after logging why.
int _MakeCoreInfo(I32 CoreId, CORE_INFO* pInfo) {
  memset(pInfo, 0, sizeof(*pInfo));
  pInfo->CoreId = CoreId;
  pInfo->DataEndian = CDevice::GetInstance()->GetConfig().Endian;
  pInfo->InstEndian = pInfo->DataEndian;
  // The result can be ignored: the search leaves an empty path when it finds none, and that is
  // tested below.
  COREHOST_ResolvePluginPath(CoreId, pInfo->acPluginPath);
  if (CoreId <= 0) {
    LogError(QStringLiteral("Project Warning: unknown target device specified."));
    return -1;
  }
  if (pInfo->acPluginPath[0] == 0) {
    LogError(QStringLiteral("Project Warning: target core support plugin not specified and could not determine default."));
    return -1;
  }
  if (!QFileInfo(QString::fromUtf8(pInfo->acPluginPath)).isFile()) {
    LogError(QStringLiteral("Project Warning: target core support plugin not found at %1")
                 .arg(QString::fromUtf8(pInfo->acPluginPath)));
    return -1;
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Paths

// A path the project sets is its own choice, not the one made in the dialog.
void COREHOST_SetProjectPluginPath(const QString& sPath) {
  Host().sProjectPath = sPath;
  Host().IsDialogChoice = false;
}
QString COREHOST_GetProjectPluginPath() { return Host().sProjectPath; }
void COREHOST_ClearCaches() {
  if (STORE_GetInstInfoStore().pfClear) {
    STORE_GetInstInfoStore().pfClear();
  }
}
void COREHOST_SetAskPathFunc(COREHOST_ASK_PATH_FUNC pfAsk) { Host().pfAskPath = pfAsk; }
void COREHOST_SetPluginsDir(const QString& sDir) { Host().sPluginsDir = sDir; }

int COREHOST_GetDefaultPluginPath(I32 CoreId, char* acOut) {
  if (!acOut) {
    return -1;
  }
  acOut[0] = 0;
  const U32 Id = static_cast<U32>(CoreId);
  // The top byte of the id selects the library and has to lie in 3 to 20. For example, 0x13000000
  // has 19 and gives CoralinRISCV, 0x0E000000 has 14 and gives CoralinARM, and 0x10000000 has 16
  // and gets no default.
  if (CoreId < 0x3000000 || Id > 0x14FFFFFF) {
    return -1;
  }
  const char* sName = nullptr;
  switch (Id >> 24) {
    case 4: case 5: case 13: case 16: case 17: case 18:
      return -1;
    case 19:
      sName = "CoralinRISCV";
      break;
    default:
      sName = "CoralinARM";
      break;
  }
  const QString sDir = Host().sPluginsDir.isEmpty() ? APP_GetPluginsDir() : Host().sPluginsDir;
  _CopyPath(_CleanPath(sDir + QStringLiteral("/Core/") + QLatin1String(sName) + QStringLiteral(".so")), acOut);
  return 0;
}

int COREHOST_ResolvePluginPath(I32 CoreId, char* acOut) {
  CORE_HOST& h = Host();
  if (!acOut) {
    return -1;
  }
  acOut[0] = 0;
  char acDefault[COREHOST_MAX_PATH + 1] = {};
  const bool HasDefault = COREHOST_GetDefaultPluginPath(CoreId, acDefault) == 0;
  // A file picked in the dialog holds only while the core's default library has the same file
  // name. After a change to a core with another library, or with none, it is forgotten and the
  // search starts afresh. A path set by the project is not dropped here.
  if (h.IsDialogChoice && !h.sProjectPath.isEmpty() &&
      (!HasDefault || _FileName(h.sProjectPath) != _FileName(QString::fromUtf8(acDefault)))) {
    h.sProjectPath.clear();
  }
  if (!h.sProjectPath.isEmpty()) {
    _CopyPath(h.sProjectPath, acOut);
    return 0;
  }
  // Without permission to ask, a missing default is still returned, so that _MakeCoreInfo can name
  // it in its not-found message.
  if (HasDefault && (QFileInfo(QString::fromUtf8(acDefault)).isFile() || !h.MayAsk)) {
    strcpy(acOut, acDefault);
    return 0;
  }
  if (h.MayAsk && h.pfAskPath) {
    const QString sChosen = h.pfAskPath(QStringLiteral("Project Warning"),
                                        QStringLiteral("Tavro could not locate the target core support plugin for the "
                                                       "selected device.\nPlease specify the file location manually."));
    if (!sChosen.isEmpty()) {
      // Remembered, so a later search takes it without asking, as long as its file name matches
      // the core's default.
      h.sProjectPath = sChosen;
      h.IsDialogChoice = true;
      _CopyPath(sChosen, acOut);
      return 0;
    }
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Lifecycle

int COREHOST_Init(I32 CoreId, bool MayAsk) {
  CORE_HOST& h = Host();
  // Has to be set before _MakeCoreInfo, whose path search reads it.
  h.MayAsk = MayAsk;
  CORE_INFO Info;
  if (_MakeCoreInfo(CoreId, &Info) != 0) {
    COREHOST_Deinit();
    return -1;
  }
  // COREHOST_Reconfigure builds its data from the stored id, so the new one goes in first.
  h.CoreId = CoreId;
  // Only the file names are compared, ignoring case. A core id that leads to the same library
  // gives it new data instead of loading it again.
  if (h.IsLoaded && _FileName(QString::fromUtf8(Info.acPluginPath)).compare(_FileName(QString::fromUtf8(h.acPath)),
                                                                             Qt::CaseInsensitive) == 0) {
    // Results 0 and 1 end here; any other falls through to a full unload and load.
    const int r = COREHOST_Reconfigure();
    if (r == 0) {
      return 2;
    }
    if (r == 1) {
      return 1;
    }
  }
  if (COREHOST_Deinit() != 0) {
    LogError(QStringLiteral("Failed to deinitialize target core support plugin prior to initialization"));
    return -1;
  }
  // Set a second time because COREHOST_Deinit has reset it to 0.
  h.CoreId = CoreId;
  strcpy(h.acPath, Info.acPluginPath);
  int r;
  {
    // COREHOST_Deinit has already released its own lock, so the device thread can run between
    // unload and load. It then finds the layer uninitialised.
    QMutexLocker Lock(CDevice::GetInstance()->GetDeviceMutex());
    r = CORE_Init(&Info);
  }
  h.IsLoaded = r >= 0;
  if (!h.IsLoaded) {
    h.CoreId = 0;
    h.acPath[0] = 0;
  }
  return r;
}

int COREHOST_Reconfigure() {
  CORE_HOST& h = Host();
  if (!h.IsLoaded) {
    LogToFileOnly(QStringLiteral("Target core support plugin reconfiguration requested but plugin is not initialized"));
    return -1;
  }
  CORE_INFO Info;
  if (_MakeCoreInfo(h.CoreId, &Info) != 0) {
    return -1;
  }
  // Taken after the path search, which may put a question to the user, so the device thread does
  // not wait for the answer.
  QMutexLocker Lock(CDevice::GetInstance()->GetDeviceMutex());
  return CORE_Reconfigure(&Info);
}

int COREHOST_Deinit() {
  CORE_HOST& h = Host();
  int r = 0;
  {
    QMutexLocker Lock(CDevice::GetInstance()->GetDeviceMutex());
    // The handle is tested too, so a library is released even where the layer is not initialised.
    if (CORE_IsInitialized() || h.Lib.pHandle) {
      r = CORE_Deinit();
    }
  }
  if (r != 0) {
    LogError(QStringLiteral("Target core support plugin deinitialization failed"));
  }
  if (r >= 0) {
    h.CoreId = 0;
    h.acPath[0] = 0;
    h.IsLoaded = false;
  }
  return r;
}

bool COREHOST_IsLoaded() { return Host().IsLoaded; }
I32 COREHOST_GetCoreId() { return Host().CoreId; }
const char* COREHOST_GetPluginPath() { return Host().acPath; }

// ---------------------------------------------------------------------------
// The library

int CORE_LoadPlugin(const CORE_INFO* pInfo) {
  PLUGIN_LIBRARY& l = Host().Lib;
  CORE_SetLogFunc(COREHOST_Log);
  // Releases an earlier library before its handle is overwritten.
  CORE_UnloadPlugin();
  if (!pInfo) {
    return -1;
  }
  l.pHandle = UTIL_LoadLibrary(pInfo->acPluginPath);
  if (!l.pHandle) {
    return -1;
  }
  // The loop goes on after a missing export, so the log names each one that is absent.
  bool IsComplete = true;
  for (int i = 0; i < 4; ++i) {
    l.apExports[i] = UTIL_GetProcAddress(l.pHandle, s_apExportNames[i]);
    if (!l.apExports[i]) {
      CORE_Log(CORE_LOG_ERROR, "invalid target core support plugin: required function '%s' not found.",
               s_apExportNames[i]);
      IsComplete = false;
    }
  }
  const char* sError = nullptr;
  int InitResult = 0;
  if (IsComplete) {
    // Zeroed first, so a member the plug-in does not fill reads as null, which callers test before
    // they use it.
    memset(&l.Api, 0, sizeof(l.Api));
    auto pfGetApi = reinterpret_cast<CORE_PLUGIN_GET_API_FUNC>(l.apExports[0]);
    auto pfSetApi = reinterpret_cast<CORE_PLUGIN_SET_API_FUNC>(l.apExports[1]);
    // The order is fixed: the plug-in gives its table, receives the host's, and only then is
    // pfInit called, so it can already use the host functions. The first step that fails stops the
    // chain, and the library is unloaded below.
    if (pfGetApi(&l.Api, CORE_PLUGIN_API_SIZE, static_cast<U32>(pInfo->CoreId)) != 0) {
      sError = "Target core support plugin initialization failed: incompatible plugin API";
    } else if (pfSetApi(&s_DebuggerApi, CORE_DEBUGGER_API_SIZE) != 0) {
      sError = "Target core support plugin initialization failed: incompatible debugger API";
    } else if (!l.Api.pfInit) {
      sError = "Target core support plugin initialization failed: plugin API is missing init function";
    } else if ((InitResult = l.Api.pfInit(pInfo)) != 0) {
      CORE_Log(CORE_LOG_ERROR,
               "Target core support plugin initialization failed: plugin API function 'Init' returned error code %d",
               InitResult);
    }
  }
  if (sError) {
    CORE_Log(CORE_LOG_ERROR, "%s", sError);
  }
  if (!IsComplete || sError || InitResult != 0) {
    CORE_UnloadPlugin();
    return -1;
  }
  l.IsLoaded = true;
  return 0;
}

void CORE_UnloadPlugin() {
  PLUGIN_LIBRARY& l = Host().Lib;
  // The flag and the function pointers go before the library, so CORE_GetPluginApi no longer
  // offers functions of a library that is being released.
  l.IsLoaded = false;
  memset(&l.Api, 0, sizeof(l.Api));
  memset(l.apExports, 0, sizeof(l.apExports));
  UTIL_FreeLibrary(l.pHandle);
  l.pHandle = nullptr;
}

const CORE_PLUGIN_API* CORE_GetPluginApi() {
  const PLUGIN_LIBRARY& l = Host().Lib;
  return l.IsLoaded ? &l.Api : nullptr;
}

// ---------------------------------------------------------------------------
// Host functions

const CORE_DEBUGGER_API& COREHOST_GetDebuggerApi() { return s_DebuggerApi; }

namespace {
// Set on a thread whose plug-in reads may only use the program's bytes; a
// read they cannot answer is counted instead of asking the device.
thread_local bool t_ProgramBytesOnly = false;
// Each switch of the mode zeroes the count, so a worker has to read it before turning the mode
// off, as the parallel analysis does.
thread_local U32 t_NumMissedReads = 0;
}  // namespace

void COREHOST_ReadProgramBytesOnly(bool On) {
  t_ProgramBytesOnly = On;
  t_NumMissedReads = 0;
}

U32 COREHOST_GetNumMissedReads() { return t_NumMissedReads; }

int COREHOST_ReadMemory(U64 Addr, U32 NumBytes, U8* pOut) {
  if (NumBytes == 0) {
    // Counted and not logged here: the analysis decodes such a task again on its calling thread,
    // where the message is then written.
    if (t_ProgramBytesOnly) {
      ++t_NumMissedReads;
      return -1;
    }
    COREHOST_Log("invalid target memory read request of size 0", CORE_LOG_ERROR);
    return -1;
  }
  if (!pOut) {
    return -1;
  }
  // The program file's bytes first (as the program sees them), then the program image.
  if (NumBytes <= ~0ull - Addr) {
    if (const U8* pFileBytes = ELF_ReadImageTranslated(Addr, Addr + NumBytes)) {
      memcpy(pOut, pFileBytes, NumBytes);
      return 0;
    }
  }
  if (CORE_ReadProgramImage(Addr, NumBytes, pOut) == static_cast<int>(NumBytes)) {
    return 0;
  }
  if (t_ProgramBytesOnly) {
    ++t_NumMissedReads;
    return -1;
  }
  CDevice* pDevice = CDevice::GetInstance();
  const bool OnDeviceThread = pDevice->IsDeviceThread();
  // Only threads other than the device thread read the memory cache here and fill it after a
  // device read.
  if (!OnDeviceThread && MEMCACHE_Read(nullptr, Addr, NumBytes, pOut, nullptr) == CS_VALID) {
    return 0;
  }
  if (!pDevice->IsMemoryAccessible()) {
    return -1;
  }
  const char* sZone = nullptr;
  // Declared outside the block because sZone points into it until the cache write at the end.
  QByteArray Zone;
  // A zone is passed only while the device is marked as running, and an empty setting or "Default"
  // means none.
  if (pDevice->IsRunningMarked()) {
    Zone = SYSVAR_GetText(&SysVarTable[VAR_MEM_ZONE_RUNNING]).toUtf8();
    if (!Zone.isEmpty() && Zone != "Default") {
      sZone = Zone.constData();
    }
  }
  const I8 AW = static_cast<I8>(SYSVAR_GetValue(&SysVarTable[VAR_ACCESS_WIDTH]));
  std::vector<U8> aStatus(NumBytes, 1);
  // A short read counts as a failure, and nothing of it goes into the cache.
  if (DEVICE_ReadMem(pDevice, Addr, sZone, NumBytes, 0, AW, DEVICE_GetDefaultMemAccessFlags(), pOut,
                     aStatus.data()) != static_cast<int>(NumBytes)) {
    return -1;
  }
  if (!OnDeviceThread) {
    MEMCACHE_Write(sZone, Addr, NumBytes, pOut, nullptr);
  }
  return 0;
}

int COREHOST_Log(const char* sText, I32 Kind) {
  // The kind also indexes s_aFlags below, so the three kinds have to be 0 to 2 in the order of
  // that table.
  if (!sText || Kind < CORE_LOG_ERROR || Kind > CORE_LOG_INFO) {
    return -1;
  }
  CDevice* pDevice = CDevice::GetInstance();
  if (pDevice->IsDeviceThread()) {
    if (Kind == CORE_LOG_ERROR) {
      pDevice->LogErrorMsg("%s", sText);
    } else if (Kind == CORE_LOG_WARNING) {
      pDevice->LogWarnMsg("%s", sText);
    } else {
      pDevice->LogInfoMsg("%s", sText);
    }
    return 0;
  }
  static const MSG_FLAGS s_aFlags[3] = {0x2044, 0x2012, 0x2041};
  WriteLogMessage(sText, s_aFlags[Kind]);
  return 0;
}
