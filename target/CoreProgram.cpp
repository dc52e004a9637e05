#include "target/CoreProgram.h"

#include <algorithm>
#include <new>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/AddrRanges.h"
#include "base/InstInfoStore.h"
#include "base/OrderedTasks.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/ElfSymbols.h"
#include "debuginfo/LastFileLookups.h"
#include "target/CoreLayer.h"
#include "target/CorePluginHost.h"

U64 DisasmAnchorAddress = ~0ull;

namespace {

constexpr U64 SHF_EXECINSTR = 0x4;
constexpr U32 SHT_PROGBITS = 1;

struct IMAGE_SEGMENT {
  U64 LoadAddr;
  U64 LinkAddr;
  U64 Size;
  U32 Machine;
  U32 Class;
  // The bytes: in the open program file's image while they lie in one (the
  // largest programs' code and data need no second copy), else in aCopy.
  const U8* pData;
  std::vector<U8> aCopy;
  // The file whose image holds pData, null for a copy: the image reads the
  // bytes again on first use where the open handed them back.
  const ELF_FILE* pImageFile = nullptr;
  // The bytes, with those of [Offset, Offset + Len) ready to read (all of them
  // by default); null when the image cannot have them again.
  const U8* Bytes(U64 Offset = 0, U64 Len = ~0ull) const {
    return !pImageFile || ELF_EnsureImageBytes(pImageFile, pData + Offset, std::min(Len, Size - Offset)) ? pData : nullptr;
  }
  bool Holds(U64 Addr) const { return Addr >= LinkAddr && Addr - LinkAddr <= Size; }
  bool HoldsAll(U64 Addr, U32 Len) const {
    return Addr >= LinkAddr && Addr - LinkAddr <= Size && Len <= Size - (Addr - LinkAddr);
  }
};

struct DATA_ITEM {
  U64 Addr;
  U32 SymNo;
  U8 Kind;
  std::string Name;
};

struct CODE_SECTION {
  U64 Addr;
  U64 Size;
};

struct CORE_PROGRAM {
  std::vector<IMAGE_SEGMENT> aSegments;
  U64 LoadLow = ~0ull, LoadHigh = 0, LinkLow = ~0ull, LinkHigh = 0, TotalSize = 0;
  std::vector<DATA_ITEM> aItems;  // sorted by address
  std::vector<CODE_SECTION> aCodeSections;
  U64 CodeEnd = 0;
  bool IsBigEndian = false;
  bool IsAnalysisRunning = false;
};

CORE_PROGRAM& Program() {
  static CORE_PROGRAM s_Program;
  return s_Program;
}

const IMAGE_SEGMENT* _SegmentAt(U64 Addr) {
  for (const IMAGE_SEGMENT& s : Program().aSegments) {
    if (s.Holds(Addr)) {
      return &s;
    }
  }
  return nullptr;
}

const CORE_PLUGIN_API* _Api() { return CORE_GetPluginApi(); }

U32 _Align() { return CORE_GetInstAlign(); }
U64 _AlignDown(U64 Addr) { return Addr - Addr % _Align(); }

// The cached record of an address: its length, 0 when none is stored.
U32 _CachedLength(U64 Addr, INST_INFO* pOut = nullptr) {
  const STORE_INST_INFO_OPS& Store = STORE_GetInstInfoStore();
  INST_INFO Info{};
  if (!CORE_IsInitialized() || !Store.pfGet || Store.pfGet(&Info, Addr) < 0) {
    return 0;
  }
  if (pOut) {
    *pOut = Info;
  }
  return Info.Length;
}

bool _InDataItem(U64 Addr) {
  const I64 i = CORE_FindDataItem(Addr);
  return i >= 0 && Program().aItems[static_cast<size_t>(i)].Kind == MAPPING_KIND_DATA;
}

const CODE_SECTION* _CodeSectionAt(U64 Addr) {
  for (const CODE_SECTION& s : Program().aCodeSections) {
    if (Addr >= s.Addr && Addr - s.Addr < s.Size) {
      return &s;
    }
  }
  return nullptr;
}

// The number of data items at or below Addr: the index of the first item
// above it. Walks through the program ask for neighbouring addresses one after
// the other, so the answer of the thread's last question is tried first.
size_t _NumItemsUpTo(U64 Addr) {
  const std::vector<DATA_ITEM>& Items = Program().aItems;
  thread_local size_t t_Last = 0;
  const size_t n = t_Last;
  if (n <= Items.size() && (n == 0 || Items[n - 1].Addr <= Addr) && (n == Items.size() || Items[n].Addr > Addr)) {
    return n;
  }
  if (n < Items.size() && Items[n].Addr <= Addr && (n + 1 == Items.size() || Items[n + 1].Addr > Addr)) {
    return t_Last = n + 1;
  }
  auto It = std::upper_bound(Items.begin(), Items.end(), Addr, [](U64 a, const DATA_ITEM& d) { return a < d.Addr; });
  return t_Last = static_cast<size_t>(It - Items.begin());
}

// The length of an item of text at Addr cut at the next data item, the next
// section start and the disassembly anchor when those lie inside it.
U32 _CutLength(U64 Addr, U32 Len) {
  const CORE_PROGRAM& p = Program();
  auto Cut = [&](U64 Border) {
    if (Border > Addr && Border - Addr < Len) {
      Len = static_cast<U32>(Border - Addr);
    }
  };
  const size_t Next = _NumItemsUpTo(Addr);
  if (Next < p.aItems.size()) {
    Cut(p.aItems[Next].Addr);
  }
  for (const CODE_SECTION& s : p.aCodeSections) {
    Cut(s.Addr);
  }
  return CORE_CutAtDisasmAnchor(Addr, Len);
}

}  // namespace

