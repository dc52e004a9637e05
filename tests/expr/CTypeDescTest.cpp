// C type descriptors from declaration texts.

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "expr/CTypeDesc.h"

namespace {

// Sizes of a 32-bit target with 1-byte enumerations: the plug-in answers
// every base code with its size and sign.
int Query32ByteEnums(U32 FileClass, U32 Code, U32* paOut) {
  // Both tables are indexed straight by the base code, so slot 0 is a filler and the valid codes
  // are 1 to 16. Code 10, for example, gives 8 bytes without a sign, code 7 gives 4 bytes with
  // one.
  static const U32 s_aSizes[17] = {0, 1, 1, 2, 2, 4, 4, 4, 4, 8, 8, 4, 8, 8, 1, 4, 1};
  static const U32 s_aSigned[17] = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 0, 0};
  // Rejecting the code here keeps the lookups below inside the 17 entries; paOut is left unwritten
  // then.
  if (Code == 0 || Code > 16) {
    return -1;
  }
  paOut[0] = Code;
  // File class 2 widens codes 7, 8 and 15 to 8 bytes and takes the other sizes from the table. The
  // cache test needs this difference: "long" has 4 bytes in class 1 and 8 in class 2.
  paOut[1] = FileClass == 2 && (Code == 7 || Code == 8 || Code == 15) ? 8 : s_aSizes[Code];
  paOut[2] = 0x55;
  paOut[3] = s_aSigned[Code];
  return 0;
}

class CTypeDescTest : public ::testing::Test {
protected:
  // The query is set through a free function and not per descriptor, so it would outlast the test;
  // TearDown takes it out again.
  void SetUp() override { CTYPE_SetBaseTypeQuery(Query32ByteEnums); }
  void TearDown() override { CTYPE_SetBaseTypeQuery(nullptr); }
};

struct BASE_CASE {
  const char* sDecl;
  const char* sText;
  int Code;
  U64 Size;
  U8 IsSigned;
};

TEST_F(CTypeDescTest, BaseTypesAndCanonicalSpellings) {
  // The order of the words must not matter: "unsigned long long int" and "long long unsigned int"
  // both end as code 10 with one spelling.
  const BASE_CASE aCases[] = {
      {"unsigned long long int", "long ulong", 10, 8, 0},
      {"unsigned long long", "long ulong", 10, 8, 0},
      {"long long unsigned int", "long ulong", 10, 8, 0},
      {"unsigned long int", "ulong", 8, 4, 0},
      {"long unsigned int", "ulong", 8, 4, 0},
      {"long signed int", "long", 7, 4, 1},
      {"signed long long int", "long long", 9, 8, 1},
      {"signed char", "char", 1, 1, 1},
      {"unsigned char", "uchar", 2, 1, 0},
      {"short unsigned int", "ushort", 4, 2, 0},
      {"short int", "short", 3, 2, 1},
      {"int", "int", 5, 4, 1},
      {"unsigned int", "uint", 6, 4, 0},
      {"float", "float", 11, 4, 1},
      {"long double", "long double", 12, 8, 1},
      {"_Bool", "_Bool", 14, 1, 0},
      {"uint32_t", "uint32_t", 0, 0, 0},
      // A structure is no base type, whatever its tag name ends in; a typedef name is taken
      // by its ending.
      {"struct hint", "struct hint", 0, 0, 0},
      {"class Point", "class Point", 0, 0, 0},
      {"myint", "myint", 5, 4, 1},
      {"", "", 0, 0, 0},
  };
  for (const BASE_CASE& c : aCases) {
    SCOPED_TRACE(c.sDecl);
    const CTypeInfo t(1, QString::fromLatin1(c.sDecl));
    EXPECT_EQ(t.GetText(), QString::fromLatin1(c.sText));
    EXPECT_EQ(t.BaseCode, c.Code);
    EXPECT_EQ(t.Size, c.Size);
    EXPECT_EQ(t.GetSize(), c.Size);
    EXPECT_EQ(t.IsSigned, c.IsSigned);
    EXPECT_TRUE(t.Declarators.isEmpty());
  }
  EXPECT_EQ(CTypeInfo(1, QStringLiteral("int")).PluginWord, 0x55u);
}

