// The debug windows on the basic test program (recursion, a loop, globals of every base
// type, a list of records) at -O0 and -O2, on the emulated LM3S6965 and on QEMU: the
// frame Local Data shows after a halt, values of casts and of variables whose location is
// a constant, checked against gdb-multiarch on QEMU.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "../gui/GuiTestUtil.h"
#include "SessionFixture.h"
#include "expr/CallStack.h"
#include "views/source/SourceEditor.h"
#include "gui/BacktraceSelection.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SymbolAddresses.h"
#include "expr/Symbol.h"
#include "views/symbols/CallStackWindow.h"
#include "views/symbols/GlobalsWindow.h"
#include "views/symbols/LocalsWindow.h"
#include "views/symbols/QuickWatchDialog.h"
#include "views/symbols/WatchWindow.h"
#include "views/source/SourceWindow.h"
#include "views/disassembly/DisassemblyWindow.h"

using namespace MainWindowTesting;

namespace {

// A session on a test program, and the rows of its data windows.
class ProgramWindowsTest : public SessionTest {
protected:
  // A typed command that lets the target run; true once it has halted again.
  bool RunAndHalt(const QString& sLine) {
    CDevice* pDevice = CDevice::GetInstance();
    Type(sLine);
    return PumpUntil([&] { return pDevice->IsHaltedPublished() && pDevice->FindQueuedJob(JT_ANY, nullptr) < 0; },
                     20000);
  }
  // The value text of a window's row once it has been read; empty before.
  static QString RowValue(CSymbolsWindow* w, const QString& sName) {
    const QModelIndex i = w->GetIndexOf(sName, Qt::CaseSensitive);
    CSymbolsDataModel* m = w->GetSymbolsModel();
    if (!i.isValid() || m->GetReadState(i) != SRS_CURRENT) return QString();
    return m->data(i.siblingAtColumn(SYMCOL_VALUE)).toString();
  }
  // Watched Data with a row of each expression, each row read (5 seconds at most each).
  CWatchWindow* WatchRead(const QStringList& aExprs) {
    auto* pWatch = Window<CWatchWindow>("Watched Data");
    if (!pWatch) return nullptr;
    // Only the rows on screen are read: room for every row and the empty one below.
    EXPECT_TRUE(GiveRoom({pWatch}, static_cast<int>(aExprs.size()) + 1));
    for (const QString& s : aExprs) {
      Type(QStringLiteral("Window.Add (\"Watched Data\", \"%1\");").arg(s));
    }
    for (const QString& s : aExprs) {
      EXPECT_TRUE(PumpUntil([&] { return !RowValue(pWatch, s).isEmpty(); }, 5000)) << s.toStdString();
    }
    return pWatch;
  }
  static QStringList RowNames(CSymbolsWindow* w) {
    QStringList a;
    CSymbolsDataModel* m = w->GetSymbolsModel();
    for (int r = 0; r < m->rowCount(); ++r) {
      a << m->data(m->index(r, 0)).toString();
    }
    return a;
  }
  static QStringList SortedRowNames(CSymbolsWindow* w) {
    QStringList a = RowNames(w);
    a.sort();
    return a;
  }
};

// A RISC-V test program on QEMU, where gdb-multiarch on QEMU gives the reference.
class QemuRv32WindowsTest : public ProgramWindowsTest {
protected:
  void SetUp() override {
    ProgramWindowsTest::SetUp();
    if (!TestSupport::CQemuServer::IsAvailable("rv32")) {
      GTEST_SKIP() << "no qemu-system-riscv32";
    }
  }
  // The program's session started and halted at main; the program's path.
  QString Start(const char* sProgram, const char* sOpt) {
    const QString sPath = TestSupport::ProgramPath(QLatin1String(sProgram), "rv32", QLatin1String(sOpt), 4);
    EXPECT_TRUE(OpenProject(WriteProject(sPath, false)) && SelectTarget(true, "rv32") && StartSession())
        << ConsoleText().toStdString();
    return sPath;
  }
};

class BasicProgramWindowsTest : public ProgramWindowsTest, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    ProgramWindowsTest::SetUp();
    if (GetParam() && !TestSupport::CQemuServer::IsAvailable("cm3")) {
      GTEST_SKIP() << "no QEMU";
    }
  }
  static QString Program(const char* sOpt) { return TestSupport::ProgramPath("basic", "cm3", sOpt, 5); }

  // The program's session started and halted at main.
  bool Start(const char* sOpt) {
    return OpenProject(WriteProject(Program(sOpt))) && SelectTarget(GetParam()) && StartSession();
  }
};

// Halted in the recursion's deepest call, Local Data shows that call's n, not main's
// locals, at once and after every halt of the kinds a user makes.
TEST_P(BasicProgramWindowsTest, LocalDataShowsTheHaltedFrame) {
  ASSERT_TRUE(Start("O0")) << ConsoleText().toStdString();
  auto* pLocals = Window<CLocalsWindow>("Local Data");
  auto* pStack = Window<CCallStackWindow>("Call Stack");
  ASSERT_NE(pLocals, nullptr);
  ASSERT_NE(pStack, nullptr);
  const int Base = static_cast<int>(MarkLine("factorial_base", "basic.c"));
  const auto ShowsDeepestCall = [&] {
    return PumpUntil([&] { return RowNames(pLocals) == QStringList{"n"} && RowValue(pLocals, "n") == "1"; }, 5000);
  };
  // A breakpoint on the line, and a run to it.
  Type(QStringLiteral("Break.SetOnSrc (\"basic.c:%1\");").arg(Base));
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.Continue ();")));
  EXPECT_TRUE(ShowsDeepestCall()) << RowNames(pLocals).join(',').toStdString() << " n=" << RowValue(pLocals, "n").toStdString();
  QAbstractItemModel* pFrames = pStack->GetCallStackModel();
  EXPECT_TRUE(pFrames->data(pFrames->index(0, 0)).toString().startsWith(QLatin1String("Factorial")));
  Type(QStringLiteral("Break.ClearOnSrc (\"basic.c:%1\");").arg(Base));
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.Reset ();")));
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.RunTo (\"basic.c:%1\");").arg(Base)));
  EXPECT_TRUE(ShowsDeepestCall()) << RowNames(pLocals).join(',').toStdString() << " n=" << RowValue(pLocals, "n").toStdString();
}

// Casts to character and short types of values the program computed show gdb's values in
// Watched Data.
TEST_P(BasicProgramWindowsTest, CastsToCharacterAndShortTypesShowGdbsValues) {
  ASSERT_TRUE(Start("O0")) << ConsoleText().toStdString();
  const QString sBase = QStringLiteral("basic.c:%1").arg(MarkLine("factorial_base", "basic.c"));
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.RunTo (\"%1\");").arg(sBase)));
  const QStringList aWatched{"(unsigned char)(n * 46)", "(signed char)(n + 200)", "(unsigned short)(n - 2)",
                             "(char)(n + 64)", "(unsigned long long)(n - 2)"};
  const QString sGdb = GdbAt(Program("O0"), sBase, GdbOutputs(aWatched));
  auto* pWatch = Window<CWatchWindow>("Watched Data");
  ASSERT_NE(pWatch, nullptr);
  ASSERT_TRUE(GiveRoom({pWatch}, static_cast<int>(aWatched.size()) + 1));
  for (const QString& s : aWatched) {
    Type(QStringLiteral("Window.Add (\"Watched Data\", \"%1\");").arg(s));
  }
  for (const QString& s : aWatched) {
    // gdb: "46 '.'"; the window shows the number and the character its own way.
    const QString sTheirs = GdbValue(sGdb, s).section(' ', 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return !RowValue(pWatch, s).isEmpty(); }, 5000)) << s.toStdString();
    // The window groups digits (blanks) and adds the character in parentheses.
    const QString sOurs = RowValue(pWatch, s).section(QLatin1Char('('), 0, 0).remove(QLatin1Char(' ')).remove(QChar(0x2008));
    EXPECT_EQ(sOurs, sTheirs)
        << s.toStdString() << ": ours " << sOurs.toStdString() << ", gdb " << GdbValue(sGdb, s).toStdString();
  }
}

// A variable whose location is a constant (at -O2, InitRecords' i where its loop begins:
// DW_OP_lit0; DW_OP_stack_value) shows gdb's value in Local Data.
TEST_P(BasicProgramWindowsTest, ConstantLocationsShowGdbsValues) {
  ASSERT_TRUE(Start("O2")) << ConsoleText().toStdString();
  // The loop's block begins at the function's second instruction.
  const U64 Stop = (ELFWRAP_GetSymAddr(FindFunc(QStringLiteral("InitRecords")), false) & ~1ull) + 2;
  Type(QStringLiteral("Break.Set (0x%1);").arg(Stop, 0, 16));
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.Continue ();")));
  ASSERT_EQ(CDevice::GetInstance()->GetPC(), Stop);
  const QString sGdb = GdbAt(Program("O2"), QStringLiteral("*0x%1").arg(Stop, 0, 16), GdbOutputs({"i"}));
  ASSERT_EQ(GdbValue(sGdb, "i").toStdString(), "0") << sGdb.toStdString();
  auto* pLocals = Window<CLocalsWindow>("Local Data");
  ASSERT_NE(pLocals, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return !RowValue(pLocals, "i").isEmpty(); }, 5000))
      << RowNames(pLocals).join(',').toStdString();
  EXPECT_EQ(RowValue(pLocals, "i").toStdString(), GdbValue(sGdb, "i").toStdString());
  // main's local before its square: DW_OP_lit3; DW_OP_stack_value (gdb: 3).
  Type(QStringLiteral("Break.Clear (0x%1);").arg(Stop, 0, 16));
  const U64 Main = ELFWRAP_GetSymAddr(FindFunc(QStringLiteral("main")), false) & ~1ull;
  const QString sMainGdb = GdbAt(Program("O2"), QStringLiteral("*0x%1").arg(Main + 2, 0, 16), GdbOutputs({"local"}));
  Type(QStringLiteral("Break.Set (0x%1);").arg(Main + 2, 0, 16));
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.Reset ();")));
  // The reset runs on to main as the session's start did: the halt at the reset vector
  // comes first, and a continue typed then would find the target still on its way.
  ASSERT_TRUE(PumpUntil([&] { return (CDevice::GetInstance()->GetPC() & ~1ull) == Main; }, 20000));
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.Continue ();")));
  ASSERT_EQ(CDevice::GetInstance()->GetPC(), Main + 2);
  ASSERT_EQ(GdbValue(sMainGdb, "local").toStdString(), "3") << sMainGdb.toStdString();
  EXPECT_TRUE(PumpUntil([&] { return RowValue(pLocals, "local") == GdbValue(sMainGdb, "local"); }, 5000))
      << RowValue(pLocals, "local").toStdString() << " gdb " << sMainGdb.toStdString();
}

