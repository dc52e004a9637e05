/*
 * Fills the shared ELFWRAP state with the program image and the symbol lists of the open program
 * file. The image comes first, because the ELF symbol walk drops functions below its lowest run
 * address. That walk yields handles and translated addresses in step, and a separate pass builds
 * the address index from both. The DWARF lists go through one common fill routine, while a
 * function's locals are collected under the lock at each request and not stored in the state.
 */
#include "debuginfo/SymbolLists.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "base/FilesAndPaths.h"
#include "base/Log.h"
#include "debuginfo/DataFileLoader.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/ElfSymbols.h"
#include "debuginfo/ProgramImage.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolRelocation.h"
#include "debuginfo/SymbolScopes.h"

namespace {

// In ELF, 2 is STT_FUNC and 13 is the first processor-specific type, which ARM uses for Thumb
// functions.
bool _IsElfFuncType(U32 Type) { return Type == 2 || Type == 13; }
bool _IsElfFunction(ELF_SYM_HANDLE h) { return _IsElfFuncType(ELF_GetSymTag(h)); }

// Only reports: null handles stay in the list, so positions still match the item numbers they were
// fetched by.
void _WarnNulls(const ELF_SYM_LIST& List) {
  const auto n = std::count(List.begin(), List.end(), ELF_SYM_HANDLE{0});
  if (n > 0) LogWarning(QStringLiteral("Warning: found %1 null pointers in symbol list").arg(n));
}

}  // namespace

void ELFWRAP_LoadSegments(const QString& sPath) {
  ELFWRAP_STATE& s = ELFWRAP_State();
  const PROGIMG_PROVIDER& Img = PROGIMG_Get();
  // Released before loading, so when no blocks come back the previous image is not left in place.
  Img.FreeProgramImage();
  // The open program's segments are read from its image in place: the image
  // copies them.
  const bool InPlace = s.ProgramFile && !FILE_IsBinaryFile(sPath) && FILE_IsElfFile(sPath);
  QMemBlocks Blocks = InPlace ? WexFile::CFileWorker::ReadElfSegments(s.ProgramFile, false)
                              : WexFile::CFileWorker::GetInstance()->LoadDataFile(sPath, ~0ull);
  if (!Blocks.isEmpty()) {
    std::vector<PROGIMG_SEGMENT> Segs;
    Segs.reserve(static_cast<size_t>(Blocks.size()));
    // Both stay 0 when no program file is open.
    const I32 Machine = s.ProgramFile && s.ProgramFile->Header ? s.ProgramFile->Header->e_machine : 0;
    const I32 Class = s.ProgramFile ? ELF_GetFileClass(s.ProgramFile) : 0;
    for (const CMemBlock& b : Blocks) {
      // Each segment only points into its block's data, so Blocks must outlive the
      // InitProgramImage call.
      Segs.push_back({b.Address, b.LinkAddress, b.Size, Machine, Class,
                      reinterpret_cast<const U8*>(b.Data.constData())});
    }
    Img.InitProgramImage(static_cast<int>(Segs.size()), Segs.data());
  }
  const QByteArray Path = sPath.toUtf8();
  // Limits the copy to 2047 bytes plus the terminator: a 3000-byte path is cut and ends with the
  // zero at index 2047.
  const size_t n = std::min<size_t>(static_cast<size_t>(Path.size()), 2047);
  char* p = const_cast<char*>(ELFWRAP_GetProgramPathBuffer());
  std::memcpy(p, Path.constData(), n);
  p[n] = '\0';
}

