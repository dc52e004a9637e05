/* The probe library: the C interface through which the device talks to a
   debug probe and its target.

   Conventions shared by every function:
   - Functions that answer "0 = success" return a negative value on failure.
   - Addresses are 32 bits unless the name ends in "_64".
   - The library serialises all calls; it may be called from any thread.
   - Host interfaces: 1 USB (the built-in emulated probe), 2 TCP/IP: a GDB
     server (OpenOCD, pyOCD, QEMU) named "host:port" (port 3333 when left
     out), driven over the GDB remote serial protocol in all-stop mode, so
     without background memory access.

   The emulated probe runs the target's CPU in software (Cortex-M0/M3/M4 and
   RV32IMAC). It is listed on USB with the serial number
   VEZOVUZE_EMU_SERIAL_NO; its devices are those of VEZOVUZE_DEVICE_GetInfo. */
#ifndef TAVRO_PLATFORM_PROBE_PROBEAPI_H
#define TAVRO_PLATFORM_PROBE_PROBEAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(TAVRO_PROBE_BUILD)
#define VEZOVUZE_API __attribute__((visibility("default")))
#else
#define VEZOVUZE_API
#endif

typedef uint8_t VZ_U8;
typedef uint16_t VZ_U16;
typedef uint32_t VZ_U32;
typedef uint64_t VZ_U64;

/* ---------------------------------------------------------------------------
   Constants
   ------------------------------------------------------------------------- */

#define VEZOVUZE_DLL_VERSION 62200u         /* 6.22 */
#define VEZOVUZE_EMU_SERIAL_NO 769000001u   /* serial number of the emulated probe */

#define VEZOVUZE_HOSTIF_USB 1
#define VEZOVUZE_HOSTIF_IP 2

#define VEZOVUZE_TIF_JTAG 0
#define VEZOVUZE_TIF_SWD 1

/* Core ids: the top byte is the core family. */
#define VEZOVUZE_CORE_CORTEX_M0 0x060000FFu
#define VEZOVUZE_CORE_CORTEX_M3 0x030000FFu
#define VEZOVUZE_CORE_CORTEX_M4 0x0E0000FFu
#define VEZOVUZE_CORE_RV32 0x130000FFu

/* Probe register indexes of the Cortex-M cores. */
enum {
  VEZOVUZE_ARM_REG_R0 = 0, /* R0..R12 are 0..12 */
  VEZOVUZE_ARM_REG_SP = 13,
  VEZOVUZE_ARM_REG_LR = 14,
  VEZOVUZE_ARM_REG_PC = 15,
  VEZOVUZE_ARM_REG_XPSR = 16,
  VEZOVUZE_ARM_REG_MSP = 17,
  VEZOVUZE_ARM_REG_PSP = 18,
  VEZOVUZE_ARM_REG_PRIMASK = 19,
  VEZOVUZE_ARM_REG_BASEPRI = 20,
  VEZOVUZE_ARM_REG_FAULTMASK = 21,
  VEZOVUZE_ARM_REG_CONTROL = 22,
  VEZOVUZE_ARM_REG_FPSCR = 23, /* Cortex-M4 only */
  VEZOVUZE_ARM_REG_S0 = 24,    /* S0..S31 are 24..55, Cortex-M4 only */
  VEZOVUZE_ARM_NUM_REGS = 56
};

/* Probe register indexes of the RV32 cores. */
enum {
  VEZOVUZE_RV_REG_X0 = 0, /* x0..x31 are 0..31 */
  VEZOVUZE_RV_REG_PC = 32,
  VEZOVUZE_RV_REG_MSTATUS = 33,
  VEZOVUZE_RV_REG_MISA = 34,
  VEZOVUZE_RV_REG_MIE = 35,
  VEZOVUZE_RV_REG_MTVEC = 36,
  VEZOVUZE_RV_REG_MSCRATCH = 37,
  VEZOVUZE_RV_REG_MEPC = 38,
  VEZOVUZE_RV_REG_MCAUSE = 39,
  VEZOVUZE_RV_REG_MTVAL = 40,
  VEZOVUZE_RV_REG_MIP = 41,
  VEZOVUZE_RV_REG_MCYCLE = 42,
  VEZOVUZE_RV_REG_MINSTRET = 43,
  VEZOVUZE_RV_NUM_REGS = 44
};

/* Breakpoint modes of TRILO_SetBPEx_64: an implementation part and the
   instruction-set bits (low nibble, passed through). */
