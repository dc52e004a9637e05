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
  bool BranchFellThrough(U64 addr);
  // Before the instruction at addr: the next instruction of an IT block
  // passed without running on the way there (its address and length); false
  // when there is none left.
  bool NextSkipped(U64 addr, U64* pSkipAddr, U32* pSkipSize);
  // The instruction at addr of size bytes runs now; code holds its bytes and
  // the ones behind it (avail bytes in all; fewer than size when unknown).
  void Runs(U64 addr, U32 size, const U8* code, U64 avail);

  static constexpr int kMaxBlock = 4;

 private:
  void RunsThumb(U64 addr, U32 size, const U8* code, U64 avail);
  void RunsRiscV(U64 addr, U32 size, const U8* code, U64 avail);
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
