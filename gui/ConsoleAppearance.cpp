/*
 * Fills a table of callbacks with theme colours, fonts and menu functions and hands it to the
 * console window class.
 */
#include "gui/ConsoleAppearance.h"

#include "commands/ConsoleWindow.h"
#include "gui/GuiUtil.h"
#include "gui/Menus.h"
#include "gui/Theme.h"

void GUI_RegisterConsoleAppearance() {
  CONSOLE_APPEARANCE Appearance;
  // Each lambda asks the theme when it is called, so no colour or font is frozen at registration.
  Appearance.pfColor = [](int Role) { return GUI_GetColor(Role); };
  Appearance.pfFont = []() { return GUI_GetFont(FONT_CONSOLE); };
  Appearance.pfMonoFont = []() { return GUI_GetDefaultMonoFont(GUI_GetFont(FONT_CONSOLE)); };
  Appearance.pfNewMenu = [](const QPoint& GlobalPos) -> QMenu* { return new CPopupMenu(GlobalPos); };
  Appearance.pfAddActions = MENU_AddActions;
  Appearance.pfAddSeparator = [](QMenu* pMenu) { GUI_AddMenuSeparator(pMenu, QString()); };
  Appearance.pfSetCheckIcons = MENU_SetCheckIcons;
  CConsoleWindow::SetAppearance(Appearance);
}
