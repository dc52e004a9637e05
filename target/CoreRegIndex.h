#pragma once
// The probe's register indexes of the program counter and the stack pointer
// and the instruction alignment: from the core support layer once a core
// plug-in is loaded, else from the core id of the connected device.

#include "base/Types.h"

bool CORE_IsRiscVCore(U32 CoreId);
// Probe index of the PC and SP registers of a core.
U32 CORE_GetPCRegIndex(U32 CoreId);
U32 CORE_GetSPRegIndex(U32 CoreId);
U32 CORE_GetInstAlignment(U32 CoreId);
