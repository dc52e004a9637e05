#pragma once
// Index step 6 of the open: the line map from the reader's source-line
// records, in both directions (address to locations, line to addresses).

#include <memory>
#include <string>
#include <vector>

#include "base/Types.h"

struct ELF_FILE;

// What the line map takes from the rest of the symbol database, gathered on
// the opening thread: the map itself then reads only the reader's line
// records and writes only its own tables, so it can be built on another
// thread while the functions are listed.
struct LINEMAP_INPUT {
  std::vector<bool> UnitAtZero;   // per unit: its code really lies at 0
  std::vector<U32> FileOfPath;    // per path text of the line records: its source file
  U32 FileOfNoPath = 0;           // the source file of a record without a path
};
LINEMAP_INPUT ELFWRAP_PrepareLineMap();
// The line map in two halves: the locations of the addresses and the other
// tables by address, then the addresses of the lines (SrcLocAddrs), which
// nothing of the first half reads. The first (ELFWRAP_BuildLineLocations)
// hands the second what it needs.
class CLineAddrPairs;
struct LINEMAP_PAIRS_FREE {
  void operator()(CLineAddrPairs* p) const;
};
using LINEMAP_PAIRS = std::unique_ptr<CLineAddrPairs, LINEMAP_PAIRS_FREE>;
void ELFWRAP_BuildLineAddrs(const LINEMAP_INPUT& In, const CLineAddrPairs& Pairs);

// Addresses that linkers write for the code of removed sections in the
// debug information: all ones and all ones minus one, of 32 or 64 bits.
bool ELF_IsTombstoneAddr(U64 Address);

// For every unit of the file, whether its code really lies at address 0,
// given the names of the program's function symbols at 0. A function that the
// linker removed keeps its line sequence and its entries with addresses that
// start at 0; on a part whose flash starts at 0 they would cover real code.
std::vector<bool> ELF_UnitsWithCodeAtZero(ELF_FILE* pFile, const std::vector<std::string>& NamesAtZero);
