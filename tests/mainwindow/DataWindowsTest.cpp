// The data windows of the main window while the demo is debugged on the emulated target:
// the watch list edited from the console, the memory window's bytes after the halt at
// main and its save over an existing file, the call stack's frames and the Local Data
// title of a caller frame; every data window after a rebuilt program, its variables
// moved, is reloaded.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDateTime>
#include <QDrag>
#include <QDropEvent>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "SessionFixture.h"
#include "support/QemuServer.h"
#include "base/SysVars.h"
#include "expr/CallStack.h"
#include "target/DeviceDataManager.h"
#include "expr/ExprEval.h"
#include "expr/Symbol.h"
#include "project/UserFile.h"
#include "gui/DockWindow.h"
#include "views/memory/EditOverlay.h"
#include "views/memory/HexEditor.h"
#include "views/memory/MemDialog.h"
#include "views/memory/MemWinServices.h"
#include "views/memory/MemoryWindow.h"
#include "views/breakpoints/BreakpointLists.h"
#include "views/breakpoints/BreakpointWindow.h"
#include "views/breakpoints/BreakpointsDataModel.h"
#include "views/breakpoints/WatchpointDialog.h"
#include "views/symbols/CallStackWindow.h"
#include "views/symbols/GlobalsWindow.h"
#include "views/symbols/LocalsWindow.h"
#include "views/symbols/WatchWindow.h"

using namespace MainWindowTesting;

