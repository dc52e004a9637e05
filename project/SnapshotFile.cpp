/*
 * Saves a debug session to one binary stream and loads it back: a magic number, a readable text
 * header, then tagged sections for trace, counters, power, HSS, logs and target data, closed by a
 * 64-bit zero. The data comes from and goes to function pointers that the host and the stores
 * register beforehand; sections have a fixed order, so WriteContent and ReadContent must change
 * together. On loading, a section whose tag is absent is passed over, while a result of -1 ends
 * the load. Error text, progress and file path are file-wide variables without a lock, so only one
 * save or load may run at a time.
 */
#include "project/SnapshotFile.h"

#include "base/FormatEngine.h"
#include "base/RecordArrays.h"
#include "base/SysVars.h"
#include "base/Util.h"
#include "target/CoreProgram.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int kErrorSize = 512;
constexpr int kMessageSize = 256;
constexpr int kSaveHeaderSize = 1000;
// Bounds the header length that a load accepts before it skips the text; a larger value ends the
// load.
constexpr U32 kMaxLoadHeader = 100000;
// Upper limit for one target data item on loading, checked before its buffer is allocated.
constexpr U64 kMaxItemSize = 1000000000;
constexpr U32 kSkipPiece = 64 * 1024;

// Estimates of the sections, in the order of the file.
enum SECTIONS { SEC_TRACE, SEC_COUNTERS, SEC_POWER, SEC_HSS, SEC_CONSOLE, SEC_TERMINAL, SEC_TARGET, SEC_COUNT };

struct PROGRESS {
  // Expected bytes per section, filled before a save; a load leaves them at zero and measures
  // against the size of the stream.
  U64 aEstimate[SEC_COUNT] = {};
  U64 Total = 0;
  // The whole percentage reported last; SNAPSHOT_AddProgress compares with it to keep the number
  // of callbacks low.
  U32 LastPercent = 0;
  // Kept as a fraction, so that many small pieces, each far below one percent, still add up.
  double Percent = 0;
  U32 NumCalls = 0;
};

// A copy of the host's table. Its pointers may be null, so they are tested before use.
SessionHostCallbacks g_Host{};
SNAPSHOT_STORE_FUNCS g_Stores{};
U32 g_Version = 0;
// Empty means that no error has been noted since the last ClearError.
char g_acError[kErrorSize] = {};
char g_acMessage[kMessageSize] = {};
PROGRESS g_Progress;
std::string g_sFilePath;  // of the save or load running, or of the last one

// The first text wins. Inner steps report the precise reason, and the general "failed to save
// debug snapshot" that follows has an effect only when none of them did.
void SetError(const char* sText) {
  if (g_acError[0] == 0) {
    UTIL_CopyString(g_acError, sText, kErrorSize);
  }
}

void ClearError() { g_acError[0] = 0; }

// Appends ": " and the stream library's text of its last error, when it has one.
void AppendStreamError() {
  char acText[CSTREAM_ERROR_TEXT_SIZE];
  if (CSTREAM_LastError != 0 && CSTREAM_GetErrorText(CSTREAM_LastError, acText) == 0) {
    // Built in a second buffer because g_acError is itself an argument of the format and cannot
    // also be its destination.
    char acAll[kErrorSize];
    FormatToBuffer(acAll, kErrorSize, "%s: %s", g_acError, acText);
    UTIL_CopyString(g_acError, acAll, kErrorSize);
  }
}

void SetProgress(U32 Percent) {
  // Counted even when the host has no progress callback.
  g_Progress.NumCalls++;
  if (g_Host.pfSetProgress) {
    g_Host.pfSetProgress(static_cast<I32>(Percent));
  }
}

// Stores the lowest byte first whatever the byte order of the machine, so 0x1234 as a U32 becomes
// 34 12 00 00. The width in the file is the size of T, so the argument's type decides the format.
template <typename T>
void PutLE(U8* p, T Value) {
  for (size_t i = 0; i < sizeof(T); i++) {
    p[i] = static_cast<U8>(static_cast<U64>(Value) >> (8 * i));
  }
}

// The reverse of PutLE. Each byte is widened to 64 bits before the shift, since shifting a
// promoted int by 32 or more would be undefined.
template <typename T>
T GetLE(const U8* p) {
  U64 v = 0;
  for (size_t i = 0; i < sizeof(T); i++) {
    v |= static_cast<U64>(p[i]) << (8 * i);
  }
  return static_cast<T>(v);
}

int WriteU64(CSTREAM_HANDLE h, U64 v) {
  U8 a[8];
  PutLE(a, v);
  return CSTREAM_Write(CSTREAM_GetSlot(h), a, 8);
}

int WriteU32(CSTREAM_HANDLE h, U32 v) {
  U8 a[4];
  PutLE(a, v);
  return CSTREAM_Write(CSTREAM_GetSlot(h), a, 4);
}

