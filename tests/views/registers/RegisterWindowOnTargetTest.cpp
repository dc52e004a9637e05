// The Registers window on a target: the registers marked "Auto" are read in
// the background at the chosen rate while the target runs, only those in
// view, and nothing is read where the probe cannot reach memory while the
// target runs; a frame chosen in the Call Stack window shows the caller's
// registers as gdb shows them in that frame.

#include <ostream>
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QFile>
#include <QSignalSpy>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <memory>

#include "base/FilesAndPaths.h"
#include "base/SysVars.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/LineRuns.h"
#include "debuginfo/SymbolLookup.h"
#include "expr/CallStack.h"
#include "target/CoreLayer.h"
#include "views/symbols/CallStackWindow.h"
#include "RegisterTestSupport.h"
#include "ValuesOnDevice.h"
#include "support/TestSupport.h"
#include "target/DeviceDataManager.h"
#include "target/TargetSession.h"
#include "views/registers/RegisterWindow.h"
#include "views/registers/RegistersDataModel.h"

using namespace DeviceTest;
using namespace RegTest;

namespace {

// A register window that records the memory reads it is answered.
class CRecordingRegWindow : public CRegisterWindow {
public:
  using CRegisterWindow::CRegisterWindow;
  void OnDeviceReadMemDone(U64 Addr, U32 Size, const char* sZone, U8* paData, U8* paStatus) override {
    if (sZone == nullptr) {
      Reads << Addr;
    }
    CRegisterWindow::OnDeviceReadMemDone(Addr, Size, sZone, paData, paStatus);
  }
  QList<U64> Reads;
};

constexpr U64 SYST_CSR = 0xE000E010;
constexpr U64 SYST_RVR = 0xE000E014;
constexpr U64 SYST_CVR = 0xE000E018;
constexpr U64 NVIC_ISER0 = 0xE000E100;

class RegisterWindowOnTarget : public ::testing::TestWithParam<CoreTarget> {
protected:
  void SetUp() override {
    MODELVIEW_SetRunControlQuery(&NoJobQueued);
    if (GetParam().Qemu && !TestSupport::CQemuServer::IsAvailable(GetParam().Core)) {
      GTEST_SKIP() << "QEMU for " << GetParam().Core << " is not installed";
    }
    m_Main = std::make_unique<QMainWindow>();
    m_Main->resize(700, 1400);
    m_Main->setCentralWidget(new QWidget(m_Main.get()));
    auto* pDock = new QDockWidget(m_Main.get());
    pDock->setObjectName(QStringLiteral("Registers 1"));
    w = new CRecordingRegWindow(pDock);
    pDock->setWidget(w);
    m_Main->addDockWidget(Qt::LeftDockWidgetArea, pDock);
    QObject::connect(pDock, &QDockWidget::visibilityChanged, w, &CWindow::VisibilityChanged);
  }
  void TearDown() override {
    if (S.pDevice && S.pDevice->IsConnected() && !S.pDevice->IsHaltedPublished()) {
      S.pDevice->HaltAsync();
      PumpUntil([&] { return S.pDevice->IsHaltedPublished(); });
    }
    m_Main.reset();
    S.Close();
    MODELVIEW_SetRunControlQuery(nullptr);
  }
  // SysTick counting down from 0xFFFFFF on the processor clock, without interrupts.
  void StartSysTick() {
    const U32 Reload = 0xFFFFFF;
    const U32 Enable = 5;
    S.pDevice->WriteMemAsync(SYST_RVR, 4, reinterpret_cast<const U8*>(&Reload), 0, AW_ANY, 0, nullptr);
    S.pDevice->WriteMemAsync(SYST_CSR, 4, reinterpret_cast<const U8*>(&Enable), 0, AW_ANY, 0, nullptr);
    PumpUntil([&] { return S.pDevice->FindQueuedJob(JT_ANY, nullptr) < 0; });
  }
  // The SysTick block expanded with VAL in view and marked Auto; ISER0 marked Auto
  // but out of view (NVIC collapsed).
  QModelIndex ShowSysTick() {
    CRegistersDataModel* m = w->GetRegModel();
    m->SetSvdFiles({TestSupport::DataDir() + QStringLiteral("/registers/CortexM_System.svd")});
    emit w->ContentChanged();
    const QModelIndex Val = m->GetModelIndex(QStringLiteral("Peripherals.System.SysTick.VAL"), Qt::CaseSensitive);
    const QModelIndex Iser = m->GetModelIndex(QStringLiteral("ISER0"), Qt::CaseSensitive);
    EXPECT_TRUE(Val.isValid() && Iser.isValid());
    m->setData(Val.siblingAtColumn(1), Qt::Checked, Qt::CheckStateRole);
    m->setData(Iser.siblingAtColumn(1), Qt::Checked, Qt::CheckStateRole);
    w->GetView()->collapseAll();
    const QModelIndex ViewVal = w->MapFromSource(Val);
    for (QModelIndex p = ViewVal.parent(); p.isValid(); p = p.parent()) w->GetView()->expand(p);
    w->GetView()->scrollTo(ViewVal, QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->GetViewportItems(0).contains(Val.siblingAtColumn(0)));
    return Val;
  }
  void Resume() {
    S.Rec.Clear();
    S.pDevice->ContinueAsync(GO_USER);
    ASSERT_TRUE(PumpUntil([&] { return !S.pDevice->IsHaltedPublished(); }));
  }

