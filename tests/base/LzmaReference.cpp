/*
 * Wraps liblzma so that tests can compare another LZMA coder with it, and makes repeatable input
 * data. The decoder and both encoders set up an lzma_stream, let one shared loop drain it into a
 * byte vector and then end the stream. The encoders report failure as an empty vector, the decoder
 * as false.
 */
#include "LzmaReference.h"

#include "base/LzmaModel.h"

#include <fstream>
#include <iterator>
#include <lzma.h>
#include <random>

namespace LzmaReference {

// Appends to pOut without clearing it, which lets EncodeWithSize put its header there first.
// LZMA_FINISH fits from the first call because the whole input is already in next_in; the loop
// repeats to drain output larger than the 64 KiB buffer.
static bool Run(lzma_stream& Strm, const BYTES& In, BYTES* pOut) {
  Strm.next_in = In.data();
  Strm.avail_in = In.size();
  std::vector<U8> Buf(1 << 16);
  for (;;) {
    Strm.next_out = Buf.data();
    Strm.avail_out = Buf.size();
    lzma_ret r = lzma_code(&Strm, LZMA_FINISH);
    pOut->insert(pOut->end(), Buf.data(), Buf.data() + (Buf.size() - Strm.avail_out));
    if (r == LZMA_STREAM_END) {
      return true;
    }
    if (r != LZMA_OK) {
      return false;
    }
  }
}

bool DecodeAlone(const BYTES& File, BYTES* pOut) {
  lzma_stream Strm = LZMA_STREAM_INIT;
  if (lzma_alone_decoder(&Strm, UINT64_MAX) != LZMA_OK) {
    return false;
  }
  pOut->clear();
  bool Ok = Run(Strm, File, pOut);
  lzma_end(&Strm);
  return Ok;
}

BYTES EncodeWithSize(const BYTES& Data, U32 lc, U32 lp, U32 pb, U32 DictSize, U32 Preset) {
  lzma_options_lzma Opt;
  lzma_lzma_preset(&Opt, Preset);
  Opt.lc = lc;
  Opt.lp = lp;
  Opt.pb = pb;
  Opt.dict_size = DictSize;
  // Without the end marker flag the stream does not mark its own end, so the size in the header
  // tells a decoder where to stop.
  Opt.ext_flags = 0;
  Opt.ext_size_low = 0;
  Opt.ext_size_high = 0;
  lzma_filter Filters[2] = {{LZMA_FILTER_LZMA1EXT, &Opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream Strm = LZMA_STREAM_INIT;
  BYTES Out(LzmaModel::HEADER_SIZE);
  LzmaModel::WriteHeader(Out.data(), LzmaModel::MakePropsByte(lc, lp, pb), DictSize, Data.size());
  if (lzma_raw_encoder(&Strm, Filters) != LZMA_OK || !Run(Strm, Data, &Out)) {
    Out.clear();
  }
  lzma_end(&Strm);
  return Out;
}

BYTES EncodeAlone(const BYTES& Data, U32 Preset) {
  lzma_options_lzma Opt;
  lzma_lzma_preset(&Opt, Preset);
  lzma_stream Strm = LZMA_STREAM_INIT;
  BYTES Out;
  if (lzma_alone_encoder(&Strm, &Opt) != LZMA_OK || !Run(Strm, Data, &Out)) {
    Out.clear();
  }
  lzma_end(&Strm);
  return Out;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
BYTES ReadFileBytes(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  return BYTES(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& Path, const BYTES& Bytes) {
  std::ofstream f(Path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(Bytes.data()), (std::streamsize)Bytes.size());
}

BYTES TraceLikeData(size_t NumBytes, U32 Seed) {
  std::mt19937 Rng(Seed);
  BYTES Out;
  Out.reserve(NumBytes + 32);
  U64 Time = 0;
  U32 Pc = 0x08000100;
  while (Out.size() < NumBytes) {
    Time += 1 + (Rng() % 7);
    U32 r = Rng();
    if (r % 16 == 0) {
      Pc = 0x08000000 + (Rng() % 0x4000) * 2;  // branch
    } else {
      Pc += (r & 1) ? 2 : 4;
    }
    U8 Rec[16];
    for (int i = 0; i < 8; i++) Rec[i] = (U8)(Time >> (8 * i));
    for (int i = 0; i < 4; i++) Rec[8 + i] = (U8)(Pc >> (8 * i));
    Rec[12] = (U8)(r >> 8) & 0x3;
    Rec[13] = Rec[14] = Rec[15] = 0;
    Out.insert(Out.end(), Rec, Rec + sizeof(Rec));
  }
  // Records are 16 bytes long, so the loop can overshoot: 20 wanted bytes give two records, cut
  // from 32 to 20.
  Out.resize(NumBytes);
  return Out;
}

BYTES RandomData(size_t NumBytes, U32 Seed) {
  std::mt19937 Rng(Seed);
  BYTES Out(NumBytes);
  for (auto& b : Out) b = (U8)Rng();
  return Out;
}

}  // namespace LzmaReference
