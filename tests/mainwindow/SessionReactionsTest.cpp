// The main window's reactions to the program and to the session, as a user meets them:
// the Access column of a C++ program, the RTOS plug-in told of the session and of each
// download, the running memory zone checked at connect, the program's entry point after
// a change of device, Halt offered while the target runs, the status text of a window
// without one, the source window's function box, a stop inside an expanded source
// line, a source file found later, and the Terminal's input line while the program asks
// for input.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "SessionFixture.h"
#include "../gui/GuiTestUtil.h"
#include "base/SysVars.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolSrcLocs.h"
#include "expr/ExprEval.h"
#include "gui/StatusBar.h"
#include "script/windows/RTOSWindow.h"
#include "terminal/TerminalWindow.h"
#include "views/disassembly/DisassemblyWindow.h"
#include "views/source/SourceFilesWindow.h"
#include "views/source/SourceWindow.h"
#include "views/symbols/GlobalsWindow.h"
#include "views/symbols/WatchWindow.h"

using namespace MainWindowTesting;

namespace {

class SessionReactionsTest : public SessionTest {
protected:
  static QByteArray ReadAll(const QString& sPath) {
    QFile File(sPath);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
  }
  static bool IsAccessShown(CWindow* pWindow) {
    auto* pTable = qobject_cast<CModelViewWindow*>(pWindow);
    return pTable != nullptr && !pTable->GetView()->header()->isSectionHidden(SYMCOL_ACCESS);
  }
  // The counts of the test RTOS library's session calls, as its task list shows them.
  static QString RtosCalls() {
    if (RTOS_Window == nullptr) return QString();
    RTOS_Window->RefreshFromPlugin(true);
    return RTOS_Window->GetRowCount() > 1 ? RTOS_Window->GetCellText(1, 1) : QString();
  }
  // The demo projects and their programs, copied into the test's folder.
  void CopyDemo() {
    const QString sDemoDir = TestSupport::BinaryDir() + QStringLiteral("/examples/demo/");
    for (const char* sName : {"Demo.tdebug", "demo.elf", "CortexM_System.svd", "DemoRtos.tdebug", "rtos.elf"}) {
      ASSERT_TRUE(QFile::copy(sDemoDir + QLatin1String(sName), m_Dir.filePath(QLatin1String(sName)))) << sName;
    }
  }
  // File > Open, the file of the test's folder chosen in its dialog.
  void OpenByMenu(const char* sName) {
    const QString sPath = m_Dir.filePath(QLatin1String(sName));
    GuiTest::OnModal<QFileDialog>(
        [sPath](QFileDialog* pDialog) {
          pDialog->selectFile(sPath);
          static_cast<QDialog*>(pDialog)->accept();
        },
        m_pMain);
    m_pMain->Form().actionFileOpen->trigger();
  }
  // The colour that most of the widget's pixels have, as it paints itself.
  static QRgb MostPaintedColor(QWidget* pWidget) {
    const QImage Image = pWidget->grab().toImage();
    QHash<QRgb, int> Counts;
    for (int y = 0; y < Image.height(); ++y) {
      for (int x = 0; x < Image.width(); ++x) ++Counts[Image.pixel(x, y) | 0xFF000000u];
    }
    QRgb Most = 0;
    for (auto it = Counts.cbegin(); it != Counts.cend(); ++it) {
      if (it.value() > Counts.value(Most)) Most = it.key();
    }
    return Most;
  }
  bool WaitForHalt() {
    CDevice* pDevice = CDevice::GetInstance();
    return PumpUntil([&] {
      return pDevice->IsHaltedPublished() && pDevice->FindQueuedJob(JT_ANY, nullptr) < 0 &&
             m_pMain->Form().actionDebugStepOver->isEnabled();
    });
  }
};

// Global and Watched Data show their Access column for a C++ program and not for a C one.
TEST_F(SessionReactionsTest, ACppProgramShowsTheAccessColumn) {
  CWindow* pGlobals = Window<CGlobalsWindow>("Global Data");
  CWindow* pWatch = Window<CWatchWindow>("Watched Data");
  ACTION_Perform(ID_FILE_OPEN, TestSupport::ProgramsDir() + QStringLiteral("/classes-cm3-O0-dwarf5.elf"));
  EXPECT_TRUE(IsAccessShown(pGlobals));
  EXPECT_TRUE(IsAccessShown(pWatch));
  ACTION_Perform(ID_FILE_OPEN, TestSupport::ProgramPath("basic", "cm3", "O0", 5));
  EXPECT_FALSE(IsAccessShown(pGlobals));
  EXPECT_FALSE(IsAccessShown(pWatch));
}

// The RTOS library hears of the session as it is loaded while no target is connected, at
// the first halt after each download, and not at all when it is loaded while the target
// runs.
TEST_F(SessionReactionsTest, TheRtosPluginHearsOfTheSessionAndOfEachDownload) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(false));
  Type(QStringLiteral("Project.SetOSPlugin (\"%1\");").arg(QStringLiteral(TAVRO_RTOS_TEST_PLUGIN)));
  ASSERT_NE(RTOS_Window, nullptr);
  EXPECT_EQ(RtosCalls(), QStringLiteral("init 1 start 1 end 1"));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  EXPECT_TRUE(PumpUntil([&] { return RtosCalls() == QStringLiteral("init 1 start 2 end 1"); }, 5000))
      << RtosCalls().toStdString();
  Type(QStringLiteral("Debug.Download ();"));
  ASSERT_TRUE(WaitForHalt());
  EXPECT_TRUE(PumpUntil([&] { return RtosCalls() == QStringLiteral("init 1 start 3 end 1"); }, 5000))
      << RtosCalls().toStdString();

  // Loaded again while halted: OnDebugEnd, then OnDebugStart.
  Type(QStringLiteral("Project.SetOSPlugin (\"%1\");").arg(QStringLiteral(TAVRO_RTOS_TEST_PLUGIN)));
  const QString sHalted = RtosCalls();
  EXPECT_TRUE(sHalted == QStringLiteral("init 1 start 1 end 1") || sHalted == QStringLiteral("init 2 start 4 end 2"))
      << sHalted.toStdString();
  // Loaded again while running: neither.
  ACTION_Perform(ID_DEBUG_CONTINUE);
  ASSERT_TRUE(PumpUntil([] { return !CDevice::GetInstance()->IsHaltedPublished(); }));
  Type(QStringLiteral("Project.SetOSPlugin (\"%1\");").arg(QStringLiteral(TAVRO_RTOS_TEST_PLUGIN)));
  // (A library loaded anew starts its counts from 0; one that stayed in memory goes on.)
  const QStringList aHalted = sHalted.split(QLatin1Char(' '));
  const QString sGoneOn = QStringLiteral("init %1 start %2 end %3").arg(aHalted.value(1).toInt() + 1).arg(aHalted.value(3), aHalted.value(5));
  const QString sRunning = RtosCalls();
  EXPECT_TRUE(sRunning == QStringLiteral("init 1 start 0 end 0") || sRunning == sGoneOn) << sRunning.toStdString();
}

