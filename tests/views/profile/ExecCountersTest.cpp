// The execution-counter store: counters per halfword in 32-bit and 64-bit sets, runs
// across page borders, merging, the registry of at most eight sets with their totals,
// and the snapshot section written and read back through a compressed stream, with
// sections that end early, claim more counters than they hold or leave the address
// space; and the code analysis's instruction counts over the callstack program,
// cached by their exact ranges and emptied with the caches.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <vector>

#include "base/CompressedStreamFile.h"
#include "base/PagedArray.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolAddresses.h"
#include "support/TestSupport.h"
#include "target/CodeAnalysisHooks.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "views/profile/CodeAnalysis.h"
#include "views/profile/ExecCounters.h"

namespace {

// Sets made by a test, deleted again at its end.
class ExecCounters : public ::testing::Test {
protected:
  void TearDown() override {
    for (EXECCNT_SET s : Sets) EXECCNT_DeleteSet(s);
    CORE_FreeProgramImage();
  }
  EXECCNT_SET Make(U32 AddrSize) {
    EXECCNT_SET s = EXECCNT_CreateSet(AddrSize);
    if (s) Sets.push_back(s);
    return s;
  }
  void Forget(EXECCNT_SET s) { Sets.erase(std::remove(Sets.begin(), Sets.end(), s), Sets.end()); }
  void Drop(EXECCNT_SET s) {
    Forget(s);
    EXECCNT_DeleteSet(s);
  }
  // A stream file of raw bytes, written little-endian by the helpers below.
  CSTREAM_HANDLE OpenWith(const std::vector<U8>& Bytes) {
    const QByteArray Path = Dir.filePath(QStringLiteral("raw.bin")).toLocal8Bit();
    CSTREAM_HANDLE w = CSTREAM_Open(Path.constData(), CSTREAM_FLAGS_WRITE_NEW);
    EXPECT_NE(w, nullptr);
    EXPECT_EQ(CSTREAM_Write(CSTREAM_GetSlot(w), Bytes.data(), static_cast<U32>(Bytes.size())), 0);
    CSTREAM_Close(w);
    return CSTREAM_Open(Path.constData(), CSTREAM_FLAGS_READ);
  }
  static void Put64(std::vector<U8>& b, U64 v) {
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<U8>(v >> (8 * i)));
  }
  static void Put32(std::vector<U8>& b, U32 v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<U8>(v >> (8 * i)));
  }
  static std::vector<U8> Header(U64 Total, U32 NumRuns) {
    std::vector<U8> b;
    Put64(b, EXECCNT_SECTION_TAG);
    Put64(b, 12 + 80ull * NumRuns);
    Put64(b, Total);
    Put32(b, NumRuns);
    return b;
  }

  std::vector<EXECCNT_SET> Sets;
  QTemporaryDir Dir;
};

}  // namespace

TEST_F(ExecCounters, CountersPerHalfwordInBothAddressSizes) {
  for (const U32 AddrSize : {4u, 8u}) {
    EXECCNT_SET s = Make(AddrSize);
    ASSERT_NE(s, nullptr);
    const U64 a = 0x08000100;
    EXPECT_EQ(EXECCNT_GetCount(s, a), 0u);
    EXECCNT_IncCount(s, a);
    EXPECT_EQ(EXECCNT_GetCount(s, a), 1u);
    EXECCNT_AddCount(s, a + 1, 4);  // the odd address shares the halfword's counter
    EXPECT_EQ(EXECCNT_GetCount(s, a), 5u);
    EXPECT_EQ(EXECCNT_GetCount(s, a + 2), 0u);
    // Above 4 GB a 32-bit set counts by the low 32 bits; a 64-bit set apart.
    EXECCNT_SetCount(s, 0x100000000ull + a, 9);
    EXPECT_EQ(EXECCNT_GetCount(s, a), AddrSize == 4 ? 9u : 5u) << AddrSize;
  }
}

TEST_F(ExecCounters, RunsCrossPageBordersAndMergeAllocatesPages) {
  EXECCNT_SET s = Make(4);
  const U64 Border = 0x00300000;  // 1 MB pages
  const std::vector<U64> In = {1, 2, 3, 4};
  EXECCNT_WriteCounts(s, Border - 2, In.size(), In.data());
  std::vector<U64> Out(6, 99);
  EXECCNT_ReadCounts(s, Border - 4, Out.size(), Out.data());
  EXPECT_EQ(Out, (std::vector<U64>{0, 1, 2, 3, 4, 0}));
  EXECCNT_SET d = Make(4);
  EXECCNT_SetCount(d, Border, 10);
  EXECCNT_MergeSet(d, s);
  EXPECT_EQ(EXECCNT_GetCount(d, Border - 2), 1u);  // a page the destination had not
  EXPECT_EQ(EXECCNT_GetCount(d, Border), 12u);
  EXECCNT_MergeSet(d, nullptr);
  EXPECT_EQ(EXECCNT_GetCount(d, Border), 12u);
}

