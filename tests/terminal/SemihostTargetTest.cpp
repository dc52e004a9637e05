// The semihosting service on the emulated target and on QEMU: our own
// program makes its requests through a function with the ARM or RISC-V trap
// instruction (served at the trap, or at a breakpoint on the function in the
// halt-breakpoint mode), the service answers them on the host and the
// program checks every answer; a program on the C library's own semihosting
// start-up runs from reset to its exit as it does under QEMU's semihosting
// (in the halt-breakpoint mode through breakpoints on the library's traps).
#include <ostream>
#include <gtest/gtest.h>

#include <QPushButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <map>
#include <vector>

#include "TargetSession.h"
#include "support/GdbOnQemu.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolLookup.h"
#include "views/ObjdumpListing.h"
#include "gui/MessageBox.h"
#include "commands/ConsoleWindow.h"
#include "terminal/SemiHost.h"
#include "terminal/SemihostSettings.h"
#include "terminal/TerminalWindow.h"
#include "target/CoreLayer.h"
#include "target/ProbeLock.h"

using namespace DeviceTest;

namespace {

struct SEMIHOST_CASE {
  CoreTarget Target;
  const char* sMode;  // configuration added for the run
};
// Readable and the same in every build (ctest names the tests by it).
inline void PrintTo(const SEMIHOST_CASE& c, std::ostream* pOs) {
  *pOs << "{" << ::testing::PrintToString(c.Target) << ", " << (*c.sMode ? c.sMode : "halt breakpoint") << "}";
}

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
    Stop();
    if (!m_OldDir.isEmpty()) QDir::setCurrent(m_OldDir);
  }
  // Ends the run: semihosting down, the session closed.
  void Stop() {
    if (CSemiHost::Exists()) CSemiHost::GetInstance()->ClearHaltBreakpoint();
    SemihostParseConfig(QString());
    if (m_Session.pFile) m_Session.Close();
  }
  // Runs the program from reset; each of the flags named is set to 1 first.
  void Start(const char* sProgram, const QString& sConfig, const char* sOpt = "O0", int Dwarf = 5,
             const QStringList& aFlags = {}) {
    ASSERT_TRUE(m_Session.Open(sProgram, GetParam().Target, sOpt, Dwarf));
    SemihostParseConfig(sConfig + QLatin1Char(',') + QLatin1String(GetParam().sMode));
    ASSERT_TRUE(m_Session.ConnectDownloadReset());
    // The halted reset leaves its separator in the terminal.
    EXPECT_TRUE(PumpUntil([] { return CTerminalWindow::GetInstance()->GetText().contains("- TARGET RESET -"); }, 3000));
    // The start-up clears the flags: they are set at main.
    if (!aFlags.isEmpty()) {
      ASSERT_TRUE(m_Session.RunTo(CTargetSession::Sym("main")));
    }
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
  // Whether the console shows the text (within three seconds).
  static bool Shows(const char* sText) {
    return PumpUntil([sText] { return CConsoleWindow::GetInstance()->GetText().contains(QLatin1String(sText)); }, 3000);
  }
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

// AllowOpenWrite 0 or 2 refuses the program's open for writing without a question;
// with the key absent the question names the file, and No refuses the open. Either
// way the open gives -1, no file appears or changes and the program runs on.
TEST_P(SemihostTarget, RefusedOpenCreatesNoFileAndTheProgramRunsOn) {
  const struct {
    const char* sConfig;
    const char* sLogged;
    bool Exists;  // the file is there before, and stays as it was
  } aCases[] = {
      {"AllowOpenWrite=0", "Command SysOpen with mode read/write not permitted.", false},
      {"AllowOpenWrite=2", "Command SysOpen with mode read/write not permitted.", true},
      {"AllowOpenRead=1", "Command SysOpen not executed: rejected by user.", false},
  };
  for (const auto& Case : aCases) {
    SCOPED_TRACE(Case.sConfig);
    QFile::remove(m_Dir.filePath("semihost-out.txt"));
    if (Case.Exists) WriteHostFile("semihost-out.txt", "kept\n");
    QStringList aAsked;
    QTimer Answer;  // a question about a file is answered No
    QObject::connect(&Answer, &QTimer::timeout, [&aAsked] {
      auto* pBox = qobject_cast<CMessageBox*>(QApplication::activeModalWidget());
      if (pBox == nullptr || pBox->windowTitle().trimmed() != QLatin1String("Unsafe semihosting request")) return;
      aAsked.append(pBox->GetMessageLabel()->text());
      pBox->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::No)->click();
    });
    Answer.start(20);
    CConsoleWindow::GetInstance()->Clear();
    Start("semihost", QLatin1String(Case.sConfig));
    // The program has made its last check once it exits (g_time is set before the check
    // that counts it).
    ASSERT_TRUE(PumpUntil(
        [&] { return Served() && CConsoleWindow::GetInstance()->GetText().contains(QLatin1String("application exited")); },
        15000));
    EXPECT_EQ(ReadHostFile("semihost-out.txt"), Case.Exists ? QByteArray("kept\n") : QByteArray("<none>"));
    EXPECT_TRUE(CTerminalWindow::GetInstance()->GetText().contains("printf=-1"));
    EXPECT_EQ(ReadWord("g_step"), 4u);  // the six checks of the file fail
    EXPECT_TRUE(Shows(Case.sLogged)) << CConsoleWindow::GetInstance()->GetText().toStdString();
    if (QByteArray(Case.sConfig).startsWith("AllowOpenWrite")) {
      EXPECT_TRUE(aAsked.isEmpty());
    } else {
      ASSERT_EQ(aAsked.size(), 1);
      EXPECT_TRUE(aAsked[0].startsWith("The target application tries to open a file for reading and writing."))
          << aAsked[0].toStdString();
      EXPECT_TRUE(aAsked[0].endsWith("Filename: semihost-out.txt")) << aAsked[0].toStdString();
    }
    Stop();
  }
}

