#pragma once
// Call-frame information: the CFA rule and the caller's register rules at a
// program counter, as location records for the call-stack unwinder.

#include "base/Types.h"
#include "debuginfo/ElfFile.h"
#include "debuginfo/ElfTypes.h"

#include <memory>
#include <thread>

constexpr U32 ELF_MAX_CFI_REGS = 16400;

// The core's stack-pointer and program-counter register numbers (set by the
// core layer from its core description).
void ELF_SetCoreRegNumbers(U32 SpReg, U32 PcReg);
U32 ELF_GetSpRegNumber();
U32 ELF_GetPcRegNumber();

int ELF_InitFrames(ELF_FILE* pFile);
void ELF_FreeFrames(ELF_FILE* pFile);
// The handle the file's frame lists were read through (they and the errors
// of their queries belong to it).
Dwarf_Debug ELF_GetFrameDbg(const ELF_FILE* pFile);

// The frame lists of a file read ahead, on a thread and through a libdwarf
// handle of their own, while the loading thread goes on with its handle.
class CFrameListReader {
 public:
  explicit CFrameListReader(ELF_FILE* pFile);
  ~CFrameListReader();
  CFrameListReader(const CFrameListReader&) = delete;
  CFrameListReader& operator=(const CFrameListReader&) = delete;
  // Waits for the lists and enters them into the file, with the result of
  // ELF_InitFrames; a read that failed is done again by ELF_InitFrames,
  // which reports it.
  int Finish();

 private:
  ELF_FILE* m_pFile;
  std::unique_ptr<ELF_DWARF_HANDLE> m_Handle;
  std::thread m_Thread;
  int m_Result = DW_DLV_ERROR;
  Dwarf_Cie* m_Cies = nullptr;
  Dwarf_Signed m_NumCies = 0;
  Dwarf_Fde* m_Fdes = nullptr;
  Dwarf_Signed m_NumFdes = 0;
};
U32 ELF_GetCfiRegRules(ELF_FILE* pFile, U64 Pc, U32 Count, ELF_SYM_LOC* paOut);
ELF_SYM_LOC ELF_GetCfaRule(ELF_FILE* pFile, U64 Pc);
I64 ELF_GetReturnAddrReg();
I64 ELF_GetMaxCfaOffset(ELF_FILE* pFile, U64 Pc);
// Number of libdwarf calls made to compute CFA rules (for the cache test).
U64 ELF_GetCfaLookupCount();

// Converts one libdwarf register rule for a column.
ELF_SYM_LOC ELF_ConvertRegRule(const Dwarf_Regtable_Entry3& Rule, U32 Column);
