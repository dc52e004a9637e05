#pragma once
// gdb-multiarch on QEMU as the tests ask it for values: the program runs from reset to a
// breakpoint, then gdb runs the commands and prints their answers.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace MainWindowTesting {

// What gdb-multiarch prints for the commands at a stop on QEMU: the program runs from
// reset to a breakpoint at Where ("*InitRecords", "basic.c:85"), then each command runs.
// The program runs on QEMU's board of the core ("cm3": lm3s6965evb; "rv32": sifive_e).
inline QString GdbAt(const QString& sProgram, const QString& sWhere, const QStringList& aCommands,
              const QString& sCore = QStringLiteral("cm3")) {
  const QString sQemu = sCore == QLatin1String("rv32") ? QStringLiteral("qemu-system-riscv32 -M sifive_e")
                                                       : QStringLiteral("qemu-system-arm -M lm3s6965evb");
  // QEMU starting on a busy machine answers later than gdb's default two seconds.
  QStringList Args{"-batch", "-nx", "-ex", "set remotetimeout 60", "-ex",
                   "target remote | " + sQemu + " -nographic -monitor none -serial none "
                   "-kernel " + sProgram + " -S -gdb stdio",
                   "-ex", "break " + sWhere, "-ex", "continue"};
  for (const QString& sCommand : aCommands) {
    Args << "-ex" << sCommand;
  }
  Args << sProgram;
  QProcess Gdb;
  Gdb.start(QStringLiteral("gdb-multiarch"), Args);
  if (!Gdb.waitForFinished(60000)) {
    return QString();
  }
  return QString::fromUtf8(Gdb.readAllStandardOutput());
}

// The value gdb's "output EXPR" printed between the marks "<" and ">".
inline QString GdbValue(const QString& sOut, const QString& sName) {
  const QString sStart = QStringLiteral("<%1=").arg(sName);
  const qsizetype At = sOut.indexOf(sStart);
  if (At < 0) return QStringLiteral("<none>");
  const qsizetype End = sOut.indexOf(QLatin1Char('>'), At + sStart.size());
  return sOut.mid(At + sStart.size(), End - At - sStart.size());
}

inline QStringList GdbOutputs(const QStringList& aExprs) {
  QStringList a;
  for (const QString& s : aExprs) {
    a << QStringLiteral("printf \"<%1=\"").arg(s) << QStringLiteral("output %1").arg(s) << "printf \">\\n\"";
  }
  return a;
}

}  // namespace MainWindowTesting
