// The data windows on the emulated target and on QEMU, halted in our test programs: globals, locals
// of the selected frame and the call stack against what gdb-multiarch printed at the same
// stops on QEMU (tests/data/expr), reads only for the rows on screen, edits written to the
// target, block locals, and the watch list's own edits.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <memory>

#include "GdbFixtures.h"
#include "ValuesOnDevice.h"
#include "base/SysVars.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolLists.h"
#include "expr/CallStack.h"
#include "expr/UnwindRegTable.h"
#include "support/QemuServer.h"
#include "target/CoreLayer.h"
#include "target/DeviceDataManager.h"
#include "views/symbols/CallStackWindow.h"
#include "views/symbols/GlobalsWindow.h"
#include "views/symbols/LocalsWindow.h"
#include "views/symbols/WatchWindow.h"

using namespace DeviceTest;

namespace {

bool IsPlainName(const QString& s) {
  static const QRegularExpression Name(QStringLiteral("^[A-Za-z_]\\w*$"));
  return Name.match(s).hasMatch();
}

// The rows of the window's viewport all hold values (or cannot be read).
bool VisibleRowsCurrent(CSymbolsWindow* w) {
  const QModelIndexList Rows = w->GetRefreshItems(0);
  if (Rows.isEmpty()) return false;
  for (const QModelIndex& i : Rows) {
    if (w->GetSymbolsModel()->GetReadState(i) != SRS_CURRENT) return false;
  }
  return true;
}

void ShowSized(QWidget* w, int Height) {
  w->resize(700, Height);
  w->show();
  QCoreApplication::processEvents();
}

// The number a row's symbol holds, compared with gdb's as print/d showed it.
void ExpectRowValue(CSymbolsWindow* w, const QString& sName, const QString& sGdb) {
  const QModelIndex i = w->GetIndexOf(sName, Qt::CaseSensitive);
  ASSERT_TRUE(i.isValid()) << sName.toStdString();
  const CSymbol* p = w->GetSymbol(i);
  ASSERT_NE(p, nullptr);
  I64 Ours = 0;
  ASSERT_TRUE(SignedValue(*p, &Ours)) << sName.toStdString();
  EXPECT_EQ(Ours, sGdb.toLongLong()) << sName.toStdString();
}

// On the emulated target and on QEMU (the parameter).
class SymbolWindowsOnDevice : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    if (GetParam() && !TestSupport::CQemuServer::IsAvailable("cm3")) GTEST_SKIP() << "no qemu-system-arm";
  }
  void Start(const QString& sProgram, U64 StopPC = 0, const QString& sCore = QStringLiteral("cm3"),
             const QString& sOpt = QStringLiteral("O0"), int Dwarf = 5) {
    ASSERT_NO_FATAL_FAILURE(Values.Start(sProgram, sCore, sOpt, Dwarf, StopPC, GetParam()));
    Values.Session.pDevice->SetSessionStarted();
  }
  void TearDown() override {
    for (int Id : {PREF_CALLSTACK_PARAM_NAMES, PREF_CALLSTACK_PARAM_VALUES}) SYSVAR_SetValue(&SysVarTable[Id], 0, true);
    Stack.reset();
    Locals.reset();
    Globals.reset();
    Values.Close();
  }
  // Runs to an address and lets the windows take the halt.
  void RunTo(U64 Address) {
    // A late halt event of the previous stop may end the session's wait early.
    CDevice* pDevice = Values.Session.pDevice;
    const bool Halted = Values.Session.RunTo(Address) ||
                        PumpUntil([&] { return pDevice->IsHaltedPublished() && pDevice->GetPC() == Address; });
    ASSERT_TRUE(Halted) << std::hex << Address << " " << pDevice->GetPC();
    PumpFor(50);
  }
  CValuesOnDevice Values;
  std::unique_ptr<CGlobalsWindow> Globals;
  std::unique_ptr<CLocalsWindow> Locals;
  std::unique_ptr<CCallStackWindow> Stack;
};

