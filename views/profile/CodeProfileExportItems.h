#pragma once
// The code profile as its exports read it: a tree of plain rows taken from the
// export dialog's selection (only the items that take part in the export, each with
// its filtered figures and the rows it makes), the export variants and option bits,
// and the writing of an export's bytes, which keeps the file that was there when the
// write fails. GUI thread only.

#include <QByteArray>
#include <QList>
#include <QString>

#include "base/Types.h"
#include "debuginfo/SrcLoc.h"

// The column sets of the CSV export; -1 stands for the dialog's own choice.
enum CP_EXPORT_VARIANTS : I32 {
  CSV_DIALOG_CHOICE = -1,
  CSV_FUNCS = 0,
  CSV_LINES = 1,
  CSV_INSTS = 2,
};

// The option word of an export.
enum CP_OPTION_FLAGS : U32 {
  EXPORT_FILE_PATHS = 8,
};

// What an item gives the exports.
enum CPEXPORT_ROLES : U32 {
  CPEXPORT_TITLE_ROW = 0x01,  // a title row of the report (file groups)
  CPEXPORT_DATA_ROW = 0x02,   // a data row of the report's tables
  CPEXPORT_FUNC_ROW = 0x04,   // a row of CSV_FUNCS
  CPEXPORT_LINE_ROW = 0x08,   // a row of CSV_LINES
  CPEXPORT_INST_ROW = 0x10,   // a row of CSV_INSTS
};

// The figures of an item that the exports write (its filtered statistics).
struct CPEXPORT_FIGURES {
  U32 InstCount = 0;
  U32 LineCount = 0;
  U64 FetchCount = 0;
  U64 ExecCount = 0;
  U64 CoveredInstCount = 0;
  U64 CoveredLineCount = 0;
  U64 RunCount = 0;
};

struct CPEXPORT_ITEM {
  U32 Roles = 0;
  QString Text;        // the row's label: function name, file name or path, line or address text
  CPEXPORT_FIGURES Figures;
  U64 Start = ~0ull;   // the address of an instruction row
  CSrcLoc SrcLoc;      // the location of a line row
  QList<CPEXPORT_ITEM> Children;
};

// The roles of a code profile item kind (the values of the items' kinds: 1 function,
// 2 inlined function, 3 source file, 4 line, 5 instruction, 6 [Unaccounted],
// 7 [NoSource] group, 8 [NoFunction]; the others make no rows).
U32 CPEXPORT_GetRolesOfKind(I32 Kind);

// The text's 8-bit form as the exports write it: Latin-1, other characters as "?".
QByteArray CPEXPORT_ToBytes(const QString& sText);

// Writes the bytes to the file aside and puts them in place whole: 0, or -1 with
// "Cannot export code profile data: invalid file path" and the reason in the log (an
// empty path, a folder, a file that cannot be written); the old file then stays.
int CPEXPORT_WriteFile(const QString& sPath, const QByteArray& Bytes);

// The status bar's progress while an export is made ("Exporting code profile
// data..."); each step lets timers and repaints run, but no user input.
void CPEXPORT_StartProgress(int Maximum);
void CPEXPORT_SetProgress(int Value);
void CPEXPORT_EndProgress();
