/*
 * Decodes the entries of one DWARF unit from raw section bytes and hands them to a callback. Open
 * finds the sections, checks the unit header and loads the abbreviation table; it has to succeed
 * before Walk, which starts at the position Open left. For each entry ReadEntry notes where the
 * attribute values start without decoding them, and the value getters decode from those positions
 * on request. Their answers therefore hold for the current entry until the next one is read. The
 * scanner borrows the file and its section bytes, so the file must stay open while the scanner or
 * a pointer it returned is in use.
 */
#include "debuginfo/UnitScanner.h"

#include "debuginfo/ElfFile.h"
#include "debuginfo/ElfReader.h"

#include <cstring>

namespace {

// Abbreviation codes above this are left to libdwarf.
constexpr U64 kScanMaxAbbrevCode = 1u << 16;
constexpr U64 kScanCompressed = 0x800;  // SHF_COMPRESSED

}  // namespace

// A missing section and one without data both end as -1, so callers need a single test for a
// negative number.
int ELF_ScanSection(const ELF_FILE* f, const char* sName) {
  const I32 n = ELF_FindSectionByName(f, sName);
  if (n < 0 || !ELF_GetSectionData(f, static_cast<U32>(n))) return -1;
  if (ELF_GetSectionFlags(f, static_cast<U32>(n)) & kScanCompressed) return -1;
  return n;
}

// Example: a first word of 0xFFFFFFFF followed by an eight-byte length moves p by 12 and sets the
// offset size to 8; another accepted first word is the length itself and moves p by 4. On failure
// p may already have moved, so callers must drop it; *pLength is written on success alone.
bool ELF_ScanInitialLength(const ELF_FILE* f, const U8*& p, const U8* End, U64* pLength, unsigned* pOffsetSize) {
  if (End - p < 4) return false;
  U64 Length = ELF_Read32(f, p);
  p += 4;
  *pOffsetSize = 4;
  if (Length == 0xFFFFFFFFull) {
    if (End - p < 8) return false;
    Length = ELF_Read64(f, p);
    p += 8;
    *pOffsetSize = 8;
  } else if (Length >= 0xFFFFFFF0ull) {
    return false;
  }
  // Comparing with the bytes left, not adding to p, keeps a huge length from wrapping the pointer.
  // After this test p + Length lies within End.
  if (Length > static_cast<U64>(End - p)) return false;
  *pLength = Length;
  return true;
}

// Does no bounds check: callers pass positions whose bytes were already checked. A size other than
// 1, 2 or 4 reads eight bytes.
U64 CUnitScanner::ReadSized(const U8* p, unsigned Size) const {
  switch (Size) {
    case 1: return *p;
    case 2: return ELF_Read16(m_pFile, p);
    case 4: return ELF_Read32(m_pFile, p);
    default: return ELF_Read64(m_pFile, p);
  }
}

