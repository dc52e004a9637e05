// Compression and paged-array rates.
//
// Compressed streams: a 64 MiB trace-like input is compressed and
// decompressed by our coder (in memory, and through a compressed stream file)
// and by liblzma's .lzma coder at preset 0, side by side in this run; rates
// in MB/s of uncompressed data, and the peak memory each step adds.
// Paged array: 10 million 8-byte items written and read one by one.

#include "LzmaReference.h"
#include "BenchSupport.h"
#include "base/CompressedStreamFile.h"
#include "base/LzmaDecoder.h"
#include "base/LzmaEncoder.h"
#include "base/PagedArray.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <lzma.h>
#include <malloc.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using LzmaReference::BYTES;

// 67,108,864 bytes. It must stay below 2 GiB, because the stream file read below passes the length
// as an I32.
constexpr size_t INPUT_SIZE = 64u << 20;
constexpr U64 PAGED_ITEMS = 10000000;


// Ends the whole process at the first failure, so no rate is printed for a step whose result was
// wrong.
void Check(bool Ok, const char* sWhat) {
  if (!Ok) {
    std::fprintf(stderr, "FAILED: %s\n", sWhat);
    std::exit(1);
  }
}

// Runs an encoder or a decoder that the caller has set up, with the whole input given at once, and
// leaves lzma_end to the caller. The size of pOut serves as the space available while Used counts
// the bytes produced; the final resize trims the rest. Any result other than LZMA_OK or the
// stream's end gives false.
bool LiblzmaRun(lzma_stream& Strm, const BYTES& In, BYTES* pOut) {
  Strm.next_in = In.data();
  Strm.avail_in = In.size();
  size_t Used = 0;
  for (;;) {
    // An empty output gets 8 MiB at first, and 8 MiB more whenever less than 1 MiB is free.
    if (pOut->size() - Used < (1u << 20)) {
      pOut->resize(pOut->size() + (8u << 20));
    }
    // Set anew in each round, since a resize may have moved the buffer.
    Strm.next_out = pOut->data() + Used;
    Strm.avail_out = pOut->size() - Used;
    const lzma_ret r = lzma_code(&Strm, LZMA_FINISH);
    Used = pOut->size() - Strm.avail_out;
    if (r == LZMA_STREAM_END) {
      pOut->resize(Used);
      return true;
    }
    if (r != LZMA_OK) {
      return false;
    }
  }
}

void CompressionRates() {
  const BYTES Input = LzmaReference::TraceLikeData(INPUT_SIZE, 1);
  const double Mb = Input.size() / 1e6;
  std::printf("Input: %zu bytes of trace-like data\n", Input.size());

  BYTES Ours;
  BENCH_Measure("own coder, compress (memory)", Mb, [&] {
    CLzmaEncoder Enc;
    Check(Enc.Setup(LZMA_ENC_PARAMS()) == 0, "encoder set-up");
    // Room for the 13-byte .lzma header: one properties byte, four of dictionary size, eight of
    // uncompressed size. It is filled in after the loop, when the encoder knows the number of
    // bytes taken in; the compressed data goes behind it.
    Ours.assign(13, 0);
    for (size_t i = 0; i < Input.size(); i += CSTREAM_CHUNK_SIZE) {
      const size_t n = std::min<size_t>(CSTREAM_CHUNK_SIZE, Input.size() - i);
      // The third argument is true only for the chunk that reaches the end of the input, which may
      // be shorter than the others.
      Enc.Encode(Input.data() + i, n, i + n == Input.size(), Ours);
    }
    LzmaModel::WriteHeader(Ours.data(), Enc.PropsByte(), Enc.DictSize(), Enc.NumBytesIn());
  });
  std::printf("  compressed to %zu bytes (%.1f %%)\n", Ours.size(), 100.0 * Ours.size() / Input.size());

  BENCH_Measure("own coder, decompress (memory, output incl.)", Mb, [&] {
    CLzmaDecoder Dec;
    Dec.Reset();
    Dec.AddInput(Ours.data(), Ours.size());
    Dec.SetInputEnd();
    // Allocated within the step, so that the output buffer counts towards the peak memory, as in
    // the other decompression steps.
    BYTES Out(Input.size());
    size_t n = 0;
    // The comparison with the input is timed too. The other decompression steps do the same, so
    // their rates carry the same extra cost.
    Check(Dec.Decode(Out.data(), Out.size(), &n) == 0 && n == Input.size() && Out == Input, "own decode");
  });

  char acPath[] = "/tmp/tavro-compress-bench-XXXXXX";
  // mkstemp creates the file and writes the chosen name into acPath, hence the writable array.
  // Only the name is needed from here on, so the descriptor is closed.
  const int Fd = mkstemp(acPath);
  Check(Fd >= 0, "temporary file");
  close(Fd);
  BENCH_Measure("own coder, compressed stream file write", Mb, [&] {
    CSTREAM_HANDLE h = CSTREAM_Open(acPath, CSTREAM_FLAGS_WRITE_NEW);
    Check(h != nullptr, "open for writing");
    Check(CSTREAM_Write(CSTREAM_GetSlot(h), Input.data(), (U32)Input.size()) == 0, "write");
    // Closing is part of the timed step, so whatever is still to be written then counts in the
    // rate.
    Check(CSTREAM_Close(h) == 0, "close");
  });
  BENCH_Measure("own coder, stream file read (output incl.)", Mb, [&] {
    CSTREAM_HANDLE h = CSTREAM_Open(acPath, CSTREAM_FLAGS_READ);
    Check(h != nullptr, "open for reading");
    BYTES Out(Input.size());
    Check(CSTREAM_Read(h, Out.data(), (I32)Out.size()) == 0 && Out == Input, "read");
    CSTREAM_Close(h);
  });
  unlink(acPath);

  BYTES Ref;
  BENCH_Measure("liblzma lzma_alone preset 0, compress", Mb, [&] {
    lzma_options_lzma Opt;
    lzma_lzma_preset(&Opt, 0);
    lzma_stream Strm = LZMA_STREAM_INIT;
    Check(lzma_alone_encoder(&Strm, &Opt) == LZMA_OK && LiblzmaRun(Strm, Input, &Ref), "liblzma encode");
    lzma_end(&Strm);
  });
  std::printf("  compressed to %zu bytes (%.1f %%)\n", Ref.size(), 100.0 * Ref.size() / Input.size());
  BENCH_Measure("liblzma preset 0, decompress (output incl.)", Mb, [&] {
    lzma_stream Strm = LZMA_STREAM_INIT;
    BYTES Out;
    // The output grows in steps of 8 MiB to 72 MiB at most for 64 MiB of data, so the 80 MiB
    // reserved here avoid every reallocation and copy.
    Out.reserve(Input.size() + (16u << 20));
    // UINT64_MAX sets no memory limit for the decoder.
    Check(lzma_alone_decoder(&Strm, UINT64_MAX) == LZMA_OK && LiblzmaRun(Strm, Ref, &Out) && Out == Input,
          "liblzma decode");
    lzma_end(&Strm);
  });
  // Shows that liblzma accepts our stream, and gives its decoding rate on the same bytes that our
  // decoder read.
  BENCH_Measure("liblzma, decompress our file (output incl.)", Mb, [&] {
    lzma_stream Strm = LZMA_STREAM_INIT;
    BYTES Out;
    Out.reserve(Input.size() + (16u << 20));
    Check(lzma_alone_decoder(&Strm, UINT64_MAX) == LZMA_OK && LiblzmaRun(Strm, Ours, &Out) && Out == Input,
          "liblzma decode of ours");
    lzma_end(&Strm);
  });
}

