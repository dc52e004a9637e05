/*
 * Hosts the one loaded project script: turns its text into an interpreter context, calls functions
 * in it and stops them on request. A single static state block holds the script, its flags and the
 * call clock. A parse builds heap and context, declares the names and parses the text; calls get
 * through only after that succeeds, and a new parse first waits for running calls to end. The
 * interpreter's busy callback watches the time and processes events, which can start nested calls,
 * so only the outermost call starts the clock and settles a stop. Checking a text uses a context
 * of its own.
 */
#include "commands/ScriptHost.h"

#include "base/FilesAndPaths.h"
#include "base/LargePages.h"
#include "base/Log.h"
#include "base/MessageCatalog.h"
#include "base/NumberFormat.h"
#include "base/SysVars.h"
#include "base/TextUtils.h"
#include "commands/CommandTable.h"
#include "commands/CommandText.h"
#include "commands/ScriptConstants.h"
#include "commands/ScriptInterpreter.h"
#include "commands/ScriptParser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QThread>

#include <cstring>
#include <memory>

namespace {

// Bounds of the ids handed to the role name providers; DeclareNames walks 0 to 40 for colors and 0
// to 10 for fonts.
constexpr int NUM_COLOR_ROLES = 41;
constexpr int NUM_FONT_ROLES = 11;
constexpr int ONPROJECTLOAD_MSG = 62;
constexpr int FILE_NOT_FOUND_MSG = 38;
constexpr int FILE_NOT_READ_MSG = 24;
constexpr int INVALID_ARG_MSG = 63;
constexpr int SCRIPT_FUNCTION_ERROR_MSG = 64;
// A call that runs longer than this has pending events processed between its steps, at
// most once an interval; the user interface hears of it once it has run for a second.
constexpr I64 KEEP_ALIVE_AFTER_MS = 200;
constexpr I64 KEEP_ALIVE_INTERVAL_MS = 40;
constexpr I64 BUSY_REPORT_AFTER_MS = 1000;
constexpr int DEFAULT_COMMANDLESS_LIMIT_MS = 10000;

// Lives as long as the program and outlasts each script: DropScript clears the heap, bytes,
// context and text-forgotten flag, while paths, limits and callbacks stay for the next parse.
struct SCRIPT_HOST_STATE {
  CLargeBlock Heap;  // SCRIPT_HEAP_SIZE bytes, zero-filled
  QByteArray ScriptBytes;
  // Created over Heap, so the two must be replaced together; null means that no script is loaded.
  INTERP_CONTEXT* pCtx = nullptr;
  // Hash of the last text handed to the interpreter, or the one set by SCRIPT_RememberProjectFile.
  // It outlives a failed parse, so a broken file is not loaded again until its text changes.
  size_t TextHash = 0;
  QString sProjectPath;
  QString sProjectDir;
  QString sLastError;
  int ErrorLine = -1;
  int ErrorColumn = -1;
  // While set, calls are refused with SCRIPT_ERR_FAILED even if a context exists. Only a parse
  // clears it.
  bool IsFailed = false;
  // Refuses new calls while a parse replaces the script or the program shuts it down. It also
  // keeps EndOutermostCall from lifting the abort.
  bool IsClosing = false;
  bool IsTextForgotten = false;
  // Nesting depth of host calls. Above 0 the context is in use and must not be dropped.
  int CallLevel = 0;
  // The id given with the innermost running call, a hook id for hooks; -1 when idle.
  I32 RunningId = -1;
  int ParseWaitLimitMs = 100000;
  SCRIPT_ROLE_NAME_FUNC pfColorName = nullptr;
  SCRIPT_ROLE_NAME_FUNC pfFontName = nullptr;
  // The outermost call in progress: its name and clock, the time it has spent without a
  // command (the time in commands and in the processing of events not counted), and
  // the stop asked for, with the function and line it met.
  QString sOutermostName;
  QElapsedTimer CallClock;
  I64 LastCheckMs = 0;
  I64 LastEventsMs = 0;
  I64 MsWithoutCommand = 0;
  // The context's command count at the last check; a different count at the next one means that a
  // command ran in between.
  U64 SeenCommandCount = 0;
  int CommandlessLimitMs = DEFAULT_COMMANDLESS_LIMIT_MS;
  bool IsBusyReported = false;
  SCRIPT_BUSY_REPORTER pfBusyReporter = nullptr;
  SCRIPT_STOP_REASONS StopReason = SCRIPT_STOP_NONE;
  QString sStoppedFunction;
  int StoppedLine = -1;
};

// A function-local static is built on first use, so callers do not depend on the order in which
// other statics are initialized.
SCRIPT_HOST_STATE& Host() {
  static SCRIPT_HOST_STATE s_Host;
  return s_Host;
}

void SetError(const QString& sText, int Line = -1, int Column = -1) {
  SCRIPT_HOST_STATE& H = Host();
  H.sLastError = sText;
  H.ErrorLine = Line;
  H.ErrorColumn = Column;
}

// An interpreter message as errors are reported: on one line, with its place.
QString ErrorText(const QString& sMessage, int Line, int Column) {
  QString s = sMessage.simplified().remove(QLatin1Char('.'));
  if (Line >= 0) {
    s += QStringLiteral(" at line %1").arg(Line);
    if (Column >= 0) {
      s += QStringLiteral(", column %1").arg(Column);
    }
  }
  return s;
}

void DropScript() {
  SCRIPT_HOST_STATE& H = Host();
  H.Heap = CLargeBlock();
  H.ScriptBytes.clear();
  // The context was built in the heap block released above, so a pointer kept past this point
  // would dangle.
  H.pCtx = nullptr;
  H.IsTextForgotten = false;
}

QString HostMessageText(int Id) { return QString::fromUtf8(MSG_Format(Id, nullptr, 0)); }

// Step 7 of a parse: every name a script may use, then the built-in functions.
int DeclareNames(INTERP_CONTEXT* pCtx) {
  CONST_InitTable();
  for (int i = 0; i < CONST_GetCount(); i++) {
    const SCRIPT_CONST* pConst = CONST_GetAt(i);
    INTERP_AddConstant(pCtx, pConst->Name, pConst->Value);
    // A constant with a second spelling is declared under both names with the same value.
    if (const char* sAlias = CONST_GetAliasPartner(pConst->Name)) {
      INTERP_AddConstant(pCtx, sAlias, pConst->Value);
    }
  }
  for (int i = 0; i < SYSVAR_COUNT; i++) {
    // A system variable's name stands for its index in the table, not for the variable's current
    // value.
    INTERP_AddConstant(pCtx, SysVarTable[i].sName, i);
  }
  for (int i = 0; i < NUM_COLOR_ROLES; i++) {
    // The getter gives an empty string, not null, for a role without a name or when no provider is
    // set; such roles are not declared.
    if (*SCRIPT_GetColorRoleName(i) != 0) {
      INTERP_AddConstant(pCtx, SCRIPT_GetColorRoleName(i), i);
    }
  }
  for (int i = 0; i < NUM_FONT_ROLES; i++) {
    if (*SCRIPT_GetFontRoleName(i) != 0) {
      INTERP_AddConstant(pCtx, SCRIPT_GetFontRoleName(i), i);
    }
  }
  for (int Id = 0; Id < ACTION_COUNT; Id++) {
    const ACTION_DESC& Desc = ActionTable[Id];
    // An action without a handler has nothing to run, so its name stays unknown to scripts.
    if (Desc.Handler == nullptr) {
      continue;
    }
    QList<QByteArray> aPrototypes = {QByteArray(Desc.Prototype)};
    const QString sAlias = ACTION_GetAliasPrototype(Id);
    if (!sAlias.isEmpty()) {
      aPrototypes << sAlias.toUtf8();
    }
    for (const QByteArray& Prototype : aPrototypes) {
      // Prototype and alias are registered with the same handler and id, so both spellings reach
      // the same action. One refused registration fails the whole parse.
      if (INTERP_RegisterApiFunction(pCtx, Prototype.constData(), Desc.Handler, Id) != 0) {
        LogError(QStringLiteral("Error registering API function ") + QString::fromUtf8(Prototype));
        return -1;
      }
    }
  }
  return 0;
}

// Asks the running calls to stop at their next step.
bool RequestStop(SCRIPT_STOP_REASONS Reason) {
  SCRIPT_HOST_STATE& H = Host();
  // The first request wins: a later one returns false and leaves the reason, function and line as
  // they are. With no call running there is nothing to stop, also false.
  if (H.pCtx == nullptr || H.CallLevel == 0 || H.StopReason != SCRIPT_STOP_NONE) {
    return false;
  }
  const INTERP_CONTEXT* pCtx = H.pCtx;
  H.StopReason = Reason;
  // Function and line are taken now, because the interpreter has moved on by the time LogStop
  // writes them. Between script functions, the name of the outermost call stands in.
  H.sStoppedFunction =
      pCtx->pRunningFunc != nullptr ? QString::fromUtf8(pCtx->pRunningFunc->sName) : H.sOutermostName;
  H.StoppedLine = pCtx->Line;
  H.pCtx->AbortFlag = 1;
  return true;
}

QString StopReasonText(SCRIPT_STOP_REASONS Reason) {
  switch (Reason) {
    case SCRIPT_STOP_USER: return QStringLiteral("stopped by the user");
    case SCRIPT_STOP_NO_COMMAND:
      // Dividing by 1000.0 keeps fractions: a limit of 2500 ms reads as 2.5 s.
      return QStringLiteral("it ran for %1 s without calling a command").arg(Host().CommandlessLimitMs / 1000.0);
    case SCRIPT_STOP_QUIT: return QStringLiteral("the program is closing");
    case SCRIPT_STOP_CLOSING: return QStringLiteral("script is closing");
    default: return QString();
  }
}

// The one line that tells of a stop, once the stopped calls have all returned.
void LogStop() {
  const SCRIPT_HOST_STATE& H = Host();
  QString sText = QStringLiteral("Script function \"%1\" stopped").arg(H.sStoppedFunction);
  const QString sLine = H.StoppedLine > 0 ? QStringLiteral(" at line %1").arg(H.StoppedLine) : QString();
  if (H.StopReason == SCRIPT_STOP_USER) {
    LogWarning(sText + QStringLiteral(" by the user") + sLine);
    return;
  }
  sText += sLine + QStringLiteral(": ") + StopReasonText(H.StopReason);
  if (H.StopReason == SCRIPT_STOP_NO_COMMAND) {
    LogError(sText);
  } else {
    LogWarning(sText);
  }
}

// The interpreter's busy callback: counts the time without a command, stops a function
// that has run for the limit without one, and processes pending events while a call runs
// long.
void OnInterpreterBusy(void*, INTERP_CONTEXT* pCtx) {
  SCRIPT_HOST_STATE& H = Host();
  // Ignores contexts other than the loaded one, and a call already told to stop, which needs no
  // further counting or events.
  if (H.CallLevel == 0 || pCtx != H.pCtx || pCtx->AbortFlag != 0) {
    return;
  }
  const I64 Now = H.CallClock.elapsed();
  if (pCtx->CommandCount != H.SeenCommandCount) {
    H.SeenCommandCount = pCtx->CommandCount;
    H.MsWithoutCommand = 0;
  } else {
    // Adds the time since the last check. Checks at 100 and 150 ms with no new command add 50; a
    // command seen in between sets the sum back to 0, which also discounts the time the command
    // took.
    H.MsWithoutCommand += Now - H.LastCheckMs;
  }
  H.LastCheckMs = Now;
  if (H.MsWithoutCommand >= H.CommandlessLimitMs) {
    RequestStop(SCRIPT_STOP_NO_COMMAND);
    return;
  }
  // With the last events at 250 ms, a check at 280 returns here and one at 290 goes on. Calls
  // shorter than 200 ms never process events from here.
  if (Now < KEEP_ALIVE_AFTER_MS || Now - H.LastEventsMs < KEEP_ALIVE_INTERVAL_MS) {
    return;
  }
  // Set before the events are processed, because they may start a nested call whose own busy
  // checks come through here and must respect the interval too.
  H.LastEventsMs = Now;
  if (!H.IsBusyReported && Now >= BUSY_REPORT_AFTER_MS && H.pfBusyReporter != nullptr) {
    // Reported once per outermost call; the flag also tells EndOutermostCall to send the matching
    // false.
    H.IsBusyReported = true;
    H.pfBusyReporter(H.sOutermostName, true);
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Reading the clock again leaves the time spent on events out of the next sum, so a slow event
  // handler does not push the script towards its limit.
  H.LastCheckMs = H.CallClock.elapsed();
}

void BeginOutermostCall(const QString& sName) {
  SCRIPT_HOST_STATE& H = Host();
  H.sOutermostName = sName;
  H.CallClock.start();
  H.LastCheckMs = 0;
  H.LastEventsMs = 0;
  H.MsWithoutCommand = 0;
  // Starts from the present count, so that commands of earlier calls are not taken for one of this
  // call.
  H.SeenCommandCount = H.pCtx != nullptr ? H.pCtx->CommandCount : 0;
  H.StopReason = SCRIPT_STOP_NONE;
  if (H.pCtx != nullptr) {
    // Cleared so that EndOutermostCall finds it set only if this call was kept from running code.
    H.pCtx->IsAbortRefused = 0;
  }
}

// After the last call has returned: a stop that kept code from running is told (not one
// that met the function's last command: a project's own File.Exit, say), and a script
// that stays loaded takes calls again.
void EndOutermostCall() {
  SCRIPT_HOST_STATE& H = Host();
  if (H.StopReason != SCRIPT_STOP_NONE) {
    if (H.pCtx != nullptr && H.pCtx->IsAbortRefused != 0) {
      LogStop();
    }
    if (!H.IsClosing && H.pCtx != nullptr) {
      // Without this the interpreter would go on refusing code after a mere stop. A closing script
      // keeps the flag, so that nothing starts in it before it is replaced.
      H.pCtx->AbortFlag = 0;
    }
    H.StopReason = SCRIPT_STOP_NONE;
  }
  if (H.IsBusyReported) {
    H.IsBusyReported = false;
    if (H.pfBusyReporter != nullptr) {
      H.pfBusyReporter(H.sOutermostName, false);
    }
  }
}

// Waits for running host calls to end, processing events without user input.
void WaitForIdle() {
  SCRIPT_HOST_STATE& H = Host();
  QElapsedTimer Timer;
  Timer.start();
  // Ends either when idle or when the limit has passed, so the caller must look at CallLevel again
  // before it touches the context.
  while (H.CallLevel > 0 && Timer.elapsed() < H.ParseWaitLimitMs) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
    QThread::msleep(1);
  }
}

// The hook's function name from its prototype, at most 49 characters; empty when none.
QString HookFunctionName(const SCRIPT_HOOK& Hook) {
  bool Ok = false;
  const QString sName = ACTION_ParseFunctionName(QString::fromLatin1(Hook.Prototype), &Ok);
  return Ok ? sName.left(49) : QString();
}

}  // namespace

