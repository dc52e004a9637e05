// The Edit commands, the main window's reactions to changed variables and preferences,
// and the Project commands of the text channels, session saving, SWO and trace, typed
// into the console of the main window.

#include "CommandFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QFontInfo>
#include <QTimer>

#include "base/SettingsStore.h"
#include "base/SysVars.h"
#include "commands/CommandText.h"
#include "gui/Theme.h"
#include "mainwindow/WindowActionIds.h"
#include "project/Project.h"
#include "views/trace/InstrTraceStore.h"

namespace {

using namespace CommandTest;

class SettingsCommandsTest : public CommandFixture {
protected:
  void TearDown() override {
    for (int Var : {VAR_TRACE_PORT_DELAY_0, VAR_TRACE_PORT_DELAY_1, VAR_TRACE_PORT_DELAY_2, VAR_TRACE_PORT_DELAY_3,
                    VAR_TRACE_SOURCE, VAR_TRACE_TIMESTAMPS_ENABLED, VAR_TRACE_CORE_CLOCK, PREF_TIMESTAMP_FORMAT,
                    PREF_SESSION_SAVE_FLAGS, VAR_ZYM_ENABLED, VAR_TRACE_FILE_PATH, VAR_TRACE_FILE_MAX_SIZE,
                    VAR_TRACE_FILE_KEEP_START, VAR_SWO_SPEED, VAR_SWO_CPU_SPEED, VAR_MEM_ZONE_RUNNING,
                    PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, VAR_TIF_SCAN_CHAIN_LEN, VAR_BREAK_AT_THIS_SYMBOL,
                    PREF_CALLSTACK_DEPTH_LIMIT}) {
      SYSVAR_ResetToDefault(Var);
    }
    CommandFixture::TearDown();
  }
  QString Do(const QString& sLine) { return Run(sLine).join('|'); }
  static I64 Value(int Var) { return MAINWIN_GetVarValue(Var); }
  static QString Text(int Var) { return SYSVAR_GetText(&SysVarTable[Var]); }
};

TEST_F(SettingsCommandsTest, PreferencesAndVariablesByNameIndexAndLegacyName) {
  QSignalSpy Edited(m_pMain, &CMainWindow::UserPreferenceEdited);
  EXPECT_TRUE(IsQuiet(Do("Edit.Preference pref_show_tooltips 0")));
  EXPECT_EQ(Value(PREF_SHOW_TOOLTIPS), 0);
  EXPECT_EQ(Edited.count(), 1);
  EXPECT_TRUE(Do("Edit.Preference PREF_NOTHING 1").contains("Unknown preference"));
  // A text variable is refused and nothing is announced.
  const QString sText = Do("Edit.Preference VAR_BREAK_AT_THIS_SYMBOL foo");
  EXPECT_TRUE(sText.contains("Invalid parameter")) << sText.toStdString();
  EXPECT_EQ(Edited.count(), 1);
  EXPECT_EQ(Text(VAR_BREAK_AT_THIS_SYMBOL), "main");
  EXPECT_TRUE(Do("Edit.Preference PREF_SHOW_TOOLTIPS 1").contains("Edit.Preference"));
  EXPECT_EQ(Edited.count(), 2);
  // The fourth argument "false" (or "no") hides the echo; an unreadable one keeps it.
  EXPECT_FALSE(Do("Edit.Preference PREF_SHOW_TOOLTIPS 0 0 no").contains("Edit.Preference"));
  EXPECT_TRUE(Do("Edit.Preference PREF_SHOW_TOOLTIPS 1 0 maybe").contains("Edit.Preference"));
  EXPECT_TRUE(Do("Edit.SysVar VAR_GHOST 1").contains("Unknown system variable"));
  EXPECT_EQ(Result("Edit.SysVar"), -1);
  EXPECT_TRUE(IsQuiet(Do("Edit.SysVar 0x18 5000")));  // by index: VAR_TRACE_CORE_CLOCK
  EXPECT_EQ(Value(VAR_TRACE_CORE_CLOCK), 5000);
  EXPECT_EQ(Result("Edit.SysVar"), 0);
  EXPECT_TRUE(Do("Edit.SysVar VAR_TRACE_CORE_CLOCK lots").contains("Invalid parameter"));
}

// A clock of 0 counts as 1 Hz in the trace store; the variable keeps 0.
// A value that a variable cannot hold is refused with a message and the old value stays;
// the ends of a range are taken.
TEST_F(SettingsCommandsTest, ValuesAVariableCannotHoldAreRefused) {
  const QString sLongText(SYSVAR_TEXT_SIZE + 1, QLatin1Char('s'));
  const struct {
    QString sLine;
    int Var;
  } aRefused[] = {
      {"Edit.Preference PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT 4294967296", PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT},
      {"Edit.Preference PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT -5", PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT},
      {"Edit.SysVar VAR_TIF_SCAN_CHAIN_LEN 2000000000", VAR_TIF_SCAN_CHAIN_LEN},
      {"Edit.SysVar VAR_TIF_SCAN_CHAIN_LEN -1", VAR_TIF_SCAN_CHAIN_LEN},
      {"Edit.SysVar VAR_TRACE_FILE_MAX_SIZE -1", VAR_TRACE_FILE_MAX_SIZE},
      {"Edit.SysVar VAR_TRACE_CORE_CLOCK \"-4 MHz\"", VAR_TRACE_CORE_CLOCK},
      {"Edit.SysVar VAR_BREAK_AT_THIS_SYMBOL " + sLongText, VAR_BREAK_AT_THIS_SYMBOL},
      {"Edit.Preference PREF_CALLSTACK_DEPTH_LIMIT 100001", PREF_CALLSTACK_DEPTH_LIMIT},
  };
  for (const auto& c : aRefused) {
    const QString sBefore = SYSVAR_GetValueText(&SysVarTable[c.Var]);
    const QString sLines = Do(c.sLine);
    EXPECT_TRUE(sLines.contains("Invalid parameter")) << c.sLine.left(80).toStdString() << ": " << sLines.toStdString();
    EXPECT_EQ(SYSVAR_GetValueText(&SysVarTable[c.Var]), sBefore) << c.sLine.left(80).toStdString();
  }
  EXPECT_TRUE(IsQuiet(Do("Edit.Preference PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT 4294967295")));
  EXPECT_EQ(Value(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT), 4294967295);
  EXPECT_TRUE(IsQuiet(Do("Edit.SysVar VAR_TIF_SCAN_CHAIN_LEN 1000000000")));
  EXPECT_EQ(Value(VAR_TIF_SCAN_CHAIN_LEN), 1000000000);
  EXPECT_TRUE(IsQuiet(Do("Edit.SysVar VAR_TRACE_FILE_MAX_SIZE 18446744073709551615")));
  EXPECT_EQ(static_cast<U64>(Value(VAR_TRACE_FILE_MAX_SIZE)), ~0ull);
}

TEST_F(SettingsCommandsTest, TraceStoreFollowsClockAndCapacityWithoutEcho) {
  EXPECT_FALSE(Do("Edit.SysVar VAR_TRACE_CORE_CLOCK 0 false").contains("Edit.SysVar"));
  EXPECT_EQ(Value(VAR_TRACE_CORE_CLOCK), 0);
  EXPECT_EQ(ITRACE_Store.CoreClockHz, 1u);
  Do("Edit.SysVar VAR_TRACE_MAX_INST_CNT 12345");
  EXPECT_EQ(ITRACE_Store.MaxInstCnt, 12345u);
}

TEST_F(SettingsCommandsTest, PortDelaysAreCutToStepsOfFiftyPicoseconds) {
  struct {
    const char* sValue;
    I64 Held;
  } aCases[] = {{"130", 100}, {"-130", -100}, {"149", 100}, {"150", 150}, {"0", 0}};
  for (const auto& c : aCases) {
    Do(QStringLiteral("Edit.SysVar VAR_TRACE_PORT_DELAY_1 ") + c.sValue);
    EXPECT_EQ(static_cast<I32>(Value(VAR_TRACE_PORT_DELAY_1)), c.Held) << c.sValue;
  }
  Do("Project.SetTraceTiming 125 -125 49 50");
  const I64 aHeld[] = {100, -100, 0, 50};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(static_cast<I32>(Value(VAR_TRACE_PORT_DELAY_0 + i)), aHeld[i]) << i;
  }
  EXPECT_TRUE(Do("Project.SetTraceTiming 1 2 three 4").contains("Invalid parameter"));
  EXPECT_EQ(static_cast<I32>(Value(VAR_TRACE_PORT_DELAY_1)), -100);
}

