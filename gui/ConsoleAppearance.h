#pragma once
// The console takes its role colours, its font and the fixed-pitch font of its
// mono-spaced entries from the theme; the entry function registers this at start-up.

void GUI_RegisterConsoleAppearance();
