// Numeric operators: dispatch, operand checks, operand reads, error texts,
// sign, complement and not, arithmetic, bit operations and shifts, logic and
// comparisons.

#include "expr/ExprOperators.h"

#include <cmath>
#include <cstring>

#include "base/TextUtils.h"

namespace {

bool _IsPlainBase(const CSymbol& s) { return s.TypeInfo.BaseCode != 0 && s.TypeInfo.Declarators.isEmpty(); }
bool _IsPointer(const CSymbol& s) { return s.TypeInfo.LastDeclarator() == QLatin1String("*"); }
bool _IsArray(const CSymbol& s) { return s.TypeInfo.LastDeclarator() == QLatin1String("["); }
// Pointers pass this test as well as integers, so the evaluators below take their 64-bit integer
// path for both and leave the rest to the double path.
bool _IsIntegerLike(const CSymbol& s) { return s.TypeInfo.IsIntegerOrPointer(); }
bool _IsSingleNonBasePointer(const CSymbol& s) {
  return s.TypeInfo.BaseCode == 0 && s.TypeInfo.Declarators.size() == 1 && _IsPointer(s);
}
// A reference to a structure, union or class ("const class Circle &"): "." reaches its members.
bool _IsStructReference(const CSymbol& s) {
  return s.TypeTag == CTYPE_TAG_REFERENCE && s.TypeInfo.BaseCode == 0 && !s.TypeInfo.TypeName.isEmpty() &&
         s.TypeInfo.Declarators == QStringList{QStringLiteral("&")};
}
bool _IsSimpleName(const CSymbol& s) { return TEXT_IsSimpleSymbolExpression(s.GetName()); }
bool _IsBaseOrPointer(const CSymbol& s) { return _IsPlainBase(s) || _IsPointer(s); }
// Signed in C terms: a signed plain type; pointers count as unsigned.
bool _IsSigned(const CSymbol& s) { return s.TypeInfo.IsSigned != 0 && s.TypeInfo.Declarators.isEmpty(); }
// Width in bits at which C computes with the operand after integer promotion.
int _PromotedBits(const CSymbol& s) { return s.ByteSize > 4 || _IsPointer(s) ? 64 : 32; }

// Unsigned for a comparison: an unsigned type or a pointer; a constant whose
// value fits a signed 64-bit number counts as signed, as a C literal would.
bool _IsUnsignedOperand(const CSymbol& s) {
  if (_IsSigned(s)) return false;
  // Handle 0 together with a single value piece marks a constant, as opposed to a program variable
  // of unsigned type.
  if (s.Handle == 0 && s.DataLoc.NumPieces == 1 && s.DataLoc.Pieces[0].Kind == SYM_LOC_VALUE && !_IsPointer(s)) {
    bool Ok = false;
    // Read as signed, a value with the top bit set turns negative. So 5 counts as signed here,
    // while 0x8000000000000000 stays unsigned.
    return static_cast<I64>(s.GetValueUnsigned(&Ok, false)) < 0;
  }
  return true;
}

// The byte size of the object a pointer points to; 1 for void (byte steps).
U64 _PointedSize(CSymbol& s) {
  U64 Size = s.GetChild(0).ByteSize;
  if (Size == 0) Size = s.TypeInfo.GetElementType().GetSize();
  // Never returning 0 matters to SetPointerDifference, which divides by this size.
  return Size == 0 ? 1 : Size;
}

// The file class comes from the left operand, and from the right one only if the left has none. A
// unary operator keeps its single operand in the left object, so the right object may hold
// something unrelated and must not be consulted.
int _ResultFileClass(bool Unary) {
  const int l = static_cast<int>(EXPR_LeftOperand().FileClass);
  return (l != 0 || Unary) ? l : static_cast<int>(EXPR_RightOperand().FileClass);
}

// Replaces the operator result by a number of the given base code.
void _SetIntResult(const QString& sName, int Code, U64 Value, bool Unary) {
  const CTypeInfo Type(_ResultFileClass(Unary), Code);
  // The value is stored twice, in the location piece and in the value bytes, and the two must
  // agree. The symbol is built locally and assigned last, so the shared result changes in one
  // step.
  CSymbol r(sName, Type, SYM_MakeLoc(SYM_LOC_VALUE, 0, Value));
  r.ByteSize = 8;
  r.SetValueBytes(SYM_U64Bytes(Value));
  EXPR_OperatorResult() = r;
}

void _SetFloatResult(const QString& sName, double Value, bool AsFloat, bool Unary) {
  U64 Bits = 0;
  int Size = 8;
  if (AsFloat) {
    // Narrowing to float before the copy rounds to the precision the result type claims. Bits
    // starts at 0, so on a little-endian host 1.5 becomes 0x3FC00000 with the upper four bytes
    // clear.
    const float f = static_cast<float>(Value);
    std::memcpy(&Bits, &f, 4);
    Size = 4;
  } else {
    std::memcpy(&Bits, &Value, 8);
  }
  const CTypeInfo Type(_ResultFileClass(Unary), AsFloat ? CTYPE_FLOAT : CTYPE_DOUBLE);
  CSymbol r(sName, Type, SYM_MakeLoc(SYM_LOC_VALUE, 0, Bits));
  r.ByteSize = static_cast<U64>(Size);
  r.SetValueBytes(SYM_U64Bytes(Bits, Size));
  EXPR_OperatorResult() = r;
}

}  // namespace

