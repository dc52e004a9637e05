#include "debuginfo/LineDecoders.h"

#include "base/LargePages.h"

#include "debuginfo/DieAccess.h"
#include "debuginfo/DwarfAccess.h"
#include "debuginfo/ElfReader.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <utility>

namespace {

std::atomic<U32> g_LineWorkers{0};

// libdwarf of this generation builds a line's path text through state that
// is shared between its debug handles: one thread at a time asks for it.
std::mutex g_LineSrcMutex;

// Programs with fewer units decode on the loading thread alone.
constexpr size_t kMinUnitsForWorkers = 64;
// At most this many workers, whatever the cores. Each worker's own debug
// handle steps through every unit header of the file (libdwarf reaches a
// unit only through those before it) and keeps a record of each, with the
// unit's abbreviations: more workers repeat that work and memory, which the
// loading thread then waits for in page faults, heap trims and the flushes
// of address translations that go with them. Two keep the loading thread
// fed; more made the open of a 2,000-unit program slower, not faster.
constexpr U32 kMaxWorkers = 2;
// How far the workers run ahead of the loading thread, in units: their
// tables wait in memory until they are taken.
constexpr size_t kUnitsAhead = 128;
// Up to this many cores, a walking load starts a worker for each core.
constexpr U32 kMaxCoresSharedWithLoader = 2;
// Workers held back by that limit are woken when the loading thread has
// taken this many more units (or waits itself), not after every unit.
constexpr size_t kWakeStride = 32;

// The cores this process may run on.
U32 _UsableCores() {
  cpu_set_t Set;
  if (sched_getaffinity(0, sizeof(Set), &Set) == 0) return static_cast<U32>(CPU_COUNT(&Set));
  const U32 n = std::thread::hardware_concurrency();
  return n ? n : 1;
}

// The number of unit headers in .debug_info, read from their length fields.
size_t _CountInfoUnits(const ELF_FILE* f) {
  const I32 n = ELF_FindSectionByName(f, ".debug_info");
  if (n < 0) return 0;
  const U8* p = ELF_GetSectionData(f, static_cast<U32>(n));
  const U64 Size = ELF_GetSectionSize(f, static_cast<U32>(n));
  if (!p) return 0;
  size_t Count = 0;
  U64 Pos = 0;
  while (Size - Pos >= 4) {
    U64 Length = ELF_Read32(f, p + Pos);
    Pos += 4;
    if (Length == 0xFFFFFFFF) {
      if (Size - Pos < 8) break;
      Length = ELF_Read64(f, p + Pos);
      Pos += 8;
    }
    ++Count;
    if (Length > Size - Pos) break;
    Pos += Length;
  }
  return Count;
}

// One failure of a libdwarf call: reported (and decoding goes on) or only
// noted in the table.
void _LineError(Dwarf_Debug Dbg, Dwarf_Error* pError, bool Quiet, bool Report, ELF_UNIT_LINE_TABLE* pOut) {
  if (Quiet) {
    pOut->Failed = true;
    if (*pError) dwarf_dealloc_error(Dbg, *pError);
    *pError = nullptr;
  } else if (Report) {
    ELF_DwarfCheck(Dbg, DW_DLV_ERROR, pError);
  } else {
    if (*pError) dwarf_dealloc_error(Dbg, *pError);
    *pError = nullptr;
  }
}

// One file entry of a line table: its name and directory number (false when
// libdwarf has none).
bool _FileEntry(Dwarf_Debug Dbg, Dwarf_Line_Context Ctx, Dwarf_Signed Index, const char** psName,
                Dwarf_Unsigned* pDir) {
  Dwarf_Error e = nullptr;
  Dwarf_Unsigned Time = 0, Length = 0;
  Dwarf_Form_Data16* pMd5 = nullptr;
  *psName = nullptr;
  if (dwarf_srclines_files_data_b(Ctx, Index, psName, pDir, &Time, &Length, &pMd5, &e) != DW_DLV_OK) {
    if (e) dwarf_dealloc_error(Dbg, e);
    return false;
  }
  return *psName != nullptr;
}

// This libdwarf starts the file register of each sequence of a DWARF 5 line
// table at 0, where DWARF 5 starts it at 1: the rows before a sequence's
// first file change come out as file 0. Where the table lists file 0 again
// under a number of its own (GCC: entry 0 only repeats the unit's primary
// file, which its rows name by that other number, never by 0), a row of
// file 0 is such a row and its file is entry 1 (which matters only where
// entry 1 is another file than entry 0).
bool _FileZeroMeansTheFirst(Dwarf_Debug Dbg, Dwarf_Line_Context Ctx, Dwarf_Unsigned Version) {
  if (Version != 5) return false;
  Dwarf_Signed Base = 0, Count = 0, End = 0;
  Dwarf_Error e = nullptr;
  if (dwarf_srclines_files_indexes(Ctx, &Base, &Count, &End, &e) != DW_DLV_OK) {
    if (e) dwarf_dealloc_error(Dbg, e);
    return false;
  }
  const char* sName0 = nullptr;
  Dwarf_Unsigned Dir0 = 0;
  if (Base != 0 || End < 3 || !_FileEntry(Dbg, Ctx, 0, &sName0, &Dir0)) return false;
  const auto IsFileZero = [&](Dwarf_Signed i) {
    const char* sName = nullptr;
    Dwarf_Unsigned Dir = 0;
    return _FileEntry(Dbg, Ctx, i, &sName, &Dir) && Dir == Dir0 && std::strcmp(sName, sName0) == 0;
  };
  if (IsFileZero(1)) return false;
  for (Dwarf_Signed i = 2; i < End; ++i) {
    if (IsFileZero(i)) return true;
  }
  return false;
}

// The path of entry 1 of a DWARF 5 table as libdwarf spells a row's path:
// taken from a row that names it, else joined from its name and directory
// (a relative directory lies in directory 0, the compilation directory).
std::string _FirstFilePath(Dwarf_Debug Dbg, Dwarf_Line_Context Ctx, Dwarf_Line* Lines, Dwarf_Signed Count) {
  Dwarf_Error e = nullptr;
  for (Dwarf_Signed i = 0; i < Count; ++i) {
    Dwarf_Unsigned FileNo = 0;
    if (dwarf_line_srcfileno(Lines[i], &FileNo, &e) != DW_DLV_OK) {
      if (e) dwarf_dealloc_error(Dbg, e);
      e = nullptr;
      continue;
    }
    if (FileNo != 1) continue;
    char* Src = nullptr;
    std::lock_guard<std::mutex> Lock(g_LineSrcMutex);
    if (dwarf_linesrc(Lines[i], &Src, &e) != DW_DLV_OK) {
      if (e) dwarf_dealloc_error(Dbg, e);
      return {};
    }
    std::string Text = Src ? Src : "";
    dwarf_dealloc(Dbg, Src, DW_DLA_STRING);
    return Text;
  }
  const char* sName = nullptr;
  Dwarf_Unsigned Dir = 0;
  if (!_FileEntry(Dbg, Ctx, 1, &sName, &Dir)) return {};
  std::string Path = sName;
  const auto Prepend = [&](Dwarf_Unsigned Index) {
    const char* sDir = nullptr;
    if (Path.empty() || Path[0] == '/' || dwarf_srclines_include_dir_data(Ctx, static_cast<Dwarf_Signed>(Index), &sDir, &e) != DW_DLV_OK) {
      if (e) dwarf_dealloc_error(Dbg, e);
      e = nullptr;
      return;
    }
    if (sDir && *sDir) Path = std::string(sDir) + "/" + Path;
  };
  Prepend(Dir);
  if (Dir != 0) Prepend(0);
  return Path;
}

const Dwarf_Obj_Access_Methods kWorkerMethods = {
    ELF_DwarfSectionInfo, ELF_DwarfByteOrder, ELF_DwarfLengthSize, ELF_DwarfLengthSize,
    ELF_DwarfSectionCount, ELF_DwarfLoadSection, nullptr,
};

}  // namespace