#define VEZOVUZE_BP_IMP_ANY 0xFFFFFFF0u
#define VEZOVUZE_BP_IMP_HW 0xFFFFFF00u
#define VEZOVUZE_BP_IMP_SW 0x000000F0u

/* Implementation flags reported by VEZOVUZE_GetBPInfoEx (ImpFlags). */
#define VEZOVUZE_BP_FLAG_HW 0x01u
#define VEZOVUZE_BP_FLAG_SW_RAM 0x02u
#define VEZOVUZE_BP_FLAG_PENDING 0x04u
#define VEZOVUZE_BP_FLAG_SW_FLASH 0x10u

#define VEZOVUZE_HANDLE_ALL 0xFFFFFFFFu

/* Data event access byte: bit 0 write (else read), bits 1-2 size
   (0 byte, 2 halfword, 4 word). Access-mask byte: set bits are ignored
   (0x01 direction, 0x06 size, 0x10 privilege). Address mask and data mask:
   set bits are ignored; a data mask of all ones matches any value. */
#define VEZOVUZE_DE_ACCESS_WRITE 0x01u
#define VEZOVUZE_DE_ACCESS_SIZE_16 0x02u
#define VEZOVUZE_DE_ACCESS_SIZE_32 0x04u
#define VEZOVUZE_DE_TYPE_ADDR 1u
/* Results of VEZOVUZE_SetDataEvent that refuse the event: bit 31 and the bit of
   the reason. */
#define VEZOVUZE_DE_ERR_UNKNOWN ((int)0x80000000u)
#define VEZOVUZE_DE_ERR_NO_EVENTS ((int)0x80000001u)
#define VEZOVUZE_DE_ERR_NO_ADDR_UNITS ((int)0x80000002u)
#define VEZOVUZE_DE_ERR_NO_DATA_UNITS ((int)0x80000004u)
#define VEZOVUZE_DE_ERR_ADDR_MASK ((int)0x80000020u)
#define VEZOVUZE_DE_ERR_VALUE_MASK ((int)0x80000040u)
#define VEZOVUZE_DE_ERR_ACCESS_MASK ((int)0x80000080u)

/* Numbers of TRILO_GetpFunc. */
#define TRILO_PFUNC_GET_ENDIAN 12
#define TRILO_PFUNC_GET_BMA_CAP 10
#define TRILO_PFUNC_GET_WEBSERVER_PORT 33

/* Capabilities of VEZOVUZE_EMU_HasCapEx. */
#define VEZOVUZE_EMU_CAP_EX_SWO 23

/* Results of TRILO_HSS_Start. */
#define TRILO_HSS_ERR_UNSPECIFIED (-1)
#define TRILO_HSS_ERR_NOT_SUPPORTED (-4)

/* ---------------------------------------------------------------------------
   Records
   ------------------------------------------------------------------------- */

typedef struct {
  VZ_U32 Addr;
  VZ_U32 Size;
} VEZOVUZE_MEM_AREA;

/* One device of the library's device list (2,400 bytes; the caller sets
   SizeOfStruct). Texts are owned by the library. */
typedef struct {
  VZ_U32 SizeOfStruct;              /* 0 */
  VZ_U32 Reserved0;                 /* 4 */
  const char* sName;                /* 8 */
  VZ_U32 FlashAddr;                 /* 16: start of the first flash area */
  VZ_U32 RAMAddr;                   /* 20: start of the first RAM area */
  VZ_U32 EndianMode;                /* 24: 0 little, 1 big */
  VZ_U32 NominalHz;                 /* 28: nominal core clock */
  VZ_U32 FlashSize;                 /* 32: total flash */
  VZ_U32 RAMSize;                   /* 36: total RAM */
  const char* sManu;                /* 40 */
  VEZOVUZE_MEM_AREA aFlashArea[32]; /* 48, ended by the first size 0 */
  VEZOVUZE_MEM_AREA aRAMArea[32];   /* 304, ended by the first size 0 */
  VZ_U32 Core;                      /* 560 */
  VZ_U32 ResetAddr;                 /* 564: RISC-V reset address */
  VZ_U8 aReserved[2400 - 568];
} VEZOVUZE_DEVICE_INFO;

