#include "debuginfo/DebugInfoLoader.h"

#include "debuginfo/AbbrevAttrs.h"
#include "debuginfo/CallFrameInfo.h"
#include "debuginfo/DataLocations.h"
#include "debuginfo/DieAccess.h"
#include "debuginfo/DieWalk.h"
#include "debuginfo/DwarfAccess.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/ElfSymbols.h"
#include "debuginfo/LastFileLookups.h"
#include "debuginfo/LineDecoders.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolRelocation.h"

#include "base/FormatEngine.h"
#include "base/LargePages.h"

#include <sys/stat.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace {

struct LOADER_STATE {
  std::unique_ptr<ELF_FILE> Owned[ELF_MAX_FILES];
  ELF_FILE* LastOpened = nullptr;
  ELF_FILE* ProgramFile = nullptr;
  ELF_FILE* CallGraphFile = nullptr;
};

LOADER_STATE& Loader() {
  static LOADER_STATE s;
  return s;
}

std::vector<ELF_IMAGE_CLOSE_HOOK>& CloseHooks() {
  static std::vector<ELF_IMAGE_CLOSE_HOOK> s_Hooks;
  return s_Hooks;
}

// Reads the whole file into the record's image; reports and answers -1 on failure.
int _ReadImage(ELF_FILE* f, const char* sPath) {
  std::FILE* fp = sPath ? std::fopen(sPath, "rb") : nullptr;
  if (!fp) {
    ELF_ReportError(ELF_ERR_CANNOT_OPEN, sPath);
    return -1;
  }
  struct Closer {
    std::FILE* p;
    ~Closer() { std::fclose(p); }
  } closer{fp};
  if (std::fseek(fp, 0, SEEK_END) != 0) {
    ELF_ReportError(ELF_ERR_FILE_SIZE, sPath);
    return -1;
  }
  long end = std::ftell(fp);
  if (end <= 0 || end > 0x7FFFFFFFL) {
    ELF_ReportError(ELF_ERR_FILE_SIZE, sPath);
    return -1;
  }
  std::rewind(fp);
  U64 size = static_cast<U64>(end);
  f->ImageStore = CLargeBlock(size);
  if (!f->ImageStore) {
    ELF_ReportError(ELF_ERR_OUT_OF_MEMORY);
    return -1;
  }
  if (std::fread(f->ImageStore.Get(), 1, size, fp) != size) {
    f->ImageStore = CLargeBlock();
    ELF_ReportError(ELF_ERR_READ, sPath);
    return -1;
  }
  f->Image = f->ImageStore.Get();
  f->FileSize = size;
  // Held open for reading dropped ranges again (ELF_FILE::DroppedImage).
  f->ImageFile.Fd = fcntl(fileno(fp), F_DUPFD_CLOEXEC, 0);
  struct stat st {};
  if (fstat(fileno(fp), &st) == 0) {
    f->FileDevice = static_cast<U64>(st.st_dev);
    f->FileInode = static_cast<U64>(st.st_ino);
    f->FileModifiedNs = I64{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  }
  return 0;
}

// Hooks run after a file with debug information has been opened and before
// it is closed (relocation table, segment table, symbol extent).
void _AfterOpen(ELF_FILE* f);
void _BeforeClose(ELF_FILE* f);
void _FreeDwarf(ELF_FILE* f);

}  // namespace