int WriteBytes(CSTREAM_HANDLE h, const void* p, U64 n) {
  const U8* pb = static_cast<const U8*>(p);
  while (n > 0) {
    // Pieces of at most 1 GiB keep each length within 32 bits; 2.5 GiB goes out as 1, 1 and 0.5
    // GiB.
    const U32 Piece = static_cast<U32>(std::min<U64>(n, 1u << 30));
    if (CSTREAM_Write(CSTREAM_GetSlot(h), pb, Piece) != 0) {
      return -1;
    }
    pb += Piece;
    n -= Piece;
  }
  return 0;
}

int ReadU64(CSTREAM_HANDLE h, U64* p) {
  U8 a[8];
  if (CSTREAM_Read(h, a, 8) != 0) {
    return -1;
  }
  *p = GetLE<U64>(a);
  return 0;
}

int ReadU32(CSTREAM_HANDLE h, U32* p) {
  U8 a[4];
  if (CSTREAM_Read(h, a, 4) != 0) {
    return -1;
  }
  *p = GetLE<U32>(a);
  return 0;
}

int ReadBytes(CSTREAM_HANDLE h, void* p, U64 n) {
  U8* pb = static_cast<U8*>(p);
  while (n > 0) {
    // The same 1 GiB limit as in WriteBytes; here it also keeps the piece positive when it is cast
    // to a signed 32-bit length.
    const U32 Piece = static_cast<U32>(std::min<U64>(n, 1u << 30));
    if (CSTREAM_Read(h, pb, static_cast<I32>(Piece)) != 0) {
      return -1;
    }
    pb += Piece;
    n -= Piece;
  }
  return 0;
}

// Reads and drops n bytes, refusing counts beyond what the stream holds.
int SkipBytes(CSTREAM_HANDLE h, U64 n) {
  if (n > CSTREAM_GetNumBytesLeft(h)) {
    return -1;
  }
  // The buffer never exceeds 64 KiB however large n is: 150000 bytes are dropped as 65536, 65536
  // and 18928. With n of 0 it is empty and the loop does not run.
  std::vector<U8> Buf(std::min<U64>(n, kSkipPiece));
  while (n > 0) {
    const U64 Piece = std::min<U64>(n, Buf.size());
    if (CSTREAM_Read(h, Buf.data(), static_cast<I32>(Piece)) != 0) {
      return -1;
    }
    n -= Piece;
  }
  return 0;
}

// A record-array block read past: tag, length, count, record length, records.
int SkipRecordArray(CSTREAM_HANDLE h) {
  U64 Length = 0, Count = 0;
  U32 RecLen = 0;
  // A missing tag is a failure here, unlike at the start of a section: once the outer tag was
  // found, its arrays have to follow.
  if (CSTREAM_CheckTag(h, RECARR_TAG) != 0 || ReadU64(h, &Length) != 0 || ReadU64(h, &Count) != 0 ||
      ReadU32(h, &RecLen) != 0) {
    return -1;
  }
  // Dividing instead of multiplying keeps a huge count from wrapping. Once this holds, Count *
  // RecLen is no more than the bytes left. A record length of 0 would divide by zero and skips
  // nothing.
  if (RecLen != 0 && Count > CSTREAM_GetNumBytesLeft(h) / RecLen) {
    return -1;
  }
  return SkipBytes(h, Count * RecLen);
}

// Sections of stores that are not in this build are read past by their framing.
int SkipPowerSection(CSTREAM_HANDLE h) {
  const int Tag = CSTREAM_CheckTag(h, SNAPSHOT_TAG_POWER);
  // A tag result other than 0 goes back unchanged, so that ReadContent can tell an absent section
  // from a failed one. The other section readers do the same.
  if (Tag != 0) {
    return Tag;
  }
  U64 Length = 0;
  U32 TimeBase = 0;
  if (ReadU64(h, &Length) != 0 || ReadU32(h, &TimeBase) != 0 || SkipRecordArray(h) != 0) {
    SetError("error loading power trace data");
    return -1;
  }
  return 0;
}

int SkipHssSection(CSTREAM_HANDLE h) {
  const int Tag = CSTREAM_CheckTag(h, SNAPSHOT_TAG_HSS);
  if (Tag != 0) {
    return Tag;
  }
  U64 Length = 0, Capacity = 0, Written = 0, SampleSize = 0;
  U32 NumEntries = 0;
  // The entry table takes 16 bytes per entry, multiplied in 64 bits. The sample data is the
  // smaller of written and capacity: with 5000 bytes written into a capacity of 4096, 4096 bytes
  // are skipped.
  if (ReadU64(h, &Length) != 0 || ReadU64(h, &Capacity) != 0 || ReadU64(h, &Written) != 0 ||
      ReadU64(h, &SampleSize) != 0 || ReadU32(h, &NumEntries) != 0 || SkipBytes(h, 16ull * NumEntries) != 0 ||
      SkipBytes(h, std::min(Written, Capacity)) != 0) {
    SetError("failed to read HSS data from file");
    return -1;
  }
  return 0;
}