  CTargetSession S;
  std::unique_ptr<QMainWindow> m_Main;
  CRecordingRegWindow* w = nullptr;
};

TEST_P(RegisterWindowOnTarget, AutoRegistersAreReadAtTheRateWhileRunning) {
  const CoreTarget& t = GetParam();
  // A program that leaves SysTick alone.
  ASSERT_TRUE(S.Open("basic", t, "O0", 5));
  ASSERT_TRUE(S.ConnectDownloadReset());
  ASSERT_TRUE(S.RunTo(CTargetSession::Sym("main")));
  m_Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_Main.get()));
  StartSysTick();
  const QModelIndex Val = ShowSysTick();
  w->SetRefreshRate(5);
  SYSVAR* pAllow = &SysVarTable[VAR_ALLOW_BMA_EMULATION];
  const U64 OldAllow = SYSVAR_GetValue(pAllow);
  // The emulated probe reaches memory while running (halting around it if it must); on
  // QEMU background access is only an emulation, here not allowed.
  SYSVAR_SetValue(pAllow, t.Qemu ? 0 : 1, false);
  const bool CanRead = S.pDevice->HasBMACapability();
  EXPECT_EQ(CanRead, !t.Qemu);
  // The reads of the halt are answered first.
  ASSERT_TRUE(PumpUntil([] { return CDeviceDataManager::GetInstance()->GetNumPendingRequests() == 0; }));
  w->Reads.clear();
  Resume();

  QList<U64> Values;
  bool IsValid = false;
  const REG_ITEM* pVal = static_cast<const REG_ITEM*>(Val.internalPointer());
  // Sampled until eight answers came (or ten seconds passed: the machine may be busy).
  for (int i = 0; i < 200 && w->Reads.count(SYST_CVR) < 8; ++i) {
    PumpFor(50);
    const U64 v = w->GetRegModel()->ReadItemValue(pVal, &IsValid);
    if (IsValid && (Values.isEmpty() || Values.last() != v)) Values << v;
    if (!CanRead && i >= 30) break;  // nothing comes: 1.5 s is enough to see that
  }
  EXPECT_EQ(S.Rec.Count("HaltDone"), 0);
  EXPECT_FALSE(S.pDevice->IsHaltedPublished());
  SYSVAR_SetValue(pAllow, OldAllow, false);
  if (!CanRead) {
    // No background access (QEMU without BMA emulation): nothing read while running.
    EXPECT_TRUE(w->Reads.isEmpty()) << w->Reads.size();
    return;
  }
  // Five rounds a second, each reading only the visible Auto register.
  EXPECT_EQ(w->GetPeriodicTimer()->interval(), 200);
  EXPECT_GE(w->Reads.count(SYST_CVR), 8);
  EXPECT_EQ(w->Reads.count(NVIC_ISER0), 0);
  EXPECT_EQ(w->Reads.size(), w->Reads.count(SYST_CVR));
  EXPECT_GE(Values.size(), 5);
  // Rate "off": the chain keeps going once a second but reads nothing.
  w->SetRefreshRate(0);
  PumpFor(1500);
  w->Reads.clear();
  PumpFor(1200);
  EXPECT_TRUE(w->Reads.isEmpty());
  EXPECT_EQ(w->GetPeriodicTimer()->interval(), 1000);
}

