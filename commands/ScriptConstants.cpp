/*
 * Holds the predefined constants and translates between names, display texts and values. A text
 * goes through CONST_FindIndex to a list index, and CONST_Find and CONST_TryParseValue build on
 * that index; the plain integer reading comes only after the constants have failed. User constants
 * join the same shared list behind the predefined ones, so an index stays valid while the list
 * grows. The way back, from value to name, uses small tables for single enumerations, and for
 * system variables a prefix search over the predefined constants.
 */
#include "commands/ScriptConstants.h"

#include "base/SysVars.h"
#include "base/TextUtils.h"
#include "base/Units.h"

#include <QByteArray>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The predefined constants in their fixed order. Several families share values and
// display texts; lookups take the first match, so the order matters.
const SCRIPT_CONST PredefinedConsts[CONST_NUM_PREDEFINED] = {
    // Reset modes
    {0, "RM_RESET_HALT", "Reset & Halt"},
    {1, "RM_BREAK_AT_SYMBOL", "Reset & Break at Symbol"},
    {2, "RM_RESET_AND_RUN", "Reset & Run"},
    // Connect modes
    {0, "CM_DOWNLOAD_RESET", "Download & Reset Program"},
    {1, "CM_ATTACH", "Attach to Running Program"},
    {2, "CM_ATTACH_HALT", "Attach & Halt Program"},
    // Resume modes
    {0, "GO_USER", "User"},
    {1, "GO_RUN_TO", "Run To"},
    // Number bases
    {2, "NUMBER_BASE_BINARY", "Binary"},
    {10, "NUMBER_BASE_DEC", "Decimal"},
    {16, "NUMBER_BASE_HEX", "Hexadecimal"},
    // Display formats
    {0, "DISPLAY_FORMAT_DEFAULT", "Default"},
    {2, "DISPLAY_FORMAT_BINARY", "Binary"},
    {8, "DISPLAY_FORMAT_CHAR", "Character"},
    {10, "DISPLAY_FORMAT_DEC", "Decimal"},
    {16, "DISPLAY_FORMAT_HEX", "Hexadecimal"},
    // Access widths
    {0, "AW_ANY", "Automatic"},
    {1, "AW_BYTE", "1 Byte"},
    {2, "AW_HALF_WORD", "2 Bytes"},
    {4, "AW_WORD", "4 Bytes"},
    // Access types
    {0, "AT_READ_ONLY", "Read"},
    {1, "AT_WRITE_ONLY", "Write"},
    {2, "AT_READ_WRITE", "Read/Write"},
    {3, "AT_NO_ACCESS", "No Access"},
    // Breakpoint states
    {0, "BP_STATE_OFF", "Off"},
    {1, "BP_STATE_ON", "On"},
    {4, "BP_STATE_DISABLED", "Disabled"},
    {2, "BP_STATE_ON_HIDDEN", "Hidden"},
    {5, "BP_STATE_MIXED", "Mixed"},
    {6, "BP_STATE_UNKNOWN", "Unknown"},
    // Breakpoint types
    {0, "BP_TYPE_ANY", "Any"},
    {1, "BP_TYPE_HARD", "Hardware"},
    {2, "BP_TYPE_SOFT", "Software"},
    {4, "BP_TYPE_RAM", "RAM"},
    {3, "BP_TYPE_FLASH", "Flash"},
    {5, "BP_TYPE_Pending", "Pending"},
    {6, "BP_TYPE_MIXED", "Mixed"},
    // Interface speeds and frequencies
    {0, "FREQ_AUTO", "Automatic"},
    {0xFFFF, "FREQ_ADAPTIVE", "Adaptive"},
    {1, "FREQ_1_HZ", "1 Hz"},
    {2, "FREQ_2_HZ", "2 Hz"},
    {5, "FREQ_5_HZ", "5 Hz"},
    {10, "FREQ_10_HZ", "10 Hz"},
    {20, "FREQ_20_HZ", "20 Hz"},
    {50, "FREQ_50_HZ", "50 Hz"},
    {100, "FREQ_100_HZ", "100 Hz"},
    {200, "FREQ_200_HZ", "200 Hz"},
    {500, "FREQ_500_HZ", "500 Hz"},
    {1000, "FREQ_1_KHZ", "1 kHz"},
    {2000, "FREQ_2_KHZ", "2 kHz"},
    {5000, "FREQ_5_KHZ", "5 kHz"},
    {10000, "FREQ_10_KHZ", "10 kHz"},
    {20000, "FREQ_20_KHZ", "20 kHz"},
    {50000, "FREQ_50_KHZ", "50 kHz"},
    {100000, "FREQ_100_KHZ", "100 kHz"},
    {200000, "FREQ_200_KHZ", "200 kHz"},
    {500000, "FREQ_500_KHZ", "500 kHz"},
    {1000000, "FREQ_1_MHZ", "1 MHz"},
    {2000000, "FREQ_2_MHZ", "2 MHz"},
    {3000000, "FREQ_3_MHZ", "3 MHz"},
    {4000000, "FREQ_4_MHZ", "4 MHz"},
    {5000000, "FREQ_5_MHZ", "5 MHz"},
    {8000000, "FREQ_8_MHZ", "8 MHz"},
    {10000000, "FREQ_10_MHZ", "10 MHz"},
    {12000000, "FREQ_12_MHZ", "12 MHz"},
    {15000000, "FREQ_15_MHZ", "15 MHz"},
    {20000000, "FREQ_20_MHZ", "20 MHz"},
    {25000000, "FREQ_25_MHZ", "25 MHz"},
    {50000000, "FREQ_50_MHZ", "50 MHz"},
    // Yes
    {1, "1", "yes"},
    {1, "YES", "yes"},
    {1, "ON", "yes"},
    {1, "TRUE", "yes"},
    {1, "0x1", "yes"},
    {1, "ACTIVE", "yes"},
    {1, "ENABLED", "yes"},
    // No
    {0, "0", "no"},
    {0, "NO", "no"},
    {0, "OFF", "no"},
    {0, "FALSE", "no"},
    {0, "0x0", "no"},
    {0, "INACTIVE", "no"},
    {0, "DISABLED", "no"},
    // Host interfaces
    {1, "USB", "USB"},
    {2, "IP", "IP"},
    // Target interfaces
    {0, "JTAG", "JTAG"},
    {7, "cJTAG", "cJTAG"},
    {3, "FINE", "FINE"},
    {1, "SWD", "SWD"},
    // Trace sources
    {0, "TRACE_SOURCE_NONE", "None"},
    {1, "TRACE_SOURCE_ETM", "Trace Pins"},
    {2, "TRACE_SOURCE_ETB", "Trace Buffer"},
    {3, "TRACE_SOURCE_SWO", "SWO"},
    // Line-end formats
    {0, "EOL_FORMAT_WIN", "Windows format (CR+LF)"},
    {1, "EOL_FORMAT_UNIX", "Unix format (LF)"},
    {2, "EOL_FORMAT_MAC", "Mac format (CR)"},
    {3, "EOL_FORMAT_NONE", "None"},
    // Code-profile CSV contents
    {0, "CSV_FUNCS", "Functions"},
    {1, "CSV_LINES", "Lines"},
    {2, "CSV_INSTS", "Instructions"},
    // Export option bits
    {8, "EXPORT_FILE_PATHS", "Export file paths"},
    {1, "REMOVE_TRAILING_NOPS", "Remove Trailing NOPs"},
    {2, "DEMANGLED_SYMBOL_NAMES", "Demangled Symbol Names"},
    {4, "EXPORT_AS_CSV", "Export as CSV"},
    // Tracepoint operations
    {0, "TP_OP_START_TRACE", "Start"},
    {1, "TP_OP_STOP_TRACE", "Stop"},
    // Session-file save bits
    {1, "DISABLE_SAVE_WINDOW_LAYOUT", "Do Not Save Window Layout"},
    {2, "DISABLE_SAVE_TABLE_LAYOUT", "Do Not Save Table Layout"},
    {4, "DISABLE_SAVE_OPEN_FILES", "Do Not Save Open Files"},
    {8, "DISABLE_SAVE_BREAKPOINTS", "Do Not Save Breakpoints"},
    {16, "DISABLE_SAVE_EXPRESSIONS", "Do Not Save Expressions"},
    {32, "DISABLE_SAVE_SELECTED_REGS", "Do Not Save Selected Registers"},
    {-1, "DISABLE_SAVE_ANY", "Do Not Save Any Session Information"},
    // Snapshot save bits
    {1, "DISABLE_SAVE_TARGET_MEM", "Do Not Save Target Memory"},
    {2, "DISABLE_SAVE_TARGET_REGS", "Do Not Save Target Registers"},
    {4, "DISABLE_SAVE_TRACE", "Save trace data"},
    {8, "DISABLE_SAVE_POWER_TRACE", "Save power trace data"},
    {16, "DISABLE_SAVE_HSS", "Save symbol trace data"},
    {32, "DISABLE_SAVE_TERMINAL", "Save the terminal log"},
    {64, "DISABLE_SAVE_CONSOLE", "Save the console log"},
    // Power units
    {1000000, "POWER_UNIT_MICROAMPS", "uA"},
    {1000, "POWER_UNIT_MILLIAMPS", "mA"},
    // Call-stack layout
    {0, "LAYOUT_CURR_FRAME_ON_TOP", "Current Frame at Top"},
    {1, "LAYOUT_CURR_FRAME_ON_BOTTOM", "Current Frame at Bottom"},
    // Timestamp formats
    {0, "TIMESTAMP_FORMAT_OFF", "Timestamps Off"},
    {1, "TIMESTAMP_FORMAT_INST_CNT", "Instruction Count"},
    {2, "TIMESTAMP_FORMAT_CYCLES", "Cycles"},
    {3, "TIMESTAMP_FORMAT_TIME", "Time"},
};