ELF_FILE* ELF_Open(const char* sPath, bool DoLoadDebugInfo) {
  ELF_SetLoadingFlag(true);
  int slot = ELF_FindFreeSlot();
  if (slot < 0) {
    ELF_ReportError(ELF_ERR_TOO_MANY_FILES);
    ELF_SetLoadingFlag(false);
    return nullptr;
  }
  auto file = std::make_unique<ELF_FILE>();
  file->Path = sPath ? sPath : "";
  if (_ReadImage(file.get(), sPath) != 0) {
    ELF_SetLoadingFlag(false);
    return nullptr;
  }
  ELF_FILE* f = file.get();
  Loader().Owned[slot] = std::move(file);
  ELF_SetSlot(slot, f);
  f->Ready = 0;
  Loader().LastOpened = f;
  auto Fail = [f] {
    ELF_Close(f);
    ELF_SetLoadingFlag(false);
    return nullptr;
  };
  if (ELF_ParseHeader(f) != 0 || ELF_LoadProgramHeaders(f) != 0 || ELF_LoadSectionHeaders(f) != 0) return Fail();
  if (!DoLoadDebugInfo) {
    if (ELF_ParseSymbols(f) != 0) return Fail();
    ELF_SetLoadingFlag(false);
    f->Ready = 1;
    return f;
  }
  if (ELF_ReadSymbols(f) != 0) return Fail();
  // The symbol records hold what the tables said: the tables' pages go back,
  // as do those of the program's code and data until a reader asks for them.
  ELF_DropSymbolTableImage(f);
  ELF_DropLoadedSectionsImage(f);
  // The symbols are ordered and indexed meanwhile on a thread of their own:
  // the debug information's load does not look at them.
  ELF_SYM_INDEXES Indexes;
  std::jthread Indexer;
  if (ELF_GetLoadThreads() > 1) {
    try {
      Indexer = std::jthread(ELF_IndexSymbols, f, &Indexes);
    } catch (const std::system_error&) {
      // Indexed here, before the load.
    }
  }
  if (!Indexer.joinable()) {
    ELF_IndexSymbols(f, &Indexes);
    if (ELF_KeepSymbolIndexes(f, Indexes) != 0) return Fail();
  }
  ELF_LoadDebugInfo(f);
  if (Indexer.joinable()) {
    Indexer.join();
    if (ELF_KeepSymbolIndexes(f, Indexes) != 0) return Fail();
  }
  f->Ready = 1;
  ELF_SetLoadingFlag(false);
  _AfterOpen(f);
  return f;
}

void ELF_Close(ELF_FILE* f) {
  int slot = ELF_GetFileSlot(f);
  if (slot < 0) {
    return;
  }
  ELF_SetClosingFlag(true);
  if (f->Image) {
    for (ELF_IMAGE_CLOSE_HOOK pfHook : CloseHooks()) pfHook(f->Image, f->FileSize);
  }
  _BeforeClose(f);
  _FreeDwarf(f);
  ARENA_Reset(f->Arena);
  ELF_SetSlot(slot, nullptr);
  LOADER_STATE& s = Loader();
  if (s.LastOpened == f) {
    s.LastOpened = nullptr;
  }
  if (s.ProgramFile == f) {
    s.ProgramFile = nullptr;
  }
  if (s.CallGraphFile == f) {
    s.CallGraphFile = nullptr;
  }
  s.Owned[slot].reset();
  ELF_SetClosingFlag(false);
}

const ELF_FILE* ELF_GetOpenImageFile(const U8* p, U64 Size) {
  const uintptr_t Begin = reinterpret_cast<uintptr_t>(p);
  for (const std::unique_ptr<ELF_FILE>& f : Loader().Owned) {
    const uintptr_t Image = reinterpret_cast<uintptr_t>(f ? f->Image : nullptr);
    if (Image && p && Begin >= Image && Begin - Image <= f->FileSize && Size <= f->FileSize - (Begin - Image)) {
      return f.get();
    }
  }
  return nullptr;
}

bool ELF_IsInOpenImage(const U8* p, U64 Size) { return ELF_GetOpenImageFile(p, Size) != nullptr; }

void ELF_AddImageCloseHook(ELF_IMAGE_CLOSE_HOOK pfHook) {
  std::vector<ELF_IMAGE_CLOSE_HOOK>& Hooks = CloseHooks();
  if (pfHook && std::find(Hooks.begin(), Hooks.end(), pfHook) == Hooks.end()) Hooks.push_back(pfHook);
}

void ELF_CloseIfReady(ELF_FILE* f) {
  if (f && !ELF_IsLoading() && !ELF_IsClosing() && ELF_IsInTable(f) && f->Ready) {
    ELF_Close(f);
  }
}

