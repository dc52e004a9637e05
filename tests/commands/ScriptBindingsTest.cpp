/*
 * Runs script commands one at a time and checks their outward effects: the action performed, the
 * argument texts passed, the jobs waited for and the value handed back to the script. Run wraps
 * one call in a small script and executes it through the script host; the action ends in a form
 * handler that leaves a result, and the waits end in a fake device that answers at once. Some
 * tests call the wait and memory helpers directly instead. Device, log console and role name
 * providers are process-wide, so the fixture installs them before a test and removes them
 * afterwards.
 */
#include "commands/ScriptBindings.h"
#include "commands/ScriptHost.h"
#include "commands/ScriptWaits.h"

#include "CommandTestForm.h"
#include "base/Log.h"
#include "base/SysVars.h"
#include "commands/ActionRegistry.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <deque>
#include <functional>
#include <memory>

using namespace WexAPI;

namespace {

// A device that records the waits and holds an event queue.
class CFakeDevice : public IScriptDevice {
public:
  bool IsThreadRunning() const override { return ThreadRunning; }
  bool IsConnected() const override { return Connected; }
  bool IsHalted() const override { return Halted; }
  bool IsSessionStarted() const override { return SessionStarted; }
  bool IsResetSettled() const override { return ResetSettled; }
  // Only a connect job can be reported as queued; other job types get false even while
  // ConnectQueued is set.
  bool IsRunControlJobQueued(int JobType) const override { return JobType == JT_CONNECT && ConnectQueued; }
  // Does not block. It notes the job type and the event flag and returns AwaitedSeq, the sequence
  // number up to which the caller then delivers queued events.
  I64 WaitForJobOfType(int JobType, bool DoProcessEvents, int) override {
    Waits << JobType;
    WaitsWithEvents << DoProcessEvents;
    return AwaitedSeq;
  }
  SCRIPT_DEVICE_EVENT PopEvent() override {
    // An empty queue gives a value-initialised event instead of reading front() of an empty deque,
    // which would be undefined. The caller does not deliver that event, which is why the nested
    // read test can count exactly one delivery.
    if (Events.empty()) {
      return {};
    }
    const SCRIPT_DEVICE_EVENT Event = Events.front();
    Events.pop_front();
    return Event;
  }
  void DispatchEvent(const SCRIPT_DEVICE_EVENT& Event) override {
    // Recorded before the hook runs, so events delivered from inside the hook would be listed
    // after this one.
    Delivered << Event.JobSeq;
    if (OnDispatch) {
      OnDispatch();
    }
  }
  bool CheckTargetMemAccess() override { return MemAccess; }
  int GetAddressSize() const override { return AddressSize; }

