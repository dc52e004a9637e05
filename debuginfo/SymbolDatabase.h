#pragma once
// The symbol database: the one place through which the rest of the system
// learns about the open program. ELFWRAP_Open opens the program file with
// its debug information and builds the tables below, in a fixed order and
// under the recursive SymbolLock; the queries answer from them afterwards.
//
// Every ELFWRAP_ operation takes the lock for its whole run. Queries never
// report errors: they answer absence values (all ones for addresses, 0 for
// handles, the empty CSrcLoc, {0, 0}, empty lists and texts).

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QString>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/AddrRanges.h"
#include "base/Types.h"
#include "debuginfo/AddrArray.h"
#include "debuginfo/AddrSymbols.h"
#include "debuginfo/AddrLocMap.h"
#include "debuginfo/AddrPages.h"
#include "debuginfo/ElfFile.h"
#include "debuginfo/LineAddrMap.h"
#include "debuginfo/MultiMap.h"
#include "debuginfo/NameIndex.h"
#include "debuginfo/SrcLoc.h"

// The lock of the symbol database; exists before main runs.
QRecursiveMutex& ELFWRAP_GetSymbolLock();
#define ELFWRAP_LOCK() QMutexLocker<QRecursiveMutex> _SymLockGuard(&ELFWRAP_GetSymbolLock())

// Source-line key {file, line} of the line tables (the column does not count).
struct SRCLINE_KEY_HASH {
  size_t operator()(U64 k) const { return std::hash<U64>()(k); }
};
inline U64 SRCLINE_Key(const CSrcLoc& l) { return (static_cast<U64>(l.File) << 32) | l.Line; }

// One interval of the function interval tree: [Start, End] inclusive.
struct FUNC_INTERVAL {
  U64 Start;
  U64 End;
  ELF_SYM_HANDLE Handle;
};

struct FUNC_TREE_NODE {
  U64 Center = 0;
  std::vector<FUNC_INTERVAL> Intervals;  // those holding the center, by start
  std::unique_ptr<FUNC_TREE_NODE> Left;
  std::unique_ptr<FUNC_TREE_NODE> Right;
};

// The function at an address for stretches of the code: stretch i runs from
// Starts[i] up to Starts[i + 1] (the first from 0) and answers Answers[i],
// the innermost and the outermost function there.
struct FUNC_STRETCHES {
  struct ANSWER {
    ELF_SYM_HANDLE Inner;
    ELF_SYM_HANDLE Outer;
  };
  std::vector<U64> Starts;
  std::vector<ANSWER> Answers;
  bool Built = false;
  U32 TreeLookups = 0;  // questions the tree answered while the table was not built
};

// Where each page of the code begins among the mapped addresses, for the
// address-to-line question. Made again when MappedAddrs() is no longer the
// vector it was made from.
struct MAPPED_PAGE_INDEX {
  const void* pData = nullptr;
  size_t Count = 0;
  U64 High = 0;
  ADDR_PAGES Pages;
};

// The tables of the open program (one instance, under the lock).
struct ELFWRAP_STATE {
  // Program
  ELF_FILE* ProgramFile = nullptr;
  QString ProgramFilePath;
  I32 ProgramSrcLang = 0;
  bool ProgramOpenFlag = false;
  bool MultiPieceWarned = false;

  // Source files (SrcFileId → path / file name), raw path text → SrcFileId,
  // any path text (lower case) → its file-name part.
  std::unordered_map<U32, QString> SrcFilePaths;
  std::unordered_map<U32, QString> SrcFileNames;
  std::vector<U32> SrcFileOrder;  // registration order of SrcFilePaths
  std::unordered_map<std::string, U32> PathIdCache;
  QHash<QString, QString> FileNameCache;

  // ELF symbols
  ELF_SYM_LIST ElfSymList;
  std::vector<U64> ElfSymAddrs;
  CAddrSymbols ElfSymsByAddr;  // by place in ElfSymAddrs
  U64 ElfFuncLowAddr = ~0ull;
  ELF_SYM_LIST ElfFuncCandidates;
  // The function symbols of ElfFuncCandidates at address 0.
  ELF_SYM_LIST ElfFuncsAtZero;

  // DWARF lists
  ELF_SYM_LIST InlineList, DwarfFuncList, GlobalVarList, NamespaceList, CompUnitList, TypeList;

  // Line map
  CAddrLocMap AddrSrcLocs;
  CLineAddrMap<SRCLINE_KEY_HASH> SrcLocAddrs;  // SRCLINE_Key → address
  // Mapped addresses whose records are none of them the start of a statement
  // (optimised code): an address not in here, if mapped, starts a statement.
  std::unordered_set<U64> NonStmtAddrs;
  // The location of an address's last statement record, where that names
  // another line than its last record.
  std::unordered_map<U64, CSrcLoc> StmtSrcLocs;
  // (SRCLINE_Key, address) pairs of SrcLocAddrs whose records for the line
  // are none of them the start of a statement.
  std::set<std::pair<U64, U64>> NonStmtLineAddrs;
  // (line key, address) pairs that only an inlined call gives its call line (no row of the
  // line table names the line there).
  std::set<std::pair<U64, U64>> InlineCallLineAddrs;
  // Mapped addresses held only by the end of a line sequence: the code of
  // that sequence ends there and no other sequence starts at them.
  std::unordered_set<U64> SeqEndAddrs;
  // Mapped addresses whose run holds a second row of the file of its first
  // row: at a function's start the compiler's mark that the body begins
  // there, with no prologue.
  std::unordered_set<U64> SecondRowAddrs;
  std::unordered_map<U32, U64> FileLowAddr, FileHighAddr;

