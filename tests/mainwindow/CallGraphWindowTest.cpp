// The Call Graph window in the main window as the program builds it: opened from the
// View menu with the callstack test program open, Show.CallGraph typed in the console
// expanding the tree down to the function and selecting it, the path of maximum stack
// usage, the grouping actions keeping the expansion, and the jumps to source and
// disassembly; stack totals against GCC's own stack-usage and call-graph files, also
// when the function symbols claim sizes far beyond the program's code.

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTreeView>
#include <QtEndian>

#include <functional>
#include <map>

#include "base/NumberFormat.h"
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

// GCC's own figures of a unit: each function's static stack (.su) and its calls (.ci).
struct GCC_GRAPH {
  std::map<QString, I64> Own;
  std::multimap<QString, QString> Calls;
  // The worst-case stack of a function: its own plus the largest total of its callees.
  I64 Total(const QString& sName) const {
    I64 Max = 0;
    auto [It, End] = Calls.equal_range(sName);
    for (; It != End; ++It) Max = std::max(Max, Total(It->second));
    return Own.at(sName) + Max;
  }
};

// Compiles the unit with the test programs' start-up and runtime for the Cortex-M3 as the
// test programs are built, with GCC's stack-usage and call-graph files; the program's path,
// empty when the compiler failed.
QString CompileWithGccGraph(const QString& sSource, const QString& sDir, GCC_GRAPH* pGraph) {
  const QString sPrograms = TestSupport::DataDir() + QStringLiteral("/../programs");
  const QStringList aFlags = {"-mcpu=cortex-m3", "-mthumb", "-mfloat-abi=soft", "-O0", "-g3", "-gdwarf-5",
                              "-ffreestanding", "-nostdlib", "-fno-common", "-ffunction-sections",
                              "-fdata-sections", "-I" + sPrograms + "/common"};
  const auto Gcc = [&](const QStringList& aArgs) {
    QProcess p;
    p.setWorkingDirectory(sDir);
    p.start(QStringLiteral("arm-none-eabi-gcc"), aFlags + aArgs);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  };
  const QString sElf = sDir + QStringLiteral("/unit.elf");
  if (!Gcc({"-fstack-usage", "-fcallgraph-info=su", "-c", sSource, "-o", "unit.o"}) ||
      !Gcc({"-c", sPrograms + "/arm/startup.c", "-o", "startup.o"}) ||
      !Gcc({"-c", sPrograms + "/common/runtime.c", "-o", "runtime.o"}) ||
      !Gcc({"-T" + sPrograms + "/arm/cortexm.ld", "startup.o", "unit.o", "runtime.o", "-Wl,--gc-sections", "-lgcc",
            "-o", sElf})) {
    return QString();
  }
  QFile Su(sDir + QStringLiteral("/unit.su"));
  QFile Ci(sDir + QStringLiteral("/unit.ci"));
  if (!Su.open(QIODevice::ReadOnly) || !Ci.open(QIODevice::ReadOnly)) return QString();
  // "bigframes.c:3:31:Leaf\t905969680\tstatic"
  for (const QString& sLine : QString::fromUtf8(Su.readAll()).split('\n', Qt::SkipEmptyParts)) {
    const QStringList f = sLine.split('\t');
    pGraph->Own[f.value(0).section(':', -1)] = f.value(1).toLongLong();
  }
  // "edge: { sourcename: "Mid" targetname: "Leaf" label: ... }"
  static const QRegularExpression s_Edge(QStringLiteral("sourcename: \"(\\w+)\" targetname: \"(\\w+)\""));
  for (auto It = s_Edge.globalMatch(QString::fromUtf8(Ci.readAll())); It.hasNext();) {
    const auto m = It.next();
    pGraph->Calls.emplace(m.captured(1), m.captured(2));
  }
  return sElf;
}

// A copy of a 32-bit little-endian ELF program whose function symbols all claim Size bytes.
bool CopyWithFuncSizes(const QString& sFrom, const QString& sTo, U32 Size) {
  QFile In(sFrom);
  if (!In.open(QIODevice::ReadOnly)) return false;
  QByteArray b = In.readAll();
  const auto U16At = [&](qsizetype o) { return qFromLittleEndian<U16>(b.constData() + o); };
  const auto U32At = [&](qsizetype o) { return qFromLittleEndian<U32>(b.constData() + o); };
  const U32 ShOff = U32At(0x20);
  for (U32 i = 0; i < U16At(0x30); ++i) {
    const qsizetype Sh = ShOff + qsizetype(i) * U16At(0x2E);
    if (U32At(Sh + 4) != 2) continue;  // SHT_SYMTAB
    const U32 EntSize = U32At(Sh + 0x24);
    for (U32 o = U32At(Sh + 0x10); EntSize && o + EntSize <= U32At(Sh + 0x10) + U32At(Sh + 0x14); o += EntSize) {
      if ((static_cast<U8>(b[o + 12]) & 0xF) == 2) qToLittleEndian<U32>(Size, b.data() + o + 8);  // STT_FUNC: st_size
    }
  }
  QFile Out(sTo);
  return Out.open(QIODevice::WriteOnly) && Out.write(b) == b.size();
}

}  // namespace

