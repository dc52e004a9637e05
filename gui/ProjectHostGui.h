#pragma once
// The window framework's answers to the project object: the "could not be saved" warning
// box and the "Save Project as..." file dialog over the main window.

void GUI_RegisterProjectHost();
