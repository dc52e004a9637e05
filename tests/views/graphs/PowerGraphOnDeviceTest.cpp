// The Power Graph window on the emulated target: the probe's power samples
// arrive at the chosen rate as the graph "Channel 0 [mA]" and in the sample
// table, and the three clear modes keep or drop them at resumes and resets.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTemporaryDir>

#include <memory>

#include "ValuesOnDevice.h"
#include "views/graphs/GraphWidget.h"
#include "views/graphs/PowerGraphWindow.h"
#include "views/graphs/PowerStore.h"

using namespace DeviceTest;

namespace {

class PowerGraphOnDevice : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Values.Start(QStringLiteral("livewatch"), QStringLiteral("cm3"), QStringLiteral("O0"), 5));
    Values.Session.pDevice->SetSessionStarted();
    w = std::make_unique<CPowerGraphWindow>(nullptr);
    w->resize(700, 500);
    w->show();
    PumpFor(20);
  }
  void TearDown() override {
    w.reset();
    Values.Close();
  }
  CValuesOnDevice Values;
  std::unique_ptr<CPowerGraphWindow> w;
};

}  // namespace

TEST_F(PowerGraphOnDevice, SamplesArriveAtTheChosenRateAsChannel0) {
  w->OnOpened();  // the window base's answer to the window being opened
  ASSERT_TRUE(PumpUntil([&] { return Values.Session.pDevice->IsPowerTraceActive(); }));
  EXPECT_EQ(w->GetGraphWidget()->GetSamplingFrequency(), 10000);
  Values.Session.Rec.Clear();
  Values.Session.pDevice->ContinueAsync(GO_USER);
  ASSERT_TRUE(PumpUntil([&] { return POWERDATA_GetSampleCount() > 200; }, 10000));
  Values.Session.pDevice->HaltAsync();
  ASSERT_TRUE(PumpUntil([&] { return Values.Session.Rec.Count("HaltDone") > 0; }));
  PumpFor(300);
  ASSERT_EQ(w->GetGraphWidget()->GetGraphCount(), 1);
  EXPECT_EQ(w->GetGraphWidget()->GetGraph(0)->Name, QStringLiteral("Channel 0 [mA]"));
  const I64 n = POWERDATA_GetSampleCount();
  for (I64 i = 1; i < std::min<I64>(n, 100); ++i) {
    EXPECT_EQ(POWERDATA_GetTime(i) - POWERDATA_GetTime(i - 1), 100) << i;  // 10 kHz
  }
  EXPECT_EQ(static_cast<I64>(w->GetRawProgress()), n);  // every sample plotted
  CPowerTraceDataModel* m = w->GetModel();
  ASSERT_EQ(m->rowCount(), n);
  // The halt's sample is the newest: its time reads zero without a sign, the one before it
  // 100 us earlier.
  EXPECT_EQ(m->data(m->index(static_cast<int>(n - 1), 1), 55).toString(), QStringLiteral("0.000000"));
  EXPECT_EQ(m->data(m->index(static_cast<int>(n - 1), 1)).toString(), QStringLiteral("0.000 000 s"));
  EXPECT_EQ(m->data(m->index(static_cast<int>(n - 2), 1)).toString(), QStringLiteral("-0.000 100 s"));
  // The emulated probe reports microamperes: values are shown in milliamperes.
  const double mA = POWER_ScaleValue(static_cast<double>(POWERDATA_GetValue(n - 1)));
  EXPECT_EQ(m->data(m->index(static_cast<int>(n - 1), 2), 55).toString(), QString::number(mA, 'f', 3));
  EXPECT_GT(mA, 1.0);
  EXPECT_LT(mA, 20.0);
}

TEST_F(PowerGraphOnDevice, TheClearModesKeepOrDropTheSamples) {
  const auto Fill = [] {
    POWERDATA_Reset();
    const U64 a[3] = {(5ull << 32) | 100, (6ull << 32) | 200, (7ull << 32) | 300};
    POWERDATA_AddSamples(3, a, true);
  };
  QComboBox* pMode = w->GetGraphWidget()->GetClearEventBox();
  struct CASE {
    int Mode;
    bool ClearedByResume, ClearedByReset;
  };
  for (const CASE& c : {CASE{GRAPH_CLEAR_ON_RESUME, true, true}, CASE{GRAPH_CLEAR_ON_RESET, false, true},
                        CASE{GRAPH_CLEAR_NEVER, false, false}}) {
    pMode->setCurrentIndex(c.Mode);
    Fill();
    w->OnDeviceResumeDone(GO_USER);
    EXPECT_EQ(POWERDATA_GetSampleCount() == 0, c.ClearedByResume) << c.Mode;
    Fill();
    w->OnDeviceResumeDone(GO_RUN_TO);  // a run-to resume never clears
    EXPECT_EQ(POWERDATA_GetSampleCount(), 3) << c.Mode;
    Fill();
    w->OnDeviceResetDone(Values.Session.pDevice->GetPC(), RM_RESET_HALT);
    EXPECT_EQ(POWERDATA_GetSampleCount() == 0, c.ClearedByReset) << c.Mode;
  }
}
