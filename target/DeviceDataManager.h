#pragma once
// The device data manager: the one object through which the GUI thread reads
// and writes target memory, registers and variables. It answers from the
// memory and register caches whenever their answer is final; otherwise it
// posts read jobs and keeps a pending request for the asking listener, which
// it serves from the cache once the job's result has arrived. It keeps the
// caches in step with the target through its listener handlers.
//
// Results of the asynchronous reads: 0 or 1 when the listener was answered
// already (0 valid, 1 not readable) or when no answer will come, 2 when the
// answer comes later; while no target is connected also 2 or 3 as the
// merged cache state the listener was answered with.
//
// Everything here runs on the GUI thread; the pending list has no lock.

#include <QByteArray>
#include <QList>
#include <QString>

#include "base/Types.h"
#include "debuginfo/DataFileLoader.h"
#include "debuginfo/ElfTypes.h"
#include "target/DeviceEventListener.h"

// Kinds of pending requests.
enum DATA_REQUEST_KINDS : I32 { DRK_MEM = 0, DRK_REGS = 1, DRK_SYS_REG = 2, DRK_SYM_DATA = 3 };

struct DATA_REQUEST {
  I32 Kind = 0;
  QByteArray Payload;  // host byte order, never leaves the process
  CDeviceEventListener* pListener = nullptr;
};

constexpr U32 DATAMGR_MAX_REG_REQUEST = 1000;

// Register values of the RTOS task being shown in place of the running
// context (registered by the script layer): SelectedTaskId gives 0 for the
// running context; ReadTaskReg gives a register by core register number with
// its state (CACHE_STATES), or -1 when the task's registers are not known.
struct DATAMGR_TASK_HOOKS {
  I32 (*pfSelectedTaskId)() = nullptr;
  int (*pfReadTaskReg)(U32 RegNo, U64* pValue, U8* pState) = nullptr;
};
void DATAMGR_SetTaskHooks(const DATAMGR_TASK_HOOKS& Hooks);
// A register of the task being shown by core register number: 0 with its value and state,
// -1 while the running context is shown or the register is not one of the task's.
int DATAMGR_ReadTaskReg(U32 RegNo, U64* pValue, U8* pState);

class CDeviceDataManager : public CDeviceEventListener {
public:
  static CDeviceDataManager* GetInstance();
  ~CDeviceDataManager() override;

  // The register request list: callers fill its first entries before ReadRegsAsync.
  static U32* GetRegRequestList();

  // ---- Asynchronous reads ----
  I32 ReadMemAsync(CDeviceEventListener* pListener, U64 Addr, U32 NumBytes, const char* sZone, U32 ChunkSize, I8 AW,
                   U32 Flags);
  I32 ReadRegsAsync(CDeviceEventListener* pListener, U32 Cnt);
  I32 ReadSysRegAsync(CDeviceEventListener* pListener, const char* sName);
  I32 ReadSymDataAsync(CDeviceEventListener* pListener, const ELF_SYM_LOC* pLoc, U32 NumBytes, U32 Flags,
                       const char* sZone);

  // ---- Synchronous reads on the calling thread ----
  // Bytes read (the state bytes in paStatus).
  int ReadMem(U64 Addr, const char* sZone, U32 NumBytes, U32 ChunkSize, I8 AW, U32 Flags, U8* paData, U8* paStatus);
  // A 1/2/4/8-byte value in host order: the size when the cache answered
  // with valid bytes, 0 when the probe read all bytes, -1 on failure (also a
  // cached failure); any other size reads nothing and gives 0.
  int ReadValue(U64 Addr, U32 Size, U32 Flags, void* pValue);
  // The zero-terminated text at an address (at most 63 characters). 0 or -1.
  int ReadString(U64 Addr, QByteArray* pOut);
  int ReadRegs(const U32* pIdx, U64* pValue, U8* pStatus);
  int ReadSysReg(const char* sName, U64* pValue);
  // A variable of at most 8 bytes by its location. 0 or -1.
  int ReadSymData(const ELF_SYM_LOC* pLoc, U32 NumBytes, const char* sZone, U8* pValue);

  // ---- Writes (jobs while connected, cache writes otherwise) ----
  // 0 when the job was queued or the cache took the value, -1 when not.
  I32 WriteRegsAsync(const U32* pIdx, const U64* pValue);
  I32 WriteMemAsync(U64 Addr, U32 NumBytes, const U8* paData, U32 ChunkSize, I8 AW, U32 Flags, const char* sZone);
  int WriteValueAsync(U64 Addr, U32 Size, const void* pValue, U32 Flags);
  void WriteMemBlocksAsync(const QMemBlocks& Blocks, U32 ChunkSize, U32 Flags, const QString& sFileName);
  int WriteSymDataAsync(const ELF_SYM_LOC* pLoc, U32 NumBytes, const char* sZone, U32 Flags, U8* pValue);