// Meant for comparing texts with each other within the program: qHash promises no stable value
// across Qt versions, so the result does not suit a file format.
size_t SCRIPT_HashText(const QByteArray& Utf8) { return qHash(Utf8); }

// Only records the error and marks the script failed. The text is formatted when
// SCRIPT_GetLastErrorText asks for it.
void SCRIPT_OnInterpreterError(void*, const char* sMsg, int Line, int Column) {
  SetError(QString::fromUtf8(sMsg), Line, Column);
  Host().IsFailed = true;
}

namespace {

// The errors of a check: the first one of the text and the first one of each function.
struct CHECK_ERRORS {
  SCRIPT_CHECK_ERROR First;
  SCRIPT_CHECK_ERROR OfFunction;  // the first error since the last function was checked
  SCRIPT_CHECK* pCheck = nullptr;
};

void OnCheckError(void* pUser, const char* sMsg, int Line, int Column) {
  auto* pErrors = static_cast<CHECK_ERRORS*>(pUser);
  const SCRIPT_CHECK_ERROR Error{ErrorText(QString::fromUtf8(sMsg), Line, Column), Line};
  if (pErrors->First.sText.isEmpty()) {
    pErrors->First = Error;
  }
  if (pErrors->OfFunction.sText.isEmpty()) {
    pErrors->OfFunction = Error;
  }
}

// A statement whose arguments do not parse is reported and passed over by a run: that
// counts as a body that does not parse.
void OnFunctionChecked(void* pUser, const char* sName, int Result) {
  auto* pErrors = static_cast<CHECK_ERRORS*>(pUser);
  if (Result != 0 || !pErrors->OfFunction.sText.isEmpty()) {
    pErrors->pCheck->BrokenFunctions.insert(QString::fromUtf8(sName), pErrors->OfFunction);
  }
  // Emptied after each function, or the next one would inherit this error and count as broken.
  pErrors->OfFunction = SCRIPT_CHECK_ERROR{};
}

}  // namespace

