// The System Variables and Preferences dialogs as Tools.SysVars and Tools.Preferences
// open them in the main window: their tables, the commands their edits perform, the
// project lines they save, the fonts and the remembered page.

#include "CommandFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>

#include "base/SettingsStore.h"
#include "base/SysVars.h"
#include "commands/ConsoleWindow.h"
#include "commands/ScriptHost.h"
#include "dialogs/settings/PreferencesDialog.h"
#include "dialogs/settings/SysVarsDialog.h"
#include "dialogs/settings/SysVarsEditor.h"
#include "gui/ColorFontBox.h"
#include "gui/MessageBox.h"
#include "gui/Theme.h"
#include "mainwindow/WindowActionIds.h"
#include "project/Project.h"

namespace {

using namespace CommandTest;
using namespace MainWindowTesting;
using Editor = CSysVarsEditor;

const QStringList kRecentPageGroup{QStringLiteral("AppData"), QStringLiteral("PreferencesDialog")};

class SettingsDialogsTest : public CommandFixture {
protected:
  void SetUp() override {
    CommandFixture::SetUp();
    for (int Index = 0; Index < SYSVAR_COUNT; ++Index) {
      if (Index != PREF_SHOW_PROJECT_WARNINGS_DIALOG) SYSVAR_ResetToDefault(Index);
    }
    RemoveSettings(JoinSettingKey(kRecentPageGroup, QStringLiteral("RecentPageID")));
  }
  void TearDown() override {
    for (int Role = 0; Role < FONT_NUM_ROLES; ++Role) GUI_ResetFont(Role);
    for (int Index = 0; Index < SYSVAR_COUNT; ++Index) {
      if (Index != PREF_SHOW_PROJECT_WARNINGS_DIALOG) SYSVAR_ResetToDefault(Index);
    }
    CommandFixture::TearDown();
  }

  // Types the console line that opens a dialog and runs Body on the dialog once it
  // shows; the dialog is closed afterwards unless Body closed it. False when no dialog
  // of the class showed.
  template <class T>
  bool WhileShown(const QString& sLine, const std::function<void(T*)>& Body) {
    bool IsShown = false;
    std::function<void(int)> Poll;
    Poll = [&](int Tries) {
      T* pDialog = qobject_cast<T*>(QApplication::activeModalWidget());
      if (pDialog == nullptr) {
        if (Tries > 0) QTimer::singleShot(10, [&Poll, Tries] { Poll(Tries - 1); });
        return;
      }
      IsShown = true;
      Body(pDialog);
      if (pDialog->isVisible()) pDialog->close();
    };
    QTimer::singleShot(10, [&Poll] { Poll(500); });
    m_pMain->GetConsoleWindow()->Clear();
    m_pMain->GetConsoleWindow()->ExecuteCommand(sLine);
    return IsShown;
  }

  // The console lines that came since the dialog opened.
  QString Echo() { return ConsoleLines().join('|'); }

  // Activates a Value cell with the Return key, types the text into its editor and,
  // where DoCommit, commits it with Return.
  static void TypeInto(Editor* pEditor, int Row, const QString& sText, bool DoCommit = true) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // earlier editors
    pEditor->setCurrentCell(Row, Editor::COL_VALUE);
    QTest::keyClick(pEditor, Qt::Key_Return);
    QLineEdit* pEdit = nullptr;
    for (QLineEdit* p : pEditor->viewport()->findChildren<QLineEdit*>()) {
      if (p->isVisible()) pEdit = p;
    }
    ASSERT_NE(pEdit, nullptr);
    pEdit->selectAll();
    pEdit->insert(sText);  // as typed or pasted (key events cannot type every character offscreen)
    if (DoCommit) {
      QTest::keyClick(pEdit, Qt::Key_Return);
      QCoreApplication::processEvents();  // the delegate commits in a queued call
    }
  }

