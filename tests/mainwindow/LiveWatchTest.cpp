// The demo debugged in the main window, on the emulated target and on QEMU: a watched
// counter with a refresh rate follows the running program (on QEMU only while the user
// allows emulated background access, which the program offers when a rated row needs
// it), the Functions window's Set Breakpoint halts the program, and Watch.Quick opens
// the Quick Watch dialog.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

#include "SessionFixture.h"
#include "base/SysVars.h"
#include "base/Timer.h"
#include "debuginfo/SymbolLookup.h"
#include "expr/ExprEval.h"
#include "gui/MessageBox.h"
#include "platform/probe/ProbeApi.h"
#include "project/Project.h"
#include "project/UserFile.h"
#include "target/DeviceEventListener.h"
#include "views/functions/FunctionsWindow.h"
#include "views/symbols/QuickWatchDialog.h"
#include "views/symbols/WatchWindow.h"

using namespace MainWindowTesting;

namespace {

// Counts the halts the windows hear.
struct CHaltCounter : CDeviceEventListener {
  void OnDeviceHaltDone(U64, HALT_REASONS) override { ++Halts; }
  int Halts = 0;
};

// Answers every question box that shows with the button, ticking "Do not show again"
// first when told to, and keeps the boxes' texts.
class CBoxAnswerer {
public:
  CBoxAnswerer(QDialogButtonBox::StandardButton Button, bool TickDoNotShowAgain) {
    QObject::connect(&m_Timer, &QTimer::timeout, [this, Button, TickDoNotShowAgain] {
      auto* pBox = qobject_cast<CMessageBox*>(QApplication::activeModalWidget());
      if (pBox == nullptr || !pBox->isVisible()) return;
      ++Asked;
      sTexts += pBox->windowTitle() + QLatin1Char('|') + pBox->GetMessageLabel()->text() + QLatin1Char('|');
      if (TickDoNotShowAgain) pBox->GetCheckBox()->setChecked(true);
      pBox->GetButtonBox()->button(Button)->click();
    });
    m_Timer.start(20);
  }
  int Asked = 0;
  QString sTexts;

private:
  QTimer m_Timer;
};

class LiveWatchTest : public SessionTest, public ::testing::WithParamInterface<bool> {
protected:
  void TearDown() override {
    SYSVAR_SetValue(&SysVarTable[VAR_ALLOW_BMA_EMULATION], 0, false);
    SessionTest::TearDown();
  }
  U64 TickValue(CWatchWindow* w) {
    const CSymbol* p = w->GetSymbol(w->GetIndexOf(QStringLiteral("g_Status.Tick"), Qt::CaseSensitive));
    bool Ok = false;
    const U64 v = p ? p->GetValueUnsigned(&Ok, false) : 0;
    return Ok ? v : ~0ull;
  }
  // The distinct values the row took while the target ran for the time given.
  int NewValuesWhileRunning(CWatchWindow* w, int Ms) {
    QSet<U64> Seen;
    const U64 First = TickValue(w);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < Ms) {
      PumpUntil([] { return false; }, 5);
      if (TickValue(w) != First) Seen.insert(TickValue(w));
    }
    return static_cast<int>(Seen.size());
  }
  U64 HitCountSum() {
    U64 n = 0;
    for (int i = 0; i < DEVICE_MAX_BPS; ++i) {
      if (const BP* p = CDevice::GetInstance()->BpListGet(i)) n += p->HitCnt;
    }
    return n;
  }
};

