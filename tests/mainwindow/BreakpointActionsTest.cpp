// The breakpoint window's actions as the user triggers them in the main window, with
// the conditional-halts program's debug information: the properties flow, the
// Set/Clear, data breakpoint and tracepoint dialogs (answered through their widgets)
// with the commands and argument texts they perform, the row and vector-catch context
// menus, drops and the dock's title.

#include "CommandFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMutexLocker>
#include <QRadioButton>
#include <QSignalSpy>
#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>

#include "debuginfo/SymbolDatabase.h"
#include "expr/ExprEval.h"
#include "expr/Symbol.h"
#include "gui/InputDialog.h"
#include "gui/Theme.h"
#include "support/TestSupport.h"
#include "target/CoreProgram.h"
#include "views/breakpoints/BreakpointDialog.h"
#include "views/breakpoints/BreakpointWindow.h"
#include "views/breakpoints/BreakpointsDataModel.h"
#include "views/breakpoints/TracepointDialog.h"
#include "views/breakpoints/WatchpointDialog.h"

namespace {

using namespace CommandTest;
using MainWindowTesting::MarkLine;

// With TAVRO_SHOT_DIR set (a run under Xvfb), the widget is saved there as a picture.
void Shoot(QWidget* p, const char* sName) {
  const QString sDir = qEnvironmentVariable("TAVRO_SHOT_DIR");
  if (!sDir.isEmpty()) {
    QTest::qWait(100);
    p->grab().save(sDir + QLatin1Char('/') + QLatin1String(sName) + QStringLiteral(".png"));
  }
}

// Runs Fill on the modal dialog of the class once it shows.
template <typename T>
void WhenShown(std::function<void(T*)> Fill, int Tries = 400) {
  QTimer::singleShot(10, [Fill, Tries]() {
    auto* p = qobject_cast<T*>(QApplication::activeModalWidget());
    if (p == nullptr) {
      if (Tries > 0) WhenShown<T>(Fill, Tries - 1);
      return;
    }
    Shoot(p, T::staticMetaObject.className());
    Fill(p);
  });
}

// The object names (or texts) of the shown entries of the next popup menu, which is
// then closed; with IsTextRead their texts.
void ReadNextMenu(QStringList* pTexts, int Tries = 400, bool IsTextRead = false) {
  QTimer::singleShot(10, [pTexts, Tries, IsTextRead]() {
    auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!IsPopupActivated(pMenu)) {
      if (Tries > 0) ReadNextMenu(pTexts, Tries - 1, IsTextRead);
      return;
    }
    Shoot(pMenu, "ContextMenu");
    for (QAction* p : pMenu->actions()) {
      if (p->isVisible() && !p->isSeparator() && !p->text().isEmpty()) {
        *pTexts << (p->objectName().isEmpty() || IsTextRead ? p->text() : p->objectName());
      }
    }
    pMenu->close();
  });
}

class BreakpointActionsTest : public CommandFixture {
protected:
  void SetUp() override {
    CommandFixture::SetUp();
    CORE_InstallProgramImageProvider();
    {
      QMutexLocker Hold(CDevice::GetInstance()->GetDeviceMutex());
      ASSERT_EQ(ELFWRAP_Open(TestSupport::ProgramPath("condhalts", "cm3", "O0", 5)), 0);
    }
    BREAK_ResetLists();
    m_pWindow = CBreakpointWindow::GetInstance();
    ASSERT_NE(m_pWindow, nullptr);
  }

  void TearDown() override {
    CDevice::GetInstance()->PostSimpleJob(JT_CLEAR_ALL_BPS);
    CDevice::GetInstance()->ClearAllWatchpointsAsync();
    CDevice::GetInstance()->PostSimpleJob(JT_CLEAR_ALL_TPS);
    WaitForDevice();
    BREAK_ResetLists();
    CommandFixture::TearDown();
    QMutexLocker Hold(CDevice::GetInstance()->GetDeviceMutex());
    ELFWRAP_Close();
  }

  QString Do(const QString& sLine) {
    const QString sLines = Run(sLine).join('|');
    WaitForDevice();
    return sLines;
  }

  // The console's lines since the last look, joined: the echo of what was performed.
  QString Echo() {
    const QString s = ConsoleLines().join('|');
    m_pMain->GetConsoleWindow()->Clear();
    return s;
  }

