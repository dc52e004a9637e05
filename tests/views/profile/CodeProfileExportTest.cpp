// The code profile's text report and function CSV over a fixed profile: both equal
// their golden files byte for byte, the report's rows follow the layout rules (a
// table of rows worked out by hand), the CSV reads back through an RFC 4180 reader,
// and a write that fails keeps the file that was there and says why.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include "../../target/DeviceTestSupport.h"
#include "support/TestSupport.h"
#include "views/profile/CodeProfileCsv.h"
#include "views/profile/CodeProfileReport.h"

namespace {

CPEXPORT_ITEM Item(I32 Kind, const QString& sText, CPEXPORT_FIGURES f = {}, QList<CPEXPORT_ITEM> Children = {}) {
  CPEXPORT_ITEM i;
  i.Roles = CPEXPORT_GetRolesOfKind(Kind);
  i.Text = sText;
  i.Figures = f;
  i.Children = Children;
  return i;
}

CPEXPORT_FIGURES Figures(U32 Lines, U64 CoveredLines, U32 Insts, U64 CoveredInsts, U64 Run, U64 Fetch, U64 Exec) {
  CPEXPORT_FIGURES f;
  f.LineCount = Lines;
  f.CoveredLineCount = CoveredLines;
  f.InstCount = Insts;
  f.CoveredInstCount = CoveredInsts;
  f.RunCount = Run;
  f.FetchCount = Fetch;
  f.ExecCount = Exec;
  return f;
}

// Kinds as the code profile numbers them.
enum : I32 { FUNC = 1, INLINED = 2, FILE_GROUP = 3, LINE = 4, UNACCOUNTED = 6, NO_SOURCE = 7, NO_FUNCTION = 8 };

// A profile with the cases that matter to the layout: counts from 1,000 up, 2 of 3,
// names that differ only in case, a name of 44 characters, a file group longer than
// 45, a C++ name with a comma and double quotes, an inlined function with no figures,
// [NoFunction], the [NoSource] group and [Unaccounted] last.
CPEXPORT_ITEM FixedProfile() {
  CPEXPORT_ITEM Root;
  Root.Children = {
      Item(FILE_GROUP, QStringLiteral("app.c"), {},
           {Item(FUNC, QStringLiteral("main"), Figures(10, 7, 40, 30, 1, 1234567, 1234000),
                 {Item(LINE, QStringLiteral("app.c:12"), Figures(1, 1, 3, 3, 1, 3, 3))}),
            Item(FUNC, QStringLiteral("Main"), Figures(3, 2, 12, 12, 1000, 999, 999)),
            Item(INLINED, QStringLiteral("square (always inlined)")),
            Item(NO_FUNCTION, QStringLiteral("[NoFunction]"), Figures(1, 0, 2, 0, 0, 0, 0))}),
      Item(FILE_GROUP, QStringLiteral("/home/user/projects/sensors/firmware/src/drivers/spi_bus.c"), {},
           {Item(FUNC, QStringLiteral("SPI_TransferBlockWithTimeoutAndRetries_v2xy"), Figures(25, 25, 100, 100, 5, 50000, 49990)),
            Item(FUNC, QStringLiteral("std::pair<int, int>::operator\"\" _q"), Figures(2, 1, 4, 1, 7, 28, 21))}),
      Item(NO_SOURCE, QStringLiteral("[NoSource]"), {},
           {Item(FUNC, QStringLiteral("__aeabi_uidiv"), Figures(0, 0, 30, 12, 4, 96, 96))}),
      Item(UNACCOUNTED, QStringLiteral("[Unaccounted]"), Figures(0, 0, 0, 0, 0, 42, 0)),
  };
  return Root;
}

// The month's name is the locale's: the golden file is English.
QString Header() {
  const QLocale Before;
  QLocale::setDefault(QLocale::c());
  const QString s = CPEXPORT_FormatReportHeader(QStringLiteral("/work/demo/Demo.tdebug"),
                                                QStringLiteral("/work/demo/demo.elf"), QDate(2026, 1, 5));
  QLocale::setDefault(Before);
  return s;
}

QByteArray Golden(const char* sName) {
  QFile File(TestSupport::DataDir() + QStringLiteral("/profile/") + QLatin1String(sName));
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("missing golden file");
}

}  // namespace

TEST(CodeProfileExport, ReportEqualsGoldenFile) {
  const QString sReport = CPEXPORT_MakeReport(FixedProfile(), Header());
  EXPECT_EQ(CPEXPORT_ToBytes(sReport), Golden("report.txt")) << sReport.toStdString();
}