// The function-local static is created at first use and lives until the program ends, so returned
// references stay valid. All operator tokens share these three objects: a result must be taken
// before the next operator overwrites it.
CSymbol& EXPR_LeftOperand() {
  static CSymbol s;
  return s;
}
CSymbol& EXPR_RightOperand() {
  static CSymbol s;
  return s;
}
CSymbol& EXPR_OperatorResult() {
  static CSymbol s;
  return s;
}

int CExprToken::EvaluateOperator() {
  // Read ranges and the fault index describe one evaluation only, so both are reset before
  // dispatch. The evaluators return 0 or a negative EXPR_OP code; the value itself goes to
  // EXPR_OperatorResult().
  ReadRanges.clear();
  FaultIndex = 0;
  switch (Id) {
    case OP_PLUS:
    case OP_MINUS: return EvalSign();
    case OP_ADD: {
      // Addition is split by the left operand's type tag alone, before any operand has been
      // checked or read.
      const I32 t = EXPR_LeftOperand().TypeTag;
      return (t == CTYPE_TAG_POINTER || t == CTYPE_TAG_ARRAY) ? EvalPointerAdd() : EvalArithmetic();
    }
    case OP_SUB:
    case OP_MUL:
    case OP_DIV:
    case OP_MOD: return EvalArithmetic();
    case OP_COMPL:
    case OP_NOT: return EvalComplementNot();
    case OP_BIT_AND:
    case OP_BIT_OR:
    case OP_BIT_XOR:
    case OP_SHL:
    case OP_SHR: return EvalBitOp();
    case OP_LOG_AND:
    case OP_LOG_OR:
    case OP_EQ:
    case OP_NE:
    case OP_LT:
    case OP_GT:
    case OP_LE:
    case OP_GE: return EvalLogic();
    case OP_SUBSCRIPT: return EvalIndex();
    case OP_ADDR_OF: return EvalAddressOf();
    case OP_DEREF: return EvalDeref();
    case OP_ARROW: return EvalArrow();
    case OP_MEMBER: return EvalDot();
    case OP_CAST: return EvalCast();
    case OP_SIZEOF: return EvalSizeof();
    case OP_SCOPE: return EvalScope();
    default: return EXPR_OP_UNKNOWN;
  }
}

// The text is built from the live operand objects and FaultIndex, so call this after the failed
// evaluation and before the operands are filled again. EXPR_OP_UNKNOWN has no case of its own and
// ends in the default text.
QString CExprToken::FormatOperatorError(int Code) const {
  const bool Right = FaultIndex == 1;
  const CSymbol& s = Right ? EXPR_RightOperand() : EXPR_LeftOperand();
  const QString Side = Right ? QStringLiteral("right operand") : QStringLiteral("left operand");
  QString t;
  switch (Code) {
    case EXPR_OP_BAD_TYPE: t = Side + QStringLiteral(" has invalid type ") + TEXT_Quote(s.GetTypeName()); break;
    case EXPR_OP_BAD_VALUE:
      t = Side + QStringLiteral(" has invalid value ") + s.GetValueText(DISPLAY_FORMAT_DEC, true) + QLatin1Char(' ') +
          TEXT_Parenthesize(s.GetValueText(DISPLAY_FORMAT_HEX, true));
      break;
    case EXPR_OP_BAD_LOCATION: t = Side + QStringLiteral(" has invalid data location"); break;
    case EXPR_OP_READ_FAILED: t = Side + QStringLiteral(" value could not be read from target hardware"); break;
    default: t = QStringLiteral("unknown error"); break;
  }
  return QStringLiteral("Error evaluating operator ") + Text + QStringLiteral(" : ") + t;
}