  void Trigger(const char* sAction) {
    QAction* p = m_pWindow->findChild<QAction*>(QLatin1String(sAction));
    ASSERT_NE(p, nullptr) << sAction;
    p->trigger();
    WaitForDevice();
  }

  // The window's table, shown with a breakpoint at Traced and given the focus; null when
  // the platform gave it no focus.
  QTreeView* ShowTableWithBreakpoint() {
    EXPECT_TRUE(IsQuiet(Do("Break.Set Traced")));
    m_pWindow->RefreshTables();
    QTreeView* pView = m_pWindow->GetView();
    if (auto* pDock = qobject_cast<QDockWidget*>(m_pWindow->parentWidget())) {
      pDock->show();
      pDock->raise();
    }
    QApplication::setActiveWindow(m_pMain);
    pView->setFocus();
    QApplication::processEvents();
    return pView->hasFocus() ? pView : nullptr;
  }

  static U64 Addr(const char* s) { return EXPR_Evaluate(QLatin1String(s)).GetAddress() & ~1ull; }
  static QString Hex(U64 v) { return QStringLiteral("0x") + QString::number(v, 16).toUpper(); }
  // An address with the core's eight digits.
  static QString Hex8(U64 v) { return QStringLiteral("0x") + QString::number(v, 16).toUpper().rightJustified(8, '0'); }
  QString PassLine() const { return QStringLiteral("condhalts.c:%1").arg(MarkLine("pass", "condhalts.c")); }
  // A breakpoint set on the "pass" line, made the window's current one: its location
  // (invalid when the set was not quiet).
  CSrcLoc SetAndSelectPassLine() {
    if (!IsQuiet(Do("Break.SetOnSrc " + PassLine()))) return CSrcLoc();
    QString sError;
    const CSrcLoc Loc = BREAK_ParseSrcLoc(PassLine(), &sError);
    m_pWindow->SelectSrcLoc(Loc);
    m_pWindow->UpdateActionStates();
    return Loc;
  }

  CBreakpointWindow* m_pWindow = nullptr;
};

TEST_F(BreakpointActionsTest, PropertiesDialogEditsTheCurrentBreakpoint) {
  const CSrcLoc Loc = SetAndSelectPassLine();
  ASSERT_TRUE(Loc.IsValid());
  WhenShown<CBreakpointDialog>([](CBreakpointDialog* p) {
    p->comboBoxExpression->setEditText(QStringLiteral("i == 3"));
    p->lineEditSkipCount->setText(QStringLiteral("2"));
    p->checkBoxReloadSkip->setChecked(true);
    p->groupBoxExtraActions->setChecked(true);
    p->lineEditConsoleText->setText(QStringLiteral("pass, again"));
    p->lineEditScriptCallback->setText(QStringLiteral("OnPass"));
    p->buttonBox->button(QDialogButtonBox::Ok)->click();
  });
  Echo();
  Trigger("actionBPEditDialog");
  const QString sEcho = Echo();
  EXPECT_TRUE(sEcho.contains(QStringLiteral("Break.Edit (\"%1\", \"i == 3\", 0, 2, \"\", \"pass, again\", \"\");")
                                 .arg(PassLine())))
      << sEcho.toStdString();
  EXPECT_TRUE(sEcho.contains(QStringLiteral("Break.SetCommand (\"%1\", \"OnPass\");").arg(PassLine())))
      << sEcho.toStdString();
  const BP_RECORD b = BREAK_GetBreakpointBySrcLoc(Loc);
  EXPECT_EQ(b.Cond.Condition, "i == 3");
  EXPECT_EQ(b.Cond.SkipCount, 2u);
  EXPECT_TRUE(b.Cond.DoReloadSkip);  // the dialog's record brings what Break.Edit cannot
  EXPECT_EQ(b.Actions.ConsoleMsg, "pass, again");
  EXPECT_EQ(b.Actions.ScriptCallback, "OnPass");
  // Its derived breakpoint carries the condition mark for the device.
  const int Idx = CDevice::GetInstance()->BpListFind(BREAK_GetSrcLineAddrs(Loc).value(0));
  ASSERT_GE(Idx, 0);
  EXPECT_TRUE(CDevice::GetInstance()->BpListGet(Idx)->HasCondition);

  // A cancelled dialog changes nothing.
  WhenShown<CBreakpointDialog>([](CBreakpointDialog* p) {
    p->comboBoxExpression->setEditText(QStringLiteral("i == 5"));
    p->reject();
  });
  Trigger("actionBPEditDialog");
  EXPECT_EQ(BREAK_GetBreakpointBySrcLoc(Loc).Cond.Condition, "i == 3");
}

