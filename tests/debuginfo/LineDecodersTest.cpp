// Line tables decoded and entries walked on worker threads: opening a
// program with one line decoder and with several builds the very same
// tables, the reader's and the symbol database's.

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ReaderTestSupport.h"
#include "SymDbTestSupport.h"
#include "debuginfo/CallFrameInfo.h"
#include "debuginfo/DieAccess.h"
#include "debuginfo/DieWalk.h"
#include "debuginfo/Functions.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/ElfSymbols.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/DataLocations.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/LazyIndexes.h"
#include "debuginfo/LineDecoders.h"
#include "debuginfo/LineLocations.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SymbolLists.h"
#include "support/TestSupport.h"

namespace {

QString Sorted(QStringList l) {
  l.sort();
  return l.join(' ');
}

QString Loc(const CSrcLoc& l) { return QStringLiteral("%1:%2:%3:%4").arg(l.File).arg(l.Line).arg(l.Column).arg(l.Fourth); }

QString Handles(const ELF_SYM_LIST& l) {
  QStringList Out;
  for (ELF_SYM_HANDLE h : l) Out << QString::number(h, 16);
  return Out.join(',');
}

QString Piece(const ELF_SYM_LOC& l) {
  if (l.NumPieces == 0) return QStringLiteral("-");
  const ELF_SYM_LOC_PIECE& p = l.Pieces[0];
  return QStringLiteral("%1/%2/%3/%4").arg(l.NumPieces).arg(p.Kind).arg(p.Reg).arg(p.Offset);
}

// The list numbers of an entry: locals, members and base classes.
QString Lists(const ELF_FILE& f, const ELF_DIE_INFO& i) {
  const ELF_DIE_LIST_SET Set = i.Extras ? f.DieExtras[i.Extras - 1].Lists : ELF_DIE_LIST_SET{};
  return QStringLiteral("%1/%2/%3").arg(Set[DIE_LIST_LOCALS]).arg(Set[DIE_LIST_MEMBERS]).arg(Set[DIE_LIST_BASES]);
}

// Every table of the reader's line list and of the symbol database, as text.
QString DumpTables() {
  ELFWRAP_LOCK();
  const ELFWRAP_STATE& s = ELFWRAP_State();
  QString Text;
  QTextStream o(&Text);
  const ELF_FILE* f = s.ProgramFile;
  if (!f) return Text;
  // The answers of the name indexes (built while the open ends when it
  // may use several threads), asked first: reading the names caches entries.
  QStringList Names;
  for (const ELF_SYM_LIST* l : {&s.TopLevelSyms, &s.ElfSymList}) {
    for (ELF_SYM_HANDLE h : *l) {
      const QString Name = QString::fromUtf8(ELF_GetSymName(h));
      Names << Name << ELFWRAP_GetFileNameOf(Name);
    }
  }
  Names.removeDuplicates();
  Names.sort();
  QString ByName = QStringLiteral("\nby name");
  for (const QString& Name : Names) {
    QTextStream(&ByName) << ' ' << Name << '=' << Handles(ELFWRAP_FindSymsByNameHash(Name)) << ';'
      << Handles(ELFWRAP_FindElfSymsByName(Name));
  }
  o << "lines";
  for (U32 i = 0; i < f->Lines.size(); ++i) {
    const ELF_LINE_ENTRY& e = f->Lines[i];
    const ELF_LINE_POS Pos = ELF_GetLinePos(e, f->LineWide);
    o << ' ' << ELF_GetLineAddress(*f, i) << '/' << ELF_GetLineUnit(*f, i) << '/' << Pos.LineNo << '/' << Pos.Column
      << '/' << QString::fromStdString(f->LinePaths.at(ELF_GetLinePathIndex(*f, i))) << '/' << ELF_IsLineEnd(e)
      << ELF_IsLineStmt(e);
  }
  o << "\nreader lists";
  for (const std::vector<U64>* l : {&f->CompUnits, &f->CompUnitOffsets, &f->TypeUnitOffsets, &f->Funcs, &f->Inlines,
                                    &f->GlobalVars, &f->Types, &f->Namespaces, &f->NamespaceExts}) {
    o << " |";
    for (U64 k : *l) o << ' ' << k;
  }
  o << "\nfunction facts";
  for (const ELF_FUNC_FACTS& k : f->FuncFacts) {
    o << ' ' << k.Key << '=' << k.Flags << '/' << k.Low << '+' << k.Size << '/' << k.DeclFile << ':' << k.DeclLine << ':'
      << k.DeclColumn;
  }
  for (U64 a : f->FuncRangePairs) o << ' ' << a;
  o << "\nentry lists";
  for (const ELF_DIE_LIST_RUN& r : f->DieListRuns) {
    o << " |";
    for (U32 k = r.First; k < r.First + r.Count; ++k) o << ' ' << f->DieListKeys[k];
  }
  // The facts of every entry met, in offset order.
  std::vector<std::pair<U64, const ELF_DIE_INFO*>> Infos;
  f->DieInfos.ForEach([&](U64 Offset, const ELF_DIE_INFO* i) { Infos.emplace_back(Offset, i); });
  std::sort(Infos.begin(), Infos.end());
  o << "\nentries " << f->NumCachedDies << ' ' << f->NumMembers << ' ' << f->NumLocals;
  for (const auto& [Offset, i] : Infos) {
    // Kept by the cache, loaded at once or on first use.
    const U64 Key = Offset < f->DebugInfoSize ? ELF_MakeDieKey(Offset, true) : ELF_MakeDieKey(Offset - f->DebugInfoSize, false);
    o << ' ' << Offset << '=' << i->Tag << '/' << i->ParentOffset << '/' << ELF_GetDieSpecTarget(f, i) << '/' << ELF_GetDieDefinition(f, i) << '/'
      << Lists(*f, *i) << '/' << ELF_IsDieKept(f, Key) << '/' << int(i->Visited);
  }
  o << "\nmacros " << f->Macros.size() << " frames " << f->Frames.Cies.size() << '/' << f->Frames.Fdes.size()
    << " return register " << f->ReturnAddrReg << " factor " << f->CfaOffsetFactor;
  // The frame rules at the start and in the middle of each frame entry's code.
  for (const ELF_FRAME_FDE& Fde : f->Frames.Fdes) {
    for (U64 Pc : {Fde.Start, Fde.Start + Fde.Length / 2}) {
      ELF_SYM_LOC Rules[16];
      const U32 n = ELF_GetCfiRegRules(s.ProgramFile, Pc, 16, Rules);
      o << ' ' << Pc << ':' << Piece(ELF_GetCfaRule(s.ProgramFile, Pc));
      for (U32 r = 0; r < n; ++r) o << ',' << Piece(Rules[r]);
    }
  }
  o << "\nunit versions";
  for (const ELF_UNIT_LINES& u : f->UnitLines) o << ' ' << u.Version;
  std::vector<std::pair<U64, U16>> Versions(f->UnitLineVersions.begin(), f->UnitLineVersions.end());
  std::sort(Versions.begin(), Versions.end());
  for (const auto& v : Versions) o << ' ' << v.first << '=' << v.second;
  o << "\nfiles";
  for (U32 Id : s.SrcFileOrder) o << ' ' << Id << '=' << s.SrcFilePaths.at(Id) << '|' << s.SrcFileNames.at(Id);
  // The reader's symbol records (sizes completed) and its function and file indexes.
  o << "\nelf records";
  for (U32 i = 0; i < f->NumSyms; ++i) o << ' ' << f->Syms[i].st_value << '+' << f->Syms[i].st_size;
  o << " functions";
  for (U32 i = 0; i < f->NumFuncSyms; ++i) o << ' ' << f->FuncSyms[i];
  o << " files";
  for (U32 i = 0; i < f->NumFileSyms; ++i) o << ' ' << f->FileSyms[i];
  o << "\nelf symbols " << Handles(s.ElfSymList) << " low " << s.ElfFuncLowAddr;
  for (U64 a : s.ElfSymAddrs) o << ' ' << a << '=' << Handles(s.ElfSymsAt(a));
  o << "\nlists " << Handles(s.GlobalVarList) << ';' << Handles(s.NamespaceList) << ';' << Handles(s.CompUnitList)
    << ';' << Handles(s.TypeList) << ';' << Handles(s.InlineList) << ';' << Handles(s.DwarfFuncList);
  o << "\nline map";
  for (U64 a : s.MappedAddrs()) {
    o << ' ' << a << '=';
    for (const CSrcLoc& l : s.AddrSrcLocs.Values(a)) o << Loc(l) << ',';
  }
  QStringList Lines, NonStmt, Stmt, NonStmtLine, SeqEnd, FileBounds;
  s.SrcLocAddrs.ForEach([&](U64 Key, U64 a) { Lines << QStringLiteral("%1=%2").arg(Key).arg(a); });
  for (U64 a : s.NonStmtAddrs) NonStmt << QString::number(a);
  for (const auto& kv : s.StmtSrcLocs) Stmt << QString::number(kv.first) + '=' + Loc(kv.second);
  for (const auto& kv : s.NonStmtLineAddrs) NonStmtLine << QStringLiteral("%1=%2").arg(kv.first).arg(kv.second);
  for (U64 a : s.SeqEndAddrs) SeqEnd << QString::number(a);
  for (const auto& kv : s.FileLowAddr) FileBounds << QStringLiteral("%1<%2").arg(kv.first).arg(kv.second);
  for (const auto& kv : s.FileHighAddr) FileBounds << QStringLiteral("%1>%2").arg(kv.first).arg(kv.second);
  o << "\nline addresses " << Sorted(Lines) << "\nnon-statements " << Sorted(NonStmt) << ';'
    << Sorted(Stmt) << ';' << Sorted(NonStmtLine) << "\nsequence ends " << Sorted(SeqEnd)
    << "\nfile bounds " << Sorted(FileBounds);
  o << "\ninlines";
  for (ELF_SYM_HANDLE h : s.InlineOrigins) o << ' ' << h << '=' << Handles(s.InlineInstances.Values(h));
  o << "\nfunctions " << Handles(s.FuncList) << "\nintervals";
  FUNCTREE_ForEach(s.FuncIntervalTree.get(),
                   [&](const FUNC_INTERVAL& i) { o << ' ' << i.Start << '-' << i.End << '=' << i.Handle; });
  o << "\nfile functions";
  for (U32 Id : s.SrcFileOrder) o << ' ' << Id << '=' << Handles(s.FileFuncs.Values(Id));
  QStringList Ranges;
  for (const auto& kv : s.FileAddrRange) Ranges << QStringLiteral("%1=%2+%3").arg(kv.first).arg(kv.second.Start).arg(kv.second.Size);
  for (const auto& kv : s.FileAddrRanges) {
    QString r = QString::number(kv.first) + ':';
    for (const CAddrRange& a : kv.second) r += QStringLiteral("%1+%2,").arg(a.Start).arg(a.Size);
    Ranges << r;
  }
  o << "\nfile ranges " << Sorted(Ranges) << "\ntop level " << Handles(s.TopLevelSyms);
  o << ByName;
  // The reader's own name index, and the members of every type as their
  // first use finds them.
  std::vector<std::pair<U64, U64>> Named;
  for (const HASH_BUCKET& b : f->NameIndex->Buckets) {
    for (const HASH_ENTRY& e : b.Entries) Named.emplace_back(e.Key, e.Value);
  }
  std::sort(Named.begin(), Named.end());
  o << "\nreader name index";
  for (const auto& [Key, Value] : Named) o << ' ' << Key << '=' << Value;
  o << "\nmembers";
  for (U64 Type : f->Types) {
    Dwarf_Die d = ELF_GetCachedDie(f, Type);
    const U32 n = d ? ELF_GetNumMembers(s.ProgramFile, d) : 0;
    o << ' ' << Type << ':';
    for (U32 i = 0; i < n; ++i) {
      const ELF_SYM_HANDLE m = ELF_GetRelatedSym(ELF_NavMember, ELF_GetDieHandle(f, d), i);
      const char* Name = ELF_GetSymName(m);
      o << QString::number(m, 16) << '=' << (Name ? Name : "?") << '/' << ELF_GetSymTag(m) << '/'
        << ELF_GetSymSize(m) << ',';
    }
  }
  return Text;
}

QStringList Programs() {
  QStringList Out;
  for (const QFileInfo& f :
       QDir(TestSupport::ProgramsDir() + QStringLiteral("/user")).entryInfoList({"*.elf"}, QDir::Files, QDir::Name)) {
    Out << f.absoluteFilePath();
  }
  Out << TestSupport::ProgramPath("dwarfinfo", "cm3", "O2", 4) << TestSupport::ProgramPath("callstack", "rv32", "O0", 5);
  // C++ scopes, and type units in .debug_types and inside .debug_info.
  for (const char* Name : {"scopes-cm3-O0-dwarf5.elf", "dwarfinfo-cm3-O0-types-dwarf4.elf",
                           "dwarfinfo-cm3-O0-types-dwarf5.elf"}) {
    Out << TestSupport::ProgramsDir() + QStringLiteral("/") + QString::fromLatin1(Name);
  }
  return Out;
}

using FuncLocals = std::vector<std::vector<ELF_SYM_HANDLE>>;

// The functions and inlined instances of the open program.
ELF_SYM_LIST LocalOwners() {
  ELF_SYM_LIST Out;
  ELF_FILE* f = ELFWRAP_State().ProgramFile;
  for (U32 i = 0; i < ELF_GetNumDwarfFuncs(f); ++i) Out << ELF_GetDwarfFuncSym(f, i);
  for (U32 i = 0; i < ELF_GetNumInlineFuncs(f); ++i) Out << ELF_GetInlineFuncSym(f, i);
  return Out;
}

// The locals of every function of the open program, asked through the
// reader's handles the way the Locals window's list asks them, from the last
// function to the first when Backwards.
FuncLocals AskLocals(const ELF_SYM_LIST& Funcs, bool Backwards) {
  FuncLocals Out(Funcs.size());
  for (qsizetype k = 0; k < Funcs.size(); ++k) {
    const qsizetype i = Backwards ? Funcs.size() - 1 - k : k;
    const U32 n = ELF_GetNumLocalSyms(Funcs[i]);
    for (U32 j = 0; j < n; ++j) Out[i].push_back(ELF_GetRelatedSym(ELF_NavLocal, Funcs[i], j));
  }
  return Out;
}

// The answers about those locals: name, tag and location at the function's start.
QString LocalsText(const ELF_SYM_LIST& Funcs, const FuncLocals& Locals) {
  QString Text;
  QTextStream o(&Text);
  for (qsizetype i = 0; i < Funcs.size(); ++i) {
    U64 Range[2] = {0, 0};
    ELF_GetSymRanges(Funcs[i], 1, Range);
    o << '\n' << ELF_GetSymName(Funcs[i]) << ':';
    for (ELF_SYM_HANDLE h : Locals.at(i)) {
      const char* Name = ELF_GetSymName(h);
      o << ' ' << QString::number(h, 16) << '=' << (Name ? Name : "?") << '/' << ELF_GetSymTag(h) << '/'
        << Piece(ELF_GetSymDataLoc(h, Range[0]));
    }
  }
  return Text;
}

// Locals kept by the cache and not loaded yet.
U32 LocalsNotLoaded() {
  U32 n = 0;
  ELF_FILE* f = ELFWRAP_State().ProgramFile;
  f->DieInfos.ForEach([&](U64, const ELF_DIE_INFO* i) { n += i->LoadOnUse && !i->DieIndex; });
  return n;
}

}  // namespace

