// RTOS awareness in a debug session on the emulated target: the RTOS test program runs
// its four tasks, the awareness script (or library) of the plug-in folder fills the
// task window after the halt, and the rows equal the task control blocks read from
// target memory; activating a task that does not run shows its saved context until the
// next step.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>

#include "../gui/GuiTestUtil.h"
#include "MainWindowFixture.h"
#include "RegisterRows.h"
#include "commands/ActionRegistry.h"
#include "commands/ScriptHost.h"
#include "commands/ScriptWaits.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "expr/CallStack.h"
#include "expr/ExprEval.h"
#include "mainwindow/DebugActionIds.h"
#include "project/Project.h"
#include "script/plugins/JavaScriptManager.h"
#include "script/plugins/RtosPluginHost.h"
#include "script/windows/RTOSWindow.h"
#include "script/windows/TaskContext.h"
#include "gui/DockWindow.h"
#include "gui/Views.h"
#include "mainwindow/WindowActionIds.h"
#include "support/GdbOnQemu.h"
#include "support/QemuServer.h"
#include "target/DeviceDataManager.h"
#include "views/breakpoints/BreakpointDialog.h"
#include "views/breakpoints/BreakpointLists.h"
#include "views/breakpoints/BreakpointWindow.h"
#include "views/memory/HexEditor.h"
#include "views/memory/MemoryWindow.h"
#include "views/registers/RegisterWindow.h"
#include "views/symbols/CallStackWindow.h"
#include "views/trace/InstrTraceStore.h"
#include "views/trace/TimelineWindow.h"

using namespace MainWindowTesting;
using namespace MainWindowIds;

namespace {

struct RTOS_TARGET {
  const char* sCore;
  const char* sDevice;
  int TargetIF;
  const char* sPlugin;  // TavroRTOS.js or TavroRTOS.so
  bool IsQemu = false;  // on QEMU through its GDB server, else on the emulated target
};

void PrintTo(const RTOS_TARGET& t, std::ostream* pOs) { *pOs << t.sCore << "-" << t.sPlugin << (t.IsQemu ? "-qemu" : ""); }

// QEMU counts time in instructions: a timer interrupt comes after the same instructions in
// every run, so two runs of the program halt in the same state at the same breakpoint hit.
const std::vector<std::string> kQemuInstructionTime = {"-icount", "shift=3,sleep=off"};

// The saved context of a task that does not run: its control block's sp and the words there.
struct SAVED_FRAME {
  U32 SP = 0;
  QList<U32> aWords;
};

// The registers of a saved frame by their names in the register window. Cortex-M: r8-r11,
// r4-r7, then the exception frame r0-r3, r12, lr, pc, xpsr (a frame stacked at an address
// that was not 8-byte aligned has a word of padding above it); RV32: mepc, x1, (unused),
// x3 ... x31.
QMap<QString, U64> SavedRegisters(bool IsRiscV, const SAVED_FRAME& f) {
  QMap<QString, U64> Regs;
  if (IsRiscV) {
    static const char* const s_aNames[32] = {"",   "ra", "",   "gp", "tp",  "t0",  "t1", "t2", "s0", "s1", "a0",
                                             "a1", "a2", "a3", "a4", "a5",  "a6",  "a7", "s2", "s3", "s4", "s5",
                                             "s6", "s7", "s8", "s9", "s10", "s11", "t3", "t4", "t5", "t6"};
    for (int i = 1; i < 32; ++i) {
      if (i != 2) Regs.insert(QLatin1String(s_aNames[i]), f.aWords.value(i));
    }
    Regs.insert(QStringLiteral("sp"), f.SP + 128);
    Regs.insert(QStringLiteral("pc"), f.aWords.value(0));
    return Regs;
  }
  static const int s_aSlot[13] = {8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3, 12};
  for (int r = 0; r < 13; ++r) {
    Regs.insert(QStringLiteral("R%1").arg(r), f.aWords.value(s_aSlot[r]));
  }
  const U32 Xpsr = f.aWords.value(15);
  Regs.insert(QStringLiteral("SP"), f.SP + 64 + ((Xpsr & 0x200) ? 4 : 0));
  Regs.insert(QStringLiteral("LR"), f.aWords.value(13));
  Regs.insert(QStringLiteral("PC"), f.aWords.value(14));
  Regs.insert(QStringLiteral("XPSR"), Xpsr);
  return Regs;
}

// What gdb-multiarch reads at the third hit of sensor_sample of the Cortex-M RTOS program on
// QEMU: each task's name, its control block's sp and the 16 words of the frame saved there,
// for every task but the running one.
std::map<QString, SAVED_FRAME> GdbSavedFrames(const QString& sProgram) {
  QStringList aCommands{"set print repeats unlimited", "break sensor_sample"};
  for (int i = 0; i < 3; ++i) aCommands << "continue";
  for (const char* sTcb : {"s_idle_tcb", "s_counter_tcb", "s_blinky_tcb", "s_sensor_tcb"}) {
    aCommands << QStringLiteral("printf \"<%s %x %d \", %1.name, %1.sp, g_os_current == &%1").arg(QLatin1String(sTcb))
              << QStringLiteral("output/x *(unsigned int (*)[16]) %1.sp").arg(QLatin1String(sTcb)) << "printf \">\\n\"";
  }
  const QString sOut = TestSupport::GdbOnQemu("cm3", sProgram, aCommands, {"-icount", "shift=3,sleep=off"});
  EXPECT_FALSE(sOut.isEmpty());
  std::map<QString, SAVED_FRAME> Frames;
  static const QRegularExpression s_Task(QStringLiteral("<(\\w+) ([0-9a-f]+) 0 \\{([^}]*)\\}>"));
  for (auto it = s_Task.globalMatch(sOut); it.hasNext();) {
    const auto m = it.next();
    SAVED_FRAME f;
    f.SP = m.captured(2).toUInt(nullptr, 16);
    for (const QString& w : m.captured(3).split(QLatin1Char(','))) f.aWords << w.trimmed().toUInt(nullptr, 16);
    Frames[m.captured(1)] = f;
  }
  EXPECT_EQ(Frames.size(), 3u) << sOut.toStdString();
  return Frames;
}

// A task control block read from target memory by its layout.
struct TCB {
  U32 Addr = 0;
  U32 SP = 0, Next = 0, Name = 0, Id = 0, Priority = 0, State = 0, StackBase = 0, StackSize = 0;
};

// The halts whose events the GUI thread has delivered, and the PC of the last one. All
// listeners get an event in one pass, so once this one has seen a halt, the main
// window's after-halt work for it (the task window's refresh) is done as well.
class CHaltEvents : public CDeviceEventListener {
public:
  void OnDeviceHaltDone(U64 PC, HALT_REASONS Reason) override {
    (void)Reason;
    ++m_Count;
    m_PC = PC & ~1ull;
  }
  int m_Count = 0;
  U64 m_PC = 0;
};

class RtosSessionTest : public MainWindowTest, public ::testing::WithParamInterface<RTOS_TARGET> {
protected:
  CHaltEvents m_Halts;
  QString m_sProjectCode;  // more functions of the project's script
  const char* m_sOpt = "O0";  // the build of the RTOS program

