/*
 * Turns an ELF file image held in memory into normalised header tables, answers bounds-checked
 * questions about its sections and segments, and hands parts of the image's memory back until they
 * are needed. A file must be in the open-file slots first; ELF_ParseHeader then runs before the
 * program and section header loaders, which work from f->Header. ELF_GetSectionData,
 * ELF_GetSegmentData and ELF_GetStringAt go through _Restored, which reads dropped page ranges and
 * chunks back from disk under the image lock. The message callback, error context, slots and
 * instruction alignment sit in one state object shared by all files.
 */
#include "debuginfo/ElfReader.h"

#include "base/LargePages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace {
// Both functions take the image lock, which is not recursive, so neither may be reached while the
// caller holds it.
bool _RestoreDropped(const ELF_FILE* f, U64 Offset, U64 Size);
bool _RestoreChunks(const ELF_FILE* f, U64 First, U64 Last);

// Whether the chunks of the program's code and data at [Offset, Offset + Size)
// are in the image: at once where they are, else read again.
inline bool _ChunksRestored(const ELF_FILE* f, U64 Offset, U64 Size) {
  // No chunk table, a range that ends before the first chunk, or an empty range needs no look at
  // the flags.
  if (f->NumChunks == 0 || Offset + Size <= f->ChunksLow || Size == 0) return true;
  // First rounds down and Last rounds up, so partly covered chunks count too. With C for the chunk
  // size and ChunksLow = 2C, the range from 2.5C to 4.5C gives First 0 and Last 3, which is chunks
  // 0, 1 and 2.
  const U64 First = Offset < f->ChunksLow ? 0 : (Offset - f->ChunksLow) / ELF_IMAGE_CHUNK;
  const U64 Last = std::min(f->NumChunks, (Offset + Size - f->ChunksLow + ELF_IMAGE_CHUNK - 1) / ELF_IMAGE_CHUNK);
  for (U64 k = First; k < Last; ++k) {
    // The acquire load pairs with the release store in _RestoreChunks: a thread that sees 0 here
    // also sees the bytes that were read in. The restore starts at the first dropped chunk, as
    // those before it were found present.
    if (f->ChunkDropped[k].load(std::memory_order_acquire) != 0) return _RestoreChunks(f, k, Last);
  }
  return true;
}

// Whether the image holds the file's bytes at [Offset, Offset + Size): at
// once for a range outside every dropped one, else read again.
inline bool _Restored(const ELF_FILE* f, U64 Offset, U64 Size) {
  // Page ranges and chunks are dropped by separate mechanisms, so both must agree. The span test
  // keeps the common case free of the lock; a range that falls between two dropped ones takes the
  // slow path, finds no overlap there and still succeeds.
  return (Offset >= f->DroppedHigh.load(std::memory_order_acquire) ||
          Offset + Size <= f->DroppedLow.load(std::memory_order_acquire) || _RestoreDropped(f, Offset, Size)) &&
         _ChunksRestored(f, Offset, Size);
}
}  // namespace

namespace {

struct READER_STATE {
  bool Loading = false;
  bool Closing = false;
  U32 InstAlignment = 1;
  ELF_MSG_CALLBACK Callback = nullptr;
  // Pointers as the caller gave them, not copies: the strings must live until the context is
  // cleared or replaced.
  const char* Context[4] = {nullptr, nullptr, nullptr, nullptr};
  // Kept apart from the strings, so that a context made of null strings still counts as set.
  bool ContextSet = false;
  char MsgBuffer[ELF_MSG_BUFFER_SIZE] = {};
  // A null entry is a free slot. Being listed here is what makes an ELF_FILE pointer a valid
  // handle for the accessors.
  ELF_FILE* Slots[ELF_MAX_FILES] = {nullptr, nullptr};
};

// A function-local static is built on first use, so the state is ready even for calls made while
// other files' globals are being constructed.
READER_STATE& State() {
  static READER_STATE s;
  return s;
}

// Only the address of this variable is used, as a unique marker; its value carries nothing.
int gContextMarker;

// Indexed by message code, so the order must follow the ELF_ERR_ values in the header: entry 53,
// for example, belongs to ELF_ERR_NO_MAGIC.
const char* const kMessageTexts[64] = {
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "", "", "", "", "", "", "", "", "", "", "", "", "",
    /*35*/ "Invalid ELF file handle",
    /*36*/ "Recursion limit exceeded in ELF parser",
    /*37*/ "Symbol constant value data exceeds allocation size limit",
    /*38*/ "DW_OP_implicit_value with data size greater than 8 bytes is not supported",
    /*39*/ "DW_OP_entry_value opcode encountered that does not specify an entry location",
    /*40*/ "symbol location description contains more parts than can be stored",
    /*41*/ "byte-unaligned symbol data pieces not yet supported",
    /*42*/ "failed to parse location description element",
    /*43*/ "could not parse debug info for type unit",
    /*44*/ "could not parse debug info for compilation unit",
    /*45*/ "could not parse source file info for compilation unit",
    /*46*/ "could not parse source line info for compilation unit",
    /*47*/ "could not parse macro information",
    /*48*/ "could not parse call frame info for compilation unit",
    /*49*/ "could not initialize symbol name index",
    /*50*/ "evaluation of opcode 'DW_EXPR_EXPRESSION' not yet implemented",
    /*51*/ "evaluation of opcode 'DW_EXPR_VAL_EXPRESSION' not yet implemented",
    /*52*/ "unknown cfi register table value type",
    /*53*/ "file not tagged with ELF magic number",
    /*54*/ "not an executable ELF file",
    /*55*/ "file class is ELF_CLASS_NONE",
    /*56*/ "data encoding is ELF_DATA_NONE",
    /*57*/ "header version number is not EV_CURRENT",
    /*58*/ "unsupported file version number",
    /*59*/ "a maximum number of ELF files are already open",
    /*60*/ "file could not be opened for reading",
    /*61*/ "unexpected file size",
    /*62*/ "parser is out of memory",
    /*63*/ "error reading file data",
};

// Without a callback the message is dropped. The record lives on this stack frame, so a callback
// must copy what it wants to keep after it returns. Line and Function stay zero, and the strings
// of ELF_SetErrorContext are not added here.
void _Report(U32 Code, U32 Flags, const char* sText, const char* sDetail) {
  READER_STATE& s = State();
  if (!s.Callback) {
    return;
  }
  ELF_MSG_RECORD r{};
  r.Code = Code;
  r.Flags = Flags;
  r.Text = sText;
  if (sDetail) {
    r.Context[0] = sDetail;
    r.NumContext = 1;
  }
  s.Callback(&r, nullptr);
}

// Looks at the encoding byte in the raw image, not in f->Header, because ELF_ParseHeader needs the
// byte order before the header is filled in. A value other than 2 reads as little-endian.
bool _IsBigEndian(const ELF_FILE* f) { return f->Image && f->FileSize > 5 && f->Image[5] == 2; }

// Subtracts instead of adding, so huge values from a corrupt file cannot wrap round. With Limit
// 100, Offset 90 and Size 20 fail because 20 > 10, while Offset 100 with Size 0 fits.
bool _AddFits(U64 Offset, U64 Size, U64 Limit) { return Offset <= Limit && Size <= Limit - Offset; }

// The common gate of the section accessors: null for a file outside the slots, for headers not
// loaded yet and for an index past the table. Each accessor turns that null into its own neutral
// answer.
const ELF_SECTION_HEADER* _Section(const ELF_FILE* f, U32 N) {
  if (!ELF_IsInTable(f) || !f->Header || !f->Sections || N >= f->Header->e_shnum) {
    return nullptr;
  }
  return &f->Sections[N];
}

const ELF_PROGRAM_HEADER* _Segment(const ELF_FILE* f, U32 N) {
  if (!ELF_IsInTable(f) || !f->Header || !f->Segments || N >= f->Header->e_phnum) {
    return nullptr;
  }
  return &f->Segments[N];
}

}  // namespace

