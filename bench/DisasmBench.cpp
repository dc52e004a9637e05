// Instructions disassembled per second by our core support plug-ins over a
// target program, side by side with the cross toolchain's objdump -d on the
// same file. The program is the large generated one when it was built
// (TAVRO_BUILD_LARGE_PROGRAM), else the flow test program; the environment
// variables TAVRO_DISASM_ARM and TAVRO_DISASM_RISCV name other files. The
// host path adds the plug-in host and the core layer's instruction store.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QProcess>

#include <cstdlib>
#include <map>
#include <set>

#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "support/TestSupport.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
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

const PROGRAM s_aPrograms[] = {
    {"CoralinARM", 0x0E000000, "cm4", "arm-none-eabi-objdump", "TAVRO_DISASM_ARM"},
    {"CoralinRISCV", 0x13000000, "rv32", "riscv64-unknown-elf-objdump", "TAVRO_DISASM_RISCV"},
};

QString ProgramFile(const PROGRAM& p) {
  if (const char* s = getenv(p.sEnv)) {
    return QString::fromLocal8Bit(s);
  }
  QStringList Large = QDir(TestSupport::ProgramsDir())
                          .entryList({QString("large*-%1-O2-dwarf4.elf").arg(p.sCore)}, QDir::Files, QDir::Name);
  if (!Large.isEmpty()) {
    return TestSupport::ProgramsDir() + "/" + Large.first();
  }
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

// The same through the debugger's own path: the plug-in host, the core
// layer's program image, the analysis that fills the instruction store, and
// the texts of every instruction address it found.
void BM_HostDisassemble(benchmark::State& State) {
  const PROGRAM& p = s_aPrograms[State.range(0)];
  const QByteArray Path = ProgramFile(p).toLocal8Bit();
  ELF_FILE* pFile = ELF_Open(Path.constData(), false);
  if (!pFile) {
    State.SkipWithError("program not found");
    return;
  }
  ELF_SetProgramFile(pFile);
  CORE_InitProgramImageFromElf(pFile);
  COREHOST_SetPluginsDir(TestSupport::BinaryDir() + "/bin/Plugins");
  if (COREHOST_Init(static_cast<I32>(p.CoreId)) != 0) {
    State.SkipWithError("plug-in not loaded");
    ELF_Close(pFile);
    return;
  }
  CORE_AnalyzeProgram();
  std::vector<uint64_t> Addrs;
  const U32 NumSections = ELF_GetNumSections(pFile);
  for (U32 n = 0; n < NumSections; ++n) {
    if (ELF_GetSectionFlags(pFile, n) & 0x4) {
      const U64 Start = ELF_GetSectionAddr(pFile, n);
      for (U64 a = Start; a < Start + ELF_GetSectionSize(pFile, n); a += 2) {
        if (CORE_IsInstAddress(a)) {
          Addrs.push_back(a);
        }
      }
    }
  }
  char ac[512];
  for (auto _ : State) {
    for (uint64_t a : Addrs) {
      INST_INFO Info;
      CORE_GetInstInfoEx(a, &Info);
      benchmark::DoNotOptimize(CORE_DisassembleInst(a, ac, sizeof(ac)));
    }
  }
  COREHOST_Deinit();
  ELF_SetProgramFile(nullptr);
  CORE_FreeProgramImage();
  ELF_Close(pFile);
  State.SetItemsProcessed(static_cast<int64_t>(State.iterations() * Addrs.size()));
  State.SetLabel(ProgramFile(p).section('/', -1).toStdString() + ", " + std::to_string(Addrs.size()) + " instructions");
}

void BM_Objdump(benchmark::State& State) {
  const PROGRAM& p = s_aPrograms[State.range(0)];
  QString File = ProgramFile(p);
  int64_t Lines = 0;
  for (auto _ : State) {
    QProcess Proc;
    Proc.start(p.sObjdump, {"-d", File});
    if (!Proc.waitForFinished(600000) || Proc.exitCode() != 0) {
      State.SkipWithError("objdump failed");
      return;
    }
    Lines = Proc.readAllStandardOutput().count(":\t");  // one instruction or data line each
  }
  State.SetItemsProcessed(State.iterations() * Lines);
  State.SetLabel(File.section('/', -1).toStdString() + ", " + std::to_string(Lines) + " lines");
}

}  // namespace

BENCHMARK(BM_PluginDisassemble)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostDisassemble)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Objdump)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