  // The defaults describe a connected, halted and settled target, so waits on these states end at
  // once unless a test changes a flag.
  bool ThreadRunning = true;
  bool Connected = true;
  bool Halted = true;
  bool SessionStarted = true;
  bool ResetSettled = true;
  bool ConnectQueued = false;
  bool MemAccess = true;
  int AddressSize = 4;
  int AwaitedSeq = 1;
  QList<int> Waits;
  QList<bool> WaitsWithEvents;
  std::deque<SCRIPT_DEVICE_EVENT> Events;
  QList<I64> Delivered;
  std::function<void()> OnDispatch;  // what a listener does with a delivered event
};

class CLogCapture : public ILogConsole {
public:
  void PostLogText(const QString& sText, LOG_COLORS) override { Texts << sText; }
  QStringList Texts;
};

// An id is the index into ActionTable. Entries with an empty prototype are left out, so the form
// is built only for ids that have a command.
QList<int> AllCommandIds() {
  QList<int> Ids;
  for (int Id = 0; Id < ACTION_COUNT; Id++) {
    if (ActionTable[Id].Prototype[0] != 0) {
      Ids << Id;
    }
  }
  return Ids;
}

class ScriptBindingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    BIND_RegisterScriptBindings();
    SCRIPT_SetDevice(&Device);
    // Only id 12 has a name of its own. The generic names reveal a lookup that should not count:
    // Edit.Color(41, ...) is expected to pass an empty name, so "COLOR_X" there would fail the
    // row.
    SCRIPT_SetRoleNameProviders([](int Id) -> const char* { return Id == 12 ? "COLOR_LOGGING_INFO" : "COLOR_X"; },
                                [](int) -> const char* { return "FONT_X"; });
    LOG_SetConsole(&Log);
    pForm = std::make_unique<CCommandTestForm>(AllCommandIds());
    pForm->Link();
  }
  // The host and the log keep pointers to Device and Log, which die with the fixture, so both are
  // cleared here. The wait limits go back to their defaults because one test shortens them, and
  // the empty text drops the loaded script.
  void TearDown() override {
    pForm.reset();
    LOG_SetConsole(nullptr);
    SCRIPT_SetDevice(nullptr);
    SCRIPT_SetRoleNameProviders(nullptr, nullptr);
    SetWaitLimits(WAIT_LIMITS());
    SCRIPT_ParseText(QString());
  }

  // Runs "return <Call>;" in a script function; the slot of every command records its
  // arguments and leaves SlotResult.
  I64 Run(const QString& sCall, I64 SlotResult = 0) {
    // The handlers of all ids are replaced on each call, so a handler that a test set earlier does
    // not survive Run. Id and SlotResult are captured by value because the handlers outlive this
    // loop.
    for (int Id = 0; Id < ACTION_COUNT; Id++) {
      pForm->Handlers[Id] = [Id, SlotResult]() { ACTION_SetResult(Id, SlotResult); };
    }
    // Only the call lists and the waits start afresh here; Log.Texts and Device.Delivered keep
    // growing over several runs in one test.
    pForm->Calls.clear();
    pForm->ArgsSeen.clear();
    Device.Waits.clear();
    Device.WaitsWithEvents.clear();
    // The host requires OnProjectLoad when it loads a project, so the script carries an empty one.
    // The parameter x lets a case pass a variable instead of a literal; its value is 0.
    EXPECT_EQ(SCRIPT_ParseText("void OnProjectLoad (void) {}\nint f(int x) {\n  return " + sCall + ";\n}\n"), 0)
        << SCRIPT_GetLastErrorText().toStdString();
    const I64 Args[] = {0};
    I64 Result = 0;
    EXPECT_EQ(SCRIPT_CallFunction("f", 100, 1, Args, &Result), 0) << SCRIPT_GetLastErrorText().toStdString();
    return Result;
  }

  CFakeDevice Device;
  CLogCapture Log;
  std::unique_ptr<CCommandTestForm> pForm;
};

// One row: SlotResult is what the action leaves behind, Expected is what the script function
// returns. They differ where the binding converts the result, as in Target.ReadU8, where -1
// becomes 255.
struct BINDING_CASE {
  const char* sCall;
  const char* sCommand;  // the action performed, "" for none
  QStringList Args;
  I64 SlotResult;
  I64 Expected;
  // Job types in the order of the waits; an empty list means that the call must not wait.
  QList<int> Waits;
};

