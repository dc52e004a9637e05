// Randomised robustness test of the decoder: mutated valid files must give
// data or one of the decoder's error codes, never a crash or a hang. Inputs
// that once found faults are kept under tests/data/cstream.

#include <gtest/gtest.h>

#include "FuzzBudget.h"
#include "LzmaReference.h"
#include "base/CompressedStreamFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <random>

using namespace LzmaReference;

namespace {

bool IsDecodeError(I32 e) {
  return e == CSTREAM_ERR_BITSTREAM || e == CSTREAM_ERR_PARAM || e == CSTREAM_ERR_READ_PAST_END ||
         e == CSTREAM_ERR_DECODE;
}

// Reads the file to its end in pieces; the last error at the end (0 when a
// read of all claimed bytes worked).
I32 ReadAll(const std::string& Path, size_t Limit, size_t Piece = 4096) {
  Piece = std::max<size_t>(Piece, 1);
  CSTREAM_HANDLE h = CSTREAM_Open(Path.c_str(), CSTREAM_FLAGS_READ);
  if (!h) {
    return CSTREAM_GetLastError();
  }
  std::vector<U8> Buf(Piece);
  I32 Result = 0;
  for (size_t Total = 0; Total < Limit; Total += Buf.size()) {
    if (CSTREAM_Read(h, Buf.data(), (I32)Buf.size()) != 0) {
      Result = CSTREAM_GetLastError();
      break;
    }
  }
  CSTREAM_Close(h);
  return Result;
}

}  // namespace

TEST(CompressedStreamFuzz, MutatedFilesFailCleanly) {
  QTemporaryDir Dir;
  const std::string Good = Dir.filePath("good").toStdString();
  const std::string Bad = Dir.filePath("bad").toStdString();
  BYTES Data = TraceLikeData(40000, 9);
  BYTES Text(20000);
  for (size_t i = 0; i < Text.size(); i++) Text[i] = "abcabdabe  xyz\n"[i % 15];
  Data.insert(Data.end(), Text.begin(), Text.end());
  CSTREAM_HANDLE h = CSTREAM_Open(Good.c_str(), CSTREAM_FLAGS_WRITE_NEW);
  ASSERT_EQ(CSTREAM_Write(CSTREAM_GetSlot(h), Data.data(), (U32)Data.size()), 0);
  ASSERT_EQ(CSTREAM_Close(h), 0);
  const BYTES Valid = ReadFileBytes(Good);
  // A standard encoder's stream exercises the repeat packets too.
  const BYTES ValidRef = EncodeWithSize(Data, 3, 0, 2, 1 << 16, 6);

  std::mt19937 Rng(12345);
  CFuzzBudget Budget(1500, 4000);
  while (Budget.Next()) {
    BYTES In = (Budget.Runs() & 1) ? ValidRef : Valid;
    switch (Rng() % 4) {
      case 0:  // flip a few bits
        for (int n = 1 + (int)(Rng() % 4); n > 0; n--) In[Rng() % In.size()] ^= (U8)(1u << (Rng() % 8));
        break;
      case 1:  // cut
        In.resize(Rng() % In.size());
        break;
      case 2:  // overwrite a run with random bytes
        for (size_t i = Rng() % In.size(), n = 1 + Rng() % 32; n > 0 && i < In.size(); n--, i++) In[i] = (U8)Rng();
        break;
      default:  // change the header's size or dictionary
        In[5 + Rng() % 8] = (U8)Rng();
        if (Rng() % 2) In[1 + Rng() % 4] = (U8)Rng();
        break;
    }
    WriteFileBytes(Bad, In);
    const I32 e = ReadAll(Bad, Data.size() + 8192);
    ASSERT_TRUE(e == 0 || IsDecodeError(e)) << "error " << e << " at run " << Budget.Runs();
  }
  EXPECT_GT(Budget.Runs(), 50);
}

// Each kept input is a damaged file that was once taken as good or broke the
// reader: all of them must now be refused with a decoder error.
TEST(CompressedStreamFuzz, KeptFaultInputsFailCleanly) {
  const QDir Dir(TestSupport::DataDir() + "/cstream");
  const QStringList Files = Dir.entryList({"*.lzma"}, QDir::Files);
  EXPECT_FALSE(Files.isEmpty());
  for (const QString& Name : Files) {
    SCOPED_TRACE(Name.toStdString());
    // A read of just the size that the header claims must fail.
    const std::string Path = Dir.filePath(Name).toStdString();
    const BYTES File = ReadFileBytes(Path);
    ASSERT_GE(File.size(), 13u);
    U64 Size = 0;
    for (int i = 0; i < 8; i++) Size |= (U64)File[5 + (size_t)i] << (8 * i);
    const I32 e = ReadAll(Path, std::min<U64>(Size, 1 << 24), std::min<U64>(Size, 1 << 24));
    EXPECT_TRUE(IsDecodeError(e) && e != CSTREAM_ERR_READ_PAST_END) << e;
  }
}
