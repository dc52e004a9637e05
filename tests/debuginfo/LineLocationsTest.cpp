// The line map's tables by address built from the line records in stretches
// of units, each on a thread of its own, are the very tables that one pass
// over the records builds: where the units' code follows on, the stretches
// are joined; where a stretch's records depend on those before it (a unit
// below or inside another's code, a first row without a line of its own), the
// records from there on are taken again in one pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "debuginfo/ElfFile.h"
#include "debuginfo/LineAddrMap.h"
#include "debuginfo/LineAddrPairs.h"
#include "debuginfo/LineDecoders.h"
#include "debuginfo/LineLocations.h"
#include "debuginfo/LineProgram.h"
#include "debuginfo/SymbolDatabase.h"

namespace {

struct STRETCH_ROW {
  U64 Addr;
  U32 Line;
  U32 Path = 0;  // 0: the unit's own file, 1 and 2: headers that every unit includes
  bool End = false;
  bool Stmt = true;
  U32 Column = 0;
};
using STRETCH_UNIT = std::vector<STRETCH_ROW>;

// Unit u's rows as the reader appends them; unit 1's code may lie at 0.
std::unique_ptr<ELF_FILE> MakeStretchFile(const std::vector<STRETCH_UNIT>& Units) {
  auto f = std::make_unique<ELF_FILE>();
  for (U32 u = 0; u < Units.size(); ++u) {
    ELF_UNIT_LINE_TABLE t;
    t.Paths = {"unit" + std::to_string(u) + ".c", "common.h", "other.h"};
    for (const STRETCH_ROW& r : Units[u]) {
      t.PathRuns.Append(static_cast<U32>(t.Entries.size()), r.Path);
      t.Entries.push_back(ELF_MakeLineEntry(static_cast<U32>(r.Addr), {r.Line, r.Column}, r.End, r.Stmt, &t.Wide));
      t.Addresses.push_back(r.Addr);
    }
    ELF_AppendUnitLines(f.get(), t, u, 0x10 * u);
  }
  return f;
}

LINEMAP_INPUT StretchInput(const ELF_FILE& f, size_t NumUnits) {
  LINEMAP_INPUT In;
  In.UnitAtZero.assign(NumUnits, false);
  if (NumUnits > 1) In.UnitAtZero[1] = true;
  std::map<std::string, U32> Ids;  // one file for each text
  for (const std::string& p : f.LinePaths) In.FileOfPath.push_back(Ids.emplace(p, 10 + static_cast<U32>(Ids.size())).first->second);
  In.FileOfNoPath = 2;
  return In;
}

std::string LocText(const CSrcLoc& l) {
  return std::to_string(l.File) + ':' + std::to_string(l.Line) + ':' + std::to_string(l.Column);
}

template <typename SET>
std::string SortedText(const SET& s) {
  std::vector<std::string> Items;
  for (const auto& x : s) {
    std::ostringstream o;
    if constexpr (std::is_same_v<std::decay_t<decltype(x)>, U64>) {
      o << x;
    } else if constexpr (std::is_same_v<std::decay_t<decltype(x.second)>, CSrcLoc>) {
      o << x.first << '=' << LocText(x.second);
    } else {
      o << x.first << '=' << x.second;
    }
    Items.push_back(o.str());
  }
  std::sort(Items.begin(), Items.end());
  std::string Out;
  for (const std::string& i : Items) Out += i + ' ';
  return Out;
}

// Every table the build gives, the line addresses sealed from its pairs, in
// Pieces stretches; *pStretches: how many were joined.
std::string BuildTables(const std::vector<STRETCH_UNIT>& Units, U32 Pieces, U64 LowAddr, U32* pStretches = nullptr) {
  ELFWRAP_SetLineLocationStretches(Pieces);
  const std::unique_ptr<ELF_FILE> f = MakeStretchFile(Units);
  const LINEMAP_INPUT In = StretchInput(*f, Units.size());
  LINE_LOCATION_TABLES t = ELF_BuildLineLocations(f.get(), static_cast<U32>(f->Lines.size()), In, LowAddr);
  ELFWRAP_SetLineLocationStretches(0);
  if (pStretches) *pStretches = t.Stretches;
  std::ostringstream o;
  o << "locations " << t.Locs.NumKeys();
  for (const U64 a : t.Locs.Keys()) {
    o << ' ' << a << '=';
    for (const CSrcLoc& l : t.Locs.Values(a)) o << LocText(l) << ',';
  }
  o << "\nnon-statements " << SortedText(t.NonStmtAddrs) << "\nstatement lines " << SortedText(t.StmtSrcLocs)
    << "\nnon-statement lines " << SortedText(t.NonStmtLineAddrs) << "\nsecond rows " << SortedText(t.SecondRowAddrs)
    << "\nsequence ends " << SortedText(t.EndOnly) << "\nfile bounds " << SortedText(t.FileLow) << '/' << SortedText(t.FileHigh);
  CLineAddrMap<SRCLINE_KEY_HASH> Lines;
  t.Pairs->Seal(*f, In, Lines);
  o << "\nline addresses " << Lines.NumKeys();
  Lines.ForEach([&](U64 Key, U64 a) { o << ' ' << Key << '=' << a; });
  return o.str();
}

// One sequence of rows from Start, Step bytes apart, on lines from Line, ended Step on.
STRETCH_UNIT RowSequence(U64 Start, U32 Rows, U64 Step, U32 Line) {
  STRETCH_UNIT u;
  for (U32 i = 0; i < Rows; ++i) u.push_back({Start + i * Step, Line + i});
  u.push_back({Start + Rows * Step, Line + Rows, 0, true});
  return u;
}

// Units whose code follows on from address 0x1000, each ending where the next begins.
std::vector<STRETCH_UNIT> FollowingUnits(size_t n) {
  std::vector<STRETCH_UNIT> Units;
  for (size_t u = 0; u < n; ++u) Units.push_back(RowSequence(0x1000 + 0x40 * u, 8, 8, 10));
  return Units;
}

// Random units: sequences that mostly follow on, now and then below, inside
// or at the end of the code before, with rows that share addresses, rows
// without a line, of other files, not starting statements, and sequences of
// removed code (at 0 or a tombstone).
std::vector<STRETCH_UNIT> RandomStretchUnits(std::mt19937& Rng) {
  auto Pick = [&](U32 n) { return static_cast<U32>(Rng() % n); };
  std::vector<STRETCH_UNIT> Units(2 + Pick(6));
  U64 At = 0x1000;
  for (size_t u = 0; u < Units.size(); ++u) {
    const U32 Sequences = 1 + Pick(3);
    for (U32 s = 0; s < Sequences; ++s) {
      const U32 Where = Pick(10);
      if (Where == 0) At = At > 0x100 ? At - 0x20 * (1 + Pick(4)) : At;  // below the code before
      if (Where == 1) At = 0;                                          // removed code, or unit 1's
      if (Where == 2) At += 2 * (1 + Pick(8));                         // a gap
      U64 a = Where == 3 ? 0xFFFFFFFFull : At;
      const U32 Rows = Pick(8);  // none: the end alone
      for (U32 r = 0; r < Rows; ++r) {
        const U32 Line = Pick(6) == 0 ? 0 : 1 + Pick(30);
        Units[u].push_back({a, Line, Pick(2) == 0 ? 1 + Pick(2) : 0, false, Pick(5) != 0, Pick(3)});
        a += 2 * Pick(3);
      }
      // The end, now and then where the last row is; the next sequence now and then where
      // the end is.
      Units[u].push_back({a + 2 * Pick(2), Pick(2) * 7, Pick(2), true, true, 0});
      if (a != 0xFFFFFFFFull && Where != 1) At = std::max(At, a + 2 * Pick(2));
    }
  }
  return Units;
}

}  // namespace

