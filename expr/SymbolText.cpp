// The value side of the value object: stored bytes, synchronous target
// reads, numeric reads and the texts of the data windows.

#include <QStringDecoder>

#include <cstring>

#include "base/NumberFormat.h"
#include "base/SysVars.h"
#include "base/TextUtils.h"
#include "debuginfo/DataLocations.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolScopes.h"
#include "expr/Symbol.h"
#include "expr/UnwindHost.h"

namespace {

bool _Pref(int Index) { return SYSVAR_GetValue(&SysVarTable[Index]) != 0; }

// Reads at most n bytes and stops early at the end of a shorter array, whose missing high bytes
// count as zero: 34 12 gives 0x1234.
U64 _LoadLE(const QByteArray& b, int n) {
  U64 v = 0;
  for (int i = 0; i < n && i < b.size(); ++i) v |= static_cast<U64>(static_cast<U8>(b[i])) << (8 * i);
  return v;
}

QString _RegName(U64 Reg) {
  const SYM_REGISTER_HOOKS& h = SYM_GetRegisterHooks();
  if (!h.pfGetRegNames) return QString();
  const QStringList l = h.pfGetRegNames(SYM_GetProbeRegIndex(Reg));
  return l.isEmpty() ? QString() : l.first();
}

QString _SignedHex(I64 Offset) {
  // Negating as unsigned stays defined even for the most negative offset; -16 becomes the text
  // "-10".
  const U64 Mag = Offset < 0 ? static_cast<U64>(0) - static_cast<U64>(Offset) : static_cast<U64>(Offset);
  return (Offset < 0 ? QStringLiteral("-") : QStringLiteral("+")) + QString::number(Mag, 16);
}

QString _AddrText(U64 Address, bool Group) {
  if (Address == ~0ull) return QString();
  // Two hex digits per address byte, so a 4-byte address is padded to 8; the default size steps in
  // while the core's address size is 0.
  const int Digits = 2 * static_cast<int>(UNWIND_Target().GetStaticInfo().AddrSize ? UNWIND_Target().GetStaticInfo().AddrSize
                                                                                    : UNWIND_Target().GetStaticInfo().DefaultAddrSize);
  return TEXT_FormatHex(Address, Digits, false, Group);
}

}  // namespace

// Returns whether the stored bytes changed. Structs, unions and arrays take bytes of any length;
// other types refuse more than 8 and keep their old value.
bool CSymbol::SetValueBytes(const QByteArray& In) {
  if (TypeTag == CTYPE_TAG_STRUCT || TypeTag == CTYPE_TAG_UNION || TypeTag == CTYPE_TAG_ARRAY) {
    const bool Changed = In != ValueBytes;
    ValueBytes = In;
    ValueBytes.detach();
    return Changed;
  }
  if (In.size() > 8) return false;
  QByteArray B = In;
  // Pads with zeros or cuts to the object's size: with ByteSize 4, the single byte 05 becomes 05
  // 00 00 00. Empty input stays empty, which is how ClearValues removes a value.
  if (!B.isEmpty() && static_cast<U64>(B.size()) != ByteSize) B.resize(static_cast<qsizetype>(ByteSize), '\0');
  const bool Changed = B != ValueBytes;
  ValueBytes = B;
  ValueBytes.detach();
  // The string was read for the old value, such as a pointer's former target. A caller must
  // therefore set the value first and the string after it.
  if (Changed) StringBytes.clear();
  return Changed;
}

bool CSymbol::SetStringBytes(const QByteArray& B) {
  if (B.isEmpty()) {
    StringBytes.clear();
    return true;
  }
  // Without a terminating zero the string may go on past what was read, unless what was
  // read is the whole array.
  StringBytes = MakeStringText(B, TypeTag == CTYPE_TAG_ARRAY && static_cast<U64>(B.size()) >= ByteSize);
  return true;
}

QByteArray CSymbol::MakeStringText(const QByteArray& B, bool IsWhole) const {
  const U64 W = TypeInfo.GetBaseSize();
  const bool IsCut = !IsWhole && !B.contains('\0');
  QString s;
  if (W == 1) {
    // Only the bytes before the first zero belong to the string; without a zero all of them are
    // taken.
    const qsizetype z = B.indexOf('\0');
    s = TEXT_EscapeUtf8Bytes(z < 0 ? B : B.left(z), IsCut);
  } else if (W == 2) {
    s = TEXT_EscapeControlChars(QString::fromUtf16(reinterpret_cast<const char16_t*>(B.constData()), B.size() / 2));
  } else {
    s = TEXT_EscapeControlChars(QString::fromUcs4(reinterpret_cast<const char32_t*>(B.constData()), B.size() / 4));
  }
  // An empty string is kept as one zero byte, because empty StringBytes means that no string was
  // read.
  if (s.isEmpty()) return QByteArray(1, '\0');
  if (IsCut) s += QStringLiteral("...");
  return s.toUtf8();
}

