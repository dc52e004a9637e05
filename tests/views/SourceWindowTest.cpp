// The source window's documents offscreen: one tab per path, edits saved with the file's
// own line ends and encoding, the line-ending question of a mixed file, a file that
// cannot be written, documents outside the program's file table, the lines of a loaded
// document, the cursor's status text, Refresh with unsaved edits; and the Source Files
// window over a program built here, with an included header and a missing file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "base/FilesAndPaths.h"
#include "commands/ActionRegistry.h"
#include "debuginfo/SymbolDatabase.h"
#include "gui/SortFilter.h"
#include "gui/Theme.h"
#include "support/TestSupport.h"
#include "views/source/SourceFilesWindow.h"
#include "views/source/SourceWindow.h"

namespace {

// Runs the source window and the Source Files window over real files in a temporary folder. The
// first fixture writes files, opens them, types with key events and compares tabs, texts and the
// bytes on disk after a save. The second compiles a small C program, deletes one of its sources
// and reads the rows from the table model and from the sorted view; its tests skip when that build
// fails. Both fixtures delete their window after a test, so that no documents or rows carry over.
QByteArray ReadAll(const QString& sPath) {
  QFile File(sPath);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

class SourceWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A failed assertion here skips the test body but not TearDown, where deleting the pointer
    // that is still null does nothing.
    ASSERT_TRUE(m_Dir.isValid());
    m_pWindow = CSourceWindow::GetInstance();
    m_pWindow->resize(600, 400);
    m_pWindow->show();
  }
  void TearDown() override {
    delete m_pWindow;
    // The question belongs to the class and not to one window, so without this it would still be
    // answered by the lambda of an earlier test.
    CSourceWindow::SetLineEndQuestion(nullptr);
  }
  QString Write(const QString& sName, const QByteArray& Bytes) {
    const QString sPath = m_Dir.filePath(sName);
    // The name may hold a folder, as in "one/util.c", which must exist before the file can be
    // created.
    QDir().mkpath(QFileInfo(sPath).absolutePath());
    QFile File(sPath);
    // ASSERT_TRUE returns without a value and does not compile in a function that returns one, so
    // this is an EXPECT.
    EXPECT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Bytes);
    // The local QFile is closed on return, so the bytes are on disk before the caller opens the
    // path.
    return sPath;
  }
  // Types a letter at the start of the shown document's first line.
  void TypeAtStart(char c) {
    CSourceEditor* pEditor = m_pWindow->GetEditor();
    // The cursor is moved first because the letter goes in where it stands: 'x' turns "int a;"
    // into "xint a;". The key is sent to the canvas, the child widget that takes the editor's
    // input.
    pEditor->SetCursorTextPos(QPoint(0, 0));
    QApplication::setActiveWindow(m_pWindow);
    pEditor->GetCanvas()->setFocus();
    QTest::keyClick(pEditor->GetCanvas(), c);
  }
  // Removed with its files when the fixture is destroyed, which is after TearDown has deleted the
  // window.
  QTemporaryDir m_Dir;
  CSourceWindow* m_pWindow = nullptr;
};

TEST_F(SourceWindowTest, OnePathOpenedTwiceGivesOneTab) {
  const QString sA = Write("a.c", "int a;\n");
  const QString sB = Write("b.c", "int b;\n");
  m_pWindow->Open(sA);
  m_pWindow->Open(sB);
  m_pWindow->Open(sA);
  // The append mode also finds the open document and adds no second tab.
  m_pWindow->Open(sA, DOC_OPEN_APPEND);
  QTabWidget* pTabs = m_pWindow->GetTabWidget();
  ASSERT_EQ(pTabs->count(), 2);
  EXPECT_EQ(m_pWindow->GetActiveFile().sFilePath, sA);
  EXPECT_EQ(pTabs->tabText(pTabs->currentIndex()), QStringLiteral("a.c"));
  EXPECT_EQ(m_pWindow->GetEditor()->GetDocText(), QStringLiteral("int a;\n"));

  // Closing the last tab leaves nothing shown.
  m_pWindow->Close(sA);
  // Close takes a bare file name as well as a full path.
  m_pWindow->Close(QStringLiteral("b.c"));
  EXPECT_EQ(pTabs->count(), 0);
  // The file number ~0u stands for no file.
  EXPECT_EQ(m_pWindow->GetActiveFileNo(), ~0u);
  EXPECT_TRUE(m_pWindow->IsEmpty());
}

