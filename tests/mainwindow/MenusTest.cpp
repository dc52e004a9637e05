// What the menus of the main window offer, driven as a user drives it on the demo: the
// Find commands and their shortcuts, saving, the start and open questions, the Exec and
// Target downloads, a click in the Functions window.

#include "SessionFixture.h"

#include <sys/resource.h>

#include <csignal>

#include <QComboBox>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWidgetAction>
#include <QLineEdit>
#include <QListView>
#include <QHash>
#include <QPointer>
#include <QtMath>
#include <QProcess>
#include <QScreen>
#include <QPushButton>
#include <QCheckBox>
#include <QDialog>
#include <QTreeView>

#include "../gui/GuiTestUtil.h"
#include "base/FilesAndPaths.h"
#include "base/SettingsStore.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolSrcLocs.h"
#include "gui/InputDialog.h"
#include "gui/Menus.h"
#include "gui/StatusBar.h"
#include "expr/ExprEval.h"
#include "terminal/TerminalWindow.h"
#include "views/disassembly/DisassemblyWindow.h"
#include "views/functions/FunctionsWindow.h"
#include "views/graphs/DataGraphModels.h"
#include "views/graphs/DataGraphWindow.h"
#include "views/memory/MemoryMap.h"
#include "views/memory/MemoryUsageLayout.h"
#include "views/memory/MemoryUsageWindow.h"
#include "views/symbols/WatchWindow.h"
#include "views/trace/CallTrace.h"
#include "views/trace/TimelineWindow.h"
#include "views/source/FindReplaceDialog.h"
#include "views/source/FindResultsWindow.h"
#include "views/source/QuickFind.h"
#include "views/source/SourceEditor.h"
#include "views/source/SourceFilesWindow.h"
#include "views/source/SourceWindow.h"

