/*
 * Runs a Cortex-M or RISC-V program in the Unicorn CPU emulator as a debug target that can be
 * halted, stepped, read and written. A run thread executes slices of instructions through RunFor
 * and ExecuteOnce; CodeHook looks for a reason to stop before an instruction runs, and ServiceStop
 * turns exceptions and traps into register and stack changes before the run goes on. m_mutex
 * guards the engine and is held during a slice, so calls from other threads get in between slices
 * through CEngineLock. m_runWanted tells a running core from a halted one; m_haltRequest and
 * m_lost end a run early.
 */
#include "platform/probe/EmuTarget.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/probe/EmuCortexM.h"
#include "platform/probe/ProbeApi.h"
#include "platform/probe/UnicornLibrary.h"

namespace probe {

namespace {

// The emulator's entry points: loaded before the first engine is opened, so that every
// call on an engine finds them.
const UC_LIBRARY& Uc() { return *UCLIB_Get(); }

constexpr U64 kNoUntil = ~0ull;  // an end address no 32-bit core reaches
constexpr auto kHaltTimeout = std::chrono::seconds(2);
constexpr U64 kShortSlice = 2000;         // instructions run between two served accesses
constexpr int kShortSlicesAfterAccess = 16;  // short slices after each served access
constexpr int kAccessesPerSlice = 8;         // accesses of other threads between two slices

// Exception numbers the CPU emulator reports for M-profile cores.
constexpr U32 kExcpUdef = 1;
constexpr U32 kExcpSwi = 2;
constexpr U32 kExcpPrefetchAbort = 3;
constexpr U32 kExcpDataAbort = 4;
constexpr U32 kExcpBkpt = 7;
constexpr U32 kExcpExceptionExit = 8;
constexpr U32 kExcpNoCp = 17;
constexpr U32 kExcpInvState = 18;
constexpr U32 kExcpStackOverflow = 19;
constexpr U32 kExcpUnaligned = 22;

constexpr U32 kClintBase = 0x02000000;
constexpr U32 kClintSize = 0x10000;
constexpr U32 kRvTimerInterrupt = 0x80000007;
constexpr U32 kRvExcpUserEcall = 8;
constexpr U32 kRvExcpSupervisorEcall = 9;
constexpr U32 kRvExcpMachineEcall = 11;
constexpr U32 kRvEbreak = 0x00100073;
constexpr U32 kRvEcall = 0x00000073;
constexpr U16 kRvCEbreak = 0x9002;

// Unicorn maps whole 4 KB pages, so region sizes are rounded up: 0x1800 becomes 0x2000, and 0x2000
// stays.
U32 PageAlign(U32 size) { return (size + 0xFFF) & ~0xFFFu; }

}  // namespace

// The engine lock: callers from other threads get it ahead of the run
// thread's next slice; releasing it wakes the run thread. While the core
// runs, accesses alternate with slices, so that a caller reading without a
// break cannot stop the core.
class CEngineLock {
 public:
  explicit CEngineLock(CEmuTarget& t) : m_t(t) {
    // After a few accesses in a row, waits (holding nothing) until the core
    // has run a slice (the run thread counts a halt as a slice too).
    const U64 generation = m_t.m_sliceGeneration.load();
    // The generation was read before this test, so a slice that ends in between makes the wait
    // return at once instead of sleeping until the next one. With the core halted there is no
    // slice to wait for, and the limit does not apply.
    if (m_t.m_runWanted && m_t.m_servedSinceSlice >= kAccessesPerSlice) m_t.m_sliceGeneration.wait(generation);
    // Counted before the mutex is requested: the run thread holds the mutex through a slice and
    // looks at m_waiters after it, then pauses for this caller.
    ++m_t.m_waiters;
    m_lock = std::unique_lock<std::mutex>(m_t.m_mutex);
    --m_t.m_waiters;
    ++m_t.m_servedSinceSlice;
  }
  ~CEngineLock() {
    m_lock.unlock();
    m_t.m_cv.notify_all();
  }
  std::unique_lock<std::mutex>& Lock() { return m_lock; }

 private:
  CEmuTarget& m_t;
  std::unique_lock<std::mutex> m_lock;
};

CEmuTarget::CEmuTarget(const DEVICE_DESC& device, LogSink log) : m_device(device), m_log(std::move(log)) {
  const bool arm = device.arch == CoreArch::CortexM;
  std::string sLibError;
  // Without a library or an engine the constructor returns before memory is mapped and the run
  // thread starts; Connect then reports the failure by testing m_uc.
  if (!UCLIB_Get(&sLibError)) {
    Log(LogKind::Error, sLibError);
    return;
  }
  uc_err err = arm ? Uc().Open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &m_uc)
                   : Uc().Open(UC_ARCH_RISCV, UC_MODE_RISCV32, &m_uc);
  if (err != UC_ERR_OK) {
    m_uc = nullptr;
    return;
  }
  if (arm) {
    int model = device.core == VEZOVUZE_CORE_CORTEX_M0   ? UC_CPU_ARM_CORTEX_M0
                : device.core == VEZOVUZE_CORE_CORTEX_M3 ? UC_CPU_ARM_CORTEX_M3
                                                         : UC_CPU_ARM_CORTEX_M4;
    Uc().SetCpuModel(m_uc, model);
  } else {
    Uc().SetCpuModel(m_uc, UC_CPU_RISCV32_SIFIVE_E31);
  }
  // Maps a region and records it in m_regions. A null host allocates a buffer, with flash filled
  // with 0xFF as if erased. The emulator and m_regions keep the raw pointer, so these buffers must
  // not be resized or freed while the engine is open.
  auto map = [&](const MEM_REGION& r, bool flash, U8* host) {
    U32 size = PageAlign(r.size);
    if (!host) {
      m_memory.emplace_back(size, flash ? 0xFF : 0x00);
      host = m_memory.back().data();
    }
    Uc().MemMapPtr(m_uc, r.addr, size, flash ? (UC_PROT_READ | UC_PROT_EXEC) : UC_PROT_ALL, host);
    m_regions.push_back({r.addr, size, flash, host});
  };
  m_memory.reserve(device.flash.size() + device.ram.size());
  // Flash goes first: m_regions[0] must be the first flash bank for the boot alias, and the image
  // functions pair m_memory[i] and m_regions[i] with flash[i].
  for (const auto& r : device.flash) map(r, true, nullptr);
  for (const auto& r : device.ram) map(r, false, nullptr);
  if (device.bootAlias && !device.flash.empty()) {
    // The alias shares the host memory of the first flash bank, so the core finds that bank's
    // vector table at address 0 too. The size limit keeps it inside the bank's buffer.
    map({0, std::min(device.bootAlias, device.flash[0].size)}, true, m_regions[0].host);
  }
  if (arm) {
    m_scs = std::make_unique<CCortexMSystem>(device.core);
    m_scs->onItmWrite = [this](int port, U32 value, unsigned size) {
      for (auto* o : m_observers) o->OnItmWrite(port, value, size, m_cycles);
    };
    Uc().MmioMap(m_uc, CCortexMSystem::kBase, CCortexMSystem::kSize,
                 reinterpret_cast<uc_cb_mmio_read_t>(&CEmuTarget::PpbRead), this,
                 reinterpret_cast<uc_cb_mmio_write_t>(&CEmuTarget::PpbWrite), this);
  }
  if (!arm) {
    Uc().MmioMap(m_uc, kClintBase, kClintSize, reinterpret_cast<uc_cb_mmio_read_t>(&CEmuTarget::ClintRead), this,
                 reinterpret_cast<uc_cb_mmio_write_t>(&CEmuTarget::ClintWrite), this);
  }
  uc_hook hook;
  Uc().HookAdd(m_uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&CEmuTarget::CodeHook), this, 1, 0);
  Uc().HookAdd(m_uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&CEmuTarget::IntrHook), this, 1, 0);
  m_watches.resize(static_cast<size_t>(std::max(device.dataUnits, 0)));
  m_thread = std::thread([this] { ThreadMain(); });
}

