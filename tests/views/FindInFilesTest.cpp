// Find in files offscreen: find all over a scope into the Find Results window (its block,
// counts, walking the results with keys and the window's slots), find next and previous
// from the source window's F3 keys across a scope, the status text without a hit, the
// wildcard and whole-word options, and the search history.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "gui/StatusBar.h"
#include "views/source/FindPattern.h"
#include "views/source/FindReplaceDialog.h"
#include "views/source/FindResultsWindow.h"
#include "views/source/SourceWindow.h"

namespace {

class FindInFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_Dir.isValid());
    m_pSource = CSourceWindow::GetInstance();
    m_pSource->resize(600, 400);
    m_pSource->show();
    m_pResults = CFindResultsWindow::GetInstance();
    m_pResults->resize(450, 200);
    m_pResults->show();
    QObject::connect(m_pResults, &CFindResultsWindow::MatchSelected, m_pSource, &CSourceWindow::SelectTextIn);
    m_pDialog = CFindReplaceDialog::GetInstance();
    m_pDialog->SetFindText(QString());
    m_pDialog->SetMatchCase(false);
    m_pDialog->SetMatchWholeWord(false);
    m_pDialog->SetUseRegexp(false);
    m_pDialog->SetShowFilePaths(false);
    m_pDialog->SetSearchInlineAsm(false);
  }
  void TearDown() override {
    delete m_pDialog;
    delete m_pResults;
    delete m_pSource;
  }
  QString Write(const QString& sName, const QByteArray& Text) {
    const QString sPath = m_Dir.filePath(sName);
    QFile File(sPath);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Text);
    return sPath;
  }
  // A text of n lines "// line k" with the given lines replaced (1-based).
  static QByteArray Lines(int n, const QMap<int, QByteArray>& Replaced) {
    QByteArray Text;
    for (int i = 1; i <= n; ++i) Text += Replaced.value(i, "// line " + QByteArray::number(i)) + "\n";
    return Text;
  }
  QString ResultText() const { return m_pResults->GetTextEditor()->toPlainText(); }
  int CursorLine() const { return m_pResults->GetTextEditor()->textCursor().blockNumber(); }
  void PressInSourceEditor(int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    QApplication::setActiveWindow(m_pSource);
    m_pSource->GetEditor()->GetCanvas()->setFocus();
    QTest::keyClick(m_pSource->GetEditor()->GetCanvas(), Qt::Key(Key), Mods);
  }
  QString StatusText() const { return CStatusBar::GetInstance()->GetStatusLabel()->text(); }

  QTemporaryDir m_Dir;
  CSourceWindow* m_pSource = nullptr;
  CFindResultsWindow* m_pResults = nullptr;
  CFindReplaceDialog* m_pDialog = nullptr;
};

