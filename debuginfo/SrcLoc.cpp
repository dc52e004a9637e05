/*
 * Converts between the text forms of a source location and its numbers, and reads document text at
 * a location. FromDescriptor drives the parsing: it tries the file and line form first, then a
 * hexadecimal address and, if allowed, a symbol expression, and leaves the outcome in the fourth
 * word. Expressions and document texts come from hooks set with SRCLOC_SetHooks; until then those
 * queries answer empty. File numbers and paths come from the source-file queries.
 */
#include "debuginfo/SrcLoc.h"

#include <QStringList>

#include <iterator>

#include "base/FilesAndPaths.h"
#include "base/Log.h"
#include "base/MessageCatalog.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SourceFiles.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolSrcLocs.h"

namespace {

constexpr int MSG_FIRST_SRC_LOC_STATE = 136;  // message 137 is status 1

SRCLOC_HOOKS& Hooks() {
  // Zero-initialised, so each use can test its hook for null before any were set.
  static SRCLOC_HOOKS s_Hooks{};
  return s_Hooks;
}

// An unsigned number with the C prefixes: "0x" hexadecimal, a leading 0 octal,
// else decimal; blanks around it are ignored.
bool ParseUnsigned(const QString& sText, U32* pValue) {
  const QString t = sText.trimmed();
  if (t.isEmpty()) return false;
  int Base = 10;
  QStringView Digits(t);
  if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    Base = 16;
    Digits = Digits.mid(2);
  } else if (t.size() > 1 && t[0] == QLatin1Char('0')) {
    // "010" is 8 and "09" fails, while a lone "0" stays decimal.
    Base = 8;
    Digits = Digits.mid(1);
  }
  bool Ok = false;
  const U32 v = Digits.toUInt(&Ok, Base);
  // Qt's conversion skips leading blanks and accepts a plus sign, so the first character is
  // checked as well: "+5" and "0x 5" are refused. On failure *pValue keeps its old value.
  if (!Ok || Digits.isEmpty() || !Digits[0].isLetterOrNumber()) return false;
  *pValue = v;
  return true;
}

// The whole text as a hexadecimal number, with or without "0x".
bool ParseHexAddress(const QString& sText, U64* pAddr) {
  QString t = sText.trimmed();
  if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) t = t.mid(2);
  // Sixteen hexadecimal digits fill 64 bits; longer texts are refused even if they only have
  // leading zeros.
  if (t.isEmpty() || t.size() > 16) return false;
  bool Ok = false;
  *pAddr = t.toULongLong(&Ok, 16);
  return Ok;
}

// The first line of the address, else the location of the enclosing function.
CSrcLoc FromAddress(U64 Addr) {
  const CSrcLoc Line = ELFWRAP_GetAddrSrcLoc(Addr);
  if (Line.IsValid()) return Line;
  const ELF_SYM_HANDLE Func = ELFWRAP_GetFuncAtAddr(Addr, true);
  return Func ? ELFWRAP_GetFuncSrcLoc(Func) : CSrcLoc{};
}

CSrcLoc WithStatus(CSrcLoc Loc, U32 Status) {
  Loc.Fourth = Status;
  return Loc;
}

}  // namespace

void SRCLOC_RegisterMetaTypes() {
  qRegisterMetaType<CSrcLoc>("CSrcLoc");
  UTIL_RegisterAddrRangeTypes();
}

void SRCLOC_SetHooks(const SRCLOC_HOOKS& h) { Hooks() = h; }

CSrcLoc CSrcLoc::ParseFileLineColumn(const QString& sText, U32* pStatus) {
  QString t = sText;
  // Hides the scope operator from the split at colons: "A::b:12" becomes "A#b:12", splits into
  // "A#b" and "12", and gets its "::" back below.
  t.replace(QLatin1String("::"), QLatin1String("#"));
  QStringList Parts = t.trimmed().split(QLatin1Char(':'));
  // A drive letter stays with its path ("C:/src/main.c:12").
  if (Parts.size() > 2 && Parts[0].size() == 1 && Parts[0][0].isLetter() &&
      (Parts[1].startsWith(QLatin1Char('/')) || Parts[1].startsWith(QLatin1Char('\\')))) {
    // "C", "/src/main.c" and "12" become "C:/src/main.c" and "12", so the line is again the second
    // part.
    Parts[0] += QLatin1Char(':') + Parts.takeAt(1);
  }
  // *pStatus is left alone here, which lets FromDescriptor go on to read the text as an address or
  // symbol.
  if (Parts.size() < 2) return {};
  for (QString& s : Parts) s.replace(QLatin1Char('#'), QLatin1String("::"));
  CSrcLoc Loc;
  // The line is checked before the file, so a text with both parts bad reports the line.
  if (!ParseUnsigned(Parts[1], &Loc.Line)) {
    *pStatus = SLS_BAD_LINE;
    return {};
  }
  if (Parts.size() > 2 && !ParseUnsigned(Parts[2], &Loc.Column)) {
    LogWarning(QStringLiteral("invalid column number in source location descriptor: ") + sText);
    Loc.Column = 0;
  }
  // A number is taken as the file number without checking that it is registered; other text is
  // looked up as a path or file name.
  if (!ParseUnsigned(Parts[0], &Loc.File)) {
    Loc.File = ELFWRAP_GetSrcFileId(Parts[0].trimmed());
    if (Loc.File == 0xFFFFFFFFu) {
      *pStatus = SLS_BAD_FILE;
      return {};
    }
  }
  return Loc;
}

