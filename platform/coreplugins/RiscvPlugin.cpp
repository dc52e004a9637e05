// CoralinRISCV: our core support plug-in for RISC-V cores (RV32IMAC and
// RV64IMAC with Zicsr), decoding with our own decoder.

#include <cstring>

#include "platform/coreplugins/CorePluginApi.h"
#include "platform/coreplugins/CoreRegisters.h"
#include "platform/coreplugins/PluginCommon.h"
#include "platform/coreplugins/ProbeAccess.h"
#include "platform/coreplugins/RiscvDecoder.h"
#include "platform/probe/ProbeApi.h"

using namespace CorePlugin;

namespace {

const uint16_t EM_RISCV_MACHINE = 243;

// Register numbers are DWARF numbers (x0-x31 0-31); the PC, which has none,
// takes 64. The probe index column is the probe layer's numbering.
#define RV_REGS(Size)                                                                                               \
  {"zero", "x0", 0, 0, Size}, {"ra", "x1", 1, 1, Size}, {"sp", "x2", 2, 2, Size}, {"gp", "x3", 3, 3, Size},          \
      {"tp", "x4", 4, 4, Size}, {"t0", "x5", 5, 5, Size}, {"t1", "x6", 6, 6, Size}, {"t2", "x7", 7, 7, Size},        \
      {"s0", "x8", 8, 8, Size}, {"s1", "x9", 9, 9, Size}, {"a0", "x10", 10, 10, Size},                               \
      {"a1", "x11", 11, 11, Size}, {"a2", "x12", 12, 12, Size}, {"a3", "x13", 13, 13, Size},                         \
      {"a4", "x14", 14, 14, Size}, {"a5", "x15", 15, 15, Size}, {"a6", "x16", 16, 16, Size},                         \
      {"a7", "x17", 17, 17, Size}, {"s2", "x18", 18, 18, Size}, {"s3", "x19", 19, 19, Size},                         \
      {"s4", "x20", 20, 20, Size}, {"s5", "x21", 21, 21, Size}, {"s6", "x22", 22, 22, Size},                         \
      {"s7", "x23", 23, 23, Size}, {"s8", "x24", 24, 24, Size}, {"s9", "x25", 25, 25, Size},                         \
      {"s10", "x26", 26, 26, Size}, {"s11", "x27", 27, 27, Size}, {"t3", "x28", 28, 28, Size},                       \
      {"t4", "x29", 29, 29, Size}, {"t5", "x30", 30, 30, Size}, {"t6", "x31", 31, 31, Size}, {                        \
    "pc", nullptr, 64, 32, Size                                                                                      \
  }
// Machine-mode CSRs: reached by name (system registers) and by probe index.
#define RV_CSRS(Size)                                                                                        \
  {"mstatus", nullptr, REG_NO_NONE, 33, Size}, {"misa", nullptr, REG_NO_NONE, 34, Size},                      \
      {"mie", nullptr, REG_NO_NONE, 35, Size}, {"mtvec", nullptr, REG_NO_NONE, 36, Size},                     \
      {"mscratch", nullptr, REG_NO_NONE, 37, Size}, {"mepc", nullptr, REG_NO_NONE, 38, Size},                 \
      {"mcause", nullptr, REG_NO_NONE, 39, Size}, {"mtval", nullptr, REG_NO_NONE, 40, Size},                  \
      {"mip", nullptr, REG_NO_NONE, 41, Size}, {"mcycle", nullptr, REG_NO_NONE, 42, Size}, {                  \
    "minstret", nullptr, REG_NO_NONE, 43, Size                                                                \
  }

// Both tables hold the same rows and differ only in the register size, 4 or 8 bytes. A register is
// added in the macro, so the two cannot drift apart.
const CORE_REG_DESC s_aRegs32[] = {RV_REGS(4), RV_CSRS(4)};
const CORE_REG_DESC s_aRegs64[] = {RV_REGS(8), RV_CSRS(8)};
const CORE_REG_DESC_SET s_Set32 = {s_aRegs32, sizeof(s_aRegs32) / sizeof(s_aRegs32[0])};
const CORE_REG_DESC_SET s_Set64 = {s_aRegs64, sizeof(s_aRegs64) / sizeof(s_aRegs64[0])};

// The probe indexes of the table are the probe layer's.
static_assert(VEZOVUZE_RV_REG_X0 == 0 && VEZOVUZE_RV_REG_PC == 32 && VEZOVUZE_RV_REG_MSTATUS == 33 &&
                  VEZOVUZE_RV_REG_MISA == 34 && VEZOVUZE_RV_REG_MIE == 35 && VEZOVUZE_RV_REG_MTVEC == 36 &&
                  VEZOVUZE_RV_REG_MSCRATCH == 37 && VEZOVUZE_RV_REG_MEPC == 38 && VEZOVUZE_RV_REG_MCAUSE == 39 &&
                  VEZOVUZE_RV_REG_MTVAL == 40 && VEZOVUZE_RV_REG_MIP == 41 && VEZOVUZE_RV_REG_MCYCLE == 42 &&
                  VEZOVUZE_RV_REG_MINSTRET == 43,
              "probe register indexes of the RISC-V cores");

// These two are register numbers of the table, while the two below are probe indexes. For x
// registers both numberings agree, but the PC is 64 here and 32 at the probe, so they must not be
// mixed.
const uint32_t REG_SP = 2;
const uint32_t REG_PC = 64;
const uint32_t TRILO_A0 = 10;
const uint32_t TRILO_A1 = 11;

// Core ids: family 0x13 (top byte); the variant byte 0x40 marks an RV64 core.
bool IsRv64Core(uint32_t CoreId) { return ((CoreId >> 16) & 0xFF) == 0x40; }

// What the slots share between calls. Rv64 drives the register table, the decoder and the reported
// sizes, so it is changed through SelectCore, which also hands over the matching table.
struct RV_STATE {
  CORE_INFO Info{};
  bool Rv64 = false;
  bool SemihostAtHaltBP = false;  // the last request came from the halt breakpoint
};

// A single instance, created at first use.
RV_STATE& State() {
  static RV_STATE s;
  return s;
}

const CORE_REG_DESC_SET& RegSet() { return State().Rv64 ? s_Set64 : s_Set32; }

// The flag must be set before RegSet is called, as RegSet picks the table from it; the other way
// round the table of the previous core would be handed on.
void SelectCore(uint32_t CoreId) {
  State().Rv64 = IsRv64Core(CoreId);
  SetRegSet(&RegSet());
}

// A null pointer leaves the current state as it was. Otherwise the core is selected again from the
// given id, so a change between RV32 and RV64 also switches the register table. DataEndian 1 means
// big-endian data.
int ApplyCoreInfo(const CORE_INFO* pInfo) {
  if (!pInfo) {
    return -1;
  }
  State().Info = *pInfo;
  SelectCore(static_cast<uint32_t>(pInfo->CoreId));
  SetDataBigEndian(pInfo->DataEndian == 1);
  return 0;
}

int Init(const CORE_INFO* pInfo) { return ApplyCoreInfo(pInfo); }
int Reconfigure(const CORE_INFO* pInfo) { return ApplyCoreInfo(pInfo); }

// A larger Size is accepted, but only the structure known here is cleared and filled. The values
// follow the core chosen last, so SelectCore must have run before.
int GetStaticInfo(CORE_STATIC_INFO* pInfo, uint32_t Size) {
  if (!pInfo || Size < sizeof(CORE_STATIC_INFO)) {
    return -1;
  }
  uint32_t XLen = State().Rv64 ? 8 : 4;
  memset(pInfo, 0, sizeof(*pInfo));
  pInfo->DefaultAddrSize = XLen;
  pInfo->AddrSize = XLen;
  pInfo->NumRegs = REGS_GetNumRegs(RegSet());
  pInfo->RegSize = XLen;
  pInfo->PCRegSize = XLen;
  pInfo->SPRegSize = XLen;
  // Compressed instructions make any even address a possible start, hence the step and alignment
  // of 2 and lengths of 2 to 4.
  pInfo->ScanStep = 2;
  pInfo->SeqDistance = 4;
  pInfo->InstAlign = 2;
  pInfo->MinInstLen = 2;
  pInfo->MaxInstLen = 4;
  pInfo->MaxMnemonicLen = 10;
  pInfo->MaxTriloRegIndex = REGS_GetMaxTriloIndex(RegSet());
  pInfo->MaxUnwindRegIndex = REG_PC;
  pInfo->SPRegIndex = REG_SP;
  pInfo->PCRegIndex = REG_PC;
  return 0;
}

// A null pointer is tolerated and still answers 0.
int GetDisasmMode(int32_t* pMode) {
  if (pMode) {
    *pMode = State().Rv64 ? INST_SET_RV64 : INST_SET_RV32;
  }
  return 0;
}

// Answers mode 0 whatever the address or the other arguments.
uint32_t GetBPMode(uint32_t, uint64_t, uint32_t, uint32_t) { return 0; }

int GetTriloRegIndex(uint32_t RegNo) { return REGS_GetTriloIndex(RegSet(), RegNo); }

// Goes by the id passed in, not by the selected core, so another core can be named without
// touching the state.
int GetCoreName(uint32_t CoreId, char* pBuf, uint32_t BufSize) {
  CopyText(IsRv64Core(CoreId) ? "RV64IMAC" : "RV32IMAC", pBuf, BufSize);
  return 0;
}

// Like GetCoreName it goes by the id passed in, but it reports a negative result of the copy as
// -1.
int GetCpuSvdFileName(int32_t Core, char* pBuf, uint32_t BufSize) {
  return CopyText(IsRv64Core(static_cast<uint32_t>(Core)) ? "RISCV64.svd" : "RISCV32.svd", pBuf, BufSize) < 0 ? -1
                                                                                                                : 0;
}

// Decodes the instruction at Addr, reading its bytes through the host.
bool DecodeAt(uint64_t Addr, RV_DECODED* pOut, uint8_t* pBytes) {
  uint8_t ab[4];
  // A buffer passed by the caller must hold 4 bytes and keeps the raw bytes for later use; without
  // one they go to the local array.
  uint8_t* p = pBytes ? pBytes : ab;
  // The return value of ReadInstBytes is used as the number of bytes available, so when it is 2
  // just a compressed instruction can be decoded.
  return RV_Decode(Addr, p, ReadInstBytes(Addr, p), State().Rv64, pOut);
}

// The result is written on failure as well, with length 0, so the caller finds no leftovers of an
// earlier instruction.
int GetInstInfo(uint32_t, uint64_t Addr, INST_INFO* pInfo) {
  if (!pInfo) {
    return -1;
  }
  RV_DECODED d;
  bool Ok = DecodeAt(Addr, &d, nullptr);
  *pInfo = d.Info;
  return Ok ? 0 : -1;
}

// Returns the length in bytes, 2 or 4, so that the caller can step to the next instruction; on
// failure it hands CopyText an empty text and returns -1.
int DisassembleInst(uint32_t, uint64_t Addr, uint32_t, char* pBuf, uint32_t BufSize) {
  RV_DECODED d;
  if (!DecodeAt(Addr, &d, nullptr)) {
    CopyText("", pBuf, BufSize);
    return -1;
  }
  std::string Text = RV_FormatText(d);
  AppendBranchSymbol(Text, d.Info);
  CopyText(Text, pBuf, BufSize);
  return static_cast<int>(d.Info.Length);
}

int GetInstEncodingText(uint32_t, uint64_t Addr, uint8_t, char* pBuf, uint32_t BufSize) {
  RV_DECODED d;
  uint8_t ab[4];
  // Takes the raw bytes from the decode itself, so the encoding is formatted from the same read
  // that gave the length.
  if (!DecodeAt(Addr, &d, ab)) {
    CopyText("", pBuf, BufSize);
    return -1;
  }
  CopyText(FormatEncoding(ab, d.Info.Length, d.Info.Length, false), pBuf, BufSize);
  return static_cast<int>(d.Info.Length);
}

// Mapping symbols: "$x" code, "$d" data, optionally followed by ".name" or an ISA string.
int ClassifyMappingSymbol(const char* sName, uint8_t* pKind, char* pText, uint32_t BufSize) {
  if (!sName || sName[0] != '$' || !sName[1]) {
    return -1;
  }
  // "$d" must end there or go on with a dot, so "$d.1" is data but "$data" is no mapping symbol.
  if (sName[1] == 'd' && (!sName[2] || sName[2] == '.')) {
    return SetMappingSymbolKind(MAPPING_KIND_DATA, "data", pKind, pText, BufSize);
  }
  // Any ending is accepted here, because an ISA string follows the x without a separator, as in
  // "$xrv32i".
  if (sName[1] == 'x') {
    return SetMappingSymbolKind(MAPPING_KIND_CODE, "code", pKind, pText, BufSize);
  }
  return -1;
}

int GetBaseTypeInfoSlot(uint32_t Type, uint32_t Code, uint32_t* paOut) {
  // RV32 and RV64 share this one set of sizes.
  static const ABI_SIZES s_Abi = {4, 16, 16, false};
  return GetBaseTypeInfo(s_Abi, Type, Code, paOut);
}

// A semihosting request is the sequence "slli x0, x0, 0x1f; ebreak; srai x0, x0, 7"
// with the PC at the ebreak, or a halt at the halt breakpoint (PC all ones):
// operation in a0, parameter in a1.
bool IsSemihostTrapAt(uint64_t PC) {
  uint8_t ab[12];
  // Twelve bytes from PC - 4 cover the three words, so the ebreak lies at offset 4. The lower
  // bound keeps the subtraction from wrapping below address 0, and the words are compared only
  // after a successful read. A compressed ebreak does not match.
  return PC >= 4 && ReadMemory(PC - 4, sizeof(ab), ab) == 0 && LoadValue(ab, 4, false) == 0x01F01013 &&
         LoadValue(ab + 4, 4, false) == 0x00100073 && LoadValue(ab + 8, 4, false) == 0x40705013;
}

int ClassifySemihostingHalt(uint64_t PC, uint64_t* pValue0, uint64_t* pValue1, void*) {
  // The all-ones PC is tested first, so no memory is read around that address.
  if (PC != ~0ull && !IsSemihostTrapAt(PC)) {
    return SEMIHOST_HALT_NONE;
  }
  // Kept for OnSemihostingCompleted, which needs to know how the request came in. A halt that is
  // no request returns above and leaves the value alone.
  State().SemihostAtHaltBP = PC == ~0ull;
  return ReadSemihostingArgs(TRILO_A0, TRILO_A1, pValue0, pValue1);
}

// The result of a semihosting operation goes back to the program in a0. A
// request at the halt breakpoint on a function's entry returns from that
// function at once (to ra), so that its body cannot change a0; the device's
// resume steps over a trap instruction.
void OnSemihostingCompleted(int32_t Result, int32_t) {
  // Probe indexes, not the register numbers of the table: the PC is 32 here.
  const uint32_t kRa = 1;
  const uint32_t kPc = 32;
  uint32_t aIdx[2] = {TRILO_A0, kPc};
  // The register is as wide as the core, so -1 becomes 64 one bits on RV64 but 0x00000000FFFFFFFF
  // on RV32. The second value, for the PC, is filled in below.
  uint64_t aValues[2] = {State().Rv64 ? static_cast<uint64_t>(static_cast<int64_t>(Result)) : static_cast<uint32_t>(Result), 0};
  // Normally just a0 is written; 2 adds the PC, which is second in both arrays.
  uint32_t Cnt = 1;
  if (State().SemihostAtHaltBP) {
    const uint32_t aRead[2] = {kPc, kRa};
    uint64_t aPcRa[2] = {0, 0};
    // Preset to "not read", so a register counts only if its status was set to 0.
    uint8_t aStatus[2] = {1, 1};
    // The PC is redirected only if both registers were read and it is not at a trap sequence,
    // which the resume steps over by itself.
    if (PROBE_ReadRegs(2, aRead, aPcRa, aStatus) == 0 && !aStatus[0] && !aStatus[1] && !IsSemihostTrapAt(aPcRa[0])) {
      aValues[1] = aPcRa[1];
      Cnt = 2;
    }
  }
  PROBE_WriteRegs(Cnt, aIdx, aValues);
}

}  // namespace