/* One probe of VEZOVUZE_EMU_GetList (264 bytes). */
typedef struct {
  VZ_U32 SerialNumber;    /* 0 */
  VZ_U32 Connection;      /* 4: 1 USB, 2 TCP/IP */
  VZ_U32 USBAddr;         /* 8 */
  VZ_U8 aIPAddr[16];      /* 12 */
  int Time;               /* 28 */
  VZ_U64 Time_us;         /* 32 */
  VZ_U32 HWVersion;       /* 40 */
  VZ_U8 abMACAddr[6];     /* 44 */
  char acProduct[32];     /* 50 */
  char acNickName[32];    /* 82 */
  char acFWString[112];   /* 114 */
  char IsDHCPAssignedIP;  /* 226 */
  char IsDHCPAssignedIPIsValid;
  char NumIPConnections;
  char NumIPConnectionsIsValid;
  VZ_U16 IPPort;      /* 230: TCP port of a GDB server */
  VZ_U8 aPadding[32]; /* 232 */
} VEZOVUZE_EMU_CONNECT_INFO;

/* Breakpoint information (28 bytes); the caller sets SizeOfStruct and, for
   index -1, Handle. */
typedef struct {
  VZ_U32 SizeOfStruct;
  VZ_U32 Handle;
  VZ_U32 Addr;
  VZ_U32 Type;     /* the mode it was set with */
  VZ_U32 ImpFlags; /* offset 16: VEZOVUZE_BP_FLAG_... */
  VZ_U32 UseCnt;
  VZ_U32 Reserved;
} VEZOVUZE_BREAKPOINT_INFO;

/* Data event of VEZOVUZE_SetDataEvent (28 bytes). */
typedef struct {
  VZ_U32 SizeOfStruct;
  VZ_U32 Type; /* VEZOVUZE_DE_TYPE_ADDR */
  VZ_U32 Addr;
  VZ_U32 AddrMask;
  VZ_U32 Data;
  VZ_U32 DataMask;
  VZ_U8 Access;
  VZ_U8 AccessMask;
  VZ_U8 aReserved[2];
} VEZOVUZE_DATA_EVENT;

/* Data event as the probe holds it (40 bytes), VEZOVUZE_GetWPInfoEx. The
   address mask is widened by the access size. */
typedef struct {
  VZ_U32 SizeOfStruct;
  VZ_U32 Handle;
  VZ_U32 Addr;
  VZ_U32 AddrMask;
  VZ_U32 Data;
  VZ_U32 DataMask;
  VZ_U32 Ctrl;     /* the access byte */
  VZ_U32 CtrlMask; /* the access-mask byte */
  VZ_U32 WPUnit;
  VZ_U32 HitCnt;
} VEZOVUZE_WP_INFO;

/* One memory zone (TRILO_GetMemZones). */
typedef struct {
  const char* sName;
  const char* sDesc;
  VZ_U64 VirtAddr;
  VZ_U8 abDummy[16];
} TRILO_MEM_ZONE_INFO;

/* Timestamp of one traced instruction (16 bytes). */
typedef struct {
  VZ_U64 Cycles;
  VZ_U32 InstIndex;
  VZ_U32 Reserved;
} TRILO_STRACE_TIMESTAMP_INFO;

/* Execution counters of one instruction (8 bytes). */
typedef struct {
  VZ_U64 Cnt;
} TRILO_STRACE_INST_STAT;

/* One block of high-speed sampling (16 bytes). */
typedef struct {
  VZ_U32 Addr;
  VZ_U32 NumBytes;
  VZ_U32 Flags;
  VZ_U32 Reserved;
} TRILO_HSS_MEM_BLOCK_DESC;

/* One power sample (8 bytes). */
typedef struct {
  VZ_U32 RefValue;
  VZ_U32 Data;
} TRILO_POWERTRACE_DATA_ITEM;

typedef void VEZOVUZE_LOG_HANDLER(const char* sText);

/* Optional functions of TRILO_GetpFunc. */
typedef int (*TRILO_PF_GET_ENDIAN)(void);        /* bit 1 instruction, bit 0 data: 1 big */
typedef int (*TRILO_PF_GET_BMA_CAP)(void);       /* 0 none, 1 native, 2 emulated */
typedef int (*TRILO_PF_GET_WEBSERVER_PORT)(void);

/* ---------------------------------------------------------------------------
   Probe
   ------------------------------------------------------------------------- */
