// The Data Graph window on the emulated target: a graphed counter is sampled
// by high-speed sampling while the program runs and plotted as a rising
// staircase at the sampling rate, whose newest value is the variable's value
// at the halt; the session lines and the snapshot sections keep it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

#include "ValuesOnDevice.h"
#include "base/SysVars.h"
#include "expr/ExprEval.h"
#include "project/SnapshotFile.h"
#include "project/UserFile.h"
#include "views/graphs/DataGraphModels.h"
#include "views/graphs/DataGraphWindow.h"
#include "views/graphs/GraphWidget.h"
#include "views/graphs/HssBuffer.h"

using namespace DeviceTest;

namespace {

class DataGraphOnDevice : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Values.Start(QStringLiteral("livewatch"), QStringLiteral("cm3"), QStringLiteral("O0"), 5));
    Values.Session.pDevice->SetSessionStarted();
    SYSVAR_SetValue(&SysVarTable[VAR_HSS_SPEED], 1000, false);
    w = std::make_unique<CDataGraphWindow>(nullptr);
    w->resize(700, 500);
    w->show();
    PumpFor(20);
  }
  void TearDown() override {
    w.reset();
    HSS_Free();
    Values.Close();
  }
  void Run() {
    Values.Session.Rec.Clear();
    Values.Session.pDevice->ContinueAsync(GO_USER);
    ASSERT_TRUE(PumpUntil([&] { return Values.Session.Rec.Count("ResumeDone") > 0; }));
  }
  void Halt() {
    Values.Session.Rec.Clear();
    Values.Session.pDevice->HaltAsync();
    ASSERT_TRUE(PumpUntil([&] { return Values.Session.Rec.Count("HaltDone") > 0; }));
  }
  CValuesOnDevice Values;
  std::unique_ptr<CDataGraphWindow> w;
};

}  // namespace

TEST_F(DataGraphOnDevice, ACounterIsPlottedAsARisingStaircaseAtTheSamplingRate) {
  w->AddItem(QStringLiteral("g_aLive[0]"));
  ASSERT_EQ(w->GetSetupModel()->GetCount(), 1);
  ASSERT_EQ(w->GetGraphWidget()->GetGraphCount(), 1);
  EXPECT_EQ(HSS_Buffer.RecordSize, 12u);  // a 64-bit stamp and the counter's 4 bytes
  Run();
  PumpFor(400);
  // On a busy machine the emulator may have run only a few milliseconds of target time.
  ASSERT_TRUE(PumpUntil([] { return HSS_GetNumWritten() > 25; }));
  Halt();
  const I64 AtHalt = EXPR_Evaluate(QStringLiteral("g_aLive[0]")).GetValueSigned(nullptr);
  // The reading goes on until the probe has nothing more to give.
  PumpFor(500);
  GRAPH_SERIES* s = w->GetGraphWidget()->GetGraph(0);
  const I64 n = GRAPH_GetSampleCount(s);
  ASSERT_GT(n, 20);
  for (I64 i = 1; i < n; ++i) {
    EXPECT_GT(GRAPH_GetValueAt(s, i), GRAPH_GetValueAt(s, i - 1)) << i;  // rising
    EXPECT_GT(GRAPH_GetTimeAt(s, i), GRAPH_GetTimeAt(s, i - 1)) << i;
  }
  // One record per millisecond of target time at 1 kHz; the newest, taken at the halt,
  // comes less than a period after the one before.
  const U64 Records = std::min(HSS_GetNumWritten(), HSS_GetNumSlots());
  ASSERT_GT(Records, 20u);
  for (U64 r = 1; r < std::min<U64>(Records - 1, 50); ++r) {
    const U64 Step = w->GetSetupModel()->GetSampleTime(static_cast<I64>(r)) -
                     w->GetSetupModel()->GetSampleTime(static_cast<I64>(r) - 1);
    EXPECT_NEAR(static_cast<double>(Step), 1000.0, 2.0) << r << " of " << Records;
  }
  // The probe samples while the core runs: the newest sample is the value of
  // the last period before the halt, at most one period's steps below it.
  const double Last = w->GetGraphWidget()->GetGraphStatistic(0, GRAPH_STAT_LAST_VALUE);
  const double StepsPerUs = (GRAPH_GetValueAt(s, n - 1) - GRAPH_GetValueAt(s, 0)) /
                            static_cast<double>(GRAPH_GetTimeAt(s, n - 1) - GRAPH_GetTimeAt(s, 0));
  EXPECT_LE(Last, static_cast<double>(AtHalt));
  EXPECT_GE(Last, static_cast<double>(AtHalt) - StepsPerUs * 1000 * 1.5);
  // The sample table lists the records with the newest at time 0.
  CDataGraphSamplesDataModel* m = w->GetSamplesModel();
  ASSERT_EQ(m->rowCount(), static_cast<int>(Records));
  EXPECT_EQ(m->data(m->index(m->rowCount() - 1, 1), 55).toString(), QStringLiteral("0.000000"));
  EXPECT_EQ(m->data(m->index(m->rowCount() - 1, 2), 55).toString(), QString::number(static_cast<I64>(Last)));
  // Every record's value is the graph's value at its time.
  for (int r = 0; r < m->rowCount(); r += 7) {
    const U64 t = w->GetSetupModel()->GetSampleTime(r);
    EXPECT_EQ(m->data(m->index(r, 2), 33).toDouble(), GRAPH_GetValueAtTime(s, t)) << r;
  }
}

