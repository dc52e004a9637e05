#pragma once
// Single registers and single values of target memory as the command slots reach
// them, with the two checks that decide what a running target allows. Register names
// resolve through the register window's lookup when one is registered
// (SYM_SetRegisterHooks), else through the loaded core's register names. GUI thread only.

#include <QString>

#include "base/Types.h"
#include "debuginfo/ElfTypes.h"

// True when target memory may be accessed now: without a connection (the memory cache
// answers), while halted, or with background memory access. Otherwise it logs why.
bool MAINWIN_CheckTargetMemAccess();
// The same for registers, which have no background access.
bool MAINWIN_CheckTargetRegAccess();

// The location of a register name, letter case ignored: a register location (probe
// register index), the memory behind a memory-mapped register, or an empty location
// (then the name is taken as a system register that the probe knows by name).
ELF_SYM_LOC MAINWIN_GetRegDataLoc(const QString& sName);

// 0 when the write was passed on, -1 when refused.
int MAINWIN_WriteRegister(const QString& sName, U64 Value);
// 0 with the value, negative on failure.
int MAINWIN_ReadRegister(const QString& sName, U64* pValue);
// 0 when passed on, -1 when memory access is refused.
int MAINWIN_WriteTargetValue(U64 Addr, U32 NumBytes, U64 Value);
// Non-negative with the value (zero-extended), negative on failure. Without a
// connection the value comes from the memory cache.
int MAINWIN_ReadTargetValue(U64 Addr, U32 NumBytes, U64* pValue);
int MAINWIN_WriteSysReg(const QString& sName, U64 Value);
int MAINWIN_ReadSysReg(const QString& sName, U64* pValue);
