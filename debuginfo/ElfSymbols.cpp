/*
 * Gathers the symbol-table sections of an ELF image into one array of records and answers lookups
 * by address, function and source file over arrays of record numbers. ELF_ReadSymbols decodes the
 * records, ELF_IndexSymbols sorts them, completes sizes and picks out functions and files, and
 * ELF_KeepSymbolIndexes stores the result in the file's arena. The steps must run in that order,
 * since the binary searches need finished indexes. Some lookups return a position in an index,
 * others a record number.
 */
#include "debuginfo/ElfSymbols.h"

#include "debuginfo/ElfReader.h"

#include "base/FormatEngine.h"

#include <algorithm>
#include <vector>

namespace {

constexpr U64 kHandleTag = 0xB23ull << 52;

bool _IsFuncType(U32 t) { return t == 2 || t == 13; }

// The low four bits of st_info are the type. Function addresses go through ELF_AlignInst so that
// sorting and searching see the same start; ~0 stays as it is, because callers test for it as no
// address.
U64 _Start(const ELF_SYM_RECORD* r) {
  U32 t = r->st_info & 0xF;
  if (_IsFuncType(t) && r->st_value != ~0ull) {
    return ELF_AlignInst(r->st_value);
  }
  return r->st_value;
}

// The record of the n-th entry of an index of record numbers.
inline const ELF_SYM_RECORD* _At(const ELF_FILE* f, const U32* Index, I64 n) { return &f->Syms[Index[n]]; }
inline ELF_SYM_RECORD* _At(ELF_FILE* f, const U32* Index, I64 n) { return &f->Syms[Index[n]]; }

// Nearest-below binary search over an index of record numbers ordered by Key.
template <typename KeyFn>
I64 _NearestBelow(const ELF_FILE* f, const U32* Index, U32 Count, U64 Key, KeyFn Fn) {
  // The result is a position in Index, not a record number, and -1 when Count is 0 or Key lies
  // below the first entry. Keys 10, 20, 30 and Key 25: mid 1 sets below to 1, mid 2 lowers hi to
  // 1, and 1 is returned.
  I64 lo = 0;
  I64 hi = static_cast<I64>(Count) - 1;
  I64 below = -1;
  while (lo <= hi) {
    I64 mid = lo + (hi - lo) / 2;
    U64 v = Fn(_At(f, Index, mid));
    // Among equal keys the entry hit first is returned, which need not be the first of the run.
    if (v == Key) {
      return mid;
    }
    if (Key > v) {
      below = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return below;
}

void _SectionBounds(const ELF_FILE* f, U16 shndx, U64* B, U64* L) {
  *B = ELF_GetSectionAddr(f, shndx);
  *L = ELF_GetSectionSize(f, shndx);
}

// Gives data objects without a size the distance to the next higher start, cut at the end of their
// section. SortedSyms must already be in address order.
void _CompleteObjectSizes(ELF_FILE* f, std::vector<U64>& Oversized) {
  U32 n = f->NumSyms;
  for (U32 j = 0; j < n; ++j) {
    ELF_SYM_RECORD* r = _At(f, f->SortedSyms, j);
    if (r->st_size != 0 || (r->st_info & 0xF) != 1) {
      continue;
    }
    U64 a = _Start(r), b, l;
    _SectionBounds(f, r->st_shndx, &b, &l);
    if (b == ~0ull || l == 0) {
      continue;
    }
    U64 e = 0;
    bool found = false;
    // Entries with the same start give no end and are passed over; if none of the next nine lies
    // higher, the size stays 0.
    for (U32 k = j + 1; k <= j + 9 && k < n; ++k) {
      U64 s = _Start(_At(f, f->SortedSyms, k));
      if (s > a) {
        e = s;
        found = true;
        break;
      }
    }
    if (!found) {
      continue;
    }
    if (e > b + l) {
      e = b + l;
    }
    U64 size = e > a ? e - a : 0;
    if (size > ELF_MAX_SANE_SIZE) {
      // Only noted here, as reporting belongs to ELF_KeepSymbolIndexes on the loading thread.
      Oversized.push_back(a);
      size = 0;
    }
    r->st_size = size;
  }
}

// Functions have up to three sources for their end: the next function at a higher start, the next
// absolute symbol if the function is absolute itself, and the end of the section.
void _CompleteFunctionSizes(ELF_FILE* f, std::vector<U64>& Oversized) {
  U32 n = f->NumSyms;
  for (U32 j = 0; j < n; ++j) {
    ELF_SYM_RECORD* r = _At(f, f->SortedSyms, j);
    if (r->st_size != 0 || !_IsFuncType(r->st_info & 0xF)) {
      continue;
    }
    U64 a = _Start(r);
    if (a == 0 || a == ~0ull) {
      continue;
    }
    U64 b, l;
    _SectionBounds(f, r->st_shndx, &b, &l);
    U64 end = 0;
    bool found = false;
    for (U32 k = j + 1; k < n && !found; ++k) {
      const ELF_SYM_RECORD* q = _At(f, f->SortedSyms, k);
      if (_IsFuncType(q->st_info & 0xF) && _Start(q) > a) {
        end = _Start(q);
        found = true;
      }
    }
    if (!found && r->st_shndx == 0xFFF1) {
      for (U32 k = j + 1; k < n && !found; ++k) {
        const ELF_SYM_RECORD* q = _At(f, f->SortedSyms, k);
        if (q->st_shndx == 0xFFF1 && _Start(q) > a) {
          end = _Start(q);
          found = true;
        }
      }
    }
    if (!found && l != 0 && b != ~0ull && b + l != ~0ull && b + l >= b) {
      end = b + l;
      found = true;
    }
    if (!found) {
      // Ends the pass, not only this symbol: no function starts higher, so those still to come
      // share this start.
      break;
    }
    // The next function may lie in another section. With a section at 0x1000 of 0x100 bytes, a
    // function at 0x10F0 gets size 0x10 even if the next one is at 0x2000.
    if (l != 0 && b != ~0ull && end > b + l) {
      end = b + l;
    }
    U64 size = end > a ? end - a : 0;
    if (size > ELF_MAX_SANE_SIZE) {
      Oversized.push_back(a);
      size = 0;
    }
    r->st_size = size;
  }
}

}  // namespace

void ELF_ReportSizeWarning(U64 Start) {
  FormatToBuffer(ELF_GetMessageBuffer(), ELF_MSG_BUFFER_SIZE,
                 "Symbol at address %llX: did not pass allocation size sanity check", Start);
  ELF_ReportInfo();
}

U64 ELF_GetClippedSymSize(const ELF_SYM_RECORD* r) {
  if (!r) {
    return 0;
  }
  U64 s = _Start(r);
  U64 room = ~0ull - s;
  return r->st_size > room ? room : r->st_size;
}

// A first pass counts the entries so that both arrays are allocated once, a second decodes them. A
// file without symbols is no error: it returns 0 with NumSyms 0.
int ELF_ReadSymbols(ELF_FILE* f) {
  if (!ELF_IsInTable(f) || !f->Header) {
    return -1;
  }
  bool is64 = f->Header->e_ident[4] == 2;
  U64 stdSize = is64 ? 24 : 16;
  U32 ns = ELF_GetNumSections(f);
  U64 count = 0;
  for (U32 i = 0; i < ns; ++i) {
    U32 t = f->Sections[i].sh_type;
    U64 es = f->Sections[i].sh_entsize;
    // 2 and 11 are SHT_SYMTAB and SHT_DYNSYM. Both feed the same array, so a symbol listed in both
    // gets two records.
    if ((t == 2 || t == 11) && es != 0) {
      if (es < stdSize) {
        ELF_ReportError(ELF_ERR_FILE_SIZE, "a symbol table has entries shorter than a symbol");
        return -1;
      }
      count += ELF_GetSectionSize(f, i) / es;
    }
  }
  if (count > 0xFFFFFFF) {
    ELF_ReportError(ELF_ERR_FILE_SIZE, "the symbol tables are too large");
    return -1;
  }
  // Stays 0 until the records are decoded, so an error on the way leaves the file without symbols.
  f->NumSyms = 0;
  if (count == 0) {
    return 0;
  }
  f->Syms = ARENA_AllocArray<ELF_SYM_RECORD>(f->Arena, count);
  f->SortedSyms = ARENA_AllocArray<U32>(f->Arena, count);
  if (!f->Syms || !f->SortedSyms) {
    ELF_ReportError(ELF_ERR_OUT_OF_MEMORY);
    return -1;
  }
  U32 k = 0;
  for (U32 i = 0; i < ns; ++i) {
    const ELF_SECTION_HEADER& sh = f->Sections[i];
    if ((sh.sh_type != 2 && sh.sh_type != 11) || sh.sh_entsize == 0) {
      continue;
    }
    const U8* data = ELF_GetSectionData(f, i);
    U64 m = ELF_GetSectionSize(f, i) / sh.sh_entsize;
    if (!data && m > 0) {
      ELF_ReportError(ELF_ERR_FILE_SIZE, "a symbol table does not lie inside the file");
      return -1;
    }
    for (U64 e = 0; e < m; ++e) {
      const U8* p = data + e * sh.sh_entsize;
      ELF_SYM_RECORD& r = f->Syms[k];
      r.st_name = ELF_Read32(f, p);
      if (is64) {
        r.st_info = p[4];
        r.st_other = p[5];
        r.st_shndx = ELF_Read16(f, p + 6);
        r.st_value = ELF_Read64(f, p + 8);
        r.st_size = ELF_Read64(f, p + 16);
      } else {
        r.st_value = ELF_Read32(f, p + 4);
        r.st_size = ELF_Read32(f, p + 8);
        r.st_info = p[12];
        r.st_other = p[13];
        r.st_shndx = ELF_Read16(f, p + 14);
      }
      f->SortedSyms[k] = k;
      ++k;
    }
  }
  f->NumSyms = k;
  // Every symbol name must lie inside the string table.
  for (U32 i = 0; i < f->NumSyms; ++i) {
    if (f->Syms[i].st_name != 0 &&
        (f->StrtabIndex < 0 || !ELF_GetStringAt(f, static_cast<U32>(f->StrtabIndex), f->Syms[i].st_name))) {
      f->NumSyms = 0;
      ELF_ReportError(ELF_ERR_FILE_SIZE, "a symbol name does not lie inside the string table");
      return -1;
    }
  }
  return 0;
}

void ELF_IndexSymbols(ELF_FILE* f, ELF_SYM_INDEXES* pOut) {
  const U32 k = f->NumSyms;
  if (k == 0) return;
  const ELF_SYM_RECORD* Syms = f->Syms;
  // The size passes look at the entries that follow, so sorting comes first; the function index
  // compares sizes, so it comes last. std::sort leaves equal starts in no fixed order.
  std::sort(f->SortedSyms, f->SortedSyms + k, [Syms](U32 a, U32 b) { return _Start(&Syms[a]) < _Start(&Syms[b]); });
  _CompleteObjectSizes(f, pOut->OversizedStarts);
  _CompleteFunctionSizes(f, pOut->OversizedStarts);

  // Function index
  std::vector<U32>& funcs = pOut->Funcs;
  const ELF_SYM_RECORD* prev = nullptr;
  for (U32 j = 0; j < k; ++j) {
    const ELF_SYM_RECORD* r = _At(f, f->SortedSyms, j);
    const char* name = ELF_GetElfSymName(f, f->SortedSyms[j]);
    if (!_IsFuncType(r->st_info & 0xF) || _Start(r) == ~0ull || !name || !*name || name[0] == '?' ||
        name[0] == '$') {
      continue;
    }
    if (!prev || _Start(r) != _Start(prev)) {
      funcs.push_back(f->SortedSyms[j]);
      // One entry is kept per start: the larger size wins, then the lower record number, however
      // the sort left the ties. Records 7 and 3 of size 0x20 and 9 of size 0x10 leave 3.
      prev = r;
    } else if (ELF_GetClippedSymSize(prev) < ELF_GetClippedSymSize(r) ||
               (ELF_GetClippedSymSize(prev) == ELF_GetClippedSymSize(r) && r < prev)) {
      funcs.back() = f->SortedSyms[j];
      prev = r;
    }
  }
  // File-symbol index
  for (U32 i = 0; i < k; ++i) {
    if ((f->Syms[i].st_info & 0xF) == 4) {
      // The value becomes the record's own number, the key of ELF_FindOwningFileSym; since i
      // ascends, Files is already sorted by it.
      f->Syms[i].st_value = i;
      pOut->Files.push_back(i);
    }
  }
}

int ELF_KeepSymbolIndexes(ELF_FILE* f, const ELF_SYM_INDEXES& In) {
  for (U64 Start : In.OversizedStarts) ELF_ReportSizeWarning(Start);
  f->NumFuncSyms = static_cast<U32>(In.Funcs.size());
  if (!In.Funcs.empty()) {
    f->FuncSyms = ARENA_AllocArray<U32>(f->Arena, In.Funcs.size());
    if (!f->FuncSyms) {
      ELF_ReportError(ELF_ERR_OUT_OF_MEMORY);
      return -1;
    }
    std::copy(In.Funcs.begin(), In.Funcs.end(), f->FuncSyms);
  }
  const U32 nf = static_cast<U32>(In.Files.size());
  f->NumFileSyms = nf;
  if (nf) {
    f->FileSyms = ARENA_AllocArray<U32>(f->Arena, nf);
    if (!f->FileSyms) {
      ELF_ReportError(ELF_ERR_OUT_OF_MEMORY);
      return -1;
    }
    std::copy(In.Files.begin(), In.Files.end(), f->FileSyms);
  }
  return 0;
}

int ELF_ParseSymbols(ELF_FILE* f) {
  if (const int r = ELF_ReadSymbols(f); r != 0) return r;
  ELF_SYM_INDEXES Indexes;
  ELF_IndexSymbols(f, &Indexes);
  return ELF_KeepSymbolIndexes(f, Indexes);
}

U32 ELF_GetSymNumberOf(const ELF_FILE* f, const ELF_SYM_RECORD* r) { return static_cast<U32>(r - f->Syms); }

U32 ELF_GetSymCount(const ELF_FILE* f) { return ELF_IsInTable(f) ? f->NumSyms : 0; }

const ELF_SYM_RECORD* ELF_GetElfSymRecord(const ELF_FILE* f, U32 N) {
  return (ELF_IsInTable(f) && N < f->NumSyms) ? &f->Syms[N] : nullptr;
}

U64 ELF_GetElfSymStart(const ELF_SYM_RECORD* r) { return r ? _Start(r) : ~0ull; }

U32 ELF_GetElfSymType(const ELF_FILE* f, U32 N) {
  const ELF_SYM_RECORD* r = ELF_GetElfSymRecord(f, N);
  return r ? (r->st_info & 0xF) : 0;
}

U32 ELF_GetElfSymBinding(const ELF_FILE* f, U32 N) {
  const ELF_SYM_RECORD* r = ELF_GetElfSymRecord(f, N);
  // 16 cannot come from four bits, so it marks a missing record.
  return r ? (r->st_info >> 4) : 16;
}

U64 ELF_GetElfSymValue(const ELF_FILE* f, U32 N) { return ELF_GetElfSymStart(ELF_GetElfSymRecord(f, N)); }

const char* ELF_GetElfSymName(const ELF_FILE* f, U32 N) {
  const ELF_SYM_RECORD* r = ELF_GetElfSymRecord(f, N);
  if (!r || f->StrtabIndex < 0) {
    return nullptr;
  }
  return ELF_GetStringAt(f, static_cast<U32>(f->StrtabIndex), r->st_name);
}

ELF_SYM_HANDLE ELF_MakeElfSymHandle(const ELF_FILE* f, U32 N) {
  int slot = ELF_GetFileSlot(f);
  if (slot < 0 || N >= f->NumSyms) {
    return 0;
  }
  // N fills the low bits, the slot bits 49 and 50, and bit 51 is set below the tag; slot 1 and N 5
  // give 0xB23A000000000005. Zero means no symbol.
  return kHandleTag | (1ull << 51) | (U64(slot) << 49) | N;
}

I64 ELF_FindSymByAddr(const ELF_FILE* f, U64 Address) {
  if (!ELF_IsInTable(f) || Address == ~0ull) {
    return -1;
  }
  // A position in SortedSyms; ELF_GetSortedSymNumber turns it into a record number.
  return _NearestBelow(f, f->SortedSyms, f->NumSyms, Address, _Start);
}

I64 ELF_GetSortedSymNumber(const ELF_FILE* f, I64 Position) {
  if (!ELF_IsInTable(f) || Position < 0 || Position >= static_cast<I64>(f->NumSyms)) {
    return -1;
  }
  return f->SortedSyms[Position];
}

I64 ELF_FindFuncByAddr(const ELF_FILE* f, U64 Address) {
  if (!ELF_IsInTable(f) || Address == ~0ull) {
    return -1;
  }
  I64 p = _NearestBelow(f, f->FuncSyms, f->NumFuncSyms, ELF_AlignInst(Address), _Start);
  // An address below the first function gives 0 and not -1, so the caller has to check that the
  // function covers it. An empty index also gives 0, for which ELF_GetFuncSymNumber then answers
  // -1.
  return p < 0 ? 0 : p;
}

I64 ELF_GetFuncSymNumber(const ELF_FILE* f, I64 Position) {
  if (!ELF_IsInTable(f) || Position < 0 || Position >= static_cast<I64>(f->NumFuncSyms)) {
    return -1;
  }
  return f->FuncSyms[Position];
}

I64 ELF_FindOwningFileSym(const ELF_FILE* f, U32 N) {
  if (!ELF_IsInTable(f)) {
    return 0;
  }
  // A file symbol stands before the symbols it covers, so the last one numbered at or below N owns
  // it: with files at 1 and 40, N 57 gives position 1.
  I64 p = _NearestBelow(f, f->FileSyms, f->NumFileSyms, N, [](const ELF_SYM_RECORD* r) { return r->st_value; });
  return p < 0 ? 0 : p;
}

I64 ELF_FindSymAtAddr(const ELF_FILE* f, U64 Address, bool Exact, U32 WantedType) {
  I64 c = ELF_FindSymByAddr(f, Address);
  if (c < 0) {
    return -1;
  }
  if (!Exact) {
    Address = _Start(_At(f, f->SortedSyms, c));
  }
  bool func = _IsFuncType(WantedType);
  auto same = [&](const ELF_SYM_RECORD* r) {
    U64 s = _Start(r);
    return func ? ELF_AlignInst(s) == ELF_AlignInst(Address) : s == Address;
  };
  std::vector<I64> cands;
  // The search may land anywhere in a run of equal starts, so both directions are walked, the
  // lower part first, up to 128 candidates in total. With Exact and no symbol at the address, both
  // loops stop at once and the result is -1.
  for (I64 p = c - 1; p >= 0 && cands.size() < 128 && same(_At(f, f->SortedSyms, p)); --p) {
    cands.push_back(p);
  }
  for (I64 p = c; p < static_cast<I64>(f->NumSyms) && cands.size() < 128 && same(_At(f, f->SortedSyms, p)); ++p) {
    cands.push_back(p);
  }
  for (I64 p : cands) {
    const ELF_SYM_RECORD* r = _At(f, f->SortedSyms, p);
    U32 num = f->SortedSyms[p];
    U32 t = r->st_info & 0xF;
    // Type 0 accepts only untyped symbols whose name starts with .L, $ or ?, while 16, outside the
    // four-bit range, accepts every type.
    if (WantedType == 0) {
      const char* n = ELF_GetElfSymName(f, num);
      if (t == 0 && n && ((n[0] == '.' && n[1] == 'L') || n[0] == '$' || n[0] == '?')) {
        return num;
      }
    } else if (WantedType == 16 || t == WantedType) {
      return num;
    }
  }
  return -1;
}
