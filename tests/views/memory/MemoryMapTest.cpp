// The memory map's regions: memory-map files, segments added one by one,
// nesting levels, the display axis without gaps, lookups, and the sections
// and symbols of a test program.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfFile.h"
#include "debuginfo/LastFileLookups.h"
#include "debuginfo/SymbolDatabase.h"
#include "support/TestSupport.h"
#include "views/memory/MemoryMap.h"

namespace {

// Exercises the memory map's region store, which all tests share through free functions; the
// fixture therefore resets it before and after each one. Segments enter either as XML text,
// written to a temporary file and loaded, or one by one through AddSegment().
// MEMMAP_RebuildRegions() then works out nesting levels, display addresses and gap markers, so
// tests that add segments by hand call it before checking those. Region() copies an entry out by
// its index within a kind, and that index follows the start address, not the order of adding.
class MemoryMapTest : public ::testing::Test {
protected:
  void SetUp() override { MEMMAP_Reset(); }
  void TearDown() override { MEMMAP_Reset(); }
  // Returns the loader's own result for the text. The checks here are EXPECT because ASSERT can
  // only be used in functions that return void.
  int Load(const char* sText) {
    const QString sPath = m_Dir.filePath(QStringLiteral("map.xml"));
    QFile File(sPath);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(sText);
    File.close();
    return MEMMAP_LoadFile(sPath.toLocal8Bit().constData());
  }
  // On a failed lookup the caller gets a zeroed region and the test goes on, with kind and index
  // in the failure message.
  static MEMORY_REGION Region(int Kind, int Index) {
    MEMORY_REGION r{};
    EXPECT_EQ(MEMMAP_GetRegion(Kind, Index, &r), 0) << Kind << " " << Index;
    return r;
  }
  static void AddSegment(U64 Start, U64 Size, const char* sName) {
    MEMORY_REGION r{};
    r.Start = Start;
    r.Size = Size;
    // The display address starts out equal to the real one; the rebuild moves it down where gaps
    // are taken out.
    r.DisplayAddr = Start;
    r.Kind = REGION_SEGMENT;
    ASSERT_EQ(MEMMAP_AddRegion(&r, sName), 0);
  }
  QTemporaryDir m_Dir;
};

// Numbers, access texts, attribute names in any case, an XML declaration in
// front, duplicates merged, elements that name no segment skipped.
TEST_F(MemoryMapTest, FileSegments) {
  const int n = Load("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                     "<!-- board memory -->\n"
                     "<Map>\n"
                     " <MemorySegment START=\"0x1fz\" Size=\"12k\" access=\"readonly\" name=\"A\"/>\n"
                     " <MemorySegment start=\"-1\" size=\"0x10\" access=\"Read-Write\" name=\"B\"/>\n"
                     " <MemorySegment start=\"0x123456789\" size=\"0x100\" access=\"WRITEONLY\" name=\"C\"/>\n"
                     " <MemorySegment start=\"0x123456789\" size=\"0x100\" access=\"Read/Write\" name=\"C2\"/>\n"
                     " <memorysegment start=\"0x5000\" size=\"0x10\" access=\"ReadOnly\" name=\"lower\"/>\n"
                     " <MemorySegment start=\"0x6000\" access=\"ReadOnly\" name=\"no size\"/>\n"
                     " <MemorySegment start=\"0x7000\" size=\"0\" access=\"ReadOnly\" name=\"empty\"/>\n"
                     " <FlashMemorySegment start=\"0x8000\" size=\"0x20\" access=\"\" name=\"\"/>\n"
                     "</Map>\n");
  // Five elements are accepted: A, B, C, C2 and the flash segment. Only four regions are stored,
  // because C and C2 have the same range. The lower-case element name, the missing size and the
  // zero size are all skipped.
  EXPECT_EQ(n, 5);
  ASSERT_EQ(MEMMAP_GetRegionCount(REGION_SEGMENT), 4);
  const MEMORY_REGION B = Region(REGION_SEGMENT, 0);
  // A negative start becomes 0, which also makes B the first region.
  EXPECT_EQ(B.Start, 0u);
  // "Read-Write" with a hyphen is not a known access text and gives 0; the form with a slash gives
  // 2.
  EXPECT_EQ(B.Access, 0);
  const MEMORY_REGION A = Region(REGION_SEGMENT, 1);
  // The number ends at the first character that is not a hex digit, so 0x1fz is 0x1F.
  EXPECT_EQ(A.Start, 0x1Fu);
  // No unit suffix is applied here: 12k is 12, whereas the size column of the region dialog scales
  // it.
  EXPECT_EQ(A.Size, 12u);
  EXPECT_EQ(A.Access, 1);
  EXPECT_EQ(MEMMAP_GetSegmentName(A), QStringLiteral("A"));
  const MEMORY_REGION C = Region(REGION_SEGMENT, 3);
  // Only the low 32 bits of the start are kept: 0x123456789 becomes 0x23456789.
  EXPECT_EQ(C.Start, 0x23456789u);
  EXPECT_EQ(C.Access, 2);
  QString sName;
  ASSERT_EQ(MEMMAP_GetRegionName(C, &sName), 0);
  // After a merge the later name is the region's own, and the earlier one stays reachable through
  // MergedNameIndex. The next check puts that index into the name field of a made-up region to
  // read it back.
  EXPECT_EQ(sName, QStringLiteral("C2"));
  EXPECT_EQ(MEMMAP_GetSegmentName(MEMORY_REGION{0, 1, 0, C.MergedNameIndex, 0, 0, 0, 0, 0, 0, 0}),
            QStringLiteral("C"));
  const MEMORY_REGION F = Region(REGION_SEGMENT, 2);
  EXPECT_EQ(F.Start, 0x8000u);
  EXPECT_EQ(F.ListPos, 2);
  EXPECT_EQ(MEMMAP_GetSegmentName(F), QString());

  // Malformed files add nothing: text between tags, a closing tag of another name.
  EXPECT_EQ(Load("<Map> text <MemorySegment start=\"0\" size=\"1\" access=\"\" name=\"x\"/></Map>"), 0);
  // The segment before the wrong closing tag is complete, yet it is not added: a malformed file is
  // refused as a whole.
  EXPECT_EQ(Load("<Map><MemorySegment start=\"0\" size=\"1\" access=\"\" name=\"x\"></Other></Map>"), 0);
  // A file that cannot be found counts as zero segments, while a null path is an error.
  EXPECT_EQ(MEMMAP_LoadFile(m_Dir.filePath(QStringLiteral("missing.xml")).toLocal8Bit().constData()), 0);
  EXPECT_EQ(MEMMAP_LoadFile(nullptr), -1);
  // The refused files also left the earlier segments alone.
  EXPECT_EQ(MEMMAP_GetRegionCount(REGION_SEGMENT), 4);
  // Starts at a value the parser does not give here, so the check proves that the result was
  // written.
  I32 Code = -5;
  EXPECT_EQ(MEMMAP_ParseAccess("read/WRITE", &Code), 0);
  EXPECT_EQ(Code, 2);
  EXPECT_EQ(MEMMAP_ParseAccess(nullptr, &Code), -1);
}

// Levels and depth within a kind, the display axis with its gap markers, the summary.
TEST_F(MemoryMapTest, LevelsAndDisplayAxis) {
  AddSegment(0x0, 0x1000, "low");
  AddSegment(0x2000, 0x1000, "high");
  MEMMAP_RebuildRegions();
  EXPECT_EQ(Region(REGION_SEGMENT, 0).DisplayAddr, 0u);
  EXPECT_EQ(Region(REGION_SEGMENT, 0).GapMarker, 0);
  // The unused 0x1000 to 0x1FFF is cut out, so the second segment is displayed directly after the
  // first and marked as following a gap.
  EXPECT_EQ(Region(REGION_SEGMENT, 1).DisplayAddr, 0x1000u);
  EXPECT_EQ(Region(REGION_SEGMENT, 1).GapMarker, 1);
  // The two values agree only by chance: this one is on the display axis, 0x1000 + 0x1000, the
  // next one is a real start address.
  EXPECT_EQ(MEMMAP_GetSummary().HighestDisplayEnd, 0x2000u);
  EXPECT_EQ(MEMMAP_GetSummary().HighestStart, 0x2000u);

  MEMMAP_Clear(REGION_SEGMENT);
  AddSegment(0x08000000, 0x100, "flash");
  MEMMAP_RebuildRegions();
  // Space below the lowest region is cut out too, but it gets no gap marker.
  EXPECT_EQ(Region(REGION_SEGMENT, 0).DisplayAddr, 0u);
  EXPECT_EQ(Region(REGION_SEGMENT, 0).GapMarker, 0);

  // 0x0-0xFFFF holding 0x100-0x1FF, which holds 0x180-0x18F; 0x10000 follows without a gap.
  MEMMAP_Clear(REGION_SEGMENT);
  // Added out of address order, so that the indices below also check the sorting: outer is 0,
  // inner 1, innermost 2 and next 3.
  AddSegment(0x100, 0x100, "inner");
  AddSegment(0x0, 0x10000, "outer");
  AddSegment(0x180, 0x10, "innermost");
  AddSegment(0x10000, 0x10, "next");
  MEMMAP_RebuildRegions();
  const MEMORY_REGION Outer = Region(REGION_SEGMENT, 0);
  EXPECT_EQ(Outer.Level, 0);
  // DepthBelow counts the levels nested inside a region: 2 for the outer one, 1 for the inner one.
  EXPECT_EQ(Outer.DepthBelow, 2);
  EXPECT_EQ(Region(REGION_SEGMENT, 1).Level, 1);
  EXPECT_EQ(Region(REGION_SEGMENT, 1).DepthBelow, 1);
  EXPECT_EQ(Region(REGION_SEGMENT, 2).Level, 2);
  // The outer region's last byte is 0xFFFF, so one starting at 0x10000 is neither inside it nor
  // separated from it by a gap.
  EXPECT_EQ(Region(REGION_SEGMENT, 3).Level, 0);
  EXPECT_EQ(Region(REGION_SEGMENT, 3).GapMarker, 0);
  EXPECT_EQ(MEMMAP_GetDeepestLevel(REGION_SEGMENT), 2);
  // A section of the same range is of another kind: the segment levels stay.
  MEMORY_REGION Section{0x100, 0x100, 0x100, 1, 0, 0, 0, REGION_SECTION, 0, 0, 0};
  ASSERT_EQ(MEMMAP_AddRegion(&Section, nullptr), 0);
  MEMMAP_RebuildRegions();
  EXPECT_EQ(Region(REGION_SEGMENT, 1).Level, 1);
  EXPECT_EQ(Region(REGION_SECTION, 0).Level, 0);
  // Four segments and one section.
  EXPECT_EQ(MEMMAP_GetSummary().NumRegions, 5);

  // Regions at a level: the top-level region around one, the deeper ones inside one.
  int aFound[4] = {-1, -1, -1, -1};
  // The arguments after the kind are the region's index, the wanted level and the room in the
  // array. Region 2 lies inside region 0, the one found at level 0.
  EXPECT_EQ(MEMMAP_FindRegionsAtLevel(REGION_SEGMENT, 2, 0, 1, aFound), 1);
  EXPECT_EQ(aFound[0], 0);
  // The other direction: inside region 0, level 2 holds only region 2.
  EXPECT_EQ(MEMMAP_FindRegionsAtLevel(REGION_SEGMENT, 0, 2, 4, aFound), 1);
  EXPECT_EQ(aFound[0], 2);
  // Index 9 does not exist, so nothing is found.
  EXPECT_EQ(MEMMAP_FindRegionsAtLevel(REGION_SEGMENT, 9, 0, 1, aFound), 0);

  // An unknown kind is refused.
  MEMORY_REGION Bad{0x0, 0x10, 0, 0, 0, 0, 0, 3, 0, 0, 0};
  EXPECT_EQ(MEMMAP_AddRegion(&Bad, "bad"), -1);
  MEMORY_REGION Empty{0x0, 0, 0, 0, 0, 0, 0, REGION_SEGMENT, 0, 0, 0};
  // A region without extent is refused as well.
  EXPECT_EQ(MEMMAP_AddRegion(&Empty, "empty"), -1);
}

// Binary searches by start, end and display address.
TEST_F(MemoryMapTest, FindRegion) {
  EXPECT_EQ(MEMMAP_FindRegion(REGION_SEGMENT, REGION_ORDER_START, 0x1000), -1);  // empty
  AddSegment(0x1000, 0x100, "a");
  AddSegment(0x2000, 0x100, "b");
  AddSegment(0x3000, 0x100, "c");
  MEMMAP_RebuildRegions();
  // The search gives the last region whose start is not above the key. It does not test whether
  // the key lies inside: 0x2FFF finds b, which ends at 0x20FF. A key below every region gives 0.
  // On the display axis b follows a directly, hence 0x100 finds index 1. An unknown order or kind
  // gives -1.
  struct CASE {
    int Kind, Order;
    U64 Key;
    int Index;
  } aCases[] = {
      {REGION_SEGMENT, REGION_ORDER_START, 0x10, 0},   {REGION_SEGMENT, REGION_ORDER_START, 0x1000, 0},
      {REGION_SEGMENT, REGION_ORDER_START, 0x2FFF, 1}, {REGION_SEGMENT, REGION_ORDER_START, 0x3050, 2},
      {REGION_SEGMENT, REGION_ORDER_END, 0x2100, 1},   {REGION_SEGMENT, REGION_ORDER_DISPLAY, 0x100, 1},
      {REGION_ANY, REGION_ORDER_START, 0x3000, 2},     {REGION_SEGMENT, 3, 0, -1},
      {3, REGION_ORDER_START, 0, -1},
  };
  for (const CASE& c : aCases) {
    EXPECT_EQ(MEMMAP_FindRegion(c.Kind, c.Order, c.Key), c.Index) << c.Kind << " " << c.Order << " " << c.Key;
  }
  EXPECT_EQ(MEMMAP_GetRegionCount(REGION_ANY), 3);
  // With three regions, index 3 is one past the last.
  EXPECT_EQ(MEMMAP_GetRegion(REGION_ANY, 3, nullptr), -1);
}

// The test program's allocated sections and its object and function symbols.
TEST_F(MemoryMapTest, ProgramSectionsAndSymbols) {
  ASSERT_EQ(ELFWRAP_Open(TestSupport::ProgramPath("basic", "cm3", "O0", 5)), 0);
  ELF_FILE* pFile = ELF_GetLastOpenedFile();
  ASSERT_NE(pFile, nullptr);
  // Added before the build to show that taking over the program's sections and symbols does not
  // drop segments.
  AddSegment(0x20000000, 0x10000, "SRAM");
  EXPECT_EQ(MEMMAP_BuildFromProgram(pFile), 0);
  QStringList aSections;
  for (int i = 0; i < MEMMAP_GetRegionCount(REGION_SECTION); ++i) {
    QString s;
    ASSERT_EQ(MEMMAP_GetRegionName(Region(REGION_SECTION, i), &s), 0);
    aSections << s;
  }
  EXPECT_TRUE(aSections.contains(QStringLiteral(".text"))) << aSections.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(aSections.contains(QStringLiteral(".data")));
  // Debug sections are not loaded into the target's memory, so they get no region.
  EXPECT_FALSE(aSections.contains(QStringLiteral(".debug_info")));
  QStringList aSymbols;
  // Stays 0 if no symbol is called main; the ASSERT_NE after the loop catches that, as the check
  // for an even address would accept 0.
  U64 Main = 0;
  for (int i = 0; i < MEMMAP_GetRegionCount(REGION_SYMBOL); ++i) {
    const MEMORY_REGION r = Region(REGION_SYMBOL, i);
    EXPECT_GT(r.Size, 0u);
    QString s;
    // A symbol region may have no name to give; such a region only takes part in the size and
    // order checks.
    if (MEMMAP_GetRegionName(r, &s) == 0) {
      aSymbols << s;
      // $ begins the mapping symbols of ARM files and .L the compiler's local labels; neither
      // names an object or function.
      EXPECT_FALSE(s.startsWith(QLatin1Char('$')) || s.startsWith(QLatin1String(".L"))) << s.toStdString();
      if (s == QLatin1String("main")) {
        Main = r.Start;
      }
    }
    if (i > 0) {
      // Equal starts are allowed, since symbols can share an address.
      EXPECT_GE(r.Start, Region(REGION_SYMBOL, i - 1).Start);
    }
  }
  EXPECT_TRUE(aSymbols.contains(QStringLiteral("g_counter")));
  EXPECT_EQ(Main % 2, 0u);  // a Thumb function starts at its even address
  ASSERT_NE(Main, 0u);
  // Kind 4 answers from the symbols.
  const int i = MEMMAP_FindRegion(REGION_ANY, REGION_ORDER_START, Main);
  // The index found under REGION_ANY is valid for REGION_SYMBOL, which shows that both use the
  // same list here.
  EXPECT_EQ(Region(REGION_SYMBOL, i).Start, Main);
  // The segment stays, with its own levels.
  EXPECT_EQ(MEMMAP_GetRegionCount(REGION_SEGMENT), 1);
  EXPECT_EQ(MEMMAP_GetSummary().NumRegions, MEMMAP_GetRegionCount(REGION_ANY));
  ELFWRAP_Close();
  // Names are given only while the program file is open.
  QString s;
  // The region itself is still stored after closing, as Region() checks; only its name can no
  // longer be looked up.
  EXPECT_EQ(MEMMAP_GetRegionName(Region(REGION_SECTION, 0), &s), -1);
}

}  // namespace