// The source window marks the line gdb shows where the target halts, at -O0 and at -O2
// (where main's and InitRecords' first addresses also carry rows of other lines), in
// whatever folder the program's sources lie.
TEST_P(BasicProgramWindowsTest, TheHaltsShowGdbsLines) {
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  for (const char* sOpt : {"O0", "O2"}) {
    SCOPED_TRACE(sOpt);
    if (CDevice::GetInstance()->IsConnected()) {
      ACTION_Perform(ID_DEBUG_STOP);
      ASSERT_TRUE(PumpUntil([] { return !CDevice::GetInstance()->IsConnected(); }));
    }
    ASSERT_TRUE(Start(sOpt)) << ConsoleText().toStdString();
    const U64 Main = ELFWRAP_GetSymAddr(FindFunc(QStringLiteral("main")), false) & ~1ull;
    const U64 Init = ELFWRAP_GetSymAddr(FindFunc(QStringLiteral("InitRecords")), false) & ~1ull;
    Type(QStringLiteral("Break.Set (0x%1);").arg(Init, 0, 16));
    for (const U64 PC : {Main, Init}) {
      if (PC == Init) {
        ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.Continue ();")));
      }
      ASSERT_EQ(CDevice::GetInstance()->GetPC(), PC);
      ASSERT_TRUE(PumpUntil([&] { return pSource->GetPC() == PC; }));
      const QString sGdb = GdbAt(Program(sOpt), QStringLiteral("*0x%1").arg(PC, 0, 16), {});
      const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("basic\\.c:(\\d+)")).match(sGdb);
      ASSERT_TRUE(m.hasMatch()) << sGdb.toStdString();
      EXPECT_EQ(pSource->GetActiveFile().sFileName, QStringLiteral("basic.c"));
      EXPECT_EQ(pSource->GetPcLoc().Line, m.captured(1).toUInt()) << std::hex << PC;
    }
  }
}

// Halted at -O2 where rows of several lines start at the PC (main's entry: rows of lines
// 117 to 120, the last of them 117's; gdb shows 120), with those lines expanded: the PC's
// instruction row stands under gdb's line, where the PC line is marked, and not under 117,
// and there the caret and the back-trace cursor go; F10 steps one instruction while that
// row shows, and a source line once that line is collapsed.
TEST_P(BasicProgramWindowsTest, ThePcsInstructionRowStandsUnderGdbsLine) {
  ASSERT_TRUE(Start("O2")) << ConsoleText().toStdString();
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  CSourceEditor* pEditor = pSource->GetEditor();
  CDevice* pDevice = CDevice::GetInstance();
  const U64 Main = ELFWRAP_GetSymAddr(FindFunc(QStringLiteral("main")), false) & ~1ull;
  ASSERT_EQ(pDevice->GetPC(), Main);
  ASSERT_TRUE(PumpUntil([&] { return pSource->GetPC() == Main && pSource->GetPcLoc().IsValid(); }));
  const CSrcLoc Gdb = pSource->GetPcLoc();
  CSrcLoc Other;
  {
    ELFWRAP_LOCK();
    Other = ELFWRAP_GetAddrLastSrcLoc(Main);
  }
  Other.Column = 0;
  ASSERT_NE(Gdb.Line, Other.Line);
  pEditor->RequestLinesExpansion({Gdb, Other});
  ASSERT_TRUE(PumpUntil([&] { return pEditor->IsLineExpanded(Gdb); }, 5000));
  const int PcRow = pEditor->GetAddrTextPos(Main).y();
  ASSERT_GT(PcRow, pEditor->GetTextPos(Gdb).y());
  EXPECT_EQ(pEditor->GetRow(PcRow).Addr, Main);
  EXPECT_EQ(pEditor->GetRow(PcRow).DocLine, static_cast<int>(Gdb.Line));
  const int OtherRow = pEditor->GetTextPos(Other).y();
  for (int i = 1; i <= pEditor->GetRow(OtherRow).InstCount; ++i) EXPECT_NE(pEditor->GetRow(OtherRow + i).Addr, Main);

  // The halt's display puts the caret on the PC's row; so does a back-trace position there.
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.SetNextPC (0x%1);").arg(Main, 0, 16)));
  EXPECT_TRUE(PumpUntil([&] { return pEditor->GetCursorTextPos().y() == PcRow; }, 5000)) << pEditor->GetCursorTextPos().y();
  pEditor->SetCursorTextPos(QPoint(0, 0));
  static U64 s_BacktracePC = 0;
  s_BacktracePC = Main;
  GUI_SetBacktracePCQuery([](I64 Index, U64* pPC) {
    *pPC = s_BacktracePC;
    return Index == 1;
  });
  m_pMain->OnBacktraceSelected(1);
  EXPECT_EQ(pEditor->GetCursorTextPos().y(), PcRow);
  m_pMain->OnBacktraceSelected(-1);
  GUI_SetBacktracePCQuery(nullptr);

  // F10: one instruction while the PC's row shows under gdb's line; a source line once
  // that line is collapsed.
  const auto PressF10 = [&] {
    const U64 Before = pDevice->GetPC();
    QApplication::setActiveWindow(m_pMain);
    pEditor->GetCanvas()->setFocus();
    QTest::keyClick(pEditor->GetCanvas(), Qt::Key_F10);
    return PumpUntil([&] {
      return pDevice->IsHaltedPublished() && !pDevice->IsSrcStepInProgress() && pDevice->GetPC() != Before &&
             pSource->GetPC() == pDevice->GetPC();
    });
  };
  ASSERT_TRUE(PressF10()) << ConsoleText().toStdString();
  EXPECT_EQ(pDevice->GetPC(), Main + 2);  // past the PUSH
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.SetNextPC (0x%1);").arg(Main, 0, 16)));
  pEditor->CollapseLine(Gdb, true);
  ASSERT_FALSE(pEditor->IsLineExpanded(Gdb));
  ASSERT_TRUE(PressF10()) << ConsoleText().toStdString();
  EXPECT_GT(pSource->GetPcLoc().Line, Gdb.Line) << std::hex << pDevice->GetPC();
}

// A session stopped while Local Data shows rows, then another program opened: no warnings
// of frame bases, and the Call Stack of no target shows no frame.
TEST_P(BasicProgramWindowsTest, AnotherProgramAfterAStoppedSessionWarnsOfNothing) {
  ASSERT_TRUE(Start("O0")) << ConsoleText().toStdString();
  auto* pLocals = Window<CLocalsWindow>("Local Data");
  auto* pStack = Window<CCallStackWindow>("Call Stack");
  ASSERT_NE(pLocals, nullptr);
  ASSERT_NE(pStack, nullptr);
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.RunTo (\"basic.c:%1\");").arg(MarkLine("factorial_base", "basic.c"))));
  ASSERT_TRUE(PumpUntil([&] { return !RowValue(pLocals, "n").isEmpty(); }, 5000));
  ACTION_Perform(ID_DEBUG_STOP);
  ASSERT_TRUE(PumpUntil([] { return !CDevice::GetInstance()->IsConnected(); }));
  m_pMain->GetConsoleWindow()->Clear();
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  PumpUntil([] { return false; }, 500);
  EXPECT_FALSE(ConsoleText().contains(QStringLiteral("unsure frame base"))) << ConsoleText().toStdString();
  QAbstractItemModel* pFrames = pStack->GetCallStackModel();
  QStringList aRows;
  for (int r = 0; r < pFrames->rowCount(); ++r) {
    for (int c = 0; c < pFrames->columnCount(); ++c) aRows << pFrames->data(pFrames->index(r, c)).toString();
  }
  EXPECT_EQ(pFrames->rowCount(), 0) << aRows.join('|').toStdString();
  EXPECT_FALSE(aRows.join('|').contains(QStringLiteral("FFFF FFFF"))) << aRows.join('|').toStdString();
}

