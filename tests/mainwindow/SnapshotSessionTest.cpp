// Debug snapshots in a session of the demo on the emulated target: what the windows show
// once a load completes, and the target's control after it.

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <functional>

#include "../gui/GuiTestUtil.h"
#include "SessionFixture.h"
#include "expr/ExprEval.h"
#include "expr/Symbol.h"
#include "gui/Dialog.h"
#include "gui/StatusBar.h"
#include "project/Project.h"
#include "project/UserFile.h"
#include "target/CoreProgram.h"
#include "views/memory/HexEditor.h"
#include "views/memory/MemoryWindow.h"
#include "views/registers/RegisterWindow.h"

namespace MainWindowTesting {
namespace {

class SnapshotSessionTest : public SessionTest {
protected:
  // The demo halted at main on the emulated target.
  bool StartOnDemo() { return OpenProject(WriteProject(DemoProgram())) && SelectTarget(false) && StartSession(); }
  // F5 until the target has changed as asked, then Halt, as often as it takes for the
  // change to hold at the halt (the program may bring the old state back meanwhile): true
  // when it holds once the halt is shown. The change is waited for, not a time, so that a
  // busy machine gives the emulator its share of the processor.
  bool RunUntil(const std::function<bool()>& IsChanged) {
    CDevice* pDevice = CDevice::GetInstance();
    QAction* pContinue = m_pMain->Form().actionDebugContinue;
    QAction* pHalt = m_pMain->Form().actionDebugHalt;
    for (int Try = 0; Try < 20; ++Try) {
      // Each key acts once the window has enabled it for the state before.
      if (!PumpUntil([&] { return pContinue->isEnabled(); })) return false;
      pContinue->trigger();
      if (!PumpUntil([&] { return !pDevice->IsHaltedPublished() && pHalt->isEnabled(); })) return false;
      PumpUntil(IsChanged);
      pHalt->trigger();
      if (!PumpUntil([&] { return pDevice->IsHaltedPublished() && pDevice->GetPCStatus() == 0; }) ||
          !PumpUntil([] { return StatusText().startsWith(QStringLiteral("CPU halted")); })) {
        return false;
      }
      if (IsChanged()) return true;
    }
    return false;
  }
  static QString StatusText() { return CStatusBar::GetInstance()->GetStatusLabel()->text(); }
  static U64 AddressOf(const char* sName) { return EXPR_Evaluate(QLatin1String(sName)).GetAddress(); }
  // The bytes a memory window shows from Addr on (-1 for a byte not shown as read).
  static QList<int> Shown(CHexEditor* pEditor, U64 Addr, int Count) {
    const CMemBlock& View = pEditor->GetViewData();
    QList<int> a;
    for (int i = 0; i < Count; ++i) {
      const U64 Off = Addr + static_cast<U64>(i) - View.Address;
      const bool IsRead = Off < static_cast<U64>(View.Data.size()) && Off < static_cast<U64>(View.Extra.size()) &&
                          static_cast<U8>(View.Extra.at(static_cast<qsizetype>(Off))) == 0;
      a << (IsRead ? static_cast<int>(static_cast<U8>(View.Data.at(static_cast<qsizetype>(Off)))) : -1);
    }
    return a;
  }
  // Target memory as the device reads it, past every cache.
  static QList<int> InTarget(U64 Addr, int Count) {
    QByteArray Bytes(Count, 0);
    CDevice::GetInstance()->ReadMemSync(Addr, nullptr, static_cast<U32>(Count), 0, MAF_NO_CACHE,
                                        reinterpret_cast<U8*>(Bytes.data()), nullptr);
    QList<int> a;
    for (char c : Bytes) a << static_cast<int>(static_cast<U8>(c));
    return a;
  }
};

// Two memory windows on data the demo changes as it runs (its status and its speed
// statistics); a snapshot saved at one halt and loaded at a later one: as the load returns,
// each window shows the loaded bytes, not those of the later halt, and marks none of them
// as changed (the load replaced the memory).
TEST_F(SnapshotSessionTest, EveryMemoryWindowShowsTheLoadedBytesAsTheLoadCompletes) {
  ASSERT_TRUE(StartOnDemo());
  const U64 Status = AddressOf("g_Status");
  const QList<int> aAtMain = InTarget(Status, 4);
  ASSERT_TRUE(RunUntil([&] { return InTarget(Status, 4) != aAtMain; }));  // the demo's loop has run
  m_pMain->Form().actionWindowNewMemoryWindow->trigger();
  Settle();
  ASSERT_GE(m_pMain->GetMemoryWindows().size(), 2);
  const U64 aAddrs[] = {Status, AddressOf("g_SpeedStats")};
  QList<CHexEditor*> aEditors;
  for (int i = 0; i < 2; ++i) {
    auto* pMemory = qobject_cast<CMemoryWindow*>(m_pMain->GetMemoryWindow(i));
    ASSERT_NE(pMemory, nullptr);
    m_pMain->ShowDebugWindow(pMemory, false);
    aEditors << pMemory->GetEditor();
    aEditors.last()->GoToAddress(aAddrs[i], false, false);
  }
  Settle();
  const int Count = 16;
  QList<QList<int>> aSaved;
  for (int i = 0; i < 2; ++i) {
    aSaved << InTarget(aAddrs[i], Count);
    ASSERT_TRUE(PumpUntil([&] { return Shown(aEditors[i], aAddrs[i], Count) == aSaved[i]; }))
        << "window " << i + 1 << ": " << ::testing::PrintToString(Shown(aEditors[i], aAddrs[i], Count)) << " / "
        << ::testing::PrintToString(aSaved[i]) << " view " << std::hex << aEditors[i]->GetViewData().Address << "+"
        << aEditors[i]->GetViewData().Size;
  }
  const QString sPath = m_Dir.filePath(QStringLiteral("memory.tsnap"));
  ASSERT_TRUE(Enter(QStringLiteral("Debug.SaveSnapshot (\"%1\", 0);").arg(sPath)));
  ASSERT_TRUE(QFile::exists(sPath)) << ConsoleText().toStdString();

  ASSERT_TRUE(RunUntil([&] {
    return InTarget(aAddrs[0], Count) != aSaved[0] && InTarget(aAddrs[1], Count) != aSaved[1];
  }));
  for (int i = 0; i < 2; ++i) {
    const QList<int> aLater = InTarget(aAddrs[i], Count);
    ASSERT_TRUE(PumpUntil([&] { return Shown(aEditors[i], aAddrs[i], Count) == aLater; })) << "window " << i + 1;
  }
  ASSERT_TRUE(Enter(QStringLiteral("Debug.LoadSnapshot (\"%1\");").arg(sPath)));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(InTarget(aAddrs[i], Count), aSaved[i]) << "window " << i + 1;
    EXPECT_EQ(Shown(aEditors[i], aAddrs[i], Count), aSaved[i]) << "window " << i + 1;
  }
  Settle();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Shown(aEditors[i], aAddrs[i], Count), aSaved[i]) << "window " << i + 1;
    EXPECT_TRUE(aEditors[i]->GetChangeMarks().empty()) << "window " << i + 1;
  }
  // The status bar shows the load's end with its next tick.
  EXPECT_TRUE(PumpUntil([] { return StatusText().startsWith(QStringLiteral("CPU halted")); })) << StatusText().toStdString();
}

