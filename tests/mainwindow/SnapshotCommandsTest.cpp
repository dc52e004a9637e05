// The debug snapshot commands and the snapshot values of a project's hooks, on the
// emulated LM3S6965.

#include "CommandFixture.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QTimer>


#include <sys/resource.h>

#include "commands/ScriptHost.h"
#include "gui/Dialog.h"
#include "target/CoreLayer.h"
#include "terminal/TerminalWindow.h"
#include "project/SnapshotFile.h"
#include "views/memory/HexEditor.h"
#include "views/memory/MemoryWindow.h"

namespace {

using namespace CommandTest;

class SnapshotCommandsTest : public CommandFixture {
protected:
  void TearDown() override {
    SCRIPT_ParseText(QString());
    CommandFixture::TearDown();
  }
  QString Do(const QString& sLine) { return Run(sLine).join('|'); }
};

// A value the save hook adds reads back in the load hook; the path holds non-ASCII
// characters and a blank.
TEST_F(SnapshotCommandsTest, SavedScriptValueReadsBackAfterTheLoad) {
  ASSERT_EQ(SCRIPT_ParseText(QStringLiteral("void OnProjectLoad (void) {}\n"
                                            "void OnSnapshotSave (void) {\n"
                                            "  Snapshot.SaveU32 (0x20000100, 0x12345678);\n"
                                            "}\n"
                                            "void OnSnapshotLoad (void) {\n"
                                            "  unsigned int v;\n"
                                            "  v = Snapshot.ReadU32 (0x20000100);\n"
                                            "  Util.LogHex (\"snapshot value: \", v);\n"
                                            "}\n")),
            0);
  ASSERT_TRUE(Connect());
  const QString sPath = m_Dir.filePath(QStringLiteral("snäp shot €.tsnap"));
  const QString sSave = Do("Debug.SaveSnapshot \"" + sPath + "\" 0");
  EXPECT_EQ(Result("Debug.SaveSnapshot"), 1) << sSave.toStdString();
  ASSERT_TRUE(QFile::exists(sPath));
  const QString sLoad = Do("Debug.LoadSnapshot \"" + sPath + "\"");
  EXPECT_EQ(Result("Debug.LoadSnapshot"), 1) << sLoad.toStdString();
  EXPECT_TRUE(sLoad.contains("snapshot value: 0x12345678", Qt::CaseInsensitive)) << sLoad.toStdString();
  // The same value through the console, while the loaded list is still there.
  Do("Snapshot.ReadU32 20000100");
  EXPECT_EQ(Result("Snapshot.ReadU32"), 0x12345678);
  const QString sMissing = Do("Snapshot.ReadU32 0x20000200");
  EXPECT_TRUE(sMissing.contains("snapshot does not contain 32 bit integer value @ 0x20000200")) << sMissing.toStdString();
  EXPECT_EQ(Result("Snapshot.ReadU32"), -1);
}

TEST_F(SnapshotCommandsTest, SaveU32OutsideASaveIsFoundUntilTheNextSave) {
  Do("Snapshot.SaveU32 0x20000000 12345678");  // base 16 without a prefix
  Do("Snapshot.ReadU32 0x20000000");
  EXPECT_EQ(Result("Snapshot.ReadU32"), 0x12345678);
  Do("Snapshot.ReadU32 0x20000002");  // inside the value, but not all of it
  EXPECT_EQ(Result("Snapshot.ReadU32"), -1);
  EXPECT_TRUE(Do("Snapshot.SaveU32 0x20000000 xyz").contains("Invalid parameter"));
  EXPECT_TRUE(Do("Snapshot.SaveReg NoSuchRegister").contains("Invalid parameter"));
  const QString sReg = Do("Snapshot.ReadReg r0");
  EXPECT_TRUE(sReg.contains("snapshot does not contain data for register r0")) << sReg.toStdString();
}

// A peripheral whose registers leave a reserved word between them, and one whose two
// registers follow each other, in RAM.
const char* const kGappedSvd = R"(<?xml version="1.0"?><device><name>T</name><size>32</size><peripherals>
<peripheral><name>GAPPED</name><baseAddress>0x20000200</baseAddress><registers>
  <register><name>FIRST</name><size>32</size><addressOffset>0</addressOffset></register>
  <register><name>AFTERGAP</name><size>32</size><addressOffset>8</addressOffset></register>
</registers></peripheral>
<peripheral><name>PAIR</name><baseAddress>0x20000300</baseAddress><registers>
  <register><name>LOW</name><size>32</size><addressOffset>0</addressOffset></register>
  <register><name>HIGH</name><size>32</size><addressOffset>4</addressOffset></register>
</registers></peripheral></peripherals></device>)";

