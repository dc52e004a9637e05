#include "target/DeviceEventWorker.h"

#include <QMetaObject>

#include "base/GuiThread.h"
#include "target/DeviceEvents.h"

namespace {
constexpr int kEventsPerTick = 10;
}

CDeviceEventWorker::CDeviceEventWorker(QObject* pParent) : CTimer(pParent) {
  setSingleShot(true);
  setInterval(1);
  DEVEVT_Reset();
  DEVEVT_SetWorker(this);
}

CDeviceEventWorker::~CDeviceEventWorker() { DEVEVT_SetWorker(nullptr); }

void CDeviceEventWorker::RequestStart() {
  if (!m_IsStartRequested.exchange(true)) {
    QMetaObject::invokeMethod(this, "OnStartRequested", Qt::QueuedConnection);
  }
}

void CDeviceEventWorker::OnStartRequested() {
  m_IsStartRequested.store(false);
  if (!isActive()) {
    start(1);
  }
}

void CDeviceEventWorker::timerEvent(QTimerEvent* pEvent) {
  if (pEvent->timerId() != timerId()) {
    CTimer::timerEvent(pEvent);
    return;
  }
  const int Num = DEVEVT_Drain(kEventsPerTick);
  if (Num == 0) {
    stop();
  } else {
    start(1);
  }
}

#include "moc_DeviceEventWorker.cpp"
