// The Registers windows in the main window: the project's register
// description files follow the chosen device, register window 0 answers the
// evaluator's register names, the running demo's Auto registers are refreshed
// at the chosen rate, and (with TAVRO_SCREENSHOT_DIR) a picture of the window
// on the demo, halted at main.

#include <gtest/gtest.h>

#include <iostream>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "RegisterRows.h"
#include "SessionFixture.h"
#include "base/FilesAndPaths.h"
#include "expr/ExprEval.h"
#include "gui/Dialog.h"
#include "gui/DockWindow.h"
#include "project/Project.h"
#include "target/DeviceDataManager.h"
#include "target/DeviceEventListener.h"
#include "target/DeviceEvents.h"
#include "views/registers/RegisterWindow.h"
#include "views/registers/RegistersDataModel.h"

using namespace MainWindowTesting;

namespace {

// Hears the device as the program's windows do, and sees every finished memory read on its
// way to the data manager, with the flags it was posted with.
class CReadRecorder : public CDeviceEventListener {
public:
  struct READ {
    U64 Addr;
    U32 NumBytes;
    U32 Flags;
  };
  CReadRecorder() { DEVEVT_SetDataManager(this); }
  ~CReadRecorder() override { DEVEVT_SetDataManager(CDeviceDataManager::GetInstance()); }
  void OnJobEvent(DEVICE_JOB* pJob) override {
    if (pJob->Type == JT_READ_REGS || pJob->Type == JT_READ_MEM) {
      if (pJob->Type == JT_READ_MEM) {
        Reads.append({pJob->aParam[0], static_cast<U32>(pJob->aParam[1]), static_cast<U32>(pJob->aParam[4])});
      }
      CDeviceDataManager::GetInstance()->OnJobEvent(pJob);
      return;
    }
    CDeviceEventListener::OnJobEvent(pJob);
  }
  void OnDeviceHaltDone(U64, HALT_REASONS) override { ++NumHalts; }
  QList<READ> Reads;
  int NumHalts = 0;
};

class RegistersWindowTest : public SessionTest {
protected:
  CRegisterWindow* Registers() { return qobject_cast<CRegisterWindow*>(m_pMain->GetRegisterWindow(0)); }
  // The demo as a user opens and starts it, its Registers window shown; true once halted at main.
  bool StartDemo() {
    if (!OpenProject(TestSupport::BinaryDir() + QStringLiteral("/examples/demo/Demo.tdebug"))) return false;
    if (!PumpUntil([] { return COREHOST_IsLoaded() && ACTION_IsEnabled(ID_DEBUG_START); })) return false;
    // The CPU file lies in the installation's plug-in folder, which a test program does not
    // have beside it: it is added from the loaded plug-in's folder.
    if (!Registers()->HasCpuSvdFile()) {
      CProject::GetInstance()->AddSvdFile(FILE_GetDirectory(QString::fromUtf8(COREHOST_GetPluginPath())) +
                                          QStringLiteral("/CortexM.svd"));
    }
    m_pMain->ShowDebugWindow(Registers(), false);
    ACTION_Perform(ID_DEBUG_START);
    CDevice* pDevice = CDevice::GetInstance();
    return PumpUntil([&] { return pDevice->IsSessionStarted() && pDevice->IsHaltedPublished(); }, 60000);
  }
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

// A project that names a peripheral and the CPU description file and no device, opened while
// the Registers window is shown: the window has nothing to show until the device is chosen
// from the console, and then shows the core and the peripheral registers; the project keeps
// both files, which the device does not change.
TEST_F(RegistersWindowTest, AWindowShownBeforeTheDeviceIsChosenFillsWhenItIs) {
  CRegisterWindow* w = Registers();
  ASSERT_NE(w, nullptr);
  ASSERT_LT(CDevice::GetInstance()->GetConfig().DeviceIndex, 0);
  m_pMain->ShowDebugWindow(w, false);
  const QString sCpu = TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins/Core/CortexM.svd");
  ASSERT_TRUE(QFile::exists(sCpu));
  const QString sPath = m_Dir.filePath(QStringLiteral("NoDevice.tdebug"));
  QFile File(sPath);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
  const QString sSystem = TestSupport::DataDir() + QStringLiteral("/registers/CortexM_System.svd");
  File.write(QStringLiteral("void OnProjectLoad (void) {\n  File.Open (\"%1\");\n  Project.AddSvdFile (\"%2\");\n"
                            "  Project.AddSvdFile (\"%3\");\n}\n")
                 .arg(DemoProgram(), sSystem, sCpu)
                 .toUtf8());
  File.close();
  ASSERT_TRUE(OpenProject(sPath));
  ASSERT_TRUE(w->IsVisible());
  EXPECT_EQ(w->GetView()->model()->rowCount(), 0);
  const QStringList Files{"CortexM_System.svd", "CortexM.svd"};
  EXPECT_EQ(ProjectSvdNames(), Files);

  Type(QStringLiteral("Project.SetDevice (\"LM3S6965\");"));
  ASSERT_TRUE(PumpUntil([] { return COREHOST_IsLoaded(); }));
  EXPECT_TRUE(PumpUntil([&] { return w->GetRegModel()->FindRegister(QStringLiteral("PC"), Qt::CaseInsensitive) != nullptr; }))
      << ConsoleText().toStdString();
  EXPECT_NE(w->GetRegModel()->FindRegister(QStringLiteral("ISER0"), Qt::CaseInsensitive), nullptr);
  EXPECT_GT(w->GetView()->model()->rowCount(), 0);
  EXPECT_EQ(ProjectSvdNames(), Files);
}

// The demo project as a user opens it: its register files load, and after the start the
// window shows the CPU's core group and the SysTick peripheral.
TEST_F(RegistersWindowTest, TheDemoShowsCpuAndPeripheralRegisters) {
  CRegisterWindow* w = Registers();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(StartDemo());
  EXPECT_TRUE(ProjectSvdNames().contains(QStringLiteral("CortexM_System.svd")));
  CDevice* pDevice = CDevice::GetInstance();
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

// A right click on a register row and one on the empty space below the rows both offer the
// window's formats ("Display All As") and no format of a row ("Display As"). Collapse All is
// offered while the group the window opened by itself is expanded, and no longer once the
// user collapsed everything.
TEST_F(RegistersWindowTest, ItsMenusOfferOnlyDisplayAllAs) {
  CRegisterWindow* w = Registers();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(StartDemo());
  QTreeView* pView = w->GetView();
  const QModelIndex PC =
      w->MapFromSource(w->GetRegModel()->GetModelIndex(QStringLiteral("PC"), Qt::CaseInsensitive));
  ASSERT_TRUE(PC.isValid());
  pView->scrollTo(PC);
  QStringList aTexts = RightClickMenuTexts(pView, pView->visualRect(PC).center());
  EXPECT_EQ(pView->currentIndex().siblingAtColumn(0), PC.siblingAtColumn(0));
  EXPECT_TRUE(aTexts.contains(QStringLiteral("&Refresh Item"))) << aTexts.join('|').toStdString();
  EXPECT_EQ(aTexts.count(QStringLiteral("Display &All As")), 1) << aTexts.join('|').toStdString();
  EXPECT_EQ(aTexts.count(QStringLiteral("Displa&y As")), 0) << aTexts.join('|').toStdString();
  EXPECT_TRUE(aTexts.contains(QStringLiteral("C&ollapse All"))) << aTexts.join('|').toStdString();

  QAction* pCollapseAll = nullptr;
  for (QAction* p : w->actions()) {
    if (p->objectName() == QLatin1String("actionCollapseAll")) pCollapseAll = p;
  }
  ASSERT_NE(pCollapseAll, nullptr);
  pCollapseAll->trigger();
  ASSERT_EQ(pView->visualRect(PC).height(), 0);
  const int Rows = pView->model()->rowCount();
  const QPoint Below(20, pView->visualRect(pView->model()->index(Rows - 1, 0)).bottom() + 10);
  ASSERT_LT(Below.y(), pView->viewport()->height());
  aTexts = RightClickMenuTexts(pView, Below);
  EXPECT_FALSE(pView->currentIndex().isValid());
  EXPECT_FALSE(aTexts.contains(QStringLiteral("&Refresh Item"))) << aTexts.join('|').toStdString();
  EXPECT_FALSE(aTexts.contains(QStringLiteral("C&ollapse All"))) << aTexts.join('|').toStdString();
  EXPECT_TRUE(aTexts.contains(QStringLiteral("E&xpand All"))) << aTexts.join('|').toStdString();
  EXPECT_EQ(aTexts.count(QStringLiteral("Display &All As")), 1) << aTexts.join('|').toStdString();
  EXPECT_EQ(aTexts.count(QStringLiteral("Displa&y As")), 0) << aTexts.join('|').toStdString();
}

// The running demo as a user watches it: SysTick, which the demo leaves off, started from
// the console, " 5 Hz" picked in the window's combo and the SysTick current value marked
// Auto. While the demo runs the value changes about five times a second without a halt, and
// only the Auto registers in view are read, in the background (flags 0x12, or 0x1A where the
// probe halts around the access).
TEST_F(RegistersWindowTest, TheRunningDemoRefreshesTheVisibleAutoRegisters) {
  constexpr U64 SYST_CVR = 0xE000E018;
  CRegisterWindow* w = Registers();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(StartDemo());
  CDevice* pDevice = CDevice::GetInstance();
  ASSERT_TRUE(pDevice->HasBMACapability());
  TypeInConsole(QStringLiteral("Target.WriteU32 0xE000E014 0xFFFFFF"));
  TypeInConsole(QStringLiteral("Target.WriteU32 0xE000E010 5"));
  CComboBox* pCombo = w->GetRefreshCombo();
  ASSERT_NE(pCombo, nullptr);
  const int Entry = pCombo->findText(QStringLiteral(" 5 Hz"));
  ASSERT_GE(Entry, 0);
  pCombo->setCurrentIndex(Entry);
  emit pCombo->activated(Entry);
  EXPECT_EQ(w->GetUserSettingValueStr(w->GetUserSetting(QStringLiteral("RefreshRate"))), QStringLiteral("5"));

  // VAL in view and marked Auto as its check box does; ISER0 marked Auto too, its group collapsed.
  CRegistersDataModel* m = w->GetRegModel();
  QTreeView* pView = w->GetView();
  const QModelIndex Val = m->GetModelIndex(QStringLiteral("Peripherals.System.SysTick.VAL"), Qt::CaseSensitive);
  const QModelIndex Iser = m->GetModelIndex(QStringLiteral("ISER0"), Qt::CaseSensitive);
  ASSERT_TRUE(Val.isValid() && Iser.isValid());
  pView->collapseAll();
  for (const QModelIndex& i : {Val, Iser}) {
    EXPECT_TRUE(pView->model()->setData(w->MapFromSource(i.siblingAtColumn(1)), Qt::Checked, Qt::CheckStateRole));
  }
  const QModelIndex ViewVal = w->MapFromSource(Val);
  for (QModelIndex p = ViewVal.parent(); p.isValid(); p = p.parent()) pView->expand(p);
  pView->scrollTo(ViewVal, QAbstractItemView::PositionAtTop);
  PumpUntil([] { return false; }, 100);
  ASSERT_TRUE(w->GetViewportItems(0).contains(Val.siblingAtColumn(0)));
  ASSERT_FALSE(w->GetViewportItems(0).contains(Iser.siblingAtColumn(0)));

  // The reads that the set-up posted (values of the rows shown while halted) are answered
  // before the recorder starts: it sees only the reads of the running target.
  Settle();
  CReadRecorder Recorder;
  ACTION_Perform(ID_DEBUG_CONTINUE);
  ASSERT_TRUE(PumpUntil([&] { return !pDevice->IsHaltedPublished(); }));
  // Three seconds of running, the shown value sampled as a user's eye would.
  const REG_ITEM* pVal = static_cast<const REG_ITEM*>(Val.internalPointer());
  QList<U64> Shown;
  QElapsedTimer Clock;
  Clock.start();
  while (Clock.elapsed() < 3000) {
    PumpUntil([] { return false; }, 20);
    bool IsValid = false;
    const U64 v = m->ReadItemValue(pVal, &IsValid);
    if (IsValid && (Shown.isEmpty() || Shown.last() != v)) Shown << v;
  }
  const double Seconds = Clock.elapsed() / 1000.0;
  EXPECT_EQ(Recorder.NumHalts, 0);
  EXPECT_FALSE(pDevice->IsHaltedPublished());
  EXPECT_EQ(w->GetPeriodicTimer()->interval(), 200);
  // Every read is VAL's, in the background; the value a user sees moves with them.
  const U32 Flags = pDevice->GetCapability(DEVICE_CAP_BMA) == 1 ? 0x12 : 0x1A;
  int NumVal = 0;
  for (const CReadRecorder::READ& r : Recorder.Reads) {
    EXPECT_EQ(r.Addr, SYST_CVR) << std::hex << r.Addr;
    EXPECT_EQ(r.NumBytes, 4u);
    EXPECT_TRUE(r.Flags == 0x12 || r.Flags == 0x1A) << std::hex << r.Flags;
    EXPECT_EQ(r.Flags, Flags);
    NumVal += r.Addr == SYST_CVR ? 1 : 0;
  }
  // About five rounds a second: never more, and on a busy machine still several.
  EXPECT_LE(NumVal, static_cast<int>(Seconds * 5) + 2) << Seconds;
  EXPECT_GE(NumVal, 5) << Seconds;
  EXPECT_GE(Shown.size(), 5) << Shown.size();
  std::cout << "[ RATE     ] " << NumVal << " reads of VAL and " << Shown.size() << " values shown in " << Seconds
            << " s\n";
}

}  // namespace


// Register description files added by the console command: an index range that ends at the
// largest 64-bit number names its elements, and a file that starts with a NUL byte is
// reported rather than taken for an empty one.
TEST_F(RegistersWindowTest, AddedFilesWithHugeIndexesOrANulByteAreReadOrReported) {
  ASSERT_NE(Registers(), nullptr);
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(false));
  m_pMain->ShowDebugWindow(Registers(), false);
  QTemporaryDir Dir;
  const QString sHuge = TestSupport::DataDir() + QStringLiteral("/registers/dimindex-int64-overflow.svd");
  TypeInConsole(QStringLiteral("Project.AddSvdFile \"%1\"").arg(sHuge));
  ASSERT_TRUE(PumpUntil([&] { return ProjectSvdNames().contains(QStringLiteral("dimindex-int64-overflow.svd")); }));
  CRegistersDataModel* pModel = Registers()->GetRegModel();
  PumpUntil([&] { return pModel->FindRegister(QStringLiteral("R9223372036854775807"), Qt::CaseSensitive) != nullptr; });
  EXPECT_NE(pModel->FindRegister(QStringLiteral("R9223372036854775806"), Qt::CaseSensitive), nullptr)
      << ProjectSvdNames().join(',').toStdString() << "\n" << ConsoleText().toStdString();
  EXPECT_NE(pModel->FindRegister(QStringLiteral("R9223372036854775807"), Qt::CaseSensitive), nullptr);
  EXPECT_EQ(pModel->FindRegister(QStringLiteral("R-9223372036854775808"), Qt::CaseSensitive), nullptr);