VEZOVUZE_API int VEZOVUZE_SelectUSB(int Port);
VEZOVUZE_API int VEZOVUZE_EMU_SelectByUSBSN(VZ_U32 SerialNo);
VEZOVUZE_API int VEZOVUZE_SelectIP(const char* sHost, int Port); /* 0 ok, 1 fails */
VEZOVUZE_API const char* VEZOVUZE_Open(void);                     /* NULL = open */
VEZOVUZE_API char VEZOVUZE_IsOpen(void);
VEZOVUZE_API void VEZOVUZE_Close(void);
VEZOVUZE_API void VEZOVUZE_SetLogHandler(VEZOVUZE_LOG_HANDLER* pfHandler);
VEZOVUZE_API void VEZOVUZE_SetWarnOutHandler(VEZOVUZE_LOG_HANDLER* pfHandler);
VEZOVUZE_API void VEZOVUZE_SetErrorOutHandler(VEZOVUZE_LOG_HANDLER* pfHandler);
/* Runs one command, "key=value" or "key value"; an empty reply means
   success. Commands: "device" (selects the target device by name),
   "ScriptFile" (runs a file of commands, one a line, "#" and "//" comments),
   "EmuDropConnection" (the test hook below), for a GDB server
   "GDBResetCommand" (the monitor command that resets the target; QEMU's
   "system_reset" when the server is QEMU, else "reset halt"), "Monitor"
   (one monitor command) and "GDBKill"; the set-up commands of real
   probes ("HideDeviceSelection", "SupplyPower", "SetZYMAddr", ...) are
   accepted. */
VEZOVUZE_API int VEZOVUZE_ExecCommand(const char* sIn, char* sError, int BufferSize);
VEZOVUZE_API void VEZOVUZE_SetLogFile(const char* sFilename);

/* ---------------------------------------------------------------------------
   Target link
   ------------------------------------------------------------------------- */
VEZOVUZE_API int VEZOVUZE_SetEndian(int v); /* returns the previous value */
VEZOVUZE_API int VEZOVUZE_SetCoreIndex(int Index);
VEZOVUZE_API int VEZOVUZE_TIF_Select(int Interface);
VEZOVUZE_API int VEZOVUZE_ConfigJTAG(int IRPre, int DRPre);
VEZOVUZE_API void VEZOVUZE_SetSpeed(VZ_U32 kHz); /* 0 automatic, 0xFFFF adaptive */
VEZOVUZE_API VZ_U32 VEZOVUZE_GetSpeed(void);
VEZOVUZE_API int VEZOVUZE_Connect(void); /* 0 = connected */
VEZOVUZE_API char VEZOVUZE_IsConnected(void);
VEZOVUZE_API void VEZOVUZE_EnableSoftBPs(char Enable);

/* ---------------------------------------------------------------------------
   Identification and devices
   ------------------------------------------------------------------------- */
VEZOVUZE_API int VEZOVUZE_GetDLLVersion(void);
VEZOVUZE_API int VEZOVUZE_GetSN(void);
VEZOVUZE_API int VEZOVUZE_GetFirmwareString(char* s, int BufferSize);
VEZOVUZE_API VZ_U32 VEZOVUZE_GetHardwareVersion(void);
VEZOVUZE_API int VEZOVUZE_EMU_GetProductName(char* s, int BufferSize);
/* USB: the emulated probe. TCP/IP: the GDB servers named in the environment
   variable TAVRO_GDB_SERVERS ("host:port", separated by commas or blanks)
   and those selected in this process, with an IPv4 address or "localhost".
   Answers the number of probes (entries beyond MaxInfos are not written). */
VEZOVUZE_API int VEZOVUZE_EMU_GetList(int HostIFs, VEZOVUZE_EMU_CONNECT_INFO* paConnectInfo, int MaxInfos);
VEZOVUZE_API int VEZOVUZE_EMU_HasCapEx(int CapEx);
VEZOVUZE_API int VEZOVUZE_DEVICE_GetIndex(const char* sDeviceName); /* -1 unknown */
/* Index -1: the number of devices. */
VEZOVUZE_API int VEZOVUZE_DEVICE_GetInfo(int DeviceIndex, VEZOVUZE_DEVICE_INFO* pDeviceInfo);
VEZOVUZE_API void VEZOVUZE_Core2CoreName(VZ_U32 Core, char* sBuffer, unsigned BufferSize);
VEZOVUZE_API int TRILO_GetMemZones(TRILO_MEM_ZONE_INFO* paZoneInfo, int MaxNumZones);
VEZOVUZE_API void* TRILO_GetpFunc(int FuncIndex);

