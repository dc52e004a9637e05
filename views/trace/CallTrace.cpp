/*
 * Turns executed PCs, fed newest first and each feed older than the last, into timed function
 * records, one list per call depth. CALLTRACE_Init builds the function table, handler marks and
 * callee lists that the feed relies on. CALLTRACE_AddPCs cuts the PCs into runs at task-switch
 * addresses; each run is replayed oldest first against a simulated call stack, and MergeRun joins
 * its records to the newer ones already held. Positions are relative to a base per run, so an
 * older run can go in front without rewriting the records.
 */
#include "views/trace/CallTrace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/LargePages.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfSymbols.h"
#include "debuginfo/SymbolRelocation.h"
#include "target/CoreLayer.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"

CALLTRACE_RESULTS CALLTRACE_Results;

namespace {

// Lists of millions of records grow in whole huge pages (see base/LargePages.h).
typedef std::vector<CALLTRACE_FRAME*, CLargePageAllocator<CALLTRACE_FRAME*>> FRAME_LIST;

// Records live in blocks that are released together on a reset; a record
// that a join makes redundant stays in its block until then. The first block
// is small, so that a short trace holds little; the later ones are whole huge
// pages, so that millions of records cost a few page faults. Add gives null
// when no block can be had.
class CFrameArena {
 public:
  CALLTRACE_FRAME* Add(const CALLTRACE_FRAME& f) {
    // Capacity comes from the block's own size, so one test serves the small first block and the
    // larger later ones. Bytes at the end too few for a whole record stay unused.
    if (m_aBlocks.empty() || m_Used == m_aBlocks.back().Size() / sizeof(CALLTRACE_FRAME)) {
      CLargeBlock Block(m_aBlocks.empty() ? kFirstBlockBytes : LARGE_PAGE_BYTES);
      if (!Block) return nullptr;
      m_aBlocks.push_back(std::move(Block));
      m_Used = 0;
    }
    CALLTRACE_FRAME* p = reinterpret_cast<CALLTRACE_FRAME*>(m_aBlocks.back().Get()) + m_Used++;
    *p = f;
    return p;
  }
  void Clear() {
    m_aBlocks.clear();
    m_Used = 0;
  }
  U64 Bytes() const {
    U64 n = 0;
    for (const CLargeBlock& b : m_aBlocks) n += b.Size();
    return n;
  }

