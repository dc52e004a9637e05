// Source-file queries over a built test program: numbers of path spellings,
// a found copy standing in, functions and ranges of a file, and the
// instruction count that only the GUI thread computes.
#include <gtest/gtest.h>

#include <QDir>

#include <thread>

#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SourceFiles.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolScopes.h"
#include "support/TestSupport.h"

namespace {

int g_NumCountCalls = 0;
U64 CountInsts(int NumRanges, const ADDR_PAIR* paRanges) {
  ++g_NumCountCalls;
  U64 n = 0;
  for (int i = 0; i < NumRanges; ++i) n += (paRanges[i].End - paRanges[i].Start) / 2;
  return n;
}

class SourceFiles : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(ELFWRAP_Open(TestSupport::ProgramPath("basic", "cm3", "O0", 5)), 0); }
  void TearDown() override { ELFWRAP_Close(); }
  U32 BasicId() {
    for (U32 Id : ELFWRAP_GetSrcFileIds()) {
      if (ELFWRAP_GetSrcFilePath(Id).endsWith(QStringLiteral("basic.c"))) return Id;
    }
    return ~0u;
  }
};

TEST_F(SourceFiles, PathsNumbersAndStandIns) {
  const U32 Id = BasicId();
  ASSERT_NE(Id, ~0u);
  EXPECT_EQ(ELFWRAP_GetSrcFileIds().size(), ELFWRAP_GetSrcFilePaths().size());
  const QString Path = ELFWRAP_GetSrcFilePath(Id);
  QString Other = Path.toUpper();
  Other.replace('/', '\\');
  EXPECT_EQ(ELFWRAP_GetSrcFileId(Path), Id);
  EXPECT_EQ(ELFWRAP_GetSrcFileId(Other), Id);
  EXPECT_EQ(ELFWRAP_GetSrcFileId(QStringLiteral("/somewhere/else/Basic.c")), Id);  // by its file name
  EXPECT_EQ(ELFWRAP_GetSrcFileId(QString()), ~0u);
  EXPECT_EQ(ELFWRAP_GetSrcFileId(QStringLiteral("/x/unknown_file.c")), ~0u);
  EXPECT_TRUE(ELFWRAP_SrcFileExists(Id));
  EXPECT_FALSE(ELFWRAP_SrcFileExists(12345));
  // The file exists: a stand-in changes nothing.
  ELFWRAP_SetResolvedSrcPath(Path, QStringLiteral("/tmp/copy/other.c"));
  EXPECT_EQ(ELFWRAP_GetSrcFileId(QStringLiteral("/tmp/copy/other.c")), ~0u);
}

TEST_F(SourceFiles, FunctionsRangesAndCounts) {
  const U32 Id = BasicId();
  const QList<ELF_SYM_HANDLE> Funcs = ELFWRAP_GetSrcFileFuncs(Id);
  EXPECT_FALSE(Funcs.isEmpty());
  const QAddrRanges FuncRanges = ELFWRAP_GetSrcFileFuncRanges(Id);
  ASSERT_FALSE(FuncRanges.isEmpty());
  for (qsizetype i = 0; i < FuncRanges.size(); ++i) {
    EXPECT_NE(FuncRanges[i].Size, 0u);
    if (i) {
      EXPECT_LT(FuncRanges[i - 1].Start, FuncRanges[i].Start);
    }
  }
  EXPECT_TRUE(ELFWRAP_GetSrcFileNonFuncRanges(Id).isEmpty());  // all code is in functions
  const CAddrRange Whole = ELFWRAP_GetSrcFileAddrRange(Id);
  EXPECT_LE(Whole.Start, FuncRanges.first().Start);
  EXPECT_GT(ELFWRAP_GetSrcFileCodeSize(Id), 0u);
  EXPECT_LE(ELFWRAP_GetSrcFileCodeSize(Id), Whole.Size);
  EXPECT_EQ(ELFWRAP_GetSrcFileLineCount(999), 0u);
  EXPECT_EQ(ELFWRAP_GetSrcFileCodeSize(999), 0u);
  EXPECT_EQ(ELFWRAP_GetSrcFileAddrRange(999).Size, 0u);
  // Library functions without line information; the list is kept.
  const QList<ELF_SYM_HANDLE> NoFile = ELFWRAP_GetFuncsWithoutSrcFile();
  EXPECT_EQ(ELFWRAP_GetFuncsWithoutSrcFile(), NoFile);
  for (ELF_SYM_HANDLE h : NoFile) EXPECT_FALSE(Funcs.contains(h));

  // The instruction count: 0 from another thread, kept once the GUI thread computed it.
  ELFWRAP_SetInstCountQuery(CountInsts);
  g_NumCountCalls = 0;
  U64 FromThread = 1;
  std::thread([&] { FromThread = ELFWRAP_GetSrcFileInstCount(Id); }).join();
  EXPECT_EQ(FromThread, 0u);
  const U64 Count = ELFWRAP_GetSrcFileInstCount(Id);
  EXPECT_GT(Count, 0u);
  EXPECT_EQ(ELFWRAP_GetSrcFileInstCount(Id), Count);
  EXPECT_EQ(g_NumCountCalls, 1);
  ELFWRAP_ClearCaches();
  ELFWRAP_GetSrcFileInstCount(Id);
  EXPECT_EQ(g_NumCountCalls, 2);
  ELFWRAP_SetInstCountQuery(nullptr);
}

}  // namespace
