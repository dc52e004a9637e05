// The source window driven as a user drives it, on the emulated target (and on QEMU
// where the run control is concerned): the editor's context menu on source and
// instruction rows, Ctrl+F10 and Set Next Statement from the cursor, the header bar
// following a step into another function, value and register tooltips on hover, side-bar
// breakpoints, a preference change with unsaved edits, the session lines, the Window
// menu's document entries, the editor's Expand All and Collapse All and the actions that
// follow an expansion, breakpoints that follow lines typed in or removed, the line-number
// submenu, steps while another document is shown, the side bar's execution counters
// during a traced run and the status bar's cursor position however the cursor moves.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "SessionFixture.h"
#include "../gui/GuiTestUtil.h"
#include "base/SysVars.h"
#include "base/Timer.h"
#include "commands/CommandText.h"
#include "commands/EditActionIds.h"
#include "commands/ShowActionIds.h"
#include "commands/WatchActionIds.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SourceFiles.h"
#include "gui/BacktraceSelection.h"
#include "gui/CoreRegisterNames.h"
#include "gui/InputDialog.h"
#include "gui/StatusBar.h"
#include "gui/ToolTip.h"
#include "project/Project.h"
#include "project/UserFile.h"
#include "support/SourceText.h"
#include "target/CoreProgram.h"
#include "target/DeviceDataManager.h"
#include "views/breakpoints/BreakpointLists.h"
#include "views/profile/CodeAnalysis.h"
#include "views/profile/CodeProfileWindow.h"
#include "views/source/SideBar.h"
#include "views/source/SourceWindow.h"

using namespace MainWindowTesting;

namespace {

using EditCommandIds::ID_EDIT_COPY;
using ShowCommandIds::ID_SHOW_DATA;
using TestSupport::LineOfText;
using TestSupport::ProgramSource;
using WatchCommandIds::ID_WATCH_ADD;

class SourceInteractionTest : public SessionTest {
protected:
  CSourceWindow* Source() { return CSourceWindow::GetInstance(); }
  CSourceEditor* Editor() { return Source()->GetEditor(); }
  QWidget* Canvas() { return Editor()->GetCanvas(); }

  bool StartOn(const QString& sProgram, bool IsQemu) {
    if (!QFile::exists(sProgram)) return false;
    EXPECT_TRUE(OpenProject(WriteProject(sProgram)));
    EXPECT_TRUE(SelectTarget(IsQemu));
    const bool IsStarted = StartSession();
    EXPECT_TRUE(IsStarted) << ConsoleText().toStdString();
    QApplication::setActiveWindow(m_pMain);
    return IsStarted;
  }
  bool WaitForStop(U64 Before) {
    CDevice* pDevice = CDevice::GetInstance();
    return PumpUntil([&] {
      return pDevice->IsHaltedPublished() && !pDevice->IsSrcStepInProgress() && pDevice->GetPCStatus() == 0 &&
             pDevice->GetPC() != Before && m_pMain->Form().actionDebugStepOver->isEnabled() &&
             Source()->GetPC() == pDevice->GetPC();
    });
  }
  // The editor row of a document line of the shown file, scrolled into view.
  int ShowLine(int Line) {
    const int Row = Editor()->GetTextPos(CSrcLoc{Editor()->GetShownFileNo(), static_cast<U32>(Line), 0, 0}).y();
    Editor()->EnsureRowVisible(Row, 3);
    return Row;
  }
  void PutCursor(int Row) {
    Canvas()->setFocus();
    Editor()->SetCursorTextPos(QPoint(0, Row));
    Source()->OnCursorPositionChanged();
  }
  // A left click in the side bar beside an editor row.
  void ClickBarRow(int Row) {
    CSideBar* pBar = Source()->GetSideBar();
    const int v = Row - Editor()->GetVScrollBar()->value();
    QTest::mouseClick(pBar, Qt::LeftButton, Qt::NoModifier, QPoint(5, v * pBar->RowHeight + pBar->RowHeight / 2));
  }
  // The side bar's marker icon beside an editor row.
  int BarIcon(int Row) {
    return Source()->GetSideBar()->MarkerIcons.value(Row - Editor()->GetVScrollBar()->value(), SIDEBAR_ICON_NONE);
  }
  // The canvas point in the middle of a character.
  QPoint PointOf(int Row, int Col) {
    CSourceEditor* p = Editor();
    const int x = p->GetTextLeft() + p->GetColX(Row, Col) - p->GetHScrollBar()->value() + p->GetCharWidth() / 2;
    return QPoint(x, p->GetViewLine(Row) * p->GetRowHeight() + p->GetRowHeight() / 2);
  }
  // With TAVRO_SCREENSHOT_DIR set, a picture of the screen for the closing note.
  static void Shot(const char* sName) {
    const QString sDir = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
    if (sDir.isEmpty()) return;
    QTest::qWait(300);
    QGuiApplication::primaryScreen()->grabWindow(0).save(sDir + QLatin1Char('/') + QLatin1String(sName) +
                                                        QStringLiteral(".png"));
  }
  // The entries of the context menu that a keyboard request opens at the cursor; the
  // entry of the text sChoice, where given and offered, is chosen with the keyboard.
  QStringList EditorMenu(const char* sShot = nullptr, const QString& sChoice = QString()) {
    QStringList aEntries;
    const std::unique_ptr<QTimer> pPoll = WhenMenuShows([&](QMenu* pMenu) {
      if (sShot != nullptr) Shot(sShot);
      QAction* pChosen = nullptr;
      for (QAction* pAction : pMenu->actions()) {
        if (pAction->isSeparator()) continue;
        aEntries << pAction->text().remove(QLatin1Char('&'));
        if (aEntries.last() == sChoice) pChosen = pAction;
      }
      if (pChosen != nullptr) {
        pMenu->setActiveAction(pChosen);
        QTest::keyClick(pMenu, Qt::Key_Return);
      } else {
        pMenu->close();
      }
    });
    QContextMenuEvent Event(QContextMenuEvent::Keyboard, QPoint(2, 2), Canvas()->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(Canvas(), &Event);
    return aEntries;
  }
  // The context menu that a keyboard request opens at the cursor, with the entry sChoice
  // of its submenu sSub chosen with the keyboard: the entries of the menu and, after the
  // submenu's, its own as "Sub/Entry"; a checked entry ends in "+". *paBare receives the
  // checkable entries shown without an icon.
  QStringList EditorMenuChoice(const QString& sSub, const QString& sChoice, QStringList* paBare) {
    QStringList aEntries;
    paBare->clear();
    std::function<void(QMenu*, const QString&)> Collect = [&](QMenu* pMenu, const QString& sPrefix) {
      for (QAction* pAction : pMenu->actions()) {
        if (pAction->isSeparator()) continue;
        const QString sText = sPrefix + pAction->text().remove(QLatin1Char('&')) + (pAction->isChecked() ? "+" : "");
        aEntries << sText;
        if (pAction->isCheckable() && pAction->icon().isNull()) *paBare << sText;
        if (pAction->menu() != nullptr && sPrefix.isEmpty()) Collect(pAction->menu(), sText + QLatin1Char('/'));
      }
    };
    const auto CloseAll = [] {
      while (QWidget* pPopup = QApplication::activePopupWidget()) pPopup->close();
    };
    std::unique_ptr<QTimer> pSubPoll;
    const std::unique_ptr<QTimer> pPoll = WhenMenuShows([&](QMenu* pMenu) {
      Collect(pMenu, QString());
      QAction* pSub = nullptr;
      for (QAction* pAction : pMenu->actions()) {
        if (pAction->menu() != nullptr && pAction->text().remove(QLatin1Char('&')) == sSub) pSub = pAction;
      }
      if (pSub == nullptr) return CloseAll();
      pMenu->setActiveAction(pSub);
      QTest::keyClick(pMenu, Qt::Key_Right);  // opens the submenu
      pSubPoll = WhenMenuShows([&](QMenu* pOpen) {
        for (QAction* pAction : pOpen->actions()) {
          if (pAction->text().remove(QLatin1Char('&')) != sChoice) continue;
          pOpen->setActiveAction(pAction);
          QTest::keyClick(pOpen, Qt::Key_Return);
          return;
        }
        CloseAll();
      }, pSub->menu());
    });
    QContextMenuEvent Event(QContextMenuEvent::Keyboard, QPoint(2, 2), Canvas()->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(Canvas(), &Event);
    return aEntries;
  }
  // Hovers a position and waits for the delayed tooltip; its title (empty without one).
  // The tip of the last hover goes first, as when the pointer leaves it: the offscreen
  // platform hands a pointer move to the first-made window at the point, and the tooltip
  // window, made once per process, comes before every later test's main window.
  QString Hover(QPoint Pos) {
    CToolTip* pTip = CToolTip::GetInstance();
    pTip->Clear();
    pTip->hide();
    QCoreApplication::processEvents();
    QTest::mouseMove(Canvas(), Pos);
    // The window sets up the tip when its delay timer runs out: wait for that, not for a time.
    EXPECT_TRUE(PumpUntil([this] { return !Source()->GetTooltipDelayTimer()->isActive(); }, 10000));
    return pTip->Title;
  }
  // Edit.Preference as the console performs it; where the main window has no handler for
  // it yet, what the handler does: the value set and the change handed to the windows.
  void EditPreference(int Id, I64 Value) {
    ACTION_EditPreference(Id, static_cast<U64>(Value), false, true);
    if (static_cast<I64>(SYSVAR_GetValue(&SysVarTable[Id])) != Value) {
      SYSVAR_SetValue(&SysVarTable[Id], static_cast<U64>(Value), false);
      emit m_pMain->UserPreferenceEdited(Id, Value);
    }
  }
  static std::string TipText() {
    CToolTip* pTip = CToolTip::GetInstance();
    return (pTip->Title + QStringLiteral(": ") + pTip->GetNames().join(',') + QStringLiteral(" = ") +
            pTip->GetValues().join(',')).toStdString();
  }
  QString TipValue(const QString& sLabel) {
    CToolTip* pTip = CToolTip::GetInstance();
    const int i = static_cast<int>(pTip->GetNames().indexOf(sLabel));
    return i >= 0 ? pTip->GetValues().at(i) : QString();
  }
};

class SourceRunControlTest : public SourceInteractionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SourceRunControlTest, RunToCursorSetNextStatementAndTheHeaderBarFollowingAStep) {
  const bool IsQemu = GetParam();
  if (IsQemu && !TestSupport::CQemuServer::IsAvailable("cm3")) GTEST_SKIP() << "no qemu-system-arm";
  const QString sProgram = TestSupport::ProgramsDir() + QStringLiteral("/scopes-cm3-O0-dwarf5.elf");
  if (!StartOn(sProgram, IsQemu)) GTEST_SKIP() << "no C++ test program";
  CDevice* pDevice = CDevice::GetInstance();
  const QString sSource = ProgramSource(QStringLiteral("cpp/scopes.cpp"));
  ASSERT_TRUE(PumpUntil([&] { return Source()->GetActiveFile().sFileName == QStringLiteral("scopes.cpp"); }));
  EXPECT_TRUE(PumpUntil([&] { return Source()->GetSymbolsBox()->currentText() == QStringLiteral("main"); }));