TEST_P(LiveWatchTest, ARatedCounterFollowsTheRunningDemo) {
  const bool IsQemu = GetParam();
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(IsQemu));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  CDevice* pDevice = CDevice::GetInstance();
  EXPECT_EQ(pDevice->GetCapability(DEVICE_CAP_BMA), IsQemu ? 2 : 1);
  auto* pWatch = Window<CWatchWindow>("Watched Data");
  ASSERT_NE(pWatch, nullptr);
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"g_Status.Tick\");"));
  Type(QStringLiteral("Edit.RefreshRate (\"g_Status.Tick\", 5);"));
  const QModelIndex Row = pWatch->GetIndexOf(QStringLiteral("g_Status.Tick"), Qt::CaseSensitive);
  ASSERT_TRUE(Row.isValid());
  EXPECT_EQ(pWatch->GetWatchModel()->data(Row.siblingAtColumn(SYMCOL_REFRESH)).toString(), QStringLiteral("5 Hz"));
  // A breakpoint that the loop never reaches: its hit count must stay.
  const U64 Never = EXPR_Evaluate(QStringLiteral("Motor_StateName")).GetAddress();
  if (Never != ~0ull) {
    pDevice->SetBreakpointAsync(Never & ~1ull, BP_STATE_ON, BP_TYPE_ANY);
    PumpUntil([&] { return pDevice->BpListFind(Never & ~1ull) >= 0; });
  }
  const U64 Hits = HitCountSum();
  CHaltCounter Halts;
  // On QEMU the resume asks whether to emulate background access: the user says No.
  CBoxAnswerer Answerer(QDialogButtonBox::No, false);
  m_pMain->Form().actionDebugContinue->trigger();
  ASSERT_TRUE(PumpUntil([&] { return !pDevice->IsHaltedPublished(); }));
  if (IsQemu) {
    ASSERT_TRUE(PumpUntil([&] { return Answerer.Asked > 0; }));
    EXPECT_TRUE(Answerer.sTexts.contains(QStringLiteral("Background Memory Access Emulation|")))
        << Answerer.sTexts.toStdString();
    EXPECT_TRUE(Answerer.sTexts.contains(QStringLiteral("Enable background memory access emulation?")));
    // The answer is applied by the command, which the console echoes.
    const QString sEcho = QStringLiteral("Edit.SysVar (VAR_ALLOW_BMA_EMULATION, 0)");
    EXPECT_TRUE(PumpUntil([&] { return ConsoleText().contains(sEcho); }, 3000)) << ConsoleText().toStdString();
    EXPECT_TRUE(SYSVAR_IsChanged(&SysVarTable[VAR_ALLOW_BMA_EMULATION]));
    // Emulated access not allowed: the rate is kept but nothing is read while running,
    // and the periodic check asks no more.
    EXPECT_FALSE(pWatch->TestFlag(WF_LIVE_ACCESS));
    EXPECT_EQ(NewValuesWhileRunning(pWatch, 1000), 0);
    EXPECT_TRUE(pWatch->IsBackgrMemAccRequired());
    EXPECT_EQ(Answerer.Asked, 1);
    Type(QStringLiteral("Edit.SysVar (VAR_ALLOW_BMA_EMULATION, 1);"));
    ASSERT_TRUE(PumpUntil([&] { return pWatch->TestFlag(WF_LIVE_ACCESS); })) << ConsoleText().toStdString();
  }
  const U64 Cycles0 = IsQemu ? 0 : VEZOVUZE_GetCycleCount();
  const int NewValues = NewValuesWhileRunning(pWatch, 2000);
  std::printf("%s: %d new values in 2 s at 5 Hz\n", IsQemu ? "QEMU" : "emulated", NewValues);
  EXPECT_GE(NewValues, 5);
  EXPECT_LE(NewValues, 11);
  if (!IsQemu) {
    EXPECT_GT(VEZOVUZE_GetCycleCount(), Cycles0);
  }
  EXPECT_TRUE(pWatch->GetLiveTimer()->isActive());
  EXPECT_FALSE(pDevice->IsHaltedPublished());
  EXPECT_EQ(Halts.Halts, 0);
  EXPECT_EQ(HitCountSum(), Hits);
  EXPECT_EQ(Answerer.Asked, IsQemu ? 1 : 0);  // the emulated probe reads in the background
  if (!IsQemu) Shot("s13b-watched-data-running");
  m_pMain->Form().actionDebugHalt->trigger();
  ASSERT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished(); }));
  Settle();  // the halt's event has reached the windows, not only the device's state
  EXPECT_FALSE(pWatch->GetLiveTimer()->isActive());
  if (Never != ~0ull) pDevice->ClearBreakpointAsync(Never & ~1ull);
}