// The sequence of a hang once seen in use: the session file holds a breakpoint of another
// program's source (a condition, a skip count, a file this program lacks: no location),
// the trace windows are open on the trace buffer, and a snapshot is saved halted in the
// middle of Rescan's prologue (after its push, before the SP is lowered for its locals),
// then loaded at a later halt. F10 there ends on the next line, with "CPU halted", where the
// step ran on and on: each arrival at the next line was taken for a deeper call of Rescan.
TEST_F(SnapshotSessionTest, AStepOverFromWithinAProloguesEndsOnTheNextLineAfterALoad) {
  const QString sProject = WriteProject(DemoProgram());
  ASSERT_TRUE(USERFILE_Write(PROJECT_GetUserFileName(sProject),
                             {QStringLiteral("Breakpoint=9: 100: 0, State=BP_STATE_ON, Condition=\"g_counter > 3\", "
                                             "SkipCount=4")}));
  ASSERT_TRUE(OpenProject(sProject));
  Type(QStringLiteral("Project.SetTraceSource (\"Trace Buffer\");"));
  for (const char* sAction : {"actionWindowShowInstTrace", "actionWindowShowTimeline", "actionWindowShowCodeProfile",
                              "actionWindowShowDataGraph"}) {
    Action(sAction)->trigger();
  }
  ASSERT_TRUE(SelectTarget(false));
  ASSERT_TRUE(StartSession());
  Settle();
  CDevice* pDevice = CDevice::GetInstance();
  const U64 Rescan = AddressOf("Rescan");
  const U64 InPrologue = Rescan + CORE_GetInstLength(Rescan);  // after "push {r7}"
  ASSERT_EQ(LineOf(InPrologue), LineOf(Rescan));
  ASSERT_TRUE(Enter(QStringLiteral("Debug.RunTo (\"0x%1\");").arg(InPrologue, 0, 16)));
  ASSERT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished() && pDevice->GetPC() == InPrologue; }, 10000))
      << std::hex << pDevice->GetPC();
  const QString sPath = m_Dir.filePath(QStringLiteral("prologue.tsnap"));
  ASSERT_TRUE(Enter(QStringLiteral("Debug.SaveSnapshot (\"%1\", 0);").arg(sPath)));
  ASSERT_TRUE(QFile::exists(sPath)) << ConsoleText().toStdString();
  const U64 Status = AddressOf("g_Status");
  const QList<int> aSaved = InTarget(Status, 4);
  ASSERT_TRUE(RunUntil([&] { return InTarget(Status, 4) != aSaved; }));
  ASSERT_TRUE(Enter(QStringLiteral("Debug.LoadSnapshot (\"%1\");").arg(sPath)));
  ASSERT_TRUE(PumpUntil([&] { return pDevice->GetPC() == InPrologue; })) << std::hex << pDevice->GetPC();
  Settle();

  m_pMain->GetConsoleWindow()->Clear();
  m_pMain->Form().actionDebugStepOver->trigger();
  const bool IsEnded = PumpUntil([&] { return pDevice->IsHaltedPublished() && !pDevice->IsSrcStepInProgress() &&
                                               LineOf(pDevice->GetPC()) == LineOf(Rescan) + 1; }, 5000);
  EXPECT_TRUE(IsEnded) << std::hex << pDevice->GetPC();
  if (!IsEnded) {
    // Halt brings the target and the windows to a halt whatever the step does.
    m_pMain->Form().actionDebugHalt->trigger();
    EXPECT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished() && !pDevice->IsSrcStepInProgress(); }, 5000));
  }
  EXPECT_TRUE(PumpUntil([] { return StatusText().startsWith(QStringLiteral("CPU halted")); })) << StatusText().toStdString();
  EXPECT_LE(ConsoleText().count(QStringLiteral("Resuming target...")), 1) << ConsoleText().toStdString();
}

