// Every instruction of the built test programs, as the GNU objdump of the
// target's toolchain lists it, against our plug-ins: same length, same branch
// or call target, same mnemonic and operands once both texts are brought to
// one form (case, blanks, number bases, width suffixes and a few spellings).
// Data items marked by mapping symbols must come out as data.

#include <ostream>
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <map>

#include "PluginTestHost.h"
#include "support/TestSupport.h"

using namespace CorePluginTest;

namespace {

// Two parameterised suites feed one comparison: the first takes ready-built programs, the second
// assembles a source into a temporary object file first. CompareWithObjdump loads the file into an
// image the plug-in works on, parses the objdump listing into OBJDUMP_LINE records and puts each
// through a data or an instruction check. Objdump's spellings are first rewritten to the
// plug-in's, then the Canonical helpers reduce both texts to one form, so the rewrites must come
// before them. Differences are collected as text rather than asserted one by one, so a single run
// shows many of them.
struct OBJDUMP_LINE {
  uint64_t Addr;
  uint32_t Length;
  QString Mnemonic;
  QString Operands;
};

// Yields an empty list when the tool cannot be started; the caller's minimum line count turns that
// into a failure. The -z option makes objdump list runs of zero bytes that it would otherwise
// skip.
std::vector<OBJDUMP_LINE> RunObjdump(const QString& Tool, const QString& Path) {
  QProcess p;
  p.start(Tool, {"-d", "-z", Path});
  p.waitForFinished(60000);
  // Address, colon, tab, hex bytes, tab, mnemonic and, optionally, a tab and the operands. Section
  // headings, symbol labels and blank lines do not fit and are dropped.
  static const QRegularExpression s_Line(R"(^\s*([0-9a-f]+):\t([0-9a-f ]+?)\s*\t(\S+)(?:\t(.*))?$)");
  std::vector<OBJDUMP_LINE> Lines;
  for (const QString& Text : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
    QRegularExpressionMatch m = s_Line.match(Text);
    if (!m.hasMatch()) {
      continue;
    }
    OBJDUMP_LINE l;
    l.Addr = m.captured(1).toULongLong(nullptr, 16);
    // Two hex digits make a byte: "f000 f801" is 8 digits without the blank, so 4 bytes.
    l.Length = static_cast<uint32_t>(QString(m.captured(2)).remove(' ').size() / 2);
    l.Mnemonic = m.captured(3);
    l.Operands = m.captured(4);
    Lines.push_back(l);
  }
  return Lines;
}

// Numbers in decimal (32-bit wrap), no blanks, lower case.
QString CanonicalOperands(QString s) {
  s = s.toLower().remove(' ');
  // objdump's ARM register names for R9 to R12.
  static const QRegularExpression s_RegNames(R"(\b(sb|sl|fp|ip)\b)");
  static const std::map<QString, QString> s_Regs = {{"sb", "r9"}, {"sl", "r10"}, {"fp", "r11"}, {"ip", "r12"}};
  // The iterator walks the text as it was on entry, because the body rewrites s. Each replacement
  // covers every whole-word occurrence, so a name met again later simply finds nothing left to
  // replace.
  for (auto It = s_RegNames.globalMatch(QString(s)); It.hasNext();) {
    QRegularExpressionMatch m = It.next();
    s.replace(QRegularExpression("\\b" + m.captured(1) + "\\b"), s_Regs.at(m.captured(1)));
  }
  // Register ranges as lists: {d8-d9} is {d8,d9}.
  static const QRegularExpression s_Range(R"(\b([a-z])(\d+)-([a-z])(\d+)\b)");
  // Follows the register names so that r4-sl, by then r4-r10, is expanded too. The search restarts
  // at the front after each change and ends because every expansion removes one hyphenated range.
  for (QRegularExpressionMatch m = s_Range.match(s); m.hasMatch(); m = s_Range.match(s)) {
    QStringList Regs;
    for (int i = m.captured(2).toInt(); i <= m.captured(4).toInt(); ++i) {
      Regs << m.captured(1) + QString::number(i);
    }
    s.replace(m.capturedStart(), m.capturedLength(), Regs.join(','));
  }
  // Floating-point numbers in their shortest form: 1.0 is 1.
  static const QRegularExpression s_Float(R"((?<![0-9a-z_.])(\d+\.\d+(e[-+]?\d+)?))");
  // The next search starts one character after the last match, since a number already in shortest
  // form, such as 12.5, would match again forever. The lookbehind then keeps the tail 2.5 from
  // being taken as a number of its own.
  for (QRegularExpressionMatch m = s_Float.match(s); m.hasMatch(); m = s_Float.match(s, m.capturedStart() + 1)) {
    s.replace(m.capturedStart(), m.capturedLength(), QString::number(m.captured(1).toDouble(), 'g', 9));
  }
  // The lookarounds leave digits inside names such as r10 alone, as well as the fraction of 1.5.
  static const QRegularExpression s_Num(R"((?<![a-z0-9_.])(-?)(0x[0-9a-f]+|[0-9]+)(?![0-9a-z_]))");
  QString Out;
  qsizetype Last = 0;
  auto It = s_Num.globalMatch(s);
  while (It.hasNext()) {
    QRegularExpressionMatch m = It.next();
    Out += s.mid(Last, m.capturedStart() - Last);
    bool Ok = false;
    // Base 0 understands the 0x prefix but would also read 010 as 8, so numbers with a leading
    // zero are parsed again in base 10 and give 10.
    qulonglong v = m.captured(2).toULongLong(&Ok, 0);
    if (m.captured(2).size() > 1 && m.captured(2).startsWith('0') && !m.captured(2).startsWith("0x")) {
      v = m.captured(2).toULongLong(&Ok, 10);  // no octal
    }
    if (!m.captured(1).isEmpty()) {
      v = 0 - v;
    }
    // Keeping the low 32 bits makes signed and unsigned spellings equal: -4 and 0xfffffffc both
    // become 4294967292.
    Out += QString::number(v & 0xFFFFFFFFull);
    Last = m.capturedEnd();
  }
  Out += s.mid(Last);
  Out.remove('#');
  // Makes [r3, #0] equal to [r3]. It relies on the blanks and the # being gone and on 0x0 having
  // become 0.
  Out.replace(",0]", "]");
  static const QRegularExpression s_Lo(R"(^(lo|hs)$)");
  if (s_Lo.match(Out).hasMatch()) {
    Out = Out == "lo" ? "cc" : "cs";  // the condition of an IT instruction
  }
  return Out;
}

// The width suffix has to go first, because the later steps look at the end of the name or at the
// whole name: blo.n becomes blo and then bcc. Operands are only inspected, to tell RISC-V
// immediate forms from register forms.
QString CanonicalMnemonic(QString m, const QString& Operands, bool Riscv) {
  m = m.toLower();
  if (m.endsWith(".n") || m.endsWith(".w")) {
    m.chop(2);
  }
  if (!Riscv && m.size() > 2 && (m.endsWith("lo") || m.endsWith("hs"))) {
    m = m.left(m.size() - 2) + (m.endsWith("lo") ? "cc" : "cs");  // the two spellings of the carry conditions
  }
  static const std::map<QString, QString> s_Aliases = {
      {".short", ".hword"}, {".2byte", ".hword"},
      {".4byte", ".word"}, {"ldmia", "ldm"}, {"stmia", "stm"}};
  auto It = s_Aliases.find(m);
  if (It != s_Aliases.end()) {
    m = It->second;
  }
  static const QRegularExpression s_LastIsNum(R"(,\s*#?-?(0x[0-9a-f]+|[0-9]+)$)");
  // With a number last, csrw becomes csrwi. csrr is left out because its last operand names the
  // CSR to read, so a number there is no immediate.
  if (Riscv && m.startsWith("csr") && !m.endsWith('i') && m != "csrr" &&
      s_LastIsNum.match(Operands.toLower()).hasMatch()) {
    m += 'i';  // objdump writes the immediate CSR forms without their "i"
  }
  if (Riscv) {
    // objdump shows the immediate forms of these as the register form with a number.
    static const std::map<QString, QString> s_Imm = {
        {"add", "addi"},   {"and", "andi"},   {"or", "ori"},     {"xor", "xori"},   {"sll", "slli"},
        {"srl", "srli"},   {"sra", "srai"},   {"slt", "slti"},   {"sltu", "sltiu"}, {"addw", "addiw"},
        {"sllw", "slliw"}, {"srlw", "srliw"}, {"sraw", "sraiw"}};
    static const QRegularExpression s_LastNum(R"(,-?(0x[0-9a-f]+|[0-9]+)$)");
    auto Imm = s_Imm.find(m);
    // "add a0,a1,16" becomes addi while "add a0,a1,a2" stays. The number must directly follow a
    // comma and end the text, so an offset such as 16(a1) does not count.
    if (Imm != s_Imm.end() && s_LastNum.match(Operands.toLower().remove(' ')).hasMatch()) {
      m = Imm->second;
    }
  }
  return m;
}

// Drops a trailing comment of either side and the "<symbol>" parts.
QString StripComment(QString s, bool Riscv) {
  for (QChar c : {QChar('@'), QChar(';'), QChar('<')}) {
    qsizetype i = s.indexOf(c);
    if (i >= 0) {
      s.truncate(i);
    }
  }
  // Only RISC-V text may be cut here: in ARM operands # introduces an immediate, and cutting would
  // lose it.
  if (Riscv) {
    qsizetype i = s.indexOf('#');
    if (i >= 0) {
      s.truncate(i);
    }
  }
  return s.trimmed();
}

// Splits off the last operand (the branch target).
QString WithoutLastOperand(const QString& Ops, QString* pLast) {
  // "r0, 84" gives the target 84 and leaves r0. Without a comma the whole text is the target and
  // nothing is left.
  qsizetype i = Ops.lastIndexOf(',');
  *pLast = (i < 0 ? Ops : Ops.mid(i + 1)).trimmed();
  return i < 0 ? QString() : Ops.left(i);
}

// The three names select the file through TestSupport::ProgramPath and also form the test's name.
// The core name rv32 switches the test to RISC-V.
struct PROGRAM_CASE {
  const char* sProgram;
  const char* sCore;
  const char* sOpt;
};
// Readable and the same in every build (ctest names the tests by it).
inline void PrintTo(const PROGRAM_CASE& c, std::ostream* pOs) {
  *pOs << "{" << (c.sProgram ? c.sProgram : "-") << ", " << (c.sCore ? c.sCore : "-")
       << ", " << (c.sOpt ? c.sOpt : "-") << "}";
}

// Compares objdump's listing of an ELF file with our plug-in's answers; the
// mismatches, and the number of data items seen.
void CompareWithObjdump(const QString& Path, bool Riscv, uint32_t CoreId, QStringList* pMismatches, int* pNumData) {
  // A failed ASSERT here leaves only this function; the calling test goes on to its own checks.
  CTestImage Image;
  ASSERT_TRUE(Image.LoadElf(Path.toStdString())) << Path.toStdString();
  CLoadedPlugin Plugin(Riscv ? "CoralinRISCV" : "CoralinARM", CoreId);
  ASSERT_TRUE(Plugin.Ok());
  CLoadedPlugin::SetImage(&Image);

  // Data regions from the mapping symbols, as the host builds them.
  std::map<uint64_t, uint8_t> Mapping;
  // Symbols of ELF type 0 in code are offered to the plug-in, and those it accepts with 0 mark
  // where a region starts. A region runs up to the next mark, so starts alone are enough.
  for (const ELF_SYMBOL& s : Image.Symbols()) {
    uint8_t Kind = 0;
    if (s.Type == 0 && s.InCode && Plugin.Api().pfClassifyMappingSymbol(s.Name.c_str(), &Kind, nullptr, 0) == 0) {
      Mapping[s.Value] = Kind;
    }
  }
  // The nearest mark at or below the address decides. With code from 0x100 and data from 0x120,
  // 0x11e is code and 0x122 is data; an address before the first mark is not data.
  auto IsData = [&](uint64_t Addr) {
    auto It = Mapping.upper_bound(Addr);
    return It != Mapping.begin() && std::prev(It)->second == MAPPING_KIND_DATA;
  };

  std::vector<OBJDUMP_LINE> Lines = RunObjdump(Riscv ? "riscv64-unknown-elf-objdump" : "arm-none-eabi-objdump", Path);
  // Without a minimum, a tool that did not run or output that did not parse would pass with
  // nothing compared.
  ASSERT_GT(Lines.size(), 20u);
  int& NumData = *pNumData;
  QStringList& Mismatches = *pMismatches;
  for (const OBJDUMP_LINE& l : Lines) {
    QString Where = QString("0x%1 %2 %3").arg(l.Addr, 0, 16).arg(l.Mnemonic, l.Operands);
    // Objdump prints directives such as .word or .short for what it does not decode, and their
    // names start with a dot.
    bool ObjdumpData = l.Mnemonic.startsWith('.');
    if (ObjdumpData && !IsData(l.Addr)) {
      // No mapping symbol says data, but objdump found no instruction: neither may we.
      int Len = 0;
      Plugin.Disassemble(l.Addr, &Len);
      if (Len > 0 || Plugin.InstInfo(l.Addr).Length != 0) {
        Mismatches << Where + " | decoded as an instruction";
      }
      continue;
    }
    if (IsData(l.Addr)) {
      char ac[128] = {};
      // The plug-in is given objdump's item length, so both describe the same bytes, and it must
      // report that length back.
      int r = Plugin.Api().pfDisassembleData(l.Addr, l.Length, ac, sizeof(ac));
      QString Ours = QString::fromUtf8(ac);
      // The plug-in's text is mnemonic, tab, operands. ".short 0x0010" and ".hword 16" both end as
      // ".hword 16".
      QString Expected = CanonicalMnemonic(l.Mnemonic, l.Operands, Riscv) + " " + CanonicalOperands(l.Operands);
      QString Got = CanonicalMnemonic(Ours.section('\t', 0, 0), {}, Riscv) + " " + CanonicalOperands(Ours.section('\t', 1));
      if (!IsData(l.Addr) || r != static_cast<int>(l.Length) || Got != Expected) {
        Mismatches << Where + " | data: " + Ours;
      }
      ++NumData;
      continue;
    }
    // The plug-in answers twice, once as text with a length and once as INST_INFO; both lengths
    // are held against objdump's below.
    int Len = 0;
    QString Text = QString::fromUtf8(Plugin.Disassemble(l.Addr, &Len));
    INST_INFO Info = Plugin.InstInfo(l.Addr);
    QString OurMnemonic = Text.section('\t', 0, 0);
    QString OurOps = StripComment(Text.section('\t', 1, 1), Riscv);
    QString TheirOps = StripComment(l.Operands, Riscv);
    QString TheirTarget;
    QString OurTarget;
    // Targets are compared as numbers, then removed so that the remaining operands can be compared
    // as text. Objdump writes them in hex without a prefix, hence base 16 for its side and base 0
    // for ours. A wrong target does not end the check, so one instruction can give two entries.
    if (Info.Flags & INST_FLAG_BRANCH) {
      TheirOps = WithoutLastOperand(TheirOps, &TheirTarget);
      OurOps = WithoutLastOperand(OurOps, &OurTarget);
      if (TheirTarget.toULongLong(nullptr, 16) != Info.Target || OurTarget.toULongLong(nullptr, 0) != Info.Target) {
        Mismatches << Where + " | target: " + Text;
      }
    }
    QString TheirMnemonic = l.Mnemonic;
    static const QRegularExpression s_FloatImm(R"(@\s*0x[0-9a-f]+\s+(\S+)$)");
    // Searches the raw operands, because StripComment has already cut the comment from TheirOps.
    // "s0, #112 @ 0x3f800000 1.0" becomes "s0, #1.0".
    QRegularExpressionMatch FloatImm = s_FloatImm.match(l.Operands);
    if (!Riscv && TheirMnemonic.startsWith("vmov") && FloatImm.hasMatch()) {
      TheirOps = TheirOps.section('#', 0, 0) + "#" + FloatImm.captured(1);  // objdump gives the value in a comment
    }
    if (!Riscv && TheirMnemonic.startsWith("neg")) {
      TheirMnemonic = "rsb" + TheirMnemonic.mid(3);  // the pre-unified spelling of RSB Rd, Rm, #0
      TheirOps += ", #0";
    }
    static const QRegularExpression s_Adr(R"(\(adr\s+(\w+),\s*([0-9a-f]+))");
    // The raw operands are needed here too, as the address stands in the comment. Only the
    // destination register remains on both sides for the text comparison.
    QRegularExpressionMatch Adr = s_Adr.match(l.Operands);
    if (!Riscv && Adr.hasMatch()) {
      // objdump spells ADR as ADD Rd, PC, #imm with the address in a comment.
      TheirMnemonic = "adr";
      TheirOps = Adr.captured(1);
      if (Adr.captured(2).toULongLong(nullptr, 16) != Info.Target) {
        Mismatches << Where + " | ADR target: " + Text;
      }
      OurOps = WithoutLastOperand(OurOps, &OurTarget);
    }
    static const QRegularExpression s_StackList(R"(^sp!,\s*(\{.*\})$)");
    QRegularExpressionMatch Stack = s_StackList.match(TheirOps);
    // "stmdb sp!, {r4, lr}" becomes "push {r4, lr}". Both names are five letters long, so mid(5)
    // keeps whatever suffix follows.
    if (!Riscv && Stack.hasMatch() && (TheirMnemonic.startsWith("stmdb") || TheirMnemonic.startsWith("ldmia"))) {
      TheirMnemonic = (TheirMnemonic.startsWith("stmdb") ? "push" : "pop") + TheirMnemonic.mid(5);
      TheirOps = Stack.captured(1);
    }
    static const QRegularExpression s_MovShift(R"(^(\w+),\s*(\w+),\s*(lsl|lsr|asr|ror)\s*(#\d+)$)");
    QRegularExpressionMatch Shift = s_MovShift.match(TheirOps);
    // "movs r0, r1, lsl #3" becomes "lsls r0, r1, #3"; the part after mov, such as s or .w, is
    // carried over.
    if (!Riscv && TheirMnemonic.startsWith("mov") && Shift.hasMatch()) {
      TheirMnemonic = Shift.captured(3) + TheirMnemonic.mid(3);
      TheirOps = Shift.captured(1) + ", " + Shift.captured(2) + ", " + Shift.captured(4);
    }
    if (!Riscv && TheirMnemonic.startsWith("mov") && TheirOps.endsWith(", rrx")) {
      TheirMnemonic = "rrx" + TheirMnemonic.mid(3);
      TheirOps.chop(5);
    }
    if (!Riscv && TheirMnemonic == "muls" && TheirOps.count(',') == 1) {
      TheirOps += ", " + TheirOps.section(',', 0, 0);  // two-operand MULS Rd, Rm is MULS Rd, Rm, Rd
    }
    // Uses the rewritten mnemonic and operands, so every respelling of objdump's side has to stand
    // above this line.
    QString Expected = CanonicalMnemonic(TheirMnemonic, TheirOps, Riscv) + " " + CanonicalOperands(TheirOps);
    QString Got = CanonicalMnemonic(OurMnemonic, OurOps, Riscv) + " " + CanonicalOperands(OurOps);
    if (Len != static_cast<int>(l.Length) || Info.Length != l.Length || Got != Expected) {
      Mismatches << Where + " | ours: " + Text + " (" + QString::number(Len) + ")  [" + Expected + "] vs [" + Got + "]";
    }
  }
  // Image is a local of this function, so the pointer to it must not stay registered after the
  // return.
  CLoadedPlugin::SetImage(nullptr);
}

// The count covers all mismatches, but at most 60 of them are listed.
std::string Report(const QStringList& Mismatches) {
  return std::to_string(Mismatches.size()) + " mismatches:\n" + Mismatches.mid(0, 60).join('\n').toStdString();
}

class ObjdumpTableTest : public ::testing::TestWithParam<PROGRAM_CASE> {};

TEST_P(ObjdumpTableTest, InstructionsAndDataAgreeWithObjdump) {
  const PROGRAM_CASE& c = GetParam();
  bool Riscv = QString(c.sCore) == "rv32";
  QStringList Mismatches;
  int NumData = 0;
  CompareWithObjdump(TestSupport::ProgramPath(c.sProgram, c.sCore, c.sOpt, 4), Riscv, Riscv ? 0x13000000u : 0x0E000000u,
                     &Mismatches, &NumData);
  EXPECT_TRUE(Mismatches.isEmpty()) << Report(Mismatches);
  // Only the ARM programs must contain data; for RISC-V a count of zero is accepted.
  if (!Riscv) {
    EXPECT_GT(NumData, 0) << "the program's literal pools are data";
  }
}

// Assembler sources with instructions that compiled C rarely holds.
struct SOURCE_CASE {
  const char* sFile;     // in tests/data/coreplugins
  const char* sAs;
  // Split at single blanks, so a flag cannot contain one and a doubled blank would pass an empty
  // argument.
  const char* sFlags;
  // Selects the plug-in, the objdump and the spelling rules; CoreId then tells rv32 from rv64
  // within the same plug-in.
  bool Riscv;
  uint32_t CoreId;
};
// Readable and the same in every build (ctest names the tests by it).
inline void PrintTo(const SOURCE_CASE& c, std::ostream* pOs) {
  *pOs << "{" << (c.sFile ? c.sFile : "-") << ", " << (c.sAs ? c.sAs : "-") << ", " << (c.sFlags ? c.sFlags : "-")
       << ", " << c.CoreId << "}";
}

class ObjdumpSourceTest : public ::testing::TestWithParam<SOURCE_CASE> {};

TEST_P(ObjdumpSourceTest, InstructionsAgreeWithObjdump) {
  const SOURCE_CASE& c = GetParam();
  // Deletes the directory with the object file when the test ends, so it has to live until the
  // comparison is done.
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  QString Object = Dir.filePath("source.o");
  QProcess As;
  As.start(c.sAs, QString(c.sFlags).split(' ') + QStringList{TestSupport::DataDir() + "/coreplugins/" + c.sFile, "-o", Object});
  // Also false when the assembler could not be started at all.
  ASSERT_TRUE(As.waitForFinished(60000));
  ASSERT_EQ(As.exitCode(), 0) << As.readAllStandardError().toStdString();
  QStringList Mismatches;
  int NumData = 0;
  CompareWithObjdump(Object, c.Riscv, c.CoreId, &Mismatches, &NumData);
  EXPECT_TRUE(Mismatches.isEmpty()) << Report(Mismatches);
}

// The test name is the file name up to the dot, as in thumb for thumb.S, because googletest does
// not accept a dot in it.
INSTANTIATE_TEST_SUITE_P(
    Sources, ObjdumpSourceTest,
    ::testing::Values(
        SOURCE_CASE{"thumb.S", "arm-none-eabi-as", "-mcpu=cortex-m4 -mfpu=fpv4-sp-d16 -mthumb", false, 0x0E000000u},
        SOURCE_CASE{"rv32.S", "riscv64-unknown-elf-as", "-march=rv32imac_zicsr_zifencei -mabi=ilp32", true, 0x13000000u},
        SOURCE_CASE{"rv64.S", "riscv64-unknown-elf-as", "-march=rv64imac_zicsr_zifencei -mabi=lp64", true, 0x13400000u}),
    [](const ::testing::TestParamInfo<SOURCE_CASE>& i) { return QString(i.param.sFile).section('.', 0, 0).toStdString(); });

INSTANTIATE_TEST_SUITE_P(Programs, ObjdumpTableTest,
                         ::testing::Values(PROGRAM_CASE{"basic", "cm0", "O0"}, PROGRAM_CASE{"flow", "cm0", "O0"}, PROGRAM_CASE{"basic", "cm0", "O2"}, PROGRAM_CASE{"flow", "cm0", "O2"},
                                           PROGRAM_CASE{"basic", "cm3", "O0"}, PROGRAM_CASE{"flow", "cm3", "O0"}, PROGRAM_CASE{"basic", "cm3", "O2"}, PROGRAM_CASE{"flow", "cm3", "O2"},
                                           PROGRAM_CASE{"basic", "cm4", "O0"}, PROGRAM_CASE{"flow", "cm4", "O0"}, PROGRAM_CASE{"basic", "cm4", "O2"}, PROGRAM_CASE{"flow", "cm4", "O2"},
                                           PROGRAM_CASE{"basic", "rv32", "O0"}, PROGRAM_CASE{"flow", "rv32", "O0"}, PROGRAM_CASE{"basic", "rv32", "O2"}, PROGRAM_CASE{"flow", "rv32", "O2"}),
                         [](const ::testing::TestParamInfo<PROGRAM_CASE>& i) {
                           // Starting from a std::string makes each + join text, as in
                           // basic_cm0_O0; two plain char pointers could not be added.
                           return std::string(i.param.sProgram) + "_" + i.param.sCore + "_" + i.param.sOpt;
                         });

}  // namespace
