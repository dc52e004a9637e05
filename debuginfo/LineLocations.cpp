#include "debuginfo/LineLocations.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/LargePages.h"
#include "debuginfo/AddrLocMap.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfFile.h"
#include "debuginfo/LineAddrPairs.h"
#include "debuginfo/LineDecoders.h"
#include "debuginfo/SymbolDatabase.h"

namespace {

std::atomic<U32> g_Pieces{0};
std::atomic<U32> g_LastStretches{1};

// The records a stretch has at least before it gets a thread of its own, and
// the most stretches.
constexpr U32 kMinPieceRecords = 1u << 15;
constexpr U32 kMaxPieces = 8;
// The most stretches a caller may ask for.
constexpr U32 kMaxAskedPieces = 64;

// Where a pass over the records stands between two records.
struct PASS_STATE {
  U32 PrevFile = 0;
  U32 PrevLine = 0;
  U64 RunAddr = ~0ull;       // address of the current run of records
  std::vector<U64> RunKeys;  // lines entered for it
  bool RunHasStmt = false;   // a record of the run starts a statement
  U32 RunFirstFile = 0;      // the file of its first record
  CSrcLoc RunStmtLoc;        // the location of its last such record
  bool SeqStart = true;      // the next record starts a sequence
  bool SeqDropped = false;
  U32 SeqUnit = ~0u;
  // Every address entered lies at or below Top: an address above it is new.
  U64 Top = 0;
  bool AnyEntered = false;
  // Top holds only the end of a sequence, entered there when it was new.
  bool TopOnlyEnd = false;
};

// What a stretch's records need of the records before them: nothing, when
// each of the records it does not drop lies above every address entered
// before and the first of them has a line of its own (else it takes that of
// the record before it). The first may also start at the highest address
// entered before where only the end of a sequence lies: it takes that
// address over, as the next sequence does.
struct PASS_FACTS {
  bool Reached = false;       // a record was not dropped
  bool FirstLineZero = false;  // of the first such record
  bool FirstIsEnd = false;
  U64 FirstAddr = 0;
  U64 LowReached = ~0ull;     // the lowest address of such a record
};

// Widens the bounds of a file's addresses to Low and High.
void WidenFileBounds(LINE_LOCATION_TABLES& t, U32 File, U64 Low, U64 High) {
  const auto L = t.FileLow.try_emplace(File, Low);
  if (!L.second && Low < L.first->second) L.first->second = Low;
  const auto H = t.FileHigh.try_emplace(File, High);
  if (!H.second && High > H.first->second) H.first->second = High;
}

// The lowest and highest address of a run of rows of one file, entered
// into the file's bounds when the file changes.
struct FILE_BOUNDS {
  bool Known = false;
  U32 File = 0;
  U64 Low = 0;
  U64 High = 0;
  void Flush(LINE_LOCATION_TABLES& t) const {
    if (Known) WidenFileBounds(t, File, Low, High);
  }
};

// A cursor for reading the records from record i on.
ELF_LINE_CURSOR CursorAt(const ELF_FILE& f, U32 i) {
  auto RunsTo = [i](const ELF_LINE_RUNS& r) {
    return static_cast<size_t>(std::upper_bound(r.First.begin(), r.First.end(), i) - r.First.begin());
  };
  ELF_LINE_CURSOR c;
  c.AddrRun = RunsTo(f.LineAddrHigh);
  c.UnitRun = RunsTo(f.LineUnits);
  c.PathRun = RunsTo(f.LinePathRuns);
  return c;
}

// Records Begin to End (exclusive) into t, on from State.
void RunPass(const ELF_FILE& f, const LINEMAP_INPUT& In, U64 LowAddr, U32 Begin, U32 End, PASS_STATE& State,
             PASS_FACTS& Facts, LINE_LOCATION_TABLES& t) {
  PASS_STATE st = std::move(State);
  const std::vector<bool>& UnitAtZero = In.UnitAtZero;
  CLineAddrPairs& Pairs = *t.Pairs;
  FILE_BOUNDS Bounds;  // of the current run of rows of one file
  ELF_LINE_CURSOR Cursor = CursorAt(f, Begin);
  for (U32 i = Begin; i < End; ++i) {
    const ELF_LINE_ENTRY& e = f.Lines[i];
    const U64 a = (static_cast<U64>(f.LineAddrHigh.AtNext(i, &Cursor.AddrRun)) << 32) | e.AddrLow;
    const bool IsEnd = ELF_IsLineEnd(e);
    const U32 Unit = f.LineUnits.AtNext(i, &Cursor.UnitRun);
    const U32 PathIndex = f.LinePathRuns.AtNext(i, &Cursor.PathRun);
    if (st.SeqStart || Unit != st.SeqUnit) {
      // A sequence of removed code: at a tombstone, or at 0 in a unit whose code is elsewhere.
      st.SeqDropped = ELF_IsTombstoneAddr(a) || (a == 0 && !(Unit < UnitAtZero.size() && UnitAtZero[Unit]));
      st.SeqUnit = Unit;
    }
    st.SeqStart = IsEnd;
    if (st.SeqDropped || a == ~0ull || a < LowAddr) continue;
    if (!Facts.Reached) {
      Facts.Reached = true;
      Facts.FirstLineZero = ELF_GetLinePos(e, f.LineWide).LineNo == 0;
      Facts.FirstIsEnd = IsEnd;
      Facts.FirstAddr = a;
    }
    Facts.LowReached = std::min(Facts.LowReached, a);
    const bool IsNew = !st.AnyEntered || a > st.Top;
    if (!IsNew && t.Locs.Contains(a)) {
      // An address keeps its first run of records. Within the run the last
      // record describes the instruction (the earlier ones are empty views),
      // and the end of one sequence gives way to the start of the next.
      const bool SameRun = a == st.RunAddr && !IsEnd;
      if (IsEnd && a == st.RunAddr) t.EndOnly.insert(a);  // the run was empty: the next sequence takes it
      if (!SameRun && (IsEnd || !t.EndOnly.count(a))) {
        st.RunAddr = ~0ull;
        continue;
      }
      t.Locs.Erase(a);
      t.EndOnly.erase(a);
    } else {
      if (IsEnd) t.EndOnly.insert(a);
    }
    const bool IsRunStart = a != st.RunAddr;
    if (IsRunStart) {
      st.RunKeys.clear();
      st.RunHasStmt = false;
    }
    st.RunAddr = IsEnd ? ~0ull : a;
    const U32 File = PathIndex < In.FileOfPath.size() ? In.FileOfPath[PathIndex] : In.FileOfNoPath;
    const ELF_LINE_POS Pos = ELF_GetLinePos(e, f.LineWide);
    U32 Line = Pos.LineNo;
    const bool LineTaken = Line == 0 && File == st.PrevFile;
    if (LineTaken) Line = st.PrevLine;
    const CSrcLoc Loc{File, Line, Pos.Column, 0};
    if (IsRunStart) {
      st.RunFirstFile = File;
    } else if (!IsEnd && File == st.RunFirstFile) {
      t.SecondRowAddrs.insert(a);
    }
    const bool IsStmt = !IsEnd && ELF_IsLineStmt(e);
    st.RunHasStmt = st.RunHasStmt || IsStmt;
    if (IsStmt) st.RunStmtLoc = Loc;
    if (st.RunHasStmt || IsEnd) {
      if (!t.NonStmtAddrs.empty()) t.NonStmtAddrs.erase(a);
    } else {
      t.NonStmtAddrs.insert(a);
    }
    if (st.RunHasStmt && !st.RunStmtLoc.IsSameLine(Loc)) {
      t.StmtSrcLocs[a] = st.RunStmtLoc;
    } else if (!t.StmtSrcLocs.empty()) {
      t.StmtSrcLocs.erase(a);
    }
    if (IsNew) {
      t.Locs.Append(a, Loc);
    } else {
      t.Locs.Insert(a, Loc);
    }
    st.Top = st.AnyEntered ? std::max(st.Top, a) : a;
    st.AnyEntered = true;
    if (a == st.Top) st.TopOnlyEnd = IsNew && IsEnd;
    // The end of a sequence lies past the line's code: it is no address of the line.
    // A line named twice in one run gets the address once.
    const U64 Key = SRCLINE_Key(Loc);
    if (!IsEnd && std::find(st.RunKeys.begin(), st.RunKeys.end(), Key) == st.RunKeys.end()) {
      Pairs.Add(i, PathIndex, Line, LineTaken, a);
      st.RunKeys.push_back(Key);
      if (!IsStmt) t.NonStmtLineAddrs.insert({Key, a});
    } else if (IsStmt && !t.NonStmtLineAddrs.empty()) {
      t.NonStmtLineAddrs.erase({Key, a});
    }
    if (!Bounds.Known || File != Bounds.File) {
      Bounds.Flush(t);
      Bounds = {true, File, a, a};
    }
    Bounds.Low = std::min(Bounds.Low, a);
    Bounds.High = std::max(Bounds.High, a);
    st.PrevFile = File;
    st.PrevLine = Line;
  }
  Bounds.Flush(t);
  State = std::move(st);
}

// Where the stretches of the records start, each at the first record of a
// unit, and where the last ends.
std::vector<U32> PieceStarts(const ELF_FILE& f, U32 n) {
  U32 Pieces = std::min(g_Pieces.load(), kMaxAskedPieces);
  if (Pieces == 0) {
    const U32 Threads = ELF_GetLoadThreads();
    Pieces = Threads > 1 ? std::max(1u, std::min({Threads, kMaxPieces, n / kMinPieceRecords})) : 1;
  }
  std::vector<U32> Starts{0};
  const std::vector<U32>& UnitStarts = f.LineUnits.First;
  for (U32 k = 1; k < Pieces; ++k) {
    const U64 Aim = U64{n} * k / Pieces;
    const auto It = std::lower_bound(UnitStarts.begin(), UnitStarts.end(), Aim);
    if (It == UnitStarts.end() || *It >= n) break;
    if (*It > Starts.back()) Starts.push_back(*It);
  }
  Starts.push_back(n);
  return Starts;
}

// Takes the tables of a later stretch into those of the stretches before it.
void Join(LINE_LOCATION_TABLES& All, LINE_LOCATION_TABLES& Later) {
  All.Locs.AppendAbove(std::move(Later.Locs));
  All.NonStmtAddrs.merge(Later.NonStmtAddrs);
  All.StmtSrcLocs.merge(Later.StmtSrcLocs);
  All.NonStmtLineAddrs.merge(Later.NonStmtLineAddrs);
  All.SecondRowAddrs.merge(Later.SecondRowAddrs);
  All.EndOnly.merge(Later.EndOnly);
  // A file has both bounds or neither.
  for (const auto& [File, Low] : Later.FileLow) WidenFileBounds(All, File, Low, Later.FileHigh.at(File));
  All.Pairs->Absorb(*Later.Pairs);
  Later = LINE_LOCATION_TABLES{};
}

// The stretches' passes, each on a thread of its own but the first, which
// runs on the calling thread; a stretch whose thread cannot start runs there
// after it. The first failure is passed on once every pass has ended.
void RunPieces(const ELF_FILE& f, const LINEMAP_INPUT& In, U64 LowAddr, const std::vector<U32>& Starts,
               std::vector<PASS_STATE>& States, std::vector<PASS_FACTS>& Facts, std::vector<LINE_LOCATION_TABLES>& Tables) {
  const size_t Pieces = Tables.size();
  std::vector<std::exception_ptr> Errors(Pieces);
  auto Piece = [&](size_t k) {
    try {
      RunPass(f, In, LowAddr, Starts[k], Starts[k + 1], States[k], Facts[k], Tables[k]);
    } catch (...) {
      Errors[k] = std::current_exception();
    }
  };
  {
    std::vector<bool> Started(Pieces, false);
    std::vector<std::jthread> Threads;
    Threads.reserve(Pieces);
    for (size_t k = 1; k < Pieces; ++k) {
      try {
        Threads.emplace_back(Piece, k);
        Started[k] = true;
      } catch (const std::system_error&) {
      }
    }
    Piece(0);
    for (size_t k = 1; k < Pieces; ++k) {
      if (!Started[k]) Piece(k);
    }
  }
  for (const std::exception_ptr& e : Errors) {
    if (e) std::rethrow_exception(e);
  }
}

}  // namespace

