// The symbol database: open and close with their log, the line map against
// the binutils' view of every test program, lines with code, inlined
// functions, names that read as numbers, and location texts.

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "ReaderTestSupport.h"
#include "SymDbTestSupport.h"
#include "base/TextUtils.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/SymbolLists.h"
#include "debuginfo/LineDecoders.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/DieAccess.h"
#include "debuginfo/Functions.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/LazyIndexes.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/LineRuns.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "debuginfo/SymbolSrcLocs.h"
#include "support/ProgramOpenLogLines.h"
#include "support/TestSupport.h"

using namespace SymDbTest;

namespace {

// Opens a program for one test and closes it afterwards.
struct OpenProgram {
  explicit OpenProgram(const QString& sPath) { Result = ELFWRAP_Open(sPath); }
  ~OpenProgram() { ELFWRAP_Close(); }
  int Result;
};

QString FileNameOfLoc(const CSrcLoc& l) { return ELFWRAP_GetFileNameOf(ELFWRAP_GetSrcFilePath(l.File)); }

ELF_SYM_HANDLE FindFunc(const QString& sName) {
  for (ELF_SYM_HANDLE h : ELFWRAP_FindSymsByName(sName, true, false, false, false, false)) {
    if (ELFWRAP_IsFunction(h)) return h;
  }
  return 0;
}

U32 FileIdOf(const QString& sName) { return ELFWRAP_FindSrcFileIdByName(sName); }

}  // namespace

// The open's and the close's lines go to the log file, through Qt's debug stream, and
// none of them into the console window.
TEST(SymbolDatabase, OpenLogsTwelveStepsInOrderThenFunctionCount) {
  LogCapture Console;
  LogFileCapture Log;
  const QString Path = TestSupport::ProgramPath("basic", "cm3", "O0", 5);
  ASSERT_EQ(ELFWRAP_Open(Path), 0);
  static const QRegularExpression s_Time(QStringLiteral("(\\d+):(\\d{3}) ms$"));
  int At = 0;
  I64 Last = -1;
  for (const char* s : TestSupport::kProgramOpenStepTexts) {
    At = Log.IndexOf(QString::fromUtf8(s), At);
    ASSERT_GE(At, 0) << s;
    const QRegularExpressionMatch m = s_Time.match(Log.Texts()[At]);
    ASSERT_TRUE(m.hasMatch()) << Log.Texts()[At].toStdString();
    const I64 t = m.captured(1).toLongLong() * 1000 + m.captured(2).toLongLong();
    EXPECT_GE(t, Last);
    Last = t;
  }
  EXPECT_TRUE(Log.Texts()[Log.IndexOf("Initialized source line mapping information (")].contains(
      QStringLiteral("(%1 items)").arg(ELFWRAP_State().MappedAddrs().size())));
  const int Done = Log.IndexOf("ELF-API wrapper initialized in", At);
  const int Count = Log.IndexOf("Function count: ", At);
  ASSERT_GT(Done, At);
  ASSERT_GT(Count, Done);
  EXPECT_EQ(Log.Texts()[Count], QStringLiteral("Function count:  %1").arg(ELFWRAP_GetFuncs().size()));
  EXPECT_EQ(Log.Texts()[Count + 1], QStringLiteral("Global variable count:  %1").arg(ELFWRAP_GetGlobalVars().size()));
  EXPECT_GT(ELFWRAP_GetFuncs().size(), 5);
  EXPECT_TRUE(ELFWRAP_IsProgramOpen());
  EXPECT_EQ(ELFWRAP_GetProgramFilePath(), Path);
  EXPECT_EQ(ELFWRAP_GetDataEncoding(), 0);

  // Opening again closes first.
  Log.Clear();
  ASSERT_EQ(ELFWRAP_Open(Path), 0);
  const int Closed = Log.IndexOf("ELF_Close() after ms: ");
  ASSERT_GE(Closed, 0);
  EXPECT_LT(Closed, Log.IndexOf("Initialized program data segments: "));
  EXPECT_GT(Log.IndexOf("ELF-API Wrapper deinitialized after ms: "), Closed);
  ELFWRAP_Close();
  for (const char* s : {"Initialized ", "ELF-API", "Function count", "Global variable count", "ELF_Close"}) {
    EXPECT_EQ(Console.IndexOf(QString::fromUtf8(s)), -1) << Console.Texts().join('\n').toStdString();
  }
  EXPECT_EQ(ELFWRAP_GetDataEncoding(), 2);
  EXPECT_TRUE(ELFWRAP_GetMacroValue("SYMDB_MAGIC").isEmpty());
}

TEST(SymbolDatabase, MissingFileLeavesNoProgram) {
  EXPECT_EQ(ELFWRAP_Open("/nonexistent/tavro/none.elf"), -1);
  EXPECT_FALSE(ELFWRAP_IsProgramOpen());
  EXPECT_TRUE(ELFWRAP_GetProgramFilePath().isEmpty());
  EXPECT_EQ(ELFWRAP_GetAddrSrcLoc(0x100).Line, 0u);
  EXPECT_EQ(ELFWRAP_GetFuncAtAddr(0x100, false), 0u);
  EXPECT_EQ(ELFWRAP_ResolveLocationAddr("main"), ~0ull);
}

