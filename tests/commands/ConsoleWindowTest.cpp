/*
 * Drives the real console window through its public calls, its child widgets and linked actions.
 * Posted texts wait in a ring until an update timer moves them into the editor, so a test has to
 * let the event loop run before it reads the text; Shown and ShownAtLeast do that. CListenedForm
 * connects actions so that the console can echo a command before or after its handler. The console
 * is a single instance that the fixture creates and deletes around each test, and several tests
 * also delete and remake it themselves to see what survives.
 */
#include "commands/ConsoleWindow.h"

#include "base/FilesAndPaths.h"
#include "base/NumberFormat.h"
#include "base/Log.h"
#include "base/SettingsStore.h"
#include "base/SysVars.h"
#include "commands/ActionRegistry.h"
#include "commands/CommandTable.h"
#include "commands/CommandText.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int ID_HELP_COMMANDS = 73;
constexpr int ID_STEP_OVER = 48;   // echoed before its run
constexpr int ID_READ_U32 = 208;   // echoed after its run with its result

// A window with command actions wired as the window framework wires them: the echo
// before the run, the handler, the echo after it.
class CListenedForm : public QWidget {
public:
  CListenedForm(CConsoleWindow* pConsole, const QList<int>& Ids) {
    for (const int Id : Ids) {
      auto* pAction = new QAction(this);
      pAction->setObjectName(QString::fromLatin1(ActionTable[Id].ActionName));
      // Slots run in the order they were connected, so these three connects fix the sequence of
      // echo, handler, echo. A result or error set by the handler is therefore in place when
      // ActionPerformed is emitted. With pConsole as context object, the connection ends when the
      // console is deleted.
      connect(pAction, &QAction::triggered, pConsole, [pConsole, pAction]() { emit pConsole->ActionTriggered(pAction); });
      connect(pAction, &QAction::triggered, this, [this, Id]() {
        // The handler is looked up when the action fires, so a test can assign it after
        // constructing the form. An action without a handler is still echoed.
        if (Handlers.contains(Id)) {
          Handlers[Id]();
        }
      });
      connect(pAction, &QAction::triggered, pConsole, [pConsole, pAction]() { emit pConsole->ActionPerformed(pAction); });
    }
    // Runs last, when the actions exist as children of this window and carry their object names.
    ACTION_LinkWidgetActions(this);
  }
  QHash<int, std::function<void()>> Handlers;
};

// Owns the console for one test. A test that deletes the console must store the new instance in
// pConsole, because TearDown deletes whatever the pointer holds.
class ConsoleWindowTest : public ::testing::Test {
protected:
  void SetUp() override { pConsole = CConsoleWindow::GetInstance(); }
  void TearDown() override {
    delete pConsole;
    // The limits are static and outlive the console, so a test that lowers them would affect later
    // ones without this reset.
    CConsoleWindow::SetLogFileLimits(FILE_LOG_MAX_SIZE, FILE_LOG_KEEP_SIZE);
  }

  // Lets the update timer show what was posted.
  QStringList Shown() {
    QElapsedTimer Timer;
    Timer.start();
    QString sBefore;
    // Repeats until the text stays the same for one wait that is a little longer than the timer's
    // delay. An empty console could just mean a late timer, so it is given up to a second before
    // it counts as settled.
    do {
      sBefore = pConsole->GetText();
      QTest::qWait(CConsoleWindow::UPDATE_DELAY_MS + 30);
    } while (pConsole->GetText() != sBefore || (sBefore.isEmpty() && Timer.elapsed() < 1000));
    // Blank lines are dropped, so sizes and indexes in the tests count only lines with text.
    return pConsole->GetText().split('\n', Qt::SkipEmptyParts);
  }

  // Lets the update timer show at least Count lines (a backlog drains 100 lines per 100 ms).
  QStringList ShownAtLeast(int Count) {
    QElapsedTimer Timer;
    Timer.start();
    // Empty text already counts as one line, so a Count of 1 leaves the waiting to Shown. A full
    // ring of 1000 lines needs about a second to drain, well inside the ten seconds; on a timeout
    // the caller gets what is there and its size check fails.
    while (pConsole->GetText().count('\n') + 1 < Count && Timer.elapsed() < 10000) {
      QTest::qWait(20);
    }
    return Shown();
  }

  QPlainTextEdit* Editor() { return pConsole->findChild<QPlainTextEdit*>("textEditor"); }
  QPlainTextEdit* Timestamps() { return pConsole->findChild<QPlainTextEdit*>("textEditorTS"); }
  QLineEdit* Input() { return pConsole->findChild<QLineEdit*>("lineEdit"); }