// Find All "main" with Match Case over Current Project, typed into the dialog and run
// with its Find All button.
TEST_F(FindInFilesTest, FindAllWritesTheBlockAndWalksTheResults) {
  const QString sStartup = Write("startup.s", Lines(50, {{42, "    bl main  /* \"to C\" */"}, {7, "  Main:"}}));
  const QString sMain = Write("main.c", Lines(20, {{17, "int main(void) {"}, {3, "// MAIN"}}));
  const QString sNone = Write("none.c", Lines(3, {}));
  m_pDialog->SetProjectPaths({sStartup, sMain, sNone});
  m_pDialog->SetLookIn(FIND_LOOK_IN_PROJECT);
  m_pDialog->ApplyOptionsToWidgets();
  m_pDialog->show();
  m_pDialog->GetCheckBoxMatchCase()->setChecked(true);
  m_pDialog->GetCheckBoxShowFilePaths()->setChecked(false);
  m_pDialog->GetFindWhatBox()->lineEdit()->setText(QStringLiteral("main"));
  QTest::mouseClick(m_pDialog->GetButtonFindAll(), Qt::LeftButton);
  EXPECT_FALSE(m_pDialog->isVisible());
  EXPECT_EQ(ResultText(), QStringLiteral("Find all 'main', Match Case, Current Project\n"
                                         "  startup.s(42):     bl main  /* \"to C\" */\n"
                                         "  main.c(17): int main(void) {\n"
                                         "Matching Lines: 2"));
  // The cursor sits on the first result; next and previous wrap over the results.
  QSignalSpy Selected(m_pResults, &CFindResultsWindow::MatchSelected);
  EXPECT_EQ(CursorLine(), 1);
  EXPECT_EQ(m_pResults->GetCurrentResult(), 0);
  QTest::keyClick(m_pResults->GetTextEditor(), Qt::Key_Return);
  ASSERT_EQ(Selected.size(), 1);
  EXPECT_EQ(Selected.at(0).at(0).toString(), sStartup);
  EXPECT_EQ(Selected.at(0).at(1).toPoint(), QPoint(7, 41));
  EXPECT_EQ(Selected.at(0).at(2).toInt(), 4);
  EXPECT_EQ(m_pSource->GetActiveFile().sFilePath, sStartup);
  EXPECT_EQ(m_pSource->GetEditor()->GetSelectedText(), QStringLiteral("main"));
  m_pResults->ShowNextResult();
  EXPECT_EQ(Selected.last().at(0).toString(), sMain);
  EXPECT_EQ(Selected.last().at(1).toPoint(), QPoint(4, 16));
  m_pResults->ShowNextResult();
  EXPECT_EQ(Selected.last().at(0).toString(), sStartup);
  m_pResults->ShowPrevResult();
  EXPECT_EQ(Selected.last().at(0).toString(), sMain);
  // F3 in the window steps on; from the header line previous goes to the last result.
  QApplication::setActiveWindow(m_pResults);
  m_pResults->GetTextEditor()->setFocus();
  QTest::keyClick(m_pResults->GetTextEditor(), Qt::Key_F3);
  EXPECT_EQ(Selected.last().at(0).toString(), sStartup);
  m_pResults->GetTextEditor()->moveCursor(QTextCursor::Start);
  EXPECT_EQ(m_pResults->GetCurrentResult(), -1);
  EXPECT_FALSE(m_pResults->GetActionShow()->isEnabled());
  QTest::keyClick(m_pResults->GetTextEditor(), Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(CursorLine(), 2);
  EXPECT_EQ(Selected.last().at(0).toString(), sMain);
  EXPECT_TRUE(m_pResults->GetActionShow()->isEnabled());
  // The "Matching Lines" line shows nothing.
  const int Before = static_cast<int>(Selected.size());
  m_pResults->GetTextEditor()->moveCursor(QTextCursor::End);
  QTest::keyClick(m_pResults->GetTextEditor(), Qt::Key_Return);
  EXPECT_EQ(Selected.size(), Before);

  // Without Match Case "MAIN" and "Main" count too; a row with two hits counts 2.
  const QString sTwice = Write("twice.c", Lines(2, {{2, "main(); main();"}}));
  m_pDialog->SetProjectPaths({sTwice, sMain});
  m_pDialog->SetMatchCase(false);
  m_pDialog->SetShowFilePaths(true);
  m_pDialog->SetFindText(QStringLiteral("main"));
  m_pDialog->FindAll();
  EXPECT_EQ(ResultText(), QStringLiteral("Find all 'main', Show filepaths, Current Project\n  ") + sTwice +
                              QStringLiteral("(2): main(); main();\n  ") + sTwice +
                              QStringLiteral("(2): main(); main();\n  ") + sMain + QStringLiteral("(3): // MAIN\n  ") +
                              sMain + QStringLiteral("(17): int main(void) {\nMatching Lines: 4"));
  EXPECT_EQ(m_pResults->GetResults().at(1).Pos, QPoint(8, 1));
}

// The dialog is as high as its open sections need, also when the event loop turns late
// after a click (a busy machine gives the program no time for a while): Find Options
// opened and closed again leaves the dialog as high as before.
TEST_F(FindInFilesTest, TheDialogFitsItsOpenSectionsWhenTheEventLoopTurnsLate) {
  m_pDialog->show();
  const auto IsFitting = [&] { return m_pDialog->height() == m_pDialog->minimumSizeHint().height(); };
  ASSERT_TRUE(QTest::qWaitFor(IsFitting, 5000)) << m_pDialog->height();
  const int Closed = m_pDialog->height();
  const bool IsOpen = m_pDialog->GetFrameFindOptions()->isVisible();
  for (const bool IsOpening : {!IsOpen, IsOpen}) {
    SCOPED_TRACE(IsOpening ? "opened" : "closed");
    QTest::mouseClick(m_pDialog->GetButtonFindOptions(), Qt::LeftButton);
    QThread::msleep(100);  // the fit's timer is due before the layouts have heard of the click
    EXPECT_TRUE(QTest::qWaitFor([&] { return IsFitting() && (m_pDialog->height() == Closed) != IsOpening; }, 5000))
        << m_pDialog->height() << " for " << m_pDialog->minimumSizeHint().height();
  }
  EXPECT_EQ(m_pDialog->height(), Closed);
}

TEST_F(FindInFilesTest, EmptyTextAndNoMatches) {
  const QString sA = Write("a.c", Lines(3, {}));
  // An empty window steps nowhere and says so.
  QSignalSpy Selected(m_pResults, &CFindResultsWindow::MatchSelected);
  EXPECT_TRUE(m_pResults->IsEmpty());
  EXPECT_EQ(m_pResults->GetEmptyWindowText(DEBUG_STATE_HALTED), QStringLiteral("no find results"));
  m_pResults->ShowNextResult();
  m_pResults->ShowPrevResult();
  EXPECT_TRUE(Selected.isEmpty());
  // An empty find text leaves the window alone.
  m_pResults->AppendLine(QStringLiteral("earlier"));
  m_pDialog->SetProjectPaths({sA});
  m_pDialog->SetLookIn(FIND_LOOK_IN_PROJECT);
  m_pDialog->FindAll();
  EXPECT_EQ(ResultText(), QStringLiteral("earlier"));
  // No match: the header (without its double quotes) and the count only. Return in the
  // find-what box runs the search and closes the dialog.
  m_pDialog->show();
  QApplication::setActiveWindow(m_pDialog);
  m_pDialog->GetFindWhatBox()->lineEdit()->clear();
  QTest::keyClicks(m_pDialog->GetFindWhatBox()->lineEdit(), QStringLiteral("\"zz\""));
  QTest::keyClick(m_pDialog->GetFindWhatBox()->lineEdit(), Qt::Key_Return);
  EXPECT_FALSE(m_pDialog->isVisible());
  EXPECT_EQ(ResultText(), QStringLiteral("Find all 'zz', Current Project\nMatching Lines: 0"));
  m_pResults->ShowNextResult();
  EXPECT_TRUE(Selected.isEmpty());
}

// The source window's F3 walks the scope's documents and wraps; without a hit the status
// bar tells so.
TEST_F(FindInFilesTest, FindNextWrapsAcrossTheScope) {
  const QString sA = Write("a.c", "int x;\nint y;\n");
  const QString sB = Write("b.c", "no\nx = 1;\n");
  m_pDialog->SetOpenDocumentPaths({sA, sB});
  m_pDialog->SetLookIn(FIND_LOOK_IN_OPEN_DOCUMENTS);
  m_pDialog->SetFindText(QStringLiteral("x"));
  m_pSource->Open(sA);
  m_pSource->GetEditor()->SetCursorTextPos(QPoint(0, 1));
  // From a.c line 2 on: b.c's x, then round to a.c's x, then b.c again.
  const struct {
    const QString& sPath;
    QPoint Pos;
  } aSteps[] = {{sB, QPoint(0, 1)}, {sA, QPoint(4, 0)}, {sB, QPoint(0, 1)}};
  for (const auto& Step : aSteps) {
    PressInSourceEditor(Qt::Key_F3);
    EXPECT_EQ(m_pSource->GetActiveFile().sFilePath, Step.sPath);
    EXPECT_EQ(m_pSource->GetEditor()->GetSelStart(), Step.Pos);
    EXPECT_EQ(m_pSource->GetEditor()->GetSelectedText(), QStringLiteral("x"));
    // The next search starts behind the selected match.
    m_pSource->GetEditor()->SetCursorTextPos(Step.Pos + QPoint(1, 0));
  }
  // Shift+F3 starts at the selection's first character, so the selection is not found again.
  m_pSource->SelectTextIn(sB, QPoint(0, 1), 1);
  PressInSourceEditor(Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(m_pSource->GetActiveFile().sFilePath, sA);
  EXPECT_EQ(m_pSource->GetEditor()->GetSelStart(), QPoint(4, 0));
  EXPECT_FALSE(m_pDialog->IsSearchBackward());

  m_pDialog->SetFindText(QStringLiteral("nowhere"));
  PressInSourceEditor(Qt::Key_F3);
  // The status bar applies its texts on a short timer.
  const QString sNoHit = QStringLiteral("No occurence of \"nowhere\" found.");
  EXPECT_TRUE(QTest::qWaitFor([&] { return StatusText() == sNoHit; }, 5000)) << StatusText().toStdString();
  // Each text enters the history once.
  m_pDialog->Find(QStringLiteral("x"), sA, QPoint(0, 0));
  EXPECT_EQ(m_pDialog->GetHistory().mid(0, 2), (QStringList{QStringLiteral("nowhere"), QStringLiteral("x")}));
  EXPECT_EQ(m_pDialog->GetHistory().count(QStringLiteral("x")), 1);
}

// The wildcard and whole-word options, through the source window's Ctrl+F3 and F3 on the
// current document.
TEST_F(FindInFilesTest, WildcardsAndWholeWords) {
  const QString sDoc = Write("opt.c", "a*c\nabc\nprint\nint\n");
  m_pSource->Open(sDoc);
  m_pDialog->SetLookIn(FIND_LOOK_IN_CURRENT_DOCUMENT);
  struct CASE {
    const char* sText;
    bool UseRegexp;
    bool WholeWord;
    QPoint From;
    QPoint Found;
    int Len;
  };
  const CASE aCases[] = {
      {"a*c", false, false, QPoint(0, 1), QPoint(0, 0), 3},  // literal: only "a*c" (wraps)
      {"a*c", true, false, QPoint(0, 1), QPoint(0, 1), 3},   // wildcard: "abc"
      {"int", false, true, QPoint(0, 2), QPoint(0, 3), 3},   // whole word: not in "print"
      {"int", false, false, QPoint(0, 2), QPoint(2, 2), 3},
  };
  for (const CASE& c : aCases) {
    m_pDialog->SetUseRegexp(c.UseRegexp);
    m_pDialog->SetMatchWholeWord(c.WholeWord);
    m_pDialog->SetFindText(QString::fromLatin1(c.sText));
    m_pSource->GetEditor()->SetCursorTextPos(c.From);
    PressInSourceEditor(Qt::Key_F3);
    EXPECT_EQ(m_pSource->GetEditor()->GetSelStart(), c.Found) << c.sText << c.UseRegexp << c.WholeWord;
    EXPECT_EQ(m_pSource->GetEditor()->GetSelectedText().size(), c.Len) << c.sText;
  }
  // Ctrl+F3 takes the word at the cursor as the find text.
  m_pDialog->SetMatchWholeWord(false);
  m_pSource->GetEditor()->SetCursorTextPos(QPoint(1, 3));
  PressInSourceEditor(Qt::Key_F3, Qt::ControlModifier);
  EXPECT_EQ(m_pDialog->GetFindText(), QStringLiteral("int"));
}

TEST(FindPatternTest, WildcardsBecomePatternsAndNothingElse) {
  struct CASE {
    const char* sWildcard;
    const char* sText;
    bool Matches;
  };
  const CASE aCases[] = {
      {"a*c", "xabcx", true},     {"a*c", "a/b/c", true},   {"a?c", "abc", true},     {"a?c", "ac", false},
      {"[ab]x", "bx", true},      {"[!ab]x", "bx", false},  {"[!ab]x", "cx", true},   {"a\\*c", "abc", false},
      {"a\\*c", "a*c", true},     {"$(rm)", "$(rm)", true}, {"a.c", "abc", false},    {"[a", "[a", true},
      {"x[]]y", "x]y", true},     {"(", "(", true},
  };
  for (const CASE& c : aCases) {
    FIND_PATTERN_OPTIONS Options;
    Options.UseWildcards = true;
    const QRegularExpression Rx = FIND_CreatePattern(QString::fromLatin1(c.sWildcard), Options);
    EXPECT_TRUE(Rx.isValid()) << c.sWildcard;
    EXPECT_EQ(Rx.match(QString::fromLatin1(c.sText)).hasMatch(), c.Matches) << c.sWildcard << " " << c.sText;
  }
  // Minimal matching takes the shortest run.
  FIND_PATTERN_OPTIONS Minimal;
  Minimal.UseWildcards = true;
  Minimal.Minimal = true;
  EXPECT_EQ(FIND_CreatePattern(QStringLiteral("a*c"), Minimal).match(QStringLiteral("abcbc")).capturedLength(), 3);
}

}  // namespace