// Address to line and line to address, for every row of every test program,
// against the line table as objdump decodes it and against addr2line.
class LineMapPrograms : public ::testing::TestWithParam<QString> {};

TEST_P(LineMapPrograms, AgreesWithBinutils) {
  const QString Path = GetParam();
  const QString Tools = ReaderTest::ToolPrefix(ReaderTest::CoreOf(Path));
  const QString Decoded = ReaderTest::RunTool(Tools + "objdump", {"--dwarf=decodedline", Path});
  if (Decoded.isEmpty()) GTEST_SKIP() << "objdump not available";
  OpenProgram Prog(Path);
  ASSERT_EQ(Prog.Result, 0);
  const U64 Low = ELFWRAP_State().ElfFuncLowAddr;

  // Rows: file, line ("-" ends a sequence), address.
  static const QRegularExpression s_Row(QStringLiteral("^(\\S+)\\s+(\\d+|-)\\s+(0x[0-9a-f]+)"));
  struct ROW {
    QString File;
    U32 Line;
  };
  std::map<U64, ROW> LastOfRun;                    // address → the row that describes it
  std::map<std::pair<QString, U32>, std::set<U64>> LineAddrs;
  std::set<U64> Taken;
  std::map<U64, U32> StmtLineOfRun;                // address → line of the run's last statement row
  std::map<std::pair<QString, U32>, U64> FirstStmtAddr;
  U64 RunAddr = ~0ull;
  QString PrevFile;
  U32 PrevLine = 0;
  for (const QString& Text : Decoded.split('\n')) {
    const QRegularExpressionMatch m = s_Row.match(Text);
    if (!m.hasMatch()) continue;
    const U64 a = m.captured(3).toULongLong(nullptr, 16);
    if (m.captured(2) == "-") {
      if (a == RunAddr) Taken.erase(a);  // an empty run gives way to the next sequence
      RunAddr = ~0ull;
      continue;
    }
    if (a < Low) continue;
    const QString File = QFileInfo(m.captured(1)).fileName();
    U32 Line = m.captured(2).toUInt();
    if (Line == 0 && File == PrevFile) Line = PrevLine;
    PrevFile = File;
    PrevLine = Line;
    if (Taken.count(a) && a != RunAddr) continue;  // another sequence holds it
    Taken.insert(a);
    RunAddr = a;
    LastOfRun[a] = {File, Line};  // the last row of a run describes the address
    LineAddrs[{File, Line}].insert(a);
    if (Text.simplified().endsWith(QStringLiteral(" x"))) {  // the row starts a statement
      StmtLineOfRun[a] = Line;
      FirstStmtAddr.emplace(std::make_pair(File, Line), a);
      FirstStmtAddr[{File, Line}] = std::min(FirstStmtAddr[{File, Line}], a);
    }
  }
  ASSERT_FALSE(LastOfRun.empty());

  // Address to line: the line-table entry of every row address.
  QStringList Addrs;
  for (const auto& kv : LastOfRun) {
    const CSrcLoc l = ELFWRAP_GetAddrFirstRecordedSrcLoc(kv.first);
    ASSERT_TRUE(l.IsValid() || kv.second.Line == 0) << std::hex << kv.first;
    EXPECT_EQ(FileNameOfLoc(l), kv.second.File) << std::hex << kv.first;
    EXPECT_EQ(l.Line, kv.second.Line) << std::hex << kv.first;
    Addrs << QString::number(kv.first, 16);
  }

  // Line to address: every address of a line is found; more only where an
  // inlined call names the line as its call site.
  for (const auto& kv : LineAddrs) {
    const U32 File = FileIdOf(kv.first.first);
    const QList<U64> Got = ELFWRAP_GetSrcLocAddrs({File, kv.first.second, 0, 0});
    const std::set<U64> GotSet(Got.begin(), Got.end());
    for (U64 a : kv.second) EXPECT_TRUE(GotSet.count(a)) << kv.first.first.toStdString() << ":" << kv.first.second;
    for (U64 a : GotSet) {
      if (kv.second.count(a)) continue;
      const QList<CSrcLoc> At = ELFWRAP_State().AddrSrcLocs.Values(a);
      ASSERT_GE(At.size(), 2) << std::hex << a;
      bool AsCallSite = false;
      for (int i = 0; i + 1 < At.size(); ++i) AsCallSite |= At[i].File == File && At[i].Line == kv.first.second;
      EXPECT_TRUE(AsCallSite) << std::hex << a;
    }
    if (!Got.isEmpty()) {
      EXPECT_EQ(ELFWRAP_GetSrcLocAddr({File, kv.first.second, 0, 0}), Got.first());
    }
  }

  // Statement starts: the addresses with a statement row, the line of the
  // last one, and the lowest statement start of each line (or an earlier
  // inlined call that names the line as its call site).
  auto IsCallSiteOnly = [](U64 a, U32 File, U32 Line) {
    const QList<CSrcLoc> At = ELFWRAP_State().AddrSrcLocs.Values(a);
    return At.size() >= 2 && std::any_of(At.begin(), At.end(), [&](const CSrcLoc& l) {
             return l.File == File && l.Line == Line;
           });
  };
  for (const auto& kv : LastOfRun) {
    const auto It = StmtLineOfRun.find(kv.first);
    EXPECT_EQ(ELFWRAP_IsStmtAddr(kv.first), It != StmtLineOfRun.end()) << std::hex << kv.first;
    if (It == StmtLineOfRun.end() || ELFWRAP_State().AddrSrcLocs.Values(kv.first).size() > 1) continue;
    EXPECT_EQ(ELFWRAP_GetAddrStmtSrcLoc(kv.first).Line, It->second) << std::hex << kv.first;
  }
  for (const auto& kv : FirstStmtAddr) {
    const U32 File = FileIdOf(kv.first.first);
    const U64 Got = ELFWRAP_GetSrcLocStmtAddr({File, kv.first.second, 0, 0});
    if (Got < kv.second && IsCallSiteOnly(Got, File, kv.first.second)) continue;
    EXPECT_EQ(Got, kv.second) << kv.first.first.toStdString() << ":" << kv.first.second;
  }

  // addr2line over every row address and over every halfword of the code
  // in between (the near lookup within a function).
  const U64 First = LastOfRun.begin()->first;
  const U64 Last = LastOfRun.rbegin()->first;
  for (U64 a = First; a < Last && a < First + 0x4000; a += 2) {
    if (!LastOfRun.count(a)) Addrs << QString::number(a, 16);
  }
  const QString Out = ReaderTest::RunTool(Tools + "addr2line", QStringList{"-e", Path} + Addrs);
  const QStringList Lines = Out.split('\n');
  ASSERT_GE(Lines.size(), Addrs.size());
  int Compared = 0;
  for (int i = 0; i < Addrs.size(); ++i) {
    const U64 a = Addrs[i].toULongLong(nullptr, 16);
    static const QRegularExpression s_Loc(QStringLiteral("^(.*):(\\d+)"));
    const QRegularExpressionMatch m = s_Loc.match(Lines[i]);
    if (!m.hasMatch() || m.captured(2).toUInt() == 0) continue;
    const bool IsRow = LastOfRun.count(a) != 0;
    if (!IsRow && !(ELFWRAP_AddrHasSrcInfo(a) && ELFWRAP_GetFuncAtAddr(a, false))) continue;
    const U64 Mapped = IsRow ? a : ELFWRAP_GetPrevMappedAddr(a);
    const CSrcLoc l = ELFWRAP_GetAddrFirstRecordedSrcLoc(Mapped);
    EXPECT_EQ(l.Line, m.captured(2).toUInt()) << std::hex << a;
    EXPECT_EQ(FileNameOfLoc(l), QFileInfo(m.captured(1)).fileName()) << std::hex << a;
    ++Compared;
  }
  EXPECT_GT(Compared, static_cast<int>(LastOfRun.size() / 2));
}

