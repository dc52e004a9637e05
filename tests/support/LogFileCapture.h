#pragma once
// Collects the lines that reach the log file while it lives: the log is given a file of
// its own, and Qt's messages are routed into the log as the program routes them.

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "base/CommandLine.h"
#include "base/FilesAndPaths.h"
#include "base/Log.h"

namespace TestSupport {

class LogFileCapture {
public:
  LogFileCapture() : m_SavedOptions(APP_GetOptions()) {
    CMD_LINE_OPTIONS Options = m_SavedOptions;
    Options.sLogFile = m_Dir.filePath(QStringLiteral("tavro.log"));
    APP_SetOptions(Options);
    FILE_OpenLogFile(0, Options.sLogFile.toLocal8Bit().constData());
    LOG_Restart();
    m_pfSavedHandler = qInstallMessageHandler(OnQtMessage);
  }
  ~LogFileCapture() {
    qInstallMessageHandler(m_pfSavedHandler);
    LOG_Restart();
    FILE_CloseLogFile(0);
    APP_SetOptions(m_SavedOptions);
    LOG_Restart();
  }
  LogFileCapture(const LogFileCapture&) = delete;
  LogFileCapture& operator=(const LogFileCapture&) = delete;

  // The file's lines since the last Clear, without their severity prefixes.
  QStringList Texts() {
    LOG_Flush();
    QFile File(m_Dir.filePath(QStringLiteral("tavro.log")));
    if (!File.open(QIODevice::ReadOnly)) return {};
    QStringList Lines = QString::fromUtf8(File.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& s : Lines) s.remove(0, 4);  // " i  ", "[W] " or "[E] "
    return Lines.mid(m_NumCleared);
  }
  int IndexOf(const QString& sPrefix, int From = 0) {
    const QStringList Lines = Texts();
    for (int i = From; i < Lines.size(); ++i) {
      if (Lines[i].contains(sPrefix, Qt::CaseInsensitive)) return i;  // the sink capitalises a text
    }
    return -1;
  }
  void Clear() { m_NumCleared += static_cast<int>(Texts().size()); }

private:
  QTemporaryDir m_Dir;
  CMD_LINE_OPTIONS m_SavedOptions;
  QtMessageHandler m_pfSavedHandler = nullptr;
  int m_NumCleared = 0;
};

}  // namespace TestSupport