bool CExprToken::CheckLeftOperand(int OpId) {
  // Set before the tests, so that a false result already names the left operand for
  // FormatOperatorError.
  FaultIndex = 0;
  const CSymbol& s = EXPR_LeftOperand();
  if (!s.IsValid()) return false;
  switch (OpId) {
    case OP_POST_INC:
    case OP_POST_DEC:
    // OP_MOD accepts a floating left operand here, while CheckRightOperand demands an integer-like
    // right one: 7.5 % 2 passes, 7 % 2.5 does not.
    case OP_SUB:
    case OP_MOD:
    case OP_LOG_AND:
    case OP_LOG_OR:
    case OP_EQ:
    case OP_NE:
    case OP_LT:
    case OP_GT:
    case OP_LE:
    case OP_GE: return _IsBaseOrPointer(s);
    // Arrays are allowed for addition but not for subtraction, matching the dispatch that sends a
    // left array to EvalPointerAdd.
    case OP_ADD: return _IsBaseOrPointer(s) || _IsArray(s);
    case OP_MUL:
    case OP_DIV: return _IsPlainBase(s);
    case OP_BIT_AND:
    case OP_BIT_OR:
    case OP_BIT_XOR:
    case OP_SHL:
    case OP_SHR: return _IsIntegerLike(s);
    case OP_SUBSCRIPT: return _IsPointer(s) || _IsArray(s);
    case OP_ARROW: return _IsSingleNonBasePointer(s);
    case OP_MEMBER: return EXPR_IsStructValue(s) || _IsStructReference(s);
    case OP_CAST: return _IsBaseOrPointer(s) || _IsArray(s);
    case OP_SCOPE: return true;
    default: return false;
  }
}

bool CExprToken::CheckRightOperand(int OpId, const CSymbol& s) {
  const bool Unary = !IsBinary;
  // A unary operator's operand stands to the right of its sign in the text but is held in the left
  // object. Index 0 therefore makes the error text look at the object that was really checked.
  FaultIndex = Unary ? 0 : 1;
  if (!s.IsValid()) return false;
  switch (OpId) {
    case OP_PRE_INC:
    case OP_PRE_DEC:
    case OP_PLUS:
    case OP_MINUS:
    case OP_ADD:
    case OP_SUB:
    case OP_LOG_AND:
    case OP_LOG_OR:
    case OP_NOT:
    case OP_EQ:
    case OP_NE:
    case OP_LT:
    case OP_GT:
    case OP_LE:
    case OP_GE: return _IsBaseOrPointer(s);
    case OP_MUL:
    case OP_DIV: return _IsPlainBase(s);
    case OP_MOD:
    case OP_COMPL:
    case OP_BIT_AND:
    case OP_BIT_OR:
    case OP_BIT_XOR:
    case OP_SHL:
    case OP_SHR:
    case OP_SUBSCRIPT: return _IsIntegerLike(s);
    case OP_ADDR_OF:
    case OP_SIZEOF: return true;
    case OP_DEREF: return _IsPointer(s) || _IsArray(s);
    case OP_ARROW:
    case OP_MEMBER:
    case OP_SCOPE: return _IsSimpleName(s);
    case OP_CAST: return _IsIntegerLike(s) || _IsPlainBase(s) || EXPR_IsStructValue(s) || _IsArray(s);
    default: return false;
  }
}