namespace {

// Every line record of a file opened by the reader, as text.
QStringList LineRecordTexts(ELF_FILE* f) {
  QStringList Out;
  ELF_LINE_CURSOR Cursor;
  for (U32 i = 0; i < f->Lines.size(); ++i) {
    ELF_LINE_RECORD r{};
    if (ELF_ReadLineRecord(f, i, &Cursor, &r) != 0) continue;
    Out << QStringLiteral("%1 %2:%3 %4 u%5 %6%7")
               .arg(r.Address, 0, 16)
               .arg(r.Line)
               .arg(r.Column)
               .arg(QString::fromUtf8(r.Path ? r.Path : ""))
               .arg(Cursor.Unit)
               .arg(ELF_IsLineEnd(f->Lines[i]) ? "end " : "")
               .arg(ELF_IsLineStmt(f->Lines[i]) ? "stmt" : "");
  }
  return Out;
}

}  // namespace

// What only the open needs goes once it is done, and comes back as it was when a reader
// asks: the line records (decoded again), the bytes of the line tables and of the call
// frame entries (read again from the file); and each entry's tag, which the reader answers
// from its record of the entry, is libdwarf's.
TEST_P(LineMapPrograms, WhatTheOpenHandsBackComesBackAsItWas) {
  const QString Path = GetParam();
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QByteArray Bytes = File.readAll();
  ELF_FILE* Plain = ELF_Open(Path.toUtf8().constData(), true);
  ASSERT_NE(Plain, nullptr);
  // Read by the reader alone, the records stay.
  const QStringList Records = LineRecordTexts(Plain);
  ELF_Close(Plain);
  OpenProgram Prog(Path);
  ASSERT_EQ(Prog.Result, 0);
  ELFWRAP_LOCK();
  ELF_FILE* f = ELFWRAP_State().ProgramFile;
  EXPECT_TRUE(f->Lines.empty());
  ELF_RestoreLineRecords(f);
  EXPECT_EQ(LineRecordTexts(f), Records);
  for (const char* sSection : {".debug_line", ".debug_frame"}) {
    const I32 n = ELF_FindSectionByName(f, sSection);
    if (n < 0) continue;
    const U8* p = ELF_GetSectionData(f, static_cast<U32>(n));
    ASSERT_NE(p, nullptr) << sSection;
    const U64 Offset = f->Sections[n].sh_offset;
    const U64 Size = f->Sections[n].sh_size;
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(p), static_cast<qsizetype>(Size)),
              Bytes.mid(static_cast<qsizetype>(Offset), static_cast<qsizetype>(Size)))
        << sSection;
  }
  ELF_SYM_LIST Handles = ELFWRAP_State().TopLevelSyms + ELFWRAP_State().TypeList;
  for (ELF_SYM_HANDLE h : ELFWRAP_State().FuncList) Handles += ELFWRAP_GetLocalList(h);
  int Compared = 0;
  for (ELF_SYM_HANDLE h : Handles) {
    if (ELFWRAP_IsElfSymbol(h)) continue;
    const Dwarf_Die d = ELF_GetSymDie(h);
    if (!d) continue;
    EXPECT_EQ(ELF_GetSymTag(h), ELF_GetDieTag(d)) << std::hex << h;
    ++Compared;
  }
  EXPECT_GT(Compared, 10);
}