  // Ctrl+F10 runs to the cursor's line once the cursor's line has code.
  const int L1 = LineOfText(sSource, QStringLiteral("g_Result = Motor::Scale(g_Result)"));
  const int Row1 = ShowLine(L1);
  PutCursor(Row1);
  ASSERT_TRUE(Source()->GetAction(QStringLiteral("actionSrcRunToCursor"))->isEnabled());
  U64 PC = pDevice->GetPC();
  QTest::keyClick(Canvas(), Qt::Key_F10, Qt::ControlModifier);
  ASSERT_TRUE(WaitForStop(PC)) << ConsoleText().toStdString();
  EXPECT_EQ(Source()->GetPcLoc().Line, static_cast<U32>(L1));

  // On a source row the menu offers Set Next Statement, never Set Next PC; Shift+F10 sets
  // the PC to the line's first address.
  const int L2 = LineOfText(sSource, QStringLiteral("g_Result += c.Step(Sensor::Read(1));"));
  const int Row2 = ShowLine(L2);
  PutCursor(Row2);
  QStringList aMenu = EditorMenu(IsQemu ? nullptr : "s10d-editor-menu");
  EXPECT_TRUE(aMenu.contains(QStringLiteral("Set Next Statement"))) << aMenu.join(", ").toStdString();
  EXPECT_FALSE(aMenu.contains(QStringLiteral("Set Next PC")));
  EXPECT_TRUE(aMenu.contains(QStringLiteral("Run To Cursor")));
  const QList<U64> aL2Addrs = BREAK_GetSrcLineAddrs(CSrcLoc{Editor()->GetShownFileNo(), static_cast<U32>(L2), 0, 0});
  ASSERT_FALSE(aL2Addrs.isEmpty());
  PC = pDevice->GetPC();
  QTest::keyClick(Canvas(), Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_TRUE(PumpUntil([&] { return pDevice->GetPC() == aL2Addrs.first() && Source()->GetPC() == aL2Addrs.first(); }))
      << ConsoleText().toStdString();
  EXPECT_EQ(Source()->GetPcLoc().Line, static_cast<U32>(L2));

  // A step into Sensor::Read selects it in the header bar without moving the cursor to
  // the function's first line.
  PC = pDevice->GetPC();
  m_pMain->Form().actionDebugStepInto->trigger();  // F11
  ASSERT_TRUE(WaitForStop(PC));
  const int ReadFirst = LineOfText(sSource, QStringLiteral("int Read(int ch) {"));
  EXPECT_GE(Source()->GetPcLoc().Line, static_cast<U32>(ReadFirst));
  EXPECT_LE(Source()->GetPcLoc().Line, static_cast<U32>(ReadFirst + 1));
  EXPECT_EQ(Source()->GetSymbolsBox()->currentText(), QStringLiteral("Read"));
  EXPECT_EQ(Editor()->GetCursorTextPos().y(), Editor()->GetAddrTextPos(pDevice->GetPC()) != QPoint(0, 0)
                                                  ? Editor()->GetAddrTextPos(pDevice->GetPC()).y()
                                                  : Editor()->GetTextPos(Source()->GetPcLoc()).y());
  EXPECT_TRUE(Source()->GetActiveFile().sHeaderBarSymbol.isEmpty());
  if (!IsQemu) {
    SYSVAR_SetValue(&SysVarTable[PREF_LOCK_HEADER_BAR], 1, false);
    Source()->SetPreference(PREF_LOCK_HEADER_BAR, 1);
    Shot("s10d-header-bar");
    SYSVAR_SetValue(&SysVarTable[PREF_LOCK_HEADER_BAR], 0, false);
    Source()->SetPreference(PREF_LOCK_HEADER_BAR, 0);
  }

  // On an instruction row the menu offers Set Next PC instead.
  Source()->ExpandPcLine();
  ASSERT_TRUE(PumpUntil([&] { return Editor()->GetAddrTextPos(pDevice->GetPC()) != QPoint(0, 0); }));
  const int InstRow = Editor()->GetAddrTextPos(pDevice->GetPC()).y();
  ASSERT_FALSE(Editor()->GetRow(InstRow).IsSrcLine);
  PutCursor(InstRow);
  aMenu = EditorMenu();
  EXPECT_TRUE(aMenu.contains(QStringLiteral("Set Next PC"))) << aMenu.join(", ").toStdString();
  EXPECT_FALSE(aMenu.contains(QStringLiteral("Set Next Statement")));
}

INSTANTIATE_TEST_SUITE_P(Targets, SourceRunControlTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                           return Info.param ? std::string("Qemu") : std::string("Emulated");
                         });

TEST_F(SourceInteractionTest, SideBarClicksSetAndClearALineBreakpoint) {
  const QString sProgram = TestSupport::ProgramsDir() + QStringLiteral("/scopes-cm3-O0-dwarf5.elf");
  if (!StartOn(sProgram, false)) GTEST_SKIP() << "no C++ test program";
  CDevice* pDevice = CDevice::GetInstance();
  const QString sSource = ProgramSource(QStringLiteral("cpp/scopes.cpp"));
  ASSERT_TRUE(PumpUntil([&] { return Source()->GetActiveFile().sFileName == QStringLiteral("scopes.cpp"); }));
  const U32 File = Editor()->GetShownFileNo();

  // A line without code: nothing is set.
  const int Blank = LineOfText(sSource, QStringLiteral("}  // namespace Sensor"));
  const QString sBefore = ConsoleText();
  ClickBarRow(ShowLine(Blank));
  QTest::qWait(200);
  EXPECT_EQ(ConsoleText(), sBefore);
  EXPECT_EQ(BREAK_GetBreakpointBySrcLoc(CSrcLoc{File, static_cast<U32>(Blank), 0, 0}).State, BP_STATE_OFF);

  // A line with code: the click sets its breakpoint, F5 stops there, a second click clears it.
  const int Line = LineOfText(sSource, QStringLiteral("return v / 2;"));
  const CSrcLoc Loc{File, static_cast<U32>(Line), 0, 0};
  ClickBarRow(ShowLine(Line));
  ASSERT_TRUE(PumpUntil([&] { return BREAK_GetBreakpointBySrcLoc(Loc).State == BP_STATE_ON; })) << ConsoleText().toStdString();
  const U64 PC = pDevice->GetPC();
  m_pMain->Form().actionDebugContinue->trigger();  // F5
  ASSERT_TRUE(WaitForStop(PC));
  EXPECT_EQ(Source()->GetPcLoc().Line, static_cast<U32>(Line));
  ClickBarRow(ShowLine(Line));
  EXPECT_TRUE(PumpUntil([&] { return BREAK_GetBreakpointBySrcLoc(Loc).State == BP_STATE_OFF; })) << ConsoleText().toStdString();
  EXPECT_TRUE(PumpUntil([&] { return pDevice->BpListFind(PC) < 0 && pDevice->BpListFind(pDevice->GetPC()) < 0; }));
}

// The tooltip of a name that several namespaces define names and shows the x of the
// innermost scope around the hovered line, enclosing by whole names, with the value that
// gdb's "print x" shows halted at that line (on QEMU): OuterX's own x in OuterX::Use,
// Outer::x in Outer::InnerX::Use (which has none), Outer::Inner::x in Outer::Inner::Use.
TEST_F(SourceInteractionTest, AToolTipOnANameOfSeveralNamespacesShowsTheInnermostAsGdb) {
  const QString sProgram = TestSupport::ProgramPath("namespaces", "cm3", "O0", 5);
  if (!StartOn(sProgram, false)) GTEST_SKIP() << "no C++ test program";
  const QString sSource = ProgramSource(QStringLiteral("cpp/namespaces.cpp"));
  Source()->Open(sSource);
  ASSERT_EQ(Source()->GetActiveFile().sFileName, QStringLiteral("namespaces.cpp"));
  const bool HasGdb = TestSupport::CQemuServer::IsAvailable("cm3");
  const struct {
    const char* sMark;
    const char* sName;
    const char* sValue;
  } aLines[] = {{"outerx", "OuterX::x", "12"},
                {"innerx", "Outer::x", "2"},
                {"inner", "Outer::Inner::x", "3"},
                {"outer", "Outer::x", "2"}};
  for (const auto& c : aLines) {
    SCOPED_TRACE(c.sMark);
    const int Line = static_cast<int>(MarkLine(c.sMark, "cpp/namespaces.cpp"));
    if (HasGdb) {
      const QString sGdb = GdbAt(sProgram, QStringLiteral("namespaces.cpp:%1").arg(Line), GdbOutputs({QStringLiteral("x")}));
      EXPECT_EQ(GdbValue(sGdb, QStringLiteral("x")).toStdString(), c.sValue) << sGdb.toStdString();
    }
    const int Row = ShowLine(Line);
    static const QRegularExpression s_X(QStringLiteral("\\bx\\b"));
    const int Col = static_cast<int>(Editor()->GetRowText(Row).indexOf(s_X));
    ASSERT_GE(Col, 0);
    EXPECT_EQ(Hover(PointOf(Row, Col)).toStdString(), c.sName) << TipText();
    EXPECT_EQ(TipValue(QStringLiteral("Dec")).toStdString(), c.sValue) << TipText();
    if (QLatin1String(c.sMark) == QLatin1String("outerx")) Shot("namespace-tooltip");
  }
}

// In an optimised program, the tooltip of a local that the frame computes from a register
// (Fill's byte = c & 0xFF), of a parameter that only the caller's call site still knows
// (Scale's k after its call) and of a local the program keeps nowhere at the stop reads
// as gdb prints them.
TEST_F(SourceInteractionTest, ToolTipsOfOptimisedValuesShowGdbsValues) {
  const QString sProgram = TestSupport::ProgramPath("entryvalues", "cm3", "O2", 5);
  if (!StartOn(sProgram, false)) GTEST_SKIP() << "no entryvalues program";
  const QString sSource = ProgramSource(QStringLiteral("entryvalues.c"));
  Source()->Open(sSource);
  ASSERT_EQ(Source()->GetActiveFile().sFileName, QStringLiteral("entryvalues.c"));
  const bool HasGdb = TestSupport::CQemuServer::IsAvailable("cm3");
  const struct {
    const char* sMark;
    const char* sLineText;  // the line with the name hovered
    const char* sName;
    const char* sValue;
  } aStops[] = {{"fill_head", "const unsigned byte = (unsigned)c & 0xFFu;", "byte", "21"},
                {"fill_tail", "*p++ = (uint8_t)byte;", "byte", "<optimized out>"},
                {"scaled", "g_sink = base * k;", "k", "7"}};
  for (const auto& c : aStops) {
    SCOPED_TRACE(c.sMark);
    const int Line = static_cast<int>(MarkLine(c.sMark, "entryvalues.c"));
    if (HasGdb) {
      const QString sGdb = GdbAt(sProgram, QStringLiteral("entryvalues.c:%1").arg(Line), GdbOutputs({QLatin1String(c.sName)}));
      EXPECT_EQ(GdbValue(sGdb, QLatin1String(c.sName)).toStdString(), c.sValue) << sGdb.toStdString();
    }
    const U64 PC = CDevice::GetInstance()->GetPC();
    m_pMain->GetConsoleWindow()->ExecuteCommand(QStringLiteral("Debug.RunTo (\"entryvalues.c:%1\");").arg(Line));
    ASSERT_TRUE(WaitForStop(PC)) << ConsoleText().toStdString();
    Settle();
    const int Row = ShowLine(LineOfText(sSource, QLatin1String(c.sLineText)));
    const int Col = static_cast<int>(Editor()->GetRowText(Row).indexOf(QRegularExpression(QStringLiteral("\\b%1\\b").arg(c.sName))));
    ASSERT_GE(Col, 0);
    EXPECT_EQ(Hover(PointOf(Row, Col)).toStdString(), c.sName) << TipText();
    EXPECT_EQ(TipValue(QStringLiteral("Dec")).toStdString(), c.sValue) << TipText();
    if (QLatin1String(c.sMark) == QLatin1String("scaled")) Shot("entry-value-tooltip");
  }
}

TEST_F(SourceInteractionTest, HoveringShowsGdbsValuesOfGlobalsNothingForAnOutOfScopeLocalAndRegisters) {
  const QString sProgram = TestSupport::ProgramPath("values", "cm3", "O0", 4);
  if (!StartOn(sProgram, false)) GTEST_SKIP() << "no values program";
  const QString sSource = ProgramSource(QStringLiteral("values.c"));
  Source()->Open(sSource);
  ASSERT_EQ(Source()->GetActiveFile().sFileName, QStringLiteral("values.c"));

  // gdb-multiarch's print of the globals at main (recorded on QEMU).
  QHash<QString, QString> aGdb;
  QFile Fixture(TestSupport::DataDir() + QStringLiteral("/expr/gdb_values.txt"));
  ASSERT_TRUE(Fixture.open(QIODevice::ReadOnly));
  for (const QString& sLine : QString::fromUtf8(Fixture.readAll()).split(QLatin1Char('\n'))) {
    const QStringList aFields = sLine.split(QLatin1Char('\t'));
    if (aFields.size() == 3 && aFields.at(0) == QStringLiteral("values-cm3-O0-dwarf4")) aGdb.insert(aFields.at(1), aFields.at(2));
  }
  for (const QString sName : {"v_int", "v_short", "v_schar", "v_long", "v_llong", "v_limit"}) {
    ASSERT_TRUE(aGdb.contains(sName)) << sName.toStdString();
    const int Line = LineOfText(sSource, QStringLiteral(" ") + sName + QStringLiteral(" = "));
    ASSERT_GT(Line, 0);
    const int Row = ShowLine(Line);
    const int Col = static_cast<int>(Editor()->GetRowText(Row).indexOf(sName));
    EXPECT_EQ(Hover(PointOf(Row, Col + 1)), sName);
    // The value as gdb prints it, without the digit groups of the display.
    EXPECT_EQ(TipValue(QStringLiteral("Dec")).remove(QChar(0x2008)), aGdb.value(sName)) << sName.toStdString();
    if (sName == QLatin1String("v_llong")) Shot("s10d-value-tooltip");
  }

  // A local of a function without a frame shows nothing.
  const int Total = LineOfText(sSource, QStringLiteral("volatile int total = count * scale;"));
  ASSERT_GT(Total, 0);
  int Row = ShowLine(Total);
  int Col = static_cast<int>(Editor()->GetRowText(Row).indexOf(QStringLiteral("total")));
  EXPECT_EQ(Hover(PointOf(Row, Col + 1)), QString()) << TipText();
  EXPECT_TRUE(CToolTip::GetInstance()->GetNames().isEmpty());

  // A word that names no symbol but a core register shows the register's value.
  QTemporaryDir Dir;
  const QString sNotes = Dir.filePath(QStringLiteral("notes.txt"));
  QFile Notes(sNotes);
  ASSERT_TRUE(Notes.open(QIODevice::WriteOnly));
  Notes.write("stack in SP here\n");
  Notes.close();
  Source()->Open(sNotes);
  ASSERT_GE(GUI_GetCoreRegisterIndex(QStringLiteral("SP")), 0);
  U64 SP = 0;
  const U32 SpIndex = static_cast<U32>(GUI_GetCoreRegisterIndex(QStringLiteral("SP")));
  ASSERT_EQ(CDeviceDataManager::GetInstance()->ReadRegs(&SpIndex, &SP, nullptr), 0);
  Row = ShowLine(1);
  Col = static_cast<int>(Editor()->GetRowText(Row).indexOf(QStringLiteral("SP")));
  EXPECT_EQ(Hover(PointOf(Row, Col)).toUpper(), QStringLiteral("SP"));
  EXPECT_EQ(TipValue(QStringLiteral("Hex")).remove(QChar(0x2008)).toULongLong(nullptr, 16), SP) << TipText();
}

// The texts program built with -O2 keeps t_const[4] = {'a', '\t', 200, 'b'} and t_tab = '\t'
// only as their constant values: their tooltips show the bytes escaped as gdb-multiarch
// prints them ("a\t\310b"), where the tab and the byte 200 stood raw.
TEST_F(SourceInteractionTest, TheToolTipOfAConstantArrayShowsItsBytesEscaped) {
  const QString sProgram = TestSupport::ProgramPath("texts", "cm3", "O2", 5);
  if (!StartOn(sProgram, false)) GTEST_SKIP() << "no texts program";
  const QString sSource = ProgramSource(QStringLiteral("texts.c"));
  Source()->Open(sSource);
  ASSERT_EQ(Source()->GetActiveFile().sFileName, QStringLiteral("texts.c"));
  const struct {
    const char* sName;
    const char* sLabel;
    const char* sValue;
  } aCases[] = {{"t_const", "Dec", "\"a\\t\\310b\""}, {"t_tab", "Character", "\"\\t\""}};
  for (const auto& c : aCases) {
    const int Line = LineOfText(sSource, QStringLiteral("char %1").arg(QLatin1String(c.sName)));
    ASSERT_GT(Line, 0) << c.sName;
    const int Row = ShowLine(Line);
    const int Col = static_cast<int>(Editor()->GetRowText(Row).indexOf(QLatin1String(c.sName)));
    EXPECT_EQ(Hover(PointOf(Row, Col + 1)), QLatin1String(c.sName)) << TipText();
    EXPECT_EQ(TipValue(QLatin1String(c.sLabel)).toStdString(), c.sValue) << TipText();
  }
}

TEST_F(SourceInteractionTest, ASeparatorChangeKeepsUnsavedEditsAndTheSessionLinesPersist) {
  const QString sProject = WriteProject(DemoProgram());
  QTemporaryDir Dir;
  const auto Write = [&](const char* sName, const QByteArray& Text) {
    QFile File(Dir.filePath(QString::fromLatin1(sName)));
    EXPECT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Text);
    return File.fileName();
  };
  const QString sA = Write("a.c", "int a;\n");
  const QString sB = Write("b.c", "int b;\n");
  const QString sGone = Dir.filePath(QStringLiteral("gone.c"));
  const QString sUserFile = sProject + QStringLiteral(".user");
  const auto DocLine = [](const QString& sPath, int Line) {
    USERFILE_DOCUMENT Doc;
    Doc.Name = QFileInfo(sPath).fileName();
    Doc.FilePath = sPath;
    Doc.Line = Line;
    return USERFILE_FormatDocument(Doc);
  };
  const QStringList aOldDocs = {DocLine(sA, 0), DocLine(sGone, 0)};
  QFile User(sUserFile);
  ASSERT_TRUE(User.open(QIODevice::WriteOnly));
  User.write((QStringList({QStringLiteral("OpenWindow=\"Source\", ExecCountersShown=yes")}) + aOldDocs).join("\r\n").toUtf8());
  User.close();
  SYSVAR_SetValue(&SysVarTable[PREF_SHOW_EXEC_COUNTERS_SRC], 0, false);
  ASSERT_TRUE(OpenProject(sProject));

