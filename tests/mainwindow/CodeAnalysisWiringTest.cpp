// The program as APP_WireProgram wires it: the source files' instruction counts (the
// Source Files window's "#Insts") come from the code analysis's counts of their code.

#include "debuginfo/SourceFiles.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolSrcLocs.h"
#include "views/profile/CodeAnalysis.h"
#include "MainWindowFixture.h"

using namespace MainWindowTesting;

TEST_F(MainWindowTest, SourceFileInstructionCountsComeFromTheCodeAnalysis) {
  ASSERT_GE(m_pMain->InitCoreSupportPlugin(CORE_ID_CM3, false), 0);
  {
    QMutexLocker Hold(CDevice::GetInstance()->GetDeviceMutex());
    ASSERT_EQ(ELFWRAP_Open(TestSupport::ProgramPath("callstack", "cm3", "O0", 5)), 0);
  }
  CORE_AnalyzeProgram();
  const ELF_SYM_HANDLE hMain = FindFunc(QStringLiteral("main"));
  ASSERT_NE(hMain, 0u);
  const U32 File = ELFWRAP_GetFuncSrcLoc(hMain).File;
  QList<QPair<U64, U64>> Pairs;
  for (const CAddrRange& r : ELFWRAP_GetSrcFileAddrRanges(File)) Pairs.append({r.Start, r.End()});
  const U64 Count = ELFWRAP_GetSrcFileInstCount(File);
  EXPECT_GT(Count, 10u);
  EXPECT_EQ(Count, ANALYSIS_GetInstCountOfRanges(Pairs));
  QMutexLocker Hold(CDevice::GetInstance()->GetDeviceMutex());
  ELFWRAP_Close();
}