QByteArray CSymbol::GetShownString() const {
  if (!StringBytes.isEmpty() || ConstBytes.isEmpty()) return StringBytes;
  // A constant holds the whole object: of a scalar, the bytes of its size (the rest
  // extends the constant's sign).
  const bool IsArray = TypeTag == CTYPE_TAG_ARRAY;
  // Passing true keeps the trailing dots away: a constant is complete even without a terminating
  // zero.
  return MakeStringText(IsArray || ByteSize == 0 ? ConstBytes : ConstBytes.left(static_cast<qsizetype>(ByteSize)), true);
}

// Recurses only into children that were already made. ConstBytes stay, so CurrentBytes falls back
// to them after clearing.
void CSymbol::ClearValues() {
  SetValueBytes(QByteArray());
  SetStringBytes(QByteArray());
  for (auto& c : Children) c.second->ClearValues();
}

// Reads S bytes at address A into the stored value, from the image if there is one, else from the
// device; Z is the buffer size, 0 for no limit. Returns 0 on success, -1 for more than 8 bytes, -2
// without a direct location, -4 when the bytes cannot be had and -5 when the buffer is smaller
// than the value.
int CSymbol::ReadValueFromTarget(U64 A, U64 S, U64 Z, const EXPR_ITEM& I) {
  const U64 N = Z == 0 ? S : std::min(S, Z);
  if (N > 8) return -1;
  // A value that the frame computes (an address under DW_OP_stack_value) is no place to
  // read, as a constant is not.
  const ELF_SYM_LOC V = DataLoc.NumPieces && DataLoc.Pieces[0].Kind == SYM_LOC_VALUE ? DataLoc : GetDataLoc();
  if (V.NumPieces && V.Pieces[0].Kind == SYM_LOC_VALUE && !ELF_SymLocIsMixed(V)) {
    SetValueBytes(SYM_U64Bytes(V.Pieces[0].Value, static_cast<int>(N)));
    return 0;
  }
  // A differing length replaces the stored bytes with zeros before the read, so a failure below
  // does not leave bytes of the wrong size. If the length already fits, a failure leaves the old
  // bytes in place.
  if (static_cast<U64>(CurrentBytes().size()) != N) SetValueBytes(QByteArray(static_cast<qsizetype>(N), '\0'));
  // Nothing is read from the target for an array: its numeric value is its address, which
  // GetValueUnsigned takes from GetAddress.
  if (TypeTag == CTYPE_TAG_ARRAY) {
    if (ValueBytes.isEmpty()) SetValueBytes(SYM_U64Bytes(GetAddress()));
    return 0;
  }
  // A partial value is not read: S = 4 with Z = 2 ends here with -5.
  if (Z != 0 && Z < S) return -5;
  // Without an address or an image, the value comes synchronously from the location, which may
  // also be a register.
  if (A == ~0ull || I.IsEmpty()) {
    const ELF_SYM_LOC L = GetDataLoc();
    if (L.NumPieces == 0 || !ELF_SymLocIsDirect(L)) return -2;
    U64 v = 0;
    if (N == 0 || UNWIND_Target().ReadSymData(L, static_cast<U32>(N), &v) != 0) return -4;
    SetValueBytes(SYM_U64Bytes(v, static_cast<int>(N)));
    return 0;
  }
  if (!I.pData || I.NumBytes == 0) return -4;
  const U64 M = std::min(S, I.NumBytes);
  U64 Before = 0;
  // The image holds its ranges back to back, and Before counts the bytes of the ranges already
  // passed. With ranges 0x100 and 0x200 of 0x10 bytes each, address 0x204 lies at position 4 +
  // 0x10 = 0x14.
  for (const CAddrRange& r : I.Ranges) {
    // A range whose end would wrap past the top of the address space is clamped to all ones.
    const U64 End = (r.Start + r.Size < r.Start) ? ~0ull : r.Start + r.Size;
    // One range must hold the whole value; a value that straddles two ranges is not found. The
    // last test rejects an address whose end wraps around.
    if (r.Start <= A && A + M <= End && A + M >= A) {
      const U64 Pos = (A - r.Start) + Before;
      // The image may hold fewer bytes than its ranges span, so the position is checked before the
      // copy reads past its end.
      if (M < N || Pos + N > I.NumBytes) return -4;
      SetValueBytes(QByteArray(reinterpret_cast<const char*>(I.pData + Pos), static_cast<qsizetype>(N)));
      return 0;
    }
    Before += r.Size;
  }
  return -4;
}

