// CoralinARM: our core support plug-in for Cortex-M cores (Thumb; ARMv6-M,
// ARMv7-M and the FPU registers of ARMv7E-M with FPv4).

#include <cstring>
#include <vector>

#include "platform/coreplugins/ArmDisasm.h"
#include "platform/coreplugins/CorePluginApi.h"
#include "platform/coreplugins/CoreRegisters.h"
#include "platform/coreplugins/PluginCommon.h"
#include "platform/coreplugins/ProbeAccess.h"
#include "platform/probe/ProbeApi.h"

using namespace CorePlugin;

namespace {

const uint16_t EM_ARM_MACHINE = 40;

// Register numbers are DWARF numbers (R0-R15 0-15, S0-S31 64-95); the system
// registers without a DWARF number take the free numbers 16-23. The probe
// index column is the probe layer's numbering.
#define ARM_CORE_REGS                                                                                    \
  {"R0", nullptr, 0, 0, 4}, {"R1", nullptr, 1, 1, 4}, {"R2", nullptr, 2, 2, 4}, {"R3", nullptr, 3, 3, 4}, \
      {"R4", nullptr, 4, 4, 4}, {"R5", nullptr, 5, 5, 4}, {"R6", nullptr, 6, 6, 4},                       \
      {"R7", nullptr, 7, 7, 4}, {"R8", nullptr, 8, 8, 4}, {"R9", nullptr, 9, 9, 4},                       \
      {"R10", nullptr, 10, 10, 4}, {"R11", nullptr, 11, 11, 4}, {"R12", nullptr, 12, 12, 4},              \
      {"SP", "R13", 13, 13, 4}, {"LR", "R14", 14, 14, 4}, {"PC", "R15", 15, 15, 4},                       \
      {"XPSR", "PSR", 16, 16, 4}, {"MSP", nullptr, 17, 17, 4}, {"PSP", nullptr, 18, 18, 4},               \
      {"PRIMASK", nullptr, 19, 19, 4}

const CORE_REG_DESC s_aRegsV6M[] = {ARM_CORE_REGS, {"CONTROL", nullptr, 22, 22, 4}};

const CORE_REG_DESC s_aRegsV7M[] = {ARM_CORE_REGS,
                                    {"BASEPRI", nullptr, 20, 20, 4},
                                    {"FAULTMASK", nullptr, 21, 21, 4},
                                    {"CONTROL", nullptr, 22, 22, 4}};

const CORE_REG_DESC s_aRegsV7MF[] = {
    ARM_CORE_REGS,
    {"BASEPRI", nullptr, 20, 20, 4},   {"FAULTMASK", nullptr, 21, 21, 4}, {"CONTROL", nullptr, 22, 22, 4},
    {"FPSCR", nullptr, 23, 23, 4},     {"S0", nullptr, 64, 24, 4},        {"S1", nullptr, 65, 25, 4},
    {"S2", nullptr, 66, 26, 4},        {"S3", nullptr, 67, 27, 4},        {"S4", nullptr, 68, 28, 4},
    {"S5", nullptr, 69, 29, 4},        {"S6", nullptr, 70, 30, 4},        {"S7", nullptr, 71, 31, 4},
    {"S8", nullptr, 72, 32, 4},        {"S9", nullptr, 73, 33, 4},        {"S10", nullptr, 74, 34, 4},
    {"S11", nullptr, 75, 35, 4},       {"S12", nullptr, 76, 36, 4},       {"S13", nullptr, 77, 37, 4},
    {"S14", nullptr, 78, 38, 4},       {"S15", nullptr, 79, 39, 4},       {"S16", nullptr, 80, 40, 4},
    {"S17", nullptr, 81, 41, 4},       {"S18", nullptr, 82, 42, 4},       {"S19", nullptr, 83, 43, 4},
    {"S20", nullptr, 84, 44, 4},       {"S21", nullptr, 85, 45, 4},       {"S22", nullptr, 86, 46, 4},
    {"S23", nullptr, 87, 47, 4},       {"S24", nullptr, 88, 48, 4},       {"S25", nullptr, 89, 49, 4},
    {"S26", nullptr, 90, 50, 4},       {"S27", nullptr, 91, 51, 4},       {"S28", nullptr, 92, 52, 4},
    {"S29", nullptr, 93, 53, 4},       {"S30", nullptr, 94, 54, 4},       {"S31", nullptr, 95, 55, 4},
};

const CORE_REG_DESC_SET s_SetV6M = {s_aRegsV6M, sizeof(s_aRegsV6M) / sizeof(s_aRegsV6M[0])};
const CORE_REG_DESC_SET s_SetV7M = {s_aRegsV7M, sizeof(s_aRegsV7M) / sizeof(s_aRegsV7M[0])};
const CORE_REG_DESC_SET s_SetV7MF = {s_aRegsV7MF, sizeof(s_aRegsV7MF) / sizeof(s_aRegsV7MF[0])};

// The probe indexes of the table are the probe layer's.
static_assert(VEZOVUZE_ARM_REG_SP == 13 && VEZOVUZE_ARM_REG_PC == 15 && VEZOVUZE_ARM_REG_XPSR == 16 &&
              VEZOVUZE_ARM_REG_MSP == 17 && VEZOVUZE_ARM_REG_PSP == 18 && VEZOVUZE_ARM_REG_PRIMASK == 19 &&
              VEZOVUZE_ARM_REG_BASEPRI == 20 && VEZOVUZE_ARM_REG_FAULTMASK == 21 && VEZOVUZE_ARM_REG_CONTROL == 22 &&
              VEZOVUZE_ARM_REG_FPSCR == 23 && VEZOVUZE_ARM_REG_S0 == 24,
              "probe register indexes of the Cortex-M cores");

const uint32_t REG_SP = 13;
const uint32_t REG_LR = 14;
const uint32_t REG_PC = 15;
const uint32_t TRILO_R0 = 0;
const uint32_t TRILO_R1 = 1;
const int32_t TRILO_PC = 15;
const int32_t TRILO_XPSR = 16;
const int32_t TRILO_CONTROL = 22;

enum ARM_PROFILE { PROFILE_V6M, PROFILE_V7M, PROFILE_V7M_FPU };

// Core families (top byte of the core id) that this plug-in knows by name.
struct ARM_CORE_FAMILY {
  uint32_t Family;
  const char* sName;
  ARM_PROFILE Profile;
};
const ARM_CORE_FAMILY s_aFamilies[] = {
    {0x01, "Cortex-M1", PROFILE_V6M}, {0x03, "Cortex-M3", PROFILE_V7M},       {0x06, "Cortex-M0", PROFILE_V6M},
    {0x0C, "Cortex-M7", PROFILE_V7M_FPU}, {0x0E, "Cortex-M4", PROFILE_V7M_FPU},
};

const ARM_CORE_FAMILY* FindFamily(uint32_t CoreId) {
  for (const ARM_CORE_FAMILY& f : s_aFamilies) {
    if (f.Family == (CoreId >> 24)) {
      return &f;
    }
  }
  return nullptr;
}

ARM_PROFILE ProfileOf(uint32_t CoreId) {
  const ARM_CORE_FAMILY* pf = FindFamily(CoreId);
  return pf ? pf->Profile : PROFILE_V7M_FPU;
}

const CORE_REG_DESC_SET& RegSetOf(ARM_PROFILE Profile) {
  switch (Profile) {
    case PROFILE_V6M: return s_SetV6M;
    case PROFILE_V7M: return s_SetV7M;
    default: return s_SetV7MF;
  }
}

// Vector catch: entries and their bits in DEMCR.
struct VECTOR_CATCH {
  const char* sName;
  const char* sDescription;
  uint32_t DemcrBit;
  bool V6M;
};
const VECTOR_CATCH s_aVectorCatch[] = {
    {"CORERESET", "Reset vector catch", 1u << 0, true},
    {"MMERR", "Memory management fault", 1u << 4, false},
    {"NOCPERR", "Usage fault: coprocessor access", 1u << 5, false},
    {"CHKERR", "Usage fault: checking error (alignment, divide by zero)", 1u << 6, false},
    {"STATERR", "Usage fault: state error", 1u << 7, false},
    {"BUSERR", "Bus fault", 1u << 8, false},
    {"INTERR", "Fault during exception entry or return", 1u << 9, false},
    {"HARDERR", "Hard fault", 1u << 10, true},
};
const uint64_t DEMCR_ADDR = 0xE000EDFC;
const uint32_t DEMCR_VC_MASK = 0x7F1;

struct ARM_STATE {
  CORE_INFO Info{};
  ARM_PROFILE Profile = PROFILE_V7M_FPU;
  uint32_t VectorCatchMask = 0;
  bool SemihostAtHaltBP = false;  // the last request came from the halt breakpoint
};

ARM_STATE& State() {
  static ARM_STATE s;
  return s;
}

// Vector-catch entries of the loaded profile.
std::vector<const VECTOR_CATCH*> VectorCatchEntries() {
  std::vector<const VECTOR_CATCH*> v;
  for (const VECTOR_CATCH& e : s_aVectorCatch) {
    if (e.V6M || State().Profile != PROFILE_V6M) {
      v.push_back(&e);
    }
  }
  return v;
}

int ApplyCoreInfo(const CORE_INFO* pInfo) {
  if (!pInfo) {
    return -1;
  }
  ARM_STATE& s = State();
  s.Info = *pInfo;
  s.Profile = ProfileOf(static_cast<uint32_t>(pInfo->CoreId));
  SetRegSet(&RegSetOf(s.Profile));
  SetDataBigEndian(pInfo->DataEndian == 1);
  return 0;
}

int Init(const CORE_INFO* pInfo) { return ApplyCoreInfo(pInfo); }
int Reconfigure(const CORE_INFO* pInfo) { return ApplyCoreInfo(pInfo); }

// A Cortex-M core runs Thumb code only; its Thumb state is xPSR's T bit, which a core
// reset from empty flash leaves clear (the first instruction then faults).
void SetThumbState(bool IsThumb) {
  const uint32_t Idx = VEZOVUZE_ARM_REG_XPSR;
  uint64_t Xpsr = 0;
  uint8_t Status = 0;
  if (PROBE_ReadRegs(1, &Idx, &Xpsr, &Status) != 0 || Status) {
    Xpsr = 0;
  }
  constexpr uint64_t XPSR_T = 1u << 24;
  const uint64_t NewXpsr = IsThumb ? (Xpsr | XPSR_T) : (Xpsr & ~XPSR_T);
  if (NewXpsr != Xpsr) {
    PROBE_WriteRegs(1, &Idx, &NewXpsr);
  }
}

// A PC written with bit 0 set (a vector-table entry, a function pointer) names the
// instruction at the even address and puts the core in Thumb state, as gdb does.
int WriteRegs(uint32_t Cnt, const uint32_t* paIdx, uint32_t NumBytes, const uint64_t* paValues, uint8_t*) {
  if (Cnt == 0 || !paIdx || !paValues || NumBytes < Cnt * 8ull) {
    return -1;
  }
  std::vector<uint64_t> Values(paValues, paValues + Cnt);
  bool IsThumbPc = false;
  for (uint32_t i = 0; i < Cnt; ++i) {
    if (paIdx[i] == static_cast<uint32_t>(TRILO_PC)) {
      IsThumbPc = (Values[i] & 1) != 0;
      Values[i] &= ~1ull;  // the Thumb bit is no part of the PC
    }
  }
  const int Result = PROBE_WriteRegs(Cnt, paIdx, Values.data());
  if (Result == 0 && IsThumbPc) {
    SetThumbState(true);
  }
  return Result;
}

int GetVectorCatchInfo(uint32_t Index, CORE_VECTOR_CATCH_INFO* pInfo, void*) {
  std::vector<const VECTOR_CATCH*> v = VectorCatchEntries();
  if (pInfo) {
    if (Index >= v.size()) {
      return -1;
    }
    memset(pInfo, 0, sizeof(*pInfo));
    pInfo->Index = Index;
    pInfo->EnabledMask = State().VectorCatchMask;
    pInfo->sName = v[Index]->sName;
    pInfo->sDescription = v[Index]->sDescription;
  }
  return static_cast<int>(v.size());
}

int WriteDemcr(uint32_t IndexMask) {
  std::vector<const VECTOR_CATCH*> v = VectorCatchEntries();
  uint32_t Bits = 0;
  for (size_t i = 0; i < v.size() && i < 32; ++i) {
    if (IndexMask & (1u << i)) {
      Bits |= v[i]->DemcrBit;
    }
  }
  uint32_t Demcr = 0;
  if (PROBE_ReadU32(DEMCR_ADDR, &Demcr) != 0) {
    return -1;
  }
  return PROBE_WriteU32(DEMCR_ADDR, (Demcr & ~DEMCR_VC_MASK) | Bits);
}

int SetVectorCatch(uint32_t IndexMask) {
  uint32_t Valid = static_cast<uint32_t>((1ull << VectorCatchEntries().size()) - 1);
  if (IndexMask & ~Valid) {
    return -1;
  }
  if (WriteDemcr(IndexMask) != 0) {
    return -1;
  }
  State().VectorCatchMask = IndexMask;
  return 0;
}

// The vector catches of the session survive connects and resets.
void OnAfterConnect(uint8_t) {
  if (State().VectorCatchMask) {
    WriteDemcr(State().VectorCatchMask);
  }
}

// After a reset or a download the core starts the program as a reset does: SP and PC
// take the reset values of the vector table (a reset before a download read them from
// empty flash). A project hook that runs after this may set them otherwise.
void OnAfterReset(uint8_t IsHookDefined) {
  OnAfterConnect(IsHookDefined);
  constexpr uint64_t VTOR_ADDR = 0xE000ED08;
  uint32_t VectorTable = 0;
  uint32_t SP = 0;
  uint32_t PC = 0;
  if (PROBE_ReadU32(VTOR_ADDR, &VectorTable) != 0) {
    VectorTable = 0;  // the reset value
  }
  if (PROBE_ReadU32(VectorTable, &SP) != 0 ||
      PROBE_ReadU32(VectorTable + 4, &PC) != 0 || PC == 0xFFFFFFFFu || SP == 0xFFFFFFFFu) {
    return;
  }
  const uint32_t aIdx[2] = {VEZOVUZE_ARM_REG_SP, VEZOVUZE_ARM_REG_PC};
  const uint64_t aValues[2] = {SP, PC & ~1u};
  if (PROBE_WriteRegs(2, aIdx, aValues) == 0) {
    SetThumbState((PC & 1u) != 0);  // as a reset does, from bit 0 of the reset vector
  }
}

int GetStaticInfo(CORE_STATIC_INFO* pInfo, uint32_t Size) {
  if (!pInfo || Size < sizeof(CORE_STATIC_INFO)) {
    return -1;
  }
  const CORE_REG_DESC_SET& Set = RegSetOf(State().Profile);
  memset(pInfo, 0, sizeof(*pInfo));
  pInfo->DefaultAddrSize = 4;
  pInfo->AddrSize = 4;
  pInfo->NumRegs = REGS_GetNumRegs(Set);
  pInfo->RegSize = 4;
  pInfo->PCRegSize = 4;
  pInfo->SPRegSize = 4;
  pInfo->ScanStep = 2;
  pInfo->SeqDistance = 4;
  pInfo->InstAlign = 2;
  pInfo->MinInstLen = 2;
  pInfo->MaxInstLen = 4;
  pInfo->MaxMnemonicLen = 8;
  pInfo->MaxTriloRegIndex = REGS_GetMaxTriloIndex(Set);
  pInfo->MaxUnwindRegIndex = REG_PC;
  pInfo->SPRegIndex = REG_SP;
  pInfo->PCRegIndex = REG_PC;
  return 0;
}

// CPU modes: 0 thread mode privileged, 1 thread mode unprivileged, 2 handler mode.
int GetCpuMode(uint32_t* pMode) {
  if (!pMode) {
    return -1;
  }
  *pMode = 0;
  const uint32_t aIdx[2] = {static_cast<uint32_t>(TRILO_XPSR), static_cast<uint32_t>(TRILO_CONTROL)};
  uint64_t aValues[2] = {0, 0};
  uint8_t aStatus[2] = {1, 1};
  if (PROBE_ReadRegs(2, aIdx, aValues, aStatus) != 0 || aStatus[0]) {
    return -1;
  }
  if (aValues[0] & 0x1FF) {
    *pMode = 2;
  } else if (!aStatus[1] && (aValues[1] & 1)) {
    *pMode = 1;
  }
  return 0;
}

int GetCpuModeName(uint32_t Mode, char* pBuf, uint32_t BufSize) {
  static const char* const s_apNames[] = {"Thread", "Thread (unprivileged)", "Handler"};
  if (Mode > 2) {
    return -1;
  }
  CopyText(s_apNames[Mode], pBuf, BufSize);
  return 0;
}

int GetDisasmMode(int32_t* pMode) {
  if (pMode) {
    *pMode = INST_SET_THUMB;  // M-profile cores run Thumb code only
  }
  return 0;
}

uint32_t GetBPMode(uint32_t, uint64_t, uint32_t, uint32_t) { return INST_SET_THUMB; }

// The register values of an unwinding table cell (values at offset 32, count at 24).
const uint64_t* CellValues(void* pCell, uint32_t* pCount) {
  if (!pCell) {
    return nullptr;
  }
  const uint8_t* p = static_cast<const uint8_t*>(pCell);
  uint32_t Count = 0;
  uint32_t ValueSize = 0;
  const uint64_t* pValues = nullptr;
  memcpy(&Count, p + 24, 4);
  memcpy(&ValueSize, p + 28, 4);
  memcpy(&pValues, p + 32, sizeof(pValues));
  if (ValueSize != 8) {
    return nullptr;
  }
  *pCount = Count;
  return pValues;
}

// An EXC_RETURN value: bits 31-5 set, bit 4 the frame type (clear: extended frame with
// FPU state), bits 3-0 one of 0x1 (handler mode, main stack), 0x9 (thread mode, main
// stack) or 0xD (thread mode, process stack). So 0xFFFFFFE1/E9/ED/F1/F9/FD only; the
// reset value of LR, 0xFFFFFFFF, is none.
bool IsExcReturn(uint64_t PC) {
  if ((PC & ~0x1Full) != 0xFFFFFFE0ull) {
    return false;
  }
  const uint64_t Mode = PC & 0xF;
  return Mode == 0x1 || Mode == 0x9 || Mode == 0xD;
}

// Frames of an exception handler return to an EXC_RETURN value, which
// call-frame information cannot describe: the caller's registers were pushed
// by the hardware on the stack that the value names.
int UnwindFrame(void* pCell, CORE_UNWIND_INFO* pInfo) {
  if (!pInfo || !IsExcReturn(pInfo->PC)) {
    return 1;
  }
  uint32_t ExcReturn = static_cast<uint32_t>(pInfo->PC);
  uint64_t SP = ~0ull;
  if (ExcReturn & 0x4) {
    const uint32_t Idx = 18;  // PSP
    uint8_t Status = 1;
    if (PROBE_ReadRegs(1, &Idx, &SP, &Status) != 0 || Status) {
      return 1;
    }
  } else {
    uint32_t Count = 0;
    const uint64_t* pValues = CellValues(pCell, &Count);
    if (!pValues || Count <= REG_SP) {
      return 1;
    }
    SP = pValues[REG_SP];
  }
  uint8_t ab[32];
  if (ReadMemory(SP, sizeof(ab), ab) != 0) {
    return 1;
  }
  uint32_t StackedPC = static_cast<uint32_t>(LoadValue(ab + 24, 4, false));
  uint32_t StackedPSR = static_cast<uint32_t>(LoadValue(ab + 28, 4, false));
  uint64_t FrameSize = (ExcReturn & 0x10) ? 0x20 : 0x68;  // basic or extended (FPU) frame
  if (StackedPSR & (1u << 9)) {
    FrameSize += 4;  // the hardware aligned the stack
  }
  pInfo->SP = SP + FrameSize;
  pInfo->ReturnAddr = StackedPC & ~1u;
  // The registers the hardware stacked are the interrupted code's: R0-R3, R12 and LR at the frame's start.
  uint32_t Count = 0;
  if (pInfo->pLocations && CellValues(pCell, &Count)) {
    const struct {
      uint32_t Reg;
      uint32_t Offset;
    } aStacked[] = {{0, 0}, {1, 4}, {2, 8}, {3, 12}, {12, 16}, {REG_LR, 20}};
    CORE_LOCATION* paLoc = static_cast<CORE_LOCATION*>(pInfo->pLocations);
    for (const auto& r : aStacked) {
      if (r.Reg < Count) {
        paLoc[r.Reg] = CORE_LOCATION{};
        paLoc[r.Reg].NumPieces = 1;
        paLoc[r.Reg].aPieces[0].Kind = CORE_LOCATION_IN_MEMORY;
        paLoc[r.Reg].aPieces[0].Address = SP + r.Offset;
      }
    }
  }
  return 0;
}

int GetFrameFunctionText(void* pCell, char* pBuf, uint32_t BufSize, void*) {
  uint32_t Count = 0;
  const uint64_t* pValues = CellValues(pCell, &Count);
  if (!pValues || Count <= REG_PC || !IsExcReturn(pValues[REG_PC])) {
    return -1;
  }
  CopyText("<exception frame>", pBuf, BufSize);
  return 0;
}

int GetTriloRegIndex(uint32_t RegNo) {
  const CORE_REG_DESC_SET* pSet = GetRegSet();
  return pSet ? REGS_GetTriloIndex(*pSet, RegNo) : -1;
}

int GetCoreName(uint32_t CoreId, char* pBuf, uint32_t BufSize) {
  const ARM_CORE_FAMILY* pf = FindFamily(CoreId);
  CopyText(pf ? pf->sName : "Cortex-M", pBuf, BufSize);
  return 0;
}

int GetCpuSvdFileName(int32_t Core, char* pBuf, uint32_t BufSize) {
  static const char* const s_apFiles[] = {"CortexM0.svd", "CortexM.svd", "CortexM_FPU.svd"};  // by profile
  const char* sName = s_apFiles[ProfileOf(static_cast<uint32_t>(Core))];
  return CopyText(sName, pBuf, BufSize) < 0 ? -1 : 0;
}

int GetInstInfo(uint32_t, uint64_t Addr, INST_INFO* pInfo) {
  if (!pInfo) {
    return -1;
  }
  ARM_DECODED d;
  bool Ok = ARM_DecodeAt(Addr, &d, false);
  *pInfo = d.Info;
  return Ok ? 0 : -1;
}

int DisassembleInst(uint32_t, uint64_t Addr, uint32_t, char* pBuf, uint32_t BufSize) {
  ARM_DECODED d;
  if (!ARM_DecodeAt(Addr, &d)) {
    CopyText("", pBuf, BufSize);
    return -1;
  }
  CopyText(ARM_FormatText(d), pBuf, BufSize);
  return static_cast<int>(d.Info.Length);
}

int GetInstEncodingText(uint32_t, uint64_t Addr, uint8_t Len, char* pBuf, uint32_t BufSize) {
  uint8_t ab[4];
  // The length of an instruction the host has decoded, where the bytes agree with
  // it, spares decoding again: the encoding is only the bytes.
  if ((Len == 2 || Len == 4) && ReadMemory(Addr & ~1ull, Len, ab) == 0 &&
      ARM_InstLength(static_cast<uint16_t>(ab[0] | (ab[1] << 8))) == Len) {
    CopyText(FormatEncoding(ab, Len, 2, false), pBuf, BufSize);
    return Len;
  }
  ARM_DECODED d;
  if (!ARM_DecodeAt(Addr, &d) || ReadMemory(Addr & ~1ull, d.Info.Length, ab) != 0) {
    CopyText("", pBuf, BufSize);
    return -1;
  }
  CopyText(FormatEncoding(ab, d.Info.Length, 2, false), pBuf, BufSize);
  return static_cast<int>(d.Info.Length);
}

// Mapping symbols: "$a" ARM code, "$t" Thumb code, "$d" data, each optionally followed by ".name".
int ClassifyMappingSymbol(const char* sName, uint8_t* pKind, char* pText, uint32_t BufSize) {
  if (!sName || sName[0] != '$' || !sName[1] || (sName[2] && sName[2] != '.')) {
    return -1;
  }
  switch (sName[1]) {
    case 'd': return SetMappingSymbolKind(MAPPING_KIND_DATA, "data", pKind, pText, BufSize);
    case 't': return SetMappingSymbolKind(MAPPING_KIND_THUMB, "thumb", pKind, pText, BufSize);
    case 'a': return SetMappingSymbolKind(MAPPING_KIND_ARM, "arm", pKind, pText, BufSize);
    default: return -1;
  }
}

// A vector-table word is an entry when it points at Thumb code (bit 0 set).
int IsVectorEntry(uint64_t Value, uint64_t, uint8_t* pIsEntry) {
  if (!pIsEntry) {
    return -1;
  }
  *pIsEntry = ((Value & 1) && Value < 0xFFFFFFE0ull) ? 1 : 0;
  return 0;
}

int GetBaseTypeInfoSlot(uint32_t Type, uint32_t Code, uint32_t* paOut) {
  static const ABI_SIZES s_Abi = {4, 8, 16, false};
  return GetBaseTypeInfo(s_Abi, Type, Code, paOut);
}

// A halt at "BKPT 0xAB" is a semihosting request: operation in R0, parameter in R1.
bool IsSemihostTrapAt(uint64_t PC) {
  uint8_t ab[2];
  return ReadMemory(PC & ~1ull, 2, ab) == 0 && ab[0] == 0xAB && ab[1] == 0xBE;
}

// A halt at "BKPT 0xAB", or at the halt breakpoint (PC all ones), is a
// semihosting request: operation in R0, parameter in R1.
int ClassifySemihostingHalt(uint64_t PC, uint64_t* pValue0, uint64_t* pValue1, void*) {
  if (PC != ~0ull && !IsSemihostTrapAt(PC)) {
    return SEMIHOST_HALT_NONE;
  }
  State().SemihostAtHaltBP = PC == ~0ull;
  return ReadSemihostingArgs(TRILO_R0, TRILO_R1, pValue0, pValue1);
}

// The result of a semihosting operation goes back to the program in R0. A
// request at the halt breakpoint on a function's entry returns from that
// function at once, so that its body cannot change R0; the device's resume
// steps over a trap instruction.
void OnSemihostingCompleted(int32_t Result, int32_t) {
  uint32_t aIdx[2] = {TRILO_R0, TRILO_PC};
  uint64_t aValues[2] = {static_cast<uint32_t>(Result), 0};
  uint32_t Cnt = 1;
  if (State().SemihostAtHaltBP) {
    const uint32_t aRead[2] = {TRILO_PC, REG_LR};
    uint64_t aPcLr[2] = {0, 0};
    uint8_t aStatus[2] = {1, 1};
    if (PROBE_ReadRegs(2, aRead, aPcLr, aStatus) == 0 && !aStatus[0] && !aStatus[1] && !IsSemihostTrapAt(aPcLr[0])) {
      aValues[1] = aPcLr[1] & ~1ull;
      Cnt = 2;
    }
  }
  PROBE_WriteRegs(Cnt, aIdx, aValues);
}

}  // namespace

