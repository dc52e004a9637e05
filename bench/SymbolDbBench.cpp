// Benchmark of the symbol database: the open with its twelve index steps
// (the step lines of the log), lookups per second for address-to-line,
// line-to-address and function-at-address, gdb-multiarch's time for the
// same lookups, and the load time of 16 MB Intel HEX and S-record files.
// Runs on the large generated program when it exists, else on a test program.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include <stdlib.h>

#include "debuginfo/DataFileLoader.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolLookup.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// The open's step lines, which reach the log through Qt's debug stream.
void PrintStepLine(QtMsgType, const QMessageLogContext&, const QString& sText) {
  if (sText.startsWith("Initialized") || sText.startsWith("ELF-API") || sText.startsWith("Function count") ||
      sText.startsWith("Global variable count"))
    std::printf("  | %s\n", sText.toUtf8().constData());
}

QString DefaultProgram() {
#ifdef TAVRO_LARGE_PROGRAM_PATH
  if (QFile::exists(TAVRO_LARGE_PROGRAM_PATH)) return TAVRO_LARGE_PROGRAM_PATH;
#endif
#ifdef TAVRO_TEST_PROGRAMS_DIR
  return QStringLiteral(TAVRO_TEST_PROGRAMS_DIR "/basic-cm3-O2-dwarf5.elf");
#else
  return QString();
#endif
}

