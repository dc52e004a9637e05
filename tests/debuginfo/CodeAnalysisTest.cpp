// Code-range analysis, line runs and step targets, and the cached line
// blocks, over a line map and core facts set up by hand.
#include <gtest/gtest.h>

#include <set>

#include "SymDbTestSupport.h"
#include "debuginfo/CodeRanges.h"
#include "debuginfo/LineBlocks.h"
#include "debuginfo/LineRuns.h"
#include "debuginfo/ProgramImage.h"
#include "debuginfo/SymbolDatabase.h"

namespace {

constexpr U32 kFile = 7;

U32 g_Align = 2;
std::set<U64> g_Data;     // addresses governed by a data item
std::set<U64> g_NonInst;  // addresses that hold no instruction
U64 g_CodeStart = 0;      // instructions only in [g_CodeStart, g_CodeEnd)
U64 g_CodeEnd = ~0ull;
U64 g_ImageEnd = ~0ull;

const ELFWRAP_CODE_HOOKS kHooks = {
    [] { return true; },
    [](U64 a) { return g_Data.count(a) != 0; },
    [](U64 a) { return a >= g_CodeStart && a < g_CodeEnd && g_NonInst.count(a) == 0; },
    [] { return 4u; },
    [](U64 a) { return a < g_ImageEnd; },
};

CSrcLoc Loc(U32 Line) {
  CSrcLoc l;
  l.File = kFile;
  l.Line = Line;
  return l;
}

class CodeAnalysis : public ::testing::Test {
protected:
  void SetUp() override {
    ELFWRAP_Close();
    g_Align = 2;
    g_Data.clear();
    g_NonInst.clear();
    g_CodeStart = 0;
    g_CodeEnd = ~0ull;
    g_ImageEnd = ~0ull;
    m_Provider = PROGIMG_Get();
    m_Provider.GetMinInstAlignment = [] { return g_Align; };
    PROGIMG_SetProvider(&m_Provider);
    ELFWRAP_SetCodeHooks(&kHooks);
  }
  void TearDown() override {
    ELFWRAP_Close();
    ELFWRAP_SetCodeHooks(nullptr);
    PROGIMG_SetProvider(nullptr);
  }

  // One line-table row: the address gets the line.
  static void Row(U64 a, U32 Line) {
    ELFWRAP_LOCK();
    ELFWRAP_STATE& s = ELFWRAP_State();
    s.AddrSrcLocs.Insert(a, Loc(Line));
    s.SrcLocAddrs.Insert(SRCLINE_Key(Loc(Line)), a);
    s.AddrSrcLocs.Seal();
  }
  // ELF symbol addresses (the code-piece split walks them).
  static void Symbols(std::vector<U64> Addrs) {
    ELFWRAP_LOCK();
    ELFWRAP_STATE& s = ELFWRAP_State();
    s.ElfSymAddrs = std::move(Addrs);
    s.ElfSymList = ELF_SYM_LIST{1};
  }
  static void Data(U64 From, U64 To) {
    for (U64 a = From; a < To; ++a) g_Data.insert(a);
  }

