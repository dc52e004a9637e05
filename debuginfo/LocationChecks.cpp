/*
 * Walks DWARF location expressions byte by byte, to tell whether they hold together or to decode
 * them into operations. _Operands turns an opcode into a short list of operand steps;
 * _StepOperands follows those steps only to move on, while _DecodeOperands follows them and stores
 * the values. The expression check and the decoder are loops over that pair, and the list check
 * walks the entries of a section and hands each expression it meets to the expression check.
 * Nothing is kept between calls: a position passed by pointer carries the progress.
 */
#include "debuginfo/LocationChecks.h"

#include "debuginfo/ElfFile.h"
#include "debuginfo/ElfReader.h"

#include <libdwarf/dwarf.h>

#include <cstdio>

namespace {

// Steps over one LEB128 number (signed or not) at *pPos, storing an unsigned
// one's value; false when it runs past Size or is longer than a 64-bit
// number needs.
bool _StepLeb(const U8* p, U64 Size, U64* pPos, U64* pValue = nullptr) {
  // Each byte gives 7 bits, lowest group first: 80 01 yields 0 | 1 << 7 = 128. The limit of 70
  // admits ten bytes, and of the tenth (Shift 63) only the lowest bit still fits into v. On
  // failure *pPos has moved already, so callers give up rather than resume.
  U64 v = 0;
  for (unsigned Shift = 0; *pPos < Size && Shift < 70; Shift += 7) {
    const U8 b = p[(*pPos)++];
    if (Shift < 64) v |= static_cast<U64>(b & 0x7F) << Shift;
    if (!(b & 0x80)) {
      if (pValue) *pValue = v;
      return true;
    }
  }
  return false;
}

// The operands of one operator, as a sequence of these steps.
enum OPERAND_STEP : U8 { OS_NONE, OS_FIXED, OS_LEB, OS_COUNTED_ULEB, OS_COUNTED_BYTE };

// Steps fill from the front and the first OS_NONE ends them. There is one Fixed size, so an
// operator can have at most one OS_FIXED step. A new kind of step needs a case in both
// _StepOperands and _DecodeOperands.
struct OPERANDS {
  bool Known = true;
  OPERAND_STEP Steps[3] = {OS_NONE, OS_NONE, OS_NONE};
  U8 Fixed = 0;  // the size of an OS_FIXED step
};

OPERANDS _Operands(U8 Op, const ELF_EXPR_FORMAT& Fmt) {
  OPERANDS r;
  auto Fixed = [&](U8 n) {
    r.Steps[0] = OS_FIXED;
    r.Fixed = n;
  };
  // These opcodes carry their number or register in the opcode itself, so no operand bytes follow.
  if ((Op >= DW_OP_lit0 && Op <= DW_OP_lit31) || (Op >= DW_OP_reg0 && Op <= DW_OP_reg31)) return r;
  if (Op >= DW_OP_breg0 && Op <= DW_OP_breg31) {
    r.Steps[0] = OS_LEB;
    return r;
  }
  switch (Op) {
    case DW_OP_deref: case DW_OP_dup: case DW_OP_drop: case DW_OP_over: case DW_OP_swap: case DW_OP_rot:
    case DW_OP_xderef: case DW_OP_abs: case DW_OP_and: case DW_OP_div: case DW_OP_minus: case DW_OP_mod:
    case DW_OP_mul: case DW_OP_neg: case DW_OP_not: case DW_OP_or: case DW_OP_plus: case DW_OP_shl:
    case DW_OP_shr: case DW_OP_shra: case DW_OP_xor: case DW_OP_eq: case DW_OP_ge: case DW_OP_gt:
    case DW_OP_le: case DW_OP_lt: case DW_OP_ne: case DW_OP_nop: case DW_OP_push_object_address:
    case DW_OP_form_tls_address: case DW_OP_call_frame_cfa: case DW_OP_stack_value:
    case DW_OP_GNU_push_tls_address: case DW_OP_GNU_uninit:
      break;
    case DW_OP_addr: Fixed(Fmt.AddrSize); break;
    case DW_OP_const1u: case DW_OP_const1s: case DW_OP_pick: case DW_OP_deref_size: case DW_OP_xderef_size:
      Fixed(1);
      break;
    case DW_OP_const2u: case DW_OP_const2s: case DW_OP_skip: case DW_OP_bra: case DW_OP_call2: Fixed(2); break;
    case DW_OP_const4u: case DW_OP_const4s: case DW_OP_call4: case DW_OP_GNU_parameter_ref: Fixed(4); break;
    case DW_OP_const8u: case DW_OP_const8s: Fixed(8); break;
    case DW_OP_call_ref: Fixed(Fmt.OffsetSize); break;
    case DW_OP_regx: case DW_OP_constu: case DW_OP_consts: case DW_OP_fbreg: case DW_OP_plus_uconst:
    case DW_OP_piece: case DW_OP_convert: case DW_OP_GNU_convert: case DW_OP_reinterpret:
    case DW_OP_GNU_reinterpret: case DW_OP_addrx: case DW_OP_GNU_addr_index: case DW_OP_constx:
    case DW_OP_GNU_const_index:
      r.Steps[0] = OS_LEB;
      break;
    case DW_OP_bregx: case DW_OP_bit_piece: case DW_OP_regval_type: case DW_OP_GNU_regval_type:
      r.Steps[0] = r.Steps[1] = OS_LEB;
      break;
    case DW_OP_deref_type: case DW_OP_GNU_deref_type: case DW_OP_xderef_type:
      Fixed(1);
      r.Steps[1] = OS_LEB;
      break;
    case DW_OP_implicit_pointer: case DW_OP_GNU_implicit_pointer:
      // The operand refers to an entry of the debug information, and DWARF 2 sized such references
      // like addresses; later versions size them like section offsets.
      Fixed(Fmt.Version == 2 ? Fmt.AddrSize : Fmt.OffsetSize);
      r.Steps[1] = OS_LEB;
      break;
    case DW_OP_implicit_value: case DW_OP_entry_value: case DW_OP_GNU_entry_value:
      // The expression inside an entry value is stepped over as a plain block, so its operators
      // are not looked up here.
      r.Steps[0] = OS_COUNTED_ULEB;
      break;
    case DW_OP_const_type: case DW_OP_GNU_const_type:
      r.Steps[0] = OS_LEB;
      // A type offset comes first, then one byte with the size of the constant, then that many
      // bytes.
      r.Steps[1] = OS_COUNTED_BYTE;
      break;
    default:
      // Including the GNU encoded address and variable value operators,
      // whose operands libdwarf sizes in its own ways: no location of ours
      // uses them.
      r.Known = false;
      break;
  }
  return r;
}

// Steps over the operands; false when they run past Len.
bool _StepOperands(const U8* p, U64 Len, const OPERANDS& Ops, U64* pPos) {
  for (OPERAND_STEP s : Ops.Steps) {
    U64 n = 0;
    switch (s) {
      case OS_NONE: return true;
      case OS_FIXED:
        // Comparing with the bytes left, instead of adding to the position, keeps a huge length
        // from wrapping around. It relies on *pPos never exceeding Len.
        if (Ops.Fixed > Len - *pPos) return false;
        *pPos += Ops.Fixed;
        break;
      case OS_LEB:
        if (!_StepLeb(p, Len, pPos)) return false;
        break;
      case OS_COUNTED_ULEB:
        if (!_StepLeb(p, Len, pPos, &n) || n > Len - *pPos) return false;
        *pPos += n;
        break;
      case OS_COUNTED_BYTE:
        if (*pPos >= Len) return false;
        n = p[(*pPos)++];
        if (n > Len - *pPos) return false;
        *pPos += n;
        break;
    }
  }
  return true;
}

// An N-byte number of the file's byte order.
U64 _ReadNumber(const U8* p, unsigned N, bool IsBigEndian) {
  U64 v = 0;
  // Byte i of the result has weight 8 * i bits, so big-endian input is read from its far end: 12
  // 34 gives 0x34 | 0x12 << 8 = 0x1234. N may be at most 8.
  for (unsigned i = 0; i < N; ++i) v |= U64(p[IsBigEndian ? N - 1 - i : i]) << (8 * i);
  return v;
}

std::string _Hex(U64 v) {
  char ac[24];
  std::snprintf(ac, sizeof(ac), "0x%llx", static_cast<unsigned long long>(v));
  return ac;
}

std::string _OpName(U8 Op) {
  char ac[8];
  std::snprintf(ac, sizeof(ac), "0x%02x", Op);
  return ac;
}

}  // namespace