// Parses the text on a heap of its own that is freed on return, so a project can be checked while
// another script is loaded or running. Syntax errors go into the result, not into the host's last
// error.
SCRIPT_CHECK SCRIPT_CheckProject(const QString& sText) {
  SCRIPT_CHECK Check;
  if (sText.isEmpty()) {
    Check.Error.sText = QStringLiteral("empty file");
    return Check;
  }
  CHECK_ERRORS Errors;
  Errors.pCheck = &Check;
  const CLargeBlock Heap(SCRIPT_HEAP_SIZE);
  const QByteArray Bytes = sText.toUtf8();
  INTERP_CONTEXT* pCtx = INTERP_Create(Heap.Get(), Bytes.constData(), OnCheckError, &Errors);
  // All steps must succeed, and without a reported error: a parse can return 0 and still have sent
  // one to OnCheckError.
  Check.IsParsed =
      pCtx != nullptr && DeclareNames(pCtx) == 0 && INTERP_ParseScript(pCtx) == 0 && Errors.First.sText.isEmpty();
  if (Check.IsParsed) {
    const QByteArray Hook = SCRIPT_GetHookName(HOOK_ON_PROJECT_LOAD).toUtf8();
    Check.HasProjectLoad = INTERP_FindScriptFunction(pCtx, Hook.constData()) != nullptr;
    // Errors from before this point belong to the text as a whole, not to the first function
    // checked.
    Errors.OfFunction = SCRIPT_CHECK_ERROR{};
    INTERP_CheckFunctions(pCtx, OnFunctionChecked, &Errors);
  }
  // Taken after the function check, so IsParsed can be true while Error holds the first error of a
  // function body.
  Check.Error = Errors.First;
  return Check;
}