// An RTOS library asks for a structure's member offsets by the structure's tag; a bit-field
// that the program places by its bit offset alone has no byte offset: the library gets -1 and
// the user a warning, not the offset of the structure's first field.
TEST_F(SessionReactionsTest, TheRtosLibraryFindsMembersByTagAndNoByteOffsetForABitField) {
  qputenv("TAVRO_TEST_SYMINFO", "Point.y;Flags.mode;Flags.nosuch;g_records");
  ASSERT_TRUE(OpenProject(WriteProject(TestSupport::ProgramPath("basic", "cm3", "O0", 5))));
  Type(QStringLiteral("Project.SetOSPlugin (\"%1\");").arg(QStringLiteral(TAVRO_RTOS_TEST_PLUGIN)));
  ASSERT_NE(RTOS_Window, nullptr);
  RTOS_Window->RefreshFromPlugin(true);
  qunsetenv("TAVRO_TEST_SYMINFO");
  ASSERT_EQ(RTOS_Window->GetRowCount(), 6);
  const ELF_SYM_HANDLE Records = ELFWRAP_FindSymsByName(QStringLiteral("g_records"), true, false, false, false, false).value(0);
  ASSERT_NE(Records, 0u);
  const struct {
    const char* sQuery;
    QString sAnswer;
  } aRows[] = {
      {"Point.y", QStringLiteral("0 0x4 4")},
      {"Flags.mode", QStringLiteral("-1 0x0 0")},
      {"Flags.nosuch", QStringLiteral("-1 0x0 0")},
      {"g_records", QStringLiteral("0 0x%1 %2").arg(ELFWRAP_GetSymAddr(Records, false), 0, 16).arg(ELFWRAP_GetSymSize(Records))},
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(RTOS_Window->GetCellText(2 + i, 0), QString::fromLatin1(aRows[i].sQuery));
    EXPECT_EQ(RTOS_Window->GetCellText(2 + i, 1), aRows[i].sAnswer) << aRows[i].sQuery;
  }
  const QString sWarning = QStringLiteral("plugin call to DEBUGGER_GetSymInfo: byte offset of member mode could not be determined");
  EXPECT_TRUE(PumpUntil([&] { return ConsoleText().contains(sWarning, Qt::CaseInsensitive); }, 3000)) << ConsoleText().toStdString();
  EXPECT_FALSE(ConsoleText().contains(QStringLiteral("member nosuch")));  // the log file's line only
}