TEST_P(SymbolWindowsOnDevice, GlobalDataShowsTheValuesGdbPrinted) {
  ASSERT_NO_FATAL_FAILURE(Start(QStringLiteral("values"), 0, QStringLiteral("cm3"), QStringLiteral("O0"), 4));
  Globals.reset(CGlobalsWindow::GetInstance(nullptr));
  ShowSized(Globals.get(), 3000);
  Globals->Init();  // as the main window does once the program is open
  ASSERT_GT(Globals->GetSymbolsModel()->GetNumSymbols(), 25);
  ASSERT_TRUE(PumpUntil([&] { return VisibleRowsCurrent(Globals.get()); }));
  int Compared = 0;
  for (const QStringList& r : ReadFixtureRows(QStringLiteral("expr/gdb_values.txt"), 3)) {
    if (r[0] != QLatin1String("values-cm3-O0-dwarf4") || !IsPlainName(r[1])) continue;
    const QModelIndex i = Globals->GetIndexOf(r[1], Qt::CaseSensitive);
    const CSymbol* p = Globals->GetSymbol(i);
    ASSERT_NE(p, nullptr) << r[1].toStdString();
    if (!p->TypeInfo.IsIntegerOrPointer() && !p->TypeInfo.IsEnum()) continue;
    ExpectRowValue(Globals.get(), r[1], r[2]);
    ++Compared;
  }
  EXPECT_GE(Compared, 12);
  // Every global once: the names are unique.
  const QStringList Names = Globals->GetSymbolNames();
  EXPECT_EQ(Names.size(), QSet<QString>(Names.begin(), Names.end()).size());
}

TEST_P(SymbolWindowsOnDevice, AHaltReadsOnlyTheVisibleScalarRows) {
  ASSERT_NO_FATAL_FAILURE(Start(QStringLiteral("values")));
  Globals.reset(CGlobalsWindow::GetInstance(nullptr));
  ShowSized(Globals.get(), 160);
  Globals->Init();
  ASSERT_TRUE(PumpUntil([&] { return VisibleRowsCurrent(Globals.get()); }));
  CSymbolsDataModel* m = Globals->GetSymbolsModel();
  const QModelIndexList Visible = Globals->GetRefreshItems(0);
  ASSERT_GE(Visible.size(), 3);
  ASSERT_LT(Visible.size(), m->GetNumSymbols() / 2);
  // Scalars of at most 8 bytes and the texts of char arrays are read; structures,
  // unions, other arrays and functions never.
  int Readable = 0;
  for (const QModelIndex& i : Visible) {
    const CSymbol* p = CSymbolsDataModel::SymbolOf(i);
    const int Tag = p->TypeTag;
    if (Tag == CTYPE_TAG_ARRAY ? p->IsShownAsString()
                               : Tag != CTYPE_TAG_STRUCT && Tag != CTYPE_TAG_UNION && p->ByteSize > 0 && p->ByteSize <= 8) {
      ++Readable;
    }
  }
  m->ResetReadCounter();
  ASSERT_NO_FATAL_FAILURE(RunTo(CTargetSession::Sym("v_locals")));
  ASSERT_TRUE(PumpUntil([&] { return VisibleRowsCurrent(Globals.get()); }));
  EXPECT_EQ(m->GetNumReadsPosted(), Readable);
  // The rows off the screen were not read.
  int Stale = 0;
  for (int r = 0; r < m->GetNumSymbols(); ++r) {
    const QModelIndex i = m->index(r, 0);
    if (!Visible.contains(i)) {
      EXPECT_EQ(m->GetReadState(i), SRS_STALE) << m->data(i).toString().toStdString();
      ++Stale;
    }
  }
  EXPECT_GT(Stale, 10);
}

