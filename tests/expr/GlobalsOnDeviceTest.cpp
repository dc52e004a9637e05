// Globals on the real target path: the values program on the emulated target
// through the device, halted at main as gdb was on QEMU, every expression of
// tests/data/expr/gdb_values.txt read through the device's unwind target and
// the data manager and compared with what gdb printed (as the program-image
// test compares them).

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include "ValuesOnDevice.h"
#include "expr/CallStack.h"
#include "tests/support/TestSupport.h"

namespace {

struct GDB_GLOBALS_CASE {
  QString Label, Program, Core, Opt;  // Label: values-cm3-O0-dwarf4
  int Dwarf = 4;
  QList<QPair<QString, QString>> Values;  // expression, value printed by gdb
};

QList<GDB_GLOBALS_CASE> ReadGlobalsFixtures() {
  QList<GDB_GLOBALS_CASE> Cases;
  for (const QStringList& p : ReadFixtureRows(QStringLiteral("expr/gdb_values.txt"), 3)) {
    if (Cases.isEmpty() || Cases.last().Label != p[0]) {
      const QStringList n = p[0].split(QLatin1Char('-'));
      if (n.size() != 4) continue;
      GDB_GLOBALS_CASE c;
      c.Label = p[0];
      c.Program = n[0];
      c.Core = n[1];
      c.Opt = n[2];
      c.Dwarf = n[3].right(1).toInt();
      Cases.append(c);
    }
    Cases.last().Values.append({p[1], p[2]});
  }
  return Cases;
}

TEST(GlobalsOnDeviceCases, ThreeCoresRecorded) {
  const QList<GDB_GLOBALS_CASE> Cases = ReadGlobalsFixtures();
  ASSERT_EQ(Cases.size(), 3);
  QStringList Labels;
  for (const GDB_GLOBALS_CASE& c : Cases) {
    Labels << c.Label;
    EXPECT_GT(c.Values.size(), 50) << c.Label.toStdString();
  }
  Labels.sort();
  EXPECT_EQ(Labels, QStringList({QStringLiteral("values-cm0-O2-dwarf5"), QStringLiteral("values-cm3-O0-dwarf4"),
                                 QStringLiteral("values-rv32-O0-dwarf4")}));
}

class GlobalsOnDevice : public ::testing::TestWithParam<int> {
protected:
  void TearDown() override { Values.Close(); }
  CValuesOnDevice Values;
};

TEST_P(GlobalsOnDevice, GlobalsAgreeWithGdb) {
  const QList<GDB_GLOBALS_CASE> Cases = ReadGlobalsFixtures();
  ASSERT_LT(GetParam(), Cases.size());
  const GDB_GLOBALS_CASE& c = Cases[GetParam()];
  SCOPED_TRACE(c.Label.toStdString());
  // gdb stopped in main before any of its statements ran: main's entry sees
  // the same globals.
  ASSERT_NO_FATAL_FAILURE(Values.Start(c.Program, c.Core, c.Opt, c.Dwarf));
  CCallStack* cs = CCallStack::GetInstance();
  ASSERT_GE(cs->GetNumFrames(), 1);
  EXPECT_EQ(cs->GetFrame(0, 0)->GetFunctionText(), QStringLiteral("main"));
  cs->SetSelectedIndex(0);

  int Checked = 0;
  for (const auto& [sExpr, sGdb] : c.Values) {
    SCOPED_TRACE(sExpr.toStdString());
    ExpectSameNumber(sExpr, sGdb.toLongLong());
    ++Checked;
  }
  EXPECT_EQ(Checked, c.Values.size());
}

INSTANTIATE_TEST_SUITE_P(GdbFixtures, GlobalsOnDevice, ::testing::Values(0, 1, 2));

}  // namespace
