// The Show and Watch commands on the main window as the program builds it: typed in
// the console, or started by their shortcut after a selection in another window.

#include <QApplication>
#include <QDialog>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QTimer>

#include "../gui/GuiTestUtil.h"
#include "commands/ActionRegistry.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "expr/ExprEval.h"
#include "gui/DockWindow.h"
#include "mainwindow/WindowActionIds.h"
#include "views/memory/HexEditor.h"
#include "views/memory/MemoryWindow.h"
#include "views/source/SourceWindow.h"
#include "MainWindowFixture.h"

using namespace MainWindowTesting;
using namespace MainWindowIds;

namespace {

class ShowCommandsTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    QMutexLocker Hold(CDevice::GetInstance()->GetDeviceMutex());
    ASSERT_EQ(ELFWRAP_Open(TestSupport::ProgramPath("basic", "cm3", "O0", 5)), 0);
  }
  void TearDown() override {
    CSourceWindow::GetInstance()->CloseAll();
    {
      QMutexLocker Hold(CDevice::GetInstance()->GetDeviceMutex());
      ELFWRAP_Close();
    }
    MainWindowTest::TearDown();
  }
  QString Type(const QString& sLine) {
    m_pMain->GetConsoleWindow()->Clear();
    m_pMain->GetConsoleWindow()->ExecuteCommand(sLine);
    QTest::qWait(CConsoleWindow::UPDATE_DELAY_MS + 30);
    return ConsoleLines().join('\n');
  }
  CSourceWindow* Source() { return CSourceWindow::GetInstance(); }
  // The active document's file name, the line (from 1) and column (from 0) where the
  // selection begins, and the selected text.
  std::string Shown() {
    const QPoint Pos = Source()->GetEditor()->GetCursorTextPos();
    const QString sSelected = Source()->GetEditor()->GetSelectedText();
    return QStringLiteral("%1:%2:%3 [%4]")
        .arg(Source()->GetActiveFile().sFileName)
        .arg(Pos.y() + 1)
        .arg(Pos.x() - sSelected.size())
        .arg(sSelected)
        .toStdString();
  }
  bool IsShown(CWindow* pWindow) { return pWindow->GetDock() != nullptr && !pWindow->GetDock()->isHidden(); }
  CWindow* WindowNamed(const char* sName) { return m_pMain->FindWindowByName(QLatin1String(sName), false); }
};

}  // namespace

// A function selected in the disassembly window is what Ctrl+U shows in the source.
TEST_F(ShowCommandsTest, SelectionInOneWindowIsShownByTheShortcut) {
  m_pMain->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_pMain));
  emit m_pMain->GetDisassemblyWindow()->FuncSelected(FindFunc("Multiply"));
  QTest::keyClick(m_pMain, Qt::Key_U, Qt::ControlModifier);
  EXPECT_EQ(Shown(), "basic.c:76:4 [Multiply]");
  EXPECT_TRUE(ConsoleLines().join('\n').contains("Show.Source (\"Multiply\")")) << ConsoleLines().join('\n').toStdString();
}

TEST_F(ShowCommandsTest, SourceDefinitionAndDeclarationSelectTheNameOrTheColumn) {
  // The source viewer enables these two while its cursor stands on a symbol.
  ACTION_SetEnabled(157, true);
  ACTION_SetEnabled(158, true);
  const struct {
    const char* sLine;
    const char* sShown;
  } aCases[] = {
      {"Show.Source Add", "basic.c:72:4 [Add]"},
      {"Show.Source basic.c:73:10", "basic.c:73:9 []"},
      {"Show.Definition Multiply", "basic.c:76:4 [Multiply]"},
      {"Show.Declaration g_int", "basic.c:12:4 [g_int]"},
      {"Show.Line 0", "basic.c:1:0 []"},
      {"Show.Line 100000", "basic.c:$:0 []"},
  };
  for (const auto& c : aCases) {
    const QString sOut = Type(QLatin1String(c.sLine));
    EXPECT_FALSE(sOut.contains("rror")) << c.sLine << ": " << sOut.toStdString();
    const QString sText = Source()->GetDocText(Source()->GetActiveFile().sFilePath);
    const QString sLast = QString::number(sText.count('\n') + (sText.endsWith('\n') ? 0 : 1));
    EXPECT_EQ(Shown(), QString(QLatin1String(c.sShown)).replace("$", sLast).toStdString()) << c.sLine;
  }
  const struct {
    const char* sLine;
    const char* sError;
  } aErrors[] = {
      {"Show.Source NoSuchThing", "No source info"},
      {"Show.Definition g_nothing", "No source code definition information"},
      {"Show.Declaration g_nothing", "No source code declaration information"},
      {"Show.Line abc", "Not a number"},
      {"Show.CallGraph g_nothing", "Invalid parameter"},
      {"Show.Data g_nothing", "Could not resolve the data location of this symbol"},
      {"Show.MemoryMap g_nothing", "Could not resolve the memory location of this symbol"},
      {"Show.InstTrace abc", "Not a number"},
  };
  for (const auto& c : aErrors) {
    EXPECT_TRUE(Type(QLatin1String(c.sLine)).contains(QLatin1String(c.sError))) << c.sLine;
  }
  // A failed command leaves the source as it was.
  EXPECT_EQ(QString::fromStdString(Shown()).section(':', 0, 0), "basic.c");
}

