// The RTOS awareness library host: the library's exports and function table,
// and the host functions through which the library reads the program and the
// target and fills the RTOS window's list view.

#include "script/plugins/RtosPluginHost.h"

#include <QMap>

#include <cstring>
#include <utility>
#include <vector>

#include "base/GuiThread.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "commands/ScriptWaits.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/LastFileLookups.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "expr/ExprEval.h"
#include "expr/ExprParser.h"
#include "script/windows/RTOSWindow.h"
#include "target/CoreProgram.h"
#include "target/PluginLibrary.h"

namespace {

// Connects one RTOS awareness library to the debugger in both directions. OSPLUGIN_Load resolves
// four exports, hands the library the table of host functions and receives the library's own
// function table; the OSPLUGIN_On and OSPLUGIN_Get calls then go through that table and answer -1
// where a slot is null. The host functions look up symbols, read memory and edit the RTOS window's
// list. All of this shares one LIBRARY_HOST, whose call depth decides whether an unloaded library
// is freed at once or only after the calls into it have returned.
constexpr U32 kNumApiSlots = 11;
// Must equal the number of functions listed in s_HostApi, which passes it to the library as its
// first field.
constexpr U32 kNumHostFuncs = 17;
constexpr int kNameSize = 500;

using SET_API_FUNC = int (*)(const OSPLUGIN_HOST_API*);
using GET_API_FUNC = int (*)(OSPLUGIN_API*, I32);
using GET_VERSION_FUNC = int (*)(I32*);
using GET_NAME_FUNC = int (*)(char*, I32);

// The maps are keyed by library kind, but there is one handle and one function table, so one
// library at a time is active.
struct LIBRARY_HOST {
  QMap<I32, QString> FilePaths;
  QMap<I32, QString> Names;
  QMap<I32, QString> LastErrors;
  QMap<I32, bool> Loaded;
  void* pHandle = nullptr;
  SET_API_FUNC pfSetApi = nullptr;
  GET_API_FUNC pfGetApi = nullptr;
  GET_VERSION_FUNC pfGetVersion = nullptr;
  GET_NAME_FUNC pfGetName = nullptr;
  OSPLUGIN_API Api{};
  bool IsDebugStarted = false;
  U8 aCoreBlock[OSPLUGIN_CORE_BLOCK_SIZE] = {};
  bool (*pfIsClosing)() = nullptr;
  int CallDepth = 0;              // library calls in progress
  std::vector<void*> aRetired;    // unloaded during a call: freed once the calls returned
};

LIBRARY_HOST& Host() {
  static LIBRARY_HOST s_Host;
  return s_Host;
}

// A call into the library keeps it loaded. The library reads the target through host
// functions whose waits deliver device events, and a hook run from one may unload or
// replace the library: it is freed only once the outermost call has returned.
class CLibraryCall {
 public:
  CLibraryCall() { ++Host().CallDepth; }
  ~CLibraryCall() {
    LIBRARY_HOST& h = Host();
    if (--h.CallDepth > 0) return;
    // The list is taken out before freeing, so code run while a library is freed cannot change the
    // list being walked.
    for (void* pHandle : std::exchange(h.aRetired, {})) {
      UTIL_FreeLibrary(pHandle);
    }
  }
  CLibraryCall(const CLibraryCall&) = delete;
  CLibraryCall& operator=(const CLibraryCall&) = delete;
};

// Zeroing makes every function slot null, which the OSPLUGIN_ calls test before they call into the
// library.
void ResetApi() {
  std::memset(&Host().Api, 0, sizeof(OSPLUGIN_API));
  Host().Api.NumSlots = kNumApiSlots;
}

void ForgetExports() {
  LIBRARY_HOST& h = Host();
  h.pfSetApi = nullptr;
  h.pfGetApi = nullptr;
  h.pfGetVersion = nullptr;
  h.pfGetName = nullptr;
}

// Returns false so that a failing load step can record its text, log it and leave in one
// statement.
bool Fail(const char* sText) {
  Host().LastErrors.insert(OSPLUGIN_KIND_RTOS, QString::fromLatin1(sText));
  LogWarning(QString::fromLatin1(sText));
  return false;
}

// A null pointer from the library becomes a null string, so the host functions can log and pass on
// missing text.
QString Text(const char* s) { return s ? QString::fromLatin1(s) : QString(); }

// ---- Host functions -------------------------------------------------------------------

int GetSymInfo(const char* sSymbol, const char* sMember, U32* pAddr, U32* pSize) {
  const QString sSym = Text(sSymbol);
  const QString sMem = Text(sMember);
  LogToFileOnly(QStringLiteral("GetSymInfo ") + sSym + QLatin1Char('.') + sMem);
  // Cleared before the lookup, so the outputs read 0 on each failure path below.
  if (pAddr) *pAddr = 0;
  if (pSize) *pSize = 0;
  ELFWRAP_LOCK();
  ELF_SYM_LIST aSyms = ELFWRAP_FindSymsByName(sSym, true, false, true, true, true);
  ELF_SYM_HANDLE h = aSyms.isEmpty() ? 0 : aSyms.first();
  // A first match without an address (~0) triggers a second search with other options. If that
  // finds nothing, the first match is kept.
  if (sMember == nullptr && h != 0 && ELFWRAP_GetSymAddr(h, false) == ~0ull) {
    aSyms = ELFWRAP_FindSymsByName(sSym, false, false, false, true, false);
    if (!aSyms.isEmpty()) {
      h = aSyms.first();
    }
  }
  // Members are searched in a type, so the handle moves from the symbol to its resolved type. This
  // can end in 0, which the test below reports as not found.
  if (sMember != nullptr && h != 0) {
    h = ELF_GetRelatedSym(ELF_NavResolvedType, h, 1);
  }
  LogToFileOnly(QStringLiteral("plugin call to DEBUGGER_GetSymInfo: symbol %1 %2").arg(sSym, h ? "found" : "not found"));
  if (h == 0) {
    // A symbol that does not exist is a failure, not a symbol at address 0.
    return -1;
  }
  U32 Addr = 0;
  U32 Size = 0;
  if (sMember != nullptr) {
    const ELF_SYM_HANDLE m = ELF_FindMemberByName(h, sMember, 0, nullptr, 0);
    if (m == 0) {
      LogToFileOnly(QStringLiteral("plugin call to DEBUGGER_GetSymInfo: member %1 of symbol %2 not found").arg(sMem, sSym));
      return -1;
    }
    // With a member, the address output carries its offset within the type, not a target address:
    // a 4-byte member at offset 8 gives 8 and 4. A negative offset means it could not be
    // determined.
    const I64 Offset = ELF_GetMemberOffset(ELF_GetHandleFile(m), ELF_GetSymDie(m));
    if (Offset < 0) {
      LogWarning(QStringLiteral("plugin call to DEBUGGER_GetSymInfo: byte offset of member %1 could not be determined").arg(sMem));
      return -1;
    }
    Addr = static_cast<U32>(Offset);
    Size = static_cast<U32>(ELFWRAP_GetSymSize(m));
  } else {
    const U64 a = ELFWRAP_GetSymAddr(h, false);
    // A symbol that exists but has no address answers 0 with success; other addresses are cut to
    // 32 bits.
    Addr = a == ~0ull ? 0 : static_cast<U32>(a);
    Size = static_cast<U32>(ELFWRAP_GetSymSize(h));
  }
  LogToFileOnly(QStringLiteral("plugin call to DEBUGGER_GetSymInfo returns %1 bytes @ %2").arg(Size).arg(Addr, 0, 16));
  if (pAddr) *pAddr = Addr;
  if (pSize) *pSize = Size;
  return 0;
}

int ReadMem(U32 Addr, U32 NumBytes, void* pDest) {
  if (pDest == nullptr || NumBytes == 0) {
    return -1;
  }
  // Two hex digits for each address byte: a 4-byte address size logs 0x2000 as 00002000.
  const int Digits = 2 * static_cast<int>(CORE_GetAddressSize(Addr));
  LogToFileOnly(QStringLiteral("ReadMem %1 bytes @ %2").arg(NumBytes).arg(Addr, Digits, 16, QLatin1Char('0')));
  const int Result = WexAPI::TargetReadMemory(Addr, NumBytes, static_cast<U8*>(pDest), true);
  LogToFileOnly(QStringLiteral("ReadMem returns %1").arg(Result));
  return Result;
}

int GetVar(const char* sExpr, void* pDest, U32 NumBytes) {
  CExpression Expr;
  const int Parsed = sExpr ? Expr.Parse(Text(sExpr)) : -2;
  LogToFileOnly(QStringLiteral("Plugin call to DEBUGGER_GetVar %1 bytes from %2").arg(NumBytes).arg(Text(sExpr)));
  // This test comes before the parse result is used, so a null expression answers -5 and not the
  // -2 set above.
  if (pDest == nullptr || sExpr == nullptr || NumBytes == 0) {
    return -5;
  }
  if (Parsed < 0) {
    LogWarning(QStringLiteral("Plugin call to DEBUGGER_GetVar: invalid expression ") + Text(sExpr));
    // The parser's own negative code goes back to the library.
    return Parsed;
  }
  const int Result = Expr.Evaluate(CSrcLoc());
  if (Result >= 0) {
    const CSymbol& Sym = Expr.GetResult();
    if (Sym.IsValid()) {
      // Clearing first defines the bytes beyond a short value: 8 bytes requested of a 4-byte
      // variable give its 4 bytes and then 4 zeros. A longer value is cut to NumBytes.
      std::memset(pDest, 0, NumBytes);
      // A result without current bytes is taken from its string bytes instead.
      const QByteArray& Bytes = Sym.CurrentBytes().isEmpty() ? Sym.StringBytes : Sym.CurrentBytes();
      std::memcpy(pDest, Bytes.constData(), std::min<size_t>(NumBytes, static_cast<size_t>(Bytes.size())));
    }
  }
  LogToFileOnly(QStringLiteral("Plugin call to DEBUGGER_GetVar returns %1").arg(Result));
  return Result;
}

// The RTOS window when the handle is its list-view handle.
CRTOSWindow* ListView(U32 Handle) {
  // Each list function resolves its handle here, so a call with a foreign handle, or after the
  // window has gone, fails instead of reaching a window.
  return RTOS_Window != nullptr && RTOS_Window->GetListViewHandle() == Handle ? RTOS_Window : nullptr;
}

// Index 0 is the one list there is; 0 is the answer for another index or when no window exists.
U32 GetListViewHandle(I32 Index) { return Index == 0 && RTOS_Window != nullptr ? RTOS_Window->GetListViewHandle() : 0; }

// The changing list-view functions act on the GUI thread only and answer what the
// window's operation answered.
int AddColumn(U32 Handle, const char* sTitle) {
  CRTOSWindow* w = ListView(Handle);
  if (w == nullptr) {
    LogToFileOnly(QStringLiteral("Could not determine parent window of listview"));
    return -1;
  }
  return APP_IsGuiThread() && w->AddColumn(Text(sTitle)) == 0 ? 0 : -1;
}

int AddRow(U32 Handle) {
  CRTOSWindow* w = ListView(Handle);
  return w && APP_IsGuiThread() && w->AddRow() == 0 ? 0 : -1;
}

int Clear(U32 Handle) {
  CRTOSWindow* w = ListView(Handle);
  if (w == nullptr) {
    return -1;
  }
  w->Clear();
  return 0;
}

int RemoveColumn(U32 Handle, U32 Column) {
  CRTOSWindow* w = ListView(Handle);
  return w && APP_IsGuiThread() && w->RemoveColumn(static_cast<I32>(Column)) == 0 ? 0 : -1;
}

int RemoveRow(U32 Handle, U32 Row) {
  CRTOSWindow* w = ListView(Handle);
  return w && APP_IsGuiThread() && w->RemoveRow(static_cast<I32>(Row)) == 0 ? 0 : -1;
}

int GetValue(U32 Handle, U32 Row, U32 Column, char* pBuffer, U32 BufferSize) {
  CRTOSWindow* w = ListView(Handle);
  if (w == nullptr) {
    return -1;
  }
  if (pBuffer != nullptr && BufferSize > 0) {
    const QByteArray Bytes = w->GetCellText(static_cast<I32>(Row), static_cast<I32>(Column)).toLatin1();
    // One byte is kept for the terminator: a 10-character text in an 8-byte buffer gives 7
    // characters and a zero.
    const size_t n = std::min<size_t>(BufferSize - 1, static_cast<size_t>(Bytes.size()));
    std::memcpy(pBuffer, Bytes.constData(), n);
    pBuffer[n] = 0;
  }
  return 0;
}

int GetNumColumns(U32 Handle) {
  CRTOSWindow* w = ListView(Handle);
  return w ? w->GetColumnCount() : -1;
}

int FindColumn(U32 Handle, const char* sTitle) {
  CRTOSWindow* w = ListView(Handle);
  return w ? w->FindColumn(Text(sTitle)) : -1;
}

int GetNumRows(U32 Handle) {
  CRTOSWindow* w = ListView(Handle);
  return w ? w->GetRowCount() : -1;
}

int SetValue(U32 Handle, U32 Row, U32 Column, const char* sText) {
  CRTOSWindow* w = ListView(Handle);
  return w && APP_IsGuiThread() && w->SetValue(static_cast<I32>(Row), static_cast<I32>(Column), Text(sText)) == 0 ? 0
                                                                                                                    : -1;
}

int SetIcon(U32 Handle, U32 Row, U32 Column, const char* sIcon) {
  CRTOSWindow* w = ListView(Handle);
  return w && APP_IsGuiThread() && w->SetIcon(static_cast<I32>(Row), static_cast<I32>(Column), Text(sIcon)) == 0 ? 0
                                                                                                                 : -1;
}

int SetColumnWidth(U32 Handle, U32 Column, U32 Width) {
  CRTOSWindow* w = ListView(Handle);
  // The unsigned comparison also rejects a column passed as -1, which arrives as 4294967295.
  return w && APP_IsGuiThread() && Column < static_cast<U32>(w->GetColumnCount()) &&
                 w->SetColumnWidth(static_cast<I32>(Column), static_cast<I32>(Width)) == 0
             ? 0
             : -1;
}

int SetSelectedRow(U32 Handle, U32 Row) {
  CRTOSWindow* w = ListView(Handle);
  // With 3 rows, 0 to 2 are accepted; an empty list refuses every row.
  if (w == nullptr || !APP_IsGuiThread() || Row >= static_cast<U32>(w->GetRowCount())) {
    return -1;
  }
  w->SetSelectedRow(static_cast<I32>(Row));
  return 0;
}

// The library finds the functions by position, so their order must follow the fields of
// OSPLUGIN_HOST_API.
const OSPLUGIN_HOST_API s_HostApi = {
    kNumHostFuncs, 0,      GetSymInfo, ReadMem,    GetListViewHandle, GetVar,   AddColumn,     AddRow,
    Clear,         RemoveColumn, RemoveRow, GetValue, GetNumColumns,  FindColumn, GetNumRows, SetValue,
    SetIcon,       SetColumnWidth, SetSelectedRow};

// Passes the result through, so a call can be logged and returned in one expression.
int LogResult(const char* sName, int Result) {
  LogToFileOnly(QString::fromLatin1(sName) + QStringLiteral(" returns ") + QString::number(Result));
  return Result;
}

}  // namespace

