/*
 * Turns DWARF location attributes and ELF symbols into locations of one or two pieces, each a
 * register, an address, an offset, a value or a reference to operations. For a DIE, ELF_GetAttrLoc
 * fetches the attribute, _ReadAttrDescs has it checked and read through libdwarf,
 * ELF_SelectLocDesc picks the description for the PC, and ELF_EvalLocDesc evaluates it operation
 * by operation. An expression that computes is not worked out here: its piece records where the
 * operations are, and ELF_GetLocExprOps reads them again later. Verdicts of the expression checks
 * are kept in the ELF_FILE. The predicates at the end classify finished locations.
 */
#include "debuginfo/DataLocations.h"

#include "debuginfo/AbbrevAttrs.h"

#include "debuginfo/CallFrameInfo.h"
#include "debuginfo/DieAccess.h"
#include "debuginfo/DwarfAccess.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/ElfSymbols.h"
#include "debuginfo/LocationChecks.h"
#include "debuginfo/SymbolHandles.h"

#include <cstdio>
#include <cstring>

namespace {

bool _IsRegKind(U32 k) { return k == LK_REGISTER || k == LK_REG_OFFSET; }

// Operations that compute on the expression stack (arithmetic, stack moves,
// dereferences, branches, entry values) or name what only the debugger's own
// state holds (implicit pointers, another DIE's value, thread-local storage).
// A location that uses them is kept as a reference to its operations and
// evaluated in the frame it is read in (debuginfo/DwarfExprEval.h); what the
// evaluation does not support is not available there, which is no fault of
// the program.
bool _IsComputedOp(U8 a) {
  // The range from dup to skip holds the arithmetic, comparison and branch operations.
  // DW_OP_plus_uconst lies among them but is left out, because ELF_EvalLocDesc can add it to the
  // piece before it.
  if (a == DW_OP_deref || (a >= DW_OP_dup && a <= DW_OP_skip && a != DW_OP_plus_uconst)) {
    return true;
  }
  switch (a) {
    case DW_OP_deref_size: case DW_OP_xderef_size: case DW_OP_push_object_address:
    case DW_OP_call2: case DW_OP_call4: case DW_OP_call_ref: case DW_OP_form_tls_address:
    case DW_OP_implicit_pointer: case DW_OP_deref_type: case DW_OP_xderef_type: case DW_OP_convert:
    case DW_OP_reinterpret: case DW_OP_GNU_push_tls_address: case DW_OP_GNU_implicit_pointer:
    case DW_OP_GNU_deref_type: case DW_OP_GNU_convert: case DW_OP_GNU_reinterpret:
    case DW_OP_GNU_parameter_ref: case DW_OP_GNU_variable_value: case DW_OP_entry_value:
    case DW_OP_GNU_entry_value:
      return true;
    default:
      return false;
  }
}

bool _IsComputed(const ELF_LOC_DESC& Desc) {
  for (const ELF_LOC_OP& op : Desc.Ops) {
    if (_IsComputedOp(op.Atom)) return true;
  }
  return false;
}

// Reads libdwarf's location head into our descriptions.
bool _ReadHead(ELF_FILE* f, Dwarf_Loc_Head_c Head, Dwarf_Unsigned Count, std::vector<ELF_LOC_DESC>* pOut) {
  unsigned kind = 0;
  Dwarf_Error e = nullptr;
  if (dwarf_get_loclist_head_kind(Head, &kind, &e) != DW_DLV_OK) {
    ELF_DwarfCheck(f->Dbg, DW_DLV_ERROR, &e);
    return false;
  }
  for (Dwarf_Unsigned i = 0; i < Count; ++i) {
    Dwarf_Small lle = 0, source = 0;
    Dwarf_Unsigned rawLo = 0, rawHi = 0, opCount = 0, exprOff = 0, descOff = 0;
    Dwarf_Bool unavail = 0;
    Dwarf_Addr lo = 0, hi = 0;
    Dwarf_Locdesc_c desc = nullptr;
    if (dwarf_get_locdesc_entry_d(Head, i, &lle, &rawLo, &rawHi, &unavail, &lo, &hi, &opCount, &desc, &source,
                                  &exprOff, &descOff, &e) != DW_DLV_OK) {
      ELF_DwarfCheck(f->Dbg, DW_DLV_ERROR, &e);
      return false;
    }
    ELF_LOC_DESC d;
    // Counts the descriptions kept, not libdwarf's entries. An LK_EXPRESSION piece stores this
    // number and ELF_GetLocExprOps looks for it after reading the attribute afresh, so pOut must
    // start empty and the skipping below must stay the same for both reads.
    d.Index = static_cast<U32>(pOut->size());
    d.IsExpression = kind == DW_LKIND_expression;
    d.Low = lo;
    d.High = hi;
    // These list entries set a base or end the list and have no expression of their own, so they
    // must not use up an index.
    if (kind == DW_LKIND_loclists && (lle == DW_LLE_base_address || lle == DW_LLE_base_addressx ||
                                      lle == DW_LLE_end_of_list)) {
      continue;
    }
    for (Dwarf_Unsigned j = 0; j < opCount; ++j) {
      ELF_LOC_OP op{};
      Dwarf_Unsigned o1 = 0, o2 = 0, o3 = 0, r1, r2, r3, br;
      int res = dwarf_get_location_op_value_d(desc, j, &op.Atom, &o1, &o2, &o3, &r1, &r2, &r3, &br, &e);
      op.Op1 = o1;
      op.Op2 = o2;
      op.Op3 = o3;
      op.Offset = br;
      if (res != DW_DLV_OK) {
        ELF_DwarfCheck(f->Dbg, DW_DLV_ERROR, &e);
        break;
      }
      d.Ops.push_back(op);
    }
    pOut->push_back(std::move(d));
  }
  return true;
}

// Whether the expression at p passes the reader's checks; a refused one is
// reported once, naming what holds it.
bool _ExprChecked(ELF_FILE* f, const U8* p, U64 Len, const ELF_EXPR_FORMAT& Fmt, const std::string& sWhose) {
  // The verdict is stored under the address of the expression's bytes, so a refused expression met
  // again is turned down without a second warning.
  const U64 Key = reinterpret_cast<uintptr_t>(p);
  auto Known = f->LocExprFits.find(Key);
  if (Known != f->LocExprFits.end()) return Known->second;
  std::string sWhy;
  const bool Fits = !p || ELF_LocExprFits(p, Len, Fmt, &sWhy);
  if (!Fits) ELF_ReportWarning(ELF_ERR_LOC_ELEMENT, ("location expression of " + sWhose + " is ignored: it has " + sWhy).c_str());
  f->LocExprFits.emplace(Key, Fits);
  return Fits;
}

// Whether libdwarf may be asked for the attribute's location: its
// expression, or each expression of its list, passes the reader's checks
// (ELF_LocExprFits, ELF_LocListFits). A refused location is reported once.
bool _LocationChecked(ELF_FILE* f, Dwarf_Die d, const CDwarfAttr& a) {
  Dwarf_Half Version = 0, OffsetSize = 4;
  if (dwarf_get_version_of_die(d, &Version, &OffsetSize) != DW_DLV_OK) return true;  // libdwarf says why
  // Operand sizes depend on the unit's address size, offset size and DWARF version, so the check
  // needs the format of this DIE's unit.
  const ELF_EXPR_FORMAT Fmt{static_cast<U8>(f->AddrSize), static_cast<U8>(OffsetSize), Version};
  const Dwarf_Half Form = a.Form();
  char acWhose[48];
  std::snprintf(acWhose, sizeof(acWhose), "the DIE at 0x%llx", static_cast<unsigned long long>(ELF_GetDieOffset(d)));
  Dwarf_Error e = nullptr;
  if (Form == DW_FORM_exprloc) {
    Dwarf_Unsigned Len = 0;
    Dwarf_Ptr Ptr = nullptr;
    if (dwarf_formexprloc(a.Get(), &Len, &Ptr, &e) != DW_DLV_OK) {
      ELF_DwarfCheck(f->Dbg, DW_DLV_ERROR, &e);
      return false;
    }
    return _ExprChecked(f, static_cast<const U8*>(Ptr), Len, Fmt, acWhose);
  }
  if (Form == DW_FORM_block1 || Form == DW_FORM_block2 || Form == DW_FORM_block4 || Form == DW_FORM_block) {
    Dwarf_Block* b = nullptr;
    if (dwarf_formblock(a.Get(), &b, &e) != DW_DLV_OK) {
      ELF_DwarfCheck(f->Dbg, DW_DLV_ERROR, &e);
      return false;
    }
    // The verdict is taken before the block is given back, since the bytes are reached through it.
    const bool Fits = _ExprChecked(f, static_cast<const U8*>(b->bl_data), b->bl_len, Fmt, acWhose);
    dwarf_dealloc(f->Dbg, b, DW_DLA_BLOCK);
    return Fits;
  }
  // A list in .debug_loclists (DWARF 5) or .debug_loc: by its section offset,
  // or by a 4- or 8-byte constant before DWARF 4. Lists by index
  // (DW_FORM_loclistx, split units) are left to libdwarf.
  Dwarf_Unsigned Offset = 0;
  if (Form == DW_FORM_sec_offset) {
    Dwarf_Off Off = 0;
    if (dwarf_global_formref(a.Get(), &Off, &e) != DW_DLV_OK) {
      ELF_DwarfCheck(f->Dbg, DW_DLV_ERROR, &e);
      return false;
    }
    Offset = Off;
  } else if ((Form == DW_FORM_data4 || Form == DW_FORM_data8) && Version < 4) {
    if (dwarf_formudata(a.Get(), &Offset, &e) != DW_DLV_OK) {
      ELF_DwarfCheck(f->Dbg, DW_DLV_ERROR, &e);
      return false;
    }
  } else {
    return true;
  }
  // The same offset means different lists in the two sections, so each section has its own table
  // of verdicts.
  const bool IsLoclists = Version >= 5;
  auto& Checked = IsLoclists ? f->LoclistFits : f->DebugLocFits;
  auto Known = Checked.find(Offset);
  if (Known == Checked.end()) {
    std::string sWhy;
    Known = Checked.emplace(Offset, ELF_LocListFits(f, IsLoclists, Offset, Fmt, &sWhy)).first;
    if (!Known->second) ELF_ReportWarning(ELF_ERR_LOC_ELEMENT, sWhy.c_str());
  }
  return Known->second;
}

// Evaluates the sub-expression of an entry value at the same PC; *pIsComputed
// tells a valid sub-expression that computes what no location record holds.
bool _EvalBlock(ELF_FILE* f, U64 Pc, U16 Attribute, const U8* pBlock, U64 Len, ELF_SYM_LOC_PIECE* pOut,
                bool* pIsComputed) {
  *pIsComputed = false;
  ELF_LOC_DESC Desc{0, 0, true, {}};
  const ELF_EXPR_FORMAT Fmt{static_cast<U8>(f->AddrSize), 4, 4};
  if (!pBlock || Len == 0 || !_ExprChecked(f, pBlock, Len, Fmt, "an entry value") ||
      !ELF_DecodeLocExpr(pBlock, Len, Fmt, &Desc.Ops)) {
    return false;
  }
  *pIsComputed = _IsComputed(Desc);
  // ELF_EvalLocDesc and ELF_EvalLocOp call each other through here: an entry value holds an
  // expression that is evaluated like any other. Its first piece alone is handed back.
  ELF_SYM_LOC loc{};
  if (ELF_EvalLocDesc(f, Pc, Attribute, Desc, &loc) != 0 || loc.NumPieces == 0) return false;
  *pOut = loc.Pieces[0];
  return true;
}

// A description that computes. Each of its pieces (the operations up to a
// DW_OP_piece, or all of them) that computes becomes a reference to those
// operations, which the frame it is read in evaluates (LK_EXPRESSION); every
// other piece is evaluated here as a description of its own. A piece without
// operations is one the program keeps nowhere (kind 0 with its size).
int _EvalComputedDesc(ELF_FILE* f, U64 Pc, U16 Attribute, const ELF_LOC_DESC& Desc, ELF_SYM_LOC* pOut) {
  ELF_SYM_LOC r{};
  const std::vector<ELF_LOC_OP>& Ops = Desc.Ops;
  // Each round takes one piece and steps over its DW_OP_piece. For breg7 0, deref, piece 4, reg3,
  // piece 4 the first part is operations 0 and 1, which compute and become a reference; the second
  // is operation 3, a plain register.
  for (size_t Begin = 0; Begin < Ops.size();) {
    size_t End = Begin;
    while (End < Ops.size() && Ops[End].Atom != DW_OP_piece && Ops[End].Atom != DW_OP_bit_piece) ++End;
    ELF_LOC_DESC Part{Desc.Low, Desc.High, Desc.IsExpression, {Ops.begin() + Begin, Ops.begin() + End}};
    ELF_SYM_LOC_PIECE Piece{};
    if (_IsComputed(Part)) {
      Piece.Kind = LK_EXPRESSION;
      // For this kind the fields are reused: Value is the owning DIE, Reg the attribute, Offset
      // the description's index. ELF_GetLocExprOps reads them in the same way, so the two must
      // change together.
      Piece.Value = Desc.Owner;
      Piece.Reg = Attribute;
      Piece.Offset = Desc.Index;
      // The low 32 bits hold the index of the first operation and the high 32 bits their count:
      // two operations from 0 on give 0x200000000.
      Piece.InnerReg = static_cast<U64>(Begin) | (static_cast<U64>(End - Begin) << 32);
    } else if (!Part.Ops.empty()) {
      ELF_SYM_LOC Sub{};
      // The part has no computing operation, so the recursion goes one level deep. If it cannot be
      // evaluated the piece stays at kind 0 but still takes its place, so the next one is not
      // mistaken for it.
      if (ELF_EvalLocDesc(f, Pc, Attribute, Part, &Sub) == 0) Piece = Sub.Pieces[0];
    }
    if (End < Ops.size()) {
      if (Ops[End].Atom == DW_OP_bit_piece) {
        ELF_ReportWarning(ELF_ERR_UNALIGNED_PIECE);
        // Pieces are sized in bytes, so one measured in bits is kept as an empty piece after the
        // warning.
        Piece = ELF_SYM_LOC_PIECE{};
      } else {
        Piece.Size = Ops[End].Op1;
      }
    }
    // A location has room for two pieces; what has been gathered so far is returned.
    if (r.NumPieces == 2) {
      ELF_ReportWarning(ELF_ERR_TOO_MANY_PIECES);
      break;
    }
    r.Pieces[r.NumPieces++] = Piece;
    Begin = End + 1;
  }
  *pOut = r;
  return r.NumPieces != 0 ? 0 : -1;
}

// The descriptions of a DIE's location attribute, each naming the DIE as its
// owner; false when the attribute gives none.
bool _ReadAttrDescs(ELF_FILE* f, Dwarf_Die d, U16 Attribute, const CDwarfAttr& a, std::vector<ELF_LOC_DESC>* pOut) {
  const Dwarf_Half form = a.Form();
  // A 4- or 8-byte constant can be the section offset of a list, but for a member's location it is
  // the byte offset itself. That case is refused here and ELF_GetAttrLoc reads the constant.
  bool isLoc = form == DW_FORM_exprloc || form == DW_FORM_sec_offset || form == DW_FORM_loclistx ||
               form == DW_FORM_block1 || form == DW_FORM_block2 || form == DW_FORM_block4 || form == DW_FORM_block ||
               ((form == DW_FORM_data4 || form == DW_FORM_data8) && Attribute != DW_AT_data_member_location);
  if (!isLoc || !_LocationChecked(f, d, a)) return false;
  Dwarf_Loc_Head_c head = nullptr;
  Dwarf_Unsigned count = 0;
  Dwarf_Error e = nullptr;
  const int res = dwarf_get_loclist_c(a.Get(), &head, &count, &e);
  if (res != DW_DLV_OK) {
    ELF_DwarfCheck(f->Dbg, res, &e);
    return false;
  }
  const bool ok = _ReadHead(f, head, count, pOut);
  // The head is released whether or not reading worked.
  dwarf_loc_head_c_dealloc(head);
  const ELF_SYM_HANDLE Owner = ELF_GetDieHandle(f, d);
  // The owner has to be set before evaluation, because a computed piece copies it as its way back
  // to the DIE.
  for (ELF_LOC_DESC& Desc : *pOut) Desc.Owner = Owner;
  return ok;
}

}  // namespace