// A peripheral saved by the save hook is restored whole by the load hook, every register
// of it, and not the reserved word between them; reading a peripheral back answers the
// value of its first register.
TEST_F(SnapshotCommandsTest, APeripheralWithAGapIsSavedAndRestoredRegisterByRegister) {
  const QString sSvd = m_Dir.filePath(QStringLiteral("gapped.svd"));
  {
    QFile File(sSvd);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(kGappedSvd);
  }
  ASSERT_EQ(SCRIPT_ParseText(QStringLiteral("void OnProjectLoad (void) {}\n"
                                            "void OnSnapshotSave (void) {\n"
                                            "  Snapshot.SaveReg (\"GAPPED\");\n"
                                            "  Snapshot.SaveReg (\"PAIR\");\n"
                                            "}\n"
                                            "void OnSnapshotLoad (void) {\n"
                                            "  Snapshot.LoadReg (\"GAPPED\");\n"
                                            "  Util.LogHex (\"gapped: \", Snapshot.ReadReg (\"GAPPED\"));\n"
                                            "  Util.LogHex (\"pair: \", Snapshot.ReadReg (\"PAIR\"));\n"
                                            "}\n")),
            0);
  ASSERT_TRUE(Connect());
  EXPECT_TRUE(IsQuiet(Do("Project.AddSvdFile \"" + sSvd + "\"")));
  const struct {
    U64 Addr;
    U32 Saved;
    U32 Restored;  // after the load, the word overwritten with 0 before it
  } aWords[] = {{0x20000200, 0x11111111, 0x11111111}, {0x20000204, 0x55555555, 0}, {0x20000208, 0x22222222, 0x22222222},
                {0x20000300, 0x33333333, 0}, {0x20000304, 0x44444444, 0}};
  for (const auto& w : aWords) Do(QStringLiteral("Target.WriteU32 0x%1 0x%2").arg(w.Addr, 0, 16).arg(w.Saved, 0, 16));
  const QString sPath = m_Dir.filePath(QStringLiteral("gapped.tsnap"));
  // Only what the hook saves: no memory regions, no CPU registers.
  const QString sSave = Do("Debug.SaveSnapshot \"" + sPath + "\" 3");
  ASSERT_EQ(Result("Debug.SaveSnapshot"), 1) << sSave.toStdString();
  for (const auto& w : aWords) Do(QStringLiteral("Target.WriteU32 0x%1 0").arg(w.Addr, 0, 16));
  const QString sLoad = Do("Debug.LoadSnapshot \"" + sPath + "\"");
  EXPECT_EQ(Result("Debug.LoadSnapshot"), 1) << sLoad.toStdString();
  WaitForDevice();
  for (const auto& w : aWords) EXPECT_EQ(ReadU32(w.Addr), w.Restored) << std::hex << w.Addr;
  EXPECT_TRUE(sLoad.contains("gapped: 0x11111111", Qt::CaseInsensitive)) << sLoad.toStdString();
  EXPECT_TRUE(sLoad.contains("pair: 0x33333333", Qt::CaseInsensitive)) << sLoad.toStdString();
  // The registers are found without a word about the peripheral's several ranges.
  for (const QString& sLines : {sSave, sLoad}) {
    EXPECT_FALSE(sLines.contains("multiple address ranges")) << sLines.toStdString();
  }
}

// A small file whose execution-counter section holds 1,500 one-counter segments far
// apart: the load ends with the program's memory bounded, not by asking for gigabytes.
TEST_F(SnapshotCommandsTest, ScatteredCounterSegmentsLoadWithinBoundedMemory) {
  ASSERT_TRUE(Connect());
  const QString sPath = TestSupport::DataDir() + QStringLiteral("/project/snapshot-counter-pages.tsnap");
  ASSERT_TRUE(QFile::exists(sPath));
  rusage Before{};
  getrusage(RUSAGE_SELF, &Before);
  // The load's warnings come in the warnings dialog, which the user closes.
  QStringList aWarnings;
  QTimer Closer;
  Closer.setInterval(50);
  QObject::connect(&Closer, &QTimer::timeout, [&] {
    if (auto* pBox = qobject_cast<CWarningsDialog*>(QApplication::activeModalWidget())) {
      for (int i = 0; i < pBox->GetList()->count(); ++i) aWarnings << pBox->GetList()->item(i)->text();
      pBox->reject();
    }
  });
  Closer.start();
  const QString sLoad = Do("Debug.LoadSnapshot \"" + sPath + "\"");
  Closer.stop();
  rusage After{};
  getrusage(RUSAGE_SELF, &After);
  EXPECT_LT(After.ru_maxrss - Before.ru_maxrss, 512L * 1024) << "KiB";
  // The load tells what became of it, and the program goes on.
  EXPECT_FALSE(sLoad.isEmpty() && aWarnings.isEmpty());
  EXPECT_EQ(Do("Target.ReadU32 0x20000000").contains("): "), false);
}