// The rows pin the conversions. Addresses are padded to 8 hex digits, so 0x1234567 becomes
// "0x01234567"; values are cut to the access width, so 0x12345 becomes "0x2345" for WriteU16;
// numbers without a name, such as reset mode 3, become an empty text. The result of
// Elf.GetBaseAddr keeps its 64 bits although f is declared int.
TEST_F(ScriptBindingsTest, CallsPerformTheRightActionWithTheRightArguments) {
  // A result of -1 does not always suppress the wait. File.Load then skips it, while
  // Trace.ClearPoint still waits. Target.ReadU32 returns -1 without waiting, but -2 makes it wait
  // for JT_READ_MEM.
  const BINDING_CASE Cases[] = {
      {"File.Load(\"a.bin\", 0x1234567)", "File.Load", {"a.bin", "0x01234567"}, 0, 0, {JT_END_DOWNLOAD}},
      {"File.Load(\"a.bin\", 0x1234567)", "File.Load", {"a.bin", "0x01234567"}, -1, -1, {}},
      {"File.ExportDisassembly(\"o.s\", \"main\", -1)", "File.ExportDisassembly", {"o.s", "main", "4294967295"}, 0, 0,
       {}},
      {"Debug.SetResetMode(3)", "Debug.SetResetMode", {""}, 7, 7, {}},
      {"Debug.SetConnectMode(2)", "Debug.SetConnectMode", {"CM_ATTACH_HALT"}, 0, 0, {}},
      {"Edit.Font(11, \"Mono\")", "Edit.Font", {"", "Mono"}, 0, 0, {}},
      {"Edit.Color(41, \"red\")", "Edit.Color", {"", "red"}, 0, 0, {}},
      {"Edit.Color(-1, \"red\")", "Edit.Color", {"", "red"}, 0, 0, {}},
      {"Edit.Color(12, \"red\")", "Edit.Color", {"COLOR_LOGGING_INFO", "red"}, 0, 0, {}},
      {"Break.SetOnSymbol(\"sym\", 0, 3, 5, 0xFFFFFFFF)", "Break.SetOnSymbol",
       {"sym", "AT_READ_ONLY", "", "0x5", "0xFFFFFFFF"}, 0, 0, {JT_SET_WPS}},
      {"Break.ClearOnData(0x20000000, 0, 1, 4, 0x55, 0xFFFFFFFF)", "Break.ClearOnData",
       {"0x20000000", "0x00000000", "AT_WRITE_ONLY", "AW_WORD", "0x55", "0xFFFFFFFF"}, 0, 0, {JT_CLEAR_WPS}},
      {"Break.SetEx(0x100, 0x102)", "Break.SetEx", {"0x00000100", "BP_TYPE_SOFT"}, 0, 0, {JT_SET_BP}},
      {"Project.DisableSessionSave(-1)", "Project.DisableSessionSave", {"0xFFFFFFFF"}, 0, 0, {}},
      {"Project.AddSvdFile(\"Grüße/STM32F4.svd\")", "Project.AddSvdFile", {"Grüße/STM32F4.svd"}, 0, 0, {}},
      {"Project.SetTraceFile(\"t.bin\", 1000000, 7)", "Project.SetTraceFile", {"t.bin", "1000000", "1"}, 0, 0, {}},
      {"Target.SetReg(\"PC\", 0x80)", "Target.SetReg", {"PC", "0x80"}, 0, 0,
       {JT_WRITE_REGS, JT_WRITE_MEM, JT_WRITE_SYS_REG}},
      {"Target.FillMemory(0x20000000, 16, 0x1AB)", "Target.FillMemory", {"0x20000000", "0x10", "0xAB"}, 0, 0,
       {JT_WRITE_MEM, JT_END_DOWNLOAD}},
      {"Target.ReadU8(0x100)", "Target.ReadU8", {"0x00000100", "false"}, -1, 255, {}},
      {"Target.ReadU16(0x100)", "Target.ReadU16", {"0x00000100", "false"}, -1, 65535, {}},
      {"Target.ReadU32(0x100)", "Target.ReadU32", {"0x00000100", "false"}, -1, -1, {}},
      {"Target.ReadU32(0x100)", "Target.ReadU32", {"0x00000100", "false"}, -2, -2, {JT_READ_MEM}},
      {"Target.WriteU16(0x100, 0x12345)", "Target.WriteU16", {"0x00000100", "0x2345"}, 0, 0,
       {JT_WRITE_MEM, JT_END_DOWNLOAD}},
      {"Elf.GetBaseAddr()", "Elf.GetBaseAddr", {}, 0x100000000LL, 0x100000000LL, {}},
      {"Debug.StepOver()", "Debug.StepOver", {}, 0, 0, {JT_STEP_OVER, JT_STEP_INST}},
      {"Trace.ClearPoint(\"main.c:5\")", "Trace.ClearPoint", {"main.c:5"}, -1, -1, {JT_CLEAR_TPS}},
      {"Project.SetZYM(0)", "Project.SetZYM", {"0"}, 0, 0, {JT_STOP_ZYM}},
      {"Project.SetSWO(0, \"1\", \"2\")", "Project.SetSWO", {"0", "1", "2"}, 0, 0, {}},
      {"Edit.SysVar(88, 1)", "", {}, 0, -1, {}},
      {"Edit.Preference(88, 1)", "", {}, 0, -1, {}},
      {"Edit.Preference(40, 1)", "Edit.Preference", {"PREF_DIALOG_SHOW_DNSA", "yes", "false", "true"}, -1, -1, {}},
      {"File.Open(5)", "", {}, 0, -1, {}},
      {"Find.Function(x)", "", {}, 0, -1, {}},
  };
  for (const BINDING_CASE& C : Cases) {
    const I64 Result = Run(C.sCall, C.SlotResult);
    EXPECT_EQ(Result, C.Expected) << C.sCall;
    // Refused calls give -1 although the slot would have left 0, so the value comes from the
    // binding and no action may be recorded.
    if (C.sCommand[0] == 0) {
      EXPECT_TRUE(pForm->Calls.isEmpty()) << C.sCall;
    } else {
      // Must be an ASSERT, since the next two lines index element 0. A failure here also ends the
      // test, so the later rows are not run.
      ASSERT_EQ(pForm->Calls.size(), 1) << C.sCall;
      EXPECT_EQ(ACTION_GetCommandName(pForm->Calls[0]), C.sCommand) << C.sCall;
      EXPECT_EQ(pForm->ArgsSeen[0], C.Args) << C.sCall;
    }
    EXPECT_EQ(Device.Waits, C.Waits) << C.sCall;
  }
}

