/*
 * Loads a core support plug-in and answers its callbacks from an image held in memory. A test
 * fills a CTestImage from an ELF file or plain bytes and publishes it with SetImage; the
 * CLoadedPlugin constructor swaps function tables with the plug-in and initialises it. Requests
 * for an address then go out through the plug-in's table, and its reads and symbol queries come
 * back through the host table. The published image and the log lines are shared by all plug-ins
 * loaded in the process, and the image must outlive its use.
 */
#include "PluginTestHost.h"

#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "support/TestSupport.h"

namespace CorePluginTest {

namespace {

const CTestImage* s_pImage = nullptr;

// memcpy permits unaligned offsets. When the bounds test fails the value stays zero, so a
// truncated header yields zeros, not an error.
template <typename T>
T Get(const std::vector<uint8_t>& f, uint64_t Off) {
  T v{};
  if (Off + sizeof(T) <= f.size()) {
    memcpy(&v, f.data() + Off, sizeof(T));
  }
  return v;
}

int HostGetMappingRegion(uint64_t, char**, uint64_t*, uint64_t*) { return -1; }

int HostGetSymbolAt(uint64_t Addr, char** psName, uint64_t* pStart, uint64_t* pEnd) {
  if (!s_pImage) {
    return -1;
  }
  const std::vector<ELF_SYMBOL>& Syms = s_pImage->Symbols();
  for (size_t i = 0; i < Syms.size(); ++i) {
    const ELF_SYMBOL& s = Syms[i];
    // Thumb functions carry bit 0 in their symbol value: 0x101 must match a query for 0x100. Data
    // symbols keep their exact address.
    uint64_t Start = (s.Type == 2) ? (s.Value & ~1ull) : s.Value;
    // Leaves out mapping symbols such as $t and $d, local .L labels, and whatever is neither an
    // object (1) nor a function (2). With several names at one address, the first in table order
    // wins.
    if (Start != Addr || s.Name.empty() || s.Name[0] == '$' || s.Name.rfind(".L", 0) == 0 || (s.Type != 1 && s.Type != 2)) {
      continue;
    }
    *psName = const_cast<char*>(s.Name.c_str());
    *pStart = Start;
    *pEnd = Start + s.Size;
    return static_cast<int>(i);
  }
  return -1;
}

// Read returns a byte count, but this callback reports success as 0; HostReadProgramImage passes
// the count on unchanged.
int HostReadMemory(uint64_t Addr, uint32_t Len, uint8_t* pOut) {
  return (s_pImage && s_pImage->Read(Addr, Len, pOut) == static_cast<int>(Len)) ? 0 : -1;
}

int HostReadProgramImage(uint64_t Addr, uint32_t Len, uint8_t* pOut) {
  return s_pImage ? s_pImage->Read(Addr, Len, pOut) : -1;
}

int HostGetRegTableRow0(void**) { return -1; }

int HostLog(const char* sText, int32_t) {
  CLoadedPlugin::LogLines().push_back(sText ? sText : "");
  return 0;
}

// Initialised by position, so the order must follow the fields of CORE_DEBUGGER_API.
const CORE_DEBUGGER_API s_HostApi = {HostGetMappingRegion, HostGetSymbolAt,      HostReadMemory,
                                     HostReadProgramImage, HostGetRegTableRow0, HostLog};

}  // namespace

bool CTestImage::LoadElf(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::vector<uint8_t> f((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  // A file that cannot be opened leaves f empty and fails here too. The split literal keeps the E
  // from being read as part of the hex escape.
  if (f.size() < 52 || memcmp(f.data(), "\x7F" "ELF", 4) != 0) {
    return false;
  }
  bool Is64 = f[4] == 2;
  m_Header.assign(f.begin(), f.begin() + 52);
  m_Machine = Get<uint16_t>(f, 18);
  uint64_t ShOff = Is64 ? Get<uint64_t>(f, 0x28) : Get<uint32_t>(f, 0x20);
  uint16_t ShEntSize = Get<uint16_t>(f, Is64 ? 0x3A : 0x2E);
  uint16_t ShNum = Get<uint16_t>(f, Is64 ? 0x3C : 0x30);
  struct SEC { uint32_t Type; uint64_t Flags, Addr, Off, Size; uint32_t Link; uint64_t EntSize; };
  std::vector<SEC> Secs;
  for (uint16_t i = 0; i < ShNum; ++i) {
    uint64_t b = ShOff + static_cast<uint64_t>(i) * ShEntSize;
    SEC s{};
    s.Type = Get<uint32_t>(f, b + 4);
    if (Is64) {
      s.Flags = Get<uint64_t>(f, b + 8); s.Addr = Get<uint64_t>(f, b + 16); s.Off = Get<uint64_t>(f, b + 24);
      s.Size = Get<uint64_t>(f, b + 32); s.Link = Get<uint32_t>(f, b + 40); s.EntSize = Get<uint64_t>(f, b + 56);
    } else {
      s.Flags = Get<uint32_t>(f, b + 8); s.Addr = Get<uint32_t>(f, b + 12); s.Off = Get<uint32_t>(f, b + 16);
      s.Size = Get<uint32_t>(f, b + 20); s.Link = Get<uint32_t>(f, b + 24); s.EntSize = Get<uint32_t>(f, b + 36);
    }
    Secs.push_back(s);
  }
  for (const SEC& s : Secs) {
    // Only PROGBITS sections with the ALLOC flag become readable; .bss has no bytes in the file,
    // so reads there fail.
    if (s.Type == 1 && (s.Flags & 2) && s.Size && s.Off + s.Size <= f.size()) {
      AddBytes(s.Addr, std::vector<uint8_t>(f.begin() + s.Off, f.begin() + s.Off + s.Size));
    }
    if (s.Type == 2 && s.Link < Secs.size()) {
      const SEC& Str = Secs[s.Link];
      uint64_t Ent = Is64 ? 24 : 16;
      for (uint64_t o = s.Off; o + Ent <= s.Off + s.Size; o += Ent) {
        ELF_SYMBOL Sym;
        uint32_t NameOff = Get<uint32_t>(f, o);
        uint8_t Info = Is64 ? f[o + 4] : f[o + 12];
        Sym.Value = Is64 ? Get<uint64_t>(f, o + 8) : Get<uint32_t>(f, o + 4);
        Sym.Size = Is64 ? Get<uint64_t>(f, o + 16) : Get<uint32_t>(f, o + 8);
        // The low four bits hold the type, the upper four the binding: 0x12 is a global function,
        // type 2.
        Sym.Type = Info & 0xF;
        uint16_t Shndx = Get<uint16_t>(f, o + (Is64 ? 6 : 14));
        // Reserved indexes such as 0xFFF1 (absolute) normally lie beyond the section table and so
        // count as not in code.
        Sym.InCode = Shndx < Secs.size() && (Secs[Shndx].Flags & 4);
        if (Str.Off + NameOff < f.size()) {
          Sym.Name = reinterpret_cast<const char*>(f.data() + Str.Off + NameOff);
        }
        m_Symbols.push_back(Sym);
      }
    }
  }
  return true;
}

void CTestImage::AddBytes(uint64_t Addr, const std::vector<uint8_t>& Bytes) { m_Blocks[Addr] = Bytes; }

int CTestImage::Read(uint64_t Addr, uint32_t Len, uint8_t* pOut) const {
  if (Len == 0) {
    return 0;
  }
  // Finds the first block above Addr, then steps back to the one that may hold it. With blocks at
  // 0x100 and 0x200, address 0x108 gives the block at 0x100 and offset 8.
  auto It = m_Blocks.upper_bound(Addr);
  if (It == m_Blocks.begin()) {
    return -1;
  }
  --It;
  uint64_t Off = Addr - It->first;
  // A read must fit in one block; it is not continued into an adjacent one, and nothing is copied
  // on failure.
  if (Off + Len > It->second.size()) {
    return -1;
  }
  memcpy(pOut, It->second.data() + Off, Len);
  return static_cast<int>(Len);
}

std::string CLoadedPlugin::PluginPath(const std::string& Name) {
  return TestSupport::BinaryDir().toStdString() + "/bin/Plugins/Core/" + Name + ".so";
}

CLoadedPlugin::CLoadedPlugin(const std::string& Name, uint32_t CoreId) {
  // RTLD_LOCAL keeps the equally named exports of several plug-ins apart; RTLD_NOW makes
  // unresolved functions fail here, not at a later call.
  m_pHandle = dlopen(PluginPath(Name).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m_pHandle) {
    return;
  }
  auto pfGetApi = reinterpret_cast<CORE_PLUGIN_GET_API_FUNC>(dlsym(m_pHandle, "CORE_PLUGIN_GetAPI"));
  auto pfSetApi = reinterpret_cast<CORE_PLUGIN_SET_API_FUNC>(dlsym(m_pHandle, "CORE_PLUGIN_SetAPI"));
  // The host table is handed over before pfInit, so that initialisation can already call back. Any
  // failure leaves m_Ok false, with the handle kept for the destructor.
  if (!pfGetApi || !pfSetApi || pfGetApi(&m_Api, CORE_PLUGIN_API_SIZE, CoreId) != 0 ||
      pfSetApi(&s_HostApi, CORE_DEBUGGER_API_SIZE) != 0 || !m_Api.pfInit) {
    return;
  }
  CORE_INFO Info{};
  Info.CoreId = static_cast<int32_t>(CoreId);
  m_Ok = m_Api.pfInit(&Info) == 0;
}

CLoadedPlugin::~CLoadedPlugin() {
  if (m_pHandle) {
    dlclose(m_pHandle);
  }
}

void CLoadedPlugin::SetImage(const CTestImage* pImage) { s_pImage = pImage; }

std::vector<std::string>& CLoadedPlugin::LogLines() {
  static std::vector<std::string> Lines;
  return Lines;
}

std::string CLoadedPlugin::Disassemble(uint64_t Addr, int* pLen) const {
  char ac[512] = {};
  int r = m_Api.pfDisassembleInst(0, Addr, 0, ac, sizeof(ac));
  if (pLen) {
    *pLen = r;
  }
  return ac;
}

INST_INFO CLoadedPlugin::InstInfo(uint64_t Addr, int* pResult) const {
  INST_INFO Info;
  // The fill pattern makes fields that the plug-in leaves unwritten stand out from real zeros.
  memset(&Info, 0xCC, sizeof(Info));
  int r = m_Api.pfGetInstInfo(0, Addr, &Info);
  if (pResult) {
    *pResult = r;
  }
  return Info;
}

}  // namespace CorePluginTest
