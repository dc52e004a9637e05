#pragma once
// LZMA decoder for .lzma ("alone") streams whose header gives the
// uncompressed size. Input is added in pieces; a packet is decoded only once
// enough input for any packet is buffered or the input has ended, so the
// decoder never stops inside a packet.

#include "base/LzmaModel.h"
#include "base/Types.h"

#include <cstddef>
#include <vector>

class CLzmaDecoder {
public:
  CLzmaDecoder();

  void Reset();
  void AddInput(const U8* pData, size_t NumBytes);
  void SetInputEnd() { m_InputEnded = true; }
  bool NeedsInput() const;

  // Decodes into pOut (room NumRoom bytes) and returns 0 or a negative error
  // (-102 malformed stream, -103 header out of range); an error is kept and
  // returned again by later calls. *pNumProduced gets the bytes written.
  I32 Decode(U8* pOut, size_t NumRoom, size_t* pNumProduced);

  bool HasHeader() const { return m_HasHeader; }
  bool IsFinished() const { return m_HasHeader && m_OutPos == m_UncompressedSize; }
  U64 UncompressedSize() const { return m_UncompressedSize; }
  U32 DictSize() const { return m_DictSize; }
  size_t NumInputLeft() const { return m_In.size() - m_InPos; }
  I32 Error() const { return m_Error; }

private:
  I32 _ParseHeaderFields();
  I32 _ReadHeader();
  I32 _DecodePacket();
  U32 _DecodeBit(U16& Prob);
  U32 _DecodeDirectBits(U32 NumBits);
  U32 _DecodeBitTree(U16* pProbs, U32 NumBits);
  U32 _DecodeReverseBitTree(U16* pProbs, U32 NumBits);
  U32 _DecodeLength(LzmaModel::LZMA_LEN_PROBS& Probs, U32 PosState);
  U32 _DecodeDistance(U32 Len);
  U8 _NextByte();
  void _PutByte(U8 Byte);
  void _CopyMatch(U32 Dist, U32 Len);
  U8 _GetByte(U32 Dist) const;

  std::vector<U8> m_In;
  size_t m_InPos = 0;
  bool m_InputEnded = false;
  bool m_InputShort = false;  // a packet wanted more input than there was
  I32 m_Error = 0;

  bool m_HasHeader = false;
  U32 m_Lc = 0;
  U32 m_Lp = 0;
  U32 m_Pb = 0;
  U32 m_DictSize = 0;
  U64 m_UncompressedSize = 0;
  LzmaModel::LZMA_PROBS m_Probs;
  U32 m_Range = 0;
  U32 m_Code = 0;
  U32 m_State = 0;
  U32 m_Reps[4] = {0, 0, 0, 0};

  std::vector<U8> m_Window;
  size_t m_WinPos = 0;
  U64 m_OutPos = 0;
  U8* m_pOut = nullptr;
  size_t m_OutCount = 0;
};
