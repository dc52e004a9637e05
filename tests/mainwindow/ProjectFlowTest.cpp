// The project flow of the main window as a user meets it: a start with command-line
// options that name a project, a new project from the wizard with unsaved source edits,
// the project warnings of created projects, and the order of the steps after a project
// file was read.

#include "MainWindowFixture.h"
#include "../gui/GuiTestUtil.h"

#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QListWidget>
#include <QStackedWidget>

#include <algorithm>

#include "base/SettingsStore.h"
#include "base/Startup.h"
#include "commands/ActionRegistry.h"
#include "commands/CommandTable.h"
#include "commands/ProjectFileText.h"
#include "commands/ScriptHost.h"
#include "dialogs/SnapshotDialog.h"
#include "gui/DockWindow.h"
#include "project/UserFile.h"
#include "views/memory/MemMapConfigDialog.h"
#include "views/source/FileFinder.h"
#include "views/source/SourceWindow.h"

namespace {

using namespace MainWindowTesting;

const char* const kSettingsWritten = "Project settings were written to the project file";
const char* const kForeignProgram = "This ELF file cannot be executed on the selected target";

// A modal window that showed while a test waited: its title, its texts and, for a list of
// warnings, its lines.
struct SHOWN_MODAL {
  QString sTitle;
  QString sText;
  QStringList aLines;
};

class ProjectFlowTest : public MainWindowTest {
protected:
  void TearDown() override {
    StopAnswering();
    m_ModalWatch.stop();
    CSourceWindow::GetInstance()->CloseAll();  // edits left by a failed test ask nothing more
    APP_SetOptions(CMD_LINE_OPTIONS{});
    SYSVAR_SetValue(&SysVarTable[PREF_SHOW_PROJECT_WARNINGS_DIALOG], 0, true);
    for (const char* sKey : {"Device", "ProgramFile"}) RemoveSettings(JoinSettingKey({"AppData", "ProjectWizard"}, sKey));
    MainWindowTest::TearDown();
  }

  // Closes the window as a user does and starts the program again with these arguments
  // (the program path left out); the preferences of this run carry over. A start from the
  // command line asks nothing: any modal window is noted and closed.
  void RestartWith(const QStringList& aArgs) {
    if (!m_ModalWatch.isActive()) {
      QObject::connect(&m_ModalWatch, &QTimer::timeout, [this] {
        if (QWidget* pModal = QApplication::activeModalWidget()) {
          m_aStrayModals << pModal->windowTitle();
          pModal->close();
        }
      });
      m_ModalWatch.start(20);
    }
    ASSERT_TRUE(ExitAndStart(aArgs));
  }

  // Answers the modal window of that title with the button once it shows, noting what it
  // showed; other modal windows are left to their own answers. StopAnswering ends the
  // waits of windows that did not show.
  void AnswerModal(const QString& sTitle, QDialogButtonBox::StandardButton Button, SHOWN_MODAL* pShown) {
    const int Generation = m_AnswerGeneration;
    QTimer::singleShot(20, m_pMain, [this, sTitle, Button, pShown, Generation]() {
      if (Generation != m_AnswerGeneration) {
        return;
      }
      QWidget* pModal = QApplication::activeModalWidget();
      if (pModal == nullptr || pModal->windowTitle().trimmed() != sTitle) {
        AnswerModal(sTitle, Button, pShown);
        return;
      }
      pShown->sTitle = sTitle;
      for (QLabel* pLabel : pModal->findChildren<QLabel*>()) {
        pShown->sText += pLabel->text() + QLatin1Char('|');
      }
      for (QListWidget* pList : pModal->findChildren<QListWidget*>()) {
        for (int i = 0; i < pList->count(); ++i) pShown->aLines << pList->item(i)->text();
      }
      pModal->findChild<QDialogButtonBox*>()->button(Button)->click();
    });
  }
  void StopAnswering() { ++m_AnswerGeneration; }
  int m_AnswerGeneration = 0;
  QTimer m_ModalWatch;
  QStringList m_aStrayModals;

  // Runs the new-project wizard from the File menu to its end with the device and program
  // it has stored, the steps after its Finish answered by Answer (armed just before the
  // click).
  void FinishWizard(const QString& sDevice, const QString& sProgram, const std::function<void()>& Answer) {
    SetSettingValue({"AppData", "ProjectWizard"}, "Device", sDevice);
    SetSettingValue({"AppData", "ProjectWizard"}, "ProgramFile", sProgram);
    bool IsFinished = false;
    std::function<void()> Poll;
    Poll = [&] {
      auto* pWizard = qobject_cast<CProjectWizard*>(QApplication::activeModalWidget());
      if (pWizard == nullptr) {
        QTimer::singleShot(20, Poll);
        return;
      }
      pWizard->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"))->setCurrentIndex(2);
      Answer();
      for (QPushButton* pButton : pWizard->findChildren<QPushButton*>()) {
        if (pButton->text().remove('&') == QLatin1String("Finish")) {
          IsFinished = true;
          pButton->click();
          return;
        }
      }
      pWizard->reject();
    };
    QTimer::singleShot(20, Poll);
    m_pMain->Form().actionFileNewProjectWizard->trigger();
    EXPECT_TRUE(IsFinished);
  }

  // A project file with the generated sections and these lines in them.
  QString WriteProject(const QString& sName, const QStringList& aLines) {
    const QString sPath = m_Dir.filePath(sName);
    EXPECT_EQ(SCRIPT_WriteProjectFile(sPath, SCRIPT_GenerateProjectText(aLines, sName)), 0);
    CProject::GetInstance()->Close();  // the writer remembered it as the project's file
    return sPath;
  }

  bool OpenProject(const QString& sPath) {
    QSignalSpy Opened(CProject::GetInstance(), &CProject::Opened);
    ACTION_Perform(ACTION_FindIdByCommandName(QStringLiteral("File.Open")), sPath);
    return Opened.wait(10000);
  }

  int CountConsoleLines(const QString& sText) { return static_cast<int>(ConsoleLines().filter(sText).size()); }

  static QByteArray ReadAll(const QString& sPath) {
    QFile File(sPath);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
  }