// Follows a computed piece back to its operations: finds the DIE, reads the attribute's
// descriptions again and cuts out the recorded stretch. A piece of another kind, or one whose
// owner is an ELF symbol and so has no DIE, gives false and an empty list.
bool ELF_GetLocExprOps(const ELF_SYM_LOC_PIECE& p, std::vector<ELF_LOC_OP>* pOps) {
  pOps->clear();
  if (p.Kind != LK_EXPRESSION || !ELF_IsValidHandle(p.Value) || ELF_IsElfSymHandle(p.Value)) return false;
  ELF_FILE* f = ELF_GetHandleFile(p.Value);
  Dwarf_Die d = ELF_GetSymDie(p.Value);
  if (!f || !f->Dbg || !d) return false;
  const U16 Attribute = static_cast<U16>(p.Reg);
  CDwarfAttr a = ELF_GetAttr(f, d, Attribute);
  std::vector<ELF_LOC_DESC> Descs;
  if (!a || !_ReadAttrDescs(f, d, Attribute, a, &Descs)) return false;
  const U64 First = p.InnerReg & 0xFFFFFFFFull;
  const U64 Count = p.InnerReg >> 32;
  for (const ELF_LOC_DESC& Desc : Descs) {
    if (Desc.Index != static_cast<U64>(p.Offset)) continue;
    // Both numbers have at most 32 bits, so their 64-bit sum cannot wrap, and a stretch past the
    // end is refused.
    if (Count == 0 || First + Count > Desc.Ops.size()) return false;
    pOps->assign(Desc.Ops.begin() + static_cast<std::ptrdiff_t>(First),
                 Desc.Ops.begin() + static_cast<std::ptrdiff_t>(First + Count));
    return true;
  }
  return false;
}

