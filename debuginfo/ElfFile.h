#pragma once
// The record of one open program file: its image, normalised headers, symbol
// tables and, once the debug information is loaded, the DWARF tables.

#include "base/LargePages.h"
#include "base/Types.h"
#include "debuginfo/ElfTypes.h"
#include "debuginfo/FrameTable.h"
#include "debuginfo/OffsetMap.h"
#include "debuginfo/ReaderArena.h"
#include "debuginfo/StableArray.h"

#include <libdwarf/dwarf.h>
#include <libdwarf/libdwarf.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// The bytes of the program's code and data in the image are handed back and
// read again in chunks of this size (ELF_FILE::ChunkDropped).
constexpr U64 ELF_IMAGE_CHUNK = U64{64} << 10;

struct ELF_HEADER {
  U8 e_ident[16];
  U16 e_type;
  U16 e_machine;
  U32 e_version;
  U64 e_entry;
  U64 e_phoff;
  U64 e_shoff;
  U32 e_flags;
  U16 e_ehsize;
  U16 e_phentsize;
  U16 e_phnum;
  U16 e_shentsize;
  U16 e_shnum;
  U16 e_shstrndx;
};

struct ELF_SECTION_HEADER {
  U32 sh_name;
  U32 sh_type;
  U64 sh_flags;
  U64 sh_addr;
  U64 sh_offset;
  U64 sh_size;
  U32 sh_link;
  U32 sh_info;
  U64 sh_addralign;
  U64 sh_entsize;
};

struct ELF_PROGRAM_HEADER {
  U32 p_type;
  U32 p_flags;
  U64 p_offset;
  U64 p_vaddr;
  U64 p_paddr;
  U64 p_filesz;
  U64 p_memsz;
  U64 p_align;
};

struct ELF_SYM_RECORD {
  U32 st_name;
  U8 st_info;
  U8 st_other;
  U16 st_shndx;
  U64 st_value;
  U64 st_size;
};

// Derived facts of one debugging-information entry, created on first
// request, with the entry's libdwarf object once the DIE cache keeps it.
// DieIndex is written once (after the load under ELF_FILE::DieAppendLock)
// and read without a lock.
struct ELF_DIE_INFO {
  U32 DieIndex;     // 1-based index into ELF_FILE::CachedDies, 0 while the DIE is not cached
  U32 ParentOffset;
  U32 Extras;       // 1-based index into ELF_FILE::DieExtras, 0 for none
  U16 Tag;
  U8 Visited;
  // Kept by the cache but loaded on first use: the load keeps local
  // variables this way, which most programs never ask about.
  U8 LoadOnUse;
};
// One is kept for every entry met: 16 bytes each.
static_assert(sizeof(ELF_DIE_INFO) == 16);

// The lists of one entry that has any (a function's locals, a class's
// members and base classes): 1-based indexes into ELF_FILE::DieListRuns by
// ELF_DIE_LIST_KINDS, 0 for none.
using ELF_DIE_LIST_SET = std::array<U32, 3>;

// Where one list of entries lies in ELF_FILE::DieListKeys.
struct ELF_DIE_LIST_RUN {
  U32 First;
  U32 Count;
};

// The facts that only some entries have, kept apart from their info records
// (ELF_DIE_INFO::Extras): the DW_AT_specification and definition links (offsets,
// 0 for none) and the lists.
struct ELF_DIE_EXTRAS {
  U32 SpecTarget;   // the offset this entry's DW_AT_specification names
  U32 Definition;   // for a declaration: the offset of the entry whose DW_AT_specification names it
  ELF_DIE_LIST_SET Lists;
};

// The own name of a function or global variable as the loading workers
// read it (ELF_FILE::FuncNames, GlobalVarNames): the offset of its text in
// the image, ELF_NO_OWN_NAME for an entry without one, 0 where it was not
// read.
constexpr U32 ELF_NO_OWN_NAME = ~0u;

