// The source and disassembly windows' actions on the emulated target, driven as a user
// drives them: Break.OnChange from the console and from the source window's menu item,
// tracepoints in both side bars, and the disassembly window's go-to dialog, context
// menus, hover tooltips, drag selection and session settings.

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "../gui/GuiTestUtil.h"
#include "SessionFixture.h"
#include "base/SysVars.h"
#include "expr/ExprEval.h"
#include "expr/Symbol.h"
#include "gui/InputDialog.h"
#include "gui/Theme.h"
#include "gui/ToolTip.h"
#include "target/CoreLayer.h"
#include "views/breakpoints/BreakpointLists.h"
#include "views/disassembly/DisassemblyWindow.h"
#include "views/profile/CodeAnalysis.h"
#include "views/source/SideBar.h"
#include "views/source/SourceWindow.h"

using namespace MainWindowTesting;

namespace {

class CodeWindowsActionsTest : public SessionTest {
protected:
  void SetUp() override {
    SessionTest::SetUp();
    ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
    ASSERT_TRUE(SelectTarget(false));
    ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
    QApplication::setActiveWindow(m_pMain);
    ASSERT_TRUE(PumpUntil([&] { return Source()->GetActiveFile().sFileName == QStringLiteral("main.c"); }));
  }
  CSourceWindow* Source() { return CSourceWindow::GetInstance(); }
  CSourceEditor* Editor() { return Source()->GetEditor(); }
  CDisassemblyWindow* Dasm() { return CDisassemblyWindow::GetInstance(); }
  static U64 AddrOf(const char* sExpr) { return EXPR_Evaluate(QString::fromLatin1(sExpr)).GetAddress(); }
  static QString Hex(U64 Addr) { return QStringLiteral("0x") + QString::number(Addr, 16).toUpper(); }
  void Type(const QString& sLine) { m_pMain->GetConsoleWindow()->ExecuteCommand(sLine); }
  // The queue is empty and the last job done (a job leaves the queue as it starts).
  bool WaitForDevice() {
    Settle();
    return CDevice::GetInstance()->FindQueuedJob(JT_ANY, nullptr) < 0;
  }
  // The editor row of a line of main.c, scrolled into view, and its row in the side bar.
  int ShowLine(int Line) {
    const int Row = Editor()->GetTextPos(CSrcLoc{Editor()->GetShownFileNo(), static_cast<U32>(Line), 0, 0}).y();
    Editor()->EnsureRowVisible(Row, 3);
    return Row;
  }
  int BarRow(int EditorRow) { return EditorRow - Editor()->GetVScrollBar()->value(); }
  CSideBar* SourceBar() { return Source()->findChild<CSideBar*>(); }
  // The disassembly window showing an address as Show.Disassembly shows it.
  int ShowInDisassembly(U64 Addr) {
    Type(QStringLiteral("Show.Disassembly ") + Hex(Addr));
    EXPECT_TRUE(PumpUntil([&] { return Dasm()->isVisible() && Dasm()->FindLineByAddr(Addr) >= 0; }));
    Dasm()->EnsureLineVisible(Dasm()->FindLineByAddr(Addr));
    return Dasm()->FindLineByAddr(Addr) - Dasm()->GetTopRow();
  }
  // The first label or source row of the disassembly with that text; -1 when none shows.
  I32 AnnotationRowOf(const QString& sText) {
    const std::vector<DASM_LINE>& L = CDisassemblyWindow::GetLineStore().Lines;
    for (I32 i = 0; i < static_cast<I32>(L.size()); ++i) {
      if (Dasm()->IsAnnotationLine(i) && L[static_cast<size_t>(i)].Text.trimmed() == sText) return i;
    }
    return -1;
  }
  // main in the disassembly: its label row and the source row of its call of Stats_Init.
  void ShowMainsLabelAndSourceRows(I32* pLabelRow, I32* pSourceRow) {
    ShowInDisassembly(AddrOf("main"));
    *pLabelRow = AnnotationRowOf(QStringLiteral("main"));
    *pSourceRow = AnnotationRowOf(QStringLiteral("Stats_Init(&g_SpeedStats);"));
    ASSERT_GE(*pLabelRow, 0);
    ASSERT_GT(*pSourceRow, *pLabelRow);
  }
  // The entries of the popup menu that a context-menu event on the widget opens;
  // *paBare, where given, receives the checkable entries shown without an icon.
  static QStringList MenuOf(QWidget* pTarget, QContextMenuEvent::Reason Reason, QPoint Pos,
                            QStringList* paBare = nullptr) {
    QStringList aEntries;
    QTimer Poll;  // until the menu is open: the window's work before it may run events
    Poll.setInterval(50);
    QObject::connect(&Poll, &QTimer::timeout, [&] {
      QMenu* pMenu = nullptr;
      for (QWidget* pTop : QApplication::topLevelWidgets()) {
        if (auto* p = qobject_cast<QMenu*>(pTop); p != nullptr && p->isVisible()) pMenu = p;
      }
      if (pMenu != nullptr) {
        Poll.stop();
        for (QAction* pAction : pMenu->actions()) {
          aEntries << (pAction->isSeparator() ? QStringLiteral("|") : pAction->text().remove(QLatin1Char('&')));
          if (paBare != nullptr && pAction->isCheckable() && pAction->icon().isNull()) *paBare << aEntries.last();
        }
        pMenu->close();
      }
    });
    Poll.start();
    QContextMenuEvent Event(Reason, Pos, pTarget->mapToGlobal(Pos));
    QApplication::sendEvent(pTarget, &Event);
    return aEntries;
  }
  // A right click on a row of the disassembly's text; the entry is chosen in the menu it
  // opens, with Return as a user does. The number of menus the click opened.
  int RightClickAndChoose(I32 Line, const QString& sEntry) {
    QWidget* pView = Dasm()->GetTextView()->viewport();
    const int h = GUI_GetLineHeight(FONT_ASM_CODE);
    return MenusOfRightClick(pView, QPoint(pView->width() / 3, (Line - Dasm()->GetTopRow()) * h + h / 2),
                             [&](QMenu* pMenu) {
                               for (QAction* pAction : pMenu->actions()) {
                                 if (pAction->text() == sEntry && pAction->isEnabled()) pMenu->setActiveAction(pAction);
                               }
                               QTest::keyClick(pMenu, Qt::Key_Return);
                             });
  }
};

// ---------------------------------------------------------------------------------------
// Break on change

TEST_F(CodeWindowsActionsTest, BreakOnChangeSetsAWriteBreakpointThatHalts) {
  const U64 Tick = AddrOf("g_Status.Tick");
  ASSERT_NE(Tick, ~0ull);
  // Typed in the console: the data breakpoint goes through Break.SetOnSymbol.
  Type(QStringLiteral("Break.OnChange g_Status.Tick"));
  EXPECT_TRUE(PumpUntil([&] {
    return ConsoleText().contains(
        QStringLiteral("Break.SetOnSymbol (\"g_Status.Tick\", AT_WRITE_ONLY, AW_ANY, 0x0, 0xFFFFFFFF)"));
  })) << ConsoleText().toStdString();
  ASSERT_TRUE(WaitForDevice());
  QList<WP_RECORD> aWps = BREAK_GetWatchpoints();
  ASSERT_EQ(aWps.size(), 1);
  EXPECT_EQ(aWps.first().Wp.Addr, Tick);
  EXPECT_EQ(aWps.first().Wp.AccessType, AT_WRITE_ONLY);

  // F5 stops after main's write of g_Status.Tick (line 42).
  CDevice* pDevice = CDevice::GetInstance();
  const U64 Before = pDevice->GetPC();
  m_pMain->Form().actionDebugContinue->trigger();
  ASSERT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished() && pDevice->GetPC() != Before; }, 20000));
  // The halt comes after the storing instruction, the last of line 42.
  const int Line = LineOf(pDevice->GetPC());
  EXPECT_TRUE(Line >= 42 && Line <= 44) << Line;

  // A function has no memory location: the command fails, no data breakpoint is set.
  EXPECT_EQ(ACTION_Perform(279, QStringLiteral("Report")), -1);
  ASSERT_TRUE(WaitForDevice());
  EXPECT_EQ(BREAK_GetWatchpoints().size(), 1);

  // The menu item takes the word at the text cursor.
  const int Row = ShowLine(40);  //   Motor_Init(&g_Motor, TARGET_SPEED);
  const int Col = static_cast<int>(
      Source()->GetFileTextLine(CSrcLoc{Editor()->GetShownFileNo(), 40, 0, 0}).indexOf(QStringLiteral("g_Motor")));
  ASSERT_GT(Col, 0);
  Editor()->GetCanvas()->setFocus();
  Editor()->SetCursorTextPos(QPoint(Col + 2, Row));
  Source()->OnCursorPositionChanged();
  Source()->GetAction(QStringLiteral("actionSrcBreakOnChange"))->trigger();
  EXPECT_TRUE(PumpUntil([&] { return ConsoleText().contains(QStringLiteral("Break.SetOnSymbol (\"g_Motor\"")); }))
      << ConsoleText().toStdString();
  ASSERT_TRUE(WaitForDevice());
  aWps = BREAK_GetWatchpoints();
  ASSERT_EQ(aWps.size(), 2);
  EXPECT_TRUE(aWps.first().Wp.Addr == AddrOf("g_Motor") || aWps.last().Wp.Addr == AddrOf("g_Motor"));
}