// A running memory zone set while no target was connected is checked as the target
// connects: one that the target lacks is reported and cleared.
TEST_F(SessionReactionsTest, AnUnknownRunningMemoryZoneIsReportedAtConnect) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(false));
  Type(QStringLiteral("Project.SetMemZoneRunning (\"NoSuchZone\");"));
  SYSVAR* pZone = &SysVarTable[VAR_MEM_ZONE_RUNNING];
  ASSERT_EQ(SYSVAR_GetText(pZone), QStringLiteral("NoSuchZone"));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  EXPECT_TRUE(ConsoleText().contains(QStringLiteral("NoSuchZone"))) << ConsoleText().toStdString();
  EXPECT_TRUE(SYSVAR_GetText(pZone).isEmpty());
}

// A change of the target device shows the program's entry point again in the source
// window.
TEST_F(SessionReactionsTest, ADeviceChangeShowsTheEntryPoint) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(false));
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  ASSERT_TRUE(PumpUntil([&] { return pSource->GetActiveFile().sFileName == QStringLiteral("main.c"); }));
  const QString sMotor = QDir(TestSupport::DataDir() + QStringLiteral("/../../examples/demo/src")).absoluteFilePath("motor.c");
  ACTION_Perform(ID_FILE_OPEN, sMotor);
  ASSERT_EQ(pSource->GetActiveFile().sFileName, QStringLiteral("motor.c"));
  Type(QStringLiteral("Project.SetDevice (\"LM3S6965\");"));
  EXPECT_TRUE(PumpUntil([&] { return pSource->GetActiveFile().sFileName == QStringLiteral("main.c"); }, 5000))
      << pSource->GetActiveFile().sFileName.toStdString();
}

// While the target runs, the periodic tick offers Halt in place of Continue, also when
// the commands' state was left behind.
TEST_F(SessionReactionsTest, TheTickOffersHaltWhileTheTargetRuns) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(false));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  ACTION_Perform(ID_DEBUG_CONTINUE);
  ASSERT_TRUE(PumpUntil([] { return !CDevice::GetInstance()->IsHaltedPublished(); }));
  QAction* pHalt = m_pMain->Form().actionDebugHalt;
  QAction* pContinue = m_pMain->Form().actionDebugContinue;
  ASSERT_TRUE(PumpUntil([&] { return pHalt->isVisible(); }));
  pHalt->setVisible(false);
  pContinue->setVisible(true);
  pContinue->setEnabled(true);
  EXPECT_TRUE(PumpUntil([&] { return pHalt->isVisible() && pHalt->isEnabled(); }, 2000));
  EXPECT_FALSE(pContinue->isVisible());
  EXPECT_FALSE(pContinue->isEnabled());
}