// What a function's or an inlined copy's own attributes say about its code
// and its declaration, read once while the file loads (debuginfo/FuncFacts.h).
// Only what the entry holds itself is kept: a fact that it would take from
// DW_AT_abstract_origin, DW_AT_specification or its definition is left to the
// queries, which read it through libdwarf.
struct ELF_FUNC_FACTS {
  U64 Key;         // the entry's DIE key
  U64 Low;         // FUNC_FACT_RANGE: DW_AT_low_pc; FUNC_FACT_RANGE_LIST: the first of its pairs in FuncRangePairs
  U32 Size;        // FUNC_FACT_RANGE: high - low; FUNC_FACT_RANGE_LIST: the number of pairs
  U32 DeclLine;    // FUNC_FACT_DECL_LINE
  U32 DeclFile;    // FUNC_FACT_DECL_FILE: the value of DW_AT_decl_file
  U16 DeclColumn;  // FUNC_FACT_DECL_COLUMN
  U16 Flags;       // ELF_FUNC_FACT_FLAGS
};
// One is kept for every function and inlined copy: 32 bytes each.
static_assert(sizeof(ELF_FUNC_FACTS) == 32);

enum ELF_FUNC_FACT_FLAGS : U16 {
  FUNC_FACT_RANGE = 1 << 0,          // its own DW_AT_low_pc and DW_AT_high_pc, low below high
  FUNC_FACT_RANGE_LIST = 1 << 1,     // its own DW_AT_ranges, read without error
  FUNC_FACT_DECL_LINE = 1 << 2,      // its own DW_AT_decl_line
  FUNC_FACT_DECL_COLUMN = 1 << 3,    // its own DW_AT_decl_column
  FUNC_FACT_DECL_FILE = 1 << 4,      // its own DW_AT_decl_file
  FUNC_FACT_DECLARATION = 1 << 5,    // it has a DW_AT_declaration attribute of its own
};

// One definition of the program's macro information: "NAME value".
struct ELF_MACRO {
  const char* Text;
};

// One entry of the source-line list, decoded from libdwarf's line record
// when the unit's line table is read. The upper half of its address, its
// unit and its file change seldom along the list: they are kept by runs of
// entries (ELF_FILE::LineAddrHigh, LineUnits and LinePathRuns; ELF_GetLineAddress,
// ELF_GetLineUnit, ELF_GetLinePathIndex). The line and the column share one
// word with the flags; a line from 2^20 or a column from 2^9 is kept aside
// in ELF_FILE::LineWide.
struct ELF_LINE_ENTRY {
  U32 AddrLow;  // the lower 32 bits of the address
  U32 Bits;     // ELF_LINE_END, ELF_LINE_STMT, ELF_LINE_WIDE and the line and column
};
// Millions of entries are kept: 8 bytes each.
static_assert(sizeof(ELF_LINE_ENTRY) == 8);
// The entry ends a sequence.
constexpr U32 ELF_LINE_END = 1u << 31;
// The entry starts a statement (records without the flag count as one).
constexpr U32 ELF_LINE_STMT = 1u << 30;
// The line and column are kept aside: the low bits index the wide list.
constexpr U32 ELF_LINE_WIDE = 1u << 29;
constexpr unsigned ELF_LINE_NO_BITS = 20;      // the line, in the low bits
constexpr unsigned ELF_LINE_COLUMN_BITS = 9;   // the column, above the line
constexpr U32 ELF_LINE_WIDE_INDEX = ELF_LINE_WIDE - 1;

// A line and column (0 when the line program gave none).
struct ELF_LINE_POS {
  U32 LineNo;
  U32 Column;
};