void ELF_SetLineWorkers(U32 Count) { g_LineWorkers = Count; }
U32 ELF_GetLineWorkers() { return g_LineWorkers; }

U32 ELF_GetLoadThreads() {
  const U32 Setting = g_LineWorkers;
  return Setting ? Setting : _UsableCores();
}

int ELF_DecodeUnitLines(const ELF_FILE* f, Dwarf_Debug Dbg, Dwarf_Die u, ELF_UNIT_LINE_TABLE* pOut, bool Quiet) {
  if (ELF_ReadLineProgram(f, Dbg, u, pOut)) return 0;
  // libdwarf reads the line tables where the image held them when it first asked.
  if (!ELF_EnsureSectionImage(f, ".debug_line")) return -1;
  return ELF_DecodeUnitLinesThroughLibdwarf(Dbg, u, pOut, Quiet);
}

int ELF_DecodeUnitLinesThroughLibdwarf(Dwarf_Debug Dbg, Dwarf_Die u, ELF_UNIT_LINE_TABLE* pOut, bool Quiet) {
  Dwarf_Bool Has = 0;
  Dwarf_Error e = nullptr;
  if (dwarf_hasattr(u, DW_AT_stmt_list, &Has, &e) != DW_DLV_OK) {
    if (e) dwarf_dealloc_error(Dbg, e);
    pOut->Failed = pOut->Failed || Quiet;
    return 1;
  }
  if (!Has) return 1;
  Dwarf_Unsigned Version = 0;
  Dwarf_Small TableCount = 0;
  Dwarf_Line_Context Ctx = nullptr;
  int r = dwarf_srclines_b(u, &Version, &TableCount, &Ctx, &e);
  if (r != DW_DLV_OK) {
    if (r == DW_DLV_ERROR) _LineError(Dbg, &e, Quiet, true, pOut);
    pOut->Failed = pOut->Failed || Quiet;
    return -1;
  }
  // The rows are copied out and libdwarf's table is freed at once.
  struct CtxFree {
    Dwarf_Line_Context c;
    ~CtxFree() { dwarf_srclines_dealloc_b(c); }
  } Free{Ctx};
  pOut->Version = static_cast<U16>(Version);
  Dwarf_Line* Lines = nullptr;
  Dwarf_Signed Count = 0;
  r = dwarf_srclines_from_linecontext(Ctx, &Lines, &Count, &e);
  if (r != DW_DLV_OK) {
    if (r == DW_DLV_ERROR) _LineError(Dbg, &e, Quiet, true, pOut);
    pOut->Failed = pOut->Failed || Quiet;
    return -2;
  }
  CLineTableBuilder Builder(pOut, static_cast<size_t>(Count));
  const bool ZeroIsFirst = _FileZeroMeansTheFirst(Dbg, Ctx, Version);
  for (Dwarf_Signed i = 0; i < Count && !(Quiet && pOut->Failed); ++i) {
    Dwarf_Line l = Lines[i];
    Dwarf_Unsigned Line = 0, Col = 0, FileNo = 0;
    Dwarf_Addr Addr = 0;
    Dwarf_Bool IsEnd = 0, IsStmt = 1;
    if (dwarf_lineno(l, &Line, &e) != DW_DLV_OK) _LineError(Dbg, &e, Quiet, true, pOut), Line = 0;
    if (dwarf_lineoff_b(l, &Col, &e) != DW_DLV_OK) _LineError(Dbg, &e, Quiet, true, pOut), Col = 0;
    if (dwarf_lineaddr(l, &Addr, &e) != DW_DLV_OK) _LineError(Dbg, &e, Quiet, true, pOut), Addr = 0;
    if (dwarf_lineendsequence(l, &IsEnd, &e) != DW_DLV_OK) _LineError(Dbg, &e, Quiet, false, pOut), IsEnd = 0;
    if (dwarf_linebeginstatement(l, &IsStmt, &e) != DW_DLV_OK) _LineError(Dbg, &e, Quiet, false, pOut), IsStmt = 1;
    if (dwarf_line_srcfileno(l, &FileNo, &e) != DW_DLV_OK) _LineError(Dbg, &e, Quiet, false, pOut), FileNo = ~0ull;
    const bool IsFirstFile = ZeroIsFirst && FileNo == 0;
    if (IsFirstFile) FileNo = 1;
    // The path text depends only on the file number within the unit: ask
    // libdwarf once per file.
    Builder.Add(FileNo, Addr, Line, Col, IsEnd != 0, IsStmt != 0, [&]() {
      if (IsFirstFile) return _FirstFilePath(Dbg, Ctx, Lines, Count);
      char* Src = nullptr;
      std::string Text;
      std::unique_lock<std::mutex> Lock(g_LineSrcMutex);
      if (dwarf_linesrc(l, &Src, &e) == DW_DLV_OK) {
        Text = Src ? Src : "";
        dwarf_dealloc(Dbg, Src, DW_DLA_STRING);
        Lock.unlock();
      } else {
        Lock.unlock();
        _LineError(Dbg, &e, Quiet, false, pOut);
      }
      return Text;
    });
  }
  return 0;
}