// The quit flag is set under the lock, so the run thread cannot miss it between testing its wait
// condition and falling asleep; the lock's destructor then wakes it. The engine is closed after
// the join, because the run thread may use it until then.
CEmuTarget::~CEmuTarget() {
  m_haltRequest = true;  // ends a running slice at once
  {
    CEngineLock lock(*this);
    m_quit = true;
  }
  if (m_thread.joinable()) m_thread.join();
  if (m_uc) Uc().Close(m_uc);
}

std::string CEmuTarget::Connect() {
  if (!m_uc) return "The CPU emulator could not be started for this device";
  CEngineLock lock(*this);
  ResetCore();
  return "";
}

int CEmuTarget::IsHalted() {
  if (m_lost) return -1;
  return m_runWanted ? 0 : 1;  // without the engine lock: a running slice goes on
}

// Asks the run thread to stop and waits up to kHaltTimeout for m_runWanted to drop. The wait
// releases the engine lock, without which the run thread could not reach the end of its loop. A
// core already halted gives 0 at once.
int CEmuTarget::Halt() {
  if (m_lost) return -1;
  CEngineLock lock(*this);
  if (!m_runWanted) return 0;
  m_haltRequest = true;
  m_cv.notify_all();  // the run thread may wait for this caller to release the engine
  bool halted = m_cv.wait_for(lock.Lock(), kHaltTimeout, [&] { return !m_runWanted; });
  return halted ? 0 : -1;
}

// Just raises the flag; the run thread wakes when the lock is released. On a running core it
// changes nothing and gives 0. A leftover halt request is cleared, or it would end the new run at
// once.
int CEmuTarget::Go() {
  if (m_lost) return -1;
  CEngineLock lock(*this);
  if (!m_runWanted) {
    m_haltRequest = false;
    m_runWanted = true;
  }
  return 0;
}

// The core is halted, so the run thread waits for work and touches nothing
// while the engine lock is held: the instruction runs here, on the caller's
// thread, which spares two thread switches per step (a source-level step
// makes many).
int CEmuTarget::Step() {
  if (m_lost) return -1;
  CEngineLock lock(*this);
  if (m_runWanted) return -1;
  // The start address is exempt from breakpoints, so that a step can leave the one it stands on.
  // The run thread takes no part, so observers get their OnHalt from here.
  const Stop stop = RunFor(1, true);
  for (auto* o : m_observers) o->OnHalt(m_cycles);
  return (stop == Stop::Fault || m_lost) ? -1 : 0;
}

int CEmuTarget::Reset(bool haltAfterReset) {
  if (m_lost) return -1;
  CEngineLock lock(*this);
  // A running core is halted first, because ResetCore changes registers that a slice would be
  // using. If it does not stop in time, nothing is reset.
  if (m_runWanted) {
    m_haltRequest = true;
    m_cv.notify_all();
    if (!m_cv.wait_for(lock.Lock(), kHaltTimeout, [&] { return !m_runWanted; })) return -1;
  }
  ResetCore();
  if (!haltAfterReset && !(m_scs && m_scs->CatchReset())) {
    m_haltRequest = false;
    m_runWanted = true;
  }
  return 0;
}

void CEmuTarget::ResetCore() {
  m_cycles = 0;
  m_conds.Reset();
  m_dataHit = false;
  m_ignoreBpAt = ~0ull;
  if (m_scs) {
    m_scs->Reset();
    for (int r = UC_ARM_REG_R0; r <= UC_ARM_REG_R12; ++r) SetArmReg(r, 0);
    // CONTROL is cleared before SP is written, so that SP names the main stack and the value from
    // the vector table goes there.
    SetArmReg(UC_ARM_REG_CONTROL, 0);
    SetArmReg(UC_ARM_REG_PRIMASK, 0);
    SetArmReg(UC_ARM_REG_BASEPRI, 0);
    SetArmReg(UC_ARM_REG_FAULTMASK, 0);
    SetArmReg(UC_ARM_REG_XPSR, 0x01000000);
    SetArmReg(UC_ARM_REG_LR, 0xFFFFFFFF);
    SetArmReg(UC_ARM_REG_PSP, 0);
    U32 sp = 0xFFFFFFFF;
    U32 pc = 0xFFFFFFFF;
    ReadWord(0, &sp);
    ReadWord(4, &pc);
    SetArmReg(UC_ARM_REG_SP, sp & ~3u);
    SetPc(pc & ~1u);
  } else {
    U32 zero = 0;
    for (int r = UC_RISCV_REG_X1; r <= UC_RISCV_REG_X31; ++r) Uc().RegWrite(m_uc, r, &zero);
    U32 mstatus = 0x1800;  // machine mode
    Uc().RegWrite(m_uc, UC_RISCV_REG_MSTATUS, &mstatus);
    Uc().RegWrite(m_uc, UC_RISCV_REG_MTVEC, &zero);
    Uc().RegWrite(m_uc, UC_RISCV_REG_MIE, &zero);
    m_mtimecmp = ~0ull;
    m_msip = 0;
    UpdateTimerDue();
    SetPc(m_device.resetAddr);
  }
}

// ---------------------------------------------------------------------------
// The run thread

