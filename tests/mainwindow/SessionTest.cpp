// The debug session of the main window on the demo program, driven the way a user
// drives it: a project opened by File.Open, Debug.Start to the halt at main on the
// emulated target and on QEMU with its status texts and the project's hooks in order,
// F10 through the demo where gdb-multiarch's "next" goes with the after-halt work 100 ms
// after each step, Debug.Continue, Debug.Stop; a caller's frame chosen in the Call Stack;
// program files that are missing or rebuilt.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextStream>
#include <QToolButton>
#include <QTreeView>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "../gui/GuiTestUtil.h"
#include "SessionFixture.h"
#include "base/SettingsStore.h"
#include "commands/ActionRegistry.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SourceFiles.h"
#include "debuginfo/SymbolDatabase.h"
#include "dialogs/connection/HostInterfaceDialog.h"
#include "dialogs/connection/TriloSettingsDialog.h"
#include "expr/ExprEval.h"
#include "expr/CallStack.h"
#include "expr/Symbol.h"
#include "gui/ProjectWizard.h"
#include "gui/StatusBar.h"
#include "support/QemuServer.h"
#include "target/ProbeLock.h"
#include "target/DeviceJobs.h"
#include "views/symbols/CallStackWindow.h"
#include "views/symbols/LocalsWindow.h"

using namespace MainWindowTesting;

namespace {

// What had happened when this listener heard of the last step's end: the listeners before
// it (the main window among them) have heard of it already, so the after-halt work they
// start counts its delay from an earlier moment than this listener's.
class CSteppedClock : public CDeviceEventListener {
public:
  explicit CSteppedClock(std::function<qsizetype()> CountHooks) : m_CountHooks(std::move(CountHooks)) {}
  void OnDeviceStepped(U64) override { HooksAtStep = m_CountHooks(); }
  qsizetype HooksAtStep = -1;

private:
  std::function<qsizetype()> m_CountHooks;
};

class SessionOnTargetTest : public SessionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SessionOnTargetTest, DebugStartConnectsResetsDownloadsAndHaltsAtMainWithItsHooksInOrder) {
  const bool IsQemu = GetParam();
  if (IsQemu && !TestSupport::CQemuServer::IsAvailable("cm3")) {
    GTEST_SKIP() << "no qemu-system-arm";
  }
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_NE(ELF_GetProgramFile(), nullptr) << ConsoleText().toStdString();
  ASSERT_TRUE(SelectTarget(IsQemu));
  QStringList aStatus;
  QObject Receiver;
  QObject::connect(CStatusBar::GetInstance(), &CStatusBar::StatusMessageChanged, &Receiver,
                   [&](const QString& sText) { aStatus << sText; });
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  // The status texts of the start, in their order (others may come between).
  const QStringList aRoad = {"Connecting...", "Resetting Device...", "Writing Memory...", "Download Complete.",
                             "CPU halted"};
  qsizetype Next = 0;
  for (const QString& sText : aStatus) {
    if (Next < aRoad.size() && sText.startsWith(aRoad[Next])) ++Next;
  }
  EXPECT_EQ(Next, aRoad.size()) << aStatus.join(QStringLiteral(" | ")).toStdString();

  const QList<GDB_STOP> aGdb = ReadGdbStops();
  ASSERT_FALSE(aGdb.isEmpty());
  CDevice* pDevice = CDevice::GetInstance();
  EXPECT_EQ(pDevice->GetPC(), aGdb.first().PC);  // where gdb's "break *main" stops
  EXPECT_EQ(pDevice->GetPC(), EXPR_Evaluate(QStringLiteral("main")).GetAddress());
  EXPECT_EQ(HooksRun(), kStartHooks);
  const QString sConsole = ConsoleText();
  EXPECT_LT(sConsole.indexOf(QStringLiteral("Connected to target device")),
            sConsole.indexOf(QStringLiteral("Download Complete.")));
  EXPECT_TRUE(PumpUntil([] { return CStatusBar::GetInstance()->GetStatusLabel()->text().startsWith("CPU halted"); }));
  EXPECT_TRUE(CStatusBar::GetInstance()->GetConnectionLabel()->text().startsWith(QStringLiteral("Connected")));
}