// Each switch of the timestamp setting replaces a format that can no longer be delivered,
// through a performed and echoed command.
TEST_F(SettingsCommandsTest, TimestampFormatFollowsTimestampsAndTraceSource) {
  Do("Edit.SysVar VAR_TRACE_TIMESTAMPS_ENABLED no");
  // Choosing Time switches timestamps on, echoed.
  const QString sOn = Do("Edit.Preference PREF_TIMESTAMP_FORMAT Time");
  EXPECT_TRUE(sOn.contains("Edit.SysVar")) << sOn.toStdString();
  EXPECT_EQ(Value(VAR_TRACE_TIMESTAMPS_ENABLED), 1);
  EXPECT_EQ(Value(PREF_TIMESTAMP_FORMAT), 3);
  const QString sOff = Do("Edit.SysVar VAR_TRACE_TIMESTAMPS_ENABLED no");
  EXPECT_TRUE(sOff.contains("Timestamp format \"Time\" is not supported when trace timestamps are disabled. "
                            "Selecting format Instruction Count"))
      << sOff.toStdString();
  EXPECT_TRUE(sOff.contains("Edit.Preference")) << sOff.toStdString();
  EXPECT_EQ(Value(PREF_TIMESTAMP_FORMAT), 1);
  // With the trace buffer as source, Cycles is replaced at once, without an echo.
  Do("Edit.SysVar VAR_TRACE_SOURCE 2");
  const QString sEtb = Do("Edit.Preference PREF_TIMESTAMP_FORMAT Cycles");
  EXPECT_TRUE(sEtb.contains("in combination with trace source Trace Buffer")) << sEtb.toStdString();
  EXPECT_EQ(Value(PREF_TIMESTAMP_FORMAT), 1);
}

