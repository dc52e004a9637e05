// Debug snapshots in a session of the demo on the emulated target: what the windows show
// once a load completes, and the target's control after it.

#include <gtest/gtest.h>

#include <QTest>

#include "SessionFixture.h"
#include "expr/ExprEval.h"
#include "expr/Symbol.h"
#include "gui/StatusBar.h"
#include "project/Project.h"
#include "project/UserFile.h"
#include "target/CoreProgram.h"
#include "views/memory/HexEditor.h"
#include "views/memory/MemoryWindow.h"

namespace MainWindowTesting {
namespace {

class SnapshotSessionTest : public SessionTest {
protected:
  // The demo halted at main on the emulated target.
  bool StartOnDemo() { return OpenProject(WriteProject(DemoProgram())) && SelectTarget(false) && StartSession(); }
  // F5, a while of running, Halt: true once the halt is shown.
  bool RunAWhile(int Ms) {
    CDevice* pDevice = CDevice::GetInstance();
    m_pMain->Form().actionDebugContinue->trigger();
    if (!PumpUntil([&] { return !pDevice->IsHaltedPublished(); })) return false;
    PumpUntil([] { return false; }, Ms);
    m_pMain->Form().actionDebugHalt->trigger();
    return PumpUntil([&] { return pDevice->IsHaltedPublished() && pDevice->GetPCStatus() == 0; }) &&
           PumpUntil([] { return StatusText().startsWith(QStringLiteral("CPU halted")); });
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
  ASSERT_TRUE(RunAWhile(300));
  m_pMain->Form().actionWindowNewMemoryWindow->trigger();
  Settle();
  ASSERT_GE(m_pMain->GetMemoryWindows().size(), 2);
  const U64 aAddrs[] = {AddressOf("g_Status"), AddressOf("g_SpeedStats")};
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
  Type(QStringLiteral("Debug.SaveSnapshot (\"%1\", 0);").arg(sPath));
  ASSERT_TRUE(QFile::exists(sPath)) << ConsoleText().toStdString();

  ASSERT_TRUE(RunAWhile(300));
  for (int i = 0; i < 2; ++i) {
    const QList<int> aLater = InTarget(aAddrs[i], Count);
    ASSERT_NE(aLater, aSaved[i]) << "window " << i + 1;
    ASSERT_TRUE(PumpUntil([&] { return Shown(aEditors[i], aAddrs[i], Count) == aLater; })) << "window " << i + 1;
  }
  m_pMain->GetConsoleWindow()->ExecuteCommand(QStringLiteral("Debug.LoadSnapshot (\"%1\");").arg(sPath));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(InTarget(aAddrs[i], Count), aSaved[i]) << "window " << i + 1;
    EXPECT_EQ(Shown(aEditors[i], aAddrs[i], Count), aSaved[i]) << "window " << i + 1;
  }
  Settle();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Shown(aEditors[i], aAddrs[i], Count), aSaved[i]) << "window " << i + 1;
    EXPECT_TRUE(aEditors[i]->GetChangeMarks().empty()) << "window " << i + 1;
  }
  EXPECT_TRUE(StatusText().startsWith(QStringLiteral("CPU halted"))) << StatusText().toStdString();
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
  Type(QStringLiteral("Debug.RunTo (\"0x%1\");").arg(InPrologue, 0, 16));
  ASSERT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished() && pDevice->GetPC() == InPrologue; }, 10000))
      << std::hex << pDevice->GetPC();
  const QString sPath = m_Dir.filePath(QStringLiteral("prologue.tsnap"));
  Type(QStringLiteral("Debug.SaveSnapshot (\"%1\", 0);").arg(sPath));
  ASSERT_TRUE(QFile::exists(sPath)) << ConsoleText().toStdString();
  ASSERT_TRUE(RunAWhile(300));
  Type(QStringLiteral("Debug.LoadSnapshot (\"%1\");").arg(sPath));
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

}  // namespace
}  // namespace MainWindowTesting