  TestSupport::CQemuServer m_Qemu;

  void TearDown() override {
    SYSVAR_ResetToDefault(VAR_TRACE_SOURCE);
    SYSVAR_ResetToDefault(PREF_TIMESTAMP_FORMAT);
    CDevice* pDevice = CDevice::GetInstance();
    if (pDevice->IsConnected()) {
      ACTION_Perform(ID_DEBUG_STOP);
      PumpUntil([pDevice] { return !pDevice->IsConnected(); });
    }
    // Later tests connect to the emulated probe again.
    pDevice->SetConfigParamAsync(DCP_HOST_IF, 1);
    pDevice->SetConfigParamStrAsync(DCP_HOST_NAME, "");
    PumpUntil([pDevice] { return pDevice->FindQueuedJob(JT_ANY, nullptr) < 0; });
    m_Qemu.Kill();
    CProject::GetInstance()->Close();
    MainWindowTest::TearDown();
  }

  bool IsRv32() const { return QLatin1String(GetParam().sCore) == QLatin1String("rv32"); }

  // Activates a task as the user does: Return on its row of the task list.
  void ActivateTask(int Row) {
    CTreeView* pView = RTOS_Window->GetMainView();
    ASSERT_NE(pView, nullptr);
    ASSERT_GE(Row, 0);
    pView->setCurrentIndex(pView->model()->index(Row, 0));
    QTest::keyClick(pView, Qt::Key_Return);
  }

  // The saved frames of the tasks that do not run, by task name, as the target's memory
  // holds them now.
  std::map<QString, SAVED_FRAME> SavedFrames() {
    std::map<QString, SAVED_FRAME> Frames;
    const U32 Current = Word(static_cast<U32>(Addr("g_os_current")));
    for (U32 a = Word(static_cast<U32>(Addr("g_os_task_list"))), n = 0; a != 0 && n < 4; ++n) {
      const TCB t = ReadTcb(a);
      if (a != Current) {
        SAVED_FRAME f;
        f.SP = t.SP;
        for (U32 i = 0; i < (IsRv32() ? 32u : 16u); ++i) f.aWords << Word(t.SP + 4 * i);
        Frames[String(t.Name)] = f;
      }
      a = t.Next;
    }
    return Frames;
  }

  // The Call Stack window's frames, innermost first: each frame's function and, with
  // WithPC, "@" and its PC in hex (the window's last row names no frame).
  QStringList CallStackFrames(bool WithPC) {
    auto* pStack = qobject_cast<CCallStackWindow*>(m_pMain->FindWindowByName(QStringLiteral("Call Stack"), false));
    if (!pStack) return {};
    m_pMain->ShowDebugWindow(pStack, false);
    QAbstractItemModel* pFrames = pStack->GetCallStackModel();
    QStringList a;
    for (int r = 0; r + 1 < pFrames->rowCount(); ++r) {
      static const QRegularExpression s_NotHex(QStringLiteral("[^0-9A-Fa-f]"));
      const QString sPC = pFrames->data(pFrames->index(r, CSCOL_PC)).toString().remove(s_NotHex);
      a << pFrames->data(pFrames->index(r, CSCOL_FUNCTION)).toString().section(QLatin1Char(' '), 0, 0) +
               (WithPC ? "@" + QString::number(sPC.toULongLong(nullptr, 16), 16) : QString());
    }
    return a;
  }

  // Debug.Download while a task runs starts the program from a reset, as Debug.Reset does:
  // at main the Call Stack holds main and the function of the reset vector alone (on QEMU,
  // gdb's frames after "monitor system_reset" at the same stop), no frame of the run
  // before, and the tasks run again up to the breakpoint in the sensor task.
  void ExpectADownloadStartsTheProgramFromAReset() {
    StartOnRtosProgram();
    if (HasFatalFailure()) return;
    const QStringList aReset = {QStringLiteral("main"), QLatin1String(IsRv32() ? "_cstart" : "Reset_Handler")};
    // The frames the window shows once the unwind of the halt at main is complete.
    const auto HaltAtMainAfter = [&](const char* sLine) {
      const int Before = m_Halts.m_Count;
      Type(QLatin1String(sLine));
      return WaitForHaltAt(Before, Addr("main")) && PumpUntil([&] { return CallStackFrames(false) == aReset; }, 5000);
    };
    ASSERT_TRUE(HaltAtMainAfter("Debug.Reset ();")) << CallStackFrames(true).join(' ').toStdString();
    ASSERT_TRUE(ContinueTo(Addr("sensor_sample")));
    ASSERT_TRUE(PumpUntil([&] { return CallStackFrames(false).value(1) == QLatin1String("sensor_task"); }, 5000))
        << CallStackFrames(true).join(' ').toStdString();
    EXPECT_TRUE(HaltAtMainAfter("Debug.Download ();")) << CallStackFrames(true).join(' ').toStdString();
    if (GetParam().IsQemu) {
      const QString sGdb = TestSupport::GdbOnQemu(
          GetParam().sCore, TestSupport::ProgramPath("rtos", GetParam().sCore, m_sOpt, 4),
          {"break sensor_sample", "continue", "continue", "continue", "delete", "monitor system_reset", "break main",
           "continue", "set backtrace past-main on", "bt"},
          kQemuInstructionTime);
      static const QRegularExpression s_Frame(QStringLiteral("^#\\d+\\s+(?:0x[0-9a-f]+ in )?(\\w+) \\("),
                                              QRegularExpression::MultilineOption);
      const qsizetype AtMain = sGdb.lastIndexOf(QStringLiteral("#0  main"));
      ASSERT_GE(AtMain, 0) << sGdb.toStdString();
      QStringList aGdb;
      for (auto it = s_Frame.globalMatch(sGdb.mid(AtMain)); it.hasNext();) aGdb << it.next().captured(1);
      EXPECT_EQ(CallStackFrames(false), aGdb) << sGdb.toStdString();
    }
    ASSERT_TRUE(ContinueTo(Addr("sensor_sample"))) << m_pMain->GetConsoleWindow()->GetText().toStdString();
  }

  // The task that runs.
  QString CurrentTask() { return String(ReadTcb(Word(static_cast<U32>(Addr("g_os_current")))).Name); }