// ---------------------------------------------------------------------------------------
// Tracepoints in the side bars

TEST_F(CodeWindowsActionsTest, TracepointsShowInBothSideBars) {
  // A start tracepoint on line 44, a start tracepoint and a breakpoint on line 47, a
  // stop tracepoint on the first instruction of Report.
  const U64 Report = AddrOf("Report");
  ASSERT_NE(Report, ~0ull);
  QList<TP_RECORD> aTps;
  for (const auto& [Op, sLocation] : {std::pair<I32, QString>{TP_OP_START_TRACE, QStringLiteral("main.c:44")},
                                      {TP_OP_START_TRACE, QStringLiteral("main.c:47")},
                                      {TP_OP_STOP_TRACE, Hex(Report)}}) {
    TP_RECORD Tp = BREAK_ParseTracepoint(Op, sLocation);
    ASSERT_NE(Tp.Tp.Addr, ~0ull) << sLocation.toStdString();
    Tp.Tp.Set = BP_STATE_ON;
    aTps << Tp;
  }
  BREAK_SetTracepoints(aTps);
  Type(QStringLiteral("Break.SetOnSrc main.c:47"));
  ASSERT_TRUE(WaitForDevice());
  ASSERT_EQ(BREAK_GetTracepoints().size(), 3);

  // Line rows: the tracepoint icon and the start mark; the breakpoint wins the left side.
  CSideBar* pBar = SourceBar();
  ASSERT_NE(pBar, nullptr);
  const int Row44 = ShowLine(44);
  const int Row47 = ShowLine(47);
  ASSERT_TRUE(PumpUntil([&] { return pBar->MarkerIcons.value(BarRow(Row47)) == SIDEBAR_ICON_BP; }));
  EXPECT_EQ(pBar->MarkerIcons.value(BarRow(Row44)), SIDEBAR_ICON_TP);
  EXPECT_EQ(pBar->PCIcons.value(BarRow(Row44)), SIDEBAR_ICON_TRACE_START);
  EXPECT_EQ(pBar->PCIcons.value(BarRow(Row47)), SIDEBAR_ICON_TRACE_START);

  // Expanded, the line's first instruction carries the large tracepoint and no mark.
  const U64 Line44 = aTps.first().Tp.Addr;
  Editor()->RequestLineExpansion(CSrcLoc{Editor()->GetShownFileNo(), 44, 0, 0});
  ASSERT_TRUE(PumpUntil([&] { return Editor()->GetAddrTextPos(Line44) != QPoint(0, 0); }));
  Source()->UpdateSidebar();
  const int InstRow = Editor()->GetAddrTextPos(Line44).y();
  ASSERT_FALSE(Editor()->GetRow(InstRow).IsSrcLine);
  EXPECT_EQ(pBar->MarkerIcons.value(BarRow(InstRow)), SIDEBAR_ICON_TP_LARGE);
  EXPECT_EQ(pBar->PCIcons.value(BarRow(InstRow)), SIDEBAR_ICON_NONE);

  // The disassembly side bar: tracepoint and stop mark at Report, tracepoint and start
  // mark on line 44's instruction.
  const int ReportRow = ShowInDisassembly(Report);
  CSideBar* pDasmBar = Dasm()->GetSideBar();
  EXPECT_EQ(pDasmBar->MarkerIcons.value(ReportRow), SIDEBAR_ICON_TP);
  EXPECT_EQ(pDasmBar->PCIcons.value(ReportRow), SIDEBAR_ICON_TRACE_STOP);
  const int Row = ShowInDisassembly(Line44);
  EXPECT_EQ(pDasmBar->MarkerIcons.value(Row), SIDEBAR_ICON_TP);
  EXPECT_EQ(pDasmBar->PCIcons.value(Row), SIDEBAR_ICON_TRACE_START);

  // Cleared, the icons go.
  BREAK_ClearAllTracepoints();
  ASSERT_TRUE(WaitForDevice());
  EXPECT_TRUE(PumpUntil([&] { return pDasmBar->PCIcons.value(Row) == SIDEBAR_ICON_NONE; }));
  EXPECT_TRUE(PumpUntil([&] { return pBar->PCIcons.value(BarRow(Row44)) == SIDEBAR_ICON_NONE; }));
}

