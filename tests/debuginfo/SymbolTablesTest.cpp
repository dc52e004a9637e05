// The value types and containers under the symbol database: source
// locations, tables of several values per key, the function interval tree.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "debuginfo/AddrSymbols.h"
#include "debuginfo/Functions.h"
#include "debuginfo/NameIndex.h"
#include "debuginfo/OffsetMap.h"
#include "debuginfo/SrcLoc.h"
#include "debuginfo/SymbolDatabase.h"

TEST(SrcLoc, ValidityOrderHashAndSameLine) {
  EXPECT_FALSE((CSrcLoc{0xFFFFFFFFu, 3, 0, 0}).IsValid());
  EXPECT_FALSE((CSrcLoc{5, 0, 0, 0}).IsValid());
  EXPECT_TRUE((CSrcLoc{5, 1, 0, 0}).IsValid());
  QList<CSrcLoc> l{{1, 10, 0, 0}, {2, 9, 5, 0}, {1, 9, 7, 0}};
  std::sort(l.begin(), l.end());
  EXPECT_EQ(l[0].File, 2u);
  EXPECT_EQ(l[1].Column, 7u);
  EXPECT_EQ(l[2].Line, 10u);
  EXPECT_EQ(SRCLOC_Hash({0, 0, 0, 0}), 22103u);
  EXPECT_EQ(SRCLOC_Hash({1, 1, 0, 0}), 22135u);
  EXPECT_TRUE((CSrcLoc{7, 12, 0, 0}).IsSameLine({7, 12, 5, 9}));
  EXPECT_EQ(SRCLINE_Key({7, 12, 0, 0}), SRCLINE_Key({7, 12, 5, 0}));
}

TEST(SymbolTables, SeveralValuesPerKeyComeNewestFirst) {
  CMultiMap<U64, int> m;
  for (int i = 0; i < 100; ++i) m.Insert(static_cast<U64>(i % 3), i);
  const QList<int> v = m.Values(1);
  ASSERT_EQ(v.size(), 33);
  EXPECT_EQ(v.first(), 97);
  EXPECT_TRUE(std::is_sorted(v.rbegin(), v.rend()));
  EXPECT_EQ(m.Newest(2, -1), 98);
  EXPECT_EQ(m.Oldest(2, -1), 2);
  EXPECT_EQ(m.Newest(9, -1), -1);
  m.Remove(1, 97);
  EXPECT_EQ(m.Values(1).first(), 94);
  CMultiMap<std::string, int> Names;
  Names.Insert("ay", 1);
  Names.Insert("bX", 2);  // the same djb2 hash, another name
  EXPECT_EQ(Names.Values("ay"), QList<int>{1});
}

TEST(SymbolTables, MultiMapAgreesWithAPlainMapThroughInsertsErasesAndRemovals) {
  // Few keys, so that probe runs collide and erasing shifts other keys back.
  std::mt19937_64 Rng(5);
  CMultiMap<U64, int> m;
  std::map<U64, std::vector<int>> Ref;
  for (int Step = 0; Step < 20000; ++Step) {
    const U64 Key = Rng() % 300 * 1024;  // equal low bits
    const int Op = static_cast<int>(Rng() % 10);
    if (Op < 6) {
      m.Insert(Key, Step);
      Ref[Key].push_back(Step);
    } else if (Op < 8) {
      m.Erase(Key);
      Ref.erase(Key);
    } else if (auto It = Ref.find(Key); It != Ref.end()) {
      const int Value = It->second[Rng() % It->second.size()];
      m.Remove(Key, Value);
      It->second.erase(std::find(It->second.rbegin(), It->second.rend(), Value).base() - 1);
      if (It->second.empty()) Ref.erase(It);
    }
  }
  ASSERT_EQ(m.NumKeys(), Ref.size());
  for (U64 k = 0; k < 300; ++k) {
    const U64 Key = k * 1024;
    auto It = Ref.find(Key);
    QList<int> Want;
    if (It != Ref.end()) Want = QList<int>(It->second.rbegin(), It->second.rend());
    ASSERT_EQ(m.Values(Key), Want) << k;
    EXPECT_EQ(m.Contains(Key), It != Ref.end());
    EXPECT_EQ(m.Count(Key), Want.size());
    EXPECT_EQ(m.Oldest(Key, -1), Want.isEmpty() ? -1 : Want.last());
  }
  m.Clear();
  EXPECT_TRUE(m.IsEmpty());
  EXPECT_FALSE(m.Contains(0));
}