void ELF_AppendUnitLines(ELF_FILE* f, ELF_UNIT_LINE_TABLE& t, U32 UnitIndex, U64 UnitDieOffset) {
  if (f->UnitLines.size() <= UnitIndex) f->UnitLines.resize(UnitIndex + 1);
  f->UnitLines[UnitIndex].Version = t.Version;
  f->UnitLineVersions[UnitDieOffset] = t.Version;
  // A unit whose paths or wide lines would not fit the indexes keeps no lines.
  if (f->LinePaths.size() + t.Paths.size() >= ELF_MAX_LINE_PATHS) return;
  if (f->LineWide.size() + t.Wide.size() > ELF_LINE_WIDE_INDEX) return;
  const U32 PathBase = static_cast<U32>(f->LinePaths.size());
  const U32 WideBase = static_cast<U32>(f->LineWide.size());
  for (std::string& p : t.Paths) f->LinePaths.push_back(std::move(p));
  f->LineWide.insert(f->LineWide.end(), t.Wide.begin(), t.Wide.end());
  if (f->Lines.capacity() < f->Lines.size() + t.Entries.size()) {
    f->Lines.reserve(std::max(2 * f->Lines.capacity(), f->Lines.size() + t.Entries.size()));
  }
  const U32 First = static_cast<U32>(f->Lines.size());
  if (!t.Entries.empty()) {
    f->LineUnits.Append(First, UnitIndex);
    f->LinePathRuns.Append(First, PathBase + t.PathRuns.At(0));
  }
  for (size_t k = 0; k < t.PathRuns.First.size(); ++k) {
    f->LinePathRuns.Append(First + t.PathRuns.First[k], PathBase + t.PathRuns.Value[k]);
  }
  // The entries in one copy; then the indexes of their wide lines move past
  // the earlier units', and the upper halves of their addresses (nearly
  // always one for the whole table) start runs where they change.
  f->Lines.insert(f->Lines.end(), t.Entries.begin(), t.Entries.end());
  if (WideBase != 0) {
    for (size_t i = First; i < f->Lines.size(); ++i) {
      if (f->Lines[i].Bits & ELF_LINE_WIDE) f->Lines[i].Bits += WideBase;
    }
  }
  U32 High = f->LineAddrHigh.Value.empty() ? 0 : f->LineAddrHigh.Value.back();
  for (size_t i = 0; i < t.Entries.size(); ++i) {
    const U32 h = static_cast<U32>(t.Addresses[i] >> 32);
    if (h == High) continue;
    f->LineAddrHigh.Append(First + static_cast<U32>(i), h);
    High = h;
  }
}