// ---------------------------------------------------------------------------------------
// The disassembly window

TEST_F(CodeWindowsActionsTest, DisassemblyGoToDialogShowsTheLocationAndRemembersTheInput) {
  const U64 Report = AddrOf("Report");
  ShowInDisassembly(AddrOf("main"));
  QAction* pGoTo = Dasm()->findChild<QAction*>(QStringLiteral("actionAsmGotoAddress"));
  ASSERT_NE(pGoTo, nullptr);
  QString sTitle, sGroup, sDefault, sHint;
  QImage Icon;
  GuiTest::OnModal<CInputDialog>([&](CInputDialog* pDialog) {
    sTitle = pDialog->windowTitle();
    Icon = pDialog->windowIcon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    sGroup = pDialog->groupBox->title();
    sDefault = pDialog->lineEdit->text();
    sHint = pDialog->textEdit->isVisible() ? pDialog->textEdit->toPlainText() : QString();
    pDialog->lineEdit->selectAll();
    QTest::keyClicks(pDialog->lineEdit, QStringLiteral("Report"));
    QTest::keyClick(pDialog->lineEdit, Qt::Key_Return);
  });
  pGoTo->trigger();
  EXPECT_EQ(sTitle, QStringLiteral("Go To"));
  EXPECT_EQ(Icon, QImage(QStringLiteral(":/Resources/Icons/go-to.png"))
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied));  // the action's icon
  EXPECT_EQ(sGroup, QStringLiteral("Disassembly Location:"));
  EXPECT_FALSE(sDefault.isEmpty());
  EXPECT_EQ(sHint, QStringLiteral("Address: \t\t e.g.  0x80000000\nFunction:\t\t e.g.  main\n"
                                  "Label:   \t\t e.g.  $vectors\nRegister:\t\t e.g.  LR"));
  EXPECT_TRUE(PumpUntil([&] { return Dasm()->GetSelectedAddr() == Report; })) << Dasm()->GetSelectedAddr();
  const QString sEcho = QStringLiteral("Show.Disassembly (\"Report\")");
  EXPECT_TRUE(PumpUntil([&] { return ConsoleText().contains(sEcho); }, 3000)) << ConsoleText().toStdString();

  // The last input comes back; a cancel performs nothing.
  GuiTest::OnModal<CInputDialog>([&](CInputDialog* pDialog) {
    sDefault = pDialog->lineEdit->text();
    pDialog->OnRejectButtonClicked();
  });
  pGoTo->trigger();
  EXPECT_EQ(sDefault, QStringLiteral("Report"));
  EXPECT_EQ(pGoTo->data().toInt(), 0);
  QTest::qWait(500);
  EXPECT_EQ(ConsoleText().count(sEcho), 1);

  // A selected text is the default; Escape's operation clears it.
  const int Line = Dasm()->FindLineByAddr(Report) - Dasm()->GetTopRow();
  const int h = GUI_GetLineHeight(FONT_ASM_CODE);
  const int w = GUI_GetTextWidth(FONT_ASM_CODE, QStringLiteral("0"));
  QWidget* pView = Dasm()->GetTextView()->viewport();
  const QString sText = ANALYSIS_GetDisasmText(Report);
  const int MnemonicCol = Dasm()->GetTextColumn() + 1 + (SYSVAR_GetValue(&SysVarTable[PREF_SHOW_ENCODINGS_ASM]) != 0
                                                             ? 2 * static_cast<int>(CORE_GetStaticInfo().MaxInstLen) + 4
                                                             : 0);
  const QString sMnemonic = sText.section(QLatin1Char(' '), 0, 0);
  QTest::mousePress(pView, Qt::LeftButton, Qt::NoModifier, QPoint(MnemonicCol * w, Line * h + h / 2));
  QMouseEvent Drag(QEvent::MouseMove, QPointF((MnemonicCol + sMnemonic.size()) * w, Line * h + h / 2),
                   pView->mapToGlobal(QPointF((MnemonicCol + sMnemonic.size()) * w, Line * h + h / 2)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(pView, &Drag);
  QTest::mouseRelease(pView, Qt::LeftButton, Qt::NoModifier, QPoint((MnemonicCol + sMnemonic.size()) * w, Line * h + h / 2));
  EXPECT_EQ(Dasm()->GetSelectedText().trimmed(), sMnemonic);
  EXPECT_TRUE(Dasm()->IsEscapeKeyOpActive());
  GuiTest::OnModal<CInputDialog>([&](CInputDialog* pDialog) {
    sDefault = pDialog->lineEdit->text();
    pDialog->OnRejectButtonClicked();
  });
  pGoTo->trigger();
  EXPECT_EQ(sDefault.trimmed(), sMnemonic);
  Dasm()->CancelOperation();
  EXPECT_FALSE(Dasm()->IsEscapeKeyOpActive());
}

TEST_F(CodeWindowsActionsTest, DisassemblyMenusTooltipsAndSessionSettings) {
  const U64 Report = AddrOf("Report");
  const int Line = ShowInDisassembly(Report);
  QWidget* pView = Dasm()->GetTextView()->viewport();
  const int h = GUI_GetLineHeight(FONT_ASM_CODE);
  const int w = GUI_GetTextWidth(FONT_ASM_CODE, QStringLiteral("0"));

  // The editor menu from the keyboard, below the selected row, in its order.
  Dasm()->SelectLine(Dasm()->FindLineByAddr(Report), true, true);
  const QStringList aMenu = MenuOf(Dasm(), QContextMenuEvent::Keyboard, QPoint(0, 0));
  const QStringList aRunAndGo = {QStringLiteral("Set Next PC"), QStringLiteral("Run To Cursor"), QStringLiteral("|")};
  EXPECT_GE(aMenu.indexOf(QStringLiteral("Set Next PC")), 0) << aMenu.join(',').toStdString();
  EXPECT_EQ(aMenu.mid(aMenu.indexOf(QStringLiteral("Set Next PC")), 3), aRunAndGo) << aMenu.join(',').toStdString();
  const int GoToPC = static_cast<int>(aMenu.indexOf(QStringLiteral("Go To PC")));
  ASSERT_GE(GoToPC, 0) << aMenu.join(',').toStdString();
  QStringList aSwitches = {"Go To PC", "Go To...", "|", "Source Lines", "Labels"};
  if (Dasm()->findChild<QAction*>(QStringLiteral("actionAsmShowCodeProfile"))->isVisible()) {
    aSwitches << QStringLiteral("Execution Counters");
  }
  aSwitches << QStringLiteral("Instruction Encodings") << QStringLiteral("|");
  EXPECT_EQ(aMenu.mid(GoToPC, static_cast<int>(aSwitches.size())), aSwitches) << aMenu.join(',').toStdString();
  EXPECT_EQ(aMenu.last(), QStringLiteral("Export...")) << aMenu.join(',').toStdString();
  EXPECT_FALSE(aMenu.contains(QStringLiteral("Copy")));  // nothing selected

  // The side bar's menu shows its switch with a check box.
  CSideBar* pDasmBar = Dasm()->findChild<CSideBar*>();
  ASSERT_NE(pDasmBar, nullptr);
  QStringList aBare;
  const QPoint BarPos = pDasmBar->mapTo(Dasm(), QPoint(5, Line * h + h / 2));
  const QStringList aBarMenu = MenuOf(Dasm(), QContextMenuEvent::Mouse, BarPos, &aBare);
  EXPECT_TRUE(aBarMenu.contains(QStringLiteral("Execution Counters"))) << aBarMenu.join(',').toStdString();
  EXPECT_TRUE(aBare.isEmpty()) << aBare.join(',').toStdString();

  // Hovering a register operand shows the register's tooltip, the mnemonic none.
  const QString sText = ANALYSIS_GetDisasmText(Report);  // "PUSH    {R7, LR}"
  const int R7 = static_cast<int>(sText.indexOf(QStringLiteral("R7")));
  ASSERT_GT(R7, 0) << sText.toStdString();
  const int T = Dasm()->GetTextColumn() + (SYSVAR_GetValue(&SysVarTable[PREF_SHOW_ENCODINGS_ASM]) != 0
                                               ? 2 * static_cast<int>(CORE_GetStaticInfo().MaxInstLen) + 4
                                               : 0);
  CToolTip* pTip = CToolTip::GetInstance();
  pTip->Clear();
  QTest::mouseMove(pView, QPoint((T + 1 + R7) * w + w / 2, Line * h + h / 2));
  EXPECT_TRUE(PumpUntil([&] { return pTip->Title == QStringLiteral("R7"); }, 2000)) << pTip->Title.toStdString();
  QTest::mouseMove(pView, QPoint((T + 2) * w, Line * h + h / 2));
  EXPECT_TRUE(PumpUntil([&] { return pTip->Title.isEmpty(); }, 2000)) << pTip->Title.toStdString();

  // The session settings switch the preferences; the action follows.
  QAction* pEncodings = Dasm()->findChild<QAction*>(QStringLiteral("actionAsmShowInstEncodings"));
  ASSERT_NE(pEncodings, nullptr);
  for (const char* sValue : {"1", "no", "yes"}) {
    const bool IsOn = QString::fromLatin1(sValue) != QLatin1String("no");
    EXPECT_TRUE(Dasm()->SetUserSetting(QStringLiteral("InstEncodingsShown"), QString::fromLatin1(sValue)));
    EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[PREF_SHOW_ENCODINGS_ASM]) != 0, IsOn) << sValue;
    Dasm()->UpdateActions();
    EXPECT_EQ(pEncodings->isChecked(), IsOn);
    EXPECT_EQ(Dasm()->GetUserSettingValueStr(Dasm()->GetUserSetting(QStringLiteral("InstEncodingsShown"))),
              IsOn ? QStringLiteral("1") : QStringLiteral("0"));
  }
  EXPECT_FALSE(Dasm()->SetUserSetting(QStringLiteral("ExecCountersShown"), QStringLiteral("maybe")));
  EXPECT_TRUE(Dasm()->GetUserSettings().contains(24));
  // The menu's switch goes through Edit.Preference.
  QAction* pLabels = Dasm()->findChild<QAction*>(QStringLiteral("actionAsmShowLabels"));
  pLabels->trigger();
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[PREF_SHOW_ASM_LABELS]) != 0, pLabels->isChecked());
  pLabels->trigger();
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[PREF_SHOW_ASM_LABELS]) != 0, pLabels->isChecked());
}

