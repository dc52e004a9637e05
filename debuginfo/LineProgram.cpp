/*
 * Decodes one unit's line table from the raw section bytes into rows and then into an
 * ELF_UNIT_LINE_TABLE. ELF_ReadLineProgram asks libdwarf only for the table's offset, the
 * compilation directory and the address size. ReadHeader must succeed first, since it sets the
 * bounds, the opcode parameters and the directory and file lists that Run and PathOf work from.
 * Run then replays the opcodes into rows, and the table builder asks for a path when it meets a
 * new file number. A false from one of these steps gives the whole table up, and the output is
 * assigned only at the very end.
 */
#include "debuginfo/LineProgram.h"

#include "debuginfo/ElfReader.h"
#include "debuginfo/UnitScanner.h"

#include <cstring>

namespace {

// The operand counts of the standard opcodes 1 to 12 (DWARF 3 and later).
constexpr U8 kStdOperands[12] = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1};
// Unknown extended opcodes longer than this are left to libdwarf.
constexpr U64 kMaxSkippedExtended = 100;

// Name points into the section bytes and is not a copy, so it lives only as long as they do. Dir
// is the number as stored, whose meaning depends on the version (see PathOf).
struct LINE_FILE {
  const char* Name = nullptr;  // null when the entry names none
  U64 Dir = 0;
};

// One row as libdwarf records it.
struct LINE_ROW {
  U64 Addr;
  U64 Line;
  U64 File;
  U64 Column;
  bool End;
  bool Stmt;
};

class CLineProgram {
 public:
  CLineProgram(const ELF_FILE* f, U16 AddrSize) : m_pFile(f), m_AddrSize(AddrSize) {
    // Without this section m_LineStr stays null, and a table that uses DW_FORM_line_strp is
    // refused in LineString.
    const int n = ELF_ScanSection(f, ".debug_line_str");
    if (n >= 0) {
      m_LineStr = ELF_GetSectionData(f, static_cast<U32>(n));
      m_LineStrSize = ELF_GetSectionSize(f, static_cast<U32>(n));
    }
  }
  bool ReadHeader(const U8* Section, U64 SectionSize, U64 Offset);
  bool Run(std::vector<LINE_ROW>* pRows) const;
  U16 Version() const { return m_Version; }
  // The path text libdwarf gives a row of this file number; false where
  // libdwarf answers with an error or with no entry.
  bool PathOf(U64 FileNo, const char* sCompDir, std::string* pPath) const;
  bool FileZeroMeansTheFirst() const;
  std::string FirstFilePath(const std::vector<LINE_ROW>& Rows, const char* sCompDir) const;

 private:
  // Checks no bounds: the caller must have made sure that Size bytes remain.
  U64 Read(const U8* p, unsigned Size) const {
    switch (Size) {
      case 1: return *p;
      case 2: return ELF_Read16(m_pFile, p);
      case 4: return ELF_Read32(m_pFile, p);
      default: return ELF_Read64(m_pFile, p);
    }
  }
  bool String(const U8*& p, const char** ps) const;
  bool LineString(const U8*& p, const char** ps) const;
  bool PathForm(U64 Form, const U8*& p, const char** ps) const;
  bool ReadDirsAndFiles(const U8*& p);
  bool ReadEntryFormats(const U8*& p, std::vector<std::pair<U64, U64>>* pFormats) const;
  U64 FileBase() const { return m_Version >= 5 ? 0 : 1; }
  // Turns a file number into an entry: in version 4 number 1 is m_Files[0] and number 0 gives
  // null, in version 5 number 0 is m_Files[0]. The lower bound is tested first because 0 - 1 would
  // wrap around.
  const LINE_FILE* File(U64 FileNo) const {
    return FileNo >= FileBase() && FileNo - FileBase() < m_Files.size() ? &m_Files[FileNo - FileBase()] : nullptr;
  }

  const ELF_FILE* m_pFile;
  U16 m_AddrSize;
  U16 m_Version = 0;
  unsigned m_OffsetSize = 4;
  const U8* m_End = nullptr;      // of the unit's table
  const U8* m_Program = nullptr;  // its first opcode
  U8 m_MinInst = 1;
  bool m_DefaultStmt = false;
  I8 m_LineBase = 0;
  U8 m_LineRange = 1;
  U8 m_OpcodeBase = 13;
  const U8* m_LineStr = nullptr;  // .debug_line_str
  U64 m_LineStrSize = 0;
  std::vector<const char*> m_Dirs;
  std::vector<LINE_FILE> m_Files;
};

