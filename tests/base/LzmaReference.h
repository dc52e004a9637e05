#pragma once
// liblzma as the reference coder of the compressed stream tests.

#include "base/Types.h"

#include <string>
#include <vector>

namespace LzmaReference {

typedef std::vector<U8> BYTES;

// Decodes a whole .lzma file with liblzma's "alone" decoder; false on error.
bool DecodeAlone(const BYTES& File, BYTES* pOut);
// Encodes with liblzma's raw LZMA1 encoder (no end marker) and puts our
// 13-byte header with the size in front.
BYTES EncodeWithSize(const BYTES& Data, U32 lc, U32 lp, U32 pb, U32 DictSize, U32 Preset);
// liblzma's own .lzma writer (unknown size, end marker).
BYTES EncodeAlone(const BYTES& Data, U32 Preset);

BYTES ReadFileBytes(const std::string& Path);
void WriteFileBytes(const std::string& Path, const BYTES& Bytes);
// Deterministic data that looks like recorded trace: counters, addresses
// and repeated records with small changes.
BYTES TraceLikeData(size_t NumBytes, U32 Seed);
BYTES RandomData(size_t NumBytes, U32 Seed);

}  // namespace LzmaReference