// Old names of constants, {old, current}.
const char* const ConstAliasPairs[][2] = {
    {"RM_BREAK_AT_MAIN", "RM_BREAK_AT_SYMBOL"},
    {"AW_AUTO", "AW_ANY"},
    {"DISPLAY_FORMAT_AUTO", "DISPLAY_FORMAT_DEFAULT"},
};

// The constants of a system variable's values: those whose names begin with the
// prefix. Where a family holds more values than the variable (the frequencies), only a
// constant that shows the variable's own choice text counts.
struct VAR_CONST_FAMILY {
  // CONST_GetVarValueName compares this with the index it was asked about; a variable without a
  // row here gets a name only if it is a yes/no variable.
  int VarIndex;
  // Compared case-sensitively with the start of the constant's name. It keeps families apart that
  // share values: 0 is RM_RESET_HALT as well as CM_DOWNLOAD_RESET.
  const char* sPrefix;
  // When set, equal value and prefix are not enough: 0 becomes FREQ_AUTO only if the variable's
  // own text for 0 is "Automatic", ignoring case.
  bool IsByChoiceText;
};

const VAR_CONST_FAMILY VarConstFamilies[] = {
    {VAR_ACCESS_WIDTH, "AW_", false},
    {VAR_BREAKPOINT_TYPE, "BP_TYPE_", false},
    {VAR_CONNECT_MODE, "CM_", false},
    {VAR_HSS_SPEED, "FREQ_", true},
    {VAR_POWER_SAMPLING_SPEED, "FREQ_", true},
    {VAR_RESET_MODE, "RM_", false},
    {VAR_TIF_SPEED, "FREQ_", false},
    {VAR_TRACE_SOURCE, "TRACE_SOURCE_", false},
    {PREF_CALLSTACK_LAYOUT, "LAYOUT_", false},
    {PREF_TERMINAL_EOL_FORMAT, "EOL_FORMAT_", false},
    {PREF_TIMESTAMP_FORMAT, "TIMESTAMP_FORMAT_", false},
};

