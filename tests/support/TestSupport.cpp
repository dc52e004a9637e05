#include "support/TestSupport.h"

#include <QProcess>

#include <signal.h>

namespace TestSupport {

QString ProgramsDir() { return QStringLiteral(TAVRO_TEST_PROGRAMS_DIR); }

QString ProgramPath(const QString& name, const QString& core, const QString& opt, int dwarfVersion) {
  return QStringLiteral("%1/%2-%3-%4-dwarf%5.elf").arg(ProgramsDir(), name, core, opt).arg(dwarfVersion);
}

QString DataDir() { return QStringLiteral(TAVRO_TEST_DATA_DIR); }

QString BinaryDir() { return QStringLiteral(TAVRO_BINARY_DIR); }

bool GunzipFile(const QString& sGzPath, const QString& sOutPath) {
  QProcess Gzip;
  Gzip.setStandardOutputFile(sOutPath);
  Gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), sGzPath});
  return Gzip.waitForFinished(60000) && Gzip.exitStatus() == QProcess::NormalExit && Gzip.exitCode() == 0;
}

CFileSizeLimit::CFileSizeLimit(rlim_t MaxBytes) {
  m_pfOldHandler = signal(SIGXFSZ, SIG_IGN);
  getrlimit(RLIMIT_FSIZE, &m_Old);
  const rlimit Limit{MaxBytes, m_Old.rlim_max};
  setrlimit(RLIMIT_FSIZE, &Limit);
}

CFileSizeLimit::~CFileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &m_Old);
  signal(SIGXFSZ, m_pfOldHandler);
}

QList<QStringList> ReadCsv(const QString& sText) {
  QList<QStringList> aRows;
  QStringList Row;
  QString Field;
  bool InQuotes = false;
  for (qsizetype i = 0; i < sText.size(); i++) {
    const QChar c = sText[i];
    if (InQuotes) {
      if (c == QLatin1Char('"') && i + 1 < sText.size() && sText[i + 1] == QLatin1Char('"')) {
        Field += c;
        i++;
      } else if (c == QLatin1Char('"')) {
        InQuotes = false;
      } else {
        Field += c;
      }
    } else if (c == QLatin1Char('"')) {
      InQuotes = true;
    } else if (c == QLatin1Char(',')) {
      Row << Field;
      Field.clear();
    } else if (c == QLatin1Char('\n')) {
      Row << Field;
      aRows << Row;
      Row.clear();
      Field.clear();
    } else {
      Field += c;
    }
  }
  return aRows;
}

}  // namespace TestSupport
