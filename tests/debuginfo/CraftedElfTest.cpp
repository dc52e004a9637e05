// Small ELF files written by the test itself: byte order and class
// normalisation, size clipping, symbol tables with edge cases.

#include "ReaderTestSupport.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/ElfSymbols.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ReaderTest;

namespace {

struct CraftSym {
  const char* Name;
  U64 Value;
  U64 Size;
  U8 Info;
  U16 Shndx;
};

// Writes an executable with one program header, sections .text (at
// TextAddr, TextSize), .symtab, .strtab and .shstrtab.
class CElfWriter {
 public:
  CElfWriter(bool Is64, bool Big) : m_64(Is64), m_Big(Big) {}

  QByteArray Build(U64 Entry, U64 TextAddr, U64 TextSize, const std::vector<CraftSym>& Syms) {
    std::string shstr = std::string("\0.text\0.symtab\0.strtab\0.shstrtab\0", 34);
    std::string str(1, '\0');
    std::vector<U32> nameOff;
    for (const CraftSym& s : Syms) {
      nameOff.push_back(static_cast<U32>(str.size()));
      str += s.Name;
      str += '\0';
    }
    U32 ehsize = m_64 ? 64 : 52, phsize = m_64 ? 56 : 32, shsize = m_64 ? 64 : 40, symsize = m_64 ? 24 : 16;
    U64 text = ehsize + phsize;
    U64 textFile = 16;  // bytes of .text in the file
    U64 symtab = text + textFile;
    U64 strtab = symtab + symsize * (Syms.size() + 1);
    U64 shstrtab = strtab + str.size();
    U64 shoff = (shstrtab + shstr.size() + 7) & ~7ull;
    m_Out.clear();
    // ELF header
    Bytes("\x7F" "ELF", 4);
    Byte(m_64 ? 2 : 1);
    Byte(m_Big ? 2 : 1);
    Byte(1);
    while (m_Out.size() < 16) Byte(0);
    Half(2);
    Half(40);
    Word(1);
    Addr(Entry);
    Addr(ehsize);  // phoff
    Addr(shoff);
    Word(0x5000200);
    Half(static_cast<U16>(ehsize));
    Half(static_cast<U16>(phsize));
    Half(1);
    Half(static_cast<U16>(shsize));
    Half(5);
    Half(4);
    // Program header
    Word(1);
    if (m_64) Word(5);
    Addr(text);
    Addr(TextAddr);
    Addr(TextAddr + 0x100);
    Addr(textFile);
    Addr(TextSize);
    if (!m_64) Word(5);
    Addr(4);
    // .text bytes
    for (U64 i = 0; i < textFile; ++i) Byte(static_cast<U8>(i));
    // .symtab
    for (U32 i = 0; i < symsize; ++i) Byte(0);
    for (size_t i = 0; i < Syms.size(); ++i) {
      const CraftSym& s = Syms[i];
      Word(nameOff[i]);
      if (m_64) {
        Byte(s.Info);
        Byte(0);
        Half(s.Shndx);
        Addr(s.Value);
        Addr(s.Size);
      } else {
        Addr(s.Value);
        Addr(s.Size);
        Byte(s.Info);
        Byte(0);
        Half(s.Shndx);
      }
    }
    Bytes(str.data(), str.size());
    Bytes(shstr.data(), shstr.size());
    while (static_cast<U64>(m_Out.size()) < shoff) Byte(0);
    // Section headers: null, .text, .symtab, .strtab, .shstrtab
    Section(0, 0, 0, 0, 0, 0, 0, 0, 0);
    // .text holds more than the file carries: a NOBITS section, so that
    // the size checks against the file do not refuse it.
    Section(1, TextSize > textFile ? 8 : 1, 6, TextAddr, text, TextSize, 0, 0, 0);
    Section(7, 2, 0, 0, symtab, symsize * (Syms.size() + 1), 3, 1, symsize);
    Section(15, 3, 0, 0, strtab, str.size(), 0, 0, 0);
    Section(23, 3, 0, 0, shstrtab, shstr.size(), 0, 0, 0);
    return m_Out;
  }