TEST_P(SessionOnTargetTest, StepOverGoesWhereGdbsNextGoesThenRunsAndStops) {
  const bool IsQemu = GetParam();
  if (IsQemu && !TestSupport::CQemuServer::IsAvailable("cm3")) {
    GTEST_SKIP() << "no qemu-system-arm";
  }
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(IsQemu));
  ASSERT_TRUE(StartSession());
  CDevice* pDevice = CDevice::GetInstance();
  const QList<GDB_STOP> aGdb = ReadGdbStops();
  ASSERT_GT(aGdb.size(), 1);
  const QString sAfterHalt = QStringLiteral("hook AfterTargetHalt");
  CSteppedClock Clock([&] { return ConsoleText().count(sAfterHalt); });
  for (int i = 1; i < aGdb.size(); ++i) {
    const U64 Before = pDevice->GetPC();
    ASSERT_TRUE(PumpUntil([&] { return m_pMain->Form().actionDebugStepOver->isEnabled(); })) << "step " << i;
    const qsizetype NumAfterHalt = ConsoleText().count(sAfterHalt);
    QElapsedTimer SincePress;
    SincePress.start();
    m_pMain->Form().actionDebugStepOver->trigger();  // F10, the menu item and the toolbar button
    ASSERT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished() && !pDevice->IsSrcStepInProgress() &&
                                       pDevice->GetPCStatus() == 0 && pDevice->GetPC() != Before; }))
        << "step " << i;
    EXPECT_EQ(LineOf(pDevice->GetPC()), aGdb[i].Line) << "step " << i;
    EXPECT_EQ(pDevice->GetPC(), aGdb[i].PC) << "step " << i;
    // The after-halt work (the AfterTargetHalt hook) follows the step 100 ms later, once: it
    // has not run when the step's end is heard, and runs no sooner than 100 ms after the
    // press (a timer may fire up to 5 % early).
    ASSERT_TRUE(PumpUntil([&] { return ConsoleText().count(sAfterHalt) > NumAfterHalt; })) << "step " << i;
    EXPECT_GE(SincePress.elapsed(), 95) << "step " << i;
    EXPECT_EQ(Clock.HooksAtStep, NumAfterHalt) << "step " << i;
    EXPECT_EQ(ConsoleText().count(sAfterHalt), NumAfterHalt + 1) << "step " << i;
  }

  ASSERT_TRUE(PumpUntil([&] { return m_pMain->Form().actionDebugContinue->isEnabled(); }));
  ACTION_Perform(ID_DEBUG_CONTINUE);
  ASSERT_TRUE(PumpUntil([&] { return !pDevice->IsHaltedPublished(); })) << ACTION_GetErrorText(ID_DEBUG_CONTINUE).toStdString();
  EXPECT_TRUE(PumpUntil([this] { return !m_pMain->Form().actionDebugStepOver->isEnabled(); }));
  EXPECT_TRUE(PumpUntil([] { return CStatusBar::GetInstance()->GetStatusLabel()->text().startsWith("CPU running"); }));
  // A script may still ask for a step while the menu entry is disabled: refused with
  // message 28 and its report suppressed: no error line, and the target runs on.
  EXPECT_FALSE(TypeInConsole(QStringLiteral("Debug.StepOver"), 500).contains(QStringLiteral("): ")));
  EXPECT_EQ(ACTION_GetResult(ACTION_FindIdByCommandName(QStringLiteral("Debug.StepOver"))), -1);
  EXPECT_FALSE(pDevice->IsHaltedPublished());

  ACTION_Perform(ID_DEBUG_STOP);
  ASSERT_TRUE(PumpUntil([&] { return !pDevice->IsConnected(); }));
  EXPECT_TRUE(PumpUntil([] { return CStatusBar::GetInstance()->GetConnectionLabel()->text().startsWith("Disconnected"); }));
  EXPECT_EQ(m_pMain->GetAfterDisconnectAction(), 0);
  EXPECT_TRUE(m_pMain->isVisible());
  // Debug.Stop from a script while not connected passes the command flag and answers.
  const QString sStop = TypeInConsole(QStringLiteral("Debug.Stop"));
  EXPECT_TRUE(sStop.endsWith(QStringLiteral("Debug.Stop(): Not connected."))) << sStop.toStdString();
  EXPECT_EQ(ACTION_GetResult(ID_DEBUG_STOP), -1);
}

INSTANTIATE_TEST_SUITE_P(Targets, SessionOnTargetTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                           return Info.param ? std::string("Qemu") : std::string("Emulated");
                         });

// A download that the target refuses (the program's sections moved to where the
// LM3S6965 has no memory) is no "Download Complete.": it logs its failure and reason.
TEST_F(SessionTest, AFailedDownloadSaysSoAndLogsItsReason) {
  const QString sBad = m_Dir.filePath(QStringLiteral("moved.elf"));
  QProcess Objcopy;
  Objcopy.start(QStringLiteral("arm-none-eabi-objcopy"),
                {QStringLiteral("--change-section-lma"), QStringLiteral(".vectors+0x70000000"),
                 QStringLiteral("--change-section-lma"), QStringLiteral(".text+0x70000000"), DemoProgram(), sBad});
  ASSERT_TRUE(Objcopy.waitForFinished(30000) && Objcopy.exitCode() == 0) << Objcopy.readAllStandardError().toStdString();
  ASSERT_TRUE(OpenProject(WriteProject(sBad)));
  ASSERT_TRUE(SelectTarget(false));
  QString sBox;
  AnswerNextBox(QDialogButtonBox::Ok, &sBox);  // the failure dialog that the verification setting adds
  ACTION_Perform(ID_DEBUG_START);
  EXPECT_TRUE(PumpUntil([this] { return ConsoleText().contains(QStringLiteral("Download failed: ")); }, 30000))
      << ConsoleText().toStdString();
  EXPECT_FALSE(ConsoleText().contains(QStringLiteral("Download Complete.")));
}