TEST_F(CTypeDescTest, QualifiersStorageClassAndTagNames) {
  // Qualifiers are collected in order and taken off the type name, while the tag keyword stays in
  // TypeName and is dropped by GetBaseName. The base code is 0 for a structure, yet the size is 4,
  // because the star makes it a pointer.
  const CTypeInfo p(1, QStringLiteral("const volatile struct foo *"));
  EXPECT_EQ(p.Qualifiers, QStringList({"const", "volatile"}));
  EXPECT_EQ(p.Declarators, QStringList({"*"}));
  EXPECT_EQ(p.TypeName, QStringLiteral("struct foo"));
  EXPECT_EQ(p.GetBaseName(), QStringLiteral("foo"));
  EXPECT_EQ(p.BaseCode, 0);
  EXPECT_EQ(p.GetTag(), CTYPE_TAG_POINTER);
  EXPECT_EQ(p.GetValueKind(), CTYPE_POINTER);
  EXPECT_EQ(p.GetSize(), 4u);
  EXPECT_TRUE(p.IsSinglePointer());
  EXPECT_TRUE(p.IsIntegerOrPointer());
  EXPECT_FALSE(p.IsStruct());

  const CTypeInfo s(1, QStringLiteral("static const int"));
  EXPECT_EQ(s.StorageClass, QStringLiteral("static"));
  EXPECT_EQ(s.Qualifiers, QStringList({"const"}));
  EXPECT_EQ(s.TypeName, QStringLiteral("int"));
  EXPECT_EQ(s.BaseCode, CTYPE_INT);
  EXPECT_EQ(s.GetTag(), CTYPE_TAG_BASE);

  const CTypeInfo e(1, QStringLiteral("extern int"));
  EXPECT_EQ(e.StorageClass, QStringLiteral("extern"));
  EXPECT_EQ(e.TypeName, QStringLiteral("extern int"));
  EXPECT_EQ(e.BaseCode, CTYPE_INT);

  const CTypeInfo k(1, QStringLiteral("struct constant"));
  EXPECT_EQ(k.TypeName, QStringLiteral("struct ant"));

  EXPECT_EQ(CTypeInfo(1, QStringLiteral("union u")).GetTag(), CTYPE_TAG_UNION);
  EXPECT_EQ(CTypeInfo(1, QStringLiteral("class c")).GetTag(), CTYPE_TAG_CLASS);
  EXPECT_EQ(CTypeInfo(1, QStringLiteral("struct s")).GetTag(), CTYPE_TAG_STRUCT);
  EXPECT_EQ(CTypeInfo(1, QStringLiteral("struct s")).GetValueKind(), 0);
  EXPECT_EQ(CTypeInfo(1, QStringLiteral("int &")).GetTag(), CTYPE_TAG_REFERENCE);
  EXPECT_EQ(CTypeInfo(1, QStringLiteral("int &")).GetValueKind(), CTYPE_POINTER);
  EXPECT_EQ(CTypeInfo(1, QStringLiteral("float")).IsIntegerOrPointer(), false);
  EXPECT_EQ(CTypeInfo(1, QStringLiteral("char **")).IsSinglePointer(), false);
}