// ---- Message channel ----

void ELF_SetMessageCallback(ELF_MSG_CALLBACK Callback) { State().Callback = Callback; }
ELF_MSG_CALLBACK ELF_GetMessageCallback() { return State().Callback; }

// Codes from 64 up give an empty string, not null, so the text can be used without a check.
const char* ELF_GetMessageText(U32 Code) { return Code < 64 ? kMessageTexts[Code] : ""; }

void ELF_ReportError(U32 Code, const char* sDetail) {
  _Report(Code, ELF_MSG_ERROR, ELF_GetMessageText(Code), sDetail);
}

void ELF_ReportWarning(U32 Code, const char* sDetail) {
  _Report(Code, ELF_MSG_WARNING, ELF_GetMessageText(Code), sDetail);
}

// The record points straight at the shared buffer, so its text lasts until the buffer is written
// again.
void ELF_ReportInfo() { _Report(0, ELF_MSG_INFO, State().MsgBuffer, nullptr); }

void ELF_ReportInfoText(const char* sText) { _Report(0, ELF_MSG_INFO, sText, nullptr); }

char* ELF_GetMessageBuffer() { return State().MsgBuffer; }

void ELF_SetErrorContext(const char* s0, const char* s1, const char* s2, const char* s3) {
  READER_STATE& s = State();
  s.Context[0] = s0;
  s.Context[1] = s1;
  s.Context[2] = s2;
  s.Context[3] = s3;
  s.ContextSet = true;
}

void ELF_ClearErrorContext() {
  READER_STATE& s = State();
  for (auto& c : s.Context) {
    c = nullptr;
  }
  s.ContextSet = false;
}

void* ELF_GetContextMarker() { return &gContextMarker; }
bool ELF_HasErrorContext() { return State().ContextSet; }
const char* ELF_GetErrorContext(int i) { return (i >= 0 && i < 4) ? State().Context[i] : nullptr; }

// ---- Module state ----

void ELF_SetLoadingFlag(bool On) { State().Loading = On; }
void ELF_SetClosingFlag(bool On) { State().Closing = On; }
bool ELF_IsLoading() { return State().Loading; }
bool ELF_IsClosing() { return State().Closing; }

void ELF_SetInstAlignment(U32 Alignment) {
  // Zero is ignored and the earlier alignment stays in force.
  if (Alignment != 0) {
    State().InstAlignment = Alignment;
  }
}

U32 ELF_GetInstAlignment() { return State().InstAlignment; }

// Rounds down to the instruction alignment: with alignment 4, 0x1003 becomes 0x1000. The value ~0
// stands for "no address" throughout this reader and must pass unchanged, or callers would no
// longer recognise it.
U64 ELF_AlignInst(U64 Address) {
  U32 a = State().InstAlignment;
  if (Address == ~0ull || a <= 1) {
    return Address;
  }
  return Address - (Address % a);
}

// The slot is not reserved: it stays free until ELF_SetSlot fills it, so a second call before that
// returns the same index.
int ELF_FindFreeSlot() {
  for (int i = 0; i < ELF_MAX_FILES; ++i) {
    if (!State().Slots[i]) {
      return i;
    }
  }
  return -1;
}

// A null pFile frees the slot; an index out of range is ignored.
void ELF_SetSlot(int Slot, ELF_FILE* pFile) {
  if (Slot >= 0 && Slot < ELF_MAX_FILES) {
    State().Slots[Slot] = pFile;
  }
}

ELF_FILE* ELF_GetSlotFile(int Slot) {
  return (Slot >= 0 && Slot < ELF_MAX_FILES) ? State().Slots[Slot] : nullptr;
}

