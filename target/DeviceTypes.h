#pragma once
// Records and enumerations shared by the device object, its job queue, its
// events and everything that talks to the target through them.

#include "base/Types.h"

// Job types; the name of each value is its printable text.
enum JOB_TYPES : I32 {
  JT_NONE = 0,
  JT_CONNECT = 1, JT_DISCONNECT, JT_RESET, JT_HALT, JT_CONTINUE, JT_STEP_INST, JT_STEP_INTO, JT_STEP_OVER,
  JT_STEP_OUT,
  JT_ANY_STEP = 10,  // selector for any step job, never posted
  JT_RUN_TO = 11, JT_EXEC_TRILO_CMD, JT_SET_BP, JT_SET_BPS, JT_CLEAR_BP, JT_CLEAR_BPS, JT_CLEAR_ALL_BPS,
  JT_RESET_BPS, JT_SET_WPS, JT_CLEAR_WPS, JT_CLEAR_ALL_WPS, JT_SET_TPS, JT_CLEAR_TPS, JT_CLEAR_ALL_TPS,
  JT_WRITE_VECTOR_CATCH, JT_READ_REGS, JT_WRITE_REGS, JT_READ_SYS_REG, JT_WRITE_SYS_REG, JT_END_DOWNLOAD,
  JT_READ_MEM, JT_WRITE_MEM, JT_WRITE_MEM_MULTIPLE, JT_READ_BYTE, JT_WRITE_BYTE, JT_ENABLE_SIMPLE_TRACE,
  JT_DISABLE_SIMPLE_TRACE, JT_START_SIMPLE_TRACE, JT_STOP_SIMPLE_TRACE, JT_READ_SIMPLE_TRACE, JT_READ_INST_STATS,
  JT_FLUSH_STRACE_BUFFER, JT_START_SWO_TRACE, JT_STOP_SWO_TRACE, JT_READ_SWO_TRACE, JT_SWO_GET_COMPAT_SPEEDS,
  JT_START_ZYM, JT_STOP_ZYM, JT_FLUSH_ZYM, JT_READ_ZYM, JT_WRITE_ZYM, JT_START_HSS, JT_STOP_HSS, JT_READ_HSS,
  JT_START_POWER_TRACE, JT_STOP_POWER_TRACE, JT_READ_POWER_TRACE, JT_FLUSH_POWER_TRACE, JT_CONFIGURE,
  JT_SET_CONFIG_PARAM, JT_GET_DEVICE_INFO, JT_MEASURE_CORE_SPEED, JT_RESET_EXEC_STATE, JT_SET_EXEC_STATE,
  JT_ANY = 65,   // selector for any type, never posted
  JT_LAST = 66,
};

// Status of a finished job.
enum JOB_STATUS : I32 { JOB_STATUS_DONE = 0, JOB_STATUS_FAILED = 1, JOB_STATUS_DROPPED = 2 };
constexpr U32 JOB_FLAG_PENDING = 0x1;
// A read asked for while the target stood halted: should a resume run before it (one taken
// off the queue just as the read was posted), the read fails without a warning.
constexpr U32 JOB_FLAG_POSTED_HALTED = 0x2;

// One device job. Buffers are heap blocks owned by the record (allocated
// with DEVICE_AllocJobParam); their sizes are the requested length + 1.
struct DEVICE_JOB {
  I32 Type;     // JOB_TYPES, 0 marks a free slot
  I32 Queue;    // ring index, set when posted
  U64 SeqNo;    // stamped when posted
  I32 Status;   // JOB_STATUS, set on completion
  U32 Flags;    // JOB_FLAG_PENDING, JOB_FLAG_POSTED_HALTED
  U64 aResult[4];
  U64 aParam[6];
  void* apBuf[4];
  U32 aBufSize[4];
};
static_assert(sizeof(DEVICE_JOB) == 152, "DEVICE_JOB is a 152-byte record");

// One device-to-GUI event.
struct DEVICE_EVENT {
  I32 Kind;  // 1 to 18, 0 marks a free slot
  U64 a;
  U64 b;
};
static_assert(sizeof(DEVICE_EVENT) == 24, "DEVICE_EVENT is a 24-byte record");

enum DEVICE_EVENT_KINDS : I32 {
  DEVEVT_JOB_POSTED = 1, DEVEVT_JOB_DONE = 2, DEVEVT_EVAL_BP_CONDITION = 3, DEVEVT_CONFIG_PARAM_CHANGED = 4,
  DEVEVT_CAPABILITY_CHANGED = 5, DEVEVT_CONNECTION_LOST = 6, DEVEVT_ABOUT_TO_DISCONNECT = 7,
  DEVEVT_ABOUT_TO_RESUME = 8, DEVEVT_ABOUT_TO_STEP = 9, DEVEVT_ENDIANESS_CHANGED = 10, DEVEVT_UNUSED_11 = 11,
  DEVEVT_LOG_MSG = 12, DEVEVT_STATUS_MSG = 13, DEVEVT_PROGRESS_MSG = 14, DEVEVT_START_PROGRESS = 15,
  DEVEVT_END_PROGRESS = 16, DEVEVT_PROGRESS_VALUE = 17, DEVEVT_SEMIHOSTING_REQUEST = 18,
  DEVEVT_NUM_KINDS = 19,
};