const OSPLUGIN_HOST_API* OSPLUGIN_GetHostApi() { return &s_HostApi; }

// The caller gets the block itself, not a copy: what it writes there is what the next task
// register call hands to the library. Unloading does not clear it.
U8* OSPLUGIN_GetCoreBlock() { return Host().aCoreBlock; }

void OSPLUGIN_SetClosingQuery(bool (*pfIsClosing)()) { Host().pfIsClosing = pfIsClosing; }

bool OSPLUGIN_Load(const QString& sPath) {
  LIBRARY_HOST& h = Host();
  LogToFileOnly(QStringLiteral("Unloading previous plugin"));
  // The old library goes before the new one is tried, so after a failed load OSPLUGIN_IsLoaded
  // answers false. The path outlives an unload, and unloading again without a handle frees
  // nothing.
  if (!h.FilePaths.value(OSPLUGIN_KIND_RTOS).isEmpty()) {
    OSPLUGIN_Unload(OSPLUGIN_KIND_RTOS);
  }
  LogToFileOnly(QStringLiteral("Loading plugin from ") + sPath);
  void* pHandle = UTIL_LoadLibrary(sPath.toUtf8().constData());
  if (pHandle == nullptr) {
    return Fail("Plugin libary was not found or could not be loaded");
  }
  h.pfSetApi = reinterpret_cast<SET_API_FUNC>(UTIL_GetProcAddress(pHandle, "PLUGIN_SetAPI"));
  h.pfGetApi = reinterpret_cast<GET_API_FUNC>(UTIL_GetProcAddress(pHandle, "PLUGIN_GetAPI"));
  h.pfGetVersion = reinterpret_cast<GET_VERSION_FUNC>(UTIL_GetProcAddress(pHandle, "PLUGIN_GetVersion"));
  h.pfGetName = reinterpret_cast<GET_NAME_FUNC>(UTIL_GetProcAddress(pHandle, "PLUGIN_GetName"));
  // All four exports are required. The pointers are dropped along with the library because they
  // point into its code.
  if (!h.pfSetApi || !h.pfGetApi || !h.pfGetVersion || !h.pfGetName) {
    ForgetExports();
    UTIL_FreeLibrary(pHandle);
    return Fail("Plugin does not provide all required functions");
  }
  h.pHandle = pHandle;
  h.FilePaths.insert(OSPLUGIN_KIND_RTOS, sPath);
  // The name buffer is terminated by the host, whatever the library wrote.
  char acName[kNameSize + 1] = {};
  if (h.pfGetName(acName, kNameSize) != 0) {
    h.Names.insert(OSPLUGIN_KIND_RTOS, QString());
    return Fail("Plugin does not provide a valid name");
  }
  acName[kNameSize] = 0;
  h.Names.insert(OSPLUGIN_KIND_RTOS, QString::fromLatin1(acName));
  I32 Version = 0;
  h.pfGetVersion(&Version);
  // The library receives the host functions before it is asked for its own table.
  h.pfSetApi(&s_HostApi);
  ResetApi();
  // Only a negative answer is a failure. The table was zeroed just before, so slots the library
  // leaves alone stay null, and it is zeroed again on failure because it may be partly filled.
  if (h.pfGetApi(&h.Api, static_cast<I32>(kNumApiSlots)) < 0) {
    ResetApi();
    return Fail("Plugin does not provide required API structure");
  }
  // Restores the slot count, whatever the library wrote there.
  h.Api.NumSlots = kNumApiSlots;
  h.Loaded.insert(OSPLUGIN_KIND_RTOS, true);
  h.IsDebugStarted = false;
  return true;
}