  QFile Good(sHuge);
  ASSERT_TRUE(Good.open(QIODevice::ReadOnly));
  const QString sNul = Dir.filePath(QStringLiteral("nul.svd"));
  QFile Bad(sNul);
  ASSERT_TRUE(Bad.open(QIODevice::WriteOnly));
  Bad.write(QByteArray(1, '\0') + Good.readAll());
  Bad.close();
  m_pMain->GetConsoleWindow()->Clear();
  Type(QStringLiteral("Project.AddSvdFile \"%1\"").arg(sNul));
  EXPECT_TRUE(PumpUntil([&] { return ConsoleText().contains(QStringLiteral("unexpected NUL character")); }, 3000))
      << ConsoleText().toStdString();
  EXPECT_TRUE(ConsoleText().contains(sNul)) << ConsoleText().toStdString();
}

namespace {

// What each of gdb's "x/<Count><Width>x <Address>" commands shows on QEMU at the first
// instruction of the demo's main: the values of each, in order.
QList<QList<U64>> GdbExamine(const QStringList& aCommands) {
  QStringList aGdb;
  for (const QString& s : aCommands) aGdb << "printf \"<x>\\n\"" << s;
  const QString sOut = GdbAt(DemoProgram(), QStringLiteral("*main"), aGdb);
  QList<QList<U64>> aaValues;
  const QStringList aParts = sOut.split(QStringLiteral("<x>\n"));
  for (qsizetype i = 1; i < aParts.size(); ++i) {
    QList<U64> aValues;
    for (const QString& sLine : aParts[i].split(QLatin1Char('\n'))) {
      if (!sLine.startsWith(QStringLiteral("0x")) || !sLine.contains(QLatin1Char(':'))) continue;
      for (const QString& v : sLine.section(QLatin1Char(':'), 1).split(QLatin1Char('\t'), Qt::SkipEmptyParts)) {
        aValues << v.trimmed().toULongLong(nullptr, 16);
      }
    }
    aaValues << aValues;
  }
  EXPECT_EQ(aaValues.size(), aCommands.size()) << sOut.toStdString();
  return aaValues;
}

}  // namespace

// On QEMU, a project whose register file line names registers that derive from others
// over the demo's vector table: a word, a byte array at 0 to 3 and a halfword at 2, each
// sized by its base. Each row shows what gdb's x reads at the row's address and width
// (read as a word, the byte at 3 and the halfword at 2 would show other values).
TEST_F(RegistersWindowTest, DerivedRegistersShowWhatGdbReadsAtTheirOwnWidth) {
  if (!TestSupport::CQemuServer::IsAvailable("cm3")) GTEST_SKIP() << "no QEMU for cm3";
  CRegisterWindow* w = Registers();
  ASSERT_NE(w, nullptr);
  const QString sSvd = m_Dir.filePath(QStringLiteral("vectors.svd"));
  {
    QFile File(sSvd);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(R"(<?xml version="1.0"?><device><name>LM3S6965</name><size>32</size><peripherals>
<peripheral><name>VECTORS</name><baseAddress>0</baseAddress><access>read-only</access><registers>
  <register><name>RESET</name><addressOffset>4</addressOffset><fields>
    <field><name>THUMB</name><bitOffset>0</bitOffset><bitWidth>1</bitWidth></field>
    <field><name>ADDRESS</name><bitOffset>1</bitOffset><bitWidth>31</bitWidth></field></fields></register>
  <register derivedFrom="RESET"><name>INITIAL_SP</name><addressOffset>0</addressOffset></register>
  <register><dim>4</dim><dimIncrement>1</dimIncrement><name>RESET_BYTE%s</name><addressOffset>4</addressOffset>
    <size>8</size></register>
  <register derivedFrom="RESET_BYTE%s"><name>SP_BYTE%s</name><addressOffset>0</addressOffset></register>
  <register><name>NMI_LOW</name><addressOffset>8</addressOffset><size>16</size></register>
  <register derivedFrom="NMI_LOW"><name>SP_HIGH</name><addressOffset>2</addressOffset></register>
</registers></peripheral></peripherals></device>)");
  }
  // The project's own line names the file.
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram(), true, QStringLiteral("  Project.AddSvdFile (\"%1\");\n").arg(sSvd))));
  EXPECT_TRUE(ProjectSvdNames().contains(QStringLiteral("vectors.svd")));
  ASSERT_TRUE(SelectTarget(true));
  m_pMain->ShowDebugWindow(w, false);
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  const CFloatedDock Floated(w->GetDock());
  ASSERT_TRUE(ScrollRegistersTo(w, QStringLiteral("RESET"), 12));
  ASSERT_TRUE(PumpUntil([&] { return bool(AllRegisterRowsCurrent(RegisterRowsInView(w))); }, 10000))
      << AllRegisterRowsCurrent(RegisterRowsInView(w)).message();
  QMap<QString, U64> Shown;
  for (const SHOWN_REG& r : RegisterRowsInView(w)) Shown.insert(r.sName, r.Value());
  // Each row with the gdb command of its address and width.
  const struct {
    const char* sRow;
    U64 Address;
    U64 Size;
    const char* sGdb;
  } aRows[] = {{"INITIAL_SP", 0, 32, "x/wx 0"}, {"SP_BYTE2", 2, 8, "x/bx 2"}, {"SP_BYTE3", 3, 8, "x/bx 3"},
               {"SP_HIGH", 2, 16, "x/hx 2"},    {"RESET", 4, 32, "x/wx 4"}, {"RESET_BYTE0", 4, 8, "x/bx 4"}};
  QStringList aCommands;
  for (const auto& r : aRows) aCommands << QLatin1String(r.sGdb);
  const QList<QList<U64>> aaGdb = GdbExamine(aCommands);
  ASSERT_EQ(aaGdb.size(), aCommands.size());
  for (size_t i = 0; i < std::size(aRows); ++i) {
    const auto& r = aRows[i];
    const REG_ITEM* pReg = w->GetRegModel()->FindRegister(QLatin1String(r.sRow), Qt::CaseSensitive);
    ASSERT_NE(pReg, nullptr) << r.sRow;
    bool IsValid = false;
    EXPECT_EQ(w->GetRegModel()->GetItemAddress(pReg, &IsValid), r.Address) << r.sRow;
    EXPECT_EQ(pReg->Size, r.Size) << r.sRow;
    ASSERT_EQ(aaGdb[static_cast<qsizetype>(i)].size(), 1) << r.sGdb;
    EXPECT_EQ(Shown.value(QLatin1String(r.sRow), ~0ull), aaGdb[static_cast<qsizetype>(i)][0]) << r.sRow;
  }
  EXPECT_EQ(w->GetRegModel()->FindRegister(QStringLiteral("INITIAL_SP"), Qt::CaseSensitive)->Children.size(), 2u);
}

