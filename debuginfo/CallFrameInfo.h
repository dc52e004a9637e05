#pragma once
// Call-frame information: the CFA rule and the caller's register rules at a
// program counter, as location records for the call-stack unwinder.

#include "base/Types.h"
#include "debuginfo/ElfFile.h"
#include "debuginfo/ElfTypes.h"
#include "debuginfo/FrameTable.h"

#include <memory>
#include <thread>

constexpr U32 ELF_MAX_CFI_REGS = 16400;

// The core's stack-pointer and program-counter register numbers (set by the
// core layer from its core description).
void ELF_SetCoreRegNumbers(U32 SpReg, U32 PcReg);
U32 ELF_GetSpRegNumber();
U32 ELF_GetPcRegNumber();

// Reads the file's call frame table (.debug_frame, else .eh_frame): 0, or
// -1 after reporting why it could not be read.
int ELF_InitFrames(ELF_FILE* pFile);
void ELF_FreeFrames(ELF_FILE* pFile);

// The frame table of a file read ahead on a thread of its own while the
// loading thread goes on; it reads only the section bytes of the image.
class CFrameListReader {
 public:
  explicit CFrameListReader(ELF_FILE* pFile);
  ~CFrameListReader();
  CFrameListReader(const CFrameListReader&) = delete;
  CFrameListReader& operator=(const CFrameListReader&) = delete;
  // Waits for the table and enters it into the file, with the result of
  // ELF_InitFrames (a failed read is reported here, on the calling thread).
  int Finish();

 private:
  ELF_FILE* m_pFile;
  std::thread m_Thread;
  int m_Result = DW_DLV_ERROR;
  ELF_FRAME_TABLE m_Table;
  ELF_FRAME_ERROR m_Error;
};
U32 ELF_GetCfiRegRules(ELF_FILE* pFile, U64 Pc, U32 Count, ELF_SYM_LOC* paOut);
ELF_SYM_LOC ELF_GetCfaRule(ELF_FILE* pFile, U64 Pc);
I64 ELF_GetReturnAddrReg();
I64 ELF_GetMaxCfaOffset(ELF_FILE* pFile, U64 Pc);
// Number of CFA rules computed (for the cache test).
U64 ELF_GetCfaLookupCount();

// Converts one register rule of a frame row for a column.
ELF_SYM_LOC ELF_ConvertRegRule(const Dwarf_Regtable_Entry3& Rule, U32 Column);
