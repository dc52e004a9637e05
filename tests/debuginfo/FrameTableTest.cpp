// The frame table and its interpreter against libdwarf's frame interface
// (still linked for the DIEs): every FDE of every test program, every row
// and a mid-row address of each; hand-made sections for the instructions and
// augmentations the compilers do not emit; truncated and corrupt sections.

#include "ReaderTestSupport.h"
#include "support/TestSupport.h"
#include "debuginfo/CallFrameInfo.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/FrameTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

using namespace ReaderTest;

namespace {

// libdwarf's CIE and FDE lists of a file, read through its own handle.
class CLibdwarfFrames {
 public:
  explicit CLibdwarfFrames(ELF_FILE* f) : m_Dbg(f->Dbg) {
    Dwarf_Error e = nullptr;
    Result = dwarf_get_fde_list(m_Dbg, &Cies, &NumCies, &Fdes, &NumFdes, &e);
    if (Result == DW_DLV_NO_ENTRY) Result = dwarf_get_fde_list_eh(m_Dbg, &Cies, &NumCies, &Fdes, &NumFdes, &e);
    if (e) dwarf_dealloc_error(m_Dbg, e);
  }
  ~CLibdwarfFrames() {
    if (Result == DW_DLV_OK) dwarf_fde_cie_list_dealloc(m_Dbg, Cies, NumCies, Fdes, NumFdes);
  }
  CLibdwarfFrames(const CLibdwarfFrames&) = delete;
  CLibdwarfFrames& operator=(const CLibdwarfFrames&) = delete;

  int Result = DW_DLV_ERROR;
  Dwarf_Cie* Cies = nullptr;
  Dwarf_Signed NumCies = 0;
  Dwarf_Fde* Fdes = nullptr;
  Dwarf_Signed NumFdes = 0;