ELF_FILE* ELF_GetLastOpenedFile() { return Loader().LastOpened; }
void ELF_SetLastOpenedFile(ELF_FILE* f) { Loader().LastOpened = f; }
ELF_FILE* ELF_GetProgramFile() { return Loader().ProgramFile; }
void ELF_SetProgramFile(ELF_FILE* f) { Loader().ProgramFile = f; }
ELF_FILE* ELF_GetCallGraphFile() { return Loader().CallGraphFile; }
void ELF_SetCallGraphFile(ELF_FILE* f) { Loader().CallGraphFile = f; }

bool ELF_IsGuarded(const ELF_FILE* f) { return ELF_IsFileReady(f); }

U32 ELF_GetNumElfSyms(const ELF_FILE* f) { return ELF_IsGuarded(f) ? f->NumSyms : 0; }

ELF_SYM_HANDLE ELF_GetElfSymHandle(const ELF_FILE* f, U32 N) {
  return ELF_IsGuarded(f) ? ELF_MakeElfSymHandle(f, N) : 0;
}

I64 ELF_FindElfSymIndexAtAddr(const ELF_FILE* f, U64 Address) {
  if (!ELF_IsGuarded(f) || f->NumFuncSyms == 0) {
    return -1;
  }
  I64 p = ELF_FindFuncByAddr(f, Address);
  if (p < 0) {
    return -1;
  }
  // Position 0 also stands for "none at or below": check it really is below.
  if (p == 0 && ELF_GetElfSymStart(&f->Syms[f->FuncSyms[0]]) > ELF_AlignInst(Address)) {
    return -1;
  }
  return ELF_GetFuncSymNumber(f, p);
}

U32 ELF_GetFuncIndexSize(const ELF_FILE* f) { return ELF_IsGuarded(f) ? f->NumFuncSyms : 0; }

U64 ELF_QuerySectionFlags(const ELF_FILE* f, U32 N) { return ELF_IsGuarded(f) ? ELF_GetSectionFlags(f, N) : 0; }

U64 ELF_QuerySectionSize(const ELF_FILE* f, U32 N) { return ELF_IsInTable(f) ? ELF_GetSectionSize(f, N) : 0; }

U64 ELF_QuerySectionAddr(const ELF_FILE* f, U32 N) {
  if (!ELF_IsInTable(f) || N >= ELF_GetNumSections(f)) {
    return 0;
  }
  return ELF_GetSectionAddr(f, N);
}

U16 ELF_GetMachine() {
  const ELF_FILE* f = Loader().ProgramFile;
  return (ELF_IsInTable(f) && f->Header) ? f->Header->e_machine : 0;
}

U64 ELF_GetLowestLoadAddr(const ELF_FILE* f) {
  U64 low = ~0ull;
  U32 n = ELF_GetNumSegments(f);
  for (U32 i = 0; i < n; ++i) {
    const ELF_PROGRAM_HEADER& p = f->Segments[i];
    if (p.p_type == 1 && p.p_filesz != 0 && p.p_paddr < low) {
      low = p.p_paddr;
    }
  }
  return low;
}

int ELF_GetFileClassInTable(const ELF_FILE* f) { return ELF_GetFileClass(f); }

bool ELF_IsBuiltinFileName(const char* sName) {
  if (!sName) {
    return false;
  }
  size_t n = std::strlen(sName);
  for (const char* pseudo : {"<built-in>", "<stdin>"}) {
    size_t m = std::strlen(pseudo);
    if (n >= m && std::strcmp(sName + n - m, pseudo) == 0) {
      return true;
    }
  }
  return false;
}


// ---- Debug information ----