// The choice list of the yes/no variables, whose values are the constants 0 and 1.
const char* const YesNoChoices = "no=0,yes=1";

// Old word of the automatic interface speed.
const char* const SpeedAliasPair[2] = {"Auto", "Automatic"};

// A user constant owns its texts.
struct USER_CONST {
  // Must be filled before Record, whose two text pointers point into this string, and must not
  // change afterwards.
  std::string sName;
  SCRIPT_CONST Record;
};

// Items mixes pointers into the constant table with pointers into the objects that UserConsts
// owns. Each user constant sits in its own heap object, so growth of either vector moves only
// pointers and the addresses already handed out stay valid.
struct CONST_LIST {
  std::vector<const SCRIPT_CONST*> Items;
  std::vector<std::unique_ptr<USER_CONST>> UserConsts;
};

// The list is created on the first call, so it is ready whatever order the static objects of other
// source files are initialised in. It starts empty; CONST_InitTable fills it.
CONST_LIST& List() {
  static CONST_LIST s_List;
  return s_List;
}

// Linear search by value, because the values have gaps (target interfaces are 0, 1, 3 and 7) and
// cannot serve as array indexes. A miss gives an empty string, never null, so callers can use the
// result directly.
const char* LookupName(const std::pair<I32, const char*>* paNames, int Cnt, I32 Value) {
  for (int i = 0; i < Cnt; ++i) {
    if (paNames[i].first == Value) {
      return paNames[i].second;
    }
  }
  return "";
}

