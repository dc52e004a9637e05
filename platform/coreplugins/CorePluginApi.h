#pragma once
// Interface between the debugger and a target core support plug-in.
//
// A plug-in is a shared library loaded at run time, one per core family. It
// exports the four functions declared at the end of this file. The debugger
// zeroes a CORE_PLUGIN_API table of 41 slots and lets the plug-in fill it
// (CORE_PLUGIN_GetAPI), then hands the plug-in its own table of 6 host
// functions (CORE_PLUGIN_SetAPI). A null slot means that the plug-in does not
// offer that function; every caller checks for null.
//
// Plain C records only: this header is shared by the host (target/) and the
// plug-ins (platform/coreplugins/) and must not depend on anything else.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------
// Records

// Handed to Init and Reconfigure (2,060 bytes).
typedef struct CORE_INFO {
  int32_t CoreId;          // core id of the target device (top byte: family)
  int32_t DataEndian;      // 0 little, 1 big
  int32_t InstEndian;      // instruction byte order
  char acPluginPath[2048]; // full path of the plug-in library
} CORE_INFO;

// Static description of the core, filled by GetStaticInfo (88 bytes).
typedef struct CORE_STATIC_INFO {
  uint32_t DefaultAddrSize;   // used when no program segment tells 32 or 64 bits
  uint32_t AddrSize;          // the target's address size in bytes
  uint32_t NumRegs;           // number of core registers (register numbers 0 to NumRegs - 1)
  uint32_t RegSize;           // register size in bytes
  uint32_t PCRegSize;         // PC register size in bytes
  uint32_t SPRegSize;         // SP register size in bytes
  uint32_t ScanStep;          // step of code scans (our plug-ins: the minimum instruction length)
  uint32_t SeqDistance;       // largest PC distance of sequential execution (the maximum instruction length)
  uint32_t aReserved[6];      // 0
  uint32_t InstAlign;         // instruction alignment in bytes
  uint32_t MinInstLen;        // minimum instruction length in bytes
  uint32_t MaxInstLen;        // maximum instruction length in bytes
  uint32_t MaxMnemonicLen;    // maximum mnemonic length in characters
  uint32_t MaxTriloRegIndex;  // highest probe register index
  uint32_t MaxUnwindRegIndex; // highest register number that unwinding tracks
  uint32_t SPRegIndex;        // SP register number
  uint32_t PCRegIndex;        // PC register number
} CORE_STATIC_INFO;

// Instruction information of one address (24 bytes).
typedef struct INST_INFO {
  uint32_t InstSet;  // instruction set: INST_SET_*
  uint32_t Length;   // length in bytes, 0 when the address holds no instruction
  uint64_t Target;   // branch or call target, literal address with INST_FLAG_MEM_TARGET; 0 when none
  int32_t SpDelta;   // change of the stack pointer (negative when the instruction lowers it)
  uint32_t Flags;    // INST_FLAG_*
} INST_INFO;

// Instruction sets of INST_INFO.InstSet.
enum {
  INST_SET_NONE = 0,
  INST_SET_THUMB = 1,
  INST_SET_ARM = 2,
  INST_SET_RV32 = 3,
  INST_SET_RV64 = 4,
};

// Flags of INST_INFO.Flags.
enum {
  INST_FLAG_TRANSFER = 0x001,     // control transfer that does not fall through (jump, call, return)
  INST_FLAG_ENTRY = 0x002,        // exception-raising transfer (supervisor call)
  INST_FLAG_BRANCH = 0x004,       // has a direct branch target (Target is the destination)
  INST_FLAG_CALL = 0x008,         // a call: stepping over it runs to the next instruction
  INST_FLAG_RETURN = 0x010,       // a return
  INST_FLAG_MEM_TARGET = 0x020,   // Target is a PC-relative literal read by the instruction;
                                  // with INST_FLAG_TRANSFER the destination is read from there
  INST_FLAG_TARGET_KNOWN = 0x040, // Target holds the destination of the transfer
  INST_FLAG_SKIP = 0x080,         // resuming skips the instruction (breakpoint instruction)
  INST_FLAG_MAY_BRANCH = 0x100,   // may transfer control and also falls through (conditional branch)
  INST_FLAG_NOP = 0x200,          // no operation / padding
  INST_FLAG_CONDITIONAL = 0x400,  // executed only when its condition holds
};

