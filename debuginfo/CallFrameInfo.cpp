#include "debuginfo/CallFrameInfo.h"

#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/DwarfAccess.h"
#include "debuginfo/ElfReader.h"

#include <cstdlib>
#include <utility>
#include <vector>

namespace {

struct FRAME_STATE {
  U32 SpReg = 13;
  U32 PcReg = 15;
  std::vector<Dwarf_Regtable_Entry3> Scratch;
  U64 CfaLookups = 0;
};

FRAME_STATE& Frames() {
  static FRAME_STATE s;
  return s;
}

// The FDE covering a PC, or null.
Dwarf_Fde _FindFde(ELF_FILE* f, U64 Pc, const char* sFunction) {
  if (!f->FdeList || f->NumFdes <= 0) return nullptr;
  Dwarf_Fde fde = nullptr;
  Dwarf_Addr lo = 0, hi = 0;
  Dwarf_Error e = nullptr;
  int r = dwarf_get_fde_at_pc(f->FdeList, Pc, &fde, &lo, &hi, &e);
  if (r != DW_DLV_OK) {
    if (e) dwarf_dealloc_error(ELF_GetFrameDbg(f), e);
    return nullptr;
  }
  if (!fde) {
    ELF_RaiseDwarfError(ELF_DW_INVALID_ARG, sFunction);
    return nullptr;
  }
  return fde;
}

I64 _Signed(Dwarf_Unsigned v) { return static_cast<I64>(v); }

// Return-address register and data alignment factor of a CIE; 0 or -1.
int _CieInfo(ELF_FILE* f, Dwarf_Cie Cie, I64* pReturnReg, I64* pDataAlign) {
  Dwarf_Unsigned bytes = 0, codeAlign = 0, initLen = 0;
  Dwarf_Small version = 0;
  char* aug = nullptr;
  Dwarf_Signed dataAlign = 0;
  Dwarf_Half ra = 0, offSize = 0;
  Dwarf_Ptr init = nullptr;
  Dwarf_Error e = nullptr;
  if (dwarf_get_cie_info_b(Cie, &bytes, &version, &aug, &codeAlign, &dataAlign, &ra, &init, &initLen, &offSize,
                           &e) != DW_DLV_OK) {
    ELF_DwarfCheck(ELF_GetFrameDbg(f), DW_DLV_ERROR, &e);
    return -1;
  }
  *pReturnReg = ra;
  *pDataAlign = dataAlign;
  return 0;
}

}  // namespace

void ELF_SetCoreRegNumbers(U32 SpReg, U32 PcReg) {
  Frames().SpReg = SpReg;
  Frames().PcReg = PcReg;
}

U32 ELF_GetSpRegNumber() { return Frames().SpReg; }
U32 ELF_GetPcRegNumber() { return Frames().PcReg; }
U64 ELF_GetCfaLookupCount() { return Frames().CfaLookups; }

Dwarf_Debug ELF_GetFrameDbg(const ELF_FILE* f) { return f && f->FrameDbg ? f->FrameDbg : (f ? f->Dbg : nullptr); }

namespace {

struct FRAME_LISTS {
  int Result = DW_DLV_ERROR;
  Dwarf_Cie* Cies = nullptr;
  Dwarf_Signed NumCies = 0;
  Dwarf_Fde* Fdes = nullptr;
  Dwarf_Signed NumFdes = 0;
};

// Reads the lists of .debug_frame, else of .eh_frame.
FRAME_LISTS _ReadFrameLists(Dwarf_Debug Dbg, Dwarf_Error* pError) {
  FRAME_LISTS l;
  l.Result = dwarf_get_fde_list(Dbg, &l.Cies, &l.NumCies, &l.Fdes, &l.NumFdes, pError);
  if (l.Result == DW_DLV_NO_ENTRY) {
    l.Result = dwarf_get_fde_list_eh(Dbg, &l.Cies, &l.NumCies, &l.Fdes, &l.NumFdes, pError);
  }
  return l;
}

// Enters lists read through Dbg into the file; reports a failed read.
int _EnterFrameLists(ELF_FILE* f, Dwarf_Debug Dbg, const FRAME_LISTS& l, Dwarf_Error* pError) {
  f->CfaOffsetFactor = ELF_FindSectionByName(f, ".note.iar") >= 0 ? 4 : 1;
  if (l.Result == DW_DLV_NO_ENTRY) {
    f->NumCies = f->NumFdes = 0;
    return 0;
  }
  if (l.Result != DW_DLV_OK) {
    ELF_DwarfCheck(Dbg, l.Result, pError);
    f->CieList = nullptr;
    f->FdeList = nullptr;
    f->NumCies = f->NumFdes = 0;
    return -1;
  }
  f->CieList = l.Cies;
  f->NumCies = l.NumCies;
  f->FdeList = l.Fdes;
  f->NumFdes = l.NumFdes;
  f->FrameDbg = Dbg == f->Dbg ? nullptr : Dbg;
  if (f->NumCies > 0) {
    I64 dataAlign = 1;
    if (_CieInfo(f, f->CieList[0], &f->ReturnAddrReg, &dataAlign) != 0) f->ReturnAddrReg = 0;
  }
  return 0;
}

}  // namespace

