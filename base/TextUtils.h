#pragma once
// Small text operations on Qt strings shared by windows, dialogs and file
// writers: quoting, C-string conversion, cleaning, words under a cursor, tabs,
// line endings, sorting, tooltip wrapping and line-list edits.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "base/Types.h"

// Line-ending modes of TEXT_DetectLineEnding and TEXT_ConvertLineEndings.
enum LINE_ENDINGS {
  LE_CRLF = 0,
  LE_LF = 1,
  LE_FEW_LINES = 2,  // detection saw fewer than ten line feeds; converted like LE_LF
  LE_MIXED = 3,      // not converted
};

// Quoting and conversion.
QString TEXT_Unquote(const QString& s);
QString TEXT_Quote(const QString& s);
QString TEXT_QuoteIfNeeded(const QString& s);
// The text in double quotes with every backslash and double quote escaped by a
// backslash, so that TEXT_UnquoteEscaped gives it back unchanged.
QString TEXT_QuoteEscaped(const QString& s);
// A blank-trimmed argument as a command line holds it: one that starts with a double
// quote loses that quote and a last one that no backslash escapes, and between them a
// backslash before a double quote or a backslash stands for that character; other text
// is kept as it stands, bar one trailing double quote.
QString TEXT_UnquoteEscaped(const QString& s);
// A cell of a comma-separated table: in double quotes, its own double quotes doubled,
// when Always is set or the text holds a comma, a double quote, CR or LF; else as it is.
QString TEXT_CsvField(const QString& s, bool Always = false);
QString TEXT_Parenthesize(const QString& s);
// The text's 8-bit (UTF-8) form in the next slot of a per-thread ring of 16
// buffers: valid until 16 further conversions on the same thread. An empty
// text gives null with NullForEmpty, else "".
const char* TEXT_ToCString(const QString& s, bool NullForEmpty = false);
// Bytes read as UTF-8 text; a byte-order mark is honoured.
QString TEXT_DecodeBytes(const QByteArray& Bytes);
// djb2 over the text's 8-bit form, bytes taken as signed.
U32 UTIL_HashString(const QString& s);

// Cleaning.
QString TEXT_RemoveControlChars(const QString& s);
// Every control character but NUL (below U+0020, and U+007F) as its C escape, as a C
// debugger prints a string: \a \b \t \n \v \f \r, else three octal digits (\033). Other
// characters stay as they are.
QString TEXT_EscapeControlChars(const QString& s);
// Bytes as UTF-8 text, as a C debugger prints a string: each byte that belongs to no valid
// UTF-8 sequence as its three-digit octal escape (\310), a control character as its C
// escape (NUL too, as \000), and a character beyond ASCII that is not printable (a
// control, unassigned, a line or paragraph separator) as the octal escapes of its bytes.
// Every other character stays as it is. IsCut: the bytes end where the reading ended, not
// where the text does; a last character of which they hold only the start is left out.
QString TEXT_EscapeUtf8Bytes(const QByteArray& Bytes, bool IsCut);
QString TEXT_KeepAscii(const QString& s);

// Words and names under a cursor.
QString TEXT_GetFirstWord(const QString& s);
void TEXT_FindWordAt(const QString& Text, int Position, int* pStart, int* pLength);
void TEXT_FindIncludeNameAt(const QString& Text, int Position, int* pStart, int* pLength);
bool TEXT_IsPlainIdentifier(const QString& s);
bool TEXT_IsSimpleSymbolExpression(const QString& s);
bool TEXT_IsTokenDelimiter(char c);

// Tabs and columns.
QString TEXT_ExpandTabs(const QString& s, int Width);
int TEXT_GetIndexForColumn(QStringView Line, int Column, int TabWidth);
int TEXT_FindFirstOf(const QString& Text, const QString& Characters, int From);

// Line endings and lines.
int TEXT_DetectLineEnding(const QString& s);
QString TEXT_ConvertLineEndings(const QString& s, int Mode);
// A text of line feeds with the line ends of an earlier version of it: each line that the
// earlier text held keeps the end it had there (repeated lines take their ends in order),
// and other lines get the end most of the earlier lines had (CR LF when it had none).
QString TEXT_KeepLineEnds(const QString& sOld, const QString& sNew);
QList<int> TEXT_GetLineOffsets(const QString& s);
QString TEXT_RemoveDelimited(const QString& Text, const QString& Delimiters);
void TEXT_SortCaseInsensitive(QStringList& List);
QStringList TEXT_SplitWords(const QString& s);
// Tooltip lines of at most TEXT_WRAP_WIDTH characters.
QStringList TEXT_WrapWords(const QString& s);
constexpr int TEXT_WRAP_WIDTH = 46;
// Keeps the lines whose trimmed text matches none of the regular expressions.
void TEXT_RemoveMatchingLines(QStringList& Lines, const QStringList& Patterns);
// Every non-empty line becomes two blanks and the line trimmed.
void TEXT_IndentLines(QStringList& Lines);
void TEXT_PrependLines(QStringList& Lines, const QStringList& Head);

// Frequency in percent of the letters a to z in English text.
const QHash<QChar, float>& TEXT_GetLetterFrequencies();