// ---------------------------------------------------------------------------
// Program image

namespace {

// A program file closes: the segments read from its image in place take
// copies of their bytes, which the image keeps as before. Without the memory
// for them, or where the image cannot read bytes it handed back again, the
// image is emptied rather than left pointing at freed bytes.
void _KeepSegmentsOfClosingFile(const U8* pImage, U64 ImageSize) {
  const uintptr_t Image = reinterpret_cast<uintptr_t>(pImage);
  bool Kept = true;
  try {
    for (IMAGE_SEGMENT& s : Program().aSegments) {
      const uintptr_t Data = reinterpret_cast<uintptr_t>(s.pData);
      if (!s.aCopy.empty() || Data < Image || Data - Image >= ImageSize) continue;
      const U8* pBytes = s.Bytes();
      Kept = pBytes != nullptr;
      if (!Kept) break;
      s.aCopy.assign(pBytes, pBytes + s.Size);
      s.pData = s.aCopy.data();
      s.pImageFile = nullptr;
    }
  } catch (const std::bad_alloc&) {
    Kept = false;
  }
  if (!Kept) CORE_FreeProgramImage();
}

}  // namespace

int CORE_InitProgramImage(U32 Cnt, const CORE_IMAGE_SEGMENT* paSegments) {
  if (Cnt == 0 || !paSegments) {
    return -1;
  }
  CORE_FreeProgramImage();
  static const bool s_IsHooked = (ELF_AddImageCloseHook(_KeepSegmentsOfClosingFile), true);
  (void)s_IsHooked;
  CORE_PROGRAM& p = Program();
  for (U32 i = 0; i < Cnt; ++i) {
    const CORE_IMAGE_SEGMENT& s = paSegments[i];
    if (s.Size == 0 || !s.pData) {
      continue;
    }
    p.aSegments.push_back({s.LoadAddr, s.LinkAddr, s.Size, s.Machine, s.Class, s.pData, {}});
    IMAGE_SEGMENT& Seg = p.aSegments.back();
    Seg.pImageFile = ELF_GetOpenImageFile(s.pData, s.Size);
    if (!Seg.pImageFile) {
      Seg.aCopy.assign(s.pData, s.pData + s.Size);
      Seg.pData = Seg.aCopy.data();
    }
    p.LoadLow = std::min(p.LoadLow, s.LoadAddr);
    p.LoadHigh = std::max(p.LoadHigh, s.LoadAddr + s.Size - 1);
    p.LinkLow = std::min(p.LinkLow, s.LinkAddr);
    p.LinkHigh = std::max(p.LinkHigh, s.LinkAddr + s.Size - 1);
    p.TotalSize += s.Size;
  }
  return 0;
}

int CORE_InitProgramImageFromElf(ELF_FILE* pFile) {
  constexpr U32 PT_LOAD = 1;
  if (!pFile || !ELF_IsFileReady(pFile)) {
    return -1;
  }
  const U32 Machine = pFile->Header ? pFile->Header->e_machine : 0;
  const U32 Class = static_cast<U32>(ELF_GetFileClass(pFile));
  std::vector<CORE_IMAGE_SEGMENT> aSegments;
  for (U32 i = 0; i < ELF_GetNumSegments(pFile); ++i) {
    const U64 Size = ELF_GetSegmentFileSize(pFile, i);
    const U8* pData = ELF_GetSegmentData(pFile, i);
    if (ELF_GetSegmentType(pFile, i) == PT_LOAD && Size && pData) {
      aSegments.push_back({ELF_GetSegmentPhysAddr(pFile, i), ELF_GetSegmentVirtAddr(pFile, i), Size, Machine, Class, pData});
    }
  }
  return CORE_InitProgramImage(static_cast<U32>(aSegments.size()), aSegments.data());
}

void CORE_FreeProgramImage() {
  CORE_PROGRAM& p = Program();
  p.aSegments.clear();
  p.LoadLow = p.LinkLow = ~0ull;
  p.LoadHigh = p.LinkHigh = p.TotalSize = 0;
}

U64 CORE_GetLowestLinkAddr() { return Program().LinkLow; }
U64 CORE_GetLowestLoadAddr() { return Program().aSegments.empty() ? 0 : Program().LoadLow; }