 private:
  Dwarf_Debug m_Dbg;
};

std::string RuleText(const Dwarf_Regtable_Entry3& r) {
  return std::to_string(r.dw_offset_relevant) + "/" + std::to_string(r.dw_value_type) + "/" + std::to_string(r.dw_regnum) +
         "/" + std::to_string(static_cast<I64>(r.dw_offset_or_block_len)) + "/" +
         std::to_string(reinterpret_cast<uintptr_t>(r.dw_block_ptr));
}

struct COMPARED {
  int Fdes = 0;
  int Rows = 0;
  int Errors = 0;  // addresses where both refused the instructions
};

// The row at Pc of FDE i, ours against libdwarf's (both the whole table and
// the CFA query); answers libdwarf's next row address, or 0 at the last row.
// Registers whose rules are not compared (a fault of libdwarf's, below).
using SKIPPED_REGS = std::vector<U32>;

U64 CompareRow(ELF_FILE* f, Dwarf_Fde Fde, U32 i, U64 Pc, const std::string& What, const SKIPPED_REGS& Skipped,
               COMPARED* pCount) {
  std::vector<Dwarf_Regtable_Entry3> rules(ELF_FRAME_TABLE_SIZE);
  Dwarf_Regtable3 table{};
  table.rt3_reg_table_size = ELF_FRAME_TABLE_SIZE;
  table.rt3_rules = rules.data();
  Dwarf_Addr rowPc = 0;
  Dwarf_Error e = nullptr;
  const int theirs = dwarf_get_fde_info_for_all_regs3(Fde, Pc, &table, &rowPc, &e);
  if (e) dwarf_dealloc_error(nullptr, e);
  ELF_FRAME_ROW row;
  ELF_FRAME_ERROR err;
  const int ours = ELF_GetFrameRow(f->Frames, i, Pc, &row, &err);
  EXPECT_EQ(ours, theirs) << What << " at 0x" << std::hex << Pc << ": " << err.Text;
  if (ours != DW_DLV_OK || theirs != DW_DLV_OK) {
    EXPECT_FALSE(ours == DW_DLV_ERROR && err.Text.empty()) << What;
    ++pCount->Errors;
    return 0;
  }
  ++pCount->Rows;
  EXPECT_EQ(row.RowPc, rowPc) << What << " at 0x" << std::hex << Pc;
  EXPECT_EQ(RuleText(row.Cfa), RuleText(table.rt3_cfa_rule)) << What << " CFA at 0x" << std::hex << Pc;
  for (U32 r = 0; r < ELF_FRAME_TABLE_SIZE; ++r) {
    if (std::find(Skipped.begin(), Skipped.end(), r) != Skipped.end()) continue;
    EXPECT_EQ(RuleText(row.Regs[r]), RuleText(rules[r])) << What << " r" << r << " at 0x" << std::hex << Pc;
  }
  Dwarf_Small type = 0;
  Dwarf_Signed relevant = 0, reg = 0, offset = 0;
  Dwarf_Ptr block = nullptr;
  Dwarf_Addr cfaRowPc = 0, nextPc = 0;
  Dwarf_Bool more = 0;
  EXPECT_EQ(dwarf_get_fde_info_for_cfa_reg3_b(Fde, Pc, &type, &relevant, &reg, &offset, &block, &cfaRowPc, &more, &nextPc, &e),
            DW_DLV_OK)
      << What;
  if (e) dwarf_dealloc_error(nullptr, e);
  EXPECT_EQ(row.Cfa.dw_value_type, type) << What;
  EXPECT_EQ(row.Cfa.dw_offset_relevant, relevant) << What;
  EXPECT_EQ(row.Cfa.dw_regnum, reg) << What;
  EXPECT_EQ(static_cast<I64>(row.Cfa.dw_offset_or_block_len), offset) << What;
  return more ? nextPc : 0;
}

// Every FDE of the file's table against libdwarf's list: ranges, CIE facts,
// instructions, and the rows at every row address and a mid-row address.
COMPARED CompareWithLibdwarf(ELF_FILE* f, const std::string& What, const SKIPPED_REGS& Skipped = {}) {
  COMPARED n;
  CLibdwarfFrames lib(f);
  const ELF_FRAME_TABLE& t = f->Frames;
  if (lib.Result != DW_DLV_OK) {
    EXPECT_TRUE(t.Fdes.empty()) << What;
    EXPECT_TRUE(t.Cies.empty()) << What;
    return n;
  }
  EXPECT_EQ(t.Cies.size(), static_cast<size_t>(lib.NumCies)) << What;
  EXPECT_EQ(t.Fdes.size(), static_cast<size_t>(lib.NumFdes)) << What;
  if (t.Fdes.size() != static_cast<size_t>(lib.NumFdes)) return n;
  for (U32 i = 0; i < t.Fdes.size(); ++i) {
    const ELF_FRAME_FDE& d = t.Fdes[i];
    Dwarf_Fde fde = lib.Fdes[i];
    Dwarf_Addr low = 0;
    Dwarf_Unsigned len = 0, byteLen = 0, cieOff = 0, fdeOff = 0;
    Dwarf_Ptr bytes = nullptr;
    Dwarf_Signed cieIndex = 0;
    Dwarf_Error e = nullptr;
    if (dwarf_get_fde_range(fde, &low, &len, &bytes, &byteLen, &cieOff, &cieIndex, &fdeOff, &e) != DW_DLV_OK) {
      ADD_FAILURE() << What;
      return n;
    }
    const std::string what = What + " FDE at 0x" + QString::number(fdeOff, 16).toStdString();
    EXPECT_EQ(d.Start, low) << what;
    EXPECT_EQ(d.Length, len) << what;
    EXPECT_EQ(d.Offset, fdeOff) << what;
    EXPECT_EQ(d.Cie, static_cast<U32>(cieIndex)) << what;
    Dwarf_Ptr instr = nullptr;
    Dwarf_Unsigned instrLen = 0;
    EXPECT_EQ(dwarf_get_fde_instr_bytes(fde, &instr, &instrLen, &e), DW_DLV_OK);
    EXPECT_EQ(t.Section.Data + d.InstrOff, instr) << what;
    EXPECT_EQ(d.InstrLen, instrLen) << what;
    Dwarf_Cie cie = nullptr;
    EXPECT_EQ(dwarf_get_cie_of_fde(fde, &cie, &e), DW_DLV_OK);
    Dwarf_Unsigned cieBytes = 0, codeAlign = 0, initLen = 0;
    Dwarf_Small version = 0;
    char* aug = nullptr;
    Dwarf_Signed dataAlign = 0;
    Dwarf_Half ra = 0, offSize = 0;
    Dwarf_Ptr init = nullptr;
    EXPECT_EQ(dwarf_get_cie_info_b(cie, &cieBytes, &version, &aug, &codeAlign, &dataAlign, &ra, &init, &initLen, &offSize, &e),
              DW_DLV_OK);
    const ELF_FRAME_CIE& c = t.Cies[d.Cie];
    EXPECT_EQ(c.Version, version) << what;
    EXPECT_EQ(c.CodeAlign, codeAlign) << what;
    EXPECT_EQ(c.DataAlign, dataAlign) << what;
    EXPECT_EQ(c.ReturnReg, ra) << what;
    EXPECT_EQ(t.Section.Data + c.InstrOff, init) << what;
    EXPECT_EQ(c.InstrLen, initLen) << what;
    ++n.Fdes;
    U64 pc = low;
    while (pc < low + len) {
      const U64 next = CompareRow(f, fde, i, pc, what, Skipped, &n);
      const U64 end = next > pc && next < low + len ? next : low + len;
      if (end - pc > 1) CompareRow(f, fde, i, pc + (end - pc) / 2, what, Skipped, &n);
      if (next <= pc) break;
      pc = next;
    }
  }
  return n;
}

class FrameTablePrograms : public ::testing::TestWithParam<QString> {};

TEST_P(FrameTablePrograms, EveryRowIsLibdwarfsRow) {
  ELF_FILE* f = ELF_Open(GetParam().toUtf8().constData(), true);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->Dbg, nullptr);
  const COMPARED n = CompareWithLibdwarf(f, GetParam().toStdString());
  EXPECT_GT(n.Fdes, 0);
  EXPECT_GE(n.Rows, 2 * n.Fdes);
  EXPECT_EQ(n.Errors, 0);
  ELF_Close(f);
}