// Starts from a fresh object, so one scanner can be opened for unit after unit without keeping
// abbreviations, position or the unsure mark of the last one.
bool CUnitScanner::Open(const ELF_FILE* f, U64 HeaderOffset) {
  *this = CUnitScanner{};
  m_pFile = f;
  m_Header = HeaderOffset;
  const int Info = ELF_ScanSection(f, ".debug_info");
  if (Info < 0) return false;
  m_Info = ELF_GetSectionData(f, static_cast<U32>(Info));
  m_InfoSize = ELF_GetSectionSize(f, static_cast<U32>(Info));
  // The string sections may be missing. Their number is then -1 and StringAt answers null, which
  // does not stop the walk.
  m_StrSection = ELF_ScanSection(f, ".debug_str");
  m_LineStrSection = ELF_ScanSection(f, ".debug_line_str");
  // 11 bytes is the shortest header read below: length 4, version 2, abbreviation offset 4,
  // address size 1. The first test keeps the unsigned subtraction from wrapping.
  if (HeaderOffset >= m_InfoSize || m_InfoSize - HeaderOffset < 11) return false;
  const U8* p = m_Info + HeaderOffset;
  const U8* End = m_Info + m_InfoSize;
  U64 Length = 0;
  unsigned OffsetSize = 4;
  if (!ELF_ScanInitialLength(f, p, End, &Length, &OffsetSize)) return false;
  m_OffsetSize = static_cast<U16>(OffsetSize);
  // The length counts from the byte after itself: for a header at 0x100 with a four-byte length of
  // 0x50, p stands at 0x104 and the unit ends at 0x154. From here End is the unit's end, not the
  // section's.
  m_End = static_cast<U64>(p - m_Info) + Length;
  End = m_Info + m_End;
  if (End - p < 2) return false;
  m_Version = ELF_Read16(f, p);
  p += 2;
  U64 AbbrevOffset = 0;
  if (m_Version >= 2 && m_Version <= 4) {
    if (static_cast<U64>(End - p) < m_OffsetSize + 1u) return false;
    AbbrevOffset = ReadSized(p, m_OffsetSize);
    p += m_OffsetSize;
    m_AddrSize = *p++;
  } else if (m_Version == 5) {
    // Version 5 puts the unit type and address size before the abbreviation offset; versions 2 to
    // 4 have the offset first and no unit type.
    if (static_cast<U64>(End - p) < m_OffsetSize + 2u) return false;
    const U8 UnitType = *p++;
    // Other unit types carry further header fields before the first entry, so m_UnitDie would
    // point into the header.
    if (UnitType != DW_UT_compile && UnitType != DW_UT_partial) return false;
    m_AddrSize = *p++;
    AbbrevOffset = ReadSized(p, m_OffsetSize);
    p += m_OffsetSize;
  } else {
    return false;
  }
  if (m_AddrSize != 4 && m_AddrSize != 8) return false;
  m_UnitDie = static_cast<U64>(p - m_Info);
  m_Pos = m_UnitDie;
  return ReadAbbrevs(AbbrevOffset);
}

// Loads the table that starts at Offset, up to its closing code 0. Abbreviations are indexed by
// code, with Known false in the gaps, and their attributes share the flat list m_Specs. With three
// attributes for code 1 and two for code 2, code 1 gets First 0 and Count 3, code 2 First 3 and
// Count 2.
bool CUnitScanner::ReadAbbrevs(U64 Offset) {
  const int n = ELF_ScanSection(m_pFile, ".debug_abbrev");
  if (n < 0) return false;
  const U8* Data = ELF_GetSectionData(m_pFile, static_cast<U32>(n));
  const U64 Size = ELF_GetSectionSize(m_pFile, static_cast<U32>(n));
  if (Offset >= Size) return false;
  const U8* p = Data + Offset;
  const U8* End = Data + Size;
  for (;;) {
    U64 Code = 0, Tag = 0;
    if (!ELF_ScanUleb(p, End, &Code)) return false;
    if (Code == 0) return true;
    // The code limit bounds the resize below, so one damaged number cannot ask for a huge table.
    // The largest code taken is 65535. The last test covers the children byte read next.
    if (Code >= kScanMaxAbbrevCode || !ELF_ScanUleb(p, End, &Tag) || Tag > 0xFFFF || p >= End) return false;
    if (m_Abbrevs.size() <= Code) m_Abbrevs.resize(Code + 1);
    ABBREV& a = m_Abbrevs[Code];
    if (a.Known) return false;  // the same code twice
    a.Known = true;
    a.Tag = static_cast<U16>(Tag);
    a.Children = *p++ != 0;
    a.First = static_cast<U32>(m_Specs.size());
    for (;;) {
      U64 Attr = 0, Form = 0;
      if (!ELF_ScanUleb(p, End, &Attr) || !ELF_ScanUleb(p, End, &Form)) return false;
      if (Attr == 0 && Form == 0) break;
      if (Attr > 0xFFFF || Form > 0xFFFF) return false;
      I64 Implicit = 0;
      // The constant is stored here in the table and not with the entry. Left unread, its bytes
      // would be taken for the next attribute.
      if (Form == DW_FORM_implicit_const && !ELF_ScanSleb(p, End, &Implicit)) return false;
      const U32 Position = static_cast<U32>(m_Specs.size()) - a.First;
      // Position is stored plus 1 so that 0 can mean absent: the first attribute is stored as 1,
      // position 254 as 255, the largest a U8 holds. A repeated code keeps its first position.
      if (Attr < kIndexedCodes && a.Index[Attr] == 0 && Position < 0xFF) a.Index[Attr] = static_cast<U8>(Position + 1);
      if (Attr < kIndexedCodes && Position >= 0xFF) return false;
      m_Specs.push_back({static_cast<U16>(Attr), static_cast<U16>(Form), Implicit});
    }
    a.Count = static_cast<U32>(m_Specs.size()) - a.First;
  }
}

