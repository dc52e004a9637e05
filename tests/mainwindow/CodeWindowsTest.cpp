// The source and disassembly windows on the main road, on the emulated target and on
// QEMU: the halt at main opens main.c and marks the PC line, F10 steps by line and,
// with the PC line expanded, by instruction; Run To Cursor on an instruction row; a
// misaligned Show.Disassembly; a breakpoint set from the disassembly side bar stops
// Debug.Continue.

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTest>

#include "SessionFixture.h"
#include "base/Timer.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/LineRuns.h"
#include "debuginfo/SymbolAddresses.h"
#include "expr/ExprEval.h"
#include "expr/Symbol.h"
#include "gui/Theme.h"
#include "target/CoreProgram.h"
#include "views/disassembly/DisassemblyWindow.h"
#include "views/source/SideBar.h"
#include "views/source/SourceWindow.h"

using namespace MainWindowTesting;

namespace {


class CodeWindowsTest : public SessionTest, public ::testing::WithParamInterface<bool> {
protected:
  // Waits for the halted target's PC to have moved from Before and for the windows'
  // after-halt work.
  bool WaitForStop(U64 Before) {
    CDevice* pDevice = CDevice::GetInstance();
    return PumpUntil([&] {
      return pDevice->IsHaltedPublished() && !pDevice->IsSrcStepInProgress() && pDevice->GetPCStatus() == 0 &&
             pDevice->GetPC() != Before && m_pMain->Form().actionDebugStepOver->isEnabled() &&
             CSourceWindow::GetInstance()->GetPC() == pDevice->GetPC();
    });
  }
  // With TAVRO_SCREENSHOT_DIR set, a picture of the main window for the newcomer's run.
  void Shot(const char* sName) {
    const QString sDir = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
    if (!sDir.isEmpty()) {
      QTest::qWait(300);
      m_pMain->grab().save(sDir + QLatin1Char('/') + QLatin1String(sName) + QStringLiteral(".png"));
    }
  }
  void StepOver() {
    const U64 Before = CDevice::GetInstance()->GetPC();
    m_pMain->Form().actionDebugStepOver->trigger();  // F10
    ASSERT_TRUE(WaitForStop(Before));
  }
};

TEST_P(CodeWindowsTest, TheHaltAtMainShowsItsLineAndStepsFollowIt) {
  const bool IsQemu = GetParam();
  if (IsQemu && !TestSupport::CQemuServer::IsAvailable("cm3")) {
    GTEST_SKIP() << "no qemu-system-arm";
  }
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(IsQemu));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  const QList<GDB_STOP> aGdb = ReadGdbStops();
  ASSERT_GT(aGdb.size(), 3);
  CDevice* pDevice = CDevice::GetInstance();
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  CSourceEditor* pEditor = pSource->GetEditor();

  // main.c is open with the PC line marked in the editor and by the side bar's arrow.
  ASSERT_TRUE(PumpUntil([&] { return pSource->GetActiveFile().sFileName == QStringLiteral("main.c"); }))
      << pSource->GetActiveFile().sFilePath.toStdString();
  EXPECT_EQ(pSource->GetPcLoc().Line, static_cast<U32>(aGdb.first().Line));
  const int PcRow = pEditor->GetTextPos(pSource->GetPcLoc()).y();
  EXPECT_EQ(pEditor->GetRowBackColor(PcRow), GUI_GetColor(COLOR_PC_ACTIVE).rgb());
  CSideBar* pSideBar = pSource->findChild<CSideBar*>();
  ASSERT_NE(pSideBar, nullptr);
  const int FirstShown = pEditor->GetVScrollBar()->value();
  EXPECT_EQ(pSideBar->PCIcons.value(PcRow - FirstShown), SIDEBAR_ICON_PC);
  EXPECT_EQ(pEditor->GetCursorTextPos().y(), PcRow);
  if (!IsQemu) Shot("s10c-halt-at-main");

  // F10 takes gdb's "next" lines.
  for (int i = 1; i <= 3; ++i) {
    StepOver();
    EXPECT_EQ(pDevice->GetPC(), aGdb[i].PC) << "step " << i;
    EXPECT_EQ(pSource->GetPcLoc().Line, static_cast<U32>(aGdb[i].Line)) << "step " << i;
  }
  if (!IsQemu) Shot("s10c-after-f10");

