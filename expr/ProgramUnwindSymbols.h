#pragma once
// The unwinder's symbol queries over the program the symbol database has open:
// the program-file reader's answers, with source locations numbered as the
// symbol database numbers its files, so that a frame's location compares with
// the source viewer's files and answers the database's file queries.

#include <QHash>

#include "expr/ReaderUnwindSymbols.h"

class CProgramUnwindSymbols : public CReaderUnwindSymbols {
public:
  using CReaderUnwindSymbols::CReaderUnwindSymbols;

  CSrcLoc GetAddrLastSrcLoc(U64 Address) override;
  CSrcLoc GetInlineCallSrcLoc(ELF_SYM_HANDLE Sym) override;
  QString SrcLocToString(const CSrcLoc& Loc) override;

private:
  CSrcLoc ToDatabase(CSrcLoc Loc);

  QHash<U32, U32> ReaderFileOf;  // database file number -> the reader's
};
