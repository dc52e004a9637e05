#pragma once
// The unwinder's symbol queries over the program the symbol database has open:
// the program-file reader's answers, with source locations numbered as the
// symbol database numbers its files, so that a frame's location compares with
// the source viewer's files and answers the database's file queries. Where the
// project relocates code (Project.RelocateSymbols), a target address is looked up
// at the program's own address and the answers are given at the target's.

#include <QHash>

#include "expr/ReaderUnwindSymbols.h"

class CProgramUnwindSymbols : public CReaderUnwindSymbols {
public:
  using CReaderUnwindSymbols::CReaderUnwindSymbols;

  ELF_SYM_HANDLE GetFuncAtAddr(U64 Address, bool Enclosing) override;
  U64 GetProgramAddr(U64 Address) override;
  CAddrRange GetSymAddrRange(ELF_SYM_HANDLE Sym) override;
  ELF_SYM_LOC GetSymDataLoc(ELF_SYM_HANDLE Sym, U64 PC) override;
  bool GetLocExprOps(const ELF_SYM_LOC_PIECE& Piece, std::vector<ELF_LOC_OP>* pOps) override;
  bool GetCallSiteValue(ELF_SYM_HANDLE Caller, U64 ReturnAddr, ELF_SYM_HANDLE Callee, U64 Reg,
                        std::vector<ELF_LOC_OP>* pOps) override;
  U32 GetRegRules(U64 PC, U32 Count, ELF_SYM_LOC* paRules) override;
  CSrcLoc GetAddrLastSrcLoc(U64 Address) override;
  CSrcLoc GetInlineCallSrcLoc(ELF_SYM_HANDLE Sym) override;
  QString SrcLocToString(const CSrcLoc& Loc) override;

private:
  CSrcLoc ToDatabase(CSrcLoc Loc);

  QHash<U32, U32> ReaderFileOf;  // database file number -> the reader's
};