 private:
  static constexpr size_t kFirstBlockBytes = 4096 * sizeof(CALLTRACE_FRAME);
  std::vector<CLargeBlock> m_aBlocks;
  size_t m_Used = 0;
};

// A record pointer sits in aRun while its run is replayed, moves to aContext on the merge and to
// aFinished when a task switch closes the context. The lists do not own the records; Frames does,
// so clearing it leaves every pointer still in a list dangling.
struct ENGINE {
  CALLTRACE_STATE State;
  // The state just before the latest PC that lay in an exception handler. An entry pushes this
  // copy on aSaved, because by then State already names the handler as the current function.
  CALLTRACE_STATE EntrySnapshot;
  CALLTRACE_STATE aSaved[CALLTRACE_MAX_SAVED_STATES];
  FRAME_LIST aRun[CALLTRACE_NUM_LEVELS];
  // The context and finished lists are kept newest first (descending time), so
  // that the older records of each new run are appended rather than inserted
  // in front of millions of others; the queries number them oldest first.
  FRAME_LIST aContext[CALLTRACE_NUM_LEVELS];
  FRAME_LIST aFinished[CALLTRACE_NUM_LEVELS];
  CFrameArena Frames;
  std::vector<std::unique_ptr<CALLTRACE_CONTEXT>> aContextStore;
  std::vector<std::vector<I64>> aCallees;  // per function; empty unless a handler calls something
  ChunkedRecordArray Bases;                // one U64 per run
  std::vector<U64> aPending;
  U64 LastPC = ~0ull;                      // oldest PC of the previous run
  bool IsStopped = false;
  CALLTRACE_SWITCH_ADDRS SwitchAddrs;
  std::vector<U64> aSwitchSorted;
  CALLTRACE_SWITCH_PROVIDER pfProvider = nullptr;
};

ENGINE& E() {
  static ENGINE* p = new ENGINE();  // lives as long as the program
  return *p;
}

CALLTRACE_SWITCH_PROVIDER s_pfRegisteredProvider = nullptr;
const U64 s_ZeroBase = 0;

// ---- the core layer's answers ----

int CoreInstInfo(U64 Addr, INST_INFO* pOut, I32 CurFunc, I32 PrevFunc) {
  // The casts go through I64 so that the negative markers keep their sign: -1 arrives as 64 one
  // bits, not as 0xFFFFFFFF.
  return CORE_GetInstInfoEx(Addr, pOut, static_cast<U64>(static_cast<I64>(CurFunc)),
                            static_cast<U64>(static_cast<I64>(PrevFunc)));
}

// The words of the program's vector table that the core plug-in takes for exception
// entries; filled on the first question after the function table was built.
std::vector<U64> s_aVectorEntries;
bool s_HasVectorEntries = false;

void ReadVectorEntries(const CORE_PLUGIN_API* pApi, U64 VectorTable) {
  s_aVectorEntries.clear();
  // Set before the reading starts, so a table that cannot be read is not tried again on every
  // question. CALLTRACE_MarkExceptionHandlers clears it.
  s_HasVectorEntries = true;
  // The table ends where the code begins, and holds at most 512 words.
  const U32 Size = std::max<U32>(CORE_GetAddressSize(VectorTable), 1);
  U64 End = VectorTable + 512ull * Size;
  for (const CALLTRACE_FUNC& f : CALLTRACE_Results.aFuncs) {
    if (f.Start > VectorTable) End = std::min(End, f.Start);
  }
  for (U64 a = VectorTable; a + Size <= End; a += Size) {
    U64 Word = 0;
    U8 IsEntry = 0;
    if (CORE_ReadProgramImageValue(a, Size, &Word) != 0) break;
    // Bit 0 is dropped here and in the lookup, so the entry 0x1001 matches a function that starts
    // at 0x1000.
    if (pApi->pfIsVectorEntry(Word, VectorTable, &IsEntry) == 0 && IsEntry) s_aVectorEntries.push_back(Word & ~1ull);
  }
}

// The plug-in judges the words of the vector table (a Thumb entry has bit 0 set); a
// function is an exception handler when an entry points at its start.
int CoreIsVectorEntry(U64 Addr, U64 VectorTable, U8* pIsEntry) {
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  if (!pApi || !pApi->pfIsVectorEntry) {
    return -1;
  }
  if (!s_HasVectorEntries) ReadVectorEntries(pApi, VectorTable);
  *pIsEntry = std::find(s_aVectorEntries.begin(), s_aVectorEntries.end(), Addr & ~1ull) != s_aVectorEntries.end();
  return 0;
}

int CoreReadPointer(U64 Addr, U64* pOut) { return CORE_ReadProgramImageValue(Addr, CORE_GetAddressSize(Addr), pOut); }

CALLTRACE_CORE DefaultCore() {
  CALLTRACE_CORE c{};
  c.pfGetInstInfo = CoreInstInfo;
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  // Left null when the plug-in cannot judge vector entries; then no function is marked as a
  // handler.
  c.pfIsVectorEntry = (pApi && pApi->pfIsVectorEntry) ? CoreIsVectorEntry : nullptr;
  c.pfReadPointer = CoreReadPointer;
  U64 First = 0;
  c.VectorTable = CORE_GetFirstCodeAddr(&First) == 0 && First != ~0ull ? First : 0;
  const CORE_STATIC_INFO& s = CORE_GetStaticInfo();
  c.InstAlign = s.InstAlign;
  c.SeqDistance = s.SeqDistance;
  c.ScanStep = s.ScanStep;
  return c;
}

bool s_HasCustomCore = false;
CALLTRACE_CORE s_CustomCore{};

CALLTRACE_CORE& CurrentCore() {
  static CALLTRACE_CORE c{};
  c = s_HasCustomCore ? s_CustomCore : DefaultCore();
  // Zeros are replaced because the code computes with these values: an alignment of 0 would make
  // the mask in AlignDown turn every address into 0, and a scan step of 0 would keep
  // CALLTRACE_BuildCalleeLists on one address for ever.
  if (c.InstAlign == 0) c.InstAlign = 1;
  if (c.SeqDistance == 0) c.SeqDistance = 1;
  if (c.ScanStep == 0) c.ScanStep = 2;
  return c;
}

// The core's answers are taken once per feed or build, not per PC.
CALLTRACE_CORE s_Core{};

U64 AlignDown(U64 a) {
  const U64 Align = s_Core.InstAlign;
  // All ones means an unknown address and has to stay recognisable, so it is not rounded. Other
  // addresses are: with an alignment of 4, 0x1003 becomes 0x1000.
  if (a == ~0ull) {
    return a;
  }
  return (Align & (Align - 1)) == 0 ? a & ~(Align - 1) : a - a % Align;
}

// The end of the addresses that belong to function f: its own end, or the start of the
// next function where that lies inside it (a function that falls through into another
// one whose range its own covers): from there on the later one holds the addresses, as
// CALLTRACE_FindFunction finds them.
U64 OwnEnd(size_t f) {
  const std::vector<CALLTRACE_FUNC>& t = CALLTRACE_Results.aFuncs;
  // A function at 0x100 to 0x180 followed by one at 0x140 ends at 0x140. For two functions with
  // the same start the max keeps the earlier one from getting an empty range, as far as its own
  // size allows.
  return f + 1 < t.size() ? std::min(t[f].End, std::max(t[f + 1].Start, t[f].Start + 1)) : t[f].End;
}

// ---- positions ----

U64 BaseOf(const CALLTRACE_FRAME* f) { return f->pBase ? *f->pBase : 0; }
// A record without a base counts from 0, which lets the copies made by CALLTRACE_GetRecord,
// already absolute, pass through here unchanged.
U64 AbsStartOf(const CALLTRACE_FRAME* f) { return BaseOf(f) + f->Start; }
U64 AbsEndOf(const CALLTRACE_FRAME* f) { return BaseOf(f) + f->End; }

// Records keep this pointer and not its value: CALLTRACE_AddPCs raises the entry later, and all
// records of the run move with it. The entries must therefore stay at their addresses while
// records exist.
const U64* NewestBase() {
  ENGINE& e = E();
  if (e.Bases.Count <= 0) {
    return &s_ZeroBase;
  }
  return static_cast<const U64*>(RECARR_GetAt(&e.Bases, e.Bases.Count - 1));
}

void SetUpBases() {
  ChunkedRecordArray& b = E().Bases;
  // A record length of 0 marks an array not yet configured; otherwise the call leaves the entries
  // alone, so it can be repeated before each feed.
  if (b.RecordLength == 0) {
    b = ChunkedRecordArray{};
    b.ChunkSize = 1000;
    b.RecordLength = sizeof(U64);
    b.pfCompare = RECARR_CompareU64;
    b.ppCandidate = RECARR_CandidateU64();
  }
}

// ---- state ----

void ClearFrames(CALLTRACE_STATE& s) {
  for (CALLTRACE_FRAME& f : s.aFrames) {
    f = CALLTRACE_FRAME{CALLTRACE_NO_LEVEL, -2, 0, 0, nullptr};
  }
}

void ResetState() {
  ENGINE& e = E();
  CALLTRACE_STATE& s = e.State;
  s.CurPC = ~0ull;
  s.PrevPC = ~0ull;
  s.Pos = 0;
  // -2 stands for no function known yet, unlike -1, which CALLTRACE_FindFunction gives for an
  // address outside all functions.
  s.CurFunc = -2;
  s.PrevFunc = -2;
  s.RetFunc = -2;
  s.NumSaved = 0;
  // The replay starts part of the way up the level range, since a run may begin deep inside calls
  // and return to callers it has not seen.
  s.Depth = CALLTRACE_START_DEPTH;
  s.MinDepth = 255;
  s.MaxDepth = 0;
  ClearFrames(s);
  std::memset(static_cast<void*>(&e.EntrySnapshot), 0, sizeof(e.EntrySnapshot));
  std::memset(static_cast<void*>(e.aSaved), 0, sizeof(e.aSaved));
}

void UpdateLevelRange() {
  ENGINE& e = E();
  CALLTRACE_RESULTS& r = CALLTRACE_Results;
  r.HasContexts = r.aContexts.empty() ? 0 : 1;
  int Low = -1;
  int High = -1;
  for (int k = 0; k < CALLTRACE_NUM_LEVELS; k++) {
    if (!e.aContext[k].empty() || !e.aFinished[k].empty()) {
      if (Low < 0) Low = k;
      High = k;
    }
  }
  r.LowestLevel = Low < 0 ? CALLTRACE_START_DEPTH : static_cast<U8>(Low);
  r.HighestLevel = High < 0 ? CALLTRACE_START_DEPTH : static_cast<U8>(High);
}

void CommitFrame(const CALLTRACE_FRAME& f) {
  // Empty records are dropped, such as that of a function entered and left at the same position,
  // and so are levels that have no list.
  if (f.Start >= f.End || f.Level >= CALLTRACE_NUM_LEVELS) {
    return;
  }
  CALLTRACE_FRAME* p = E().Frames.Add(f);
  if (!p) {
    return;  // no memory: the record is dropped
  }
  p->pBase = NewestBase();
  E().aRun[f.Level].push_back(p);
}

void PushFrame() {
  CALLTRACE_STATE& s = E().State;
  // Depth stops at 254; calls nested deeper reuse that slot of aFrames.
  if (s.Depth < 254) {
    s.Depth++;
  }
  s.aFrames[s.Depth] = CALLTRACE_FRAME{s.Depth, s.CurFunc, s.Pos, 0, nullptr};
}

void OpenFrameAtDepth(U64 Start) {
  CALLTRACE_STATE& s = E().State;
  s.aFrames[s.Depth] = CALLTRACE_FRAME{s.Depth, s.CurFunc, Start, 0, nullptr};
}

// Ends the open frame at the current position and goes up one level. A plain return that lands in
// a function other than the expected caller also ends the caller's frame and opens one for the
// function reached, at the caller's level.
void PopFrame(int Kind) {
  ENGINE& e = E();
  CALLTRACE_STATE& s = e.State;
  CALLTRACE_FRAME& Top = s.aFrames[s.Depth];
  Top.End = s.Pos;
  if (Top.Level != CALLTRACE_NO_LEVEL) {
    CommitFrame(Top);
  }
  Top = CALLTRACE_FRAME{CALLTRACE_NO_LEVEL, -2, 0, 0, nullptr};
  if (s.Depth > 0) {
    s.Depth--;
  }
  const bool IsReturn = Kind == CTT_RETURN || Kind == CTT_HANDLER_RETURN || Kind == CTT_RETURN_UNKNOWN;
  // MinDepth was last updated before this transition. A run that began at depth 40 and returns to
  // 39 gets there for the first time, so no frame is open at 39 yet.
  if (IsReturn && s.Depth < s.MinDepth) {
    // The trace returned above where the run began: the function returned
    // to covers the run from its beginning.
    OpenFrameAtDepth(0);
    if (Kind != CTT_RETURN) {
      e.IsStopped = true;
    }
    return;
  }
  if (Kind == CTT_RETURN && s.CurFunc != s.RetFunc) {
    PopFrame(CTT_NONE);
    PushFrame();
  }
}

I32 CallerFunction() {
  const CALLTRACE_STATE& s = E().State;
  return s.Depth > 0 ? s.aFrames[s.Depth - 1].FuncIdx : -2;
}

// Undoes an entry: the stack, the current function and the depth go back to what they were before
// it, so the interrupted function's frame is still open and its record spans the handler. With
// nothing saved the state stays as it is.
void RestoreState() {
  ENGINE& e = E();
  CALLTRACE_STATE& s = e.State;
  if (s.NumSaved == 0) {
    return;
  }
  // The position is the run's clock and not part of the interrupted state; restored with the rest,
  // it would jump back to the time of the entry.
  const U64 Pos = s.Pos;
  const U8 n = s.NumSaved;
  s = e.aSaved[n - 1];
  std::memset(static_cast<void*>(&e.aSaved[n - 1]), 0, sizeof(CALLTRACE_STATE));
  s.NumSaved = static_cast<U8>(n - 1);
  s.Pos = Pos;
}

void HandleTransition() {
  ENGINE& e = E();
  CALLTRACE_STATE& s = e.State;
  const int Kind = CALLTRACE_ClassifyTransition(s.CurPC, s.PrevPC, s.CurFunc, s.PrevFunc, s.RetFunc);
  switch (Kind) {
    case CTT_CALL:
      s.RetFunc = s.PrevFunc;
      PushFrame();
      break;
    case CTT_JUMP:
      // A jump replaces the function at the same depth: popping from 40 to 39 and pushing gives 40
      // again. RetFunc is kept, because the new function returns to the same caller.
      PopFrame(CTT_JUMP);
      PushFrame();
      break;
    case CTT_RETURN:
      PopFrame(CTT_RETURN);
      s.RetFunc = CallerFunction();
      break;
    case CTT_HANDLER_RETURN:
    case CTT_RETURN_UNKNOWN:
      PopFrame(Kind);
      RestoreState();
      s.RetFunc = CallerFunction();
      break;
    default:  // entries
      // With all slots taken the frame is still pushed, but nothing is saved, so a later return
      // restores the newest state that was.
      if (s.NumSaved < CALLTRACE_MAX_SAVED_STATES) {
        e.aSaved[s.NumSaved] = e.EntrySnapshot;
        s.NumSaved++;
      }
      s.RetFunc = s.PrevFunc;
      PushFrame();
      break;
  }
}

// Advances the state by one PC without touching the frames. The order matters: the snapshot must
// still show the previous PC as current, and the depth range takes in the depth before
// HandleTransition changes it.
void StepPC(U64 PC) {
  ENGINE& e = E();
  CALLTRACE_STATE& s = e.State;
  const I32 f = static_cast<I32>(CALLTRACE_GetFunctionIndex(PC));
  // The state before every PC of a handler: an entry from it (a call of code without a
  // function) restores the handler's own levels on its return.
  if (CALLTRACE_IsExceptionHandler(f)) {
    e.EntrySnapshot = s;
  }
  s.MaxDepth = std::max(s.MaxDepth, s.Depth);
  s.MinDepth = std::min(s.MinDepth, s.Depth);
  s.PrevPC = s.CurPC;
  s.PrevFunc = s.CurFunc;
  s.CurPC = PC;
  s.CurFunc = f;
}

void CloseFrames(U64 n) {
  CALLTRACE_STATE& s = E().State;
  // Frames still open at the end of the run get the run length as their end. The records of
  // callers above MinDepth are not made here; JoinBoundary supplies those from the newer context.
  for (int d = s.Depth; d >= s.MinDepth && d >= 1; d--) {
    CALLTRACE_FRAME& f = s.aFrames[d];
    if (f.Level != CALLTRACE_NO_LEVEL) {
      f.End = n;
      CommitFrame(f);
    }
  }
  ClearFrames(s);
  s.RetFunc = -2;
}

// ---- merging a run into the context ----

int LowestNonEmpty(const FRAME_LIST* aLists) {
  for (int k = 0; k < CALLTRACE_NUM_LEVELS; k++) {
    if (!aLists[k].empty()) return k;
  }
  return -1;
}

// Moves whole lists by swapping, so records are relabelled but not copied: with d = -2 the list of
// level 40 becomes that of level 38. Lists that would leave the level range are dropped with
// aMoved.
void ShiftLevels(FRAME_LIST* aLists, int d) {
  if (d == 0) {
    return;
  }
  for (int k = 0; k < CALLTRACE_NUM_LEVELS; k++) {
    for (CALLTRACE_FRAME* p : aLists[k]) {
      p->Level = static_cast<U8>(std::clamp(k + d, 0, 254));
    }
  }
  FRAME_LIST aMoved[CALLTRACE_NUM_LEVELS];
  for (int k = 0; k < CALLTRACE_NUM_LEVELS; k++) {
    const int To = k + d;
    if (To >= 0 && To < CALLTRACE_NUM_LEVELS) {
      aMoved[To].swap(aLists[k]);
    }
  }
  for (int k = 0; k < CALLTRACE_NUM_LEVELS; k++) {
    aLists[k].swap(aMoved[k]);
  }
}

// The shift that puts the run's levels on the context's and the level at
// which the boundary is joined.
int AlignLevels(U64 a, U64 b, int* pAlignedLevel) {
  ENGINE& e = E();
  const CALLTRACE_FRAME* q = nullptr;
  // Finds the function that was running when the run ended: the deepest level whose last record
  // ends no earlier than those above it. A callee that had already returned ends sooner and stops
  // the search.
  for (int k = 0; k < CALLTRACE_NUM_LEVELS; k++) {
    if (e.aRun[k].empty()) continue;
    const CALLTRACE_FRAME* x = e.aRun[k].back();
    if (q && x->End < q->End) break;
    q = x;
  }
  const CALLTRACE_FRAME* r = nullptr;
  // The same for the start of the context, whose oldest record is at the back of each list: the
  // deepest one that starts no later than its callers was running at the boundary.
  for (int k = 0; k < CALLTRACE_NUM_LEVELS; k++) {
    if (e.aContext[k].empty()) continue;
    const CALLTRACE_FRAME* y = e.aContext[k].back();
    if (r && AbsStartOf(y) > AbsStartOf(r)) break;
    r = y;
  }
  if (!q || !r) {
    *pAlignedLevel = r ? r->Level : 0;
    return 0;
  }
  // The run's record one level above q is the caller, the function that a return across the
  // boundary is expected to reach.
  const CALLTRACE_FRAME* s = (q->Level > 0 && !e.aRun[q->Level - 1].empty()) ? e.aRun[q->Level - 1].back() : nullptr;
  *pAlignedLevel = r->Level;
  const int Base = static_cast<int>(r->Level) - static_cast<int>(q->Level);
  if (r->FuncIdx == q->FuncIdx) {
    return Base;
  }
  // Time runs from a, the newest PC of this run, to b, the oldest PC of the newer one. With r on
  // level 40 and q on 42 the shift is -2 for the same function or a jump, -3 for a call, which
  // puts q on 39 as the caller, and -1 for a return, which puts q on 41 as the callee.
  switch (CALLTRACE_ClassifyTransition(b, a, r->FuncIdx, q->FuncIdx, s ? s->FuncIdx : -2)) {
    case CTT_CALL:
    case CTT_ENTER:
    case CTT_ENTER_UNKNOWN:
      *pAlignedLevel = r->Level > 0 ? r->Level - 1 : 0;
      return Base - 1;
    case CTT_RETURN:
    case CTT_HANDLER_RETURN:
    case CTT_RETURN_UNKNOWN: return Base + 1;
    default: return Base;
  }
}

// Joins the records that the cut between two runs split, from the given level up to the outermost.
// Two different functions on one level are left as separate records.
void JoinBoundary(int Level, U64 RunLength) {
  ENGINE& e = E();
  const int Low = LowestNonEmpty(e.aContext);
  U64 L = 0;
  if (Low >= 0) {
    // The length of the context in positions. It is a difference, so it is right although the
    // bases of the newer runs have not been raised for this run yet.
    L = AbsEndOf(e.aContext[Low].front()) - AbsStartOf(e.aContext[Low].back());
  }
  const U64* pRunBase = NewestBase();
  for (int k = std::min(Level, CALLTRACE_NUM_LEVELS - 1); k >= 0; k--) {
    FRAME_LIST& Run = e.aRun[k];
    FRAME_LIST& Ctx = e.aContext[k];
    CALLTRACE_FRAME* x = Run.empty() ? nullptr : Run.back();
    CALLTRACE_FRAME* y = Ctx.empty() ? nullptr : Ctx.back();
    if (x && y && x->FuncIdx == y->FuncIdx) {
      // The run's half absorbs the context's: 60 to 100 in a run of 100, joined with 0 to 30,
      // becomes 60 to 130.
      x->End += y->End - y->Start;
      Ctx.pop_back();
    } else if (x && !y) {
      // The context has no record on this level, so the function did not return within it and
      // covers all of it.
      x->End += L;
    } else if (y && !x) {
      // The run did not know this caller, so it was active during the whole run. The record moves
      // to the run's list and base and grows by the run's length at the front.
      Ctx.pop_back();
      y->End += RunLength;
      y->pBase = pRunBase;
      Run.push_back(y);
    } else if (!x && !y) {
      break;
    }
  }
}

void MergeRun(U64 a, U64 b, U64 RunLength) {
  ENGINE& e = E();
  const U8 Low = CALLTRACE_Results.LowestLevel;
  // The context is empty for the first run and after a task switch; then there is no boundary to
  // join and the run starts a new context.
  if (!e.aContext[Low].empty()) {
    int Aligned = 0;
    const int d = AlignLevels(a, b, &Aligned);
    ShiftLevels(e.aRun, d);
    JoinBoundary(Aligned, RunLength);
  }
  for (int k = 0; k < CALLTRACE_NUM_LEVELS; k++) {
    if (!e.aRun[k].empty()) {
      // The run's list is oldest first, so it is appended in reverse to keep the context newest
      // first.
      e.aContext[k].insert(e.aContext[k].end(), e.aRun[k].rbegin(), e.aRun[k].rend());
      e.aRun[k].clear();
    }
  }
  const int CtxLow = LowestNonEmpty(e.aContext);
  if (CtxLow >= 0 && CtxLow != Low) {
    // Brings the context's lowest level back to Low: if Low is 40 and the run returned to 39, all
    // of it moves up by one. Finished contexts are not moved, so all contexts keep the same lowest
    // level.
    ShiftLevels(e.aContext, static_cast<int>(Low) - CtxLow);
  }
}

void EndContext() {
  ENGINE& e = E();
  for (int k = 0; k < CALLTRACE_NUM_LEVELS; k++) {
    if (!e.aContext[k].empty()) {
      e.aFinished[k].insert(e.aFinished[k].end(), e.aContext[k].begin(), e.aContext[k].end());
      // Swapping with an empty list gives the memory back, which clear would keep.
      FRAME_LIST().swap(e.aContext[k]);
    }
  }
  // The context begins at position 0 of the run just merged, the one whose oldest PC is the switch
  // address.
  e.aContextStore.emplace_back(new CALLTRACE_CONTEXT{0, 0, NewestBase()});
  auto& l = CALLTRACE_Results.aContexts;
  // Contexts are completed newest first; inserting at the front keeps the list ascending by
  // position, as CALLTRACE_FindContext needs.
  l.insert(l.begin(), e.aContextStore.back().get());
}

// Processes n PCs (paPCs[0] the newest) forward in time; 0, or the position
// at which an exception return above the run's start stopped it.
U64 ProcessRun(U64 n, const U64* paPCs, bool EndsAtSwitch) {
  ENGINE& e = E();
  if (n == 0) {
    return 0;
  }
  e.IsStopped = false;
  ResetState();
  for (FRAME_LIST& l : e.aRun) l.clear();
  UpdateLevelRange();
  CALLTRACE_STATE& s = e.State;
  const std::vector<CALLTRACE_FUNC>& aFuncs = CALLTRACE_Results.aFuncs;
  for (U64 p = 0; p < n; p++) {
    if (e.IsStopped && !EndsAtSwitch) {
      // A stop needs a transition, so it is found at position 1 at the earliest and p is at least
      // 2 here. 0 is thus free to mean that the run was merged. A stop on the last PC ends the
      // loop instead, and the run is merged.
      return p;
    }
    s.Pos = p;
    const U64 PC = paPCs[n - 1 - p];
    StepPC(PC);
    if (s.PrevPC == ~0ull) {
      s.aFrames[s.Depth] = CALLTRACE_FRAME{s.Depth, s.CurFunc, p, 0, nullptr};
    } else if (s.CurFunc != s.PrevFunc) {
      // Transitions are seen as changes of function, so a function that calls itself directly
      // stays one record.
      HandleTransition();
    }
    if (s.CurFunc < 0 || (e.IsStopped && !EndsAtSwitch)) {
      continue;
    }
    // The PCs that follow inside the current function change nothing but the current and
    // previous PC: they are passed over in one go.
    const U64 Start = aFuncs[static_cast<size_t>(s.CurFunc)].Start;
    const U64 Size = OwnEnd(static_cast<size_t>(s.CurFunc)) - Start;
    U64 q = p + 1;
    // The unsigned difference tests both ends at once: a PC below Start wraps to a huge value.
    while (q < n && paPCs[n - 1 - q] - Start < Size) {
      q++;
    }
    // In a handler the last of these PCs is stepped, which takes the entry snapshot.
    if (q > p + 1 && CALLTRACE_IsExceptionHandler(s.CurFunc)) {
      q--;
    }
    if (q > p + 1) {
      s.MaxDepth = std::max(s.MaxDepth, s.Depth);
      s.MinDepth = std::min(s.MinDepth, s.Depth);
      // With p = 10 and positions 11 to 14 inside the function, q is 15: position 14 becomes the
      // current PC, 13 the previous one, and the loop goes on at 15. In a handler q drops to 14,
      // and position 14 is stepped normally.
      s.PrevPC = q - 1 > p + 1 ? paPCs[n + 1 - q] : s.CurPC;
      s.CurPC = paPCs[n - q];
      s.PrevFunc = s.CurFunc;
      p = q - 1;
      s.Pos = p;
    }
  }
  s.MaxDepth = std::max(s.MaxDepth, s.Depth);
  s.MinDepth = std::min(s.MinDepth, s.Depth);
  CloseFrames(n);
  MergeRun(paPCs[0], e.LastPC, n);
  e.LastPC = paPCs[n - 1];
  if (EndsAtSwitch) {
    EndContext();
  }
  UpdateLevelRange();
  CALLTRACE_Results.TotalPositions += n;
  return 0;
}

bool IsSwitchAddr(U64 PC) {
  const std::vector<U64>& v = E().aSwitchSorted;
  // The range test comes first because it rejects most PCs far from the switch code without a
  // search; a PC below the first address wraps and fails it too.
  return !v.empty() && PC - v.front() <= v.back() - v.front() && std::binary_search(v.begin(), v.end(), PC);
}

// The index of the first PC from i on that is a task-switch address; Last when none before it.
U64 FindSegmentEnd(const U64* paPCs, U64 i, U64 Last) {
  if (E().aSwitchSorted.empty()) {
    return Last;
  }
  while (i < Last && !IsSwitchAddr(paPCs[i])) {
    i++;
  }
  return i;
}

void FillSwitchAddrs() {
  ENGINE& e = E();
  CALLTRACE_SWITCH_ADDRS& a = e.SwitchAddrs;
  // The provider is asked again on each feed until it delivers an address; after that its answer
  // is kept until CALLTRACE_Free.
  if (a.NumFuncAddrs != 0 || a.NumOtherAddrs != 0 || !e.pfProvider) {
    return;
  }
  std::memset(&a, 0, sizeof(a));
  e.pfProvider(&a);
  a.NumFuncAddrs = std::min(a.NumFuncAddrs, CALLTRACE_MAX_SWITCH_ADDRS);
  a.NumOtherAddrs = std::min(a.NumOtherAddrs, CALLTRACE_MAX_SWITCH_ADDRS);
  e.aSwitchSorted.assign(a.aFuncAddrs, a.aFuncAddrs + a.NumFuncAddrs);
  e.aSwitchSorted.insert(e.aSwitchSorted.end(), a.aOtherAddrs, a.aOtherAddrs + a.NumOtherAddrs);
  std::sort(e.aSwitchSorted.begin(), e.aSwitchSorted.end());
}

// Record i of an absolute level: the context's records, then the finished ones.
CALLTRACE_FRAME* RecordAt(int Abs, U64 i) {
  ENGINE& e = E();
  const FRAME_LIST& c = e.aContext[Abs];
  if (i < c.size()) {
    // With three context records, index 0 is c[2], the oldest, and index 3 is the oldest finished
    // one.
    return c[c.size() - 1 - i];
  }
  const FRAME_LIST& f = e.aFinished[Abs];
  i -= c.size();
  return i < f.size() ? f[f.size() - 1 - i] : nullptr;
}

// The index of the record with the greatest absolute start at or below Pos, -1 when none.
// The list is kept newest first; the index counts oldest first.
I64 FindIn(const FRAME_LIST& l, U64 Pos) {
  // The reversed list ascends by start. For starts 0, 50 and 90 and position 60 the search stops
  // at 90, and the index is 1.
  auto it = std::upper_bound(l.rbegin(), l.rend(), Pos,
                             [](U64 v, const CALLTRACE_FRAME* p) { return v < AbsStartOf(p); });
  return it == l.rbegin() ? -1 : static_cast<I64>(it - l.rbegin()) - 1;
}

// Drops the records and everything that points to them; the function table, callee lists and
// switch addresses stay.
void FreeResults() {
  ENGINE& e = E();
  for (int k = 0; k < CALLTRACE_NUM_LEVELS; k++) {
    FRAME_LIST().swap(e.aRun[k]);
    FRAME_LIST().swap(e.aContext[k]);
    FRAME_LIST().swap(e.aFinished[k]);
  }
  e.Frames.Clear();
  CALLTRACE_Results.aContexts.clear();
  e.aContextStore.clear();
  std::vector<U64>().swap(e.aPending);
  SetUpBases();
  RECARR_Free(&e.Bases);
}

}  // namespace

