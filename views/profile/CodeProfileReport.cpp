/*
 * Turns the tree of export items into the plain-text report. CPEXPORT_MakeReport joins the header
 * and two tables, and MakeTable walks the same tree once for each of them, adding up the figures
 * of the data rows as it prints them, so that the closing row needs no second pass. Columns line
 * up only because the cell, row and separator functions all work from the same width lists,
 * counted in characters, with one more character for each bar between cells.
 */
#include "views/profile/CodeProfileReport.h"

#include <QHash>
#include <QLocale>

#include "base/FilesAndPaths.h"
#include "project/Project.h"

namespace {

constexpr int kLabelWidth = 15;

QString Blanks(int n) { return n > 0 ? QString(n, QLatin1Char(' ')) : QString(); }

// Values start after 15 characters: "Application:" has 12, so three blanks follow. A label of 15
// or more would get no blank at all.
QString HeaderLine(const QString& sLabel, const QString& sValue) {
  return sLabel + Blanks(kLabelWidth - static_cast<int>(sLabel.size())) + sValue;
}

// One cell of covered / total and percentage: the covered count right-aligned in
// G + 2 characters, the total in G, the percentage in the rest less four.
QString CoverageCell(int Width, U64 Covered, U32 Total, bool IsLast) {
  // For a width of 45, G is 13: the covered count with its slash fills 15 characters, the total 13
  // and the percentage 15, 43 in all. Two blanks and the bar bring a middle cell to 46, its width
  // plus the bar; the last cell ends at the percent sign.
  const int G = (Width - 6) / 3;
  const QString c = CPEXPORT_FormatCount(Covered) + QStringLiteral(" /");
  const QString t = CPEXPORT_FormatCount(Total);
  const QString p = CPEXPORT_FormatPercent(Covered, Total);
  QString s = Blanks(G + 2 - static_cast<int>(c.size())) + c + Blanks(G - static_cast<int>(t.size())) + t +
              Blanks(Width - 4 - 2 * G - static_cast<int>(p.size())) + p;
  if (!IsLast) {
    s += QStringLiteral("  |");
  }
  return s;
}

// The two leading blanks count towards the width. A label longer than Width - 2 is printed whole
// and pushes the bar, and the rest of its row, to the right.
QString LabelCell(int Width, const QString& sLabel) {
  return QStringLiteral("  ") + sLabel + Blanks(Width - static_cast<int>(sLabel.size()) - 2) + QLatin1Char('|');
}

void AddFigures(CPEXPORT_FIGURES* pTotals, const CPEXPORT_FIGURES& f, bool IsCoverage) {
  if (IsCoverage) {
    pTotals->InstCount += f.InstCount;
    pTotals->LineCount += f.LineCount;
    pTotals->CoveredInstCount += f.CoveredInstCount;
    pTotals->CoveredLineCount += f.CoveredLineCount;
  } else {
    pTotals->RunCount += f.RunCount;
    pTotals->FetchCount += f.FetchCount;
    pTotals->ExecCount += f.ExecCount;
  }
}

// Pre-order: a file group's title row, a function-level item's data row, then the children.
void WriteReportItem(const CPEXPORT_ITEM& Item, const QList<int>& Widths, bool IsCoverage, CPEXPORT_FIGURES* pTotals,
                     QString* psOut) {
  if (Item.Roles & CPEXPORT_TITLE_ROW) {
    *psOut += CPEXPORT_FormatCells(Widths, CPEXPORT_MakeTitleCells(Item.Text));
  }
  if (Item.Roles & CPEXPORT_DATA_ROW) {
    // Only items that print a data row enter the totals, so the closing row sums exactly the rows
    // above it.
    AddFigures(pTotals, Item.Figures, IsCoverage);
    *psOut += IsCoverage ? CPEXPORT_FormatCoverageRow(Widths, Item.Text, Item.Figures)
                         : CPEXPORT_FormatProfileRow(Widths, Item.Text, Item.Figures);
  }
  for (const CPEXPORT_ITEM& Child : Item.Children) {
    WriteReportItem(Child, Widths, IsCoverage, pTotals, psOut);
  }
}

QString MakeTable(const CPEXPORT_ITEM& Root, const QString& sTitle, bool IsCoverage) {
  const QList<int> Widths = IsCoverage ? CPEXPORT_GetCoverageWidths() : CPEXPORT_GetProfileWidths();
  QString s = sTitle + CPEXPORT_GetNewLines(2);
  s += CPEXPORT_FormatCells(Widths, IsCoverage ? CPEXPORT_GetCoverageTitles() : CPEXPORT_GetProfileTitles());
  s += CPEXPORT_FormatSeparator(Widths);
  CPEXPORT_FIGURES Totals;
  for (const CPEXPORT_ITEM& Child : Root.Children) {
    WriteReportItem(Child, Widths, IsCoverage, &Totals, &s);
  }
  s += CPEXPORT_FormatSeparator(Widths);
  const QString sTotal = QStringLiteral("Total");
  s += IsCoverage ? CPEXPORT_FormatCoverageRow(Widths, sTotal, Totals) : CPEXPORT_FormatProfileRow(Widths, sTotal, Totals);
  return s;
}

}  // namespace

QList<int> CPEXPORT_GetCoverageWidths() { return {45, 45, 45}; }
QList<int> CPEXPORT_GetProfileWidths() { return {45, 30, 30}; }
QStringList CPEXPORT_GetCoverageTitles() {
  return {QStringLiteral("Module/Function"), QStringLiteral("Source Lines"), QStringLiteral("Instructions")};
}
QStringList CPEXPORT_GetProfileTitles() {
  return {QStringLiteral("Module/Function"), QStringLiteral("Run Count"), QStringLiteral("Fetch Count")};
}

