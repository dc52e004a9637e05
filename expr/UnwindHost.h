#pragma once
// What the call frames and the call-stack unwinder need of their neighbours:
// the device and core layer (registers, memory, the core description and the
// core support plug-in) and the symbol database (functions by address,
// call-frame rules, frame bases, source lines). Each side registers its
// implementation at start-up; until then a neutral stand-in answers "unknown"
// to every query, so that nothing fails for lack of a target or a program.

#include <QString>

#include <functional>
#include <vector>

#include "base/Types.h"
#include "debuginfo/ElfTypes.h"
#include "debuginfo/SrcLoc.h"
#include "expr/ExprTokens.h"
#include "platform/coreplugins/CorePluginApi.h"
#include "target/DeviceEventListener.h"

// Value states of registers and frame values.
enum VALUE_STATES : U8 {
  VS_KNOWN = 0,
  VS_UNAVAILABLE = 1,
  VS_UNDETERMINED = 3,
};

// The device, its data manager and the core layer, as the unwinder sees them.
class IUnwindTarget {
public:
  virtual ~IUnwindTarget() = default;
  virtual bool IsConnected() { return false; }
  virtual bool IsHalted() { return false; }
  // The current PC and SP as the device last read them; false when unknown.
  virtual bool GetCurrentPC(U64* pValue) { (void)pValue; return false; }
  virtual bool GetCurrentSP(U64* pValue) { (void)pValue; return false; }
  // The return-address hint of Step Out (all ones: unknown).
  virtual void SetStepOutHint(U64 Address) { (void)Address; }
  virtual const CORE_STATIC_INFO& GetStaticInfo();
  virtual bool IsInstAddress(U64 Address) { (void)Address; return false; }
  virtual U32 GetAddressSize(U64 Address) { (void)Address; return GetStaticInfo().DefaultAddrSize; }
  // True when the address lies in a loaded segment of the program image.
  virtual bool IsInProgramImage(U64 Address) { (void)Address; return false; }
  // Reads a location synchronously: 0 with the value (least significant byte
  // first), -1 when it cannot be read. Offsets of kinds 3, 5 and 6 are not
  // added: the caller adds them.
  virtual int ReadSymData(const ELF_SYM_LOC& Loc, U32 NumBytes, U64* pValue) {
    (void)Loc; (void)NumBytes; (void)pValue;
    return -1;
  }
  // Requests a location read; the answer goes to the listener's read-result
  // handlers on the GUI thread, at once when it is at hand, else later. The
  // default answers synchronously.
  virtual void ReadSymDataAsync(CDeviceEventListener* pListener, const ELF_SYM_LOC& Loc, U32 NumBytes);
  // Starts reading a location that a later ReadSymDataAsync will ask for, with the read that request
  // would make, so that its answer is at hand by then; nobody is answered. The default reads nothing.
  virtual void ReadAheadAsync(const ELF_SYM_LOC& Loc, U32 NumBytes) { (void)Loc; (void)NumBytes; }
  // The loaded core support plug-in's function table, null when none.
  virtual const CORE_PLUGIN_API* GetPluginApi() { return nullptr; }
};

