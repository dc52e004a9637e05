#pragma once
// The main window as the program builds it, with its console, the core support
// plug-in of the LM3S6965 and the emulated probe: commands run as the console runs
// a typed line, and the tests read the console's lines, the command's result and the
// target's memory.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include "commands/ActionRegistry.h"
#include "commands/ConsoleWindow.h"
#include "mainwindow/MainWindow.h"
#include "platform/probe/ProbeApi.h"
#include "support/TestSupport.h"
#include "target/CorePluginHost.h"
#include "target/Device.h"
#include "target/DeviceDataManager.h"
#include "target/DeviceEventListener.h"
#include "target/DeviceEventWorker.h"

namespace CommandTest {

// The core id of the LM3S6965's Cortex-M3.
constexpr U32 CORE_ID_CM3 = 0x030000FF;

inline bool PumpUntil(const std::function<bool()>& IsDone, int TimeoutMs = 20000) {
  QElapsedTimer Timer;
  Timer.start();
  while (!IsDone()) {
    if (Timer.elapsed() > TimeoutMs) {
      return false;
    }
    QTest::qWait(5);
  }
  return true;
}

// What the device reports while a test runs.
class CDeviceLog : public CDeviceEventListener {
public:
  void OnDeviceLogMsg(const char* sMsg, MSG_FLAGS Flags) override {
    (void)Flags;
    m_aTexts << QString::fromUtf8(sMsg);
  }
  void OnDeviceConnectFailed(CONNECT_MODES Mode) override {
    (void)Mode;
    m_IsFailed = true;
  }
  QStringList m_aTexts;
  bool m_IsFailed = false;
};

class CommandFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_Dir.isValid());
    qputenv("XDG_CONFIG_HOME", m_Dir.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", m_Dir.filePath("data").toLocal8Bit());
    COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
    m_pEvents = std::make_unique<CDeviceEventWorker>();
    m_pMain = CMainWindow::GetInstance();
    QSignalSpy Init(m_pMain, &CMainWindow::InitComplete);
    m_pMain->ShowAndRun();
    ASSERT_TRUE(Init.wait(5000));
    ASSERT_GE(m_pMain->InitCoreSupportPlugin(CORE_ID_CM3, false), 0);
    m_pMain->UpdateActions();
    ConsoleLines();
  }

  void TearDown() override {
    Disconnect();
    CMainWindow::DeleteInstance();
    m_pEvents.reset();
  }

  bool Connect(CONNECT_MODES Mode = CM_ATTACH_HALT) {
    CDevice* pDevice = CDevice::GetInstance();
    pDevice->SetConfigParamStrAsync(DCP_DEVICE_NAME, "LM3S6965");
    pDevice->SetConfigParamAsync(DCP_TARGET_IF, VEZOVUZE_TIF_SWD);
    pDevice->SetConfigParamAsync(DCP_HOST_IF, 1);
    pDevice->ConnectAsync(Mode);
    const bool IsConnected =
        PumpUntil([&] { return pDevice->IsConnected() || m_Log.m_IsFailed; }) && pDevice->IsConnected();
    if (IsConnected && Mode == CM_ATTACH_HALT) {
      PumpUntil([&] { return pDevice->IsHaltedPublished(); });
    }
    m_pMain->UpdateActions();
    return IsConnected;
  }

  void Disconnect() {
    CDevice* pDevice = CDevice::GetInstance();
    if (pDevice->IsConnected()) {
      pDevice->DisconnectAsync();
      PumpUntil([&] { return !pDevice->IsConnected(); });
    }
  }

  // Waits until every job posted so far has run on the device.
  void WaitForDevice() {
    CDevice* pDevice = CDevice::GetInstance();
    const U64 Posted = pDevice->GetNumJobsPosted();
    PumpUntil([&] { return pDevice->GetNumJobsRun() + pDevice->GetNumJobsCanceled() >= Posted; });
    QTest::qWait(20);
  }

  // Runs a typed console line; the console's new lines.
  QStringList Run(const QString& sLine) {
    m_pMain->GetConsoleWindow()->Clear();
    m_pMain->GetConsoleWindow()->ExecuteCommand(sLine);
    // The console shows its posts after a delay; a line that shows nothing (a suppressed
    // echo) costs the whole wait.
    PumpUntil([this] { return !m_pMain->GetConsoleWindow()->GetText().isEmpty(); }, 3000);
    return ConsoleLines();
  }

  // No error line.
  static bool IsQuiet(const QString& sLines) { return !sLines.contains("): "); }

  // The result of the command that the last typed line ran.
  I64 Result(const char* sName) { return ACTION_GetResult(ACTION_FindIdByCommandName(QLatin1String(sName))); }

  QStringList ConsoleLines() {
    CConsoleWindow* pConsole = m_pMain->GetConsoleWindow();
    QString sBefore;
    do {
      sBefore = pConsole->GetText();
      QTest::qWait(CConsoleWindow::UPDATE_DELAY_MS + 30);
    } while (pConsole->GetText() != sBefore);
    return pConsole->GetText().split('\n', Qt::SkipEmptyParts);
  }

  // Target memory read back through the device, bypassing every cache.
  U32 ReadU32(U64 Addr) {
    U8 aBytes[4] = {};
    CDevice::GetInstance()->ReadMemSync(Addr, nullptr, 4, 0, MAF_NO_CACHE, aBytes, nullptr);
    return U32(aBytes[0]) | U32(aBytes[1]) << 8 | U32(aBytes[2]) << 16 | U32(aBytes[3]) << 24;
  }

  QTemporaryDir m_Dir;
  std::unique_ptr<CDeviceEventWorker> m_pEvents;
  CMainWindow* m_pMain = nullptr;
  CDeviceLog m_Log;
};

}  // namespace CommandTest