/* ---------------------------------------------------------------------------
   Run control
   ------------------------------------------------------------------------- */
VEZOVUZE_API char VEZOVUZE_Halt(void);                          /* 0 = halted */
VEZOVUZE_API void VEZOVUZE_GoEx(VZ_U32 MaxEmulInsts, VZ_U32 Flags);
VEZOVUZE_API int VEZOVUZE_Step(void);                           /* 0 = stepped */
VEZOVUZE_API int VEZOVUZE_IsHalted(void);                       /* >0 halted, 0 running, <0 lost */
/* pfNotify(pContext) is called on a thread of the library as soon as the
   probe learns that the running core has stopped, so that the caller can
   ask VEZOVUZE_IsHalted at once; probes that cannot tell never call it. It
   must return quickly and call no function of the library. NULL: none. */
typedef void VEZOVUZE_HALT_NOTIFY(void* pContext);
VEZOVUZE_API void VEZOVUZE_SetHaltNotification(VEZOVUZE_HALT_NOTIFY* pfNotify, void* pContext);
VEZOVUZE_API void VEZOVUZE_SetResetType(int Type);              /* 0: reset and halt */
VEZOVUZE_API void VEZOVUZE_SetResetDelay(int ms);
VEZOVUZE_API int VEZOVUZE_Reset(void);                          /* 0 = done */
VEZOVUZE_API void VEZOVUZE_ResetNoHalt(void);
/* Cycles (= instructions) the core has executed since the last reset, and
   its clock in Hz; time = cycles / clock. */
VEZOVUZE_API VZ_U64 VEZOVUZE_GetCycleCount(void);
VEZOVUZE_API VZ_U32 VEZOVUZE_GetCoreClock(void);

/* ---------------------------------------------------------------------------
   Registers (probe register indexes above)
   ------------------------------------------------------------------------- */
VEZOVUZE_API int VEZOVUZE_ReadRegs_64(const VZ_U32* paRegIndex, VZ_U64* paData, VZ_U8* paStatus, VZ_U32 NumRegs);
VEZOVUZE_API int VEZOVUZE_WriteRegs_64(const VZ_U32* paRegIndex, const VZ_U64* paData, VZ_U8* paStatus, VZ_U32 NumRegs);
VEZOVUZE_API VZ_U32 VEZOVUZE_ReadReg(VZ_U32 RegIndex);
VEZOVUZE_API char VEZOVUZE_WriteReg(VZ_U32 RegIndex, VZ_U32 Data); /* 0 = written */
VEZOVUZE_API int VEZOVUZE_GetRegisterList(VZ_U32* paList, int MaxNumItems);
VEZOVUZE_API const char* VEZOVUZE_GetRegisterName(VZ_U32 RegIndex);

/* ---------------------------------------------------------------------------
   Breakpoints and data events
   ------------------------------------------------------------------------- */
VEZOVUZE_API int TRILO_SetBPEx_64(VZ_U64 Addr, VZ_U32 Mode);     /* handle, 0 = failed */
VEZOVUZE_API int VEZOVUZE_FindBP(VZ_U32 Addr);                   /* handle, 0 = none */
VEZOVUZE_API int VEZOVUZE_ClrBPEx(int BPHandle);                 /* 0 = cleared */
/* iBP >= 0: the iBP-th breakpoint; -1: the one with pInfo->Handle. Returns
   the number of breakpoints, or -1. */
VEZOVUZE_API int VEZOVUZE_GetBPInfoEx(int iBP, VEZOVUZE_BREAKPOINT_INFO* pInfo);
VEZOVUZE_API int VEZOVUZE_SetDataEvent(VEZOVUZE_DATA_EVENT* pEvent, VZ_U32* pHandle); /* 0, or VEZOVUZE_DE_ERR_... */
VEZOVUZE_API int VEZOVUZE_ClrDataEvent(VZ_U32 Handle);            /* 0 = cleared */
/* iWP >= 0: the iWP-th data event; -1: the number of data events. */
VEZOVUZE_API int VEZOVUZE_GetWPInfoEx(int iWP, VEZOVUZE_WP_INFO* pInfo);