// Looks at the stored DataLoc and not at the one GetDataLoc returns, so a value computed by the
// frame does not count as a constant here.
bool CSymbol::HasConstValue() const {
  if (DataLoc.NumPieces && DataLoc.Pieces[0].Kind == SYM_LOC_VALUE && !ELF_SymLocIsMixed(DataLoc)) return true;
  return !ConstBytes.isEmpty();
}

bool CSymbol::HasValue() const {
  if (GetDataLoc().NumPieces == 0 && SymTag != 0x27 && !HasConstValue()) return false;
  // An array has a value to show only through its string or constant bytes, whatever its size.
  if (TypeTag == CTYPE_TAG_ARRAY) return !(StringBytes.isEmpty() ? ConstBytes : StringBytes).isEmpty();
  if (ByteSize == 0 || ByteSize > 8 || static_cast<U64>(CurrentBytes().size()) < ByteSize) return false;
  return TypeTag != CTYPE_TAG_STRUCT && TypeTag != CTYPE_TAG_UNION && TypeTag != CTYPE_TAG_CLASS && TypeTag != 0x2e;
}

// Yields 0 with *pOk false when the bytes are too few or the size is not 1, 2, 4 or 8; pOk may be
// null. Extract selects the bit field out of its storage unit.
U64 CSymbol::GetValueUnsigned(bool* pOk, bool Extract) const {
  bool Dummy = false;
  bool& Ok = pOk ? *pOk : Dummy;
  Ok = false;
  if (TypeTag == CTYPE_TAG_ARRAY) {
    Ok = true;
    return GetAddress();
  }
  const QByteArray& b = CurrentBytes();
  if (static_cast<U64>(b.size()) < ByteSize) return 0;
  U64 v = 0;
  if (ByteSize == 1) {
    v = static_cast<U8>(b[0]);
    // A plain bool reads as 0 or 1 whatever its byte holds, so 0x05 gives 1. Bit fields are left
    // alone because their neighbours share the byte.
    if (TypeInfo.BaseCode == CTYPE_BOOL && TypeInfo.Declarators.isEmpty() && BitSize == 0) v = v != 0;
  } else if (ByteSize == 2 || ByteSize == 4 || ByteSize == 8) {
    v = _LoadLE(b, static_cast<int>(ByteSize));
  } else {
    return 0;
  }
  Ok = true;
  if (Extract && BitSize != 0 && v != 0) {
    v >>= (BitOffset % 64);
    v &= (1ull << (BitSize % 64)) - 1;
    // A signed bit field keeps its sign.
    if (TypeInfo.IsSigned && TypeInfo.Declarators.isEmpty() && BitSize < 64 && (v >> (BitSize - 1)) & 1) {
      // Fills the bits above the field with ones. For BitOffset 2 and BitSize 3, the unit 0x14
      // shifts to 5 (binary 101); its top bit is set, so a signed field gives -3.
      v |= ~((1ull << BitSize) - 1);
    }
  }
  return v;
}

// Extends the sign by size, so the byte 0xFF gives -1 if signed and 255 if not. Types with
// declarators, such as pointers, stay unsigned. Bit fields are not extracted: the result covers
// the whole storage unit.
I64 CSymbol::GetValueSigned(bool* pOk) const {
  bool Ok = false;
  U64 v = GetValueUnsigned(&Ok, false);
  if (pOk) *pOk = Ok;
  if (!Ok || TypeTag == CTYPE_TAG_ARRAY) return static_cast<I64>(v);
  const bool Signed = TypeInfo.IsSigned != 0 && TypeInfo.Declarators.isEmpty();
  if (ByteSize == 1 && Signed && TypeInfo.BaseCode != CTYPE_BOOL) return static_cast<I8>(v);
  if (ByteSize == 2 && Signed) return static_cast<I16>(v);
  if (ByteSize == 4 && Signed) return static_cast<I32>(v);
  return static_cast<I64>(v);
}

