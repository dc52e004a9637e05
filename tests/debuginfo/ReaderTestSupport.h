#pragma once
// Helpers of the reader tests: capture of the reader's messages, running the
// binutils tools over a test program, temporary copies of programs.

#include "debuginfo/ElfReader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace ReaderTest {

struct CapturedMsg {
  U32 Code;
  U32 Flags;
  std::string Text;
  std::vector<std::string> Context;
};

// Installs a message callback that records every report while it lives.
class MessageCapture {
 public:
  MessageCapture();
  ~MessageCapture();
  const std::vector<CapturedMsg>& Messages() const;
  bool HasCode(U32 Code) const;
  bool HasText(const std::string& Text) const;
  void Clear();
};

// Output of a tool (stdout), empty when it cannot run.
QString RunTool(const QString& Program, const QStringList& Args);
// The binutils of a core: "arm-none-eabi-" or "riscv64-unknown-elf-".
QString ToolPrefix(const QString& Core);
// The core a test program's file name carries ("cm3" of "symdb-cm3-O2-dwarf4.elf").
QString CoreOf(const QString& Path);
QByteArray ReadFile(const QString& Path);
// Writes bytes to a new temporary file and answers its path.
QString WriteTempFile(const QByteArray& Bytes, const QString& Name);

}  // namespace ReaderTest
