/*
 * Keeps one table of address ranges with signed offsets and uses it to convert between linked
 * addresses, which the ELF reader works with, and shifted ones, which callers see. Queries that
 * take a Pc shift it back with ELF_UntranslateAddr, ask the reader, and shift the addresses in the
 * answer forward with ELF_TranslateAddr. Ranges given by name come from the last opened file, so
 * ELF_ResolveAllRelocations has to run again when another file's sections and symbols should
 * count.
 */
#include "debuginfo/SymbolRelocation.h"

#include "debuginfo/CallFrameInfo.h"
#include "debuginfo/DataLocations.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/LastFileLookups.h"
#include "debuginfo/SymbolHandles.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<SYM_RELOCATION>& Table() {
  static std::vector<SYM_RELOCATION> t;
  return t;
}

// The two widths choose which edge belongs to the range. For 0x1000 to 0x2000, widths (1, 0) hold
// 0x1000 but not 0x2000, which suits the address of a byte; widths (0, 1) hold 0x2000 but not
// 0x1000, which suits an exclusive end.
bool _Holds(const SYM_RELOCATION& r, U64 a, U8 before, U8 after) {
  return r.Start < a + before && a < r.End + after;
}

// Tells whether the shift stays within 64 bits. The magnitude is formed in unsigned arithmetic, so
// even the lowest I64 has one; an offset of -0x10 gives 0x10 and needs an address of at least
// 0x10.
bool _CanApply(U64 a, I64 off) {
  U64 mag = off > 0 ? static_cast<U64>(off) : 0ull - static_cast<U64>(off);
  return off > 0 ? a <= ~0ull - mag : a >= mag;
}

U64 _ParseNumber(const char* s) { return std::strtoull(s, nullptr, 0); }

}  // namespace

// Tries "*", then a "start-end" pair, then a section name, then an ELF symbol name; a text with a
// "-" is never looked up as a name. Returns 0 on success and -1 otherwise. A name that is not
// found leaves the range in the entry as it was.
I32 ELF_ResolveRelocation(const char* sName, SYM_RELOCATION* e, U64* pEnd) {
  if (!sName || !e) return -1;
  if (std::strcmp(sName, "*") == 0) {
    e->Start = 0;
    // One below ~0ull, because End + 1 in _Holds would otherwise wrap to 0 and the range would
    // hold nothing.
    e->End = 0xFFFFFFFFFFFFFFFEull;
    if (pEnd) *pEnd = e->End;
    return 0;
  }
  if (const char* dash = std::strchr(sName, '-')) {
    std::string first(sName, dash);
    U64 start = _ParseNumber(first.c_str());
    U64 end = _ParseNumber(dash + 1);
    e->Start = start;
    e->End = end;
    if (pEnd) *pEnd = end;
    return (start == 0 && end == 0) ? -1 : 0;
  }
  ELF_FILE* f = ELF_GetLastOpenedFile();
  I32 s = ELF_FindSectionIndexByName(sName);
  if (s >= 0) {
    e->Start = ELF_GetSectionAddr(f, static_cast<U32>(s));
    e->End = e->Start + ELF_GetSectionSize(f, static_cast<U32>(s));
    if (pEnd) *pEnd = e->End;
    return 0;
  }
  I32 n = ELF_FindElfSymIndexByName(sName);
  if (n >= 0) {
    U64 pair[2];
    // Just the first range of the symbol is asked for, so a function split into several parts is
    // covered by that one alone.
    if (ELF_GetSymRanges(ELF_GetElfSymHandle(f, static_cast<U32>(n)), 1, pair) == 0 || pair[0] == ~0ull) return -1;
    e->Start = pair[0];
    e->End = pair[1];
    if (pEnd) *pEnd = e->End;
    return 0;
  }
  return -1;
}