  // Reads the colour of the first piece of text in a line, with lines counted from 0. The line
  // must contain text, or there is no fragment to ask.
  QColor LineColor(int Block) {
    const QTextBlock B = Editor()->document()->findBlockByNumber(Block);
    return B.begin().fragment().charFormat().foreground().color();
  }

  CConsoleWindow* pConsole = nullptr;
};

TEST_F(ConsoleWindowTest, TextFromAnotherThreadAppearsAndFullRingDrops) {
  std::unique_ptr<QThread> pThread(QThread::create([]() {
    // One text more than the ring can hold.
    for (int i = 0; i < CConsoleWindow::RING_SIZE + 1; i++) {
      CConsoleWindow::PostText(QString("line %1").arg(i), Qt::black, false);
    }
  }));
  pThread->start();
  pThread->wait();
  const QStringList Lines = ShownAtLeast(CConsoleWindow::RING_SIZE);
  ASSERT_EQ(Lines.size(), CConsoleWindow::RING_SIZE);
  EXPECT_EQ(Lines.first(), "line 0");
  EXPECT_EQ(Lines.last(), "line 999");
}

// A console cleared or made anew drops the texts posted to it before that it had not shown,
// and its ring then takes as many texts as a new one, whatever part of it was used before.
TEST_F(ConsoleWindowTest, AClearedRingDropsWhatItHeldAndTakesAWholeRingAgain) {
  const auto PostFromThread = [](const QString& sPrefix, int Count) {
    std::unique_ptr<QThread> pThread(QThread::create([sPrefix, Count]() {
      for (int i = 0; i < Count; i++) CConsoleWindow::PostText(QString("%1 %2").arg(sPrefix).arg(i), Qt::black, false);
    }));
    pThread->start();
    pThread->wait();
  };
  // The first case clears a console that holds 3 texts; the second replaces one whose ring is just
  // over half used, with 1000 / 2 + 1 = 501 texts.
  const struct {
    bool IsMadeAnew;
    int Before;  // texts posted before
  } aCases[] = {{false, 3}, {true, CConsoleWindow::RING_SIZE / 2 + 1}};
  for (const auto& c : aCases) {
    SCOPED_TRACE(testing::Message() << "made anew " << c.IsMadeAnew << ", texts before " << c.Before);
    PostFromThread(QStringLiteral("old"), c.Before);
    if (c.IsMadeAnew) {
      delete pConsole;
      pConsole = CConsoleWindow::GetInstance();
    } else {
      pConsole->Clear();
    }
    PostFromThread(QStringLiteral("line"), CConsoleWindow::RING_SIZE + 1);
    const QStringList Lines = ShownAtLeast(CConsoleWindow::RING_SIZE);
    ASSERT_EQ(Lines.size(), CConsoleWindow::RING_SIZE);
    EXPECT_EQ(Lines.first(), "line 0");
    EXPECT_EQ(Lines.last(), "line 999");
    pConsole->Clear();
  }
}

