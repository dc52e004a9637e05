#pragma once
// Helpers of the symbol-database tests: a log capture and the lines of a
// test program marked "LINE:<name>".

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "base/CommandLine.h"
#include "base/Log.h"
#include "support/LogFileCapture.h"
#include "support/QtPrinters.h"

namespace SymDbTest {

// Collects every log text that reaches the console sink while it lives.
class LogCapture : public ILogConsole {
 public:
  LogCapture();
  ~LogCapture() override;
  void PostLogText(const QString& sText, LOG_COLORS Color) override;
  const QStringList& Texts() const { return m_Texts; }
  int IndexOf(const QString& sPrefix, int From = 0) const;
  bool Has(const QString& sPart) const;
  void Clear() { m_Texts.clear(); }

 private:
  QStringList m_Texts;
};

using TestSupport::LogFileCapture;

// Line number of the "LINE:<name>" marker in tests/programs/<file>; 0 when absent.
int MarkerLine(const QString& sFile, const QString& sName);
// Absolute path of tests/programs/<file>.
QString ProgramSource(const QString& sFile);

}  // namespace SymDbTest