// Kinds of mapping symbols (ClassifyMappingSymbol). 1 is data for the host.
enum {
  MAPPING_KIND_NONE = 0,
  MAPPING_KIND_DATA = 1,
  MAPPING_KIND_THUMB = 2,
  MAPPING_KIND_ARM = 3,
  MAPPING_KIND_CODE = 4,
};

// One entry of the vector-catch list (GetVectorCatchInfo, 32 bytes).
typedef struct CORE_VECTOR_CATCH_INFO {
  uint32_t Index;            // entry number
  uint32_t EnabledMask;      // bit n set: entry n is caught (the same in every entry)
  uint64_t Reserved;         // 0
  const char* sName;         // name of the entry
  const char* sDescription;  // its description
} CORE_VECTOR_CATCH_INFO;

// One location record of the unwinding table (168 bytes): where a register of the caller is. A plug-in
// that unwinds a frame itself may fill the records of the registers it knows, up to the cell's register
// count, with one piece each; kind 2 is "in memory at Address". The fields after Kind that a plug-in does
// not set stay 0.
typedef struct CORE_LOCATION_PIECE {
  uint32_t Kind;
  uint64_t Address;
  uint64_t Size;
  uint64_t Reg;
  int64_t Offset;
  uint64_t Value;
  uint32_t InnerKind;
  uint64_t InnerAddress;
  uint64_t InnerReg;
  int64_t InnerOffset;
} CORE_LOCATION_PIECE;

typedef struct CORE_LOCATION {
  uint32_t NumPieces;
  CORE_LOCATION_PIECE aPieces[2];
} CORE_LOCATION;

enum { CORE_LOCATION_IN_MEMORY = 2 };

// Unwind record handed to UnwindFrame (40 bytes).
typedef struct CORE_UNWIND_INFO {
  uint64_t PC;           // the frame's program counter
  uint8_t Flag;          // copied into the frame by the host
  uint8_t aPad[7];
  uint64_t SP;           // preset to all ones; the caller's stack pointer when unwound
  uint64_t ReturnAddr;   // preset to all ones; the caller's PC when unwound
  void* pLocations;      // the cell's location records (CORE_LOCATION, one per register of the cell)
} CORE_UNWIND_INFO;

// Classification codes of ClassifySemihostingHalt.
enum {
  SEMIHOST_HALT_NONE = 0,       // not a semihosting halt
  SEMIHOST_HALT_REQUEST = 1,    // a semihosting request: values are operation and parameter
  SEMIHOST_HALT_CONTINUE = 3,   // a halt the program does not need to see: resume
  SEMIHOST_HALT_STOPPED = 4,    // the program stopped for good in its semihosting code
};

// Base-type codes of GetBaseTypeInfo.
enum {
  BASE_TYPE_OTHER = 0, BASE_TYPE_CHAR = 1, BASE_TYPE_UCHAR = 2, BASE_TYPE_SHORT = 3,
  BASE_TYPE_USHORT = 4, BASE_TYPE_INT = 5, BASE_TYPE_UINT = 6, BASE_TYPE_LONG = 7,
  BASE_TYPE_ULONG = 8, BASE_TYPE_LONGLONG = 9, BASE_TYPE_ULONGLONG = 10, BASE_TYPE_FLOAT = 11,
  BASE_TYPE_DOUBLE = 12, BASE_TYPE_LONGDOUBLE = 13, BASE_TYPE_BOOL = 14, BASE_TYPE_POINTER = 15,
  BASE_TYPE_ENUM = 16,
};

// ---------------------------------------------------------------------------
// The plug-in's table: 41 slots, 328 bytes.

typedef int (*CORE_PF_INIT)(const CORE_INFO* pInfo);
typedef int (*CORE_PF_UNUSED)(void);
typedef int (*CORE_PF_RECONFIGURE)(const CORE_INFO* pInfo);
typedef int (*CORE_PF_READ_REGS)(uint32_t Cnt, const uint32_t* paTriloRegIdx, uint32_t NumBytes, uint64_t* paValues,
                                 uint8_t* paStatus);
