// Breakpoints in a debug session on the emulated LM3S6965, driven as a user drives
// them: a project opens the breakpoint-lines program, Debug.Start halts at main, and
// Break.Set on a symbol, a source line and an address halts the running program there
// with the window following;
// the hard-fault vector catch halts the faulting program at its handler; a data
// breakpoint set in its dialog with a value condition halts the demo only on that value.

#include <gtest/gtest.h>

#include <QFile>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "../gui/GuiTestUtil.h"
#include "SessionFixture.h"
#include "commands/ActionRegistry.h"
#include "debuginfo/SymbolDatabase.h"
#include "expr/ExprEval.h"
#include "expr/Symbol.h"
#include "mainwindow/DebugActionIds.h"
#include "mainwindow/WindowActionIds.h"
#include "project/Project.h"
#include "views/breakpoints/BreakpointWindow.h"
#include "views/breakpoints/BreakpointsDataModel.h"
#include "views/breakpoints/VectorCatchDataModel.h"
#include "views/breakpoints/WatchpointDialog.h"

using namespace MainWindowTesting;
using namespace MainWindowIds;

namespace {

class BreakpointSessionTest : public MainWindowTest {
protected:
  void TearDown() override {
    CDevice* pDevice = CDevice::GetInstance();
    if (pDevice->IsConnected()) {
      ACTION_Perform(ID_DEBUG_STOP);
      PumpUntil([pDevice] { return !pDevice->IsConnected(); });
    }
    BREAK_ResetLists();
    MainWindowTest::TearDown();
  }

  QString Console() { return m_pMain->GetConsoleWindow()->GetText(); }

  void Type(const QString& sLine) {
    m_pMain->GetConsoleWindow()->ExecuteCommand(sLine);
    CDevice* pDevice = CDevice::GetInstance();
    const U64 Posted = pDevice->GetNumJobsPosted();
    PumpUntil([&] { return pDevice->GetNumJobsRun() + pDevice->GetNumJobsCanceled() >= Posted; });
  }

  // Runs on and waits for the halt at the address.
  bool ContinueTo(U64 Addr) {
    CDevice* pDevice = CDevice::GetInstance();
    // The action is enabled once the main window has taken the last halt in.
    if (!PumpUntil([] { return ACTION_IsEnabled(ID_DEBUG_CONTINUE); }, 5000)) return false;
    ACTION_Perform(ID_DEBUG_CONTINUE);
    const bool IsThere =
        PumpUntil([&] { return pDevice->IsHaltedPublished() && (pDevice->GetPC() & ~1ull) == Addr; }, 20000);
    QTest::qWait(150);  // the main window's after-halt work runs 100 ms after the halt
    return IsThere && pDevice->IsHaltedPublished();
  }