void CEmuTarget::ThreadMain() {
  std::unique_lock<std::mutex> lk(m_mutex);
  // The outer loop waits for a run, the inner loop runs it slice by slice. The mutex is held
  // except during the waits, so observers called from here must not call methods that take the
  // engine lock: the mutex is not recursive.
  for (;;) {
    m_cv.wait(lk, [&] { return m_quit || (m_runWanted && m_waiters == 0); });
    if (m_quit) break;
    bool first = true;
    bool served = false;  // the last pause let other threads access the target
    int shortSlices = 0;  // slices kept short after a pause, for quick access
    while (!m_quit && !m_lost) {
      // Accesses of other threads go between slices, but never twice in a
      // row: the core runs a slice after each pause, so that a thread
      // reading without a break cannot stop it.
      if (m_waiters > 0 && !served) {
        m_cv.wait(lk, [&] { return m_waiters == 0 || m_quit; });
        served = true;
        shortSlices = kShortSlicesAfterAccess;
        continue;
      }
      if (m_haltRequest) break;
      U64 budget = m_sliceSize;
      if (shortSlices > 0) {
        --shortSlices;
        budget = std::min<U64>(m_sliceSize, kShortSlice);
      }
      // The first slice alone skips a breakpoint at its start address, so that a run can leave the
      // one it halted on. A later slice must test its start: CodeHook checks the budget before the
      // breakpoints, so the slice before ended there without looking.
      Stop stop = RunFor(budget, first);
      served = false;
      first = false;
      if (m_servedSinceSlice.exchange(0) > 0) {
        ++m_sliceGeneration;
        m_sliceGeneration.notify_all();  // callers may wait for this slice
      }
      for (auto* o : m_observers) o->OnSliceEnd(m_cycles);
      if (stop != Stop::Budget) break;
    }
    // Halt and Reset wait for this flag, so it falls after the last slice. The generation moves on
    // as well, or a caller waiting for a slice would sleep on a halted core.
    m_runWanted = false;
    m_haltRequest = false;
    ++m_sliceGeneration;
    m_sliceGeneration.notify_all();
    for (auto* o : m_observers) o->OnHalt(m_cycles);
    m_cv.notify_all();
    NotifyStop();
  }
}

// Runs up to budget instructions, across exceptions. m_executed is set to 0 here and not in
// ExecuteOnce, so a slice of 2000 that takes an exception after 500 has 1500 left. ServiceStop
// decides whether the core goes on or the stop is passed to the caller.
CEmuTarget::Stop CEmuTarget::RunFor(U64 budget, bool ignoreBpAtStart) {
  m_executed = 0;
  m_budget = budget;
  m_dataHit = false;
  m_ignoreBpAt = ignoreBpAtStart ? Pc() : ~0ull;
  for (;;) {
    Stop stop = ExecuteOnce(budget);
    if (stop == Stop::Service || stop == Stop::Fault) {
      bool synchronous = m_service == Service::Svc || m_service == Service::Fault;
      if (!ServiceStop(stop)) return stop;
      // A stepped instruction that raised an exception ends on the handler's first instruction.
      if (synchronous && budget == 1) return Stop::Budget;
      continue;
    }
    return stop;
  }
}

CEmuTarget::Stop CEmuTarget::ExecuteOnce(U64 budget) {
  for (const auto& [begin, end] : m_dirtyCode) Uc().RemoveCache(m_uc, begin, end);
  m_dirtyCode.clear();
  m_budget = budget;
  m_stop = Stop::None;
  m_service = Service::None;
  m_lastInsnAddr = ~0ull;
  U64 begin = Pc();
  if (m_scs) begin |= 1;
  // The time and count limits are 0, meaning none: the run ends when CodeHook or IntrHook calls
  // EmuStop, or on an error.
  uc_err err = Uc().EmuStart(m_uc, begin, kNoUntil, 0, 0);
  if (err == UC_ERR_EXCEPTION && !m_scs) {
    if (HandleRiscVException()) return Stop::Service;
    return m_stop == Stop::Fault ? Stop::Fault : Stop::BkptInsn;
  }
  if (err != UC_ERR_OK) {
    // An emulator error, such as an access to unmapped memory, becomes a fault for ServiceStop: a
    // HardFault on Cortex-M, a halt on RISC-V.
    m_service = Service::Fault;
    m_serviceValue = static_cast<U32>(err);
    return Stop::Fault;
  }
  if (m_stop == Stop::BkptInsn && m_scs && m_lastInsnAddr != ~0ull) {
    // Halt on the BKPT itself, whichever address the emulator reports.
    SetPc(m_lastInsnAddr & ~1ull);
  }
  ReportPassed(Pc());  // where no code hook came after the last instruction
  return m_stop == Stop::None ? Stop::Budget : m_stop;
}

// Serves a stop that is no halt: exception entry and return, supervisor
// calls, faults and a requested system reset. True when the core goes on.
bool CEmuTarget::ServiceStop(Stop& stop) {
  if (!m_scs) {
    if (stop == Stop::Service && m_service == Service::Svc) {
      U32 pc = m_serviceValue;
      U32 insn = 0;
      // MEPC must name the ECALL itself, but the PC is already past it: an ECALL at 0x100 stops
      // with PC 0x104 and gives 0x100. The word is checked first, and the PC is kept if it is no
      // ECALL.
      U32 epc = (ReadWord(pc - 4, &insn) && insn == kRvEcall) ? pc - 4 : pc;
      if (RiscVTrap(11, epc, 0)) return true;  // environment call from machine mode
      stop = Stop::Fault;
      return false;
    }
    if (stop == Stop::Service && m_service == Service::Interrupt) {
      if (RiscVTrap(kRvTimerInterrupt, Pc(), 0)) return true;
      stop = Stop::Fault;
      return false;
    }
    if (stop == Stop::Service) return true;  // a RISC-V trap was taken
    // RiscVTrap has logged its own message and left m_service at None, so this return avoids a
    // second one.
    if (m_service != Service::Fault) return false;
    char text[80];
    std::snprintf(text, sizeof(text), "Target halted on a memory access fault at PC 0x%08X", Pc());
    Log(LogKind::Warning, text);
    stop = Stop::Fault;
    return false;
  }
  bool ok = true;
  switch (m_service) {
    // The PC may come without bit 0, as 0xFFFFFFFC for 0xFFFFFFFD. The bit is put back because
    // ArmExceptionReturn compares the low four bits with 0xD.
    case Service::ExcReturn: ok = ArmExceptionReturn(m_serviceValue | 1); break;
    case Service::Svc: ok = TakeArmException(CCortexMSystem::kSVCall, Pc()); break;
    case Service::Fault:
      ok = TakeArmException(CCortexMSystem::kHardFault, Pc());
      if (ok && m_scs->CatchHardFault()) {
        stop = Stop::VectorCatch;  // halt on the handler's first instruction
        return false;
      }
      break;
    default: {
      // A requested reset goes before pending exceptions, which it wipes out.
      if (m_scs->ResetRequested()) {
        ResetCore();
        if (!m_scs->CatchReset()) return true;
        stop = Stop::VectorCatch;
        return false;
      }
      U32 primask = ArmReg(UC_ARM_REG_PRIMASK);
      int exc = m_scs->ExceptionToTake(primask & 1);
      if (exc) ok = TakeArmException(exc, Pc());
      break;
    }
  }
  if (!ok) {
    Log(LogKind::Warning, "Target core locked up: exception handling failed");
    stop = Stop::Fault;
  }
  return ok;
}