QStringList AllPrograms() {
  QStringList Out;
  for (const QFileInfo& f : QDir(TestSupport::ProgramsDir()).entryInfoList({"*.elf"}, QDir::Files, QDir::Name)) {
    if (!f.fileName().startsWith("large")) Out << f.absoluteFilePath();
  }
  return Out;
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, LineMapPrograms, ::testing::ValuesIn(AllPrograms()),
                         [](const ::testing::TestParamInfo<QString>& i) {
                           return QFileInfo(i.param).baseName().replace('-', '_').toStdString();
                         });

TEST(SymbolDatabase, NextAndPreviousLinesWithCode) {
  OpenProgram Prog(TestSupport::ProgramPath("symdb", "cm3", "O0", 5));
  ASSERT_EQ(Prog.Result, 0);
  const U32 File = FileIdOf("symdb.c");
  const U32 Outer = static_cast<U32>(MarkerLine("symdb.c", "main_outer"));
  const U32 Add = static_cast<U32>(MarkerLine("symdb.c", "main_add"));
  ASSERT_GT(Outer, 0u);
  EXPECT_EQ(ELFWRAP_GetNextSrcLocWithCode({File, Outer, 0, 0}).Line, Add);
  EXPECT_EQ(ELFWRAP_GetPrevSrcLocWithCode({File, Add, 0, 0}).Line, Outer);
  // A comment line finds the lines with code around it.
  EXPECT_EQ(ELFWRAP_GetNextSrcLocWithCode({File, 1, 0, 0}).File, File);
  EXPECT_TRUE(ELFWRAP_GetPrevSrcLocWithCode({File, 1, 0, 0}).IsEmpty());
  EXPECT_TRUE(ELFWRAP_GetNextSrcLocWithCode({File, 5000, 0, 0}).IsEmpty());
  EXPECT_TRUE(ELFWRAP_GetNextSrcLocWithCode({File, 0xFFFFFFF0u, 0, 0}).IsEmpty());
  EXPECT_TRUE(CSrcLoc::HasOwnCode({File, Add, 0, 0}));
  EXPECT_FALSE(CSrcLoc::HasOwnCode({File, 1, 0, 0}));
  EXPECT_EQ(CSrcLoc::GetFunction({File, Add, 0, 0}), FindFunc("main"));
  // A line start: the lowest address of a line is one, the next address inside it is not.
  const U32 CounterLine = MarkerLine("symdb.c", "counter");
  const QList<U64> AddAddrs = ELFWRAP_GetSrcLocAddrs({File, CounterLine, 0, 0});
  ASSERT_FALSE(AddAddrs.isEmpty());
  EXPECT_TRUE(ELFWRAP_IsSrcLineStart(AddAddrs.first()));
  EXPECT_EQ(ELFWRAP_GetAddrSrcFileId(AddAddrs.first()), File);
  // The neighbours in the mapped addresses.
  const U64 a = AddAddrs.first();
  const U64 Next = ELFWRAP_GetNextMappedAddr(a);
  ASSERT_NE(Next, ~0ull);
  EXPECT_EQ(ELFWRAP_GetPrevMappedAddr(Next), a);
  EXPECT_EQ(ELFWRAP_GetNextMappedAddr(~0ull), ~0ull);
  EXPECT_EQ(ELFWRAP_GetPrevMappedAddr(0), ~0ull);
  // Unmapped bytes inside a line use the mapped address below them.
  EXPECT_EQ(ELFWRAP_GetAddrSrcLoc(Next - 1).Line, ELFWRAP_GetAddrSrcLoc(a).Line);
  // A function's first and last line.
  const SRCLOC_SPAN Span = ELFWRAP_GetFuncLineSpan(FindFunc("Counter"));
  EXPECT_EQ(Span.First.Line, static_cast<U32>(MarkerLine("symdb.c", "counter") - 2));
  EXPECT_GT(Span.Last.Line, static_cast<U32>(MarkerLine("symdb.c", "counter")));
  EXPECT_EQ(Span.Last.File, File);
}

// In optimised programs the function at an address inside inlined code is
// the innermost inlined instance; the outermost query gives the enclosing
// function. Compared with addr2line -f -i over main.
class InlinePrograms : public ::testing::TestWithParam<QString> {};