int CExprToken::ReadOperandValue(CSymbol& s, int OperandIndex) {
  int r = 0;
  if (!s.IsValid()) {
    r = EXPR_OP_UNKNOWN;
  } else if (s.GetDataLoc().NumPieces == 0) {
    return 0;
  } else {
    const U64 a = s.GetAddress();
    const U64 n = s.ByteSize;
    // The range is noted before the read, so it is listed even if the read fails. An address of
    // all ones is left out. If address plus size wraps past 2^64, the length is recorded as 0:
    // 0xFFFFFFFFFFFFFFF0 plus 0x20 gives 0x10, which is below the start.
    if (n != 0 && a != ~0ull) ReadRanges.append(CAddrRange{a, (a + n < a) ? 0 : n});
    const int rr = s.ReadValueFromTarget(a, n, 0, MemImage);
    // Only -3 and -4 have result codes of their own; other negative read results become
    // EXPR_OP_UNKNOWN.
    r = rr >= 0 ? 0 : rr == -3 ? EXPR_OP_BAD_LOCATION : rr == -4 ? EXPR_OP_READ_FAILED : EXPR_OP_UNKNOWN;
  }
  if (r != 0) FaultIndex = OperandIndex;
  return r;
}

int CExprToken::PrepareBinaryOperands() {
  CSymbol& L = EXPR_LeftOperand();
  CSymbol& R = EXPR_RightOperand();
  // Both types are checked before either operand is read, so an expression with a bad type causes
  // no target access.
  if (!CheckLeftOperand(Id)) return EXPR_OP_BAD_TYPE;
  if (!CheckRightOperand(Id, R)) return EXPR_OP_BAD_TYPE;
  // The macro contains a return: a failed read leaves this function at once with the read's code,
  // and the right operand is then not read.
  READ_IF_NEEDED(L, 0);
  READ_IF_NEEDED(R, 1);
  return 0;
}

int CExprToken::EvalSign() {
  CSymbol& s = EXPR_LeftOperand();
  // The right-hand check is applied to the left object because that is where a unary operand is
  // kept.
  if (!CheckRightOperand(Id, s)) return EXPR_OP_BAD_TYPE;
  READ_IF_NEEDED(s, 0);
  const QString sName = Text + EXPR_OperandText(s);
  bool Ok = false;
  if (_IsIntegerLike(s)) {
    const I64 v = s.GetValueSigned(&Ok);
    // The comma expression records the faulty operand and returns the code in one statement; the
    // same form is used throughout the evaluators.
    if (!Ok) return FaultIndex = 0, EXPR_OP_BAD_VALUE;
    const bool Neg = Id == OP_MINUS;
    // Negation is done in unsigned arithmetic, where the most negative 64-bit value wraps to
    // itself; negating it as a signed number would be undefined. A negated value is typed signed
    // even if the operand was unsigned, so minus an unsigned 5 shows as -5.
    _SetIntResult(sName, (Neg || _IsSigned(s)) ? CTYPE_LONGLONG : CTYPE_ULONGLONG,
                  Neg ? static_cast<U64>(0) - static_cast<U64>(v) : static_cast<U64>(v), true);
    return 0;
  }
  double d = s.GetValueDouble(&Ok);
  if (!Ok) return FaultIndex = 0, EXPR_OP_BAD_VALUE;
  if (Id == OP_MINUS) d = -d;
  const U64 Size = s.TypeInfo.GetSize();
  if (Size == 4 || Size == 8) _SetFloatResult(sName, d, Size == 4, true);
  return 0;
}

int CExprToken::EvalComplementNot() {
  CSymbol& s = EXPR_LeftOperand();
  if (!CheckRightOperand(Id, s)) return EXPR_OP_BAD_TYPE;
  READ_IF_NEEDED(s, 0);
  const QString sName = Text + EXPR_OperandText(s);
  bool Ok = false;
  if (Id == OP_COMPL) {
    const I64 v = s.GetValueSigned(&Ok);
    if (!Ok) return FaultIndex = 0, EXPR_OP_BAD_VALUE;
    // The complement covers all 64 bits and the result is unsigned: ~1 gives 0xFFFFFFFFFFFFFFFE.
    _SetIntResult(sName, CTYPE_ULONGLONG, ~static_cast<U64>(v), true);
    return 0;
  }
  U64 r = 0;
  if (_IsIntegerLike(s)) {
    // The comparison yields 1 for a zero operand and 0 otherwise. Ok is filled during the call and
    // tested after both branches, before r is used.
    r = s.GetValueSigned(&Ok) == 0;
  } else {
    r = s.GetValueDouble(&Ok) == 0.0;
  }
  if (!Ok) return FaultIndex = 0, EXPR_OP_BAD_VALUE;
  _SetIntResult(sName, CTYPE_LONGLONG, r, true);
  return 0;
}

