#pragma once
// A debug window that is not built yet: it carries the window's name, sits in its dock
// like the real one and shows an empty-window text, so that the main window's lists,
// menus and wiring stand complete.

#include "gui/Window.h"

class CDebugWindowStandIn : public CWindow {
  Q_OBJECT

public:
  CDebugWindowStandIn(QWidget* pParent, const QString& sName, const QString& sClassName);

  // The class of the window this one stands in for.
  QString GetClassName() const { return m_sClassName; }
  QString GetEmptyWindowText(DEBUG_STATES State) override;

private:
  QString m_sClassName;
};