// Other threads go on posting (directly and through the log) while the GUI thread deletes
// the console, as at shut-down, and makes it again: no post reaches a console that is gone.
TEST_F(ConsoleWindowTest, PostsFromOtherThreadsWhileTheConsoleIsDeleted) {
  std::atomic<bool> IsDone{false};
  std::vector<std::unique_ptr<QThread>> Threads;
  for (int t = 0; t < 3; t++) {
    Threads.emplace_back(QThread::create([&IsDone, t]() {
      for (int i = 0; !IsDone.load(); i++) {
        // Each thread alternates between the two ways of posting, and the thread number shifts the
        // start, so both run against the deletion at the same time.
        if ((i + t) % 2 == 0) {
          CConsoleWindow::PostText(QString("post %1").arg(i), Qt::black, false);
        } else {
          LogInfo(QString("log %1").arg(i));
        }
      }
    }));
    Threads.back()->start();
  }
  for (int Round = 0; Round < 200; Round++) {
    delete pConsole;
    pConsole = CConsoleWindow::GetInstance();
    QCoreApplication::processEvents();
  }
  IsDone.store(true);
  // The threads hold a reference to the local IsDone, so they have to end before the test returns.
  for (auto& pThread : Threads) {
    pThread->wait();
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(CConsoleWindow::Exists());
  // The console made last still takes posts from other threads (the threads above may
  // not have run again after it was made). The backlog drains first: a full ring drops.
  while (pConsole->ShowPostedLines() > 0) {
  }
  std::unique_ptr<QThread> pLast(QThread::create([] { CConsoleWindow::PostText("after", Qt::black, false); }));
  pLast->start();
  pLast->wait();
  // Its update timer shows it, however late a busy machine lets the timer run.
  QElapsedTimer Timer;
  Timer.start();
  while (!pConsole->GetText().contains("after") && Timer.elapsed() < 20000) QTest::qWait(20);
  EXPECT_TRUE(pConsole->GetText().contains("after"));
}

TEST_F(ConsoleWindowTest, LongTextIsCutAndLineFeedsGetTimestamps) {
  // Turned on before posting, so that the timestamp editor can be checked next to the text.
  pConsole->SetSidebarVisible(true);
  CConsoleWindow::PostText(QString(1500, 'x'), Qt::black, false);
  CConsoleWindow::PostText("a\nb\nc", Qt::black, false);
  const QStringList Lines = ShownAtLeast(4);
  // The long text stays one line, cut from 1500 to 1000 characters, and "a\nb\nc" becomes three.
  // Each of these 4 lines gets its own timestamp, which keeps both editors level.
  ASSERT_EQ(Lines.size(), 4);
  EXPECT_EQ(Lines[0].size(), 1000);
  EXPECT_EQ(Timestamps()->document()->blockCount(), 4);
  EXPECT_TRUE(Timestamps()->document()->lastBlock().text().contains('.'));
}

TEST_F(ConsoleWindowTest, DigitGroupsOfLoggedNumbersShowAsBlanks) {
  // The separators start as the half space; the log sink writes the lines into the console.
  TEXT_SetDecBlockSeparator(QChar(TEXT_HALF_SPACE));
  TEXT_SetHexBlockSeparator(QChar(TEXT_HALF_SPACE));
  LogInfo(TEXT_FormatUInt64(31438, true) + QStringLiteral(" @ ") + TEXT_FormatHex(0x20000024, 0, false, true));
  // The thin space and the narrow no-break space become plain blanks, the micro sign is within
  // Latin-1 and stays, and the euro sign lies outside it and becomes "?".
  LogInfo(QStringLiteral("no\u2009break\u202Fhere \u00B5s \u20AC"));
  const QStringList Lines = Shown();
  ASSERT_EQ(Lines.size(), 2) << Lines.join('|').toStdString();
  // Compares only the end, as the log may put text of its own in front of the message.
  EXPECT_TRUE(Lines[0].endsWith(QStringLiteral("31 438 @ 2000 0024"))) << Lines[0].toStdString();
  EXPECT_FALSE(Lines[0].contains('?'));
  // Other blanks too; Latin-1 characters stay, others still show as "?".
  EXPECT_TRUE(Lines[1].endsWith(QStringLiteral("o break here \u00B5s ?"))) << Lines[1].toStdString();
}

TEST_F(ConsoleWindowTest, LogFileOverItsLimitKeepsTheNewestLines) {
  QTemporaryDir Dir;
  const QString sPath = Dir.filePath("console.log");
  pConsole->SetLogFile(sPath);
  // Each message takes 15 + 2 + 1 = 18 bytes in the file, so 40 of them make 720 bytes and pass
  // the limit of 200 more than once.
  CConsoleWindow::SetLogFileLimits(200, 100);
  for (int i = 0; i < 40; i++) {
    CConsoleWindow::PostText(QString("message number %1").arg(i, 2, 10, QChar('0')), Qt::black, false);
  }
  ShownAtLeast(40);
  pConsole->SetLogFile(QString());
  QFile File(sPath);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QByteArray Text = File.readAll();
  // Leaves room for one line beyond the limit.
  EXPECT_LE(Text.size(), 200 + 20);
  // The file has to begin with a whole line, so a cut in the middle of a message would fail here.
  EXPECT_TRUE(Text.startsWith("message number ")) << Text.constData();
  EXPECT_TRUE(Text.endsWith("message number 39\n")) << Text.constData();
}

TEST_F(ConsoleWindowTest, EchoBeforeAndAfterTheRunWithErrors) {
  CListenedForm Form(pConsole, {ID_STEP_OVER, ID_READ_U32});
  Form.Handlers[ID_READ_U32] = []() { ACTION_SetResult(ID_READ_U32, 0x1234); };
  ACTION_SetArgs(ID_READ_U32, {"0x20000000"});
  ACTION_Trigger(ID_READ_U32);
  Form.Handlers[ID_STEP_OVER] = []() { ACTION_ReportError(ID_STEP_OVER, "Program is running"); };
  ACTION_Trigger(ID_STEP_OVER);
  const QStringList Lines = ShownAtLeast(3);
  ASSERT_EQ(Lines.size(), 3) << Lines.join('|').toStdString();
  // The read is echoed after its run, so the result fits on the same line. The step is echoed
  // before its run, so its error follows as a separate line in the error colour.
  EXPECT_EQ(Lines[0], "Target.ReadU32 (0x20000000); // returns 0x1234");
  EXPECT_EQ(Lines[1], "Debug.StepOver();");
  EXPECT_EQ(Lines[2], "Debug.StepOver(): Program is running");
  EXPECT_EQ(LineColor(2), pConsole->GetRoleColor(CONSOLE_COLOR_ERROR));
  // Once printed, the error is no longer stored on the action.
  EXPECT_TRUE(ACTION_GetErrorText(ID_STEP_OVER).isEmpty());
}

TEST_F(ConsoleWindowTest, SuppressedEchoPrintsNothingNotEvenTheError) {
  CListenedForm Form(pConsole, {ID_READ_U32});
  Form.Handlers[ID_READ_U32] = []() {
    ACTION_SuppressEcho(ID_READ_U32);
    ACTION_ReportError(ID_READ_U32, "Program is running");
  };
  // Gives the console something to show, so that a missing echo can be told from one that has not
  // appeared yet.
  CConsoleWindow::PostText("marker", Qt::black, false);
  ACTION_SetArgs(ID_READ_U32, {"0x20000000"});
  ACTION_Trigger(ID_READ_U32);
  EXPECT_EQ(ShownAtLeast(1), QStringList{"marker"});
  // The arguments are used up by the run even when nothing is echoed.
  EXPECT_TRUE(ACTION_GetArgs(ID_READ_U32).isEmpty());
}

TEST_F(ConsoleWindowTest, TypedLinesHelpUnknownAndDisabled) {
  CListenedForm Form(pConsole, {ID_HELP_COMMANDS, ID_STEP_OVER});
  Form.Handlers[ID_HELP_COMMANDS] = [this]() { pConsole->PrintCommandHelp(); };
  // ExecuteCommand returns 1 for a command that was run, 0 for an unknown one and 2 for a disabled
  // one. The help word is matched without regard to case.
  EXPECT_EQ(pConsole->ExecuteCommand("HeLp"), 1);
  const int HelpLines = int(CommandListExport().size());
  EXPECT_EQ(ShownAtLeast(HelpLines).size(), HelpLines);
  // The list is laid out in columns of characters, which line up only in a fixed-width font.
  EXPECT_EQ(Editor()->font().families(), QFontDatabase::systemFont(QFontDatabase::FixedFont).families());
  pConsole->Clear();

  // The help word is not trimmed, so a leading blank makes it unknown, and the message repeats the
  // line with its blanks.
  EXPECT_EQ(pConsole->ExecuteCommand(" help"), 0);
  EXPECT_EQ(pConsole->ExecuteCommand("   "), 0);
  EXPECT_EQ(pConsole->ExecuteCommand("debug.stepover"), 1);
  ACTION_SetEnabled(ID_STEP_OVER, false);
  EXPECT_EQ(pConsole->ExecuteCommand("Debug.StepOver"), 2);
  ACTION_SetEnabled(ID_STEP_OVER, true);
  const QStringList Lines = ShownAtLeast(4);
  ASSERT_EQ(Lines.size(), 4) << Lines.join('|').toStdString();
  EXPECT_EQ(Lines[0], " help: unknown command. Type ? or help for a list of available commands.");
  EXPECT_EQ(Lines[1], "   : unknown command. Type ? or help for a list of available commands.");
  EXPECT_EQ(Lines[2], "Debug.StepOver();");
  EXPECT_EQ(Lines[3], "Debug.StepOver: Command disabled");
}

TEST_F(ConsoleWindowTest, FirstStartHistoryHoldsZero) {
  delete pConsole;
  // Removed while no console exists, so the next one starts without a stored history.
  RemoveSettings("AppData/ConsoleWindow/CommandHistory");
  pConsole = CConsoleWindow::GetInstance();
  QTest::keyClick(Input(), Qt::Key_Up);
  EXPECT_EQ(Input()->text(), "0");
}

TEST_F(ConsoleWindowTest, HistoryBrowsesAndPersistsAcrossRuns) {
  for (int i = 0; i < 12; i++) {
    Input()->setText(QString("line %1").arg(i));
    QTest::keyClick(Input(), Qt::Key_Return);
  }
  Input()->setText("line 11");
  QTest::keyClick(Input(), Qt::Key_Return);
  delete pConsole;
  pConsole = CConsoleWindow::GetInstance();
  QTest::keyClick(Input(), Qt::Key_Up);
  EXPECT_EQ(Input()->text(), "line 11");
  // Down from the newest entry wraps round to the oldest.
  QTest::keyClick(Input(), Qt::Key_Down);
  EXPECT_EQ(Input()->text(), "line 1");  // the oldest of the 11 kept
  QTest::keyClick(Input(), Qt::Key_Up);
  EXPECT_EQ(Input()->text(), "line 11");  // after the oldest the newest again
}

}  // namespace
