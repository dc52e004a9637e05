/*
 * Turns a byte stream that arrives in pieces into one raw LZMA stream. Setup must succeed first;
 * each Encode call then adds its piece to the buffered history and codes a literal or a match at
 * position after position, and the call with IsLast drains the range coder and ends the stream.
 * Positions are absolute stream offsets, so the hash tables stay valid when old input is dropped
 * from the buffer. Packets are broken into single bits that narrow m_Low and m_Range, and finished
 * bytes leave through _ShiftLow.
 */
#include "base/LzmaEncoder.h"

#include "base/CompressedStreamFile.h"

#include <algorithm>
#include <cstring>

using namespace LzmaModel;

namespace {

constexpr U32 HASH_BITS = 16;
constexpr U64 NO_POS = ~0ull;
// History is moved to the front of the buffer once this much has been used.
constexpr size_t COMPACT_THRESHOLD = 1u << 20;

// Slots 0 to 3 are the distances themselves; above that a slot is twice the index of the highest
// set bit plus the bit below it. Dist 100 has its highest bit at 6 and the next bit set, which
// gives 13. The early return also keeps 0 away from __builtin_clz, whose result is undefined
// there.
U32 DistanceSlot(U32 Dist) {
  if (Dist < 4) {
    return Dist;
  }
  U32 n = 31 - (U32)__builtin_clz(Dist);
  return (n << 1) | ((Dist >> (n - 1)) & 1);
}

}  // namespace

CLzmaEncoder::CLzmaEncoder() = default;

I32 CLzmaEncoder::Setup(const LZMA_ENC_PARAMS& Params) {
  m_Ready = false;
  if (Params.Lc > 8 || Params.Lp > 4 || Params.Pb > 4 || Params.MinMatch < 2 || Params.MinMatch > Params.MaxMatch ||
      Params.MaxMatch > MATCH_MAX_LEN || Params.DictSize < 1 || Params.DictSize > (1u << 20) ||
      Params.DictSize <= Params.MaxMatch || Params.Level > 9) {
    return CSTREAM_ERR_PARAM;
  }
  m_Params = Params;
  m_Probs.Init(Params.Lc, Params.Lp);
  m_State = 0;
  m_Rep0 = 0;
  m_PbMask = (1u << Params.Pb) - 1;
  m_LpMask = (1u << Params.Lp) - 1;
  m_Low = 0;
  m_Range = 0xFFFFFFFF;
  m_Cache = 0;
  m_CacheSize = 1;
  m_Buf.clear();
  m_BufStart = 0;
  m_Pos = 0;
  m_NumBytesIn = 0;
  // A candidate must be nearer than this, so with the default 1024 - 273 = 751 the farthest usable
  // distance is 750.
  m_MaxDistance = Params.DictSize - Params.MaxMatch;
  m_MaxChainSteps = std::max<U32>(2, Params.DictSize >> (9 - Params.Level)) - 1;
  m_Head.assign((size_t)1 << HASH_BITS, NO_POS);
  // One slot more than DictSize: an entry is overwritten only DictSize + 1 positions later, when
  // its position is already beyond m_MaxDistance.
  m_Chain.assign((size_t)Params.DictSize + 1, NO_POS);
  m_Finished = false;
  m_Ready = true;
  return 0;
}

void CLzmaEncoder::Encode(const U8* pData, size_t NumBytes, bool IsLast, std::vector<U8>& Out) {
  if (!m_Ready || m_Finished) {
    return;
  }
  m_pOut = &Out;
  _Compact();
  if (NumBytes > 0) {
    m_Buf.insert(m_Buf.end(), pData, pData + NumBytes);
    m_NumBytesIn += NumBytes;
  }
  _EncodeAvailable(IsLast);
  if (IsLast) {
    _Flush();
    m_Finished = true;
  }
  m_pOut = nullptr;
}

void CLzmaEncoder::_Compact() {
  size_t Used = (size_t)(m_Pos - m_BufStart);
  size_t Keep = (size_t)m_Params.DictSize + 1;
  if (Used < COMPACT_THRESHOLD || Used <= Keep) {
    return;
  }
  size_t Drop = Used - Keep;
  m_Buf.erase(m_Buf.begin(), m_Buf.begin() + (std::ptrdiff_t)Drop);
  m_BufStart += Drop;
}

void CLzmaEncoder::_EncodeAvailable(bool IsLast) {
  const U64 End = m_BufStart + m_Buf.size();
  while (m_Pos < End) {
    if (!IsLast && End - m_Pos < m_Params.MaxMatch) {
      break;  // keep the lookahead for the next piece
    }
    U32 Len = 0;
    U32 Distance = 0;
    if (End - m_Pos >= 3) {
      Len = _FindMatch(m_Pos, End, &Distance);
    }
    // A three-byte match 512 or more away gives way to a literal. Either way _FindMatch has
    // already entered m_Pos in the chains, which is why the loop below starts one position further
    // on.
    if (Len >= m_Params.MinMatch && !(Len == 3 && Distance >= 512)) {
      _EncodeMatch(m_Pos, Len, Distance);
      for (U64 p = m_Pos + 1; p < m_Pos + Len && p + 3 <= End; p++) {
        _Insert(p);
      }
      m_Pos += Len;
    } else {
      _EncodeLiteral(m_Pos);
      m_Pos++;
    }
  }
}

