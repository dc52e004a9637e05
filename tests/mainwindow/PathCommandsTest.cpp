// The file-path, register description and plug-in commands typed into the console of
// the main window, and the main window's reactions to the plug-ins they load.

#include "CommandFixture.h"

#include <QFile>
#include <QListWidget>

#include "base/InstInfoStore.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolRelocation.h"
#include "script/plugins/RtosPluginHost.h"
#include "script/windows/RTOSWindow.h"
#include "target/CoreProgram.h"

namespace {

using namespace CommandTest;

class PathCommandsTest : public CommandFixture {
protected:
  void TearDown() override {
    ELF_ClearRelocations();
    CProject::GetInstance()->Close();
    COREHOST_SetProjectPluginPath(QString());
    CommandFixture::TearDown();
  }
  QString Do(const QString& sLine) { return Run(sLine).join('|'); }
  QString WriteFile(const QString& sName, const QByteArray& Text) {
    const QString sPath = m_Dir.filePath(sName);
    QFile File(sPath);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Text);
    return sPath;
  }
  bool IsTaskActionShown() { return Action("actionWindowShowOS")->isVisible(); }
};

TEST_F(PathCommandsTest, RegisterDescriptionFilesMustBeFoundAndNamedAsSuch) {
  const QString sMissing = m_Dir.filePath("none.svd");
  EXPECT_TRUE(Do("Project.AddSvdFile " + sMissing).contains("File not found")) << sMissing.toStdString();
  EXPECT_TRUE(Do("Project.AddSvdFile " + WriteFile("regs.txt", "<device/>")).contains("Invalid parameter"));
  EXPECT_TRUE(CProject::GetInstance()->GetSvdFiles().isEmpty());
  const QString sSvd = WriteFile("regs.svd", "<device/>");
  EXPECT_TRUE(IsQuiet(Do("Project.AddSvdFile " + sSvd)));
  EXPECT_EQ(CProject::GetInstance()->GetSvdFiles(), QStringList{sSvd});
  EXPECT_TRUE(Do("Project.AddSvdFile").contains("Wrong parameter count"));
}

TEST_F(PathCommandsTest, RelocationsTakeSignedOffsetsInAnyBase) {
  EXPECT_TRUE(IsQuiet(Do("Project.RelocateSymbols 0x1000-0x2000 -0x100")));
  ASSERT_EQ(ELF_GetNumRelocations(), 1u);
  EXPECT_EQ(ELF_GetRelocation(0)->Offset, -256);
  EXPECT_TRUE(IsQuiet(Do("Project.RelocateSymbols .data 010")));
  ASSERT_EQ(ELF_GetNumRelocations(), 2u);
  EXPECT_EQ(ELF_GetRelocation(1)->Offset, 8);
  EXPECT_TRUE(Do("Project.RelocateSymbols .data far").contains("Invalid parameter. \"far\""));
  EXPECT_EQ(ELF_GetNumRelocations(), 2u);
}

// Another core library loads, is announced with its path, and the program's code is
// analysed again with nothing kept of the old plug-in's answers.
TEST_F(PathCommandsTest, CoreLibraryIsReplacedOnlyWhenItDiffers) {
  Do("Project.SetDevice LM3S6965");
  WaitForDevice();
  ASSERT_TRUE(PumpUntil([] { return COREHOST_IsLoaded(); }));
  const QString sInUse = QString::fromUtf8(COREHOST_GetPluginPath());
  m_pMain->OpenProgramFile(TestSupport::ProgramPath("basic", "cm3", "O0", 5));
  const U64 Main = ELFWRAP_GetMainFuncAddr();
  INST_INFO Real = {};
  ASSERT_EQ(CORE_GetInstInfoEx(Main, &Real) >= 0, true);
  ASSERT_GT(Real.Length, 0u);

  // The library in use: nothing happens.
  const QString sSame = Do("Project.SetCoralin " + sInUse);
  EXPECT_FALSE(sSame.contains("Target core support plugin loaded")) << sSame.toStdString();

  INST_INFO Stale = Real;
  Stale.Flags = 0xDEAD;
  STORE_GetInstInfoStore().pfPut(Main, &Stale);
  const QString sCopy = m_Dir.filePath("OtherCore.so");
  ASSERT_TRUE(QFile::copy(sInUse, sCopy));
  const QString sLines = Do("Project.SetCoralin " + sCopy);
  EXPECT_TRUE(sLines.contains("Target core support plugin loaded: " + sCopy)) << sLines.toStdString();
  EXPECT_EQ(QString::fromUtf8(COREHOST_GetPluginPath()), sCopy);
  INST_INFO Again = {};
  ASSERT_GE(CORE_GetInstInfoEx(Main, &Again), 0);
  EXPECT_EQ(Again.Flags, Real.Flags);
  EXPECT_EQ(Again.Length, Real.Length);

  EXPECT_TRUE(Do("Project.SetCoralin " + m_Dir.filePath("Nothing.so")).contains("File not found"));
  EXPECT_EQ(QString::fromUtf8(COREHOST_GetPluginPath()), sCopy);
}