// Without a trace store the section is read past by its framing.
int SkipTraceSection(CSTREAM_HANDLE h) {
  const int Tag = CSTREAM_CheckTag(h, SNAPSHOT_TAG_TRACE);
  if (Tag != 0) {
    return Tag;
  }
  U64 Length = 0;
  // Two record arrays follow each other in this section, and both must be passed to reach the next
  // tag.
  if (ReadU64(h, &Length) != 0 || SkipRecordArray(h) != 0 || SkipRecordArray(h) != 0) {
    SetError("error loading instruction trace data");
    return -1;
  }
  return 0;
}

// ---- Header -----------------------------------------------------------------

void FormatProducer(char* acOut) {
  const U32 v = g_Version;
  // The last two decimal digits of the version become a letter, 1 giving 'a'; 0 gives a blank.
  // Version 31203 is shown as V3.12c.
  const char Rev = v % 100 > 0 ? static_cast<char>(v % 100 + 96) : ' ';
  FormatToBuffer(acOut, SNAPSHOT_FIELD_SIZE, "Tavro V%u.%u%c", v / 10000, (v % 10000) / 100, Rev);
}

void FormatCreated(char* acOut) {
  static const char* const s_aMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const time_t Now = time(nullptr);
  struct tm Tm;
  // The reentrant call fills a local structure, so no static buffer is shared with other callers.
  // The time is local time, not UTC.
  localtime_r(&Now, &Tm);
  FormatToBuffer(acOut, SNAPSHOT_FIELD_SIZE, "%d. %s %d %.02d:%.02d", Tm.tm_mday, s_aMonths[Tm.tm_mon % 12],
                 Tm.tm_year + 1900, Tm.tm_hour, Tm.tm_min);
}

// Without a getter the field stays an empty string. The last byte is set to zero afterwards, so a
// getter that fills the whole field still leaves a terminated text.
void FillField(int (*pfGet)(U32, char*), char* acOut) {
  acOut[0] = 0;
  if (pfGet) {
    pfGet(SNAPSHOT_FIELD_SIZE, acOut);
    acOut[SNAPSHOT_FIELD_SIZE - 1] = 0;
  }
}

// ---- Size estimate and progress -----------------------------------------------

U32 LogLength(U32 (*pfGet)(U32, char*)) { return pfGet ? pfGet(0, nullptr) : 0; }

U64 GetTargetDataSize() {
  if (!g_Host.pfGetItems) {
    return 0;
  }
  const U32 n = g_Host.pfGetItems(0, nullptr);
  std::vector<SNAPSHOT_ITEM> aItems(n);
  // The list is fetched in two calls, first the count and then the items. The loop is bounded by
  // both numbers, so a second answer that differs from the first neither reads past the vector nor
  // sums unfilled items.
  const U32 Got = n ? g_Host.pfGetItems(n, aItems.data()) : 0;
  U64 Sum = 0;
  for (U32 i = 0; i < Got && i < n; i++) {
    Sum += aItems[i].Size;
  }
  return Sum;
}

// Resets the progress and computes the total that percentages refer to. It must run before
// WriteContent, because the header prints this total as the data size and SNAPSHOT_AddProgress
// ignores everything while it is 0.
void EstimateSizes(U32 Flags) {
  g_Progress = PROGRESS();
  U64* e = g_Progress.aEstimate;
  if (!(Flags & DISABLE_SAVE_TRACE)) {
    U64 NumPCs = 0, NumStamps = 0;
    if (g_Stores.pfTraceCounts) {
      g_Stores.pfTraceCounts(&NumPCs, &NumStamps);
    }
    e[SEC_TRACE] = 8 * NumPCs + 16 * NumStamps + 28;
    e[SEC_COUNTERS] = 8 * CORE_GetProgramImageSize() + 20;
  }
  if (!(Flags & DISABLE_SAVE_POWER_TRACE)) {
    e[SEC_POWER] = 8 * (g_Stores.pfPowerNumSamples ? g_Stores.pfPowerNumSamples() : 0) + 30;
  }
  if (!(Flags & DISABLE_SAVE_HSS)) {
    U64 Capacity = 0, Written = 0, SampleSize = 0;
    if (g_Stores.pfHssSizes) {
      g_Stores.pfHssSizes(&Capacity, &Written, &SampleSize);
    }
    // Only whole samples count, and no more than fit the capacity: samples of 12 bytes with 1000
    // written and a capacity of 512 give min(83, 42) = 42 samples, so 504 + 30 = 534. The test for
    // 0 avoids a division by zero.
    e[SEC_HSS] = SampleSize > 0 ? SampleSize * std::min(Written / SampleSize, Capacity / SampleSize) + 30 : 30;
  }
  if (!(Flags & DISABLE_SAVE_CONSOLE)) {
    e[SEC_CONSOLE] = LogLength(g_Host.pfGetConsoleText) + 4ull;
  } else if (!(Flags & DISABLE_SAVE_TERMINAL)) {
    e[SEC_CONSOLE] = 4;  // the empty console section before the terminal's
  }
  if (!(Flags & DISABLE_SAVE_TERMINAL)) {
    e[SEC_TERMINAL] = LogLength(g_Host.pfGetTerminalText) + 4ull;
  }
  // The estimate is left at 0 only when memory and registers are both disabled; with either one
  // enabled the host's item list is asked for.
  if ((Flags & (DISABLE_SAVE_TARGET_MEM | DISABLE_SAVE_TARGET_REGS)) !=
      (DISABLE_SAVE_TARGET_MEM | DISABLE_SAVE_TARGET_REGS)) {
    e[SEC_TARGET] = GetTargetDataSize();
  }
  for (U64 v : g_Progress.aEstimate) {
    g_Progress.Total += v;
  }
}

