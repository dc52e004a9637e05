// The debug snapshot file: its layout, the order and omission of its
// sections, what a failed save leaves on disk, and how damaged files are
// refused, with a small host table of plain functions in place of the
// application.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstring>
#include <string>
#include <vector>

#include "project/SnapshotFile.h"
#include "tests/base/FuzzBudget.h"

namespace {

// What the fake host holds and what the module handed it.
struct FAKE_HOST {
  std::string Console;
  std::string Terminal;
  std::vector<SNAPSHOT_ITEM> Items;
  // Makes FakeReadItem fail for each item, which ends a save with an error.
  bool FailRead = false;
  // Returned by FakeWriteItem for each item; 0 accepts it.
  int WriteResult = 0;
  // Items in the order they were handed over, each with its own copy of the data. Refused items
  // are recorded too.
  std::vector<std::pair<SNAPSHOT_ITEM, QByteArray>> Written;
  std::string ConsoleSet;
  std::string TerminalSet;
  // Counts calls, because an empty ConsoleSet cannot tell a call with empty text from no call.
  int NumConsoleSets = 0;
  int NumTerminalSets = 0;
  // Starts at 1, which is neither the 0 nor the -1 the tests expect, so a callback that did not
  // run is noticed.
  int LoadDone = 1;
  int SaveDone = 1;
  std::vector<I32> Progress;
};

// Global because the callbacks are plain functions without a context argument. SetUp replaces it
// before each test.
FAKE_HOST g_Fake;

// Memory items hold their address's low byte plus the offset; registers 0x1122334455667700 + index.
int FakeReadItem(const SNAPSHOT_ITEM* p, U8* pData, U8*, SNAPSHOT_PROGRESS_FUNC pfProgress) {
  if (g_Fake.FailRead) {
    return -1;
  }
  if (p->Flags & SIF_CPU_REG) {
    // Eight bytes are written whatever Size says, so register items in these tests have size 8.
    // Register 3 reads as 0x1122334455667703.
    const U64 v = 0x1122334455667700ull + p->Addr;
    std::memcpy(pData, &v, 8);
  } else {
    for (U64 i = 0; i < p->Size; i++) {
      // The cast keeps the low byte, so the pattern repeats after 256 bytes. Offset 39 from
      // 0x20000000 gives 39.
      pData[i] = static_cast<U8>(p->Addr + i);
    }
  }
  pfProgress(p->Size);
  return 0;
}

int FakeWriteItem(const SNAPSHOT_ITEM* p, const U8* pData, SNAPSHOT_PROGRESS_FUNC) {
  // Recorded before the result is returned, so the size of Written tells how many items the loader
  // tried, not how many were accepted.
  g_Fake.Written.push_back({*p, QByteArray(reinterpret_cast<const char*>(pData), static_cast<int>(p->Size))});
  return g_Fake.WriteResult;
}

U32 FakeGetItems(U32 Max, SNAPSHOT_ITEM* pa) {
  // A zero Max or a null array asks for the count alone, so the caller can size its array first.
  if (Max == 0 || !pa) {
    return static_cast<U32>(g_Fake.Items.size());
  }
  const U32 n = std::min<U32>(Max, static_cast<U32>(g_Fake.Items.size()));
  std::copy(g_Fake.Items.begin(), g_Fake.Items.begin() + n, pa);
  return n;
}

// Returns the length without the terminator in either case, and copies only when the terminator
// fits too. The 18 characters of the terminal text need a Size of at least 19; with less, the
// buffer stays untouched.
U32 GetText(const std::string& s, U32 Size, char* ac) {
  if (ac && s.size() < Size) {
    std::memcpy(ac, s.c_str(), s.size() + 1);
  }
  return static_cast<U32>(s.size());
}

int Name(const char* s, U32 n, char* ac) {
  // Cuts a name that is too long to n - 1 characters and still terminates it.
  snprintf(ac, n, "%s", s);
  return 0;
}

SessionHostCallbacks FakeTable() {
  // Members not assigned below stay null. The lambdas capture nothing, which is what lets them
  // convert to plain function pointers.
  SessionHostCallbacks t{};
  t.pfReadItem = FakeReadItem;
  t.pfWriteItem = FakeWriteItem;
  t.pfGetItems = FakeGetItems;
  t.pfSetProgress = [](I32 v) -> I32 {
    g_Fake.Progress.push_back(v);
    return 0;
  };
  t.pfOnLoadDone = [](int r) { g_Fake.LoadDone = r; };
  t.pfOnSaveDone = [](int r) { g_Fake.SaveDone = r; };
  t.pfSetConsoleText = [](U32 n, const char* s) {
    // The length comes from the argument and not from a terminator, so the comparison covers
    // exactly the bytes the module passed.
    g_Fake.ConsoleSet.assign(s, n);
    g_Fake.NumConsoleSets++;
  };
  t.pfGetConsoleText = [](U32 n, char* ac) { return GetText(g_Fake.Console, n, ac); };
  t.pfSetTerminalText = [](U32 n, const char* s) {
    g_Fake.TerminalSet.assign(s, n);
    g_Fake.NumTerminalSets++;
  };
  t.pfGetTerminalText = [](U32 n, char* ac) { return GetText(g_Fake.Terminal, n, ac); };
  t.pfGetDeviceName = [](U32 n, char* ac) { return Name("STM32F407VG", n, ac); };
  t.pfGetCPUName = [](U32 n, char* ac) { return Name("Cortex-M4", n, ac); };
  t.pfGetByteOrderText = [](U32 n, char* ac) { return Name("data: little endian, code: little endian", n, ac); };
  return t;
}

// The uncompressed content of a snapshot file.
QByteArray Decompress(const QString& sPath) {
  // Held in a named variable so that the pointer given to CSTREAM_Open stays valid while the
  // stream is in use.
  const QByteArray Path = sPath.toUtf8();
  CSTREAM_HANDLE h = CSTREAM_Open(Path.constData(), CSTREAM_FLAGS_READ);
  QByteArray All;
  if (!h) {
    return All;
  }
  char c = 0;
  // Reads single bytes because the uncompressed size is not known beforehand. The loop ends at the
  // first nonzero result, so the end of the data and a read error look the same here.
  while (CSTREAM_Read(h, &c, 1) == 0) {
    All.append(c);
  }
  CSTREAM_Close(h);
  return All;
}

// Writes raw uncompressed content as a compressed stream file.
void Compress(const QString& sPath, const QByteArray& Content) {
  const QByteArray Path = sPath.toUtf8();
  CSTREAM_HANDLE h = CSTREAM_Open(Path.constData(), CSTREAM_FLAGS_WRITE_NEW);
  ASSERT_NE(h, nullptr);
  // The mutation test can cut content down to nothing; the stream is then opened and closed
  // without a write.
  if (!Content.isEmpty()) {
    ASSERT_EQ(CSTREAM_Write(CSTREAM_GetSlot(h), Content.constData(), static_cast<U32>(Content.size())), 0);
  }
  ASSERT_EQ(CSTREAM_Close(h), 0);
}

QByteArray ReadFileBytes(const QString& sPath) {
  QFile f(sPath);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFileBytes(const QString& sPath, const QByteArray& Bytes) {
  QFile f(sPath);
  // The ASSERT macros return without a value, so a helper using them has to return void.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(Bytes);
}

// A cursor over uncompressed content.
struct READER {
  // A reference, so the content must outlive the reader.
  const QByteArray& b;
  qsizetype Pos = 0;
  // Reads n bytes, at most 8, lowest byte first: 04 00 00 00 gives 4. The caller must know that
  // they are there.
  U64 U(int n) {
    U64 v = 0;
    for (int i = 0; i < n; i++) {
      // The cast to U8 comes first, because a negative char would be sign-extended and set all the
      // higher bits.
      v |= static_cast<U64>(static_cast<U8>(b[Pos + i])) << (8 * i);
    }
    Pos += n;
    return v;
  }
  QByteArray Bytes(qsizetype n) {
    const QByteArray r = b.mid(Pos, n);
    // Moves by the full n even when mid returned fewer bytes, so content that is too short shows
    // up when Pos is compared with the size.
    Pos += n;
    return r;
  }
};

// Writes the lowest byte first on any host, the order in which READER::U reads it back.
void PutU64(QByteArray& b, U64 v) {
  for (int i = 0; i < 8; i++) b.append(static_cast<char>(v >> (8 * i)));
}
void PutU32(QByteArray& b, U32 v) {
  for (int i = 0; i < 4; i++) b.append(static_cast<char>(v >> (8 * i)));
}

std::string LastError() {
  // Called before the buffer is read. The text is then copied into a string, so later calls cannot
  // change what the test compares.
  SNAPSHOT_GetLastError();
  return SNAPSHOT_GetMessageBuffer();
}

class SnapshotFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_Dir.isValid());
    g_Fake = FAKE_HOST();
    // Holds a two-byte UTF-8 character, so a length counted in characters would not match the
    // bytes stored.
    g_Fake.Console = "Tavro started\nconnected to W\xc3\xbcrfel board";
    g_Fake.Terminal = "Hello from target\n";
    // One item of each kind, 48 bytes of data in all; the expected section size and data size
    // below follow from these.
    g_Fake.Items = {{SIF_MEMORY, 0x20000000, 40}, {SIF_CPU_REG, 3, 8}};
    const SessionHostCallbacks t = FakeTable();
    SNAPSHOT_SetHostCallbacks(&t, SNAPSHOT_VERSION);
    SNAPSHOT_SetStoreFuncs(SNAPSHOT_STORE_FUNCS{});
  }
  QString Path(const char* sName) const { return m_Dir.filePath(QString::fromLatin1(sName)); }
  // The temporary from toUtf8 lives until the full expression ends, so its pointer is valid for
  // the whole call.
  static int Save(const QString& s, U32 Flags) { return SNAPSHOT_Save(s.toUtf8().constData(), Flags); }
  static int Load(const QString& s) { return SNAPSHOT_Load(s.toUtf8().constData()); }

  QTemporaryDir m_Dir;
};

