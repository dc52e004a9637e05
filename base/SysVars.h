#pragma once
// The 88 system variables and preferences: 32 system variables (VAR_,
// indexes 0 to 31) that configure the debug connection, trace and sampling
// and belong to a project, and 56 user preferences (PREF_, 32 to 87) kept in
// the settings store. GUI thread only.

#include <QList>
#include <QString>
#include <QStringList>

#include "base/Types.h"

constexpr int SYSVAR_COUNT = 88;
constexpr int SYSVAR_FIRST_PREF = 32;
constexpr int SYSVAR_TEXT_SIZE = 100;   // string values and formatted texts
constexpr int SYSVAR_ITEM_TEXT_LEN = 63;

// Record indexes.
enum SYSVAR_INDEXES {
  VAR_ACCESS_WIDTH, VAR_ALLOW_BMA_EMULATION, VAR_BREAK_AT_THIS_SYMBOL, VAR_BREAKPOINT_TYPE, VAR_CONNECT_MODE,
  VAR_MEM_ZONE_RUNNING, VAR_HSS_SPEED, VAR_POWER_SAMPLING_SPEED, VAR_RESET_MODE, VAR_ZYM_ENABLED, VAR_SWO_CPU_SPEED,
  VAR_SWO_SPEED, VAR_TARGET_POWER_ON, VAR_TIF_SPEED, VAR_TIF_SCAN_CHAIN_POS, VAR_TIF_SCAN_CHAIN_LEN, VAR_TRACE_SOURCE,
  VAR_TRACE_PORT_WIDTH, VAR_TRACE_OVERRIDE_TIMINGS, VAR_TRACE_PORT_DELAY_0, VAR_TRACE_PORT_DELAY_1,
  VAR_TRACE_PORT_DELAY_2, VAR_TRACE_PORT_DELAY_3, VAR_TRACE_INIT_ON_ATTACH, VAR_TRACE_CORE_CLOCK,
  VAR_TRACE_TIMESTAMPS_ENABLED, VAR_TRACE_MAX_INST_CNT, VAR_TRACE_FILE_ENABLED, VAR_TRACE_FILE_PATH,
  VAR_TRACE_FILE_MAX_SIZE, VAR_TRACE_FILE_KEEP_START, VAR_VERIFY_DOWNLOAD,
  PREF_BIN_BLOCK_SEPARATOR, PREF_CG_GROUP_BY_ROOT_FUNCS, PREF_CALLSTACK_LAYOUT, PREF_CALLSTACK_DEPTH_LIMIT,
  PREF_CALLSTACK_PARAM_NAMES, PREF_CALLSTACK_PARAM_VALUES, PREF_CALLSTACK_PARAM_TYPES, PREF_DEC_BLOCK_SEPARATOR,
  PREF_DIALOG_SHOW_DNSA, PREF_DATA_GRAPH_DATA_LIMIT, PREF_FILTER_BARS_DISABLED, PREF_HEX_BLOCK_SEPARATOR,
  PREF_INDENT_INLINE_ASSEMBLY, PREF_LINE_NUMBER_FREQ, PREF_LOCK_HEADER_BAR, PREF_MAX_SYMBOL_MEMBERS,
  PREF_ASK_MAX_SYMBOL_MEMBERS, PREF_HIDE_MEMBER_FUNCS, PREF_MAX_POWER_SAMPLES, PREF_PREFIX_FUNC_CLASS_NAMES,
  PREF_RESET_DIALOG_DNSA, PREF_RESTRICT_SRC_EDIT, PREF_RESIZE_COL_ON_EXPAND, PREF_RESIZE_COL_ON_COLLAPSE,
  PREF_SHOW_ASM_SOURCE, PREF_SHOW_ASM_LABELS, PREF_SHOW_EXP_IDNICATORS, PREF_SHOW_BP_BAR_SRC, PREF_SHOW_BP_BAR_ASM,
  PREF_SHOW_EXEC_COUNTERS_SRC, PREF_SHOW_EXEC_COUNTERS_ASM, PREF_SHOW_PROGBAR_WHILE_RUNNING,
  PREF_SHOW_PROJECT_WARNINGS_DIALOG, PREF_SHOW_CHAR_TEXT, PREF_SHOW_SHORT_TEXT, PREF_SHOW_INT_TEXT,
  PREF_SHOW_CHAR_PTR_TEXT, PREF_SHOW_SHORT_PTR_TEXT, PREF_SHOW_INT_PTR_TEXT, PREF_SHOW_TOOLTIPS,
  PREF_SHOW_TIMESTAMPS_CONSOLE, PREF_SHOW_ENCODINGS_ASM, PREF_SHOW_ENCODINGS_ITRACE, PREF_SHOW_ENCODINGS_SRC,
  PREF_START_WITH_MOST_RECENT_PROJ, PREF_SESSION_SAVE_FLAGS, PREF_TAB_SPACING, PREF_TERMINAL_EOL_FORMAT,
  PREF_TERMINAL_ECHO_INPUT, PREF_TERMINAL_ZERO_TERM_INPUT, PREF_TERMINAL_CLEAR_ON_RESET,
  PREF_TERMINAL_NO_CONTROL_CHARS, PREF_TERMINAL_DATA_LIMIT, PREF_TIMESTAMP_FORMAT, PREF_TIMELINE_TOOLTIPS,
  PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT,
};

