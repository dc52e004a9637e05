/*
 * Exercises the compressed stream files from writing through closing to reading back, and compares
 * them with liblzma in both directions. The tests mostly go through two fixture helpers, which
 * open a file, move the data in pieces and close it again. Many tests then patch, cut or extend
 * the bytes on disk and check which error the reader gives. Open files live in a table of slots
 * shared by the process, so the fixture empties it after each test. The later tests cover tags,
 * error texts, failed writes, links and wrong use of the calls.
 */
#include <gtest/gtest.h>

#include "LzmaReference.h"
#include "base/CompressedStreamFile.h"
#include "base/LzmaModel.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace LzmaReference;

namespace {

class CompressedStreamFileTest : public ::testing::Test {
protected:
  void TearDown() override {
    // Several tests leave files open, and slots outlive the fixture, so without this they would
    // use up the table for later tests. It runs before m_Dir is destroyed, while the folder still
    // exists.
    for (int i = 0; i < CSTREAM_MAX_FILES; i++) {
      CSTREAM_CloseSlot(i);
    }
  }
  std::string Path(const char* sName) const { return m_Dir.filePath(sName).toStdString(); }

  // Writes the data in pieces of the given size; the close result.
  static I32 WriteStream(const std::string& sPath, const BYTES& Data, size_t Piece) {
    CSTREAM_HANDLE h = CSTREAM_Open(sPath.c_str(), CSTREAM_FLAGS_WRITE_NEW);
    EXPECT_NE(h, nullptr);
    int Slot = CSTREAM_GetSlot(h);
    for (size_t i = 0; i < Data.size(); i += Piece) {
      // The last piece may be shorter: 300000 bytes in pieces of 9999 make 30 full pieces and one
      // of 30 bytes. Empty data skips the loop, leaving just open and close.
      size_t n = std::min(Piece, Data.size() - i);
      EXPECT_EQ(CSTREAM_Write(Slot, Data.data() + i, (U32)n), 0);
    }
    return CSTREAM_Close(h);
  }

  // Reads NumBytes in pieces; stops at the first failure.
  static I32 ReadStream(const std::string& sPath, size_t NumBytes, size_t Piece, BYTES* pOut) {
    CSTREAM_HANDLE h = CSTREAM_Open(sPath.c_str(), CSTREAM_FLAGS_READ);
    if (!h) {
      return -1;
    }
    // Zero-filling removes what an earlier call left in the buffer, so old data cannot pass for a
    // successful read.
    pOut->assign(NumBytes, 0);
    I32 r = 0;
    // With NumBytes 0 nothing is read, and the result then tells only that the file could be
    // opened.
    for (size_t i = 0; i < NumBytes && r == 0; i += Piece) {
      size_t n = std::min(Piece, NumBytes - i);
      r = CSTREAM_Read(h, pOut->data() + i, (I32)n);
    }
    // The close result is dropped in favour of the read result. Callers query
    // CSTREAM_GetLastError() after this returns, so they rely on a close not replacing the read
    // error.
    CSTREAM_Close(h);
    return r;
  }

  QTemporaryDir m_Dir;
};

BYTES Repetitive(size_t n) {
  BYTES b(n);
  // The pattern has 25 characters; the modulo leaves out the terminating zero.
  for (size_t i = 0; i < n; i++) b[i] = "0123456789ABCDEF-pattern/"[i % 25];
  return b;
}

}  // namespace