namespace {

// Background memory access by halting is not permitted, as a project starts, from the
// construction to the end of the test.
struct BMA_EMULATION_RESET {
  BMA_EMULATION_RESET() { SYSVAR_SetValue(&SysVarTable[VAR_ALLOW_BMA_EMULATION], 0, true); }
  ~BMA_EMULATION_RESET() { SYSVAR_SetValue(&SysVarTable[VAR_ALLOW_BMA_EMULATION], 0, true); }
};

class DataWindowsTest : public SessionTest {
protected:
  // The demo's session on the emulated target (or on QEMU), started with Memory 1 shown:
  // that window, or null where the session did not start.
  CMemoryWindow* StartWithMemoryWindow(bool IsQemu = false) {
    auto* pMemory = qobject_cast<CMemoryWindow*>(m_pMain->GetMemoryWindow(0));
    if (pMemory == nullptr || !OpenProject(WriteProject(DemoProgram())) || !SelectTarget(IsQemu)) {
      return nullptr;
    }
    m_pMain->ShowDebugWindow(pMemory, false);
    return StartSession() ? pMemory : nullptr;
  }
  // The demo's session on the emulated target, the main window active; false where the
  // session did not start.
  bool StartActiveSession() {
    if (!OpenProject(WriteProject(DemoProgram())) || !SelectTarget(false) || !StartSession()) {
      return false;
    }
    m_pMain->activateWindow();
    return QTest::qWaitForWindowActive(m_pMain);
  }
  // The same session, 20000100 typed into Memory 1's address box as the user does: its
  // editor, or null where the session did not start or the view shows no rows.
  CHexEditor* StartAtTypedAddress() {
    CMemoryWindow* pMemory = StartWithMemoryWindow();
    CHexEditor* pEditor = pMemory != nullptr ? pMemory->GetEditor() : nullptr;
    if (pEditor == nullptr || !PumpUntil([&] { return pEditor->GetVisibleByteCount() > 0; })) return nullptr;
    QLineEdit* pBox = pEditor->GetForm().pAddrBox->lineEdit();
    pBox->setText(QStringLiteral("20000100"));
    QTest::keyClick(pBox, Qt::Key_Return);
    return pEditor;
  }
  // Watched Data of the demo's project, offline, shown with three expressions:
  // g_Status.Tick, g_Motor, s_aStateTicks[1], and its entry row; null where it did not.
  CWatchWindow* ShowThreeWatchesOffline() {
    auto* pWatch = Window<CWatchWindow>("Watched Data");
    if (pWatch == nullptr || !OpenProject(WriteProject(DemoProgram()))) return nullptr;
    m_pMain->ShowDebugWindow(pWatch, false);
    for (const char* sText : {"g_Status.Tick", "g_Motor", "s_aStateTicks[1]"}) {
      Type(QStringLiteral("Window.Add (\"Watched Data\", \"%1\");").arg(QLatin1String(sText)));
    }
    CSymbolsDataModel* pModel = pWatch->GetSymbolsModel();
    const bool IsShown = PumpUntil([&] { return pWatch->GetView()->isVisible() && pModel->rowCount() == 4; });
    return IsShown && pModel->IsEntryRow(pModel->index(3, 0)) ? pWatch : nullptr;
  }
  // The drag of a Watched Data item as the view starts it, ended over top-level row To of
  // the window. (Offscreen a drag ends at once; the window takes the drop of the data it
  // gave the drag as the end of its own drag.)
  static void DragWatchItem(CWatchWindow* pWatch, const QModelIndex& From, int To) {
    const std::unique_ptr<QDrag> pDrag(pWatch->CreateDrag(pWatch->MapFromSource(From)));
    ASSERT_NE(pDrag, nullptr);
    QTreeView* pView = pWatch->GetView();
    const QRect Rect = pView->visualRect(pWatch->MapFromSource(pWatch->GetSymbolsModel()->index(To, 0)));
    const QPoint At = pView->viewport()->mapTo(pWatch, Rect.center());
    QDragEnterEvent Enter(At, Qt::CopyAction, pDrag->mimeData(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pWatch, &Enter);
    QDropEvent Drop(QPointF(At), Qt::CopyAction, pDrag->mimeData(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pWatch, &Drop);
  }
};

// The value text of a window's row once it has been read; empty before.
QString RowValue(CSymbolsWindow* w, const QString& sName) {
  const QModelIndex i = w->GetIndexOf(sName, Qt::CaseSensitive);
  CSymbolsDataModel* m = w->GetSymbolsModel();
  if (!i.isValid() || m->GetReadState(i) != SRS_CURRENT) {
    return QString();
  }
  return m->data(i.siblingAtColumn(SYMCOL_VALUE)).toString();
}

// What a failure shows of a window: shown or not, the rows on screen, each named row's
// read state and value.
std::string Describe(CSymbolsWindow* w, const QStringList& aNames) {
  QString s = QStringLiteral("%1: visible %2, view %3 high, %4 rows on screen;")
                  .arg(w->GetWindowTitle())
                  .arg(w->isVisible())
                  .arg(w->GetView()->viewport()->height())
                  .arg(w->GetRefreshItems(0).size());
  CSymbolsDataModel* m = w->GetSymbolsModel();
  for (const QString& sName : aNames) {
    const QModelIndex i = w->GetIndexOf(sName, Qt::CaseSensitive);
    s += QStringLiteral(" %1 [%2] '%3'")
             .arg(sName)
             .arg(i.isValid() ? m->GetReadState(i) : -1)
             .arg(i.isValid() ? m->data(i.siblingAtColumn(SYMCOL_VALUE)).toString() : QString());
  }
  return s.toStdString();
}

// Chooses the next popup menu's entry of the text (none: closes the menu); the texts of
// its shown entries are kept.
void ChooseInNextMenu(const QString& sText, QStringList* pTexts, int Tries = 400) {
  QTimer::singleShot(10, [sText, pTexts, Tries]() {
    auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!IsPopupActivated(pMenu)) {
      if (Tries > 0) ChooseInNextMenu(sText, pTexts, Tries - 1);
      return;
    }
    QAction* pChosen = nullptr;
    for (QAction* p : pMenu->actions()) {
      if (p->isVisible() && !p->isSeparator() && !p->text().isEmpty()) {
        *pTexts << p->text();
        if (p->text() == sText && p->isEnabled()) pChosen = p;
      }
    }
    if (pChosen != nullptr) {
      QTest::mouseClick(pMenu, Qt::LeftButton, Qt::NoModifier, pMenu->actionGeometry(pChosen).center());
    } else {
      pMenu->close();
    }
  });
}

// Opens a row's context menu with the mouse as a user does and chooses the entry of the
// text (none: closes it); the texts of its shown entries.
QStringList ChooseInRowMenu(QTreeView* pView, const QModelIndex& Row, const QString& sText) {
  static int s_NumMenus = 0;
  QStringList aTexts;
  ChooseInNextMenu(sText, &aTexts);
  // A pixel further each time: the main window takes a second mouse event at the same
  // place for the one it has just handled.
  const QPoint Pos(pView->visualRect(Row).left() + 8 + (s_NumMenus++ % 8), pView->visualRect(Row).center().y());
  QContextMenuEvent Event(QContextMenuEvent::Mouse, Pos, pView->viewport()->mapToGlobal(Pos));
  QApplication::sendEvent(pView->viewport(), &Event);
  return aTexts;
}

// Accepts the data breakpoint dialog once it shows; its expression is kept.
void AcceptNextWatchpointDialog(QString* psExpr, int Tries = 400) {
  QTimer::singleShot(10, [psExpr, Tries]() {
    auto* p = qobject_cast<CWatchpointDialog*>(QApplication::activeModalWidget());
    if (p == nullptr) {
      if (Tries > 0) AcceptNextWatchpointDialog(psExpr, Tries - 1);
      return;
    }
    *psExpr = p->comboBoxExpression->currentText();
    p->buttonBox->button(QDialogButtonBox::Ok)->click();
  });
}

// Counts the halts that the device reports.
class CHaltCount : public CDeviceEventListener {
public:
  void OnDeviceHaltDone(U64, HALT_REASONS) override { ++Count; }
  int Count = 0;
};

// The address of a window's row; ~0 without the row.
U64 RowAddress(CSymbolsWindow* w, const QString& sName) {
  const QModelIndex i = w->GetIndexOf(sName, Qt::CaseSensitive);
  const CSymbol* pSymbol = i.isValid() ? w->GetSymbol(i) : nullptr;
  return pSymbol != nullptr ? pSymbol->GetAddress() : ~0ull;
}

// The Call Stack shows parameter names and values for one test.
struct CALLSTACK_PARAMS_SHOWN {
  CALLSTACK_PARAMS_SHOWN() { Set(1); }
  ~CALLSTACK_PARAMS_SHOWN() { Set(0); }
  static void Set(I64 Value) {
    for (int Id : {PREF_CALLSTACK_PARAM_NAMES, PREF_CALLSTACK_PARAM_VALUES}) {
      SYSVAR_SetValue(&SysVarTable[Id], Value, true);
    }
  }
};

// The two builds of the reload program (tests/programs/reload): the values each
// starts with.
struct RELOAD_BUILD {
  int Build;
  int Count, Limit, Local;
};
const RELOAD_BUILD kReloadBuilds[] = {{1, 11, 3, 5}, {2, 22, 7, 9}};
constexpr int kReloadStopLine = 32;  // "return r;" in Scale

QString ReloadProgram(int Build) {
  return TestSupport::ProgramsDir() + QStringLiteral("/reload-cm3-%1.elf").arg(Build);
}

class DataWindowsReloadTest : public DataWindowsTest, public ::testing::WithParamInterface<bool> {
protected:
  // Puts a build at the project's program path, newer than the one open.
  bool PlaceBuild(const QString& sPath, int Build) {
    const QDateTime Before = QFileInfo(sPath).lastModified();
    QFile::remove(sPath);
    if (!QFile::copy(ReloadProgram(Build), sPath)) {
      return false;
    }
    QFile File(sPath);
    return File.open(QIODevice::ReadWrite) &&
           File.setFileTime(qMax(QDateTime::currentDateTime(), Before.addSecs(2)), QFileDevice::FileModificationTime);
  }
  // The user comes back to the application from another one: the focus returns to the
  // main window, which offers to reload the changed program file; the box is answered Yes.
  QString ReturnToTheApplication() {
    QString sBoxText;
    AnswerNextBox(QDialogButtonBox::Yes, &sBoxText);
    QWidget* pConsole = m_pMain->GetConsoleWindow();
    if (QWidget* pFocus = QApplication::focusWidget()) {
      pFocus->clearFocus();
    }
    m_pMain->activateWindow();
    pConsole->setFocus(Qt::ActiveWindowFocusReason);
    PumpUntil([&] { return !sBoxText.isEmpty(); }, 5000);
    return sBoxText;
  }
  // Debug.RunTo typed into the console; true once the target halted on the line.
  bool RunToLine(int Line) {
    CDevice* pDevice = CDevice::GetInstance();
    Type(QStringLiteral("Debug.RunTo (\"reload.c:%1\");").arg(Line));
    return PumpUntil([&] { return pDevice->IsHaltedPublished() && LineOf(pDevice->GetPC()) == Line; });
  }
};

// The program is rebuilt with its globals and functions elsewhere and other start
// values, and reloaded as the main window reloads a changed program file: every data
// window shows the new values, read from the new addresses.
TEST_P(DataWindowsReloadTest, ARebuiltProgramReloadedShowsItsNewValuesInEveryWindow) {
  const bool IsQemu = GetParam();
  if (IsQemu && !TestSupport::CQemuServer::IsAvailable("cm3")) {
    GTEST_SKIP() << "QEMU is not installed";
  }
  const QString sPath = m_Dir.filePath(QStringLiteral("app.elf"));
  ASSERT_TRUE(QFileInfo::exists(ReloadProgram(2))) << "no reload programs built";
  ASSERT_TRUE(PlaceBuild(sPath, 1));
  const CALLSTACK_PARAMS_SHOWN Params;
  ASSERT_TRUE(OpenProject(WriteProject(sPath)));
  ASSERT_TRUE(SelectTarget(IsQemu));
  auto* pWatch = Window<CWatchWindow>("Watched Data");
  auto* pGlobals = Window<CGlobalsWindow>("Global Data");
  auto* pLocals = Window<CLocalsWindow>("Local Data");
  auto* pStack = Window<CCallStackWindow>("Call Stack");
  ASSERT_TRUE(pWatch && pGlobals && pLocals && pStack);
  // Only the rows on screen are read: each window gets room for the rows the test reads
  // (Global Data's four globals, Local Data's three, two frames, two watches).
  const QList<CModelViewWindow*> aRoomy{pWatch, pGlobals, pLocals, pStack};
  constexpr int kRows = 5;
  ASSERT_TRUE(GiveRoom(aRoomy, kRows));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  // The start shows no other window beside them (a halt without source would show the
  // Disassembly window, which takes its room from its neighbours).
  ASSERT_TRUE(HasRoom(aRoomy, kRows)) << "after the start";
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"g_Count\");"));
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"g_Limit\");"));
  U64 aOldAddrs[2] = {~0ull, ~0ull};
  for (const RELOAD_BUILD& b : kReloadBuilds) {
    SCOPED_TRACE(b.Build);
    if (b.Build != 1) {
      CDevice* pDevice = CDevice::GetInstance();
      const U64 OldMain = EXPR_Evaluate(QStringLiteral("main")).GetAddress();
      ASSERT_TRUE(PlaceBuild(sPath, b.Build));
      EXPECT_TRUE(ReturnToTheApplication().contains(QStringLiteral("Do you want to reload it?")));
      // The reload resets the target, downloads the new build and runs it to its main.
      ASSERT_TRUE(PumpUntil([&] {
        const U64 Main = EXPR_Evaluate(QStringLiteral("main")).GetAddress();
        return Main != OldMain && pDevice->IsHaltedPublished() && (pDevice->GetPC() | 1) == (Main | 1);
      })) << ConsoleText().toStdString();
    }
    ASSERT_TRUE(RunToLine(kReloadStopLine)) << ConsoleText().toStdString();
    ASSERT_TRUE(HasRoom(aRoomy, kRows)) << "at the stop";
    const QString sCount = QString::number(b.Count), sLimit = QString::number(b.Limit);
    const QString sLocal = QString::number(b.Local), sProduct = QString::number(b.Local * b.Limit);
    EXPECT_TRUE(PumpUntil([&] {
      return RowValue(pGlobals, "g_Count") == sCount && RowValue(pGlobals, "g_Limit") == sLimit &&
             RowValue(pWatch, "g_Count") == sCount && RowValue(pWatch, "g_Limit") == sLimit;
    })) << Describe(pGlobals, {"g_Count", "g_Limit"}) << "\n" << Describe(pWatch, {"g_Count", "g_Limit"});
    // Read from where this build keeps them.
    const U64 CountAddr = EXPR_Evaluate(QStringLiteral("g_Count")).GetAddress();
    EXPECT_NE(CountAddr, aOldAddrs[0]);
    EXPECT_EQ(RowAddress(pGlobals, "g_Count"), CountAddr);
    EXPECT_EQ(RowAddress(pWatch, "g_Count"), CountAddr);
    aOldAddrs[0] = CountAddr;
    // Frame 0's parameters and local in Local Data and in the Call Stack's top row.
    EXPECT_TRUE(PumpUntil([&] {
      return RowValue(pLocals, "v") == sLocal && RowValue(pLocals, "f") == sLimit && RowValue(pLocals, "r") == sProduct;
    })) << Describe(pLocals, {"v", "f", "r"});
    CCallStackDataModel* m = pStack->GetCallStackModel();
    const QString sFrame0 = QStringLiteral("Scale (v=%1,  f=%2)").arg(b.Local).arg(b.Limit);
    const U64 PC = CDevice::GetInstance()->GetPC();
    EXPECT_TRUE(PumpUntil([&] {
      return m->rowCount() >= 2 && m->data(m->index(0, 0)).toString() == sFrame0 &&
             m->data(m->index(0, CSCOL_PC), ITEM_ROLE_VALUE).toULongLong() == PC &&
             m->data(m->index(1, 0)).toString().startsWith(QLatin1String("main"));
    })) << m->data(m->index(0, 0)).toString().toStdString();
    const U64 ScaleAddr = EXPR_Evaluate(QStringLiteral("Scale")).GetAddress();
    EXPECT_NE(ScaleAddr, aOldAddrs[1]);
    aOldAddrs[1] = ScaleAddr;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, DataWindowsReloadTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                           return Info.param ? std::string("Qemu") : std::string("Emulated");
                         });