TEST_F(CTypeDescTest, MultiDimensionalArrays) {
  // The counts multiply out: 2 * 3 = 6 elements of 4 bytes are 24 bytes, which GetSize returns in
  // place of the base size of 4.
  const CTypeInfo a(1, QStringLiteral("int [2][3]"));
  EXPECT_EQ(a.Declarators, QStringList({"[", "["}));
  EXPECT_EQ(a.ArrayInfo.NumDims, 2u);
  EXPECT_EQ(a.ArrayInfo.Dims[0], 2u);
  EXPECT_EQ(a.ArrayInfo.Dims[1], 3u);
  EXPECT_EQ(a.ArrayInfo.ElemCount, 6u);
  EXPECT_EQ(a.ArrayInfo.ElemSize, 4u);
  EXPECT_EQ(a.ArrayInfo.TotalSize, 24u);
  EXPECT_EQ(a.GetSize(), 24u);
  EXPECT_EQ(a.GetTag(), CTYPE_TAG_ARRAY);
  // GetElementType takes off the last bracket pair: "int [2][3]" gives "int [2]" with 2 * 4 = 8
  // bytes, then "int", then an empty text once no declarator is left.
  const CTypeInfo Elem = a.GetElementType();
  EXPECT_EQ(Elem.GetText(), QStringLiteral("int [2]"));
  EXPECT_EQ(Elem.GetSize(), 8u);
  EXPECT_EQ(Elem.GetElementType().GetText(), QStringLiteral("int"));
  EXPECT_EQ(Elem.GetElementType().GetElementType().GetText(), QString());

  const CTypeInfo pa(1, QStringLiteral("char *[4]"));
  EXPECT_EQ(pa.GetElementType().GetText(), QStringLiteral("char *"));
  EXPECT_EQ(pa.GetElementType().Declarators, QStringList({"*"}));

  // An open array and a hexadecimal size end the dimension scan.
  EXPECT_EQ(CTypeInfo(1, QStringLiteral("int [0x10]")).ArrayInfo.NumDims, 0u);
  EXPECT_EQ(CTypeInfo(1, QStringLiteral("int [0x10]")).GetSize(), 4u);  // falls back to the pointer size
}

TEST_F(CTypeDescTest, ElevenDimensionsClearTheArrayBlock) {
  // Eleven dimensions are one more than the array block takes. The block is then emptied as a
  // whole, but the eleven declarators and the base code stay.
  const CTypeInfo a(1, QStringLiteral("char [1][2][1][2][1][2][1][2][1][2][1]"));
  EXPECT_EQ(a.ArrayInfo.NumDims, 0u);
  EXPECT_EQ(a.ArrayInfo.TotalSize, 0u);
  EXPECT_EQ(a.Declarators.size(), 11);
  EXPECT_EQ(a.BaseCode, CTYPE_CHAR);
  ELF_ARRAY_INFO Info;
  // Ten dimensions still fit, and the element count is 10! = 3628800. Info keeps these results for
  // the call below, which must reset them when it fails with -1.
  EXPECT_EQ(CTYPE_ParseArrayDims(QStringLiteral("int [1][2][3][4][5][6][7][8][9][10]"), 1, CTYPE_INT, &Info), 0);
  EXPECT_EQ(Info.NumDims, 10u);
  EXPECT_EQ(Info.ElemCount, 3628800u);
  EXPECT_EQ(CTYPE_ParseArrayDims(QStringLiteral("int [1][2][3][4][5][6][7][8][9][10][11]"), 1, CTYPE_INT, &Info), -1);
  EXPECT_EQ(Info.NumDims, 0u);
}

// Pointers to and arrays of enumerations are sized as pointers and arrays,
// not as one enumeration value.
TEST_F(CTypeDescTest, EnumerationPointersAndArrays) {
  const CTypeInfo e(1, QStringLiteral("enum color"));
  EXPECT_TRUE(e.IsEnum());
  EXPECT_EQ(e.GetSize(), 1u);
  EXPECT_EQ(e.GetTag(), CTYPE_TAG_ENUM);
  // The base code remains CTYPE_ENUM behind the star, so the declarator has to decide the size
  // first: 4 bytes for the pointer, not the 1 of the enumeration.
  const CTypeInfo p(1, QStringLiteral("enum color *"));
  EXPECT_EQ(p.BaseCode, CTYPE_ENUM);
  EXPECT_TRUE(p.IsEnum());
  EXPECT_EQ(p.GetTag(), CTYPE_TAG_POINTER);
  EXPECT_EQ(p.GetSize(), 4u);
  const CTypeInfo a(1, QStringLiteral("enum color [5]"));
  EXPECT_EQ(a.GetSize(), 5u);
}

