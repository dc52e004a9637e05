// The Window commands on the main window as the program builds it: windows by name and
// former name, the numbered memory windows, closing, display formats and full screen.

#include <QDockWidget>
#include <QMenuBar>
#include <QTimer>

#include <memory>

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
  // A wrong count is refused once and leaves the window as it was, in either state.
  for (bool IsFull : {false, true}) {
    if (IsFull) Type("Window.ShowFullScreen 1");
    ASSERT_EQ(m_pMain->isFullScreen(), IsFull);
    const QString sLines = Type("Window.ShowFullScreen (1, 0);");
    EXPECT_EQ(sLines.count("Wrong parameter count"), 1) << sLines.toStdString();
    EXPECT_EQ(m_pMain->isFullScreen(), IsFull) << sLines.toStdString();
  }
  Type("Window.ShowFullScreen 0");
  ASSERT_FALSE(m_pMain->isFullScreen());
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

// Window > Undock floats the window that the user clicked into, the entry chosen with the
// mouse or from the keyboard (Alt+W, then U), whatever widget inside the window took the
// focus: with the keyboard the menu bar holds the focus while the menu is open, and it
// cannot give it back before the entry's command runs where that widget is disabled (the
// memory window's editor while no target is connected).
TEST_F(WindowCommandsTest, UndockFromTheMenuFloatsTheWindowClickedInto) {
  QMenu* pWindowMenu = m_pMain->Form().menuWindow;
  QAction* pUndock = Action("actionWindowUndock");
  QMenuBar* pBar = m_pMain->menuBar();
  for (const char* sName : {"Registers 1", "Memory 1", "Disassembly", "Instruction Trace", "Timeline", "Terminal"}) {
    for (const bool IsFromKeys : {false, true}) {
      SCOPED_TRACE(std::string(sName) + (IsFromKeys ? ", keys" : ", mouse"));
      CWindow* pWindow = m_pMain->FindWindowByName(QLatin1String(sName), false);
      ASSERT_NE(pWindow, nullptr);
      // The user comes from the source window, in the main window (which the platform has
      // made its focus window again after the last case's floating window).
      m_pMain->activateWindow();
      ASSERT_TRUE(PumpUntil([&] { return QGuiApplication::focusWindow() == m_pMain->windowHandle(); }, 3000));
      m_pMain->ShowDebugWindow(m_pMain->GetSourceWindow(), true);
      ASSERT_TRUE(PumpUntil([&] { return MAINWIN_GetFocusedWindow() == m_pMain->GetSourceWindow(); }, 3000));
      m_pMain->ShowDebugWindow(pWindow, false);
      QWidget* pContents = pWindow->centralWidget() != nullptr ? pWindow->centralWidget() : pWindow;
      // The middle of what the main window shows of the window's contents, once the
      // layout has given the window its place.
      QPoint Pos;
      ASSERT_TRUE(PumpUntil([&] {
        const QRect Shown = QRect(pContents->mapTo(m_pMain, QPoint(0, 0)), pContents->size()) & m_pMain->rect();
        Pos = Shown.center();
        const QWidget* pHit = m_pMain->childAt(Pos);
        return m_pMain->isActiveWindow() && pHit != nullptr && pWindow->isAncestorOf(pHit);
      }, 3000));
      QTest::mouseClick(m_pMain->windowHandle(), Qt::LeftButton, Qt::NoModifier, Pos);
      ASSERT_TRUE(PumpUntil([&] { return MAINWIN_GetFocusedWindow() == pWindow; }, 3000));
      bool IsChosen = false;
      const std::unique_ptr<QTimer> pPoll = WhenMenuShows([&](QMenu* pMenu) {
        if (IsFromKeys) {
          QTest::keyClick(pMenu, Qt::Key_U);
        } else {
          QTest::mouseClick(pMenu->windowHandle(), Qt::LeftButton, Qt::NoModifier, pMenu->actionGeometry(pUndock).center());
        }
        IsChosen = true;
      }, pWindowMenu);
      if (IsFromKeys) {
        QTest::keyClick(m_pMain->windowHandle(), Qt::Key_W, Qt::AltModifier);
      } else {
        QTest::mouseClick(m_pMain->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          pBar->mapTo(m_pMain, pBar->actionGeometry(pWindowMenu->menuAction()).center()));
      }
      ASSERT_TRUE(PumpUntil([&] { return IsChosen; }, 5000));
      EXPECT_TRUE(PumpUntil([&] { return pWindow->GetDock()->isFloating(); }, 3000));
      m_pMain->CloseDebugWindow(pWindow, false);  // docked again, and out of the next one's way
    }
  }
}