  // Activates a selection variable's Value cell and picks the choice from the menu
  // that opens; the menu's texts and minimum width are kept.
  static void PickChoice(Editor* pEditor, int Row, const QString& sShown, QStringList* paTexts = nullptr,
                         int* pMinWidth = nullptr) {
    const std::unique_ptr<QTimer> pPoll = WhenMenuShows([=](QMenu* pMenu) {
      for (QAction* pAction : pMenu->actions()) {
        if (paTexts) *paTexts << pAction->text();
        if (pAction->text().replace(QStringLiteral("&&"), QStringLiteral("&")) == sShown) {
          pMenu->setActiveAction(pAction);
        }
      }
      if (pMinWidth) *pMinWidth = pMenu->minimumWidth();
      QTest::keyClick(pMenu, Qt::Key_Return);
    });
    pEditor->setCurrentCell(Row, Editor::COL_VALUE);
    QTest::keyClick(pEditor, Qt::Key_Return);
  }

  static QString Cell(Editor* pEditor, int Row, int Col) {
    QTableWidgetItem* pItem = pEditor->item(Row, Col);
    return pItem ? pItem->text() : QStringLiteral("<none>");
  }

  // A picture of the dialog, where TAVRO_SCREENSHOT_DIR names a folder.
  static void Shot(QWidget* pDialog, const char* sName) {
    const QString sDir = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
    if (!sDir.isEmpty()) {
      QTest::qWait(300);
      pDialog->grab().save(sDir + QLatin1Char('/') + QLatin1String(sName) + QStringLiteral(".png"));
    }
  }

  static CSysVarsEditor* PageEditor(CPreferencesDialog* pDialog, int Page) {
    return pDialog->GetStack()->widget(Page)->findChild<CSysVarsEditor*>();
  }

  static void ChooseFont(CFontBox* pBox, int Role, const QFont& Font) {
    auto* pCombo = pBox->findChild<QComboBox*>();
    pCombo->setCurrentIndex(pCombo->findData(Role));
    QTimer::singleShot(20, [Font] {
      auto* pDialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(pDialog, nullptr);
      pDialog->setCurrentFont(Font);
      pDialog->accept();
    });
    pBox->findChild<QToolButton*>(QStringLiteral("buttonSelectFont"))->click();
  }
};

// The eight variables a project carries, sorted by name in code-point order, each row
// holding the cells of its own variable.
TEST_F(SettingsDialogsTest, SysVarsListsTheProjectVariablesByName) {
  SYSVAR_SetFromText(&SysVarTable[VAR_BREAK_AT_THIS_SYMBOL], "app_main", false);
  const bool IsShown = WhileShown<CSysVarsDialog>("Tools.SysVars", [&](CSysVarsDialog* pDialog) {
    Shot(pDialog, "sysvars-dialog");
    EXPECT_EQ(pDialog->windowTitle(), "System Variables");
    EXPECT_EQ(pDialog->GetButtonBox()->button(QDialogButtonBox::Save)->text(), "  Save to Project  ");
    Editor* pEditor = pDialog->GetEditor();
    const QStringList aExpected = {"VAR_ACCESS_WIDTH",        "VAR_ALLOW_BMA_EMULATION", "VAR_BREAKPOINT_TYPE",
                                   "VAR_BREAK_AT_THIS_SYMBOL", "VAR_MEM_ZONE_RUNNING",    "VAR_RESET_MODE",
                                   "VAR_TARGET_POWER_ON",     "VAR_VERIFY_DOWNLOAD"};
    ASSERT_EQ(pEditor->rowCount(), aExpected.size());
    for (int Row = 0; Row < pEditor->rowCount(); ++Row) {
      EXPECT_EQ(Cell(pEditor, Row, Editor::COL_NAME), " " + aExpected[Row]);
      const int Index = pEditor->GetSysVarIndex(Row);
      ASSERT_GE(Index, 0);
      const SYSVAR* pVar = &SysVarTable[Index];
      EXPECT_EQ(Cell(pEditor, Row, Editor::COL_VALUE), " " + SYSVAR_GetValueText(pVar)) << Row;
      EXPECT_EQ(Cell(pEditor, Row, Editor::COL_DESCRIPTION), " " + QString::fromUtf8(pVar->sDescription)) << Row;
      EXPECT_EQ(pEditor->GetResetButton(Row)->isEnabled(), Index == VAR_BREAK_AT_THIS_SYMBOL) << Row;
      EXPECT_EQ(pEditor->item(Row, Editor::COL_VALUE)->flags().testFlag(Qt::ItemIsEditable),
                !SYSVAR_IsSelection(pVar));
    }
    for (int Col = 0; Col < Editor::COL_COUNT; ++Col) {
      const bool IsShownCol = Col == Editor::COL_NAME || Col == Editor::COL_VALUE || Col == Editor::COL_RESET ||
                              Col == Editor::COL_DESCRIPTION;
      EXPECT_EQ(pEditor->isColumnHidden(Col), !IsShownCol) << Col;
    }
  });
  EXPECT_TRUE(IsShown);
  // A second call hands out the same list.
  EXPECT_EQ(&SYSVAR_GetFlaggedIndexes(), &SYSVAR_GetFlaggedIndexes());
  EXPECT_EQ(SYSVAR_GetFlaggedIndexes(), (QList<int>{0, 1, 2, 3, 5, 8, 12, 31}));
}

