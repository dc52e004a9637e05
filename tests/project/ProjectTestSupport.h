#pragma once
// Helpers of the project tests: a temporary folder, files written there, and the lines
// that reach the log's console sink.

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "base/Log.h"

namespace ProjectTesting {

class CLogCapture : public ILogConsole {
public:
  CLogCapture() { LOG_SetConsole(this); }
  ~CLogCapture() override { LOG_SetConsole(nullptr); }
  void PostLogText(const QString& sText, LOG_COLORS) override { Lines << sText; }
  bool Contains(const QString& sText) const {
    for (const QString& s : Lines) {
      if (s.contains(sText)) return true;
    }
    return false;
  }
  QStringList Lines;
};

inline void WriteFile(const QString& sPath, const QByteArray& Bytes) {
  QFile File(sPath);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
  File.write(Bytes);
}

inline QByteArray ReadFile(const QString& sPath) {
  QFile File(sPath);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

}  // namespace ProjectTesting
