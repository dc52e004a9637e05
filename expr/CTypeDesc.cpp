/*
 * Takes a C declaration text apart and works out its base code, size, sign and kind. Constructing
 * a descriptor first looks in a shared cache, and that lookup drops the entries when the loaded
 * program has changed. On a miss the spelling is made canonical, ParseDecl fills the fields, and a
 * copy goes into the cache. Base type sizes come from a registered query, so until one is set they
 * are 0. The tag, value kind and element type are then derived from the parsed fields, with the
 * last declarator deciding before the base type does.
 */
#include "expr/CTypeDesc.h"


#include <QHash>
#include <QRegularExpression>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "expr/ExprParser.h"

namespace {

CTYPE_BASE_TYPE_QUERY s_pfBaseTypeQuery = nullptr;

// The whole key: the declaration text (empty for a base code), the base code
// (-1 for a text) and the file class.
struct TYPE_KEY {
  QString Decl;
  int Code;
  int FileClass;
  // The integers are compared first, so the text is looked at only when both agree. The hash below
  // must use the same three fields.
  bool operator==(const TYPE_KEY& o) const { return Code == o.Code && FileClass == o.FileClass && Decl == o.Decl; }
};
size_t qHash(const TYPE_KEY& k, size_t Seed = 0) { return qHashMulti(Seed, k.Decl, k.Code, k.FileClass); }

struct TYPE_CACHE {
  QHash<TYPE_KEY, CTypeInfo> Entries;
  // Identifies the program the entries were computed for; CTYPE_CheckCacheStamp compares and
  // renews it.
  U64 Stamp = 0;
};

TYPE_CACHE& _Cache() {
  static TYPE_CACHE s_Cache;
  return s_Cache;
}

// Fills Size, PluginWord and IsSigned from the plug-in; false when it declines.
bool _QueryBaseType(int FileClass, int Code, CTypeInfo* pType) {
  // The first word is not used. Pointer and enumeration codes are passed on as well, while void
  // and the -1 of a text key are refused before the call.
  U32 aRec[4] = {0, 0, 0, 0};
  if (!s_pfBaseTypeQuery || Code < 1 || Code > CTYPE_ENUM ||
      s_pfBaseTypeQuery(static_cast<U32>(FileClass), static_cast<U32>(Code), aRec) != 0) {
    return false;
  }
  pType->Size = aRec[1];
  pType->PluginWord = aRec[2];
  pType->IsSigned = aRec[3] != 0 ? 1 : 0;
  return true;
}

QString _RemoveAll(QString s, std::initializer_list<const char*> Words) {
  for (const char* w : Words) {
    s.remove(QLatin1String(w));
  }
  return s;
}

QString _CutBefore(const QString& s, QChar c) {
  const qsizetype i = s.indexOf(c);
  return i < 0 ? s : s.left(i);
}

}  // namespace

void CTYPE_SetBaseTypeQuery(CTYPE_BASE_TYPE_QUERY pfQuery) {
  s_pfBaseTypeQuery = pfQuery;
  // Cached descriptors hold sizes and signs from the previous query, so they must go.
  CTYPE_ClearCache();
}

U64 CTYPE_GetBaseTypeSize(int FileClass, int Code) {
  CTypeInfo t;
  return _QueryBaseType(FileClass, Code, &t) ? t.Size : 0;
}

QString CTYPE_BaseTypeName(int Code) {
  // Indexed by base code, so the order has to follow CTYPE_BASE_CODES from void to bool. Pointer
  // and enumeration codes have no name and give an empty string.
  static const char* const s_apNames[] = {"void", "char",      "uchar",      "short", "ushort",
                                          "int",  "uint",      "long",       "ulong", "long long",
                                          "long ulong", "float", "double",   "long double", "bool"};
  return (Code >= 0 && Code <= CTYPE_BOOL) ? QString::fromLatin1(s_apNames[Code]) : QString();
}