// An empty expression passes. The reasons are worded to follow "has" in the warning of
// ELF_LocListFits, and their byte positions count from p. For 10 80, the LEB128 number after the
// operator never ends, so operator 0x10 at byte 0 is reported.
bool ELF_LocExprFits(const U8* p, U64 Len, const ELF_EXPR_FORMAT& Format, std::string* pWhy) {
  U64 Pos = 0;
  while (Pos < Len) {
    const U64 At = Pos;
    const U8 Op = p[Pos++];
    const OPERANDS Ops = _Operands(Op, Format);
    if (!Ops.Known) {
      if (pWhy) *pWhy = "an unknown operator " + _OpName(Op) + " at its byte " + std::to_string(At);
      return false;
    }
    if (!_StepOperands(p, Len, Ops, &Pos)) {
      if (pWhy) *pWhy = "an operator " + _OpName(Op) + " at its byte " + std::to_string(At) + " whose operands run past its end";
      return false;
    }
  }
  return true;
}

namespace {

// Whether an operator's LEB128 operand (the first, or the second of
// DW_OP_bregx) is signed.
bool _IsSignedLeb(U8 Op, int Operand) {
  if (Op >= DW_OP_breg0 && Op <= DW_OP_breg31) return true;
  return (Operand == 0 && (Op == DW_OP_consts || Op == DW_OP_fbreg)) || (Operand == 1 && Op == DW_OP_bregx);
}

// Decodes the operands of one operator as libdwarf hands them out: numbers
// little-endian (fixed sizes unextended), signed LEB128 numbers extended to 64
// bits, and a counted block as its length and its address.
bool _DecodeOperands(const U8* p, U64 Len, U8 Op, const OPERANDS& Ops, U64* pPos, ELF_LOC_OP* pOut) {
  // Next counts the outputs and i the steps; they part ways at a counted block, which fills two
  // outputs. A DW_OP_const_type thus yields its type offset in Op1, the length in Op2 and the
  // block's address in Op3.
  U64* aOut[3] = {&pOut->Op1, &pOut->Op2, &pOut->Op3};
  int Next = 0;
  for (int i = 0; i < 3 && Ops.Steps[i] != OS_NONE; ++i) {
    const U64 At = *pPos;
    U64 v = 0;
    switch (Ops.Steps[i]) {
      case OS_FIXED:
        if (Ops.Fixed > Len - At) return false;
        v = _ReadNumber(p + At, Ops.Fixed, false);
        *pPos += Ops.Fixed;
        *aOut[Next++] = v;
        break;
      case OS_LEB: {
        if (!_StepLeb(p, Len, pPos, &v)) return false;
        const U64 Bits = 7 * (*pPos - At);
        // Bit 0x40 of the last byte is the sign. For 91 6c (DW_OP_fbreg), v is 0x6c and Bits is 7,
        // so setting all bits from 7 up gives -20. A ten-byte number has Bits 70 and already fills
        // v; shifting by that much would be undefined.
        if (_IsSignedLeb(Op, Next) && Bits < 64 && (p[*pPos - 1] & 0x40)) v |= ~0ull << Bits;
        *aOut[Next++] = v;
        break;
      }
      case OS_COUNTED_ULEB:
      case OS_COUNTED_BYTE:
        if (Ops.Steps[i] == OS_COUNTED_ULEB ? !_StepLeb(p, Len, pPos, &v) : *pPos >= Len) return false;
        if (Ops.Steps[i] == OS_COUNTED_BYTE) v = p[(*pPos)++];
        // The block needs two free outputs, hence the test of Next before anything is stored. The
        // address stored points into the caller's bytes, which must outlive the decoded
        // operations.
        if (v > Len - *pPos || Next > 1) return false;
        *aOut[Next++] = v;
        *aOut[Next++] = reinterpret_cast<U64>(p + *pPos);
        *pPos += v;
        break;
      case OS_NONE: break;
    }
  }
  return true;
}

}  // namespace