// A window that has no status text of its own shows the source viewer's.
TEST_F(SessionReactionsTest, AWindowWithoutStatusTextShowsTheSourceViewers) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  ASSERT_TRUE(PumpUntil([&] { return pSource->GetActiveFile().sFileName == QStringLiteral("main.c"); }));
  ASSERT_FALSE(pSource->GetStatusText().isEmpty());
  QApplication::setActiveWindow(m_pMain);
  CWindow* pBreakpoints = m_pMain->FindWindowByName(QStringLiteral("Breakpoints"), false);
  ASSERT_TRUE(pBreakpoints->GetStatusText().isEmpty());
  QLabel* pLabel = CStatusBar::GetInstance()->GetWindowStatusLabel();
  pLabel->clear();
  m_pMain->ShowDebugWindow(pBreakpoints, true);
  EXPECT_TRUE(PumpUntil([&] { return pLabel->text() == pSource->GetStatusText(); }, 3000))
      << pLabel->text().toStdString();
}

// File > Open of another project, or of a program in an empty project, puts the source
// viewer's cursor on main's line while the file dialog has the focus: the status bar
// shows that position, not the one the cursor had before, nor one from before the
// cursor moved; with no document shown it shows none.
TEST_F(SessionReactionsTest, TheStatusBarShowsTheCursorAfterAnotherProjectOrProgramOpens) {
  ASSERT_NO_FATAL_FAILURE(CopyDemo());
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  QLabel* pLabel = CStatusBar::GetInstance()->GetWindowStatusLabel();
  const auto MainLine = [] { return ELFWRAP_GetSymDeclSrcLoc(FindFunc(QStringLiteral("main"))).Line; };
  const auto ShowsCursorOnMain = [&](const char* sFile) {
    return PumpUntil([&] {
      return pSource->GetActiveFile().sFileName == QLatin1String(sFile) &&
             pLabel->text().startsWith(QStringLiteral("Ln %1  Ch ").arg(MainLine())) &&
             pLabel->text() == pSource->GetStatusText();
    }, 10000);
  };

  OpenByMenu("Demo.tdebug");
  ASSERT_TRUE(ShowsCursorOnMain("main.c")) << pLabel->text().toStdString();
  // The caret put at Ln 30 Ch 16 in the editor.
  QApplication::setActiveWindow(m_pMain);
  pSource->SetFocus();
  const int Row = pSource->GetEditor()->GetTextPos(CSrcLoc{pSource->GetActiveFile().FileNo, 30, 0, 0}).y();
  pSource->SetCursorTextPos(QPoint(15, Row));
  ASSERT_TRUE(PumpUntil([&] { return pLabel->text() == QStringLiteral("Ln 30  Ch 16"); }, 3000))
      << pLabel->text().toStdString();

  OpenByMenu("DemoRtos.tdebug");
  EXPECT_TRUE(ShowsCursorOnMain("rtos.c")) << pLabel->text().toStdString();

  // The empty project shows no document, and no position.
  ACTION_Perform(MainWindowIds::ID_FILE_NEW_PROJECT);
  EXPECT_TRUE(PumpUntil([&] { return pLabel->text().isEmpty(); }, 3000)) << pLabel->text().toStdString();
  OpenByMenu("demo.elf");
  EXPECT_TRUE(ShowsCursorOnMain("main.c")) << pLabel->text().toStdString();
}