TEST_P(SymbolWindowsOnDevice, AnEditedValueReadsBackFromTheTarget) {
  ASSERT_NO_FATAL_FAILURE(Start(QStringLiteral("values")));
  Globals.reset(CGlobalsWindow::GetInstance(nullptr));
  ShowSized(Globals.get(), 3000);
  Globals->Init();  // as the main window does once the program is open
  ASSERT_TRUE(PumpUntil([&] { return VisibleRowsCurrent(Globals.get()); }));
  CSymbolsDataModel* m = Globals->GetSymbolsModel();
  const QModelIndex Row = Globals->GetIndexOf(QStringLiteral("v_int"), Qt::CaseSensitive);
  const QModelIndex Value = Row.siblingAtColumn(SYMCOL_VALUE);
  // A text the type cannot hold writes nothing.
  EXPECT_FALSE(m->setData(Value, QStringLiteral("12x"), Qt::EditRole));
  EXPECT_TRUE(m->setData(Value, QStringLiteral("-4242"), Qt::EditRole));
  ASSERT_TRUE(PumpUntil([&] {
    const CSymbol* p = Globals->GetSymbol(Globals->GetIndexOf(QStringLiteral("v_int"), Qt::CaseSensitive));
    I64 v = 0;
    return p && SignedValue(*p, &v) && v == -4242 && m->GetReadState(Row) == SRS_CURRENT;
  }));
  const ELF_SYM_LOC Loc = Globals->GetSymbol(Row)->GetDataLoc();
  U8 aBytes[4] = {};
  ASSERT_EQ(CDeviceDataManager::GetInstance()->ReadSymData(&Loc, 4, nullptr, aBytes), 0);
  I32 OnTarget = 0;
  memcpy(&OnTarget, aBytes, 4);
  EXPECT_EQ(OnTarget, -4242);
  static const QRegularExpression Separators(QStringLiteral("[^-0-9]"));
  EXPECT_EQ(m->data(Value, Qt::DisplayRole).toString().remove(Separators), QStringLiteral("-4242"));
}

// A text typed into a char array is cut to the array, terminator included: the member
// after it keeps its value.
TEST_P(SymbolWindowsOnDevice, AStringEditStaysInsideItsArray) {
  ASSERT_NO_FATAL_FAILURE(Start(QStringLiteral("values")));
  Globals.reset(CGlobalsWindow::GetInstance(nullptr));
  ShowSized(Globals.get(), 3000);
  Globals->Init();  // as the main window does once the program is open
  CSymbolsDataModel* m = Globals->GetSymbolsModel();
  const QModelIndex Nodes = Globals->GetIndexOf(QStringLiteral("v_nodes"), Qt::CaseSensitive);
  const QModelIndex Tag = m->index(0, 0, m->index(0, 0, Nodes));
  ASSERT_EQ(m->data(Tag).toString(), QStringLiteral("tag"));
  const U64 Addr = CSymbolsDataModel::SymbolOf(Tag)->GetAddress();
  EXPECT_TRUE(m->setData(Tag.siblingAtColumn(SYMCOL_VALUE), QStringLiteral("ABCDEFGHIJKLMNOP"), Qt::EditRole));
  U8 aBytes[12] = {};
  U8 aStatus[12] = {};
  ASSERT_TRUE(PumpUntil([&] {
    CDeviceDataManager::GetInstance()->ReadMem(Addr, nullptr, 12, 0, 0, 0, aBytes, aStatus);
    return aBytes[0] == 'A';
  }));
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(aBytes), 8), QByteArray("ABCDEFG\0", 8));
  I32 First = 0;
  memcpy(&First, aBytes + 8, 4);
  EXPECT_EQ(First, 11) << "v_nodes[0].pair.first";
}

