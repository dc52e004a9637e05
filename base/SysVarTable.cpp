// The table of the 88 system variables and preferences with their value
// storage and the six value types.
#include <QByteArray>

#include <cstdio>
#include <cstring>

#include "base/SysVars.h"

namespace {

// One list of rows is expanded into three value blocks, a compile-time count and the records of
// SysVarTable, so a variable's default, storage, type and texts come from a single row. The blocks
// are filled by position while a record points into them by the variable's name, so the rows must
// stand in the order of the enumerators. The table operations reach a value through the record's
// pointers. SYSVAR_Init may turn three of the current-value pointers to device fields, and
// SYSVAR_GetOwnValueSlot gives the address needed to turn them back.
#define NY "no=0,yes=1"
// Builds a range descriptor as text: RANGE(-100000, 100000) becomes
// "SysVarMin=-100000,SysVarMax=100000". SYSVAR_ReadRange looks for these two keys in this order
// with the comma directly between them, so a renamed key or a blank around the comma makes the
// reading fail. The # operator takes the arguments as written, so they must be plain numbers: the
// name of a constant would land in the text as a name and could not be read as a number.
#define RANGE(a, b) "SysVarMin=" #a ",SysVarMax=" #b
// Fills the descriptor column of the text variables. ParseString and FormatString do not read it;
// the length of a text is limited by ParseString itself and not by these numbers.
#define RANGE_STRING RANGE(0, 0xFFFFFFFF)
// SYSVAR_ReadRange would fold this maximum to 32 bits and give 0xFFFFFFFF, so 64-bit variables do
// not go through it. ParseU64 takes what toULongLong accepts, SYSVAR_IsValueInRange accepts these
// variables without reading the range, and SYSVAR_FormatValueRange reads the two numbers as
// unsigned 64-bit ones, which gives "0 - 18446744073709551615".
#define RANGE_U64 RANGE(0, 0xFFFFFFFFFFFFFFFF)
// A choice descriptor in the form SYSVAR_ReadChoiceList splits: commas part the entries and the
// first equals sign ends the label, so a label can hold neither. The variable holds the number and
// not the position, so a number must keep its meaning when entries are added or moved. The default
// 1 of the three block separator rows selects "Half Space".
#define SEPARATORS "None=0,Half Space=1,Space=2,Comma=3,Colon=4,Underscore=5"

// X(name, type, default number, default text, project flag, display name, description, values);
// an empty description equals the display name.
#define SYSVAR_LIST(X)                                                                                                \
  X(VAR_ACCESS_WIDTH, SEL, 0, "", 1, "MemoryAccessWidth", "Default memory access width",                               \
    "Automatic=0,1 Byte=1,2 Bytes=2,4 Bytes=4")                                                                        \
  X(VAR_ALLOW_BMA_EMULATION, SEL, 0, "", 1, "AllowEmulationOfBMA", "Allow background memory access emulation (halt mode)", NY) \
  X(VAR_BREAK_AT_THIS_SYMBOL, STR, 0, "main", 1, "BreakAtThisSymbol", "Break at this symbol on debug session start",   \
    RANGE_STRING)                                                                                                      \
  X(VAR_BREAKPOINT_TYPE, SEL, 0, "", 1, "BreakpointType", "Permitted breakpoint implementation type",                 \
    "Any=0,Hardware=1,Software=2")                                                                                     \
  X(VAR_CONNECT_MODE, SEL, 0, "", 0, "ConnectMode", "Connection mode",                                                 \
    "Download & Reset Program=0,Attach to Running Program=1,Attach & Halt Program=2")                                  \
  X(VAR_MEM_ZONE_RUNNING, STR, 0, "Default", 1, "MemZoneRunning",                                                     \
    "Default memory zone accessed when the program is running", RANGE_STRING)                                         \
  X(VAR_HSS_SPEED, SEL, 1000, "", 0, "HSSSpeed", "Data graph sampling speed",                                          \
    "1 Hz=1,2 Hz=2,5 Hz=5,10 Hz=10,20 Hz=20,50 Hz=50,100 Hz=100,200 Hz=200,500 Hz=500,1 kHz=1000,2 kHz=2000,"          \
    "5 kHz=5000,10 kHz=10000,max=0")                                                                                   \
  X(VAR_POWER_SAMPLING_SPEED, SEL, 10000, "", 0, "Power sampling speed", "",                                           \
    "1 kHz=1000,2 kHz=2000,4 kHz=4000,5 kHz=5000,10 kHz=10000,12.5 kHz=12500,20 kHz=20000,25 kHz=25000,"               \
    "33.3 kHz=33333,50 kHz=50000,100 kHz=100000")                                                                      \
  X(VAR_RESET_MODE, SEL, 1, "", 1, "ResetMode", "Reset mode",                                                          \
    "Reset & Halt=0,Reset & Break At Symbol=1,Reset & Run=2")                                                          \
  X(VAR_ZYM_ENABLED, SEL, 0, "", 0, "ZYMEnabled", "Enable / Disable ZYM", NY)                                          \
  X(VAR_SWO_CPU_SPEED, SPD, 0, "", 0, "SWOCpuSpeed", "SWO cpu frequency parameter", RANGE(0, 2000000000))              \
  X(VAR_SWO_SPEED, SPD, 0, "", 0, "SWOSpeed", "SWO data transmission speed", RANGE(0, 2000000000))                     \
  X(VAR_TARGET_POWER_ON, SEL, 0, "", 1, "TargetPowerOn", "Trilo supplies power to the target", NY)                     \
  X(VAR_TIF_SPEED, SEL, 0, "", 0, "TIFSpeedHZ", "Target interface speed",                                              \
    "Auto Speed=0,Adaptive Speed=0xFFFF,1 kHz=1000,2 kHz=2000,5 kHz=5000,10 kHz=10000,20 kHz=20000,50 kHz=50000,"      \
    "100 kHz=100000,200 kHz=200000,500 kHz=500000,1 MHz=1000000,2 MHz=2000000,3 MHz=3000000,4 MHz=4000000,"            \
    "5 MHz=5000000,8 MHz=8000000,10 MHz=10000000,12 MHz=12000000,15 MHz=15000000,20 MHz=20000000,25 MHz=25000000,"     \
    "50 MHz=50000000")                                                                                                 \
  X(VAR_TIF_SCAN_CHAIN_POS, SEL, 0, "", 0, "ScanChainPosition", "JTAG scan-chain position",                            \
    "0=0,1=1,2=2,3=3,4=4,5=5,6=6,7=7")                                                                                 \
  X(VAR_TIF_SCAN_CHAIN_LEN, UNS, 0, "", 0, "ScanChainLength", "JTAG scan-chain length", RANGE(0, 1000000000))          \
  X(VAR_TRACE_SOURCE, SEL, 0, "", 0, "TraceSource", "Trace source", "None=0,Trace Pins=1,Trace Buffer=2,SWO=3")        \
  X(VAR_TRACE_PORT_WIDTH, SEL, 4, "", 0, "TracePortWidth", "Trace port width", "1 bit=1,2 bit=2,4 bit=4")              \
  X(VAR_TRACE_OVERRIDE_TIMINGS, SEL, 0, "", 0, "TraceOverrideTimings", "Override trace timings", NY)                   \
  X(VAR_TRACE_PORT_DELAY_0, SIG, 2000, "", 0, "TracePortDelay0", "Trace port data line 0 delay [ps]",                  \
    RANGE(-100000, 100000))                                                                                            \
  X(VAR_TRACE_PORT_DELAY_1, SIG, 2000, "", 0, "TracePortDelay1", "Trace port data line 1 delay [ps]",                  \
    RANGE(-100000, 100000))                                                                                            \
  X(VAR_TRACE_PORT_DELAY_2, SIG, 2000, "", 0, "TracePortDelay2", "Trace port data line 2 delay [ps]",                  \
    RANGE(-100000, 100000))                                                                                            \
  X(VAR_TRACE_PORT_DELAY_3, SIG, 2000, "", 0, "TracePortDelay3", "Trace port data line 3 delay [ps]",                  \
    RANGE(-100000, 100000))                                                                                            \
  X(VAR_TRACE_INIT_ON_ATTACH, SEL, 1, "", 0, "TraceInitOnAttach", "Explicitly initialize trace cache on program attach", NY) \
  X(VAR_TRACE_CORE_CLOCK, U64, 100000000, "", 0, "TraceCoreClock", "CPU Clock [Hz]", RANGE_U64)                        \
  X(VAR_TRACE_TIMESTAMPS_ENABLED, SEL, 1, "", 0, "TraceTimeStampsEnabled", "Enable / Disable ITM timestamps", NY)      \
  X(VAR_TRACE_MAX_INST_CNT, U64, 10000000, "", 0, "TraceMaxInstCnt", "Maximum number of traced instructions", RANGE_U64) \
  X(VAR_TRACE_FILE_ENABLED, SEL, 0, "", 0, "TraceFileEnabled", "Enable / Disable trace file", NY)                      \
  X(VAR_TRACE_FILE_PATH, STR, 0, "", 0, "TraceFilePath", "Trace file path", RANGE_STRING)                              \
  X(VAR_TRACE_FILE_MAX_SIZE, U64, 4000000000, "", 0, "TraceFileMaxSize", "Maximum trace file size (bytes)", RANGE_U64) \
  X(VAR_TRACE_FILE_KEEP_START, SEL, 1, "", 0, "TraceFileKeepStart", "Stop recording when file size reached", NY)       \
  X(VAR_VERIFY_DOWNLOAD, SEL, 1, "", 1, "VerifyDownload", "Verify download of program images", NY)                     \
  X(PREF_BIN_BLOCK_SEPARATOR, SEL, 1, "", 0, "Binary block separator", "", SEPARATORS)                                 \
  X(PREF_CG_GROUP_BY_ROOT_FUNCS, SEL, 1, "", 0, "Group by root functions", "", NY)                                     \
  X(PREF_CALLSTACK_LAYOUT, SEL, 0, "", 0, "Callstack Layout", "",                                                      \
    "Current Frame at Top=0,Current Frame at Bottom=1")                                                                \
  X(PREF_CALLSTACK_DEPTH_LIMIT, UNS, 50, "", 0, "Callstack Depth Limit", "", RANGE(0, 100000))                         \
  X(PREF_CALLSTACK_PARAM_NAMES, SEL, 0, "", 0, "Show Parameter Names", "", NY)                                         \
  X(PREF_CALLSTACK_PARAM_VALUES, SEL, 0, "", 0, "Show Parameter Values", "", NY)                                       \
  X(PREF_CALLSTACK_PARAM_TYPES, SEL, 0, "", 0, "Show Parameter Types", "", NY)                                         \
  X(PREF_DEC_BLOCK_SEPARATOR, SEL, 1, "", 0, "Decimal block separator", "", SEPARATORS)                                \
  X(PREF_DIALOG_SHOW_DNSA, SEL, 1, "", 0, "Show dialog option \"do not show again\"", "", NY)                          \
  X(PREF_DATA_GRAPH_DATA_LIMIT, U64, 16000, "", 0, "Data limit (KB)", "Data graph window data limit (KB)", RANGE_U64)  \
  X(PREF_FILTER_BARS_DISABLED, SEL, 0, "", 0, "Globally hide filter bars", "", NY)                                     \
  X(PREF_HEX_BLOCK_SEPARATOR, SEL, 1, "", 0, "Hexadecimal block separator", "", SEPARATORS)                            \
  X(PREF_INDENT_INLINE_ASSEMBLY, SEL, 1, "", 0, "Indent inline assembly code", "", NY)                                 \
  X(PREF_LINE_NUMBER_FREQ, SEL, 2, "", 0, "Line number frequency", "",                                                 \
    "Off=0,Current Line=1,All Lines=2,Every 5 Lines=3,Every 10 Lines=4")                                               \
  X(PREF_LOCK_HEADER_BAR, SEL, 1, "", 0, "Lock header bar", "", NY)                                                    \
  X(PREF_MAX_SYMBOL_MEMBERS, UNS, 512, "", 0, "Symbol member count display limit", "", RANGE(0, 100000))              \
  X(PREF_ASK_MAX_SYMBOL_MEMBERS, SEL, 1, "", 0, "Ask for symbol member display limit", "", NY)                         \
  X(PREF_HIDE_MEMBER_FUNCS, SEL, 0, "", 0, "Hide C++ class member functions", "", NY)                                  \
  X(PREF_MAX_POWER_SAMPLES, U64, 10000000, "", 0, "Maximum sample count", "", RANGE_U64)                               \
  X(PREF_PREFIX_FUNC_CLASS_NAMES, SEL, 1, "", 0, "Prefix class names to C++ member functions", "", NY)                 \
  X(PREF_RESET_DIALOG_DNSA, SEL, 0, "", 0, "Reset all dialog options \"do not show again\"", "", NY)                   \
  X(PREF_RESTRICT_SRC_EDIT, SEL, 0, "", 0, "Document editing restriction", "",                                         \
    "no restriction=0,not while debugging=1,never allow editing=2")                                                    \
  X(PREF_RESIZE_COL_ON_EXPAND, SEL, 0, "", 0, "Resize column when item is expanded", "", NY)                           \
  X(PREF_RESIZE_COL_ON_COLLAPSE, SEL, 0, "", 0, "Resize column when item is collapsed", "", NY)                        \
  X(PREF_SHOW_ASM_SOURCE, SEL, 1, "", 0, "Show source", "Show source code in disassembly", NY)                         \
  X(PREF_SHOW_ASM_LABELS, SEL, 1, "", 0, "Show labels", "Show labels in disassembly", NY)                              \
  X(PREF_SHOW_EXP_IDNICATORS, SEL, 1, "", 0, "Show expansion indicators", "", NY)                                      \
  X(PREF_SHOW_BP_BAR_SRC, SEL, 1, "", 0, "Show breakpoint bar", "Show breakpoint bar in source viewer", NY)             \
  X(PREF_SHOW_BP_BAR_ASM, SEL, 1, "", 0, "Show breakpoint bar", "Show breakpoint bar in disassembly window", NY)        \
  X(PREF_SHOW_EXEC_COUNTERS_SRC, SEL, 0, "", 0, "Show execution counters", "Show code profile in source viewer", NY)   \
  X(PREF_SHOW_EXEC_COUNTERS_ASM, SEL, 0, "", 0, "Show execution counters", "Show code profile in disassembly window", NY) \
  X(PREF_SHOW_PROGBAR_WHILE_RUNNING, SEL, 0, "", 0, "Show progress bar while running", "", NY)                         \
  X(PREF_SHOW_PROJECT_WARNINGS_DIALOG, SEL, 1, "", 0, "Show a popup dialog when project settings are erroneous", "", NY) \
  X(PREF_SHOW_CHAR_TEXT, SEL, 1, "", 0, "Show text value for type (u)char", "", NY)                                    \
  X(PREF_SHOW_SHORT_TEXT, SEL, 0, "", 0, "Show text value for type (u)short", "", NY)                                  \
  X(PREF_SHOW_INT_TEXT, SEL, 0, "", 0, "Show text value for type (u)int", "", NY)                                      \
  X(PREF_SHOW_CHAR_PTR_TEXT, SEL, 1, "", 0, "Show text value for type (u)char*", "", NY)                               \
  X(PREF_SHOW_SHORT_PTR_TEXT, SEL, 0, "", 0, "Show text value for type (u)short*", "", NY)                             \
  X(PREF_SHOW_INT_PTR_TEXT, SEL, 0, "", 0, "Show text value for type (u)int*", "", NY)                                 \
  X(PREF_SHOW_TOOLTIPS, SEL, 1, "", 0, "Show tooltips", "", NY)                                                        \
  X(PREF_SHOW_TIMESTAMPS_CONSOLE, SEL, 0, "", 0, "Show timestamps", "Show timestamps in console window", NY)           \
  X(PREF_SHOW_ENCODINGS_ASM, SEL, 0, "", 0, "Show instruction encodings",                                              \
    "Show instruction encodings in disassembly window", NY)                                                            \
  X(PREF_SHOW_ENCODINGS_ITRACE, SEL, 0, "", 0, "Show instruction encodings",                                           \
    "Show instruction encodings in instruction trace window", NY)                                                      \
  X(PREF_SHOW_ENCODINGS_SRC, SEL, 0, "", 0, "Show instruction encodings",                                              \
    "Show instruction encodings in source viewer", NY)                                                                 \
  X(PREF_START_WITH_MOST_RECENT_PROJ, SEL, 0, "", 0, "Open the most recent project on startup",                        \
    "Open the most recent poject on startup", NY)                                                                      \
  X(PREF_SESSION_SAVE_FLAGS, UNS, 0, "", 0, "Session information not to be safed",                                     \
    "Session information not to be saved", RANGE(0, 0xFFFFFFFF))                                                       \
  X(PREF_TAB_SPACING, SEL, 2, "", 0, "Tab spacing", "Source viewer tab spacing", "0=0,1=1,2=2,3=3,4=4,5=5,6=6,7=7,8=8") \
  X(PREF_TERMINAL_EOL_FORMAT, SEL, 1, "", 0, "Newline input termination format",                                       \
    "Terminal window newline input termination format",                                                                \
    "Windows format (CR+LF)=0,Unix format (LF)=1,Mac format (CR)=2,None=3")                                            \
  X(PREF_TERMINAL_ECHO_INPUT, SEL, 0, "", 0, "Echo input", "Terminal window echo input", NY)                           \
  X(PREF_TERMINAL_ZERO_TERM_INPUT, SEL, 0, "", 0, "Zero-terminate input", "Terminal zero terminate input", NY)         \
  X(PREF_TERMINAL_CLEAR_ON_RESET, SEL, 0, "", 0, "Clear on reset", "Clear window when program is reset", NY)           \
  X(PREF_TERMINAL_NO_CONTROL_CHARS, SEL, 1, "", 0, "Supress control characters",                                       \
    "Suppress control characters in terminal window", NY)                                                              \
  X(PREF_TERMINAL_DATA_LIMIT, UNS, 10000, "", 0, "Data limit (KB)", "Terminal window data limit (KB)",                 \
    RANGE(0, 0xFFFFFFFF))                                                                                              \
  X(PREF_TIMESTAMP_FORMAT, SEL, 3, "", 0, "Timestamps/Timescale", "", "Off=0,Instruction Count=1,Cycles=2,Time=3")     \
  X(PREF_TIMELINE_TOOLTIPS, SEL, 7, "", 0, "Tooltips", "",                                                             \
    "None=0,Only Sample Cursor=1,Only Hover Cursor=2,Sample + Hover Cursor=3,Only Reference Cursor=4,"                 \
    "Sample + Reference Cursor=5,Hover + Reference Cursor=6,All=7")                                                    \
  X(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, UNS, 60000, "", 0, "Execution Time Limit (ms)", "", RANGE(0, 0xFFFFFFFF))

// Every variable has one slot in each of the three value blocks; the member
// its type uses holds the value.
struct SYSVAR_SLOT {
  // Holds selections, unsigned and signed numbers and speeds. A signed value is kept as its two's
  // complement bits: -100000 is held as 0xFFFE7960 and gets its sign back by a cast to I32 when it
  // is read or shown.
  U32 Word;
  // Used by the U64 rows, whose values may pass 32 bits. It is a member of its own and not an
  // overlay on Word, so the pointer type used for access must follow the variable's type.
  U64 Word64;
  // SYSVAR_Init and SYSVAR_ResetToDefault copy the full SYSVAR_TEXT_SIZE bytes between blocks, so
  // the array must have this size in the default, current and stored slots alike. ParseString
  // keeps at most SYSVAR_TEXT_SIZE - 1 bytes to leave room for the terminator.
  char acText[SYSVAR_TEXT_SIZE];
};

// Turns a row into the initialiser of one slot. The number goes into both numeric members and the
// text into acText, so the type need not be looked at here. VAR_BREAK_AT_THIS_SYMBOL gives {0, 0,
// "main"}, and VAR_TRACE_FILE_MAX_SIZE puts 4000000000 into both numbers, which still fits U32.
// The casts let a negative default through, which the braces would otherwise refuse as a narrowing
// conversion. A default text that does not fit the array with its terminator fails to compile.
#define SYSVAR_DEFAULT(Name, Type, Number, Text, Project, Short, Desc, Values) {U32(Number), U64(Number), Text},
// The reference for SYSVAR_IsModified and the source for SYSVAR_Init and SYSVAR_ResetToDefault.
// Constant data may lie in read-only memory, so nothing may write through a record's pointer to
// it.
constexpr SYSVAR_SLOT s_aDefault[SYSVAR_COUNT] = {SYSVAR_LIST(SYSVAR_DEFAULT)};
// The live values, filled with the defaults so that the records lead to usable values even before
// SYSVAR_Init runs. The slots of VAR_TIF_SPEED, VAR_TIF_SCAN_CHAIN_POS and VAR_TIF_SCAN_CHAIN_LEN
// lie idle while SYSVAR_Init has bound their records to device fields.
SYSVAR_SLOT s_aCurrent[SYSVAR_COUNT] = {SYSVAR_LIST(SYSVAR_DEFAULT)};
// A second copy, which the setters write when the caller asks for it with Flag above 0 or
// AlsoStored, and SYSVAR_Init fills with the default. It can therefore differ from the current
// value: SYSVAR_ResetToDefault, for one, changes the current value and leaves this one.
SYSVAR_SLOT s_aStored[SYSVAR_COUNT] = {SYSVAR_LIST(SYSVAR_DEFAULT)};

// Swallows the row's arguments and yields +1, so the list turns into a sum with one term per row
// that is known at compile time.
#define SYSVAR_COUNT_ONE(...) +1
// An array with too few initialisers still compiles and gets zeroed entries at its end, which
// would leave records without name, type and value pointers for the lookup loops to run into. The
// sum catches this. It compares the number of rows and not their order, so the row of a new
// variable must be put at the place its enumerator has.
static_assert(0 SYSVAR_LIST(SYSVAR_COUNT_ONE) == SYSVAR_COUNT, "one entry per variable");

// These names give the slot member for a type tag. SYSVAR_RECORD pastes the tag behind MEMBER_ and
// OPS_, so a new tag needs a line in both groups or its rows do not compile. The member must also
// agree with ReadNumber and WriteNumber, which access a number as U32 unless its type is
// SYSVAR_OpsU64.
#define MEMBER_SEL Word
#define MEMBER_UNS Word
#define MEMBER_SIG Word
#define MEMBER_SPD Word
#define MEMBER_U64 Word64
// The address of the array is also the address of its first character, so the record's pointer can
// be used directly as a C string.
#define MEMBER_STR acText
// These names link a type tag to the functions of its type. The address of the ops object also
// serves as the type's identity, because SYSVAR_IsString, SYSVAR_IsSelection and
// SYSVAR_GetOwnValueSlot compare pointers, so a type needs exactly one such object.
#define OPS_SEL SYSVAR_OpsSelection
#define OPS_UNS SYSVAR_OpsUnsigned
#define OPS_SIG SYSVAR_OpsSigned
// Speeds carry the same type text as unsigned numbers but are formatted and parsed through the
// speed hooks. With the default hooks, "Adaptive" can thus be given in place of 65535.
#define OPS_SPD SYSVAR_OpsSpeed
#define OPS_U64 SYSVAR_OpsU64
#define OPS_STR SYSVAR_OpsString

}  // namespace

