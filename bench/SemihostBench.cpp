// Semihosting file transfer on the emulated Cortex-M3: the semihost test
// program writes 1 MiB to a host file in SYS_WRITE requests of 32 KiB, seeks
// back and reads it in SYS_READ requests of 32 KiB (goal: under 1 s each
// way); and the terminal's AddText throughput in 100-character lines up to
// its data limit.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

#include "TargetSession.h"
#include "base/SysVars.h"
#include "terminal/SemiHost.h"
#include "terminal/SemihostSettings.h"
#include "terminal/TerminalWindow.h"

using namespace DeviceTest;

namespace {

// MeasureTransfer runs the target to main, sets g_bulk and resumes it, then polls g_bulkDone
// through ReadWord to time the two phases. main prints those times, then fills the terminal window
// with lines and times that separately. The QApplication has to exist before either part, since
// both need its events or widgets.
U32 ReadWord(CTargetSession& Session, const char* sSym) {
  U32 Value = 0;
  U8 aStatus[4];
  Session.pDevice->ReadMemSync(CTargetSession::Sym(sSym), nullptr, 4, AW_ANY, 0, reinterpret_cast<U8*>(&Value), aStatus);
  return Value;
}

// The outputs are written only once the target has reached main, so the caller should use them
// only when the result is true.
bool MeasureTransfer(double* pWriteMs, double* pReadMs, qint64* pFileSize) {
  QTemporaryDir Dir;
  const QString sOldDir = QDir::currentPath();
  // The size check below looks for the file in this directory. The old directory is restored
  // before Dir goes out of scope and deletes it.
  QDir::setCurrent(Dir.path());
  CTargetSession Session;
  bool Ok = Session.Open("semihost", kArmTarget, "O2") && Session.ConnectDownloadReset() &&
            Session.RunTo(CTargetSession::Sym("main"));
  if (Ok) {
    SemihostParseConfig(QStringLiteral("AllowOpenRead=1,AllowOpenWrite=1,ModeBP=1"));
    const U32 One = 1;
    Session.pDevice->WriteMemAsync(CTargetSession::Sym("g_bulk"), 4, reinterpret_cast<const U8*>(&One), 0, AW_ANY, 0,
                                   nullptr);
    SemihostInit();
    QElapsedTimer Timer;
    Timer.start();
    Session.pDevice->ContinueAsync(GO_USER);
    // The test is >= because the count may move past 1 between two polls, and an equality test
    // would then wait out the 60 s.
    Ok = PumpUntil([&] { return ReadWord(Session, "g_bulkDone") >= 1; }, 60000);
    *pWriteMs = static_cast<double>(Timer.nsecsElapsed()) / 1e6;
    Timer.restart();
    // A failed write phase short-circuits here, which saves a second wait of 60 s.
    Ok = Ok && PumpUntil([&] { return ReadWord(Session, "g_bulkDone") >= 2; }, 60000);
    *pReadMs = static_cast<double>(Timer.nsecsElapsed()) / 1e6;
    PumpFor(50);
    *pFileSize = QFileInfo(Dir.filePath("semihost-bulk.bin")).size();
    CSemiHost::GetInstance()->ClearHaltBreakpoint();
  }
  Session.Close();
  QDir::setCurrent(sOldDir);
  return Ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  double WriteMs = 0;
  double ReadMs = 0;
  qint64 FileSize = 0;
  if (!MeasureTransfer(&WriteMs, &ReadMs, &FileSize)) {
    std::fprintf(stderr, "SemihostBench: the transfer did not finish on the emulated target\n");
    return 1;
  }
  std::printf("Emulated Cortex-M3, semihost-cm3-O2, 1 MiB in 32 KiB requests (file %lld bytes):\n",
              static_cast<long long>(FileSize));
  std::printf("  SYS_WRITE to a host file  %8.1f ms  (goal < 1000)\n", WriteMs);
  std::printf("  SYS_READ from the file    %8.1f ms  (goal < 1000)\n", ReadMs);

  CTerminalWindow* pTerminal = CTerminalWindow::GetInstance();
  pTerminal->Clear();
  const QString sLine = QString(99, QLatin1Char('x')) + QLatin1Char('\n');
  // Two bytes per UTF-16 character: a limit of 1000 KB gives 500,000 characters, and the <= below
  // then adds 5,001 lines.
  const U64 LimitChars = SYSVAR_GetValue(&SysVarTable[PREF_TERMINAL_DATA_LIMIT]) * 1000 / 2;
  QElapsedTimer Timer;
  Timer.start();
  U64 Lines = 0;
  for (U64 Chars = 0; Chars <= LimitChars; Chars += static_cast<U64>(sLine.size()), ++Lines) pTerminal->AddText(sLine);
  const double AddMs = static_cast<double>(Timer.nsecsElapsed()) / 1e6;
  // The rate counts one byte per character, unlike the limit: 5,001 lines in 10 ms print as 50.0
  // MB/s.
  std::printf("Terminal AddText up to the data limit (%llu KB): %llu lines of 100 characters in %.1f ms, %.1f MB/s\n",
              static_cast<unsigned long long>(SYSVAR_GetValue(&SysVarTable[PREF_TERMINAL_DATA_LIMIT])),
              static_cast<unsigned long long>(Lines), AddMs,
              static_cast<double>(Lines) * 100.0 / 1e6 / (AddMs / 1000.0));
  CDevice::GetInstance()->StopAndWait(5000);
  return 0;
}