// The number 12 is no address inside the script heap, so the binding refuses it as a text. The
// message names the command by its tag, "FindFunc", which differs from the script name
// "Find.Function".
TEST_F(ScriptBindingsTest, TextArgumentOutsideTheHeapLogsTheCommandTag) {
  Run("Find.Function(12)");
  ASSERT_FALSE(Log.Texts.isEmpty());
  EXPECT_TRUE(Log.Texts.last().contains("Invalid command argument in command \"FindFunc\": 0xC (12)"))
      << Log.Texts.last().toStdString();
  EXPECT_EQ(BIND_GetCommandTag(ACTION_FindIdByCommandName("Break.SetCmdOnAddr")), "BreakSetCommandOnAddr");
}

TEST_F(ScriptBindingsTest, EightByteAddressesAndConfigSwoBySource) {
  // With 8-byte addresses the text is padded to 16 digits, so 0x123456789 keeps its ninth digit.
  Device.AddressSize = 8;
  Run("Show.Memory(0x123456789)");
  EXPECT_EQ(pForm->ArgsSeen.value(0), QStringList{"0x0000000123456789"});
  SYSVAR* pSource = &SysVarTable[VAR_TRACE_SOURCE];
  // SysVarTable outlives the test, so the old value is saved and put back at the end. The checks
  // between are EXPECTs, which do not leave the function early.
  const U64 Saved = SYSVAR_GetValue(pSource);
  SYSVAR_SetValue(pSource, 0, false);
  Run("Project.ConfigSWO(\"1\", \"2\")");
  EXPECT_TRUE(Device.Waits.isEmpty());
  // The same call waits for the trace start with source 3, but not with source 0.
  SYSVAR_SetValue(pSource, 3, false);
  Run("Project.ConfigSWO(\"1\", \"2\")");
  EXPECT_EQ(Device.Waits, QList<int>{JT_START_SWO_TRACE});
  SYSVAR_SetValue(pSource, Saved, false);
}

TEST_F(ScriptBindingsTest, EditSysVarSetsTheVariableAndWaitsWithEvents) {
  SYSVAR* pVar = &SysVarTable[VAR_TRACE_PORT_DELAY_1];
  const U64 Saved = SYSVAR_GetValue(pVar);
  EXPECT_EQ(Run("Edit.SysVar(VAR_TRACE_PORT_DELAY_1, 3)"), 0);
  // The handler installed by Run only leaves a result, so the new value does not come from it. The
  // script passes the variable as a number, and the action receives its name and value text.
  EXPECT_EQ(SYSVAR_GetValue(pVar), 3u);
  EXPECT_EQ(pForm->ArgsSeen.value(0), (QStringList{"VAR_TRACE_PORT_DELAY_1", SYSVAR_GetValueText(pVar)}));
  EXPECT_EQ(Device.Waits, QList<int>{JT_SET_CONFIG_PARAM});
  EXPECT_EQ(Device.WaitsWithEvents, QList<bool>{true});
  SYSVAR_SetValue(pVar, Saved, false);
}

TEST_F(ScriptBindingsTest, MemoryAccessDeniedPerformsNothing) {
  Device.MemAccess = false;
  // Run leaves 0 in the slot, so the -1 shows that the refusal comes before the action.
  EXPECT_EQ(Run("Target.ReadU32(0x100)"), -1);
  EXPECT_EQ(Run("Target.WriteU8(0x100, 1)"), -1);
  EXPECT_EQ(Run("Target.SaveMemory(\"f.bin\", 0x100, 4)"), -1);
  EXPECT_TRUE(pForm->Calls.isEmpty());
  EXPECT_EQ(TargetReadUInt(0x100, 3, true), -1);
}

TEST_F(ScriptBindingsTest, BlockReadNeedsTheWholeCount) {
  // The id is the command's index in ActionTable and has to follow the table if entries move.
  const int ID_READ_MEMORY = 211;
  pForm->Handlers[ID_READ_MEMORY] = [&]() {
    // The result is the number of bytes read and must equal the requested count: 4 of 4 succeeds,
    // while 4 of 8 gives -1.
    ACTION_SetResult(ID_READ_MEMORY, 4);
    ACTION_SetResultData(ID_READ_MEMORY, QByteArray("\x01\x02\x03\x04", 4));
  };
  U8 aDest[4] = {};
  EXPECT_EQ(TargetReadMemory(0x20000000, 4, aDest, true), 4);
  EXPECT_EQ(aDest[3], 4);
  EXPECT_EQ(pForm->ArgsSeen.last(), (QStringList{"0x20000000", "0x4", "true"}));
  EXPECT_EQ(TargetReadMemory(0x20000000, 8, aDest, true), -1);
}