namespace MainWindowTesting {
namespace {

int CommandId(const char* sName) { return ACTION_FindIdByCommandName(QLatin1String(sName)); }

// The lines grep finds for a fixed text in the files, as "name:line" entries.
QStringList GrepLines(const QString& sText, const QStringList& aFiles) {
  QProcess Grep;
  Grep.start(QStringLiteral("grep"), QStringList{QStringLiteral("-nHF"), QStringLiteral("--"), sText} + aFiles);
  Grep.waitForFinished(10000);
  QStringList aLines;
  for (const QString& sLine : QString::fromUtf8(Grep.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
    const QStringList Parts = sLine.split(':');
    aLines << FILE_GetFileName(Parts.value(0)) + QLatin1Char(':') + Parts.value(1);
  }
  aLines.removeDuplicates();
  aLines.sort();
  return aLines;
}

// Runs Action with the next modal dialog answered by Answer (called with the dialog).
void WithModal(const std::function<void(QWidget*)>& Answer, const std::function<void()>& Action) {
  bool IsAnswered = false;
  std::function<void()> Poll;
  Poll = [&] {
    if (QWidget* pModal = QApplication::activeModalWidget()) {
      IsAnswered = true;
      Answer(pModal);
      return;
    }
    QTimer::singleShot(20, Poll);
  };
  QTimer::singleShot(20, Poll);
  Action();
  PumpUntil([&] { return IsAnswered; }, 5000);
  EXPECT_TRUE(IsAnswered);
}

class MenusTest : public SessionTest {
protected:
  CSourceWindow* Source() { return CSourceWindow::GetInstance(); }
  QString DemoDir() { return TestSupport::BinaryDir() + QStringLiteral("/examples/demo"); }
  QString DemoSource(const char* sName) {
    return QDir(TestSupport::DataDir() + QStringLiteral("/../../examples/demo/src")).absoluteFilePath(QLatin1String(sName));
  }

  // The demo project opened from a copy in the test's folder, so that its user file (open
  // documents, breakpoints) stays the test's own.
  bool OpenDemo() {
    for (const char* sName : {"Demo.tdebug", "demo.elf", "CortexM_System.svd"}) {
      const QString sCopy = m_Dir.filePath(QLatin1String(sName));
      if (!QFile::exists(sCopy) && !QFile::copy(DemoDir() + QLatin1Char('/') + QLatin1String(sName), sCopy)) return false;
    }
    if (!OpenProject(m_Dir.filePath(QStringLiteral("Demo.tdebug")))) return false;
    return PumpUntil([] { return COREHOST_IsLoaded() && ACTION_IsEnabled(ID_DEBUG_START); });
  }
  bool StartDemo() {
    if (!OpenDemo()) return false;
    ACTION_Perform(ID_DEBUG_START);
    CDevice* pDevice = CDevice::GetInstance();
    return PumpUntil([&] { return pDevice->IsSessionStarted() && pDevice->IsHaltedPublished(); }, 60000);
  }
  // Presses the keys on the main window, as a user does with the focus in the source window.
  void Press(int Key, Qt::KeyboardModifiers Mods) {
    QApplication::setActiveWindow(m_pMain);
    Source()->SetFocus();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_pMain, static_cast<Qt::Key>(Key), Mods);
    PumpUntil([] { return false; }, 50);
  }
  // A copy of a demo source in the test's folder, open in the source window.
  QString OpenCopy(const char* sName) {
    const QString sPath = m_Dir.filePath(QLatin1String(sName));
    QFile::remove(sPath);
    EXPECT_TRUE(QFile::copy(DemoSource(sName), sPath));
    QFile(sPath).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Source()->Open(sPath);
    return sPath;
  }
  // Types a character at the start of the active document.
  void EditActive() {
    QApplication::setActiveWindow(m_pMain);
    Source()->GetEditor()->SetCursorTextPos(QPoint(0, 0));
    Source()->GetEditor()->GetCanvas()->setFocus();
    QTest::keyClick(Source()->GetEditor()->GetCanvas(), 'x');
  }
  // The console's text once every line posted so far has reached it.
  QString Console() {
    Settle();
    return ConsoleText();
  }
  static QByteArray ReadAll(const QString& sPath) {
    QFile File(sPath);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
  }
};

// In a new session whose find dialog last looked in the project, F3 before any find in
// files searches the program's source files; after another program is opened, its files.
TEST_F(MenusTest, FindNextInANewSessionSearchesTheProgramsSourceFiles) {
  delete CFindReplaceDialog::GetExisting();  // a new session makes it anew with the settings below
  const QStringList aGroup{QStringLiteral("AppData"), QStringLiteral("FindReplaceDialog")};
  SetSettingValue(aGroup, QStringLiteral("LookInText"), FIND_LOOK_IN_PROJECT);
  SetSettingValue(aGroup, QStringLiteral("FindWhatText"), QStringLiteral("TargetSpeed"));
  ASSERT_TRUE(OpenDemo());
  m_pMain->ShowDebugWindow(Source(), false);
  Source()->Open(DemoSource("main.c"));
  ASSERT_TRUE(PumpUntil([&] { return Source()->GetActiveFile().sFileName == QStringLiteral("main.c"); }));
  const auto StatusText = [] { return CStatusBar::GetInstance()->GetStatusLabel()->text(); };
  Press(Qt::Key_F3, Qt::NoModifier);
  EXPECT_TRUE(PumpUntil([&] { return Source()->GetActiveFile().sFileName.startsWith(QStringLiteral("motor.")); }, 5000))
      << Source()->GetActiveFile().sFileName.toStdString() << " " << StatusText().toStdString();
  EXPECT_EQ(Source()->GetEditor()->GetSelectedText(), QStringLiteral("TargetSpeed"));

  // Another program: its own source file holds the text, the demo's files are gone.
  Type(QStringLiteral("File.Open \"%1\"").arg(TestSupport::ProgramPath("basic", "cm3", "O0", 5)));
  ASSERT_TRUE(PumpUntil([] { return ELFWRAP_FindSrcFileIdByName(QStringLiteral("basic.c")) != 0; }));
  CFindReplaceDialog::GetExisting()->SetFindText(QStringLiteral("InitRecords"));
  Press(Qt::Key_F3, Qt::NoModifier);
  EXPECT_TRUE(PumpUntil([&] { return Source()->GetActiveFile().sFileName == QStringLiteral("basic.c"); }, 5000))
      << Source()->GetActiveFile().sFileName.toStdString() << " " << StatusText().toStdString();
  CFindReplaceDialog::GetExisting()->SetFindText(QStringLiteral("TargetSpeed"));
  Press(Qt::Key_F3, Qt::NoModifier);
  EXPECT_TRUE(PumpUntil([&] { return StatusText().contains(QStringLiteral("No occurence of \"TargetSpeed\" found")); }, 5000))
      << StatusText().toStdString();
}

// Quick find from Ctrl+M and the Find menu, find in files from Ctrl+Shift+F with the
// dialog's Find All, and Go To Line from Ctrl+L; the matches are grep's.
TEST_F(MenusTest, FindCommandsWorkFromMenusAndShortcuts) {
  ASSERT_TRUE(OpenDemo());
  m_pMain->ShowDebugWindow(Source(), false);
  Source()->Open(DemoSource("motor.c"));
  ASSERT_TRUE(PumpUntil([&] { return Source()->GetActiveFile().sFileName == QStringLiteral("motor.c"); }));

  // Quick find in function mode: the functions whose name holds the text, as many as the
  // demo's sources define.
  Press(Qt::Key_M, Qt::ControlModifier);
  CQuickFindWidget* pQuick = QFIND_GetState().ActiveQuickFind;
  ASSERT_NE(pQuick, nullptr);
  EXPECT_TRUE(pQuick->isVisible());
  EXPECT_EQ(QFIND_GetState().SearchMode, QF_MODE_FUNCTIONS);
  pQuick->GetLineEdit()->setText(QStringLiteral("Motor_"));
  PumpUntil([] { return false; }, 200);
  QStringList aFuncs;
  for (const QString& sRow : pQuick->GetListedRows()) aFuncs << sRow.section(' ', 0, 0);
  aFuncs.sort();
  // The program's functions of that name, as binutils list them (the linker dropped the
  // ones that nothing calls).
  QProcess Nm;
  Nm.start(QStringLiteral("arm-none-eabi-nm"), {DemoDir() + QStringLiteral("/demo.elf")});
  Nm.waitForFinished(10000);
  QStringList aNm;
  for (const QString& sLine : QString::fromUtf8(Nm.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
    const QStringList Parts = sLine.split(' ');
    if (Parts.size() == 3 && Parts[1].toUpper() == QStringLiteral("T") && Parts[2].contains(QStringLiteral("Motor_"))) {
      aNm << Parts[2];
    }
  }
  aNm.sort();
  EXPECT_EQ(aFuncs, aNm);
  EXPECT_EQ(aNm.size(), 3);
  pQuick->close();
  PumpUntil([] { return false; }, 50);

  // The Find menu's text search opens the pop-up in text mode with the argument.
  ACTION_SetArgValues(CommandId("Find.Text"), QStringLiteral("pMotor"));
  m_pMain->Form().actionFindText->trigger();
  pQuick = QFIND_GetState().ActiveQuickFind;
  ASSERT_NE(pQuick, nullptr);
  EXPECT_EQ(QFIND_GetState().SearchMode, QF_MODE_TEXT);
  EXPECT_EQ(pQuick->GetLineEdit()->text(), QStringLiteral("pMotor"));
  PumpUntil([] { return false; }, 200);
  // Text mode lists every match in the document: grep -o's matches.
  QProcess GrepO;
  GrepO.start(QStringLiteral("grep"), {QStringLiteral("-oF"), QStringLiteral("pMotor"), DemoSource("motor.c")});
  GrepO.waitForFinished(10000);
  const qsizetype NumMatches = QString::fromUtf8(GrepO.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size();
  EXPECT_EQ(pQuick->GetListedRows().size(), NumMatches) << pQuick->GetListedRows().join('|').toStdString();
  EXPECT_EQ(NumMatches, 29);
  pQuick->close();

  // Find in files: the dialog looks in the project; Find All lists grep's lines.
  Press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  CFindReplaceDialog* pDialog = CFindReplaceDialog::GetExisting();
  ASSERT_NE(pDialog, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pDialog->isVisible(); }, 2000));
  EXPECT_EQ(pDialog->GetLookIn(), 2);
  // The dialog is as high as its open sections: no empty lower half, and it grows and
  // shrinks with the Find Options section.
  const auto IsFitting = [&] { return pDialog->height() <= pDialog->minimumSizeHint().height() + 2; };
  EXPECT_TRUE(PumpUntil(IsFitting, 2000)) << pDialog->height() << " for " << pDialog->minimumSizeHint().height();
  const int Collapsed = pDialog->height();
  const bool IsOpen = pDialog->GetFrameFindOptions()->isVisible();
  QTest::mouseClick(pDialog->GetButtonFindOptions(), Qt::LeftButton);
  EXPECT_TRUE(PumpUntil([&] { return IsFitting() && pDialog->height() != Collapsed; }, 2000));
  EXPECT_EQ(pDialog->height() > Collapsed, !IsOpen);
  QTest::mouseClick(pDialog->GetButtonFindOptions(), Qt::LeftButton);
  EXPECT_TRUE(PumpUntil([&] { return pDialog->height() == Collapsed; }, 2000)) << pDialog->height();
  Shot("find-in-files-dialog", pDialog);
  pDialog->GetCheckBoxMatchCase()->setChecked(true);
  pDialog->GetFindWhatBox()->setEditText(QStringLiteral("TargetSpeed"));
  pDialog->GetButtonFindAll()->click();
  ASSERT_TRUE(PumpUntil([] { return CFindResultsWindow::GetExisting() && !CFindResultsWindow::GetExisting()->GetResults().isEmpty(); }));
  QStringList aFound;
  for (const FIND_RESULT& r : CFindResultsWindow::GetExisting()->GetResults()) {
    aFound << FILE_GetFileName(r.sFilePath) + QLatin1Char(':') + QString::number(r.DocLine);
  }
  aFound.removeDuplicates();
  aFound.sort();
  const QStringList aGrep = GrepLines(QStringLiteral("TargetSpeed"), CSourceFilesWindow::GetInstance()->GetSourceFiles());
  EXPECT_EQ(aFound, aGrep);
  EXPECT_GE(aGrep.size(), 3);
  pDialog->close();

  // Go To Line asks for the line and moves the cursor there.
  Source()->Open(DemoSource("motor.c"));
  WithModal(
      [](QWidget* pModal) {
        auto* pInput = qobject_cast<CInputDialog*>(pModal);
        ASSERT_NE(pInput, nullptr);
        pInput->lineEdit->setText(QStringLiteral("27"));
        pInput->accept();
      },
      [&] { Press(Qt::Key_L, Qt::ControlModifier); });
  EXPECT_TRUE(PumpUntil([&] { return Source()->GetEditor()->GetCursorTextPos().y() == 26; }, 2000))
      << Source()->GetEditor()->GetCursorTextPos().y();
}

// Find Function (Ctrl+M), a name typed and Enter select the function's name in its source
// line where the editor draws it: the selection's box holds the name's characters, from
// the first to the last, and nothing before or after them (with the source font's
// advance of a fraction of a pixel the box lay a column to the left, on the blank before
// "Rescan" without its final "n").
TEST_F(MenusTest, FindFunctionSelectsTheNameWhereItIsDrawn) {
  ASSERT_TRUE(OpenDemo());
  m_pMain->resize(1400, 900);
  m_pMain->ShowDebugWindow(Source(), false);
  Source()->Open(DemoSource("main.c"));
  for (const char* sName : {"Rescan", "Stats_Init", "Stats_Spread"}) {
    SCOPED_TRACE(sName);
    Press(Qt::Key_M, Qt::ControlModifier);
    CQuickFindWidget* pFind = QFIND_GetState().ActiveQuickFind;
    ASSERT_NE(pFind, nullptr);
    pFind->GetLineEdit()->setText(QLatin1String(sName));
    QTest::qWait(100);
    QTest::keyClick(pFind->GetLineEdit(), Qt::Key_Return);
    CSourceEditor* e = Source()->GetEditor();
    ASSERT_TRUE(PumpUntil([&] { return e->GetSelectedText() == QLatin1String(sName); }, 5000));
    QTest::qWait(100);
    const QImage Image = e->GetCanvas()->grab().toImage();
    if (const QString sDir = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR"); !sDir.isEmpty()) {
      Image.save(sDir + QStringLiteral("/find-function-%1.png").arg(QLatin1String(sName)));
    }
    // In the image's pixels (a scale factor gives more than one to a point).
    const qreal Dpr = Image.devicePixelRatio();
    const QRect Points = e->GetSelectionRect();
    const QRect Sel(QPoint(qCeil(Points.left() * Dpr), qCeil(Points.top() * Dpr)),
                    QPoint(qFloor((Points.right() + 1) * Dpr) - 1, qFloor((Points.bottom() + 1) * Dpr) - 1));
    const int y = Sel.top() + 1;
    ASSERT_TRUE(Image.rect().contains(Sel.left() + 1, y));
    // The box: the run of its colour along the row's top line.
    const QRgb Box = Image.pixel(Sel.left() + 1, y);
    int x0 = Sel.left() + 1, x1 = x0;
    while (x0 > 0 && Image.pixel(x0 - 1, y) == Box) --x0;
    while (x1 + 1 < Image.width() && Image.pixel(x1 + 1, y) == Box) ++x1;
    // The name's ink inside the box.
    int InkLeft = INT_MAX, InkRight = -1;
    for (int x = x0; x <= x1; ++x) {
      for (int yy = Sel.top(); yy < Sel.bottom() && yy < Image.height(); ++yy) {
        const QColor c(Image.pixel(x, yy));
        if (std::abs(c.lightness() - QColor(Box).lightness()) > 60) {
          InkLeft = std::min(InkLeft, x);
          InkRight = std::max(InkRight, x);
        }
      }
    }
    ASSERT_GE(InkRight, 0);
    EXPECT_LE(InkLeft - x0, qRound(2 * Dpr)) << "box " << x0 << ".." << x1 << ", ink " << InkLeft << ".." << InkRight;
    EXPECT_LE(x1 - InkRight, qRound(3 * Dpr)) << "box " << x0 << ".." << x1 << ", ink " << InkLeft << ".." << InkRight;
  }
}

// Under Xvfb (TAVRO_SCREENSHOT_DIR set) the quick-find pop-up over the source window.
TEST_F(MenusTest, QuickFindPicture) {
  if (qEnvironmentVariable("TAVRO_SCREENSHOT_DIR").isEmpty()) GTEST_SKIP() << "pictures only under Xvfb";
  ASSERT_TRUE(OpenDemo());
  m_pMain->resize(1400, 900);
  m_pMain->ShowDebugWindow(Source(), false);
  Source()->Open(DemoSource("motor.c"));
  Press(Qt::Key_M, Qt::ControlModifier);
  ASSERT_NE(QFIND_GetState().ActiveQuickFind, nullptr);
  QFIND_GetState().ActiveQuickFind->GetLineEdit()->setText(QStringLiteral("Mot"));
  QTest::qWait(300);
  // The pop-up is a window of its own: a picture of the screen and one of the pop-up.
  const QString sDir = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
  QGuiApplication::primaryScreen()->grabWindow(0).save(sDir + QStringLiteral("/quick-find.png"));
  QFIND_GetState().ActiveQuickFind->grab().save(sDir + QStringLiteral("/quick-find-popup.png"));
}

// File.Save and File.SaveAll from the File menu write the edited documents; a failed
// write reports and keeps the old file.
TEST_F(MenusTest, SaveAndSaveAllWriteEditedDocuments) {
  m_pMain->ShowDebugWindow(Source(), false);
  QAction* pSave = m_pMain->Form().actionFileSave;
  QAction* pSaveAll = m_pMain->Form().actionFileSaveAll;
  EXPECT_FALSE(pSave->isEnabled());  // no document
  const QString sA = OpenCopy("stats.c");
  const QByteArray Old = ReadAll(sA);
  EXPECT_FALSE(pSave->isEnabled());  // nothing edited
  EditActive();
  ASSERT_TRUE(Source()->GetFile(sA).HasUnsavedChanges);
  m_pMain->UpdateActions();
  ASSERT_TRUE(pSave->isEnabled());
  EXPECT_EQ(pSave->text(), QStringLiteral("&Save stats.c"));
  EXPECT_TRUE(pSaveAll->isEnabled());

  // The file cannot be written whole (the process may write no more than 100 bytes to a
  // file): the old content stays, the document stays edited, the failure is reported.
  struct rlimit Limit = {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &Limit), 0);
  const struct rlimit Small = {100, Limit.rlim_max};
  const auto OldHandler = std::signal(SIGXFSZ, SIG_IGN);
  m_pMain->GetConsoleWindow()->Clear();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Small), 0);
  pSave->trigger();
  setrlimit(RLIMIT_FSIZE, &Limit);
  std::signal(SIGXFSZ, OldHandler);
  EXPECT_EQ(ReadAll(sA), Old);
  EXPECT_TRUE(Source()->GetFile(sA).HasUnsavedChanges);
  const QString sFailed = Console();
  EXPECT_TRUE(sFailed.contains(QStringLiteral("File.Save"))) << sFailed.toStdString();
  EXPECT_TRUE(sFailed.contains(QStringLiteral("Could not save"))) << sFailed.toStdString();

  pSave->trigger();
  EXPECT_EQ(ReadAll(sA), "x" + Old);
  EXPECT_FALSE(Source()->GetFile(sA).HasUnsavedChanges);
  m_pMain->UpdateActions();
  EXPECT_FALSE(pSave->isEnabled());

  // Save All writes every edited document (the project is saved as well).
  const QString sB = OpenCopy("motor.h");
  const QByteArray OldB = ReadAll(sB);
  EditActive();
  Source()->Open(sA);
  EditActive();
  m_pMain->UpdateActions();
  ASSERT_TRUE(pSaveAll->isEnabled());
  const QString sProject = m_Dir.filePath(QStringLiteral("Saved.tdebug"));
  ACTION_Perform(CommandId("File.SaveProjectAs"), sProject);
  pSaveAll->trigger();
  EXPECT_EQ(ReadAll(sB), "x" + OldB);
  EXPECT_EQ(ReadAll(sA), "xx" + Old);
  EXPECT_TRUE(QFile::exists(sProject));
}

