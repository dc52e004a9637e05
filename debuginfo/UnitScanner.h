#pragma once
// Reads one compile unit's entries straight from the bytes of .debug_info
// and .debug_abbrev, for the walk ahead at load time, where asking libdwarf
// for every entry and attribute costs most of the load. It takes only units
// it understands whole (versions 2 to 5, compile and partial units, known
// forms, entries that close where their sibling links say): Open or Walk
// answers false for anything else, and the caller walks that unit through
// libdwarf instead. Value reads take only the plain forms; for any other
// form they set Unsure(), and the caller asks libdwarf about that entry.

#include "base/Types.h"

#include <functional>
#include <vector>

struct ELF_FILE;

// The byte readers shared with the other readers of raw sections: LEB128
// numbers (false past End), and the number of a section they may read in
// place (-1 when missing, empty of bytes or compressed: libdwarf would read
// another text than the image's).
inline bool ELF_ScanUleb(const U8*& p, const U8* End, U64* pValue) {
  if (p < End && *p < 0x80) {
    *pValue = *p++;
    return true;
  }
  U64 v = 0;
  for (unsigned Shift = 0; p < End; Shift += 7) {
    const U8 b = *p++;
    if (Shift < 64) v |= static_cast<U64>(b & 0x7F) << Shift;
    if (!(b & 0x80)) {
      *pValue = v;
      return true;
    }
  }
  return false;
}

inline bool ELF_ScanSleb(const U8*& p, const U8* End, I64* pValue) {
  U64 v = 0;
  unsigned Shift = 0;
  for (; p < End; Shift += 7) {
    const U8 b = *p++;
    if (Shift < 64) v |= static_cast<U64>(b & 0x7F) << Shift;
    if (!(b & 0x80)) {
      if (Shift + 7 < 64 && (b & 0x40)) v |= ~0ull << (Shift + 7);
      *pValue = static_cast<I64>(v);
      return true;
    }
  }
  return false;
}

int ELF_ScanSection(const ELF_FILE* pFile, const char* sName);
// A unit's initial length at p, before End: the length, and the offset size (4, or 8 for
// 64-bit DWARF), with p moved past it; false where it does not fit or is a reserved value.
bool ELF_ScanInitialLength(const ELF_FILE* pFile, const U8*& p, const U8* End, U64* pLength, unsigned* pOffsetSize);

class CUnitScanner {
 public:
  // Reads the header of the unit at HeaderOffset of .debug_info and its
  // abbreviations.
  bool Open(const ELF_FILE* pFile, U64 HeaderOffset);
  U16 AddrSize() const { return m_AddrSize; }
  U64 UnitDieOffset() const { return m_UnitDie; }

  // Calls Visit(parent offset, parent tag, enclosing function offset, depth)
  // for each entry below the unit entry in section order, the scanner
  // standing on that entry; depth 1 for the unit's children, and the
  // enclosing function is the nearest subprogram or inlined subroutine
  // above the entry (0 for none). False when the bytes hold something it
  // does not take.
  bool Walk(const std::function<void(U64 Parent, U16 ParentTag, U64 Func, U32 Depth)>& Visit);

  // The entry it stands on.
  U64 Offset() const { return m_Offset; }
  U16 Tag() const { return m_Tag; }
  // Whether the entry's abbreviation lists the attribute.
  bool Has(U16 Code) const { return Find(Code) >= 0; }
  // A flag (DW_FORM_flag, DW_FORM_flag_present, or a constant, non-zero);
  // false when absent.
  bool Flag(U16 Code);
  // A constant of DW_FORM_data1/2/4/8 or DW_FORM_udata; false when absent
  // or in another form (Unsure is not set: the callers treat other forms
  // themselves).
  bool Constant(U16 Code, U64* pValue) const;
  // The value of an attribute of DW_FORM_implicit_const.
  bool Implicit(U16 Code, I64* pValue) const;
  // The form of the attribute, 0 when absent.
  U16 Form(U16 Code) const;
  // An address of DW_FORM_addr.
  bool Address(U16 Code, U64* pValue) const;
  // The bytes of an attribute of DW_FORM_exprloc.
  bool ExprLoc(U16 Code, const U8** ppData, U64* pLength) const;
  // DW_AT_name as libdwarf names the entry: null when absent.
  const char* Name();
  // A value was asked in a form this reader does not take.
  bool Unsure() const { return m_Unsure; }
  void ClearUnsure() { m_Unsure = false; }

 private:
  struct ATTR_SPEC {
    U16 Code;
    U16 Form;
    I64 Implicit;
  };
  struct ABBREV {
    U16 Tag = 0;
    bool Children = false;
    bool Known = false;
    U32 First = 0;  // into m_Specs
    U32 Count = 0;
    // Attribute codes below kIndexedCodes: where the first of that code
    // stands among the abbreviation's attributes, plus 1; 0 for none.
    U8 Index[0x80] = {};
  };
  static constexpr U16 kIndexedCodes = 0x80;
  bool ReadAbbrevs(U64 Offset);
  // Reads the entry at m_Pos: its abbreviation code (0 for a null entry) and
  // where each of its values lies. False when it cannot be read.
  bool ReadEntry(U64* pCode);
  bool SkipValue(U16 Form, const U8*& p);
  int Find(U16 Code) const;
  const char* StringAt(int Section, U64 Offset) const;
  U64 ReadSized(const U8* p, unsigned Size) const;

  const ELF_FILE* m_pFile = nullptr;
  const U8* m_Info = nullptr;
  U64 m_InfoSize = 0;
  int m_StrSection = -1;
  int m_LineStrSection = -1;
  U64 m_Header = 0;  // the unit's header in .debug_info
  U64 m_End = 0;     // and its end
  U64 m_UnitDie = 0;
  U16 m_Version = 0;
  U16 m_AddrSize = 0;
  U16 m_OffsetSize = 4;
  std::vector<ABBREV> m_Abbrevs;  // by code
  std::vector<ATTR_SPEC> m_Specs;
  // The entry it stands on.
  U64 m_Pos = 0;
  U64 m_Offset = 0;
  U16 m_Tag = 0;
  const ABBREV* m_pAbbrev = nullptr;
  std::vector<const U8*> m_Values;  // where each attribute's value starts
  bool m_Unsure = false;
};