// A choice from the menu, a typed text and a reset each set the variable and perform
// Edit.SysVar, which the console echoes.
TEST_F(SettingsDialogsTest, SysVarsEditsPerformEditSysVarAndResetFollowsTheDefault) {
  SYSVAR* pReset = &SysVarTable[VAR_RESET_MODE];
  SYSVAR* pSymbol = &SysVarTable[VAR_BREAK_AT_THIS_SYMBOL];
  QString sChoiceEcho, sResetEcho, sTypedEcho;
  QStringList aMenuTexts;
  int MenuWidth = -1;
  int CellWidth = -2;
  const bool IsShown = WhileShown<CSysVarsDialog>("Tools.SysVars", [&](CSysVarsDialog* pDialog) {
    Editor* pEditor = pDialog->GetEditor();
    const int Row = pEditor->FindRow(VAR_RESET_MODE);
    CellWidth = pEditor->visualRect(pEditor->model()->index(Row, Editor::COL_VALUE)).width();
    ConsoleLines();
    m_pMain->GetConsoleWindow()->Clear();
    PickChoice(pEditor, Row, "Reset & Run", &aMenuTexts, &MenuWidth);
    sChoiceEcho = Echo();
    EXPECT_EQ(SYSVAR_GetValue(pReset), 2u);
    EXPECT_EQ(Cell(pEditor, Row, Editor::COL_VALUE), " Reset & Run");
    EXPECT_TRUE(pEditor->GetResetButton(Row)->isEnabled());

    m_pMain->GetConsoleWindow()->Clear();
    pEditor->GetResetButton(Row)->click();
    sResetEcho = Echo();
    EXPECT_EQ(SYSVAR_GetValue(pReset), SYSVAR_GetDefaultValue(pReset));
    EXPECT_EQ(Cell(pEditor, Row, Editor::COL_VALUE), " Reset & Break At Symbol");
    EXPECT_FALSE(pEditor->GetResetButton(Row)->isEnabled());

    // Blanks and double quotes around a typed symbol go.
    const int SymbolRow = pEditor->FindRow(VAR_BREAK_AT_THIS_SYMBOL);
    m_pMain->GetConsoleWindow()->Clear();
    TypeInto(pEditor, SymbolRow, "  \"app_main\"  ");
    sTypedEcho = Echo();
    EXPECT_EQ(SYSVAR_GetText(pSymbol), "app_main");
    EXPECT_EQ(Cell(pEditor, SymbolRow, Editor::COL_VALUE), " app_main");
    EXPECT_TRUE(pEditor->GetResetButton(SymbolRow)->isEnabled());
  });
  ASSERT_TRUE(IsShown);
  EXPECT_EQ(aMenuTexts, (QStringList{"Reset && Halt", "Reset && Break At Symbol", "Reset && Run"}));
  EXPECT_EQ(MenuWidth, CellWidth);
  // The echo names the choice by its script constant.
  EXPECT_TRUE(sChoiceEcho.contains("Edit.SysVar (VAR_RESET_MODE, RM_RESET_AND_RUN);")) << sChoiceEcho.toStdString();
  EXPECT_TRUE(sResetEcho.contains("Edit.SysVar (VAR_RESET_MODE, RM_BREAK_AT_SYMBOL);")) << sResetEcho.toStdString();
  EXPECT_TRUE(sTypedEcho.contains("Edit.SysVar") && sTypedEcho.contains("app_main")) << sTypedEcho.toStdString();
  EXPECT_TRUE(IsQuiet(sChoiceEcho + sResetEcho + sTypedEcho));
}