void ELFWRAP_SetLineLocationStretches(U32 Count) { g_Pieces = Count; }
U32 ELFWRAP_GetLineLocationStretches() { return g_LastStretches; }

LINE_LOCATION_TABLES ELF_BuildLineLocations(const ELF_FILE* f, U32 n, const LINEMAP_INPUT& In, U64 LowAddr) {
  if (!f) n = 0;
  const U32 NumPaths = static_cast<U32>(In.FileOfPath.size());
  std::vector<U32> Starts{0, n};
  // The shape of the records' locations, so that they pack as small as they can: the
  // bits that lines and columns use (those of the greatest, as for their union).
  U32 MaxLine = 0;
  U32 MaxColumn = 0;
  std::vector<U32> Files = In.FileOfPath;
  if (n != 0) {
    U32 Used = 0;
    for (const ELF_LINE_ENTRY& e : f->Lines) Used |= (e.Bits & ELF_LINE_WIDE) ? 0 : e.Bits;
    MaxLine = Used & ((1u << ELF_LINE_NO_BITS) - 1);
    MaxColumn = (Used >> ELF_LINE_NO_BITS) & ((1u << ELF_LINE_COLUMN_BITS) - 1);
    for (const ELF_LINE_POS& p : f->LineWide) {
      MaxLine = std::max(MaxLine, p.LineNo);
      MaxColumn = std::max(MaxColumn, p.Column);
    }
    Files.push_back(In.FileOfNoPath);
    std::sort(Files.begin(), Files.end());
    Files.erase(std::unique(Files.begin(), Files.end()), Files.end());
    Starts = PieceStarts(*f, n);
  }
  // Stretches pack their locations alike where every file has its slot.
  auto Prepare = [&](LINE_LOCATION_TABLES& t, U32 Begin, U32 End, U32 Records) {
    t.Pairs.reset(new CLineAddrPairs(Begin, End, NumPaths));
    if (n == 0) return true;
    t.Locs.Reserve(Records, MaxLine, MaxColumn, Files.size());
    return t.Locs.SetFiles(Files);
  };
  std::vector<LINE_LOCATION_TABLES> Tables(Starts.size() - 1);
  // The first stretch's tables take those of the others: sized for every record.
  const bool Alike = Prepare(Tables[0], 0, n, n);
  if (!Alike) Tables.resize(1);
  for (size_t k = 1; k < Tables.size(); ++k) Prepare(Tables[k], Starts[k], Starts[k + 1], Starts[k + 1] - Starts[k]);
  std::vector<PASS_STATE> States(Tables.size());
  std::vector<PASS_FACTS> Facts(Tables.size());
  if (n != 0) {
    Starts.resize(Tables.size());
    Starts.push_back(n);
    RunPieces(*f, In, LowAddr, Starts, States, Facts, Tables);
  }
  LINE_LOCATION_TABLES& All = Tables[0];
  PASS_STATE Carried = std::move(States[0]);
  for (size_t k = 1; k < Tables.size(); ++k) {
    const PASS_FACTS& p = Facts[k];
    const bool Above = !Carried.AnyEntered || p.LowReached > Carried.Top;
    // Where one unit's code ends the next one's begins: one pass lets its first row take
    // the address over from the end of the sequence before.
    const bool Seam = Carried.AnyEntered && Carried.TopOnlyEnd && p.LowReached == Carried.Top &&
                      p.FirstAddr == p.LowReached && !p.FirstIsEnd;
    if (p.Reached && (p.FirstLineZero || !(Above || Seam))) {
      // Records that depend on those before them: taken again from there on.
      for (size_t j = k; j < Tables.size(); ++j) Tables[j] = LINE_LOCATION_TABLES{};
      PASS_FACTS Rest;
      RunPass(*f, In, LowAddr, Starts[k], n, Carried, Rest, All);
      All.Stretches = static_cast<U32>(k);
      break;
    }
    if (p.Reached && Seam) {
      All.Locs.Erase(p.FirstAddr);
      All.EndOnly.erase(p.FirstAddr);
    }
    Join(All, Tables[k]);
    All.Stretches = static_cast<U32>(k + 1);
    if (p.Reached) Carried = std::move(States[k]);
  }
  // The other stretches' tables were taken from the heaps of their threads, which keep what
  // is freed while the open holds them: it goes back to the system now.
  if (Tables.size() > 1) LARGE_ReleaseFreeHeap();
  All.Locs.Seal();
  return std::move(All);
}

LINEMAP_PAIRS ELFWRAP_BuildLineLocations(const LINEMAP_INPUT& In) {
  ELFWRAP_STATE& s = ELFWRAP_State();
  LINE_LOCATION_TABLES All = ELF_BuildLineLocations(s.ProgramFile, ELF_GetNumLineRecords(), In, s.ElfFuncLowAddr);
  g_LastStretches = All.Stretches;
  s.AddrSrcLocs = std::move(All.Locs);
  s.NonStmtAddrs = std::move(All.NonStmtAddrs);
  s.StmtSrcLocs = std::move(All.StmtSrcLocs);
  s.NonStmtLineAddrs = std::move(All.NonStmtLineAddrs);
  s.SecondRowAddrs = std::move(All.SecondRowAddrs);
  s.SeqEndAddrs = std::move(All.EndOnly);
  s.FileLowAddr = std::move(All.FileLow);
  s.FileHighAddr = std::move(All.FileHigh);
  return std::move(All.Pairs);
}
