// The walk ahead read straight from a unit's bytes gives what the walk
// through libdwarf gives, entry for entry, and leaves to libdwarf what it
// does not read.

#include <QDir>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SymDbTestSupport.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/DieAccess.h"
#include "debuginfo/DieWalk.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/UnitScanner.h"
#include "support/TestSupport.h"

namespace {

// The first test walks the units of a set of ELF programs twice, through ELF_PreWalkUnit and
// through ELF_ScanUnit, and compares the two results as text, so that a mismatch prints the
// differing rows. ScanUnitsOf supplies both walks with the same DIE, header offset and address
// size. A unit that the scanner declines is skipped, so minimum totals at the end keep the test
// from passing on too little work. The second test opens one program and asks for scans at offsets
// where no unit starts.
std::string WalkText(const ELF_UNIT_WALK& w) {
  std::string s = "depth " + std::to_string(w.MaxDepth) + (w.Ok ? " ok\n" : " failed\n");
  // Rows keep the stored order, so equal entries in a different order count as a mismatch.
  for (const ELF_WALK_ENTRY& e : w.Entries) {
    s += std::to_string(e.Offset) + " " + std::to_string(e.Parent) + " " + std::to_string(e.Func) + " " +
         std::to_string(e.Tag) + " " + std::to_string(e.Flags) + "\n";
  }
  for (U64 h : w.NameHashes) s += "name " + std::to_string(h) + "\n";
  for (const ELF_FUNC_FACTS& f : w.Facts) {
    s += "facts " + std::to_string(f.Key) + " " + std::to_string(f.Low) + " " + std::to_string(f.Size) + " " +
         std::to_string(f.DeclLine) + " " + std::to_string(f.DeclFile) + " " + std::to_string(f.DeclColumn) + " " +
         std::to_string(f.Flags) + "\n";
  }
  for (U64 p : w.RangePairs) s += "pair " + std::to_string(p) + "\n";
  return s;
}

struct SCAN_UNIT {
  Dwarf_Die Die;
  // Offset of the unit's header, not of its DIE; ELF_ScanUnit starts from this one.
  U64 Header;
  U16 AddrSize;
};

// The compile units of an open file, through its own handle.
std::vector<SCAN_UNIT> ScanUnitsOf(ELF_FILE* f) {
  std::vector<SCAN_UNIT> Out;
  for (U32 i = 0; i < ELF_GetNumCompUnits(f); ++i) {
    Dwarf_Die u = ELF_GetCompUnitDie(f, i);
    Dwarf_Off Header = 0, Length = 0;
    Dwarf_Half AddrSize = 0;
    Dwarf_Error e = nullptr;
    // The second call runs only if the first gives DW_DLV_OK. A unit that fails either is reported
    // and left out, so the result can be shorter than the unit count.
    if (dwarf_die_CU_offset_range(u, &Header, &Length, &e) != DW_DLV_OK ||
        dwarf_get_die_address_size(u, &AddrSize, &e) != DW_DLV_OK) {
      ADD_FAILURE() << "unit " << i;
      continue;
    }
    Out.push_back({u, Header, AddrSize});
  }
  return Out;
}

}  // namespace

TEST(UnitScanner, ScannedUnitsWalkAsThroughLibdwarf) {
  SymDbTest::LogCapture Log;
  QStringList Programs;
  for (const QFileInfo& i : QDir(TestSupport::ProgramsDir() + QStringLiteral("/user"))
                                .entryInfoList({"*.elf"}, QDir::Files, QDir::Name)) {
    Programs << i.absoluteFilePath();
  }
  const QString Dir = TestSupport::ProgramsDir();
  Programs << TestSupport::ProgramPath("dwarfinfo", "cm3", "O2", 4) << TestSupport::ProgramPath("callstack", "rv32", "O0", 5)
           << TestSupport::ProgramPath("symdb", "cm3", "O2", 4) << Dir + "/scopes-cm3-O2-dwarf5.elf"
           << Dir + "/dwarfinfo-cm3-O0-types-dwarf4.elf" << Dir + "/dwarfinfo-cm3-O0-types-dwarf5.elf";
  size_t Scanned = 0, Entries = 0, RangeLists = 0, Ranges = 0;
  for (const QString& Path : Programs) {
    ELF_FILE* f = ELF_Open(Path.toLocal8Bit().constData(), true);
    ASSERT_NE(f, nullptr) << Path.toStdString();
    for (const SCAN_UNIT& u : ScanUnitsOf(f)) {
      // Both results are new for each unit, so nothing carries over from the unit before.
      ELF_UNIT_WALK Through, Scan;
      ELF_PreWalkUnit(f, f->Dbg, u.Die, u.AddrSize, &Through);
      ASSERT_TRUE(Through.Ok) << Path.toStdString();
      if (!ELF_ScanUnit(f, f->Dbg, u.Die, u.Header, &Scan)) continue;
      ++Scanned;
      Entries += Scan.Entries.size();
      for (const ELF_FUNC_FACTS& k : Scan.Facts) {
        // The comparison adds 0 or 1, so this counts functions with the flag, not the ranges in
        // their lists.
        RangeLists += (k.Flags & FUNC_FACT_RANGE_LIST) != 0;
        Ranges += (k.Flags & FUNC_FACT_RANGE) != 0;
      }
      EXPECT_EQ(WalkText(Scan), WalkText(Through)) << Path.toStdString() << " unit at " << u.Header;
    }
    ELF_Close(f);
  }
  // Every unit of these programs is one the scanner takes; range lists are
  // read through libdwarf for their entries.
  EXPECT_GT(Scanned, 40u);
  // These totals run over all the programs and the bounds are strict: 5000 entries fail, 5001
  // pass.
  EXPECT_GT(Entries, 5000u);
  EXPECT_GT(Ranges, 100u);
  EXPECT_GT(RangeLists, 0u);
}

TEST(UnitScanner, RefusesUnitsItDoesNotTakeWhole) {
  SymDbTest::LogCapture Log;
  const QString Path = TestSupport::ProgramPath("callstack", "cm3", "O0", 5);
  ELF_FILE* f = ELF_Open(Path.toLocal8Bit().constData(), true);
  ASSERT_NE(f, nullptr);
  const std::vector<SCAN_UNIT> All = ScanUnitsOf(f);
  ASSERT_FALSE(All.empty());
  CUnitScanner s;
  // Accepting a real header first shows that the refusals below come from the offset, not from the
  // file.
  EXPECT_TRUE(s.Open(f, All[0].Header));
  // Not a unit header: a length past the section, or the middle of a unit.
  EXPECT_FALSE(s.Open(f, ELF_QuerySectionSize(f, static_cast<U32>(ELF_FindSectionByName(f, ".debug_info"))) - 8));
  ELF_UNIT_WALK w;
  // The DIE is still the first unit's own; only the offset is wrong, by one byte.
  EXPECT_FALSE(ELF_ScanUnit(f, f->Dbg, All[0].Die, All[0].Header + 1, &w));
  // A refusal must show in the result too, not just in the return value.
  EXPECT_FALSE(w.Ok);
  ELF_Close(f);
}