// An optimised program whose locals live only for a while (entryvalues.c: a parameter
// that the call it makes leaves dead, a fill loop whose locals are computed from registers
// and from the parameters' entry values) opens without a warning; at halts after the call
// and in the loop's last stretch, Local Data shows "<optimized out>" where gdb does, and
// gdb's value where it has one.
TEST_P(BasicProgramWindowsTest, ValuesKeptNowhereShowAsGdbShowsThem) {
  const QString sProgram = TestSupport::ProgramPath("entryvalues", "cm3", "O2", 5);
  ASSERT_TRUE(OpenProject(WriteProject(sProgram)));
  PumpUntil([] { return false; }, 300);
  const QString sOpened = ConsoleText();
  EXPECT_FALSE(sOpened.contains(QStringLiteral("location description"), Qt::CaseInsensitive)) << sOpened.toStdString();
  EXPECT_FALSE(sOpened.contains(QStringLiteral("warning"), Qt::CaseInsensitive)) << sOpened.toStdString();
  ASSERT_TRUE(SelectTarget(GetParam()) && StartSession()) << ConsoleText().toStdString();
  auto* pLocals = Window<CLocalsWindow>("Local Data");
  ASSERT_NE(pLocals, nullptr);
  ASSERT_TRUE(GiveRoom({pLocals}, 8));
  const auto Shown = [&](const QString& sName) {
    const QModelIndex i = pLocals->GetIndexOf(sName, Qt::CaseSensitive);
    return i.isValid() ? pLocals->GetSymbolsModel()->data(i.siblingAtColumn(SYMCOL_VALUE)).toString() : QString();
  };
  const struct {
    const char* sMark;
    QStringList aNames;
  } aStops[] = {
      {"dies_after", {"n", "r"}},          // Dies after its call
      {"fill_tail", {"c", "byte", "p"}},  // Fill's last bytes
  };
  for (const auto& Stop : aStops) {
    SCOPED_TRACE(Stop.sMark);
    const int Line = static_cast<int>(MarkLine(Stop.sMark, "entryvalues.c"));
    ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.RunTo (\"entryvalues.c:%1\");").arg(Line)));
    const U64 PC = CDevice::GetInstance()->GetPC();
    ASSERT_EQ(LineOf(PC), Line);
    const QString sGdb = GdbAt(sProgram, QStringLiteral("*0x%1").arg(PC, 0, 16), GdbOutputs(Stop.aNames));
    for (const QString& sName : Stop.aNames) {
      const QString sTheirs = GdbValue(sGdb, sName);
      if (sTheirs == QLatin1String("<optimized out>")) {
        EXPECT_TRUE(PumpUntil([&] { return Shown(sName) == sTheirs; }, 5000))
            << sName.toStdString() << ": " << Shown(sName).toStdString() << "\n" << sGdb.toStdString();
        const QModelIndex i = pLocals->GetIndexOf(sName, Qt::CaseSensitive);
        EXPECT_EQ(pLocals->GetSymbolsModel()->data(i.siblingAtColumn(SYMCOL_LOCATION)).toString(), sTheirs);
      } else {
        // gdb: "(uint8_t *) 0x20000041 <g_words+61> \"\""; the window groups the digits.
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("0x[0-9a-f]+")).match(sTheirs);
        ASSERT_TRUE(m.hasMatch()) << sGdb.toStdString();
        const QString sNumber = m.captured(0);
        EXPECT_TRUE(PumpUntil([&] { return !RowValue(pLocals, sName).isEmpty(); }, 5000)) << sName.toStdString();
        QString sOurs = RowValue(pLocals, sName).section(QRegularExpression(QStringLiteral("[\"(]")), 0, 0);
        sOurs.remove(QRegularExpression(QStringLiteral("[^0-9A-Fa-f]")));
        EXPECT_EQ(sOurs.toULongLong(nullptr, 16), sNumber.toULongLong(nullptr, 0))
            << sName.toStdString() << ": " << RowValue(pLocals, sName).toStdString() << ", gdb " << sTheirs.toStdString();
      }
    }
  }
}

// In a C++ program with the toolchain's library, members of base classes are reached in
// expressions (a std::vector's data through its base), and a class's base classes are
// children of its row in Local Data, with their own members.
TEST_P(BasicProgramWindowsTest, CppBaseClassesAreReachable) {
  const QString sProgram = TestSupport::ProgramPath("user/inventory", "cm3", "O0", 5);
  QFile Source(TestSupport::DataDir() + QStringLiteral("/../programs/user/inventory.cpp"));
  ASSERT_TRUE(Source.open(QIODevice::ReadOnly));
  const int Line = static_cast<int>(QString::fromUtf8(Source.readAll()).split('\n').indexOf(
                       QRegularExpression(QStringLiteral(".*// user:apply$")))) + 1;
  ASSERT_GT(Line, 0);
  ASSERT_TRUE(OpenProject(WriteProject(sProgram)) && SelectTarget(GetParam()) && StartSession())
      << ConsoleText().toStdString();
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.RunTo (\"inventory.cpp:%1\");").arg(Line)));
  const QStringList aExprs{"Stock.Items._M_impl._M_start[0].Count", "Stock.Items._M_impl._M_start[3].Count",
                           "Stock.Items._M_impl._M_finish - Stock.Items._M_impl._M_start"};
  const QString sGdb = GdbAt(sProgram, QStringLiteral("inventory.cpp:%1").arg(Line), GdbOutputs(aExprs));
  auto* pWatch = WatchRead(aExprs);
  ASSERT_NE(pWatch, nullptr);
  for (const QString& s : aExprs) {
    EXPECT_EQ(RowValue(pWatch, s).section(' ', 0, 0).toStdString(), GdbValue(sGdb, s).toStdString()) << s.toStdString();
  }
  // Local Data: Stock's Items has its base class, whose member _M_impl is there.
  auto* pLocals = Window<CLocalsWindow>("Local Data");
  ASSERT_NE(pLocals, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pLocals->GetIndexOf(QStringLiteral("Stock"), Qt::CaseSensitive).isValid(); }, 5000));
  CSymbol* pStock = pLocals->GetSymbol(pLocals->GetIndexOf(QStringLiteral("Stock"), Qt::CaseSensitive));
  ASSERT_NE(pStock, nullptr);
  const CSymbol& Items = pStock->FindMember(QStringLiteral("Items"));
  ASSERT_TRUE(Items.IsValid());
  CSymbol& ItemsRow = const_cast<CSymbol&>(Items);
  QStringList aChildren;
  for (int i = 0; i < ItemsRow.GetNumChildren(); ++i) aChildren << ItemsRow.GetChild(i).GetName();
  ASSERT_TRUE(aChildren.contains(QStringLiteral("<inherited members>"))) << aChildren.join(',').toStdString();
  CSymbol& Base = const_cast<CSymbol&>(ItemsRow.GetChild(static_cast<int>(aChildren.indexOf("<inherited members>"))));
  QStringList aBase;
  for (int i = 0; i < Base.GetNumChildren(); ++i) aBase << Base.GetChild(i).GetName();
  EXPECT_TRUE(aBase.contains(QStringLiteral("_M_impl"))) << aBase.join(',').toStdString();
}

// After each Step Into from main down to the leaf function, the Call Stack shows gdb's
// frames at that PC: the functions, and where each returns to (the caller frame's PC in
// gdb's backtrace). A step ends in its job, with no halt: the frames are unwound from the
// registers the step left, not from those cached before it.
TEST_P(BasicProgramWindowsTest, CallStackAfterEachStepIntoShowsGdbsFrames) {
  const QString sProgram = TestSupport::ProgramPath("callers", "cm3", "O0", 5);
  ASSERT_TRUE(OpenProject(WriteProject(sProgram)) && SelectTarget(GetParam()) && StartSession())
      << ConsoleText().toStdString();
  auto* pStack = Window<CCallStackWindow>("Call Stack");
  ASSERT_NE(pStack, nullptr);
  QAbstractItemModel* pFrames = pStack->GetCallStackModel();
  // Each stop's frames as "function@return address", the top frame first.
  const auto OurFrames = [&] {
    QStringList a;
    for (int r = 0; r < pFrames->rowCount(); ++r) {
      // "R14: 0000 00D7", "[0x2000FFDC]: 0000 0123": the digits after the rule (grouped with blanks).
      QString sRet = pFrames->data(pFrames->index(r, CSCOL_RETURN_ADDRESS)).toString().section(QStringLiteral(": "), -1);
      sRet.remove(QRegularExpression(QStringLiteral("[^0-9A-Fa-f]")));
      bool Ok = false;
      const U64 Ret = sRet.toULongLong(&Ok, 16);
      a << QStringLiteral("%1@%2").arg(pFrames->data(pFrames->index(r, CSCOL_FUNCTION)).toString(),
                                       Ok ? QString::number(Ret & ~1ull, 16) : QStringLiteral("?"));
    }
    return a;
  };
  QList<U64> aPCs;
  QList<QStringList> aOurs;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.StepInto ();")));
    Settle();
    aPCs << CDevice::GetInstance()->GetPC();
    aOurs << OurFrames();
  }
  ASSERT_EQ(FindFunc(QStringLiteral("Leaf")), ELFWRAP_GetFuncAtAddr(aPCs.last(), false));
  // gdb runs to each stop in turn (the first is where it halts first) and shows its backtrace.
  QStringList aCommands;
  for (qsizetype i = 0; i < aPCs.size(); ++i) {
    if (i > 0) aCommands << QStringLiteral("break *0x%1").arg(aPCs[i], 0, 16) << "continue";
    aCommands << "bt" << "delete";
  }
  const QString sGdb = GdbAt(sProgram, QStringLiteral("*0x%1").arg(aPCs[0], 0, 16), aCommands);
  const QStringList aGdbRuns = sGdb.split(QRegularExpression(QStringLiteral("\\n(?=#0 )")));
  static const QRegularExpression s_Frame(QStringLiteral("^#(\\d+)\\s+(?:0x([0-9a-f]+) in )?(\\S+) \\("),
                                          QRegularExpression::MultilineOption);
  int NumStops = 0;
  for (const QString& sRun : aGdbRuns) {
    if (!sRun.startsWith(QLatin1String("#0 "))) continue;
    ASSERT_LT(NumStops, aOurs.size()) << sGdb.toStdString();
    // gdb's frame n names the function and its PC, the return address of our frame n - 1.
    QStringList aTheirs;
    QString sPending;
    for (QRegularExpressionMatchIterator it = s_Frame.globalMatch(sRun); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      if (!sPending.isEmpty()) aTheirs << sPending + QLatin1Char('@') + QString::number(m.captured(2).toULongLong(nullptr, 16), 16);
      sPending = m.captured(3);
    }
    const QStringList& Ours = aOurs[NumStops];
    ASSERT_GE(Ours.size(), aTheirs.size()) << "stop " << NumStops;
    EXPECT_EQ(Ours.mid(0, aTheirs.size()).join(' ').toStdString(), aTheirs.join(' ').toStdString())
        << "stop " << NumStops << " at 0x" << std::hex << aPCs[NumStops];
    ++NumStops;
  }
  EXPECT_EQ(NumStops, 3) << sGdb.toStdString();
}