// A field is written within its register, so the register's write constraint holds for a
// field edit: typed into the window's value cell, a value the register refuses is not
// written and the warning names the register; one it allows is written.
TEST_F(RegistersWindowTest, AFieldEditMeetsTheWriteConstraintOfItsRegister) {
  CRegisterWindow* w = Registers();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(false));
  m_pMain->ShowDebugWindow(w, false);
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  // TCWAR may only be written as read (its field allows any value of its own); TCLIM
  // only 1 to 10.
  const QString sSvd = m_Dir.filePath(QStringLiteral("constraints.svd"));
  {
    QFile File(sSvd);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(R"(<?xml version="1.0"?><device><name>T</name><size>32</size><peripherals>
<peripheral><name>TCREGS</name><baseAddress>0x20000100</baseAddress><access>read-write</access><registers>
  <register><name>TCWAR</name><size>8</size><addressOffset>0</addressOffset>
    <writeConstraint><writeAsRead>1</writeAsRead></writeConstraint><fields>
    <field><name>TCMODE</name><bitRange>[3:0]</bitRange>
      <writeConstraint><range><minimum>0</minimum><maximum>15</maximum></range></writeConstraint></field>
  </fields></register>
  <register><name>TCLIM</name><size>16</size><addressOffset>2</addressOffset>
    <writeConstraint><range><minimum>1</minimum><maximum>10</maximum></range></writeConstraint><fields>
    <field><name>TCLOW</name><bitRange>[3:0]</bitRange></field>
  </fields></register>
</registers></peripheral></peripherals></device>)");
  }
  TypeInConsole(QStringLiteral("Target.WriteU32 0x20000100 0"));
  TypeInConsole(QStringLiteral("Project.AddSvdFile \"%1\"").arg(sSvd));
  CRegistersDataModel* m = w->GetRegModel();
  ASSERT_TRUE(PumpUntil([&] { return m->FindRegister(QStringLiteral("TCLIM"), Qt::CaseSensitive) != nullptr; }));
  QTreeView* pView = w->GetView();
  // The value cell of the register's one field.
  const auto EditField = [&](const char* sReg, const char* sText) {
    const QModelIndex Cell = w->MapFromSource(m->index(0, 2, m->GetModelIndex(QLatin1String(sReg), Qt::CaseSensitive)));
    EXPECT_TRUE(Cell.isValid()) << sReg;
    for (QModelIndex p = Cell.parent(); p.isValid(); p = p.parent()) pView->expand(p);
    pView->scrollTo(Cell);
    pView->setCurrentIndex(Cell);
    pView->edit(Cell);
    auto* pEditor = pView->viewport()->findChild<QLineEdit*>();
    EXPECT_NE(pEditor, nullptr) << sReg;
    if (pEditor == nullptr) return;
    pEditor->selectAll();
    QTest::keyClicks(pEditor, QLatin1String(sText));
    QTest::keyClick(pEditor, Qt::Key_Return);
    Settle();
  };
  const auto Word = [] {
    U32 Value = 0;
    U8 aStatus[4] = {};
    CDeviceDataManager::GetInstance()->ReadMem(0x20000100, nullptr, 4, 0, 0, MAF_NO_CACHE,
                                               reinterpret_cast<U8*>(&Value), aStatus);
    return Value;
  };
  const QString sRefused = QStringLiteral("Cannot write register \"%1\": value %2 does not fulfill write constraint.");
  m_pMain->GetConsoleWindow()->Clear();
  EditField("TCWAR", "0101");
  EditField("TCLIM", "1011");
  const QString sLines = ConsoleLines().join('\n');
  EXPECT_TRUE(sLines.contains(sRefused.arg(QStringLiteral("TCWAR"), QStringLiteral("5")))) << sLines.toStdString();
  EXPECT_TRUE(sLines.contains(sRefused.arg(QStringLiteral("TCLIM"), QStringLiteral("B")))) << sLines.toStdString();
  EXPECT_EQ(Word(), 0u);
  EditField("TCLIM", "0101");
  EXPECT_EQ(Word(), 0x50000u);
}

