// Helpers of the benchmarks that start the main window on a program built from
// the demo's start-up file and linker script.
#pragma once

#include <QApplication>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QStringList>
#include <QTimer>

#include <cstdio>

#include "gui/ProjectWizard.h"

// Builds sC with the demo's start-up file and linker script into sElf for Cortex-M3.
inline bool BENCH_BuildDemoProgram(const QString& sC, const QString& sOptimize, const QString& sElf) {
  const QString sSrc = QStringLiteral(TAVRO_SOURCE_DIR "/examples/demo/src");
  QProcess Gcc;
  Gcc.start(QStringLiteral("arm-none-eabi-gcc"),
            {QStringLiteral("-mcpu=cortex-m3"), QStringLiteral("-mthumb"), QStringLiteral("-g"), sOptimize,
             QStringLiteral("-nostdlib"), QStringLiteral("-T"), sSrc + QStringLiteral("/lm3s6965.ld"),
             sSrc + QStringLiteral("/startup.c"), sC, QStringLiteral("-o"), sElf});
  if (!Gcc.waitForFinished(120000) || Gcc.exitCode() != 0) {
    std::fprintf(stderr, "%s\n", Gcc.readAllStandardError().constData());
    return false;
  }
  return true;
}

// The first show of the main window asks for a new project; the benchmark declines.
inline void BENCH_DeclineWizard(int Tries = 1000) {
  QTimer::singleShot(5, [Tries]() {
    if (auto* pWizard = qobject_cast<CProjectWizard*>(QApplication::activeModalWidget())) {
      pWizard->reject();
    } else if (Tries > 0) {
      BENCH_DeclineWizard(Tries - 1);
    }
  });
}

// The main window of a benchmark runs offscreen, with its settings in the folder Dir.
inline void BENCH_UseOffscreenSettings(const QTemporaryDir& Dir) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("XDG_CONFIG_HOME", (Dir.path() + QStringLiteral("/config")).toLocal8Bit());
  qputenv("XDG_DATA_HOME", (Dir.path() + QStringLiteral("/data")).toLocal8Bit());
}