// The chosen format is kept in the open project, whose file gets it when the project is
// saved; after the project is closed a change saves nothing and reports no failure of a
// save nobody asked for.
TEST_F(SettingsCommandsTest, TimestampFormatIsSavedIntoTheOpenProjectOnly) {
  const QString sPath = m_Dir.filePath(QStringLiteral("Timestamps.tdebug"));
  ASSERT_TRUE(OpenEmptyProject(sPath));
  const auto FileText = [&] {
    QFile File(sPath);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
  };
  Do("Edit.Preference PREF_TIMESTAMP_FORMAT 1");  // Instruction Count; Time is the default
  EXPECT_FALSE(FileText().contains("PREF_TIMESTAMP_FORMAT")) << FileText().toStdString();
  EXPECT_TRUE(CProject::GetInstance()->IsModified());
  Do("File.SaveProjectAs \"" + sPath + "\"");
  EXPECT_TRUE(FileText().contains("PREF_TIMESTAMP_FORMAT")) << FileText().toStdString();
  CProject::GetInstance()->Close();
  const QByteArray Saved = FileText();
  // Any message box is noted and closed, so that a wrong one fails the test instead of
  // waiting for an answer.
  QStringList aBoxes;
  QTimer Watch;
  QObject::connect(&Watch, &QTimer::timeout, [&aBoxes] {
    if (QWidget* pBox = QApplication::activeModalWidget()) {
      aBoxes << pBox->windowTitle();
      static_cast<QDialog*>(pBox)->reject();
    }
  });
  Watch.start(20);
  const QString sLines = Do("Edit.Preference PREF_TIMESTAMP_FORMAT 0");
  Watch.stop();
  EXPECT_TRUE(aBoxes.isEmpty()) << aBoxes.join('|').toStdString();
  EXPECT_FALSE(sLines.contains("Error writing project settings")) << sLines.toStdString();
  EXPECT_EQ(Value(PREF_TIMESTAMP_FORMAT), 0);
  EXPECT_EQ(FileText(), Saved);
}