// ---- Counters -----------------------------------------------------------------

bool HasCounterStore() {
  const SNAPSHOT_STORE_FUNCS& s = g_Stores;
  return s.pfCounterGetSet && s.pfCounterCreateSet && s.pfCounterDeleteSet && s.pfCounterMergeSet &&
         s.pfCounterClear && s.pfCounterGetTotal && s.pfCounterSetTotal && s.pfCounterSaveAll && s.pfCounterLoadAll;
}

// Adds the sets at two registry positions into the temporary set and writes it.
int SaveCounterPair(void* pTemp, int PosA, int PosB, CSTREAM_HANDLE h) {
  U64 Total = 0;
  for (int Pos : {PosA, PosB}) {
    void* pSet = g_Stores.pfCounterGetSet(Pos);
    if (pSet) {
      g_Stores.pfCounterMergeSet(pTemp, pSet);
      Total += g_Stores.pfCounterGetTotal(pSet);
    }
  }
  // The total is summed separately and set after the merges, so the block carries the sum of both
  // sets whatever merging did to the temporary set's own total. A position without a set adds
  // nothing.
  g_Stores.pfCounterSetTotal(pTemp, Total);
  return g_Stores.pfCounterSaveAll(pTemp, h);
}

// The sums of sets 0 and 2 and of sets 1 and 3, as two blocks.
int SaveCounters(CSTREAM_HANDLE h) {
  // Nothing is written without a store, not even a tag, so a reader finds the counter blocks
  // absent.
  if (!HasCounterStore()) {
    return 0;
  }
  void* pTemp = g_Stores.pfCounterCreateSet();
  if (!pTemp) {
    SetError("out of memory");
    return -1;
  }
  int r = SaveCounterPair(pTemp, 0, 2, h);
  if (r >= 0) {
    // The temporary set is used for both blocks; without clearing it, the second would also
    // contain the counts of sets 0 and 2.
    g_Stores.pfCounterClear(pTemp);
    g_Stores.pfCounterSetTotal(pTemp, 0);
    r = SaveCounterPair(pTemp, 1, 3, h);
  }
  // Reached on success and on failure alike, so the temporary set is released in both cases.
  g_Stores.pfCounterDeleteSet(pTemp);
  return r < 0 ? -1 : 0;
}

// Without a counter store a block is read past: total, segments of counters.
int SkipCounterBlock(CSTREAM_HANDLE h) {
  const int Tag = CSTREAM_CheckTag(h, SNAPSHOT_TAG_COUNTERS);
  if (Tag != 0) {
    return Tag;
  }
  U64 Length = 0, Total = 0;
  U32 NumSegments = 0;
  if (ReadU64(h, &Length) != 0 || ReadU64(h, &Total) != 0 || ReadU32(h, &NumSegments) != 0) {
    return -1;
  }
  for (U32 i = 0; i < NumSegments; i++) {
    U64 Count = 0, Addr = 0;
    // Each segment has its own count and address, then 8 bytes per counter; 100 counters take 16 +
    // 800 bytes. The count is checked by division so that Count * 8 cannot wrap.
    if (ReadU64(h, &Count) != 0 || ReadU64(h, &Addr) != 0 || Count > CSTREAM_GetNumBytesLeft(h) / 8 ||
        SkipBytes(h, Count * 8) != 0) {
      return -1;
    }
  }
  return 0;
}

int LoadCounterBlock(int Pos, CSTREAM_HANDLE h) {
  if (!HasCounterStore()) {
    return SkipCounterBlock(h);
  }
  return g_Stores.pfCounterLoadAll(g_Stores.pfCounterGetSet(Pos), h);
}

// ---- Logs ---------------------------------------------------------------------

// An empty log section (IsEmpty) holds the console's place before the terminal's log, so
// that the terminal's text loads back into the terminal: readers give the first log section
// to the console, and an empty one leaves it as it is.
int SaveLog(int Which, CSTREAM_HANDLE h, bool IsEmpty = false) {
  U32 (*pfGet)(U32, char*) = Which == 0 ? g_Host.pfGetConsoleText : g_Host.pfGetTerminalText;
  const U32 n = IsEmpty ? 0 : LogLength(pfGet);
  // One char more than the text, for the terminating zero that the getter may write; only the n
  // characters go into the file.
  std::vector<char> Text(n + 1u, 0);
  if (n > 0) {
    pfGet(n + 1, Text.data());
  }
  if (WriteU64(h, SNAPSHOT_TAG_LOG) != 0 || WriteU32(h, n) != 0 || WriteBytes(h, Text.data(), n) != 0) {
    SetError("failed to save log to session file");
    return -1;
  }
  return 0;
}

