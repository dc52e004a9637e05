#pragma once
// The GUI thread's end of the device events: a 1 ms single-shot timer that
// drains at most 10 events per tick and idles while the ring is empty. The
// main window makes one; making it empties the event ring.

#include <QTimerEvent>

#include <atomic>

#include "base/Timer.h"

class CDeviceEventWorker : public CTimer {
  Q_OBJECT

public:
  explicit CDeviceEventWorker(QObject* pParent = nullptr);
  ~CDeviceEventWorker() override;

  // Asks for a (re)start of the timer from any thread; several requests
  // before the GUI thread gets to them make one.
  void RequestStart();

public slots:
  void OnStartRequested();

protected:
  void timerEvent(QTimerEvent* pEvent) override;

private:
  std::atomic<bool> m_IsStartRequested{false};
};