bool OSPLUGIN_Unload(int Kind) {
  LIBRARY_HOST& h = Host();
  bool Result = false;
  if (Kind == OSPLUGIN_KIND_RTOS) {
    // Table and exports are cleared first, so no new call can enter the library while it waits in
    // aRetired for running calls to return.
    ResetApi();
    ForgetExports();
    h.IsDebugStarted = false;
    if (h.pHandle != nullptr) {
      if (h.CallDepth > 0) {
        h.aRetired.push_back(h.pHandle);
      } else {
        UTIL_FreeLibrary(h.pHandle);
      }
      h.pHandle = nullptr;
      Result = true;
    }
  }
  // Path, name and last error stay readable after unloading; OSPLUGIN_ForgetLibraries clears them.
  h.Loaded.remove(Kind);
  LogToFileOnly(QStringLiteral("Plugin unloaded."));
  return Result;
}

void OSPLUGIN_ForgetLibraries() {
  LIBRARY_HOST& h = Host();
  h.FilePaths.clear();
  h.Names.clear();
  h.LastErrors.clear();
  h.Loaded.clear();
}

QString OSPLUGIN_GetName() { return Host().Names.value(OSPLUGIN_KIND_RTOS); }
QString OSPLUGIN_GetFilePath() { return Host().FilePaths.value(OSPLUGIN_KIND_RTOS); }
QString OSPLUGIN_GetLastError() { return Host().LastErrors.value(OSPLUGIN_KIND_RTOS); }
bool OSPLUGIN_IsLoaded() { return Host().Loaded.value(OSPLUGIN_KIND_RTOS, false); }