TEST_F(SnapshotFileTest, SavedContentHasMagicHeaderSectionsInOrderTargetDataAndEndMarker) {
  const QString s = Path("a.tsnap");
  // The flags leave out the three recordings, so the two logs and the target data are what follows
  // the header.
  ASSERT_EQ(Save(s, DISABLE_SAVE_TRACE | DISABLE_SAVE_POWER_TRACE | DISABLE_SAVE_HSS), 0);
  EXPECT_EQ(g_Fake.SaveDone, 0);
  const QByteArray c = Decompress(s);
  READER r{c};
  EXPECT_EQ(r.U(8), SNAPSHOT_MAGIC);
  // The inner call runs first: it reads the four-byte length and moves the cursor to the text that
  // Bytes then takes.
  const QByteArray Header = r.Bytes(static_cast<qsizetype>(r.U(4)));
  EXPECT_TRUE(Header.startsWith("Producer:      \t Tavro V2.70e\nCreated:       \t ")) << Header.constData();
  EXPECT_TRUE(Header.contains("\nTarget device: \t STM32F407VG\nCPU model:     \t Cortex-M4\nEmulator model:\t \n"));
  EXPECT_TRUE(Header.contains("\nByte order:    \t data: little endian, code: little endian\nData size:     \t 1 KB"));
  // The console log, then the terminal log, under the same tag; the text's bytes as they are.
  EXPECT_EQ(r.U(8), SNAPSHOT_TAG_LOG);
  EXPECT_EQ(r.Bytes(static_cast<qsizetype>(r.U(4))).toStdString(), g_Fake.Console);
  EXPECT_EQ(r.U(8), SNAPSHOT_TAG_LOG);
  EXPECT_EQ(r.Bytes(static_cast<qsizetype>(r.U(4))).toStdString(), g_Fake.Terminal);
  EXPECT_EQ(r.U(8), SNAPSHOT_TAG_TARGET_DATA);
  // The size counts what follows it: 4 bytes for the item count, then 24 bytes of flags, address
  // and size plus the data for each item, so 4 + 64 + 32 = 100.
  EXPECT_EQ(r.U(8), 4u + (40 + 24) + (8 + 24));
  EXPECT_EQ(r.U(4), 2u);
  EXPECT_EQ(r.U(8), SIF_MEMORY);
  EXPECT_EQ(r.U(8), 0x20000000u);
  EXPECT_EQ(r.U(8), 40u);
  // Takes all 40 data bytes, which also moves the cursor to the next item, and checks the last
  // one.
  EXPECT_EQ(static_cast<U8>(r.Bytes(40)[39]), 39);
  EXPECT_EQ(r.U(8), SIF_CPU_REG);
  EXPECT_EQ(r.U(8), 3u);
  EXPECT_EQ(r.U(8), 8u);
  EXPECT_EQ(r.U(8), 0x1122334455667703ull);
  EXPECT_EQ(r.U(8), 0u);  // end marker
  // Nothing may follow the end marker.
  EXPECT_EQ(r.Pos, c.size());
  // The last progress the host saw is 100, after at most one call per percent.
  ASSERT_FALSE(g_Fake.Progress.empty());
  EXPECT_EQ(g_Fake.Progress.back(), 100);
  EXPECT_LE(g_Fake.Progress.size(), 101u);
}