TEST_F(ShowCommandsTest, DataShowsTheBytesInTheCurrentMemoryWindow) {
  // The memory window shows bytes while a target is connected.
  CDeviceLog Log;
  ASSERT_TRUE(ConnectToEmulatedTarget(Log));
  auto* pMemory = qobject_cast<CMemoryWindow*>(m_pMain->GetMemoryWindows().first());
  ASSERT_NE(pMemory, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pMemory->GetEditor()->GetVisibleByteCount() > 0; }, 5000));
  const U64 Addr = ELFWRAP_ResolveLocationAddr(QStringLiteral("g_int"));
  ASSERT_NE(Addr, ~0ull);

  const QString sOut = Type("Show.Data g_int");
  EXPECT_FALSE(sOut.contains("rror")) << sOut.toStdString();
  const HEXEDIT_SELECTION& Sel = pMemory->GetEditor()->GetSelection();
  EXPECT_EQ(Sel.Size, 4u);
  EXPECT_EQ(std::min(Sel.Anchor, Sel.End), Addr);
  EXPECT_LE(pMemory->GetEditor()->GetFirstAddress(), Addr);
  // Show.Memory runs inside Show.Data and is not echoed itself.
  EXPECT_FALSE(ConsoleLines().join('\n').contains("Show.Memory"));

  // A plain address with a size in hexadecimal; the go-back history holds the last place.
  Type("Show.Data 0x20000100 10");
  EXPECT_EQ(pMemory->GetEditor()->GetSelection().Size, 0x10u);
  EXPECT_EQ(pMemory->GetEditor()->GetFirstAddress(), 0x20000100u);
  EXPECT_FALSE(pMemory->GetEditor()->GetGoBackStack().isEmpty());
}

TEST_F(ShowCommandsTest, CallGraphInstTraceAndMemoryMapShowTheirWindows) {
  const U64 AddAddr = ELFWRAP_ResolveLocationAddr(QStringLiteral("Add"));
  for (const QString& sText : {QStringLiteral("Add"), QStringLiteral("basic.c:73"),
                               QStringLiteral("0x%1").arg(AddAddr + 2, 0, 16)}) {
    Type("Window.CloseAll");
    const QString sOut = Type(QStringLiteral("Show.CallGraph ") + sText);
    EXPECT_FALSE(sOut.contains("rror")) << sText.toStdString() << ": " << sOut.toStdString();
    EXPECT_TRUE(IsShown(WindowNamed("Call Graph"))) << sText.toStdString();
    EXPECT_TRUE(sOut.contains("Show.CallGraph (\"" + sText + "\")")) << sOut.toStdString();
  }

  QSignalSpy Backtrace(m_pMain, &CMainWindow::BacktraceSelected);
  Type("Show.InstTrace 3");
  ASSERT_EQ(Backtrace.count(), 1);
  EXPECT_EQ(Backtrace.first().first().toLongLong(), 3);
  EXPECT_TRUE(IsShown(WindowNamed("Instruction Trace")));

  // An address outside the memory map is not in it; the Memory Usage window shows anyway.
  EXPECT_TRUE(Type("Show.MemoryMap 0x90000000").contains("Not contained in memory map"));
  EXPECT_TRUE(IsShown(WindowNamed("Memory Usage")));
  EXPECT_TRUE(ConsoleLines().join('\n').contains("Show.MemoryMap (\"0x90000000\")")) << ConsoleLines().join('\n').toStdString();
}