// A preference changed from the console reaches the disassembly window's switches at
// once, so the next Ctrl+I or menu press flips the preference again.
TEST_F(CodeWindowsActionsTest, ConsolePreferencesReachTheDisassemblySwitchesAtOnce) {
  ShowInDisassembly(AddrOf("Report"));
  Dasm()->GetTextView()->setFocus();
  struct {
    const char* sPref;
    int Pref;
    const char* sAction;
  } const aCases[] = {{"PREF_SHOW_ENCODINGS_ASM", PREF_SHOW_ENCODINGS_ASM, "actionAsmShowInstEncodings"},
                      {"PREF_SHOW_EXEC_COUNTERS_ASM", PREF_SHOW_EXEC_COUNTERS_ASM, "actionAsmShowCodeProfile"}};
  for (const auto& c : aCases) {
    QAction* pAction = Dasm()->findChild<QAction*>(QLatin1String(c.sAction));
    ASSERT_NE(pAction, nullptr) << c.sAction;
    const bool Was = SYSVAR_GetValue(&SysVarTable[c.Pref]) != 0;
    Type(QStringLiteral("Edit.Preference (%1, %2);").arg(QLatin1String(c.sPref)).arg(Was ? 0 : 1));
    ASSERT_EQ(SYSVAR_GetValue(&SysVarTable[c.Pref]) != 0, !Was) << c.sPref;
    EXPECT_EQ(pAction->isChecked(), !Was) << c.sAction;
    if (c.Pref == PREF_SHOW_ENCODINGS_ASM) {
      QTest::keyClick(Dasm()->GetTextView(), Qt::Key_I, Qt::ControlModifier);
    } else {
      pAction->trigger();
    }
    EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[c.Pref]) != 0, Was) << c.sPref << ": one press flips it back";
    EXPECT_EQ(pAction->isChecked(), Was) << c.sAction;
  }
}