// Takes the array by reference so that the compiler supplies the entry count; a table can gain
// entries without a count to keep in step.
template <int N>
const char* LookupName(const std::pair<I32, const char*> (&aNames)[N], I32 Value) {
  return LookupName(aNames, N, Value);
}

}  // namespace

// An empty list is the sign that nothing has been loaded yet, so repeated calls do nothing.
// Functions that read or extend the list call this first, which makes an explicit call at start-up
// optional.
void CONST_InitTable() {
  CONST_LIST& l = List();
  if (!l.Items.empty()) {
    return;
  }
  // Leaves room for as many user constants as there are predefined ones (128 each) before the
  // vector has to reallocate.
  l.Items.reserve(CONST_NUM_PREDEFINED * 2);
  for (const SCRIPT_CONST& c : PredefinedConsts) {
    l.Items.push_back(&c);
  }
}

int CONST_GetCount() {
  CONST_InitTable();
  return static_cast<int>(List().Items.size());
}

// The result points to the constant itself, not into the vector, so it survives later additions.
// The range check also turns the -1 of a failed CONST_FindIndex into null, which CONST_Find relies
// on.
const SCRIPT_CONST* CONST_GetAt(int Index) {
  CONST_InitTable();
  if (Index < 0 || Index >= static_cast<int>(List().Items.size())) {
    return nullptr;
  }
  return List().Items[Index];
}

