#include "debuginfo/FuncFacts.h"

#include "debuginfo/DieAccess.h"
#include "debuginfo/SymbolHandles.h"

#include <algorithm>
#include <array>

namespace {

// At most this many pairs of a range list are kept; a longer list is read
// by the queries as before.
constexpr U32 kMaxKeptPairs = 100;

// The forms whose values the reader's attribute reads take without a report
// (ELF_AttrValue): an attribute in another form is left to the queries.
bool _PlainForm(Dwarf_Half Form) {
  switch (Form) {
    case DW_FORM_addr: case DW_FORM_addrx: case DW_FORM_addrx1: case DW_FORM_addrx2: case DW_FORM_addrx3:
    case DW_FORM_addrx4: case DW_FORM_GNU_addr_index: case DW_FORM_data1: case DW_FORM_data2: case DW_FORM_data4:
    case DW_FORM_data8: case DW_FORM_udata: case DW_FORM_sdata: case DW_FORM_implicit_const:
    case DW_FORM_sec_offset:
      return true;
    default:
      return false;
  }
}

// The value of the entry's own attribute Code when it reads without error.
bool _OwnValue(Dwarf_Die Die, U16 Code, U64* pValue) {
  const CDwarfAttr a = ELF_GetOwnAttr(Die, Code);
  if (!a || !_PlainForm(a.Form())) return false;
  bool Ok = false;
  *pValue = ELF_AttrValue(nullptr, Die, a, &Ok);
  return Ok;
}

// The unit's base address for range lists before DWARF 5, as
// ELF_GetUnitBase answers it for an entry of the unit.
U64 _UnitBase(Dwarf_Debug Dbg, Dwarf_Die Unit) {
  if (!Unit || ELF_GetDieTag(Unit) != DW_TAG_compile_unit) return ~0ull;
  Dwarf_Addr Low = 0;
  Dwarf_Error e = nullptr;
  if (dwarf_lowpc(Unit, &Low, &e) != DW_DLV_OK) {
    if (e) dwarf_dealloc_error(Dbg, e);
    return ~0ull;
  }
  return Low;
}

void _ReadRange(Dwarf_Debug Dbg, Dwarf_Die Die, Dwarf_Die Unit, U8 Own, ELF_FUNC_FACTS* p, std::vector<U64>* pPairs) {
  if ((Own & FUNC_OWN_LOW_PC) && (Own & FUNC_OWN_HIGH_PC)) {
    // Both its own: the pair decides, as ELF_GetDieLowHigh reads it, unless
    // low is not below high (then the queries look further).
    const CDwarfAttr LowA = ELF_GetOwnAttr(Die, DW_AT_low_pc);
    const CDwarfAttr HighA = ELF_GetOwnAttr(Die, DW_AT_high_pc);
    if (!LowA || !HighA || !_PlainForm(LowA.Form()) || !_PlainForm(HighA.Form())) return;
    U64 LowHigh[2];
    if (ELF_LowHighOfAttrs(nullptr, LowA, HighA, LowHigh)) ELF_SetFuncRange(LowHigh[0], LowHigh[1], p);
    return;
  }
  if (!(Own & FUNC_OWN_RANGES)) return;
  const CDwarfAttr a = ELF_GetOwnAttr(Die, DW_AT_ranges);
  if (!a) return;
  const Dwarf_Half Form = a.Form();
  if (Form != DW_FORM_rnglistx && !_PlainForm(Form)) return;
  std::array<U64, 2 * kMaxKeptPairs> Pairs;
  bool Failed = false;
  const U32 n = ELF_ReadRangeList(nullptr, Dbg, Die, a, [Dbg, Unit] { return _UnitBase(Dbg, Unit); }, kMaxKeptPairs,
                                  Pairs.data(), &Failed);
  if (Failed || n > kMaxKeptPairs) return;
  p->Low = pPairs->size();
  p->Size = n;
  pPairs->insert(pPairs->end(), Pairs.begin(), Pairs.begin() + 2 * n);
  p->Flags |= FUNC_FACT_RANGE_LIST;
}

void _ReadDecl(Dwarf_Die Die, U8 Own, ELF_FUNC_FACTS* p) {
  U64 v = 0;
  if ((Own & FUNC_OWN_DECL_LINE) && _OwnValue(Die, DW_AT_decl_line, &v)) ELF_SetFuncDecl(DW_AT_decl_line, v, p);
  if ((Own & FUNC_OWN_DECL_COLUMN) && _OwnValue(Die, DW_AT_decl_column, &v)) ELF_SetFuncDecl(DW_AT_decl_column, v, p);
  if ((Own & FUNC_OWN_DECL_FILE) && _OwnValue(Die, DW_AT_decl_file, &v)) ELF_SetFuncDecl(DW_AT_decl_file, v, p);
}

bool _KeyBefore(const ELF_FUNC_FACTS& Facts, U64 Key) { return Facts.Key < Key; }

}  // namespace

