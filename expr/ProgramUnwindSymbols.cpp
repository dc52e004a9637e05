/*
 * Adapts the program-file reader to the symbol database in two ways. Incoming target addresses are
 * taken back to the program's own before the reader is asked, and ranges and location expressions
 * are translated on the way out. Source locations leave with database file numbers, and each
 * conversion records the way back, which formatting a location later relies on.
 */
#include "expr/ProgramUnwindSymbols.h"

#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SourceFiles.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolRelocation.h"

U64 CProgramUnwindSymbols::GetProgramAddr(U64 Address) { return ELF_UntranslateAddr(Address, 1, 0); }

ELF_SYM_HANDLE CProgramUnwindSymbols::GetFuncAtAddr(U64 Address, bool Enclosing) {
  return CReaderUnwindSymbols::GetFuncAtAddr(GetProgramAddr(Address), Enclosing);
}

// Start and end are translated separately and the size is taken from the results. If the
// translated end does not lie above the start, the reader's range is returned as it was.
CAddrRange CProgramUnwindSymbols::GetSymAddrRange(ELF_SYM_HANDLE Sym) {
  const CAddrRange r = CReaderUnwindSymbols::GetSymAddrRange(Sym);
  const U64 Start = ELF_TranslateAddr(r.Start, 1, 0);
  if (r.Size == 0) {
    // Start 0 with size 0 must stay untouched: the inherited GetSymAddr calls this override and
    // reads that pair as "no address".
    return r.Start == 0 ? r : CAddrRange{Start, 0};
  }
  const U64 End = ELF_TranslateAddr(r.Start + r.Size, 0, 1);
  return End > Start ? CAddrRange{Start, End - Start} : r;
}

ELF_SYM_LOC CProgramUnwindSymbols::GetSymDataLoc(ELF_SYM_HANDLE Sym, U64 PC) {
  return ELF_IsValidHandle(Sym) ? ELF_GetSymDataLocTranslated(Sym, PC) : ELF_SYM_LOC{};
}

// Read through libdwarf as the symbol database's own queries are, under its lock.
bool CProgramUnwindSymbols::GetLocExprOps(const ELF_SYM_LOC_PIECE& Piece, std::vector<ELF_LOC_OP>* pOps) {
  ELFWRAP_LOCK();
  if (!CReaderUnwindSymbols::GetLocExprOps(Piece, pOps)) return false;
  ELF_TranslateExprOps(pOps);
  return true;
}

// Only the return address needs converting for the lookup; the operations found are then
// translated under the same lock.
bool CProgramUnwindSymbols::GetCallSiteValue(ELF_SYM_HANDLE Caller, U64 ReturnAddr, ELF_SYM_HANDLE Callee, U64 Reg,
                                             std::vector<ELF_LOC_OP>* pOps) {
  ELFWRAP_LOCK();
  if (!CReaderUnwindSymbols::GetCallSiteValue(Caller, GetProgramAddr(ReturnAddr), Callee, Reg, pOps)) return false;
  ELF_TranslateExprOps(pOps);
  return true;
}

U32 CProgramUnwindSymbols::GetRegRules(U64 PC, U32 Count, ELF_SYM_LOC* paRules) {
  return ELF_GetCfiRegRulesOfFile(GetFile(), PC, Count, paRules);
}

CSrcLoc CProgramUnwindSymbols::GetAddrLastSrcLoc(U64 Address) {
  return ToDatabase(CReaderUnwindSymbols::GetAddrLastSrcLoc(GetProgramAddr(Address)));
}

CSrcLoc CProgramUnwindSymbols::GetInlineCallSrcLoc(ELF_SYM_HANDLE Sym) {
  return ToDatabase(CReaderUnwindSymbols::GetInlineCallSrcLoc(Sym));
}

// The reader's file list is indexed by its own numbers, so a database number is mapped back first.
// A number that ToDatabase never recorded is passed on unchanged.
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
  // Must run before Loc.File is overwritten. If the reader's file 3 is 17 in the database, this
  // stores 17 -> 3, and SrcLocToString turns 17 into 3 again.
  ReaderFileOf.insert(Id, Loc.File);
  Loc.File = Id;
  return Loc;
}