namespace {

using Clock = std::chrono::steady_clock;

long _Ms(Clock::duration d) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

void _Info(const char* sFormat, ...) {
  if (!ELF_GetMessageCallback()) return;
  va_list args;
  va_start(args, sFormat);
  FormatToBufferV(ELF_GetMessageBuffer(), ELF_MSG_BUFFER_SIZE, sFormat, args);
  va_end(args);
  ELF_ReportInfo();
}

U64 _SectionSizeByName(const ELF_FILE* f, const char* sName) {
  I32 n = ELF_FindSectionByName(f, sName);
  return n < 0 ? 0 : ELF_GetSectionSize(f, static_cast<U32>(n));
}

Dwarf_Die _FindMainFunc(ELF_FILE* f) {
  // The workers' walks read most functions' names and marks already: only
  // the others are asked of libdwarf.
  const bool Noted = f->FuncNames.size() == f->Funcs.size();
  size_t Marked = 0;
  for (size_t i = 0; i < f->Funcs.size(); ++i) {
    if (Noted && f->FuncNames[i] != 0) {
      while (Marked < f->MainMarkedFuncs.size() && f->MainMarkedFuncs[Marked] < i) ++Marked;
      if (Marked == f->MainMarkedFuncs.size() || f->MainMarkedFuncs[Marked] != i) continue;
      if (Dwarf_Die d = ELF_GetCachedDie(f, f->Funcs[i])) return d;
      continue;
    }
    Dwarf_Die d = ELF_GetCachedDie(f, f->Funcs[i]);
    if (d && ELF_HasOwnAttr(f, d, DW_AT_main_subprogram)) return d;
  }
  for (size_t i = 0; i < f->Funcs.size(); ++i) {
    const U32 Name = Noted ? f->FuncNames[i] : 0;
    if (Name == ELF_NO_OWN_NAME) continue;
    if (Name != 0 && std::strcmp(reinterpret_cast<const char*>(f->Image + Name), "main") != 0) continue;
    Dwarf_Die d = ELF_GetCachedDie(f, f->Funcs[i]);
    if (Name != 0) {
      if (d) return d;
      continue;
    }
    const char* n = ELF_GetOwnName(d);
    if (n && std::strcmp(n, "main") == 0) return d;
  }
  return nullptr;
}

}  // namespace