  // The restored session: the existing document in a tab, the missing one not; the
  // execution counters on.
  EXPECT_TRUE(PumpUntil([&] { return SYSVAR_GetValue(&SysVarTable[PREF_SHOW_EXEC_COUNTERS_SRC]) == 1; }))
      << ConsoleText().toStdString();
  EXPECT_TRUE(Source()->IsOpen(sA));
  EXPECT_FALSE(Source()->IsOpen(sGone));
  const QTabWidget* pTabs = Source()->GetTabWidget();
  const int RestoredTabs = pTabs->count();  // the session's document and the program's main source

  // An edit survives a change of the hexadecimal separator.
  Source()->Open(sA);
  QApplication::setActiveWindow(m_pMain);
  Editor()->SetCursorTextPos(QPoint(0, 0));
  Canvas()->setFocus();
  QTest::keyClick(Canvas(), 'x');
  ASSERT_EQ(Editor()->GetDocText(), QStringLiteral("xint a;\n"));
  const I64 Separator = static_cast<I64>(SYSVAR_GetValue(&SysVarTable[PREF_HEX_BLOCK_SEPARATOR]));
  EditPreference(PREF_HEX_BLOCK_SEPARATOR, Separator == 0 ? 1 : 0);
  EXPECT_EQ(Editor()->GetDocText(), QStringLiteral("xint a;\n"));
  EXPECT_TRUE(Source()->GetFile(sA).HasUnsavedChanges);
  EditPreference(PREF_HEX_BLOCK_SEPARATOR, Separator);
  Source()->Save(sA);