// The hash buckets are fewer than the 2^24 three-byte values, so a chain also
// holds positions of other values; those are passed over, which gives the
// same candidates as a table with one entry per three-byte value.
U32 CLzmaEncoder::_HashAt(U64 Pos) const {
  const U8* p = &m_Buf[(size_t)(Pos - m_BufStart)];
  U32 Value = ((U32)p[0] << 16) | ((U32)p[1] << 8) | p[2];
  return (Value * 2654435761u) >> (32 - HASH_BITS);
}

void CLzmaEncoder::_Insert(U64 Pos) {
  U32 h = _HashAt(Pos);
  m_Chain[(size_t)(Pos % m_Chain.size())] = m_Head[h];
  m_Head[h] = Pos;
}

U32 CLzmaEncoder::_FindMatch(U64 Pos, U64 End, U32* pDistance) {
  const U32 h = _HashAt(Pos);
  U64 Cand = m_Head[h];
  m_Chain[(size_t)(Pos % m_Chain.size())] = Cand;
  m_Head[h] = Pos;

  const U8* pCur = &m_Buf[(size_t)(Pos - m_BufStart)];
  const U32 MaxLen = (U32)std::min<U64>(m_Params.MaxMatch, End - Pos);
  U32 BestLen = 0;
  U32 Steps = 0;
  while (Cand != NO_POS && Pos - Cand < m_MaxDistance && Steps < m_MaxChainSteps) {
    const U8* pCand = &m_Buf[(size_t)(Cand - m_BufStart)];
    if (pCand[0] == pCur[0] && pCand[1] == pCur[1] && pCand[2] == pCur[2]) {
      Steps++;
      // A candidate can beat BestLen only if it also agrees at that offset, so one comparison can
      // spare a full one. The offset is in range because a match of MaxLen has already left the
      // loop.
      if (BestLen == 0 || pCand[BestLen] == pCur[BestLen]) {
        U32 Len = 3;
        while (Len < MaxLen && pCand[Len] == pCur[Len]) {
          Len++;
        }
        if (Len > BestLen) {
          BestLen = Len;
          *pDistance = (U32)(Pos - Cand);
          if (Len >= MaxLen) {
            break;
          }
        }
      }
    }
    Cand = m_Chain[(size_t)(Cand % m_Chain.size())];
  }
  return BestLen;
}

void CLzmaEncoder::_EncodeLiteral(U64 Pos) {
  const U32 PosState = (U32)Pos & m_PbMask;
  _EncodeBit(m_Probs.Fixed.IsMatch[m_State][PosState], 0);
  const U32 PrevByte = Pos > 0 ? _ByteAt(Pos - 1) : 0;
  const size_t Coder = ((((U32)Pos & m_LpMask) << m_Params.Lc) + (PrevByte >> (8 - m_Params.Lc)));
  U16* pProbs = &m_Probs.Literal[Coder * LITERAL_CODER_SIZE];
  U32 Symbol = 1;
  const U32 Byte = _ByteAt(Pos);
  int i = 7;
  // The state is 7 or more only right after a match. The byte at the last distance then serves as
  // context, using the two tables behind the plain one, until the first bit that differs; the
  // remaining bits use the plain table.
  if (!IsLiteralState(m_State)) {
    const U32 MatchByte = _ByteAt(Pos - m_Rep0 - 1);
    for (; i >= 0; i--) {
      const U32 MatchBit = (MatchByte >> i) & 1;
      const U32 Bit = (Byte >> i) & 1;
      _EncodeBit(pProbs[((1 + MatchBit) << 8) + Symbol], Bit);
      Symbol = (Symbol << 1) | Bit;
      if (MatchBit != Bit) {
        i--;
        break;
      }
    }
  }
  for (; i >= 0; i--) {
    const U32 Bit = (Byte >> i) & 1;
    _EncodeBit(pProbs[Symbol], Bit);
    Symbol = (Symbol << 1) | Bit;
  }
  m_State = NextStateLiteral(m_State);
}

void CLzmaEncoder::_EncodeLength(LZMA_LEN_PROBS& Probs, U32 Len, U32 PosState) {
  Len -= MATCH_MIN_LEN;
  if (Len < 8) {
    _EncodeBit(Probs.Choice, 0);
    _EncodeBitTree(Probs.Low[PosState], 3, Len);
  } else if (Len < 16) {
    _EncodeBit(Probs.Choice, 1);
    _EncodeBit(Probs.Choice2, 0);
    _EncodeBitTree(Probs.Mid[PosState], 3, Len - 8);
  } else {
    _EncodeBit(Probs.Choice, 1);
    _EncodeBit(Probs.Choice2, 1);
    _EncodeBitTree(Probs.High, 8, Len - 16);
  }
}