// A script's Target.SetReg returns once its register write is done, also when the device
// thread had already taken the write off its queue when the script began to wait for it (a
// slow probe: on QEMU a round trip; here another thread holds the probe). The project's
// AfterTargetDownload sets the PC so and then the session starts: its first halt was
// reported at the old PC (QEMU's reset PC 0, no source: the Disassembly window opened).
TEST_F(SessionTest, ScriptSetRegReturnsOnceTheWriteTheDeviceHasBegunIsDone) {
  const QString sProject = WriteProject(DemoProgram());
  {
    QFile File(sProject);
    ASSERT_TRUE(File.open(QIODevice::Append));
    File.write("void SetPC (unsigned int PC) {\n  Target.SetReg (\"PC\", PC);\n}\n");
  }
  ASSERT_TRUE(OpenProject(sProject));
  ASSERT_TRUE(SelectTarget(false));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  Settle();
  CDevice* pDevice = CDevice::GetInstance();
  const U64 Targets[] = {EXPR_Evaluate(QStringLiteral("Stats_Init")).GetAddress() & ~1ull,
                         EXPR_Evaluate(QStringLiteral("Motor_Init")).GetAddress() & ~1ull};
  ASSERT_NE(pDevice->GetPC(), Targets[0]);
  QAction* pSetReg = Action("actionTargetSetReg");
  ASSERT_NE(pSetReg, nullptr);
  // Tries until the write is seen off the queue while the probe is held (the device
  // thread may instead wait for the probe in its periodic halt poll, before taking it).
  bool IsCaughtRunning = false;
  for (int Try = 0; Try < 3 && !IsCaughtRunning; ++Try) {
    const U64 NewPC = Targets[Try % 2];
    std::atomic<bool> IsHeld{false}, IsReleased{false};
    std::thread Holder([&] {
      CProbeLock Probe;
      IsHeld.store(true);
      QElapsedTimer Clock;
      Clock.start();
      while (!IsReleased.load() && !Clock.hasExpired(5000)) QThread::msleep(1);
      QThread::msleep(300);  // the write waits for the probe a little longer
    });
    while (!IsHeld.load()) QThread::msleep(1);
    // After the main window's slot has posted the write, before the script waits for it.
    const QMetaObject::Connection Posted = QObject::connect(pSetReg, &QAction::triggered, [&] {
      QElapsedTimer Clock;
      Clock.start();
      while (pDevice->FindQueuedJob(JT_WRITE_REGS, nullptr) >= 0 && !Clock.hasExpired(2000)) QThread::msleep(1);
      IsCaughtRunning = pDevice->FindQueuedJob(JT_WRITE_REGS, nullptr) < 0;
      IsReleased.store(true);
    });
    Type(QStringLiteral("Script.Exec (\"SetPC\", \"0x%1\");").arg(NewPC, 0, 16));
    const U64 PCOnReturn = pDevice->GetPC();
    QObject::disconnect(Posted);
    Holder.join();
    if (IsCaughtRunning) {
      EXPECT_EQ(PCOnReturn, NewPC) << "the script went on before its write was done";
    }
    Settle();
    EXPECT_EQ(pDevice->GetPC(), NewPC) << ConsoleText().toStdString();
  }
  EXPECT_TRUE(IsCaughtRunning) << "the write was never seen running while the probe was held";
}

// The step jobs posted to the device.
class CStepJobsPosted : public CDeviceEventListener {
public:
  void OnDeviceJobPosted(U32 Type) override { Count += DEVICE_IsStepJob(static_cast<I32>(Type)) ? 1 : 0; }
  int Count = 0;
};

// Holds the probe from another thread before the next key press, so that the source step
// the press starts stays under way (its job waits for the probe) while the test presses
// more keys; released when the object goes. Taken first, the probe catches every step, on a
// loaded machine too, where a step could end before a thread watching for it took the probe.
class CHeldStep {
public:
  CHeldStep() {
    std::atomic<bool> IsLocked{false};
    m_Thread = std::thread([this, &IsLocked] {
      CDevice* pDevice = CDevice::GetInstance();
      QElapsedTimer Clock;
      Clock.start();
      CProbeLock Probe;
      IsLocked.store(true);
      while (!pDevice->IsSrcStepInProgress() && !m_IsReleased.load() && !Clock.hasExpired(5000)) QThread::msleep(1);
      m_IsHeld.store(pDevice->IsSrcStepInProgress());
      m_IsTried.store(true);
      while (m_IsHeld.load() && !m_IsReleased.load() && !Clock.hasExpired(15000)) QThread::msleep(1);
    });
    while (!IsLocked.load()) QThread::msleep(1);
  }
  ~CHeldStep() {
    m_IsReleased.store(true);
    m_Thread.join();
  }
  bool WaitHeld() {
    PumpUntil([this] { return m_IsTried.load(); }, 6000);
    return m_IsHeld.load();
  }

private:
  std::atomic<bool> m_IsHeld{false}, m_IsTried{false}, m_IsReleased{false};
  std::thread m_Thread;
};

