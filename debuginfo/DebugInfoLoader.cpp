#include "debuginfo/DebugInfoLoader.h"

#include "debuginfo/ElfReader.h"
#include "debuginfo/ElfSymbols.h"

#include <cstdio>
#include <cstring>
#include <memory>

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
  f->ImageStore.reset(new (std::nothrow) U8[size]);
  if (!f->ImageStore) {
    ELF_ReportError(ELF_ERR_OUT_OF_MEMORY);
    return -1;
  }
  if (std::fread(f->ImageStore.get(), 1, size, fp) != size) {
    f->ImageStore.reset();
    ELF_ReportError(ELF_ERR_READ, sPath);
    return -1;
  }
  f->Image = f->ImageStore.get();
  f->FileSize = size;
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
  if (ELF_ParseHeader(f) != 0 || ELF_LoadProgramHeaders(f) != 0 || ELF_LoadSectionHeaders(f) != 0 ||
      ELF_ParseSymbols(f) != 0) {
    ELF_Close(f);
    ELF_SetLoadingFlag(false);
    return nullptr;
  }
  if (!DoLoadDebugInfo) {
    ELF_SetLoadingFlag(false);
    f->Ready = 1;
    return f;
  }
  ELF_LoadDebugInfo(f);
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
  if (p == 0 && ELF_GetElfSymStart(f->FuncSyms[0]) > ELF_AlignInst(Address)) {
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

int ELF_LoadDebugInfo(ELF_FILE*) { return -1; }

namespace {
void _AfterOpen(ELF_FILE*) {}
void _BeforeClose(ELF_FILE*) {}
void _FreeDwarf(ELF_FILE*) {}
}  // namespace
