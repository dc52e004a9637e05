/*
 * Implements the slots and helpers that core plug-ins have in common. The debugger's function
 * table is copied into a static, and the memory, symbol and log helpers call through that copy.
 * The text formatters work on bytes already read and feed the two data slots. FillCommonSlots
 * hands out the slot functions; the register ones go on to the probe layer, and the system
 * register ones first resolve a name in the register set kept in State(). SetRegSet, SetElfMachine
 * and SetDataBigEndian therefore have to run before the slots that depend on them.
 */
#include "platform/coreplugins/PluginCommon.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace CorePlugin {

namespace {

// A function-local static is built on first use, so it does not depend on initialization order,
// and {} leaves its pointers null; that is why the helpers test a pointer before calling it.
CORE_DEBUGGER_API& HostTable() {
  static CORE_DEBUGGER_API Table{};
  return Table;
}

bool& DataBigEndian() {
  static bool Big = false;
  return Big;
}

}  // namespace

int SetHost(const CORE_DEBUGGER_API* pApi, uint32_t Size) {
  // The size must match exactly, because the assignment below copies the whole struct and relies
  // on both sides having the same layout.
  if (!pApi || Size != CORE_DEBUGGER_API_SIZE) {
    return -1;
  }
  HostTable() = *pApi;
  return 0;
}

const CORE_DEBUGGER_API& Host() { return HostTable(); }

int ReadMemory(uint64_t Addr, uint32_t Len, uint8_t* pOut) {
  if (!pOut || Len == 0) {
    return -1;
  }
  const CORE_DEBUGGER_API& H = Host();
  // The two calls report success differently: the memory read returns 0, the image read returns
  // the byte count, so a short image read counts as a failure. Use pOut only after a result of 0.
  if (H.pfReadMemory && H.pfReadMemory(Addr, Len, pOut) == 0) {
    return 0;
  }
  if (H.pfReadProgramImage && H.pfReadProgramImage(Addr, Len, pOut) == static_cast<int>(Len)) {
    return 0;
  }
  return -1;
}

void Log(int32_t Kind, const char* sFormat, ...) {
  const CORE_DEBUGGER_API& H = Host();
  if (!H.pfLog) {
    return;
  }
  // Longer messages are cut to 511 characters; vsnprintf still terminates them.
  char acText[512];
  va_list Args;
  va_start(Args, sFormat);
  vsnprintf(acText, sizeof(acText), sFormat, Args);
  va_end(Args);
  H.pfLog(acText, Kind);
}

std::string SymbolAt(uint64_t Addr) {
  const CORE_DEBUGGER_API& H = Host();
  if (!H.pfGetSymbolAt) {
    return {};
  }
  char* sName = nullptr;
  uint64_t Start = 0;
  uint64_t End = 0;
  // An address inside a symbol does not count: if the host reports a start of 0x100 for address
  // 0x104, the result is empty.
  if (H.pfGetSymbolAt(Addr, &sName, &Start, &End) < 0 || !sName || !*sName || Start != Addr) {
    return {};
  }
  return sName;
}

int CopyText(const std::string& Text, char* pBuf, uint32_t BufSize) {
  if (!pBuf || BufSize == 0) {
    return -1;
  }
  // Leaves room for the terminator, and the result is the length copied: "ABCDE" into 4 bytes
  // stores "ABC" and returns 3. BufSize - 1 cannot wrap, as 0 was rejected above.
  size_t n = Text.size() < BufSize - 1 ? Text.size() : BufSize - 1;
  memcpy(pBuf, Text.data(), n);
  pBuf[n] = 0;
  return static_cast<int>(n);
}

std::string FormatHex(uint64_t Value, int NumDigits) {
  char ac[32];
  snprintf(ac, sizeof(ac), "0x%0*llX", NumDigits, static_cast<unsigned long long>(Value));
  return ac;
}

std::string FormatImm(int64_t Value) {
  char ac[32];
  // Negating in unsigned arithmetic also covers the smallest int64_t, whose magnitude has no
  // signed form. -9 gives "-9", -16 gives "-0x10".
  uint64_t Magnitude = Value < 0 ? 0 - static_cast<uint64_t>(Value) : static_cast<uint64_t>(Value);
  if (Magnitude <= 9) {
    snprintf(ac, sizeof(ac), "%s%llu", Value < 0 ? "-" : "", static_cast<unsigned long long>(Magnitude));
  } else {
    snprintf(ac, sizeof(ac), "%s0x%llX", Value < 0 ? "-" : "", static_cast<unsigned long long>(Magnitude));
  }
  return ac;
}