// Save to Project applies a value whose editor is still open, writes the symbol with its
// double quotes escaped, and the project gives the same symbol back when it is opened.
// Every character typed into the cell stays in the variable: the console echoes it
// escaped, and the echoed line typed again sets the same text.
TEST_F(SettingsDialogsTest, SaveToProjectWritesTheChangedVariablesEscaped) {
  const QString sPath = m_Dir.filePath(QStringLiteral("Vars.tdebug"));
  ASSERT_TRUE(OpenEmptyProject(sPath));
  QString sCell;
  const auto Save = [&](const QString& sTyped) {
    return WhileShown<CSysVarsDialog>("Tools.SysVars", [&](CSysVarsDialog* pDialog) {
      Editor* pEditor = pDialog->GetEditor();
      const int Row = pEditor->FindRow(VAR_BREAK_AT_THIS_SYMBOL);
      if (!sTyped.isEmpty()) TypeInto(pEditor, Row, sTyped, false);
      pDialog->GetButtonBox()->button(QDialogButtonBox::Save)->click();
      EXPECT_FALSE(pDialog->isVisible());
      sCell = Cell(pEditor, Row, Editor::COL_VALUE);
    });
  };
  const auto ProjectText = [&] {
    QFile File(sPath);
    return File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()) : QString();
  };
  const auto Symbol = [] { return SYSVAR_GetText(&SysVarTable[VAR_BREAK_AT_THIS_SYMBOL]); };
  ASSERT_TRUE(Save("app_start"));
  EXPECT_TRUE(ConsoleLines().join('|').contains("System settings were written to the project file"));
  EXPECT_TRUE(ProjectText().contains("Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, \"app_start\");"))
      << ProjectText().toStdString();
  // A name with double quotes replaces the line, escaped, so that nothing after a quote
  // becomes a command of the project.
  const QString sTyped = QStringLiteral("x\"); Util.Log (\"INJECTED");
  const QString sEscaped = QStringLiteral("\"x\\\"); Util.Log (\\\"INJECTED\"");
  ConsoleLines();
  m_pMain->GetConsoleWindow()->Clear();
  ASSERT_TRUE(Save(sTyped));
  EXPECT_EQ(Symbol(), sTyped);
  EXPECT_EQ(sCell, QLatin1Char(' ') + sTyped);
  const QString sEcho = QStringLiteral("Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, %1);").arg(sEscaped);
  EXPECT_TRUE(Echo().contains(sEcho)) << Echo().toStdString();
  const QString sText = ProjectText();
  EXPECT_TRUE(sText.contains(sEcho)) << sText.toStdString();
  EXPECT_FALSE(sText.contains("app_start"));

  SYSVAR_ResetToDefault(VAR_BREAK_AT_THIS_SYMBOL);
  CProject::GetInstance()->Close();
  QSignalSpy Reopened(CProject::GetInstance(), &CProject::Opened);
  ACTION_Perform(MainWindowIds::ID_FILE_OPEN, sPath);
  ASSERT_TRUE(Reopened.wait(10000));
  EXPECT_EQ(Symbol(), sTyped);
  EXPECT_FALSE(ConsoleLines().join('|').contains(" i  INJECTED"));
  // The echo typed into the console again.
  SYSVAR_ResetToDefault(VAR_BREAK_AT_THIS_SYMBOL);
  m_pMain->GetConsoleWindow()->ExecuteCommand(sEcho);
  EXPECT_EQ(Symbol(), sTyped);
}

// After a project was closed its text is gone with its path: Save to Project claims no
// success, reports the failure and writes no file.
TEST_F(SettingsDialogsTest, SaveToProjectAfterCloseReportsAndWritesNothing) {
  const QString sPath = m_Dir.filePath(QStringLiteral("Closed.tdebug"));
  const QByteArray Text = kEmptyProjectText;
  ASSERT_TRUE(OpenEmptyProject(sPath));
  CProject::GetInstance()->Close();
  const QStringList aFilesBefore = QDir(m_Dir.path()).entryList(QDir::Files);
  SYSVAR_SetFromText(&SysVarTable[VAR_BREAK_AT_THIS_SYMBOL], "after_close", false);
  QString sBox;
  MainWindowTesting::AnswerNextBox(QDialogButtonBox::Ok, &sBox);
  const bool IsShown = WhileShown<CSysVarsDialog>("Tools.SysVars", [&](CSysVarsDialog* pDialog) {
    pDialog->GetButtonBox()->button(QDialogButtonBox::Save)->click();
    EXPECT_FALSE(pDialog->isVisible());
  });
  SYSVAR_ResetToDefault(VAR_BREAK_AT_THIS_SYMBOL);
  ASSERT_TRUE(IsShown);
  EXPECT_TRUE(sBox.contains("Project file contents could not be read")) << sBox.toStdString();
  const QString sLines = ConsoleLines().join('|');
  EXPECT_TRUE(sLines.contains("Error writing project settings") &&
              sLines.contains("Project file contents could not be read"))
      << sLines.toStdString();
  EXPECT_FALSE(sLines.contains("System settings were written"));
  QFile File(sPath);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  EXPECT_EQ(File.readAll(), Text);
  EXPECT_EQ(QDir(m_Dir.path()).entryList(QDir::Files), aFilesBefore);
}

