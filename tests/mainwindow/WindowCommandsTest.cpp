// The Window commands on the main window as the program builds it: windows by name and
// former name, the numbered memory windows, closing, display formats and full screen.

#include <QDockWidget>

#include "commands/ActionRegistry.h"
#include "gui/DockWindow.h"
#include "MainWindowFixture.h"
#include "mainwindow/WindowActionIds.h"

using namespace MainWindowTesting;
using namespace MainWindowIds;

namespace {

class WindowCommandsTest : public MainWindowTest {
protected:
  // Runs a typed console line; the console's new text. Errors show after the echo.
  QString Type(const QString& sLine) {
    m_pMain->GetConsoleWindow()->Clear();
    m_pMain->GetConsoleWindow()->ExecuteCommand(sLine);
    QTest::qWait(CConsoleWindow::UPDATE_DELAY_MS + 30);
    return ConsoleLines().join('\n');
  }
  I64 Result(int Id) { return ACTION_GetResult(Id); }
  QStringList MemoryNames() {
    QStringList aNames;
    for (CWindow* pWindow : m_pMain->GetMemoryWindows()) {
      aNames << pWindow->GetName();
    }
    return aNames;
  }
  bool IsShown(CWindow* pWindow) { return pWindow->GetDock() != nullptr && !pWindow->GetDock()->isHidden(); }
};

}  // namespace

TEST_F(WindowCommandsTest, ShowMemoryReusesAClosedWindowAndClosingRenumbersTheRest) {
  Type("Window.CloseAll");
  ASSERT_EQ(MemoryNames(), QStringList{"Memory 1"});
  CWindow* pFirst = m_pMain->GetMemoryWindows().first();
  EXPECT_FALSE(IsShown(pFirst));

  EXPECT_TRUE(Type("Window.Show Memory").contains("Window.Show"));
  EXPECT_EQ(Result(ID_WINDOW_SHOW), 0);
  EXPECT_EQ(MemoryNames(), QStringList{"Memory 1"});
  EXPECT_TRUE(IsShown(pFirst));

  ASSERT_TRUE(PumpUntil([&] { return pFirst->IsOpen(); }, 3000));
  Type("Window.Show Memory");
  ASSERT_EQ(m_pMain->GetMemoryWindows().size(), 2);
  ASSERT_TRUE(PumpUntil([&] { return m_pMain->GetMemoryWindows().last()->IsOpen(); }, 3000));
  Type("Window.Show Memory");
  EXPECT_EQ(MemoryNames(), (QStringList{"Memory 1", "Memory 2", "Memory 3"}));
  CWindow* pThird = m_pMain->GetMemoryWindows().at(2);
  EXPECT_TRUE(IsShown(pThird));
  EXPECT_TRUE(pThird->GetDock()->windowTitle().startsWith("Memory 3 @ ")) << pThird->GetDock()->windowTitle().toStdString();

  // A former name finds the window; closing "Memory 2" renames "Memory 3".
  ASSERT_TRUE(PumpUntil([&] { return pThird->IsVisible(); }, 3000));
  EXPECT_EQ(m_pMain->FindWindowByName("Memory3", false), pThird);
  const QString sClose = Type("Window.Close \"Memory 2\"");
  EXPECT_FALSE(sClose.contains("Unknown window")) << sClose.toStdString();
  EXPECT_EQ(MemoryNames(), (QStringList{"Memory 1", "Memory 2"}));
  EXPECT_EQ(m_pMain->GetMemoryWindows().at(1), pThird);
  EXPECT_EQ(pThird->GetDock()->objectName(), "Memory 2");
  // The dock's title is the window's: its name and first address.
  EXPECT_TRUE(pThird->GetWindowTitle().startsWith("Memory 2 @ ")) << pThird->GetWindowTitle().toStdString();
  EXPECT_EQ(pThird->GetDock()->windowTitle(), pThird->GetWindowTitle());

  // Closing all in list order deletes "Memory 1" while another exists; the last one
  // only hides, renamed "Memory 1".
  Type("Window.CloseAll");
  EXPECT_EQ(MemoryNames(), QStringList{"Memory 1"});
  EXPECT_EQ(m_pMain->GetMemoryWindows().first(), pThird);
  EXPECT_FALSE(IsShown(pThird));
}

// "Memory" alone names the memory window numbered like the count of memory windows: the
// last one while they are numbered without gaps.
TEST_F(WindowCommandsTest, MemoryAloneNamesTheMemoryWindowNumberedLikeTheCount) {
  CWindow* pFirst = m_pMain->GetMemoryWindows().first();
  m_pMain->ShowDebugWindow(pFirst, false);
  ASSERT_TRUE(PumpUntil([&] { return pFirst->IsOpen(); }, 3000));
  Type("Window.Show Memory");
  ASSERT_EQ(MemoryNames(), (QStringList{"Memory 1", "Memory 2"}));
  CWindow* pSecond = m_pMain->GetMemoryWindows().last();
  ASSERT_TRUE(PumpUntil([&] { return pSecond->IsVisible(); }, 3000));

  QString sLines = Type("Window.Close Memory");
  EXPECT_FALSE(sLines.contains("Unknown window")) << sLines.toStdString();
  EXPECT_EQ(MemoryNames(), QStringList{"Memory 1"});
  EXPECT_EQ(m_pMain->GetMemoryWindows().first(), pFirst);
  EXPECT_TRUE(IsShown(pFirst));
  sLines = Type("Window.Close Memory");
  EXPECT_FALSE(sLines.contains("Unknown window")) << sLines.toStdString();
  EXPECT_FALSE(IsShown(pFirst));
  // Hidden, it is unknown to Window.Close.
  EXPECT_TRUE(Type("Window.Close Memory").contains("Unknown window"));
}