// An edit shows in the Extras column at once, made in the Breakpoint Properties dialog or
// typed in the console as Break.Edit: an edit posts no device job, so no device report
// rebuilds the table after it.
TEST_F(BreakpointActionsTest, EditsShowInTheExtrasColumnAtOnce) {
  const CSrcLoc Loc = SetAndSelectPassLine();
  ASSERT_TRUE(Loc.IsValid());
  const auto Extras = [&] {
    for (const auto& pRow : m_pWindow->GetBreakpointsModel()->GetRows()) {
      if (pRow->Kind == BIK_SRC_BP) return pRow->Extras;
    }
    return QStringLiteral("<no row>");
  };
  ASSERT_FALSE(Extras().startsWith(QStringLiteral("When"))) << Extras().toStdString();
  WhenShown<CBreakpointDialog>([](CBreakpointDialog* p) {
    p->comboBoxExpression->setEditText(QStringLiteral("i == 3"));
    p->buttonBox->button(QDialogButtonBox::Ok)->click();
  });
  Trigger("actionBPEditDialog");
  EXPECT_TRUE(Extras().startsWith(QStringLiteral("When i == 3"))) << Extras().toStdString();
  Do(QStringLiteral("Break.Edit (\"%1\", \"\", 0, 4, \"\", \"\", \"\");").arg(PassLine()));
  EXPECT_TRUE(Extras().startsWith(QStringLiteral("Skip 4"))) << Extras().toStdString();
}

// The Set/Clear Breakpoint dialog is wide enough for its help: each example stays on one
// line beside its kind, at the default font and at a larger one.
TEST_F(BreakpointActionsTest, SetClearDialogKeepsEachHelpExampleOnOneLine) {
  const QFont Before = GUI_GetFont(FONT_APP);
  for (const char* sFont : {"", "DejaVu Sans, 14pt, Normal"}) {
    if (*sFont != '\0') {
      ASSERT_TRUE(IsQuiet(Do(QStringLiteral("Edit.Font (FONT_APP, \"%1\");").arg(QLatin1String(sFont)))));
    }
    QStringList aLines;  // each help line with the number of lines the text box lays it out on
    WhenShown<CInputDialog>([&](CInputDialog* p) {
      QTextDocument* pDoc = p->textEdit->document();
      for (QTextBlock b = pDoc->begin(); b.isValid(); b = b.next()) {
        pDoc->documentLayout()->blockBoundingRect(b);  // lays the line out
        if (!b.text().isEmpty()) aLines << QStringLiteral("%1 [%2]").arg(b.text()).arg(b.layout()->lineCount());
      }
      p->buttonBox->button(QDialogButtonBox::Cancel)->click();
    });
    Trigger("actionBPSetDialog");
    EXPECT_EQ(aLines.join('|').toStdString(),
              "Address:      \t\te.g.  0x80000000 [1]|Source Line:  \t\te.g.  main.cpp:20 [1]|"
              "Symbol Name:  \te.g.  main [1]")
        << sFont;
  }
  GUI_ApplyFonts(FONT_APP, Before, false);
}