TEST_F(ExecCounters, WideSetsLiveInPagedArraySlots) {
  const int SlotsBefore = PAGEDARR_GetNumSlotsInUse();
  EXECCNT_SET s = Make(8);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(EXECCNT_IsSparse(s));
  EXPECT_FALSE(EXECCNT_IsSparse(Make(4)));
  EXPECT_EQ(PAGEDARR_GetNumSlotsInUse(), SlotsBefore + 1);
  PAGED_ARRAY* pArray = PAGEDARR_GetSlot(PAGEDARR_GetLastTakenSlot());
  ASSERT_NE(pArray, nullptr);
  EXPECT_EQ(pArray->Range, 0x8000000000000000ull);
  EXPECT_EQ(pArray->ItemsPerPage, 0x200000u);
  EXPECT_EQ(pArray->ItemSize, 8u);
  EXPECT_EQ(pArray->OwnsItems, 0);

  // A page holds 2,097,152 counters (4 MB of addresses); a run across a border, high up.
  const U64 Border = 0xC000000000000000ull + 0x400000ull * 3;
  const std::vector<U64> In = {1, 2, 3, 4};
  EXPECT_TRUE(EXECCNT_IsEmpty(s));
  EXECCNT_WriteCounts(s, Border - 4, In.size(), In.data());
  EXPECT_FALSE(EXECCNT_IsEmpty(s));
  EXPECT_EQ(pArray->NumWritten, 4u);
  std::vector<U64> Out(6, 99);
  EXECCNT_ReadCounts(s, Border - 6, Out.size(), Out.data());
  EXPECT_EQ(Out, (std::vector<U64>{0, 1, 2, 3, 4, 0}));
  // A read that starts on a page never written still reads the written page behind it.
  EXECCNT_SetCount(s, Border + 0x400000ull * 2, 7);
  std::vector<U64> Far(0x200001, 99);
  EXECCNT_ReadCounts(s, Border + 0x400000ull, Far.size(), Far.data());
  EXPECT_EQ(Far.front(), 0u);
  EXPECT_EQ(Far[0x1FFFFF], 0u);
  EXPECT_EQ(Far.back(), 7u);
  EXPECT_EQ(EXECCNT_GetCount(s, Border + 0x400000ull * 2 + 1), 7u);
  EXECCNT_IncCount(s, 0xFFFFFFFFFFFFFFF0ull);
  EXECCNT_AddCount(s, 0xFFFFFFFFFFFFFFF1ull, 2);
  EXPECT_EQ(EXECCNT_GetCount(s, 0xFFFFFFFFFFFFFFF0ull), 3u);
  EXPECT_EQ(EXECCNT_GetCount(s, 0x7FFFFFFFFFFFFFF0ull), 0u);  // no aliasing below

  // Merging between the two kinds of set, both ways.
  EXECCNT_SET Flat = Make(4);
  EXECCNT_SetCount(Flat, 0x2000, 5);
  EXECCNT_MergeSet(s, Flat);
  EXPECT_EQ(EXECCNT_GetCount(s, 0x2000), 5u);
  EXECCNT_SET Wide = Make(8);
  EXECCNT_SetCount(Wide, 0x2000, 1);
  EXECCNT_SetCount(Wide, 0x100002000ull, 100);  // outside the flat set's space: dropped
  EXECCNT_MergeSet(Flat, Wide);
  EXPECT_EQ(EXECCNT_GetCount(Flat, 0x2000), 6u);
  EXECCNT_MergeSet(Wide, s);
  EXPECT_EQ(EXECCNT_GetCount(Wide, 0x2000), 6u);
  EXPECT_EQ(EXECCNT_GetCount(Wide, Border - 2), 2u);
  EXPECT_EQ(EXECCNT_GetCount(Wide, 0xFFFFFFFFFFFFFFF0ull), 3u);

  // Clearing keeps the slot; deleting gives it back.
  EXECCNT_Clear(s);
  EXPECT_EQ(EXECCNT_GetCount(s, Border), 0u);
  EXPECT_EQ(pArray->NumWritten, 0u);
  EXPECT_EQ(pArray->Range, 0x8000000000000000ull);
  Drop(s);
  Drop(Wide);
  EXPECT_EQ(pArray->Range, 0u);
  EXPECT_EQ(PAGEDARR_GetNumSlotsInUse(), SlotsBefore);

  // With every slot taken by other stores a wide set cannot be made and is not registered.
  std::vector<U8> Taken;
  for (U8 t; (t = PAGEDARR_TakeSlot(100, 8, 8, 0)) != PAGEDARR_NO_SLOT;) Taken.push_back(t);
  const int Sets = EXECCNT_GetNumSets();
  EXPECT_EQ(Make(8), nullptr);
  EXPECT_EQ(EXECCNT_GetNumSets(), Sets);
  EXPECT_EQ(PAGEDARR_GetLastTakenSlot(), PAGEDARR_NO_SLOT);
  for (U8 t : Taken) PAGEDARR_FreeSlot(t);
}

