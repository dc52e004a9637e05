/*
 * Turns a tree of code profile items into CSV for one of three variants: functions, source lines
 * or instructions. CPEXPORT_CollectCsvRows flattens the tree into rows, CPEXPORT_SortRows orders
 * them, and CPEXPORT_MakeCsv writes a title line and then asks CPEXPORT_GetCell for each cell.
 * Opcode cells read only the disassembly text cache, so CPEXPORT_PrepareDisassembly has to run on
 * instruction rows before their cells are made, or the column stays empty. An unknown variant
 * yields no titles, no collected rows and empty bytes.
 */
#include "views/profile/CodeProfileCsv.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "base/FilesAndPaths.h"
#include "base/TextUtils.h"
#include "views/profile/CodeAnalysis.h"
#include "views/profile/CounterQueries.h"
#include "views/source/SourceDocument.h"
#include "views/source/SourceFilesWindow.h"

namespace {

// The role bit that marks an item as a row of the variant; 0 for an unknown variant, which makes
// the collection stop at once.
U32 RoleOfVariant(I32 Variant) {
  switch (Variant) {
    case CSV_FUNCS:
      return CPEXPORT_FUNC_ROW;
    case CSV_LINES:
      return CPEXPORT_LINE_ROW;
    case CSV_INSTS:
      return CPEXPORT_INST_ROW;
    default:
      return 0;
  }
}

QString Count(U64 Value) { return QString::number(Value); }

// The full path of a line's file: the source-file list's document of its number, else
// the path the program names.
QString FullPathOf(const CSrcLoc& Loc) {
  const QString sPath = CSourceFilesWindow::FindDocument(Loc.File).sFilePath;
  return sPath.isEmpty() ? Loc.GetFilePath() : sPath;
}

QString FileCellText(const CSrcLoc& Loc, U32 Options) {
  return (Options & EXPORT_FILE_PATHS) ? FullPathOf(Loc) : FILE_GetFileName(Loc.GetFilePath());
}

QString LineText(const CSrcLoc& Loc) {
  // The document is loaded without a tab, so that its line is at hand.
  Loc.GetDocumentLines(true);
  QString s = Loc.GetLineText();
  // A line end left in the text would split the CSV row over two lines.
  s.remove(QLatin1Char('\n'));
  s.remove(QLatin1Char('\r'));
  return s;
}

// The case numbers follow the order of the titles in CPEXPORT_GetColumnTitles, here and in the two
// cell functions below; a new column needs a change in both places.
QString FunctionCell(const CPEXPORT_ITEM& Row, int Column) {
  const CPEXPORT_FIGURES& f = Row.Figures;
  switch (Column) {
    case 0:
      return TEXT_CsvField(Row.Text, true);
    case 1:
      return Count(f.LineCount);
    case 2:
      return Count(f.CoveredLineCount);
    case 3:
      return Count(f.InstCount);
    case 4:
      return Count(f.CoveredInstCount);
    case 5:
      return Count(f.RunCount);
    case 6:
      return Count(f.ExecCount);
    default:
      return QString();
  }
}

QString LineCell(const CPEXPORT_ITEM& Row, int Column, U32 Options) {
  const CPEXPORT_FIGURES& f = Row.Figures;
  switch (Column) {
    case 0:
      return TEXT_CsvField(FileCellText(Row.SrcLoc, Options), true);
    case 1:
      return Count(Row.SrcLoc.Line);
    case 2:
      return TEXT_CsvField(LineText(Row.SrcLoc), true);
    case 3:
      return Count(f.InstCount);
    case 4:
      return Count(f.CoveredInstCount);
    case 5:
      return Count(f.FetchCount);
    case 6:
      return Count(f.ExecCount);
    case 7:
      // With 10 fetches and 7 executions this gives 3. Count takes an unsigned value, so ExecCount
      // must not exceed FetchCount.
      return Count(f.FetchCount - f.ExecCount);
    default:
      return QString();
  }
}

QString InstCell(const CPEXPORT_ITEM& Row, int Column) {
  const CPEXPORT_FIGURES& f = Row.Figures;
  switch (Column) {
    case 0:
      return TEXT_CsvField(Row.Text);
    case 1:
      // Takes the first word of the cached text and decodes nothing itself; an address without
      // cached text gives an empty cell.
      return TEXT_CsvField(TEXT_GetFirstWord(ANALYSIS_GetDisasmText(Row.Start)));
    case 2:
      return Count(f.FetchCount);
    case 3:
      return Count(f.ExecCount);
    case 4:
      return Count(f.FetchCount - f.ExecCount);
    case 5:
      return QString::number(ANALYSIS_IsConditionalInst(Row.Start) ? 1 : 0);
    default:
      return QString();
  }
}

// Of equal keys the row met later in the walk comes first.
void SortFunctions(QList<CPEXPORT_ITEM>* pRows) {
  // The stable sort keeps the order of equal keys, so reversing first puts the later one in front:
  // rows "Init", "init" come out as "init", "Init", as the comparison ignores case.
  std::reverse(pRows->begin(), pRows->end());
  std::stable_sort(pRows->begin(), pRows->end(), [](const CPEXPORT_ITEM& a, const CPEXPORT_ITEM& b) {
    return a.Text.toLower() < b.Text.toLower();
  });
}

// Ordered by the file's key and line; a file is told apart by its full path, so
// that files of one name in different folders keep their own lines.
void SortLines(U32 Options, QList<CPEXPORT_ITEM>* pRows) {
  using KEY = std::tuple<QString, QString, U32>;
  // The map both sorts and merges: rows of the same path and line share one entry, where the last
  // one replaces the earlier ones and no figures are summed. With a/util.c and b/util.c, all lines
  // of the first come before those of the second.
  std::map<KEY, CPEXPORT_ITEM> Sorted;
  for (const CPEXPORT_ITEM& Row : *pRows) {
    const QString sPath = Row.SrcLoc.GetFilePath();
    const QString sKey = (Options & EXPORT_FILE_PATHS) ? sPath.toLower() : FILE_GetFileName(sPath).toLower();
    Sorted[KEY(sKey, sPath, Row.SrcLoc.Line)] = Row;
  }
  pRows->clear();
  for (auto& Entry : Sorted) {
    pRows->append(std::move(Entry.second));
  }
}

void SortInsts(QList<CPEXPORT_ITEM>* pRows) {
  // Orders by numeric address; of several rows with one start address only the last is kept.
  std::map<U64, CPEXPORT_ITEM> Sorted;
  for (const CPEXPORT_ITEM& Row : *pRows) {
    Sorted[Row.Start] = Row;
  }
  pRows->clear();
  for (auto& Entry : Sorted) {
    pRows->append(std::move(Entry.second));
  }
}

}  // namespace