TEST_F(BreakpointActionsTest, SetClearDialogPicksTheCommandAndItsButtonText) {
  const U64 Traced = Addr("Traced");
  struct {
    QString sText;
    QString sEcho;
  } aCases[] = {
      {Hex(Traced), QStringLiteral("Break.Set (%1);").arg(Hex(Traced))},
      // A name that reads as a number goes as the address it names.
      {"face", QStringLiteral("Break.Set (%1);").arg(Hex(Addr("face")))},
      {"main", QStringLiteral("Break.SetOnSrc (\"main\");")},
      {PassLine(), QStringLiteral("Break.SetOnSrc (\"%1\");").arg(PassLine())},
      {PassLine(), QStringLiteral("Break.ClearOnSrc (\"%1\");").arg(PassLine())},  // set now: the dialog clears
  };
  for (const auto& c : aCases) {
    QString sButton;
    bool IsOkEnabled = false;
    WhenShown<CInputDialog>([&](CInputDialog* p) {
      p->lineEdit->setText(c.sText);
      QPushButton* pOk = p->buttonBox->button(QDialogButtonBox::Ok);
      sButton = pOk->text();
      IsOkEnabled = pOk->isEnabled();
      pOk->click();
    });
    Echo();
    Trigger("actionBPSetDialog");
    const QString sEcho = Echo();
    EXPECT_TRUE(IsOkEnabled) << c.sText.toStdString();
    EXPECT_TRUE(sEcho.contains(c.sEcho)) << c.sText.toStdString() << ": " << sEcho.toStdString();
    EXPECT_EQ(m_pWindow->GetLastDialogInput(), c.sText);
    if (c.sEcho.startsWith("Break.ClearOnSrc")) {
      EXPECT_EQ(sButton, "Clear");
    }
  }
  // An ON breakpoint labels the button "Clear"; a disabled one "Set", and Ok clears it.
  Do("Break.Disable " + Hex(Traced));
  ASSERT_EQ(BREAK_GetBreakpointByAddr(Traced).State, BP_STATE_DISABLED);
  QString sButton;
  WhenShown<CInputDialog>([&](CInputDialog* p) {
    p->lineEdit->setText(Hex(Traced));
    sButton = p->buttonBox->button(QDialogButtonBox::Ok)->text();
    p->buttonBox->button(QDialogButtonBox::Ok)->click();
  });
  Echo();
  Trigger("actionBPSetDialog");
  EXPECT_EQ(sButton, "Set");
  const QString sEcho = Echo();
  EXPECT_TRUE(sEcho.contains(QStringLiteral("Break.Clear (%1);").arg(Hex(Traced)))) << sEcho.toStdString();
  EXPECT_FALSE(BREAK_GetBreakpointByAddr(Traced).IsValid());
  // A text without an address keeps Ok disabled.
  bool IsOkEnabled = true;
  WhenShown<CInputDialog>([&](CInputDialog* p) {
    p->lineEdit->setText(QStringLiteral("no_such_symbol"));
    IsOkEnabled = p->buttonBox->button(QDialogButtonBox::Ok)->isEnabled();
    p->reject();
  });
  Trigger("actionBPSetDialog");
  EXPECT_FALSE(IsOkEnabled);
}