QString CTYPE_CanonicalBaseName(const QString& sText) {
  // The order matters, as each pair works on the result of those before it. "long long unsigned
  // int" becomes "long long uint" through the "unsigned int" pair and then "long ulong" through
  // the "long uint" pair, the name used here for unsigned long long. "unsigned long long" must
  // stay ahead of "unsigned long", which would turn it into "ulong long".
  static const char* const s_aSpellings[][2] = {
      {"unsigned char", "uchar"},
      {"short unsigned int", "ushort"},
      {"unsigned short int", "ushort"},
      {"unsigned short", "ushort"},
      {"unsigned int", "uint"},
      {"long unsigned int", "ulong"},
      {"unsigned long int", "ulong"},
      {"unsigned long long int", "long ulong"},
      {"unsigned long long", "long ulong"},
      {"unsigned long", "ulong"},
      {"long uint", "ulong"},
      {"long long unsigned int", "long ulong"},
      {"signed char", "char"},
      {"short signed int", "short"},
      {"signed short int", "short"},
      {"signed short", "short"},
      {"short int", "short"},
      {"signed int", "int"},
      {"long signed int", "long"},
      {"signed long int", "long"},
      {"signed long", "long"},
      {"long int", "long"},
      {"long long signed int", "long long"},
      {"signed long long int", "long long"},
      {"signed long long", "long long"},
      {"long long int", "long long"},
  };
  QString s = sText;
  for (const auto& Pair : s_aSpellings) {
    s.replace(QLatin1String(Pair[0]), QLatin1String(Pair[1]));
  }
  return s;
}

bool CTYPE_IsSignedCharName(const QString& sText) {
  // "signed" must open the text or follow a space, so "unsigned char" does not match; the end
  // anchor rejects "signed char*".
  static const QRegularExpression s_Signed(QStringLiteral("(^|\\s)signed\\s+char$"));
  return s_Signed.match(sText.simplified()).hasMatch();
}

int CTYPE_BaseTypeCode(const QString& sText) {
  // The first ending that fits wins, so "uchar" has to stand before "char", "uint" before "int"
  // and "long long" before "long". The comparison is case-sensitive, which is why "_Bool" needs an
  // entry next to "bool".
  static const struct {
    const char* sEnding;
    int Code;
  } s_aEndings[] = {
      {"bool", CTYPE_BOOL},        {"_Bool", CTYPE_BOOL},         {"uchar", CTYPE_UCHAR},  {"char", CTYPE_CHAR},
      {"ushort", CTYPE_USHORT},    {"short", CTYPE_SHORT},        {"long ulong", CTYPE_ULONGLONG},
      {"long long", CTYPE_LONGLONG}, {"uint", CTYPE_UINT},        {"ulong", CTYPE_ULONG},  {"int", CTYPE_INT},
      {"long", CTYPE_LONG},        {"float", CTYPE_FLOAT},        {"double", CTYPE_DOUBLE},
      {"long double", CTYPE_LONGDOUBLE},
  };
  const QString s = CTYPE_CanonicalBaseName(sText.trimmed());
  for (const auto& e : s_aEndings) {
    if (s.endsWith(QLatin1String(e.sEnding))) {
      return e.Code;
    }
  }
  return CTYPE_VOID;
}

// Reads the bounds from left to right: "int[3][4]" with a 4-byte int gives 12 elements and 48
// bytes. An empty or non-decimal bound ends the scan without an error and keeps the dimensions
// read so far.
int CTYPE_ParseArrayDims(const QString& sText, int FileClass, int BaseCode, ELF_ARRAY_INFO* pInfo) {
  *pInfo = ELF_ARRAY_INFO{};
  pInfo->ElemSize = CTYPE_GetBaseTypeSize(FileClass, BaseCode);
  qsizetype Pos = 0;
  for (;;) {
    const qsizetype Open = sText.indexOf(QLatin1Char('['), Pos);
    if (Open < 0) {
      break;
    }
    const qsizetype Close = sText.indexOf(QLatin1Char(']'), Open);
    if (Close < 0) {
      break;
    }
    Pos = Close;
    bool Ok = false;
    const U64 Dim = sText.mid(Open + 1, Close - Open - 1).toULongLong(&Ok, 10);
    if (!Ok) {
      break;
    }
    // Ten dimensions are the limit; an eleventh clears the result and is the one case that returns
    // -1.
    if (pInfo->NumDims >= 10) {
      *pInfo = ELF_ARRAY_INFO{};
      return -1;
    }
    pInfo->ElemCount = pInfo->NumDims == 0 ? Dim : pInfo->ElemCount * Dim;
    pInfo->Dims[pInfo->NumDims++] = Dim;
  }
  pInfo->TotalSize = pInfo->ElemCount * pInfo->ElemSize;
  return 0;
}