// Moves p past one value and fails if that would cross the unit's end. A form missing from this
// switch fails the whole unit, because without its size the next value cannot be found.
bool CUnitScanner::SkipValue(U16 Form, const U8*& p) {
  const U8* End = m_Info + m_End;
  U64 Len = 0;
  auto Skip = [&](U64 n) {
    if (static_cast<U64>(End - p) < n) return false;
    p += n;
    return true;
  };
  switch (Form) {
    // These take no bytes in the entry: the value lies in the form itself or in the abbreviation.
    case DW_FORM_flag_present: case DW_FORM_implicit_const:
      return true;
    case DW_FORM_data1: case DW_FORM_ref1: case DW_FORM_flag: case DW_FORM_strx1: case DW_FORM_addrx1:
      return Skip(1);
    case DW_FORM_data2: case DW_FORM_ref2: case DW_FORM_strx2: case DW_FORM_addrx2:
      return Skip(2);
    case DW_FORM_strx3: case DW_FORM_addrx3:
      return Skip(3);
    case DW_FORM_data4: case DW_FORM_ref4: case DW_FORM_ref_sup4: case DW_FORM_strx4: case DW_FORM_addrx4:
      return Skip(4);
    case DW_FORM_data8: case DW_FORM_ref8: case DW_FORM_ref_sig8: case DW_FORM_ref_sup8:
      return Skip(8);
    case DW_FORM_data16:
      return Skip(16);
    case DW_FORM_addr:
      return Skip(m_AddrSize);
    // DWARF 2 gave this form the size of an address; later versions give it the size of a section
    // offset.
    case DW_FORM_ref_addr:
      return Skip(m_Version == 2 ? m_AddrSize : m_OffsetSize);
    case DW_FORM_strp: case DW_FORM_line_strp: case DW_FORM_sec_offset: case DW_FORM_strp_sup:
    case DW_FORM_GNU_ref_alt: case DW_FORM_GNU_strp_alt:
      return Skip(m_OffsetSize);
    case DW_FORM_udata: case DW_FORM_ref_udata: case DW_FORM_strx: case DW_FORM_addrx: case DW_FORM_loclistx:
    case DW_FORM_rnglistx: case DW_FORM_GNU_addr_index: case DW_FORM_GNU_str_index:
      return ELF_ScanUleb(p, End, &Len);
    case DW_FORM_sdata: {
      I64 v = 0;
      return ELF_ScanSleb(p, End, &v);
    }
    case DW_FORM_string: {
      const void* Nul = std::memchr(p, 0, static_cast<size_t>(End - p));
      return Nul && Skip(static_cast<U64>(static_cast<const U8*>(Nul) - p) + 1);
    }
    // The first Skip must run before the length is read back from just behind p, since it proves
    // that the length bytes lie in the unit.
    case DW_FORM_block1:
      return Skip(1) && Skip(p[-1]);
    case DW_FORM_block2:
      return Skip(2) && Skip(ELF_Read16(m_pFile, p - 2));
    case DW_FORM_block4:
      return Skip(4) && Skip(ELF_Read32(m_pFile, p - 4));
    case DW_FORM_block: case DW_FORM_exprloc:
      return ELF_ScanUleb(p, End, &Len) && Skip(Len);
    default:
      return false;  // DW_FORM_indirect and forms this reader does not know
  }
}

// A null entry moves m_Offset and m_Pos but leaves the tag, abbreviation and values of the entry
// before it. On failure m_Pos stays where it was.
bool CUnitScanner::ReadEntry(U64* pCode) {
  const U8* End = m_Info + m_End;
  const U8* p = m_Info + m_Pos;
  m_Offset = m_Pos;
  if (!ELF_ScanUleb(p, End, pCode)) return false;
  if (*pCode == 0) {
    m_Pos = static_cast<U64>(p - m_Info);
    return true;
  }
  if (*pCode >= m_Abbrevs.size() || !m_Abbrevs[*pCode].Known) return false;
  m_pAbbrev = &m_Abbrevs[*pCode];
  m_Tag = m_pAbbrev->Tag;
  m_Values.resize(m_pAbbrev->Count);
  for (U32 i = 0; i < m_pAbbrev->Count; ++i) {
    // For a form without bytes this is the start of the next value, or the end of the entry, so
    // getters must look at the form before they read here.
    m_Values[i] = p;
    if (!SkipValue(m_Specs[m_pAbbrev->First + i].Form, p)) return false;
  }
  m_Pos = static_cast<U64>(p - m_Info);
  return true;
}

