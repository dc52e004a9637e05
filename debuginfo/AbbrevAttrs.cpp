#include "debuginfo/AbbrevAttrs.h"

#include "debuginfo/DieAccess.h"
#include "debuginfo/ElfFile.h"
#include "debuginfo/ElfReader.h"

#include <unordered_map>

namespace {

using ABBREV_ATTRS = ELF_ABBREV_ATTRS;

// Per file slot: the abbreviations by their offset in .debug_abbrev. A
// table grows only while its file loads; once the file is ready other
// threads may read it.
using ABBREV_TABLE = std::unordered_map<U64, ABBREV_ATTRS>;
ABBREV_TABLE g_Abbrevs[ELF_MAX_FILES];

U64 _ReadUleb(const U8*& p, const U8* End, bool* pOk) {
  U64 v = 0;
  for (unsigned Shift = 0; p < End; Shift += 7) {
    const U8 b = *p++;
    if (Shift < 64) v |= static_cast<U64>(b & 0x7F) << Shift;
    if (!(b & 0x80)) return v;
  }
  *pOk = false;
  return 0;
}

// Reads the abbreviation at Offset of .debug_abbrev: its code must be Code.
bool _ReadAbbrev(const ELF_FILE* f, U64 Offset, U64 Code, ABBREV_ATTRS* pOut) {
  const I32 n = ELF_FindSectionByName(f, ".debug_abbrev");
  const U8* Data = n < 0 ? nullptr : ELF_GetSectionData(f, static_cast<U32>(n));
  const U64 Size = n < 0 ? 0 : ELF_GetSectionSize(f, static_cast<U32>(n));
  if (!Data || Offset >= Size) return false;
  const U8* p = Data + Offset;
  const U8* End = Data + Size;
  bool Ok = true;
  if (_ReadUleb(p, End, &Ok) != Code || !Ok) return false;
  _ReadUleb(p, End, &Ok);  // the tag
  if (!Ok || p >= End) return false;
  ++p;  // the children flag
  *pOut = ABBREV_ATTRS{};
  for (;;) {
    const U64 Attr = _ReadUleb(p, End, &Ok);
    const U64 Form = _ReadUleb(p, End, &Ok);
    if (!Ok) return false;
    if (Attr == 0 && Form == 0) return true;
    if (Form == DW_FORM_implicit_const) {
      while (p < End && (*p & 0x80)) ++p;
      if (p++ >= End) return false;
    }
    if (Attr < 192) pOut->Bits[Attr / 64] |= 1ull << (Attr % 64);
  }
}

// Whether the DIE's abbreviation surely lists no attribute of that code.
bool _AbbrevLacks(ELF_FILE* f, Dwarf_Die d, U16 Code) {
  const int Slot = f && d && Code < 192 ? ELF_GetFileSlot(f) : -1;
  if (Slot < 0) return false;
  ABBREV_TABLE& Table = g_Abbrevs[Slot];
  Dwarf_Off Offset = 0;
  Dwarf_Unsigned Count = 0;
  Dwarf_Error e = nullptr;
  if (dwarf_die_abbrev_global_offset(d, &Offset, &Count, &e) != DW_DLV_OK) {
    if (e) dwarf_dealloc_error(nullptr, e);
    return false;
  }
  auto It = Table.find(Offset);
  if (It == Table.end()) {
    // Other threads may read the table once the file is ready: it only
    // grows while the file loads.
    ABBREV_ATTRS a;
    if (f->Ready || !_ReadAbbrev(f, Offset, static_cast<U64>(dwarf_die_abbrev_code(d)), &a)) return false;
    It = Table.emplace(Offset, a).first;
  }
  return !(It->second.Bits[Code / 64] & (1ull << (Code % 64)));
}

// Codes of a unit's abbreviations are small; larger ones are left to libdwarf.
constexpr Dwarf_Unsigned kMaxUnitAbbrevCode = 4096;

}  // namespace

bool CUnitAbbrevAttrs::Lacks(Dwarf_Die d, U16 Code) {
  if (!m_pFile || !d || Code >= 192) return false;
  const Dwarf_Unsigned AbbrevCode = static_cast<Dwarf_Unsigned>(dwarf_die_abbrev_code(d));
  if (AbbrevCode >= kMaxUnitAbbrevCode) return false;
  if (AbbrevCode >= m_State.size()) {
    m_State.resize(AbbrevCode + 1, UNREAD);
    m_ByCode.resize(AbbrevCode + 1);
  }
  if (m_State[AbbrevCode] == UNREAD) {
    Dwarf_Off Offset = 0;
    Dwarf_Unsigned Count = 0;
    Dwarf_Error e = nullptr;
    bool Ok = dwarf_die_abbrev_global_offset(d, &Offset, &Count, &e) == DW_DLV_OK;
    if (e) dwarf_dealloc_error(nullptr, e);
    Ok = Ok && _ReadAbbrev(m_pFile, Offset, AbbrevCode, &m_ByCode[AbbrevCode]);
    m_State[AbbrevCode] = Ok ? READ : UNREADABLE;
  }
  return m_State[AbbrevCode] == READ && !(m_ByCode[AbbrevCode].Bits[Code / 64] & (1ull << (Code % 64)));
}

bool CUnitAbbrevAttrs::HasOwnAttr(Dwarf_Die d, U16 Code) { return !Lacks(d, Code) && ELF_HasOwnAttr(d, Code); }

bool CUnitAbbrevAttrs::GetOwnFlag(Dwarf_Die d, U16 Code) { return !Lacks(d, Code) && ELF_GetOwnFlag(d, Code); }

bool ELF_HasOwnAttr(ELF_FILE* f, Dwarf_Die d, U16 Code) { return !_AbbrevLacks(f, d, Code) && ELF_HasOwnAttr(d, Code); }

bool ELF_GetOwnFlag(ELF_FILE* f, Dwarf_Die d, U16 Code) { return !_AbbrevLacks(f, d, Code) && ELF_GetOwnFlag(d, Code); }

void ELF_ForgetAbbrevs(const ELF_FILE* f) {
  const int Slot = ELF_GetFileSlot(f);
  if (Slot >= 0) ABBREV_TABLE().swap(g_Abbrevs[Slot]);
}