// Replaces the loaded script. The order matters: refuse new calls, stop the running ones, wait,
// and only then free the heap they work in. Returns 0 with the script ready for calls, or -1 with
// it marked failed.
int SCRIPT_ParseText(const QString& sText) {
  SCRIPT_HOST_STATE& H = Host();
  // Kept and put back below, since events processed during the wait can change the stored path.
  const QString sPath = H.sProjectPath;
  const QString sDir = H.sProjectDir;
  H.IsClosing = true;
  RequestStop(SCRIPT_STOP_CLOSING);
  if (H.pCtx != nullptr) {
    // RequestStop does nothing when no call runs or a stop is already under way; the flag has to
    // be set in those cases as well.
    H.pCtx->AbortFlag = 1;
  }
  WaitForIdle();
  if (H.CallLevel > 0) {
    // The old script stays in memory, as a call still uses it, but takes no new calls.
    H.IsFailed = true;
    SetError(QStringLiteral("cannot parse script text: script function still executing"));
    return -1;
  }
  DropScript();
  H.TextHash = 0;
  SetError(QString());
  H.CallLevel = 0;
  H.RunningId = -1;
  H.IsFailed = false;
  H.sProjectPath = sPath;
  H.sProjectDir = sDir;
  if (sText.isEmpty()) {
    H.IsFailed = true;
    SetError(QStringLiteral("empty file"));
    return -1;
  }
  H.Heap = CLargeBlock(SCRIPT_HEAP_SIZE);
  H.ScriptBytes = sText.toUtf8();
  H.TextHash = SCRIPT_HashText(H.ScriptBytes);
  H.pCtx = INTERP_Create(H.Heap.Get(), H.ScriptBytes.constData(), SCRIPT_OnInterpreterError, nullptr);
  if (H.pCtx != nullptr) {
    // Hooked up only for the loaded script; without it neither the commandless limit nor the
    // processing of events would work.
    H.pCtx->pfOnBusy = OnInterpreterBusy;
  }
  if (H.pCtx == nullptr) {
    SetError(QStringLiteral("could not allocate script heap"));
  } else if (DeclareNames(H.pCtx) == 0 && INTERP_ParseScript(H.pCtx) == 0) {
    H.IsClosing = false;
    H.IsFailed = false;
    return 0;
  }
  // Names or text were refused, so the half-built context goes. The error recorded by the
  // interpreter callback stays readable.
  DropScript();
  H.IsFailed = true;
  return -1;
}

