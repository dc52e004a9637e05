/*
 * Keeps a fixed table of open LZMA streams and moves bytes between callers and files through
 * buffers. Writing runs from a staging buffer through the encoder to a temporary file, and closing
 * ends the stream, fills in the header and renames the file over its target. Reading pulls file
 * pieces into the decoder on demand and serves callers from a window of decoded bytes. Failures
 * are reported through a shared last error next to the -1 or null result. The slot table and the
 * last error have no lock, so calls from several threads must not overlap.
 */
#include "base/CompressedStreamFile.h"

#include "base/LzmaDecoder.h"
#include "base/LzmaEncoder.h"
#include "base/Util.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

I32 CSTREAM_LastError = 0;

struct CSTREAM_FILE {
  int Fd = -1;
  U32 Flags = 0;
  std::string Path;      // the path as given
  std::string Target;    // writing: the file replaced at close (a link's target)
  bool IsWrite = false;

  // Writing.
  std::string TempPath;  // written here, renamed to Target on a good close
  // Set by a failed output write and never cleared: the stream then lacks bytes, so later chunks
  // are refused and closing does not replace the target.
  bool WriteFailed = false;
  std::vector<U8> Staged;
  std::vector<U8> Out;
  CLzmaEncoder Encoder;
  U64 NumWritten = 0;

  // Reading.
  CLzmaDecoder Decoder;
  // Window of decoded bytes: those from ReadPos up to WritePos wait to be read, and ReadPos never
  // exceeds WritePos.
  std::vector<U8> Decoded;
  size_t ReadPos = 0;
  size_t WritePos = 0;
  bool FileEnded = false;
  bool TrailChecked = false;
  bool HasTrailingInput = false;
  // Counts bytes handed to the caller, not bytes decoded ahead into the window.
  U64 NumConsumed = 0;
};

namespace {

constexpr size_t OUTPUT_BUFFER_SIZE = 1000000;
constexpr size_t DECODED_BUFFER_SIZE = 1000000;
constexpr size_t FILE_READ_SIZE = 64 * 1024;

std::array<std::unique_ptr<CSTREAM_FILE>, CSTREAM_MAX_FILES> g_Slots;

I32 Fail(I32 Code) {
  CSTREAM_LastError = Code;
  return -1;
}

// Null for a free slot as well as an index out of range, so the -1 of CSTREAM_GetSlot can be
// passed straight in.
CSTREAM_FILE* SlotFile(int Slot) {
  if (Slot < 0 || Slot >= CSTREAM_MAX_FILES) {
    return nullptr;
  }
  return g_Slots[(size_t)Slot].get();
}

// --- Small POSIX file helpers ---------------------------------------------

// Writes all bytes at the file position, or at Offset when it is not negative.
bool WriteAll(int Fd, const U8* p, size_t n, off_t Offset = -1) {
  while (n > 0) {
    // A call may take only part of the bytes, so the loop goes on with the rest; pwrite leaves the
    // file position alone.
    ssize_t r = Offset < 0 ? ::write(Fd, p, n) : ::pwrite(Fd, p, n, Offset);
    if (r < 0 && errno == EINTR) {
      continue;
    }
    if (r <= 0) {
      return false;
    }
    p += r;
    n -= (size_t)r;
    if (Offset >= 0) {
      Offset += r;
    }
  }
  return true;
}

// Reads up to n bytes: the count, 0 at the end of the file, -1 on failure.
ssize_t ReadSome(int Fd, U8* p, size_t n) {
  for (;;) {
    ssize_t r = ::read(Fd, p, n);
    if (r < 0 && errno == EINTR) {
      continue;
    }
    return r;
  }
}

mode_t NewFileMode() {
  // The mask can only be read by setting it, so it is set and put back at once, a single time per
  // process. With a mask of 022 a new file gets 0666 & ~022 = 0644.
  static const mode_t s_Mask = [] {
    mode_t m = ::umask(022);
    ::umask(m);
    return m;
  }();
  return 0666 & ~s_Mask;
}

std::string FolderOf(const std::string& Path) {
  size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos) {
    return ".";
  }
  return Slash == 0 ? std::string("/") : Path.substr(0, Slash);
}