  static U64 Addr(const char* sSymbol) { return EXPR_Evaluate(QLatin1String(sSymbol)).GetAddress() & ~1ull; }
};

TEST_F(BreakpointSessionTest, BreakSetHaltsOnASymbolALineAndAnAddressAndTheVectorCatchOnAFault) {
  const QString sProject = m_Dir.filePath(QStringLiteral("Breaks.tdebug"));
  {
    QFile File(sProject);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(QStringLiteral("void OnProjectLoad (void) {\n  File.Open (\"%1\");\n}\n"
                              )
                   .arg(TestSupport::ProgramPath("breaklines", "cm3", "O0", 5))
                   .toUtf8());
  }
  QSignalSpy Opened(CProject::GetInstance(), &CProject::Opened);
  ACTION_Perform(ID_FILE_OPEN, sProject);
  ASSERT_TRUE(Opened.wait(10000));
  CDevice* pDevice = CDevice::GetInstance();
  pDevice->SetConfigParamAsync(DCP_HOST_IF, 1);
  pDevice->SetConfigParamStrAsync(DCP_HOST_NAME, "");
  pDevice->SetConfigParamAsync(DCP_TARGET_IF, VEZOVUZE_TIF_SWD);
  pDevice->SetConfigParamStrAsync(DCP_DEVICE_NAME, "LM3S6965");
  ASSERT_TRUE(PumpUntil([] { return COREHOST_IsLoaded() && ACTION_IsEnabled(ID_DEBUG_START); }));
  ACTION_Perform(ID_DEBUG_START);
  ASSERT_TRUE(PumpUntil([&] { return pDevice->IsSessionStarted() && pDevice->IsHaltedPublished() &&
                                     (pDevice->GetPC() & ~1ull) == Addr("main"); },
                        60000));
  CBreakpointWindow* pWindow = CBreakpointWindow::GetInstance();
  ASSERT_NE(pWindow, nullptr);

  // A symbol: the halt, the hit in the window's record and row; cleared, the program
  // runs on.
  const U64 Loop = Addr("Loop");
  Type("Break.Set Loop");
  ASSERT_TRUE(ContinueTo(Loop)) << Console().toStdString();
  // The window's row of the breakpoint, rebuilt after the halt, carries the hit.
  CBreakpointsDataModel* pModel = pWindow->GetBreakpointsModel();
  const auto RowHits = [&]() -> U64 {
    for (const auto& p : pModel->GetRows()) {
      if (p->Id == Loop) return pModel->GetBreakpoint(pModel->IndexOf(p.get())).HitCount;
    }
    return 0;
  };
  EXPECT_TRUE(PumpUntil([&] { return RowHits() == 1; }, 5000));
  Type("Break.Clear Loop");
  // The record goes when the device's answer to the clear has reached the GUI thread.
  EXPECT_TRUE(PumpUntil([&] { return !BREAK_GetBreakpointByAddr(Loop).IsValid(); }, 5000));

  // A source line.
  const QString sLine = QStringLiteral("breaklines.c:%1").arg(MarkLine("one"));
  QString sError;
  const QList<U64> aLine = BREAK_GetSrcLineAddrs(BREAK_ParseSrcLoc(sLine, &sError));
  ASSERT_EQ(aLine.size(), 1);
  Type("Break.SetOnSrc " + sLine);
  ASSERT_TRUE(ContinueTo(aLine[0]));
  Type("Break.ClearOnSrc " + sLine);

  // An address.
  const U64 Fault = Addr("Fault");
  const QString sFault = QStringLiteral("0x") + QString::number(Fault, 16);
  Type("Break.Set " + sFault);
  ASSERT_TRUE(ContinueTo(Fault));
  Type("Break.Clear " + sFault);

  // The hard-fault catch: the faulting load halts at the handler's first instruction.
  CVectorCatchDataModel* pVc = pWindow->GetVectorCatchModel();
  pVc->Refresh();
  int HardFault = -1;
  for (int r = 0; r < pVc->rowCount(); ++r) {
    if (pVc->data(pVc->index(r, 1)).toString() == "HARDERR") HardFault = r;
  }
  ASSERT_GE(HardFault, 0);
  pVc->setData(pVc->index(HardFault, 0), Qt::Checked, Qt::CheckStateRole);
  ASSERT_TRUE(PumpUntil([&] { return BREAK_ReadVectorCatchMask() == (1u << HardFault); }));
  EXPECT_TRUE(ContinueTo(Addr("HardFault_Handler")));
  Type("Break.SetVectorCatch 0");
}

// The demo halted at main; Set Data Breakpoint... on g_Status.Tick for writes of a value.
class DataBreakpointSessionTest : public SessionTest {
protected:
  void TearDown() override {
    BREAK_ResetLists();
    SessionTest::TearDown();
  }
  static U32 Tick() {
    U8 a[4] = {};
    CDevice::GetInstance()->ReadMemSync(EXPR_Evaluate("g_Status.Tick").GetAddress(), nullptr, 4, 0, MAF_NO_CACHE, a,
                                        nullptr);
    return U32(a[0]) | U32(a[1]) << 8 | U32(a[2]) << 16 | U32(a[3]) << 24;
  }
  // The Extras text of the window's data breakpoint row.
  static QString DataBreakpointExtras() {
    CBreakpointsDataModel* pModel = CBreakpointWindow::GetInstance()->GetBreakpointsModel();
    for (const auto& p : pModel->GetRows()) {
      if (p->Kind == BIK_WP) return pModel->data(pModel->IndexOf(p.get(), 3)).toString();
    }
    return QString();
  }
  struct CHalts : CDeviceEventListener {
    int Count = 0;
    void OnDeviceHaltDone(U64, HALT_REASONS) override { ++Count; }
  } m_Halts;
};

// A value condition asked for with the mask at its default, which ignores every bit,
// compares every bit; a mask the user typed stays. The target halts only at a write of
// a value that matches, and the Extras column shows the value.
TEST_F(DataBreakpointSessionTest, AValueConditionHaltsOnlyOnThatValue) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(false));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  CDevice* pDevice = CDevice::GetInstance();
  const struct {
    const char* sValue;
    const char* sMask;
    const char* sEcho;
    U32 HaltTick;
    const char* sExtras;
  } aCases[] = {
      {"5", "FFFFFFFF", "0x5, 0x0", 5, "Write, 4 Bytes, Value = 0x5"},
      {"13", "F", "0x13, 0xF", 0x10, "Write, 4 Bytes, Value = 0x1X"},
  };
  for (const auto& c : aCases) {
    Type(QStringLiteral("Break.ClearAllOnData"));
    m_pMain->GetConsoleWindow()->Clear();
    GuiTest::OnModal<CWatchpointDialog>([&](CWatchpointDialog* p) {
      p->radioButtonExpression->setChecked(true);
      p->comboBoxExpression->setEditText(QStringLiteral("g_Status.Tick"));
      p->comboBoxAccessType->setCurrentIndex(1);  // Write
      if (p->checkBoxIgnoreValue->isChecked()) p->checkBoxIgnoreValue->click();
      p->editBoxValue->setText(QLatin1String(c.sValue));
      p->comboBoxValueMask->setEditText(QLatin1String(c.sMask));
      p->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    CBreakpointWindow::GetInstance()->findChild<QAction*>(QStringLiteral("actionBPSetDialogWP"))->trigger();
    const QString sCommand =
        QStringLiteral("Break.SetOnSymbol (\"g_Status.Tick\", AT_WRITE_ONLY, AW_WORD, %1);").arg(c.sEcho);
    EXPECT_TRUE(PumpUntil([&] { return ConsoleText().contains(sCommand); })) << ConsoleText().toStdString();
    ASSERT_TRUE(PumpUntil([] { return BREAK_GetWatchpoints().size() == 1; }));
    EXPECT_TRUE(PumpUntil([&] { return DataBreakpointExtras() == QLatin1String(c.sExtras); }))
        << DataBreakpointExtras().toStdString();

    ASSERT_TRUE(PumpUntil([] { return ACTION_IsEnabled(ID_DEBUG_CONTINUE); }, 5000));
    const int Halts = m_Halts.Count;
    m_pMain->Form().actionDebugContinue->trigger();
    ASSERT_TRUE(PumpUntil([&] { return m_Halts.Count > Halts && pDevice->IsHaltedPublished(); }, 20000));
    EXPECT_EQ(Tick(), c.HaltTick) << c.sValue;
  }
}

}  // namespace