QWidget* KeyTarget() {
  QWidget* p = QApplication::focusWidget();
  return p ? p : CMainWindow::GetInstance();
}

// F10 pressed again while the step it started still runs (held up on the probe; its menu
// entry may be disabled meanwhile) is kept, and each press is carried out as one step in
// order once the step before it ends: the presses end where as many of gdb's "next" end.
// The console's Debug.StepOver meanwhile keeps its refusal. Stop drops the presses kept.
TEST_F(SessionTest, StepKeysPressedWhileAStepRunsAreEachCarriedOutInOrder) {
  ASSERT_TRUE(StartDemoForStepKeys());
  CDevice* pDevice = CDevice::GetInstance();
  const QList<GDB_STOP> aGdb = ReadGdbStops();
  ASSERT_GT(aGdb.size(), 9);
  ASSERT_EQ(pDevice->GetPC(), aGdb[0].PC);
  CStepJobsPosted Posted;
  // F10 until a step is caught under way (a step that ends before the probe is taken is
  // one press more).
  const auto PressUntilHeld = [&](int& NumPresses) {
    std::unique_ptr<CHeldStep> pHeld;
    for (int Try = 0; Try < 4 && !(pHeld && pHeld->WaitHeld()); ++Try) {
      pHeld.reset();
      Settle();
      pHeld = std::make_unique<CHeldStep>();
      QTest::keyClick(KeyTarget(), Qt::Key_F10);
      ++NumPresses;
    }
    return pHeld;
  };
  int NumPresses = 0;
  {
    auto pHeld = PressUntilHeld(NumPresses);
    ASSERT_TRUE(pHeld->WaitHeld()) << "no step was caught under way";
    const int NumBefore = NumPresses;  // each press before this one made a step
    for (int i = 0; i < 4; ++i) {
      PumpUntil([] { return false; }, 20);
      QTest::keyPress(KeyTarget(), Qt::Key_F10);
      ++NumPresses;
    }
    QTest::keyRelease(KeyTarget(), Qt::Key_F10);
    m_pMain->GetConsoleWindow()->ExecuteCommand(QStringLiteral("Debug.StepOver"));
    PumpUntil([] { return false; }, 100);  // the device's notices of posted jobs
    EXPECT_EQ(Posted.Count, NumBefore) << "presses or the console's step went to the device while a step ran";
    EXPECT_TRUE(pDevice->IsSrcStepInProgress());
  }
  ASSERT_TRUE(PumpUntil([&] {
    return Posted.Count >= NumPresses && pDevice->IsHaltedPublished() && !pDevice->IsSrcStepInProgress() &&
           pDevice->FindQueuedJob(JT_ANY, nullptr) < 0 && pDevice->GetPC() == aGdb[NumPresses].PC;
  })) << Posted.Count << " steps of " << NumPresses << " presses, PC 0x" << std::hex << pDevice->GetPC();
  Settle();
  EXPECT_EQ(Posted.Count, NumPresses);
  EXPECT_EQ(pDevice->GetPC(), aGdb[NumPresses].PC);
  EXPECT_FALSE(ConsoleText().contains(QStringLiteral("Command disabled")));

  // Stop while presses are kept: none of them reaches the device.
  int NumOther = 0;
  Posted.Count = 0;
  {
    auto pHeld = PressUntilHeld(NumOther);
    ASSERT_TRUE(pHeld->WaitHeld()) << "no step was caught under way";
    QTest::keyClick(KeyTarget(), Qt::Key_F10);
    QTest::keyClick(KeyTarget(), Qt::Key_F10);
    ACTION_Perform(ID_DEBUG_STOP);
  }
  ASSERT_TRUE(PumpUntil([&] { return !pDevice->IsConnected(); }));
  PumpUntil([] { return false; }, 200);
  EXPECT_EQ(Posted.Count, NumOther);
}

// Holds the device's events back from the windows once armed, from the next step posted on
// (the event worker's ticks are swallowed): the device carries the step out, and the
// windows hear of its end only once the hold is released.
class CEventsHeldFromNextStep : public QObject, public CDeviceEventListener {
public:
  explicit CEventsHeldFromNextStep(CDeviceEventWorker* pWorker) : m_pWorker(pWorker) {}
  ~CEventsHeldFromNextStep() override { Release(); }
  void Arm() { m_IsArmed = true; }
  void OnDeviceAboutToStep() override {
    if (m_IsArmed && !m_IsHeld) {
      m_IsArmed = false;
      m_IsHeld = true;
      m_pWorker->installEventFilter(this);
    }
  }
  bool eventFilter(QObject*, QEvent* pEvent) override { return pEvent->type() == QEvent::Timer; }
  void Release() {
    if (m_IsHeld) {
      m_pWorker->removeEventFilter(this);
      m_pWorker->start(1);
    }
    m_IsArmed = false;
    m_IsHeld = false;
  }
  bool IsHeld() const { return m_IsHeld; }

private:
  CDeviceEventWorker* m_pWorker;
  bool m_IsArmed = false;
  bool m_IsHeld = false;
};

