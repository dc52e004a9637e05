#pragma once
// LZMA encoder: greedy parsing with a hash-chain match finder, literals and
// simple matches only, no end marker. The caller feeds input in pieces; all
// pieces of one encoder form one continuous stream.

#include "base/LzmaModel.h"
#include "base/Types.h"

#include <cstddef>
#include <vector>

struct LZMA_ENC_PARAMS {
  U32 Lc = 0;
  U32 Lp = 0;
  U32 Pb = 0;
  U32 DictSize = 1024;
  U32 MinMatch = 3;
  U32 MaxMatch = 273;
  U32 Level = 0;
};

class CLzmaEncoder {
public:
  CLzmaEncoder();

  // Checks the parameters and resets the state: 0, or -103 for parameters
  // out of range (the encoder is then unusable until a good set-up).
  I32 Setup(const LZMA_ENC_PARAMS& Params);
  // Compresses the bytes, appending the output to Out. Bytes near the end of
  // the input are held back as lookahead until more input arrives or IsLast
  // is set; IsLast also flushes the range coder and ends the stream.
  void Encode(const U8* pData, size_t NumBytes, bool IsLast, std::vector<U8>& Out);

  bool IsReady() const { return m_Ready; }
  bool IsFinished() const { return m_Finished; }
  U64 NumBytesIn() const { return m_NumBytesIn; }
  U8 PropsByte() const { return LzmaModel::MakePropsByte(m_Params.Lc, m_Params.Lp, m_Params.Pb); }
  U32 DictSize() const { return m_Params.DictSize; }

private:
  // Range coder.
  void _EncodeBit(U16& Prob, U32 Bit);
  void _EncodeDirectBits(U32 Value, U32 NumBits);
  void _EncodeBitTree(U16* pProbs, U32 NumBits, U32 Symbol);
  void _EncodeReverseBitTree(U16* pProbs, U32 NumBits, U32 Symbol);
  void _ShiftLow();
  void _Flush();

  // Packets.
  void _EncodeLiteral(U64 Pos);
  void _EncodeMatch(U64 Pos, U32 Len, U32 Distance);
  void _EncodeLength(LzmaModel::LZMA_LEN_PROBS& Probs, U32 Len, U32 PosState);

  // Match finder over absolute stream positions.
  U8 _ByteAt(U64 Pos) const { return m_Buf[(size_t)(Pos - m_BufStart)]; }
  U32 _HashAt(U64 Pos) const;
  void _Insert(U64 Pos);
  U32 _FindMatch(U64 Pos, U64 End, U32* pDistance);
  void _Compact();
  void _EncodeAvailable(bool IsLast);

  LZMA_ENC_PARAMS m_Params;
  bool m_Ready = false;
  bool m_Finished = false;
  LzmaModel::LZMA_PROBS m_Probs;
  U32 m_State = 0;
  U32 m_Rep0 = 0;
  U32 m_PbMask = 0;
  U32 m_LpMask = 0;

  U64 m_Low = 0;
  U32 m_Range = 0xFFFFFFFF;
  U8 m_Cache = 0;
  U64 m_CacheSize = 1;
  std::vector<U8>* m_pOut = nullptr;

  // Input history and lookahead: m_Buf[0] is stream position m_BufStart.
  std::vector<U8> m_Buf;
  U64 m_BufStart = 0;
  U64 m_Pos = 0;  // next position to encode
  U64 m_NumBytesIn = 0;

  U32 m_MaxDistance = 0;           // a candidate counts only when nearer than this
  U32 m_MaxChainSteps = 1;         // chain entries examined per search
  std::vector<U64> m_Head;         // newest position of each hash, all ones when none
  std::vector<U64> m_Chain;        // previous position of the same hash, per window position
};
