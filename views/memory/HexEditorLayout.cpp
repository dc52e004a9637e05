// Geometry and row text of the memory hex editor.
#include "views/memory/HexEditorLayout.h"

#include <algorithm>
#include <cstring>

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

// Bytes that show as a dot in the text column although they were read.
bool IsShownAsDot(U8 c) { return c <= 32 || c == 127 || (c >= 128 && c <= 160) || c == 173; }

// Upper-case hexadecimal, exactly Digits digits (the lowest ones).
char* PutHex(char* p, U64 Value, int Digits) {
  // Digits are filled in from the right, so missing ones become zeros: 0x1234 gives 001234 for 6
  // digits and 34 for 2. No terminator is written; the returned end lets calls follow each other.
  for (int i = Digits - 1; i >= 0; --i) {
    p[i] = kHexDigits[Value & 0xF];
    Value >>= 4;
  }
  return p + Digits;
}

char* PutRepeated(char* p, char c, int n) {
  std::memset(p, c, static_cast<size_t>(n));
  return p + n;
}

// The age (1..3) that colours a run of bytes, or 0.
int ShownAge(const std::map<U64, U8>& Marks, U64 Addr, int Count) {
  // The smallest non-zero age in the run wins: 0, 3 and 2 give 2. The map is sorted, so the search
  // starts at the first mark inside the run.
  int Best = 0;
  auto it = Marks.lower_bound(Addr);
  for (; it != Marks.end() && it->first < Addr + static_cast<U64>(Count); ++it) {
    if (it->second != 0 && (Best == 0 || it->second < Best)) {
      Best = it->second;
    }
  }
  return Best >= 1 && Best <= 3 ? Best : 0;
}

void AddRun(HEXEDIT_COLOR_RUN* paRuns, int* pNumRuns, int Column, int Length, int Age, U32 BaseColor) {
  // Once the array is full, further runs are dropped. Age must be 1 to 3 because it indexes the
  // colour table; the callers check this.
  if (!paRuns || !pNumRuns || *pNumRuns >= HEXEDIT_MAX_RUNS) {
    return;
  }
  paRuns[(*pNumRuns)++] = HEXEDIT_COLOR_RUN{Column, Length, HEXEDIT_CHANGE_COLORS[Age - 1], BaseColor};
}

}  // namespace

U32 HEXEDIT_GetBytesPerRow(int Columns, int AddrWidth, int ItemSize, int GroupSize) {
  if (Columns < 25 || ItemSize == 0 || GroupSize == 0) {
    return 0;
  }
  // A byte takes two digits and one text character, plus its share of the item and group spaces.
  // With 80 columns, address width 4, item size 1 and group size 8, 69 / 4.125 gives 16. Below
  // 65536 the result is rounded down to a power of two, so 21 also becomes 16.
  const float Per = 1.0f / static_cast<float>(GroupSize) + 1.0f / static_cast<float>(ItemSize) + 3.0f;
  const U32 n = static_cast<U32>(static_cast<float>(Columns - 2 * AddrWidth - 3) / Per);
  if (n >= 65536) {
    return n;
  }
  U32 Pow = 1;
  while (Pow * 2 <= n) {
    Pow *= 2;
  }
  return Pow;
}

U64 HEXEDIT_ReadItem(const U8* pBytes, int Size, bool IsBigEndian) {
  U64 v = 0;
  // The most significant byte is shifted in first. Bytes 12 34 give 0x1234 in big-endian order and
  // 0x3412 otherwise.
  for (int i = 0; i < Size; ++i) {
    const U8 b = IsBigEndian ? pBytes[i] : pBytes[Size - 1 - i];
    v = (v << 8) | b;
  }
  return v;
}

int HEXEDIT_LAYOUT::HexAreaWidth() const {
  const int L = static_cast<int>(BytesPerRow);
  if (ItemSize == 0 || L / ItemSize == 0) {
    return 0;
  }
  // Digits, item spaces and group gaps, without the space after the last item: 16 + 32 + 1 - 1 =
  // 48 for 16 single bytes in groups of 8.
  return L / ItemSize + 2 * L + std::max(L / GroupSize - 1, 0) - 1;
}

