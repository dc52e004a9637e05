#pragma once
// The geometry and the row text of the memory hex editor, without widgets:
// how many bytes a row holds for a view width, where an address's digits and
// its character stand in a row, which address a character cell shows, and the
// text of one row (address column, items, text column) with the coloured runs
// of recently changed items. All positions are character cells of a
// fixed-pitch font; rows start at the view's first address.

#include <map>

#include "base/Types.h"

// A coloured stretch of a row text.
struct HEXEDIT_COLOR_RUN {
  I32 Column;
  I32 Length;
  U32 TextColor;        // ARGB
  U32 BackgroundColor;  // ARGB
};

constexpr int HEXEDIT_ROW_BUFFER_SIZE = 2000;  // bytes and characters of one row
constexpr int HEXEDIT_MAX_RUNS = 256;

// Byte states of the view data.
enum HEXEDIT_BYTE_STATES : U8 { HBS_VALID = 0, HBS_UNREADABLE = 1, HBS_NOT_READ = 3 };

// Text colours of change ages 1, 2 and 3.
constexpr U32 HEXEDIT_CHANGE_COLORS[3] = {0xFFFF0000u, 0xFFAA0000u, 0xFF770000u};

struct HEXEDIT_LAYOUT {
  U64 FirstAddr = 0;
  U64 LastAddr = 0xFFFFFFFFull;
  int AddrWidth = 4;  // A, bytes of an address
  int ItemSize = 1;   // S
  int GroupSize = 8;  // G
  U32 BytesPerRow = 0;
  bool IsBigEndian = false;

  int HexAreaWidth() const;
  int HexStartColumn() const { return 2 * AddrWidth + 2; }
  int TextStartColumn() const { return HexAreaWidth() + 2 * AddrWidth + 4; }
  // Characters of a full row without its line end.
  int RowLength() const { return TextStartColumn() + static_cast<int>(BytesPerRow); }
  U64 AlignToRow(U64 Addr) const;
  U64 ItemStart(U64 Addr) const;
  I32 RowOfAddr(U64 Addr) const;
  int ByteDisplayIndex(U64 Addr) const;
  int HexColumn(U64 Addr, int SubPos) const;
  int TextColumn(U64 Addr) const;
  U64 AddrAtCell(int Row, int Column) const;
  int SubPosAtColumn(int Column) const;
  // Columns of a byte offset in the row within the hex area (from its start).
  int HexOffsetColumns(U64 Offset) const;
};

// Bytes per row for a view of Columns characters; 0 when nothing fits.
U32 HEXEDIT_GetBytesPerRow(int Columns, int AddrWidth, int ItemSize, int GroupSize);

// The value of an item of Size bytes in the given byte order.
U64 HEXEDIT_ReadItem(const U8* pBytes, int Size, bool IsBigEndian);

// Writes the text of the row at RowAddr into pText (HEXEDIT_ROW_BUFFER_SIZE
// characters at most, zero-terminated) from the row's values and statuses
// (BytesPerRow each); appends the runs of changed items and bytes (pMarks may be
// null) to paRuns. Returns the number of characters written.
int HEXEDIT_FormatRow(const HEXEDIT_LAYOUT& L, U64 RowAddr, const U8* paValues, const U8* paStatus,
                      const std::map<U64, U8>* pMarks, U32 BaseColor, char* pText, HEXEDIT_COLOR_RUN* paRuns,
                      int* pNumRuns);