// For attributes that hold a single expression: location lists and constants give false. The
// operations come back undecided, with nothing evaluated and no PC involved.
bool ELF_GetExprAttrOps(ELF_FILE* f, Dwarf_Die d, U16 Attribute, std::vector<ELF_LOC_OP>* pOps) {
  pOps->clear();
  if (!f || !f->Dbg || !d) return false;
  CDwarfAttr a = ELF_GetOwnAttr(d, Attribute);
  if (!a) return false;
  Dwarf_Half Version = 0, OffsetSize = 4;
  if (dwarf_get_version_of_die(d, &Version, &OffsetSize) != DW_DLV_OK) return false;
  const ELF_EXPR_FORMAT Fmt{static_cast<U8>(f->AddrSize), static_cast<U8>(OffsetSize), Version};
  char acWhose[48];
  std::snprintf(acWhose, sizeof(acWhose), "the DIE at 0x%llx", static_cast<unsigned long long>(ELF_GetDieOffset(d)));
  Dwarf_Error e = nullptr;
  if (a.Form() == DW_FORM_exprloc) {
    Dwarf_Unsigned Len = 0;
    Dwarf_Ptr Ptr = nullptr;
    if (dwarf_formexprloc(a.Get(), &Len, &Ptr, &e) != DW_DLV_OK) {
      ELF_DwarfCheck(f->Dbg, DW_DLV_ERROR, &e);
      return false;
    }
    return _ExprChecked(f, static_cast<const U8*>(Ptr), Len, Fmt, acWhose) &&
           ELF_DecodeLocExpr(static_cast<const U8*>(Ptr), Len, Fmt, pOps);
  }
  if (a.Form() != DW_FORM_block1 && a.Form() != DW_FORM_block2 && a.Form() != DW_FORM_block4 &&
      a.Form() != DW_FORM_block) {
    return false;
  }
  Dwarf_Block* b = nullptr;
  if (dwarf_formblock(a.Get(), &b, &e) != DW_DLV_OK) {
    ELF_DwarfCheck(f->Dbg, DW_DLV_ERROR, &e);
    return false;
  }
  const U8* p = static_cast<const U8*>(b->bl_data);
  // Decoding reads the bytes through the block, so it must finish before the block is released.
  const bool ok = _ExprChecked(f, p, b->bl_len, Fmt, acWhose) && ELF_DecodeLocExpr(p, b->bl_len, Fmt, pOps);
  dwarf_dealloc(f->Dbg, b, DW_DLA_BLOCK);
  return ok;
}

