#pragma once
// The texts of the twelve step lines that the symbol database logs, in their order,
// while it opens a program; each is followed by the time elapsed since the open began.

namespace TestSupport {

inline const char* const kProgramOpenStepTexts[] = {
    "Initialized program data segments: ",
    "Initialized source file paths found in source line mapping information: ",
    "Initialized source file paths found in DWARF debug information: ",
    "Initialized ELF debug symbol list: ",
    "Initialized DWARF debug symbol lists: ",
    "Initialized source line mapping information (",
    "Initialized function inline expansions: ",
    "Initialized functions list: ",
    "Initialized function interval tree: ",
    "Initialized file function mapping: ",
    "Initialized file address ranges: ",
    "Initialized call frame information: ",
};

}  // namespace TestSupport