TEST_F(DataWindowsTest, TheWatchListFollowsTheConsoleAndTheWindowsFollowTheHalt) {
  CMemoryWindow* pMemory = StartWithMemoryWindow();
  ASSERT_NE(pMemory, nullptr) << ConsoleText().toStdString();

  // The memory window shows the bytes where the target stands: the vector table at 0.
  CHexEditor* pEditor = pMemory->GetEditor();
  ASSERT_TRUE(pMemory->GetHost()->isVisible())
      << pMemory->isVisible() << " " << pMemory->width() << "x" << pMemory->height() << " editor "
      << pEditor->isVisible() << " dock " << pMemory->parentWidget()->isVisible();
  ASSERT_GT(pEditor->GetVisibleByteCount(), 0u)
      << pEditor->isVisible() << " " << pEditor->width() << "x" << pEditor->height() << " window " << pMemory->width()
      << "x" << pMemory->height() << " rows " << pEditor->GetVisibleRowCount() << " per row " << pEditor->GetBytesPerRow();
  const auto FirstWordRead = [&] {
    const CMemBlock& View = pEditor->GetViewData();
    return View.Address == 0 && View.Data.size() >= 4 && View.Extra.size() >= 4 && View.Extra.left(4) == QByteArray(4, 0);
  };
  ASSERT_TRUE(PumpUntil(FirstWordRead));
  U32 SP = 0;
  memcpy(&SP, pEditor->GetViewData().Data.constData(), 4);
  EXPECT_EQ(SP & 0xFFF00000u, 0x20000000u) << "the initial stack pointer of the vector table";

  // The watch list from the console.
  auto* pWatch = Window<CWatchWindow>("Watched Data");
  ASSERT_NE(pWatch, nullptr);
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"g_Status.Tick\");"));
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"g_Motor\");"));
  Type(QStringLiteral("Window.Insert (\"Watched Data\", \"s_aStateTicks[1]\", 1);"));
  EXPECT_EQ(pWatch->GetExpressionTexts(),
            QStringList({"g_Status.Tick", "s_aStateTicks[1]", "g_Motor"}));
  Type(QStringLiteral("Window.Remove (\"Watched Data\", \"g_Motor\");"));
  EXPECT_EQ(pWatch->GetExpressionTexts(), QStringList({"g_Status.Tick", "s_aStateTicks[1]"}));
  // An expression that does not evaluate stays with its text.
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"no_such_thing + 1\");"));
  EXPECT_EQ(pWatch->GetExpressionTexts().last(), QStringLiteral("no_such_thing + 1"));
  CSymbolsDataModel* pModel = pWatch->GetSymbolsModel();
  ASSERT_TRUE(PumpUntil([&] { return pModel->GetReadState(pModel->index(0, 0)) == SRS_CURRENT; }));
  EXPECT_EQ(pModel->data(pModel->index(0, SYMCOL_VALUE)).toString(), QStringLiteral("0"));

  // Ctrl+Up carries the current row up; the entry row stays last.
  pWatch->SetCurrentItem(pWatch->MapFromSource(pModel->index(1, 0)));
  pWatch->GetActionMoveUp()->trigger();
  EXPECT_EQ(pWatch->GetExpressionTexts().first(), QStringLiteral("s_aStateTicks[1]"));
  EXPECT_TRUE(pModel->IsEntryRow(pModel->index(pModel->rowCount() - 1, 0)));

  // A text dropped on row 1 from another window is inserted before it (Window.Insert);
  // dropped on the entry row it is appended (Window.Add).
  const auto DropText = [&](const QString& sText, int Row) {
    QTreeView* pView = qobject_cast<QTreeView*>(pWatch->GetView());
    const QRect Rect = pView->visualRect(pWatch->MapFromSource(pModel->index(Row, 0)));
    const QPoint Pos = pView->viewport()->mapTo(pWatch, Rect.center());
    QMimeData Data;
    Data.setText(sText);
    QDropEvent Drop(QPointF(Pos), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    pWatch->OnDragDrop(&Drop);  // where the window's event filter hands a drop
    PumpUntil([] { return false; }, 30);
  };
  DropText(QStringLiteral("g_Status"), 1);
  EXPECT_EQ(pWatch->GetExpressionTexts().value(1), QStringLiteral("g_Status"));
  DropText(QStringLiteral("g_SpeedStats"), pModel->rowCount() - 1);
  EXPECT_EQ(pWatch->GetExpressionTexts().last(), QStringLiteral("g_SpeedStats"));

  // The globals and the call stack of the halt at main.
  auto* pGlobals = Window<CGlobalsWindow>("Global Data");
  ASSERT_NE(pGlobals, nullptr);
  EXPECT_TRUE(pGlobals->GetIndexOf(QStringLiteral("g_Motor"), Qt::CaseSensitive).isValid());
  auto* pStack = Window<CCallStackWindow>("Call Stack");
  ASSERT_NE(pStack, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pStack->GetCallStackModel()->rowCount() >= 2; }));
  EXPECT_TRUE(pStack->GetCallStackModel()->data(pStack->GetCallStackModel()->index(0, 0)).toString().startsWith(
      QLatin1String("main")));
  auto* pLocals = Window<CLocalsWindow>("Local Data");
  ASSERT_NE(pLocals, nullptr);
  Shot("s13a-data-windows");
}

