// Programs built the way users build theirs (C and C++ with an assembler
// start-up file, the toolchain's C library, --gc-sections, flash at 0):
// the line and the function of every instruction address against addr2line
// and gdb,
// generated at test time.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "ReaderTestSupport.h"
#include "debuginfo/DieAccess.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/LineRuns.h"
#include "debuginfo/SourceFiles.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "support/TestSupport.h"

namespace {

QString UserProgramsDir() { return TestSupport::ProgramsDir() + QStringLiteral("/user"); }

// Runs a tool with the given lines on its standard input.
QString RunWithInput(const QString& Program, const QStringList& Args, const QByteArray& Input) {
  QProcess p;
  p.start(Program, Args);
  if (!p.waitForStarted(10000)) return QString();
  p.write(Input);
  p.closeWriteChannel();
  if (!p.waitForFinished(120000)) return QString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The instruction addresses of the program's code, as objdump disassembles it
// (data words in the code are left out).
std::vector<U64> InstructionAddrs(const QString& Path) {
  const QString Out = ReaderTest::RunTool(ReaderTest::ToolPrefix(ReaderTest::CoreOf(Path)) + "objdump",
                                          {"-d", "--no-show-raw-insn", Path});
  static const QRegularExpression s_Insn(QStringLiteral("^\\s*([0-9a-f]+):\\s+(\\S+)"));
  std::vector<U64> Addrs;
  for (const QString& Text : Out.split('\n')) {
    const QRegularExpressionMatch m = s_Insn.match(Text);
    if (m.hasMatch() && !m.captured(2).startsWith('.')) Addrs.push_back(m.captured(1).toULongLong(nullptr, 16));
  }
  return Addrs;
}

// What addr2line -f -i says of an address.
struct A2L {
  QString Func;       // innermost function, "??" when none
  QString OuterFunc;  // outermost function
  QString File;       // file-name part of the innermost location, "??" when none
  U32 Line;           // 0 when none
};

// A sized function symbol of the ELF symbol table.
struct ELF_FUNC {
  U64 Start;
  U64 Size;
  QString Name;
};

struct REFERENCE {
  std::map<U64, A2L> Lines;
  std::vector<ELF_FUNC> Funcs;  // by start
};

// addr2line -a -f -i for every address.
std::map<U64, A2L> Addr2Line(const QString& Path, const std::vector<U64>& Addrs) {
  QByteArray In;
  for (U64 a : Addrs) In += QByteArray::number(static_cast<qulonglong>(a), 16) + '\n';
  const QString Out =
      RunWithInput(ReaderTest::ToolPrefix(ReaderTest::CoreOf(Path)) + "addr2line", {"-a", "-f", "-i", "-e", Path}, In);
  static const QRegularExpression s_Loc(QStringLiteral("^(.*):(\\d+|\\?)"));
  std::map<U64, A2L> Result;
  A2L* pCur = nullptr;
  QString Func;
  for (const QString& Text : Out.split('\n')) {
    if (Text.startsWith("0x")) {
      pCur = &Result[Text.toULongLong(nullptr, 16)];
      pCur->Line = ~0u;
      Func.clear();
    } else if (pCur && Func.isEmpty()) {
      Func = Text.trimmed();
    } else if (pCur) {
      const QRegularExpressionMatch m = s_Loc.match(Text);
      if (pCur->Line == ~0u) {  // the first pair is the innermost
        pCur->Func = Func;
        pCur->File = m.hasMatch() ? QFileInfo(m.captured(1)).fileName() : QStringLiteral("??");
        pCur->Line = m.hasMatch() ? m.captured(2).toUInt() : 0;
      }
      pCur->OuterFunc = Func;
      Func.clear();
    }
  }
  return Result;
}

std::vector<ELF_FUNC> ElfFuncs(const QString& Path) {
  const QString Out =
      ReaderTest::RunTool(ReaderTest::ToolPrefix(ReaderTest::CoreOf(Path)) + "nm", {"-S", "-n", "--defined-only", Path});
  static const QRegularExpression s_Sym(QStringLiteral("^([0-9a-f]+) ([0-9a-f]+) [tTwW] (\\S+)$"));
  std::vector<ELF_FUNC> Out2;
  for (const QString& Text : Out.split('\n')) {
    const QRegularExpressionMatch m = s_Sym.match(Text);
    if (m.hasMatch()) {
      Out2.push_back({m.captured(1).toULongLong(nullptr, 16) & ~1ull, m.captured(2).toULongLong(nullptr, 16),
                      m.captured(3)});
    }
  }
  return Out2;
}

// The reference answers of a program, computed once per test run.
const REFERENCE& ReferenceOf(const QString& Path) {
  static std::map<QString, REFERENCE> s_Cache;
  auto It = s_Cache.find(Path);
  if (It != s_Cache.end()) return It->second;
  REFERENCE& r = s_Cache[Path];
  r.Lines = Addr2Line(Path, InstructionAddrs(Path));
  r.Funcs = ElfFuncs(Path);
  return r;
}

// Whether a function symbol called Name holds the address.
bool ElfFuncHolds(const REFERENCE& r, U64 a, const QString& Name) {
  for (const ELF_FUNC& f : r.Funcs) {
    if (f.Name == Name && a >= f.Start && a < f.Start + f.Size) return true;
  }
  return false;
}

// gdb's "info line *ADDR" for each address: file-name part and line, or
// {"??", 0} where gdb has no line.
std::map<U64, std::pair<QString, U32>> GdbLines(const QString& Path, const std::vector<U64>& Addrs) {
  QByteArray Script;
  for (U64 a : Addrs) Script += "info line *0x" + QByteArray::number(static_cast<qulonglong>(a), 16) + "\n";
  const QString ScriptPath = ReaderTest::WriteTempFile(Script, "gdb-lines.txt");
  const QString Out = ReaderTest::RunTool("gdb-multiarch", {"-batch", "-nx", "-x", ScriptPath, Path});
  static const QRegularExpression s_Line(QStringLiteral("^Line (\\d+) of \"([^\"]*)\""));
  std::map<U64, std::pair<QString, U32>> Result;
  size_t i = 0;
  for (const QString& Text : Out.split('\n')) {
    if (i >= Addrs.size()) break;
    const QRegularExpressionMatch m = s_Line.match(Text);
    if (m.hasMatch()) {
      Result[Addrs[i++]] = {QFileInfo(m.captured(2)).fileName(), m.captured(1).toUInt()};
    } else if (Text.startsWith("No line number information")) {
      Result[Addrs[i++]] = {QStringLiteral("??"), 0};
    }
  }
  return Result;
}

// gdb's innermost function at each address (an inlined copy's function where
// the address lies in one): its linkage name, else its qualified name.
std::map<U64, QString> GdbFunctions(const QString& Path, const std::vector<U64>& Addrs) {
  QByteArray Script = "python\nimport gdb\nfor a in [";
  for (U64 a : Addrs) Script += "0x" + QByteArray::number(static_cast<qulonglong>(a), 16) + ",";
  Script +=
      "]:\n"
      "    b = gdb.block_for_pc(a)\n"
      "    while b is not None and b.function is None: b = b.superblock\n"
      "    print('func %x %s' % (a, b.function.linkage_name if b is not None else 'none'))\n"
      "end\n";
  const QString ScriptPath = ReaderTest::WriteTempFile(Script, "gdb-funcs.txt");
  const QString Out = ReaderTest::RunTool("gdb-multiarch", {"-batch", "-nx", "-x", ScriptPath, Path});
  std::map<U64, QString> Result;
  for (const QString& Text : Out.split('\n')) {
    if (!Text.startsWith("func ")) continue;
    const QStringList Parts = Text.split(' ');
    if (Parts.size() >= 3) Result[Parts[1].toULongLong(nullptr, 16)] = Text.section(' ', 2);
  }
  return Result;
}

// Whether gdb's name of a function is Tavro's: the same linkage name, or a
// qualified name that ends in Tavro's name.
bool GdbNames(const QString& Gdb, const QString& Name) { return Gdb == Name || Gdb.endsWith("::" + Name); }

// The line that the program names for an address: the line-table row it
// belongs to (its own, or that of the mapped address below it).
CSrcLoc TableLineOf(U64 a) { return ELFWRAP_GetAddrSrcLoc(a); }

// The line a stop at the address shows: of the records of one address the
// last statement record.
CSrcLoc StopLineOf(U64 a) {
  const ELFWRAP_STATE& s = ELFWRAP_State();
  if (!ELFWRAP_AddrHasSrcInfo(a)) return CSrcLoc{};
  const U64 Mapped = s.AddrSrcLocs.Contains(a) ? a : ELFWRAP_GetPrevMappedAddr(a);
  const auto Stmt = s.StmtSrcLocs.find(Mapped);
  return Stmt != s.StmtSrcLocs.end() ? Stmt->second : TableLineOf(a);
}

QString FileNameOf(const CSrcLoc& l) {
  return l.IsValid() && l.Line ? ELFWRAP_GetFileNameOf(ELFWRAP_GetSrcFilePath(l.File)) : QStringLiteral("??");
}

// The linker's name of a function: the linkage name of its DWARF entry (or
// of the entry it specifies or was inlined from), else its name.
QString LinkName(ELF_SYM_HANDLE h) {
  if (!h) return QStringLiteral("??");
  if (ELFWRAP_IsElfSymbol(h)) return QString::fromUtf8(ELF_GetSymName(h));
  for (ELF_SYM_HANDLE d = h; d;) {
    const char* n = ELF_GetAttrString(ELF_GetHandleFile(d), ELF_GetSymDie(d), DW_AT_linkage_name);
    if (n && *n) return QString::fromUtf8(n);
    const ELF_SYM_HANDLE Next = ELF_NavigateSym(ELF_NavAbstractOrigin, d) ? ELF_NavigateSym(ELF_NavAbstractOrigin, d)
                                                                             : ELF_NavigateSym(ELF_NavSpecification, d);
    if (!Next) break;
    d = Next;
  }
  return ELFWRAP_GetSymName(h, 0);
}

// The source files of the programs themselves.
const QStringList s_OwnFiles = {"startup_cm.S", "inventory.cpp", "checksum.c", "syscalls_cm.c",
                                "startup_rv.S", "sensors.c",     "stdio_rv.c",     "filterapp.cpp",
                                "filters.cpp"};

// The names of the function symbols that start at an address (addr2line
// names a function by its symbol where the debug information gives no
// linkage name, and takes any of the names of one address).
QStringList SymbolNamesAt(const REFERENCE& r, U64 a) {
  QStringList Names;
  for (const ELF_FUNC& f : r.Funcs) {
    if (f.Start == a) Names << f.Name;
  }
  return Names;
}

class UserPrograms : public ::testing::TestWithParam<QString> {};

// Where addr2line and gdb disagree, gdb's answer holds: addr2line misses the
// first address of a sequence that follows another unit's sequence, and
// names no line in code that a unit's DW_AT_high_pc leaves out although its
// line table covers it; where an address has several records gdb shows the
// last statement record, as a stop does. At addresses of code without debug information
// (the compiler's crtbegin functions) both take the line of a function that
// the linker removed (its sequence starts at 0): the program has no line there.
void CheckLineOfEveryInstruction(const QString& Path) {
  const REFERENCE& Ref = ReferenceOf(Path);
  if (Ref.Lines.empty()) GTEST_SKIP() << "binutils not available";
  ASSERT_EQ(ELFWRAP_Open(Path), 0);
  std::vector<U64> Differ;
  int Removed = 0;
  for (const auto& kv : Ref.Lines) {
    const CSrcLoc l = TableLineOf(kv.first);
    const QString RefFile = kv.second.Line ? kv.second.File : QStringLiteral("??");
    if (l.Line == kv.second.Line && FileNameOf(l) == RefFile) continue;
    if (!l.Line && !ElfFuncHolds(Ref, kv.first, kv.second.OuterFunc)) {
      ++Removed;  // addr2line names a function that does not lie here
      continue;
    }
    Differ.push_back(kv.first);
  }
  const std::map<U64, std::pair<QString, U32>> Gdb = GdbLines(Path, Differ);
  int GdbHolds = 0;
  for (U64 a : Differ) {
    const CSrcLoc l = TableLineOf(a);
    const CSrcLoc Stop = StopLineOf(a);
    const auto It = Gdb.find(a);
    ASSERT_NE(It, Gdb.end()) << "gdb-multiarch gave no answer for " << std::hex << a;
    if ((l.Line == It->second.second && FileNameOf(l) == It->second.first) ||
        (Stop.Line == It->second.second && FileNameOf(Stop) == It->second.first)) {
      ++GdbHolds;
      continue;
    }
    const A2L& r = Ref.Lines.at(a);
    ADD_FAILURE() << std::hex << a << std::dec << ": " << FileNameOf(l).toStdString() << ":" << l.Line
                  << ", addr2line " << r.File.toStdString() << ":" << r.Line << " (" << r.Func.toStdString()
                  << "), gdb " << It->second.first.toStdString() << ":" << It->second.second;
  }
  ::testing::Test::RecordProperty("Addresses", static_cast<int>(Ref.Lines.size()));
  ::testing::Test::RecordProperty("GdbHolds", GdbHolds);
  ::testing::Test::RecordProperty("RemovedCode", Removed);
  ELFWRAP_Close();
}

// The innermost function at every instruction address, of the program's own
// code and of the libraries', by its linker name, against addr2line -f (which
// falls back to the symbol table where no unit describes the code), at -O0
// and -O2. Where addr2line and gdb disagree, gdb's answer holds: in the C++
// runtime addr2line names the outer function at addresses of inlined copies
// of static functions (read_uleb128 in __gxx_personality_v0) where gdb names
// the copy.
void CheckFunctionOfEveryInstruction(const QString& Path) {
  const REFERENCE& Ref = ReferenceOf(Path);
  if (Ref.Lines.empty()) GTEST_SKIP() << "binutils not available";
  ASSERT_EQ(ELFWRAP_Open(Path), 0);
  std::vector<U64> Differ;
  for (const auto& kv : Ref.Lines) {
    if (!ElfFuncHolds(Ref, kv.first, kv.second.OuterFunc) && !TableLineOf(kv.first).Line) continue;  // removed code
    const ELF_SYM_HANDLE h = ELFWRAP_GetFuncAtAddr(kv.first, false);
    const QString Name = LinkName(h);
    const QStringList Aliases = SymbolNamesAt(Ref, ELFWRAP_GetSymAddrRange(h).Start);
    if (Name == kv.second.Func || Aliases.contains(kv.second.Func)) continue;
    // addr2line takes the function of a unit whose DW_AT_high_pc reaches past
    // its code (an assembler unit's, after relaxation) and the assembler's
    // Thumb routines one byte late (their DW_AT_low_pc is the odd symbol
    // value): where the symbol table does not hold the address in
    // addr2line's function it decides, and holds it in Tavro's or in none.
    const bool TavroHeld =
        std::any_of(Aliases.begin(), Aliases.end(), [&](const QString& n) { return ElfFuncHolds(Ref, kv.first, n); });
    const bool NoneHeld = !h && std::none_of(Ref.Funcs.begin(), Ref.Funcs.end(), [&](const ELF_FUNC& f) {
      return kv.first >= f.Start && kv.first < f.Start + f.Size;
    });
    const bool TavroStarts = h && ELFWRAP_GetSymAddrRange(h).Start == kv.first;
    if (kv.second.Func == kv.second.OuterFunc && !ElfFuncHolds(Ref, kv.first, kv.second.Func) &&
        (TavroHeld || NoneHeld || TavroStarts)) {
      continue;
    }
    // At the first instruction of a routine that an earlier one's size
    // reaches over, the late start leaves addr2line the earlier routine.
    if (kv.second.Func == kv.second.OuterFunc && TavroHeld && TavroStarts) continue;
    Differ.push_back(kv.first);
  }
  const std::map<U64, QString> Gdb = Differ.empty() ? std::map<U64, QString>{} : GdbFunctions(Path, Differ);
  int Shown = 0;
  int GdbDiffers = 0;
  for (U64 a : Differ) {
    const ELF_SYM_HANDLE h = ELFWRAP_GetFuncAtAddr(a, false);
    const auto It = Gdb.find(a);
    ASSERT_NE(It, Gdb.end()) << "gdb-multiarch gave no answer for " << std::hex << a;
    if (GdbNames(It->second, LinkName(h))) continue;
    ++GdbDiffers;
    if (Shown++ < 40) {
      ADD_FAILURE() << std::hex << a << ": " << LinkName(h).toStdString() << " (" << ELFWRAP_GetSymName(h, 0).toStdString()
                    << "), addr2line " << Ref.Lines.at(a).Func.toStdString() << ", gdb " << It->second.toStdString();
    }
  }
  EXPECT_EQ(GdbDiffers, 0) << "of " << Ref.Lines.size();
  ::testing::Test::RecordProperty("AddrLineDiffers", static_cast<int>(Differ.size()));
  ELFWRAP_Close();
}

// gdb's "info line FILE:LINE" for every line of the program's own files:
// where gdb names the start of the line's code, the line's first statement
// address (or, without one, its first address) is that address.
// Programs on the C libraries' own start-up (newlib with rdimon, picolibc with
// semihosting): little code of their own, printf and the rest of the libraries
// built with inlining.
class LibraryPrograms : public ::testing::TestWithParam<QString> {};

TEST_P(UserPrograms, LineOfEveryInstructionAgreesWithAddr2lineAndGdb) { CheckLineOfEveryInstruction(GetParam()); }
TEST_P(LibraryPrograms, LineOfEveryInstructionAgreesWithAddr2lineAndGdb) { CheckLineOfEveryInstruction(GetParam()); }
TEST_P(UserPrograms, FunctionOfEveryInstructionAgreesWithAddr2line) { CheckFunctionOfEveryInstruction(GetParam()); }
TEST_P(LibraryPrograms, FunctionOfEveryInstructionAgreesWithAddr2line) {
  CheckFunctionOfEveryInstruction(GetParam());
}

// Every inlined copy with a call line names its call file, in the program's own code
// and the libraries' (DWARF 5 numbers a unit's files from 0, earlier versions from 1).
void CheckCallFileOfEveryInlinedCopy(const QString& Path) {
  ASSERT_EQ(ELFWRAP_Open(Path), 0);
  const ELFWRAP_STATE& s = ELFWRAP_State();
  int Copies = 0;
  for (ELF_SYM_HANDLE Origin : s.InlineOrigins) {
    for (ELF_SYM_HANDLE x : s.InlineInstances.Values(Origin)) {
      const CSrcLoc Call = ELFWRAP_GetInlineCallSrcLoc(x);
      if (Call.Line == 0) continue;
      ++Copies;
      EXPECT_FALSE(ELFWRAP_GetFileNameOf(ELFWRAP_GetSrcFilePath(Call.File)).isEmpty())
          << ELFWRAP_GetSymName(x, 0).toStdString() << " at " << std::hex << ELFWRAP_GetSymAddr(x, false) << std::dec
          << ", call line " << Call.Line;
    }
  }
  EXPECT_GT(Copies, 0);
  ELFWRAP_Close();
}

TEST_P(UserPrograms, EveryInlinedCopyNamesItsCallFile) { CheckCallFileOfEveryInlinedCopy(GetParam()); }
TEST_P(LibraryPrograms, EveryInlinedCopyNamesItsCallFile) { CheckCallFileOfEveryInlinedCopy(GetParam()); }

TEST_P(UserPrograms, AddressOfEveryLineOfOwnFilesAgreesWithGdb) {
  const QString Path = GetParam();
  ASSERT_EQ(ELFWRAP_Open(Path), 0);
  struct LINE {
    U32 File;
    QString Name;
    U32 Line;
  };
  std::vector<LINE> Lines;
  QByteArray Script;
  for (const QString& Name : s_OwnFiles) {
    const U32 File = ELFWRAP_FindSrcFileIdByName(Name);
    if (File == 0xFFFFFFFFu) continue;
    QFile Source(ELFWRAP_GetSrcFilePath(File));
    ASSERT_TRUE(Source.open(QIODevice::ReadOnly)) << Source.fileName().toStdString();
    const int Count = static_cast<int>(Source.readAll().count('\n'));
    for (int l = 1; l <= Count; ++l) {
      Lines.push_back({File, Name, static_cast<U32>(l)});
      Script += "info line " + Name.toUtf8() + ":" + QByteArray::number(l) + "\n";
    }
  }
  ASSERT_FALSE(Lines.empty());
  const QString Out = ReaderTest::RunTool(
      "gdb-multiarch", {"-batch", "-nx", "-x", ReaderTest::WriteTempFile(Script, "gdb-info-line.txt"), Path});
  if (Out.isEmpty()) GTEST_SKIP() << "gdb-multiarch not available";
  static const QRegularExpression s_Answer(QStringLiteral("^Line (\\d+) of \"[^\"]*\"\\s+(starts at address (0x[0-9a-f]+)|is at|but)"));
  size_t i = 0;
  int Compared = 0;
  for (const QString& Text : Out.split('\n')) {
    const QRegularExpressionMatch m = s_Answer.match(Text);
    if (!m.hasMatch() && !Text.startsWith("Line ")) continue;
    ASSERT_LT(i, Lines.size());
    const LINE& l = Lines[i++];
    if (!m.hasMatch() || m.captured(3).isEmpty()) continue;  // gdb names no code of its own
    ASSERT_EQ(m.captured(1).toUInt(), l.Line) << Text.toStdString();
    const CSrcLoc Loc{l.File, l.Line, 0, 0};
    const U64 Stmt = ELFWRAP_GetSrcLocStmtAddr(Loc);
    const U64 Got = Stmt != ~0ull ? Stmt : ELFWRAP_GetSrcLocAddr(Loc);
    const U64 Want = m.captured(3).toULongLong(nullptr, 16);
    // A line also has the addresses where its row is an empty view (another
    // row of the same address follows it) or where an inlined call names it
    // as its call site; gdb starts the line at its first row that describes
    // an instruction, which must be one of the line's addresses.
    if (Got < Want && !ELFWRAP_State().AddrSrcLocs.Oldest(Got, CSrcLoc{}).IsSameLine(Loc) &&
        ELFWRAP_GetSrcLocAddrs(Loc).contains(Want)) {
      continue;
    }
    EXPECT_EQ(Got, Want) << l.Name.toStdString() << ":" << l.Line;
    ++Compared;
  }
  EXPECT_GT(Compared, 20);
  ELFWRAP_Close();
}

// gdb's address of a breakpoint on each function that starts at the first
// of a pair and ends before the second (the end of its prologue, where gdb's
// step into the function stops); -1 where gdb sets none inside the function.
// gdb answers from the line tables it has read so far: once it has read the
// unit below a function, the end of that unit's last sequence at the
// function's first address hides the function's first row, and gdb skips no
// prologue. The functions are asked from the highest address down, so that
// each function's unit is read first, as a user's "break" in a fresh gdb does.
std::map<U64, U64> GdbBodyAddrs(const QString& Path, std::vector<std::pair<U64, U64>> Funcs) {
  std::sort(Funcs.rbegin(), Funcs.rend());
  QByteArray Script = "python\nimport gdb\nfor a, e in [";
  for (const auto& f : Funcs) {
    Script += "(0x" + QByteArray::number(static_cast<qulonglong>(f.first), 16) + ",0x" +
              QByteArray::number(static_cast<qulonglong>(f.second), 16) + "),";
  }
  Script +=
      "]:\n"
      "    b = gdb.block_for_pc(a)\n"
      "    while b is not None and b.function is None: b = b.superblock\n"
      "    at = []\n"
      "    try:\n"
      "        bp = gdb.Breakpoint(source=b.function.symtab.filename, function=b.function.name, internal=True)\n"
      "        at = [l.address for l in bp.locations if a <= l.address < e]\n"
      "        bp.delete()\n"
      "    except Exception:\n"
      "        pass\n"
      "    print('body %x %x' % (a, at[0] if at else (1 << 64) - 1))\n"
      "end\n";
  const QString Out = ReaderTest::RunTool(
      "gdb-multiarch", {"-batch", "-nx", "-x", ReaderTest::WriteTempFile(Script, "gdb-bodies.txt"), Path});
  std::map<U64, U64> Result;
  for (const QString& Text : Out.split('\n')) {
    const QStringList w = Text.split(' ');
    if (w.size() == 3 && w[0] == QStringLiteral("body")) {
      Result[w[1].toULongLong(nullptr, 16)] = w[2].toULongLong(nullptr, 16);
    }
  }
  return Result;
}

// Where a step into a function of the program's own files stops (past its
// prologue, on the first line of its body) is where gdb puts a breakpoint on
// the function, at -O0 and -O2.
TEST_P(UserPrograms, BodyOfEveryOwnFunctionStartsWhereGdbBreaks) {
  const QString Path = GetParam();
  const REFERENCE& Ref = ReferenceOf(Path);
  if (Ref.Lines.empty()) GTEST_SKIP() << "binutils not available";
  ASSERT_EQ(ELFWRAP_Open(Path), 0);
  std::vector<std::pair<U64, U64>> Funcs;
  for (const ELF_FUNC& f : Ref.Funcs) {
    const CSrcLoc l = ELFWRAP_GetAddrStmtSrcLoc(f.Start);
    if (f.Size == 0 || !s_OwnFiles.contains(FileNameOf(l))) continue;
    if (Funcs.empty() || Funcs.back().first != f.Start) Funcs.push_back({f.Start, f.Start + f.Size});
  }
  ASSERT_GE(Funcs.size(), 5u);
  const std::map<U64, U64> Gdb = GdbBodyAddrs(Path, Funcs);
  if (Gdb.empty()) GTEST_SKIP() << "gdb-multiarch not available";
  int Compared = 0;
  for (const auto& f : Funcs) {
    const auto It = Gdb.find(f.first);
    ASSERT_NE(It, Gdb.end()) << "gdb-multiarch gave no answer for " << std::hex << f.first;
    if (It->second == ~0ull) continue;
    const ELF_SYM_HANDLE h = ELFWRAP_GetFuncAtAddr(f.first, true);
    EXPECT_EQ(ELFWRAP_GetFuncBodyAddr(h), It->second)
        << ELFWRAP_GetSymName(h, 0).toStdString() << " at " << std::hex << f.first;
    ++Compared;
  }
  EXPECT_GE(Compared, 5);
  ELFWRAP_Close();
}

// picolibc's mulShiftAll64 (dtoa_ryu.c including d2s_intrinsics.h) on RV32 at -O2: at
// addresses with several rows, the line of the instruction is the last row's, file and line
// both (objdump's decoded line table), and a stop there shows gdb's line. (addr2line 2.40
// names dtoa_ryu.c for the whole function: it takes this DWARF 5 unit's file 1 for entry 0.)
TEST(LibraryProgramLines, RowsOfOneAddressGiveFileAndLineOfOneRow) {
  const QString Path = TestSupport::ProgramsDir() + QStringLiteral("/semihosting/semihosting-rv32-O2-dwarf5.elf");
  if (!QFileInfo::exists(Path)) GTEST_SKIP() << "no RV32 picolibc program";
  const QString Table = ReaderTest::RunTool(ReaderTest::ToolPrefix(ReaderTest::CoreOf(Path)) + "objdump",
                                            {"--dwarf=decodedline", Path});
  if (Table.isEmpty()) GTEST_SKIP() << "binutils not available";
  ASSERT_EQ(ELFWRAP_Open(Path), 0);
  U64 Start = 0;
  U64 End = 0;
  for (const ELF_FUNC& f : ElfFuncs(Path)) {
    if (f.Name == QStringLiteral("mulShiftAll64")) {
      Start = f.Start;
      End = f.Start + f.Size;
    }
  }
  ASSERT_LT(Start, End);
  // The last row of each address of the function, and the addresses with more than one.
  static const QRegularExpression s_Row(QStringLiteral("^(\\S+)\\s+(\\d+)\\s+0x([0-9a-f]+)"));
  std::map<U64, std::pair<QString, U32>> Last;
  std::map<U64, int> NumRows;
  for (const QString& Text : Table.split('\n')) {
    const QRegularExpressionMatch m = s_Row.match(Text);
    const U64 a = m.hasMatch() ? m.captured(3).toULongLong(nullptr, 16) : 0;
    if (!m.hasMatch() || a < Start || a >= End) continue;
    Last[a] = {m.captured(1), m.captured(2).toUInt()};
    ++NumRows[a];
  }
  std::vector<U64> Several;
  for (const auto& kv : NumRows) {
    if (kv.second > 1) Several.push_back(kv.first);
  }
  ASSERT_GE(Several.size(), 13u);
  const std::map<U64, std::pair<QString, U32>> Gdb = GdbLines(Path, Several);
  for (U64 a : Several) {
    const CSrcLoc l = TableLineOf(a);
    EXPECT_EQ(FileNameOf(l), Last[a].first) << std::hex << a;
    EXPECT_EQ(l.Line, Last[a].second) << std::hex << a;
    const auto It = Gdb.find(a);
    ASSERT_NE(It, Gdb.end()) << std::hex << a;
    const CSrcLoc Stop = StopLineOf(a);
    EXPECT_EQ(FileNameOf(Stop), It->second.first) << std::hex << a;
    EXPECT_EQ(Stop.Line, It->second.second) << std::hex << a;
  }
  ELFWRAP_Close();
}

}  // namespace

// The user programs, and the C++ program of inlined copies in inlined copies (a folder of its own).
static QStringList UserProgramPaths() {
  QStringList Out;
  for (const QString& sDir : {UserProgramsDir(), TestSupport::ProgramsDir() + QStringLiteral("/inlining")}) {
    for (const QFileInfo& f : QDir(sDir).entryInfoList({"*.elf"}, QDir::Files, QDir::Name)) {
      Out << f.absoluteFilePath();
    }
  }
  return Out;
}

static QStringList LibraryProgramPaths() {
  QStringList Out;
  const QString sDir = TestSupport::ProgramsDir() + QStringLiteral("/semihosting");
  for (const QFileInfo& f : QDir(sDir).entryInfoList({"*.elf"}, QDir::Files, QDir::Name)) {
    Out << f.absoluteFilePath();
  }
  return Out;
}

INSTANTIATE_TEST_SUITE_P(Programs, UserPrograms, ::testing::ValuesIn(UserProgramPaths()),
                         [](const ::testing::TestParamInfo<QString>& i) {
                           return QFileInfo(i.param).baseName().replace('-', '_').toStdString();
                         });
INSTANTIATE_TEST_SUITE_P(Programs, LibraryPrograms, ::testing::ValuesIn(LibraryProgramPaths()),
                         [](const ::testing::TestParamInfo<QString>& i) {
                           return QFileInfo(i.param).baseName().replace('-', '_').toStdString();
                         });