namespace {

// gdb's "info registers" on QEMU at the PC where the demo's start halts and after each of
// NumSteps "next"s, by the names the Registers window gives them (R0 .. R12, SP, LR, PC, XPSR).
QList<QMap<QString, U64>> GdbRegistersAtStops(U64 Start, int NumSteps) {
  QStringList aCommands{"printf \"<stop>\\n\"", "info registers"};
  for (int i = 0; i < NumSteps; ++i) aCommands << "next" << "printf \"<stop>\\n\"" << "info registers";
  const QString sOut = GdbAt(DemoProgram(), QStringLiteral("*0x%1").arg(Start, 0, 16), aCommands);
  QList<QMap<QString, U64>> aStops;
  static const QRegularExpression s_Reg(QStringLiteral("^(\\w+)\\s+0x([0-9a-f]+)"), QRegularExpression::MultilineOption);
  const QStringList aParts = sOut.split(QStringLiteral("<stop>\n"));
  for (qsizetype i = 1; i < aParts.size(); ++i) {
    QMap<QString, U64> Regs;
    for (auto it = s_Reg.globalMatch(aParts.at(i)); it.hasNext();) {
      const auto m = it.next();
      Regs.insert(m.captured(1).toUpper(), m.captured(2).toULongLong(nullptr, 16));
    }
    aStops << Regs;
  }
  EXPECT_EQ(aStops.size(), NumSteps + 1) << sOut.toStdString();
  return aStops;
}

// On the emulated target and on QEMU.
class RegistersScrolledTest : public RegistersWindowTest, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    if (GetParam() && !TestSupport::CQemuServer::IsAvailable("cm3")) GTEST_SKIP() << "no QEMU for cm3";
    RegistersWindowTest::SetUp();
  }
  bool IsQemu() const { return GetParam(); }
};