// The source window's function box names the function that holds the cursor: main once
// File > Open of another project has put the cursor on main's line (not the file's
// first function), then the function the user clicks into; a click between two
// functions leaves it.
TEST_F(SessionReactionsTest, TheFunctionBoxNamesTheFunctionAtTheCursor) {
  ASSERT_NO_FATAL_FAILURE(CopyDemo());
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  CSourceEditor* pEditor = pSource->GetEditor();
  QComboBox* pBox = pSource->GetSymbolsBox();
  const auto Names = [&](const char* sFile, const char* sFunction) {
    return PumpUntil([&] {
      return pSource->GetActiveFile().sFileName == QLatin1String(sFile) && pBox->currentText() == QLatin1String(sFunction);
    }, 10000);
  };
  OpenByMenu("Demo.tdebug");
  ASSERT_TRUE(Names("main.c", "main")) << pBox->currentText().toStdString();
  OpenByMenu("DemoRtos.tdebug");
  ASSERT_TRUE(Names("rtos.c", "main")) << pBox->currentText().toStdString();
  const int MainLine = static_cast<int>(ELFWRAP_GetSymDeclSrcLoc(FindFunc(QStringLiteral("main"))).Line);
  ASSERT_EQ(pEditor->GetRow(pEditor->GetCursorTextPos().y()).DocLine, MainLine);

  // Clicks on a line of blinky_task's body, then on the blank line after sensor_task.
  QApplication::setActiveWindow(m_pMain);
  pSource->SetFocus();
  const SRCLOC_SPAN Blinky = ELFWRAP_GetFuncLineSpan(FindFunc(QStringLiteral("blinky_task")));
  const SRCLOC_SPAN Sensor = ELFWRAP_GetFuncLineSpan(FindFunc(QStringLiteral("sensor_task")));
  ASSERT_GT(Blinky.Last.Line, Blinky.First.Line + 1);
  const auto ClickLine = [&](U32 Line) {
    const int Row = pEditor->GetTextPos(CSrcLoc{pEditor->GetShownFileNo(), Line, 0, 0}).y();
    pEditor->EnsureRowVisible(Row, 3);
    const int h = pEditor->GetRowHeight();
    QTest::mouseClick(pEditor->GetCanvas(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(pEditor->GetTextLeft() + 2, pEditor->GetViewLine(Row) * h + h / 2));
    return pEditor->GetRow(pEditor->GetCursorTextPos().y()).DocLine == static_cast<int>(Line);
  };
  ASSERT_TRUE(ClickLine(Blinky.First.Line + 1));
  EXPECT_EQ(pBox->currentText(), QStringLiteral("blinky_task"));
  ASSERT_TRUE(ClickLine(Sensor.Last.Line + 1));
  EXPECT_EQ(pBox->currentText(), QStringLiteral("blinky_task"));
}

// A stop at an instruction breakpoint inside a line that the source viewer shows
// expanded keeps the source viewer active; the Disassembly window stays closed.
TEST_F(SessionReactionsTest, AStopInsideAnExpandedLineStaysInTheSourceViewer) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(false));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  CDevice* pDevice = CDevice::GetInstance();
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  CSourceEditor* pEditor = pSource->GetEditor();
  ASSERT_TRUE(PumpUntil([&] { return pSource->GetPcLoc().IsValid(); }));
  // The first line after the PC's whose code holds an instruction that starts no line.
  CSrcLoc Line = pSource->GetPcLoc();
  U64 Inside = ~0ull;
  for (int i = 1; i < 40 && Inside == ~0ull; ++i) {
    Line.Line = pSource->GetPcLoc().Line + static_cast<U32>(i);
    const QList<U64> aAddrs = CSourceEditor::GetSrcLocAddrs(Line);
    for (qsizetype a = 1; a < aAddrs.size(); ++a) {
      if (aAddrs.at(a) > pDevice->GetPC() && !ELFWRAP_IsSrcLineStart(aAddrs.at(a))) {
        Inside = aAddrs.at(a);
        break;
      }
    }
  }
  ASSERT_NE(Inside, ~0ull);
  pEditor->RequestLineExpansion(Line);
  ASSERT_TRUE(PumpUntil([&] { return pEditor->GetAddrTextPos(Inside) != QPoint(0, 0); }));
  Type(QStringLiteral("Break.Set (0x%1);").arg(Inside, 0, 16));
  ASSERT_TRUE(PumpUntil([&] { return pDevice->BpListFind(Inside) >= 0; }));
  ACTION_Perform(ID_DEBUG_CONTINUE);
  ASSERT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished() && pDevice->GetPC() == Inside; }));
  ASSERT_TRUE(WaitForHalt());
  Settle();  // the halt's event has reached the main window
  EXPECT_TRUE(pSource->IsActive());
  EXPECT_FALSE(m_pMain->GetDisassemblyWindow()->IsActive());
  EXPECT_TRUE(m_pMain->GetDisassemblyWindow()->GetDock()->isHidden());
}