// The entry of a line record; a line or column that does not fit goes to
// the end of *pWide.
inline ELF_LINE_ENTRY ELF_MakeLineEntry(U32 AddrLow, ELF_LINE_POS Pos, bool IsEnd, bool IsStmt,
                                        std::vector<ELF_LINE_POS>* pWide) {
  U32 Bits = (IsEnd ? ELF_LINE_END : 0) | (IsStmt ? ELF_LINE_STMT : 0);
  if ((Pos.LineNo >> ELF_LINE_NO_BITS) == 0 && (Pos.Column >> ELF_LINE_COLUMN_BITS) == 0) {
    Bits |= Pos.LineNo | (Pos.Column << ELF_LINE_NO_BITS);
  } else {
    Bits |= ELF_LINE_WIDE | static_cast<U32>(pWide->size());
    pWide->push_back(Pos);
  }
  return {AddrLow, Bits};
}
inline bool ELF_IsLineEnd(const ELF_LINE_ENTRY& e) { return (e.Bits & ELF_LINE_END) != 0; }
inline bool ELF_IsLineStmt(const ELF_LINE_ENTRY& e) { return (e.Bits & ELF_LINE_STMT) != 0; }
// The line and column of an entry whose wide ones are kept in Wide.
inline ELF_LINE_POS ELF_GetLinePos(const ELF_LINE_ENTRY& e, const std::vector<ELF_LINE_POS>& Wide) {
  if (e.Bits & ELF_LINE_WIDE) {
    const U32 k = e.Bits & ELF_LINE_WIDE_INDEX;
    return k < Wide.size() ? Wide[k] : ELF_LINE_POS{0, 0};
  }
  return {e.Bits & ((1u << ELF_LINE_NO_BITS) - 1), (e.Bits >> ELF_LINE_NO_BITS) & ((1u << ELF_LINE_COLUMN_BITS) - 1)};
}

// A value that holds for runs of line entries: Value[k] from entry First[k]
// up to the next run; 0 before the first run.
struct ELF_LINE_RUNS {
  std::vector<U32> First;  // ascending
  std::vector<U32> Value;
  // Entry i, after every entry given before, has the value v.
  void Append(U32 i, U32 v) {
    if (v == (Value.empty() ? 0 : Value.back())) return;
    First.push_back(i);
    Value.push_back(v);
  }
  U32 At(U32 i) const {
    const auto It = std::upper_bound(First.begin(), First.end(), i);
    return It == First.begin() ? 0 : Value[static_cast<size_t>(It - First.begin()) - 1];
  }
  // The same for entries read in ascending order: *pRun, 0 at first, is the
  // number of runs started before the entry last asked about.
  U32 AtNext(U32 i, size_t* pRun) const {
    while (*pRun < First.size() && First[*pRun] <= i) ++*pRun;
    return *pRun == 0 ? 0 : Value[*pRun - 1];
  }
  void Clear() { *this = ELF_LINE_RUNS{}; }
};
// The most path texts the line entries can index.
constexpr U32 ELF_MAX_LINE_PATHS = 1u << 30;

// Per compile unit: the version of its line table.
struct ELF_UNIT_LINES {
  U16 Version = 0;
};

// A libdwarf handle of its own over a file's image, for a worker thread.
// libdwarf keeps a pointer to the access table, so the two stay together.
struct ELF_DWARF_HANDLE {
  Dwarf_Obj_Access_Interface Access{};
  Dwarf_Debug Dbg = nullptr;
};

// A file descriptor that closes itself.
struct ELF_FILE_DESCRIPTOR {
  int Fd = -1;
  ELF_FILE_DESCRIPTOR() = default;
  ~ELF_FILE_DESCRIPTOR();
  ELF_FILE_DESCRIPTOR(const ELF_FILE_DESCRIPTOR&) = delete;
  ELF_FILE_DESCRIPTOR& operator=(const ELF_FILE_DESCRIPTOR&) = delete;
};