struct SYSVAR;

// The operations of one value type.
struct SYSVAR_TYPE_OPS {
  // Writes the current value into acBuf (at most BufSize - 1 characters); 0 or a negative code.
  int (*pfFormat)(const SYSVAR* pVar, char* acBuf, int BufSize);
  // Parses a text and sets the value (with Flag > 0 also the stored value); 0 or a negative code.
  int (*pfParseAndSet)(SYSVAR* pVar, int Flag, const char* sText);
  void (*pfNoop)();
  const char* sTypeName;
};

extern const SYSVAR_TYPE_OPS SYSVAR_OpsSelection;
extern const SYSVAR_TYPE_OPS SYSVAR_OpsUnsigned;
extern const SYSVAR_TYPE_OPS SYSVAR_OpsSigned;
extern const SYSVAR_TYPE_OPS SYSVAR_OpsSpeed;
extern const SYSVAR_TYPE_OPS SYSVAR_OpsString;
extern const SYSVAR_TYPE_OPS SYSVAR_OpsU64;

// One variable. The value pointers address a 32-bit word (selection,
// unsigned, signed, speed), a 64-bit word (unsigned 64) or a text of
// SYSVAR_TEXT_SIZE characters (string).
struct SYSVAR {
  const char* sName;
  const char* sDescription;
  const SYSVAR_TYPE_OPS* pTypeOps;
  void* pValue;
  const void* pDefault;
  void* pStoredValue;
  U32 ProjectFlag;
  const char* sShortName;
  const char* sValueDescriptor;
};

extern SYSVAR SysVarTable[SYSVAR_COUNT];

// What the variables need of the script constants: the interface speed
// texts and the lookup of a named constant. Registered at start-up; until
// then "Automatic", "Adaptive" and plain numbers are understood.
struct SYSVAR_CONST_HOOKS {
  const char* (*pfFormatSpeed)(I32 Speed, bool AsFrequency);  // text in a buffer of its own
  I32 (*pfParseSpeed)(const char* sText);                     // -1 when the text is no speed
  bool (*pfFindConst)(const char* sName, I64* pValue);        // false when no constant has that name
};
void SYSVAR_SetConstHooks(const SYSVAR_CONST_HOOKS& Hooks);
const char* SYSVAR_FormatSpeed(I32 Speed);
I32 SYSVAR_ParseSpeed(const char* sText);