  // With open files kept out of saving the old document lines stay.
  Source()->Open(sB);
  ASSERT_EQ(pTabs->count(), RestoredTabs + 1);
  const I64 SaveFlags = SYSVAR_GetValue(&SysVarTable[PREF_SESSION_SAVE_FLAGS]);
  SYSVAR_SetValue(&SysVarTable[PREF_SESSION_SAVE_FLAGS], DISABLE_SAVE_OPEN_FILES, false);
  CProject::GetInstance()->Close();
  USER_FILE_LINES Saved = USERFILE_Read(sUserFile);
  EXPECT_EQ(USERFILE_FindLines(Saved, QStringLiteral("OpenDocument")), aOldDocs);
  EXPECT_EQ(USERFILE_FindLines(Saved, QStringLiteral("OpenWindow=\"Source\"")).size(), 1);
  EXPECT_TRUE(USERFILE_FindLines(Saved, QStringLiteral("OpenWindow=\"Source\"")).value(0).contains(QStringLiteral("ExecCountersShown=1")));

  // Without the flag the tabs are written, in tab order.
  SYSVAR_SetValue(&SysVarTable[PREF_SESSION_SAVE_FLAGS], 0, false);
  ASSERT_TRUE(OpenProject(sProject));
  Source()->Open(sB, DOC_OPEN_APPEND);
  QStringList aPaths;
  for (int i = 0; i < pTabs->count(); ++i) aPaths << Source()->GetFile(i).sFilePath;
  CProject::GetInstance()->Close();
  Saved = USERFILE_Read(sUserFile);
  QStringList aWritten;
  for (const QString& sLine : USERFILE_FindLines(Saved, QStringLiteral("OpenDocument"))) {
    USERFILE_DOCUMENT Doc;
    if (USERFILE_ParseDocument(sLine, &Doc)) aWritten << Doc.FilePath;
  }
  EXPECT_EQ(aWritten, aPaths);
  SYSVAR_SetValue(&SysVarTable[PREF_SESSION_SAVE_FLAGS], SaveFlags, false);
  SYSVAR_SetValue(&SysVarTable[PREF_SHOW_EXEC_COUNTERS_SRC], 0, false);
}

// Halted on the demo with copies of its main.c and startup.c from another folder, opened
// and edited before the program was (so that their numbers are not the program's for
// their names), and the program's own main.c: each Window-menu entry brings its own
// document to front and gives the editor the focus.
TEST_F(SourceInteractionTest, WindowMenuEntriesBringDocumentsFromAnotherFolderToFront) {
  const QString sDemoSrc = QDir::cleanPath(TestSupport::DataDir() + QStringLiteral("/../../examples/demo/src"));
  const QString sProgramMain = sDemoSrc + QStringLiteral("/main.c");
  ASSERT_TRUE(QDir(m_Dir.path()).mkpath(QStringLiteral("copies")));
  const QString sMain = m_Dir.filePath(QStringLiteral("copies/main.c"));
  const QString sStartup = m_Dir.filePath(QStringLiteral("copies/startup.c"));
  ASSERT_TRUE(QFile::copy(sProgramMain, sMain));
  ASSERT_TRUE(QFile::copy(sDemoSrc + QStringLiteral("/startup.c"), sStartup));
  const auto FileText = [](const QString& sPath) {
    QFile File(sPath);
    return File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()) : QString();
  };
  // The project opens no program itself (another project would ask about the edits
  // and close the documents): the program is opened after the documents.
  const QString sProject = WriteProject(DemoProgram());
  QString sProjectText = FileText(sProject);
  sProjectText.remove(QStringLiteral("  File.Open (\"%1\");\n").arg(DemoProgram()));
  {
    QFile File(sProject);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(sProjectText.toUtf8());
  }
  ASSERT_TRUE(OpenProject(sProject));
  QApplication::setActiveWindow(m_pMain);
  for (const QString& sPath : {sMain, sStartup}) {
    ASSERT_EQ(ACTION_Perform(ID_FILE_OPEN, sPath), 0);
    Editor()->SetCursorTextPos(QPoint(0, 0));
    Canvas()->setFocus();
    QTest::keyClick(Canvas(), 'x');
    ASSERT_EQ(Editor()->GetDocText(), QStringLiteral("x") + FileText(sPath));
  }
  ASSERT_EQ(ACTION_Perform(ID_FILE_OPEN, DemoProgram()), 0);
  ASSERT_TRUE(SelectTarget(false));
  QString sQuestion;
  AnswerNextBox(QDialogButtonBox::Yes, &sQuestion);
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  QApplication::setActiveWindow(m_pMain);
  EXPECT_TRUE(sQuestion.contains(QStringLiteral("Source files have been modified"))) << sQuestion.toStdString();
  ASSERT_TRUE(PumpUntil([&] { return Source()->GetActiveFile().sFilePath == sProgramMain; }));

