#include "expr/ReaderUnwindSymbols.h"

#include <algorithm>

#include "debuginfo/CallFrameInfo.h"
#include "debuginfo/CallSites.h"
#include "debuginfo/DataLocations.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/DieAccess.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/ElfSymbols.h"
#include "debuginfo/LineDecoders.h"
#include "debuginfo/LineMap.h"
#include "debuginfo/SymbolHandles.h"

namespace {
constexpr U32 TAG_INLINED = 0x1d;
constexpr U32 MAX_RANGES = 64;
constexpr U32 ELF_TYPE_FUNC = 2;

// The names of the program's function symbols at address 0 (a Thumb
// function there has the value 1).
std::vector<std::string> _FuncNamesAtZero(const ELF_FILE* pFile) {
  std::vector<std::string> Names;
  const U32 n = ELF_GetNumElfSyms(pFile);
  for (U32 i = 0; i < n; ++i) {
    const char* sName = ELF_GetElfSymName(pFile, i);
    if (ELF_GetElfSymType(pFile, i) == ELF_TYPE_FUNC && ELF_GetElfSymValue(pFile, i) <= 1 && sName && *sName) {
      Names.emplace_back(sName);
    }
  }
  return Names;
}

const char* _Name(ELF_FILE* pFile, ELF_SYM_HANDLE Sym, U16 Attr) {
  return ELF_GetAttrString(pFile, ELF_GetSymDie(Sym), Attr);
}

}  // namespace

CReaderUnwindSymbols::CReaderUnwindSymbols(ELF_FILE* aFile, U32 SpReg, U32 PcReg) : pFile(aFile) {
  ELF_SetCoreRegNumbers(SpReg, PcReg);
  constexpr U16 EM_ARM = 40;
  constexpr U16 EM_RISCV = 243;
  const U16 Machine = (ELF_IsInTable(pFile) && pFile->Header) ? pFile->Header->e_machine : 0;
  EvenStarts = Machine == EM_ARM || Machine == EM_RISCV;
  // The functions that the linker removed keep entries and line sequences at
  // 0 (or at a tombstone address); on a part whose flash starts at 0 they
  // would lie over real code.
  const std::vector<std::string> NamesAtZero = _FuncNamesAtZero(pFile);
  const std::vector<bool> UnitAtZero = ELF_UnitsWithCodeAtZero(pFile, NamesAtZero);
  auto IsNamedAtZero = [&](ELF_SYM_HANDLE Sym) {
    const auto Listed = [&](const std::string& n) {
      return std::find(NamesAtZero.begin(), NamesAtZero.end(), n) != NamesAtZero.end();
    };
    const char* sLinkage = _Name(pFile, Sym, DW_AT_linkage_name);
    return (sLinkage && Listed(sLinkage)) || Listed(GetSymName(Sym, false).toStdString());
  };
  auto IsRemoved = [&](ELF_SYM_HANDLE Func) {
    const CAddrRange r = CReaderUnwindSymbols::GetSymAddrRange(Func);
    return ELF_IsTombstoneAddr(r.Start) || (r.Start == 0 && !IsNamedAtZero(Func));
  };
  const U32 NumFuncs = ELF_GetNumDwarfFuncs(pFile);
  for (U32 i = 0; i < NumFuncs; ++i) {
    const ELF_SYM_HANDLE Func = ELF_GetDwarfFuncSym(pFile, i);
    if (ELF_IsValidHandle(Func) && !IsRemoved(Func)) {
      AddRanges(Func, &Funcs);
    }
  }
  const U32 NumInlines = ELF_GetNumInlineFuncs(pFile);
  for (U32 i = 0; i < NumInlines; ++i) {
    const ELF_SYM_HANDLE Inline = ELF_GetInlineFuncSym(pFile, i);
    ELF_SYM_HANDLE Outer = Inline;
    for (int Depth = 0; Outer && ELF_GetSymTag(Outer) == TAG_INLINED && Depth < 64; ++Depth) {
      Outer = GetInlineCaller(Outer);
    }
    if (ELF_IsValidHandle(Inline) && Outer && !IsRemoved(Outer)) {
      AddRanges(Inline, &Inlines);
    }
  }
  FuncIndex = IndexRanges(Funcs);
  InlineIndex = IndexRanges(Inlines);
  // The symbol database hands the line records back once its open has read them.
  if (ELF_IsInTable(pFile)) ELF_RestoreLineRecords(pFile);
  const size_t NumLines = ELF_IsInTable(pFile) ? pFile->Lines.size() : 0;
  Lines.reserve(NumLines);
  bool SeqStart = true;  // the next record starts a sequence
  bool SeqDropped = false;
  U32 SeqUnit = ~0u;
  ELF_LINE_CURSOR Cursor;
  for (U32 i = 0; i < NumLines; ++i) {
    ELF_LINE_RECORD r{};
    if (ELF_ReadLineRecord(pFile, i, &Cursor, &r) != 0) {
      continue;
    }
    const U32 Unit = Cursor.Unit;
    if (SeqStart || Unit != SeqUnit) {
      SeqDropped = ELF_IsTombstoneAddr(r.Address) ||
                   (r.Address == 0 && !(Unit < UnitAtZero.size() && UnitAtZero[Unit]));
      SeqUnit = Unit;
    }
    const ELF_LINE_ENTRY& Entry = pFile->Lines[i];
    SeqStart = ELF_IsLineEnd(Entry);
    if (SeqDropped) {
      continue;
    }
    Lines.push_back({r.Address, FileNumber(QString::fromUtf8(r.Path ? r.Path : "")), r.Line, r.Column,
                     ELF_IsLineEnd(Entry), ELF_IsLineStmt(Entry)});
  }
  std::stable_sort(Lines.begin(), Lines.end(),
                   [](const LINE_ROW& a, const LINE_ROW& b) { return a.Address < b.Address; });
}

