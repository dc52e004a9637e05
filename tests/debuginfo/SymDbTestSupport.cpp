/*
 * Captures console log texts and locates marked lines in test program sources. A LogCapture
 * registers itself as the console on construction and unregisters on destruction, so only one
 * receives texts at a time.
 */
#include "SymDbTestSupport.h"

#include <QFile>

#include "base/FilesAndPaths.h"

#include "support/TestSupport.h"

namespace SymDbTest {

LogCapture::LogCapture() { LOG_SetConsole(this); }
LogCapture::~LogCapture() { LOG_SetConsole(nullptr); }

void LogCapture::PostLogText(const QString& sText, LOG_COLORS) { m_Texts.append(sText); }

// Matches the text anywhere in an entry, not just at its start. Passing an earlier result plus one
// as From checks the order of two messages.
int LogCapture::IndexOf(const QString& sPrefix, int From) const {
  for (int i = From; i < m_Texts.size(); ++i) {
    if (m_Texts[i].contains(sPrefix, Qt::CaseInsensitive)) return i;  // the sink capitalises a text
  }
  return -1;
}

bool LogCapture::Has(const QString& sPart) const { return IndexOf(sPart) >= 0; }

QString ProgramSource(const QString& sFile) { return TestSupport::DataDir() + QStringLiteral("/../programs/") + sFile; }

int MarkerLine(const QString& sFile, const QString& sName) {
  QFile f(ProgramSource(sFile));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QStringList Lines = QString::fromUtf8(f.readAll()).split('\n');
  // The trailing space keeps a marker "ab" from matching a search for "a".
  const QString Tag = QStringLiteral("LINE:") + sName + QStringLiteral(" ");
  for (int i = 0; i < Lines.size(); ++i) {
    if (Lines[i].contains(Tag)) return i + 1;
  }
  return 0;
}

}  // namespace SymDbTest