 private:
  void Byte(U8 v) { m_Out.append(static_cast<char>(v)); }
  void Bytes(const char* p, size_t n) { m_Out.append(p, static_cast<int>(n)); }
  void Int(U64 v, int n) {
    for (int i = 0; i < n; ++i) Byte(static_cast<U8>(v >> (8 * (m_Big ? n - 1 - i : i))));
  }
  void Half(U16 v) { Int(v, 2); }
  void Word(U32 v) { Int(v, 4); }
  void Addr(U64 v) { Int(v, m_64 ? 8 : 4); }
  void Section(U32 name, U32 type, U64 flags, U64 addr, U64 off, U64 size, U32 link, U32 info, U64 ent) {
    Word(name);
    Word(type);
    Addr(flags);
    Addr(addr);
    Addr(off);
    Addr(size);
    Word(link);
    Word(info);
    Addr(1);
    Addr(ent);
  }

  bool m_64;
  bool m_Big;
  QByteArray m_Out;
};

ELF_FILE* OpenBytes(const QByteArray& b, const char* name) {
  QString path = WriteTempFile(b, name);
  return ELF_Open(path.toUtf8().constData(), false);
}

}  // namespace

TEST(CraftedElf, ByteOrderAndClassGiveTheSameNormalisedHeaders) {
  std::vector<CraftSym> syms = {{"start", 0x8000, 4, 0x12, 1}, {"high", 0x80000000, 8, 0x11, 1}};
  CElfWriter le64(true, false), be32(false, true);
  ELF_FILE* a = OpenBytes(le64.Build(0x8001, 0x8000, 0x100, syms), "le64.elf");
  ELF_FILE* b = OpenBytes(be32.Build(0x8001, 0x8000, 0x100, syms), "be32.elf");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(ELF_GetFileClass(a), 2);
  EXPECT_EQ(ELF_GetFileClass(b), 1);
  EXPECT_EQ(ELF_GetDataEncoding(a), 0);
  EXPECT_EQ(ELF_GetDataEncoding(b), 1);
  const ELF_HEADER& ha = *a->Header;
  const ELF_HEADER& hb = *b->Header;
  EXPECT_EQ(ha.e_type, hb.e_type);
  EXPECT_EQ(ha.e_machine, hb.e_machine);
  EXPECT_EQ(ha.e_entry, hb.e_entry);
  EXPECT_EQ(ha.e_flags, hb.e_flags);
  EXPECT_EQ(ha.e_shnum, hb.e_shnum);
  EXPECT_EQ(ha.e_shstrndx, hb.e_shstrndx);
  for (U32 i = 0; i < 5; ++i) {
    EXPECT_STREQ(ELF_GetSectionName(a, i), ELF_GetSectionName(b, i));
    EXPECT_EQ(ELF_GetSectionAddr(a, i), ELF_GetSectionAddr(b, i));
    EXPECT_EQ(ELF_GetSectionType(a, i), ELF_GetSectionType(b, i));
  }
  EXPECT_EQ(a->Segments[0].p_vaddr, b->Segments[0].p_vaddr);
  EXPECT_EQ(a->Segments[0].p_paddr, b->Segments[0].p_paddr);
  EXPECT_EQ(a->Segments[0].p_memsz, b->Segments[0].p_memsz);
  EXPECT_EQ(a->Segments[0].p_flags, b->Segments[0].p_flags);
  EXPECT_EQ(ELF_GetSegmentDataOffset(a, 0), 0u);
  // Symbols: a 32-bit value at 0x80000000 is not sign-extended.
  ASSERT_EQ(ELF_GetSymCount(b), 3u);
  EXPECT_EQ(ELF_GetElfSymValue(b, 2), 0x80000000ull);
  EXPECT_STREQ(ELF_GetElfSymName(b, 2), "high");
  EXPECT_EQ(ELF_GetElfSymValue(a, 1), ELF_GetElfSymValue(b, 1));
  // The entry point is rounded down to the instruction alignment.
  ELF_SetInstAlignment(2);
  EXPECT_EQ(ELF_GetEntryPoint(a), 0x8000u);
  EXPECT_EQ(ELF_GetEntryPoint(b), 0x8000u);
  ELF_SetInstAlignment(1);
  ELF_Close(a);
  ELF_Close(b);
}

