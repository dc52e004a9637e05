// The Terminal window: text from ZYM and SWO of the channels program, typed
// input to the target through ZYM and through semihosting input requests,
// the data limit, the reset separator and the log file.
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include "TargetSession.h"
#include "base/SysVars.h"
#include "support/LogConsoleRecorder.h"
#include "terminal/SemiHost.h"
#include "terminal/SemihostSettings.h"
#include "terminal/TerminalWindow.h"

using namespace DeviceTest;

namespace {

// Drives the terminal window with key presses and direct calls, then checks its text, the log
// console, the log file and variables of the program on the target. The window is one shared
// instance, so SetUp clears it and TearDown undoes captures, settings and the session for the next
// test. Tests with a target open m_Session, connect, let the program run and wait in PumpUntil for
// a visible effect before they read results. The data limit and log file tests need no target and
// call the window directly.
void SetSysVar(int Id, U64 Value) { SYSVAR_SetValue(&SysVarTable[Id], Value, false); }

class TerminalWindow : public ::testing::Test {
protected:
  void SetUp() override {
    LOG_SetConsole(&m_Log);
    m_pWindow = CTerminalWindow::GetInstance();
    m_pWindow->Clear();
    m_pWindow->show();
    // A failure here skips the test body, but TearDown still runs.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pWindow));
  }
  void TearDown() override {
    m_pWindow->SetLogFile(QString());
    m_pWindow->SetCaptureZYM(false);
    m_pWindow->SetCaptureSWO(false);
    // Tests without a target never open the session and skip this.
    if (m_Session.pFile) {
      if (CSemiHost::Exists()) CSemiHost::GetInstance()->ClearHaltBreakpoint();
      m_Session.Close();
    }
    SemihostParseConfig(QString());
    // A test that sets another variable must add it here, or its value stays for later tests.
    for (int Id : {PREF_TERMINAL_DATA_LIMIT, PREF_TERMINAL_EOL_FORMAT, PREF_TERMINAL_ZERO_TERM_INPUT,
                   PREF_TERMINAL_NO_CONTROL_CHARS, PREF_TERMINAL_ECHO_INPUT, VAR_SWO_CPU_SPEED}) {
      SYSVAR_ResetToDefault(Id);
    }
    m_pWindow->hide();
    // m_Log dies with the fixture, so the console must not keep pointing at it.
    LOG_SetConsole(nullptr);
  }
  // Takes the texts recorded since the last call; to check the same texts twice, keep the returned
  // list.
  QStringList Logged() {
    QStringList Texts;
    for (const CONSOLE_TEXT& t : m_Log.TakeTexts()) Texts.append(t.sText.trimmed());
    return Texts;
  }
  QByteArray ReadTarget(const char* sSym, U32 Size) {
    QByteArray Bytes(static_cast<int>(Size), '\0');
    std::vector<U8> aStatus(Size);
    m_Session.pDevice->ReadMemSync(CTargetSession::Sym(sSym), nullptr, Size, AW_ANY, 0,
                                   reinterpret_cast<U8*>(Bytes.data()), aStatus.data());
    return Bytes;
  }
  // Copies the bytes in host order, which suits a target of the same endianness.
  U32 ReadWord(const char* sSym) {
    const QByteArray Bytes = ReadTarget(sSym, 4);
    U32 Value;
    std::memcpy(&Value, Bytes.constData(), 4);
    return Value;
  }
  // The closing key goes to the input line as well; Return is what sends the text.
  void Type(const QString& sText, Qt::Key Key = Qt::Key_Return) {
    QTest::keyClicks(m_pWindow->GetInputLine(), sText);
    QTest::keyClick(m_pWindow->GetInputLine(), Key);
  }

