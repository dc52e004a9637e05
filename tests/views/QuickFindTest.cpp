// The quick find and the source window's go-to commands offscreen, over a program built
// here: the ranking of functions as the user types, text mode with a line listed once
// per hit and F3 through them, Escape returning the cursor, source-file names, the
// pop-up's first placement and its remembered anchor; go to line, opening an include
// file (only the one named on the cursor's line) and switching header and
// implementation.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "base/SettingsStore.h"
#include "commands/ActionRegistry.h"
#include "debuginfo/SymbolDatabase.h"
#include "gui/InputDialog.h"
#include "gui/Views.h"
#include "views/source/FindReplaceDialog.h"
#include "views/source/QuickFind.h"
#include "views/source/SourceFilesWindow.h"
#include "views/source/SourceWindow.h"

namespace {

class QuickFindTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_Dir.isValid());
    const QStringList Group{QStringLiteral("AppData"), QStringLiteral("QuickFind")};
    SetSettingValue(Group, QStringLiteral("Anchor"), 1);
    SetSettingValue(Group, QStringLiteral("AnchorOffset"), QPointF(0, 0));
    SetSettingValue(Group, QStringLiteral("Width"), 200);
    SetSettingValue(Group, QStringLiteral("Height"), 0);
    m_pSource = CSourceWindow::GetInstance();
    m_pSource->resize(700, 500);
    m_pSource->show();
    QApplication::setActiveWindow(m_pSource);
  }
  void TearDown() override {
    if (CQuickFindWidget* p = QFIND_GetState().ActiveQuickFind) delete p;
    delete CFindReplaceDialog::GetExisting();
    if (m_HasFilesWindow) delete CSourceFilesWindow::GetInstance();
    delete m_pSource;
    ELFWRAP_Close();
  }
  QString Write(const QString& sName, const QByteArray& Text) {
    const QString sPath = m_Dir.filePath(sName);
    QDir().mkpath(QFileInfo(sPath).absolutePath());
    QFile File(sPath);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Text);
    return sPath;
  }
  // drv.c with Init, deinit and init_clock, its header drv.h, and main.c including it.
  bool BuildProgram() {
    const QString sGcc = QStandardPaths::findExecutable(QStringLiteral("arm-none-eabi-gcc"));
    if (sGcc.isEmpty()) return false;
    Write("drv.h", "void Init(void);\nvoid deinit(void);\nvoid init_clock(void);\nextern int g_Count;\n");
    Write("drv.c", "#include \"drv.h\"\nint g_Count;\nvoid Init(void) { g_Count = 1; }\n"
                   "void deinit(void) { g_Count = 0; }\nvoid init_clock(void) { g_Count = 2; }\n");
    Write("main.c", "#include \"drv.h\"\nint main(void) {\n  Init();\n  init_clock();\n  deinit();\n"
                    "  return g_Count;\n}\n");
    QProcess Gcc;
    Gcc.setWorkingDirectory(m_Dir.path());
    Gcc.start(sGcc, {"-mcpu=cortex-m3", "-mthumb", "-O0", "-g", "-ffreestanding", "-nostdlib", "-Wl,-e,main",
                     "-Wl,-Ttext=0", "main.c", "drv.c", "-o", "prog.elf"});
    if (!Gcc.waitForFinished(60000) || Gcc.exitCode() != 0) return false;
    if (ELFWRAP_Open(m_Dir.filePath("prog.elf")) != 0) return false;
    m_HasFilesWindow = true;
    CSourceFilesWindow::GetInstance()->Init();  // as on opening a program
    return true;
  }
  CQuickFindWidget* Open(I32 Mode, const QString& sText = QString()) {
    CQuickFindWidget* p = QFIND_OpenPopup(Mode, sText, m_aSrcFiles);
    QApplication::setActiveWindow(p);
    p->GetLineEdit()->setFocus();
    return p;
  }
  QTemporaryDir m_Dir;
  CSourceWindow* m_pSource = nullptr;
  QStringList m_aSrcFiles;
  bool m_HasFilesWindow = false;
};

