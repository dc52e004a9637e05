/*
 * Reads a whole ELF32 file into memory and collects its loadable segments and symbols by walking
 * the program and section header tables. Load sets ok last, and only when a segment was found; a
 * missing symbol table does not clear it. Addr searches the map that Load filled.
 */
#include "TestElf.h"

#include <QFile>

#include <cstring>

namespace {

template <class T>
T Get(const QByteArray& data, size_t offset) {
  // A field that would run past the end of the data reads as 0.
  T v{};
  if (offset + sizeof(T) <= static_cast<size_t>(data.size())) std::memcpy(&v, data.constData() + offset, sizeof(T));
  return v;
}

}  // namespace

TestElf TestElf::Load(const QString& path) {
  TestElf elf;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return elf;
  const QByteArray d = file.readAll();
  if (d.size() < 52 || !d.startsWith("\x7F" "ELF") || d[4] != 1) return elf;
  elf.entry = Get<uint32_t>(d, 24);
  const uint32_t phoff = Get<uint32_t>(d, 28);
  const uint32_t shoff = Get<uint32_t>(d, 32);
  const uint16_t phentsize = Get<uint16_t>(d, 42), phnum = Get<uint16_t>(d, 44);
  const uint16_t shentsize = Get<uint16_t>(d, 46), shnum = Get<uint16_t>(d, 48);
  for (uint16_t i = 0; i < phnum; ++i) {
    size_t ph = phoff + static_cast<size_t>(i) * phentsize;
    if (Get<uint32_t>(d, ph) != 1) continue;  // PT_LOAD
    uint32_t offset = Get<uint32_t>(d, ph + 4), paddr = Get<uint32_t>(d, ph + 12);
    uint32_t filesz = Get<uint32_t>(d, ph + 16);
    // A segment without file bytes, such as one holding only .bss, has nothing to write.
    if (filesz == 0) continue;
    Segment s{paddr, std::vector<uint8_t>(d.begin() + offset, d.begin() + offset + filesz)};
    elf.segments.push_back(std::move(s));
  }
  for (uint16_t i = 0; i < shnum; ++i) {
    size_t sh = shoff + static_cast<size_t>(i) * shentsize;
    if (Get<uint32_t>(d, sh + 4) != 2) continue;  // SHT_SYMTAB
    uint32_t symOff = Get<uint32_t>(d, sh + 16), symSize = Get<uint32_t>(d, sh + 20);
    uint32_t link = Get<uint32_t>(d, sh + 24);
    // The symbol table's link field is the section index of its string table.
    uint32_t strOff = Get<uint32_t>(d, shoff + static_cast<size_t>(link) * shentsize + 16);
    for (uint32_t s = symOff; s + 16 <= symOff + symSize; s += 16) {
      uint32_t name = Get<uint32_t>(d, s);
      if (name == 0) continue;
      elf.symbols[d.constData() + strOff + name] = Get<uint32_t>(d, s + 4);
    }
  }
  elf.ok = !elf.segments.empty();
  return elf;
}

uint32_t TestElf::Addr(const std::string& name) const {
  auto it = symbols.find(name);
  // Clearing bit 0 turns a Thumb function's 0x1235 into 0x1234.
  return it == symbols.end() ? 0xFFFFFFFFu : (it->second & ~1u);
}