TEST(LineLocations, StretchesOfFollowingUnitsAreJoined) {
  // Units that follow on are joined whatever their number; a unit starts at
  // the end of the one before it, which it takes over.
  const std::vector<STRETCH_UNIT> Units = FollowingUnits(6);
  const std::string One = BuildTables(Units, 1, 0);
  for (const U32 Pieces : {2u, 3u, 6u, 40u}) {
    U32 Stretches = 0;
    EXPECT_EQ(BuildTables(Units, Pieces, 0, &Stretches), One) << Pieces;
    EXPECT_EQ(Stretches, std::min(Pieces, 6u)) << Pieces;
  }
  EXPECT_NE(One.find("4160=13:10:0"), std::string::npos) << One;  // unit 1's first row, not unit 0's end
}

TEST(LineLocations, StretchesThatDependOnTheRecordsBeforeAreTakenAgain) {
  struct STRETCH_CASE {
    const char* What;
    std::vector<STRETCH_UNIT> Units;
    U32 Stretches;  // of 4
  };
  std::vector<STRETCH_CASE> Cases;
  auto Add = [&](const char* What, U32 Stretches, auto Change) {
    std::vector<STRETCH_UNIT> Units = FollowingUnits(4);
    Change(Units);
    Cases.push_back({What, Units, Stretches});
  };
  Add("a unit below the one before", 2, [](std::vector<STRETCH_UNIT>& u) { u[2] = RowSequence(0x800, 8, 8, 10); });
  Add("a unit inside the one before", 1, [](std::vector<STRETCH_UNIT>& u) { u[1] = RowSequence(0x1020, 8, 8, 10); });
  Add("a first row without a line, in the file of the row before", 2, [](std::vector<STRETCH_UNIT>& u) {
    u[2][0].Line = 0;
    u[2][0].Path = 1;
    u[1].back().Path = 1;
  });
  Add("a sequence that ends where its last row is, before the next unit", 1, [](std::vector<STRETCH_UNIT>& u) {
    u[0].back().Addr = u[0][u[0].size() - 2].Addr;
    u[1] = RowSequence(u[0].back().Addr, 8, 8, 10);
  });
  Add("a unit that starts with the end of an empty sequence", 2,
      [](std::vector<STRETCH_UNIT>& u) { u[2].insert(u[2].begin(), STRETCH_ROW{u[2][0].Addr, 5, 0, true}); });
  Add("a unit whose first row has a line where the row before has none", 4, [](std::vector<STRETCH_UNIT>& u) {
    u[0].back().Line = 0;
    u[1][0].Line = 3;
  });
  // A sequence at 0 first, and a shorter one after it (the units keep their number of rows).
  auto AtZeroFirst = [](STRETCH_UNIT& u) {
    const U64 Start = u[0].Addr;
    u = {STRETCH_ROW{0, 4}, STRETCH_ROW{4, 5}, STRETCH_ROW{8, 0, 0, true}};
    const STRETCH_UNIT Rest = RowSequence(Start, 5, 8, 10);
    u.insert(u.end(), Rest.begin(), Rest.end());
  };
  Add("removed code at 0 first", 4, [&](std::vector<STRETCH_UNIT>& u) { AtZeroFirst(u[2]); });
  Add("unit 1's own code at 0 first", 1, [&](std::vector<STRETCH_UNIT>& u) { AtZeroFirst(u[1]); });
  for (const STRETCH_CASE& c : Cases) {
    const std::string One = BuildTables(c.Units, 1, 0);
    U32 Stretches = 0;
    EXPECT_EQ(BuildTables(c.Units, 4, 0, &Stretches), One) << c.What;
    EXPECT_EQ(Stretches, c.Stretches) << c.What;
  }
}

