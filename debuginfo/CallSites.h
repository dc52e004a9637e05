#pragma once
// The call-site records of optimised code (DW_TAG_call_site and the older
// DW_TAG_GNU_call_site, with their parameters): what a caller passed in a
// register, from which the callee's entry values are known after the callee
// has overwritten the register.

#include <vector>

#include "base/Types.h"
#include "debuginfo/ElfTypes.h"

// The expression of the value that Caller's call returning to ReturnAddr
// passed to Callee in register Reg (the parameter's DW_AT_call_value, to be
// evaluated in the caller's frame). False when Caller has no call site there,
// when it calls another function (or names none), or when it records no value
// for the register.
bool ELF_GetCallSiteValue(ELF_SYM_HANDLE Caller, U64 ReturnAddr, ELF_SYM_HANDLE Callee, U64 Reg,
                          std::vector<ELF_LOC_OP>* pOps);