// Halted in a template's method inlined into main at -O2 (Ring<int, 4>::Push, its object
// the global s_Ring: `this` is a computed constant, DW_OP_addr; DW_OP_stack_value), Watched
// Data shows gdb's values of `this` and of members reached through it.
TEST_P(BasicProgramWindowsTest, ThisOfAnInlinedTemplateMethodShowsGdbsValues) {
  const QString sProgram = TestSupport::ProgramPath("inlining/filterapp", "cm3", "O2", 5);
  ASSERT_TRUE(OpenProject(WriteProject(sProgram)) && SelectTarget(GetParam()) && StartSession())
      << ConsoleText().toStdString();
  QFile Header(TestSupport::DataDir() + QStringLiteral("/../programs/user/filters.h"));
  ASSERT_TRUE(Header.open(QIODevice::ReadOnly));
  const int PushLine = static_cast<int>(QString::fromUtf8(Header.readAll()).split('\n').indexOf(
                           QRegularExpression(QStringLiteral(".*void Push\\(T v\\) \\{$")))) + 1;
  ASSERT_GT(PushLine, 0);
  const QString sWhere = QStringLiteral("filters.h:%1").arg(PushLine);
  Type(QStringLiteral("Break.SetOnSrc (\"%1\");").arg(sWhere));
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.Continue ();")));
  const QStringList aExprs{"this", "this->m_Head", "this->m_Data[1]", "(*this).m_Head", "v"};
  const QString sGdb = GdbAt(sProgram, sWhere, GdbOutputs(aExprs));
  auto* pWatch = WatchRead(aExprs);
  ASSERT_NE(pWatch, nullptr);
  for (const QString& s : aExprs) {
    // gdb: "(dsp::Ring<int, 4> * const) 0x200009e4 <s_Ring>" or "26"; ours: "2000 09E4" or "26".
    const QString sTheirs = GdbValue(sGdb, s);
    const QRegularExpressionMatch Hex = QRegularExpression(QStringLiteral("0x([0-9a-f]+)")).match(sTheirs);
    const U64 Theirs = Hex.hasMatch() ? Hex.captured(1).toULongLong(nullptr, 16) : sTheirs.toULongLong();
    QString sOurs = RowValue(pWatch, s);
    sOurs.remove(QRegularExpression(QStringLiteral("[^0-9A-Fa-f]")));
    const U64 Ours = sOurs.toULongLong(nullptr, Hex.hasMatch() ? 16 : 10);
    EXPECT_EQ(Ours, Theirs) << s.toStdString() << ": ours " << RowValue(pWatch, s).toStdString() << ", gdb "
                            << sTheirs.toStdString();
  }
}

// A parameter whose register is overwritten at the stop (filterapp -O2, Combine's k once r2
// is overwritten: DW_OP_entry_value(r2); DW_OP_stack_value, and the callee's frame does not
// keep r2) shows the value its caller passed, from the caller's call-site record, as gdb
// shows k@entry=7: in Local Data and Watched Data, with the Call Stack window open and
// without it (the unwinder then stops at the first caller).
TEST_P(BasicProgramWindowsTest, AnEntryValueShowsTheValueTheCallerPassed) {
  const QString sProgram = TestSupport::ProgramPath("inlining/filterapp", "cm3", "O2", 5);
  ASSERT_TRUE(OpenProject(WriteProject(sProgram)) && SelectTarget(GetParam()) && StartSession())
      << ConsoleText().toStdString();
  const U64 Entry = ELFWRAP_GetSymAddr(FindFunc(QStringLiteral("Combine")), false) & ~1ull;
  ASSERT_NE(Entry, 0u);
  const U64 Clobbered = Entry + 0xe;  // after "mul.w r2, r1, r2"
  auto* pLocals = Window<CLocalsWindow>("Local Data");
  ASSERT_NE(pLocals, nullptr);
  // k's row of a window: its text in a column, and whether it has been read at this stop.
  const auto Cell = [](CSymbolsWindow* w, int Column) {
    const QModelIndex i = w->GetIndexOf(QStringLiteral("k"), Qt::CaseSensitive);
    return w->GetSymbolsModel()->data(i.siblingAtColumn(Column)).toString();
  };
  const auto Read = [&Cell](CSymbolsWindow* w, const QString& sLocation) {
    return PumpUntil([&] {
      const QModelIndex i = w->GetIndexOf(QStringLiteral("k"), Qt::CaseSensitive);
      return i.isValid() && w->GetSymbolsModel()->GetReadState(i) == SRS_CURRENT &&
             Cell(w, SYMCOL_LOCATION).compare(sLocation, Qt::CaseInsensitive) == 0;
    }, 5000);
  };
  const auto Value = [&Cell](CSymbolsWindow* w) { return Cell(w, SYMCOL_VALUE).toStdString(); };
  const auto Row = [&Cell](CSymbolsWindow* w) {
    return (Cell(w, SYMCOL_VALUE) + " at " + Cell(w, SYMCOL_LOCATION)).toStdString();
  };
  Type(QStringLiteral("Break.Set (0x%1);").arg(Entry, 0, 16));
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.Continue ();")));
  ASSERT_EQ(CDevice::GetInstance()->GetPC(), Entry);
  ASSERT_TRUE(Read(pLocals, QStringLiteral("R2"))) << RowNames(pLocals).join(',').toStdString();
  ASSERT_EQ(Value(pLocals), "7");
  Type(QStringLiteral("Break.Set (0x%1);").arg(Clobbered, 0, 16));
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.Continue ();")));
  ASSERT_EQ(CDevice::GetInstance()->GetPC(), Clobbered);
  const QString sGdb = GdbAt(sProgram, QStringLiteral("*0x%1").arg(Clobbered, 0, 16), GdbOutputs({"k"}));
  ASSERT_EQ(GdbValue(sGdb, "k"), QStringLiteral("7")) << sGdb.toStdString();
  // A value the frame computes is no place in the target: its location reads as a value's.
  EXPECT_TRUE(Read(pLocals, QStringLiteral("const"))) << Row(pLocals);
  EXPECT_EQ(Value(pLocals), "7");
  auto* pWatch = Window<CWatchWindow>("Watched Data");
  ASSERT_NE(pWatch, nullptr);
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"k\");"));
  EXPECT_TRUE(Read(pWatch, QStringLiteral("const"))) << Row(pWatch);
  EXPECT_EQ(Value(pWatch), "7");
}

// A tracepoint set through a probe that cannot trace stays listed, and the console says
// that the probe does not support it; the emulated probe takes it without a word.
TEST_P(BasicProgramWindowsTest, TracepointsTheProbeCannotSetAreReported) {
  ASSERT_TRUE(Start("O0")) << ConsoleText().toStdString();
  m_pMain->GetConsoleWindow()->Clear();
  Type(QStringLiteral("Trace.SetPoint (TP_OP_START_TRACE, \"Add\");"));
  const QString sText = QStringLiteral("Tracepoints: not supported by the probe");
  EXPECT_EQ(PumpUntil([&] { return ConsoleText().contains(sText); }, GetParam() ? 5000 : 500), GetParam())
      << ConsoleText().toStdString();
  EXPECT_EQ(CDevice::GetInstance()->TpListCount(), 1);
}

// Values at stops of a program, against gdb's at the same stop: a program, its core and
// build, and the target it runs on.
struct CPP_VALUES_CASE {
  const char* sName;
  const char* sProgram;
  const char* sCore;
  const char* sOpt;
  int Dwarf;
  bool IsQemu;
};

void PrintTo(const CPP_VALUES_CASE& c, std::ostream* pOs) { *pOs << c.sName; }

const CPP_VALUES_CASE kCppValuesCases[] = {
    {"Rv32O0Dwarf5", "classes", "rv32", "O0", 5, false},
    {"Rv32O0Dwarf4", "classes", "rv32", "O0", 4, false},
    {"Rv32O2Dwarf5", "classes", "rv32", "O2", 5, false},
    {"Rv32O2Dwarf4", "classes", "rv32", "O2", 4, false},
    {"Rv32O0Dwarf5Qemu", "classes", "rv32", "O0", 5, true},
    {"Rv32O2Dwarf4Qemu", "classes", "rv32", "O2", 4, true},
    {"Cm3O0Dwarf5Qemu", "classes", "cm3", "O0", 5, true},
    // At -O2 on the Cortex-M3, Measure's c is an entry value where it stops: its value
    // comes from the caller's call-site parameters, as gdb takes it.
    {"Cm3O2Dwarf5", "classes", "cm3", "O2", 5, false},
    {"Cm3O2Dwarf5Qemu", "classes", "cm3", "O2", 5, true},
};

// A stop (the line of a mark in the program's source) and the expressions compared there.
struct CPP_VALUES_STOP {
  const char* sMark;
  QStringList aExprs;
};

const CPP_VALUES_STOP kCppValuesStops[] = {
    {"grow",
     {"this", "by", "m_Id", "this->m_Mode", "m_Center.y", "m_Radius", "m_Area", "m_Stamp", "m_Mask", "m_Visible",
      "m_Level", "m_Hist[2]", "m_Name[1]", "(*this).m_Center.x", "this->m_Hist[3]", "g_Circle.m_Id",
      "g_Circle.m_Stamp", "g_Circle.m_Radius", "g_Circle.m_Level", "g_Circle.m_Center.y", "g_Scale", "g_Ready",
      "sizeof(*this)",
      "m_Stamp * 2", "m_Mask >> 60", "m_Radius * 2", "m_Grade", "m_Grade + 0", "m_Grade > 100"}},
    {"measure",
     {"c.m_Id", "c.m_Center.x", "c.m_Area", "c.m_Mask", "c.m_Visible", "c.m_Level", "c.m_Hist[1]", "c.m_Mode", "p.x",
      "p.y"}},
};

// Globals compared in Global Data at every stop.
const QStringList kCppValuesGlobals{"g_Ready", "g_Scale", "g_Sink"};

class CppValuesOnTarget : public ProgramWindowsTest, public ::testing::WithParamInterface<CPP_VALUES_CASE> {
protected:
  void SetUp() override {
    ProgramWindowsTest::SetUp();
    if (GetParam().IsQemu && !TestSupport::CQemuServer::IsAvailable(GetParam().sCore)) {
      GTEST_SKIP() << "no QEMU";
    }
  }
};

