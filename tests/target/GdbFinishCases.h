#pragma once
// Where gdb's "finish" stops when given at a function's first instruction
// (tests/data/target/gdb_finish.txt, recorded on QEMU by
// tests/target/record_gdb_finish.py): the return address in the caller,
// in the middle of the caller's line.

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

#include "base/Types.h"
#include "support/TestSupport.h"

namespace DeviceTest {

struct GDB_FINISH_CASE {
  QString Func, Program, Core, Opt;
  int Dwarf = 5;
  U64 StopPC = 0;    // the function's first instruction
  U64 FinishPC = 0;  // where finish stopped
  U32 FinishLine = 0;
  QString FinishFunc;
  std::string Label() const { return QStringLiteral("%1 %2-%3-%4").arg(Func, Program, Core, Opt).toStdString(); }
};

inline std::vector<GDB_FINISH_CASE> ReadGdbFinishCases() {
  std::vector<GDB_FINISH_CASE> Cases;
  QFile File(TestSupport::DataDir() + QStringLiteral("/target/gdb_finish.txt"));
  if (!File.open(QIODevice::ReadOnly | QIODevice::Text)) return Cases;
  const QRegularExpression Stop(QStringLiteral("^(stop|finish) pc=0x([0-9a-f]+) line=(\\d+) func=(\\S+)"));
  for (const QString& Text : QString::fromUtf8(File.readAll()).split(QLatin1Char('\n'))) {
    const QStringList w = Text.split(QLatin1Char(' '));
    if (w.size() == 6 && w[0] == QStringLiteral("case")) {
      Cases.push_back(GDB_FINISH_CASE{w[1], w[2], w[3], w[4], w[5].toInt(), 0, 0, 0, {}});
      continue;
    }
    const QRegularExpressionMatch m = Stop.match(Text);
    if (!m.hasMatch() || Cases.empty()) continue;
    const U64 PC = m.captured(2).toULongLong(nullptr, 16);
    if (m.captured(1) == QStringLiteral("stop")) {
      Cases.back().StopPC = PC;
    } else {
      Cases.back().FinishPC = PC;
      Cases.back().FinishLine = m.captured(3).toUInt();
      Cases.back().FinishFunc = m.captured(4);
    }
  }
  return Cases;
}

}  // namespace DeviceTest
