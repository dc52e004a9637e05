// The Project and Tools commands of semihosting and the Terminal window, typed into the
// console of the main window or run by a project file, reach the semihosting service
// and the terminal the main window made.

#include "../gui/GuiTestUtil.h"
#include "CommandFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include "base/SysVars.h"
#include "commands/ScriptConstants.h"
#include "project/Project.h"
#include "terminal/SemiHost.h"
#include "terminal/SemihostSettings.h"
#include "terminal/SemihostSettingsDialog.h"
#include "terminal/TerminalWindow.h"

namespace {

using namespace CommandTest;
using MainWindowTesting::WhenMenuShows;

class TerminalCommandsTest : public CommandFixture {
protected:
  // The program's entry function lets the variables take named constants
  // ("TRACE_SOURCE_SWO", as the terminal's SWO action passes it); so does this test.
  void SetUp() override {
    CommandFixture::SetUp();
    SYSVAR_CONST_HOOKS Hooks{};
    Hooks.pfFormatSpeed = CONST_FormatSpeed;
    Hooks.pfParseSpeed = CONST_ParseSpeed;
    Hooks.pfFindConst = [](const char* sName, I64* pValue) {
      const SCRIPT_CONST* pConst = CONST_Find(sName);
      if (pConst != nullptr) *pValue = pConst->Value;
      return pConst != nullptr;
    };
    SYSVAR_SetConstHooks(Hooks);
  }
  void TearDown() override {
    SYSVAR_SetConstHooks(SYSVAR_CONST_HOOKS{});
    Run("Project.SetTerminalLogFile \"\"");
    Run("Project.SetSemihosting off");
    SemihostParseConfig(QString());
    for (int Var : {VAR_ZYM_ENABLED, VAR_TRACE_SOURCE, VAR_SWO_SPEED, VAR_SWO_CPU_SPEED}) {
      SYSVAR_ResetToDefault(Var);
    }
    CProject::GetInstance()->Close();
    CommandFixture::TearDown();
  }
  QString Do(const QString& sLine) { return Run(sLine).join('|'); }
  static CTerminalWindow* Terminal() { return CTerminalWindow::GetInstance(); }
  static QByteArray ReadAll(const QString& sPath) {
    QFile File(sPath);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<none>");
  }
  bool OpenProject(const QString& sBody) {
    const QString sPath = m_Dir.filePath("Terminal.tdebug");
    QFile File(sPath);
    if (!File.open(QIODevice::WriteOnly)) return false;
    File.write(("void OnProjectLoad (void) {\n" + sBody + "}\n").toUtf8());
    File.close();
    QSignalSpy Opened(CProject::GetInstance(), &CProject::Opened);
    ACTION_Perform(ACTION_FindIdByCommandName(QStringLiteral("File.Open")), sPath);
    return Opened.count() > 0 || Opened.wait(10000);
  }
};

// Typed lines start and stop the terminal's log file; the file holds what the view shows.
TEST_F(TerminalCommandsTest, TerminalLogFileCommandLogsWhatTheViewShows) {
  const QString sLog = m_Dir.filePath("terminal.log");
  Terminal()->Clear();
  const QString sStarted = Do("Project.SetTerminalLogFile " + sLog);
  EXPECT_TRUE(sStarted.contains("Logging terminal content to " + sLog)) << sStarted.toStdString();
  Terminal()->AddText(QStringLiteral("first\tline\x07\n"));
  Terminal()->AddText(QStringLiteral("second"));
  EXPECT_EQ(ReadAll(sLog), Terminal()->GetText().toUtf8());
  EXPECT_TRUE(Do("Project.SetTerminalLogFile \"\"").contains("Logging disabled"));
  Terminal()->AddText(QStringLiteral(" more\n"));
  EXPECT_FALSE(ReadAll(sLog).contains("more"));
}

// A project's lines configure semihosting and the log file; opening the project hands
// in the empty configuration first, so the project's own line is the one that stays.
TEST_F(TerminalCommandsTest, ProjectLinesConfigureSemihostingAndTheLogFile) {
  const QString sLog = m_Dir.filePath("project-terminal.log");
  Do("Project.ConfigSemihosting \"AllowRemove=1\"");
  ASSERT_EQ(SemihostGetSetting("AllowRemove"), 1);
  ASSERT_TRUE(OpenProject("  Project.ConfigSemihosting (\"AllowOpenRead=1,InputViaTerminal=1\");\n"
                          "  Project.SetTerminalLogFile (\"" + sLog + "\");\n"));
  EXPECT_EQ(SemihostGetSetting("AllowOpenRead"), 1);
  EXPECT_EQ(SemihostGetSetting("InputViaTerminal"), 1);
  EXPECT_EQ(SemihostGetSetting("AllowRemove"), -1);
  Terminal()->Clear();
  Terminal()->AddText(QStringLiteral("from the target\n"));
  EXPECT_EQ(ReadAll(sLog), Terminal()->GetText().toUtf8());
  // A project without the line runs with every key absent.
  ASSERT_TRUE(OpenProject(QString()));
  EXPECT_EQ(SemihostGetSetting("AllowOpenRead"), -1);
}

// Project.SetSemihosting sets and clears the halt breakpoint of the configuration.
TEST_F(TerminalCommandsTest, SetSemihostingSetsAndClearsTheHaltBreakpoint) {
  ASSERT_TRUE(Connect());
  EXPECT_TRUE(IsQuiet(Do("Project.ConfigSemihosting \"BPAddress=0x200\"")));
  EXPECT_EQ(CSemiHost::GetInstance()->GetHaltBreakpointAddr(), 0x200u);
  EXPECT_TRUE(IsQuiet(Do("Project.SetSemihosting off")));
  EXPECT_EQ(CSemiHost::GetInstance()->GetHaltBreakpointAddr(), ~0ull);
  EXPECT_TRUE(IsQuiet(Do("Project.SetSemihosting on")));
  EXPECT_EQ(CSemiHost::GetInstance()->GetHaltBreakpointAddr(), 0x200u);
  EXPECT_TRUE(Do("Project.SetSemihosting maybe").contains("Invalid parameter"));
  EXPECT_EQ(CSemiHost::GetInstance()->GetHaltBreakpointAddr(), 0x200u);
}

// Tools.SemihostingSettings opens the dialog; its OK performs Project.ConfigSemihosting
// with the settings shown, which the service takes.
TEST_F(TerminalCommandsTest, SettingsDialogOkConfiguresTheService) {
  Do("Project.ConfigSemihosting \"AllowOpenWrite=1\"");
  QString sTitle;
  GuiTest::OnModal<CSemihostSettingsDialog>([&sTitle](CSemihostSettingsDialog* pDialog) {
    sTitle = pDialog->windowTitle();
    // With TAVRO_SCREENSHOT_DIR set, a picture of the dialog for the closing note.
    const QString sDir = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
    if (!sDir.isEmpty()) {
      pDialog->groupBoxAdvanced->setChecked(true);
      QApplication::processEvents();
      pDialog->grab().save(sDir + QStringLiteral("/s15a-semihosting-settings.png"));
    }
    pDialog->comboBoxAllowFileWrite->setCurrentIndex(2);  // "No"
    pDialog->comboBoxAllowFileRead->setCurrentIndex(1);   // "Yes"
    pDialog->buttonBox->button(QDialogButtonBox::Ok)->click();
  });
  QTimer::singleShot(3000, [] {  // a dialog left open would hang the test
    if (QWidget* pModal = QApplication::activeModalWidget()) pModal->close();
  });
  const QString sLines = Do("Tools.SemihostingSettings");
  EXPECT_FALSE(sTitle.isEmpty());
  EXPECT_EQ(SemihostGetSetting("AllowOpenWrite"), 0);
  EXPECT_EQ(SemihostGetSetting("AllowOpenRead"), 1);
  EXPECT_EQ(ACTION_GetResult(ACTION_FindIdByCommandName(QStringLiteral("Project.ConfigSemihosting"))), 0);
  EXPECT_TRUE(IsQuiet(sLines)) << sLines.toStdString();
}

// The terminal's own capture actions go through Project.SetZYM and Project.SetTraceSource
// and come back to the window.
TEST_F(TerminalCommandsTest, CaptureActionsSwitchTheTerminalThroughTheCommands) {
  auto* pZym = Terminal()->findChild<QAction*>(QStringLiteral("actionTerminalEnableZYM"));
  auto* pSwo = Terminal()->findChild<QAction*>(QStringLiteral("actionTerminalEnableSWO"));
  ASSERT_TRUE(pZym != nullptr && pSwo != nullptr);
  Do("Project.SetZYM off");
  EXPECT_FALSE(Terminal()->IsCapturingZYM());
  EXPECT_FALSE(pZym->isChecked());
  pZym->trigger();
  EXPECT_TRUE(Terminal()->IsCapturingZYM());
  EXPECT_EQ(MAINWIN_GetVarValue(VAR_ZYM_ENABLED), 1);
  EXPECT_TRUE(pZym->isChecked());
  Do("Project.SetZYM 0");
  EXPECT_FALSE(Terminal()->IsCapturingZYM());
  EXPECT_FALSE(pZym->isChecked());

  Do("Project.SetTraceSource 0");
  EXPECT_FALSE(pSwo->isChecked());
  pSwo->trigger();
  EXPECT_TRUE(Terminal()->IsCapturingSWO());
  EXPECT_EQ(MAINWIN_GetVarValue(VAR_TRACE_SOURCE), 3);
  Do("Project.SetSWO off 1MHz 48MHz");
  EXPECT_FALSE(Terminal()->IsCapturingSWO());
  EXPECT_FALSE(pSwo->isChecked());
}

// SWO capture switched on while halted with an automatic CPU speed measures the core
// speed once and then starts SWO with it; it does not measure again and again.
TEST_F(TerminalCommandsTest, AnAutomaticCpuSpeedIsMeasuredOnceForSWO) {
  ASSERT_TRUE(Connect());
  m_pMain->ShowDebugWindow(Terminal(), false);
  ASSERT_TRUE(IsQuiet(Do("Project.ConfigSWO (\"2 MHz\", \"Automatic\")")));
  Do("Project.SetTraceSource SWO");
  ASSERT_TRUE(Terminal()->IsCapturingSWO());
  QTest::qWait(500);
  const QString sLines = ConsoleLines().join('|');
  EXPECT_EQ(sLines.count(QStringLiteral("Core speed measured at")), 1) << sLines.left(2000).toStdString();
  EXPECT_FALSE(sLines.contains(QStringLiteral("failed to activate SWO"))) << sLines.toStdString();
  EXPECT_NE(CDevice::GetInstance()->GetMeasuredCoreHz(), 0u);
}

}  // namespace