// Stacks eight words and starts the handler. The frame lies on an 8-byte boundary: with SP
// 0x20000FFC, 0x20000FDC is lowered to 0x20000FD8, and bit 9 of the stacked xPSR records the extra
// 4 bytes. Registers change only after the frame is written and the vector read, so a failed entry
// leaves them as they were.
bool CEmuTarget::TakeArmException(int exc, U32 returnAddr) {
  U32 xpsr = ArmReg(UC_ARM_REG_XPSR);
  U32 control = ArmReg(UC_ARM_REG_CONTROL);
  bool handler = (xpsr & 0x1FF) != 0;
  bool usePsp = !handler && (control & 2);
  U32 sp = ArmReg(UC_ARM_REG_SP);
  bool align = (sp & 4) != 0;
  U32 frame = (sp - 32) & ~4u;
  U32 words[8] = {ArmReg(UC_ARM_REG_R0), ArmReg(UC_ARM_REG_R1), ArmReg(UC_ARM_REG_R2),
                  ArmReg(UC_ARM_REG_R3), ArmReg(UC_ARM_REG_R12), ArmReg(UC_ARM_REG_LR),
                  returnAddr, (xpsr & ~(1u << 9)) | (align ? 1u << 9 : 0)};
  for (int i = 0; i < 8; ++i) {
    if (!WriteWord(frame + 4 * i, words[i])) return false;
  }
  U32 vector = 0;
  if (!ReadWord(m_scs->Vtor() + 4 * static_cast<U32>(exc), &vector) || vector == 0xFFFFFFFF) return false;
  // SP still names the interrupted stack here, so the frame address reaches PSP if that was in
  // use. Clearing CONTROL bit 1 afterwards moves the handler to the main stack; the other order
  // would overwrite the main stack pointer.
  SetArmReg(UC_ARM_REG_SP, frame);
  if (usePsp) SetArmReg(UC_ARM_REG_CONTROL, control & ~2u);
  // LR gets the code that ArmExceptionReturn decodes later: 0xFFFFFFF1 returns to another handler,
  // 0xFFFFFFF9 to thread code on the main stack, 0xFFFFFFFD to thread code on the process stack.
  SetArmReg(UC_ARM_REG_LR, handler ? 0xFFFFFFF1 : (usePsp ? 0xFFFFFFFD : 0xFFFFFFF9));
  SetArmReg(UC_ARM_REG_XPSR, (xpsr & 0xF8000000) | 0x01000000 | static_cast<U32>(exc));
  m_scs->OnEntry(exc);
  SetPc(vector & ~1u);
  return true;
}

bool CEmuTarget::ArmExceptionReturn(U32 excReturn) {
  U32 active = ArmReg(UC_ARM_REG_XPSR) & 0x1FF;
  bool toPsp = (excReturn & 0xF) == 0xD;
  U32 sp = toPsp ? ArmReg(UC_ARM_REG_PSP) : ArmReg(UC_ARM_REG_SP);
  U32 words[8];
  // The whole frame is read before anything changes, so with an unreadable stack the exception
  // stays active and the registers keep their values.
  for (int i = 0; i < 8; ++i) {
    if (!ReadWord(sp + 4 * i, &words[i])) return false;
  }
  m_scs->OnReturn(static_cast<int>(active));
  const int regs[6] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3, UC_ARM_REG_R12, UC_ARM_REG_LR};
  for (int i = 0; i < 6; ++i) SetArmReg(regs[i], words[i]);
  // Bit 9 tells of 4 bytes skipped on entry: a frame at 0x20000FD8 ends at 0x20000FF8, and 4 more
  // give the old SP 0x20000FFC.
  U32 newSp = sp + 32 + ((words[7] >> 9 & 1) ? 4 : 0);
  // The xPSR goes before CONTROL: it ends handler mode, in which a Cortex-M ignores writes to the
  // stack selection bit.
  SetArmReg(UC_ARM_REG_XPSR, words[7] & ~(1u << 9));
  if (toPsp) {
    SetArmReg(UC_ARM_REG_PSP, newSp);
    SetArmReg(UC_ARM_REG_CONTROL, ArmReg(UC_ARM_REG_CONTROL) | 2u);
  } else {
    SetArmReg(UC_ARM_REG_SP, newSp);
  }
  SetPc(words[6] & ~1u);
  return true;
}

// The RISC-V core stops on every trap. EBREAK halts it, as a debugger that
// owns the breakpoint exception has the hardware do; other traps enter the
// program's trap handler. True when a trap was entered.
bool CEmuTarget::HandleRiscVException() {
  U32 pc = Pc();
  U32 insn = 0;
  U8 bytes[4] = {};
  int n = LockedRead(pc, 4, bytes);
  std::memcpy(&insn, bytes, 4);
  // At the end of a region two readable bytes are enough for the compressed form; the full EBREAK
  // needs four.
  if (n >= 2 && ((insn & 0xFFFF) == kRvCEbreak || (n == 4 && insn == kRvEbreak))) return false;
  return RiscVTrap(2, pc, insn);  // illegal instruction
}

// Enters the machine-mode trap handler (the cores run in machine mode only).
bool CEmuTarget::RiscVTrap(U32 cause, U32 epc, U32 tval) {
  U32 mtvec = 0;
  Uc().RegRead(m_uc, UC_RISCV_REG_MTVEC, &mtvec);
  if (mtvec == 0) {
    Log(LogKind::Warning, "Target halted on a trap without handler (cause " + std::to_string(cause) + ")");
    SetPc(epc);
    m_stop = Stop::Fault;
    return false;
  }
  U32 mstatus = 0;
  Uc().RegRead(m_uc, UC_RISCV_REG_MSTATUS, &mstatus);
  // With MIE set, 0x1808 becomes 0x1880: interrupts are off in the handler, and the old state
  // waits in MPIE for MRET.
  mstatus = (mstatus & ~0x88u) | ((mstatus & 0x8) << 4) | 0x1800;  // MPIE = MIE, MIE = 0, MPP = M
  Uc().RegWrite(m_uc, UC_RISCV_REG_MSTATUS, &mstatus);
  Uc().RegWrite(m_uc, UC_RISCV_REG_MEPC, &epc);
  Uc().RegWrite(m_uc, UC_RISCV_REG_MCAUSE, &cause);
  Uc().RegWrite(m_uc, UC_RISCV_REG_MTVAL, &tval);
  U32 target = mtvec & ~3u;
  // With mtvec 0x20000101 the timer interrupt enters at 0x20000100 + 4 * 7 = 0x2000011C;
  // exceptions, without bit 31, go to the base.
  if ((mtvec & 3) == 1 && (cause & 0x80000000u)) target += 4 * (cause & 0x3FF);  // vectored interrupts
  SetPc(target);
  return true;
}