U64 HEXEDIT_LAYOUT::AlignToRow(U64 Addr) const {
  if (BytesPerRow == 0) {
    return Addr;
  }
  // Rows are counted from FirstAddr, not from multiples of the row size. With FirstAddr 0x1005 and
  // 16 bytes per row, 0x1017 belongs to row 0x1015. Below FirstAddr the row count is rounded up,
  // so 0x1003 belongs to 0xFF5.
  if (Addr >= FirstAddr) {
    return FirstAddr + (Addr - FirstAddr) / BytesPerRow * BytesPerRow;
  }
  const U64 Rows = (FirstAddr - Addr + BytesPerRow - 1) / BytesPerRow;
  const U64 Back = Rows * BytesPerRow;
  return Back > FirstAddr ? 0 : FirstAddr - Back;
}

U64 HEXEDIT_LAYOUT::ItemStart(U64 Addr) const {
  return Addr - ((Addr - AlignToRow(Addr)) % static_cast<U64>(ItemSize));
}

I32 HEXEDIT_LAYOUT::RowOfAddr(U64 Addr) const {
  // The row may lie below the visible part, so callers compare it with the row count. -1 stands
  // for an address before the view or a row number too large for I32.
  if (Addr < FirstAddr || BytesPerRow == 0) {
    return -1;
  }
  const U64 Row = (Addr - FirstAddr) / BytesPerRow;
  return Row > 0x7FFFFFFFull ? -1 : static_cast<I32>(Row);
}

int HEXEDIT_LAYOUT::ByteDisplayIndex(U64 Addr) const {
  const int k = static_cast<int>((Addr - AlignToRow(Addr)) % static_cast<U64>(ItemSize));
  return IsBigEndian ? k : ItemSize - k - 1;
}

int HEXEDIT_LAYOUT::HexColumn(U64 Addr, int SubPos) const {
  const U64 d = Addr - AlignToRow(Addr);
  const int i = static_cast<int>(d / static_cast<U64>(ItemSize));
  int k = static_cast<int>(d % static_cast<U64>(ItemSize));
  if (!IsBigEndian) {
    k = ItemSize - k - 1;
  }
  const int g = static_cast<int>(d / static_cast<U64>(GroupSize));
  // This must match the spacing in HEXEDIT_FormatRow. With address width 4, single bytes and
  // groups of 8, offset 8 gives 24 + 1 + 0 + 2 + 8 = 35.
  return 2 * (i * ItemSize + AddrWidth + k) + g + SubPos + 2 + i;
}

int HEXEDIT_LAYOUT::TextColumn(U64 Addr) const {
  return static_cast<int>(Addr - AlignToRow(Addr)) + HexAreaWidth() + 2 * AddrWidth + 4;
}

int HEXEDIT_LAYOUT::HexOffsetColumns(U64 Offset) const {
  const int m = static_cast<int>(Offset);
  return 2 * m + m / ItemSize + m / GroupSize;
}

U64 HEXEDIT_LAYOUT::AddrAtCell(int Row, int Column) const {
  const int S = ItemSize;
  int i = 0;
  int e = 0;
  int t = -1;
  if (Column >= 2 * AddrWidth + 2) {
    e = Column - 2 * AddrWidth - 2;
    const int w = 2 * S + 1;
    const int gw = (GroupSize / S) * w + 1;
    // Removing one column per group gap leaves items of equal width. In the example of HexColumn,
    // column 35 gives e = 25, then 24, which is item 8.
    e = e - e / gw;
    i = e / w;
    e = e % w;
    t = Column - 2 * AddrWidth - HexAreaWidth() - 4;
  }
  if (!IsBigEndian) {
    e = 2 * S - e - 1;
  }
  I64 Offset = e / 2 + i * S;
  // An offset past the row means that the column lies beyond the hexadecimal area, so the text
  // position is used instead.
  if (Offset >= static_cast<I64>(BytesPerRow)) {
    Offset = t;
  }
  Offset += static_cast<I64>(Row) * static_cast<I64>(BytesPerRow);
  // Rows above the view make the offset negative. Results before address 0 become 0, and those
  // that wrap or pass the end become LastAddr.
  if (Offset < 0 && static_cast<U64>(-Offset) > FirstAddr) {
    return 0;
  }
  const U64 Addr = FirstAddr + static_cast<U64>(Offset);
  if (Offset > 0 && (Addr < FirstAddr || Addr > LastAddr)) {
    return LastAddr;
  }
  return std::min(Addr, LastAddr);
}

