/*
 * Records the reader's messages in one process-wide list, and runs tools and handles files for the
 * tests. Constructing a MessageCapture empties that list and installs OnMessage, which appends a
 * copy of each record; the queries search the same list. Since it is shared, a second capture
 * erases the first one's messages, and destroying either one stops recording for both.
 */
#include "ReaderTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace ReaderTest {

namespace {
std::vector<CapturedMsg>& Store() {
  static std::vector<CapturedMsg> s;
  return s;
}

void OnMessage(const ELF_MSG_RECORD* r, void*) {
  CapturedMsg m;
  m.Code = r->Code;
  m.Flags = r->Flags;
  // A null text or context string is stored as an empty one, because a std::string must not be
  // built from null. At most four context strings are kept.
  m.Text = r->Text ? r->Text : "";
  for (U32 i = 0; i < r->NumContext && i < 4; ++i) {
    m.Context.push_back(r->Context[i] ? r->Context[i] : "");
  }
  Store().push_back(m);
}
}  // namespace

MessageCapture::MessageCapture() {
  Store().clear();
  ELF_SetMessageCallback(OnMessage);
}

MessageCapture::~MessageCapture() {
  ELF_SetMessageCallback(nullptr);
  Store().clear();
}

const std::vector<CapturedMsg>& MessageCapture::Messages() const { return Store(); }

bool MessageCapture::HasCode(U32 Code) const {
  for (const auto& m : Store()) {
    if (m.Code == Code) return true;
  }
  return false;
}

bool MessageCapture::HasText(const std::string& Text) const {
  for (const auto& m : Store()) {
    if (m.Text.find(Text) != std::string::npos) return true;
  }
  return false;
}

void MessageCapture::Clear() { Store().clear(); }

QString RunTool(const QString& Program, const QStringList& Args) {
  QProcess p;
  p.start(Program, Args);
  // A program that fails to start and one still running after 60 seconds both give a null string.
  // The exit code is not looked at.
  if (!p.waitForFinished(60000)) {
    return QString();
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

QString ToolPrefix(const QString& Core) {
  return Core == "rv32" ? QStringLiteral("riscv64-unknown-elf-") : QStringLiteral("arm-none-eabi-");
}

QString CoreOf(const QString& Path) { return QFileInfo(Path).baseName().section('-', 1, 1); }

QByteArray ReadFile(const QString& Path) {
  QFile f(Path);
  if (!f.open(QIODevice::ReadOnly)) {
    return QByteArray();
  }
  return f.readAll();
}

QString WriteTempFile(const QByteArray& Bytes, const QString& Name) {
  // One folder per test process, removed when the process ends.
  static QTemporaryDir dir(QDir::tempPath() + "/tavro-reader-tests-XXXXXX");
  // Repeating a name gives the same path and overwrites the earlier contents.
  QString path = dir.filePath(Name);
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    f.write(Bytes);
  }
  return path;
}

}  // namespace ReaderTest
