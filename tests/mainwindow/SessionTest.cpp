// The debug session of the main window on the demo program, driven the way a user
// drives it: a project opened by File.Open, Debug.Start to the halt at main on the
// emulated target and on QEMU with the project's hooks in order, F10 through the demo
// where gdb-multiarch's "next" goes, Debug.Continue, Debug.Stop; program files that
// are missing or rebuilt.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>

#include "SessionFixture.h"
#include "commands/ActionRegistry.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/SymbolDatabase.h"
#include "expr/ExprEval.h"
#include "expr/Symbol.h"
#include "gui/StatusBar.h"
#include "support/QemuServer.h"

using namespace MainWindowTesting;

namespace {

class SessionOnTargetTest : public SessionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SessionOnTargetTest, DebugStartConnectsResetsDownloadsAndHaltsAtMainWithItsHooksInOrder) {
  const bool IsQemu = GetParam();
  if (IsQemu && !TestSupport::CQemuServer::IsAvailable("cm3")) {
    GTEST_SKIP() << "no qemu-system-arm";
  }
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_NE(ELF_GetProgramFile(), nullptr) << ConsoleText().toStdString();
  ASSERT_TRUE(SelectTarget(IsQemu));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();

  const QList<GDB_STOP> aGdb = ReadGdbStops();
  ASSERT_FALSE(aGdb.isEmpty());
  CDevice* pDevice = CDevice::GetInstance();
  EXPECT_EQ(pDevice->GetPC(), aGdb.first().PC);  // where gdb's "break *main" stops
  EXPECT_EQ(pDevice->GetPC(), EXPR_Evaluate(QStringLiteral("main")).GetAddress());
  EXPECT_EQ(HooksRun(), kStartHooks);
  const QString sConsole = ConsoleText();
  EXPECT_LT(sConsole.indexOf(QStringLiteral("Connected to target device")),
            sConsole.indexOf(QStringLiteral("Download Complete.")));
  EXPECT_TRUE(PumpUntil([] { return CStatusBar::GetInstance()->GetStatusLabel()->text().startsWith("CPU halted"); }));
  EXPECT_TRUE(CStatusBar::GetInstance()->GetConnectionLabel()->text().startsWith(QStringLiteral("Connected")));
}


TEST_P(SessionOnTargetTest, StepOverGoesWhereGdbsNextGoesThenRunsAndStops) {
  const bool IsQemu = GetParam();
  if (IsQemu && !TestSupport::CQemuServer::IsAvailable("cm3")) {
    GTEST_SKIP() << "no qemu-system-arm";
  }
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(IsQemu));
  ASSERT_TRUE(StartSession());
  CDevice* pDevice = CDevice::GetInstance();
  const QList<GDB_STOP> aGdb = ReadGdbStops();
  ASSERT_GT(aGdb.size(), 1);
  for (int i = 1; i < aGdb.size(); ++i) {
    const U64 Before = pDevice->GetPC();
    ASSERT_TRUE(PumpUntil([&] { return m_pMain->Form().actionDebugStepOver->isEnabled(); })) << "step " << i;
    m_pMain->Form().actionDebugStepOver->trigger();  // F10, the menu item and the toolbar button
    ASSERT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished() && !pDevice->IsSrcStepInProgress() &&
                                       pDevice->GetPCStatus() == 0 && pDevice->GetPC() != Before; }))
        << "step " << i;
    EXPECT_EQ(LineOf(pDevice->GetPC()), aGdb[i].Line) << "step " << i;
    EXPECT_EQ(pDevice->GetPC(), aGdb[i].PC) << "step " << i;
  }

  ASSERT_TRUE(PumpUntil([&] { return m_pMain->Form().actionDebugContinue->isEnabled(); }));
  ACTION_Perform(ID_DEBUG_CONTINUE);
  ASSERT_TRUE(PumpUntil([&] { return !pDevice->IsHaltedPublished(); })) << ACTION_GetErrorText(ID_DEBUG_CONTINUE).toStdString();
  EXPECT_TRUE(PumpUntil([this] { return !m_pMain->Form().actionDebugStepOver->isEnabled(); }));
  EXPECT_TRUE(PumpUntil([] { return CStatusBar::GetInstance()->GetStatusLabel()->text().startsWith("CPU running"); }));
  // A script may still ask for a step while the menu entry is disabled: refused with
  // message 28 and its report suppressed: no error line, and the target runs on.
  EXPECT_FALSE(TypeInConsole(QStringLiteral("Debug.StepOver"), 500).contains(QStringLiteral("): ")));
  EXPECT_EQ(ACTION_GetResult(ACTION_FindIdByCommandName(QStringLiteral("Debug.StepOver"))), -1);
  EXPECT_FALSE(pDevice->IsHaltedPublished());

  ACTION_Perform(ID_DEBUG_STOP);
  ASSERT_TRUE(PumpUntil([&] { return !pDevice->IsConnected(); }));
  EXPECT_TRUE(PumpUntil([] { return CStatusBar::GetInstance()->GetConnectionLabel()->text().startsWith("Disconnected"); }));
  EXPECT_EQ(m_pMain->GetAfterDisconnectAction(), 0);
  EXPECT_TRUE(m_pMain->isVisible());
  // Debug.Stop from a script while not connected passes the command flag and answers.
  const QString sStop = TypeInConsole(QStringLiteral("Debug.Stop"));
  EXPECT_TRUE(sStop.endsWith(QStringLiteral("Debug.Stop(): Not connected."))) << sStop.toStdString();
  EXPECT_EQ(ACTION_GetResult(ID_DEBUG_STOP), -1);
}