TEST(LineDecoders, OneDecoderAndSeveralBuildTheSameTables) {
  SymDbTest::LogCapture Log;
  for (const QString& Path : Programs()) {
    ELF_SetLineWorkers(1);
    ASSERT_EQ(ELFWRAP_Open(Path), 0) << Path.toStdString();
    const QString One = DumpTables();
    ELFWRAP_Close();
    for (U32 n : {2u, 3u, 8u}) {
      ELF_SetLineWorkers(n);
      ASSERT_EQ(ELFWRAP_Open(Path), 0) << Path.toStdString();
      const QString Many = DumpTables();
      ELFWRAP_Close();
      EXPECT_GT(One.size(), 1000);
      // The first difference, with a little of what comes before it.
      qsizetype At = 0;
      while (At < One.size() && At < Many.size() && One[At] == Many[At]) ++At;
      EXPECT_TRUE(One == Many) << Path.toStdString() << " with " << n << " decoders, from "
                               << One.mid(std::max<qsizetype>(0, At - 80), 200).toStdString() << "\nto "
                               << Many.mid(std::max<qsizetype>(0, At - 80), 200).toStdString();
    }
  }
  ELF_SetLineWorkers(0);
}

// The line map of programs with many units, and of the compilers' own
// programs, built from the line records in stretches of units is the one of
// a single pass: every table, the reader's and the symbol database's.
TEST(LineDecoders, LineMapInStretchesIsTheLineMapOfOnePass) {
  SymDbTest::LogCapture Log;
  QStringList Paths = Programs();
  const QString ManyUnits = TestSupport::ProgramsDir() + QStringLiteral("/gen-cm3-O0-dwarf5-100.elf");
  ASSERT_TRUE(QFileInfo::exists(ManyUnits));
  Paths << ManyUnits;
  for (const QString& Path : Paths) {
    ELFWRAP_SetLineLocationStretches(1);
    ASSERT_EQ(ELFWRAP_Open(Path), 0) << Path.toStdString();
    const QString One = DumpTables();
    ELFWRAP_Close();
    for (U32 n : {2u, 7u, 64u}) {
      ELFWRAP_SetLineLocationStretches(n);
      ASSERT_EQ(ELFWRAP_Open(Path), 0) << Path.toStdString();
      const U32 Stretches = ELFWRAP_GetLineLocationStretches();
      const QString Many = DumpTables();
      ELFWRAP_Close();
      qsizetype At = 0;
      while (At < One.size() && At < Many.size() && One[At] == Many[At]) ++At;
      EXPECT_TRUE(One == Many) << Path.toStdString() << " in " << n << " stretches, from "
                               << One.mid(std::max<qsizetype>(0, At - 80), 200).toStdString() << "\nto "
                               << Many.mid(std::max<qsizetype>(0, At - 80), 200).toStdString();
      // The generated units follow on: every stretch is joined.
      if (Path == ManyUnits) {
        EXPECT_EQ(Stretches, n) << n;
      }
    }
  }
  ELFWRAP_SetLineLocationStretches(0);
}