// The machine timer: mtime counts at the device's timer rate from reset.
U64 CEmuTarget::MTime() const {
  if (!m_device.timerHz) return m_cycles;
  // The product is formed in 128 bits, since cycles times the timer rate can pass 64 bits. The
  // division rounds down, so a tick shows once it is complete.
  return static_cast<U64>(static_cast<unsigned __int128>(m_cycles) * m_device.timerHz / m_device.nominalHz);
}

// Turns mtimecmp into the first cycle at which MTime reaches it, so that CodeHook just compares
// two numbers. It rounds up: with 72 MHz and 32768 Hz, mtimecmp 1 lies at 2197.3 cycles and gives
// 2198, while at 2197 MTime is still 0. All ones means no alarm, and results past 64 bits are held
// at that value. Call it after each change of mtimecmp.
void CEmuTarget::UpdateTimerDue() {
  if (m_mtimecmp == ~0ull) {
    m_timerDue = ~0ull;
  } else if (!m_device.timerHz) {
    m_timerDue = m_mtimecmp;
  } else {
    unsigned __int128 cycles =
        (static_cast<unsigned __int128>(m_mtimecmp) * m_device.nominalHz + m_device.timerHz - 1) / m_device.timerHz;
    m_timerDue = cycles > ~0ull ? ~0ull : static_cast<U64>(cycles);
  }
  m_timerCheck = m_timerDue;
}

// Whether the due timer interrupt is enabled (mstatus.MIE and mie.MTIE);
// while it is masked the check repeats every 64 instructions.
bool CEmuTarget::RiscVTimerInterruptNow() {
  if (m_scs) return false;
  U32 mstatus = 0, mie = 0;
  Uc().RegRead(m_uc, UC_RISCV_REG_MSTATUS, &mstatus);
  Uc().RegRead(m_uc, UC_RISCV_REG_MIE, &mie);
  if ((mstatus & 0x8) && (mie & 0x80)) return true;
  // Delays the next look instead of reading two registers before each instruction. The timer stays
  // due until mtimecmp is set anew, so an interrupt masked now can be taken at a later check.
  m_timerCheck = m_cycles + 64;
  return false;
}

U64 CEmuTarget::ClintRead(uc_struct*, U64 offset, unsigned size, void* user) {
  auto* t = static_cast<CEmuTarget*>(user);
  U64 value = 0;
  U64 base = offset & ~7ull;
  if (base == 0x4000) value = t->m_mtimecmp;
  else if (base == 0xBFF8) value = t->MTime();
  else if (offset < 4) value = t->m_msip;
  value >>= (offset & 7) * 8;
  return size >= 8 ? value : value & ((1ull << (8 * size)) - 1);
}

void CEmuTarget::ClintWrite(uc_struct*, U64 offset, unsigned size, U64 value, void* user) {
  auto* t = static_cast<CEmuTarget*>(user);
  if ((offset & ~7ull) != 0x4000) {
    if (offset < 4) t->m_msip = static_cast<U32>(value & 1);
    return;  // mtime runs with the fixed clock and is not written
  }
  unsigned shift = (offset & 7) * 8;
  // Replaces just the bytes written: 4 bytes at 0x4004 have shift 32 and mask 0xFFFFFFFF00000000,
  // so the lower half stays.
  U64 mask = (size >= 8 ? ~0ull : ((1ull << (8 * size)) - 1)) << shift;
  t->m_mtimecmp = (t->m_mtimecmp & ~mask) | ((value << shift) & mask);
  t->UpdateTimerDue();
}

// ---------------------------------------------------------------------------
// Hooks (inside the emulator, with the engine locked)

void CEmuTarget::CodeHook(uc_struct* uc, U64 addr, U32 size, void* user) {
  auto* t = static_cast<CEmuTarget*>(user);
  if (t->m_stop != Stop::None) {
    Uc().EmuStop(uc);
    return;
  }
  // Comes before the tests below, since skipped instructions add cycles and SysTick ticks that may
  // make an exception due right here.
  if (t->m_conds.IsPending()) t->ReportPassed(addr);
  // The first reason found wins, so the order matters. A data hit belongs to the instruction
  // before and is reported first. The budget goes before breakpoints, so a step that lands on one
  // simply ends. The instruction at addr is counted after the tests and thus not when the core
  // stops in front of it.
  if (t->m_dataHit) {
    t->m_dataHit = false;
    t->m_stop = Stop::DataEvent;
  } else if (t->m_executed >= t->m_budget) {
    t->m_stop = Stop::Budget;
  } else if (t->m_haltRequest.load(std::memory_order_relaxed)) {
    t->m_stop = Stop::HaltRequest;
  } else if (!t->m_breakpoints.empty() && addr != t->m_ignoreBpAt && t->HasBreakpoint(addr)) {
    t->m_stop = Stop::Breakpoint;
  } else if (t->m_scs && (t->m_scs->AnyPending() || t->m_scs->ResetRequested()) &&
             (t->m_scs->ResetRequested() || t->m_scs->ExceptionToTake(t->ArmReg(UC_ARM_REG_PRIMASK) & 1))) {
    // m_service stays None, which leads ServiceStop to its default case. AnyPending in the
    // condition spares reading PRIMASK and comparing priorities while nothing is pending.
    t->m_stop = Stop::Service;
  } else if (t->m_cycles >= t->m_timerCheck && t->RiscVTimerInterruptNow()) {
    t->m_stop = Stop::Service;
    t->m_service = Service::Interrupt;
  }
  if (t->m_stop != Stop::None) {
    Uc().EmuStop(uc);
    return;
  }
  // Once an instruction has run, breakpoints count everywhere, so a loop that comes back to the
  // start address stops there.
  t->m_ignoreBpAt = ~0ull;
  t->m_lastInsnAddr = addr;
  ++t->m_executed;
  ++t->m_cycles;
  if (t->m_scs) t->m_scs->Tick();
  // Skipped IT-block instructions take a cycle whether traced or not; the RISC-V
  // branches' outcomes matter to the observers only.
  if (t->m_scs || t->m_instructionObservers) {
    U64 avail = 0;
    const U8* code = t->CodeAt(addr, &avail);
    t->m_conds.Runs(addr, size, code, avail);
  }
  if (t->m_instructionObservers) {
    for (auto* o : t->m_observers) o->OnInstruction(addr, size, t->m_cycles);
  }
}