struct ELF_FILE {
  READER_ARENA Arena;
  CLargeBlock ImageStore;
  const U8* Image = nullptr;
  U64 FileSize = 0;
  U8 Ready = 0;
  std::string Path;
  // Ranges of the image (offset, length; whole pages) handed back once read
  // into records of their own, read again from the file when asked for: only
  // while the file is still the one that was read (device, inode, size and
  // modification time). The file read is held open for that: a build that
  // writes a new file under the path leaves the one read as it was.
  ELF_FILE_DESCRIPTOR ImageFile;
  std::vector<std::pair<U64, U64>> DroppedImage;
  // The offsets the dropped ranges span, [low, high): a read elsewhere needs
  // no look at the list.
  std::atomic<U64> DroppedLow{~0ull};
  std::atomic<U64> DroppedHigh{0};
  // The program's code and data (the sections loaded with it) are handed back
  // in chunks of ELF_IMAGE_CHUNK bytes from ChunksLow on and read again chunk
  // by chunk, as readers ask for their bytes: ChunkDropped[k] is 1 while chunk
  // k is handed back. Not in DroppedImage, so that a read of code already read
  // again costs no lock.
  U64 ChunksLow = 0;
  U64 NumChunks = 0;
  std::unique_ptr<std::atomic<U8>[]> ChunkDropped;
  mutable std::mutex ImageLock;
  U64 FileDevice = 0;
  U64 FileInode = 0;
  I64 FileModifiedNs = 0;

  ELF_HEADER* Header = nullptr;
  ELF_SECTION_HEADER* Sections = nullptr;
  ELF_PROGRAM_HEADER* Segments = nullptr;
  I32 StrtabIndex = -1;
  I32 SymtabIndex = -1;

  // Symbols
  ELF_SYM_RECORD* Syms = nullptr;
  U32 NumSyms = 0;
  // The indexes hold the records' numbers (4 bytes each, where a pointer takes 8).
  U32* SortedSyms = nullptr;  // by start address
  U32* FuncSyms = nullptr;
  U32 NumFuncSyms = 0;
  U32* FileSyms = nullptr;
  U32 NumFileSyms = 0;