// Takes effect with the next CALLTRACE_Init, which copies the pointer into the engine.
void CALLTRACE_RegisterSwitchProvider(CALLTRACE_SWITCH_PROVIDER pfProvider) { s_pfRegisteredProvider = pfProvider; }

// The structure is copied, so the caller's need not outlive the call, though its function pointers
// must stay valid. Null goes back to the core layer's answers.
void CALLTRACE_SetCore(const CALLTRACE_CORE* pCore) {
  s_HasCustomCore = pCore != nullptr;
  if (pCore) {
    s_CustomCore = *pCore;
  }
}

int CALLTRACE_Init(ELF_FILE* pFile) {
  CALLTRACE_Free();
  ENGINE& e = E();
  // Set after CALLTRACE_Free, which clears it. The function table must likewise be there, sorted
  // and marked, before the callee lists, which scan the marked handlers.
  e.pfProvider = s_pfRegisteredProvider;
  SetUpBases();
  CALLTRACE_BuildFunctionTable(pFile);
  CALLTRACE_BuildCalleeLists();
  return 0;
}

void CALLTRACE_Reset() {
  ENGINE& e = E();
  FreeResults();
  CALLTRACE_Results.LowestLevel = CALLTRACE_START_DEPTH;
  CALLTRACE_Results.HighestLevel = CALLTRACE_START_DEPTH;
  CALLTRACE_Results.HasContexts = 0;
  CALLTRACE_Results.TotalPositions = 0;
  ResetState();
  e.LastPC = ~0ull;
}