  // The entries: the documents in path order (with any other file the start showed), the
  // edited ones marked, the active one checked.
  QStringList aPaths = Source()->GetFilePaths();
  aPaths.sort();
  for (const QString& sPath : {sMain, sStartup, sProgramMain}) ASSERT_TRUE(aPaths.contains(sPath)) << sPath.toStdString();
  const auto Entries = [&] {
    QStringList aTexts;
    for (const QAction* pAction : WindowMenuDocuments()) aTexts << pAction->text() + (pAction->isChecked() ? "+" : "");
    return aTexts.join(QStringLiteral(" | ")).toStdString();
  };
  const auto Expected = [&](const QString& sActive) {
    QStringList aTexts;
    for (const QString& sPath : aPaths) {
      aTexts << QStringLiteral("&%1 %2%3%4")
                    .arg(aTexts.size() + 1)
                    .arg(QFileInfo(sPath).fileName(), sPath == sMain || sPath == sStartup ? "*" : "",
                         sPath == sActive ? "+" : "");
    }
    return aTexts.join(QStringLiteral(" | ")).toStdString();
  };
  EXPECT_EQ(Entries(), Expected(sProgramMain));

  // Chosen from another window, each entry shows its own document's text in the editor.
  for (const QString& sPath : {sStartup, sMain, sProgramMain, sStartup}) {
    m_pMain->GetConsoleWindow()->setFocus();
    QAction* pEntry = WindowMenuDocuments().value(aPaths.indexOf(sPath));
    ASSERT_NE(pEntry, nullptr) << Entries();
    pEntry->trigger();
    EXPECT_EQ(Source()->GetActiveFile().sFilePath.toStdString(), sPath.toStdString());
    EXPECT_TRUE(Editor()->GetDocText() == (sPath == sProgramMain ? QString() : QStringLiteral("x")) + FileText(sPath))
        << sPath.toStdString();
    EXPECT_TRUE(Editor()->hasFocus()) << sPath.toStdString();
    EXPECT_EQ(Entries(), Expected(sPath));
  }
}

// Expand All is offered while some line with code of its own is collapsed, and choosing
// it expands; after an edit shows the expanded document anew, nothing is left to expand.
TEST_F(SourceInteractionTest, ExpandAllIsOfferedOnlyWhileItHasALineToExpand) {
  ASSERT_TRUE(StartOn(DemoProgram(), false));
  ASSERT_TRUE(PumpUntil([&] { return Source()->GetActiveFile().sFileName == QStringLiteral("main.c"); }));
  const auto LineCount = [&] {
    int n = 0;
    for (int r = 0; r < Editor()->GetRowCount(); ++r) n += Editor()->GetRow(r).IsSrcLine;
    return n;
  };
  PutCursor(ShowLine(static_cast<int>(Source()->GetPcLoc().Line)));
  // The menu at the cursor, its row scrolled into view (rows come and go above it).
  const auto Menu = [&](const QString& sChoice = QString()) {
    Editor()->EnsureRowVisible(Editor()->GetCursorTextPos().y(), 3);
    return EditorMenu(nullptr, sChoice);
  };
  QStringList aMenu = Menu(QStringLiteral("Expand All"));
  ASSERT_TRUE(aMenu.contains(QStringLiteral("Expand All"))) << aMenu.join(", ").toStdString();
  const int Expanded = Editor()->GetRowCount();
  EXPECT_GT(Expanded, LineCount());
  aMenu = Menu();
  EXPECT_FALSE(aMenu.contains(QStringLiteral("Expand All"))) << aMenu.join(", ").toStdString();
  EXPECT_TRUE(aMenu.contains(QStringLiteral("Collapse All"))) << aMenu.join(", ").toStdString();

  // A letter typed on the line: the document is shown anew with its lines expanded again.
  QString sQuestion;
  AnswerNextBox(QDialogButtonBox::Yes, &sQuestion);
  QTest::keyClick(Canvas(), 'x');
  EXPECT_TRUE(sQuestion.contains(QStringLiteral("Continue editing?"))) << sQuestion.toStdString();
  ASSERT_TRUE(Source()->GetActiveFile().HasUnsavedChanges);
  EXPECT_EQ(Editor()->GetRowCount(), Expanded);
  aMenu = Menu();
  EXPECT_FALSE(aMenu.contains(QStringLiteral("Expand All"))) << aMenu.join(", ").toStdString();
  EXPECT_TRUE(aMenu.contains(QStringLiteral("Collapse All"))) << aMenu.join(", ").toStdString();

  // Collapse All collapses every line; then Expand All is offered again, Collapse All not.
  aMenu = Menu(QStringLiteral("Collapse All"));
  ASSERT_TRUE(aMenu.contains(QStringLiteral("Collapse All"))) << aMenu.join(", ").toStdString();
  EXPECT_EQ(Editor()->GetRowCount(), LineCount());
  aMenu = Menu();
  EXPECT_TRUE(aMenu.contains(QStringLiteral("Expand All")));
  EXPECT_FALSE(aMenu.contains(QStringLiteral("Collapse All")));
}

}  // namespace