TEST_F(BreakpointActionsTest, DataBreakpointAndTracepointDialogsPerformTheirCommands) {
  WhenShown<CWatchpointDialog>([](CWatchpointDialog* p) {
    p->radioButtonExpression->setChecked(true);
    p->comboBoxExpression->setEditText(QStringLiteral("g_Half"));
    p->comboBoxAccessType->setCurrentIndex(0);  // Read
    if (!p->checkBoxIgnoreValue->isChecked()) p->checkBoxIgnoreValue->click();
    p->buttonBox->button(QDialogButtonBox::Ok)->click();
  });
  Echo();
  Trigger("actionBPSetDialogWP");
  QString sEcho = Echo();
  EXPECT_TRUE(sEcho.contains("Break.SetOnSymbol (\"g_Half\", AT_READ_ONLY, AW_HALF_WORD, 0x0, 0xFFFFFFFFFFFFFFFF);"))
      << sEcho.toStdString();
  const QList<WP_RECORD> Wps = BREAK_GetWatchpoints();
  ASSERT_EQ(Wps.size(), 1);
  EXPECT_EQ(Wps[0].Symbol, "g_Half");
  EXPECT_EQ(Wps[0].Wp.Addr, Addr("g_Half"));

  // The edit mode in the address form, on the data breakpoint another window selected.
  m_pWindow->OnInstSelected(Addr("g_Half"));
  WhenShown<CWatchpointDialog>([](CWatchpointDialog* p) {
    EXPECT_EQ(p->windowTitle(), "Edit Data Breakpoint");
    p->radioButtonManual->setChecked(true);
    p->comboBoxAddrMask->setEditText(QStringLiteral("1"));
    p->comboBoxAccessType->setCurrentIndex(2);  // Read/Write
    p->buttonBox->button(QDialogButtonBox::Ok)->click();
  });
  Trigger("actionBPEditDialogWP");
  sEcho = Echo();
  EXPECT_TRUE(sEcho.contains(
      QStringLiteral("Break.EditOnData (%1, 0x00000001, AT_READ_WRITE, AW_HALF_WORD, 0x0, 0xFFFFFFFFFFFFFFFF);")
          .arg(Hex8(Addr("g_Half")))))
      << sEcho.toStdString();

  // The tracepoint dialog: its location becomes the last input and the main window's
  // Trace.SetPoint sets the tracepoint; on a listed tracepoint the dialog clears it.
  const U64 Traced = Addr("Traced");
  auto RunTracepointDialog = [&] {
    WhenShown<CTracepointDialog>([&](CTracepointDialog* p) {
      p->radioButtonStop->setChecked(true);
      p->lineEditLocation->setText(Hex(Traced));
      p->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    Trigger("actionBPSetDialogTP");
    return Echo();
  };
  sEcho = RunTracepointDialog();
  EXPECT_EQ(m_pWindow->GetLastDialogInput(), Hex8(Traced));
  EXPECT_TRUE(sEcho.contains(QStringLiteral("Trace.SetPoint (TP_OP_STOP_TRACE, \"%1\");").arg(Hex8(Traced))))
      << sEcho.toStdString();
  EXPECT_FALSE(sEcho.contains("): ")) << sEcho.toStdString();
  TP_RECORD Tp = BREAK_GetTracepointByAddr(Traced);
  EXPECT_EQ(Tp.Tp.Op, TP_OP_STOP_TRACE);
  EXPECT_EQ(Tp.Tp.Set, BP_STATE_ON);

  // The window's actions on the current tracepoint perform the Trace commands.
  m_pWindow->SelectInstAddr(Traced);
  const struct {
    const char* sAction;
    const char* sCommand;
    U8 State;
  } aSteps[] = {
      {"actionBPDisableStopTP", "Trace.DisablePoint", BP_STATE_DISABLED},
      {"actionBPEnableStopTP", "Trace.EnablePoint", BP_STATE_ON},
  };
  for (const auto& Step : aSteps) {
    Trigger(Step.sAction);
    sEcho = Echo();
    EXPECT_TRUE(sEcho.contains(QStringLiteral("%1 (\"%2\");").arg(QLatin1String(Step.sCommand), Hex8(Traced))))
        << sEcho.toStdString();
    EXPECT_EQ(BREAK_GetTracepointByAddr(Traced).Tp.Set, Step.State) << Step.sAction;
  }
  sEcho = RunTracepointDialog();
  EXPECT_TRUE(sEcho.contains(QStringLiteral("Trace.ClearPoint (\"%1\");").arg(Hex8(Traced)))) << sEcho.toStdString();
  EXPECT_TRUE(BREAK_GetTracepoints().isEmpty());

  // Typed in the console, on a source line; Clear All Tracepoints on the current one.
  ASSERT_TRUE(IsQuiet(Do("Trace.SetPoint TP_OP_START_TRACE " + PassLine())));
  QString sError;
  const QList<U64> aPass = BREAK_GetSrcLineAddrs(BREAK_ParseSrcLoc(PassLine(), &sError));
  ASSERT_EQ(aPass.size(), 1);
  Tp = BREAK_GetTracepointByAddr(aPass[0]);
  EXPECT_EQ(Tp.Tp.Op, TP_OP_START_TRACE);
  EXPECT_EQ(Tp.Tp.Set, BP_STATE_ON);
  EXPECT_EQ(Tp.GetLocationText(), PassLine());
  m_pWindow->SelectInstAddr(aPass[0]);
  Echo();
  Trigger("actionBPClearAllTP");
  sEcho = Echo();
  EXPECT_TRUE(sEcho.contains("Trace.ClearAllPoints();")) << sEcho.toStdString();
  EXPECT_TRUE(BREAK_GetTracepoints().isEmpty());
}

// A location that names no address, source line or symbol reaches Trace.SetPoint as
// typed, which refuses it: no tracepoint in the window, the device or the session line.
TEST_F(BreakpointActionsTest, TheTracepointDialogHandsAnUnknownLocationToTheCommandAsTyped) {
  for (const char* sTyped : {"nosuchplace", "nosuchfile.c:12"}) {
    WhenShown<CTracepointDialog>([&](CTracepointDialog* p) {
      p->lineEditLocation->setText(QLatin1String(sTyped));
      p->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    Echo();
    Trigger("actionBPSetDialogTP");
    const QString sEcho = Echo();
    EXPECT_TRUE(sEcho.contains(QStringLiteral("Trace.SetPoint (TP_OP_START_TRACE, \"%1\");").arg(sTyped)))
        << sEcho.toStdString();
    EXPECT_TRUE(sEcho.contains(QStringLiteral("Invalid parameter: %1").arg(sTyped))) << sEcho.toStdString();
    EXPECT_TRUE(BREAK_GetTracepoints().isEmpty()) << sTyped;
    EXPECT_EQ(CDevice::GetInstance()->TpListCount(), 0) << sTyped;
    USER_FILE_LINES File;
    EXPECT_FALSE(m_pWindow->GetUserSettingsLine(File).contains(QLatin1String("Tracepoint="))) << sTyped;
  }
}

// Opening the same program again sets every breakpoint again where the program now has
// it; opening another program clears them.
TEST_F(BreakpointActionsTest, ReopenedProgramKeepsItsBreakpointsAnotherClearsThem) {
  constexpr int ID_FILE_OPEN = 2;
  const auto Open = [&](const QString& sPath) {
    QSignalSpy Opened(m_pMain, &CMainWindow::ProgramFileOpened);
    ACTION_Perform(ID_FILE_OPEN, sPath);
    EXPECT_TRUE(Opened.count() > 0 || Opened.wait(10000)) << sPath.toStdString();
    WaitForDevice();
  };
  const QString sProgram = TestSupport::ProgramPath("condhalts", "cm3", "O0", 5);
  Open(sProgram);
  ASSERT_TRUE(IsQuiet(Do("Break.SetOnSrc " + PassLine())));
  ASSERT_TRUE(IsQuiet(Do("Break.Set Traced")));
  ASSERT_TRUE(IsQuiet(Do("Break.SetOnSymbol g_Half AT_WRITE_ONLY AW_ANY")));
  ASSERT_TRUE(IsQuiet(Do("Trace.SetPoint TP_OP_START_TRACE " + PassLine())));
  QString sError;
  const CSrcLoc Pass = BREAK_ParseSrcLoc(PassLine(), &sError);
  const U64 PassAddr = BREAK_GetSrcLineAddrs(Pass).value(0, ~0ull);

  Open(sProgram);
  EXPECT_EQ(BREAK_GetBreakpointBySrcLoc(Pass).State, BP_STATE_ON);
  EXPECT_EQ(BREAK_GetBreakpointByAddr(PassAddr).State, BP_STATE_ON);
  EXPECT_EQ(BREAK_GetBreakpointByAddr(Addr("Traced")).State, BP_STATE_ON);
  const QList<WP_RECORD> Wps = BREAK_GetWatchpoints();
  ASSERT_EQ(Wps.size(), 1);
  EXPECT_EQ(Wps[0].Symbol, "g_Half");
  EXPECT_EQ(Wps[0].Wp.Addr, Addr("g_Half"));
  EXPECT_EQ(BREAK_GetTracepointByAddr(PassAddr).Tp.Set, BP_STATE_ON);

  Open(TestSupport::ProgramPath("breaklines", "cm3", "O0", 5));
  EXPECT_TRUE(BREAK_GetBreakpoints(false).isEmpty());
  EXPECT_TRUE(BREAK_GetWatchpoints().isEmpty());
  EXPECT_TRUE(BREAK_GetTracepoints().isEmpty());
}

TEST_F(BreakpointActionsTest, ContextMenusDropsAndTitle) {
  QTreeView* pView = ShowTableWithBreakpoint();
  if (pView == nullptr) GTEST_SKIP() << "the offscreen platform gave the table no focus";
  pView->setCurrentIndex(pView->model()->index(0, 0));
  m_pWindow->SelectInstAddr(Addr("Traced"));
  QStringList aRow;
  ReadNextMenu(&aRow);
  emit pView->customContextMenuRequested(QPoint(5, 5));
  EXPECT_TRUE(aRow.contains("actionBPClear")) << aRow.join('|').toStdString();
  EXPECT_FALSE(aRow.contains("actionBPSet"));  // on a breakpoint that is set
  EXPECT_FALSE(aRow.contains("actionBPSetWP"));
  EXPECT_TRUE(aRow.contains("actionBPSetDialogWP"));
  EXPECT_TRUE(aRow.contains("actionShowSource"));
  EXPECT_TRUE(aRow.contains("actionBPToggleViewVC"));

  QStringList aVc;
  ReadNextMenu(&aVc);
  emit m_pWindow->GetVectorCatchView()->customContextMenuRequested(QPoint(5, 5));
  EXPECT_FALSE(aVc.isEmpty());

  // A dropped variable: a data breakpoint on every access; a source line: a code
  // breakpoint.
  for (const QString& s : {QStringLiteral("face"), PassLine()}) {
    QMimeData Data;
    Data.setText(s);
    QDropEvent Drop(QPointF(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    m_pWindow->OnDragDrop(&Drop);  // what a drop on the table reaches
    WaitForDevice();
  }
  const QList<WP_RECORD> Wps = BREAK_GetWatchpoints();
  ASSERT_EQ(Wps.size(), 1) << Echo().toStdString();
  EXPECT_EQ(Wps[0].Wp.Addr, Addr("face"));
  EXPECT_EQ(Wps[0].Wp.AccessType, AT_READ_WRITE);
  EXPECT_EQ(Wps[0].Wp.AccessSize, AW_ANY);
  QString sError;
  EXPECT_EQ(BREAK_GetBreakpointBySrcLoc(BREAK_ParseSrcLoc(PassLine(), &sError)).State, BP_STATE_ON);

  // Clear All Tracepoints acts only on a valid current tracepoint.
  ASSERT_TRUE(IsQuiet(Do("Break.Set main")));
  m_pWindow->SelectSymbol(QStringLiteral("g_Pass"));
  Echo();
  Trigger("actionBPClearAllTP");
  EXPECT_FALSE(Echo().contains("Trace.ClearAllPoints"));

  // The dock's title shows one ampersand docked and floating.
  auto* pDock = qobject_cast<QDockWidget*>(m_pWindow->parentWidget());
  if (pDock != nullptr) {
    m_pWindow->OnFloatingStateChanged(false);
    EXPECT_EQ(pDock->windowTitle(), "Break && Tracepoints");
    m_pWindow->OnFloatingStateChanged(true);
    EXPECT_EQ(pDock->windowTitle(), "Break & Tracepoints");
  }
}

}  // namespace

// The table's menu names the commands by their short texts, the three dialogs by the kind
// they set; the actions carry the icons of their kinds.
TEST_F(BreakpointActionsTest, TableMenuTextsAndActionIcons) {
  QTreeView* pView = ShowTableWithBreakpoint();
  if (pView == nullptr) GTEST_SKIP() << "the offscreen platform gave the table no focus";
  const QModelIndex Row = pView->model()->index(0, 1);
  QTest::mouseClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, pView->visualRect(Row).center());
  ASSERT_EQ(m_pWindow->GetCurrentBreakpoint().Addr, Addr("Traced"));
  QStringList aTexts;
  ReadNextMenu(&aTexts, 400, true);
  emit pView->customContextMenuRequested(pView->visualRect(Row).center());
  for (const char* s : {"&Clear", "&Disable", "&Edit...", "Set &Breakpoint...", "Set &Data Breakpoint...",
                        "Set &Tracepoint..."}) {
    EXPECT_TRUE(aTexts.contains(QLatin1String(s))) << s << ": " << aTexts.join('|').toStdString();
  }
  EXPECT_FALSE(aTexts.contains(QStringLiteral("Set"))) << aTexts.join('|').toStdString();

  const struct {
    const char* sAction;
    const char* sIcon;
  } aIcons[] = {
      {"actionBPDisableWP", "watchpoint-disabled-16.png"},   {"actionBPEditDialogWP", "wp-edit.png"},
      {"actionBPSetDialogWP", "watchpoint-add.png"},         {"actionBPClearAllWP", "watchpoint_clearbroom.png"},
      {"actionBPClearStartTP", "breakpoint-clear-16.png"},   {"actionBPEnableStartTP", "tracepoint-16.png"},
      {"actionBPDisableStopTP", "tracepoint-disabled-16.png"}, {"actionBPClearAllTP", "tracepoint_clearbroom.png"},
      {"actionBPClearAllVC", "broom.png"},
  };
  for (const auto& c : aIcons) {
    const QAction* p = m_pWindow->findChild<QAction*>(QLatin1String(c.sAction));
    ASSERT_NE(p, nullptr) << c.sAction;
    EXPECT_FALSE(p->icon().isNull()) << c.sAction;
    EXPECT_EQ(p->icon().cacheKey(), GUI_GetIcon(QLatin1String(c.sIcon)).cacheKey()) << c.sAction;
  }
  EXPECT_FALSE(m_pWindow->windowIcon().pixmap(16, 16).isNull());  // its file is there
}