typedef int (*CORE_PF_WRITE_REGS)(uint32_t Cnt, const uint32_t* paTriloRegIdx, uint32_t NumBytes,
                                  const uint64_t* paValues, uint8_t* paStatus);
typedef int (*CORE_PF_READ_SYS_REG)(const char* sName, uint32_t Size, uint64_t* pValue);
typedef int (*CORE_PF_WRITE_SYS_REG)(const char* sName, uint32_t Size, uint64_t* pValue);
typedef int (*CORE_PF_GET_VECTOR_CATCH_INFO)(uint32_t Index, CORE_VECTOR_CATCH_INFO* pInfo, void* pReserved);
typedef int (*CORE_PF_SET_VECTOR_CATCH)(uint32_t IndexMask);
typedef int (*CORE_PF_GET_STATIC_INFO)(CORE_STATIC_INFO* pInfo, uint32_t Size);
typedef int (*CORE_PF_GET_CPU_MODE)(uint32_t* pMode);
typedef int (*CORE_PF_GET_DISASM_MODE)(int32_t* pMode);
typedef uint32_t (*CORE_PF_GET_BP_MODE)(uint32_t Machine, uint64_t Addr, uint32_t Reserved0, uint32_t Reserved1);
typedef int (*CORE_PF_UNWIND_FRAME)(void* pCell, CORE_UNWIND_INFO* pInfo);
typedef int (*CORE_PF_GET_INST_INFO)(uint32_t Machine, uint64_t Addr, INST_INFO* pInfo);
typedef int (*CORE_PF_GET_TRILO_REG_INDEX)(uint32_t RegNo);
typedef int (*CORE_PF_GET_CPU_MODE_NAME)(uint32_t Mode, char* pBuf, uint32_t BufSize);
typedef int (*CORE_PF_GET_CORE_NAME)(uint32_t CoreId, char* pBuf, uint32_t BufSize);
typedef int (*CORE_PF_GET_CPU_SVD_FILE_NAME)(int32_t Core, char* pBuf, uint32_t BufSize);
typedef int (*CORE_PF_GET_FRAME_FUNCTION_TEXT)(void* pCell, char* pBuf, uint32_t BufSize, void* pCell2);
typedef int (*CORE_PF_GET_INST_ENCODING_TEXT)(uint32_t Machine, uint64_t Addr, uint8_t Len, char* pBuf,
                                              uint32_t BufSize);
typedef int (*CORE_PF_DISASSEMBLE_INST)(uint32_t Machine, uint64_t Addr, uint32_t Len, char* pBuf, uint32_t BufSize);
typedef int (*CORE_PF_GET_DATA_ENCODING_TEXT)(uint64_t Addr, uint32_t Size, char* pBuf, uint32_t BufSize);
typedef int (*CORE_PF_DISASSEMBLE_DATA)(uint64_t Addr, uint32_t Size, char* pBuf, uint32_t BufSize);
typedef int (*CORE_PF_GET_HOOK_BODY)(uint32_t HookId, char* pBuf, uint32_t BufSize);
typedef int (*CORE_PF_GET_MAPPING_SYMBOL_PREFIX)(char* pBuf, uint32_t BufSize);
typedef int (*CORE_PF_CLASSIFY_MAPPING_SYMBOL)(const char* sName, uint8_t* pKind, char* pText, uint32_t BufSize);
typedef int (*CORE_PF_IS_VECTOR_ENTRY)(uint64_t Value, uint64_t VectorTableBase, uint8_t* pIsEntry);
// Both outputs receive the program's byte order (1 big endian): data and instructions.
typedef int (*CORE_PF_GET_ELF_HEADER_INFO)(uint32_t HeaderSize, const uint8_t* pHeader, int32_t* pDataEndian,
                                           int32_t* pInstEndian);