// Makes two passes, exact and then case-insensitive, and in each one searches all names before any
// display text. "Disabled" matches no name exactly, so the exact display text of BP_STATE_DISABLED
// wins (value 4); "disabled" has no exact match at all and finds the name DISABLED in the second
// pass (value 0). Within one search the earliest entry wins, so "None" gives TRACE_SOURCE_NONE and
// not EOL_FORMAT_NONE.
I32 CONST_FindIndex(const QString& sText) {
  const QString sName = TEXT_Unquote(sText);
  CONST_InitTable();
  const std::vector<const SCRIPT_CONST*>& Items = List().Items;
  const int Cnt = static_cast<int>(Items.size());
  // Exact spellings first, so that a constant's own name is never taken for the
  // display text of an earlier constant ("DISABLED" is 0, not "Disabled").
  const Qt::CaseSensitivity Passes[] = {Qt::CaseSensitive, Qt::CaseInsensitive};
  for (const Qt::CaseSensitivity cs : Passes) {
    for (int i = 0; i < Cnt; ++i) {
      if (sName.compare(QLatin1String(Items[i]->Name), cs) == 0) {
        return i;
      }
    }
    for (int i = 0; i < Cnt; ++i) {
      if (sName.compare(QLatin1String(Items[i]->DisplayText), cs) == 0) {
        return i;
      }
    }
  }
  // Reached only when no constant in the list matches, so a user constant that bears an old name
  // takes precedence over the alias.
  for (const auto& Pair : ConstAliasPairs) {
    if (sName.compare(QLatin1String(Pair[0]), Qt::CaseInsensitive) == 0) {
      // Looks up the current name from the start. This ends after one step, because each current
      // name is in the predefined table: "aw_auto" leads to AW_ANY.
      return CONST_FindIndex(QLatin1String(Pair[1]));
    }
  }
  return -1;
}

const SCRIPT_CONST* CONST_Find(const QString& sName) { return CONST_GetAt(CONST_FindIndex(sName)); }

const SCRIPT_CONST* CONST_Find(const char* sName) {
  return sName ? CONST_Find(QString::fromLatin1(sName)) : nullptr;
}

// The preset -1 is the failure result, since CONST_TryParseValue leaves it alone on failure. The
// text "-1" and DISABLE_SAVE_ANY give -1 as well, so callers that must tell these apart need
// CONST_TryParseValue.
I64 CONST_ParseValue(const QString& sText) {
  I64 Value = -1;
  CONST_TryParseValue(sText, &Value);
  return Value;
}

bool CONST_TryParseValue(const QString& sText, I64* pValue) {
  // The quotes must go before the number is read, as toLongLong accepts none.
  const QString s = TEXT_Unquote(sText);
  if (const SCRIPT_CONST* pConst = CONST_Find(s)) {
    *pValue = pConst->Value;
    return true;
  }
  bool Ok = false;
  // Base 0 picks the base from the prefix as C does: "10" is 10, "0x10" is 16 and "010" is 8. Text
  // after the digits, an empty text or a value beyond 64 bits clears Ok.
  const qlonglong Value = s.toLongLong(&Ok, 0);
  if (Ok) {
    *pValue = Value;
  }
  return Ok;
}

const char* CONST_GetDisplayText(const char* sName) {
  const SCRIPT_CONST* pConst = CONST_Find(sName);
  return pConst ? pConst->DisplayText : "";
}

// Works in both directions, so "AW_AUTO" gives "AW_ANY" and the reverse. Unlike the alias step of
// CONST_FindIndex, the comparison here is case-sensitive.
const char* CONST_GetAliasPartner(const char* sName) {
  if (!sName) {
    return nullptr;
  }
  for (const auto& Pair : ConstAliasPairs) {
    if (std::strcmp(Pair[0], sName) == 0) {
      return Pair[1];
    }
    if (std::strcmp(Pair[1], sName) == 0) {
      return Pair[0];
    }
  }
  return nullptr;
}

int CONST_AddUserConst(const QString& sName, I64 Value) {
  // Has to come before the append: a user constant in an empty list would make it look loaded, and
  // the predefined constants would never be added.
  CONST_InitTable();
  auto pUser = std::make_unique<USER_CONST>();
  pUser->sName = sName.left(CONST_MAX_NAME_LEN).toStdString();
  // Name and display text share the one owned string, so the constant is found by its name in
  // either search.
  pUser->Record = SCRIPT_CONST{Value, pUser->sName.c_str(), pUser->sName.c_str()};
  CONST_LIST& l = List();
  // Must precede the move below, which leaves pUser null. The record's address stays the same,
  // because moving the pointer does not move the object.
  l.Items.push_back(&pUser->Record);
  l.UserConsts.push_back(std::move(pUser));
  // The first user constant gets index 128, directly behind the predefined ones.
  return static_cast<int>(l.Items.size()) - 1;
}

