// The semihosting service on the emulated target and on QEMU: our own
// program makes its requests through a function with the ARM or RISC-V trap
// instruction (served at the trap, or at a breakpoint on the function in the
// halt-breakpoint mode), the service answers them on the host and the
// program checks every answer; a program on the C library's own semihosting
// start-up runs from reset to its exit as it does under QEMU's semihosting.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "TargetSession.h"
#include "commands/ConsoleWindow.h"
#include "terminal/SemiHost.h"
#include "terminal/SemihostSettings.h"
#include "terminal/TerminalWindow.h"

using namespace DeviceTest;

namespace {

struct SEMIHOST_CASE {
  CoreTarget Target;
  const char* sMode;  // configuration added for the run
};

class SemihostTarget : public ::testing::TestWithParam<SEMIHOST_CASE> {
protected:
  void SetUp() override {
    if (GetParam().Target.Qemu && !TestSupport::CQemuServer::IsAvailable(GetParam().Target.Core)) {
      GTEST_SKIP() << "no QEMU";
    }
    ASSERT_TRUE(m_Dir.isValid());
    m_OldDir = QDir::currentPath();
    QDir::setCurrent(m_Dir.path());
    CTerminalWindow::GetInstance()->Clear();
  }
  void TearDown() override {
    if (CSemiHost::Exists()) CSemiHost::GetInstance()->ClearHaltBreakpoint();
    SemihostParseConfig(QString());
    if (m_Session.pFile) m_Session.Close();
    if (!m_OldDir.isEmpty()) QDir::setCurrent(m_OldDir);
  }
  // Runs the program from reset; each of the flags named is set to 1 first.
  void Start(const char* sProgram, const QString& sConfig, const char* sOpt = "O0", int Dwarf = 5,
             const QStringList& aFlags = {}) {
    ASSERT_TRUE(m_Session.Open(sProgram, GetParam().Target, sOpt, Dwarf));
    SemihostParseConfig(sConfig + QLatin1Char(',') + QLatin1String(GetParam().sMode));
    ASSERT_TRUE(m_Session.ConnectDownloadReset());
    ASSERT_EQ(SemihostInit(), 0);
    CTerminalWindow::GetInstance()->Clear();  // the reset separator
    m_Session.Rec.Clear();
    for (const QString& sFlag : aFlags) {
      const U32 One = 1;
      m_Session.pDevice->WriteMemAsync(CTargetSession::Sym(sFlag.toLatin1().constData()), 4,
                                       reinterpret_cast<const U8*>(&One), 0, AW_ANY, 0, nullptr);
    }
    ASSERT_EQ(m_Session.pDevice->ContinueAsync(GO_USER), 0);
  }
  U32 ReadWord(const char* sSym) {
    U32 Value = 0;
    U8 aStatus[4];
    const int rc = m_Session.pDevice->ReadMemSync(CTargetSession::Sym(sSym), nullptr, 4, AW_ANY,
                                   GetParam().Target.Qemu ? static_cast<U32>(MAF_HALT) : 0u,
                                   reinterpret_cast<U8*>(&Value), aStatus);
    EXPECT_EQ(rc, 4) << sSym;
    return Value;
  }
  bool Served() { return CSemiHost::GetInstance()->GetCurrentOperation() == -1; }
  U32 ReadEdge(int Index) {
    U32 Value = 0;
    U8 aStatus[4];
    m_Session.pDevice->ReadMemSync(CTargetSession::Sym("g_edge") + 4u * static_cast<U32>(Index), nullptr, 4, AW_ANY,
                                   GetParam().Target.Qemu ? static_cast<U32>(MAF_HALT) : 0u,
                                   reinterpret_cast<U8*>(&Value), aStatus);
    return Value;
  }
  void WriteHostFile(const char* sName, const QByteArray& Text) {
    QFile File(m_Dir.filePath(QLatin1String(sName)));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Text);
  }
  QByteArray ReadHostFile(const char* sName) {
    QFile File(m_Dir.filePath(QLatin1String(sName)));
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<none>");
  }

  QTemporaryDir m_Dir;
  QString m_OldDir;
  CTargetSession m_Session;
};