TEST_P(SymbolWindowsOnDevice, LocalsOfFramesZeroAndOneAreWhatGdbPrinted) {
  U64 StopPC = 0;
  QList<QStringList> Rows;
  for (const QStringList& r : ReadFixtureRows(QStringLiteral("expr/gdb_locals.txt"), 4)) {
    if (r[0] != QLatin1String("values-cm3-O0-dwarf5")) continue;
    if (r[1] == QLatin1String("stop")) {
      StopPC = r[2].mid(2).toULongLong(nullptr, 16);
    } else if (IsPlainName(r[2])) {
      Rows << r;
    }
  }
  ASSERT_NE(StopPC, 0u);
  ASSERT_NO_FATAL_FAILURE(Start(QStringLiteral("values"), StopPC));
  Stack = std::make_unique<CCallStackWindow>(nullptr);
  Locals.reset(CLocalsWindow::GetInstance(nullptr));
  ShowSized(Stack.get(), 300);
  ShowSized(Locals.get(), 3000);
  QSignalSpy Unwound(CCallStack::GetInstance(), &CCallStack::UnwindComplete);
  Stack->UnwindStack();
  ASSERT_TRUE(PumpUntil([&] { return Unwound.count() > 0; }));
  ASSERT_GE(Stack->GetCallStackModel()->rowCount(), 3);
  for (int Frame : {0, 1}) {
    SCOPED_TRACE(Frame);
    // As a double-click on the frame's row does.
    Stack->OnItemActivated(Stack->GetCallStackModel()->index(Frame, 0));
    ASSERT_TRUE(PumpUntil([&] { return VisibleRowsCurrent(Locals.get()); }));
    EXPECT_EQ(CCallStack::GetInstance()->GetSelectedIndex(), Frame);
    EXPECT_EQ(Locals->GetWindowTitle(), Frame == 0 ? QStringLiteral("Local Data") : QStringLiteral("Local Data @ main"));
    int Compared = 0;
    for (const QStringList& r : Rows) {
      if (r[1].toInt() != Frame || !Locals->GetIndexOf(r[2], Qt::CaseSensitive).isValid()) continue;
      ExpectRowValue(Locals.get(), r[2], r[3]);
      ++Compared;
    }
    EXPECT_GE(Compared, Frame == 0 ? 6 : 1);
  }
  // Another unwind of the same stop (a window updating late) keeps the user's frame and its locals.
  const int Before = Unwound.count();
  Stack->UnwindStack();
  ASSERT_TRUE(PumpUntil([&] { return Unwound.count() > Before; }));
  ASSERT_TRUE(PumpUntil([&] { return VisibleRowsCurrent(Locals.get()); }));
  EXPECT_EQ(CCallStack::GetInstance()->GetSelectedIndex(), 1);
  EXPECT_EQ(Locals->GetWindowTitle(), QStringLiteral("Local Data @ main"));
}

TEST_P(SymbolWindowsOnDevice, ABlockLocalIsListedOnlyInsideItsBlock) {
  ASSERT_NO_FATAL_FAILURE(Start(QStringLiteral("basic")));
  ASSERT_NO_FATAL_FAILURE(RunTo(CTargetSession::Sym("InitRecords")));
  Locals.reset(CLocalsWindow::GetInstance(nullptr));
  ShowSized(Locals.get(), 600);
  Locals->UpdateFrame(0);
  EXPECT_FALSE(Locals->GetIndexOf(QStringLiteral("r"), Qt::CaseSensitive).isValid());
  // Into the loop body, where r is declared.
  ELF_SYM_HANDLE hBlock = 0;
  for (ELF_SYM_HANDLE h : ELFWRAP_GetLocalList(ELFWRAP_GetFuncAtAddr(CTargetSession::Sym("InitRecords"), true))) {
    if (QString::fromUtf8(ELF_GetSymName(h)) == QLatin1String("r")) hBlock = ELF_NavigateSym(ELF_NavParent, h);
  }
  ASSERT_NE(hBlock, 0u);
  const CAddrRange Block = ELFWRAP_GetSymAddrRange(hBlock);
  ASSERT_NO_FATAL_FAILURE(RunTo(Block.Start));
  Locals->UpdateFrame(0);
  EXPECT_TRUE(Locals->GetIndexOf(QStringLiteral("r"), Qt::CaseSensitive).isValid());
  EXPECT_TRUE(Locals->GetIndexOf(QStringLiteral("i"), Qt::CaseSensitive).isValid());
}

