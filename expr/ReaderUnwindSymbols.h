#pragma once
// The symbol queries of the unwinder answered from an open program file
// through the program-file reader: functions and inlined instances by
// address, call-frame rules, frame bases and the last source line of an
// address. Registered with UNWIND_SetSymbols where no symbol database
// answers them.

#include <QHash>
#include <QStringList>

#include <vector>

#include "debuginfo/ElfFile.h"
#include "expr/UnwindHost.h"

class CReaderUnwindSymbols : public IUnwindSymbols {
public:
  // SpReg and PcReg: the core's register numbers of the stack pointer and
  // the program counter (the reader's rules put the CFA and the return
  // address under them).
  CReaderUnwindSymbols(ELF_FILE* pFile, U32 SpReg, U32 PcReg);

  ELF_SYM_HANDLE GetFuncAtAddr(U64 Address, bool Enclosing) override;
  U32 GetSymTag(ELF_SYM_HANDLE Sym) override;
  CAddrRange GetSymAddrRange(ELF_SYM_HANDLE Sym) override;
  U64 GetSymAddr(ELF_SYM_HANDLE Sym) override;
  QString GetSymName(ELF_SYM_HANDLE Sym, bool Qualify) override;
  ELF_SYM_LOC GetSymDataLoc(ELF_SYM_HANDLE Sym, U64 PC) override;
  bool GetLocExprOps(const ELF_SYM_LOC_PIECE& Piece, std::vector<ELF_LOC_OP>* pOps) override;
  bool GetCallSiteValue(ELF_SYM_HANDLE Caller, U64 ReturnAddr, ELF_SYM_HANDLE Callee, U64 Reg,
                        std::vector<ELF_LOC_OP>* pOps) override;
  U32 GetRegRules(U64 PC, U32 Count, ELF_SYM_LOC* paRules) override;
  I64 GetReturnAddrReg() override;
  CSrcLoc GetAddrLastSrcLoc(U64 Address) override;
  CSrcLoc GetInlineCallSrcLoc(ELF_SYM_HANDLE Sym) override;
  ELF_SYM_HANDLE GetInlineCaller(ELF_SYM_HANDLE Sym) override;
  QString SrcLocToString(const CSrcLoc& Loc) override;

  // Path of a file number (1-based), empty when unknown.
  QString GetFilePath(I32 FileNo) const;
  ELF_FILE* GetFile() const { return pFile; }

private:
  struct CODE_RANGE {
    U64 Start;
    U64 End;
    ELF_SYM_HANDLE Sym;
  };
  struct LINE_ROW {
    U64 Address;
    I32 FileNo;
    I32 Line;
    I32 Column;
    bool IsEnd;
    bool IsStmt;
  };
  // The ranges of a list by ascending start, with the largest end up to each: the ranges
  // that hold an address are found without walking the whole list.
  struct RANGE_INDEX {
    std::vector<U32> Order;   // places in the list
    std::vector<U64> MaxEnd;  // the largest end of Order[0..i]
  };
  U32 ReadRanges(ELF_SYM_HANDLE Sym, U64* paPairs) const;
  void AddRanges(ELF_SYM_HANDLE Sym, std::vector<CODE_RANGE>* pList);
  I32 FileNumber(const QString& sPath);
  static RANGE_INDEX IndexRanges(const std::vector<CODE_RANGE>& List);
  // Fn(place in the list) for each range that holds the address.
  template <typename F>
  static void ForEachHolding(const std::vector<CODE_RANGE>& List, const RANGE_INDEX& Index, U64 Address, F&& Fn);
  ELF_SYM_HANDLE FuncHolding(U64 Address) const;
  ELF_SYM_HANDLE Innermost(U64 Address) const;

  ELF_FILE* pFile;
  bool EvenStarts = false;  // instructions are at least 2-byte aligned
  std::vector<CODE_RANGE> Funcs;
  std::vector<CODE_RANGE> Inlines;
  RANGE_INDEX FuncIndex, InlineIndex;
  std::vector<LINE_ROW> Lines;
  QStringList Files;
  QHash<QString, I32> FileNumbers;  // a path's number in Files, for the look-up per function
};
