/*
 * Turns LZMA input that arrives in pieces into plain bytes. The caller alternates AddInput and
 * Decode, and calls SetInputEnd when nothing more will come; Decode reads the header once and then
 * runs whole packets while input and room suffice. Each packet is a literal or a copy of earlier
 * output, chosen bit by bit by a range decoder whose probabilities adapt as they are used. Output
 * goes both to the caller's buffer and to a circular window, from which later copies are taken, so
 * the caller's buffer need not outlive the call. The first error sticks until Reset.
 */
#include "base/LzmaDecoder.h"

#include "base/CompressedStreamFile.h"

#include <algorithm>
#include <cstring>

using namespace LzmaModel;

namespace {

// The five bytes after the header are one that must be zero and four that give the first m_Code.
constexpr size_t HEADER_AND_RANGE_INIT = HEADER_SIZE + 5;
constexpr U32 MAX_DICT_SIZE = 1u << 20;
constexpr size_t MIN_WINDOW = 4096;

}  // namespace

CLzmaDecoder::CLzmaDecoder() = default;

// The probabilities, range and code are left alone because _ReadHeader sets them. The state and
// the last distances are cleared only here, so a decoder must be reset before its next stream.
void CLzmaDecoder::Reset() {
  m_In.clear();
  m_InPos = 0;
  m_InputEnded = false;
  m_InputShort = false;
  m_Error = 0;
  m_HasHeader = false;
  m_OutPos = 0;
  m_WinPos = 0;
  m_Window.clear();
  m_State = 0;
  std::fill(std::begin(m_Reps), std::end(m_Reps), 0);
}

void CLzmaDecoder::AddInput(const U8* pData, size_t NumBytes) {
  // Used bytes are dropped only once they make up half of the buffer, so no more bytes are moved
  // than were used: with 60 of 100 used, 40 move.
  if (m_InPos > 0 && m_InPos >= m_In.size() / 2) {
    m_In.erase(m_In.begin(), m_In.begin() + (std::ptrdiff_t)m_InPos);
    m_InPos = 0;
  }
  m_In.insert(m_In.end(), pData, pData + NumBytes);
}

bool CLzmaDecoder::NeedsInput() const {
  if (m_InputEnded || m_Error != 0 || IsFinished()) {
    return false;
  }
  // The same thresholds as in Decode; if this asked for less, the caller would stop feeding while
  // Decode still waits.
  size_t Want = m_HasHeader ? MAX_PACKET_INPUT : HEADER_AND_RANGE_INIT;
  return NumInputLeft() < Want;
}

I32 CLzmaDecoder::Decode(U8* pOut, size_t NumRoom, size_t* pNumProduced) {
  *pNumProduced = 0;
  if (m_Error != 0) {
    return m_Error;
  }
  if (!pOut) {
    return m_Error = CSTREAM_ERR_USAGE;
  }
  if (!m_HasHeader) {
    if (NumInputLeft() < HEADER_AND_RANGE_INIT) {
      if (!m_InputEnded) {
        return 0;
      }
      // A header alone stands for an empty stream when its size says so.
      if (NumInputLeft() == HEADER_SIZE && _ParseHeaderFields() == 0 && m_UncompressedSize == 0) {
        m_InPos += HEADER_SIZE;
        m_HasHeader = true;
        return 0;
      }
      return m_Error = CSTREAM_ERR_BITSTREAM;
    }
    if (I32 r = _ReadHeader(); r != 0) {
      return m_Error = r;
    }
  }
  m_pOut = pOut;
  m_OutCount = 0;
  while (!IsFinished()) {
    // Near the end less room will do: with 10 bytes left, room for 10 is enough, since no packet
    // may pass the stated size.
    const U64 Left = m_UncompressedSize - m_OutPos;
    if (NumRoom - m_OutCount < std::min<U64>(Left, MATCH_MAX_LEN)) {
      break;  // a packet could overflow the room
    }
    if (NumInputLeft() < MAX_PACKET_INPUT && !m_InputEnded) {
      break;
    }
    const size_t OutBefore = m_OutCount;
    I32 r = _DecodePacket();
    // Missing bytes were read as zeros, so a packet can look valid and still be made up; the flag
    // turns it into an error.
    if (r == 0 && m_InputShort) {
      r = CSTREAM_ERR_BITSTREAM;
    }
    if (r != 0) {
      m_OutCount = OutBefore;  // the failed packet's bytes are not data
      m_Error = r;
      break;
    }
  }
  *pNumProduced = m_OutCount;
  m_pOut = nullptr;
  return m_Error;
}