// The edges of the operation table: the two appending open modes, a rename over an
// existing file and a failed one that keeps it, a command line that fills its buffer,
// the terminal handle, the refused and unknown operations, a 10,000-byte terminal write
// in its pieces of 4,095 bytes, and an operation that gets no answer.
TEST_P(SemihostTarget, EdgesOfTheOperationTable) {
  if (*GetParam().sMode) GTEST_SKIP() << "once for each target";
  WriteHostFile("semihost-append.txt", "start\n");
  WriteHostFile("semihost-renamed.txt", "old\n");
  int nAsked = 0;
  QTimer Answer;  // every question whether to replace a file is answered Yes
  QObject::connect(&Answer, &QTimer::timeout, [&nAsked] {
    QWidget* pBox = QApplication::activeModalWidget();
    if (pBox == nullptr || pBox->windowTitle().trimmed() != QLatin1String("Confirm Overwrite")) return;
    ++nAsked;
    pBox->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Yes)->click();
  });
  Answer.start(20);
  CConsoleWindow::GetInstance()->Clear();
  Start("semihost", QStringLiteral("AllowOpenWrite=1,AllowOpenRead=1,AllowRename=1,TargetCmdLine=prog -v -x"), "O0",
        5, {QStringLiteral("g_edges")});
  ASSERT_TRUE(PumpUntil([&] { return CSemiHost::GetInstance()->GetCurrentOperation() == 23; }, 15000));
  EXPECT_EQ(ReadWord("g_edgesDone"), 1u);
  EXPECT_EQ(ReadEdge(0), 0u);  // both appends wrote everything
  EXPECT_EQ(ReadEdge(1), 0u);
  EXPECT_EQ(ReadEdge(2), 0u);            // renamed over the existing file
  EXPECT_EQ(ReadEdge(3), 0xFFFFFFFFu);   // no such file any more: the replaced file stays
  EXPECT_EQ(nAsked, 2);
  EXPECT_FALSE(QFile::exists(m_Dir.filePath("semihost-append.txt")));
  EXPECT_EQ(ReadHostFile("semihost-renamed.txt"), "start\nten\neleven\n");
  char acCmd[8] = {};
  U8 aStatus[8];
  m_Session.pDevice->ReadMemSync(CTargetSession::Sym("g_cmdLine"), nullptr, 8, AW_ANY,
                                 GetParam().Target.Qemu ? static_cast<U32>(MAF_HALT) : 0u,
                                 reinterpret_cast<U8*>(acCmd), aStatus);
  EXPECT_EQ(ReadEdge(4), 0u);
  EXPECT_EQ(ReadEdge(5), 7u);
  EXPECT_EQ(QByteArray(acCmd, 8), QByteArray("prog -v\0", 8));
  EXPECT_EQ(ReadEdge(6), 1u);  // the terminal handle is a terminal
  for (int i : {7, 8, 9}) EXPECT_EQ(ReadEdge(i), 0xFFFFFFFFu) << i;
  EXPECT_EQ(ReadEdge(10), 0u);
  EXPECT_EQ(CTerminalWindow::GetInstance()->GetText(), QString(10, 'a') + QString(20, 'b') + QString(1810, 'c'));
  EXPECT_TRUE(Shows("Command SYS_TMPNAM failed: declined for security reasons."));
  EXPECT_TRUE(Shows("Command SYS_SYSTEM failed: target tries to pass a command to host command interpreter. "
                    "Declined for security reasons."));
  EXPECT_TRUE(Shows("unsupported semihosting opcode 11"));
  // Operation 23 gets no answer: the core waits at the request.
  PumpFor(300);
  EXPECT_EQ(ReadWord("g_edgesDone"), 1u);
  EXPECT_EQ(CSemiHost::GetInstance()->GetCurrentOperation(), 23);
}