TEST_F(CompressedStreamFileTest, RoundTripsAndLiblzmaReadsOurFiles) {
  struct CASE {
    const char* sName;
    BYTES Data;
    size_t WritePiece;
    size_t ReadPiece;
  };
  // In the larger cases the read and write sizes differ, so reads cross the borders of the written
  // pieces.
  const CASE aCases[] = {
      {"empty", {}, 1, 1},
      {"tiny", {'a', 'b', 'c'}, 1, 1},
      {"repetitive", Repetitive(1 << 20), 65536, 4093},
      {"zeros", BYTES(300000, 0), 9999, 100000},
      {"random", RandomData(300000, 7), 10000, 777},
      {"trace", TraceLikeData(3 << 20, 3), 123457, 1 << 20},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sName);
    std::string p = Path(c.sName);
    ASSERT_EQ(WriteStream(p, c.Data, c.WritePiece), 0);
    BYTES Back;
    ASSERT_EQ(ReadStream(p, c.Data.size(), c.ReadPiece, &Back), 0);
    EXPECT_TRUE(Back == c.Data);

    BYTES File = ReadFileBytes(p);
    // The header takes 13 bytes: one for the properties, four for the dictionary size and eight
    // for the data size, both little-endian. 1024 is 00 04 00 00, which puts the 0x04 at index 2.
    ASSERT_GE(File.size(), 13u);
    EXPECT_EQ(File[0], 0x00);  // lc 0, lp 0, pb 0
    EXPECT_EQ(File[2], 0x04);  // dictionary 1,024
    BYTES Ref;
    // A second decoder is needed because a mistake shared by our writer and reader would cancel
    // out in the round trip.
    ASSERT_TRUE(DecodeAlone(File, &Ref));
    EXPECT_TRUE(Ref == c.Data);
  }
}