TEST_F(PathCommandsTest, RtosLibraryLoadsAndShowsTheTaskWindow) {
  EXPECT_FALSE(IsTaskActionShown());
  const QString sLib = QStringLiteral(TAVRO_RTOS_TEST_PLUGIN);
  const QString sLines = Do("Project.SetOSPlugin " + sLib);
  EXPECT_TRUE(sLines.contains("RTOS awareness plugin loaded: " + sLib)) << sLines.toStdString();
  EXPECT_TRUE(IsTaskActionShown());
  // The window takes the library's name, and its update fills the list through the host.
  EXPECT_EQ(Action("actionWindowShowOS")->text(), QStringLiteral("&Test RTOS"));
  ASSERT_NE(RTOS_Window, nullptr);
  RTOS_Window->RefreshFromPlugin(true);
  ASSERT_EQ(RTOS_Window->GetRowCount(), 2);
  EXPECT_EQ(RTOS_Window->GetCellText(0, 1), QStringLiteral("main"));
  // Loaded while no target is connected: OnInit, then OnDebugEnd and OnDebugStart.
  EXPECT_EQ(RTOS_Window->GetCellText(1, 1), QStringLiteral("init 1 start 1 end 1"));
  EXPECT_EQ(RTOS_Window->GetRunningRow(), 0);
  EXPECT_EQ(RTOS_Window->FindTaskByName(QStringLiteral("main")), 0);
  EXPECT_EQ(RTOS_Window->FindTaskByName(QStringLiteral("nobody")), -1);
  // A missing file leaves the loaded library alone.
  EXPECT_TRUE(Do("Project.SetOSPlugin " + m_Dir.filePath("gone.so")).contains("File not found"));
  EXPECT_TRUE(IsTaskActionShown());
  // A library that is none.
  const QString sBad = WriteFile("bad.so", "not a library");
  EXPECT_TRUE(Do("Project.SetOSPlugin " + sBad).contains("Plugin libary was not found or could not be loaded"));
  EXPECT_FALSE(IsTaskActionShown());
  EXPECT_EQ(Action("actionWindowShowOS")->text(), QStringLiteral("&RTOS"));
}

// Each way a library can fail its load names the reason.
TEST_F(PathCommandsTest, RtosLibraryLoadFailuresSayWhy) {
  const QString sDir = QStringLiteral(TAVRO_RTOS_TEST_PLUGIN_DIR);
  const struct {
    const char* sFile;
    const char* sText;
  } aCases[] = {{"RtosTestPluginNoVersion.so", "Plugin does not provide all required functions"},
                {"RtosTestPluginBadName.so", "Plugin does not provide a valid name"},
                {"RtosTestPluginBadApi.so", "Plugin does not provide required API structure"}};
  for (const auto& c : aCases) {
    const QString sLines = Do("Project.SetOSPlugin " + sDir + "/" + c.sFile);
    EXPECT_TRUE(sLines.contains(QLatin1String(c.sText))) << c.sFile << ": " << sLines.toStdString();
    EXPECT_FALSE(OSPLUGIN_IsLoaded()) << c.sFile;
    EXPECT_EQ(OSPLUGIN_GetLastError(), QLatin1String(c.sText));
  }
}

// A bare name is a script first; a script replaces the library and the other way round.
TEST_F(PathCommandsTest, RtosScriptIsTriedBeforeALibrary) {
  WriteFile("rtos.js", "var inits = 0;\nfunction init(args) { inits = inits + 1; }\n");
  const QString sLines = Do("Project.SetOSPlugin " + m_Dir.filePath("rtos"));
  EXPECT_TRUE(IsQuiet(sLines)) << sLines.toStdString();
  EXPECT_TRUE(IsTaskActionShown());
  EXPECT_TRUE(Do("Project.SetOSScript " + m_Dir.filePath("missing.js")).contains("File not found"));
  EXPECT_TRUE(IsTaskActionShown());
  Do("Project.SetOSPlugin " + QStringLiteral(TAVRO_RTOS_TEST_PLUGIN));
  EXPECT_TRUE(IsTaskActionShown());
}

