/*
 * Sets the probability tables to their starting value and writes the 13-byte header, low bytes
 * first.
 */
#include "base/LzmaModel.h"

#include <algorithm>
#include <type_traits>

namespace LzmaModel {

// Init fills Fixed through a plain U16 pointer, so the record must consist of U16 values only.
static_assert(std::is_standard_layout_v<LZMA_FIXED_PROBS>);
static_assert(sizeof(LZMA_FIXED_PROBS) % sizeof(U16) == 0);

void LZMA_PROBS::Init(U32 lc, U32 lp) {
  U16* pFirst = reinterpret_cast<U16*>(&Fixed);
  std::fill_n(pFirst, sizeof(Fixed) / sizeof(U16), PROB_INIT);
  Literal.assign((size_t)LITERAL_CODER_SIZE << (lc + lp), PROB_INIT);
}

void WriteHeader(U8* pOut, U8 Props, U32 DictSize, U64 UncompressedSize) {
  pOut[0] = Props;
  for (int i = 0; i < 4; i++) {
    pOut[1 + i] = (U8)(DictSize >> (8 * i));
  }
  for (int i = 0; i < 8; i++) {
    pOut[5 + i] = (U8)(UncompressedSize >> (8 * i));
  }
}

}  // namespace LzmaModel
