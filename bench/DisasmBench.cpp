// Disassembly of a whole program as a user waits for it, side by side with
// the cross toolchain's objdump -d writing to /dev/null: each iteration opens
// the program file, starts the core support plug-in, analyses the program's
// code into the instruction store and makes the text of every instruction.
// The plug-in alone (decoding and text, no host) is timed too. The Cortex-M
// program is the large generated one (built by scripts/bench), else the flow
// test program; the RISC-V one is the flow test program. The environment
// variables TAVRO_DISASM_ARM and TAVRO_DISASM_RISCV name other files.
//
// With TAVRO_DISASM_DIGEST set the program runs no benchmark: it makes the
// whole task's results once for each core (the instruction-information record
// and data item of every code address, the text and encoding of every item)
// and prints a digest of each, to compare two builds; when the variable names
// a file, the results are written there line by line too (the core's number
// is added to the name).

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "base/InstInfoStore.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "support/TestSupport.h"
#include "target/CoreLayer.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "target/ItemWalk.h"
#include "tests/platform/coreplugins/PluginTestHost.h"

using namespace CorePluginTest;

namespace {

struct PROGRAM {
  const char* sPlugin;
  uint32_t CoreId;
  const char* sCore;
  const char* sObjdump;
  const char* sEnv;
};

// The large program is Cortex-M code.
constexpr uint32_t s_LargeProgramCoreId = 0x0E000000;

const PROGRAM s_aPrograms[] = {
    {"CoralinARM", 0x0E000000, "cm4", "arm-none-eabi-objdump", "TAVRO_DISASM_ARM"},
    {"CoralinRISCV", 0x13000000, "rv32", "riscv64-unknown-elf-objdump", "TAVRO_DISASM_RISCV"},
};

QString ProgramFile(const PROGRAM& p) {
  if (const char* s = getenv(p.sEnv)) {
    return QString::fromLocal8Bit(s);
  }
#ifdef TAVRO_LARGE_PROGRAM_PATH
  if (p.CoreId == s_LargeProgramCoreId && QFileInfo::exists(QStringLiteral(TAVRO_LARGE_PROGRAM_PATH))) {
    return QStringLiteral(TAVRO_LARGE_PROGRAM_PATH);
  }
#endif
  return TestSupport::ProgramPath("flow", p.sCore, "O2", 4);
}

// Instruction addresses of the program's functions, skipping data marked by mapping symbols.
std::vector<uint64_t> InstructionAddrs(CLoadedPlugin& Plugin, const CTestImage& Image) {
  std::map<uint64_t, uint8_t> Mapping;
  for (const ELF_SYMBOL& s : Image.Symbols()) {
    uint8_t Kind = 0;
    if (s.Type == 0 && s.InCode && Plugin.Api().pfClassifyMappingSymbol(s.Name.c_str(), &Kind, nullptr, 0) == 0) {
      Mapping[s.Value] = Kind;
    }
  }
  std::set<uint64_t> Addrs;  // one entry per address: functions may have several names
  for (const ELF_SYMBOL& s : Image.Symbols()) {
    if (s.Type != 2 || s.Size == 0) {
      continue;
    }
    uint64_t Start = s.Value & ~1ull;
    for (uint64_t a = Start; a < Start + s.Size;) {
      auto It = Mapping.upper_bound(a);
      if (It != Mapping.begin() && std::prev(It)->second == MAPPING_KIND_DATA) {
        a += 2;
        continue;
      }
      INST_INFO Info = Plugin.InstInfo(a);
      if (Info.Length == 0) {
        a += 2;
        continue;
      }
      Addrs.insert(a);
      a += Info.Length;
    }
  }
  return std::vector<uint64_t>(Addrs.begin(), Addrs.end());
}

void BM_PluginDisassemble(benchmark::State& State) {
  const PROGRAM& p = s_aPrograms[State.range(0)];
  CTestImage Image;
  if (!Image.LoadElf(ProgramFile(p).toStdString())) {
    State.SkipWithError("program not found");
    return;
  }
  CLoadedPlugin Plugin(p.sPlugin, p.CoreId);
  if (!Plugin.Ok()) {
    State.SkipWithError("plug-in not loaded");
    return;
  }
  CLoadedPlugin::SetImage(&Image);
  std::vector<uint64_t> Addrs = InstructionAddrs(Plugin, Image);
  char ac[512];
  for (auto _ : State) {
    for (uint64_t a : Addrs) {
      INST_INFO Info;
      Plugin.Api().pfGetInstInfo(0, a, &Info);
      benchmark::DoNotOptimize(Plugin.Api().pfDisassembleInst(0, a, 0, ac, sizeof(ac)));
    }
  }
  CLoadedPlugin::SetImage(nullptr);
  State.SetItemsProcessed(static_cast<int64_t>(State.iterations() * Addrs.size()));
  State.SetLabel(ProgramFile(p).section('/', -1).toStdString() + ", " + std::to_string(Addrs.size()) + " instructions");
}

// Opens the program as the debugger opens it: the program file, the plug-in
// host, the core layer's program image and data items. Null with the reason.
ELF_FILE* OpenProgram(const PROGRAM& p, const QByteArray& Path, const char** psError) {
  COREHOST_SetPluginsDir(TestSupport::BinaryDir() + "/bin/Plugins");
  ELF_FILE* pFile = ELF_Open(Path.constData(), false);
  if (!pFile) {
    *psError = "program not found";
    return nullptr;
  }
  ELF_SetProgramFile(pFile);
  CORE_InitProgramImageFromElf(pFile);
  if (COREHOST_Init(static_cast<I32>(p.CoreId)) != 0) {
    *psError = "plug-in not loaded";
    ELF_SetProgramFile(nullptr);
    CORE_FreeProgramImage();
    ELF_Close(pFile);
    return nullptr;
  }
  CORE_ResetCoreParams(pFile);
  return pFile;
}

void CloseProgram(ELF_FILE* pFile) {
  COREHOST_Deinit();
  ELF_SetProgramFile(nullptr);
  CORE_FreeProgramImage();
  ELF_Close(pFile);
}

double LoadAverage() {
  double aLoad[3] = {};
  return getloadavg(aLoad, 3) > 0 ? aLoad[0] : 0.0;
}

// The texts of the instructions of the program's code sections, stepping from
// item to item (instruction or data unit), made on the core layer's worker
// threads and received here in address order.
void WalkInstructionTexts(ELF_FILE* pFile, const CORE_ITEM_USE_FUNC& pfUse) {
  std::vector<std::pair<U64, U64>> Ranges;
  const U32 NumSections = ELF_GetNumSections(pFile);
  for (U32 n = 0; n < NumSections; ++n) {
    if (ELF_GetSectionFlags(pFile, n) & 0x4) {
      const U64 Start = ELF_GetSectionAddr(pFile, n);
      Ranges.emplace_back(Start, Start + ELF_GetSectionSize(pFile, n));
    }
  }
  const auto Step = [](U64 a) {
    const U32 Len = CORE_GetItemSizeAt(a);
    return Len ? Len : 2u;
  };
  const auto Text = [](U64 a, std::string* psText) {
    psText->clear();
    char ac[512];
    if (CORE_IsInstAddress(a) && CORE_DisassembleInst(a, ac, sizeof(ac)) >= 0) {
      psText->assign(ac);
    }
  };
  CORE_WalkItems(Ranges, 1, Step, Text,
                 [&](U64 a, const char* sText, size_t Len) {
                   if (Len) {
                     pfUse(a, sText, Len);
                   }
                 },
                 CORE_GetWalkThreads(), 64 * 1024);
}

// The whole task through the debugger's own path: the program opened, the
// analysis that fills the instruction store, and the texts of every
// instruction address it found.
void BM_WholeTask(benchmark::State& State) {
  const PROGRAM& p = s_aPrograms[State.range(0)];
  const QByteArray Path = ProgramFile(p).toLocal8Bit();
  size_t NumInsts = 0;
  for (auto _ : State) {
    const char* sError = nullptr;
    ELF_FILE* pFile = OpenProgram(p, Path, &sError);
    if (!pFile) {
      State.SkipWithError(sError);
      return;
    }
    CORE_AnalyzeProgram();
    NumInsts = 0;
    WalkInstructionTexts(pFile, [&](U64, const char* sText, size_t) {
      benchmark::DoNotOptimize(sText);
      ++NumInsts;
    });
    CloseProgram(pFile);
  }
  State.counters["load"] = LoadAverage();
  State.SetItemsProcessed(static_cast<int64_t>(State.iterations() * NumInsts));
  State.SetLabel(ProgramFile(p).section('/', -1).toStdString() + ", " + std::to_string(NumInsts) + " instructions");
}

// User and system time of the child processes waited for so far.
double ChildrenCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_Objdump(benchmark::State& State) {
  const PROGRAM& p = s_aPrograms[State.range(0)];
  QString File = ProgramFile(p);
  const double Cpu0 = ChildrenCpuSeconds();
  for (auto _ : State) {
    QProcess Proc;
    Proc.setStandardOutputFile(QProcess::nullDevice());
    Proc.start(p.sObjdump, {"-d", File});
    if (!Proc.waitForFinished(600000) || Proc.exitCode() != 0) {
      State.SkipWithError("objdump failed");
      return;
    }
  }
  // objdump's own CPU time (user and system) per run, in seconds.
  State.counters["cpu_s"] = (ChildrenCpuSeconds() - Cpu0) / static_cast<double>(State.iterations());
  State.counters["load"] = LoadAverage();
  State.SetLabel(File.section('/', -1).toStdString() + " to /dev/null");
}

// FNV-1a over the lines of one kind of result.
struct DIGEST {
  uint64_t Hash = 0xCBF29CE484222325ull;
  uint64_t Count = 0;
  void Add(const std::string& s) {
    for (unsigned char c : s) {
      Hash = (Hash ^ c) * 0x100000001B3ull;
    }
    Hash = (Hash ^ '\n') * 0x100000001B3ull;
    ++Count;
  }
};

int PrintDigest(const PROGRAM& p, const char* sDumpPath) {
  const QByteArray Path = ProgramFile(p).toLocal8Bit();
  const char* sError = nullptr;
  ELF_FILE* pFile = OpenProgram(p, Path, &sError);
  if (!pFile) {
    std::printf("%s: %s\n", Path.constData(), sError);
    return 1;
  }
  const U64 Sum = CORE_AnalyzeProgram();
  FILE* pDump = nullptr;
  if (sDumpPath && *sDumpPath && std::strcmp(sDumpPath, "1") != 0) {
    pDump = std::fopen((std::string(sDumpPath) + "." + std::to_string(&p - s_aPrograms)).c_str(), "w");
  }
  DIGEST Records, Items, Texts, InstTexts, WalkTexts;
  char ac[512];
  char acLine[1200];
  const STORE_INST_INFO_OPS& Store = STORE_GetInstInfoStore();
  const U32 NumSections = ELF_GetNumSections(pFile);
  for (U32 n = 0; n < NumSections; ++n) {
    if (!(ELF_GetSectionFlags(pFile, n) & 0x4)) {
      continue;
    }
    const U64 Start = ELF_GetSectionAddr(pFile, n);
    const U64 End = Start + ELF_GetSectionSize(pFile, n);
    // Every address step: the stored record and the data item.
    for (U64 a = Start & ~1ull; a < End + 4; a += 2) {
      uint8_t Record[STORE_INST_INFO_SIZE] = {};
      const int Len = Store.pfGet ? Store.pfGet(Record, a) : -1;
      std::string Line = std::to_string(a) + " " + std::to_string(Len);
      if (Len > 0) {
        for (uint8_t b : Record) {
          std::snprintf(ac, sizeof(ac), " %02X", b);
          Line += ac;
        }
      }
      Records.Add(Line);
      std::snprintf(acLine, sizeof(acLine), "%llX item %lld size %u inst %d", static_cast<unsigned long long>(a),
                    static_cast<long long>(CORE_FindDataItem(a)), CORE_GetDataItemSize(a), CORE_IsInstAddress(a) ? 1 : 0);
      Items.Add(acLine);
      if (pDump) {
        std::fprintf(pDump, "%s\n%s\n", Line.c_str(), acLine);
      }
    }
    // The items as the text pass steps over them.
    for (U64 a = Start; a < End;) {
      const U32 Len = CORE_GetItemSizeAt(a);
      ac[0] = 0;
      const int r = CORE_DisassembleInst(a, ac, sizeof(ac));
      char acEnc[512] = {};
      const int e = CORE_GetInstEncodingText(a, acEnc);
      std::snprintf(acLine, sizeof(acLine), "%llX %u %d %s | %d %s", static_cast<unsigned long long>(a), Len, r, ac, e,
                    acEnc);
      Texts.Add(acLine);
      if (CORE_IsInstAddress(a) && r >= 0 && ac[0]) {
        InstTexts.Add(std::to_string(a) + " " + ac);
      }
      if (pDump) {
        std::fprintf(pDump, "%s\n", acLine);
      }
      a += Len ? Len : 2;
    }
  }
  // The whole task's own text pass (on worker threads) gives the same texts.
  WalkInstructionTexts(pFile, [&](U64 a, const char* sText, size_t Len) {
    WalkTexts.Add(std::to_string(a) + " " + std::string(sText, Len));
  });
  if (pDump) {
    std::fclose(pDump);
  }
  std::printf("%s: analysis sum %llu\n", Path.constData(), static_cast<unsigned long long>(Sum));
  std::printf("  records    %10llu %016llX\n", static_cast<unsigned long long>(Records.Count),
              static_cast<unsigned long long>(Records.Hash));
  std::printf("  data items %10llu %016llX\n", static_cast<unsigned long long>(Items.Count),
              static_cast<unsigned long long>(Items.Hash));
  std::printf("  texts      %10llu %016llX\n", static_cast<unsigned long long>(Texts.Count),
              static_cast<unsigned long long>(Texts.Hash));
  std::printf("  instruction texts, one thread %10llu %016llX, text pass %10llu %016llX%s\n",
              static_cast<unsigned long long>(InstTexts.Count), static_cast<unsigned long long>(InstTexts.Hash),
              static_cast<unsigned long long>(WalkTexts.Count), static_cast<unsigned long long>(WalkTexts.Hash),
              InstTexts.Hash == WalkTexts.Hash && InstTexts.Count == WalkTexts.Count ? "" : "  DIFFER");
  CloseProgram(pFile);
  return 0;
}

}  // namespace

BENCHMARK(BM_PluginDisassemble)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeTask)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Objdump)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  if (const char* sDigest = getenv("TAVRO_DISASM_DIGEST")) {
    int Result = 0;
    for (const PROGRAM& p : s_aPrograms) {
      Result |= PrintDigest(p, sDigest);
    }
    return Result;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
