// The keys and context menus that the main window handles for every window: the
// command table's alternative keys, Escape, Alt+Shift+S and the routing of a
// context-menu event to the window under the pointer, driven by QTest events.

#include <QContextMenuEvent>
#include <QDockWidget>
#include <QLineEdit>
#include <QVBoxLayout>

#include <QTreeView>

#include "commands/ActionRegistry.h"
#include "gui/Dialog.h"
#include "gui/DockWindow.h"
#include "mainwindow/WindowActionIds.h"
#include "MainWindowFixture.h"
#include "views/source/SourceWindow.h"

using namespace MainWindowTesting;

namespace {

// A debug window that counts the context menus it is asked to show.
class CMenuCountingWindow : public CWindow {
public:
  explicit CMenuCountingWindow(QWidget* pParent) : CWindow(pParent, QStringLiteral("Menu Test")) {
    setWindowFlags(Qt::Widget);
    m_pChild = new QWidget(this);
    setCentralWidget(m_pChild);
  }
  void ShowContextMenu(QPoint Pos) override {
    m_aPositions << Pos;
  }
  QWidget* m_pChild = nullptr;
  QList<QPoint> m_aPositions;
};

class KeysTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    m_pMain->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_pMain));
  }
  QWidget* SourceEditor() { return static_cast<CSourceWindow*>(m_pMain->GetSourceWindow())->GetEditor(); }
  // The source editor or the part of it that takes its focus has the focus.
  bool IsSourceFocused() {
    QWidget* pFocus = QApplication::focusWidget();
    return pFocus != nullptr && (pFocus == SourceEditor() || SourceEditor()->isAncestorOf(pFocus));
  }
  QLineEdit* ConsoleLine() { return m_pMain->GetConsoleWindow()->findChild<QLineEdit*>(); }
};

}  // namespace

TEST_F(KeysTest, AlternativeKeyRunsTheCommandOfItsShortcut) {
  // F6 is the alternative key of Debug.Halt (Ctrl+F5), which refuses while disconnected.
  QLineEdit* pLine = ConsoleLine();
  ASSERT_NE(pLine, nullptr);
  pLine->setFocus();
  m_pMain->GetConsoleWindow()->Clear();
  QTest::keyClick(pLine, Qt::Key_F6);
  EXPECT_TRUE(ConsoleLines().join('\n').contains("Debug.Halt")) << ConsoleLines().join('\n').toStdString();
  // A key no record has reaches the focused widget unchanged.
  pLine->clear();
  QTest::keyClicks(pLine, "ab");
  EXPECT_EQ(pLine->text(), "ab");
}

TEST_F(KeysTest, EscapeStaysInTextFieldsAndOtherwiseReturnsToTheSource) {
  // A document in the source viewer, opened as the user does.
  QFile File(m_Dir.filePath("notes.c"));
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write("int x;\n");
  File.close();
  ASSERT_EQ(ACTION_Perform(MainWindowIds::ID_FILE_OPEN, File.fileName()), 0);
  ASSERT_TRUE(PumpUntil([&] { return SourceEditor()->isVisible(); }, 3000));

  QLineEdit* pLine = ConsoleLine();
  pLine->setFocus();
  QTest::keyClick(pLine, Qt::Key_Escape);
  // The console's own Escape goes from its input line to its text.
  EXPECT_TRUE(m_pMain->GetConsoleWindow()->isAncestorOf(QApplication::focusWidget()));

  // After a combo box closed its popup, Escape does nothing more.
  CComboBox::IsPopupClosed = true;
  ACTION_Perform(MainWindowIds::ID_WINDOW_SHOW, "Break & Tracepoints");
  CWindow* pTable = m_pMain->FindWindowByName("Break & Tracepoints", false);
  ASSERT_NE(pTable, nullptr);
  QWidget* pEditor = pTable->findChild<QTreeView*>();
  ASSERT_NE(pEditor, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pEditor->isVisible(); }, 3000));
  pEditor->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), pEditor);
  QTest::keyClick(pEditor, Qt::Key_Escape);
  EXPECT_FALSE(CComboBox::IsPopupClosed);
  EXPECT_EQ(QApplication::focusWidget(), pEditor);

  QTest::keyClick(pEditor, Qt::Key_Escape);
  EXPECT_TRUE(IsSourceFocused());

  // Alt+Shift+S is also the View menu's key of the Memory Usage window, whose shortcut
  // takes it first.
  pLine->setFocus();
  QTest::keyClick(pLine, Qt::Key_S, Qt::AltModifier | Qt::ShiftModifier);
  CWindow* pUsage = m_pMain->FindWindowByName("Memory Usage", false);
  ASSERT_NE(pUsage, nullptr);
  EXPECT_FALSE(pUsage->GetDock()->isHidden());
}

