#include "tests/expr/ImageTarget.h"

#include "base/NumberFormat.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "expr/CTypeDesc.h"

namespace {

// Sizes of a 32-bit target: every base code with its size and sign.
int Query32(U32 FileClass, U32 Code, U32* paOut) {
  static const U32 s_aSizes[17] = {0, 1, 1, 2, 2, 4, 4, 4, 4, 8, 8, 4, 8, 8, 1, 4, 4};
  static const U32 s_aSigned[17] = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 0, 1};
  if (Code == 0 || Code > 16) return -1;
  paOut[0] = Code;
  paOut[1] = FileClass == 2 && (Code == 7 || Code == 8 || Code == 15) ? 8 : s_aSizes[Code];
  paOut[2] = 0;
  paOut[3] = s_aSigned[Code];
  return 0;
}

// A halted target whose memory is the open program's loaded segments at their
// run addresses, with writes kept on top; other addresses cannot be read.
int TextQuery32(int TypeContext, int TypeCode, BASE_TYPE_INFO* pInfo) {
  U32 a[4] = {0, 0, 0, 0};
  if (Query32(static_cast<U32>(TypeContext), static_cast<U32>(TypeCode), a) != 0) return -1;
  pInfo->Size = a[1];
  pInfo->IsSigned = static_cast<U8>(a[3]);
  return 0;
}

}  // namespace

void IMAGE_SetBaseTypeQueries(bool On) {
  CTYPE_SetBaseTypeQuery(On ? Query32 : nullptr);
  TEXT_SetBaseTypeQuery(On ? TextQuery32 : nullptr);
}

int CImageTarget::ReadSymData(const ELF_SYM_LOC& Loc, U32 NumBytes, U64* pValue) {
  if (Loc.NumPieces == 0 || NumBytes > 8) return -1;
  const ELF_SYM_LOC_PIECE& p = Loc.Pieces[0];
  if (p.Kind == 1) {
    *pValue = p.Value;
    return 0;
  }
  if (p.Kind != 2) return -1;
  U64 v = 0;
  for (U32 i = 0; i < NumBytes; ++i) {
    const int b = ReadByte(p.Address + i);
    if (b < 0) return -1;
    v |= static_cast<U64>(b) << (8 * i);
  }
  *pValue = v;
  return 0;
}

int CImageTarget::ReadByte(U64 a) {
  ++Reads;
  ELF_FILE* f = ELF_GetProgramFile();
  if (!f) return -1;
  for (U32 n = 0; n < ELF_GetNumSegments(f); ++n) {
    if (ELF_GetSegmentType(f, n) != 1 || !ELF_GetSegmentData(f, n)) continue;
    const U64 Va = ELF_GetSegmentVirtAddr(f, n);
    const U64 Size = ELF_GetSegmentFileSize(f, n);
    if (a >= Va && a < Va + Size) return ELF_GetSegmentData(f, n)[a - Va];
  }
  return -1;
}
