#pragma once
// The project-script host: the only way into the interpreter. It loads the project
// file's script, declares the names scripts may use (script constants, system-variable
// names, colour and font roles, the built-in command functions), runs the event hooks
// and named functions, keeps the last script error, checks the texts that scripts hand
// to commands, and remembers the project file's path and the hash of its text.
// GUI thread only.

#include "base/Types.h"
#include "commands/ScriptHooks.h"

#include <QMap>
#include <QString>

struct INTERP_CONTEXT;

// Result codes of SCRIPT_CallFunction and SCRIPT_CallHook.
enum SCRIPT_CALL_CODES {
  SCRIPT_OK = 0,
  SCRIPT_ERR_NOT_LOADED = -1,  // also: the function failed
  SCRIPT_ERR_NO_FUNCTION = -2,
  SCRIPT_ERR_BAD_PROTOTYPE = -3,
  SCRIPT_ERR_FAILED = -4,
  SCRIPT_ERR_CALL_LEVEL = -5,
  SCRIPT_ERR_TOO_MANY_ARGS = -6,
  SCRIPT_ERR_CLOSING = -7,  // the project is closing or a new script is being parsed
  SCRIPT_ERR_STOPPED = -8,  // the function ran and was stopped before its end
};
// Why a running function was stopped.
enum SCRIPT_STOP_REASONS {
  SCRIPT_STOP_NONE = 0,
  SCRIPT_STOP_USER,       // the user asked for it
  SCRIPT_STOP_NO_COMMAND, // it ran for the limit without calling a command
  SCRIPT_STOP_QUIT,       // the program is being ended
  SCRIPT_STOP_CLOSING,    // the project closes or another script is loaded
};
constexpr int SCRIPT_MAX_CALL_LEVEL = 11;
constexpr int SCRIPT_MAX_HOST_ARGS = 7;

// Loading.
int SCRIPT_ParseText(const QString& sText);
// An error that a check found: the interpreter's message with its line and column, and the
// line (counted from 1; -1 when none).
struct SCRIPT_CHECK_ERROR {
  QString sText;
  int Line = -1;
};
// What a check of a project script's text finds, nothing of it run and the loaded script
// left as it is: whether its declarations parse (as a load parses them, function bodies
// passed over), whether it defines OnProjectLoad, and which function bodies do not parse
// when parsed as a run parses them, each with its first error. Error is the text's first
// error.
struct SCRIPT_CHECK {
  bool IsParsed = false;
  bool HasProjectLoad = false;
  SCRIPT_CHECK_ERROR Error;
  QMap<QString, SCRIPT_CHECK_ERROR> BrokenFunctions;
};
SCRIPT_CHECK SCRIPT_CheckProject(const QString& sText);
int SCRIPT_LoadProjectFile(const QString& sPath);
bool SCRIPT_IsProjectFileChanged();
int SCRIPT_ReloadProjectIfChanged();

// Calling.
int SCRIPT_CallFunction(const QString& sName, I32 RunningId, int Count, const I64* paValues, I64* pResult);
int SCRIPT_CallHook(int Id);
bool SCRIPT_HasHook(int Id);
QString SCRIPT_GetHookName(int Id);
const SCRIPT_HOOK* SCRIPT_FindHook(int Id);
// The id that the running host call was given; -1 when idle.
I32 SCRIPT_GetRunningFunctionId();
int SCRIPT_GetCallLevel();

// A host call that runs long. It keeps the application responsive: once it has run for a
// moment, pending events (user input included) are processed between its statements and
// after its commands, a little at a time. It can be stopped: every running call ends at
// its next step with SCRIPT_ERR_STOPPED, the host logs one line that names the function
// and the line where it stopped, and the script stays usable. A function that calls no
// command for the limit is stopped so, as if by the user.
// Stops the running calls; false when none runs (or they are being stopped already).
bool SCRIPT_StopRunningFunction(SCRIPT_STOP_REASONS Reason = SCRIPT_STOP_USER);
// True while a running call is being stopped: a command that waits ends its wait.
bool SCRIPT_IsStopping();
// True once the outermost running call has run long enough to be reported busy.
bool SCRIPT_IsRunningLong();
// Milliseconds that the running calls have spent without calling a command (0 when idle).
I64 SCRIPT_GetTimeWithoutCommand();
// The user-interface layer registers how a call that runs long is shown: the function is
// called once the call has run for a while (IsBusy true, with the outermost function's
// name) and once more when it has ended (IsBusy false).
typedef void (*SCRIPT_BUSY_REPORTER)(const QString& sFunction, bool IsBusy);
void SCRIPT_SetBusyReporter(SCRIPT_BUSY_REPORTER pfReport);
// How long a function may run without calling a command (10 s; tests shorten it).
void SCRIPT_SetCommandlessLimit(int Milliseconds);

// Text arguments: true when the zero-terminated text at the address lies wholly inside
// the script heap; otherwise message 63 is logged with the command's name.
bool SCRIPT_CheckStringArg(const void* pText, const char* sTag);

// Adds a constant to the loaded project script's predefined names: 0, or -1 without a
// script or without room for the name.
int SCRIPT_AddConstant(const QString& sName, I64 Value);

// State.
QString SCRIPT_GetLastErrorText();
QString SCRIPT_GetProjectFilePath();
QString SCRIPT_GetProjectDir();
QString SCRIPT_GetScriptText();
bool SCRIPT_IsScriptFailed();
// The project object marks a project as closing (or being replaced): calls are refused
// and a running script function stops at its next step.
void SCRIPT_SetClosing(bool IsClosing);
bool SCRIPT_IsClosing();
// After a project is closed its text is no longer the project's: the text reads as empty
// until a text is parsed again, so that nothing is merged into it or saved from it. The
// parsed script itself stays (a function of it may still be returning).
void SCRIPT_ForgetScriptText();
// The context of the loaded script, or null (for declaring user constants).
INTERP_CONTEXT* SCRIPT_GetContext();
// Remembered path and text hash, set by the project file writer.
void SCRIPT_RememberProjectFile(const QString& sPath, size_t TextHash);
size_t SCRIPT_GetProjectFileHash();
size_t SCRIPT_HashText(const QByteArray& Utf8);

// The error callback installed in every context.
void SCRIPT_OnInterpreterError(void* pUser, const char* sMsg, int Line, int Column);

// The names of the colour and font roles come from the window framework, which
// registers them at start-up: each function gives the role's name, or null for an id
// outside its table.
typedef const char* (*SCRIPT_ROLE_NAME_FUNC)(int Id);
void SCRIPT_SetRoleNameProviders(SCRIPT_ROLE_NAME_FUNC pfColorName, SCRIPT_ROLE_NAME_FUNC pfFontName);
// Role names for the bindings; "" outside the tables or without a provider.
const char* SCRIPT_GetColorRoleName(int Id);
const char* SCRIPT_GetFontRoleName(int Id);

// How long a parse waits for running script calls to end (100 s; tests shorten it).
void SCRIPT_SetParseWaitLimit(int Milliseconds);
