// Operators on objects and addresses: sizeof, address-of, dereference,
// subscript, member access, pointer addition, cast and scope resolution.

#include <QRegularExpression>

#include <cstring>

#include "base/FilesAndPaths.h"
#include "base/TextUtils.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "debuginfo/SymbolSrcLocs.h"
#include "expr/ExprOperators.h"
#include "target/CoreProgram.h"

namespace {

// Also one of the EXPR_ScopeTags; its symbols are named by file instead of by a "::" path.
constexpr U32 TAG_COMPILE_UNIT = 0x11;

bool _IsPointerTag(const CSymbol& s) { return s.TypeTag == CTYPE_TAG_POINTER; }
bool _IsFloatType(const CSymbol& s) {
  const int c = s.TypeInfo.BaseCode;
  return s.TypeInfo.Declarators.isEmpty() && (c == CTYPE_FLOAT || c == CTYPE_DOUBLE);
}
// A plain number type: integer, character, boolean or float (no enumeration,
// no aggregate, no declarator).
bool _IsNumberType(const CSymbol& s) {
  const int c = s.TypeInfo.BaseCode;
  // The comparison with CTYPE_BOOL relies on the numeric order of the type codes. A long double is
  // left out here and in _IsFloatType, so a cast that involves one does not go through
  // EvalValueCast.
  return s.TypeInfo.Declarators.isEmpty() && !s.TypeInfo.IsEnum() && c != CTYPE_VOID && c != CTYPE_LONGDOUBLE &&
         c <= CTYPE_BOOL && s.TypeTag != CTYPE_TAG_STRUCT && s.TypeTag != CTYPE_TAG_UNION &&
         s.TypeTag != CTYPE_TAG_CLASS;
}

// The previous result still names an object: keep the lookup, but hang it
// under the current operand so that its location follows the operand's
// current value and place.
bool _ReuseResult(const CSymbol& Parent) {
  // The result operand still holds the node's value from the previous run, put there before the
  // operator was called.
  CSymbol& r = EXPR_OperatorResult();
  if (!r.IsValid() || !r.HasDataLoc()) return false;
  const QString sName = r.Name;
  r.SetParent(Parent);
  // The old bytes were read at the old place and must not pass for the current value.
  r.ClearValues();
  r.Name = sName;
  // Asked again, since the location may depend on the new parent.
  return r.HasDataLoc();
}

// Takes a child of an operand as the operator's result; false when it is not valid.
bool _TakeChild(CSymbol& Parent, int N) {
  const CSymbol& c = Parent.GetChild(N);
  if (!c.IsValid()) {
    EXPR_OperatorResult() = CSymbol();
    return false;
  }
  // Works on a copy, so setting the parent leaves the operand's own child as it was.
  CSymbol r = c;
  r.SetParent(Parent);
  EXPR_OperatorResult() = r;
  return true;
}

// Row N of a multi-dimensional array: an array of the remaining dimensions.
CSymbol _SubArray(const CSymbol& L, U64 N) {
  // For int a[2][3][4] there are 24 elements in 96 bytes. Row a[1] gets the dimensions 3 and 4, 12
  // elements and 48 bytes, and starts 1 * 48 bytes into the parent.
  const ELF_ARRAY_INFO& a = L.TypeInfo.ArrayInfo;
  if (N >= a.Dims[0]) return CSymbol();
  CTypeInfo t = L.TypeInfo;
  QString sText = t.GetText();
  static const QRegularExpression s_FirstDim(QStringLiteral("\\[[^\\]]*\\]"));
  // Takes the first bracket pair out of the type's text, so [2][3][4] becomes [3][4].
  sText.replace(sText.indexOf(s_FirstDim), s_FirstDim.match(sText).capturedLength(), QString());
  t = CTypeInfo(L.TypeInfo.FileClass, sText);
  // The numbers are carried over from the parent and then shifted down one dimension, so they do
  // not depend on what the shortened text yields.
  t.ArrayInfo = a;
  for (U64 i = 1; i < a.NumDims && i < 10; ++i) t.ArrayInfo.Dims[i - 1] = a.Dims[i];
  t.ArrayInfo.NumDims = a.NumDims - 1;
  t.ArrayInfo.ElemCount = a.Dims[0] ? a.ElemCount / a.Dims[0] : 0;
  t.ArrayInfo.TotalSize = a.Dims[0] ? a.TotalSize / a.Dims[0] : 0;
  CSymbol r(QStringLiteral("[%1]").arg(N), t,
            SYM_MakeLoc(SYM_LOC_PARENT_LOC, 0, 0, static_cast<I64>(N * t.ArrayInfo.TotalSize)));
  r.TypeTag = CTYPE_TAG_ARRAY;
  r.ByteSize = t.ArrayInfo.TotalSize;
  r.NumMembers = static_cast<I32>(t.ArrayInfo.ElemCount);
  r.SetParent(L);
  return r;
}

}  // namespace

