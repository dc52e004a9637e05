#pragma once
// The core support layer, instruction side: the loadable program's bytes
// (the program image), the data items that the program's mapping symbols
// mark inside code sections, and what instruction stands at an address
// (length, flags, branch target, disassembly and encoding text), asked of the
// core support plug-in and kept in the instruction-information store.
// Every function degrades to "unknown" (null, -1, 0, an empty text).

#include <QStringList>

#include "base/Types.h"
#include "debuginfo/ElfFile.h"
#include "platform/coreplugins/CorePluginApi.h"

// One segment of the program image.
struct CORE_IMAGE_SEGMENT {
  U64 LoadAddr;
  U64 LinkAddr;  // where the program sees the bytes; lookups use it
  U64 Size;
  U32 Machine;   // ELF machine, the plug-in's instruction-set word
  U32 Class;     // 1: 32-bit addresses, 2: 64-bit addresses
  const U8* pData;
};

// The address the disassembly window aligns to (all ones when none); no item
// of disassembly text spans it.
extern U64 DisasmAnchorAddress;
// The length of an item of Len bytes at Addr cut at the disassembly anchor when
// that lies inside it.
U32 CORE_CutAtDisasmAnchor(U64 Addr, U32 Len);

// ---- Program image ----
// Replaces the image with the segments of non-zero size; -1 for none. Bytes
// that lie in an open program file's image are read there until the file
// closes, when the image takes a copy; other bytes are copied at once.
int CORE_InitProgramImage(U32 Cnt, const CORE_IMAGE_SEGMENT* paSegments);
// The image of an ELF program file: its loadable segments with their load
// (physical) and link (virtual) addresses. 0, or -1 when it has none.
int CORE_InitProgramImageFromElf(ELF_FILE* pFile);
void CORE_FreeProgramImage();
// The bytes of [Addr, Addr + Len) when one segment holds all of them, else null.
const U8* CORE_GetProgramImageData(U64 Addr, U32 Len);
// The image's segments in order (pData points into the image, valid until it
// changes), and the sum of their sizes.
U32 CORE_GetNumProgramImageSegments();
int CORE_GetProgramImageSegment(U32 Index, CORE_IMAGE_SEGMENT* pOut);
U64 CORE_GetProgramImageSize();
// The lowest load address of the image's segments, 0 while no image is held.
U64 CORE_GetLowestLoadAddr();
// The lowest link address of the image, all ones when it is empty.
U64 CORE_GetLowestLinkAddr();
// Makes the core layer the symbol database's program image (at start-up).
void CORE_InstallProgramImageProvider();
// The register names of a probe register index that the program image gives
// (the register service above registers it; null: the stand-in's names).
void CORE_SetRegNamesQuery(QStringList (*pfQuery)(int RegIndex));
// Len, 0 for a length of 0, -1 when not held.
int CORE_ReadProgramImage(U64 Addr, U32 Len, U8* pOut);
// A 1/2/4/8-byte value in the program's byte order: 0, or -1.
int CORE_ReadProgramImageValue(U64 Addr, U32 Size, U64* pOut);
// 4 or 8 by the class of the segment that holds the address, else the core's default.
U32 CORE_GetAddressSize(U64 Addr);
// ELF machine of the segment holding the address (its end included), 0 when none.
U32 CORE_GetMachineAt(U64 Addr);
bool CORE_IsProgramBigEndian();

// ---- Instructions ----
// The plug-in's answer (a negative one, or -1 without the function, zeroes the record).
int CORE_GetInstInfo(U64 Addr, INST_INFO* pOut);
// The stored record when there is one, else CORE_GetInstInfo; -1 for a null record.
int CORE_GetInstInfoEx(U64 Addr, INST_INFO* pOut, U64 Reserved0 = 0, U64 Reserved1 = 0);
U32 CORE_GetInstLength(U64 Addr);
bool CORE_IsInstAddress(U64 Addr);
U32 CORE_GetInstSize(U64 Addr);
int CORE_GetNextInstAddr(U64 Addr, U64* pOut);
U32 CORE_GetItemSizeAt(U64 Addr);
// Text of the instruction or data unit at an address: the plug-in's result, -1 without it.
int CORE_DisassembleInst(U64 Addr, char* acOut, U32 Size);
int CORE_GetInstEncodingText(U64 Addr, char* acOut);
bool CORE_AddrDiffers(U64 A, U64 B, bool Aligned);
bool CORE_IsStraightLine(U64 From, U64 To);
// A C base type through the plug-in: four words {first word, byte size,
// plug-in word, signed flag}; 0, or -1 without an answer.
int CORE_GetBaseTypeInfo(U32 Type, U32 Code, U32* paOut);
// Size of a C base type through the plug-in; 0 when unknown.
U32 CORE_GetBaseTypeSize(U32 Type, U32 Code);

// ---- Data items and symbols ----
// Built from the mapping symbols of a program file (the core layer calls it).
void CORE_BuildDataItems(ELF_FILE* pFile);
void CORE_FreeDataItems();
U32 CORE_GetNumDataItems();
// Index of the data item that governs the address, -1 when none.
I64 CORE_FindDataItem(U64 Addr);
// The unit size inside a data item of kind 1 (4 or 8, cut to the next item), else 0.
U32 CORE_GetDataItemSize(U64 Addr);
// The region of the item that governs Addr: name, start and the next item's
// address (or the end of code); 0, or -1 when none.
int CORE_GetMappingRegion(U64 Addr, char** psName, U64* pStart, U64* pEnd);
int CORE_GetFirstCodeAddr(U64* pOut);
// The ELF symbol at or around an address (names beginning ".L", "$" or "?"
// refused): its number, or -1.
I64 CORE_FindSymbol(U64 Addr, bool Exact, int Kind, char** psName, U64* pStart, U64* pEnd);

// The symbol a pointer-sized value in the image at Addr names: the
// relocation target at Addr, else the symbol at the value (with Check only
// when the value is the symbol's start). Its number, or -1.
I64 CORE_FindSymbolByPointer(U64 Addr, bool Check, int Kind, char** psName, U64* pValue, U64* pEnd);

// ---- Analysis ----
namespace Core {
// Fills the instruction-information store for [Start, End); the sum of the lengths.
U64 AnalyzeAdd(U64 Start, U64 End, const U8* pBytes);
}  // namespace Core
// Decodes the code sections of the program file between their data items into
// the store; the sum of the lengths. Large programs are decoded on several
// threads (the plug-in's instruction decode must be safe to call from them);
// the store ends up the same.
U64 CORE_AnalyzeProgram();
// The analysis's worker threads and the code bytes of one worker's task
// (0: chosen by the program's size, and 64 KiB).
void CORE_SetAnalysisThreads(U32 NumThreads, U64 TaskBytes);
bool CORE_IsAnalysisRunning();