// Whether a window's value text shows what gdb printed ("output"). The windows' own forms:
// digits grouped with blanks, pointers in grouped hexadecimal digits, a bool as its digit,
// an enumerator's name with its value, a character's number with the character.
bool ShowsGdbsValue(const QString& sOurs, const QString& sGdb) {
  static const QRegularExpression s_Pointer(QStringLiteral("^(?:\\(.*\\) )?@?0x([0-9a-f]+)"));
  const QRegularExpressionMatch Pointer = s_Pointer.match(sGdb);
  if (Pointer.hasMatch()) {
    return QString(sOurs).remove(QRegularExpression(QStringLiteral("[^0-9A-Fa-f]"))).toULongLong(nullptr, 16) ==
           Pointer.captured(1).toULongLong(nullptr, 16);
  }
  if (sGdb == QLatin1String("true") || sGdb == QLatin1String("false")) return sOurs == (sGdb == "true" ? "1" : "0");
  if (sGdb.contains(QRegularExpression(QStringLiteral("^[A-Za-z_]")))) {
    return sOurs.section(QStringLiteral(" ("), 0, 0) == sGdb.section(QStringLiteral("::"), -1);
  }
  const QString sNumber = QString(sOurs).section(QStringLiteral(" ("), 0, 0).remove(QLatin1Char(' ')).remove(QChar(0x2008));
  const QString sTheirs = sGdb.section(QLatin1Char(' '), 0, 0);
  if (sTheirs.contains(QLatin1Char('.'))) return sNumber.toDouble() == sTheirs.toDouble();
  return sNumber == sTheirs;
}

TEST_P(CppValuesOnTarget, WindowsAndConsoleShowGdbsValues) {
  const CPP_VALUES_CASE& c = GetParam();
  const QString sProgram = TestSupport::ProgramPath(QLatin1String(c.sProgram), QLatin1String(c.sCore),
                                                    QLatin1String(c.sOpt), c.Dwarf);
  const bool IsArm = QLatin1String(c.sCore) != QLatin1String("rv32");
  ASSERT_TRUE(OpenProject(WriteProject(sProgram, IsArm)) && SelectTarget(c.IsQemu, c.sCore) && StartSession())
      << ConsoleText().toStdString();
  const QString sFile = QLatin1String(c.sProgram) + QStringLiteral(".cpp");
  // gdb runs to each stop in turn and prints the frame's names and every expression.
  QStringList aGdbCommands;
  QList<int> aLines;
  for (const CPP_VALUES_STOP& Stop : kCppValuesStops) {
    aLines << static_cast<int>(MarkLine(Stop.sMark, QByteArray("cpp/" + sFile.toLatin1()).constData()));
    ASSERT_GT(aLines.last(), 0) << Stop.sMark;
    if (aLines.size() > 1) aGdbCommands << "delete" << QStringLiteral("break %1:%2").arg(sFile).arg(aLines.last()) << "continue";
    aGdbCommands << "printf \"<stop>\\n\"" << "info args" << "info locals" << GdbOutputs(Stop.aExprs);
    for (const QString& e : Stop.aExprs) {
      aGdbCommands << QStringLiteral("printf \"<d:%1=\"").arg(e) << QStringLiteral("output (long long)(%1)").arg(e) << "printf \">\\n\"";
    }
    aGdbCommands << "printf \"<globals>\\n\"" << GdbOutputs(kCppValuesGlobals);
  }
  const QString sGdb = GdbAt(sProgram, QStringLiteral("%1:%2").arg(sFile).arg(aLines[0]), aGdbCommands,
                             QLatin1String(c.sCore));
  const QStringList aGdbStops = sGdb.split(QStringLiteral("<stop>\n")).mid(1);
  ASSERT_EQ(aGdbStops.size(), aLines.size()) << sGdb.toStdString();
  CLocalsWindow* pLocals = nullptr;
  CGlobalsWindow* pGlobals = nullptr;
  int NumCompared = 0;
  for (qsizetype i = 0; i < aLines.size(); ++i) {
    const CPP_VALUES_STOP& Stop = kCppValuesStops[i];
    const QString& sTheirs = aGdbStops[i];
    SCOPED_TRACE(Stop.sMark);
    if (i > 0) Type(QStringLiteral("Break.ClearOnSrc (\"%1:%2\");").arg(sFile).arg(aLines[i - 1]));
    Type(QStringLiteral("Break.SetOnSrc (\"%1:%2\");").arg(sFile).arg(aLines[i]));
    // Both windows in front at the halt (Watched Data, shown below, shares a dock area).
    pLocals = Window<CLocalsWindow>("Local Data");
    pGlobals = Window<CGlobalsWindow>("Global Data");
    ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.Continue ();"))) << ConsoleText().toStdString();
    Settle();
    ASSERT_TRUE(pLocals && pGlobals);
    // Global Data at every stop (g_Sink changes between them): read again at each halt. Only
    // the rows on screen are read: a failure names the room the window had.
    const QString sGlobals = sTheirs.section(QStringLiteral("<globals>\n"), 1);
    for (const QString& g : kCppValuesGlobals) {
      EXPECT_TRUE(PumpUntil([&] { return ShowsGdbsValue(RowValue(pGlobals, g), GdbValue(sGlobals, g)); }, 5000))
          << "Global Data " << g.toStdString() << ": ours " << RowValue(pGlobals, g).toStdString() << ", gdb "
          << GdbValue(sGlobals, g).toStdString() << "; "
          << HasRoom({pGlobals}, static_cast<int>(pGlobals->GetSymbolsModel()->GetNumSymbols())).message();
      ++NumCompared;
    }
    // Local Data: the frame's parameters and locals as gdb names them, each with gdb's value
    // where gdb has one of its own (not a structure's members).
    static const QRegularExpression s_Row(QStringLiteral("^(\\w+) = (.*)$"), QRegularExpression::MultilineOption);
    QStringList aGdbRows;
    for (QRegularExpressionMatchIterator it = s_Row.globalMatch(sTheirs.section(QStringLiteral("\n<"), 0, 0)); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      aGdbRows << m.captured(1);
      const QString sValue = m.captured(2);
      if (sValue.startsWith(QLatin1Char('{')) || sValue.startsWith(QLatin1Char('<')) || sValue.startsWith(QLatin1Char('&'))) continue;
      EXPECT_TRUE(PumpUntil([&] { return ShowsGdbsValue(RowValue(pLocals, m.captured(1)), sValue); }, 5000))
          << "Local Data " << m.captured(1).toStdString() << ": ours " << RowValue(pLocals, m.captured(1)).toStdString()
          << ", gdb " << sValue.toStdString();
      ++NumCompared;
    }
    aGdbRows.sort();
    EXPECT_TRUE(PumpUntil([&] { return SortedRowNames(pLocals) == aGdbRows; }, 5000))
        << SortedRowNames(pLocals).join(',').toStdString() << " gdb " << aGdbRows.join(',').toStdString();
    for (const QString& e : Stop.aExprs) {
      const QString sValue = GdbValue(sTheirs, e);
      if (sValue.startsWith(QLatin1Char('<'))) continue;  // optimised out, or no value
      // Watched Data, one row at a time: only the rows on screen are read.
      auto* pWatch = WatchRead({e});
      ASSERT_NE(pWatch, nullptr);
      EXPECT_TRUE(ShowsGdbsValue(RowValue(pWatch, e), sValue))
          << "Watched Data " << e.toStdString() << ": ours " << RowValue(pWatch, e).toStdString() << ", gdb "
          << sValue.toStdString();
      Type(QStringLiteral("Window.Clear (\"Watched Data\");"));
      // The console's evaluation: a floating value as a double, anything else as a number.
      m_pMain->GetConsoleWindow()->Clear();
      m_pMain->GetConsoleWindow()->ExecuteCommand(QStringLiteral("Elf.GetExprValue (\"%1\");").arg(e));
      PumpUntil([&] { return ConsoleText().contains(QStringLiteral("byte size: ")) || ConsoleText().contains("rror"); }, 5000);
      const QString sReport = ConsoleText();
      static const QRegularExpression s_FloatType(QStringLiteral("data type: (float|double)\n"));
      const bool IsFloat = s_FloatType.match(sReport).hasMatch();
      const QString sLine = IsFloat ? QStringLiteral("value as double: ") : QStringLiteral("value as dec int: ");
      const QString sOurs = sReport.section(sLine, 1, 1).section(QLatin1Char('\n'), 0, 0);
      const QString sNumber = GdbValue(sTheirs, QStringLiteral("d:") + e);
      // gdb's number is its value as a long long (an unsigned 64-bit value above the
      // signed range reads negative, as in the console); the console's number of a pointer
      // is the pointer's.
      const U64 Theirs = sNumber.startsWith(QLatin1Char('-')) ? static_cast<U64>(sNumber.toLongLong()) : sNumber.toULongLong();
      const U64 Ours = static_cast<U64>(sOurs.toLongLong());
      EXPECT_TRUE(IsFloat ? sOurs.toDouble() == sValue.toDouble()
                          : !sOurs.isEmpty() && (Ours == Theirs || (sValue.startsWith(QLatin1Char('(')) &&
                                                                    static_cast<U32>(Ours) == static_cast<U32>(Theirs))))
          << "Elf.GetExprValue " << e.toStdString() << ": ours " << sOurs.toStdString() << ", gdb "
          << (IsFloat ? sValue : sNumber).toStdString() << "\n" << sReport.toStdString();
      NumCompared += 2;
    }
  }
  EXPECT_GT(NumCompared, 40);
}

// An optimised program's values at stops where the compiler describes them by arithmetic
// on registers, by memory the registers point to, and by the parameters' values at entry
// that only the caller's call site still knows (entryvalues.c), against gdb's at the same
// stop: a core, a DWARF version and the target our session runs on.
const CPP_VALUES_CASE kOptimisedValuesCases[] = {
    {"Cm3Dwarf5", "entryvalues", "cm3", "O2", 5, false},
    {"Cm3Dwarf4Qemu", "entryvalues", "cm3", "O2", 4, true},
    {"Rv32Dwarf5Qemu", "entryvalues", "rv32", "O2", 5, true},
    {"Rv32Dwarf4", "entryvalues", "rv32", "O2", 4, false},
};

