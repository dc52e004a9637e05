#pragma once
// What the source viewer's services lend the lower layers at start-up: the
// symbol reading of source-location descriptors, the display text of echoed
// location arguments, the source-file finder's answers to the project and
// the register names that colour disassembly text. The entry function calls
// SRCVIEW_RegisterServices once, after the application object exists.

void SRCVIEW_RegisterServices();
