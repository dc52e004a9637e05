// How the running program's windows and exports name registers, addresses, code
// without source lines and the kinds of code and data, on an ARM and an RV32 program
// (emulated targets): the Call Stack's Return Address column and stop row, its callers
// of code relocated to RAM, the Source of a frame in a module without debug
// information, the Disassembly window's label lines, the Type column of the disassembly
// CSV export, and the globals that Local Data's auto mode finds in a function without a
// declaration line.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <ostream>

#include "SessionFixture.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolLookup.h"
#include "expr/CallStack.h"
#include "support/QemuServer.h"
#include "support/TestSupport.h"
#include "views/disassembly/DisassemblyWindow.h"
#include "views/symbols/CallStackWindow.h"
#include "views/symbols/LocalsWindow.h"

using namespace MainWindowTesting;

namespace {

struct TARGET_CASE {
  const char* sCore;
  const char* sDevice;
  const char* sTargetIF;
  const char* sReturnReg;  // the register window's name of the return-address register
  const char* sFramePointer;
  const char* sCodeKind;  // the core's text of its code's mapping symbols
};

inline void PrintTo(const TARGET_CASE& c, std::ostream* pOs) { *pOs << c.sCore; }

const TARGET_CASE kTargets[] = {
    {"cm3", "LM3S6965", "SWD", "LR", "R7", "thumb"},
    {"rv32", "FE310-G000", "JTAG", "ra", "s0", "code"},
};

// An address as the windows write it: eight hexadecimal digits, in two groups when the
// grouping preference is on.
const QString kAddr = QStringLiteral("([0-9A-F]{4}\\W?[0-9A-F]{4})");

U64 HexValue(QString s) { return s.remove(QRegularExpression(QStringLiteral("[^0-9A-F]"))).toULongLong(nullptr, 16); }

// Counts the register writes whose end the windows have heard.
class CRegWritesHeard : public CDeviceEventListener {
public:
  void OnDeviceWriteRegsDone(U32, U32*, U64*) override { ++Count; }
  int Count = 0;
};

class ProgramTextsTest : public SessionTest, public ::testing::WithParamInterface<TARGET_CASE> {
protected:
  bool IsRiscV() const { return QLatin1String(GetParam().sCore) == QLatin1String("rv32"); }
  // The program's session on the emulated target, halted at main; the project chooses its
  // target as a user's project does (the register windows know the core's registers).
  bool Start(const QString& sProgram, const QString& sLoadLines = QString()) {
    const QString sPath = WriteProject(sProgram, !IsRiscV());
    QFile File(sPath);
    if (!File.open(QIODevice::ReadWrite)) return false;
    const QString sOnLoad = QStringLiteral("void OnProjectLoad (void) {\n");
    QString sText = QString::fromUtf8(File.readAll());
    sText.replace(sOnLoad, sOnLoad + QStringLiteral("  Project.SetDevice (\"%1\");\n  Project.SetTargetIF (\"%2\");\n"
                                                    "  Project.SetHostIF (\"USB\", \"\");\n")
                                          .arg(QLatin1String(GetParam().sDevice), QLatin1String(GetParam().sTargetIF)) +
                                      sLoadLines);
    File.resize(0);
    File.write(sText.toUtf8());
    File.close();
    return OpenProject(sPath) && SelectTarget(false, GetParam().sCore) && StartSession();
  }
  // A typed command that lets the target run; true once it has halted again.
  bool RunAndHalt(const QString& sLine) {
    CDevice* pDevice = CDevice::GetInstance();
    Type(sLine);
    return PumpUntil([&] { return pDevice->IsHaltedPublished() && pDevice->FindQueuedJob(JT_ANY, nullptr) < 0; },
                     20000);
  }
  static QString Cell(CCallStackWindow* w, int Row, int Column) {
    QAbstractItemModel* m = w->GetCallStackModel();
    return m->data(m->index(Row, Column)).toString();
  }
  static QString StopRow(CCallStackWindow* w) { return Cell(w, w->GetCallStackModel()->rowCount() - 1, 0); }
  static U64 AddrOf(const char* sName) {
    ELFWRAP_LOCK();
    const ELF_SYM_LIST a = ELFWRAP_FindSymsByName(QLatin1String(sName), false, false, false, true, false);
    return a.isEmpty() ? ~0ull : ELFWRAP_GetSymAddr(a.first(), false) & ~1ull;
  }
  // The address of a symbol in a program file's symbol table (a Thumb function's even).
  U64 SymbolValue(const QString& sProgram, const QString& sName) const {
    QProcess Nm;
    Nm.start(IsRiscV() ? QStringLiteral("riscv64-unknown-elf-nm") : QStringLiteral("arm-none-eabi-nm"), {sProgram});
    Nm.waitForFinished(30000);
    for (const QString& sLine : QString::fromUtf8(Nm.readAllStandardOutput()).split(QLatin1Char('\n'))) {
      const QStringList a = sLine.split(QLatin1Char(' '));
      if (a.size() == 3 && a[2] == sName) return a[0].toULongLong(nullptr, 16) & ~1ull;
    }
    return ~0ull;
  }
  // Where the program file's line table puts the start of a source line, as gdb reads it.
  static U64 LineAddress(const QString& sProgram, const QString& sLine) {
    QProcess Gdb;
    Gdb.start(QStringLiteral("gdb-multiarch"), {"-batch", "-nx", "-ex", "info line " + sLine, sProgram});
    Gdb.waitForFinished(30000);
    static const QRegularExpression s_Start(QStringLiteral("starts at address 0x([0-9a-f]+)"));
    const QRegularExpressionMatch m = s_Start.match(QString::fromUtf8(Gdb.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toULongLong(nullptr, 16) : ~0ull;
  }
  // The label lines above an address's instruction in the Disassembly window, shown there
  // as Show.Disassembly shows it.
  QStringList LabelLines(U64 Addr) {
    CDisassemblyWindow* w = CDisassemblyWindow::GetInstance();
    Type(QStringLiteral("Show.Disassembly 0x%1").arg(Addr, 0, 16));
    if (!PumpUntil([&] { return w->isVisible() && w->FindLineByAddr(Addr) >= 0; }, 5000)) return {};
    const DASM_BLOCK& Store = CDisassemblyWindow::GetLineStore();
    const I32 Inst = w->FindLineByAddr(Addr);
    QStringList a;
    for (I32 i = w->GetGroupHead(Inst); i < Inst; ++i) a << Store.Lines[static_cast<size_t>(i)].Text;
    return a;
  }
};

// Halted in a leaf function, the Call Stack says which register holds each return address
// and where on the stack the callers' are kept, in the target's names and digits. With the
// frame pointer spoilt, the stop row names the frame base that could not be read by its
// address.
TEST_P(ProgramTextsTest, CallStackNamesTheTargetsRegistersAndAddresses) {
  ASSERT_TRUE(Start(TestSupport::ProgramPath("callstack", GetParam().sCore, "O0", 5))) << ConsoleText().toStdString();
  auto* pStack = Window<CCallStackWindow>("Call Stack");
  ASSERT_NE(pStack, nullptr);
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.RunTo (\"callstack.c:%1\");").arg(MarkLine("leaf", "callstack.c"))));
  ASSERT_TRUE(PumpUntil([&] { return pStack->GetCallStackModel()->rowCount() >= 4; }, 20000));
  Settle();
  CCallStack* pFrames = CCallStack::GetInstance();
  ASSERT_EQ(Cell(pStack, 0, CSCOL_FUNCTION), QStringLiteral("Leaf"));
  // Leaf has not saved its return address: it is in the return-address register.
  const QString sLeaf = Cell(pStack, 0, CSCOL_RETURN_ADDRESS);
  const QRegularExpressionMatch Leaf =
      QRegularExpression(QStringLiteral("^") + QLatin1String(GetParam().sReturnReg) + QStringLiteral(": ") + kAddr + "$")
          .match(sLeaf);
  ASSERT_TRUE(Leaf.hasMatch()) << sLeaf.toStdString();
  EXPECT_EQ(HexValue(Leaf.captured(1)), pFrames->GetFrame(0, 0)->RetAddr);
  // Its caller keeps its own in its frame, 4 bytes below the caller's caller's stack pointer.
  const QString sCaller = Cell(pStack, 1, CSCOL_RETURN_ADDRESS);
  const QRegularExpressionMatch Caller = QRegularExpression(QStringLiteral("^\\[") + kAddr + QStringLiteral("\\]: ") + kAddr + "$").match(sCaller);
  ASSERT_TRUE(Caller.hasMatch()) << sCaller.toStdString();
  EXPECT_EQ(HexValue(Caller.captured(1)), pFrames->GetFrame(1, 0)->CFA - 4);
  EXPECT_EQ(HexValue(Caller.captured(2)), pFrames->GetFrame(1, 0)->RetAddr);