// The first opening shows General > Application; every General page lists its
// preferences in the page's order under three columns without header.
TEST_F(SettingsDialogsTest, PreferencesPagesTreeAndRecentPage) {
  const QList<QList<int>> aPageVars = {
      {},
      {PREF_START_WITH_MOST_RECENT_PROJ, PREF_SHOW_PROJECT_WARNINGS_DIALOG, PREF_SHOW_PROGBAR_WHILE_RUNNING,
       PREF_DIALOG_SHOW_DNSA, PREF_RESET_DIALOG_DNSA, PREF_SHOW_TOOLTIPS, PREF_HEX_BLOCK_SEPARATOR,
       PREF_DEC_BLOCK_SEPARATOR, PREF_BIN_BLOCK_SEPARATOR},
      {PREF_CG_GROUP_BY_ROOT_FUNCS},
      {PREF_CALLSTACK_LAYOUT, PREF_CALLSTACK_DEPTH_LIMIT, PREF_CALLSTACK_PARAM_NAMES, PREF_CALLSTACK_PARAM_VALUES,
       PREF_CALLSTACK_PARAM_TYPES},
      {PREF_SHOW_TIMESTAMPS_CONSOLE},
      {PREF_DATA_GRAPH_DATA_LIMIT},
      {PREF_SHOW_ASM_SOURCE, PREF_SHOW_ASM_LABELS, PREF_SHOW_BP_BAR_ASM, PREF_SHOW_EXEC_COUNTERS_ASM,
       PREF_SHOW_ENCODINGS_ASM},
      {PREF_PREFIX_FUNC_CLASS_NAMES},
      {PREF_SHOW_ENCODINGS_ITRACE, PREF_TIMESTAMP_FORMAT},
      {PREF_MAX_POWER_SAMPLES},
      {PREF_SHOW_BP_BAR_SRC, PREF_SHOW_EXP_IDNICATORS, PREF_SHOW_EXEC_COUNTERS_SRC, PREF_SHOW_ENCODINGS_SRC,
       PREF_LOCK_HEADER_BAR, PREF_INDENT_INLINE_ASSEMBLY, PREF_RESTRICT_SRC_EDIT, PREF_LINE_NUMBER_FREQ,
       PREF_TAB_SPACING},
      {PREF_SHOW_CHAR_TEXT, PREF_SHOW_SHORT_TEXT, PREF_SHOW_INT_TEXT, PREF_SHOW_CHAR_PTR_TEXT,
       PREF_SHOW_SHORT_PTR_TEXT, PREF_SHOW_INT_PTR_TEXT, PREF_FILTER_BARS_DISABLED, PREF_MAX_SYMBOL_MEMBERS,
       PREF_HIDE_MEMBER_FUNCS, PREF_RESIZE_COL_ON_EXPAND, PREF_RESIZE_COL_ON_COLLAPSE},
      {PREF_TERMINAL_NO_CONTROL_CHARS, PREF_TERMINAL_CLEAR_ON_RESET, PREF_TERMINAL_DATA_LIMIT,
       PREF_TERMINAL_ZERO_TERM_INPUT, PREF_TERMINAL_ECHO_INPUT, PREF_TERMINAL_EOL_FORMAT},
      {PREF_TIMESTAMP_FORMAT, PREF_TIMELINE_TOOLTIPS}};
  bool IsShown = WhileShown<CPreferencesDialog>("Tools.Preferences", [&](CPreferencesDialog* pDialog) {
    Shot(pDialog, "preferences-general-application");
    EXPECT_EQ(pDialog->windowTitle(), "Preferences");
    EXPECT_EQ(pDialog->GetStack()->currentIndex(), 1);
    EXPECT_EQ(pDialog->GetTitleTexts(), (QStringList{"General", "->", "Application"}));
    QTreeWidget* pTree = pDialog->GetTree();
    QStringList aTree;
    for (QTreeWidgetItemIterator It(pTree); *It; ++It) aTree << (*It)->text(0);
    EXPECT_EQ(aTree.join(','),
              "General,Application,Callstack Window,Callgraph Window,Console Window,Data Graph Window,"
              "Disassembly Window,Functions Window,Instruction Trace Window,Power Graph Window,Source Viewer,"
              "Table Windows,Terminal Window,Timeline Window,Appearance,Application,Disassembly Window,"
              "Source Viewer,Table Windows");
    for (int Page = 1; Page < aPageVars.size(); ++Page) {
      Editor* pEditor = PageEditor(pDialog, Page);
      ASSERT_NE(pEditor, nullptr) << Page;
      EXPECT_TRUE(pEditor->horizontalHeader()->isHidden());
      ASSERT_EQ(pEditor->rowCount(), aPageVars[Page].size()) << Page;
      for (int Row = 0; Row < pEditor->rowCount(); ++Row) {
        const SYSVAR* pVar = &SysVarTable[aPageVars[Page][Row]];
        EXPECT_EQ(pEditor->GetSysVarIndex(Row), aPageVars[Page][Row]) << Page << ":" << Row;
        EXPECT_EQ(Cell(pEditor, Row, Editor::COL_PREFERENCE), " " + QString::fromUtf8(pVar->sShortName));
      }
      for (int Col = 0; Col < Editor::COL_COUNT; ++Col) {
        const bool IsShownCol =
            Col == Editor::COL_PREFERENCE || Col == Editor::COL_VALUE || Col == Editor::COL_RESET;
        EXPECT_EQ(pEditor->isColumnHidden(Col), !IsShownCol) << Page << ":" << Col;
      }
    }
    EXPECT_EQ(Cell(PageEditor(pDialog, 1), 0, Editor::COL_PREFERENCE), " Open the most recent project on startup");
    // The boxes of the Appearance pages.
    auto* pFonts = pDialog->GetStack()->widget(17)->findChild<CFontBox*>();
    auto* pCombo = pFonts->findChild<QComboBox*>();
    ASSERT_EQ(pCombo->count(), 3);
    EXPECT_EQ(pCombo->itemData(0).toInt(), FONT_SRC_CODE);
    EXPECT_EQ(pDialog->GetStack()->widget(16)->findChild<CColorBox*>()->findChild<QComboBox*>()->count(), 6);

    // A group item changes nothing; a page item switches page and title.
    pTree->setCurrentItem(pTree->topLevelItem(1));
    EXPECT_EQ(pDialog->GetStack()->currentIndex(), 1);
    EXPECT_EQ(pDialog->GetTitleTexts(), (QStringList{"General", "->", "Application"}));
    pTree->setCurrentItem(pDialog->FindPageItem(18));
    EXPECT_EQ(pDialog->GetStack()->currentIndex(), 18);
    EXPECT_EQ(pDialog->GetTitleTexts(), (QStringList{"Appearance", "->", "Table Windows"}));
    Shot(pDialog, "preferences-appearance-tables");
    EXPECT_EQ(pDialog->GetPageID(pTree->topLevelItem(0)), -1);
    EXPECT_EQ(pDialog->FindPageItem(14), nullptr);
    EXPECT_EQ(pDialog->FindPageItem(0), nullptr);
  });
  ASSERT_TRUE(IsShown);
  EXPECT_EQ(GetSettingValue(kRecentPageGroup, "RecentPageID").toInt(), 18);
  IsShown = WhileShown<CPreferencesDialog>("Tools.Preferences", [&](CPreferencesDialog* pDialog) {
    EXPECT_EQ(pDialog->GetStack()->currentIndex(), 18);
  });
  EXPECT_TRUE(IsShown);
  // A remembered page without tree item leaves the main window's choice, Appearance > Application.
  SetSettingValue(kRecentPageGroup, "RecentPageID", 14);
  IsShown = WhileShown<CPreferencesDialog>("Tools.Preferences", [&](CPreferencesDialog* pDialog) {
    EXPECT_EQ(pDialog->GetStack()->currentIndex(), 15);
  });
  EXPECT_TRUE(IsShown);
}