// The names of the preference values that have constants of their own, in the order of
// the choices; the values of a yes/no preference are the constants 0 and 1.
const struct {
  int Var;
  const char* sNames;
} kOwnValueNames[] = {
    {PREF_CALLSTACK_LAYOUT, "LAYOUT_CURR_FRAME_ON_TOP,LAYOUT_CURR_FRAME_ON_BOTTOM"},
    {PREF_TERMINAL_EOL_FORMAT, "EOL_FORMAT_WIN,EOL_FORMAT_UNIX,EOL_FORMAT_MAC,EOL_FORMAT_NONE"},
    {PREF_TIMESTAMP_FORMAT, "TIMESTAMP_FORMAT_OFF,TIMESTAMP_FORMAT_INST_CNT,TIMESTAMP_FORMAT_CYCLES,TIMESTAMP_FORMAT_TIME"},
};

// Each value a preference takes, with the text that names it in a command: its own
// constant, else its choice text ("None", "Off", which other constants also show), else
// its number.
QList<QPair<I64, QString>> PreferenceValueTexts(int Var) {
  const SYSVAR* pVar = &SysVarTable[Var];
  QList<QPair<I64, QString>> aValues;
  if (!SYSVAR_IsSelection(pVar)) {
    const I64 Default = static_cast<I64>(SYSVAR_GetDefaultValue(pVar));
    return {{Default, QString::number(Default)}, {Default + 1, QString::number(Default + 1)}};
  }
  const QList<I64> aChoices = SYSVAR_ListChoiceValues(pVar);
  QStringList aTexts = SYSVAR_ListChoiceTexts(pVar);
  if (QByteArray(pVar->sValueDescriptor) == "no=0,yes=1") aTexts = QStringList{"0", "1"};
  for (const auto& Own : kOwnValueNames) {
    if (Own.Var == Var) aTexts = QString::fromLatin1(Own.sNames).split(',');
  }
  for (int i = 0; i < aChoices.size(); ++i) aValues << qMakePair(aChoices.at(i), aTexts.value(i));
  return aValues;
}

// Every value of every preference, set as the dialogs and windows set it: the echo names
// the value in the preference's own terms, never as a constant of another family that
// shows the same text, and the echoed line typed again sets that very value.
TEST_F(SettingsCommandsTest, EveryPreferenceValueIsEchoedInItsOwnTermsAndReadsBack) {
  for (int Var = SYSVAR_FIRST_PREF; Var < SYSVAR_COUNT; ++Var) {
    const QString sName = QLatin1String(SysVarTable[Var].sName);
    const QList<QPair<I64, QString>> aValues = PreferenceValueTexts(Var);
    for (int i = 0; i < aValues.size(); ++i) {
      const auto& [Expected, sText] = aValues.at(i);
      const QString sEcho = QStringLiteral("Edit.Preference (%1, %2);").arg(sName, sText);
      SCOPED_TRACE(sEcho.toStdString());
      m_pMain->GetConsoleWindow()->Clear();
      ACTION_EditPreference(Var, static_cast<U64>(Expected), false, true);
      // The reactions to some preferences log lines of their own.
      const QStringList aLines = ConsoleLines().filter(QStringLiteral("Edit.Preference"));
      EXPECT_EQ(aLines.join('|'), sEcho);
      ASSERT_EQ(Value(Var), Expected);
      ACTION_EditPreference(Var, static_cast<U64>(aValues.at((i + 1) % aValues.size()).first), false, false);
      EXPECT_TRUE(IsQuiet(Do(sEcho)));
      EXPECT_EQ(Value(Var), Expected);
    }
    SYSVAR_ResetToDefault(Var);
  }
  SYSVAR_SetValue(&SysVarTable[PREF_SHOW_PROJECT_WARNINGS_DIALOG], 0, true);
}