// Run To Cursor and Set Next PC act on the address of the selected row, also where the
// row is a label or a source line of its instruction; without a selected row they are off.
TEST_F(CodeWindowsActionsTest, RunToCursorAndSetNextPCActOnLabelAndSourceRows) {
  CDevice* pDevice = CDevice::GetInstance();
  const U64 Main = AddrOf("main");
  ShowInDisassembly(Main);
  const std::vector<DASM_LINE>& L = CDisassemblyWindow::GetLineStore().Lines;
  const I32 SourceRow = AnnotationRowOf(QStringLiteral("Stats_Init(&g_SpeedStats);"));
  ASSERT_GE(SourceRow, 0);
  const U64 Stats = L[static_cast<size_t>(SourceRow)].Addr;
  ASSERT_GT(Stats, Main);
  QAction* pRunTo = Dasm()->findChild<QAction*>(QStringLiteral("actionAsmRunToCursor"));
  QAction* pSetNext = Dasm()->findChild<QAction*>(QStringLiteral("actionAsmSetNextPC"));
  ASSERT_TRUE(pRunTo != nullptr && pSetNext != nullptr);

  // A click on the source row, then Ctrl+F10: the target runs to its instruction.
  Dasm()->EnsureLineVisible(SourceRow);
  const int h = GUI_GetLineHeight(FONT_ASM_CODE);
  QWidget* pView = Dasm()->GetTextView()->viewport();
  QTest::mouseClick(pView, Qt::LeftButton, Qt::NoModifier,
                    QPoint(pView->width() / 3, (SourceRow - Dasm()->GetTopRow()) * h + h / 2));
  ASSERT_EQ(Dasm()->GetSelectedRow(), SourceRow);
  EXPECT_TRUE(pRunTo->isEnabled());
  EXPECT_TRUE(pSetNext->isEnabled());
  Dasm()->GetTextView()->setFocus();
  QTest::keyClick(Dasm()->GetTextView(), Qt::Key_F10, Qt::ControlModifier);
  EXPECT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished() && pDevice->GetPC() == Stats; }, 10000))
      << std::hex << pDevice->GetPC() << "\n" << ConsoleText().toStdString();
  const QString sStats = QStringLiteral("0x") + QStringLiteral("%1").arg(Stats, 8, 16, QLatin1Char('0')).toUpper();
  const QString sEcho = QStringLiteral("Debug.RunTo (\"%1\")").arg(sStats);
  EXPECT_TRUE(PumpUntil([&] { return ConsoleText().contains(sEcho); }, 3000)) << ConsoleText().toStdString();
  // The halt leaves no row selected: nothing to act on.
  EXPECT_TRUE(PumpUntil([&] { return Dasm()->GetSelectedRow() < 0; }, 3000));
  EXPECT_FALSE(pRunTo->isEnabled());
  EXPECT_FALSE(pSetNext->isEnabled());

  // Set Next PC from the menu of main's label row puts the PC back on main; one menu opens.
  ASSERT_TRUE(WaitForDevice());
  ShowInDisassembly(Main);
  I32 LabelRow = Dasm()->FindLineByAddr(Main);
  while (LabelRow > 0 && L[static_cast<size_t>(LabelRow) - 1].Addr == Main) --LabelRow;
  ASSERT_TRUE(Dasm()->IsAnnotationLine(LabelRow));
  ASSERT_TRUE(L[static_cast<size_t>(LabelRow)].Text.contains(QStringLiteral("main"))) << L[static_cast<size_t>(LabelRow)].Text.toStdString();
  Dasm()->EnsureLineVisible(LabelRow);
  EXPECT_EQ(RightClickAndChoose(LabelRow, pSetNext->text()), 1);
  EXPECT_TRUE(PumpUntil([&] { return pDevice->GetPC() == Main; }, 5000)) << std::hex << pDevice->GetPC();
}