QStringList FramePrograms() {
  QStringList out;
  for (const QString& dir : {TestSupport::ProgramsDir(), TestSupport::ProgramsDir() + QStringLiteral("/user")}) {
    for (const QFileInfo& fi : QDir(dir).entryInfoList({"*.elf"}, QDir::Files, QDir::Name)) {
      if (!fi.fileName().startsWith("large")) out << fi.absoluteFilePath();
    }
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, FrameTablePrograms, ::testing::ValuesIn(FramePrograms()),
                         [](const ::testing::TestParamInfo<QString>& i) {
                           return QFileInfo(i.param).dir().dirName().replace('-', '_').toStdString() + "_" +
                                  QFileInfo(i.param).baseName().replace('-', '_').toStdString();
                         });

// ---- Hand-made sections ----

// Builds frame section bytes (little-endian, 32-bit lengths).
class CFrameBytes {
 public:
  CFrameBytes& Byte(U8 b) {
    m_b.push_back(b);
    return *this;
  }
  CFrameBytes& Bytes(std::initializer_list<U8> l) {
    m_b.insert(m_b.end(), l);
    return *this;
  }
  CFrameBytes& Le(U64 v, U32 n) {
    for (U32 i = 0; i < n; ++i) m_b.push_back(static_cast<U8>(v >> (8 * i)));
    return *this;
  }
  CFrameBytes& Uleb(U64 v) {
    do {
      U8 b = v & 0x7F;
      v >>= 7;
      m_b.push_back(static_cast<U8>(b | (v ? 0x80 : 0)));
    } while (v);
    return *this;
  }
  CFrameBytes& Sleb(I64 v) {
    for (;;) {
      const U8 b = v & 0x7F;
      v >>= 7;
      const bool done = (v == 0 && !(b & 0x40)) || (v == -1 && (b & 0x40));
      m_b.push_back(static_cast<U8>(b | (done ? 0 : 0x80)));
      if (done) return *this;
    }
  }
  CFrameBytes& Str(const char* s) {
    m_b.insert(m_b.end(), s, s + std::strlen(s) + 1);
    return *this;
  }
  size_t Size() const { return m_b.size(); }
  const std::vector<U8>& Data() const { return m_b; }
  // Appends an entry: its 32-bit length, then Body (padded to 4 bytes with nops).
  U64 Entry(CFrameBytes Body) {
    while (Body.Size() % 4) Body.Byte(DW_CFA_nop);
    const U64 at = m_b.size();
    Le(Body.Size(), 4);
    m_b.insert(m_b.end(), Body.m_b.begin(), Body.m_b.end());
    return at;
  }

 private:
  std::vector<U8> m_b;
};

// A .debug_frame CIE: code alignment 2, data alignment -4, return address
// in r14, CFA = r13.
CFrameBytes DebugCie(U8 Version = 3) {
  CFrameBytes c;
  c.Le(0xFFFFFFFF, 4).Byte(Version).Str("");
  if (Version == 4) c.Bytes({4, 0});
  c.Uleb(2).Sleb(-4);
  if (Version == 1) {
    c.Byte(14);
  } else {
    c.Uleb(14);
  }
  return c.Bytes({DW_CFA_def_cfa, 13, 0});
}

CFrameBytes DebugFde(U64 Cie, U64 Start, U64 Length) {
  CFrameBytes d;
  return d.Le(Cie, 4).Le(Start, 4).Le(Length, 4);
}

// Every instruction, with rows between them (code alignment 2).
CFrameBytes AllInstructions(CFrameBytes d) {
  d.Byte(DW_CFA_advance_loc | 1).Bytes({DW_CFA_def_cfa_offset, 8}).Bytes({DW_CFA_offset | 14, 1});
  d.Byte(DW_CFA_remember_state).Byte(DW_CFA_advance_loc | 2).Bytes({DW_CFA_def_cfa_offset, 16});
  d.Bytes({DW_CFA_offset_extended, 4, 2}).Byte(DW_CFA_advance_loc | 1).Byte(DW_CFA_restore_state);
  d.Byte(DW_CFA_advance_loc | 1).Bytes({DW_CFA_val_offset, 5, 3}).Bytes({DW_CFA_val_offset_sf, 6}).Sleb(-2);
  d.Bytes({DW_CFA_register, 7, 8}).Bytes({DW_CFA_undefined, 9}).Bytes({DW_CFA_same_value, 10});
  d.Bytes({DW_CFA_advance_loc1, 3}).Bytes({DW_CFA_expression, 11, 2, 0x7D, 0x00});  // DW_OP_breg13 0
  d.Bytes({DW_CFA_val_expression, 12, 1, 0x9C});                                    // DW_OP_call_frame_cfa
  d.Byte(DW_CFA_advance_loc2).Le(2, 2).Bytes({DW_CFA_def_cfa_expression, 2, 0x7D, 0x08});
  d.Byte(DW_CFA_advance_loc4).Le(1, 4).Bytes({DW_CFA_def_cfa_sf, 7}).Sleb(-3);
  d.Bytes({DW_CFA_GNU_args_size, 16}).Bytes({DW_CFA_offset_extended_sf, 4}).Sleb(2);
  d.Byte(DW_CFA_advance_loc | 1).Byte(DW_CFA_restore | 14).Bytes({DW_CFA_restore_extended, 4});
  d.Bytes({DW_CFA_def_cfa_register, 11}).Byte(DW_CFA_nop).Byte(DW_CFA_def_cfa_offset_sf).Sleb(-5);
  d.Byte(DW_CFA_set_loc).Le(0x1020, 4).Byte(DW_CFA_MIPS_advance_loc8).Le(1, 8);
  d.Byte(DW_CFA_GNU_window_save).Byte(DW_CFA_advance_loc | 4).Bytes({DW_CFA_val_offset_sf, 5}).Sleb(1);
  return d;
}

// The .debug_frame of the hand-made tests: a CIE and FDEs at 0x1000 (every
// instruction), then FDEs whose instructions libdwarf refuses, each in a
// range of its own.
std::vector<U8> HandMadeDebugFrame() {
  CFrameBytes s;
  const U64 cie = s.Entry(DebugCie());
  s.Entry(AllInstructions(DebugFde(cie, 0x1000, 0x100)));
  s.Entry(DebugFde(cie, 0x1200, 0x10).Bytes({DW_CFA_advance_loc | 1, DW_CFA_GNU_negative_offset_extended, 4, 2}));
  s.Entry(DebugFde(cie, 0x1300, 0x10).Bytes({DW_CFA_advance_loc | 1, DW_CFA_restore_state}));
  s.Entry(DebugFde(cie, 0x1400, 0x10).Bytes({DW_CFA_advance_loc | 1, DW_CFA_offset_extended, 200, 1}));
  s.Entry(DebugFde(cie, 0x1500, 0x10).Bytes({DW_CFA_advance_loc | 1, DW_CFA_expression, 4, 9, 0x7D}));
  // A version 4 CIE (address and segment sizes) and a version 1 CIE (a byte return register).
  const U64 cie4 = s.Entry(DebugCie(4));
  s.Entry(DebugFde(cie4, 0x1600, 0x20).Bytes({DW_CFA_advance_loc | 2, DW_CFA_def_cfa_offset, 24}));
  const U64 cie1 = s.Entry(DebugCie(1));
  s.Entry(DebugFde(cie1, 0x1700, 0x20).Bytes({DW_CFA_advance_loc | 2, DW_CFA_offset | 4, 3}));
  return s.Data();
}

// An .eh_frame: a "zPLR" CIE with pc-relative 4-byte FDE pointers and an FDE
// with LSDA data, a "zR" CIE with absolute 4-byte pointers, a "zR" CIE with
// uleb128 pointers, and the closing zero length.
std::vector<U8> HandMadeEhFrame() {
  CFrameBytes s;
  const U64 cie = s.Entry(CFrameBytes()
                              .Le(0, 4)
                              .Byte(1)
                              .Str("zPLR")
                              .Uleb(2)
                              .Sleb(-4)
                              .Byte(14)
                              .Uleb(7)
                              .Bytes({DW_EH_PE_absptr})
                              .Le(0x2000, 4)
                              .Bytes({DW_EH_PE_pcrel | DW_EH_PE_sdata4, DW_EH_PE_pcrel | DW_EH_PE_sdata4})
                              .Bytes({DW_CFA_def_cfa, 13, 0}));
  // The FDE's CIE pointer is the distance back from itself; its start is
  // relative to the field that holds it (the section stands at address 0).
  U64 fde = s.Size();
  s.Entry(CFrameBytes()
              .Le(fde + 4 - cie, 4)
              .Le(0x3000 - (fde + 8), 4)
              .Le(0x40, 4)
              .Uleb(4)
              .Le(0x1234, 4)
              .Bytes({DW_CFA_advance_loc | 2, DW_CFA_def_cfa_offset, 8, DW_CFA_offset | 14, 1}));
  const U64 cie2 = s.Entry(CFrameBytes().Le(0, 4).Byte(1).Str("zR").Uleb(2).Sleb(-4).Byte(14).Uleb(1).Byte(DW_EH_PE_udata4).Bytes(
      {DW_CFA_def_cfa, 13, 0}));
  fde = s.Size();
  s.Entry(CFrameBytes().Le(fde + 4 - cie2, 4).Le(0x3100, 4).Le(0x20, 4).Uleb(0).Bytes({DW_CFA_advance_loc | 3, DW_CFA_def_cfa_offset, 16}));
  const U64 cie3 = s.Entry(CFrameBytes().Le(0, 4).Byte(3).Str("zR").Uleb(2).Sleb(-4).Uleb(14).Uleb(1).Byte(DW_EH_PE_uleb128).Bytes(
      {DW_CFA_def_cfa, 13, 4}));
  fde = s.Size();
  s.Entry(CFrameBytes().Le(fde + 4 - cie3, 4).Uleb(0x3200).Uleb(0x10).Uleb(0).Bytes({DW_CFA_advance_loc | 1, DW_CFA_undefined, 14}));
  s.Le(0, 4);
  return s.Data();
}

// A copy of a test program with its frame sections replaced by objcopy.
class CProgramWithFrames {
 public:
  CProgramWithFrames(const std::vector<U8>& Bytes, bool Eh, const char* Name, const QStringList& MoreArgs = {}) {
    const QString blob = m_Dir.filePath("frames.bin");
    QFile out(blob);
    if (!out.open(QIODevice::WriteOnly)) return;
    out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<qint64>(Bytes.size()));
    out.close();
    Path = m_Dir.filePath(QString::fromLatin1(Name) + ".elf");
    const QString in = TestSupport::ProgramPath("basic", "cm3", "O0", 4);
    QStringList args = Eh ? QStringList{"--remove-section", ".debug_frame", "--add-section", ".eh_frame=" + blob}
                          : QStringList{"--update-section", ".debug_frame=" + blob};
    RunTool("arm-none-eabi-objcopy", args << MoreArgs << in << Path);
  }
  QString Path;

 private:
  QTemporaryDir m_Dir;
};