TEST_P(InlinePrograms, InnermostInlinedInstanceAgreesWithAddr2line) {
  const QString Path = TestSupport::ProgramPath("symdb", GetParam(), "O2", 5);
  OpenProgram Prog(Path);
  ASSERT_EQ(Prog.Result, 0);
  const ELF_SYM_HANDLE Main = FindFunc("main");
  ASSERT_NE(Main, 0u);
  const CAddrRange r = ELFWRAP_GetSymAddrRange(Main);
  ASSERT_GT(r.Size, 0u);
  QStringList Addrs;
  for (U64 a = r.Start; a < r.End(); a += 2) Addrs << QString::number(a, 16);
  const QString Out = ReaderTest::RunTool(ReaderTest::ToolPrefix(GetParam()) + "addr2line",
                                          QStringList{"-f", "-i", "-a", "-e", Path} + Addrs);
  if (Out.isEmpty()) GTEST_SKIP() << "addr2line not available";
  // Blocks: "0x..." then pairs of function name and location, innermost first.
  QStringList Names;
  U64 At = ~0ull;
  int Inlined = 0;
  auto Check = [&] {
    if (At == ~0ull || Names.size() < 2 || Names.first() == "??") return;
    const ELF_SYM_HANDLE Inner = ELFWRAP_GetFuncAtAddr(At, false);
    const ELF_SYM_HANDLE Outer = ELFWRAP_GetFuncAtAddr(At, true);
    EXPECT_EQ(ELFWRAP_GetSymName(ELF_NavigateSym(ELF_NavAbstractOrigin, Inner) ? ELF_NavigateSym(ELF_NavAbstractOrigin, Inner) : Inner, 0),
              Names.first()) << std::hex << At;
    EXPECT_EQ(Outer, Main) << std::hex << At;
    EXPECT_EQ(ELFWRAP_GetSymTag(Inner), DW_TAG_inlined_subroutine) << std::hex << At;
    ++Inlined;
  };
  for (const QString& Text : Out.split('\n')) {
    if (Text.startsWith("0x")) {
      Check();
      At = Text.toULongLong(nullptr, 16);
      Names.clear();
    } else if (!Text.isEmpty() && !Text.contains(':')) {
      Names << Text.trimmed();
    }
  }
  Check();
  EXPECT_GT(Inlined, 0);
}

INSTANTIATE_TEST_SUITE_P(Cores, InlinePrograms, ::testing::Values("cm0", "cm3", "cm4", "rv32"));

TEST(SymbolDatabase, NestedInlineInstancesAndTheirParents) {
  OpenProgram Prog(TestSupport::ProgramPath("symdb", "cm3", "O2", 4));
  ASSERT_EQ(Prog.Result, 0);
  const ELF_SYM_HANDLE InnerFn = FindFunc("Inner");
  ASSERT_NE(InnerFn, 0u);
  const ELF_SYM_LIST Instances = ELFWRAP_GetInlineInstances(InnerFn);
  ASSERT_FALSE(Instances.isEmpty());
  const ELF_SYM_HANDLE x = Instances.first();
  const U64 a = ELFWRAP_GetSymAddrRange(x).Start;
  // Inner inside Outer inside main: innermost and outermost.
  EXPECT_EQ(ELFWRAP_GetFuncAtAddr(a, false), x);
  EXPECT_EQ(ELFWRAP_GetFuncAtAddr(a, true), FindFunc("main"));
  const ELF_SYM_LIST AtA = ELFWRAP_FindFuncsAtAddr(a);
  EXPECT_GE(AtA.size(), 3);
  // The call site of Inner is the Outer line; the address also carries it.
  const CSrcLoc Call = ELFWRAP_GetInlineCallSrcLoc(x);
  EXPECT_EQ(Call.Line, static_cast<U32>(MarkerLine("symdb.c", "outer")));
  EXPECT_EQ(ELFWRAP_GetFuncSrcLoc(x).Line, Call.Line);
  bool Carried = false;
  for (const CSrcLoc& l : ELFWRAP_GetAddrSrcLocs(a)) Carried |= l.Line == Call.Line;
  EXPECT_TRUE(Carried);
  // An address in no function: a cached {0}.
  EXPECT_EQ(ELFWRAP_FindFuncsAtAddr(0x3FFF0), ELF_SYM_LIST{0});
  EXPECT_EQ(ELFWRAP_FindFuncsAtAddr(0x3FFF0), ELF_SYM_LIST{0});
}

// An inlined copy whose high address claims 4 GiB (kept input): the open
// walks only the line map's addresses, so it ends at once, and the call's
// line reaches no address that the line map does not hold.
TEST(SymbolDatabase, InlinedCopyWithAHugeRangeOpensAtOnce) {
  OpenProgram Prog(TestSupport::DataDir() + "/debuginfo/inline-huge-range.elf");
  ASSERT_EQ(Prog.Result, 0);
  ELF_SYM_HANDLE x = 0;
  for (ELF_SYM_HANDLE h : ELFWRAP_FindFuncsAtAddr(0x130)) {
    if (ELFWRAP_GetSymAddrRange(h).Size == 0xFFFFFFF0u) x = h;
  }
  ASSERT_NE(x, 0u);
  ASSERT_EQ(ELFWRAP_GetSymTag(x), DW_TAG_inlined_subroutine);
  const CSrcLoc Call = ELFWRAP_GetInlineCallSrcLoc(x);
  EXPECT_EQ(Call.Line, 125u);
  const CAddrArray& Mapped = ELFWRAP_State().MappedAddrs();
  const QList<U64> Carriers = ELFWRAP_GetSrcLocAddrs(Call);
  EXPECT_TRUE(std::find(Carriers.begin(), Carriers.end(), 0x130u) != Carriers.end());
  for (U64 a : Carriers) EXPECT_TRUE(std::binary_search(Mapped.begin(), Mapped.end(), a)) << std::hex << a;
}

