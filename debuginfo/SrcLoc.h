#pragma once
// The value types that carry places in the program between the symbol
// database and the rest of the system: a source location and lists of
// symbol handles (address ranges live in base/AddrRanges.h). A location also
// has its text forms: the descriptor by which users, commands and scripts
// name it ("file:line:column", a code address or a symbol), its parser with
// the parse status, and the numeric and display texts.

#include <QList>
#include <QMetaType>
#include <QString>

#include "base/AddrRanges.h"
#include "base/Types.h"
#include "debuginfo/ElfTypes.h"

using ELF_SYM_LIST = QList<ELF_SYM_HANDLE>;

// The status that the descriptor parser leaves in the fourth word.
enum SRC_LOC_STATES : U32 {
  SLS_OK = 0,
  SLS_BAD_DESCRIPTOR = 1,  // nothing in the text names a location
  SLS_BAD_FILE = 2,        // the file part is neither a number nor a known source file
  SLS_BAD_LINE = 3,        // the line part is not a number
  SLS_ADDR_NO_LINE = 4,    // a code address without line information
  SLS_SYM_NO_LINE = 5,     // no address with a line, and no symbol with a source line
};

// {file (SrcFileId), line from 1, column, fourth word}. File 0 or all ones,
// or line 0, mean no location. The fourth word is carried along and takes
// part in no comparison.
struct CSrcLoc {
  U32 File = 0;
  U32 Line = 0;
  U32 Column = 0;
  U32 Fourth = 0;

  bool IsValid() const { return Line != 0 && File != 0 && File != 0xFFFFFFFFu; }
  bool IsEmpty() const { return File == 0 && Line == 0 && Column == 0 && Fourth == 0; }
  // Same source line: file and line equal.
  bool IsSameLine(const CSrcLoc& o) const { return File == o.File && Line == o.Line; }
  // Sort order: line, then column, then file.
  bool operator<(const CSrcLoc& o) const {
    if (Line != o.Line) return Line < o.Line;
    if (Column != o.Column) return Column < o.Column;
    return File < o.File;
  }
  bool operator==(const CSrcLoc& o) const { return IsSameLine(o); }
  bool operator!=(const CSrcLoc& o) const { return !IsSameLine(o); }

  // True when the line has addresses that the next line with code does not share.
  static bool HasOwnCode(const CSrcLoc& Loc);
  // The function the line belongs to (through the previous line with code).
  static ELF_SYM_HANDLE GetFunction(const CSrcLoc& Loc);

  // A descriptor read as a location: FILE ":" LINE [":" COLUMN], else the
  // whole text as a hexadecimal code address, else (with AllowSymbol) an
  // expression that designates a symbol. The status is in the fourth word.
  static CSrcLoc FromDescriptor(const QString& sText, bool AllowSymbol);
  // FILE ":" LINE [":" COLUMN]; FILE a number or a path or file name of the
  // program's file table. The empty location when the text has no ":"; sets
  // *pStatus to SLS_BAD_LINE or SLS_BAD_FILE and returns the empty location
  // when those parts are bad. A bad column is logged and taken as 0.
  static CSrcLoc ParseFileLineColumn(const QString& sText, U32* pStatus);
  // The source location of the symbol that the expression designates in the
  // global scope; *pStatus SLS_SYM_NO_LINE when there is none.
  static CSrcLoc FromExpression(const QString& sText, U32* pStatus);

  // The catalogue text of the parse status (status 1 to 5), else empty.
  QString GetParseErrorText() const;
  // "file: line: column", numbers in decimal; FromDescriptor reads it back.
  QString ToDescriptor() const;
  // "main.c:25" or "main.c:25:7"; empty for an invalid location or one
  // whose file has no name.
  QString ToString() const;
  // The same text from the file name of the location's file.
  static QString FormatText(const QString& sFileName, U32 Line, U32 Column);
  QString GetFilePath() const;
  // The text of the location's document as the source window holds it, lines
  // separated by line feeds; with DoLoad an existing file without a tab is
  // loaded first. Empty without such a document.
  QString GetDocumentLines(bool DoLoad) const;
  // The text of the location's line; empty unless the document is loaded.
  QString GetLineText() const;
  // The character offset of the location in its document's text; -1 when
  // the line does not exist.
  I32 GetTextOffset() const;
};

// What the text side of locations needs of the layers above: the symbol an
// expression designates (the expression evaluator) and the source window's
// documents. Without a hook the answer is 0 or empty.
struct SRCLOC_HOOKS {
  ELF_SYM_HANDLE (*pfEvalSymbol)(const QString& sExpression);
  QString (*pfGetDocumentLines)(const CSrcLoc& Loc, bool DoLoad);
  QString (*pfGetLineText)(const CSrcLoc& Loc);
};
void SRCLOC_SetHooks(const SRCLOC_HOOKS& Hooks);

// The document text from the first location's offset for as many characters
// as the second offset exceeds the first.
QString TEXT_GetTextBetween(const CSrcLoc& From, const CSrcLoc& To);

// Hash of {file, line}: 22103 + 31 * file + line.
inline U32 SRCLOC_Hash(const CSrcLoc& l) { return 22103u + 31u * l.File + l.Line; }
inline size_t qHash(const CSrcLoc& l, size_t Seed = 0) { return SRCLOC_Hash(l) ^ Seed; }

Q_DECLARE_METATYPE(CSrcLoc)

// Registers CSrcLoc, CAddrRange and QAddrRanges with the meta-type system.
void SRCLOC_RegisterMetaTypes();
