#include "SymDbTestSupport.h"

#include <QFile>

#include "base/FilesAndPaths.h"

#include "support/TestSupport.h"

namespace SymDbTest {

LogCapture::LogCapture() { LOG_SetConsole(this); }
LogCapture::~LogCapture() { LOG_SetConsole(nullptr); }

void LogCapture::PostLogText(const QString& sText, LOG_COLORS) { m_Texts.append(sText); }

int LogCapture::IndexOf(const QString& sPrefix, int From) const {
  for (int i = From; i < m_Texts.size(); ++i) {
    if (m_Texts[i].contains(sPrefix, Qt::CaseInsensitive)) return i;  // the sink capitalises a text
  }
  return -1;
}

bool LogCapture::Has(const QString& sPart) const { return IndexOf(sPart) >= 0; }

LogFileCapture::LogFileCapture() : m_SavedOptions(APP_GetOptions()) {
  CMD_LINE_OPTIONS Options = m_SavedOptions;
  Options.sLogFile = m_Dir.filePath(QStringLiteral("tavro.log"));
  APP_SetOptions(Options);
  FILE_OpenLogFile(0, Options.sLogFile.toLocal8Bit().constData());
  LOG_Restart();
  m_pfSavedHandler = qInstallMessageHandler(OnQtMessage);
}

LogFileCapture::~LogFileCapture() {
  qInstallMessageHandler(m_pfSavedHandler);
  LOG_Restart();
  FILE_CloseLogFile(0);
  APP_SetOptions(m_SavedOptions);
  LOG_Restart();
}

QStringList LogFileCapture::Texts() {
  LOG_Flush();
  QFile File(m_Dir.filePath(QStringLiteral("tavro.log")));
  if (!File.open(QIODevice::ReadOnly)) return {};
  QStringList Lines = QString::fromUtf8(File.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (QString& s : Lines) s.remove(0, 4);  // " i  ", "[W] " or "[E] "
  return Lines.mid(m_NumCleared);
}

int LogFileCapture::IndexOf(const QString& sPrefix, int From) {
  const QStringList Lines = Texts();
  for (int i = From; i < Lines.size(); ++i) {
    if (Lines[i].contains(sPrefix, Qt::CaseInsensitive)) return i;  // the sink capitalises a text
  }
  return -1;
}

void LogFileCapture::Clear() { m_NumCleared += static_cast<int>(Texts().size()); }

QString ProgramSource(const QString& sFile) { return TestSupport::DataDir() + QStringLiteral("/../programs/") + sFile; }

int MarkerLine(const QString& sFile, const QString& sName) {
  QFile f(ProgramSource(sFile));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QStringList Lines = QString::fromUtf8(f.readAll()).split('\n');
  const QString Tag = QStringLiteral("LINE:") + sName + QStringLiteral(" ");
  for (int i = 0; i < Lines.size(); ++i) {
    if (Lines[i].contains(Tag)) return i + 1;
  }
  return 0;
}

}  // namespace SymDbTest