// Goes further than CALLTRACE_Reset: the function table, callee lists and switch addresses go too,
// so a new feed needs CALLTRACE_Init first.
void CALLTRACE_Free() {
  ENGINE& e = E();
  CALLTRACE_Reset();
  CALLTRACE_Results.aFuncs.clear();
  e.aCallees.clear();
  e.pfProvider = nullptr;
  std::memset(&e.SwitchAddrs, 0, sizeof(e.SwitchAddrs));
  e.aSwitchSorted.clear();
  e.IsStopped = false;
}

void CALLTRACE_BuildFunctionTable(ELF_FILE* pFile) {
  std::vector<CALLTRACE_FUNC>& t = CALLTRACE_Results.aFuncs;
  t.clear();
  const U32 n = pFile ? ELF_GetFuncIndexSize(pFile) : 0;
  const bool Translate = ELF_GetNumRelocations() > 0;
  for (U32 i = 0; i < n; i++) {
    const I64 Sym = ELF_GetFuncSymNumber(pFile, i);
    if (Sym < 0) {
      continue;
    }
    const ELF_SYM_RECORD* pRec = ELF_GetElfSymRecord(pFile, static_cast<U32>(Sym));
    if (!pRec) {
      continue;
    }
    U64 Start = ELF_GetElfSymStart(pRec);
    if (Translate) {
      Start = ELF_TranslateAddr(Start, 1, 0);
    }
    t.push_back(CALLTRACE_FUNC{static_cast<I32>(Sym), Start, Start + ELF_GetClippedSymSize(pRec), 0});
  }
  // The binary searches need ascending starts. Equal starts keep the order of the symbol index,
  // and CALLTRACE_FindFunction then picks the last of them.
  std::stable_sort(t.begin(), t.end(),
                   [](const CALLTRACE_FUNC& a, const CALLTRACE_FUNC& b) { return a.Start < b.Start; });
  CALLTRACE_MarkExceptionHandlers();
}

