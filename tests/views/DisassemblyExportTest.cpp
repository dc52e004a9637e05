// The disassembly export: the assembler source of the export test program
// assembles with arm-none-eabi-as and, linked at the program's addresses,
// gives the program's own section bytes; its labels, banner and alignment;
// the CSV rows against objdump -d (Thumb and RV32), per-function blocks, the
// row cap and a quoted source cell; a failed write keeps the old file; the
// dialog's format and range rules and its overwrite question.
#include <ostream>
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <map>

#include "base/Log.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/SymbolScopes.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "ObjdumpListing.h"
#include "debuginfo/SrcLoc.h"
#include "gui/GuiTestUtil.h"
#include "gui/MessageBox.h"
#include "support/LogConsoleRecorder.h"
#include "support/TestSupport.h"
#include "target/CodeAnalysisHooks.h"
#include "target/CoreLayer.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "views/disassembly/DisassemblyCsv.h"
#include "views/disassembly/DisassemblyExportDialog.h"
#include "views/disassembly/DisassemblyWindow.h"
#include "views/profile/CodeAnalysis.h"
#include "views/source/SourceServices.h"
#include "views/source/SourceWindow.h"

namespace {

constexpr I32 kCoreCm3 = 0x030000FF;
constexpr I32 kCoreRv32 = 0x130000FF;
constexpr I32 kCoreRv64 = 0x134000FF;

QString RunTool(const QString& sTool, const QStringList& Args, int* pExit = nullptr) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(sTool, Args);
  p.waitForFinished(120000);
  if (pExit) {
    *pExit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }
  return QString::fromUtf8(p.readAll());
}

// The cells of one CSV line as RFC 4180 reads them.
QStringList ParseCsvLine(const QString& sLine) {
  QStringList Cells;
  QString Cell;
  bool Quoted = false;
  for (qsizetype i = 0; i < sLine.size(); ++i) {
    const QChar c = sLine[i];
    if (Quoted) {
      if (c == '"' && i + 1 < sLine.size() && sLine[i + 1] == '"') {
        Cell += '"';
        ++i;
      } else if (c == '"') {
        Quoted = false;
      } else {
        Cell += c;
      }
    } else if (c == '"') {
      Quoted = true;
    } else if (c == ',') {
      Cells << Cell;
      Cell.clear();
    } else {
      Cell += c;
    }
  }
  Cells << Cell;
  return Cells;
}

QString ReadText(const QString& sPath) {
  QFile f(sPath);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

CAddrRange FunctionRange(const QString& sName) {
  ELFWRAP_LOCK();
  for (ELF_SYM_HANDLE h : ELFWRAP_GetFuncs()) {
    if (ELFWRAP_GetSymName(h, 2) == sName) {
      return ELFWRAP_GetSymAddrRange(h);
    }
  }
  return {};
}

// The export test program, or another program, open with its core plug-in,
// analysed as the program does after opening it; the source window answers
// for source lines.
class ExportFixture : public ::testing::Test {
protected:
  void Open(const QString& sPath, I32 CoreId) {
    CORE_InstallProgramImageProvider();
    CORE_InstallCodeAnalysisHooks();
    COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
    ASSERT_TRUE(QFileInfo::exists(sPath)) << sPath.toStdString();
    ASSERT_EQ(ELFWRAP_Open(sPath), 0);
    ASSERT_EQ(COREHOST_Init(CoreId), 0);
    CORE_AnalyzeProgram();
    ANALYSIS_ClearCaches();
    SRCVIEW_RegisterServices();
    CSourceWindow::GetInstance(nullptr);
    LOG_SetConsole(&m_Log);
    ASSERT_TRUE(m_Dir.isValid());
  }
  void TearDown() override {
    LOG_SetConsole(nullptr);
    delete CSourceWindow::GetExisting();  // later tests of this process run without it
    SRCLOC_SetHooks({});
    ELFWRAP_Close();
    COREHOST_Deinit();
  }
  QString TempPath(const QString& sName) const { return m_Dir.filePath(sName); }
  static int Export(const QString& sFile, const QString& sEntity, U32 Options) {
    DASM_EXPORT_REQUEST r;
    r.OutputFile = sFile;
    r.EntityText = sEntity;
    r.Options = Options;
    return CDisassemblyExportDialog::ExportNow(r);
  }
  // The log's texts since the last call, one a line.
  QString TakeLog() {
    QStringList Lines;
    for (const CONSOLE_TEXT& t : m_Log.TakeTexts()) Lines << t.sText;
    return Lines.join('\n');
  }
  CLogConsoleRecorder m_Log;
  QTemporaryDir m_Dir;
};

class AsmExportTest : public ExportFixture, public ::testing::WithParamInterface<const char*> {};

}  // namespace

