// One request opens one context menu in the debug windows of the program, halted on the
// demo at main: a right click on each window's content as the window system delivers it,
// docked and floating, and a request from the keyboard where the window puts its menu.

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "SessionFixture.h"
#include "expr/ExprEval.h"
#include "expr/Symbol.h"
#include "gui/DockWindow.h"
#include "gui/ModelViewWindow.h"
#include "views/disassembly/DisassemblyWindow.h"
#include "views/memory/HexEditor.h"
#include "views/memory/MemoryWindow.h"
#include "views/source/SideBar.h"

using namespace MainWindowTesting;

namespace {

using ContextMenuOnceTest = SessionTest;

}  // namespace

TEST_F(ContextMenuOnceTest, EveryWindowOpensOneMenuPerRightClick) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(false));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  m_pMain->resize(1600, 1000);
  m_pMain->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_pMain));
  QStringList aOpened;  // the windows whose content opened a menu
  for (CWindow* pWindow : m_pMain->GetWindowList()) {
    if (pWindow == m_pMain) continue;
    const std::string sName = pWindow->GetName().toStdString();
    m_pMain->ShowDebugWindow(pWindow, false);
    if (CDockWindow* pDock = pWindow->GetDock()) m_pMain->resizeDocks({pDock}, {300}, Qt::Vertical);
    ASSERT_TRUE(PumpUntil([&] { return pWindow->isVisible() && pWindow->height() > 100; }, 3000))
        << sName << " visible " << pWindow->isVisible() << " height " << pWindow->height();
    // A table's first row, where there is one; else the middle of the window.
    QWidget* pTarget = pWindow;
    QPoint At = pWindow->rect().center();
    if (auto* pTable = qobject_cast<CModelViewWindow*>(pWindow); pTable != nullptr && pTable->GetView() != nullptr) {
      QTreeView* pView = pTable->GetView();
      PumpUntil([&] { return pView->model() != nullptr && pView->model()->rowCount() > 0; }, 2000);
      if (pView->model() != nullptr && pView->model()->rowCount() > 0) {
        pTarget = pView->viewport();
        At = pView->visualRect(pView->model()->index(0, 0)).center();
      }
    }
    const int Menus = MenusOfRightClick(pTarget, At);
    EXPECT_LE(Menus, 1) << sName;
    if (Menus > 0) aOpened << pWindow->GetName();
    if (pWindow->GetDock() != nullptr) pWindow->GetDock()->hide();  // room for the next
  }
  // The windows of the fault: halted, both have their menus.
  EXPECT_TRUE(aOpened.contains(QStringLiteral("Memory 1"))) << aOpened.join(',').toStdString();
  EXPECT_TRUE(aOpened.contains(QStringLiteral("Disassembly"))) << aOpened.join(',').toStdString();
  // Floating, where the window is the first to see the click, too.
  for (const char* sName : {"Memory 1", "Disassembly"}) {
    CWindow* pWindow = m_pMain->FindWindowByName(QLatin1String(sName), false);
    m_pMain->ShowDebugWindow(pWindow, false);
    pWindow->GetDock()->setFloating(true);
    pWindow->GetDock()->setGeometry(40, 40, 600, 400);  // on the screen
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pWindow->GetDock()));
    ASSERT_TRUE(PumpUntil([&] { return pWindow->isVisible() && pWindow->height() > 100; }, 3000)) << sName;
    EXPECT_EQ(MenusOfRightClick(pWindow, pWindow->rect().center()), 1) << sName << " floating";
    pWindow->GetDock()->setFloating(false);
  }
  // The disassembly's side bar has a menu of its own.
  CWindow* pDasm = m_pMain->FindWindowByName(QStringLiteral("Disassembly"), false);
  m_pMain->ShowDebugWindow(pDasm, false);
  QWidget* pBar = pDasm->findChild<CSideBar*>();
  ASSERT_NE(pBar, nullptr);
  EXPECT_EQ(MenusOfRightClick(pBar, QPoint(pBar->width() / 2, pBar->height() / 2)), 1);
}

// A menu asked for from the keyboard opens once, docked and floating, where the window
// puts it: in the memory window after the cursor's hex digit, in the disassembly five
// pixels into the text below the selected row. (Floating at the screen's left edge, so
// that the screen pushes the menu up at most, never sideways.)
TEST_F(ContextMenuOnceTest, AKeyboardMenuOpensOnceAtTheWindowsCursor) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(false));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  m_pMain->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_pMain));
  std::function<QPoint()> Expected;  // where the window puts the menu now, on the screen
  QList<int> aOffsets;                // per menu opened: its x less the expected x
  QTimer Closer;
  Closer.setInterval(5);
  QObject::connect(&Closer, &QTimer::timeout, [&] {
    auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!IsPopupActivated(pMenu)) return;
    aOffsets << pMenu->pos().x() - Expected().x();
    pMenu->close();
  });
  Closer.start();
  auto* pMemory = qobject_cast<CMemoryWindow*>(m_pMain->FindWindowByName(QStringLiteral("Memory 1"), false));
  auto* pDasm = qobject_cast<CDisassemblyWindow*>(m_pMain->FindWindowByName(QStringLiteral("Disassembly"), false));
  CHexEditor* pEditor = pMemory->GetEditor();
  const U64 Main = EXPR_Evaluate(QStringLiteral("main")).GetAddress();
  const QList<QPair<QWidget*, std::function<QPoint()>>> aCases = {
      {pEditor->GetForm().pTextEditor, [&] { return pEditor->mapToGlobal(pEditor->GetCursorMenuPos()); }},
      {pDasm->GetTextView(), [&] { return pDasm->GetTextView()->mapToGlobal(QPoint(5, 0)); }}};
  for (const bool IsFloating : {false, true}) {
    int Top = 20;
    for (CWindow* pWindow : {static_cast<CWindow*>(pMemory), static_cast<CWindow*>(pDasm)}) {
      m_pMain->ShowDebugWindow(pWindow, false);
      pWindow->GetDock()->setFloating(IsFloating);
      if (IsFloating) pWindow->GetDock()->setGeometry(0, std::exchange(Top, 320), 500, 260);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(pWindow->GetDock()));
      ASSERT_TRUE(PumpUntil([&] { return pWindow->isVisible() && pWindow->height() > 100; }, 3000));
    }
    ASSERT_TRUE(PumpUntil([&] { return pEditor->GetVisibleByteCount() > 0 && pDasm->FindLineByAddr(Main) >= 0; }));
    pEditor->SetCursorAddress(pEditor->GetFirstAddress() + 2, 0);
    pDasm->SelectLine(pDasm->FindLineByAddr(Main), true, true);
    for (const auto& [pView, Where] : aCases) {
      // The request reaches the focused view as the platform delivers the menu key's.
      Expected = Where;
      aOffsets.clear();
      pView->setFocus();
      QContextMenuEvent Event(QContextMenuEvent::Keyboard, QPoint(2, 2), pView->mapToGlobal(QPoint(2, 2)));
      QApplication::sendEvent(pView, &Event);
      PumpUntil([] { return false; }, 400);
      const std::string sCase = pView->metaObject()->className() + std::string(IsFloating ? " floating" : " docked");
      ASSERT_EQ(aOffsets.size(), 1) << sCase;
      if (IsFloating) {
        EXPECT_EQ(aOffsets.first(), 0) << sCase;
      }
    }
  }
}
