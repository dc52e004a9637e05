#pragma once
// Source locations of symbols: declarations, the first line of a function,
// the call site of an inlined call, the location of any symbol and its text,
// the file name a symbol is listed under and the first and last line of a
// function.

#include <QString>

#include "base/Types.h"
#include "debuginfo/SrcLoc.h"

struct SRCLOC_SPAN {
  CSrcLoc First;
  CSrcLoc Last;
};

CSrcLoc ELFWRAP_GetSymDeclSrcLoc(ELF_SYM_HANDLE Handle);
CSrcLoc ELFWRAP_GetFuncSrcLoc(ELF_SYM_HANDLE Handle);
CSrcLoc ELFWRAP_GetInlineCallSrcLoc(ELF_SYM_HANDLE Handle);
CSrcLoc ELFWRAP_GetSymSrcLoc(ELF_SYM_HANDLE Handle);
QString ELFWRAP_GetSymSrcFileName(ELF_SYM_HANDLE Handle);
// "file:line[:column]" of the symbol's location; without one, its scope text
// (for code without line information the file it comes from).
QString ELFWRAP_GetSymSrcLocText(ELF_SYM_HANDLE Handle);
SRCLOC_SPAN ELFWRAP_GetFuncLineSpan(ELF_SYM_HANDLE Handle);