TEST_F(CompressedStreamFileTest, TinyFileLayoutAndReadPastEnd) {
  std::string p = Path("abc");
  ASSERT_EQ(WriteStream(p, {'a', 'b', 'c'}, 3), 0);
  BYTES File = ReadFileBytes(p);
  // The 13 header bytes hold the size 3 from index 5 on. The fourteenth byte is the first of the
  // range coder, which is 0 in LZMA.
  const U8 aHeader[] = {0x00, 0x00, 0x04, 0x00, 0x00, 0x03, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_GE(File.size(), sizeof(aHeader));
  EXPECT_EQ(std::memcmp(File.data(), aHeader, sizeof(aHeader)), 0);

  CSTREAM_HANDLE h = CSTREAM_Open(p.c_str(), CSTREAM_FLAGS_READ);
  ASSERT_NE(h, nullptr);
  char a[4] = {};
  EXPECT_EQ(CSTREAM_Read(h, a, 3), 0);
  EXPECT_STREQ(a, "abc");
  // All three bytes are consumed, so even one more byte is an error and not a short read.
  EXPECT_EQ(CSTREAM_Read(h, a, 1), -1);
  EXPECT_EQ(CSTREAM_GetLastError(), CSTREAM_ERR_READ_PAST_END);
  EXPECT_EQ(CSTREAM_Close(h), 0);
}

TEST_F(CompressedStreamFileTest, HeaderKeepsFull64BitSize) {
  U8 a[13];
  // The size needs more than 32 bits, so the fifth size byte, 0x01, shows that the upper half is
  // stored.
  LzmaModel::WriteHeader(a, 0, 1024, 0x123456789ull);
  const U8 aExpected[] = {0x00, 0x00, 0x04, 0x00, 0x00, 0x89, 0x67, 0x45, 0x23, 0x01, 0, 0, 0};
  EXPECT_EQ(std::memcmp(a, aExpected, sizeof(a)), 0);

  // A header claiming 4 GiB + 3 bytes over a 3-byte stream: the decoder wants
  // more than the stream holds instead of stopping at 3 bytes.
  std::string p = Path("big");
  ASSERT_EQ(WriteStream(p, {'x', 'y', 'z'}, 3), 0);
  BYTES File = ReadFileBytes(p);
  LzmaModel::WriteHeader(File.data(), 0, 1024, (1ull << 32) + 3);
  WriteFileBytes(p, File);
  CSTREAM_HANDLE h = CSTREAM_Open(p.c_str(), CSTREAM_FLAGS_READ);
  char b[4];
  // The fourth byte is within the claimed size, so the reader must go on decoding and runs out of
  // input. With the size cut to 32 bits it would report a read past the end instead.
  EXPECT_EQ(CSTREAM_Read(h, b, 4), -1);
  EXPECT_EQ(CSTREAM_GetLastError(), CSTREAM_ERR_BITSTREAM);
}

TEST_F(CompressedStreamFileTest, SamePathSameHandleAndTenFilesAtMost) {
  std::string p0 = Path("f0");
  CSTREAM_HANDLE h = CSTREAM_Open(p0.c_str(), CSTREAM_FLAGS_WRITE_NEW);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(CSTREAM_Open(p0.c_str(), CSTREAM_FLAGS_WRITE_NEW), h);
  // The second open of f0 took no new slot, so nine more files fill the table exactly.
  for (int i = 1; i < CSTREAM_MAX_FILES; i++) {
    std::string p = Path(("f" + std::to_string(i)).c_str());
    ASSERT_NE(CSTREAM_Open(p.c_str(), CSTREAM_FLAGS_WRITE_NEW), nullptr) << i;
  }
  std::string p10 = Path("f10");
  EXPECT_EQ(CSTREAM_Open(p10.c_str(), CSTREAM_FLAGS_WRITE_NEW), nullptr);
  EXPECT_EQ(CSTREAM_GetLastError(), CSTREAM_ERR_TOO_MANY_FILES);
  // One close is enough although the path was opened twice: opens are not counted. The freed slot
  // then lets f10 in.
  EXPECT_EQ(CSTREAM_Close(h), 0);
  EXPECT_EQ(CSTREAM_Close(h), -1);  // no longer open
  EXPECT_NE(CSTREAM_Open(p10.c_str(), CSTREAM_FLAGS_WRITE_NEW), nullptr);
}

TEST_F(CompressedStreamFileTest, OpenFailures) {
  std::string Missing = Path("missing");
  EXPECT_EQ(CSTREAM_Open(Missing.c_str(), CSTREAM_FLAGS_READ), nullptr);
  EXPECT_EQ(CSTREAM_GetLastError(), CSTREAM_ERR_OPEN);
  // Truncating without create needs an existing file.
  EXPECT_EQ(CSTREAM_Open(Missing.c_str(), CSTREAM_FLAG_WRITE | CSTREAM_FLAG_TRUNCATE), nullptr);
  EXPECT_EQ(CSTREAM_GetLastError(), CSTREAM_ERR_OPEN);
  std::string p = Path("exists");
  ASSERT_EQ(WriteStream(p, {1, 2}, 2), 0);
  // With NEW_ONLY an existing file makes the open fail.
  EXPECT_EQ(CSTREAM_Open(p.c_str(), CSTREAM_FLAG_WRITE | CSTREAM_FLAG_CREATE | CSTREAM_FLAG_NEW_ONLY), nullptr);
  EXPECT_EQ(CSTREAM_GetLastError(), CSTREAM_ERR_OPEN);
  std::string InMissingDir = Path("no/such/folder/x");
  EXPECT_EQ(CSTREAM_Open(InMissingDir.c_str(), CSTREAM_FLAGS_WRITE_NEW), nullptr);
  EXPECT_EQ(CSTREAM_GetLastError(), CSTREAM_ERR_OPEN);
  // Slot 12 lies outside the table and is answered with -1.
  EXPECT_EQ(CSTREAM_CloseSlot(12), -1);
}

TEST_F(CompressedStreamFileTest, BadHeadersAreRefused) {
  std::string p = Path("hdr");
  ASSERT_EQ(WriteStream(p, {'a', 'b', 'c'}, 3), 0);
  const BYTES Good = ReadFileBytes(p);
  struct CASE {
    const char* sName;
    size_t Offset;
    U8 Value;
    I32 Error;
  };
  // Offset 3 is the third dictionary byte, so 0x20 there adds 0x20 << 16 = 2 MiB. The property
  // byte is (pb * 5 + lp) * 9 + lc; 225 means pb 5, one above the largest valid value of 224.
  // Offset 13 is the first byte after the header, which must be 0.
  const CASE aCases[] = {
      {"dictionary 2 MiB", 3, 0x20, CSTREAM_ERR_PARAM},
      {"pb 5", 0, 225, CSTREAM_ERR_PARAM},
      {"first range byte", 13, 0x01, CSTREAM_ERR_BITSTREAM},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sName);
    BYTES Bad = Good;
    Bad[c.Offset] = c.Value;
    WriteFileBytes(p, Bad);
    BYTES Out;
    // The helper gives -1 whether the open or the read fails, so the test does not depend on which
    // of them notices the damage.
    EXPECT_EQ(ReadStream(p, 1, 1, &Out), -1);
    EXPECT_EQ(CSTREAM_GetLastError(), c.Error);
  }
  // Ten bytes are less than the 13-byte header.
  WriteFileBytes(p, BYTES(Good.begin(), Good.begin() + 10));
  BYTES Out;
  EXPECT_EQ(ReadStream(p, 1, 1, &Out), -1);
  EXPECT_EQ(CSTREAM_GetLastError(), CSTREAM_ERR_BITSTREAM);
}