int OSPLUGIN_OnInit() {
  const OSPLUGIN_API& a = Host().Api;
  const CLibraryCall Call;
  return a.pfOnInit ? LogResult("OnInit", a.pfOnInit()) : -1;
}

int OSPLUGIN_OnDebugStart() {
  LIBRARY_HOST& h = Host();
  if (h.IsDebugStarted) {
    return 0;
  }
  // Set before the call, so a second start arriving while the library is still in this one returns
  // 0. A failed start also counts and is not repeated until the flag is cleared.
  h.IsDebugStarted = true;
  const CLibraryCall Call;
  return LogResult("OnDebugStart", h.Api.pfOnDebugStart ? h.Api.pfOnDebugStart() : -1);
}

void OSPLUGIN_ResetDebugStart() { Host().IsDebugStarted = false; }

int OSPLUGIN_OnDebugEnd() {
  LIBRARY_HOST& h = Host();
  // Cleared even if the library has no handler, so the next debug start reaches it again.
  h.IsDebugStarted = false;
  const CLibraryCall Call;
  return LogResult("OnDebugEnd", h.Api.pfOnDebugEnd ? h.Api.pfOnDebugEnd() : -1);
}

int OSPLUGIN_OnUpdate(U32 Value) {
  LIBRARY_HOST& h = Host();
  // While the application is closing the library is not called. Without a closing query, updates
  // always go through.
  if (h.Api.pfOnUpdate == nullptr || (h.pfIsClosing && h.pfIsClosing())) {
    return -1;
  }
  const CLibraryCall Call;
  return LogResult("OnUpdate", h.Api.pfOnUpdate(Value));
}