typedef int (*CORE_PF_CHECK_ELF_HEADER)(uint32_t HeaderSize, const uint8_t* pHeader);
typedef int (*CORE_PF_GET_BASE_TYPE_INFO)(uint32_t Type, uint32_t Code, uint32_t* paOut);
typedef void (*CORE_PF_ON_EVENT)(uint8_t HookDefined);
typedef int (*CORE_PF_INIT_SEMIHOSTING)(const char* sText);
typedef void (*CORE_PF_EXIT_SEMIHOSTING)(void);
typedef int (*CORE_PF_CLASSIFY_SEMIHOSTING_HALT)(uint64_t PC, uint64_t* pValue0, uint64_t* pValue1, void* pReserved);
typedef void (*CORE_PF_ON_SEMIHOSTING_COMPLETED)(int32_t Result0, int32_t Result1);
typedef const char* (*CORE_PF_HANDLE_SEMIHOSTING_REQUEST)(void* pHost, int32_t Reserved, void* pRecord,
                                                          uint64_t Value);

typedef struct CORE_PLUGIN_API {
  CORE_PF_INIT pfInit;                                          //  0
  CORE_PF_UNUSED pfUnused1;                                     //  1
  CORE_PF_RECONFIGURE pfReconfigure;                            //  2
  CORE_PF_READ_REGS pfReadRegs;                                 //  3
  CORE_PF_WRITE_REGS pfWriteRegs;                               //  4
  CORE_PF_READ_SYS_REG pfReadSysReg;                            //  5
  CORE_PF_WRITE_SYS_REG pfWriteSysReg;                          //  6
  CORE_PF_GET_VECTOR_CATCH_INFO pfGetVectorCatchInfo;           //  7
  CORE_PF_SET_VECTOR_CATCH pfSetVectorCatch;                    //  8
  CORE_PF_GET_STATIC_INFO pfGetStaticInfo;                      //  9
  CORE_PF_GET_CPU_MODE pfGetCpuMode;                            // 10
  CORE_PF_GET_DISASM_MODE pfGetDisasmMode;                      // 11
  CORE_PF_GET_BP_MODE pfGetBPMode;                              // 12
  CORE_PF_UNWIND_FRAME pfUnwindFrame;                           // 13
  CORE_PF_GET_INST_INFO pfGetInstInfo;                          // 14
  CORE_PF_GET_TRILO_REG_INDEX pfGetTriloRegIndex;               // 15
  CORE_PF_GET_CPU_MODE_NAME pfGetCpuModeName;                   // 16
  CORE_PF_GET_CORE_NAME pfGetCoreName;                          // 17
  CORE_PF_GET_CPU_SVD_FILE_NAME pfGetCpuSvdFileName;            // 18
  CORE_PF_GET_FRAME_FUNCTION_TEXT pfGetFrameFunctionText;       // 19
  CORE_PF_GET_INST_ENCODING_TEXT pfGetInstEncodingText;         // 20
  CORE_PF_DISASSEMBLE_INST pfDisassembleInst;                   // 21
  CORE_PF_GET_DATA_ENCODING_TEXT pfGetDataEncodingText;         // 22
  CORE_PF_DISASSEMBLE_DATA pfDisassembleData;                   // 23
  CORE_PF_GET_HOOK_BODY pfGetHookBody;                          // 24
  CORE_PF_GET_MAPPING_SYMBOL_PREFIX pfGetMappingSymbolPrefix;   // 25
  CORE_PF_CLASSIFY_MAPPING_SYMBOL pfClassifyMappingSymbol;      // 26
  CORE_PF_IS_VECTOR_ENTRY pfIsVectorEntry;                      // 27
  CORE_PF_GET_ELF_HEADER_INFO pfGetElfHeaderInfo;               // 28
  CORE_PF_CHECK_ELF_HEADER pfCheckElfHeader;                    // 29
  CORE_PF_GET_BASE_TYPE_INFO pfGetBaseTypeInfo;                 // 30
  CORE_PF_ON_EVENT pfOnAfterConnect;                            // 31
  CORE_PF_ON_EVENT pfOnBeforeDisconnect;                        // 32
  CORE_PF_ON_EVENT pfOnAfterReset;                              // 33
  CORE_PF_ON_EVENT pfOnAfterHalt;                               // 34
  CORE_PF_ON_EVENT pfOnBeforeResume;                            // 35
  CORE_PF_INIT_SEMIHOSTING pfInitSemihosting;                   // 36
  CORE_PF_EXIT_SEMIHOSTING pfExitSemihosting;                   // 37
  CORE_PF_CLASSIFY_SEMIHOSTING_HALT pfClassifySemihostingHalt;  // 38
  CORE_PF_ON_SEMIHOSTING_COMPLETED pfOnSemihostingCompleted;    // 39
  CORE_PF_HANDLE_SEMIHOSTING_REQUEST pfHandleSemihostingRequest;// 40
} CORE_PLUGIN_API;