int ELF_GetFileSlot(const ELF_FILE* pFile) {
  // Free slots are null, so without this test a null handle would match one of them and pass as
  // open.
  if (!pFile) {
    return -1;
  }
  // Pointers are compared and not followed, so a handle whose file is already closed can be asked
  // about as well.
  for (int i = 0; i < ELF_MAX_FILES; ++i) {
    if (State().Slots[i] == pFile) {
      return i;
    }
  }
  return -1;
}

bool ELF_IsInTable(const ELF_FILE* pFile) { return ELF_GetFileSlot(pFile) >= 0; }

// ---- Byte order ----

U16 ELF_Read16(const ELF_FILE* f, const U8* p) {
  // Building the value from single bytes works at any alignment and on any host. The bytes 12 34
  // (hex) give 0x1234 in a big-endian file and 0x3412 in a little-endian one.
  return _IsBigEndian(f) ? static_cast<U16>((p[0] << 8) | p[1]) : static_cast<U16>(p[0] | (p[1] << 8));
}

U32 ELF_Read32(const ELF_FILE* f, const U8* p) {
  if (_IsBigEndian(f)) {
    return (U32(p[0]) << 24) | (U32(p[1]) << 16) | (U32(p[2]) << 8) | U32(p[3]);
  }
  return U32(p[0]) | (U32(p[1]) << 8) | (U32(p[2]) << 16) | (U32(p[3]) << 24);
}

U64 ELF_Read64(const ELF_FILE* f, const U8* p) {
  // The names fit the little-endian case. In a big-endian file the first word is the high half,
  // which is why the two swap places in the result.
  U64 lo = ELF_Read32(f, p);
  U64 hi = ELF_Read32(f, p + 4);
  return _IsBigEndian(f) ? ((lo << 32) | hi) : ((hi << 32) | lo);
}

// ---- Parsing ----

int ELF_ParseHeader(ELF_FILE* f) {
  // The file must already be in a slot, with its image and size set, before its header can be
  // parsed.
  if (!ELF_IsInTable(f)) {
    ELF_ReportWarning(ELF_ERR_INVALID_HANDLE);
    return -1;
  }
  const U8* p = f->Image;
  if (!p || f->FileSize < 4 || p[0] != 0x7F || p[1] != 'E' || p[2] != 'L' || p[3] != 'F') {
    ELF_ReportError(ELF_ERR_NO_MAGIC);
    return -1;
  }
  // Any class byte other than 2 is laid out as 32-bit for now; class 0 is refused further down,
  // once the header is filled in.
  bool is64 = f->FileSize > 4 && p[4] == 2;
  U64 need = is64 ? 64 : 52;
  if (f->FileSize < need) {
    ELF_ReportError(ELF_ERR_FILE_SIZE, "the ELF header is truncated");
    return -1;
  }
  ELF_HEADER* h = ARENA_AllocArray<ELF_HEADER>(f->Arena, 1);
  if (!h) {
    ELF_ReportError(ELF_ERR_OUT_OF_MEMORY);
    return -1;
  }
  std::memcpy(h->e_ident, p, 16);
  h->e_type = ELF_Read16(f, p + 16);
  h->e_machine = ELF_Read16(f, p + 18);
  h->e_version = ELF_Read32(f, p + 20);
  if (is64) {
    h->e_entry = ELF_Read64(f, p + 24);
    h->e_phoff = ELF_Read64(f, p + 32);
    h->e_shoff = ELF_Read64(f, p + 40);
    // Moves p past the fields whose width depends on the class. The last 16 bytes of the header
    // are laid out alike in both, so the reads below serve 48 + 16 = 64 and 36 + 16 = 52 bytes.
    p += 48;
  } else {
    h->e_entry = ELF_Read32(f, p + 24);
    h->e_phoff = ELF_Read32(f, p + 28);
    h->e_shoff = ELF_Read32(f, p + 32);
    p += 36;
  }
  h->e_flags = ELF_Read32(f, p);
  h->e_ehsize = ELF_Read16(f, p + 4);
  h->e_phentsize = ELF_Read16(f, p + 6);
  h->e_phnum = ELF_Read16(f, p + 8);
  h->e_shentsize = ELF_Read16(f, p + 10);
  h->e_shnum = ELF_Read16(f, p + 12);
  h->e_shstrndx = ELF_Read16(f, p + 14);
  // Set before the checks below, so it remains set when one of them fails: callers must go by the
  // return value and not by f->Header.
  f->Header = h;
  // Type 2 is ET_EXEC. Shared objects and position-independent executables carry type 3 and are
  // refused here.
  if (h->e_type != 2) {
    ELF_ReportError(ELF_ERR_NOT_EXECUTABLE);
    return -1;
  }
  if (h->e_ident[4] == 0) {
    ELF_ReportError(ELF_ERR_CLASS_NONE);
    return -1;
  }
  if (h->e_ident[5] != 1 && h->e_ident[5] != 2) {
    ELF_ReportError(ELF_ERR_DATA_NONE);
    return -1;
  }
  if (h->e_ident[6] != 1) {
    ELF_ReportError(ELF_ERR_HEADER_VERSION);
    return -1;
  }
  if (h->e_version == 0) {
    ELF_ReportError(ELF_ERR_FILE_VERSION);
    return -1;
  }
  return 0;
}