I32 ELF_AddRelocation(const char* sName, I64 Offset) {
  SYM_RELOCATION e{};
  if (sName) std::strncpy(e.Name, sName, sizeof(e.Name) - 1);
  e.Offset = Offset;
  if (e.Name[0]) {
    std::string text = e.Name;
    // The result is not checked: an entry whose name is not found is still added, with the range 0
    // to 0 that holds no address, and ELF_ResolveAllRelocations can fill it in later.
    ELF_ResolveRelocation(text.c_str(), &e, nullptr);
    // The entry keeps the text before the "-" as its name.
    if (char* dash = std::strchr(e.Name, '-')) *dash = 0;
  }
  auto& t = Table();
  if (t.size() + 1 >= t.capacity()) t.reserve(t.capacity() == 0 ? 4 : 2 * t.capacity());
  t.push_back(e);
  return 0;
}

U32 ELF_GetNumRelocations() { return static_cast<U32>(Table().size()); }

// The pointer goes into the table's storage, so adding an entry or clearing the table can
// invalidate it.
const SYM_RELOCATION* ELF_GetRelocation(U32 N) { return N < Table().size() ? &Table()[N] : nullptr; }

void ELF_ClearRelocations() {
  Table().clear();
  Table().shrink_to_fit();
}

void ELF_ResolveAllRelocations() {
  for (SYM_RELOCATION& e : Table()) {
    if (e.Name[0]) {
      std::string text = e.Name;
      // An entry made from "0x1000-0x2000" is now named "0x1000" and is looked up as a section or
      // symbol; when that finds nothing, its range stays.
      ELF_ResolveRelocation(text.c_str(), &e, nullptr);
    }
  }
}

// The first entry in order of adding that holds the address and can shift it without wrapping
// wins, and offsets do not add up. With 0x1000 to 0x2000 and offset 0x500, 0x1800 becomes 0x1D00.
// The marker ~0ull passes through unchanged.
U64 ELF_TranslateAddr(U64 a, U8 before, U8 after) {
  if (a == ~0ull || Table().empty()) return a;
  for (const SYM_RELOCATION& r : Table()) {
    if (_Holds(r, a, before, after) && _CanApply(a, r.Offset)) return a + static_cast<U64>(r.Offset);
  }
  return a;
}

U64 ELF_UntranslateAddr(U64 a, U8 before, U8 after) {
  if (a == ~0ull || Table().empty()) return a;
  for (const SYM_RELOCATION& r : Table()) {
    U64 mag = r.Offset > 0 ? static_cast<U64>(r.Offset) : 0ull - static_cast<U64>(r.Offset);
    bool ok = r.Offset > 0 ? a >= mag : a <= ~0ull - mag;
    if (!ok) continue;
    // Ranges are kept in linked addresses, so the shift is undone first and the result tested:
    // 0x1D00 less 0x500 is 0x1800, which lies in 0x1000 to 0x2000.
    U64 p = a - static_cast<U64>(r.Offset);
    if (_Holds(r, p, before, after)) return p;
  }
  return a;
}

ELF_SYM_LOC ELF_TranslateSymLoc(const ELF_SYM_LOC& l) {
  ELF_SYM_LOC r = l;
  for (U32 i = 0; i < r.NumPieces && i < 2; ++i) {
    r.Pieces[i].Address = ELF_TranslateAddr(r.Pieces[i].Address, 1, 0);
    r.Pieces[i].InnerAddress = ELF_TranslateAddr(r.Pieces[i].InnerAddress, 1, 0);
  }
  return r;
}

void ELF_TranslateExprOps(std::vector<ELF_LOC_OP>* pOps) {
  for (ELF_LOC_OP& Op : *pOps) {
    if (Op.Atom == DW_OP_addr) Op.Op1 = ELF_TranslateAddr(Op.Op1, 1, 0);
  }
}

U64 ELF_GetEntryPointTranslated(const ELF_FILE* f) {
  if (!ELF_IsFileReady(f)) return ~0ull;
  return ELF_TranslateAddr(ELF_GetEntryPoint(f), 1, 0);
}

