// The instruction-trace store and the call-trace engine with 50 million
// traced instructions: the reader's batches of 500,000 PCs (one timestamp
// every 64 instructions) into the store, then the timeline's feeding of the
// same PCs, newest first, into the engine. The trace is a made-up program
// whose main calls one of 64 functions in turn; every fourth callee calls a
// leaf, and an interrupt handler runs every 10,000 instructions. Goals: at
// least 50 million instructions per second each, and the bytes each holds
// per instruction. An argument gives another number of millions of
// instructions (a small one for a run under callgrind).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "BenchSupport.h"
#include "views/trace/CallTrace.h"
#include "views/trace/InstrTraceStore.h"

namespace {

U64 s_NumInsts = 50000000;
constexpr U32 kBatch = 500000;
constexpr U64 kFuncSize = 0x100;
constexpr int kNumFuncs = 64;
constexpr U64 kMain = 0x1000;
constexpr U64 kHandler = kMain + (kNumFuncs + 2) * kFuncSize;

// Calls sit at offset 0x10 of main and of every fourth callee, returns at 0x20.
int BenchInstInfo(U64 Addr, INST_INFO* pOut, I32, I32) {
  *pOut = INST_INFO{INST_SET_THUMB, 2, 0, 0, 0};
  const U64 Off = Addr % kFuncSize;
  if (Off == 0x10) {
    pOut->Flags = INST_FLAG_CALL | INST_FLAG_TRANSFER | INST_FLAG_BRANCH | INST_FLAG_TARGET_KNOWN;
  } else if (Off == 0x20) {
    pOut->Flags = INST_FLAG_RETURN | INST_FLAG_TRANSFER;
  }
  return 0;
}

int BenchIsVectorEntry(U64 Addr, U64, U8* pIsEntry) {
  *pIsEntry = Addr == kHandler;
  return 0;
}

// The trace forward in time, generated piece by piece.
class CTraceGen {
 public:
  U64 Next() {
    if (m_Pos++ % 10000 == 9999) {
      m_aStack.push_back(kHandler);  // the handler runs 17 instructions, then returns
    }
    U64& pc = m_aStack.back();
    const U64 Now = pc;
    const U64 Off = pc % kFuncSize;
    if (Off == 0x10 && pc / kFuncSize * kFuncSize != kHandler && m_aStack.size() < 3 &&
        (m_aStack.size() == 1 || (pc / kFuncSize) % 4 == 0)) {
      pc += 2;
      const U64 Callee = m_aStack.size() == 1 ? kMain + (1 + m_Callee++ % kNumFuncs) * kFuncSize
                                              : kMain + (kNumFuncs + 1) * kFuncSize;
      m_aStack.push_back(Callee);
    } else if (Off == 0x20 && m_aStack.size() > 1) {
      m_aStack.pop_back();
    } else if (Off == 0x20) {
      pc = kMain;  // main loops
    } else {
      pc += 2;
    }
    return Now;
  }

 private:
  U64 m_Pos = 0;
  U64 m_Callee = 0;
  std::vector<U64> m_aStack{kMain};
};

// The process's processor time in seconds (its own and the system's work for it): on a
// loaded machine a steadier measure than the wall clock.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

U64 StoreBytes() {
  return static_cast<U64>(ITRACE_Store.PCs.NumChunks) * ITRACE_Store.PCs.ChunkSize +
         static_cast<U64>(ITRACE_Store.Timestamps.NumChunks) * ITRACE_Store.Timestamps.ChunkSize;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::atoi(argv[1]) > 0) s_NumInsts = static_cast<U64>(std::atoi(argv[1])) * 1000000;
  // Generated forward in time, stored newest first.
  std::vector<U64> aPCs(s_NumInsts);
  CTraceGen Gen;
  for (U64 i = s_NumInsts; i-- > 0;) aPCs[i] = Gen.Next();
  ITRACE_Init(s_NumInsts, 100000000);
  std::vector<TRILO_STRACE_TIMESTAMP_INFO> aStamps(kBatch / 64);
  char sStoreName[64];
  char sEngineName[64];
  std::snprintf(sStoreName, sizeof(sStoreName), "store: %llu M instructions", (unsigned long long)(s_NumInsts / 1000000));
  std::snprintf(sEngineName, sizeof(sEngineName), "call-trace engine: %llu M instructions",
                (unsigned long long)(s_NumInsts / 1000000));
  double Cpu0 = CpuSeconds();
  const double sStore = BENCH_Measure(sStoreName, s_NumInsts / 1e6, [&] {
    for (U64 Done = 0; Done < s_NumInsts; Done += kBatch) {
      for (U32 k = 0; k < aStamps.size(); k++) {
        aStamps[k] = TRILO_STRACE_TIMESTAMP_INFO{(s_NumInsts - Done - k * 64) * 3, k * 64, 0};
      }
      ITRACE_AddTimestamps(static_cast<I64>(aStamps.size()), aStamps.data());
      ITRACE_AppendPCs(kBatch, aPCs.data() + Done);
      ITRACE_UpdateRates();
    }
  }, "M inst/s");
  const double cStore = CpuSeconds() - Cpu0;
  std::printf("store: %llu PCs, %.2f bytes an instruction\n", (unsigned long long)ITRACE_GetNumPCs(),
              static_cast<double>(StoreBytes()) / s_NumInsts);

  CALLTRACE_CORE Core{};
  Core.pfGetInstInfo = BenchInstInfo;
  Core.pfIsVectorEntry = BenchIsVectorEntry;
  Core.InstAlign = 2;
  Core.SeqDistance = 4;
  Core.ScanStep = 2;
  CALLTRACE_SetCore(&Core);
  CALLTRACE_Init(nullptr);
  for (int f = 0; f < kNumFuncs + 3; f++) {
    const U64 Start = kMain + f * kFuncSize;
    CALLTRACE_Results.aFuncs.push_back(CALLTRACE_FUNC{-1, Start, Start + kFuncSize, 0});
  }
  CALLTRACE_MarkExceptionHandlers();
  std::vector<U64> aRun(kBatch);
  Cpu0 = CpuSeconds();
  const double sEngine = BENCH_Measure(sEngineName, s_NumInsts / 1e6, [&] {
    for (U64 Done = 0; Done < s_NumInsts; Done += kBatch) {
      RECARR_ReadRun(&ITRACE_Store.PCs, Done, kBatch, aRun.data());
      CALLTRACE_AddPCs(kBatch, aRun.data());
    }
  }, "M inst/s");
  const double cEngine = CpuSeconds() - Cpu0;
  U64 NumRecords = 0;
  for (int l = 0; l <= CALLTRACE_Results.HighestLevel - CALLTRACE_Results.LowestLevel; l++) {
    NumRecords += CALLTRACE_GetRecordCount(l);
  }
  std::printf("engine: %llu records on %d levels, %.2f bytes an instruction\n", (unsigned long long)NumRecords,
              CALLTRACE_Results.HighestLevel - CALLTRACE_Results.LowestLevel + 1,
              static_cast<double>(CALLTRACE_GetMemoryUsage()) / s_NumInsts);
  std::printf("processor time: store %.3f s (%.1f M inst/s), engine %.3f s (%.1f M inst/s)\n", cStore,
              s_NumInsts / cStore / 1e6, cEngine, s_NumInsts / cEngine / 1e6);
  std::printf("goal 50 M inst/s: store %s, engine %s\n", s_NumInsts / sStore >= 50e6 ? "met" : "NOT met",
              s_NumInsts / sEngine >= 50e6 ? "met" : "NOT met");
  return 0;
}