int ELF_InitFrames(ELF_FILE* f) {
  if (!ELF_IsInTable(f) || !f->Dbg) return -1;
  Dwarf_Error e = nullptr;
  const FRAME_LISTS l = _ReadFrameLists(f->Dbg, &e);
  return _EnterFrameLists(f, f->Dbg, l, &e);
}

void ELF_FreeFrames(ELF_FILE* f) {
  if (f && ELF_GetFrameDbg(f) && (f->CieList || f->FdeList)) {
    dwarf_fde_cie_list_dealloc(ELF_GetFrameDbg(f), f->CieList, f->NumCies, f->FdeList, f->NumFdes);
  }
  if (f) {
    f->CieList = nullptr;
    f->FdeList = nullptr;
    f->NumCies = f->NumFdes = 0;
    f->FrameDbg = nullptr;
  }
}

CFrameListReader::CFrameListReader(ELF_FILE* f) : m_pFile(f) {
  m_Handle = ELF_DwarfOpenAlike(f);
  if (!m_Handle) return;
  m_Thread = std::thread([this] {
    Dwarf_Error e = nullptr;
    const FRAME_LISTS l = _ReadFrameLists(m_Handle->Dbg, &e);
    // A failed read is done again through the file's own handle, which reports it.
    if (e) dwarf_dealloc_error(m_Handle->Dbg, e);
    m_Result = l.Result;
    m_Cies = l.Cies;
    m_NumCies = l.NumCies;
    m_Fdes = l.Fdes;
    m_NumFdes = l.NumFdes;
  });
}

CFrameListReader::~CFrameListReader() {
  if (m_Thread.joinable()) m_Thread.join();
  if (!m_Handle) return;
  if (m_Cies || m_Fdes) dwarf_fde_cie_list_dealloc(m_Handle->Dbg, m_Cies, m_NumCies, m_Fdes, m_NumFdes);
  dwarf_object_finish(m_Handle->Dbg, nullptr);
}

int CFrameListReader::Finish() {
  if (m_Thread.joinable()) m_Thread.join();
  ELF_FILE* f = m_pFile;
  if (!m_Handle || m_Result == DW_DLV_ERROR || !ELF_IsInTable(f) || !f->Dbg) return ELF_InitFrames(f);
  FRAME_LISTS l;
  l.Result = m_Result;
  l.Cies = std::exchange(m_Cies, nullptr);
  l.NumCies = m_NumCies;
  l.Fdes = std::exchange(m_Fdes, nullptr);
  l.NumFdes = m_NumFdes;
  const int r = _EnterFrameLists(f, m_Handle->Dbg, l, nullptr);
  // The lists live in the handle they were read through: it ends with the file.
  if (l.Result == DW_DLV_OK) f->WorkerDbgs.push_back(std::move(m_Handle));
  return r;
}

