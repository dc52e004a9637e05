#pragma once
// Wires the program: every hook, registry and dialog that the subsystems ask of the
// layers above them is registered here, once, before the main window is created. The
// entry function and the tests of the main window both call it, so the tests drive the
// program as it runs.

// Registers every hook of the program. Safe to call more than once.
void APP_WireProgram();