QString CPEXPORT_FormatReportHeader(const QString& sProjectPath, const QString& sProgramPath, const QDate& Date) {
  // The month name in the date follows the application's default locale.
  return QStringList{QStringLiteral("Tavro Code Profile Report"), QString(),
                     HeaderLine(QStringLiteral("Project:"), sProjectPath),
                     HeaderLine(QStringLiteral("Application:"), sProgramPath),
                     HeaderLine(QStringLiteral("Date:"), QLocale().toString(Date, QStringLiteral("dd MMM yyyy")))}
      .join(QLatin1Char('\n'));
}

QString CPEXPORT_FormatReportHeader() {
  return CPEXPORT_FormatReportHeader(PROJECT_GetFilePath(), CProject::GetInstance()->GetProgramFile(),
                                     QDate::currentDate());
}

QString CPEXPORT_GetNewLines(int n) { return QString(std::max(n, 0), QLatin1Char('\n')); }

// Builds the dashes of a length once and afterwards takes them from the static table; a length
// below zero gives an empty string.
QString CPEXPORT_GetDashes(int n) {
  static QHash<int, QString> s_Dashes;
  auto it = s_Dashes.find(n);
  if (it == s_Dashes.end()) {
    it = s_Dashes.insert(n, QString(std::max(n, 0), QLatin1Char('-')));
  }
  return *it;
}

QString CPEXPORT_FormatCount(U64 Value) {
  const QString sDigits = QString::number(Value);
  QString s;
  for (qsizetype i = 0; i < sDigits.size(); ++i) {
    // A blank goes in where the number of digits left is a multiple of three: for 1234567 that is
    // at i = 1 with six left and at i = 4 with three left. The test of i keeps 123456 from
    // starting with one.
    if (i > 0 && (sDigits.size() - i) % 3 == 0) {
      s += QLatin1Char(' ');
    }
    s += sDigits[i];
  }
  return s;
}

QString CPEXPORT_FormatPercent(U64 Covered, U32 Total) {
  // 3 of 8 gives 37.5%. The test of Total avoids dividing by zero.
  const float Percent = Total == 0 ? 0.0f : static_cast<float>(Covered) * 100.0f / static_cast<float>(Total);
  return QString::number(static_cast<double>(Percent), 'f', 1) + QLatin1Char('%');
}

QString CPEXPORT_FormatCells(const QList<int>& Widths, const QStringList& Cells) {
  QString s;
  for (qsizetype i = 0; i < Cells.size() && i < Widths.size(); ++i) {
    const int Pad = Widths[i] - static_cast<int>(Cells[i].size());
    // "Run Count" has 9 characters in a width of 30: of the 21 blanks 10 go before it and 11 after
    // it, the odd one falling on the right.
    const int Before = Pad < 0 || i == 0 ? 0 : Pad / 2;
    const int After = Pad < 0 ? 0 : Pad - Before;
    s += Blanks(Before) + Cells[i] + Blanks(After);
    if (Pad < 0) {
      break;
    }
    if (i + 1 < Cells.size()) {
      s += QLatin1Char('|');
    }
  }
  return s + QLatin1Char('\n');
}

QString CPEXPORT_FormatSeparator(const QList<int>& Widths) {
  QStringList Parts;
  for (int w : Widths) {
    Parts << CPEXPORT_GetDashes(w);
  }
  return Parts.join(QLatin1Char('+')) + QLatin1Char('\n');
}

// The two empty cells keep the bars of the columns in a title row, unless the text is wider than
// the first column.
QStringList CPEXPORT_MakeTitleCells(const QString& sText) { return {sText, QString(), QString()}; }

QString CPEXPORT_FormatCoverageRow(const QList<int>& Widths, const QString& sLabel, const CPEXPORT_FIGURES& Figures) {
  // QList::value gives 0 for a missing width, so a short list yields unpadded cells instead of a
  // failed index.
  return LabelCell(Widths.value(0), sLabel) +
         CoverageCell(Widths.value(1), Figures.CoveredLineCount, Figures.LineCount, false) +
         CoverageCell(Widths.value(2), Figures.CoveredInstCount, Figures.InstCount, true) + QLatin1Char('\n');
}

QString CPEXPORT_FormatProfileRow(const QList<int>& Widths, const QString& sLabel, const CPEXPORT_FIGURES& Figures) {
  const QString r = CPEXPORT_FormatCount(Figures.RunCount);
  const QString f = CPEXPORT_FormatCount(Figures.FetchCount);
  return LabelCell(Widths.value(0), sLabel) + Blanks(Widths.value(1) - 2 - static_cast<int>(r.size())) + r +
         QStringLiteral("  |") + Blanks(Widths.value(2) - 2 - static_cast<int>(f.size())) + f + QStringLiteral("  \n");
}

QString CPEXPORT_MakeReport(const CPEXPORT_ITEM& Root, const QString& sHeader) {
  return sHeader + CPEXPORT_GetNewLines(2) + MakeTable(Root, QStringLiteral("Code Coverage Summary"), true) +
         CPEXPORT_GetNewLines(2) + MakeTable(Root, QStringLiteral("Code Profile Summary"), false);
}

int CPEXPORT_WriteReport(const QString& sPath, const CPEXPORT_ITEM& Root, const QString& sHeader) {
  return CPEXPORT_WriteFile(sPath, CPEXPORT_ToBytes(CPEXPORT_MakeReport(Root, sHeader)));
}
