#pragma once
// A log console for tests: collects the texts the log posts, in a bounded list, from
// any thread.

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include "base/Log.h"

struct CONSOLE_TEXT {
  QString sText;
  LOG_COLORS Color;
};

class CLogConsoleRecorder : public ILogConsole {
public:
  static constexpr int MAX_TEXTS = 1000;
  static constexpr int MAX_TEXT_LEN = 1000;

  // Texts are cut to MAX_TEXT_LEN; when MAX_TEXTS wait unread, new ones are dropped.
  void PostLogText(const QString& sText, LOG_COLORS Color) override {
    if (sText.isEmpty()) {
      return;
    }
    QMutexLocker Guard(&m_Lock);
    if (m_aTexts.size() < MAX_TEXTS) {
      m_aTexts.append({sText.left(MAX_TEXT_LEN), Color});
    }
  }
  // The collected texts, oldest first; the list is emptied.
  QList<CONSOLE_TEXT> TakeTexts() {
    QMutexLocker Guard(&m_Lock);
    QList<CONSOLE_TEXT> aTexts;
    aTexts.swap(m_aTexts);
    return aTexts;
  }

private:
  QMutex m_Lock;
  QList<CONSOLE_TEXT> m_aTexts;
};