// An edited preference performs Edit.Preference and reaches the window at once; a text
// the preference refuses leaves it as it was.
TEST_F(SettingsDialogsTest, PreferenceEditsReachTheWindowsAtOnce) {
  CConsoleWindow* pConsole = m_pMain->GetConsoleWindow();
  const bool WasShowingTimes = SYSVAR_GetValue(&SysVarTable[PREF_SHOW_TIMESTAMPS_CONSOLE]) != 0;
  QString sEcho, sRefusedEcho;
  bool IsSidebarShownInDialog = WasShowingTimes;
  const bool IsShown = WhileShown<CPreferencesDialog>("Tools.Preferences", [&](CPreferencesDialog* pDialog) {
    pDialog->GetTree()->setCurrentItem(pDialog->FindPageItem(4));
    ConsoleLines();
    pConsole->Clear();
    PickChoice(PageEditor(pDialog, 4), 0, WasShowingTimes ? "no" : "yes");
    sEcho = Echo();
    IsSidebarShownInDialog = pConsole->findChild<QAction*>(QStringLiteral("actionConsoleShowSidebar"))->isChecked();

    pDialog->GetTree()->setCurrentItem(pDialog->FindPageItem(3));
    Editor* pCallstack = PageEditor(pDialog, 3);
    const int Row = pCallstack->FindRow(PREF_CALLSTACK_DEPTH_LIMIT);
    pConsole->Clear();
    TypeInto(pCallstack, Row, "lots");
    sRefusedEcho = Echo();
    EXPECT_EQ(Cell(pCallstack, Row, Editor::COL_VALUE), " 50");
    EXPECT_FALSE(pCallstack->GetResetButton(Row)->isEnabled());
    TypeInto(pCallstack, Row, "70");
    EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[PREF_CALLSTACK_DEPTH_LIMIT]), 70u);
    EXPECT_EQ(SYSVAR_GetStoredValue(&SysVarTable[PREF_CALLSTACK_DEPTH_LIMIT]), 70u);
  });
  ASSERT_TRUE(IsShown);
  EXPECT_EQ(IsSidebarShownInDialog, !WasShowingTimes);
  EXPECT_TRUE(sEcho.contains("Edit.Preference") && sEcho.contains("PREF_SHOW_TIMESTAMPS_CONSOLE")) << sEcho.toStdString();
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[PREF_CALLSTACK_DEPTH_LIMIT]), 70u);
  EXPECT_TRUE(sRefusedEcho.contains("PREF_CALLSTACK_DEPTH_LIMIT, 50")) << sRefusedEcho.toStdString();
}