  // A breakpoint in os_delay, which the blinky and the sensor task both call, limited to one
  // task: by its name, chosen among the tasks of the Breakpoint Properties dialog (the task
  // shown marked with the arrow), or by its ID (the task list's ID column) in Break.Edit.
  // The target halts there only while that task runs.
  void ExpectTaskFilterHaltsOnlyInItsTask() {
    StartOnRtosProgram();
    if (HasFatalFailure()) return;
    Type(QStringLiteral("Break.ClearAll"));
    Type(QStringLiteral("Break.Set os_delay"));
    const U64 Delay = Addr("os_delay");
    CBreakpointWindow* pWindow = CBreakpointWindow::GetInstance();
    pWindow->SelectInstAddr(Delay);
    QStringList aItems;
    bool IsArrowOnRunningTask = false;
    GuiTest::OnModal<CBreakpointDialog>([&](CBreakpointDialog* p) {
      QComboBox* pTasks = p->comboBoxTaskFilter;
      for (int i = 0; i < pTasks->count(); ++i) {
        aItems << pTasks->itemText(i);
        if (!pTasks->itemIcon(i).isNull()) IsArrowOnRunningTask = pTasks->itemText(i).startsWith(QLatin1String("sensor "));
      }
      pTasks->setCurrentIndex(pTasks->findText(QStringLiteral("blinky (0x00000003)")));
      p->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    pWindow->OnActionEditDialogTriggeredBP();
    EXPECT_EQ(aItems, QStringList({"none", "idle (0x00000001)", "counter (0x00000002)", "blinky (0x00000003)",
                                   "sensor (0x00000004)"}));
    EXPECT_TRUE(IsArrowOnRunningTask);
    EXPECT_EQ(BREAK_GetBreakpointByAddr(Delay).Cond.TaskName, QStringLiteral("blinky"));
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(ContinueTo(Delay));
      EXPECT_EQ(CurrentTask(), QStringLiteral("blinky"));
    }
    Type(QStringLiteral("Break.Edit (\"0x%1\", \"\", 0, 0, \"4\", \"\", \"\")").arg(Delay, 0, 16));
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(ContinueTo(Delay));
      EXPECT_EQ(CurrentTask(), QStringLiteral("sensor"));
    }
  }

  // Each task that does not run, activated in the task list, fills the register window with
  // the registers of its saved frame, each of them (on QEMU as gdb-multiarch reads the frame
  // at the same stop); the call stack begins at its saved PC.
  void ExpectEveryTaskShowsItsSavedRegisters() {
    StartOnRtosProgram();
    if (HasFatalFailure()) return;
    CRTOSWindow* w = RTOS_Window;
    ASSERT_TRUE(PumpUntil([&] { return w->GetRowCount() == 4; }, 5000)) << w->GetRowCount();
    const std::map<QString, SAVED_FRAME> Frames =
        GetParam().IsQemu ? GdbSavedFrames(TestSupport::ProgramPath("rtos", GetParam().sCore, "O0", 4)) : SavedFrames();
    ASSERT_EQ(Frames.size(), 3u);
    CRegisterWindow* pRegisters = CRegisterWindow::GetInstance(0);
    ASSERT_NE(pRegisters, nullptr);
    m_pMain->ShowDebugWindow(pRegisters, false);
    // A small window scrolled down past the CPU's group rows, as a user keeps it.
    const CFloatedDock Floated(pRegisters->GetDock());
    ASSERT_TRUE(ScrollRegistersTo(pRegisters, QLatin1String(IsRv32() ? "a0" : "R3"), IsRv32() ? 23 : 13));
    // The rows in view are current and show the values the registers have.
    const auto IsViewShowing = [&](const std::function<U64(const QString&)>& ValueOf) {
      const QList<SHOWN_REG> aRows = RegisterRowsInView(pRegisters);
      return AllRegisterRowsCurrent(aRows) && std::all_of(aRows.cbegin(), aRows.cend(), [&](const SHOWN_REG& r) {
               return ValueOf(r.sName) == ~0ull || r.Value() == ValueOf(r.sName);
             });
    };
    const auto RegValue = [&](const QString& sName) {
      const QModelIndex i = pRegisters->GetModelIndex(sName, Qt::CaseInsensitive);
      QString s = i.isValid() ? i.model()->data(i.siblingAtColumn(2), Qt::DisplayRole).toString() : QString();
      bool Ok = false;
      // The value, without the flags that follow it in parentheses ("61000000 (nZCvqT)").
      const U64 v = s.section(QStringLiteral(" ("), 0, 0).remove(QLatin1Char(' ')).toULongLong(&Ok, 16);
      return Ok ? v : ~0ull;
    };
    CWindow* pLocals = m_pMain->FindWindowByName(QStringLiteral("Local Data"), false);
    ASSERT_NE(pLocals, nullptr);
    m_pMain->ShowDebugWindow(pLocals, false);
    CDevice* pDevice = CDevice::GetInstance();
    for (const auto& [sName, Frame] : Frames) {
      SCOPED_TRACE(sName.toStdString());
      const QMap<QString, U64> Regs = SavedRegisters(IsRv32(), Frame);
      const U64 PC = Regs.value(IsRv32() ? QStringLiteral("pc") : QStringLiteral("PC"));
      ActivateTask(w->FindTaskByName(sName));
      ASSERT_TRUE(PumpUntil([&] { return RTOS_IsTaskContextShown() && (pDevice->GetPC() & ~1ull) == PC; }, 5000))
          << std::hex << pDevice->GetPC() << " " << PC << " tick " << Word(static_cast<U32>(Addr("g_os_tick")));
      EXPECT_EQ(CCallStack::GetInstance()->GetFrame(0, 0)->PC & ~1ull, PC);
      EXPECT_TRUE(PumpUntil([&] {
        for (auto it = Regs.cbegin(); it != Regs.cend(); ++it) {
          if (RegValue(it.key()) != it.value()) return false;
        }
        return true;
      }, 5000));
      for (auto it = Regs.cbegin(); it != Regs.cend(); ++it) {
        EXPECT_EQ(RegValue(it.key()), it.value()) << it.key().toStdString();
      }
      EXPECT_TRUE(PumpUntil([&] { return IsViewShowing([&](const QString& s) { return Regs.value(s, ~0ull); }); }, 5000))
          << AllRegisterRowsCurrent(RegisterRowsInView(pRegisters)).message();
      // Local Data names the task's innermost frame: it is not the running one's.
      const QString sFunction = ELFWRAP_GetSymName(ELFWRAP_GetFuncAtAddr(PC, false), 0);
      EXPECT_TRUE(PumpUntil([&] { return pLocals->GetWindowTitle() == QStringLiteral("Local Data @ ") + sFunction; }, 5000))
          << pLocals->GetWindowTitle().toStdString() << " " << sFunction.toStdString();
      // So does the register window's title, its frame 0 being the task's.
      EXPECT_TRUE(PumpUntil([&] { return pRegisters->GetWindowTitle() == pRegisters->GetName() + " @ " + sFunction; }, 5000))
          << pRegisters->GetWindowTitle().toStdString() << " " << sFunction.toStdString();
    }
    // A halt while a task's context is shown brings the CPU's own registers back into the rows.
    ASSERT_TRUE(ContinueTo(Addr("sensor_sample")));
    const auto CpuValue = [&](const QString& sName) {
      const U32 Idx = pRegisters->GetTriloRegIdx(sName);
      U64 Value = 0;
      U8 Status = 1;
      return CDeviceDataManager::GetInstance()->ReadRegs(&Idx, &Value, &Status) == 0 && Status == 0 ? Value : ~0ull;
    };
    EXPECT_TRUE(PumpUntil([&] { return !RTOS_IsTaskContextShown() && IsViewShowing(CpuValue); }, 5000))
        << AllRegisterRowsCurrent(RegisterRowsInView(pRegisters)).message();
    EXPECT_EQ(RegisterRowsInView(pRegisters).last().Value() & ~1ull, Addr("sensor_sample"));
    // The running task's own context again: the title names no frame.
    ActivateTask(w->GetRunningRow());
    EXPECT_TRUE(PumpUntil([&] { return !RTOS_IsTaskContextShown() && pLocals->GetWindowTitle() == QStringLiteral("Local Data"); }, 5000))
        << pLocals->GetWindowTitle().toStdString();
    EXPECT_TRUE(PumpUntil([&] { return !pRegisters->GetWindowTitle().contains(QStringLiteral(" @ ")); }, 5000))
        << pRegisters->GetWindowTitle().toStdString();
  }

