#pragma once
// The emulated target: the CPU of one device run by the Unicorn emulator on
// a thread of the probe library, with the device's memory map, breakpoints,
// data watches, single step and, for Cortex-M, the system timer and the
// exception model.
//
// Time is a fixed clock: every executed instruction is one cycle of the
// device's nominal frequency, so runs are deterministic. The CPU runs in
// slices of instructions; between slices the run thread serves memory and
// register accesses of other threads (background memory access) and calls
// the run observers. A single step of the halted core runs on the caller's
// thread, with the engine locked.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/probe/EmuConditions.h"
#include "platform/probe/ProbeBackend.h"

struct uc_struct;

namespace probe {

class CCortexMSystem;

// A recording feature that follows the running core (instruction trace,
// SWO, sampling, the ZYM channel). Every call comes with the engine locked,
// on the run thread or, for a single step, on the stepping thread (one at a
// time); the observer may read and write target memory through the target's
// Locked... functions.
class IEmuRunObserver {
 public:
  virtual ~IEmuRunObserver() = default;
  // Asked when the observer is added: whether OnInstruction is wanted.
  virtual bool WantsInstructions() const { return false; }
  // Before each fetched instruction (address, length, cycle count).
  virtual void OnInstruction(U64 pc, U32 size, U64 cycle) { (void)pc; (void)size; (void)cycle; }
  // The instruction reported last was fetched and did not execute: its
  // condition failed (told before the next instruction, slice end or halt).
  virtual void OnNotExecuted() {}
  // A Cortex-M ITM stimulus port write.
  virtual void OnItmWrite(int port, U32 value, unsigned size, U64 cycle) {
    (void)port; (void)value; (void)size; (void)cycle;
  }
  // After each slice while running, and once when the core halts.
  virtual void OnSliceEnd(U64 cycle) { (void)cycle; }
  virtual void OnHalt(U64 cycle) { (void)cycle; }
};

class CEmuTarget : public CProbeBackend {
 public:
  CEmuTarget(const DEVICE_DESC& device, LogSink log);
  ~CEmuTarget() override;

  std::string Connect() override;
  int IsHalted() override;
  bool IsLost() const override { return m_lost.load(); }

  int Halt() override;
  int Go() override;
  int Step() override;
  int Reset(bool haltAfterReset) override;

  int ReadMem(U64 addr, U32 n, U8* data) override;
  int WriteMem(U64 addr, U32 n, const U8* data) override;

  int ReadReg(U32 index, U64* value) override;
  int WriteReg(U32 index, U64 value) override;
  int NumRegs() const override;
  const char* RegName(U32 index) const override;

  int SetCodeBreakpoint(U64 addr, bool hardware) override;
  int ClearCodeBreakpoint(U64 addr, bool hardware) override;
  int SetDataWatch(int unit, const DATA_WATCH& watch) override;
  int ClearDataWatch(int unit) override;

  int BackgroundAccess() const override { return 1; }
  U32 CoreClock() const override { return m_device.nominalHz; }
  U64 CycleCount() override;

  void DropConnection() override;
  std::vector<U8> NonVolatileImage() override;
  void SetNonVolatileImage(const std::vector<U8>& image) override;

  // Run observers (owned by the caller; remove before destroying them).
  void AddObserver(IEmuRunObserver* observer);
  void RemoveObserver(IEmuRunObserver* observer);
  bool AddRunObserver(IEmuRunObserver* observer) override {
    if (observer) AddObserver(observer);
    return true;
  }
  void RemoveRunObserver(IEmuRunObserver* observer) override { RemoveObserver(observer); }
  int ObserverRead(U64 addr, U32 n, U8* data) override { return LockedRead(addr, n, data); }
  // Memory access for observers, with the engine locked.
  int LockedRead(U64 addr, U32 n, U8* data);
  int LockedWrite(U64 addr, U32 n, const U8* data);

  // Instructions per slice while running (tests and benchmarks may tune it).
  void SetSliceSize(U64 instructions) { m_sliceSize = instructions; }

 private:
  enum class Stop { None, Budget, HaltRequest, Breakpoint, DataEvent, BkptInsn, Service, Fault, VectorCatch };
  enum class Service { None, ExcReturn, Svc, Fault, Interrupt };
  struct REGION {
    U32 addr;
    U32 size;
    bool flash;
    U8* host;
  };

