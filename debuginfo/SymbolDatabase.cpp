#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SourceFiles.h"

#include <atomic>
#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <cstring>
#include <exception>
#include <latch>
#include <system_error>
#include <thread>
#include <utility>

#include "base/LargePages.h"
#include "base/Log.h"
#include "base/MessageCatalog.h"
#include "base/NumberFormat.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/Functions.h"
#include "debuginfo/LazyIndexes.h"
#include "debuginfo/LineBlocks.h"
#include "debuginfo/LineDecoders.h"
#include "debuginfo/LineLocations.h"
#include "debuginfo/LineMap.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/ProgramImage.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SymbolLists.h"
#include "debuginfo/SymbolLookup.h"

namespace {

// Created during static initialisation, before main runs.
QRecursiveMutex g_SymbolLock;

ELFWRAP_STATE& _State() {
  static ELFWRAP_STATE s;
  return s;
}

char g_acProgramPath[2048];

// Counts the opens of program files: the reader's messages of one open are
// de-duplicated against each other, never against those of an earlier open
// (the load's messages arrive before the file is recorded, and a new file may
// be given the address of the one closed before it).
std::atomic<U64> g_OpenSerial{0};

// The reader's message callback: catalogue text where the code has one,
// de-duplicated per program file.
void _LogDeduplicated(const ELF_MSG_RECORD* r, void*) {
  if (!r) return;
  MSG_ENTRY e{};
  const char* sText = r->Text;
  U32 Flags = r->Flags;
  if (MSG_FromElfError(r->Code, r->Context, &e) == 0) {
    sText = e.acPrepared;
    Flags = e.Flags;
  }
  LOG_WriteDeduplicated(sText ? sText : "", Flags, g_OpenSerial.load());
}

}  // namespace

QRecursiveMutex& ELFWRAP_GetSymbolLock() { return g_SymbolLock; }
ELFWRAP_STATE& ELFWRAP_State() { return _State(); }

QString ELFWRAP_FormatStepTime(I64 Ns) {
  if (Ns < 0) Ns = 0;
  // Whole milliseconds and, after the colon, the thousandths of a millisecond.
  return QString::asprintf("%d:%03d ms", static_cast<int>(Ns / 1000000), static_cast<int>((Ns / 1000) % 1000));
}

const char* ELFWRAP_GetProgramPathBuffer() { return g_acProgramPath; }

namespace {

// The open's and the close's information lines go through Qt's debug stream into the
// log (standard output in debug mode, and the log file), not into the console window;
// the stream puts a blank between the text and the value.
void _LogTiming(const QString& sText, const QString& sValue) { qDebug().noquote() << sText << sValue; }

// Steps 6 to 11: the line map, the inline expansions, the functions list,
// the function interval tree, the file function mapping and the file address
// ranges. The line map shares no table with the functions' steps: it is
// built on a thread of its own meanwhile when the load may use more than
// one. Its first half, the locations of the addresses, is what the call lines
// of inlined code and the files of the functions need; the thread goes on with
// the addresses of the lines while they are worked out, and the call lines'
// addresses go in after both. Each step is logged, in order, with the time
// it was done by.
// IndexAhead: the top-level symbols' name index is built on a thread of
// its own once the functions list is known.
void _BuildLineMapAndFuncs(const QElapsedTimer& Clock, bool IndexAhead) {
  ELFWRAP_STATE& s = ELFWRAP_State();
  auto Now = [&Clock] { return static_cast<I64>(Clock.nsecsElapsed()); };
  const LINEMAP_INPUT LineInput = ELFWRAP_PrepareLineMap();
  // The ids of the raw path texts met: the line map has the ones of its records, and the
  // others are worked out again as they are asked for.
  std::unordered_map<std::string, U32>().swap(s.PathIdCache);
  I64 LineMapDone = 0;
  std::exception_ptr LocationsError, AddrsError;
  std::latch LocationsBuilt(1);
  auto BuildLineMap = [&] {
    LINEMAP_PAIRS Pairs;
    try {
      Pairs = ELFWRAP_BuildLineLocations(LineInput);
    } catch (...) {
      LocationsError = std::current_exception();
    }
    LocationsBuilt.count_down();
    if (!Pairs) return;
    try {
      ELFWRAP_BuildLineAddrs(LineInput, *Pairs);
    } catch (...) {
      AddrsError = std::current_exception();
    }
    // The line map holds what the open needed of the reader's line records: they go at
    // once (and are decoded again should a reader ask), while the functions' steps go on.
    Pairs.reset();
    ELF_DropLineRecords(s.ProgramFile);
    LineMapDone = Now();
  };
  // Joined however the steps below end: its work refers to this frame.
  std::jthread LineMapThread;
  if (ELF_GetLoadThreads() > 1) {
    LineMapThread = std::jthread(BuildLineMap);
  } else {
    BuildLineMap();
  }
  // Waits for the line map's thread and passes on what failed there.
  auto AwaitLineMap = [&] {
    if (LineMapThread.joinable()) LineMapThread.join();
    if (LocationsError) std::rethrow_exception(LocationsError);
    if (AddrsError) std::rethrow_exception(AddrsError);
  };
  I64 Done[5] = {};
  ELFWRAP_BuildInlineInstances();
  Done[0] = Now();
  ELFWRAP_BuildFuncList();
  Done[1] = Now();
  s.TopLevelSyms = s.GlobalVarList + s.FuncList + s.NamespaceList + s.CompUnitList;
  // The Functions window lists the functions by name: their order is worked out with the
  // index, from the names it reads.
  if (IndexAhead) {
    ELFWRAP_IndexByNameAhead(s.TopLevelSyms, s.SymsByName, true, &s.FuncNameOrder,
                             static_cast<size_t>(s.GlobalVarList.size()), static_cast<size_t>(s.FuncList.size()));
  }
  ELFWRAP_BuildFuncTree();
  Done[2] = Now();
  // The candidates and intervals of the functions list and tree are freed: their memory
  // goes back before the file function mapping and the line map's addresses grow.
  LARGE_ReleaseFreeHeap();
  LocationsBuilt.wait();
  if (LocationsError) AwaitLineMap();
  ELFWRAP_MapInlineCallLocations();
  ELFWRAP_BuildFileFuncs();
  Done[3] = Now();
  // And what the line map's first half freed meanwhile, before the file ranges are built.
  LARGE_ReleaseFreeHeap();
  ELFWRAP_BuildFileRanges();
  std::vector<CAddrRange>().swap(s.FuncListRanges);
  std::vector<ELFWRAP_STATE::FILE_FUNC>().swap(s.FileFuncEntries);
  Done[4] = Now();
  AwaitLineMap();
  ELFWRAP_MapInlineCallAddrs();
  Done[0] = std::max(Done[0], Now());
  I64 At = LineMapDone;
  _LogTiming(QStringLiteral("Initialized source line mapping information (%1 items): ").arg(s.MappedAddrs().size()),
             ELFWRAP_FormatStepTime(At));
  static const char* const kFuncSteps[] = {"Initialized function inline expansions: ", "Initialized functions list: ",
                                           "Initialized function interval tree: ", "Initialized file function mapping: ",
                                           "Initialized file address ranges: "};
  for (int i = 0; i < 5; ++i) {
    At = std::max(At, Done[i]);
    _LogTiming(QString::fromLatin1(kFuncSteps[i]), ELFWRAP_FormatStepTime(At));
  }
}

}  // namespace

