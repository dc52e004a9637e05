// The code profile's items of a program built the way users build theirs: the code that a
// source file has outside its functions (the assembler start-up's) is the file's
// [NoFunction] item, whatever number the file's path gives it.
#include <gtest/gtest.h>

#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SourceFiles.h"
#include "debuginfo/SymbolDatabase.h"
#include "support/TestSupport.h"
#include "target/CodeAnalysisHooks.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "views/profile/CodeAnalysis.h"
#include "views/profile/CodeProfileItem.h"

namespace {

TEST(CodeProfileItem, CodeOutsideFunctionsIsTheNoFunctionItemOfItsFile) {
  CORE_InstallProgramImageProvider();
  CORE_InstallCodeAnalysisHooks();
  COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
  for (const char* sOpt : {"O0", "O2"}) {
    SCOPED_TRACE(sOpt);
    const QString sElf = TestSupport::ProgramsDir() + QStringLiteral("/user/sensors-rv32-%1-dwarf5.elf").arg(sOpt);
    ASSERT_EQ(ELFWRAP_Open(sElf), 0) << sElf.toStdString();
    ASSERT_EQ(COREHOST_Init(0x130000FF), 0);
    CORE_AnalyzeProgram();
    int NumFiles = 0;
    for (const U32 Id : ELFWRAP_GetSrcFileIds()) {
      const QAddrRanges Ranges = ELFWRAP_GetSrcFileNonFuncRanges(Id);
      if (Ranges.isEmpty()) continue;
      ++NumFiles;
      const std::unique_ptr<CP_ITEM> p = CP_BuildNoFunctionItem(static_cast<I32>(Id), false);
      EXPECT_EQ(p->Type, CPI_NO_FUNCTION) << ELFWRAP_GetSrcFilePath(Id).toStdString() << " " << std::hex << Id;
      EXPECT_EQ(p->Name, QStringLiteral("[NoFunction]"));
      EXPECT_EQ(p->Ranges, Ranges);
    }
    EXPECT_GE(NumFiles, 1);  // startup_rv.S
    ANALYSIS_ClearCaches();
    ELFWRAP_Close();
    COREHOST_Deinit();
  }
  // No file: nothing is looked for.
  EXPECT_EQ(CP_BuildNoFunctionItem(-1, false)->Type, CPI_NONE);
}

}  // namespace