int ELF_LoadDebugInfo(ELF_FILE* f) {
  if (!ELF_IsInTable(f)) return -1;
  ELF_ClearErrorContext();
  ELF_ForgetAbbrevs(f);
  int init = ELF_DwarfInit(f);
  if (init < 0) return -1;
  f->SrcLang = 1;
  f->NumCachedDies = f->NumMembers = f->NumLocals = 0;
  f->CfaOffsetFactor = 1;
  f->LastCfaPc = ~0ull;
  f->MainFunc = nullptr;
  // Without DWARF sections the file loads with ELF symbols only.
  f->DebugInfoSize = init == 0 ? _SectionSizeByName(f, ".debug_info") : 0;
  f->DebugTypesSize = init == 0 ? _SectionSizeByName(f, ".debug_types") : 0;
  f->CombinedSize = f->DebugInfoSize + f->DebugTypesSize;
  // The DIE cache and info table hold an entry per DIE met, not a slot per
  // byte; room for a typical count (about one DIE per 8 bytes) up front.
  try {
    f->DieInfos.Clear();
    f->DieTypeNames.clear();
    f->DieInfos.Reserve(f->CombinedSize / 8);
  } catch (const std::bad_alloc&) {
    f->DieInfos.Clear();
    ELF_ReportError(ELF_ERR_OUT_OF_MEMORY);
    return -1;
  }
  // The name index takes the distinct names of the entries that have a size
  // of their own (types, members, variables): in C programs about one per
  // 4 KiB of entries, in C++ ones more; it grows as they come.
  f->NameIndex = HASH_CreateGrowing(f->CombinedSize / 4096, 1);
  // Phase times are summed unrounded and turned into milliseconds at the end.
  Clock::duration types{}, infoTime{}, lines{};

  U64 unitOff = 0;
  Dwarf_Die unit = nullptr;
  while (ELF_NextUnit(f, false, &unitOff, &unit) == 0) {
    if (!unit) continue;
    if (!ELF_CacheDie(f, unit)) {
      dwarf_dealloc_die(unit);
      continue;
    }
    f->TypeUnitOffsets.push_back(unitOff);
    auto t0 = Clock::now();
    ELF_WalkUnitDies(f, unit);
    types += Clock::now() - t0;
  }
  // Each row of a line program takes at least one byte of .debug_line: room
  // for that many rows is reserved up front, as address space that costs
  // memory only where rows are written, so the table is never moved while it
  // grows.
  try {
    f->Lines.reserve(_SectionSizeByName(f, ".debug_line"));
    // A table of millions of rows written once then costs a few page faults.
    LARGE_AdviseHugePages(f->Lines.data(), f->Lines.capacity() * sizeof(ELF_LINE_ENTRY));
  } catch (const std::exception&) {
    // Without the reservation the table grows as it goes.
  }
  // Line tables are decoded ahead on worker threads, and for programs with
  // many units the workers also walk the units' entries; both are taken in
  // unit order.
  auto decoders = std::make_unique<CLineDecoders>(f, true);
  // With walks ahead, each unit's walk is merged as the unit comes, while
  // the workers walk the units after it: the merge reads the entries it
  // keeps through the file's own handle, which stands on that unit.
  const bool merge = decoders->Walks();
  // The frame lists are read meanwhile, through a handle of their own, while
  // the loading thread merges the walks.
  std::unique_ptr<CFrameListReader> frames;
  if (merge) frames = std::make_unique<CFrameListReader>(f);
  auto walkUnit = [&](Dwarf_Die unit, U32 unitOrdinal, bool isType) {
    auto t0 = Clock::now();
    if (isType) {
      ELF_WalkUnitDies(f, unit);
      types += Clock::now() - t0;
      return;
    }
    ELF_UNIT_WALK walk;
    const int r = merge && decoders->TakeWalk(unitOrdinal, ELF_GetDieOffset(unit), &walk)
                      ? ELF_MergeUnitWalk(f, unit, walk)
                      : ELF_WalkUnitDies(f, unit);
    if (r != 0) ELF_ReportWarning(ELF_ERR_COMP_UNIT);
    infoTime += Clock::now() - t0;
  };
  U32 ordinal = 0;
  while (ELF_NextUnit(f, true, &unitOff, &unit) == 0) {
    const U32 unitOrdinal = ordinal++;
    if (!unit) continue;
    if (!ELF_CacheDie(f, unit)) {
      dwarf_dealloc_die(unit);
      continue;
    }
    const bool isType = ELF_GetDieTag(unit) == DW_TAG_type_unit;
    if (isType) {
      // A DWARF 5 type unit inside .debug_info.
      f->TypeUnitOffsets.push_back(unitOff);
    } else {
      f->CompUnits.push_back(ELF_GetDieKey(unit));
      f->CompUnitOffsets.push_back(unitOff);
    }
    walkUnit(unit, unitOrdinal, isType);
    if (isType) continue;
    const U32 index = static_cast<U32>(f->CompUnits.size() - 1);
    auto t1 = Clock::now();
    ELF_UNIT_LINE_TABLE table;
    if (decoders->Take(unitOrdinal, ELF_GetDieOffset(unit), &table)) {
      ELF_AppendUnitLines(f, table, index, ELF_GetDieOffset(unit));
    } else if (ELF_ReadUnitLines(f, unit, index) != 0) {
      ELF_ReportWarning(ELF_ERR_SRC_LINES);
    }
    lines += Clock::now() - t1;
  }
  decoders.reset();
  f->MainFunc = _FindMainFunc(f);
  auto m0 = Clock::now();
  if (f->Dbg && ELF_ReadMacros(f) != 0) ELF_ReportWarning(ELF_ERR_MACROS);
  long macroMs = _Ms(Clock::now() - m0);
  auto c0 = Clock::now();
  int result = frames ? frames->Finish() : (f->Dbg ? ELF_InitFrames(f) : 0);
  if (result != 0) ELF_ReportWarning(ELF_ERR_CALL_FRAMES);
  long cfiMs = _Ms(Clock::now() - c0);
  // The load made every record it will: the table is sized to them.
  try {
    f->DieInfos.Fit();
  } catch (const std::bad_alloc&) {
    // Kept as large as it is.
  }
  // The units' file lists, which libdwarf reads from the bytes of the line tables, are
  // taken now: those bytes, decoded into the line records, go back to the system, as do
  // those of the call frame entries, read into the frame table; they are read again only
  // should libdwarf, a decoder or an unwind ask for them.
  for (const U64 Key : f->CompUnits) ELF_GetUnitFileNames(f, ELF_GetCachedDie(f, Key));
  ELF_DropSectionImage(f, ".debug_line");
  ELF_DropSectionImage(f, ".debug_frame");
  long typesMs = _Ms(types), infoMs = _Ms(infoTime), linesMs = _Ms(lines);

  if (ELF_GetMessageCallback()) {
    int enc = ELF_GetDataEncoding(f);
    _Info("parsed debug types section in ms: %ld", typesMs);
    _Info("parsed debug info section in ms: %ld", infoMs);
    _Info("parsed source line info in ms: %ld", linesMs);
    _Info("parsed macro info in ms: %ld", macroMs);
    _Info("parsed call frame info in ms: %ld", cfiMs);
    _Info("File Size: %llu", f->FileSize);
    _Info("debug_info size: %llu", f->DebugInfoSize);
    _Info("debug_types size: %llu", f->DebugTypesSize);
    _Info("DWARF Version: %d", static_cast<int>(f->DwarfVersion));
    _Info("Data Encoding: %s", enc == 0 ? "Little Endian" : (enc == 1 ? "Big Endian" : "Unknown data encoding"));
    _Info("Source Language: %s", f->SrcLang == 2 ? "C++" : "C");
    _Info("%8u ELF symbols", f->NumSyms);
    _Info("%8u DWARF symbols", f->NumCachedDies);
    _Info("%8lld Funcs", static_cast<I64>(f->Funcs.size()));
    _Info("%8lld InlineFuncs", static_cast<I64>(f->Inlines.size()));
    _Info("%8lld Global variables", static_cast<I64>(f->GlobalVars.size()));
    _Info("%8lld Types", static_cast<I64>(f->Types.size()));
    _Info("%8u Members", f->NumMembers);
    _Info("%8u Local variables", f->NumLocals);
    _Info("%8lld Compilation units", static_cast<I64>(f->CompUnits.size()));
    _Info("%8lld SrcLines", static_cast<I64>(f->Lines.size()));
    _Info("%8lld Namespaces", static_cast<I64>(f->Namespaces.size()));
    _Info("%8lld Namespace extensions", static_cast<I64>(f->NamespaceExts.size()));
    _Info("%8lld Macros", static_cast<I64>(f->Macros.size()));
    _Info("%8u FDEs", static_cast<U32>(f->Frames.Fdes.size()));
    _Info("%8u CIEs", static_cast<U32>(f->Frames.Cies.size()));
    _Info("Total init time: %ld ms", typesMs + infoMs + linesMs + macroMs + cfiMs);
  }
  return result;
}