// F10, F11 and Shift+F11 pressed while the first step runs: the step into Stats_Init that
// the end of the first one starts is carried out before the windows hear of its end, and
// the Step Out waits for that end (until then the registers and the stack cached are those
// of main, whose return address main never reaches), then halts back in main after the
// call, at the start of line 42, where gdb's "finish" out of Stats_Init stops.
TEST_F(SessionTest, AStepOutPressedWhileAStepRunsWaitsForItsEndAndHaltsInTheCaller) {
  ASSERT_TRUE(StartDemoForStepKeys());
  CDevice* pDevice = CDevice::GetInstance();
  const QList<GDB_STOP> aGdb = ReadGdbStops();
  ASSERT_GT(aGdb.size(), 4);
  const auto IsIdle = [&] {
    return pDevice->IsHaltedPublished() && !pDevice->IsSrcStepInProgress() && pDevice->FindQueuedJob(JT_ANY, nullptr) < 0;
  };
  for (int i = 1; i <= 2; ++i) {
    QTest::keyClick(KeyTarget(), Qt::Key_F10);
    ASSERT_TRUE(PumpUntil([&] { return IsIdle() && pDevice->GetPC() == aGdb[i].PC; })) << "F10 " << i;
    Settle();
  }
  const U64 MainSP = pDevice->GetSP();
  const U64 NumPosted = pDevice->GetNumStepJobsPosted();
  CEventsHeldFromNextStep Events(m_pEvents.get());
  {
    CHeldStep Held;
    QTest::keyClick(KeyTarget(), Qt::Key_F10);
    ASSERT_TRUE(Held.WaitHeld()) << "the step over line 40 was not caught under way";
    QTest::keyClick(KeyTarget(), Qt::Key_F11);
    QTest::keyClick(KeyTarget(), Qt::Key_F11, Qt::ShiftModifier);
    Events.Arm();
  }
  ASSERT_TRUE(PumpUntil([&] { return Events.IsHeld(); })) << "the kept F11 was not taken";
  ASSERT_TRUE(PumpUntil([&] { return IsIdle() && pDevice->GetNumStepJobsPosted() == NumPosted + 2; }));
  PumpUntil([] { return false; }, 200);  // longer than any timer of the first step's end
  EXPECT_EQ(pDevice->GetNumStepJobsPosted(), NumPosted + 2) << "the Step Out went before the step's end was heard";
  Events.Release();
  ASSERT_TRUE(PumpUntil([&] { return IsIdle() && pDevice->GetNumStepJobsPosted() == NumPosted + 3; }, 10000))
      << "PC 0x" << std::hex << pDevice->GetPC();
  Settle();
  EXPECT_EQ(pDevice->GetPC(), aGdb[4].PC);
  EXPECT_EQ(pDevice->GetSP(), MainSP);
  EXPECT_FALSE(ConsoleText().contains(QStringLiteral("Command disabled")));
}

// The after-halt work of a halt or a step (the AfterTargetHalt hook) waits a moment and
// belongs to its connection: a Stop within that moment leaves none of it to run at the
// next start's first halt, at the reset handler before the run to main.
TEST_F(SessionTest, AfterHaltWorkStillWaitingAtAStopEndsWithTheConnection) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(false));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  CDevice* pDevice = CDevice::GetInstance();
  m_pMain->OnDeviceStepped(pDevice->GetPC());  // a step's end, as its event reports it
  ASSERT_TRUE(m_pMain->IsAfterHaltWorkPending());
  m_pMain->GetConsoleWindow()->Clear();
  ACTION_Perform(ID_DEBUG_STOP);
  ASSERT_TRUE(PumpUntil([&] { return ConsoleText().contains(QStringLiteral("Disconnected from target device")); }, 5000));
  EXPECT_FALSE(m_pMain->IsAfterHaltWorkPending());
}

// Counts the resumes of the target that the device announces.
class CResumesHeard : public CDeviceEventListener {
public:
  void OnDeviceAboutToResume(RESUME_MODES) override { ++Count; }
  int Count = 0;
};