#define CORE_PLUGIN_API_NUM_SLOTS 41
#define CORE_PLUGIN_API_SIZE 328

// ---------------------------------------------------------------------------
// The host's table handed to the plug-in: 6 functions, 48 bytes.

typedef struct CORE_DEBUGGER_API {
  // The data item (mapping-symbol region) that governs Addr: name, start, next item's address. -1 when none.
  int (*pfGetMappingRegion)(uint64_t Addr, char** psName, uint64_t* pStart, uint64_t* pEnd);
  // The ELF symbol that starts exactly at Addr: its number, or -1.
  int (*pfGetSymbolAt)(uint64_t Addr, char** psName, uint64_t* pStart, uint64_t* pEnd);
  // Target memory (program file first, then program image, then target): 0 or -1.
  int (*pfReadMemory)(uint64_t Addr, uint32_t Len, uint8_t* pOut);
  // Program image bytes: the length, 0 for a length of 0, -1 when not held.
  int (*pfReadProgramImage)(uint64_t Addr, uint32_t Len, uint8_t* pOut);
  // First row of the unwinding register table; -1 when there is none.
  int (*pfGetRegTableRow0)(void** ppRow);
  // Log: kind 0 error, 1 warning, 2 info.
  int (*pfLog)(const char* sText, int32_t Kind);
} CORE_DEBUGGER_API;

#define CORE_DEBUGGER_API_SIZE 48

enum { CORE_LOG_ERROR = 0, CORE_LOG_WARNING = 1, CORE_LOG_INFO = 2 };

// ---------------------------------------------------------------------------
// Required exports of a plug-in library.

typedef int (*CORE_PLUGIN_GET_API_FUNC)(CORE_PLUGIN_API* pApi, uint32_t Size, uint32_t CoreId);
typedef int (*CORE_PLUGIN_SET_API_FUNC)(const CORE_DEBUGGER_API* pApi, uint32_t Size);
typedef uint32_t (*CORE_PLUGIN_GET_VERSION_FUNC)(void);
typedef const char* (*CORE_PLUGIN_GET_NAME_FUNC)(void);

#define CORE_PLUGIN_EXPORT __attribute__((visibility("default")))

CORE_PLUGIN_EXPORT int CORE_PLUGIN_GetAPI(CORE_PLUGIN_API* pApi, uint32_t Size, uint32_t CoreId);
CORE_PLUGIN_EXPORT int CORE_PLUGIN_SetAPI(const CORE_DEBUGGER_API* pApi, uint32_t Size);
CORE_PLUGIN_EXPORT uint32_t CORE_PLUGIN_GetVersion(void);
CORE_PLUGIN_EXPORT const char* CORE_PLUGIN_GetName(void);

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(CORE_INFO) == 2060, "CORE_INFO layout");
static_assert(sizeof(CORE_STATIC_INFO) == 88, "CORE_STATIC_INFO layout");
static_assert(sizeof(INST_INFO) == 24, "INST_INFO layout");
static_assert(sizeof(CORE_PLUGIN_API) == CORE_PLUGIN_API_SIZE, "CORE_PLUGIN_API layout");
static_assert(sizeof(CORE_DEBUGGER_API) == CORE_DEBUGGER_API_SIZE, "CORE_DEBUGGER_API layout");
static_assert(sizeof(CORE_VECTOR_CATCH_INFO) == 32, "CORE_VECTOR_CATCH_INFO layout");
static_assert(sizeof(CORE_UNWIND_INFO) == 40, "CORE_UNWIND_INFO layout");
#endif