  static void CodeHook(uc_struct* uc, U64 addr, U32 size, void* user);
  static void IntrHook(uc_struct* uc, U32 intno, void* user);
  static void MemHook(uc_struct* uc, int type, U64 addr, int size, I64 value, void* user);
  static U64 PpbRead(uc_struct* uc, U64 offset, unsigned size, void* user);
  static U64 ClintRead(uc_struct* uc, U64 offset, unsigned size, void* user);
  static void ClintWrite(uc_struct* uc, U64 offset, unsigned size, U64 value, void* user);
  static void PpbWrite(uc_struct* uc, U64 offset, unsigned size, U64 value, void* user);

  void ThreadMain();
  Stop RunFor(U64 budget, bool ignoreBpAtStart);
  Stop ExecuteOnce(U64 budget);
  bool ServiceStop(Stop& stop);
  bool HandleRiscVException();
  bool RiscVTrap(U32 cause, U32 epc, U32 tval);
  bool RiscVTimerInterruptNow();
  U64 MTime() const;
  void UpdateTimerDue();
  bool TakeArmException(int exc, U32 returnAddr);
  bool ArmExceptionReturn(U32 excReturn);
  void ResetCore();
  bool DataWatchHits(U64 addr, int size, bool write, U64 value);
  bool HasBreakpoint(U64 addr) const;
  void RebuildBreakpointFilter();
  static unsigned FilterBit(U64 addr) { return static_cast<unsigned>(addr >> 1) & 4095u; }
  U32 Pc();
  void SetPc(U32 pc);
  U32 ArmReg(int ucReg);
  void SetArmReg(int ucReg, U32 value);
  int UcRegOf(U32 index) const;
  const REGION* FindRegion(U64 addr) const;
  // The bytes of code at addr and how many follow in its region; none outside
  // the memory regions.
  const U8* CodeAt(U64 addr, U64* pAvail) {
    const REGION* r = m_codeRegion;
    if (!r || addr < r->addr || addr - r->addr >= r->size) r = m_codeRegion = FindRegion(addr);
    *pAvail = r ? r->addr + r->size - addr : 0;
    return r ? r->host + (addr - r->addr) : nullptr;
  }
  void ReportPassed(U64 addr);
  bool ReadWord(U32 addr, U32* value);
  bool WriteWord(U32 addr, U32 value);
  void Log(LogKind kind, const std::string& text);

  friend class CEngineLock;

  const DEVICE_DESC m_device;
  LogSink m_log;
  uc_struct* m_uc = nullptr;
  std::vector<std::vector<U8>> m_memory;  // host storage of the regions
  std::vector<REGION> m_regions;
  std::unique_ptr<CCortexMSystem> m_scs;

  std::mutex m_mutex;  // the engine and everything below
  std::condition_variable m_cv;
  std::thread m_thread;
  bool m_quit = false;
  std::atomic<bool> m_runWanted{false};  // running, or about to run
  std::atomic<bool> m_haltRequest{false};
  std::atomic<int> m_waiters{0};
  std::atomic<U64> m_sliceGeneration{0};      // slices run so far (and halts)
  std::atomic<int> m_servedSinceSlice{0};      // accesses served since the last slice
  std::atomic<bool> m_lost{false};
  U64 m_sliceSize = 20000;

  // State of the current execution, touched by the hooks.
  U64 m_budget = 0;
  U64 m_executed = 0;
  U64 m_cycles = 0;
  U64 m_ignoreBpAt = ~0ull;
  U64 m_lastInsnAddr = ~0ull;  // the instruction that the code hook let run last
  CCondExecTracker m_conds{m_device.arch == CoreArch::CortexM};
  const REGION* m_codeRegion = nullptr;  // where the last instruction was read
  Stop m_stop = Stop::None;
  Service m_service = Service::None;
  U32 m_serviceValue = 0;
  bool m_dataHit = false;
  std::vector<std::pair<U64, U64>> m_dirtyCode;  // memory written since the last execution
  // RISC-V machine timer (CLINT): compare value, the cycle it fires, the next check.
  U64 m_mtimecmp = ~0ull;
  U64 m_timerDue = ~0ull;
  U64 m_timerCheck = ~0ull;
  U32 m_msip = 0;
  std::vector<U64> m_breakpoints;
  U64 m_bpFilter[64] = {};  // one bit per hashed address: most instructions skip the list
  struct WATCH {
    bool used = false;
    DATA_WATCH watch{};
  };
  std::vector<WATCH> m_watches;
  size_t m_hookMem = 0;
  std::vector<IEmuRunObserver*> m_observers;
  bool m_instructionObservers = false;
};

}  // namespace probe