TEST_F(DataGraphOnDevice, ExpressionsThatCannotBeGraphedAreRefused) {
  for (const char* s : {"g_aLive", "main", "g_aStill[0] + 1"}) w->AddItem(QString::fromLatin1(s));
  EXPECT_EQ(w->GetSetupModel()->GetCount(), 0);
  w->AddItem(QStringLiteral("g_aStill[1]"));
  w->AddItem(QStringLiteral("g_aStill[1]"));  // already graphed
  EXPECT_EQ(w->GetSetupModel()->GetCount(), 1);
  // A rename to a text that cannot be graphed keeps the row.
  CDataGraphSetupDataModel* m = w->GetSetupModel();
  m->setData(m->index(0, 0), QStringLiteral("g_aLive"), Qt::EditRole);
  EXPECT_EQ(m->GetCount(), 1);
  EXPECT_EQ(m->GetExpression(0).GetText(), QStringLiteral("g_aStill[1]"));
}

TEST_F(DataGraphOnDevice, GraphedExpressionLinesRoundTripThroughTheSessionFile) {
  w->AddItem(QStringLiteral("g_aStill[2]"));
  w->AddItem(QStringLiteral("g_aLive[1]"));
  const QStringList Lines = w->GetGraphedExpressionLines();
  ASSERT_EQ(Lines.size(), 2);
  EXPECT_EQ(Lines[0], QStringLiteral("GraphedExpression=\"g_aStill[2]\", DisplayFormat=DISPLAY_FORMAT_DEC"));
  USER_FILE_LINES File;
  File.lines = Lines;
  w->Clear();
  ASSERT_EQ(w->GetSetupModel()->GetCount(), 0);
  w->RestoreUserSettings(File);
  ASSERT_EQ(w->GetSetupModel()->GetCount(), 2);
  EXPECT_EQ(w->GetSetupModel()->GetExpression(1).GetText(), QStringLiteral("g_aLive[1]"));
  // Texts with "," and "=" survive: the line is split aware of quotes.
  USERFILE_EXPRESSION Rec;
  ASSERT_TRUE(USERFILE_ParseExpression(QStringLiteral("GraphedExpression"),
                                       QStringLiteral("GraphedExpression=\"f(a, b) == 2\", DisplayFormat=DISPLAY_FORMAT_HEX"),
                                       &Rec));
  EXPECT_EQ(Rec.Expression, QStringLiteral("f(a, b) == 2"));
  EXPECT_EQ(Rec.DisplayFormat, 16);
}

// Bit fields are sampled as the bytes that hold them; the graph shows each
// field's own bits, a signed one sign-extended. struct Bits of the program is
// a:1 (bit 0), b:3 (bits 1-3, unsigned) and c:4 (bits 4-7, signed).
TEST(DataGraphBitFields, SampledBitFieldsAreExtractedAndSignExtended) {
  CValuesOnDevice Values;
  ASSERT_NO_FATAL_FAILURE(Values.Start(QStringLiteral("dwarfinfo"), QStringLiteral("cm3"), QStringLiteral("O0"), 5));
  Values.Session.pDevice->SetSessionStarted();
  auto w = std::make_unique<CDataGraphWindow>(nullptr);
  w->show();
  w->AddItem(QStringLiteral("d_bits.c"));
  w->AddItem(QStringLiteral("d_bits.b"));
  ASSERT_EQ(w->GetSetupModel()->GetCount(), 2);
  const U64 Base = EXPR_Evaluate(QStringLiteral("&d_bits")).GetValueUnsigned(nullptr, true);
  const QAddrRanges& Ranges = w->GetSetupModel()->GetSampledRanges();
  ASSERT_FALSE(Ranges.isEmpty());
  // The probe's samples: a 32-bit stamp, then the bytes of every range taken
  // from the word of d_bits.
  struct Case {
    U32 Word;
    double c, b;
  };
  const Case aCases[] = {{0xDAu, -3, 5}, {0x64u, 6, 2}, {0x8Eu, -8, 7}, {0xF0u, -1, 0}, {0x70u, 7, 0}};
  std::vector<U8> aProbe;
  U32 Stamp = 1000;
  for (const Case& k : aCases) {
    for (int i = 0; i < 4; ++i) aProbe.push_back(static_cast<U8>(Stamp >> (8 * i)));
    for (const CAddrRange& r : Ranges) {
      for (U64 a = r.Start; a < r.End(); ++a) {
        ASSERT_LT(a - Base, 4u);
        aProbe.push_back(static_cast<U8>(k.Word >> (8 * (a - Base))));
      }
    }
    Stamp += 1000;
  }
  const U32 Count = static_cast<U32>(sizeof(aCases) / sizeof(aCases[0]));
  w->OnDeviceReadHSSDone(static_cast<U32>(aProbe.size()), static_cast<I32>(aProbe.size()), aProbe.data());
  ASSERT_EQ(HSS_GetNumWritten(), Count);
  GRAPH_SERIES* c = w->GetGraphWidget()->GetGraph(0);
  GRAPH_SERIES* b = w->GetGraphWidget()->GetGraph(1);
  // The work timer turns every stored record into graph samples.
  ASSERT_TRUE(PumpUntil([] { return HSS_Buffer.Unread == 0; }, 5000));
  CDataGraphSamplesDataModel* m = w->GetSamplesModel();
  ASSERT_EQ(m->rowCount(), static_cast<int>(Count));
  for (U32 i = 0; i < Count; ++i) {
    const U64 t = w->GetSetupModel()->GetSampleTime(i);
    EXPECT_EQ(GRAPH_GetValueAtTime(c, t), aCases[i].c) << i;
    EXPECT_EQ(GRAPH_GetValueAtTime(b, t), aCases[i].b) << i;
    EXPECT_EQ(m->data(m->index(static_cast<int>(i), 2), 33).toDouble(), aCases[i].c) << i;
    EXPECT_EQ(m->data(m->index(static_cast<int>(i), 3), 33).toDouble(), aCases[i].b) << i;
  }
  w.reset();
  HSS_Free();
  Values.Close();
}