  // DWARF
  Dwarf_Debug Dbg = nullptr;
  Dwarf_Obj_Access_Interface DwarfAccess{};
  // libdwarf is not thread-safe: held while a DIE kept for loading on first
  // use is loaded through Dbg, whichever thread asks first.
  mutable std::mutex DieLoadLock;
  bool HideRnglists = false;   // DWARF 5 list sections whose headers are corrupt
  bool HideLoclists = false;
  // Location lists and expressions the reader checked before libdwarf reads them:
  // .debug_loclists and .debug_loc offsets, and the expressions' addresses in
  // the image -> they may be read (debuginfo/LocationChecks.h).
  std::unordered_map<U64, bool> LoclistFits;
  std::unordered_map<U64, bool> DebugLocFits;
  std::unordered_map<U64, bool> LocExprFits;
  // The call-site entries asked for: a call's return address -> the key of the
  // entry whose return address it is (0 for none), under its caller's entry.
  std::unordered_map<U64, U64> CallSiteAt;
  I32 SrcLang = 1;
  U16 DwarfVersion = 0;
  U16 AddrSize = 4;
  U64 DebugInfoSize = 0;
  U64 DebugTypesSize = 0;
  U64 CombinedSize = 0;
  // The DIE cache and the DIE info table, keyed by the DIE's offset in
  // .debug_info followed by .debug_types (its combined offset).
  COffsetMap<ELF_DIE_INFO> DieInfos;
  // Printed type names of the entries asked about, by DIE key (in the arena).
  std::unordered_map<U64, const char*> DieTypeNames;
  // The entries' lists, all in one array: list n (the numbers of
  // ELF_DIE_LIST_SET) is the run DieListRuns[n - 1] of DieListKeys. Keys are
  // appended at the end of the array: a list that grows while another one
  // ends the array is moved to the end first (ELF_AppendToDieList).
  std::vector<U64> DieListKeys;
  std::vector<ELF_DIE_LIST_RUN> DieListRuns;
  U32 LastDieList = 0;  // the list that ends DieListKeys, 0 for none
  // The DIEs the cache holds (null for a slot given up), and the extra
  // facts of the records: appended to by the load, and afterwards under
  // DieAppendLock.
  mutable CStableArray<Dwarf_Die> CachedDies;
  CStableArray<ELF_DIE_EXTRAS> DieExtras;
  mutable std::mutex DieAppendLock;
  std::unique_ptr<HASH_TABLE> NameIndex;
  std::vector<U64> CompUnitOffsets;   // unit offsets of .debug_info, ascending
  std::vector<U64> TypeUnitOffsets;
  std::vector<U64> CompUnits;         // DIE keys of the unit DIEs
  std::vector<U64> GlobalVars;
  std::vector<U64> Funcs;
  // By entry of Funcs and of GlobalVars: its own name (ELF_NO_OWN_NAME).
  std::vector<U32> FuncNames;
  std::vector<U32> GlobalVarNames;
  // The places in Funcs, ascending, of the functions whose own
  // DW_AT_main_subprogram the workers found, among those whose own name
  // they noted (FuncNames not 0).
  std::vector<U32> MainMarkedFuncs;
  std::vector<U64> Inlines;
  // The own facts of the entries of Funcs and Inlines that have any, by DIE
  // key, ascending; the {start, end} pairs of their range lists.
  std::vector<ELF_FUNC_FACTS> FuncFacts;
  std::vector<U64> FuncRangePairs;
  std::vector<U64> Types;
  std::vector<U64> Namespaces;
  std::vector<U64> NamespaceExts;
  std::vector<ELF_LINE_ENTRY> Lines;
  std::vector<ELF_LINE_POS> LineWide;      // lines and columns too large for their entries
  ELF_LINE_RUNS LineAddrHigh;              // the upper half of the entries' addresses
  ELF_LINE_RUNS LineUnits;                 // the entries' compile units
  ELF_LINE_RUNS LinePathRuns;              // the entries' files, by index into LinePaths
  std::vector<std::string> LinePaths;      // path texts of the line entries' files
  std::vector<ELF_UNIT_LINES> UnitLines;   // parallel to CompUnits
  bool AreLineRecordsDropped = false;      // Lines and the tables beside it handed back after the open
  size_t LineBytesDiscarded = 0;           // the bytes of Lines, from its start, handed back so far
  std::vector<ELF_MACRO> Macros;
  std::unordered_map<U64, std::vector<std::string>> UnitFiles;  // unit DIE offset -> file table
  std::unordered_map<U64, U16> UnitLineVersions;
  std::unordered_map<U64, U64> TypeSignatures;   // 8-byte type signature -> DIE key of the type                // unit DIE offset -> line table version
  Dwarf_Die MainFunc = nullptr;
  U32 NumCachedDies = 0;
  U32 NumMembers = 0;
  U32 NumLocals = 0;
  U32 MaxDepth = 0;
  U64 CurUnitOffset = ~0ull;          // unit libdwarf is positioned on (.debug_info)
  U64 CurTypeUnitOffset = ~0ull;

  // Call frames
  ELF_FRAME_TABLE Frames;  // points into Image
  I64 ReturnAddrReg = -1;
  I64 CfaOffsetFactor = 1;
  U64 LastCfaPc = ~0ull;
  ELF_SYM_LOC CfaRule{};
};

// The address and the compile unit of line entry i of the file.
inline U64 ELF_GetLineAddress(const ELF_FILE& f, U32 i) {
  return (static_cast<U64>(f.LineAddrHigh.At(i)) << 32) | f.Lines[i].AddrLow;
}
inline U32 ELF_GetLineUnit(const ELF_FILE& f, U32 i) { return f.LineUnits.At(i); }
// The index into LinePaths of the file of line entry i.
inline U32 ELF_GetLinePathIndex(const ELF_FILE& f, U32 i) { return f.LinePathRuns.At(i); }
