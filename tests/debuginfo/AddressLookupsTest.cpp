// The quick answers at an address equal the full lookups at every address of
// the code of programs built at -O0 and -O2 (inlined copies, nested ones, C++
// with its library, an assembler start-up file): the function from the
// stretch table as the tree visit and the choice among the functions it finds
// give it, and the line as the line-table row among the address's locations
// (not a call line of an inlined copy that covers it).

#include <QDir>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

#include "SymDbTestSupport.h"
#include "debuginfo/FunctionStretches.h"
#include "debuginfo/Functions.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "support/TestSupport.h"

namespace AddrLookupTest {

QStringList Programs() {
  QStringList Out;
  for (const QFileInfo& f :
       QDir(TestSupport::ProgramsDir() + QStringLiteral("/user")).entryInfoList({"*.elf"}, QDir::Files, QDir::Name)) {
    Out << f.absoluteFilePath();
  }
  Out << TestSupport::ProgramPath("symdb", "cm3", "O2", 4) << TestSupport::ProgramPath("symdb", "rv32", "O2", 5)
      << TestSupport::ProgramPath("symdb", "cm0", "O0", 5) << TestSupport::ProgramPath("dwarfinfo", "cm3", "O2", 4);
  return Out;
}

// The lowest start and the highest inclusive end of the function intervals.
std::pair<U64, U64> CodeExtent() {
  const ELFWRAP_STATE& s = ELFWRAP_State();
  U64 Lo = ~0ull, Hi = 0;
  FUNCTREE_ForEach(s.FuncIntervalTree.get(), [&](const FUNC_INTERVAL& i) {
    Lo = std::min(Lo, i.Start);
    Hi = std::max(Hi, i.End);
  });
  return {Lo, Hi};
}

struct TALLY {
  size_t Addresses = 0, Inlined = 0, Lines = 0, Mismatches = 0;
};

bool SameLoc(const CSrcLoc& l, const CSrcLoc& r) {
  return l.File == r.File && l.Line == r.Line && l.Column == r.Column && l.Fourth == r.Fourth;
}

// Compares the two function answers and the line at every address from Lo to Hi.
void CompareWithTree(const QString& Path, U64 Lo, U64 Hi, TALLY& t) {
  for (U64 a = Lo; a <= Hi && t.Mismatches < 10; ++a) {
    const ELF_SYM_LIST l = ELFWRAP_FindFuncsAtAddr(a);
    for (const bool Outermost : {false, true}) {
      const ELF_SYM_HANDLE Want = ELFWRAP_PickFuncAtAddr(l.constData(), static_cast<size_t>(l.size()), Outermost);
      const ELF_SYM_HANDLE Got = ELFWRAP_GetFuncAtAddr(a, Outermost);
      if (Got != Want) {
        ++t.Mismatches;
        ADD_FAILURE() << Path.toStdString() << std::hex << " at 0x" << a << (Outermost ? " outermost" : " innermost")
                      << ": 0x" << Got << " instead of 0x" << Want;
      }
      if (!Outermost && Want && ELFWRAP_GetSymTag(Want) == DW_TAG_inlined_subroutine) ++t.Inlined;
    }
    const QList<CSrcLoc> Locs = ELFWRAP_GetAddrSrcLocs(a);
    const CSrcLoc Line = ELFWRAP_GetAddrSrcLoc(a);
    const U64 Mapped = ELFWRAP_State().AddrSrcLocs.Contains(a) ? a : ELFWRAP_GetPrevMappedAddr(a);
    const CSrcLoc Row = Locs.isEmpty() ? CSrcLoc{} : ELFWRAP_GetAddrFirstRecordedSrcLoc(Mapped);
    const bool IsAmongLocs =
        Locs.isEmpty() || std::any_of(Locs.begin(), Locs.end(), [&](const CSrcLoc& l) { return SameLoc(l, Line); });
    if (!SameLoc(Line, Row) || !IsAmongLocs) {
      ++t.Mismatches;
      ADD_FAILURE() << Path.toStdString() << std::hex << " at 0x" << a << ": line " << std::dec << Line.Line << " instead of "
                    << Row.Line;
    }
    t.Lines += Line.IsValid();
    ++t.Addresses;
  }
}

}  // namespace AddrLookupTest

TEST(AddressLookups, FunctionAndLineAsTheFullLookupsAtEveryAddressOfTheCode) {
  SymDbTest::LogCapture Log;
  AddrLookupTest::TALLY All;
  for (const QString& Path : AddrLookupTest::Programs()) {
    ASSERT_EQ(ELFWRAP_Open(Path), 0) << Path.toStdString();
    const auto [Lo, Hi] = AddrLookupTest::CodeExtent();
    ASSERT_LT(Lo, Hi) << Path.toStdString();
    // Past both ends too, where no function holds the address.
    AddrLookupTest::CompareWithTree(Path, Lo > 64 ? Lo - 64 : 0, Hi + 64, All);
    ELFWRAP_Close();
  }
  EXPECT_EQ(All.Mismatches, 0u);
  EXPECT_GT(All.Addresses, 50000u);
  EXPECT_GT(All.Inlined, 100u);
  EXPECT_GT(All.Lines, All.Addresses / 2);
}

// Functions laid over one another beyond any real nesting (corrupt ranges
// that each claim the whole code): the stretches they hold ask the tree, and
// every answer stays the tree's.
TEST(AddressLookups, ManyOverlappingFunctionsStillAnswerAsTheTree) {
  SymDbTest::LogCapture Log;
  const QString Path = TestSupport::ProgramPath("symdb", "cm3", "O2", 4);
  ASSERT_EQ(ELFWRAP_Open(Path), 0);
  auto [Lo, Hi] = AddrLookupTest::CodeExtent();
  {
    ELFWRAP_LOCK();
    ELFWRAP_STATE& s = ELFWRAP_State();
    std::vector<FUNC_INTERVAL> Real;
    FUNCTREE_ForEach(s.FuncIntervalTree.get(), [&](const FUNC_INTERVAL& i) { Real.push_back(i); });
    ASSERT_GT(Real.size(), 10u);
    std::vector<FUNC_INTERVAL> All = Real;
    for (int Copy = 0; Copy < 6; ++Copy) {
      for (const FUNC_INTERVAL& i : Real) All.push_back({Lo, Hi, i.Handle});
    }
    s.FuncIntervalTree = FUNCTREE_Build(All);
    s.FuncStretches = FUNC_STRETCHES{};
    s.FuncsAtAddr = {};
  }
  AddrLookupTest::TALLY t;
  AddrLookupTest::CompareWithTree(Path, Lo > 4 ? Lo - 4 : 0, Hi + 4, t);
  EXPECT_EQ(t.Mismatches, 0u);
  EXPECT_GT(t.Addresses, 100u);
  {
    ELFWRAP_LOCK();
    const FUNC_STRETCHES& Table = ELFWRAP_State().FuncStretches;
    EXPECT_TRUE(std::any_of(Table.Answers.begin(), Table.Answers.end(),
                            [](const FUNC_STRETCHES::ANSWER& a) { return a.Inner == ~0ull; }));
  }
  ELFWRAP_Close();
}