// Two halts in one function at one depth, reached through different callers: the
// caller's row shows its own name and parameters after each halt.
TEST_P(SymbolWindowsOnDevice, ACallerAtTheSameDepthShowsItsOwnParameters) {
  ASSERT_NO_FATAL_FAILURE(Start(QStringLiteral("callers")));
  for (int Id : {PREF_CALLSTACK_PARAM_NAMES, PREF_CALLSTACK_PARAM_VALUES}) SYSVAR_SetValue(&SysVarTable[Id], 1, true);
  Stack = std::make_unique<CCallStackWindow>(nullptr);
  ShowSized(Stack.get(), 300);
  CCallStackDataModel* m = Stack->GetCallStackModel();
  auto Text = [&](int Row) { return m->data(m->index(Row, CSCOL_FUNCTION)).toString(); };
  const QString aCallers[] = {QStringLiteral("First (a=3)"), QStringLiteral("Second (b=10,  c=20)")};
  for (const QString& sCaller : aCallers) {
    SCOPED_TRACE(sCaller.toStdString());
    ASSERT_NO_FATAL_FAILURE(RunTo(CTargetSession::Sym("Leaf")));
    EXPECT_TRUE(PumpUntil([&] { return m->rowCount() > 3 && Text(1) == sCaller; }))
        << m->rowCount() << " rows, caller's row " << Text(1).toStdString();
    EXPECT_TRUE(Text(0).startsWith(QLatin1String("Leaf (v="))) << Text(0).toStdString();
    EXPECT_EQ(Text(2), QStringLiteral("main (void)"));
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, SymbolWindowsOnDevice, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                           return Info.param ? std::string("Qemu") : std::string("Emulated");
                         });

// The rows of the Call Stack window agree with gdb's frames.
class CallStackWindowOnDevice : public ::testing::TestWithParam<int> {
protected:
  void TearDown() override {
    for (int Id : {PREF_CALLSTACK_PARAM_NAMES, PREF_CALLSTACK_PARAM_VALUES}) SYSVAR_SetValue(&SysVarTable[Id], 0, true);
    Window.reset();
    Values.Close();
  }
  CValuesOnDevice Values;
  std::unique_ptr<CCallStackWindow> Window;
};

std::vector<int> CallStackCases() {
  std::vector<int> Ids;
  const QList<GDB_CASE> Cases = ReadGdbFixtures();
  for (int i = 0; i < Cases.size(); ++i) {
    // The callstack program on the Cortex-M3, and a C++ program (inlined copies in inlined
    // copies, a lambda called through a template) on both cores.
    if ((Cases[i].Program == QLatin1String("callstack") && Cases[i].Core == QLatin1String("cm3")) ||
        Cases[i].Program == QLatin1String("inlining/filterapp")) {
      Ids.push_back(i);
    }
  }
  return Ids;
}