  // The demo's sources and program, copied into the test's folder.
  QString CopyDemoFile(const QString& sFrom, const QString& sName) {
    const QString sPath = m_Dir.filePath(sName);
    QDir().mkpath(QFileInfo(sPath).path());
    EXPECT_TRUE(QFile::copy(sFrom, sPath)) << sFrom.toStdString();
    QFile(sPath).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return sPath;
  }
  QString DemoSource(const char* sName) {
    return QDir(TestSupport::DataDir() + QStringLiteral("/../../examples/demo/src")).absoluteFilePath(QLatin1String(sName));
  }
  QString DemoProgram() { return TestSupport::BinaryDir() + QStringLiteral("/examples/demo/demo.elf"); }

  // A copy of the demo's main.c open in the source viewer with one character typed into
  // it, not saved; its path, *pOriginal the file's bytes.
  QString EditDemoSource(QByteArray* pOriginal) {
    const QString sSource = CopyDemoFile(DemoSource("main.c"), QStringLiteral("main.c"));
    *pOriginal = ReadAll(sSource);
    CSourceWindow* pSource = CSourceWindow::GetInstance();
    m_pMain->ShowDebugWindow(pSource, false);
    pSource->Open(sSource);
    QApplication::setActiveWindow(m_pMain);
    pSource->GetEditor()->SetCursorTextPos(QPoint(0, 0));
    pSource->GetEditor()->GetCanvas()->setFocus();
    QTest::keyClick(pSource->GetEditor()->GetCanvas(), 'x');
    EXPECT_TRUE(pSource->GetFile(sSource).HasUnsavedChanges);
    return sSource;
  }
};

// The options of a start that name an existing project are written into its file before
// it opens: they replace the file's own lines of those commands, the rest stays, and the
// log says so once; the next start with the same options finds them there.
TEST_F(ProjectFlowTest, CommandLineOptionsAreMergedIntoTheNamedProjectOnce) {
  const QString sPath = WriteProject(QStringLiteral("board.tdebug"),
                                     {QStringLiteral("Project.SetDevice (\"OLD\");"),
                                      QStringLiteral("Edit.SysVar (VAR_HSS_SPEED, 555);")});
  const QStringList aArgs = {"-device", "LM3S6965", "-if", "SWD", "-usb", "-speed", "4000", "-project", sPath};
  RestartWith(aArgs);
  ASSERT_TRUE(PumpUntil([&] { return PROJECT_GetFilePath() == sPath && CProject::GetInstance()->IsValid(); }, 10000));
  const QByteArray Merged = ReadAll(sPath);
  for (const char* sLine : {"Project.SetDevice (\"LM3S6965\");", "Project.SetTargetIF (\"SWD\");",
                            "Project.SetHostIF (\"USB\", \"\");", "Edit.SysVar (VAR_HSS_SPEED, 555);"}) {
    EXPECT_TRUE(Merged.contains(sLine)) << sLine << "\n" << Merged.toStdString();
  }
  EXPECT_FALSE(Merged.contains("OLD")) << Merged.toStdString();
  // The opened project is the merged one.
  EXPECT_TRUE(PumpUntil([] { return QByteArray(CDevice::GetInstance()->GetConfig().acDeviceName) == "LM3S6965"; }, 5000));
  EXPECT_EQ(CountConsoleLines(QLatin1String(kSettingsWritten)), 1);

  RestartWith(aArgs);
  ASSERT_TRUE(PumpUntil([&] { return PROJECT_GetFilePath() == sPath && CProject::GetInstance()->IsValid(); }, 10000));
  EXPECT_EQ(ReadAll(sPath), Merged);
  EXPECT_EQ(CountConsoleLines(QLatin1String(kSettingsWritten)), 0);
  EXPECT_TRUE(m_aStrayModals.isEmpty()) << m_aStrayModals.join('|').toStdString();
}

// A project made from options whose project file does not exist yet: its lines run with
// the path macros naming its folder, and its warnings (the program is built for another
// core than the device's) are recorded without a dialog.
TEST_F(ProjectFlowTest, ACommandLineProjectNamesItsFolderAndRecordsItsWarnings) {
  const QString sProgram =
      CopyDemoFile(TestSupport::ProgramPath("callers", "rv32", "O0", 4), QStringLiteral("new/app.elf"));
  const QString sPath = m_Dir.filePath(QStringLiteral("new/board.tdebug"));
  SYSVAR_SetValue(&SysVarTable[PREF_SHOW_PROJECT_WARNINGS_DIALOG], 1, true);
  RestartWith({"-device", "LM3S6965", "-if", "SWD", "-usb", "-project", sPath, "-programfile",
               "$(ProjectDir)/app.elf"});
  EXPECT_TRUE(PumpUntil([&] { return CProject::GetInstance()->GetProgramFile() == sProgram; }, 10000))
      << CProject::GetInstance()->GetProgramFile().toStdString();
  EXPECT_EQ(PROJECT_GetFilePath(), sPath);
  EXPECT_EQ(CFileFinder::GetInstance()->ExpandPath(QStringLiteral("$(ProjectDir)/x.c")), m_Dir.filePath("new/x.c"));
  // Recorded: none of the project's warnings is new any more.
  EXPECT_FALSE(PROJECT_CollectWarnings().filter(QLatin1String(kForeignProgram)).isEmpty())
      << PROJECT_CollectWarnings().join('|').toStdString();
  EXPECT_EQ(PROJECT_CountNewWarnings(), 0);
  QTest::qWait(200);
  EXPECT_TRUE(m_aStrayModals.isEmpty()) << m_aStrayModals.join('|').toStdString();
  EXPECT_FALSE(QFile::exists(sPath));  // written only when the user saves it
}

// New Project from the wizard asks about unsaved source edits first: Cancel keeps the
// project and the edit; No drops the edit and the new project's warnings are shown (its
// program is built for another core than the device's).
TEST_F(ProjectFlowTest, TheWizardsProjectAsksAboutEditsAndShowsItsWarnings) {
  const QString sProject = WriteProject(QStringLiteral("kept.tdebug"), {});
  ASSERT_TRUE(OpenProject(sProject));
  QByteArray Original;
  const QString sSource = EditDemoSource(&Original);
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  ASSERT_TRUE(pSource->GetFile(sSource).HasUnsavedChanges);
  SYSVAR_SetValue(&SysVarTable[PREF_SHOW_PROJECT_WARNINGS_DIALOG], 1, false);

  const QString sForeign = TestSupport::ProgramPath("callers", "rv32", "O0", 4);
  SHOWN_MODAL Asked;
  SHOWN_MODAL Warnings;
  FinishWizard(QStringLiteral("LM3S6965"), sForeign, [&] {
    AnswerModal(QStringLiteral("Save Document Changes?"), QDialogButtonBox::Cancel, &Asked);
    AnswerModal(QStringLiteral("Project File Warnings"), QDialogButtonBox::Ignore, &Warnings);
  });
  EXPECT_TRUE(Asked.sText.contains(QStringLiteral("main.c"))) << Asked.sText.toStdString();
  EXPECT_EQ(PROJECT_GetFilePath(), sProject);
  EXPECT_TRUE(pSource->GetFile(sSource).HasUnsavedChanges);
  QTest::qWait(100);
  StopAnswering();
  EXPECT_TRUE(Warnings.sTitle.isEmpty());

  Asked = {};
  FinishWizard(QStringLiteral("LM3S6965"), sForeign, [&] {
    AnswerModal(QStringLiteral("Save Document Changes?"), QDialogButtonBox::No, &Asked);
    AnswerModal(QStringLiteral("Project File Warnings"), QDialogButtonBox::Ignore, &Warnings);
  });
  ASSERT_TRUE(PumpUntil([&] { return !Warnings.sTitle.isEmpty(); }, 5000)) << ConsoleLines().join('\n').toStdString();
  EXPECT_FALSE(Warnings.aLines.filter(QLatin1String(kForeignProgram)).isEmpty())
      << Warnings.aLines.join('|').toStdString();
  EXPECT_TRUE(PROJECT_GetFilePath().isEmpty());
  EXPECT_TRUE(CProject::GetInstance()->IsModified());
  EXPECT_EQ(CProject::GetInstance()->GetProgramFile(), sForeign);
  EXPECT_FALSE(pSource->IsOpen(sSource));
  EXPECT_EQ(ReadAll(sSource), Original);
}

// After a project file was read its warnings are checked before the default register
// file, the snapshot dialog's selections and the user file: a project rejected there
// gets none of them and its user file stays as it was; an accepted one gets all, the
// user file's selections over the dialog's defaults.
TEST_F(ProjectFlowTest, ARejectedProjectStopsBeforeItsRegisterFileAndUserFile) {
  const QString sSpeed = QStringLiteral("Project.SetTIFSpeed (\"4 MHz\");");
  const QString sPath = WriteProject(QStringLiteral("twice.tdebug"),
                                     {QStringLiteral("Project.SetDevice (\"LM3S6965\");"),
                                      QStringLiteral("Project.SetTargetIF (\"SWD\");"), sSpeed, sSpeed});
  const QString sUserFile = PROJECT_GetUserFileName(sPath);
  const QByteArray UserLines = "SnapshotMemoryRegion=\"Saved\", Address=0x20000000, Size=0x100\r\n";
  {
    QFile File(sUserFile);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(UserLines);
  }
  const QString sDefaultSvd = QStringLiteral("No CPU register set description file specified, loading default");
  CSnapshotDialog* pSnapshot = CSnapshotDialog::GetInstance(m_pMain);
  SYSVAR_SetValue(&SysVarTable[PREF_SHOW_PROJECT_WARNINGS_DIALOG], 1, false);
  ConsoleLines();
  m_pMain->GetConsoleWindow()->Clear();

  SHOWN_MODAL Shown;
  AnswerModal(QStringLiteral("Project File Warnings"), QDialogButtonBox::Cancel, &Shown);
  ASSERT_TRUE(OpenProject(sPath));
  ASSERT_TRUE(PumpUntil([&] { return PROJECT_GetFilePath().isEmpty(); }, 5000));
  const QString sTwice = QStringLiteral("Project command specified twice: Project.SetTIFSpeed");
  EXPECT_FALSE(Shown.aLines.filter(sTwice).isEmpty()) << Shown.aLines.join('|').toStdString();
  // Neither the rejected project nor the empty one that replaces it loads the default
  // register file.
  const QStringList aLines = ConsoleLines();
  EXPECT_TRUE(aLines.filter(sDefaultSvd).isEmpty()) << aLines.join('\n').toStdString();
  EXPECT_FALSE(pSnapshot->GetRegionDialog()->GetRegionNames().contains(QStringLiteral("Saved")));
  EXPECT_EQ(ReadAll(sUserFile), UserLines);

  CProject::GetInstance()->Close();  // the new project is not saved
  m_pMain->GetConsoleWindow()->Clear();
  Shown = {};
  AnswerModal(QStringLiteral("Project File Warnings"), QDialogButtonBox::Ignore, &Shown);
  ASSERT_TRUE(OpenProject(sPath));
  ASSERT_TRUE(PumpUntil([&] { return !Shown.sTitle.isEmpty(); }, 5000));
  EXPECT_EQ(PROJECT_GetFilePath(), sPath);
  EXPECT_EQ(CountConsoleLines(sDefaultSvd), 1);
  EXPECT_EQ(pSnapshot->GetRegionDialog()->GetRegionNames(), QStringList{QStringLiteral("Saved")});
}

// A project that a start's options name, with what the options must leave of it: the
// lines that stay as they are, and texts that the file holds once. A project that the
// merge cannot keep as it is must be left unchanged, with the reason.
struct OPTIONS_PROJECT {
  const char* sName;
  const char* sFile;  // under the test data, or the demo's own project
  QStringList aExtraArgs;
  QStringList aKept;
  QStringList aOnce;
  const char* sRefusal = nullptr;  // the reason of a refused merge
  QStringList aNotCalled = {};      // calls that the project's conditions leave out, before and after
};

void PrintTo(const OPTIONS_PROJECT& Project, std::ostream* pOut) { *pOut << Project.sName; }

// The commands that the running OnProjectLoad calls, with their arguments, in their order.
class CProjectLoadCalls {
public:
  CProjectLoadCalls() {
    for (int Id = 0; Id < ACTION_COUNT; ++Id) {
      QAction* pAction = ACTION_GetQAction(Id);
      const QString sName = ACTION_GetCommandName(Id);
      if (pAction == nullptr || sName.isEmpty()) {
        continue;
      }
      // The arguments are the action's data, which the command clears once it has run.
      m_aConnections << QObject::connect(pAction, &QAction::changed, [this, Id] {
        if (!ACTION_GetArgs(Id).isEmpty()) m_Args[Id] = ACTION_GetArgs(Id);
      });
      m_aConnections << QObject::connect(pAction, &QAction::triggered, [this, Id, sName] {
        if (SCRIPT_GetRunningFunctionId() == HOOK_ON_PROJECT_LOAD) {
          m_aCalls << sName + QLatin1Char('(') + m_Args.value(Id).join(QLatin1Char(',')) + QLatin1Char(')');
        }
        m_Args.remove(Id);
      });
    }
  }
  ~CProjectLoadCalls() {
    for (const QMetaObject::Connection& c : m_aConnections) QObject::disconnect(c);
  }
  const QStringList& Get() const { return m_aCalls; }

private:
  QList<QMetaObject::Connection> m_aConnections;
  QHash<int, QStringList> m_Args;
  QStringList m_aCalls;
};

// The calls without those of the commands that the options replace: the core's register
// description file (which the options name), and every call of their other commands.
QStringList WithoutReplaced(const QStringList& aCalls, const QStringList& aArgs) {
  QStringList aReplaced{"Project.SetDevice(", "Project.SetHostIF(", "Project.SetTargetIF(", "Project.SetTIFSpeed("};
  if (aArgs.contains(QStringLiteral("-programfile"))) aReplaced << QStringLiteral("File.Open(");
  QStringList aKept;
  for (const QString& sCall : aCalls) {
    const bool IsCoreSvd = sCall.startsWith(QLatin1String("Project.AddSvdFile(")) &&
                           sCall.endsWith(QLatin1String("/Plugins/Core/CortexM.svd)"));
    if (!IsCoreSvd &&
        std::none_of(aReplaced.begin(), aReplaced.end(), [&](const QString& s) { return sCall.startsWith(s); })) {
      aKept << sCall;
    }
  }
  return aKept;
}

class OptionsProjectTest : public ProjectFlowTest, public ::testing::WithParamInterface<OPTIONS_PROJECT> {};

// A start whose options name an existing project replaces only the lines of the options'
// commands: OnProjectLoad calls the project's other commands as before, in their order,
// and the options' own. The project's own register description file stays beside the
// core's (named once), a block comment, code beside a command on its line or on the line
// of the closing brace, the body of a loop without braces and a function named like a
// command stay, new lines take the file's indentation and go where they run, and the
// project still loads. A second start with the same options leaves the file as it was and
// says nothing. A merge that would leave a project that no longer loads, or whose new
// lines would only run under a condition of the project's or not at all, is refused: the
// file stays as it was, and the project opens with its own settings.
TEST_P(OptionsProjectTest, AStartKeepsWhatTheOptionsDoNotReplaceAndASecondStartChangesNothing) {
  const OPTIONS_PROJECT& Project = GetParam();
  CopyDemoFile(DemoProgram(), QStringLiteral("demo.elf"));
  CopyDemoFile(DemoProgram(), QStringLiteral("out}/demo.elf"));
  CopyDemoFile(TestSupport::DataDir() + QStringLiteral("/registers/CortexM_System.svd"),
               QStringLiteral("CortexM_System.svd"));
  const QString sFrom = QLatin1String(Project.sFile) == QLatin1String("Demo.tdebug")
                            ? TestSupport::DataDir() + QStringLiteral("/../../examples/demo/Demo.tdebug")
                            : TestSupport::DataDir() + QStringLiteral("/project/") + QLatin1String(Project.sFile);
  const QString sPath = CopyDemoFile(sFrom, QStringLiteral("Board.tdebug"));
  const QByteArray Original = ReadAll(sPath);
  // What the project calls as it is, opened beside the one that the start names.
  QStringList aCallsBefore;
  {
    const QString sBefore = CopyDemoFile(sFrom, QStringLiteral("Before.tdebug"));
    const CProjectLoadCalls Calls;
    ASSERT_TRUE(OpenProject(sBefore));
    ASSERT_FALSE(SCRIPT_IsScriptFailed()) << SCRIPT_GetLastErrorText().toStdString();
    aCallsBefore = Calls.Get();
  }
  const QStringList aArgs = QStringList{"-device", "LM3S6965", "-usb", "-if", "SWD", "-speed", "1000", "-project", sPath} +
                            Project.aExtraArgs;
  RestartWith(aArgs);
  const auto IsOpened = [&] { return PROJECT_GetFilePath() == sPath && CProject::GetInstance()->GetPendingPath().isEmpty(); };
  QStringList aCallsAfter;
  {
    const CProjectLoadCalls Calls;
    ASSERT_TRUE(PumpUntil(IsOpened, 10000));
    aCallsAfter = Calls.Get();
  }
  EXPECT_TRUE(CProject::GetInstance()->IsValid()) << SCRIPT_GetLastErrorText().toStdString();
  EXPECT_FALSE(SCRIPT_IsScriptFailed()) << SCRIPT_GetLastErrorText().toStdString();
  EXPECT_EQ(WithoutReplaced(aCallsAfter, aArgs), WithoutReplaced(aCallsBefore, aArgs))
      << "before: " << aCallsBefore.join(' ').toStdString() << "\nafter: " << aCallsAfter.join(' ').toStdString();
  if (Project.sRefusal != nullptr) {
    EXPECT_EQ(ReadAll(sPath), Original);
    EXPECT_EQ(aCallsAfter, aCallsBefore);
    EXPECT_EQ(ConsoleLines().filter(QLatin1String(Project.sRefusal)).size(), 1) << ConsoleLines().join('\n').toStdString();
    EXPECT_EQ(m_aStrayModals.size(), 1) << m_aStrayModals.join('|').toStdString();
    EXPECT_EQ(CountConsoleLines(QLatin1String(kSettingsWritten)), 0);
    return;
  }
  EXPECT_EQ(CountConsoleLines(QLatin1String(kSettingsWritten)), 1);
  for (const QString& sCall : Project.aNotCalled) {
    EXPECT_FALSE(aCallsBefore.contains(sCall)) << sCall.toStdString();
    EXPECT_FALSE(aCallsAfter.contains(sCall)) << sCall.toStdString() << "\n" << aCallsAfter.join(' ').toStdString();
  }
  for (const char* sCall : {"Project.SetDevice(LM3S6965)", "Project.SetTargetIF(SWD)"}) {
    EXPECT_TRUE(aCallsAfter.contains(QLatin1String(sCall))) << sCall << "\n" << aCallsAfter.join(' ').toStdString();
  }
  EXPECT_TRUE(PumpUntil([] { return QByteArray(CDevice::GetInstance()->GetConfig().acDeviceName) == "LM3S6965"; }, 5000));
  const QString sMerged = QString::fromUtf8(ReadAll(sPath)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  for (const QString& sLine : Project.aKept) {
    EXPECT_TRUE(sMerged.split('\n').contains(sLine)) << sLine.toStdString() << "\n" << sMerged.toStdString();
  }
  for (const QString& sText : Project.aOnce) {
    EXPECT_EQ(sMerged.count(sText), 1) << sText.toStdString() << "\n" << sMerged.toStdString();
  }
  const QByteArray Merged = ReadAll(sPath);

  RestartWith(aArgs);
  ASSERT_TRUE(PumpUntil(IsOpened, 10000));
  EXPECT_TRUE(CProject::GetInstance()->IsValid()) << SCRIPT_GetLastErrorText().toStdString();
  EXPECT_EQ(ReadAll(sPath), Merged);
  EXPECT_EQ(CountConsoleLines(QLatin1String(kSettingsWritten)), 0);
  EXPECT_TRUE(m_aStrayModals.isEmpty()) << m_aStrayModals.join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Projects, OptionsProjectTest,
    ::testing::Values(
        OPTIONS_PROJECT{"Demo", "Demo.tdebug", {},
                        {"  Project.AddSvdFile (\"$(ProjectDir)/CortexM_System.svd\");"},
                        {"Project.AddSvdFile (\"$(InstallDir)/Plugins/Core/CortexM.svd\");", "Project.SetDevice"}},
        OPTIONS_PROJECT{"BlockComment", "projmerge-block-comment-names-a-command.tdebug", {},
                        {"  /* Project.SetDevice (\"LM3S6965\") was the board of the first prototype,",
                         "     kept here as a note. */"},
                        {"Project.SetTargetIF"}},
        OPTIONS_PROJECT{"BraceOnACommandLine", "projmerge-brace-on-a-command-line.tdebug", {},
                        {"  if (1) { Project.SetDevice (\"LM3S6965\");", "  }"},
                        {"Project.SetTargetIF"}},
        OPTIONS_PROJECT{"EmptyBody", "projmerge-empty-body.tdebug", {"-programfile", "a.elf"},
                        {"  File.Open (\"a.elf\");"},
                        {"Project.SetDevice"}},
        OPTIONS_PROJECT{"TabIndented", "projmerge-tab-indented.tdebug", {},
                        {"\tProject.SetDevice (\"LM3S6965\");", "\tProject.AddSvdFile (\"$(ProjectDir)/CortexM_System.svd\");"},
                        {"Project.SetTIFSpeed", "Project.AddSvdFile (\"$(InstallDir)/Plugins/Core/CortexM.svd\");"}},
        OPTIONS_PROJECT{"BracelessBody", "projmerge-braceless-body.tdebug", {},
                        {"  while (0)", "    Project.SetTargetIF (\"JTAG\");", "  File.Open (\"$(ProjectDir)/demo.elf\");"},
                        {"Project.SetDevice"}},
        OPTIONS_PROJECT{"NameLookalike", "projmerge-name-lookalike.tdebug", {},
                        {"  Project_SetDevice (1);", "void Project_SetDevice (int x) {"},
                        {"Project.SetDevice"}},
        OPTIONS_PROJECT{"TitleInBlockComment", "projmerge-title-in-block-comment.tdebug", {},
                        {"  /* The settings of the first board, kept for reference:", "  Project.SetDevice (\"STM32F407VG\");",
                         "  */"},
                        {"Project.SetDevice (\"LM3S6965\");", "Project.SetTargetIF (\"SWD\");", "Project.SetTargetIF (\"JTAG\");"}},
        OPTIONS_PROJECT{"CommandOnClosingBrace", "projmerge-command-on-closing-brace.tdebug", {},
                        {"  Project.SetTargetIF (\"JTAG\"); }"},
                        {"Project.SetDevice"}},
        OPTIONS_PROJECT{"BraceInOption", "projmerge-brace-in-option.tdebug", {"-programfile", "$(ProjectDir)/out}/demo.elf"},
                        {}, {},
                        "the changed project script would not parse: expected an identifier at line 16, column 33: "
                        "File.Open (\"$(ProjectDir)/out}/demo.elf\");"},
        OPTIONS_PROJECT{"IfOnOpeningBraceLine", "projmerge-if-on-opening-brace-line.tdebug", {}, {}, {},
                        "the new lines have no place of their own in function 'OnProjectLoad': they would belong to "
                        "the unfinished statement that ends at line 2: void OnProjectLoad (void) { if (UseJtag)"},
        OPTIONS_PROJECT{"TitleAfterBracelessIf", "projmerge-title-after-braceless-if.tdebug", {},
                        {"  if (UseJtag)", "    Project.SetTargetIF (\"JTAG\");", "  File.Open (\"$(ProjectDir)/demo.elf\");"},
                        {"Project.SetDevice", "// Dialog-generated settings"}, nullptr,
                        {"Project.SetTargetIF(JTAG)"}},
        OPTIONS_PROJECT{"CommentOnOpeningBraceLine", "projmerge-comment-on-opening-brace-line.tdebug", {},
                        {"void OnProjectLoad (void) { /* settings of the old board:", "  Project.SetDevice (\"OLD\");", "  */"},
                        {"Project.SetDevice (\"LM3S6965\");", "Project.SetDevice (\"OLD\");"}}),
    [](const ::testing::TestParamInfo<OPTIONS_PROJECT>& Info) { return std::string(Info.param.sName); });

// Only the project that a start's options named takes the options into its file when it
// is saved: a project opened afterwards and saved under its own path keeps its settings.
TEST_F(ProjectFlowTest, AProjectOpenedAfterAStartWithOptionsIsSavedAsItself) {
  const QString sNamed = WriteProject(QStringLiteral("named.tdebug"), {QStringLiteral("Project.SetDevice (\"LM3S6965\");")});
  const QStringList aOwnLines = {QStringLiteral("Project.SetDevice (\"STM32F407VG\");"),
                                 QStringLiteral("Project.SetHostIF (\"USB\", \"\");"),
                                 QStringLiteral("Project.SetTargetIF (\"JTAG\");"),
                                 QStringLiteral("Project.SetTIFSpeed (\"2 MHz\");")};
  const QString sOther = WriteProject(QStringLiteral("other.tdebug"), aOwnLines);
  RestartWith({"-device", "LM3S6965", "-if", "SWD", "-usb", "-speed", "4000", "-project", sNamed});
  ASSERT_TRUE(PumpUntil([&] { return PROJECT_GetFilePath() == sNamed && CProject::GetInstance()->IsValid(); }, 10000));
  ASSERT_TRUE(OpenProject(sOther));
  ASSERT_EQ(PROJECT_GetFilePath(), sOther);
  ACTION_Perform(ACTION_FindIdByCommandName(QStringLiteral("File.SaveProjectAs")), sOther);
  const QByteArray Saved = ReadAll(sOther);
  for (const QString& sLine : aOwnLines) {
    EXPECT_TRUE(Saved.contains(sLine.toUtf8())) << sLine.toStdString() << "\n" << Saved.toStdString();
  }
  EXPECT_FALSE(Saved.contains("LM3S6965")) << Saved.toStdString();
  EXPECT_FALSE(CProject::GetInstance()->IsModified());
}

// A project file without an extension in a folder whose name holds a dot, as a start's
// options may name it: its user file is named by the path up to that dot, read when the
// project opens and written when it closes.
TEST_F(ProjectFlowTest, AProjectFileWithoutExtensionInADottedFolderKeepsItsUserFile) {
  ASSERT_TRUE(QDir().mkpath(m_Dir.filePath(QStringLiteral("my.dir"))));
  const QString sPath = WriteProject(QStringLiteral("my.dir/board"), {QStringLiteral("Project.SetDevice (\"LM3S6965\");")});
  const QString sUserFile = m_Dir.filePath(QStringLiteral("my.tdebug.user"));
  {
    QFile File(sUserFile);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("SnapshotMemoryRegion=\"Saved\", Address=0x20000000, Size=0x100\r\n");
  }
  RestartWith({"-device", "LM3S6965", "-usb", "-if", "SWD", "-project", sPath});
  ASSERT_TRUE(PumpUntil([&] { return PROJECT_GetFilePath() == sPath && CProject::GetInstance()->IsValid(); }, 10000));
  CSnapshotDialog* pSnapshot = CSnapshotDialog::GetInstance(m_pMain);
  EXPECT_TRUE(PumpUntil([&] { return pSnapshot->GetRegionDialog()->GetRegionNames().contains(QStringLiteral("Saved")); }));

  ASSERT_TRUE(QFile::remove(sUserFile));
  ACTION_Perform(ACTION_FindIdByCommandName(QStringLiteral("File.NewProject")));
  EXPECT_TRUE(PROJECT_GetFilePath().isEmpty());
  EXPECT_TRUE(ReadAll(sUserFile).contains("SnapshotMemoryRegion=\"Saved\"")) << ReadAll(sUserFile).toStdString();
  EXPECT_TRUE(m_aStrayModals.isEmpty()) << m_aStrayModals.join('|').toStdString();
}

// A program file that the project's lines open and that is not there is a project
// warning, shown with the others after the project loaded; a missing source file is none.
// Typed in the console, the same command adds the warning and fails with "File not found".
TEST_F(ProjectFlowTest, AMissingProgramFileIsAProjectWarning) {
  const QString sPath = WriteProject(QStringLiteral("gone.tdebug"),
                                     {QStringLiteral("Project.SetDevice (\"LM3S6965\");"),
                                      QStringLiteral("Project.SetTargetIF (\"SWD\");"),
                                      QStringLiteral("File.Open (\"$(ProjectDir)/gone.elf\");"),
                                      QStringLiteral("File.Open (\"$(ProjectDir)/gone.c\");")});
  SYSVAR_SetValue(&SysVarTable[PREF_SHOW_PROJECT_WARNINGS_DIALOG], 1, false);
  SHOWN_MODAL Shown;
  AnswerModal(QStringLiteral("Project File Warnings"), QDialogButtonBox::Ignore, &Shown);
  ASSERT_TRUE(OpenProject(sPath));
  ASSERT_TRUE(PumpUntil([&] { return !Shown.sTitle.isEmpty(); }, 5000));
  const QString sGone = QStringLiteral("Program file not found: ") + m_Dir.filePath(QStringLiteral("gone.elf"));
  EXPECT_EQ(Shown.aLines.filter(QStringLiteral("Program file not found")), QStringList{sGone})
      << Shown.aLines.join('|').toStdString();
  EXPECT_TRUE(Shown.aLines.filter(QStringLiteral("gone.c")).isEmpty()) << Shown.aLines.join('|').toStdString();
  EXPECT_EQ(PROJECT_GetFilePath(), sPath);

  const QString sOther = m_Dir.filePath(QStringLiteral("other.elf"));
  m_pMain->GetConsoleWindow()->Clear();
  m_pMain->GetConsoleWindow()->ExecuteCommand(QStringLiteral("File.Open (\"%1\");").arg(sOther));
  EXPECT_FALSE(ConsoleLines().filter(QStringLiteral("File not found")).isEmpty()) << ConsoleLines().join('|').toStdString();
  EXPECT_TRUE(ConsoleLines().filter(QStringLiteral("File not found.:")).isEmpty()) << ConsoleLines().join('|').toStdString();
  EXPECT_TRUE(PROJECT_CollectWarnings().contains(QStringLiteral("Program file not found: ") + sOther))
      << PROJECT_CollectWarnings().join('|').toStdString();
  // The warnings belong to the project: the next one starts without them.
  ACTION_Perform(ACTION_FindIdByCommandName(QStringLiteral("File.NewProject")));
  EXPECT_TRUE(PROJECT_CollectWarnings().filter(QStringLiteral("Program file not found")).isEmpty());
}

// File > Open asks for any file: a project, a program or a source file.
TEST_F(ProjectFlowTest, FileOpenAsksForAnyFile) {
  QStringList aFilters;
  GuiTest::OnModal<QFileDialog>(
      [&](QFileDialog* pDialog) {
        aFilters = pDialog->nameFilters();
        pDialog->reject();
      },
      m_pMain);
  m_pMain->Form().actionFileOpen->trigger();
  EXPECT_EQ(aFilters, QStringList{QStringLiteral("All Files (*)")});
}

// A project whose script does not parse fails File.Open with the script's error, and the
// console comes up with its input line focused, wherever the focus was before.
TEST_F(ProjectFlowTest, AScriptErrorFocusesTheConsolesInputLine) {
  const QString sPath = m_Dir.filePath(QStringLiteral("broken.tdebug"));
  {
    QFile File(sPath);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("void OnProjectLoad (void) {\n}\nvoid Broken (void {\n}\n");
  }
  QApplication::setActiveWindow(m_pMain);
  QDockWidget* pConsoleDock = m_pMain->Form().dockWidgetConsole;
  pConsoleDock->close();
  CWindow* pBreakpoints = m_pMain->FindWindowByName(QStringLiteral("Breakpoints"), false);
  m_pMain->ShowDebugWindow(pBreakpoints, true);
  ASSERT_TRUE(PumpUntil([&] { return CWindow::FindEnclosingWindow(QApplication::focusWidget()) == pBreakpoints; }));

  ASSERT_TRUE(OpenProject(sPath));
  const int Id = ACTION_FindIdByCommandName(QStringLiteral("File.Open"));
  EXPECT_TRUE(ACTION_GetErrorText(Id).contains(QStringLiteral("Script interpretation failure: expected an identifier")))
      << ACTION_GetErrorText(Id).toStdString();
  EXPECT_TRUE(pConsoleDock->isVisible());
  QWidget* pInput = m_pMain->GetConsoleWindow()->focusProxy();
  ASSERT_NE(pInput, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == pInput; }))
      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
}