// What the windows see of a step: whether the Watched Data window's live-update timer
// runs when the step's end reaches them (this listener comes after the main window's).
struct CStepWatcher : CDeviceEventListener {
  explicit CStepWatcher(CWatchWindow* w) : pWatch(w) {}
  void OnDeviceResumeDone(RESUME_MODES) override { ++Resumes; }
  void OnDeviceStepped(U64) override {
    ++Steps;
    if (pWatch->GetLiveTimer()->isActive()) ++TimerRunningAtStep;
  }
  CWatchWindow* pWatch;
  int Resumes = 0;
  int Steps = 0;
  int TimerRunningAtStep = 0;
};

// A step over a call lets the target run to the line after it: the resume starts the
// live update's settling run, and the step's end stops it at once, so that the halted
// table is not repainted by a late tick.
TEST_P(LiveWatchTest, AStepEndsTheLiveUpdateThatItsResumeStarted) {
  const bool IsQemu = GetParam();
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(IsQemu));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  CDevice* pDevice = CDevice::GetInstance();
  auto* pWatch = Window<CWatchWindow>("Watched Data");
  ASSERT_NE(pWatch, nullptr);
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"g_Status.Tick\");"));
  Type(QStringLiteral("Edit.RefreshRate (\"g_Status.Tick\", 5);"));
  CStepWatcher Watcher(pWatch);
  for (int i = 0; i < 8 && Watcher.Resumes < 2; ++i) {
    const U64 Before = pDevice->GetPC();
    ASSERT_TRUE(PumpUntil([&] { return m_pMain->Form().actionDebugStepOver->isEnabled(); })) << "step " << i;
    const int Steps = Watcher.Steps;
    m_pMain->Form().actionDebugStepOver->trigger();  // F10
    ASSERT_TRUE(PumpUntil([&] { return Watcher.Steps > Steps && pDevice->GetPC() != Before; })) << "step " << i;
    EXPECT_FALSE(pWatch->GetLiveTimer()->isActive()) << "step " << i;
  }
  EXPECT_GE(Watcher.Resumes, 1);  // steps over calls were among them
  EXPECT_EQ(Watcher.TimerRunningAtStep, 0);
  Settle();  // every event of the last step has been delivered
  EXPECT_FALSE(pWatch->GetLiveTimer()->isActive());
}

// A rate given while the program runs on QEMU: the periodic check asks, the user says Yes
// and ticks "Do not show again"; the answer goes into the project, which the user's save
// writes, and the row follows.
class BmaQuestionTest : public LiveWatchTest {};

TEST_F(BmaQuestionTest, ARateSetWhileRunningOnQemuOffersEmulatedAccess) {
  const QString sProject = WriteProject(DemoProgram());
  ASSERT_TRUE(OpenProject(sProject));
  ASSERT_TRUE(SelectTarget(true));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  CDevice* pDevice = CDevice::GetInstance();
  auto* pWatch = Window<CWatchWindow>("Watched Data");
  ASSERT_NE(pWatch, nullptr);
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"g_Status.Tick\");"));
  CHaltCounter Halts;
  CBoxAnswerer Answerer(QDialogButtonBox::Yes, true);
  m_pMain->Form().actionDebugContinue->trigger();
  ASSERT_TRUE(PumpUntil([&] { return !pDevice->IsHaltedPublished(); }));
  PumpUntil([] { return false; }, 500);
  EXPECT_EQ(Answerer.Asked, 0);  // no row needs memory while running yet
  Type(QStringLiteral("Edit.RefreshRate (\"g_Status.Tick\", 5);"));
  ASSERT_TRUE(PumpUntil([&] { return Answerer.Asked > 0; }, 2000));
  ASSERT_TRUE(PumpUntil([&] { return pWatch->TestFlag(WF_LIVE_ACCESS); })) << ConsoleText().toStdString();
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[VAR_ALLOW_BMA_EMULATION]), 1u);
  const QString sEcho = QStringLiteral("Edit.SysVar (VAR_ALLOW_BMA_EMULATION, 1)");
  EXPECT_TRUE(PumpUntil([&] { return ConsoleText().contains(sEcho); }, 3000)) << ConsoleText().toStdString();
  EXPECT_TRUE(CProject::GetInstance()->IsModified());
  Action("actionFileSaveAll")->trigger();
  QFile File(sProject);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QString sText = QString::fromUtf8(File.readAll());
  EXPECT_TRUE(sText.contains(QStringLiteral("Edit.SysVar (VAR_ALLOW_BMA_EMULATION, ")) &&
              !sText.contains(QStringLiteral("Edit.SysVar (VAR_ALLOW_BMA_EMULATION, 0)")))
      << sText.toStdString();
  const int NewValues = NewValuesWhileRunning(pWatch, 2000);
  std::printf("QEMU, emulation allowed from the question: %d new values in 2 s at 5 Hz\n", NewValues);
  EXPECT_GE(NewValues, 5);
  EXPECT_EQ(Halts.Halts, 0);
  EXPECT_FALSE(pDevice->IsHaltedPublished());
  EXPECT_EQ(Answerer.Asked, 1);
  m_pMain->Form().actionDebugHalt->trigger();
  ASSERT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished(); }));
}