bool ELF_DecodeLocExpr(const U8* p, U64 Len, const ELF_EXPR_FORMAT& Format, std::vector<ELF_LOC_OP>* pOps) {
  pOps->clear();
  for (U64 Pos = 0; p && Pos < Len;) {
    // The last field records where the operator itself starts, before Pos moves past it.
    ELF_LOC_OP Op{p[Pos], 0, 0, 0, Pos};
    ++Pos;
    const OPERANDS Ops = _Operands(Op.Atom, Format);
    if (!Ops.Known || !_DecodeOperands(p, Len, Op.Atom, Ops, &Pos, &Op)) {
      // Operations decoded before the failure are dropped, so a caller never sees half an
      // expression.
      pOps->clear();
      return false;
    }
    pOps->push_back(Op);
  }
  return !pOps->empty();
}

bool ELF_LocListFits(const ELF_FILE* f, bool IsLoclists, U64 Offset, const ELF_EXPR_FORMAT& Format,
                     std::string* pWhy) {
  const char* sSection = IsLoclists ? ".debug_loclists" : ".debug_loc";
  const I32 n = ELF_FindSectionByName(f, sSection);
  if (n < 0 || (IsLoclists && f->HideLoclists)) return true;  // libdwarf finds no list and says so
  const U8* p = ELF_GetSectionData(f, static_cast<U32>(n));
  const U64 Size = p ? ELF_GetSectionSize(f, static_cast<U32>(n)) : 0;
  const U64 AddrSize = Format.AddrSize;
  const std::string sList = "location list at " + _Hex(Offset) + " of " + sSection;
  std::string sExprWhy;
  // The lambdas below share Pos and v: each moves Pos past what it reads, and Uleb leaves its
  // number in v, where CountedExpr picks it up as the length.
  U64 Pos = Offset;
  U64 v = 0;
  U64 ExprAt = 0;
  bool IsExprBad = false;
  auto Uleb = [&] { return _StepLeb(p, Size, &Pos, &v); };
  auto Addr = [&] { return AddrSize <= Size - Pos && (Pos += AddrSize, true); };
  auto Expr = [&](U64 Len) {
    if (Len > Size - Pos) return false;
    // Only the first bad expression is remembered, and the walk goes on past it by its length. A
    // list that also turns out to be cut short is therefore reported as that, since Verdict tests
    // IsWhole first.
    if (!IsExprBad && !ELF_LocExprFits(p + Pos, Len, Format, &sExprWhy)) {
      IsExprBad = true;
      ExprAt = Pos;
    }
    Pos += Len;
    return true;
  };
  auto CountedExpr = [&] { return Uleb() && Expr(v); };
  auto Verdict = [&](bool IsWhole) {
    if (!IsWhole) {
      if (pWhy) *pWhy = sList + " runs past the section's end and is ignored";
      return false;
    }
    if (IsExprBad) {
      if (pWhy) *pWhy = sList + " is ignored: its expression at " + _Hex(ExprAt) + " has " + sExprWhy;
      return false;
    }
    return true;
  };
  if (!IsLoclists) {
    // Pairs of addresses, each followed by a 2-byte expression length and
    // the expression; a pair of zeros ends the list, an all-ones start
    // selects a new base address.
    const U64 AllOnes = AddrSize >= 8 ? ~0ull : (1ull << (8 * AddrSize)) - 1;
    if (AddrSize != 4 && AddrSize != 8 && AddrSize != 2) return true;  // libdwarf refuses the unit itself
    const bool IsBigEndian = ELF_GetDataEncoding(f) == 1;
    while (Size - Pos >= 2 * AddrSize) {
      const U64 Lo = _ReadNumber(p + Pos, AddrSize, IsBigEndian);
      const U64 Hi = _ReadNumber(p + Pos + AddrSize, AddrSize, IsBigEndian);
      Pos += 2 * AddrSize;
      if (Lo == 0 && Hi == 0) return Verdict(true);
      // With 4-byte addresses AllOnes is 0xffffffff. Such a pair has no length or expression
      // behind it, so the next pair follows directly.
      if (Lo == AllOnes) continue;
      if (Size - Pos < 2) break;
      const U64 Len = _ReadNumber(p + Pos, 2, IsBigEndian);
      Pos += 2;
      if (!Expr(Len)) break;
    }
    // Reached without the closing pair of zeros, so the list does not count as whole even if each
    // entry so far was complete.
    return Verdict(false);
  }
  while (Pos < Size) {
    // The kind byte decides which operands follow. Indexes, offsets and lengths are LEB128
    // numbers, while plain addresses take AddrSize bytes.
    switch (p[Pos++]) {
      case DW_LLE_end_of_list: return Verdict(true);
      case DW_LLE_base_addressx: if (!Uleb()) return Verdict(false); break;
      case DW_LLE_startx_endx:
      case DW_LLE_startx_length:
      case DW_LLE_offset_pair: if (!Uleb() || !Uleb() || !CountedExpr()) return Verdict(false); break;
      case DW_LLE_default_location: if (!CountedExpr()) return Verdict(false); break;
      case DW_LLE_base_address: if (!Addr()) return Verdict(false); break;
      case DW_LLE_start_end: if (!Addr() || !Addr() || !CountedExpr()) return Verdict(false); break;
      case DW_LLE_start_length: if (!Addr() || !Uleb() || !CountedExpr()) return Verdict(false); break;
      // The size of an entry of another kind is not known, so the walk cannot find the next one
      // and stops.
      default: return Verdict(false);
    }
  }
  return Verdict(false);
}