// File > Close All asks about the edited documents: Yes saves and closes, No closes
// without saving, Cancel keeps them as they are.
TEST_F(MenusTest, CloseAllFollowsTheAnswerAboutEditedDocuments) {
  m_pMain->ShowDebugWindow(Source(), false);
  struct CASE {
    QDialogButtonBox::StandardButton Button;
    bool IsSaved;
    bool IsClosed;
  };
  const CASE kCases[] = {{QDialogButtonBox::Cancel, false, false},
                         {QDialogButtonBox::No, false, true},
                         {QDialogButtonBox::Yes, true, true}};
  for (const CASE& c : kCases) {
    const QString sPath = OpenCopy("stats.c");
    const QByteArray Old = ReadAll(sPath);
    EditActive();
    ASSERT_TRUE(Source()->GetFile(sPath).HasUnsavedChanges);
    QString sText;
    AnswerNextBox(c.Button, &sText);
    m_pMain->Form().actionFileCloseAll->trigger();
    PumpUntil([&] { return !sText.isEmpty(); }, 5000);
    EXPECT_TRUE(sText.contains(QStringLiteral("stats.c"))) << sText.toStdString();
    EXPECT_EQ(ReadAll(sPath), c.IsSaved ? "x" + Old : Old) << c.Button;
    EXPECT_EQ(Source()->IsOpen(sPath), !c.IsClosed) << c.Button;
    if (!c.IsClosed) Source()->CloseAll();
  }
}

