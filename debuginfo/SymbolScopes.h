#pragma once
// Symbol kinds, names and scopes: the small questions every symbol window,
// tooltip and the expression evaluator ask about a symbol handle, cached per
// handle until the program file is closed.

#include <QString>
#include <QStringList>

#include "base/Types.h"
#include "debuginfo/SrcLoc.h"

U32 ELFWRAP_GetSymTag(ELF_SYM_HANDLE Handle);
U64 ELFWRAP_GetSymSize(ELF_SYM_HANDLE Handle);
U32 ELFWRAP_GetSymAccess(ELF_SYM_HANDLE Handle);
QString ELFWRAP_AccessText(U32 Code);

bool ELFWRAP_IsElfSymbol(ELF_SYM_HANDLE Handle);
bool ELFWRAP_IsFunction(ELF_SYM_HANDLE Handle);
bool ELFWRAP_IsDataSymbol(ELF_SYM_HANDLE Handle);
bool ELFWRAP_IsFunctionType(ELF_SYM_HANDLE Handle);
bool ELFWRAP_IsLocalSymbol(ELF_SYM_HANDLE Handle);

// Mode 1: qualified with the scope; 2: qualified when ambiguous; else plain.
QString ELFWRAP_GetSymName(ELF_SYM_HANDLE Handle, I32 Mode);
QStringList ELFWRAP_GetSymNames(const ELF_SYM_LIST& Handles);
QString ELFWRAP_GetSymScope(ELF_SYM_HANDLE Handle);

U32 ELFWRAP_GetNumBaseClasses(ELF_SYM_HANDLE Type);
QString ELFWRAP_GetBaseClassesText(ELF_SYM_HANDLE Type);

ELF_SYM_LIST ELFWRAP_GetEnclosingDies(ELF_SYM_HANDLE Handle);
ELF_SYM_LIST ELFWRAP_GetEnclosingScopes(ELF_SYM_HANDLE Handle);
ELF_SYM_HANDLE ELFWRAP_GetParentFunc(ELF_SYM_HANDLE Handle);
// The function or inlined instance an inlined instance was inlined into (its
// nearest enclosing one among the DIEs it lies in); 0 for anything else.
ELF_SYM_HANDLE ELFWRAP_GetInlineCaller(ELF_SYM_HANDLE h);

ELF_SYM_LIST ELFWRAP_FilterSymsByTag(const ELF_SYM_LIST& List, U32 NumTags, const U32* paTags);
ELF_SYM_LIST ELFWRAP_FilterSymsByScopeName(const ELF_SYM_LIST& List, ELF_SYM_HANDLE Scope);
