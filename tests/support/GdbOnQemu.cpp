#include "GdbOnQemu.h"

#include <QProcess>

#include "QemuServer.h"

namespace TestSupport {

QString GdbOnQemu(const std::string& Core, const QString& sProgram, const QStringList& aCommands,
                  const std::vector<std::string>& aQemuArgs, QString* psError) {
  CQemuServer Qemu;  // QEMU ends with it
  std::vector<std::string> aArgs = {"-kernel", sProgram.toStdString()};
  aArgs.insert(aArgs.end(), aQemuArgs.begin(), aQemuArgs.end());
  std::string sQemuError;
  if (!Qemu.Start(Core, sQemuError, aArgs)) {
    if (psError) *psError = QString::fromStdString(sQemuError);
    return QString();
  }
  // QEMU starting on a busy machine answers later than gdb's default two seconds.
  QStringList aGdbArgs{"-batch", "-nx", "-ex", "set remotetimeout 60", "-ex",
                       QStringLiteral("target remote %1").arg(QString::fromStdString(Qemu.Address()))};
  for (const QString& sCommand : aCommands) aGdbArgs << "-ex" << sCommand;
  aGdbArgs << sProgram;
  QProcess Gdb;  // killed and waited for by its destructor when it does not finish
  Gdb.start(QStringLiteral("gdb-multiarch"), aGdbArgs);
  const bool IsDone = Gdb.waitForFinished(60000);
  if (psError) *psError = QString::fromUtf8(Gdb.readAllStandardError());
  return IsDone ? QString::fromUtf8(Gdb.readAllStandardOutput()) : QString();
}

}  // namespace TestSupport
