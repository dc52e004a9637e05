// File.ExportDisassembly typed into the console of the main window with the
// export test program open: a CSV of one function, and options that are no
// number.
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "CommandFixture.h"
#include "support/TestSupport.h"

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