uint64_t LoadValue(const uint8_t* pBytes, uint32_t Len, bool BigEndian) {
  uint64_t v = 0;
  for (uint32_t i = 0; i < Len && i < 8; ++i) {
    // Bytes are taken most significant first in either order: little-endian 34 12 starts at k = 1
    // and builds 0x12, then 0x1234.
    uint32_t k = BigEndian ? i : Len - 1 - i;
    v = (v << 8) | pBytes[k];
  }
  return v;
}

std::string FormatEncoding(const uint8_t* pBytes, uint32_t Len, uint32_t UnitSize, bool BigEndian) {
  std::string Text;
  // A unit of 0 would never advance the loop.
  if (UnitSize == 0) {
    UnitSize = 1;
  }
  for (uint32_t i = 0; i < Len; i += UnitSize) {
    // The last unit may be shorter: 6 bytes in units of 4 give a group of 8 digits and one of 4.
    // The width of 2 * n keeps leading zeros.
    uint32_t n = Len - i < UnitSize ? Len - i : UnitSize;
    char ac[24];
    snprintf(ac, sizeof(ac), "%0*llX", static_cast<int>(2 * n),
             static_cast<unsigned long long>(LoadValue(pBytes + i, n, BigEndian)));
    if (!Text.empty()) {
      Text += ' ';
    }
    Text += ac;
  }
  return Text;
}

std::string FormatDataText(const uint8_t* pBytes, uint32_t Len, bool BigEndian) {
  const char* sDirective = nullptr;
  switch (Len) {
    case 1: sDirective = ".byte"; break;
    case 2: sDirective = ".hword"; break;
    case 4: sDirective = ".word"; break;
    case 8: sDirective = ".dword"; break;
    default: break;
  }
  if (sDirective) {
    return std::string(sDirective) + "\t" + FormatHex(LoadValue(pBytes, Len, BigEndian), static_cast<int>(2 * Len));
  }
  // Other lengths are listed in memory order, so BigEndian has no effect: 01 02 03 gives 0x01,
  // 0x02, 0x03.
  std::string Text = ".byte\t";
  for (uint32_t i = 0; i < Len; ++i) {
    if (i) {
      Text += ", ";
    }
    Text += FormatHex(pBytes[i], 2);
  }
  return Text;
}

void SetDataBigEndian(bool BigEndian) { DataBigEndian() = BigEndian; }

int DisassembleData(uint64_t Addr, uint32_t Size, char* pBuf, uint32_t BufSize) {
  uint8_t ab[8];
  // The size tests must come before the read, since ab holds only 8 bytes.
  if (Size == 0 || Size > 8 || ReadMemory(Addr, Size, ab) != 0) {
    return -1;
  }
  CopyText(FormatDataText(ab, Size, DataBigEndian()), pBuf, BufSize);
  // The result is the number of target bytes covered, not the length of the text.
  return static_cast<int>(Size);
}

int GetDataEncodingText(uint64_t Addr, uint32_t Size, char* pBuf, uint32_t BufSize) {
  uint8_t ab[8];
  if (Size == 0 || Size > 8 || ReadMemory(Addr, Size, ab) != 0) {
    return -1;
  }
  // Sizes such as 3 or 6 are shown as single bytes, matching the .byte list of FormatDataText.
  uint32_t Unit = (Size == 2 || Size == 4 || Size == 8) ? Size : 1;
  CopyText(FormatEncoding(ab, Size, Unit, DataBigEndian()), pBuf, BufSize);
  return static_cast<int>(Size);
}

int GetBaseTypeInfo(const ABI_SIZES& Abi, uint32_t FileClass, uint32_t Code, uint32_t* paOut) {
  if (!paOut) {
    return -1;
  }
  // 2 is the ELF class of 64-bit files; any other value is treated as 32-bit.
  bool Is64 = FileClass == 2;
  uint32_t PtrSize = Is64 ? 8 : 4;
  uint32_t Size = 0;
  bool Signed = false;
  switch (Code) {
    case BASE_TYPE_CHAR: Size = 1; Signed = Abi.CharSigned; break;
    case BASE_TYPE_UCHAR: Size = 1; break;
    case BASE_TYPE_SHORT: Size = 2; Signed = true; break;
    case BASE_TYPE_USHORT: Size = 2; break;
    case BASE_TYPE_INT: Size = 4; Signed = true; break;
    case BASE_TYPE_UINT: Size = 4; break;
    case BASE_TYPE_LONG: Size = Is64 ? 8 : Abi.LongSize32; Signed = true; break;
    case BASE_TYPE_ULONG: Size = Is64 ? 8 : Abi.LongSize32; break;
    case BASE_TYPE_LONGLONG: Size = 8; Signed = true; break;
    case BASE_TYPE_ULONGLONG: Size = 8; break;
    case BASE_TYPE_FLOAT: Size = 4; Signed = true; break;
    case BASE_TYPE_DOUBLE: Size = 8; Signed = true; break;
    case BASE_TYPE_LONGDOUBLE: Size = Is64 ? Abi.LongDoubleSize64 : Abi.LongDoubleSize32; Signed = true; break;
    case BASE_TYPE_BOOL: Size = 1; break;
    case BASE_TYPE_POINTER: Size = PtrSize; break;
    case BASE_TYPE_ENUM: Size = 4; Signed = true; break;
    default: return -1;
  }
  // paOut needs room for four values and stays untouched for an unknown code.
  paOut[0] = Code;
  paOut[1] = Size;
  paOut[2] = 0;
  paOut[3] = Signed ? 1 : 0;
  return 0;
}

}  // namespace CorePlugin