// Watched expressions in the session file, as the main window writes it when the project
// closes and reads it when the project opens again.
class WatchSessionTest : public LiveWatchTest {
protected:
  void TearDown() override {
    SYSVAR_SetValue(&SysVarTable[PREF_SESSION_SAVE_FLAGS], 0, false);
    CProject::GetInstance()->Close();
    LiveWatchTest::TearDown();
  }
  QStringList WatchLines(const QString& sProject) {
    return USERFILE_FindLines(USERFILE_Read(PROJECT_GetUserFileName(sProject)), QStringLiteral("WatchedExpression="));
  }
  // What the console gained while the function ran.
  QString ConsoleGain(const std::function<void()>& Do) {
    const QString sBefore = ConsoleText();
    Do();
    const QString sAfter = ConsoleText();
    return sAfter.startsWith(sBefore) ? sAfter.mid(sBefore.size()) : sAfter;
  }
};

TEST_F(WatchSessionTest, WatchedExpressionsSurviveClosingTheProject) {
  // The project script adds one row with a rate of its own, as a user's script may.
  const QString sProject = WriteProject(DemoProgram(), true,
                                        QStringLiteral("  Window.Add (\"Watched Data\", \"g_Status.NumStateChanges\");\n"
                                                       "  Edit.RefreshRate (\"g_Status.NumStateChanges\", 1);\n"));
  ASSERT_TRUE(OpenProject(sProject));
  ASSERT_TRUE(SelectTarget(false));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  auto* pWatch = Window<CWatchWindow>("Watched Data");
  ASSERT_NE(pWatch, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pWatch->GetExpressionTexts().size() == 1; })) << ConsoleText().toStdString();
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"g_Status.Tick\");"));
  Type(QStringLiteral("Edit.RefreshRate (\"g_Status.Tick\", 5);"));
  Type(QStringLiteral("Edit.RefreshRate (\"g_Status.NumStateChanges\", 2);"));
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"g_Status.Tick == 3, 1\");"));
  ASSERT_EQ(pWatch->GetExpressionTexts().size(), 3) << ConsoleText().toStdString();

  // Outside a restore, an expression without storage is reported.
  const QString sNotWatchable = QStringLiteral("Expression \"g_Status.Tick == 3, 1\" cannot be watched");
  EXPECT_TRUE(PumpUntil([&] { return ConsoleText().contains(sNotWatchable); }, 3000)) << ConsoleText().toStdString();
  // The session ends, then the project closes.
  ACTION_Perform(ID_DEBUG_STOP);
  ASSERT_TRUE(PumpUntil([] { return !CDevice::GetInstance()->IsConnected(); }));
  CProject::GetInstance()->Close();
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(WatchLines(sProject),
            QStringList({QStringLiteral("WatchedExpression=\"g_Status.NumStateChanges\", RefreshRate=2"),
                         QStringLiteral("WatchedExpression=\"g_Status.Tick\", RefreshRate=5"),
                         QStringLiteral("WatchedExpression=\"g_Status.Tick == 3, 1\"")}));

  // Reopened: the script's row keeps its own rate, the others come back with theirs, and
  // expressions that cannot be watched come back without a warning.
  const QString sGain = ConsoleGain([&] {
    ASSERT_TRUE(OpenProject(sProject));
    PumpUntil([&] { return pWatch->GetExpressionTexts().size() >= 3; });
    PumpUntil([] { return false; }, 200);
  });
  EXPECT_EQ(pWatch->GetExpressionTexts(),
            QStringList({QStringLiteral("g_Status.NumStateChanges"), QStringLiteral("g_Status.Tick"),
                         QStringLiteral("g_Status.Tick == 3, 1")}));
  auto Rate = [&](const char* sExpr) {
    const QModelIndex Row = pWatch->GetIndexOf(QLatin1String(sExpr), Qt::CaseSensitive);
    return pWatch->GetWatchModel()->data(Row.siblingAtColumn(SYMCOL_REFRESH)).toString();
  };
  EXPECT_EQ(Rate("g_Status.NumStateChanges"), QStringLiteral("1 Hz"));
  EXPECT_EQ(Rate("g_Status.Tick"), QStringLiteral("5 Hz"));
  EXPECT_FALSE(sGain.contains(sNotWatchable)) << sGain.toStdString();
  EXPECT_FALSE(sGain.contains(QStringLiteral("\"g_Status.Tick\" cannot be watched"))) << sGain.toStdString();

  // "Do Not Save Expressions": the lines read are written back as they were.
  const QStringList Read = WatchLines(sProject);
  SYSVAR_SetValue(&SysVarTable[PREF_SESSION_SAVE_FLAGS], DISABLE_SAVE_EXPRESSIONS, false);
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"g_Status.LastAverage\");"));
  CProject::GetInstance()->Close();
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(WatchLines(sProject), Read);
}