TEST(SymbolTables, FunctionTreeFindsWhatABruteForceScanFinds) {
  std::mt19937_64 Rng(11);
  std::vector<FUNC_INTERVAL> List;
  for (U64 i = 0; i < 3000; ++i) {
    const U64 Start = 0x8000 + Rng() % 0x40000;
    const U64 Size = 2 + Rng() % 0x400;
    List.push_back({Start, Start + Size - 2, i + 1});
  }
  // Deep nesting and the top of the address space.
  List.push_back({0x100, 0x100000, 9001});
  List.push_back({~0ull - 0x100, ~0ull - 2, 9002});
  const auto Tree = FUNCTREE_Build(List);
  for (int k = 0; k < 3000; ++k) {
    const U64 a = k < 10 ? ~0ull - k : 0xF0 + Rng() % 0x48000;
    std::vector<FUNC_INTERVAL> Got;
    FUNCTREE_Collect(Tree.get(), a, Got);
    std::vector<U64> G, W;
    for (const FUNC_INTERVAL& i : Got) G.push_back(i.Handle);
    for (const FUNC_INTERVAL& i : List)
      if (i.Start <= a && a <= i.End) W.push_back(i.Handle);
    std::sort(G.begin(), G.end());
    std::sort(W.begin(), W.end());
    ASSERT_EQ(G, W) << std::hex << a;
  }
  // A function at 0x1000 of 16 bytes holds 0x100E, not 0x100F.
  const auto One = FUNCTREE_Build({{0x1000, 0x100E, 1}});
  std::vector<FUNC_INTERVAL> Got;
  FUNCTREE_Collect(One.get(), 0x100E, Got);
  EXPECT_EQ(Got.size(), 1u);
  Got.clear();
  FUNCTREE_Collect(One.get(), 0x100F, Got);
  EXPECT_TRUE(Got.empty());
}

TEST(SymbolTables, AddressLocationsAgreeWithAPlainMapThroughInsertsErasesAndSeals) {
  // Addresses mostly ascending, as line tables give them, with runs below
  // the highest one, erased addresses entered again, locations that do not
  // pack (a fourth word) and seals in between, after which the address list
  // holds every address.
  std::mt19937_64 Rng(11);
  CAddrLocMap m;
  std::map<U64, std::vector<CSrcLoc>> Ref;
  U64 Top = 0;
  auto Check = [&](int Step) {
    ASSERT_EQ(m.NumKeys(), Ref.size()) << Step;
    for (U64 a = 0; a <= Top + 2; a += 2) {
      auto It = Ref.find(a);
      QList<CSrcLoc> Want;
      if (It != Ref.end()) Want = QList<CSrcLoc>(It->second.rbegin(), It->second.rend());
      const QList<CSrcLoc> Got = m.Values(a);
      ASSERT_EQ(Got.size(), Want.size()) << Step << " " << a;
      for (qsizetype i = 0; i < Got.size(); ++i) ASSERT_EQ(Got[i].Column, Want[i].Column) << Step << " " << a;
      ASSERT_EQ(m.Contains(a), !Want.isEmpty());
      ASSERT_EQ(m.Count(a), static_cast<size_t>(Want.size()));
      ASSERT_EQ(m.Oldest(a, CSrcLoc{}).Column, Want.isEmpty() ? 0u : Want.last().Column);
      ASSERT_EQ(m.Newest(a, CSrcLoc{}).Column, Want.isEmpty() ? 0u : Want.first().Column);
    }
  };
  auto CheckKeys = [&](int Step) {
    std::vector<U64> Want;
    for (const auto& kv : Ref) Want.push_back(kv.first);
    ASSERT_EQ(std::vector<U64>(m.Keys().begin(), m.Keys().end()), Want) << Step;
  };
  for (int Step = 1; Step <= 6000; ++Step) {
    const int Op = static_cast<int>(Rng() % 20);
    // Ascending or the address just entered, else any address up to the highest.
    const U64 a = Op < 12 ? Top + 2 * (Rng() % 3) : 2 * (Rng() % (Top / 2 + 1));
    if (Op == 16 || Op == 17) {
      m.Erase(a);
      Ref.erase(a);
    } else if (Op == 18 && Step % 7 == 0) {
      m.Seal();
      Check(Step);
      CheckKeys(Step);
    } else {
      const CSrcLoc l{1, 1, static_cast<U32>(Step), Op == 19 ? 1u : 0u};
      m.Insert(a, l);
      Ref[a].push_back(l);
      Top = std::max(Top, a);
    }
  }
  Check(0);
  m.Seal();
  Check(-1);
  CheckKeys(-1);
  m.Clear();
  EXPECT_TRUE(m.IsEmpty());
  EXPECT_FALSE(m.Contains(0));
}