int CExprToken::EvalArithmetic() {
  CSymbol& L = EXPR_LeftOperand();
  CSymbol& R = EXPR_RightOperand();
  if (const int rc = PrepareBinaryOperands()) return rc;
  const QString sName = EXPR_OperandText(L) + Text + EXPR_OperandText(R);
  bool Ok = false;
  if (_IsIntegerLike(L) && _IsIntegerLike(R)) {
    const I64 a = L.GetValueSigned(&Ok);
    if (!Ok) return FaultIndex = 0, EXPR_OP_BAD_VALUE;
    const I64 b = R.GetValueSigned(&Ok);
    if (!Ok) return FaultIndex = 1, EXPR_OP_BAD_VALUE;
    // This must come before the general case, which would give the distance in bytes instead of
    // elements.
    if (Id == OP_SUB && _IsPointer(L) && _IsPointer(R)) return SetPointerDifference(a, b);
    const U64 ua = static_cast<U64>(a), ub = static_cast<U64>(b);
    // Division and remainder follow C's usual arithmetic conversions: at the
    // wider promoted width, unsigned when the operand of that width is.
    const int WL = _PromotedBits(L), WR = _PromotedBits(R), W = std::max(WL, WR);
    // Unsignedness counts only at the wider width. A 64-bit signed -4 divided by a 32-bit unsigned
    // 2 stays signed and gives -2. A 32-bit int of -1 divided by an unsigned int variable of 2 is
    // unsigned and gives 0xFFFFFFFF / 2 = 0x7FFFFFFF.
    const bool Unsigned = (WL == W && _IsUnsignedOperand(L)) || (WR == W && _IsUnsignedOperand(R));
    // At 32 bits the mask removes sign-extension bits that GetValueSigned may have put in the
    // upper half, which would distort an unsigned quotient.
    const U64 Mask = W == 64 ? ~0ull : 0xFFFFFFFFull;
    const bool IsDivision = Id == OP_DIV || Id == OP_MOD;
    U64 r = 0;
    switch (Id) {
      // Sum, difference and product use unsigned operands so that overflow wraps modulo 2^64
      // instead of being undefined.
      case OP_ADD: r = ua + ub; break;
      case OP_SUB: r = ua - ub; break;
      case OP_MUL: r = ua * ub; break;
      case OP_DIV:
        if (Unsigned) {
          // A zero divisor gives 0 and no error code; without the test the division would be
          // undefined in the host program.
          r = (ub & Mask) == 0 ? 0 : (ua & Mask) / (ub & Mask);
        } else {
          // The most negative value divided by -1 wraps to itself.
          r = b == 0 ? 0 : (b == -1 ? static_cast<U64>(0) - ua : static_cast<U64>(a / b));
        }
        break;
      case OP_MOD:
        if (Unsigned) {
          r = (ub & Mask) == 0 ? 0 : (ua & Mask) % (ub & Mask);
        } else {
          // -1 is handled apart because the most negative value % -1 overflows in C++, although
          // the remainder is mathematically 0.
          r = (b == 0 || b == -1) ? 0 : static_cast<U64>(a % b);
        }
        break;
      default: break;
    }
    const bool SignedResult = IsDivision ? !Unsigned : (_IsSigned(L) || _IsSigned(R));
    _SetIntResult(sName, SignedResult ? CTYPE_LONGLONG : CTYPE_ULONGLONG, r, false);
    return 0;
  }
  // Reached when at least one operand is not integer-like. An integer partner is converted to
  // double, which rounds magnitudes beyond 2^53.
  const double a = _IsIntegerLike(L) ? static_cast<double>(L.GetValueSigned(&Ok)) : L.GetValueDouble(&Ok);
  if (!Ok) return FaultIndex = 0, EXPR_OP_BAD_VALUE;
  const double b = _IsIntegerLike(R) ? static_cast<double>(R.GetValueSigned(&Ok)) : R.GetValueDouble(&Ok);
  if (!Ok) return FaultIndex = 1, EXPR_OP_BAD_VALUE;
  double r = 0;
  switch (Id) {
    case OP_ADD: r = a + b; break;
    case OP_SUB: r = a - b; break;
    case OP_MUL: r = a * b; break;
    case OP_DIV: r = b == 0.0 ? 0.0 : a / b; break;
    case OP_MOD:
      if (b != 0.0) {
        // Quotient and divisor go through 64-bit integers; outside their range
        // (or not a number) the floating remainder is the answer.
        const double q = a / b;
        if (std::fabs(q) < 9.2e18 && std::fabs(b) < 9.2e18) {
          r = a - static_cast<double>(static_cast<U64>(static_cast<I64>(q)) * static_cast<U64>(static_cast<I64>(b)));
        } else {
          r = std::fmod(a, b);
        }
      }
      break;
    default: break;
  }
  _SetFloatResult(sName, r, L.TypeInfo.GetSize() == 4, false);
  return 0;
}

