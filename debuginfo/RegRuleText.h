#pragma once
// The short text of a data location or register rule: how the call-stack
// window shows the rule that found a frame, and how the unwinder's log names
// a register it could not evaluate. Only the first piece is printed.

#include <QString>

#include "debuginfo/ElfTypes.h"

QString ELFWRAP_FormatRegRule(const ELF_SYM_LOC& Loc);