// Also with the keys' upper halves (files) named up front, so that pairs wait
// packed: all of them fit, or from some pair on one does not (a file not
// named, a line too large to pack, an address above 32 bits).
TEST(SymbolTables, LineAddressesInBulkAndOneByOneAgreeWithAPlainMap) {
  const std::vector<U32> Files = {7, 0x80000001u, 0xDEADBEEFu, 0xFFFFFFFFu};
  enum { NOT_PACKED, ALL_FIT, OTHER_FILE, LARGE_LINE, WIDE_ADDRESS };
  for (int Case = NOT_PACKED; Case <= WIDE_ADDRESS; ++Case) {
    SCOPED_TRACE(Case);
    std::mt19937_64 Rng(13);
    CLineAddrMap<> m;
    std::map<U64, std::multiset<U64>> Ref;
    std::vector<U64> Asked;  // keys asked about one by one
    auto Check = [&] {
      ASSERT_EQ(m.NumKeys(), Ref.size());
      std::map<U64, std::multiset<U64>> All;
      m.ForEach([&](U64 k, U64 a) { All[k].insert(a); });
      ASSERT_EQ(All, Ref);
      for (const U64 k : Asked) {
        auto It = Ref.find(k);
        const QList<U64> Got = m.Values(k);
        ASSERT_EQ(std::multiset<U64>(Got.begin(), Got.end()), It == Ref.end() ? std::multiset<U64>{} : It->second) << k;
        ASSERT_EQ(m.Contains(k), It != Ref.end());
        ASSERT_EQ(m.Count(k), It == Ref.end() ? 0u : It->second.size());
      }
    };
    auto Key = [&](U64 Line) { return (static_cast<U64>(Files[Rng() % Files.size()]) << 32) | Line; };
    for (int Round = 0; Round < 3; ++Round) {
      if (Case != NOT_PACKED) m.ReserveValues(3000, Files);
      for (int i = 0; i < 3000; ++i) {
        U64 k = Key(Rng() % 500);
        U64 a = Rng() % 100000;
        if (i == 2000 && Case == OTHER_FILE) k = (U64{8} << 32) | 3;
        if (i == 2000 && Case == LARGE_LINE) k = (U64{7} << 32) | 0x40000000u;
        if (i == 2000 && Case == WIDE_ADDRESS) a = 0x100000000ull + 4;
        m.AddBulk(k, a);
        Ref[k].insert(a);
        if (i % 10 == 0) Asked.push_back(k);
      }
      m.Seal();
      Check();
      for (int i = 0; i < 300; ++i) {
        const U64 k = Key(Rng() % 600);
        const U64 a = Rng() % 100000;
        m.Insert(k, a);
        Ref[k].insert(a);
        Asked.push_back(k);
        Asked.push_back(k + 1);
      }
      Check();
    }
    m.Clear();
    EXPECT_TRUE(m.IsEmpty());
  }
}