// Needs HEADER_SIZE bytes in the buffer and does not consume them. The first byte packs three
// values as (Pb * 5 + Lp) * 9 + Lc: 93 gives Lc 3, Lp 0 and Pb 2. The sizes that follow are
// little-endian.
I32 CLzmaDecoder::_ParseHeaderFields() {
  const U8* p = &m_In[m_InPos];
  U32 Props = p[0];
  if (Props >= 9 * 5 * 5) {
    return CSTREAM_ERR_PARAM;
  }
  m_Lc = Props % 9;
  m_Lp = (Props / 9) % 5;
  m_Pb = Props / 45;
  m_DictSize = 0;
  for (int i = 0; i < 4; i++) {
    m_DictSize |= (U32)p[1 + i] << (8 * i);
  }
  if (m_DictSize > MAX_DICT_SIZE) {
    return CSTREAM_ERR_PARAM;
  }
  m_UncompressedSize = 0;
  for (int i = 0; i < 8; i++) {
    m_UncompressedSize |= (U64)p[5 + i] << (8 * i);
  }
  return 0;
}

I32 CLzmaDecoder::_ReadHeader() {
  if (I32 r = _ParseHeaderFields(); r != 0) {
    return r;
  }
  const U8* p = &m_In[m_InPos];
  if (p[HEADER_SIZE] != 0) {
    return CSTREAM_ERR_BITSTREAM;
  }
  m_Code = 0;
  for (int i = 1; i < 5; i++) {
    m_Code = (m_Code << 8) | p[HEADER_SIZE + i];
  }
  // The range starts at 0xFFFFFFFF and the code must stay below it; _DecodeBit keeps that relation
  // from here on.
  if (m_Code == 0xFFFFFFFF) {
    return CSTREAM_ERR_BITSTREAM;
  }
  m_InPos += HEADER_AND_RANGE_INIT;
  m_Range = 0xFFFFFFFF;
  m_Probs.Init(m_Lc, m_Lp);
  // The window is at least MIN_WINDOW bytes even for a smaller dictionary; matches are still
  // checked against m_DictSize.
  m_Window.assign(std::max<size_t>(m_DictSize, MIN_WINDOW), 0);
  m_WinPos = 0;
  m_HasHeader = true;
  return 0;
}

[[gnu::always_inline]] inline U8 CLzmaDecoder::_NextByte() {
  if (m_InPos < m_In.size()) {
    return m_In[m_InPos++];
  }
  m_InputShort = true;
  return 0;
}

// Prob is the share of BIT_MODEL_TOTAL given to a 0: at half of it, Bound splits the range about
// in the middle. Each decoded bit moves Prob towards itself, so the order of calls must match the
// encoder's exactly. A range below TOP_VALUE is widened by one input byte to keep its precision.
[[gnu::always_inline]] inline U32 CLzmaDecoder::_DecodeBit(U16& Prob) {
  const U32 Bound = (m_Range >> NUM_BIT_MODEL_BITS) * Prob;
  U32 Bit;
  if (m_Code < Bound) {
    m_Range = Bound;
    Prob = (U16)(Prob + ((BIT_MODEL_TOTAL - Prob) >> NUM_MOVE_BITS));
    Bit = 0;
  } else {
    m_Code -= Bound;
    m_Range -= Bound;
    Prob = (U16)(Prob - (Prob >> NUM_MOVE_BITS));
    Bit = 1;
  }
  if (m_Range < TOP_VALUE) {
    m_Range <<= 8;
    m_Code = (m_Code << 8) | _NextByte();
  }
  return Bit;
}

// Bits without a probability: each one halves the range. The highest bit comes first.
U32 CLzmaDecoder::_DecodeDirectBits(U32 NumBits) {
  U32 Result = 0;
  while (NumBits-- > 0) {
    m_Range >>= 1;
    U32 Bit = 0;
    if (m_Code >= m_Range) {
      m_Code -= m_Range;
      Bit = 1;
    }
    Result = (Result << 1) | Bit;
    if (m_Range < TOP_VALUE) {
      m_Range <<= 8;
      m_Code = (m_Code << 8) | _NextByte();
    }
  }
  return Result;
}

