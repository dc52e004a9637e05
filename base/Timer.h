#pragma once
// The timer class of the whole system. Windows, models, dialogs, the project
// object and the status bar use it wherever a timer is needed; the owning
// parent object deletes it.

#include <QTimer>

class CTimer : public QTimer {
public:
  explicit CTimer(QObject* pParent) : QTimer(pParent) {}
};