// Debug.Start asks before starting on edited sources (No leaves the target alone);
// File.Open asks whether a file without an extension is a source or a program.
TEST_F(MenusTest, StartAndOpenAskTheirQuestions) {
  ASSERT_TRUE(OpenDemo());
  m_pMain->ShowDebugWindow(Source(), false);
  OpenCopy("stats.c");
  EditActive();
  QString sText;
  AnswerNextBox(QDialogButtonBox::No, &sText);
  ACTION_GetQAction(ID_DEBUG_START)->trigger();
  PumpUntil([&] { return !sText.isEmpty(); }, 5000);
  EXPECT_TRUE(sText.contains(QStringLiteral("Source files have been modified"))) << sText.toStdString();
  PumpUntil([] { return false; }, 300);
  EXPECT_FALSE(CDevice::GetInstance()->IsConnected());
  EXPECT_FALSE(Source()->IsSourcesMatchProgram());

  // A file without an extension, unknown to the program: answered "Source File".
  const QString sPlain = m_Dir.filePath(QStringLiteral("NOTES"));
  QFile File(sPlain);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write("plain notes\n");
  File.close();
  sText.clear();
  AnswerNextBox(QDialogButtonBox::Yes, &sText);
  ACTION_Perform(ID_FILE_OPEN, sPlain);
  PumpUntil([&] { return !sText.isEmpty(); }, 5000);
  EXPECT_TRUE(sText.contains(QStringLiteral("as source or executable/binary file?"))) << sText.toStdString();
  EXPECT_TRUE(Source()->IsOpen(sPlain));
  // A file with an extension opens as a source without a question.
  ACTION_Perform(ID_FILE_OPEN, DemoSource("motor.h"));
  EXPECT_TRUE(Source()->IsOpen(DemoSource("motor.h")));
}

// Exec.Download and Target.LoadMemory from their menu entries write a file's bytes to
// target memory without the download hooks; a file that is not there is reported.
TEST_F(MenusTest, DownloadAndLoadMemoryWriteTheFile) {
  ASSERT_TRUE(StartDemo());
  const QString sBin = m_Dir.filePath(QStringLiteral("block.bin"));
  QFile File(sBin);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write(QByteArray::fromHex("11223344556677889900AABBCCDDEEFF"));
  File.close();
  const U64 Addr = 0x20008000;
  auto ReadBack = [&] {
    QByteArray Bytes(16, 0);
    CDevice::GetInstance()->ReadMemSync(Addr, nullptr, 16, 0, MAF_NO_CACHE, reinterpret_cast<U8*>(Bytes.data()), nullptr);
    return Bytes;
  };
  ACTION_SetArgValues(CommandId("Target.LoadMemory"), sBin, QStringLiteral("0x20008000"));
  m_pMain->GetConsoleWindow()->Clear();
  m_pMain->Form().actionTargetLoadMemory->trigger();
  ASSERT_TRUE(PumpUntil([&] { return ReadBack() == QByteArray::fromHex("11223344556677889900AABBCCDDEEFF"); }))
      << Console().toStdString();
  EXPECT_TRUE(Console().contains(QStringLiteral("Target.LoadMemory"))) << Console().toStdString();

  ACTION_SetArgValues(CommandId("Target.LoadMemory"), m_Dir.filePath(QStringLiteral("none.bin")),
                      QStringLiteral("0x20008000"));
  m_pMain->GetConsoleWindow()->Clear();
  m_pMain->Form().actionTargetLoadMemory->trigger();
  EXPECT_TRUE(Console().contains(QStringLiteral("File not found"))) << Console().toStdString();

  // Exec.Download writes the program's content as it stands, hooks not run, target halted.
  ACTION_SetArgValues(CommandId("Exec.Download"), QStringLiteral("no/such/file.hex"));
  m_pMain->GetConsoleWindow()->Clear();
  m_pMain->Form().actionExecDownload->trigger();
  EXPECT_TRUE(Console().contains(QStringLiteral("File not found"))) << Console().toStdString();
  const QString sHex = m_Dir.filePath(QStringLiteral("block.hex"));
  QFile Hex(sHex);
  ASSERT_TRUE(Hex.open(QIODevice::WriteOnly));
  Hex.write(":020000042000DA\n:048000000102030472\n:00000001FF\n");
  Hex.close();
  ACTION_SetArgValues(CommandId("Exec.Download"), sHex);
  m_pMain->GetConsoleWindow()->Clear();
  m_pMain->Form().actionExecDownload->trigger();
  EXPECT_TRUE(PumpUntil([&] { return ReadBack().left(4) == QByteArray::fromHex("01020304"); }))
      << Console().toStdString();
  EXPECT_TRUE(Console().contains(QStringLiteral("Exec.Download"))) << Console().toStdString();
  EXPECT_TRUE(CDevice::GetInstance()->IsHaltedPublished());
}

// A click on a function in the Functions window gives the Show commands of the menus
// the function's address.
TEST_F(MenusTest, AClickInTheFunctionsWindowFillsTheShowCommands) {
  ASSERT_TRUE(OpenDemo());
  CWindow* pWindow = m_pMain->FindWindowByName(QStringLiteral("Functions"), false);
  ASSERT_NE(pWindow, nullptr);
  m_pMain->ShowDebugWindow(pWindow, false);
  auto* pFunctions = qobject_cast<CFunctionsWindow*>(pWindow);
  ASSERT_NE(pFunctions, nullptr);
  QTreeView* pView = pFunctions->GetView();
  ASSERT_TRUE(PumpUntil([&] { return pView->model()->rowCount() > 3; }));
  pView->sortByColumn(0, Qt::DescendingOrder);  // view rows no longer match model rows
  PumpUntil([] { return false; }, 100);
  const QModelIndex Row = pView->model()->index(1, 0);
  const QString sName = Row.data().toString();
  const QRect r = pView->visualRect(Row);
  QTest::mouseClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  QTest::mouseClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  PumpUntil([] { return false; }, 100);
  const ELF_SYM_HANDLE h = FindFunc(sName);
  ASSERT_NE(h, 0u) << sName.toStdString();
  const QStringList aArgs = ACTION_GetArgs(CommandId("Show.Disassembly"));
  ASSERT_FALSE(aArgs.isEmpty()) << sName.toStdString();
  bool IsOk = false;
  EXPECT_EQ(aArgs.first().toULongLong(&IsOk, 16) & ~1ull, ELFWRAP_GetSymAddr(h, false) & ~1ull) << sName.toStdString();
}

}  // namespace
}  // namespace MainWindowTesting