QString CTYPE_StripDeclarators(const QString& sText) {
  QString s = sText;
  // Successive cuts leave the text before whichever of these characters comes first, so "int *[4]"
  // becomes "int".
  for (QChar c : {QLatin1Char('*'), QLatin1Char('&'), QLatin1Char('['), QLatin1Char(']')}) {
    s = _CutBefore(s, c);
  }
  return s.trimmed();
}

QString CTYPE_RemoveStorageClasses(const QString& sText) {
  return _RemoveAll(sText, {"static", "register", "auto"}).trimmed();
}

QString CTYPE_RemoveTagKeywords(const QString& sText) {
  return _RemoveAll(sText, {"enum", "struct", "union", "class", "typedef"}).trimmed();
}

QString CTYPE_RemoveQualifiers(const QString& sText) {
  return _RemoveAll(sText, {"const", "volatile", "restrict", "_Atomic"}).trimmed();
}

QStringList CTYPE_ParseQualifiers(const QStringList& Tokens) {
  QStringList Out;
  for (const QString& t : Tokens) {
    if (t == QLatin1String("const") || t == QLatin1String("volatile") || t == QLatin1String("restrict") ||
        t == QLatin1String("_Atomic")) {
      Out.append(t);
    }
  }
  return Out;
}

QString CTYPE_ParseStorageClass(const QStringList& Tokens) {
  for (const QString& t : Tokens) {
    if (t == QLatin1String("static") || t == QLatin1String("register") || t == QLatin1String("auto") ||
        t == QLatin1String("extern") || t == QLatin1String("mutable")) {
      return t;
    }
  }
  return QString();
}

QStringList CTYPE_ParseDeclarators(const QStringList& Tokens) {
  QStringList Out;
  for (const QString& t : Tokens) {
    // The opening bracket alone stands for an array. The order of the text is kept, so "int*[4]"
    // gives "*" and "[", and the last entry is the outermost declarator.
    if (t == QLatin1String("[") || t == QLatin1String("*") || t == QLatin1String("&")) {
      Out.append(t);
    }
  }
  return Out;
}

void CTYPE_CheckCacheStamp() {
  // Stands for having no usable program, so descriptors made in that state are dropped as soon as
  // one is ready, and the other way round.
  U64 Stamp = 0x10000;
  ELF_FILE* pFile = ELF_GetProgramFile();
  if (pFile && !ELF_IsLoading() && !ELF_IsClosing() && ELF_IsInTable(pFile) && ELF_IsFileReady(pFile)) {
    // The record's identity and class stand for the file's opening.
    Stamp = (static_cast<U64>(reinterpret_cast<uintptr_t>(pFile)) << 2) ^
            static_cast<U64>(ELF_GetFileClass(pFile)) ^ (pFile->FileSize << 32);
  }
  TYPE_CACHE& Cache = _Cache();
  if (Stamp != Cache.Stamp) {
    Cache.Stamp = Stamp;
    Cache.Entries.clear();
  }
}

// The result points into the cache, where a later insertion or clearing can invalidate it; copy it
// at once, as the constructors do.
const CTypeInfo* CTYPE_FindCached(int FileClass, const QString& sDecl, int BaseCode) {
  CTYPE_CheckCacheStamp();
  TYPE_CACHE& Cache = _Cache();
  auto it = Cache.Entries.constFind(TYPE_KEY{sDecl, BaseCode, FileClass});
  return it == Cache.Entries.constEnd() ? nullptr : &*it;
}

void CTYPE_ClearCache() { _Cache().Entries.clear(); }

int CTYPE_GetCacheSize() { return static_cast<int>(_Cache().Entries.size()); }

CTypeInfo::CTypeInfo(int aFileClass, const QString& sDecl) {
  // The key keeps the spelling as given, so "unsigned int" and "uint" get separate entries with
  // the same canonical text.
  const TYPE_KEY Key{sDecl, -1, aFileClass};
  if (const CTypeInfo* pCached = CTYPE_FindCached(aFileClass, sDecl, -1)) {
    *this = *pCached;
    return;
  }
  // Both fields must be set before ParseDecl: the size queries need the file class, and GetSize
  // returns 0 while Text is empty.
  FileClass = aFileClass;
  Text = CTYPE_CanonicalBaseName(sDecl);
  ParseDecl(Text);
  // The text names "signed char" as "char", but the core's plain char may be
  // unsigned: "signed char" never is.
  if (BaseCode == CTYPE_CHAR && Declarators.isEmpty() &&
      CTYPE_IsSignedCharName(CTYPE_RemoveQualifiers(CTYPE_RemoveStorageClasses(sDecl)))) {
    IsSigned = 1;
  }
  // Stored after the sign correction, so a cache hit returns the corrected sign too.
  _Cache().Entries.insert(Key, *this);
}

