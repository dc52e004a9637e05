// File.ExportDisassembly typed into the console of the main window with the
// export test program open: a CSV of one function, and options that are no
// number; the assembler source of RV32 programs through the RISC-V assembler.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "CommandFixture.h"
#include "support/TestSupport.h"
#include "target/CorePluginHost.h"

using namespace CommandTest;

namespace {

class ExportCommandsTest : public CommandFixture {};

}  // namespace

TEST_F(ExportCommandsTest, ExportDisassemblyWritesTheFunctionOrRefusesItsOptions) {
  const QString sProgram = TestSupport::ProgramsDir() + QStringLiteral("/asmexport-cm3-O2.elf");
  Run(QStringLiteral("File.Open \"%1\"").arg(sProgram));
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString sCsv = Dir.filePath(QStringLiteral("out.csv"));

  const QStringList Refused = Run(QStringLiteral("File.ExportDisassembly \"%1\" main abc").arg(sCsv));
  EXPECT_TRUE(Refused.join('|').contains(QStringLiteral("Invalid parameter"))) << Refused.join('|').toStdString();
  EXPECT_FALSE(QFile::exists(sCsv));

  const QStringList Lines = Run(QStringLiteral("File.ExportDisassembly \"%1\" main 0x4").arg(sCsv));
  EXPECT_TRUE(IsQuiet(Lines.join('|'))) << Lines.join('|').toStdString();
  EXPECT_EQ(Result("File.ExportDisassembly"), 0);
  QFile File(sCsv);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QStringList Rows = QString::fromUtf8(File.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_GE(Rows.size(), 3);
  EXPECT_EQ(Rows[0], QStringLiteral("Instruction,Address,Encoding,Length,Type,Opcode,Operands,Label,Source"));
  EXPECT_TRUE(Rows[1].startsWith(QStringLiteral("    1,"))) << Rows[1].toStdString();
  EXPECT_TRUE(Rows[1].contains(QStringLiteral(",\"main\","))) << Rows[1].toStdString();
  // What follows the operands (a call's target symbol, a literal's address) is set off by
  // one blank in the Operands cell: no row holds a tab.
  const QStringList Tails = Rows.filter(QRegularExpression(QStringLiteral(" <\\w+>\"|; \\[")));
  EXPECT_FALSE(Tails.isEmpty()) << Rows.join('\n').toStdString();
  EXPECT_EQ(Rows.filter(QStringLiteral("\t")), QStringList());
}

// A range of 100,000,000 bytes or more is too large for the disassembly analysis: the
// CSV export says so in the log and still writes the range's first rows.
TEST_F(ExportCommandsTest, ExportDisassemblyWarnsOfARangeBeyondTheAnalysisLimit) {
  Run(QStringLiteral("File.Open \"%1\"").arg(TestSupport::ProgramsDir() + QStringLiteral("/asmexport-cm3-O2.elf")));
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString sCsv = Dir.filePath(QStringLiteral("range.csv"));
  const QString sWarning = QStringLiteral("Size of function @ 0x0 exceeds limit for disassembly analysis");
  for (const auto& [sEnd, IsWarned] : {std::pair{"0x5F5E0FF", false}, std::pair{"0x5F5E100", true}}) {
    const QStringList Lines = Run(QStringLiteral("File.ExportDisassembly \"%1\" 0x0-%2 0x4").arg(sCsv, QLatin1String(sEnd)));
    EXPECT_EQ(Lines.join('|').contains(sWarning), IsWarned) << sEnd << ": " << Lines.join('|').toStdString();
    EXPECT_EQ(Result("File.ExportDisassembly"), 0);
    QFile File(sCsv);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    EXPECT_GT(QString::fromUtf8(File.readAll()).count('\n'), 100) << sEnd;
  }
}

namespace {

QString RunTool(const QString& sTool, const QStringList& Args, int* pExit) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(sTool, Args);
  p.waitForFinished(120000);
  *pExit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return QString::fromUtf8(p.readAll());
}

class RiscvAsmExportTest : public ExportCommandsTest, public ::testing::WithParamInterface<TestSupport::CParamText> {};

}  // namespace

// The user's steps: the device RV32IMAC, File.Open of an RV32 program, the export as
// assembler source. The text has RISC-V directives only and no vector table (the core
// has none), names every branch target by its label after all the branch's registers,
// and writes the constants placed after the code as data, with no line in the console
// but the echo. The RISC-V assembler takes it without a message.
TEST_P(RiscvAsmExportTest, AssemblesWithEveryBranchOperand) {
  Run(QStringLiteral("Project.SetDevice (\"RV32IMAC\");"));
  ASSERT_TRUE(PumpUntil([] { return COREHOST_IsLoaded() && COREHOST_GetCoreId() == 0x130000FF; }));
  const QString sElf = TestSupport::ProgramsDir() + QLatin1Char('/') + QString(GetParam());
  Run(QStringLiteral("File.Open (\"%1\");").arg(sElf));
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString sAsm = Dir.filePath(QStringLiteral("export.s"));
  // The count of the open's source files that were not found comes a moment after the open,
  // which on a busy machine can be during the export: it is the open's line, not the export's.
  QStringList Lines = Run(QStringLiteral("File.ExportDisassembly (\"%1\", \"\", 0);").arg(sAsm));
  Lines.removeIf([](const QString& sLine) { return sLine.endsWith(QLatin1String(" source files not found")); });
  EXPECT_EQ(Lines.size(), 1) << Lines.join('\n').toStdString();  // the echo
  EXPECT_EQ(Result("File.ExportDisassembly"), 0);
  QFile File(sAsm);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QString sText = QString::fromUtf8(File.readAll());
  for (const char* sArm : {".syntax", ".arm", ".thumb", ".pool", "Object Vectors"}) {
    EXPECT_FALSE(sText.contains(QLatin1String(sArm))) << sArm;
  }
  // Two registers and the target of each two-register branch (beq a4, a5, _main_2).
  static const QRegularExpression s_Branch(QStringLiteral(R"(^    (beq|bne|blt|bge|bltu|bgeu) +(\S.*)$)"),
                                           QRegularExpression::MultilineOption);
  int NumBranches = 0;
  for (auto It = s_Branch.globalMatch(sText); It.hasNext(); ++NumBranches) {
    const QRegularExpressionMatch m = It.next();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^[a-z0-9]+, [a-z0-9]+, [A-Za-z_.][\w.$+]*$)")).match(m.captured(2)).hasMatch())
        << m.captured(0).toStdString();
  }
  EXPECT_GT(NumBranches, 0);

  int Exit = -1;
  const QString sObj = Dir.filePath(QStringLiteral("export.o"));
  const QString sAsOut = RunTool(QStringLiteral("riscv64-unknown-elf-as"),
                                 {QStringLiteral("-march=rv32imac_zicsr"), QStringLiteral("-mabi=ilp32"), sAsm,
                                  QStringLiteral("-o"), sObj},
                                 &Exit);
  ASSERT_EQ(Exit, 0) << sAsOut.toStdString();
  EXPECT_EQ(sAsOut, QString());
}

INSTANTIATE_TEST_SUITE_P(Programs, RiscvAsmExportTest,
                         ::testing::Values("channels-rv32-O0-dwarf4.elf", "channels-rv32-O2-dwarf5.elf",
                                           "flow-rv32-O2-dwarf5.elf", "classes-rv32-O2-dwarf5.elf"),
                         [](const auto& Info) {
                           return QString(Info.param).section('.', 0, 0).replace('-', '_').toStdString();
                         });