// The stops in the order the program reaches them, and expressions over the frame's
// values that Watched Data and Quick Watch show there.
const CPP_VALUES_STOP kOptimisedStops[] = {
    {"dies_after", {"r + 1"}},
    {"fill_head", {"byte", "byte * 2", "c + len", "*p"}},
    {"fill_words", {"pattern", "pattern >> 8", "byte"}},
    {"fill_tail", {"len"}},
    {"scaled", {"k", "base * k", "k - base"}},
};

// Whether a value text of ours shows gdb's: "<optimized out>" as it stands, a pointer by
// its number (ours groups its digits and adds the string it points to), anything else as
// the data windows show numbers.
bool ShowsGdbsOptimisedValue(const QString& sOurs, const QString& sGdb) {
  if (sGdb.startsWith(QLatin1Char('<'))) return sOurs == sGdb;
  static const QRegularExpression s_Pointer(QStringLiteral("^(?:\\(.*\\) )?0x([0-9a-f]+)"));
  const QRegularExpressionMatch m = s_Pointer.match(sGdb);
  if (!m.hasMatch()) return ShowsGdbsValue(sOurs, sGdb);
  QString sNumber = sOurs.section(QRegularExpression(QStringLiteral("[\"(]")), 0, 0);
  sNumber.remove(QRegularExpression(QStringLiteral("[^0-9A-Fa-f]")));
  return !sNumber.isEmpty() && sNumber.toULongLong(nullptr, 16) == m.captured(1).toULongLong(nullptr, 16);
}

class OptimisedValuesOnTarget : public ProgramWindowsTest, public ::testing::WithParamInterface<CPP_VALUES_CASE> {
protected:
  void SetUp() override {
    ProgramWindowsTest::SetUp();
    if (!TestSupport::CQemuServer::IsAvailable(GetParam().sCore)) GTEST_SKIP() << "no QEMU for gdb";
  }

  // Local Data against gdb's "info args" and "info locals" (the lines of sTheirs before
  // its first "<"): every name gdb gives and no other, each with gdb's value or
  // "<optimized out>". Counts the rows compared, and those whose location reads "const"
  // (values the frame computes) in *pNumComputed.
  int ExpectGdbsLocals(CLocalsWindow* pLocals, const QString& sTheirs, int* pNumComputed) {
    static const QRegularExpression s_Row(QStringLiteral("^(\\w+) = (.*)$"), QRegularExpression::MultilineOption);
    QStringList aGdbRows;
    for (QRegularExpressionMatchIterator it = s_Row.globalMatch(sTheirs.section(QStringLiteral("\n<"), 0, 0)); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      const QString sName = m.captured(1);
      aGdbRows << sName;
      EXPECT_TRUE(PumpUntil([&] { return ShowsGdbsOptimisedValue(RowValue(pLocals, sName), m.captured(2)); }, 5000))
          << "Local Data " << sName.toStdString() << ": ours " << RowValue(pLocals, sName).toStdString() << ", gdb "
          << m.captured(2).toStdString();
      const QModelIndex Row = pLocals->GetIndexOf(sName, Qt::CaseSensitive);
      const QString sLocation = pLocals->GetSymbolsModel()->data(Row.siblingAtColumn(SYMCOL_LOCATION)).toString();
      *pNumComputed += sLocation == QLatin1String("const") ? 1 : 0;
    }
    aGdbRows.sort();
    EXPECT_EQ(SortedRowNames(pLocals), aGdbRows);
    return static_cast<int>(aGdbRows.size());
  }
};

TEST_P(OptimisedValuesOnTarget, DataWindowsShowGdbsValues) {
  const CPP_VALUES_CASE& c = GetParam();
  const QString sProgram = TestSupport::ProgramPath(QLatin1String(c.sProgram), QLatin1String(c.sCore),
                                                    QLatin1String(c.sOpt), c.Dwarf);
  const bool IsArm = QLatin1String(c.sCore) != QLatin1String("rv32");
  ASSERT_TRUE(OpenProject(WriteProject(sProgram, IsArm)) && SelectTarget(c.IsQemu, c.sCore) && StartSession())
      << ConsoleText().toStdString();
  // gdb runs from stop to stop and prints the frame's names and values and each expression.
  QStringList aGdbCommands;
  QList<int> aLines;
  for (const CPP_VALUES_STOP& Stop : kOptimisedStops) {
    aLines << static_cast<int>(MarkLine(Stop.sMark, "entryvalues.c"));
    ASSERT_GT(aLines.last(), 0) << Stop.sMark;
    if (aLines.size() > 1) aGdbCommands << "delete" << QStringLiteral("break entryvalues.c:%1").arg(aLines.last()) << "continue";
    aGdbCommands << "printf \"<stop>\\n\"" << "info args" << "info locals" << GdbOutputs(Stop.aExprs)
                 << GdbOutputs({"(unsigned)$pc"});
  }
  const QString sGdb = GdbAt(sProgram, QStringLiteral("entryvalues.c:%1").arg(aLines[0]), aGdbCommands, QLatin1String(c.sCore));
  const QStringList aGdbStops = sGdb.split(QStringLiteral("<stop>\n")).mid(1);
  ASSERT_EQ(aGdbStops.size(), aLines.size()) << sGdb.toStdString();
  int NumCompared = 0;
  int NumComputed = 0;
  for (qsizetype i = 0; i < aLines.size(); ++i) {
    const CPP_VALUES_STOP& Stop = kOptimisedStops[i];
    const QString& sTheirs = aGdbStops[i];
    SCOPED_TRACE(Stop.sMark);
    if (i > 0) Type(QStringLiteral("Break.ClearOnSrc (\"entryvalues.c:%1\");").arg(aLines[i - 1]));
    Type(QStringLiteral("Break.SetOnSrc (\"entryvalues.c:%1\");").arg(aLines[i]));
    auto* pLocals = Window<CLocalsWindow>("Local Data");
    ASSERT_NE(pLocals, nullptr);
    ASSERT_TRUE(GiveRoom({pLocals}, 8));
    ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.Continue ();"))) << ConsoleText().toStdString();
    // Where gdb stopped (a line's breakpoint may stand at code of a later line).
    ASSERT_EQ(CDevice::GetInstance()->GetPC(), GdbValue(sTheirs, "(unsigned)$pc").toULongLong()) << sTheirs.toStdString();
    Settle();
    NumCompared += ExpectGdbsLocals(pLocals, sTheirs, &NumComputed);
    if (QLatin1String(Stop.sMark) == QLatin1String("scaled")) {
      Shot((QStringLiteral("entry-values-") + QLatin1String(c.sName)).toLatin1().constData());
    }
    for (const QString& e : Stop.aExprs) {
      const QString sValue = GdbValue(sTheirs, e);
      // Watched Data, one row at a time (only the rows on screen are read), and Quick Watch.
      auto* pWatch = Window<CWatchWindow>("Watched Data");
      ASSERT_NE(pWatch, nullptr);
      ASSERT_TRUE(GiveRoom({pWatch}, 2));
      Type(QStringLiteral("Window.Add (\"Watched Data\", \"%1\");").arg(e));
      EXPECT_TRUE(PumpUntil([&] { return ShowsGdbsOptimisedValue(RowValue(pWatch, e), sValue); }, 5000))
          << "Watched Data " << e.toStdString() << ": ours " << RowValue(pWatch, e).toStdString() << ", gdb "
          << sValue.toStdString();
      Type(QStringLiteral("Window.Clear (\"Watched Data\");"));
      QString sQuick;
      GuiTest::OnModal<CQuickWatchDialog>([&](CQuickWatchDialog* pDialog) {
        PumpUntil([&] { return ShowsGdbsOptimisedValue(RowValue(pDialog->GetWatchWindow(), e), sValue); }, 5000);
        sQuick = RowValue(pDialog->GetWatchWindow(), e);
        pDialog->accept();
      });
      Type(QStringLiteral("Watch.Quick (\"%1\");").arg(e));
      EXPECT_TRUE(ShowsGdbsOptimisedValue(sQuick, sValue))
          << "Quick Watch " << e.toStdString() << ": ours " << sQuick.toStdString() << ", gdb " << sValue.toStdString();
      NumCompared += 2;
    }
  }
  EXPECT_GT(NumCompared, 40);
  // The values the frame computes (c & 0xFF, the pattern, the entry values) are among them.
  EXPECT_GE(NumComputed, 4);
}

// The caller's frame chosen in the Call Stack at each call of Consume: Local Data shows
// the caller's parameters and locals as gdb shows them after "up", where they are computed
// in that frame from the registers the unwinder gives it (Dies's n, dead after its call)
// and from the call-site record of the caller's own caller (Scale's base and k, with 7 and
// then 9 for k).
TEST_P(OptimisedValuesOnTarget, CallersFramesShowGdbsValues) {
  const CPP_VALUES_CASE& c = GetParam();
  const QString sProgram = TestSupport::ProgramPath(QLatin1String(c.sProgram), QLatin1String(c.sCore),
                                                    QLatin1String(c.sOpt), c.Dwarf);
  const bool IsArm = QLatin1String(c.sCore) != QLatin1String("rv32");
  auto* pLocals = Window<CLocalsWindow>("Local Data");
  auto* pStack = Window<CCallStackWindow>("Call Stack");
  ASSERT_TRUE(pLocals && pStack);
  ASSERT_TRUE(GiveRoom({pLocals, pStack}, 4));
  ASSERT_TRUE(OpenProject(WriteProject(sProgram, IsArm)) && SelectTarget(c.IsQemu, c.sCore) && StartSession())
      << ConsoleText().toStdString();
  const int Line = static_cast<int>(MarkLine("consume", "entryvalues.c"));
  ASSERT_GT(Line, 0);
  constexpr int kCalls = 3;  // from Dies, then from Scale twice
  QStringList aGdbCommands;
  for (int i = 0; i < kCalls; ++i) {
    if (i > 0) aGdbCommands << "continue";
    aGdbCommands << "up" << "printf \"<stop>\\n\"" << "info args" << "info locals";
  }
  const QString sGdb = GdbAt(sProgram, QStringLiteral("entryvalues.c:%1").arg(Line), aGdbCommands, QLatin1String(c.sCore));
  const QStringList aGdbStops = sGdb.split(QStringLiteral("<stop>\n")).mid(1);
  ASSERT_EQ(aGdbStops.size(), kCalls) << sGdb.toStdString();
  Type(QStringLiteral("Break.SetOnSrc (\"entryvalues.c:%1\");").arg(Line));
  QAbstractItemView* pView = pStack->GetView();
  int NumComputed = 0;
  for (int i = 0; i < kCalls; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.Continue ();"))) << ConsoleText().toStdString();
    ASSERT_TRUE(PumpUntil([&] { return CCallStack::GetInstance()->GetNumFrames() >= 3; })) << ConsoleText().toStdString();
    Settle();
    const QModelIndex Caller = pView->model()->index(1, 0);
    QTest::mouseDClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, pView->visualRect(Caller).center());
    ASSERT_TRUE(PumpUntil([&] { return CCallStack::GetInstance()->GetSelectedIndex() == 1; }));
    Settle();
    EXPECT_GT(ExpectGdbsLocals(pLocals, aGdbStops[i], &NumComputed), 0) << aGdbStops[i].toStdString();
    if (i == 1) Shot((QStringLiteral("caller-values-") + QLatin1String(c.sName)).toLatin1().constData());
  }
  // Scale's base and k at both calls (its k stays in a register on some cores).
  EXPECT_GE(NumComputed, 2);
}