// A label or a source row stands for its instruction in the side bar: a click beside
// main's label row and one beside a source row set the breakpoints at those instructions,
// which gdb's "break *addr" lists in main at the row's source line; the side bar's menu
// beside the label row acts on main's instruction, and a second click clears.
TEST_F(CodeWindowsActionsTest, SideBarBesideLabelAndSourceRowsActsOnTheirInstructions) {
  const U64 Main = AddrOf("main");
  I32 LabelRow = -1, SourceRow = -1;
  ShowMainsLabelAndSourceRows(&LabelRow, &SourceRow);
  if (HasFatalFailure()) return;
  const std::vector<DASM_LINE>& L = CDisassemblyWindow::GetLineStore().Lines;
  const U64 Stats = L[static_cast<size_t>(SourceRow)].Addr;
  ASSERT_EQ(L[static_cast<size_t>(LabelRow)].Addr, Main);
  ASSERT_GT(Stats, Main);
  CSideBar* pBar = Dasm()->GetSideBar();
  const int h = GUI_GetLineHeight(FONT_ASM_CODE);
  // The row scrolled into view, and the point beside it.
  const auto Beside = [&](I32 Line) {
    Dasm()->EnsureLineVisible(Line);
    return QPoint(5, (Line - Dasm()->GetTopRow()) * h + h / 2);
  };
  const auto State = [](U64 Addr) { return BREAK_GetBreakpointByAddr(Addr).State; };
  // Each breakpoint's icon stands on its instruction's row, not on the row clicked.
  for (const auto& [Row, Addr] : {std::pair<I32, U64>{LabelRow, Main}, {SourceRow, Stats}}) {
    QTest::mouseClick(pBar, Qt::LeftButton, Qt::NoModifier, Beside(Row));
    ASSERT_TRUE(WaitForDevice());
    EXPECT_EQ(State(Addr), BP_STATE_ON) << Row;
    const I32 Inst = Dasm()->FindLineByAddr(Addr);
    EXPECT_TRUE(PumpUntil([&, Row = Row] {
      return pBar->MarkerIcons.value(Inst - Dasm()->GetTopRow()) == SIDEBAR_ICON_BP &&
             pBar->MarkerIcons.value(Row - Dasm()->GetTopRow()) == SIDEBAR_ICON_NONE;
    })) << Row;
  }

  // gdb puts "break *addr" of the two addresses in main, the second on the source row's line.
  QProcess Gdb;
  Gdb.start(QStringLiteral("gdb-multiarch"), {"-batch", "-nx", "-ex", "break *" + Hex(Main), "-ex",
                                              "break *" + Hex(Stats), "-ex", "info breakpoints", DemoProgram()});
  ASSERT_TRUE(Gdb.waitForFinished(60000));
  const QString sOut = QString::fromUtf8(Gdb.readAllStandardOutput());
  // "2       breakpoint     keep y   0x00000150 in main at .../main.c:47"
  static const QRegularExpression s_Loc(QStringLiteral("^\\d+\\s+breakpoint.* 0x([0-9a-f]+) in (\\w+) at (\\S+):(\\d+)$"),
                                        QRegularExpression::MultilineOption);
  QList<QRegularExpressionMatch> aTheirs;
  for (auto it = s_Loc.globalMatch(sOut); it.hasNext();) aTheirs << it.next();
  ASSERT_EQ(aTheirs.size(), 2) << sOut.toStdString();
  EXPECT_EQ(aTheirs[0].captured(1).toULongLong(nullptr, 16), Main);
  EXPECT_EQ(aTheirs[1].captured(1).toULongLong(nullptr, 16), Stats);
  EXPECT_EQ(aTheirs[0].captured(2), QStringLiteral("main"));
  EXPECT_EQ(aTheirs[1].captured(2), QStringLiteral("main"));
  QFile Source(aTheirs[1].captured(3));
  ASSERT_TRUE(Source.open(QIODevice::ReadOnly | QIODevice::Text)) << Source.fileName().toStdString();
  const QStringList aLines = QString::fromUtf8(Source.readAll()).split(QLatin1Char('\n'));
  EXPECT_EQ(aLines.value(aTheirs[1].captured(4).toInt() - 1).trimmed(), L[static_cast<size_t>(SourceRow)].Text);

  // The side bar's menu beside main's label row clears main's breakpoint, not the one
  // selected last; a second click beside the source row clears its instruction's.
  EXPECT_EQ(MenusOfRightClick(pBar, Beside(LabelRow),
                              [](QMenu* pMenu) {
                                for (QAction* pAction : pMenu->actions()) {
                                  if (pAction->objectName() == QLatin1String("actionBPClear") && pAction->isVisible() &&
                                      pAction->isEnabled()) {
                                    pMenu->setActiveAction(pAction);
                                  }
                                }
                                QTest::keyClick(pMenu, Qt::Key_Return);
                              }),
            1);
  ASSERT_TRUE(WaitForDevice());
  EXPECT_EQ(State(Main), BP_STATE_OFF);
  EXPECT_EQ(State(Stats), BP_STATE_ON);
  QTest::mouseClick(pBar, Qt::LeftButton, Qt::NoModifier, Beside(SourceRow));
  ASSERT_TRUE(WaitForDevice());
  EXPECT_EQ(State(Stats), BP_STATE_OFF);
}