TEST(CodeProfileExport, ReportRowsFollowTheLayout) {
  const QList<int> Cov = CPEXPORT_GetCoverageWidths();
  const QList<int> Prof = CPEXPORT_GetProfileWidths();
  auto B = [](int n) { return QString(n, QLatin1Char(' ')); };
  struct CASE {
    QString Got;
    QString Want;
  };
  const CASE aCases[] = {
      {CPEXPORT_FormatCoverageRow(Cov, QStringLiteral("Total"), {}),
       "  Total" + B(38) + "|" + B(12) + "0 /" + B(12) + "0" + B(11) + "0.0%  |" + B(12) + "0 /" + B(12) + "0" + B(11) +
           "0.0%\n"},
      {CPEXPORT_FormatCoverageRow(Cov, QStringLiteral("main"), Figures(10, 7, 40, 30, 0, 0, 0)),
       "  main" + B(39) + "|" + B(12) + "7 /" + B(11) + "10" + B(10) + "70.0%  |" + B(11) + "30 /" + B(11) + "40" + B(10) +
           "75.0%\n"},
      {CPEXPORT_FormatCells(Cov, CPEXPORT_GetCoverageTitles()),
       "Module/Function" + B(30) + "|" + B(16) + "Source Lines" + B(17) + "|" + B(16) + "Instructions" + B(17) + "\n"},
      {CPEXPORT_FormatCells(Prof, CPEXPORT_MakeTitleCells(QStringLiteral("app.c"))), "app.c" + B(40) + "|" + B(30) + "|" + B(30) + "\n"},
      {CPEXPORT_FormatCells(Cov, CPEXPORT_MakeTitleCells(QString(46, QLatin1Char('x')))), QString(46, QLatin1Char('x')) + "\n"},
      {CPEXPORT_FormatSeparator(Prof), QString(45, '-') + "+" + QString(30, '-') + "+" + QString(30, '-') + "\n"},
      {CPEXPORT_FormatProfileRow(Prof, QString(44, QLatin1Char('f')), Figures(0, 0, 0, 0, 1000, 1234567, 0)),
       "  " + QString(44, QLatin1Char('f')) + "|" + B(23) + "1 000  |" + B(19) + "1 234 567  \n"},
      {CPEXPORT_FormatCount(999), QStringLiteral("999")},
      {CPEXPORT_FormatCount(18446744073709551615ull), QStringLiteral("18 446 744 073 709 551 615")},
      {CPEXPORT_FormatPercent(2, 3), QStringLiteral("66.7%")},
      {CPEXPORT_FormatPercent(5, 0), QStringLiteral("0.0%")},
      {CPEXPORT_FormatReportHeader(QString(), QStringLiteral("a.elf"), QDate(2026, 1, 5)).section('\n', 2),
       "Project:" + B(7) + "\nApplication:   a.elf\nDate:          05 " + QLocale().monthName(1, QLocale::ShortFormat) +
           " 2026"},
  };
  for (const CASE& c : aCases) {
    EXPECT_EQ(c.Got, c.Want);
  }
}

TEST(CodeProfileExport, FunctionCsvEqualsGoldenFileAndReadsBack) {
  QList<CPEXPORT_ITEM> Rows;
  CPEXPORT_CollectCsvRows(FixedProfile(), CSV_FUNCS, &Rows);
  CPEXPORT_SortRows(CSV_FUNCS, 0, &Rows);
  const QByteArray Csv = CPEXPORT_MakeCsv(Rows, CSV_FUNCS, 0);
  EXPECT_EQ(Csv, Golden("functions.csv")) << Csv.toStdString();
  const QList<QStringList> Read = TestSupport::ReadCsv(QString::fromLatin1(Csv));
  ASSERT_EQ(Read.size(), Rows.size() + 1);
  EXPECT_EQ(Read[0], CPEXPORT_GetColumnTitles(CSV_FUNCS));
  for (qsizetype i = 0; i < Rows.size(); ++i) {
    const CPEXPORT_FIGURES& f = Rows[i].Figures;
    EXPECT_EQ(Read[i + 1], (QStringList{Rows[i].Text, QString::number(f.LineCount), QString::number(f.CoveredLineCount),
                                        QString::number(f.InstCount), QString::number(f.CoveredInstCount),
                                        QString::number(f.RunCount), QString::number(f.ExecCount)}));
  }
  // Names that differ in case only are both there, the one met later first.
  EXPECT_EQ(Read[3][0], QStringLiteral("Main"));
  EXPECT_EQ(Read[4][0], QStringLiteral("main"));
}

TEST(CodeProfileExport, FailedWriteKeepsTheOldFileAndSaysWhy) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  // A name that the file system takes but whose temporary twin is too long.
  const QString sPath = Dir.filePath(QString(250, QLatin1Char('r')));
  {
    QFile Old(sPath);
    ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
    Old.write("old report\n");
  }
  const struct {
    QString Path;
    const char* Reason;
  } aCases[] = {{sPath, "rrrr"}, {Dir.path(), "a folder"}, {Dir.filePath("missing/dir/report.txt"), "report.txt"}};
  for (const auto& c : aCases) {
    DeviceTest::CLogCapture Log;
    EXPECT_EQ(CPEXPORT_WriteReport(c.Path, FixedProfile(), Header()), -1) << c.Path.toStdString();
    EXPECT_TRUE(Log.Has("Cannot export code profile data: invalid file path")) << c.Path.toStdString();
    EXPECT_TRUE(Log.Has(c.Reason)) << c.Path.toStdString();
  }
  QFile Old(sPath);
  ASSERT_TRUE(Old.open(QIODevice::ReadOnly));
  EXPECT_EQ(Old.readAll(), QByteArray("old report\n"));
  EXPECT_FALSE(QFileInfo::exists(Dir.filePath("missing")));
}