TEST(SymbolTables, LineTablesKeepAddressesAbove32BitsAndWholeLocations) {
  // The tables keep 32-bit addresses in 4 bytes until a wider one comes, and
  // locations packed where they fit.
  constexpr U64 High = 0x100000000ull;
  const std::vector<CSrcLoc> Wide = {{2, 1u << 24, 0, 0}, {3, 5, 1u << 20, 0}, {0xDEADBEEF, 6, 1, 0}, {2, 7, 8, 0}};
  CAddrLocMap m;
  for (size_t k = 0; k < Wide.size(); ++k) m.Insert(0x10000 + 4 * k, Wide[k]);
  m.Insert(0x1000, CSrcLoc{1, 10, 0, 0});
  m.Insert(0x2000, CSrcLoc{1, 11, 0, 7});
  m.Insert(0x3000, CSrcLoc{1, 12, 0, 0});
  EXPECT_FALSE(m.Contains(High + 0x1000));
  m.Insert(High + 0x1000, CSrcLoc{1, 13, 0, 0});
  m.Insert(0x2000, CSrcLoc{1, 14, 0, 0});
  m.Insert(0x800, CSrcLoc{1, 9, 0, 5});
  m.Erase(0x3000);
  m.Insert(0x3000, CSrcLoc{1, 15, 0, 3});
  m.Insert(0x3000, CSrcLoc{1, 16, 0, 0});
  for (int Sealed = 0; Sealed < 2; ++Sealed) {
    EXPECT_EQ(m.NumKeys(), 5u + Wide.size());
    for (size_t k = 0; k < Wide.size(); ++k) {
      const CSrcLoc l = m.Oldest(0x10000 + 4 * k, CSrcLoc{});
      EXPECT_EQ(std::vector<U32>({l.File, l.Line, l.Column, l.Fourth}),
                std::vector<U32>({Wide[k].File, Wide[k].Line, Wide[k].Column, Wide[k].Fourth}))
          << k;
    }
    EXPECT_FALSE(m.Contains(0x1000 + High * 2));
    EXPECT_EQ(m.Oldest(High + 0x1000, CSrcLoc{}).Line, 13u);
    EXPECT_EQ(m.Oldest(0x1000, CSrcLoc{}).Line, 10u);
    const CSrcLoc Fourth = m.Oldest(0x2000, CSrcLoc{});
    EXPECT_EQ(Fourth.Line, 11u);
    EXPECT_EQ(Fourth.Fourth, 7u);
    EXPECT_EQ(m.Newest(0x2000, CSrcLoc{}).Line, 14u);
    EXPECT_EQ(m.Oldest(0x800, CSrcLoc{}).Fourth, 5u);
    EXPECT_EQ(m.Oldest(0x3000, CSrcLoc{}).Fourth, 3u);
    EXPECT_EQ(m.Newest(0x3000, CSrcLoc{}).Line, 16u);
    EXPECT_EQ(m.Count(0x3000), 2u);
    m.Seal();
    const std::vector<U64> Keys(m.Keys().begin(), m.Keys().end());
    EXPECT_EQ(Keys, (std::vector<U64>{0x800, 0x1000, 0x2000, 0x3000, 0x10000, 0x10004, 0x10008, 0x1000C, High + 0x1000}));
  }
  CLineAddrMap<> Lines;
  Lines.AddBulk(1, High + 4);
  Lines.AddBulk(1, 4);
  Lines.AddBulk(2, 8);
  Lines.Seal();
  const QList<U64> Got = Lines.Values(1);
  EXPECT_EQ(std::set<U64>(Got.begin(), Got.end()), (std::set<U64>{4, High + 4}));
  EXPECT_EQ(Lines.Values(2), QList<U64>{8});
}

