#pragma once
// The unwinder of the halted target's call stack. The main unwinder holds the
// frames of the last finished unwind, its top frame refreshed from the
// current registers; each new unwind is built frame by frame in a nested
// unwinder, whose frames and register cells are taken over when it stops or
// its driver (the call-stack window) finishes it. Values that a frame needs
// from the target are read one at a time, so the GUI never waits on it.

#include <QList>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>

#include "base/Types.h"
#include "expr/CallFrame.h"
#include "expr/UnwindHost.h"

// Why an unwind stopped.
enum UNWIND_STOP_REASONS : U32 {
  USR_NONE = 0,
  USR_PC_OUT_OF_IMAGE = 1,
  USR_NO_SP_RULE = 2,
  USR_NO_PC_RULE = 3,
  USR_FRAME_BASE_UNREADABLE = 4,
  USR_CFA_UNREADABLE = 5,
  USR_RET_ADDR_UNREADABLE = 6,
  USR_SP_RULE_UNSUPPORTED = 7,
  USR_PC_RULE_UNSUPPORTED = 8,
  USR_PC_OUT_OF_RANGE = 9,
  USR_DEPTH_LIMIT = 10,
  USR_SAME_FRAME = 11,  // the caller is a frame found before again (a corrupt stack that loops)
};

// What the outstanding read is for.
enum UNWIND_PENDING_KINDS : U32 {
  UPK_FRAME_BASE = 0,
  UPK_CFA = 1,
  UPK_RET_ADDR = 2,
  UPK_NONE = 3,
};

class CCallStack : public QObject, public CDeviceEventListener {
  Q_OBJECT

public:
  ~CCallStack() override;

  static CCallStack* GetInstance();

  CCallFrame* GetSelectedFrame();
  // Frame of the main unwinder (row 0), of the nested one (row 1) or of this
  // one (any other row); the invalid frame when out of range. The pointer
  // stays valid while the frame exists (an unwind updates frames in place).
  CCallFrame* GetFrame(int Index, int Row);
  CCallFrame* GetLastFrame();
  int FindFrameOfFunc(ELF_SYM_HANDLE Func) const;
  QList<U64> GetCallerAddrs() const { return CallerAddrs; }
  QList<CSrcLoc> GetCallerSrcLocs() const { return CallerSrcLocs; }
  U32 GetStackUsed(int n) const;
  QString GetUnwindStopText() const;
  void EvalFrameRegs(int Index);
  void StartUnwind(const CORE_REG_SET* pRegs);
  // Frame 0 of the main unwinder rebuilt at once from the current registers, with its
  // frame base, and selected: what an expression evaluated while a halt is still being
  // decided (a breakpoint's condition) takes its locals from.
  void PrepareTopFrame();
  void Unwind();
  void UnwindNextFrame();
  void FinishUnwind();
  // Forgets the frames, the selection and the stop of the last unwind.
  void ClearFrameList();

  int GetNumFrames() const { return static_cast<int>(Frames.size()); }
  U32 GetStopReason() const { return StopReason; }
  U32 GetMaxFrameSize() const { return MaxFrameSize; }
  U32 GetPendingKind() const { return PendingKind; }
  int GetSelectedIndex() const { return SelectedFrame; }
  void SetSelectedIndex(int Index) { SelectedFrame = Index; }
  CCallStack* GetNested() const { return pNested; }

  // Before every step: the return address of the innermost frame, worked
  // out at once from the current registers, becomes the device's hint.
  void OnDeviceAboutToStep() override;
  // Answers of the location reads (device events).
  void OnDeviceReadLocDone(const ELF_SYM_LOC& Loc, U32 NumBytes, const char* sZone, const U8* pData) override;
  void OnDeviceReadLocFailed(const ELF_SYM_LOC& Loc, U32 NumBytes, const char* sZone) override;

signals:
  void EvalFrameDone(int StackPos, U32 Cnt, U64* paRegValues, U8* paStatus);
  void UnwindNextFrameDone();
  void UnwindComplete();

private slots:
  void OnUnwindNextFrameDone();
  void OnUnwindComplete();

private:
  explicit CCallStack(U32 aRow);

  void ContinueUnwind();
  int RequestNextValue();
  int AppendCallerFrame();
  bool DropRepeatedFrame();
  void TakeFrames(const CCallStack& Other);
  void ClearFrames();
  void BuildCallerLists();
  void UpdateMaxFrameSize();
  void RecordStop(U32 Reason);
  U64 ReadTopReturnAddr();
  static bool IsCurrentTopFrame(const CCallFrame& L);
  void IssueRead(const ELF_SYM_LOC& Loc, U32 Kind, U32 NumBytes);
  void ReadAheadSaveArea(const CCallFrame& L, const ELF_SYM_LOC& RetAddrLoc);
  CCallStack* Main();

  U32 Row = 0;
  I32 SelectedFrame = 0;
  U32 StopReason = USR_NONE;
  U32 MaxFrameSize = 0;
  U32 PendingKind = UPK_NONE;
  ELF_SYM_LOC PendingLoc{};
  std::deque<CCallFrame> Frames;
  CCallStack* pNested = nullptr;
  CCallStack* pMain = nullptr;
  QList<U64> CallerAddrs;
  QList<CSrcLoc> CallerSrcLocs;
};