struct OPENED {
  explicit OPENED(const QString& Path) : f(ELF_Open(Path.toUtf8().constData(), true)) {}
  ~OPENED() {
    if (f) ELF_Close(f);
  }
  OPENED(const OPENED&) = delete;
  OPENED& operator=(const OPENED&) = delete;
  ELF_FILE* f;
};

ELF_FRAME_ROW RowAt(ELF_FILE* f, U64 Pc) {
  ELF_FRAME_ROW row{};
  const I64 i = ELF_FindFrameFde(f->Frames, Pc);
  EXPECT_GE(i, 0) << std::hex << Pc;
  if (i >= 0) {
    EXPECT_EQ(ELF_GetFrameRow(f->Frames, static_cast<U32>(i), Pc, &row, nullptr), DW_DLV_OK) << std::hex << Pc;
  }
  return row;
}

TEST(FrameTable, HandMadeInstructionsGiveLibdwarfsRows) {
  CProgramWithFrames prog(HandMadeDebugFrame(), false, "ops");
  OPENED o(prog.Path);
  ASSERT_NE(o.f, nullptr);
  ASSERT_EQ(o.f->Frames.Fdes.size(), 7u);
  // libdwarf gives DW_CFA_val_offset_sf's rule to register 0 whatever register
  // the instruction names; the table gives it to the register named (r6 and
  // r5 here), and register 0 keeps its rule.
  const COMPARED n = CompareWithLibdwarf(o.f, "hand-made .debug_frame", {0, 5, 6});
  EXPECT_EQ(n.Fdes, 7);
  EXPECT_GE(n.Rows, 20);
  EXPECT_EQ(n.Errors, 8);  // four FDEs refused, at a row and mid-row each
  // What the rows mean: remember/restore state brings back the CFA offset
  // and the rules; val_offset and expressions carry their value types.
  ELF_FRAME_ROW r = RowAt(o.f, 0x1006);
  EXPECT_EQ(r.Cfa.dw_offset_or_block_len, 16u);
  EXPECT_EQ(static_cast<I64>(r.Regs[4].dw_offset_or_block_len), -8);
  r = RowAt(o.f, 0x1008);
  EXPECT_EQ(r.Cfa.dw_offset_or_block_len, 8u);
  EXPECT_EQ(r.Regs[4].dw_regnum, ELF_FRAME_SAME_VALUE);
  EXPECT_EQ(static_cast<I64>(r.Regs[14].dw_offset_or_block_len), -4);
  r = RowAt(o.f, 0x100A);
  EXPECT_EQ(r.Regs[5].dw_value_type, DW_EXPR_VAL_OFFSET);
  EXPECT_EQ(static_cast<I64>(r.Regs[5].dw_offset_or_block_len), -12);
  EXPECT_EQ(r.Regs[6].dw_value_type, DW_EXPR_VAL_OFFSET);
  EXPECT_EQ(static_cast<I64>(r.Regs[6].dw_offset_or_block_len), 8);
  EXPECT_EQ(r.Regs[0].dw_regnum, ELF_FRAME_SAME_VALUE);
  EXPECT_EQ(r.Regs[0].dw_offset_relevant, 0);
  EXPECT_EQ(r.Regs[7].dw_regnum, 8);
  EXPECT_EQ(r.Regs[9].dw_regnum, ELF_FRAME_UNDEFINED);
  r = RowAt(o.f, 0x1010);
  EXPECT_EQ(r.Regs[11].dw_value_type, DW_EXPR_EXPRESSION);
  EXPECT_EQ(r.Regs[12].dw_value_type, DW_EXPR_VAL_EXPRESSION);
  EXPECT_EQ(r.Regs[12].dw_offset_or_block_len, 1u);
  r = RowAt(o.f, 0x1014);
  EXPECT_EQ(r.Cfa.dw_value_type, DW_EXPR_EXPRESSION);
  EXPECT_EQ(r.Cfa.dw_offset_or_block_len, 2u);
  r = RowAt(o.f, 0x1016);
  EXPECT_EQ(r.Cfa.dw_regnum, 7);
  EXPECT_EQ(static_cast<I64>(r.Cfa.dw_offset_or_block_len), 12);
  r = RowAt(o.f, 0x1018);
  EXPECT_EQ(r.Cfa.dw_regnum, 11);
  EXPECT_EQ(static_cast<I64>(r.Cfa.dw_offset_or_block_len), 20);
  EXPECT_EQ(r.Regs[14].dw_regnum, ELF_FRAME_SAME_VALUE);
  EXPECT_EQ(RowAt(o.f, 0x1022).RowPc, 0x1022u);
  EXPECT_EQ(RowAt(o.f, 0x1029).RowPc, 0x1022u);
  EXPECT_EQ(RowAt(o.f, 0x102A).RowPc, 0x102Au);
  EXPECT_EQ(static_cast<I64>(RowAt(o.f, 0x102A).Regs[5].dw_offset_or_block_len), -4);
  // The queries of the unwinder report a refused row and answer nothing.
  MessageCapture msgs;
  ELF_SYM_LOC rules[16];
  EXPECT_EQ(ELF_GetCfiRegRules(o.f, 0x1302, 16, rules), 0u);
  EXPECT_EQ(ELF_GetCfaRule(o.f, 0x1302).NumPieces, 0u);
  ASSERT_FALSE(msgs.Messages().empty());
  EXPECT_FALSE(msgs.Messages().front().Text.empty());
}

