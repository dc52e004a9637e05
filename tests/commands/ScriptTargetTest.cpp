// Script commands against the emulated target: the bindings wait for the device's jobs
// and deliver their completions before the command returns.

#include "EmulatedDevice.h"

#include "CommandTestForm.h"
#include "commands/ActionRegistry.h"
#include "commands/ScriptBindings.h"
#include "commands/ScriptHost.h"
#include "commands/ScriptWaits.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

int IdOf(const char* sName) { return ACTION_FindIdByCommandName(QString::fromLatin1(sName)); }

// Each test parses its own script and calls f in it; a command that f issues ends in one of the
// lambdas set up here, which take their arguments and leave their result under the action's id.
class ScriptTargetTest : public ::testing::Test {
protected:
  void SetUp() override {
    BIND_RegisterScriptBindings();
    WexAPI::SCRIPT_UseDeviceObject();
    // A failed connection ends SetUp here with pForm still null; gtest then skips the test body
    // but still runs TearDown.
    ASSERT_TRUE(EmulatedDevice::Connect());
    const QList<int> Ids = {IdOf("Target.WriteU32"), IdOf("Target.ReadU32"), IdOf("Debug.Halt"),
                            IdOf("Debug.Continue")};
    pForm = std::make_unique<CCommandTestForm>(Ids);
    pForm->Link();
    // The slots work as the main window's do: writes are posted jobs, reads synchronous.
    pForm->Handlers[IdOf("Target.WriteU32")] = [] {
      const QStringList Args = ACTION_GetArgs(IdOf("Target.WriteU32"));
      // Both arguments arrive as text and are parsed as hexadecimal, so Args must hold at least
      // two entries.
      const int r = EmulatedDevice::PostWrite32(Args[0].toULongLong(nullptr, 16), Args[1].toUInt(nullptr, 16));
      ACTION_SetResult(IdOf("Target.WriteU32"), r);
    };
    pForm->Handlers[IdOf("Target.ReadU32")] = [] {
      const QStringList Args = ACTION_GetArgs(IdOf("Target.ReadU32"));
      ACTION_SetResult(IdOf("Target.ReadU32"), EmulatedDevice::ReadSync32(Args[0].toULongLong(nullptr, 16)));
    };
    pForm->Handlers[IdOf("Debug.Halt")] = [] { ACTION_SetResult(IdOf("Debug.Halt"), EmulatedDevice::PostHalt()); };
    pForm->Handlers[IdOf("Debug.Continue")] = [] {
      ACTION_SetResult(IdOf("Debug.Continue"), EmulatedDevice::PostContinue());
    };
  }
  void TearDown() override {
    // Also runs after a SetUp that stopped early, where resetting the null pointer does nothing.
    pForm.reset();
    SCRIPT_ParseText(QString());
    EmulatedDevice::Disconnect();
    WexAPI::SCRIPT_SetDevice(nullptr);
  }
  std::unique_ptr<CCommandTestForm> pForm;
};

TEST_F(ScriptTargetTest, MemoryWritesAndReadsAreDoneWhenTheCommandReturns) {
  ASSERT_EQ(SCRIPT_ParseText("void OnProjectLoad (void) {}\n"
                             "int f(int Addr) {\n"
                             "  Target.WriteU32(Addr, 0x12345678);\n"
                             "  return Target.ReadU32(Addr);\n"
                             "}\n"),
            0);
  // Taken as a baseline, so that writes done earlier do not matter and only the difference of one
  // counts.
  const int Writes = EmulatedDevice::CountWritesDone();
  const I64 Args[] = {0x20000100};
  // Starts at a value the script should not return, so a call that leaves it unset fails the
  // comparison below.
  I64 Result = -1;
  ASSERT_EQ(SCRIPT_CallFunction("f", 100, 1, Args, &Result), 0) << SCRIPT_GetLastErrorText().toStdString();
  EXPECT_EQ(Result, 0x12345678);
  EXPECT_EQ(EmulatedDevice::CountWritesDone(), Writes + 1);
}

TEST_F(ScriptTargetTest, HaltReturnsWithTheTargetHalted) {
  // Continue comes first so that the halt acts on a target told to run; f returns only the result
  // of Debug.Halt.
  ASSERT_EQ(SCRIPT_ParseText("void OnProjectLoad (void) {}\n"
                             "int f(int x) { Debug.Continue(); return Debug.Halt(); }\n"),
            0);
  const I64 Args[] = {0};
  I64 Result = -1;
  ASSERT_EQ(SCRIPT_CallFunction("f", 100, 1, Args, &Result), 0) << SCRIPT_GetLastErrorText().toStdString();
  EXPECT_EQ(Result, 0);
  EXPECT_TRUE(EmulatedDevice::IsHalted());
}

}  // namespace