/* ---------------------------------------------------------------------------
   Memory. Sized reads return the number of items read (<0 error) and fill a
   status byte per item (0 read); sized writes return 0 on success; block
   transfers return the number of bytes transferred (<0 error).
   A null or empty zone, or "Default", is the normal address space.
   ------------------------------------------------------------------------- */
VEZOVUZE_API int VEZOVUZE_ReadMemU8(VZ_U32 Addr, VZ_U32 NumItems, VZ_U8* pData, VZ_U8* pStatus);
VEZOVUZE_API int VEZOVUZE_ReadMemU16(VZ_U32 Addr, VZ_U32 NumItems, VZ_U16* pData, VZ_U8* pStatus);
VEZOVUZE_API int VEZOVUZE_ReadMemU32(VZ_U32 Addr, VZ_U32 NumItems, VZ_U32* pData, VZ_U8* pStatus);
VEZOVUZE_API int VEZOVUZE_ReadMemU64(VZ_U32 Addr, VZ_U32 NumItems, VZ_U64* pData, VZ_U8* pStatus);
VEZOVUZE_API int VEZOVUZE_ReadMemU8_64(VZ_U64 Addr, VZ_U32 NumItems, VZ_U8* pData, VZ_U8* pStatus);
VEZOVUZE_API int VEZOVUZE_ReadMemU16_64(VZ_U64 Addr, VZ_U32 NumItems, VZ_U16* pData, VZ_U8* pStatus);
VEZOVUZE_API int VEZOVUZE_ReadMemU32_64(VZ_U64 Addr, VZ_U32 NumItems, VZ_U32* pData, VZ_U8* pStatus);
VEZOVUZE_API int VEZOVUZE_ReadMemU64_64(VZ_U64 Addr, VZ_U32 NumItems, VZ_U64* pData, VZ_U8* pStatus);
VEZOVUZE_API int VEZOVUZE_ReadMemZonedU16(VZ_U64 Addr, VZ_U32 NumItems, VZ_U16* pData, VZ_U8* pStatus, const char* sZone);
VEZOVUZE_API int VEZOVUZE_ReadMemZonedU32(VZ_U64 Addr, VZ_U32 NumItems, VZ_U32* pData, VZ_U8* pStatus, const char* sZone);
VEZOVUZE_API int VEZOVUZE_ReadMemEx(VZ_U32 Addr, VZ_U32 NumBytes, void* pData, VZ_U32 AccessWidth);
VEZOVUZE_API int VEZOVUZE_ReadMemEx_64(VZ_U64 Addr, VZ_U32 NumBytes, void* pData, VZ_U32 AccessWidth);
VEZOVUZE_API int VEZOVUZE_ReadMemZonedEx(VZ_U64 Addr, VZ_U32 NumBytes, void* pData, VZ_U32 AccessWidth, const char* sZone);

/* One 32-bit word: 0 on success. */
VEZOVUZE_API int VEZOVUZE_ReadU32(VZ_U32 Addr, VZ_U32* pData);

VEZOVUZE_API int VEZOVUZE_WriteU8(VZ_U32 Addr, VZ_U8 Data);
VEZOVUZE_API int VEZOVUZE_WriteU16(VZ_U32 Addr, VZ_U16 Data);
VEZOVUZE_API int VEZOVUZE_WriteU32(VZ_U32 Addr, VZ_U32 Data);
VEZOVUZE_API int VEZOVUZE_WriteU64(VZ_U32 Addr, VZ_U64 Data);
VEZOVUZE_API int VEZOVUZE_WriteU8_64(VZ_U64 Addr, VZ_U8 Data);
VEZOVUZE_API int VEZOVUZE_WriteU16_64(VZ_U64 Addr, VZ_U16 Data);
VEZOVUZE_API int VEZOVUZE_WriteU32_64(VZ_U64 Addr, VZ_U32 Data);
VEZOVUZE_API int VEZOVUZE_WriteU64_64(VZ_U64 Addr, VZ_U64 Data);
VEZOVUZE_API int VEZOVUZE_WriteZonedU16(VZ_U64 Addr, VZ_U16 Data, const char* sZone);
VEZOVUZE_API int VEZOVUZE_WriteZonedU32(VZ_U64 Addr, VZ_U32 Data, const char* sZone);
VEZOVUZE_API int VEZOVUZE_WriteMemEx(VZ_U32 Addr, VZ_U32 NumBytes, const void* pData, VZ_U32 AccessWidth);
VEZOVUZE_API int VEZOVUZE_WriteMemEx_64(VZ_U64 Addr, VZ_U32 NumBytes, const void* pData, VZ_U32 AccessWidth);
VEZOVUZE_API int VEZOVUZE_WriteMemZonedEx(VZ_U64 Addr, VZ_U32 NumBytes, const void* pData, VZ_U32 AccessWidth, const char* sZone);