int OSPLUGIN_GetTaskRegs(U32 TaskId, U64* paValues, U8* paStates, const char* sNames, U32 NumRegs) {
  LIBRARY_HOST& h = Host();
  // A missing slot answers -1 without a log entry, and the output arrays stay untouched.
  if (h.Api.pfGetTaskRegs == nullptr) {
    return -1;
  }
  const CLibraryCall Call;
  return LogResult("GetTaskRegs", h.Api.pfGetTaskRegs(TaskId, h.aCoreBlock, paValues, paStates, sNames, NumRegs));
}

int OSPLUGIN_GetTaskRegsV2(U32 TaskId, U64* paValues, U8* paStates, const char* sNames, U32 NumRegs) {
  LIBRARY_HOST& h = Host();
  // Takes the same arguments as OSPLUGIN_GetTaskRegs but has its own slot, so a library may offer
  // either one alone.
  if (h.Api.pfGetTaskRegsV2 == nullptr) {
    return -1;
  }
  const CLibraryCall Call;
  return LogResult("GetTaskRegsV2", h.Api.pfGetTaskRegsV2(TaskId, h.aCoreBlock, paValues, paStates, sNames, NumRegs));
}

int OSPLUGIN_GetContextSwitchInfo(OSPLUGIN_CONTEXT_SWITCH_INFO* pInfo) {
  LIBRARY_HOST& h = Host();
  if (h.Api.pfGetContextSwitchInfo == nullptr || pInfo == nullptr) {
    return -1;
  }
  // Cleared first, so fields the library does not fill read 0. The early return above leaves the
  // record as it was.
  std::memset(pInfo, 0, sizeof(*pInfo));
  const CLibraryCall Call;
  const int Result = LogResult("pfGetContextSwitchInfo", h.Api.pfGetContextSwitchInfo(pInfo));
  // The library's count is not trusted beyond the room of the record.
  pInfo->NumAddrs = std::min<U32>(pInfo->NumAddrs, sizeof(pInfo->aAddrs) / sizeof(pInfo->aAddrs[0]));
  return Result;
}
