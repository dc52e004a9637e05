// What a connection tells the user and what it starts from, driven as a user drives a
// session: Debug.Start on the emulated target and on QEMU, a run-to typed while the
// target runs, target power switched on by the project, and a second connection.

#include <gtest/gtest.h>


#include "SessionFixture.h"
#include "support/QemuServer.h"

using namespace MainWindowTesting;

namespace {

class ConnectionMessagesTest : public SessionTest {
protected:
  bool HasConsoleLine(const QString& sPart) {
    const QStringList aLines = ConsoleLines();
    // The log begins every text with a capital letter.
    return std::any_of(aLines.cbegin(), aLines.cend(),
                       [&](const QString& s) { return s.contains(sPart, Qt::CaseInsensitive); });
  }
};

TEST_F(ConnectionMessagesTest, ARunToTypedWhileTheTargetRunsIsRefusedAsNotReady) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(false));
  ASSERT_TRUE(StartSession());
  CDevice* pDevice = CDevice::GetInstance();
  ACTION_Perform(ID_DEBUG_CONTINUE);
  ASSERT_TRUE(PumpUntil([pDevice] { return !pDevice->IsHaltedPublished(); }));
  Type(QStringLiteral("Debug.RunTo (\"main\");"));
  EXPECT_TRUE(HasConsoleLine(QStringLiteral("run to: target not ready"))) << ConsoleText().toStdString();
}

TEST_F(ConnectionMessagesTest, TargetPowerIsSwitchedOnThroughTheProbesCommandAndReported) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(false));
  Type(QStringLiteral("Target.PowerOn on"));
  ASSERT_TRUE(StartSession());
  EXPECT_TRUE(HasConsoleLine(QStringLiteral("Executed Trilo command \"SupplyPower=1\"")))
      << ConsoleText().toStdString();
}

// A GDB server reads memory only with the target stopped: the probe emulates background
// accesses, and the console says so once per connection; the emulated probe reads
// while the target runs and says nothing.
class BackgroundAccessTest : public ConnectionMessagesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BackgroundAccessTest, AConnectionWithEmulatedBackgroundAccessSaysItUsesStopMode) {
  const bool IsQemu = GetParam();
  if (IsQemu && !TestSupport::CQemuServer::IsAvailable("cm3")) {
    GTEST_SKIP() << "no qemu-system-arm";
  }
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(IsQemu));
  ASSERT_TRUE(StartSession());
  const QStringList aLines = ConsoleLines();
  const auto Count = std::count_if(aLines.cbegin(), aLines.cend(), [](const QString& s) {
    return s.contains(QStringLiteral("Using stop mode for background memory accesses"));
  });
  EXPECT_EQ(Count, IsQemu ? 1 : 0) << ConsoleText().toStdString();
  EXPECT_EQ(CDevice::GetInstance()->GetCapability(DEVICE_CAP_BMA), IsQemu ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Probes, BackgroundAccessTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) { return Info.param ? "Qemu" : "Emulated"; });

// The core speed measured in one connection is not the next connection's: a target may
// run at another clock after it was connected again.
TEST_F(ConnectionMessagesTest, ANewConnectionStartsWithoutAMeasuredCoreSpeed) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(false));
  ASSERT_TRUE(StartSession());
  CDevice* pDevice = CDevice::GetInstance();
  pDevice->MeasureCoreSpeedAsync();
  ASSERT_TRUE(PumpUntil([pDevice] { return pDevice->GetMeasuredCoreHz() != 0; }));

  ACTION_Perform(ID_DEBUG_STOP);
  ASSERT_TRUE(PumpUntil([pDevice] { return !pDevice->IsConnected(); }));
  Type(QStringLiteral("Debug.SetResetMode 0"));  // halt after the reset: no run to main
  ConsoleLines();
  ACTION_Perform(ID_DEBUG_START);
  ASSERT_TRUE(PumpUntil([pDevice] { return pDevice->IsSessionStarted() && pDevice->IsHaltedPublished(); }, 60000));
  EXPECT_EQ(pDevice->GetMeasuredCoreHz(), 0u);
}

}  // namespace