int CUnitScanner::Find(U16 Code) const {
  if (!m_pAbbrev) return -1;
  // An index of 0 turns into -1 for absent, 1 into position 0. Codes from kIndexedCodes up are
  // searched one by one below.
  if (Code < kIndexedCodes) return static_cast<int>(m_pAbbrev->Index[Code]) - 1;
  for (U32 i = 0; i < m_pAbbrev->Count; ++i) {
    if (m_Specs[m_pAbbrev->First + i].Code == Code) return static_cast<int>(i);
  }
  return -1;
}

U16 CUnitScanner::Form(U16 Code) const {
  const int i = Find(Code);
  return i < 0 ? 0 : m_Specs[m_pAbbrev->First + static_cast<U32>(i)].Form;
}

// Decodes from a copy of the stored position, so the same value can be asked for again. ReadEntry
// has already checked that its bytes lie in the unit.
bool CUnitScanner::Constant(U16 Code, U64* pValue) const {
  const int i = Find(Code);
  if (i < 0) return false;
  const U8* p = m_Values[static_cast<size_t>(i)];
  switch (m_Specs[m_pAbbrev->First + static_cast<U32>(i)].Form) {
    case DW_FORM_data1: *pValue = ReadSized(p, 1); return true;
    case DW_FORM_data2: *pValue = ReadSized(p, 2); return true;
    case DW_FORM_data4: *pValue = ReadSized(p, 4); return true;
    case DW_FORM_data8: *pValue = ReadSized(p, 8); return true;
    case DW_FORM_udata: return ELF_ScanUleb(p, m_Info + m_End, pValue);
    default: return false;
  }
}

bool CUnitScanner::Implicit(U16 Code, I64* pValue) const {
  const int i = Find(Code);
  if (i < 0) return false;
  const ATTR_SPEC& a = m_Specs[m_pAbbrev->First + static_cast<U32>(i)];
  if (a.Form != DW_FORM_implicit_const) return false;
  *pValue = a.Implicit;
  return true;
}

bool CUnitScanner::Address(U16 Code, U64* pValue) const {
  const int i = Find(Code);
  if (i < 0 || m_Specs[m_pAbbrev->First + static_cast<U32>(i)].Form != DW_FORM_addr) return false;
  *pValue = ReadSized(m_Values[static_cast<size_t>(i)], m_AddrSize);
  return true;
}

// The stored position is that of the length prefix. For the bytes 02 91 10 the length is 2 and
// *ppData points at 91, inside the section data and not at a copy.
bool CUnitScanner::ExprLoc(U16 Code, const U8** ppData, U64* pLength) const {
  const int i = Find(Code);
  if (i < 0 || m_Specs[m_pAbbrev->First + static_cast<U32>(i)].Form != DW_FORM_exprloc) return false;
  const U8* p = m_Values[static_cast<size_t>(i)];
  if (!ELF_ScanUleb(p, m_Info + m_End, pLength)) return false;
  *ppData = p;
  return true;
}

// The unsure mark outlasts the entry: ReadEntry does not clear it, so callers use ClearUnsure
// before asking about another one.
bool CUnitScanner::Flag(U16 Code) {
  const int i = Find(Code);
  if (i < 0) return false;
  const U16 F = m_Specs[m_pAbbrev->First + static_cast<U32>(i)].Form;
  if (F == DW_FORM_flag_present) return true;
  if (F == DW_FORM_flag) return *m_Values[static_cast<size_t>(i)] != 0;
  U64 v = 0;
  if (Constant(Code, &v)) return v != 0;
  // libdwarf reads no unsigned value from a negative implicit constant.
  I64 s = 0;
  if (Implicit(Code, &s)) return s > 0;
  m_Unsure = true;
  return false;
}

const char* CUnitScanner::StringAt(int Section, U64 Offset) const {
  if (Section < 0) return nullptr;
  const U8* Data = ELF_GetSectionData(m_pFile, static_cast<U32>(Section));
  const U64 Size = ELF_GetSectionSize(m_pFile, static_cast<U32>(Section));
  // Besides the offset, the terminating zero must lie within the section, so callers can use the
  // result as a C string.
  if (Offset >= Size || !std::memchr(Data + Offset, 0, static_cast<size_t>(Size - Offset))) return nullptr;
  return reinterpret_cast<const char*>(Data + Offset);
}