U32 CORE_GetNumProgramImageSegments() { return static_cast<U32>(Program().aSegments.size()); }

int CORE_GetProgramImageSegment(U32 Index, CORE_IMAGE_SEGMENT* pOut) {
  const CORE_PROGRAM& p = Program();
  if (!pOut || Index >= p.aSegments.size()) {
    return -1;
  }
  const IMAGE_SEGMENT& s = p.aSegments[Index];
  const U8* pBytes = s.Bytes();
  if (!pBytes) {
    return -1;
  }
  *pOut = {s.LoadAddr, s.LinkAddr, s.Size, s.Machine, s.Class, pBytes};
  return 0;
}

U64 CORE_GetProgramImageSize() { return Program().TotalSize; }

const U8* CORE_GetProgramImageData(U64 Addr, U32 Len) {
  if (Len == 0) {
    return nullptr;
  }
  for (const IMAGE_SEGMENT& s : Program().aSegments) {
    if (s.HoldsAll(Addr, Len)) {
      const U8* pBytes = s.Bytes(Addr - s.LinkAddr, Len);
      return pBytes ? pBytes + (Addr - s.LinkAddr) : nullptr;
    }
  }
  return nullptr;
}

int CORE_ReadProgramImage(U64 Addr, U32 Len, U8* pOut) {
  if (Len == 0) {
    return 0;
  }
  const U8* p = pOut ? CORE_GetProgramImageData(Addr, Len) : nullptr;
  if (!p) {
    return -1;
  }
  memcpy(pOut, p, Len);
  return static_cast<int>(Len);
}

int CORE_ReadProgramImageValue(U64 Addr, U32 Size, U64* pOut) {
  U8 ac[8] = {};
  if (!pOut || (Size != 1 && Size != 2 && Size != 4 && Size != 8) ||
      CORE_ReadProgramImage(Addr, Size, ac) != static_cast<int>(Size)) {
    return -1;
  }
  if (Program().IsBigEndian) {
    CORE_SwapBytes(Size, ac, ac);
  }
  U64 v = 0;
  memcpy(&v, ac, Size);  // the host is little-endian
  *pOut = v;
  return 0;
}

U32 CORE_GetAddressSize(U64 Addr) {
  const IMAGE_SEGMENT* s = _SegmentAt(Addr);
  if (s && s->Class == 1) {
    return 4;
  }
  if (s && s->Class == 2) {
    return 8;
  }
  return CORE_GetStaticInfo().DefaultAddrSize;
}

U32 CORE_GetMachineAt(U64 Addr) {
  const IMAGE_SEGMENT* s = _SegmentAt(Addr);
  return s ? s->Machine : 0;
}

bool CORE_IsProgramBigEndian() { return Program().IsBigEndian; }

// ---------------------------------------------------------------------------
// Instructions

int CORE_GetInstInfo(U64 Addr, INST_INFO* pOut) {
  if (!pOut) {
    return -1;
  }
  const CORE_PLUGIN_API* pApi = _Api();
  const int r = (pApi && pApi->pfGetInstInfo) ? pApi->pfGetInstInfo(CORE_GetMachineAt(Addr), Addr, pOut) : -1;
  if (r < 0) {
    memset(pOut, 0, sizeof(*pOut));
  }
  return r;
}

int CORE_GetInstInfoEx(U64 Addr, INST_INFO* pOut, U64, U64) {
  if (!pOut) {
    return -1;
  }
  if (_CachedLength(Addr, pOut) != 0) {
    return 0;
  }
  return CORE_GetInstInfo(Addr, pOut);
}

U32 CORE_GetInstLength(U64 Addr) {
  const U32 Len = _CachedLength(Addr);
  if (Len) {
    return Len;
  }
  INST_INFO Info{};
  return CORE_GetInstInfo(Addr, &Info) >= 0 ? Info.Length : 0;
}

bool CORE_IsInstAddress(U64 Addr) { return !_InDataItem(Addr) && _CachedLength(Addr) != 0; }

U32 CORE_GetInstSize(U64 Addr) {
  if (Addr == ~0ull) {
    return 0;
  }
  if (CORE_IsInstAddress(Addr)) {
    return CORE_GetInstLength(Addr);
  }
  const CORE_STATIC_INFO& si = CORE_GetStaticInfo();
  U64 Next = 0;
  if (CORE_GetNextInstAddr(Addr, &Next) == 0 && Next - Addr <= si.MaxInstLen) {
    return static_cast<U32>(Next - Addr);
  }
  return si.MinInstLen;
}

int CORE_GetNextInstAddr(U64 Addr, U64* pOut) {
  const U32 Align = _Align();
  const U64 Limit = UTIL_StepAddr(Addr, CORE_GetStaticInfo().MaxInstLen, ~0ull);
  for (U64 a = _AlignDown(Addr) + Align; a > Addr && a <= Limit; a += Align) {
    if (!_InDataItem(a) && _CachedLength(a) != 0) {
      if (pOut) {
        *pOut = a;
      }
      return 0;
    }
  }
  return -1;
}