void CALLTRACE_MarkExceptionHandlers() {
  s_HasVectorEntries = false;  // the program may have changed since
  s_Core = CurrentCore();
  if (!s_Core.pfIsVectorEntry) {
    return;
  }
  for (CALLTRACE_FUNC& f : CALLTRACE_Results.aFuncs) {
    U8 IsEntry = 0;
    if (s_Core.pfIsVectorEntry(f.Start, s_Core.VectorTable, &IsEntry) == 0 && IsEntry) {
      f.IsExceptionHandler = 1;
    }
  }
}

// Lists the functions that each handler calls, so that CALLTRACE_ClassifyTransition can tell a
// return into a handler from a new entry. Other functions keep an empty list.
void CALLTRACE_BuildCalleeLists() {
  ENGINE& e = E();
  s_Core = CurrentCore();
  const std::vector<CALLTRACE_FUNC>& t = CALLTRACE_Results.aFuncs;
  e.aCallees.assign(t.size(), {});
  for (size_t i = 0; i < t.size(); i++) {
    if (!t[i].IsExceptionHandler) {
      continue;
    }
    for (U64 a = AlignDown(t[i].Start); a < t[i].End; a += s_Core.ScanStep) {
      INST_INFO Info{};
      if (s_Core.pfGetInstInfo(a, &Info, -2, -2) < 0 || !(Info.Flags & INST_FLAG_CALL)) {
        continue;
      }
      U64 Target = Info.Target;
      // The target is the address of a pointer here, so the callee is read from it; a call whose
      // pointer cannot be read is left out.
      if ((Info.Flags & INST_FLAG_TRANSFER) && (Info.Flags & INST_FLAG_MEM_TARGET)) {
        if (s_Core.pfReadPointer(Info.Target, &Target) != 0) {
          continue;
        }
      }
      if (Target == 0) {
        continue;
      }
      const I64 Callee = CALLTRACE_FindFunction(AlignDown(Target));
      if (Callee >= 0) {
        e.aCallees[i].push_back(Callee);
      }
    }
  }
}