// The Call Stack, open as the session starts, fits its columns to the frames of the halt
// at main: each frame's function, frame and source show whole, while the line below the
// frames that says why the unwinding stopped, drawn across the columns, widens none of
// them.
TEST_F(DataWindowsTest, TheCallStackFitsItsColumnsToTheFrames) {
  auto* pStack = Window<CCallStackWindow>("Call Stack");
  ASSERT_NE(pStack, nullptr);
  ASSERT_TRUE(StartActiveSession()) << ConsoleText().toStdString();
  ASSERT_TRUE(pStack->IsVisible());
  const QAbstractItemModel* m = pStack->GetView()->model();
  ASSERT_TRUE(PumpUntil([&] { return m->rowCount() >= 3; }));
  Settle();
  const QString sStop = m->index(m->rowCount() - 1, 0).data().toString();
  ASSERT_TRUE(sStop.startsWith(QLatin1String("Top of stack"))) << sStop.toStdString();
  const QFontMetrics Metrics(m->index(0, 0).data(Qt::FontRole).value<QFont>());
  EXPECT_LT(pStack->GetColumnWidth(0), Metrics.horizontalAdvance(sStop));
  for (int Row = 0; Row + 1 < m->rowCount(); ++Row) {
    for (int Col = 0; Col < 3; ++Col) {
      const QModelIndex i = m->index(Row, Col);
      const QString sText = i.data().toString();
      EXPECT_GE(pStack->GetView()->visualRect(i).width(),
                QFontMetrics(i.data(Qt::FontRole).value<QFont>()).horizontalAdvance(sText))
          << Row << "," << Col << ": " << sText.toStdString();
    }
  }
}

// The data windows fit their columns to the values read after the rows came: Local Data,
// open as the session starts and halted in main after a few steps, shows its enum values
// and pointers whole ("MOTOR_IDLE", not "MOTOR_ID"), as do Watched Data, Global Data and
// the Call Stack. Their rows come first and their values are read from the target after.
TEST_F(DataWindowsTest, TheDataWindowsFitTheValuesReadAfterTheirRows) {
  auto* pLocals = Window<CLocalsWindow>("Local Data");
  auto* pWatch = Window<CWatchWindow>("Watched Data");
  auto* pGlobals = Window<CGlobalsWindow>("Global Data");
  auto* pStack = Window<CCallStackWindow>("Call Stack");
  ASSERT_TRUE(pLocals && pWatch && pGlobals && pStack);
  const QList<CModelViewWindow*> aWindows{pLocals, pWatch, pGlobals, pStack};
  ASSERT_TRUE(GiveRoom(aWindows, 3));
  ASSERT_TRUE(StartActiveSession()) << ConsoleText().toStdString();
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"g_Motor.State\");"));
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"&g_Motor\");"));
  CDevice* pDevice = CDevice::GetInstance();
  for (int i = 0; i < 3; ++i) {
    Type(QStringLiteral("Debug.StepOver ();"));
    ASSERT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished() && pDevice->FindQueuedJob(JT_ANY, nullptr) < 0; }, 20000));
  }
  ASSERT_TRUE(PumpUntil([&] { return RowValue(pLocals, "Last").startsWith(QLatin1String("MOTOR_IDLE")); })) << Describe(pLocals, {"Last"});
  ASSERT_TRUE(PumpUntil([&] { return !RowValue(pWatch, "&g_Motor").isEmpty(); })) << Describe(pWatch, {"&g_Motor"});
  Settle();
  for (CModelViewWindow* w : aWindows) {
    SCOPED_TRACE(w->GetWindowTitle().toStdString());
    const QTreeView* pView = w->GetView();
    const QAbstractItemModel* m = pView->model();
    int Values = 0;
    for (int Row = 0; Row < m->rowCount() && pView->visualRect(m->index(Row, 0)).top() < pView->viewport()->height(); ++Row) {
      for (int Col = 0; Col < m->columnCount(); ++Col) {
        const QModelIndex i = m->index(Row, Col);
        const QString sText = i.data().toString();
        if (pView->isColumnHidden(Col) || sText.isEmpty() || w->IsMessageRow(w->MapToSource(i))) continue;
        EXPECT_GE(pView->visualRect(i).width(), QFontMetrics(i.data(Qt::FontRole).value<QFont>()).horizontalAdvance(sText))
            << m->headerData(Col, Qt::Horizontal).toString().toStdString() << ": " << sText.toStdString();
        Values += Col == 1;
      }
    }
    EXPECT_GE(Values, 1);
  }
}

// A block separator chosen in the preferences shows in the data windows at once:
// Edit.Preference (PREF_HEX_BLOCK_SEPARATOR, 5) typed while halted regroups the
// locations of Watched, Local and Global Data, and their rows are drawn again as the
// command returns, not at some later refresh.
TEST_F(DataWindowsTest, ASeparatorPreferenceShowsInTheDataWindowsAtOnce) {
  ASSERT_TRUE(StartActiveSession()) << ConsoleText().toStdString();
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"g_Motor\");"));
  QList<CModelViewWindow*> aWindows;
  for (const char* sName : {"Watched Data", "Local Data", "Global Data"}) {
    auto* pWindow = Window<CModelViewWindow>(sName);
    ASSERT_NE(pWindow, nullptr) << sName;
    m_pMain->ShowDebugWindow(pWindow, false);
    ASSERT_TRUE(PumpUntil([&] { return pWindow->IsVisible() && pWindow->GetRowCount(false) > 0; })) << sName;
    aWindows << pWindow;
  }
  Settle();
  const U64 Before = SYSVAR_GetValue(&SysVarTable[PREF_HEX_BLOCK_SEPARATOR]);
  std::vector<std::unique_ptr<QSignalSpy>> aDrawn;
  for (CModelViewWindow* pWindow : aWindows) {
    aDrawn.push_back(std::make_unique<QSignalSpy>(pWindow->GetView()->model(), &QAbstractItemModel::dataChanged));
  }
  m_pMain->GetConsoleWindow()->ExecuteCommand(QStringLiteral("Edit.Preference (PREF_HEX_BLOCK_SEPARATOR, 5);"));
  for (size_t i = 0; i < aDrawn.size(); ++i) {
    CModelViewWindow* pWindow = aWindows[static_cast<qsizetype>(i)];
    SCOPED_TRACE(pWindow->GetName().toStdString());
    EXPECT_GT(aDrawn[i]->count(), 0);
    const QString sLocation = pWindow->GetView()->model()->index(0, SYMCOL_LOCATION).data().toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{4}_[0-9A-F]{4}$")).match(sLocation).hasMatch())
        << sLocation.toStdString();
  }
  Type(QStringLiteral("Edit.Preference (PREF_HEX_BLOCK_SEPARATOR, %1);").arg(Before));
}

}  // namespace