namespace MainWindowTesting {
namespace {

// One entry of a menu, toolbar or context menu of the main window and where it sits.
struct MENU_ENTRY {
  QPointer<QAction> pAction;  // menus that fill themselves when they open replace their entries
  QString sPlace;
  QPointer<QMenu> pMenu;  // the menu that holds it (none for a toolbar button)
};

void CollectMenu(QMenu* pMenu, const QString& sPath, QList<MENU_ENTRY>* paEntries) {
  pMenu->aboutToShow();  // menus that fill themselves when they open
  for (QAction* pAction : pMenu->actions()) {
    if (pAction->isSeparator() || qobject_cast<QWidgetAction*>(pAction) != nullptr || !pAction->isVisible()) continue;
    const QString sText = QString(pAction->text()).remove('&');
    if (pAction->menu() != nullptr) {
      CollectMenu(pAction->menu(), sPath + QStringLiteral(" > ") + sText, paEntries);
    } else {
      paEntries->append({pAction, sPath + QStringLiteral(" > ") + sText, pMenu});
    }
  }
}

// The actions that end the session, the project or the open documents: walked last.
const QStringList kWalkedLast = {"actionDebugStop", "actionDebugStart", "actionDebugDownloadReset",
                                 "actionDebugAttach", "actionDebugAttachHalt", "actionExecConnect",
                                 "actionFileNewProject", "actionFileExit", "actionFileClose",
                                 "actionFileCloseAll", "actionFileCloseAllButThis", "actionFileCloseAllUnedited"};

class MenuWalkTest : public MenusTest {
protected:
  QList<MENU_ENTRY> Entries() {
    // The menus as the user meets them in this state: what the session hides is not collected.
    Settle();
    m_pMain->UpdateActions();
    QList<MENU_ENTRY> aEntries;
    for (QAction* pTop : m_pMain->menuBar()->actions()) {
      if (pTop->menu() != nullptr) CollectMenu(pTop->menu(), QString(pTop->text()).remove('&'), &aEntries);
    }
    // The main window's own toolbars; a button with a drop-down menu opens the menu whose
    // entries the menus above hold.
    for (QToolBar* pBar : m_pMain->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
      for (QAction* pAction : pBar->actions()) {
        if (pAction->isSeparator() || !pAction->isVisible() || pAction->menu() != nullptr) continue;
        if (qobject_cast<QWidgetAction*>(pAction) != nullptr) continue;
        aEntries.append({pAction, QStringLiteral("Toolbar ") + pBar->windowTitle() + QStringLiteral(" > ") +
                                      QString(pAction->text()).remove('&'), nullptr});
      }
    }
    std::unique_ptr<QMenu> pContext(m_pMain->createPopupMenu());
    if (pContext) CollectMenu(pContext.get(), QStringLiteral("Context menu"), &aEntries);
    return aEntries;
  }

  // What the program shows while it runs the action: every modal window is noted and
  // closed; new windows, docks, toolbars, console lines and checked states are compared.
  QString Walk(QPointer<QAction> pAction) {
    QStringList aSeen;
    QTimer Closer;
    Closer.setInterval(25);
    QObject::connect(&Closer, &QTimer::timeout, [&] {
      QWidget* pModal = QApplication::activeModalWidget();
      if (pModal == nullptr) {
        if (QWidget* pPopup = QApplication::activePopupWidget()) {
          aSeen << QStringLiteral("popup %1").arg(QLatin1String(pPopup->metaObject()->className()));
          pPopup->close();
        }
        return;
      }
      aSeen << QStringLiteral("dialog %1 \"%2\"").arg(QLatin1String(pModal->metaObject()->className()), pModal->windowTitle());
      if (auto* pDialog = qobject_cast<QDialog*>(pModal)) {
        pDialog->reject();
      } else {
        pModal->close();
      }
    });
    const QString sConsoleBefore = ConsoleText();
    QHash<QWidget*, QString> Titles;
    const QSet<QWidget*> Shown = VisibleWindows();
    for (QWidget* w : Shown) Titles.insert(w, w->windowTitle());
    const QSet<QWidget*> Floating = FloatingDocks();
    const QString sDocument = Source()->GetActiveFile().sFilePath;
    CWindow* pFocused = CWindow::FindEnclosingWindow(QApplication::focusWidget());
    const bool WasChecked = pAction->isChecked();
    const Qt::WindowStates States = m_pMain->windowState();
    Closer.start();
    pAction->trigger();
    PumpUntil([] { return false; }, 60);
    Settle();
    Closer.stop();
    for (QWidget* w : VisibleWindows() - Shown) {
      aSeen << QStringLiteral("window %1 \"%2\"").arg(QLatin1String(w->metaObject()->className()), w->windowTitle());
      if (w->isWindow() && w != m_pMain && qobject_cast<QDockWidget*>(w) == nullptr) w->close();
    }
    for (QWidget* w : Shown - VisibleWindows()) {
      aSeen << QStringLiteral("hides \"%1\"").arg(Titles.value(w));  // it may be gone
    }
    const QString sConsole = ConsoleText();
    if (sConsole != sConsoleBefore) {
      const QString sNew = sConsole.startsWith(sConsoleBefore) ? sConsole.mid(sConsoleBefore.size()) : sConsole;
      aSeen << QStringLiteral("console \"%1\"").arg(sNew.trimmed().section('\n', 0, 0).left(90));
    }
    if (pAction && pAction->isCheckable() && pAction->isChecked() != WasChecked) aSeen << QStringLiteral("toggles");
    if (FloatingDocks() != Floating) aSeen << QStringLiteral("docks or undocks a window");
    if (Source()->GetActiveFile().sFilePath != sDocument) {
      aSeen << QStringLiteral("shows document %1").arg(FILE_GetFileName(Source()->GetActiveFile().sFilePath));
    }
    CWindow* pNowFocused = CWindow::FindEnclosingWindow(QApplication::focusWidget());
    if (pNowFocused != pFocused && pNowFocused != nullptr) {
      aSeen << QStringLiteral("focus to \"%1\"").arg(pNowFocused->GetDisplayName());
    }
    if (m_pMain->windowState() != States) {
      aSeen << QStringLiteral("window state");
      m_pMain->setWindowState(States);
    }
    return aSeen.join(QStringLiteral("; "));
  }

  // Shows the Functions window docked, with the focus; its dock, or null.
  QDockWidget* FocusDockedWindow() {
    CWindow* pWindow = m_pMain->FindWindowByName(QStringLiteral("Functions"), false);
    if (pWindow == nullptr || pWindow->GetDock() == nullptr) return nullptr;
    QApplication::setActiveWindow(m_pMain);
    pWindow->GetDock()->setFloating(false);
    m_pMain->ShowDebugWindow(pWindow, false);
    pWindow->setFocus();
    return PumpUntil([&] { return MAINWIN_GetFocusedWindow() == pWindow; }, 3000) ? pWindow->GetDock() : nullptr;
  }

  QSet<QWidget*> FloatingDocks() {
    QSet<QWidget*> Set;
    for (QDockWidget* d : m_pMain->findChildren<QDockWidget*>()) {
      if (d->isFloating()) Set.insert(d);
    }
    return Set;
  }

  QSet<QWidget*> VisibleWindows() {
    QSet<QWidget*> Set;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->isVisible() && qobject_cast<QMenu*>(w) == nullptr && w->objectName() != QLatin1String("qtooltip_label") &&
          QLatin1String(w->metaObject()->className()) != QLatin1String("CToolTip")) {
        Set.insert(w);
      }
    }
    for (QDockWidget* d : m_pMain->findChildren<QDockWidget*>()) {
      if (d->isVisible()) Set.insert(d);
    }
    for (QToolBar* t : m_pMain->findChildren<QToolBar*>()) {
      if (t->isVisible()) Set.insert(t);
    }
    return Set;
  }

  // The entry's state as the user meets it: its menu is opened (menus that fill themselves
  // do so then), a toolbar shows the state of the last update.
  void Open(const MENU_ENTRY& e) {
    m_pMain->UpdateActions();
    // The Window menu is rebuilt when it opens: its entries were taken from one opening.
    if (e.pMenu && e.pMenu != m_pMain->Form().menuWindow) e.pMenu->aboutToShow();
  }

