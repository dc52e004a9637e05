#pragma once
// Line runs and step targets: the instruction addresses of the separate
// pieces of a source line, whether a stretch of code has line information,
// and where after an address the next source line begins.

#include <QList>

#include "base/AddrRanges.h"
#include "base/Types.h"
#include "debuginfo/SrcLoc.h"

// The instruction addresses of the run of the line that begins at Start
// (at most 256 bytes on), where the line is in effect (ELFWRAP_IsLineInEffectAt);
// empty for Start -1 or without a running core.
QList<U64> ELFWRAP_GetLineRunAddrs(const CSrcLoc& Line, U64 Start);
// The addresses of every separate block of the line, block after block.
QList<U64> ELFWRAP_GetSrcLocBlockAddrs(const CSrcLoc& Line);
// The run of the line from its lowest address.
QList<U64> ELFWRAP_GetSrcLocFirstBlockAddrs(const CSrcLoc& Line);
// Whether the start of the range, or a mapped address inside it, has line information.
bool ELFWRAP_RangeHasSrcInfo(const CAddrRange& Range);
// Whether a line record of the address starts a statement (where a step by
// source lines may stop); false for addresses without records.
bool ELFWRAP_IsStmtAddr(U64 Address);
// The location of the last statement record of the address (the line a
// step by source lines stops on); else its last recorded location.
CSrcLoc ELFWRAP_GetAddrStmtSrcLoc(U64 Address);
// Whether execution enters an inlined instance at the address: the address
// starts one of its pieces of code and the address before lies outside it.
bool ELFWRAP_IsInlinedEntry(ELF_SYM_HANDLE Inlined, U64 Address);
// The call site of the outermost inlined instance that begins at the
// address (where execution enters the inlined code); invalid when none does.
CSrcLoc ELFWRAP_GetInlinedEntryCallSrcLoc(U64 Address);
// The line shown for a stop at the address: at the entry of an inlined call
// its call site, else the last statement record of the address.
CSrcLoc ELFWRAP_GetAddrStopSrcLoc(U64 Address);
// The line of a stop anywhere in the code, as gdb shows it: that of a stop at the address
// where a line record starts there, else (a return into the middle of a line, a halt
// anywhere) that of the last statement mapped below it; empty without line information.
CSrcLoc ELFWRAP_GetAddrStopSrcLocNear(U64 Address);
// Where a step into the function stops: the end of its prologue, which the
// line table marks (the function's start when its first two rows of one
// file share that address, else where its second row begins, past rows of
// lower lines that the compiler moved up into the prologue); the start when
// the rows say nothing or the debug information does not describe the
// function; -1 for a function without code.
U64 ELFWRAP_GetFuncBodyAddr(ELF_SYM_HANDLE Func);
// The lowest address where a statement of the line starts; -1 when none.
U64 ELFWRAP_GetSrcLocStmtAddr(const CSrcLoc& Line);
// Whether the line table has a row of the line at the address (not only an inlined call
// made on the line).
bool ELFWRAP_IsSrcLocRowAddr(const CSrcLoc& Line, U64 Address);
// Whether the line's row is in effect at an address with rows, where the line shows the
// address's instruction: where rows of several lines start at one address (optimised
// code), only the line a stop there shows (the last statement row's, gdb's line); the
// lines of inlined calls made there too.
bool ELFWRAP_IsLineInEffectAt(const CSrcLoc& Line, U64 Address);
// Whether the instruction before the address (the previous mapped address) is code of the
// line: where it is not, a run of the line's code begins at the address.
bool ELFWRAP_IsSrcLocCodeBefore(const CSrcLoc& Line, U64 Address);
// Whether a row of the line at the address starts a statement (records without the
// flag count as one); false where the line has no row at the address.
bool ELFWRAP_IsSrcLocStmtAddr(const CSrcLoc& Line, U64 Address);
// The first statement start after Start (at most 1,000 bytes on, inside the
// program image) whose line differs from Start's: 0 with it in *pOut, else -1.
I32 ELFWRAP_FindNextLineAddr(U64 Start, U64* pOut);