// Frames of about 900 MB each along one call path (a stack total past 2^31 bytes): every
// function's Stack Total is GCC's worst case from its .su and .ci files, and its calls are
// GCC's. A copy whose function symbols claim 99,999,000 bytes each (near the size limit,
// far beyond the program's few kilobytes of code) gives the same graph: no function is
// scanned past its code.
TEST_F(CallGraphWindowTest, StackTotalsAreGccsAlsoWhenSymbolsClaimHugeSizes) {
  GCC_GRAPH Gcc;
  const QString sElf = CompileWithGccGraph(TestSupport::DataDir() + QStringLiteral("/profile/bigframes.c"), m_Dir.path(), &Gcc);
  ASSERT_FALSE(sElf.isEmpty());
  ASSERT_GT(Gcc.Total(QStringLiteral("main")), I64(0x7FFFFFFF));
  const QString sHuge = m_Dir.filePath(QStringLiteral("huge.elf"));
  ASSERT_TRUE(CopyWithFuncSizes(sElf, sHuge, 99999000));
  // Every function at the top level, each with its own tree's figures.
  Type(QStringLiteral("Edit.Preference PREF_CG_GROUP_BY_ROOT_FUNCS 0"));
  for (const QString& sPath : {sElf, sHuge}) {
    const std::string sFile = QFileInfo(sPath).fileName().toStdString();
    Type(QStringLiteral("File.Open \"%1\"").arg(sPath));
    Action("actionWindowShowCallGraph")->trigger();
    CCallGraphDataModel* pModel = Graph()->GetCallGraphModel();
    ASSERT_TRUE(PumpUntil([&] { return pModel->GetNumTopLevelItems() == CALLGRAPH_GetNumRows() && CALLGRAPH_GetNumRows() > 0; }, 5000))
        << sFile;
    std::map<QString, const CALLGRAPH_ITEM*> Items;
    for (int i = 0; i < pModel->GetNumTopLevelItems(); ++i) Items[pModel->GetTopLevelItem(i)->Name] = pModel->GetTopLevelItem(i);
    for (const auto& [sName, Own] : Gcc.Own) {
      ASSERT_TRUE(Items.count(sName)) << sName.toStdString() << " in " << sFile;
      const CALLGRAPH_ITEM& Item = *Items[sName];
      EXPECT_EQ(CCallGraphDataModel::StackText(Item, true).toStdString(), TEXT_FormatInt64(Gcc.Total(sName), true).toStdString())
          << sName.toStdString() << " in " << sFile;
      EXPECT_EQ(Item.Row.NumCalls, Gcc.Calls.count(sName)) << sName.toStdString() << " in " << sFile;
    }
  }
  Type(QStringLiteral("Edit.Preference PREF_CG_GROUP_BY_ROOT_FUNCS 1"));
}

// An RV64 program whose code ends at the last address of the 64-bit space (its last
// function's range ends at all ones): the View menu's entry builds its graph as that of
// the same program linked 16 bytes lower. The code lies above the 32-bit range that the
// code analysis takes, so no call is known: every function is a root with the stack of
// its frame description (objdump --dwarf=frames-interp: 32, 16 and 16 bytes).
TEST_F(CallGraphWindowTest, CodeEndingAtTheTopOfTheAddressSpaceGivesTheGraphOfTheCode16BytesLower) {
  ASSERT_GE(m_pMain->InitCoreSupportPlugin(0x134000FF, false), 0);
  QStringList aGraphs;
  for (const char* sName : {"attop", "belowtop"}) {
    Type(QStringLiteral("File.Open \"%1/attop/%2-rv64-O0-dwarf5.elf\"").arg(TestSupport::ProgramsDir(), QLatin1String(sName)));
    const U64 Helper = ELFWRAP_GetSymAddr(FindFunc(QStringLiteral("helper")), false);
    Action("actionWindowShowCallGraph")->trigger();
    CCallGraphDataModel* pModel = Graph()->GetCallGraphModel();
    const auto IsBuilt = [&] {
      for (int i = 0; i < pModel->GetNumTopLevelItems(); ++i) {
        if (pModel->GetTopLevelItem(i)->Row.Start == Helper) return true;
      }
      return false;
    };
    ASSERT_TRUE(PumpUntil(IsBuilt, 5000)) << sName;
    QStringList Rows;
    for (int i = 0; i < pModel->GetNumTopLevelItems(); ++i) {
      const CALLGRAPH_ITEM& Item = *pModel->GetTopLevelItem(i);
      Rows << QStringList{Item.Name, CCallGraphDataModel::StackText(Item, true), CCallGraphDataModel::StackText(Item, false),
                          CCallGraphDataModel::DepthText(Item), QString::number(Item.Row.NumCalls)}
                  .join('|');
    }
    aGraphs << Rows.join('\n');
  }
  EXPECT_EQ(aGraphs[0].toStdString(), aGraphs[1].toStdString());
  EXPECT_EQ(aGraphs[1].toStdString(), "helper|32|32|0|0\nmain|16|16|0|0\n_start|16|16|0|0");
}

