// The line an empty window shows says why it is empty and what would fill it: the
// recording windows of a project that connects to a GDB server, which records nothing,
// offer no trace configuration; the Power Graph without samples and the RTOS window
// without a plug-in.

#include <gtest/gtest.h>

#include "MainWindowFixture.h"
#include "script/windows/RTOSWindow.h"
#include "views/graphs/PowerGraphWindow.h"
#include "views/profile/CodeProfileWindow.h"
#include "views/trace/InstrTraceWindow.h"
#include "views/trace/TimelineWindow.h"

using namespace MainWindowTesting;

namespace {

class EmptyWindowTextsTest : public MainWindowTest {
protected:
  void TearDown() override {
    SelectHostIF(1);
    MainWindowTest::TearDown();
  }
  // The project's host interface as Project.SetHostIF gives it to the device: 1 USB (the
  // emulated probe), 2 IP (a GDB server).
  static void SelectHostIF(int HostIF) {
    CDevice* pDevice = CDevice::GetInstance();
    pDevice->SetConfigParamAsync(DCP_HOST_IF, HostIF);
    ASSERT_TRUE(PumpUntil([&] { return pDevice->GetConfig().HostIF == HostIF; }));
  }
  CWindow* Named(const char* sName) { return m_pMain->FindWindowByName(QLatin1String(sName), false); }
};

TEST_F(EmptyWindowTextsTest, RecordingWindowsOnAGdbServerSayItRecordsNothing) {
  const QString sTrace = QLatin1String(DEVICE_GDB_SERVER_TRACE_TEXT);
  struct WINDOW_CASE {
    const char* sName;
    DEBUG_STATES State;
    QString sUsbButton;  // with the trace source None, on the emulated probe
  } aCases[] = {
      {"Instruction Trace", DEBUG_STATE_NOT_CONNECTED, QStringLiteral("Configure Trace")},
      {"Timeline", DEBUG_STATE_NOT_CONNECTED, QStringLiteral("Configure Trace")},
      {"Code Profile", DEBUG_STATE_HALTED, QStringLiteral("Configure Trace")},
  };
  for (const WINDOW_CASE& c : aCases) {
    SCOPED_TRACE(c.sName);
    CWindow* w = Named(c.sName);
    ASSERT_NE(w, nullptr);
    SelectHostIF(1);
    EXPECT_EQ(w->GetEmptyWindowButtonText(c.State), c.sUsbButton);
    SelectHostIF(2);
    EXPECT_EQ(w->GetEmptyWindowText(c.State), sTrace);
    EXPECT_EQ(w->GetEmptyWindowButtonText(c.State), QString());
  }
  CWindow* pPower = Named("Power Graph");
  ASSERT_NE(pPower, nullptr);
  EXPECT_TRUE(pPower->GetEmptyWindowText(DEBUG_STATE_HALTED).startsWith(QStringLiteral("A GDB server measures no power")));
  SelectHostIF(1);
  EXPECT_TRUE(pPower->GetEmptyWindowText(DEBUG_STATE_HALTED).startsWith(QStringLiteral("No samples:")));
  EXPECT_EQ(pPower->GetEmptyWindowText(DEBUG_STATE_NOT_CONNECTED), QStringLiteral("No target connection"));
}

// Without an RTOS plug-in the RTOS window is empty and says how a project loads one.
TEST_F(EmptyWindowTextsTest, TheRtosWindowWithoutAPluginSaysHowToLoadOne) {
  ASSERT_NE(RTOS_Window, nullptr);
  EXPECT_TRUE(RTOS_Window->IsEmpty());
  EXPECT_TRUE(RTOS_Window->GetEmptyWindowText(DEBUG_STATE_HALTED).contains(QStringLiteral("Project.SetOSScript")));
  RTOS_Window->CreateTable(QStringLiteral("Tasks"), true);
  EXPECT_FALSE(RTOS_Window->IsEmpty());
  RTOS_Window->RemoveAllTables();
  EXPECT_TRUE(RTOS_Window->IsEmpty());
}

}  // namespace
