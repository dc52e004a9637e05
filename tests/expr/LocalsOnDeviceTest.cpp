// Parameters and locals on the real target path: the values program on the
// emulated target through the device, halted in v_locals where gdb stopped
// on QEMU, the call stack unwound, a frame selected and its locals, and
// expressions over them, evaluated against what gdb printed there
// (tests/data/expr/gdb_locals.txt, recorded by record_gdb_locals.py).

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <memory>
#include <vector>

#include "../target/TargetSession.h"
#include "GdbFixtures.h"
#include "expr/CallStack.h"
#include "expr/DeviceUnwindTarget.h"
#include "debuginfo/SymbolLookup.h"
#include "expr/CTypeDesc.h"
#include "expr/ExprEval.h"
#include "expr/ReaderUnwindSymbols.h"
#include "expr/UnwindRegTable.h"
#include "target/CoreLayer.h"
#include "target/CoreProgram.h"
#include "target/DeviceDataManager.h"

using namespace DeviceTest;

namespace {

struct GDB_LOCAL {
  int Frame = 0;
  QString Expr, Value;
};

struct GDB_LOCALS_CASE {
  QString Label, Program, Core, Opt;  // Label: values-cm3-O0-dwarf5
  U64 StopPC = 0, StopSP = 0;
  QList<GDB_LOCAL> Values;
};

QList<GDB_LOCALS_CASE> ReadLocalsFixtures() {
  QList<GDB_LOCALS_CASE> Cases;
  QFile f(TestSupport::DataDir() + QStringLiteral("/expr/gdb_locals.txt"));
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return Cases;
  QTextStream in(&f);
  while (!in.atEnd()) {
    const QString Line = in.readLine();
    if (Line.startsWith(QLatin1Char('#')) || Line.isEmpty()) continue;
    const QStringList p = Line.split(QLatin1Char('\t'));
    if (p.size() != 4) continue;
    if (Cases.isEmpty() || Cases.last().Label != p[0]) {
      GDB_LOCALS_CASE c;
      c.Label = p[0];
      const QStringList n = p[0].split(QLatin1Char('-'));
      c.Program = n[0];
      c.Core = n[1];
      c.Opt = n[2];
      Cases.append(c);
    }
    if (p[1] == QLatin1String("stop")) {
      Cases.last().StopPC = p[2].mid(2).toULongLong(nullptr, 16);
      Cases.last().StopSP = p[3].mid(2).toULongLong(nullptr, 16);
    } else {
      Cases.last().Values.append({p[1].toInt(), p[2], p[3]});
    }
  }
  return Cases;
}

// The value of an evaluated expression as a signed number of its own size,
// as gdb's print/d shows it.
bool SignedValue(const CSymbol& s, I64* pValue) {
  bool Ok = false;
  U64 v = s.GetValueUnsigned(&Ok, true);
  if (!Ok) return false;
  const int Bits = static_cast<int>(s.ByteSize * 8);
  if (Bits > 0 && Bits < 64) {
    const U64 Sign = 1ull << (Bits - 1);
    v &= (Sign << 1) - 1;
    if (v & Sign) v |= ~((Sign << 1) - 1);
  }
  *pValue = static_cast<I64>(v);
  return true;
}

// gdb prints with the type of C's arithmetic, we compute at 64 bits: the low
// 32 bits agree, all 64 bits where gdb's number needs them. Where MayLack,
// having no value is accepted, a different one never.
void ExpectSameNumber(const QString& sExpr, I64 Gdb, bool MayLack = false) {
  CExpression e(sExpr);
  const int rc = e.Evaluate();
  I64 Ours = 0;
  if (MayLack && (rc < 0 || !SignedValue(e.GetResult(), &Ours))) return;
  ASSERT_GE(rc, 0) << sExpr.toStdString() << ": " << e.GetErrorText().toStdString();
  ASSERT_TRUE(SignedValue(e.GetResult(), &Ours)) << sExpr.toStdString();
  const bool Same = Ours == Gdb || (Gdb >= INT32_MIN && Gdb <= UINT32_MAX && static_cast<U32>(Ours) == static_cast<U32>(Gdb));
  EXPECT_TRUE(Same) << sExpr.toStdString() << " = " << Ours << ", gdb " << Gdb;
}

// A structure that gdb printed as {a = 1, b = 2}: each member on its own.
void ExpectSameMembers(const QString& sExpr, const QString& sGdb) {
  static const QRegularExpression Member(QStringLiteral("(\\w+) = (-?\\d+)"));
  int n = 0;
  for (auto it = Member.globalMatch(sGdb); it.hasNext(); ++n) {
    const auto m = it.next();
    ExpectSameNumber(QStringLiteral("(%1).%2").arg(sExpr, m.captured(1)), m.captured(2).toLongLong());
  }
  EXPECT_GT(n, 0) << sGdb.toStdString();
}

// What the optimised programs keep where we cannot read it yet: parameters
// whose value is their value at entry (gdb finds it at the call site), and
// an array spread over more than two location pieces.
bool NotReadYet(const QString& sExpr) {
  static const QStringList s_Names{QStringLiteral("count"), QStringLiteral("scale"), QStringLiteral("mark"),
                                   QStringLiteral("src->first"), QStringLiteral("src->second"),
                                   QStringLiteral("word[3]")};
  return s_Names.contains(sExpr);
}

class LocalsOnDevice : public ::testing::TestWithParam<int> {
protected:
  void TearDown() override {
    CCallStack::GetInstance()->SetSelectedIndex(0);
    CTYPE_SetBaseTypeQuery(nullptr);
    UNWIND_SetTarget(nullptr);
    UNWIND_SetSymbols(nullptr);
    CORE_FreeProgramImage();
    Session.Close();
  }
  CTargetSession Session;
};

TEST(LocalsOnDeviceCases, BothCoresRecorded) {
  const QList<GDB_LOCALS_CASE> Cases = ReadLocalsFixtures();
  ASSERT_EQ(Cases.size(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Cases[i].Core, QLatin1String(i % 2 ? "rv32" : "cm3"));
    EXPECT_EQ(Cases[i].Opt, QLatin1String(i < 2 ? "O0" : "O2"));
    EXPECT_GT(Cases[i].Values.size(), i < 2 ? 30 : 10);
  }
}

TEST_P(LocalsOnDevice, LocalsAgreeWithGdb) {
  const QList<GDB_LOCALS_CASE> Cases = ReadLocalsFixtures();
  ASSERT_LT(GetParam(), Cases.size());
  const GDB_LOCALS_CASE& c = Cases[GetParam()];
  SCOPED_TRACE(c.Label.toStdString());
  const bool IsArm = c.Core != QLatin1String("rv32");
  CDeviceDataManager::GetInstance();  // keeps the caches in step with the target

  ASSERT_TRUE(Session.Open(c.Program.toUtf8().constData(), IsArm ? kArmTarget : kRiscvTarget,
                           c.Opt.toUtf8().constData()));
  ASSERT_TRUE(Session.ConnectDownloadReset());
  ASSERT_EQ(CORE_InitProgramImageFromElf(Session.pFile), 0);
  ASSERT_TRUE(Session.RunTo(c.StopPC));
  ASSERT_EQ(Session.pDevice->GetSP(), c.StopSP);
  ASSERT_TRUE(Session.pDevice->IsHaltedPublished());

  const CORE_STATIC_INFO& Info = CORE_GetStaticInfo();
  // The unwinder reads the program the symbol database has open, so that
  // its frames name the functions whose locals the evaluator finds.
  ASSERT_EQ(CORE_ResetCoreParams(Session.pFile), 0);
  ASSERT_GT(CORE_AnalyzeProgram(), 0u);
  CReaderUnwindSymbols Symbols(Session.pFile, Info.SPRegIndex, Info.PCRegIndex);
  UNWIND_UseDeviceTarget();
  CTYPE_SetBaseTypeQuery(CORE_GetBaseTypeInfo);  // as at start-up: the core's base types
  UNWIND_SetSymbols(&Symbols);
  CORE_InitRegTable(50, Info.MaxUnwindRegIndex + 1);
  ASSERT_TRUE(UnwindWholeStack([](const std::function<bool()>& Done) { return PumpUntil(Done); }));
  CCallStack* cs = CCallStack::GetInstance();
  ASSERT_GE(cs->GetNumFrames(), 2);
  EXPECT_EQ(cs->GetFrame(0, 0)->GetFunctionText(), QStringLiteral("v_locals"));
  EXPECT_EQ(cs->GetFrame(1, 0)->GetFunctionText(), QStringLiteral("main"));

  int Checked = 0;
  for (const GDB_LOCAL& v : c.Values) {
    SCOPED_TRACE(QStringLiteral("frame %1: %2").arg(v.Frame).arg(v.Expr).toStdString());
    // As the watch window does: the selected frame, and its function's
    // locals offered to the evaluator.
    cs->SetSelectedIndex(v.Frame);
    ELFWRAP_SetLocalScope(cs->GetFrame(v.Frame, 0)->PC);
    if (v.Value == QLatin1String("<optimized out>")) {
      // Nothing to read: no number may be made up.
      CExpression e(v.Expr);
      I64 Ours = 0;
      EXPECT_FALSE(e.Evaluate() >= 0 && SignedValue(e.GetResult(), &Ours)) << "= " << Ours;
    } else if (v.Value.startsWith(QLatin1Char('{'))) {
      ExpectSameMembers(v.Expr, v.Value);
    } else {
      ExpectSameNumber(v.Expr, v.Value.toLongLong(), c.Opt != QLatin1String("O0") && NotReadYet(v.Expr));
    }
    ++Checked;
  }
  EXPECT_EQ(Checked, c.Values.size());
  UNWIND_SetSymbols(nullptr);
}

INSTANTIATE_TEST_SUITE_P(GdbFixtures, LocalsOnDevice, ::testing::Values(0, 1, 2, 3));

}  // namespace
