// The graph windows in the main window: File.ExportPowerGraphs and
// File.ExportDataGraphs write the sample tables as CSV, and a debug snapshot
// saves and loads the power samples and the high-speed samples.

#include "CommandFixture.h"

#include <QFile>

#include "views/graphs/HssBuffer.h"
#include "views/graphs/PowerGraphWindow.h"
#include "views/graphs/PowerStore.h"

namespace {

using namespace CommandTest;

class GraphCommandsTest : public CommandFixture {
protected:
  void TearDown() override {
    POWERDATA_Reset();
    HSS_Free();
    CommandFixture::TearDown();
  }
  QString Do(const QString& sLine) { return Run(sLine).join('|'); }
  static void FillPower() {
    POWERDATA_Reset();
    const U64 a[3] = {(1500ull << 32) | 1000, (2500ull << 32) | 1100, (12345ull << 32) | 1250};
    POWERDATA_AddSamples(3, a, true);
  }
  static void FillHss() {
    HSS_Free();
    HSS_SetCapacity(1000);
    const HSS_RANGE r{0x20000000, 0x20000004};
    HSS_SetRanges(1, &r);
    const U8 a[16] = {10, 0, 0, 0, 1, 0, 0, 0, 20, 0, 0, 0, 2, 0, 0, 0};
    HSS_Store(a, sizeof(a));
  }
  static QString ReadFile(const QString& sPath) {
    QFile f(sPath);
    return f.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromLatin1(f.readAll()) : QString();
  }
};

TEST_F(GraphCommandsTest, ExportPowerGraphsWritesTheHeaderAndTheNewestRow) {
  FillPower();
  const QString sPath = m_Dir.filePath(QStringLiteral("power, samples.csv"));
  Do("File.ExportPowerGraphs \"" + sPath + "\"");
  EXPECT_EQ(Result("File.ExportPowerGraphs"), 0);
  const QStringList Lines = ReadFile(sPath).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(Lines.size(), 4);
  EXPECT_EQ(Lines[0], QStringLiteral("Index,Time,Channel 0 [mA]"));
  EXPECT_EQ(Lines[1], QStringLiteral("0,-0.000250,1500.000"));
  EXPECT_EQ(Lines[3], QStringLiteral("2,0.000000,12345.000"));
  // A file that cannot be written is reported and keeps nothing.
  Do("File.ExportPowerGraphs \"" + m_Dir.filePath(QStringLiteral("no/dir/x.csv")) + "\"");
  EXPECT_EQ(Result("File.ExportPowerGraphs"), -1);
}

TEST_F(GraphCommandsTest, ExportDataGraphsWritesTheRecordTable) {
  FillHss();
  const QString sPath = m_Dir.filePath(QStringLiteral("data.csv"));
  Do("File.ExportDataGraphs \"" + sPath + "\"");
  EXPECT_EQ(Result("File.ExportDataGraphs"), 0);
  EXPECT_EQ(ReadFile(sPath), QStringLiteral("Index,Time\n0,-0.000010\n1,0.000000\n"));
}

TEST_F(GraphCommandsTest, ASnapshotSavesAndLoadsThePowerAndSampleSections) {
  ASSERT_TRUE(Connect());
  FillPower();
  FillHss();
  const QString sPath = m_Dir.filePath(QStringLiteral("graphs.tsnap"));
  const QString sSave = Do("Debug.SaveSnapshot \"" + sPath + "\" 0");
  ASSERT_EQ(Result("Debug.SaveSnapshot"), 1) << sSave.toStdString();
  POWERDATA_Reset();
  HSS_Free();
  const QString sLoad = Do("Debug.LoadSnapshot \"" + sPath + "\"");
  ASSERT_EQ(Result("Debug.LoadSnapshot"), 1) << sLoad.toStdString();
  ASSERT_EQ(POWERDATA_GetSampleCount(), 3);
  EXPECT_EQ(POWERDATA_GetValue(2), 12345u);
  EXPECT_EQ(POWERDATA_GetTime(2), 250);
  EXPECT_EQ(HSS_GetNumWritten(), 2u);
  EXPECT_EQ(HSS_GetTimestamp(1), 20u);
  // The Power Graph window plots what the snapshot brought.
  CPowerGraphWindow* pPower = CPowerGraphWindow::FindInstance();
  ASSERT_NE(pPower, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return pPower->GetRawProgress() == 3; }));
}

// The power samples of a snapshot read the same whatever ran before: loaded after a
// session that sampled the probe's current (its probe reports microamperes) as they
// read without one, at the scale of no sampling.
TEST_F(GraphCommandsTest, ASnapshotsPowerSamplesReadAlikeBeforeAndAfterASamplingSession) {
  ASSERT_TRUE(Connect());
  FillPower();
  const QString sPath = m_Dir.filePath(QStringLiteral("power.tsnap"));
  Do("Debug.SaveSnapshot \"" + sPath + "\" 0");
  ASSERT_EQ(Result("Debug.SaveSnapshot"), 1);
  Disconnect();
  CPowerGraphWindow* pPower = CPowerGraphWindow::FindInstance();
  ASSERT_NE(pPower, nullptr);
  CPowerTraceDataModel* m = pPower->GetModel();
  const auto LoadedText = [&] {
    POWERDATA_Reset();
    Do("Debug.LoadSnapshot \"" + sPath + "\"");
    EXPECT_EQ(Result("Debug.LoadSnapshot"), 1);
    return m->data(m->index(2, 2), Qt::DisplayRole).toString();
  };
  const QString sBefore = LoadedText();
  EXPECT_EQ(sBefore, QStringLiteral("12345.000 mA "));
  // A session with the Power Graph open samples the probe's current.
  Do("Window.Show \"Power Graph\"");
  ASSERT_TRUE(PumpUntil([&] { return pPower->IsOpen(); }));
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(PumpUntil([] { return CDevice::GetInstance()->IsPowerTraceActive(); }));
  QTest::qWait(100);
  Disconnect();
  EXPECT_EQ(LoadedText(), sBefore);
}

}  // namespace
