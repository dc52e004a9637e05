// Instruction and source-level steps on the emulated target and on QEMU,
// ARM and RISC-V:
// step over a call through its hidden breakpoint, step into and out of a
// function, a loop back to the same line, recursion, a user breakpoint in the
// stepped-over function, a step on a running target.
#include <ostream>
#include <gtest/gtest.h>

#include <algorithm>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QRegularExpression>

#include "GdbFinishCases.h"
#include "TargetSession.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/LineRuns.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"

using namespace DeviceTest;

namespace {

class CStepRecorder : public CDeviceEventListener {
public:
  int NumDone = 0;
  int NumFailed = 0;
  int NumStepped = 0;
  int NumHalts = 0;
  std::vector<std::string> LogTexts;
  void OnDeviceStepInstDone(U64) override { ++NumDone; }
  void OnDeviceStepIntoDone(U64) override { ++NumDone; }
  void OnDeviceStepOverDone(U64) override { ++NumDone; }
  void OnDeviceStepOutDone(U64) override { ++NumDone; }
  void OnDeviceStepInstFailed(U64) override { ++NumFailed; }
  void OnDeviceStepIntoFailed(U64) override { ++NumFailed; }
  void OnDeviceStepOverFailed(U64) override { ++NumFailed; }
  void OnDeviceStepOutFailed(U64) override { ++NumFailed; }
  void OnDeviceStepped(U64) override { ++NumStepped; }
  void OnDeviceHaltDone(U64, HALT_REASONS) override { ++NumHalts; }
  void OnDeviceLogMsg(const char* s, MSG_FLAGS) override { LogTexts.emplace_back(s); }
  bool Logged(const std::string& s) const { return HasText(LogTexts, s); }
  void Clear() {
    NumDone = NumFailed = NumStepped = NumHalts = 0;
    LogTexts.clear();
  }
};

// The line of a "LINE:<name>" marker in basic.c.
U32 MarkerLine(const char* sName) {
  QFile File(TestSupport::DataDir() + QStringLiteral("/../programs/basic.c"));
  if (!File.open(QIODevice::ReadOnly)) return 0;
  const QStringList Lines = QString::fromUtf8(File.readAll()).split(QLatin1Char('\n'));
  const QString Marker = QStringLiteral("LINE:%1 ").arg(QString::fromLatin1(sName));
  for (qsizetype i = 0; i < Lines.size(); ++i) {
    if (Lines[i].contains(Marker)) return static_cast<U32>(i + 1);
  }
  return 0;
}

struct StepCase {
  CoreTarget Target;
  const char* Opt;
};
// Readable and the same in every build (ctest names the tests by it).
inline void PrintTo(const StepCase& c, std::ostream* pOs) {
  *pOs << "{" << ::testing::PrintToString(c.Target) << ", " << (c.Opt ? c.Opt : "-") << "}";
}

class DeviceSteps : public ::testing::TestWithParam<StepCase> {
protected:
  void SetUp() override {
    if (GetParam().Target.Qemu && !TestSupport::CQemuServer::IsAvailable(GetParam().Target.Core)) {
      GTEST_SKIP() << "QEMU is not installed";
    }
    ASSERT_TRUE(m_S.Open("basic", GetParam().Target, GetParam().Opt));
    ASSERT_TRUE(m_S.ConnectDownloadReset());
    m_File = ELFWRAP_GetAddrLastSrcLoc(CTargetSession::Sym("main")).File;
    ASSERT_NE(m_File, 0u);
  }
  void TearDown() override {
    if (HasFailure() && getenv("STEP_DEBUG")) {
      for (const auto& t : m_Steps.LogTexts) printf("LOG %s\n", t.c_str());
    }
    m_S.Close();
  }

  bool IsO0() const { return std::string(GetParam().Opt) == "O0"; }