TEST_F(SnapshotFileTest, AllPartsDisabledStillWritesHeaderTargetDataAndEndMarker) {
  g_Fake.Items.clear();
  const QString s = Path("empty.tsnap");
  ASSERT_EQ(Save(s, SNAPSHOT_DISABLE_SAVE_ALL), 0);
  const QByteArray c = Decompress(s);
  READER r{c};
  EXPECT_EQ(r.U(8), SNAPSHOT_MAGIC);
  r.Bytes(static_cast<qsizetype>(r.U(4)));
  EXPECT_EQ(r.U(8), SNAPSHOT_TAG_TARGET_DATA);
  // The section is written even without items; its 4 bytes are the item count, here zero.
  EXPECT_EQ(r.U(8), 4u);
  EXPECT_EQ(r.U(4), 0u);
  EXPECT_EQ(r.U(8), 0u);
  EXPECT_EQ(r.Pos, c.size());
}

// A snapshot with the terminal's log but not the console's holds an empty console section
// first, so the terminal's text loads into the terminal and the console stays as it is.
TEST_F(SnapshotFileTest, TerminalLogWithoutTheConsoleLogLoadsIntoTheTerminalAndItemsGoToTheHost) {
  const QString s = Path("b.tsnap");
  ASSERT_EQ(Save(s, DISABLE_SAVE_CONSOLE | DISABLE_SAVE_TRACE | DISABLE_SAVE_POWER_TRACE | DISABLE_SAVE_HSS), 0);
  const QByteArray c = Decompress(s);
  READER r{c};
  r.U(8);
  r.Bytes(static_cast<qsizetype>(r.U(4)));
  EXPECT_EQ(r.U(8), SNAPSHOT_TAG_LOG);
  // The empty section holds the console's place, since both logs carry the same tag and are told
  // apart by their order.
  EXPECT_EQ(r.U(4), 0u);
  EXPECT_EQ(r.U(8), SNAPSHOT_TAG_LOG);
  EXPECT_EQ(r.Bytes(static_cast<qsizetype>(r.U(4))).toStdString(), g_Fake.Terminal);
  EXPECT_EQ(r.U(8), SNAPSHOT_TAG_TARGET_DATA);
  ASSERT_EQ(Load(s), 0);
  EXPECT_EQ(g_Fake.LoadDone, 0);
  // An empty section makes no call at all, so the console text already shown is not cleared.
  EXPECT_EQ(g_Fake.NumConsoleSets, 0);
  EXPECT_EQ(g_Fake.NumTerminalSets, 1);
  EXPECT_EQ(g_Fake.TerminalSet, g_Fake.Terminal);
  ASSERT_EQ(g_Fake.Written.size(), 2u);
  EXPECT_EQ(g_Fake.Written[0].first.Addr, 0x20000000u);
  EXPECT_EQ(g_Fake.Written[0].second.size(), 40);
  EXPECT_EQ(g_Fake.Written[1].first.Flags, SIF_CPU_REG);
  EXPECT_EQ(g_Fake.Progress.back(), 100);
}