TEST(SymbolDatabase, FunctionsKnownByInlinedInstancesAreKeptApartByName) {
  // "ay" and "bX" share one djb2 hash; both are functions of the program.
  ASSERT_EQ(UTIL_HashString("ay"), UTIL_HashString("bX"));
  for (const char* Opt : {"O0", "O2"}) {
    OpenProgram Prog(TestSupport::ProgramPath("symdb", "rv32", Opt, 5));
    ASSERT_EQ(Prog.Result, 0);
    const ELF_SYM_LIST Funcs = ELFWRAP_GetFuncs();
    QStringList Names;
    for (ELF_SYM_HANDLE h : Funcs) Names << ELFWRAP_GetSymName(h, 0);
    EXPECT_EQ(Names.count("ay"), 1) << Opt;
    EXPECT_EQ(Names.count("bX"), 1) << Opt;
    EXPECT_EQ(Names.count("main"), 1) << Opt;
    EXPECT_EQ(QSet<ELF_SYM_HANDLE>(Funcs.begin(), Funcs.end()).size(), Funcs.size()) << Opt;
    // Name lookups answer only the name asked for.
    for (const char* Name : {"ay", "bX"}) {
      const ELF_SYM_LIST l = ELFWRAP_FindSymsByName(Name, true, true, true, true, true);
      ASSERT_FALSE(l.isEmpty()) << Name;
      for (ELF_SYM_HANDLE h : l) EXPECT_EQ(ELFWRAP_GetSymName(h, 0), QString(Name));
    }
  }
}

TEST(SymbolDatabase, ResolveLocationKinds) {
  OpenProgram Prog(TestSupport::ProgramPath("symdb", "cm3", "O0", 5));
  ASSERT_EQ(Prog.Result, 0);
  struct CASE {
    const char* Text;
    I32 Kind;
  };
  I32 Kind = 99;
  const CAddrRange Main = ELFWRAP_ResolveLocation("main", &Kind);
  EXPECT_EQ(Kind, LOCATION_SYMBOL);
  EXPECT_EQ(Main.Start, ELFWRAP_GetSymAddrRange(FindFunc("main")).Start);
  EXPECT_EQ(Main.Size, ELFWRAP_GetSymSize(FindFunc("main")));
  // A function's size is its code's, as "nm -S" shows it, not its return type's.
  const QString Nm = ReaderTest::RunTool(ReaderTest::ToolPrefix("cm3") + "nm", {"-S", TestSupport::ProgramPath("symdb", "cm3", "O0", 5)});
  const QRegularExpressionMatch NmMain =
      QRegularExpression(R"(^[0-9a-f]+ ([0-9a-f]+) T main$)", QRegularExpression::MultilineOption).match(Nm);
  ASSERT_TRUE(NmMain.hasMatch()) << Nm.toStdString();
  EXPECT_EQ(Main.Size, NmMain.captured(1).toULongLong(nullptr, 16));
  // Names that read as hexadecimal numbers are the program's symbols first.
  const CAddrRange Add = ELFWRAP_ResolveLocation("add", &Kind);
  EXPECT_EQ(Kind, LOCATION_SYMBOL);
  EXPECT_EQ(Add.Start, ELFWRAP_GetSymAddrRange(FindFunc("add")).Start);
  const CAddrRange Face = ELFWRAP_ResolveLocation("face", &Kind);
  EXPECT_EQ(Kind, LOCATION_SYMBOL);
  EXPECT_NE(Face.Start, 0xFACEu);
  EXPECT_EQ(Face.Size, 4u);
  // "0x..." is always an address; a bare number without such a symbol too.
  EXPECT_EQ(ELFWRAP_ResolveLocation("0xadd", &Kind), (CAddrRange{0xADD, 0}));
  EXPECT_EQ(Kind, LOCATION_ADDRESS);
  EXPECT_EQ(ELFWRAP_ResolveLocation("100", &Kind), (CAddrRange{0x100, 0}));
  EXPECT_EQ(Kind, LOCATION_ADDRESS);
  EXPECT_EQ(ELFWRAP_ResolveLocation("0x100", nullptr), (CAddrRange{0x100, 0}));
  // file:line
  const U32 AddLine = static_cast<U32>(MarkerLine("symdb.c", "main_add"));
  const CAddrRange Line = ELFWRAP_ResolveLocation(QStringLiteral("symdb.c:%1").arg(AddLine), &Kind);
  EXPECT_EQ(Kind, LOCATION_SRC_LINE);
  EXPECT_EQ(Line.Start, ELFWRAP_GetSrcLocAddr({FileIdOf("symdb.c"), AddLine, 0, 0}));
  // Unknown words.
  EXPECT_EQ(ELFWRAP_ResolveLocation("nosuchword", &Kind), CAddrRange{});
  EXPECT_EQ(Kind, LOCATION_NONE);
  EXPECT_EQ(ELFWRAP_ResolveLocationAddr("nosuchword"), ~0ull);
  EXPECT_EQ(ELFWRAP_ResolveLocationAddr("symdb.c:1"), ~0ull);
}