  // With the PC line expanded F10 steps one instruction.
  pSource->ExpandPcLine();
  ASSERT_TRUE(PumpUntil([&] { return pEditor->GetAddrTextPos(pDevice->GetPC()) != QPoint(0, 0); }));
  U64 PC = pDevice->GetPC();
  INST_INFO Info{};
  ASSERT_EQ(CORE_GetInstInfo(PC, &Info), 0);
  const U32 Line = pSource->GetPcLoc().Line;
  StepOver();
  EXPECT_EQ(pDevice->GetPC(), PC + Info.Length);
  EXPECT_EQ(pSource->GetPcLoc().Line, Line);
  if (!IsQemu) Shot("s10c-instruction-step");

  // Run To Cursor on an instruction row of the next line performs Debug.RunTo with the
  // row's address.
  PC = pDevice->GetPC();
  CSrcLoc NextLine = pSource->GetPcLoc();
  NextLine.Line = aGdb[4].Line;
  pEditor->RequestLineExpansion(NextLine);
  ASSERT_TRUE(PumpUntil([&] { return pEditor->GetAddrTextPos(aGdb[4].PC) != QPoint(0, 0); }));
  const int TargetRow = pEditor->GetAddrTextPos(aGdb[4].PC).y() + 1;
  ASSERT_FALSE(pEditor->GetRow(TargetRow).IsSrcLine);
  const U64 Next = pEditor->GetRow(TargetRow).Addr;
  pEditor->SetCursorTextPos(QPoint(0, TargetRow));
  QAction* pRunTo = pSource->GetAction(QStringLiteral("actionSrcRunToCursor"));
  ASSERT_NE(pRunTo, nullptr);
  pRunTo->trigger();
  ASSERT_TRUE(WaitForStop(PC)) << ConsoleText().toStdString();
  EXPECT_EQ(pDevice->GetPC(), Next);
  const QString sArg = QStringLiteral("0x") + QString::number(Next, 16).toUpper();
  EXPECT_TRUE(PumpUntil([&] { return ConsoleText().contains(QStringLiteral("Debug.RunTo (\"") + sArg + QStringLiteral("\")")); }, 3000))
      << ConsoleText().toStdString();

  // A misaligned address is shown from the instruction that holds it.
  const U64 Report = EXPR_Evaluate(QStringLiteral("Report")).GetAddress();
  ASSERT_NE(Report, ~0ull);
  m_pMain->GetConsoleWindow()->ExecuteCommand(QStringLiteral("Show.Disassembly 0x") + QString::number(Report + 1, 16));
  EXPECT_TRUE(PumpUntil([&] { return ConsoleText().contains(QStringLiteral("does not point to start of an instruction")); }))
      << ConsoleText().toStdString();
  EXPECT_TRUE(ConsoleText().contains(QStringLiteral("Readjusted to 0x") + QString::number(Report, 16).toUpper()));

  // A click in the disassembly side bar at Report's first instruction sets a breakpoint
  // there, and Debug.Continue stops on it.
  CDisassemblyWindow* pDasm = CDisassemblyWindow::GetInstance();
  ASSERT_TRUE(PumpUntil([&] { return pDasm->FindLineByAddr(Report) >= 0; }));
  pDasm->EnsureLineVisible(pDasm->FindLineByAddr(Report));
  const int Row = pDasm->FindLineByAddr(Report) - pDasm->GetTopRow();
  CSideBar* pDasmBar = pDasm->GetSideBar();
  QTest::mouseClick(pDasmBar, Qt::LeftButton, Qt::NoModifier, QPoint(5, Row * pDasmBar->RowHeight + 2));
  ASSERT_TRUE(PumpUntil([&] { return pDevice->BpListFind(Report) >= 0; })) << ConsoleText().toStdString();
  PC = pDevice->GetPC();
  m_pMain->Form().actionDebugContinue->trigger();  // F5
  ASSERT_TRUE(WaitForStop(PC));
  EXPECT_EQ(pDevice->GetPC(), Report);
  if (!IsQemu) Shot("s10c-breakpoint-hit");
}