TEST(CraftedElf, SectionSizeIsClippedAtTheTopOfTheAddressSpace) {
  CElfWriter w(true, false);
  ELF_FILE* f = OpenBytes(w.Build(0, 0xFFFFFFFFFFFFF000ull, 0x2000, {}), "top.elf");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ELF_GetSectionSize(f, 1), 0xFFFu);
  ELF_Close(f);
}

TEST(CraftedElf, FunctionIndexAndSizeCompletion) {
  ELF_SetInstAlignment(2);
  std::vector<CraftSym> syms = {
      {"small", 0x8010, 4, 0x12, 1},   {"large", 0x8010, 8, 0x12, 1},  // same start: the larger is kept
      {"$func", 0x8024, 4, 0x12, 1},   {"?odd", 0x8030, 4, 0x12, 1},   // never in the function index
      {"$t", 0x8020, 0, 0x00, 1},                                       // a mapping symbol (NOTYPE)
      {"odd", 0x8101, 0, 0x12, 1},                                      // rounded start, size to section end
      {"obj", 0x8040, 0, 0x11, 1},     {"next", 0x8048, 4, 0x11, 1},   // object size from the next start
      {"file.c", 0, 0, 0x04, 0xFFF1},  {"local", 0x8060, 2, 0x02, 1},
  };
  CElfWriter w(false, false);
  ELF_FILE* f = OpenBytes(w.Build(0x8000, 0x8000, 0x200, syms), "funcs.elf");
  ASSERT_NE(f, nullptr);
  auto number = [&](const char* n) {
    for (U32 i = 0; i < ELF_GetSymCount(f); ++i) {
      const char* s = ELF_GetElfSymName(f, i);
      if (s && std::strcmp(s, n) == 0) return static_cast<I64>(i);
    }
    return I64(-1);
  };
  EXPECT_EQ(ELF_GetFuncSymNumber(f, ELF_FindFuncByAddr(f, 0x8012)), number("large"));
  for (U32 p = 0; p < ELF_GetFuncIndexSize(f); ++p) {
    const char* n = ELF_GetElfSymName(f, static_cast<U32>(ELF_GetFuncSymNumber(f, p)));
    EXPECT_NE(n[0], '$');
    EXPECT_NE(n[0], '?');
  }
  EXPECT_EQ(ELF_GetElfSymValue(f, static_cast<U32>(number("odd"))), 0x8100u);
  EXPECT_EQ(ELF_GetFuncSymNumber(f, ELF_FindFuncByAddr(f, 0x8100)), number("odd"));
  EXPECT_EQ(ELF_GetElfSymRecord(f, static_cast<U32>(number("odd")))->st_size, 0x100u);  // to the section end
  EXPECT_EQ(ELF_GetElfSymRecord(f, static_cast<U32>(number("obj")))->st_size, 8u);
  // Symbols after the FILE symbol belong to it; the ones before to none (0).
  EXPECT_EQ(f->FileSyms[ELF_FindOwningFileSym(f, static_cast<U32>(number("local")))], number("file.c"));
  EXPECT_EQ(ELF_FindOwningFileSym(f, 1), 0);
  EXPECT_EQ(ELF_GetElfSymValue(f, static_cast<U32>(number("file.c"))), static_cast<U64>(number("file.c")));
  // Symbol at an address: exact or the symbol's own start; wanted type.
  EXPECT_EQ(ELF_FindSymAtAddr(f, 0x8040, true, 1), number("obj"));
  EXPECT_EQ(ELF_FindSymAtAddr(f, 0x8044, false, 1), number("obj"));
  EXPECT_EQ(ELF_FindSymAtAddr(f, 0x8044, true, 1), -1);
  EXPECT_EQ(ELF_FindSymAtAddr(f, 0x8020, true, 0), number("$t"));
  EXPECT_EQ(ELF_FindSymByAddr(f, ~0ull), -1);
  ELF_SetInstAlignment(1);
  ELF_Close(f);
}