int SCRIPT_LoadProjectFile(const QString& sPath) {
  SCRIPT_HOST_STATE& H = Host();
  H.IsClosing = false;
  // Set before the parse, which preserves the path it finds, and kept even if loading fails.
  H.sProjectPath = sPath;
  H.sProjectDir = FILE_GetDirectory(sPath);
  if (!QFileInfo(sPath).isFile()) {
    H.IsFailed = true;
    SetError(HostMessageText(FILE_NOT_FOUND_MSG));
    return -1;
  }
  QFile File(sPath);
  // Opened only to learn the system's reason when that fails; the text itself is read by
  // FILE_ReadTextFile below.
  if (!File.open(QIODevice::ReadOnly)) {
    // The loaded script stays as it was, marked as failed.
    H.IsFailed = true;
    SetError(HostMessageText(FILE_NOT_READ_MSG) + QStringLiteral(": ") + File.errorString());
    return -1;
  }
  File.close();
  if (SCRIPT_ParseText(FILE_ReadTextFile(sPath)) != 0) {
    return -1;
  }
  // Must come after a successful parse, since SCRIPT_HasHook answers false for a failed or closing
  // script. A project without this hook stays in memory but is marked failed, so its functions
  // cannot be called.
  if (!SCRIPT_HasHook(HOOK_ON_PROJECT_LOAD)) {
    H.IsFailed = true;
    SetError(HostMessageText(ONPROJECTLOAD_MSG) + QStringLiteral(": ") +
             QString::fromLatin1(ScriptHookTable[HOOK_ON_PROJECT_LOAD].Prototype));
    return -1;
  }
  return 0;
}

