// A session left open for a long time: the demo on the emulated target with the data
// windows a user keeps open, run, halted and stepped again and again. The memory the
// program holds levels off after the first cycles.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>

#include "SessionFixture.h"
#include "commands/ConsoleWindow.h"
#include "debuginfo/SymbolAddresses.h"
#include "target/DeviceJobs.h"
#include "views/symbols/WatchWindow.h"

using namespace MainWindowTesting;

namespace {

// The resident size of this process in KB (VmRSS of /proc/self/status), 0 when unknown.
long ResidentKb() {
  QFile File(QStringLiteral("/proc/self/status"));
  if (!File.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& Line : File.readAll().split('\n')) {
    if (Line.startsWith("VmRSS:")) return Line.mid(6).trimmed().split(' ').first().toLong();
  }
  return 0;
}

// Counts the step jobs posted to the device, and the ends of steps and halts that the
// windows have heard (every listener hears an event in the same pass).
class CStepJobsPosted : public CDeviceEventListener {
public:
  void OnDeviceJobPosted(U32 Type) override { Count += DEVICE_IsStepJob(static_cast<I32>(Type)) ? 1 : 0; }
  void OnDeviceStepped(U64) override { ++NumEnds; }
  void OnDeviceHaltDone(U64, HALT_REASONS) override { ++NumEnds; }
  int Count = 0;
  int NumEnds = 0;
};

class LongSessionTest : public SessionTest {
protected:
  // The target halted, every job done, and the end of the step or halt after NumEndsBefore
  // heard by the windows (the device may have carried out a whole step before the main
  // window hears of its resume: its keys stay disabled until it hears of the end); or, with
  // IsRunOk, running on, as the main window has heard, after a step out of a function that
  // does not return here (main).
  bool Settled(int NumEndsBefore, bool IsRunOk = false) {
    CDevice* pDevice = CDevice::GetInstance();
    bool IsIdle = false;
    const bool IsSettled = PumpUntil(
        [&] {
          IsIdle = pDevice->FindQueuedJob(JT_ANY, nullptr) < 0;
          const bool IsHalted = m_Steps.NumEnds > NumEndsBefore && pDevice->IsHaltedPublished() &&
                                !pDevice->IsSrcStepInProgress() && m_pMain->Form().actionDebugStepOver->isEnabled();
          const bool IsRunning = IsRunOk && !pDevice->IsHaltedPublished() && m_pMain->Form().actionDebugHalt->isEnabled();
          return IsIdle && (IsHalted || IsRunning);
        },
        20000);
    if (!IsSettled) {
      m_sWhy = QStringLiteral("not settled at PC 0x%1: idle %2, halted %3, source step %4, Step Over enabled %5, "
                              "end heard %6")
                   .arg(pDevice->GetPC(), 0, 16)
                   .arg(IsIdle)
                   .arg(pDevice->IsHaltedPublished())
                   .arg(pDevice->IsSrcStepInProgress())
                   .arg(m_pMain->Form().actionDebugStepOver->isEnabled())
                   .arg(m_Steps.NumEnds > NumEndsBefore);
    }
    return IsSettled;
  }
  // A step key of the main window's shortcuts: its step posted, and the halt after it.
  bool Key(Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier, bool IsRunOk = false) {
    const int Before = m_Steps.Count;
    const int NumEnds = m_Steps.NumEnds;
    QApplication::setActiveWindow(m_pMain);
    QTest::keyClick(m_pMain, Key, Modifiers);
    m_sWhy = QStringLiteral("the step of key %1 was not posted").arg(QKeySequence(Key | Modifiers).toString());
    return PumpUntil([&] { return m_Steps.Count > Before; }, 5000) && Settled(NumEnds, IsRunOk);
  }
  CStepJobsPosted m_Steps;
  QString m_sWhy;  // what the last cycle waited for in vain
  // The value text of a row of Watched Data.
  static QString Shown(CWatchWindow* pWatch, const QString& sName) {
    const QModelIndex i = pWatch->GetIndexOf(sName, Qt::CaseSensitive);
    return i.isValid() ? pWatch->GetSymbolsModel()->data(i.siblingAtColumn(SYMCOL_VALUE)).toString() : QString();
  }
  // One cycle of the user's: F5, running until the live row of the tick has been read
  // anew, a halt, F10, F10, F11, Shift+F11 (which leaves the target running when it steps
  // out of main, and halts in main after a step out of a callee).
  bool Cycle(CWatchWindow* pWatch) {
    CDevice* pDevice = CDevice::GetInstance();
    const QString sTick = Shown(pWatch, QStringLiteral("g_Status.Tick"));
    if (pDevice->IsHaltedPublished()) {
      QApplication::setActiveWindow(m_pMain);
      QTest::keyClick(m_pMain, Qt::Key_F5);
    }
    m_sWhy = QStringLiteral("the target did not run");
    if (!PumpUntil([&] { return !pDevice->IsHaltedPublished(); }, 5000)) return false;
    m_sWhy = QStringLiteral("the tick was not read anew");
    if (!PumpUntil([&] { return Shown(pWatch, QStringLiteral("g_Status.Tick")) != sTick; }, 5000)) return false;
    const int NumEnds = m_Steps.NumEnds;
    Type(QStringLiteral("Debug.Halt ();"));
    return Settled(NumEnds) && Key(Qt::Key_F10) && Key(Qt::Key_F10) && Key(Qt::Key_F11) &&
           Key(Qt::Key_F11, Qt::ShiftModifier, IsInMain(pDevice->GetPC()));
  }
  // Whether the PC is in main. A step out of a callee runs until it halts in main: taken
  // for the run on of a step out of main, its run let the next cycle wait for a tick
  // that the halt stopped.
  static bool IsInMain(U64 PC) {
    ELFWRAP_LOCK();
    return ELFWRAP_GetSymAddrRange(FindFunc(QStringLiteral("main"))).Contains(PC);
  }
};

// 200 cycles after a warm-up leave the resident size within a few MB: nothing that a halt,
// a step or a live read makes is kept for good.
TEST_F(LongSessionTest, RunHaltAndStepCyclesKeepNoMemory) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(false));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  auto* pWatch = Window<CWatchWindow>("Watched Data");
  ASSERT_NE(pWatch, nullptr);
  for (const char* sName : {"Local Data", "Global Data", "Call Stack", "Registers 1", "Memory 1"}) {
    ASSERT_NE(Window<CWindow>(sName), nullptr) << sName;
  }
  for (const char* sExpr : {"g_Status", "g_Status.Tick", "g_Motor", "g_SpeedStats", "s_aStateTicks"}) {
    Type(QStringLiteral("Window.Add (\"Watched Data\", \"%1\");").arg(QLatin1String(sExpr)));
  }
  for (const char* sExpr : {"g_Status.Tick", "g_Motor"}) {
    Type(QStringLiteral("Edit.RefreshRate (\"%1\", 5);").arg(QLatin1String(sExpr)));
  }
  ASSERT_TRUE(GiveRoom({pWatch}, 6));
  // The console of a session open all day has reached its limit of lines.
  CConsoleWindow* pConsole = m_pMain->GetConsoleWindow();
  for (int Lines = 0; Lines < CConsoleWindow::MAX_LINES; Lines += 500) {
    QStringList aLines;
    for (int i = 0; i < 500; ++i) aLines << QStringLiteral("line %1 of an earlier session").arg(Lines + i);
    CConsoleWindow::PostLines(aLines, QColor());
    pConsole->ShowPostedLines();
  }
  ASSERT_EQ(pConsole->GetText().count(QLatin1Char('\n')) + 1, CConsoleWindow::MAX_LINES);
  constexpr int kWarmUp = 60;
  constexpr int kCycles = 200;
  for (int i = 0; i < kWarmUp; ++i) {
    ASSERT_TRUE(Cycle(pWatch)) << "warm-up cycle " << i << ": " << m_sWhy.toStdString() << "\n" << ConsoleText().toStdString();
  }
  const long Before = ResidentKb();
  ASSERT_GT(Before, 0);
  for (int i = 0; i < kCycles; ++i) {
    ASSERT_TRUE(Cycle(pWatch)) << "cycle " << i << ": " << m_sWhy.toStdString() << "\n" << ConsoleText().toStdString();
  }
  const long After = ResidentKb();
  EXPECT_LT(After - Before, 3 * 1024) << Before << " KB before, " << After << " KB after " << kCycles << " cycles";
  // The timestamp column has kept one line for each line of the log.
  EXPECT_EQ(pConsole->GetText().count(QLatin1Char('\n')) + 1, CConsoleWindow::MAX_LINES);
  const auto* pStamps = pConsole->findChild<QPlainTextEdit*>(QStringLiteral("textEditorTS"));
  ASSERT_NE(pStamps, nullptr);
  EXPECT_EQ(pStamps->document()->blockCount(), CConsoleWindow::MAX_LINES);
}

}  // namespace