// The declarators and qualifiers of a C++ type are those outside its template arguments:
// a pointer to a class template of several arguments is a pointer.
TEST_F(CTypeDescTest, TemplateArgumentsHoldNoDeclarators) {
  const struct {
    const char* sDecl;
    const char* sDeclarators;
  } aCases[] = {
      {"class Ring<int, 4>*", "*"},
      {"const class Ring<int, 4>*", "*"},
      {"class std::vector<Item, std::allocator<Item> >*", "*"},
      {"class Box<int*>", ""},
      {"class Box<int*, 2> [3]", "["},
      {"class Box<Box<char, 1>, 2>&", "&"},
  };
  for (const auto& c : aCases) {
    const CTypeInfo t(1, QString::fromLatin1(c.sDecl));
    // The declarators are joined to one string so that an empty list compares equal to "". For
    // "class Box<int*, 2> [3]" the inner star is skipped and "[" is left.
    EXPECT_EQ(t.Declarators.join(QLatin1Char(' ')).toStdString(), c.sDeclarators) << c.sDecl;
  }
  EXPECT_EQ(CTypeInfo(1, QStringLiteral("class Ring<int, 4>*")).GetTag(), CTYPE_TAG_POINTER);
}

TEST_F(CTypeDescTest, BaseCodeConstructorAndCache) {
  // With a base code there is no declaration to parse: the text comes from the code, the base name
  // stays empty, and the pointer code has a size but no text.
  const CTypeInfo i(1, CTYPE_INT);
  EXPECT_EQ(i.GetText(), QStringLiteral("int"));
  EXPECT_EQ(i.Size, 4u);
  EXPECT_TRUE(i.GetBaseName().isEmpty());
  const CTypeInfo p(1, CTYPE_POINTER);
  EXPECT_TRUE(p.GetText().isEmpty());
  EXPECT_EQ(p.Size, 4u);

  // The file class is part of the key: each class gets its own answer.
  EXPECT_EQ(CTypeInfo(1, QStringLiteral("long")).Size, 4u);
  EXPECT_EQ(CTypeInfo(2, QStringLiteral("long")).Size, 8u);
}

// The base code comes from the text, so it is found without a plug-in, while size and sign are the
// plug-in's answers and stay 0. An array then has 3 * 0 = 0 bytes.
TEST(CTypeDescNoPlugin, SizesAreZeroWithoutAPlugin) {
  CTYPE_SetBaseTypeQuery(nullptr);
  const CTypeInfo i(1, QStringLiteral("unsigned short"));
  EXPECT_EQ(i.BaseCode, CTYPE_USHORT);
  EXPECT_EQ(i.Size, 0u);
  EXPECT_EQ(i.IsSigned, 0);
  EXPECT_EQ(CTypeInfo(1, QStringLiteral("int [3]")).GetSize(), 0u);
}

TEST(CTypeDescNoPlugin, DeclarationThatEndsEarlyKeepsLeadingTokens) {
  // Reading stops at the question mark. What came before it is kept, so the second star and
  // "volatile" do not appear in the lists.
  const CTypeInfo t(1, QStringLiteral("const int * ? volatile *"));
  EXPECT_EQ(t.Qualifiers, QStringList({"const"}));
  EXPECT_EQ(t.Declarators, QStringList({"*"}));
  EXPECT_EQ(t.BaseCode, CTYPE_INT);
}

}  // namespace

// The cores of ARM and RISC-V have an unsigned plain char: "signed char"
// keeps its sign, plain char takes the core's.
TEST(CTypeDescUnsignedChar, SignedCharStaysSigned) {
  // The wrapper lets the shared query fill paOut and then clears the sign of code 1 alone. As
  // "signed char" has that code too, its sign has to come from the words of the declaration.
  CTYPE_SetBaseTypeQuery([](U32 FileClass, U32 Code, U32* paOut) {
    const int rc = Query32ByteEnums(FileClass, Code, paOut);
    if (Code == 1) paOut[3] = 0;
    return rc;
  });
  for (const auto& [sDecl, Signed] : {std::pair{"signed char", 1}, {"volatile signed char", 1}, {"char", 0},
                                      {"unsigned char", 0}, {"signed char*", 0}}) {
    const CTypeInfo t(1, QString::fromLatin1(sDecl));
    EXPECT_EQ(t.IsSigned, Signed) << sDecl;
    EXPECT_EQ(t.Size, sDecl[std::strlen(sDecl) - 1] == '*' ? 4u : 1u) << sDecl;
  }
  // This test has no fixture, so it must take its query out itself.
  CTYPE_SetBaseTypeQuery(nullptr);
}
