#pragma once
// The project-script interpreter: runs the functions of a parsed script by parsing their
// bodies again as they run. One run flag goes down through statements and expressions:
// set, the code is carried out; clear, it is only parsed to move past it. Every value is
// a signed 64-bit integer.

#include "commands/ScriptLexer.h"

// Runs the named script function without arguments and without binding its parameters:
// 0 when it ran, -1 when it failed or the context refuses work, -2 when no script
// function has that name.
I32 INTERP_CallFunction(INTERP_CONTEXT* pCtx, const char* sName);
// The same with Count arguments (bound to the parameters) and the function's result.
I32 INTERP_CallFunctionArgs(INTERP_CONTEXT* pCtx, const char* sName, int Count, const I64* paArgs, I64* pResult);
// The script function of a name among the globals, or null.
INTERP_ENTRY* INTERP_FindScriptFunction(INTERP_CONTEXT* pCtx, const char* sName);

// A call of a script function; paArgs null binds no parameters. 0 or -1.
int INTERP_CallUserFunction(INTERP_CONTEXT* pCtx, INTERP_ENTRY* pFunc, const I64* paArgs, int NumArgs, I64* pResult);
// A call of a built-in function; with more than 8 arguments nothing is called and the value is 0.
int INTERP_CallBuiltin(INTERP_ENTRY* pFunc, const I64* paArgs, int NumArgs, I64* pResult);
// Runs a function body from its recorded position; the function's result (-1 when no
// return ran). 0 or -1. With IsRun false the body is only parsed.
int INTERP_RunBody(INTERP_CONTEXT* pCtx, INTERP_ENTRY* pFunc, I64* pResult, bool IsRun = true);
// Parses the body of every script function without running any of it, the parameters
// bound to 0, as a run parses the code it passes over: 0, or -1 after an error (reported
// through the error callback as a run reports it). Without pfOnChecked the check ends at
// the first error; with it every function is checked and pfOnChecked gets each one's
// name and result (0, or -1 when its body does not parse).
typedef void (*INTERP_CHECKED_FUNC)(void* pUser, const char* sName, int Result);
int INTERP_CheckFunctions(INTERP_CONTEXT* pCtx, INTERP_CHECKED_FUNC pfOnChecked = nullptr, void* pUser = nullptr);
// One statement: -1 after an error, 1 when an executed return ended the function, else 0.
int INTERP_ExecStatement(INTERP_CONTEXT* pCtx, I64* pResult, bool IsRun);
// One expression of at least the given precedence: -1 after an error, 1 for a string
// literal or a whole array (*ppEntry is its variable), else 0 with *pValue.
int INTERP_EvalExpr(INTERP_CONTEXT* pCtx, bool IsRun, INTERP_ENTRY** ppEntry, I64* pValue, int MinPrecedence);
// A variable's value (Index -1 for a variable that is no array); 0 or -1.
int INTERP_ReadValue(INTERP_CONTEXT* pCtx, const INTERP_ENTRY* pVar, I64 Index, I64* pValue);
int INTERP_StoreValue(INTERP_CONTEXT* pCtx, INTERP_ENTRY* pVar, I64 Index, I64 Value);
