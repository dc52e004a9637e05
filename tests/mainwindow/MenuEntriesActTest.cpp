// Menu entries that must do what their commands say, driven as a user drives them on the
// demo: the source window's Break on Change on a word that is no variable, and the Debug
// menu's Download & Reset Program while halted.

#include <gtest/gtest.h>

#include <QFileInfo>

#include "SessionFixture.h"
#include "views/breakpoints/BreakpointLists.h"
#include "views/source/SourceWindow.h"

using namespace MainWindowTesting;

namespace {

class MenuEntriesActTest : public SessionTest {
protected:
  CSourceWindow* Source() { return CSourceWindow::GetInstance(); }
  CSourceEditor* Editor() { return Source()->GetEditor(); }
  // Puts the text cursor into the first occurrence of a word on a line of the shown document.
  bool CursorOnWord(int Line, const QString& sWord) {
    const CSrcLoc Loc{Editor()->GetShownFileNo(), static_cast<U32>(Line), 0, 0};
    const int Col = static_cast<int>(Source()->GetFileTextLine(Loc).indexOf(sWord));
    if (Col < 0) return false;
    const int Row = Editor()->GetTextPos(Loc).y();
    Editor()->EnsureRowVisible(Row, 3);
    Editor()->GetCanvas()->setFocus();
    Editor()->SetCursorTextPos(QPoint(Col + 1, Row));
    Source()->OnCursorPositionChanged();
    return true;
  }
};

QString DemoSource(const char* sName) {
  return QFileInfo(TestSupport::DataDir() + QStringLiteral("/../../examples/demo/src/") + QLatin1String(sName))
      .canonicalFilePath();
}

// Disconnected, on "static": the command's error is printed as a typed command's is.
TEST_F(MenuEntriesActTest, BreakOnChangeOnAWordThatIsNoVariableSaysSo) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_EQ(ACTION_Perform(ID_FILE_OPEN, DemoSource("main.c")), 0);
  ASSERT_TRUE(PumpUntil([&] { return Source()->GetActiveFile().sFileName == QStringLiteral("main.c"); }));
  ASSERT_TRUE(CursorOnWord(24, QStringLiteral("static")));  // static int Schedule(uint32_t Tick) {
  m_pMain->GetConsoleWindow()->Clear();
  Source()->GetAction(QStringLiteral("actionSrcBreakOnChange"))->trigger();
  EXPECT_TRUE(PumpUntil([&] {
    return ConsoleText().contains(QStringLiteral("Could not resolve the memory location of this symbol"));
  }, 3000)) << ConsoleText().toStdString();
  EXPECT_TRUE(ConsoleText().contains(QStringLiteral("Break.OnChange"))) << ConsoleText().toStdString();
  EXPECT_TRUE(BREAK_GetWatchpoints().isEmpty());
}

// Halted: the entry sets the connect mode for the next start, and Debug.Start says it is
// disabled while the session runs.
TEST_F(MenuEntriesActTest, DownloadAndResetWhileHaltedSetsTheModeAndSaysTheStartIsDisabled) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(false));
  Type(QStringLiteral("Debug.SetConnectMode (CM_ATTACH);"));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  QAction* pEntry = m_pMain->Form().actionDebugDownloadReset;
  ASSERT_TRUE(pEntry->isEnabled());
  m_pMain->GetConsoleWindow()->Clear();
  pEntry->trigger();
  EXPECT_TRUE(PumpUntil([&] { return ConsoleText().contains(QStringLiteral("Debug.Start: Command disabled")); }, 3000))
      << ConsoleText().toStdString();
  EXPECT_TRUE(ConsoleText().contains(QStringLiteral("Debug.SetConnectMode (CM_DOWNLOAD_RESET);")));
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[VAR_CONNECT_MODE]), 0u);
  EXPECT_TRUE(CDevice::GetInstance()->IsHaltedPublished());
}

}  // namespace
