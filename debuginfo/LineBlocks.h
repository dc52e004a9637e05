#pragma once
// Source-line blocks for code analysis: the code-range walks behind a cache,
// one for the lists of line blocks and one for their counts, and the parts
// of a range that are not code.

#include "base/AddrRanges.h"
#include "base/Types.h"
#include "debuginfo/SrcLoc.h"

QAddrRanges ELFWRAP_QueryLineBlocks(const CAddrRange& Range);
QAddrRanges ELFWRAP_QueryLineBlocksOfRanges(const QAddrRanges& Ranges);
// Kept in the block cache only (no count).
QAddrRanges ELFWRAP_QueryLineRuns(const CSrcLoc& Line, const CAddrRange& Range);
U64 ELFWRAP_CountLineBlocks(const CAddrRange& Range);
U64 ELFWRAP_CountLineBlocksOfRanges(const QAddrRanges& Ranges);
// The parts of a range outside its code pieces.
QAddrRanges ELFWRAP_GetNonCodeSubRanges(const CAddrRange& Range);
// Empties both caches (the program file closes, the core is reconfigured).
void ELFWRAP_ClearLineBlockCaches();
// The number of range walks done since start-up (for tests of the caches).
U64 ELFWRAP_GetNumLineBlockWalks();
