/*
 * Runs a crash handler object against real fatal signals in forked children, then checks from the
 * parent which signal ended the child, what it printed and what report file it left. The fixture's
 * temporary folder is visible to both processes, so the parent can read the report once the child
 * is dead. The last test stays in one process and checks that signal dispositions are taken over
 * during the handler's life and given back after it, and that a second instance stays uninstalled.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/crash/CrashHandler.h"

namespace {

// Both the pointer and the store are volatile, so that no optimisation knows
// the pointer is null and drops or replaces the store.
void Fault() {
  volatile int* volatile pNull = nullptr;
  *pNull = 1;
}

QStringList Reports(const QString& sFolder) {
  return QDir(sFolder).entryList({"crash-*.txt"}, QDir::Files);
}

class CrashHandlerTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Forked without re-running the binary, so the child writes into this folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    ASSERT_TRUE(m_Dir.isValid());
  }
  QTemporaryDir m_Dir;
};

TEST_F(CrashHandlerTest, FaultWritesAReportAndEndsTheProcess) {
  // A named array keeps the bytes behind constData() valid for as long as the handler in the child
  // exists.
  const QByteArray Folder = m_Dir.path().toLocal8Bit();
  EXPECT_EXIT(
      {
        CCrashHandler Handler(Folder.constData());
        Fault();
      },
      ::testing::KilledBySignal(SIGSEGV), "Tavro needs to close.\nA crash report was stored to:\n.*/crash-[0-9]+-[0-9]+\\.txt");
  const QStringList aReports = Reports(m_Dir.path());
  // Fatal on a mismatch, because aReports[0] is read next and an empty list has no such element.
  ASSERT_EQ(aReports.size(), 1);
  QFile Report(m_Dir.filePath(aReports[0]));
  ASSERT_TRUE(Report.open(QIODevice::ReadOnly));
  const QByteArray Text = Report.readAll();
  EXPECT_TRUE(Text.contains("Signal: 11 SIGSEGV")) << Text.constData();
  EXPECT_TRUE(Text.contains("Address: 0x0\n")) << Text.constData();
  EXPECT_TRUE(Text.contains("Backtrace:\n")) << Text.constData();
  EXPECT_GT(Text.count('\n'), 6) << Text.constData();  // some frames
}

TEST_F(CrashHandlerTest, AbortIsReported) {
  const QByteArray Folder = m_Dir.path().toLocal8Bit();
  EXPECT_EXIT(
      {
        CCrashHandler Handler(Folder.constData());
        abort();
      },
      ::testing::KilledBySignal(SIGABRT), "A crash report was stored to");
  const QStringList aReports = Reports(m_Dir.path());
  ASSERT_EQ(aReports.size(), 1);
  QFile Report(m_Dir.filePath(aReports[0]));
  ASSERT_TRUE(Report.open(QIODevice::ReadOnly));
  EXPECT_TRUE(Report.readAll().contains("Sent by process: "));
}

TEST_F(CrashHandlerTest, MissingFolderStillEndsWithAMessage) {
  // Nothing creates this subfolder, so opening the report fails while the signal must still end
  // the process.
  const QByteArray Folder = m_Dir.filePath("missing").toLocal8Bit();
  EXPECT_EXIT(
      {
        CCrashHandler Handler(Folder.constData());
        raise(SIGFPE);
      },
      ::testing::KilledBySignal(SIGFPE), "A crash report could not be stored to:\n.*/missing/crash-");
}

TEST_F(CrashHandlerTest, PreviousHandlersComeBack) {
  struct sigaction Own {};
  Own.sa_handler = [](int) {};
  sigemptyset(&Own.sa_mask);
  struct sigaction Saved {};
  ASSERT_EQ(sigaction(SIGBUS, &Own, &Saved), 0);
  {
    CCrashHandler Handler(m_Dir.path().toLocal8Bit().constData());
    EXPECT_TRUE(Handler.IsInstalled());
    CCrashHandler Second(m_Dir.path().toLocal8Bit().constData());
    EXPECT_FALSE(Second.IsInstalled());
    struct sigaction Current {};
    sigaction(SIGBUS, nullptr, &Current);
    EXPECT_NE(Current.sa_handler, Own.sa_handler);
  }
  struct sigaction Current {};
  sigaction(SIGBUS, nullptr, &Current);
  EXPECT_EQ(Current.sa_handler, Own.sa_handler);
  // Later tests in this process would otherwise inherit the empty SIGBUS handler.
  sigaction(SIGBUS, &Saved, nullptr);
}

}  // namespace