namespace {

void _AfterOpen(ELF_FILE* f) {
  (void)f;
  ELF_ResolveAllRelocations();
  ELF_BuildSegmentTable();
  ELF_ComputeElfSymExtent();
}

void _BeforeClose(ELF_FILE* f) {
  if (ELF_GetLastOpenedFile() == f) {
    ELF_DropSegmentTable();
    ELF_ClearRelocations();
  }
}

void _FreeDwarf(ELF_FILE* f) {
  if (!f->Dbg) return;
  ELF_FreeFrames(f);
  f->UnitLines.clear();
  f->Lines.clear();
  f->LineAddrHigh.Clear();
  f->LineUnits.Clear();
  f->LinePathRuns.Clear();
  f->LineWide.clear();
  f->LinePaths.clear();
  for (size_t i = 0; i < f->CachedDies.Size(); ++i) {
    if (f->CachedDies[i]) dwarf_dealloc_die(f->CachedDies[i]);
  }
  f->CachedDies.Clear();
  f->DieInfos.Clear();
  f->DieTypeNames.clear();
  f->DieListKeys = {};
  f->DieListRuns = {};
  f->LastDieList = 0;
  f->DieExtras.Clear();
  f->NameIndex.reset();
  ELF_ForgetAbbrevs(f);
  ELF_DwarfFinish(f);
}

}  // namespace

// ---- List accessors ----