extern "C" {

// The order matters: the table is cleared first so that unset slots stay null, and the common
// slots go in before the RISC-V ones, which therefore win where both set a slot. The core is
// selected here already, so the width is right even for slots called before Init. A refused
// request returns before anything is changed here.
CORE_PLUGIN_EXPORT int CORE_PLUGIN_GetAPI(CORE_PLUGIN_API* pApi, uint32_t Size, uint32_t CoreId) {
  if (CheckApiRequest(pApi, Size) != 0) {
    return -1;
  }
  memset(pApi, 0, sizeof(*pApi));
  SelectCore(CoreId);
  SetElfMachine(EM_RISCV_MACHINE, EM_RISCV_MACHINE);
  FillCommonSlots(pApi);
  pApi->pfInit = Init;
  pApi->pfReconfigure = Reconfigure;
  pApi->pfGetStaticInfo = GetStaticInfo;
  pApi->pfGetDisasmMode = GetDisasmMode;
  pApi->pfGetBPMode = GetBPMode;
  pApi->pfGetInstInfo = GetInstInfo;
  pApi->pfGetTriloRegIndex = GetTriloRegIndex;
  pApi->pfGetCoreName = GetCoreName;
  pApi->pfGetCpuSvdFileName = GetCpuSvdFileName;
  pApi->pfGetInstEncodingText = GetInstEncodingText;
  pApi->pfDisassembleInst = DisassembleInst;
  pApi->pfClassifyMappingSymbol = ClassifyMappingSymbol;
  pApi->pfGetBaseTypeInfo = GetBaseTypeInfoSlot;
  pApi->pfClassifySemihostingHalt = ClassifySemihostingHalt;
  pApi->pfOnSemihostingCompleted = OnSemihostingCompleted;
  return 0;
}

// The literal lives as long as the plug-in is loaded; the caller must not free it.
CORE_PLUGIN_EXPORT const char* CORE_PLUGIN_GetName(void) { return "CoralinRISCV"; }

}  // extern "C"
