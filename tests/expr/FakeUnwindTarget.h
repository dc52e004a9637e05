#pragma once
// A small 32-bit machine for the unwinder tests and benchmark: 16 registers
// (SP 13, LR 14, PC 15), RAM, and a synthetic program of functions of 0x100
// bytes each whose call-frame rules save R7 and the return address on the
// stack: CFA = SP + FrameSize, R7 at [CFA - 8], return address at [CFA - 4].

#include <QList>
#include <QVector>

#include <functional>
#include <map>
#include <vector>

#include "expr/UnwindHost.h"

class CFakeMachine : public IUnwindTarget, public IUnwindSymbols {
public:
  static constexpr U64 CODE_BASE = 0x1000;
  static constexpr U64 FUNC_SIZE = 0x100;
  static constexpr U64 RAM_BASE = 0x20000000;
  static constexpr U64 RAM_SIZE = 0x10000;
  static constexpr U32 SP = 13, LR = 14, PC = 15;

  CFakeMachine();

  // Builds a call chain: function Funcs[0] (the top) called by Funcs[1] ...;
  // each frame FrameSize bytes; the outermost frame's function has no
  // return-address rule. Registers R0-R12 get 0x100 + n.
  void BuildStack(const QList<int>& Funcs, U32 FrameSize);
  U64 FuncAddr(int Func) const { return CODE_BASE + static_cast<U64>(Func) * FUNC_SIZE; }
  void Write32(U64 Address, U32 Value);

  // Device and core layer
  bool IsConnected() override { return Connected; }
  bool IsHalted() override { return Halted; }
  bool GetCurrentPC(U64* pValue) override { *pValue = aRegs[PC]; return true; }
  bool GetCurrentSP(U64* pValue) override { *pValue = aRegs[SP]; return true; }
  void SetStepOutHint(U64 Address) override { StepOutHint = Address; }
  const CORE_STATIC_INFO& GetStaticInfo() override { return Info; }
  bool IsInstAddress(U64 Address) override;
  bool IsInProgramImage(U64 Address) override;
  int ReadSymData(const ELF_SYM_LOC& Loc, U32 NumBytes, U64* pValue) override;
  void ReadSymDataAsync(CDeviceEventListener* pListener, const ELF_SYM_LOC& Loc, U32 NumBytes) override;
  // Answers the reads that were deferred; returns how many.
  int DeliverDeferred();

  // Symbols
  ELF_SYM_HANDLE GetFuncAtAddr(U64 Address, bool Enclosing) override;
  U32 GetSymTag(ELF_SYM_HANDLE Sym) override { return Sym ? 0x2e : 0xFFFF; }
  CAddrRange GetSymAddrRange(ELF_SYM_HANDLE Sym) override;
  U64 GetSymAddr(ELF_SYM_HANDLE Sym) override { return GetSymAddrRange(Sym).Start; }
  QString GetSymName(ELF_SYM_HANDLE Sym, bool) override;
  ELF_SYM_LOC GetSymDataLoc(ELF_SYM_HANDLE Sym, U64 PC) override;
  U32 GetRegRules(U64 PC, U32 Count, ELF_SYM_LOC* paRules) override;
  I64 GetReturnAddrReg() override { return LR; }
  CSrcLoc GetAddrLastSrcLoc(U64 Address) override;
  QString SrcLocToString(const CSrcLoc& Loc) override { return QStringLiteral("fake.c:%1").arg(Loc.Line); }

  CORE_STATIC_INFO Info{};
  U64 aRegs[16] = {0};
  std::vector<U8> Ram;
  bool Connected = true;
  bool Halted = true;
  bool DeferReads = false;
  U64 StepOutHint = 0;
  int NumFuncs = 64;
  int NoRulesFunc = -1;     // function without call-frame information
  int OutermostFunc = -1;   // function whose return address is undefined
  U32 FrameSize = 16;
  QList<int> StackBreakFuncs;
  int NumReads = 0;
  bool FrameBaseInMemory = false;  // frame base saved at an unreadable address
  ELF_SYM_LOC SpRule{};            // replaces the CFA rule when it has pieces
  ELF_SYM_LOC PcRule{};            // replaces the return-address rule when it has pieces

private:
  struct PENDING {
    CDeviceEventListener* pListener;
    ELF_SYM_LOC Loc;
    U32 NumBytes;
  };
  QVector<PENDING> Deferred;
};

// Registers the machine as target and symbols, with a table of Columns.
class CFakeMachineScope {
public:
  CFakeMachineScope(CFakeMachine& Machine, U32 Columns);
  ~CFakeMachineScope();
};
