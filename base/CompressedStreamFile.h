#pragma once
// Compressed stream files: up to ten open files, each one LZMA stream in the
// .lzma container (13-byte header with the full 64-bit uncompressed size,
// no end marker). Bytes are written and read in order; callers mark their
// sections with 8-byte tags that a reader can peek at with CSTREAM_CheckTag.
//
// A file opened for writing is written to a temporary file in the same
// folder and renamed over the target only when closing succeeds, so a failed
// write never destroys an existing good file.

#include "base/Types.h"

enum CSTREAM_ERRORS : I32 {
  CSTREAM_ERR_USAGE = -101,
  CSTREAM_ERR_BITSTREAM = -102,
  CSTREAM_ERR_PARAM = -103,
  CSTREAM_ERR_OPEN = -104,
  CSTREAM_ERR_TOO_MANY_FILES = -105,
  CSTREAM_ERR_READ = -106,
  CSTREAM_ERR_READ_PAST_END = -107,
  CSTREAM_ERR_WRITE = -108,
  CSTREAM_ERR_SEEK = -109,
  CSTREAM_ERR_HEADER = -110,
  CSTREAM_ERR_ENCODER_SETUP = -111,
  CSTREAM_ERR_DECODE = -112,
  CSTREAM_ERR_ENCODE = -113,
  CSTREAM_ERR_UNUSED = -114,
  CSTREAM_ERR_FLUSH_ENCODER = -115,
  CSTREAM_ERR_FLUSH = -116,
};

enum CSTREAM_FLAGS : U32 {
  CSTREAM_FLAG_READ = 0x1,
  CSTREAM_FLAG_WRITE = 0x2,
  CSTREAM_FLAG_SHARE_READ = 0x4,
  CSTREAM_FLAG_SHARE_WRITE = 0x8,
  CSTREAM_FLAG_CREATE = 0x10,
  CSTREAM_FLAG_TRUNCATE = 0x20,
  CSTREAM_FLAG_APPEND = 0x40,
  CSTREAM_FLAG_NEW_ONLY = 0x80,
  CSTREAM_FLAG_SHARE_DELETE = 0x100,
  CSTREAM_FLAG_OVERLAPPED = 0x200,
};

// Snapshots: read with CSTREAM_FLAG_READ, written as an always-new file.
constexpr U32 CSTREAM_FLAGS_READ = CSTREAM_FLAG_READ;
constexpr U32 CSTREAM_FLAGS_WRITE_NEW = CSTREAM_FLAG_WRITE | CSTREAM_FLAG_CREATE | CSTREAM_FLAG_TRUNCATE;

constexpr int CSTREAM_MAX_FILES = 10;
constexpr U32 CSTREAM_CHUNK_SIZE = 10000;
constexpr int CSTREAM_ERROR_TEXT_SIZE = 256;

struct CSTREAM_FILE;
typedef CSTREAM_FILE* CSTREAM_HANDLE;

// The last error, set by the failing operation and kept until the next one.
extern I32 CSTREAM_LastError;
I32 CSTREAM_GetLastError();

// Opens a file; a path that is already open gives its handle again. Null on
// failure with the last error -105, -104, -111 or -109.
CSTREAM_HANDLE CSTREAM_Open(const char* sPath, U32 Flags);
// Closes and frees the slot, also when closing fails (0 / -1).
I32 CSTREAM_Close(CSTREAM_HANDLE hFile);
// Drops a stream: a write stream's temporary file is removed, so the file that
// it was to replace stays as it was. The slot is freed. 0, or -1 for a handle
// that is not open.
I32 CSTREAM_Discard(CSTREAM_HANDLE hFile);
I32 CSTREAM_CloseSlot(int Slot);
// The slot (0 to 9) of an open handle, -1 when none.
int CSTREAM_GetSlot(CSTREAM_HANDLE hFile);

I32 CSTREAM_Write(int Slot, const void* pData, U32 NumBytes);
I32 CSTREAM_WriteChunk(int Slot, const void* pData, U32 NumBytes);
// Writes a tag (little-endian).
I32 CSTREAM_WriteTag(int Slot, U64 Tag);

I32 CSTREAM_Read(CSTREAM_HANDLE hFile, void* pBuffer, I32 NumBytes);
I32 CSTREAM_ReadSlot(int Slot, void* pBuffer, I32 NumBytes);
// 0 when the next 8 bytes are the tag (consumed), -2 when they differ (not
// consumed), -1 when the handle is not open or fewer than 8 bytes remain.
I32 CSTREAM_CheckTag(CSTREAM_HANDLE hFile, U64 Tag);

// The uncompressed byte count: of a write stream the bytes written so far; of
// a read stream the size that the file's header records (0 until the first
// read or tag check). 0 for a handle that is not open.
U64 CSTREAM_GetNumBytes(CSTREAM_HANDLE hFile);
// Of a read stream the uncompressed bytes not read yet (0 before the first
// read or tag check, or for a handle that is not a read stream).
U64 CSTREAM_GetNumBytesLeft(CSTREAM_HANDLE hFile);

// Copies the text of an error code into acOut (CSTREAM_ERROR_TEXT_SIZE
// bytes): 0, or -1 for a code without text.
I32 CSTREAM_GetErrorText(I32 Code, char* acOut);