// Null has two meanings: with Unsure() not raised by this call the entry has no name; otherwise it
// has one in another form, or one whose text could not be found.
const char* CUnitScanner::Name() {
  const int i = Find(DW_AT_name);
  if (i < 0) return nullptr;
  const U8* p = m_Values[static_cast<size_t>(i)];
  const char* s = nullptr;
  switch (m_Specs[m_pAbbrev->First + static_cast<U32>(i)].Form) {
    case DW_FORM_string: return reinterpret_cast<const char*>(p);  // its end was found when it was skipped
    case DW_FORM_strp: s = StringAt(m_StrSection, ReadSized(p, m_OffsetSize)); break;
    case DW_FORM_line_strp: s = StringAt(m_LineStrSection, ReadSized(p, m_OffsetSize)); break;
    default: break;
  }
  if (!s) m_Unsure = true;
  return s;
}

// The unit entry is read first and not passed to Visit. For a unit with child B, which has child
// C, Visit gets B at depth 1 and C at depth 2; two null entries then empty the stack and end the
// walk. False can come after Visit has run for earlier entries, so the caller must be ready to
// drop what it gathered.
bool CUnitScanner::Walk(const std::function<void(U64, U16, U64, U32)>& Visit) {
  struct OPEN {
    U64 Offset;
    U16 Tag;
    U64 Sibling;  // where its DW_AT_sibling says the next entry starts, 0 for none
  };
  // Where the entry's DW_AT_sibling points: 0 without one, ~0 when not read here.
  auto SiblingOf = [this]() -> U64 {
    const U16 F = Form(DW_AT_sibling);
    if (F == 0) return 0;
    const int i = Find(DW_AT_sibling);
    const U8* p = m_Values[static_cast<size_t>(i)];
    const U64 UnitStart = m_Header;
    U64 v = 0;
    switch (F) {
      case DW_FORM_ref1: return UnitStart + ReadSized(p, 1);
      case DW_FORM_ref2: return UnitStart + ReadSized(p, 2);
      case DW_FORM_ref4: return UnitStart + ReadSized(p, 4);
      case DW_FORM_ref8: return UnitStart + ReadSized(p, 8);
      case DW_FORM_ref_udata: return ELF_ScanUleb(p, m_Info + m_End, &v) ? UnitStart + v : ~0ull;
      default: return ~0ull;
    }
  };
  U64 Code = 0;
  if (!ReadEntry(&Code) || Code == 0) return false;
  if (!m_pAbbrev->Children) return true;
  std::vector<OPEN> Stack;
  Stack.push_back({m_Offset, m_Tag, SiblingOf()});
  if (Stack.back().Sibling == ~0ull) return false;
  while (!Stack.empty()) {
    // Running out of bytes here means that lists are still open, so the unit is refused.
    if (m_Pos >= m_End || !ReadEntry(&Code)) return false;
    if (Code == 0) {
      // The list of the innermost open entry ends: the entry after it must
      // be where that entry's sibling link points.
      if (Stack.back().Sibling != 0 && Stack.back().Sibling != m_Pos) return false;
      Stack.pop_back();
      continue;
    }
    U64 Func = 0;
    // Searches from the innermost open entry outwards. The current entry is not on the stack yet,
    // so a function is not reported as its own enclosing function.
    for (auto It = Stack.rbegin(); It != Stack.rend(); ++It) {
      if (It->Tag == DW_TAG_subprogram || It->Tag == DW_TAG_inlined_subroutine) {
        Func = It->Offset;
        break;
      }
    }
    const U64 Sibling = SiblingOf();
    if (Sibling == ~0ull) return false;
    Visit(Stack.back().Offset, Stack.back().Tag, Func, static_cast<U32>(Stack.size()));
    // With children, the sibling link can be checked only when their list closes, so it goes on
    // the stack. Without children the next entry follows at once and the link must equal m_Pos.
    if (m_pAbbrev->Children) {
      Stack.push_back({m_Offset, m_Tag, Sibling});
    } else if (Sibling != 0 && Sibling != m_Pos) {
      return false;
    }
  }
  return true;
}