void CLzmaEncoder::_EncodeMatch(U64 Pos, U32 Len, U32 Distance) {
  LZMA_FIXED_PROBS& P = m_Probs.Fixed;
  const U32 PosState = (U32)Pos & m_PbMask;
  _EncodeBit(P.IsMatch[m_State][PosState], 1);
  _EncodeBit(P.IsRep[m_State], 0);
  _EncodeLength(P.Len, Len, PosState);

  const U32 Dist = Distance - 1;
  const U32 LenState = std::min<U32>(Len - MATCH_MIN_LEN, NUM_LEN_TO_POS_STATES - 1);
  const U32 Slot = DistanceSlot(Dist);
  _EncodeBitTree(P.PosSlot[LenState], 6, Slot);
  if (Slot >= START_POS_MODEL_INDEX) {
    const U32 FooterBits = (Slot >> 1) - 1;
    const U32 Base = (2 | (Slot & 1)) << FooterBits;
    const U32 Reduced = Dist - Base;
    // Distance 1001 makes Dist 1000, slot 19, base 768 and a rest of 232: 14 goes out as four
    // direct bits and 8 through the align tree. Smaller slots code the whole rest with adaptive
    // probabilities.
    if (Slot < END_POS_MODEL_INDEX) {
      _EncodeReverseBitTree(P.PosSpecial + Base - Slot, FooterBits, Reduced);
    } else {
      _EncodeDirectBits(Reduced >> NUM_ALIGN_BITS, FooterBits - NUM_ALIGN_BITS);
      _EncodeReverseBitTree(P.Align, NUM_ALIGN_BITS, Reduced & ((1u << NUM_ALIGN_BITS) - 1));
    }
  }
  m_Rep0 = Dist;
  m_State = NextStateMatch(m_State);
}

[[gnu::always_inline]] inline void CLzmaEncoder::_EncodeBit(U16& Prob, U32 Bit) {
  // The shift by NUM_MOVE_BITS keeps Prob between 31 and 2017, so neither part of the range
  // becomes empty. From 1024, a 0 leads to 1056 and a 1 to 992.
  const U32 Bound = (m_Range >> NUM_BIT_MODEL_BITS) * Prob;
  if (Bit == 0) {
    m_Range = Bound;
    Prob = (U16)(Prob + ((BIT_MODEL_TOTAL - Prob) >> NUM_MOVE_BITS));
  } else {
    m_Low += Bound;
    m_Range -= Bound;
    Prob = (U16)(Prob - (Prob >> NUM_MOVE_BITS));
  }
  while (m_Range < TOP_VALUE) {
    m_Range <<= 8;
    _ShiftLow();
  }
}

void CLzmaEncoder::_EncodeDirectBits(U32 Value, U32 NumBits) {
  while (NumBits-- > 0) {
    m_Range >>= 1;
    if ((Value >> NumBits) & 1) {
      m_Low += m_Range;
    }
    while (m_Range < TOP_VALUE) {
      m_Range <<= 8;
      _ShiftLow();
    }
  }
}

void CLzmaEncoder::_EncodeBitTree(U16* pProbs, U32 NumBits, U32 Symbol) {
  U32 m = 1;
  while (NumBits-- > 0) {
    const U32 Bit = (Symbol >> NumBits) & 1;
    _EncodeBit(pProbs[m], Bit);
    m = (m << 1) | Bit;
  }
}

void CLzmaEncoder::_EncodeReverseBitTree(U16* pProbs, U32 NumBits, U32 Symbol) {
  U32 m = 1;
  for (U32 i = 0; i < NumBits; i++) {
    const U32 Bit = Symbol & 1;
    Symbol >>= 1;
    _EncodeBit(pProbs[m], Bit);
    m = (m << 1) | Bit;
  }
}

void CLzmaEncoder::_ShiftLow() {
  // A byte of 0xFF may still be changed by a later carry, so it is only counted in m_CacheSize.
  // With m_Cache 0x41, m_CacheSize 3 and m_Low 0x123456789, the bytes 0x42 0x00 0x00 go out and
  // 0x23 becomes the new cache.
  if ((U32)m_Low < 0xFF000000u || (m_Low >> 32) != 0) {
    const U8 Carry = (U8)(m_Low >> 32);
    U8 Temp = m_Cache;
    do {
      m_pOut->push_back((U8)(Temp + Carry));
      Temp = 0xFF;
    } while (--m_CacheSize != 0);
    m_Cache = (U8)(m_Low >> 24);
  }
  m_CacheSize++;
  m_Low = (m_Low & 0x00FFFFFFu) << 8;
}

void CLzmaEncoder::_Flush() {
  // Five shifts: one for the cached byte and any held 0xFF bytes, four for the 32 bits left in
  // m_Low.
  for (int i = 0; i < 5; i++) {
    _ShiftLow();
  }
}