// Closing the project unloads its plug-ins and forgets its core library; the RTOS plug-in
// host keeps nothing of the library (path, name).
TEST_F(PathCommandsTest, ClosingTheProjectUnloadsItsPlugins) {
  const QString sProject = WriteFile("Plugins.tdebug", "void OnProjectLoad (void) {}\n");
  QSignalSpy Opened(CProject::GetInstance(), &CProject::Opened);
  ACTION_Perform(ACTION_FindIdByCommandName(QStringLiteral("File.Open")), sProject);
  ASSERT_TRUE(Opened.count() > 0 || Opened.wait(10000));
  Do("Project.SetOSPlugin " + QStringLiteral(TAVRO_RTOS_TEST_PLUGIN));
  COREHOST_SetProjectPluginPath(QStringLiteral("/somewhere/Core.so"));
  EXPECT_TRUE(IsTaskActionShown());
  EXPECT_EQ(OSPLUGIN_GetFilePath(), QStringLiteral(TAVRO_RTOS_TEST_PLUGIN));
  CProject::GetInstance()->Close();
  EXPECT_FALSE(IsTaskActionShown());
  EXPECT_TRUE(COREHOST_GetProjectPluginPath().isEmpty());
  EXPECT_TRUE(OSPLUGIN_GetFilePath().isEmpty()) << OSPLUGIN_GetFilePath().toStdString();
  EXPECT_TRUE(OSPLUGIN_GetName().isEmpty()) << OSPLUGIN_GetName().toStdString();
}

}  // namespace

namespace {

using namespace CommandTest;

// The list of a project's warnings: Cancel replaces the project by a new one, Ignore
// keeps it. With TAVRO_SCREENSHOT_DIR set the dialog is also saved as a picture.
class ProjectWarningsTest : public CommandFixture {
protected:
  void TearDown() override {
    SYSVAR_SetValue(&SysVarTable[PREF_SHOW_PROJECT_WARNINGS_DIALOG], 0, true);
    CProject::GetInstance()->Close();
    CommandFixture::TearDown();
  }
  // A project that names no target device and sets its interface twice.
  QString WriteProject() {
    const QString sPath = m_Dir.filePath(QStringLiteral("Warned.tdebug"));
    QFile File(sPath);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write("void OnProjectLoad (void) {\n  Project.SetTargetIF (\"SWD\");\n  Project.SetTargetIF (\"SWD\");\n}\n");
    return sPath;
  }
  void AnswerWarnings(QDialogButtonBox::StandardButton Button) {
    QTimer::singleShot(50, [this, Button]() {
      QWidget* pBox = QApplication::activeModalWidget();
      if (pBox == nullptr || pBox->windowTitle() != QLatin1String("Project File Warnings")) {
        AnswerWarnings(Button);
        return;
      }
      m_sDialogTitle = pBox->windowTitle();
      for (QLabel* pLabel : pBox->findChildren<QLabel*>()) {
        m_sDialogText += pLabel->text() + QLatin1Char('|');
      }
      for (QListWidget* pList : pBox->findChildren<QListWidget*>()) {
        m_nWarnings = pList->count();
      }
      const QString sDir = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
      if (!sDir.isEmpty()) {
        pBox->grab().save(sDir + QStringLiteral("/s9a-project-warnings.png"));
      }
      pBox->findChild<QDialogButtonBox*>()->button(Button)->click();
    });
  }
  bool Open(const QString& sPath) {
    QSignalSpy Opened(CProject::GetInstance(), &CProject::Opened);
    ACTION_Perform(ACTION_FindIdByCommandName(QStringLiteral("File.Open")), sPath);
    return Opened.count() > 0 || Opened.wait(10000);
  }
  QString m_sDialogTitle;
  QString m_sDialogText;
  int m_nWarnings = 0;
};

TEST_F(ProjectWarningsTest, CancelReplacesTheProjectAndIgnoreKeepsIt) {
  SYSVAR_SetValue(&SysVarTable[PREF_SHOW_PROJECT_WARNINGS_DIALOG], 1, false);
  const QString sPath = WriteProject();
  AnswerWarnings(QDialogButtonBox::Cancel);
  ASSERT_TRUE(Open(sPath));
  PumpUntil([this] { return !m_sDialogTitle.isEmpty(); }, 5000);
  EXPECT_EQ(m_sDialogTitle, "Project File Warnings");
  EXPECT_TRUE(m_sDialogText.contains("The project file contains errors:")) << m_sDialogText.toStdString();
  EXPECT_GE(m_nWarnings, 2);  // no device, and a command given twice
  EXPECT_TRUE(PumpUntil([] { return PROJECT_GetFilePath().isEmpty(); }, 5000));

  m_sDialogTitle.clear();
  CProject::GetInstance()->Close();  // the new project is not saved
  AnswerWarnings(QDialogButtonBox::Ignore);
  ASSERT_TRUE(Open(sPath));
  PumpUntil([this] { return !m_sDialogTitle.isEmpty(); }, 5000);
  EXPECT_EQ(m_sDialogTitle, "Project File Warnings");
  QTest::qWait(100);
  EXPECT_EQ(PROJECT_GetFilePath(), sPath);
  // Without the dialog the warnings are only recorded.
  SYSVAR_SetValue(&SysVarTable[PREF_SHOW_PROJECT_WARNINGS_DIALOG], 0, false);
  EXPECT_EQ(m_pMain->ShowProjectWarnings(true), 1);
}

}  // namespace