INSTANTIATE_TEST_SUITE_P(Targets, LiveWatchTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                           return Info.param ? std::string("Qemu") : std::string("Emulated");
                         });

class FunctionsAndQuickWatchTest : public LiveWatchTest {};

TEST_F(FunctionsAndQuickWatchTest, SetBreakpointHaltsAndQuickWatchOpens) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(false));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  CDevice* pDevice = CDevice::GetInstance();
  auto* pFuncs = Window<CFunctionsWindow>("Functions");
  ASSERT_NE(pFuncs, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pFuncs->GetFunctionsModel()->rowCount() > 5; }));
  // The Set Breakpoint action on the row of a function the loop calls.
  const QList<FUNC_ITEM>& Items = pFuncs->GetFunctionsModel()->GetItems();
  int Row = -1;
  for (int i = 0; i < Items.size(); ++i) {
    if (Items[i].Name == QLatin1String("Motor_Step")) Row = i;
  }
  ASSERT_GE(Row, 0);
  const U64 Start = Items[Row].Addr;
  const U64 End = Start + Items[Row].Size;
  pFuncs->SetCurrentItem(pFuncs->MapFromSource(pFuncs->GetFunctionsModel()->index(Row, 0)));
  pFuncs->UpdateActionStates();
  ASSERT_TRUE(pFuncs->GetActionSetBp()->isVisible());
  pFuncs->GetActionSetBp()->trigger();
  ASSERT_TRUE(PumpUntil([&] { return pFuncs->GetFunctionsModel()->GetItems()[Row].HasBreakpoint; }))
      << ConsoleText().toStdString();
  Shot("s13b-functions");
  CHaltCounter Halts;
  m_pMain->Form().actionDebugContinue->trigger();
  ASSERT_TRUE(PumpUntil([&] { return Halts.Halts > 0 && pDevice->IsHaltedPublished(); }));
  EXPECT_GE(pDevice->GetPC(), Start);
  EXPECT_LT(pDevice->GetPC(), End);
  // Clear Breakpoint(s) removes it again.
  pFuncs->UpdateActionStates();
  ASSERT_TRUE(pFuncs->GetActionClearAllBp()->isVisible());
  pFuncs->GetActionClearAllBp()->trigger();
  ASSERT_TRUE(PumpUntil([&] { return !pFuncs->GetFunctionsModel()->GetItems()[Row].HasBreakpoint; }));

  // Watch.Quick opens the dialog modally with the command's expression.
  QString sShown;
  QTimer::singleShot(500, [&] {
    auto* pDialog = m_pMain->findChild<CQuickWatchDialog*>();
    if (pDialog == nullptr) return;
    PumpUntil([] { return false; }, 300);
    sShown = pDialog->GetExpressionBox()->currentText();
    Shot("s13b-quick-watch", pDialog);
    pDialog->accept();
  });
  Type(QStringLiteral("Watch.Quick (\"g_Status\");"));
  EXPECT_EQ(sShown, QStringLiteral("g_Status"));
  EXPECT_EQ(m_pMain->findChild<CQuickWatchDialog*>(), nullptr);
}

}  // namespace

