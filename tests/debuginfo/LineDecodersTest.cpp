// Line tables decoded and entries walked on worker threads: opening a
// program with one line decoder and with several builds the very same
// tables, the reader's and the symbol database's.

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "SymDbTestSupport.h"
#include "debuginfo/CallFrameInfo.h"
#include "debuginfo/LineDecoders.h"
#include "debuginfo/SymbolDatabase.h"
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

// Every table of the reader's line list and of the symbol database, as text.
QString DumpTables() {
  ELFWRAP_LOCK();
  const ELFWRAP_STATE& s = ELFWRAP_State();
  QString Text;
  QTextStream o(&Text);
  const ELF_FILE* f = s.ProgramFile;
  if (!f) return Text;
  o << "lines";
  for (U32 i = 0; i < f->Lines.size(); ++i) {
    const ELF_LINE_ENTRY& e = f->Lines[i];
    o << ' ' << ELF_GetLineAddress(*f, i) << '/' << ELF_GetLineUnit(*f, i) << '/' << e.LineNo << '/' << e.Column << '/'
      << QString::fromStdString(f->LinePaths.at(e.PathIndex)) << '/' << e.IsEnd << e.IsStmt;
  }
  o << "\nreader lists";
  for (const std::vector<U64>* l : {&f->CompUnits, &f->CompUnitOffsets, &f->TypeUnitOffsets, &f->Funcs, &f->Inlines,
                                    &f->GlobalVars, &f->Types, &f->Namespaces, &f->NamespaceExts}) {
    o << " |";
    for (U64 k : *l) o << ' ' << k;
  }
  o << "\nentry lists";
  for (const std::vector<U64>& l : f->DieLists) {
    o << " |";
    for (U64 k : l) o << ' ' << k;
  }
  // The facts of every entry met, in offset order.
  std::vector<std::pair<U64, const ELF_DIE_INFO*>> Infos;
  f->DieInfos.ForEach([&](U64 Offset, const ELF_DIE_INFO* i) { Infos.emplace_back(Offset, i); });
  std::sort(Infos.begin(), Infos.end());
  o << "\nentries " << f->NumCachedDies << ' ' << f->NumMembers << ' ' << f->NumLocals;
  for (const auto& [Offset, i] : Infos) {
    o << ' ' << Offset << '=' << i->Tag << '/' << i->ParentOffset << '/' << i->SpecTarget << '/' << i->Definition << '/'
      << i->Locals << '/' << i->Members << '/' << i->BaseClasses << '/' << (i->Die != nullptr) << '/' << int(i->Visited);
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
  o << "\nelf symbols " << Handles(s.ElfSymList) << " low " << s.ElfFuncLowAddr;
  for (U64 a : s.ElfSymAddrs) o << ' ' << a << '=' << Handles(s.ElfSymsByAddr.Values(a));
  o << "\nlists " << Handles(s.GlobalVarList) << ';' << Handles(s.NamespaceList) << ';' << Handles(s.CompUnitList)
    << ';' << Handles(s.TypeList) << ';' << Handles(s.InlineList) << ';' << Handles(s.DwarfFuncList);
  o << "\nline map";
  for (U64 a : s.MappedAddrs) {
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
  for (const FUNC_INTERVAL& i : s.FuncIntervals) o << ' ' << i.Start << '-' << i.End << '=' << i.Handle;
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
      t.Entries.push_back({static_cast<U32>(a), 7, 0, 0, 0, 1});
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
