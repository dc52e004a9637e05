// The Call Graph window in the main window as the program builds it: opened from the
// View menu with the callstack test program open, Show.CallGraph typed in the console
// expanding the tree down to the function and selecting it, the path of maximum stack
// usage, the grouping actions keeping the expansion, and the jumps to source and
// disassembly.

#include <QTreeView>

#include "commands/ActionRegistry.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolSrcLocs.h"
#include "gui/DockWindow.h"
#include "views/profile/CallGraph.h"
#include "views/profile/CallGraphWindow.h"
#include "MainWindowFixture.h"

using namespace MainWindowTesting;

namespace {

class CallGraphWindowTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_GE(m_pMain->InitCoreSupportPlugin(CORE_ID_CM3, false), 0);
  }
  void TearDown() override {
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
  void OpenProgram() {
    Type(QStringLiteral("File.Open \"%1\"").arg(TestSupport::ProgramPath("callstack", "cm3", "O0", 5)));
    QTest::qWait(20);
  }
  CCallGraphWindow* Graph() {
    return qobject_cast<CCallGraphWindow*>(m_pMain->FindWindowByName(QStringLiteral("Call Graph"), false));
  }
  QTreeView* View() { return Graph()->GetView(); }
  CALLGRAPH_ITEM* Current() { return Graph()->GetCurrentItem(); }
  // The names from the top-level item down to the item.
  static QStringList NamePath(const CALLGRAPH_ITEM* pItem) {
    QStringList Names;
    for (; pItem; pItem = pItem->pParent) Names.prepend(pItem->Name);
    return Names;
  }
  QModelIndex ViewIndexOf(const CALLGRAPH_ITEM* pItem) {
    QList<int> Rows;
    for (const CALLGRAPH_ITEM* p = pItem; p; p = p->pParent) Rows.prepend(p->Position);
    QModelIndex Source;
    for (int r : Rows) Source = Graph()->GetCallGraphModel()->index(r, 0, Source);
    return Graph()->MapFromSource(Source);
  }
};

}  // namespace