TEST_F(QuickFindTest, FunctionsRankAsTheUserTypes) {
  if (!BuildProgram()) GTEST_SKIP() << "no arm-none-eabi-gcc";
  CQuickFindWidget* p = Open(QF_MODE_FUNCTIONS);
  EXPECT_EQ(p->GetTitle()->text(), QStringLiteral("Find Function"));
  // An empty pattern lists every function, alphabetically without regard to case.
  EXPECT_EQ(p->GetListedRows(), (QStringList{"deinit", "Init", "init_clock", "main"}));
  QTest::keyClicks(p->GetLineEdit(), QStringLiteral("init"));
  EXPECT_EQ(p->GetListedRows(), (QStringList{"init_clock", "deinit", "Init"}));
  EXPECT_EQ(p->GetMatchInfo()->text(), QStringLiteral("1 of 3"));
  // Match Case drops Init.
  p->GetButton("buttonMatchCase")->setChecked(true);
  EXPECT_EQ(p->GetListedRows(), (QStringList{"init_clock", "deinit"}));
  p->GetButton("buttonMatchCase")->setChecked(false);
  QTest::keyClicks(p->GetLineEdit(), QStringLiteral("zz"));
  EXPECT_TRUE(p->GetListedRows().isEmpty());
  EXPECT_EQ(p->GetMatchInfo()->text(), QStringLiteral("No Matches"));
  // Global data mode lists the variable; Escape closes the pop-up.
  QTest::mouseClick(p->GetButton("buttonFindGlobalData"), Qt::LeftButton);
  EXPECT_EQ(p->GetLineEdit()->text(), QString());
  EXPECT_EQ(p->GetListedRows(), (QStringList{"g_Count"}));
  QTest::keyClick(p->GetLineEdit(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(QFIND_GetState().ActiveQuickFind, nullptr);
}

TEST_F(QuickFindTest, TextModeListsALinePerHitAndEscapeReturnsTheCursor) {
  const QString sDoc = Write("text.c", "int a;\n  x = y + x + x;\nint b;\nreturn x;\n");
  m_pSource->Open(sDoc);
  m_pSource->GetEditor()->SetCursorTextPos(QPoint(0, 2));
  CQuickFindWidget* p = Open(QF_MODE_TEXT);
  EXPECT_EQ(p->GetTitle()->text(), QStringLiteral("Find Text"));
  EXPECT_TRUE(p->GetListedRows().isEmpty());  // nothing for an empty pattern in text mode
  QTest::keyClicks(p->GetLineEdit(), QStringLiteral("x"));
  EXPECT_EQ(p->GetListedRows(), (QStringList{"x = y + x + x;", "x = y + x + x;", "x = y + x + x;", "return x;"}));
  // The first hit at or after the cursor is current, and the editor shows it.
  EXPECT_EQ(p->GetMatchInfo()->text(), QStringLiteral("4 of 4"));
  EXPECT_EQ(m_pSource->GetEditor()->GetSelStart(), QPoint(7, 3));
  // F3 visits the three hits of line 2 in turn, each at its own column (indent kept).
  const QPoint aHits[] = {QPoint(2, 1), QPoint(10, 1), QPoint(14, 1), QPoint(7, 3)};
  for (const QPoint& Hit : aHits) {
    QTest::keyClick(p->GetLineEdit(), Qt::Key_F3);
    EXPECT_EQ(m_pSource->GetEditor()->GetSelStart(), Hit);
    EXPECT_EQ(m_pSource->GetEditor()->GetSelectedText(), QStringLiteral("x"));
  }
  // The source window's own F3 and Shift+F3 step the pop-up's list while it is open.
  m_pSource->GetAction(QStringLiteral("actionSrcFindPrev"))->trigger();
  EXPECT_EQ(m_pSource->GetEditor()->GetSelStart(), QPoint(14, 1));
  EXPECT_EQ(p->GetContextView()->count(), 9);
  EXPECT_EQ(p->GetContextView()->item(4)->text(), QStringLiteral("  x = y + x + x;"));
  QTest::keyClick(p->GetLineEdit(), Qt::Key_Escape);
  EXPECT_FALSE(m_pSource->GetEditor()->HasSelection());
  EXPECT_EQ(m_pSource->GetEditor()->GetCursorTextPos(), QPoint(0, 2));
}

TEST_F(QuickFindTest, SourceFileNamesShowDirectoriesOnlyForEqualNames) {
  // Equal names in the reverse of their given order, with directories; names that differ
  // in case only stay without.
  m_aSrcFiles = {"/p/b/main.c", "/p/a/main.c", "/p/Util.c", "/p/x/../util.c"};
  CQuickFindWidget* p = Open(QF_MODE_SOURCE_FILES);
  EXPECT_EQ(p->GetListedRows(), (QStringList{"main.c (/p/a)", "main.c (/p/b)", "util.c", "Util.c"}));
  QTest::keyClicks(p->GetLineEdit(), QStringLiteral("Til"));
  EXPECT_EQ(p->GetListedRows(), (QStringList{"util.c", "Util.c"}));
  // Enter opens the current file (cleaned path) through File.Open.
  static QStringList s_Opened;
  s_Opened.clear();
  if (ACTION_GetQAction(2) == nullptr) {
    auto* pOpen = new QAction(qApp);  // the main window's File.Open action stands here
    pOpen->setObjectName(QStringLiteral("actionFileOpen"));
    ACTION_LinkActions({pOpen});
    QObject::connect(pOpen, &QAction::triggered, [] { s_Opened << ACTION_GetArgs(2); });
  }
  QTest::keyClick(p->GetLineEdit(), Qt::Key_Return);
  EXPECT_EQ(s_Opened, QStringList{QStringLiteral("/p/util.c")});
  QApplication::processEvents();
  EXPECT_EQ(QFIND_GetState().ActiveQuickFind, nullptr);
}

TEST_F(QuickFindTest, FirstShowSnapsToTheTopRightAndTheAnchorIsRemembered) {
  const QString sDoc = Write("place.c", "int a;\n");
  m_pSource->Open(sDoc);
  QWidget* pOwner = m_pSource->GetEditor();
  CQuickFindWidget* p = Open(QF_MODE_TEXT);
  EXPECT_EQ(p->GetOwner(), pOwner);
  EXPECT_EQ(p->width(), std::max(200, p->minimumSizeHint().width()));  // 200 wide at the least
  EXPECT_EQ(p->pos(), pOwner->mapToGlobal(QPoint(pOwner->width() - p->width() - 5, 2)));
  // Closed near the owner's bottom-left corner, it reopens there after the owner grew.
  const QPoint BottomLeft = pOwner->mapToGlobal(QPoint(20, pOwner->height() - 1 - 30 - (p->height() - 1)));
  p->move(BottomLeft);
  p->close();
  QApplication::processEvents();
  m_pSource->resize(900, 650);
  QApplication::processEvents();
  p = Open(QF_MODE_TEXT);
  EXPECT_EQ(p->GetAnchor(), PA_BOTTOM_LEFT);
  const QPoint Local = pOwner->mapFromGlobal(p->pos());
  const QPointF Offset = p->GetAnchorOffset();
  EXPECT_NEAR(Local.x(), Offset.x() * pOwner->width(), 1.0);
  EXPECT_NEAR(Local.y() + p->height() - 1 - (pOwner->height() - 1), Offset.y() * pOwner->height(), 1.0);
  EXPECT_LT(Offset.y(), 0.0);
}

// Go to line asks for the line and performs Show.Line with it.
TEST_F(QuickFindTest, GoToLineAsksAndPerformsShowLine) {
  static QStringList s_Lines;
  s_Lines.clear();
  if (ACTION_GetQAction(163) == nullptr) {
    auto* pShowLine = new QAction(qApp);  // the main window's Show.Line action stands here
    pShowLine->setObjectName(QStringLiteral("actionShowLine"));
    ACTION_LinkActions({pShowLine});
    QObject::connect(pShowLine, &QAction::triggered, [] { s_Lines << ACTION_GetArgs(163); });
  }
  QString sTitle;
  QString sGroup;
  QTimer::singleShot(0, [&] {
    auto* pDialog = qobject_cast<CInputDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(pDialog, nullptr);
    sTitle = pDialog->windowTitle();
    sGroup = pDialog->groupBox->title();
    EXPECT_EQ(pDialog->lineEdit->text(), QStringLiteral("1"));
    pDialog->lineEdit->setText(QStringLiteral("12"));
    pDialog->OnAcceptButtonClicked();
  });
  m_pSource->GetAction(QStringLiteral("actionSrcShowLine"))->trigger();
  EXPECT_EQ(sTitle, QStringLiteral("Go To Line"));
  EXPECT_EQ(sGroup, QStringLiteral("Line"));
  EXPECT_EQ(s_Lines, QStringList{QStringLiteral("12")});
  // Cancelled: nothing performed.
  QTimer::singleShot(0, [] {
    if (auto* pDialog = qobject_cast<CInputDialog*>(QApplication::activeModalWidget())) pDialog->OnRejectButtonClicked();
  });
  m_pSource->GetAction(QStringLiteral("actionSrcShowLine"))->trigger();
  EXPECT_EQ(s_Lines.size(), 1);
}

TEST_F(QuickFindTest, IncludeOnTheCursorsLineAndHeaderSwitch) {
  if (!BuildProgram()) GTEST_SKIP() << "no arm-none-eabi-gcc";
  const QString sMain = m_Dir.filePath("main.c");
  m_pSource->Open(sMain);
  QAction* pOpenInclude = m_pSource->GetAction(QStringLiteral("actionSrcOpenIncludeFile"));
  // On line 2 no include is named, though line 1 names one: nothing opens.
  m_pSource->GetEditor()->SetCursorTextPos(QPoint(3, 1));
  ACTION_ClearArgs(280);
  pOpenInclude->trigger();
  EXPECT_EQ(m_pSource->GetActiveFile().sFileName, QStringLiteral("main.c"));
  EXPECT_FALSE(ACTION_GetErrorText(280).isEmpty());
  // On line 1 the header opens in a front tab.
  m_pSource->GetEditor()->SetCursorTextPos(QPoint(12, 0));
  pOpenInclude->trigger();
  EXPECT_EQ(m_pSource->GetActiveFile().sFileName, QStringLiteral("drv.h"));
  // From the header to the implementation and back.
  m_pSource->GetAction(QStringLiteral("actionSrcGotoHeaderFile"))->trigger();
  EXPECT_EQ(m_pSource->GetActiveFile().sFileName, QStringLiteral("drv.c"));
  m_pSource->GetAction(QStringLiteral("actionSrcGotoHeaderFile"))->trigger();
  EXPECT_EQ(m_pSource->GetActiveFile().sFileName, QStringLiteral("drv.h"));
  // main.c has no header of its name: nothing happens.
  m_pSource->Open(sMain);
  m_pSource->GetAction(QStringLiteral("actionSrcGotoHeaderFile"))->trigger();
  EXPECT_EQ(m_pSource->GetActiveFile().sFileName, QStringLiteral("main.c"));
}

// The pop-up's search kinds, arrows, options and views show their pictures, not letters.
TEST_F(QuickFindTest, ButtonsShowTheirPictures) {
  CQuickFindWidget* p = Open(QF_MODE_TEXT);
  const struct {
    const char* sButton;
    const char* sIcon;
  } aCases[] = {
      {"buttonFindText", "document-search-text.png"}, {"buttonFindFunc", "document-search-func.png"},
      {"buttonFindGlobalData", "document-search-symbol.png"}, {"buttonFindSrcFile", "document-search-file.png"},
      {"buttonFindPrev", "arrow-left.png"}, {"buttonFindNext", "arrow-right.png"},
      {"buttonMatchCase", "match-case.png"}, {"buttonMatchWord", "match-word.png"},
      {"buttonUseRegexp", "match-regexp.png"}, {"buttonSearchInlineAsm", "match-inline-disassembly.png"},
      {"buttonShowMatches", "rows.png"}, {"buttonShowCurrentMatch", "edit-rule.png"},
  };
  for (const auto& c : aCases) {
    const QToolButton* pButton = p->findChild<QToolButton*>(QLatin1String(c.sButton));
    ASSERT_NE(pButton, nullptr) << c.sButton;
    const QImage Expected = QImage(QStringLiteral(":/Resources/Icons/") + QLatin1String(c.sIcon))
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(Expected.isNull()) << c.sIcon;
    EXPECT_EQ(pButton->icon().pixmap(Expected.size()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              Expected)
        << c.sButton;
    EXPECT_EQ(pButton->text(), QStringLiteral("...")) << c.sButton;
  }
}

}  // namespace