TEST(LineDecoders, EntriesKeepWholeAddressesAndTheirUnits) {
  // Units 0 and 2 with rows, unit 1 without: the upper halves of 64-bit
  // addresses and the units are kept by runs of entries.
  ELF_FILE f;
  const std::vector<std::vector<U64>> Units = {{0x1000, 0x1004, 0x100000000ull, 0x100000008ull, 0x2000},
                                                {},
                                                {0x3000, ~0ull, 0xFFFFFFFFull}};
  std::vector<std::pair<U64, U32>> Want;
  for (U32 u = 0; u < Units.size(); ++u) {
    ELF_UNIT_LINE_TABLE t;
    t.Paths = {"a.c"};
    for (const U64 a : Units[u]) {
      t.Entries.push_back(ELF_MakeLineEntry(static_cast<U32>(a), {7, 0}, false, true, &t.Wide));
      t.Addresses.push_back(a);
      Want.emplace_back(a, u);
    }
    ELF_AppendUnitLines(&f, t, u, 0x10 * u);
  }
  ASSERT_EQ(f.Lines.size(), Want.size());
  for (U32 i = 0; i < Want.size(); ++i) {
    EXPECT_EQ(ELF_GetLineAddress(f, i), Want[i].first) << i;
    EXPECT_EQ(ELF_GetLineUnit(f, i), Want[i].second) << i;
  }
}