bool ELF_ExprPieceIsFrameBase(const ELF_SYM_LOC_PIECE& p) {
  // Reg holds the attribute's number in a piece of this kind, not a register.
  return p.Kind == LK_EXPRESSION && p.Reg == DW_AT_frame_base;
}

// Turns one operation into one piece, returning 0 when it did. With -1 the operation makes no
// piece of its own, and ELF_EvalLocDesc decides whether it modifies the piece before it, can be
// passed over or deserves a warning.
int ELF_EvalLocOp(ELF_FILE* f, U64 Pc, U16 Attribute, const ELF_LOC_OP& op, ELF_SYM_LOC_PIECE* p) {
  // Fields that a branch does not set are therefore 0, and a return of 0 with the kind unset means
  // an empty piece.
  std::memset(p, 0, sizeof(*p));
  U8 a = op.Atom;
  if (a == DW_OP_addr || a == DW_OP_addrx || a == DW_OP_GNU_addr_index) {
    p->Kind = LK_ADDRESS;
    p->Address = op.Op1;
    return 0;
  }
  if ((a >= DW_OP_const1u && a <= DW_OP_const8s) || a == DW_OP_constu || a == DW_OP_consts) {
    p->Kind = LK_VALUE;
    p->Value = op.Op1;
    return 0;
  }
  if (a >= DW_OP_lit0 && a <= DW_OP_lit31) {
    p->Kind = LK_VALUE;
    p->Value = static_cast<U64>(a - DW_OP_lit0);
    return 0;
  }
  if (a == DW_OP_plus_uconst) {
    // Alone this is an offset, such as a member's place in its structure; after another piece
    // ELF_EvalLocDesc adds it to that one.
    p->Kind = LK_OFFSET;
    p->Offset = static_cast<I64>(op.Op1);
    return 0;
  }
  if (a >= DW_OP_reg0 && a <= DW_OP_reg31) {
    p->Kind = LK_REGISTER;
    p->Reg = a - DW_OP_reg0;
    return 0;
  }
  // The same operation means two things. For a frame base, breg7 16 is the base itself, register 7
  // plus 16. For other attributes that sum is the address of the object, so the piece says "memory
  // at register 7 plus 16".
  auto breg = [&](U64 reg, I64 off) {
    if (Attribute == DW_AT_frame_base) {
      p->Kind = LK_REG_OFFSET;
      p->Reg = reg;
      p->Offset = off;
    } else {
      p->Kind = LK_MEM_AT_INNER;
      p->InnerKind = LK_REG_OFFSET;
      p->InnerReg = reg;
      p->InnerOffset = off;
    }
  };
  if (a >= DW_OP_breg0 && a <= DW_OP_breg31) {
    breg(a - DW_OP_breg0, static_cast<I64>(op.Op1));
    return 0;
  }
  if (a == DW_OP_regx || a == DW_OP_regval_type) {
    p->Kind = LK_REGISTER;
    p->Reg = op.Op1;
    return 0;
  }
  if (a == DW_OP_fbreg) {
    p->Kind = LK_FRAME_OFFSET;
    p->Offset = static_cast<I64>(op.Op1);
    return 0;
  }
  if (a == DW_OP_bregx) {
    breg(op.Op1, static_cast<I64>(op.Op2));
    return 0;
  }
  if (a == DW_OP_call_frame_cfa) {
    ELF_SYM_LOC cfa = ELF_GetCfaRule(f, Pc);
    // Without a frame rule for this PC the result is -1, which ELF_EvalLocDesc accepts without a
    // warning.
    if (cfa.NumPieces == 0) return -1;
    *p = cfa.Pieces[0];
    return 0;
  }
  if (a == DW_OP_implicit_value || a == DW_OP_const_type) {
    // implicit_value: length, block; const_type: type offset, length, block
    U64 len = a == DW_OP_implicit_value ? op.Op1 : op.Op2;
    const U8* data = reinterpret_cast<const U8*>(a == DW_OP_implicit_value ? op.Op2 : op.Op3);
    p->Kind = LK_VALUE;
    // Size keeps the full length even when at most 8 bytes are copied, so a reader can tell that
    // the value was cut. A shorter block leaves the remaining bytes 0 from the memset.
    p->Size = len;
    if (len > 8) {
      ELF_ReportWarning(ELF_ERR_IMPLICIT_VALUE_SIZE);
      len = 8;
    }
    if (data && len) std::memcpy(&p->Value, data, len);
    return 0;
  }
  // ELF_EvalLocDesc does not get here, because this operation counts as computing and goes to
  // _EvalComputedDesc first; the branch answers direct calls. Failures still return 0, with a
  // piece of kind 0.
  if (a == DW_OP_entry_value || a == DW_OP_GNU_entry_value) {
    const U8* block = reinterpret_cast<const U8*>(op.Op2);
    if (!block || op.Op1 == 0) {
      ELF_RaiseDwarfError(ELF_DW_INVALID_ARG, "dwarf_loclist_from_expr");
      return 0;
    }
    ELF_SYM_LOC_PIECE inner{};
    bool IsComputed = false;
    if (!_EvalBlock(f, Pc, Attribute, block, op.Op1, &inner, &IsComputed)) {
      if (!IsComputed) ELF_ReportWarning(ELF_ERR_ENTRY_VALUE);
      return 0;
    }
    p->Kind = LK_ENTRY_VALUE;
    p->InnerKind = inner.Kind;
    p->InnerAddress = inner.Address;
    p->InnerReg = inner.Reg;
    p->InnerOffset = inner.Offset;
    return 0;
  }
  return -1;
}