int ELF_LoadProgramHeaders(ELF_FILE* f) {
  if (!ELF_IsInTable(f) || !f->Header) {
    return -1;
  }
  const ELF_HEADER* h = f->Header;
  // A file without program headers is no error; Segments is left alone.
  if (h->e_phnum == 0) {
    return 0;
  }
  bool is64 = h->e_ident[4] == 2;
  U64 stdSize = is64 ? 56 : 32;
  // Entries may be larger than the standard size, and the loop steps by e_phentsize, but smaller
  // ones would let the reads run past the table. Both factors are 16-bit values, so their product
  // cannot overflow 64 bits.
  if (h->e_phentsize < stdSize ||
      !_AddFits(h->e_phoff, U64(h->e_phnum) * h->e_phentsize, f->FileSize)) {
    ELF_ReportError(ELF_ERR_FILE_SIZE, "the program header table does not lie inside the file");
    return -1;
  }
  ELF_PROGRAM_HEADER* a = ARENA_AllocArray<ELF_PROGRAM_HEADER>(f->Arena, h->e_phnum);
  if (!a) {
    ELF_ReportError(ELF_ERR_OUT_OF_MEMORY);
    return -1;
  }
  for (U32 i = 0; i < h->e_phnum; ++i) {
    const U8* p = f->Image + h->e_phoff + U64(i) * h->e_phentsize;
    ELF_PROGRAM_HEADER& ph = a[i];
    ph.p_type = ELF_Read32(f, p);
    if (is64) {
      // p_flags comes right after p_type in the 64-bit layout but after p_memsz in the 32-bit one,
      // hence the different order of reads.
      ph.p_flags = ELF_Read32(f, p + 4);
      ph.p_offset = ELF_Read64(f, p + 8);
      ph.p_vaddr = ELF_Read64(f, p + 16);
      ph.p_paddr = ELF_Read64(f, p + 24);
      ph.p_filesz = ELF_Read64(f, p + 32);
      ph.p_memsz = ELF_Read64(f, p + 40);
      ph.p_align = ELF_Read64(f, p + 48);
    } else {
      ph.p_offset = ELF_Read32(f, p + 4);
      ph.p_vaddr = ELF_Read32(f, p + 8);
      ph.p_paddr = ELF_Read32(f, p + 12);
      ph.p_filesz = ELF_Read32(f, p + 16);
      ph.p_memsz = ELF_Read32(f, p + 20);
      ph.p_flags = ELF_Read32(f, p + 24);
      ph.p_align = ELF_Read32(f, p + 28);
    }
  }
  // Published once all entries are filled, so a failed load leaves no half-read table behind.
  f->Segments = a;
  return 0;
}

int ELF_LoadSectionHeaders(ELF_FILE* f) {
  if (!ELF_IsInTable(f) || !f->Header) {
    return -1;
  }
  const ELF_HEADER* h = f->Header;
  if (h->e_shnum == 0) {
    return 0;
  }
  bool is64 = h->e_ident[4] == 2;
  U64 stdSize = is64 ? 64 : 40;
  // As for the program headers: larger entries are accepted and stepped over, smaller ones
  // refused.
  if (h->e_shentsize < stdSize ||
      !_AddFits(h->e_shoff, U64(h->e_shnum) * h->e_shentsize, f->FileSize)) {
    ELF_ReportError(ELF_ERR_FILE_SIZE, "the section header table does not lie inside the file");
    return -1;
  }
  ELF_SECTION_HEADER* a = ARENA_AllocArray<ELF_SECTION_HEADER>(f->Arena, h->e_shnum);
  if (!a) {
    ELF_ReportError(ELF_ERR_OUT_OF_MEMORY);
    return -1;
  }
  for (U32 i = 0; i < h->e_shnum; ++i) {
    const U8* p = f->Image + h->e_shoff + U64(i) * h->e_shentsize;
    ELF_SECTION_HEADER& sh = a[i];
    sh.sh_name = ELF_Read32(f, p);
    sh.sh_type = ELF_Read32(f, p + 4);
    if (is64) {
      sh.sh_flags = ELF_Read64(f, p + 8);
      sh.sh_addr = ELF_Read64(f, p + 16);
      sh.sh_offset = ELF_Read64(f, p + 24);
      sh.sh_size = ELF_Read64(f, p + 32);
      sh.sh_link = ELF_Read32(f, p + 40);
      sh.sh_info = ELF_Read32(f, p + 44);
      sh.sh_addralign = ELF_Read64(f, p + 48);
      sh.sh_entsize = ELF_Read64(f, p + 56);
    } else {
      sh.sh_flags = ELF_Read32(f, p + 8);
      sh.sh_addr = ELF_Read32(f, p + 12);
      sh.sh_offset = ELF_Read32(f, p + 16);
      sh.sh_size = ELF_Read32(f, p + 20);
      sh.sh_link = ELF_Read32(f, p + 24);
      sh.sh_info = ELF_Read32(f, p + 28);
      sh.sh_addralign = ELF_Read32(f, p + 32);
      sh.sh_entsize = ELF_Read32(f, p + 36);
    }
    // Every section with contents must lie inside the file.
    if (sh.sh_type != 8 /*SHT_NOBITS*/ && sh.sh_type != 0 && !_AddFits(sh.sh_offset, sh.sh_size, f->FileSize)) {
      ELF_ReportError(ELF_ERR_FILE_SIZE, "a section does not lie inside the file");
      return -1;
    }
  }
  // Type 8 is SHT_NOBITS, which has no bytes in the file and so cannot hold the names.
  if (h->e_shstrndx >= h->e_shnum || a[h->e_shstrndx].sh_type == 8) {
    ELF_ReportError(ELF_ERR_FILE_SIZE, "the section name table does not lie inside the file");
    return -1;
  }
  // Has to be set before the loop, as ELF_GetSectionName finds its section through f->Sections. A
  // bad name takes it back to null, and the accessors then see a file without sections.
  f->Sections = a;
  for (U32 i = 0; i < h->e_shnum; ++i) {
    if (!ELF_GetSectionName(f, i)) {
      f->Sections = nullptr;
      ELF_ReportError(ELF_ERR_FILE_SIZE, "a section name does not lie inside the section name table");
      return -1;
    }
  }
  // Both indices become -1 when the file has no such section.
  f->StrtabIndex = ELF_FindSectionByName(f, ".strtab");
  f->SymtabIndex = ELF_FindSectionByName(f, ".symtab");
  return 0;
}

// ---- Queries ----

