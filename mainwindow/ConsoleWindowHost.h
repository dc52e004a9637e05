#pragma once
// The console among the debug windows. The console belongs to the command system and is
// no debug window itself: the main window docks it inside this window, which stands in
// the window list under the dock's name "Console", so that the Window menu, the focus
// cycle and the user file reach it like any other window. It hands the console its font,
// its preferences and the Escape key; the console opens its own context menus.

#include "gui/Window.h"

class CConsoleWindow;
class CDockWindow;

class CConsoleWindowHost : public CWindow {
  Q_OBJECT

public:
  CConsoleWindowHost(CDockWindow* pDock, CConsoleWindow* pConsole);

  CConsoleWindow* GetConsole() const { return m_pConsole; }

public slots:
  void CancelOperation() override;
  bool IsEscapeKeyOpActive() override;
  QPoint GetContextMenuPos(QContextMenuEvent* pEvent) override;
  void SetFont(int FontID, QFont& Font) override;
  void SetPreference(int SysVarID, I64 Value) override;

private:
  CConsoleWindow* m_pConsole = nullptr;
};