  // Where the line's first statement starts (a breakpoint on the line).
  U64 LineAddr(const char* sMarker) {
    CSrcLoc Loc;
    Loc.File = m_File;
    Loc.Line = MarkerLine(sMarker);
    return ELFWRAP_GetSrcLocStmtAddr(Loc);
  }
  U32 Line() const { return ELFWRAP_GetAddrLastSrcLoc(m_S.pDevice->GetPC()).Line; }
  ELF_SYM_HANDLE Func() const { return ELFWRAP_GetFuncAtAddr(m_S.pDevice->GetPC(), true); }
  static ELF_SYM_HANDLE FuncOf(const char* sName) { return ELFWRAP_GetFuncAtAddr(CTargetSession::Sym(sName), true); }

  // Posts a step job and waits for its end (the step's event or a halt).
  bool Step(I32 Type) {
    m_Steps.Clear();
    I32 r = -1;
    switch (Type) {
      case JT_STEP_INTO: r = m_S.pDevice->StepIntoAsync(); break;
      case JT_STEP_OVER: r = m_S.pDevice->StepOverAsync(); break;
      case JT_STEP_OUT: r = m_S.pDevice->StepOutAsync(); break;
      default: r = m_S.pDevice->StepInstAsync(); break;
    }
    return r == 0 && PumpUntil([&] {
             return (m_Steps.NumDone + m_Steps.NumFailed + m_Steps.NumHalts > 0) &&
                    !m_S.pDevice->IsSrcStepInProgress();
           });
  }

  CTargetSession m_S;
  CStepRecorder m_Steps;
  U32 m_File = 0;
};

TEST_P(DeviceSteps, StepOverACallRunsToAHiddenBreakpoint) {
  ASSERT_TRUE(m_S.RunTo(LineAddr("main_add")));
  const U32 Start = Line();
  ASSERT_TRUE(Step(JT_STEP_OVER));
  EXPECT_EQ(m_Steps.NumDone, 1);
  EXPECT_EQ(m_Steps.NumHalts, 0);
  EXPECT_GE(m_Steps.NumStepped, 1);
  EXPECT_EQ(Func(), FuncOf("main"));
  if (IsO0()) {
    EXPECT_EQ(Line(), Start + 1);
  } else {
    EXPECT_NE(Line(), Start);
  }
  EXPECT_EQ(m_S.pDevice->BpListCount(), 0);  // the hidden breakpoint is gone
}

TEST_P(DeviceSteps, StepIntoEntersAndStepOutReturns) {
  ASSERT_TRUE(m_S.RunTo(LineAddr("main_add")));
  const U32 Start = Line();
  ASSERT_TRUE(Step(JT_STEP_INTO));
  EXPECT_EQ(m_Steps.NumDone, 1);
  if (!IsO0() && Func() == FuncOf("main")) {
    GTEST_SKIP() << "the call was folded away";
  }
  EXPECT_EQ(Func(), FuncOf("Add"));
  if (IsO0()) {
    // Past the prologue, on the body's first line.
    EXPECT_GT(m_S.pDevice->GetPC(), CTargetSession::Sym("Add"));
    EXPECT_EQ(Line(), MarkerLine("add"));
  }
  ASSERT_TRUE(Step(JT_STEP_OUT));
  EXPECT_EQ(m_Steps.NumDone, 1);
  EXPECT_EQ(Func(), FuncOf("main"));
  EXPECT_EQ(Line(), Start);
}

TEST_P(DeviceSteps, LoopBackToTheSameLineGoesOn) {
  const U64 Loop = LineAddr("main_loop");
  ASSERT_TRUE(m_S.RunTo(Loop));
  const U32 Start = Line();
  // Every step over in the endless loop comes back to its one line; at -O0
  // the loop is one circular sequence, and the step ends where it started.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(Step(JT_STEP_OVER));
    EXPECT_EQ(m_Steps.NumDone, 1);
    EXPECT_EQ(Func(), FuncOf("main"));
    EXPECT_TRUE(Line() == Start || Line() == Start - 1) << Line();
    if (IsO0()) {
      EXPECT_TRUE(m_Steps.Logged("Circular step sequence encountered"));
      EXPECT_EQ(m_S.pDevice->GetPC(), Loop);
    }
  }
}