  // A frame pointer that points where no memory is: the caller's frame base cannot be read.
  // The window is opened again once the write has been heard: the register write alone
  // does not unwind the stack again, and a window opened while the write still waited on
  // a busy machine unwound the registers of the stop.
  CRegWritesHeard Writes;
  Type(QStringLiteral("Target.SetReg (\"%1\", 0x30000000);").arg(QLatin1String(GetParam().sFramePointer)));
  ASSERT_TRUE(PumpUntil([&] { return Writes.Count > 0; }, 5000)) << ConsoleText().toStdString();
  m_pMain->CloseDebugWindow(pStack, false);
  pStack = Window<CCallStackWindow>("Call Stack");
  ASSERT_TRUE(PumpUntil([&] { return StopRow(pStack).contains(QStringLiteral("frame base")); }, 20000)) << StopRow(pStack).toStdString();
  const QRegularExpressionMatch Stop =
      QRegularExpression(QStringLiteral("^Top of stack - frame base pointer location out of range: \\[") + kAddr +
                         QStringLiteral("\\](\\+\\d+)?$"))
          .match(StopRow(pStack));
  ASSERT_TRUE(Stop.hasMatch()) << StopRow(pStack).toStdString();
  EXPECT_LT(HexValue(Stop.captured(1)) - 0x2FFFFF00u, 0x200u) << Stop.captured(1).toStdString();
}

// Halted in a function of a module built without debug information, the frame's Source is
// the module's file.
TEST_P(ProgramTextsTest, AFrameWithoutALineShowsItsFunctionsFile) {
  ASSERT_TRUE(Start(TestSupport::ProgramPath("vendor/vendor", GetParam().sCore, "O0", 5))) << ConsoleText().toStdString();
  auto* pStack = Window<CCallStackWindow>("Call Stack");
  ASSERT_NE(pStack, nullptr);
  Type(QStringLiteral("Break.Set (\"Accumulate\");"));
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.Continue ();")));
  ASSERT_EQ(CDevice::GetInstance()->GetPC(), AddrOf("Accumulate"));
  ASSERT_TRUE(PumpUntil([&] { return pStack->GetCallStackModel()->rowCount() >= 2; }, 20000));
  Settle();
  EXPECT_EQ(Cell(pStack, 0, CSCOL_FUNCTION), QStringLiteral("Accumulate"));
  EXPECT_EQ(Cell(pStack, 0, CSCOL_SOURCE), QStringLiteral("vendorlib.c"));
}

// The module's table of constants among its code and its functions: the Disassembly window
// marks where each begins with the core's name of its kind, and the CSV export's Type column
// names the kind of every row.
TEST_P(ProgramTextsTest, LabelLinesAndExportNameTheKindsOfCodeAndData) {
  ASSERT_TRUE(Start(TestSupport::ProgramPath("vendor/vendor", GetParam().sCore, "O0", 5))) << ConsoleText().toStdString();
  const QString sCode = QLatin1String(GetParam().sCodeKind);
  const U64 Table = AddrOf("VendorLib_Weights");
  const U64 Func = AddrOf("Accumulate");
  ASSERT_NE(Table, ~0ull);
  ASSERT_GT(Func, Table);
  const QStringList aTable = LabelLines(Table);
  EXPECT_TRUE(aTable.contains(QStringLiteral("VendorLib_Weights")) && aTable.contains(QStringLiteral("data")))
      << aTable.join('|').toStdString();
  const QStringList aFunc = LabelLines(Func);
  EXPECT_TRUE(aFunc.contains(QStringLiteral("Accumulate")) && aFunc.contains(sCode)) << aFunc.join('|').toStdString();
  for (const QString& s : aTable + aFunc) EXPECT_FALSE(s.startsWith(QLatin1Char('$'))) << s.toStdString();

  const QString sCsv = m_Dir.filePath(QStringLiteral("vendor.csv"));
  Type(QStringLiteral("File.ExportDisassembly \"%1\" 0x%2-0x%3 0x4").arg(sCsv).arg(Table, 8, 16, QLatin1Char('0')).arg(Func + 8, 8, 16, QLatin1Char('0')));
  QFile File(sCsv);
  ASSERT_TRUE(PumpUntil([&] { return File.exists(); }, 5000)) << ConsoleText().toStdString();
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QList<QStringList> aRows = TestSupport::ReadCsv(QString::fromUtf8(File.readAll()));
  ASSERT_GE(aRows.size(), 3);
  const qsizetype Address = aRows[0].indexOf(QStringLiteral("Address"));
  const qsizetype Kind = aRows[0].indexOf(QStringLiteral("Type"));
  ASSERT_GE(Kind, 0);
  int NumData = 0, NumCode = 0;
  for (const QStringList& r : aRows.mid(1)) {
    if (r.size() <= Kind) continue;
    const U64 a = r[Address].trimmed().toULongLong(nullptr, 16);
    EXPECT_EQ(r[Kind], a < Table + 16 ? QStringLiteral("data") : a >= Func ? sCode : r[Kind]) << r.join(',').toStdString();
    NumData += r[Kind] == QLatin1String("data");
    NumCode += r[Kind] == sCode;
  }
  EXPECT_GT(NumData, 0);
  EXPECT_GT(NumCode, 0);
}

// Halted in code that the program has copied to RAM and the project relocates there with
// Project.RelocateSymbols, the Call Stack finds the frames' functions, rules and lines at the
// program's own addresses: it shows the callers and lines that gdb shows for the same stop
// with the same offset applied to its symbols, and each caller's PC at its call, the
// instruction before the return address that gdb shows.
TEST_P(ProgramTextsTest, CallStackOfCodeRelocatedToRamShowsGdbsCallers) {
  if (!TestSupport::CQemuServer::IsAvailable(GetParam().sCore)) GTEST_SKIP() << "QEMU is not available";
  const QString sProgram = TestSupport::ProgramPath("ramcode", GetParam().sCore, "O0", 5);
  const U64 Leaf = SymbolValue(sProgram, QStringLiteral("RamLeaf"));
  const U64 Mid = SymbolValue(sProgram, QStringLiteral("RamMid"));
  const U64 Ram = SymbolValue(sProgram, QStringLiteral("g_ram_code"));
  ASSERT_TRUE(Leaf != ~0ull && Mid != ~0ull && Ram != ~0ull);
  const U64 Offset = Ram - std::min(Leaf, Mid);
  ASSERT_TRUE(Start(sProgram, QStringLiteral("  Project.RelocateSymbols (\"RamLeaf\", 0x%1);\n"
                                             "  Project.RelocateSymbols (\"RamMid\", 0x%1);\n")
                                  .arg(Offset, 0, 16)))
      << ConsoleText().toStdString();
  auto* pStack = Window<CCallStackWindow>("Call Stack");
  ASSERT_NE(pStack, nullptr);
  // Once main has copied the code, a breakpoint on the line of RamLeaf in its copy.
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.RunTo (\"ramcode.c:%1\");").arg(MarkLine("copied", "ramcode.c"))));
  const U64 Line = LineAddress(sProgram, QStringLiteral("ramcode.c:%1").arg(MarkLine("ram_leaf", "ramcode.c")));
  ASSERT_GT(Line, Leaf);
  ASSERT_LT(Line, Leaf + 0x40);
  Type(QStringLiteral("Break.Set (0x%1);").arg(Line + Offset, 0, 16));
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.Continue ();")));
  const U64 PC = CDevice::GetInstance()->GetPC();
  ASSERT_EQ(PC, Line + Offset);

  // gdb's disassembly of each caller marks its return address: the call is the
  // instruction before that mark.
  const QString sGdb = TestSupport::GdbOnQemu(
      GetParam().sCore, sProgram,
      {QStringLiteral("add-symbol-file %1 -o 0x%2").arg(sProgram).arg(Offset, 0, 16),
       QStringLiteral("break *0x%1").arg(PC, 0, 16), QStringLiteral("continue"), QStringLiteral("bt"),
       QStringLiteral("frame 1"), QStringLiteral("disassemble"), QStringLiteral("frame 2"),
       QStringLiteral("disassemble")});
  QStringList aGdb;
  static const QRegularExpression s_Frame(
      QStringLiteral("^#(\\d+)\\s+(?:0x[0-9a-f]+ in )?(\\w+) \\(.*\\) at \\S*?([\\w.]+:\\d+)$"),
      QRegularExpression::MultilineOption);
  // The backtrace's frames; those that "frame" prints again come after them.
  for (auto it = s_Frame.globalMatch(sGdb); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (m.captured(1).toInt() != aGdb.size()) break;
    aGdb << m.captured(2) + QLatin1Char(' ') + m.captured(3);
  }
  ASSERT_GE(aGdb.size(), 3) << sGdb.toStdString();
  ASSERT_EQ(aGdb.first().section(QLatin1Char(' '), 0, 0), QStringLiteral("RamLeaf")) << sGdb.toStdString();

  ASSERT_TRUE(PumpUntil([&] { return pStack->GetCallStackModel()->rowCount() > aGdb.size(); }, 5000));
  Settle();
  QStringList aOurs;
  for (int i = 0; i < aGdb.size(); ++i) {
    // The Source column may add the column after the line.
    aOurs << Cell(pStack, i, CSCOL_FUNCTION) + QLatin1Char(' ') +
                 Cell(pStack, i, CSCOL_SOURCE).section(QLatin1Char(':'), 0, 1);
  }
  EXPECT_EQ(aOurs, aGdb) << sGdb.toStdString();

  // The PC of a caller, in the RAM copy (RamMid) as in flash (main), is its call.
  QList<U64> aCalls;
  U64 Previous = ~0ull;
  static const QRegularExpression s_Inst(QStringLiteral("^(=>)?\\s+0x([0-9a-f]+) <"));
  for (const QString& sLine : sGdb.split(QLatin1Char('\n'))) {
    const QRegularExpressionMatch m = s_Inst.match(sLine);
    if (!m.hasMatch()) continue;
    if (!m.captured(1).isEmpty()) aCalls << Previous;
    Previous = m.captured(2).toULongLong(nullptr, 16);
  }
  ASSERT_EQ(aCalls.size(), 2) << sGdb.toStdString();
  EXPECT_GE(aCalls[0], Ram);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(HexValue(Cell(pStack, i + 1, CSCOL_PC)), aCalls[i]) << aOurs[i + 1].toStdString() << "\n" << sGdb.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, ProgramTextsTest, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<TARGET_CASE>& Info) { return std::string(Info.param.sCore); });