// Builds one record. #Name makes the spelled enumerator the text that lookups compare, so renaming
// an enumerator also changes the name by which it is found. The tag is pasted and then expanded
// again: SEL gives OPS_SEL and from it SYSVAR_OpsSelection, and MEMBER_SEL and from it Word. The
// three pointers must lead to the same member, since one function reads through each of them. For
// PREF_TIMELINE_TOOLTIPS the empty description is replaced, so both texts are "Tooltips".
#define SYSVAR_RECORD(Name, Type, Number, Text, Project, Short, Desc, Values)                                        \
  {#Name,                                                                                                              \
   (Desc)[0] ? (Desc) : (Short),                                                                                       \
   &OPS_##Type,                                                                                                        \
   &s_aCurrent[Name].MEMBER_##Type,                                                                                    \
   &s_aDefault[Name].MEMBER_##Type,                                                                                    \
   &s_aStored[Name].MEMBER_##Type,                                                                                     \
   Project,                                                                                                            \
   Short,                                                                                                              \
   Values},
// Not const, because SYSVAR_Init redirects pValue in three records. A record's position is its
// identity: SYSVAR_GetIndex derives it from the address, s_Changed has one bit per position, and
// the text "3" finds the fourth record, VAR_BREAKPOINT_TYPE. Moving a row therefore changes what
// such a number means.
SYSVAR SysVarTable[SYSVAR_COUNT] = {SYSVAR_LIST(SYSVAR_RECORD)};

// Works from the index and the type and not from pValue, because pValue may point to a device
// field at that time. SYSVAR_Init uses the result to lead it back to the variable's own slot. The
// member chosen here must match the one MEMBER_ names for the type.
void* SYSVAR_GetOwnValueSlot(int Index) {
  // The last accepted index is 87; 88 and negative numbers give a null pointer.
  if (Index < 0 || Index >= SYSVAR_COUNT) {
    return nullptr;
  }
  const SYSVAR_TYPE_OPS* pOps = SysVarTable[Index].pTypeOps;
  if (pOps == &SYSVAR_OpsString) {
    return s_aCurrent[Index].acText;
  }
  // The cast gives both branches the common type void*; U64* and U32* have none and the
  // conditional would not compile. The three variables SYSVAR_Init asks for are two selections and
  // an unsigned number, so they take the second branch.
  return pOps == &SYSVAR_OpsU64 ? static_cast<void*>(&s_aCurrent[Index].Word64) : &s_aCurrent[Index].Word;
}