  void Type(const QString& sLine) {
    m_pMain->GetConsoleWindow()->ExecuteCommand(sLine);
    CDevice* pDevice = CDevice::GetInstance();
    const U64 Posted = pDevice->GetNumJobsPosted();
    PumpUntil([&] { return pDevice->GetNumJobsRun() + pDevice->GetNumJobsCanceled() >= Posted; });
  }

  static U32 Word(U32 Addr) {
    U8 a[4] = {};
    EXPECT_EQ(WexAPI::TargetReadMemory(Addr, 4, a, true), 4) << std::hex << Addr;
    return a[0] | (a[1] << 8) | (a[2] << 16) | (static_cast<U32>(a[3]) << 24);
  }

  static QString String(U32 Addr) {
    QByteArray Text;
    for (U32 a = Addr; Text.size() < 32; ++a) {
      U8 c = 0;
      WexAPI::TargetReadMemory(a, 1, &c, true);
      if (c == 0) break;
      Text.append(static_cast<char>(c));
    }
    return QString::fromLatin1(Text);
  }

  static TCB ReadTcb(U32 Addr) {
    TCB t;
    t.Addr = Addr;
    t.SP = Word(Addr);
    t.Next = Word(Addr + 4);
    t.Name = Word(Addr + 8);
    t.Id = Word(Addr + 12);
    t.Priority = Word(Addr + 16);
    t.State = Word(Addr + 20);
    t.StackBase = Word(Addr + 28);
    t.StackSize = Word(Addr + 32);
    return t;
  }

  static U32 StackUsed(const TCB& t) {
    U32 Unused = 0;
    while (Unused < t.StackSize) {
      U8 b = 0;
      WexAPI::TargetReadMemory(t.StackBase + Unused, 1, &b, true);
      if (b != 0xA5) break;
      ++Unused;
    }
    return t.StackSize - Unused;
  }

  // The plug-in's read of a task's registers finished: the task register set holds the
  // task's saved PC, while the CPU's own context is shown.
  void ExpectTaskPCReadAndCpuContextShown(U64 SavedPC) {
    const CORE_REG_SET* pTaskRegs = RTOS_GetTaskRegSet();
    const U32 PCReg = QLatin1String(GetParam().sCore) == QLatin1String("rv32") ? 64 : 15;
    ASSERT_LT(PCReg, pTaskRegs->NumRegs);
    EXPECT_EQ(pTaskRegs->paStates[PCReg], 0);
    EXPECT_EQ(pTaskRegs->paValues[PCReg] & ~1ull, SavedPC & ~1ull);
    EXPECT_FALSE(RTOS_IsTaskContextShown());
  }

  static U64 Addr(const char* sSymbol) { return EXPR_Evaluate(QLatin1String(sSymbol)).GetAddress() & ~1ull; }

  // Waits for the event of a halt at the address after the first Before halts: the target
  // stands there and the main window has done its after-halt work. A continue before the
  // event arrives would make it stale, and the work for that halt would never be done.
  bool WaitForHaltAt(int Before, U64 Target) {
    CDevice* pDevice = CDevice::GetInstance();
    return PumpUntil(
        [&] {
          return m_Halts.m_Count > Before && m_Halts.m_PC == Target && pDevice->IsHaltedPublished() &&
                 (pDevice->GetPC() & ~1ull) == Target;
        },
        60000);
  }

  // Runs on to the halt at the address.
  bool ContinueTo(U64 Target) {
    if (!PumpUntil([] { return ACTION_IsEnabled(ID_DEBUG_CONTINUE); }, 5000)) return false;
    const int Before = m_Halts.m_Count;
    ACTION_Perform(ID_DEBUG_CONTINUE);
    return WaitForHaltAt(Before, Target);
  }

  void StartOnRtosProgram() {
    OpenRtosProject();
    if (HasFatalFailure()) return;
    StartAndSample();
  }

  void OpenRtosProject() {
    const RTOS_TARGET& t = GetParam();
    const QString sPlugin = TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins/OS/") + QLatin1String(t.sPlugin);
    const QString sProject = m_Dir.filePath(QStringLiteral("Rtos.tdebug"));
    QFile File(sProject);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(QStringLiteral("void OnProjectLoad (void) {\n  File.Open (\"%1\");\n  Project.SetOSPlugin (\"%2\");\n}\n")
                   .arg(TestSupport::ProgramPath("rtos", t.sCore, m_sOpt, 4), sPlugin)
                   .toUtf8());
    File.write(m_sProjectCode.toUtf8());
    File.close();
    QSignalSpy Opened(CProject::GetInstance(), &CProject::Opened);
    ACTION_Perform(ID_FILE_OPEN, sProject);
    ASSERT_TRUE(Opened.wait(10000));
    ASSERT_NE(RTOS_Window, nullptr);
    EXPECT_EQ(RTOS_Window->GetName(), QStringLiteral("TavroRTOS")) << m_pMain->GetConsoleWindow()->GetText().toStdString();
    m_pMain->ShowDebugWindow(RTOS_Window, false);
  }