INSTANTIATE_TEST_SUITE_P(Targets, RegisterWindowOnTarget, ::testing::Values(kArmTarget, kArmQemuTarget),
                         [](const ::testing::TestParamInfo<CoreTarget>& i) {
                           return std::string(i.param.Core) + (i.param.Qemu ? "Qemu" : "Emulated");
                         });

// The target (emulated, or QEMU where gdb's fixture was recorded) halted where the fixture was
// recorded (in Multiply, called through Apply: at its first instruction, or after its prologue,
// where the callee has saved the caller's frame pointer and return address), the unwinder set up
// as at start-up.
struct FRAME_CASE {
  const char* Core;
  bool AfterPrologue;
  bool Qemu;
};
// Readable and the same in every build (ctest names the tests by it).
inline void PrintTo(const FRAME_CASE& c, std::ostream* pOs) {
  *pOs << "{" << (c.Core ? c.Core : "-") << ", " << (c.AfterPrologue ? "after the prologue" : "at the entry")
       << ", " << (c.Qemu ? "QEMU" : "emulated") << "}";
}

class RegisterFrameOnTarget : public ::testing::TestWithParam<FRAME_CASE> {
protected:
  void SetUp() override {
    MODELVIEW_SetRunControlQuery(&NoJobQueued);
    m_Main = std::make_unique<QMainWindow>();
    m_Main->resize(700, 1400);
    m_Main->setCentralWidget(new QWidget(m_Main.get()));
    auto* pDock = new QDockWidget(m_Main.get());
    pDock->setObjectName(QStringLiteral("Registers 1"));
    w = new CRegisterWindow(pDock);
    pDock->setWidget(w);
    m_Main->addDockWidget(Qt::LeftDockWidgetArea, pDock);
    QObject::connect(pDock, &QDockWidget::visibilityChanged, w, &CWindow::VisibilityChanged);
  }
  void TearDown() override {
    m_Main.reset();
    Values.Close();
    MODELVIEW_SetRunControlQuery(nullptr);
  }
  CValuesOnDevice Values;
  std::unique_ptr<QMainWindow> m_Main;
  CRegisterWindow* w = nullptr;
};

