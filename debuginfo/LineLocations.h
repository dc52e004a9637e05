#pragma once
// The first half of the line map: the source locations of the addresses and
// the other tables by address, from the reader's line records. Programs with
// many units have their records taken in stretches of whole units at once,
// each on a thread of its own, and the stretches' tables joined in record
// order: the tables are the very ones that one pass over the records builds.

#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/Types.h"
#include "debuginfo/AddrLocMap.h"
#include "debuginfo/LineMap.h"
#include "debuginfo/SrcLoc.h"

struct ELF_FILE;

// The tables by address that the records give, as the symbol database keeps
// them (ELFWRAP_STATE), and the pairs of the line addresses.
struct LINE_LOCATION_TABLES {
  CAddrLocMap Locs;
  std::unordered_set<U64> NonStmtAddrs;
  std::unordered_map<U64, CSrcLoc> StmtSrcLocs;
  std::set<std::pair<U64, U64>> NonStmtLineAddrs;
  std::unordered_set<U64> SecondRowAddrs;
  std::unordered_set<U64> EndOnly;  // addresses held only by an end-of-sequence record
  std::unordered_map<U32, U64> FileLow, FileHigh;
  LINEMAP_PAIRS Pairs;
  // The stretches built apart and joined (the records after them, where any, taken again
  // in one pass).
  U32 Stretches = 1;
};
// The tables of the file's first NumRecords line records; records below
// LowAddr are dropped.
LINE_LOCATION_TABLES ELF_BuildLineLocations(const ELF_FILE* pFile, U32 NumRecords, const LINEMAP_INPUT& In, U64 LowAddr);

// Builds the tables of the open program into the symbol database and hands
// back the pairs of the second half.
LINEMAP_PAIRS ELFWRAP_BuildLineLocations(const LINEMAP_INPUT& In);

// The number of stretches later opens take the records in: 0 for as many as
// the load may keep threads busy where the records are many enough, 1 for
// one pass; any other number is used whatever the number of records.
void ELFWRAP_SetLineLocationStretches(U32 Count);
// The stretches of the last build of the open program's tables (LINE_LOCATION_TABLES::Stretches).
U32 ELFWRAP_GetLineLocationStretches();
