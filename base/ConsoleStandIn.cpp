/*
 * Collects posted log texts under one mutex until a caller takes the whole list by swap, so no
 * text is delivered twice.
 */
#include "base/ConsoleStandIn.h"

#include <QMutexLocker>

void CConsoleStandIn::PostLogText(const QString& sText, LOG_COLORS Color) {
  if (sText.isEmpty()) {
    return;
  }
  QMutexLocker Guard(&m_Lock);
  if (m_aTexts.size() < MAX_TEXTS) {
    m_aTexts.append({sText.left(MAX_TEXT_LEN), Color});
  }
}

QList<CONSOLE_TEXT> CConsoleStandIn::TakeTexts() {
  QMutexLocker Guard(&m_Lock);
  QList<CONSOLE_TEXT> aTexts;
  aTexts.swap(m_aTexts);
  return aTexts;
}