bool ELF_ReadFuncFacts(Dwarf_Debug Dbg, Dwarf_Die Die, Dwarf_Die Unit, U8 OwnAttrs, ELF_FUNC_FACTS* pOut,
                       std::vector<U64>* pPairs) {
  *pOut = ELF_FUNC_FACTS{};
  if (!Die) return false;
  pOut->Key = ELF_GetDieKey(Die);
  _ReadRange(Dbg, Die, Unit, OwnAttrs, pOut, pPairs);
  _ReadDecl(Die, OwnAttrs, pOut);
  return ELF_EndFuncFacts(OwnAttrs, pOut);
}

void ELF_SetFuncRange(U64 Low, U64 High, ELF_FUNC_FACTS* p) {
  if (Low >= High || High - Low > 0xFFFFFFFFull) return;
  p->Low = Low;
  p->Size = static_cast<U32>(High - Low);
  p->Flags |= FUNC_FACT_RANGE;
}

void ELF_SetFuncDecl(U16 Code, U64 v, ELF_FUNC_FACTS* p) {
  if (Code == DW_AT_decl_line && v <= 0xFFFFFFFFull) {
    p->DeclLine = static_cast<U32>(v);
    p->Flags |= FUNC_FACT_DECL_LINE;
  } else if (Code == DW_AT_decl_column && v <= 0xFFFFull) {
    p->DeclColumn = static_cast<U16>(v);
    p->Flags |= FUNC_FACT_DECL_COLUMN;
  } else if (Code == DW_AT_decl_file && v <= 0xFFFFFFFFull) {
    p->DeclFile = static_cast<U32>(v);
    p->Flags |= FUNC_FACT_DECL_FILE;
  }
}

bool ELF_EndFuncFacts(U8 OwnAttrs, ELF_FUNC_FACTS* p) {
  // Whether it is a declaration matters to the queries only with other facts.
  if (p->Flags == 0) return false;
  if (OwnAttrs & FUNC_OWN_DECLARATION) p->Flags |= FUNC_FACT_DECLARATION;
  return true;
}

void ELF_KeepFuncFacts(ELF_FILE* f, U64 Key, const ELF_FUNC_FACTS& Facts, const std::vector<U64>& Pairs) {
  ELF_FUNC_FACTS Kept = Facts;
  Kept.Key = Key;
  if (Kept.Flags & FUNC_FACT_RANGE_LIST) {
    const size_t First = static_cast<size_t>(Facts.Low);
    if (First + 2ull * Facts.Size > Pairs.size()) {
      Kept.Flags &= static_cast<U16>(~FUNC_FACT_RANGE_LIST);
    } else {
      Kept.Low = f->FuncRangePairs.size();
      f->FuncRangePairs.insert(f->FuncRangePairs.end(), Pairs.begin() + static_cast<std::ptrdiff_t>(First),
                               Pairs.begin() + static_cast<std::ptrdiff_t>(First + 2ull * Facts.Size));
    }
  }
  std::vector<ELF_FUNC_FACTS>& v = f->FuncFacts;
  // The walks list the entries in the order of the section: appended.
  if (v.empty() || v.back().Key < Key) {
    v.push_back(Kept);
    return;
  }
  auto it = std::lower_bound(v.begin(), v.end(), Key, _KeyBefore);
  if (it != v.end() && it->Key == Key) {
    *it = Kept;
  } else {
    v.insert(it, Kept);
  }
}

const ELF_FUNC_FACTS* ELF_FindFuncFacts(const ELF_FILE* f, U64 Key) {
  if (!f) return nullptr;
  const std::vector<ELF_FUNC_FACTS>& v = f->FuncFacts;
  auto it = std::lower_bound(v.begin(), v.end(), Key, _KeyBefore);
  return it != v.end() && it->Key == Key ? &*it : nullptr;
}

U32 ELF_GetKeptRanges(const ELF_FILE* f, const ELF_FUNC_FACTS& Facts, U32 Max, U64* paPairs) {
  if (Facts.Flags & FUNC_FACT_RANGE) {
    if (paPairs && Max > 0) {
      paPairs[0] = Facts.Low;
      paPairs[1] = Facts.Low + Facts.Size;
    }
    return 1;
  }
  if (!(Facts.Flags & FUNC_FACT_RANGE_LIST)) return 0;
  const U32 n = Facts.Size;
  if (paPairs) {
    const U64* p = f->FuncRangePairs.data() + Facts.Low;
    std::copy(p, p + 2 * std::min(n, Max), paPairs);
  }
  return n;
}
