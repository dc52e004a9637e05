// Expression evaluation, operators, value objects and data locations: over
// literals, and over the globals of the values test program read from its
// program image, compared with what gdb printed on QEMU.

#include <QString>
#include <ostream>

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include <cstring>
#include <utility>

#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/SymbolDatabase.h"
#include "expr/ExprEval.h"
#include "expr/ExprOperators.h"
#include "expr/UnwindHost.h"
#include "expr/UnwindRegTable.h"
#include "support/QtPrinters.h"
#include "tests/expr/ImageTarget.h"
#include "tests/expr/ValuesOnDevice.h"
#include "tests/support/TestSupport.h"

namespace {

// Runs expressions without hardware: Target answers reads from the program image, so a test that
// names globals must call Open first, while literals need no program. Target is registered by
// address and has to be detached before the fixture goes, which TearDown does.
class ExprTest : public ::testing::Test {
protected:
  void SetUp() override {
    IMAGE_SetBaseTypeQueries(true);
    SYM_ClearCache();
    UNWIND_SetTarget(&Target);
  }
  void TearDown() override {
    UNWIND_SetTarget(nullptr);
    ELFWRAP_Close();
    IMAGE_SetBaseTypeQueries(false);
  }
  void Open(const QString& sCore = QStringLiteral("cm3"), const QString& sOpt = QStringLiteral("O0"), int Dwarf = 4) {
    ASSERT_EQ(ELFWRAP_Open(TestSupport::ProgramPath(QStringLiteral("values"), sCore, sOpt, Dwarf)), 0);
  }
  // The value of an evaluated expression as a signed number of its own size.
  static QString Signed(const CSymbol& s) {
    bool Ok = false;
    U64 v = s.GetValueUnsigned(&Ok, true);
    if (!Ok) return QStringLiteral("<none>");
    const int Bits = static_cast<int>(s.ByteSize * 8);
    if (Bits < 64) {
      // Sign is the top bit of the object's own size. For 4 bytes holding 0xFFFE1DC0 the mask cuts
      // v to 32 bits, the sign bit 0x80000000 is set, and filling the upper half gives -123456.
      // Values of 64 bits skip this and are reinterpreted by the cast.
      const U64 Sign = 1ull << (Bits - 1);
      v &= (Sign << 1) - 1;
      if (v & Sign) v |= ~((Sign << 1) - 1);
    }
    return QString::number(static_cast<I64>(v));
  }
  CImageTarget Target;
};

struct OP_CASE {
  const char* sExpr;
  int Code;            // result of Evaluate: byte count or error code
  const char* sValue;  // decimal value text, or the error text
};

TEST_F(ExprTest, OperatorsOnLiterals) {
  // Literals are computed at 64 bits, so "1<<31" stays positive and "~0" prints as
  // 18446744073709551615. Both signs have to work in comparisons: 0x8000000000000000 is greater
  // than 1, yet -1 is less than 0. Division truncates toward zero, -7/2 being -3 with remainder
  // -1. Of the failures, -2 stands for text that cannot be parsed and -3 for an operator that
  // rejects an operand.
  const OP_CASE aCases[] = {
      {"1+2", 8, "3"},
      {"7/0", 8, "0"},
      {"7%0", 8, "0"},
      {"-7/2", 8, "-3"},
      {"-7%2", 8, "-1"},
      {"0x10", 8, "16"},
      {"010", 8, "8"},
      {"3*4-5", 8, "7"},
      {"1<<31", 8, "2147483648"},
      {"~0", 8, "18446744073709551615"},
      {"0xFFFFFFFF & 0xFFFFFFFF0", 8, "4294967280"},
      {"0x8000000000000000 > 1", 8, "1"},
      {"-1 < 0", 8, "1"},
      // Bit operations at the operands' width: 64-bit literals keep their high bits.
      {"0x100000000 | 1", 8, "4294967297"},
      {"0xF00000000 >> 4", 8, "4026531840"},
      {"1 << 40", 8, "1099511627776"},
      // 64-bit values that a double cannot tell apart compare as integers.
      {"0xFFFFFFFFFFFFFFFF == 0xFFFFFFFFFFFFFFFE", 8, "0"},
      {"0xFFFFFFFFFFFFFFFF > 0xFFFFFFFFFFFFFFFE", 8, "1"},
      {"2 > 1 && 0", 8, "0"},
      {"2 > 1 || 0", 8, "1"},
      {"!5", 8, "0"},
      {"1 << 64", -3, "Error evaluating operator << : right operand has invalid value 64 (0x40)"},
      {"1.5 % 2.5", -3, "Error evaluating operator % : right operand has invalid type \"float\""},
      {"nothing + 1", -3, "Error evaluating operator + : left operand has invalid type \"\""},
      {"", -2, "syntax error"},
      {"a b", -2, "syntax error"},
      {"a)", -2, "error converting expression to postfix notation"},
  };
  for (const OP_CASE& c : aCases) {
    CExpression e(QString::fromLatin1(c.sExpr));
    const int rc = e.Evaluate();
    EXPECT_EQ(rc, c.Code) << c.sExpr;
    if (rc >= 0) {
      // The value text may hold the punctuation space U+2008, which is taken out so that the rows
      // can be written as plain digits.
      EXPECT_EQ(e.GetResult().GetValueText(DISPLAY_FORMAT_DEC, false).remove(QChar(0x2008)), QString::fromLatin1(c.sValue))
          << c.sExpr;
    }
    if (rc < 0) {
      EXPECT_EQ(e.GetErrorText(), QString::fromLatin1(c.sValue)) << c.sExpr;
    }
  }
}

TEST_F(ExprTest, UnknownNameEvaluatesToAnUntypedValue) {
  // An unknown name by itself is no error: the result keeps the name, has no type and counts 0
  // bytes. It takes an operator to fail, as "nothing + 1" does with -3 above.
  CExpression e(QStringLiteral("nothing"));
  EXPECT_EQ(e.Evaluate(), 0);
  EXPECT_EQ(e.GetResult().GetName(), QStringLiteral("nothing"));
  EXPECT_TRUE(e.GetResult().GetTypeName().isEmpty());
}

TEST_F(ExprTest, ValueTextsInEveryFormat) {
  CExpression e(QStringLiteral("200"));
  ASSERT_EQ(e.Evaluate(), 8);
  const CSymbol& r = e.GetResult();
  EXPECT_EQ(r.GetValueText(DISPLAY_FORMAT_DEC, false), QStringLiteral("200"));
  EXPECT_EQ(r.GetValueText(DISPLAY_FORMAT_HEX, false), QStringLiteral("0xC8"));
  // The literal is 8 bytes wide, so the comparison takes the last eight binary digits once the
  // spaces are gone: 200 = 128 + 64 + 8.
  EXPECT_EQ(r.GetValueText(DISPLAY_FORMAT_BINARY, false).remove(QLatin1Char(' ')).right(8), QStringLiteral("11001000"));
  EXPECT_EQ(r.GetLocationText(false), QStringLiteral("const"));
  EXPECT_EQ(r.GetSizeText(true), QStringLiteral("8 Bytes"));
  EXPECT_EQ(r.GetTypeName(), QStringLiteral("long ulong"));
}

TEST_F(ExprTest, GlobalsMatchGdbOnQemu) {
  // A data line has three fields parted by tabs: the program build, the expression and gdb's
  // number. The build is split again at the dashes to get core, optimization level and DWARF
  // version, the version being the last character.
  QFile f(TestSupport::DataDir() + QStringLiteral("/expr/gdb_values.txt"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
  QTextStream in(&f);
  QString Current;
  int Checked = 0;
  while (!in.atEnd()) {
    const QString Line = in.readLine();
    if (Line.startsWith(QLatin1Char('#')) || Line.isEmpty()) continue;
    const QStringList p = Line.split(QLatin1Char('\t'));
    ASSERT_EQ(p.size(), 3);
    // The program is opened anew when the build changes, not per line. Closing it and clearing the
    // cache come first, since symbols of the previous build could otherwise answer for the new
    // one.
    if (p[0] != Current) {
      Current = p[0];
      const QStringList n = Current.split(QLatin1Char('-'));
      ELFWRAP_Close();
      SYM_ClearCache();
      Open(n[1], n[2], n[3].right(1).toInt());
    }
    CExpression e(p[1]);
    const int rc = e.Evaluate();
    ASSERT_GE(rc, 0) << Current.toStdString() << ": " << p[1].toStdString() << ": " << e.GetErrorText().toStdString();
    // gdb prints with the type of C's arithmetic, we compute at 64 bits:
    // the low 32 bits agree, all 64 bits where gdb's number needs them.
    const I64 Ours = Signed(e.GetResult()).toLongLong();
    const I64 Gdb = p[2].toLongLong();
    // For example, -1 here and 4294967295 from gdb share their low 32 bits and pass. A gdb number
    // outside the range from INT32_MIN to UINT32_MAX does not fit 32 bits and must match in full.
    const bool Same = Ours == Gdb || (Gdb >= INT32_MIN && Gdb <= UINT32_MAX && static_cast<U32>(Ours) == static_cast<U32>(Gdb));
    EXPECT_TRUE(Same) << Current.toStdString() << ": " << p[1].toStdString() << " = " << Ours << ", gdb " << Gdb;
    // Where just the low 32 bits agree, the printed numbers differ, so the text is compared for
    // full matches alone.
    if (Ours == Gdb) ExpectSignedTextAsGdb(Current + QStringLiteral(": ") + p[1], e.GetResult(), Gdb);
    ++Checked;
  }
  EXPECT_GT(Checked, 150);
}

TEST_F(ExprTest, ObjectOperatorsAndChildren) {
  Open();
  CExpression e(QStringLiteral("v_nodes[1].pair"));
  ASSERT_EQ(e.Evaluate(), 8);  // a structure of up to 8 bytes is read
  CSymbol Pair = e.GetResult();
  EXPECT_EQ(Pair.GetNumChildren(), 2);
  EXPECT_EQ(Pair.GetExpression(), QStringLiteral("v_nodes[1].pair"));
  const CSymbol& First = Pair.GetChild(0);
  ASSERT_TRUE(First.IsValid());
  EXPECT_EQ(First.GetName(), QStringLiteral("first"));

  CSymbol Arr = EXPR_Evaluate(QStringLiteral("v_table"));
  EXPECT_EQ(Arr.GetNumChildren(), 6);
  // Children of a two-dimensional array are numbered straight through: [1][1] is child 1 * 3 + 1 =
  // 4 and lies 4 * 4 = 16 bytes in. Child 6 is the first past the end and comes back invalid.
  const CSymbol& El = Arr.GetChild(4);
  EXPECT_EQ(El.GetName(), QStringLiteral("[1][1]"));
  EXPECT_EQ(El.GetAddress(), Arr.GetAddress() + 16);
  EXPECT_FALSE(Arr.GetChild(6).IsValid());

  // Pointer addition scales by the object pointed to; arrays give objects.
  CSymbol Base = EXPR_Evaluate(QStringLiteral("v_head"));
  CSymbol Next = EXPR_Evaluate(QStringLiteral("v_head + 1"));
  bool Ok = false;
  EXPECT_EQ(Next.GetValueUnsigned(&Ok, false), Base.GetValueUnsigned(&Ok, false) + 32);
  EXPECT_EQ(Next.GetName(), QStringLiteral("(v_head+1)"));

  CSymbol Addr = EXPR_Evaluate(QStringLiteral("&v_int"));
  EXPECT_EQ(Addr.GetTypeName(), QStringLiteral("int*"));
  EXPECT_EQ(Addr.ByteSize, 4u);
  EXPECT_EQ(Addr.GetValueUnsigned(&Ok, false), EXPR_Evaluate(QStringLiteral("v_int")).GetAddress());

  EXPECT_EQ(EXPR_Evaluate(QStringLiteral("values.c::v_int")).GetValueText(DISPLAY_FORMAT_DEC, false).remove(QChar(0x2008)),
            QStringLiteral("-123456"));
  EXPECT_EQ(EXPR_Evaluate(QStringLiteral("VALUE_TWICE")).GetValueText(DISPLAY_FORMAT_DEC, false), QStringLiteral("200"));

  CSymbol Shade = EXPR_Evaluate(QStringLiteral("v_shade"));
  EXPECT_EQ(Shade.GetValueText(DISPLAY_FORMAT_DEC, false), QStringLiteral("SHADE_MID (5)"));
  // Enumeration constants are operands of type int.
  for (const auto& [sExpr, sValue] : {std::pair{"SHADE_LIGHT", "9"}, {"v_shade == SHADE_MID", "1"},
                                      {"v_shade - SHADE_DARK", "4"}, {"sizeof(SHADE_DARK)", "4"}}) {
    // v_shade holds 5 and SHADE_DARK is 1, hence the difference 5 - 1 = 4.
    EXPECT_EQ(Signed(EXPR_Evaluate(QString::fromLatin1(sExpr))), QString::fromLatin1(sValue)) << sExpr;
  }

  CSymbol Bits = EXPR_Evaluate(QStringLiteral("v_bits.kind"));
  EXPECT_EQ(Bits.GetSizeText(true), QStringLiteral("3 Bit"));
  EXPECT_TRUE(Bits.GetTypeName().endsWith(QStringLiteral("[3:1]")));

  CSymbol Text = EXPR_Evaluate(QStringLiteral("v_text"));
  EXPECT_EQ(Text.GetLocationText(false), QString::number(EXPR_Evaluate(QStringLiteral("v_text")).GetAddress(), 16).toUpper().rightJustified(8, QLatin1Char('0')));
}

// The string text of bytes read for an array or behind a pointer: control bytes as their C
// escapes; "..." only where the string may go on past the bytes read, that is without a zero
// byte and short of the whole array.
TEST_F(ExprTest, StringTextsEscapeControlBytesAndMarkWhatWasNotRead) {
  Open();
  // The explicit lengths keep zero bytes in the test data, where a plain literal would end at the
  // first one. v_bytes has 6 elements: with all 6 read nothing is missing, with 4 the text ends in
  // "...". A zero byte, as in the tag, ends the string and needs no dots.
  const struct {
    const char* sExpr;
    QByteArray Bytes;
    const char* sText;
  } aCases[] = {
      {"v_bytes", QByteArray("\t\b\a\x06\x05\x04", 6), "\\t\\b\\a\\006\\005\\004"},
      {"v_bytes", QByteArray("\t\b\a\x06", 4), "\\t\\b\\a\\006..."},
      {"v_nodes[0].tag", QByteArray("first\0\0\0", 8), "first"},
      {"v_text", QByteArray("value"), "value..."},
      {"v_text", QByteArray("a\nb\r\0", 5), "a\\nb\\r"},
  };
  for (const auto& c : aCases) {
    CSymbol Sym = EXPR_Evaluate(QLatin1String(c.sExpr));
    ASSERT_TRUE(Sym.IsValid()) << c.sExpr;
    Sym.SetStringBytes(c.Bytes);
    EXPECT_EQ(QString::fromUtf8(Sym.StringBytes), QLatin1String(c.sText)) << c.sExpr << " " << c.Bytes.size();
  }
}

TEST_F(ExprTest, BadInputGivesErrorCodesAndTexts) {
  Open();
  // Code -4 marks expressions that parse and type-check but whose memory cannot be read, while -3
  // comes from an operator's checks. The address operator is named "@" in its message, which keeps
  // it apart from the binary "&".
  const OP_CASE aCases[] = {
      {"v_int / 0", 8, "0"},
      {"v_pint[100000000]", -4, "data readout error"},
      {"*(int*)0x30000000", -4, "data readout error"},
      {"v_pair.nothing", -3, "Error evaluating operator . : right operand has invalid value  "},
      {"v_int->first", -3, "Error evaluating operator -> : left operand has invalid type \"int\""},
      {"&5", -3, "Error evaluating operator @ : left operand has invalid value 5 (0x5)"},
      {"~v_double", -3, "Error evaluating operator ~ : left operand has invalid type \"double\""},
  };
  for (const OP_CASE& c : aCases) {
    CExpression e(QString::fromLatin1(c.sExpr));
    const int rc = e.Evaluate();
    EXPECT_EQ(rc, c.Code) << c.sExpr;
    if (rc < 0) {
      EXPECT_EQ(e.GetErrorText(), QString::fromLatin1(c.sValue)) << c.sExpr << " " << e.GetErrorText().toStdString();
    }
  }
}

TEST_F(ExprTest, RangeBoundsNamingVariablesAreEvaluated) {
  Open();
  // Both sides would also read as hexadecimal digits, but cafe is a variable holding 1000, so the
  // text is a subtraction: 1000 - 2 = 998.
  EXPECT_EQ(EXPR_Evaluate(QStringLiteral("cafe-2")).GetValueText(DISPLAY_FORMAT_DEC, false), QStringLiteral("998"));
  ELF_SYM_LOC Loc{};
  U32 Size = 0;
  // An operator result has no symbol: neither an address range nor a place.
  EXPECT_FALSE(EXPR_ResolveDataLoc(QStringLiteral("cafe-2"), &Loc, &Size) && Loc.Pieces[0].Address == 0xcafe);
  ASSERT_TRUE(EXPR_ResolveDataLoc(QStringLiteral("cafe"), &Loc, &Size));
  EXPECT_EQ(Loc.Pieces[0].Address, EXPR_Evaluate(QStringLiteral("cafe")).GetAddress());
  EXPECT_EQ(Size, 4u);
}

TEST_F(ExprTest, ConstantMissIsForgottenWhenAConstantIsDefined) {
  static int s_Count = 1;
  static bool s_Defined = false;
  // The three hooks find a constant's index by name, with -1 for none, fetch the value at an
  // index, and count the constants. Lambdas without captures can reach s_Count and s_Defined
  // because these are static.
  EXPR_SetConstantHooks({[](const QString& s) -> I32 { return (s == QLatin1String("MY_CONST") && s_Defined) ? 0 : -1; },
                         [](I32 i, I64* pValue) {
                           *pValue = 42;
                           return i == 0;
                         },
                         []() { return s_Count; }});
  EXPECT_FALSE(EXPR_Evaluate(QStringLiteral("MY_CONST + 1")).IsValid());
  s_Defined = true;
  // The evaluation above missed MY_CONST. The changed count tells the evaluator that the set of
  // constants is another one and the name has to be looked up again; the result is then 42 + 1 =
  // 43.
  ++s_Count;
  const CSymbol r = EXPR_Evaluate(QStringLiteral("MY_CONST + 1"));
  EXPECT_EQ(r.GetValueText(DISPLAY_FORMAT_DEC, false), QStringLiteral("43"));
  EXPR_SetConstantHooks({nullptr, nullptr, nullptr});
}

TEST_F(ExprTest, DataLocationsAndAddresses) {
  Open();
  const U64 IntAddr = EXPR_Evaluate(QStringLiteral("v_int")).GetAddress();
  // In a row that resolves, Size 0 means a place without an extent. A comma is followed by a
  // length, a dash by an end that is not included: 0x100-0x110 has 0x110 - 0x100 = 16 bytes. Plain
  // digits are read as hexadecimal, so "2000" is address 0x2000.
  struct LOC_CASE {
    QString sText;
    bool Ok;
    U64 Address;
    U32 Size;
  } aCases[] = {
      {QStringLiteral("0x100,0x10"), true, 0x100, 16},
      {QStringLiteral("0x100-0x110"), true, 0x100, 16},
      {QStringLiteral("ab-1"), true, 0xab, static_cast<U32>(1 - 0xab)},
      // A bound that names a variable makes the text an expression.
      {QStringLiteral("cafe-2"), false, 0, 0},
      {QStringLiteral("a-1"), false, 0, 0},
      {QStringLiteral("v_int"), true, IntAddr, 4},
      {QStringLiteral("2000"), true, 0x2000, 0},
      {QStringLiteral("0x2000"), true, 0x2000, 0},
      {QStringLiteral("main"), true, EXPR_Evaluate(QStringLiteral("main")).GetAddress(), 0},
      {QStringLiteral(""), false, 0, 0},
      {QStringLiteral("no such place"), false, 0, 0},
  };
  for (const LOC_CASE& c : aCases) {
    U64 a = 0;
    U32 n = 0;
    EXPECT_EQ(EXPR_ResolveAddr(c.sText, &a, &n), c.Ok) << c.sText.toStdString();
    if (c.Ok) {
      EXPECT_EQ(a, c.Address) << c.sText.toStdString();
      if (c.sText != QLatin1String("main")) {
        EXPECT_EQ(n, c.Size) << c.sText.toStdString();
      }
    }
  }
}

}  // namespace

namespace {

// A core plug-in whose probe register index is the debug-information number.
class CRegTarget : public CImageTarget {
public:
  CRegTarget() {
    // The numbering is passed through unchanged, so register 7 of a location is register 7 of the
    // table.
    Api.pfGetTriloRegIndex = [](uint32_t Reg) { return static_cast<int>(Reg); };
  }
  const CORE_PLUGIN_API* GetPluginApi() override { return &Api; }
  CORE_PLUGIN_API Api{};
};

// The register window's lookup: R0 a core register, FP (R7) register plus offset.
ELF_SYM_LOC RegDataLoc(const QString& sName) {
  // A name that is not found returns with NumPieces 0, which means no location. Names are matched
  // in upper case, so "r0" finds R0.
  ELF_SYM_LOC l{};
  const QString n = sName.toUpper();
  if (n != QLatin1String("R0") && n != QLatin1String("FP") && n != QLatin1String("R1")) return l;
  l.NumPieces = 1;
  l.Pieces[0].Kind = n == QLatin1String("FP") ? SYM_LOC_REGISTER_OFFSET : SYM_LOC_REGISTER;
  l.Pieces[0].Reg = n == QLatin1String("FP") ? 7 : n == QLatin1String("R1") ? 1 : 0;
  l.Pieces[0].Offset = n == QLatin1String("FP") ? 0x10 : 0;
  l.Pieces[0].Size = 4;
  return l;
}

TEST_F(ExprTest, RegisterAddressesAddTheLocationOffset) {
  CRegTarget Regs;
  // Regs takes the place of the fixture's Target and is a local object, so it has to be detached
  // again before the test returns.
  UNWIND_SetTarget(&Regs);
  SYM_SetRegisterHooks({nullptr, RegDataLoc});
  CORE_InitRegTable(1, 16);
  // The cell has to exist before values can be stored in it. R1 gets no value, which the last
  // check relies on.
  ASSERT_EQ(CORE_AllocRegTableCell(0, 0), 0);
  CORE_SetRegTableValue(0, 0, 0, 0x1234, VS_KNOWN);
  CORE_SetRegTableValue(0, 0, 7, 0x20001000, VS_KNOWN);
  U64 a = 0;
  U32 n = 0;
  EXPECT_TRUE(EXPR_ResolveAddr(QStringLiteral("r0"), &a, &n));
  EXPECT_EQ(a, 0x1234u);
  EXPECT_EQ(n, 4u);
  EXPECT_TRUE(EXPR_ResolveAddr(QStringLiteral("FP"), &a, &n));
  // R7 holds 0x20001000, and the location adds its offset 0x10.
  EXPECT_EQ(a, 0x20001010u);
  // A register whose value is not known gives no address.
  EXPECT_FALSE(EXPR_ResolveAddr(QStringLiteral("R1"), &a, &n));
  SYM_SetRegisterHooks({nullptr, nullptr});
  UNWIND_SetTarget(nullptr);
}

}  // namespace