  // A submenu the session hides (Start Debug Session while connected) cannot be opened.
  static bool IsReachable(const MENU_ENTRY& e) {
    for (QMenu* pMenu = e.pMenu; pMenu != nullptr; pMenu = qobject_cast<QMenu*>(pMenu->parentWidget())) {
      if (!pMenu->menuAction()->isVisible()) return false;
    }
    return true;
  }

  // Brings the session back to the state the walk runs in after an action changed it.
  void Restore(bool IsHaltedWalk) {
    CDevice* pDevice = CDevice::GetInstance();
    if (!IsHaltedWalk) {
      if (pDevice->IsConnected()) {
        ACTION_Perform(ID_DEBUG_STOP);
        PumpUntil([&] { return !pDevice->IsConnected(); });
      }
      return;
    }
    if (!pDevice->IsConnected()) {
      ACTION_Perform(ID_DEBUG_START);
      PumpUntil([&] { return pDevice->IsSessionStarted() && pDevice->IsHaltedPublished(); }, 60000);
    } else if (!pDevice->IsHaltedPublished()) {
      ACTION_Perform(ACTION_FindIdByCommandName(QStringLiteral("Debug.Halt")));
      PumpUntil([&] { return pDevice->IsHaltedPublished(); });
    }
    Settle();
  }

  // Walks every entry; the lines of the walk, "state | place | object | outcome".
  QStringList WalkAll(const QString& sState, bool IsHaltedWalk, QStringList* paDisabled) {
    QStringList aLines;
    QList<MENU_ENTRY> aLast;
    QSet<QAction*> Done;
    for (const MENU_ENTRY& e : Entries()) {
      if (e.pAction.isNull() || Done.contains(e.pAction)) continue;
      Done.insert(e.pAction);
      if (kWalkedLast.contains(e.pAction->objectName())) {
        aLast << e;
        continue;
      }
      Open(e);
      if (e.pAction.isNull() || !IsReachable(e)) continue;
      if (!e.pAction->isEnabled()) {
        paDisabled->append(e.pAction->objectName() + QLatin1Char('|') + e.sPlace);
        continue;
      }
      const QString sName = e.pAction->objectName();
      if (e.pMenu == m_pMain->Form().menuWindow && sName.isEmpty()) {
        // A document entry brings its document forward: the user comes from another window.
        m_pMain->GetConsoleWindow()->setFocus();
        PumpUntil([] { return false; }, 30);
      }
      // Undock floats the window that has the focus: the user comes from a docked one,
      // which is docked again afterwards (Close All may have closed every window).
      QDockWidget* pUndocked = sName == QLatin1String("actionWindowUndock") ? FocusDockedWindow() : nullptr;
      const QString sOutcome = Walk(e.pAction);
      if (pUndocked != nullptr) pUndocked->setFloating(false);
      aLines << QStringLiteral("%1 | %2 | %3 | %4").arg(sState, e.sPlace, sName, sOutcome);
      EXPECT_FALSE(sOutcome.isEmpty()) << "does nothing: " << e.sPlace.toStdString() << " (" << sName.toStdString() << ")";
      Restore(IsHaltedWalk);
    }
    for (const MENU_ENTRY& e : aLast) {
      Open(e);
      if (e.pAction.isNull() || !IsReachable(e)) continue;
      if (!e.pAction->isEnabled()) {
        paDisabled->append(e.pAction->objectName() + QLatin1Char('|') + e.sPlace);
        continue;
      }
      if (e.pAction->objectName() == QLatin1String("actionFileExit")) {
        // Exit closes the main window; the quit tests drive it. Here: it is there and enabled.
        aLines << QStringLiteral("%1 | %2 | %3 | %4").arg(sState, e.sPlace, e.pAction->objectName(),
                                                          QStringLiteral("(closes the program; not triggered here)"));
        continue;
      }
      const QString sName = e.pAction->objectName();
      QString sOutcome = Walk(e.pAction);
      // A start or a stop takes its time.
      PumpUntil([&] { return !sOutcome.isEmpty() || CDevice::GetInstance()->IsConnected() != IsHaltedWalk; }, 10000);
      if (CDevice::GetInstance()->IsConnected() != IsHaltedWalk) sOutcome += QStringLiteral("; session changes");
      aLines << QStringLiteral("%1 | %2 | %3 | %4").arg(sState, e.sPlace, sName, sOutcome);
      EXPECT_FALSE(sOutcome.isEmpty()) << "does nothing: " << e.sPlace.toStdString();
      if (!CProject::GetInstance()->IsValid() || PROJECT_GetFilePath().isEmpty()) {
        // The untitled project that File.NewProject made is not kept.
        QTimer NoToSave;
        QObject::connect(&NoToSave, &QTimer::timeout, [] {
          if (auto* pBox = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            if (auto* pButtons = pBox->findChild<QDialogButtonBox*>(); pButtons && pButtons->button(QDialogButtonBox::No)) {
              pButtons->button(QDialogButtonBox::No)->click();
            } else {
              pBox->reject();
            }
          }
        });
        NoToSave.start(25);
        EXPECT_TRUE(OpenDemo());
      }
      Restore(IsHaltedWalk);
    }
    return aLines;
  }
};

// The names of actions that a walk found disabled, without their places.
QSet<QString> Names(const QStringList& aDisabled) {
  QSet<QString> Set;
  for (const QString& s : aDisabled) Set.insert(s.section('|', 0, 0));
  return Set;
}

// Every entry of every menu, toolbar and the main window's context menu, once with the
// demo open and disconnected, once halted: an enabled entry shows a dialog, a window or
// a message, echoes its command or changes what it toggles; a disabled one is disabled
// because of the session's state (it is enabled in the other state) or for a reason below.
TEST_F(MenuWalkTest, EveryEntryOfEveryMenuDoesSomething) {
  // Disabled in both states, and why.
  const QMap<QString, QString> kReasons = {
      {"actionFileSave", "no edited document"},
      {"actionFileSaveAll", "nothing modified"},
      {"actionFileCloseAll", "no document open"},
      {"actionFileClose", "no document open"},
      {"actionFileCloseAllButThis", "no document open"},
      {"actionFileCloseAllUnedited", "no document open"},
      {"actionFileOpenRecent", "no recent projects"},
      {"actionBreakClearAll", "no breakpoints"},
      {"actionBreakClearAllOnData", "no data breakpoints"},
      {"actionBreakClearAllTP", "no tracepoints"},
      {"actionBPClearAllBP", "no breakpoints"},
      {"actionBPClearAllWP", "no data breakpoints"},
      {"actionBPClearAllTP", "no tracepoints"},
      {"actionDebugHalt", "the target does not run (not connected, or halted)"},
  };
  ASSERT_TRUE(OpenDemo());
  QStringList aDisconnectedOff;
  const QStringList aDisconnected = WalkAll(QStringLiteral("disconnected"), false, &aDisconnectedOff);
  ASSERT_TRUE(StartDemo());
  QStringList aHaltedOff;
  const QStringList aHalted = WalkAll(QStringLiteral("halted"), true, &aHaltedOff);
  const QSet<QString> OffWhenDisconnected = Names(aDisconnectedOff);
  const QSet<QString> OffWhenHalted = Names(aHaltedOff);
  QStringList aUnexplained;
  for (const QString& s : aDisconnectedOff + aHaltedOff) {
    const QString sName = s.section('|', 0, 0);
    const bool IsStateBound = OffWhenDisconnected.contains(sName) != OffWhenHalted.contains(sName);
    if (!IsStateBound && !kReasons.contains(sName)) aUnexplained << s;
  }
  aUnexplained.removeDuplicates();
  EXPECT_TRUE(aUnexplained.isEmpty()) << "disabled without a reason:\n" << aUnexplained.join('\n').toStdString();
  const QString sOut = qEnvironmentVariable("TAVRO_WALK_LOG");
  if (!sOut.isEmpty()) {
    QFile Log(sOut);
    if (Log.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      QStringList aAll = aDisconnected + aHalted;
      for (const QString& s : aDisconnectedOff) aAll << QStringLiteral("disconnected | disabled | ") + s;
      for (const QString& s : aHaltedOff) aAll << QStringLiteral("halted | disabled | ") + s;
      Log.write(aAll.join('\n').toUtf8());
    }
  }
}

}  // namespace
}  // namespace MainWindowTesting