int LoadLog(int Which, CSTREAM_HANDLE h) {
  const int Tag = CSTREAM_CheckTag(h, SNAPSHOT_TAG_LOG);
  if (Tag != 0) {
    return Tag;
  }
  U32 n = 0;
  if (ReadU32(h, &n) != 0) {
    return -1;
  }
  // An empty section returns before the setter is called, so the text already shown stays.
  if (n == 0) {
    return 0;
  }
  // The preference is counted in thousands of characters and applies to both logs: a value of 500
  // accepts up to 500000. A longer log fails the whole load instead of being cut.
  const U64 Limit = SYSVAR_GetValue(&SysVarTable[PREF_TERMINAL_DATA_LIMIT]) * 1000;
  if (n > Limit) {
    SetError("the log data stored within the session file exceeds the size limit");
    return -1;
  }
  std::vector<char> Text;
  // Checked before the buffer is sized, so a length larger than the rest of the stream does not
  // lead to an allocation.
  if (n > CSTREAM_GetNumBytesLeft(h)) {
    SetError("failed to read log from session file");
    return -1;
  }
  Text.assign(n + 1u, 0);
  if (ReadBytes(h, Text.data(), n) != 0) {
    SetError("failed to read log from session file");
    return -1;
  }
  void (*pfSet)(U32, const char*) = Which == 0 ? g_Host.pfSetConsoleText : g_Host.pfSetTerminalText;
  if (pfSet) {
    pfSet(n, Text.data());
  }
  return 0;
}

// ---- Target data --------------------------------------------------------------

int FailTargetData(bool IsSave, const char* sReason) {
  char acText[kErrorSize];
  FormatToBuffer(acText, kErrorSize,
                 IsSave ? "failed to store target data to session file %s" : "failed to load target data from session file: %s",
                 sReason);
  SetError(acText);
  return -1;
}

int SaveTargetData(CSTREAM_HANDLE h) {
  const U32 n = g_Host.pfGetItems ? g_Host.pfGetItems(0, nullptr) : 0;
  std::vector<SNAPSHOT_ITEM> aItems(n, SNAPSHOT_ITEM{0, 0, 0});
  const U32 Cnt = n ? std::min(n, g_Host.pfGetItems(n, aItems.data())) : 0;
  // The total covers what follows it: 4 bytes for the count, then for each item 24 bytes of flags,
  // address and size plus its data. Items of 16 and 4 bytes give 4 + 40 + 28 = 72.
  U64 Total = 4;
  for (U32 i = 0; i < Cnt; i++) {
    Total += aItems[i].Size + 24;
  }
  if (WriteU64(h, SNAPSHOT_TAG_TARGET_DATA) != 0) {
    return FailTargetData(true, "failed to write magic byte");
  }
  if (WriteU64(h, Total) != 0) {
    return FailTargetData(true, "failed to write total size");
  }
  if (WriteU32(h, Cnt) != 0) {
    return FailTargetData(true, "failed to write NumItems");
  }
  for (U32 i = 0; i < Cnt; i++) {
    const SNAPSHOT_ITEM& Item = aItems[i];
    // At least 8 bytes: a register read writes a whole 64-bit value.
    const size_t BufSize = static_cast<size_t>(std::max<U64>(Item.Size, 8));
    std::unique_ptr<U8[]> pData(new (std::nothrow) U8[BufSize]());
    // The host fills a status buffer along with the data, but it is not written to the file. Both
    // buffers start zeroed.
    std::unique_ptr<U8[]> pStatus(new (std::nothrow) U8[BufSize]());
    if (!pData) {
      return FailTargetData(true, "failed to allocate data buffer");
    }
    if (!pStatus) {
      return FailTargetData(true, "status buffer is NULL");
    }
    // The host reports its own progress through the callback, so WriteContent adds none for this
    // section. Without a read function the save fails as soon as there is an item.
    if (!g_Host.pfReadItem || g_Host.pfReadItem(&Item, pData.get(), pStatus.get(), SNAPSHOT_AddProgress) < 0) {
      return FailTargetData(true, "failed to read target data item");
    }
    if (WriteU64(h, Item.Flags) != 0) {
      return FailTargetData(true, "failed to write target data item flags");
    }
    if (WriteU64(h, Item.Addr) != 0) {
      return FailTargetData(true, "failed to write target data item address");
    }
    if (WriteU64(h, Item.Size) != 0) {
      return FailTargetData(true, "failed to write target data item size");
    }
    if (WriteBytes(h, pData.get(), Item.Size) != 0) {
      return FailTargetData(true, "failed to write target data");
    }
  }
  return 0;
}