bool ELF_IsFileReady(const ELF_FILE* f) {
  return f && !ELF_IsLoading() && !ELF_IsClosing() && ELF_IsInTable(f) && f->Ready;
}

int ELF_GetFileClass(const ELF_FILE* f) {
  return (ELF_IsInTable(f) && f->Header) ? f->Header->e_ident[4] : 0;
}

const U8* ELF_GetFileImage(const ELF_FILE* f) {
  // Asking for the whole image brings back all dropped ranges and chunks; ELF_GetFileHeaderImage
  // avoids that cost.
  return (ELF_IsInTable(f) && f->Header && _Restored(f, 0, f->FileSize)) ? f->Image : nullptr;
}

const U8* ELF_GetFileHeaderImage(const ELF_FILE* f) { return (ELF_IsInTable(f) && f->Header) ? f->Image : nullptr; }

namespace {
// Notes the span of the dropped ranges, under the image lock.
void _NoteDroppedSpan(const ELF_FILE* f) {
  // With nothing dropped these start values remain, and any range then passes the test in
  // _Restored at once.
  U64 Low = ~0ull, High = 0;
  for (const auto& [Begin, Length] : f->DroppedImage) {
    Low = std::min(Low, Begin);
    High = std::max(High, Begin + Length);
  }
  auto& File = const_cast<ELF_FILE&>(*f);
  // The release stores come after the bytes were read back, so a thread that sees the narrower
  // span also sees the restored bytes.
  File.DroppedLow.store(Low, std::memory_order_release);
  File.DroppedHigh.store(High, std::memory_order_release);
}
}  // namespace

namespace {
// Hands back the whole pages of section n's bytes, which are read again when asked for;
// under the image lock.
void _DropSectionPages(ELF_FILE* f, U32 n) {
  const U64 Page = static_cast<U64>(sysconf(_SC_PAGESIZE));
  const ELF_SECTION_HEADER& s = f->Sections[n];
  if (s.sh_type == 8 || !_AddFits(s.sh_offset, s.sh_size, f->FileSize) || !f->ImageStore) return;
  // Begin rounds up and End rounds down, since the pages at the edges also hold neighbouring
  // bytes. With 4096-byte pages, a section at 5000 of size 10000 ends at 15000 and gives up only
  // 8192 to 12288.
  const U64 Begin = (s.sh_offset + Page - 1) / Page * Page;
  const U64 End = (s.sh_offset + s.sh_size) / Page * Page;
  if (End <= Begin) return;
  LARGE_Discard(f->ImageStore.Get() + Begin, End - Begin);
  // The record is what lets _RestoreDropped find the range again. Pointers handed out earlier into
  // these pages must not be read until an accessor has restored them.
  f->DroppedImage.emplace_back(Begin, End - Begin);
}
}  // namespace

void ELF_DropSymbolTableImage(ELF_FILE* f) {
  std::lock_guard<std::mutex> Lock(f->ImageLock);
  // Types 2 and 11 are SHT_SYMTAB and SHT_DYNSYM, and flag 2 is SHF_ALLOC, which marks sections
  // that occupy memory when the program runs.
  for (U32 n = 0; n < ELF_GetNumSections(f); ++n) {
    const ELF_SECTION_HEADER& s = f->Sections[n];
    // A table that is loaded with the program (.dynsym) lies in a segment, which is read
    // whole again: it stays.
    if ((s.sh_type != 2 && s.sh_type != 11) || (s.sh_flags & 2) != 0) continue;
    _DropSectionPages(f, n);
  }
  _NoteDroppedSpan(f);
}

bool ELF_EnsureSectionImage(const ELF_FILE* f, const char* sSection) {
  const I32 n = ELF_FindSectionByName(f, sSection);
  // The re-read happens inside ELF_GetSectionData. A section without file bytes has nothing to
  // restore and counts as present.
  return n < 0 || f->Sections[n].sh_type == 8 || ELF_GetSectionData(f, static_cast<U32>(n)) != nullptr;
}

