#pragma once
// The flow program (Thumb, -O2) opened with its core support plug-in and analysed, and the
// four standing counter sets made and cleared: what the counter and profile tests run on.

#include <gtest/gtest.h>

#include "debuginfo/SymbolDatabase.h"
#include "support/TestSupport.h"
#include "target/CodeAnalysisHooks.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "views/profile/CounterQueries.h"

inline void PROFILE_OpenFlowProgram() {
  while (EXECCNT_GetNumSets() < 4) EXECCNT_CreateSet(4);
  CORE_InstallProgramImageProvider();
  CORE_InstallCodeAnalysisHooks();
  COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
  ASSERT_EQ(ELFWRAP_Open(TestSupport::ProgramPath("flow", "cm3", "O2", 5)), 0);
  ASSERT_EQ(COREHOST_Init(0x030000FF), 0);
  CORE_AnalyzeProgram();
  ANALYSIS_ResetCounters();
}

inline void PROFILE_CloseProgram() {
  ANALYSIS_ResetCounters();
  ELFWRAP_Close();
  COREHOST_Deinit();
}