// Takes Cnt PCs, the newest first, that directly precede in time those of the last call, and
// returns how many it used up. Records found earlier may change, since they can be joined, shifted
// in level and moved up in position.
I32 CALLTRACE_AddPCs(U32 Cnt, const U64* paPCs) {
  ENGINE& e = E();
  if (Cnt == 0 || !paPCs) {
    return 0;
  }
  s_Core = CurrentCore();
  SetUpBases();
  FillSwitchAddrs();
  // Without PCs left from an earlier call the caller's array is processed in place.
  const bool InPlace = e.aPending.empty();
  if (!InPlace) {
    e.aPending.insert(e.aPending.end(), paPCs, paPCs + Cnt);
  }
  const U64 Total = InPlace ? Cnt : e.aPending.size();
  const U64* pBuf = InPlace ? paPCs : e.aPending.data();
  U64 c = 0;
  while (c < Total) {
    const U64 i = FindSegmentEnd(pBuf, c, Total - 1);
    const bool AtSwitch = IsSwitchAddr(pBuf[i]);
    // The new run is the oldest so far and starts at 0. After runs of 100, 50 and 20 PCs the bases
    // are 70, 20 and 0.
    RECARR_AppendU64(&e.Bases, 0);
    U64 n = i - c + 1;
    // An exception return without a known entry splits the run. With n = 100 and a stop at 30, the
    // newest 70 PCs are replayed from a fresh state; the older 30 remain for the next turn of the
    // outer loop.
    for (U64 f = ProcessRun(n, pBuf + c, AtSwitch); f != 0; f = ProcessRun(n, pBuf + c, AtSwitch)) {
      n = n > f ? n - f : f - n;
    }
    // The records of the newer runs move up by the length of this older one.
    for (I64 k = 0; k + 1 < e.Bases.Count; k++) {
      *static_cast<U64*>(RECARR_GetAt(&e.Bases, k)) += n;
    }
    c += n;
  }
  if (InPlace) {
    e.aPending.assign(pBuf + c, pBuf + Total);
  } else {
    e.aPending.erase(e.aPending.begin(), e.aPending.begin() + static_cast<std::ptrdiff_t>(c));
  }
  return static_cast<I32>(c);
}