U32 CORE_GetItemSizeAt(U64 Addr) {
  const U32 Size = CORE_GetDataItemSize(Addr);
  return Size ? Size : CORE_GetInstSize(Addr);
}

namespace {

// Text of an instruction or a data unit; Encoding chooses the encoding text.
int _ItemText(U64 Addr, char* acOut, U32 Size, bool Encoding) {
  const CORE_PLUGIN_API* pApi = _Api();
  if (!pApi || !acOut) {
    return -1;
  }
  auto DataText = [&](U32 Len) {
    if (Encoding) {
      return pApi->pfGetDataEncodingText ? pApi->pfGetDataEncodingText(Addr, Len, acOut, 512) : -1;
    }
    return pApi->pfDisassembleData ? pApi->pfDisassembleData(Addr, Len, acOut, Size) : -1;
  };
  const U32 DataSize = CORE_GetDataItemSize(Addr);
  if (DataSize) {
    return DataText(_CutLength(Addr, DataSize));
  }
  const U32 Machine = CORE_GetMachineAt(Addr);
  const U32 Len = CORE_GetInstLength(Addr);
  const U32 Cut = Len ? _CutLength(Addr, Len) : 0;
  if (Len && Cut < Len) {
    return DataText(Cut);
  }
  if (Encoding) {
    return pApi->pfGetInstEncodingText ? pApi->pfGetInstEncodingText(Machine, Addr, static_cast<U8>(Len), acOut, 512)
                                       : -1;
  }
  return pApi->pfDisassembleInst ? pApi->pfDisassembleInst(Machine, Addr, Len, acOut, Size) : -1;
}

}  // namespace

U32 CORE_CutAtDisasmAnchor(U64 Addr, U32 Len) {
  // All ones is no anchor (and no border: an item may end at the top of the address space).
  const U64 Anchor = DisasmAnchorAddress;
  return Anchor != ~0ull && Anchor > Addr && Anchor - Addr < Len ? static_cast<U32>(Anchor - Addr) : Len;
}

int CORE_DisassembleInst(U64 Addr, char* acOut, U32 Size) { return _ItemText(Addr, acOut, Size, false); }

int CORE_GetInstEncodingText(U64 Addr, char* acOut) { return _ItemText(Addr, acOut, 512, true); }

bool CORE_AddrDiffers(U64 A, U64 B, bool Aligned) {
  if (Aligned) {
    A = A == ~0ull ? A : _AlignDown(A);
    B = B == ~0ull ? B : _AlignDown(B);
  }
  return A != B;
}

bool CORE_IsStraightLine(U64 From, U64 To) {
  for (U64 a = _AlignDown(From); a < To; a = UTIL_StepAddr(a, _Align(), To)) {
    INST_INFO Info{};
    if (_CachedLength(a, &Info) != 0 &&
        ((Info.Flags & INST_FLAG_MAY_BRANCH) || ((Info.Flags & INST_FLAG_TRANSFER) && !(Info.Flags & INST_FLAG_CALL)))) {
      return false;
    }
  }
  return true;
}

int CORE_GetBaseTypeInfo(U32 Type, U32 Code, U32* paOut) {
  const CORE_PLUGIN_API* pApi = _Api();
  if (!paOut || !pApi || !pApi->pfGetBaseTypeInfo) {
    return -1;
  }
  return pApi->pfGetBaseTypeInfo(Type, Code, paOut) == 0 ? 0 : -1;
}

U32 CORE_GetBaseTypeSize(U32 Type, U32 Code) {
  U32 aOut[4] = {};
  return CORE_GetBaseTypeInfo(Type, Code, aOut) == 0 ? aOut[1] : 0;
}

// ---------------------------------------------------------------------------
// Data items and symbols