// A row dragged within Watched Data moves: dropped on the entry row to the last place,
// dropped on the first row to the first place.
TEST_F(DataWindowsTest, ARowDraggedOntoTheEntryRowMovesToTheLastPlace) {
  CWatchWindow* pWatch = ShowThreeWatchesOffline();
  ASSERT_NE(pWatch, nullptr);
  CSymbolsDataModel* pModel = pWatch->GetSymbolsModel();
  const auto DragRow = [&](int From, int To) { DragWatchItem(pWatch, pModel->index(From, 0), To); };
  DragRow(0, 3);
  EXPECT_EQ(pWatch->GetExpressionTexts(), QStringList({"g_Motor", "s_aStateTicks[1]", "g_Status.Tick"}));
  EXPECT_TRUE(pModel->IsEntryRow(pModel->index(3, 0)));
  DragRow(2, 0);
  EXPECT_EQ(pWatch->GetExpressionTexts(), QStringList({"g_Status.Tick", "g_Motor", "s_aStateTicks[1]"}));
  // The entry row itself stays where it is.
  DragRow(3, 0);
  EXPECT_EQ(pWatch->GetExpressionTexts(), QStringList({"g_Status.Tick", "g_Motor", "s_aStateTicks[1]"}));
  EXPECT_FALSE(ConsoleText().contains(QStringLiteral("Window.Insert"))) << ConsoleText().toStdString();
}

// A member row dragged within Watched Data moves no row: its row number counts under its
// parent, not in the list of expressions. g_Motor's members State and TargetSpeed, the
// first and third below it, dropped on the entry row and on the first row leave the list
// as it was, and no expression is added.
TEST_F(DataWindowsTest, AMemberRowDraggedWithinWatchedDataMovesNoRow) {
  CWatchWindow* pWatch = ShowThreeWatchesOffline();
  ASSERT_NE(pWatch, nullptr);
  CSymbolsDataModel* pModel = pWatch->GetSymbolsModel();
  QTreeView* pView = pWatch->GetView();
  pView->setFocus();
  pView->setCurrentIndex(pWatch->MapFromSource(pModel->index(1, 0)));
  QTest::keyClick(pView, Qt::Key_Right);  // expands g_Motor
  const auto Member = [&](int Row) { return pModel->index(Row, 0, pModel->index(1, 0)); };
  ASSERT_TRUE(PumpUntil([&] { return pModel->rowCount(pModel->index(1, 0)) == 5; }));
  ASSERT_EQ(Member(0).data().toString(), QStringLiteral("State"));
  ASSERT_EQ(Member(2).data().toString(), QStringLiteral("TargetSpeed"));
  for (const auto& [From, To] : {std::pair{0, 3}, std::pair{2, 0}, std::pair{0, 2}}) {
    SCOPED_TRACE(testing::Message() << "member " << From << " onto row " << To);
    DragWatchItem(pWatch, Member(From), To);
    EXPECT_EQ(pWatch->GetExpressionTexts().join(QStringLiteral(", ")).toStdString(), "g_Status.Tick, g_Motor, s_aStateTicks[1]");
  }
  EXPECT_FALSE(ConsoleText().contains(QStringLiteral("Window.Insert"))) << ConsoleText().toStdString();
  EXPECT_FALSE(ConsoleText().contains(QStringLiteral("g_Motor."))) << ConsoleText().toStdString();
}

// A value written in Watched Data changes nothing about the code breakpoints: the write
// takes the breakpoints out around the memory access and sets them again, and each keeps
// the type the probe reports, so the Extras column reads as before (never "Type=Any").
TEST_F(DataWindowsTest, AWatchWriteLeavesTheBreakpointsExtrasAsTheyWere) {
  ASSERT_TRUE(StartActiveSession()) << ConsoleText().toStdString();
  auto* pBreakpoints = Window<CBreakpointWindow>("Breakpoints");
  ASSERT_NE(pBreakpoints, nullptr);
  const auto Extras = [&] {
    for (const auto& pRow : pBreakpoints->GetBreakpointsModel()->GetRows()) {
      if (pRow->Kind == BIK_SRC_BP && pRow->State == BP_STATE_ON) return pRow->Extras;
    }
    return QStringLiteral("<no breakpoint>");
  };
  Type(QStringLiteral("Break.SetOnSrc (\"main.c:44\");"));
  ASSERT_TRUE(PumpUntil([&] { return Extras() != QStringLiteral("<no breakpoint>"); }));
  const QString sBefore = Extras();

  auto* pWatch = Window<CWatchWindow>("Watched Data");
  ASSERT_NE(pWatch, nullptr);
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"g_Status.Tick\");"));
  CSymbolsDataModel* pModel = pWatch->GetSymbolsModel();
  ASSERT_TRUE(PumpUntil([&] { return RowValue(pWatch, QStringLiteral("g_Status.Tick")) == QStringLiteral("0"); }))
      << Describe(pWatch, {QStringLiteral("g_Status.Tick")});
  // Double-click the value, type 5, Return.
  QTreeView* pView = pWatch->GetView();
  const QModelIndex Cell = pWatch->MapFromSource(pModel->index(0, SYMCOL_VALUE));
  QTest::mouseClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, pView->visualRect(Cell).center());
  QTest::mouseDClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, pView->visualRect(Cell).center());
  auto* pEditor = pView->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(pEditor, nullptr);
  pEditor->selectAll();
  QTest::keyClicks(pEditor, QStringLiteral("5"));
  QTest::keyClick(pEditor, Qt::Key_Return);
  ASSERT_TRUE(PumpUntil([&] { return RowValue(pWatch, QStringLiteral("g_Status.Tick")) == QStringLiteral("5"); }))
      << Describe(pWatch, {QStringLiteral("g_Status.Tick")});
  Settle();
  EXPECT_EQ(Extras().toStdString(), sBefore.toStdString());
  EXPECT_FALSE(Extras().contains(QStringLiteral("Type=Any"))) << Extras().toStdString();
}

