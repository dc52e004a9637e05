// A project as a user writes it, naming the device but no register description file, on
// the demo on QEMU: it gets the core's default CPU registers, and a snapshot saved at a halt
// in Rescan shows that halt again without a target (registers, Local Data, Call Stack), at
// its first load, with gdb-multiarch's values.

#include <gtest/gtest.h>

#include "SessionFixture.h"
#include "base/FilesAndPaths.h"
#include "expr/CallStack.h"
#include "gui/StatusBar.h"
#include "project/Project.h"
#include "views/registers/RegisterWindow.h"
#include "views/registers/RegistersDataModel.h"
#include "views/symbols/CallStackWindow.h"
#include "views/symbols/LocalsWindow.h"

using namespace MainWindowTesting;

namespace {

class SnapshotOfflineTest : public SessionTest, public CDeviceEventListener {
protected:
  void OnDeviceHaltDone(U64, HALT_REASONS) override { ++m_NumHalts; }
  int m_NumHalts = 0;
  CRegisterWindow* Registers() { return qobject_cast<CRegisterWindow*>(m_pMain->GetRegisterWindow(0)); }
  // The demo's project as the user writes it for QEMU: the device, no register file.
  QString WriteUserProject() {
    const QString sText = QStringLiteral(
                              "void OnProjectLoad (void) {\n"
                              "  Project.SetDevice (\"LM3S6965\");\n"
                              "  Project.SetHostIF (\"IP\", \"%1\");\n"
                              "  Project.SetTargetIF (\"SWD\");\n"
                              "  File.Open (\"%2\");\n"
                              "}\n")
                              .arg(QString::fromStdString(m_Qemu.Address()), DemoProgram());
    const QString sPath = m_Dir.filePath(QStringLiteral("User.tdebug"));
    QFile File(sPath);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(sText.toUtf8());
    return sPath;
  }
  // The value a register row shows, once read.
  QString RegisterValue(const char* sName) {
    CRegistersDataModel* m = Registers()->GetRegModel();
    const REG_ITEM* p = m->FindRegister(QLatin1String(sName), Qt::CaseInsensitive);
    bool IsValid = false;
    const U64 v = p ? m->ReadItemValue(p, &IsValid) : 0;
    return IsValid ? QStringLiteral("0x%1").arg(v, 0, 16) : QString();
  }
  static QString LocalValue(CLocalsWindow* w, const char* sName) {
    const QModelIndex i = w->GetIndexOf(QLatin1String(sName), Qt::CaseSensitive);
    CSymbolsDataModel* m = w->GetSymbolsModel();
    return i.isValid() && m->GetReadState(i) == SRS_CURRENT ? m->data(i.siblingAtColumn(SYMCOL_VALUE)).toString()
                                                             : QString();
  }
  // A typed command that lets the target run; true once it has halted again.
  bool RunAndHalt(const QString& sLine) {
    CDevice* pDevice = CDevice::GetInstance();
    const int Before = m_NumHalts;
    Type(sLine);
    return PumpUntil([&] {
      return m_NumHalts > Before && pDevice->IsHaltedPublished() && pDevice->FindQueuedJob(JT_ANY, nullptr) < 0;
    });
  }
  static QStringList Functions(CCallStackWindow* w) {
    QStringList a;
    CCallStackDataModel* m = w->GetCallStackModel();
    for (int r = 0; r < m->rowCount(); ++r) a << m->GetFunctionText(r);
    return a;
  }
};

TEST_F(SnapshotOfflineTest, AProjectWithoutRegisterFileGetsTheCoresAndItsSnapshotShowsTheHaltAtTheFirstLoad) {
  if (!TestSupport::CQemuServer::IsAvailable("cm3")) GTEST_SKIP() << "no qemu-system-arm";
  std::string sError;
  ASSERT_TRUE(m_Qemu.Start("cm3", sError)) << sError;
  ASSERT_NE(Registers(), nullptr);
  ASSERT_TRUE(OpenProject(WriteUserProject()));
  ASSERT_TRUE(PumpUntil([] { return COREHOST_IsLoaded() && ACTION_IsEnabled(ID_DEBUG_START); }));
  // Message 109 names the core's file, which the project now holds.
  EXPECT_TRUE(PumpUntil([&] {
    return ConsoleText().contains(QStringLiteral("No CPU register set description file specified, loading default: "));
  })) << ConsoleText().toStdString();
  EXPECT_TRUE(Registers()->HasCpuSvdFile());
  QStringList aNames;
  for (const QString& s : CProject::GetInstance()->GetSvdFiles()) aNames << FILE_GetFileName(s);
  EXPECT_EQ(aNames, QStringList{QStringLiteral("CortexM.svd")});

  // The third stop in Rescan: three samples.
  auto* pLocals = Window<CLocalsWindow>("Local Data");
  auto* pStack = Window<CCallStackWindow>("Call Stack");
  m_pMain->ShowDebugWindow(Registers(), false);
  ASSERT_TRUE(pLocals && pStack);
  CDevice* pDevice = CDevice::GetInstance();
  ACTION_Perform(ID_DEBUG_START);
  ASSERT_TRUE(PumpUntil([&] { return pDevice->IsSessionStarted() && pDevice->IsHaltedPublished(); }, 60000))
      << ConsoleText().toStdString();
  Type(QStringLiteral("Break.SetOnSrc (\"stats.c:17\");"));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.Continue ();"))) << "stop " << i;
  }
  const QString sGdb = GdbAt(DemoProgram(), QStringLiteral("stats.c:17"),
                             QStringList{"continue", "continue"} + GdbOutputs({"n", "/x $pc", "/x $sp"}) + QStringList{"bt"});
  const QString sN = GdbValue(sGdb, QStringLiteral("n"));
  ASSERT_EQ(sN, QStringLiteral("3")) << sGdb.toStdString();
  ASSERT_TRUE(PumpUntil([&] { return LocalValue(pLocals, "n") == sN; })) << LocalValue(pLocals, "n").toStdString();
  const QString sPath = m_Dir.filePath(QStringLiteral("halt.tsnap"));
  Type(QStringLiteral("Debug.SaveSnapshot (\"%1\", 0);").arg(sPath));
  ASSERT_EQ(ACTION_GetResult(ACTION_FindIdByCommandName(QStringLiteral("Debug.SaveSnapshot"))), 1) << ConsoleText().toStdString();
  // The target runs on into main before the session ends.
  Type(QStringLiteral("Break.ClearAll ();"));
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.RunTo (\"main.c:48\");")));
  ASSERT_EQ(LineOf(pDevice->GetPC()), 48);
  ACTION_Perform(ID_DEBUG_STOP);
  ASSERT_TRUE(PumpUntil([] { return CStatusBar::GetInstance()->GetConnectionLabel()->text().startsWith("Disconnected"); }));
  Settle();

  // Without the target, the snapshot's first load shows its halt as gdb saw it.
  Type(QStringLiteral("Debug.LoadSnapshot (\"%1\");").arg(sPath));
  EXPECT_TRUE(PumpUntil([&] { return RegisterValue("PC") == GdbValue(sGdb, QStringLiteral("/x $pc")); }))
      << RegisterValue("PC").toStdString() << " " << sGdb.toStdString();
  EXPECT_EQ(RegisterValue("SP"), GdbValue(sGdb, QStringLiteral("/x $sp")));
  QStringList aGdbFrames;
  static const QRegularExpression s_Frame(QStringLiteral("^#\\d+\\s+(?:0x[0-9a-f]+ in )?(\\w+)"), QRegularExpression::MultilineOption);
  for (QRegularExpressionMatchIterator it = s_Frame.globalMatch(sGdb); it.hasNext();) aGdbFrames << it.next().captured(1);
  ASSERT_EQ(aGdbFrames.size(), 3) << sGdb.toStdString();
  EXPECT_TRUE(PumpUntil([&] { return Functions(pStack).mid(0, 3) == aGdbFrames; }, 5000))
      << Functions(pStack).join(',').toStdString();
  EXPECT_TRUE(PumpUntil([&] { return LocalValue(pLocals, "n") == sN; }, 5000)) << LocalValue(pLocals, "n").toStdString();
  EXPECT_EQ(pLocals->GetWindowTitle(), QStringLiteral("Local Data"));
}

}  // namespace