// Goes by size alone and reinterprets the bits without converting: 00 00 80 3F gives 1.0 even for
// an integer type. Callers must know that the type is floating point.
double CSymbol::GetValueDouble(bool* pOk) const {
  bool Dummy = false;
  bool& Ok = pOk ? *pOk : Dummy;
  Ok = false;
  if (TypeTag == CTYPE_TAG_ARRAY) {
    Ok = true;
    return static_cast<double>(GetAddress());
  }
  const QByteArray& b = CurrentBytes();
  if (static_cast<I32>(b.size()) < static_cast<I32>(ByteSize)) return 0;
  if (ByteSize >= 8) {
    double d;
    std::memcpy(&d, b.constData(), 8);
    Ok = true;
    return d;
  }
  if (ByteSize >= 4) {
    float f;
    std::memcpy(&f, b.constData(), 4);
    Ok = true;
    return f;
  }
  return 0;
}

// Pointers and one-dimensional arrays share one preference per character width, while plain values
// have another; deeper types are not shown as strings.
bool CSymbol::IsShownAsString() const {
  const int n = static_cast<int>(TypeInfo.Declarators.size());
  const bool P = TypeInfo.IsSinglePointer();
  const bool A = n == 1 && TypeInfo.Declarators.first() == QLatin1String("[");
  const bool V = TypeInfo.BaseCode != 0 && n == 0;
  switch (TypeInfo.BaseCode) {
    case CTYPE_CHAR:
    case CTYPE_UCHAR: return (P || A) ? _Pref(PREF_SHOW_CHAR_PTR_TEXT) : (V && _Pref(PREF_SHOW_CHAR_TEXT));
    case CTYPE_SHORT:
    case CTYPE_USHORT: return (P || A) ? _Pref(PREF_SHOW_SHORT_PTR_TEXT) : (V && _Pref(PREF_SHOW_SHORT_TEXT));
    case CTYPE_INT:
    case CTYPE_UINT: return (P || A) ? _Pref(PREF_SHOW_INT_PTR_TEXT) : (V && _Pref(PREF_SHOW_INT_TEXT));
    default: return false;
  }
}

// The type text names "signed char" as "char", whose sign is the core's.
bool CSymbol::IsSignedCharOnUnsignedCore(int DisplayFormat) const {
  if (DisplayFormat != DISPLAY_FORMAT_DEC && DisplayFormat != DISPLAY_FORMAT_DEFAULT) return false;
  if (TypeInfo.GetValueKind() != CTYPE_CHAR || !TypeInfo.IsSigned || ByteSize != 1) return false;
  // Compares with the sign of plain char for this file class. Where that is unsigned, the byte
  // 0xFF would otherwise read 255 and not -1.
  return TEXT_GetBaseTypeInfo(static_cast<int>(FileClass), CTYPE_CHAR).IsSigned == 0;
}

// Builds the text from the extracted value in format D; Q adds the string or character behind the
// number for types that IsShownAsString accepts.
QString CSymbol::GetValueText(int D, bool Q) const {
  if (!HasValue()) return IsOptimizedOut() ? QStringLiteral("<optimized out>") : QString();
  const int K = TypeInfo.GetValueKind();
  const bool HasString = !StringBytes.isEmpty() || !ConstBytes.isEmpty();
  // Conversion stops at the first zero byte, so the single zero that marks an empty string comes
  // out as empty quotes.
  const auto QuotedString = [this] { return TEXT_Quote(QString::fromUtf8(GetShownString().constData())); };
  if (TypeTag == CTYPE_TAG_ARRAY) {
    return (HasString && IsShownAsString()) ? QuotedString() : QString();
  }
  bool Ok = false;
  const U64 V = GetValueUnsigned(&Ok, true);
  if (!Ok) return QString();
  QString T;
  if (D == DISPLAY_FORMAT_CHAR) {
    if (HasString) return QuotedString();
    T = TEXT_FormatTypedValue(&V, static_cast<int>(FileClass), K, 8, 3, false, true);
  } else {
    T = IsSignedCharOnUnsignedCore(D) ? QString::number(static_cast<I8>(V))
                                      : TEXT_FormatTypedValue(&V, static_cast<int>(FileClass), K, D, 0, true, true);
    if (IsShownAsString() && Q) {
      if (HasString) {
        T += QLatin1Char(' ') + QuotedString();
      } else {
        T += QStringLiteral(" (") + TEXT_FormatTypedValue(&V, static_cast<int>(FileClass), K, 8, 3, false, true) +
             QLatin1Char(')');
      }
    }
  }
  // Looked up after bit-field extraction, so an enumeration stored in a bit field finds its name
  // too; the name goes before the number.
  auto it = Enumerators.find(static_cast<I64>(V));
  if (it != Enumerators.end()) T = it->second + QLatin1Char(' ') + TEXT_Parenthesize(T);
  return T;
}

