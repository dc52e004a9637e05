// The code analysis, the counter queries and the instruction items of the code profile
// over an RV64 program whose code ends at the last address of the address space (the
// range of its last function ends at all ones) give the figures of the same program
// linked 16 bytes lower: no walk over a range goes on past the top at address 0.
#include <gtest/gtest.h>

#include <QStringList>

#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "support/TestSupport.h"
#include "target/CodeAnalysisHooks.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "views/profile/CodeAnalysis.h"
#include "views/profile/CodeProfileItem.h"
#include "views/profile/CounterQueries.h"

namespace {

constexpr I32 kCoreIdRv64 = 0x134000FF;

class CodeAtTop : public ::testing::Test {
protected:
  void SetUp() override {
    CORE_InstallProgramImageProvider();
    CORE_InstallCodeAnalysisHooks();
    COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
    ASSERT_EQ(EXECCNT_GetNumSets(), 0);
    for (int i = 0; i < 4; ++i) m_aSets.push_back(EXECCNT_CreateSet(8));
  }
  void TearDown() override {
    Close();
    for (EXECCNT_SET s : m_aSets) EXECCNT_DeleteSet(s);
  }
  static void Close() {
    ANALYSIS_ResetCounters();
    ANALYSIS_ClearCaches();
    ELFWRAP_Close();
    COREHOST_Deinit();
  }
  // Every figure of every function of the program, and of each of its halfwords alone,
  // with addresses as offsets from the program's first function.
  static QStringList Figures(const char* sName) {
    const QString sElf = TestSupport::ProgramsDir() + QStringLiteral("/attop/%1-rv64-O0-dwarf5.elf").arg(sName);
    EXPECT_EQ(ELFWRAP_Open(sElf), 0) << sElf.toStdString();
    EXPECT_EQ(COREHOST_Init(kCoreIdRv64), 0);
    CORE_AnalyzeProgram();
    std::vector<std::pair<QString, CAddrRange>> Funcs;
    U64 Base = ~0ull;
    {
      ELFWRAP_LOCK();
      for (ELF_SYM_HANDLE h : ELFWRAP_GetFuncs()) {
        Funcs.emplace_back(ELFWRAP_GetSymName(h, 2), ELFWRAP_GetSymAddrRange(h));
        Base = std::min(Base, Funcs.back().second.Start);
      }
    }
    // Counts that differ from halfword to halfword: some never fetched, some skipped.
    for (const auto& [sFunc, r] : Funcs) {
      for (U64 a = r.Start; a < r.End(); a = UTIL_StepAddr(a, 2, r.End())) {
        const U64 Offset = a - Base;
        EXECCNT_SetCount(EXECCNT_GetSet(EXECCNT_FETCH), a, Offset % 6 == 0 ? 0 : Offset);
        EXECCNT_SetCount(EXECCNT_GetSet(EXECCNT_SKIP), a, Offset % 10 == 2 ? Offset : 0);
      }
    }
    ANALYSIS_ClearCounterCaches();
    QStringList Out;
    const auto Add = [&](const QString& sWhat, U64 Value) { Out << QStringLiteral("%1 %2").arg(sWhat).arg(Value); };
    const auto AddRange = [&](const QString& sWhat, U64 Start, U64 End) {
      Add(sWhat + " fetched", ANALYSIS_GetFetchCount(Start, End));
      Add(sWhat + " executed", ANALYSIS_GetExecCountOfRange(Start, End));
      Add(sWhat + " covered instructions", ANALYSIS_GetCoveredInstCount(Start, End));
      Add(sWhat + " covered lines", ANALYSIS_GetCoveredLineCount(Start, End));
      Add(sWhat + " coverage", ANALYSIS_GetRangeCoverage(Start, End));
    };
    for (const auto& [sFunc, r] : Funcs) {
      Add(sFunc + " instructions", ANALYSIS_GetInstCount(r.Start, r.End()));
      AddRange(sFunc, r.Start, r.End());
      ANALYSIS_RANGE_FIGURES f;
      ANALYSIS_GetRangeFigures(r.Start, r.End(), &f);
      Add(sFunc + " figures", f.FetchCount + f.ExecCount + f.CoveredInstCount + f.CoveredLineCount);
      Add(sFunc + " fetch sum", ANALYSIS_GetFetchCountOfRanges({r}));
      Add(sFunc + " fetched addresses", ANALYSIS_GetFetchedInstCount(r));
      Add(sFunc + " fetched lines", ANALYSIS_GetFetchedLineCountOfRanges({r}));
      for (const auto& p : CP_BuildInstItems({r}, CSrcLoc{})) Add(sFunc + " instruction item at", p->Start - Base);
      for (U64 a = r.Start; a < r.End(); a = UTIL_StepAddr(a, 2, r.End())) AddRange(QStringLiteral("%1+%2").arg(sFunc).arg(a - r.Start), a, a);
    }
    Close();
    return Out;
  }
  std::vector<EXECCNT_SET> m_aSets;
};

}  // namespace

TEST_F(CodeAtTop, FiguresAreThoseOfTheCode16BytesLower) {
  const QStringList AtTop = Figures("attop");
  const QStringList Below = Figures("belowtop");
  ASSERT_FALSE(Below.isEmpty());
  EXPECT_EQ(AtTop.join('\n').toStdString(), Below.join('\n').toStdString());
  // The figures are counts of the program: its last function's last halfword was fetched.
  EXPECT_TRUE(Below.contains(QStringLiteral("_start+10 fetched 76"))) << Below.join('\n').toStdString();
}