TEST_F(KeysTest, ContextMenuEventReachesTheWindowUnderThePointerOnce) {
  auto* pDock = new QDockWidget(QStringLiteral("Menu Test"), m_pMain);
  auto* pWindow = new CMenuCountingWindow(pDock);
  pDock->setWidget(pWindow);
  m_pMain->addDockWidget(Qt::LeftDockWidgetArea, pDock);
  pDock->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pMain));
  ASSERT_TRUE(PumpUntil([&] { return pWindow->m_pChild->isVisible() && pWindow->m_pChild->width() > 4; }, 3000));
  QTest::qWait(50);

  const QPoint Local = pWindow->m_pChild->rect().center();
  const QPoint Global = pWindow->m_pChild->mapToGlobal(Local);
  ASSERT_EQ(QApplication::widgetAt(Global), pWindow->m_pChild);
  QContextMenuEvent Click(QContextMenuEvent::Mouse, Local, Global);
  QApplication::sendEvent(pWindow->m_pChild, &Click);
  ASSERT_EQ(pWindow->m_aPositions.size(), 1);
  EXPECT_EQ(pWindow->m_aPositions.first(), pWindow->mapFromGlobal(Global));

  // The same click seen again opens no second menu; the keyboard's menu key does.
  QContextMenuEvent Again(QContextMenuEvent::Mouse, Local, Global);
  QApplication::sendEvent(pWindow->m_pChild, &Again);
  EXPECT_EQ(pWindow->m_aPositions.size(), 1);
  QContextMenuEvent Key(QContextMenuEvent::Keyboard, Local, Global);
  QApplication::sendEvent(pWindow->m_pChild, &Key);
  EXPECT_EQ(pWindow->m_aPositions.size(), 2);
  delete pDock;
}

// Right clicks on debug windows of the main window, as the window system delivers them:
// every click opens one context menu, also a second one at the same place. The Terminal
// opens its menu through the main window's handler, which a click at the last place
// reached no more; the Source Files window opens its own, after which the main window's
// handler opened a second one. Docked and floating (where the window itself is the
// first to see the event).
TEST_F(KeysTest, EveryRightClickOpensOneContextMenuAlsoAtTheSamePlace) {
  int Menus = 0;
  QTimer Closer;
  Closer.setInterval(5);
  QObject::connect(&Closer, &QTimer::timeout, [&] {
    if (QWidget* pPopup = QApplication::activePopupWidget()) {
      ++Menus;
      pPopup->close();
    }
  });
  Closer.start();
  for (const char* sName : {"Terminal", "Source Files"}) {
    CWindow* pWindow = m_pMain->FindWindowByName(QLatin1String(sName), false);
    ASSERT_NE(pWindow, nullptr) << sName;
    m_pMain->ShowDebugWindow(pWindow, false);
    for (bool IsFloating : {false, true}) {
      pWindow->GetDock()->setFloating(IsFloating);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(pWindow->GetDock()));
      ASSERT_TRUE(PumpUntil([&] { return pWindow->isVisible() && pWindow->height() > 20; }, 3000));
      QWidget* pTop = pWindow->window();
      const QPoint At = pWindow->mapTo(pTop, pWindow->rect().center());
      for (int Click = 1; Click <= 2; ++Click) {
        Menus = 0;
        QTest::mouseClick(pTop->windowHandle(), Qt::RightButton, Qt::NoModifier, At);
        PumpUntil([] { return false; }, 100);
        EXPECT_EQ(Menus, 1) << sName << (IsFloating ? " floating" : " docked") << ", click " << Click;
      }
    }
    pWindow->GetDock()->setFloating(false);
  }
}