// A choice whose text another constant also shows is echoed as the choice, and the
// echoed line typed again chooses it: Timeline Window > Tooltips "None" is no trace source.
TEST_F(SettingsDialogsTest, AChoiceIsEchoedAsTheChoiceItIs) {
  QString sEcho;
  const bool IsShown = WhileShown<CPreferencesDialog>("Tools.Preferences", [&](CPreferencesDialog* pDialog) {
    pDialog->GetTree()->setCurrentItem(pDialog->FindPageItem(13));
    Editor* pTimeline = PageEditor(pDialog, 13);
    ConsoleLines();
    m_pMain->GetConsoleWindow()->Clear();
    PickChoice(pTimeline, pTimeline->FindRow(PREF_TIMELINE_TOOLTIPS), "None");
    sEcho = Echo();
  });
  ASSERT_TRUE(IsShown);
  EXPECT_EQ(sEcho, "Edit.Preference (PREF_TIMELINE_TOOLTIPS, None);");
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[PREF_TIMELINE_TOOLTIPS]), 0u);
  SYSVAR_ResetToDefault(PREF_TIMELINE_TOOLTIPS);
  m_pMain->GetConsoleWindow()->ExecuteCommand(sEcho);
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[PREF_TIMELINE_TOOLTIPS]), 0u);
}