namespace {
void _FreeLineRecords(ELF_FILE* f) {
  decltype(f->Lines)().swap(f->Lines);
  std::vector<ELF_LINE_POS>().swap(f->LineWide);
  f->LineAddrHigh.Clear();
  f->LineUnits.Clear();
  f->LinePathRuns.Clear();
  std::vector<std::string>().swap(f->LinePaths);
  f->LineBytesDiscarded = 0;
}
}  // namespace

void ELF_DropLineRecords(ELF_FILE* f) {
  if (!f) return;
  f->AreLineRecordsDropped = true;
  _FreeLineRecords(f);
}

void ELF_DiscardLineEntries(ELF_FILE* f, U32 End) {
  if (!f || f->Lines.empty()) return;
  f->AreLineRecordsDropped = true;
  // Whole huge pages only: the table lies on them where the system gave it some.
  const uintptr_t Base = reinterpret_cast<uintptr_t>(f->Lines.data());
  const uintptr_t Stop = Base + static_cast<uintptr_t>(std::min<size_t>(End, f->Lines.size())) * sizeof(ELF_LINE_ENTRY);
  const uintptr_t To = Stop & ~(uintptr_t{LARGE_PAGE_BYTES} - 1);
  const uintptr_t From = Base + f->LineBytesDiscarded;
  if (To <= From) return;
  LARGE_Discard(reinterpret_cast<void*>(From), To - From);
  f->LineBytesDiscarded = To - Base;
}

