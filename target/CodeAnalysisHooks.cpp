// The core layer's instruction facts for the symbol database's code-range
// analyses and step targets.
#include "target/CodeAnalysisHooks.h"

#include "debuginfo/CodeRanges.h"
#include "target/CoreLayer.h"
#include "target/CoreProgram.h"

namespace {

bool IsCoreRunning() { return CORE_IsInitialized(); }
bool IsDataAddr(U64 Addr) { return CORE_GetDataItemSize(Addr) != 0; }
bool IsInstAddr(U64 Addr) { return CORE_IsInstAddress(Addr); }
U32 GetMaxInstLen() { return CORE_GetStaticInfo().MaxInstLen; }
bool IsInImage(U64 Addr) { return CORE_GetProgramImageData(Addr, 1) != nullptr; }

const ELFWRAP_CODE_HOOKS kHooks = {IsCoreRunning, IsDataAddr, IsInstAddr, GetMaxInstLen, IsInImage};

}  // namespace

void CORE_InstallCodeAnalysisHooks() { ELFWRAP_SetCodeHooks(&kHooks); }