  // Functions
  CMultiMap<ELF_SYM_HANDLE, ELF_SYM_HANDLE> InlineInstances;
  std::vector<ELF_SYM_HANDLE> InlineOrigins;  // keys of InlineInstances, first-insertion order
  ELF_SYM_LIST FuncList;
  std::vector<FUNC_INTERVAL> FuncIntervals;  // while the open builds the tree from them
  std::unique_ptr<FUNC_TREE_NODE> FuncIntervalTree;
  CMultiMap<U32, ELF_SYM_HANDLE> FileFuncs;
  // While the open builds the tables: the code range of each entry of
  // FuncList, and each entry of FileFuncs as entered, with its code range
  // and whether it is an inlined copy.
  struct FILE_FUNC {
    U32 File;
    bool Inlined;
    CAddrRange Range;
  };
  std::vector<CAddrRange> FuncListRanges;
  std::vector<FILE_FUNC> FileFuncEntries;
  // (line key, address) of each call line entered for an address, in order,
  // until the addresses of the lines take them.
  std::vector<std::pair<U64, U64>> InlineCallAddrs;
  std::unordered_map<U32, CAddrRange> FileAddrRange;
  std::unordered_map<U32, QAddrRanges> FileAddrRanges;
  ELF_SYM_LIST TopLevelSyms;

  // FuncList in the order of the functions' names, worked out with SymsByName from the
  // names it reads (empty where it was not; ELFWRAP_GetFuncNameOrder).
  NAME_ORDER FuncNameOrder;

  // Built on first use
  CNameIndex SymsByName, TypesByName, ElfSymsByName, LocalSymsByName;
  // The enumerators of the enumeration types, in the order of TypeList and of their members.
  CNameIndex EnumeratorsByName;
  bool EnumeratorsIndexed = false;
  CMultiMap<U64, ELF_SYM_HANDLE> SymsByDeclLoc;
  std::unordered_map<U64, ELF_SYM_HANDLE> SymsByAddr, LocalSymsByAddr;
  CMultiMap<U64, ELF_SYM_HANDLE> FuncsAtAddr;
  FUNC_STRETCHES FuncStretches;  // from FuncIntervalTree, dropped when the tree is built
  std::unordered_map<std::string, QString> MacroTable;
  std::unordered_map<ELF_SYM_HANDLE, QString> ScopeTextCache;
  // The scope text of the symbols that stand directly in a unit, by the unit's handle.
  std::unordered_map<ELF_SYM_HANDLE, QString> UnitScopeTextCache;

  // Local scope
  ELF_SYM_HANDLE LocalScopeFunc = 0;
  ELF_SYM_LIST LocalScopeSyms;

  // Caches of the queries
  std::unordered_map<ELF_SYM_HANDLE, U32> SymAccessCache;
  std::unordered_map<ELF_SYM_HANDLE, U64> SymSizeCache;
  std::unordered_map<ELF_SYM_HANDLE, QString> SymNameCache;
  std::unordered_map<ELF_SYM_HANDLE, ELF_SYM_HANDLE> ParentFuncCache;
  std::unordered_map<ELF_SYM_HANDLE, CAddrRange> SymRangeCache;
  // The symbols of SymRangeCache whose reader gave more than one range: the
  // others' code is their cached range alone.
  std::unordered_set<ELF_SYM_HANDLE> SeveralRangeSyms;
  std::unordered_map<ELF_SYM_HANDLE, ELF_SYM_LOC> SymLocCache;
  std::unordered_map<ELF_SYM_HANDLE, CSrcLoc> DeclLocCache, FuncLocCache, CallLocCache;
  // The source file id of a kept DW_AT_decl_file value, by (unit ordinal << 32 | value).
  std::unordered_map<U64, U32> DeclFileIds;
  MAPPED_PAGE_INDEX MappedPages;

  // The addresses of AddrSrcLocs, ascending, once it is sealed.
  const CAddrArray& MappedAddrs() const { return AddrSrcLocs.Keys(); }
  // The ELF symbols at an address, a function symbol first.
  ELF_SYM_LIST ElfSymsAt(U64 Address) const {
    const auto It = std::lower_bound(ElfSymAddrs.begin(), ElfSymAddrs.end(), Address);
    if (It == ElfSymAddrs.end() || *It != Address) return {};
    return ElfSymsByAddr.ValuesAt(static_cast<size_t>(It - ElfSymAddrs.begin()));
  }
};

// The cached answer for a key, worked out once by Compute (absence values too).
template <typename M, typename F>
typename M::mapped_type ELFWRAP_Cached(M& Cache, const typename M::key_type& Key, F Compute) {
  auto it = Cache.find(Key);
  if (it != Cache.end()) return it->second;
  return Cache.emplace(Key, Compute()).first->second;
}

// The state; callers hold the lock.
ELFWRAP_STATE& ELFWRAP_State();

// Open and close
int ELFWRAP_Open(const QString& sPath);
void ELFWRAP_Close();
bool ELFWRAP_IsProgramOpen();
QString ELFWRAP_GetProgramFilePath();
int ELFWRAP_GetDataEncoding();
void ELFWRAP_ClearCaches();
// Locations of an address, or of the mapped address up to 256 bytes below it
// in the same function; runs under its callers' lock.
QList<CSrcLoc> ELFWRAP_GetAddrSrcLocsNear(U64 Address);

// The program path buffer (2,048 bytes) of the last program opened.
const char* ELFWRAP_GetProgramPathBuffer();
// The step time text "%d:%03d ms" of an elapsed time in nanoseconds.
QString ELFWRAP_FormatStepTime(I64 Ns);