INSTANTIATE_TEST_SUITE_P(Programs, OptimisedValuesOnTarget, ::testing::ValuesIn(kOptimisedValuesCases),
                         [](const ::testing::TestParamInfo<CPP_VALUES_CASE>& Info) { return std::string(Info.param.sName); });

// The RISC-V values program halted at main on QEMU: Watched Data shows the bytes of
// uint8_t v_bytes[6] = {9, 8, 7, 6, 5, 4} (tab, backspace, bell and three other control
// bytes) as gdb-multiarch prints them, each as its C escape, and nothing marked as left
// unread, for every byte of the array was read; v_text's string reads as gdb's.
TEST_F(QemuRv32WindowsTest, TheControlBytesOfAnArrayReadAsGdbPrintsThem) {
  const QString sProgram = Start("values", "O0");
  ASSERT_FALSE(HasFailure());
  const QString sGdb = GdbAt(sProgram, QStringLiteral("main"), GdbOutputs({"v_bytes", "v_text"}), "rv32");
  ASSERT_EQ(GdbValue(sGdb, "v_bytes"), QStringLiteral("\"\\t\\b\\a\\006\\005\\004\"")) << sGdb.toStdString();
  CWatchWindow* pWatch = WatchRead({"v_bytes", "v_text"});
  ASSERT_NE(pWatch, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return RowValue(pWatch, "v_bytes") == GdbValue(sGdb, "v_bytes"); }, 5000))
      << RowValue(pWatch, "v_bytes").toStdString();
  // gdb: 0x204001f0 "value"; the window writes the address its own way.
  const QString sText = GdbValue(sGdb, "v_text").section(QLatin1Char(' '), 1);
  EXPECT_TRUE(PumpUntil([&] { return RowValue(pWatch, "v_text").endsWith(QLatin1Char(' ') + sText); }, 5000))
      << RowValue(pWatch, "v_text").toStdString() << " gdb " << sText.toStdString();
}

// The RISC-V texts program halted in t_use on QEMU: Watched Data shows char arrays of UTF-8
// of several bytes and of bytes that are no UTF-8 as gdb-multiarch prints them, each such
// byte in octal. The text behind t_cut has no zero byte within the 32 bytes read, and the
// 32nd byte starts an e acute: it reads as gdb's first 31 letters and "...", in Watched
// Data and as the parameter s in Local Data. Refreshes by steps, and one with the rows as
// they stand, keep every text as it is.
TEST_F(QemuRv32WindowsTest, TextsOfBytesThatAreNoUtf8ReadAsGdbPrintsThem) {
  const QString sProgram = Start("texts", "O0");
  ASSERT_FALSE(HasFailure());
  const QString sUse = QStringLiteral("texts.c:%1").arg(MarkLine("texts_use", "texts.c"));
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.RunTo (\"%1\");").arg(sUse)));
  const QStringList aExprs{"t_utf8", "t_bad", "t_cut"};
  const QString sGdb = GdbAt(sProgram, sUse, GdbOutputs(aExprs), "rv32");
  ASSERT_EQ(GdbValue(sGdb, "t_utf8"), QString::fromUtf8("\"a\xC3\xA9\xE2\x82\xAC\\310z\"")) << sGdb.toStdString();
  // gdb: 0x80000020 <t_long> "ABC...", the whole text.
  const QString sCut = GdbValue(sGdb, "t_cut").section(QLatin1Char('"'), 1, 1).left(31);
  ASSERT_EQ(sCut.size(), 31) << sGdb.toStdString();
  const QString sCutText = QStringLiteral(" \"%1...\"").arg(sCut);
  // The parameter s points at the same text: Local Data at the halt and after a step.
  auto* pLocals = Window<CLocalsWindow>("Local Data");
  ASSERT_NE(pLocals, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return RowValue(pLocals, "s").endsWith(sCutText); }, 5000)) << RowValue(pLocals, "s").toStdString();
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.StepOver ();")));
  EXPECT_TRUE(PumpUntil([&] { return RowValue(pLocals, "s").endsWith(sCutText); }, 5000)) << RowValue(pLocals, "s").toStdString();
  CWatchWindow* pWatch = WatchRead(aExprs);
  ASSERT_NE(pWatch, nullptr);
  const auto ShowsGdbsTexts = [&] {
    return RowValue(pWatch, "t_utf8") == GdbValue(sGdb, "t_utf8") && RowValue(pWatch, "t_bad") == GdbValue(sGdb, "t_bad") &&
           RowValue(pWatch, "t_cut").endsWith(sCutText);
  };
  const auto Texts = [&] {
    return (RowValue(pWatch, "t_utf8") + " | " + RowValue(pWatch, "t_bad") + " | " + RowValue(pWatch, "t_cut")).toStdString() +
           "\ngdb " + sGdb.toStdString();
  };
  EXPECT_TRUE(PumpUntil(ShowsGdbsTexts, 5000)) << Texts();
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.StepOver ();")));
  EXPECT_TRUE(PumpUntil(ShowsGdbsTexts, 5000)) << Texts();
  pWatch->UpdateSymbols(pWatch->GetSymbols());
  EXPECT_TRUE(ShowsGdbsTexts()) << Texts();
}

// The RISC-V texts program built with -O2 keeps t_const[4] = {'a', '\t', 200, 'b'}, t_tab =
// '\t' and t_neg = -56 (a signed char) only as their constant values: Global Data shows
// t_const as gdb-multiarch prints it, and the characters of the other two escaped as well
// (gdb: 9 '\t', -56 '\310'), where the raw bytes stood, and for t_neg the constant's eight.
TEST_F(QemuRv32WindowsTest, ConstantCharactersReadAsGdbPrintsThem) {
  const QString sProgram = Start("texts", "O2");
  ASSERT_FALSE(HasFailure());
  const QString sGdb = GdbAt(sProgram, QStringLiteral("t_use"), GdbOutputs({"t_const", "t_tab", "t_neg"}), "rv32");
  const struct {
    const char* sName;
    const char* sGdb;
    const char* sOurs;  // the constant's bytes in quotes, as the window shows a string it holds
  } aCases[] = {{"t_const", "\"a\\t\\310b\"", "\"a\\t\\310b\""},
                {"t_tab", "9 '\\t'", "9 \"\\t\""},
                {"t_neg", "-56 '\\310'", "-56 \"\\310\""}};
  auto* pGlobals = Window<CGlobalsWindow>("Global Data");
  ASSERT_NE(pGlobals, nullptr);
  ASSERT_TRUE(GiveRoom({pGlobals}, pGlobals->GetSymbolsModel()->GetNumSymbols() + 1));
  for (const auto& c : aCases) {
    EXPECT_EQ(GdbValue(sGdb, c.sName).toStdString(), c.sGdb) << sGdb.toStdString();
    EXPECT_TRUE(PumpUntil([&] { return RowValue(pGlobals, c.sName) == QLatin1String(c.sOurs); }, 5000))
        << c.sName << ": " << RowValue(pGlobals, c.sName).toStdString();
  }
}

