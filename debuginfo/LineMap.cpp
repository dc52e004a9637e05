#include "debuginfo/LineMap.h"

#include <algorithm>
#include <bit>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/DieAccess.h"
#include "debuginfo/ElfFile.h"
#include "debuginfo/LineDecoders.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolScopes.h"

namespace {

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

// The (line, address) pairs of the line map's table of line addresses, kept
// as one bit per line record that gives one: the table is sealed from the
// records read again, so that millions of pairs never wait in memory.
class CLineAddrPairs {
 public:
  CLineAddrPairs(U32 NumRecords, U32 NumPaths) : m_Bits((static_cast<size_t>(NumRecords) + 63) / 64, 0), m_Paths(NumPaths + 1) {}
  // Record i gives the pair of its file's Line and its address a; LineTaken:
  // the line is the one of the record before, not the record's own 0.
  // Called for most of a million records: kept in the loop.
  [[gnu::always_inline]] void Add(U32 i, U32 PathIndex, U32 Line, bool LineTaken, U64 a) {
    m_Bits[i >> 6] |= U64{1} << (i & 63);
    if (LineTaken) m_TakenLines.emplace_back(i, Line);
    PATH_LINES& p = m_Paths[std::min<size_t>(PathIndex, m_Paths.size() - 1)];
    if (!p.Used) {
      p = {true, Line, Line};
    } else {
      p.Min = std::min(p.Min, Line);
      p.Max = std::max(p.Max, Line);
    }
    ++m_Count;
    m_MaxAddr = std::max(m_MaxAddr, a);
  }
  // The records' pages go back to the system as the last replay passes them: the table
  // grows while they go.
  void Seal(ELF_FILE& f, const LINEMAP_INPUT& In, CLineAddrMap<SRCLINE_KEY_HASH>& Out) const {
    using SPAN = CLineAddrMap<SRCLINE_KEY_HASH>::KEY_SPAN;
    std::vector<SPAN> Spans;
    for (size_t k = 0; k < m_Paths.size(); ++k) {
      if (m_Paths[k].Used) Spans.push_back({FileOf(In, static_cast<U32>(k)), m_Paths[k].Min, m_Paths[k].Max});
    }
    std::sort(Spans.begin(), Spans.end(), [](const SPAN& a, const SPAN& b) { return a.High < b.High; });
    // One span per file: the paths of a file are many spellings of it.
    size_t Kept = 0;
    for (size_t k = 0; k < Spans.size(); ++k) {
      if (Kept != 0 && Spans[Kept - 1].High == Spans[k].High) {
        Spans[Kept - 1].MinLow = std::min(Spans[Kept - 1].MinLow, Spans[k].MinLow);
        Spans[Kept - 1].MaxLow = std::max(Spans[Kept - 1].MaxLow, Spans[k].MaxLow);
      } else {
        Spans[Kept++] = Spans[k];
      }
    }
    Spans.resize(Kept);
    Out.SealReplayed(Spans, m_Count, m_MaxAddr, [&](auto Fn, bool IsLast) { Replay(f, In, Fn, IsLast); });
  }

 private:
  struct PATH_LINES {
    bool Used = false;
    U32 Min = 0;  // the least and the greatest line of its pairs
    U32 Max = 0;
  };
  static U32 FileOf(const LINEMAP_INPUT& In, U32 PathIndex) {
    return PathIndex < In.FileOfPath.size() ? In.FileOfPath[PathIndex] : In.FileOfNoPath;
  }
  // Hands Fn(key, address) the pairs in the order they were added.
  // With DiscardBehind, the records read go back to the system as it goes.
  template <typename F>
  void Replay(ELF_FILE& f, const LINEMAP_INPUT& In, F Fn, bool DiscardBehind) const {
    ELF_LINE_CURSOR c;
    size_t Taken = 0;
    // A discard is tried every 4,096 records (it hands back whole huge pages).
    constexpr size_t kWordsPerDiscard = 64;
    for (size_t w = 0; w < m_Bits.size(); ++w) {
      if (DiscardBehind && w % kWordsPerDiscard == 0) ELF_DiscardLineEntries(&f, static_cast<U32>(w * 64));
      for (U64 Word = m_Bits[w]; Word != 0; Word &= Word - 1) {
        const U32 i = static_cast<U32>(w * 64 + static_cast<size_t>(std::countr_zero(Word)));
        const ELF_LINE_ENTRY& e = f.Lines[i];
        const U64 a = (static_cast<U64>(f.LineAddrHigh.AtNext(i, &c.AddrRun)) << 32) | e.AddrLow;
        const U32 File = FileOf(In, f.LinePathRuns.AtNext(i, &c.PathRun));
        U32 Line = 0;
        if (Taken < m_TakenLines.size() && m_TakenLines[Taken].first == i) {
          Line = m_TakenLines[Taken++].second;
        } else {
          Line = ELF_GetLinePos(e, f.LineWide).LineNo;
        }
        Fn(SRCLINE_Key(CSrcLoc{File, Line, 0, 0}), a);
      }
    }
  }

