#include "gui/ConsoleAppearance.h"

#include "commands/ConsoleWindow.h"
#include "gui/Theme.h"

void GUI_RegisterConsoleAppearance() {
  CONSOLE_APPEARANCE Appearance;
  Appearance.pfColor = [](int Role) { return GUI_GetColor(Role); };
  Appearance.pfFont = []() { return GUI_GetFont(FONT_CONSOLE); };
  Appearance.pfMonoFont = []() { return GUI_GetFont(FONT_APP_MONO); };
  CConsoleWindow::SetAppearance(Appearance);
}