CTypeInfo::CTypeInfo(int aFileClass, int aBaseCode) {
  const TYPE_KEY Key{QString(), aBaseCode, aFileClass};
  if (const CTypeInfo* pCached = CTYPE_FindCached(aFileClass, QString(), aBaseCode)) {
    *this = *pCached;
    return;
  }
  Text = CTYPE_BaseTypeName(aBaseCode);
  TypeName = Text;
  BaseCode = aBaseCode;
  FileClass = aFileClass;
  // When the query declines, size and sign keep their default of 0, and the descriptor is cached
  // all the same.
  _QueryBaseType(FileClass, BaseCode, this);
  _Cache().Entries.insert(Key, *this);
}

namespace {

// A declaration without its template argument lists ("Ring<int, 4>*" -> "Ring*"): their
// commas would end the tokens early, and their stars and qualifiers are the arguments',
// not the declaration's.
QString _WithoutTemplateArgs(const QString& sDecl) {
  QString Out;
  int Depth = 0;
  for (const QChar c : sDecl) {
    if (c == QLatin1Char('<')) {
      ++Depth;
    } else if (c == QLatin1Char('>') && Depth > 0) {
      --Depth;
    } else if (Depth == 0) {
      Out += c;
    }
  }
  // With an unclosed "<" the text would lose its tail, so the declaration is returned unchanged
  // instead. A ">" without an opening one is kept as an ordinary character.
  return Depth == 0 ? Out : sDecl;
}

// Whether a type name has the tag keyword of a structure, union or class as a word of its own.
bool _NamesAggregate(const QString& sTypeName) {
  static const QRegularExpression s_Tag(QStringLiteral("(^|\\s)(struct|union|class)(\\s|$)"));
  return s_Tag.match(sTypeName).hasMatch();
}

}  // namespace

int CTypeInfo::ParseDecl(const QString& sDecl) {
  QString Copy = _WithoutTemplateArgs(sDecl);
  // Stars pass through the tokenizer and resolver as backticks and are turned back afterwards, so
  // neither of them gets to see a "*".
  Copy.replace(QLatin1Char('*'), QLatin1Char('`'));
  QStringList Tokens;
  EXPR_Tokenize(Copy, &Tokens);  // a text that ends early keeps the tokens before it
  EXPR_ResolveTokens(Tokens);
  for (QString& t : Tokens) {
    t.replace(QLatin1Char('`'), QLatin1Char('*'));
  }
  Qualifiers = CTYPE_ParseQualifiers(Tokens);
  StorageClass = CTYPE_ParseStorageClass(Tokens);
  Declarators = CTYPE_ParseDeclarators(Tokens);
  // Taken from the full text and not from the copy, so template arguments stay in the name:
  // "Ring<int, 4>*" gives "Ring<int, 4>".
  TypeName = CTYPE_RemoveQualifiers(CTYPE_StripDeclarators(CTYPE_RemoveStorageClasses(sDecl)));
  BaseName = CTYPE_RemoveTagKeywords(TypeName);
  BaseCode = CTYPE_BaseTypeCode(BaseName);
  // A structure, union or class is no base type, whatever its tag name ends in ("struct Point").
  if (_NamesAggregate(TypeName)) {
    BaseCode = CTYPE_VOID;
  }
  if (TypeName.contains(QLatin1String("enum"))) {
    BaseCode = CTYPE_ENUM;
  }
  // The base code must be final by now, as it determines the element size. A failure is only
  // logged: the cleared array info makes GetSize fall back to the size of a pointer.
  if (sDecl.contains(QLatin1Char('['))) {
    if (CTYPE_ParseArrayDims(sDecl, FileClass, BaseCode, &ArrayInfo) < 0) {
      LogWarning(QStringLiteral("Error parsing array info: \"%1\"").arg(sDecl));
    }
  }
  // A plain base type gets size, plug-in word and sign from one query. Whatever has declarators,
  // has no base code or is declined takes its size from GetSize and counts as unsigned.
  if (!(BaseCode != 0 && Declarators.isEmpty() && _QueryBaseType(FileClass, BaseCode, this))) {
    Size = GetSize();
    PluginWord = 0;
    IsSigned = 0;
  }
  return 0;
}