void ELF_DropLoadedSectionsImage(ELF_FILE* f) {
  // A non-zero NumChunks means the chunks were set up already, so a second call does nothing. No
  // lock is taken here, so this must run before other threads read the image.
  if (!f->Header || !f->ImageStore || f->NumChunks != 0) return;
  // The bytes that are read in place without a look at the dropped chunks (the
  // headers, and the other sections: libdwarf keeps pointers to its own) stay,
  // should a section loaded with the program overlap them in a corrupt file.
  const ELF_HEADER& h = *f->Header;
  // At least 64 bytes are kept at the start, enough for an ELF header of either class whatever
  // e_ehsize claims.
  std::vector<std::pair<U64, U64>> Kept{{0, std::max<U64>(h.e_ehsize, 64)},
                                        {h.e_phoff, h.e_phoff + U64{h.e_phnum} * h.e_phentsize},
                                        {h.e_shoff, h.e_shoff + U64{h.e_shnum} * h.e_shentsize}};
  std::vector<std::pair<U64, U64>> Loaded;
  const U32 Num = ELF_GetNumSections(f);
  for (U32 n = 0; n < Num; ++n) {
    const ELF_SECTION_HEADER& s = f->Sections[n];
    if (s.sh_type == 8 || s.sh_size == 0 || !_AddFits(s.sh_offset, s.sh_size, f->FileSize)) continue;
    ((s.sh_flags & 2) != 0 ? Loaded : Kept).emplace_back(s.sh_offset, s.sh_offset + s.sh_size);
  }
  if (Loaded.empty()) return;
  std::sort(Kept.begin(), Kept.end());
  // The greatest end among the kept ranges up to each one.
  for (size_t k = 1; k < Kept.size(); ++k) Kept[k].second = std::max(Kept[k].second, Kept[k - 1].second);
  // The search finds the first kept range that starts at or after End; the one before it starts
  // below End and, thanks to the running maximum, carries the furthest end so far. With kept
  // ranges 100 to 400 and 200 to 250, the second becomes 200 to 400, so 300 to 350 is rightly seen
  // as overlapping.
  auto OverlapsKept = [&](U64 Begin, U64 End) {
    const auto It = std::lower_bound(Kept.begin(), Kept.end(), std::make_pair(End, U64{0}));
    return It != Kept.begin() && std::prev(It)->second > Begin;
  };
  U64 Low = ~0ull, High = 0;
  for (const auto& [Begin, End] : Loaded) {
    Low = std::min(Low, Begin);
    High = std::max(High, End);
  }
  // Rounding down puts the chunks at multiples of the chunk size in the file. With C for that
  // size, loaded bytes from 2.5C to 6.2C give ChunksLow = 2C and 5 chunks.
  f->ChunksLow = Low / ELF_IMAGE_CHUNK * ELF_IMAGE_CHUNK;
  const U64 NumChunks = (High - f->ChunksLow + ELF_IMAGE_CHUNK - 1) / ELF_IMAGE_CHUNK;
  f->ChunkDropped = std::make_unique<std::atomic<U8>[]>(NumChunks);
  for (U64 k = 0; k < NumChunks; ++k) f->ChunkDropped[k].store(0, std::memory_order_relaxed);
  // A chunk goes back where a loaded section holds all of it and nothing kept overlaps it.
  for (const auto& [Begin, End] : Loaded) {
    // A section that touches kept bytes anywhere stays in memory as a whole.
    if (OverlapsKept(Begin, End)) continue;
    // Rounds inwards, the opposite of _ChunksRestored. With ChunksLow = 2C, a section from 2.5C to
    // 5.2C gives First 1 and Last 3, so 3C to 5C goes back. A chunk shared by two sections stays,
    // as neither holds all of it.
    const U64 First = (Begin - f->ChunksLow + ELF_IMAGE_CHUNK - 1) / ELF_IMAGE_CHUNK;
    const U64 Last = (End - f->ChunksLow) / ELF_IMAGE_CHUNK;
    for (U64 k = First; k < Last; ++k) {
      LARGE_Discard(f->ImageStore.Get() + f->ChunksLow + k * ELF_IMAGE_CHUNK, ELF_IMAGE_CHUNK);
      f->ChunkDropped[k].store(1, std::memory_order_relaxed);
    }
  }
  // Set last: while it is 0, _ChunksRestored does not look at the chunk table.
  f->NumChunks = NumChunks;
}

void ELF_DropSectionImage(ELF_FILE* f, const char* sSection) {
  // The lookup must come before the lock: it reads section names through _Restored, which may take
  // the same lock to bring the name table back.
  const I32 n = ELF_FindSectionByName(f, sSection);
  // A section loaded with the program lies in a segment, which is read whole again.
  if (n < 0 || (f->Sections[n].sh_flags & 2) != 0) return;
  std::lock_guard<std::mutex> Lock(f->ImageLock);
  _DropSectionPages(f, static_cast<U32>(n));
  _NoteDroppedSpan(f);
}

ELF_FILE_DESCRIPTOR::~ELF_FILE_DESCRIPTOR() {
  if (Fd >= 0) close(Fd);
}