// The system variables' values that another constant's text named, and the speeds that
// were written as numbers of another value, read back as echoed.
TEST_F(SettingsCommandsTest, VariableValuesAreEchoedInTheirOwnTermsAndReadBack) {
  const struct {
    int Var;
    I64 Value;
    const char* sText;
  } aCases[] = {
      {VAR_TRACE_SOURCE, 0, "TRACE_SOURCE_NONE"},      {VAR_TIF_SPEED, 0xFFFF, "FREQ_ADAPTIVE"},
      {VAR_HSS_SPEED, 0, "max"},                       {VAR_HSS_SPEED, 1000, "FREQ_1_KHZ"},
      {VAR_POWER_SAMPLING_SPEED, 33333, "33.3 kHz"},  {VAR_SWO_SPEED, 0, "Automatic"},
      {VAR_ACCESS_WIDTH, 0, "AW_ANY"},                 {VAR_VERIFY_DOWNLOAD, 0, "0"},
  };
  for (const auto& c : aCases) {
    const QString sEcho = QStringLiteral("Edit.SysVar (%1, %2);").arg(QLatin1String(SysVarTable[c.Var].sName),
                                                                     QLatin1String(c.sText));
    SCOPED_TRACE(sEcho.toStdString());
    m_pMain->GetConsoleWindow()->Clear();
    ACTION_EditSysVar(c.Var, static_cast<U64>(c.Value), true);
    EXPECT_EQ(ConsoleLines().filter(QStringLiteral("Edit.SysVar")).join('|'), sEcho);
    SYSVAR_ResetToDefault(c.Var);
    EXPECT_TRUE(IsQuiet(Do(sEcho)));
    EXPECT_EQ(Value(c.Var), c.Value);
    SYSVAR_ResetToDefault(c.Var);
  }
}

// The timestamp format the project keeps is written under its own name and read back
// from the saved file when the project opens again.
TEST_F(SettingsCommandsTest, TheProjectKeepsEachTimestampFormatUnderItsOwnName) {
  const QString sPath = m_Dir.filePath(QStringLiteral("Formats.tdebug"));
  const auto FileText = [&] {
    QFile File(sPath);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
  };
  const QStringList aNames = QString::fromLatin1(kOwnValueNames[2].sNames).split(',');
  for (int Format : {0, 1, 2}) {  // Time, the default, is written as no line at all
    SCOPED_TRACE(aNames.at(Format).toStdString());
    ASSERT_TRUE(OpenEmptyProject(sPath));
    Do(QStringLiteral("Edit.Preference PREF_TIMESTAMP_FORMAT %1").arg(Format));
    Do("File.SaveProjectAs \"" + sPath + "\"");
    EXPECT_TRUE(FileText().contains("Edit.Preference (PREF_TIMESTAMP_FORMAT, " + aNames.at(Format).toLatin1() + ");"))
        << FileText().toStdString();
    CProject::GetInstance()->Close();
    SYSVAR_ResetToDefault(PREF_TIMESTAMP_FORMAT);
    QSignalSpy Opened(CProject::GetInstance(), &CProject::Opened);
    ACTION_Perform(MainWindowIds::ID_FILE_OPEN, sPath);
    ASSERT_TRUE(Opened.wait(10000));
    EXPECT_EQ(Value(PREF_TIMESTAMP_FORMAT), Format);
    CProject::GetInstance()->Close();
  }
}

TEST_F(SettingsCommandsTest, ColoursFontsAndDisplayFormats) {
  for (const char* sRed : {"#ff0000", "red", "4294901760"}) {
    GUI_ResetColor(COLOR_ASM_BACKG);
    EXPECT_TRUE(IsQuiet(Do(QStringLiteral("Edit.Color COLOR_ASM_BACKG ") + sRed))) << sRed;
    EXPECT_EQ(GUI_GetColor(COLOR_ASM_BACKG), QColor(Qt::red)) << sRed;
  }
  EXPECT_TRUE(Do("Edit.Color COLOR_NONE red").contains("Unknown color"));
  EXPECT_TRUE(Do("Edit.Color COLOR_ASM_BACKG purplish").contains("Invalid parameter"));
  GUI_ResetColor(COLOR_ASM_BACKG);
  EXPECT_TRUE(Do("Edit.Font 11 \"Sans, 9pt\"").contains("Unknown font"));
  EXPECT_TRUE(Do("Edit.Font FONT_CONSOLE \"nine points\"").contains("Invalid parameter: \"nine points\""));
  EXPECT_TRUE(Do("Edit.DisplayFormat Disassembly 3").contains("Invalid parameter"));
  EXPECT_TRUE(IsQuiet(Do("Edit.DisplayFormat Disassembly DISPLAY_FORMAT_HEX")));
  EXPECT_EQ(m_pMain->GetDisassemblyWindow()->GetDisplayFormat(), 16);
  EXPECT_TRUE(Do("Edit.DisplayFormat g_NoSuchThing 10").contains("Unknown symbol: g_NoSuchThing"));
  Do("Edit.Copy \"copied text\"");
  EXPECT_EQ(QApplication::clipboard()->text(), "copied text");
}