// Two pointers subtract to the number of elements between them (C's
// ptrdiff_t); pointers to objects of different sizes do not subtract.
int CExprToken::SetPointerDifference(I64 a, I64 b) {
  const U64 SizeL = _PointedSize(EXPR_LeftOperand());
  const U64 SizeR = _PointedSize(EXPR_RightOperand());
  // Equal sizes are the only test of whether the pointers match, and a mismatch is blamed on the
  // right operand.
  if (SizeL != SizeR) return FaultIndex = 1, EXPR_OP_BAD_TYPE;
  // Subtracting unsigned and rereading as signed gives the direction without overflow. For 4-byte
  // elements, 0x1000 - 0x1010 is -16 bytes and a count of -4. A distance that is no multiple of
  // the size truncates toward zero.
  const I64 Bytes = static_cast<I64>(static_cast<U64>(a) - static_cast<U64>(b));
  const I64 Count = Bytes / static_cast<I64>(SizeL);
  _SetIntResult(EXPR_OperandText(EXPR_LeftOperand()) + Text + EXPR_OperandText(EXPR_RightOperand()), CTYPE_LONGLONG, static_cast<U64>(Count),
                false);
  return 0;
}

int CExprToken::EvalBitOp() {
  CSymbol& L = EXPR_LeftOperand();
  CSymbol& R = EXPR_RightOperand();
  if (const int rc = PrepareBinaryOperands()) return rc;
  bool Ok = false;
  const I64 a = L.GetValueSigned(&Ok);
  if (!Ok) return FaultIndex = 0, EXPR_OP_BAD_VALUE;
  const I64 b = R.GetValueSigned(&Ok);
  if (!Ok) return FaultIndex = 1, EXPR_OP_BAD_VALUE;
  const bool Shift = Id == OP_SHL || Id == OP_SHR;
  // C promotes both operands (a shift: the left one alone) and computes at
  // that width; the result's sign follows the promoted type.
  const int Bits = Shift ? _PromotedBits(L) : std::max(_PromotedBits(L), _PromotedBits(R));
  const bool Signed = Shift ? _IsSigned(L) : (_IsSigned(L) && _IsSigned(R));
  // The cast turns a negative count into a huge one, so one comparison rejects both ends. A 32-bit
  // left operand allows counts 0 to 31 and a 64-bit one 0 to 63, which also keeps the host shifts
  // below defined.
  if (Shift && static_cast<U64>(b) > static_cast<U64>(Bits - 1)) return FaultIndex = 1, EXPR_OP_BAD_VALUE;
  U64 r = 0;
  switch (Id) {
    case OP_BIT_AND: r = static_cast<U64>(a & b); break;
    case OP_BIT_OR: r = static_cast<U64>(a | b); break;
    case OP_BIT_XOR: r = static_cast<U64>(a ^ b); break;
    case OP_SHL: r = static_cast<U64>(a) << b; break;
    case OP_SHR: {
      U64 ua = static_cast<U64>(a);
      // Clearing the upper half first makes bit 31 the sign bit. For a signed 32-bit -8 >> 1,
      // 0xFFFFFFF8 is reread as -8 and gives -4; for an unsigned operand the same bits give
      // 0x7FFFFFFC.
      if (Bits == 32) ua &= 0xFFFFFFFFull;
      if (Signed) {
        const I64 sa = Bits == 32 ? static_cast<I64>(static_cast<I32>(ua)) : static_cast<I64>(ua);
        r = static_cast<U64>(sa >> b);
      } else {
        r = ua >> b;
      }
      break;
    }
    default: break;
  }
  // Brings the 64-bit intermediate back to the promoted width. 1 << 31 on a signed 32-bit operand
  // becomes -2147483648; on an unsigned one it stays 2147483648.
  if (Bits == 32) r = Signed ? static_cast<U64>(static_cast<I64>(static_cast<I32>(r))) : (r & 0xFFFFFFFFull);
  _SetIntResult(EXPR_OperandText(L) + Text + EXPR_OperandText(R), Signed ? CTYPE_LONGLONG : CTYPE_ULONGLONG, r, false);
  return 0;
}