// The order of the tests matters: a constant without a location is reported before an
// optimized-out local, and only then does a missing location mean null or out of scope. Only the
// first piece of a location is described.
QString CSymbol::GetLocationText(bool G) const {
  const ELF_SYM_LOC L = GetDataLoc();
  if (!ConstBytes.isEmpty() && L.NumPieces == 0) return QStringLiteral("const");
  if (L.NumPieces == 0 && IsOptimizedOut()) return QStringLiteral("<optimized out>");
  if (L.NumPieces == 0) return IsUnderPointer() ? QStringLiteral("<null>") : QStringLiteral("<outofscope>");
  if (Handle && ELFWRAP_IsFunction(Handle)) return _AddrText(GetAddress(), G);
  const ELF_SYM_LOC_PIECE& p = L.Pieces[0];
  switch (p.Kind) {
    case 1:
    case 7:
    case 8:
    case 9: return QStringLiteral("const");
    case 2:
    case 3: return _AddrText(p.Address, G);
    case 4: return _RegName(p.Reg);
    case 5: return _RegName(p.Reg) + _SignedHex(p.Offset);
    // Brackets mark an indirect location, with the offset in hex outside them: offset 8 ends in
    // "]+8", whereas kind 5 shows the register name without brackets.
    case 6: return QStringLiteral("[") + _RegName(p.Reg) + QStringLiteral("]") + _SignedHex(p.Offset);
    default: return QStringLiteral("<outofscope>");
  }
}

// A bit field reports its width in bits, not the size of its storage unit.
QString CSymbol::GetSizeText(bool U) const {
  if (BitSize != 0) return QString::number(BitSize) + (U ? QStringLiteral(" Bit") : QString());
  return TEXT_FormatUInt64(ByteSize, true) + (U ? QStringLiteral(" Bytes") : QString());
}

QString CSymbol::GetTypeName() const {
  QString s = TypeInfo.GetText();
  if (BitSize != 0) s += TEXT_FormatBitRange(static_cast<int>(BitOffset), static_cast<int>(BitSize));
  return s;
}

QString CSymbol::GetScopeText() const { return Handle ? ELFWRAP_GetSymScope(Handle) : QString(); }

QString CSymbol::GetAccessText() const { return Handle ? ELFWRAP_AccessText(ELFWRAP_GetSymAccess(Handle)) : QString(); }

QString CSymbol::GetEnumeratorName(int Value) const {
  auto it = Enumerators.find(static_cast<I64>(Value));
  return it == Enumerators.end() ? QString() : it->second;
}

// The rows of the symbol's value tooltip, without the tooltip window itself (the windows
// show them): the title and the label and text of every row that has a text.
QString CSymbol::GetToolTipText(bool ShowScope, QStringList* pLabels, QStringList* pTexts) {
  const QString sExpression = GetExpression();
  // An expression of more than 40 characters gives way to the plain name as title.
  const QString sTitle = sExpression.size() <= 40 ? sExpression : GetName();
  // Skips a row without text in both lists, so labels and texts keep matching indexes. Either list
  // may be null.
  const auto Add = [&](const char* sLabel, const QString& sText) {
    if (sText.isEmpty()) return;
    if (pLabels != nullptr) pLabels->append(QString::fromLatin1(sLabel));
    if (pTexts != nullptr) pTexts->append(sText);
  };
  Add("Dec", GetValueText(10, false));
  Add("Hex", GetValueText(16, false));
  if (ByteSize == 1) Add("Character", TEXT_RemoveControlChars(GetValueText(8, true)));
  Add("Location", GetLocationText(true));
  Add("Size", GetSizeText(true));
  Add("Type", GetTypeName());
  if (ShowScope) Add("Scope", GetScopeText());
  return sTitle;
}
