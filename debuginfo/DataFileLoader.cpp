/*
 * Reads a data file into memory blocks, choosing the reader by the file's type. LoadDataFile
 * checks the path, ReadDataFile picks the binary, record or ELF reader, and RelocateMemBlocks then
 * shifts the result if a base was given. Record files are parsed line by line, each line checked
 * for length and checksum before its fields are used, and the pieces are merged into contiguous
 * blocks. ELF files give one block per loadable segment with file bytes, taken from the program
 * file already open when the path is the same. Progress goes through one shared hook pointer.
 */
#include "debuginfo/DataFileLoader.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/FilesAndPaths.h"
#include "base/Log.h"
#include "base/MessageCatalog.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/SymbolDatabase.h"

namespace {

// The pointer is kept, not a copy, so the installed hook has to stay alive until it is replaced or
// cleared.
const DATAFILE_PROGRESS_HOOK* g_pProgress = nullptr;

void _ProgressStart(U64 Max) {
  if (g_pProgress && g_pProgress->Start) g_pProgress->Start(QString::fromUtf8(MSG_Format(154, nullptr, 0)), Max);
}
void _ProgressValue(U64 v) {
  if (g_pProgress && g_pProgress->Value) g_pProgress->Value(v);
}
// The maximum is sent first, so the display ends full even when reading stopped early.
void _ProgressEnd(U64 Max) {
  _ProgressValue(Max);
  if (g_pProgress && g_pProgress->End) g_pProgress->End();
}

int _HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The byte of the hexadecimal pair at position i; -1 when not a pair of digits.
int _Byte(const char* s, U32 i) {
  // Reads two characters, so i + 1 must lie within the line; the callers' length checks see to
  // that.
  const int h = _HexDigit(s[i]);
  const int l = _HexDigit(s[i + 1]);
  return (h < 0 || l < 0) ? -1 : (h << 4) | l;
}

// The sum of the pairs from character From (count pair) up to the checksum;
// false when a character is not a hexadecimal digit.
bool _SumPairs(const char* s, U32 From, U32 To, U32* pSum, int* pChecksum) {
  // From and To must be an even number of characters apart, or the pairs would run across the
  // checksum. The length tests in the two Check functions guarantee it.
  U32 Sum = 0;
  for (U32 i = From; i < To; i += 2) {
    const int b = _Byte(s, i);
    if (b < 0) return false;
    Sum += static_cast<U32>(b);
  }
  *pChecksum = _Byte(s, To);
  *pSum = Sum;
  return *pChecksum >= 0;
}

// A character that is no digit counts as 0 here, so the record check has to come first to catch
// it.
U64 _ReadHex(const char* s, U32 From, U32 NumChars) {
  U64 v = 0;
  for (U32 i = 0; i < NumChars; ++i) v = (v << 4) | static_cast<U64>(std::max(0, _HexDigit(s[From + i])));
  return v;
}

// Relies on checked digits too: a bad pair would turn into the byte 0xFF.
QByteArray _Bytes(const char* s, U32 From, U32 Count) {
  QByteArray b(static_cast<qsizetype>(Count), '\0');
  for (U32 i = 0; i < Count; ++i) b[i] = static_cast<char>(_Byte(s, From + 2 * i));
  return b;
}

DATAFILE_RECORD _Failed() {
  LogError(QString::fromUtf8(MSG_Format(22, nullptr, 0)));
  return DATAFILE_RECORD{};
}

// Data that would run past the 32-bit address space.
bool _Overflows(U64 Address, qsizetype Count) { return Address + static_cast<U64>(Count) > 0x100000000ull; }

// Line ends count as blank, so empty lines and the second character of a CR LF pair are skipped
// before a record.
bool _IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

void DATAFILE_SetProgressHook(const DATAFILE_PROGRESS_HOOK* pHook) { g_pProgress = pHook; }

void DATAFILE_RegisterMetaTypes() {
  qRegisterMetaType<CMemBlock>("CMemBlock");
  qRegisterMetaType<QMemBlocks>("QMemBlocks");
}

namespace WexFile {

CFileWorker* CFileWorker::GetInstance() {
  static CFileWorker* s_pWorker = new CFileWorker();  // kept until exit
  return s_pWorker;
}

QMemBlocks CFileWorker::LoadDataFile(const QString& sPath, U64 BaseAddress) {
  const QFileInfo Info(sPath);
  if (sPath.isEmpty() || !Info.exists() || !Info.isFile()) return {};
  QMemBlocks Blocks = ReadDataFile(sPath);
  if (BaseAddress != ~0ull) RelocateMemBlocks(Blocks, BaseAddress);
  return Blocks;
}

// One corrupt record discards the whole file here, although ReadRecordFile itself still returns
// the blocks it could read.
QMemBlocks CFileWorker::ReadDataFile(const QString& sPath) {
  if (FILE_IsBinaryFile(sPath)) return ReadBinaryFile(sPath);
  if (FILE_IsElfFile(sPath)) return ReadElfFileSegments(sPath);
  if (FILE_IsSrecFile(sPath) || FILE_IsHexFile(sPath)) {
    int Bad = -1;
    QMemBlocks Blocks = ReadRecordFile(sPath, &Bad);
    if (ReportCorruptRecord(sPath, Bad)) Blocks.clear();
    return Blocks;
  }
  LogError(QStringLiteral("not a supported data file type: ") + sPath);
  return {};
}

// The file becomes a single block at address 0, which LoadDataFile moves to the wanted base. An
// empty file gives one block of size 0, not an empty list.
QMemBlocks CFileWorker::ReadBinaryFile(const QString& sPath) {
  QFile f(sPath);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const U64 Total = static_cast<U64>(f.size());
  _ProgressStart(Total);
  CMemBlock Block;
  std::vector<char> Buf(PIECE_SIZE);
  U64 Done = 0;
  for (;;) {
    const qint64 n = f.read(Buf.data(), PIECE_SIZE);
    if (n <= 0) break;
    Block.Data.append(Buf.data(), static_cast<qsizetype>(n));
    Done += static_cast<U64>(n);
    _ProgressValue(Done);
    if (n < PIECE_SIZE) break;
  }
  Block.Size = static_cast<U64>(Block.Data.size());
  _ProgressEnd(Total);
  return {Block};
}

// Reads in pieces of PIECE_SIZE but parses whole lines: each new piece starts at the first
// character not yet consumed, so a line cut by the end of one piece is read again in full at the
// start of the next.
QMemBlocks CFileWorker::ReadRecordFile(const QString& sPath, int* pBad) {
  int Bad = -1;
  const bool IsMot = FILE_IsSrecFile(sPath);
  QFile f(sPath);
  if (!f.open(QIODevice::ReadOnly)) {
    if (pBad) *pBad = Bad;
    return {};
  }
  const U64 Total = static_cast<U64>(f.size());
  _ProgressStart(Total);
  QMemBlocks Blocks;
  // Lives across lines and pieces, since a HEX base record applies to the data records after it
  // until the next one.
  U32 HexBase = 0;
  std::vector<char> Buf(PIECE_SIZE);
  U64 FilePos = 0;
  int LineNo = 0;
  bool Stop = false;
  while (!Stop) {
    if (!f.seek(static_cast<qint64>(FilePos))) break;
    const qint64 Got = f.read(Buf.data(), PIECE_SIZE);
    if (Got <= 0) break;
    const U32 n = static_cast<U32>(Got);
    const bool More = FilePos + n < Total;
    const char* p = Buf.data();
    U32 Pos = 0;
    for (;;) {
      while (Pos < n && _IsBlank(p[Pos])) ++Pos;
      if (Pos >= n) break;
      const char* pEnd = static_cast<const char*>(std::memchr(p + Pos, '\n', n - Pos));
      // The search for CR stops at the LF, so lines ending in LF, CR LF or CR alone are all split
      // correctly. With CR LF the line ends at the CR and the LF is skipped as blank.
      const char* pCr = static_cast<const char*>(std::memchr(p + Pos, '\r', (pEnd ? pEnd : p + n) - (p + Pos)));
      if (pCr) pEnd = pCr;
      U32 End = pEnd ? static_cast<U32>(pEnd - p) : n;
      // No line end was found and the file goes on, so the line is cut. At Pos 0 it already fills
      // the piece, and reading from the same position again would loop without end.
      if (!pEnd && More) {
        if (Pos == 0) {
          // A line longer than a whole piece can never be read: a bad record.
          LogError(QString::fromUtf8(MSG_Format(22, nullptr, 0)));
          if (Bad < 0) Bad = LineNo;
          Stop = true;
        }
        break;  // read the next piece from the line's first character
      }
      bool Ok = false;
      DATAFILE_RECORD r = IsMot ? ParseMotFileRecord(p + Pos, End - Pos, &Ok)
                                : ParseHexFileRecord(p + Pos, End - Pos, &HexBase, &Ok);
      // Data may end exactly at 0x100000000 but not beyond it.
      if (Ok && _Overflows(r.Block.Address, r.Block.Data.size())) {
        LogError(QString::fromUtf8(MSG_Format(22, nullptr, 0)));
        Ok = false;
      }
      if (!Ok) {
        // The first bad record is the one kept. The number counts non-blank lines from 0.
        if (Bad < 0) Bad = LineNo;
      } else if (!r.Block.Data.isEmpty() && (IsMot ? (r.Type >= 1 && r.Type <= 3) : r.Type == 0)) {
        Blocks.append(r.Block);
      }
      ++LineNo;
      Pos = End;
      _ProgressValue(FilePos + Pos);
    }
    FilePos += Pos;
    // The last piece is done once its lines are used up; otherwise the next read starts at the
    // advanced FilePos.
    if (!More && Pos >= n) break;
  }
  if (Blocks.size() > 1) MergeMemBlocks(Blocks);
  for (CMemBlock& b : Blocks) b.Size = static_cast<U64>(b.Data.size());
  _ProgressEnd(Total);
  if (pBad) *pBad = Bad;
  return Blocks;
}

bool CFileWorker::CheckMotFileRecord(const char* s, U32 n) {
  if (n < 4) return false;
  const int Count = _Byte(s, 2);
  // Count covers address, data and checksum, so the line is the four characters before them plus
  // two per byte. "S1050000AABB95" has Count 5 and 14 characters.
  if (Count < 1 || n != 4u + 2u * static_cast<U32>(Count)) return false;
  U32 Sum = 0;
  int Check = 0;
  if (!_SumPairs(s, 2, n - 2, &Sum, &Check)) return false;
  // In "S1050000AABB95" the pairs 05, 00, 00, AA and BB add up to 0x16A; the low byte inverted is
  // 0x95, as the last pair says.
  return static_cast<int>(~Sum & 0xFF) == Check;
}

bool CFileWorker::CheckHexFileRecord(const char* s, U32 n) {
  if (n < 11) return false;
  const int Count = _Byte(s, 1);
  // Here Count covers the data alone, so 0 is valid and the other eleven characters are fixed:
  // ":02000000AABB99" has 11 + 4 = 15.
  if (Count < 0 || n != 11u + 2u * static_cast<U32>(Count)) return false;
  U32 Sum = 0;
  int Check = 0;
  if (!_SumPairs(s, 1, n - 2, &Sum, &Check)) return false;
  // The outer mask matters when the low byte of the sum is 0: 0x100 then becomes 0, not 256. For
  // ":02000000AABB99" the sum is 0x167 and 0x100 - 0x67 gives 0x99.
  return static_cast<int>((0x100 - (Sum & 0xFF)) & 0xFF) == Check;
}

DATAFILE_RECORD CFileWorker::ParseMotFileRecord(const char* s, U32 n, bool* pOk) {
  *pOk = false;
  // Ten characters is the shortest record: type, count, a 16-bit address and the checksum.
  if (n < 10 || s[0] != 'S') return _Failed();
  if (!CheckMotFileRecord(s, n)) {
    LogWarning(QStringLiteral("ParseMotFileRecord: invalid record"));
    return _Failed();
  }
  const U32 Type = (s[1] >= '0' && s[1] <= '9') ? static_cast<U32>(s[1] - '0') : 0;
  U32 AddrChars = 0;
  switch (Type) {
    case 0: case 1: case 5: case 9: AddrChars = 4; break;
    case 2: case 8: AddrChars = 6; break;
    case 3: case 7: AddrChars = 8; break;
    default:
      LogWarning(QStringLiteral("ParseMotFileRecord: unsupported record type"));
      return _Failed();
  }
  // A count too small for the address would make DataChars wrap below zero. An S3 record of 10
  // characters needs 4 + 8, more than the 8 before the checksum.
  if (4 + AddrChars > n - 2) return _Failed();
  DATAFILE_RECORD r;
  r.Type = Type;
  r.Block.Address = _ReadHex(s, 4, AddrChars);
  r.Block.LinkAddress = r.Block.Address;
  const U32 DataChars = n - 2 - 4 - AddrChars;
  r.Block.Data = _Bytes(s, 4 + AddrChars, DataChars / 2);
  r.Block.Size = static_cast<U64>(r.Block.Data.size());
  *pOk = true;
  return r;
}

// The base is the caller's variable: types 2 and 4 change it and type 0 adds it, so the lines must
// be passed in file order.
DATAFILE_RECORD CFileWorker::ParseHexFileRecord(const char* s, U32 n, U32* pBase, bool* pOk) {
  *pOk = false;
  if (n < 11 || s[0] != ':' || s[7] != '0') return _Failed();
  if (!CheckHexFileRecord(s, n)) {
    LogWarning(QStringLiteral("ParseHexFileRecord: invalid record"));
    return _Failed();
  }
  const U32 Type = (s[8] >= '0' && s[8] <= '9') ? static_cast<U32>(s[8] - '0') : 0;
  if (Type > 5) {
    LogWarning(QStringLiteral("ParseHexFileRecord: unsupported record type"));
    return _Failed();
  }
  const U32 Count = static_cast<U32>(_Byte(s, 1));
  const U32 Field = static_cast<U32>(_ReadHex(s, 3, 4));
  DATAFILE_RECORD r;
  r.Type = Type;
  switch (Type) {
    case 0:
      // With base 0xFFFF0000 and field 0xFFFF, one byte ends at 0x100000000 and is accepted; two
      // bytes are refused below.
      r.Block.Address = (Field + *pBase) & 0xFFFFFFFFu;
      // Checked here in full width: a record may not wrap past 4 GB.
      if (static_cast<U64>(Field) + *pBase + Count > 0x100000000ull) return _Failed();
      r.Block.Data = _Bytes(s, 9, Count);
      break;
    case 1:
      if (n != 11) return _Failed();
      break;
    // The two data bytes are the upper part of later addresses. "1000" gives a base of 0x10000 for
    // type 2 (shift 4) and 0x10000000 for type 4 (shift 16).
    case 2:
    case 4:
      if (n != 15 || Field != 0) return _Failed();
      *pBase = static_cast<U32>(_ReadHex(s, 9, 4)) << (Type == 2 ? 4 : 16);
      r.Block.Data = _Bytes(s, 9, 2);
      break;
    default:  // 3 and 5
      if (n != 19 || Field != 0) return _Failed();
      r.Block.Data = _Bytes(s, 9, 4);
      break;
  }
  r.Block.LinkAddress = r.Block.Address;
  r.Block.Size = static_cast<U64>(r.Block.Data.size());
  *pOk = true;
  return r;
}

// The stable sort keeps file order among equal addresses, so of two records for the same address
// the later one is copied last and wins. Blocks that overlap or just touch are joined: 4 bytes at
// 0x100 and 2 at 0x104 become 6 bytes at 0x100, while a block at 0x110 stays separate.
void CFileWorker::MergeMemBlocks(QMemBlocks& Blocks) {
  std::stable_sort(Blocks.begin(), Blocks.end(),
                   [](const CMemBlock& a, const CMemBlock& b) { return a.Address < b.Address; });
  QMemBlocks Out;
  int i = 0;
  while (i < Blocks.size()) {
    const U64 Start = Blocks[i].Address;
    U64 End = Start + static_cast<U64>(Blocks[i].Data.size());
    int j = i + 1;
    while (j < Blocks.size() && Blocks[j].Address <= End) {
      // A block may lie wholly inside the ones before it, so End must not move back.
      End = std::max(End, Blocks[j].Address + static_cast<U64>(Blocks[j].Data.size()));
      ++j;
    }
    CMemBlock m;
    m.Address = Start;
    m.LinkAddress = Start;
    m.Size = End - Start;
    m.Data = QByteArray(static_cast<qsizetype>(End - Start), '\0');
    for (int k = i; k < j; ++k) {
      std::memcpy(m.Data.data() + (Blocks[k].Address - Start), Blocks[k].Data.constData(),
                  static_cast<size_t>(Blocks[k].Data.size()));
    }
    Out.append(m);
    i = j;
  }
  Blocks = Out;
}

// Shifts all blocks by one distance, so the gaps between them stay: 0x8000 and 0x9000 with base
// 0x2000 become 0x2000 and 0x3000. Moving down works through unsigned wrap-around. LinkAddress
// keeps the program's own view.
void CFileWorker::RelocateMemBlocks(QMemBlocks& Blocks, U64 Base) {
  U64 Lowest = ~0ull;
  for (const CMemBlock& b : Blocks) Lowest = std::min(Lowest, b.Address);
  if (Lowest == Base) return;
  for (CMemBlock& b : Blocks) b.Address += Base - Lowest;
}

bool CFileWorker::ReportCorruptRecord(const QString& sPath, int Index) {
  if (Index == -1) return false;
  const QByteArray Path = sPath.toUtf8();
  LogError(QString::fromUtf8(MSG_Format(19, nullptr, 0, Path.constData(), Index)));
  return true;
}

QMemBlocks CFileWorker::MemBlocksFromArray(U32 Count, const PROGIMG_SEGMENT* pa) {
  QMemBlocks Out;
  if (!pa) return Out;
  for (U32 i = 0; i < Count; ++i) {
    CMemBlock b;
    b.Address = pa[i].LoadAddr;
    b.LinkAddress = pa[i].RunAddr;
    b.Size = pa[i].Size;
    // The array only points at the segment's bytes, so these must outlive the block and its
    // unmodified copies.
    b.Data = QByteArray::fromRawData(reinterpret_cast<const char*>(pa[i].pData), static_cast<qsizetype>(pa[i].Size));
    Out.append(b);
  }
  return Out;
}

QMemBlocks CFileWorker::ReadElfFileSegments(const QString& sPath) {
  {
    ELFWRAP_LOCK();
    ELFWRAP_STATE& s = ELFWRAP_State();
    if (s.ProgramFile && sPath == s.ProgramFilePath) return ReadElfSegments(s.ProgramFile);
  }
  if (ELF_IsLoading() || ELF_IsClosing()) return {};
  // Opening a file here changes which one counts as last opened, so that is put back on both the
  // failing and the successful path.
  ELF_FILE* pLast = ELF_GetLastOpenedFile();
  const QByteArray Path = sPath.toUtf8();
  ELF_FILE* f = ELF_Open(Path.constData(), false);
  if (!f) {
    ELF_SetLastOpenedFile(pLast);
    return {};
  }
  // Copies the bytes by default, which the blocks need because the file is closed on the next
  // line.
  QMemBlocks Blocks = ReadElfSegments(f);
  ELF_CloseIfReady(f);
  ELF_SetLastOpenedFile(pLast);
  return Blocks;
}

QMemBlocks CFileWorker::ReadElfSegments(ELF_FILE* f, bool Copy) {
  QMemBlocks Out;
  if (!f || !ELF_IsInTable(f) || !ELF_IsFileReady(f) || ELF_IsLoading() || ELF_IsClosing()) return Out;
  const U32 Num = ELF_GetNumSegments(f);
  for (U32 N = 0; N < Num; ++N) {
    // Type 1 is PT_LOAD, the segments that are loaded into memory.
    if (ELF_GetSegmentType(f, N) != 1) continue;
    // Read in place, the bytes are read again on first use (ELF_EnsureImageBytes).
    const U8* pData = Copy ? ELF_GetSegmentData(f, N) : ELF_GetSegmentImage(f, N);
    if (!pData) continue;
    U64 Pa = ELF_GetSegmentPhysAddr(f, N);
    U64 Va = ELF_GetSegmentVirtAddr(f, N);
    U64 Size = ELF_GetSegmentFileSize(f, N);
    const U64 Skip = ELF_GetSegmentDataOffset(f, N);
    if (Pa == ~0ull || Va == ~0ull) {
      LogWarning(QStringLiteral("Skipping program segment with indeterminable address range at segment index ") +
                 QString::number(N));
      continue;
    }
    if (Pa != Va) {
      LogToFileOnly(QStringLiteral("Virtual segment address differs from physical address by ") +
                    QString::number(Pa > Va ? Pa - Va : Va - Pa) + QStringLiteral(" bytes"));
    }
    // The leading Skip bytes are dropped from data, size and both addresses together. With Skip
    // 0x40, a segment of 0x100 bytes at 0x8000 becomes 0xC0 bytes at 0x8040.
    if (Size >= Skip) {
      pData += Skip;
      Size -= Skip;
      Pa += Skip;
      Va += Skip;
    }
    // A segment can occupy memory without having file bytes, as zero-initialised data does; it
    // gives no block.
    if (Size == 0) continue;
    CMemBlock b;
    b.Address = Pa;
    b.LinkAddress = Va;
    b.Size = Size;
    b.Data = Copy ? QByteArray(reinterpret_cast<const char*>(pData), static_cast<qsizetype>(Size))
                  : QByteArray::fromRawData(reinterpret_cast<const char*>(pData), static_cast<qsizetype>(Size));
    Out.append(b);
  }
  return Out;
}

}  // namespace WexFile

#include "moc_DataFileLoader.cpp"