// A source file that was missing and is found later, in a search folder, shows its new
// path in the Source Files window; the source viewer, which showed the missing file,
// opens the copy (and does not reopen it again for each path the finder reports meanwhile).
TEST_F(SessionReactionsTest, ASourceFileFoundLaterShowsItsNewPath) {
  // The demo as if built in a folder that no longer exists.
  QByteArray Elf = ReadAll(DemoProgram());
  ASSERT_TRUE(Elf.contains("/examples/demo/src"));
  Elf.replace("/examples/demo/src", "/examples/demo/old");
  const QString sElf = m_Dir.filePath(QStringLiteral("moved.elf"));
  {
    QFile File(sElf);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Elf);
  }
  const QString sSearch = m_Dir.filePath(QStringLiteral("sources"));
  ASSERT_TRUE(QDir().mkpath(sSearch));
  const QString sProject = m_Dir.filePath(QStringLiteral("Moved.tdebug"));
  {
    QFile File(sProject);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(QStringLiteral("void OnProjectLoad (void) {\n  Project.AddSearchPath (\"%1\");\n  File.Open (\"%2\");\n}\n")
                   .arg(sSearch, sElf)
                   .toUtf8());
  }
  ASSERT_TRUE(OpenProject(sProject));
  auto* pFiles = Window<CSourceFilesWindow>("Source Files");
  ASSERT_NE(pFiles, nullptr);
  const auto PathOfMain = [&] {
    for (const SRC_DOCUMENT& Doc : pFiles->GetModel()->GetDocuments()) {
      if (Doc.sFileName == QStringLiteral("main.c")) return Doc.sFilePath;
    }
    return QString();
  };
  const QString sOld = PathOfMain();
  ASSERT_TRUE(sOld.endsWith(QStringLiteral("/examples/demo/old/main.c"))) << sOld.toStdString();

  const QString sDemoMain =
      QDir(TestSupport::DataDir() + QStringLiteral("/../../examples/demo/src")).absoluteFilePath("main.c");
  ASSERT_TRUE(QFile::copy(sDemoMain, sSearch + QStringLiteral("/main.c")));
  ACTION_Perform(ID_FILE_OPEN, sOld);
  EXPECT_EQ(PathOfMain(), sSearch + QStringLiteral("/main.c"));
  // The source viewer, which showed the missing file, shows the copy.
  EXPECT_EQ(CSourceWindow::GetInstance()->GetActiveFile().sFilePath, sSearch + QStringLiteral("/main.c"));
}

// The RISC-V program asks the terminal for a line and then for a character: while each
// request is pending the input line and its arrow are pale green, and both return to the
// background of an input line once the request is answered.
TEST_F(SessionReactionsTest, TheTerminalsInputLineIsPaleGreenWhileTheProgramWaitsForInput) {
  ASSERT_TRUE(OpenProject(WriteProject(TestSupport::ProgramPath("semihost", "rv32", "O0", 4), false)));
  ASSERT_TRUE(SelectTarget(false, "rv32"));
  Type(QStringLiteral("Project.ConfigSemihosting (\"InputViaTerminal=1,AllowOpenWrite=0,AllowOpenRead=0\");"));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  bool Ok = false;
  const U64 AskInput = EXPR_Evaluate(QStringLiteral("&g_askInput")).GetValueUnsigned(&Ok, false);
  ASSERT_TRUE(Ok);
  Type(QStringLiteral("Target.WriteU32 (0x%1, 1);").arg(AskInput, 0, 16));
  m_pMain->Form().actionDebugContinue->trigger();
  CTerminalWindow* pTerminal = CTerminalWindow::GetInstance();
  QLineEdit* pInput = pTerminal->GetInputLine();
  QWidget* pArrow = pTerminal->findChild<QLabel*>(QStringLiteral("label"));
  ASSERT_NE(pArrow, nullptr);
  const QRgb Base = pInput->palette().color(QPalette::Base).rgb();
  const QRgb PaleGreen = 0xFF98FB98u;
  for (const char* sAnswer : {"hi", "x"}) {
    SCOPED_TRACE(sAnswer);
    ASSERT_TRUE(PumpUntil([&] { return pTerminal->IsInputRequested(); }, 20000)) << ConsoleText().toStdString();
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(MostPaintedColor(pInput), PaleGreen);
    EXPECT_EQ(MostPaintedColor(pArrow), PaleGreen);
    QTest::keyClicks(pInput, QLatin1String(sAnswer));
    QTest::keyClick(pInput, Qt::Key_Return);
    ASSERT_FALSE(pTerminal->IsInputRequested());
    EXPECT_EQ(MostPaintedColor(pInput), Base);
    EXPECT_EQ(MostPaintedColor(pArrow), Base);
  }
}

}  // namespace
