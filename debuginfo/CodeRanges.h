#pragma once
// Code-range analysis: which addresses are data rather than code, which parts
// of a range are code, and which address blocks and runs belong to which
// source line. The walks go address by address in steps of the core's
// minimum instruction alignment; the instruction facts come from the core
// layer through the hooks it installs.

#include "base/AddrRanges.h"
#include "base/Types.h"
#include "debuginfo/SrcLoc.h"

// What the analyses need of the core layer. Until the core layer installs
// its own, a stand-in answers: no core running, no data items, every
// address an instruction, instructions of at most 4 bytes, no image limit.
struct ELFWRAP_CODE_HOOKS {
  bool (*pfIsCoreRunning)();
  bool (*pfIsDataAddr)(U64 Addr);   // a data item (kind 1) governs the address
  bool (*pfIsInstAddr)(U64 Addr);   // an instruction starts at the address
  U32 (*pfGetMaxInstLen)();
  bool (*pfIsInImage)(U64 Addr);    // the address lies inside the program image
};
// Installs hooks (null restores the stand-in); they must outlive their use.
void ELFWRAP_SetCodeHooks(const ELFWRAP_CODE_HOOKS* pHooks);
const ELFWRAP_CODE_HOOKS& ELFWRAP_GetCodeHooks();

// The largest range the analyses walk.
constexpr U64 ELFWRAP_MAX_ANALYSIS_SIZE = 10000000;

// 1 data, 0 the first address of a source line, -1 other code.
int ELFWRAP_ClassifyAddr(U64 Address);
// Position in the sorted ELF symbol addresses of the address or of the
// greatest address below it; -1 when none or above the last.
int ELFWRAP_FindElfSymAddrIndex(U64 Address);
// The code pieces of a range.
QAddrRanges ELFWRAP_SplitCodeRanges(const CAddrRange& Range);
// One block per source line met in the range, in the order the lines were met.
QAddrRanges ELFWRAP_GetLineBlocks(const CAddrRange& Range);
// The runs of consecutive addresses of one line inside the range.
QAddrRanges ELFWRAP_GetLineRuns(const CSrcLoc& Line, const CAddrRange& Range);
// The blocks of every range, sorted by start.
QAddrRanges ELFWRAP_GetLineBlocksOfRanges(const QAddrRanges& Ranges);

// The core's minimum instruction alignment (1 or more).
U64 ELFWRAP_GetInstAlign();
// The address rounded down to the core's minimum instruction alignment.
U64 ELFWRAP_AlignDown(U64 Address);
