#pragma once
// gdb-multiarch on a test program that runs on QEMU: QEMU starts halted with the program
// (CQemuServer, its gdbstub on a free port), gdb connects to it over TCP and runs the
// commands in batch mode. QEMU and gdb end before the call returns, also when gdb does
// not finish in time.

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace TestSupport {

// What gdb printed on its standard output for the commands ("-ex" each) run on the
// program on QEMU's board of the core ("cm3", "rv32"); empty when QEMU did not start or
// gdb did not finish within a minute. aQemuArgs go to QEMU besides the program (such as
// "-semihosting"); *psError, when given, receives gdb's standard error.
QString GdbOnQemu(const std::string& Core, const QString& sProgram, const QStringList& aCommands,
                  const std::vector<std::string>& aQemuArgs = {}, QString* psError = nullptr);

}  // namespace TestSupport