int LoadTargetData(CSTREAM_HANDLE h) {
  const int Tag = CSTREAM_CheckTag(h, SNAPSHOT_TAG_TARGET_DATA);
  if (Tag != 0) {
    // Only -2 is passed on as an absent section, which ReadContent tolerates; every other tag
    // result is turned into a failure.
    return Tag == -2 ? -2 : -1;
  }
  U64 Total = 0;
  U32 Cnt = 0;
  if (ReadU64(h, &Total) != 0) {
    return FailTargetData(false, "failed to read total size");
  }
  if (ReadU32(h, &Cnt) != 0) {
    return FailTargetData(false, "failed to read number of items");
  }
  if (Cnt > SNAPSHOT_MAX_ITEMS) {
    return FailTargetData(false, "invalidate number of items");
  }
  for (U32 i = 0; i < Cnt; i++) {
    SNAPSHOT_ITEM Item{};
    if (ReadU64(h, &Item.Flags) != 0) {
      return FailTargetData(false, "failed to read item flags");
    }
    if (ReadU64(h, &Item.Addr) != 0) {
      return FailTargetData(false, "failed to read item address");
    }
    if (ReadU64(h, &Item.Size) != 0) {
      return FailTargetData(false, "failed to read item size");
    }
    // A size is believed only as far as the stream still holds bytes.
    if (Item.Size == 0 || Item.Size > kMaxItemSize || Item.Size > CSTREAM_GetNumBytesLeft(h)) {
      return FailTargetData(false, "invalid item size");
    }
    std::unique_ptr<U8[]> pData(new (std::nothrow) U8[static_cast<size_t>(std::max<U64>(Item.Size, 8))]());
    if (!pData) {
      return FailTargetData(false, "failed to allocate data buffer");
    }
    if (ReadBytes(h, pData.get(), Item.Size) != 0) {
      return FailTargetData(false, "failed to read data");
    }
    // Items are written to the target as they are read, so when a later item fails, the earlier
    // ones have already been applied. Without a write function the items are read and dropped.
    if (g_Host.pfWriteItem && g_Host.pfWriteItem(&Item, pData.get(), SNAPSHOT_AddProgress) == -1) {
      return FailTargetData(false, "failed to write data to target");
    }
  }
  return 0;
}

// ---- Save and load ------------------------------------------------------------

// The steps of a save after the stream is open; 0 or -1.
int WriteContent(CSTREAM_HANDLE h, U32 Flags) {
  char acHeader[kSaveHeaderSize];
  SNAPSHOT_FormatHeader(kSaveHeaderSize, acHeader);
  // The length excludes the terminating zero, which is not stored; SNAPSHOT_ReadFileInfo adds it
  // again.
  const U32 HeaderLen = static_cast<U32>(strlen(acHeader));
  if (WriteU64(h, SNAPSHOT_MAGIC) != 0 || WriteU32(h, HeaderLen) != 0 || WriteBytes(h, acHeader, HeaderLen) != 0) {
    return -1;
  }
  if (!(Flags & DISABLE_SAVE_TRACE)) {
    // A store without a save function writes no section, which is no error; the reader then finds
    // the tag absent.
    if (g_Stores.pfTraceSave && g_Stores.pfTraceSave(h) < 0) {
      return -1;
    }
    if (SaveCounters(h) < 0) {
      return -1;
    }
    SNAPSHOT_AddProgress(g_Progress.aEstimate[SEC_COUNTERS]);
  }
  if (!(Flags & DISABLE_SAVE_POWER_TRACE) && g_Stores.pfPowerSave && g_Stores.pfPowerSave(h) < 0) {
    return -1;
  }
  if (!(Flags & DISABLE_SAVE_HSS) && g_Stores.pfHssSave && g_Stores.pfHssSave(h) < 0) {
    return -1;
  }
  const bool IsTerminalSaved = !(Flags & DISABLE_SAVE_TERMINAL);
  if (!(Flags & DISABLE_SAVE_CONSOLE) || IsTerminalSaved) {
    if (SaveLog(0, h, (Flags & DISABLE_SAVE_CONSOLE) != 0) < 0) {
      return -1;
    }
    SNAPSHOT_AddProgress(g_Progress.aEstimate[SEC_CONSOLE]);
  }
  if (IsTerminalSaved) {
    if (SaveLog(1, h) < 0) {
      return -1;
    }
    SNAPSHOT_AddProgress(g_Progress.aEstimate[SEC_TERMINAL]);
  }
  // Written whatever the flags are. The item list decides what is in it, and the host learns the
  // flags only from pfOnSaveStart; with no items the section holds just its total and a count of
  // 0.
  if (SaveTargetData(h) < 0) {
    return -1;
  }
  return WriteU64(h, 0);
}

// A section's result: -1 ends the load, anything else (absent) goes on.
bool Failed(int r) { return r == -1; }