// Assembled and linked at the program's addresses, every exported section's
// bytes are the program's (code, vectors, constant and initialised data).
void ExpectReassemblesToTheProgramsBytes(const QString& sElf, const QString& sAsm, int MinSections) {
  const auto TempPath = [&sAsm](const QString& sName) { return QFileInfo(sAsm).dir().filePath(sName); };
  const QString sObj = TempPath(QStringLiteral("export.o"));
  const QString sOut = TempPath(QStringLiteral("export.elf"));
  int Exit = -1;
  const QString sAsOut =
      RunTool(QStringLiteral("arm-none-eabi-as"), {QStringLiteral("-mcpu=cortex-m3"), QStringLiteral("-mthumb"), sAsm,
                                                QStringLiteral("-o"), sObj},
          &Exit);
  ASSERT_EQ(Exit, 0) << sAsOut.toStdString();
  QStringList LdArgs;
  QStringList Sections;
  ELF_FILE* pFile = ELF_GetProgramFile();
  for (U32 n = 1; n < ELF_GetNumSections(pFile); ++n) {
    if (ELF_GetSectionType(pFile, n) == 1 && (ELF_GetSectionFlags(pFile, n) & 2) && ELF_GetSectionSize(pFile, n)) {
      const QString sName = QString::fromLatin1(ELF_GetSectionName(pFile, n));
      Sections << sName;
      LdArgs << QStringLiteral("--section-start=%1=0x%2").arg(sName).arg(ELF_GetSectionAddr(pFile, n), 0, 16);
    }
  }
  ASSERT_GE(Sections.size(), MinSections);
  const QString sLdOut = RunTool(QStringLiteral("arm-none-eabi-ld"),
                             LdArgs + QStringList{QStringLiteral("-e"), QStringLiteral("0"), sObj, QStringLiteral("-o"), sOut},
                             &Exit);
  ASSERT_EQ(Exit, 0) << sLdOut.toStdString();
  for (const QString& sSection : Sections) {
    const QString sA = TempPath(QStringLiteral("a.bin"));
    const QString sB = TempPath(QStringLiteral("b.bin"));
    RunTool(QStringLiteral("arm-none-eabi-objcopy"), {QStringLiteral("-O"), QStringLiteral("binary"), QStringLiteral("-j"),
                                                  sSection, sElf, sA});
    RunTool(QStringLiteral("arm-none-eabi-objcopy"), {QStringLiteral("-O"), QStringLiteral("binary"), QStringLiteral("-j"),
                                                  sSection, sOut, sB});
    QFile a(sA);
    QFile b(sB);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << sSection.toStdString();
    const QByteArray Want = a.readAll();
    const QByteArray Got = b.readAll();
    EXPECT_FALSE(Want.isEmpty());
    if (Want != Got) {
      qsizetype i = 0;
      while (i < Want.size() && i < Got.size() && Want[i] == Got[i]) ++i;
      ADD_FAILURE() << sSection.toStdString() << " differs at offset 0x" << std::hex << i << " (sizes " << std::dec
                    << Want.size() << ", " << Got.size() << ")";
    }
  }
}