// Before a connection no value can be read: a scalar global is still watchable and warns
// of nothing, a structure and an unknown name get their own warnings, each with one full stop.
TEST_F(WatchSessionTest, AddingBeforeConnectingWarnsOnlyOfWhatCannotBeWatched) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  auto* pWatch = Window<CWatchWindow>("Watched Data");
  ASSERT_NE(pWatch, nullptr);
  const QString sGain = ConsoleGain([&] {
    Type(QStringLiteral("Window.Add (\"Watched Data\", \"g_Status.Tick\");"));
    Type(QStringLiteral("Window.Add (\"Watched Data\", \"g_Status\");"));
    Type(QStringLiteral("Window.Add (\"Watched Data\", \"no_such_global\");"));
    PumpUntil([] { return false; }, 100);
  });
  EXPECT_FALSE(sGain.contains(QStringLiteral("\"g_Status.Tick\" cannot be watched"))) << sGain.toStdString();
  EXPECT_TRUE(sGain.contains(QStringLiteral(
      "Expression \"g_Status\" cannot be watched: the expression does not evaluate to a base type of size <= 8 bytes.")))
      << sGain.toStdString();
  EXPECT_TRUE(sGain.contains(QStringLiteral("Expression \"no_such_global\" cannot be watched: the expression contains "
                                            "at least one operand with an unknown data location.")))
      << sGain.toStdString();
  EXPECT_FALSE(sGain.contains(QStringLiteral(".."))) << sGain.toStdString();
  // The scalar's row knows where it lives.
  const CSymbol* p = pWatch->GetSymbol(pWatch->GetIndexOf(QStringLiteral("g_Status.Tick"), Qt::CaseSensitive));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p->GetAddress(), ~0ull);
}

// A refresh rate or memory zone that cannot be set is echoed with its error, as other
// commands are.
TEST_F(WatchSessionTest, BadRefreshRateAndZoneArgumentsAreEchoedWithTheirErrors) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  auto* pWatch = Window<CWatchWindow>("Watched Data");
  ASSERT_NE(pWatch, nullptr);
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"g_Status.Tick\");"));
  struct {
    const char* sLine;
    const char* sError;
  } aCases[] = {
      {"Edit.RefreshRate (\"g_Status.Tick\", \"abc\");", "Edit.RefreshRate (\"g_Status.Tick\", abc): Invalid parameter: abc"},
      {"Edit.RefreshRate (\"g_nosuch\", 5);", "Edit.RefreshRate (\"g_nosuch\", 5): Invalid parameter: g_nosuch"},
      {"Edit.MemZone (\"g_nosuch\", \"AHB-AP\");", "): Invalid parameter: g_nosuch"},
  };
  for (const auto& c : aCases) {
    m_pMain->GetConsoleWindow()->Clear();
    Type(QLatin1String(c.sLine));
    EXPECT_TRUE(PumpUntil([&] { return ConsoleText().contains(QLatin1String(c.sError)); }, 3000))
        << c.sLine << "\n" << ConsoleText().toStdString();
  }
  // A good rate is echoed without an error.
  m_pMain->GetConsoleWindow()->Clear();
  Type(QStringLiteral("Edit.RefreshRate (\"g_Status.Tick\", 5);"));
  EXPECT_TRUE(PumpUntil([&] { return ConsoleText().contains(QStringLiteral("Edit.RefreshRate (\"g_Status.Tick\", 5)")); }, 3000))
      << ConsoleText().toStdString();
  EXPECT_FALSE(ConsoleText().contains(QStringLiteral("): "))) << ConsoleText().toStdString();
}