U64 ELF_GetSymValueTranslated(ELF_SYM_HANDLE h) { return ELF_TranslateAddr(ELF_GetSymValue(h), 1, 0); }

// paOut takes up to 100 pairs of start and end, so it needs room for 200 values.
I32 ELF_GetSymRangesTranslated(ELF_SYM_HANDLE h, U64* paOut) {
  U32 n = ELF_GetSymRanges(h, 100, paOut);
  if (paOut) {
    for (U32 i = 0; i < n && i < 100; ++i) {
      paOut[2 * i] = ELF_TranslateAddr(paOut[2 * i], 1, 0);
      // The end is exclusive, so it is matched with the widths (0, 1). A function that ends
      // exactly where the relocated range ends then has both its edges shifted.
      paOut[2 * i + 1] = ELF_TranslateAddr(paOut[2 * i + 1], 0, 1);
    }
  }
  return static_cast<I32>(n);
}

U64 ELF_GetSectionAddrTranslated(const ELF_FILE* f, U32 Section) {
  if (!ELF_IsInTable(f)) return 0;
  return ELF_TranslateAddr(ELF_GetSectionAddr(f, Section), 1, 0);
}

static bool _FdeRange(U32 N, U64* pLow, U64* pLen) {
  const ELF_FILE* f = ELF_GetProgramFile();
  if (!ELF_IsInTable(f) || N >= f->Frames.Fdes.size()) return false;
  *pLow = f->Frames.Fdes[N].Start;
  *pLen = f->Frames.Fdes[N].Length;
  return true;
}

U64 ELF_GetFdeStartTranslated(U32 N) {
  U64 low, len;
  return _FdeRange(N, &low, &len) ? ELF_TranslateAddr(low, 1, 0) : ~0ull;
}

U64 ELF_GetFdeEndTranslated(U32 N) {
  U64 low, len;
  // The linked end is shifted as a whole, as an exclusive end, rather than added to the shifted
  // start.
  return _FdeRange(N, &low, &len) ? ELF_TranslateAddr(low + len, 0, 1) : ~0ull;
}

ELF_SYM_LOC ELF_GetSymDataLocTranslated(ELF_SYM_HANDLE h, U64 Pc) {
  if ((h & ELF_HANDLE_TAG_MASK) != ELF_HANDLE_TAG) return ELF_SYM_LOC{};
  return ELF_TranslateSymLoc(ELF_GetSymDataLoc(h, ELF_UntranslateAddr(Pc, 1, 0)));
}

U32 ELF_GetCfiRegRulesOfFile(ELF_FILE* f, U64 Pc, U32 Count, ELF_SYM_LOC* paOut) {
  if (!ELF_IsFileReady(f)) return 0;
  U32 n = ELF_GetCfiRegRules(f, ELF_UntranslateAddr(Pc, 1, 0), Count, paOut);
  for (U32 i = 0; i < n; ++i) paOut[i] = ELF_TranslateSymLoc(paOut[i]);
  return n;
}

U32 ELF_GetCfiRegRulesTranslated(U64 Pc, U32 Count, ELF_SYM_LOC* paOut) {
  ELF_FILE* f = ELF_GetProgramFile();
  if (!Table().empty()) return ELF_GetCfiRegRulesOfFile(f, Pc, Count, paOut);
  return ELF_IsFileReady(f) ? ELF_GetCfiRegRules(f, Pc, Count, paOut) : 0;
}

I64 ELF_GetMaxCfaOffsetTranslated(U64 Pc) {
  ELF_FILE* f = ELF_GetCallGraphFile();
  if (!ELF_IsFileReady(f)) return -1;
  return ELF_GetMaxCfaOffset(f, ELF_UntranslateAddr(Pc, 1, 0));
}

const U8* ELF_ReadImageTranslated(U64 Start, U64 End) {
  return ELF_ReadImage(ELF_UntranslateAddr(Start, 1, 0), ELF_UntranslateAddr(End, 0, 1));
}
