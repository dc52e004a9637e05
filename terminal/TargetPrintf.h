#pragma once
// Host-side printf for the target: the target hands over the address of its
// format string and of its variable arguments, the host reads both from
// target memory, lays the arguments out as the target's calling convention
// put them and formats the text. Plain functions over plain records; GUI
// thread only (the semihosting service calls them inside a request).

#include "base/Types.h"

struct TPRINTF_OUT;

typedef void (*TPRINTF_FLUSH_FUNC)(TPRINTF_OUT* pOut);
// Rounds the argument pointer up for an argument of a type code.
typedef void (*TPRINTF_ALIGN_FUNC)(U64* pArgPtr, int TypeCode);
// Reads target memory: the number of bytes read, or a negative value.
typedef int (*TPRINTF_READ_FUNC)(U64 Addr, U8* pBuf, U32 Count);

// The output: at most BufferSize - 1 characters wait in the buffer; when they
// reach that number the flush function passes them on.
struct TPRINTF_OUT {
  char* pBuffer;
  I32 BufferSize;
  I32 PendingLen;
  I32 Count;
  TPRINTF_FLUSH_FUNC pfFlush;
};

// How the target's calling convention passes each argument type.
struct TPRINTF_TYPE_SIZES {
  TPRINTF_ALIGN_FUNC pfAlign;
  U32 ShortSize;
  U32 IntSize;
  U32 LongSize;
  U32 LongLongSize;
  U32 PointerSize;
  U32 DoubleSize;
};

// Type codes handed to the alignment function.
enum TPRINTF_TYPE_CODES : int {
  TPRINTF_TYPE_CHAR = 1,
  TPRINTF_TYPE_SHORT = 2,
  TPRINTF_TYPE_INT = 3,
  TPRINTF_TYPE_LONG = 4,
  TPRINTF_TYPE_LONG_LONG = 5,
  TPRINTF_TYPE_DOUBLE = 7,
  TPRINTF_TYPE_POINTER = 9,
};

// Flags of one conversion.
enum TPRINTF_FLAGS : I32 {
  TPF_LEFT = 0x1,
  TPF_PLUS = 0x2,
  TPF_SPACE = 0x4,
  TPF_ALT = 0x8,
  TPF_ZERO = 0x10,
  TPF_NEGATIVE = 0x20,
  TPF_UPPER = 0x40,
  TPF_FIXED = 0x80,
  TPF_EXPONENT = 0x100,
};

// The state of one conversion, reset at each "%".
struct TPRINTF_SPEC {
  I32 Flags;
  I32 Width;      // -1 none
  I32 Precision;  // -1 none
  I32 LongCnt;    // 1 "l", 2 "ll"
  I32 ShortCnt;   // 1 "h", 2 "hh"
};

// The table of the 32-bit cores (ARM and RISC-V alike): 8-byte alignment for
// long long and double, 4 bytes for everything else.
extern const TPRINTF_TYPE_SIZES TPRINTF_Sizes32;

// Sets the host printf up for the connected core: its size table, the reader
// of target memory and the flush into the terminal window. 0.
int TPRINTF_Init();
// Sets it up with the given parts (TPRINTF_Init's work, open to embedders).
void TPRINTF_Install(const TPRINTF_TYPE_SIZES* pSizes, TPRINTF_READ_FUNC pfRead, TPRINTF_FLUSH_FUNC pfFlush);
// Takes it down: formatting fails with -2 until the next set-up.
void TPRINTF_Clear();
// One formatted print with a fresh 512-byte buffer: the characters produced,
// or a negative value.
int TPRINTF_Run(U64 FormatAddr, U64 ArgListAddr);
// Formats into Out: the characters produced (the terminating zero not
// counted); -1 no usable buffer or an unreadable format, -2 not set up or a
// size table with sizes above 8, -3 no memory reader.
int TPRINTF_Format(TPRINTF_OUT* pOut, U64 FormatAddr, U64 ArgListAddr);
// Appends the pending characters to the terminal window in its default colour.
void TPRINTF_FlushToTerminal(TPRINTF_OUT* pOut);
// Reads target memory through the device data manager.
int TPRINTF_ReadTargetMem(U64 Addr, U8* pBuf, U32 Count);
