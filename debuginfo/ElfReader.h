#pragma once
// ELF file reader: normalised headers, section and segment queries,
// relocation entries, and the message channel through which every part of
// the reader (libdwarf included) reports to the host's log.

#include "base/Types.h"
#include "debuginfo/ElfFile.h"

// Message codes shared by the reader and libdwarf (1 to 63).
enum ELF_MSG_CODES : U32 {
  ELF_ERR_INVALID_HANDLE = 35,
  ELF_ERR_RECURSION = 36,
  ELF_ERR_CONST_TOO_LARGE = 37,
  ELF_ERR_IMPLICIT_VALUE_SIZE = 38,
  ELF_ERR_ENTRY_VALUE = 39,
  ELF_ERR_TOO_MANY_PIECES = 40,
  ELF_ERR_UNALIGNED_PIECE = 41,
  ELF_ERR_LOC_ELEMENT = 42,
  ELF_ERR_TYPE_UNIT = 43,
  ELF_ERR_COMP_UNIT = 44,
  ELF_ERR_SRC_FILES = 45,
  ELF_ERR_SRC_LINES = 46,
  ELF_ERR_MACROS = 47,
  ELF_ERR_CALL_FRAMES = 48,
  ELF_ERR_NAME_INDEX = 49,
  ELF_ERR_CFA_EXPRESSION = 50,
  ELF_ERR_CFA_VAL_EXPRESSION = 51,
  ELF_ERR_CFA_VALUE_TYPE = 52,
  ELF_ERR_NO_MAGIC = 53,
  ELF_ERR_NOT_EXECUTABLE = 54,
  ELF_ERR_CLASS_NONE = 55,
  ELF_ERR_DATA_NONE = 56,
  ELF_ERR_HEADER_VERSION = 57,
  ELF_ERR_FILE_VERSION = 58,
  ELF_ERR_TOO_MANY_FILES = 59,
  ELF_ERR_CANNOT_OPEN = 60,
  ELF_ERR_FILE_SIZE = 61,
  ELF_ERR_OUT_OF_MEMORY = 62,
  ELF_ERR_READ = 63,
};

// Libdwarf-side codes (1 to 34) used by the reader itself.
enum ELF_DWARF_CODES : U32 {
  ELF_DW_NO_MEMORY = 1,
  ELF_DW_OBJECT_ACCESS = 2,
  ELF_DW_GENERIC = 24,
  ELF_DW_INVALID_ARG = 25,
  ELF_DW_ATTR_NOT_FOUND = 29,
  ELF_DW_NO_ENTRY = 32,
  ELF_DW_NO_CURRENT_UNIT = 33,
};

enum ELF_MSG_FLAGS : U32 {
  ELF_MSG_INFO = 0x19,
  ELF_MSG_WARNING = 0x42,
  ELF_MSG_ERROR = 0x44,
};

struct ELF_MSG_RECORD {
  U32 Code;
  U32 Flags;
  U32 Line;
  U32 NumContext;
  const char* Context[4];
  const char* Text;
  const char* Function;
};

using ELF_MSG_CALLBACK = void (*)(const ELF_MSG_RECORD* pRecord, void* pErrArg);

// Message channel
void ELF_SetMessageCallback(ELF_MSG_CALLBACK Callback);
ELF_MSG_CALLBACK ELF_GetMessageCallback();
const char* ELF_GetMessageText(U32 Code);
void ELF_ReportError(U32 Code, const char* sDetail = nullptr);
void ELF_ReportWarning(U32 Code, const char* sDetail = nullptr);
void ELF_ReportInfo();                 // reports the message buffer
void ELF_ReportInfoText(const char* sText);
char* ELF_GetMessageBuffer();          // 2,048 bytes
constexpr U32 ELF_MSG_BUFFER_SIZE = 2048;
// Context strings for the next libdwarf error.
void ELF_SetErrorContext(const char* s0, const char* s1 = nullptr, const char* s2 = nullptr,
                         const char* s3 = nullptr);
void ELF_ClearErrorContext();
void* ELF_GetContextMarker();
bool ELF_HasErrorContext();
const char* ELF_GetErrorContext(int i);

// Module state
void ELF_SetLoadingFlag(bool On);
void ELF_SetClosingFlag(bool On);
bool ELF_IsLoading();
bool ELF_IsClosing();
void ELF_SetInstAlignment(U32 Alignment);
U32 ELF_GetInstAlignment();
U64 ELF_AlignInst(U64 Address);

// Open-file table
constexpr int ELF_MAX_FILES = 2;
int ELF_FindFreeSlot();
void ELF_SetSlot(int Slot, ELF_FILE* pFile);
ELF_FILE* ELF_GetSlotFile(int Slot);
int ELF_GetFileSlot(const ELF_FILE* pFile);   // -1 when not in the table
bool ELF_IsInTable(const ELF_FILE* pFile);

