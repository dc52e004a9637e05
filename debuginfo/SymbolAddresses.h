#pragma once
// Where symbols are: code ranges, addresses and data locations (locals in
// the selected call frame), the program's entry and main function, register
// rules for the unwinder, macro values, and the texts by which users name
// places (an address, a symbol, a source line).

#include <QString>

#include "base/Types.h"
#include "debuginfo/ElfTypes.h"
#include "debuginfo/SrcLoc.h"

// What the symbol database needs of the call stack (a higher layer, which
// installs them); without them there is no selected frame.
struct ELFWRAP_FRAME_HOOKS {
  // The program counter of the selected call frame, all ones when invalid.
  U64 (*GetSelectedFramePc)();
  // A location piece evaluated in the selected frame (frame-relative pieces become addresses).
  ELF_SYM_LOC_PIECE (*EvalPieceInSelectedFrame)(const ELF_SYM_LOC_PIECE& Piece);
};
void ELFWRAP_SetFrameHooks(const ELFWRAP_FRAME_HOOKS* pHooks);

CAddrRange ELFWRAP_GetSymAddrRange(ELF_SYM_HANDLE Handle);
U64 ELFWRAP_GetSymAddr(ELF_SYM_HANDLE Handle, bool StaticOnly);
U64 ELFWRAP_GetMainFuncAddr();
U64 ELFWRAP_GetEntryPoint();
ELF_SYM_LOC ELFWRAP_GetSymDataLoc(ELF_SYM_HANDLE Handle, U64 Pc);
U32 ELFWRAP_GetRegRules(U64 Pc, U32 Count, ELF_SYM_LOC* paOut);

enum ELFWRAP_LOCATION_KINDS {
  LOCATION_NONE = -1,
  LOCATION_ADDRESS = 0,
  LOCATION_SRC_LINE = 1,
  LOCATION_SYMBOL = 2,
  LOCATION_SYMBOL_DECL = 3,
};
// A text naming a place: "0x..." is always an address; otherwise the
// program's symbols come first, then a bare hexadecimal number, then
// "file:line".
CAddrRange ELFWRAP_ResolveLocation(const QString& sText, I32* pKind);
U64 ELFWRAP_ResolveLocationAddr(const QString& sText);
QString ELFWRAP_GetMacroValue(const QString& sName);