// The symbol-database queries of the unwinder.
class IUnwindSymbols {
public:
  virtual ~IUnwindSymbols() = default;
  // Innermost inlined instance containing the address, or with Enclosing (or
  // when none is inlined there) the subprogram; 0 when none.
  virtual ELF_SYM_HANDLE GetFuncAtAddr(U64 Address, bool Enclosing) { (void)Address; (void)Enclosing; return 0; }
  // Where the program file holds the code that runs at a target address: elsewhere for
  // code the project relocates, else the address itself.
  virtual U64 GetProgramAddr(U64 Address) { return Address; }
  virtual U32 GetSymTag(ELF_SYM_HANDLE Sym) { (void)Sym; return 0xFFFF; }
  virtual CAddrRange GetSymAddrRange(ELF_SYM_HANDLE Sym) { (void)Sym; return {}; }
  virtual U64 GetSymAddr(ELF_SYM_HANDLE Sym) { (void)Sym; return ~0ull; }
  virtual QString GetSymName(ELF_SYM_HANDLE Sym, bool Qualify) { (void)Sym; (void)Qualify; return {}; }
  // For a function: its frame-base location at the program counter.
  virtual ELF_SYM_LOC GetSymDataLoc(ELF_SYM_HANDLE Sym, U64 PC) { (void)Sym; (void)PC; return {}; }
  // The operations of a location that computes (an LK_EXPRESSION piece);
  // false when they cannot be read.
  virtual bool GetLocExprOps(const ELF_SYM_LOC_PIECE& Piece, std::vector<ELF_LOC_OP>* pOps) {
    (void)Piece; (void)pOps;
    return false;
  }
  // The expression of the value that the call in Caller returning to
  // ReturnAddr passed to Callee in register Reg, from the caller's call-site
  // record (debuginfo/CallSites.h); false when the record gives none.
  virtual bool GetCallSiteValue(ELF_SYM_HANDLE Caller, U64 ReturnAddr, ELF_SYM_HANDLE Callee, U64 Reg,
                                std::vector<ELF_LOC_OP>* pOps) {
    (void)Caller; (void)ReturnAddr; (void)Callee; (void)Reg; (void)pOps;
    return false;
  }
  // Register rules at the PC: the PC entry holds the return-address rule, the
  // SP entry the CFA rule; 0 when no rule covers the PC.
  virtual U32 GetRegRules(U64 PC, U32 Count, ELF_SYM_LOC* paRules) { (void)PC; (void)Count; (void)paRules; return 0; }
  virtual I64 GetReturnAddrReg() { return -1; }
  virtual CSrcLoc GetAddrLastSrcLoc(U64 Address) { (void)Address; return {}; }
  virtual CSrcLoc GetInlineCallSrcLoc(ELF_SYM_HANDLE Sym) { (void)Sym; return {}; }
  // The function or inlined instance that an inlined instance was inlined
  // into; 0 when unknown.
  virtual ELF_SYM_HANDLE GetInlineCaller(ELF_SYM_HANDLE Sym) { (void)Sym; return 0; }
  // "file:line[:column]" of a valid location, empty otherwise.
  virtual QString SrcLocToString(const CSrcLoc& Loc) { (void)Loc; return {}; }
};

// Registration; null restores the neutral stand-in.
void UNWIND_SetTarget(IUnwindTarget* pTarget);
IUnwindTarget& UNWIND_Target();
inline const CORE_STATIC_INFO& UNWIND_StaticInfo() { return UNWIND_Target().GetStaticInfo(); }
void UNWIND_SetSymbols(IUnwindSymbols* pSymbols);
// Symbols that are built when the unwinder first asks for them (a large program's tables take a while
// to build): the maker runs once, on that first call, and its result is used as UNWIND_SetSymbols would.
// UNWIND_SetSymbols drops a maker that has not run.
using UNWIND_SYMBOLS_MAKER = std::function<IUnwindSymbols*()>;
void UNWIND_SetSymbolsMaker(UNWIND_SYMBOLS_MAKER Make);
IUnwindSymbols& UNWIND_Symbols();
// The RTOS window's active task (0: the core's own registers are shown).
using UNWIND_ACTIVE_TASK_QUERY = U32 (*)();
void UNWIND_SetActiveTaskQuery(UNWIND_ACTIVE_TASK_QUERY pfQuery);
U32 UNWIND_GetActiveTaskId();

// Reads a location from register values and memory: the common reading of
// location pieces (value, memory, register, register plus offset; kinds 3 and
// 5 without their offsets). pfReadReg answers a debug-information register
// number; pfReadMem fills NumBytes bytes. 0 or -1.
using UNWIND_READ_REG = bool (*)(void* pCtx, U64 Reg, U64* pValue);
using UNWIND_READ_MEM = bool (*)(void* pCtx, U64 Address, U32 NumBytes, U8* pOut);
int UNWIND_ReadLocation(const ELF_SYM_LOC& Loc, U32 NumBytes, U64* pValue, UNWIND_READ_REG pfReadReg,
                        UNWIND_READ_MEM pfReadMem, void* pCtx);