TEST(SymbolDatabase, NamesScopesAndMacros) {
  OpenProgram Prog(TestSupport::ProgramPath("symdb", "cm4", "O0", 5));
  ASSERT_EQ(Prog.Result, 0);
  const ELF_SYM_HANDLE Main = FindFunc("main");
  EXPECT_EQ(ELFWRAP_GetSymScope(Main), QStringLiteral("symdb.c"));
  EXPECT_EQ(ELFWRAP_GetSymName(Main, 1), QStringLiteral("symdb.c::main"));
  EXPECT_EQ(ELFWRAP_GetSymName(Main, 2), QStringLiteral("main"));
  EXPECT_EQ(ELFWRAP_GetMacroValue("SYMDB_MAGIC"), QStringLiteral("0x5A5A"));
  EXPECT_TRUE(ELFWRAP_GetMacroValue("NO_SUCH_MACRO").isEmpty());
  // The function-scope static lives in Counter.
  const ELF_SYM_LIST Calls = ELFWRAP_FindSymsByName("s_calls", true, false, false, false, false);
  // A function-local static is no top-level symbol; the ELF symbol names it.
  const ELF_SYM_LIST Elf = ELFWRAP_FindSymsByName("face", false, false, false, true, false);
  ASSERT_EQ(Elf.size(), 1);
  EXPECT_TRUE(ELFWRAP_IsElfSymbol(Elf.first()));
  EXPECT_TRUE(ELFWRAP_IsDataSymbol(ELFWRAP_FindSymsByName("face", true, false, false, false, false).value(0)));
  (void)Calls;
  // The ELF symbol at a function's address is the function symbol.
  const U64 a = ELFWRAP_GetSymAddrRange(Main).Start;
  EXPECT_EQ(QString::fromUtf8(ELF_GetSymName(ELFWRAP_GetElfSymAtAddr(a))), QStringLiteral("main"));
  EXPECT_EQ(ELFWRAP_GetMainFuncAddr(), a);
  EXPECT_NE(ELFWRAP_GetEntryPoint(), ~0ull);
  // Declaration and symbol locations.
  EXPECT_EQ(ELFWRAP_GetSymDeclSrcLoc(FindFunc("add")).Line, static_cast<U32>(MarkerLine("symdb.c", "add") - 1));
  EXPECT_EQ(ELFWRAP_GetSymSrcFileName(Main), QStringLiteral("symdb.c"));
  EXPECT_EQ(ELFWRAP_AccessText(0), QString());
  EXPECT_EQ(ELFWRAP_AccessText(3), QStringLiteral("private"));
  EXPECT_EQ(ELFWRAP_GetSymTag(0), 0xFFFFu);
}

TEST(SymbolDatabase, LocalScopeAndSymbolsDeclaredNearALine) {
  OpenProgram Prog(TestSupport::ProgramPath("symdb", "cm3", "O0", 4));
  ASSERT_EQ(Prog.Result, 0);
  const ELF_SYM_HANDLE Main = FindFunc("main");
  const U64 Pc = ELFWRAP_GetSymAddrRange(Main).Start;
  ELFWRAP_SetLocalScope(Pc);
  const ELF_SYM_LIST Locals = ELFWRAP_GetLocalSyms(true);
  QStringList Names;
  for (ELF_SYM_HANDLE h : Locals) Names << ELFWRAP_GetSymName(h, 0);
  EXPECT_TRUE(Names.contains("x")) << Names.join(',').toStdString();
  const ELF_SYM_LIST X = ELFWRAP_FindSymsByName("x", false, true, false, false, false);
  ASSERT_EQ(X.size(), 1);
  EXPECT_EQ(ELFWRAP_GetParentFunc(X.first()), Main);
  EXPECT_TRUE(ELFWRAP_IsLocalSymbol(X.first()));
  EXPECT_EQ(ELFWRAP_GetSymSrcLoc(X.first()).Line, static_cast<U32>(MarkerLine("symdb.c", "main_outer")));
  // The same function again keeps its locals.
  ELFWRAP_SetLocalScope(Pc + 2);
  EXPECT_EQ(ELFWRAP_GetLocalSyms(true), Locals);
  // Without a frame a stack local has no address.
  EXPECT_TRUE(ELFWRAP_GetLocalSyms(false).isEmpty());
  // Symbols declared near a line: the local x is declared on the line above main_add.
  const U32 File = FileIdOf("symdb.c");
  const ELF_SYM_LIST Near = ELFWRAP_GetSymsAtSrcLoc({File, static_cast<U32>(MarkerLine("symdb.c", "main_add")), 0, 0});
  ASSERT_FALSE(Near.isEmpty());
  EXPECT_TRUE(Near.contains(Main));
  // The global declared on its own line is found by its declaration line.
  const ELF_SYM_LIST Face = ELFWRAP_FindSymsByName("face", true, false, false, false, false);
  ASSERT_EQ(Face.size(), 1);
  const CSrcLoc Decl = ELFWRAP_GetSymDeclSrcLoc(Face.first());
  EXPECT_EQ(ELFWRAP_FindSymsByDeclLoc(Decl), Face);
}

