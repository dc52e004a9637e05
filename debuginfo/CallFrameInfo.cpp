/*
 * Tells, for a PC in a loaded file, where the CFA and the caller's registers are found, by
 * searching the file's call frame table and converting the DWARF rules it yields into location
 * records. Loading has two halves: _ReadFrames works from section descriptions alone, so it can
 * run on a second thread, and _EnterFrames writes the outcome into the file on the calling thread.
 * Queries come after that and read f->Frames. The core's register numbers and the lookup count are
 * shared by all files.
 */
#include "debuginfo/CallFrameInfo.h"

#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/DwarfAccess.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/SymbolRelocation.h"

#include <cstdlib>
#include <utility>
#include <vector>

namespace {

struct FRAME_STATE {
  // 13 and 15 hold until ELF_SetCoreRegNumbers replaces them.
  U32 SpReg = 13;
  U32 PcReg = 15;
  U64 CfaLookups = 0;
};

FRAME_STATE& Frames() {
  static FRAME_STATE s;
  return s;
}

// The FDE covering a PC, or -1.
I64 _FindFde(const ELF_FILE* f, U64 Pc) { return ELF_FindFrameFde(f->Frames, Pc); }

// The frame section's bytes in the image, where the table's entries point: the load hands
// .debug_frame's pages back once it has read the entries, and they are read again here.
bool _HasFrameBytes(const ELF_FILE* f) {
  return ELF_EnsureSectionImage(f, f->Frames.Section.Eh ? ".eh_frame" : ".debug_frame");
}

// The row of the rule table in force at Pc, in FDE Fde; false after
// reporting why it could not be had.
bool _Row(const ELF_FILE* f, I64 Fde, U64 Pc, ELF_FRAME_ROW* pRow, const char* sFunction) {
  if (!_HasFrameBytes(f)) {
    ELF_RaiseDwarfErrno(DW_DLE_ELF_SECT_ERR, sFunction, "the call frame section cannot be read again");
    return false;
  }
  ELF_FRAME_ERROR e;
  if (ELF_GetFrameRow(f->Frames, static_cast<U32>(Fde), Pc, pRow, &e) == DW_DLV_OK) return true;
  ELF_RaiseDwarfErrno(e.DwarfErrno, sFunction, e.Text.c_str());
  return false;
}

// Rule offsets travel in an unsigned field as two's complement: 0xFFFFFFFFFFFFFFFC becomes -4.
I64 _Signed(Dwarf_Unsigned v) { return static_cast<I64>(v); }

// Where a frame section of a file stands; absent when the file has none or
// an empty one.
struct FRAME_SOURCE {
  bool Present = false;
  bool Unreadable = false;
  ELF_FRAME_SECTION Section;
};

FRAME_SOURCE _FrameSource(const ELF_FILE* f, const char* sName, bool Eh) {
  FRAME_SOURCE src;
  const I32 n = ELF_FindSectionByName(f, sName);
  if (n < 0) return src;
  const U32 i = static_cast<U32>(n);
  const U64 addr = ELF_GetSectionAddrTranslated(f, i);
  // An address of all ones counts as size 0, so such a section is taken as absent.
  const U64 size = addr == ~0ull ? 0 : ELF_GetSectionSize(f, i);
  if (size == 0) return src;
  src.Present = true;
  // Without data the section stays Present but Unreadable, which _ReadFrames turns into an error
  // instead of passing on to the other section.
  src.Section.Data = ELF_GetSectionType(f, i) == 8 ? nullptr : ELF_GetSectionData(f, i);
  src.Unreadable = src.Section.Data == nullptr;
  src.Section.Size = size;
  src.Section.Addr = addr;
  src.Section.Eh = Eh;
  src.Section.BigEndian = ELF_GetDataEncoding(f) == 1;
  src.Section.AddrSize = ELF_GetFileClass(f) == 2 ? 8 : 4;
  return src;
}

struct FRAME_SOURCES {
  FRAME_SOURCE Debug;
  FRAME_SOURCE Eh;
};

// Both sections are looked up in advance, so that the reading step needs no access to the
// ELF_FILE.
FRAME_SOURCES _FrameSources(const ELF_FILE* f) {
  return FRAME_SOURCES{_FrameSource(f, ".debug_frame", false), _FrameSource(f, ".eh_frame", true)};
}

// Reads .debug_frame, else (when it has no entries) .eh_frame.
int _ReadFrames(const FRAME_SOURCES& Sources, ELF_FRAME_TABLE* pTable, ELF_FRAME_ERROR* pError) {
  for (const FRAME_SOURCE* s : {&Sources.Debug, &Sources.Eh}) {
    if (!s->Present) continue;
    if (s->Unreadable) {
      pError->DwarfErrno = DW_DLE_ELF_SECT_ERR;
      pError->Text = "the call frame section lies outside the file";
      return DW_DLV_ERROR;
    }
    const int r = ELF_ReadFrameSection(s->Section, pTable, pError);
    // Only a section without entries lets the loop go on; a damaged .debug_frame ends it with its
    // error, even if .eh_frame could be read.
    if (r != DW_DLV_NO_ENTRY) return r;
  }
  *pTable = ELF_FRAME_TABLE{};
  return DW_DLV_NO_ENTRY;
}

// Enters a table read into the file; reports a failed read.
int _EnterFrames(ELF_FILE* f, int Result, ELF_FRAME_TABLE&& Table, const ELF_FRAME_ERROR& Error) {
  f->CfaOffsetFactor = ELF_FindSectionByName(f, ".note.iar") >= 0 ? 4 : 1;
  // The old table and the cached CFA rule go before the result is looked at, so a failed or empty
  // read leaves neither behind. All ones can mark the empty cache because ELF_GetCfaRule turns
  // that PC away first.
  f->Frames = ELF_FRAME_TABLE{};
  f->LastCfaPc = ~0ull;
  if (Result == DW_DLV_NO_ENTRY) return 0;
  if (Result != DW_DLV_OK) {
    ELF_RaiseDwarfErrno(Error.DwarfErrno, "ELF_InitFrames", Error.Text.c_str());
    return -1;
  }
  f->Frames = std::move(Table);
  // The first CIE's return column serves for the whole file.
  if (!f->Frames.Cies.empty()) f->ReturnAddrReg = f->Frames.Cies.front().ReturnReg;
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

int ELF_InitFrames(ELF_FILE* f) {
  if (!ELF_IsInTable(f) || !f->Dbg) return -1;
  ELF_FRAME_TABLE table;
  ELF_FRAME_ERROR error;
  const int r = _ReadFrames(_FrameSources(f), &table, &error);
  return _EnterFrames(f, r, std::move(table), error);
}

void ELF_FreeFrames(ELF_FILE* f) {
  if (f) f->Frames = ELF_FRAME_TABLE{};
}

CFrameListReader::CFrameListReader(ELF_FILE* f) : m_pFile(f) {
  // The thread starts in the body, not the initializer list: m_Thread is declared before the
  // members the thread writes, which must be constructed by then.
  if (!ELF_IsInTable(f) || !f->Dbg) return;
  // The sections are found here; the thread reads only their bytes.
  m_Thread = std::thread([this, sources = _FrameSources(f)] { m_Result = _ReadFrames(sources, &m_Table, &m_Error); });
}

CFrameListReader::~CFrameListReader() {
  // Destroying a joinable std::thread ends the program, and the thread still writes to this
  // object's members.
  if (m_Thread.joinable()) m_Thread.join();
}

int CFrameListReader::Finish() {
  // No thread was started, or an earlier call has joined it: the table is read here instead.
  if (!m_Thread.joinable()) return ELF_InitFrames(m_pFile);
  m_Thread.join();
  ELF_FILE* f = m_pFile;
  // Checked again, since the file may have left the table while the thread was reading.
  if (!ELF_IsInTable(f) || !f->Dbg) return -1;
  return _EnterFrames(f, m_Result, std::move(m_Table), m_Error);
}

// NumPieces stays 0 when the rule can't be expressed as a location. Column matters for offset
// rules: register 13 with offset 8 means the value 13's content + 8 for the stack-pointer column,
// while offset -4 in another column means saved at CFA - 4.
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
        // An undefined column built by ELF_GetCfiRegRules also ends here, with ELF_FRAME_UNDEFINED
        // as its register.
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

// Fills paOut by register number and returns how many entries were written, at most
// ELF_MAX_CFI_REGS; on 0 paOut is untouched.
U32 ELF_GetCfiRegRules(ELF_FILE* f, U64 Pc, U32 Count, ELF_SYM_LOC* paOut) {
  if (!ELF_IsInTable(f) || !f->Dbg || Count == 0 || !paOut || Pc == ~0ull) return 0;
  if (Count > ELF_MAX_CFI_REGS) Count = ELF_MAX_CFI_REGS;
  const I64 fde = _FindFde(f, Pc);
  if (fde < 0) return 0;
  ELF_FRAME_ROW row;
  if (!_Row(f, fde, Pc, &row, "ELF_GetCfiRegRules")) return 0;
  const FRAME_STATE& s = Frames();
  const U32 raReg = f->ReturnAddrReg < 0 ? 0 : static_cast<U32>(f->ReturnAddrReg);
  // Columns past the rule table are undefined.
  Dwarf_Regtable_Entry3 undefined{};
  undefined.dw_value_type = DW_EXPR_OFFSET;
  undefined.dw_regnum = ELF_FRAME_UNDEFINED;
  auto rule = [&](U32 Column) -> const Dwarf_Regtable_Entry3& {
    return Column < ELF_FRAME_TABLE_SIZE ? row.Regs[Column] : undefined;
  };
  const U32 sp = s.SpReg, pc = s.PcReg;
  for (U32 j = 0; j < Count; ++j) {
    if (j == sp) {
      // The caller's stack pointer is the CFA itself, so this entry comes from the CFA rule, not
      // from the column's own.
      paOut[j] = ELF_ConvertRegRule(row.Cfa, sp);
      if (paOut[j].NumPieces) paOut[j].Pieces[0].Offset *= f->CfaOffsetFactor;
    } else if (j == pc) {
      // The caller's PC is what the return-address column describes: with raReg 14 and pc 15,
      // entry 15 is converted from column 14.
      paOut[j] = raReg < ELF_MAX_CFI_REGS ? ELF_ConvertRegRule(rule(raReg), raReg) : ELF_SYM_LOC{};
    } else {
      paOut[j] = ELF_ConvertRegRule(rule(j), j);
    }
  }
  // The return-address register keeps its own rule: in the caller it holds what the callee left in it
  // (the return address while the callee has not changed it, or the value saved in its slot).
  return Count;
}

ELF_SYM_LOC ELF_GetCfaRule(ELF_FILE* f, U64 Pc) {
  if (!ELF_IsInTable(f) || !f->Dbg || Pc == ~0ull) return ELF_SYM_LOC{};
  if (Pc == f->LastCfaPc) return f->CfaRule;
  // Counts cache misses, including those that then find no rule.
  ++Frames().CfaLookups;
  const I64 fde = _FindFde(f, Pc);
  if (fde < 0) return ELF_SYM_LOC{};
  ELF_FRAME_ROW row;
  if (!_Row(f, fde, Pc, &row, "ELF_GetCfaRule")) return ELF_SYM_LOC{};
  f->CfaRule = ELF_ConvertRegRule(row.Cfa, Frames().SpReg);
  // Set only once the rule is stored, so a failed lookup leaves the previous pair intact.
  f->LastCfaPc = Pc;
  return f->CfaRule;
}

I64 ELF_GetReturnAddrReg() {
  ELF_FILE* f = ELF_GetLastOpenedFile();
  if (!ELF_IsFileReady(f) || f->Frames.Cies.empty()) return -1;
  return f->ReturnAddrReg;
}

namespace {
// Seven bits a byte, lowest first: E5 8E 26 gives 101 + (14 << 7) + (38 << 14) = 624485. Stops at
// end if the bytes run out.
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
  // Bit 0x40 of the last byte is the sign: 7C gives 124 | -128 = -4.
  if (shift < 64 && (b & 0x40)) v |= -(I64(1) << shift);
  return v;
}

// Compares n with the bytes left before adding, so a huge length can't carry p past end.
void _Skip(const U8*& p, const U8* end, U64 n) { p = (U64(end - p) < n) ? end : p + n; }
}  // namespace

// Pc only selects the FDE: the result is the largest CFA offset, by magnitude, that its
// instructions set anywhere, or -1 if they can't be had. Offsets 8, 24, 8 give 24.
I64 ELF_GetMaxCfaOffset(ELF_FILE* f, U64 Pc) {
  if (!ELF_IsInTable(f) || !f->Dbg || Pc == ~0ull) return -1;
  const I64 i = _FindFde(f, Pc);
  if (i < 0) return -1;
  if (!_HasFrameBytes(f)) return -1;
  const ELF_FRAME_FDE& fde = f->Frames.Fdes[static_cast<size_t>(i)];
  const I64 factor = f->Frames.Cies[fde.Cie].DataAlign;
  const U8* p = f->Frames.Section.Data + fde.InstrOff;
  const U8* end = p + fde.InstrLen;
  I64 cur = 0, lo = 0, hi = 0;
  while (p < end) {
    U8 op = *p++;
    U8 high = op & 0xC0;
    // These carry their operand in the low six bits or have none, so nothing follows to skip.
    if (op == 0 || high == 0x40 || high == 0xC0) {
    } else if (high == 0x80) {
      _Uleb(p, end);
    } else {
      // Operands that don't touch the CFA offset must still be stepped over, or their bytes would
      // be taken for instructions.
      switch (op) {
        case 1: case 4: _Skip(p, end, 4); break;
        case 2: _Skip(p, end, 1); break;
        case 3: _Skip(p, end, 2); break;
        case 5: case 9: case 20: _Uleb(p, end); _Uleb(p, end); break;
        case 10: case 11: break;
        case 12: _Uleb(p, end); cur = static_cast<I64>(_Uleb(p, end)); break;
        case 14: cur = static_cast<I64>(_Uleb(p, end)); break;
        // _Skip takes p by reference, so it starts behind the length that _Uleb has just read.
        case 15: _Skip(p, end, _Uleb(p, end)); break;
        case 16: case 22: _Uleb(p, end); _Skip(p, end, _Uleb(p, end)); break;
        case 17: case 21: _Uleb(p, end); _Sleb(p, end); break;
        // The signed forms are stored divided by the data alignment: -2 with alignment -4 is
        // offset 8.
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