void PagedArrayRates() {
  const U8 Slot = PAGEDARR_TakeSlot(1ull << 63, 1ull << 21, 8, 0);
  Check(Slot != PAGEDARR_NO_SLOT, "paged array slot");
  PAGED_ARRAY* a = PAGEDARR_GetSlot(Slot);
  const double MItems = PAGED_ITEMS / 1e6;
  auto MeasureItems = [&](const char* sName, const std::function<void()>& fStep) { BENCH_Measure(sName, MItems, fStep, "M items/s"); };
  std::printf("\nPaged array, %llu items of 8 bytes:\n", (unsigned long long)PAGED_ITEMS);
  // Counters of code addresses: item = address / 2 over 20 MB of code.
  MeasureItems("paged array, write one by one", [&] {
    for (U64 i = 0; i < PAGED_ITEMS; i++) {
      U64 v = i;
      // PAGEDARR_CopyItems returns the number of items copied; the caller adds it to the array's
      // count of written items.
      a->NumWritten += PAGEDARR_CopyItems(a, PAGEDARR_WRITE, 0x4000000 + i, 1, &v);
    }
  });
  MeasureItems("paged array, read one by one", [&] {
    U64 Sum = 0;
    for (U64 i = 0; i < PAGED_ITEMS; i++) {
      // Cleared each time, so an item that isn't read adds 0 and makes the sum check fail.
      U64 v = 0;
      PAGEDARR_CopyItems(a, PAGEDARR_READ, 0x4000000 + i, 1, &v);
      Sum += v;
    }
    // The items hold 0 to 9,999,999, which add up to 49,999,995,000,000, well within a U64.
    Check(Sum == PAGED_ITEMS * (PAGED_ITEMS - 1) / 2, "paged read");
  });
  MeasureItems("paged array, read in runs of 4096", [&] {
    std::vector<U64> Buf(4096);
    U64 Got = 0;
    for (U64 i = 0; i < PAGED_ITEMS; i += Buf.size()) {
      // 2,441 full runs cover 9,998,336 items and leave 1,664 for the last one, so its length is
      // cut to stay within the items written.
      Got += PAGEDARR_CopyItems(a, PAGEDARR_READ, 0x4000000 + i, std::min<U64>(Buf.size(), PAGED_ITEMS - i), Buf.data());
    }
    Check(Got == PAGED_ITEMS, "paged run read");
  });
  // A fixed seed repeats the same random sequence on each run.
  std::mt19937_64 Rng(3);
  MeasureItems("paged array, sparse writes (1 in 1000 pages)", [&] {
    for (U64 i = 0; i < PAGED_ITEMS; i++) {
      U64 v = i;
      // One of 1,000 places that lie 2^32 items apart, then one of the first 1,024 items there.
      // That makes 1,024,000 possible indexes, each written about ten times; none touches the
      // items written above, which start at 0x4000000.
      const U64 Index = ((Rng() % 1000) << 32) + (Rng() % 1024);
      PAGEDARR_CopyItems(a, PAGEDARR_WRITE, Index, 1, &v);
    }
  });
  PAGEDARR_FreeSlot(Slot);
}

}  // namespace

int main(int argc, char** argv) {
  // With --paged as the first argument the compression part, with its 64 MiB input, is skipped.
  const bool OnlyPaged = argc > 1 && std::strcmp(argv[1], "--paged") == 0;
  if (!OnlyPaged) {
    CompressionRates();
  }
  PagedArrayRates();
  return 0;
}