namespace {

// Lines typed in above a breakpoint move it down with its text, lines removed move it
// back up, and typing within a line moves nothing; a run stops at the line it moved to.
TEST_F(SourceInteractionTest, BreakpointsFollowLinesInsertedAndRemovedAboveThem) {
  ASSERT_TRUE(StartOn(DemoProgram(), false));
  ASSERT_TRUE(PumpUntil([&] { return Source()->GetActiveFile().sFileName == QStringLiteral("main.c"); }));
  CDevice* pDevice = CDevice::GetInstance();
  const QString sPath = Source()->GetActiveFile().sFilePath;
  const U32 File = Editor()->GetShownFileNo();
  const int Above = LineOfText(sPath, QStringLiteral("int Run = Schedule(g_Status.Tick);"));
  const int Line = LineOfText(sPath, QStringLiteral("MOTOR_STATE State = Motor_Step(&g_Motor);"));
  ASSERT_EQ(Line, Above + 2);
  const auto StateAt = [&](int l) { return BREAK_GetBreakpointBySrcLoc(CSrcLoc{File, static_cast<U32>(l), 0, 0}).State; };
  ClickBarRow(ShowLine(Line));
  ASSERT_TRUE(PumpUntil([&] { return StateAt(Line) == BP_STATE_ON; })) << ConsoleText().toStdString();

  // Two lines typed in above it: the breakpoint and its icon go two lines down.
  QString sQuestion;
  AnswerNextBox(QDialogButtonBox::Yes, &sQuestion);
  PutCursor(ShowLine(Above));
  QTest::keyClick(Canvas(), Qt::Key_Return);
  QApplication::setActiveWindow(m_pMain);  // back from the question, as on a desktop
  Canvas()->setFocus();
  QTest::keyClick(Canvas(), Qt::Key_Return);
  EXPECT_TRUE(sQuestion.contains(QStringLiteral("Continue editing?"))) << sQuestion.toStdString();
  EXPECT_EQ(Editor()->GetRowText(ShowLine(Line + 2)).trimmed(), QStringLiteral("MOTOR_STATE State = Motor_Step(&g_Motor);"));
  EXPECT_TRUE(PumpUntil([&] { return StateAt(Line + 2) == BP_STATE_ON && StateAt(Line) == BP_STATE_OFF; }));
  EXPECT_TRUE(PumpUntil([&] { return BarIcon(ShowLine(Line + 2)) == SIDEBAR_ICON_BP; })) << BarIcon(ShowLine(Line + 2));
  EXPECT_NE(BarIcon(ShowLine(Line)), SIDEBAR_ICON_BP);

  // The target stops at the line the breakpoint moved to.
  U64 PC = pDevice->GetPC();
  m_pMain->Form().actionDebugContinue->trigger();  // F5
  ASSERT_TRUE(WaitForStop(PC)) << ConsoleText().toStdString();
  EXPECT_EQ(Source()->GetPcLoc().Line, static_cast<U32>(Line + 2));

  // A letter typed and taken back within a line moves nothing; the two lines removed move
  // the breakpoint back, and the next pass of the loop stops there.
  PutCursor(ShowLine(Above + 2));
  QTest::keyClick(Canvas(), 'x');
  QTest::keyClick(Canvas(), Qt::Key_Backspace);
  EXPECT_EQ(StateAt(Line + 2), BP_STATE_ON);
  QTest::keyClick(Canvas(), Qt::Key_Backspace);
  QTest::keyClick(Canvas(), Qt::Key_Backspace);
  EXPECT_EQ(Editor()->GetRowText(ShowLine(Line)).trimmed(), QStringLiteral("MOTOR_STATE State = Motor_Step(&g_Motor);"));
  EXPECT_TRUE(PumpUntil([&] { return StateAt(Line) == BP_STATE_ON && StateAt(Line + 2) == BP_STATE_OFF; }));
  PC = pDevice->GetPC();
  m_pMain->Form().actionDebugContinue->trigger();
  ASSERT_TRUE(WaitForStop(PC)) << ConsoleText().toStdString();
  EXPECT_EQ(Source()->GetPcLoc().Line, static_cast<U32>(Line));
}

// An edit moves the caret and removes the selection without a cursor move of its own:
// the actions follow it. Return at the end of a line with code leaves the caret on a new
// line without code, where Run To Cursor and Set Next Statement are off; a word typed over
// is no longer what Copy, Watch and Show act on.
TEST_F(SourceInteractionTest, EditsUpdateTheActionsOfTheCaretsLine) {
  ASSERT_TRUE(StartOn(DemoProgram(), false));
  ASSERT_TRUE(PumpUntil([&] { return Source()->GetActiveFile().sFileName == QStringLiteral("main.c"); }));
  const QString sPath = Source()->GetActiveFile().sFilePath;
  const U32 File = Editor()->GetShownFileNo();
  const auto HasCode = [&](int l) {
    ELFWRAP_LOCK();
    return ELFWRAP_SrcLineHasCode(CSrcLoc{File, static_cast<U32>(l), 0, 0});
  };
  QAction* pSetNext = Source()->GetAction(QStringLiteral("actionSrcSetNextStmnt"));
  QAction* pRunTo = Source()->GetAction(QStringLiteral("actionSrcRunToCursor"));

  // The first edit asks (and the question takes the focus for a moment); a letter typed
  // and taken back.
  const int Tick = ShowLine(LineOfText(sPath, QStringLiteral("g_Status.Tick = 0;")));
  PutCursor(Tick);
  QString sQuestion;
  AnswerNextBox(QDialogButtonBox::Yes, &sQuestion);
  QTest::keyClick(Canvas(), 'x');
  QApplication::setActiveWindow(m_pMain);
  Canvas()->setFocus();
  ASSERT_TRUE(sQuestion.contains(QStringLiteral("Continue editing?"))) << sQuestion.toStdString();
  QTest::keyClick(Canvas(), Qt::Key_Backspace);

  // A selected name typed over: Copy has nothing to copy, Watch and Show no longer name it.
  const int Col = static_cast<int>(Editor()->GetRowText(Tick).indexOf(QStringLiteral("g_Status")));
  ASSERT_GE(Col, 0);
  Editor()->SelectText(QPoint(Col, Tick), 8);
  ASSERT_EQ(ACTION_GetArgs(ID_EDIT_COPY), QStringList{QStringLiteral("g_Status")});
  ASSERT_EQ(ACTION_GetArgs(ID_WATCH_ADD), QStringList{QStringLiteral("g_Status")});
  QTest::keyClick(Canvas(), 'q');
  EXPECT_EQ(Editor()->GetRowText(Tick).trimmed(), QStringLiteral("q.Tick = 0;"));
  EXPECT_EQ(ACTION_GetArgs(ID_EDIT_COPY).value(0), QString());
  for (int Id : {ID_WATCH_ADD, ID_SHOW_DATA}) {
    EXPECT_NE(ACTION_GetArgs(Id).value(0), QStringLiteral("g_Status")) << Id;
  }

  // Return at the end of a line with code: the caret's new line has none.
  const int Line = LineOfText(sPath, QStringLiteral("g_Status.LastSpread = Stats_Spread(&g_SpeedStats);")) + 1;  // "}"
  ASSERT_TRUE(HasCode(Line) && !HasCode(Line + 1));
  const int Row = ShowLine(Line);
  PutCursor(Row);
  Editor()->SetCursorTextPos(QPoint(Editor()->GetRowLength(Row), Row));
  ASSERT_TRUE(pSetNext->isEnabled() && pRunTo->isEnabled());
  QTest::keyClick(Canvas(), Qt::Key_Return);
  EXPECT_EQ(Editor()->GetRow(Editor()->GetCursorTextPos().y()).DocLine, Line + 1);
  EXPECT_FALSE(pSetNext->isEnabled());
  EXPECT_FALSE(pRunTo->isEnabled());
}

// The status bar shows where the editor's cursor stands however the cursor got there: a
// double click that selects a word, a drag, Find Next Under Cursor, Go To Line, the
// instruction trace's back-trace position, keys where documents may not be edited, and
// typing.
TEST_F(SourceInteractionTest, TheStatusBarFollowsTheCursorHoweverItMoves) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(PumpUntil([&] { return Source()->GetActiveFile().sFileName == QStringLiteral("main.c"); }));
  QApplication::setActiveWindow(m_pMain);
  Canvas()->setFocus();
  const QString sPath = Source()->GetActiveFile().sFilePath;
  QLabel* pLabel = CStatusBar::GetInstance()->GetWindowStatusLabel();
  const auto Shows = [&](int Line, int Ch) {
    const QString sWanted = QStringLiteral("Ln %1  Ch %2").arg(Line).arg(Ch);
    return PumpUntil([&] { return pLabel->text() == sWanted; }, 3000);
  };
  const auto Says = [&] { return pLabel->text().toStdString() + " for " + Source()->GetStatusText().toStdString(); };
  // The canvas point a click on which puts the cursor before the character.
  const auto Before = [&](int Row, int Col) { return PointOf(Row, Col) - QPoint(Editor()->GetCharWidth() / 2 - 1, 0); };
  const int TickLine = LineOfText(sPath, QStringLiteral("g_Status.Tick = 0;"));
  const int Tick = ShowLine(TickLine);
  const int Col = static_cast<int>(Editor()->GetRowText(Tick).indexOf(QStringLiteral("g_Status")));
  ASSERT_GE(Col, 0);