U64 CALLTRACE_GetRecordCount(int Level) {
  const int Abs = CALLTRACE_Results.LowestLevel + Level;
  if (Level < 0 || Abs > 254) {
    return 0;
  }
  return E().aContext[Abs].size() + E().aFinished[Abs].size();
}

// The copy has a level relative to the lowest one and absolute positions, so it does not follow
// later feeds.
int CALLTRACE_GetRecord(int Level, U64 Idx, CALLTRACE_FRAME* pOut) {
  const int Abs = CALLTRACE_Results.LowestLevel + Level;
  if (Level < 0 || Abs > 254 || !pOut) {
    return -1;
  }
  const CALLTRACE_FRAME* p = RecordAt(Abs, Idx);
  if (!p) {
    return -1;
  }
  *pOut = CALLTRACE_FRAME{static_cast<U8>(Level), p->FuncIdx, AbsStartOf(p), AbsEndOf(p), nullptr};
  return 0;
}

// Unlike CALLTRACE_GetRecord this gives the engine's own record, with positions relative to its
// base; the pointer is valid until the next reset.
CALLTRACE_FRAME* CALLTRACE_GetRecordAt(U8 AbsLevel, I64 Idx) {
  if (AbsLevel >= CALLTRACE_NUM_LEVELS || Idx < 0) {
    return nullptr;
  }
  return RecordAt(AbsLevel, static_cast<U64>(Idx));
}

I64 CALLTRACE_FindRecord(U8 AbsLevel, U64 Pos) {
  if (AbsLevel >= CALLTRACE_NUM_LEVELS) {
    return -1;
  }
  const FRAME_LIST& c = E().aContext[AbsLevel];
  // Finished records are newer than those of the context, so a hit among them is the answer,
  // numbered after all context records.
  const I64 f = FindIn(E().aFinished[AbsLevel], Pos);
  if (f >= 0) {
    return f + static_cast<I64>(c.size());
  }
  return FindIn(c, Pos);
}

// Gives the first and last index of the records that touch From to To, both included. If the
// record found for From ended at or before it, From lies in a gap and the range starts with the
// next one; -1 means no record.
int CALLTRACE_GetRecordRange(U8 AbsLevel, U64 From, U64 To, U64* pFirst, U64* pLast) {
  I64 First = CALLTRACE_FindRecord(AbsLevel, From);
  if (First < 0) {
    First = 0;
  } else if (const CALLTRACE_FRAME* p = CALLTRACE_GetRecordAt(AbsLevel, First); p && AbsEndOf(p) <= From) {
    First++;
  }
  const I64 Last = CALLTRACE_FindRecord(AbsLevel, To);
  if (Last < 0 || Last < First) {
    return -1;
  }
  *pFirst = static_cast<U64>(First);
  *pLast = static_cast<U64>(Last);
  return 0;
}

// Expects a record as CALLTRACE_GetRecord fills it, with a relative level and absolute positions.
// End is exclusive, hence the search up to End - 1.
int CALLTRACE_GetChildStats(const CALLTRACE_FRAME* pRec, U64* pCount, I64* pSum) {
  *pCount = 0;
  *pSum = 0;
  if (!pRec || pRec->End <= pRec->Start) {
    return -1;
  }
  const int Abs = CALLTRACE_Results.LowestLevel + pRec->Level + 1;
  if (Abs > 254) {
    return -1;
  }
  U64 First = 0;
  U64 Last = 0;
  if (CALLTRACE_GetRecordRange(static_cast<U8>(Abs), pRec->Start, pRec->End - 1, &First, &Last) != 0) {
    return -1;
  }
  for (U64 i = First; i <= Last; i++) {
    const CALLTRACE_FRAME* p = RecordAt(Abs, i);
    if (p) {
      (*pCount)++;
      *pSum += static_cast<I64>(p->End - p->Start);
    }
  }
  return 0;
}

I64 CALLTRACE_FindContext(U64 Pos) {
  const auto& l = CALLTRACE_Results.aContexts;
  auto it = std::upper_bound(l.begin(), l.end(), Pos,
                             [](U64 v, const CALLTRACE_CONTEXT* c) { return v < *c->pBase + c->Pos; });
  return it == l.begin() ? -1 : static_cast<I64>(it - l.begin()) - 1;
}

U64 CALLTRACE_GetContextPos(I64 Idx) {
  const auto& l = CALLTRACE_Results.aContexts;
  if (Idx < 0 || static_cast<U64>(Idx) >= l.size()) {
    return 0;
  }
  return *l[Idx]->pBase + l[Idx]->Pos;
}