namespace {

// The tree of the graph as the window holds it, one line per item indented by its level:
// name, stack total and local, code total and local, depth and the number of calls, with
// every item's callees built (a recursion ends the path).
QString GraphTree(CCallGraphDataModel* pModel) {
  QStringList Lines;
  const std::function<void(CALLGRAPH_ITEM&)> Add = [&](CALLGRAPH_ITEM& Item) {
    const QStringList Cells{Item.Name,
                            CCallGraphDataModel::StackText(Item, true),
                            CCallGraphDataModel::StackText(Item, false),
                            CCallGraphDataModel::CodeText(Item, true),
                            CCallGraphDataModel::CodeText(Item, false),
                            CCallGraphDataModel::DepthText(Item),
                            QString::number(Item.Row.NumCalls)};
    Lines << QString(Item.Level * 2, ' ') + Cells.join('|');
    pModel->BuildChildren(&Item);
    for (const auto& pChild : Item.Children) Add(*pChild);
  };
  for (int i = 0; i < pModel->GetNumTopLevelItems(); ++i) Add(*pModel->GetTopLevelItem(i));
  return Lines.join('\n');
}

// Programs whose code ends at the end of the 32-bit address space (its last byte at
// 0xFFFFFFFF): the View menu's entry builds the graph of the same program linked 1 MiB
// lower, for RV32 and the Cortex-M3, with six calls. The local stacks are the frames of
// objdump's prologues (RV32: _start 16, main 16, rec 32, mid 240, leaf 32; Cortex-M3: 8,
// 16, 24, 224, 16), the code sizes the functions' symbol sizes; main's call through a
// pointer is an unknown call.
struct AT4G_CASE {
  const char* sCore;
  U32 CoreId;
  const char* sGraph;
};

void PrintTo(const AT4G_CASE& c, std::ostream* pOs) { *pOs << c.sCore; }

class CallGraphAt4GTest : public CallGraphWindowTest, public ::testing::WithParamInterface<AT4G_CASE> {};

}  // namespace

TEST_P(CallGraphAt4GTest, CodeEndingAtTheEndOf32BitSpaceGivesTheGraphOfTheCode1MiBLower) {
  const AT4G_CASE& c = GetParam();
  ASSERT_GE(m_pMain->InitCoreSupportPlugin(c.CoreId, false), 0);
  QStringList aGraphs;
  for (const char* sName : {"at4g", "below4g"}) {
    Type(QStringLiteral("File.Open \"%1/at4g/%2-%3-O0-dwarf5.elf\"")
             .arg(TestSupport::ProgramsDir(), QLatin1String(sName), QLatin1String(c.sCore)));
    const U64 Main = ELFWRAP_GetSymAddr(FindFunc(QStringLiteral("main")), false);
    Action("actionWindowShowCallGraph")->trigger();
    CCallGraphDataModel* pModel = Graph()->GetCallGraphModel();
    const auto IsBuilt = [&] {
      for (int i = 0; i < CALLGRAPH_GetNumRows(); ++i) {
        if (CALLGRAPH_GetRow(i)->Start == Main) return pModel->GetNumTopLevelItems() > 0;
      }
      return false;
    };
    ASSERT_TRUE(PumpUntil(IsBuilt, 5000)) << sName;
    aGraphs << GraphTree(pModel);
  }
  EXPECT_EQ(aGraphs[0].toStdString(), aGraphs[1].toStdString());
  EXPECT_EQ(aGraphs[1].toStdString(), c.sGraph);
}

INSTANTIATE_TEST_SUITE_P(Cores, CallGraphAt4GTest,
                         ::testing::Values(AT4G_CASE{"rv32", 0x130000FF,
                                                     "_start|336+|16|224+|12|4 + FP|1\n"
                                                     "  main|320+|16|212+|56|3 + FP|2\n"
                                                     "    rec|304|32|156|60|2|1\n"
                                                     "      mid|272|240|96|66|1|2\n"
                                                     "        leaf|32|32|30|30|0|0\n"
                                                     "    <fp-call>|N/A|N/A|0|0|0|0"},
                                           AT4G_CASE{"cm3", CORE_ID_CM3,
                                                     "_start|288+|8|178+|10|4 + FP|1\n"
                                                     "  main|280+|16|168+|44|3 + FP|2\n"
                                                     "    rec|264|24|124|48|2|1\n"
                                                     "      mid|240|224|76|48|1|2\n"
                                                     "        leaf|16|16|28|28|0|0\n"
                                                     "    <fp-call>|N/A|N/A|0|0|0|0"}),
                         [](const auto& Info) { return std::string(Info.param.sCore); });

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