TEST_F(ExecCounters, TheRegistryHoldsEightSetsAndKeepsTotalsWithTheirSets) {
  const int Before = EXECCNT_GetNumSets();
  std::vector<EXECCNT_SET> Made;
  while (EXECCNT_GetNumSets() < EXECCNT_MAX_SETS) Made.push_back(Make(4));
  EXPECT_EQ(Make(4), nullptr);  // the ninth
  ASSERT_GE(Made.size(), 3u);
  for (size_t i = 0; i < Made.size(); ++i) EXECCNT_SetTotal(Made[i], 100 + i);
  EXECCNT_DeleteSet(Made[1]);
  Forget(Made[1]);
  EXPECT_EQ(EXECCNT_GetNumSets(), EXECCNT_MAX_SETS - 1);
  EXPECT_EQ(EXECCNT_GetTotal(Made[0]), 100u);
  EXPECT_EQ(EXECCNT_GetTotal(Made[2]), 102u);
  EXPECT_EQ(EXECCNT_GetSet(Before + 1), Made[2]);
}

TEST_F(ExecCounters, TheSnapshotSectionComesBackAndBadSectionsFail) {
  // Two segments: 5 bytes (two counters) and 1 byte (a run of none).
  static const U8 s_aBytes[8] = {};
  const CORE_IMAGE_SEGMENT aSegs[2] = {{0x1000, 0x1000, 5, 0, 1, s_aBytes}, {0x2000, 0x2000, 1, 0, 1, s_aBytes}};
  ASSERT_EQ(CORE_InitProgramImage(2, aSegs), 0);
  EXECCNT_SET s = Make(4);
  EXECCNT_SetCount(s, 0x1000, 7);
  EXECCNT_SetCount(s, 0x1002, 8);
  EXECCNT_SetCount(s, 0x1004, 9);  // the odd last byte has no counter of its own
  EXECCNT_SetTotal(s, 24);
  const QByteArray Path = Dir.filePath(QStringLiteral("section.bin")).toLocal8Bit();
  CSTREAM_HANDLE w = CSTREAM_Open(Path.constData(), CSTREAM_FLAGS_WRITE_NEW);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(EXECCNT_SaveAll(s, w), 0);
  // A run of no counters still carries its start address: more runs may follow it.
  EXECCNT_SET Other = Make(4);
  EXECCNT_SetCount(Other, 0x1002, 5);
  ASSERT_EQ(EXECCNT_SaveAll(Other, w), 0);
  CSTREAM_Close(w);

  CSTREAM_HANDLE r = CSTREAM_Open(Path.constData(), CSTREAM_FLAGS_READ);
  ASSERT_NE(r, nullptr);
  EXECCNT_SET l = Make(4);
  ASSERT_EQ(EXECCNT_LoadAll(l, r), 0);
  EXPECT_EQ(EXECCNT_GetCount(l, 0x1000), 7u);
  EXPECT_EQ(EXECCNT_GetCount(l, 0x1002), 8u);
  EXPECT_EQ(EXECCNT_GetCount(l, 0x1004), 0u);
  EXPECT_EQ(EXECCNT_GetTotal(l), 24u);
  EXECCNT_SET l2 = Make(4);
  ASSERT_EQ(EXECCNT_LoadAll(l2, r), 0);  // the second section right behind the first
  EXPECT_EQ(EXECCNT_GetCount(l2, 0x1002), 5u);
  CSTREAM_Close(r);
  for (EXECCNT_SET x : {s, Other, l, l2}) Drop(x);  // the registry holds eight sets at most

  // A run of no counters before a run with counters.
  std::vector<U8> b = Header(3, 2);
  Put64(b, 0);
  Put64(b, 0x2000);
  Put64(b, 1);
  Put64(b, 0x3000);
  Put64(b, 42);
  r = OpenWith(b);
  EXECCNT_SET l3 = Make(4);
  ASSERT_NE(l3, nullptr);
  ASSERT_EQ(EXECCNT_LoadAll(l3, r), 0);
  EXPECT_EQ(EXECCNT_GetCount(l3, 0x3000), 42u);
  CSTREAM_Close(r);

  struct BAD {
    const char* sWhat;
    U32 NumRuns;
    U64 n;
    U64 Start;
  };
  const BAD aBad[] = {
      {"more counters than the stream holds", 1, 1000000000000ull, 0x1000},
      {"a run past the end of the 32-bit space", 1, 3, 0xFFFFFFFCull},
      {"more runs than the stream holds", 100000000, 1, 0x1000},
  };
  for (const BAD& x : aBad) {
    std::vector<U8> Bad = Header(1, x.NumRuns);
    Put64(Bad, x.n);
    Put64(Bad, x.Start);
    for (int i = 0; i < 3; ++i) Put64(Bad, 1);
    r = OpenWith(Bad);
    EXECCNT_SET t = Make(4);
    EXPECT_EQ(EXECCNT_LoadAll(t, r), -1) << x.sWhat;
    CSTREAM_Close(r);
    Drop(t);
  }

  // Another section's tag: not -1 and nothing consumed.
  std::vector<U8> Foreign;
  Put64(Foreign, 0x1234567812345678ull);
  Put64(Foreign, 0);
  r = OpenWith(Foreign);
  EXECCNT_SET t = Make(4);
  const int Result = EXECCNT_LoadAll(t, r);
  EXPECT_NE(Result, 0);
  EXPECT_NE(Result, -1);
  U8 aTag[8] = {};
  EXPECT_EQ(CSTREAM_Read(r, aTag, 8), 0);
  EXPECT_EQ(aTag[0], 0x78);
  CSTREAM_Close(r);
}