TEST_P(RegisterFrameOnTarget, AnOuterFrameShowsTheCallersRegistersAsGdb) {
  const QString sCore = QLatin1String(GetParam().Core);
  const bool OnQemu = GetParam().Qemu;
  if (OnQemu && !TestSupport::CQemuServer::IsAvailable(GetParam().Core)) {
    GTEST_SKIP() << "QEMU for " << GetParam().Core << " is not installed";
  }
  ASSERT_NO_FATAL_FAILURE(Values.Start(QStringLiteral("basic"), sCore, QStringLiteral("O0"), 5, 0, OnQemu));
  U64 Stop = CTargetSession::Sym("Multiply");
  if (GetParam().AfterPrologue) {
    ELFWRAP_LOCK();
    Stop = ELFWRAP_GetFuncBodyAddr(ELFWRAP_GetFuncAtAddr(Stop & ~1ull, false));  // gdb's "break Multiply"
  }
  ASSERT_TRUE(Values.Session.RunTo(Stop));
  PumpFor(50);
  m_Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_Main.get()));
  CRegistersDataModel* m = w->GetRegModel();
  m->SetCoreRegBits(CORE_GetStaticInfo().RegSize * 8);
  m->SetSvdFiles({CpuSvdFile()});
  emit w->ContentChanged();
  w->GetView()->expandAll();

  CCallStackWindow Stack(nullptr);
  Stack.resize(600, 300);
  Stack.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Stack));
  QSignalSpy Unwound(CCallStack::GetInstance(), &CCallStack::UnwindComplete);
  Stack.UnwindStack();
  ASSERT_TRUE(PumpUntil([&] { return Unwound.count() > 0 && CCallStack::GetInstance()->GetNumFrames() >= 2; }));
  // As a double-click on the frame's row does.
  Stack.OnItemActivated(Stack.GetCallStackModel()->index(1, 0));
  PumpFor(100);
  ASSERT_EQ(CCallStack::GetInstance()->GetSelectedIndex(), 1) << CCallStack::GetInstance()->GetNumFrames();
  EXPECT_EQ(w->GetWindowTitle(), QStringLiteral("Registers 1 @ Apply"));

  const QString sProgram =
      QStringLiteral("basic-%1-O0-dwarf5@frame1%2").arg(sCore, QLatin1String(GetParam().AfterPrologue ? "body" : ""));
  const QHash<QString, U64> Gdb = GdbRegisters(sProgram);
  ASSERT_FALSE(Gdb.isEmpty()) << sProgram.toStdString();
  // gdb shows in the caller's frame: pc the return address, the callee-saved registers and the
  // return-address register from their save slots, every other register as the call left it (as
  // in frame 0). On the emulated target, whose reset runs no boot code, RV32's t0 keeps 0 where
  // QEMU's boot code left the flash address: there it must equal frame 0's own value.
  const QString sResetDependent = OnQemu ? QString() : QStringLiteral("t0");
  QStringList Compared;
  for (auto it = Gdb.cbegin(); it != Gdb.cend(); ++it) {
    const QString sName = it.key() == QLatin1String("fp") ? QStringLiteral("s0") : it.key();
    const REG_ITEM* pReg = m->FindRegister(sName, Qt::CaseInsensitive);
    ASSERT_NE(pReg, nullptr) << sName.toStdString();
    U64 Want = it.value();
    if (sName == sResetDependent) {
      ASSERT_TRUE(m->ReadItemValueSync(pReg, &Want)) << sName.toStdString();  // the live value, frame 0's
    }
    bool IsValid = false;
    const U64 v = m->ReadItemValue(pReg, &IsValid);
    EXPECT_TRUE(IsValid) << sName.toStdString();
    EXPECT_EQ(v, Want) << sName.toStdString();
    // The row shows the frame's value.
    EXPECT_EQ(m->data(m->IndexOf(pReg, 2), ITEM_ROLE_VALUE).toULongLong(), Want) << sName.toStdString();
    Compared << sName;
  }
  EXPECT_TRUE(Compared.contains(QStringLiteral("sp"), Qt::CaseInsensitive)) << Compared.join(' ').toStdString();
  EXPECT_TRUE(Compared.contains(QStringLiteral("pc"), Qt::CaseInsensitive)) << Compared.join(' ').toStdString();
  const QStringList Named = sCore == QLatin1String("cm3") ? QStringList{QStringLiteral("lr"), QStringLiteral("xpsr")}
                                                          : QStringList{QStringLiteral("ra"), QStringLiteral("t0")};
  for (const QString& sName : Named) {
    EXPECT_TRUE(Compared.contains(sName)) << Compared.join(' ').toStdString();
  }
  EXPECT_GE(Compared.size(), 17) << Compared.join(' ').toStdString();

  // Frame 0 again: the live registers and the plain title.
  Stack.OnItemActivated(Stack.GetCallStackModel()->index(0, 0));
  PumpFor(100);
  EXPECT_EQ(w->GetWindowTitle(), QStringLiteral("Registers 1 (CPU)"));
  bool IsValid = false;
  const U64 Pc = m->ReadItemValue(m->FindRegister(QStringLiteral("pc"), Qt::CaseInsensitive), &IsValid);
  if (IsValid) {
    EXPECT_EQ(Pc, Stop & ~1ull);
  }
}

INSTANTIATE_TEST_SUITE_P(Cores, RegisterFrameOnTarget,
                         ::testing::Values(FRAME_CASE{"cm3", false, false}, FRAME_CASE{"cm3", true, false},
                                           FRAME_CASE{"rv32", false, false}, FRAME_CASE{"rv32", true, false},
                                           FRAME_CASE{"cm3", false, true}, FRAME_CASE{"cm3", true, true},
                                           FRAME_CASE{"rv32", false, true}, FRAME_CASE{"rv32", true, true}),
                         [](const ::testing::TestParamInfo<FRAME_CASE>& i) {
                           return std::string(i.param.Core) + (i.param.AfterPrologue ? "Body" : "Entry") +
                                  (i.param.Qemu ? "Qemu" : "");
                         });

}  // namespace