// Gathers the pieces of a description whose operations need no expression stack, then applies the
// two fix-ups that concern neighbouring operations: adding an offset and marking a stack value.
// Gives -1, with pOut untouched, when no piece came out.
int ELF_EvalLocDesc(ELF_FILE* f, U64 Pc, U16 Attribute, const ELF_LOC_DESC& Desc, ELF_SYM_LOC* pOut) {
  if (_IsComputed(Desc)) return _EvalComputedDesc(f, Pc, Attribute, Desc, pOut);
  ELF_SYM_LOC r{};
  for (const ELF_LOC_OP& op : Desc.Ops) {
    ELF_SYM_LOC_PIECE piece;
    if (ELF_EvalLocOp(f, Pc, Attribute, op, &piece) == 0) {
      if (r.NumPieces == 2) {
        ELF_ReportWarning(ELF_ERR_TOO_MANY_PIECES);
        break;
      }
      r.Pieces[r.NumPieces++] = piece;
      continue;
    }
    if (op.Atom == DW_OP_piece) {
      // The size belongs to the piece just finished; a DW_OP_piece before any piece has nothing to
      // size.
      if (r.NumPieces) r.Pieces[r.NumPieces - 1].Size = op.Op1;
    } else if (op.Atom == DW_OP_stack_value || op.Atom == DW_OP_nop) {
    } else if (op.Atom == DW_OP_bit_piece) {
      ELF_ReportWarning(ELF_ERR_UNALIGNED_PIECE);
    } else if (op.Atom == DW_OP_call_frame_cfa) {
      // Read well, but no frame rule covers the PC (a function's frame base asked for
      // outside the function, or before the target runs): no location here.
    } else {
      ELF_ReportWarning(ELF_ERR_LOC_ELEMENT);
    }
  }
  if (r.NumPieces == 0) return -1;
  // An offset in second place is no piece of the object but a displacement of the first, so the
  // two become one. Address 0x2000 followed by plus_uconst 8 gives 0x2008, and a plain register
  // becomes register plus offset.
  if (r.NumPieces == 2 && r.Pieces[1].Kind == LK_OFFSET) {
    ELF_SYM_LOC_PIECE& p = r.Pieces[0];
    I64 off = r.Pieces[1].Offset;
    if (p.Kind == LK_ADDRESS) {
      p.Address += static_cast<U64>(off);
    } else if (p.Kind == LK_REGISTER) {
      p.Kind = LK_REG_OFFSET;
      p.Offset = off;
    } else if (p.Kind == LK_MEM_AT_INNER) {
      p.InnerOffset += off;
    } else {
      p.Offset += off;
    }
    r.Pieces[1] = ELF_SYM_LOC_PIECE{};
    r.NumPieces = 1;
  }
  // A constant on the stack is the value itself.
  if (!Desc.Ops.empty() && Desc.Ops.back().Atom == DW_OP_stack_value && r.NumPieces == 1 &&
      r.Pieces[0].Kind != LK_VALUE) {
    // Works on a copy, since the new piece is built from the old one's fields. For breg5 4 with
    // stack_value, the memory piece over register 5 plus 4 turns into an LK_STACK_VALUE whose
    // inner part is register 5 plus 4.
    ELF_SYM_LOC_PIECE p = r.Pieces[0];
    ELF_SYM_LOC_PIECE s{};
    s.Kind = LK_STACK_VALUE;
    s.Size = p.Size;
    s.Value = p.Value;
    // The value of a register-based address (DW_OP_bregN k; DW_OP_stack_value)
    // is the register plus offset itself, not the memory it addresses.
    s.InnerKind = p.Kind == LK_MEM_AT_INNER ? p.InnerKind : p.Kind;
    s.InnerAddress = p.Kind == LK_MEM_AT_INNER ? p.InnerAddress : p.Address;
    s.InnerReg = p.Kind == LK_MEM_AT_INNER ? p.InnerReg : p.Reg;
    s.InnerOffset = p.Kind == LK_MEM_AT_INNER ? p.InnerOffset : p.Offset;
    r.Pieces[0] = s;
  }
  *pOut = r;
  return 0;
}