// The leading 1 in m marks the depth, so every node has its own index and entry 0 is unused. Three
// bits 1, 0, 1 take m through 3 and 6 to 13, and 13 - 8 = 5.
U32 CLzmaDecoder::_DecodeBitTree(U16* pProbs, U32 NumBits) {
  U32 m = 1;
  for (U32 i = 0; i < NumBits; i++) {
    m = (m << 1) | _DecodeBit(pProbs[m]);
  }
  return m - (1u << NumBits);
}

// Walks the tree the same way but takes the first bit as the lowest: 1, 1, 0 gives 3, where
// _DecodeBitTree gives 6.
U32 CLzmaDecoder::_DecodeReverseBitTree(U16* pProbs, U32 NumBits) {
  U32 m = 1;
  U32 Symbol = 0;
  for (U32 i = 0; i < NumBits; i++) {
    U32 Bit = _DecodeBit(pProbs[m]);
    m = (m << 1) | Bit;
    Symbol |= Bit << i;
  }
  return Symbol;
}

// Three ranges, shorter ones costing fewer bits: 0 to 7, 8 to 15 and 16 to 271. The caller adds
// MATCH_MIN_LEN.
U32 CLzmaDecoder::_DecodeLength(LZMA_LEN_PROBS& Probs, U32 PosState) {
  if (_DecodeBit(Probs.Choice) == 0) {
    return _DecodeBitTree(Probs.Low[PosState], 3);
  }
  if (_DecodeBit(Probs.Choice2) == 0) {
    return 8 + _DecodeBitTree(Probs.Mid[PosState], 3);
  }
  return 16 + _DecodeBitTree(Probs.High, 8);
}

// Returns the distance less one, so 0 means the previous byte. Len is the value before
// MATCH_MIN_LEN is added. The slot gives the two top bits and the number of bits below: slot 10
// has 4 of them and starts at 32, covering 32 to 47.
U32 CLzmaDecoder::_DecodeDistance(U32 Len) {
  LZMA_FIXED_PROBS& P = m_Probs.Fixed;
  const U32 LenState = std::min<U32>(Len, NUM_LEN_TO_POS_STATES - 1);
  const U32 Slot = _DecodeBitTree(P.PosSlot[LenState], 6);
  if (Slot < START_POS_MODEL_INDEX) {
    return Slot;
  }
  const U32 FooterBits = (Slot >> 1) - 1;
  U32 Dist = (2 | (Slot & 1)) << FooterBits;
  if (Slot < END_POS_MODEL_INDEX) {
    // The offset packs the trees without gaps: slot 10 starts from 32 - 10 = 22 and uses entries
    // 23 to 37, slot 11 starts from 48 - 11 = 37 and uses 38 onwards.
    return Dist + _DecodeReverseBitTree(P.PosSpecial + Dist - Slot, FooterBits);
  }
  Dist += _DecodeDirectBits(FooterBits - NUM_ALIGN_BITS) << NUM_ALIGN_BITS;
  return Dist + _DecodeReverseBitTree(P.Align, NUM_ALIGN_BITS);
}

// m_WinPos is the next place to write. m_OutCount counts within one Decode call, m_OutPos over the
// whole stream.
void CLzmaDecoder::_PutByte(U8 Byte) {
  m_Window[m_WinPos] = Byte;
  if (++m_WinPos == m_Window.size()) {
    m_WinPos = 0;
  }
  m_pOut[m_OutCount++] = Byte;
  m_OutPos++;
}

void CLzmaDecoder::_CopyMatch(U32 Dist, U32 Len) {
  const size_t Size = m_Window.size();
  // Wraps backwards: in a window of 4096 with m_WinPos 10, distance 20 starts at 4086.
  size_t From = Dist <= m_WinPos ? m_WinPos - Dist : Size - Dist + m_WinPos;
  U8* pWin = m_Window.data();
  U8* pOut = m_pOut + m_OutCount;
  // Byte by byte, because source and target may overlap: distance 2 after "ab" with length 4 must
  // give "abab", which a block copy would not guarantee.
  for (U32 i = 0; i < Len; i++) {
    const U8 b = pWin[From];
    pWin[m_WinPos] = b;
    pOut[i] = b;
    if (++From == Size) {
      From = 0;
    }
    if (++m_WinPos == Size) {
      m_WinPos = 0;
    }
  }
  m_OutCount += Len;
  m_OutPos += Len;
}