namespace MainWindowTesting {
namespace {

// The View menu's sections carry their titles in place of plain separators.
TEST_F(MainWindowTest, ViewMenuSectionsHaveTitles) {
  QStringList aTitles;
  int NumPlain = 0;
  for (QAction* pAction : m_pMain->Form().menuView->actions()) {
    if (auto* pTitled = qobject_cast<QWidgetAction*>(pAction)) {
      if (auto* pSep = qobject_cast<CMenuSeparator*>(pTitled->defaultWidget())) aTitles << pSep->Title;
    } else if (pAction->isSeparator()) {
      ++NumPlain;
    }
  }
  EXPECT_EQ(aTitles, (QStringList{"General", "Advanced", "Static", "Information"}));
  EXPECT_EQ(MAINWIN_GetViewMenuSectionTitle(4), QString());
  (void)NumPlain;
}

}  // namespace
}  // namespace MainWindowTesting

namespace MainWindowTesting {
namespace {

// F9 in the source editor sets a breakpoint on the cursor's line, and the editor's context
// menu entry does the same.
TEST_F(MenusTest, F9InTheSourceEditorSetsABreakpoint) {
  ASSERT_TRUE(OpenDemo());
  m_pMain->ShowDebugWindow(Source(), false);
  Source()->Open(DemoSource("motor.c"));
  ASSERT_TRUE(PumpUntil([&] { return Source()->GetActiveFile().sFileName == QStringLiteral("motor.c"); }));
  QApplication::setActiveWindow(m_pMain);
  QWidget* pCanvas = Source()->GetEditor()->GetCanvas();
  pCanvas->setFocus();
  Source()->GetEditor()->SetCursorTextPos(QPoint(4, 27));  // line 28: "pMotor->Ticks++;"
  Source()->OnCursorPositionChanged();
  m_pMain->GetConsoleWindow()->Clear();
  QTest::keyClick(pCanvas, Qt::Key_F9);
  Settle();
  EXPECT_TRUE(ConsoleText().contains(QStringLiteral("Break.SetOnSrc"))) << ConsoleText().toStdString();
  EXPECT_TRUE(ConsoleText().contains(QStringLiteral("motor.c:28"))) << ConsoleText().toStdString();
  ACTION_Perform(ACTION_FindIdByCommandName(QStringLiteral("Break.ClearAll")));  // the demo's user file keeps none
  Settle();
}

}  // namespace
}  // namespace MainWindowTesting

namespace MainWindowTesting {
namespace {

// The symbol region of the Memory Usage map that bears the name; ~0 when there is none.
U64 UsageSymbolStart(const QString& sName) {
  for (int i = 0; i < MEMMAP_GetRegionCount(REGION_SYMBOL); ++i) {
    const MEMORY_REGION Region = MEMMAP_RegionAt(REGION_SYMBOL, i);
    if (MEMUSAGE_DisplayName(Region) == sName) return Region.Start;
  }
  return ~0ull;
}

// The function of the timeline's call trace that starts at the address, by the name the
// timeline shows; empty when there is none.
QString TimelineFunctionAt(U64 Addr) {
  for (size_t i = 0; i < CALLTRACE_Results.aFuncs.size(); ++i) {
    if (CALLTRACE_Results.aFuncs[i].Start == (Addr & ~1ull)) {
      return CTimelineWindow::GetInstance()->GetFunctionName(static_cast<I32>(i));
    }
  }
  return QString();
}

// Two builds of a program, the second with its globals and functions elsewhere, opened
// one after the other with File.Open: the watch list and the data graph keep their
// expressions and evaluate them for the program that is open; the timeline's functions and the Memory Usage map are always
// those of the open program, also when they were closed while it was opened.
TEST_F(MenusTest, WindowStatesFollowTheOpenProgram) {
  const QString sA = m_Dir.filePath(QStringLiteral("a.elf"));
  const QString sB = m_Dir.filePath(QStringLiteral("b.elf"));
  ASSERT_TRUE(QFile::copy(TestSupport::ProgramsDir() + QStringLiteral("/reload-cm3-1.elf"), sA));
  ASSERT_TRUE(QFile::copy(TestSupport::ProgramsDir() + QStringLiteral("/reload-cm3-2.elf"), sB));
  auto* pWatch = Window<CWatchWindow>("Watched Data");
  auto* pGraph = Window<CDataGraphWindow>("Data Graph");
  auto* pTimeline = Window<CTimelineWindow>("Timeline");
  auto* pUsage = Window<CMemoryUsageWindow>("Memory Usage");
  ASSERT_TRUE(pWatch && pGraph && pTimeline && pUsage);
  const auto Open = [&](const QString& sPath) {
    Type(QStringLiteral("File.Open (\"%1\");").arg(sPath));
    Settle();
    return PumpUntil([&] { return m_pMain->GetLastProgramPath() == sPath; }, 10000);
  };
  const auto WatchedAddress = [&] {
    const QModelIndex i = pWatch->GetIndexOf(QStringLiteral("g_Count"), Qt::CaseSensitive);
    const CSymbol* pSymbol = i.isValid() ? pWatch->GetSymbol(i) : nullptr;
    return pSymbol != nullptr ? pSymbol->GetAddress() : ~0ull;
  };
  const auto GraphedAddress = [&] {
    const int Row = pGraph->GetSetupModel()->FindRow(QStringLiteral("g_Count"));
    return Row < 0 ? ~0ull : pGraph->GetSetupModel()->GetSymbol(Row).GetAddress();
  };
  ASSERT_TRUE(Open(sA));
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"g_Count\");"));
  Type(QStringLiteral("Window.Add (\"Data Graph\", \"g_Count\");"));
  U64 aCount[2] = {}, aScale[2] = {};
  const int aOrder[] = {0, 1, 0};  // A, then B, then A again
  for (int Step = 0; Step < 3; ++Step) {
    const int Build = aOrder[Step];
    SCOPED_TRACE(Step);
    // The last time the timeline and the map are closed while the program changes, and
    // opened again after it.
    const bool IsClosedMeanwhile = Step == 2;
    if (IsClosedMeanwhile) {
      m_pMain->CloseDebugWindow(pTimeline, false);
      m_pMain->CloseDebugWindow(pUsage, false);
      PumpUntil([&] { return !pTimeline->IsOpen() && !pUsage->IsOpen(); }, 2000);
    }
    if (Step > 0) {
      ASSERT_TRUE(Open(Build == 1 ? sB : sA));
    }
    if (IsClosedMeanwhile) {
      m_pMain->ShowDebugWindow(pTimeline, false);
      m_pMain->ShowDebugWindow(pUsage, false);
      PumpUntil([&] { return pTimeline->IsOpen() && pUsage->IsOpen(); }, 2000);
    }
    aCount[Build] = EXPR_Evaluate(QStringLiteral("g_Count")).GetAddress();
    aScale[Build] = EXPR_Evaluate(QStringLiteral("Scale")).GetAddress();
    EXPECT_EQ(pWatch->GetExpressionTexts(), QStringList{"g_Count"});
    EXPECT_EQ(WatchedAddress(), aCount[Build]);
    EXPECT_EQ(GraphedAddress(), aCount[Build]);
    EXPECT_EQ(TimelineFunctionAt(aScale[Build]), QStringLiteral("Scale"));
    EXPECT_EQ(UsageSymbolStart(QStringLiteral("g_Count")), aCount[Build]);
  }
  EXPECT_NE(aCount[0], aCount[1]);
  EXPECT_NE(aScale[0] & ~1ull, aScale[1] & ~1ull);
}