TEST_P(DeviceSteps, UserBreakpointInsideTheSteppedOverFunctionStopsThere) {
  ASSERT_TRUE(m_S.RunTo(LineAddr("main_add")));
  // Add is called directly and, through Apply, by a pointer: a call at -O2 too.
  const U64 Target = LineAddr("add");
  ASSERT_NE(Target, ~0ull);
  ASSERT_EQ(m_S.pDevice->SetBreakpointAsync(Target, BP_STATE_ON, BP_TYPE_ANY), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_S.pDevice->BpListFind(Target) >= 0; }));
  for (int i = 0; i < 12 && m_S.pDevice->GetPC() != Target; ++i) {
    ASSERT_TRUE(Step(JT_STEP_OVER));
    EXPECT_EQ(m_Steps.NumDone + m_Steps.NumHalts, 1);
  }
  EXPECT_EQ(m_S.pDevice->GetPC(), Target);
  EXPECT_EQ(m_S.pDevice->BpListCount(), 1);  // only the user's breakpoint is left
  EXPECT_FALSE(m_S.pDevice->IsSrcStepInProgress());
}

TEST_P(DeviceSteps, RecursiveCallIsSteppedOverInItsOwnFrame) {
  if (!IsO0()) {
    GTEST_SKIP() << "the recursion is a loop at -O2";
  }
  const U64 Recurse = LineAddr("factorial_recurse");
  ASSERT_TRUE(m_S.RunTo(Recurse));
  const U64 SP = m_S.pDevice->GetSP();
  ASSERT_TRUE(Step(JT_STEP_OVER));
  EXPECT_EQ(m_Steps.NumDone, 1);
  EXPECT_EQ(Func(), FuncOf("Factorial"));
  // Still the outermost call: the deeper calls ran to their end.
  EXPECT_EQ(m_S.pDevice->GetSP(), SP);
  EXPECT_NE(Line(), MarkerLine("factorial_base"));
}

TEST_P(DeviceSteps, InlinedCallIsSteppedOver) {
  ASSERT_TRUE(m_S.RunTo(LineAddr("main_square") != ~0ull ? LineAddr("main_square") : CTargetSession::Sym("main")));
  const U32 Start = Line();
  ASSERT_TRUE(Step(JT_STEP_OVER));
  EXPECT_EQ(m_Steps.NumDone, 1);
  EXPECT_EQ(ELFWRAP_GetFuncAtAddr(m_S.pDevice->GetPC(), true), FuncOf("main"));
  EXPECT_NE(Line(), Start);
  EXPECT_NE(Line(), MarkerLine("square"));
}

TEST_P(DeviceSteps, StepInstructionAndARunningTarget) {
  const U64 PC = m_S.pDevice->GetPC();
  ASSERT_TRUE(Step(JT_STEP_INST));
  EXPECT_EQ(m_Steps.NumDone, 1);
  EXPECT_NE(m_S.pDevice->GetPC(), PC);

  m_S.Rec.Clear();
  ASSERT_EQ(m_S.pDevice->ContinueAsync(GO_USER), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_S.Rec.Count("ResumeDone") > 0; }));
  m_Steps.Clear();
  ASSERT_EQ(m_S.pDevice->StepOverAsync(), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_Steps.Logged("cannot step. target not halted"); }));
  EXPECT_EQ(m_Steps.NumDone, 0);
  EXPECT_FALSE(m_S.pDevice->IsHaltedPublished());
  EXPECT_FALSE(m_S.pDevice->IsSrcStepInProgress());
}

TEST(DeviceStepsNotConnected, AStepOrRunToIsRefusedWithTheReason) {
  CDevice* pDevice = CDevice::GetInstance();
  ASSERT_FALSE(pDevice->IsConnected());
  CStepRecorder Steps;
  ASSERT_EQ(pDevice->StepIntoAsync(), 0);
  ASSERT_EQ(pDevice->RunToAsync(0x100), 0);
  ASSERT_TRUE(PumpUntil([&] { return Steps.NumFailed > 0; }));
  PumpFor(20);
  EXPECT_TRUE(Steps.Logged("cannot step. target not connected"));
  EXPECT_FALSE(pDevice->IsSrcStepInProgress());
  EXPECT_EQ(pDevice->BpListCount(), 0);
}