I32 CReaderUnwindSymbols::FileNumber(const QString& sPath) {
  auto it = FileNumbers.constFind(sPath);
  if (it == FileNumbers.constEnd()) {
    Files.append(sPath);
    it = FileNumbers.insert(sPath, static_cast<I32>(Files.size()));
  }
  return it.value();
}

U32 CReaderUnwindSymbols::ReadRanges(ELF_SYM_HANDLE Sym, U64* paPairs) const {
  const U32 n = std::min(ELF_GetSymRanges(Sym, MAX_RANGES, paPairs), MAX_RANGES);
  // The GNU assembler writes a Thumb routine's symbol value, odd, as its
  // DW_AT_low_pc: where instructions are 2-byte aligned its code starts at
  // the even address.
  for (U32 k = 0; EvenStarts && k < n; ++k) {
    if (paPairs[2 * k] & 1) {
      paPairs[2 * k] &= ~1ull;
      paPairs[2 * k + 1] &= ~1ull;
    }
  }
  return n;
}

void CReaderUnwindSymbols::AddRanges(ELF_SYM_HANDLE Sym, std::vector<CODE_RANGE>* pList) {
  U64 aPairs[2 * MAX_RANGES];
  const U32 n = ReadRanges(Sym, aPairs);
  for (U32 k = 0; k < n; ++k) {
    if (aPairs[2 * k + 1] > aPairs[2 * k]) {
      pList->push_back({aPairs[2 * k], aPairs[2 * k + 1], Sym});
    }
  }
}

CReaderUnwindSymbols::RANGE_INDEX CReaderUnwindSymbols::IndexRanges(const std::vector<CODE_RANGE>& List) {
  RANGE_INDEX Index;
  Index.Order.resize(List.size());
  for (U32 i = 0; i < Index.Order.size(); ++i) Index.Order[i] = i;
  std::sort(Index.Order.begin(), Index.Order.end(), [&](U32 a, U32 b) {
    return List[a].Start != List[b].Start ? List[a].Start < List[b].Start : a < b;
  });
  Index.MaxEnd.reserve(List.size());
  U64 Max = 0;
  for (U32 i : Index.Order) {
    Max = std::max(Max, List[i].End);
    Index.MaxEnd.push_back(Max);
  }
  return Index;
}

template <typename F>
void CReaderUnwindSymbols::ForEachHolding(const std::vector<CODE_RANGE>& List, const RANGE_INDEX& Index, U64 Address,
                                          F&& Fn) {
  // The ranges that start at or below the address, from the last one back until no
  // earlier range reaches beyond the address.
  const auto It = std::upper_bound(Index.Order.begin(), Index.Order.end(), Address,
                                   [&](U64 a, U32 i) { return a < List[i].Start; });
  for (size_t k = static_cast<size_t>(It - Index.Order.begin()); k > 0 && Index.MaxEnd[k - 1] > Address; --k) {
    const U32 i = Index.Order[k - 1];
    if (Address < List[i].End) Fn(i);
  }
}