// The calls that filter by these tags pass the count 6 as a literal, so a change of length must be
// made there too.
const U32 EXPR_ScopeTags[6] = {0x0b, 0x2e, 0x02, 0x13, 0x39, 0x11};

int CExprToken::EvalSizeof() {
  CSymbol& s = EXPR_LeftOperand();
  if (!CheckRightOperand(Id, s)) return EXPR_OP_BAD_TYPE;
  // Aggregates, arrays and anything with a debug symbol know their own size. The rest, such as a
  // plain type name, takes it from the type.
  const U64 Size = EXPR_IsStructValue(s) || s.TypeTag == CTYPE_TAG_ARRAY || s.Handle ? s.ByteSize : s.TypeInfo.GetSize();
  const QString sName = QStringLiteral("sizeof") + TEXT_Parenthesize(EXPR_OperandText(s));
  CSymbol r(sName, CTypeInfo(static_cast<int>(s.FileClass), CTYPE_ULONGLONG), SYM_MakeLoc(SYM_LOC_VALUE, 0, Size));
  r.ByteSize = 8;
  r.SetValueBytes(SYM_U64Bytes(Size));
  EXPR_OperatorResult() = r;
  return 0;
}

int CExprToken::EvalAddressOf() {
  CSymbol& s = EXPR_LeftOperand();
  if (!CheckRightOperand(Id, s)) return EXPR_OP_BAD_TYPE;
  const U64 a = s.GetAddress();
  // An object without an address, such as one held in a register, cannot be pointed to. FaultIndex
  // tells which operand is to blame, 0 for left and 1 for right, and the comma expression then
  // returns the code.
  if (a == ~0ull) return FaultIndex = 0, EXPR_OP_BAD_VALUE;
  const CTypeInfo Type(static_cast<int>(s.FileClass), s.TypeInfo.GetText() + QLatin1Char('*'));
  CSymbol r(QStringLiteral("@") + EXPR_OperandText(s), Type, SYM_MakeLoc(SYM_LOC_VALUE, 0, a));
  // The pointer's child 0 is the operand itself, relocated to "where the parent's value points"
  // and cut from its old parents. Dereferencing the result thus leads back to the object with its
  // type intact.
  CSymbol Target = s;
  Target.DataLoc = SYM_MakeLoc(SYM_LOC_PARENT_VALUE);
  Target.OwnedParent.reset();
  Target.pParent = nullptr;
  Target.ValueBytes.clear();
  auto p = std::make_unique<CSymbol>(Target);
  p->pParent = &r;
  r.Children[0] = std::move(p);
  r.NumMembers = 1;
  U32 n = CORE_GetAddressSize(a);
  // When the address size is neither 4 nor 8, the size of the pointer type decides.
  if (n != 4 && n != 8) n = r.ByteSize == 8 ? 8 : 4;
  r.ByteSize = n;
  r.SetValueBytes(SYM_U64Bytes(a, static_cast<int>(n)));
  EXPR_OperatorResult() = r;
  return 0;
}

int CExprToken::EvalDeref() {
  CSymbol& s = EXPR_LeftOperand();
  if (!CheckRightOperand(Id, s)) return EXPR_OP_BAD_TYPE;
  // A pointer's target lies where its value points, so the value has to be there first. An array
  // needs no read, as its elements follow from its own location.
  if (_IsPointerTag(s)) READ_IF_NEEDED(s, 0);
  if (_ReuseResult(s)) return 0;
  const CSymbol& c = s.GetChild(0);
  CSymbol r = c;
  if (c.IsValid()) r.SetParent(s);
  EXPR_OperatorResult() = r;
  return 0;
}