// The first description that applies decides, even if its evaluation fails; later ones are not
// tried.
int ELF_SelectLocDesc(ELF_FILE* f, const std::vector<ELF_LOC_DESC>& Descs, U64 Pc, U64 Base, U16 Attribute,
                      ELF_SYM_LOC* pOut) {
  *pOut = ELF_SYM_LOC{};
  // A PC of 0 or all ones stands for "no particular PC", so the first description with operations
  // is taken.
  bool anyPc = Pc == 0 || Pc == ~0ull;
  for (const ELF_LOC_DESC& d : Descs) {
    // A list entry without operations says that the object has no location in its range, so it can
    // give none.
    if (d.Ops.empty()) continue;
    bool applies = anyPc || d.IsExpression;
    if (!applies) {
      U64 lo = Base + d.Low;
      // Base plus High is held at all ones instead of wrapping to a small address, which would
      // make the range match nothing.
      U64 hi = (d.High > ~0ull - Base) ? ~0ull : Base + d.High;
      // The end is exclusive: with Base 0x1000 and the range 0x10 to 0x20, PC 0x101F matches and
      // 0x1020 does not. A range of zero length matches just its own address.
      applies = (lo == hi) ? Pc == hi : (lo <= Pc && Pc < hi);
    }
    if (applies) return ELF_EvalLocDesc(f, Pc, Attribute, d, pOut);
  }
  return -1;
}