namespace {
Dwarf_Die _ListDie(const ELF_FILE* f, const std::vector<U64>& l, U32 i) {
  return i < l.size() ? ELF_GetCachedDie(f, l[i]) : nullptr;
}
ELF_SYM_HANDLE _ListSym(const ELF_FILE* f, const std::vector<U64> ELF_FILE::*List, U32 i) {
  if (!ELF_IsGuarded(f)) return 0;
  Dwarf_Die d = _ListDie(f, f->*List, i);
  return d ? ELF_GetDieHandle(f, d) : 0;
}
U32 _ListLen(const ELF_FILE* f, const std::vector<U64> ELF_FILE::*List) {
  return ELF_IsGuarded(f) ? static_cast<U32>((f->*List).size()) : 0;
}
}  // namespace

U32 ELF_GetNumCompUnits(const ELF_FILE* f) { return _ListLen(f, &ELF_FILE::CompUnits); }
U32 ELF_GetNumGlobalVars(const ELF_FILE* f) { return _ListLen(f, &ELF_FILE::GlobalVars); }
U32 ELF_GetNumTypes(const ELF_FILE* f) { return _ListLen(f, &ELF_FILE::Types); }
U32 ELF_GetNumNamespaces(const ELF_FILE* f) { return _ListLen(f, &ELF_FILE::Namespaces); }
U32 ELF_GetNumDwarfFuncs(const ELF_FILE* f) { return _ListLen(f, &ELF_FILE::Funcs); }
U32 ELF_GetNumInlineFuncs(const ELF_FILE* f) { return _ListLen(f, &ELF_FILE::Inlines); }
ELF_SYM_HANDLE ELF_GetCompUnitSym(const ELF_FILE* f, U32 i) { return _ListSym(f, &ELF_FILE::CompUnits, i); }
ELF_SYM_HANDLE ELF_GetGlobalVarSym(const ELF_FILE* f, U32 i) { return _ListSym(f, &ELF_FILE::GlobalVars, i); }
ELF_SYM_HANDLE ELF_GetTypeSym(const ELF_FILE* f, U32 i) { return _ListSym(f, &ELF_FILE::Types, i); }
ELF_SYM_HANDLE ELF_GetNamespaceSym(const ELF_FILE* f, U32 i) { return _ListSym(f, &ELF_FILE::Namespaces, i); }
ELF_SYM_HANDLE ELF_GetDwarfFuncSym(const ELF_FILE* f, U32 i) { return _ListSym(f, &ELF_FILE::Funcs, i); }
ELF_SYM_HANDLE ELF_GetInlineFuncSym(const ELF_FILE* f, U32 i) { return _ListSym(f, &ELF_FILE::Inlines, i); }
Dwarf_Die ELF_GetCompUnitDie(const ELF_FILE* f, U32 i) { return ELF_IsInTable(f) ? _ListDie(f, f->CompUnits, i) : nullptr; }
Dwarf_Die ELF_GetTypeDie(const ELF_FILE* f, U32 i) { return ELF_IsInTable(f) ? _ListDie(f, f->Types, i) : nullptr; }
Dwarf_Die ELF_GetGlobalVarDie(const ELF_FILE* f, U32 i) { return ELF_IsInTable(f) ? _ListDie(f, f->GlobalVars, i) : nullptr; }
Dwarf_Die ELF_GetNamespaceDie(const ELF_FILE* f, U32 i) { return ELF_IsInTable(f) ? _ListDie(f, f->Namespaces, i) : nullptr; }

U32 ELF_GetNumLocalSyms(ELF_SYM_HANDLE h) {
  Dwarf_Die d = ELF_GetSymDie(h);
  return d ? ELF_GetNumLocals(ELF_GetHandleFile(h), ELF_GetDieKey(d)) : 0;
}

U32 ELF_GetNumLineRecords() {
  const ELF_FILE* f = Loader().ProgramFile;
  return ELF_IsGuarded(f) ? static_cast<U32>(f->Lines.size()) : 0;
}