void CORE_BuildDataItems(ELF_FILE* pFile) {
  CORE_FreeDataItems();
  CORE_PROGRAM& p = Program();
  const CORE_PLUGIN_API* pApi = _Api();
  if (!pFile) {
    return;
  }
  const U32 NumSections = ELF_GetNumSections(pFile);
  for (U32 n = 0; n < NumSections; ++n) {
    if (ELF_GetSectionFlags(pFile, n) & SHF_EXECINSTR) {
      const U64 Addr = ELF_GetSectionAddr(pFile, n);
      const U64 Size = std::min<U64>(ELF_GetSectionSize(pFile, n), ~0ull - Addr);
      p.aCodeSections.push_back({Addr, Size});
      p.CodeEnd = std::max(p.CodeEnd, Addr + Size);
    }
  }
  const U8* pHeader = ELF_GetFileHeaderImage(pFile);
  I32 DataEndian = 0;
  I32 InstEndian = 0;
  if (pApi && pApi->pfGetElfHeaderInfo && pHeader &&
      pApi->pfGetElfHeaderInfo(52, pHeader, &DataEndian, &InstEndian) == 0) {
    p.IsBigEndian = DataEndian == 1;
  }
  char acPrefix[8] = {};
  if (!pApi || !pApi->pfGetMappingSymbolPrefix || !pApi->pfClassifyMappingSymbol ||
      pApi->pfGetMappingSymbolPrefix(acPrefix, sizeof(acPrefix)) == 0) {
    return;
  }
  acPrefix[sizeof(acPrefix) - 1] = 0;
  const size_t PrefixLen = strlen(acPrefix);
  const U32 NumSyms = ELF_GetSymCount(pFile);
  for (U32 n = 0; n < NumSyms; ++n) {
    const ELF_SYM_RECORD* r = ELF_GetElfSymRecord(pFile, n);
    const char* sName = ELF_GetElfSymName(pFile, n);
    if (!r || !sName || ELF_GetElfSymType(pFile, n) != 0 || ELF_GetElfSymBinding(pFile, n) != 0 ||
        strncmp(sName, acPrefix, PrefixLen) != 0) {
      continue;
    }
    if (r->st_shndx != 0 && r->st_shndx < NumSections && !(ELF_GetSectionFlags(pFile, r->st_shndx) & SHF_EXECINSTR)) {
      continue;
    }
    U8 Kind = 0;
    if (pApi->pfClassifyMappingSymbol(sName, &Kind, nullptr, 0) != 0 || r->st_value == ~0ull) {
      continue;
    }
    p.aItems.push_back({r->st_value, n, Kind, sName});
  }
  std::stable_sort(p.aItems.begin(), p.aItems.end(),
                   [](const DATA_ITEM& a, const DATA_ITEM& b) { return a.Addr < b.Addr; });
}

void CORE_FreeDataItems() {
  CORE_PROGRAM& p = Program();
  p.aItems.clear();
  p.aCodeSections.clear();
  p.CodeEnd = 0;
}

U32 CORE_GetNumDataItems() { return static_cast<U32>(Program().aItems.size()); }

I64 CORE_FindDataItem(U64 Addr) {
  const CORE_PROGRAM& p = Program();
  if (Addr == ~0ull || p.aItems.empty() || !_CodeSectionAt(Addr)) {
    return -1;
  }
  return static_cast<I64>(_NumItemsUpTo(Addr)) - 1;
}

U32 CORE_GetDataItemSize(U64 Addr) {
  const I64 i = CORE_FindDataItem(Addr);
  if (i < 0 || Program().aItems[static_cast<size_t>(i)].Kind != MAPPING_KIND_DATA) {
    return 0;
  }
  const U32 Unit = CORE_GetAddressSize(Addr) == 8 ? 8 : 4;
  const auto& Items = Program().aItems;
  if (static_cast<size_t>(i) + 1 < Items.size()) {
    const U64 Next = Items[static_cast<size_t>(i) + 1].Addr;
    if (Next > Addr && Next - Addr < Unit) {
      return static_cast<U32>(Next - Addr);
    }
  }
  return Unit;
}

int CORE_GetMappingRegion(U64 Addr, char** psName, U64* pStart, U64* pEnd) {
  const I64 i = CORE_FindDataItem(Addr);
  if (i < 0) {
    return -1;
  }
  CORE_PROGRAM& p = Program();
  DATA_ITEM& d = p.aItems[static_cast<size_t>(i)];
  if (psName) {
    *psName = d.Name.data();
  }
  if (pStart) {
    *pStart = d.Addr;
  }
  if (pEnd) {
    *pEnd = static_cast<size_t>(i) + 1 < p.aItems.size() ? p.aItems[static_cast<size_t>(i) + 1].Addr : p.CodeEnd;
  }
  return 0;
}

int CORE_GetFirstCodeAddr(U64* pOut) {
  if (!pOut) {
    return -1;
  }
  const CORE_PROGRAM& p = Program();
  U64 First = ~0ull;
  ELF_FILE* pFile = ELF_GetProgramFile();
  const U32 NumSections = pFile ? ELF_GetNumSections(pFile) : 0;
  for (U32 n = 0; n < NumSections; ++n) {
    std::string Name = ELF_GetSectionName(pFile, n) ? ELF_GetSectionName(pFile, n) : "";
    std::transform(Name.begin(), Name.end(), Name.begin(), [](unsigned char c) { return std::tolower(c); });
    const U64 Addr = ELF_GetSectionAddr(pFile, n);
    const bool IsCode = (ELF_GetSectionFlags(pFile, n) & SHF_EXECINSTR) || Name.find("vector") != std::string::npos ||
                        Name.find(".interrupts") != std::string::npos;
    if (ELF_GetSectionType(pFile, n) == SHT_PROGBITS && IsCode && (p.LinkLow == ~0ull || Addr >= p.LinkLow)) {
      First = std::min(First, Addr);
    }
  }
  *pOut = First != ~0ull ? First : p.LinkLow;
  return *pOut == ~0ull ? -1 : 0;
}