/* Flash download bracket: writes between the two go to flash as one
   download. EndDownload returns 0 or a negative error. */
VEZOVUZE_API int VEZOVUZE_BeginDownload(VZ_U32 Flags);
VEZOVUZE_API int VEZOVUZE_EndDownload(void);

/* ---------------------------------------------------------------------------
   Recording features. Where the probe or target cannot provide one, the
   functions answer "not supported": negative results, 0 capabilities.
   ------------------------------------------------------------------------- */
VEZOVUZE_API int VEZOVUZE_SWO_Control(VZ_U32 Cmd, void* pData);
VEZOVUZE_API int VEZOVUZE_SWO_EnableTarget(VZ_U32 CPUSpeed, VZ_U32 SWOSpeed, int Mode, VZ_U32 PortMask);
VEZOVUZE_API int VEZOVUZE_SWO_DisableTarget(VZ_U32 PortMask);
VEZOVUZE_API int VEZOVUZE_SWO_ReadStimulus(int Port, VZ_U8* pData, VZ_U32 NumBytes);
VEZOVUZE_API int VEZOVUZE_SWO_GetCompatibleSpeeds(VZ_U32 CPUSpeed, VZ_U32 MaxSWOSpeed, VZ_U32* paSWOSpeed, VZ_U32 NumEntries);

VEZOVUZE_API int TRILO_STRACE_Config(const char* sConfig);
VEZOVUZE_API int TRILO_STRACE_Start(void);
VEZOVUZE_API int TRILO_STRACE_Stop(int Flags);
VEZOVUZE_API int TRILO_STRACE_Read(VZ_U32* paItem, VZ_U32 NumItems);
VEZOVUZE_API int TRILO_STRACE_ReadEx(VZ_U32* paItem, VZ_U32 NumItems, TRILO_STRACE_TIMESTAMP_INFO* paInfo, int* pNumTS, int Flags);
VEZOVUZE_API int TRILO_STRACE_Control(VZ_U32 Cmd, void* pData);
VEZOVUZE_API int TRILO_STRACE_GetInstStats(void* paItem, VZ_U32 Addr, VZ_U32 NumItems, VZ_U32 SizeOfStruct, VZ_U32 Type);
VEZOVUZE_API int VEZOVUZE_RAWTRACE_Control(VZ_U32 Cmd, void* pData);

VEZOVUZE_API int TRILO_HSS_Start(TRILO_HSS_MEM_BLOCK_DESC* paDesc, int NumBlocks, int Period_us, int Flags);
VEZOVUZE_API int TRILO_HSS_Stop(void);
VEZOVUZE_API int TRILO_HSS_Read(void* pBuffer, VZ_U32 BufferSize);

VEZOVUZE_API int TRILO_POWERTRACE_Control(int Cmd, void* pIn, void* pOut);
VEZOVUZE_API int TRILO_POWERTRACE_Read(TRILO_POWERTRACE_DATA_ITEM* paData, VZ_U32 NumItems);

VEZOVUZE_API int TRILO_ZYMERMINAL_Control(VZ_U32 Cmd, void* p);
VEZOVUZE_API int TRILO_ZYMERMINAL_Read(VZ_U32 BufferIndex, void* pBuffer, VZ_U32 BufferSize);
VEZOVUZE_API int TRILO_ZYMERMINAL_Write(VZ_U32 BufferIndex, const void* pBuffer, VZ_U32 BufferSize);

/* Core clock in Hz, measured with a small routine in RAM at RAMAddr. */
VEZOVUZE_API int VEZOVUZE_MeasureCPUSpeedEx(VZ_U32 RAMAddr, int PreserveMem, int AllowFail);

/* ---------------------------------------------------------------------------
   Test hooks of the emulated probe
   ------------------------------------------------------------------------- */
/* Drops the connection as a pulled cable would: from now on IsHalted is
   negative and every target access fails until the probe is closed. The
   command "EmuDropConnection" does the same. */
VEZOVUZE_API void VEZOVUZE_EMU_TestDropConnection(void);

#ifdef __cplusplus
}
#endif

#endif