TEST(LineDecoders, EntriesKeepLinesColumnsAndPathsThatDoNotFitBesideTheFlags) {
  // Lines and columns at and past what fits in an entry, and files that change
  // within a unit, over units that each count their paths and wide lines from 0.
  struct ROW {
    U32 Line, Column, Path;
    bool IsEnd, IsStmt;
  };
  const U32 LastLine = (1u << ELF_LINE_NO_BITS) - 1;
  const U32 LastColumn = (1u << ELF_LINE_COLUMN_BITS) - 1;
  const std::vector<std::pair<std::vector<std::string>, std::vector<ROW>>> Units = {
      {{"a.c", "b.h"},
       {{1, 0, 0, false, true},
        {LastLine, LastColumn, 1, false, false},
        {LastLine + 1, 0, 1, false, true},
        {5, LastColumn + 1, 0, false, true},
        {~0u, ~0u, 0, true, true}}},
      {{"empty.c"}, {}},
      {{"c.c", "d.h"}, {{0, 0, 1, false, true}, {3000000, 7, 1, false, false}, {8, 2, 0, true, true}}},
  };
  ELF_FILE f;
  std::vector<std::pair<ROW, std::string>> Want;
  for (U32 u = 0; u < Units.size(); ++u) {
    ELF_UNIT_LINE_TABLE t;
    t.Paths = Units[u].first;
    for (const ROW& r : Units[u].second) {
      t.PathRuns.Append(static_cast<U32>(t.Entries.size()), r.Path);
      t.Entries.push_back(ELF_MakeLineEntry(0x100 * u, {r.Line, r.Column}, r.IsEnd, r.IsStmt, &t.Wide));
      t.Addresses.push_back(0x100 * u);
      Want.emplace_back(r, Units[u].first[r.Path]);
    }
    ELF_AppendUnitLines(&f, t, u, 0x10 * u);
  }
  ASSERT_EQ(f.Lines.size(), Want.size());
  EXPECT_EQ(f.LineWide.size(), 4u);
  for (U32 i = 0; i < Want.size(); ++i) {
    const ROW& r = Want[i].first;
    const ELF_LINE_POS Pos = ELF_GetLinePos(f.Lines[i], f.LineWide);
    EXPECT_EQ(Pos.LineNo, r.Line) << i;
    EXPECT_EQ(Pos.Column, r.Column) << i;
    EXPECT_EQ(f.LinePaths.at(ELF_GetLinePathIndex(f, i)), Want[i].second) << i;
    EXPECT_EQ(ELF_IsLineEnd(f.Lines[i]), r.IsEnd) << i;
    EXPECT_EQ(ELF_IsLineStmt(f.Lines[i]), r.IsStmt) << i;
  }
}