// A font chosen on a page applies at once and is echoed as Edit.Font; choosing the
// application font closes the dialog.
TEST_F(SettingsDialogsTest, FontEditsApplyAtOnceAndTheApplicationFontClosesTheDialog) {
  const QFont Chosen(QStringLiteral("DejaVu Sans Mono"), 15);
  QString sEcho;
  bool IsOpenAfterSourceFont = false;
  bool IsOpenAfterAppFont = true;
  const bool IsShown = WhileShown<CPreferencesDialog>("Tools.Preferences", [&](CPreferencesDialog* pDialog) {
    pDialog->GetTree()->setCurrentItem(pDialog->FindPageItem(17));
    ConsoleLines();
    m_pMain->GetConsoleWindow()->Clear();
    ChooseFont(pDialog->GetStack()->widget(17)->findChild<CFontBox*>(), FONT_SRC_CODE, Chosen);
    sEcho = Echo();
    IsOpenAfterSourceFont = pDialog->isVisible();
    pDialog->GetTree()->setCurrentItem(pDialog->FindPageItem(15));
    ChooseFont(pDialog->GetStack()->widget(15)->findChild<CFontBox*>(), FONT_APP, Chosen);
    QTest::qWait(20);
    IsOpenAfterAppFont = pDialog->isVisible();
  });
  ASSERT_TRUE(IsShown);
  EXPECT_TRUE(IsOpenAfterSourceFont);
  EXPECT_FALSE(IsOpenAfterAppFont);
  EXPECT_EQ(QFontInfo(GUI_GetFont(FONT_SRC_CODE)).pointSize(), 15);
  EXPECT_TRUE(sEcho.contains("Edit.Font") && sEcho.contains("FONT_SRC_CODE")) << sEcho.toStdString();
  EXPECT_EQ(QApplication::font().pointSize(), 15);
}

// "Reset all dialog options" set to yes forgets the remembered answers once the dialog
// closes, and reads no again at the next opening.
TEST_F(SettingsDialogsTest, ResettingDialogOptionsForgetsRememberedAnswers) {
  CMessageBox Box;
  Box.SetText(QStringLiteral("A question answered once"));
  Box.SetDoNotShowAgainHours(MSGBOX_FOREVER);
  Box.StoreTimeout(1);
  ASSERT_NE(Box.GetStoredTimeout(), 0u);
  bool IsShown = WhileShown<CPreferencesDialog>("Tools.Preferences", [&](CPreferencesDialog* pDialog) {
    pDialog->GetTree()->setCurrentItem(pDialog->FindPageItem(1));
    Editor* pEditor = PageEditor(pDialog, 1);
    PickChoice(pEditor, pEditor->FindRow(PREF_RESET_DIALOG_DNSA), "yes");
  });
  ASSERT_TRUE(IsShown);
  EXPECT_EQ(Box.GetStoredTimeout(), 0u);
  IsShown = WhileShown<CPreferencesDialog>("Tools.Preferences", [&](CPreferencesDialog* pDialog) {
    Editor* pEditor = PageEditor(pDialog, 1);
    EXPECT_EQ(Cell(pEditor, pEditor->FindRow(PREF_RESET_DIALOG_DNSA), Editor::COL_VALUE), " no");
  });
  EXPECT_TRUE(IsShown);
}

// With the main window's centre near a corner of the screen, the dialogs that centre
// themselves on it as they show open inside the screen.
TEST_F(SettingsDialogsTest, DialogsCentredNearTheScreensCornerOpenInsideIt) {
  const QRect Before = m_pMain->geometry();
  const QRect Screen = MoveNearScreenCorner(m_pMain);
  QRect Preferences, SysVars;
  EXPECT_TRUE(WhileShown<CPreferencesDialog>("Tools.Preferences",
                                             [&](CPreferencesDialog* d) { Preferences = d->frameGeometry(); }));
  EXPECT_TRUE(WhileShown<CSysVarsDialog>("Tools.SysVars", [&](CSysVarsDialog* d) { SysVars = d->frameGeometry(); }));
  m_pMain->setGeometry(Before);
  for (const QRect& r : {Preferences, SysVars}) {
    EXPECT_TRUE(IsInsideScreen(r, Screen)) << Screen.width() << "x" << Screen.height() << ": " << r.x() << ","
                                           << r.y() << " " << r.width() << "x" << r.height();
  }
}

}  // namespace