int ReadContent(CSTREAM_HANDLE h) {
  if (CSTREAM_CheckTag(h, SNAPSHOT_MAGIC) != 0) {
    return -1;
  }
  // From here on progress is measured against the size of the stream instead of a section
  // estimate.
  g_Progress.Total = CSTREAM_GetNumBytes(h);
  if (g_Progress.Total == 0) {
    SetError("empty session file");
    return -1;
  }
  U32 HeaderLen = 0;
  // The header is there for people and for SNAPSHOT_ReadFileInfo; a load skips it without
  // interpreting it.
  if (ReadU32(h, &HeaderLen) != 0 || HeaderLen > kMaxLoadHeader || SkipBytes(h, HeaderLen) != 0) {
    return -1;
  }
  if (Failed(g_Stores.pfTraceLoad ? g_Stores.pfTraceLoad(h) : SkipTraceSection(h))) {
    return -1;
  }
  // The file holds the sums of sets 0 and 2 and of sets 1 and 3, and they are loaded into
  // positions 2 and 3.
  const int r = LoadCounterBlock(2, h);
  if (Failed(r)) {
    return -1;
  }
  // The second block is looked for only when the first was there, since SaveCounters writes both
  // or none.
  if (r >= 0 && Failed(LoadCounterBlock(3, h))) {
    return -1;
  }
  // The operands run from left to right in the order of the file and stop at the first failure.
  // The first log goes to the console and the second to the terminal, so the two calls must not be
  // swapped.
  if (Failed(g_Stores.pfPowerLoad ? g_Stores.pfPowerLoad(h) : SkipPowerSection(h)) ||
      Failed(g_Stores.pfHssLoad ? g_Stores.pfHssLoad(h) : SkipHssSection(h)) || Failed(LoadLog(0, h)) ||
      Failed(LoadLog(1, h)) || Failed(LoadTargetData(h))) {
    return -1;
  }
  return 0;
}

}  // namespace

// The table is copied, so the caller's structure need not outlive the call; null clears all
// callbacks. Record arrays report their bytes to the same progress counter from then on.
void SNAPSHOT_SetHostCallbacks(const SessionHostCallbacks* pCallbacks, U32 Version) {
  g_Host = pCallbacks ? *pCallbacks : SessionHostCallbacks{};
  g_Version = Version;
  RECARR_SetProgressFunc(SNAPSHOT_AddProgress);
}

void SNAPSHOT_SetStoreFuncs(const SNAPSHOT_STORE_FUNCS& Funcs) { g_Stores = Funcs; }

// Refers to the live table, so a later SNAPSHOT_SetStoreFuncs shows through a reference kept by
// the caller.
const SNAPSHOT_STORE_FUNCS& SNAPSHOT_GetStoreFuncs() { return g_Stores; }

int SNAPSHOT_Save(const char* sPath, U32 DisableFlags) {
  g_sFilePath = sPath ? sPath : "";
  ClearError();
  CSTREAM_LastError = 0;  // a code left by an earlier stream would name the wrong cause
  CSTREAM_HANDLE h = CSTREAM_Open(sPath, CSTREAM_FLAGS_WRITE_NEW);
  // Called even when the stream could not be opened, so that each start is followed by a done
  // call. It must precede EstimateSizes, which already asks the host for its items.
  if (g_Host.pfOnSaveStart) {
    g_Host.pfOnSaveStart(DisableFlags);
  }
  int r = -1;
  if (!h) {
    SetError("could not open session file");
  } else {
    EstimateSizes(DisableFlags);
    r = WriteContent(h, DisableFlags);
    // The save counts as done only when closing succeeds too. After a failed close the handle is
    // gone and must not be discarded as well, hence the else.
    if (r == 0 && CSTREAM_Close(h) != 0) {
      r = -1;  // closing freed the slot and kept the old file
    } else if (r != 0) {
      CSTREAM_Discard(h);  // the file that was there stays as it was
    }
  }
  if (r != 0) {
    SetError("failed to save debug snapshot");
    AppendStreamError();
    if (g_Host.pfOnSaveDone) {
      g_Host.pfOnSaveDone(-1);
    }
    return -1;
  }
  if (g_Host.pfOnSaveDone) {
    g_Host.pfOnSaveDone(0);
  }
  // Sent only on success and after the done callback. It closes the gap that estimates and skipped
  // steps of up to one percent leave.
  SetProgress(100);
  return 0;
}

int SNAPSHOT_Load(const char* sPath) {
  g_sFilePath = sPath ? sPath : "";
  // Clears the figures of an earlier run, so nothing is reported until ReadContent has set the
  // total.
  g_Progress = PROGRESS();
  ClearError();
  CSTREAM_LastError = 0;
  if (g_Host.pfOnLoadStart) {
    g_Host.pfOnLoadStart(0);
  }
  CSTREAM_HANDLE h = CSTREAM_Open(sPath, CSTREAM_FLAGS_READ);
  int r = -1;
  if (!h) {
    SetError("failed to open session file");
  } else {
    r = ReadContent(h);
    CSTREAM_Close(h);
  }
  if (r != 0) {
    SetError("failed to load debug snapshot");
    AppendStreamError();
    if (g_Host.pfOnLoadDone) {
      g_Host.pfOnLoadDone(-1);
    }
    return -1;
  }
  if (g_Host.pfOnLoadDone) {
    g_Host.pfOnLoadDone(0);
  }
  SetProgress(100);
  return 0;
}