// A reset while the program waits for a line from the terminal ends the request: the
// input request is cancelled, and its answer does not reach the core after the reset
// (in the halt-breakpoint mode it would return from the request function, to the
// return address of the program before the reset).
TEST_P(SemihostTarget, ResetWhileTheProgramWaitsForInputLeavesTheCoreAtItsReset) {
  if (*GetParam().sMode) GTEST_SKIP() << "once for each target";
  Start("semihost", QStringLiteral("InputViaTerminal=1,AllowOpenWrite=0,AllowOpenRead=0"), "O0", 5,
        {QStringLiteral("g_askInput")});
  CTerminalWindow* pTerminal = CTerminalWindow::GetInstance();
  ASSERT_TRUE(PumpUntil([&] { return pTerminal->IsInputRequested(); }, 15000));
  EXPECT_EQ(CSemiHost::GetInstance()->GetCurrentOperation(), 6);
  ASSERT_TRUE(m_Session.Reset());
  const U64 ResetPC = m_Session.pDevice->GetPC();
  PumpFor(300);
  EXPECT_FALSE(pTerminal->IsInputRequested());
  EXPECT_EQ(CSemiHost::GetInstance()->GetCurrentOperation(), -1);
  U64 PC = 0;
  int Halted = 0;
  {
    CProbeLock Probe;
    Halted = VEZOVUZE_IsHalted();
    PC = VEZOVUZE_ReadReg(static_cast<U32>(CORE_GetPCTriloIndex()));
  }
  EXPECT_EQ(Halted, 1);
  EXPECT_EQ(PC, ResetPC);
}

// A request that the core makes as the session ends gets no service after the end was
// asked for: the device thread is held back here, as on a loaded machine, so that a
// request reaches the service only after the disconnect was posted. The service reads
// nothing of the target that is going away (the program's requests print or ask) and
// asks nothing.
TEST_P(SemihostTarget, RequestMadeAsTheSessionEndsGetsNoService) {
  Start("semihost", QString());
  // Events are handled until the core stands at a request whose event waits.
  const QDeadlineTimer Deadline(15000);
  while (!m_Session.pDevice->IsAtSemihostingRequest() && !Deadline.hasExpired()) {
    QCoreApplication::processEvents();
    QThread::msleep(1);
  }
  ASSERT_TRUE(m_Session.pDevice->IsAtSemihostingRequest());
  const QString sShown = CTerminalWindow::GetInstance()->GetText();
  {
    QMutexLocker HoldDevice(m_Session.pDevice->GetDeviceMutex());
    m_Session.pDevice->DisconnectAsync();
    PumpFor(300);
  }
  Stop();
  EXPECT_EQ(CTerminalWindow::GetInstance()->GetText(), sShown);
  EXPECT_EQ(CSemiHost::GetInstance()->GetCurrentOperation(), -1);
}

