#include "debuginfo/LineMap.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SymbolDatabase.h"

namespace {

// A flag of the record's libdwarf line; Default without one or on an error.
bool _LineFlag(ELF_FILE* f, U32 i, int (*pfGet)(Dwarf_Line, Dwarf_Bool*, Dwarf_Error*), bool Default) {
  if (!f || i >= f->Lines.size() || !f->Lines[i].Line) return Default;
  Dwarf_Bool Flag = Default;
  Dwarf_Error e = nullptr;
  if (pfGet(f->Lines[i].Line, &Flag, &e) != DW_DLV_OK) {
    if (e) dwarf_dealloc_error(f->Dbg, e);
    return Default;
  }
  return Flag != 0;
}

bool _IsEndOfSequence(ELF_FILE* f, U32 i) { return _LineFlag(f, i, dwarf_lineendsequence, false); }

// Whether the record starts a statement; records without that flag count as one.
bool _IsStmt(ELF_FILE* f, U32 i) { return _LineFlag(f, i, dwarf_linebeginstatement, true); }

}  // namespace

void ELFWRAP_BuildLineMap() {
  ELFWRAP_STATE& s = ELFWRAP_State();
  const U32 n = ELF_GetNumLineRecords();
  s.MappedAddrs.reserve(n);
  s.AddrSrcLocs.Reserve(n);
  U32 PrevFile = 0;
  U32 PrevLine = 0;
  ELF_LINE_RECORD r{};
  std::unordered_set<U64> EndOnly;  // addresses held only by an end-of-sequence record
  U64 RunAddr = ~0ull;               // address of the current run of records
  std::vector<U64> RunKeys;          // lines entered for it
  bool RunHasStmt = false;           // a record of the run starts a statement
  CSrcLoc RunStmtLoc;                // the location of its last such record
  for (U32 i = 0; i < n; ++i) {
    if (ELF_GetLineRecord(s.ProgramFile, i, &r) != 0) continue;
    const U64 a = r.Address;
    if (a == ~0ull || a < s.ElfFuncLowAddr) continue;
    const bool IsEnd = _IsEndOfSequence(s.ProgramFile, i);
    if (s.AddrSrcLocs.Contains(a)) {
      // An address keeps its first run of records. Within the run the last
      // record describes the instruction (the earlier ones are empty views),
      // and the end of one sequence gives way to the start of the next.
      const bool SameRun = a == RunAddr && !IsEnd;
      if (IsEnd && a == RunAddr) EndOnly.insert(a);  // the run was empty: the next sequence takes it
      if (!SameRun && (IsEnd || !EndOnly.count(a))) {
        RunAddr = ~0ull;
        continue;
      }
      s.AddrSrcLocs.Erase(a);
      EndOnly.erase(a);
    } else {
      s.MappedAddrs.push_back(a);
      if (IsEnd) EndOnly.insert(a);
    }
    if (a != RunAddr) {
      RunKeys.clear();
      RunHasStmt = false;
    }
    RunAddr = IsEnd ? ~0ull : a;
    const U32 File = ELFWRAP_GetSrcFileIdOfRawPath(r.Path);
    U32 Line = static_cast<U32>(r.Line);
    if (Line == 0 && File == PrevFile) Line = PrevLine;
    const CSrcLoc Loc{File, Line, static_cast<U32>(r.Column), 0};
    const bool IsStmt = !IsEnd && _IsStmt(s.ProgramFile, i);
    RunHasStmt = RunHasStmt || IsStmt;
    if (IsStmt) RunStmtLoc = Loc;
    if (RunHasStmt || IsEnd) {
      s.NonStmtAddrs.erase(a);
    } else {
      s.NonStmtAddrs.insert(a);
    }
    if (RunHasStmt && !RunStmtLoc.IsSameLine(Loc)) {
      s.StmtSrcLocs[a] = RunStmtLoc;
    } else {
      s.StmtSrcLocs.erase(a);
    }
    s.AddrSrcLocs.Insert(a, Loc);
    // The end of a sequence lies past the line's code: it is no address of the line.
    // A line named twice in one run gets the address once.
    const U64 Key = SRCLINE_Key(Loc);
    if (!IsEnd && std::find(RunKeys.begin(), RunKeys.end(), Key) == RunKeys.end()) {
      s.SrcLocAddrs.Insert(Key, a);
      RunKeys.push_back(Key);
      if (!IsStmt) s.NonStmtLineAddrs.insert({Key, a});
    } else if (IsStmt) {
      s.NonStmtLineAddrs.erase({Key, a});
    }
    auto Low = s.FileLowAddr.find(File);
    if (Low == s.FileLowAddr.end() || a < Low->second) s.FileLowAddr[File] = a;
    auto High = s.FileHighAddr.find(File);
    if (High == s.FileHighAddr.end() || a > High->second) s.FileHighAddr[File] = a;
    PrevFile = File;
    PrevLine = Line;
  }
  std::sort(s.MappedAddrs.begin(), s.MappedAddrs.end());
}