// The current tab stands out, bold in the selection colour, only while the window has
// the keyboard focus.
TEST_F(SourceWindowTest, TheCurrentTabIsHighlightedWhileTheWindowHasTheFocus) {
  m_pWindow->Open(Write("a.c", "int a;\n"));
  m_pWindow->Open(Write("main_window.c", "int b;\n"));
  QTabWidget* pTabs = m_pWindow->GetTabWidget();
  // A second window, needed later to take the focus away.
  QLineEdit Other;
  Other.show();
  QApplication::setActiveWindow(m_pWindow);
  m_pWindow->GetEditor()->GetCanvas()->setFocus();
  // Focus changes arrive through the event loop, which qWaitFor keeps running. A platform that
  // gives no focus within two seconds skips the test.
  if (!QTest::qWaitFor([&] { return m_pWindow->HasFocus(); }, 2000)) GTEST_SKIP() << "no keyboard focus here";
  QFont Bold = pTabs->font();
  Bold.setWeight(QFont::Bold);
  // The style sheet is expected to widen the selected tab to its name in bold plus 26 pixels. The
  // name measured is that of the file opened last, whose tab is the current one.
  const int MinWidth = QFontMetrics(Bold).horizontalAdvance(QStringLiteral("main_window.c")) + 26;
  EXPECT_TRUE(pTabs->styleSheet().contains(QStringLiteral("QTabBar::tab:selected {font-weight: bold; color: "
                                                          "palette(highlighted-text); background-color: palette(highlight)}"
                                                          "QTabBar::tab:selected {min-width:%1px}")
                                               .arg(MinWidth)))
      << pTabs->styleSheet().toStdString();
  // The label's light text stands on the selection colour, not on the light tab face.
  QTabBar* pBar = pTabs->tabBar();
  const QImage Tab = pBar->grab(pBar->tabRect(pBar->currentIndex())).toImage();
  const QColor Highlight = pBar->palette().color(QPalette::Highlight);
  int NumHighlight = 0;
  for (int y = 0; y < Tab.height(); ++y) {
    // Each comparison adds 1 for a pixel of exactly the highlight colour and 0 for another.
    for (int x = 0; x < Tab.width(); ++x) NumHighlight += Tab.pixelColor(x, y) == Highlight;
  }
  // A third is enough, as the label, its smoothed edges and the close button cover part of the
  // face. A tab of 90 by 24 pixels has 2160, so more than 720 must match.
  EXPECT_GT(NumHighlight, Tab.width() * Tab.height() / 3);
  EXPECT_TRUE(pTabs->styleSheet().contains(QStringLiteral("titlebar-close-icon-white.png")));
  EXPECT_EQ(pTabs->tabBar()->palette().color(QPalette::Base), pTabs->tabBar()->palette().color(QPalette::Highlight));

  QApplication::setActiveWindow(&Other);
  Other.setFocus();
  // An ASSERT, because the checks below only mean something once the focus has left.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !m_pWindow->HasFocus(); }, 2000));
  EXPECT_FALSE(pTabs->styleSheet().contains(QStringLiteral("font-weight")));
  EXPECT_TRUE(pTabs->styleSheet().contains(
      QStringLiteral("QTabBar::close-button {image: url(:/Resources/Icons/titlebar-close-icon.png); icon-size:10px}")));
  EXPECT_EQ(pTabs->tabBar()->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
}

TEST_F(SourceWindowTest, TwoFilesOfOneNameOutsideTheProgramAreTwoDocuments) {
  const QString sOne = Write("one/util.c", "int one;\n");
  const QString sTwo = Write("two/util.c", "int two;\n");
  m_pWindow->Open(sOne);
  m_pWindow->Open(sTwo);
  EXPECT_EQ(m_pWindow->GetTabWidget()->count(), 2);
  EXPECT_EQ(m_pWindow->GetEditor()->GetDocText(), QStringLiteral("int two;\n"));
  // The first file is no longer the one shown, so its text is asked for by path; the equal file
  // names must not lead to the other document.
  EXPECT_EQ(m_pWindow->GetDocText(sOne), QStringLiteral("int one;\n"));
}

// Edits are written back with the line ends and the encoding the file was read in.
TEST_F(SourceWindowTest, SavedEditsKeepLineEndsAndEncoding) {
  struct CASE {
    const char* sName;
    QByteArray In;
    QByteArray Out;
  };
  // The file "lf.c" ends without a line end and must not gain one. The UTF-16 bytes need an
  // explicit length, since their zero bytes would end a plain C string: 2 for the byte order mark
  // and 2 for each of 5 characters give 12, and the typed letter makes 14.
  const CASE aCases[] = {
      {"crlf.c", "int a;\r\nint b;\r\n", "xint a;\r\nint b;\r\n"},
      {"lf.c", "int a;\nint b;", "xint a;\nint b;"},
      {"bom.c", "\xEF\xBB\xBFint \xC3\xA4;\r\n", "\xEF\xBB\xBFxint \xC3\xA4;\r\n"},
      {"utf16.c", QByteArray("\xFF\xFEi\0n\0t\0\r\0\n\0", 12), QByteArray("\xFF\xFEx\0i\0n\0t\0\r\0\n\0", 14)},
  };
  for (const CASE& c : aCases) {
    const QString sPath = Write(c.sName, c.In);
    m_pWindow->Open(sPath);
    TypeAtStart('x');
    const U32 FileNo = m_pWindow->GetActiveFileNo();
    EXPECT_TRUE(m_pWindow->GetActiveFile().HasUnsavedChanges) << c.sName;
    // The files of earlier cases stay open, so reading tab 0 relies on a newly opened document
    // taking the first place.
    EXPECT_TRUE(m_pWindow->GetTabWidget()->tabText(0).endsWith(QLatin1Char('*'))) << c.sName;
    EXPECT_TRUE(m_pWindow->SaveDocument(FileNo)) << c.sName;
    EXPECT_EQ(ReadAll(sPath), c.Out) << c.sName;
    EXPECT_FALSE(m_pWindow->GetActiveFile().HasUnsavedChanges) << c.sName;
    EXPECT_FALSE(m_pWindow->GetTabWidget()->tabText(0).contains(QLatin1Char('*'))) << c.sName;
  }
  // True stands for nothing left unsaved: here each document was saved, while
  // AFileThatCannotBeWrittenStaysUnsaved expects false with an edit pending.
  EXPECT_TRUE(m_pWindow->HasModifiedDocument());
}

TEST_F(SourceWindowTest, AMixedFileAsksForItsLineEnds) {
  // The lambda below captures nothing, so it can only count in a static. The counter is set to 0
  // separately because a static keeps its value when the test is repeated in one process.
  static int s_Asked = 0;
  s_Asked = 0;
  CSourceWindow::SetLineEndQuestion([](QWidget*) {
    ++s_Asked;
    return 1;  // "Unix format (LF)"
  });
  const QString sPath = Write("mixed.c", "a\r\nb\nc\r\n");
  m_pWindow->Open(sPath);
  // Mode 3 is the one a file with both kinds of line end gets.
  EXPECT_EQ(m_pWindow->GetActiveFile().LineEndMode, 3);
  TypeAtStart('x');
  ASSERT_TRUE(m_pWindow->SaveDocument(m_pWindow->GetActiveFileNo()));
  EXPECT_EQ(s_Asked, 1);
  EXPECT_EQ(ReadAll(sPath), QByteArray("xa\nb\nc\n"));
}

// A file that cannot be written is reported and keeps its unsaved edits.
TEST_F(SourceWindowTest, AFileThatCannotBeWrittenStaysUnsaved) {
  const QString sPath = Write("ro.c", "int a;\n");
  m_pWindow->Open(sPath);
  TypeAtStart('x');
  // A folder in the file's place cannot be written, whatever the user's rights.
  ASSERT_TRUE(QFile::remove(sPath));
  ASSERT_TRUE(QDir().mkdir(sPath));
  EXPECT_FALSE(m_pWindow->SaveDocument(m_pWindow->GetActiveFileNo()));
  EXPECT_TRUE(m_pWindow->GetActiveFile().HasUnsavedChanges);
  EXPECT_TRUE(m_pWindow->GetTabWidget()->tabText(0).endsWith(QLatin1Char('*')));
  EXPECT_FALSE(m_pWindow->HasModifiedDocument());
}

TEST_F(SourceWindowTest, LinesOfALoadedDocumentAndTheCursorStatus) {
  const QString sPath = Write("lines.c", "first\nsecond\nlast");
  m_pWindow->Open(sPath);
  const U32 FileNo = m_pWindow->GetActiveFileNo();
  EXPECT_EQ(m_pWindow->GetFileTextLine(CSrcLoc{FileNo, 1, 0, 0}), QStringLiteral("first"));
  EXPECT_EQ(m_pWindow->GetFileTextLine(CSrcLoc{FileNo, 3, 0, 0}), QStringLiteral("last"));
  EXPECT_EQ(m_pWindow->GetFileTextLine(CSrcLoc{FileNo, 4, 0, 0}), QString());

  const QString sLong = Write("long.c", QByteArray("x\n").repeated(20));
  m_pWindow->Open(sLong);
  // Cursor positions count from 0 and the status text from 1, so x 0 and y 9 read "Ln 10  Ch 1".
  m_pWindow->GetEditor()->SetCursorTextPos(QPoint(0, 9));
  EXPECT_EQ(m_pWindow->GetStatusText(), QStringLiteral("Ln 10  Ch 1"));
  // The last two values are the column and line, again from 0; the leading 3 does not appear in
  // the text.
  EXPECT_EQ(CSourceWindow::GetCursorInfoStr(CURSOR_INFO{3, 0, 9}), QStringLiteral("Ln 10  Ch 1"));
}

TEST_F(SourceWindowTest, RefreshKeepsUnsavedEdits) {
  const QString sA = Write("keep.c", "int a;\n");
  const QString sB = Write("other.c", "int b;\n");
  m_pWindow->Open(sA);
  TypeAtStart('x');
  // The edited document is put behind another one, so Refresh meets unsaved text that is not on
  // show.
  m_pWindow->Open(sB);
  m_pWindow->Refresh();
  EXPECT_EQ(m_pWindow->GetTabWidget()->count(), 2);
  EXPECT_EQ(m_pWindow->GetDocText(sA), QStringLiteral("xint a;\n"));
  EXPECT_TRUE(m_pWindow->GetFile(sA).HasUnsavedChanges);
  // The file on disk still holds "int a;", so the typed letter shows that the document was not
  // read again.
  m_pWindow->Open(sA);
  EXPECT_EQ(m_pWindow->GetEditor()->GetDocText(), QStringLiteral("xint a;\n"));
}

// ---------------------------------------------------------------------------------------
// Source Files window

class SourceFilesWindowTest : public ::testing::Test {
protected:
  void TearDown() override {
    delete CSourceFilesWindow::GetInstance();
    ELFWRAP_Close();
  }
  // A program of main.c, which includes a header without code and gone.c with code;
  // gone.c is deleted after the build.
  bool BuildProgram() {
    const QString sGcc = QStandardPaths::findExecutable(QStringLiteral("arm-none-eabi-gcc"));
    if (sGcc.isEmpty() || !m_Dir.isValid()) return false;
    Write("util.h", "struct POINT { int x, y; };\n");
    Write("gone.c", "int Twice(int v) { return 2 * v; }\n");
    // The included gone.c is compiled as part of main.c, so one compiler call yields all three
    // kinds of row: main.c and gone.c with a function each, and util.h with only a type.
    Write("main.c", "#include \"util.h\"\n#include \"gone.c\"\nstruct POINT g_P;\n"
                    "int main(void) { g_P.x = Twice(3); return g_P.x; }\n");
    QProcess Gcc;
    Gcc.setWorkingDirectory(m_Dir.path());
    // The option -g records the file names and lines the window lists, and -O0 keeps Twice as a
    // function with code of its own. Without the standard library there is no startup code, so
    // main is named as the entry point.
    Gcc.start(sGcc, {"-mcpu=cortex-m3", "-mthumb", "-O0", "-g", "-ffreestanding", "-nostdlib", "-Wl,-e,main",
                     "-Wl,-Ttext=0", "main.c", "-o", "prog.elf"});
    // A compiler that does not start, runs longer than a minute or reports an error ends in false,
    // and the test is skipped.
    if (!Gcc.waitForFinished(60000) || Gcc.exitCode() != 0) return false;
    // Deleted after the build and before the program is opened, so the debug information names a
    // file that is no longer there.
    QFile::remove(m_Dir.filePath("gone.c"));
    return ELFWRAP_Open(m_Dir.filePath("prog.elf")) == 0;
  }
  void Write(const QString& sName, const QByteArray& Bytes) {
    QFile File(m_Dir.filePath(sName));
    // A failure here leaves only this helper; BuildProgram goes on, but the test is already marked
    // as failed.
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Bytes);
  }
  QTemporaryDir m_Dir;
};

