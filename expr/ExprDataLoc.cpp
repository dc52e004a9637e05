// Data locations from a text: what Show.Memory, Show.Data, Show.Disassembly
// and the memory window's go-to field make of the place a user names.

#include <QRegularExpression>

#include "base/NumberParse.h"
#include "debuginfo/DataLocations.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "expr/CTypeDesc.h"
#include "expr/ExprEval.h"
#include "expr/UnwindHost.h"
#include "expr/UnwindRegTable.h"

namespace {

// True when a bound of an address range names a program symbol: then the
// text is an expression such as a-1 or cafe-2, not a range.
bool _BoundNamesSymbol(const QString& sText) {
  static const QRegularExpression s_Ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  for (const QString& Part : sText.split(QRegularExpression(QStringLiteral("[,-]")))) {
    const QString t = Part.trimmed();
    if (s_Ident.match(t).hasMatch() && !ELFWRAP_FindSymsByName(t, true, true, false, true, false).isEmpty()) {
      return true;
    }
  }
  return false;
}

U32 _AddrSize() {
  const CORE_STATIC_INFO& i = UNWIND_Target().GetStaticInfo();
  return i.AddrSize ? i.AddrSize : i.DefaultAddrSize;
}

}  // namespace

bool EXPR_ResolveDataLoc(const QString& sText, ELF_SYM_LOC* pLoc, U32* pSize) {
  *pLoc = ELF_SYM_LOC{};
  *pSize = 0;
  if (sText.isEmpty()) return false;
  U64 Start = 0, End = 0;
  if (TEXT_ParseAddressRange(sText, &Start, &End) && !_BoundNamesSymbol(sText)) {
    *pLoc = SYM_MakeLoc(SYM_LOC_MEMORY, Start);
    *pSize = static_cast<U32>(End - Start);
    return true;
  }
  const CSymbol r = EXPR_Evaluate(sText);
  const ELF_SYM_LOC L = r.GetDataLoc();
  if (r.Handle && L.NumPieces >= 1) {
    ELF_SYM_LOC Out = L;
    if (Out.Pieces[0].Kind == SYM_LOC_VALUE && ELF_SymLocIsValue(Out)) {
      Out.Pieces[0].Kind = SYM_LOC_MEMORY;
      Out.Pieces[0].Address = Out.Pieces[0].Value;
    }
    const bool IsReg = Out.Pieces[0].Kind == SYM_LOC_REGISTER || Out.Pieces[0].Kind == SYM_LOC_REGISTER_OFFSET ||
                       Out.Pieces[0].Kind == SYM_LOC_INDIRECT;
    if (IsReg) Out.Pieces[0].Reg = static_cast<U64>(static_cast<I64>(SYM_GetProbeRegIndex(Out.Pieces[0].Reg)));
    *pLoc = Out;
    *pSize = static_cast<U32>(r.ByteSize);
    return true;
  }
  // An expression without a symbol names a place when it is a memory location,
  // such as *(int*)0x100, or a pointer value, such as (MyStruct*)0x100: the
  // place it points to, with the size of what it points to.
  if (!r.Handle && L.NumPieces >= 1) {
    const CSymbol Target = r.TypeTag == CTYPE_TAG_POINTER ? EXPR_Evaluate(QStringLiteral("*(%1)").arg(sText)) : r;
    const ELF_SYM_LOC T = Target.GetDataLoc();
    if (T.NumPieces >= 1 && ELF_SymLocIsInMemory(T)) {
      *pLoc = T;
      *pSize = static_cast<U32>(Target.ByteSize ? Target.ByteSize : Target.TypeInfo.GetSize());
      return true;
    }
  }
  if (const auto pf = SYM_GetRegisterHooks().pfGetRegDataLoc) {
    const ELF_SYM_LOC R = pf(sText);
    if (R.NumPieces) {
      *pLoc = R;
      *pSize = static_cast<U32>(R.Pieces[0].Size);
      return true;
    }
  }
  bool Ok = false;
  const I64 v = TEXT_ParseInteger(sText, 16, &Ok);
  if (Ok) {
    *pLoc = SYM_MakeLoc(SYM_LOC_MEMORY, static_cast<U64>(v));
    return true;
  }
  U32 Status = SLS_OK;
  const CSrcLoc Src = CSrcLoc::ParseFileLineColumn(sText, &Status);
  if (Src.IsValid()) {
    ELFWRAP_LOCK();
    if (ELFWRAP_SrcLineHasCode(Src)) {
      const U64 a = ELFWRAP_GetSrcLocAddr(Src);
      if (a != ~0ull) {
        *pLoc = SYM_MakeLoc(SYM_LOC_MEMORY, a);
        *pSize = _AddrSize();
        return true;
      }
    }
  }
  return false;
}

bool EXPR_ResolveAddr(const QString& sText, U64* pAddress, U32* pSize) {
  ELF_SYM_LOC L{};
  if (!EXPR_ResolveDataLoc(sText, &L, pSize) || L.NumPieces == 0) return false;
  const ELF_SYM_LOC_PIECE& p = L.Pieces[0];
  if (ELF_SymLocIsInMemory(L)) {
    *pAddress = p.Address;
    return true;
  }
  const bool RegKind = p.Kind == SYM_LOC_REGISTER || p.Kind == SYM_LOC_REGISTER_OFFSET;
  if (!RegKind || (L.NumPieces > 1 && ELF_SymLocIsMixed(L))) return false;
  if (CORE_GetRegTableColumns() == 0 || CORE_GetRegTableRegs() == 0 || CORE_AllocRegTableCell(0, 0) != 0) return false;
  CORE_REG_SET* pCell = CORE_GetRegTableCell(0, 0);
  if (!pCell || !pCell->paValues || !pCell->paStates) return false;
  // The cells keep registers under their debug-information numbers; the
  // location names the probe's register index.
  for (U32 r = 0; r < pCell->NumRegs; ++r) {
    if (static_cast<U64>(static_cast<I64>(SYM_GetProbeRegIndex(r))) != p.Reg) continue;
    if (pCell->paStates[r] != VS_KNOWN) return false;
    const U32 Width = pCell->ValueSize >= 8 ? 8 : pCell->ValueSize;
    U64 v = pCell->paValues[r];
    if (Width < 8) v &= (1ull << (8 * Width)) - 1;
    *pAddress = v + (p.Kind == SYM_LOC_REGISTER_OFFSET ? static_cast<U64>(p.Offset) : 0);
    return true;
  }
  return false;
}
