#pragma once
// The value types that carry places in the program between the symbol
// database and the rest of the system: a source location and lists of
// symbol handles (address ranges live in base/AddrRanges.h).

#include <QList>
#include <QMetaType>

#include "base/AddrRanges.h"
#include "base/Types.h"
#include "debuginfo/ElfTypes.h"

using ELF_SYM_LIST = QList<ELF_SYM_HANDLE>;

// {file (SrcFileId), line from 1, column, fourth word}. File 0 or all ones,
// or line 0, mean no location. The fourth word is carried along and takes
// part in no comparison.
struct CSrcLoc {
  U32 File = 0;
  U32 Line = 0;
  U32 Column = 0;
  U32 Fourth = 0;

  bool IsValid() const { return Line != 0 && File != 0 && File != 0xFFFFFFFFu; }
  bool IsEmpty() const { return File == 0 && Line == 0 && Column == 0 && Fourth == 0; }
  // Same source line: file and line equal.
  bool IsSameLine(const CSrcLoc& o) const { return File == o.File && Line == o.Line; }
  // Sort order: line, then column, then file.
  bool operator<(const CSrcLoc& o) const {
    if (Line != o.Line) return Line < o.Line;
    if (Column != o.Column) return Column < o.Column;
    return File < o.File;
  }
  bool operator==(const CSrcLoc& o) const { return IsSameLine(o); }
  bool operator!=(const CSrcLoc& o) const { return !IsSameLine(o); }

  // True when the line has addresses that the next line with code does not share.
  static bool HasOwnCode(const CSrcLoc& Loc);
  // The function the line belongs to (through the previous line with code).
  static ELF_SYM_HANDLE GetFunction(const CSrcLoc& Loc);
};

// Hash of {file, line}: 22103 + 31 * file + line.
inline U32 SRCLOC_Hash(const CSrcLoc& l) { return 22103u + 31u * l.File + l.Line; }
inline size_t qHash(const CSrcLoc& l, size_t Seed = 0) { return SRCLOC_Hash(l) ^ Seed; }

Q_DECLARE_METATYPE(CSrcLoc)

// Registers CSrcLoc, CAddrRange and QAddrRanges with the meta-type system.
void SRCLOC_RegisterMetaTypes();
