// The RTOS awareness library's host: one library at a time, loaded through
// the shared-library layer and checked for its four exports.

#include "script/plugins/RtosPluginHost.h"

#include <QHash>

#include "base/Log.h"
#include "target/PluginLibrary.h"

namespace {

using SET_API_FUNC = void (*)(const OSPLUGIN_HOST_API*);
using GET_API_FUNC = const OSPLUGIN_API* (*)();
using GET_VERSION_FUNC = int (*)();
using GET_NAME_FUNC = const char* (*)();

struct RTOS_HOST {
  void* pHandle = nullptr;
  const OSPLUGIN_API* pApi = nullptr;
  QString sName;
  QString sPath;
  QString sLastError;
  bool IsDebugStarted = false;
  QHash<I64, I64> Values;
};

RTOS_HOST& Host() {
  static RTOS_HOST s_Host;
  return s_Host;
}

void LogFromPlugin(const char* sText) { LogInfo(QString::fromUtf8(sText ? sText : "")); }

const OSPLUGIN_HOST_API s_HostApi = {&LogFromPlugin};

}  // namespace

int OSPLUGIN_Load(const QString& sPath) {
  OSPLUGIN_Unload(0);
  RTOS_HOST& h = Host();
  h.sLastError.clear();
  void* pHandle = UTIL_LoadLibrary(sPath.toUtf8().constData());
  if (pHandle == nullptr) {
    h.sLastError = QStringLiteral("failed to load plugin library ") + sPath;
    return 0;
  }
  auto pfSetApi = reinterpret_cast<SET_API_FUNC>(UTIL_GetProcAddress(pHandle, "PLUGIN_SetAPI"));
  auto pfGetApi = reinterpret_cast<GET_API_FUNC>(UTIL_GetProcAddress(pHandle, "PLUGIN_GetAPI"));
  auto pfGetVersion = reinterpret_cast<GET_VERSION_FUNC>(UTIL_GetProcAddress(pHandle, "PLUGIN_GetVersion"));
  auto pfGetName = reinterpret_cast<GET_NAME_FUNC>(UTIL_GetProcAddress(pHandle, "PLUGIN_GetName"));
  if (!pfSetApi || !pfGetApi || !pfGetVersion || !pfGetName) {
    UTIL_FreeLibrary(pHandle);
    h.sLastError = QStringLiteral("not an RTOS awareness plugin: ") + sPath;
    return 0;
  }
  pfSetApi(&s_HostApi);
  h.pHandle = pHandle;
  h.pApi = pfGetApi();
  const char* sName = pfGetName();
  h.sName = QString::fromUtf8(sName ? sName : "");
  h.sPath = sPath;
  h.IsDebugStarted = false;
  return 1;
}

void OSPLUGIN_Unload(int DoLog) {
  RTOS_HOST& h = Host();
  if (h.pHandle == nullptr) {
    return;
  }
  UTIL_FreeLibrary(h.pHandle);
  h.pHandle = nullptr;
  h.pApi = nullptr;
  h.sName.clear();
  h.sPath.clear();
  h.IsDebugStarted = false;
  if (DoLog) {
    LogInfo(QStringLiteral("Plugin unloaded."));
  }
}

bool OSPLUGIN_IsLoaded() { return Host().pHandle != nullptr; }
QString OSPLUGIN_GetLastError() { return Host().sLastError; }
QString OSPLUGIN_GetName() { return Host().sName; }
QString OSPLUGIN_GetPath() { return Host().sPath; }

bool OSPLUGIN_HasInit() { return Host().pApi != nullptr && Host().pApi->pfInit != nullptr; }

int OSPLUGIN_Init() { return OSPLUGIN_HasInit() ? Host().pApi->pfInit() : -1; }

int OSPLUGIN_OnDebugStart() {
  RTOS_HOST& h = Host();
  if (h.pApi == nullptr || h.IsDebugStarted) {
    return -1;
  }
  h.IsDebugStarted = true;
  const int Result = h.pApi->pfOnDebugStart ? h.pApi->pfOnDebugStart() : 0;
  LogInfo(QStringLiteral("OnDebugStart returns %1").arg(Result));
  return Result;
}

int OSPLUGIN_OnDebugEnd() {
  RTOS_HOST& h = Host();
  if (h.pApi == nullptr) {
    return -1;
  }
  const int Result = h.pApi->pfOnDebugEnd ? h.pApi->pfOnDebugEnd() : 0;
  LogInfo(QStringLiteral("OnDebugEnd returns %1").arg(Result));
  return Result;
}

void OSPLUGIN_ResetDebugStartGuard() { Host().IsDebugStarted = false; }

void OSPLUGIN_SetValue(I64 Key, I64 Value) { Host().Values.insert(Key, Value); }

bool OSPLUGIN_GetValue(I64 Key, I64* pValue) {
  const auto It = Host().Values.constFind(Key);
  if (It == Host().Values.cend()) {
    return false;
  }
  *pValue = It.value();
  return true;
}

void OSPLUGIN_ClearValues() { Host().Values.clear(); }