// The two special values are tested first, so 65535 is shown as "Adaptive" and never as a number
// of hertz. Other negative values than these show as "0". With AsFrequency unset, 4000000 becomes
// the plain digits "4000000".
const char* CONST_FormatSpeed(I32 Speed, bool AsFrequency) {
  thread_local char acSpeed[64];
  QByteArray Text;
  if (Speed == CONST_SPEED_AUTO) {
    Text = "Automatic";
  } else if (Speed == CONST_SPEED_ADAPTIVE) {
    Text = "Adaptive";
  } else if (Speed < 0) {
    Text = "0";
  } else if (AsFrequency) {
    Text = TEXT_FormatFrequency(static_cast<U64>(Speed)).toUtf8();
  } else {
    Text = QByteArray::number(Speed);
  }
  // strncpy writes no terminator when the text fills the space, hence the explicit one below;
  // longer texts are cut to 63 bytes.
  std::strncpy(acSpeed, Text.constData(), sizeof(acSpeed) - 1);
  acSpeed[sizeof(acSpeed) - 1] = '\0';
  return acSpeed;
}

// Counterpart of CONST_FormatSpeed. Failure is -1 because 0 is already taken by the automatic
// speed. Surrounding blanks and letter case do not matter for the words.
I32 CONST_ParseSpeed(const char* sText) {
  if (!sText) {
    return -1;
  }
  const QString s = QString::fromLatin1(sText).trimmed();
  if (s.compare(QLatin1String(SpeedAliasPair[1]), Qt::CaseInsensitive) == 0 ||
      s.compare(QLatin1String(SpeedAliasPair[0]), Qt::CaseInsensitive) == 0) {
    return CONST_SPEED_AUTO;
  }
  if (s.compare(QLatin1String("Adaptive"), Qt::CaseInsensitive) == 0) {
    return CONST_SPEED_ADAPTIVE;
  }
  // A speed is a non-negative 32-bit value; any other number is no speed.
  bool Ok = false;
  const I64 Hertz = TEXT_ParseFrequency(s, &Ok);
  // The range is checked in 64 bits before narrowing: 3000000000 exceeds 2147483647 and gives -1
  // instead of wrapping to some other speed.
  return Ok && Hertz >= 0 && Hertz <= INT32_MAX ? static_cast<I32>(Hertz) : -1;
}

// This and the following name functions each search a table of one family. Searching all constants
// by value alone would return the first family's name, such as RM_RESET_HALT for any 0. The values
// repeat those of PredefinedConsts and have to be kept in step with them.
const char* CONST_GetAccessTypeName(I32 Value) {
  static const std::pair<I32, const char*> Names[] = {
      {0, "AT_READ_ONLY"}, {1, "AT_WRITE_ONLY"}, {2, "AT_READ_WRITE"}, {3, "AT_NO_ACCESS"}};
  return LookupName(Names, Value);
}

const char* CONST_GetAccessWidthName(I32 Value) {
  static const std::pair<I32, const char*> Names[] = {
      {0, "AW_ANY"}, {1, "AW_BYTE"}, {2, "AW_HALF_WORD"}, {4, "AW_WORD"}};
  return LookupName(Names, Value);
}

const char* CONST_GetBPStateName(I32 Value) {
  static const std::pair<I32, const char*> Names[] = {
      {0, "BP_STATE_OFF"},      {1, "BP_STATE_ON"},    {2, "BP_STATE_ON_HIDDEN"},
      {4, "BP_STATE_DISABLED"}, {5, "BP_STATE_MIXED"}, {6, "BP_STATE_UNKNOWN"}};
  return LookupName(Names, Value);
}