TEST(FrameTable, IarProgramsScaleTheCfaOffsetOfTheStackPointersRule) {
  // A program with a .note.iar section counts the CFA offsets of its rows in
  // words; the stack pointer's rule (the CFA) gives them in bytes.
  QTemporaryDir dir;
  const QString note = dir.filePath("note.bin");
  QFile out(note);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write("IAR", 4);
  out.close();
  for (bool iar : {false, true}) {
    CProgramWithFrames prog(HandMadeDebugFrame(), false, iar ? "iar" : "gcc",
                            iar ? QStringList{"--add-section", ".note.iar=" + note} : QStringList{});
    OPENED o(prog.Path);
    ASSERT_NE(o.f, nullptr);
    EXPECT_EQ(o.f->CfaOffsetFactor, iar ? 4 : 1);
    ELF_SetCoreRegNumbers(13, 15);
    ELF_SYM_LOC rules[16];
    ASSERT_EQ(ELF_GetCfiRegRules(o.f, 0x1002, 16, rules), 16u);
    ASSERT_EQ(rules[13].NumPieces, 1u);
    EXPECT_EQ(rules[13].Pieces[0].Offset, iar ? 32 : 8);
    EXPECT_EQ(rules[14].Pieces[0].Offset, -4);  // saved registers' offsets are not scaled
  }
}

