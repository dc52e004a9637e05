/*
 * Passes requests to open or detach the process console to the platform layer through one shared
 * object.
 */
#include "base/AppConsole.h"

#include "platform/os/Console.h"

CAppConsole* CAppConsole::GetInstance() {
  static CAppConsole* s_pInstance = new CAppConsole;  // never destroyed
  return s_pInstance;
}

void CAppConsole::OpenConsole() { OS_OpenConsole(9999); }

void CAppConsole::DetachConsole() { OS_DetachConsole(); }

#include "moc_AppConsole.cpp"