CSrcLoc CSrcLoc::FromExpression(const QString& sText, U32* pStatus) {
  const ELF_SYM_HANDLE Sym = Hooks().pfEvalSymbol ? Hooks().pfEvalSymbol(sText) : 0;
  const CSrcLoc Loc = Sym ? ELFWRAP_GetSymSrcLoc(Sym) : CSrcLoc{};
  if (!Loc.IsValid()) *pStatus = SLS_SYM_NO_LINE;
  return Loc;
}

CSrcLoc CSrcLoc::FromDescriptor(const QString& sText, bool AllowSymbol) {
  U32 Status = SLS_OK;
  const CSrcLoc Parsed = ParseFileLineColumn(sText, &Status);
  if (Parsed.IsValid()) return WithStatus(Parsed, SLS_OK);
  // A bad file or line ends the search. A text such as "main.c:0" sets no status but gives no
  // valid location, so it goes on to the other readings.
  if (Status != SLS_OK) return WithStatus({}, Status);
  U32 AddrStatus = SLS_OK;
  CSrcLoc AddrLoc;
  U64 Addr = 0;
  // A text like "abc" can be both an address and a symbol. The address result is held back,
  // because a symbol with a source line takes precedence.
  if (ParseHexAddress(sText, &Addr)) {
    AddrLoc = FromAddress(Addr);
    if (!AddrLoc.IsValid()) AddrStatus = SLS_ADDR_NO_LINE;
  }
  U32 SymStatus = SLS_OK;
  CSrcLoc SymLoc;
  if (AllowSymbol) SymLoc = FromExpression(sText, &SymStatus);
  if (SymLoc.IsValid()) return WithStatus(SymLoc, SLS_OK);
  if (AddrLoc.IsValid()) return WithStatus(AddrLoc, SLS_OK);
  // With symbols allowed, the symbol status is reported even when the text was also an address
  // without a line.
  if (AllowSymbol) return WithStatus({}, SymStatus);
  return WithStatus({}, AddrStatus != SLS_OK ? AddrStatus : U32(SLS_BAD_DESCRIPTOR));
}

QString CSrcLoc::GetParseErrorText() const {
  // The fourth word can carry other values, so only 1 to 5 select a message; status 4 gives
  // message 140.
  if (Fourth < SLS_BAD_DESCRIPTOR || Fourth > SLS_SYM_NO_LINE) return QString();
  char acBuf[MSG_TEXT_SIZE];
  return QString::fromUtf8(MSG_FormatPlain(MSG_FIRST_SRC_LOC_STATE + static_cast<int>(Fourth), acBuf, sizeof(acBuf)));
}

QString CSrcLoc::ToDescriptor() const { return QStringLiteral("%1: %2: %3").arg(File).arg(Line).arg(Column); }

QString CSrcLoc::ToString() const {
  if (!IsValid()) return QString();
  const QString sName = FILE_GetFileName(GetFilePath());
  if (sName.isEmpty()) return QString();
  return FormatText(sName, Line, Column);
}

QString CSrcLoc::FormatText(const QString& sFileName, U32 Line, U32 Column) {
  // One allocation: tables show this text for every row.
  char16_t aNumbers[24];
  // Filled from the end backwards. Two 32-bit numbers of at most 10 digits and two colons need 22
  // of the 24 places.
  char16_t* pEnd = aNumbers + std::size(aNumbers);
  char16_t* p = pEnd;
  const auto Prepend = [&p](U32 v) {
    do {
      *--p = static_cast<char16_t>(u'0' + v % 10);
      v /= 10;
    } while (v != 0);
  };
  // The column comes first because the text grows to the left: 7, then ":", then 25, then ":"
  // reads ":25:7".
  if (Column != 0) {
    Prepend(Column);
    *--p = u':';
  }
  Prepend(Line);
  *--p = u':';
  QString s;
  s.reserve(sFileName.size() + (pEnd - p));
  s.append(sFileName);
  s.append(QStringView(p, pEnd));
  return s;
}

QString CSrcLoc::GetFilePath() const { return ELFWRAP_GetSrcFilePath(File); }

QString CSrcLoc::GetDocumentLines(bool DoLoad) const {
  return Hooks().pfGetDocumentLines ? Hooks().pfGetDocumentLines(*this, DoLoad) : QString();
}

QString CSrcLoc::GetLineText() const { return Hooks().pfGetLineText ? Hooks().pfGetLineText(*this) : QString(); }

I32 CSrcLoc::GetTextOffset() const {
  const QString sText = GetDocumentLines(false);
  qsizetype Offset = 0;
  // Steps over Line - 1 line feeds; running out of them means that the line does not exist.
  for (U32 i = 1; i < Line; ++i) {
    const qsizetype Feed = sText.indexOf(QLatin1Char('\n'), Offset);
    if (Feed < 0) return -1;
    Offset = Feed + 1;
  }
  if (sText.isEmpty()) return -1;
  const qsizetype Pos = std::max<qsizetype>(0, Offset + static_cast<qsizetype>(Column) - 1);
  // Limited to the last character of the document, not of the line.
  return static_cast<I32>(std::min(Pos, sText.size() - 1));
}

QString TEXT_GetTextBetween(const CSrcLoc& From, const CSrcLoc& To) {
  const I32 a = From.GetTextOffset();
  const I32 b = To.GetTextOffset();
  // The second test also covers a missing end location, whose offset is -1. The offsets are
  // applied to the document of From, so both locations must lie in the same file.
  if (a < 0 || b <= a) return QString();
  return From.GetDocumentLines(false).mid(a, b - a);
}
