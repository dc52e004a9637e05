/*
 * Fills a debug window's place with its name as title and one fixed text, the same in every debug
 * state.
 */
#include "mainwindow/DebugWindowStandIn.h"

CDebugWindowStandIn::CDebugWindowStandIn(QWidget* pParent, const QString& sName, const QString& sClassName)
    : CWindow(pParent, sName), m_sClassName(sClassName) {
  SetWindowTitle(sName);
}

QString CDebugWindowStandIn::GetEmptyWindowText(DEBUG_STATES State) {
  (void)State;
  return tr("%1 is not available in this version").arg(GetName());
}

#include "moc_DebugWindowStandIn.cpp"