// Over a label or source row the tooltip is that of the row's own word under the pointer:
// the variable of a source row, the function of a label row.
TEST_F(CodeWindowsActionsTest, LabelAndSourceRowsShowTheTooltipOfTheirWords) {
  I32 LabelRow = -1, SourceRow = -1;
  ShowMainsLabelAndSourceRows(&LabelRow, &SourceRow);
  if (HasFatalFailure()) return;
  const std::vector<DASM_LINE>& L = CDisassemblyWindow::GetLineStore().Lines;
  QWidget* pView = Dasm()->GetTextView()->viewport();
  const int h = GUI_GetLineHeight(FONT_ASM_CODE);
  const int w = GUI_GetTextWidth(FONT_ASM_CODE, QStringLiteral("0"));
  CToolTip* pTip = CToolTip::GetInstance();
  const struct {
    I32 Row;
    const char* sWord;
  } aCases[] = {{SourceRow, "g_SpeedStats"}, {SourceRow, "Stats_Init"}, {LabelRow, "main"}};
  for (const auto& c : aCases) {
    const int Col = static_cast<int>(L[static_cast<size_t>(c.Row)].Text.indexOf(QLatin1String(c.sWord))) + 2;
    Dasm()->EnsureLineVisible(c.Row);
    const int y = (c.Row - Dasm()->GetTopRow()) * h + h / 2;
    pTip->Clear();
    QTest::mouseMove(pView, QPoint(pView->width() - 2 * w, y));  // past the row's text: none
    QTest::mouseMove(pView, QPoint(Col * w + w / 2, y));
    EXPECT_TRUE(PumpUntil([&] { return pTip->Title.contains(QLatin1String(c.sWord)); }, 2000))
        << c.sWord << ": " << pTip->Title.toStdString();
  }
  // Past the row's text no word, no tooltip.
  QTest::mouseMove(pView, QPoint(pView->width() - 2 * w, (LabelRow - Dasm()->GetTopRow()) * h + h / 2));
  EXPECT_TRUE(PumpUntil([&] { return pTip->Title.isEmpty(); }, 2000)) << pTip->Title.toStdString();
}