// Show PC while the disassembly window has no focus repaints the row that lost the
// selection as well as the PC's row: the row a click selected shows no selection colour
// on screen once the PC's line is selected.
TEST_F(SessionTest, ShowPcRepaintsTheRowThatLostTheSelection) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(false));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  Settle();
  m_pMain->Form().actionWindowShowDisassembly->trigger();
  CDisassemblyWindow* pDasm = CDisassemblyWindow::GetInstance();
  const U64 PC = CDevice::GetInstance()->GetPC();
  ASSERT_TRUE(PumpUntil([&] { return pDasm->isVisible() && pDasm->FindLineByAddr(PC) >= 0; }));
  Settle();
  m_pMain->activateWindow();
  ASSERT_TRUE(PumpUntil([] { return QApplication::activeWindow() != nullptr; }, 5000));
  QWidget* pView = pDasm->GetTextView()->viewport();
  const int LH = GUI_GetLineHeight(FONT_ASM_CODE);
  // The view scrolled up by the scroll bar, which decodes the code above main, then down
  // so that the PC's line is the fifth row shown, below the function's label lines: Show
  // PC then has no reason to scroll.
  constexpr int kPcRow = 4;
  for (int i = 0; i < 10; ++i) pDasm->GetScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  ASSERT_TRUE(PumpUntil([&] { return !pDasm->GetWorkTimer()->isActive() && pDasm->FindLineByAddr(PC) >= kPcRow + 1; }));
  const int PcLine = pDasm->FindLineByAddr(PC);
  for (int i = 0; i < 100 && PcLine - pDasm->GetTopRow() != kPcRow; ++i) {
    pDasm->GetScrollBar()->triggerAction(PcLine - pDasm->GetTopRow() > kPcRow ? QAbstractSlider::SliderSingleStepAdd
                                                                               : QAbstractSlider::SliderSingleStepSub);
  }
  const int PcRow = PcLine - pDasm->GetTopRow();
  ASSERT_EQ(PcRow, kPcRow);
  ASSERT_GT(pDasm->GetTopRow(), 0);
  const int Top = pDasm->GetTopRow();
  ASSERT_GT(pView->height() / LH, PcRow + 4);
  // A click three rows below the PC's selects that row; then the focus goes elsewhere.
  const int Row = PcRow + 3;
  QTest::mouseClick(pView, Qt::LeftButton, Qt::NoModifier, QPoint(40, Row * LH + LH / 2));
  ASSERT_EQ(pDasm->GetSelectedRow(), pDasm->GetTopRow() + Row);
  CSourceWindow::GetInstance()->GetEditor()->setFocus();
  ASSERT_TRUE(PumpUntil([&] { return !pDasm->HasFocus(); }, 5000));
  // What the screen shows once the pending paint is done: the colour at the right end of
  // each row.
  const auto Shown = [&] {
    pView->repaint();
    QPaintDevice* pDevice = m_pMain->backingStore() ? m_pMain->backingStore()->paintDevice() : nullptr;
    QList<QColor> aColours;
    if (pDevice == nullptr || pDevice->devType() != QInternal::Image) return aColours;
    for (int r = 0; r * LH < pView->height(); ++r) {
      aColours << static_cast<QImage*>(pDevice)->pixelColor(pView->mapTo(m_pMain, QPoint(pView->width() - 8, r * LH + LH / 2)));
    }
    return aColours;
  };
  const QColor Unfocused = GUI_GetSelectionColor(false);
  ASSERT_EQ(Shown().value(Row), Unfocused);
  m_pMain->Form().actionShowPC->trigger();
  ASSERT_FALSE(pDasm->HasFocus());
  ASSERT_EQ(pDasm->GetTopRow(), Top) << "the view did not scroll: only the rows asked for are painted";
  EXPECT_EQ(pDasm->GetSelectedRow(), PcLine);
  const QList<QColor> aAfter = Shown();
  EXPECT_EQ(aAfter.value(PcRow), GUI_GetPcLineColor(pDasm->IsActive()));
  EXPECT_NE(aAfter.value(Row), Unfocused);
  EXPECT_FALSE(aAfter.contains(Unfocused));
}

