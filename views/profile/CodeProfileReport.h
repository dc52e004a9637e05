#pragma once
// The code profile's text report: a header naming the project, the program and the
// date, then the "Code Coverage Summary" (covered and total source lines and
// instructions) and the "Code Profile Summary" (run and fetch counts), tables drawn
// with "-", "+" and "|", one row per function-level item, a title row per file group
// and a "Total" row each.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include "views/profile/CodeProfileExportItems.h"

QList<int> CPEXPORT_GetCoverageWidths();
QList<int> CPEXPORT_GetProfileWidths();
QStringList CPEXPORT_GetCoverageTitles();
QStringList CPEXPORT_GetProfileTitles();

// "Tavro Code Profile Report", an empty line, then "Project:", "Application:" and
// "Date:" with their values from column 16; each line ends with a line feed but the last.
QString CPEXPORT_FormatReportHeader(const QString& sProjectPath, const QString& sProgramPath, const QDate& Date);
// The same for the open project and its program, dated today.
QString CPEXPORT_FormatReportHeader();

QString CPEXPORT_GetNewLines(int n);
QString CPEXPORT_GetDashes(int n);
// Decimal, in groups of three digits split by a blank from 1,000 up (1 234 567).
QString CPEXPORT_FormatCount(U64 Value);
// Covered × 100 / Total in single precision with one decimal and "%"; 0.0% for a total of 0.
QString CPEXPORT_FormatPercent(U64 Covered, U32 Total);
// A row of cells: the first left-aligned, the others centred, "|" between them; an
// overlong cell ends the row.
QString CPEXPORT_FormatCells(const QList<int>& Widths, const QStringList& Cells);
QString CPEXPORT_FormatSeparator(const QList<int>& Widths);
QStringList CPEXPORT_MakeTitleCells(const QString& sText);
QString CPEXPORT_FormatCoverageRow(const QList<int>& Widths, const QString& sLabel, const CPEXPORT_FIGURES& Figures);
QString CPEXPORT_FormatProfileRow(const QList<int>& Widths, const QString& sLabel, const CPEXPORT_FIGURES& Figures);

// The whole report of the tree below Root (the root itself makes no row).
QString CPEXPORT_MakeReport(const CPEXPORT_ITEM& Root, const QString& sHeader);
// Writes the report as CPEXPORT_WriteFile does: 0, or -1 (the old file stays).
int CPEXPORT_WriteReport(const QString& sPath, const CPEXPORT_ITEM& Root, const QString& sHeader);