  void StartAndSample() {
    StartAndHaltAtMain();
    if (HasFatalFailure()) return;
    // The tasks have all run when the sensor task samples its third value.
    Type(QStringLiteral("Break.Set sensor_sample"));
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(ContinueTo(Addr("sensor_sample")));
    }
  }

  void StartAndHaltAtMain() {
    const RTOS_TARGET& t = GetParam();
    CDevice* pDevice = CDevice::GetInstance();
    if (t.IsQemu) {
      std::string sError;
      ASSERT_TRUE(m_Qemu.Start(t.sCore, sError, kQemuInstructionTime)) << sError;
    }
    pDevice->SetConfigParamAsync(DCP_HOST_IF, t.IsQemu ? 2 : 1);
    pDevice->SetConfigParamStrAsync(DCP_HOST_NAME, t.IsQemu ? m_Qemu.Address().c_str() : "");
    pDevice->SetConfigParamAsync(DCP_TARGET_IF, t.TargetIF);
    pDevice->SetConfigParamStrAsync(DCP_DEVICE_NAME, t.sDevice);
    ASSERT_TRUE(PumpUntil([] { return COREHOST_IsLoaded() && ACTION_IsEnabled(ID_DEBUG_START); }));
    const int Before = m_Halts.m_Count;
    ACTION_Perform(ID_DEBUG_START);
    ASSERT_TRUE(PumpUntil([&] { return pDevice->IsSessionStarted(); }, 60000));
    ASSERT_TRUE(WaitForHaltAt(Before, Addr("main")));
  }
};

TEST_P(RtosSessionTest, TheTaskWindowListsTheControlBlocksAndShowsAnotherTasksContext) {
  // The project reads target memory after each halt, in its turn, while a halt's event
  // delivered during a plug-in's read runs the after-halt work inside that read.
  const bool IsRiscV = QLatin1String(GetParam().sCore) == QLatin1String("rv32");
  m_sProjectCode = QStringLiteral("void AfterTargetHalt (void) {\n  Target.ReadMemory (%1, 4);\n}\n")
                       .arg(IsRiscV ? QStringLiteral("0x80000000") : QStringLiteral("0x20000000"));
  StartOnRtosProgram();
  if (HasFatalFailure()) return;
  CRTOSWindow* w = RTOS_Window;
  ASSERT_TRUE(PumpUntil([&] { return w->GetRowCount() == 4; }, 5000)) << w->GetRowCount();
  // A halt's event that comes while the script reads target memory (the read's wait
  // delivers device events) asks for a refresh inside the running one: the list still
  // holds each task once.
  CDevice::GetInstance()->SetSessionStarted();
  w->RefreshFromPlugin(true);
  EXPECT_EQ(w->GetRowCount(), 4);
  const U32 Current = Word(static_cast<U32>(Addr("g_os_current")));
  const char* const aStates[] = {"Ready", "Running", "Waiting"};
  int Row = 0;
  TCB Counter;
  for (U32 a = Word(static_cast<U32>(Addr("g_os_task_list"))); a != 0 && Row < 4; ++Row) {
    const TCB t = ReadTcb(a);
    EXPECT_EQ(w->GetCellText(Row, 0), QString::number(t.Id));
    EXPECT_EQ(w->GetCellText(Row, 1), String(t.Name));
    EXPECT_EQ(w->GetCellText(Row, 2), QString::number(t.Priority));
    ASSERT_LT(t.State, 3u);
    EXPECT_EQ(w->GetCellText(Row, 3), QLatin1String(aStates[t.State])) << Row;
    EXPECT_EQ(w->GetCellText(Row, 4), QString::number(StackUsed(t))) << Row;
    EXPECT_EQ(w->GetCellText(Row, 5), QString::number(t.StackSize));
    if (a == Current) {
      EXPECT_EQ(w->GetRunningRow(), Row);
      EXPECT_EQ(w->GetActiveRow(), Row);
      EXPECT_EQ(w->GetCellText(Row, 1), QStringLiteral("sensor"));
    }
    if (String(t.Name) == QLatin1String("counter")) Counter = t;
   a = t.Next;
  }
  EXPECT_EQ(Row, 4);
  ASSERT_NE(Counter.Addr, 0u);
  // A picture of the main window with the task window, where TAVRO_SCREENSHOT_DIR names a folder.
  if (const QString sDir = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR"); !sDir.isEmpty()) {
    QTest::qWait(300);
    m_pMain->grab().save(sDir + QStringLiteral("/rtos-%1-%2.png").arg(GetParam().sCore, GetParam().sPlugin));
  }

  if (QLatin1String(GetParam().sPlugin).endsWith(QLatin1String(".js"))) {
    // What Debug.evaluate makes of the program's structures, arrays, floats and strings.
    const auto Script = [](const QString& sText) {
      ES_COMPLETION Done;
      CJavaScriptManager::GetInstance()->RunSource(CJavaScriptManager::SCRIPT_RTOS, sText + "\n", &Done);
      return CJavaScriptManager::GetInstance()->GetContext(0)->ToText(Done.Value);
    };
    EXPECT_EQ(Script("var t = Debug.evaluate(\"s_counter_tcb\"); [t.priority, t.id, t.name, t.length, typeof t.next]"),
              QStringLiteral("1,2,,10,number"));
    EXPECT_EQ(Script("Debug.evaluate(\"s_counter_tcb.name\")"), QStringLiteral("counter"));
    EXPECT_EQ(Script("Debug.evaluate(\"g_sensor_scale\") == 0.10000000149011612"), QStringLiteral("true"));
    EXPECT_EQ(Script("var s = Debug.evaluate(\"s_counter_stack\"); [s.length, s[0]]"),
              QStringLiteral("192,2779096485"));
    const U32 QueueLength = Word(static_cast<U32>(Addr("g_sensor_queue")));
    EXPECT_EQ(Script("var q = Debug.evaluate(\"g_sensor_queue\"); [q.length, q.capacity]"),
              QStringLiteral("%1,8").arg(QueueLength));
    EXPECT_EQ(Script("typeof Debug.evaluate(\"no_such_thing\")"), QStringLiteral("undefined"));
    EXPECT_EQ(Script(QStringLiteral("Debug.getfunction(%1)").arg(Addr("sensor_sample") + 2)),
              QStringLiteral("sensor_sample"));
  }

  // Activating the counter task shows the context its control block saved.
  const int CounterRow = w->FindTaskByName(QStringLiteral("counter"));
  ASSERT_GE(CounterRow, 0);
  const U64 SavedPC = IsRiscV ? Word(Counter.SP) : Word(Counter.SP + 14 * 4);
  // A Cortex-M frame stacked at an address that was not 8-byte aligned has a word of padding.
  const U64 SavedSP = Counter.SP + (IsRiscV ? 128 : 64 + ((Word(Counter.SP + 15 * 4) & 0x200) ? 4 : 0));
  CDevice* pDevice = CDevice::GetInstance();
  // A halt's event that comes while the plug-in reads the task's saved registers asks for
  // the CPU's context and for a refresh of the list inside the read. Both wait for the
  // read (which keeps its own bytes) and then run in the order of a halt: the window shows
  // the CPU's context with the running task active, not the task's context with another
  // row active.
  pDevice->SetSessionStarted();
  w->SelectTask(CounterRow);
  ExpectTaskPCReadAndCpuContextShown(SavedPC);
  EXPECT_EQ(w->GetActiveRow(), w->GetRunningRow());
  EXPECT_EQ(w->GetRowCount(), 4);
  ASSERT_TRUE(PumpUntil([&] { return pDevice->GetNumJobsRun() + pDevice->GetNumJobsCanceled() >= pDevice->GetNumJobsPosted(); }, 5000));
  w->SelectTask(CounterRow);
  EXPECT_TRUE(RTOS_IsTaskContextShown());
  EXPECT_TRUE(PumpUntil([&] { return (pDevice->GetPC() & ~1ull) == (SavedPC & ~1ull); }, 5000))
      << std::hex << pDevice->GetPC() << " " << SavedPC;
  EXPECT_EQ(CCallStack::GetInstance()->GetFrame(0, 0)->SP, SavedSP);
  EXPECT_EQ(CCallStack::GetInstance()->GetFrame(0, 0)->PC & ~1ull, SavedPC & ~1ull);
  // The register window shows the task's registers.
  CRegisterWindow* pRegisters = CRegisterWindow::GetInstance(0);
  ASSERT_NE(pRegisters, nullptr);
  m_pMain->ShowDebugWindow(pRegisters, false);
  const auto RegText = [&](const char* sName) {
    const QModelIndex i = pRegisters->GetModelIndex(QLatin1String(sName), Qt::CaseInsensitive);
    return i.isValid() ? i.model()->data(i.siblingAtColumn(2), Qt::DisplayRole).toString() : QString();
  };
  const char* const sSP = IsRiscV ? "sp" : "SP";
  EXPECT_TRUE(PumpUntil([&] { return RegText(sSP).toULongLong(nullptr, 16) == SavedSP; }, 5000))
      << RegText(sSP).toStdString() << " " << std::hex << SavedSP;
  const char* const sPC = IsRiscV ? "pc" : "PC";
  EXPECT_EQ(RegText(sPC).toULongLong(nullptr, 16) & ~1ull, SavedPC & ~1ull) << RegText(sPC).toStdString();

  // The next step brings the CPU's own context back.
  Type(QStringLiteral("Debug.StepInto"));
  ASSERT_TRUE(PumpUntil([&] { return !RTOS_IsTaskContextShown() && pDevice->IsHaltedPublished(); }, 10000));
  EXPECT_NE(pDevice->GetPC() & ~1ull, SavedPC & ~1ull);
}