  std::vector<U64> m_Bits;                         // bit i: record i gives a pair
  std::vector<std::pair<U32, U32>> m_TakenLines;   // record, line: lines taken from the record before
  std::vector<PATH_LINES> m_Paths;                 // by path index; the last for records without a path
  size_t m_Count = 0;
  U64 m_MaxAddr = 0;
};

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

void ELFWRAP_BuildLineAddrs(const LINEMAP_INPUT& In, const CLineAddrPairs& Pairs) {
  ELFWRAP_STATE& s = ELFWRAP_State();
  if (s.ProgramFile) Pairs.Seal(*s.ProgramFile, In, s.SrcLocAddrs);
}

void LINEMAP_PAIRS_FREE::operator()(CLineAddrPairs* p) const { delete p; }

LINEMAP_PAIRS ELFWRAP_BuildLineLocations(const LINEMAP_INPUT& In) {
  ELFWRAP_STATE& s = ELFWRAP_State();
  const U32 n = ELF_GetNumLineRecords();
  const ELF_FILE* f = s.ProgramFile;
  if (n != 0) {
    // The shape of the records' locations, so that they pack as small as they can.
    U32 MaxLine = 0;
    U32 MaxColumn = 0;
    for (const ELF_LINE_ENTRY& e : f->Lines) {
      if (e.Bits & ELF_LINE_WIDE) continue;
      MaxLine = std::max(MaxLine, e.Bits & ((1u << ELF_LINE_NO_BITS) - 1));
      MaxColumn = std::max(MaxColumn, (e.Bits >> ELF_LINE_NO_BITS) & ((1u << ELF_LINE_COLUMN_BITS) - 1));
    }
    for (const ELF_LINE_POS& p : f->LineWide) {
      MaxLine = std::max(MaxLine, p.LineNo);
      MaxColumn = std::max(MaxColumn, p.Column);
    }
    std::vector<U32> Files = In.FileOfPath;
    Files.push_back(In.FileOfNoPath);
    std::sort(Files.begin(), Files.end());
    const size_t NumFiles = static_cast<size_t>(std::unique(Files.begin(), Files.end()) - Files.begin());
    s.AddrSrcLocs.Reserve(n, MaxLine, MaxColumn, NumFiles);
  }
  U32 PrevFile = 0;
  U32 PrevLine = 0;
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
  // Every address entered lies at or below Top: an address above it is new.
  U64 Top = 0;
  bool AnyEntered = false;
  LINEMAP_PAIRS pPairs(new CLineAddrPairs(n, static_cast<U32>(In.FileOfPath.size())));
  CLineAddrPairs& Pairs = *pPairs;
  ELF_LINE_CURSOR Cursor;
  for (U32 i = 0; i < n; ++i) {
    const ELF_LINE_ENTRY& e = f->Lines[i];
    const U64 a = (static_cast<U64>(f->LineAddrHigh.AtNext(i, &Cursor.AddrRun)) << 32) | e.AddrLow;
    const bool IsEnd = ELF_IsLineEnd(e);
    const U32 Unit = f->LineUnits.AtNext(i, &Cursor.UnitRun);
    const U32 PathIndex = f->LinePathRuns.AtNext(i, &Cursor.PathRun);
    if (SeqStart || Unit != SeqUnit) {
      // A sequence of removed code: at a tombstone, or at 0 in a unit whose code is elsewhere.
      SeqDropped = ELF_IsTombstoneAddr(a) || (a == 0 && !(Unit < UnitAtZero.size() && UnitAtZero[Unit]));
      SeqUnit = Unit;
    }
    SeqStart = IsEnd;
    if (SeqDropped || a == ~0ull || a < s.ElfFuncLowAddr) continue;
    const bool IsNew = !AnyEntered || a > Top;
    if (!IsNew && s.AddrSrcLocs.Contains(a)) {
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
    const U32 File = PathIndex < In.FileOfPath.size() ? In.FileOfPath[PathIndex] : In.FileOfNoPath;
    const ELF_LINE_POS Pos = ELF_GetLinePos(e, f->LineWide);
    U32 Line = Pos.LineNo;
    const bool LineTaken = Line == 0 && File == PrevFile;
    if (LineTaken) Line = PrevLine;
    const CSrcLoc Loc{File, Line, Pos.Column, 0};
    if (IsRunStart) {
      RunFirstFile = File;
    } else if (!IsEnd && File == RunFirstFile) {
      s.SecondRowAddrs.insert(a);
    }
    const bool IsStmt = !IsEnd && ELF_IsLineStmt(e);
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
    if (IsNew) {
      s.AddrSrcLocs.Append(a, Loc);
    } else {
      s.AddrSrcLocs.Insert(a, Loc);
    }
    Top = AnyEntered ? std::max(Top, a) : a;
    AnyEntered = true;
    // The end of a sequence lies past the line's code: it is no address of the line.
    // A line named twice in one run gets the address once.
    const U64 Key = SRCLINE_Key(Loc);
    if (!IsEnd && std::find(RunKeys.begin(), RunKeys.end(), Key) == RunKeys.end()) {
      Pairs.Add(i, PathIndex, Line, LineTaken, a);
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
  s.SeqEndAddrs = std::move(EndOnly);
  return pPairs;
}