// Saving memory over an existing file asks first, in the shared box that names the file:
// Yes replaces the file with the bytes, No keeps it as it was.
TEST_F(DataWindowsTest, SavingMemoryOverAnExistingFileReplacesItOnlyOnYes) {
  CMemoryWindow* pMemory = StartWithMemoryWindow();
  ASSERT_NE(pMemory, nullptr) << ConsoleText().toStdString();
  CHexEditor* pEditor = pMemory->GetEditor();
  ASSERT_TRUE(PumpUntil([&] { return pEditor->GetViewData().Address == 0 && pEditor->GetViewData().Data.size() >= 16; }));
  const QByteArray VectorTable = pEditor->GetViewData().Data.left(16);

  const QString sPath = m_Dir.filePath(QStringLiteral("memory.bin"));
  for (const auto Button : {QDialogButtonBox::No, QDialogButtonBox::Yes}) {
    QFile Old(sPath);
    ASSERT_TRUE(Old.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Old.write("old contents");
    Old.close();
    pEditor->SetSelection(0, 16);
    QString sQuestion;
    QTimer::singleShot(0, [&] {
      auto* pDialog = qobject_cast<CMemDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(pDialog, nullptr);
      QLineEdit* pName = pDialog->GetForm().pEditBoxGenVal;
      pName->setFocus();
      pName->selectAll();
      QTest::keyClick(pName, Qt::Key_Delete);
      QTest::keyClicks(pName, sPath);
      AnswerNextBox(Button, &sQuestion);
      pDialog->GetForm().buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    pEditor->GetForm().pActionMemorySave->trigger();
    EXPECT_TRUE(sQuestion.contains(QStringLiteral("|memory.bin already exists.\nDo you want to replace it?|")))
        << sQuestion.toStdString();
    EXPECT_FALSE(sQuestion.contains(m_Dir.path())) << sQuestion.toStdString();
    QFile File(sPath);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    EXPECT_EQ(File.readAll(), Button == QDialogButtonBox::Yes ? VectorTable : QByteArray("old contents")) << Button;
  }
}

// A row of Watched Data names the data breakpoint of its expression: the row's context
// menu offers it with its long text, F9 clears and sets it, and set either way it halts
// the running program at each write of the variable.
TEST_F(DataWindowsTest, AWatchedRowSetsADataBreakpointThatHaltsOnEachWrite) {
  ASSERT_TRUE(StartActiveSession()) << ConsoleText().toStdString();
  auto* pWatch = Window<CWatchWindow>("Watched Data");
  ASSERT_NE(pWatch, nullptr);
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"g_Status.Tick\");"));
  const U64 Tick = RowAddress(pWatch, QStringLiteral("g_Status.Tick"));
  ASSERT_NE(Tick, ~0ull);
  auto* pView = qobject_cast<QTreeView*>(pWatch->GetView());
  const QModelIndex Row = pWatch->MapFromSource(pWatch->GetIndexOf(QStringLiteral("g_Status.Tick"), Qt::CaseSensitive));
  ASSERT_TRUE(Row.isValid());
  pView->setFocus();
  QTest::mouseClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, pView->visualRect(Row).center());
  ASSERT_TRUE(pView->hasFocus());

  // The context menu: Set, and once set, Clear and Edit, with their long texts.
  QString sExpr;
  AcceptNextWatchpointDialog(&sExpr);
  QStringList aTexts = ChooseInRowMenu(pView, Row, QStringLiteral("&Set Data Breakpoint"));
  EXPECT_TRUE(aTexts.contains(QStringLiteral("&Set Data Breakpoint"))) << aTexts.join('|').toStdString();
  EXPECT_FALSE(aTexts.contains(QStringLiteral("&Edit Data Breakpoint..."))) << aTexts.join('|').toStdString();
  Settle();  // the device's answer has come back
  EXPECT_EQ(sExpr, QStringLiteral("g_Status.Tick"));
  const QList<WP_RECORD> Wps = BREAK_GetWatchpoints();
  ASSERT_EQ(Wps.size(), 1);
  EXPECT_EQ(Wps[0].Wp.Addr, Tick);
  EXPECT_EQ(Wps[0].Wp.AccessType, AT_WRITE_ONLY);
  aTexts = ChooseInRowMenu(pView, Row, QString());
  EXPECT_TRUE(aTexts.contains(QStringLiteral("&Clear Data Breakpoint"))) << aTexts.join('|').toStdString();
  EXPECT_TRUE(aTexts.contains(QStringLiteral("&Edit Data Breakpoint..."))) << aTexts.join('|').toStdString();

  // Each write of the variable halts the program: the first writes 0 in main.
  CHaltCount Halts;
  const auto RunToWrite = [&]() -> I64 {
    const int Before = Halts.Count;
    if (!PumpUntil([] { return ACTION_IsEnabled(ID_DEBUG_CONTINUE); }, 5000)) return -1;
    ACTION_Perform(ID_DEBUG_CONTINUE);
    if (!PumpUntil([&] { return Halts.Count > Before && CDevice::GetInstance()->IsHaltedPublished(); })) return -1;
    U32 Value = 0;
    U8 aStatus[4] = {};
    if (CDeviceDataManager::GetInstance()->ReadMem(Tick, nullptr, 4, 0, 0, MAF_NO_CACHE, reinterpret_cast<U8*>(&Value),
                                                   aStatus) != 4) {
      return -1;
    }
    return Value;
  };
  const ELF_SYM_HANDLE hMain = FindFunc(QStringLiteral("main"));
  ASSERT_NE(hMain, 0u);
  EXPECT_EQ(RunToWrite(), 0);
  EXPECT_EQ(ELFWRAP_GetFuncAtAddr(CDevice::GetInstance()->GetPC() & ~1ull, false), hMain);

  // F9 on the row clears the data breakpoint and sets it again.
  pView->setFocus();
  QTest::mouseClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, pView->visualRect(Row).center());
  QTest::keyClick(pView, Qt::Key_F9);
  Settle();
  EXPECT_TRUE(BREAK_GetWatchpoints().isEmpty()) << ConsoleText().toStdString();
  AcceptNextWatchpointDialog(&sExpr);
  QTest::keyClick(pView, Qt::Key_F9);
  Settle();
  EXPECT_EQ(BREAK_GetWatchpoints().size(), 1) << ConsoleText().toStdString();
  EXPECT_EQ(RunToWrite(), 1);
  EXPECT_EQ(RunToWrite(), 2);
}

// QEMU's probe reads memory only by halting the target for it, which the project does not
// permit: a memory window made before the connection deactivates while the target runs.
// Permitted, the window stays active and may refresh; taken back, the refresh goes off.
TEST_F(DataWindowsTest, AMemoryWindowFollowsTheProbesBackgroundAccessAtConnect) {
  if (!TestSupport::CQemuServer::IsAvailable("cm3")) GTEST_SKIP() << "no QEMU for cm3";
  BMA_EMULATION_RESET Reset;
  CMemoryWindow* pMemory = StartWithMemoryWindow(true);
  ASSERT_NE(pMemory, nullptr) << ConsoleText().toStdString();
  CDevice* pDevice = CDevice::GetInstance();
  ASSERT_EQ(pDevice->GetCapability(DEVICE_CAP_BMA), 2);
  EXPECT_TRUE(pMemory->IsActive());
  CHexEditor* pEditor = pMemory->GetEditor();

  // Running: the data view is disabled, the toolbar stays.
  ACTION_Perform(ID_DEBUG_CONTINUE);
  EXPECT_TRUE(PumpUntil([&] { return !pMemory->IsActive(); }, 5000));
  EXPECT_FALSE(pEditor->GetForm().pTextEditor->isEnabled());
  EXPECT_TRUE(pEditor->GetForm().pToolBar->isEnabled());

  // Emulation permitted: active again, and the chosen refresh rate runs.
  Type(QStringLiteral("Edit.SysVar (VAR_ALLOW_BMA_EMULATION, 1);"));
  EXPECT_TRUE(pMemory->IsActive());
  QComboBox* pRates = pEditor->GetForm().pRefreshRate;
  pRates->setCurrentIndex(pRates->findText(QStringLiteral(" 1 s")));  // each entry after a blank
  EXPECT_TRUE(PumpUntil([&] { return pEditor->IsAutoUpdateActive(); }, 3000));

  // Taken back: inactive, the refresh switched off with the message, once.
  m_pMain->GetConsoleWindow()->Clear();
  Type(QStringLiteral("Edit.SysVar (VAR_ALLOW_BMA_EMULATION, 0);"));
  Type(QStringLiteral("Edit.SysVar (VAR_ALLOW_BMA_EMULATION, 0);"));
  EXPECT_FALSE(pMemory->IsActive());
  EXPECT_EQ(pRates->currentText(), QStringLiteral(" off"));
  EXPECT_FALSE(pEditor->IsAutoUpdateActive());
  const QString sLines = ConsoleLines().join('\n');
  EXPECT_EQ(sLines.count(QStringLiteral("Memory auto-refresh switched off: hardware does not support background "
                                               "memory access or BMA emulation not permitted (see system variable "
                                               "VAR_ALLOW_BMA_EMULATION)")),
            1)
      << sLines.toStdString();
  ACTION_Perform(MainWindowIds::ID_DEBUG_HALT);
  EXPECT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished() && pMemory->IsActive(); }, 10000));
}

