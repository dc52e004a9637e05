#pragma once
// Shared parts of our core support plug-ins: the host table the debugger hands
// over, memory and symbol access through it, the log, and the texts that both
// plug-ins produce (encodings, data items, base types).

#include <cstdint>
#include <string>

#include "platform/coreplugins/CorePluginApi.h"

namespace CorePlugin {

// The host table (a zeroed table until CORE_PLUGIN_SetAPI). 0, or -1 for a
// null table or a size other than CORE_DEBUGGER_API_SIZE.
int SetHost(const CORE_DEBUGGER_API* pApi, uint32_t Size);
const CORE_DEBUGGER_API& Host();

// Target bytes through the host's memory read, else from the program image.
// 0 when all Len bytes were read, -1 otherwise.
int ReadMemory(uint64_t Addr, uint32_t Len, uint8_t* pOut);

// Log through the host (printf-style); silent without a host.
void Log(int32_t Kind, const char* sFormat, ...) __attribute__((format(printf, 2, 3)));

// Name of the symbol that starts exactly at Addr, empty when none.
std::string SymbolAt(uint64_t Addr);

// Copies Text into a caller's buffer (always terminated). The text length,
// or -1 for a null buffer or a size of 0.
int CopyText(const std::string& Text, char* pBuf, uint32_t BufSize);

// "0x" and NumDigits upper-case hexadecimal digits (at least as many as the value needs).
std::string FormatHex(uint64_t Value, int NumDigits);

// A value as an operand text: decimal up to 9, hexadecimal above; negative values keep their sign.
std::string FormatImm(int64_t Value);

// Encoding text of Len bytes, as UnitSize-byte units in the given byte order,
// separated by blanks ("F000 F8D2"). Empty for a length of 0.
std::string FormatEncoding(const uint8_t* pBytes, uint32_t Len, uint32_t UnitSize, bool BigEndian);

// Data-item text: ".word\t0x…", ".hword\t0x…", ".byte\t0x…" (several bytes for other sizes).
std::string FormatDataText(const uint8_t* pBytes, uint32_t Len, bool BigEndian);

// The data slots shared by both plug-ins: data text and data encoding text of
// Size bytes at Addr (the plug-in's data byte order). The text length, or -1
// when the bytes cannot be read or the size is 0 or above 8.
int DisassembleData(uint64_t Addr, uint32_t Size, char* pBuf, uint32_t BufSize);
int GetDataEncodingText(uint64_t Addr, uint32_t Size, char* pBuf, uint32_t BufSize);
void SetDataBigEndian(bool BigEndian);

// Sizes of C base types for an ABI.
struct ABI_SIZES {
  uint32_t LongSize32;       // long in a 32-bit file
  uint32_t LongDoubleSize32; // long double in a 32-bit file
  uint32_t LongDoubleSize64; // long double in a 64-bit file
  bool CharSigned;           // plain char is signed
};
// Fills {type code, byte size, 0, signed flag}; 0, or -1 for an unknown code.
int GetBaseTypeInfo(const ABI_SIZES& Abi, uint32_t FileClass, uint32_t Code, uint32_t* paOut);

// Reads a little- or big-endian value of 1 to 8 bytes.
uint64_t LoadValue(const uint8_t* pBytes, uint32_t Len, bool BigEndian);

}  // namespace CorePlugin

namespace CorePlugin {

// Slots that both plug-ins fill the same way: data texts, register reads and
// writes through the probe, the mapping-symbol prefix "$", the ELF header
// byte order. MachineOk tells CheckElfHeader which ELF machines suit the core.
void FillCommonSlots(CORE_PLUGIN_API* pApi);
void SetElfMachine(uint16_t Machine32, uint16_t Machine64);

// Checks the arguments of GetAPI: 0, or -1 for a null table or a wrong size.
int CheckApiRequest(const CORE_PLUGIN_API* pApi, uint32_t Size);

// Reads the bytes of the instruction at Addr (up to 4). The number read: 4, 2
// near the end of readable memory, or 0.
uint32_t ReadInstBytes(uint64_t Addr, uint8_t* pBytes);

// Appends "\t<symbol>" for a branch target at which a symbol starts.
void AppendBranchSymbol(std::string& Text, const INST_INFO& Info);

// Fills the outputs of ClassifyMappingSymbol; 0.
int SetMappingSymbolKind(uint8_t Kind, const char* sText, uint8_t* pKind, char* pText, uint32_t BufSize);

// A semihosting request's operation and parameter from two registers (probe
// indexes): SEMIHOST_HALT_REQUEST, or SEMIHOST_HALT_NONE when they cannot be read.
int ReadSemihostingArgs(uint32_t TriloIdx0, uint32_t TriloIdx1, uint64_t* pValue0, uint64_t* pValue1);

// The register set of the loaded core, for the register slots.
struct CORE_REG_DESC_SET;
void SetRegSet(const CORE_REG_DESC_SET* pSet);
const CORE_REG_DESC_SET* GetRegSet();

}  // namespace CorePlugin