int CExprToken::EvalIndex() {
  CSymbol& L = EXPR_LeftOperand();
  CSymbol& R = EXPR_RightOperand();
  if (!CheckLeftOperand(Id)) return EXPR_OP_BAD_TYPE;
  if (!CheckRightOperand(Id, R)) return EXPR_OP_BAD_TYPE;
  ReadOperandValue(R, 1);
  bool Ok = false;
  const U64 n = R.GetValueUnsigned(&Ok, false);
  if (!Ok) return FaultIndex = 1, EXPR_OP_BAD_VALUE;
  if (_IsPointerTag(L)) {
    READ_IF_NEEDED(L, 0);
    // A null pointer is refused here, before an element address is formed from it.
    if (L.GetValueUnsigned(&Ok, false) == 0 || !Ok) return FaultIndex = 0, EXPR_OP_BAD_VALUE;
  }
  // C indexes a multi-dimensional array row by row.
  if (L.TypeTag == CTYPE_TAG_ARRAY && L.TypeInfo.ArrayInfo.NumDims > 1) {
    EXPR_OperatorResult() = _SubArray(L, n);
    return EXPR_OperatorResult().IsValid() ? 0 : (FaultIndex = 1, EXPR_OP_BAD_VALUE);
  }
  // The old child fits only when the index is unchanged: when i goes from 2 to 3, a[i] needs
  // another child, but with i still 2 the earlier one is just hung under the current operand.
  if (EXPR_OperatorResult().IsValid() && EXPR_OperatorResult().Index == static_cast<I32>(n) && _ReuseResult(L)) return 0;
  if (!_TakeChild(L, static_cast<I32>(n))) return FaultIndex = 1, EXPR_OP_BAD_VALUE;
  return 0;
}

int CExprToken::EvalArrow() {
  CSymbol& L = EXPR_LeftOperand();
  CSymbol& R = EXPR_RightOperand();
  if (!CheckLeftOperand(Id)) return EXPR_OP_BAD_TYPE;
  if (!CheckRightOperand(Id, R)) return EXPR_OP_BAD_TYPE;
  // A failed read does not end the operator. The bytes are dropped and the member is still looked
  // up through the type.
  if (_IsPointerTag(L) && !L.HoldsValue() && ReadOperandValue(L, 0) != 0) L.ValueBytes.clear();
  CSymbol& Target = const_cast<CSymbol&>(L.GetChild(0));
  if (!Target.IsValid()) {
    EXPR_OperatorResult() = CSymbol();
    return FaultIndex = 1, EXPR_OP_BAD_VALUE;
  }
  // Builds the chain member, object, pointer: the member's place follows from the object's, and
  // the object's from the pointer's value. T is a copy, so the pointer's own child is not changed.
  CSymbol T = Target;
  T.SetParent(L);
  const CSymbol& m = T.FindMember(R.GetName());
  if (!m.IsValid()) {
    EXPR_OperatorResult() = CSymbol();
    return FaultIndex = 1, EXPR_OP_BAD_VALUE;
  }
  CSymbol r = m;
  r.SetParent(T);
  EXPR_OperatorResult() = r;
  return 0;
}

int CExprToken::EvalDot() {
  CSymbol& L = EXPR_LeftOperand();
  CSymbol& R = EXPR_RightOperand();
  if (!CheckLeftOperand(Id)) return EXPR_OP_BAD_TYPE;
  if (!CheckRightOperand(Id, R)) return EXPR_OP_BAD_TYPE;
  if (L.TypeTag == CTYPE_TAG_REFERENCE) {
    // A reference holds the address of its object, so its value is fetched as a pointer's would
    // be. Id remains that of the dot, so the operand checks in EvalArrow run for the dot as well.
    if (!L.HoldsValue() && ReadOperandValue(L, 0) != 0) L.ValueBytes.clear();
    // The members are those of the object referred to, reached as "->" reaches them.
    return EvalArrow();
  }
  const CSymbol& m = L.FindMember(R.GetName());
  if (!m.IsValid()) {
    EXPR_OperatorResult() = CSymbol();
    return FaultIndex = 1, EXPR_OP_BAD_VALUE;
  }
  CSymbol r = m;
  // A member of a member keeps its own parent chain: set the direct parent.
  if (m.GetParent() == &L) {
    r.SetParent(L);
  } else if (const CSymbol* p = m.GetParent()) {
    // The member sits inside an inner member. A copy of that inner one is hung under L and m under
    // the copy, so both offsets count: 8 for the inner member and 4 within it make 12.
    CSymbol Par = *p;
    Par.SetParent(L);
    r.SetParent(Par);
  }
  EXPR_OperatorResult() = r;
  return 0;
}

