// The table of event hooks; the texts are those a new project file carries.

#include "commands/ScriptHooks.h"

// clang-format off
const SCRIPT_HOOK ScriptHookTable[SCRIPT_HOOK_COUNT] = {
    {0, "", "", ""},
    {1, "void OnProjectLoad (void);",
     "/*********************************************************************\n"
     "*                                                                     \n"
     "*       OnProjectLoad                                                 \n"
     "*                                                                     \n"
     "* Function description                                                \n"
     "*   Project load routine. Required.                                   \n"
     "*                                                                     \n"
     "**********************************************************************\n"
     "*/                                                                    \n",
     ""},
    {2, "void OnSnapshotLoad (void);",
     "/*********************************************************************\n"
     "*                                                                     \n"
     "*       OnSnapshotLoad                                                \n"
     "*                                                                     \n"
     "* Function description                                                \n"
     "*   Optional event handler, called upon loading a snapshot.           \n"
     "*                                                                     \n"
     "* Additional information                                              \n"
     "*   This function is used to restore the target state in cases        \n"
     "*   where values cannot simply be written to the target.              \n"
     "*   Typical use: GPIO clock needs to be enabled, before               \n"
     "*   GPIO is configured.                                               \n"
     "*                                                                     \n"
     "**********************************************************************\n"
     "*/                                                                    \n",
     "//void OnSnapshotLoad (void) {                                        \n"
     "//}                                                                   \n"},
    {3, "void OnSnapshotSave (void);",
     "/*********************************************************************\n"
     "*                                                                     \n"
     "*       OnSnapshotSave                                                \n"
     "*                                                                     \n"
     "* Function description                                                \n"
     "*   Optional event handler, called upon saving a snapshot.            \n"
     "*                                                                     \n"
     "* Additional information                                              \n"
     "*    This function is usually used to save values of the target       \n"
     "*    state which can either not be trivially read,                    \n"
     "*    or need to be restored in a specific way or order.               \n"
     "*    Typically use: Memory Mapped Registers,                          \n"
     "*    such as PLL and GPIO configuration.                              \n"
     "*                                                                     \n"
     "**********************************************************************\n"
     "*/                                                                    \n",
     "//void OnSnapshotSave (void) {                                        \n"
     "//}                                                                   \n"},
    {4, "void TargetReset (void);",
     "/*********************************************************************\n"
     "*                                                                     \n"
     "*      TargetReset                                                    \n"
     "*                                                                     \n"
     "* Function description                                                \n"
     "*   Replaces the default target device reset routine. Optional.       \n"
     "*                                                                     \n"
     "* Notes                                                               \n"
     "*   This example demonstrates the usage when                          \n"
     "*   debugging a RAM program on a Cortex-M target device               \n"
     "*                                                                     \n"
     "**********************************************************************\n"
     "*/                                                                    \n",
     "//void TargetReset (void) {                                           \n"
     "//                                                                    \n"
     "//  unsigned int SP;                                                  \n"
     "//  unsigned int PC;                                                  \n"
     "//  unsigned int VectorTableAddr;                                     \n"
     "//                                                                    \n"
     "//  VectorTableAddr = Elf.GetBaseAddr();                              \n"
     "//                                                                    \n"
     "//  if (VectorTableAddr != 0xFFFFFFFF) {                              \n"
     "//    SP = Target.ReadU32(VectorTableAddr);                           \n"
     "//    Target.SetReg(\"SP\", SP);                                      \n"
     "//  } else {                                                          \n"
     "//    Util.Log(\"Project file error: failed to get program base\");   \n"
     "//  }                                                                 \n"
     "//                                                                    \n"
     "//  PC = Elf.GetEntryPointPC();                                       \n"
     "//                                                                    \n"
     "//  if (PC != 0xFFFFFFFF) {                                           \n"
     "//    Target.SetReg(\"PC\", PC);                                      \n"
     "//  } else if (VectorTableAddr != 0xFFFFFFFF) {                       \n"
     "//    PC = Target.ReadU32(VectorTableAddr + 4);                       \n"
     "//    Target.SetReg(\"PC\", PC);                                      \n"
     "//  }                                                                 \n"
     "//}"},
    {5, "void BeforeTargetReset (void);",
     "/*********************************************************************\n"
     "*                                                                     \n"
     "*       BeforeTargetReset                                             \n"
     "*                                                                     \n"
     "* Function description                                                \n"
     "*   Event handler routine. Optional.                                  \n"
     "*                                                                     \n"
     "**********************************************************************\n"
     "*/                                                                    \n",
     "//void BeforeTargetReset (void) {                                     \n"
     "//}                                                                   \n"},
    {6, "void AfterTargetReset (void);",
     "/*********************************************************************\n"
     "*                                                                     \n"
     "*       AfterTargetReset                                              \n"
     "*                                                                     \n"
     "* Function description                                                \n"
     "*   Event handler routine.                                            \n"
     "*    - Sets the PC register to program reset value.                   \n"
     "*    - Sets the SP register to program reset value on Cortex-M.       \n"
     "*                                                                     \n"
     "**********************************************************************\n"
     "*/                                                                    \n",
     "//void AfterTargetReset (void) {                                      \n"
     "//}                                                                   \n"},
    {7, "void DebugStart (void);",
     "/*********************************************************************\n"
     "*                                                                     \n"
     "*       DebugStart                                                    \n"
     "*                                                                     \n"
     "* Function description                                                \n"
     "*   Replaces the default debug session startup routine. Optional.     \n"
     "*                                                                     \n"
     "**********************************************************************\n"
     "*/                                                                    \n",
     "//void DebugStart (void) {                                            \n"
     "//}                                                                   \n"},
    {8, "void TargetConnect (void);",
     "/*********************************************************************\n"
     "*                                                                     \n"
     "*       TargetConnect                                                 \n"
     "*                                                                     \n"
     "* Function description                                                \n"
     "*   Replaces the default target IF connection routine. Optional.      \n"
     "*                                                                     \n"
     "**********************************************************************\n"
     "*/                                                                    \n",
     "//void TargetConnect (void) {                                         \n"
     "//}                                                                   \n"},
    {9, "void BeforeTargetConnect (void);",
     "/*********************************************************************\n"
     "*                                                                     \n"
     "*       BeforeTargetConnect                                           \n"
     "*                                                                     \n"
     "* Function description                                                \n"
     "*   Event handler routine. Optional.                                  \n"
     "*                                                                     \n"
     "**********************************************************************\n"
     "*/                                                                    \n",
     "//void BeforeTargetConnect (void) {                                   \n"
     "//}                                                                   \n"},
    {10, "void AfterTargetConnect (void);",
     "/*********************************************************************\n"
     "*                                                                     \n"
     "*       AfterTargetConnect                                            \n"
     "*                                                                     \n"
     "* Function description                                                \n"
     "*   Event handler routine. Optional.                                  \n"
     "*                                                                     \n"
     "**********************************************************************\n"
     "*/                                                                    \n",
     "//void AfterTargetConnect (void) {                                    \n"
     "//}                                                                   \n"},
    {11, "void TargetDownload (void);",
     "/*********************************************************************\n"
     "*                                                                     \n"
     "*       TargetDownload                                                \n"
     "*                                                                     \n"
     "* Function description                                                \n"
     "*   Replaces the default program download routine. Optional.          \n"
     "*                                                                     \n"
     "**********************************************************************\n"
     "*/                                                                    \n",
     "//void TargetDownload (void) {                                        \n"
     "//}                                                                   \n"},
    {12, "void BeforeTargetDownload (void);",
     "/*********************************************************************\n"
     "*                                                                     \n"
     "*       BeforeTargetDownload                                          \n"
     "*                                                                     \n"
     "* Function description                                                \n"
     "*   Event handler routine. Optional.                                  \n"
     "*                                                                     \n"
     "**********************************************************************\n"
     "*/                                                                    \n",
     "//void BeforeTargetDownload (void) {                                  \n"
     "//}                                                                   \n"},
    {13, "void AfterTargetDownload (void);",
     "/*********************************************************************\n"
     "*                                                                     \n"
     "*      AfterTargetDownload                                            \n"
     "*                                                                     \n"
     "* Function description                                                \n"
     "*   Event handler routine.                                            \n"
     "*    - Sets the PC register to program reset value.                   \n"
     "*    - Sets the SP register to program reset value on Cortex-M.       \n"
     "*                                                                     \n"
     "**********************************************************************\n"
     "*/                                                                    \n",
     "//void AfterTargetDownload (void) {                                   \n"
     "//                                                                    \n"
     "//  unsigned int SP;                                                  \n"
     "//  unsigned int PC;                                                  \n"
     "//  unsigned int VectorTableAddr;                                     \n"
     "//                                                                    \n"
     "//  VectorTableAddr = Elf.GetBaseAddr();                              \n"
     "//                                                                    \n"
     "//  if (VectorTableAddr != 0xFFFFFFFF) {                              \n"
     "//    SP = Target.ReadU32(VectorTableAddr);                           \n"
     "//    Target.SetReg(\"SP\", SP);                                      \n"
     "//  } else {                                                          \n"
     "//    Util.Log(\"Project file error: failed to get program base\");   \n"
     "//  }                                                                 \n"
     "//                                                                    \n"
     "//  PC = Elf.GetEntryPointPC();                                       \n"
     "//                                                                    \n"
     "//  if (PC != 0xFFFFFFFF) {                                           \n"
     "//    Target.SetReg(\"PC\", PC);                                      \n"
     "//  } else if (VectorTableAddr != 0xFFFFFFFF) {                       \n"
     "//    PC = Target.ReadU32(VectorTableAddr + 4);                       \n"
     "//    Target.SetReg(\"PC\", PC);                                      \n"
     "//  }                                                                 \n"
     "//}"},
    {14, "void BeforeTargetDisconnect (void);",
     "/*********************************************************************\n"
     "*                                                                     \n"
     "*       BeforeTargetDisconnect                                        \n"
     "*                                                                     \n"
     "* Function description                                                \n"
     "*   Event handler routine. Optional.                                  \n"
     "*                                                                     \n"
     "**********************************************************************\n"
     "*/                                                                    \n",
     "//void BeforeTargetDisconnect (void) {                                \n"
     "//}                                                                   \n"},
    {15, "void AfterTargetDisconnect (void);",
     "/*********************************************************************\n"
     "*                                                                     \n"
     "*       AfterTargetDisconnect                                         \n"
     "*                                                                     \n"
     "* Function description                                                \n"
     "*   Event handler routine. Optional.                                  \n"
     "*                                                                     \n"
     "**********************************************************************\n"
     "*/                                                                    \n",
     "//void AfterTargetDisconnect (void) {                                 \n"
     "//}                                                                   \n"},
    {16, "void AfterTargetHalt (void);",
     "/*********************************************************************\n"
     "*                                                                     \n"
     "*       AfterTargetHalt                                               \n"
     "*                                                                     \n"
     "* Function description                                                \n"
     "*   Event handler routine. Optional.                                  \n"
     "*                                                                     \n"
     "**********************************************************************\n"
     "*/                                                                    \n",
     "//void AfterTargetHalt (void) {                                       \n"
     "//}                                                                   \n"},
    {17, "void BeforeTargetResume (void);",
     "/*********************************************************************\n"
     "*                                                                     \n"
     "*       BeforeTargetResume                                            \n"
     "*                                                                     \n"
     "* Function description                                                \n"
     "*   Event handler routine. Optional.                                  \n"
     "*                                                                     \n"
     "**********************************************************************\n"
     "*/                                                                    \n",
     "//void BeforeTargetResume (void) {                                    \n"
     "//}                                                                   \n"},
};
// clang-format on
