#pragma once
// The command table: one record for every user action, addressed by its action ID.
// Records with a prototype are commands (console, project scripts); the others are
// actions of the user interface alone, known by the object name of their QAction.

#include "base/Types.h"

#include <QPointer>
#include <QString>
#include <QStringList>

class QAction;

// Number of records; action IDs run from 0 to ACTION_COUNT - 1. ACTION_COUNT is also
// the Id of the default record that every failed lookup returns.
constexpr int ACTION_COUNT = 405;
// A valid action ID: 0 to ACTION_COUNT - 1.
inline bool ACTION_IsIdInRange(int Id) { return static_cast<unsigned>(Id) < static_cast<unsigned>(ACTION_COUNT); }
// SysVarIdx of a record that names no system variable.
constexpr I32 ACTION_SYSVAR_NONE = 88;

// Project-script entry of a command: called with the action ID and the script's
// arguments as 64-bit values (at most 8); returns the command's result.
typedef I64 (*ACTION_HANDLER)(int ActionId, const I64* paArgs, int NumArgs);
// The binding of one command that the script layer registers for a record.
typedef I64 (*ACTION_SCRIPT_BINDING)(const I64* paArgs, int NumArgs);

struct ACTION_DESC {
  I32 Id;
  U8 DoEcho;          // echoed by the console and shown in the command list
  U8 IsRepeatable;    // may occur several times in a project's settings
  U8 IsRawArgs;       // arguments are neither cleaned nor unquoted
  U8 DoClearArgs;     // arguments are cleared after a run without error
  U8 DoEchoResult;    // the echo appends the result value
  U8 DoEchoAfterRun;  // the echo is printed after the run
  ACTION_HANDLER Handler;  // null for actions without a project-script function
  const char* Shortcut;    // portable key text, "" when none
  const char* Prototype;   // "" for user-interface actions
  const char* ArgLabels;
  const char* Description;  // status tip and command-list description
  const char* ToolTip;
  const char* ActionName;  // object name of the QAction
  QPointer<QAction> Action;  // linked QAction (not owned); null while unlinked
  I32 SysVarIdx;             // system variable set by the command, ACTION_SYSVAR_NONE when none
};

// The records in ID order, followed by the default record (Id ACTION_COUNT).
extern ACTION_DESC ActionTable[ACTION_COUNT + 1];

// The record of an action ID: the record at that index, else the first with that Id,
// else the default record. Every ID outside 0..404 (negative ones included) gives the
// default record.
ACTION_DESC& ACTION_LookupDesc(int Id);
// The default record.
const ACTION_DESC& ACTION_DefaultDesc();

// Command name of a prototype ("__api__ int File.Open (...);" -> "File.Open"), of a
// command line, or of a script hook's prototype. Empty (ok false) when there is none.
QString ACTION_ParseFunctionName(const QString& sText, bool* pOk = nullptr);
// Parameters of a prototype, or the arguments of a command line. Never fails.
QStringList ACTION_SplitArgs(const QString& sText, bool* pOk = nullptr);

// The Handler of every command that project scripts may call: forwards to the binding
// registered for the action, -1 when none is registered.
I64 ACTION_ScriptHandler(int ActionId, const I64* paArgs, int NumArgs);
// Registers the script binding of a command; ignored for IDs outside 0..404.
void ACTION_SetScriptBinding(int Id, ACTION_SCRIPT_BINDING pfBinding);