// Fills acOut, which must hold SNAPSHOT_INFO_SIZE bytes, with the header stored in the file plus a
// line for the file size. It loads no section and leaves the path and progress of the last save or
// load alone.
int SNAPSHOT_ReadFileInfo(const char* sPath, char* acOut) {
  ClearError();
  if (!acOut) {
    return -1;
  }
  CSTREAM_HANDLE h = CSTREAM_Open(sPath, CSTREAM_FLAGS_READ);
  struct stat St;
  const U64 FileSize = sPath && stat(sPath, &St) == 0 ? static_cast<U64>(St.st_size) : 0;
  bool Ok = false;
  if (!h) {
    SetError("failed to open session file");
  } else if (FileSize == 0) {
    SetError("empty session file");
  } else {
    U32 Len = 0;
    // The length must be strictly below the buffer size, which leaves room for the zero added
    // behind the text.
    if (CSTREAM_CheckTag(h, SNAPSHOT_MAGIC) == 0 && ReadU32(h, &Len) == 0 && Len < SNAPSHOT_INFO_SIZE &&
        ReadBytes(h, acOut, Len) == 0) {
      acOut[Len] = 0;
      char acSize[64];
      FormatToBuffer(acSize, sizeof(acSize), "\nFile size:     \t %u KB",
                     static_cast<U32>(std::max<U64>(FileSize / 1000, 1)));
      const size_t Used = strlen(acOut);
      UTIL_CopyString(acOut + Used, acSize, static_cast<int>(SNAPSHOT_INFO_SIZE - Used));
      Ok = true;
    } else {
      SetError("failed to load debug snapshot");
    }
  }
  if (h) {
    CSTREAM_Close(h);
  }
  if (!Ok) {
    // On failure the buffer gets a header made from the current session, so it holds a terminated
    // text even though the result is -1.
    SNAPSHOT_FormatHeader(SNAPSHOT_INFO_SIZE, acOut);
    return -1;
  }
  return 0;
}

// The pointer refers to the stored string and may become invalid with the next save or load.
const char* SNAPSHOT_GetFilePath() { return g_sFilePath.c_str(); }

// Copies the error into the message buffer, where SNAPSHOT_GetMessageBuffer finds it; the text
// there stays the same until the next call. The result is 0 whether or not there was an error.
int SNAPSHOT_GetLastError() {
  UTIL_CopyString(g_acMessage, g_acError, kMessageSize);
  return 0;
}

const char* SNAPSHOT_GetMessageBuffer() { return g_acMessage; }

// Replaces the current text, unlike SetError. Set by a callback during a save or load, it is kept
// as the reason, because later SetError calls find the buffer filled.
void SNAPSHOT_SetLastError(const char* sText) {
  if (sText) {
    UTIL_CopyString(g_acError, sText, kErrorSize);
  }
}

int SNAPSHOT_AddProgress(U64 NumBytes) {
  if (g_Progress.Total == 0) {
    return 0;
  }
  g_Progress.Percent += static_cast<double>(NumBytes) * 100.0 / static_cast<double>(g_Progress.Total);
  // Reports only when the sum is more than one percent above the last reported number. With a
  // total of 1000 and pieces of 5 bytes, 0.5 and 1.0 stay silent, 1.5 reports 1, 2.0 stays silent
  // and 2.5 reports 2.
  if (g_Progress.Percent - 1 > g_Progress.LastPercent) {
    g_Progress.LastPercent = static_cast<U32>(g_Progress.Percent);
    SetProgress(g_Progress.LastPercent);
  }
  return 0;
}

int SNAPSHOT_FormatHeader(int Size, char* acOut) {
  if (!acOut || Size <= 0) {
    return 0;
  }
  char aac[9][SNAPSHOT_FIELD_SIZE];
  FormatProducer(aac[0]);
  FormatCreated(aac[1]);
  FillField(g_Host.pfGetDeviceName, aac[2]);
  FillField(g_Host.pfGetCPUName, aac[3]);
  FillField(g_Host.pfGetProbeName, aac[4]);
  FillField(g_Host.pfGetProgramFileName, aac[5]);
  FillField(g_Host.pfGetProjectFileName, aac[6]);
  FillField(g_Host.pfGetByteOrderText, aac[7]);
  // During a save this is the estimate made beforehand, not the final file size, because the
  // header is written first. Totals below 1000 show as 1 KB.
  FormatToBuffer(aac[8], SNAPSHOT_FIELD_SIZE, "%llu KB",
                 static_cast<unsigned long long>(std::max<U64>(g_Progress.Total / 1000, 1)));
  FormatToBuffer(acOut, Size,
                 "Producer:      \t %s\nCreated:       \t %s\nTarget device: \t %s\nCPU model:     \t %s\n"
                 "Emulator model:\t %s\nProgram file:  \t %s\nProject file:  \t %s\nByte order:    \t %s\n"
                 "Data size:     \t %s",
                 aac[0], aac[1], aac[2], aac[3], aac[4], aac[5], aac[6], aac[7], aac[8]);
  return 0;
}

// Counts since the last reset, which a load does at its start and a save does once its stream is
// open.
U32 SNAPSHOT_GetNumProgressCalls() { return g_Progress.NumCalls; }