// A step whose probe step fails while the connection stays intact (the emulated core locks
// up on the push at main's entry once SP points where the LM3S6965 has no memory) reports
// the count of instructions it reached, whichever step it is, and ends there: the locked-up
// core is not resumed, and the windows show it halted.
TEST_F(SessionTest, AStepTheCoreFailsOnAnIntactConnectionReportsItsCount) {
  const struct {
    const char* sName;
    Qt::KeyboardModifiers Modifiers;
    const char* sCount;
  } aCases[] = {
      {"Step Over", Qt::NoModifier, "Stepped a total of "},
      {"Step Into", Qt::NoModifier, "Stepped "},
  };
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(false));
  CDevice* pDevice = CDevice::GetInstance();
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sName);
    if (pDevice->IsConnected()) {
      ACTION_Perform(ID_DEBUG_STOP);
      ASSERT_TRUE(PumpUntil([&] { return !pDevice->IsConnected() && ACTION_IsEnabled(ID_DEBUG_START); }));
    }
    ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
    const U64 Main = pDevice->GetPC();
    ASSERT_EQ(Main, EXPR_Evaluate(QStringLiteral("main")).GetAddress());
    Type(QStringLiteral("Target.SetReg (\"SP\", 0x30000000);"));
    Settle();
    QApplication::setActiveWindow(m_pMain);  // the step keys are the main window's shortcuts
    m_pMain->GetConsoleWindow()->Clear();
    CResumesHeard Resumes;
    const Qt::Key Key = QLatin1String(c.sName) == QLatin1String("Step Over") ? Qt::Key_F10 : Qt::Key_F11;
    QTest::keyClick(m_pMain, Key, c.Modifiers);
    ASSERT_TRUE(PumpUntil([&] { return ConsoleText().contains(QLatin1String(c.sCount)); }, 5000))
        << ConsoleText().toStdString();
    ASSERT_TRUE(PumpUntil([&] {
      return !pDevice->IsSrcStepInProgress() && pDevice->FindQueuedJob(JT_ANY, nullptr) < 0;
    })) << ConsoleText().toStdString();
    Settle();
    EXPECT_TRUE(pDevice->IsConnected());
    EXPECT_FALSE(pDevice->IsConnectionLost());
    EXPECT_EQ(Resumes.Count, 0) << ConsoleText().toStdString();
    EXPECT_FALSE(pDevice->IsRunningMarked());
    EXPECT_TRUE(pDevice->IsHaltedPublished());
    EXPECT_TRUE(CStatusBar::GetInstance()->GetStatusLabel()->text().startsWith(QLatin1String("CPU halted")))
        << CStatusBar::GetInstance()->GetStatusLabel()->text().toStdString();
    const QString sConsole = ConsoleText();
    static const QRegularExpression s_Count(QStringLiteral("Stepped (a total of )?(\\d+) machine instruction\\(s\\)"));
    const QRegularExpressionMatch m = s_Count.match(sConsole);
    ASSERT_TRUE(m.hasMatch()) << sConsole.toStdString();
    EXPECT_EQ(sConsole.count(s_Count), 1) << sConsole.toStdString();
    EXPECT_EQ(m.captured(2).toInt(), 0) << sConsole.toStdString();  // the push was never carried out
    EXPECT_EQ(pDevice->GetPC(), Main);
  }
}

TEST_F(SessionTest, AProjectNamingAMissingProgramLogsItAndLoadsNone) {
  const QString sMissing = m_Dir.filePath(QStringLiteral("nowhere/app.elf"));
  ASSERT_TRUE(OpenProject(WriteProject(sMissing)));
  EXPECT_EQ(ELF_GetProgramFile(), nullptr);
  EXPECT_TRUE(PumpUntil([&] { return ConsoleText().contains(sMissing); }));
  EXPECT_TRUE(ConsoleText().contains(QStringLiteral("File not found")));
}

// The caller's frame chosen in the Call Stack window with a double-click on its row:
// Local Data shows that frame's locals with the values of that frame.
TEST_F(SessionTest, ACallersLocalChosenInTheCallStackReadsItsOwnValue) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(false));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  const auto Show = [&](const char* sName) {
    CWindow* pWindow = m_pMain->FindWindowByName(QLatin1String(sName), false);
    m_pMain->ShowDebugWindow(pWindow, false);
    return pWindow;
  };
  auto* pStack = qobject_cast<CCallStackWindow*>(Show("Call Stack"));
  auto* pLocals = qobject_cast<CLocalsWindow*>(Show("Local Data"));
  ASSERT_TRUE(pStack && pLocals);
  // Into Report, which main calls, as typed into the console.
  CDevice* pDevice = CDevice::GetInstance();
  m_pMain->GetConsoleWindow()->ExecuteCommand(QStringLiteral("Debug.RunTo (\"main.c:30\");"));
  ASSERT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished() && LineOf(pDevice->GetPC()) == 30; }))
      << ConsoleText().toStdString();
  CCallStackDataModel* m = pStack->GetCallStackModel();
  ASSERT_TRUE(PumpUntil([&] {
    return m->rowCount() >= 3 && m->data(m->index(0, 0)).toString().startsWith(QLatin1String("Report")) &&
           m->data(m->index(1, 0)).toString().startsWith(QLatin1String("main"));
  }));
  const auto Value = [&](const char* sName) {
    const QModelIndex i = pLocals->GetIndexOf(QLatin1String(sName), Qt::CaseSensitive);
    CSymbolsDataModel* pModel = pLocals->GetSymbolsModel();
    return i.isValid() && pModel->GetReadState(i) == SRS_CURRENT ? pModel->data(i.siblingAtColumn(SYMCOL_VALUE)).toString()
                                                                  : QString();
  };
  EXPECT_FALSE(pLocals->GetIndexOf(QStringLiteral("Run"), Qt::CaseSensitive).isValid());
  QTreeView* pView = pStack->GetView();
  QTest::mouseDClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier,
                     pView->visualRect(pStack->MapFromSource(m->index(1, 0))).center());
  ASSERT_TRUE(PumpUntil([&] { return pLocals->GetIndexOf(QStringLiteral("Run"), Qt::CaseSensitive).isValid(); }));
  // main's source file is on disk: the double-click shows main's call line in the source, and
  // no disassembly, which was not open. The frame's location is one of the source viewer's files.
  const CCallFrame* pFrame = CCallStack::GetInstance()->GetFrame(1, 0);
  ASSERT_NE(pFrame, nullptr);
  EXPECT_TRUE(ELFWRAP_SrcFileExists(pFrame->GetSrcLoc().File));
  EXPECT_EQ(pFrame->GetSrcLoc().File, ELFWRAP_GetAddrLastSrcLoc(pFrame->PC).File);
  EXPECT_EQ(pFrame->GetSrcLocText(), QStringLiteral("main.c:%1:5").arg(LineOf(pFrame->PC)));
  const QString sPC = QStringLiteral("%1").arg(pFrame->PC, 8, 16, QLatin1Char('0')).toUpper();
  const QString sShown = QStringLiteral("Show.Source (\"0x%1\")").arg(sPC);
  EXPECT_TRUE(PumpUntil([&] { return ConsoleText().contains(sShown); })) << ConsoleText().toStdString();
  EXPECT_FALSE(ConsoleText().contains(QLatin1String("Show.Disassembly"))) << ConsoleText().toStdString();
  // main's Run holds Schedule's answer for tick 0: running.
  EXPECT_TRUE(PumpUntil([&] { return Value("Run") == QLatin1String("1"); })) << Value("Run").toStdString();
  EXPECT_EQ(pLocals->GetWindowTitle(), QStringLiteral("Local Data @ main"));
  EXPECT_EQ(CCallStack::GetInstance()->GetSelectedIndex(), 1);
}