#include "platform/coreplugins/CoreRegisters.h"
#include "platform/coreplugins/ProbeAccess.h"

namespace CorePlugin {

namespace {

struct COMMON_STATE {
  uint16_t Machine32 = 0;
  uint16_t Machine64 = 0;
  const CORE_REG_DESC_SET* pRegSet = nullptr;
};

COMMON_STATE& State() {
  static COMMON_STATE s;
  return s;
}

int ReadRegsSlot(uint32_t Cnt, const uint32_t* paIdx, uint32_t NumBytes, uint64_t* paValues, uint8_t* paStatus) {
  // The 64-bit factor keeps the product from wrapping: a Cnt of 0x20000000 needs 0x100000000
  // bytes, which would be 0 in 32 bits.
  if (Cnt == 0 || !paIdx || !paValues || NumBytes < Cnt * 8ull) {
    return -1;
  }
  return PROBE_ReadRegs(Cnt, paIdx, paValues, paStatus);
}

int WriteRegsSlot(uint32_t Cnt, const uint32_t* paIdx, uint32_t NumBytes, const uint64_t* paValues, uint8_t*) {
  if (Cnt == 0 || !paIdx || !paValues || NumBytes < Cnt * 8ull) {
    return -1;
  }
  return PROBE_WriteRegs(Cnt, paIdx, paValues);
}

int SysRegSlot(const char* sName, uint32_t Size, uint64_t* pValue, bool Write) {
  const CORE_REG_DESC_SET* pSet = State().pRegSet;
  if (!pSet || !pValue || Size < 8) {
    return -1;
  }
  const CORE_REG_DESC* pReg = REGS_FindByName(*pSet, sName);
  // A negative index must be rejected before the cast below turns it into a huge unsigned one.
  if (!pReg || pReg->TriloIndex < 0) {
    return -1;
  }
  uint32_t Idx = static_cast<uint32_t>(pReg->TriloIndex);
  if (Write) {
    return PROBE_WriteRegs(1, &Idx, pValue);
  }
  // PROBE_ReadRegs can return 0 although a single register failed, so the status has to be checked
  // too.
  uint8_t Status = 1;
  return (PROBE_ReadRegs(1, &Idx, pValue, &Status) == 0 && Status == 0) ? 0 : -1;
}

int ReadSysRegSlot(const char* sName, uint32_t Size, uint64_t* pValue) { return SysRegSlot(sName, Size, pValue, false); }
int WriteSysRegSlot(const char* sName, uint32_t Size, uint64_t* pValue) { return SysRegSlot(sName, Size, pValue, true); }

int InitSemihostingSlot(const char*) { return 0; }
void ExitSemihostingSlot() {}

int GetMappingSymbolPrefixSlot(char* pBuf, uint32_t BufSize) {
  if (!pBuf || BufSize < 2) {
    return 0;
  }
  CopyText("$", pBuf, BufSize);
  return 1;
}

bool IsElfHeader(uint32_t HeaderSize, const uint8_t* pHeader) {
  // 52 bytes is the size of a 32-bit ELF header, so callers can read the fields up to offset 19
  // without further checks. Those fields have the same offsets in 64-bit files.
  return pHeader && HeaderSize >= 52 && pHeader[0] == 0x7F && pHeader[1] == 'E' && pHeader[2] == 'L' &&
         pHeader[3] == 'F';
}

int GetElfHeaderInfoSlot(uint32_t HeaderSize, const uint8_t* pHeader, int32_t* pDataEndian, int32_t* pInstEndian) {
  if (!IsElfHeader(HeaderSize, pHeader)) {
    return -1;
  }
  int32_t Big = pHeader[5] == 2 ? 1 : 0;  // EI_DATA: 2 = big endian
  if (pInstEndian) {
    *pInstEndian = Big;
  }
  if (pDataEndian) {
    *pDataEndian = Big;
  }
  return 0;
}

int CheckElfHeaderSlot(uint32_t HeaderSize, const uint8_t* pHeader) {
  if (!IsElfHeader(HeaderSize, pHeader)) {
    return 1;
  }
  bool Big = pHeader[5] == 2;
  // The machine field at offset 18 is stored in the file's own byte order, so that order has to be
  // determined first.
  uint16_t Machine = static_cast<uint16_t>(LoadValue(pHeader + 18, 2, Big));
  uint8_t Class = pHeader[4];
  const COMMON_STATE& s = State();
  // A Machine64 of 0 means that no 64-bit file is accepted; without the test, a header with
  // machine 0 would match.
  if ((Class == 1 && Machine == s.Machine32) || (Class == 2 && s.Machine64 && Machine == s.Machine64)) {
    return 0;
  }
  return 1;
}

}  // namespace

uint32_t ReadInstBytes(uint64_t Addr, uint8_t* pBytes) {
  // Trying 4 bytes first and then 2 still finds a short instruction in the last two readable
  // bytes. pBytes needs room for 4 in either case.
  if (ReadMemory(Addr, 4, pBytes) == 0) {
    return 4;
  }
  return ReadMemory(Addr, 2, pBytes) == 0 ? 2 : 0;
}

void AppendBranchSymbol(std::string& Text, const INST_INFO& Info) {
  if (Info.Flags & INST_FLAG_BRANCH) {
    std::string Sym = SymbolAt(Info.Target);
    if (!Sym.empty()) {
      Text += "\t<" + Sym + ">";
    }
  }
}

int SetMappingSymbolKind(uint8_t Kind, const char* sText, uint8_t* pKind, char* pText, uint32_t BufSize) {
  if (pKind) {
    *pKind = Kind;
  }
  if (pText) {
    CopyText(sText, pText, BufSize);
  }
  return 0;
}

int ReadSemihostingArgs(uint32_t TriloIdx0, uint32_t TriloIdx1, uint64_t* pValue0, uint64_t* pValue1) {
  const uint32_t aIdx[2] = {TriloIdx0, TriloIdx1};
  uint64_t aValues[2] = {0, 0};
  // Preset to failed; both registers must be read, otherwise the outputs stay untouched.
  uint8_t aStatus[2] = {1, 1};
  if (PROBE_ReadRegs(2, aIdx, aValues, aStatus) != 0 || aStatus[0] || aStatus[1]) {
    return SEMIHOST_HALT_NONE;
  }
  if (pValue0) {
    *pValue0 = aValues[0];
  }
  if (pValue1) {
    *pValue1 = aValues[1];
  }
  return SEMIHOST_HALT_REQUEST;
}

void SetElfMachine(uint16_t Machine32, uint16_t Machine64) {
  State().Machine32 = Machine32;
  State().Machine64 = Machine64;
}

// Only the pointer is kept, so the set must outlive its use. With null, the system register slots
// return -1.
void SetRegSet(const CORE_REG_DESC_SET* pSet) { State().pRegSet = pSet; }
const CORE_REG_DESC_SET* GetRegSet() { return State().pRegSet; }

int CheckApiRequest(const CORE_PLUGIN_API* pApi, uint32_t Size) {
  return (pApi && Size == CORE_PLUGIN_API_SIZE) ? 0 : -1;
}

// Sets only the slots below and leaves the others in the table as they are. pApi is not tested
// here, so CheckApiRequest has to succeed first.
void FillCommonSlots(CORE_PLUGIN_API* pApi) {
  pApi->pfReadRegs = ReadRegsSlot;
  pApi->pfWriteRegs = WriteRegsSlot;
  pApi->pfReadSysReg = ReadSysRegSlot;
  pApi->pfWriteSysReg = WriteSysRegSlot;
  pApi->pfGetDataEncodingText = GetDataEncodingText;
  pApi->pfDisassembleData = DisassembleData;
  pApi->pfGetMappingSymbolPrefix = GetMappingSymbolPrefixSlot;
  pApi->pfGetElfHeaderInfo = GetElfHeaderInfoSlot;
  pApi->pfCheckElfHeader = CheckElfHeaderSlot;
  pApi->pfInitSemihosting = InitSemihostingSlot;
  pApi->pfExitSemihosting = ExitSemihostingSlot;
}

}  // namespace CorePlugin

// Exports that both plug-ins share.
extern "C" {

CORE_PLUGIN_EXPORT int CORE_PLUGIN_SetAPI(const CORE_DEBUGGER_API* pApi, uint32_t Size) {
  return CorePlugin::SetHost(pApi, Size);
}

CORE_PLUGIN_EXPORT uint32_t CORE_PLUGIN_GetVersion(void) { return 100; }

}  // extern "C"