TEST_F(ExecCounters, InstructionCountsAreCachedByTheirExactRanges) {
  CORE_InstallProgramImageProvider();
  CORE_InstallCodeAnalysisHooks();
  COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
  ASSERT_EQ(ELFWRAP_Open(TestSupport::ProgramPath("callstack", "cm3", "O0", 5)), 0);
  ASSERT_EQ(COREHOST_Init(0x030000FF), 0);
  CORE_AnalyzeProgram();
  ANALYSIS_ClearCaches();
  const auto Direct = [](U64 Start, U64 End) {
    U64 n = 0;
    for (U64 a = Start & ~1ull; a < End; a += 2) n += CORE_IsInstAddress(a) ? 1 : 0;
    return n;
  };
  const U64 Main = ELFWRAP_ResolveLocationAddr(QStringLiteral("main"));
  ASSERT_NE(Main, ~0ull);
  EXPECT_EQ(ANALYSIS_GetInstCount(Main, Main), 0u);
  const U64 End = Main + 0x40;
  EXPECT_EQ(ANALYSIS_GetInstCount(Main, End), Direct(Main, End));
  EXPECT_GT(ANALYSIS_GetInstCount(Main, End), 4u);
  // [Main + 1, End - 31) has the 32-bit key of [Main, End) in the old hash scheme.
  EXPECT_EQ(ANALYSIS_GetInstCount(Main + 1, End - 31), Direct(Main + 1, End - 31));
  const QList<QPair<U64, U64>> List = {{Main, Main + 8}, {Main + 16, End}};
  EXPECT_EQ(ANALYSIS_GetInstCountOfRanges(List), Direct(Main, Main + 8) + Direct(Main + 16, End));
  EXPECT_EQ(ANALYSIS_GetInstCount(Main, Main + 100000000), 0u);  // refused with a warning
  EXPECT_EQ(ANALYSIS_GetInstCount(End, Main), 0u);

  // Another program: the caches are emptied when it opens, and count its code.
  ELFWRAP_Close();
  ASSERT_EQ(ELFWRAP_Open(TestSupport::ProgramPath("flow", "cm3", "O2", 5)), 0);
  CORE_AnalyzeProgram();
  ANALYSIS_ClearCaches();
  EXPECT_EQ(ANALYSIS_GetInstCount(Main, End), Direct(Main, End));
  EXPECT_EQ(UTIL_HashAddressRanges({}), 23u);
  EXPECT_EQ(UTIL_HashAddressRanges({CAddrRange{1, 2}}), (23u * 31 + 1) * 31 + 3);
  ELFWRAP_Close();
  COREHOST_Deinit();
}