ELF_SYM_HANDLE CReaderUnwindSymbols::FuncHolding(U64 Address) const {
  // Of the ranges that hold the address the one that starts last: one that lies in
  // another starts there or later, and one that only overlaps another (an assembler
  // routine whose recorded size reaches over the routine after it) is left at the
  // start of the next. Of equal starts the smallest range; of equal ones the first in the list.
  U32 Best = ~0u;
  ForEachHolding(Funcs, FuncIndex, Address, [&](U32 i) {
    if (Best != ~0u && Funcs[i].Start != Funcs[Best].Start) {
      if (Funcs[i].Start > Funcs[Best].Start) Best = i;
      return;
    }
    const U64 Size = Funcs[i].End - Funcs[i].Start;
    const U64 BestSize = Best == ~0u ? ~0ull : Funcs[Best].End - Funcs[Best].Start;
    if (Size < BestSize || (Size == BestSize && i < Best)) Best = i;
  });
  return Best == ~0u ? 0 : Funcs[Best].Sym;
}

ELF_SYM_HANDLE CReaderUnwindSymbols::Innermost(U64 Address) const {
  // The inlined instances that hold an address lie one in the other, the
  // inner ones later in the unit: a function inlined into an inlined copy
  // can have the very ranges of that copy. Of equal offsets the first in the list.
  U32 Best = ~0u;
  U64 BestOffset = 0;
  ForEachHolding(Inlines, InlineIndex, Address, [&](U32 i) {
    const U64 Offset = ELF_GetDieOffset(ELF_GetSymDie(Inlines[i].Sym));
    if (Best == ~0u || Offset > BestOffset || (Offset == BestOffset && i < Best)) {
      Best = i;
      BestOffset = Offset;
    }
  });
  return Best == ~0u ? 0 : Inlines[Best].Sym;
}

ELF_SYM_HANDLE CReaderUnwindSymbols::GetFuncAtAddr(U64 Address, bool Enclosing) {
  if (!Enclosing) {
    if (const ELF_SYM_HANDLE Inline = Innermost(Address)) {
      return Inline;
    }
  }
  if (const ELF_SYM_HANDLE Func = FuncHolding(Address)) {
    return Func;
  }
  // Code without debug information: the function of the ELF symbol table.
  const I64 Index = ELF_FindElfSymIndexAtAddr(pFile, Address);
  if (Index < 0) {
    return 0;
  }
  const ELF_SYM_HANDLE Sym = ELF_GetElfSymHandle(pFile, static_cast<U32>(Index));
  const CAddrRange r = CReaderUnwindSymbols::GetSymAddrRange(Sym);  // at the file's addresses, as Address
  return (Address >= r.Start && Address - r.Start < r.Size) ? Sym : 0;
}

U32 CReaderUnwindSymbols::GetSymTag(ELF_SYM_HANDLE Sym) {
  if (!ELF_IsValidHandle(Sym)) {
    return 0xFFFF;
  }
  return ELF_GetSymTag(Sym);
}

CAddrRange CReaderUnwindSymbols::GetSymAddrRange(ELF_SYM_HANDLE Sym) {
  if (!ELF_IsValidHandle(Sym)) {
    return {};
  }
  U64 aPairs[2 * MAX_RANGES];
  const U32 n = ReadRanges(Sym, aPairs);
  // The first range with code: GCC writes empty ranges for the pieces of an
  // inlined copy that were optimised away.
  for (U32 k = 0; k < n; ++k) {
    if (aPairs[2 * k + 1] > aPairs[2 * k]) {
      return {aPairs[2 * k], aPairs[2 * k + 1] - aPairs[2 * k]};
    }
  }
  return n > 0 && aPairs[1] == aPairs[0] ? CAddrRange{aPairs[0], 0} : CAddrRange{};
}

U64 CReaderUnwindSymbols::GetSymAddr(ELF_SYM_HANDLE Sym) {
  const CAddrRange r = GetSymAddrRange(Sym);
  return (r.Start == 0 && r.Size == 0) ? ~0ull : r.Start;
}

QString CReaderUnwindSymbols::GetSymName(ELF_SYM_HANDLE Sym, bool) {
  if (!ELF_IsValidHandle(Sym)) {
    return QString();
  }
  const char* sName = ELF_GetSymName(Sym);
  if ((!sName || !*sName) && !ELF_IsElfSymHandle(Sym)) {
    // A concrete instance carries its name in its abstract origin.
    const ELF_SYM_HANDLE Origin = ELF_NavigateSym(ELF_NavAbstractOrigin, Sym);
    sName = Origin ? ELF_GetSymName(Origin) : nullptr;
  }
  return QString::fromUtf8(sName ? sName : "");
}