// A project hook that replaces the RTOS awareness with the other kind, run while the
// awareness reads a task's saved registers (the read's wait delivers the halt's event and
// the after-halt hook with it): the read ends in the plug-in it began in, which is freed
// only afterwards, and the new awareness lists the tasks.
TEST_P(RtosSessionTest, TheAwarenessReplacedDuringItsReadFinishesTheReadFirst) {
  StartOnRtosProgram();
  if (HasFatalFailure()) return;
  CRTOSWindow* w = RTOS_Window;
  ASSERT_TRUE(PumpUntil([&] { return w->GetRowCount() == 4; }, 5000)) << w->GetRowCount();
  const bool IsRiscV = QLatin1String(GetParam().sCore) == QLatin1String("rv32");
  const bool IsScript = QLatin1String(GetParam().sPlugin).endsWith(QLatin1String(".js"));
  const QString sOther = TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins/OS/") +
                         (IsScript ? QStringLiteral("TavroRTOS.so") : QStringLiteral("TavroRTOS.js"));
  U64 SavedPC = 0;
  for (U32 a = Word(static_cast<U32>(Addr("g_os_task_list"))), n = 0; a != 0 && n < 4; ++n) {
    const TCB t = ReadTcb(a);
    if (String(t.Name) == QLatin1String("counter")) SavedPC = IsRiscV ? Word(t.SP) : Word(t.SP + 14 * 4);
    a = t.Next;
  }
  ASSERT_NE(SavedPC, 0u);
  const int CounterRow = w->FindTaskByName(QStringLiteral("counter"));
  ASSERT_GE(CounterRow, 0);
  ASSERT_EQ(SCRIPT_ParseText(QStringLiteral("void AfterTargetHalt (void) {\n  Project.SetOSPlugin (\"%1\");\n}\n").arg(sOther)), 0);
  CDevice::GetInstance()->SetSessionStarted();
  w->SelectTask(CounterRow);
  SCRIPT_ParseText(QString());
  EXPECT_EQ(OSPLUGIN_IsLoaded(), IsScript);
  EXPECT_EQ(CJavaScriptManager::GetInstance()->IsLoaded(CJavaScriptManager::SCRIPT_RTOS), !IsScript);
  ExpectTaskPCReadAndCpuContextShown(SavedPC);
  // The new awareness answers the list of the same tasks.
  w->RefreshFromPlugin(true);
  EXPECT_TRUE(PumpUntil([&] { return w->GetRowCount() == 4 && w->FindTaskByName(QStringLiteral("counter")) >= 0; }, 5000))
      << w->GetRowCount();
}

