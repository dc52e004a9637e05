#pragma once
// Hands the core layer's instruction facts (running core, data items,
// instruction starts, instruction length, program image) to the symbol
// database's code-range analyses; called once at start-up.
void CORE_InstallCodeAnalysisHooks();