// A map told the shape of its locations keeps those that fit in 4 bytes and
// the others aside: it answers as a map of 8-byte locations does, for
// locations that fit, lines, columns and files past the shape, a fourth word,
// addresses entered out of order, erased and entered again.
TEST(SymbolTables, LineLocationsPackedToTheirShapeAnswerAsUnpacked) {
  struct CASE {
    const char* Name;
    U32 MaxLine, MaxColumn;
    size_t NumFiles;
  };
  const CASE Cases[] = {
      {"all fit", 4000, 100, 40},
      {"lines past the shape", 300, 100, 40},
      {"columns past the shape", 4000, 20, 40},
      {"more files than slots", 4000, 100, 4},
      {"a shape too large for 4 bytes", 1u << 20, 1u << 9, 1u << 12},
  };
  for (const CASE& c : Cases) {
    SCOPED_TRACE(c.Name);
    std::mt19937_64 Rng(31);
    CAddrLocMap Shaped, Plain;
    Shaped.Reserve(1000, c.MaxLine, c.MaxColumn, c.NumFiles);
    Plain.Reserve(1000);
    std::vector<U64> Addrs;
    auto Both = [&](U64 a, const CSrcLoc& l) {
      Shaped.Insert(a, l);
      Plain.Insert(a, l);
      Addrs.push_back(a);
    };
    for (U64 a = 0x100; a < 0x100 + 4 * 3000; a += 4) {
      const CSrcLoc l{static_cast<U32>(0x1000 + Rng() % 40), 1 + static_cast<U32>(Rng() % 4000), static_cast<U32>(Rng() % 101),
                      Rng() % 500 == 0 ? 9u : 0u};
      if (a % 64 == 0 && Shaped.Contains(a - 32)) {
        Shaped.Erase(a - 32);
        Plain.Erase(a - 32);
      }
      Both(a, l);
      if (a % 200 == 0) Both(a, CSrcLoc{0x1000, 7, 3, 0});  // a later location of the address
      if (a % 300 == 0) Both(a / 3 + 1, l);                  // below the highest
    }
    for (int Sealed = 0; Sealed < 2; ++Sealed) {
      ASSERT_EQ(Shaped.NumKeys(), Plain.NumKeys());
      // Every word of every location, newest first.
      auto Words = [](const CAddrLocMap& m, U64 a) {
        std::vector<U32> w;
        m.ForEachValue(a, [&](const CSrcLoc& l) { w.insert(w.end(), {l.File, l.Line, l.Column, l.Fourth}); });
        return w;
      };
      for (const U64 a : Addrs) ASSERT_EQ(Words(Shaped, a), Words(Plain, a)) << a;
      Shaped.Seal();
      Plain.Seal();
      EXPECT_TRUE(std::equal(Shaped.Keys().begin(), Shaped.Keys().end(), Plain.Keys().begin(), Plain.Keys().end()));
    }
  }
}

// Sealing hands back the pages of the waiting pairs as it reads them: a
// program's worth of pairs, packed and not, comes out whole, each key with
// all of its addresses.
TEST(SymbolTables, LineAddressesSealedFromMillionsOfPairsAreAllKept) {
  const std::vector<U32> Files = {3, 9, 0x80000000u};
  for (const bool Packed : {true, false}) {
    SCOPED_TRACE(Packed);
    std::mt19937_64 Rng(17);
    CLineAddrMap<> m;
    constexpr size_t n = 700000;
    m.ReserveValues(n, Packed ? Files : std::vector<U32>{});
    std::vector<std::pair<U64, U64>> Want;
    Want.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      const U64 Key = (static_cast<U64>(Files[Rng() % Files.size()]) << 32) | (1 + Rng() % 40000);
      const U64 a = 0x8000000 + 2 * i;
      m.AddBulk(Key, a);
      Want.emplace_back(Key, a);
    }
    m.Seal();
    std::vector<std::pair<U64, U64>> Got;
    Got.reserve(n);
    m.ForEach([&](U64 Key, U64 a) { Got.emplace_back(Key, a); });
    std::sort(Want.begin(), Want.end());
    std::sort(Got.begin(), Got.end());
    ASSERT_EQ(Got.size(), Want.size());
    EXPECT_TRUE(Got == Want);
    const U64 Last = Want.back().first;
    size_t Count = 0;
    for (const auto& p : Want) Count += p.first == Last ? 1 : 0;
    EXPECT_EQ(m.Count(Last), Count);
  }
}

