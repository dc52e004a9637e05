#include "debuginfo/LineMap.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/DieAccess.h"
#include "debuginfo/ElfFile.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolScopes.h"

namespace {

bool _IsEndOfSequence(const ELF_FILE* f, U32 i) { return f && i < f->Lines.size() && ELF_IsLineEnd(f->Lines[i]); }

// Whether the record starts a statement; records without that flag count as one.
bool _IsStmt(const ELF_FILE* f, U32 i) { return !f || i >= f->Lines.size() || ELF_IsLineStmt(f->Lines[i]); }

// The lowest and highest address of a run of rows of one file, entered
// into the file's bounds when the file changes.
struct FILE_BOUNDS {
  bool Known = false;
  U32 File = 0;
  U64 Low = 0;
  U64 High = 0;
  void Flush(ELFWRAP_STATE& s) const {
    if (!Known) return;
    const auto L = s.FileLowAddr.try_emplace(File, Low);
    if (!L.second && Low < L.first->second) L.first->second = Low;
    const auto H = s.FileHighAddr.try_emplace(File, High);
    if (!H.second && High > H.first->second) H.first->second = High;
  }
};

}  // namespace

bool ELF_IsTombstoneAddr(U64 a) {
  return a == ~0ull || a == ~0ull - 1 || a == 0xFFFFFFFFull || a == 0xFFFFFFFEull;
}

// Address 0 is a unit's own when a function symbol of the program lies there
// and the unit either defines that function (by name) or, written in
// assembler without function entries, has a range that starts at 0.
std::vector<bool> ELF_UnitsWithCodeAtZero(ELF_FILE* f, const std::vector<std::string>& Names) {
  const U32 NumUnits = f ? ELF_GetNumCompUnits(f) : 0;
  std::vector<bool> AtZero(NumUnits, false);
  if (Names.empty() || !f) return AtZero;
  auto IsSymbolAtZero = [&](const char* n) {
    return n && std::find(Names.begin(), Names.end(), n) != Names.end();
  };
  std::unordered_map<U64, U32> UnitIndex;  // unit DIE key -> index
  for (U32 i = 0; i < NumUnits; ++i) UnitIndex[ELF_GetDieKey(ELF_GetCompUnitDie(f, i))] = i;
  std::vector<bool> HasFuncs(NumUnits, false);
  for (const U64 Key : f->Funcs) {
    Dwarf_Die d = ELF_GetCachedDie(f, Key);
    const auto It = d ? UnitIndex.find(ELF_GetDieKey(ELF_GetUnitDie(f, d))) : UnitIndex.end();
    if (It == UnitIndex.end()) continue;
    HasFuncs[It->second] = true;
    U64 LowHigh[2];
    if (ELF_GetDieLowHigh(f, d, LowHigh) != 1 || LowHigh[0] != 0) continue;
    if (IsSymbolAtZero(ELF_GetAttrString(f, d, DW_AT_linkage_name)) || IsSymbolAtZero(ELF_GetAttrString(f, d, DW_AT_name))) {
      AtZero[It->second] = true;
    }
  }
  for (U32 i = 0; i < NumUnits; ++i) {
    if (HasFuncs[i]) continue;
    U64 Pairs[200];
    const U32 n = ELF_GetSymRanges(ELF_GetCompUnitSym(f, i), 100, Pairs);
    for (U32 r = 0; r < n; ++r) AtZero[i] = AtZero[i] || (Pairs[2 * r] == 0 && Pairs[2 * r + 1] > 0);
  }
  return AtZero;
}

LINEMAP_INPUT ELFWRAP_PrepareLineMap() {
  ELFWRAP_STATE& s = ELFWRAP_State();
  LINEMAP_INPUT In;
  std::vector<std::string> NamesAtZero;  // function symbols at 0
  for (const ELF_SYM_HANDLE h : s.ElfFuncsAtZero) {
    const char* Name = ELF_GetSymName(h);
    if (Name && *Name) NamesAtZero.emplace_back(Name);
  }
  In.UnitAtZero = ELF_UnitsWithCodeAtZero(s.ProgramFile, NamesAtZero);
  In.FileOfNoPath = ELFWRAP_GetSrcFileIdOfRawPath("");
  if (s.ProgramFile && ELF_GetNumLineRecords() != 0) {
    In.FileOfPath.reserve(s.ProgramFile->LinePaths.size());
    for (const std::string& p : s.ProgramFile->LinePaths) In.FileOfPath.push_back(ELFWRAP_GetSrcFileIdOfRawPath(p.c_str()));
  }
  return In;
}

