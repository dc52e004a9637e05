// Target memory and register access on the device thread: validation, the
// simple, item-wise and chunk-wise transfers, the halting bracket, register
// and system-register access through the core support plug-in, and the jobs
// that carry them.

#include "target/DeviceMemAccess.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/SysVars.h"
#include "platform/probe/ProbeApi.h"
#include "target/CoreLayer.h"
#include "target/CorePluginHost.h"
#include "target/Device.h"
#include "target/DeviceEvents.h"
#include "target/ProbeLock.h"

namespace {

constexpr U32 PROGRESS_THRESHOLD = 4000;

// Null and empty both mean no zone, so the transfers need to test just one pointer.
const char* _Zone(const char* sZone) { return (sZone && *sZone) ? sZone : nullptr; }

// The address of a validation message: two digits per address byte, minimal
// digits when the address size is not known.
void _FormatAddr(U64 Addr, U32 AddrSize, char* acOut, size_t Size) {
  if (AddrSize == 0) {
    snprintf(acOut, Size, "%llX", static_cast<unsigned long long>(Addr));
  } else {
    // With 4 address bytes, 0x20 prints as 00000020.
    snprintf(acOut, Size, "%0*llX", static_cast<int>(AddrSize * 2), static_cast<unsigned long long>(Addr));
  }
}

// The highest address of a target with this address size.
U64 _MaxAddr(U32 AddrSize) {
  switch (AddrSize) {
    case 1: return 0xFFull;
    case 2: return 0xFFFFull;
    case 4: return 0xFFFFFFFFull;
    default: return ~0ull;
  }
}

// Marks bytes 0 for read and 1 for not read, taking the bytes read to be the leading ones.
// NumBytes 8 with NumRead 5 gives five zeros and three ones; a negative NumRead marks all 8 as not
// read.
void _SetStatus(U8* paStatus, U32 NumBytes, int NumRead) {
  if (!paStatus) {
    return;
  }
  const U32 Done = NumRead > 0 ? std::min<U32>(static_cast<U32>(NumRead), NumBytes) : 0;
  memset(paStatus, 0, Done);
  memset(paStatus + Done, 1, NumBytes - Done);
}

// The chunk loop of a chunk-wise access: splits NumBytes into chunks of
// ChunkSize (all of it in one when 0 or larger), runs Transfer(Off, Len, IsWhole)
// on each, retries what a chunk left over with Retry(Off, Len) under
// MAF_ITEM_RETRY and shows the progress with sMsg above the threshold.
// The bytes done; ending the progress is the caller's.
template <typename FTransfer, typename FRetry>
int _ChunkLoop(U32 NumBytes, U32 ChunkSize, U32 Flags, const char* sMsg, FTransfer Transfer, FRetry Retry) {
  // This also keeps the divisor below from being 0, provided NumBytes is not 0. ReadMem and
  // WriteMem come here only with bytes left to transfer.
  if (ChunkSize == 0 || ChunkSize > NumBytes) {
    ChunkSize = NumBytes;
  }
  // Rounds up for a shorter last chunk: 10000 bytes in chunks of 4096 give 2 + 1 = 3 chunks, the
  // last with 10000 - 8192 = 1808 bytes.
  const U32 NumChunks = NumBytes / ChunkSize + (NumBytes % ChunkSize ? 1 : 0);
  const bool ShowProgress = NumBytes > PROGRESS_THRESHOLD;
  if (ShowProgress) {
    DEVEVT_PostProgressMsg(sMsg);
    if (NumChunks > 1) {
      // The end value is NumChunks - 1 because the loop reports the chunk index, which starts at
      // 0.
      DEVEVT_GetPostFunc(DEVEVT_START_PROGRESS)(0, NumChunks - 1);
    }
  }
  int Sum = 0;
  for (U32 i = 0; i < NumChunks; ++i) {
    const U32 Off = i * ChunkSize;
    const U32 Len = std::min(ChunkSize, NumBytes - Off);
    // A refused transfer returns -1; counted as 0, it neither lowers the sum nor moves the start
    // of the retry.
    int n = std::max(Transfer(Off, Len, NumChunks == 1 && Len == NumBytes), 0);
    // Just the tail of the chunk is repeated: with 100 of 256 bytes done, Retry gets the 156 bytes
    // from Off + 100.
    if ((Flags & MAF_ITEM_RETRY) && n < static_cast<int>(Len)) {
      const U32 First = static_cast<U32>(n);
      n += Retry(Off + First, Len - First);
    }
    Sum += n;
    if (ShowProgress && NumChunks > 1) {
      DEVEVT_GetPostFunc(DEVEVT_PROGRESS_VALUE)(i, 0);
    }
  }
  return Sum;
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers of other threads

int DEVICE_ReadMem(CDevice* pDevice, U64 Addr, const char* sZone, U32 NumBytes, U32 ChunkSize, I8 AW, U32 Flags,
                   U8* paData, U8* paStatus) {
  if (!pDevice) {
    return -1;
  }
  return pDevice->ReadMemSync(Addr, sZone, NumBytes, AW, Flags, paData, paStatus, ChunkSize);
}

// The status bytes are swapped along with the data, so each status stays at the position of its
// data byte. Nothing changes unless the data endian is 1.
void DEVICE_ByteSwapItem(U32 Size, U8* paData, U8* paStatus) {
  if (CDevice::GetInstance()->GetDataEndian() != 1) {
    return;
  }
  CORE_SwapBytes(Size, paData, paData);
  CORE_SwapBytes(Size, paStatus, paStatus);
}

// The two values differ in bit 0x08, which is set when the capability is anything but 1.
U32 DEVICE_GetDefaultMemAccessFlags() {
  return CDevice::GetInstance()->GetCapability(DEVICE_CAP_BMA) == 1 ? 0x13 : 0x1B;
}

// A retry adds bit 0x04 to the base value: 0x10 becomes 0x14 and 0x18 becomes 0x1C.
U32 DEVICE_GetMemAccessFlags(bool IsRetry) {
  const bool IsNative = CDevice::GetInstance()->GetCapability(DEVICE_CAP_BMA) == 1;
  if (IsNative) {
    return IsRetry ? 0x14 : 0x10;
  }
  return IsRetry ? 0x1C : 0x18;
}

// Only -1 is replaced, by the current value of the access width variable; other widths pass
// unchanged.
I8 DEVICE_ResolveAccessWidth(I8 AW) {
  return AW == -1 ? static_cast<I8>(SYSVAR_GetValue(&SysVarTable[VAR_ACCESS_WIDTH])) : AW;
}

int CDevice::ReadMemSync(U64 Addr, const char* sZone, U32 NumBytes, I8 AW, U32 Flags, U8* paData, U8* paStatus,
                         U32 ChunkSize) {
  if (!paData || NumBytes == 0) {
    return -1;
  }
  // A status array of the call's own when the caller gives none: several
  // threads read at once, so none is shared.
  std::vector<U8> aOwnStatus;
  if (!paStatus) {
    aOwnStatus.resize(NumBytes);
    paStatus = aOwnStatus.data();
  }
  // The read is finished when ReadMem returns, so the local status array lives long enough. A
  // refused access yields 0 here, while -1 stands for a missing buffer or a size of 0.
  return ReadMem(Addr, NumBytes, ChunkSize, AW, Flags, sZone, paData, paStatus);
}

// ---------------------------------------------------------------------------
// Memory

U32 CDevice::GetAddrSize() const { return CORE_GetStaticInfo().AddrSize; }

// The tests run in order and the first that fails supplies the logged reason; an empty acWhy at
// the end means the access may go ahead. The simple transfers call this again for each piece, so a
// target that starts running midway is noticed there, unless the flags carry MAF_HALT.
int CDevice::ValidateMemoryAccessParams(bool IsRead, U64 Addr, U32 NumBytes, I8 AW, U32 Flags, const U8* paData,
                                        const U8* paStatus) {
  (void)AW;
  char acWhy[256] = {};
  const U32 AddrSize = GetAddrSize();
  if (!m_IsConnected.load()) {
    snprintf(acWhy, sizeof(acWhy), "not connected to target");
  } else if (!paData) {
    snprintf(acWhy, sizeof(acWhy), "invalid data buffer");
  } else if (IsRead && !paStatus) {
    snprintf(acWhy, sizeof(acWhy), "invalid status buffer");
  } else if (NumBytes == 0) {
    snprintf(acWhy, sizeof(acWhy), "byte count is 0");
  } else if (Addr == ~0ull || NumBytes - 1 > _MaxAddr(AddrSize) - std::min(Addr, _MaxAddr(AddrSize)) ||
             Addr > _MaxAddr(AddrSize)) {
    // Reached when the last byte would lie above the highest address. With 4 address bytes, 16
    // bytes at 0xFFFFFFF0 pass, since 15 > 15 is false, and 17 bytes fail. The test subtracts from
    // the maximum because Addr + NumBytes could wrap around.
    char acAddr[32];
    _FormatAddr(Addr, AddrSize, acAddr, sizeof(acAddr));
    snprintf(acWhy, sizeof(acWhy), "attempting to access %u bytes at invalid address %s", NumBytes, acAddr);
  } else if (!(Flags & MAF_PRE_SESSION) && !m_IsSessionStarted.load()) {
    snprintf(acWhy, sizeof(acWhy), "cannot access memory during debug session startup");
  } else if (!(Flags & MAF_HALT) && !IsMemoryAccessible()) {
    // With MAF_HALT the access halts the target first.
    snprintf(acWhy, sizeof(acWhy), "cannot access memory while target is running");
  }
  if (acWhy[0]) {
    LogWarnMsg("%s: %s", IsRead ? "ReadMem" : "WriteMem", acWhy);
    return -1;
  }
  return 0;
}

// One sized or block transfer of a read; the number of bytes read.
int CDevice::ReadMemTransfer(U64 Addr, U32 NumBytes, I8 AW, const char* sZone, U8* paData) {
  // Address sizes above 4 bytes need the calls with 64-bit addresses; the others get the low 32
  // bits.
  const bool Is64 = GetAddrSize() > 4;
  const U32 Addr32 = static_cast<U32>(Addr);
  // Sized calls need natural alignment: 4 bytes at 0x1002 leave a remainder of 2 and go through
  // the block call.
  const bool IsAligned = NumBytes != 0 && Addr % NumBytes == 0;
  const char* z = _Zone(sZone);
  // Starts as failed, so a call that leaves it untouched does not count as a read.
  U8 Status = 1;
  int r = -1;
  // ReadMem already holds this lock when it gets here, so CProbeLock has to nest on one thread.
  CProbeLock Probe;
  if (NumBytes == 1) {
    if (z) {
      // A zoned byte uses the block call, which reports a count and no status.
      r = VEZOVUZE_ReadMemZonedEx(Addr, 1, paData, static_cast<U32>(std::max<I8>(AW, 0)), z);
      return r == 1 ? 1 : 0;
    }
    r = Is64 ? VEZOVUZE_ReadMemU8_64(Addr, 1, paData, &Status) : VEZOVUZE_ReadMemU8(Addr32, 1, paData, &Status);
    return (r == 1 && Status == 0) ? 1 : 0;
  }
  // Eight bytes with a zone fall through to the zoned block call below.
  if (IsAligned && (NumBytes == 2 || NumBytes == 4 || (NumBytes == 8 && !z))) {
    U64 v = 0;
    if (NumBytes == 2) {
      U16 h = 0;
      r = z ? VEZOVUZE_ReadMemZonedU16(Addr, 1, &h, &Status, z)
            : (Is64 ? VEZOVUZE_ReadMemU16_64(Addr, 1, &h, &Status) : VEZOVUZE_ReadMemU16(Addr32, 1, &h, &Status));
      v = h;
    } else if (NumBytes == 4) {
      U32 w = 0;
      r = z ? VEZOVUZE_ReadMemZonedU32(Addr, 1, &w, &Status, z)
            : (Is64 ? VEZOVUZE_ReadMemU32_64(Addr, 1, &w, &Status) : VEZOVUZE_ReadMemU32(Addr32, 1, &w, &Status));
      v = w;
    } else {
      r = Is64 ? VEZOVUZE_ReadMemU64_64(Addr, 1, &v, &Status) : VEZOVUZE_ReadMemU64(Addr32, 1, &v, &Status);
    }
    if (r != 1 || Status != 0) {
      return 0;
    }
    memcpy(paData, &v, NumBytes);  // the host is little-endian
    // The value 0x12345678 lies in paData as 78 56 34 12 after the copy; with data endian 1 the
    // swap turns it into 12 34 56 78.
    if (m_DataEndian == 1) {
      CORE_SwapBytes(NumBytes, paData, paData);
    }
    return static_cast<int>(NumBytes);
  }
  // A negative width means no fixed width and is passed as 0; cast directly, -1 would become
  // 4294967295.
  const U32 Width = static_cast<U32>(std::max<I8>(AW, 0));
  if (z) {
    r = VEZOVUZE_ReadMemZonedEx(Addr, NumBytes, paData, Width, z);
  } else {
    r = Is64 ? VEZOVUZE_ReadMemEx_64(Addr, NumBytes, paData, Width) : VEZOVUZE_ReadMemEx(Addr32, NumBytes, paData, Width);
  }
  // Errors become 0 bytes, and the cap keeps callers from moving their offsets past the requested
  // range.
  return r < 0 ? 0 : std::min(r, static_cast<int>(NumBytes));
}

int CDevice::ReadMemSimple(U64 Addr, U32 NumBytes, I8 AW, U32 Flags, const char* sZone, U8* paData, U8* paStatus) {
  if (!paData || !paStatus) {
    return 0;
  }
  // A refused access leaves both arrays as they were; ReadMem has marked the status bytes as not
  // read beforehand.
  if (ValidateMemoryAccessParams(true, Addr, NumBytes, AW, Flags, paData, paStatus) < 0) {
    return -1;
  }
  // Bytes that the transfer does not deliver thus read as 0, with status 1 telling them from real
  // zeros.
  memset(paData, 0, NumBytes);
  const int n = ReadMemTransfer(Addr, NumBytes, AW, sZone, paData);
  _SetStatus(paStatus, NumBytes, n);
  return n;
}

// Goes on after a failed item, so one unreadable item does not cost those behind it. The sum is
// then a count and not the length of a leading run; paStatus tells which bytes are good. With AW
// 4, 10 bytes are read as items of 4, 4 and 2.
int CDevice::ReadMemItemWise(U64 Addr, U32 NumBytes, I8 AW, U32 Flags, const char* sZone, U8* pData, U8* paStatus) {
  const U32 Item = AW > 0 ? static_cast<U32>(AW) : 1;
  int Sum = 0;
  for (U32 Off = 0; Off < NumBytes; Off += Item) {
    const U32 Len = std::min(Item, NumBytes - Off);
    const int n = ReadMemSimple(Addr + Off, Len, AW, Flags, sZone, pData + Off, paStatus + Off);
    if (n > 0) {
      Sum += n;
    }
  }
  return Sum;
}

int CDevice::ReadMemChunkWise(U64 Addr, U32 NumBytes, U32 ChunkSize, I8 AW, U32 Flags, const char* sZone, U8* pData,
                              U8* paStatus) {
  // A single chunk of the whole range was the transfer that just failed: it goes item-wise at once.
  const int Sum = _ChunkLoop(
      NumBytes, ChunkSize, Flags, "Reading Memory...",
      [&](U32 Off, U32 Len, bool IsWhole) {
        // Returning 0 hands the whole range to the item-wise retry. Without MAF_ITEM_RETRY it
        // stays unread, with the status bytes still at 1.
        return IsWhole ? 0 : ReadMemSimple(Addr + Off, Len, AW, Flags, sZone, pData + Off, paStatus + Off);
      },
      [&](U32 Off, U32 Len) { return ReadMemItemWise(Addr + Off, Len, AW, Flags, sZone, pData + Off, paStatus + Off); });
  if (IsTargetHalted()) {
    DEVEVT_GetPostFunc(DEVEVT_END_PROGRESS)(0, 0);
  }
  return Sum;
}

// With MAF_HALT on a running target: halts it (when connected); true when it did.
bool CDevice::_HaltForAccess(U32 Flags) {
  // A negative halt state is an error and counts like a halted core: nothing is halted, so nothing
  // is resumed later. The callers hold the probe lock, which keeps the test and the halt together.
  if (!(Flags & MAF_HALT) || VEZOVUZE_IsHalted() != 0 || !VEZOVUZE_IsConnected()) {
    return false;
  }
  VEZOVUZE_Halt();
  return true;
}

// The flags of the inner calls of an access: MAF_HALT stays only as the mark that the
// core stands halted for it, halted by the access or found halted by the probe (at a
// breakpoint or a semihosting request whose halt is not published).
U32 CDevice::_InnerAccessFlags(U32 Flags, bool DidHalt) {
  // If MAF_HALT was asked for but the core is not halted, the flag is dropped, and the inner
  // validation then refuses the access unless memory is accessible anyway.
  const bool IsHalted = DidHalt || ((Flags & MAF_HALT) && VEZOVUZE_IsHalted() > 0);
  return (Flags & ~static_cast<U32>(MAF_HALT)) | (IsHalted ? static_cast<U32>(MAF_HALT) : 0u);
}

// Resumes a target that an access halted; not when the core stands on a breakpoint: it
// reached it before the halt took effect (a GDB server reports the two as one stop), and
// a resume would step over the breakpoint unseen. The halt detection then takes the stop
// as the breakpoint's.
void CDevice::_ResumeAfterAccess(bool DidHalt) {
  // Only a halt made by the access itself is undone; a core that was found halted stays so.
  if (!DidHalt || !VEZOVUZE_IsConnected()) {
    return;
  }
  const U32 PCIdx = GetPCRegIndex();
  U64 PC = 0;
  U8 Status = 1;
  // If the PC cannot be read, the breakpoint test is skipped and the target resumes.
  if (ReadRegsProbe(1, &PCIdx, &PC, &Status) == 0 && Status == 0 && VEZOVUZE_FindBP(static_cast<U32>(PC)) > 0) {
    return;
  }
  VEZOVUZE_GoEx(0, 1);
}

int CDevice::ReadMem(U64 Addr, U32 NumBytes, U32 ChunkSize, I8 AW, U32 Flags, const char* sZone, U8* paData,
                     U8* paStatus) {
  if (!paData || !paStatus) {
    return 0;
  }
  // Done ahead of the validation, so a refused read also reports its bytes as not read.
  memset(paStatus, 1, NumBytes);
  if (ValidateMemoryAccessParams(true, Addr, NumBytes, AW, Flags, paData, paStatus) < 0) {
    return 0;
  }
  CProbeLock Probe;  // halt, read and resume as one sequence
  const bool DidHalt = _HaltForAccess(Flags);
  const U32 InnerFlags = _InnerAccessFlags(Flags, DidHalt);
  // The whole range is tried in one transfer first. Only what is missing goes chunk-wise, and only
  // if ChunkSize is not 0: with 600 of 1000 bytes done and chunks of 256, the rest starts at Addr
  // + 600 and is read as 256 + 144 bytes.
  int n = std::max(ReadMemSimple(Addr, NumBytes, AW, InnerFlags, sZone, paData, paStatus), 0);
  if (n < static_cast<int>(NumBytes) && ChunkSize != 0) {
    const U32 First = static_cast<U32>(n);
    n += ReadMemChunkWise(Addr + First, NumBytes - First, ChunkSize, AW, InnerFlags, sZone, paData + First,
                          paStatus + First);
  }
  // There must be no return between the halt and this line, or the target would stay halted.
  _ResumeAfterAccess(DidHalt);
  return n;
}

// One sized or block transfer of a write; the number of bytes written.
int CDevice::WriteMemTransfer(U64 Addr, U32 NumBytes, I8 AW, const char* sZone, const U8* paData) {
  const bool Is64 = GetAddrSize() > 4;
  const U32 Addr32 = static_cast<U32>(Addr);
  const bool IsAligned = NumBytes != 0 && Addr % NumBytes == 0;
  const char* z = _Zone(sZone);
  CProbeLock Probe;
  if (NumBytes == 1 && !z) {
    const int r = Is64 ? VEZOVUZE_WriteU8_64(Addr, paData[0]) : VEZOVUZE_WriteU8(Addr32, paData[0]);
    return r == 0 ? 1 : 0;
  }
  if (IsAligned && (NumBytes == 2 || NumBytes == 4 || (NumBytes == 8 && !z))) {
    // The swap works in place and paData is const, so it is done on a copy.
    U8 ac[8];
    memcpy(ac, paData, NumBytes);
    if (m_DataEndian == 1) {
      CORE_SwapBytes(NumBytes, ac, ac);
    }
    // Zeroed because fewer than 8 bytes may be copied in; the upper bytes must not hold garbage.
    U64 v = 0;
    memcpy(&v, ac, NumBytes);  // the host is little-endian
    int r = -1;
    if (NumBytes == 2) {
      const U16 h = static_cast<U16>(v);
      r = z ? VEZOVUZE_WriteZonedU16(Addr, h, z) : (Is64 ? VEZOVUZE_WriteU16_64(Addr, h) : VEZOVUZE_WriteU16(Addr32, h));
    } else if (NumBytes == 4) {
      const U32 w = static_cast<U32>(v);
      r = z ? VEZOVUZE_WriteZonedU32(Addr, w, z) : (Is64 ? VEZOVUZE_WriteU32_64(Addr, w) : VEZOVUZE_WriteU32(Addr32, w));
    } else {
      r = Is64 ? VEZOVUZE_WriteU64_64(Addr, v) : VEZOVUZE_WriteU64(Addr32, v);
    }
    // The sized write calls return 0 for success, unlike the block calls below, which return a
    // byte count.
    return r == 0 ? static_cast<int>(NumBytes) : 0;
  }
  const U32 Width = static_cast<U32>(std::max<I8>(AW, 0));
  int r;
  if (z) {
    r = VEZOVUZE_WriteMemZonedEx(Addr, NumBytes, paData, Width, z);
  } else {
    r = Is64 ? VEZOVUZE_WriteMemEx_64(Addr, NumBytes, paData, Width) : VEZOVUZE_WriteMemEx(Addr32, NumBytes, paData, Width);
  }
  return r < 0 ? 0 : std::min(r, static_cast<int>(NumBytes));
}

// Validates with both flags set, which skips the session and the running tests. WriteMem has made
// these with the caller's flags before it gets here, so what remains are the connection, buffer,
// size and address tests.
int CDevice::WriteMemSimple(U64 Addr, U32 NumBytes, I8 AW, const char* sZone, const U8* paData) {
  if (ValidateMemoryAccessParams(false, Addr, NumBytes, AW, MAF_PRE_SESSION | MAF_HALT, paData, nullptr) < 0) {
    return -1;
  }
  return WriteMemTransfer(Addr, NumBytes, AW, sZone, paData);
}

// As with the item-wise read, a failed item is left out of the sum and the next ones are still
// tried.
int CDevice::WriteMemItemWise(U64 Addr, U32 NumBytes, I8 AW, const char* sZone, const U8* paData) {
  const U32 Item = AW > 0 ? static_cast<U32>(AW) : 1;
  int Sum = 0;
  for (U32 Off = 0; Off < NumBytes; Off += Item) {
    const int n = WriteMemSimple(Addr + Off, std::min(Item, NumBytes - Off), AW, sZone, paData + Off);
    if (n > 0) {
      Sum += n;
    }
  }
  return Sum;
}

int CDevice::WriteMemChunkWise(U64 Addr, U32 NumBytes, U32 ChunkSize, I8 AW, U32 Flags, const char* sZone,
                               const U8* paData) {
  // Unlike the read, a single chunk that covers the whole range is written once more as a block
  // before the items are tried.
  const int Sum = _ChunkLoop(
      NumBytes, ChunkSize, Flags, "Writing Memory...",
      [&](U32 Off, U32 Len, bool) { return WriteMemSimple(Addr + Off, Len, AW, sZone, paData + Off); },
      [&](U32 Off, U32 Len) { return WriteMemItemWise(Addr + Off, Len, AW, sZone, paData + Off); });
  DEVEVT_GetPostFunc(DEVEVT_END_PROGRESS)(0, 0);
  return Sum;
}

int CDevice::WriteMem(U64 Addr, U32 NumBytes, U32 ChunkSize, I8 AW, U32 Flags, const char* sZone,
                      const U8* paData) {
  // Validated before the halt, so a refused write does not disturb a running target.
  if (ValidateMemoryAccessParams(false, Addr, NumBytes, AW, Flags, paData, nullptr) < 0) {
    return -1;
  }
  CProbeLock Probe;
  const bool DidHalt = _HaltForAccess(Flags);
  const bool IsFlashDL = (Flags & MAF_FLASH_DL) != 0;
  // True only if the download was begun by this call; EndDownload below is then called by the same
  // level that began it.
  const bool DidBegin = IsFlashDL && BeginDownload() == 0;
  int n = std::max(WriteMemSimple(Addr, NumBytes, AW, sZone, paData), 0);
  if (n < static_cast<int>(NumBytes) && ChunkSize != 0) {
    const U32 First = static_cast<U32>(n);
    n += WriteMemChunkWise(Addr + First, NumBytes - First, ChunkSize, AW, Flags, sZone, paData + First);
  }
  if (IsFlashDL && n < static_cast<int>(NumBytes)) {
    // Set ahead of EndDownload, so the short write is on record by the time the download ends.
    m_IsDownloadWriteShort = true;
  }
  if (DidBegin) {
    EndDownload(false);
  }
  // Comes after EndDownload, so a target halted for the access is still halted while the download
  // ends.
  _ResumeAfterAccess(DidHalt);
  return n;
}

// Writes several ranges, each a pair of start and exclusive end, from data packed without gaps.
// With 0x1000 to 0x1010 and 0x2000 to 0x2008, the second range takes its 8 bytes from offset 16,
// and NumBytes must be at least 24.
int CDevice::WriteMemMultiple(U32 Cnt, const U64* paAddrRanges, U32 NumBytes, const U8* paData, U32 ChunkSize, I8 AW,
                              U32 Flags, const char* sZone) {
  if (Cnt == 0 || !paAddrRanges || !paData) {
    return -1;
  }
  CProbeLock Probe;
  const bool DidHalt = _HaltForAccess(Flags);
  const bool DidBegin = (Flags & MAF_FLASH_DL) && BeginDownload() == 0;
  // Without MAF_FLASH_DL the inner writes begin no download of their own, so one download spans
  // the ranges. MAF_HALT stays only if the core is halted; the inner writes then find it halted
  // and do not resume it between ranges.
  const U32 InnerFlags = _InnerAccessFlags(Flags & ~static_cast<U32>(MAF_FLASH_DL), DidHalt);
  U64 Offset = 0;
  int Sum = 0;
  for (U32 i = 0; i < Cnt; ++i) {
    const U64 Start = paAddrRanges[2 * i];
    const U64 End = paAddrRanges[2 * i + 1];
    // A range whose end is not above its start has length 0 and is skipped; a plain subtraction
    // would wrap to a huge length.
    const U64 Len = End > Start ? End - Start : 0;
    // Keeps the reads inside paData: the first range that needs more than what is left ends the
    // loop.
    if (Offset + Len > NumBytes) {
      break;
    }
    if (Len) {
      const int n = std::max(WriteMem(Start, static_cast<U32>(Len), ChunkSize, AW, InnerFlags, sZone, paData + Offset), 0);
      // The inner write no longer knows that it belongs to a download, so its shortfall is
      // recorded here.
      if ((Flags & MAF_FLASH_DL) && n < static_cast<int>(Len)) {
        m_IsDownloadWriteShort = true;
      }
      Sum += n;
    }
    Offset += Len;
  }
  if (DidBegin) {
    EndDownload(false);
  }
  _ResumeAfterAccess(DidHalt);
  return Sum;
}

// ---------------------------------------------------------------------------
// Registers

int CDevice::ReadRegs(U32 Cnt, const U32* paIdx, U64* paOutRegVals, U8* pOutRegStatus) {
  if (Cnt == 0 || !paIdx || !paOutRegVals) {
    return -1;
  }
  if (!m_IsConnected.load()) {
    LogDebugMsg("ReadRegs: not connected");
    return -1;
  }
  for (U32 i = 0; i < Cnt; ++i) {
    // One invalid index refuses the whole request before the outputs are touched.
    if (paIdx[i] == ~0u) {
      LogWarnMsg("ReadRegs: Invalid register index");
      return -1;
    }
  }
  // Asks the probe itself, where ReadReg relies on IsTargetHalted. The scope releases the lock
  // before the state is logged.
  int State;
  {
    CProbeLock Probe;
    State = VEZOVUZE_IsHalted();
  }
  if (State < 0) {
    LogWarnMsg("ReadRegs: invalid halt status");
    return -1;
  }
  if (State == 0) {
    LogDebugMsg("ReadRegs: not halted");
    return -1;
  }
  if (pOutRegStatus) {
    // Preset as failed, so a register that the plug-in passes over is not taken for a valid 0.
    memset(pOutRegStatus, 0xFF, Cnt);
  }
  memset(paOutRegVals, 0, Cnt * sizeof(U64));
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  int r = -1;
  if (pApi && pApi->pfReadRegs) {
    CProbeLock Probe;
    r = pApi->pfReadRegs(Cnt, paIdx, Cnt * 8, paOutRegVals, pOutRegStatus);
  }
  if (r != 0) {
    LogWarnMsg("ReadRegs: TRILO API call failed");
    return -1;
  }
  const I32 PCIdx = CORE_GetPCTriloIndex();
  // Needs an alignment that is a power of two. With 2 the mask clears bit 0, so a PC of 0x08000101
  // becomes 0x08000100.
  const U64 AlignMask = ~static_cast<U64>(CORE_GetInstAlign() - 1);
  for (U32 i = 0; i < Cnt; ++i) {
    // Whatever non-zero status the plug-in gives becomes 1, and the value becomes all ones for
    // unknown. Without a status array the values stay as delivered.
    if (pOutRegStatus && pOutRegStatus[i] != 0) {
      paOutRegVals[i] = ~0ull;
      pOutRegStatus[i] = 1;
    } else if (PCIdx >= 0 && paIdx[i] == static_cast<U32>(PCIdx) && paOutRegVals[i] != ~0ull) {
      // An all-ones PC is left alone, because masking would turn the unknown value into a
      // plausible address.
      paOutRegVals[i] &= AlignMask;
    }
  }
  return 0;
}

int CDevice::ReadReg(U32 TriloRegIdx, U64* pOutRegVal) {
  if (!pOutRegVal) {
    return -1;
  }
  *pOutRegVal = 0;
  if (!m_IsConnected.load()) {
    LogDebugMsg("ReadReg: not connected");
    return -1;
  }
  if (!IsTargetHalted()) {
    LogDebugMsg("ReadReg: not halted");
    return -1;
  }
  if (TriloRegIdx == ~0u) {
    LogDebugMsg("ReadReg: invalid register index: -1");
    return -1;
  }
  U8 Status = 0xFF;
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  int r = -1;
  if (pApi && pApi->pfReadRegs) {
    CProbeLock Probe;
    r = pApi->pfReadRegs(1, &TriloRegIdx, 8, pOutRegVal, &Status);
  }
  if (r != 0) {
    LogWarnMsg("ReadReg: TRILO API call failed");
    return -1;
  }
  // A register that cannot be read still returns 0, with the value all ones; -1 is kept for a
  // refused or failed call. Callers therefore have to look at the value too.
  if (Status != 0) {
    *pOutRegVal = ~0ull;
  } else if (static_cast<I32>(TriloRegIdx) == CORE_GetPCTriloIndex()) {
    *pOutRegVal &= ~static_cast<U64>(CORE_GetInstAlign() - 1);
  }
  return 0;
}

// Bare access without the connection, halt and index tests and without the PC mask, so the caller
// must know that the core can be read. The plug-in's own result is passed on.
int CDevice::ReadRegSimple(U32 TriloRegIdx, U64* pOutRegVal) {
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  if (!pApi || !pApi->pfReadRegs || !pOutRegVal) {
    return -1;
  }
  CProbeLock Probe;
  return pApi->pfReadRegs(1, &TriloRegIdx, 8, pOutRegVal, nullptr);
}

int CDevice::WriteRegs(U32 Cnt, const U32* paIdx, const U64* paRegValue) {
  if (Cnt == 0 || !paIdx || !paRegValue) {
    return -1;
  }
  if (!m_IsConnected.load()) {
    LogDebugMsg("WriteRegs: Not connected");
    return -1;
  }
  if (!IsTargetHalted()) {
    LogDebugMsg("WriteRegs: Not halted");
    return -1;
  }
  // Checked for the whole list first, so a bad index cannot leave some registers written and
  // others not.
  for (U32 i = 0; i < Cnt; ++i) {
    if (paIdx[i] == ~0u) {
      LogWarnMsg("WriteRegs: Invalid register index");
      return -1;
    }
  }
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  int r = -1;
  if (pApi && pApi->pfWriteRegs) {
    CProbeLock Probe;
    r = pApi->pfWriteRegs(Cnt, paIdx, Cnt * 8, paRegValue, nullptr);
  }
  if (r != 0) {
    LogWarnMsg("WriteReg: TRILO API call failed");
    return -1;
  }
  return 0;
}

// A system register through the plug-in's read or write function (same
// form): 0 (also without the function), or -1 after logging why.
int CDevice::_AccessSysReg(const char* sWhat, CORE_PF_READ_SYS_REG pfAccess, const char* sReg, U64* pValue) {
  if (!m_IsConnected.load()) {
    LogDebugMsg("%s: not connected", sWhat);
    return -1;
  }
  if (!IsTargetHalted()) {
    LogDebugMsg("%s: not halted", sWhat);
    return -1;
  }
  // A plug-in without the function is no error: the value stays as the caller set it, which for
  // ReadSysReg is 0.
  if (!pfAccess) {
    return 0;
  }
  int r;
  {
    // The block ends the lock before a failure is logged.
    CProbeLock Probe;
    r = pfAccess(sReg, 8, pValue);
  }
  if (r != 0) {
    LogWarnMsg("%s: TRILO API call failed", sWhat);
    *pValue = ~0ull;  // a read value is unknown
    return -1;
  }
  return 0;
}

int CDevice::ReadSysReg(const char* sReg, U64* pOutValue) {
  if (!pOutValue) {
    return -1;
  }
  *pOutValue = 0;
  if (!sReg) {
    LogDebugMsg("ReadSysReg: invalid register identifier");
    return -1;
  }
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  return _AccessSysReg("ReadSysReg", pApi ? pApi->pfReadSysReg : nullptr, sReg, pOutValue);
}

int CDevice::WriteSysReg(const char* sReg, U64 Value) {
  if (!sReg) {
    return -1;
  }
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  // Value is this method's own copy, so the all ones stored after a failure do not reach the
  // caller.
  return _AccessSysReg("WriteSysReg", pApi ? pApi->pfWriteSysReg : nullptr, sReg, &Value);
}

// ---------------------------------------------------------------------------
// Jobs

I32 CDevice::ReadRegsAsync(U32 Cnt) {
  if (Cnt == 0) {
    return -1;
  }
  std::vector<U32> aIdx(Cnt);
  // The map may hold fewer registers than asked for, so the returned count is used; a count of 0
  // is then refused by ReadRegsByIndexAsync.
  Cnt = CORE_GetTriloRegMap(Cnt, aIdx.data());
  return ReadRegsByIndexAsync(Cnt, aIdx.data());
}

I32 CDevice::ReadRegsByIndexAsync(U32 Cnt, const U32* paIdx) {
  if (Cnt == 0 || !paIdx) {
    return -1;
  }
  // Buffer 0 carries the indices, buffer 1 receives the values and buffer 2 the status bytes, as
  // ExecuteMemAccessJob expects. For 17 registers that is 68, 136 and 17 bytes.
  DEVICE_JOB Job = DEVICE_MakeJob(JT_READ_REGS);
  Job.aParam[0] = Cnt;
  DEVICE_SetJobParam(&Job, 0, Cnt * 4, paIdx);
  DEVICE_AllocJobParam(&Job, 1, Cnt * 8);
  if (DEVICE_AllocJobParam(&Job, 2, Cnt) == 0) {
    // 1 means not read, so the result is right even if the job never gets to the registers.
    memset(Job.apBuf[2], 1, Cnt);
  }
  return PostJob(&Job);
}

// Writes a single register; both pointers address one element.
I32 CDevice::WriteRegsAsync(const U32* pIdx, const U64* pValue) {
  if (!pIdx || !pValue) {
    return -1;
  }
  DEVICE_JOB Job = DEVICE_MakeJob(JT_WRITE_REGS);
  Job.aParam[0] = 1;
  DEVICE_SetJobParam(&Job, 0, 4, pIdx);
  DEVICE_SetJobParam(&Job, 1, 8, pValue);
  return PostJob(&Job);
}

I32 CDevice::ReadSysRegAsync(const char* sReg) {
  if (!sReg) {
    return -1;
  }
  DEVICE_JOB Job = DEVICE_MakeJob(JT_READ_SYS_REG);
  // The length excludes the terminator, which the extra zero byte of the buffer supplies. An empty
  // name gets no buffer, as a length of 0 is refused.
  DEVICE_SetJobParam(&Job, 0, static_cast<U32>(strlen(sReg)), sReg);
  return PostJob(&Job);
}

I32 CDevice::WriteSysRegAsync(const char* sReg, U64 Value) {
  if (!sReg) {
    return -1;
  }
  DEVICE_JOB Job = DEVICE_MakeJob(JT_WRITE_SYS_REG);
  Job.aParam[0] = Value;
  DEVICE_SetJobParam(&Job, 0, static_cast<U32>(strlen(sReg)), sReg);
  return PostJob(&Job);
}

I32 CDevice::WriteMemMultipleAsync(U32 Cnt, const U64* paAddrRanges, U32 NumBytes, const U8* paData, U32 ChunkSize,
                                   U32 Flags, const char* sZone) {
  if (Cnt == 0 || !paAddrRanges || !paData) {
    return -1;
  }
  DEVICE_JOB Job = DEVICE_MakeJob(JT_WRITE_MEM_MULTIPLE);
  Job.aParam[0] = Cnt;
  Job.aParam[1] = NumBytes;
  Job.aParam[2] = ChunkSize;
  // Widened with its sign, so that the cast back to I8 in ExecuteMemAccessJob gives the same width
  // even when it is negative.
  Job.aParam[3] = static_cast<U64>(static_cast<I64>(AW_ANY));
  Job.aParam[4] = Flags;
  // Each range is two U64, hence 16 bytes.
  DEVICE_SetJobParam(&Job, 0, Cnt * 16, paAddrRanges);
  DEVICE_SetJobParam(&Job, 1, NumBytes, paData);
  // Without a zone buffer 2 stays null, which _Zone takes as no zone.
  if (sZone && *sZone) {
    DEVICE_SetJobParam(&Job, 2, static_cast<U32>(strlen(sZone)), sZone);
  }
  return PostJob(&Job);
}

// The jobs of this file; -2 for a job of another kind.
I32 CDevice::ExecuteMemAccessJob(DEVICE_JOB* j) {
  // The meaning of the slots in aParam and apBuf depends on the type and must match the method
  // that posts the job.
  U64* p = j->aParam;
  switch (j->Type) {
    case JT_READ_MEM: {
      if ((j->Flags & JOB_FLAG_POSTED_HALTED) && !(p[4] & MAF_HALT) && m_IsConnected.load() && !IsMemoryAccessible()) {
        // Asked for at a halt, reached after a resume: the halt's bytes are gone.
        LogToFileOnly(QString::asprintf("ReadMem: the target resumed before the read of %u bytes at 0x%llX; not read",
                                        static_cast<U32>(p[1]), static_cast<unsigned long long>(p[0])));
        return -1;
      }
      const int r = ReadMem(p[0], static_cast<U32>(p[1]), static_cast<U32>(p[2]), static_cast<I8>(p[3]),
                            static_cast<U32>(p[4]), static_cast<const char*>(j->apBuf[2]), static_cast<U8*>(j->apBuf[0]),
                            static_cast<U8*>(j->apBuf[1]));
      // Nothing read counts as a failure. A partial read returns its byte count, and the status
      // bytes in buffer 1 show the gaps.
      return r <= 0 ? -1 : r;
    }
    case JT_WRITE_MEM: {
      const int r = WriteMem(p[0], static_cast<U32>(p[1]), static_cast<U32>(p[2]), static_cast<I8>(p[3]),
                             static_cast<U32>(p[4]), static_cast<const char*>(j->apBuf[1]),
                             static_cast<const U8*>(j->apBuf[0]));
      // One missing byte already fails the job, and success is 0 rather than the count.
      return r < static_cast<int>(p[1]) ? -1 : 0;
    }
    case JT_WRITE_MEM_MULTIPLE: {
      const int r = WriteMemMultiple(static_cast<U32>(p[0]), static_cast<const U64*>(j->apBuf[0]),
                                     static_cast<U32>(p[1]), static_cast<const U8*>(j->apBuf[1]),
                                     static_cast<U32>(p[2]), static_cast<I8>(p[3]), static_cast<U32>(p[4]),
                                     static_cast<const char*>(j->apBuf[2]));
      // Only refused arguments give -1 here; a range that is written short does not change the
      // result.
      return r < 0 ? -1 : 0;
    }
    case JT_READ_REGS:
      return ReadRegs(static_cast<U32>(p[0]), static_cast<const U32*>(j->apBuf[0]), static_cast<U64*>(j->apBuf[1]),
                      static_cast<U8*>(j->apBuf[2]));
    case JT_WRITE_REGS:
      return WriteRegs(static_cast<U32>(p[0]), static_cast<const U32*>(j->apBuf[0]),
                       static_cast<const U64*>(j->apBuf[1]));
    case JT_READ_SYS_REG: {
      U64 Value = 0;
      const int r = ReadSysReg(static_cast<const char*>(j->apBuf[0]), &Value);
      // Stored on failure too: all ones if the plug-in call failed, 0 if the read was refused
      // before it.
      j->aResult[0] = Value;
      return r;
    }
    case JT_WRITE_SYS_REG:
      return WriteSysReg(static_cast<const char*>(j->apBuf[0]), p[0]);
    default:
      return -2;
  }
}