TEST_F(CallGraphWindowTest, TheViewMenuOpensTheGraphOfTheOpenProgram) {
  ASSERT_NE(Graph(), nullptr);
  EXPECT_TRUE(Graph()->IsEmpty());
  EXPECT_EQ(Graph()->GetEmptyWindowText(DEBUG_STATES()), QStringLiteral("no symbols"));
  OpenProgram();
  QAction* pShow = Action("actionWindowShowCallGraph");
  ASSERT_NE(pShow, nullptr);
  ASSERT_TRUE(pShow->isEnabled());
  pShow->trigger();
  ASSERT_TRUE(PumpUntil([&] { return !Graph()->IsEmpty(); }, 5000));
  EXPECT_FALSE(Graph()->GetDock()->isHidden());
  // Root functions only: the start-up code is one, main (which it calls) is not.
  CCallGraphDataModel* pModel = Graph()->GetCallGraphModel();
  QStringList TopNames;
  for (int i = 0; i < pModel->GetNumTopLevelItems(); ++i) TopNames << pModel->GetTopLevelItem(i)->Name;
  EXPECT_TRUE(TopNames.contains(QStringLiteral("Reset_Handler"))) << TopNames.join(',').toStdString();
  EXPECT_FALSE(TopNames.contains(QStringLiteral("main")));
  EXPECT_EQ(pModel->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Stack Total"));
  EXPECT_TRUE(View()->isColumnHidden(CGCOL_CALL_SITE_PC));

  // Unchecking Group By Root Functions sets the preference (echoed), which lists every function.
  QAction* pRoots = Graph()->GetActionGroupByRootFuncs();
  pRoots->setChecked(false);
  emit pRoots->triggered(false);
  ASSERT_TRUE(PumpUntil([&] { return pModel->GetNumTopLevelItems() == CALLGRAPH_GetNumRows(); }, 5000));
  EXPECT_TRUE(ConsoleLines().join('\n').contains(QStringLiteral("Edit.Preference")));
  pRoots->setChecked(true);
  emit pRoots->triggered(true);
  ASSERT_TRUE(PumpUntil([&] { return pModel->GetNumTopLevelItems() < CALLGRAPH_GetNumRows(); }, 5000));
}

TEST_F(CallGraphWindowTest, ShowCallGraphExpandsDownToTheFunctionAndSelectsIt) {
  OpenProgram();
  const QString sOut = Type(QStringLiteral("Show.CallGraph Leaf"));
  EXPECT_FALSE(sOut.contains(QStringLiteral("rror"))) << sOut.toStdString();
  ASSERT_NE(Current(), nullptr);
  EXPECT_EQ(Current()->Name, QStringLiteral("Leaf"));
  const QStringList Path = NamePath(Current());
  EXPECT_EQ(Path.first(), QStringLiteral("Reset_Handler")) << Path.join('>').toStdString();
  EXPECT_TRUE(Path.contains(QStringLiteral("main")));
  for (const CALLGRAPH_ITEM* p = Current()->pParent; p; p = p->pParent) {
    EXPECT_TRUE(View()->isExpanded(ViewIndexOf(p))) << p->Name.toStdString();
  }
  // The "Called From" column names the call site's source line.
  EXPECT_TRUE(CCallGraphDataModel::CalledFromText(*Current()).contains(QStringLiteral("callstack.c:")));

  // Show Implementation and Show Call Site perform the Show commands on source lines.
  Graph()->GetActionShowImpl()->trigger();
  EXPECT_TRUE(ConsoleLines().join('\n').contains(QStringLiteral("Show.Source (\"callstack.c:")))
      << ConsoleLines().join('\n').toStdString();
  m_pMain->GetConsoleWindow()->Clear();
  ASSERT_TRUE(Graph()->GetActionShowCallSite()->isEnabled());
  Graph()->GetActionShowCallSite()->trigger();
  EXPECT_TRUE(ConsoleLines().join('\n').contains(QStringLiteral("Show.Source (\"callstack.c:")));

  // A name that no function has expands nothing and reports the bad parameter.
  EXPECT_TRUE(Type(QStringLiteral("Show.CallGraph NoSuchFunction")).contains(QStringLiteral("Invalid parameter")));
}

TEST_F(CallGraphWindowTest, TheMaxStackPathEndsAtTheDeepestCalleeAndGroupingKeepsTheExpansion) {
  OpenProgram();
  Type(QStringLiteral("Show.CallGraph main"));
  ASSERT_NE(Current(), nullptr);
  ASSERT_EQ(Current()->Name, QStringLiteral("main"));
  // From main: the path of maximum stack usage as the builder gives it, ending selected.
  const CALLGRAPH_ITEM* pTop = Current();
  while (pTop->pParent) pTop = pTop->pParent;
  CALLGRAPH_ComputeRoot(CCallGraphDataModel::RowOf(pTop));
  I32 aPath[CALLGRAPH_MAX_PATH];
  const int n = CALLGRAPH_GetMaxStackPath(CCallGraphDataModel::RowOf(Current()), aPath);
  ASSERT_GE(n, 2);
  const int MainLevel = Current()->Level;
  Graph()->GetActionShowMaxPath()->trigger();
  ASSERT_NE(Current(), nullptr);
  EXPECT_EQ(Current()->Level, MainLevel + n - 1);
  EXPECT_EQ(CCallGraphDataModel::RowOf(Current()), aPath[n - 1]);
  const QStringList Expanded = NamePath(Current()->pParent);
  const I32 TopRow = CCallGraphDataModel::RowOf(pTop);  // the items are rebuilt below

  // Ungrouped, the items are rebuilt one per call site and the same rows stay expanded.
  QAction* pGroup = Graph()->GetActionGroupCallees();
  pGroup->setChecked(false);
  emit pGroup->triggered(false);
  EXPECT_FALSE(CALLGRAPH_GetGroupCallees());
  CCallGraphDataModel* pModel = Graph()->GetCallGraphModel();
  const CALLGRAPH_ITEM* pItem = pModel->FindTopLevelRow(TopRow);
  ASSERT_NE(pItem, nullptr);
  for (qsizetype i = 1; i < Expanded.size() && pItem; ++i) {
    EXPECT_TRUE(View()->isExpanded(ViewIndexOf(pItem))) << pItem->Name.toStdString();
    const CALLGRAPH_ITEM* pNext = nullptr;
    QStringList Names;
    for (const auto& p : pItem->Children) {
      Names << p->Name;
      if (p->Name == Expanded[i] && !pNext) pNext = p.get();
    }
    EXPECT_NE(pNext, nullptr) << Expanded.join('>').toStdString() << " below " << pItem->Name.toStdString() << ": "
                              << Names.join(',').toStdString();
    pItem = pNext;
  }
  ASSERT_NE(pItem, nullptr);
  pGroup->setChecked(true);
  emit pGroup->triggered(true);
  EXPECT_TRUE(CALLGRAPH_GetGroupCallees());
}

// A selection in the source, disassembly or functions window stores the function for
// Show.CallGraph; the View menu's Show Call Graph entry then shows it in the graph.
TEST_F(CallGraphWindowTest, ASelectionInTheCodeWindowsIsShownByShowCallGraph) {
  OpenProgram();
  const ELF_SYM_HANDLE hLeaf = FindFunc(QStringLiteral("Leaf"));
  const ELF_SYM_HANDLE hRecurse = FindFunc(QStringLiteral("Recurse"));
  ASSERT_NE(hLeaf, 0u);
  ASSERT_NE(hRecurse, 0u);
  QAction* pShow = Action("actionShowCallGraph");
  ASSERT_NE(pShow, nullptr);
  struct CASE {
    const char* sWindow;
    std::function<void(CWindow*)> Select;
    const char* sExpected;
  };
  const CASE aCases[] = {
      {"Disassembly", [&](CWindow* w) { emit w->InstSelected(ELFWRAP_GetSymAddr(hLeaf, false) + 2); }, "Leaf"},
      {"Functions", [&](CWindow* w) { emit w->FuncSelected(hRecurse); }, "Recurse"},
      // The line after a function's first one names the function whose code begins there.
      {"Source",
       [&](CWindow* w) {
         const CSrcLoc Loc = ELFWRAP_GetFuncSrcLoc(hLeaf);
         emit w->SrcLocSelected(CSrcLoc{Loc.File, Loc.Line + 1, 0, 0}, 0);
       },
       "Leaf"},
  };
  for (const CASE& c : aCases) {
    CWindow* pWindow = m_pMain->FindWindowByName(QLatin1String(c.sWindow), false);
    ASSERT_NE(pWindow, nullptr) << c.sWindow;
    c.Select(pWindow);
    ASSERT_TRUE(pShow->isEnabled()) << c.sWindow;
    pShow->trigger();
    ASSERT_TRUE(PumpUntil([&] { return Current() != nullptr && Current()->Name == QLatin1String(c.sExpected); }, 5000))
        << c.sWindow;
    EXPECT_FALSE(Graph()->GetDock()->isHidden());
  }
}
