// The call graph of the test programs (Thumb and RV32, -O0 and -O2) as the
// Call Graph window builds it from the core's instruction information,
// against a graph made independently from binutils: the function symbols
// (readelf), the call instructions (objdump -d) and the largest CFA offset of
// each function's frame description (objdump --dwarf=frames-interp). The roots,
// the callees of every function and the worst-case stack totals of every root
// must agree.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <map>
#include <set>

#include "debuginfo/SymbolDatabase.h"
#include "support/TestSupport.h"
#include "target/CodeAnalysisHooks.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "views/profile/CallGraph.h"
#include "views/profile/CallGraphWindow.h"

namespace {

constexpr I32 kCoreIdCm3 = 0x030000FF;
constexpr I32 kCoreIdRv32 = 0x130000FF;

struct CG_PROGRAM_CASE {
  const char* sName;
  const char* sCore;
  const char* sOpt;
};

std::ostream& operator<<(std::ostream& os, const CG_PROGRAM_CASE& c) {
  return os << c.sName << "-" << c.sCore << "-" << c.sOpt;
}

QString RunBinutils(const QString& sTool, const QStringList& Args) {
  QProcess p;
  p.start(sTool, Args);
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The program as binutils describe it, by function start address (aliases share one).
struct REF_FUNC {
  QString Name;
  U64 Start = 0;
  U64 Size = 0;
  I64 Cfa = -1;               // largest CFA offset, -1 without a frame description
  I64 Linear = 0;             // deepest point of a linear pass over the stack-pointer changes
  I64 Running = 0;
  QList<U64> Callees;         // per call instruction, all ones for a call through a register
  I64 Local() const { return std::max(Cfa, Linear); }
};

struct REF_GRAPH {
  std::map<U64, REF_FUNC> Funcs;

  // The functions whose code holds an address (an entry point inside another function's
  // code shares that code).
  std::vector<REF_FUNC*> FuncsAt(U64 Addr) {
    std::vector<REF_FUNC*> Found;
    auto it = Funcs.upper_bound(Addr);
    for (int i = 0; i < 8 && it != Funcs.begin(); ++i) {
      REF_FUNC& f = (--it)->second;
      if (Addr < f.Start + f.Size) Found.push_back(&f);
    }
    return Found;
  }

  // Worst-case stack from a function with the builder's cuts: 16 levels, cycles, unknown targets.
  I64 Total(U64 Start, int Level, std::set<U64>& Path) const {
    const REF_FUNC& f = Funcs.at(Start);
    if (f.Callees.isEmpty()) return f.Local();
    Path.insert(Start);
    I64 Max = 0;
    for (U64 c : f.Callees) {
      if (c == ~0ull || Level + 1 > CALLGRAPH_MAX_LEVEL || Path.count(c)) continue;
      Max = std::max(Max, Total(c, Level + 1, Path));
    }
    Path.erase(Start);
    return std::max<I64>(f.Local(), 0) + Max;
  }
};

// Bytes of a register list "{r4, r5, lr}" or "{d8-d10}".
I64 RegListBytes(const QString& sList) {
  I64 Bytes = 0;
  static const QRegularExpression s_Reg(QStringLiteral(R"(([rds])(\d+)(?:-[rds](\d+))?|lr|pc|ip|fp|sl|sb)"));
  for (auto it = s_Reg.globalMatch(sList); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const I64 Size = m.captured(1) == "d" ? 8 : 4;
    const I64 n = m.captured(3).isEmpty() ? 1 : m.captured(3).toLongLong() - m.captured(2).toLongLong() + 1;
    Bytes += Size * n;
  }
  return Bytes;
}

// The change of the stack pointer that objdump's text of an instruction shows, 0 for none.
I64 SpChange(const QString& sOp, const QString& sArgs) {
  static const QRegularExpression s_ArmAdjust(QStringLiteral(R"(^sp, (?:sp, )?#(\d+))"));
  static const QRegularExpression s_RvAdjust(QStringLiteral(R"(^sp,sp,(-?\d+)$)"));
  static const QRegularExpression s_PreIndex(QStringLiteral(R"(\[sp, #(-?\d+)\]!)"));
  static const QRegularExpression s_PostIndex(QStringLiteral(R"(\[sp\], #(-?\d+))"));
  const QString sBase = sOp.section('.', 0, 0);
  if (sBase == "push" || sBase == "vpush") return -RegListBytes(sArgs);
  if (sBase == "pop" || sBase == "vpop") return RegListBytes(sArgs);
  if (sArgs.startsWith("sp!")) {
    if (sBase.startsWith("stm")) return -RegListBytes(sArgs);
    if (sBase.startsWith("ldm")) return RegListBytes(sArgs);
  }
  QRegularExpressionMatch m = s_ArmAdjust.match(sArgs);
  if (m.hasMatch() && (sBase == "sub" || sBase == "subw")) return -m.captured(1).toLongLong();
  if (m.hasMatch() && (sBase == "add" || sBase == "addw")) return m.captured(1).toLongLong();
  m = s_RvAdjust.match(sArgs.section(' ', 0, 0));
  if (m.hasMatch() && (sBase == "addi" || sBase == "add")) return m.captured(1).toLongLong();
  if ((m = s_PreIndex.match(sArgs)).hasMatch() && sBase.startsWith("str")) return m.captured(1).toLongLong();
  if ((m = s_PostIndex.match(sArgs)).hasMatch() && sBase.startsWith("ldr")) return m.captured(1).toLongLong();
  return 0;
}

REF_GRAPH ReadReference(const QString& sElf, bool IsArm) {
  const QString sPrefix = IsArm ? QStringLiteral("arm-none-eabi-") : QStringLiteral("riscv64-unknown-elf-");
  REF_GRAPH g;
  // Function symbols.
  static const QRegularExpression s_Sym(QStringLiteral(R"(^\s*\d+:\s+([0-9a-f]+)\s+(\d+)\s+FUNC\s+\w+\s+\w+\s+\d+\s+(\S+))"));
  for (const QString& s : RunBinutils(sPrefix + "readelf", {"-sW", sElf}).split('\n')) {
    const QRegularExpressionMatch m = s_Sym.match(s);
    if (!m.hasMatch()) continue;
    REF_FUNC f;
    f.Name = m.captured(3);
    f.Start = m.captured(1).toULongLong(nullptr, 16) & ~1ull;
    f.Size = m.captured(2).toULongLong();
    g.Funcs[f.Start] = f;
  }
  // A function symbol without a size reaches to the next function, as the symbol table reads it.
  for (auto it = g.Funcs.begin(); it != g.Funcs.end(); ++it) {
    const auto Next = std::next(it);
    if (it->second.Size == 0 && Next != g.Funcs.end()) it->second.Size = Next->first - it->first;
  }
  // Frame descriptions: the largest CFA offset over their rows.
  static const QRegularExpression s_Fde(QStringLiteral(R"(FDE cie=[0-9a-f]+ pc=([0-9a-f]+)\.\.)"));
  static const QRegularExpression s_Row(QStringLiteral(R"(^[0-9a-f]+ (?:r\d+|sp)\+(\d+))"));
  REF_FUNC* pCurrent = nullptr;
  for (const QString& s : RunBinutils(sPrefix + "objdump", {"--dwarf=frames-interp", sElf}).split('\n')) {
    const QRegularExpressionMatch m = s_Fde.match(s);
    if (m.hasMatch()) {
      const auto it = g.Funcs.find(m.captured(1).toULongLong(nullptr, 16));
      pCurrent = it == g.Funcs.end() ? nullptr : &it->second;
      if (pCurrent) pCurrent->Cfa = std::max<I64>(pCurrent->Cfa, 0);
      continue;
    }
    const QRegularExpressionMatch r = s_Row.match(s);
    if (r.hasMatch() && pCurrent) pCurrent->Cfa = std::max<I64>(pCurrent->Cfa, r.captured(1).toLongLong());
  }
  // Calls: unconditional direct transfers to another function's first address, and
  // calls through registers; the stack pointer's changes in address order.
  static const QRegularExpression s_Inst(QStringLiteral(R"(^\s*([0-9a-f]+):\t[0-9a-f ]+\t(\S+)\s*([^<#;]*)(?:.*<([^>+]+)>)?)"));
  static const QSet<QString> s_Direct = {"b", "b.n", "b.w", "bl", "j", "jal", "c.j", "c.jal"};
  // A call in an IT block: "bleq", "blls" (not "bls", a branch on lower or same).
  static const QRegularExpression s_CondCall(QStringLiteral(R"(^bl(eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le)(\.w)?$)"));
  static const QRegularExpression s_Target(QStringLiteral(R"(([0-9a-f]+) <[^>+]+>)"));
  for (const QString& s : RunBinutils(sPrefix + "objdump", {"-d", sElf}).split('\n')) {
    const QRegularExpressionMatch m = s_Inst.match(s);
    if (!m.hasMatch()) continue;
    const QString sOp = m.captured(2);
    const QString sArgs = m.captured(3).trimmed();
    const QRegularExpressionMatch t = s_Target.match(s);
    for (REF_FUNC* pFunc : g.FuncsAt(m.captured(1).toULongLong(nullptr, 16))) {
      if (const I64 d = SpChange(sOp, sArgs)) {
        pFunc->Running -= d;
        pFunc->Linear = std::max(pFunc->Linear, pFunc->Running);
      }
      if ((s_Direct.contains(sOp) || s_CondCall.match(sOp).hasMatch()) && t.hasMatch()) {
        const U64 Target = t.captured(1).toULongLong(nullptr, 16);
        if (Target != pFunc->Start && g.Funcs.count(Target)) pFunc->Callees << Target;
      } else if (sOp == "blx" || (sOp == "jalr" && !sArgs.startsWith("zero"))) {
        pFunc->Callees << ~0ull;
      }
    }
  }
  return g;
}

class CallGraphOnProgram : public ::testing::TestWithParam<CG_PROGRAM_CASE> {
protected:
  void SetUp() override {
    const CG_PROGRAM_CASE& c = GetParam();
    IsArm = QLatin1String(c.sCore) != QLatin1String("rv32");
    sElf = TestSupport::ProgramPath(c.sName, c.sCore, c.sOpt, 5);
    ASSERT_TRUE(QFileInfo::exists(sElf)) << sElf.toStdString();
    CORE_InstallProgramImageProvider();
    CORE_InstallCodeAnalysisHooks();
    COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
    ASSERT_EQ(ELFWRAP_Open(sElf), 0);
    ASSERT_EQ(COREHOST_Init(IsArm ? kCoreIdCm3 : kCoreIdRv32), 0);
    CORE_AnalyzeProgram();
  }
  void TearDown() override {
    CALLGRAPH_Free();
    ELFWRAP_Close();
    COREHOST_Deinit();
  }
  bool IsArm = true;
  QString sElf;
};

}  // namespace

TEST_P(CallGraphOnProgram, RootsCalleesAndStackTotalsMatchBinutils) {
  CCallGraphWindow Window(nullptr);
  Window.resize(600, 400);
  Window.show();
  Window.Init();
  ASSERT_GT(CALLGRAPH_GetNumRows(), 3);
  const REF_GRAPH Ref = ReadReference(sElf, IsArm);
  ASSERT_FALSE(Ref.Funcs.empty());

  // Every row against the function at its start; roots by address (aliases share theirs).
  std::map<U64, bool> RootOfAddr;
  for (I32 r = 0; r < CALLGRAPH_GetNumRows(); ++r) {
    const CALLGRAPH_ROW& Row = *CALLGRAPH_GetRow(r);
    const auto it = Ref.Funcs.find(Row.Start);
    ASSERT_NE(it, Ref.Funcs.end()) << std::hex << Row.Start;
    const REF_FUNC& f = it->second;
    QList<U64> Callees;
    for (I32 Sym : Row.Callees) {
      const CALLGRAPH_ROW* pCallee = CALLGRAPH_GetRow(CALLGRAPH_GetSymRow(Sym));
      Callees << (pCallee ? pCallee->Start : ~0ull);
    }
    EXPECT_EQ(Callees, f.Callees) << f.Name.toStdString();
    EXPECT_EQ(Row.LocalStack, f.Local()) << f.Name.toStdString();
    const auto r0 = RootOfAddr.find(Row.Start);
    RootOfAddr[Row.Start] = (r0 == RootOfAddr.end() || r0->second) && Row.IsRoot;
  }
  std::set<U64> Roots;
  for (const auto& [a, IsRoot] : RootOfAddr) {
    if (IsRoot) Roots.insert(a);
  }
  std::set<U64> RefRoots;
  for (const auto& [a, f] : Ref.Funcs) RefRoots.insert(a);
  for (const auto& [a, f] : Ref.Funcs) {
    for (U64 c : f.Callees) RefRoots.erase(c);
  }
  EXPECT_EQ(Roots, RefRoots);
  // The start-up code is a root, main is not.
  for (const auto& [a, f] : Ref.Funcs) {
    if (f.Name == "Reset_Handler" || f.Name == "_start") {
      EXPECT_TRUE(Roots.count(a)) << f.Name.toStdString();
    }
    if (f.Name == "main") {
      EXPECT_FALSE(Roots.count(a));
    }
  }

  // Worst-case stack from every root.
  for (I32 r = 0; r < CALLGRAPH_GetNumRows(); ++r) {
    const CALLGRAPH_ROW& Row = *CALLGRAPH_GetRow(r);
    if (!Row.IsRoot) continue;
    CALLGRAPH_ComputeRoot(r);
    std::set<U64> Path;
    EXPECT_EQ(Row.StackTotal, Ref.Total(Row.Start, 0, Path)) << Ref.Funcs.at(Row.Start).Name.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(TestPrograms, CallGraphOnProgram,
                         ::testing::Values(CG_PROGRAM_CASE{"callstack", "cm3", "O0"},
                                           CG_PROGRAM_CASE{"callstack", "cm3", "O2"},
                                           CG_PROGRAM_CASE{"callstack", "rv32", "O0"},
                                           CG_PROGRAM_CASE{"callstack", "rv32", "O2"},
                                           CG_PROGRAM_CASE{"flow", "cm3", "O0"},
                                           CG_PROGRAM_CASE{"flow", "cm3", "O2"},
                                           CG_PROGRAM_CASE{"flow", "rv32", "O0"},
                                           CG_PROGRAM_CASE{"flow", "rv32", "O2"}));