// A program on an assembler start-up file for RV32: GNU as gives `_start` the size it had
// before the linker relaxed its instructions, so its debug information reaches over the
// start of the function placed after it (memcpy). Halted there, the windows name that
// function, as gdb does: the Call Stack's frames and Local Data's rows are gdb's.
TEST_F(ProgramWindowsTest, AFunctionUnderTheStartUpsOverlongRangeIsTheOneHalted) {
  const QString sProgram = TestSupport::ProgramPath("asmstart/classes", "rv32", "O0", 5);
  ASSERT_TRUE(OpenProject(WriteProject(sProgram, false)) && SelectTarget(false, "rv32") && StartSession())
      << ConsoleText().toStdString();
  U64 Stop = 0;
  {
    ELFWRAP_LOCK();
    const CAddrRange Start = ELFWRAP_GetSymAddrRange(FindFunc(QStringLiteral("_start")));
    Stop = (ELFWRAP_GetSymAddr(FindFunc(QStringLiteral("memcpy")), false) & ~1ull) + 4;
    ASSERT_LT(Stop, Start.Start + Start.Size) << "the start-up's range no longer reaches over memcpy";
  }
  auto* pStack = Window<CCallStackWindow>("Call Stack");
  auto* pLocals = Window<CLocalsWindow>("Local Data");
  ASSERT_TRUE(pStack && pLocals);
  Type(QStringLiteral("Break.Set (0x%1);").arg(Stop, 0, 16));
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.Continue ();")));
  ASSERT_EQ(CDevice::GetInstance()->GetPC(), Stop);
  Settle();
  const QString sGdb = GdbAt(sProgram, QStringLiteral("*0x%1").arg(Stop, 0, 16), {"bt", "info locals"}, "rv32");
  // gdb: "#0  0x20400052 in memcpy (pDst=0x0, ...) at ...", "#1  0x20400204 in main () at ...".
  QStringList aTheirs, aGdbLocals;
  static const QRegularExpression s_Frame(QStringLiteral("^#\\d+\\s+(?:0x[0-9a-f]+ in )?(\\S+) \\((.*)\\) at"),
                                          QRegularExpression::MultilineOption);
  for (QRegularExpressionMatchIterator it = s_Frame.globalMatch(sGdb); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    aTheirs << m.captured(1);
    if (aTheirs.size() == 1) {
      for (const QString& a : m.captured(2).split(QStringLiteral(", "), Qt::SkipEmptyParts)) aGdbLocals << a.section('=', 0, 0);
    }
  }
  static const QRegularExpression s_Local(QStringLiteral("^(\\w+) = "), QRegularExpression::MultilineOption);
  for (QRegularExpressionMatchIterator it = s_Local.globalMatch(sGdb.section(QStringLiteral("\n#1 "), 1)); it.hasNext();) {
    aGdbLocals << it.next().captured(1);
  }
  ASSERT_EQ(aTheirs.value(0), QStringLiteral("memcpy")) << sGdb.toStdString();
  QAbstractItemModel* pFrames = pStack->GetCallStackModel();
  const auto OurFrames = [&] {
    QStringList a;
    for (int r = 0; r < pFrames->rowCount() && a.size() < aTheirs.size(); ++r) {
      a << pFrames->data(pFrames->index(r, CSCOL_FUNCTION)).toString().section(QLatin1Char('('), 0, 0);
    }
    return a;
  };
  EXPECT_TRUE(PumpUntil([&] { return OurFrames() == aTheirs; }, 5000))
      << OurFrames().join(',').toStdString() << " gdb " << aTheirs.join(',').toStdString();
  aGdbLocals.sort();
  EXPECT_TRUE(PumpUntil([&] { return SortedRowNames(pLocals) == aGdbLocals; }, 5000))
      << SortedRowNames(pLocals).join(',').toStdString() << " gdb " << aGdbLocals.join(',').toStdString();
  // The halted function is the one the program knows to be there (its steps, the device's
  // current function): Step Out returns to main where gdb's frame 1 is.
  static const QRegularExpression s_Caller(QStringLiteral("^#1\\s+0x([0-9a-f]+) in main "), QRegularExpression::MultilineOption);
  const QRegularExpressionMatch Caller = s_Caller.match(sGdb);
  ASSERT_TRUE(Caller.hasMatch()) << sGdb.toStdString();
  // The function range the device keeps for the halt (from the program's symbols) is memcpy's.
  CAddrRange Memcpy;
  {
    ELFWRAP_LOCK();
    Memcpy = ELFWRAP_GetSymAddrRange(FindFunc(QStringLiteral("memcpy")));
  }
  EXPECT_EQ(CDevice::GetInstance()->GetFuncStart(), Memcpy.Start) << std::hex << CDevice::GetInstance()->GetFuncStart();
  EXPECT_EQ(CDevice::GetInstance()->GetFuncEnd(), Memcpy.End()) << std::hex << CDevice::GetInstance()->GetFuncEnd();
  // Halted by a breakpoint inside a line, the disassembly is the active code window (a step
  // there is one instruction). With the source viewer active (Alt+Shift+S), Step Over goes
  // where gdb's "next" goes: memcpy's next line.
  EXPECT_TRUE(CDisassemblyWindow::GetInstance()->IsActive());
  QTest::keyClick(m_pMain, Qt::Key_S, Qt::AltModifier | Qt::ShiftModifier);
  ASSERT_TRUE(PumpUntil([] { return CSourceWindow::GetInstance()->IsActive(); }, 2000));
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.StepOver ();")));
  const QString sNext = GdbAt(sProgram, QStringLiteral("*0x%1").arg(Stop, 0, 16), {"next", "printf \"<next=%x>\\n\", $pc"}, "rv32");
  EXPECT_EQ(QStringLiteral("%1").arg(CDevice::GetInstance()->GetPC(), 0, 16), sNext.section(QStringLiteral("<next="), 1).section('>', 0, 0))
      << sNext.toStdString();
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.StepOut ();")));
  EXPECT_EQ(CDevice::GetInstance()->GetPC(), Caller.captured(1).toULongLong(nullptr, 16)) << ConsoleText().toStdString();
}

// A name that namespaces at several depths define means the one of the innermost scope
// around the halt, as in gdb: Outer::Inner::x in a function of Outer::Inner (at its entry
// and in its body), Outer::x in one of Outer, the global x in main. Scopes enclose by
// whole names: in OuterX::Use the x is OuterX's own, however near Outer's is by its
// text, and in Outer::InnerX::Use, whose namespace has no x, it is Outer::x, not that of
// Outer::Inner. Elf.GetExprValue, Watched Data and Quick Watch show the value that gdb's
// "print x" shows halted there (on QEMU); each x holds a number of its own.
TEST_F(ProgramWindowsTest, ANameOfSeveralNamespacesIsTheInnermostAroundTheHalt) {
  const QString sProgram = TestSupport::ProgramPath("namespaces", "cm3", "O0", 5);
  ASSERT_TRUE(OpenProject(WriteProject(sProgram)) && SelectTarget(false) && StartSession()) << ConsoleText().toStdString();
  const bool HasGdb = TestSupport::CQemuServer::IsAvailable("cm3");
  // The entry address of the function Use of a namespace.
  const auto Entry = [](const QString& sScope) {
    ELFWRAP_LOCK();
    for (ELF_SYM_HANDLE h : ELFWRAP_FindSymsByName(QStringLiteral("Use"), true, false, false, false, false)) {
      if (ELFWRAP_IsFunction(h) && ELFWRAP_GetSymScope(h) == sScope) {
        return QStringLiteral("0x%1").arg(ELFWRAP_GetSymAddr(h, false) & ~1ull, 0, 16);
      }
    }
    return QString();
  };
  const auto Line = [](const char* sMark) {
    return QStringLiteral("\"namespaces.cpp:%1\"").arg(MarkLine(sMark, "cpp/namespaces.cpp"));
  };
  const struct {
    const char* sWhere;
    QString sBreak;
    int Value;
  } Stops[] = {
      {"Outer::Inner::Use, entry", Entry(QStringLiteral("Outer::Inner")), 3},
      {"Outer::Inner::Use, body", Line("inner"), 3},
      {"Outer::Use, entry", Entry(QStringLiteral("Outer")), 2},
      {"Outer::Use, body", Line("outer"), 2},
      {"Outer::InnerX::Use, body", Line("innerx"), 2},
      {"OuterX::Use, body", Line("outerx"), 12},
      {"main", Line("main"), 1},
  };
  CWatchWindow* pWatch = WatchRead({QStringLiteral("x")});
  ASSERT_NE(pWatch, nullptr);
  for (const auto& Stop : Stops) {
    SCOPED_TRACE(Stop.sWhere);
    ASSERT_FALSE(Stop.sBreak.isEmpty() || Stop.sBreak.contains(QStringLiteral(":0\"")));
    const bool IsLine = Stop.sBreak.startsWith(QLatin1Char('"'));
    Type(QStringLiteral("%1 (%2);").arg(IsLine ? "Break.SetOnSrc" : "Break.Set", Stop.sBreak));
    ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.Continue ();"))) << ConsoleText().toStdString();
    Type(QStringLiteral("%1 (%2);").arg(IsLine ? "Break.ClearOnSrc" : "Break.Clear", Stop.sBreak));
    Settle();
    const QString sValue = QString::number(Stop.Value);
    const std::string Value = sValue.toStdString();
    if (HasGdb) {
      const QString sGdbBreak = IsLine ? QString(Stop.sBreak).remove(QLatin1Char('"')) : QLatin1Char('*') + Stop.sBreak;
      const QString sGdb = GdbAt(sProgram, sGdbBreak, GdbOutputs({QStringLiteral("x")}));
      EXPECT_EQ(GdbValue(sGdb, QStringLiteral("x")).toStdString(), Value) << sGdb.toStdString();
    }
    m_pMain->GetConsoleWindow()->Clear();
    m_pMain->GetConsoleWindow()->ExecuteCommand(QStringLiteral("Elf.GetExprValue (\"x\");"));
    PumpUntil([&] { return ConsoleText().contains(QStringLiteral("byte size: ")) || ConsoleText().contains("rror"); }, 5000);
    EXPECT_EQ(ConsoleText().section(QStringLiteral("value as dec int: "), 1, 1).section(QLatin1Char('\n'), 0, 0).toStdString(),
              Value)
        << ConsoleText().toStdString();
    EXPECT_TRUE(PumpUntil([&] { return RowValue(pWatch, QStringLiteral("x")) == sValue; }, 5000))
        << RowValue(pWatch, QStringLiteral("x")).toStdString();
    // Watch.Quick shows the expression in the modal Quick Watch dialog.
    QString sQuick;
    GuiTest::OnModal<CQuickWatchDialog>([&](CQuickWatchDialog* pDialog) {
      PumpUntil([&] { return !RowValue(pDialog->GetWatchWindow(), QStringLiteral("x")).isEmpty(); }, 5000);
      sQuick = RowValue(pDialog->GetWatchWindow(), QStringLiteral("x"));
      pDialog->accept();
    });
    Type(QStringLiteral("Watch.Quick (\"x\");"));
    EXPECT_EQ(sQuick.toStdString(), Value);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, CppValuesOnTarget, ::testing::ValuesIn(kCppValuesCases),
                         [](const ::testing::TestParamInfo<CPP_VALUES_CASE>& Info) { return std::string(Info.param.sName); });

INSTANTIATE_TEST_SUITE_P(Targets, BasicProgramWindowsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                           return Info.param ? std::string("Qemu") : std::string("Emulated");
                         });

}  // namespace