I64 CORE_FindSymbol(U64 Addr, bool Exact, int Kind, char** psName, U64* pStart, U64* pEnd) {
  ELF_FILE* pFile = ELF_GetProgramFile();
  if (!pFile || Addr == ~0ull) {
    return -1;
  }
  auto Accept = [&](I64 n) {
    if (n < 0) {
      return false;
    }
    const char* sName = ELF_GetElfSymName(pFile, static_cast<U32>(n));
    const ELF_SYM_RECORD* r = ELF_GetElfSymRecord(pFile, static_cast<U32>(n));
    if (!sName || !*sName || !r || sName[0] == '$' || sName[0] == '?' || (sName[0] == '.' && sName[1] == 'L')) {
      return false;
    }
    const U64 Start = ELF_GetElfSymStart(r);
    if (Exact && Start != Addr) {
      return false;
    }
    if (psName) {
      *psName = const_cast<char*>(sName);
    }
    if (pStart) {
      *pStart = Start;
    }
    if (pEnd) {
      *pEnd = Start + r->st_size;
    }
    return true;
  };
  // Functions and kind 16 through the symbol index of the address first.
  if (Kind == 2 || Kind == 13 || Kind == 16) {
    const I64 n = ELF_FindSymAtAddr(pFile, Addr, Exact, 2);
    if (Accept(n)) {
      return n;
    }
  }
  if (Kind == 1 || Kind == 16) {
    const I64 n = ELF_FindSymAtAddr(pFile, Addr, Exact, 1);
    if (Accept(n)) {
      return n;
    }
  }
  if (Kind != 0 && Kind != 1 && Kind != 16) {
    return -1;
  }
  // The symbols covering the address: local labels (symbols without a type)
  // first, then any symbol but file and section symbols.
  I64 Nearest = ELF_FindSymByAddr(pFile, Addr);
  // The lookup may land anywhere in a run of symbols of one start.
  while (Nearest >= 0) {
    const I64 Next = ELF_GetSortedSymNumber(pFile, Nearest + 1);
    if (Next < 0 || ELF_GetElfSymStart(ELF_GetElfSymRecord(pFile, static_cast<U32>(Next))) != Addr) {
      break;
    }
    ++Nearest;
  }
  std::vector<I64> Covering;
  for (I64 p = Nearest; p >= 0 && Covering.size() < 64 && Nearest - p < 256; --p) {
    const I64 n = ELF_GetSortedSymNumber(pFile, p);
    const ELF_SYM_RECORD* r = n >= 0 ? ELF_GetElfSymRecord(pFile, static_cast<U32>(n)) : nullptr;
    if (!r) {
      continue;
    }
    const U64 Start = ELF_GetElfSymStart(r);
    const U32 Type = r->st_info & 0xF;
    const bool Covers = Exact ? Start == Addr : (Start == Addr || (Addr > Start && Addr - Start < r->st_size));
    if (Covers && Type != 3 && Type != 4) {
      Covering.push_back(n);
    }
    if (Exact && Start < Addr) {
      break;
    }
  }
  for (int Pass = 0; Pass < 2; ++Pass) {
    for (I64 n : Covering) {
      if ((Pass == 1 || ELF_GetElfSymType(pFile, static_cast<U32>(n)) == 0) && Accept(n)) {
        return n;
      }
    }
  }
  return -1;
}

I64 CORE_FindSymbolByPointer(U64 Addr, bool Check, int Kind, char** psName, U64* pValue, U64* pEnd) {
  const IMAGE_SEGMENT* pSeg = _SegmentAt(Addr);
  const U32 Size = (pSeg && pSeg->Class == 2) ? 8 : 4;
  U64 Pointer = 0;
  if (CORE_ReadProgramImageValue(Addr, Size, &Pointer) != 0) {
    return -1;
  }
  const char* sRelocName = nullptr;
  U64 RelocValue = 0;
  const I32 n = ELF_GetRelocTargetSym(Addr, &sRelocName, &RelocValue);
  if (n >= 0 && sRelocName && *sRelocName) {
    if (psName) {
      *psName = const_cast<char*>(sRelocName);
    }
    if (pValue) {
      *pValue = RelocValue;
    }
    if (pEnd) {
      *pEnd = RelocValue;
    }
    return n;
  }
  // Function pointers of instruction sets with a mode bit point one past the start.
  const U64 Target = Pointer & ~static_cast<U64>(CORE_GetInstAlign() - 1);
  U64 Start = 0;
  const I64 Sym = CORE_FindSymbol(Target, false, Kind, psName, &Start, pEnd);
  if (Sym < 0 || (Check && Start != Target)) {
    return -1;
  }
  if (pValue) {
    *pValue = Pointer;
  }
  return Sym;
}

// ---------------------------------------------------------------------------
// Analysis