// Parsing
int ELF_ParseHeader(ELF_FILE* pFile);
int ELF_LoadProgramHeaders(ELF_FILE* pFile);
int ELF_LoadSectionHeaders(ELF_FILE* pFile);

// Queries
bool ELF_IsFileReady(const ELF_FILE* pFile);
int ELF_GetFileClass(const ELF_FILE* pFile);
const U8* ELF_GetFileImage(const ELF_FILE* pFile);
// The image for reading its ELF header alone (the first e_ehsize bytes).
const U8* ELF_GetFileHeaderImage(const ELF_FILE* pFile);
// Hands back the pages of the image's symbol tables, which the symbol
// records hold from now on; the accessors of the image read them again
// from the file when asked for them, and answer null when the file changed.
void ELF_DropSymbolTableImage(ELF_FILE* pFile);
// The same for the image of a section read into records of their own, which the
// readers of its bytes read again (ELF_GetSectionData) should they need them.
void ELF_DropSectionImage(ELF_FILE* pFile, const char* sSection);
// Reads a dropped section's bytes into the image again before a reader that keeps a
// pointer into the image (libdwarf) reads them: false when they cannot be had (the
// file changed), true also for a file without that section.
bool ELF_EnsureSectionImage(const ELF_FILE* pFile, const char* sSection);
// Hands back the pages of the sections loaded with the program (its code and
// data): the symbol database needs none of their bytes, and a reader of the
// program's segments has them read again on first use.
void ELF_DropLoadedSectionsImage(ELF_FILE* pFile);
// The place of segment N's bytes in the image without reading them again: a
// reader that keeps it has ELF_EnsureImageBytes read them before each use.
const U8* ELF_GetSegmentImage(const ELF_FILE* pFile, U32 N);
// Reads the image's bytes at [p, p + Size) again where they were handed back:
// false when they cannot be had (the file changed) or lie outside the image.
bool ELF_EnsureImageBytes(const ELF_FILE* pFile, const U8* p, U64 Size);
int ELF_GetDataEncoding(const ELF_FILE* pFile);
U64 ELF_GetEntryPoint(const ELF_FILE* pFile);
U32 ELF_GetNumSections(const ELF_FILE* pFile);
U32 ELF_GetNumSegments(const ELF_FILE* pFile);
U64 ELF_GetSectionAddr(const ELF_FILE* pFile, U32 N);
U64 ELF_GetSectionEntSize(const ELF_FILE* pFile, U32 N);
U64 ELF_GetSectionFlags(const ELF_FILE* pFile, U32 N);
const U8* ELF_GetSectionOffset(const ELF_FILE* pFile, U32 N);
U32 ELF_GetSectionType(const ELF_FILE* pFile, U32 N);
U64 ELF_GetSectionSize(const ELF_FILE* pFile, U32 N);
const U8* ELF_GetSectionData(const ELF_FILE* pFile, U32 N);
const char* ELF_GetSectionName(const ELF_FILE* pFile, U32 N);
I32 ELF_FindSectionByName(const ELF_FILE* pFile, const char* sName);
I32 ELF_FindSectionByInfo(const ELF_FILE* pFile, U32 Value);
U32 ELF_GetSegmentType(const ELF_FILE* pFile, U32 N);
U64 ELF_GetSegmentFileSize(const ELF_FILE* pFile, U32 N);
U64 ELF_GetSegmentMemSize(const ELF_FILE* pFile, U32 N);
U64 ELF_GetSegmentVirtAddr(const ELF_FILE* pFile, U32 N);
U64 ELF_GetSegmentPhysAddr(const ELF_FILE* pFile, U32 N);
const U8* ELF_GetSegmentData(const ELF_FILE* pFile, U32 N);
U64 ELF_GetSegmentDataOffset(const ELF_FILE* pFile, U32 N);

struct ELF_RELOCATION {
  U32 Type;
  U32 Sym;
  U64 Offset;
  I64 Addend;
};
int ELF_ReadRelocation(const ELF_FILE* pFile, U32 N, U64 i, ELF_RELOCATION* pOut);

// Text of a string table entry, or null when the offset or its terminating
// zero does not lie inside the section.
const char* ELF_GetStringAt(const ELF_FILE* pFile, U32 Section, U64 Offset);
// Byte-order helpers for the file's encoding.
U16 ELF_Read16(const ELF_FILE* pFile, const U8* p);
U32 ELF_Read32(const ELF_FILE* pFile, const U8* p);
U64 ELF_Read64(const ELF_FILE* pFile, const U8* p);
