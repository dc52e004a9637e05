#pragma once
// The probability model and range coder constants shared by the LZMA encoder
// and decoder (the published LZMA algorithm: 12 states, bit-tree coded
// literals, lengths and distance slots, probabilities of 11 bits).

#include "base/Types.h"

#include <cstddef>
#include <vector>

namespace LzmaModel {

constexpr U32 NUM_STATES = 12;
constexpr U32 NUM_POS_STATES_MAX = 16;
constexpr U32 MATCH_MIN_LEN = 2;
constexpr U32 MATCH_MAX_LEN = 273;
constexpr U32 NUM_LEN_TO_POS_STATES = 4;
constexpr U32 START_POS_MODEL_INDEX = 4;
constexpr U32 END_POS_MODEL_INDEX = 14;
constexpr U32 NUM_FULL_DISTANCES = 128;
constexpr U32 NUM_ALIGN_BITS = 4;
constexpr U32 NUM_BIT_MODEL_BITS = 11;
constexpr U32 BIT_MODEL_TOTAL = 1u << NUM_BIT_MODEL_BITS;
constexpr U32 NUM_MOVE_BITS = 5;
constexpr U32 TOP_VALUE = 1u << 24;
constexpr U16 PROB_INIT = BIT_MODEL_TOTAL / 2;
constexpr U32 LITERAL_CODER_SIZE = 0x300;
constexpr U32 HEADER_SIZE = 13;       // properties byte, dictionary size, 64-bit size
constexpr U64 SIZE_UNKNOWN = ~0ull;   // the header's "size unknown" value (end marker used)

// The longest input that one packet can take from a stream.
constexpr size_t MAX_PACKET_INPUT = 20;

struct LZMA_LEN_PROBS {
  U16 Choice;
  U16 Choice2;
  U16 Low[NUM_POS_STATES_MAX][1 << 3];
  U16 Mid[NUM_POS_STATES_MAX][1 << 3];
  U16 High[1 << 8];
};

// Every probability except the literal coders, which depend on lc and lp.
struct LZMA_FIXED_PROBS {
  U16 IsMatch[NUM_STATES][NUM_POS_STATES_MAX];
  U16 IsRep[NUM_STATES];
  U16 IsRepG0[NUM_STATES];
  U16 IsRepG1[NUM_STATES];
  U16 IsRepG2[NUM_STATES];
  U16 IsRep0Long[NUM_STATES][NUM_POS_STATES_MAX];
  U16 PosSlot[NUM_LEN_TO_POS_STATES][1 << 6];
  U16 PosSpecial[1 + NUM_FULL_DISTANCES - END_POS_MODEL_INDEX];
  U16 Align[1 << NUM_ALIGN_BITS];
  LZMA_LEN_PROBS Len;
  U16 RepLenPad;  // keeps the record a plain run of U16
  LZMA_LEN_PROBS RepLen;
};

struct LZMA_PROBS {
  LZMA_FIXED_PROBS Fixed;
  std::vector<U16> Literal;  // LITERAL_CODER_SIZE << (lc + lp)

  void Init(U32 lc, U32 lp);
};

inline U32 NextStateLiteral(U32 State) { return State < 4 ? 0 : (State < 10 ? State - 3 : State - 6); }
inline U32 NextStateMatch(U32 State) { return State < 7 ? 7 : 10; }
inline U32 NextStateRep(U32 State) { return State < 7 ? 8 : 11; }
inline U32 NextStateShortRep(U32 State) { return State < 7 ? 9 : 11; }
inline bool IsLiteralState(U32 State) { return State < 7; }

// Properties byte lc + 9 * lp + 45 * pb.
inline U8 MakePropsByte(U32 lc, U32 lp, U32 pb) { return (U8)(lc + 9 * lp + 45 * pb); }

// The 13-byte .lzma header with the full 64-bit uncompressed size.
void WriteHeader(U8* pOut, U8 Props, U32 DictSize, U64 UncompressedSize);

}  // namespace LzmaModel