int HEXEDIT_LAYOUT::SubPosAtColumn(int Column) const {
  const int HexStart = 2 * AddrWidth + 2;
  if (Column < HexStart || Column >= 2 * AddrWidth + HexAreaWidth() + 4) {
    return 1;
  }
  const int S = ItemSize;
  const int w = 2 * S + 1;
  const int gw = (GroupSize / S) * w + 1;
  int e = Column - HexStart;
  e = e - e / gw;
  const int p = e % w;
  // The space after an item counts as its last digit. For 2-byte items, positions 0 to 4 give 0,
  // 1, 0, 1, 1.
  return p == 2 * S ? 1 : p % 2;
}

int HEXEDIT_FormatRow(const HEXEDIT_LAYOUT& L, U64 RowAddr, const U8* paValues, const U8* paStatus,
                      const std::map<U64, U8>* pMarks, U32 BaseColor, char* pText, HEXEDIT_COLOR_RUN* paRuns,
                      int* pNumRuns) {
  const int Len = static_cast<int>(L.BytesPerRow);
  const int S = L.ItemSize;
  char* p = pText;
  // Checked before anything is written, with two places kept for the newline and the terminator. A
  // row that does not fit gives an empty text.
  if (L.RowLength() + 2 > HEXEDIT_ROW_BUFFER_SIZE || S <= 0) {
    *p = 0;
    return 0;
  }
  // The whole row must lie within the address range. Without data, neither the values nor the
  // status array is read.
  const bool HasData = Len > 0 && RowAddr <= L.LastAddr - static_cast<U64>(Len - 1) &&
                       static_cast<U64>(Len - 1) <= L.LastAddr;
  // A shift by 64 bits is undefined, so width 8 gets its full mask separately.
  const U64 AddrMask = L.AddrWidth >= 8 ? ~0ull : ((1ull << (8 * L.AddrWidth)) - 1);
  p = PutHex(p, RowAddr & AddrMask, 2 * L.AddrWidth);
  *p++ = ' ';
  *p++ = ' ';
  const bool HasMarks = pMarks && !pMarks->empty();
  const int NumItems = Len / S;
  for (int i = 0; i < NumItems; ++i) {
    const int Off = i * S;
    // The status of the item's first byte decides for all its digits, while the text part below
    // checks each byte.
    if (!HasData || paStatus[Off] == HBS_NOT_READ) {
      p = PutRepeated(p, '.', 2 * S);
    } else if (paStatus[Off] == HBS_UNREADABLE) {
      p = PutRepeated(p, '-', 2 * S);
    } else {
      const int Column = static_cast<int>(p - pText);
      if (S == 1) {
        *p++ = kHexDigits[paValues[Off] >> 4];
        *p++ = kHexDigits[paValues[Off] & 0xF];
      } else {
        p = PutHex(p, HEXEDIT_ReadItem(paValues + Off, S, L.IsBigEndian), 2 * S);
      }
      if (HasMarks) {
        const int Age = ShownAge(*pMarks, RowAddr + static_cast<U64>(Off), S);
        if (Age) {
          AddRun(paRuns, pNumRuns, Column, 2 * S, Age, BaseColor);
        }
      }
    }
    *p++ = ' ';
    if (i + 1 < NumItems && ((i + 1) * S) % L.GroupSize == 0) {
      *p++ = ' ';
    }
  }
  *p++ = ' ';
  if (!HasData) {
    p = PutRepeated(p, '.', Len);
  } else {
    const int Column0 = static_cast<int>(p - pText);
    for (int b = 0; b < Len; ++b) {
      const U8 c = paValues[b];
      *p++ = (paStatus[b] != HBS_VALID || IsShownAsDot(c)) ? '.' : static_cast<char>(c);
    }
    if (HasMarks) {
      // Here each marked byte gets its own run, whereas a whole item shares one in the hexadecimal
      // part.
      auto it = pMarks->lower_bound(RowAddr);
      for (; it != pMarks->end() && it->first < RowAddr + static_cast<U64>(Len); ++it) {
        if (it->second >= 1 && it->second <= 3) {
          AddRun(paRuns, pNumRuns, Column0 + static_cast<int>(it->first - RowAddr), 1, it->second, BaseColor);
        }
      }
    }
  }
  if (HEXEDIT_ROW_BUFFER_SIZE - (p - pText) >= 3) {
    *p++ = '\n';
  }
  *p = 0;
  return static_cast<int>(p - pText);
}
