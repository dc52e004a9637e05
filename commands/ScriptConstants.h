#pragma once
// Named integer constants of commands and project scripts ("RM_RESET_HALT", "BP_TYPE_HARD",
// "FREQ_4_MHZ", "YES" ...): the predefined table, user constants defined by scripts, the
// names of some enumerations, interface speeds and watchpoint error texts. GUI thread only.

#include "base/Types.h"

#include <QString>

struct SCRIPT_CONST {
  I64 Value;
  const char* Name;         // identifier as scripts and commands write it
  const char* DisplayText;  // short text for people; lookups accept it as well
};

// Number of predefined constants; user constants follow them in the list.
constexpr int CONST_NUM_PREDEFINED = 128;
// Longest name of a user constant.
constexpr int CONST_MAX_NAME_LEN = 127;

// Builds the list from the predefined constants when it is empty.
void CONST_InitTable();
// Number of constants in the list (predefined and user constants).
int CONST_GetCount();
// Constant at a list index; null outside the list.
const SCRIPT_CONST* CONST_GetAt(int Index);

// List index of the constant a text names, or -1. Enclosing double quotes are ignored.
// Exact names win over exact display texts, which win over names and then display texts
// compared without regard to case; old names are tried last.
I32 CONST_FindIndex(const QString& sName);
const SCRIPT_CONST* CONST_Find(const char* sName);
const SCRIPT_CONST* CONST_Find(const QString& sName);
// Value of the constant a text names, else the text as a C integer, else -1.
I64 CONST_ParseValue(const QString& sText);
// The same, telling a failure apart from a value of -1: false, and *pValue unchanged,
// when the text is neither a constant nor a C integer.
bool CONST_TryParseValue(const QString& sText, I64* pValue);
// Display text of the constant a name finds; "" when none.
const char* CONST_GetDisplayText(const char* sName);
// The other name of the old-name pair that holds the name (exact comparison); null when none.
const char* CONST_GetAliasPartner(const char* sName);
// Appends a user constant {Value, Name, Name}; the name is cut to CONST_MAX_NAME_LEN
// characters. Returns the new list index.
int CONST_AddUserConst(const QString& sName, I64 Value);

// Interface speeds: 0 "Automatic", 65535 "Adaptive", else hertz.
constexpr I32 CONST_SPEED_AUTO = 0;
constexpr I32 CONST_SPEED_ADAPTIVE = 65535;
// Text of a speed in a per-thread buffer that the next call overwrites.
const char* CONST_FormatSpeed(I32 Speed, bool AsFrequency);
// Speed of a text; -1 when it is no speed.
I32 CONST_ParseSpeed(const char* sText);

// Names of enumeration values, "" for values without a name.
const char* CONST_GetAccessTypeName(I32 Value);
const char* CONST_GetAccessWidthName(I32 Value);
const char* CONST_GetBPStateName(I32 Value);
const char* CONST_GetBPTypeName(I32 Value);
const char* CONST_GetTargetIFName(I32 Value);
const char* CONST_GetHostIFName(I32 Value);
const char* CONST_GetDisplayFormatName(I32 Value);

// The name of a system variable's value among the variable's own constants
// (TIMESTAMP_FORMAT_OFF for the timestamp format 0, "1" for a yes of a yes/no
// variable); null when the variable has no constant for it. A constant of another
// family with the same display text ("None", "Off") is never the answer.
const char* CONST_GetVarValueName(int VarIndex, I64 Value);

// Text of an error code of the probe's data-breakpoint set-up; "" when the code is none.
const char* CONST_GetWatchpointErrorText(I32 Code);