int ELFWRAP_Open(const QString& sPath) {
  ELFWRAP_LOCK();
  ELFWRAP_Close();
  ELFWRAP_STATE& s = _State();
  ++g_OpenSerial;
  ELF_SetMessageCallback(_LogDeduplicated);
  const QByteArray Path = sPath.toUtf8();
  ELF_FILE* f = nullptr;
  PROGIMG_Get().PrepareProgramFile(sPath);
  // The reader's worker threads free their decoding buffers as they go,
  // and the steps free their intermediate tables: the heaps keep that
  // memory until the open ends, and hand it back once then.
  CHeldHeap Held;
  if (!ELF_IsLoading() && !ELF_IsClosing()) f = ELF_Open(Path.constData(), true);
  s.ProgramFile = f;
  if (!f) {
    PROGIMG_RestoreStandInState();
    return -1;
  }
  ELF_SetProgramFile(f);
  // The heaps are held while the open runs, but the reader's workers have freed their
  // decoding buffers and walks by now: that memory goes back at once rather than stand
  // beside the tables of the steps below, where the open's memory peaks. A few
  // hand-backs between the steps cost far less than handing back over and over.
  LARGE_ReleaseFreeHeap();
  const PROGIMG_PROVIDER& Img = PROGIMG_Get();
  if (Img.HasCoreDescription() && !Img.AcceptProgramFile(sPath)) {
    ELFWRAP_Close();
    return -1;
  }
  s.ProgramFilePath = sPath;
  s.ProgramSrcLang = ELF_IsFileReady(f) ? f->SrcLang : 0;

  QElapsedTimer Clock;
  Clock.start();
  auto Step = [&](const QString& sText) { _LogTiming(sText, ELFWRAP_FormatStepTime(Clock.nsecsElapsed())); };
  ELFWRAP_LoadSegments(sPath);
  Step(QStringLiteral("Initialized program data segments: "));
  // The ELF symbol list shares nothing with the source paths: it is built
  // meanwhile on a thread of its own when the load may use more than one.
  // Its index by address is needed only once the open ends: the thread goes
  // on with it while the steps below run, and the open waits for it last.
  std::exception_ptr ElfSymsError;
  std::latch ElfSymsListed(1);
  std::jthread ElfSyms;
  if (ELF_GetLoadThreads() > 1) {
    try {
      ElfSyms = std::jthread([&ElfSymsError, &ElfSymsListed] {
        std::vector<U64> Addrs;
        try {
          Addrs = ELFWRAP_ListElfSyms();
        } catch (...) {
          ElfSymsError = std::current_exception();
        }
        ElfSymsListed.count_down();
        if (ElfSymsError) return;
        try {
          ELFWRAP_IndexElfSymsByAddr(std::move(Addrs));
        } catch (...) {
          ElfSymsError = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      // Built here below.
    }
  }
  // Waits for the index by address and passes on what failed on its thread.
  auto AwaitElfSyms = [&] {
    if (ElfSyms.joinable()) ElfSyms.join();
    if (ElfSymsError) std::rethrow_exception(std::exchange(ElfSymsError, nullptr));
  };
  ELFWRAP_CollectLinePaths();
  Step(QStringLiteral("Initialized source file paths found in source line mapping information: "));
  ELFWRAP_CollectDwarfPaths();
  Step(QStringLiteral("Initialized source file paths found in DWARF debug information: "));
  if (ElfSyms.joinable()) {
    ElfSymsListed.wait();
    // A failure of the list is passed on now, one of the index at the end.
    if (ElfSymsError) AwaitElfSyms();
  } else {
    ELFWRAP_BuildElfSymList();
  }
  Step(QStringLiteral("Initialized ELF debug symbol list: "));
  // Every session looks names up: the name indexes are built on threads of
  // their own as soon as their lists are known, and the first lookup waits
  // for them.
  const bool IndexAhead = ELF_GetLoadThreads() > 1;
  if (IndexAhead) ELFWRAP_IndexByNameAhead(s.ElfSymList, s.ElfSymsByName, false);
  ELFWRAP_BuildDwarfLists();
  Step(QStringLiteral("Initialized DWARF debug symbol lists: "));
  _BuildLineMapAndFuncs(Clock, IndexAhead);
  ELFWRAP_BuildCfiRanges();
  Step(QStringLiteral("Initialized call frame information: "));
  AwaitElfSyms();
  _LogTiming(QStringLiteral("ELF-API wrapper initialized in"), ELFWRAP_FormatStepTime(Clock.nsecsElapsed()));
  _LogTiming(QStringLiteral("Function count: "), QString::number(s.FuncList.size()));
  _LogTiming(QStringLiteral("Global variable count: "), QString::number(s.GlobalVarList.size()));

  s.ProgramOpenFlag = true;
  s.MultiPieceWarned = false;
  return 0;
}

void ELFWRAP_Close() {
  ELFWRAP_LOCK();
  ELFWRAP_AwaitNameIndexes();
  ELFWRAP_STATE& s = _State();
  const qint64 t0 = QDateTime::currentMSecsSinceEpoch();
  ELF_FILE* f = s.ProgramFile;
  if (f && !ELF_IsLoading() && !ELF_IsClosing() && ELF_IsInTable(f) && ELF_IsFileReady(f)) {
    ELF_Close(f);
  }
  const qint64 t1 = QDateTime::currentMSecsSinceEpoch();
  const bool HadFile = f != nullptr;
  if (HadFile) PROGIMG_RestoreStandInState();
  s = ELFWRAP_STATE{};
  ELFWRAP_ClearLineBlockCaches();
  ELFWRAP_ClearSrcFileCaches(false);
  const qint64 t2 = QDateTime::currentMSecsSinceEpoch();
  _LogTiming(QStringLiteral("ELF_Close() after ms: "), TEXT_FormatInt64(t1 - t0, true));
  _LogTiming(QStringLiteral("ELF-API Wrapper deinitialized after ms: "), TEXT_FormatInt64(t2 - t0, true));
}

bool ELFWRAP_IsProgramOpen() {
  ELFWRAP_LOCK();
  return _State().ProgramOpenFlag;
}

QString ELFWRAP_GetProgramFilePath() {
  ELFWRAP_LOCK();
  return _State().ProgramFilePath;
}

int ELFWRAP_GetDataEncoding() {
  ELFWRAP_LOCK();
  ELF_FILE* f = _State().ProgramFile;
  if (!f || !ELF_IsInTable(f)) return 2;
  return ELF_GetDataEncoding(f);
}

void ELFWRAP_ClearCaches() {
  ELFWRAP_LOCK();
  ELFWRAP_ClearLineBlockCaches();
  ELFWRAP_ClearSrcFileCaches(true);
}

QList<CSrcLoc> ELFWRAP_GetAddrSrcLocsNear(U64 a) {
  ELFWRAP_STATE& s = _State();
  if (s.SeqEndAddrs.count(a)) return {};  // past the code of the sequence that ends here
  if (s.AddrSrcLocs.Contains(a)) return ELFWRAP_GetAddrSrcLocs(a);
  if (a == ~0ull) return {};
  // The address belongs to the line of the mapped address below it as long
  // as that address's sequence has not ended on the way: the line tables
  // cover the code up to each sequence's end, whatever functions lie there.
  const U64 Prev = ELFWRAP_GetPrevMappedAddr(a);
  if (Prev == ~0ull || s.SeqEndAddrs.count(Prev)) return {};
  QList<CSrcLoc> l = s.AddrSrcLocs.Values(Prev);
  if (l.size() > 1) std::sort(l.begin(), l.end());
  return l;
}
