#pragma once
// Which attributes a DIE's abbreviation lists, read once per abbreviation
// while a file loads: the loader then asks libdwarf only about attributes a
// DIE has, instead of letting it walk the DIE's values for each question.

#include "base/Types.h"

#include <libdwarf/libdwarf.h>

#include <vector>

struct ELF_FILE;

// The attribute codes below 192 that one abbreviation lists, bit by bit.
struct ELF_ABBREV_ATTRS {
  U64 Bits[3];
};

// The same answers as ELF_HasOwnAttr and ELF_GetOwnFlag of the DIE alone,
// without libdwarf's walk where the abbreviation lists no such attribute.
bool ELF_HasOwnAttr(ELF_FILE* pFile, Dwarf_Die Die, U16 Code);
bool ELF_GetOwnFlag(ELF_FILE* pFile, Dwarf_Die Die, U16 Code);

// Drops the abbreviations read for a file (before it loads and when it closes).
void ELF_ForgetAbbrevs(const ELF_FILE* pFile);

// The same answers for the DIEs of one compile unit walked on a worker
// thread, which does not share the file's table: the unit's abbreviations
// are read from .debug_abbrev as its DIEs first use them.
class CUnitAbbrevAttrs {
 public:
  explicit CUnitAbbrevAttrs(const ELF_FILE* pFile) : m_pFile(pFile) {}
  bool HasOwnAttr(Dwarf_Die Die, U16 Code);
  bool GetOwnFlag(Dwarf_Die Die, U16 Code);

 private:
  bool Lacks(Dwarf_Die Die, U16 Code);
  enum : U8 { UNREAD, READ, UNREADABLE };
  const ELF_FILE* m_pFile;
  std::vector<ELF_ABBREV_ATTRS> m_ByCode;  // by abbreviation code
  std::vector<U8> m_State;
};