TEST_F(CompressedStreamFileTest, TruncatedAndTrailingInput) {
  const BYTES Data = TraceLikeData(200000, 11);
  std::string p = Path("t");
  ASSERT_EQ(WriteStream(p, Data, 50000), 0);
  const BYTES Good = ReadFileBytes(p);
  // The cuts remove just the last byte, half of the file, and all but the header plus 7 bytes of
  // the stream.
  for (size_t Cut : {Good.size() - 1, Good.size() / 2, (size_t)20}) {
    SCOPED_TRACE(Cut);
    WriteFileBytes(p, BYTES(Good.begin(), Good.begin() + (std::ptrdiff_t)Cut));
    BYTES Out;
    EXPECT_EQ(ReadStream(p, Data.size(), 4096, &Out), -1);
    EXPECT_EQ(CSTREAM_GetLastError(), CSTREAM_ERR_BITSTREAM);
  }
  // Bytes after the end of the stream: the data reads, a further read tells
  // of the left-over input.
  BYTES Longer = Good;
  Longer.push_back(0x55);
  WriteFileBytes(p, Longer);
  CSTREAM_HANDLE h = CSTREAM_Open(p.c_str(), CSTREAM_FLAGS_READ);
  BYTES Out(Data.size());
  EXPECT_EQ(CSTREAM_Read(h, Out.data(), (I32)Out.size()), 0);
  EXPECT_TRUE(Out == Data);
  // The left-over byte gives CSTREAM_ERR_DECODE, whereas a file that ends properly gives
  // CSTREAM_ERR_READ_PAST_END.
  EXPECT_EQ(CSTREAM_Read(h, Out.data(), 1), -1);
  EXPECT_EQ(CSTREAM_GetLastError(), CSTREAM_ERR_DECODE);
}

TEST_F(CompressedStreamFileTest, ReadsWhatLiblzmaWrites) {
  const BYTES Data = TraceLikeData(256 << 10, 5);
  struct CASE {
    U32 lc, lp, pb, Dict, Preset;
  };
  // liblzma's smallest dictionary is 4 KiB; its normal encoder uses repeated
  // matches and short repeats, which the decoder must take.
  const CASE aCases[] = {{0, 0, 0, 4096, 0}, {0, 0, 0, 4096, 6}, {3, 0, 2, 1 << 20, 6}, {1, 3, 4, 65536, 1}};
  std::string p = Path("ref");
  for (const CASE& c : aCases) {
    // Packs the parameters into one readable number: preset 6 with lc 3, lp 0, pb 2 shows as 6302.
    SCOPED_TRACE(c.Preset * 1000 + c.lc * 100 + c.lp * 10 + c.pb);
    BYTES File = EncodeWithSize(Data, c.lc, c.lp, c.pb, c.Dict, c.Preset);
    ASSERT_FALSE(File.empty());
    WriteFileBytes(p, File);
    BYTES Out;
    ASSERT_EQ(ReadStream(p, Data.size(), 65536, &Out), 0);
    EXPECT_TRUE(Out == Data);
    // A single read of one byte too many must fail as a whole, although nearly all of it could be
    // served.
    EXPECT_EQ(ReadStream(p, Data.size() + 1, Data.size() + 1, &Out), -1);
    EXPECT_EQ(CSTREAM_GetLastError(), CSTREAM_ERR_READ_PAST_END);
  }
  // liblzma's own .lzma writer ends with a marker instead of the size: refused.
  WriteFileBytes(p, EncodeAlone(Data, 0));
  BYTES Out;
  // The extra byte takes the reader beyond the data to where the marker stands.
  EXPECT_EQ(ReadStream(p, Data.size() + 1, Data.size() + 1, &Out), -1);
  EXPECT_EQ(CSTREAM_GetLastError(), CSTREAM_ERR_BITSTREAM);
}

