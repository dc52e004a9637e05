#pragma once
// The assembler-source export: turns the loaded program into one source text
// for the GNU assembler, in unified ARM syntax for ARM cores and in the RISC-V
// assembler's syntax for RISC-V cores, that assembles to the same bytes. A context record holds the program model (symbols with unique
// labels, the sorted list of label addresses, the callers of each function)
// and the writer's place in the program (section, function, block,
// instruction); the writers of AsmExportText.cpp walk it.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/Types.h"
#include "debuginfo/ElfFile.h"

// The section flag of executable code (SHF_EXECINSTR).
constexpr U64 ASM_SHF_EXECINSTR = 0x4;

struct CDASM_OPTIONS {
  U32 Flags;          // 0x1 remove trailing NOPs of functions; 0x2 demangle names (reported only)
  U32 MaxFuncAlign;   // upper bound of a function's .balign; 0 none; 0x7FFFFFFF "Default"
  U32 ProducerVersion;  // printed as "V%u.%u%c"
};

enum CDASM_OPTION_FLAGS : U32 {
  CDASM_REMOVE_TRAILING_NOPS = 0x1,
  CDASM_DEMANGLE = 0x2,
};

// Kinds of a stretch of a code section, and of a data object.
enum CDASM_BLOCK_KINDS : I32 {
  CDASM_BLOCK_CODE = 0,
  CDASM_BLOCK_LITERAL = 1,
  CDASM_BLOCK_TBB = 2,
  CDASM_BLOCK_TBH = 3,
  CDASM_BLOCK_ADDR_TABLE = 4,
  CDASM_BLOCK_OBJECT = 5,
};

struct CDASM_SYMBOL {
  U64 Start = 0;  // function symbols aligned down to the instruction alignment
  U64 End = 0;
  U64 Size = 0;
  I32 Index = -1;  // ELF symbol number
  I32 Kind = 0;    // 1 no type, 2 object, 3 function, 0 other
  std::string Name;
  std::string Label;  // the name, or a qualified name when the name is not unique
};

struct CDASM_SECTION {
  U64 Start = 0;
  U64 End = 0;
  U64 Size = 0;
  I32 Index = -1;
  const U8* pData = nullptr;
  std::string Name;
};

struct CDASM_FUNCTION {
  CDASM_SYMBOL Sym;
  U64 CodeBytes = 0;
  U64 PoolBytes = 0;
  bool Tail = false;   // its last real instruction falls through
  bool Align = false;  // the function before it does not fall through
};

struct CDASM_BLOCK {
  I32 Kind = CDASM_BLOCK_CODE;
  U64 Start = 0;
  U64 End = 0;
  U64 Size = 0;
  U64 ItemSize = 0;
  I32 PoolCount = 0;
  std::vector<U64> PendingPool;  // addresses of the words that wait for the next pool
};

struct CDASM_INSTRUCTION {
  U64 Addr = ~0ull;
  U64 Target = 0;
  U32 Length = 0;
  U32 InstSet = 0;
  I32 FirstReg = -1;
  I32 BaseReg = -1;
  bool ReadsLiteral = false;
  bool HasTarget = false;
  bool NoFallThrough = false;
  std::string Mnemonic;
};

struct CDASM_CONTEXT {
  CDASM_OPTIONS Options{};
  // Program information
  U64 LoadAddr = ~0ull;
  U32 InstEndian = 0;
  U32 DataEndian = 0;
  U64 MaxFuncSize = 0;
  U64 MaxObjectSize = 0;
  U64 DataBytes = 0;
  U64 CodeBytes = 0;
  I32 NumSections = 0;
  I32 VectorSection = -1;  // -1 also where the core has no vector table
  bool ArmSyntax = true;   // unified ARM syntax (.syntax, .arm/.thumb, .pool); else RISC-V
  ELF_FILE* pFile = nullptr;
  std::string Source;
  // Where the writer stands
  CDASM_SECTION Section;
  CDASM_FUNCTION Function;
  U32 AnnouncedSet = 0;  // instruction set last announced in this section, 0 none
  CDASM_BLOCK Block;
  CDASM_INSTRUCTION Inst;
  // The model
  std::vector<CDASM_SYMBOL> Symbols;   // entry n is ELF symbol n; entry 0 stays empty
  std::vector<I32> FuncsByAddr;        // function symbols sorted by start
  std::vector<U64> Labels;             // sorted label addresses
  std::vector<std::vector<I32>> Callers;
  double Progress = 0;
  U32 ReportedPercent = 0;
  std::string Text;
  U64 TextCapacity = 0;  // 50 bytes per exported byte
  std::string OutputName;
  U32 MnemonicWidth = 8;  // W: operands start W - 1 characters after the mnemonic
  U32 InstAlign = 2;
  U32 MinInstLen = 2;
  U32 NumErrors = 0;
  // Labels the text names and the addresses they stand for, and the labels
  // it defines: what is named but never defined is set to its address at the end.
  std::map<std::string, U64> Referenced;
  std::set<std::string> Defined;
};