// The awareness names the kernel's timer handler as its task-switch address: the timeline
// splits the trace there into one context per task period, each beginning with the handler
// above the task it switched to, and marks every switch that has room on the canvas.
TEST_P(RtosSessionTest, TheTimelineSplitsTheTraceAtEveryTaskSwitch) {
  OpenRtosProject();
  if (HasFatalFailure()) return;
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_SOURCE], 2, false);
  SYSVAR_SetValue(&SysVarTable[PREF_TIMESTAMP_FORMAT], 1, false);
  Action("actionWindowShowTimeline")->trigger();
  auto* t = qobject_cast<CTimelineWindow*>(m_pMain->FindWindowByName(QStringLiteral("Timeline"), false));
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(PumpUntil([t] { return t->IsVisible(); }));
  StartAndSample();
  if (HasFatalFailure()) return;
  // The trace of a halt at the breakpoint ends with the call to it; until it has been read,
  // the store may still hold the trace of the halt at main.
  ASSERT_TRUE(PumpUntil([t] {
    const U64 n = ITRACE_GetNumPCs();
    return n > 0 && t->GetNumConsumed() == n &&
           t->GetFunctionName(CALLTRACE_FindFunction(ITRACE_GetPC(0) & ~1ull)) == QLatin1String("sensor_task");
  }));
  const bool IsRiscV = QLatin1String(GetParam().sCore) == QLatin1String("rv32");
  const U64 Switch = Addr(IsRiscV ? "os_trap_entry" : "SysTick_Handler");
  // Where the trace enters the handler, oldest first, as positions.
  const U64 n = ITRACE_GetNumPCs();
  const U64 N = t->GetNumProcessed();
  ASSERT_EQ(N, n);
  std::vector<U64> aPCs(n);
  ASSERT_EQ(RECARR_ReadRun(&ITRACE_Store.PCs, 0, n, aPCs.data()), n);
  std::vector<U64> aSwitches;
  for (U64 s = n; s-- > 0;) {
    if ((aPCs[s] & ~1ull) == Switch) aSwitches.push_back(N - s - 1);
  }
  ASSERT_GE(aSwitches.size(), 3u) << "too few task switches in " << n << " traced instructions";
  // One context a switch, beginning at it.
  std::vector<U64> aContexts;
  for (size_t i = 0; i < CALLTRACE_Results.aContexts.size(); i++) aContexts.push_back(CALLTRACE_GetContextPos(i));
  EXPECT_EQ(aContexts, aSwitches);
  // Each context begins with the handler on its top row and ends in the code of a task,
  // where the next switch interrupted it.
  const auto TopBlockAt = [t](double p, CALLTRACE_FRAME* pOut) {
    for (int l = CALLTRACE_Results.HighestLevel - CALLTRACE_Results.LowestLevel; l >= 0; l--) {
      if (t->FindBlockAt(l, t->PositionToSceneX(p), pOut) >= 0) return true;
    }
    return false;
  };
  const QStringList aTaskCode = {QStringLiteral("main"),        QStringLiteral("counter_task"),
                                 QStringLiteral("blinky_task"), QStringLiteral("sensor_task"),
                                 QStringLiteral("os_delay"),    QStringLiteral("sensor_sample"),
                                 QStringLiteral("os_irq_off"),  QStringLiteral("os_irq_on")};
  for (size_t i = 0; i < aSwitches.size(); i++) {
    CALLTRACE_FRAME b{};
    ASSERT_TRUE(TopBlockAt(aSwitches[i] + 0.5, &b)) << aSwitches[i];
    EXPECT_EQ(b.Start, aSwitches[i]);
    EXPECT_EQ(t->GetFunctionName(b.FuncIdx), QLatin1String(IsRiscV ? "os_trap_entry" : "SysTick_Handler"));
    // The Cortex-M vector table names the handler: it is drawn as an exception handler.
    if (!IsRiscV) {
      EXPECT_TRUE(CALLTRACE_IsExceptionHandler(b.FuncIdx));
    }
    const U64 End = i + 1 < aSwitches.size() ? aSwitches[i + 1] : N;
    ASSERT_TRUE(TopBlockAt(End - 0.5, &b)) << End;
    EXPECT_TRUE(aTaskCode.contains(t->GetFunctionName(b.FuncIdx))) << t->GetFunctionName(b.FuncIdx).toStdString();
  }
  // The whole trace in view: a mark at each switch that lies more than 3 pixels from the one before.
  QMetaObject::invokeMethod(t, "OnActionFitWidthTriggered");
  t->GetCanvas()->grab();
  std::vector<int> aExpected;
  for (U64 p : aSwitches) {
    const int x = static_cast<int>(std::floor(t->SceneXToPixel(t->PositionToSceneX(static_cast<double>(p)))));
    if (aExpected.empty() || x - aExpected.back() > 3) aExpected.push_back(x);
  }
  const std::vector<int> aMarks = t->GetSwitchMarks();
  ASSERT_EQ(aMarks.size(), aExpected.size())
      << ::testing::PrintToString(aMarks) << " / " << ::testing::PrintToString(aExpected);
  for (size_t i = 0; i < aMarks.size(); i++) EXPECT_EQ(aMarks[i], aExpected[i]) << i;
  if (const QString sDir = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR"); !sDir.isEmpty()) {
    t->GetDock()->resize(1400, 300);
    QTest::qWait(300);
    QMetaObject::invokeMethod(t, "OnActionFitWidthTriggered");
    QTest::qWait(100);
    m_pMain->grab().save(sDir + QStringLiteral("/timeline-%1-%2.png").arg(GetParam().sCore, GetParam().sPlugin));
  }
}

// Another task's context shown: the memory windows drop the change marks of the last
// step, which belong to the context left.
TEST_P(RtosSessionTest, AnotherTasksContextDropsTheMemoryWindowsChangeMarks) {
  if (IsRv32() || !QLatin1String(GetParam().sPlugin).endsWith(QLatin1String(".js"))) GTEST_SKIP() << "one target shows it";
  StartOnRtosProgram();
  if (HasFatalFailure()) return;
  CRTOSWindow* w = RTOS_Window;
  ASSERT_TRUE(PumpUntil([&] { return w->GetRowCount() == 4; }, 5000)) << w->GetRowCount();
  auto* pMemory = qobject_cast<CMemoryWindow*>(m_pMain->GetMemoryWindow(0));
  ASSERT_NE(pMemory, nullptr);
  m_pMain->ShowDebugWindow(pMemory, false);
  CHexEditor* pEditor = pMemory->GetEditor();
  const U64 Tick = Addr("g_os_tick");
  pEditor->GoToAddress(Tick, false, false);
  pEditor->MarkChanged(Tick, 4);  // what the last step changed
  ASSERT_EQ(pEditor->GetChangeMarks().size(), 4u);
  const std::map<QString, SAVED_FRAME> Frames = SavedFrames();
  ASSERT_FALSE(Frames.empty());
  ActivateTask(w->FindTaskByName(Frames.begin()->first));
  EXPECT_TRUE(PumpUntil([&] { return RTOS_IsTaskContextShown(); }, 5000));
  EXPECT_TRUE(PumpUntil([&] { return pEditor->GetChangeMarks().empty(); }, 5000));
}

TEST_P(RtosSessionTest, EveryTaskShowsTheRegistersOfItsSavedFrame) { ExpectEveryTaskShowsItsSavedRegisters(); }