  // A double click inside g_Status selects it; the cursor stands after it.
  QTest::mouseDClick(Canvas(), Qt::LeftButton, Qt::NoModifier, PointOf(Tick, Col + 3));
  ASSERT_EQ(Editor()->GetSelectedText(), QStringLiteral("g_Status"));
  EXPECT_TRUE(Shows(TickLine, Col + 9)) << Says();

  // A drag to the next line.
  QTest::mousePress(Canvas(), Qt::LeftButton, Qt::NoModifier, Before(Tick, 1));
  const QPoint To = Before(Tick + 1, 5);
  QMouseEvent Drag(QEvent::MouseMove, QPointF(To), QPointF(Canvas()->mapToGlobal(To)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(Canvas(), &Drag);
  QTest::mouseRelease(Canvas(), Qt::LeftButton, Qt::NoModifier, To);
  EXPECT_TRUE(Shows(TickLine + 1, 6)) << Says();

  // Go To Line.
  GuiTest::OnModal<CInputDialog>([](CInputDialog* pDialog) {
    pDialog->lineEdit->setText(QStringLiteral("30"));
    QTest::keyClick(pDialog->lineEdit, Qt::Key_Return);
  }, m_pMain);
  Source()->GetAction(QStringLiteral("actionSrcShowLine"))->trigger();
  EXPECT_TRUE(Shows(30, 1)) << Says();

  // The back-trace position, on the line that calls Stats_Init.
  const int InitLine = LineOfText(sPath, QStringLiteral("Stats_Init(&g_SpeedStats);"));
  static U64 s_InitAddr = 0;
  s_InitAddr = BREAK_GetSrcLineAddrs(CSrcLoc{Editor()->GetShownFileNo(), static_cast<U32>(InitLine), 0, 0}).value(0);
  GUI_SetBacktracePCQuery([](I64 Index, U64* pPC) {
    *pPC = s_InitAddr;
    return Index == 1;
  });
  m_pMain->OnBacktraceSelected(1);
  EXPECT_TRUE(PumpUntil([&] {
    return pLabel->text().startsWith(QStringLiteral("Ln %1  Ch ").arg(InitLine)) && pLabel->text() == Source()->GetStatusText();
  }, 3000)) << Says();
  m_pMain->OnBacktraceSelected(-1);
  GUI_SetBacktracePCQuery(nullptr);

  // Find Next Under Cursor from g_Status goes on to its next use.
  QTest::mouseClick(Canvas(), Qt::LeftButton, Qt::NoModifier, Before(Tick, Col + 1));
  ASSERT_TRUE(Shows(TickLine, Col + 2)) << Says();
  int Next = Tick + 1;
  while (Next < Editor()->GetRowCount() && !Editor()->GetRowText(Next).contains(QStringLiteral("g_Status"))) ++Next;
  ASSERT_LT(Next, Editor()->GetRowCount());
  const int NextCol = static_cast<int>(Editor()->GetRowText(Next).indexOf(QStringLiteral("g_Status")));
  Source()->GetAction(QStringLiteral("actionSrcFindNextUnderCursor"))->trigger();
  EXPECT_TRUE(Shows(Editor()->GetRow(Next).DocLine, NextCol + 9)) << Says();

  // Keys move the cursor where documents may never be edited.
  SYSVAR* pRestrict = &SysVarTable[PREF_RESTRICT_SRC_EDIT];
  SYSVAR_SetValue(pRestrict, 2, false);
  QApplication::setActiveWindow(m_pMain);
  Canvas()->setFocus();
  QTest::keyClick(Canvas(), Qt::Key_End);
  EXPECT_TRUE(Shows(Editor()->GetRow(Next).DocLine, Editor()->GetRowLength(Next) + 1)) << Says();
  QTest::keyClick(Canvas(), Qt::Key_Home);
  EXPECT_TRUE(Shows(Editor()->GetRow(Next).DocLine, 1)) << Says();
  SYSVAR_SetValue(pRestrict, 0, false);

  // Typing moves it too; the letter taken back.
  QTest::keyClick(Canvas(), 'x');
  EXPECT_TRUE(Shows(Editor()->GetRow(Next).DocLine, 2)) << Says();
  QTest::keyClick(Canvas(), Qt::Key_Backspace);
  EXPECT_TRUE(Shows(Editor()->GetRow(Next).DocLine, 1)) << Says();
}

// After Expand All and Collapse All the cursor's row stays in view; Ctrl+- collapses the
// line that Ctrl++ has just expanded; a disconnect takes away the cursor's run commands.
TEST_F(SourceInteractionTest, ExpansionChangesKeepTheCursorInViewAndTheActionsCurrent) {
  ASSERT_TRUE(StartOn(DemoProgram(), false));
  ASSERT_TRUE(PumpUntil([&] { return Source()->GetActiveFile().sFileName == QStringLiteral("main.c"); }));
  const QString sPath = Source()->GetActiveFile().sFilePath;
  const int Line = LineOfText(sPath, QStringLiteral("g_Status.Tick++;"));
  const auto IsCursorInView = [&] {
    const int v = Editor()->GetViewLine(Editor()->GetCursorTextPos().y());
    return v >= 0 && v < Editor()->GetViewRowCount();
  };
  PutCursor(ShowLine(Line));
  ASSERT_TRUE(IsCursorInView());
  QTest::keyClick(Canvas(), Qt::Key_Plus, Qt::AltModifier);  // Expand All
  ASSERT_TRUE(Editor()->AreAllLinesExpanded());
  EXPECT_EQ(Editor()->GetRow(Editor()->GetCursorTextPos().y()).DocLine, Line);
  EXPECT_TRUE(IsCursorInView()) << Editor()->GetCursorTextPos().y() << " at view line "
                                << Editor()->GetViewLine(Editor()->GetCursorTextPos().y());
  QTest::keyClick(Canvas(), Qt::Key_Minus, Qt::AltModifier);  // Collapse All
  ASSERT_TRUE(Editor()->AreAllLinesCollapsed());
  EXPECT_TRUE(IsCursorInView());

  // Ctrl++ expands the cursor's line, Ctrl+- right after collapses it again.
  const int Row = Editor()->GetCursorTextPos().y();
  QTest::keyClick(Canvas(), Qt::Key_Plus, Qt::ControlModifier);
  ASSERT_TRUE(Editor()->GetRow(Row).IsExpanded);
  QTest::keyClick(Canvas(), Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_FALSE(Editor()->GetRow(Row).IsExpanded);

  // Set Next Statement and Run To Cursor are offered on the line while halted, not after
  // the target is disconnected.
  QAction* pSetNext = Source()->GetAction(QStringLiteral("actionSrcSetNextStmnt"));
  QAction* pRunTo = Source()->GetAction(QStringLiteral("actionSrcRunToCursor"));
  ASSERT_TRUE(pSetNext->isEnabled() && pRunTo->isEnabled());
  ACTION_Perform(ID_DEBUG_STOP);
  ASSERT_TRUE(PumpUntil([] { return !CDevice::GetInstance()->IsConnected(); }));
  EXPECT_TRUE(PumpUntil([&] { return !pSetNext->isEnabled() && !pRunTo->isEnabled(); }, 3000));
  EXPECT_EQ(Editor()->GetCursorTextPos().y(), Row);
}

// The editor's menu offers the line-number choices, the current one checked, and a choice
// changes the margin; its checkable entries and those of the submenu show check boxes.
TEST_F(SourceInteractionTest, TheLineNumbersSubmenuChangesTheMarginAndCheckableEntriesShowBoxes) {
  ASSERT_TRUE(StartOn(DemoProgram(), false));
  ASSERT_TRUE(PumpUntil([&] { return Source()->GetActiveFile().sFileName == QStringLiteral("main.c"); }));
  SYSVAR_SetValue(&SysVarTable[PREF_LINE_NUMBER_FREQ], 2, false);
  Source()->SetPreference(PREF_LINE_NUMBER_FREQ, 2);
  PutCursor(ShowLine(static_cast<int>(Source()->GetPcLoc().Line)));
  const int LeftWithNumbers = Editor()->GetTextLeft();
  QStringList aBare;
  QStringList aMenu = EditorMenuChoice(QStringLiteral("Line Numbers"), QStringLiteral("Off"), &aBare);
  const QStringList aChoices = {"Line Numbers/Off", "Line Numbers/Current Line", "Line Numbers/All Lines+",
                                "Line Numbers/Every 5 Lines", "Line Numbers/Every 10 Lines"};
  const qsizetype At = aMenu.indexOf(QStringLiteral("Line Numbers"));
  ASSERT_GE(At, 0) << aMenu.join(", ").toStdString();
  EXPECT_EQ(aMenu.mid(At + 1, aChoices.size()), aChoices) << aMenu.join(", ").toStdString();
  EXPECT_EQ(aMenu.last(), QStringLiteral("Instruction Encodings")) << aMenu.join(", ").toStdString();
  EXPECT_TRUE(aBare.isEmpty()) << aBare.join(", ").toStdString();
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[PREF_LINE_NUMBER_FREQ]), 0u);
  EXPECT_LT(Editor()->GetTextLeft(), LeftWithNumbers);

  aMenu = EditorMenuChoice(QStringLiteral("Line Numbers"), QStringLiteral("Every 5 Lines"), &aBare);
  EXPECT_TRUE(aMenu.contains(QStringLiteral("Line Numbers/Off+"))) << aMenu.join(", ").toStdString();
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[PREF_LINE_NUMBER_FREQ]), 3u);
  EXPECT_EQ(Editor()->GetTextLeft(), LeftWithNumbers);
  SYSVAR_ResetToDefault(PREF_LINE_NUMBER_FREQ);
}