U64 CTypeInfo::GetSize() const {
  if (Text.isEmpty()) {
    return 0;
  }
  const QString Last = LastDeclarator();
  // An enumeration's own size; pointers to and arrays of enumerations are
  // sized as pointers and arrays.
  if (IsEnum() && Declarators.isEmpty()) {
    return CTYPE_GetBaseTypeSize(FileClass, CTYPE_ENUM);
  }
  if (BaseCode != 0 && Declarators.isEmpty()) {
    return CTYPE_GetBaseTypeSize(FileClass, BaseCode);
  }
  if (Last == QLatin1String("*")) {
    return CTYPE_GetBaseTypeSize(FileClass, CTYPE_POINTER);
  }
  if (Last == QLatin1String("[")) {
    // An array without a known bound, such as "char[]", is sized as a pointer.
    return ArrayInfo.TotalSize != 0 ? ArrayInfo.TotalSize : CTYPE_GetBaseTypeSize(FileClass, CTYPE_POINTER);
  }
  return 0;
}

bool CTypeInfo::IsSinglePointer() const {
  return Declarators.size() == 1 && Declarators.first() == QLatin1String("*");
}

bool CTypeInfo::IsEnum() const {
  // Through the base code this also holds for "enum Color*", so callers that mean the enumeration
  // itself must look at the declarators first, as GetSize, GetTag and GetValueKind do.
  return BaseCode == CTYPE_ENUM || (TypeName.startsWith(QLatin1String("enum")) && Declarators.isEmpty());
}

bool CTypeInfo::IsStruct() const { return TypeName.startsWith(QLatin1String("struct")) && Declarators.isEmpty(); }

bool CTypeInfo::IsUnion() const { return TypeName.startsWith(QLatin1String("union")) && Declarators.isEmpty(); }

bool CTypeInfo::IsClass() const { return TypeName.startsWith(QLatin1String("class")) && Declarators.isEmpty(); }

bool CTypeInfo::IsIntegerOrPointer() const {
  // A pointer counts whatever it points to. Arrays and references do not, while bool and plain
  // enumerations do.
  if (LastDeclarator() == QLatin1String("*")) {
    return true;
  }
  return BaseCode != CTYPE_VOID && BaseCode != CTYPE_FLOAT && BaseCode != CTYPE_DOUBLE && Declarators.isEmpty();
}

U32 CTypeInfo::GetTag() const {
  // The outermost declarator is tested before the named type, so "enum Color*" is tagged as a
  // pointer and not as an enumeration.
  const QString Last = LastDeclarator();
  if (Last == QLatin1String("*")) {
    return CTYPE_TAG_POINTER;
  }
  if (Last == QLatin1String("&")) {
    return CTYPE_TAG_REFERENCE;
  }
  if (Last == QLatin1String("[")) {
    return CTYPE_TAG_ARRAY;
  }
  if (IsEnum()) {
    return CTYPE_TAG_ENUM;
  }
  if (IsStruct()) {
    return CTYPE_TAG_STRUCT;
  }
  if (IsUnion()) {
    return CTYPE_TAG_UNION;
  }
  if (IsClass()) {
    return CTYPE_TAG_CLASS;
  }
  return (BaseCode != 0 && Declarators.isEmpty()) ? CTYPE_TAG_BASE : CTYPE_TAG_NONE;
}

int CTypeInfo::GetValueKind() const {
  const QString Last = LastDeclarator();
  // References and arrays are treated as pointers here, unlike in GetTag. A plain structure, union
  // or class gives CTYPE_VOID.
  if (Last == QLatin1String("*") || Last == QLatin1String("&") || Last == QLatin1String("[")) {
    return CTYPE_POINTER;
  }
  if (IsEnum()) {
    return CTYPE_ENUM;
  }
  return (BaseCode != 0 && Declarators.isEmpty()) ? BaseCode : CTYPE_VOID;
}

CTypeInfo CTypeInfo::GetElementType() const {
  if (Declarators.isEmpty()) {
    return CTypeInfo();
  }
  // Drops the outermost declarator by cutting the text at its last occurrence: "int*[4]" gives
  // "int*", and that in turn gives "int". Without a declarator the answer is an empty descriptor.
  const qsizetype Cut = Text.lastIndexOf(Declarators.last().at(0));
  if (Cut < 0) {
    return CTypeInfo();
  }
  return CTypeInfo(FileClass, Text.left(Cut).trimmed());
}
