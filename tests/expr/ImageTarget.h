#pragma once
// A halted 32-bit target for the expression tests and benchmark: base-type
// sizes of a 32-bit core, and memory that is the open program's loaded
// segments at their run addresses (other addresses cannot be read).

#include "base/Types.h"
#include "expr/UnwindHost.h"

// Registers (or, with false, removes) the base-type queries of a 32-bit core.
void IMAGE_SetBaseTypeQueries(bool On);

class CImageTarget : public IUnwindTarget {
public:
  int ReadSymData(const ELF_SYM_LOC& Loc, U32 NumBytes, U64* pValue) override;
  int ReadByte(U64 Address);
  int Reads = 0;
};