// A colour or font set by a command (a project script, the console) lasts for the run:
// the windows take it at once, and the settings keep what the user chose.
TEST_F(SettingsCommandsTest, ColoursAndFontsOfCommandsAreNotSaved) {
  const QStringList Colors = {"AppData", "Preferences", "Colors"};
  const QStringList Fonts = {"AppData", "Preferences", "Fonts"};
  EXPECT_TRUE(IsQuiet(Do("Edit.Color COLOR_PC_ACTIVE #123456")));
  EXPECT_TRUE(IsQuiet(Do("Edit.Font FONT_CONSOLE \"DejaVu Serif, 14pt, Normal\"")));
  EXPECT_EQ(GUI_GetColor(COLOR_PC_ACTIVE), QColor("#123456"));
  EXPECT_EQ(QFontInfo(GUI_GetFont(FONT_CONSOLE)).pointSize(), 14);
  m_pMain->close();
  ASSERT_FALSE(m_pMain->isVisible());
  EXPECT_FALSE(HasSetting(Colors, "COLOR_PC_ACTIVE")) << GetSettingValue(Colors, "COLOR_PC_ACTIVE", QString()).toString().toStdString();
  EXPECT_FALSE(HasSetting(Fonts, "FONT_CONSOLE")) << GetSettingValue(Fonts, "FONT_CONSOLE", QString()).toString().toStdString();
}

TEST_F(SettingsCommandsTest, SessionSavingRefusesTextsThatAreNoFlags) {
  Do("Project.DisableSessionSave DISABLE_SAVE_WINDOW_LAYOUT");
  EXPECT_EQ(Value(PREF_SESSION_SAVE_FLAGS), 1);
  EXPECT_TRUE(Do("Project.DisableSessionSave everything").contains("Invalid parameter"));
  EXPECT_EQ(Value(PREF_SESSION_SAVE_FLAGS), 1);
  Do("Project.DisableSessionSave 0x6");
  EXPECT_EQ(Value(PREF_SESSION_SAVE_FLAGS), 6);
  Do("Project.DisableSessionSave DISABLE_SAVE_ANY");
  EXPECT_EQ(static_cast<U32>(Value(PREF_SESSION_SAVE_FLAGS)), 0xFFFFFFFFu);
}

TEST_F(SettingsCommandsTest, ConsoleLogFileTakesTheConsoleLinesUntilStopped) {
  const QString sLog = m_Dir.filePath("console.log");
  Do("Project.SetConsoleLogFile " + sLog);
  Do("Util.Log \"first line\"");
  Do("Project.SetConsoleLogFile \"\"");
  Do("Util.Log \"second line\"");
  QFile File(sLog);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QByteArray Text = File.readAll();
  EXPECT_TRUE(Text.contains("first line")) << Text.toStdString();
  EXPECT_FALSE(Text.contains("second line")) << Text.toStdString();
}