namespace {

// The terminal's actions take their tool tips and status tips from the command table, and
// the console's command list describes the semihosting commands; the view's context menu
// shows its check boxes as hollow boxes.
TEST_F(TerminalCommandsTest, TerminalActionsAndSemihostingCommandsCarryTheirTexts) {
  const struct {
    const char* sAction;
    const char* sToolTip;
    const char* sStatusTip;
  } aCases[] = {
      {"actionTerminalEnableSWO", "Switch SWO data capture", "Enables or disables serial wire IO"},
      {"actionTerminalEnableZYM", "Switch ZYM data capture", "Enables or disables ZYM"},
      {"actionTerminalClearOnReset", "Clear on reset", "Indicates if the terminal is to be cleared on program reset"},
      {"actionTerminalZeroTermInput", "Zero-terminate input", "Indicates if terminal input is to be zero-terminated"},
      {"actionTerminalEchoInput", "Echo input", "Indicates if terminal input is to be echoed to the terminal"},
  };
  for (const auto& c : aCases) {
    const QAction* p = Terminal()->findChild<QAction*>(QLatin1String(c.sAction));
    ASSERT_NE(p, nullptr) << c.sAction;
    EXPECT_EQ(p->toolTip(), QLatin1String(c.sToolTip)) << c.sAction;
    EXPECT_EQ(p->statusTip(), QLatin1String(c.sStatusTip)) << c.sAction;
  }

  m_pMain->GetConsoleWindow()->Clear();
  m_pMain->GetConsoleWindow()->ExecuteCommand(QStringLiteral("help"));
  const QStringList aLines = ConsoleLines();
  for (const auto& [sCommand, sDescription] : {std::pair{"Project.SetSemihosting", "Enables or disables semihosting IO"},
                                               std::pair{"Project.ConfigSemihosting", "Configures semihosting IO"}}) {
    const auto it = std::find_if(aLines.cbegin(), aLines.cend(),
                                 [sCommand = sCommand](const QString& s) { return s.startsWith(QLatin1String(sCommand) + ' '); });
    ASSERT_NE(it, aLines.cend()) << sCommand;
    EXPECT_TRUE(it->endsWith(QLatin1String(sDescription))) << it->toStdString();
  }

  // The context menu, read while it shows.
  QStringList aUnboxed;
  int NumBoxes = 0;
  const std::unique_ptr<QTimer> pPoll = WhenMenuShows([&](QMenu* pMenu) {
    QList<QAction*> aActions = pMenu->actions();
    for (QAction* p : pMenu->actions()) {
      if (p->menu() != nullptr) aActions += p->menu()->actions();
    }
    for (QAction* p : aActions) {
      if (!p->isCheckable()) continue;
      ++NumBoxes;
      if (p->icon().isNull()) aUnboxed << p->text();
    }
    pMenu->close();
  });
  auto* pView = Terminal()->findChild<QWidget*>(QStringLiteral("textEditor"));
  ASSERT_NE(pView, nullptr);
  emit pView->customContextMenuRequested(QPoint(5, 5));
  EXPECT_EQ(NumBoxes, 9);  // five switches and the four line ends
  EXPECT_TRUE(aUnboxed.isEmpty()) << aUnboxed.join('|').toStdString();
}

}  // namespace