void ELFWRAP_BuildLineMap(const LINEMAP_INPUT& In) {
  ELFWRAP_STATE& s = ELFWRAP_State();
  const U32 n = ELF_GetNumLineRecords();
  s.AddrSrcLocs.Reserve(n);
  // The keys' upper halves are the files: pairs wait packed while the lines fit beside them.
  std::vector<U32> Files = In.FileOfPath;
  Files.push_back(In.FileOfNoPath);
  std::sort(Files.begin(), Files.end());
  Files.erase(std::unique(Files.begin(), Files.end()), Files.end());
  s.SrcLocAddrs.ReserveValues(n, std::move(Files));
  U32 PrevFile = 0;
  U32 PrevLine = 0;
  ELF_LINE_RECORD r{};
  std::unordered_set<U64> EndOnly;  // addresses held only by an end-of-sequence record
  U64 RunAddr = ~0ull;               // address of the current run of records
  std::vector<U64> RunKeys;          // lines entered for it
  bool RunHasStmt = false;           // a record of the run starts a statement
  U32 RunFirstFile = 0;              // the file of its first record
  CSrcLoc RunStmtLoc;                // the location of its last such record
  const std::vector<bool>& UnitAtZero = In.UnitAtZero;
  bool SeqStart = true;   // the next record starts a sequence
  bool SeqDropped = false;
  U32 SeqUnit = ~0u;
  FILE_BOUNDS Bounds;            // of the current run of rows of one file
  ELF_LINE_CURSOR Cursor;
  for (U32 i = 0; i < n; ++i) {
    if (ELF_ReadLineRecord(s.ProgramFile, i, &Cursor, &r) != 0) continue;
    const U64 a = r.Address;
    const bool IsEnd = _IsEndOfSequence(s.ProgramFile, i);
    const U32 Unit = Cursor.Unit;
    if (SeqStart || Unit != SeqUnit) {
      // A sequence of removed code: at a tombstone, or at 0 in a unit whose code is elsewhere.
      SeqDropped = ELF_IsTombstoneAddr(a) || (a == 0 && !(Unit < UnitAtZero.size() && UnitAtZero[Unit]));
      SeqUnit = Unit;
    }
    SeqStart = IsEnd;
    if (SeqDropped || a == ~0ull || a < s.ElfFuncLowAddr) continue;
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
      if (IsEnd) EndOnly.insert(a);
    }
    const bool IsRunStart = a != RunAddr;
    if (IsRunStart) {
      RunKeys.clear();
      RunHasStmt = false;
    }
    RunAddr = IsEnd ? ~0ull : a;
    const U32 PathIndex = Cursor.PathIndex;
    const U32 File = PathIndex < In.FileOfPath.size() ? In.FileOfPath[PathIndex] : In.FileOfNoPath;
    U32 Line = static_cast<U32>(r.Line);
    if (Line == 0 && File == PrevFile) Line = PrevLine;
    const CSrcLoc Loc{File, Line, static_cast<U32>(r.Column), 0};
    if (IsRunStart) {
      RunFirstFile = File;
    } else if (!IsEnd && File == RunFirstFile) {
      s.SecondRowAddrs.insert(a);
    }
    const bool IsStmt = !IsEnd && _IsStmt(s.ProgramFile, i);
    RunHasStmt = RunHasStmt || IsStmt;
    if (IsStmt) RunStmtLoc = Loc;
    if (RunHasStmt || IsEnd) {
      if (!s.NonStmtAddrs.empty()) s.NonStmtAddrs.erase(a);
    } else {
      s.NonStmtAddrs.insert(a);
    }
    if (RunHasStmt && !RunStmtLoc.IsSameLine(Loc)) {
      s.StmtSrcLocs[a] = RunStmtLoc;
    } else if (!s.StmtSrcLocs.empty()) {
      s.StmtSrcLocs.erase(a);
    }
    s.AddrSrcLocs.Insert(a, Loc);
    // The end of a sequence lies past the line's code: it is no address of the line.
    // A line named twice in one run gets the address once.
    const U64 Key = SRCLINE_Key(Loc);
    if (!IsEnd && std::find(RunKeys.begin(), RunKeys.end(), Key) == RunKeys.end()) {
      s.SrcLocAddrs.AddBulk(Key, a);
      RunKeys.push_back(Key);
      if (!IsStmt) s.NonStmtLineAddrs.insert({Key, a});
    } else if (IsStmt && !s.NonStmtLineAddrs.empty()) {
      s.NonStmtLineAddrs.erase({Key, a});
    }
    if (!Bounds.Known || File != Bounds.File) {
      Bounds.Flush(s);
      Bounds = {true, File, a, a};
    }
    Bounds.Low = std::min(Bounds.Low, a);
    Bounds.High = std::max(Bounds.High, a);
    PrevFile = File;
    PrevLine = Line;
  }
  Bounds.Flush(s);
  s.AddrSrcLocs.Seal();
  s.SrcLocAddrs.Seal();
  s.SeqEndAddrs = std::move(EndOnly);
}