TEST(FrameTable, EhFrameAugmentationsAndPointerEncodings) {
  CProgramWithFrames prog(HandMadeEhFrame(), true, "eh");
  OPENED o(prog.Path);
  ASSERT_NE(o.f, nullptr);
  ASSERT_EQ(o.f->Frames.Fdes.size(), 3u);
  EXPECT_TRUE(o.f->Frames.Section.Eh);
  EXPECT_EQ(o.f->Frames.Fdes[0].Start, 0x3000u);
  EXPECT_EQ(o.f->Frames.Fdes[0].Length, 0x40u);
  EXPECT_EQ(o.f->Frames.Fdes[1].Start, 0x3100u);
  EXPECT_EQ(o.f->Frames.Fdes[2].Start, 0x3200u);
  const COMPARED n = CompareWithLibdwarf(o.f, "hand-made .eh_frame");
  EXPECT_EQ(n.Fdes, 3);
  EXPECT_EQ(n.Errors, 0);
  EXPECT_EQ(RowAt(o.f, 0x3004).Cfa.dw_offset_or_block_len, 8u);
  EXPECT_EQ(RowAt(o.f, 0x3202).Regs[14].dw_regnum, ELF_FRAME_UNDEFINED);
}

// Section bytes placed just before an inaccessible page: a read past their
// end stops the test.
class CGuardedBytes {
 public:
  explicit CGuardedBytes(const std::vector<U8>& Bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    m_Size = (Bytes.size() + page - 1) / page * page + page;
    void* p = mmap(nullptr, m_Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    m_pBase = static_cast<U8*>(p);
    mprotect(m_pBase + m_Size - page, page, PROT_NONE);
    Data = m_pBase + m_Size - page - Bytes.size();
    if (!Bytes.empty()) std::memcpy(Data, Bytes.data(), Bytes.size());
  }
  ~CGuardedBytes() {
    if (m_pBase) munmap(m_pBase, m_Size);
  }
  CGuardedBytes(const CGuardedBytes&) = delete;
  CGuardedBytes& operator=(const CGuardedBytes&) = delete;
  U8* Data = nullptr;

 private:
  U8* m_pBase = nullptr;
  size_t m_Size = 0;
};

// Reads the bytes as a frame section and runs every FDE at each of its first
// addresses: answers how many reads failed, each with a reason.
int ReadAndRun(const std::vector<U8>& Bytes, bool Eh) {
  CGuardedBytes g(Bytes);
  ELF_FRAME_SECTION s;
  s.Data = g.Data;
  s.Size = Bytes.size();
  s.Eh = Eh;
  ELF_FRAME_TABLE t;
  ELF_FRAME_ERROR e;
  const int r = ELF_ReadFrameSection(s, &t, &e);
  if (r == DW_DLV_ERROR) {
    EXPECT_FALSE(e.Text.empty());
    EXPECT_TRUE(t.Fdes.empty());
    return 1;
  }
  for (U32 i = 0; i < t.Fdes.size(); ++i) {
    for (U64 pc = t.Fdes[i].Start; pc < t.Fdes[i].Start + std::min<U64>(t.Fdes[i].Length, 0x30); ++pc) {
      ELF_FRAME_ROW row;
      ELF_FRAME_ERROR re;
      if (ELF_GetFrameRow(t, i, pc, &row, &re) != DW_DLV_OK) {
        EXPECT_FALSE(re.Text.empty());
      }
    }
  }
  return 0;
}

TEST(FrameTable, TruncatedAndCorruptSectionsAreRefusedWithoutReadingPastThem) {
  for (bool eh : {false, true}) {
    const std::vector<U8> whole = eh ? HandMadeEhFrame() : HandMadeDebugFrame();
    EXPECT_EQ(ReadAndRun(whole, eh), 0);
    int failed = 0;
    for (size_t n = 0; n < whole.size(); ++n) {
      failed += ReadAndRun(std::vector<U8>(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(n)), eh);
    }
    EXPECT_GT(failed, static_cast<int>(whole.size() / 2));
    for (size_t i = 0; i < whole.size(); ++i) {
      for (U8 b : {U8(0xFF), U8(0x80), U8(0x00)}) {
        std::vector<U8> bytes = whole;
        bytes[i] = b;
        ReadAndRun(bytes, eh);
      }
    }
  }
}

TEST(FrameTable, ACorruptSectionIsReportedAtOpenAndAnswersNothing) {
  std::vector<U8> bytes = HandMadeDebugFrame();
  bytes.resize(bytes.size() - 6);  // the last FDE runs off the end
  CProgramWithFrames prog(bytes, false, "cut");
  MessageCapture msgs;
  OPENED o(prog.Path);
  ASSERT_NE(o.f, nullptr);
  EXPECT_TRUE(msgs.HasCode(ELF_ERR_CALL_FRAMES));
  EXPECT_TRUE(o.f->Frames.Fdes.empty());
  EXPECT_EQ(CLibdwarfFrames(o.f).Result, DW_DLV_ERROR);
  ELF_SYM_LOC rules[16];
  EXPECT_EQ(ELF_GetCfiRegRules(o.f, 0x1002, 16, rules), 0u);
  EXPECT_EQ(ELF_GetMaxCfaOffset(o.f, 0x1002), -1);
}

}  // namespace