// A file written with a single log section, as terminal-only snapshots used to be, still
// gives that text to the console.
TEST_F(SnapshotFileTest, ASingleLogSectionOfAnOlderFileGoesToTheConsole) {
  // Built by hand: the magic, a two-byte header, one log section of five bytes, a target data
  // section with no items and the end marker.
  QByteArray Content;
  PutU64(Content, SNAPSHOT_MAGIC);
  PutU32(Content, 2);
  Content.append("Hi");
  PutU64(Content, SNAPSHOT_TAG_LOG);
  PutU32(Content, 5);
  Content.append("hello");
  PutU64(Content, SNAPSHOT_TAG_TARGET_DATA);
  PutU64(Content, 4);
  PutU32(Content, 0);
  PutU64(Content, 0);
  const QString s = Path("old.tsnap");
  Compress(s, Content);
  ASSERT_EQ(Load(s), 0);
  EXPECT_EQ(g_Fake.ConsoleSet, "hello");
  EXPECT_EQ(g_Fake.NumTerminalSets, 0);
}

TEST_F(SnapshotFileTest, EmptyLogLeavesTheWindowAndRefusedItemsAreSkipped) {
  g_Fake.Console.clear();
  const QString s = Path("c.tsnap");
  // No part is disabled, so the empty console log comes from the host's text and not from a flag.
  ASSERT_EQ(Save(s, 0), 0);
  // Refused or failed writes go on with the next item; only -1 ends the load.
  for (int WriteResult : {SNAPSHOT_WRITE_REFUSED, SNAPSHOT_WRITE_FAILED}) {
    g_Fake.Written.clear();
    g_Fake.NumConsoleSets = 0;
    g_Fake.WriteResult = WriteResult;
    EXPECT_EQ(Load(s), 0);
    EXPECT_EQ(g_Fake.Written.size(), 2u);
    EXPECT_EQ(g_Fake.NumConsoleSets, 0);
  }
  g_Fake.Written.clear();
  g_Fake.WriteResult = -1;
  EXPECT_EQ(Load(s), -1);
  // The loader stopped at the first item and did not offer the second.
  EXPECT_EQ(g_Fake.Written.size(), 1u);
  EXPECT_EQ(LastError(), "failed to load target data from session file: failed to write data to target");
  EXPECT_EQ(g_Fake.LoadDone, -1);
}

