#pragma once
// What the device needs of the core description until the core support
// plug-in host provides it: the probe's register indexes of the program
// counter and the stack pointer, and the instruction alignment, by core id.

#include "base/Types.h"

bool CORE_IsRiscVCore(U32 CoreId);
// Probe index of the PC and SP registers of a core.
U32 CORE_GetPCRegIndex(U32 CoreId);
U32 CORE_GetSPRegIndex(U32 CoreId);
U32 CORE_GetInstAlignment(U32 CoreId);