int CExprToken::EvalPointerAdd() {
  CSymbol& L = EXPR_LeftOperand();
  CSymbol& R = EXPR_RightOperand();
  // The checks name OP_ADD instead of using Id, so they are those of an addition whatever operator
  // the token holds.
  if (!CheckLeftOperand(OP_ADD)) return EXPR_OP_BAD_TYPE;
  if (!CheckRightOperand(OP_ADD, R)) return EXPR_OP_BAD_TYPE;
  const bool IsArray = L.TypeTag == CTYPE_TAG_ARRAY;
  if (!IsArray) READ_IF_NEEDED(L, 0);
  READ_IF_NEEDED(R, 1);
  bool Ok = false;
  // An array contributes its address, a pointer its value. Read as signed, the "no address" mark
  // ~0ull becomes -1 and is refused by the test for a negative base.
  const I64 Base = IsArray ? static_cast<I64>(L.GetAddress()) : L.GetValueSigned(&Ok);
  if ((!IsArray && !Ok) || Base < 0) return FaultIndex = 0, EXPR_OP_BAD_VALUE;
  const I64 Offset = R.GetValueSigned(&Ok);
  if (!Ok || Offset < 0) return FaultIndex = 1, EXPR_OP_BAD_VALUE;
  // C scales by the byte size of the object pointed to (of an element).
  U64 Scale = L.GetChild(0).ByteSize;
  if (Scale == 0) Scale = L.TypeInfo.GetElementType().GetSize();
  // Keeps the step from being zero when neither the target nor the element type has a size.
  if (Scale == 0) Scale = 1;  // void *: byte steps
  // For an int pointer at 0x1000 plus 3, the scale is 4 and the sum is 0x100C.
  const U64 Sum = static_cast<U64>(Base) + static_cast<U64>(Offset) * Scale;
  CSymbol r = L;
  // The sum stands on its own: the parent and children copied from L describe the old place.
  r.SetParent(CSymbol());
  r.Children.clear();
  // A pointer keeps the object it points to, moved along: its type as the pointer knew
  // it (a signed char stays signed, though the type's text says "char").
  if (!IsArray && L.Children.count(0) != 0) {
    CSymbol Target = *L.Children.at(0);
    // Located through the parent's value, the target follows the new address without further work.
    // Its old bytes are cleared below because they belong to the object before the move.
    Target.DataLoc = SYM_MakeLoc(SYM_LOC_PARENT_VALUE);
    Target.OwnedParent.reset();
    Target.pParent = nullptr;
    Target.Children.clear();
    Target.ValueBytes.clear();
    Target.StringBytes.clear();
    auto p = std::make_unique<CSymbol>(Target);
    p->pParent = &r;
    r.Children[0] = std::move(p);
  }
  r.SetName(QStringLiteral("(") + EXPR_OperandText(L) + QStringLiteral("+") + QString::number(Offset) + QStringLiteral(")"));
  // An array result is an object that begins at the sum in memory; a pointer result is the sum
  // itself.
  r.DataLoc = IsArray ? SYM_MakeLoc(SYM_LOC_MEMORY, Sum) : SYM_MakeLoc(SYM_LOC_VALUE, 0, Sum);
  if (IsArray) {
    r.ValueBytes = SYM_U64Bytes(Sum);
  } else {
    r.ValueBytes.clear();
    r.SetValueBytes(SYM_U64Bytes(Sum, static_cast<int>(r.ByteSize ? r.ByteSize : 8)));
  }
  // No longer the declared symbol, so code that asks the handle for a function or a local must not
  // find one.
  r.Handle = 0;
  EXPR_OperatorResult() = r;
  return 0;
}

int EXPR_GetCastDataLoc(ELF_SYM_LOC* pLoc) {
  CSymbol& T = EXPR_LeftOperand();
  CSymbol& V = EXPR_RightOperand();
  *pLoc = ELF_SYM_LOC{};
  // Between a pointer and an array, the one's value has to become the other's place, so the
  // operand's own address is no use. Otherwise an operand that has an address is simply viewed
  // there as the new type.
  const bool Cross = (T.TypeTag == CTYPE_TAG_POINTER && V.TypeTag == CTYPE_TAG_ARRAY) ||
                     (T.TypeTag == CTYPE_TAG_ARRAY && V.TypeTag == CTYPE_TAG_POINTER);
  if (!Cross) {
    const U64 a = V.GetAddress();
    if (a != ~0ull) {
      *pLoc = SYM_MakeLoc(SYM_LOC_MEMORY, a);
      return 0;
    }
  }
  bool Ok = false;
  // Reached for a pointer and array pair, or for an operand without an address. For an array type
  // the value becomes a memory address: a pointer holding 0x2000 gives an array at 0x2000.
  U64 v = V.GetValueUnsigned(&Ok, false);
  if (!Ok) {
    V.ReadValueFromTarget(V.GetAddress(), V.ByteSize, 8, EXPR_ITEM());
    v = V.GetValueUnsigned(&Ok, false);
  }
  if (!Ok) return -1;
  *pLoc = T.TypeTag == CTYPE_TAG_ARRAY ? SYM_MakeLoc(SYM_LOC_MEMORY, v) : SYM_MakeLoc(SYM_LOC_VALUE, 0, v);
  return 0;
}