// Hands out the text in place and moves p past its terminator, so "ab" takes three bytes. A text
// that does not end before m_End is refused.
bool CLineProgram::String(const U8*& p, const char** ps) const {
  if (p >= m_End) return false;
  const void* Nul = std::memchr(p, 0, static_cast<size_t>(m_End - p));
  if (!Nul) return false;
  *ps = reinterpret_cast<const char*>(p);
  p = static_cast<const U8*>(Nul) + 1;
  return true;
}

bool CLineProgram::LineString(const U8*& p, const char** ps) const {
  if (!m_LineStr || static_cast<U64>(m_End - p) < m_OffsetSize) return false;
  const U8* Data = m_LineStr;
  const U64 Size = m_LineStrSize;
  const U64 Offset = Read(p, m_OffsetSize);
  p += m_OffsetSize;
  // The terminator must lie inside the section, because the path code later treats the result as
  // an ordinary C string.
  if (Offset >= Size || !std::memchr(Data + Offset, 0, static_cast<size_t>(Size - Offset))) return false;
  *ps = reinterpret_cast<const char*>(Data + Offset);
  return true;
}

bool CLineProgram::PathForm(U64 Form, const U8*& p, const char** ps) const {
  if (Form == DW_FORM_string) return String(p, ps);
  if (Form == DW_FORM_line_strp) return LineString(p, ps);
  return false;
}

// Reads pairs of content type and form, which tell how each entry that follows is laid out. It
// appends to pFormats, so the caller clears the vector before using it again.
bool CLineProgram::ReadEntryFormats(const U8*& p, std::vector<std::pair<U64, U64>>* pFormats) const {
  if (p >= m_End) return false;
  const U8 Count = *p++;
  for (U8 i = 0; i < Count; ++i) {
    U64 Type = 0, Form = 0;
    if (!ELF_ScanUleb(p, m_End, &Type) || !ELF_ScanUleb(p, m_End, &Form)) return false;
    pFormats->emplace_back(Type, Form);
  }
  return true;
}

bool CLineProgram::ReadDirsAndFiles(const U8*& p) {
  // Before version 5 both lists end with an empty text instead of carrying a count.
  if (m_Version < 5) {
    const char* s = nullptr;
    for (;;) {
      if (!String(p, &s)) return false;
      if (!*s) break;
      m_Dirs.push_back(s);
    }
    for (;;) {
      LINE_FILE f;
      U64 Skipped = 0;
      if (!String(p, &f.Name)) return false;
      if (!*f.Name) return true;
      // A directory number may equal the size of m_Dirs, as 0 stands for the compilation
      // directory: with two directories 0, 1 and 2 are valid. The two values read into Skipped,
      // the file's time and length, are not kept.
      if (!ELF_ScanUleb(p, m_End, &f.Dir) || f.Dir > m_Dirs.size() || !ELF_ScanUleb(p, m_End, &Skipped) ||
          !ELF_ScanUleb(p, m_End, &Skipped)) {
        return false;
      }
      m_Files.push_back(f);
    }
  }
  std::vector<std::pair<U64, U64>> Formats;
  U64 Count = 0;
  if (!ReadEntryFormats(p, &Formats) || !ELF_ScanUleb(p, m_End, &Count)) return false;
  // Entries without a format take no bytes, so the count would have no data behind it.
  if (Formats.empty() && Count > 0) return false;
  for (U64 i = 0; i < Count; ++i) {
    const char* s = nullptr;
    for (const auto& [Type, Form] : Formats) {
      // A directory described by more than a path is refused, even if the extra field could be
      // skipped.
      if (Type != DW_LNCT_path || !PathForm(Form, p, &s)) return false;
    }
    m_Dirs.push_back(s);
  }
  Formats.clear();
  if (!ReadEntryFormats(p, &Formats) || !ELF_ScanUleb(p, m_End, &Count)) return false;
  for (U64 i = 0; i < Count; ++i) {
    LINE_FILE f;
    for (const auto& [Type, Form] : Formats) {
      U64 Value = 0;
      switch (Type) {
        case DW_LNCT_path:
          if (!PathForm(Form, p, &f.Name)) return false;
          break;
        case DW_LNCT_directory_index:
          if (Form != DW_FORM_udata || !ELF_ScanUleb(p, m_End, &f.Dir)) return false;
          break;
        case DW_LNCT_timestamp:
        // Read only to move p past the field; the value is dropped.
        case DW_LNCT_size:
          if (Form != DW_FORM_udata || !ELF_ScanUleb(p, m_End, &Value)) return false;
          break;
        case DW_LNCT_MD5:
          if (Form != DW_FORM_data16 || m_End - p < 16) return false;
          p += 16;
          break;
        default:
          return false;
      }
    }
    m_Files.push_back(f);
  }
  return true;
}

