#pragma once
// The probe connection configuration record (DEV_CONFIG_PARAMS) with its
// defaults, and its settings document (root element "TriloSettings").

#include "base/Types.h"

enum DEV_CONFIG_PARAMS : I32 {
  DCP_DEVICE_INDEX = 0, DCP_CORE_INDEX = 1, DCP_USB_SERIAL_NO = 2, DCP_USE_SERIAL_NO = 3, DCP_HOST_IF = 4,
  DCP_TARGET_IF = 5, DCP_SPEED = 6, DCP_USE_MAX_SPEED = 7, DCP_USE_ADAPTIVE = 8, DCP_ENDIAN = 9, DCP_DR_PRE = 10,
  DCP_IR_PRE = 11, DCP_MULTIPLE_TARGETS = 12, DCP_UNUSED_13 = 13, DCP_BREAK_SYMBOL_ADDR = 14,
  DCP_ZYM_CTRL_BLOCK_ADDR = 15, DCP_NUM_ZYM_RANGES = 16, DCP_QUIET = 17, DCP_SEMIHOSTING_BP_ADDR = 18,
  DCP_HOST_NAME = 19, DCP_DEVICE_NAME = 20, DCP_SCRIPT_FILE = 21, DCP_LOG_FILE = 22,
};

constexpr int DEV_CONFIG_MAX_ZYM_RANGES = 50;
constexpr int DEV_CONFIG_TEXT_SIZE = 2048;
constexpr U32 DEV_SPEED_ADAPTIVE = 0xFFFF;

struct DEV_CONFIG {
  I32 DeviceIndex;
  I32 CoreIndex;
  U32 USBSerialNo;
  I32 UseSerialNo;
  I32 HostIF;  // 1 USB, 2 IP
  I32 TargetIF;
  U32 Speed;   // Hz; 0 automatic, 0xFFFF adaptive
  I32 UseMaxSpeed;
  I32 UseAdaptive;
  I32 Endian;
  U32 DRPre;
  U32 IRPre;
  I32 MultipleTargets;
  I32 Unused13;
  U64 BreakSymbolAddr;
  U64 ZymCtrlBlockAddr;
  I32 NumZymRanges;
  I32 Quiet;
  U64 SemihostingBPAddr;
  char acHostName[256];
  char acDeviceName[256];
  char acScriptFile[2048];
  char acLogFile[2048];
  struct {
    U64 Start;
    U64 Size;
  } aZymRanges[DEV_CONFIG_MAX_ZYM_RANGES];
};

// The default record.
const DEV_CONFIG& DEVICE_GetDefaultConfig();
// Writes the settings document of a record into a buffer of 2,048 bytes.
void DEVICE_FormatConfigString(const DEV_CONFIG* pConfig, char* acBuf);
// True for the ids of the number form of SetConfigParam (0 to 18).
bool DEVICE_IsNumericConfigParam(I32 Id);