  CLogConsoleRecorder m_Log;
  CTerminalWindow* m_pWindow = nullptr;
  CTargetSession m_Session;
};

TEST_F(TerminalWindow, ShowsZYMAndSWOAndSendsTypedLinesWithEachLineEnd) {
  ASSERT_TRUE(m_Session.Open("channels", kArmTarget, "O0", 4));
  ASSERT_TRUE(m_Session.ConnectDownloadReset());
  m_pWindow->Clear();
  SetSysVar(VAR_SWO_CPU_SPEED, 72000000);
  m_pWindow->SetCaptureZYM(true);
  m_pWindow->SetCaptureSWO(true);
  EXPECT_TRUE(m_pWindow->IsCapturingZYM());
  ASSERT_EQ(m_Session.pDevice->ContinueAsync(GO_USER), 0);
  // The two channels may deliver in either order, so each greeting is looked for by itself.
  ASSERT_TRUE(PumpUntil([&] {
    return m_pWindow->GetText().contains("Hello through ZYM\n") && m_pWindow->GetText().contains("Hello through ITM\n");
  })) << m_pWindow->GetText().toStdString();

  // Each line-end format, then a zero-terminated line without one.
  const struct {
    U64 Eol;
    U64 ZeroTerm;
    const char* sSent;
    // Given apart from the text because strlen would miss the zero sent in the last case.
    int Size;
  } aCases[] = {{0, 0, "ab\r\n", 4}, {1, 0, "ab\n", 3}, {2, 0, "ab\r", 3}, {3, 0, "ab", 2}, {3, 1, "ab\0", 3}};
  QByteArray Expected;
  for (const auto& c : aCases) {
    SetSysVar(PREF_TERMINAL_EOL_FORMAT, c.Eol);
    SetSysVar(PREF_TERMINAL_ZERO_TERM_INPUT, c.ZeroTerm);
    Type("ab");
    Expected.append(c.sSent, c.Size);
    // g_rxCount runs on over the cases: 4, 7, 10, 12, 15. Waiting inside the loop ties a failure
    // to its line-end format.
    ASSERT_TRUE(PumpUntil([&] { return ReadWord("g_rxCount") == static_cast<U32>(Expected.size()); }))
        << "format " << c.Eol << ": " << ReadWord("g_rxCount");
  }
  EXPECT_EQ(ReadTarget("g_rx", static_cast<U32>(Expected.size())), Expected);
  EXPECT_TRUE(m_pWindow->GetInputLine()->text().isEmpty());
}

// Each round runs the program afresh, answers one of its two requests and cancels the other. A
// cancelled line gives 0 and no text, a cancelled character 0xFFFFFFFF; of "xyz" just the 'x' is
// returned.
TEST_F(TerminalWindow, SemihostingInputComesFromTheInputLineAndEscapeCancels) {
  const struct {
    const char* sLine;   // nullptr: Escape
    const char* sChar;   // nullptr: Escape
    U32 InputResult;
    U32 CharResult;
    const char* sInput;
  } aCases[] = {{"hi", nullptr, 6, 0xFFFFFFFFu, "hi"}, {nullptr, "xyz", 0, 'x', ""}};
  for (const auto& c : aCases) {
    SemihostParseConfig(QStringLiteral("InputViaTerminal=1,AllowOpenRead=1,AllowOpenWrite=1"));
    QTemporaryDir Dir;
    const QString sOldDir = QDir::currentPath();
    // Relative file names used during the run resolve in the temporary folder.
    QDir::setCurrent(Dir.path());
    ASSERT_TRUE(m_Session.Open("semihost", kArmTarget));
    ASSERT_TRUE(m_Session.ConnectDownloadReset());
    // g_askInput is written at main and not at reset, because the C startup code would set it back
    // to its initial value.
    ASSERT_TRUE(m_Session.RunTo(CTargetSession::Sym("main")));
    const U32 One = 1;
    m_Session.pDevice->WriteMemAsync(CTargetSession::Sym("g_askInput"), 4, reinterpret_cast<const U8*>(&One), 0,
                                     AW_ANY, 0, nullptr);
    ASSERT_EQ(SemihostInit(), 0);
    ASSERT_EQ(m_Session.pDevice->ContinueAsync(GO_USER), 0);
    // The program asks for the line first, then for the character.
    for (const char* sAnswer : {c.sLine, c.sChar}) {
      ASSERT_TRUE(PumpUntil([&] { return m_pWindow->IsInputRequested(); }));
      if (sAnswer) {
        Type(QString::fromLatin1(sAnswer));
      } else {
        QTest::keyClick(m_pWindow->GetInputLine(), Qt::Key_Escape);
      }
      // The request must end with the key press itself; otherwise the next wait could take the old
      // request for the new one.
      EXPECT_FALSE(m_pWindow->IsInputRequested());
    }
    // A nonzero g_time is the sign that the program is past both requests and the results can be
    // read.
    ASSERT_TRUE(PumpUntil([&] { return ReadWord("g_time") != 0; }));
    EXPECT_EQ(ReadWord("g_inputResult"), c.InputResult);
    EXPECT_EQ(ReadWord("g_charResult"), c.CharResult);
    // constData() cuts the eight bytes at the first zero, leaving just the text.
    EXPECT_EQ(QByteArray(ReadTarget("g_input", 8).constData()), QByteArray(c.sInput));
    if (CSemiHost::Exists()) CSemiHost::GetInstance()->ClearHaltBreakpoint();
    m_Session.Close();
    // Back to the old folder before Dir is destroyed at the end of the round.
    QDir::setCurrent(sOldDir);
  }
}

TEST_F(TerminalWindow, DataLimitWarnsOnceAndDropsUntilClear) {
  // Even with limit 0 the first text is shown; the second is the one dropped, with a single
  // warning. Clear() makes room again.
  SetSysVar(PREF_TERMINAL_DATA_LIMIT, 0);
  m_pWindow->AddText(QStringLiteral("first"));
  m_pWindow->AddText(QStringLiteral("second"));
  EXPECT_EQ(m_pWindow->GetText(), "first");
  EXPECT_EQ(Logged().filter("Terminal output dropped: data limit reached").size(), 1);
  m_pWindow->Clear();
  m_pWindow->AddText(QStringLiteral("third"));
  EXPECT_EQ(m_pWindow->GetText(), "third");
}

TEST_F(TerminalWindow, LogFileHoldsWhatTheViewShows) {
  QTemporaryDir Dir;
  const QString sPath = Dir.filePath("terminal.log");
  m_pWindow->SetLogFile(sPath);
  const QStringList Started = Logged();
  EXPECT_EQ(Started.filter("Logging terminal content to").filter(sPath).size(), 1) << Started.join('\n').toStdString();
  SetSysVar(PREF_TERMINAL_NO_CONTROL_CHARS, 1);
  // The bell is filtered out, while tab, carriage return and line feed stay.
  m_pWindow->AddText(QStringLiteral("bell\a and tab\tkept\r\n"));
  m_pWindow->AddErrorText(QStringLiteral("error line\n"));
  m_pWindow->OnDeviceResetDone(0x100, RM_RESET_HALT);  // the separator of a halted reset
  m_pWindow->OnDeviceResetDone(0x100, RM_RESET_AND_RUN);  // none for a reset that runs on
  SetSysVar(PREF_TERMINAL_NO_CONTROL_CHARS, 0);
  m_pWindow->AddText(QStringLiteral("raw\a"));
  // Ends logging before the file is read back, so the text added next reaches the view alone.
  m_pWindow->SetLogFile(QString());
  EXPECT_TRUE(Logged().contains("Logging disabled"));
  m_pWindow->AddText(QStringLiteral("not logged"));
  QFile Log(sPath);
  ASSERT_TRUE(Log.open(QIODevice::ReadOnly));
  // This name hides the method Logged() from here on, so console checks belong above.
  const QByteArray Logged = Log.readAll();
  EXPECT_EQ(Logged.toStdString(),
            "bell and tab\tkept\r\nerror line\n\n- - - - - - - - - - - - - - - - - TARGET RESET - - - - - - - - - - - - - "
            "- - - -\nraw\a");
  QString sShown = m_pWindow->GetText();
  // Cuts off the text added after logging ended, which the file does not have.
  sShown.chop(QStringLiteral("not logged").size());
  // Carriage returns are removed on both sides, so the comparison does not depend on how the view
  // keeps line ends.
  EXPECT_EQ(sShown.toLatin1().replace("\r", ""), QByteArray(Logged).replace("\r", "").replace("\r\n", "\n"));
}

}  // namespace