TEST_P(AsmExportTest, AssemblesToTheProgramsOwnBytes) {
  const QString sElf = TestSupport::ProgramsDir() + QLatin1Char('/') + QLatin1String(GetParam());
  Open(sElf, kCoreCm3);
  const QString sAsm = TempPath(QStringLiteral("export.s"));
  ASSERT_EQ(Export(sAsm, QString(), 0), 0) << TakeLog().toStdString();
  const QString sText = ReadText(sAsm);
  ASSERT_FALSE(sText.isEmpty());
  EXPECT_FALSE(sText.contains('\r'));  // LF line ends here

  // Banner, labels of the two static init functions, branch targets inside main.
  EXPECT_TRUE(sText.contains(QStringLiteral("generated by Tavro V2.70e")));
  EXPECT_TRUE(sText.contains(QStringLiteral("\nasmexport.init:\n")));
  EXPECT_TRUE(sText.contains(QStringLiteral("\nuart.init:\n")));
  EXPECT_TRUE(sText.contains(QStringLiteral("\n_main_1:\n")));
  if (sElf.endsWith(QLatin1String("asmexport-cm3-O2.elf"))) {
    EXPECT_TRUE(sText.contains(QRegularExpression(QStringLiteral(R"(\.byte +\(_Dispatch_\d+ - _Dispatch_\d+ - 4\) / 2)"))));
    EXPECT_TRUE(sText.contains(QStringLiteral("#:upper16:g_Table")));
    EXPECT_TRUE(sText.contains(QStringLiteral("#:lower16:g_Table")));
  }
  // .balign: the largest power of two up to 16 that divides the start, at most 4.
  static const QRegularExpression s_Func(
      QStringLiteral(R"(\*       Function (\S+)\n\*\n\*       Start:   0x([0-9A-F]{8})\n(?:\*.*\n)*\*/\n((?:    \..*\n)*))"));
  int NumAligned = 0;
  for (auto It = s_Func.globalMatch(sText); It.hasNext();) {
    const QRegularExpressionMatch m = It.next();
    const U64 Start = m.captured(2).toULongLong(nullptr, 16);
    const QRegularExpressionMatch a = QRegularExpression(QStringLiteral(R"(\.balign (\d+))")).match(m.captured(3));
    if (a.hasMatch()) {
      U32 Expected = 1;
      while (Expected < 4 && Start % (2 * Expected) == 0) Expected *= 2;
      EXPECT_EQ(a.captured(1).toUInt(), Expected) << m.captured(1).toStdString();
      ++NumAligned;
    }
  }
  EXPECT_GT(NumAligned, 2);

  ExpectReassemblesToTheProgramsBytes(sElf, sAsm, 3);
}