TEST_F(SourceFilesWindowTest, ListsCompiledIncludedAndMissingFilesWithMissingLast) {
  CSourceFilesWindow* pWindow = CSourceFilesWindow::GetInstance();
  EXPECT_EQ(pWindow->GetEmptyWindowText(DEBUG_STATES(0)), QStringLiteral("No source files"));
  if (!BuildProgram()) GTEST_SKIP() << "no arm-none-eabi-gcc";
  pWindow->resize(500, 300);
  pWindow->show();
  pWindow->Init();
  CSourceFilesDataModel* pModel = pWindow->GetModel();
  // Rows are looked up by name, so the checks do not depend on the table's order. A name that is
  // not in the map would give row 0, which is why the next line asserts all three.
  QMap<QString, int> RowOf;
  for (int r = 0; r < pModel->rowCount(); ++r) RowOf.insert(pModel->index(r, 0).data().toString(), r);
  ASSERT_TRUE(RowOf.contains("main.c") && RowOf.contains("util.h") && RowOf.contains("gone.c")) << RowOf.keys().join(",").toStdString();
  auto Cell = [&](const char* sFile, int Col, int Role = Qt::DisplayRole) { return pModel->index(RowOf.value(sFile), Col).data(Role); };
  EXPECT_EQ(Cell("main.c", 1).toString(), QStringLiteral("compiled"));
  EXPECT_FALSE(Cell("main.c", 2).toString().isEmpty());
  EXPECT_EQ(Cell("util.h", 1).toString(), QStringLiteral("included"));
  // A code size of 0 is shown as an empty cell and not as "0".
  EXPECT_EQ(Cell("util.h", 2).toString(), QString());
  EXPECT_EQ(Cell("gone.c", 1).toString(), QStringLiteral("compiled"));
  // Role 37 tells whether the file exists on disk.
  EXPECT_FALSE(Cell("gone.c", 0, 37).toBool());
  EXPECT_TRUE(Cell("main.c", 0, 37).toBool());
  // QIcon has no comparison operator, so the cache keys are compared; they are equal when both
  // share the same icon data.
  EXPECT_EQ(Cell("gone.c", 0, Qt::DecorationRole).value<QIcon>().cacheKey(),
            GUI_GetIcon(QStringLiteral("document--exclamation.png")).cacheKey());
  EXPECT_EQ(Cell("util.h", 0, Qt::DecorationRole).value<QIcon>().cacheKey(),
            GUI_GetIcon(QStringLiteral("document-empty.png")).cacheKey());

  // The missing file sorts last in both orders of the File column.
  QAbstractItemModel* pProxy = pWindow->GetView()->model();
  // Ascending is the telling case: by name alone gone.c would come before main.c and util.h, yet
  // it must be last.
  for (Qt::SortOrder Order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
    pWindow->GetView()->sortByColumn(0, Order);
    EXPECT_EQ(pProxy->index(pProxy->rowCount() - 1, 0).data().toString(), QStringLiteral("gone.c"));
  }

  // Editing a path cell to a new text gives the file an alias once; the same text nothing.
  static int s_Performed = 0;
  s_Performed = 0;
  // When the test is repeated in one process the action is found with its connection, and a second
  // connection would count each trigger twice.
  if (ACTION_GetQAction(139) == nullptr) {
    auto* pAlias = new QAction(qApp);  // lives as long as the registry that points to it
    pAlias->setObjectName(QStringLiteral("actionProjAddFileAlias"));
    ACTION_LinkActions({pAlias});
    QObject::connect(pAlias, &QAction::triggered, [] { ++s_Performed; });
  }
  const QModelIndex Path = pModel->index(RowOf.value("gone.c"), 4);
  EXPECT_FALSE(pModel->setData(Path, Path.data().toString()));
  EXPECT_TRUE(pModel->setData(Path, m_Dir.filePath("moved/gone.c")));
  // One trigger after both edits shows that the unchanged text performed nothing.
  EXPECT_EQ(s_Performed, 1);
  // The arguments are the old path and then the new one.
  EXPECT_EQ(ACTION_GetArgs(139), (QStringList{Path.data().toString(), m_Dir.filePath("moved/gone.c")}));
}