extern "C" {

CORE_PLUGIN_EXPORT int CORE_PLUGIN_GetAPI(CORE_PLUGIN_API* pApi, uint32_t Size, uint32_t CoreId) {
  if (CheckApiRequest(pApi, Size) != 0) {
    return -1;
  }
  memset(pApi, 0, sizeof(*pApi));
  State().Profile = ProfileOf(CoreId);
  SetRegSet(&RegSetOf(State().Profile));
  SetElfMachine(EM_ARM_MACHINE, 0);
  FillCommonSlots(pApi);
  pApi->pfInit = Init;
  pApi->pfReconfigure = Reconfigure;
  pApi->pfWriteRegs = WriteRegs;
  pApi->pfGetVectorCatchInfo = GetVectorCatchInfo;
  pApi->pfSetVectorCatch = SetVectorCatch;
  pApi->pfGetStaticInfo = GetStaticInfo;
  pApi->pfGetCpuMode = GetCpuMode;
  pApi->pfGetDisasmMode = GetDisasmMode;
  pApi->pfGetBPMode = GetBPMode;
  pApi->pfUnwindFrame = UnwindFrame;
  pApi->pfGetInstInfo = GetInstInfo;
  pApi->pfGetTriloRegIndex = GetTriloRegIndex;
  pApi->pfGetCpuModeName = GetCpuModeName;
  pApi->pfGetCoreName = GetCoreName;
  pApi->pfGetCpuSvdFileName = GetCpuSvdFileName;
  pApi->pfGetFrameFunctionText = GetFrameFunctionText;
  pApi->pfGetInstEncodingText = GetInstEncodingText;
  pApi->pfDisassembleInst = DisassembleInst;
  pApi->pfClassifyMappingSymbol = ClassifyMappingSymbol;
  pApi->pfIsVectorEntry = IsVectorEntry;
  pApi->pfGetBaseTypeInfo = GetBaseTypeInfoSlot;
  pApi->pfOnAfterConnect = OnAfterConnect;
  pApi->pfOnAfterReset = OnAfterReset;
  pApi->pfClassifySemihostingHalt = ClassifySemihostingHalt;
  pApi->pfOnSemihostingCompleted = OnSemihostingCompleted;
  return 0;
}

CORE_PLUGIN_EXPORT const char* CORE_PLUGIN_GetName(void) { return "CoralinARM"; }

}  // extern "C"