U64 CALLTRACE_AbsStart(const CALLTRACE_FRAME& r) { return AbsStartOf(&r); }
U64 CALLTRACE_AbsEnd(const CALLTRACE_FRAME& r) { return AbsEndOf(&r); }

I64 CALLTRACE_FindFunction(U64 Addr) {
  const std::vector<CALLTRACE_FUNC>& t = CALLTRACE_Results.aFuncs;
  auto it = std::upper_bound(t.begin(), t.end(), Addr, [](U64 a, const CALLTRACE_FUNC& f) { return a < f.Start; });
  if (it == t.begin()) {
    return -1;
  }
  --it;
  // The search gives the last function that starts at or below the address; an address past its
  // end lies in a gap and gives -1.
  return Addr < it->End ? static_cast<I64>(it - t.begin()) : -1;
}

I64 CALLTRACE_GetFunctionIndex(U64 Addr) {
  const I32 f = E().State.CurFunc;
  const std::vector<CALLTRACE_FUNC>& t = CALLTRACE_Results.aFuncs;
  // Consecutive PCs mostly stay in one function, so the current one is tried before the search.
  // OwnEnd keeps an address that belongs to a later, overlapping function from being claimed here.
  if (f >= 0 && static_cast<size_t>(f) < t.size() && Addr >= t[f].Start && Addr < OwnEnd(static_cast<size_t>(f))) {
    return f;
  }
  return CALLTRACE_FindFunction(Addr);
}

bool CALLTRACE_IsExceptionHandler(I64 FuncIdx) {
  const std::vector<CALLTRACE_FUNC>& t = CALLTRACE_Results.aFuncs;
  return FuncIdx >= 0 && static_cast<size_t>(FuncIdx) < t.size() && t[FuncIdx].IsExceptionHandler;
}

bool CALLTRACE_CallsFunction(I64 FuncIdx, I64 Callee) {
  const auto& c = E().aCallees;
  if (FuncIdx < 0 || static_cast<size_t>(FuncIdx) >= c.size()) {
    return false;
  }
  return std::find(c[FuncIdx].begin(), c[FuncIdx].end(), Callee) != c[FuncIdx].end();
}

// Decides how execution got from Prev in function fp to Cur in function fc, where fr is the
// function a return should reach. The rules run from the strongest evidence to the weakest, so
// their order is part of the result.
int CALLTRACE_ClassifyTransition(U64 Cur, U64 Prev, I32 fc, I32 fp, I32 fr) {
  if (s_Core.InstAlign == 0) {
    s_Core = CurrentCore();
  }
  INST_INFO Info{};
  U32 F = 0;
  U64 T = ~0ull;  // unknown
  if (s_Core.pfGetInstInfo && s_Core.pfGetInstInfo(Prev, &Info, fc, fp) >= 0) {
    F = Info.Flags;
    if (Info.Target != 0) {
      T = Info.Target;
      if ((F & INST_FLAG_TRANSFER) && (F & INST_FLAG_MEM_TARGET)) {
        U64 v = 0;
        // An unreadable pointer leaves the target unknown, and the later rules for indirect
        // transfers decide.
        T = (s_Core.pfReadPointer && s_Core.pfReadPointer(Info.Target, &v) == 0) ? v : ~0ull;
      }
    }
  }
  const bool IsMarkedFc = CALLTRACE_IsExceptionHandler(fc);
  const bool IsMarkedFp = CALLTRACE_IsExceptionHandler(fp);
  // 1. The instruction's own target was reached.
  if (AlignDown(T) == AlignDown(Cur)) {
    if (F & INST_FLAG_CALL) return CTT_CALL;
    if (F & INST_FLAG_RETURN) return CTT_RETURN;
    if (F & (INST_FLAG_BRANCH | INST_FLAG_TRANSFER)) return CTT_JUMP;
  }
  // 2. Back in the caller without a call.
  if (fc == fr && !(F & INST_FLAG_CALL)) {
    if (fp == -1) return CTT_RETURN_UNKNOWN;
    return IsMarkedFp ? CTT_HANDLER_RETURN : CTT_RETURN;
  }
  // 3. Straight-line execution into the next function.
  const U64 Dist = Cur > Prev ? Cur - Prev : Prev - Cur;
  // A handler is excepted because it may lie directly behind the interrupted code, where being
  // close says nothing about how it was reached.
  if (Dist <= s_Core.SeqDistance && !IsMarkedFc) {
    return CTT_JUMP;
  }
  const U32 kFlow = INST_FLAG_TRANSFER | INST_FLAG_BRANCH | INST_FLAG_CALL | INST_FLAG_RETURN;
  // 4. Nothing in the instruction explains the move.
  if ((F & INST_FLAG_ENTRY) || !(F & kFlow) || T != ~0ull) {
    // A known target that was not reached means that something came in between, so this counts as
    // an entry.
    return fc == -1 ? CTT_ENTER_UNKNOWN : CTT_ENTER;
  }
  // 5.-9. An indirect transfer.
  if (IsMarkedFp && (F & INST_FLAG_RETURN)) return CTT_HANDLER_RETURN;
  if (fp == -1) {
    if (F & INST_FLAG_RETURN) return CTT_RETURN_UNKNOWN;
    if (IsMarkedFc && (F & INST_FLAG_BRANCH)) return CTT_JUMP;
  }
  // A handler is reached by a return only when it calls the function that was left; any other way
  // in is a new entry.
  if (IsMarkedFc && (!(F & INST_FLAG_RETURN) || !CALLTRACE_CallsFunction(fc, fp))) return CTT_ENTER;
  if (fc == -1) return CTT_ENTER_UNKNOWN;
  if (F & INST_FLAG_RETURN) return CTT_RETURN;
  if (F & INST_FLAG_CALL) return CTT_CALL;
  if (F & (INST_FLAG_BRANCH | INST_FLAG_TRANSFER)) return CTT_JUMP;
  return CTT_ENTER;
}

U64 CALLTRACE_GetMemoryUsage() {
  ENGINE& e = E();
  U64 n = e.Frames.Bytes() + e.aPending.capacity() * sizeof(U64);
  for (int k = 0; k < CALLTRACE_NUM_LEVELS; k++) {
    // Capacities are counted, not sizes, because the lists hold memory beyond their entries. The
    // function table and callee lists are not included.
    n += (e.aRun[k].capacity() + e.aContext[k].capacity() + e.aFinished[k].capacity()) * sizeof(void*);
  }
  n += static_cast<U64>(e.Bases.NumChunks) * e.Bases.ChunkSize;
  n += e.aContextStore.size() * sizeof(CALLTRACE_CONTEXT);
  return n;
}