// An instruction step at the trap serves the request as a run onto it does: stopped at a
// breakpoint on the trap before the program's first request, one step writes the text
// to the terminal and ends past the trap with the answer in the program; the program
// then runs through its other requests to its exit.
TEST_P(SemihostTarget, AnInstructionStepAtTheTrapServesTheRequest) {
  if (GetParam().Target.Qemu || !*GetParam().sMode) GTEST_SKIP() << "once for each emulated target, where the program stops at its trap";
  ASSERT_TRUE(m_Session.Open("semihost", GetParam().Target));
  SemihostParseConfig(QStringLiteral("AllowOpenWrite=1,AllowOpenRead=1,") + QLatin1String(GetParam().sMode));
  ASSERT_TRUE(m_Session.ConnectDownloadReset());
  ASSERT_TRUE(m_Session.RunTo(CTargetSession::Sym("main") & ~1ull));
  ASSERT_EQ(SemihostInit(), 0);
  CTerminalWindow::GetInstance()->Clear();
  // The trap instruction in the program's request function.
  const bool Arm = QByteArray(GetParam().Target.Core) == "cm3";
  const U64 Func = CTargetSession::Sym("ZORVEL_SEMIHOST_DebugHalt") & ~1ull;
  U8 aCode[64] = {};
  ASSERT_EQ(m_Session.pDevice->ReadMemSync(Func, nullptr, sizeof(aCode), AW_ANY, MAF_NO_CACHE, aCode, nullptr),
            static_cast<int>(sizeof(aCode)));
  const int At = QByteArray(reinterpret_cast<const char*>(aCode), sizeof(aCode))
                     .indexOf(Arm ? QByteArray::fromHex("abbe") : QByteArray::fromHex("73001000"));
  ASSERT_GE(At, 0);
  const U64 Trap = Func + static_cast<U64>(At);
  m_Session.pDevice->SetBreakpointAsync(Trap, BP_STATE_ON, BP_TYPE_ANY);
  m_Session.Rec.Clear();
  ASSERT_EQ(m_Session.pDevice->ContinueAsync(GO_USER), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_Session.Rec.Count("HaltDone") > 0; }, 15000));
  ASSERT_EQ(m_Session.pDevice->GetPC(), Trap);
  EXPECT_EQ(CTerminalWindow::GetInstance()->GetText(), QString());  // a breakpoint's halt serves nothing

  m_Session.Rec.Clear();
  ASSERT_EQ(m_Session.pDevice->StepInstAsync(), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_Session.Rec.Count("StepInstDone") > 0; }, 5000));
  EXPECT_EQ(CTerminalWindow::GetInstance()->GetText(), QStringLiteral("hello from the target\n"));
  EXPECT_TRUE(Served());
  EXPECT_EQ(m_Session.pDevice->GetPC(), Trap + (Arm ? 2 : 4));
  EXPECT_EQ(m_Session.Rec.Last("StepInstDone")->a, Trap + (Arm ? 2 : 4));
  EXPECT_TRUE(m_Session.pDevice->IsHaltedPublished());
  EXPECT_EQ(m_Session.Rec.Count("HaltDone"), 0);
  EXPECT_EQ(m_Session.Rec.Count("ResumeDone"), 0);  // the step did not run the program on

  m_Session.pDevice->ClearBreakpointAsync(Trap);
  ASSERT_EQ(m_Session.pDevice->ContinueAsync(GO_USER), 0);
  ASSERT_TRUE(PumpUntil([&] { return Served() && ReadWord("g_step") >= 10; }, 15000)) << "step " << ReadWord("g_step");
  EXPECT_EQ(ReadWord("g_step"), 10u);
  EXPECT_EQ(CTerminalWindow::GetInstance()->GetText().toStdString(),
            "hello from the target\nvia SYS_WRITE\nprintf=-1, 42, 0xff,  3.14|z\n");
}

// The C library's start-up and printf; the terminal shows what QEMU's own
// semihosting prints for the same program. In the halt-breakpoint mode the
// library's requests stop at breakpoints on its trap instructions (QEMU without
// its own semihosting does not stop at a trap).
TEST_P(SemihostTarget, LibraryStartUpRunsToItsExit) {
  const QString sPath = TestSupport::ProgramPath("semihosting/semihosting", GetParam().Target.Core, "O2", 5);
  const char* const sExpected =
      "Hello through semihosting\nfib(8) = 21, 33.33%\nfib(16) = 987, 25.00%\nfib(24) = 46368, 20.00%\n";
  Start("semihosting/semihosting", QString(), "O2", 5);
  // The library has no halt function: in the halt-breakpoint mode a breakpoint stands
  // on each trap instruction that objdump lists, and nowhere else.
  const bool Arm = QByteArray(GetParam().Target.Core) == "cm3";
  std::vector<U64> aTraps;
  if (*GetParam().sMode == 0) {
    const std::map<U64, OBJDUMP_ITEM> Listing =
        RunObjdump(Arm ? "arm-none-eabi-objdump" : "riscv64-unknown-elf-objdump", sPath);
    const auto EncodingAt = [&Listing](U64 Addr) {
      const auto It = Listing.find(Addr);
      return It == Listing.end() ? QString() : It->second.Encoding;
    };
    for (const auto& Item : Listing) {
      if (Arm ? Item.second.Encoding == "BEAB"
              : Item.second.Encoding == "00100073" && EncodingAt(Item.first - 4) == "01F01013" &&
                    EncodingAt(Item.first + 4) == "40705013") {
        aTraps.push_back(Item.first);
      }
    }
    EXPECT_FALSE(aTraps.empty());
  }
  std::vector<U64> aSet = CSemiHost::GetInstance()->GetTrapBreakpoints();
  std::sort(aSet.begin(), aSet.end());
  EXPECT_EQ(aSet, aTraps);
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
  Qemu.setProcessChannelMode(QProcess::MergedChannels);
  Qemu.start(Arm ? "qemu-system-arm" : "qemu-system-riscv32",
             {"-M", Arm ? "lm3s6965evb" : "sifive_e", "-nographic", "-monitor", "none", "-semihosting", "-kernel", sPath});
  ASSERT_TRUE(Qemu.waitForFinished(20000));
  // QEMU's own semihosting prints the same (among QEMU's own notices).
  EXPECT_TRUE(Qemu.readAll().contains(sExpected));
}