int CExprToken::EvalLogic() {
  CSymbol& L = EXPR_LeftOperand();
  CSymbol& R = EXPR_RightOperand();
  // Both operands are read even for && and ||. There is no short cut, so an unreadable right
  // operand fails the operator even if the left one already decides it.
  if (const int rc = PrepareBinaryOperands()) return rc;
  const bool IntL = _IsIntegerLike(L), IntR = _IsIntegerLike(R);
  bool Ok = false;
  const I64 ia = IntL ? L.GetValueSigned(&Ok) : 0;
  const double da = IntL ? static_cast<double>(ia) : L.GetValueDouble(&Ok);
  if (!Ok) return FaultIndex = 0, EXPR_OP_BAD_VALUE;
  const I64 ib = IntR ? R.GetValueSigned(&Ok) : 0;
  const double db = IntR ? static_cast<double>(ib) : R.GetValueDouble(&Ok);
  if (!Ok) return FaultIndex = 1, EXPR_OP_BAD_VALUE;
  // Truth is taken from the integer value where there is one, so large integers are not judged
  // after rounding. A NaN is not equal to 0.0 and so counts as true, as in C.
  const bool nza = IntL ? ia != 0 : !(da == 0.0);
  const bool nzb = IntR ? ib != 0 : !(db == 0.0);
  int Cmp = 0;        // -1, 0, 1
  bool Unordered = false;
  if (IntL && IntR) {
    // Integers compare as integers, converted as C converts them: at the
    // wider promoted width, unsigned when the operand of that width is.
    const int WL = _PromotedBits(L), WR = _PromotedBits(R), W = std::max(WL, WR);
    const bool UL = _IsUnsignedOperand(L), UR = _IsUnsignedOperand(R);
    // An int variable of -1 against an unsigned int variable of 1 compares 0xFFFFFFFF with 1, so
    // "<" gives 0. Against the constant 1, which _IsUnsignedOperand treats as signed, it gives 1.
    const bool Unsigned = (WL == W && UL) || (WR == W && UR);
    if (Unsigned) {
      const U64 Mask = W == 64 ? ~0ull : 0xFFFFFFFFull;
      const U64 a = static_cast<U64>(ia) & Mask, b = static_cast<U64>(ib) & Mask;
      Cmp = a < b ? -1 : a > b ? 1 : 0;
    } else {
      Cmp = ia < ib ? -1 : ia > ib ? 1 : 0;
    }
  } else if (std::isnan(da) || std::isnan(db)) {
    // Cmp stays 0 here, which alone would read as equal. That is why the comparison cases below
    // also test Unordered: with a NaN only != gives 1.
    Unordered = true;
  } else {
    Cmp = da < db ? -1 : da > db ? 1 : 0;
  }
  U64 r = 0;
  switch (Id) {
    case OP_LOG_AND: r = nza && nzb; break;
    case OP_LOG_OR: r = nza || nzb; break;
    case OP_EQ: r = !Unordered && Cmp == 0; break;
    case OP_NE: r = Unordered || Cmp != 0; break;
    case OP_LT: r = !Unordered && Cmp < 0; break;
    case OP_GT: r = !Unordered && Cmp > 0; break;
    case OP_LE: r = !Unordered && Cmp <= 0; break;
    case OP_GE: r = !Unordered && Cmp >= 0; break;
    default: break;
  }
  _SetIntResult(EXPR_OperandText(L) + Text + EXPR_OperandText(R), CTYPE_LONGLONG, r, false);
  return 0;
}