TEST_F(CompressedStreamFileTest, TagsArePeekedNotConsumedOnMismatch) {
  std::string p = Path("tags");
  CSTREAM_HANDLE h = CSTREAM_Open(p.c_str(), CSTREAM_FLAGS_WRITE_NEW);
  int Slot = CSTREAM_GetSlot(h);
  ASSERT_EQ(CSTREAM_WriteTag(Slot, 0x1122334455667788ull), 0);
  ASSERT_EQ(CSTREAM_WriteTag(Slot, 0xAABBCCDDEEFF0011ull), 0);
  ASSERT_EQ(CSTREAM_Close(h), 0);

  h = CSTREAM_Open(p.c_str(), CSTREAM_FLAGS_READ);
  // -2 means another tag is there. The position does not move, so the read below still gets the
  // first tag, and the second one then matches.
  EXPECT_EQ(CSTREAM_CheckTag(h, 0xAABBCCDDEEFF0011ull), -2);
  U64 v = 0;
  EXPECT_EQ(CSTREAM_Read(h, &v, 8), 0);
  EXPECT_EQ(v, 0x1122334455667788ull);
  EXPECT_EQ(CSTREAM_CheckTag(h, 0xAABBCCDDEEFF0011ull), 0);
  // At the end of the data there is no tag to compare, which is a read error (-1) and not a
  // mismatch (-2).
  EXPECT_EQ(CSTREAM_CheckTag(h, 0), -1);
  EXPECT_EQ(CSTREAM_GetLastError(), CSTREAM_ERR_READ_PAST_END);
  EXPECT_EQ(CSTREAM_CheckTag(nullptr, 0), -1);
}

TEST_F(CompressedStreamFileTest, ErrorTexts) {
  char ac[CSTREAM_ERROR_TEXT_SIZE];
  // These three codes have no text and must be rejected.
  EXPECT_EQ(CSTREAM_GetErrorText(-114, ac), -1);
  EXPECT_EQ(CSTREAM_GetErrorText(-1, ac), -1);
  EXPECT_EQ(CSTREAM_GetErrorText(-117, ac), -1);
  ASSERT_EQ(CSTREAM_GetErrorText(-105, ac), 0);
  EXPECT_STREQ(ac, "maximum amount of files already open");
  ASSERT_EQ(CSTREAM_GetErrorText(-101, ac), 0);
  EXPECT_STREQ(ac, "compressor API usage violation");
  ASSERT_EQ(CSTREAM_GetErrorText(-116, ac), 0);
  EXPECT_STREQ(ac, "could not flush to file system");
}