std::vector<U64> ELFWRAP_ListElfSyms() {
  ELFWRAP_STATE& s = ELFWRAP_State();
  // Starts at the highest value so that std::min below can lower it; it remains ~0 when no
  // function is listed.
  s.ElfFuncLowAddr = ~0ull;
  s.ElfSymList.clear();
  s.ElfSymAddrs.clear();
  s.ElfSymsByAddr.Clear();
  s.ElfFuncCandidates.clear();
  s.ElfFuncsAtZero.clear();
  ELF_FILE* f = s.ProgramFile;
  const U64 LowestRun = PROGIMG_Get().GetLowestRunAddr();
  const bool Relocated = ELF_GetNumRelocations() > 0;
  std::vector<U64> Addrs;
  const U32 n = ELF_GetNumElfSyms(f);
  Addrs.reserve(n);
  s.ElfSymList.reserve(static_cast<qsizetype>(n));
  // The records are read straight from the reader's table: asking each
  // symbol's handle checks the file for every question.
  for (U32 i = 0; i < n; ++i) {
    const ELF_SYM_HANDLE h = ELF_GetElfSymHandle(f, i);
    const ELF_SYM_RECORD* r = h ? ELF_GetElfSymRecord(f, i) : nullptr;
    if (!r) continue;
    U64 a = ELF_GetElfSymStart(r);
    if (Relocated) a = ELF_TranslateAddr(a, 1, 0);
    // ~0 counts as "no address", whether it came from the symbol or from the translation.
    if (a == ~0ull) continue;
    // The low four bits of st_info hold the type, the high four the binding: 0x12 gives type 2, a
    // function.
    const U32 Type = r->st_info & 0xF;
    if (_IsElfFuncType(Type)) {
      if (a < LowestRun) continue;
      const char* Name = ELF_GetElfSymName(f, i);
      // A function without a name is kept; only these two leading characters exclude one.
      if (Name && (Name[0] == '?' || Name[0] == '$')) continue;
      s.ElfFuncCandidates.append(h);
      s.ElfFuncLowAddr = std::min(s.ElfFuncLowAddr, a);
      // Reached only when the lowest run address is itself 0; such a function is also in the
      // candidates and the main list.
      if (a == 0) s.ElfFuncsAtZero.append(h);
    } else {
      const I64 Sec = r->st_shndx;
      if (Sec <= 0 || Sec >= 0xFF00) continue;  // undefined, absolute and other reserved indexes
      // One of the two bits is enough: flags 0x3 pass, 0x30 do not.
      if (!(ELF_QuerySectionFlags(f, static_cast<U32>(Sec)) & 0x6)) continue;
    }
    // The handle and its address must be appended together, since the index pairs the two lists by
    // position.
    s.ElfSymList.append(h);
    Addrs.push_back(a);
  }
  return Addrs;
}

// Addrs must come from the latest ELFWRAP_ListElfSyms call, with ElfSymList unchanged since, or
// addresses would be matched to the wrong symbols.
void ELFWRAP_IndexElfSymsByAddr(std::vector<U64> Addrs) {
  ELFWRAP_STATE& s = ELFWRAP_State();
  // Read only: the ELF name index's thread may share the list meanwhile.
  s.ElfSymsByAddr.Build(Addrs, s.ElfSymList, &s.ElfSymAddrs, _IsElfFunction);
}

void ELFWRAP_BuildElfSymList() { ELFWRAP_IndexElfSymsByAddr(ELFWRAP_ListElfSyms()); }

void ELFWRAP_FillSymList(ELF_SYM_LIST& List, U32 Count, ELF_SYM_HANDLE (*Item)(U32 i)) {
  List.clear();
  List.reserve(Count);
  for (U32 i = 0; i < Count; ++i) List.append(Item(i));
  _WarnNulls(List);
}

void ELFWRAP_BuildDwarfLists() {
  ELFWRAP_STATE& s = ELFWRAP_State();
  ELF_FILE* f = s.ProgramFile;
  // Item is a plain function pointer, so the lambdas cannot capture the file and read it from here
  // instead. Being per thread, it cannot be overwritten by a call on another thread.
  static thread_local ELF_FILE* t_pFile = nullptr;
  t_pFile = f;
  ELFWRAP_FillSymList(s.InlineList, ELF_GetNumInlineFuncs(f), [](U32 i) { return ELF_GetInlineFuncSym(t_pFile, i); });
  ELFWRAP_FillSymList(s.DwarfFuncList, ELF_GetNumDwarfFuncs(f), [](U32 i) { return ELF_GetDwarfFuncSym(t_pFile, i); });
  ELFWRAP_FillSymList(s.GlobalVarList, ELF_GetNumGlobalVars(f), [](U32 i) { return ELF_GetGlobalVarSym(t_pFile, i); });
  ELFWRAP_FillSymList(s.NamespaceList, ELF_GetNumNamespaces(f), [](U32 i) { return ELF_GetNamespaceSym(t_pFile, i); });
  ELFWRAP_FillSymList(s.CompUnitList, ELF_GetNumCompUnits(f), [](U32 i) { return ELF_GetCompUnitSym(t_pFile, i); });
  ELFWRAP_FillSymList(s.TypeList, ELF_GetNumTypes(f), [](U32 i) { return ELF_GetTypeSym(t_pFile, i); });
}

ELF_SYM_LIST ELFWRAP_GetLocalList(ELF_SYM_HANDLE Func) {
  // Callers on any thread: a local may be loaded through the file's handle
  // here, which must not run while another operation uses that handle.
  ELFWRAP_LOCK();
  ELF_SYM_LIST List;
  if (!Func) return List;
  const U32 n = ELF_GetNumLocalSyms(Func);
  List.reserve(n);
  // A null local is kept too, so entry i is always local number i.
  for (U32 i = 0; i < n; ++i) List.append(ELF_GetRelatedSym(ELF_NavLocal, Func, i));
  _WarnNulls(List);
  return List;
}

void ELFWRAP_BuildCfiRanges() {
  // The program's frame table is kept sorted by start address and answers
  // the range of each entry itself (ELF_GetFdeStartTranslated and
  // ELF_GetFdeEndTranslated): there is nothing more to build.
}