// The command table echoes a Watch command as it is typed; what it performs follows.
TEST_F(ShowCommandsTest, WatchCommandsPerformTheWindowCommandsOnWatchedData) {
  const QString sOut = Type("Watch.Add g_counter");
  EXPECT_TRUE(sOut.contains("Watch.Add (\"g_counter\");\nWindow.Add (\"Watched Data\", \"g_counter\")"))
      << sOut.toStdString();
  const QString sInsert = Type("Watch.Insert g_int 2");
  EXPECT_TRUE(sInsert.contains("Window.Insert (\"Watched Data\", \"g_int\", 2)")) << sInsert.toStdString();
  EXPECT_TRUE(Type("Watch.Remove g_int").contains("Window.Remove (\"Watched Data\", \"g_int\")"));
  EXPECT_TRUE(Type("Watch.Add").contains("Wrong parameter count"));

  // The dialog, cancelled, adds nothing.
  bool IsCancelled = false;
  GuiTest::OnModal<QDialog>([&](QDialog* pDialog) {
    IsCancelled = pDialog->windowTitle() == "Watch";
    pDialog->reject();
  });
  m_pMain->GetConsoleWindow()->Clear();
  ACTION_Trigger(247);
  EXPECT_TRUE(IsCancelled);
  EXPECT_FALSE(ConsoleLines().join('\n').contains("Window.Add"));
}

// The commands without arguments, and Watch.Quick with exactly one, refuse any other
// count: no window moves and no dialog opens on an expression of an earlier run.
TEST_F(ShowCommandsTest, PCCommandsAndQuickWatchCheckTheirArgumentCount) {
  QStringList aDialogs;  // none may come; any that does is closed
  QTimer Closer;
  Closer.setInterval(20);
  QObject::connect(&Closer, &QTimer::timeout, [&] {
    if (auto* pDialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      aDialogs << pDialog->windowTitle();
      pDialog->reject();
    }
  });
  Closer.start();
  for (const char* sLine : {"Show.PC (1)", "Show.PCLine (1)", "Watch.Quick", "Watch.Quick (g_int, 1)"}) {
    EXPECT_TRUE(Type(QLatin1String(sLine)).contains("Wrong parameter count")) << sLine;
  }
  EXPECT_FALSE(IsShown(m_pMain->GetDisassemblyWindow()));
  EXPECT_TRUE(aDialogs.isEmpty()) << aDialogs.join('|').toStdString();
}

// The Disassembly, never shown before, opened by Ctrl+D on a selected function gets the
// room that a window opened from the View menu gets: two fifths of the main window
// across a side area, a third of it across the top or bottom.
TEST_F(ShowCommandsTest, DisassemblyOpenedByItsShortcutGetsItsRoom) {
  m_pMain->resize(1000, 700);
  m_pMain->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_pMain));
  CWindow* pDasm = m_pMain->GetDisassemblyWindow();
  ASSERT_FALSE(IsShown(pDasm));
  ASSERT_FALSE(pDasm->GetDock()->WasShown());
  emit pDasm->FuncSelected(FindFunc("Multiply"));
  QTest::keyClick(m_pMain, Qt::Key_D, Qt::ControlModifier);
  ASSERT_TRUE(PumpUntil([&] { return IsShown(pDasm); }));
  QTest::qWait(50);
  QDockWidget* pDock = pDasm->GetDock();
  const Qt::DockWidgetArea Area = m_pMain->dockWidgetArea(pDock);
  if (Area == Qt::LeftDockWidgetArea || Area == Qt::RightDockWidgetArea) {
    EXPECT_GE(pDock->width(), m_pMain->width() * 2 / 5 - 10) << pDock->width() << " of " << m_pMain->width();
  } else {
    EXPECT_GE(pDock->height(), m_pMain->height() / 3 - 10) << pDock->height() << " of " << m_pMain->height();
  }
}
