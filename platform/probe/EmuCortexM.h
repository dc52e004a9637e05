#pragma once
// The Cortex-M system control space of the emulated target: SysTick, NVIC,
// SCB and the DWT cycle counter, as far as programs and debuggers use them.
// The CPU emulator provides no exception model for M-profile cores, so this
// state decides which exception is pending and which may preempt; the
// emulated target stacks and unstacks the frames.

#include <functional>
#include <vector>

#include "platform/probe/ProbeDevices.h"

namespace probe {

class CCortexMSystem {
 public:
  static constexpr U32 kBase = 0xE0000000;  // private peripheral bus
  static constexpr U32 kSize = 0x00100000;
  static constexpr int kSysTick = 15;
  static constexpr int kPendSV = 14;
  static constexpr int kSVCall = 11;
  static constexpr int kHardFault = 3;
  static constexpr int kNumIrqs = 64;

  explicit CCortexMSystem(U32 core);

  // A core or system reset; the debug registers (DEMCR) keep their values.
  void Reset();

  // Register access by offset from kBase. Returns false for unknown
  // registers (they read as 0 and ignore writes).
  U32 Read(U32 offset, const U64& cycles) const;
  void Write(U32 offset, U32 value, unsigned size = 4);

  // One core cycle: the SysTick counter. Inline: it runs every instruction.
  void Tick() {
    if (!(m_systCsr & 1)) return;
    if (m_systCvr == 0) {
      m_systCvr = m_systRvr;
    } else if (--m_systCvr == 0) {
      m_systCsr |= 1u << 16;
      if (m_systCsr & 2) SetPending(kSysTick);
    }
  }

  bool AnyPending() const { return m_anyPending; }
  void SetPending(int exc);
  // The exception to take now: pending, enabled and of higher priority than
  // the running one (PRIMASK set blocks all configurable ones); 0 for none.
  int ExceptionToTake(bool primask) const;
  void OnEntry(int exc);   // clears its pending bit, makes it active
  void OnReturn(int exc);  // ends the active exception

  U32 Vtor() const { return m_vtor; }
  // Vector catch bits of DEMCR: halt after reset (bit 0), on a hard fault (bit 10).
  bool CatchReset() const { return m_demcr & 1u; }
  bool CatchHardFault() const { return m_demcr & (1u << 10); }
  bool ResetRequested() const { return m_resetRequest; }
  void ClearResetRequest() { m_resetRequest = false; }

  // Writes to the ITM stimulus ports (port, value, size in bytes).
  std::function<void(int, U32, unsigned)> onItmWrite;

 private:
  int Priority(int exc) const;
  void UpdateAnyPending();

  U32 m_cpuid;
  U32 m_systCsr = 0, m_systRvr = 0, m_systCvr = 0;
  U32 m_vtor = 0, m_aircr = 0, m_scr = 0, m_ccr = 0, m_shcsr = 0, m_cpacr = 0;
  U32 m_shpr[3] = {0, 0, 0};
  U32 m_demcr = 0, m_dwtCtrl = 0;
  U32 m_itmTer = 0, m_itmTcr = 0;
  U32 m_nvicEnabled[kNumIrqs / 32] = {};
  U8 m_nvicPriority[kNumIrqs] = {};
  bool m_pending[16 + kNumIrqs] = {};
  std::vector<int> m_active;
  bool m_anyPending = false;
  bool m_resetRequest = false;
};

}  // namespace probe