// The demo program's text line for line where the formats say: every comment box closes
// with a rule of 70 asterisks, the header's section list ends right before "*/", a literal
// load's comment keeps its two blanks ("//  0x"), and the vector table follows its label,
// or an empty line where the program names no vector symbol. Both texts assemble.
TEST_F(ExportFixture, TheDemoProgramsTextFollowsTheFormats) {
  const QString sDemo = TestSupport::BinaryDir() + QStringLiteral("/examples/demo/demo.elf");
  const QString sBare = TempPath(QStringLiteral("novectors.elf"));
  int Exit = -1;
  RunTool(QStringLiteral("arm-none-eabi-objcopy"),
          {QStringLiteral("--strip-debug"), QStringLiteral("--strip-symbol=g_aVectors"), sDemo, sBare}, &Exit);
  ASSERT_EQ(Exit, 0);
  struct {
    QString sElf;
    const char* sVectorStart;
  } const aCases[] = {{sDemo, "*/\n    .global g_aVectors\ng_aVectors:\n    .word 0x20010000\n"},
                      {sBare, "*/\n\n    .word 0x20010000\n"}};
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sElf.toStdString());
    Open(c.sElf, kCoreCm3);
    const QString sAsm = TempPath(QStringLiteral("demo.s"));
    ASSERT_EQ(Export(sAsm, QString(), 0), 0) << TakeLog().toStdString();
    const QString sText = ReadText(sAsm);
    const QStringList aLines = sText.split('\n');
    int NumRules = 0;
    for (const QString& sLine : aLines) {
      if (sLine.size() > 10 && sLine.count('*') == sLine.size()) {
        EXPECT_EQ(sLine.size(), 70);
        ++NumRules;
      }
    }
    EXPECT_GE(NumRules, 3);  // the banner's and one per section
    const qsizetype Sections = aLines.indexOf(QStringLiteral("  Exported Sections:"));
    ASSERT_GT(Sections, 0);
    const qsizetype End = aLines.indexOf(QStringLiteral("*/"), Sections);
    ASSERT_GT(End, Sections + 2);
    EXPECT_TRUE(aLines[End - 1].startsWith(QStringLiteral("    .text "))) << aLines[End - 1].toStdString();
    EXPECT_EQ(aLines[End + 1], QStringLiteral("    .syntax unified"));
    const qsizetype Vectors = sText.indexOf(QStringLiteral("*       Object Vectors\n"));
    ASSERT_GT(Vectors, 0);
    EXPECT_EQ(sText.indexOf(QLatin1String(c.sVectorStart), Vectors), sText.indexOf(QStringLiteral("*/\n"), Vectors))
        << sText.mid(Vectors, 200).toStdString();
    EXPECT_TRUE(sText.contains(QRegularExpression(QStringLiteral("\\[PC, #0x[0-9A-F]+\\] +//  0x[0-9A-F]{8}\n"))));
    EXPECT_FALSE(sText.contains(QStringLiteral("// 0x")));
    ExpectReassemblesToTheProgramsBytes(c.sElf, sAsm, 2);
    ELFWRAP_Close();
    COREHOST_Deinit();
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, AsmExportTest,
                         ::testing::Values("asmexport-cm3-O0.elf", "asmexport-cm3-O2.elf"),
                         [](const auto& Info) {
                           QString s = QString::fromLatin1(Info.param).section('/', -1).section('.', 0, 0);
                           return s.replace('-', '_').toStdString();
                         });

// The C test programs, as users build them for a Cortex-M3, at -O0 and -O2.
class AsmExportOfTestPrograms : public ExportFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(AsmExportOfTestPrograms, AssemblesToTheProgramsOwnBytes) {
  const QString sElf = TestSupport::ProgramsDir() + QLatin1Char('/') + QLatin1String(GetParam());
  Open(sElf, kCoreCm3);
  const QString sAsm = TempPath(QStringLiteral("export.s"));
  ASSERT_EQ(Export(sAsm, QString(), 0), 0) << TakeLog().toStdString();
  ExpectReassemblesToTheProgramsBytes(sElf, sAsm, 2);  // code and vectors at least
}

INSTANTIATE_TEST_SUITE_P(Programs, AsmExportOfTestPrograms,
                         ::testing::Values("basic-cm3-O0-dwarf5.elf", "basic-cm3-O2-dwarf5.elf",
                                           "flow-cm3-O0-dwarf5.elf", "flow-cm3-O2-dwarf5.elf",
                                           "callers-cm3-O2-dwarf5.elf", "values-cm3-O2-dwarf5.elf"),
                         [](const auto& Info) {
                           QString s = QString::fromLatin1(Info.param).section('.', 0, 0);
                           return s.replace('-', '_').toStdString();
                         });