// A fill resets the list once and keeps the order the user chose.
TEST_F(SourceFilesWindowTest, FillResetsOnceInTheChosenOrder) {
  if (!BuildProgram()) GTEST_SKIP() << "no arm-none-eabi-gcc";
  CSourceFilesWindow* pWindow = CSourceFilesWindow::GetInstance();
  pWindow->resize(500, 300);
  pWindow->show();
  pWindow->Init();
  pWindow->GetView()->sortByColumn(0, Qt::DescendingOrder);
  // The spy starts after the first fill and the sort, so it counts only the resets of the second
  // Init.
  QSignalSpy Resets(pWindow->GetModel(), &QAbstractItemModel::modelReset);
  pWindow->Init();
  EXPECT_EQ(Resets.count(), 1);
  QAbstractItemModel* pProxy = pWindow->GetView()->model();
  ASSERT_EQ(pProxy->rowCount(), 3);
  // Descending order survives the second fill: ascending would give main.c, util.h, gone.c, with
  // the missing file last either way.
  EXPECT_EQ(pProxy->index(0, 0).data().toString(), QStringLiteral("util.h"));
  EXPECT_EQ(pProxy->index(1, 0).data().toString(), QStringLiteral("main.c"));
  EXPECT_EQ(pProxy->index(2, 0).data().toString(), QStringLiteral("gone.c"));
}

}  // namespace