ELF_SYM_LOC ELF_ConvertRegRule(const Dwarf_Regtable_Entry3& rule, U32 Column) {
  ELF_SYM_LOC r{};
  ELF_SYM_LOC_PIECE& p = r.Pieces[0];
  U32 sp = Frames().SpReg;
  if (rule.dw_regnum == ELF_REG_SAME_VALUE && rule.dw_value_type == DW_EXPR_OFFSET && !rule.dw_offset_relevant) {
    p.Kind = LK_REGISTER;
    p.Reg = Column;
    r.NumPieces = 1;
    return r;
  }
  switch (rule.dw_value_type) {
    case DW_EXPR_OFFSET:
      if (rule.dw_offset_relevant) {
        p.Offset = _Signed(rule.dw_offset_or_block_len);
        if (Column == sp) {
          p.Kind = LK_REG_OFFSET;
          p.Reg = rule.dw_regnum;
        } else {
          p.Kind = LK_SAVED_AT_OFFSET;
        }
      } else {
        p.Kind = LK_REGISTER;
        p.Reg = rule.dw_regnum;
      }
      r.NumPieces = 1;
      break;
    case DW_EXPR_VAL_OFFSET:
      p.Kind = LK_CFA_VALUE;
      p.Offset = _Signed(rule.dw_offset_or_block_len);
      r.NumPieces = 1;
      break;
    case DW_EXPR_EXPRESSION:
      ELF_ReportWarning(ELF_ERR_CFA_EXPRESSION);
      break;
    case DW_EXPR_VAL_EXPRESSION:
      ELF_ReportWarning(ELF_ERR_CFA_VAL_EXPRESSION);
      break;
    default:
      ELF_ReportWarning(ELF_ERR_CFA_VALUE_TYPE);
      break;
  }
  return r;
}

U32 ELF_GetCfiRegRules(ELF_FILE* f, U64 Pc, U32 Count, ELF_SYM_LOC* paOut) {
  if (!ELF_IsInTable(f) || !f->Dbg || Count == 0 || !paOut || Pc == ~0ull) return 0;
  if (Count > ELF_MAX_CFI_REGS) Count = ELF_MAX_CFI_REGS;
  Dwarf_Fde fde = _FindFde(f, Pc, "dwarf_get_fde_info_for_all_regs3");
  if (!fde) return 0;
  FRAME_STATE& s = Frames();
  U32 raReg = f->ReturnAddrReg < 0 ? 0 : static_cast<U32>(f->ReturnAddrReg);
  U32 need = Count;
  if (raReg + 1 > need) need = raReg + 1;
  if (need > ELF_MAX_CFI_REGS) need = ELF_MAX_CFI_REGS;
  if (s.Scratch.size() < need) s.Scratch.resize(need);
  Dwarf_Regtable3 table{};
  table.rt3_reg_table_size = static_cast<Dwarf_Half>(need > 0xFFFF ? 0xFFFF : need);
  table.rt3_rules = s.Scratch.data();
  Dwarf_Addr rowPc = 0;
  Dwarf_Error e = nullptr;
  if (dwarf_get_fde_info_for_all_regs3(fde, Pc, &table, &rowPc, &e) != DW_DLV_OK) {
    ELF_DwarfCheck(ELF_GetFrameDbg(f), DW_DLV_ERROR, &e);
    return 0;
  }
  U32 sp = s.SpReg, pc = s.PcReg;
  for (U32 j = 0; j < Count; ++j) {
    if (j == sp) {
      paOut[j] = ELF_ConvertRegRule(table.rt3_cfa_rule, sp);
      if (paOut[j].NumPieces) paOut[j].Pieces[0].Offset *= f->CfaOffsetFactor;
    } else if (j == pc) {
      paOut[j] = raReg < need ? ELF_ConvertRegRule(s.Scratch[raReg], raReg) : ELF_SYM_LOC{};
    } else {
      paOut[j] = ELF_ConvertRegRule(s.Scratch[j], j);
    }
  }
  // The return-address register keeps its own rule: in the caller it holds what the callee left in it
  // (the return address while the callee has not changed it, or the value saved in its slot).
  return Count;
}

ELF_SYM_LOC ELF_GetCfaRule(ELF_FILE* f, U64 Pc) {
  if (!ELF_IsInTable(f) || !f->Dbg || Pc == ~0ull) return ELF_SYM_LOC{};
  if (Pc == f->LastCfaPc) return f->CfaRule;
  ++Frames().CfaLookups;
  Dwarf_Fde fde = _FindFde(f, Pc, "dwarf_get_fde_info_for_cfa_reg3");
  if (!fde) return ELF_SYM_LOC{};
  Dwarf_Small valueType = 0;
  Dwarf_Signed offsetRelevant = 0, offset = 0;
  Dwarf_Signed reg = 0;
  Dwarf_Ptr block = nullptr;
  Dwarf_Addr rowPc = 0, nextPc = 0;
  Dwarf_Bool more = 0;
  Dwarf_Error e = nullptr;
  if (dwarf_get_fde_info_for_cfa_reg3_b(fde, Pc, &valueType, &offsetRelevant, &reg, &offset, &block, &rowPc,
                                        &more, &nextPc, &e) != DW_DLV_OK) {
    ELF_DwarfCheck(ELF_GetFrameDbg(f), DW_DLV_ERROR, &e);
    return ELF_SYM_LOC{};
  }
  Dwarf_Regtable_Entry3 rule{};
  rule.dw_offset_relevant = static_cast<Dwarf_Small>(offsetRelevant != 0);
  rule.dw_value_type = valueType;
  rule.dw_regnum = static_cast<Dwarf_Half>(reg);
  rule.dw_offset_or_block_len = static_cast<Dwarf_Unsigned>(offset);
  f->CfaRule = ELF_ConvertRegRule(rule, Frames().SpReg);
  f->LastCfaPc = Pc;
  return f->CfaRule;
}