TEST_F(WindowCommandsTest, FormerNamesUnknownNamesAndWindowsThatAreNeverClosed) {
  // A window answers to its former name.
  CWindow* pBreakpoints = m_pMain->FindWindowByName("Break & Tracepoints", false);
  ASSERT_NE(pBreakpoints, nullptr);
  const QString sShown = Type("Window.Show Breakpoints");
  EXPECT_FALSE(sShown.contains("Unknown window")) << sShown.toStdString();
  EXPECT_TRUE(IsShown(pBreakpoints));

  EXPECT_TRUE(Type("Window.Show \"No Such\"").contains("Unknown window"));
  EXPECT_EQ(Result(ID_WINDOW_SHOW), -1);

  // Closing all leaves the source viewer; a hidden window is unknown to Window.Close.
  Type("Window.CloseAll");
  EXPECT_TRUE(m_pMain->GetSourceWindow()->isVisible());
  EXPECT_TRUE(Type("Window.Close Functions").contains("Unknown window"));
}

TEST_F(WindowCommandsTest, DisplayFormatClearAndFullScreenRefuseBadArguments) {
  CWindow* pWatch = m_pMain->FindWindowByName("Watched Data", false);
  ASSERT_NE(pWatch, nullptr);
  QSignalSpy Formats(pWatch, &CWindow::DisplayFormatChanged);
  EXPECT_TRUE(Type("Window.SetDisplayFormat \"Watched Data\" 3").contains("Invalid parameter"));
  EXPECT_TRUE(Formats.isEmpty());
  EXPECT_FALSE(Type("Window.SetDisplayFormat \"Watched Data\" DISPLAY_FORMAT_HEX").contains("Invalid"));
  EXPECT_FALSE(Type("Window.SetDisplayFormat \"Watched Data\" 10").contains("Invalid"));
  ASSERT_EQ(Formats.size(), 2);
  EXPECT_EQ(Formats.at(0).at(0).toInt(), 16);
  EXPECT_EQ(Formats.at(1).at(0).toInt(), 10);
  EXPECT_TRUE(Type("Window.SetDisplayFormat Nowhere 10").contains("Unknown window"));

  pWatch->SetFlag(WF_CONTENTS_MODIFIABLE, false);
  EXPECT_TRUE(Type("Window.Clear \"Watched Data\"").contains("Invalid parameter"));

  EXPECT_TRUE(Type("Window.ShowFullScreen maybe").contains("Invalid parameter"));
  EXPECT_FALSE(m_pMain->isFullScreen());
  Type("Window.ShowFullScreen");
  EXPECT_TRUE(m_pMain->isFullScreen());
  Type("Window.ShowFullScreen");
  EXPECT_FALSE(m_pMain->isFullScreen());
  EXPECT_FALSE(m_pMain->isMaximized());
}

// Window > Undock is enabled, as a command too, whatever has the focus: it floats the dock
// of the window that has the focus and leaves every dock alone while no window has it.
TEST_F(WindowCommandsTest, UndockIsEnabledAndFloatsOnlyTheFocusedWindowsDock) {
  QAction* pUndock = Action("actionWindowUndock");
  ASSERT_NE(pUndock, nullptr);
  CWindow* pFunctions = m_pMain->FindWindowByName(QStringLiteral("Functions"), false);
  ASSERT_NE(pFunctions, nullptr);
  m_pMain->ShowDebugWindow(pFunctions, false);
  QApplication::setActiveWindow(m_pMain);
  if (QWidget* pFocus = QApplication::focusWidget()) pFocus->clearFocus();
  ASSERT_TRUE(PumpUntil([] { return MAINWIN_GetFocusedWindow() == nullptr; }, 3000));
  m_pMain->UpdateActions();
  EXPECT_TRUE(pUndock->isEnabled());
  EXPECT_TRUE(ACTION_IsEnabled(ID_WINDOW_UNDOCK));
  const auto FloatingDocks = [this] {
    QStringList aNames;
    for (QDockWidget* pDock : m_pMain->findChildren<QDockWidget*>()) {
      if (pDock->isFloating()) aNames << pDock->objectName();
    }
    return aNames;
  };
  const QStringList aBefore = FloatingDocks();
  pUndock->trigger();
  EXPECT_EQ(FloatingDocks(), aBefore);

  pFunctions->setFocus();
  ASSERT_TRUE(PumpUntil([&] { return MAINWIN_GetFocusedWindow() == pFunctions; }, 3000));
  m_pMain->UpdateActions();
  EXPECT_TRUE(pUndock->isEnabled());
  ASSERT_FALSE(pFunctions->GetDock()->isFloating());
  pUndock->trigger();
  EXPECT_TRUE(pFunctions->GetDock()->isFloating());
}
