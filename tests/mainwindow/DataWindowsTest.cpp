// The data windows of the main window while the demo is debugged on the emulated target:
// the watch list edited from the console, the memory window's bytes after the halt at
// main, the call stack's frames and the Local Data title of a caller frame.

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QTreeView>

#include "SessionFixture.h"
#include "expr/CallStack.h"
#include "views/memory/HexEditor.h"
#include "views/memory/MemWinServices.h"
#include "views/memory/MemoryWindow.h"
#include "views/symbols/CallStackWindow.h"
#include "views/symbols/GlobalsWindow.h"
#include "views/symbols/LocalsWindow.h"
#include "views/symbols/WatchWindow.h"

using namespace MainWindowTesting;

namespace {

class DataWindowsTest : public SessionTest {
protected:
  void Shot(const char* sName) {
    const QString sDir = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
    if (!sDir.isEmpty()) {
      QTest::qWait(300);
      m_pMain->grab().save(sDir + QLatin1Char('/') + QLatin1String(sName) + QStringLiteral(".png"));
    }
  }
  // Runs a console line as a user types it.
  void Type(const QString& sLine) {
    m_pMain->GetConsoleWindow()->ExecuteCommand(sLine);
    PumpUntil([] { return false; }, 30);
  }
  template <class T>
  T* Window(const char* sName) {
    CWindow* pWindow = m_pMain->FindWindowByName(QLatin1String(sName), false);
    m_pMain->ShowDebugWindow(pWindow, false);
    PumpUntil([] { return false; }, 30);
    return qobject_cast<T*>(pWindow);
  }
};

TEST_F(DataWindowsTest, TheWatchListFollowsTheConsoleAndTheWindowsFollowTheHalt) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(false));
  auto* pMemory = qobject_cast<CMemoryWindow*>(m_pMain->GetMemoryWindow(0));
  ASSERT_NE(pMemory, nullptr);
  m_pMain->ShowDebugWindow(pMemory, false);
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();

  // The memory window shows the bytes where the target stands: the vector table at 0.
  CHexEditor* pEditor = pMemory->GetEditor();
  ASSERT_TRUE(pMemory->GetHost()->isVisible())
      << pMemory->isVisible() << " " << pMemory->width() << "x" << pMemory->height() << " editor "
      << pEditor->isVisible() << " dock " << pMemory->parentWidget()->isVisible();
  ASSERT_GT(pEditor->GetVisibleByteCount(), 0u)
      << pEditor->isVisible() << " " << pEditor->width() << "x" << pEditor->height() << " window " << pMemory->width()
      << "x" << pMemory->height() << " rows " << pEditor->GetVisibleRowCount() << " per row " << pEditor->GetBytesPerRow();
  const auto FirstWordRead = [&] {
    const CMemBlock& View = pEditor->GetViewData();
    return View.Address == 0 && View.Data.size() >= 4 && View.Extra.size() >= 4 && View.Extra.left(4) == QByteArray(4, 0);
  };
  ASSERT_TRUE(PumpUntil(FirstWordRead));
  U32 SP = 0;
  memcpy(&SP, pEditor->GetViewData().Data.constData(), 4);
  EXPECT_EQ(SP & 0xFFF00000u, 0x20000000u) << "the initial stack pointer of the vector table";

  // The watch list from the console.
  auto* pWatch = Window<CWatchWindow>("Watched Data");
  ASSERT_NE(pWatch, nullptr);
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"g_Status.Tick\");"));
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"g_Motor\");"));
  Type(QStringLiteral("Window.Insert (\"Watched Data\", \"s_aStateTicks[1]\", 1);"));
  EXPECT_EQ(pWatch->GetExpressionTexts(),
            QStringList({"g_Status.Tick", "s_aStateTicks[1]", "g_Motor"}));
  Type(QStringLiteral("Window.Remove (\"Watched Data\", \"g_Motor\");"));
  EXPECT_EQ(pWatch->GetExpressionTexts(), QStringList({"g_Status.Tick", "s_aStateTicks[1]"}));
  // An expression that does not evaluate stays with its text.
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"no_such_thing + 1\");"));
  EXPECT_EQ(pWatch->GetExpressionTexts().last(), QStringLiteral("no_such_thing + 1"));
  CSymbolsDataModel* pModel = pWatch->GetSymbolsModel();
  ASSERT_TRUE(PumpUntil([&] { return pModel->GetReadState(pModel->index(0, 0)) == SRS_CURRENT; }));
  EXPECT_EQ(pModel->data(pModel->index(0, SYMCOL_VALUE)).toString(), QStringLiteral("0"));

  // Ctrl+Up carries the current row up; the entry row stays last.
  pWatch->SetCurrentItem(pWatch->MapFromSource(pModel->index(1, 0)));
  pWatch->GetActionMoveUp()->trigger();
  EXPECT_EQ(pWatch->GetExpressionTexts().first(), QStringLiteral("s_aStateTicks[1]"));
  EXPECT_TRUE(pModel->IsEntryRow(pModel->index(pModel->rowCount() - 1, 0)));

  // A text dropped on row 1 from another window is inserted before it (Window.Insert);
  // dropped on the entry row it is appended (Window.Add).
  const auto DropText = [&](const QString& sText, int Row) {
    QTreeView* pView = qobject_cast<QTreeView*>(pWatch->GetView());
    const QRect Rect = pView->visualRect(pWatch->MapFromSource(pModel->index(Row, 0)));
    const QPoint Pos = pView->viewport()->mapTo(pWatch, Rect.center());
    QMimeData Data;
    Data.setText(sText);
    QDropEvent Drop(QPointF(Pos), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    pWatch->OnDragDrop(&Drop);  // where the window's event filter hands a drop
    PumpUntil([] { return false; }, 30);
  };
  DropText(QStringLiteral("g_Status"), 1);
  EXPECT_EQ(pWatch->GetExpressionTexts().value(1), QStringLiteral("g_Status"));
  DropText(QStringLiteral("g_SpeedStats"), pModel->rowCount() - 1);
  EXPECT_EQ(pWatch->GetExpressionTexts().last(), QStringLiteral("g_SpeedStats"));

  // The globals and the call stack of the halt at main.
  auto* pGlobals = Window<CGlobalsWindow>("Global Data");
  ASSERT_NE(pGlobals, nullptr);
  EXPECT_TRUE(pGlobals->GetIndexOf(QStringLiteral("g_Motor"), Qt::CaseSensitive).isValid());
  auto* pStack = Window<CCallStackWindow>("Call Stack");
  ASSERT_NE(pStack, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pStack->GetCallStackModel()->rowCount() >= 2; }));
  EXPECT_TRUE(pStack->GetCallStackModel()->data(pStack->GetCallStackModel()->index(0, 0)).toString().startsWith(
      QLatin1String("main")));
  auto* pLocals = Window<CLocalsWindow>("Local Data");
  ASSERT_NE(pLocals, nullptr);
  Shot("s13a-data-windows");
}

}  // namespace