// The instructions passed without running on the way to addr: an IT block's
// instructions whose condition failed (each takes a cycle), and whether the
// conditional branch that ran last fell through.
void CEmuTarget::ReportPassed(U64 addr) {
  // OnNotExecuted refers to the instruction reported last, so the branch must be dealt with before
  // skipped instructions are reported.
  if (m_conds.BranchFellThrough(addr) && m_instructionObservers) {
    for (auto* o : m_observers) o->OnNotExecuted();
  }
  U64 skipped = 0;
  U32 size = 0;
  while (m_conds.NextSkipped(addr, &skipped, &size)) {
    ++m_cycles;
    if (m_scs) m_scs->Tick();
    if (!m_instructionObservers) continue;
    for (auto* o : m_observers) {
      o->OnInstruction(skipped, size, m_cycles);
      o->OnNotExecuted();
    }
  }
}

// Translates the emulator's interrupt number into a stop and a service. The work itself is left to
// ServiceStop, after EmuStart has returned.
void CEmuTarget::IntrHook(uc_struct* uc, U32 intno, void* user) {
  auto* t = static_cast<CEmuTarget*>(user);
  if (!t->m_scs) {
    // Environment calls arrive here with the PC past the ECALL.
    if (intno != kRvExcpUserEcall && intno != kRvExcpSupervisorEcall && intno != kRvExcpMachineEcall) return;
    t->m_stop = Stop::Service;
    t->m_service = Service::Svc;
    t->m_serviceValue = t->Pc();
    Uc().EmuStop(uc);
    return;
  }
  switch (intno) {
    case kExcpBkpt:
      t->m_stop = Stop::BkptInsn;
      break;
    case kExcpExceptionExit:
      t->m_stop = Stop::Service;
      t->m_service = Service::ExcReturn;
      t->m_serviceValue = t->Pc();
      break;
    case kExcpSwi:
      t->m_stop = Stop::Service;
      t->m_service = Service::Svc;
      break;
    case kExcpUdef:
    case kExcpPrefetchAbort:
    case kExcpDataAbort:
    case kExcpNoCp:
    case kExcpInvState:
    case kExcpStackOverflow:
    case kExcpUnaligned:
      t->m_stop = Stop::Service;
      t->m_service = Service::Fault;
      break;
    default:
      return;  // sleep and hint instructions: go on
  }
  Uc().EmuStop(uc);
}

void CEmuTarget::MemHook(uc_struct*, int type, U64 addr, int size, I64 value, void* user) {
  auto* t = static_cast<CEmuTarget*>(user);
  bool write = type == UC_MEM_WRITE;
  U64 v = static_cast<U64>(value);
  // For a read Unicorn passes no usable value, so the bytes are fetched from the target, at most
  // 8, and the rest stay 0.
  if (!write) {
    U8 bytes[8] = {};
    t->LockedRead(addr, static_cast<U32>(std::min(size, 8)), bytes);
    std::memcpy(&v, bytes, 8);
  }
  if (t->DataWatchHits(addr, size, write, v)) t->m_dataHit = true;
}

U64 CEmuTarget::PpbRead(uc_struct*, U64 offset, unsigned size, void* user) {
  auto* t = static_cast<CEmuTarget*>(user);
  U32 word = t->m_scs->Read(static_cast<U32>(offset) & ~3u, t->m_cycles);
  U32 shift = (offset & 3) * 8;
  U64 value = word >> shift;
  return size >= 4 ? value : value & ((1ull << (8 * size)) - 1);
}

void CEmuTarget::PpbWrite(uc_struct*, U64 offset, unsigned size, U64 value, void* user) {
  auto* t = static_cast<CEmuTarget*>(user);
  U32 off = static_cast<U32>(offset);
  // Stimulus ports get the value as it came, with its size. Smaller writes elsewhere are merged
  // into the register's current word: byte 0x40 at 0xE401 has shift 8 and mask 0xFF00, so the
  // priority of interrupt 1 changes and its neighbours keep theirs.
  if (off < 0x80 || size >= 4) {
    t->m_scs->Write(off & ~3u, static_cast<U32>(value), size);
    return;
  }
  U32 word = t->m_scs->Read(off & ~3u, t->m_cycles);
  U32 shift = (off & 3) * 8;
  U32 mask = ((1u << (8 * size)) - 1) << shift;
  t->m_scs->Write(off & ~3u, (word & ~mask) | ((static_cast<U32>(value) << shift) & mask), size);
}

// Bits set in accessMask, addrMask or dataMask are left out of the comparison. One matching byte
// of the access is enough: a word at 0x20000010 hits a watch on 0x20000012 with addrMask 0. With
// addrMask 3 the watch covers four addresses.
bool CEmuTarget::DataWatchHits(U64 addr, int size, bool write, U64 value) {
  U8 sizeCode = size == 2 ? VEZOVUZE_DE_ACCESS_SIZE_16 : (size >= 4 ? VEZOVUZE_DE_ACCESS_SIZE_32 : 0);
  U8 access = static_cast<U8>((write ? VEZOVUZE_DE_ACCESS_WRITE : 0) | sizeCode);
  for (const auto& w : m_watches) {
    if (!w.used) continue;
    const DATA_WATCH& d = w.watch;
    if (((access ^ d.access) & ~d.accessMask & 0x07) != 0) continue;
    bool addrHit = false;
    for (int i = 0; i < size && !addrHit; ++i) {
      addrHit = ((static_cast<U32>(addr) + i) & ~d.addrMask) == (d.addr & ~d.addrMask);
    }
    if (!addrHit) continue;
    if (d.dataMask != 0xFFFFFFFF && ((static_cast<U32>(value) ^ d.data) & ~d.dataMask) != 0) continue;
    return true;
  }
  return false;
}

bool CEmuTarget::HasBreakpoint(U64 addr) const {
  // A clear filter bit proves that addr has no breakpoint and spares the search. Addresses can
  // share a bit, so after a set bit the list decides.
  unsigned bit = FilterBit(addr);
  if (!(m_bpFilter[bit / 64] >> (bit % 64) & 1)) return false;
  return std::find(m_breakpoints.begin(), m_breakpoints.end(), addr) != m_breakpoints.end();
}

// ---------------------------------------------------------------------------
// Memory and registers

const CEmuTarget::REGION* CEmuTarget::FindRegion(U64 addr) const {
  for (const auto& r : m_regions) {
    if (addr >= r.addr && addr - r.addr < r.size) return &r;
  }
  return nullptr;
}