TEST_P(CallStackWindowOnDevice, RowsAgreeWithGdbBacktrace) {
  const GDB_CASE c = ReadGdbFixtures()[GetParam()];
  SCOPED_TRACE(c.Label().toStdString());
  ASSERT_NO_FATAL_FAILURE(Values.Start(c.Program, c.Core, c.Opt, c.Dwarf, c.StopPC));
  for (int Hit = 0; Hit < 20 && Values.Session.pDevice->GetSP() != c.StopSP; ++Hit) {
    ASSERT_TRUE(Values.Session.RunTo(c.StopPC));
  }
  ASSERT_EQ(Values.Session.pDevice->GetSP(), c.StopSP);
  Values.Session.pDevice->SetSessionStarted();
  for (int Id : {PREF_CALLSTACK_PARAM_NAMES, PREF_CALLSTACK_PARAM_VALUES}) SYSVAR_SetValue(&SysVarTable[Id], 1, true);
  Window = std::make_unique<CCallStackWindow>(nullptr);
  ShowSized(Window.get(), 500);
  QSignalSpy Unwound(CCallStack::GetInstance(), &CCallStack::UnwindComplete);
  Window->UnwindStack();
  CCallStackDataModel* m = Window->GetCallStackModel();
  ASSERT_TRUE(PumpUntil([&] { return Unwound.count() > 0; }));
  ASSERT_GT(m->rowCount(), c.Frames.size());
  const int n = CCallStack::GetInstance()->GetNumFrames();
  ASSERT_EQ(m->rowCount(), n + 1);
  EXPECT_TRUE(m->data(m->index(n, 0)).toString().startsWith(QLatin1String("Top of stack")));
  static const QRegularExpression StackFrame(QStringLiteral("^( *\\d+) @ (.+)$"));
  static const QRegularExpression NotHex(QStringLiteral("[^0-9A-F]"));
  bool AfterException = false;
  int Width = -1;
  for (int i = 0; i < c.Frames.size(); ++i) {
    const GDB_FRAME& g = c.Frames[i];
    SCOPED_TRACE(QStringLiteral("frame %1 %2").arg(i).arg(g.Func).toStdString());
    const QString sFunc = m->data(m->index(i, CSCOL_FUNCTION)).toString();
    if (g.Func == QLatin1String("<signal handler called>")) {
      // Where the interrupt hit depends on the timing of the two emulators.
      AfterException = true;
      continue;
    }
    EXPECT_TRUE(sFunc.startsWith(GdbUnqualifiedName(g.Func))) << sFunc.toStdString();
    if (!AfterException) {
      EXPECT_TRUE(m->data(m->index(i, CSCOL_SOURCE)).toString().contains(QStringLiteral(":%1").arg(g.Line)))
          << m->data(m->index(i, CSCOL_SOURCE)).toString().toStdString() << " line " << g.Line << " frame line "
          << CCallStack::GetInstance()->GetFrame(i, 0)->GetSrcLoc().Line;
    }
    if (i == 0) {
      EXPECT_EQ(m->data(m->index(i, CSCOL_PC)).toString().remove(NotHex).toULongLong(nullptr, 16), g.PC);
    }
    // "  8 @ 2000FFF0": the size right-aligned, the stack pointer with the block separator.
    const QString sFrame = m->data(m->index(i, CSCOL_STACK_FRAME)).toString();
    const QRegularExpressionMatch Parts = StackFrame.match(sFrame);
    ASSERT_TRUE(Parts.hasMatch()) << sFrame.toStdString();
    EXPECT_EQ(Parts.captured(2).remove(NotHex).size(), 8) << sFrame.toStdString();
    const int w = static_cast<int>(sFrame.indexOf(QLatin1String(" @ ")));
    if (Width < 0) Width = w;
    EXPECT_EQ(w, Width) << "the frame sizes are right-aligned";
    // Parameters as gdb's bt shows them at -O0: "Recurse (n=1)".
    if (c.Opt == QLatin1String("O0") && g.Func == QLatin1String("Recurse")) {
      EXPECT_TRUE(sFunc.startsWith(QLatin1String("Recurse (n="))) << sFunc.toStdString();
    }
    if (g.Func == QLatin1String("main")) {
      EXPECT_EQ(sFunc, c.Program == QLatin1String("callstack") ? QStringLiteral("main (void)") : QStringLiteral("main()"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(GdbFixtures, CallStackWindowOnDevice, ::testing::ValuesIn(CallStackCases()));

TEST(CallStackWindowOnDeviceLimits, TheDepthLimitEndsWithItsRow) {
  CValuesOnDevice Values;
  const GDB_CASE c = ReadGdbFixtures()[CallStackCases().front()];
  ASSERT_NO_FATAL_FAILURE(Values.Start(c.Program, c.Core, c.Opt, c.Dwarf, c.StopPC));
  Values.Session.pDevice->SetSessionStarted();
  auto Window = std::make_unique<CCallStackWindow>(nullptr);
  ShowSized(Window.get(), 300);
  const U32 Regs = CORE_GetRegTableRegs();
  Window->SetPreference(PREF_CALLSTACK_DEPTH_LIMIT, 3);
  Window->UnwindStack();
  CCallStackDataModel* m = Window->GetCallStackModel();
  ASSERT_TRUE(PumpUntil([&] { return m->rowCount() > 0 && CCallStack::GetInstance()->GetNumFrames() <= 4; }));
  PumpFor(50);
  const int n = CCallStack::GetInstance()->GetNumFrames();
  EXPECT_EQ(m->data(m->index(n, 0)).toString(), QStringLiteral("Top of stack - depth limit reached"));
  CORE_InitRegTable(50, Regs);
  Window.reset();
  Values.Close();
}

}  // namespace