bool CLineProgram::ReadHeader(const U8* Section, U64 SectionSize, U64 Offset) {
  if (Offset >= SectionSize) return false;
  const U8* p = Section + Offset;
  U64 Length = 0;
  if (!ELF_ScanInitialLength(m_pFile, p, Section + SectionSize, &Length, &m_OffsetSize)) return false;
  // From here on m_End, not the end of the section, bounds the reads, so one unit's table cannot
  // run into the next.
  m_End = p + Length;
  if (m_End - p < 2) return false;
  m_Version = ELF_Read16(m_pFile, p);
  p += 2;
  if (m_Version < 2 || m_Version > 5) return false;
  if (m_Version == 5) {
    // The table's own address size must be the unit's, which libdwarf reads
    // set_address operands with; no segment selectors.
    if (m_End - p < 2 || p[0] != m_AddrSize || p[1] != 0) return false;
    p += 2;
  }
  if (static_cast<U64>(m_End - p) < m_OffsetSize) return false;
  const U64 HeaderLength = Read(p, m_OffsetSize);
  p += m_OffsetSize;
  if (HeaderLength > static_cast<U64>(m_End - p)) return false;
  const U8* Program = p + HeaderLength;
  // The single-byte fields up to the opcode base; version 4 added the operations per instruction,
  // which makes six.
  const unsigned Fixed = m_Version >= 4 ? 6 : 5;
  if (static_cast<unsigned>(m_End - p) < Fixed) return false;
  m_MinInst = *p++;
  // Several operations per instruction (VLIW) are left to libdwarf.
  if (m_Version >= 4 && *p++ > 1) return false;
  m_DefaultStmt = *p++ != 0;
  m_LineBase = static_cast<I8>(*p++);
  m_LineRange = *p++;
  m_OpcodeBase = *p++;
  // The standard opcodes of DWARF 2 or of DWARF 3 and later, with their
  // usual operand counts.
  if (m_LineRange == 0 || (m_OpcodeBase != 10 && m_OpcodeBase != 13)) return false;
  // The table holds one count per standard opcode, numbered from 1: an opcode base of 10 compares
  // nine bytes, 13 all twelve.
  if (m_End - p < m_OpcodeBase - 1 || std::memcmp(p, kStdOperands, m_OpcodeBase - 1u) != 0) return false;
  p += m_OpcodeBase - 1;
  if (!ReadDirsAndFiles(p)) return false;
  // libdwarf starts the program where the header ends, whatever its length
  // field says; a table where the two differ is left to it.
  if (p != Program) return false;
  m_Program = Program;
  return true;
}

