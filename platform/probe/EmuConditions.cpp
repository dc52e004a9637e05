// Which fetched instructions of the emulated cores did not execute (see the header).
#include "platform/probe/EmuConditions.h"

namespace probe {
namespace {

U32 Half(const U8* p) { return static_cast<U32>(p[0] | (p[1] << 8)); }

// Length of the Thumb instruction that starts with the halfword h.
U32 ThumbLength(U32 h) { return (h >> 11) >= 0x1D ? 4 : 2; }

}  // namespace

void CCondExecTracker::Reset() {
  m_fallThrough = ~0ull;
  m_next = 0;
  m_count = 0;
}

bool CCondExecTracker::NextSkipped(U64 addr, U64* pSkipAddr, U32* pSkipSize) {
  if (m_next >= m_count || addr == m_block[m_next]) return false;
  // Only the block's last instruction may leave it; any other address than
  // one further on in the block (or its end) means an exception came between.
  if (addr < m_block[m_next] || addr > m_block[m_count]) {
    m_count = 0;
    return false;
  }
  *pSkipAddr = m_block[m_next];
  *pSkipSize = static_cast<U32>(m_block[m_next + 1] - m_block[m_next]);
  Advance();
  return true;
}

void CCondExecTracker::Advance() {
  if (++m_next >= m_count) m_count = 0;
}

void CCondExecTracker::RunsInBlock(U64 addr) {
  if (addr == m_block[m_next]) {
    Advance();  // an instruction of the block whose condition held: no branch of its own kind
  } else {
    m_count = 0;  // the block was left
  }
}

void CCondExecTracker::RunsThumb(U64 addr, U32 size, const U8* code, U64 avail, U32 h) {
  if (size == 2 && (h & 0xFF00) == 0xBF00 && (h & 0xF) != 0) {  // IT: one to four instructions
    const int n = 4 - __builtin_ctz(h & 0xF);
    U64 at = 2;
    for (int k = 0; k < n; ++k) {
      if (at + 2 > avail) return;  // past the known code: not followed
      m_block[k] = addr + at;
      at += ThumbLength(Half(code + at));
    }
    m_block[n] = addr + at;
    m_next = 0;
    m_count = n;
    return;
  }
  const bool condBranch16 = size == 2 && (h & 0xF000) == 0xD000 && ((h >> 8) & 0xF) < 0xE;
  const bool cbz = size == 2 && (h & 0xF500) == 0xB100;
  const bool condBranch32 =
      size == 4 && (h & 0xF800) == 0xF000 && (Half(code + 2) & 0xD000) == 0x8000 && ((h >> 6) & 0xF) < 0xE;
  if (condBranch16 || cbz || condBranch32) m_fallThrough = addr + size;
}

}  // namespace probe