// The wait after a block read delivers device events; a listener that reads memory in
// its turn leaves its own bytes as the command's data. The first read keeps its bytes.
TEST_F(ScriptBindingsTest, BlockReadKeepsItsBytesWhenAnEventReadsInItsWait) {
  const int ID_READ_MEMORY = 211;
  pForm->Handlers[ID_READ_MEMORY] = [&]() {
    // The form records the arguments before it calls the handler, so the last entry belongs to the
    // read now being served.
    const bool IsFirst = pForm->ArgsSeen.last().value(0) == QLatin1String("0x20000000");
    ACTION_SetResult(ID_READ_MEMORY, 4);
    ACTION_SetResultData(ID_READ_MEMORY, IsFirst ? QByteArray("\x01\x02\x03\x04", 4) : QByteArray("\x0A\x0B\x0C\x0D", 4));
  };
  U8 aNested[4] = {};
  Device.OnDispatch = [&]() {
    Device.OnDispatch = nullptr;
    EXPECT_EQ(TargetReadMemory(0x20001000, 4, aNested, true), 4);
  };
  // The single event carries job number -1 and is delivered in the wait of the first read. The
  // nested read then finds the queue empty, hence one delivery in all.
  Device.Events.push_back(SCRIPT_DEVICE_EVENT{1, -1, 0, 0});
  U8 aDest[4] = {};
  EXPECT_EQ(TargetReadMemory(0x20000000, 4, aDest, true), 4);
  EXPECT_EQ(Device.Delivered.size(), 1);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(aDest), 4), QByteArray("\x01\x02\x03\x04", 4));
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(aNested), 4), QByteArray("\x0A\x0B\x0C\x0D", 4));
}

TEST_F(ScriptBindingsTest, SessionAndResetWaits) {
  // Limits in milliseconds. The timer checks below expect at least 50 for the unsettled reset and
  // at least 20 for the halt.
  SetWaitLimits({50, 50, 20});
  EXPECT_EQ(Run("Debug.Connect()"), 0);
  Device.ConnectQueued = true;
  // The slot still leaves 0; the queued connect job alone turns the result into -1.
  EXPECT_EQ(Run("Debug.Connect()"), -1);
  Device.ConnectQueued = false;
  Device.ThreadRunning = false;
  EXPECT_EQ(WaitForSessionStart(), -1);
  Device.ThreadRunning = true;

  EXPECT_EQ(Run("Debug.Reset()", -1), -1);
  // The action succeeds but the reset never settles, so the call uses up its whole limit before it
  // gives -1.
  Device.ResetSettled = false;
  QElapsedTimer Timer;
  Timer.start();
  EXPECT_EQ(Run("Debug.Reset()", 0), -1);
  EXPECT_GE(Timer.elapsed(), 50);

  Device.Halted = false;
  Timer.restart();
  EXPECT_FALSE(WaitForHalt());
  EXPECT_GE(Timer.elapsed(), 20);
  // Without a connection there is nothing to wait for: the wait reports success although Halted is
  // still false.
  Device.Connected = false;
  EXPECT_TRUE(WaitForHalt());
}

TEST_F(ScriptBindingsTest, JobWaitDeliversEventsUpToTheCompletion) {
  // The wait returns 7 and delivers events up to and including job 7. Event 8 stays queued for a
  // later wait.
  Device.AwaitedSeq = 7;
  for (int Seq : {5, 6, 7, 8}) {
    Device.Events.push_back({2, Seq, 0, 0});
  }
  EXPECT_EQ(WaitForJob(JT_HALT, false), 7);
  EXPECT_EQ(Device.Delivered, (QList<I64>{5, 6, 7}));
  EXPECT_EQ(Device.Events.size(), 1u);

  Device.Delivered.clear();
  Device.Events.clear();
  // Job number -1 never matches the awaited 7, so only the cap ends the delivery: 100 of the 150
  // events go out and 50 remain. Without a cap, a device that keeps producing events could hold
  // the wait forever.
  for (int i = 0; i < 150; i++) {
    Device.Events.push_back({3, -1, 0, 0});
  }
  WaitForJob(JT_HALT, false);
  EXPECT_EQ(Device.Delivered.size(), 100);
  EXPECT_EQ(Device.Events.size(), 50u);
}

}  // namespace