namespace {

// Decodes [Start, End) instruction by instruction from its aligned start, as the
// analysis does, handing each record with a length to Emit; the sum of the lengths.
template <typename EMIT>
U64 _DecodeRun(const CORE_PLUGIN_API* pApi, U32 Machine, U32 Align, U64 Start, U64 End, EMIT&& Emit) {
  U64 Addr = Start - Start % Align;
  U64 Sum = 0;
  while (Addr < End) {
    INST_INFO Info{};
    if (!pApi || !pApi->pfGetInstInfo || pApi->pfGetInstInfo(Machine, Addr, &Info) < 0) {
      Addr += Align;
      continue;
    }
    if (Info.Length) {
      Emit(Addr, Info);
    }
    Sum += Info.Length;
    Addr += std::max<U64>(Info.Length, Align);
  }
  return Sum;
}

// A stretch of code between data items that the analysis decodes in one run.
struct CODE_PIECE {
  U64 Start;
  U64 End;
  const U8* pBytes;
};

// The pieces of the program's code sections in address order.
std::vector<CODE_PIECE> _CodePieces(ELF_FILE* pFile) {
  const CORE_PROGRAM& p = Program();
  std::vector<CODE_PIECE> Pieces;
  const U32 NumSections = ELF_GetNumSections(pFile);
  for (U32 n = 0; n < NumSections; ++n) {
    if (!(ELF_GetSectionFlags(pFile, n) & SHF_EXECINSTR)) {
      continue;
    }
    const U8* pData = ELF_GetSectionData(pFile, n);
    const U64 Start = ELF_GetSectionAddr(pFile, n);
    const U64 End = Start + std::min<U64>(ELF_GetSectionSize(pFile, n), ~0ull - Start);
    U64 a = Start;
    while (a < End && pData) {
      // The piece up to the next data item, or across a data item to its end.
      U64 PieceEnd = End;
      auto It = std::upper_bound(p.aItems.begin(), p.aItems.end(), a,
                                 [](U64 x, const DATA_ITEM& d) { return x < d.Addr; });
      if (It != p.aItems.end() && It->Addr < End) {
        PieceEnd = It->Addr;
      }
      if (!_InDataItem(a)) {
        Pieces.push_back({a, PieceEnd, pData + (a - Start)});
      }
      a = PieceEnd;
    }
  }
  return Pieces;
}

U32 s_AnalysisThreads = 0;
U64 s_AnalysisTaskBytes = 0;

// True when [Start, End) lies in the 32-bit address space, which ends at
// 0x100000000 (exclusive): code whose last byte is at 0xFFFFFFFF is in it.
bool _IsIn32BitSpace(U64 Start, U64 End) {
  constexpr U64 SPACE_END = 0x100000000ull;
  return Start < SPACE_END && End <= SPACE_END;
}

// Pieces that a worker thread may decode: those that Core::AnalyzeAdd takes
// without a word to the log.
bool _IsPlainPiece(const CODE_PIECE& c) { return c.pBytes && c.Start < c.End && _IsIn32BitSpace(c.Start, c.End); }

// The analysis of the pieces on several threads. Worker threads decode runs of
// pieces (tasks) into lists of records, reading only the program's bytes. A
// task whose decode needed bytes from outside the program (the device's memory
// at a section's edge) is decoded again on the calling thread. The other
// records go into the store: from the workers when the store takes records
// from several threads and no two pieces can share an address, else from the
// calling thread in task order, with the workers at most a few tasks ahead.
// Either way the store ends up as a decode on one thread leaves it.
U64 _AnalyzePiecesInParallel(const std::vector<CODE_PIECE>& Pieces, U32 NumThreads, U64 TaskBytes) {
  using RECORDS = std::vector<std::pair<U64, INST_INFO>>;
  struct TASK {
    size_t First;
    size_t End;  // pieces [First, End)
    RECORDS aRecords;  // when the calling thread stores them
    std::vector<size_t> aPieceEnds;  // the records' end of each piece
    U64 Sum = 0;
    bool NeedsCaller = false;
  };
  const U32 Align = _Align();
  bool WorkersPut = STORE_IsPutConcurrent();
  for (const CODE_PIECE& c : Pieces) {
    WorkersPut = WorkersPut && c.Start % Align == 0;
  }
  std::vector<TASK> Tasks;
  for (const auto& Run :
       TASKS_CutBySize(Pieces.size(), TaskBytes, [&](size_t n) { return Pieces[n].End - Pieces[n].Start; })) {
    TASK t;
    t.First = Run.first;
    t.End = Run.second;
    Tasks.push_back(std::move(t));
  }
  const CORE_PLUGIN_API* pApi = _Api();
  const STORE_INST_INFO_OPS& Store = STORE_GetInstInfoStore();
  std::vector<U32> aMachines;
  for (const CODE_PIECE& c : Pieces) {
    aMachines.push_back(CORE_GetMachineAt(c.Start - c.Start % Align));
  }
  // A worker's records before it stores them itself, one list per worker thread.
  thread_local RECORDS t_aOwn;
  auto Work = [&](size_t i) {
    TASK& t = Tasks[i];
    RECORDS& aRecords = WorkersPut ? t_aOwn : t.aRecords;
    aRecords.clear();
    COREHOST_ReadProgramBytesOnly(true);
    for (size_t n = t.First; n < t.End; ++n) {
      const CODE_PIECE& c = Pieces[n];
      if (_IsPlainPiece(c)) {
        t.Sum += _DecodeRun(pApi, aMachines[n], Align, c.Start, c.End,
                            [&](U64 Addr, const INST_INFO& Info) { aRecords.emplace_back(Addr, Info); });
      }
      t.aPieceEnds.push_back(aRecords.size());
    }
    t.NeedsCaller = COREHOST_GetNumMissedReads() != 0;
    COREHOST_ReadProgramBytesOnly(false);
    if (WorkersPut && !t.NeedsCaller && Store.pfPut) {
      for (const auto& r : aRecords) {
        Store.pfPut(r.first, &r.second);
      }
    }
  };
  U64 Sum = 0;
  auto Use = [&](size_t i) {
    TASK& t = Tasks[i];
    size_t Record = 0;
    for (size_t n = t.First; n < t.End; ++n) {
      const CODE_PIECE& c = Pieces[n];
      const size_t PieceEnd = t.aPieceEnds[n - t.First];
      if (t.NeedsCaller || !_IsPlainPiece(c)) {
        Sum += Core::AnalyzeAdd(c.Start, c.End, c.pBytes);
      } else if (!WorkersPut && Store.pfPut) {
        for (; Record < PieceEnd; ++Record) {
          Store.pfPut(t.aRecords[Record].first, &t.aRecords[Record].second);
        }
      }
      Record = PieceEnd;
    }
    if (!t.NeedsCaller) {
      Sum += t.Sum;
    }
    RECORDS().swap(t.aRecords);
  };
  const size_t MaxAhead = WorkersPut ? Tasks.size() : 2 * static_cast<size_t>(NumThreads) + 2;
  TASKS_RunInOrder(Tasks.size(), NumThreads, MaxAhead, Work, Use);
  return Sum;
}

}  // namespace