// Replays the line program as a state machine: the opcodes change the registers below, and Emit
// copies them into a row. On false pRows may already hold rows, which the caller must not use.
bool CLineProgram::Run(std::vector<LINE_ROW>* pRows) const {
  const U64 FirstFile = m_Version >= 5 ? 0 : 1;
  U64 Addr = 0, Line = 1, File = FirstFile, Column = 0;
  bool Stmt = m_DefaultStmt;
  const auto Emit = [&](bool IsEnd) {
    // libdwarf keeps 16 bits of a column.
    if (Column > 0xFFFF) return false;
    pRows->push_back({Addr, Line, File, Column, IsEnd, Stmt});
    return true;
  };
  const U8* p = m_Program;
  const U8* End = m_End;
  // Each row takes at least one byte of the program.
  pRows->reserve(static_cast<size_t>(End - p));
  while (p < End) {
    const U8 Op = *p++;
    // A special opcode advances address and line together and emits a row. With opcode base 13,
    // line base -5, line range 14 and a minimum instruction length of 2, opcode 75 gives 62: the
    // address grows by 62 / 14 * 2 = 8 and the line by -5 + 62 % 14 = 1.
    if (Op >= m_OpcodeBase) {
      const U8 Adjusted = static_cast<U8>(Op - m_OpcodeBase);
      Addr += static_cast<U64>(Adjusted / m_LineRange) * m_MinInst;
      Line += static_cast<U64>(static_cast<I64>(m_LineBase)) + Adjusted % m_LineRange;
      // Line is unsigned, so stepping below zero wraps to a huge value, which the signed view
      // shows as negative.
      if (static_cast<I64>(Line) < 0 || !Emit(false)) return false;
      continue;
    }
    U64 u = 0;
    I64 s = 0;
    switch (Op) {
      case 0: {
        U64 Length = 0;
        // Length counts the sub-opcode byte as well as the operands, hence the 1 in the checks
        // below: a set_address with a 4-byte address has length 5.
        if (!ELF_ScanUleb(p, End, &Length) || p >= End) return false;
        const U8* Operands = p + 1;
        switch (*p++) {
          case DW_LNE_end_sequence:
            if (Length != 1 || !Emit(true)) return false;
            // The next sequence starts from the initial registers; without this reset it would
            // continue from the end of this one.
            Addr = 0, Line = 1, File = FirstFile, Column = 0, Stmt = m_DefaultStmt;
            break;
          case DW_LNE_set_address:
            if (Length != 1u + m_AddrSize || End - p < m_AddrSize) return false;
            Addr = Read(p, m_AddrSize);
            p += m_AddrSize;
            break;
          case DW_LNE_set_discriminator:
            // The operand must fill the stated length exactly: a two-byte value needs a length of
            // 3.
            if (!ELF_ScanUleb(p, End, &u) || static_cast<U64>(p - Operands) + 1 != Length) return false;
            break;
          case DW_LNE_define_file:
            return false;
          default:
            // A length of 0 is ruled out first, since Length - 1 would wrap.
            if (Length < 1 || Length - 1 > kMaxSkippedExtended || static_cast<U64>(End - p) < Length - 1) return false;
            p += Length - 1;
            break;
        }
        break;
      }
      case DW_LNS_copy:
        if (!Emit(false)) return false;
        break;
      case DW_LNS_advance_pc:
        if (!ELF_ScanUleb(p, End, &u)) return false;
        Addr += m_MinInst * u;
        break;
      case DW_LNS_advance_line:
        if (!ELF_ScanSleb(p, End, &s)) return false;
        Line += static_cast<U64>(s);
        if (static_cast<I64>(Line) < 0) return false;
        break;
      case DW_LNS_set_file:
        // The number is not looked up yet. One without an entry matters only if a row uses it,
        // when PathOf fails.
        if (!ELF_ScanUleb(p, End, &File) || static_cast<I64>(File) < 0) return false;
        break;
      case DW_LNS_set_column:
        if (!ELF_ScanUleb(p, End, &Column) || static_cast<I64>(Column) < 0) return false;
        break;
      case DW_LNS_negate_stmt:
        Stmt = !Stmt;
        break;
      case DW_LNS_set_basic_block:
        break;
      case DW_LNS_const_add_pc:
        // Advances the address as special opcode 255 would, but leaves the line alone and emits no
        // row: with opcode base 13 and line range 14 that is (255 - 13) / 14 = 17 instruction
        // lengths.
        Addr += static_cast<U64>((255 - m_OpcodeBase) / m_LineRange) * m_MinInst;
        break;
      case DW_LNS_fixed_advance_pc: {
        if (End - p < 2) return false;
        const U64 Before = Addr;
        // This operand is a plain two-byte number of address units, not scaled by the minimum
        // instruction length.
        Addr += ELF_Read16(m_pFile, p);
        p += 2;
        if (Addr < Before) return false;
        break;
      }
      case DW_LNS_set_prologue_end:
        break;
      case DW_LNS_set_isa:
        // Rows carry no instruction set, so the value is checked and dropped.
        if (!ELF_ScanUleb(p, End, &u) || u > 0xFF) return false;
        break;
      default:
        // DW_LNS_set_epilogue_begin: libdwarf marks the next special
        // opcode's row with it as an end of sequence.
        return false;
    }
  }
  return true;
}

