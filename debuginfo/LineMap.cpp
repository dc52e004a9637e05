/*
 * Collects, ahead of the line map, one flag per compile unit telling whether its code lies at
 * address 0, and one source file id per path text. ELFWRAP_PrepareLineMap takes the names of the
 * function symbols at 0 from the shared state and lets ELF_UnitsWithCodeAtZero match them against
 * the units. ELFWRAP_BuildLineAddrs later passes that input and the address pairs on to Seal,
 * together with the SrcLocAddrs table.
 */
#include "debuginfo/LineMap.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/DieAccess.h"
#include "debuginfo/ElfFile.h"
#include "debuginfo/LineAddrPairs.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolScopes.h"

bool ELF_IsTombstoneAddr(U64 a) {
  return a == ~0ull || a == ~0ull - 1 || a == 0xFFFFFFFFull || a == 0xFFFFFFFEull;
}

// Address 0 is a unit's own when a function symbol of the program lies there
// and the unit either defines that function (by name) or, written in
// assembler without function entries, has a range that starts at 0.
std::vector<bool> ELF_UnitsWithCodeAtZero(ELF_FILE* f, const std::vector<std::string>& Names) {
  const U32 NumUnits = f ? ELF_GetNumCompUnits(f) : 0;
  std::vector<bool> AtZero(NumUnits, false);
  // With no function symbol at 0, no unit can own that address, so the flags all stay false.
  if (Names.empty() || !f) return AtZero;
  auto IsSymbolAtZero = [&](const char* n) {
    return n && std::find(Names.begin(), Names.end(), n) != Names.end();
  };
  std::unordered_map<U64, U32> UnitIndex;  // unit DIE key -> index
  for (U32 i = 0; i < NumUnits; ++i) UnitIndex[ELF_GetDieKey(ELF_GetCompUnitDie(f, i))] = i;
  std::vector<bool> HasFuncs(NumUnits, false);
  for (const U64 Key : f->Funcs) {
    Dwarf_Die d = ELF_GetCachedDie(f, Key);
    const auto It = d ? UnitIndex.find(ELF_GetDieKey(ELF_GetUnitDie(f, d))) : UnitIndex.end();
    if (It == UnitIndex.end()) continue;
    // Set before the address test: a unit with a function entry found here is judged by names
    // alone, and its ranges are not consulted below.
    HasFuncs[It->second] = true;
    U64 LowHigh[2];
    if (ELF_GetDieLowHigh(f, d, LowHigh) != 1 || LowHigh[0] != 0) continue;
    if (IsSymbolAtZero(ELF_GetAttrString(f, d, DW_AT_linkage_name)) || IsSymbolAtZero(ELF_GetAttrString(f, d, DW_AT_name))) {
      AtZero[It->second] = true;
    }
  }
  for (U32 i = 0; i < NumUnits; ++i) {
    if (HasFuncs[i]) continue;
    U64 Pairs[200];
    const U32 n = ELF_GetSymRanges(ELF_GetCompUnitSym(f, i), 100, Pairs);
    // A pair of 0 and 0 covers nothing and does not count; 0 and 0x40 does.
    for (U32 r = 0; r < n; ++r) AtZero[i] = AtZero[i] || (Pairs[2 * r] == 0 && Pairs[2 * r + 1] > 0);
  }
  return AtZero;
}

LINEMAP_INPUT ELFWRAP_PrepareLineMap() {
  ELFWRAP_STATE& s = ELFWRAP_State();
  LINEMAP_INPUT In;
  std::vector<std::string> NamesAtZero;  // function symbols at 0
  for (const ELF_SYM_HANDLE h : s.ElfFuncsAtZero) {
    const char* Name = ELF_GetSymName(h);
    if (Name && *Name) NamesAtZero.emplace_back(Name);
  }
  In.UnitAtZero = ELF_UnitsWithCodeAtZero(s.ProgramFile, NamesAtZero);
  In.FileOfNoPath = ELFWRAP_GetSrcFileIdOfRawPath("");
  if (s.ProgramFile && ELF_GetNumLineRecords() != 0) {
    In.FileOfPath.reserve(s.ProgramFile->LinePaths.size());
    // Pushed in the order of LinePaths, so that a path's index there also finds its file id here.
    for (const std::string& p : s.ProgramFile->LinePaths) In.FileOfPath.push_back(ELFWRAP_GetSrcFileIdOfRawPath(p.c_str()));
  }
  return In;
}

void ELFWRAP_BuildLineAddrs(const LINEMAP_INPUT& In, const CLineAddrPairs& Pairs) {
  ELFWRAP_STATE& s = ELFWRAP_State();
  if (s.ProgramFile) Pairs.Seal(*s.ProgramFile, In, s.SrcLocAddrs);
}

// Defined here, where CLineAddrPairs is a complete type; the header only declares it, and delete
// needs the full type to run its destructor.
void LINEMAP_PAIRS_FREE::operator()(CLineAddrPairs* p) const { delete p; }