int CExprToken::EvalCast() {
  CSymbol& T = EXPR_LeftOperand();
  CSymbol& V = EXPR_RightOperand();
  if (!CheckLeftOperand(Id)) return EXPR_OP_BAD_TYPE;
  if (!CheckRightOperand(Id, V)) return EXPR_OP_BAD_TYPE;
  // Numbers are converted and everything else is reinterpreted in place. Through the second path,
  // a cast of the integer 1 to float would show the bit pattern 1 and not 1.0.
  if (_IsNumberType(T) && (_IsNumberType(V) || V.TypeTag == CTYPE_TAG_POINTER)) return EvalValueCast();
  ELF_SYM_LOC Loc{};
  if (EXPR_GetCastDataLoc(&Loc) != 0) return FaultIndex = 1, EXPR_OP_BAD_VALUE;
  CSymbol r = T;
  r.SetName(QStringLiteral("(") + T.GetTypeName() + QStringLiteral(")") + V.GetName());
  r.DataLoc = Loc;
  r.Handle = 0;
  // The bytes and children came from the type operand; the result takes its value from the new
  // location.
  r.ValueBytes.clear();
  r.Children.clear();
  EXPR_OperatorResult() = r;
  return 0;
}

// A cast between numbers converts the value as C does (widening, narrowing,
// sign extension, integer and floating point); it never reads more or less
// of the object than its own size.
int CExprToken::EvalValueCast() {
  CSymbol& T = EXPR_LeftOperand();
  CSymbol& V = EXPR_RightOperand();
  READ_IF_NEEDED(V, 1);
  bool Ok = false;
  const bool FromFloat = _IsFloatType(V);
  const double d = FromFloat ? V.GetValueDouble(&Ok) : 0.0;
  // A bit field extracts (and sign-extends) its bits; a whole object takes
  // the sign of its type.
  const U64 Raw = FromFloat ? 0 : V.BitSize != 0 ? V.GetValueUnsigned(&Ok, true) : static_cast<U64>(V.GetValueSigned(&Ok));
  if (!Ok) return FaultIndex = 1, EXPR_OP_BAD_VALUE;
  // A pointer counts as unsigned, whatever the sign of its base type.
  const bool FromSigned = V.TypeInfo.IsSigned != 0 && V.TypeInfo.Declarators.isEmpty();
  const U64 Size = T.TypeInfo.GetSize();
  // The result must fit in the 64 bits of Bits, and the mask below needs a size of at least one
  // byte.
  if (Size == 0 || Size > 8) return FaultIndex = 0, EXPR_OP_BAD_TYPE;
  U64 Bits = 0;
  if (_IsFloatType(T)) {
    // The sign matters here: all bits set is -1.0 from a signed source and about 1.8e19 from an
    // unsigned one.
    const double v = FromFloat ? d : FromSigned ? static_cast<double>(static_cast<I64>(Raw)) : static_cast<double>(Raw);
    if (Size == 4) {
      const float f = static_cast<float>(v);
      U32 w = 0;
      std::memcpy(&w, &f, 4);
      Bits = w;
    } else {
      std::memcpy(&Bits, &v, 8);
    }
  } else if (T.TypeInfo.BaseCode == CTYPE_BOOL) {
    // Any non-zero value is true. Cutting to one byte instead would turn 256 into false, and
    // cutting to an integer would do the same to 0.5.
    Bits = FromFloat ? d != 0.0 : Raw != 0;
  } else if (FromFloat) {
    Bits = T.TypeInfo.IsSigned ? static_cast<U64>(static_cast<I64>(d)) : static_cast<U64>(d);
  } else {
    Bits = Raw;
  }
  // Narrowing keeps the low bytes: 300 cast to one byte is 300 & 0xFF = 44. Eight bytes are left
  // out because a shift by 64 is undefined.
  if (Size < 8) Bits &= (1ull << (8 * Size)) - 1;
  CSymbol r = T;
  r.SetName(QStringLiteral("(") + T.GetTypeName() + QStringLiteral(")") + V.GetName());
  r.DataLoc = SYM_MakeLoc(SYM_LOC_VALUE, 0, Bits);
  r.Handle = 0;
  // A bit field's position in the type operand must not be applied to the converted value.
  r.BitSize = 0;
  r.BitOffset = 0;
  r.ByteSize = Size;
  r.ValueBytes.clear();
  r.Children.clear();
  r.SetValueBytes(SYM_U64Bytes(Bits, static_cast<int>(Size)));
  EXPR_OperatorResult() = r;
  return 0;
}

