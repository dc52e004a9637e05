// The semihosting service on the emulated target: our own program makes its
// requests with the ARM and RISC-V trap instructions, the service answers
// them on the host and the program checks every answer.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "TargetSession.h"
#include "terminal/SemiHost.h"
#include "terminal/SemihostSettings.h"
#include "terminal/TerminalWindow.h"

using namespace DeviceTest;

namespace {

class SemihostTarget : public ::testing::TestWithParam<CoreTarget> {
protected:
  void SetUp() override {
    if (GetParam().Qemu && !TestSupport::CQemuServer::IsAvailable(GetParam().Core)) GTEST_SKIP() << "no QEMU";
    ASSERT_TRUE(m_Dir.isValid());
    m_OldDir = QDir::currentPath();
    QDir::setCurrent(m_Dir.path());
    ASSERT_TRUE(m_Session.Open("semihost", GetParam()));
    CTerminalWindow::GetInstance()->Clear();
  }
  void TearDown() override {
    if (CSemiHost::Exists()) CSemiHost::GetInstance()->ClearHaltBreakpoint();
    SemihostParseConfig(QString());
    m_Session.Close();
    if (!m_OldDir.isEmpty()) QDir::setCurrent(m_OldDir);
  }
  U32 ReadWord(const char* sSym) {
    U32 Value = 0;
    U8 aStatus[4];
    m_Session.pDevice->ReadMemSync(CTargetSession::Sym(sSym), nullptr, 4, AW_ANY, 0, reinterpret_cast<U8*>(&Value),
                                   aStatus);
    return Value;
  }

  QTemporaryDir m_Dir;
  QString m_OldDir;
  CTargetSession m_Session;
};

TEST_P(SemihostTarget, ProgramRunsThroughFilesConsolePrintfTimeAndExit) {
  SemihostParseConfig(QStringLiteral("AllowOpenWrite=1,AllowOpenRead=1"));
  ASSERT_TRUE(m_Session.ConnectDownloadReset());
  ASSERT_EQ(SemihostInit(), 0);
  CTerminalWindow::GetInstance()->Clear();  // the reset separator
  m_Session.Rec.Clear();
  ASSERT_EQ(m_Session.pDevice->ContinueAsync(GO_USER), 0);
  ASSERT_TRUE(PumpUntil([&] { return ReadWord("g_step") >= 10 && CSemiHost::GetInstance()->GetCurrentOperation() == -1 &&
                                     m_Session.Rec.Count("ResumeDone") > 0 && !m_Session.pDevice->IsHaltedPublished(); }))
      << "step " << ReadWord("g_step");
  EXPECT_EQ(ReadWord("g_step"), 10u);
  EXPECT_EQ(m_Session.Rec.Count("HaltDone"), 0);  // requests are no halts for the windows
  EXPECT_EQ(CTerminalWindow::GetInstance()->GetText().toStdString(),
            "hello from the target\nvia SYS_WRITE\nprintf=-1, 42, 0xff,  3.14|z\n");
  QFile Written(m_Dir.filePath("semihost-out.txt"));
  ASSERT_TRUE(Written.open(QIODevice::ReadOnly));
  EXPECT_EQ(Written.readAll(), "written by the target\n");
  char acBack[12] = {};
  U8 aStatus[12];
  m_Session.pDevice->ReadMemSync(CTargetSession::Sym("g_readBack"), nullptr, 11, AW_ANY, 0,
                                 reinterpret_cast<U8*>(acBack), aStatus);
  EXPECT_STREQ(acBack, "the target\n");
  EXPECT_EQ(CSemiHost::GetInstance()->GetNumOpenFiles(), 0);
}

TEST_P(SemihostTarget, RefusedOpenCreatesNoFileAndTheProgramRunsOn) {
  SemihostParseConfig(QStringLiteral("AllowOpenWrite=2"));
  ASSERT_TRUE(m_Session.ConnectDownloadReset());
  ASSERT_EQ(SemihostInit(), 0);
  ASSERT_EQ(m_Session.pDevice->ContinueAsync(GO_USER), 0);
  // Every request but the file's is answered: 2 steps before it, printf and time after it.
  ASSERT_TRUE(PumpUntil([&] { return ReadWord("g_time") != 0 && CSemiHost::GetInstance()->GetCurrentOperation() == -1; }));
  PumpFor(100);
  EXPECT_FALSE(QFile::exists(m_Dir.filePath("semihost-out.txt")));
  EXPECT_TRUE(CTerminalWindow::GetInstance()->GetText().contains("printf=-1"));
}

INSTANTIATE_TEST_SUITE_P(Cores, SemihostTarget, ::testing::Values(kArmTarget, kRiscvTarget),
                         [](const ::testing::TestParamInfo<CoreTarget>& Info) {
                           return std::string(Info.param.Core) + (Info.param.Qemu ? "_Qemu" : "");
                         });

}  // namespace
