// The Registers windows in the main window: the project's register
// description files follow the chosen device, register window 0 answers the
// evaluator's register names, and (with TAVRO_SCREENSHOT_DIR) a picture of
// the window on the demo, halted at main.

#include <gtest/gtest.h>

#include <QTest>
#include <QTreeView>

#include "SessionFixture.h"
#include "base/FilesAndPaths.h"
#include "expr/ExprEval.h"
#include "gui/DockWindow.h"
#include "project/Project.h"
#include "views/registers/RegisterWindow.h"
#include "views/registers/RegistersDataModel.h"

using namespace MainWindowTesting;

namespace {

class RegistersWindowTest : public SessionTest {
protected:
  CRegisterWindow* Registers() { return qobject_cast<CRegisterWindow*>(m_pMain->GetRegisterWindow(0)); }
  QStringList ProjectSvdNames() {
    QStringList Names;
    for (const QString& s : CProject::GetInstance()->GetSvdFiles()) Names << FILE_GetFileName(s);
    return Names;
  }
  bool SelectDevice(const char* sDevice) {
    CDevice* pDevice = CDevice::GetInstance();
    pDevice->SetConfigParamAsync(DCP_HOST_IF, 1);
    pDevice->SetConfigParamStrAsync(DCP_HOST_NAME, "");
    pDevice->SetConfigParamAsync(DCP_TARGET_IF, VEZOVUZE_TIF_SWD);
    pDevice->SetConfigParamStrAsync(DCP_DEVICE_NAME, sDevice);
    return PumpUntil([] { return COREHOST_IsLoaded() && ACTION_IsEnabled(ID_DEBUG_START); });
  }
};

TEST_F(RegistersWindowTest, DescriptionFilesFollowTheDeviceAndWindowZeroAnswersNames) {
  ASSERT_NE(Registers(), nullptr);
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectDevice("Cortex-M4"));
  ASSERT_TRUE(PumpUntil([&] { return !CProject::GetInstance()->GetSvdFiles().isEmpty(); }));
  EXPECT_EQ(ProjectSvdNames(), QStringList{"CortexM_FPU.svd"});
  EXPECT_TRUE(Registers()->HasCpuSvdFile());
  EXPECT_NE(Registers()->GetRegModel()->FindRegister(QStringLiteral("S0"), Qt::CaseInsensitive), nullptr);

  // Another core: the CPU file is replaced, a peripheral file stays.
  CProject::GetInstance()->AddSvdFile(TestSupport::DataDir() + QStringLiteral("/registers/CortexM_System.svd"));
  ASSERT_TRUE(SelectDevice("LM3S6965"));
  ASSERT_TRUE(PumpUntil([&] { return ProjectSvdNames().contains(QStringLiteral("CortexM.svd")); }));
  EXPECT_EQ(ProjectSvdNames(), (QStringList{"CortexM_System.svd", "CortexM.svd"}));

  // The evaluator knows registers by name through window 0.
  ELF_SYM_LOC Loc{};
  U32 Size = 0;
  ASSERT_TRUE(EXPR_ResolveDataLoc(QStringLiteral("SP"), &Loc, &Size));
  ASSERT_EQ(Loc.NumPieces, 1u);
  EXPECT_EQ(Loc.Pieces[0].Kind, static_cast<U32>(LK_REGISTER));
  EXPECT_EQ(Loc.Pieces[0].Reg, Registers()->GetTriloRegIdx(QStringLiteral("SP")));
  ASSERT_TRUE(EXPR_ResolveDataLoc(QStringLiteral("ISER0"), &Loc, &Size));
  ASSERT_EQ(Loc.NumPieces, 1u);
  EXPECT_EQ(Loc.Pieces[0].Kind, static_cast<U32>(LK_ADDRESS));
  EXPECT_EQ(Loc.Pieces[0].Address, 0xE000E100u);
  EXPECT_EQ(Size, 4u);
  EXPECT_EQ(Registers()->GetTriloRegIdx(QStringLiteral("ISER0")), 0xFFFFFFFFu);
  EXPECT_TRUE(Registers()->IsMatched(QStringLiteral("Registers")));
}

// The demo project as a user opens it: its register files load, and after the start the
// window shows the CPU's core group and the SysTick peripheral.
TEST_F(RegistersWindowTest, TheDemoShowsCpuAndPeripheralRegisters) {
  ASSERT_TRUE(OpenProject(TestSupport::BinaryDir() + QStringLiteral("/examples/demo/Demo.tdebug")));
  CRegisterWindow* w = Registers();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(PumpUntil([] { return COREHOST_IsLoaded() && ACTION_IsEnabled(ID_DEBUG_START); }));
  // The CPU file lies in the installation's plug-in folder, which a test program does not
  // have beside it: it is added from the loaded plug-in's folder.
  EXPECT_TRUE(ProjectSvdNames().contains(QStringLiteral("CortexM_System.svd")));
  if (!w->HasCpuSvdFile()) {
    CProject::GetInstance()->AddSvdFile(FILE_GetDirectory(QString::fromUtf8(COREHOST_GetPluginPath())) +
                                        QStringLiteral("/CortexM.svd"));
  }
  m_pMain->ShowDebugWindow(w, false);
  ACTION_Perform(ID_DEBUG_START);
  CDevice* pDevice = CDevice::GetInstance();
  ASSERT_TRUE(PumpUntil([&] { return pDevice->IsSessionStarted() && pDevice->IsHaltedPublished(); }, 60000));
  EXPECT_EQ(w->GetWindowTitle(), QStringLiteral("Registers 1 (CPU, Peripherals)"));
  QTreeView* pView = w->GetView();
  pView->collapseAll();
  for (int r = 0; r < pView->model()->rowCount(); ++r) pView->expand(pView->model()->index(r, 0));
  for (const char* sName : {"SysTick", "CTRL"}) {
    const QModelIndex i = w->MapFromSource(w->GetRegModel()->GetModelIndex(QLatin1String(sName), Qt::CaseInsensitive));
    ASSERT_TRUE(i.isValid()) << sName;
    for (QModelIndex p = i; p.isValid(); p = p.parent()) pView->expand(p);
  }
  w->ExpandFirstGroup();
  // The core registers are read for the halt: the PC row shows where the target stands.
  const REG_ITEM* pPC = w->GetRegModel()->FindRegister(QStringLiteral("PC"), Qt::CaseInsensitive);
  ASSERT_NE(pPC, nullptr);
  bool IsValid = false;
  ASSERT_TRUE(PumpUntil([&] {
    return w->GetRegModel()->ReadItemValue(pPC, &IsValid) == pDevice->GetPC() && IsValid;
  }));
  const QString sDir = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
  if (!sDir.isEmpty()) {
    w->GetDock()->setFloating(true);
    w->GetDock()->resize(600, 820);
    QTest::qWait(500);
    w->GetDock()->grab().save(sDir + QStringLiteral("/registers-window.png"));
  }
}

}  // namespace
