#pragma once
// Conditional execution on the emulated cores as a trace shows it: which
// fetched instructions did not execute. Those are the instructions of a Thumb
// IT block whose condition failed (the CPU emulator passes them without
// running its code hook, so they are found from the IT instruction) and the
// conditional branches that fell through (Thumb B<cond>, CBZ and CBNZ; the
// RISC-V branches). The target feeds every instruction it runs, and asks
// before each one what was passed since.

#include "platform/probe/ProbeDevices.h"

namespace probe {

class CCondExecTracker {
 public:
  explicit CCondExecTracker(bool thumb) : m_thumb(thumb) {}

  // Forgets the state (a reset, or the PC set from outside).
  void Reset();

  // Before the instruction at addr runs (or the core stops in front of it):
  // true when the instruction that ran last was a conditional branch that
  // fell through to addr. Asked once per instruction, before NextSkipped.
  // (The calls of every instruction are inline: they run at the core's pace.)
  bool BranchFellThrough(U64 addr) {
    if (m_fallThrough == ~0ull) return false;
    const bool fell = m_fallThrough == addr;
    m_fallThrough = ~0ull;
    return fell;
  }
  // Whether the next instruction may have passed anything (else neither call above is needed).
  bool IsPending() const { return m_fallThrough != ~0ull || m_next < m_count; }
  // Before the instruction at addr: the next instruction of an IT block
  // passed without running on the way there (its address and length); false
  // when there is none left.
  bool NextSkipped(U64 addr, U64* pSkipAddr, U32* pSkipSize);
  // The instruction at addr of size bytes runs now; code holds its bytes and
  // the ones behind it (avail bytes in all; fewer than size when unknown).
  void Runs(U64 addr, U32 size, const U8* code, U64 avail) {
    if (m_next < m_count) {
      RunsInBlock(addr);
      return;
    }
    if (avail < size || size < 2) return;
    const U32 h = static_cast<U32>(code[0] | (code[1] << 8));
    if (m_thumb) {
      // IT, B<cond> (16 bits), CBZ/CBNZ, B<cond>.W: all else goes by at once.
      if ((h & 0xF000) == 0xD000 || (h & 0xFF00) == 0xBF00 || (h & 0xF500) == 0xB100 || (h & 0xF800) == 0xF000) {
        RunsThumb(addr, size, code, avail, h);
      }
    } else if (size == 4 ? (h & 0x7F) == 0x63 : ((h & 3) == 1 && (h >> 13) >= 6)) {  // B-type, C.BEQZ/C.BNEZ
      m_fallThrough = addr + size;
    }
  }

  static constexpr int kMaxBlock = 4;

 private:
  void RunsInBlock(U64 addr);
  void RunsThumb(U64 addr, U32 size, const U8* code, U64 avail, U32 h);
  void Advance();

  bool m_thumb;
  U64 m_fallThrough = ~0ull;  // the address behind a conditional branch that ran last
  // The IT block ahead: its instructions' addresses (and the end), the one
  // to come next and the number left.
  U64 m_block[kMaxBlock + 1] = {};
  int m_next = 0;
  int m_count = 0;
};

}  // namespace probe