INSTANTIATE_TEST_SUITE_P(Targets, SessionOnTargetTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                           return Info.param ? std::string("Qemu") : std::string("Emulated");
                         });

// A download that the target refuses (the program's sections moved to where the
// LM3S6965 has no memory) is no "Download Complete.": it logs its failure and reason.
TEST_F(SessionTest, AFailedDownloadSaysSoAndLogsItsReason) {
  const QString sBad = m_Dir.filePath(QStringLiteral("moved.elf"));
  QProcess Objcopy;
  Objcopy.start(QStringLiteral("arm-none-eabi-objcopy"),
                {QStringLiteral("--change-section-lma"), QStringLiteral(".vectors+0x70000000"),
                 QStringLiteral("--change-section-lma"), QStringLiteral(".text+0x70000000"), DemoProgram(), sBad});
  ASSERT_TRUE(Objcopy.waitForFinished(30000) && Objcopy.exitCode() == 0) << Objcopy.readAllStandardError().toStdString();
  ASSERT_TRUE(OpenProject(WriteProject(sBad)));
  ASSERT_TRUE(SelectTarget(false));
  QString sBox;
  AnswerNextBox(QDialogButtonBox::Ok, &sBox);  // the failure dialog that the verification setting adds
  ACTION_Perform(ID_DEBUG_START);
  EXPECT_TRUE(PumpUntil([this] { return ConsoleText().contains(QStringLiteral("Download failed: ")); }, 30000))
      << ConsoleText().toStdString();
  EXPECT_FALSE(ConsoleText().contains(QStringLiteral("Download Complete.")));
}

TEST_F(SessionTest, AProjectNamingAMissingProgramLogsItAndLoadsNone) {
  const QString sMissing = m_Dir.filePath(QStringLiteral("nowhere/app.elf"));
  ASSERT_TRUE(OpenProject(WriteProject(sMissing)));
  EXPECT_EQ(ELF_GetProgramFile(), nullptr);
  EXPECT_TRUE(PumpUntil([&] { return ConsoleText().contains(sMissing); }));
  EXPECT_TRUE(ConsoleText().contains(QStringLiteral("File not found")));
}

TEST_F(SessionTest, AReloadedRebuiltProgramAnswersWithItsOwnSymbols) {
  // Two builds of "the same" program at one path: the second open must not answer
  // from what was cached for the first.
  const QString sPath = m_Dir.filePath(QStringLiteral("app.elf"));
  ASSERT_TRUE(QFile::copy(DemoProgram(), sPath));
  ASSERT_TRUE(OpenProject(WriteProject(sPath)));
  const U64 DemoMain = EXPR_Evaluate(QStringLiteral("main")).GetAddress();
  ASSERT_NE(DemoMain, ~0ull);
  ASSERT_NE(EXPR_Evaluate(QStringLiteral("g_Motor")).GetAddress(), ~0ull);

  ASSERT_TRUE(QFile::remove(sPath));
  ASSERT_TRUE(QFile::copy(TestSupport::ProgramPath("basic", "cm3", "O0", 5), sPath));
  ACTION_Perform(ID_FILE_OPEN, sPath);
  EXPECT_EQ(m_pMain->GetLastProgramPath(), sPath);
  const U64 BasicMain = EXPR_Evaluate(QStringLiteral("main")).GetAddress();
  EXPECT_NE(BasicMain, ~0ull);
  EXPECT_NE(BasicMain, DemoMain);
  EXPECT_EQ(EXPR_Evaluate(QStringLiteral("g_Motor")).GetAddress(), ~0ull);
}

}  // namespace