bool CLineProgram::PathOf(U64 FileNo, const char* sCompDir, std::string* pPath) const {
  const LINE_FILE* f = File(FileNo);
  if (!f || !f->Name) return false;
  // A full path starts with a slash or with a drive letter and a colon, and takes no directory in
  // front.
  const auto IsFull = [](const char* s) {
    return s[0] == '/' || (((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) && s[1] == ':');
  };
  // Backslashes are left to libdwarf, whose build decides whether they
  // separate directories.
  const auto Plain = [](const char* s) { return !s || !std::strchr(s, '\\'); };
  if (!Plain(f->Name)) return false;
  if (IsFull(f->Name)) {
    *pPath = f->Name;
    return true;
  }
  const char* sComp = sCompDir ? sCompDir : "";
  if (!Plain(sComp)) return false;
  pPath->clear();
  // DWARF 5 numbers its directories from 0, the compilation directory
  // among them; earlier versions from 1, with 0 for the compilation
  // directory.
  const char* sInc = nullptr;
  if (m_Version >= 5) {
    if (f->Dir >= m_Dirs.size()) return false;
    sInc = m_Dirs[f->Dir];
  } else {
    // Directory n is m_Dirs[n - 1] here, so n may equal the size, and 0 must be handled before the
    // subtraction.
    if (f->Dir > m_Dirs.size()) return false;
    if (f->Dir == 0) {
      if (*sComp) pPath->append(sComp).append("/");
      pPath->append(f->Name);
      return true;
    }
    sInc = m_Dirs[f->Dir - 1];
  }
  if (!sInc || !Plain(sInc)) return false;
  if (*sInc && IsFull(sInc)) {
    pPath->append(sInc).append("/").append(f->Name);
    return true;
  }
  // A relative directory lies below the compilation directory: "/w", "inc" and "a.h" give
  // "/w/inc/a.h". Empty parts are left out together with their slash.
  if (*sComp) pPath->append(sComp).append("/");
  if (*sInc) pPath->append(sInc).append("/");
  pPath->append(f->Name);
  return true;
}

// As the libdwarf path: the rows of DWARF 5 sequences start at file 0,
// which is entry 1 where the table repeats entry 0 under a number of its
// own (LineDecoders.cpp tells why).
bool CLineProgram::FileZeroMeansTheFirst() const {
  if (m_Version != 5 || m_Files.size() < 3 || !m_Files[0].Name) return false;
  const auto IsFileZero = [this](size_t i) {
    return m_Files[i].Name && m_Files[i].Dir == m_Files[0].Dir && std::strcmp(m_Files[i].Name, m_Files[0].Name) == 0;
  };
  // If entry 1 itself repeats entry 0, both numbers name the same file and nothing needs
  // redirecting. The files a.c, b.h, a.c in one directory give true; a.c, a.c, b.h give false.
  if (IsFileZero(1)) return false;
  for (size_t i = 2; i < m_Files.size(); ++i) {
    if (IsFileZero(i)) return true;
  }
  return false;
}

std::string CLineProgram::FirstFilePath(const std::vector<LINE_ROW>& Rows, const char* sCompDir) const {
  std::string Path;
  // The builder keeps one text per file number, and redirected rows share number 1 with the rows
  // that really name file 1. If there are such rows, their path is used, so the text does not
  // depend on which kind comes first.
  for (const LINE_ROW& r : Rows) {
    if (r.File != 1) continue;
    if (!PathOf(1, sCompDir, &Path)) Path.clear();
    return Path;
  }
  const LINE_FILE* f = File(1);
  if (!f || !f->Name) return {};
  Path = f->Name;
  // libdwarf's include directory of a number: DWARF 5 counts from 0,
  // earlier versions from 1.
  const auto Prepend = [&](U64 Index) {
    const U64 Base = m_Version >= 5 ? 0 : 1;
    if (Path.empty() || Path[0] == '/' || Index < Base || Index - Base >= m_Dirs.size()) return;
    const char* sDir = m_Dirs[Index - Base];
    if (sDir && *sDir) Path = std::string(sDir) + "/" + Path;
  };
  // Builds the path from the inside out: "a.c" in directory 1 "src" becomes "src/a.c", then
  // directory 0 "/w" makes it "/w/src/a.c". Prepend does nothing once the path starts with a
  // slash, and directory 0 is not added twice.
  Prepend(f->Dir);
  if (f->Dir != 0) Prepend(0);
  return Path;
}

// The unit's line-table offset and compilation directory, as libdwarf
// reads them for its own decoding.
bool _UnitLineFacts(Dwarf_Debug Dbg, Dwarf_Die u, U64* pOffset, const char** psCompDir, U16* pAddrSize) {
  Dwarf_Error e = nullptr;
  Dwarf_Attribute a = nullptr;
  bool Ok = dwarf_attr(u, DW_AT_stmt_list, &a, &e) == DW_DLV_OK;
  Dwarf_Off Offset = 0;
  Ok = Ok && dwarf_global_formref(a, &Offset, &e) == DW_DLV_OK;
  if (a) dwarf_dealloc_attribute(a);
  a = nullptr;
  *pOffset = Offset;
  *psCompDir = nullptr;
  if (Ok) {
    const int r = dwarf_attr(u, DW_AT_comp_dir, &a, &e);
    char* s = nullptr;
    // A unit without a compilation directory is accepted and leaves the pointer null; only an
    // error in reading it counts as failure.
    if (r == DW_DLV_ERROR || (r == DW_DLV_OK && dwarf_formstring(a, &s, &e) != DW_DLV_OK)) Ok = false;
    *psCompDir = s;
    if (a) dwarf_dealloc_attribute(a);
  }
  Dwarf_Half AddrSize = 0;
  Ok = Ok && dwarf_get_die_address_size(u, &AddrSize, &e) == DW_DLV_OK && (AddrSize == 4 || AddrSize == 8);
  *pAddrSize = AddrSize;
  // One release is enough: after the first failing call Ok is false, and no later call that could
  // set e again is made.
  if (e) dwarf_dealloc_error(Dbg, e);
  return Ok;
}

}  // namespace

