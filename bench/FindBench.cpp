// Search over the large generated program (2,000 compile units of 25 functions): Find All
// over its source files into the Find Results window against "grep -c" over the same
// files (goal: within 3x), and the quick find's time from a keystroke to the ranked list
// over the program's functions (goal: under 50 ms). Wall-clock figures, best of three.
// The program's path is the first argument, else the one the build generated; its unit
// sources must lie where they were compiled.
//
// "FindBench --screenshots DIR [program]" instead writes pictures of the Find Results
// window, the find dialog and the quick-find pop-up (run it under Xvfb).

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "BenchSupport.h"

#include "debuginfo/SourceFiles.h"
#include "debuginfo/SymbolDatabase.h"
#include "gui/Theme.h"
#include "views/source/FindReplaceDialog.h"
#include "views/source/FindResultsWindow.h"
#include "views/source/QuickFind.h"
#include "views/source/SourceWindow.h"

namespace {

// Milliseconds.
double BestOfThree(const std::function<void()>& Step) { return BENCH_BestOfThree(Step) * 1e3; }

// Keeps the .c paths from the program's debug information that still exist as files. Sorting fixes
// the order, which Screenshots relies on when it picks sources by position. An empty result makes
// main skip the Find All part.
QStringList ExistingSources() {
  QStringList aPaths;
  for (const QString& sPath : ELFWRAP_GetSrcFilePaths()) {
    if (sPath.endsWith(QLatin1String(".c")) && QFileInfo(sPath).isFile()) aPaths << sPath;
  }
  aPaths.sort();
  return aPaths;
}

// Both tools get the same path list and search for the same text. The dialog's options are set
// once, before the loop, because only the find text changes between rounds.
void BenchFindAll(const QStringList& aPaths) {
  const QString sGrep = QStandardPaths::findExecutable(QStringLiteral("grep"));
  CFindReplaceDialog* pDialog = CFindReplaceDialog::GetInstance();
  pDialog->SetProjectPaths(aPaths);
  pDialog->SetLookIn(FIND_LOOK_IN_PROJECT);
  pDialog->SetMatchCase(true);
  pDialog->SetMatchWholeWord(false);
  pDialog->SetUseRegexp(false);
  std::printf("Find All over %lld source files (Match Case, Current Project)\n", static_cast<long long>(aPaths.size()));
  // None of these texts holds a character that is special in a regular expression. grep, which
  // takes its argument as a basic pattern, therefore searches for the same literal text as the
  // dialog with regular expressions off.
  for (const char* sText : {"g_table1234", "unit_entry_1", "Rec7T r"}) {
    const QString sFind = QString::fromLatin1(sText);
    int GrepLines = 0;
    // The timed step covers starting the process, waiting without a timeout and adding up its
    // output, so grep's figure includes its start-up cost.
    const double GrepMs = BestOfThree([&] {
      QProcess Grep;
      Grep.start(sGrep, QStringList{QStringLiteral("-c"), QStringLiteral("--"), sFind} + aPaths);
      Grep.waitForFinished(-1);
      // The step runs more than once, so the sum has to start from zero each time or it would add
      // up the lines of every run.
      GrepLines = 0;
      for (const QByteArray& Line : Grep.readAllStandardOutput().split('\n')) {
        // With several files grep prints "path:count", and the text after the last colon is the
        // count even if the path has colons too. With one file there is no colon: lastIndexOf
        // gives -1, mid(0) keeps the whole line, and the count still parses. The empty piece after
        // the final newline converts to 0.
        GrepLines += Line.mid(Line.lastIndexOf(':') + 1).toInt();
      }
    });
    pDialog->SetFindText(sFind);
    const double FindMs = BestOfThree([&] {
      pDialog->FindAll();
      // Handling pending events inside the timed step charges Find All for the window updates it
      // has queued.
      QApplication::processEvents();
    });
    const int Matches = static_cast<int>(CFindResultsWindow::GetInstance()->GetResults().size());
    std::printf("  \"%s\": Find All %.1f ms (%d matches), grep -c %.1f ms (%d lines); ratio %.2f (goal <= 3)\n",
                sText, FindMs, Matches, GrepMs, GrepLines, FindMs / GrepMs);
  }
}

// Times the opening of the pop-up, then each text as if its last character had just been typed. It
// needs only the program's functions, not its source files, so main runs it even when no source is
// found.
void BenchQuickFind() {
  QElapsedTimer t;
  t.start();
  CQuickFindWidget* pPopup = QFIND_OpenPopup(QF_MODE_FUNCTIONS, QString(), {});
  QApplication::processEvents();
  std::printf("Quick find over %lld functions: opened in %.1f ms\n",
              static_cast<long long>(pPopup->GetCandidates().size()), t.nsecsElapsed() / 1e6);
  const char* const aTyped[] = {"f", "f_", "f_1", "f_12", "f_123", "f_123_", "f_123_1", "F_123_1", "entry", "init"};
  double Worst = 0;
  for (const char* sText : aTyped) {
    const QString sFull = QString::fromLatin1(sText);
    double KeyMs = 1e30;
    for (int i = 0; i < 3; ++i) {
      // Puts back the text before the keystroke, outside the timer: for "f_12" that is "f_1", for
      // "f" an empty line. Without this the second and third rounds would set an unchanged text,
      // for which QLineEdit sends no change signal, and nothing would be measured.
      pPopup->GetLineEdit()->setText(sFull.chopped(1));
      QApplication::processEvents();
      QElapsedTimer Key;
      Key.start();
      pPopup->GetLineEdit()->setText(sFull);  // the keystroke, up to the shown list
      QApplication::processEvents();
      KeyMs = std::min(KeyMs, Key.nsecsElapsed() / 1e6);
    }
    // KeyMs is the best of three rounds for one text, so Worst is the slowest text's best round,
    // not the slowest single round.
    Worst = std::max(Worst, KeyMs);
    std::printf("  typed \"%s\": list of %d rows in %.1f ms\n", sText, pPopup->GetProxy()->rowCount(), KeyMs);
  }
  std::printf("  slowest keystroke to list: %.1f ms (goal < 50 ms)\n", Worst);
  pPopup->close();
  QApplication::processEvents();
}

int Screenshots(const QString& sDir, const QStringList& aPaths) {
  QDir().mkpath(sDir);
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  pSource->resize(900, 560);
  pSource->show();
  // Takes the eighth source, or the first if there are fewer than eight.
  if (!aPaths.isEmpty()) pSource->Open(aPaths.value(7, aPaths.first()));
  pSource->GetEditor()->SetCursorTextPos(QPoint(0, 4));
  QApplication::processEvents();

  CFindReplaceDialog* pDialog = CFindReplaceDialog::GetInstance();
  pDialog->SetProjectPaths(aPaths.mid(0, 40));
  pDialog->SetLookIn(FIND_LOOK_IN_PROJECT);
  pDialog->SetFindText(QStringLiteral("g_table1"));
  pDialog->SetMatchCase(true);
  pDialog->SetShowFilePaths(false);
  pDialog->ApplyOptionsToWidgets();
  pDialog->show();
  pDialog->GetFindWhatBox()->lineEdit()->setText(QStringLiteral("g_table1"));
  QApplication::processEvents();
  // isVisible() is true only once the dialog itself is shown, so this test has to come after
  // show(). The button is clicked only while the options frame is hidden.
  if (!pDialog->GetFrameFindOptions()->isVisible()) pDialog->OnButtonFindOptionsClicked();
  pDialog->OnButtonResultOptionsClicked();
  QApplication::processEvents();
  pDialog->grab().save(sDir + QStringLiteral("/find-dialog.png"));
  pDialog->FindAll();
  pDialog->close();

  CFindResultsWindow* pResults = CFindResultsWindow::GetInstance();
  pResults->resize(640, 260);
  pResults->show();
  pResults->ShowNextResult();
  pResults->ShowNextResult();
  // Scrolls back to the top after the two steps through the results, so the picture starts at the
  // first line.
  pResults->GetTextEditor()->verticalScrollBar()->setValue(0);
  QApplication::processEvents();
  pResults->grab().save(sDir + QStringLiteral("/find-results.png"));

  CQuickFindWidget* pPopup = QFIND_OpenPopup(QF_MODE_TEXT, QStringLiteral("g_table"), aPaths);
  pPopup->GetButton("buttonShowCurrentMatch")->setChecked(true);
  pPopup->resize(420, 460);
  QApplication::processEvents();
  pPopup->grab().save(sDir + QStringLiteral("/quick-find-text.png"));
  pPopup->close();
  pPopup = QFIND_OpenPopup(QF_MODE_FUNCTIONS, QStringLiteral("f_12_1"), aPaths);
  pPopup->resize(300, 330);
  QApplication::processEvents();
  pPopup->grab().save(sDir + QStringLiteral("/quick-find-functions.png"));
  pSource->grab().save(sDir + QStringLiteral("/source-window.png"));
  pPopup->close();
  std::printf("screenshots written to %s\n", qPrintable(sDir));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool IsScreenshots = argc > 2 && qstrcmp(argv[1], "--screenshots") == 0;
  // Qt picks its platform plugin while QApplication is constructed, so the variable must be set
  // before that. Screenshot runs leave the environment's choice alone.
  if (!IsScreenshots) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  GUI_Init();
  // The program argument follows the directory in screenshot mode, at index 3, and is otherwise
  // the first one.
  const QString sPath =
      QString::fromStdString(BENCH_LargeProgramPath("FindBench", argc, argv, IsScreenshots ? 3 : 1));
  // Having no program to measure ends the run with exit code 0, whereas a program that fails to
  // open gives 1.
  if (sPath.isEmpty()) {
    return 0;
  }
  if (ELFWRAP_Open(sPath) != 0) {
    std::printf("FindBench: %s could not be opened\n", qPrintable(sPath));
    return 1;
  }
  const QStringList aPaths = ExistingSources();
  int Result = 0;
  if (IsScreenshots) {
    Result = Screenshots(QString::fromLocal8Bit(argv[2]), aPaths);
  } else {
    std::printf("program: %s\n", qPrintable(sPath));
    CSourceWindow::GetInstance()->resize(800, 600);
    CSourceWindow::GetInstance()->show();
    BenchQuickFind();
    if (aPaths.isEmpty()) {
      std::printf("Find All: the program's sources are not where they were compiled; skipped\n");
    } else {
      BenchFindAll(aPaths);
    }
  }
  // Widgets must be gone before App is destroyed at the end of main, so they are deleted here,
  // ahead of closing the program. Deleting a null pointer does nothing, which covers a window that
  // was not created.
  delete QFIND_GetState().ActiveQuickFind;
  delete CFindReplaceDialog::GetExisting();
  delete CFindResultsWindow::GetExisting();
  delete CSourceWindow::GetExisting();
  ELFWRAP_Close();
  return Result;
}
