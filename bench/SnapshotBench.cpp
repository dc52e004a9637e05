// Debug snapshot save and load: 5 million trace PCs, 5 million timestamps,
// the execution counters of a 512 KB program image and 1 MB of target memory
// (from the memory cache, as without a target), through the application's
// host table. Prints time, MB/s of uncompressed content, the file size, the
// peak memory each step adds and the host's progress calls; and, for the
// same uncompressed bytes, the compressed stream's own write rate, with the
// save's share of it.

#include "BenchSupport.h"
#include "base/CompressedStreamFile.h"
#include "base/RecordArrays.h"
#include "dialogs/SnapshotDialog.h"
#include "dialogs/SnapshotHost.h"
#include "project/SnapshotFile.h"
#include "target/CoreProgram.h"
#include "target/MemCache.h"
#include "views/profile/ExecCounters.h"
#include "views/trace/InstrTraceStore.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr U64 kNumPCs = 5000000;
constexpr U64 kNumStamps = 5000000;
constexpr U64 kImageSize = 512 * 1024;
constexpr U64 kMemSize = 1024 * 1024;
constexpr U64 kImageAddr = 0x08000000;
constexpr U64 kRamAddr = 0x20000000;

void Check(bool Ok, const char* sWhat) {
  if (!Ok) {
    std::fprintf(stderr, "FAILED: %s\n", sWhat);
    std::exit(1);
  }
}


// A loop-like PC stream: a few functions run over and over, with branches.
void FillStores() {
  ITRACE_Clear();
  std::vector<U64> PCs(100000);
  U64 Pc = kImageAddr;
  U64 Seed = 12345;
  for (U64 Done = 0; Done < kNumPCs; Done += PCs.size()) {
    for (U64& v : PCs) {
      Seed = Seed * 6364136223846793005ull + 1442695040888963407ull;
      Pc = (Seed >> 60) == 0 ? kImageAddr + ((Seed >> 20) % (kImageSize / 2)) * 2 : Pc + 2;
      if (Pc >= kImageAddr + kImageSize) Pc = kImageAddr;
      v = Pc;
    }
    RECARR_AppendMany(&ITRACE_Store.PCs, PCs.size(), PCs.data());
  }
  std::vector<TRILO_STRACE_TIMESTAMP_INFO> Stamps(100000);
  U64 Cycles = 40000000000ull;
  U32 Index = 0;
  for (U64 Done = 0; Done < kNumStamps; Done += Stamps.size()) {
    for (auto& t : Stamps) {
      Cycles -= 1 + (Index % 7);
      t = {Cycles, Index++, 0};
    }
    RECARR_AppendMany(&ITRACE_Store.Timestamps, Stamps.size(), Stamps.data());
  }
  static std::vector<U8> s_Image(kImageSize);
  for (U64 i = 0; i < kImageSize; i++) s_Image[i] = static_cast<U8>((i * 31) ^ (i >> 5));
  const CORE_IMAGE_SEGMENT Seg{kImageAddr, kImageAddr, kImageSize, 40, 1, s_Image.data()};
  Check(CORE_InitProgramImage(1, &Seg) == 0, "program image");
  for (U64 a = kImageAddr; a < kImageAddr + kImageSize; a += 2) {
    if (((a >> 4) & 3) != 0) EXECCNT_SetCount(EXECCNT_GetSet(0), a, (a * 2654435761u) % 5000);
  }
  EXECCNT_SetTotal(EXECCNT_GetSet(0), kNumPCs);
  std::vector<U8> Mem(kMemSize);
  for (U64 i = 0; i < kMemSize; i++) Mem[i] = static_cast<U8>(i % 251 < 64 ? 0 : (i * 131) >> 3);
  MEMCACHE_Init(0);
  Check(MEMCACHE_Write(nullptr, kRamAddr, static_cast<U32>(kMemSize), Mem.data(), nullptr) > 0, "memory cache");
}

long FileSize(const char* sPath) {
  struct stat St;
  return stat(sPath, &St) == 0 ? static_cast<long>(St.st_size) : -1;
}