const StepCase kCases[] = {
    {kArmTarget, "O0"},
    {kArmTarget, "O2"},
    {kRiscvTarget, "O0"},
    {kRiscvTarget, "O2"},
    {kArmQemuTarget, "O0"},
    {kArmQemuTarget, "O2"},
    {kRiscvQemuTarget, "O0"},
    {kRiscvQemuTarget, "O2"},
};

INSTANTIATE_TEST_SUITE_P(Targets, DeviceSteps, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StepCase>& Info) {
                           return std::string(Info.param.Target.Core) + "_" + Info.param.Opt +
                                  (Info.param.Target.Qemu ? "_Qemu" : "");
                         });

// Steps over the stepper program's loop, the events taken as fast as the GUI thread
// could take them: every step's end is told, also the end of a step over a call that
// comes from the halt at its hidden breakpoint, while the device thread is still
// finishing that halt.
TEST(DeviceStepsInARow, EveryStepOverIsToldItsEnd) {
  CTargetSession S;
  ASSERT_TRUE(S.Open("stepper", kArmTarget, "O0"));
  ASSERT_TRUE(S.ConnectDownloadReset());
  ASSERT_TRUE(S.RunTo(CTargetSession::Sym("main")));
  CStepRecorder Steps;
  constexpr int kSteps = 300;
  for (int i = 0; i < kSteps; ++i) {
    const int Done = Steps.NumDone;
    ASSERT_EQ(S.pDevice->StepOverAsync(), 0) << "step " << i;
    QElapsedTimer t;
    t.start();
    while (Steps.NumDone == Done && t.elapsed() < 3000) {
      if (DEVEVT_Drain(1000) == 0) QThread::yieldCurrentThread();
    }
    ASSERT_EQ(Steps.NumDone, Done + 1) << "step " << i << " was not told its end within 3 s";
    ASSERT_TRUE(PumpUntil([&] { return !S.pDevice->IsSrcStepInProgress(); }));
  }
  EXPECT_EQ(Steps.NumFailed, 0);
  S.Close();
}

}  // namespace

// ---------------------------------------------------------------------------
// Repeated step over against gdb's "next" on QEMU (recorded fixture).

struct GdbCase {
  std::string Func, Program, Core, Opt;
  bool IsStepInto = false;  // gdb's "step", else its "next"
  U64 StartPC = 0;
  std::vector<U32> Lines;  // lines reached inside the function, in order
  std::vector<U64> PCs;    // and the addresses of those stops
};

std::vector<GdbCase> ReadGdbSteps() {
  std::vector<GdbCase> Cases;
  QFile File(TestSupport::DataDir() + QStringLiteral("/target/gdb_steps.txt"));
  if (!File.open(QIODevice::ReadOnly | QIODevice::Text)) return Cases;
  const QRegularExpression Stop(QStringLiteral("^(start|next|step) pc=0x([0-9a-f]+) line=(\\d+) func=(\\S+)"));
  bool IsInFunc = false;
  for (const QString& Text : QString::fromUtf8(File.readAll()).split(QLatin1Char('\n'))) {
    const QStringList w = Text.split(QLatin1Char(' '));
    if (w.size() >= 5 && w[0] == QStringLiteral("case")) {
      Cases.push_back(GdbCase{w[1].toStdString(), w[2].toStdString(), w[3].toStdString(), w[4].toStdString(),
                              w.size() >= 8 && w[7] == QStringLiteral("step"), 0, {}, {}});
      IsInFunc = true;
      continue;
    }
    const QRegularExpressionMatch m = Stop.match(Text);
    if (!m.hasMatch() || Cases.empty() || !IsInFunc) continue;
    if (m.captured(4).toStdString() != Cases.back().Func && !Cases.back().IsStepInto) {
      IsInFunc = false;  // the function was left: gdb goes on to the caller's next line
      continue;
    }
    if (m.captured(1) == QStringLiteral("start")) {
      Cases.back().StartPC = m.captured(2).toULongLong(nullptr, 16);
    } else {
      Cases.back().Lines.push_back(m.captured(3).toUInt());
      Cases.back().PCs.push_back(m.captured(2).toULongLong(nullptr, 16));
    }
  }
  return Cases;
}