std::string NameOf(const std::string& Path) {
  size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// Opens the temporary file that a write goes to, next to the target so that
// the final rename stays within one file system.
int OpenTempFor(const std::string& Path, std::string* pTempPath) {
  std::string Templ = FolderOf(Path) + "/." + NameOf(Path) + ".XXXXXX";
  // mkstemp overwrites the six X in place and so needs a writable, null-terminated copy. For
  // "/data/a.bin" the template is "/data/.a.bin.XXXXXX".
  std::vector<char> Buf(Templ.begin(), Templ.end());
  Buf.push_back('\0');
  int Fd = ::mkstemp(Buf.data());
  if (Fd < 0) {
    return -1;
  }
  *pTempPath = Buf.data();
  struct stat St;
  // mkstemp creates the file for its owner alone, and the rename brings its permissions to the
  // target, so the mode of an existing target is copied first.
  mode_t Mode = ::stat(Path.c_str(), &St) == 0 ? (St.st_mode & 07777) : NewFileMode();
  if (::fchmod(Fd, Mode) != 0) {
    // The temporary file's own mode is still usable.
  }
  return Fd;
}

// --- Opening ----------------------------------------------------------------

I32 OpenForWrite(CSTREAM_FILE& F, U32 Flags) {
  struct stat St;
  const bool Exists = ::stat(F.Path.c_str(), &St) == 0;
  if (Exists && S_ISDIR(St.st_mode)) {
    return CSTREAM_ERR_OPEN;
  }
  if ((Flags & CSTREAM_FLAG_CREATE) && (Flags & CSTREAM_FLAG_NEW_ONLY) && Exists) {
    return CSTREAM_ERR_OPEN;
  }
  if (!(Flags & CSTREAM_FLAG_CREATE) && !Exists) {
    return CSTREAM_ERR_OPEN;
  }
  // Through a symbolic link the file it points to is replaced, not the link.
  F.Target = F.Path;
  if (Exists) {
    if (char* pReal = ::realpath(F.Path.c_str(), nullptr)) {
      F.Target = pReal;
      std::free(pReal);
    }
  }
  F.Fd = OpenTempFor(F.Target, &F.TempPath);
  if (F.Fd < 0) {
    return CSTREAM_ERR_OPEN;
  }
  LZMA_ENC_PARAMS Params;
  if (F.Encoder.Setup(Params) != 0) {
    return CSTREAM_ERR_ENCODER_SETUP;
  }
  // Leaves room for the header, whose uncompressed size is known only at close; the compressed
  // data follows this gap.
  if (::lseek(F.Fd, LzmaModel::HEADER_SIZE, SEEK_CUR) < 0) {
    return CSTREAM_ERR_SEEK;
  }
  F.Staged.reserve(CSTREAM_CHUNK_SIZE);
  F.IsWrite = true;
  return 0;
}

I32 OpenForRead(CSTREAM_FILE& F) {
  F.Fd = ::open(F.Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (F.Fd < 0) {
    return CSTREAM_ERR_OPEN;
  }
  struct stat St;
  // Opening a folder read-only succeeds on POSIX, so it is turned away here. CSTREAM_Open then
  // closes the descriptor through Discard.
  if (::fstat(F.Fd, &St) != 0 || S_ISDIR(St.st_mode)) {
    return CSTREAM_ERR_OPEN;
  }
  // Nothing is decoded yet: a damaged header shows up at the first read or tag check.
  F.Decoder.Reset();
  F.Decoded.assign(DECODED_BUFFER_SIZE, 0);
  F.ReadPos = 0;
  F.WritePos = 0;
  return 0;
}

// Also runs after a good close, where CloseWrite has already reset Fd and emptied TempPath, so
// neither the descriptor nor the renamed file is touched.
void Discard(CSTREAM_FILE& F) {
  if (F.Fd >= 0) {
    ::close(F.Fd);
    F.Fd = -1;
  }
  if (!F.TempPath.empty()) {
    ::unlink(F.TempPath.c_str());
  }
}

// --- Writing ----------------------------------------------------------------

bool FlushOutput(CSTREAM_FILE& F) {
  if (F.Out.empty()) {
    return true;
  }
  bool Ok = WriteAll(F.Fd, F.Out.data(), F.Out.size());
  F.Out.clear();
  return Ok;
}

// Compresses the staged bytes; with IsLast the stream is ended.
I32 CompressStaged(CSTREAM_FILE& F, bool IsLast) {
  F.Encoder.Encode(F.Staged.data(), F.Staged.size(), IsLast, F.Out);
  F.Staged.clear();
  // Encoded bytes gather up to about a megabyte before they go to the file; the last block goes
  // out whatever its size.
  if (F.Out.size() >= OUTPUT_BUFFER_SIZE || IsLast) {
    if (!FlushOutput(F)) {
      F.WriteFailed = true;
      return Fail(-1);
    }
  }
  return 0;
}

// The order matters: data, header, fsync, close, and only then the rename, so that a reported
// error in an earlier step leaves the target as it was. A failure at any step leaves TempPath set,
// and Discard then removes the temporary file.
I32 CloseWrite(CSTREAM_FILE& F) {
  if (F.WriteFailed) {
    return -1;  // the last error of the failed write stays
  }
  // The stream is always ended, also when empty, so that every decoder
  // reads the file back (an empty stream is the range coder's flush alone).
  if (CompressStaged(F, true) != 0) {
    return -1;
  }
  U8 aHeader[LzmaModel::HEADER_SIZE];
  LzmaModel::WriteHeader(aHeader, F.Encoder.PropsByte(), F.Encoder.DictSize(), F.Encoder.NumBytesIn());
  if (!WriteAll(F.Fd, aHeader, sizeof(aHeader), 0)) {
    return Fail(CSTREAM_ERR_HEADER);
  }
  if (::fsync(F.Fd) != 0) {
    return Fail(CSTREAM_ERR_FLUSH);
  }
  int Fd = F.Fd;
  // Given up before the result of close is checked, so that Discard does not close the same number
  // twice.
  F.Fd = -1;
  if (::close(Fd) != 0) {
    return Fail(CSTREAM_ERR_FLUSH);
  }
  if (::rename(F.TempPath.c_str(), F.Target.c_str()) != 0) {
    return Fail(CSTREAM_ERR_FLUSH);
  }
  F.TempPath.clear();
  return 0;
}

// --- Reading ----------------------------------------------------------------

// Decodes until at least MinAvail bytes are buffered or the stream has no
// more. Returns 0, or an error code when nothing more can be decoded because
// of a fault (the end of good data returns 0 with fewer bytes).
I32 TopUp(CSTREAM_FILE& F, size_t MinAvail) {
  if (F.WritePos - F.ReadPos >= MinAvail) {
    return 0;
  }
  // Moves the unread bytes to the front so that the decoder has nearly the whole buffer free.
  // MinAvail must not exceed DECODED_BUFFER_SIZE, or the loop below could not reach it; the
  // callers ask for 1 or 8.
  if (F.ReadPos > 0) {
    std::memmove(F.Decoded.data(), F.Decoded.data() + F.ReadPos, F.WritePos - F.ReadPos);
    F.WritePos -= F.ReadPos;
    F.ReadPos = 0;
  }
  std::vector<U8> Piece;
  while (F.WritePos < MinAvail) {
    if (F.Decoder.Error() != 0) {
      return F.Decoder.Error();
    }
    if (F.Decoder.IsFinished()) {
      // The probe takes a byte from the file, so it is made once and its answer kept for
      // ShortReadError.
      if (!F.TrailChecked) {
        F.TrailChecked = true;
        U8 Extra;
        F.HasTrailingInput = F.Decoder.NumInputLeft() > 0 || (!F.FileEnded && ReadSome(F.Fd, &Extra, 1) > 0);
      }
      return 0;
    }
    if (F.Decoder.NeedsInput()) {
      Piece.resize(FILE_READ_SIZE);
      ssize_t r = ReadSome(F.Fd, Piece.data(), Piece.size());
      if (r < 0) {
        return CSTREAM_ERR_READ;
      }
      if (r == 0) {
        F.FileEnded = true;
        F.Decoder.SetInputEnd();
      } else {
        F.Decoder.AddInput(Piece.data(), (size_t)r);
      }
      continue;
    }
    size_t Produced = 0;
    // Asks for as much as fits, not just MinAvail, so that many small reads share one decoding
    // run.
    F.Decoder.Decode(F.Decoded.data() + F.WritePos, F.Decoded.size() - F.WritePos, &Produced);
    F.WritePos += Produced;
  }
  return 0;
}

// The error of a read that found fewer bytes than it wanted.
I32 ShortReadError(const CSTREAM_FILE& F, I32 TopUpResult) {
  // A decoder or file fault comes first. Otherwise the stream ended: -112 if the file holds more
  // bytes behind it, -107 if not.
  if (TopUpResult != 0) {
    return TopUpResult;
  }
  return F.HasTrailingInput ? CSTREAM_ERR_DECODE : CSTREAM_ERR_READ_PAST_END;
}

CSTREAM_FILE* ReadFile(int Slot) {
  CSTREAM_FILE* pF = SlotFile(Slot);
  return pF && !pF->IsWrite ? pF : nullptr;
}

}  // namespace

I32 CSTREAM_GetLastError() { return CSTREAM_LastError; }

int CSTREAM_GetSlot(CSTREAM_HANDLE hFile) {
  if (!hFile) {
    return -1;
  }
  for (int i = 0; i < CSTREAM_MAX_FILES; i++) {
    // The handle is only compared, not dereferenced, so a pointer that is in no slot just gives
    // -1.
    if (g_Slots[(size_t)i].get() == hFile) {
      return i;
    }
  }
  return -1;
}

CSTREAM_HANDLE CSTREAM_Open(const char* sPath, U32 Flags) {
  if (!sPath || !*sPath) {
    Fail(CSTREAM_ERR_OPEN);
    return nullptr;
  }
  // The whole path is kept: a cut path could name another file.
  const std::string Path(sPath);
  // Searched before a free slot is sought, so asking again for an open path works even with ten
  // files open. Paths are compared as text, and the Flags of the second call play no part.
  for (auto& pSlot : g_Slots) {
    if (pSlot && pSlot->Path == Path) {
      return pSlot.get();
    }
  }
  int Free = -1;
  for (int i = 0; i < CSTREAM_MAX_FILES && Free < 0; i++) {
    if (!g_Slots[(size_t)i]) {
      Free = i;
    }
  }
  if (Free < 0) {
    Fail(CSTREAM_ERR_TOO_MANY_FILES);
    return nullptr;
  }
  const bool IsWrite = (Flags & CSTREAM_FLAG_WRITE) != 0;
  const bool IsRead = (Flags & CSTREAM_FLAG_READ) != 0;
  if (IsWrite == IsRead) {
    Fail(CSTREAM_ERR_OPEN);  // a stream is either read or written
    return nullptr;
  }
  auto pFile = std::make_unique<CSTREAM_FILE>();
  pFile->Flags = Flags;
  pFile->Path = Path;
  I32 r = IsWrite ? OpenForWrite(*pFile, Flags) : OpenForRead(*pFile);
  if (r != 0) {
    Discard(*pFile);
    Fail(r);
    return nullptr;
  }
  g_Slots[(size_t)Free] = std::move(pFile);
  return g_Slots[(size_t)Free].get();
}

I32 CSTREAM_CloseSlot(int Slot) {
  CSTREAM_FILE* pF = SlotFile(Slot);
  if (!pF) {
    return Fail(CSTREAM_ERR_USAGE);
  }
  I32 r = 0;
  if (pF->IsWrite) {
    r = CloseWrite(*pF);
  }
  Discard(*pF);
  g_Slots[(size_t)Slot].reset();
  return r;
}

I32 CSTREAM_Close(CSTREAM_HANDLE hFile) {
  int Slot = CSTREAM_GetSlot(hFile);
  if (Slot < 0) {
    return Fail(CSTREAM_ERR_USAGE);
  }
  return CSTREAM_CloseSlot(Slot);
}

I32 CSTREAM_WriteChunk(int Slot, const void* pData, U32 NumBytes) {
  CSTREAM_FILE* pF = SlotFile(Slot);
  if (!pF || !pF->IsWrite || NumBytes > CSTREAM_CHUNK_SIZE || (!pData && NumBytes > 0)) {
    return Fail(CSTREAM_ERR_USAGE);
  }
  if (pF->WriteFailed) {
    return -1;
  }
  // Old bytes are compressed first if the new ones do not fit: with 9,000 staged, a chunk of 2,000
  // sends the 9,000 to the encoder and is then staged alone.
  if (pF->Staged.size() + NumBytes > CSTREAM_CHUNK_SIZE) {
    if (CompressStaged(*pF, false) != 0) {
      return -1;
    }
  }
  const U8* p = static_cast<const U8*>(pData);
  pF->Staged.insert(pF->Staged.end(), p, p + NumBytes);
  pF->NumWritten += NumBytes;
  return 0;
}

I32 CSTREAM_Write(int Slot, const void* pData, U32 NumBytes) {
  const U8* p = static_cast<const U8*>(pData);
  // Runs once even for zero bytes, so that a bad slot is still reported.
  do {
    U32 n = NumBytes < CSTREAM_CHUNK_SIZE ? NumBytes : CSTREAM_CHUNK_SIZE;
    if (CSTREAM_WriteChunk(Slot, p, n) != 0) {
      return -1;
    }
    p += n;
    NumBytes -= n;
  } while (NumBytes > 0);
  return 0;
}

I32 CSTREAM_WriteTag(int Slot, U64 Tag) {
  U8 a[8];
  for (int i = 0; i < 8; i++) {
    // The low byte goes first: 0x0102 is stored as 02 01 and then six zero bytes.
    a[i] = (U8)(Tag >> (8 * i));
  }
  return CSTREAM_Write(Slot, a, sizeof(a));
}

I32 CSTREAM_ReadSlot(int Slot, void* pBuffer, I32 NumBytes) {
  CSTREAM_FILE* pF = ReadFile(Slot);
  if (!pF || NumBytes < 0 || (!pBuffer && NumBytes > 0)) {
    return Fail(CSTREAM_ERR_USAGE);
  }
  U8* pOut = static_cast<U8*>(pBuffer);
  size_t Want = (size_t)NumBytes;
  while (Want > 0) {
    // Refills only an empty window. Bytes copied before a failure stay in pBuffer and count as
    // consumed.
    if (pF->WritePos == pF->ReadPos) {
      I32 r = TopUp(*pF, 1);
      if (pF->WritePos == pF->ReadPos) {
        return Fail(ShortReadError(*pF, r));
      }
    }
    size_t n = std::min(Want, pF->WritePos - pF->ReadPos);
    std::memcpy(pOut, pF->Decoded.data() + pF->ReadPos, n);
    pF->ReadPos += n;
    pF->NumConsumed += n;
    pOut += n;
    Want -= n;
  }
  return 0;
}

I32 CSTREAM_Read(CSTREAM_HANDLE hFile, void* pBuffer, I32 NumBytes) {
  int Slot = CSTREAM_GetSlot(hFile);
  if (Slot < 0) {
    return Fail(CSTREAM_ERR_USAGE);
  }
  return CSTREAM_ReadSlot(Slot, pBuffer, NumBytes);
}

I32 CSTREAM_CheckTag(CSTREAM_HANDLE hFile, U64 Tag) {
  CSTREAM_FILE* pF = ReadFile(CSTREAM_GetSlot(hFile));
  if (!pF) {
    return Fail(CSTREAM_ERR_USAGE);
  }
  // Only peeks: ReadPos moves on after a match alone, so a caller can try several tags at the same
  // place.
  I32 r = TopUp(*pF, 8);
  if (pF->WritePos - pF->ReadPos < 8) {
    return Fail(ShortReadError(*pF, r));
  }
  U64 Value = 0;
  for (int i = 0; i < 8; i++) {
    Value |= (U64)pF->Decoded[pF->ReadPos + (size_t)i] << (8 * i);
  }
  if (Value != Tag) {
    return -2;
  }
  pF->ReadPos += 8;
  pF->NumConsumed += 8;
  return 0;
}

I32 CSTREAM_Discard(CSTREAM_HANDLE hFile) {
  const int Slot = CSTREAM_GetSlot(hFile);
  if (Slot < 0) {
    return Fail(CSTREAM_ERR_USAGE);
  }
  Discard(*g_Slots[(size_t)Slot]);
  g_Slots[(size_t)Slot].reset();
  return 0;
}

U64 CSTREAM_GetNumBytes(CSTREAM_HANDLE hFile) {
  const CSTREAM_FILE* pF = SlotFile(CSTREAM_GetSlot(hFile));
  if (!pF) {
    return 0;
  }
  if (pF->IsWrite) {
    return pF->NumWritten;
  }
  return pF->Decoder.HasHeader() ? pF->Decoder.UncompressedSize() : 0;
}

U64 CSTREAM_GetNumBytesLeft(CSTREAM_HANDLE hFile) {
  const CSTREAM_FILE* pF = SlotFile(CSTREAM_GetSlot(hFile));
  // The last test guards the unsigned subtraction below, which would wrap around if more had been
  // read than the header states.
  if (!pF || pF->IsWrite || !pF->Decoder.HasHeader() || pF->Decoder.UncompressedSize() < pF->NumConsumed) {
    return 0;
  }
  return pF->Decoder.UncompressedSize() - pF->NumConsumed;
}

I32 CSTREAM_GetErrorText(I32 Code, char* acOut) {
  static const char* const s_aTexts[] = {
      "compressor API usage violation",     // -101
      "invalid bitstream",                  // -102
      "invalid compressor parameter(s)",    // -103
      "could not open file",                // -104
      "maximum amount of files already open",  // -105
      "could not read from file",           // -106
      "read past end of file",              // -107
      "could not write to file",            // -108
      "could not seek to file position",    // -109
      "could not write file header",        // -110
      "could not setup encoder",            // -111
      "could not decode file data",         // -112
      "could not encode input data",        // -113
      nullptr,                              // -114
      "could not flush encoder state",      // -115
      "could not flush to file system",     // -116
  };
  if (Code > -101 || Code < -116 || !acOut) {
    return -1;
  }
  // Codes count down from -101, so -107 gives index 6, "read past end of file".
  const char* sText = s_aTexts[-101 - Code];
  if (!sText) {
    return -1;
  }
  UTIL_CopyString(acOut, sText, CSTREAM_ERROR_TEXT_SIZE);
  return 0;
}