// Tries the attribute as an expression or list first. Only a member's location has a second way,
// as a constant offset; for other attributes a failure gives a location without pieces.
ELF_SYM_LOC ELF_GetAttrLoc(ELF_FILE* f, Dwarf_Die d, U64 Pc, U16 Attribute) {
  ELF_SYM_LOC r{};
  if (!f || !f->Dbg || !d) return r;
  CDwarfAttr a = ELF_GetAttr(f, d, Attribute);
  std::vector<ELF_LOC_DESC> descs;
  // libdwarf hands out list ranges already based (absolute).
  if (a && _ReadAttrDescs(f, d, Attribute, a, &descs) && ELF_SelectLocDesc(f, descs, Pc, 0, Attribute, &r) == 0) {
    return r;
  }
  if (Attribute == DW_AT_data_member_location) {
    r = ELF_SYM_LOC{};
    if (!a) {
      Dwarf_Die parent = ELF_GetParentDie(f, d);
      // Members of a union start at its beginning, so DWARF may leave their location out; offset 0
      // is filled in.
      if (parent && ELF_GetDieTag(parent) == DW_TAG_union_type) {
        r.NumPieces = 1;
        r.Pieces[0].Kind = LK_OFFSET;
      }
      return r;
    }
    bool ok = false;
    U64 v = ELF_AttrValue(f, d, a, &ok);
    if (ok) {
      r.NumPieces = 1;
      r.Pieces[0].Kind = LK_OFFSET;
      r.Pieces[0].Offset = static_cast<I64>(v);
    } else if (ELF_HasOwnAttr(d, DW_AT_data_bit_offset)) {
      r.NumPieces = 1;
      r.Pieces[0].Kind = LK_OFFSET;
    }
  }
  return r;
}

ELF_SYM_LOC ELF_GetDieDataLoc(ELF_FILE* f, Dwarf_Die d, U64 Pc) {
  switch (ELF_GetDieTag(d)) {
    case DW_TAG_member: {
      ELF_SYM_LOC r = ELF_GetAttrLoc(f, d, Pc, DW_AT_data_member_location);
      // A member without an offset can still have a location of its own, as a static member does.
      if (r.NumPieces == 0) r = ELF_GetAttrLoc(f, d, Pc, DW_AT_location);
      return r;
    }
    case DW_TAG_inheritance:
      return ELF_GetAttrLoc(f, d, Pc, DW_AT_data_member_location);
    case DW_TAG_subprogram:
    case DW_TAG_inlined_subroutine:
      // A function's own data location is taken to be its frame base, which its variables' frame
      // offsets build on.
      return ELF_GetAttrLoc(f, d, Pc, DW_AT_frame_base);
    default:
      return ELF_GetAttrLoc(f, d, Pc, DW_AT_location);
  }
}

ELF_SYM_LOC ELF_GetSymDataLoc(ELF_SYM_HANDLE h, U64 Pc) {
  ELF_SYM_LOC r{};
  if (!ELF_IsValidHandle(h)) return r;
  ELF_FILE* f = ELF_GetHandleFile(h);
  if (!ELF_IsElfSymHandle(h)) return ELF_GetDieDataLoc(f, ELF_GetSymDie(h), Pc);
  // The low 32 bits of an ELF symbol's handle are its index in the symbol table.
  U32 n = static_cast<U32>(h & 0xFFFFFFFF);
  const ELF_SYM_RECORD* rec = ELF_GetElfSymRecord(f, n);
  U32 type = rec ? (rec->st_info & 0xF) : 0;
  // The low four bits of st_info are the symbol's type. An object (1) is at its address, while for
  // an untyped symbol (0) the number itself is the value. A missing record gives the value all
  // ones, and other types, functions among them, give no location.
  if (rec && type == 1) {
    r.NumPieces = 1;
    r.Pieces[0].Kind = LK_ADDRESS;
    r.Pieces[0].Address = ELF_GetElfSymStart(rec);
  } else if (!rec || type == 0) {
    r.NumPieces = 1;
    r.Pieces[0].Kind = LK_VALUE;
    r.Pieces[0].Value = rec ? ELF_GetElfSymStart(rec) : ~0ull;
  }
  return r;
}