void ELF_RestoreLineRecords(ELF_FILE* f) {
  if (!f || !f->AreLineRecordsDropped || !f->Dbg) return;
  f->AreLineRecordsDropped = false;
  _FreeLineRecords(f);
  // Unit by unit as the load took them: a table that could not be read kept no rows then
  // either, and its errors were reported then.
  for (size_t i = 0; i < f->CompUnits.size(); ++i) {
    Dwarf_Die u = ELF_GetCachedDie(f, f->CompUnits[i]);
    if (!u || !ELF_HasOwnAttr(u, DW_AT_stmt_list)) continue;
    ELF_UNIT_LINE_TABLE t;
    if (ELF_DecodeUnitLines(f, f->Dbg, u, &t, true) == -1) continue;
    ELF_AppendUnitLines(f, t, static_cast<U32>(i), ELF_GetDieOffset(u));
  }
}

CLineDecoders::CLineDecoders(ELF_FILE* f, bool DoWalk) : m_pFile(f), m_Walk(DoWalk) {
  if (!f || !f->Dbg) return;
  const U32 Setting = g_LineWorkers;
  const U32 Cores = _UsableCores();
  // The loading thread works meanwhile: one worker fewer than cores. When
  // the workers also walk the entries, the loading thread only appends the
  // tables, a fraction of a worker's share while the workers are few: on two
  // cores there is a worker for each core.
  U32 n = Setting ? Setting - 1 : (Cores > 1 ? Cores - 1 : 0);
  if (!Setting && DoWalk && Cores > 1 && Cores <= kMaxCoresSharedWithLoader) n = Cores;
  if (!Setting) n = std::min(n, kMaxWorkers);
  if (n == 0) return;
  const size_t Units = _CountInfoUnits(f);
  // A set count is used whatever the size (the tests compare it with one).
  if (Units < (Setting ? 2 : kMinUnitsForWorkers)) return;
  if (n > Units) n = static_cast<U32>(Units);
  m_Slots.resize(Units);
  // The handles are made here, on the loading thread; each worker then
  // reads the image only through its own.
  for (U32 i = 0; i < n; ++i) {
    auto w = std::make_unique<ELF_DWARF_HANDLE>();
    w->Access.object = f;
    w->Access.methods = &kWorkerMethods;
    Dwarf_Error e = nullptr;
    if (dwarf_object_init_b(&w->Access, nullptr, nullptr, DW_GROUPNUMBER_ANY, &w->Dbg, &e) != DW_DLV_OK) {
      if (e) dwarf_dealloc_error(nullptr, e);
      w->Dbg = nullptr;
    }
    m_Workers.push_back(std::move(w));
  }
  for (U32 i = 0; i < n; ++i) m_Threads.emplace_back(&CLineDecoders::Run, this, i);
}

CLineDecoders::~CLineDecoders() {
  {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    m_Stop = true;
  }
  m_Window.notify_all();
  Join();
  for (SLOT& Slot : m_Slots) ELF_FreeUnitWalk(Slot.Walk);
  // The workers keep no DIE past their walk: their handles, with the unit
  // records libdwarf made for every unit, end here.
  for (auto& w : m_Workers) {
    if (w->Dbg) dwarf_object_finish(w->Dbg, nullptr);
  }
}

void CLineDecoders::Join() {
  for (std::thread& t : m_Threads) {
    if (t.joinable()) t.join();
  }
}

bool CLineDecoders::TakeWalk(U32 Ordinal, U64 UnitDieOffset, ELF_UNIT_WALK* pOut) {
  if (Ordinal >= m_Slots.size() || !Walks()) return false;
  ELF_UNIT_WALK Walk;
  bool Ok = false;
  {
    std::unique_lock<std::mutex> Lock(m_Mutex);
    SLOT& Slot = Await(Lock, Ordinal);
    Ok = Slot.Ok && Slot.DieOffset == UnitDieOffset && Slot.Walk.Ok;
    Walk = std::move(Slot.Walk);
    Slot.Walk = ELF_UNIT_WALK{};
  }
  if (!Ok) return false;
  *pOut = std::move(Walk);
  return true;
}

CLineDecoders::SLOT& CLineDecoders::Await(std::unique_lock<std::mutex>& Lock, U32 Ordinal) {
  const size_t Before = m_Wanted;
  if (Ordinal > m_Wanted) m_Wanted = Ordinal;
  const bool Waits = !m_Slots[Ordinal].Done;
  if (m_WorkersWaiting && (Waits || m_Wanted / kWakeStride != Before / kWakeStride)) m_Window.notify_all();
  if (Waits) {
    m_Taking = true;
    m_SlotDone.wait(Lock, [&] { return m_Slots[Ordinal].Done; });
    m_Taking = false;
  }
  return m_Slots[Ordinal];
}