TEST_P(SemihostTarget, ProgramRunsThroughFilesConsolePrintfTimeAndExit) {
  Start("semihost", QStringLiteral("AllowOpenWrite=1,AllowOpenRead=1"));
  ASSERT_TRUE(PumpUntil([&] { return Served() && ReadWord("g_step") >= 10; }, 15000)) << "step " << ReadWord("g_step");
  EXPECT_EQ(ReadWord("g_step"), 10u);
  EXPECT_EQ(CTerminalWindow::GetInstance()->GetText().toStdString(),
            "hello from the target\nvia SYS_WRITE\nprintf=-1, 42, 0xff,  3.14|z\n");
  QFile Written(m_Dir.filePath("semihost-out.txt"));
  ASSERT_TRUE(Written.open(QIODevice::ReadOnly));
  EXPECT_EQ(Written.readAll(), "written by the target\n");
  char acBack[12] = {};
  U8 aStatus[12];
  m_Session.pDevice->ReadMemSync(CTargetSession::Sym("g_readBack"), nullptr, 11, AW_ANY,
                                 GetParam().Target.Qemu ? static_cast<U32>(MAF_HALT) : 0u,
                                 reinterpret_cast<U8*>(acBack), aStatus);
  EXPECT_STREQ(acBack, "the target\n");
  EXPECT_EQ(CSemiHost::GetInstance()->GetNumOpenFiles(), 0);
}

TEST_P(SemihostTarget, RefusedOpenCreatesNoFileAndTheProgramRunsOn) {
  Start("semihost", QStringLiteral("AllowOpenWrite=2"));
  ASSERT_TRUE(PumpUntil([&] { return Served() && ReadWord("g_time") != 0; }, 15000));
  EXPECT_FALSE(QFile::exists(m_Dir.filePath("semihost-out.txt")));
  EXPECT_TRUE(CTerminalWindow::GetInstance()->GetText().contains("printf=-1"));
  EXPECT_EQ(ReadWord("g_step"), 4u);  // the six checks of the file fail
}

// The C library's start-up and printf; the terminal shows what QEMU's own
// semihosting prints for the same program.
TEST_P(SemihostTarget, LibraryStartUpRunsToItsExit) {
  if (GetParam().Target.Qemu) {
    GTEST_SKIP() << "the C library traps where no breakpoint can stand, and QEMU without its own semihosting "
                    "does not stop at a trap";
  }
  const QString sPath = TestSupport::ProgramPath("semihosting/semihosting", GetParam().Target.Core, "O2", 5);
  const char* const sExpected =
      "Hello through semihosting\nfib(8) = 21, 33.33%\nfib(16) = 987, 25.00%\nfib(24) = 46368, 20.00%\n";
  Start("semihosting/semihosting", QString(), "O2", 5);
  ASSERT_TRUE(PumpUntil([&] { return CTerminalWindow::GetInstance()->GetText().endsWith("20.00%\n"); }, 20000))
      << CTerminalWindow::GetInstance()->GetText().toStdString();
  EXPECT_EQ(CTerminalWindow::GetInstance()->GetText().toStdString(), sExpected);
  // With TAVRO_SCREENSHOT_DIR set, a picture of the terminal for the closing note.
  const QString sShotDir = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
  if (!sShotDir.isEmpty() && !GetParam().Target.Qemu && *GetParam().sMode == 0) {
    CTerminalWindow* pTerminal = CTerminalWindow::GetInstance();
    pTerminal->resize(640, 260);
    pTerminal->show();
    PumpFor(200);
    pTerminal->grab().save(sShotDir + "/s15a-terminal-" + GetParam().Target.Core + ".png");
    pTerminal->hide();
  }
  if (!TestSupport::CQemuServer::IsAvailable(GetParam().Target.Core)) return;
  QProcess Qemu;
  const bool Arm = QByteArray(GetParam().Target.Core) == "cm3";
  Qemu.setProcessChannelMode(QProcess::MergedChannels);
  Qemu.start(Arm ? "qemu-system-arm" : "qemu-system-riscv32",
             {"-M", Arm ? "lm3s6965evb" : "sifive_e", "-nographic", "-monitor", "none", "-semihosting", "-kernel", sPath});
  ASSERT_TRUE(Qemu.waitForFinished(20000));
  // QEMU's own semihosting prints the same (among QEMU's own notices).
  EXPECT_TRUE(Qemu.readAll().contains(sExpected));
}

INSTANTIATE_TEST_SUITE_P(Cores, SemihostTarget,
                         ::testing::Values(SEMIHOST_CASE{kArmTarget, "ModeBP=1"}, SEMIHOST_CASE{kRiscvTarget, "ModeBP=1"},
                                           SEMIHOST_CASE{kArmTarget, ""}, SEMIHOST_CASE{kRiscvTarget, ""},
                                           SEMIHOST_CASE{kArmQemuTarget, ""}, SEMIHOST_CASE{kRiscvQemuTarget, ""}),
                         [](const ::testing::TestParamInfo<SEMIHOST_CASE>& Info) {
                           return std::string(Info.param.Target.Core) + (Info.param.Target.Qemu ? "_Qemu" : "") +
                                  (*Info.param.sMode ? "_Trap" : "_HaltBP");
                         });

}  // namespace
