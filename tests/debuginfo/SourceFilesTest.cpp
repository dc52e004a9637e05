// Source-file queries over a built test program: numbers of path spellings,
// a found copy standing in, functions and ranges of a file, and the
// instruction count that only the GUI thread computes.
#include <gtest/gtest.h>

#include <QDir>

#include <thread>

#include "base/TextUtils.h"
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

// Registered paths are kept cleaned under the number of their lower-case spelling, with
// their file names, in the order of registration; a spelling of a file registered before
// adds nothing, also one whose number was asked for before it was registered.
TEST_F(SourceFiles, RegisteredPathsAreCleanedOnceUnderTheirNumbers) {
  struct CASE {
    const char* sRaw;
    const char* sPath;  // as registered; null: no new file
    const char* sName;
  };
  const CASE aCases[] = {
      {"/work/src/../lib/Ring.c", "/work/lib/Ring.c", "Ring.c"},
      {"/WORK/lib/ring.c", nullptr, nullptr},  // the same file in another spelling
      {"C:\\Keil\\inc\\core.h", "C:/Keil/inc/core.h", "core.h"},
      {"/work/./obj//gen.c", "/work/obj/gen.c", "gen.c"},
      {"/work/asked/first.c", "/work/asked/first.c", "first.c"},
  };
  const qsizetype Before = ELFWRAP_GetSrcFiles().size();
  // Its number asked for before it is registered: the number's cache knows the text.
  const U32 AskedFirst = ELFWRAP_GetSrcFileIdOfRawPath("/work/asked/first.c");
  EXPECT_FALSE(ELFWRAP_HasSrcFileId(AskedFirst));
  QList<ELFWRAP_SRC_FILE> aExpected;
  for (const CASE& c : aCases) {
    ELFWRAP_RegisterSrcPath(c.sRaw);
    if (c.sPath == nullptr) continue;
    const QString sPath = QString::fromLatin1(c.sPath);
    aExpected.append({UTIL_HashString(sPath.toLower()), sPath, QString::fromLatin1(c.sName)});
  }
  const QList<ELFWRAP_SRC_FILE> aFiles = ELFWRAP_GetSrcFiles();
  ASSERT_EQ(aFiles.size(), Before + aExpected.size());
  for (qsizetype i = 0; i < aExpected.size(); ++i) {
    const ELFWRAP_SRC_FILE& f = aFiles.at(Before + i);
    SCOPED_TRACE(aExpected.at(i).sPath.toStdString());
    EXPECT_EQ(f.Id, aExpected.at(i).Id);
    EXPECT_EQ(f.sPath, aExpected.at(i).sPath);
    EXPECT_EQ(f.sFileName, aExpected.at(i).sFileName);
    EXPECT_EQ(ELFWRAP_GetSrcFilePath(f.Id), f.sPath);
    EXPECT_EQ(ELFWRAP_GetSrcFileId(f.sPath), f.Id);
    EXPECT_EQ(ELFWRAP_GetSrcFilePaths().at(Before + i), f.sPath);
  }
  EXPECT_EQ(ELFWRAP_GetSrcFileIdOfRawPath("/WORK/lib/ring.c"), aExpected.first().Id);
  EXPECT_EQ(aExpected.last().Id, AskedFirst);
}

}  // namespace