// A small Registers window scrolled down to R3 .. PC, its CPU and Core rows out of view, and
// F10 pressed three times: after each step every row in view is read again and, at the
// last stop, shows the value that the device reports (on QEMU, that gdb reads after as many
// "next"s), marked as changed exactly when one of the steps changed it.
TEST_P(RegistersScrolledTest, RowsScrolledIntoViewShowEachStopWithTheirChangeMarks) {
  CRegisterWindow* w = Registers();
  ASSERT_NE(w, nullptr);
  // A project of the test's own, whose session file keeps the small window to itself.
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  ASSERT_TRUE(SelectTarget(IsQemu()));
  if (!w->HasCpuSvdFile()) {
    CProject::GetInstance()->AddSvdFile(FILE_GetDirectory(QString::fromUtf8(COREHOST_GetPluginPath())) +
                                        QStringLiteral("/CortexM.svd"));
  }
  m_pMain->ShowDebugWindow(w, false);
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  const CFloatedDock Floated(w->GetDock());
  ASSERT_TRUE(ScrollRegistersTo(w, QStringLiteral("R3"), 13));
  // The rows that came into view are read a second after the scrolling stopped.
  ASSERT_TRUE(PumpUntil([&] { return bool(AllRegisterRowsCurrent(RegisterRowsInView(w))); }, 5000))
      << AllRegisterRowsCurrent(RegisterRowsInView(w)).message();
  const QStringList aNames = RegisterRowNames(RegisterRowsInView(w));
  EXPECT_EQ(aNames.last(), QStringLiteral("PC"));
  // What the device reports for the registers in view.
  const auto DeviceValues = [&] {
    QMap<QString, U64> Regs;
    for (const QString& sName : aNames) {
      const U32 Idx = w->GetTriloRegIdx(sName);
      U64 Value = 0;
      U8 Status = 1;
      EXPECT_EQ(CDeviceDataManager::GetInstance()->ReadRegs(&Idx, &Value, &Status), 0) << sName.toStdString();
      Regs.insert(sName, Status == 0 ? Value : ~0ull);
    }
    return Regs;
  };
  QList<QMap<QString, U64>> aStops{DeviceValues()};
  const QList<GDB_STOP> aGdb = ReadGdbStops();
  ASSERT_GT(aGdb.size(), 3);
  CDevice* pDevice = CDevice::GetInstance();
  m_pMain->activateWindow();
  for (int Step = 1; Step <= 3; ++Step) {
    QTest::keyClick(m_pMain, Qt::Key_F10);
    ASSERT_TRUE(PumpUntil([&] {
      return pDevice->IsHaltedPublished() && !pDevice->IsSrcStepInProgress() && pDevice->GetPC() == aGdb[Step].PC;
    })) << "step " << Step << " PC 0x" << std::hex << pDevice->GetPC();
    Settle();
    EXPECT_TRUE(PumpUntil([&] { return bool(AllRegisterRowsCurrent(RegisterRowsInView(w))); }, 3000))
        << "step " << Step << ": " << AllRegisterRowsCurrent(RegisterRowsInView(w)).message();
    aStops << DeviceValues();
  }
  if (IsQemu()) {
    aStops = GdbRegistersAtStops(aGdb[0].PC, 3);
    ASSERT_EQ(aStops.size(), 4);
  }
  const QList<SHOWN_REG> aRows = RegisterRowsInView(w);
  EXPECT_EQ(RegisterRowNames(aRows), aNames);
  for (const SHOWN_REG& r : aRows) {
    SCOPED_TRACE(r.sName.toStdString());
    EXPECT_EQ(r.State, 1);
    EXPECT_EQ(r.Value(), aStops.last().value(r.sName, ~0ull)) << r.sValue.toStdString();
    bool IsChanged = false;
    for (int i = 0; i < 3; ++i) IsChanged |= aStops[i].value(r.sName) != aStops[i + 1].value(r.sName);
    EXPECT_EQ(r.IsMarked(), IsChanged) << "level " << r.Level;
  }
  EXPECT_EQ(aRows.last().Value(), aGdb[3].PC);
}

INSTANTIATE_TEST_SUITE_P(Targets, RegistersScrolledTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) { return Info.param ? "Qemu" : "Emulated"; });

}  // namespace