TEST_F(CompressedStreamFileTest, FailedWriteKeepsTheExistingFile) {
  std::string p = Path("keep");
  const BYTES Old = {'o', 'l', 'd'};
  ASSERT_EQ(WriteStream(p, Old, 3), 0);
  const BYTES OldFile = ReadFileBytes(p);

  // Let file writes fail past 4 KiB.
  struct rlimit Saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &Saved), 0);
  // By default SIGXFSZ ends the process when a write exceeds the limit. Ignored, it lets the write
  // fail with an error that can be tested.
  auto OldHandler = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
  // without privileges.
  struct rlimit Small = Saved;
  Small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Small), 0);
  // Random data hardly compresses, so 1 MiB is sure to exceed the 4 KiB limit.
  const BYTES Data = RandomData(1 << 20, 1);
  CSTREAM_HANDLE h = CSTREAM_Open(p.c_str(), CSTREAM_FLAGS_WRITE_NEW);
  ASSERT_NE(h, nullptr);
  int Slot = CSTREAM_GetSlot(h);
  I32 WriteResult = CSTREAM_Write(Slot, Data.data(), (U32)Data.size());
  I32 CloseResult = CSTREAM_Close(h);
  // The limit and the handler apply to the whole process, so both are restored before the results
  // are checked.
  setrlimit(RLIMIT_FSIZE, &Saved);
  std::signal(SIGXFSZ, OldHandler);

  EXPECT_EQ(WriteResult, -1);
  EXPECT_EQ(CSTREAM_GetLastError(), -1);
  // After a failed write the close must fail too and must not put the partial file in place of the
  // old one.
  EXPECT_EQ(CloseResult, -1);
  EXPECT_TRUE(ReadFileBytes(p) == OldFile);
  // Hidden files are listed as well, so a temporary file with a leading dot would be counted.
  EXPECT_EQ(QDir(m_Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary file left

  // A good write replaces the file.
  ASSERT_EQ(WriteStream(p, Data, 1 << 20), 0);
  BYTES Back;
  ASSERT_EQ(ReadStream(p, Data.size(), Data.size(), &Back), 0);
  EXPECT_TRUE(Back == Data);
  EXPECT_EQ(QDir(m_Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(CompressedStreamFileTest, WritingThroughALinkReplacesItsTarget) {
  const std::string Target = Path("target");
  const std::string Link = Path("link");
  ASSERT_EQ(WriteStream(Target, {'o', 'l', 'd'}, 3), 0);
  ASSERT_EQ(symlink(Target.c_str(), Link.c_str()), 0);
  ASSERT_EQ(WriteStream(Link, {'n', 'e', 'w', '!'}, 4), 0);
  struct stat St;
  // lstat() looks at the link itself, where stat() would follow it. Replacing the file at the
  // link's own path would turn the link into a regular file.
  ASSERT_EQ(lstat(Link.c_str(), &St), 0);
  EXPECT_TRUE(S_ISLNK(St.st_mode));
  BYTES Back;
  // Reading by the target's own name shows that the new data arrived there.
  ASSERT_EQ(ReadStream(Target, 4, 4, &Back), 0);
  EXPECT_TRUE(Back == BYTES({'n', 'e', 'w', '!'}));
}

TEST_F(CompressedStreamFileTest, UsageErrors) {
  std::string p = Path("u");
  CSTREAM_HANDLE h = CSTREAM_Open(p.c_str(), CSTREAM_FLAGS_WRITE_NEW);
  int Slot = CSTREAM_GetSlot(h);
  // One byte more than a single chunk may hold.
  BYTES Big(CSTREAM_CHUNK_SIZE + 1);
  EXPECT_EQ(CSTREAM_WriteChunk(Slot, Big.data(), (U32)Big.size()), -1);
  EXPECT_EQ(CSTREAM_GetLastError(), CSTREAM_ERR_USAGE);
  char c;
  EXPECT_EQ(CSTREAM_Read(h, &c, 1), -1);  // not open for reading
  // Only one file is open, so the next slot has none to write to.
  EXPECT_EQ(CSTREAM_Write(Slot + 1, &c, 1), -1);
  EXPECT_EQ(CSTREAM_Open(p.c_str(), 0), h);  // an open path answers its handle
  // A stream is opened either for reading or for writing; both flags together are refused.
  EXPECT_EQ(CSTREAM_Open(Path("v").c_str(), CSTREAM_FLAG_READ | CSTREAM_FLAG_WRITE), nullptr);
}