bool SCRIPT_IsProjectFileChanged() {
  const SCRIPT_HOST_STATE& H = Host();
  if (H.sProjectPath.isEmpty() || !QFileInfo(H.sProjectPath).isFile()) {
    return false;
  }
  // Reads and encodes the file just as loading does, so equal text gives an equal hash. A missing
  // file counts as unchanged and leaves the loaded script in place.
  return SCRIPT_HashText(FILE_ReadTextFile(H.sProjectPath).toUtf8()) != H.TextHash;
}

int SCRIPT_ReloadProjectIfChanged() {
  if (!SCRIPT_IsProjectFileChanged()) {
    return 0;
  }
  SCRIPT_LoadProjectFile(Host().sProjectPath);
  // 1 says that a load was tried, not that it worked; SCRIPT_IsScriptFailed tells the outcome.
  return 1;
}

// Every call from the program into the script comes through here. The checks run from "no script"
// to "too many arguments", each with its own code and error text, and none of them changes the
// call state. Calls may nest up to SCRIPT_MAX_CALL_LEVEL.
int SCRIPT_CallFunction(const QString& sName, I32 RunningId, int Count, const I64* paValues, I64* pResult) {
  SCRIPT_HOST_STATE& H = Host();
  if (pResult != nullptr) {
    *pResult = 0;
  }
  if (H.pCtx == nullptr) {
    SetError(QStringLiteral("script interpreter not allocated"));
    return SCRIPT_ERR_NOT_LOADED;
  }
  if (H.IsClosing) {
    SetError(QStringLiteral("script is closing"));
    return SCRIPT_ERR_CLOSING;
  }
  if (H.IsFailed) {
    SetError(QStringLiteral("syntax error"));
    return SCRIPT_ERR_FAILED;
  }
  if (sName.isEmpty()) {
    SetError(QStringLiteral("empty function name"));
    return SCRIPT_ERR_NO_FUNCTION;
  }
  if (H.CallLevel >= SCRIPT_MAX_CALL_LEVEL) {
    SetError(QStringLiteral("maximum call level reached"));
    return SCRIPT_ERR_CALL_LEVEL;
  }
  if (Count > SCRIPT_MAX_HOST_ARGS) {
    SetError(QStringLiteral("maximum amount of function parameters (%1) exceeded").arg(SCRIPT_MAX_HOST_ARGS));
    return SCRIPT_ERR_TOO_MANY_ARGS;
  }
  const QByteArray Name = sName.toUtf8();
  INTERP_CONTEXT* pCtx = H.pCtx;
  const I32 SavedId = H.RunningId;
  if (H.CallLevel == 0) {
    BeginOutermostCall(sName);
  }
  H.CallLevel++;
  H.RunningId = RunningId;
  int Code = SCRIPT_ERR_NOT_LOADED;
  try {
    Code = (Count > 0 && paValues != nullptr) ? INTERP_CallFunctionArgs(pCtx, Name.constData(), Count, paValues, pResult)
                                              : INTERP_CallFunction(pCtx, Name.constData());
  } catch (...) {
    // Ids in this range index the hook table, which supplies the prototype for the message. An
    // exception under a hook fails the script until the next parse; under any other id only -1
    // comes back.
    if (RunningId >= 0 && RunningId <= SCRIPT_MAX_HOOK_ID) {
      SetError(HostMessageText(SCRIPT_FUNCTION_ERROR_MSG) + QLatin1Char(' ') +
               QString::fromLatin1(ScriptHookTable[RunningId].Prototype));
      H.IsFailed = true;
    }
    Code = -1;
  }
  // A stopped function did not fail: its caller hears why it stopped. (A parse refused
  // under it has marked the script failed and said why itself.)
  if (Code == -1 && pCtx->AbortFlag != 0 && pCtx->ErrorFlag == 0 && H.StopReason != SCRIPT_STOP_NONE && !H.IsFailed) {
    // Has to happen before EndOutermostCall, which resets the reason and may clear the abort flag.
    SetError(StopReasonText(H.StopReason));
    Code = SCRIPT_ERR_STOPPED;
  }
  // If hook 4 runs and a nested call with id 7 ends, the level is still 2 and 4 is restored; when
  // hook 4 itself ends, the id becomes -1.
  H.RunningId = (H.CallLevel > 1) ? SavedId : -1;
  H.CallLevel--;
  if (H.CallLevel == 0) {
    EndOutermostCall();
  }
  return Code;
}