// The first address that a memory window shows goes into the session file with the
// project and comes back when the project opens again.
TEST_F(DataWindowsTest, AMemoryWindowsAddressComesBackWithTheProject) {
  CHexEditor* pEditor = StartAtTypedAddress();
  ASSERT_NE(pEditor, nullptr) << ConsoleText().toStdString();
  ASSERT_EQ(pEditor->GetFirstAddress(), 0x20000100u);
  ACTION_Perform(ID_DEBUG_STOP);
  ASSERT_TRUE(PumpUntil([] { return !CDevice::GetInstance()->IsConnected(); }));
  CProject::GetInstance()->Close();
  const QString sUserFile = PROJECT_GetUserFileName(m_Dir.filePath(QStringLiteral("Session.tdebug")));
  const QStringList aLines = USERFILE_FindLines(USERFILE_Read(sUserFile), QStringLiteral("OpenWindow=\"Memory 1\""));
  ASSERT_EQ(aLines.size(), 1) << USERFILE_Read(sUserFile).lines.join('\n').toStdString();
  EXPECT_TRUE(aLines[0].endsWith(QStringLiteral(", EditorAddress=0x20000100"))) << aLines[0].toStdString();

  pEditor->GoToAddress(0, true, false);
  ASSERT_EQ(pEditor->GetFirstAddress(), 0u);
  ASSERT_TRUE(OpenProject(m_Dir.filePath(QStringLiteral("Session.tdebug"))));
  EXPECT_TRUE(PumpUntil([&] { return pEditor->GetFirstAddress() == 0x20000100u; }, 5000))
      << pEditor->GetFirstAddress();
}

// The memory window's title names the first address its view shows, on its title bar
// (repainted) and its dock's tab: after Go To and after each scroll.
TEST_F(DataWindowsTest, TheMemoryWindowsTitleFollowsTheFirstAddressShown) {
  CMemoryWindow* pMemory = StartWithMemoryWindow();
  ASSERT_NE(pMemory, nullptr) << ConsoleText().toStdString();
  CHexEditor* pEditor = pMemory->GetEditor();
  ASSERT_TRUE(PumpUntil([&] { return pEditor->GetVisibleByteCount() > 0; }));
  CDockWindow* pDock = pMemory->GetDock();
  struct CPaints : QObject {
    int Count = 0;
    bool eventFilter(QObject*, QEvent* pEvent) override {
      if (pEvent->type() == QEvent::Paint) ++Count;
      return false;
    }
  } Paints;
  pDock->installEventFilter(&Paints);
  int& DockPaints = Paints.Count;
  const auto Expected = [&] {
    return QStringLiteral("Memory 1 @ ") + QStringLiteral("%1").arg(pEditor->GetFirstAddress(), 8, 16, QLatin1Char('0')).toUpper();
  };
  const auto Shows = [&](const QString& sTitle) {
    return pMemory->GetWindowTitle() == sTitle && pDock->windowTitle() == sTitle && DockPaints > 0;
  };
  GuiTest::OnModal<QInputDialog>([](QInputDialog* pDialog) {
    pDialog->setTextValue(QStringLiteral("&g_Status"));
    pDialog->accept();
  });
  pEditor->GetForm().pActionMemoryGoto->trigger();
  ASSERT_EQ(pEditor->GetFirstAddress(), EXPR_Evaluate(QStringLiteral("g_Status")).GetAddress());
  EXPECT_TRUE(PumpUntil([&] { return Shows(Expected()); }, 2000))
      << pMemory->GetWindowTitle().toStdString() << " | " << pDock->windowTitle().toStdString();
  for (const int Action : {QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderPageStepAdd,
                           QAbstractSlider::SliderSingleStepSub}) {
    const U64 Before = pEditor->GetFirstAddress();
    DockPaints = 0;
    pEditor->GetForm().pScrollBar->triggerAction(static_cast<QAbstractSlider::SliderAction>(Action));
    ASSERT_NE(pEditor->GetFirstAddress(), Before) << Action;
    EXPECT_TRUE(PumpUntil([&] { return Shows(Expected()); }, 2000))
        << Action << ": " << pMemory->GetWindowTitle().toStdString() << " | " << pDock->windowTitle().toStdString();
  }
}

// A selection dragged above the memory view scrolls it up a row at a time, and the
// selection's end goes to the cell under the mouse, in the row that the scroll brings in.
TEST_F(DataWindowsTest, ASelectionDraggedAboveTheMemoryViewEndsInTheRowBroughtIn) {
  CHexEditor* pEditor = StartAtTypedAddress();
  ASSERT_NE(pEditor, nullptr) << ConsoleText().toStdString();
  ASSERT_EQ(pEditor->GetFirstAddress(), 0x20000100u);
  const U64 Row = pEditor->GetBytesPerRow();
  ASSERT_GT(Row, 0u);

  // Pressed on the first item of row 1, dragged, then held above the view.
  QWidget* pViewport = pEditor->GetViewport();
  const QPoint Press(pEditor->GetLeftMargin() + (2 * CHexEditor::GetAddressWidth() + 2) * pEditor->GetCharWidth() + 1,
                     pEditor->GetRowHeight() + 1);
  QTest::mousePress(pViewport, Qt::LeftButton, Qt::NoModifier, Press);
  const QPoint Above = Press - QPoint(0, 3 * pEditor->GetRowHeight());
  QMouseEvent Move(QEvent::MouseMove, Above, pViewport->mapToGlobal(Above), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(pViewport, &Move);
  ASSERT_TRUE(pEditor->GetSelection().IsDragging);
  QCursor::setPos(pViewport->mapToGlobal(Above));
  ASSERT_TRUE(PumpUntil([&] { return pEditor->GetFirstAddress() < 0x20000100u; }, 5000));
  const U64 End = pEditor->GetSelection().End;
  const U64 First = pEditor->GetFirstAddress();
  EXPECT_TRUE(End >= First && End - First < Row) << std::hex << End << " in the view from " << First;
  QTest::mouseRelease(pViewport, Qt::LeftButton, Qt::NoModifier, Above);
}

// A right click on a row of each data window offers the row's display formats once and the
// window's; one on the empty space below the rows leaves no row current and offers only
// the window's.
TEST_F(DataWindowsTest, ARowMenuOffersDisplayAsOnceAndEmptySpaceOnlyDisplayAllAs) {
  ASSERT_TRUE(StartActiveSession()) << ConsoleText().toStdString();
  auto* pWatch = Window<CWatchWindow>("Watched Data");
  auto* pLocals = Window<CLocalsWindow>("Local Data");
  auto* pGlobals = Window<CGlobalsWindow>("Global Data");
  ASSERT_TRUE(pWatch && pLocals && pGlobals);
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"g_Status.Tick\");"));
  for (CSymbolsWindow* w : std::initializer_list<CSymbolsWindow*>{pWatch, pLocals, pGlobals}) {
    SCOPED_TRACE(w->GetName().toStdString());
    auto* pView = qobject_cast<QTreeView*>(w->GetView());
    ASSERT_TRUE(PumpUntil([&] { return w->GetSymbolsModel()->GetNumSymbols() > 0; }, 5000));
    // Room below the rows: the window's dock made as high as its area allows.
    PumpUntil([&] {
      m_pMain->resizeDocks({w->GetDock()}, {m_pMain->height()}, Qt::Vertical);
      QCoreApplication::processEvents();
      const int Last = pView->visualRect(pView->model()->index(pView->model()->rowCount() - 1, 0)).bottom();
      return Last > 0 && Last + 20 < pView->viewport()->height();
    }, 3000);
    const QModelIndex Row = w->MapFromSource(w->GetSymbolsModel()->index(0, 0));
    QStringList aTexts = RightClickMenuTexts(pView, pView->visualRect(Row).center());
    EXPECT_EQ(pView->currentIndex().siblingAtColumn(0), Row);
    EXPECT_EQ(aTexts.count(QStringLiteral("Displa&y As")), 1) << aTexts.join('|').toStdString();
    EXPECT_EQ(aTexts.count(QStringLiteral("Display &All As")), 1) << aTexts.join('|').toStdString();

    const int Rows = pView->model()->rowCount();
    const QPoint Below(20, pView->visualRect(pView->model()->index(Rows - 1, 0)).bottom() + 10);
    ASSERT_LT(Below.y(), pView->viewport()->height());
    aTexts = RightClickMenuTexts(pView, Below);
    EXPECT_FALSE(pView->currentIndex().isValid());
    EXPECT_EQ(aTexts.count(QStringLiteral("Displa&y As")), 0) << aTexts.join('|').toStdString();
    EXPECT_EQ(aTexts.count(QStringLiteral("Display &All As")), 1) << aTexts.join('|').toStdString();
  }
}