I64 ELF_GetReturnAddrReg() {
  ELF_FILE* f = ELF_GetLastOpenedFile();
  if (!ELF_IsFileReady(f) || f->NumCies <= 0) return -1;
  return f->ReturnAddrReg;
}

namespace {
U64 _Uleb(const U8*& p, const U8* end) {
  U64 v = 0;
  for (int i = 0; i < 9 && p < end; ++i) {
    U8 b = *p++;
    v |= U64(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) return v;
  }
  while (p < end && (*p & 0x80)) ++p;  // overlong: skip the rest
  if (p < end) ++p;
  return v;
}

I64 _Sleb(const U8*& p, const U8* end) {
  I64 v = 0;
  int shift = 0;
  U8 b = 0;
  while (p < end) {
    b = *p++;
    if (shift < 64) v |= I64(b & 0x7F) << shift;
    shift += 7;
    if (!(b & 0x80)) break;
  }
  if (shift < 64 && (b & 0x40)) v |= -(I64(1) << shift);
  return v;
}

void _Skip(const U8*& p, const U8* end, U64 n) { p = (U64(end - p) < n) ? end : p + n; }
}  // namespace

I64 ELF_GetMaxCfaOffset(ELF_FILE* f, U64 Pc) {
  if (!ELF_IsInTable(f) || !f->Dbg || Pc == ~0ull) return -1;
  Dwarf_Fde fde = _FindFde(f, Pc, "dwarf_get_fde_at_pc");
  if (!fde) return -1;
  Dwarf_Ptr instr = nullptr;
  Dwarf_Unsigned len = 0;
  Dwarf_Error e = nullptr;
  if (dwarf_get_fde_instr_bytes(fde, &instr, &len, &e) != DW_DLV_OK) {
    ELF_DwarfCheck(ELF_GetFrameDbg(f), DW_DLV_ERROR, &e);
    return -1;
  }
  I64 factor = 1;
  Dwarf_Cie cie = nullptr;
  if (dwarf_get_cie_of_fde(fde, &cie, &e) == DW_DLV_OK && cie) {
    I64 ra = 0;
    if (_CieInfo(f, cie, &ra, &factor) != 0) factor = 1;
  } else if (e) {
    ELF_DwarfCheck(ELF_GetFrameDbg(f), DW_DLV_ERROR, &e);
  }
  const U8* p = static_cast<const U8*>(instr);
  const U8* end = p + len;
  I64 cur = 0, lo = 0, hi = 0;
  while (p < end) {
    U8 op = *p++;
    U8 high = op & 0xC0;
    if (op == 0 || high == 0x40 || high == 0xC0) {
    } else if (high == 0x80) {
      _Uleb(p, end);
    } else {
      switch (op) {
        case 1: case 4: _Skip(p, end, 4); break;
        case 2: _Skip(p, end, 1); break;
        case 3: _Skip(p, end, 2); break;
        case 5: case 9: case 20: _Uleb(p, end); _Uleb(p, end); break;
        case 10: case 11: break;
        case 12: _Uleb(p, end); cur = static_cast<I64>(_Uleb(p, end)); break;
        case 14: cur = static_cast<I64>(_Uleb(p, end)); break;
        case 15: _Skip(p, end, _Uleb(p, end)); break;
        case 16: case 22: _Uleb(p, end); _Skip(p, end, _Uleb(p, end)); break;
        case 17: case 21: _Uleb(p, end); _Sleb(p, end); break;
        case 18: _Uleb(p, end); cur = _Sleb(p, end) * factor; break;
        case 19: cur = _Sleb(p, end) * factor; break;
        case 6: case 7: case 8: case 13: _Uleb(p, end); break;
        default: break;
      }
    }
    if (cur < lo) lo = cur;
    if (cur > hi) hi = cur;
  }
  I64 a = std::llabs(lo), b = std::llabs(hi);
  return a > b ? a : b;
}
