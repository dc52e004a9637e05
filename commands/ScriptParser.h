#pragma once
// The project-script parser: lays out a new context in the script heap with its
// predefined keywords and base types, declares constants and built-in functions, and
// reads a script's top level once into constants, global variables and functions.
// Function bodies are only skipped here; the interpreter parses them as they run.

#include "commands/ScriptLexer.h"

// Lays out a context at the start of the heap (SCRIPT_HEAP_SIZE bytes, zero-filled by the
// caller: from the system, its pages become resident as the script fills them) over the
// zero-terminated text; null without a heap or text.
INTERP_CONTEXT* INTERP_Create(U8* pHeap, const char* sText, INTERP_ERROR_FUNC pfOnError, void* pErrorUser);
// Appends a named constant to the global list; 0, or -1 when the heap is full (no error
// is reported then).
int INTERP_AddConstant(INTERP_CONTEXT* pCtx, const char* sName, I64 Value);
// Declares a built-in function from a command prototype such as
// "__api__ int File.Open (const char* sFileName);"; calls go to the handler with Tag.
int INTERP_RegisterApiFunction(INTERP_CONTEXT* pCtx, const char* sPrototype, INTERP_HANDLER pfHandler, int Tag);
// Parses the whole text: 0, or -1 after an error (the callback has run).
int INTERP_ParseScript(INTERP_CONTEXT* pCtx);

// Declarations shared with the interpreter.
// Reads leading keywords and attributes; true when at least one was read.
bool INTERP_SkipKeywords(INTERP_CONTEXT* pCtx, bool* pIsApi);
// A variable declaration after its keywords, from the type name on: the base type, an
// optional "*", the name, an optional "[" size "]" and ";". Locals live in the scoped end.
int INTERP_ParseVariableDecl(INTERP_CONTEXT* pCtx, bool IsLocal);
// Size in bytes of one element of a type: a base type's size, 8 for a pointer.
int INTERP_GetElementSize(const INTERP_ENTRY* pType);