bool ELF_ReadLineProgram(const ELF_FILE* f, Dwarf_Debug Dbg, Dwarf_Die u, ELF_UNIT_LINE_TABLE* pOut) {
  const int Section = f ? ELF_ScanSection(f, ".debug_line") : -1;
  if (Section < 0 || !Dbg || !u) return false;
  U64 Offset = 0;
  const char* sCompDir = nullptr;
  U16 AddrSize = 0;
  if (!_UnitLineFacts(Dbg, u, &Offset, &sCompDir, &AddrSize)) return false;
  CLineProgram Program(f, AddrSize);
  // The rows of one table at a time, kept by each thread from table to
  // table unless a large table made them large.
  constexpr size_t kKeptRows = 1u << 16;
  thread_local std::vector<LINE_ROW> Rows;
  // The vector still holds the rows of the last table this thread decoded.
  Rows.clear();
  // A destructor does the trimming so that it happens on each return below, the failing ones
  // included.
  struct RowsTrim {
    ~RowsTrim() {
      if (Rows.capacity() > kKeptRows) std::vector<LINE_ROW>().swap(Rows);
    }
  } Trim;
  if (!Program.ReadHeader(ELF_GetSectionData(f, static_cast<U32>(Section)), ELF_GetSectionSize(f, static_cast<U32>(Section)),
                          Offset) ||
      !Program.Run(&Rows)) {
    return false;
  }
  // Filled locally, so that a path failure halfway leaves pOut untouched.
  ELF_UNIT_LINE_TABLE Table;
  Table.Version = Program.Version();
  CLineTableBuilder Builder(&Table, Rows.size());
  const bool ZeroIsFirst = Program.FileZeroMeansTheFirst();
  bool Named = true;
  for (const LINE_ROW& r : Rows) {
    const bool IsFirstFile = ZeroIsFirst && r.File == 0;
    // The builder calls the lambda, within Add, only for a file number it has no text for yet.
    // Rows of file 0 that mean the first entry are entered under number 1.
    Builder.Add(IsFirstFile ? 1 : r.File, r.Addr, r.Line, r.Column, r.End, r.Stmt, [&]() {
      if (IsFirstFile) return Program.FirstFilePath(Rows, sCompDir);
      std::string Path;
      Named = Program.PathOf(r.File, sCompDir, &Path) && Named;
      return Path;
    });
    // Add cannot report a failure itself, so a path that PathOf refused is noticed here, right
    // after the row that asked for it.
    if (!Named) return false;
  }
  *pOut = std::move(Table);
  return true;
}