// An RV64 program whose code ends at the last address of the address space exports the
// functions of the same program linked 16 bytes lower, down to the last instruction (the
// boxes' sizes count up to the last address, one byte short of the top's end).
TEST_F(ExportFixture, CodeEndingAtTheTopExportsAsTheCode16BytesLower) {
  QStringList aFunctions;
  for (const char* sName : {"attop", "belowtop"}) {
    Open(TestSupport::ProgramsDir() + QStringLiteral("/attop/%1-rv64-O0-dwarf5.elf").arg(QLatin1String(sName)), kCoreRv64);
    const QString sAsm = TempPath(QStringLiteral("%1.s").arg(QLatin1String(sName)));
    ASSERT_EQ(Export(sAsm, QString(), 0), 0) << TakeLog().toStdString();
    // From the first function on, without addresses and sizes.
    QString sText = ReadText(sAsm);
    sText = sText.mid(sText.indexOf(QStringLiteral("*       Function ")));
    sText.replace(QRegularExpression(QStringLiteral("0x[0-9A-F]{8}|Size: +\\d+")), QString());
    aFunctions << sText;
    ELFWRAP_Close();
    COREHOST_Deinit();
  }
  EXPECT_EQ(aFunctions[0].toStdString(), aFunctions[1].toStdString());
  EXPECT_TRUE(aFunctions[1].contains(QStringLiteral("    jal      main\n    j        _start+0xC\n")))
      << aFunctions[1].toStdString();
}

