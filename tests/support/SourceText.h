#pragma once
// Lines of the test programs' source files, as the tests that point at them need them.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include "support/TestSupport.h"

namespace TestSupport {

// A file under tests/programs.
inline QString ProgramSource(const QString& sRelative) {
  return QDir::cleanPath(DataDir() + QStringLiteral("/../programs/") + sRelative);
}

// The 1-based number of the first line of the file that contains the text; -1 when none.
inline int LineOfText(const QString& sPath, const QString& sText) {
  QFile File(sPath);
  if (!File.open(QIODevice::ReadOnly)) return -1;
  const QStringList aLines = QString::fromUtf8(File.readAll()).split(QLatin1Char('\n'));
  for (int i = 0; i < aLines.size(); ++i) {
    if (aLines.at(i).contains(sText)) return static_cast<int>(i) + 1;
  }
  return -1;
}

}  // namespace TestSupport