  PROGIMG_PROVIDER m_Provider{};
};

TEST_F(CodeAnalysis, RunOfALineStartsAlignedAndEndsAfter256Bytes) {
  for (U64 a = 0x1000; a < 0x1200; a += 2) Row(a, 5);
  const QList<U64> Run = ELFWRAP_GetLineRunAddrs(Loc(5), 0x1001);
  ASSERT_FALSE(Run.isEmpty());
  EXPECT_EQ(Run.first(), 0x1000u);
  EXPECT_EQ(Run.last(), 0x1100u);
  EXPECT_EQ(Run.size(), 129);
  EXPECT_TRUE(ELFWRAP_GetLineRunAddrs(Loc(5), ~0ull).isEmpty());
}

TEST_F(CodeAnalysis, RunGoesOverDataAndEndsAtAnotherLine) {
  Row(0x100, 5);
  Row(0x102, 5);
  g_NonInst.insert(0x104);  // a data word: no instruction, no row
  Row(0x106, 5);
  Row(0x108, 6);
  Row(0x10A, 5);
  EXPECT_EQ(ELFWRAP_GetLineRunAddrs(Loc(5), 0x100), (QList<U64>{0x100, 0x102, 0x106}));
}

// Where rows of several lines start at one address (-O2), the instruction there and the
// code after it belong to the line a stop there shows (the last statement row's, gdb's),
// not to the line of the last row, which keeps only its other code.
TEST_F(CodeAnalysis, AnAddressWithRowsOfSeveralLinesBelongsToItsStopLine) {
  Row(0x100, 8);
  Row(0x100, 7);  // the last row, no statement: the address's line
  {
    ELFWRAP_LOCK();
    ELFWRAP_State().StmtSrcLocs[0x100] = Loc(8);
  }
  Row(0x104, 7);
  Row(0x106, 9);
  EXPECT_EQ(ELFWRAP_GetLineRunAddrs(Loc(8), 0x100), (QList<U64>{0x100, 0x102}));
  EXPECT_EQ(ELFWRAP_GetSrcLocBlockAddrs(Loc(8)), (QList<U64>{0x100, 0x102}));
  EXPECT_EQ(ELFWRAP_GetSrcLocBlockAddrs(Loc(7)), (QList<U64>{0x104}));
  EXPECT_TRUE(CSrcLoc::HasOwnCode(Loc(7)));
  EXPECT_TRUE(CSrcLoc::HasOwnCode(Loc(8)));
  EXPECT_TRUE(ELFWRAP_IsLineInEffectAt(Loc(8), 0x100));
  EXPECT_FALSE(ELFWRAP_IsLineInEffectAt(Loc(7), 0x100));
}

// Code that ends at the top of the address space (its range ends at all ones, the last
// address) gives the runs, the next line and the line blocks of the same code 16 bytes
// lower: no walk goes on past the top at address 0.
TEST_F(CodeAnalysis, WalksOverCodeEndingAtTheTopEndThere) {
  struct CASE {
    U64 Base;
    U64 Size;  // of the code's range, which ends at all ones at the top
  };
  const CASE aCases[] = {{0xFFFFFFFFFFFFFFF0ull, 0xF}, {0xFFFFFFFFFFFFFFE0ull, 0x10}};
  for (const CASE& c : aCases) {
    ELFWRAP_Close();
    const U64 b = c.Base;
    g_CodeStart = b;
    g_CodeEnd = b + c.Size;
    g_ImageEnd = b + c.Size;
    // Line 5, then line 6 from b + 8 to the end.
    Row(b, 5);
    Row(b + 8, 6);
    EXPECT_EQ(ELFWRAP_GetLineRunAddrs(Loc(6), b + 8), (QList<U64>{b + 8, b + 0xA, b + 0xC, b + 0xE})) << std::hex << b;
    U64 Next = 0;
    EXPECT_EQ(ELFWRAP_FindNextLineAddr(b, &Next), 0) << std::hex << b;
    EXPECT_EQ(Next, b + 8);
    EXPECT_EQ(ELFWRAP_FindNextLineAddr(b + 8, &Next), -1) << std::hex << b;
    const CAddrRange Code{b, c.Size};
    EXPECT_EQ(ELFWRAP_GetLineBlocks(Code), (QAddrRanges{{b, 8}, {b + 8, c.Size - 8}})) << std::hex << b;
    EXPECT_EQ(ELFWRAP_GetLineRuns(Loc(6), Code), (QAddrRanges{{b + 8, c.Size - 8}})) << std::hex << b;
  }
}

TEST_F(CodeAnalysis, BlocksOfALine) {
  Row(0x100, 5);
  Row(0x102, 5);
  Row(0x104, 6);
  Row(0x200, 5);
  Row(0x202, 6);
  // 0x102 continues the first block; 0x200 starts a second one.
  EXPECT_EQ(ELFWRAP_GetSrcLocBlockAddrs(Loc(5)), (QList<U64>{0x100, 0x102, 0x200}));
  EXPECT_EQ(ELFWRAP_GetSrcLocFirstBlockAddrs(Loc(5)), (QList<U64>{0x100, 0x102}));

  // A block whose last address is data loses it; a one-address data block gives nothing.
  g_Data.insert(0x102);
  g_Data.insert(0x200);
  EXPECT_EQ(ELFWRAP_GetSrcLocBlockAddrs(Loc(5)), (QList<U64>{0x100}));
  EXPECT_TRUE(ELFWRAP_GetSrcLocBlockAddrs(Loc(9)).isEmpty());
}

TEST_F(CodeAnalysis, NextLineAddressAndRangesWithLineInformation) {
  g_Align = 1;
  Row(0x100, 5);
  Row(0x104, 5);
  Row(0x110, 6);
  U64 Next = 0;
  EXPECT_EQ(ELFWRAP_FindNextLineAddr(0x100, &Next), 0);
  EXPECT_EQ(Next, 0x110u);
  EXPECT_EQ(ELFWRAP_FindNextLineAddr(0x100, nullptr), -1);
  g_ImageEnd = 0x110;  // the next line lies beyond the program image
  EXPECT_EQ(ELFWRAP_FindNextLineAddr(0x100, &Next), -1);

  EXPECT_FALSE(ELFWRAP_RangeHasSrcInfo(CAddrRange{0xF6, 0xA}));  // the next mapped address 0x100 is its end
  EXPECT_TRUE(ELFWRAP_RangeHasSrcInfo(CAddrRange{0xF6, 0xB}));
  EXPECT_TRUE(ELFWRAP_RangeHasSrcInfo(CAddrRange{0x106, 0xA}));  // inside line 5's code up to 0x110
  EXPECT_TRUE(ELFWRAP_RangeHasSrcInfo(CAddrRange{0x100, 1}));
}

TEST_F(CodeAnalysis, CodePiecesStopAtALiteralPool) {
  Symbols({0x100, 0x130});
  Data(0x130, 0x140);
  EXPECT_EQ(ELFWRAP_SplitCodeRanges(CAddrRange{0x100, 0x40}), (QAddrRanges{{0x100, 0x30}}));
  EXPECT_EQ(ELFWRAP_ClassifyAddr(0x130), 1);
  EXPECT_EQ(ELFWRAP_SplitCodeRanges(CAddrRange{0x130, 0x10}), (QAddrRanges{}));
  // A range that starts in the last symbol's code keeps its piece to the end.
  Symbols({0x100, 0x130, 0x140});
  EXPECT_EQ(ELFWRAP_SplitCodeRanges(CAddrRange{0x140, 0x20}), (QAddrRanges{{0x140, 0x20}}));
  // Above the last symbol there is nothing to split by.
  EXPECT_EQ(ELFWRAP_SplitCodeRanges(CAddrRange{0x148, 0x20}), (QAddrRanges{{0x148, 0x20}}));
}

TEST_F(CodeAnalysis, OversizedRangesAreRefusedWithAWarning) {
  SymDbTest::LogCapture Log;
  Symbols({0x100});
  Row(0x100, 5);
  const CAddrRange Huge{0x100, ELFWRAP_MAX_ANALYSIS_SIZE + 1};
  EXPECT_EQ(ELFWRAP_SplitCodeRanges(Huge), (QAddrRanges{Huge}));
  EXPECT_TRUE(Log.Has(QStringLiteral("Size of symbol @ 100 exceeds limit for source line count analysis")));
  EXPECT_TRUE(ELFWRAP_GetLineBlocks(Huge).isEmpty());
  EXPECT_TRUE(Log.Has(QStringLiteral("Size of function @ 100 exceeds limit for source line count analysis")));
  EXPECT_TRUE(ELFWRAP_GetLineRuns(Loc(5), Huge).isEmpty());
  EXPECT_TRUE(Log.Has(QStringLiteral("Size of function @ 100 exceeds limit for instruction count analysis")));
}

TEST_F(CodeAnalysis, LineBlocksAndRunsOfAFunction) {
  // Line 5, line 6, line 5 again, then line 7; 0x104 has no row of its own.
  Row(0x100, 5);
  Row(0x108, 6);
  Row(0x10C, 5);
  Row(0x110, 7);
  const CAddrRange Func{0x100, 0x14};
  EXPECT_EQ(ELFWRAP_GetLineBlocks(Func), (QAddrRanges{{0x100, 0x10}, {0x108, 4}, {0x110, 4}}));
  EXPECT_EQ(ELFWRAP_GetLineRuns(Loc(5), Func), (QAddrRanges{{0x100, 8}, {0x10C, 4}}));
  EXPECT_EQ(ELFWRAP_GetLineBlocksOfRanges({CAddrRange{0x10C, 8}, CAddrRange{0x100, 8}}),
            (QAddrRanges{{0x100, 8}, {0x10C, 4}, {0x110, 4}}));
  // Every change of location starts a run of its own for an invalid line.
  EXPECT_EQ(ELFWRAP_GetLineRuns(CSrcLoc{}, Func).size(), 4);
}

TEST_F(CodeAnalysis, LineBlockQueriesAreCachedUntilTheCachesAreCleared) {
  Row(0x100, 5);
  Row(0x108, 6);
  const CAddrRange Func{0x100, 0x10};
  const U64 Walks = ELFWRAP_GetNumLineBlockWalks();
  EXPECT_EQ(ELFWRAP_QueryLineBlocks(Func).size(), 2);
  EXPECT_EQ(ELFWRAP_QueryLineBlocks(Func).size(), 2);
  EXPECT_EQ(ELFWRAP_CountLineBlocks(Func), 2u);
  EXPECT_EQ(ELFWRAP_GetNumLineBlockWalks(), Walks + 1);

  // Runs keep no count: counting another range walks it.
  const CAddrRange Other{0x100, 0x8};
  EXPECT_EQ(ELFWRAP_QueryLineRuns(Loc(5), Other).size(), 1);
  EXPECT_EQ(ELFWRAP_CountLineBlocks(Other), 1u);
  EXPECT_EQ(ELFWRAP_GetNumLineBlockWalks(), Walks + 3);
  EXPECT_EQ(ELFWRAP_CountLineBlocksOfRanges({Func, Other}), 3u);
  EXPECT_EQ(ELFWRAP_GetNumLineBlockWalks(), Walks + 4);

  ELFWRAP_ClearCaches();
  EXPECT_EQ(ELFWRAP_CountLineBlocks(Func), 2u);
  EXPECT_EQ(ELFWRAP_GetNumLineBlockWalks(), Walks + 5);
}

TEST_F(CodeAnalysis, PartsOfARangeThatAreNotCode) {
  Symbols({0x100, 0x120, 0x160});
  Data(0x100, 0x120);
  Data(0x160, 0x200);
  EXPECT_EQ(ELFWRAP_GetNonCodeSubRanges(CAddrRange{0x100, 0x100}), (QAddrRanges{{0x100, 0x20}, {0x160, 0xA0}}));
  EXPECT_EQ(ELFWRAP_GetNonCodeSubRanges(CAddrRange{0x120, 0x40}), QAddrRanges{});
  EXPECT_EQ(ELFWRAP_GetNonCodeSubRanges(CAddrRange{0x100, 0x10}), (QAddrRanges{{0x100, 0x10}}));
}

}  // namespace
