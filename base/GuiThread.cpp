/*
 * Remembers one thread as the GUI thread and tells callers whether they run on it, falling back to
 * the application object's thread.
 */
#include "base/GuiThread.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace {
std::atomic<QThread*> s_pGuiThread{nullptr};
}

void APP_RecordGuiThread() { s_pGuiThread = QThread::currentThread(); }

bool APP_IsGuiThread() {
  QThread* pGui = s_pGuiThread;
  if (pGui == nullptr) {
    QCoreApplication* pApp = QCoreApplication::instance();
    if (pApp == nullptr) {
      return true;
    }
    pGui = pApp->thread();
  }
  return QThread::currentThread() == pGui;
}