// Sealed from pairs handed over twice (counted, then placed) or, where the
// lines are spread too far, in bulk: the same keys with the same addresses,
// each key's in ascending order, as when the pairs wait and are sealed.
TEST(SymbolTables, LineAddressesSealedFromReplayedPairsEqualThoseSealedInBulk) {
  struct CASE {
    const char* Name;
    U32 Lines;      // lines are drawn from 1 to Lines
    U64 AddrSpan;   // addresses from Base up to Base + AddrSpan
    U64 Base;
  };
  const CASE Cases[] = {
      {"dense lines", 300, 50000, 0},
      {"lines spread far", 0x00FFFFFF, 50000, 0},
      {"few addresses, repeated", 40, 64, 0x1000},
      {"addresses above 32 bits", 300, 50000, 0xFFFFF000ull},
  };
  const std::vector<U32> Files = {2, 0x80000000u, 0xFFFFFFF0u};
  for (const CASE& c : Cases) {
    SCOPED_TRACE(c.Name);
    std::mt19937_64 Rng(29);
    std::vector<std::pair<U64, U64>> Pairs;
    std::map<U32, std::pair<U32, U32>> Lines;  // file -> least and greatest line
    for (int i = 0; i < 20000; ++i) {
      const U32 File = Files[Rng() % Files.size()];
      const U32 Line = 1 + static_cast<U32>(Rng() % c.Lines);
      Pairs.emplace_back((static_cast<U64>(File) << 32) | Line, c.Base + Rng() % c.AddrSpan);
      auto It = Lines.try_emplace(File, Line, Line).first;
      It->second = {std::min(It->second.first, Line), std::max(It->second.second, Line)};
    }
    std::vector<CLineAddrMap<>::KEY_SPAN> Spans;
    U64 MaxAddr = 0;
    for (const auto& [File, Range] : Lines) Spans.push_back({File, Range.first, Range.second});
    for (const auto& p : Pairs) MaxAddr = std::max(MaxAddr, p.second);
    CLineAddrMap<> Replayed, Bulk;
    int Calls = 0;
    int LastCalls = 0;
    Replayed.SealReplayed(Spans, Pairs.size(), MaxAddr, [&](auto Fn, bool IsLast) {
      ++Calls;
      LastCalls += IsLast ? 1 : 0;
      for (const auto& p : Pairs) Fn(p.first, p.second);
    });
    EXPECT_EQ(Calls, c.Lines > 1000 ? 1 : 2);
    EXPECT_EQ(LastCalls, 1);
    for (const auto& p : Pairs) Bulk.AddBulk(p.first, p.second);
    Bulk.Seal();
    std::vector<std::pair<U64, U64>> Got, Want;
    Replayed.ForEach([&](U64 k, U64 a) { Got.emplace_back(k, a); });
    Bulk.ForEach([&](U64 k, U64 a) { Want.emplace_back(k, a); });
    ASSERT_EQ(Got.size(), Pairs.size());
    EXPECT_TRUE(Got == Want);
    EXPECT_EQ(Replayed.NumKeys(), Bulk.NumKeys());
    const U64 k = Pairs[77].first;
    EXPECT_EQ(Replayed.Values(k), Bulk.Values(k));
  }
}

// A table reserved for far more records than came is shrunk to them: every
// record is still found where it was, and records are added as before.
TEST(SymbolTables, OffsetTableFittedToItsRecordsFindsEachOne) {
  struct RECORD {
    U64 Value;
  };
  COffsetMap<RECORD> m;
  m.Reserve(1000000);
  std::vector<std::pair<U64, RECORD*>> Made;
  for (U64 Offset = 11; Offset < 3000000; Offset += 13 + Offset % 7) {
    RECORD* r = m.FindOrAdd(Offset);
    ASSERT_NE(r, nullptr);
    r->Value = Offset * 3;
    Made.emplace_back(Offset, r);
  }
  m.Fit();
  EXPECT_EQ(m.Size(), Made.size());
  for (const auto& [Offset, r] : Made) {
    ASSERT_EQ(m.Find(Offset), r) << Offset;
    ASSERT_EQ(r->Value, Offset * 3);
    ASSERT_EQ(m.Find(Offset + 1), nullptr) << Offset;
  }
  for (U64 Offset = 3000001; Offset < 3400000; Offset += 5) m.FindOrAdd(Offset)->Value = Offset;
  for (const auto& [Offset, r] : Made) ASSERT_EQ(m.Find(Offset), r) << Offset;
  EXPECT_EQ(m.Find(3000006)->Value, 3000006u);
  EXPECT_EQ(m.Size(), Made.size() + 80000);
}

namespace {

// Names of made-up symbols for the name index: symbol h has the name
// g_aNames[h - 1] and, when set, the second name g_aSecondNames[h - 1].
std::vector<std::string> g_aNames, g_aSecondNames;

std::string_view TestNameKey(ELF_SYM_HANDLE h, int Kind, std::string& Buf) {
  const std::vector<std::string>& a = Kind ? g_aSecondNames : g_aNames;
  if (h == 0 || h > a.size()) return {};
  Buf = a[h - 1];  // answered through the buffer, as a changing text would be
  return Buf;
}

}  // namespace