U8 CLzmaDecoder::_GetByte(U32 Dist) const {
  size_t i = Dist <= m_WinPos ? m_WinPos - Dist : m_Window.size() - Dist + m_WinPos;
  return m_Window[i];
}

I32 CLzmaDecoder::_DecodePacket() {
  LZMA_FIXED_PROBS& P = m_Probs.Fixed;
  const U32 PosState = (U32)m_OutPos & ((1u << m_Pb) - 1);

  if (_DecodeBit(P.IsMatch[m_State][PosState]) == 0) {
    const U32 PrevByte = m_OutPos > 0 ? _GetByte(1) : 0;
    // The literal's probabilities depend on the low m_Lp bits of the position and the high m_Lc
    // bits of the previous byte: with Lc 3 and Lp 0, a previous 0x61 selects coder 3.
    const size_t Coder = ((((U32)m_OutPos & ((1u << m_Lp) - 1)) << m_Lc) + (PrevByte >> (8 - m_Lc)));
    U16* pProbs = &m_Probs.Literal[Coder * LITERAL_CODER_SIZE];
    U32 Symbol = 1;
    // After a match, the byte at the last distance helps to predict the literal. Its bits choose
    // between two further tables until one differs from the decoded bit; the plain loop below
    // finishes the rest.
    if (!IsLiteralState(m_State)) {
      U32 MatchByte = _GetByte(m_Reps[0] + 1);
      do {
        const U32 MatchBit = (MatchByte >> 7) & 1;
        MatchByte <<= 1;
        const U32 Bit = _DecodeBit(pProbs[((1 + MatchBit) << 8) + Symbol]);
        Symbol = (Symbol << 1) | Bit;
        if (MatchBit != Bit) {
          break;
        }
      } while (Symbol < 0x100);
    }
    while (Symbol < 0x100) {
      Symbol = (Symbol << 1) | _DecodeBit(pProbs[Symbol]);
    }
    _PutByte((U8)Symbol);
    m_State = NextStateLiteral(m_State);
    return 0;
  }

  U32 Len;
  if (_DecodeBit(P.IsRep[m_State]) != 0) {
    // Nothing has been written yet that could be repeated. Later the stored distances need no
    // check: they start at 0 and new ones are tested before use.
    if (m_OutPos == 0) {
      return CSTREAM_ERR_BITSTREAM;
    }
    if (_DecodeBit(P.IsRepG0[m_State]) == 0) {
      if (_DecodeBit(P.IsRep0Long[m_State][PosState]) == 0) {
        m_State = NextStateShortRep(m_State);
        _PutByte(_GetByte(m_Reps[0] + 1));
        return 0;
      }
    } else {
      // The chosen distance moves to the front and those before it shift back: 5, 7, 9, 11 with
      // the third chosen becomes 9, 5, 7, 11.
      U32 Dist;
      if (_DecodeBit(P.IsRepG1[m_State]) == 0) {
        Dist = m_Reps[1];
      } else {
        if (_DecodeBit(P.IsRepG2[m_State]) == 0) {
          Dist = m_Reps[2];
        } else {
          Dist = m_Reps[3];
          m_Reps[3] = m_Reps[2];
        }
        m_Reps[2] = m_Reps[1];
      }
      m_Reps[1] = m_Reps[0];
      m_Reps[0] = Dist;
    }
    Len = _DecodeLength(P.RepLen, PosState);
    m_State = NextStateRep(m_State);
  } else {
    m_Reps[3] = m_Reps[2];
    m_Reps[2] = m_Reps[1];
    m_Reps[1] = m_Reps[0];
    Len = _DecodeLength(P.Len, PosState);
    m_State = NextStateMatch(m_State);
    m_Reps[0] = _DecodeDistance(Len);
    // The end marker's all-ones distance lands here too: this container
    // carries the size instead.
    if (m_Reps[0] >= m_DictSize || m_Reps[0] >= m_OutPos) {
      return CSTREAM_ERR_BITSTREAM;
    }
  }
  Len += MATCH_MIN_LEN;
  // Decode reserved room only up to the stated size, so a longer match would write past the
  // caller's buffer.
  if (Len > m_UncompressedSize - m_OutPos) {
    return CSTREAM_ERR_BITSTREAM;
  }
  _CopyMatch(m_Reps[0] + 1, Len);
  return 0;
}