TEST_F(SessionTest, AReloadedRebuiltProgramAnswersWithItsOwnSymbols) {
  // Two builds of "the same" program at one path: the second open must not answer
  // from what was cached for the first.
  const QString sPath = m_Dir.filePath(QStringLiteral("app.elf"));
  ASSERT_TRUE(QFile::copy(DemoProgram(), sPath));
  ASSERT_TRUE(OpenProject(WriteProject(sPath)));
  const U64 DemoMain = EXPR_Evaluate(QStringLiteral("main")).GetAddress();
  ASSERT_NE(DemoMain, ~0ull);
  ASSERT_NE(EXPR_Evaluate(QStringLiteral("g_Motor")).GetAddress(), ~0ull);

  ASSERT_TRUE(QFile::remove(sPath));
  ASSERT_TRUE(QFile::copy(TestSupport::ProgramPath("basic", "cm3", "O0", 5), sPath));
  ACTION_Perform(ID_FILE_OPEN, sPath);
  EXPECT_EQ(m_pMain->GetLastProgramPath(), sPath);
  const U64 BasicMain = EXPR_Evaluate(QStringLiteral("main")).GetAddress();
  EXPECT_NE(BasicMain, ~0ull);
  EXPECT_NE(BasicMain, DemoMain);
  EXPECT_EQ(EXPR_Evaluate(QStringLiteral("g_Motor")).GetAddress(), ~0ull);
}

}  // namespace

// The new-project wizard's table of emulators on TCP/IP lists QEMU's GDB server on its own
// port with that port; a double click on its row puts the address with the port into the
// IP box, and the project the wizard makes connects to that server.
TEST_F(SessionTest, TheWizardsGdbServerRowGivesTheProjectItsPort) {
  if (!TestSupport::CQemuServer::IsAvailable("cm3")) GTEST_SKIP() << "no qemu-system-arm";
  std::string sError;
  ASSERT_TRUE(m_Qemu.Start("cm3", sError)) << sError;
  const QString sServer = QStringLiteral("127.0.0.1:%1").arg(m_Qemu.Port());
  qputenv("TAVRO_GDB_SERVERS", QStringLiteral("localhost:%1").arg(m_Qemu.Port()).toLatin1());
  SetSettingValue({"AppData", "ProjectWizard"}, "Device", QStringLiteral("LM3S6965"));
  SetSettingValue({"AppData", "ProjectWizard"}, "ProgramFile", DemoProgram());
  QString sBox;
  bool IsFinished = false;
  GuiTest::OnModal<CProjectWizard>([&](CProjectWizard* pWizard) {
    pWizard->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"))->setCurrentIndex(1);
    auto* pTable = pWizard->findChild<QTableWidget*>(QStringLiteral("tableWidgetIP"));
    // The servers named for the listing come first.
    if (PumpUntil([&] { return pTable->isVisible() && pTable->rowCount() > 0 && pTable->item(0, 1) != nullptr; }, 5000)) {
      QCoreApplication::processEvents();  // the page's layout
      EXPECT_EQ(pTable->item(0, 1)->text(), sServer);
      const QRect Cell = pTable->visualItemRect(pTable->item(0, 1));
      // A click first: the test's first mouse event after a while is no part of a double click.
      QTest::mouseClick(pTable->viewport(), Qt::LeftButton, Qt::NoModifier, Cell.center());
      QTest::mouseDClick(pTable->viewport(), Qt::LeftButton, Qt::NoModifier, Cell.center());
    }
    sBox = pWizard->findChild<QLineEdit*>(QStringLiteral("editBoxHostOption"))->text();
    Shot("wizard-gdb-server", pWizard);
    pWizard->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"))->setCurrentIndex(2);
    for (QPushButton* pButton : pWizard->findChildren<QPushButton*>()) {
      if (pButton->text().remove('&') == QLatin1String("Finish")) {
        IsFinished = true;
        pButton->click();
      }
    }
  });
  m_pMain->Form().actionFileNewProjectWizard->trigger();
  qunsetenv("TAVRO_GDB_SERVERS");
  ASSERT_TRUE(IsFinished);
  EXPECT_EQ(sBox, sServer);
  const auto HostName = [] { return QString::fromLatin1(CDevice::GetInstance()->GetConfig().acHostName); };
  EXPECT_TRUE(PumpUntil([&] { return HostName() == sServer; })) << HostName().toStdString();
  ASSERT_TRUE(PumpUntil([] { return COREHOST_IsLoaded() && ACTION_IsEnabled(ID_DEBUG_START); }));
  ACTION_Perform(ID_DEBUG_START);
  EXPECT_TRUE(PumpUntil([] { return CDevice::GetInstance()->IsConnected(); }, 30000)) << ConsoleText().toStdString();
  EXPECT_FALSE(ConsoleText().contains(QStringLiteral("No GDB server reachable"))) << ConsoleText().toStdString();
}

