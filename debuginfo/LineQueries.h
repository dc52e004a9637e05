#pragma once
// Line-map queries: the source lines of an address, the addresses of a
// source line, lines with code, line starts and the mapped neighbours of an
// address.

#include <QList>

#include "base/Types.h"
#include "debuginfo/SrcLoc.h"

QList<CSrcLoc> ELFWRAP_GetAddrSrcLocs(U64 Address);
CSrcLoc ELFWRAP_GetAddrSrcLoc(U64 Address);
CSrcLoc ELFWRAP_GetAddrLastSrcLoc(U64 Address);
CSrcLoc ELFWRAP_GetAddrLastRecordedSrcLoc(U64 Address);
CSrcLoc ELFWRAP_GetAddrFirstRecordedSrcLoc(U64 Address);
bool ELFWRAP_AddrHasSrcInfo(U64 Address);
U32 ELFWRAP_GetAddrSrcFileId(U64 Address);

QList<U64> ELFWRAP_GetSrcLocAddrs(const CSrcLoc& Loc);
U64 ELFWRAP_GetSrcLocAddr(const CSrcLoc& Loc);
// True when the line {file, line} has addresses.
bool ELFWRAP_SrcLineHasCode(const CSrcLoc& Loc);

CSrcLoc ELFWRAP_GetNextSrcLocWithCode(const CSrcLoc& Loc);
CSrcLoc ELFWRAP_GetPrevSrcLocWithCode(const CSrcLoc& Loc);
bool ELFWRAP_IsSrcLineStart(U64 Address);

U64 ELFWRAP_GetPrevMappedAddr(U64 Address);
U64 ELFWRAP_GetNextMappedAddr(U64 Address);