// F10 with another document in the editor: the PC's line number in that document decides.
// A line that the document has gives the source step (over main's first line), a line
// past its end the instruction step.
TEST_F(SourceInteractionTest, AStepWithAnotherDocumentShownGoesByThePcLineInThatDocument) {
  ASSERT_TRUE(StartOn(DemoProgram(), false));
  ASSERT_TRUE(PumpUntil([&] { return Source()->GetActiveFile().sFileName == QStringLiteral("main.c"); }));
  CDevice* pDevice = CDevice::GetInstance();
  const auto Write = [&](const char* sName, int Lines) {
    QFile File(m_Dir.filePath(QString::fromLatin1(sName)));
    EXPECT_TRUE(File.open(QIODevice::WriteOnly));
    for (int i = 1; i <= Lines; ++i) File.write(QByteArray("note ") + QByteArray::number(i) + "\n");
    return File.fileName();
  };
  const QString sLong = Write("long.txt", 200);
  const QString sShort = Write("short.txt", 3);
  const auto StepOverShowing = [&](const QString& sPath) {
    Source()->Open(sPath);
    EXPECT_EQ(Source()->GetActiveFile().sFilePath, sPath);
    EXPECT_TRUE(Source()->IsActive());
    const U64 Before = pDevice->GetPC();
    m_pMain->Form().actionDebugStepOver->trigger();  // F10
    EXPECT_TRUE(WaitForStop(Before)) << ConsoleText().toStdString();
  };

  const U32 L0 = Source()->GetPcLoc().Line;
  ASSERT_GT(L0, 3u);
  StepOverShowing(sLong);
  const U32 L1 = Source()->GetPcLoc().Line;
  EXPECT_GT(L1, L0);  // the rest of the first line's instructions stepped over

  const U64 P1 = pDevice->GetPC();
  INST_INFO Info{};
  ASSERT_GE(CORE_GetInstInfoEx(P1, &Info), 0);
  ASSERT_EQ(Info.Flags & (INST_FLAG_TRANSFER | INST_FLAG_BRANCH | INST_FLAG_CALL), 0u) << std::hex << P1;
  StepOverShowing(sShort);
  EXPECT_EQ(pDevice->GetPC(), P1 + Info.Length);
  EXPECT_EQ(Source()->GetPcLoc().Line, L1);
}

// With the execution counters shown, the side bar repaints with the counts that a traced
// run brings in until the counters are switched off; the code profile gets the shown
// file's ranges when the counters are switched on and when another document is shown.
TEST_F(SourceInteractionTest, ExecutionCountersRefreshDuringATracedRun) {
  SYSVAR_SetValue(&SysVarTable[PREF_SHOW_EXEC_COUNTERS_SRC], 0, false);
  ASSERT_TRUE(StartOn(DemoProgram(), false));
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_SOURCE], 2, false);  // the trace buffer
  ASSERT_TRUE(PumpUntil([&] { return Source()->GetActiveFile().sFileName == QStringLiteral("main.c"); }));
  auto* pProfile = qobject_cast<CCodeProfileWindow*>(m_pMain->FindWindowByName(QStringLiteral("Code Profile"), false));
  ASSERT_NE(pProfile, nullptr);
  CCodeProfileDataModel* pModel = pProfile->GetCodeProfileModel();
  const auto ProfiledSourceRanges = [&] {
    const QList<QAddrRanges> aEntries = pModel->GetSourceWindowRanges().values();
    return aEntries.size() == 1 ? aEntries.first() : QAddrRanges();
  };
  const auto ShownFileRanges = [&] { return ELFWRAP_GetSrcFileAddrRanges(Editor()->GetShownFileNo()); };
  ASSERT_FALSE(ShownFileRanges().isEmpty());
  for (const U32 Key : pModel->GetSourceWindowRanges().keys()) pModel->SetSourceWindowRanges(Key, QAddrRanges());

  // Ctrl+E: the counters on, the shown file's ranges profiled, the trace started.
  CSideBar* pBar = Source()->GetSideBar();
  PutCursor(ShowLine(static_cast<int>(Source()->GetPcLoc().Line)));
  QTest::keyClick(Canvas(), Qt::Key_E, Qt::ControlModifier);
  ASSERT_TRUE(PumpUntil([&] { return SYSVAR_GetValue(&SysVarTable[PREF_SHOW_EXEC_COUNTERS_SRC]) == 1; }));
  EXPECT_TRUE(pBar->ShowExecCounters);
  EXPECT_EQ(ProfiledSourceRanges(), ShownFileRanges());
  ASSERT_TRUE(PumpUntil([&] { return pBar->pUpdateTimer->isActive(); })) << ConsoleText().toStdString();

  // While the demo runs, the side bar is painted again as the counts grow.
  struct CPaints : QObject {
    U64 Total = 0;  // the fetch count at the side bar's last paint
    bool eventFilter(QObject*, QEvent* pEvent) override {
      if (pEvent->type() == QEvent::Paint) Total = ANALYSIS_GetTotalFetchCount();
      return false;
    }
  } Paints;
  pBar->installEventFilter(&Paints);
  CDevice* pDevice = CDevice::GetInstance();
  m_pMain->Form().actionDebugContinue->trigger();  // F5
  ASSERT_TRUE(PumpUntil([&] { return pDevice->IsConnected() && !pDevice->IsHaltedPublished(); }));
  ASSERT_TRUE(PumpUntil([&] { return ANALYSIS_GetTotalFetchCount() > 0; })) << ConsoleText().toStdString();
  const U64 Seen = ANALYSIS_GetTotalFetchCount();
  EXPECT_TRUE(PumpUntil([&] { return Paints.Total > Seen; })) << Paints.Total << " painted, " << Seen << " counted";
  pBar->removeEventFilter(&Paints);

  // Another document shown: its ranges are profiled. Ctrl+E again: the trace stops and
  // with it the repaints.
  QString sMotor = Source()->GetActiveFile().sFilePath;
  Source()->Open(sMotor.replace(QStringLiteral("main.c"), QStringLiteral("motor.c")));
  ASSERT_EQ(Source()->GetActiveFile().sFileName, QStringLiteral("motor.c"));
  EXPECT_EQ(ProfiledSourceRanges(), ShownFileRanges());
  Canvas()->setFocus();
  QTest::keyClick(Canvas(), Qt::Key_E, Qt::ControlModifier);
  ASSERT_TRUE(PumpUntil([&] { return SYSVAR_GetValue(&SysVarTable[PREF_SHOW_EXEC_COUNTERS_SRC]) == 0; }));
  EXPECT_TRUE(PumpUntil([&] { return !pBar->pUpdateTimer->isActive(); })) << ConsoleText().toStdString();
  SYSVAR_ResetToDefault(VAR_TRACE_SOURCE);
  SYSVAR_ResetToDefault(PREF_SHOW_EXEC_COUNTERS_SRC);
}

}  // namespace