// The device's connection configuration fields that three variables use for
// their current value (VAR_TIF_SPEED, VAR_TIF_SCAN_CHAIN_POS, VAR_TIF_SCAN_CHAIN_LEN).
struct SYSVAR_DEVICE_FIELDS {
  U32* pSpeed;
  U32* pDRPre;
  U32* pIRPre;
};
// The device registers a provider; SYSVAR_Init calls it (which creates the
// device on first use). Without one the three variables keep their own storage.
void SYSVAR_SetDeviceFieldsProvider(SYSVAR_DEVICE_FIELDS (*pfProvider)());
// The variable's own current-value storage in the table's value block.
void* SYSVAR_GetOwnValueSlot(int Index);

// Choice lists and ranges of the value descriptors.
struct SYSVAR_ITEM {
  QString sText;
  I64 Value;
};
// The items of a choice list; false when the descriptor cannot be read.
bool SYSVAR_ReadChoiceList(const char* sDescriptor, QList<SYSVAR_ITEM>* paItems);
// "SysVarMin=a,SysVarMax=b", read as 32 bits; false when it cannot be read.
bool SYSVAR_ReadRange(const char* sDescriptor, I64* pMin, I64* pMax, bool IsSigned);
bool SYSVAR_IsValueInRange(const SYSVAR* pVar, I64 Value);

// Operations on the table.
void SYSVAR_Init();
int SYSVAR_GetIndex(const SYSVAR* pVar);
SYSVAR* SYSVAR_Find(const QString& sText);
int SYSVAR_FindIndex(const QString& sText, bool IsCaseSensitive);
QString SYSVAR_MapLegacyName(const QString& sName);
bool SYSVAR_IsString(const SYSVAR* pVar);
bool SYSVAR_IsSelection(const SYSVAR* pVar);
bool SYSVAR_IsModified(const SYSVAR* pVar);
bool SYSVAR_IsChanged(const SYSVAR* pVar);
U64 SYSVAR_GetDefaultValue(const SYSVAR* pVar);
// The current value as a 64-bit number (32-bit types zero-extended, signed ones sign-extended).
U64 SYSVAR_GetValue(const SYSVAR* pVar);
U64 SYSVAR_GetStoredValue(const SYSVAR* pVar);
// The current text of a string variable.
QString SYSVAR_GetText(const SYSVAR* pVar);
int SYSVAR_SetValue(SYSVAR* pVar, U64 Value, bool AlsoStored);
int SYSVAR_SetFromText(SYSVAR* pVar, const char* sText, bool AlsoStored);
void SYSVAR_ResetToDefault(int Index);
// The text of the current value, or of Value when it is not -1, in a per-thread buffer.
const char* SYSVAR_FormatValue(const SYSVAR* pVar, I64 Value = -1);
QString SYSVAR_GetValueText(const SYSVAR* pVar, I64 Value = -1);
QString SYSVAR_GetValueTextByIndex(int Index, I64 Value = -1);
QStringList SYSVAR_ListChoiceTexts(const SYSVAR* pVar);
QStringList SYSVAR_GetChoiceTexts(const SYSVAR* pVar);
QList<I64> SYSVAR_ListChoiceValues(const SYSVAR* pVar);
QList<I64> SYSVAR_GetChoiceValues(const SYSVAR* pVar);
QString SYSVAR_FormatValueRange(const SYSVAR* pVar);
QString SYSVAR_GetValueRangeText(const SYSVAR* pVar);
// The indexes, ascending, of the variables that a project file carries (non-zero
// project flag). Computed once and kept; every caller gets the same list.
const QList<int>& SYSVAR_GetFlaggedIndexes();
I64 SYSVAR_ParseValue(const SYSVAR* pVar, const QString& sText, bool* pOk);
int SYSVAR_SetSelectionFromText(SYSVAR* pVar, int Flag, const char* sText);

// Preferences in the settings store (groups "AppData", "Preferences", "Preferences").
void SYSVAR_LoadPreferences();
void SYSVAR_SavePreferences();