const SCRIPT_HOOK* SCRIPT_FindHook(int Id) {
  // The record must carry the id it is stored under, so a table out of order gives null, not the
  // wrong hook.
  if (Id < 0 || Id > SCRIPT_MAX_HOOK_ID || ScriptHookTable[Id].Id != Id) {
    return nullptr;
  }
  return &ScriptHookTable[Id];
}

QString SCRIPT_GetHookName(int Id) {
  const SCRIPT_HOOK* pHook = SCRIPT_FindHook(Id);
  return pHook != nullptr ? HookFunctionName(*pHook) : QString();
}

int SCRIPT_CallHook(int Id) {
  const SCRIPT_HOOK* pHook = SCRIPT_FindHook(Id);
  if (pHook == nullptr) {
    SetError(QStringLiteral("invalid function ID: %1").arg(Id));
    return SCRIPT_ERR_NO_FUNCTION;
  }
  const QString sName = HookFunctionName(*pHook);
  if (sName.isEmpty()) {
    SetError(QStringLiteral("invalid function prototype: ") + QString::fromLatin1(pHook->Prototype));
    return SCRIPT_ERR_BAD_PROTOTYPE;
  }
  // The hook id goes along as running id, which lets SCRIPT_GetRunningFunctionId name the hook and
  // the exception path find its prototype.
  return SCRIPT_CallFunction(sName, Id, 0, nullptr, nullptr);
}

// True only if a call could go through now: a script that is failed, closing or refusing has no
// hooks, whatever its text defines.
bool SCRIPT_HasHook(int Id) {
  const SCRIPT_HOST_STATE& H = Host();
  const SCRIPT_HOOK* pHook = SCRIPT_FindHook(Id);
  if (H.pCtx == nullptr || H.IsFailed || H.IsClosing || pHook == nullptr || INTERP_Refuses(H.pCtx)) {
    return false;
  }
  const QByteArray Name = HookFunctionName(*pHook).toUtf8();
  return !Name.isEmpty() && INTERP_FindScriptFunction(H.pCtx, Name.constData()) != nullptr;
}

I32 SCRIPT_GetRunningFunctionId() { return Host().RunningId; }
int SCRIPT_GetCallLevel() { return Host().CallLevel; }

bool SCRIPT_StopRunningFunction(SCRIPT_STOP_REASONS Reason) { return RequestStop(Reason); }

bool SCRIPT_IsStopping() {
  const SCRIPT_HOST_STATE& H = Host();
  // Looks at the abort flag and not at the stop reason, since closing sets the flag even without a
  // recorded reason.
  return H.pCtx != nullptr && H.CallLevel > 0 && H.pCtx->AbortFlag != 0;
}

bool SCRIPT_IsRunningLong() {
  const SCRIPT_HOST_STATE& H = Host();
  // The level is tested first because the clock is only started by an outermost call.
  return H.CallLevel > 0 && H.CallClock.elapsed() >= BUSY_REPORT_AFTER_MS;
}

I64 SCRIPT_GetTimeWithoutCommand() {
  const SCRIPT_HOST_STATE& H = Host();
  // The sum as of the last busy check, so it can lag behind the clock a little.
  return H.CallLevel > 0 ? H.MsWithoutCommand : 0;
}

void SCRIPT_SetBusyReporter(SCRIPT_BUSY_REPORTER pfReport) { Host().pfBusyReporter = pfReport; }
void SCRIPT_SetCommandlessLimit(int Milliseconds) { Host().CommandlessLimitMs = Milliseconds; }