TEST_F(SnapshotFileTest, FailedSaveLeavesTheOldFileByteIdentical) {
  const QString s = Path("keep.tsnap");
  ASSERT_EQ(Save(s, 0), 0);
  // Taken from the compressed file itself, so even a rewrite with equal content but other bytes
  // would be noticed.
  const QByteArray Before = ReadFileBytes(s);
  g_Fake.FailRead = true;
  g_Fake.Console = std::string(5000, 'x');  // the new file would differ
  EXPECT_EQ(Save(s, 0), -1);
  EXPECT_EQ(g_Fake.SaveDone, -1);
  EXPECT_EQ(LastError(), "failed to store target data to session file failed to read target data item");
  EXPECT_EQ(ReadFileBytes(s), Before);
  // No temporary file is left beside it.
  EXPECT_EQ(QDir(m_Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(SnapshotFileTest, SaveIntoAMissingFolderFailsWithItsText) {
  EXPECT_EQ(Save(Path("no/such/dir/x.tsnap"), 0), -1);
  // The text joins the step that failed with its cause, separated by a colon.
  EXPECT_EQ(LastError(), "could not open session file: could not open file");
}

TEST_F(SnapshotFileTest, DamagedFilesGiveTheirTextAndWriteNothing) {
  const QString sGood = Path("good.tsnap");
  ASSERT_EQ(Save(sGood, 0), 0);
  const QByteArray Good = ReadFileBytes(sGood);
  // The header length is zero and valid, which leaves the magic as the value to be refused.
  QByteArray WrongMagic;
  PutU64(WrongMagic, 0x1234);
  PutU32(WrongMagic, 0);
  QByteArray HugeHeader;
  PutU64(HugeHeader, SNAPSHOT_MAGIC);
  // Announces 100001 header bytes, and the content ends right there.
  PutU32(HugeHeader, 100001);
  // A count of 256 MB of data where the stream holds ten bytes.
  QByteArray HugeItem;
  PutU64(HugeItem, SNAPSHOT_MAGIC);
  PutU32(HugeItem, 0);
  PutU64(HugeItem, SNAPSHOT_TAG_TARGET_DATA);
  PutU64(HugeItem, 0);
  PutU32(HugeItem, 1);
  PutU64(HugeItem, SIF_MEMORY);
  PutU64(HugeItem, 0x20000000);
  PutU64(HugeItem, 0x10000000);
  HugeItem.append(10, '\0');
  struct CASE {
    const char* sName;
    QByteArray Raw;       // written as it is
    QByteArray Content;   // compressed when Raw is empty
    const char* sError;
  } aCases[] = {
      {"text", "this is not a snapshot\n", {}, "failed to load debug snapshot: invalid compressor parameter(s)"},
      {"empty", "", {}, "failed to load debug snapshot: invalid bitstream"},
      {"magic", {}, WrongMagic, "failed to load debug snapshot"},
      {"header", {}, HugeHeader, "failed to load debug snapshot"},
      {"item", {}, HugeItem, "failed to load target data from session file: invalid item size"},
      {"truncated", Good.left(Good.size() / 2), {}, "failed to load debug snapshot: invalid bitstream"},
      {"lzmaheader", QByteArray(Good).replace(0, 1, "\xff"), {}, "failed to load debug snapshot: invalid compressor parameter(s)"},
  };
  for (const CASE& c : aCases) {
    // Adds the case's name to each failure message inside the loop.
    SCOPED_TRACE(c.sName);
    const QString s = Path(c.sName);
    // The choice depends on Content, so the case with both fields empty is written raw as a file
    // of zero bytes.
    if (c.Content.isEmpty()) {
      WriteFileBytes(s, c.Raw);
    } else {
      Compress(s, c.Content);
    }
    g_Fake.Written.clear();
    EXPECT_EQ(Load(s), -1);
    EXPECT_EQ(LastError(), c.sError);
    // A damaged file must be refused before the first item reaches the target.
    EXPECT_TRUE(g_Fake.Written.empty());
    if (std::string(c.sName) == "item") {
      continue;  // its header is sound
    }
    // The function is given no buffer size, so the caller has to provide SNAPSHOT_INFO_SIZE bytes.
    std::vector<char> acInfo(SNAPSHOT_INFO_SIZE);
    EXPECT_EQ(SNAPSHOT_ReadFileInfo(s.toUtf8().constData(), acInfo.data()), -1);
    // The info then is the header of the present session.
    EXPECT_EQ(std::string(acInfo.data()).rfind("Producer:      \t Tavro V2.70e", 0), 0u);
  }
  EXPECT_EQ(Load(Path("missing.tsnap")), -1);
  EXPECT_EQ(LastError(), "failed to open session file: could not open file");
}

TEST_F(SnapshotFileTest, FileInfoIsTheSavedHeaderWithTheFileSize) {
  const QString s = Path("info.tsnap");
  ASSERT_EQ(Save(s, 0), 0);
  std::vector<char> acInfo(SNAPSHOT_INFO_SIZE);
  ASSERT_EQ(SNAPSHOT_ReadFileInfo(s.toUtf8().constData(), acInfo.data()), 0);
  const std::string Info = acInfo.data();
  // Searching backwards from position 0 can match at the start alone, which makes this a test for
  // a prefix.
  EXPECT_EQ(Info.rfind("Producer:      \t Tavro V2.70e\n", 0), 0u);
  // The file size is added behind the data size, the last line shown by the saved header.
  EXPECT_NE(Info.find("\nData size:     \t 1 KB\nFile size:     \t 1 KB"), std::string::npos);
}

TEST_F(SnapshotFileTest, ProducerTextFollowsTheVersionNumber) {
  const struct {
    U32 Version;
    // The last two digits choose the letter: 27005 is 2.70 with the fifth letter, e, and 31226 is
    // 3.12 with the 26th, z. Zero gives a space, so the text keeps its length.
    const char* sProducer;
  } aCases[] = {{27005, "Producer:      \t Tavro V2.70e\n"}, {27000, "Producer:      \t Tavro V2.70 \n"},
                {31226, "Producer:      \t Tavro V3.12z\n"}};
  const SessionHostCallbacks t = FakeTable();
  for (const auto& c : aCases) {
    SNAPSHOT_SetHostCallbacks(&t, c.Version);
    char ac[1000];
    SNAPSHOT_FormatHeader(sizeof(ac), ac);
    EXPECT_EQ(std::string(ac).rfind(c.sProducer, 0), 0u) << ac;
  }
}

TEST_F(SnapshotFileTest, MutatedSnapshotsNeverCrashTheLoader) {
  // Covers an item much larger than the others, a register and a memory item with the stored flag.
  g_Fake.Items = {{SIF_MEMORY, 0x20000000, 3000}, {SIF_CPU_REG, 1, 8}, {SIF_MEMORY | SIF_STORED, 0x100, 4}};
  const QString sGood = Path("fuzz.tsnap");
  ASSERT_EQ(Save(sGood, 0), 0);
  const QByteArray Good = ReadFileBytes(sGood);
  const QByteArray Content = Decompress(sGood);
  // The fixed seed gives the same sequence of changes in each run, so a failing mutant can be
  // reproduced.
  QRandomGenerator Rng(27);
  CFuzzBudget Budget(3000, 400);
  const QString s = Path("mutant.tsnap");
  while (Budget.Next()) {
    // Half the runs change the compressed bytes, half the content under a sound compression.
    const bool Raw = Budget.Runs() % 2 == 0;
    QByteArray b = Raw ? Good : Content;
    const int NumFlips = 1 + Rng.bounded(4);
    for (int i = 0; i < NumFlips; i++) {
      // One to four positions are overwritten. The same position can come up twice and the new
      // byte can equal the old one, so a mutant may match the original.
      b[Rng.bounded(static_cast<int>(b.size()))] = static_cast<char>(Rng.bounded(256));
    }
    // About one mutant in four is also cut, to a length from zero up to one byte less than before.
    if (Rng.bounded(4) == 0) {
      b.truncate(Rng.bounded(static_cast<int>(b.size())));
    }
    if (Raw) {
      WriteFileBytes(s, b);
    } else {
      // Compressing the changed content again lets it pass the decoder, so the damage reaches the
      // code that reads the sections.
      Compress(s, b);
    }
    g_Fake.Written.clear();
    const int r = Load(s);
    // Either result is accepted, because a mutant may still be a valid snapshot.
    EXPECT_TRUE(r == 0 || r == -1);
    for (const auto& w : g_Fake.Written) {
      // FakeWriteItem copied Size bytes from the loader's buffer, so each accepted size has
      // already been read in full by this point.
      EXPECT_EQ(static_cast<U64>(w.second.size()), w.first.Size);
    }
    std::vector<char> acInfo(SNAPSHOT_INFO_SIZE);
    // The result does not matter here; the call only has to return.
    SNAPSHOT_ReadFileInfo(s.toUtf8().constData(), acInfo.data());
  }
  // Guards against a budget so small that the loop would prove next to nothing.
  EXPECT_GT(Budget.Runs(), 10);
}

}  // namespace