// The side bar's code range of a line that begins at its function's first address is the
// line's first run of instructions, also where the document was shown before the core
// plug-in was there to tell its instructions: the project opens the demo before the target
// is chosen, then the session halts at main. The answer is the same in every process: the
// test runs again in fresh processes, each of which checks the range it shows.
TEST_F(SessionTest, TheSideBarRangeOfAFunctionsFirstLineIsItsRunInEveryProcess) {
  static const char kChild[] = "TAVRO_SIDEBAR_RANGE_CHILD";
  if (!qEnvironmentVariableIsSet(kChild)) {
    const ::testing::TestInfo* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString sFilter = QStringLiteral("--gtest_filter=%1.%2").arg(pInfo->test_suite_name(), pInfo->name());
    for (int i = 0; i < 3; ++i) {
      QProcess Child;
      QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
      Env.insert(QLatin1String(kChild), QStringLiteral("1"));
      Child.setProcessEnvironment(Env);
      Child.setProcessChannelMode(QProcess::MergedChannels);
      Child.start(QCoreApplication::applicationFilePath(), {sFilter});
      ASSERT_TRUE(Child.waitForFinished(180000));
      const QString sOut = QString::fromLocal8Bit(Child.readAll());
      EXPECT_EQ(Child.exitCode(), 0) << "process " << i << ":\n" << sOut.right(3000).toStdString();
      EXPECT_TRUE(sOut.contains(QStringLiteral("[  PASSED  ] 1 test"))) << sOut.right(3000).toStdString();
    }
    return;
  }
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  ASSERT_TRUE(PumpUntil([&] { return pSource->GetActiveFile().sFileName == QStringLiteral("main.c"); }));
  ASSERT_FALSE(COREHOST_IsLoaded());
  ASSERT_TRUE(SelectTarget(false));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  Settle();
  CSrcLoc Line;
  U64 First = ~0ull;
  QList<U64> Run;
  {
    ELFWRAP_LOCK();
    Line = ELFWRAP_GetAddrSrcLoc(ELFWRAP_GetSymAddrRange(FindFunc(QStringLiteral("main"))).Start);
    First = ELFWRAP_GetSrcLocAddr(Line);
    Run = ELFWRAP_GetSrcLocFirstBlockAddrs(Line);
  }
  ASSERT_GT(Run.size(), 1);
  CSourceEditor* pEditor = pSource->GetEditor();
  const int Row = pEditor->GetTextPos(Line).y() - pEditor->GetVScrollBar()->value();
  const SIDEBAR_ADDR_RANGE Shown = pSource->GetSideBar()->RowAddrRanges.value(Row, SIDEBAR_ADDR_RANGE{~0ull, 0});
  EXPECT_EQ(Shown.Addr, First);
  EXPECT_EQ(Shown.Size, Run.last() + 2 - First);
}

INSTANTIATE_TEST_SUITE_P(Targets, CodeWindowsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                           return Info.param ? std::string("Qemu") : std::string("Emulated");
                         });

}  // namespace

// Without a program file the Disassembly shows the target's memory only while connected:
// a disconnect hides its lines (they stay stored) for the empty window's text, and each
// connect, also a reconnect halting where the target was, shows them again.
TEST_F(SessionTest, TheDisassemblyShowsItsLinesAgainAtEveryConnect) {
  ASSERT_TRUE(SelectTarget(false));
  m_pMain->Form().actionWindowShowDisassembly->trigger();
  CDisassemblyWindow* pDasm = CDisassemblyWindow::GetInstance();
  ASSERT_TRUE(PumpUntil([&] { return pDasm->isVisible(); }));
  CDevice* pDevice = CDevice::GetInstance();
  Type(QStringLiteral("Debug.SetConnectMode (2);"));  // attach and halt
  for (int i = 0; i < 2; ++i) {                        // a connect and a reconnect
    SCOPED_TRACE(i);
    Type(QStringLiteral("Debug.Connect ();"));
    ASSERT_TRUE(PumpUntil([&] { return pDevice->IsConnected(); })) << ConsoleText().toStdString();
    Settle();
    EXPECT_FALSE(pDasm->IsEmpty());
    EXPECT_TRUE(pDasm->centralWidget()->isVisible());
    EXPECT_GE(pDasm->FindLineByAddr(pDevice->GetPC()), 0);
    Type(QStringLiteral("Debug.Disconnect ();"));
    ASSERT_TRUE(PumpUntil([&] { return !pDevice->IsConnected(); }));
    Settle();
    EXPECT_TRUE(pDasm->IsEmpty());
    EXPECT_FALSE(pDasm->centralWidget()->isVisible());
  }
}