// The index answers what a table of every name's symbols answers, in the
// list's order (a symbol's second name first), with the hash it is given:
// the usual one, one where many names share a hash, and one for all names.
TEST(SymbolTables, NameIndexAnswersEachNamesSymbolsInListOrder) {
  g_aNames.clear();
  g_aSecondNames.clear();
  ELF_SYM_LIST List;
  for (int i = 0; i < 5000; ++i) {
    g_aNames.push_back("name_" + std::to_string(i % 2000));
    g_aSecondNames.push_back(i % 7 == 0 ? "file_" + std::to_string(i % 50) : std::string());
    List.append(static_cast<ELF_SYM_HANDLE>(i + 1));
  }
  g_aNames[20] = std::string(200000, 'x');
  g_aNames[21] = "";                        // left out
  g_aNames[22] = std::string("na\0me", 5);  // left out
  g_aSecondNames[23] = "name_7";            // a second name that is another symbol's name
  List.insert(100, 0);                      // null symbols are left out
  List.append(List[5]);                     // a symbol listed twice is found twice
  std::map<std::string, QList<ELF_SYM_HANDLE>> Ref;
  for (ELF_SYM_HANDLE h : List) {
    if (h == 0) continue;
    for (const std::string* p : {&g_aSecondNames[h - 1], &g_aNames[h - 1]}) {
      if (!p->empty() && p->find('\0') == std::string::npos) Ref[*p].append(h);
    }
  }
  const CNameIndex::HASH_FUNC aHashes[] = {nullptr, [](std::string_view t) { return static_cast<U32>(t.size() % 5) << 20; },
                                           [](std::string_view) { return 0u; }};
  for (CNameIndex::HASH_FUNC pfHash : aHashes) {
    CNameIndex Index = pfHash ? CNameIndex(pfHash) : CNameIndex();
    ELF_SYM_LIST Source = List;
    Index.Build(Source, TestNameKey);
    // The caller's list changes afterwards: the index answers the symbols it was built from.
    Source.fill(1);
    Source.append(2);
    EXPECT_EQ(Index.NumKeys(), Ref.size());
    size_t NumValues = 0;
    for (const auto& [Name, Handles] : Ref) {
      EXPECT_EQ(Index.Values(Name), Handles) << Name.substr(0, 20);
      NumValues += static_cast<size_t>(Handles.size());
    }
    EXPECT_EQ(Index.NumValues(), NumValues);
    EXPECT_EQ(Index.Values("name_7"), (QList<ELF_SYM_HANDLE>{8, 24, 2008, 4008}));
    for (const char* s : {"", "name_", "name_2000", "file_", "x"}) EXPECT_TRUE(Index.Values(s).isEmpty()) << s;
    EXPECT_TRUE(Index.Values(std::string_view("name_7\0x", 8)).isEmpty());
    EXPECT_TRUE(Index.Values(std::string_view("na\0me", 5)).isEmpty());
    Index.Clear();
    EXPECT_TRUE(Index.IsEmpty());
    EXPECT_TRUE(Index.Values("name_7").isEmpty());
  }
}