// Closing the main window with an edited source asks about it: Cancel keeps the window
// open and the edits in the editor, Yes writes them and the window closes.
TEST_F(ProjectFlowTest, ClosingTheWindowAsksAboutEditedSources) {
  QByteArray Original;
  const QString sSource = EditDemoSource(&Original);
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  SHOWN_MODAL Asked;
  AnswerModal(QStringLiteral("Save Document Changes?"), QDialogButtonBox::Cancel, &Asked);
  m_pMain->close();
  StopAnswering();
  EXPECT_TRUE(Asked.sText.contains(QStringLiteral("main.c"))) << Asked.sText.toStdString();
  EXPECT_TRUE(m_pMain->isVisible());
  EXPECT_TRUE(pSource->GetFile(sSource).HasUnsavedChanges);
  EXPECT_EQ(ReadAll(sSource), Original);

  Asked = {};
  AnswerModal(QStringLiteral("Save Document Changes?"), QDialogButtonBox::Yes, &Asked);
  m_pMain->close();
  StopAnswering();
  EXPECT_FALSE(Asked.sTitle.isEmpty());
  EXPECT_FALSE(m_pMain->isVisible());
  EXPECT_EQ(ReadAll(sSource), "x" + Original);
}

// File.Open of another project asks about the edited sources: Cancel keeps the project
// and the edits, No opens the other project and leaves the file as it was.
TEST_F(ProjectFlowTest, OpeningAnotherProjectAsksAboutEditedSources) {
  const QString sKept = WriteProject(QStringLiteral("kept.tdebug"), {});
  const QString sOther = WriteProject(QStringLiteral("other.tdebug"), {});
  ASSERT_TRUE(OpenProject(sKept));
  QByteArray Original;
  const QString sSource = EditDemoSource(&Original);
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  SHOWN_MODAL Asked;
  AnswerModal(QStringLiteral("Save Document Changes?"), QDialogButtonBox::Cancel, &Asked);
  ACTION_Perform(ACTION_FindIdByCommandName(QStringLiteral("File.Open")), sOther);
  QTest::qWait(100);
  StopAnswering();
  EXPECT_TRUE(Asked.sText.contains(QStringLiteral("main.c"))) << Asked.sText.toStdString();
  EXPECT_EQ(PROJECT_GetFilePath(), sKept);
  EXPECT_TRUE(pSource->GetFile(sSource).HasUnsavedChanges);

  Asked = {};
  AnswerModal(QStringLiteral("Save Document Changes?"), QDialogButtonBox::No, &Asked);
  ASSERT_TRUE(OpenProject(sOther));
  StopAnswering();
  EXPECT_FALSE(Asked.sTitle.isEmpty());
  EXPECT_EQ(PROJECT_GetFilePath(), sOther);
  EXPECT_FALSE(pSource->IsOpen(sSource));
  EXPECT_EQ(ReadAll(sSource), Original);
}