// Over the operands of an instruction with a comment the tooltip is the operand's: the
// register tooltip over R0 and PC of a PC-relative load.
TEST_F(CodeWindowsActionsTest, OperandsOfAPCRelativeLoadShowTheirRegisters) {
  const U64 Load = AddrOf("main") + 0xE;  // LDR R0, [PC, #...] with its loaded value as comment
  const int Line = ShowInDisassembly(Load);
  const QString sText = ANALYSIS_GetDisasmText(Load);
  ASSERT_TRUE(sText.contains(QLatin1Char(';')) && sText.contains(QStringLiteral("[PC"))) << sText.toStdString();
  QWidget* pView = Dasm()->GetTextView()->viewport();
  const int h = GUI_GetLineHeight(FONT_ASM_CODE);
  const int w = GUI_GetTextWidth(FONT_ASM_CODE, QStringLiteral("0"));
  const int T = Dasm()->GetTextColumn() + (SYSVAR_GetValue(&SysVarTable[PREF_SHOW_ENCODINGS_ASM]) != 0
                                               ? 2 * static_cast<int>(CORE_GetStaticInfo().MaxInstLen) + 4
                                               : 0);
  CToolTip* pTip = CToolTip::GetInstance();
  for (const char* sRegister : {"R0", "PC"}) {
    const int Col = static_cast<int>(sText.indexOf(QLatin1String(sRegister)));
    ASSERT_GT(Col, 0) << sRegister;
    pTip->Clear();
    QTest::mouseMove(pView, QPoint(w, Line * h + h / 2));  // the mnemonic's indent: no tooltip
    QTest::mouseMove(pView, QPoint((T + 1 + Col) * w + w / 2, Line * h + h / 2));
    EXPECT_TRUE(PumpUntil([&] { return pTip->Title == QLatin1String(sRegister); }, 2000))
        << sRegister << ": " << pTip->Title.toStdString();
  }
}

}  // namespace