namespace CDASM {
// 0 and the context; -1 (and no context) when the ELF file is missing or the
// program has no exported bytes.
int Create(ELF_FILE* pFile, const char* sSource, const CDASM_OPTIONS* pOptions, CDASM_CONTEXT** ppContext);
int InitProgramInfo(CDASM_CONTEXT* pContext);
// Writes the whole text: 0 and the text (owned by the context); -1 when an
// argument is missing or a section could not be written (each problem is
// reported through the error callback).
int Export(CDASM_CONTEXT* pContext, const char* sPath, const char** psText);
void FreeCallerLists(CDASM_CONTEXT* pContext);
void FreeSymbolTable(CDASM_CONTEXT* pContext);
// Frees what the two above leave and the context itself.
void Free(CDASM_CONTEXT* pContext);

// Module-wide callbacks: problems (text and the value 1) and progress in
// percent with its increment.
void SetErrorCallback(void (*pfError)(const char* sText, int Value));
void SetProgressCallback(void (*pfProgress)(U32 Percent, double Increment));

// ---- Model queries (used by the text writer and the tests) ----
// Whether the name can give labels and symbolic operands: not empty and not
// starting with ".L", "$" or "?".
bool IsProperName(const std::string& sName);
// Index of the function symbol containing the address, -1 when none.
I32 FindFunctionAt(const CDASM_CONTEXT* pContext, U64 Addr);
// The label text of an address ("main", "_main_2", "g_Table+0x4"); empty when none.
std::string GetLabelText(CDASM_CONTEXT* pContext, U64 Addr);
I32 GetLabelOrdinal(CDASM_CONTEXT* pContext, U64 Addr);
bool IsLabel(const CDASM_CONTEXT* pContext, U64 Addr);
// The section text of an address: its name at the section start, else name+0xN.
std::string GetSectionText(const CDASM_CONTEXT* pContext, U64 Addr);
// Makes a symbol the current function (tail and align flags).
void SelectFunction(CDASM_CONTEXT* pContext, I32 SymIndex);
// Forms and classifies the block at the address inside the current section.
int UpdateBlock(CDASM_CONTEXT* pContext, U64 Addr);
// Reads a 1, 2 or 4-byte item of the current section in the data byte order.
int ReadValue(CDASM_CONTEXT* pContext, U64 Addr, U32 Size, U64* pValue);
// The 32-bit instruction word at the address, the first halfword high for Thumb.
int ReadInstWord(CDASM_CONTEXT* pContext, U64 Addr, U32 InstSet, U32* pWord);
// Reads the current instruction's information when the address changed.
void UpdateInstruction(CDASM_CONTEXT* pContext, U64 Addr);
// The symbolic text of the pointer-sized value stored at an address (or of
// the given value): label, label+0xN, section text; empty when plain.
std::string GetValueText(CDASM_CONTEXT* pContext, U64 LiteralAddr, U64 Value, bool HasAddr);
// A label line "name:" for the text; the name counts as defined.
std::string DefineLabel(CDASM_CONTEXT* pContext, const std::string& sLabel);
// Notes that the text names a label standing for an address.
void ReferenceLabel(CDASM_CONTEXT* pContext, const std::string& sLabel, U64 Addr);
// Reports a problem through the error callback.
void Report(CDASM_CONTEXT* pContext, const char* sFormat, ...) __attribute__((format(printf, 2, 3)));
void AddProgress(CDASM_CONTEXT* pContext, U64 Bytes);
bool IsExportedSection(const CDASM_CONTEXT* pContext, U32 Index);

// ---- Text writers (AsmExportText.cpp) ----
void PrintBanner(CDASM_CONTEXT* pContext);
void PrintFileInfo(CDASM_CONTEXT* pContext);
void PrintAdditionalInfo(CDASM_CONTEXT* pContext);
int PrintSection(CDASM_CONTEXT* pContext, U32 Index);
}  // namespace CDASM