enum CONNECT_MODES : I32 { CM_DOWNLOAD_RESET = 0, CM_ATTACH = 1, CM_ATTACH_HALT = 2, CM_PROBE_ONLY = 3 };
enum RESET_MODES : I32 {
  RM_RESET_HALT = 0, RM_BREAK_AT_SYMBOL = 1, RM_RESET_AND_RUN = 2, RM_RESET_BY_HOOK = 3, RM_HARDWARE_ONLY = 4
};
enum RESUME_MODES : I32 { GO_USER = 0, GO_RUN_TO = 1 };
enum HALT_REASONS : I32 { HALT_OTHER = 0, HALT_PC_WRITTEN = 1, HALT_USER_BP = 2, HALT_RUN_TO = 3 };
enum DEBUG_STATES : I32 { DEBUG_STATE_RUNNING = 1, DEBUG_STATE_HALTED = 2, DEBUG_STATE_NOT_CONNECTED = 3 };
enum BP_STATES : I32 {
  BP_STATE_OFF = 0, BP_STATE_ON = 1, BP_STATE_ON_HIDDEN = 2, BP_STATE_DISABLED = 4, BP_STATE_MIXED = 5,
  BP_STATE_UNKNOWN = 6
};
enum BP_TYPES : I32 {
  BP_TYPE_ANY = 0, BP_TYPE_HARD = 1, BP_TYPE_SOFT = 2, BP_TYPE_FLASH = 3, BP_TYPE_RAM = 4, BP_TYPE_PENDING = 5,
  BP_TYPE_MIXED = 6
};
enum DOWNLOAD_MODES : I32 { DL_PROGRAM_FILE = 0, DL_FILE_WITH_HOOKS = 1, DL_FILE_NO_HOOKS = 2 };

// Access width of memory requests.
enum ACCESS_WIDTHS : I8 { AW_ANY = 0, AW_AUTO = 0, AW_BYTE = 1, AW_HALF_WORD = 2, AW_WORD = 4 };

// Flags of every target memory request.
enum MEM_ACCESS_FLAGS : U32 {
  MAF_PRE_SESSION = 0x01, MAF_NO_CACHE = 0x02, MAF_ITEM_RETRY = 0x04, MAF_HALT = 0x08, MAF_FLASH_DL = 0x10
};

// The code-breakpoint record the breakpoint windows hand to the device.
struct BP {
  U64 Addr;
  U64 HitCnt;
  U8 HasCondition;
  U8 InUse;
  I32 State;       // BP_STATES
  I32 Type;        // permitted BP_TYPES
  I32 ActualType;  // BP_TYPES used by the probe
};

constexpr int DEVICE_MAX_BPS = 256;

// Data-breakpoint access types and the state values of its record.
enum WP_ACCESS_TYPES : I32 { AT_READ_ONLY = 0, AT_WRITE_ONLY = 1, AT_READ_WRITE = 2, AT_NO_ACCESS = 3 };
enum TP_OPERATIONS : U8 { TP_OP_START_TRACE = 0, TP_OP_STOP_TRACE = 1 };

// The data-breakpoint record the breakpoint windows hand to the device. The
// device reads the leading fields and writes the result code and the listed
// flag; the rest belongs to the windows and is copied unchanged.
struct WP {
  U64 Addr;
  U64 AddrMask;
  U64 Data;
  U64 DataMask;  // only the low 32 bits reach the probe
  I32 Result;    // last probe error, 0 when none
  I8 Listed;
  I32 State;       // 0 clear, 1 and 2 set, 4 disabled
  I32 AccessType;  // WP_ACCESS_TYPES
  I32 AccessSize;  // AW_ANY, AW_BYTE, AW_HALF_WORD, AW_WORD
  U64 aUser[4];
};

// The tracepoint record: the device reads the operation, the address and the
// set flag and writes the listed flag.
struct TP {
  U8 Op;  // TP_OPERATIONS
  U64 Addr;
  U8 Set;
  U8 Listed;
  U64 aUser[4];
};

constexpr int DEVICE_MAX_WPS = 256;
constexpr int DEVICE_MAX_TPS = 256;

// A copy of the device's three breakpoint tables: the in-use entries, in table order.
struct DEVICE_BP_TABLES {
  int NumBPs;
  int NumWPs;
  int NumTPs;
  BP aBPs[DEVICE_MAX_BPS];
  WP aWPs[DEVICE_MAX_WPS];
  TP aTPs[DEVICE_MAX_TPS];
};

// What a source-level step over records at its start: where it started, the
// functions it started in, and the instructions it has visited so far.
constexpr U32 STEP_MAX_VISITED = 1000;
struct STEP_CONTEXT {
  U64 StartPC;
  U64 StartSP;
  U64 StartHint;  // return-address hint
  U8 StartPCStatus;
  U8 StartSPStatus;
  U8 StartHintStatus;
  U32 FileIndex;
  U32 Line;
  U64 StartFunc;  // ELF_SYM_HANDLE, innermost inlined instance
  U64 HintFunc;
  U32 NumVisited;
  U64 aVisited[STEP_MAX_VISITED];
};