// gdb-multiarch's time for a batch of commands, minus the time of loading alone.
double GdbSeconds(const QString& Program, const QStringList& Commands) {
  QTemporaryDir Dir;
  auto Run = [&](const QStringList& Cmds) -> double {
    QFile f(Dir.filePath("cmds.gdb"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(Cmds.join('\n').toUtf8() + "\n");
    f.close();
    QProcess p;
    const auto t0 = Clock::now();
    p.start("gdb-multiarch", {"-nx", "-batch", "-x", f.fileName(), Program});
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit) return -1;
    return Seconds(t0, Clock::now());
  };
  const double Base = Run({"info line main"});
  const double All = Run(QStringList{"info line main"} + Commands);
  return (Base < 0 || All < 0) ? -1 : std::max(0.0, All - Base);
}

QByteArray HexRecord(U32 Type, U32 Addr, const QByteArray& Data) {
  QByteArray b;
  b.append(static_cast<char>(Data.size()));
  b.append(static_cast<char>(Addr >> 8));
  b.append(static_cast<char>(Addr));
  b.append(static_cast<char>(Type));
  b.append(Data);
  U32 Sum = 0;
  for (char c : b) Sum += static_cast<U8>(c);
  b.append(static_cast<char>((0x100 - (Sum & 0xFF)) & 0xFF));
  return ":" + b.toHex().toUpper() + "\r\n";
}

QByteArray SRecord(U32 Addr, const QByteArray& Data) {
  QByteArray b;
  b.append(static_cast<char>(4 + Data.size() + 1));
  for (int i = 3; i >= 0; --i) b.append(static_cast<char>(Addr >> (8 * i)));
  b.append(Data);
  U32 Sum = 0;
  for (char c : b) Sum += static_cast<U8>(c);
  b.append(static_cast<char>(~Sum & 0xFF));
  return "S3" + b.toHex().toUpper() + "\r\n";
}

void BenchRecordFile(const char* Kind, bool IsHex) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath(IsHex ? "big.hex" : "big.srec");
  QFile f(Path);
  f.open(QIODevice::WriteOnly);
  QByteArray Data(32, '\0');
  U32 Addr = 0;
  qint64 Written = 0;
  while (Written < 16 * 1000 * 1000) {
    for (int i = 0; i < 32; ++i) Data[i] = static_cast<char>(Addr + i);
    QByteArray Line;
    if (IsHex && (Addr & 0xFFFF) == 0) Line += HexRecord(4, 0, QByteArray::fromHex(QByteArray::number(Addr >> 16, 16).rightJustified(4, '0')));
    Line += IsHex ? HexRecord(0, Addr & 0xFFFF, Data) : SRecord(Addr, Data);
    f.write(Line);
    Written += Line.size();
    Addr += 32;
  }
  f.close();
  const auto t0 = Clock::now();
  const QMemBlocks b = WexFile::CFileWorker::GetInstance()->LoadDataFile(Path, ~0ull);
  const auto t1 = Clock::now();
  std::printf("%s file of %.1f MB: %.3f s, %lld block(s), %llu bytes\n", Kind, Written / 1e6, Seconds(t0, t1),
              static_cast<long long>(b.size()), b.isEmpty() ? 0ull : static_cast<unsigned long long>(b[0].Size));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  const QString Program = argc > 1 ? QString::fromLocal8Bit(argv[1]) : DefaultProgram();
  if (Program.isEmpty() || !QFile::exists(Program)) {
    std::printf("SymbolDbBench: no program\n");
    return 0;
  }
  std::printf("Program: %s\n", Program.toUtf8().constData());
  const QtMessageHandler pfOldHandler = qInstallMessageHandler(PrintStepLine);
  const auto t0 = Clock::now();
  if (ELFWRAP_Open(Program) != 0) {
    std::printf("ELFWRAP_Open failed\n");
    return 1;
  }
  const auto t1 = Clock::now();
  qInstallMessageHandler(pfOldHandler);
  std::printf("ELFWRAP_Open: %.3f s\n", Seconds(t0, t1));

  // The questions, each asked once in a shuffled order, right after the open
  // (no answer cached before): every mapped address and, for each, an
  // address half-way to the next one (inside the line), and as many
  // instruction-aligned addresses drawn at random over the mapped code; every
  // line with code, once.
  std::mt19937 Rng(3);
  std::vector<U64> Addrs;
  std::vector<CSrcLoc> Lines;
  {
    ELFWRAP_LOCK();
    const ELFWRAP_STATE& s = ELFWRAP_State();
    const CAddrArray& m = s.MappedAddrs();
    for (size_t i = 0; i < m.size(); ++i) {
      const U64 a = m[i];
      Addrs.push_back(a);
      const U64 Next = i + 1 < m.size() ? m[i + 1] : a + 4;
      const U64 Mid = (a + (Next - a) / 2) & ~1ull;
      if (Mid > a) Addrs.push_back(Mid);
    }
    if (!m.empty()) {
      std::uniform_int_distribution<U64> Anywhere(m.front(), m.back());
      for (size_t i = 0; i < m.size(); ++i) Addrs.push_back(Anywhere(Rng) & ~1ull);
    }
    std::unordered_set<U64> Seen;
    for (U64 a : m) {
      const CSrcLoc l = s.AddrSrcLocs.Oldest(a, CSrcLoc{});
      if (l.IsValid() && Seen.insert(SRCLINE_Key(l)).second) Lines.push_back(l);
    }
  }
  // Names: those of the program's symbols and ELF symbols, once each, and as
  // many names that none has.
  std::vector<QString> Names;
  {
    ELFWRAP_LOCK();
    const ELFWRAP_STATE& s = ELFWRAP_State();
    std::unordered_set<std::string> Seen;
    for (const ELF_SYM_LIST* pList : {&s.TopLevelSyms, &s.ElfSymList}) {
      for (ELF_SYM_HANDLE h : *pList) {
        const char* n = ELF_GetSymName(h);
        if (n && *n && Seen.insert(n).second) Names.push_back(QString::fromUtf8(n));
      }
    }
    for (size_t i = 0, n = Names.size(); i < n; ++i) Names.push_back(Names[i] + QStringLiteral("_none"));
  }
  std::shuffle(Names.begin(), Names.end(), Rng);
  std::shuffle(Addrs.begin(), Addrs.end(), Rng);
  std::shuffle(Lines.begin(), Lines.end(), Rng);
  const size_t N = std::min<size_t>(Addrs.size() / 2, 200000);
  double Load[3] = {0, 0, 0};
  if (getloadavg(Load, 3) < 0) Load[0] = 0;
  std::printf("Lookups at load %.1f, %zu of %zu addresses and %zu of %zu lines\n", Load[0], N, Addrs.size(),
              std::min(N, Lines.size()), Lines.size());

  // Wall and CPU time of each kind of question; the first function question
  // also builds what the function lookups keep.
  U64 Sink = 0;
  auto Rate = [&](const char* Name, size_t Count, auto Fn) {
    const double c = ThreadCpuSeconds();
    const auto a = Clock::now();
    for (size_t i = 0; i < Count; ++i) Sink += Fn(i);
    const double s = Seconds(a, Clock::now());
    const double Cpu = ThreadCpuSeconds() - c;
    std::printf("%-22s %9zu lookups, %.3f s (cpu %.3f s), %.2f M per second (cpu %.2f M)\n", Name, Count, s, Cpu,
                Count / s / 1e6, Count / Cpu / 1e6);
  };
  Rate("address-to-line", N, [&](size_t i) { return ELFWRAP_GetAddrSrcLoc(Addrs[i]).Line; });
  Rate("line-to-address", std::min(N, Lines.size()), [&](size_t i) { return ELFWRAP_GetSrcLocAddr(Lines[i]); });
  Rate("function-at-address", N, [&](size_t i) { return ELFWRAP_GetFuncAtAddr(Addrs[i], false); });
  Rate("outermost function", N, [&](size_t i) { return ELFWRAP_GetFuncAtAddr(Addrs[N + i], true); });
  Rate("function (asked again)", N, [&](size_t i) { return ELFWRAP_GetFuncAtAddr(Addrs[i], false); });
  // The first name question builds the name indexes, as after an open.
  const size_t NumNames = std::min<size_t>(Names.size(), 400000);
  {
    const double c = ThreadCpuSeconds();
    const auto a = Clock::now();
    Sink += static_cast<U64>(ELFWRAP_FindSymsByName(Names[0], true, false, false, true, false).size());
    std::printf("%-22s %.3f s (cpu %.3f s)\n", "first name lookup", Seconds(a, Clock::now()), ThreadCpuSeconds() - c);
  }
  Rate("symbols by name", NumNames,
       [&](size_t i) { return ELFWRAP_FindSymsByName(Names[i], true, false, false, true, false).size(); });

  // gdb-multiarch on the same questions (a sample: it answers through its command interpreter).
  const size_t G = std::min<size_t>(2000, Addrs.size());
  QStringList A2L, L2A, Fn;
  for (size_t i = 0; i < G; ++i) {
    A2L << QStringLiteral("info line *0x%1").arg(Addrs[i], 0, 16);
    Fn << QStringLiteral("info symbol 0x%1").arg(Addrs[i], 0, 16);
  }
  for (size_t i = 0; i < std::min(G, Lines.size()); ++i) {
    const QString File = QFileInfo(ELFWRAP_GetSrcFilePath(Lines[i].File)).fileName();
    L2A << QStringLiteral("info line %1:%2").arg(File).arg(Lines[i].Line);
  }
  for (const auto& [Name, Cmds] : {std::pair{"address-to-line", A2L}, std::pair{"line-to-address", L2A},
                                    std::pair{"function-at-address", Fn}}) {
    const double s = GdbSeconds(Program, Cmds);
    if (s < 0) {
      std::printf("gdb-multiarch %-22s not available\n", Name);
    } else {
      std::printf("gdb-multiarch %-22s %6lld lookups, %.3f s, %.0f per second\n", Name,
                  static_cast<long long>(Cmds.size()), s, s > 0 ? Cmds.size() / s : 0.0);
    }
  }
  const auto c0 = Clock::now();
  ELFWRAP_Close();
  std::printf("ELFWRAP_Close: %.3f s (sink %llu)\n", Seconds(c0, Clock::now()), static_cast<unsigned long long>(Sink & 1));

  BenchRecordFile("Intel HEX", true);
  BenchRecordFile("S-record", false);
  return 0;
}
