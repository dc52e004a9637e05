#pragma once
// One compile unit's line table as the loader keeps it, and the reader that
// runs the unit's line program straight from the bytes of .debug_line,
// where asking libdwarf for every row and its fields costs most of a
// table's decoding. The reader takes only tables it understands whole
// (versions 2 to 5, the usual header forms, the standard and special
// opcodes, rows whose files libdwarf names without error) and builds the
// very table the libdwarf path builds; for anything else it answers false
// and the caller decodes that unit through libdwarf.

#include "base/Types.h"
#include "debuginfo/ElfFile.h"

#include <string>
#include <utility>
#include <vector>

// One unit's decoded line table. Addresses holds each entry's whole address,
// PathRuns its file as an index into Paths, and Wide the lines and columns
// that do not fit in the entries.
struct ELF_UNIT_LINE_TABLE {
  std::vector<ELF_LINE_ENTRY> Entries;
  std::vector<U64> Addresses;
  std::vector<ELF_LINE_POS> Wide;
  ELF_LINE_RUNS PathRuns;
  std::vector<std::string> Paths;
  U16 Version = 0;
  bool Failed = false;  // a quiet decode met an error
};

// Fills a table row by row, asking for the path text of each file number
// once.
class CLineTableBuilder {
 public:
  CLineTableBuilder(ELF_UNIT_LINE_TABLE* pTable, size_t Rows) : m_pTable(pTable) {
    pTable->Entries.reserve(Rows);
    pTable->Addresses.reserve(Rows);
  }
  // PathText() gives the text of a file number not met before.
  template <class PATH_TEXT>
  void Add(U64 FileNo, U64 Addr, U64 Line, U64 Column, bool IsEnd, bool IsStmt, PATH_TEXT&& PathText) {
    // File numbers past this get no cache slot: each row asks again.
    constexpr U64 kMaxCachedFile = 100000;
    ELF_UNIT_LINE_TABLE& t = *m_pTable;
    U32 Path = FileNo < m_PathOfFile.size() ? m_PathOfFile[FileNo] : 0;
    if (!Path) {
      t.Paths.push_back(PathText());
      Path = static_cast<U32>(t.Paths.size());
      if (FileNo < kMaxCachedFile) {
        if (m_PathOfFile.size() <= FileNo) m_PathOfFile.resize(FileNo + 1, 0);
        m_PathOfFile[FileNo] = Path;
      }
    }
    t.PathRuns.Append(static_cast<U32>(t.Entries.size()), Path - 1);
    t.Entries.push_back(ELF_MakeLineEntry(static_cast<U32>(Addr), {static_cast<U32>(Line), static_cast<U32>(Column)},
                                          IsEnd, IsStmt, &t.Wide));
    t.Addresses.push_back(Addr);
  }

 private:
  ELF_UNIT_LINE_TABLE* m_pTable;
  std::vector<U32> m_PathOfFile;  // file number -> index into Paths + 1, 0 unknown
};

// Decodes the line table of the unit from the bytes of .debug_line into an
// empty table. False: the table holds something this reader does not take,
// and the table is left empty.
bool ELF_ReadLineProgram(const ELF_FILE* pFile, Dwarf_Debug Dbg, Dwarf_Die Unit, ELF_UNIT_LINE_TABLE* pOut);