// The uncompressed content of a file.
std::vector<U8> Content(const char* sPath) {
  CSTREAM_HANDLE h = CSTREAM_Open(sPath, CSTREAM_FLAGS_READ);
  Check(h != nullptr, "open snapshot");
  U8 aMagic[8];
  Check(CSTREAM_Read(h, aMagic, 8) == 0, "first bytes");
  std::vector<U8> All(aMagic, aMagic + 8);
  All.resize(CSTREAM_GetNumBytes(h));
  Check(CSTREAM_Read(h, All.data() + 8, static_cast<I32>(All.size() - 8)) == 0, "content");
  CSTREAM_Close(h);
  return All;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  SNAPSHOT_InstallHost();
  FillStores();
  CSnapshotDialog::GetInstance()->GetRegionDialog()->AddRegion(QStringLiteral("RAM"), kRamAddr, kMemSize);
  const U32 Flags = DISABLE_SAVE_TARGET_REGS | DISABLE_SAVE_CONSOLE | DISABLE_SAVE_TERMINAL;

  char acPath[] = "/tmp/tavro-snapshot-bench-XXXXXX";
  const int Fd = mkstemp(acPath);
  Check(Fd >= 0, "temporary file");
  close(Fd);
  std::printf("Snapshot of %llu PCs, %llu timestamps, counters of %llu KB of code, %llu KB of memory\n",
              (unsigned long long)kNumPCs, (unsigned long long)kNumStamps, (unsigned long long)(kImageSize / 1024),
              (unsigned long long)(kMemSize / 1024));
  // The content size is known once saved; a first save gives it.
  Check(SNAPSHOT_Save(acPath, Flags) == 0, "first save");
  const std::vector<U8> Bytes = Content(acPath);
  const double Mb = Bytes.size() / 1e6;
  std::printf("uncompressed content %zu bytes\n", Bytes.size());

  // Saves and stream writes take turns, three each; the best of each counts
  // (the machine may be busy with other work).
  char acRef[] = "/tmp/tavro-snapshot-bench-ref-XXXXXX";
  const int RefFd = mkstemp(acRef);
  Check(RefFd >= 0, "temporary file");
  close(RefFd);
  double SaveSec = 1e9, StreamSec = 1e9;
  for (int Round = 0; Round < 3; Round++) {
    SaveSec = std::min(SaveSec, BENCH_Measure("snapshot save", Mb, [&] { Check(SNAPSHOT_Save(acPath, Flags) == 0, "save"); }));
    StreamSec = std::min(StreamSec, BENCH_Measure("stream write of the same bytes", Mb, [&] {
      CSTREAM_HANDLE h = CSTREAM_Open(acRef, CSTREAM_FLAGS_WRITE_NEW);
      Check(h != nullptr, "open for writing");
      Check(CSTREAM_Write(CSTREAM_GetSlot(h), Bytes.data(), static_cast<U32>(Bytes.size())) == 0, "write");
      Check(CSTREAM_Close(h) == 0, "close");
    }));
  }
  Check(SNAPSHOT_Save(acPath, Flags) == 0, "save");
  std::printf("  file %ld bytes (%.1f %% of the content), %u progress calls\n", FileSize(acPath),
              100.0 * FileSize(acPath) / Bytes.size(), SNAPSHOT_GetNumProgressCalls());
  BENCH_Measure("snapshot load", Mb, [&] { Check(SNAPSHOT_Load(acPath) == 0, "load"); });
  std::printf("  %u progress calls, %llu PCs back\n", SNAPSHOT_GetNumProgressCalls(),
              (unsigned long long)ITRACE_GetNumPCs());
  Check(ITRACE_GetNumPCs() == kNumPCs && ITRACE_GetNumTimestamps() == kNumStamps, "loaded trace");

  std::printf("best save %.3f s (%.1f MB/s), best stream write %.3f s (%.1f MB/s)\n", SaveSec, Mb / SaveSec,
              StreamSec, Mb / StreamSec);
  std::printf("save throughput: %.0f %% of the stream's own\n", 100.0 * StreamSec / SaveSec);
  unlink(acPath);
  unlink(acRef);
  return 0;
}