TEST_F(ExportFixture, AFailedWriteKeepsTheOldFile) {
  Open(TestSupport::ProgramsDir() + QStringLiteral("/asmexport-cm3-O2.elf"), kCoreCm3);
  const QString sPath = TempPath(QStringLiteral("old.s"));
  {
    QFile f(sPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old contents\n");
  }
  {
    // As on a full disk.
    TestSupport::CFileSizeLimit Limit(4096);
    EXPECT_EQ(Export(sPath, QString(), 0), -1);
    EXPECT_EQ(Export(sPath, QStringLiteral("main"), 4), 0);  // the CSV of main fits
  }
  EXPECT_TRUE(ReadText(sPath).startsWith(QStringLiteral("Instruction,")));
  {
    QFile f(sPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old contents\n");
  }
  {
    TestSupport::CFileSizeLimit Limit(4096);
    EXPECT_EQ(Export(sPath, QString(), 0), -1);
  }
  EXPECT_EQ(ReadText(sPath), QStringLiteral("old contents\n"));
  const QString sLog = TakeLog();
  EXPECT_TRUE(sLog.contains(QStringLiteral("could not write file"))) << sLog.toStdString();
  // A function without an address range: the catalogue's message, the old file kept.
  EXPECT_EQ(Export(sPath, QStringLiteral("NoSuchFunction"), 4), -1);
  EXPECT_EQ(ReadText(sPath), QStringLiteral("old contents\n"));
  EXPECT_TRUE(TakeLog().contains(
      QStringLiteral("Cannot export disassembly data: address range could not be determined for symbol NoSuchFunction")));
}

struct CSV_PROGRAM {
  const char* sPath;  // under the programs folder
  I32 CoreId;
  const char* sObjdump;
};
// Readable and the same in every build (ctest names the tests by it).
inline void PrintTo(const CSV_PROGRAM& c, std::ostream* pOs) {
  *pOs << "{" << (c.sPath ? c.sPath : "-") << ", " << c.CoreId << "}";
}

class CsvExportTest : public ExportFixture, public ::testing::WithParamInterface<CSV_PROGRAM> {};

TEST_P(CsvExportTest, RowsOfMainAgreeWithObjdump) {
  const QString sElf = TestSupport::ProgramsDir() + QLatin1Char('/') + QLatin1String(GetParam().sPath);
  Open(sElf, GetParam().CoreId);
  const QString sCsv = TempPath(QStringLiteral("out.csv"));
  ASSERT_EQ(Export(sCsv, QStringLiteral("main"), 4), 0) << TakeLog().toStdString();
  const QStringList Lines = ReadText(sCsv).split('\n');
  ASSERT_GE(Lines.size(), 3);
  EXPECT_EQ(Lines[0], QStringLiteral("Instruction,Address,Encoding,Length,Type,Opcode,Operands,Label,Source"));
  const CAddrRange Main = FunctionRange(QStringLiteral("main"));
  ASSERT_GT(Main.Size, 0u);
  const std::map<U64, OBJDUMP_ITEM> Objdump = RunObjdump(QLatin1String(GetParam().sObjdump), sElf);
  int NumRows = 0;
  for (qsizetype i = 1; i < Lines.size() && !Lines[i].isEmpty(); ++i) {
    const QStringList Cells = ParseCsvLine(Lines[i]);
    ASSERT_EQ(Cells.size(), 9) << Lines[i].toStdString();
    ++NumRows;
    EXPECT_EQ(Cells[0].trimmed().toInt(), NumRows);
    const U64 Addr = Cells[1].toULongLong(nullptr, 16);
    EXPECT_TRUE(Main.Contains(Addr)) << Lines[i].toStdString();
    const auto It = Objdump.find(Addr);
    ASSERT_NE(It, Objdump.end()) << Lines[i].toStdString();
    EXPECT_EQ(QString(Cells[2]).remove(' ').toUpper(), It->second.Encoding) << Lines[i].toStdString();
    EXPECT_EQ(Cells[3].toUInt(), It->second.Length) << Lines[i].toStdString();
    if (NumRows == 1) {
      EXPECT_EQ(Cells[7], QStringLiteral("main"));
      EXPECT_FALSE(Cells[8].isEmpty());  // main's first source line
    }
  }
  U32 InMain = 0;
  for (const auto& [Addr, Item] : Objdump) InMain += Main.Contains(Addr) ? 1 : 0;
  EXPECT_EQ(static_cast<U32>(NumRows), InMain);

  // The whole program: one block per function, blocks split by an empty line.
  ASSERT_EQ(Export(sCsv, QStringLiteral("whole program"), 0x4), 0);
  const QString sWhole = ReadText(sCsv);
  qsizetype NumFuncs = 0;  // those with code
  {
    ELFWRAP_LOCK();
    for (ELF_SYM_HANDLE h : ELFWRAP_GetFuncs()) {
      const CAddrRange Range = ELFWRAP_GetSymAddrRange(h);
      NumFuncs += (Range.Start != ~0ull && !Range.IsEmpty()) ? 1 : 0;
    }
  }
  EXPECT_EQ(sWhole.count(QStringLiteral("\n\n")) + 1, NumFuncs);
  EXPECT_FALSE(sWhole.contains('\r'));

  // Made on one thread and on several, a few functions a task, the table is the same.
  const QByteArray Bytes = sWhole.toUtf8();
  for (const U32 Threads : {2u, 5u}) {
    DASM_SetCsvThreads(Threads, 64);
    const int Result = Export(sCsv, QStringLiteral("whole program"), 0x4);
    DASM_SetCsvThreads(0, 0);
    ASSERT_EQ(Result, 0);
    EXPECT_EQ(ReadText(sCsv).toUtf8(), Bytes) << Threads << " threads";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CsvExportTest,
    ::testing::Values(CSV_PROGRAM{"asmexport-cm3-O2.elf", kCoreCm3, "arm-none-eabi-objdump"},
                      CSV_PROGRAM{"basic-rv32-O2-dwarf5.elf", kCoreRv32, "riscv64-unknown-elf-objdump"}),
    [](const auto& Info) { return std::string(Info.param.CoreId == kCoreCm3 ? "Thumb" : "RV32"); });

TEST_F(ExportFixture, RangeRowsAreCappedAndASourceCellReadsBackWhole) {
  Open(TestSupport::ProgramsDir() + QStringLiteral("/asmexport-cm3-O0.elf"), kCoreCm3);
  const QString sCsv = TempPath(QStringLiteral("range.csv"));
  ASSERT_EQ(Export(sCsv, QStringLiteral("0x0-0x100000"), 4), 0);
  QStringList Lines = ReadText(sCsv).split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(Lines.size(), 1 + 30000);
  // The source line of Dispatch's case 6 holds a comma and double quotes.
  ASSERT_EQ(Export(sCsv, QStringLiteral("Dispatch"), 4), 0);
  bool Found = false;
  for (const QString& sLine : ReadText(sCsv).split('\n')) {
    const QStringList Cells = ParseCsvLine(sLine);
    if (Cells.size() == 9 && Cells[8].contains(QStringLiteral("case 6"))) {
      EXPECT_EQ(Cells[8], QStringLiteral("case 6: r = g_Greeting[3]; break; /* \"six\", the greeting */"));
      Found = true;
    }
  }
  EXPECT_TRUE(Found);
}

// The Opcode and Operands cells are cut from the cached text byte by byte; they
// must read as the text's first word and the rest after it, trimmed as QString trims and
// with only ASCII characters, each cell quoted with inner quotes doubled.
TEST(CsvInstructionCells, AgreeWithTheTextCut) {
  const auto Cell = [](const QString& s) {
    if (s.isEmpty()) return s;
    QString q = s;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
  };
  const char* const aTexts[] = {
      "PUSH      {R4, LR}",
      "LDR       R0, [PC, #0x48]\t; [0x000001A0] = 0x20000000",
      "B         0x000001B2 <Dispatch+0x1B>",  // the opcode again inside the operands
      "  MOV     R0, R1  ",
      "",
      "   ",
      "NOP\xA0",
      "MOV       R0 \xA0",  // white space that is not ASCII at the ends
      "MOV   \x85 R0",
      "BL        0x00000100 <\xE9t\xE9>",  // non-ASCII symbol text
      "DCD       \"x\"\x85",
      "\xA0 ADDS  R0, #1",
  };
  for (const char* sText : aTexts) {
    const QString s = QString::fromLatin1(sText);
    const QString sOpcode = s.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    const QString sOperands = s.mid(s.indexOf(sOpcode) + sOpcode.size());
    QString sAscii;
    for (QChar c : sOperands.trimmed()) {
      if (c.unicode() < 128) sAscii += c;
    }
    std::string Out;
    DASM_AppendInstructionCells(&Out, QLatin1StringView(sText));
    EXPECT_EQ(QString::fromStdString(Out), Cell(sOpcode) + QLatin1Char(',') + Cell(sAscii)) << sText;
  }
  // Only the leading opcode goes: its letters in an address or a name stay.
  const struct {
    const char* sText;
    const char* sCells;
  } aCases[] = {
      {"B         0x1B", "\"B\",\"0x1B\""},
      {"B         0x000001B2 <Dispatch+0x1B>", "\"B\",\"0x000001B2 <Dispatch+0x1B>\""},
      {"BL        0x00000100 <BL_Init>", "\"BL\",\"0x00000100 <BL_Init>\""},
      {"ADD       R0, R0, #0xADD", "\"ADD\",\"R0, R0, #0xADD\""},
  };
  for (const auto& c : aCases) {
    std::string Out;
    DASM_AppendInstructionCells(&Out, QLatin1StringView(c.sText));
    EXPECT_EQ(Out, c.sCells) << c.sText;
  }
}

TEST_F(ExportFixture, TheDialogRenamesOnlyTheExtensionAndChecksTheRange) {
  Open(TestSupport::ProgramsDir() + QStringLiteral("/asmexport-cm3-O2.elf"), kCoreCm3);
  CDisassemblyExportDialog Dialog;
  DASM_EXPORT_REQUEST r;
  r.OutputFile = QStringLiteral("/data/csv/out.csv");
  r.EntityText = QStringLiteral("0x200-0x100");
  r.Options = DASM_EXPORT_CSV;
  Dialog.SetRequest(r);
  Dialog.show();
  // A radio button takes clicks on its indicator and text: near its left end.
  QTest::mouseClick(Dialog.GetAsmButton(), Qt::LeftButton, {}, QPoint(6, Dialog.GetAsmButton()->height() / 2));
  EXPECT_EQ(Dialog.GetFileEdit()->text(), QStringLiteral("/data/csv/out.asm"));
  QTest::mouseClick(Dialog.GetCsvButton(), Qt::LeftButton, {}, QPoint(6, Dialog.GetCsvButton()->height() / 2));
  EXPECT_EQ(Dialog.GetFileEdit()->text(), QStringLiteral("/data/csv/out.csv"));
  // A usable file, and a range whose start is not below its end.
  Dialog.SetRequest(r);
  Dialog.GetFileEdit()->setText(TempPath(QStringLiteral("range.csv")));
  QPushButton* pOk = Dialog.GetButtonBox()->button(QDialogButtonBox::Ok);
  EXPECT_FALSE(pOk->isEnabled());
  r.EntityText = QStringLiteral("0x100-0x200");
  r.OutputFile = TempPath(QStringLiteral("range.csv"));
  Dialog.SetRequest(r);
  EXPECT_TRUE(pOk->isEnabled());
  EXPECT_EQ(Dialog.GetRequest().EntityText, QStringLiteral("0x00000100-0x00000200"));
  EXPECT_TRUE(Dialog.GetDefaultFileName().startsWith(QStringLiteral("Tavro_Disassembly_")));
}

// The user picks an existing file in the export dialog, as File.ExportDisassembly
// without a file shows it, and answers the overwrite question: Yes exports over
// the old file, No writes nothing.
TEST_F(ExportFixture, TheOverwriteQuestionAnsweredYesExportsOverTheOldFile) {
  Open(TestSupport::ProgramsDir() + QStringLiteral("/asmexport-cm3-O2.elf"), kCoreCm3);
  CMessageBox::PurgeTimeouts();
  const struct {
    QDialogButtonBox::StandardButton Answer;
    int Result;
  } aCases[] = {{QDialogButtonBox::Yes, 1}, {QDialogButtonBox::No, 0}};
  for (const auto& c : aCases) {
    const QString sPath = TempPath(QStringLiteral("old.csv"));
    QFile f(sPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("old");
    f.close();
    QString sAsked;
    GuiTest::OnModal<CDisassemblyExportDialog>([&](CDisassemblyExportDialog* pExport) {
      QTest::mouseClick(pExport->GetCsvButton(), Qt::LeftButton, {}, QPoint(6, pExport->GetCsvButton()->height() / 2));
      pExport->GetFileEdit()->setText(sPath);
      GuiTest::OnModal<CMessageBox>([&](CMessageBox* pBox) {
        sAsked = pBox->windowTitle().trimmed() + "|" + pBox->GetMessageLabel()->text();
        pBox->GetButtonBox()->button(c.Answer)->click();
      });
      QTest::mouseClick(pExport->GetButtonBox()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    DASM_EXPORT_REQUEST r;
    r.EntityText = QStringLiteral("main");
    r.Options = DASM_EXPORT_CSV;
    CDisassemblyWindow* w = CDisassemblyWindow::GetInstance(nullptr);
    EXPECT_EQ(w->ShowExportDialog(&r), c.Result) << c.Answer;
    delete w;
    EXPECT_EQ(sAsked, QStringLiteral("Confirm Overwrite|old.csv already exists.\nDo you want to replace it?"));
    if (c.Result == 1) {
      EXPECT_EQ(r.OutputFile, sPath);
      EXPECT_EQ(CDisassemblyExportDialog::ExportNow(r), 0) << TakeLog().toStdString();
      EXPECT_TRUE(ReadText(sPath).startsWith(
          QStringLiteral("Instruction,Address,Encoding,Length,Type,Opcode,Operands,Label,Source\n")));
    } else {
      EXPECT_EQ(ReadText(sPath), QStringLiteral("old"));
    }
  }
}
