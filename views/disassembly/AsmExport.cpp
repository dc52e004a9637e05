/*
 * Turns a loaded ELF program into assembler source text. Create copies the symbols into a context,
 * gives clashing names distinct labels and collects the addresses that need a label. Export then
 * prints the exported sections one after another and defines the names that were referenced but
 * not printed. The context also serves as a cursor: block and value reading work on its current
 * section, so Section must be set before UpdateBlock or ReadValue is called. Label lookups rely on
 * the sorted function and label lists that Create leaves behind. The context owns the text that
 * Export returns.
 */
#include "views/disassembly/AsmExport.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "base/AddrRanges.h"
#include "commands/HostCallbacks.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/ElfSymbols.h"
#include "debuginfo/LastFileLookups.h"
#include "debuginfo/SymbolHandles.h"
#include "target/CoreLayer.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"

namespace {

// Shared by all contexts. Either may be null, in which case messages or progress steps are
// dropped.
void (*g_pfError)(const char*, int) = nullptr;
void (*g_pfProgress)(U32, double) = nullptr;

constexpr U32 kSymNameMax = 1023;
constexpr U32 kPtLoad = 1;
constexpr U32 kShtProgbits = 1;
constexpr U64 kShfAlloc = 0x2;

// Starts at 5381 and wraps at 32 bits: "a" gives 5381 * 33 + 97 = 177670. The cast to signed char
// gives the same hash whether or not plain char is signed.
U32 Djb2(const std::string& s) {
  U32 h = 5381;
  for (char c : s) {
    h = h * 33 + static_cast<U32>(static_cast<I32>(static_cast<signed char>(c)));
  }
  return h;
}

// The qualified label of a name that is not unique; empty when none can be formed.
std::string QualifiedLabel(ELF_FILE* pFile, const CDASM_SYMBOL& Sym) {
  if (!CDASM::IsProperName(Sym.Name)) {
    return {};
  }
  // The parent's name up to its first dot becomes the prefix: "count" under "my-file.c" turns into
  // "my_file.count". Characters outside letters, digits, underscore and dollar become underscores,
  // so that the result is usable as a label.
  const ELF_SYM_HANDLE Parent = ELF_GetSymParent(ELF_MakeElfSymHandle(pFile, static_cast<U32>(Sym.Index)));
  const char* sParent = Parent ? ELF_GetSymName(Parent) : nullptr;
  if (sParent && *sParent) {
    std::string Prefix(sParent);
    Prefix = Prefix.substr(0, Prefix.find('.'));
    for (char& c : Prefix) {
      if (!isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$' && c != '.') {
        c = '_';
      }
    }
    return Sym.Name[0] == '.' ? Prefix + Sym.Name : Prefix + "." + Sym.Name;
  }
  const ELF_SYM_RECORD* r = ELF_GetElfSymRecord(pFile, static_cast<U32>(Sym.Index));
  // Without a named parent the section index tells the names apart, as in "count_5".
  return Sym.Name + "_" + std::to_string(r ? r->st_shndx : 0);
}

// Sorting by hash puts equal names side by side, so comparing neighbours finds the clashes without
// testing all pairs. Two different names with one hash may be marked as well, which merely gives
// them longer labels. Entry 0 is the ELF null symbol and is skipped.
void MakeUniqueLabels(CDASM_CONTEXT* c) {
  std::vector<std::pair<U32, I32>> Pairs;
  Pairs.reserve(c->Symbols.size());
  for (size_t i = 1; i < c->Symbols.size(); ++i) {
    c->Symbols[i].Label = c->Symbols[i].Name;
    Pairs.emplace_back(Djb2(c->Symbols[i].Name), static_cast<I32>(i));
  }
  std::stable_sort(Pairs.begin(), Pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<bool> Duplicate(c->Symbols.size(), false);
  for (size_t i = 1; i < Pairs.size(); ++i) {
    const CDASM_SYMBOL& a = c->Symbols[static_cast<size_t>(Pairs[i - 1].second)];
    const CDASM_SYMBOL& b = c->Symbols[static_cast<size_t>(Pairs[i].second)];
    const U64 ValueA = ELF_GetElfSymValue(c->pFile, static_cast<U32>(a.Index));
    const U64 ValueB = ELF_GetElfSymValue(c->pFile, static_cast<U32>(b.Index));
    // Names of one address may share a label, since both mean the same place. A differing value is
    // what makes a repeated name ambiguous.
    if (Pairs[i - 1].first == Pairs[i].first && ValueA != ValueB) {
      Duplicate[static_cast<size_t>(Pairs[i - 1].second)] = true;
      Duplicate[static_cast<size_t>(Pairs[i].second)] = true;
    }
  }
  for (size_t i = 1; i < c->Symbols.size(); ++i) {
    if (Duplicate[i]) {
      const std::string Label = QualifiedLabel(c->pFile, c->Symbols[i]);
      if (!Label.empty()) {
        c->Symbols[i].Label = Label;
      }
    }
  }
  // Two units of one name (a library's vfprintf.c and its nano variant) give
  // one qualified label twice: the later one takes its symbol number too.
  std::unordered_map<std::string, U64> Taken;
  for (size_t i = 1; i < c->Symbols.size(); ++i) {
    CDASM_SYMBOL& s = c->Symbols[i];
    if (!Duplicate[i] || s.Label == s.Name) {
      continue;
    }
    const U64 Value = ELF_GetElfSymValue(c->pFile, static_cast<U32>(s.Index));
    // emplace keeps the first holder's value, so later symbols are compared with it. If the label
    // is taken at 0x100 and symbol 812 wants it for 0x200, that symbol gets the suffix "_812".
    auto [It, IsNew] = Taken.emplace(s.Label, Value);
    if (!IsNew && It->second != Value) {
      s.Label += "_" + std::to_string(i);
    }
  }
}

// Appends unsorted and with repeats. BuildLabelList sorts and thins the list at its end, and the
// binary searches must not run before that.
void AddLabel(CDASM_CONTEXT* c, U64 Addr) {
  if (c->Labels.capacity() == 0) {
    c->Labels.reserve(1024);
  }
  c->Labels.push_back(Addr);
}

// Works for alignments that are powers of two: with 2, 0x8001 becomes 0x8000, which also removes
// the Thumb bit.
U64 AlignDown(const CDASM_CONTEXT* c, U64 Addr) { return Addr & ~static_cast<U64>(c->InstAlign - 1); }

// The code at the address is Thumb code: a word that names its function gets the
// Thumb bit from the assembler.
bool IsThumbCodeAt(U64 Addr) {
  INST_INFO Info{};
  return CORE_GetInstInfoEx(Addr, &Info) >= 0 && Info.InstSet == INST_SET_THUMB;
}

// Collects labels in two passes: function starts and instruction targets first, then the targets
// held in jump tables of executable sections. The first pass also records who calls whom. It needs
// FuncsByAddr sorted, Callers sized and the section count set.
void BuildLabelList(CDASM_CONTEXT* c) {
  for (I32 f : c->FuncsByAddr) {
    CDASM::SelectFunction(c, f);
    const CDASM_SYMBOL& Sym = c->Symbols[static_cast<size_t>(f)];
    AddLabel(c, Sym.Start);
    // Steps by the instruction alignment rather than by length, and the next test drops addresses
    // inside a longer instruction.
    for (U64 a = Sym.Start; a < Sym.End; a = UTIL_StepAddr(a, c->InstAlign, Sym.End)) {
      if (!CORE_IsInstAddress(a)) {
        continue;
      }
      INST_INFO Info{};
      if (CORE_GetInstInfoEx(a, &Info) < 0 || Info.Target == 0) {
        continue;
      }
      if (!(Info.Flags & INST_FLAG_BRANCH)) {
        // The address an ADR forms gets a label of its own: named by its
        // function, a Thumb function's address would carry the Thumb bit.
        if (!(Info.Flags & INST_FLAG_MEM_TARGET)) {
          AddLabel(c, Info.Target);
        }
        continue;
      }
      AddLabel(c, Info.Target);
      char* sName = nullptr;
      const I64 Callee = CORE_FindSymbol(Info.Target, true, 2, &sName, nullptr, nullptr);
      // Calls of a function to itself are left out, and the search below lists a caller once even
      // if it calls several times.
      if (Callee > 0 && Callee != f && static_cast<size_t>(Callee) < c->Callers.size()) {
        auto& List = c->Callers[static_cast<size_t>(Callee)];
        if (std::find(List.begin(), List.end(), f) == List.end()) {
          List.push_back(f);
        }
      }
    }
  }
  for (I32 n = 1; n < c->NumSections; ++n) {
    if (!CDASM::IsExportedSection(c, static_cast<U32>(n)) || !(ELF_GetSectionFlags(c->pFile, static_cast<U32>(n)) & ASM_SHF_EXECINSTR)) {
      continue;
    }
    c->Section = {};
    c->Section.Index = n;
    c->Section.Start = ELF_GetSectionAddr(c->pFile, static_cast<U32>(n));
    c->Section.Size = ELF_GetSectionSize(c->pFile, static_cast<U32>(n));
    c->Section.End = c->Section.Start + c->Section.Size;
    c->Section.pData = ELF_GetSectionData(c->pFile, static_cast<U32>(n));
    for (U64 a = c->Section.Start; a < c->Section.End;) {
      // A block of size 0 has to end the walk, because the next address is the block's end and the
      // loop would stand still.
      if (CDASM::UpdateBlock(c, a) != 0 || c->Block.Size == 0) {
        break;
      }
      const CDASM_BLOCK& b = c->Block;
      if (b.Kind == CDASM_BLOCK_TBB || b.Kind == CDASM_BLOCK_TBH) {
        // The word ahead of the table gets a label too. Table entries count halfwords from the
        // table's start: in a table at 0x1000 the entry 6 leads to 0x1000 + 2 * 6 = 0x100C.
        AddLabel(c, b.Start - 4);
        for (U64 e = b.Start; e + b.ItemSize <= b.End; e += b.ItemSize) {
          U64 Entry = 0;
          if (CDASM::ReadValue(c, e, static_cast<U32>(b.ItemSize), &Entry) == 0 && Entry != 0) {
            AddLabel(c, b.Start + 2 * Entry);
          }
        }
      } else if (b.Kind == CDASM_BLOCK_ADDR_TABLE) {
        for (U64 e = b.Start; e + 4 <= b.End; e += 4) {
          U64 Entry = 0;
          if (CDASM::ReadValue(c, e, 4, &Entry) == 0 && Entry != 0xFFFFFFFFull) {
            // Entries may carry the Thumb bit, while labels are kept at the instruction's own
            // address.
            AddLabel(c, AlignDown(c, Entry));
          }
        }
      }
      a = b.End;
    }
  }
  // IsLabel and GetLabelOrdinal search this list by halves and count its entries, so it must be
  // sorted and free of repeats.
  std::sort(c->Labels.begin(), c->Labels.end());
  c->Labels.erase(std::unique(c->Labels.begin(), c->Labels.end()), c->Labels.end());
  // The cursor was used for scanning and is cleared so that nothing of the last section carries
  // over.
  c->Section = {};
  c->Function = {};
  c->Block = {};
}

// The ARM tools mark every datum of a code section with a mapping symbol; the
// RISC-V tools mark none for the constants that other input sections bring
// (a string table after main, a function's static const array). Bytes that
// no function holds and that no code mapping symbol of their own starts are
// such data; the block ends where the next named symbol starts, so that an
// object keeps its label.
void MarkUnmappedData(CDASM_CONTEXT* c) {
  CDASM_BLOCK& b = c->Block;
  b.Kind = CDASM_BLOCK_LITERAL;
  // Each hit moves the end closer and later symbols must lie before it, so the nearest one wins
  // whatever the symbol order.
  for (const CDASM_SYMBOL& s : c->Symbols) {
    if (s.Start > b.Start && s.Start < b.End && s.Kind != 0 && CDASM::IsProperName(s.Name)) {
      b.End = s.Start;
    }
  }
  // Bytes up to the next word boundary make a block of their own: the words after
  // them are read whole, so that the addresses among them can be named.
  const U64 Word = (b.Start + 3) & ~3ull;
  // A start at 0x1001 gives the boundary 0x1004 and a block of 3 bytes, unless a symbol ends it
  // sooner. An aligned start is its own boundary and changes nothing.
  if (Word != b.Start && Word < b.End) {
    b.End = Word;
  }
  b.Size = b.End - b.Start;
}

const CORE_STATIC_INFO* StaticInfo() { return CORE_IsInitialized() ? &CORE_GetStaticInfo() : nullptr; }

}  // namespace

void CDASM::SetErrorCallback(void (*pfError)(const char*, int)) { g_pfError = pfError; }
void CDASM::SetProgressCallback(void (*pfProgress)(U32, double)) { g_pfProgress = pfProgress; }

// Counts the message and passes it on, but decides no result: callers choose for themselves
// whether to go on. Text beyond 1023 characters is cut, and a null context is allowed.
void CDASM::Report(CDASM_CONTEXT* c, const char* sFormat, ...) {
  char ac[1024];
  va_list Args;
  va_start(Args, sFormat);
  vsnprintf(ac, sizeof(ac), sFormat, Args);
  va_end(Args);
  if (c) {
    c->NumErrors++;
  }
  if (g_pfError) {
    g_pfError(ac, 1);
  }
}

// Rejects empty names, those starting with '$', such as the mapping symbols $t and $d, those
// starting with '?', and local labels starting with ".L". A name like ".data" passes.
bool CDASM::IsProperName(const std::string& s) {
  return !s.empty() && s[0] != '$' && s[0] != '?' && !(s[0] == '.' && s.size() > 1 && s[1] == 'L');
}

bool CDASM::IsExportedSection(const CDASM_CONTEXT* c, U32 n) {
  if (ELF_GetSectionType(c->pFile, n) != kShtProgbits || !(ELF_GetSectionFlags(c->pFile, n) & kShfAlloc) ||
      ELF_GetSectionSize(c->pFile, n) == 0) {
    return false;
  }
  const U64 Addr = ELF_GetSectionAddr(c->pFile, n);
  for (U32 s = 0; s < ELF_GetNumSegments(c->pFile); ++s) {
    const U64 VAddr = ELF_GetSegmentVirtAddr(c->pFile, s);
    const U64 FileSize = ELF_GetSegmentFileSize(c->pFile, s);
    // Subtracting after the lower-bound test avoids the overflow that adding the size to a high
    // address could cause.
    if (ELF_GetSegmentType(c->pFile, s) == kPtLoad && FileSize != 0 && Addr >= VAddr && Addr - VAddr < FileSize) {
      return true;
    }
  }
  return false;
}

// Reads c->Symbols for the size maxima, so the symbol table must be filled first. The result
// reflects the byte order alone; a missing load address is merely reported.
int CDASM::InitProgramInfo(CDASM_CONTEXT* c) {
  int Result = 0;
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  const U8* pImage = ELF_GetFileHeaderImage(c->pFile);
  I32 DataEndian = 0;
  I32 InstEndian = 0;
  if (pApi && pApi->pfGetElfHeaderInfo && pImage && pApi->pfGetElfHeaderInfo(52, pImage, &DataEndian, &InstEndian) == 0) {
    // The value 1 means big-endian, as ReadValue applies it; anything else is taken as 0.
    c->DataEndian = DataEndian == 1 ? 1 : 0;
    c->InstEndian = InstEndian == 1 ? 1 : 0;
  } else if (pImage) {
    // Without the plug-in's answer the ELF header tells the byte order.
    c->DataEndian = c->InstEndian = ELF_GetDataEncoding(c->pFile) == 1 ? 1 : 0;
  } else {
    Report(c, "failed to obtain ELF file byte order information");
    c->DataEndian = c->InstEndian = 0;
    Result = -1;
  }
  // The lowest physical address among loadable segments with file contents: 0x08000000 and
  // 0x08004000 give 0x08000000. The starting value ~0 survives if there is no such segment.
  c->LoadAddr = ~0ull;
  for (U32 s = 0; s < ELF_GetNumSegments(c->pFile); ++s) {
    if (ELF_GetSegmentType(c->pFile, s) == kPtLoad && ELF_GetSegmentFileSize(c->pFile, s) != 0) {
      c->LoadAddr = std::min(c->LoadAddr, ELF_GetSegmentPhysAddr(c->pFile, s));
    }
  }
  if (c->LoadAddr == ~0ull) {
    Report(c, "in CDASM::InitProgramInfo: program load address indeterminable.");
  }
  c->NumSections = static_cast<I32>(ELF_GetNumSections(c->pFile));
  // If no plug-in sets the mode, ARM syntax is assumed.
  I32 Mode = INST_SET_NONE;
  if (pApi && pApi->pfGetDisasmMode) {
    pApi->pfGetDisasmMode(&Mode);
  }
  c->ArmSyntax = Mode != INST_SET_RV32 && Mode != INST_SET_RV64;
  // A core whose plug-in knows no vector entries (RISC-V) has no vector table
  // at the program's start: its first words are code like any other.
  const bool HasVectors = pApi && pApi->pfIsVectorEntry;
  c->VectorSection = HasVectors ? ELF_FindSectionByName(c->pFile, ".vectors") : -1;
  if (HasVectors && c->VectorSection < 0) {
    // With no section called ".vectors", the first allocated one whose range holds the load
    // address is taken. If there is none, the index stays negative.
    for (I32 n = 1; n < c->NumSections; ++n) {
      const U64 Start = ELF_GetSectionAddr(c->pFile, static_cast<U32>(n));
      const U64 Size = ELF_GetSectionSize(c->pFile, static_cast<U32>(n));
      if ((ELF_GetSectionFlags(c->pFile, static_cast<U32>(n)) & kShfAlloc) && c->LoadAddr >= Start &&
          c->LoadAddr - Start < Size) {
        c->VectorSection = n;
        break;
      }
    }
  }
  c->MaxFuncSize = c->MaxObjectSize = 0;
  for (const CDASM_SYMBOL& s : c->Symbols) {
    if (s.Kind == 3) {
      c->MaxFuncSize = std::max(c->MaxFuncSize, s.Size);
    } else if (s.Kind == 2) {
      c->MaxObjectSize = std::max(c->MaxObjectSize, s.Size);
    }
  }
  // The sum of both counters is the base for the progress percentage and for the text limit, so
  // they cover exactly the sections that Export prints.
  c->DataBytes = c->CodeBytes = 0;
  for (I32 n = 1; n < c->NumSections; ++n) {
    if (IsExportedSection(c, static_cast<U32>(n))) {
      const U64 Size = ELF_GetSectionSize(c->pFile, static_cast<U32>(n));
      (ELF_GetSectionFlags(c->pFile, static_cast<U32>(n)) & ASM_SHF_EXECINSTR ? c->CodeBytes : c->DataBytes) += Size;
    }
  }
  return Result;
}

// On success the caller owns the context and releases it with Free. If the program has no exported
// bytes, the context is freed here and the caller's pointer stays null.
int CDASM::Create(ELF_FILE* pFile, const char* sSource, const CDASM_OPTIONS* pOptions, CDASM_CONTEXT** ppContext) {
  if (!ppContext || !pFile) {
    return -1;
  }
  *ppContext = nullptr;
  auto* c = new CDASM_CONTEXT;
  if (pOptions) {
    c->Options = *pOptions;
  }
  c->pFile = pFile;
  c->Source = sSource ? std::string(sSource).substr(0, 255) : std::string();
  if (const CORE_STATIC_INFO* pInfo = StaticInfo()) {
    // The lower limits matter: an alignment of 0 would break the masks built from alignment minus
    // 1, and an instruction length of 0 would keep the backward scan in SelectFunction from
    // moving.
    c->MnemonicWidth = std::min<U32>(std::max<U32>(pInfo->MaxMnemonicLen, 1), 1024);
    c->InstAlign = std::max<U32>(pInfo->InstAlign, 1);
    c->MinInstLen = std::max<U32>(pInfo->MinInstLen, 1);
  }
  const U32 NumSyms = ELF_GetSymCount(pFile);
  // Positions equal ELF symbol numbers. An unreadable record leaves an empty entry in place, so
  // the numbers after it still match.
  c->Symbols.resize(std::max<U32>(NumSyms, 1));
  for (U32 n = 1; n < NumSyms; ++n) {
    const ELF_SYM_RECORD* r = ELF_GetElfSymRecord(pFile, n);
    CDASM_SYMBOL& s = c->Symbols[n];
    if (!r) {
      continue;
    }
    const char* sName = ELF_GetElfSymName(pFile, n);
    s.Name = sName ? std::string(sName).substr(0, kSymNameMax) : std::string();
    s.Index = static_cast<I32>(n);
    const U32 Type = r->st_info & 0xF;
    // Kind 1 is an untyped symbol, 2 an object, 3 a function and 0 everything else. An st_info of
    // 0x12 has type 2 in its low four bits and so becomes kind 3.
    s.Kind = Type == 0 ? 1 : Type == 1 ? 2 : (Type == 2 || Type == 13) ? 3 : 0;
    s.Start = r->st_value;
    if (s.Kind == 3) {
      s.Start &= ~static_cast<U64>(c->InstAlign - 1);
    }
    s.Size = r->st_size;
    s.End = CAddrRange{s.Start, s.Size}.End();
    // Undefined functions and those of size 0 hold no address, so they stay out of the address
    // list.
    if (s.Kind == 3 && r->st_shndx != 0 && s.Size != 0) {
      c->FuncsByAddr.push_back(static_cast<I32>(n));
    }
  }
  // FindFunctionAt and UpdateBlock need this order. Functions with one start keep their symbol
  // order.
  std::stable_sort(c->FuncsByAddr.begin(), c->FuncsByAddr.end(), [c](I32 a, I32 b) {
    return c->Symbols[static_cast<size_t>(a)].Start < c->Symbols[static_cast<size_t>(b)].Start;
  });
  // The order is fixed: the label list needs the section count and byte order set here, and
  // Callers must have an entry per symbol before it is filled.
  InitProgramInfo(c);
  MakeUniqueLabels(c);
  c->Callers.assign(c->Symbols.size(), {});
  BuildLabelList(c);
  const U64 Bytes = c->DataBytes + c->CodeBytes;
  if (Bytes == 0) {
    Report(c, "invalid program size info");
    Free(c);
    return -1;
  }
  // Fifty characters per program byte, so 1000 bytes allow 50000 characters. Export cuts longer
  // text.
  c->TextCapacity = Bytes * 50;
  *ppContext = c;
  return 0;
}

void CDASM::FreeCallerLists(CDASM_CONTEXT* c) {
  if (c) {
    c->Callers.clear();
    c->Callers.shrink_to_fit();
  }
}

// FuncsByAddr goes too, because its entries are positions in Symbols and would point into an
// emptied vector.
void CDASM::FreeSymbolTable(CDASM_CONTEXT* c) {
  if (c) {
    c->Symbols.clear();
    c->Symbols.shrink_to_fit();
    c->FuncsByAddr.clear();
  }
}

void CDASM::Free(CDASM_CONTEXT* c) {
  FreeCallerLists(c);
  FreeSymbolTable(c);
  delete c;
}

// ---------------------------------------------------------------------------
// Model queries

I32 CDASM::FindFunctionAt(const CDASM_CONTEXT* c, U64 Addr) {
  // Starts at the last function that begins at or before the address and walks back at most 16
  // entries. With an outer function 0x100 to 0x200 and a nested one 0x120 to 0x130, the address
  // 0x150 misses the nested one and finds the outer.
  auto It = std::upper_bound(c->FuncsByAddr.begin(), c->FuncsByAddr.end(), Addr, [c](U64 a, I32 f) {
    return a < c->Symbols[static_cast<size_t>(f)].Start;
  });
  // Functions may nest or overlap: the nearest start whose range holds the address.
  for (int Tries = 0; It != c->FuncsByAddr.begin() && Tries < 16; ++Tries) {
    --It;
    const CDASM_SYMBOL& s = c->Symbols[static_cast<size_t>(*It)];
    if (Addr >= s.Start && Addr < s.End) {
      return *It;
    }
  }
  return -1;
}

bool CDASM::IsLabel(const CDASM_CONTEXT* c, U64 Addr) {
  return std::binary_search(c->Labels.begin(), c->Labels.end(), Addr);
}

// Counts the labels between the function's start and the address. With labels at 0x100, 0x108 and
// 0x110 in a function starting at 0x100, the last has number 2. An address that is no label or
// lies in no function gives -1.
I32 CDASM::GetLabelOrdinal(CDASM_CONTEXT* c, U64 Addr) {
  auto It = std::lower_bound(c->Labels.begin(), c->Labels.end(), Addr);
  if (It == c->Labels.end() || *It != Addr) {
    return -1;
  }
  const I32 f = FindFunctionAt(c, Addr);
  if (f < 0) {
    return -1;
  }
  const U64 Start = c->Symbols[static_cast<size_t>(f)].Start;
  I32 n = 0;
  while (It != c->Labels.begin() && *(It - 1) >= Start) {
    --It;
    ++n;
  }
  return n;
}

std::string CDASM::GetLabelText(CDASM_CONTEXT* c, U64 Addr) {
  I32 Sym = FindFunctionAt(c, Addr);
  if (Sym < 0) {
    const I64 n = CORE_FindSymbol(Addr, false, 0, nullptr, nullptr, nullptr);
    Sym = (n > 0 && static_cast<size_t>(n) < c->Symbols.size()) ? static_cast<I32>(n) : -1;
  }
  if (Sym < 0) {
    return {};
  }
  const CDASM_SYMBOL& s = c->Symbols[static_cast<size_t>(Sym)];
  if (s.Label.empty()) {
    return {};
  }
  if (Addr == s.Start && IsProperName(s.Name)) {
    ReferenceLabel(c, s.Label, s.Start);
    return s.Label;
  }
  const I32 Ordinal = GetLabelOrdinal(c, Addr);
  char ac[1200];
  // A numbered label reads "_main_2" and is referenced under that name. An address without a
  // number reads "main+0x6", and there the name to be defined is "main", so the reference goes to
  // the function's start.
  if (Ordinal <= 0) {
    snprintf(ac, sizeof(ac), "%s+0x%X", s.Label.c_str(), static_cast<U32>(Addr - s.Start));
    ReferenceLabel(c, s.Label, s.Start);
  } else {
    snprintf(ac, sizeof(ac), "_%s_%u", s.Label.c_str(), static_cast<U32>(Ordinal));
    ReferenceLabel(c, ac, Addr);
  }
  return ac;
}

// Labels must be printed through this method: Export gives a referenced name that is missing from
// Defined a second definition by .set.
std::string CDASM::DefineLabel(CDASM_CONTEXT* c, const std::string& sLabel) {
  c->Defined.insert(sLabel);
  return sLabel + ":\n";
}

void CDASM::ReferenceLabel(CDASM_CONTEXT* c, const std::string& sLabel, U64 Addr) {
  if (!sLabel.empty()) {
    c->Referenced.emplace(sLabel, Addr);
  }
}

// Yields for example ".rodata+0x10", or the bare name at the section's start. Allocated sections
// that are not exported count as well.
std::string CDASM::GetSectionText(const CDASM_CONTEXT* c, U64 Addr) {
  for (I32 n = 1; n < c->NumSections; ++n) {
    const U64 Start = ELF_GetSectionAddr(c->pFile, static_cast<U32>(n));
    const U64 Size = ELF_GetSectionSize(c->pFile, static_cast<U32>(n));
    if (!(ELF_GetSectionFlags(c->pFile, static_cast<U32>(n)) & kShfAlloc) || Addr < Start || Addr - Start >= Size) {
      continue;
    }
    const char* sName = ELF_GetSectionName(c->pFile, static_cast<U32>(n));
    if (!sName || !*sName) {
      return {};
    }
    if (Addr == Start) {
      return sName;
    }
    char ac[600];
    snprintf(ac, sizeof(ac), "%s+0x%X", sName, static_cast<U32>(Addr - Start));
    return ac;
  }
  return {};
}

// Selecting the current function again changes nothing. Otherwise the order of calls matters,
// because Align depends on whether the function selected before runs on past its end.
void CDASM::SelectFunction(CDASM_CONTEXT* c, I32 SymIndex) {
  if (SymIndex == c->Function.Sym.Index && SymIndex >= 0) {
    return;
  }
  const bool PreviousTail = c->Function.Tail;
  c->Function = {};
  if (SymIndex < 0 || static_cast<size_t>(SymIndex) >= c->Symbols.size()) {
    c->Function.Align = !PreviousTail;
    return;
  }
  c->Function.Sym = c->Symbols[static_cast<size_t>(SymIndex)];
  const CDASM_SYMBOL& s = c->Function.Sym;
  bool Tail = false;
  if (s.End >= s.Start + c->MinInstLen) {
    // Walks back over NOPs to the last real instruction, from 0x10E for an end of 0x110 and length
    // 2. Tail is set if that instruction lets execution continue or cannot be read; a function of
    // nothing but NOPs leaves it false.
    for (U64 a = AlignDown(c, s.End - c->MinInstLen);; a -= c->MinInstLen) {
      if (CORE_IsInstAddress(a)) {
        INST_INFO Info{};
        if (CORE_GetInstInfoEx(a, &Info) < 0) {
          Tail = true;
          break;
        }
        if (!(Info.Flags & INST_FLAG_NOP)) {
          Tail = !(Info.Flags & INST_FLAG_TRANSFER);
          break;
        }
      }
      // Tested before the step, so the address cannot fall below the function's start.
      if (a < s.Start + c->MinInstLen) {
        break;
      }
    }
  }
  // Data that a code section holds (RISC-V constants) falls through into nothing.
  c->Function.Tail = Tail && (c->ArmSyntax || s.Kind == 3);
  c->Function.Align = !PreviousTail;
}

int CDASM::ReadValue(CDASM_CONTEXT* c, U64 Addr, U32 Size, U64* pValue) {
  if (Size != 1 && Size != 2 && Size != 4) {
    Report(c, "invalid data item size");
    return -1;
  }
  // The bytes come from the current section alone, so an address in another section fails even if
  // the file holds it. On failure the output value is not written.
  if (!c->Section.pData || Addr < c->Section.Start || Addr + Size > c->Section.End) {
    Report(c, "data item address range out of bounds");
    return -1;
  }
  const U8* p = c->Section.pData + (Addr - c->Section.Start);
  U64 v = 0;
  for (U32 i = 0; i < Size; ++i) {
    // The bytes 12 34 give 0x1234 in big-endian order and 0x3412 in little-endian order.
    const U32 Shift = c->DataEndian == 1 ? 8 * (Size - 1 - i) : 8 * i;
    v |= static_cast<U64>(p[i]) << Shift;
  }
  *pValue = v;
  return 0;
}

int CDASM::ReadInstWord(CDASM_CONTEXT* c, U64 Addr, U32 InstSet, U32* pWord) {
  U64 v = 0;
  if (ReadValue(c, Addr, 4, &v) != 0) {
    return -1;
  }
  U32 w = static_cast<U32>(v);
  if (InstSet == INST_SET_THUMB) {
    // A 32-bit Thumb instruction is stored as two halfwords, the leading one first. The
    // little-endian bytes DF E8 01 F0 read as 0xF001E8DF and become 0xE8DFF001 after the swap.
    w = (w << 16) | (w >> 16);
  }
  *pWord = w;
  return 0;
}

int CDASM::UpdateBlock(CDASM_CONTEXT* c, U64 Addr) {
  // The literal-pool count and the pending pool carry over from block to block, while the rest
  // starts empty. An address at or past the section's end therefore leaves size 0, which tells
  // callers to stop.
  const I32 PoolCount = c->Block.PoolCount;
  std::vector<U64> Pending = std::move(c->Block.PendingPool);
  c->Block = {};
  c->Block.PoolCount = PoolCount;
  c->Block.PendingPool = std::move(Pending);
  const CDASM_SECTION& Sec = c->Section;
  if (Addr >= Sec.End) {
    return 0;
  }
  char* sName = nullptr;
  U64 ItemStart = 0;
  U64 ItemEnd = Sec.End;
  const bool HasItem = CORE_GetMappingRegion(Addr, &sName, &ItemStart, &ItemEnd) == 0;
  // A stretch before the first mapping symbol is taken as instructions up to it.
  if (!HasItem) {
    ItemEnd = Sec.End;
    const U64 Limit = UTIL_StepAddr(Addr, 0x10000, Sec.End);
    for (U64 a = Addr + 1; a < Limit; ++a) {
      if (CORE_FindDataItem(a) >= 0) {
        ItemEnd = a;
        break;
      }
    }
  }
  // A region that ends at or before the address is ignored. The limits applied next also lie
  // beyond the address, so a block inside the section has at least one byte and callers advance.
  U64 End = std::min(ItemEnd > Addr ? ItemEnd : Sec.End, Sec.End);
  // The first function start after the block's start ends it.
  auto It = std::upper_bound(c->FuncsByAddr.begin(), c->FuncsByAddr.end(), Addr, [c](U64 a, I32 f) {
    return a < c->Symbols[static_cast<size_t>(f)].Start;
  });
  if (It != c->FuncsByAddr.end()) {
    End = std::min(End, c->Symbols[static_cast<size_t>(*It)].Start);
  }
  // Without data mapping symbols only a function's end tells where its code stops.
  const I32 Func = c->ArmSyntax ? -1 : FindFunctionAt(c, Addr);
  if (Func >= 0) {
    End = std::min(End, c->Symbols[static_cast<size_t>(Func)].End);
  }
  CDASM_BLOCK& b = c->Block;
  b.Start = Addr;
  b.End = End;
  b.Size = End - Addr;
  b.Kind = CDASM_BLOCK_CODE;
  if (HasItem && CORE_GetDataItemSize(Addr) != 0) {
    b.Kind = CDASM_BLOCK_LITERAL;
    // The instruction ahead of the data decides what the data is. Alignment NOPs are skipped two
    // bytes at a time, up to 64 of them. For data at 0x1008 without NOPs, a stays at 0x1006 and
    // the word read starts at 0x1004.
    U64 a = Addr - 2;
    for (int i = 0; i < 64; ++i, a -= 2) {
      INST_INFO Info{};
      if (CORE_GetInstInfoEx(a, &Info) < 0 || !(Info.Flags & INST_FLAG_NOP)) {
        break;
      }
    }
    U32 w = 0;
    if (a >= Sec.Start + 2 && ReadInstWord(c, a - 2, INST_SET_THUMB, &w) == 0) {
      // The mask clears the two register fields, so 0xE8DFF001 compares as 0xE8D0F000, a table of
      // bytes. The halfword form differs in one bit, and a load into the program counter means a
      // table of whole addresses.
      if ((w & ~0xF000Fu) == 0xE8D0F000u) {
        b.Kind = CDASM_BLOCK_TBB;
      } else if ((w & ~0xF000Fu) == 0xE8D0F010u) {
        b.Kind = CDASM_BLOCK_TBH;
      } else if ((w & 0xF000u) == 0xF000u && ((w & 0xFFF00FC0u) == 0xF8500000u || (w & 0x0E500010u) == 0x06100000u)) {
        b.Kind = CDASM_BLOCK_ADDR_TABLE;
      }
    }
  }
  if (!c->ArmSyntax && b.Kind == CDASM_BLOCK_CODE && !(HasItem && ItemStart == Addr) && Func < 0) {
    MarkUnmappedData(c);
  }
  // Computed after MarkUnmappedData, which may have shortened the block.
  b.ItemSize = b.Kind == CDASM_BLOCK_TBB ? 1 : b.Kind == CDASM_BLOCK_TBH ? 2 : std::min<U64>(b.Size, 4);
  if ((b.Kind == CDASM_BLOCK_TBB || b.Kind == CDASM_BLOCK_TBH) && b.End < Sec.End) {
    // A table of an odd length is followed by one padding halfword of its own.
    U64 NextStart = 0;
    U64 NextEnd = 0;
    // A two-byte region that begins right at the table's end is taken in, so the next block starts
    // with what follows the padding.
    if (CORE_GetMappingRegion(b.End, &sName, &NextStart, &NextEnd) == 0 && NextStart == b.End &&
        std::min(NextEnd, Sec.End) - b.End == 2) {
      b.End += 2;
      b.Size += 2;
    }
  }
  return 0;
}

// Keeps the last decoded instruction and decodes again when the address changes. If decoding
// fails, the length and flags stay at their defaults.
void CDASM::UpdateInstruction(CDASM_CONTEXT* c, U64 Addr) {
  if (c->Inst.Addr == Addr) {
    return;
  }
  c->Inst = {};
  c->Inst.Addr = Addr;
  INST_INFO Info{};
  if (CORE_GetInstInfoEx(Addr, &Info) >= 0) {
    c->Inst.Target = Info.Target;
    c->Inst.Length = Info.Length;
    c->Inst.InstSet = Info.InstSet;
    c->Inst.ReadsLiteral = Info.Flags & INST_FLAG_MEM_TARGET;
    c->Inst.HasTarget = Info.Flags & INST_FLAG_BRANCH;
    c->Inst.NoFallThrough = Info.Flags & INST_FLAG_TRANSFER;
  }
}

// Finds a symbolic text for a data word; an empty result means that no name fits. A relocation at
// the literal's address is the best evidence and is tried first, if the caller has such an
// address.
std::string CDASM::GetValueText(CDASM_CONTEXT* c, U64 LiteralAddr, U64 Value, bool HasAddr) {
  I64 Sym = -1;
  if (HasAddr) {
    const char* sReloc = nullptr;
    U64 RelocValue = 0;
    const I32 n = ELF_GetRelocTargetSym(LiteralAddr, &sReloc, &RelocValue);
    if (n > 0 && static_cast<size_t>(n) < c->Symbols.size()) {
      Sym = n;
    }
  }
  if (Sym < 0 && Value != 0) {
    U64 Start = 0;
    I64 n = CORE_FindSymbol(Value, true, 16, nullptr, &Start, nullptr);
    if (n < 0 && AlignDown(c, Value) != Value) {
      n = CORE_FindSymbol(AlignDown(c, Value), true, 2, nullptr, &Start, nullptr);  // a Thumb function's address
    }
    if (n > 0 && static_cast<size_t>(n) < c->Symbols.size()) {
      const CDASM_SYMBOL& s = c->Symbols[static_cast<size_t>(n)];
      const bool Func = s.Kind == 3;
      const U64 a = Func ? AlignDown(c, Value) : Value;
      const U64 b = Func ? AlignDown(c, s.Start) : s.Start;
      // Without a relocation the value must hit a symbol's start exactly, so a number that happens
      // to fall inside an object stays a number. For functions the Thumb bit is ignored: 0x8001
      // matches a start of 0x8000.
      if (a == b) {
        Sym = n;
      }
    }
  }
  if (Sym < 0) {
    return {};
  }
  if (c->Symbols[static_cast<size_t>(Sym)].Kind == 3) {
    // Of the names of one function, the one its header defines.
    const I32 f = FindFunctionAt(c, AlignDown(c, Value));
    if (f > 0 && c->Symbols[static_cast<size_t>(f)].Start == c->Symbols[static_cast<size_t>(Sym)].Start) {
      Sym = f;
    }
  }
  const CDASM_SYMBOL& s = c->Symbols[static_cast<size_t>(Sym)];
  // A Thumb function's address in data is odd; an even word that equals it is a
  // number, which the function's name would change.
  const bool IsThumbFunc = s.Kind == 3 && IsThumbCodeAt(s.Start);
  if (IsThumbFunc && (Value & 1) == 0) {
    return {};
  }
  bool Symbolic = false;
  // The value must also lie in a loaded segment. The physical range includes the address just past
  // its end, while the virtual range excludes it and counts for objects alone.
  for (U32 n = 0; n < ELF_GetNumSegments(c->pFile) && !Symbolic; ++n) {
    const U64 FileSize = ELF_GetSegmentFileSize(c->pFile, n);
    if (ELF_GetSegmentType(c->pFile, n) != kPtLoad || FileSize == 0) {
      continue;
    }
    const U64 PAddr = ELF_GetSegmentPhysAddr(c->pFile, n);
    const U64 VAddr = ELF_GetSegmentVirtAddr(c->pFile, n);
    Symbolic = (Value >= PAddr && Value - PAddr <= FileSize) ||
               (Value >= VAddr && Value - VAddr < FileSize && s.Kind == 2);
  }
  if (!Symbolic) {
    return {};
  }
  std::string Text;
  if (IsProperName(s.Name) && !s.Label.empty()) {
    if (Value < s.Start) {
      Report(c, "cannot print symbol label: label value out of bounds");
    } else {
      Text = s.Label;
      ReferenceLabel(c, s.Label, s.Start);
      // A value 8 bytes into "buf" prints as "buf+0x8". The odd address of a Thumb function gets
      // no "+0x1", because the assembler adds that bit itself.
      if (Value > s.Start && !(IsThumbFunc && Value == (s.Start | 1))) {
        char ac[32];
        snprintf(ac, sizeof(ac), "+0x%X", static_cast<U32>(Value - s.Start));
        Text += ac;
      }
    }
  }
  if (Text.empty()) {
    // Reached when the symbol has no proper name or starts above the value.
    Text = GetSectionText(c, Value);
  }
  return Text;
}

void CDASM::AddProgress(CDASM_CONTEXT* c, U64 Bytes) {
  const U64 Total = c->DataBytes + c->CodeBytes;
  if (Total == 0) {
    return;
  }
  const double Increment = 100.0 * static_cast<double>(Bytes) / static_cast<double>(Total);
  c->Progress += Increment;
  const U32 Percent = static_cast<U32>(std::min(c->Progress, 100.0));
  // Small steps are summed until the whole percentage changes: with 4000 bytes in total, steps of
  // 10 add 0.25 each, and the fourth calls back with 1. The second argument is the last step's
  // share, not the sum since the previous call.
  if (Percent != c->ReportedPercent) {
    c->ReportedPercent = Percent;
    if (g_pfProgress) {
      g_pfProgress(Percent, Increment);
    }
  }
}

// Can be run again on one context, since the cursor, counters, text and label sets are reset
// first. The returned pointer refers to the context's own text and ends with the next export or
// with Free.
int CDASM::Export(CDASM_CONTEXT* c, const char* sPath, const char** psText) {
  if (!c || !sPath || !psText) {
    return -1;
  }
  c->Section = {};
  c->Function = {};
  c->Block = {};
  c->Inst = {};
  c->Progress = 0;
  c->ReportedPercent = 0;
  c->NumErrors = 0;
  c->Text.clear();
  // Reserves at most 64 MiB ahead, however large the text limit is; the string grows beyond that
  // if needed.
  c->Text.reserve(static_cast<size_t>(std::min<U64>(c->TextCapacity, 64ull << 20)));
  std::string Name(sPath);
  const size_t Slash = Name.find_last_of("/\\");
  c->OutputName = (Slash == std::string::npos ? Name : Name.substr(Slash + 1)).substr(0, 255);
  c->Referenced.clear();
  c->Defined.clear();
  PrintBanner(c);
  PrintFileInfo(c);
  PrintAdditionalInfo(c);
  // The RISC-V assembler has no syntax to choose: its default is the only one.
  c->Text += c->ArmSyntax ? "*/\n    .syntax unified\n\n" : "*/\n\n";
  int Result = 0;
  for (I32 n = 1; n < c->NumSections; ++n) {
    if (!IsExportedSection(c, static_cast<U32>(n))) {
      continue;
    }
    // A failed section ends the loop, but the text so far is completed and handed out together
    // with the result -1.
    if (PrintSection(c, static_cast<U32>(n)) != 0) {
      const char* sName = ELF_GetSectionName(c->pFile, static_cast<U32>(n));
      Report(c, "failed to print section %s", sName ? sName : "");
      Result = -1;
      break;
    }
  }
  // Names that no exported section defines (symbols the linker placed at a
  // section's end, other names of a function) stand for their addresses.
  bool First = true;
  for (const auto& [Label, Addr] : c->Referenced) {
    // Names beginning with a dot are left out. A linker symbol at 0x20001000 that no section
    // printed becomes a .set line with that address, so references to it still assemble.
    if (c->Defined.count(Label) == 0 && IsProperName(Label) && Label.find('.') != 0) {
      if (First) {
        c->Text += "/*********************************************************************\n*\n*       Symbols outside the exported code and data\n*/\n";
        First = false;
      }
      char ac[1200];
      snprintf(ac, sizeof(ac), "    .set %s, 0x%.08X\n", Label.c_str(), static_cast<U32>(Addr));
      c->Text += ac;
    }
  }
  // The limit applies to the finished text, including the .set lines at its end.
  if (c->Text.size() > c->TextCapacity) {
    c->Text.resize(static_cast<size_t>(c->TextCapacity));
  }
  *psText = c->Text.c_str();
  return Result;
}
