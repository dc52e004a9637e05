#pragma once
// Syntax colouring: a single-pass scanner that splits one line of C, C++,
// assembler or disassembly text into coloured token spans, with a small state
// carried from line to line; and text functions on the same rules (comment
// spans and masking, brace matching, the word or expression around a column).
// What the scanner does not recognise stays plain. GUI thread only.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include "base/Types.h"

// Languages; for a file chosen by its extension (FILE_GetSourceKind).
enum CTOK_LANGS : int {
  CTOK_LANG_TEXT = 0,    // comments, strings, include paths, directives, identifiers
  CTOK_LANG_C = 1,       // as text, plus keywords
  CTOK_LANG_CPP = 2,     // the same as C
  CTOK_LANG_ASM = 3,     // as text, plus ";" comments
  CTOK_LANG_DISASM = 4,  // symbol references, immediates, mnemonics, registers, operands
};

enum CTOK_KINDS : int {
  CTOK_PLAIN = 0,
  CTOK_COMMENT = 1,
  CTOK_STRING = 2,
  CTOK_KEYWORD = 3,
  CTOK_DIRECTIVE = 4,
  CTOK_IDENTIFIER = 5,
  CTOK_MNEMONIC = 6,
  CTOK_LABEL = 7,
  CTOK_IMMEDIATE = 8,
  CTOK_REGISTER = 9,
};

// The open token at the end of a line; the next line starts in it.
enum CTOK_STATES : I32 {
  CTOK_ST_NONE = 0,
  CTOK_ST_BLOCK_COMMENT = 1,  // survives the end of a line
  CTOK_ST_LINE_COMMENT = 2,
  CTOK_ST_ASM_COMMENT = 3,
  CTOK_ST_IDENTIFIER = 4,
  CTOK_ST_STRING = 5,        // survives the end of a line
  CTOK_ST_INCLUDE_PATH = 6,  // survives the end of a line
  CTOK_ST_DIRECTIVE = 7,
  CTOK_ST_IMMEDIATE = 8,
  CTOK_ST_WORD = 9,
  CTOK_ST_SYMBOL_REF = 10,
};

struct CTOK_SPAN {
  I32 Start = 0;
  I32 Length = 0;
  bool operator==(const CTOK_SPAN& o) const { return Start == o.Start && Length == o.Length; }
};
using CTOK_SPANS = QList<CTOK_SPAN>;
using CTOK_KIND_LIST = QList<int>;

// Fills the lists (cleared first) with the tokens of one line, in text order
// and without overlap. *pState is the start state in and the end state out.
// MnemonicCol is the column where the instruction text of a disassembly line
// starts (language 4 only).
void CTOK_TokenizeLine(int Lang, int MnemonicCol, const QString& sText, CTOK_SPANS& Spans, CTOK_KIND_LIST& Kinds,
                       I32* pState);
// The scanner of language 4 (every call starts from state 0).
void CTOK_TokenizeDisasmLine(const QString& sText, int MnemonicCol, CTOK_SPANS& Spans, CTOK_KIND_LIST& Kinds,
                             I32* pState);
// Inserts plain spans into every gap so that the spans cover the whole text.
void CTOK_FillPlainSpans(CTOK_SPANS& Spans, CTOK_KIND_LIST& Kinds, int TextLength);
QColor CTOK_GetTokenColor(int Kind);
const QStringList& CTOK_GetKeywords();
const QStringList& CTOK_GetDirectives();

// The comment spans of a text of any number of lines (language 0).
CTOK_SPANS CTOK_GetCommentSpans(const QString& sText);
// Every comment character but line feed and carriage return becomes Replacement.
void CTOK_MaskComments(QString& sText, QChar Replacement);
// The index of the "}" that closes a "{" standing just before Pos; -1 when none.
// Braces in comments and strings count (mask comments first).
int CTOK_FindMatchingBrace(const QString& sText, int Pos);
// The identifier around a column, with a qualifying prefix ("s.a::b").
void CTOK_GetWordAt(const QString& sLine, int Column, int* pStart, int* pLength);
// The member or index expression around a column ("p->a[i].b").
void CTOK_GetExpressionAt(const QString& sLine, int Column, int* pStart, int* pLength);

// Whether a word of disassembly text names a core register. The register
// window registers its answer; until then the names come from the CPU
// register set file installed beside the loaded core support plug-in.
using CTOK_REGISTER_LOOKUP = bool (*)(const QString& sName);
void CTOK_SetRegisterLookup(CTOK_REGISTER_LOOKUP pfLookup);