// The order of a run of the list by the symbols' own names: ASCII letters without regard to
// case, equal names in the list's order and sharing a place, a symbol without a name first;
// the symbols before and after the run and their names count for nothing. A name with a
// byte above 127 gives no order (its characters would decide).
TEST(SymbolTables, NameOrderSortsARunsNamesWithoutRegardToCase) {
  g_aNames = {"zz_before", "beta", "Alpha", "alpha_2", "", "ALPHA", "_x", "Zeta", "beta", "aa_after"};
  g_aSecondNames.assign(g_aNames.size(), std::string());
  g_aSecondNames[1] = "zzz_second";  // a second name, as a unit's file name: not its own name
  ELF_SYM_LIST List;
  for (size_t i = 0; i < g_aNames.size(); ++i) List.append(static_cast<ELF_SYM_HANDLE>(i + 1));
  const CNameIndex Index;
  const NAME_ORDER Order = CNameIndex::OrderNames(Index.Collect(List, TestNameKey), 1, 8);
  // The run's places: 0 "beta", 1 "Alpha", 2 "alpha_2", 3 "", 4 "ALPHA", 5 "_x", 6 "Zeta", 7 "beta".
  EXPECT_EQ(Order.Order, (std::vector<U32>{3, 5, 1, 4, 2, 0, 7, 6}));
  EXPECT_EQ(Order.Ranks, (std::vector<U32>{4, 2, 3, 0, 2, 1, 5, 4}));
  // The index built from the same names tells where each name of the run lies among its
  // texts; the symbol without a name has none.
  {
    CNameIndex Built;
    CNameIndex::NAMES Names = Index.Collect(List, TestNameKey);
    NAME_ORDER WithTexts = CNameIndex::OrderNames(Names, 1, 8);
    Built.Build(std::move(Names), &WithTexts, 1);
    ASSERT_EQ(WithTexts.NameTexts.size(), 8u);
    for (size_t p = 0; p < 8; ++p) {
      if (g_aNames[p + 1].empty()) {
        EXPECT_EQ(WithTexts.NameTexts[p], NAME_ORDER::kNoText);
      } else {
        EXPECT_EQ(Built.TextAt(WithTexts.NameTexts[p]), g_aNames[p + 1]) << p;
      }
    }
    EXPECT_EQ(Built.Values("beta").size(), 2);
  }
  g_aNames[7] = "Z\xc3\xa9ta";
  EXPECT_TRUE(CNameIndex::OrderNames(Index.Collect(List, TestNameKey), 1, 8).Order.empty());
  // Outside the run it does not matter.
  g_aNames[7] = "Zeta";
  g_aNames[9] = "\xc3\xa9";
  EXPECT_EQ(CNameIndex::OrderNames(Index.Collect(List, TestNameKey), 1, 8).Order.size(), 8u);
}

// The symbols at each address answer as the multi-map that the open filled before: newest
// first (the later in the list first), and where the newest is no function but an older
// one is, the first such function once more in front of them all.
TEST(SymbolTables, SymbolsAtAnAddressComeAsAMultiMapGivesThemWithAFunctionFirst) {
  std::mt19937_64 Rng(11);
  std::vector<U64> Addrs;
  ELF_SYM_LIST List;
  for (int i = 0; i < 5000; ++i) {
    Addrs.push_back(i % 97 == 0 ? ~0ull : 0x1000 + Rng() % 800 * 4);  // a few without an address
    List.append(static_cast<ELF_SYM_HANDLE>(100 + i));
  }
  // Functions: the handles divisible by 3.
  const auto IsFunction = [](ELF_SYM_HANDLE h) { return h % 3 == 0; };
  CMultiMap<U64, ELF_SYM_HANDLE> Ref;
  for (size_t i = 0; i < Addrs.size(); ++i) {
    if (Addrs[i] != ~0ull) Ref.Insert(Addrs[i], List[static_cast<qsizetype>(i)]);
  }
  std::set<U64> Distinct;
  for (U64 a : Addrs) {
    if (a != ~0ull) Distinct.insert(a);
  }
  for (U64 a : Distinct) {
    const ELF_SYM_LIST l = Ref.Values(a);
    if (l.size() < 2 || IsFunction(l.first())) continue;
    for (ELF_SYM_HANDLE h : l) {
      if (IsFunction(h)) {
        Ref.Insert(a, h);
        break;
      }
    }
  }
  CAddrSymbols Index;
  std::vector<U64> Keys;
  ELF_SYM_LIST Source = List;
  Index.Build(Addrs, Source, &Keys, [](ELF_SYM_HANDLE h) { return h % 3 == 0; });
  // The caller's list changes afterwards: the index answers the symbols it was built from.
  Source.fill(3);
  Source.removeLast();
  EXPECT_EQ(Keys, std::vector<U64>(Distinct.begin(), Distinct.end()));
  int Fronted = 0;
  for (size_t k = 0; k < Keys.size(); ++k) {
    const ELF_SYM_LIST Want = Ref.Values(Keys[k]);
    EXPECT_EQ(Index.ValuesAt(k), Want) << Keys[k];
    Fronted += Want.size() > 1 && Want.count(Want.first()) == 2 ? 1 : 0;
  }
  EXPECT_GT(Fronted, 10);
  EXPECT_TRUE(Index.ValuesAt(Keys.size()).isEmpty());
  Index.Build({}, {}, &Keys, [](ELF_SYM_HANDLE) { return true; });
  EXPECT_TRUE(Index.IsEmpty());
  EXPECT_TRUE(Keys.empty());
}
