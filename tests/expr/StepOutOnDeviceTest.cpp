// Step Out through the device as the program posts it, with the call-stack
// unwinder listening as from start-up: from a function's first instruction,
// reached by a run (no unwind since), the step stops where gdb's "finish"
// stopped on QEMU, and the stop shows the caller's line. From code inlined into
// its caller the step ends where the PC has left the inlined copy, in the caller
// (and from an inlined copy inside another, in that other one).

#include <gtest/gtest.h>

#include "../target/GdbFinishCases.h"
#include "GdbFixtures.h"
#include "ValuesOnDevice.h"
#include "expr/CallStack.h"

using namespace DeviceTest;

namespace {

class CStepOutRecorder : public CDeviceEventListener {
public:
  int NumEnded = 0;
  void OnDeviceStepOutDone(U64) override { ++NumEnded; }
  void OnDeviceStepOutFailed(U64) override { ++NumEnded; }
  void OnDeviceHaltDone(U64, HALT_REASONS) override { ++NumEnded; }
};

class StepOutOnDevice : public ::testing::TestWithParam<int> {
protected:
  void TearDown() override { Values.Close(); }
  CValuesOnDevice Values;
};

TEST(StepOutOnDeviceCases, SixRecorded) { EXPECT_EQ(ReadGdbFinishCases().size(), 6u); }

TEST_P(StepOutOnDevice, FromTheFirstInstructionStopsWhereGdbsFinishStops) {
  const std::vector<GDB_FINISH_CASE> Cases = ReadGdbFinishCases();
  ASSERT_LT(static_cast<size_t>(GetParam()), Cases.size());
  const GDB_FINISH_CASE& c = Cases[static_cast<size_t>(GetParam())];
  SCOPED_TRACE(c.Label());
  CCallStack::GetInstance();
  // Halted at main with the stack unwound, then run to the function: the
  // return address known from the last unwind is main's, not the function's.
  ASSERT_NO_FATAL_FAILURE(Values.Start(c.Program, c.Core, c.Opt, c.Dwarf));
  CDevice* pDevice = Values.Session.pDevice;
  ASSERT_TRUE(Values.Session.RunTo(c.StopPC));
  CStepOutRecorder Steps;
  ASSERT_EQ(pDevice->StepOutAsync(), 0);
  ASSERT_TRUE(PumpUntil([&] { return Steps.NumEnded > 0 && !pDevice->IsSrcStepInProgress(); }));
  EXPECT_EQ(pDevice->GetPC(), c.FinishPC);
  EXPECT_EQ(pDevice->GetPCLine(), c.FinishLine);
}

INSTANTIATE_TEST_SUITE_P(GdbFinish, StepOutOnDevice, ::testing::Range(0, 6));

// From a lambda inlined into a function template inlined into main (-O2), the step
// leaves the lambda only: it ends in the template's code, and the call stack there is
// gdb's at the stop without its top frame (the template, then main).
TEST(StepOutOfNestedInlining, EndsInTheFrameBelowTheInlinedCopy) {
  int NumCases = 0;
  for (GDB_CASE c : ReadGdbFixtures()) {
    if (c.Name != QLatin1String("nested")) continue;
    ++NumCases;
    SCOPED_TRACE(c.Label().toStdString());
    ASSERT_EQ(c.Frames.size(), 3);
    CValuesOnDevice Values;
    ASSERT_NO_FATAL_FAILURE(Values.Start(c.Program, c.Core, c.Opt, c.Dwarf, c.StopPC));
    CDevice* pDevice = Values.Session.pDevice;
    CStepOutRecorder Steps;
    ASSERT_EQ(pDevice->StepOutAsync(), 0);
    ASSERT_TRUE(PumpUntil([&] { return Steps.NumEnded > 0 && !pDevice->IsSrcStepInProgress(); }));
    ASSERT_TRUE(UnwindWholeStack([](const std::function<bool()>& Done) { return PumpUntil(Done); }));
    c.Frames.removeFirst();
    c.Frames[0].PC = pDevice->GetPC();  // the first instruction after the lambda's code
    EXPECT_NE(pDevice->GetPC(), c.StopPC);
    ExpectFramesAgreeWithGdb(c, CORE_GetStaticInfo().InstAlign);
    Values.Close();
  }
  EXPECT_EQ(NumCases, 3);
}

}  // namespace
