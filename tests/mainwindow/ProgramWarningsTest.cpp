// A program whose debug information is damaged opens with a warning that names the damage:
// programs built from our sources, each spoilt in one place, opened with File.Open as the
// console runs it.

#include "CommandFixture.h"

#include <QFile>
#include <QtEndian>

#include <functional>

namespace {

using namespace CommandTest;

// The file offset and size of a section of a 32-bit little-endian ELF image; {-1, 0}
// when it has none of that name.
struct SECTION {
  qint64 Offset = -1;
  qint64 Size = 0;
  qint64 HeaderAt = -1;  // where its section header lies
};

SECTION FindSection(const QByteArray& Elf, const char* sName) {
  const auto U16At = [&](qint64 At) { return qFromLittleEndian<quint16>(Elf.constData() + At); };
  const auto U32At = [&](qint64 At) { return qFromLittleEndian<quint32>(Elf.constData() + At); };
  const qint64 Headers = U32At(0x20);
  const qint64 HeaderSize = U16At(0x2E);
  const int Count = U16At(0x30);
  const qint64 Names = U32At(Headers + U16At(0x32) * HeaderSize + 16);
  for (int i = 0; i < Count; ++i) {
    const qint64 At = Headers + i * HeaderSize;
    if (qstrcmp(Elf.constData() + Names + U32At(At), sName) == 0) {
      return {U32At(At + 16), U32At(At + 20), At};
    }
  }
  return {};
}

void PutU16(QByteArray* pElf, qint64 At, quint16 Value) { qToLittleEndian(Value, pElf->data() + At); }
void PutU32(QByteArray* pElf, qint64 At, quint32 Value) { qToLittleEndian(Value, pElf->data() + At); }

class ProgramWarningsTest : public CommandFixture {};

// Each damage gives the warning of its own kind, the code's message of the catalogue.
TEST_F(ProgramWarningsTest, EachDamageOfTheDebugInformationIsNamedByItsWarning) {
  struct CASE {
    const char* sName;
    std::function<void(QByteArray*)> Spoil;
    const char* sWarning;
  };
  const CASE aCases[] = {
      {"no-debug-info",
       [](QByteArray* p) {
         // The unit table's section emptied: the other debug sections are still there.
         PutU32(p, FindSection(*p, ".debug_info").HeaderAt + 20, 0);
       },
       "warning (90): The program file does not contain DWARF debug information."},
      {"unit-shorter-than-its-header",
       [](QByteArray* p) { PutU32(p, FindSection(*p, ".debug_info").Offset, 3); },
       "warning (91): The byte size of a compilation unit is less than expected from the unit's header "
       "information."},
      {"unit-version",
       [](QByteArray* p) { PutU16(p, FindSection(*p, ".debug_info").Offset + 4, 9); },
       "warning (92): The debug information for symbol ? is encoded in an unsupported version."},
      {"frame-entry-length",
       [](QByteArray* p) { PutU32(p, FindSection(*p, ".debug_frame").Offset, 0x7FFFFFF0); },
       "warning (95): ELF data section 'debug.frame' has an unexpected byte size."},
      {"directory-index",
       [](QByteArray* p) {
         // The first file entry of the first line table (before version 5) names directory 0x7F.
         const qint64 Table = FindSection(*p, ".debug_line").Offset;
         const int Fixed = qFromLittleEndian<quint16>(p->constData() + Table + 4) >= 4 ? 6 : 5;
         qint64 At = Table + 10;
         const int OpcodeBase = static_cast<U8>(p->at(At + Fixed - 1));
         At += Fixed + OpcodeBase - 1;
         while (p->at(At) != 0) At = p->indexOf('\0', At) + 1;  // the directories
         At = p->indexOf('\0', At + 1) + 1;                      // the first file's name
         (*p)[At] = 0x7F;
       },
       "warning (97): The address mapping table decoder encountered an invalid directory index."},
  };
  const QByteArray Good = [] {
    QFile File(TestSupport::ProgramPath("basic", "cm3", "O0", 4));
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
  }();
  ASSERT_FALSE(Good.isEmpty());
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sName);
    QByteArray Elf = Good;
    c.Spoil(&Elf);
    const QString sPath = m_Dir.filePath(QString::fromLatin1(c.sName) + QStringLiteral(".elf"));
    QFile File(sPath);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly) && File.write(Elf) == Elf.size());
    File.close();
    const QStringList aLines = Run(QStringLiteral("File.Open (\"%1\");").arg(sPath));
    EXPECT_EQ(aLines.filter(QString::fromLatin1(c.sWarning), Qt::CaseInsensitive).size(), 1) << aLines.join('\n').toStdString();
  }
}

}  // namespace