// With the units walked ahead, the open keeps local variables without loading
// them; the first question about one loads it, from whichever thread asks.
// Threads asking at once, and a thread that waits for the open under the
// symbol lock, get the answers of an open that loaded every local at once.
TEST(LineDecoders, LocalsLoadedOnFirstUseAnswerAsLoadedAtOpen) {
  SymDbTest::LogCapture Log;
  U32 NotLoaded = 0;
  for (const QString& Path : Programs()) {
    ELF_SetLineWorkers(1);
    ASSERT_EQ(ELFWRAP_Open(Path), 0) << Path.toStdString();
    EXPECT_EQ(LocalsNotLoaded(), 0u);
    const ELF_SYM_LIST EagerFuncs = LocalOwners();
    const QString Eager = LocalsText(EagerFuncs, AskLocals(EagerFuncs, false));
    ELFWRAP_Close();

    ELF_SetLineWorkers(3);
    FuncLocals FromWaiter;
    ELF_SYM_LIST WaiterFuncs;
    // Asks under the lock as soon as a program is open: during the open it
    // waits for the lock.
    std::thread Waiter([&] {
      for (;;) {
        {
          ELFWRAP_LOCK();
          if (ELFWRAP_IsProgramOpen()) {
            WaiterFuncs = LocalOwners();
            FromWaiter = AskLocals(WaiterFuncs, true);
            return;
          }
        }
        std::this_thread::yield();
      }
    });
    ASSERT_EQ(ELFWRAP_Open(Path), 0) << Path.toStdString();
    const ELF_SYM_LIST Funcs = LocalOwners();
    NotLoaded += LocalsNotLoaded();
    FuncLocals Forward, Backward;
    std::thread A([&] { Forward = AskLocals(Funcs, false); });
    std::thread B([&] { Backward = AskLocals(Funcs, true); });
    A.join();
    B.join();
    Waiter.join();
    EXPECT_EQ(LocalsText(Funcs, Forward), Eager) << Path.toStdString();
    EXPECT_EQ(LocalsText(Funcs, Backward), Eager) << Path.toStdString();
    EXPECT_EQ(LocalsText(WaiterFuncs, FromWaiter), Eager) << Path.toStdString();
    ELFWRAP_Close();
  }
  // Some of the programs have locals that were left for first use.
  EXPECT_GT(NotLoaded, 0u);
  ELF_SetLineWorkers(0);
}

