#pragma once
// The code profile's CSV export: one row per function (CSV_FUNCS), per source line
// (CSV_LINES) or per instruction (CSV_INSTS) of the exported items, sorted, with a
// title line. Text cells are quoted as RFC 4180 does (double quotes doubled).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "views/profile/CodeProfileExportItems.h"

QStringList CPEXPORT_GetColumnTitles(I32 Variant);
// 7, 8 or 6; 0 for other variants.
int CPEXPORT_GetColumnCount(I32 Variant);

// The rows of the variant in the tree below Item, in the order of a pre-order walk.
void CPEXPORT_CollectCsvRows(const CPEXPORT_ITEM& Item, I32 Variant, QList<CPEXPORT_ITEM>* pRows);
// Functions by their lower-case names (of equal names the later row first); lines by
// file (its lower-case name, or path with EXPORT_FILE_PATHS) and line number, one row
// per file and line; instructions by address, one row per address. Of two rows that
// fall together the later one stays.
void CPEXPORT_SortRows(I32 Variant, U32 Options, QList<CPEXPORT_ITEM>* pRows);
// Fills the disassembly text cache for the instruction rows, a function at a time.
void CPEXPORT_PrepareDisassembly(const QList<CPEXPORT_ITEM>& Rows);
// The cell of a row as it is written.
QString CPEXPORT_GetCell(const CPEXPORT_ITEM& Row, int Column, I32 Variant, U32 Options);

// The whole table: the title line and the rows, a line feed after each.
QByteArray CPEXPORT_MakeCsv(const QList<CPEXPORT_ITEM>& Rows, I32 Variant, U32 Options);
// Writes the table as CPEXPORT_WriteFile does: 0, or -1 (the old file stays).
int CPEXPORT_WriteCsv(const QString& sPath, const QList<CPEXPORT_ITEM>& Rows, I32 Variant, U32 Options);
