/*
 * Pins down the global table of system variables and the functions that find a variable, turn text
 * into a value and turn a value into text. A list of expected rows is compared with the table
 * entry by entry; the other tests run small case lists against single functions. The descriptor
 * string of a variable drives much of this, since it holds either its choices or its range. The
 * table is shared by the whole process, so the fixture puts the defaults back before and after
 * each test, and tests that install hooks or a provider take them out again.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "base/SettingsStore.h"
#include "base/SysVars.h"

namespace {

// One expected table entry. Texts are compared letter for letter, so renaming a variable or
// rewording a description in the table has to be repeated here.
struct SYSVAR_ROW {
  // Position in SysVarTable. It equals constants such as VAR_RESET_MODE (8), and lookups accept it
  // as text, so inserting a row in the middle renumbers the ones after it.
  int Index;
  const char* sName;
  const char* sTypeName;
  // Numbers are given in decimal and choices by value, not by text: "1000" for VAR_HSS_SPEED is
  // the choice shown as 1 kHz.
  const char* sDefault;
  U32 ProjectFlag;
  // Not unique: "Show execution counters" names both 61 and 62, so it cannot identify a variable.
  const char* sShortName;
  const char* sDescription;
  // Takes one of two forms, a comma-separated list of Text=Value choices or SysVarMin and
  // SysVarMax limits. Values may be decimal or hexadecimal, as in Adaptive Speed=0xFFFF.
  const char* sDescriptor;
};

// The table as users and project files know it.
const SYSVAR_ROW s_aRows[] = {
    {0, "VAR_ACCESS_WIDTH", "string selection", "0", 1, "MemoryAccessWidth", "Default memory access width", "Automatic=0,1 Byte=1,2 Bytes=2,4 Bytes=4"},
    {1, "VAR_ALLOW_BMA_EMULATION", "string selection", "0", 1, "AllowEmulationOfBMA", "Allow background memory access emulation (halt mode)", "no=0,yes=1"},
    {2, "VAR_BREAK_AT_THIS_SYMBOL", "string", "main", 1, "BreakAtThisSymbol", "Break at this symbol on debug session start", "SysVarMin=0,SysVarMax=0xFFFFFFFF"},
    {3, "VAR_BREAKPOINT_TYPE", "string selection", "0", 1, "BreakpointType", "Permitted breakpoint implementation type", "Any=0,Hardware=1,Software=2"},
    {4, "VAR_CONNECT_MODE", "string selection", "0", 0, "ConnectMode", "Connection mode", "Download & Reset Program=0,Attach to Running Program=1,Attach & Halt Program=2"},
    {5, "VAR_MEM_ZONE_RUNNING", "string", "Default", 1, "MemZoneRunning", "Default memory zone accessed when the program is running", "SysVarMin=0,SysVarMax=0xFFFFFFFF"},
    {6, "VAR_HSS_SPEED", "string selection", "1000", 0, "HSSSpeed", "Data graph sampling speed", "1 Hz=1,2 Hz=2,5 Hz=5,10 Hz=10,20 Hz=20,50 Hz=50,100 Hz=100,200 Hz=200,500 Hz=500,1 kHz=1000,2 kHz=2000,5 kHz=5000,10 kHz=10000,max=0"},
    {7, "VAR_POWER_SAMPLING_SPEED", "string selection", "10000", 0, "Power sampling speed", "Power sampling speed", "1 kHz=1000,2 kHz=2000,4 kHz=4000,5 kHz=5000,10 kHz=10000,12.5 kHz=12500,20 kHz=20000,25 kHz=25000,33.3 kHz=33333,50 kHz=50000,100 kHz=100000"},
    {8, "VAR_RESET_MODE", "string selection", "1", 1, "ResetMode", "Reset mode", "Reset & Halt=0,Reset & Break At Symbol=1,Reset & Run=2"},
    {9, "VAR_ZYM_ENABLED", "string selection", "0", 0, "ZYMEnabled", "Enable / Disable ZYM", "no=0,yes=1"},
    {10, "VAR_SWO_CPU_SPEED", "unsigned int", "0", 0, "SWOCpuSpeed", "SWO cpu frequency parameter", "SysVarMin=0,SysVarMax=2000000000"},
    {11, "VAR_SWO_SPEED", "unsigned int", "0", 0, "SWOSpeed", "SWO data transmission speed", "SysVarMin=0,SysVarMax=2000000000"},
    {12, "VAR_TARGET_POWER_ON", "string selection", "0", 1, "TargetPowerOn", "Trilo supplies power to the target", "no=0,yes=1"},
    {13, "VAR_TIF_SPEED", "string selection", "0", 0, "TIFSpeedHZ", "Target interface speed", "Auto Speed=0,Adaptive Speed=0xFFFF,1 kHz=1000,2 kHz=2000,5 kHz=5000,10 kHz=10000,20 kHz=20000,50 kHz=50000,100 kHz=100000,200 kHz=200000,500 kHz=500000,1 MHz=1000000,2 MHz=2000000,3 MHz=3000000,4 MHz=4000000,5 MHz=5000000,8 MHz=8000000,10 MHz=10000000,12 MHz=12000000,15 MHz=15000000,20 MHz=20000000,25 MHz=25000000,50 MHz=50000000"},
    {14, "VAR_TIF_SCAN_CHAIN_POS", "string selection", "0", 0, "ScanChainPosition", "JTAG scan-chain position", "0=0,1=1,2=2,3=3,4=4,5=5,6=6,7=7"},
    {15, "VAR_TIF_SCAN_CHAIN_LEN", "unsigned int", "0", 0, "ScanChainLength", "JTAG scan-chain length", "SysVarMin=0,SysVarMax=1000000000"},
    {16, "VAR_TRACE_SOURCE", "string selection", "0", 0, "TraceSource", "Trace source", "None=0,Trace Pins=1,Trace Buffer=2,SWO=3"},
    {17, "VAR_TRACE_PORT_WIDTH", "string selection", "4", 0, "TracePortWidth", "Trace port width", "1 bit=1,2 bit=2,4 bit=4"},
    {18, "VAR_TRACE_OVERRIDE_TIMINGS", "string selection", "0", 0, "TraceOverrideTimings", "Override trace timings", "no=0,yes=1"},
    {19, "VAR_TRACE_PORT_DELAY_0", "signed int", "2000", 0, "TracePortDelay0", "Trace port data line 0 delay [ps]", "SysVarMin=-100000,SysVarMax=100000"},
    {20, "VAR_TRACE_PORT_DELAY_1", "signed int", "2000", 0, "TracePortDelay1", "Trace port data line 1 delay [ps]", "SysVarMin=-100000,SysVarMax=100000"},
    {21, "VAR_TRACE_PORT_DELAY_2", "signed int", "2000", 0, "TracePortDelay2", "Trace port data line 2 delay [ps]", "SysVarMin=-100000,SysVarMax=100000"},
    {22, "VAR_TRACE_PORT_DELAY_3", "signed int", "2000", 0, "TracePortDelay3", "Trace port data line 3 delay [ps]", "SysVarMin=-100000,SysVarMax=100000"},
    {23, "VAR_TRACE_INIT_ON_ATTACH", "string selection", "1", 0, "TraceInitOnAttach", "Explicitly initialize trace cache on program attach", "no=0,yes=1"},
    {24, "VAR_TRACE_CORE_CLOCK", "unsigned long long", "100000000", 0, "TraceCoreClock", "CPU Clock [Hz]", "SysVarMin=0,SysVarMax=0xFFFFFFFFFFFFFFFF"},
    {25, "VAR_TRACE_TIMESTAMPS_ENABLED", "string selection", "1", 0, "TraceTimeStampsEnabled", "Enable / Disable ITM timestamps", "no=0,yes=1"},
    {26, "VAR_TRACE_MAX_INST_CNT", "unsigned long long", "10000000", 0, "TraceMaxInstCnt", "Maximum number of traced instructions", "SysVarMin=0,SysVarMax=0xFFFFFFFFFFFFFFFF"},
    {27, "VAR_TRACE_FILE_ENABLED", "string selection", "0", 0, "TraceFileEnabled", "Enable / Disable trace file", "no=0,yes=1"},
    {28, "VAR_TRACE_FILE_PATH", "string", "", 0, "TraceFilePath", "Trace file path", "SysVarMin=0,SysVarMax=0xFFFFFFFF"},
    {29, "VAR_TRACE_FILE_MAX_SIZE", "unsigned long long", "4000000000", 0, "TraceFileMaxSize", "Maximum trace file size (bytes)", "SysVarMin=0,SysVarMax=0xFFFFFFFFFFFFFFFF"},
    {30, "VAR_TRACE_FILE_KEEP_START", "string selection", "1", 0, "TraceFileKeepStart", "Stop recording when file size reached", "no=0,yes=1"},
    {31, "VAR_VERIFY_DOWNLOAD", "string selection", "1", 1, "VerifyDownload", "Verify download of program images", "no=0,yes=1"},
    {32, "PREF_BIN_BLOCK_SEPARATOR", "string selection", "1", 0, "Binary block separator", "Binary block separator", "None=0,Half Space=1,Space=2,Comma=3,Colon=4,Underscore=5"},
    {33, "PREF_CG_GROUP_BY_ROOT_FUNCS", "string selection", "1", 0, "Group by root functions", "Group by root functions", "no=0,yes=1"},
    {34, "PREF_CALLSTACK_LAYOUT", "string selection", "0", 0, "Callstack Layout", "Callstack Layout", "Current Frame at Top=0,Current Frame at Bottom=1"},
    {35, "PREF_CALLSTACK_DEPTH_LIMIT", "unsigned int", "50", 0, "Callstack Depth Limit", "Callstack Depth Limit", "SysVarMin=0,SysVarMax=100000"},
    {36, "PREF_CALLSTACK_PARAM_NAMES", "string selection", "0", 0, "Show Parameter Names", "Show Parameter Names", "no=0,yes=1"},
    {37, "PREF_CALLSTACK_PARAM_VALUES", "string selection", "0", 0, "Show Parameter Values", "Show Parameter Values", "no=0,yes=1"},
    {38, "PREF_CALLSTACK_PARAM_TYPES", "string selection", "0", 0, "Show Parameter Types", "Show Parameter Types", "no=0,yes=1"},
    {39, "PREF_DEC_BLOCK_SEPARATOR", "string selection", "1", 0, "Decimal block separator", "Decimal block separator", "None=0,Half Space=1,Space=2,Comma=3,Colon=4,Underscore=5"},
    {40, "PREF_DIALOG_SHOW_DNSA", "string selection", "1", 0, "Show dialog option \"do not show again\"", "Show dialog option \"do not show again\"", "no=0,yes=1"},
    {41, "PREF_DATA_GRAPH_DATA_LIMIT", "unsigned long long", "16000", 0, "Data limit (KB)", "Data graph window data limit (KB)", "SysVarMin=0,SysVarMax=0xFFFFFFFFFFFFFFFF"},
    {42, "PREF_FILTER_BARS_DISABLED", "string selection", "0", 0, "Globally hide filter bars", "Globally hide filter bars", "no=0,yes=1"},
    {43, "PREF_HEX_BLOCK_SEPARATOR", "string selection", "1", 0, "Hexadecimal block separator", "Hexadecimal block separator", "None=0,Half Space=1,Space=2,Comma=3,Colon=4,Underscore=5"},
    {44, "PREF_INDENT_INLINE_ASSEMBLY", "string selection", "1", 0, "Indent inline assembly code", "Indent inline assembly code", "no=0,yes=1"},
    {45, "PREF_LINE_NUMBER_FREQ", "string selection", "2", 0, "Line number frequency", "Line number frequency", "Off=0,Current Line=1,All Lines=2,Every 5 Lines=3,Every 10 Lines=4"},
    {46, "PREF_LOCK_HEADER_BAR", "string selection", "1", 0, "Lock header bar", "Lock header bar", "no=0,yes=1"},
    {47, "PREF_MAX_SYMBOL_MEMBERS", "unsigned int", "512", 0, "Symbol member count display limit", "Symbol member count display limit", "SysVarMin=0,SysVarMax=100000"},
    {48, "PREF_ASK_MAX_SYMBOL_MEMBERS", "string selection", "1", 0, "Ask for symbol member display limit", "Ask for symbol member display limit", "no=0,yes=1"},
    {49, "PREF_HIDE_MEMBER_FUNCS", "string selection", "0", 0, "Hide C++ class member functions", "Hide C++ class member functions", "no=0,yes=1"},
    {50, "PREF_MAX_POWER_SAMPLES", "unsigned long long", "10000000", 0, "Maximum sample count", "Maximum sample count", "SysVarMin=0,SysVarMax=0xFFFFFFFFFFFFFFFF"},
    {51, "PREF_PREFIX_FUNC_CLASS_NAMES", "string selection", "1", 0, "Prefix class names to C++ member functions", "Prefix class names to C++ member functions", "no=0,yes=1"},
    {52, "PREF_RESET_DIALOG_DNSA", "string selection", "0", 0, "Reset all dialog options \"do not show again\"", "Reset all dialog options \"do not show again\"", "no=0,yes=1"},
    {53, "PREF_RESTRICT_SRC_EDIT", "string selection", "0", 0, "Document editing restriction", "Document editing restriction", "no restriction=0,not while debugging=1,never allow editing=2"},
    {54, "PREF_RESIZE_COL_ON_EXPAND", "string selection", "0", 0, "Resize column when item is expanded", "Resize column when item is expanded", "no=0,yes=1"},
    {55, "PREF_RESIZE_COL_ON_COLLAPSE", "string selection", "0", 0, "Resize column when item is collapsed", "Resize column when item is collapsed", "no=0,yes=1"},
    {56, "PREF_SHOW_ASM_SOURCE", "string selection", "1", 0, "Show source", "Show source code in disassembly", "no=0,yes=1"},
    {57, "PREF_SHOW_ASM_LABELS", "string selection", "1", 0, "Show labels", "Show labels in disassembly", "no=0,yes=1"},
    {58, "PREF_SHOW_EXP_IDNICATORS", "string selection", "1", 0, "Show expansion indicators", "Show expansion indicators", "no=0,yes=1"},
    {59, "PREF_SHOW_BP_BAR_SRC", "string selection", "1", 0, "Show breakpoint bar", "Show breakpoint bar in source viewer", "no=0,yes=1"},
    {60, "PREF_SHOW_BP_BAR_ASM", "string selection", "1", 0, "Show breakpoint bar", "Show breakpoint bar in disassembly window", "no=0,yes=1"},
    {61, "PREF_SHOW_EXEC_COUNTERS_SRC", "string selection", "0", 0, "Show execution counters", "Show code profile in source viewer", "no=0,yes=1"},
    {62, "PREF_SHOW_EXEC_COUNTERS_ASM", "string selection", "0", 0, "Show execution counters", "Show code profile in disassembly window", "no=0,yes=1"},
    {63, "PREF_SHOW_PROGBAR_WHILE_RUNNING", "string selection", "0", 0, "Show progress bar while running", "Show progress bar while running", "no=0,yes=1"},
    {64, "PREF_SHOW_PROJECT_WARNINGS_DIALOG", "string selection", "1", 0, "Show a popup dialog when project settings are erroneous", "Show a popup dialog when project settings are erroneous", "no=0,yes=1"},
    {65, "PREF_SHOW_CHAR_TEXT", "string selection", "1", 0, "Show text value for type (u)char", "Show text value for type (u)char", "no=0,yes=1"},
    {66, "PREF_SHOW_SHORT_TEXT", "string selection", "0", 0, "Show text value for type (u)short", "Show text value for type (u)short", "no=0,yes=1"},
    {67, "PREF_SHOW_INT_TEXT", "string selection", "0", 0, "Show text value for type (u)int", "Show text value for type (u)int", "no=0,yes=1"},
    {68, "PREF_SHOW_CHAR_PTR_TEXT", "string selection", "1", 0, "Show text value for type (u)char*", "Show text value for type (u)char*", "no=0,yes=1"},
    {69, "PREF_SHOW_SHORT_PTR_TEXT", "string selection", "0", 0, "Show text value for type (u)short*", "Show text value for type (u)short*", "no=0,yes=1"},
    {70, "PREF_SHOW_INT_PTR_TEXT", "string selection", "0", 0, "Show text value for type (u)int*", "Show text value for type (u)int*", "no=0,yes=1"},
    {71, "PREF_SHOW_TOOLTIPS", "string selection", "1", 0, "Show tooltips", "Show tooltips", "no=0,yes=1"},
    {72, "PREF_SHOW_TIMESTAMPS_CONSOLE", "string selection", "0", 0, "Show timestamps", "Show timestamps in console window", "no=0,yes=1"},
    {73, "PREF_SHOW_ENCODINGS_ASM", "string selection", "0", 0, "Show instruction encodings", "Show instruction encodings in disassembly window", "no=0,yes=1"},
    {74, "PREF_SHOW_ENCODINGS_ITRACE", "string selection", "0", 0, "Show instruction encodings", "Show instruction encodings in instruction trace window", "no=0,yes=1"},
    {75, "PREF_SHOW_ENCODINGS_SRC", "string selection", "0", 0, "Show instruction encodings", "Show instruction encodings in source viewer", "no=0,yes=1"},
    {76, "PREF_START_WITH_MOST_RECENT_PROJ", "string selection", "0", 0, "Open the most recent project on startup", "Open the most recent poject on startup", "no=0,yes=1"},
    {77, "PREF_SESSION_SAVE_FLAGS", "unsigned int", "0", 0, "Session information not to be safed", "Session information not to be saved", "SysVarMin=0,SysVarMax=0xFFFFFFFF"},
    {78, "PREF_TAB_SPACING", "string selection", "2", 0, "Tab spacing", "Source viewer tab spacing", "0=0,1=1,2=2,3=3,4=4,5=5,6=6,7=7,8=8"},
    {79, "PREF_TERMINAL_EOL_FORMAT", "string selection", "1", 0, "Newline input termination format", "Terminal window newline input termination format", "Windows format (CR+LF)=0,Unix format (LF)=1,Mac format (CR)=2,None=3"},
    {80, "PREF_TERMINAL_ECHO_INPUT", "string selection", "0", 0, "Echo input", "Terminal window echo input", "no=0,yes=1"},
    {81, "PREF_TERMINAL_ZERO_TERM_INPUT", "string selection", "0", 0, "Zero-terminate input", "Terminal zero terminate input", "no=0,yes=1"},
    {82, "PREF_TERMINAL_CLEAR_ON_RESET", "string selection", "0", 0, "Clear on reset", "Clear window when program is reset", "no=0,yes=1"},
    {83, "PREF_TERMINAL_NO_CONTROL_CHARS", "string selection", "1", 0, "Supress control characters", "Suppress control characters in terminal window", "no=0,yes=1"},
    {84, "PREF_TERMINAL_DATA_LIMIT", "unsigned int", "10000", 0, "Data limit (KB)", "Terminal window data limit (KB)", "SysVarMin=0,SysVarMax=0xFFFFFFFF"},
    {85, "PREF_TIMESTAMP_FORMAT", "string selection", "3", 0, "Timestamps/Timescale", "Timestamps/Timescale", "Off=0,Instruction Count=1,Cycles=2,Time=3"},
    {86, "PREF_TIMELINE_TOOLTIPS", "string selection", "7", 0, "Tooltips", "Tooltips", "None=0,Only Sample Cursor=1,Only Hover Cursor=2,Sample + Hover Cursor=3,Only Reference Cursor=4,Sample + Reference Cursor=5,Hover + Reference Cursor=6,All=7"},
    {87, "PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT", "unsigned int", "60000", 0, "Execution Time Limit (ms)", "Execution Time Limit (ms)", "SysVarMin=0,SysVarMax=0xFFFFFFFF"},
};

class SysVarsTest : public ::testing::Test {
protected:
  void SetUp() override { SYSVAR_Init(); }
  // Also afterwards, because other test suites in the same process read the same table.
  void TearDown() override { SYSVAR_Init(); }
  static SYSVAR* Var(int Index) { return &SysVarTable[Index]; }
};

TEST_F(SysVarsTest, TableHoldsAll88Variables) {
  // Checked first: the loop walks the expected rows and would not notice an extra table entry.
  ASSERT_EQ(std::size(s_aRows), size_t(SYSVAR_COUNT));
  for (const SYSVAR_ROW& Row : s_aRows) {
    SCOPED_TRACE(Row.sName);
    const SYSVAR* pVar = Var(Row.Index);
    EXPECT_STREQ(pVar->sName, Row.sName);
    EXPECT_STREQ(pVar->pTypeOps->sTypeName, Row.sTypeName);
    EXPECT_EQ(pVar->ProjectFlag, Row.ProjectFlag);
    EXPECT_STREQ(pVar->sShortName, Row.sShortName);
    EXPECT_STREQ(pVar->sDescription, Row.sDescription);
    EXPECT_STREQ(pVar->sValueDescriptor, Row.sDescriptor);
    if (SYSVAR_IsString(pVar)) {
      EXPECT_EQ(SYSVAR_GetText(pVar), Row.sDefault);
    } else {
      EXPECT_EQ(QString::number(I64(SYSVAR_GetDefaultValue(pVar))), Row.sDefault);
      // Holds while no device fields are bound; with a provider set, Init keeps the device's value
      // instead of the default.
      EXPECT_EQ(SYSVAR_GetValue(pVar), SYSVAR_GetDefaultValue(pVar));
      // Every default is shown as a proper text, never as a range complaint.
      EXPECT_EQ(pVar->pTypeOps->pfFormat(pVar, std::array<char, 100>().data(), 100), 0);
    }
    // Two different questions: modified asks whether the value differs from the default, changed
    // whether something tried to set it. Right after Init both are false.
    EXPECT_FALSE(SYSVAR_IsModified(pVar));
    EXPECT_FALSE(SYSVAR_IsChanged(pVar));
    EXPECT_EQ(SYSVAR_GetIndex(pVar), Row.Index);
    EXPECT_EQ(SYSVAR_FindIndex(Row.sName, true), Row.Index);
  }
}

TEST_F(SysVarsTest, Lookup) {
  struct CASE {
    const char* sText;
    bool IsCaseSensitive;
    int Expected;
  } aCases[] = {
      {"PREF_SHOW_SIDEBAR_SRC", true, 59}, {"PREF_SHOW_EXPANSION_BAR", false, 58}, {"0x20", true, 32},
      {"88", true, -1},                    {"-1", true, -1},                       {"var_reset_mode", false, 8},
      {"var_reset_mode", true, -1},        {"pref_show_sidebar_src", false, -1},   {"PREF_PREPEND_FUNC_CLASS_NAMES", true, 51},
      {"", false, -1},
  };
  // The cases cover three ways in. Current names match with or without case as asked. Older names
  // such as PREF_SHOW_SIDEBAR_SRC lead to the present variable (59), but need their exact case
  // even when case is to be ignored. Numbers are taken as an index in decimal or hexadecimal:
  // "0x20" is 32, while "88" is one past the last index 87 and fails like "-1".
  for (const CASE& Case : aCases) {
    EXPECT_EQ(SYSVAR_FindIndex(Case.sText, Case.IsCaseSensitive), Case.Expected) << Case.sText;
  }
  EXPECT_EQ(SYSVAR_Find("var_reset_mode"), Var(8));
  EXPECT_EQ(SYSVAR_Find("010"), Var(8));  // octal
  // Unlike SYSVAR_FindIndex, this lookup does not know the older names, though it ignores case and
  // takes numbers.
  EXPECT_EQ(SYSVAR_Find("PREF_SHOW_SIDEBAR_SRC"), nullptr);
  EXPECT_EQ(SYSVAR_MapLegacyName("PREF_SHOW_CODE_PROFILE_ASM"), "PREF_SHOW_EXEC_COUNTERS_ASM");
  // An unknown name maps to an empty string, and case has to match here too.
  EXPECT_EQ(SYSVAR_MapLegacyName("pref_show_code_profile_asm"), "");
}

// Covers the text parsers of the different variable types. Failure codes depend on the type: text
// without digits gives -4 for the unsigned int depth limit but -1 for the 64-bit file size, a
// minus sign on the unsigned depth limit gives -2, and a value outside the descriptor's limits
// gives -3.
TEST_F(SysVarsTest, SetFromText) {
  struct CASE {
    int Index;
    const char* sText;
    int Result;
    U64 Value;  // expected afterwards
  } aCases[] = {
      {VAR_TRACE_PORT_DELAY_0, "-150000", -3, 2000},
      {VAR_TRACE_PORT_DELAY_0, "-50000", 0, U64(I64(-50000))},
      {VAR_TRACE_PORT_DELAY_1, "- 7", 0, U64(I64(-7))},
      {VAR_TRACE_PORT_DELAY_2, "0x10", 0, 16},
      {PREF_CALLSTACK_DEPTH_LIMIT, "-1", -2, 50},
      {PREF_CALLSTACK_DEPTH_LIMIT, "0x20", 0, 32},
      {PREF_CALLSTACK_DEPTH_LIMIT, "  77abc", 0, 77},
      {PREF_CALLSTACK_DEPTH_LIMIT, "abc", -4, 50},
      {PREF_CALLSTACK_DEPTH_LIMIT, "100001", -3, 50},
      {PREF_CALLSTACK_DEPTH_LIMIT, "99999999999999999999", -3, 50},
      {PREF_SESSION_SAVE_FLAGS, "0xFFFFFFFF", 0, 0xFFFFFFFF},
      {VAR_TRACE_FILE_MAX_SIZE, "010", 0, 8},
      {VAR_TRACE_FILE_MAX_SIZE, "0x123456789A", 0, 0x123456789AULL},
      {VAR_TRACE_FILE_MAX_SIZE, "lots", -1, 4000000000ULL},
      {VAR_SWO_SPEED, "Adaptive", 0, 0xFFFF},
      {VAR_SWO_SPEED, "3000000000", -3, 0},
      {VAR_SWO_SPEED, "nonsense", -3, 0},
      {VAR_RESET_MODE, "Reset & Run", 0, 2},
      {VAR_RESET_MODE, "\"Reset & Halt\"", 0, 0},
      {VAR_RESET_MODE, "reset & run", 0, 2},
      {VAR_RESET_MODE, "7", -1, 1},
      {VAR_TIF_SPEED, "4 MHz", 0, 4000000},
      {VAR_TIF_SPEED, "2", 0, 1000},
      {VAR_TIF_SPEED, "0xFFFF", 0, 0xFFFF},
      {VAR_HSS_SPEED, "max", 0, 0},
  };
  // Numbers follow C notation, so "0x10" is 16 and "010" is octal 8. Leading blanks and trailing
  // letters are tolerated ("  77abc" gives 77), as is a blank after the minus sign ("- 7"). The
  // long string of nines does not fit into 64 bits and is reported as out of range instead of
  // wrapping round to some accepted value.
  for (const CASE& Case : aCases) {
    SCOPED_TRACE(std::string(Var(Case.Index)->sName) + " " + Case.sText);
    // Each case starts from the defaults, so a failed one can be checked against the default and
    // not against what an earlier case left behind.
    SYSVAR_Init();
    // Choice variables accept the text in another case and with quotes around it, or a number. A
    // number that is no listed value can still pick a choice by position: "2" for VAR_TIF_SPEED is
    // the third entry, 1 kHz, hence 1000. "7" is neither a value nor a position of VAR_RESET_MODE
    // and fails with -1, leaving 1.
    EXPECT_EQ(SYSVAR_SetFromText(Var(Case.Index), Case.sText, false), Case.Result);
    // VAR_SWO_SPEED has a plain range but also knows speed words: "Adaptive" is stored as 0xFFFF,
    // and an unknown word counts as out of range (-3).
    EXPECT_EQ(SYSVAR_GetValue(Var(Case.Index)), Case.Value);
    // Changed records the attempt, so callers cannot use it to learn whether a set succeeded; the
    // return value tells that.
    EXPECT_TRUE(SYSVAR_IsChanged(Var(Case.Index)));  // also after a failed parse
  }
}

TEST_F(SysVarsTest, Strings) {
  SYSVAR* pVar = Var(VAR_BREAK_AT_THIS_SYMBOL);
  EXPECT_EQ(SYSVAR_SetValue(pVar, 1, true), -1);
  const QByteArray Name100(100, 'n');
  // 100 characters are accepted but cut to 99, so success does not mean that the whole text was
  // kept.
  EXPECT_EQ(SYSVAR_SetFromText(pVar, Name100.constData(), true), 0);
  EXPECT_EQ(SYSVAR_GetText(pVar), QString(Name100.left(99)));
  // At 101 characters the text is refused and the former 99 characters stay.
  EXPECT_EQ(SYSVAR_SetFromText(pVar, QByteArray(101, 'x').constData(), true), -1);
  EXPECT_EQ(SYSVAR_GetText(pVar), QString(Name100.left(99)));
  // Begins with the default "main", so this also shows that the comparison with the default covers
  // the whole text and not a prefix.
  EXPECT_EQ(SYSVAR_SetFromText(pVar, "mainloop", false), 0);
  EXPECT_TRUE(SYSVAR_IsModified(pVar));
  SYSVAR_ResetToDefault(VAR_BREAK_AT_THIS_SYMBOL);
  EXPECT_EQ(SYSVAR_GetText(pVar), "main");
  EXPECT_FALSE(SYSVAR_IsModified(pVar));
  EXPECT_EQ(SYSVAR_GetValueText(pVar), "main");
}

TEST_F(SysVarsTest, Formatting) {
  struct CASE {
    int Index;
    I64 Value;
    const char* sText;
  } aCases[] = {
      {VAR_TIF_SPEED, 0xFFFF, "Adaptive Speed"},
      {VAR_TIF_SPEED, 4000000, "4 MHz"},
      {VAR_TIF_SPEED, 12345, "12345"},  // not in the list: the speed text
      {VAR_TIF_SPEED, 0, "Auto Speed"},
      {VAR_RESET_MODE, 2, "Reset & Run"},
      {VAR_HSS_SPEED, 0, "max"},
      {VAR_TRACE_PORT_DELAY_3, -100000, "-100000"},
      {VAR_TRACE_PORT_DELAY_3, 100001, "100001"},  // out of range: the speed text
      {PREF_CALLSTACK_DEPTH_LIMIT, 100000, "100000"},
      {VAR_SWO_SPEED, 0, "Automatic"},
      {PREF_MAX_POWER_SAMPLES, 5000000000, "5000000000"},
  };
  // Formats a value as the variable would show it. A listed choice gives its text; a value that is
  // not listed or is out of range falls back to the speed text, which for 12345 is the plain
  // number. For 0 the source differs: "Auto Speed" comes from the choice list of VAR_TIF_SPEED,
  // "Automatic" from the speed text, as VAR_SWO_SPEED has no list.
  for (const CASE& Case : aCases) {
    EXPECT_EQ(SYSVAR_GetValueTextByIndex(Case.Index, Case.Value), Case.sText) << Var(Case.Index)->sName;
  }
  // A candidate value leaves the variable as it was.
  EXPECT_EQ(SYSVAR_GetValueTextByIndex(VAR_ALLOW_BMA_EMULATION, 1), "yes");
  EXPECT_EQ(SYSVAR_GetValueTextByIndex(VAR_ALLOW_BMA_EMULATION), "no");
  EXPECT_FALSE(SYSVAR_IsChanged(Var(VAR_ALLOW_BMA_EMULATION)));

  char acBuf[100];
  // Values set directly are not held to the descriptor's range: 200000 is stored although the
  // limit is 100000. The range shows up on formatting.
  SYSVAR_SetValue(Var(PREF_CALLSTACK_DEPTH_LIMIT), 200000, false);
  // Called through the type operations, the formatter returns -3 and writes a complaint to the
  // buffer, where SYSVAR_GetValueTextByIndex falls back to the number.
  EXPECT_EQ(Var(PREF_CALLSTACK_DEPTH_LIMIT)->pTypeOps->pfFormat(Var(PREF_CALLSTACK_DEPTH_LIMIT), acBuf, 100), -3);
  EXPECT_STREQ(acBuf, "Value 200000 is out of range (Min: 0, Max: 100000)");
  SYSVAR_SetValue(Var(VAR_TRACE_PORT_DELAY_0), U64(I64(-200000)), false);
  EXPECT_EQ(Var(VAR_TRACE_PORT_DELAY_0)->pTypeOps->pfFormat(Var(VAR_TRACE_PORT_DELAY_0), acBuf, 100), -3);
  // The signed type has to read the stored bits back as signed; as unsigned they would print as a
  // huge positive number.
  EXPECT_STREQ(acBuf, "Value -200000 is out of range (Min: -100000, Max: 100000)");
}

TEST_F(SysVarsTest, ChoicesAndRanges) {
  EXPECT_EQ(SYSVAR_ListChoiceTexts(Var(VAR_RESET_MODE)),
            QStringList({"Reset & Halt", "Reset & Break At Symbol", "Reset & Run"}));
  EXPECT_TRUE(SYSVAR_ListChoiceTexts(Var(PREF_CALLSTACK_DEPTH_LIMIT)).isEmpty());
  // For a range the list is just the two limits, so a caller must not offer these as the permitted
  // values.
  EXPECT_EQ(SYSVAR_ListChoiceValues(Var(PREF_CALLSTACK_DEPTH_LIMIT)), QList<I64>({0, 100000}));
  // Derived from the choices by value, not by position: the list starts with 1 and ends with
  // max=0, yet the range runs from 0 to 10000.
  EXPECT_EQ(SYSVAR_FormatValueRange(Var(VAR_HSS_SPEED)), "0 - 10000");
  EXPECT_EQ(SYSVAR_FormatValueRange(Var(VAR_TRACE_PORT_DELAY_0)), "-100000 - 100000");
  EXPECT_EQ(SYSVAR_FormatValueRange(Var(VAR_TRACE_CORE_CLOCK)), "0 - 18446744073709551615");

  QList<SYSVAR_ITEM> aItems;
  ASSERT_TRUE(SYSVAR_ReadChoiceList("a,b=5,c,d=-3,e= 0x10", &aItems));
  QList<I64> aValues;
  for (const SYSVAR_ITEM& Item : aItems) {
    aValues.append(Item.Value);
  }
  // A choice without a number gets the previous value plus one, starting at 0: a is 0, b is 5, c
  // is 6. The -3 is not taken as a number here, so d continues with 7, and the blank before 0x10
  // does no harm.
  EXPECT_EQ(aValues, QList<I64>({0, 5, 6, 7, 16}));
  EXPECT_FALSE(SYSVAR_ReadChoiceList("", &aItems));
  I64 Min = 0, Max = 0;
  // The two keywords are found in upper and lower case, and the limits may be negative or
  // hexadecimal and follow a blank.
  EXPECT_TRUE(SYSVAR_ReadRange("sysvarmin= -5,SYSVARMAX=0x10", &Min, &Max, true));
  EXPECT_EQ(Min, -5);
  EXPECT_EQ(Max, 16);
  // Other keywords do not count as a range, so a choice list with Min and Max as texts is not
  // mistaken for one.
  EXPECT_FALSE(SYSVAR_ReadRange("Min=1,Max=2", &Min, &Max, false));
}

// IsOk has to be checked, as the result alone does not show a failure. A failed speed text returns
// 0, just like the valid "automatic", and a failed choice returns -1, which can be a proper number
// for other variables.
TEST_F(SysVarsTest, ParseValue) {
  bool IsOk = false;
  EXPECT_EQ(SYSVAR_ParseValue(Var(VAR_RESET_MODE), "RESET & RUN", &IsOk), 2);
  EXPECT_TRUE(IsOk);
  EXPECT_EQ(SYSVAR_ParseValue(Var(VAR_RESET_MODE), "2", &IsOk), 2);
  EXPECT_TRUE(IsOk);
  EXPECT_EQ(SYSVAR_ParseValue(Var(VAR_TIF_SPEED), "2", &IsOk), 1000);
  EXPECT_TRUE(IsOk);
  EXPECT_EQ(SYSVAR_ParseValue(Var(VAR_RESET_MODE), "sometimes", &IsOk), -1);
  EXPECT_FALSE(IsOk);
  // No range or sign check takes place: -16 comes back as valid for an unsigned variable, whereas
  // SYSVAR_SetFromText rejects "-1" for it with -2.
  EXPECT_EQ(SYSVAR_ParseValue(Var(PREF_CALLSTACK_DEPTH_LIMIT), "-0x10", &IsOk), -16);
  EXPECT_TRUE(IsOk);
  EXPECT_EQ(SYSVAR_ParseValue(Var(VAR_SWO_SPEED), "automatic", &IsOk), 0);
  EXPECT_TRUE(IsOk);
  EXPECT_EQ(SYSVAR_ParseValue(Var(VAR_SWO_SPEED), "fast", &IsOk), 0);
  EXPECT_FALSE(IsOk);

  // Script constants name choice values once the constants are registered.
  SYSVAR_SetConstHooks({nullptr, nullptr, [](const char* sName, I64* pValue) {
                          *pValue = 2;
                          // The 2 is written before the name is checked, so it is the returned
                          // flag that says whether it applies.
                          return strcmp(sName, "RM_RESET_AND_RUN") == 0;
                        }});
  EXPECT_EQ(SYSVAR_ParseValue(Var(VAR_RESET_MODE), "RM_RESET_AND_RUN", &IsOk), 2);
  EXPECT_TRUE(IsOk);
  SYSVAR_SetConstHooks({nullptr, nullptr, nullptr});
}

TEST_F(SysVarsTest, InitBindsTheDeviceFields) {
  // Static, because the table keeps using their addresses after Init and a lambda without captures
  // can reach them.
  static U32 s_Speed = 4000, s_DRPre = 3, s_IRPre = 9;
  SYSVAR_SetDeviceFieldsProvider([] { return SYSVAR_DEVICE_FIELDS{&s_Speed, &s_DRPre, &s_IRPre}; });
  // The provider takes effect at Init, which binds three variables to the fields it returns:
  // speed, chain position and chain length, in that order.
  SYSVAR_Init();
  EXPECT_EQ(SYSVAR_GetValue(Var(VAR_TIF_SPEED)), 4000u);  // keeps the device's value
  EXPECT_EQ(SYSVAR_GetValue(Var(VAR_TIF_SCAN_CHAIN_POS)), 3u);
  EXPECT_EQ(SYSVAR_SetFromText(Var(VAR_TIF_SCAN_CHAIN_LEN), "12", false), 0);
  EXPECT_EQ(s_IRPre, 12u);
  SYSVAR_SetDeviceFieldsProvider(nullptr);
  // Provider first, Init second: the variables let go of the static fields because Init finds no
  // provider.
  SYSVAR_Init();
  // The unbound variable is back at its default, while the former device field keeps the 12: Init
  // does not reset device fields.
  EXPECT_EQ(SYSVAR_GetValue(Var(VAR_TIF_SCAN_CHAIN_LEN)), 0u);
  EXPECT_EQ(s_IRPre, 12u);
}

}  // namespace