TEST_P(RtosSessionTest, ABreakpointLimitedToATaskHaltsOnlyInThatTask) { ExpectTaskFilterHaltsOnlyInItsTask(); }

TEST_P(RtosSessionTest, ADownloadStartsTheProgramFromAReset) { ExpectADownloadStartsTheProgramFromAReset(); }

// Without register names (a project without a CPU register file) the library cannot tell
// the order of a task's registers: activating a task fails with a message that says why,
// and the CPU's own context stays shown.
TEST_P(RtosSessionTest, WithoutRegisterNamesTheLibraryReadsNoTaskRegisters) {
  if (!QLatin1String(GetParam().sPlugin).endsWith(QLatin1String(".so"))) GTEST_SKIP() << "the library's case";
  StartOnRtosProgram();
  if (HasFatalFailure()) return;
  CRTOSWindow* w = RTOS_Window;
  ASSERT_TRUE(PumpUntil([&] { return w->GetRowCount() == 4; }, 5000)) << w->GetRowCount();
  CProject::GetInstance()->ClearSvdFiles();
  CRegisterWindow::GetInstance(0)->Init();
  ASSERT_TRUE(RTOS_GetRegisterNames().join(QString()).isEmpty());
  CDevice* pDevice = CDevice::GetInstance();
  const U64 PC = pDevice->GetPC();
  m_pMain->GetConsoleWindow()->Clear();
  ActivateTask(w->FindTaskByName(QStringLiteral("counter")));
  PumpUntil([] { return false; }, 300);
  EXPECT_FALSE(RTOS_IsTaskContextShown());
  EXPECT_EQ(pDevice->GetPC(), PC);
  const QString sConsole = m_pMain->GetConsoleWindow()->GetText();
  EXPECT_TRUE(sConsole.contains(QStringLiteral("could not read the registers of task 0x2: the register names of the core are unknown")))
      << sConsole.toStdString();
}

// The same on QEMU, against gdb-multiarch's reading of the saved frames.
class RtosQemuTest : public RtosSessionTest {
protected:
  void SetUp() override {
    if (!TestSupport::CQemuServer::IsAvailable(GetParam().sCore)) GTEST_SKIP() << "no QEMU for " << GetParam().sCore;
    RtosSessionTest::SetUp();
  }
};

TEST_P(RtosQemuTest, EveryTaskShowsTheRegistersGdbReadsFromItsSavedFrame) { ExpectEveryTaskShowsItsSavedRegisters(); }

TEST_P(RtosQemuTest, ADownloadStartsTheProgramFromAReset) { ExpectADownloadStartsTheProgramFromAReset(); }

TEST_P(RtosQemuTest, ABreakpointLimitedToATaskHaltsOnlyInThatTask) { ExpectTaskFilterHaltsOnlyInItsTask(); }

// Each task's bottom frame is the function its initial LR names (os_task_exit, with the
// Thumb bit): a saved LR that is no return address of a call, which at -O2 follows a literal
// pool, so that no instruction lies before it. Its PC reads without the Thumb bit, as every
// other frame's and as gdb-multiarch's frame at the same stop of the running task, and so it
// does in the context of every other task.
TEST_P(RtosQemuTest, EveryTasksBottomFrameShowsItsPCWithoutTheThumbBit) {
  m_sOpt = "O2";
  OpenRtosProject();
  if (HasFatalFailure()) return;
  StartAndHaltAtMain();
  if (HasFatalFailure()) return;
  // The first run of the last task: the others have run and wait.
  Type(QStringLiteral("Break.Set sensor_task"));
  ASSERT_TRUE(ContinueTo(Addr("sensor_task")));
  CRTOSWindow* w = RTOS_Window;
  ASSERT_TRUE(PumpUntil([&] { return w->GetRowCount() == 4; }, 5000)) << w->GetRowCount();
  // The frames' functions and PCs.
  const auto Frames = [&] { return CallStackFrames(true); };
  const QString sExit = QStringLiteral("os_task_exit@%1").arg(Addr("os_task_exit"), 0, 16);
  EXPECT_TRUE(PumpUntil([&] { return Frames().size() > 1 && Frames().last() == sExit; }, 5000))
      << Frames().join(' ').toStdString();
  // gdb's backtrace at the same stop ends in the frame of that PC.
  const QString sGdb = TestSupport::GdbOnQemu("cm3", TestSupport::ProgramPath("rtos", "cm3", m_sOpt, 4),
                                              {"break sensor_task", "continue", "bt"}, kQemuInstructionTime);
  static const QRegularExpression s_Frame(QStringLiteral("^#\\d+\\s+0x([0-9a-f]+) in "), QRegularExpression::MultilineOption);
  QList<U64> aGdbPCs;
  for (auto it = s_Frame.globalMatch(sGdb); it.hasNext();) aGdbPCs << it.next().captured(1).toULongLong(nullptr, 16);
  ASSERT_FALSE(aGdbPCs.isEmpty()) << sGdb.toStdString();
  EXPECT_EQ(aGdbPCs.last(), Addr("os_task_exit")) << sGdb.toStdString();
  // The stacks of the tasks that wait end in the same frame.
  for (const QString& sTask : {QStringLiteral("counter"), QStringLiteral("blinky")}) {
    SCOPED_TRACE(sTask.toStdString());
    ActivateTask(w->FindTaskByName(sTask));
    ASSERT_TRUE(PumpUntil([&] { return RTOS_IsTaskContextShown(); }, 5000));
    EXPECT_TRUE(PumpUntil([&] { return Frames().size() > 1 && Frames().last() == sExit; }, 5000))
        << Frames().join(' ').toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(CortexM, RtosQemuTest,
                         ::testing::Values(RTOS_TARGET{"cm3", "LM3S6965", VEZOVUZE_TIF_SWD, "TavroRTOS.js", true},
                                           RTOS_TARGET{"cm3", "LM3S6965", VEZOVUZE_TIF_SWD, "TavroRTOS.so", true}));

INSTANTIATE_TEST_SUITE_P(CortexM, RtosSessionTest,
                         ::testing::Values(RTOS_TARGET{"cm3", "LM3S6965", VEZOVUZE_TIF_SWD, "TavroRTOS.js"},
                                           RTOS_TARGET{"cm3", "LM3S6965", VEZOVUZE_TIF_SWD, "TavroRTOS.so"}));
INSTANTIATE_TEST_SUITE_P(RiscV, RtosSessionTest,
                         ::testing::Values(RTOS_TARGET{"rv32", "FE310-G000", VEZOVUZE_TIF_JTAG, "TavroRTOS.js"},
                                           RTOS_TARGET{"rv32", "FE310-G000", VEZOVUZE_TIF_JTAG, "TavroRTOS.so"}));

}  // namespace