// Ctrl+N after the wizard made a project offers to save that unsaved project: Cancel
// keeps it (and the console echoes nothing), No starts the empty project.
TEST_F(ProjectFlowTest, NewProjectAfterTheWizardAsksToSaveItsProject) {
  FinishWizard(QStringLiteral("LM3S6965"), DemoProgram(), [] {});
  ASSERT_TRUE(PumpUntil([&] { return CProject::GetInstance()->GetProgramFile() == DemoProgram(); }, 5000));
  ASSERT_TRUE(CProject::GetInstance()->IsModified());
  QApplication::setActiveWindow(m_pMain);
  ConsoleLines();
  m_pMain->GetConsoleWindow()->Clear();

  SHOWN_MODAL Asked;
  AnswerModal(QStringLiteral("Save Project Changes?"), QDialogButtonBox::Cancel, &Asked);
  QTest::keyClick(m_pMain, Qt::Key_N, Qt::ControlModifier);
  StopAnswering();
  EXPECT_TRUE(Asked.sText.contains(QStringLiteral("The current project was modified"))) << Asked.sText.toStdString();
  EXPECT_EQ(CProject::GetInstance()->GetProgramFile(), DemoProgram());
  EXPECT_TRUE(CProject::GetInstance()->IsModified());
  EXPECT_TRUE(ConsoleLines().filter(QStringLiteral("File.NewProject")).isEmpty())
      << ConsoleLines().join('\n').toStdString();

  Asked = {};
  AnswerModal(QStringLiteral("Save Project Changes?"), QDialogButtonBox::No, &Asked);
  QApplication::setActiveWindow(m_pMain);
  QTest::keyClick(m_pMain, Qt::Key_N, Qt::ControlModifier);
  StopAnswering();
  EXPECT_FALSE(Asked.sTitle.isEmpty());
  EXPECT_TRUE(CProject::GetInstance()->GetProgramFile().isEmpty());
  EXPECT_FALSE(ConsoleLines().filter(QStringLiteral("File.NewProject")).isEmpty());
}

}  // namespace

