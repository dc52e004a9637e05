/*
 * Models the Cortex-M system registers that a program or debugger reaches through memory, and
 * picks the next exception to run. Read and Write decode a word-aligned offset from kBase into
 * plain fields, pending flags and a stack of active exceptions. Register writes and the SysTick
 * counter mark exceptions pending, ExceptionToTake weighs them against the active ones, and the
 * caller reports what it does through OnEntry and OnReturn. m_anyPending caches whether a flag in
 * m_pending is set, so code that changes m_pending must refresh it. The class has no lock of its
 * own, so callers must serialize access.
 */
#include "platform/probe/EmuCortexM.h"

#include <algorithm>

#include "platform/probe/ProbeApi.h"

namespace probe {

namespace {
constexpr U32 kItmStimEnd = 0x00080;  // the 32 stimulus ports lie below
constexpr U32 kItmTer = 0x00E00;
constexpr U32 kItmTcr = 0x00E80;
constexpr U32 kDwtCtrl = 0x01000;
constexpr U32 kDwtCyccnt = 0x01004;
constexpr U32 kSystCsr = 0x0E010;
constexpr U32 kSystRvr = 0x0E014;
constexpr U32 kSystCvr = 0x0E018;
constexpr U32 kSystCalib = 0x0E01C;
constexpr U32 kNvicIser = 0x0E100;
constexpr U32 kNvicIcer = 0x0E180;
constexpr U32 kNvicIspr = 0x0E200;
constexpr U32 kNvicIcpr = 0x0E280;
constexpr U32 kNvicIabr = 0x0E300;
constexpr U32 kNvicIpr = 0x0E400;
constexpr U32 kCpuid = 0x0ED00;
constexpr U32 kIcsr = 0x0ED04;
constexpr U32 kVtor = 0x0ED08;
constexpr U32 kAircr = 0x0ED0C;
constexpr U32 kScr = 0x0ED10;
constexpr U32 kCcr = 0x0ED14;
constexpr U32 kShpr1 = 0x0ED18;
constexpr U32 kShcsr = 0x0ED24;
constexpr U32 kCpacr = 0x0ED88;
constexpr U32 kDemcr = 0x0EDFC;
constexpr U32 kStir = 0x0EF00;
constexpr int kWords = CCortexMSystem::kNumIrqs / 32;
constexpr U32 kShcsrEnables = 0x70000;  // MEMFAULTENA, BUSFAULTENA, USGFAULTENA

// The bits of SHCSR that show and set the active and pending state of system exceptions.
struct SHCSR_BIT {
  int Bit;
  int Exception;
};
constexpr SHCSR_BIT kShcsrActive[] = {{0, 4}, {1, 5}, {3, 6}, {7, 11}, {8, 12}, {10, 14}, {11, 15}};
constexpr SHCSR_BIT kShcsrPended[] = {{12, 6}, {13, 4}, {14, 5}, {15, 11}};
}  // namespace

CCortexMSystem::CCortexMSystem(U32 core) {
  switch (core) {
    case VEZOVUZE_CORE_CORTEX_M0: m_cpuid = 0x410CC200; break;
    case VEZOVUZE_CORE_CORTEX_M3: m_cpuid = 0x412FC231; break;
    default: m_cpuid = 0x410FC241; break;
  }
  Reset();
}

void CCortexMSystem::Reset() {
  m_systCsr = m_systRvr = m_systCvr = 0;
  m_vtor = m_aircr = m_scr = m_shcsr = m_cpacr = 0;
  m_ccr = 0x200;  // 8-byte stack alignment on exception entry
  m_shpr[0] = m_shpr[1] = m_shpr[2] = 0;
  m_dwtCtrl = m_itmTer = m_itmTcr = 0;
  for (auto& w : m_nvicEnabled) w = 0;
  for (auto& p : m_nvicPriority) p = 0;
  for (auto& p : m_pending) p = false;
  m_active.clear();
  m_anyPending = false;
  m_resetRequest = false;
}

U32 CCortexMSystem::Read(U32 offset, const U64& cycles) const {
  // Packs the pending flags of 32 interrupts into one register. Interrupt n is exception 16 + n,
  // so first = 32 starts at m_pending[48].
  auto bits = [&](int first) {
    U32 v = 0;
    for (int i = 0; i < 32; ++i) {
      if (m_pending[16 + first + i]) v |= 1u << i;
    }
    return v;
  };
  if (offset < kItmStimEnd) return 1;  // stimulus port ready
  switch (offset) {
    case kItmTer: return m_itmTer;
    case kItmTcr: return m_itmTcr;
    case kDwtCtrl: return m_dwtCtrl | 0x40000000;  // four comparators
    case kDwtCyccnt: return static_cast<U32>(cycles);
    case kSystCsr: return m_systCsr;
    case kSystRvr: return m_systRvr;
    case kSystCvr: return m_systCvr;
    case kSystCalib: return 0;
    case kCpuid: return m_cpuid;
    case kIcsr: {
      // The last entry is the exception made active most recently; an empty stack means thread
      // mode and reads as 0.
      U32 v = m_active.empty() ? 0 : static_cast<U32>(m_active.back());
      if (m_pending[kSysTick]) v |= 1u << 26;
      if (m_pending[kPendSV]) v |= 1u << 28;
      for (int e = 2; e < 16 + kNumIrqs; ++e) {
        if (m_pending[e]) { v |= static_cast<U32>(e) << 12; v |= 1u << 22; break; }
      }
      return v;
    }
    case kVtor: return m_vtor;
    case kAircr: return 0xFA050000 | (m_aircr & 0x700);
    case kScr: return m_scr;
    case kCcr: return m_ccr;
    case kShcsr: {
      U32 v = m_shcsr & kShcsrEnables;
      for (const SHCSR_BIT& b : kShcsrActive) {
        if (std::find(m_active.begin(), m_active.end(), b.Exception) != m_active.end()) v |= 1u << b.Bit;
      }
      for (const SHCSR_BIT& b : kShcsrPended) {
        if (m_pending[b.Exception]) v |= 1u << b.Bit;
      }
      return v;
    }
    case kCpacr: return m_cpacr;
    case kDemcr: return m_demcr;
    default: break;
  }
  if (offset >= kShpr1 && offset < kShpr1 + 12) return m_shpr[(offset - kShpr1) / 4];
  for (int w = 0; w < kWords; ++w) {
    if (offset == kNvicIser + 4u * w || offset == kNvicIcer + 4u * w) return m_nvicEnabled[w];
    if (offset == kNvicIspr + 4u * w || offset == kNvicIcpr + 4u * w) return bits(32 * w);
    if (offset == kNvicIabr + 4u * w) {
      U32 v = 0;
      for (int e : m_active) {
        // Word w = 1 covers exceptions 48 to 79: exception 50 sets bit 50 - 16 - 32 = 2.
        if (e >= 16 + 32 * w && e < 48 + 32 * w) v |= 1u << (e - 16 - 32 * w);
      }
      return v;
    }
  }
  if (offset >= kNvicIpr && offset < kNvicIpr + kNumIrqs) {
    U32 i = offset - kNvicIpr;
    return m_nvicPriority[i] | m_nvicPriority[i + 1] << 8 | m_nvicPriority[i + 2] << 16 |
           static_cast<U32>(m_nvicPriority[i + 3]) << 24;
  }
  return 0;
}

void CCortexMSystem::Write(U32 offset, U32 value, unsigned size) {
  if (offset < kItmStimEnd) {
    // A port passes its data on when TCR bit 0 and its own TER bit are set: offset 0x08 is port 2
    // and needs TER bit 2. Otherwise the write is dropped, as it is without a listener.
    if (onItmWrite && (m_itmTcr & 1) && (m_itmTer >> (offset / 4) & 1)) onItmWrite(offset / 4, value, size);
    return;
  }
  switch (offset) {
    case kItmTer: m_itmTer = value; return;
    case kItmTcr: m_itmTcr = value; return;
    case kDwtCtrl: m_dwtCtrl = value; return;
    // Bit 16 records that the counter reached 0. A program cannot write it, so it is carried over
    // while the three control bits change.
    case kSystCsr: m_systCsr = (m_systCsr & (1u << 16)) | (value & 7); return;
    case kSystRvr: m_systRvr = value & 0xFFFFFF; return;
    case kSystCvr: m_systCvr = 0; m_systCsr &= ~(1u << 16); return;
    case kIcsr:
      if (value & (1u << 28)) SetPending(kPendSV);
      if (value & (1u << 27)) m_pending[kPendSV] = false;
      if (value & (1u << 26)) SetPending(kSysTick);
      if (value & (1u << 25)) m_pending[kSysTick] = false;
      UpdateAnyPending();
      return;
    case kVtor: m_vtor = value & 0xFFFFFF80; return;
    case kAircr:
      // Without the key 0x05FA in the upper half the write is ignored. The reset is just noted
      // here; the target picks it up before it runs the next instruction.
      if ((value >> 16) == 0x05FA) {
        m_aircr = value & 0x700;
        if (value & 4) m_resetRequest = true;
      }
      return;
    case kScr: m_scr = value; return;
    case kCcr: m_ccr = value; return;
    case kShcsr:
      // As on the hardware, a debugger or a program may make a system exception active or
      // end it here (a restored snapshot does, for the state it was saved in).
      m_shcsr = value & kShcsrEnables;
      for (const SHCSR_BIT& b : kShcsrActive) {
        const bool IsActive = std::find(m_active.begin(), m_active.end(), b.Exception) != m_active.end();
        if (value >> b.Bit & 1) {
          if (!IsActive) m_active.push_back(b.Exception);
        } else if (IsActive) {
          OnReturn(b.Exception);
        }
      }
      for (const SHCSR_BIT& b : kShcsrPended) m_pending[b.Exception] = (value >> b.Bit & 1) != 0;
      UpdateAnyPending();
      return;
    case kCpacr: m_cpacr = value; return;
    case kDemcr: m_demcr = value; return;
    case kStir: SetPending(16 + static_cast<int>(value & 0x1FF)); return;
    default: break;
  }
  if (offset >= kShpr1 && offset < kShpr1 + 12) {
    m_shpr[(offset - kShpr1) / 4] = value;
    return;
  }
  for (int w = 0; w < kWords; ++w) {
    if (offset == kNvicIser + 4u * w) { m_nvicEnabled[w] |= value; UpdateAnyPending(); return; }
    if (offset == kNvicIcer + 4u * w) { m_nvicEnabled[w] &= ~value; UpdateAnyPending(); return; }
    if (offset == kNvicIspr + 4u * w || offset == kNvicIcpr + 4u * w) {
      for (int i = 0; i < 32; ++i) {
        if (value >> i & 1) m_pending[16 + 32 * w + i] = (offset == kNvicIspr + 4u * w);
      }
      UpdateAnyPending();
      return;
    }
  }
  if (offset >= kNvicIpr && offset + 3 < kNvicIpr + kNumIrqs) {
    U32 i = offset - kNvicIpr;
    for (int b = 0; b < 4; ++b) m_nvicPriority[i + b] = static_cast<U8>(value >> (8 * b));
  }
}

// Sets the flag without a full scan, since one more pending exception can only turn m_anyPending
// on. Numbers below 2 or past the last interrupt are ignored.
void CCortexMSystem::SetPending(int exc) {
  if (exc < 2 || exc >= 16 + kNumIrqs) return;
  m_pending[exc] = true;
  m_anyPending = true;
}

// Needed after a flag was cleared, since another may still be set. Interrupts that are pending but
// disabled count too; ExceptionToTake sorts them out.
void CCortexMSystem::UpdateAnyPending() {
  m_anyPending = false;
  for (bool p : m_pending) m_anyPending = m_anyPending || p;
}

// A lower number is more urgent. Exceptions 4 to 15 have one byte each in m_shpr: exception 14
// uses m_shpr[(14 - 4) / 4] = m_shpr[2], shifted by 8 * 2 = 16. Fixed exceptions get negative
// values, ahead of the configurable ones.
int CCortexMSystem::Priority(int exc) const {
  if (exc == kHardFault) return -1;
  if (exc >= 4 && exc < 16) return static_cast<int>(m_shpr[(exc - 4) / 4] >> (8 * (exc % 4)) & 0xFF);
  if (exc >= 16) return m_nvicPriority[exc - 16];
  return -2;
}

int CCortexMSystem::ExceptionToTake(bool primask) const {
  // 256 lies above the largest priority byte, so with nothing active even priority 255 can be
  // taken.
  int running = 256;
  for (int e : m_active) running = std::min(running, Priority(e));
  int best = 0;
  int bestPriority = 256;
  for (int e = 2; e < 16 + kNumIrqs; ++e) {
    if (!m_pending[e]) continue;
    if (e >= 16 && !(m_nvicEnabled[(e - 16) / 32] >> ((e - 16) % 32) & 1)) continue;
    int p = Priority(e);
    if (primask && p >= 0) continue;
    if (p < bestPriority) {
      best = e;
      bestPriority = p;
    }
  }
  // Both comparisons are strict: of two pending exceptions with equal priority the lower number
  // wins, and one that equals the running priority waits until that handler ends.
  return (best != 0 && bestPriority < running) ? best : 0;
}

void CCortexMSystem::OnEntry(int exc) {
  m_pending[exc] = false;
  m_active.push_back(exc);
  UpdateAnyPending();
}

void CCortexMSystem::OnReturn(int exc) {
  for (auto it = m_active.rbegin(); it != m_active.rend(); ++it) {
    if (*it == exc) {
      // The base() of a reverse iterator points one element past its own, so the iterator is
      // advanced first to erase the match itself. The search from the back removes the latest
      // entry for this exception.
      m_active.erase(std::next(it).base());
      return;
    }
  }
}

}  // namespace probe
