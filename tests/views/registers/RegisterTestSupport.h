#pragma once
// What several register tests share: the log texts posted to the console,
// gdb's recorded register values, and the CPU register file of the loaded
// core plug-in.

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include "base/FilesAndPaths.h"
#include "base/Log.h"
#include "support/TestSupport.h"
#include "target/CorePluginHost.h"

namespace RegTest {

// Collects the texts the log posts to the console while it lives.
class CLogTexts : public ILogConsole {
public:
  CLogTexts() { LOG_SetConsole(this); }
  ~CLogTexts() override { LOG_SetConsole(nullptr); }
  void PostLogText(const QString& sText, LOG_COLORS) override { Texts.append(sText); }
  QStringList Texts;
};

// gdb's register lines for one program (tests/data/registers/gdb_registers.txt,
// recorded by record_gdb_registers.py): name -> value.
inline QHash<QString, U64> GdbRegisters(const QString& sProgram) {
  QHash<QString, U64> Out;
  QFile f(TestSupport::DataDir() + QStringLiteral("/registers/gdb_registers.txt"));
  if (!f.open(QIODevice::ReadOnly)) {
    return Out;
  }
  for (const QByteArray& Line : f.readAll().split('\n')) {
    const QList<QByteArray> Parts = Line.split('\t');
    if (Parts.size() == 3 && !Line.startsWith('#') && QString::fromLatin1(Parts[0]) == sProgram) {
      Out.insert(QString::fromLatin1(Parts[1]), Parts[2].toULongLong(nullptr, 16));
    }
  }
  return Out;
}

// The CPU register file that the loaded core plug-in names, beside it.
inline QString CpuSvdFile() {
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  char acName[256] = {};
  if (!pApi || !pApi->pfGetCpuSvdFileName || pApi->pfGetCpuSvdFileName(COREHOST_GetCoreId(), acName, sizeof(acName)) != 0) {
    return QString();
  }
  return FILE_GetDirectory(QString::fromUtf8(COREHOST_GetPluginPath())) + QLatin1Char('/') + QString::fromUtf8(acName);
}

// A run-control query for windows under test: no device job is ever waiting.
inline bool NoJobQueued() { return false; }

}  // namespace RegTest