ELF_SYM_LOC CReaderUnwindSymbols::GetSymDataLoc(ELF_SYM_HANDLE Sym, U64 PC) {
  return ELF_IsValidHandle(Sym) ? ELF_GetSymDataLoc(Sym, PC) : ELF_SYM_LOC{};
}

bool CReaderUnwindSymbols::GetLocExprOps(const ELF_SYM_LOC_PIECE& Piece, std::vector<ELF_LOC_OP>* pOps) {
  return ELF_GetLocExprOps(Piece, pOps);
}

bool CReaderUnwindSymbols::GetCallSiteValue(ELF_SYM_HANDLE Caller, U64 ReturnAddr, ELF_SYM_HANDLE Callee, U64 Reg,
                                            std::vector<ELF_LOC_OP>* pOps) {
  return ELF_GetCallSiteValue(Caller, ReturnAddr, Callee, Reg, pOps);
}

U32 CReaderUnwindSymbols::GetRegRules(U64 PC, U32 Count, ELF_SYM_LOC* paRules) {
  return ELF_GetCfiRegRules(pFile, PC, Count, paRules);
}

I64 CReaderUnwindSymbols::GetReturnAddrReg() { return ELF_GetReturnAddrReg(); }

CSrcLoc CReaderUnwindSymbols::GetAddrLastSrcLoc(U64 Address) {
  auto it = std::upper_bound(Lines.begin(), Lines.end(), Address,
                             [](U64 a, const LINE_ROW& r) { return a < r.Address; });
  if (it == Lines.begin()) {
    return {};
  }
  --it;
  const U64 At = it->Address;
  // Of the rows at that address the last statement row, else the last row
  // that does not end a sequence.
  auto Last = Lines.end();
  for (auto r = it;; --r) {
    if (!r->IsEnd && (r->IsStmt || Last == Lines.end())) {
      Last = r;
      if (r->IsStmt) {
        break;
      }
    }
    if (r == Lines.begin() || (r - 1)->Address != At) {
      break;
    }
  }
  if (Last == Lines.end()) {
    return {};
  }
  it = Last;
  CSrcLoc l;
  l.File = static_cast<U32>(it->FileNo);
  l.Line = it->Line;
  l.Column = it->Column;
  return l;
}

ELF_SYM_HANDLE CReaderUnwindSymbols::GetInlineCaller(ELF_SYM_HANDLE Sym) { return ELF_GetInlineCaller(Sym); }

CSrcLoc CReaderUnwindSymbols::GetInlineCallSrcLoc(ELF_SYM_HANDLE Sym) {
  if (!ELF_IsValidHandle(Sym) || ELF_IsElfSymHandle(Sym) || ELF_GetSymTag(Sym) != TAG_INLINED) {
    return {};
  }
  Dwarf_Die Die = ELF_GetSymDie(Sym);
  bool Found = false;
  const U64 Line = ELF_GetDieAttrUnsigned(pFile, Die, DW_AT_call_line, &Found);
  if (!Found || Line == 0) {
    return {};
  }
  CSrcLoc l;
  l.File = static_cast<U32>(FileNumber(QString::fromUtf8(ELF_GetDieFileName(pFile, Die, DW_AT_call_file))));
  l.Line = static_cast<U32>(Line);
  l.Column = static_cast<U32>(ELF_GetDieAttrUnsigned(pFile, Die, DW_AT_call_column, &Found));
  return l;
}

QString CReaderUnwindSymbols::GetFilePath(I32 FileNo) const {
  return (FileNo >= 1 && FileNo <= Files.size()) ? Files.at(FileNo - 1) : QString();
}

QString CReaderUnwindSymbols::SrcLocToString(const CSrcLoc& Loc) {
  if (!Loc.IsValid()) {
    return QString();
  }
  const QString Path = GetFilePath(static_cast<I32>(Loc.File));
  const QString Name = Path.mid(std::max(Path.lastIndexOf(QLatin1Char('/')), Path.lastIndexOf(QLatin1Char('\\'))) + 1);
  if (Name.isEmpty()) {
    return QString();
  }
  QString s = QStringLiteral("%1:%2").arg(Name).arg(Loc.Line);
  if (Loc.Column != 0) {
    s += QStringLiteral(":%1").arg(Loc.Column);
  }
  return s;
}
