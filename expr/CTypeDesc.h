#pragma once
// C type descriptors: a declaration text such as the debug information prints
// it (qualifiers, tag keyword, base name, pointer, reference and array
// declarators) taken apart, with a base type code, a byte size and a sign.
// Sizes and signs of base types come from the core support plug-in's
// base-type query, asked with the program's ELF file class.

#include <QString>
#include <QStringList>

#include "base/Types.h"
#include "debuginfo/ElfTypes.h"

// Base type codes.
enum CTYPE_BASE_CODES : I32 {
  CTYPE_VOID = 0,
  CTYPE_CHAR = 1,
  CTYPE_UCHAR = 2,
  CTYPE_SHORT = 3,
  CTYPE_USHORT = 4,
  CTYPE_INT = 5,
  CTYPE_UINT = 6,
  CTYPE_LONG = 7,
  CTYPE_ULONG = 8,
  CTYPE_LONGLONG = 9,
  CTYPE_ULONGLONG = 10,
  CTYPE_FLOAT = 11,
  CTYPE_DOUBLE = 12,
  CTYPE_LONGDOUBLE = 13,
  CTYPE_BOOL = 14,
  CTYPE_POINTER = 15,
  CTYPE_ENUM = 16,
};

// DWARF tags that GetTag answers.
enum CTYPE_TAGS : U32 {
  CTYPE_TAG_NONE = 0,
  CTYPE_TAG_ARRAY = 0x01,
  CTYPE_TAG_CLASS = 0x02,
  CTYPE_TAG_ENUM = 0x04,
  CTYPE_TAG_POINTER = 0x0f,
  CTYPE_TAG_REFERENCE = 0x10,
  CTYPE_TAG_STRUCT = 0x13,
  CTYPE_TAG_UNION = 0x17,
  CTYPE_TAG_BASE = 0x24,
};

// The base-type query of the core support plug-in: (file class, code,
// four words out {first word, byte size, plug-in word, signed flag}); 0 when
// it filled the record. The core layer registers it when the plug-in is
// loaded (null when none is).
using CTYPE_BASE_TYPE_QUERY = int (*)(U32 FileClass, U32 Code, U32* paOut);
void CTYPE_SetBaseTypeQuery(CTYPE_BASE_TYPE_QUERY pfQuery);
// Byte size of a base code for a file class; 0 without an answer.
U64 CTYPE_GetBaseTypeSize(int FileClass, int Code);

class CTypeInfo {
public:
  CTypeInfo() = default;
  CTypeInfo(int FileClass, const QString& sDecl);
  CTypeInfo(int FileClass, int BaseCode);

  QString GetText() const { return Text; }
  QString GetBaseName() const { return BaseName; }
  U64 GetSize() const;
  U64 GetBaseSize() const { return CTYPE_GetBaseTypeSize(FileClass, BaseCode); }
  bool IsSinglePointer() const;
  bool IsEnum() const;
  bool IsStruct() const;
  bool IsUnion() const;
  bool IsClass() const;
  bool IsIntegerOrPointer() const;
  U32 GetTag() const;
  int GetValueKind() const;
  CTypeInfo GetElementType() const;
  int ParseDecl(const QString& sDecl);

  QString LastDeclarator() const { return Declarators.isEmpty() ? QString() : Declarators.last(); }

  I32 BaseCode = 0;
  U64 Size = 0;
  U32 PluginWord = 0;
  U8 IsSigned = 0;
  I32 FileClass = 0;
  ELF_ARRAY_INFO ArrayInfo{};
  QString StorageClass;
  QStringList Qualifiers;
  QStringList Declarators;
  QString TypeName;
  QString BaseName;
  QString Text;
};

QString CTYPE_BaseTypeName(int Code);
QString CTYPE_CanonicalBaseName(const QString& sText);
// Whether a base type text names "signed char" (signed whatever the core's plain char is).
bool CTYPE_IsSignedCharName(const QString& sText);
int CTYPE_BaseTypeCode(const QString& sText);
int CTYPE_ParseArrayDims(const QString& sText, int FileClass, int BaseCode, ELF_ARRAY_INFO* pInfo);
QString CTYPE_StripDeclarators(const QString& sText);
QString CTYPE_RemoveStorageClasses(const QString& sText);
QString CTYPE_RemoveTagKeywords(const QString& sText);
QString CTYPE_RemoveQualifiers(const QString& sText);
QStringList CTYPE_ParseQualifiers(const QStringList& Tokens);
QString CTYPE_ParseStorageClass(const QStringList& Tokens);
QStringList CTYPE_ParseDeclarators(const QStringList& Tokens);
// The cached descriptor of a declaration text (BaseCode -1) or of a base code
// (empty text) for a file class, after the stamp check; null when none.
const CTypeInfo* CTYPE_FindCached(int FileClass, const QString& sDecl, int BaseCode);
void CTYPE_CheckCacheStamp();
// Empties the cache (the core layer calls it when the plug-in changes).
void CTYPE_ClearCache();
int CTYPE_GetCacheSize();