// Listing the probes is no connection: after a session on the emulated probe, the wizard's
// connection page, which lists the probes every second, and the Host Interface dialog of
// Tools > Trilo Settings show the emulated probe by its product name, and neither writes
// a line to the console while it lists them.
TEST_F(SessionTest, ListingTheProbesAfterASessionWritesNothingToTheConsole) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())) && SelectTarget(false) && StartSession()) << ConsoleText().toStdString();
  ACTION_Perform(ID_DEBUG_STOP);
  // The disconnect's own line comes after the device reports the connection closed.
  ASSERT_TRUE(PumpUntil([&] {
    return !CDevice::GetInstance()->IsConnected() && ConsoleText().contains(QStringLiteral("Disconnected from target device."));
  })) << ConsoleText().toStdString();
  ASSERT_TRUE(ConsoleText().contains(QStringLiteral("Emulated probe opened"))) << ConsoleText().toStdString();
  m_pMain->GetConsoleWindow()->Clear();
  const auto Product = [](QWidget* pDialog) {
    const QTableWidgetItem* pItem = pDialog->findChild<QTableWidget*>(QStringLiteral("tableWidgetUSB"))->item(0, 0);
    return pItem ? pItem->text() : QString();
  };

  // File > New > New Project Wizard, a device, Next, a few refreshes, Cancel.
  SetSettingValue({"AppData", "ProjectWizard"}, "Device", QStringLiteral("LM3S6965"));
  QString sWizardProduct;
  GuiTest::OnModal<CProjectWizard>([&](CProjectWizard* pWizard) {
    auto* pPages = pWizard->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    for (QPushButton* pButton : pWizard->findChildren<QPushButton*>()) {
      if (pButton->text().remove('&') == QLatin1String("Next >")) QTest::mouseClick(pButton, Qt::LeftButton);
    }
    EXPECT_EQ(pPages->currentIndex(), 1);
    PumpUntil([] { return false; }, 3500);  // the lists are refreshed every second
    sWizardProduct = Product(pWizard);
    Shot("wizard-probe-list", pWizard);
    pWizard->reject();
  });
  m_pMain->Form().actionFileNewProjectWizard->trigger();

  // Tools > Trilo Settings, the host interface's "...": the dialog lists the probes as it shows.
  QString sDialogProduct;
  GuiTest::OnModal<CTriloSettingsDialog>([&](CTriloSettingsDialog* pSettings) {
    GuiTest::OnModal<CHostInterfaceDialog>([&](CHostInterfaceDialog* pHostIF) {
      PumpUntil([&] { return !Product(pHostIF).isEmpty(); }, 3000);
      sDialogProduct = Product(pHostIF);
      pHostIF->reject();
    });
    pSettings->findChild<QToolButton*>(QStringLiteral("buttonSelectHostIF"))->click();
    pSettings->reject();
  });
  m_pMain->Form().actionToolsTriloSettings->trigger();

  EXPECT_TRUE(sWizardProduct.startsWith(QStringLiteral("Tavro Emulated Probe"))) << sWizardProduct.toStdString();
  EXPECT_TRUE(sDialogProduct.startsWith(QStringLiteral("Tavro Emulated Probe"))) << sDialogProduct.toStdString();
  EXPECT_FALSE(CDevice::GetInstance()->IsConnected());
  // The menu entries' echoes, nothing else.
  EXPECT_EQ(ConsoleText().trimmed().toStdString(), "File.NewProjectWizard();\nTools.TriloSettings();");
}
