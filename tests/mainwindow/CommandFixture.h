#pragma once
// The main window as the program builds it, with its console, the core support
// plug-in of the LM3S6965 and the emulated probe: commands run as the console runs
// a typed line, and the tests read the console's lines, the command's result and the
// target's memory.

#include <gtest/gtest.h>

#include <QFile>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QTest>

#include "MainWindowFixture.h"
#include "commands/ActionRegistry.h"
#include "commands/ConsoleWindow.h"
#include "debuginfo/SymbolDatabase.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowActionIds.h"
#include "project/Project.h"
#include "platform/probe/ProbeApi.h"
#include "target/CoreProgram.h"
#include "target/Device.h"
#include "target/DeviceDataManager.h"
#include "target/DeviceEventListener.h"

namespace CommandTest {

using MainWindowTesting::CDeviceLog;
using MainWindowTesting::CORE_ID_CM3;
using MainWindowTesting::PumpUntil;

class CommandFixture : public MainWindowTesting::MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_GE(m_pMain->InitCoreSupportPlugin(CORE_ID_CM3, false), 0);
    m_pMain->UpdateActions();
    ConsoleLines();
  }

  void TearDown() override {
    Disconnect();
    MainWindowTest::TearDown();
  }

  bool Connect(CONNECT_MODES Mode = CM_ATTACH_HALT) {
    CDevice* pDevice = CDevice::GetInstance();
    const bool IsConnected = ConnectToEmulatedTarget(m_Log, Mode);
    if (IsConnected && Mode == CM_ATTACH_HALT) {
      PumpUntil([&] { return pDevice->IsHaltedPublished(); });
    }
    m_pMain->UpdateActions();
    // What the connection and its halt log has shown before a test types its lines.
    WaitForDevice();
    QTest::qWait(150);  // the main window's after-halt work runs 100 ms after the halt
    ConsoleLines();
    return IsConnected;
  }

  void Disconnect() {
    CDevice* pDevice = CDevice::GetInstance();
    if (pDevice->IsConnected()) {
      pDevice->DisconnectAsync();
      PumpUntil([&] { return !pDevice->IsConnected(); });
    }
  }

  // The debug information and program image of the basic test program, opened under the
  // device mutex as the program-file flow opens them; CloseTestProgram closes them.
  static bool OpenTestProgram() {
    CORE_InstallProgramImageProvider();
    QMutexLocker Hold(CDevice::GetInstance()->GetDeviceMutex());
    return ELFWRAP_Open(TestSupport::ProgramPath("basic", "cm3", "O0", 5)) == 0;
  }
  static void CloseTestProgram() {
    QMutexLocker Hold(CDevice::GetInstance()->GetDeviceMutex());
    ELFWRAP_Close();
  }

  // Waits until every job posted so far has run on the device and its events have
  // reached the windows.
  void WaitForDevice() { Settle(); }

  // Opens every window that the View menu and its submenus offer.
  void OpenViewWindows() {
    QList<QMenu*> aMenus{m_pMain->Form().menuView};
    while (!aMenus.isEmpty()) {
      QMenu* pMenu = aMenus.takeFirst();
      emit pMenu->aboutToShow();
      for (QAction* p : pMenu->actions()) {
        if (p->menu() != nullptr) {
          aMenus << p->menu();
        } else if (p->objectName().startsWith(QLatin1String("actionWindowShow")) && p->isEnabled() &&
                   p->objectName() != QLatin1String("actionWindowShowFullScreen")) {
          p->trigger();
        }
      }
    }
    Settle();
  }

  // Runs a typed console line; the console's new lines once the command, its device
  // jobs and their events are done.
  QStringList Run(const QString& sLine) {
    m_pMain->GetConsoleWindow()->Clear();
    m_pMain->GetConsoleWindow()->ExecuteCommand(sLine);
    return ConsoleLines();
  }

  // A project file with empty settings sections, as a new project has them.
  static constexpr const char* kEmptyProjectText =
      "void OnProjectLoad (void) {\n"
      "  //\n  // Dialog-generated settings\n  //\n"
      "\n"
      "  //\n  // User settings\n  //\n"
      "}\n";

  // Writes kEmptyProjectText to sPath and opens it as File > Open does; true once open.
  static bool OpenEmptyProject(const QString& sPath) {
    QFile File(sPath);
    if (!File.open(QIODevice::WriteOnly) || File.write(kEmptyProjectText) < 0) return false;
    File.close();
    QSignalSpy Opened(CProject::GetInstance(), &CProject::Opened);
    ACTION_Perform(MainWindowIds::ID_FILE_OPEN, sPath);
    return Opened.wait(10000);
  }

  // No error line.
  static bool IsQuiet(const QString& sLines) { return !sLines.contains("): "); }

  // The result of the command that the last typed line ran.
  I64 Result(const char* sName) { return ACTION_GetResult(ACTION_FindIdByCommandName(QLatin1String(sName))); }

  // Target memory read back through the device, bypassing every cache.
  U32 ReadU32(U64 Addr) {
    U8 aBytes[4] = {};
    CDevice::GetInstance()->ReadMemSync(Addr, nullptr, 4, 0, MAF_NO_CACHE, aBytes, nullptr);
    return U32(aBytes[0]) | U32(aBytes[1]) << 8 | U32(aBytes[2]) << 16 | U32(aBytes[3]) << 24;
  }

  CDeviceLog m_Log;
};

}  // namespace CommandTest