namespace {
// Reads [Offset, Offset + Size) of the file into the image, from the same
// file that was read at open only: the one held open, else the one at the path.
bool _ReadImageAgain(const ELF_FILE* f, U64 Offset, U64 Size) {
  const bool IsHeld = f->ImageFile.Fd >= 0;
  const int fd = IsHeld ? f->ImageFile.Fd : open(f->Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // Device, inode, size and modification time must all match those noted at open, or bytes of
  // another build would be mixed into the image. The check uses the opened descriptor, so the file
  // checked is the file read.
  bool Ok = fstat(fd, &st) == 0 && static_cast<U64>(st.st_dev) == f->FileDevice &&
            static_cast<U64>(st.st_ino) == f->FileInode && static_cast<U64>(st.st_size) == f->FileSize &&
            I64{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec == f->FileModifiedNs;
  // pread may return fewer bytes than asked, so the loop goes on from where it stopped. Zero (end
  // of file) or a negative result is a failure. The offset is passed explicitly, so the position
  // of the held descriptor does not matter.
  for (U64 Done = 0; Ok && Done < Size;) {
    const ssize_t n = pread(fd, f->ImageStore.Get() + Offset + Done, Size - Done, static_cast<off_t>(Offset + Done));
    Ok = n > 0;
    if (Ok) Done += static_cast<U64>(n);
  }
  // The held descriptor belongs to the file and is closed by its destructor; only one opened here
  // is closed here.
  if (!IsHeld) close(fd);
  return Ok;
}
}  // namespace

namespace {
bool _RestoreChunks(const ELF_FILE* f, U64 First, U64 Last) {
  std::lock_guard<std::mutex> Lock(f->ImageLock);
  for (U64 k = First; k < Last; ++k) {
    // Checked again under the lock, as another thread may have restored the chunk while this one
    // waited.
    if (f->ChunkDropped[k].load(std::memory_order_relaxed) == 0) continue;
    // On failure, chunks restored so far stay usable and the rest keep their flag, so a later
    // request tries them again.
    if (!_ReadImageAgain(f, f->ChunksLow + k * ELF_IMAGE_CHUNK, ELF_IMAGE_CHUNK)) return false;
    f->ChunkDropped[k].store(0, std::memory_order_release);
  }
  return true;
}

bool _RestoreDropped(const ELF_FILE* f, U64 Offset, U64 Size) {
  std::lock_guard<std::mutex> Lock(f->ImageLock);
  auto& Dropped = const_cast<ELF_FILE*>(f)->DroppedImage;
  bool Ok = true;
  for (size_t i = 0; i < Dropped.size();) {
    const auto [Begin, Length] = Dropped[i];
    // Both ranges are half-open, so ranges that merely touch do not overlap. A hit is read back
    // whole, even when a small part of it was asked for.
    if (Begin < Offset + Size && Offset < Begin + Length) {
      if (!_ReadImageAgain(f, Begin, Length)) {
        // The entry stays listed so that a later call can try again, and the other overlapping
        // ranges are still attempted.
        Ok = false;
        ++i;
        continue;
      }
      // The index does not advance, because the next entry moves into this place.
      Dropped.erase(Dropped.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  _NoteDroppedSpan(f);
  return Ok;
}
}  // namespace

int ELF_GetDataEncoding(const ELF_FILE* f) {
  if (!ELF_IsInTable(f) || !f->Header) {
    return 2;
  }
  U8 d = f->Header->e_ident[5];
  // Maps the file's values to the reader's own: 1 (little-endian) to 0, 2 (big-endian) to 1 and
  // anything else to 2.
  return d == 1 ? 0 : (d == 2 ? 1 : 2);
}

U64 ELF_GetEntryPoint(const ELF_FILE* f) {
  if (!ELF_IsInTable(f) || !f->Header) {
    return ~0ull;
  }
  return ELF_AlignInst(f->Header->e_entry);
}

U32 ELF_GetNumSections(const ELF_FILE* f) {
  // Zero unless the table is loaded, so loops bounded by this count can index f->Sections without
  // a null check.
  return (ELF_IsInTable(f) && f->Header && f->Sections) ? f->Header->e_shnum : 0;
}

U32 ELF_GetNumSegments(const ELF_FILE* f) {
  return (ELF_IsInTable(f) && f->Header && f->Segments) ? f->Header->e_phnum : 0;
}

U64 ELF_GetSectionAddr(const ELF_FILE* f, U32 N) {
  const ELF_SECTION_HEADER* s = _Section(f, N);
  // A missing section answers ~0, because 0 is a possible address.
  return s ? s->sh_addr : ~0ull;
}

U64 ELF_GetSectionEntSize(const ELF_FILE* f, U32 N) {
  const ELF_SECTION_HEADER* s = _Section(f, N);
  return s ? s->sh_entsize : 0;
}

U64 ELF_GetSectionFlags(const ELF_FILE* f, U32 N) {
  const ELF_SECTION_HEADER* s = _Section(f, N);
  return s ? s->sh_flags : 0;
}

// Despite the name this gives a pointer into the image, not a file offset.
const U8* ELF_GetSectionOffset(const ELF_FILE* f, U32 N) { return ELF_GetSectionData(f, N); }

U32 ELF_GetSectionType(const ELF_FILE* f, U32 N) {
  const ELF_SECTION_HEADER* s = _Section(f, N);
  return s ? s->sh_type : 0;
}

U64 ELF_GetSectionSize(const ELF_FILE* f, U32 N) {
  const ELF_SECTION_HEADER* s = _Section(f, N);
  if (!s) {
    return 0;
  }
  // Cuts the size so that address plus size cannot wrap: a section 0xF below the top of the
  // address space with size 0x20 reports 0xF. ELF_GetSegmentDataOffset adds the two and relies on
  // this.
  U64 room = ~0ull - s->sh_addr;
  return s->sh_size > room ? room : s->sh_size;
}

const U8* ELF_GetSectionData(const ELF_FILE* f, U32 N) {
  const ELF_SECTION_HEADER* s = _Section(f, N);
  // A SHT_NOBITS section counts as empty here. It can still yield a non-null pointer when its
  // offset lies in the file, but there are no bytes of its own behind it.
  const U64 Size = s && s->sh_type == 8 ? 0 : (s ? s->sh_size : 0);
  if (!s || !f->Image || !_AddFits(s->sh_offset, Size, f->FileSize) || !_Restored(f, s->sh_offset, Size)) {
    return nullptr;
  }
  return f->Image + s->sh_offset;
}

const char* ELF_GetStringAt(const ELF_FILE* f, U32 Section, U64 Offset) {
  const ELF_SECTION_HEADER* s = _Section(f, Section);
  if (!s || s->sh_type == 8 || Offset >= s->sh_size || !_AddFits(s->sh_offset, s->sh_size, f->FileSize)) {
    return nullptr;
  }
  // Restores the whole table, not just the string, as the search for the terminating zero may run
  // to the section's end.
  if (!_Restored(f, s->sh_offset, s->sh_size)) return nullptr;
  const char* base = reinterpret_cast<const char*>(f->Image + s->sh_offset);
  if (!std::memchr(base + Offset, 0, s->sh_size - Offset)) {
    return nullptr;
  }
  return base + Offset;
}

const char* ELF_GetSectionName(const ELF_FILE* f, U32 N) {
  const ELF_SECTION_HEADER* s = _Section(f, N);
  if (!s) {
    return nullptr;
  }
  return ELF_GetStringAt(f, f->Header->e_shstrndx, s->sh_name);
}

I32 ELF_FindSectionByName(const ELF_FILE* f, const char* sName) {
  if (!sName) {
    return -1;
  }
  U32 n = ELF_GetNumSections(f);
  // The first match wins when several sections share a name. Names that cannot be read are
  // skipped.
  for (U32 i = 0; i < n; ++i) {
    const char* s = ELF_GetSectionName(f, i);
    if (s && std::strcmp(s, sName) == 0) {
      return static_cast<I32>(i);
    }
  }
  return -1;
}

I32 ELF_FindSectionByInfo(const ELF_FILE* f, U32 Value) {
  U32 n = ELF_GetNumSections(f);
  for (U32 i = 0; i < n; ++i) {
    if (f->Sections[i].sh_info == Value) {
      return static_cast<I32>(i);
    }
  }
  return -1;
}

U32 ELF_GetSegmentType(const ELF_FILE* f, U32 N) {
  const ELF_PROGRAM_HEADER* s = _Segment(f, N);
  return s ? s->p_type : 0;
}

U64 ELF_GetSegmentFileSize(const ELF_FILE* f, U32 N) {
  const ELF_PROGRAM_HEADER* s = _Segment(f, N);
  return s ? s->p_filesz : 0;
}

U64 ELF_GetSegmentMemSize(const ELF_FILE* f, U32 N) {
  const ELF_PROGRAM_HEADER* s = _Segment(f, N);
  return s ? s->p_memsz : 0;
}

U64 ELF_GetSegmentVirtAddr(const ELF_FILE* f, U32 N) {
  const ELF_PROGRAM_HEADER* s = _Segment(f, N);
  return s ? s->p_vaddr : ~0ull;
}

U64 ELF_GetSegmentPhysAddr(const ELF_FILE* f, U32 N) {
  const ELF_PROGRAM_HEADER* s = _Segment(f, N);
  return s ? s->p_paddr : ~0ull;
}

const U8* ELF_GetSegmentData(const ELF_FILE* f, U32 N) {
  const ELF_PROGRAM_HEADER* s = _Segment(f, N);
  // An empty segment answers null, unlike an empty section in ELF_GetSectionData.
  if (!s || s->p_filesz == 0 || !f->Image || !_AddFits(s->p_offset, s->p_filesz, f->FileSize) ||
      !_Restored(f, s->p_offset, s->p_filesz)) {
    return nullptr;
  }
  return f->Image + s->p_offset;
}

const U8* ELF_GetSegmentImage(const ELF_FILE* f, U32 N) {
  const ELF_PROGRAM_HEADER* s = _Segment(f, N);
  if (!s || s->p_filesz == 0 || !f->Image || !_AddFits(s->p_offset, s->p_filesz, f->FileSize)) return nullptr;
  return f->Image + s->p_offset;
}

bool ELF_EnsureImageBytes(const ELF_FILE* f, const U8* p, U64 Size) {
  // p must come from this image: its distance from the start becomes the file offset that is
  // checked and restored.
  if (!f || !f->Image || !p || p < f->Image) return false;
  const U64 Offset = static_cast<U64>(p - f->Image);
  return _AddFits(Offset, Size, f->FileSize) && _Restored(f, Offset, Size);
}

U64 ELF_GetSegmentDataOffset(const ELF_FILE* f, U32 N) {
  const ELF_PROGRAM_HEADER* s = _Segment(f, N);
  if (!s || s->p_vaddr == ~0ull || s->p_filesz == 0) {
    return 0;
  }
  U64 v = s->p_vaddr;
  U64 l = s->p_filesz;
  // Guards the sum v + l used in the loop against wrapping.
  if (!_AddFits(v, l, ~0ull)) {
    return 0;
  }
  U64 best = ~0ull;
  U32 n = ELF_GetNumSections(f);
  for (U32 i = 0; i < n; ++i) {
    const ELF_SECTION_HEADER& sh = f->Sections[i];
    U64 size = ELF_GetSectionSize(f, i);
    if (!(sh.sh_flags & 2) || size == 0 || sh.sh_addr == ~0ull) {
      continue;
    }
    // Looks for the lowest loaded section that lies wholly in the file-backed part of the segment.
    // For a segment at 0x8000 of size 0x1000 with sections at 0x8100 and 0x8400, the result is
    // 0x100. Zero also stands for no such section.
    if (sh.sh_addr >= v && sh.sh_addr + size <= v + l && sh.sh_addr < best) {
      best = sh.sh_addr;
    }
  }
  return best == ~0ull ? 0 : best - v;
}

int ELF_ReadRelocation(const ELF_FILE* f, U32 N, U64 i, ELF_RELOCATION* pOut) {
  const ELF_SECTION_HEADER* s = _Section(f, N);
  // The division drops an incomplete entry at the end: 50 bytes of 24-byte entries hold two, so
  // index 2 is refused.
  if (!s || !pOut || s->sh_entsize == 0 || s->sh_size == 0 || i >= s->sh_size / s->sh_entsize) {
    return -1;
  }
  // Type 9 is SHT_REL and type 4 is SHT_RELA; the latter's entries carry an addend.
  if (s->sh_type != 9 && s->sh_type != 4) {
    return -1;
  }
  bool is64 = f->Header->e_ident[4] == 2;
  bool rela = s->sh_type == 4;
  U64 need = is64 ? (rela ? 24 : 16) : (rela ? 12 : 8);
  if (s->sh_entsize < need) {
    return -1;
  }
  const U8* data = ELF_GetSectionData(f, N);
  if (!data) {
    return -1;
  }
  const U8* p = data + i * s->sh_entsize;
  // Entries are taken as they stand in the image (host order).
  if (is64) {
    U64 off, info;
    // The entry may sit at any alignment in the image, so it is copied out and not read through a
    // cast pointer.
    std::memcpy(&off, p, 8);
    std::memcpy(&info, p + 8, 8);
    pOut->Offset = off;
    // The 64-bit info word keeps the symbol in its upper half: 0x0000000500000002 is symbol 5,
    // type 2. The 32-bit form below leaves 8 bits for the type, so the same pair is 0x502.
    pOut->Type = static_cast<U32>(info & 0xFFFFFFFF);
    pOut->Sym = static_cast<U32>(info >> 32);
    I64 add = 0;
    if (rela) {
      std::memcpy(&add, p + 16, 8);
    }
    pOut->Addend = add;
  } else {
    U32 off, info;
    std::memcpy(&off, p, 4);
    std::memcpy(&info, p + 4, 4);
    pOut->Offset = off;
    pOut->Type = info & 0xFF;
    pOut->Sym = info >> 8;
    I32 add = 0;
    if (rela) {
      std::memcpy(&add, p + 8, 4);
    }
    // The signed 32-bit addend widens with its sign, so -4 stays -4. Entries without an addend
    // report 0.
    pOut->Addend = add;
  }
  return 0;
}