TEST_F(SettingsCommandsTest, ZymSwitchAndSearchRanges) {
  for (const char* sOn : {"on", "1", "enabled"}) {
    Do("Project.SetZYM off");
    EXPECT_TRUE(IsQuiet(Do(QStringLiteral("Project.SetZYM ") + sOn)));
    EXPECT_EQ(Value(VAR_ZYM_ENABLED), 1) << sOn;
  }
  EXPECT_TRUE(Do("Project.SetZYM maybe").contains("Invalid parameter"));
  EXPECT_EQ(Value(VAR_ZYM_ENABLED), 1);
  EXPECT_TRUE(Do("Project.SetSemihosting maybe").contains("Invalid parameter"));
  CDevice* pDevice = CDevice::GetInstance();
  const int Before = pDevice->GetZYMSearchRanges().size();
  Do("Project.AddZYMSearchRange 0x20000000 0x100000400");  // the size keeps its low 32 bits
  ASSERT_EQ(pDevice->GetZYMSearchRanges().size(), Before + 1);
  EXPECT_EQ(pDevice->GetZYMSearchRanges().last().second, 0x400u);
  EXPECT_TRUE(Do("Project.AddZYMSearchRange zero 4").contains("Invalid parameter"));
  for (int i = pDevice->GetZYMSearchRanges().size(); i < DEVICE_MAX_ZYM_SEARCH_RANGES; ++i) {
    pDevice->AddZYMSearchRange(0x20000000u + 0x100u * static_cast<U32>(i), 0x100);
  }
  EXPECT_TRUE(Do("Project.AddZYMSearchRange 0x30000000 16").contains("Could not add ZYM search range. Buffer full."));
  EXPECT_EQ(pDevice->GetZYMSearchRanges().size(), DEVICE_MAX_ZYM_SEARCH_RANGES);
}

TEST_F(SettingsCommandsTest, SwoSwitchesTheTraceSourceOnlyWhereItMust) {
  Do("Project.SetTraceSource 2");
  Do("Project.SetSWO off 2MHz 72MHz");
  EXPECT_EQ(Value(VAR_TRACE_SOURCE), 2);
  EXPECT_EQ(Value(VAR_SWO_SPEED), 2000000);
  EXPECT_EQ(Value(VAR_SWO_CPU_SPEED), 72000000);
  Do("Project.SetSWO on 1MHz 48MHz");
  EXPECT_EQ(Value(VAR_TRACE_SOURCE), 3);
  Do("Project.ConfigSWO fast 24MHz");
  EXPECT_EQ(Value(VAR_SWO_SPEED), 1000000);
  EXPECT_EQ(Value(VAR_SWO_CPU_SPEED), 24000000);
  Do("Project.SetSWO off 1MHz 48MHz");
  EXPECT_EQ(Value(VAR_TRACE_SOURCE), 0);
  EXPECT_TRUE(Do("Project.SetTracePortWidth 3").contains("Invalid parameter"));
}

TEST_F(SettingsCommandsTest, TraceFileMustBeWritableAndIsCutTo99Characters) {
  EXPECT_TRUE(Do("Project.SetTraceFile " + m_Dir.filePath("no/dir/t.bin") + " 100 yes").contains("Invalid filename"));
  const QString sLong = m_Dir.filePath(QString(120 - m_Dir.path().size() - 1, QLatin1Char('t')));
  ASSERT_EQ(sLong.size(), 120);
  EXPECT_TRUE(IsQuiet(Do("Project.SetTraceFile " + sLong + " 4096 yes")));
  EXPECT_EQ(Text(VAR_TRACE_FILE_PATH), sLong.left(99));
  EXPECT_EQ(Value(VAR_TRACE_FILE_MAX_SIZE), 4096);
  EXPECT_EQ(Value(VAR_TRACE_FILE_KEEP_START), 1);
  EXPECT_FALSE(QFile::exists(sLong));
  EXPECT_TRUE(Do("Project.SetTraceFile \"\" big no").contains("Invalid parameter"));
  EXPECT_EQ(Text(VAR_TRACE_FILE_PATH), sLong.left(99));
  // A folder, and a bad size or yes/no, change nothing at all.
  EXPECT_TRUE(Do("Project.SetTraceFile " + m_Dir.path() + " 100 yes").contains("Invalid filename"));
  EXPECT_TRUE(Do("Project.SetTraceFile y.bin 100 maybe").contains("Invalid parameter"));
  EXPECT_TRUE(Do("Project.SetTraceFile (\"y.bin\", \"abc\", 1)").contains("Invalid parameter"));
  EXPECT_EQ(Text(VAR_TRACE_FILE_PATH), sLong.left(99));
  EXPECT_EQ(Value(VAR_TRACE_FILE_MAX_SIZE), 4096);
  EXPECT_FALSE(QFile::exists(QStringLiteral("y.bin")));
  EXPECT_TRUE(IsQuiet(Do("Project.SetTraceFile \"\" 100 no")));
  EXPECT_TRUE(Text(VAR_TRACE_FILE_PATH).isEmpty());
}

}  // namespace