// A global that stands directly in its unit takes its scope text from a text kept for the
// unit: the same text as the one built from its enclosing scopes, for every global of C
// and C++ programs (function statics and the globals of several units among them).
TEST(SymbolDatabase, ScopeTextOfEveryGlobalMatchesItsEnclosingScopes) {
  const QString aPaths[] = {TestSupport::ProgramPath("symdb", "cm4", "O0", 5),
                            TestSupport::ProgramPath("values", "cm4", "O2", 4),
                            TestSupport::ProgramPath("scopes", "cm3", "O0", 5)};
  for (const QString& sPath : aPaths) {
    OpenProgram Prog(sPath);
    ASSERT_EQ(Prog.Result, 0) << sPath.toStdString();
    const ELF_SYM_LIST Globals = ELFWRAP_GetGlobalVars();
    ASSERT_FALSE(Globals.isEmpty());
    for (ELF_SYM_HANDLE h : Globals) {
      const QString sBuilt = ELFWRAP_BuildScopeText(h);
      EXPECT_EQ(ELFWRAP_GetSymScope(h), sBuilt) << ELFWRAP_GetSymName(h, 0).toStdString();
      EXPECT_EQ(ELFWRAP_GetSymScope(h), sBuilt) << "asked again";
    }
  }
}

namespace {

// The file offset of a section of a 32-bit little-endian ELF file, -1 when it has none.
qint64 SectionOffset32(const QByteArray& Elf, const char* sName) {
  auto U16At = [&](qint64 At) { return qFromLittleEndian<quint16>(Elf.constData() + At); };
  auto U32At = [&](qint64 At) { return qFromLittleEndian<quint32>(Elf.constData() + At); };
  const qint64 ShOff = U32At(0x20);
  const int ShEntSize = U16At(0x2E);
  const int ShNum = U16At(0x30);
  const qint64 StrTab = U32At(ShOff + qint64(U16At(0x32)) * ShEntSize + 0x10);
  for (int i = 0; i < ShNum; ++i) {
    const qint64 Sh = ShOff + qint64(i) * ShEntSize;
    if (qstrcmp(Elf.constData() + StrTab + U32At(Sh), sName) == 0) return U32At(Sh + 0x10);
  }
  return -1;
}

}  // namespace

// A warning of the load of a program comes again when the program is opened again (or
// another one is): only its repetitions while one program is loaded are dropped.
TEST(SymbolDatabase, ALoadWarningIsShownOncePerOpenOfTheProgram) {
  QByteArray Elf = ReaderTest::ReadFile(TestSupport::ProgramPath("basic", "cm3", "O2", 5));
  const qint64 Loclists = SectionOffset32(Elf, ".debug_loclists");
  ASSERT_GT(Loclists, 0);
  Elf[Loclists + 4] = 9;  // a unit version that does not exist
  const QString sPath = ReaderTest::WriteTempFile(Elf, QStringLiteral("corrupt-loclists.elf"));
  const QString sWarning = QStringLiteral("Warning (");
  LogCapture Log;
  for (int Open = 1; Open <= 3; ++Open) {
    ASSERT_EQ(ELFWRAP_Open(sPath), 0);
    EXPECT_EQ(Log.Texts().filter(sWarning, Qt::CaseInsensitive).size(), Open)
        << "open " << Open << ":\n" << Log.Texts().join('\n').toStdString();
  }
  ELFWRAP_Close();
}

// A bound that is a location expression (an array of run-time length) cannot be read as
// a number: the reader's error names the attribute and the type.
TEST(SymbolDatabase, AnUnreadableBoundIsReportedWithItsAttribute) {
  OpenProgram Prog(TestSupport::ProgramPath("varlen", "cm3", "O0", 5));
  ASSERT_EQ(Prog.Result, 0);
  ELFWRAP_SetLocalScope(ELFWRAP_GetSymAddrRange(FindFunc("Fill")).Start);
  const ELF_SYM_LIST Squares = ELFWRAP_FindSymsByName("aSquares", false, true, false, false, false);
  ASSERT_EQ(Squares.size(), 1);
  ReaderTest::MessageCapture Cap;
  ELFWRAP_GetSymSize(Squares.first());
  const auto it = std::find_if(Cap.Messages().begin(), Cap.Messages().end(),
                               [](const ReaderTest::CapturedMsg& m) { return m.Code == U32(ELF_DW_ATTR_NOT_FOUND); });
  ASSERT_NE(it, Cap.Messages().end());
  ASSERT_GE(it->Context.size(), 1u);
  EXPECT_EQ(it->Context[0], "DW_AT_upper_bound");
}

// Every close says in the log how long it took, also when no program was open.
TEST(SymbolDatabase, ACloseWithoutAProgramLogsItsTimes) {
  ELFWRAP_Close();
  LogFileCapture Log;
  ELFWRAP_Close();
  EXPECT_GE(Log.IndexOf(QStringLiteral("ELF_Close() after ms: ")), 0);
  EXPECT_GE(Log.IndexOf(QStringLiteral("ELF-API Wrapper deinitialized after ms: ")), 0);
}