// A local whose entry cannot be read when it is first asked about (its bytes
// are spoilt after the open) is reported once, answers as no symbol, and the
// other locals still answer. The Locals window's list query answers the same
// and holds the symbol lock while it runs (its warning about the missing local
// is written while another thread cannot take the lock).
TEST(LineDecoders, LocalUnreadableOnFirstUseIsReportedAndAnswersNothing) {
  struct LockProbeLog : SymDbTest::LogCapture {
    void PostLogText(const QString& sText, LOG_COLORS Color) override {
      bool Free = false;
      std::thread Probe([&] {
        if ((Free = ELFWRAP_GetSymbolLock().tryLock())) ELFWRAP_GetSymbolLock().unlock();
      });
      Probe.join();
      if (Free) LockFreeTexts.append(sText);
      SymDbTest::LogCapture::PostLogText(sText, Color);
    }
    QStringList LockFreeTexts;
  } Log;
  ELF_SetLineWorkers(3);
  // The first program with a function of several locals, one of them kept
  // for first use.
  ELF_SYM_HANDLE Func = 0;
  U32 Spoilt = 0, Count = 0;
  for (const QString& Path : Programs()) {
    ASSERT_EQ(ELFWRAP_Open(Path), 0) << Path.toStdString();
    ELF_FILE* f = ELFWRAP_State().ProgramFile;
    for (ELF_SYM_HANDLE h : LocalOwners()) {
      const ELF_DIE_LIST l = ELF_GetDieList(f, h & 0x1FFFFFFFFFFFFull, DIE_LIST_LOCALS);
      for (U32 j = 0; l.Count > 1 && j < l.Count && !Func; ++j) {
        const ELF_DIE_INFO* i = f->DieInfos.Find(ELF_CombinedOffset(f, l.Keys[j]));
        if (i && i->LoadOnUse && !i->DieIndex) {
          Func = h;
          Spoilt = j;
          Count = l.Count;
          // An abbreviation code that the unit does not define.
          const I32 Sec = ELF_FindSectionByName(f, ".debug_info");
          ASSERT_GE(Sec, 0);
          U8* Bytes = const_cast<U8*>(ELF_GetSectionData(f, static_cast<U32>(Sec))) + (l.Keys[j] & ELF_DIE_OFFSET_MASK);
          for (U8 b : {0xFF, 0xFF, 0xFF, 0x0F}) *Bytes++ = b;
        }
      }
      if (Func) break;
    }
    if (Func) break;
    ELFWRAP_Close();
  }
  ASSERT_NE(Func, 0u) << "no local left for first use";
  ReaderTest::MessageCapture Reader;
  for (int Turn = 0; Turn < 2; ++Turn) {
    const FuncLocals Asked = AskLocals({Func}, false);
    ASSERT_EQ(Asked.at(0).size(), Count);
    for (U32 j = 0; j < Count; ++j) {
      if (j == Spoilt) {
        EXPECT_EQ(Asked[0][j], 0u);
      } else {
        EXPECT_NE(Asked[0][j], 0u);
        EXPECT_NE(ELF_GetSymName(Asked[0][j]), nullptr);
      }
    }
  }
  int Reports = 0;
  for (const ReaderTest::CapturedMsg& m : Reader.Messages()) {
    if (m.Code == ELF_ERR_COMP_UNIT) {
      ++Reports;
      ASSERT_EQ(m.Context.size(), 1u);
      EXPECT_NE(m.Context[0].find("cannot be read"), std::string::npos) << m.Context[0];
    }
  }
  EXPECT_EQ(Reports, 1);
  Log.Clear();
  const ELF_SYM_LIST Listed = ELFWRAP_GetLocalList(Func);
  ASSERT_EQ(Listed.size(), static_cast<qsizetype>(Count));
  EXPECT_EQ(Listed.at(Spoilt), 0u);
  EXPECT_TRUE(Log.Has(QStringLiteral("found 1 null pointers"))) << Log.Texts().join(u'\n').toStdString();
  EXPECT_TRUE(Log.LockFreeTexts.isEmpty()) << Log.LockFreeTexts.join(u'\n').toStdString();
  ELFWRAP_Close();
  ELF_SetLineWorkers(0);
}