void CLineDecoders::Run(U32 Worker) {
  const ELF_DWARF_HANDLE& w = *m_Workers[Worker];
  const size_t Stride = m_Workers.size();
  size_t Ordinal = 0;
  for (; w.Dbg && Ordinal < m_Slots.size(); ++Ordinal) {
    if (Ordinal % Stride == Worker) {
      std::unique_lock<std::mutex> Lock(m_Mutex);
      if (!m_Stop && Ordinal >= m_Wanted + kUnitsAhead) {
        ++m_WorkersWaiting;
        m_Window.wait(Lock, [&] { return m_Stop || Ordinal < m_Wanted + kUnitsAhead; });
        --m_WorkersWaiting;
      }
      if (m_Stop) break;
    }
    Dwarf_Unsigned HdrLen = 0, TypeOff = 0, Next = 0;
    Dwarf_Half Version = 0, AddrSize = 0, LenSize = 0, ExtSize = 0, UnitType = 0;
    Dwarf_Off Abbrev = 0;
    Dwarf_Sig8 Sig;
    Dwarf_Error e = nullptr;
    int r = dwarf_next_cu_header_d(w.Dbg, true, &HdrLen, &Version, &Abbrev, &AddrSize, &LenSize, &ExtSize, &Sig,
                                   &TypeOff, &Next, &UnitType, &e);
    if (r != DW_DLV_OK) {
      if (e) dwarf_dealloc_error(w.Dbg, e);
      break;
    }
    if (Ordinal % Stride != Worker) continue;
    SLOT Result;
    Dwarf_Die u = nullptr;
    if (dwarf_siblingof_b(w.Dbg, nullptr, true, &u, &e) == DW_DLV_OK) {
      Dwarf_Off Off = 0;
      Result.Ok = dwarf_dieoffset(u, &Off, &e) == DW_DLV_OK;
      Result.DieOffset = Off;
      const int d = Result.Ok ? ELF_DecodeUnitLines(m_pFile, w.Dbg, u, &Result.Table, true) : -1;
      Result.Ok = Result.Ok && (d == 0 || d == 1) && !Result.Table.Failed;
      Result.HasTable = d == 0;
      // The unit's entries straight from its bytes where the scanner takes
      // them, else through libdwarf.
      Dwarf_Off Header = 0, Length = 0;
      if (m_Walk && Result.Ok &&
          !(dwarf_die_CU_offset_range(u, &Header, &Length, &e) == DW_DLV_OK &&
            ELF_ScanUnit(m_pFile, w.Dbg, u, Header, &Result.Walk))) {
        if (e) dwarf_dealloc_error(w.Dbg, e);
        e = nullptr;
        ELF_PreWalkUnit(m_pFile, w.Dbg, u, AddrSize, &Result.Walk);
      }
      dwarf_dealloc_die(u);
    }
    if (e) dwarf_dealloc_error(w.Dbg, e);
    Result.Done = true;
    bool Wake = false;
    {
      std::lock_guard<std::mutex> Lock(m_Mutex);
      m_Slots[Ordinal] = std::move(Result);
      Wake = m_Taking && Ordinal == m_Wanted;
    }
    if (Wake) m_SlotDone.notify_one();
  }
  Finish(Worker, Ordinal);
}

// Marks the worker's units from this position on as not decoded.
void CLineDecoders::Finish(U32 Worker, size_t From) {
  {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    for (size_t i = From; i < m_Slots.size(); ++i) {
      if (i % m_Workers.size() == Worker && !m_Slots[i].Done) m_Slots[i].Done = true;
    }
  }
  m_SlotDone.notify_one();
}

bool CLineDecoders::Take(U32 Ordinal, U64 UnitDieOffset, ELF_UNIT_LINE_TABLE* pOut) {
  if (Ordinal >= m_Slots.size() || m_Threads.empty()) return false;
  SLOT Result;
  {
    std::unique_lock<std::mutex> Lock(m_Mutex);
    SLOT& Slot = Await(Lock, Ordinal);
    Result.Ok = Slot.Ok;
    Result.HasTable = Slot.HasTable;
    Result.DieOffset = Slot.DieOffset;
    Result.Table = std::move(Slot.Table);
    Slot.Table = ELF_UNIT_LINE_TABLE{};
  }
  if (!Result.Ok || Result.DieOffset != UnitDieOffset || !Result.HasTable) return false;
  *pOut = std::move(Result.Table);
  return true;
}