const char* CONST_GetBPTypeName(I32 Value) {
  static const std::pair<I32, const char*> Names[] = {
      {0, "BP_TYPE_ANY"}, {1, "BP_TYPE_HARD"},    {2, "BP_TYPE_SOFT"}, {3, "BP_TYPE_FLASH"},
      {4, "BP_TYPE_RAM"}, {5, "BP_TYPE_PENDING"}, {6, "BP_TYPE_MIXED"}};
  return LookupName(Names, Value);
}

const char* CONST_GetTargetIFName(I32 Value) {
  static const std::pair<I32, const char*> Names[] = {{0, "JTAG"}, {1, "SWD"}, {3, "FINE"}, {7, "cJTAG"}};
  return LookupName(Names, Value);
}

const char* CONST_GetHostIFName(I32 Value) {
  static const std::pair<I32, const char*> Names[] = {{1, "USB"}, {2, "IP"}};
  return LookupName(Names, Value);
}

const char* CONST_GetDisplayFormatName(I32 Value) {
  static const std::pair<I32, const char*> Names[] = {{0, "DISPLAY_FORMAT_DEFAULT"},
                                                      {2, "DISPLAY_FORMAT_BINARY"},
                                                      {8, "DISPLAY_FORMAT_CHAR"},
                                                      {10, "DISPLAY_FORMAT_DEC"},
                                                      {16, "DISPLAY_FORMAT_HEX"}};
  return LookupName(Names, Value);
}

// Yes/no variables are answered first, from their choice list. For others the value must be among
// the variable's own choices and a constant of its family must carry it: trace source 0 gives
// TRACE_SOURCE_NONE. User constants are not considered.
const char* CONST_GetVarValueName(int VarIndex, I64 Value) {
  if (VarIndex < 0 || VarIndex >= SYSVAR_COUNT) {
    return nullptr;
  }
  const SYSVAR* pVar = &SysVarTable[VarIndex];
  if (pVar->sValueDescriptor != nullptr && std::strcmp(pVar->sValueDescriptor, YesNoChoices) == 0) {
    // Any value other than 0 and 1 has no name here, even though a script might treat it as true.
    return Value == 0 ? "0" : Value == 1 ? "1" : nullptr;
  }
  for (const VAR_CONST_FAMILY& Family : VarConstFamilies) {
    if (Family.VarIndex != VarIndex || !SYSVAR_ListChoiceValues(pVar).contains(Value)) {
      continue;
    }
    const QString sChoice = SYSVAR_GetValueText(pVar, Value);
    for (const SCRIPT_CONST& c : PredefinedConsts) {
      if (c.Value == Value && std::strncmp(c.Name, Family.sPrefix, std::strlen(Family.sPrefix)) == 0 &&
          (!Family.IsByChoiceText || sChoice.compare(QLatin1String(c.DisplayText), Qt::CaseInsensitive) == 0)) {
        return c.Name;
      }
    }
  }
  return nullptr;
}

// An error code has the top bit set, and the lower bits name the cause. For example, -2147483646
// is 0x80000002 and reports the missing address comparison units. The top bit alone means an
// unknown error; codes without it give "".
const char* CONST_GetWatchpointErrorText(I32 Code) {
  const U32 u = static_cast<U32>(Code);
  constexpr U32 ERROR_BIT = 0x80000000u;
  if (u == ERROR_BIT) {
    return "unknown error";
  }
  if (!(u & ERROR_BIT)) {
    return "";
  }
  static const std::pair<U32, const char*> Texts[] = {
      {1u << 0, "no more events"},
      {1u << 1, "no more address comparision units"},
      {1u << 2, "no more data comparision units"},
      {1u << 5, "address mask invalid or not supported by target device"},
      {1u << 7, "access mask invalid or not supported by target device"},
      {1u << 6, "value mask invalid or not supported by target device"},
  };
  // Only the first matching entry is reported, so table order is priority: with bits 6 and 7 both
  // set, the access mask text is returned.
  for (const auto& Text : Texts) {
    if (u & Text.first) {
      return Text.second;
    }
  }
  return "";
}