bool ELF_SymLocIsMemKind(const ELF_SYM_LOC_PIECE& p) {
  switch (p.Kind) {
    case 2: case 3: case 6: case 10: case 11: case 12: case 15: case 16:
      return true;
    default:
      return false;
  }
}

bool ELF_SymLocPieceIsDirect(const ELF_SYM_LOC_PIECE& p) {
  if (p.Kind >= 1 && p.Kind <= 3) return true;
  // ELF_REG_UNDEFINED and ELF_REG_SAME_VALUE stand in Reg without naming a register to read, so
  // such a piece is not direct.
  return _IsRegKind(p.Kind) && p.Reg != ELF_REG_UNDEFINED && p.Reg != ELF_REG_SAME_VALUE;
}

// True for a location without pieces as well, so callers have to test NumPieces themselves, as
// ELF_DieHasFixedAddress does.
bool ELF_SymLocIsDirect(const ELF_SYM_LOC& l) {
  for (U32 i = 0; i < l.NumPieces && i < 2; ++i) {
    if (!ELF_SymLocPieceIsDirect(l.Pieces[i])) return false;
  }
  return true;
}

// Looks for a register piece and a memory piece in the same location, in either order. The three
// tests below use it to refuse such a split object, which lies wholly in neither place.
bool ELF_SymLocIsMixed(const ELF_SYM_LOC& l) {
  bool reg = false, mem = false;
  for (U32 i = 0; i < l.NumPieces && i < 2; ++i) {
    reg |= _IsRegKind(l.Pieces[i].Kind);
    mem |= ELF_SymLocIsMemKind(l.Pieces[i]);
  }
  return reg && mem;
}

bool ELF_SymLocIsInMemory(const ELF_SYM_LOC& l) {
  if (l.NumPieces == 0) return false;
  if (l.NumPieces == 1) return ELF_SymLocIsMemKind(l.Pieces[0]);
  // With two pieces the first decides, and the second need only not be a register: memory followed
  // by an empty piece still counts as in memory.
  return ELF_SymLocIsMemKind(l.Pieces[0]) && !ELF_SymLocIsMixed(l);
}

bool ELF_SymLocIsRegister(const ELF_SYM_LOC& l) {
  if (l.NumPieces == 0) return false;
  if (l.NumPieces == 1) return _IsRegKind(l.Pieces[0].Kind);
  return _IsRegKind(l.Pieces[0].Kind) && !ELF_SymLocIsMixed(l);
}

bool ELF_SymLocIsValue(const ELF_SYM_LOC& l) {
  return l.NumPieces > 0 && l.Pieces[0].Kind == LK_VALUE && !ELF_SymLocIsMixed(l);
}

namespace {

// Looks at the raw bytes without decoding or evaluating them, so the common case of a local
// variable is settled cheaply.
bool _IsOnlyFrameOffset(const CDwarfAttr& a) {
  if (a.Form() != DW_FORM_exprloc) return false;
  Dwarf_Unsigned Len = 0;
  Dwarf_Ptr Ptr = nullptr;
  Dwarf_Error e = nullptr;
  if (dwarf_formexprloc(a.Get(), &Len, &Ptr, &e) != DW_DLV_OK) {
    // The error is released here because it is not reported; false just sends the caller on to the
    // fuller test.
    if (e) dwarf_dealloc_error(nullptr, e);
    return false;
  }
  return ELF_ExprIsOnlyFrameOffset(static_cast<const U8*>(Ptr), Len);
}

}  // namespace

bool ELF_ExprIsOnlyFrameOffset(const U8* p, U64 Len) {
  // Eleven bytes are the operation and the ten that a 64-bit LEB128 number can need.
  if (!p || Len < 2 || Len > 11 || p[0] != DW_OP_fbreg) return false;
  // The operand is one signed LEB128 number filling the rest of the block.
  U64 i = 1;
  while (i < Len && (p[i] & 0x80)) ++i;
  // The number ends at the first byte with its top bit clear, which must be the last one. The
  // bytes 91 6C (fbreg -20) stop at i = 1 = Len - 1 and pass; with a further operation behind them
  // they do not.
  return i == Len - 1;
}

// A quick filter that evaluates nothing: true means no more than that the location is something
// other than a lone frame offset, so a register variable passes too. ELF_DieHasFixedAddress gives
// the exact answer at a higher cost.
bool ELF_DieMayHaveFixedAddress(Dwarf_Die d) {
  return ELF_HasOwnAttr(d, DW_AT_location) && !_IsOnlyFrameOffset(ELF_GetOwnAttr(d, DW_AT_location));
}

bool ELF_DieHasFixedAddress(ELF_FILE* f, Dwarf_Die d) {
  if (!ELF_HasOwnAttr(f, d, DW_AT_location)) return false;
  if (_IsOnlyFrameOffset(ELF_GetOwnAttr(d, DW_AT_location))) return false;
  // PC 0 selects the first description with operations whatever its range, so for a location list
  // the answer rests on that entry.
  ELF_SYM_LOC l = ELF_GetAttrLoc(f, d, 0, DW_AT_location);
  // In memory is not enough: memory reached through a register moves with the register, so the
  // pieces must be direct as well.
  return l.NumPieces > 0 && ELF_SymLocIsInMemory(l) && ELF_SymLocIsDirect(l);
}
