#pragma once
// Stands in for the console window until it exists: collects the texts the
// log posts, in a bounded ring, from any thread.

#include <QList>
#include <QMutex>
#include <QString>

#include "base/Log.h"

struct CONSOLE_TEXT {
  QString sText;
  LOG_COLORS Color;
};

class CConsoleStandIn : public ILogConsole {
public:
  static constexpr int MAX_TEXTS = 1000;
  static constexpr int MAX_TEXT_LEN = 1000;

  // Texts are cut to MAX_TEXT_LEN; when MAX_TEXTS wait unread, new ones are dropped.
  void PostLogText(const QString& sText, LOG_COLORS Color) override;
  // The collected texts, oldest first; the ring is emptied.
  QList<CONSOLE_TEXT> TakeTexts();

private:
  QMutex m_Lock;
  QList<CONSOLE_TEXT> m_aTexts;
};