// Accepts a pointer only if it lies in the script heap and a terminating zero follows before the
// heap ends: 16 bytes from the end, just those 16 are searched. Strings held elsewhere, literals
// of the program included, are refused and logged.
bool SCRIPT_CheckStringArg(const void* pText, const char* sTag) {
  const SCRIPT_HOST_STATE& H = Host();
  const U8* p = static_cast<const U8*>(pText);
  const U8* pStart = H.Heap.Get();
  if (pStart != nullptr && p >= pStart && p < pStart + SCRIPT_HEAP_SIZE &&
      std::memchr(p, 0, size_t(pStart + SCRIPT_HEAP_SIZE - p)) != nullptr) {
    return true;
  }
  QString sMsg = HostMessageText(INVALID_ARG_MSG);
  QString sName = QString::fromLatin1(sTag != nullptr ? sTag : "");
  if (sName.startsWith(QLatin1String("WexAPI::"))) {
    // Reduces the tag to the command's name: "WexAPI::AbcGen" becomes "Abc".
    sName = sName.mid(8);
  }
  if (sName.endsWith(QLatin1String("Gen"))) {
    sName.chop(3);
  }
  if (!sName.isEmpty()) {
    if (sMsg.endsWith(QLatin1Char('.'))) {
      sMsg.chop(1);
    }
    sMsg += QStringLiteral(" in command \"%1\"").arg(sName);
  }
  const U64 Value = U64(reinterpret_cast<uintptr_t>(pText));
  LogError(sMsg + QStringLiteral(": ") + TEXT_FormatHex(Value, 0, true) + QStringLiteral(" (%1)").arg(I64(Value)));
  return false;
}

// Adds to the present context only. The next parse builds a new one from DeclareNames, so the
// constant must be added again after it.
int SCRIPT_AddConstant(const QString& sName, I64 Value) {
  INTERP_CONTEXT* pCtx = Host().pCtx;
  return pCtx != nullptr ? INTERP_AddConstant(pCtx, sName.toUtf8().constData(), Value) : -1;
}

QString SCRIPT_GetLastErrorText() {
  const SCRIPT_HOST_STATE& H = Host();
  return ErrorText(H.sLastError, H.ErrorLine, H.ErrorColumn);
}

QString SCRIPT_GetProjectFilePath() { return Host().sProjectPath; }
QString SCRIPT_GetProjectDir() { return Host().sProjectDir; }
size_t SCRIPT_GetProjectFileHash() { return Host().TextHash; }
QString SCRIPT_GetScriptText() {
  const SCRIPT_HOST_STATE& H = Host();
  // Forgetting merely hides the text: the bytes stay, as the interpreter was given a pointer to
  // them. The next parse makes the text readable again.
  return H.IsTextForgotten ? QString() : QString::fromUtf8(H.ScriptBytes);
}

void SCRIPT_ForgetScriptText() { Host().IsTextForgotten = true; }
bool SCRIPT_IsScriptFailed() { return Host().IsFailed; }
bool SCRIPT_IsClosing() { return Host().IsClosing; }
INTERP_CONTEXT* SCRIPT_GetContext() { return Host().pCtx; }

// Closing sets the abort flag even when RequestStop had nothing to stop, so an idle script refuses
// code too.
void SCRIPT_SetClosing(bool IsClosing) {
  SCRIPT_HOST_STATE& H = Host();
  H.IsClosing = IsClosing;
  if (IsClosing) {
    RequestStop(SCRIPT_STOP_CLOSING);
  }
  if (IsClosing && H.pCtx != nullptr) {
    H.pCtx->AbortFlag = 1;
  }
}

// Records a file without parsing it. The hash must come from SCRIPT_HashText over the file's UTF-8
// text, or the next change check will see a difference and reload.
void SCRIPT_RememberProjectFile(const QString& sPath, size_t TextHash) {
  SCRIPT_HOST_STATE& H = Host();
  H.sProjectPath = sPath;
  H.sProjectDir = FILE_GetDirectory(sPath);
  H.TextHash = TextHash;
}

// Needed before a parse: role names are declared while parsing, so a script parsed earlier does
// not know them.
void SCRIPT_SetRoleNameProviders(SCRIPT_ROLE_NAME_FUNC pfColorName, SCRIPT_ROLE_NAME_FUNC pfFontName) {
  Host().pfColorName = pfColorName;
  Host().pfFontName = pfFontName;
}

const char* SCRIPT_GetColorRoleName(int Id) {
  const char* s = (Id >= 0 && Id < NUM_COLOR_ROLES && Host().pfColorName) ? Host().pfColorName(Id) : nullptr;
  return s != nullptr ? s : "";
}

const char* SCRIPT_GetFontRoleName(int Id) {
  const char* s = (Id >= 0 && Id < NUM_FONT_ROLES && Host().pfFontName) ? Host().pfFontName(Id) : nullptr;
  return s != nullptr ? s : "";
}

// Applies to the wait in SCRIPT_ParseText; once it runs out with a call still active, the parse is
// refused.
void SCRIPT_SetParseWaitLimit(int Milliseconds) { Host().ParseWaitLimitMs = Milliseconds; }