// Halted in the compiler's initialiser of a C++ unit's globals (a function without a
// declaration line, whose only line is the definition it runs), Local Data in auto mode
// lists the globals that line names.
class GlobalsInitialiserTest : public SessionTest {};

TEST_F(GlobalsInitialiserTest, AutoModeListsTheGlobalsItsLineNames) {
  const QString sProgram = TestSupport::ProgramPath("staticinit/meters", "cm3", "O0", 5);
  ASSERT_TRUE(OpenProject(WriteProject(sProgram)) && SelectTarget(false) && StartSession()) << ConsoleText().toStdString();
  const QString sInit = QStringLiteral("_GLOBAL__sub_I_g_Scale");
  U64 Init = ~0ull;
  {
    ELFWRAP_LOCK();
    Init = ELFWRAP_GetSymAddr(FindFunc(sInit), false);
  }
  ASSERT_NE(Init, ~0ull);
  auto* pLocals = Window<CLocalsWindow>("Local Data");
  ASSERT_NE(pLocals, nullptr);
  pLocals->GetActionAutoMode()->trigger();
  ASSERT_TRUE(pLocals->GetActionAutoMode()->isChecked());
  // A reset runs the program from its start to main again: the initialiser's breakpoint stops it.
  Type(QStringLiteral("Break.Set (\"%1\");").arg(sInit));
  m_pMain->GetConsoleWindow()->Clear();
  Type(QStringLiteral("Debug.Reset ();"));
  CDevice* pDevice = CDevice::GetInstance();
  ASSERT_TRUE(PumpUntil([&] { return ConsoleText().contains(QStringLiteral("hook AfterTargetHalt")) && pDevice->IsHaltedPublished(); }))
      << ConsoleText().toStdString();
  ASSERT_EQ(pDevice->GetPC(), Init);
  const auto Names = [&] {
    QStringList a;
    CSymbolsDataModel* m = pLocals->GetSymbolsModel();
    for (int r = 0; r < m->rowCount(); ++r) a << m->data(m->index(r, 0)).toString();
    return a;
  };
  EXPECT_TRUE(PumpUntil([&] { return Names().contains(QStringLiteral("g_Scale")) && Names().contains(QStringLiteral("g_Meter")); }, 5000))
      << Names().join(',').toStdString();
}

}  // namespace