QString EXPR_GetScopeName(ELF_SYM_HANDLE Scope) {
  if (!Scope) return QString();
  // The path is cut off, so the name compares equal to a file scope written as "file.c".
  if (ELFWRAP_GetSymTag(Scope) == TAG_COMPILE_UNIT) return FILE_GetFileName(ELFWRAP_GetSymName(Scope, 0));
  return ELFWRAP_GetSymName(Scope, 1);
}

ELF_SYM_HANDLE EXPR_FindScopeHandle() {
  const CSymbol& L = EXPR_LeftOperand();
  // The mark 1 is set by EvalScope on its result. In A::B::c the left side A::B is thus already
  // settled, and looking up B by name alone could find a different one.
  if (L.GetUserData().toInt() == 1) return L.Handle;
  const ELF_SYM_LIST c = ELFWRAP_FindSymsByName(L.GetName(), true, false, true, false, true);
  if (c.isEmpty()) return L.Handle;
  if (c.size() == 1) return c.first();
  const ELF_SYM_LIST k = ELFWRAP_FilterSymsByTag(c, 6, EXPR_ScopeTags);
  if (k.isEmpty()) return L.Handle;
  // Starts from the last candidate and lets only those of the same tag compete. The one with the
  // fewest enclosing scopes wins, and on a tie the later one stays because the comparison is
  // strict.
  ELF_SYM_HANDLE Best = k.last();
  const U32 Tag = ELFWRAP_GetSymTag(Best);
  auto Count = [](ELF_SYM_HANDLE h) {
    return ELFWRAP_FilterSymsByTag(ELFWRAP_GetEnclosingScopes(h), 6, EXPR_ScopeTags).size();
  };
  qsizetype BestCount = Count(Best);
  for (qsizetype i = k.size() - 2; i >= 0; --i) {
    if (ELFWRAP_GetSymTag(k[i]) == Tag && Count(k[i]) < BestCount) {
      Best = k[i];
      BestCount = Count(k[i]);
    }
  }
  return Best;
}

int CExprToken::EvalScope() {
  CSymbol& L = EXPR_LeftOperand();
  CSymbol& R = EXPR_RightOperand();
  if (!CheckLeftOperand(Id)) return EXPR_OP_BAD_TYPE;
  if (!CheckRightOperand(Id, R)) return EXPR_OP_BAD_TYPE;
  const ELF_SYM_HANDLE Scope = EXPR_FindScopeHandle();
  // Without a symbol for the scope, the left text is used as written, which lets a file name that
  // was not found as a symbol still serve.
  const QString sScope = Scope ? EXPR_GetScopeName(Scope) : L.GetName();
  const QString sRight = R.GetName();
  // The comparison uses full names, so Outer and f look for exactly Outer::f and do not match
  // Outer::Inner::f.
  const QString sWanted = sScope.isEmpty() ? sRight : sScope + QStringLiteral("::") + sRight;
  // A file scope ("file.c::name") matches the symbols defined in that file.
  const bool IsFile = sScope.contains(QLatin1Char('.')) &&
                      (!Scope || ELFWRAP_GetSymTag(Scope) == TAG_COMPILE_UNIT || Scope == L.Handle);
  CSymbol r;
  for (ELF_SYM_HANDLE h : ELFWRAP_FindSymsByName(sRight, true, true, true, true, true)) {
    const bool Match = ELFWRAP_GetSymName(h, 1) == sWanted ||
                       (IsFile && FILE_GetFileName(ELFWRAP_GetSymSrcFileName(h)) == sScope);
    if (Match) {
      // The first match ends the search, so the order of the lookup decides between equal names.
      r = CSymbol(h, ~0ull, -1, nullptr);
      break;
    }
  }
  r.SetUserData(QVariant(1));
  EXPR_OperatorResult() = r;
  return 0;
}