namespace {

// The File commands that take no argument or one refuse any other count with "Wrong
// parameter count" and do nothing more: the project stays, no dialog or wizard opens and
// no export is written.
TEST_F(ProjectFlowTest, FileCommandsRefuseOtherArgumentCounts) {
  const QString sKept = WriteProject(QStringLiteral("kept.tdebug"), {QStringLiteral("Project.SetDevice (\"LM3S6965\");")});
  ASSERT_TRUE(OpenProject(sKept));
  // A document with an edit, so that File.Save is enabled.
  QByteArray Original;
  const QString sSource = EditDemoSource(&Original);
  const QString sOne = m_Dir.filePath(QStringLiteral("one.csv"));
  const QString sTwo = m_Dir.filePath(QStringLiteral("two.csv"));
  const QString sPaths = QStringLiteral("(\"%1\", \"%2\");").arg(sOne, sTwo);
  const QString aLines[] = {
      QStringLiteral("File.NewProject (1);"),
      QStringLiteral("File.NewProjectWizard (1);"),
      QStringLiteral("File.Save ") + sPaths,
      QStringLiteral("File.Locate ") + sPaths,
      QStringLiteral("File.ExportDataGraphs ") + sPaths,
      QStringLiteral("File.ExportPowerGraphs ") + sPaths,
  };
  QStringList aShown;
  QTimer Watch;
  QObject::connect(&Watch, &QTimer::timeout, [&] {
    if (QWidget* pModal = QApplication::activeModalWidget()) {
      aShown << pModal->windowTitle();
      pModal->close();
    }
  });
  Watch.start(20);
  for (const QString& sLine : aLines) {
    m_pMain->GetConsoleWindow()->Clear();
    m_pMain->GetConsoleWindow()->ExecuteCommand(sLine);
    const QStringList aConsole = ConsoleLines();
    EXPECT_EQ(aConsole.filter(QStringLiteral("Wrong parameter count")).size(), 1)
        << sLine.toStdString() << "\n" << aConsole.join('\n').toStdString();
    EXPECT_EQ(PROJECT_GetFilePath(), sKept) << sLine.toStdString();
    EXPECT_TRUE(aShown.isEmpty()) << sLine.toStdString() << ": " << aShown.join('|').toStdString();
    EXPECT_FALSE(QFile::exists(sOne) || QFile::exists(sTwo)) << sLine.toStdString();
    aShown.clear();
  }
  EXPECT_EQ(ReadAll(sSource), Original);
}

// Ctrl+N starts an empty, untitled project that keeps the device settings and the
// break-at symbol of the project before it.
TEST_F(ProjectFlowTest, NewProjectKeepsTheDeviceSettings) {
  const QString sPath = WriteProject(QStringLiteral("board.tdebug"),
                                     {QStringLiteral("Project.SetDevice (\"STM32F407VG\");"),
                                      QStringLiteral("Project.SetHostIF (\"IP\", \"probe.local\");"),
                                      QStringLiteral("Project.SetTargetIF (\"JTAG\");"),
                                      QStringLiteral("Project.SetTIFSpeed (\"2 MHz\");"),
                                      QStringLiteral("Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, \"Reset_Handler\");")});
  // The next tests start from the default connection (no project resets it for them).
  struct DEFAULT_CONFIG_AFTER {
    ~DEFAULT_CONFIG_AFTER() { CDevice::GetInstance()->ResetConfigToDefault(); }
  } DefaultAfter;
  ASSERT_TRUE(OpenProject(sPath));
  CDevice* pDevice = CDevice::GetInstance();
  ASSERT_TRUE(PumpUntil([&] { return QLatin1String(pDevice->GetConfig().acHostName) == QLatin1String("probe.local"); }));
  const DEV_CONFIG Before = pDevice->GetConfig();
  ASSERT_STREQ(Before.acDeviceName, "STM32F407VG");
  const QString sCore = QString::fromLatin1(pDevice->GetCoreName());
  ASSERT_FALSE(sCore.isEmpty());

  QApplication::setActiveWindow(m_pMain);
  m_pMain->GetConsoleWindow()->Clear();
  QTest::keyClick(m_pMain, Qt::Key_N, Qt::ControlModifier);
  EXPECT_FALSE(ConsoleLines().filter(QStringLiteral("File.NewProject")).isEmpty()) << ConsoleLines().join('\n').toStdString();
  EXPECT_TRUE(PROJECT_GetFilePath().isEmpty());
  EXPECT_TRUE(CProject::GetInstance()->GetProgramFile().isEmpty());
  const DEV_CONFIG& After = pDevice->GetConfig();
  EXPECT_STREQ(After.acDeviceName, "STM32F407VG");
  EXPECT_EQ(After.DeviceIndex, Before.DeviceIndex);
  EXPECT_EQ(After.HostIF, Before.HostIF);
  EXPECT_STREQ(After.acHostName, "probe.local");
  EXPECT_EQ(After.TargetIF, Before.TargetIF);
  EXPECT_EQ(After.Speed, 2000000u);
  EXPECT_EQ(QString::fromLatin1(pDevice->GetCoreName()), sCore);
  EXPECT_EQ(SYSVAR_GetText(&SysVarTable[VAR_BREAK_AT_THIS_SYMBOL]), QStringLiteral("Reset_Handler"));
}

}  // namespace