// Returns the number of bytes read, which falls short at the first unmapped address. A read of 32
// bytes that starts 16 before the end of a region copies 16, then looks for a region that follows.
// Register reads change no state, so they can be done byte by byte.
int CEmuTarget::LockedRead(U64 addr, U32 n, U8* data) {
  U32 done = 0;
  while (done < n) {
    U64 a = addr + done;
    if (m_scs && a >= CCortexMSystem::kBase && a - CCortexMSystem::kBase < CCortexMSystem::kSize) {
      U32 word = m_scs->Read(static_cast<U32>(a - CCortexMSystem::kBase) & ~3u, m_cycles);
      data[done++] = static_cast<U8>(word >> ((a & 3) * 8));
      continue;
    }
    if (!m_scs && a >= kClintBase && a - kClintBase < kClintSize) {
      data[done++] = static_cast<U8>(ClintRead(m_uc, a - kClintBase, 1, this));
      continue;
    }
    const REGION* r = FindRegion(a);
    if (!r) break;
    U32 chunk = static_cast<U32>(std::min<U64>(n - done, r->addr + r->size - a));
    std::memcpy(data + done, r->host + (a - r->addr), chunk);
    done += chunk;
  }
  return static_cast<int>(done);
}

int CEmuTarget::LockedWrite(U64 addr, U32 n, const U8* data) {
  U32 done = 0;
  while (done < n) {
    U64 a = addr + done;
    if (m_scs && a >= CCortexMSystem::kBase && a - CCortexMSystem::kBase < CCortexMSystem::kSize) {
      U32 off = static_cast<U32>(a - CCortexMSystem::kBase);
      // An aligned word goes out in one Write, so that the register sees it whole. Split into
      // bytes, a value for AIRCR would never show its key complete.
      if ((off & 3) == 0 && n - done >= 4) {
        U32 word;
        std::memcpy(&word, data + done, 4);
        m_scs->Write(off, word);
        done += 4;
      } else {
        PpbWrite(m_uc, off, 1, data[done], this);
        ++done;
      }
      continue;
    }
    if (!m_scs && a >= kClintBase && a - kClintBase < kClintSize) {
      ClintWrite(m_uc, a - kClintBase, 1, data[done++], this);
      continue;
    }
    const REGION* r = FindRegion(a);
    if (!r) break;
    U32 chunk = static_cast<U32>(std::min<U64>(n - done, r->addr + r->size - a));
    // If the engine refuses the write, the bytes go straight into the host buffer, which the
    // engine has mapped as its own memory.
    if (Uc().MemWrite(m_uc, a, data + done, chunk) != UC_ERR_OK) {
      std::memcpy(r->host + (a - r->addr), data + done, chunk);
    }
    // Translations of changed code are dropped before the core runs again
    // (adjacent writes, as in a download, make one range).
    if (!m_dirtyCode.empty() && m_dirtyCode.back().second == a) {
      m_dirtyCode.back().second = a + chunk;
    } else {
      m_dirtyCode.push_back({a, a + chunk});
    }
    done += chunk;
  }
  return static_cast<int>(done);
}

int CEmuTarget::ReadMem(U64 addr, U32 n, U8* data) {
  if (m_lost) return -1;
  CEngineLock lock(*this);
  return LockedRead(addr, n, data);
}

int CEmuTarget::WriteMem(U64 addr, U32 n, const U8* data) {
  if (m_lost) return -1;
  CEngineLock lock(*this);
  return LockedWrite(addr, n, data);
}

bool CEmuTarget::ReadWord(U32 addr, U32* value) {
  U8 bytes[4];
  if (LockedRead(addr, 4, bytes) != 4) return false;
  std::memcpy(value, bytes, 4);
  return true;
}

bool CEmuTarget::WriteWord(U32 addr, U32 value) {
  U8 bytes[4];
  std::memcpy(bytes, &value, 4);
  // Refuses flash and registers, so an exception entry with the stack pointer outside RAM fails.
  const REGION* r = FindRegion(addr);
  return r && !r->flash && LockedWrite(addr, 4, bytes) == 4;
}

U32 CEmuTarget::Pc() {
  U32 pc = 0;
  Uc().RegRead(m_uc, m_scs ? static_cast<int>(UC_ARM_REG_PC) : static_cast<int>(UC_RISCV_REG_PC), &pc);
  return pc;
}

void CEmuTarget::SetPc(U32 pc) {
  if (m_scs) pc |= 1;  // stay in Thumb state
  Uc().RegWrite(m_uc, m_scs ? static_cast<int>(UC_ARM_REG_PC) : static_cast<int>(UC_RISCV_REG_PC), &pc);
}

U32 CEmuTarget::ArmReg(int ucReg) {
  U32 v = 0;
  Uc().RegRead(m_uc, ucReg, &v);
  return v;
}

void CEmuTarget::SetArmReg(int ucReg, U32 value) { Uc().RegWrite(m_uc, ucReg, &value); }

int CEmuTarget::NumRegs() const { return PROBE_NumRegs(m_device); }

const char* CEmuTarget::RegName(U32 index) const { return PROBE_RegName(m_device, index); }

// Translates the target's register numbers into Unicorn's, or gives -1 past the end. On RISC-V, 32
// is the first entry of csrs, the PC; on Arm, 15 is special[2], also the PC. The tables must keep
// the order of that numbering.
int CEmuTarget::UcRegOf(U32 index) const {
  if (index >= static_cast<U32>(NumRegs())) return -1;
  if (!m_scs) {
    static const int csrs[] = {UC_RISCV_REG_PC, UC_RISCV_REG_MSTATUS, UC_RISCV_REG_MISA, UC_RISCV_REG_MIE,
                               UC_RISCV_REG_MTVEC, UC_RISCV_REG_MSCRATCH, UC_RISCV_REG_MEPC,
                               UC_RISCV_REG_MCAUSE, UC_RISCV_REG_MTVAL, UC_RISCV_REG_MIP,
                               UC_RISCV_REG_MCYCLE, UC_RISCV_REG_MINSTRET};
    return index < 32 ? UC_RISCV_REG_X0 + static_cast<int>(index) : csrs[index - 32];
  }
  static const int special[] = {UC_ARM_REG_SP, UC_ARM_REG_LR, UC_ARM_REG_PC, UC_ARM_REG_XPSR,
                                UC_ARM_REG_MSP, UC_ARM_REG_PSP, UC_ARM_REG_PRIMASK, UC_ARM_REG_BASEPRI,
                                UC_ARM_REG_FAULTMASK, UC_ARM_REG_CONTROL, UC_ARM_REG_FPSCR};
  if (index <= 12) return UC_ARM_REG_R0 + static_cast<int>(index);
  if (index < VEZOVUZE_ARM_REG_S0) return special[index - 13];
  return UC_ARM_REG_S0 + static_cast<int>(index - VEZOVUZE_ARM_REG_S0);
}

