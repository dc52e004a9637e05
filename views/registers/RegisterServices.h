#pragma once
// The register service of the program: the lower layers' questions about
// registers (names by probe index, data locations by name, the CPU register
// description file of a device's core, reloading and clearing the register
// windows) answered by the first Registers window. Installed at start-up.

void REGWIN_InstallServices();