// QEMU's server for the M-profile core has no MSP, PSP, PRIMASK, BASEPRI, FAULTMASK and
// CONTROL: a snapshot saved and loaded by commands that name its file warns that these
// were not written back, and the box names the file that was loaded, not the one the
// dialog proposes, and each register as the Registers window names it.
TEST_F(SnapshotSessionTest, TheLoadWarningsNameTheLoadedFileAndEachRegister) {
  if (!TestSupport::CQemuServer::IsAvailable("cm3")) GTEST_SKIP() << "QEMU not installed";
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())) && SelectTarget(true) && StartSession());
  const QString sPath = m_Dir.filePath(QStringLiteral("saved-here.tsnap"));
  ASSERT_TRUE(Enter(QStringLiteral("Debug.SaveSnapshot (\"%1\");").arg(sPath)));
  ASSERT_TRUE(QFile::exists(sPath)) << ConsoleText().toStdString();
  ASSERT_TRUE(RunUntil([] { return true; }));  // F5, Halt
  QString sTitle;
  QString sText;
  QStringList aLines;
  GuiTest::OnModal<CWarningsDialog>([&](CWarningsDialog* p) {
    sTitle = p->windowTitle();
    for (QLabel* pLabel : p->findChildren<QLabel*>()) sText += pLabel->text() + QLatin1Char('|');
    for (int i = 0; i < p->GetList()->count(); ++i) aLines << p->GetList()->item(i)->text();
    p->reject();
  });
  ASSERT_TRUE(Enter(QStringLiteral("Debug.LoadSnapshot (\"%1\");").arg(sPath)));
  ASSERT_TRUE(PumpUntil([&] { return !sTitle.isEmpty(); }, 10000));
  EXPECT_EQ(sTitle.toStdString(), "Load Snapshot");
  EXPECT_TRUE(sText.contains(QStringLiteral("Warnings occurred during loading of debug snapshot: \n") + sPath))
      << sText.toStdString();
  auto* pRegisters = qobject_cast<CRegisterWindow*>(m_pMain->GetRegisterWindow(0));
  ASSERT_NE(pRegisters, nullptr);
  for (const char* sName : {"MSP", "PSP", "PRIMASK", "BASEPRI", "FAULTMASK", "CONTROL"}) {
    ASSERT_FALSE(pRegisters->GetRegNames(static_cast<int>(pRegisters->GetTriloRegIdx(sName))).isEmpty()) << sName;
    EXPECT_TRUE(aLines.contains(QStringLiteral("Register %1 could not be written to the target").arg(sName)))
        << sName << ": " << aLines.join('\n').toStdString();
  }
  EXPECT_TRUE(aLines.filter(QRegularExpression(QStringLiteral("^Register \\d"))).isEmpty()) << aLines.join('\n').toStdString();
}

}  // namespace
}  // namespace MainWindowTesting