// A user's first look at the demo: the program's main function shows in the source and
// disassembly windows as soon as the project opens; an Advanced window opened from the
// View menu for the first time gets room for its rows and columns next to the Functions
// window; the dialog its "Configure Trace" button opens lies inside the screen.
TEST_F(MenusTest, TheOpenedProgramShowsMainAndWindowsOpenedFirstGetRoom) {
  m_pMain->resize(1000, 700);
  ASSERT_TRUE(OpenDemo());
  const ELF_SYM_HANDLE hMain = FindFunc(QStringLiteral("main"));
  ASSERT_NE(hMain, 0u);
  const CSrcLoc Decl = ELFWRAP_GetSymDeclSrcLoc(hMain);
  ASSERT_TRUE(PumpUntil([&] { return Source()->GetActiveFileNo() == Decl.File; }, 5000))
      << "the source window shows no document";
  EXPECT_EQ(Source()->GetEditor()->GetCursorTextPos().y() + 1, static_cast<int>(Decl.Line));
  auto* pDasm = Window<CDisassemblyWindow>("Disassembly");
  ASSERT_NE(pDasm, nullptr);
  EXPECT_GE(pDasm->FindLineByAddr(ELFWRAP_GetSymAddr(hMain, true)), 0);

  QDockWidget* pFunctions = m_pMain->findChild<QDockWidget*>(QStringLiteral("Functions"));
  ASSERT_TRUE(pFunctions != nullptr && pFunctions->isVisible());
  const std::pair<const char*, const char*> aOpened[] = {{"actionWindowShowCodeProfile", "Code Profile"},
                                                         {"actionWindowShowInstTrace", "Instruction Trace"}};
  for (const auto& [sAction, sDock] : aOpened) {
    SCOPED_TRACE(sDock);
    QDockWidget* pDock = m_pMain->findChild<QDockWidget*>(QLatin1String(sDock));
    ASSERT_TRUE(pDock != nullptr && pDock->isHidden());
    Action(sAction)->trigger();
    ASSERT_TRUE(PumpUntil([&] { return pDock->isVisible(); }, 3000));
    QTest::qWait(50);
    ASSERT_EQ(m_pMain->dockWidgetArea(pDock), Qt::LeftDockWidgetArea);
    // The left column is two fifths of the window wide, and the new dock has its share of the column.
    EXPECT_GE(pDock->width(), m_pMain->width() * 2 / 5 - 10) << pDock->width() << " of " << m_pMain->width();
    int Column = 0, Docks = 0;
    for (QDockWidget* p : m_pMain->findChildren<QDockWidget*>()) {
      if (p->isVisible() && m_pMain->dockWidgetArea(p) == Qt::LeftDockWidgetArea) {
        Column += p->height();
        ++Docks;
      }
    }
    EXPECT_GE(pDock->height(), Column / Docks - 20) << pDock->height() << " of " << Column << " in " << Docks;
  }

  auto* pTrace = Window<CWindow>("Instruction Trace");
  ASSERT_TRUE(pTrace != nullptr && pTrace->GetEmptyWindowButton() != nullptr);
  const QRect Screen = m_pMain->screen()->availableGeometry();
  // The window at the screen's left edge, as when it is docked at the left of a window that fills the screen.
  m_pMain->move(Screen.topLeft());
  QRect Shown;
  GuiTest::OnModal<QDialog>([&](QDialog* pDialog) {
    Shown = pDialog->frameGeometry();
    pDialog->reject();
  });
  ASSERT_TRUE(PumpUntil([&] { return pTrace->GetEmptyWindowButton()->isVisible(); }, 3000));
  pTrace->GetEmptyWindowButton()->click();
  ASSERT_TRUE(PumpUntil([&] { return Shown.isValid(); }, 5000));
  EXPECT_TRUE(Screen.contains(Shown)) << Shown.x() << "," << Shown.y() << " " << Shown.width() << "x" << Shown.height();
}

}  // namespace
}  // namespace MainWindowTesting

namespace MainWindowTesting {
namespace {

// Debug > Step Into with the Disassembly window active steps one instruction; at the
// program's semihosting trap the step serves the request as a run onto the trap does: the
// Terminal window shows the program's text and the target stops past the trap.
TEST_F(MenusTest, StepIntoAtASemihostingTrapServesTheRequest) {
  const QString sProgram = TestSupport::ProgramPath(QStringLiteral("semihost"), QStringLiteral("cm3"), QStringLiteral("O0"), 5);
  ASSERT_TRUE(QFile::exists(sProgram)) << sProgram.toStdString();
  ASSERT_TRUE(OpenProject(WriteProject(sProgram)));
  Type(QStringLiteral("Project.ConfigSemihosting (\"ModeBP=1\");"));  // served at the trap instruction
  Type(QStringLiteral("Project.SetSemihosting (1);"));
  ASSERT_TRUE(SelectTarget(false));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  CDevice* pDevice = CDevice::GetInstance();
  // The trap instruction of the program's request function.
  const U64 Func = EXPR_Evaluate(QStringLiteral("ZORVEL_SEMIHOST_DebugHalt")).GetAddress() & ~1ull;
  U8 aCode[64] = {};
  ASSERT_EQ(pDevice->ReadMemSync(Func, nullptr, sizeof(aCode), AW_ANY, MAF_NO_CACHE, aCode, nullptr),
            static_cast<int>(sizeof(aCode)));
  const int At = QByteArray(reinterpret_cast<const char*>(aCode), sizeof(aCode)).indexOf(QByteArray::fromHex("abbe"));
  ASSERT_GE(At, 0);
  const U64 Trap = Func + static_cast<U64>(At);
  Type(QStringLiteral("Break.Set (0x%1);").arg(Trap, 0, 16));
  CTerminalWindow::GetInstance()->Clear();
  ACTION_Perform(ID_DEBUG_CONTINUE);
  ASSERT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished() && pDevice->GetPC() == Trap; })) << ConsoleText().toStdString();
  Settle();
  EXPECT_EQ(CTerminalWindow::GetInstance()->GetText(), QString());  // the breakpoint's halt serves nothing

  // The user puts the focus into the Disassembly window, which becomes the active code window.
  m_pMain->ShowDebugWindow(CDisassemblyWindow::GetInstance(), true);
  QApplication::setActiveWindow(m_pMain);
  Source()->SetFocus();
  PumpUntil([] { return false; }, 50);
  CDisassemblyWindow::GetInstance()->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(PumpUntil([&] { return !Source()->IsActive() && m_pMain->Form().actionDebugStepInto->isEnabled(); }));
  m_pMain->Form().actionDebugStepInto->trigger();  // F11
  EXPECT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished() && pDevice->GetPC() == Trap + 2; }))
      << std::hex << pDevice->GetPC() << " " << ConsoleText().toStdString();
  EXPECT_TRUE(PumpUntil([] { return CTerminalWindow::GetInstance()->GetText() == QStringLiteral("hello from the target\n"); }))
      << CTerminalWindow::GetInstance()->GetText().toStdString();
  ACTION_Perform(ACTION_FindIdByCommandName(QStringLiteral("Break.ClearAll")));
  Settle();
}

}  // namespace
}  // namespace MainWindowTesting