// The titles are split at commas, so a title can't contain one. Their number also sets how many
// cells each row gets.
QStringList CPEXPORT_GetColumnTitles(I32 Variant) {
  switch (Variant) {
    case CSV_FUNCS:
      return QStringLiteral("Function,Executable Source Lines,Executable Source Lines Covered,Instructions,"
                            "Instructions Covered,Run Count,Instructions Executed")
          .split(QLatin1Char(','));
    case CSV_LINES:
      return QStringLiteral("File,Line,Content,Instructions,Instructions Covered,Instructions Fetched,"
                            "Instructions Executed,Instructions Not Executed")
          .split(QLatin1Char(','));
    case CSV_INSTS:
      return QStringLiteral("Address,Opcode,Times Fetched,Times Executed,Times Not Executed,Is Conditional")
          .split(QLatin1Char(','));
    default:
      return {};
  }
}

int CPEXPORT_GetColumnCount(I32 Variant) { return static_cast<int>(CPEXPORT_GetColumnTitles(Variant).size()); }

void CPEXPORT_CollectCsvRows(const CPEXPORT_ITEM& Item, I32 Variant, QList<CPEXPORT_ITEM>* pRows) {
  const U32 Role = RoleOfVariant(Variant);
  if (Role == 0) {
    return;
  }
  if (Item.Roles & Role) {
    // The row is a flat copy without its subtree; the walk below goes on over the children of
    // Item, which stay untouched.
    CPEXPORT_ITEM Row = Item;
    Row.Children.clear();
    pRows->append(Row);
  }
  // Goes below matching items too, so a parent's row precedes those of its descendants.
  // SortFunctions relies on this walk order for equal names.
  for (const CPEXPORT_ITEM& Child : Item.Children) {
    CPEXPORT_CollectCsvRows(Child, Variant, pRows);
  }
}

void CPEXPORT_SortRows(I32 Variant, U32 Options, QList<CPEXPORT_ITEM>* pRows) {
  switch (Variant) {
    case CSV_FUNCS:
      SortFunctions(pRows);
      break;
    case CSV_LINES:
      SortLines(Options, pRows);
      break;
    case CSV_INSTS:
      SortInsts(pRows);
      break;
    default:
      break;
  }
}

void CPEXPORT_PrepareDisassembly(const QList<CPEXPORT_ITEM>& Rows) {
  for (const CPEXPORT_ITEM& Row : Rows) {
    if (Row.Start == ~0ull || ANALYSIS_HasDisasmText(Row.Start)) {
      continue;
    }
    // Decoding the whole function serves its other rows as well, which then pass the cache check
    // above. The single item is decoded when no function could be decoded, or when the steps from
    // the function's start passed over this address.
    if (ANALYSIS_DisasmFunctionAt(Row.Start) != 0 || !ANALYSIS_HasDisasmText(Row.Start)) {
      ANALYSIS_GetInstSize(Row.Start);
    }
  }
}

QString CPEXPORT_GetCell(const CPEXPORT_ITEM& Row, int Column, I32 Variant, U32 Options) {
  switch (Variant) {
    case CSV_FUNCS:
      return FunctionCell(Row, Column);
    case CSV_LINES:
      return LineCell(Row, Column, Options);
    case CSV_INSTS:
      return InstCell(Row, Column);
    default:
      return QString();
  }
}

QByteArray CPEXPORT_MakeCsv(const QList<CPEXPORT_ITEM>& Rows, I32 Variant, U32 Options) {
  const QStringList Titles = CPEXPORT_GetColumnTitles(Variant);
  if (Titles.isEmpty()) {
    return QByteArray();
  }
  QString s = Titles.join(QLatin1Char(',')) + QLatin1Char('\n');
  const int NumColumns = CPEXPORT_GetColumnCount(Variant);
  for (qsizetype i = 0; i < Rows.size(); ++i) {
    for (int k = 0; k < NumColumns; ++k) {
      s += CPEXPORT_GetCell(Rows[i], k, Variant, Options) + QLatin1Char(k + 1 < NumColumns ? ',' : '\n');
    }
    // Reports after every 256 rows: 600 rows give 256 and 512, and the remaining 88 are not
    // reported here.
    if ((i & 0xFF) == 0xFF) {
      CPEXPORT_SetProgress(static_cast<int>(i + 1));
    }
  }
  return CPEXPORT_ToBytes(s);
}

// Rows are written in the order given, so sorting and preparing them is up to the caller.
int CPEXPORT_WriteCsv(const QString& sPath, const QList<CPEXPORT_ITEM>& Rows, I32 Variant, U32 Options) {
  return CPEXPORT_WriteFile(sPath, CPEXPORT_MakeCsv(Rows, Variant, Options));
}
