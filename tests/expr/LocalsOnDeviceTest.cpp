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

#include "GdbFixtures.h"
#include "ValuesOnDevice.h"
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
  for (const QStringList& p : ReadFixtureRows(QStringLiteral("expr/gdb_locals.txt"), 4)) {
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

// What the optimised programs keep where we cannot read it yet: an array
// spread over more than two location pieces. (Parameters whose value is their
// value at entry are read as gdb reads them, from the caller's call site.)
bool NotReadYet(const QString& sExpr) { return sExpr == QLatin1String("word[3]"); }

class LocalsOnDevice : public ::testing::TestWithParam<int> {
protected:
  void TearDown() override { Values.Close(); }
  CValuesOnDevice Values;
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
  ASSERT_NO_FATAL_FAILURE(Values.Start(c.Program, c.Core, c.Opt, 5, c.StopPC));
  ASSERT_EQ(Values.Session.pDevice->GetSP(), c.StopSP);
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
}

INSTANTIATE_TEST_SUITE_P(GdbFixtures, LocalsOnDevice, ::testing::Values(0, 1, 2, 3));

}  // namespace