// A function and a pointer to one show the function pixmap in place of the branch mark in
// Watched and Global Data; a pointer to data and a number do not.
TEST_F(DataWindowsTest, AFunctionPointerShowsTheFunctionPixmap) {
  ASSERT_TRUE(OpenProject(WriteProject(TestSupport::ProgramPath("basic", "cm3", "O0", 5))));
  ASSERT_TRUE(SelectTarget(false));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  auto* pWatch = Window<CWatchWindow>("Watched Data");
  auto* pGlobals = Window<CGlobalsWindow>("Global Data");
  ASSERT_TRUE(pWatch && pGlobals);
  const struct {
    const char* sName;
    bool HasPixmap;
  } aCases[] = {{"g_op", true}, {"Add", true}, {"g_pint", false}, {"g_counter", false}};
  for (const auto& c : aCases) {
    Type(QStringLiteral("Window.Add (\"Watched Data\", \"%1\");").arg(QLatin1String(c.sName)));
  }
  for (CSymbolsWindow* w : std::initializer_list<CSymbolsWindow*>{pWatch, pGlobals}) {
    for (const auto& c : aCases) {
      const QModelIndex i = w->GetIndexOf(QLatin1String(c.sName), Qt::CaseSensitive);
      if (!i.isValid() && w == pGlobals) continue;  // a function is no global
      ASSERT_TRUE(i.isValid()) << c.sName;
      EXPECT_EQ(i.data(ITEM_ROLE_BRANCH_PIXMAP).isValid(), c.HasPixmap) << w->GetName().toStdString() << " " << c.sName;
    }
  }
}

// On QEMU, whose probe reads memory only by halting the target, with that permitted: the
// memory window's 1 s refresh shows the running counter change, and a byte typed while the
// target runs is written, with a brief halt each and no halt reported.
TEST_F(DataWindowsTest, AMemoryWindowReadsAndWritesWhileTheTargetRunsOnQemu) {
  if (!TestSupport::CQemuServer::IsAvailable("cm3")) GTEST_SKIP() << "no QEMU for cm3";
  BMA_EMULATION_RESET Reset;
  CMemoryWindow* pMemory = StartWithMemoryWindow(true);
  ASSERT_NE(pMemory, nullptr) << ConsoleText().toStdString();
  Type(QStringLiteral("Edit.SysVar (VAR_ALLOW_BMA_EMULATION, 1);"));
  CHexEditor* pEditor = pMemory->GetEditor();
  ASSERT_TRUE(PumpUntil([&] { return pEditor->GetVisibleByteCount() > 0; }));
  const U64 Status = RowAddress(Window<CGlobalsWindow>("Global Data"), QStringLiteral("g_Status"));
  ASSERT_EQ(Status, 0x20000000u);
  pEditor->GoToAddress(Status, true, false);
  QComboBox* pRates = pEditor->GetForm().pRefreshRate;
  pRates->setCurrentIndex(pRates->findText(QStringLiteral(" 1 s")));
  const auto ShownTick = [&] {
    const CMemBlock& View = pEditor->GetViewData();
    U32 v = 0;
    if (View.Address == Status && View.Data.size() >= 4 && View.Extra.left(4) == QByteArray(4, 0)) {
      std::memcpy(&v, View.Data.constData(), 4);
    }
    return v;
  };
  CHaltCount Halts;
  ACTION_Perform(ID_DEBUG_CONTINUE);
  CDevice* pDevice = CDevice::GetInstance();
  ASSERT_TRUE(PumpUntil([&] { return !pDevice->IsHaltedPublished() && pEditor->IsAutoUpdateActive(); }, 5000));
  const U32 First = ShownTick();
  ASSERT_TRUE(PumpUntil([&] { return ShownTick() != First; }, 5000)) << First;
  const U32 Second = ShownTick();
  ASSERT_TRUE(PumpUntil([&] { return ShownTick() != Second && ShownTick() != 0; }, 5000)) << Second;

  // 0x5A typed over a byte that the program leaves alone (past its data).
  const U64 Free = Status + 0x80;
  pEditor->SetCursorAddress(Free, 0);
  for (const char* p = "5a"; *p; ++p) {
    QWidget* pTo = pEditor->GetOverlay()->isVisible() ? static_cast<QWidget*>(pEditor->GetOverlay())
                                                       : pEditor->GetForm().pTextEditor;
    QTest::keyClick(pTo, *p);
  }
  QTest::keyClick(pEditor->GetOverlay(), Qt::Key_Return);
  const auto Peek = [&] {
    U8 Byte = 0;
    U8 State = 1;
    return CDeviceDataManager::GetInstance()->ReadMem(Free, nullptr, 1, 0, 0, MAF_NO_CACHE | MAF_HALT, &Byte, &State) == 1
               ? Byte
               : -1;
  };
  EXPECT_TRUE(PumpUntil([&] { return Peek() == 0x5A; }, 5000)) << Peek() << " " << ConsoleText().toStdString();
  EXPECT_FALSE(ConsoleText().contains(QStringLiteral("failed to write target memory"))) << ConsoleText().toStdString();
  EXPECT_FALSE(pDevice->IsHaltedPublished());
  EXPECT_EQ(Halts.Count, 0);
  ACTION_Perform(MainWindowIds::ID_DEBUG_HALT);
  EXPECT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished(); }, 10000));
}

namespace {

// The context menus of the program's table windows, opened with the mouse on their first
// row while the demo is halted at main: every checkable entry shows the hollow check box.
TEST_F(DataWindowsTest, TheTableWindowsMenusShowHollowCheckBoxes) {
  ASSERT_NE(StartWithMemoryWindow(), nullptr);
  int Offset = 0;
  const auto ReadMenu = [&](QTreeView* pView) {
    QPoint Pos = pView->viewport()->rect().center();
    if (pView->model() != nullptr && pView->model()->rowCount() > 0) {
      const QModelIndex First = pView->model()->index(0, 0);
      pView->setCurrentIndex(First);
      Pos = pView->visualRect(First).center();
    }
    Pos += QPoint(Offset++, 0);  // the main window ignores a second menu at the same place
    QApplication::setActiveWindow(m_pMain);
    pView->setFocus();  // the breakpoint table has its menu only while it has the focus
    QContextMenuEvent Event(QContextMenuEvent::Mouse, Pos, pView->viewport()->mapToGlobal(Pos));
    QStringList aEntries;
    EXPECT_TRUE(ReadPopupMenu(pView->viewport(), &Event, [&](QMenu* pMenu) { aEntries = CheckableMenuEntries(pMenu); }));
    EXPECT_FALSE(aEntries.isEmpty());
    EXPECT_TRUE(aEntries.filter(QStringLiteral("(no box)")).isEmpty()) << aEntries.join('|').toStdString();
  };
  for (const char* sName : {"Local Data", "Global Data", "Watched Data", "Call Stack", "Source Files", "Call Graph",
                            "Break & Tracepoints", "Registers", "Functions"}) {
    SCOPED_TRACE(sName);
    auto* w = Window<CModelViewWindow>(sName);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->GetView(), nullptr);
    PumpUntil([&] { return w->GetView()->model() != nullptr && w->GetView()->model()->rowCount() > 0; }, 2000);
    ReadMenu(w->GetView());
    if (auto* pBreakpoints = qobject_cast<CBreakpointWindow*>(w)) ReadMenu(pBreakpoints->GetVectorCatchView());
  }
}

}  // namespace