namespace {
// The record of line entry i, given the upper half of its address and its path.
void _FillLineRecord(const ELF_FILE& f, U32 i, U32 AddrHigh, U32 PathIndex, ELF_LINE_RECORD* pOut) {
  const ELF_LINE_ENTRY& l = f.Lines[i];
  const ELF_LINE_POS Pos = ELF_GetLinePos(l, f.LineWide);
  pOut->Line = static_cast<I32>(Pos.LineNo);
  pOut->Column = static_cast<I32>(Pos.Column);
  pOut->Address = (static_cast<U64>(AddrHigh) << 32) | l.AddrLow;
  pOut->Path = PathIndex < f.LinePaths.size() ? f.LinePaths[PathIndex].c_str() : "";
}
}  // namespace

int ELF_GetLineRecord(ELF_FILE* f, U32 i, ELF_LINE_RECORD* pOut) {
  if (!ELF_IsInTable(f) || !pOut || i >= f->Lines.size()) return -1;
  _FillLineRecord(*f, i, f->LineAddrHigh.At(i), ELF_GetLinePathIndex(*f, i), pOut);
  return 0;
}

int ELF_ReadLineRecord(ELF_FILE* f, U32 i, ELF_LINE_CURSOR* pCursor, ELF_LINE_RECORD* pOut) {
  if (!ELF_IsInTable(f) || !pOut || i >= f->Lines.size()) return -1;
  pCursor->PathIndex = f->LinePathRuns.AtNext(i, &pCursor->PathRun);
  pCursor->Unit = f->LineUnits.AtNext(i, &pCursor->UnitRun);
  _FillLineRecord(*f, i, f->LineAddrHigh.AtNext(i, &pCursor->AddrRun), pCursor->PathIndex, pOut);
  return 0;
}

U32 ELF_GetNumMacros() {
  const ELF_FILE* f = Loader().ProgramFile;
  return ELF_IsGuarded(f) ? static_cast<U32>(f->Macros.size()) : 0;
}

const char* ELF_GetMacro(U32 i) {
  const ELF_FILE* f = Loader().ProgramFile;
  return (ELF_IsGuarded(f) && i < f->Macros.size()) ? f->Macros[i].Text : nullptr;
}

const char* ELF_GetCompUnitDir(ELF_FILE* f, U32 i) {
  Dwarf_Die u = ELF_GetCompUnitDie(f, i);
  const char* d = u ? ELF_GetAttrString(f, u, DW_AT_comp_dir) : nullptr;
  return d ? d : "";
}

U32 ELF_GetCompUnitNumFiles(ELF_FILE* f, U32 i) {
  const std::vector<std::string>* files = ELF_GetUnitFileNames(f, ELF_GetCompUnitDie(f, i));
  return files ? static_cast<U32>(files->size()) : 0;
}

const char* ELF_GetCompUnitFileName(ELF_FILE* f, U32 i, U32 j) {
  const std::vector<std::string>* files = ELF_GetUnitFileNames(f, ELF_GetCompUnitDie(f, i));
  return (files && j < files->size()) ? (*files)[j].c_str() : nullptr;
}

const char* ELF_GetProducer(ELF_FILE* f) {
  Dwarf_Die u = ELF_GetCompUnitDie(f, 0);
  const char* p = u && ELF_HasOwnAttr(u, DW_AT_producer) ? ELF_GetAttrString(f, u, DW_AT_producer) : nullptr;
  return p ? p : "";
}

I32 ELF_FindZymControlBlock(ELF_FILE* f) {
  if (!ELF_IsInTable(f)) return -1;
  for (size_t i = 0; i < f->GlobalVars.size(); ++i) {
    const char* n = ELF_GetOwnName(ELF_GetCachedDie(f, f->GlobalVars[i]));
    if (n && std::strcmp(n, "_ZORVEL_ZYM") == 0) return static_cast<I32>(i);
  }
  return -1;
}

ELF_SYM_HANDLE ELF_GetMainFunc() {
  const ELF_FILE* f = Loader().ProgramFile;
  return (ELF_IsGuarded(f) && f->MainFunc) ? ELF_GetDieHandle(f, f->MainFunc) : 0;
}