  // ---- Inspection (tests, diagnostics) ----
  int GetNumPendingRequests() const { return static_cast<int>(m_Requests.size()); }
  const QList<DATA_REQUEST>& GetPendingRequests() const { return m_Requests; }

  // ---- Handlers ----
  void OnDeviceConnectDone(CONNECT_MODES Mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResetExecStateDone() override;
  void OnDeviceEndianessChanged(int OldDataEndian, int OldInstEndian) override;
  void OnDeviceResumeDone(RESUME_MODES Mode) override;
  void OnDeviceHaltDone(U64 NewPC, HALT_REASONS Reason) override;
  void OnDeviceResetDone(U64 NewPC, RESET_MODES Mode) override;
  void OnDeviceStepped(U64 NewPC) override;
  void OnDeviceResumeFailed(RESUME_MODES Mode) override;
  void OnDeviceHaltFailed() override;
  void OnDeviceResetFailed(U64 NewPC, RESET_MODES Mode) override;
  void OnDeviceRunToSymbolFailed(U64 PC) override;
  void OnDeviceStepInstFailed(U64 PC) override;
  void OnDeviceStepIntoFailed(U64 PC) override;
  void OnDeviceStepOverFailed(U64 PC) override;
  void OnDeviceStepOutFailed(U64 PC) override;
  void OnDeviceEvalBPCondition(U64 Addr) override;
  void OnDeviceWriteAccess(bool IsRegAccess) override;
  void OnDeviceReadMemDone(U64 Addr, U32 Size, const char* sZone, U8* paData, U8* paStatus) override;
  void OnDeviceReadMemFailed(U64 Addr, U32 Size, const char* sZone) override;
  void OnDeviceReadRegsDone(U32 Cnt, U32* paIdx, U64* paValues, U8* paStatus) override;
  void OnDeviceReadRegsFailed(U32 Cnt, U32* paIdx) override;
  void OnDeviceReadSysRegDone(const char* sReg, U64 Value) override;
  void OnDeviceReadSysRegFailed(const char* sReg) override;

  // Drops a destroyed listener's requests and releases what they waited for.
  void _DropListenerRequests(CDeviceEventListener* pListener);

private:
  CDeviceDataManager();

  void _InvalidateCaches();
  void _AddRequest(I32 Kind, const QByteArray& Payload, CDeviceEventListener* pListener);
  void _AnswerPendingRequests(I32 Kind);
  bool _ServeRequest(const DATA_REQUEST& Req);
  int _ServeMemFromCache(U64 Addr, U32 NumBytes, const char* sZone, CDeviceEventListener* pListener);
  int _ServeRegsFromCache(U32 Cnt, const U32* paIdx, CDeviceEventListener* pListener);
  int _ServeSysRegFromCache(const char* sName, CDeviceEventListener* pListener);
  void _RequestMemRanges(U64 Addr, U32 NumBytes, const char* sZone, U32 ChunkSize, I8 AW, U32 Flags);
  void _RequestRegs(U32 Cnt, const U32* paIdx);
  void _AnswerFailed(const DATA_REQUEST& Req);
  void _FailPendingRequests();
  void _ReadAgain(const DATA_REQUEST& Req);
  void _AnswerCanceledReads(bool HasTargetMoved);

  // Variables by location pieces (DeviceSymData.cpp)
  int _ServeConstSymData(const ELF_SYM_LOC* pLoc, U32 NumBytes, U8* pValue, CDeviceEventListener* pListener);
  int _ServeSymDataFromCache(const ELF_SYM_LOC* pLoc, U32 NumBytes, const char* sZone, U8* pValue,
                             CDeviceEventListener* pListener);
  int _ReadSymDataFromCache(const ELF_SYM_LOC* pLoc, U32 NumBytes, const char* sZone, U8* pValue);
  void _InvalidateCache(const ELF_SYM_LOC* pLoc, U32 NumBytes, const char* sZone);
  int ReadInvalidatedSymDataAsync(const ELF_SYM_LOC* pLoc, U32 NumBytes, const char* sZone, U32 Flags);
  int _ReadSymDataFromTarget(const ELF_SYM_LOC* pLoc, U32 NumBytes, const char* sZone, U8* pValue);
  int _ReadPieceFromTarget(const ELF_SYM_LOC_PIECE& Piece, U32 NumBytes, const char* sZone, U8* pValue);
  void _UpdateCache(bool Failed, const ELF_SYM_LOC* pLoc, U32 NumBytes, const char* sZone, const U8* pValue);

  QList<DATA_REQUEST> m_Requests;
  // The device's count of queued jobs it took off its queue, as last looked at.
  U64 m_NumJobsCanceledSeen = 0;
};

// Payload of a symbol-data request: U32 length, the location record, the zone name.
QByteArray DATAMGR_MakeSymDataPayload(const ELF_SYM_LOC* pLoc, U32 NumBytes, const char* sZone);