// The C library's start-up asks for the heap, the extensions and the command line on
// every start: each gets a quiet answer, the heap and stack those QEMU's semihosting gives
// the same program (read by gdb-multiarch at main).
TEST_P(SemihostTarget, LibraryStartUpQuestionsGetQuietAnswersAsFromQemu) {
  const bool Arm = QByteArray(GetParam().Target.Core) == "cm3";
  const QString sPath = TestSupport::ProgramPath("semihosting/semihosting", GetParam().Target.Core, "O2", 5);
  CConsoleWindow::GetInstance()->Clear();
  // From reset through the start-up's requests to a breakpoint at main.
  ASSERT_TRUE(m_Session.Open("semihosting/semihosting", GetParam().Target, "O2", 5));
  SemihostParseConfig(QLatin1String(GetParam().sMode));
  ASSERT_TRUE(m_Session.ConnectDownloadReset());
  ASSERT_EQ(SemihostInit(), 0);
  const U64 Main = CTargetSession::Sym("main") & ~1ull;
  m_Session.pDevice->SetBreakpointAsync(Main, BP_STATE_ON, BP_TYPE_ANY);
  m_Session.Rec.Clear();
  ASSERT_EQ(m_Session.pDevice->ContinueAsync(GO_USER), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_Session.pDevice->IsHaltedPublished() && m_Session.pDevice->GetPC() == Main; },
                        20000));
  const QString sConsole = CConsoleWindow::GetInstance()->GetText();
  for (const char* sError : {"SYS_HeapInfo", "SYS_OPEN failed", "SYS_GetCmdLine failed", "unsupported semihosting"}) {
    EXPECT_FALSE(sConsole.contains(QLatin1String(sError))) << sError << "\n" << sConsole.toStdString();
  }
  if (!Arm || !TestSupport::CQemuServer::IsAvailable("cm3")) return;
  // newlib's start-up keeps the answer in its block {heap base, heap limit, stack base,
  // stack limit}.
  // The block's one global name is its third word.
  U64 Block = ~0ull;
  for (const ELF_SYM_HANDLE h : ELFWRAP_FindSymsByName(QStringLiteral("__stack_base__"), false, false, false, true, false)) {
    Block = ELF_GetSymValue(h) - 8;
  }
  U32 aBlock[4] = {};
  U8 aStatus[16];
  ASSERT_EQ(m_Session.pDevice->ReadMemSync(Block, nullptr, 16, AW_ANY,
                                           GetParam().Target.Qemu ? static_cast<U32>(MAF_HALT) : 0u,
                                           reinterpret_cast<U8*>(aBlock), aStatus),
            16)
      << std::hex << Block << " halted " << m_Session.pDevice->IsHaltedPublished() << " pc " << m_Session.pDevice->GetPC();
  QString aOurs;
  for (const U32 Word : aBlock) {
    aOurs += QStringLiteral("0x%1 ").arg(Word, 8, 16, QLatin1Char('0'));
  }
  QString sGdbError;
  const QString sOut = TestSupport::GdbOnQemu(
      "cm3", sPath,
      {"break *main", "continue",
       "printf \"heap %08x %08x %08x %08x\\n\", *(unsigned*)&HeapBase, *(unsigned*)&HeapLimit, "
       "*(unsigned*)&__stack_base__, *(unsigned*)&StackLimit"},
      {"-semihosting"}, &sGdbError);
  const qsizetype At = sOut.indexOf(QStringLiteral("heap "));
  ASSERT_GE(At, 0) << sOut.toStdString() << sGdbError.toStdString();
  QString aQemu;
  for (const QString& sWord : sOut.mid(At + 5).section('\n', 0, 0).split(' ', Qt::SkipEmptyParts)) {
    aQemu += QStringLiteral("0x") + sWord + QLatin1Char(' ');
  }
  EXPECT_EQ(aOurs.toStdString(), aQemu.toStdString());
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