int CEmuTarget::ReadReg(U32 index, U64* value) {
  if (m_lost) return -1;
  CEngineLock lock(*this);
  int reg = UcRegOf(index);
  // m_runWanted stays true in the pauses between slices, so registers are refused for the whole
  // run and not just during a slice.
  if (reg < 0 || m_runWanted) return -1;
  U32 v = 0;
  if (!m_scs && index == VEZOVUZE_RV_REG_MCYCLE) {
    v = static_cast<U32>(m_cycles);
  } else if (!m_scs && index == VEZOVUZE_RV_REG_MINSTRET) {
    v = static_cast<U32>(m_cycles);
  } else if (Uc().RegRead(m_uc, reg, &v) != UC_ERR_OK) {
    return -1;
  }
  *value = v;
  return 0;
}

int CEmuTarget::WriteReg(U32 index, U64 value) {
  if (m_lost) return -1;
  CEngineLock lock(*this);
  int reg = UcRegOf(index);
  if (reg < 0 || m_runWanted) return -1;
  if ((m_scs && index == VEZOVUZE_ARM_REG_PC) || (!m_scs && index == VEZOVUZE_RV_REG_PC)) {
    // What was noted of an IT block or branch belongs to the old path and could report
    // instructions as skipped on the way to the new PC.
    m_conds.Reset();
    SetPc(static_cast<U32>(value));
    return 0;
  }
  if (!m_scs && index == VEZOVUZE_RV_REG_X0) return 0;
  U32 v = static_cast<U32>(value);
  return Uc().RegWrite(m_uc, reg, &v) == UC_ERR_OK ? 0 : -1;
}

U64 CEmuTarget::CycleCount() {
  CEngineLock lock(*this);
  return m_cycles;
}

// ---------------------------------------------------------------------------
// Breakpoints and data watches

int CEmuTarget::SetCodeBreakpoint(U64 addr, bool) {
  if (m_lost) return -1;
  CEngineLock lock(*this);
  // A repeated set adds no second entry.
  if (!HasBreakpoint(addr)) m_breakpoints.push_back(addr);
  RebuildBreakpointFilter();
  return 0;
}

int CEmuTarget::ClearCodeBreakpoint(U64 addr, bool) {
  if (m_lost) return -1;
  CEngineLock lock(*this);
  m_breakpoints.erase(std::remove(m_breakpoints.begin(), m_breakpoints.end(), addr), m_breakpoints.end());
  // The whole filter is rebuilt, because the cleared address may share its bit with a breakpoint
  // that stays.
  RebuildBreakpointFilter();
  return 0;
}

int CEmuTarget::SetDataWatch(int unit, const DATA_WATCH& watch) {
  if (m_lost) return VEZOVUZE_DE_ERR_UNKNOWN;
  CEngineLock lock(*this);
  if (unit < 0 || static_cast<size_t>(unit) >= m_watches.size()) return VEZOVUZE_DE_ERR_NO_ADDR_UNITS;
  m_watches[unit] = {true, watch};
  // The memory hook comes with the first watch, so that accesses cause no callbacks while there is
  // none. If it cannot be added, the slot is freed again.
  if (!m_hookMem) {
    uc_hook hook;
    if (Uc().HookAdd(m_uc, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&CEmuTarget::MemHook),
                    this, 1, 0) != UC_ERR_OK) {
      m_watches[unit].used = false;
      return VEZOVUZE_DE_ERR_UNKNOWN;
    }
    m_hookMem = hook;
    Uc().RemoveCache(m_uc, U64{0}, U64{0xFFFFFFFF});  // code translated before must see the hook
  }
  return 0;
}

int CEmuTarget::ClearDataWatch(int unit) {
  if (m_lost) return -1;
  CEngineLock lock(*this);
  if (unit < 0 || static_cast<size_t>(unit) >= m_watches.size()) return -1;
  m_watches[unit].used = false;
  bool any = std::any_of(m_watches.begin(), m_watches.end(), [](const WATCH& w) { return w.used; });
  if (!any && m_hookMem) {
    Uc().HookDel(m_uc, m_hookMem);
    m_hookMem = 0;
    Uc().RemoveCache(m_uc, U64{0}, U64{0xFFFFFFFF});
  }
  return 0;
}

// ---------------------------------------------------------------------------

void CEmuTarget::AddObserver(IEmuRunObserver* observer) {
  CEngineLock lock(*this);
  m_observers.push_back(observer);
  // Cached so that CodeHook need not ask the observers before each instruction. The target does
  // not own the observer, which must be removed before it is destroyed.
  m_instructionObservers = m_instructionObservers || observer->WantsInstructions();
}

void CEmuTarget::RemoveObserver(IEmuRunObserver* observer) {
  CEngineLock lock(*this);
  m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
  m_instructionObservers =
      std::any_of(m_observers.begin(), m_observers.end(), [](auto* o) { return o->WantsInstructions(); });
}

// The flash regions back to back, in the order of the device's flash list
// (their buffers come first in m_memory).
std::vector<U8> CEmuTarget::NonVolatileImage() {
  CEngineLock lock(*this);
  std::vector<U8> image;
  // Buffers have page-aligned sizes, so a bank of 0x1800 bytes adds 0x2000 to the image;
  // SetNonVolatileImage steps by the same sizes.
  for (size_t i = 0; i < m_device.flash.size() && i < m_memory.size(); ++i) {
    image.insert(image.end(), m_memory[i].begin(), m_memory[i].end());
  }
  return image;
}

void CEmuTarget::SetNonVolatileImage(const std::vector<U8>& image) {
  CEngineLock lock(*this);
  size_t offset = 0;
  for (size_t i = 0; i < m_device.flash.size() && i < m_memory.size(); ++i) {
    // Takes what the image still holds for this bank: with two banks of 0x1000 and an image of
    // 0x1800 bytes, the second gets 0x800 and keeps the rest of its content. Past the end of the
    // image n is 0.
    size_t n = std::min(m_memory[i].size(), image.size() - std::min(offset, image.size()));
    if (n) Uc().MemWrite(m_uc, m_regions[i].addr, image.data() + offset, n);
    offset += m_memory[i].size();
  }
}

// Takes no engine lock, so it need not wait for a running slice; the halt request ends that slice
// at its next instruction. m_lost is not cleared again here, so later calls that test it fail.
void CEmuTarget::DropConnection() {
  m_lost = true;
  m_haltRequest = true;
  m_cv.notify_all();
}

void CEmuTarget::RebuildBreakpointFilter() {
  for (auto& w : m_bpFilter) w = 0;
  for (U64 addr : m_breakpoints) {
    unsigned bit = FilterBit(addr);
    m_bpFilter[bit / 64] |= 1ull << (bit % 64);
  }
}

void CEmuTarget::Log(LogKind kind, const std::string& text) {
  if (m_log) m_log(kind, text);
}

}  // namespace probe