TEST(LineLocations, RandomUnitsGiveTheTablesOfOnePass) {
  std::mt19937 Rng(20261226);
  U32 Joined = 0;  // stretches joined beyond the first, over all programs
  for (int Program = 0; Program < 400; ++Program) {
    const std::vector<STRETCH_UNIT> Units = RandomStretchUnits(Rng);
    const U64 LowAddr = Program % 5 == 0 ? 0x1010 : 0;
    const std::string One = BuildTables(Units, 1, LowAddr);
    for (const U32 Pieces : {2u, 3u, 8u}) {
      U32 Stretches = 0;
      ASSERT_EQ(BuildTables(Units, Pieces, LowAddr, &Stretches), One) << "program " << Program << " in " << Pieces;
      Joined += Stretches - 1;
    }
  }
  EXPECT_GT(Joined, 200u);
}

TEST(LineLocations, NoRecordsGiveEmptyTables) {
  for (const U32 Pieces : {1u, 4u}) {
    ELFWRAP_SetLineLocationStretches(Pieces);
    ELF_FILE Empty;
    for (const ELF_FILE* f : {static_cast<const ELF_FILE*>(nullptr), static_cast<const ELF_FILE*>(&Empty)}) {
      const LINE_LOCATION_TABLES t = ELF_BuildLineLocations(f, 0, LINEMAP_INPUT{}, 0);
      EXPECT_TRUE(t.Locs.IsEmpty());
      EXPECT_TRUE(t.EndOnly.empty() && t.FileLow.empty());
      EXPECT_NE(t.Pairs, nullptr);
    }
  }
  ELFWRAP_SetLineLocationStretches(0);
}