U64 Core::AnalyzeAdd(U64 Start, U64 End, const U8* pBytes) {
  if (!CORE_IsInitialized()) {
    CORE_Log(CORE_LOG_WARNING, "Failed to analyze instruction byte stream: module not initialized");
    return 0;
  }
  if (Start >= End) {
    CORE_Log(CORE_LOG_WARNING, "Invalid address range input to function Core::AnalyzeAdd");
    return 0;
  }
  if (!pBytes) {
    return 0;
  }
  if (!_IsIn32BitSpace(Start, End)) {
    CORE_Log(CORE_LOG_WARNING, "Cannot add to instruction cache outside 32-bit address range");
    return 0;
  }
  const U32 Align = _Align();
  const STORE_INST_INFO_OPS& Store = STORE_GetInstInfoStore();
  return _DecodeRun(_Api(), CORE_GetMachineAt(_AlignDown(Start)), Align, Start, End,
                    [&](U64 Addr, const INST_INFO& Info) {
                      if (Store.pfPut) {
                        Store.pfPut(Addr, &Info);
                      }
                    });
}

void CORE_SetAnalysisThreads(U32 NumThreads, U64 TaskBytes) {
  s_AnalysisThreads = NumThreads;
  s_AnalysisTaskBytes = TaskBytes;
}

U64 CORE_AnalyzeProgram() {
  ELF_FILE* pFile = ELF_GetProgramFile();
  CORE_PROGRAM& p = Program();
  if (!pFile || !CORE_IsInitialized()) {
    return 0;
  }
  p.IsAnalysisRunning = true;
  const std::vector<CODE_PIECE> Pieces = _CodePieces(pFile);
  U64 Bytes = 0;
  for (const CODE_PIECE& c : Pieces) {
    Bytes += c.End - c.Start;
  }
  // Threads pay off from a few hundred kilobytes of code on.
  const U64 TaskBytes = s_AnalysisTaskBytes ? s_AnalysisTaskBytes : 64 * 1024;
  U32 NumThreads = s_AnalysisThreads;
  if (NumThreads == 0) {
    NumThreads = Bytes < 4 * TaskBytes ? 1 : std::min(std::max(std::thread::hardware_concurrency(), 1u), 8u);
  }
  U64 Sum = 0;
  if (NumThreads > 1 && Pieces.size() > 1) {
    Sum = _AnalyzePiecesInParallel(Pieces, NumThreads, TaskBytes);
  } else {
    for (const CODE_PIECE& c : Pieces) {
      Sum += Core::AnalyzeAdd(c.Start, c.End, c.pBytes);
    }
  }
  p.IsAnalysisRunning = false;
  return Sum;
}

bool CORE_IsAnalysisRunning() { return Program().IsAnalysisRunning; }