// Steps from each case's start as gdb stepped and compares every stop.
void StepAsGdbDid(const GdbCase& c) {
  CTargetSession S;
  const CoreTarget& t = c.Core == "rv32" ? kRiscvTarget : kArmTarget;
  CStepRecorder Steps;
  ASSERT_TRUE(S.Open(c.Program.c_str(), t, c.Opt.c_str()));
  ASSERT_TRUE(S.ConnectDownloadReset());
  ASSERT_TRUE(S.RunTo(c.StartPC));
  std::vector<U32> Lines;
  std::vector<U64> PCs;
  for (size_t i = 0; i < c.Lines.size(); ++i) {
    Steps.Clear();
    ASSERT_EQ(c.IsStepInto ? S.pDevice->StepIntoAsync() : S.pDevice->StepOverAsync(), 0);
    ASSERT_TRUE(PumpUntil([&] {
      return Steps.NumDone + Steps.NumHalts > 0 && !S.pDevice->IsSrcStepInProgress();
    })) << "step " << i << " from " << (PCs.empty() ? c.StartPC : PCs.back()) << " at " << S.pDevice->GetPC()
        << [&] {
             std::string t;
             for (const auto& l : Steps.LogTexts) t += "\n" + l;
             return t;
           }();
    const U64 PC = S.pDevice->GetPC();
    PCs.push_back(PC);
    // The line the stop reports: its statement, or the call at an inlined call's entry.
    Lines.push_back(S.pDevice->GetPCLine());
  }
  // Both stop at the same statement starts and show the same lines.
  EXPECT_EQ(PCs, c.PCs);
  EXPECT_EQ(Lines, c.Lines);
  S.Close();
}

TEST(DeviceStepsAgainstGdb, StepOverReachesTheLinesOfGdbsNext) {
  std::vector<GdbCase> Cases = ReadGdbSteps();
  Cases.erase(std::remove_if(Cases.begin(), Cases.end(), [](const GdbCase& c) { return c.IsStepInto; }), Cases.end());
  ASSERT_EQ(Cases.size(), 9u);
  for (const GdbCase& c : Cases) {
    SCOPED_TRACE(c.Program + " " + c.Func + " " + c.Core + " " + c.Opt);
    StepAsGdbDid(c);
  }
}

// A step into a called function ends past its prologue, on the first line of
// its body, as gdb's "step" does (and a step out of it at the next line start
// of the caller or in the next function called).
TEST(DeviceStepsAgainstGdb, StepIntoReachesTheLinesOfGdbsStep) {
  std::vector<GdbCase> Cases = ReadGdbSteps();
  Cases.erase(std::remove_if(Cases.begin(), Cases.end(), [](const GdbCase& c) { return !c.IsStepInto; }), Cases.end());
  ASSERT_EQ(Cases.size(), 6u);
  for (const GdbCase& c : Cases) {
    SCOPED_TRACE(c.Program + " " + c.Func + " " + c.Core + " " + c.Opt + " step");
    StepAsGdbDid(c);
  }
}

// ---------------------------------------------------------------------------
// The line of a halt where no line record starts: the return address of a
// call, in the middle of the caller's line, shows that line as gdb's
// "finish" does (recorded fixture).

TEST(DeviceStopLine, AHaltInTheMiddleOfALineShowsItsLine) {
  const std::vector<GDB_FINISH_CASE> Cases = ReadGdbFinishCases();
  ASSERT_EQ(Cases.size(), 6u);
  for (const GDB_FINISH_CASE& c : Cases) {
    SCOPED_TRACE(c.Label());
    CTargetSession S;
    const QByteArray Program = c.Program.toUtf8(), Opt = c.Opt.toUtf8();
    ASSERT_TRUE(S.Open(Program.constData(), c.Core == QLatin1String("rv32") ? kRiscvTarget : kArmTarget, Opt.constData(),
                       c.Dwarf));
    ASSERT_TRUE(S.ConnectDownloadReset());
    ASSERT_TRUE(S.RunTo(c.FinishPC));
    EXPECT_EQ(S.pDevice->GetPCLine(), c.FinishLine);
    S.Close();
  }
}
