#include "expr/ProgramUnwindSymbols.h"

#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SourceFiles.h"

CSrcLoc CProgramUnwindSymbols::GetAddrLastSrcLoc(U64 Address) {
  return ToDatabase(CReaderUnwindSymbols::GetAddrLastSrcLoc(Address));
}

CSrcLoc CProgramUnwindSymbols::GetInlineCallSrcLoc(ELF_SYM_HANDLE Sym) {
  return ToDatabase(CReaderUnwindSymbols::GetInlineCallSrcLoc(Sym));
}

QString CProgramUnwindSymbols::SrcLocToString(const CSrcLoc& Loc) {
  CSrcLoc Own = Loc;
  const auto it = ReaderFileOf.constFind(Loc.File);
  if (it != ReaderFileOf.constEnd()) {
    Own.File = it.value();
  }
  return CReaderUnwindSymbols::SrcLocToString(Own);
}

CSrcLoc CProgramUnwindSymbols::ToDatabase(CSrcLoc Loc) {
  if (!Loc.IsValid()) {
    return Loc;
  }
  const QString sPath = GetFilePath(static_cast<I32>(Loc.File));
  U32 Id = ELFWRAP_GetSrcFileId(sPath);
  if (Id == ~0u) {
    // A file the database does not list keeps a number of its own path: no file
    // query finds it, and its text is still the file's name.
    Id = ELFWRAP_GetSrcFileIdOfPath(sPath);
  }
  ReaderFileOf.insert(Id, Loc.File);
  Loc.File = Id;
  return Loc;
}