// A snapshot saved at a halt holds the CPU registers of the default selection: loaded
// again without a target, the register cache gives the PC and SP of the halt.
TEST_F(SnapshotCommandsTest, SavedSnapshotHoldsTheCpuRegistersForAnOfflineLoad) {
  ASSERT_TRUE(Connect());
  CDevice* pDevice = CDevice::GetInstance();
  const U64 PC = pDevice->GetPC();
  const U64 SP = pDevice->GetSP();
  ASSERT_NE(PC, ~0ull);
  const QString sPath = m_Dir.filePath(QStringLiteral("regs.tsnap"));
  Do("Debug.SaveSnapshot \"" + sPath + "\" 0");
  ASSERT_EQ(Result("Debug.SaveSnapshot"), 1);
  Disconnect();
  WaitForDevice();
  const QString sLoad = Do("Debug.LoadSnapshot \"" + sPath + "\"");
  EXPECT_EQ(Result("Debug.LoadSnapshot"), 1) << sLoad.toStdString();
  const CORE_STATIC_INFO& si = CORE_GetStaticInfo();
  for (const auto& r : {std::pair<U32, U64>{si.PCRegIndex, PC}, std::pair<U32, U64>{si.SPRegIndex, SP}}) {
    U64 Value = 0;
    U8 Status = 0xFF;
    EXPECT_EQ(CDeviceDataManager::GetInstance()->ReadRegs(&r.first, &Value, &Status), 0) << r.first;
    EXPECT_EQ(Status, 0) << r.first;
    EXPECT_EQ(Value, r.second) << r.first;
  }
}

// A snapshot saved with the terminal's log and without the console's gives the terminal's
// text back to the terminal and leaves the console as it is.
TEST_F(SnapshotCommandsTest, TerminalOnlySnapshotLoadsItsTextIntoTheTerminal) {
  ASSERT_TRUE(Connect());
  CTerminalWindow* pTerminal = CTerminalWindow::GetInstance();
  pTerminal->Clear();
  pTerminal->AddText(QStringLiteral("Hello from target\n"));
  const QString sPath = m_Dir.filePath(QStringLiteral("terminal.tsnap"));
  const QString sSave = Do("Debug.SaveSnapshot \"" + sPath + "\" 0x5f");  // all but the terminal's log off
  ASSERT_EQ(Result("Debug.SaveSnapshot"), 1) << sSave.toStdString();
  pTerminal->Clear();
  const QString sLoad = Do("Debug.LoadSnapshot \"" + sPath + "\"");
  EXPECT_EQ(Result("Debug.LoadSnapshot"), 1) << sLoad.toStdString();
  EXPECT_TRUE(pTerminal->GetText().contains(QStringLiteral("Hello from target"))) << pTerminal->GetText().toStdString();
  EXPECT_FALSE(sLoad.contains(QStringLiteral("Hello from target"))) << sLoad.toStdString();
  EXPECT_TRUE(sLoad.contains(QStringLiteral("Debug.LoadSnapshot"))) << sLoad.toStdString();
}

// A snapshot loaded for inspection without a target replaces what the memory windows
// showed: the change marks of the last step before it go.
TEST_F(SnapshotCommandsTest, AnOfflineLoadDropsTheMemoryWindowsChangeMarks) {
  ASSERT_TRUE(Connect());
  const QString sPath = m_Dir.filePath(QStringLiteral("marks.tsnap"));
  Do("Debug.SaveSnapshot \"" + sPath + "\" 0");
  ASSERT_EQ(Result("Debug.SaveSnapshot"), 1);
  Disconnect();
  WaitForDevice();
  auto* pMemory = qobject_cast<CMemoryWindow*>(m_pMain->GetMemoryWindow(0));
  ASSERT_NE(pMemory, nullptr);
  m_pMain->ShowDebugWindow(pMemory, false);
  CHexEditor* pEditor = pMemory->GetEditor();
  pEditor->GoToAddress(0x20000000, false, false);
  pEditor->MarkChanged(0x20000000, 4);  // what the last step changed
  ASSERT_EQ(pEditor->GetChangeMarks().size(), 4u);
  const QString sLoad = Do("Debug.LoadSnapshot \"" + sPath + "\"");
  ASSERT_EQ(Result("Debug.LoadSnapshot"), 1) << sLoad.toStdString();
  EXPECT_TRUE(pEditor->GetChangeMarks().empty());
}

}  // namespace
