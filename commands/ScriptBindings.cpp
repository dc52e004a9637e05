/*
 * Connects script calls to the commands of the action table. Each id gets a plain function that
 * forwards to BIND_CallCommand, which checks text arguments, turns the raw 64-bit arguments into
 * command texts, performs the command, waits for the jobs it starts and narrows the result. What a
 * command needs is found by its name in the tables here and cached at the first use, so a new
 * command may need entries in several of them. Preferences, system variables and direct memory
 * accesses leave this path early and bring their own handling.
 */
#include "commands/ScriptBindings.h"

#include "base/NumberFormat.h"
#include "base/SysVars.h"
#include "commands/ActionRegistry.h"
#include "commands/CommandTable.h"
#include "commands/CommandText.h"
#include "commands/EditActionIds.h"
#include "commands/ScriptConstants.h"
#include "commands/ScriptHost.h"
#include "commands/ScriptLexer.h"
#include "commands/ScriptWaits.h"
#include "commands/ShowActionIds.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QVector>

#include <utility>

using namespace WexAPI;

namespace {

using namespace EditCommandIds;
using namespace ShowCommandIds;

constexpr int TRACE_SOURCE_SWO = 3;

// How a command turns its arguments into texts: one token per text, in order.
//  T text (a checked string)   D decimal   U unsigned decimal   Q 64-bit unsigned decimal
//  A address   H hex of 64 bits   h hex of 32 bits   b hex of 8 bits   8 hex of exactly 8 digits
//  M address form of a 32-bit value   K "1" or "0"   F "false" (takes no argument)
//  RM CM TP AT AS BT CO FO: names of reset modes, connect modes, trace-point operations,
//  access types, access sizes, breakpoint types, colour and font roles   d8 decimal of 8 bits
struct CONVERSION {
  const char* sCommand;
  // Blank-separated tokens in Conversions, but the complete replacement tag in TagExceptions.
  const char* sTokens;
};
// An entry replaces the whole token list derived from the prototype. The string check still
// follows the prototype, so a T here must stand where the prototype has a pointer; otherwise an
// unchecked number would be read as an address.
const CONVERSION Conversions[] = {
    {"File.Load", "T A"},
    {"Edit.Color", "CO T"},
    {"Edit.Font", "FO T"},
    {"Debug.SetNextPC", "A"},
    {"Debug.SetResetMode", "RM"},
    {"Debug.SetConnectMode", "CM"},
    {"Debug.ReadIntoInstCache", "A h"},
    {"Debug.SaveSnapshot", "T U"},
    {"Snapshot.SaveU32", "H h"},
    {"Snapshot.LoadU32", "H"},
    {"Snapshot.ReadU32", "H"},
    {"Util.LogHex", "T H"},
    {"Show.Memory", "A"},
    {"Trace.SetPoint", "TP T"},
    {"Trace.ExportCSV", "T Q"},
    {"Project.AddZYMSearchRange", "A h"},
    {"Project.SetTraceFile", "T Q K"},
    {"Project.DisableSessionSave", "h"},
    {"Target.SetReg", "T H"},
    {"Target.FillMemory", "A h b"},
    {"Target.SaveMemory", "T A h"},
    {"Target.LoadMemory", "T A"},
    {"Target.SetAccessWidth", "U"},
    {"Target.AddMemorySegment", "T A h"},
    {"Break.SetOnSrcEx", "T BT"},
    {"Break.Set", "A"},
    {"Break.Enable", "A"},
    {"Break.Disable", "A"},
    {"Break.Clear", "A"},
    {"Break.SetEx", "A BT"},
    {"Break.SetOnData", "A A AT AS h 8"},
    {"Break.ClearOnData", "A A AT AS h 8"},
    {"Break.EnableOnData", "A A AT AS h 8"},
    {"Break.DisableOnData", "A A AT AS h 8"},
    {"Break.EditOnData", "A A AT AS h 8"},
    {"Break.SetOnSymbol", "T AT AS h M"},
    {"Break.ClearOnSymbol", "T AT AS h M"},
    {"Break.EnableOnSymbol", "T AT AS h M"},
    {"Break.DisableOnSymbol", "T AT AS h M"},
    {"Break.EditOnSymbol", "T AT AS h 8"},
    {"Break.SetVectorCatch", "U"},
    {"Break.SetType", "T d8"},
    {"Break.SetCmdOnAddr", "A T"},
};

// Tags that are not the command name without its dot.
const CONVERSION TagExceptions[] = {
    {"File.ExportDisassembly", "FileExportDasm"}, {"Find.SourceFile", "FindSrcFile"},
    {"Find.Function", "FindFunc"},                {"Debug.SetNextStatement", "DebugSetNextStmnt"},
    {"Break.SetCmdOnAddr", "BreakSetCommandOnAddr"},
};

// What a command waits for after its action.
enum WAIT_CONDITIONS { WAIT_IF_OK, WAIT_ALWAYS };
// Cases that a fixed job list cannot express: the job depends on an argument, a system variable or
// the command itself, or something other than a job has to be awaited.
enum WAIT_SPECIALS { WS_NONE, WS_SESSION, WS_HALT, WS_RESET, WS_ZYM, WS_SWO_CONFIG, WS_SWO_SET, WS_BP_STATE,
                     WS_SAVE_MEMORY };
struct WAIT_RULE {
  const char* sCommands;  // blank-separated command names
  int Condition;
  // Waited for one after the other, in this order.
  QVector<int> Jobs;
  bool DoProcessEvents;
  int Special;
};
// Stands in for commands that have no rule, so a binding's rule pointer is not null once it is set
// up.
const WAIT_RULE& NoWait() {
  static const WAIT_RULE s_None{"", WAIT_IF_OK, {}, false, WS_NONE};
  return s_None;
}
// Built once and constant afterwards, which lets the cached bindings keep pointers to the
// elements.
const QVector<WAIT_RULE>& WaitRules() {
  static const QVector<WAIT_RULE> s_Rules = {
      {"File.Open File.OpenRecent File.Load Debug.Download", WAIT_IF_OK, {JT_END_DOWNLOAD}, false, WS_NONE},
      {"Edit.SysVar", WAIT_IF_OK, {JT_SET_CONFIG_PARAM}, true, WS_NONE},
      {"Tools.TriloSettings", WAIT_IF_OK, {JT_CONFIGURE}, false, WS_NONE},
      {"Debug.Connect Debug.Start", WAIT_IF_OK, {}, false, WS_SESSION},
      {"Debug.Disconnect Debug.Stop", WAIT_IF_OK, {JT_DISCONNECT}, false, WS_NONE},
      {"Debug.Continue", WAIT_IF_OK, {JT_CONTINUE}, false, WS_NONE},
      {"Debug.Halt", WAIT_IF_OK, {JT_HALT}, false, WS_HALT},
      {"Debug.Reset", WAIT_ALWAYS, {}, false, WS_RESET},
      {"Debug.StepInto", WAIT_IF_OK, {JT_STEP_INTO, JT_STEP_INST}, false, WS_NONE},
      {"Debug.StepOver", WAIT_IF_OK, {JT_STEP_OVER, JT_STEP_INST}, false, WS_NONE},
      {"Debug.StepOut", WAIT_IF_OK, {JT_STEP_OUT, JT_STEP_INST}, false, WS_NONE},
      {"Debug.SetNextPC Debug.SetNextStatement", WAIT_IF_OK, {JT_WRITE_REGS}, false, WS_NONE},
      {"Debug.RunTo", WAIT_IF_OK, {JT_RUN_TO}, false, WS_NONE},
      {"Trace.SetPoint Trace.EnablePoint Trace.DisablePoint", WAIT_ALWAYS, {JT_SET_TPS}, false, WS_NONE},
      {"Trace.ClearPoint", WAIT_ALWAYS, {JT_CLEAR_TPS}, false, WS_NONE},
      {"Trace.ClearAllPoints", WAIT_ALWAYS, {JT_CLEAR_ALL_TPS}, false, WS_NONE},
      {"Project.SetDevice Project.SetTriloScript Project.SetTriloLogFile Project.SetHostIF Project.SetTargetIF "
       "Project.SetTIFSpeed Project.SetJTAGConfig Target.SetAccessWidth Target.SetEndianess",
       WAIT_IF_OK, {JT_SET_CONFIG_PARAM}, false, WS_NONE},
      {"Project.SetZYM", WAIT_IF_OK, {}, false, WS_ZYM},
      {"Project.ConfigSWO", WAIT_IF_OK, {JT_START_SWO_TRACE}, false, WS_SWO_CONFIG},
      {"Project.SetSWO", WAIT_IF_OK, {JT_START_SWO_TRACE}, false, WS_SWO_SET},
      {"Target.SetReg", WAIT_IF_OK, {JT_WRITE_REGS, JT_WRITE_MEM, JT_WRITE_SYS_REG}, false, WS_NONE},
      {"Target.FillMemory Target.LoadMemory Exec.Download", WAIT_IF_OK, {JT_WRITE_MEM, JT_END_DOWNLOAD}, false,
       WS_NONE},
      {"Target.SaveMemory", WAIT_IF_OK, {JT_READ_MEM}, false, WS_SAVE_MEMORY},
      {"Exec.Connect", WAIT_IF_OK, {JT_CONNECT}, true, WS_NONE},
      {"Exec.Reset", WAIT_IF_OK, {JT_RESET}, false, WS_HALT},
      {"Exec.Command", WAIT_IF_OK, {JT_EXEC_TRILO_CMD}, false, WS_NONE},
      {"Break.SetOnSrc Break.SetOnSrcEx Break.EnableOnSrc Break.DisableOnSrc Break.SetType", WAIT_IF_OK,
       {JT_SET_BP, JT_SET_BPS}, false, WS_NONE},
      {"Break.ClearOnSrc", WAIT_IF_OK, {JT_CLEAR_BP, JT_CLEAR_BPS}, false, WS_NONE},
      {"Break.Set Break.SetEx Break.Enable Break.Disable", WAIT_IF_OK, {JT_SET_BP}, false, WS_NONE},
      {"Break.Clear", WAIT_IF_OK, {JT_CLEAR_BP}, false, WS_NONE},
      {"Break.ClearAll", WAIT_IF_OK, {JT_CLEAR_ALL_BPS}, false, WS_NONE},
      {"Break.ClearAllOnData", WAIT_IF_OK, {JT_CLEAR_ALL_WPS}, false, WS_NONE},
      {"Break.SetOnData Break.ClearOnData Break.EnableOnData Break.DisableOnData Break.SetOnSymbol "
       "Break.ClearOnSymbol Break.EnableOnSymbol Break.DisableOnSymbol",
       WAIT_IF_OK, {}, false, WS_BP_STATE},
      {"Break.EditOnData Break.EditOnSymbol", WAIT_ALWAYS, {JT_CLEAR_WPS, JT_SET_WPS}, false, WS_NONE},
      {"Break.SetVectorCatch", WAIT_IF_OK, {JT_WRITE_VECTOR_CATCH}, false, WS_NONE},
  };
  return s_Rules;
}

// Results that reach the script with more than the low 32 bits sign-extended.
enum RESULT_FORMS { RF_INT, RF_64, RF_U32, RF_U16, RF_U8 };

// Everything a binding needs of its command, made once from the table.
struct BINDING_INFO {
  QString sTag;
  QStringList aTokens;
  QVector<bool> aIsText;  // per argument of the prototype
  const WAIT_RULE* pWait = nullptr;
  int ResultForm = RF_INT;
};

QString NameOf(int Id) { return ACTION_GetCommandName(Id); }

// Derives the tokens from the parameter types: a char pointer gives T, an unsigned gives U, an
// __int64 gives Q and an int gives D. An empty or void parameter gives no token.
QStringList DefaultTokens(int Id) {
  QStringList Tokens;
  for (const QString& sParam : ACTION_SplitArgs(QString::fromLatin1(ActionTable[Id].Prototype))) {
    const QString s = sParam.simplified();
    if (s.isEmpty() || s == QLatin1String("void")) {
      continue;
    }
    // Tested before the number types, so that a pointer to an unsigned type still counts as text.
    if (s.contains(QLatin1Char('*'))) {
      Tokens << QStringLiteral("T");
    } else if (s.startsWith(QLatin1String("unsigned"))) {
      // Also matches an unsigned __int64, and U keeps only 32 bits. A command with such a
      // parameter needs an entry in Conversions to pass the upper half.
      Tokens << QStringLiteral("U");
    } else if (s.startsWith(QLatin1String("__int64"))) {
      Tokens << QStringLiteral("Q");
    } else {
      Tokens << QStringLiteral("D");
    }
  }
  return Tokens;
}

int ResultFormOf(const QString& sName) {
  static const QHash<QString, int> s_Forms = {
      {"Debug.IsHalted", RF_64},     {"Snapshot.ReadReg", RF_64}, {"Snapshot.ReadU32", RF_U32},
      {"Target.GetReg", RF_64},      {"Target.ReadU64", RF_64},   {"Target.ReadU32", RF_64},
      {"Target.ReadU16", RF_U16},    {"Target.ReadU8", RF_U8},    {"Register.Addr", RF_64},
      {"Elf.GetExprValue", RF_64},   {"Elf.GetBaseAddr", RF_64},  {"Elf.GetEntryPointPC", RF_64},
      {"Elf.GetEntryFuncPC", RF_64}, {"Elf.GetEndianess", RF_64},
  };
  // A command that is not listed returns a signed 32-bit result, so a new one that returns
  // addresses or 64-bit values has to be added above.
  return s_Forms.value(sName, RF_INT);
}

// Fills the cache for the whole table at the first call. The vector is not resized after that, so
// returned references stay valid. The caller must have checked the id's range.
const BINDING_INFO& InfoOf(int Id) {
  static QVector<BINDING_INFO> s_Infos;
  if (s_Infos.isEmpty()) {
    s_Infos.resize(ACTION_COUNT);
    QHash<QString, const WAIT_RULE*> Waits;
    for (const WAIT_RULE& Rule : WaitRules()) {
      for (const QString& sName : QString::fromLatin1(Rule.sCommands).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Inserting replaces an earlier entry: if a name stood in two rules, the later one would
        // apply.
        Waits.insert(sName, &Rule);
      }
    }
    for (int i = 0; i < ACTION_COUNT; i++) {
      BINDING_INFO& Info = s_Infos[i];
      const QString sName = NameOf(i);
      // Break.SetOnData becomes BreakSetOnData, unless an exception below replaces it.
      Info.sTag = QString(sName).remove(QLatin1Char('.'));
      for (const CONVERSION& Ex : TagExceptions) {
        if (sName == QLatin1String(Ex.sCommand)) {
          Info.sTag = QString::fromLatin1(Ex.sTokens);
        }
      }
      // The text flags must be taken from these default tokens before Conversions replaces them,
      // since they are indexed by prototype parameter and not by token.
      Info.aTokens = DefaultTokens(i);
      for (const QString& sToken : Info.aTokens) {
        Info.aIsText << (sToken == QLatin1String("T"));
      }
      for (const CONVERSION& C : Conversions) {
        if (sName == QLatin1String(C.sCommand)) {
          Info.aTokens = QString::fromLatin1(C.sTokens).split(QLatin1Char(' '));
        }
      }
      Info.pWait = Waits.value(sName, &NoWait());
      Info.ResultForm = ResultFormOf(sName);
    }
  }
  return s_Infos[Id];
}

// A value outside the table gives an empty text instead of reading past the array.
const char* NameFromTable(const char* const* paNames, int Count, I64 Value) {
  return (Value >= 0 && Value < Count) ? paNames[Value] : "";
}

QString TokenText(const QString& sToken, I64 v) {
  static const char* const ResetModes[] = {"RM_RESET_HALT", "RM_BREAK_AT_SYMBOL", "RM_RESET_AND_RUN"};
  static const char* const ConnectModes[] = {"CM_DOWNLOAD_RESET", "CM_ATTACH", "CM_ATTACH_HALT"};
  static const char* const TraceOps[] = {"TP_OP_START_TRACE", "TP_OP_STOP_TRACE"};
  static const char* const AccessTypes[] = {"AT_READ_ONLY", "AT_WRITE_ONLY", "AT_READ_WRITE", "AT_NO_ACCESS"};
  // Indexed by the value itself; the empty entry at 3 keeps AW_WORD at 4.
  static const char* const AccessSizes[] = {"AW_ANY", "AW_BYTE", "AW_HALF_WORD", "", "AW_WORD"};
  // Narrowed views of the same raw argument, so that upper bits beyond a parameter's type have no
  // effect. For v = -1, D gives "-1", U gives "4294967295" and d8 gives "255".
  const I32 v32 = I32(v);
  const U32 u32 = U32(v);
  const U8 u8 = U8(v);
  // Project files and the script's strings are UTF-8.
  if (sToken == QLatin1String("T")) return QString::fromUtf8(reinterpret_cast<const char*>(v));
  if (sToken == QLatin1String("D")) return QString::number(v32);
  if (sToken == QLatin1String("U")) return QString::number(u32);
  if (sToken == QLatin1String("Q")) return QString::number(U64(v));
  if (sToken == QLatin1String("A")) return FormatAddress(U64(v));
  if (sToken == QLatin1String("M")) return FormatAddress(u32);
  if (sToken == QLatin1String("H")) return FormatHex(U64(v));
  if (sToken == QLatin1String("h")) return FormatHex(u32);
  if (sToken == QLatin1String("b")) return FormatHex(u8);
  if (sToken == QLatin1String("8")) return TEXT_FormatHex(u32, 8, true);
  if (sToken == QLatin1String("K")) return v != 0 ? QStringLiteral("1") : QStringLiteral("0");
  if (sToken == QLatin1String("d8")) return QString::number(u8);
  if (sToken == QLatin1String("RM")) return QString::fromLatin1(NameFromTable(ResetModes, 3, v32));
  if (sToken == QLatin1String("CM")) return QString::fromLatin1(NameFromTable(ConnectModes, 3, v32));
  if (sToken == QLatin1String("TP")) return QString::fromLatin1(NameFromTable(TraceOps, 2, v32));
  // Only the low 8 bits select the name, so 0x102 counts as 2. The mode names above use all 32
  // bits.
  if (sToken == QLatin1String("AT")) return QString::fromLatin1(NameFromTable(AccessTypes, 4, u8));
  if (sToken == QLatin1String("AS")) return QString::fromLatin1(NameFromTable(AccessSizes, 5, u8));
  if (sToken == QLatin1String("BT")) return QString::fromLatin1(CONST_GetBPTypeName(I32(u8)));
  if (sToken == QLatin1String("CO")) return QString::fromLatin1(SCRIPT_GetColorRoleName(v32));
  if (sToken == QLatin1String("FO")) return QString::fromLatin1(SCRIPT_GetFontRoleName(v32));
  return QString();
}

// Narrows a result to the width and sign the script expects. For 0xFFFFFFFF, the default form
// gives -1, RF_U32 gives 4294967295, RF_U16 gives 65535 and RF_U8 gives 255.
I64 ResultValue(int Form, I64 Result) {
  switch (Form) {
    case RF_64: return Result;
    case RF_U32: return I64(U32(Result));
    case RF_U16: return I64(U16(Result));
    case RF_U8: return I64(U8(Result));
    default: return I64(I32(Result));
  }
}

// Holds the script back until the effects of the command have arrived. The result is read and may
// be replaced: after a reset or a session start, the script gets the outcome of the wait instead
// of the command's own answer.
void WaitAfter(int Id, const WAIT_RULE& Rule, const I64* paArgs, int NumArgs, I64* pResult) {
  const I64 Result = *pResult;
  // Handled before the failure test, because a reset is waited for even after a negative result;
  // the wait function receives that result.
  if (Rule.Special == WS_RESET) {
    *pResult = WaitForResetSettled(Result);
    return;
  }
  // Rules with WAIT_ALWAYS pass this test and wait even after a negative result.
  if (Rule.Condition == WAIT_IF_OK && Result < 0) {
    return;
  }
  // A copy, because the cases below change the list and the rule is shared by later calls.
  QVector<int> Jobs = Rule.Jobs;
  const I64 Arg0 = NumArgs > 0 ? paArgs[0] : 0;
  switch (Rule.Special) {
    // A nonzero argument waits for the start job, zero for the stop job.
    case WS_ZYM: Jobs = {I32(Arg0) != 0 ? JT_START_ZYM : JT_STOP_ZYM}; break;
    case WS_SWO_CONFIG:
      // With any other trace source selected, no start of SWO tracing is waited for.
      if (SYSVAR_GetValue(&SysVarTable[VAR_TRACE_SOURCE]) != TRACE_SOURCE_SWO) {
        Jobs.clear();
      }
      break;
    case WS_SWO_SET:
      if (I32(Arg0) == 0) {
        Jobs.clear();
      }
      break;
    // One rule serves the set, clear, enable and disable commands, so the job is chosen by the
    // breakpoint state that belongs to the action.
    case WS_BP_STATE: Jobs = {ACTION_GetBPStateOfAction(Id) == BP_STATE_OFF ? JT_CLEAR_WPS : JT_SET_WPS}; break;
    default: break;
  }
  for (const int Job : Jobs) {
    WaitForJob(Job, Rule.DoProcessEvents);
  }
  // These waits come after the jobs: Debug.Halt, for example, first waits for its halt job and
  // then for the halt itself.
  if (Rule.Special == WS_SESSION) {
    *pResult = WaitForSessionStart();
  } else if (Rule.Special == WS_HALT) {
    WaitForHalt();
  } else if (Rule.Special == WS_SAVE_MEMORY) {
    // Handles pending events for at most 10 ms. User input stays queued, so a click or key press
    // is not handled in this pause.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  }
}

// Commands that need the device's memory access check before they are performed. The typed reads
// and writes are not among them, since they go through CallMemoryFunction.
bool IsMemoryCommand(const QString& sName) {
  return sName == QLatin1String("Target.FillMemory") || sName == QLatin1String("Target.SaveMemory") ||
         sName == QLatin1String("Target.LoadMemory");
}

I64 EditPreference(const I64* paArgs) {
  const I32 Index = I32(paArgs[0]);
  // The index comes from the script, so its range is checked before it selects a variable. A
  // disabled command is refused too, because ACTION_EditPreference is called directly here.
  if (Index < 0 || Index >= SYSVAR_COUNT || !ACTION_IsEnabled(ID_EDIT_PREFERENCE)) {
    return -1;
  }
  ACTION_EditPreference(Index, U64(paArgs[1]), false, true);
  // The outcome is fetched from the action, as the call above hands none back here.
  return ACTION_GetResult(ID_EDIT_PREFERENCE);
}

// Sets the variable first and then performs the command with the variable's name and its value
// read back as text. The second argument is a number or a string pointer depending on the
// variable, which a prototype cannot express, so the choice is made here.
I64 EditSysVar(const I64* paArgs) {
  const I32 Index = I32(paArgs[0]);
  if (Index < 0 || Index >= SYSVAR_COUNT) {
    return -1;
  }
  SYSVAR* pVar = &SysVarTable[Index];
  if (!SYSVAR_IsString(pVar)) {
    SYSVAR_SetValue(pVar, U64(paArgs[1]), false);
  } else {
    const auto* sText = reinterpret_cast<const char*>(paArgs[1]);
    // The check has to come before the text is used, because the raw argument is only a number
    // that is taken as an address.
    if (SCRIPT_CheckStringArg(sText, "WexAPI::EditSysVar")) {
      SYSVAR_SetFromText(pVar, sText, false);
    }
  }
  const I64 Result = I32(Perform(ID_EDIT_SYSVAR, {QString::fromLatin1(pVar->sName), SYSVAR_GetValueText(pVar)}));
  // BIND_CallCommand returns straight after this function without reaching WaitAfter, so the wait
  // is done here.
  if (Result >= 0) {
    WaitForJob(JT_SET_CONFIG_PARAM, true);
  }
  return Result;
}

// The typed reads and writes and the block read go through the memory access functions.
bool CallMemoryFunction(const QString& sName, const I64* paArgs, I64* pResult) {
  // The sign gives the direction and the magnitude the width in bytes: positive reads, negative
  // writes. A name that is not listed yields 0 and is left to the ordinary path.
  static const QHash<QString, int> s_Sizes = {
      {"Target.ReadU8", 1},   {"Target.ReadU16", 2},  {"Target.ReadU32", 4},  {"Target.ReadU64", 8},
      {"Target.WriteU8", -1}, {"Target.WriteU16", -2}, {"Target.WriteU32", -4}, {"Target.WriteU64", -8},
  };
  if (sName == QLatin1String("Target.ReadMemory")) {
    *pResult = TargetReadMemory(U64(paArgs[0]), U32(paArgs[1]), nullptr, false);
    return true;
  }
  const int Size = s_Sizes.value(sName, 0);
  if (Size > 0) {
    *pResult = TargetReadUInt(U64(paArgs[0]), U8(Size), false);
    return true;
  }
  if (Size < 0) {
    // Cuts the value to the access width: for 2 bytes the mask is 0xFFFF, so 0x12345 is written as
    // 0x2345. Eight bytes are a case of their own because shifting a 64-bit value by 64 is
    // undefined.
    const U64 Mask = Size == -8 ? ~U64(0) : ((U64(1) << (-Size * 8)) - 1);
    *pResult = TargetWriteUInt(U64(paArgs[0]), U8(-Size), U64(paArgs[1]) & Mask);
    return true;
  }
  // Tells the caller to go on with command texts; the result was not touched.
  return false;
}

// One plain function per action id, so that the table holds bare function pointers.
template <size_t Id>
I64 CallBinding(const I64* paArgs, int NumArgs) {
  return BIND_CallCommand(int(Id), paArgs, NumArgs);
}

// A list of the functions rather than one long expression: compilers bound how deeply
// an expression may nest.
template <size_t... Ids>
void RegisterAll(std::index_sequence<Ids...>) {
  // The sequence counts up from 0, so a function's position in the list is its action id.
  static constexpr ACTION_SCRIPT_BINDING s_Bindings[] = {&CallBinding<Ids>...};
  for (size_t Id = 0; Id < sizeof...(Ids); Id++) {
    ACTION_SetScriptBinding(int(Id), s_Bindings[Id]);
  }
}

}  // namespace

QString BIND_GetCommandTag(int ActionId) {
  // An id out of range or without a handler has no tag and gives an empty string.
  return (ActionId >= 0 && ActionId < ACTION_COUNT && ActionTable[ActionId].Handler != nullptr)
             ? InfoOf(ActionId).sTag
             : QString();
}

void BIND_RegisterScriptBindings() {
  // Ids without a handler get a binding as well; calling one returns -1.
  RegisterAll(std::make_index_sequence<ACTION_COUNT>());
}

// The order matters: the id is checked before it indexes a table, and the text arguments before
// anything uses them. After that a call takes one of the special paths or the general one of
// texts, command, wait and result.
I64 BIND_CallCommand(int Id, const I64* paArgs, int NumArgs) {
  if (Id < 0 || Id >= ACTION_COUNT || ActionTable[Id].Handler == nullptr) {
    return -1;
  }
  const BINDING_INFO& Info = InfoOf(Id);
  // The name handed to the string check, such as WexAPI::BreakSetOnDataGen for Break.SetOnData.
  // Register.Addr alone goes without the ending.
  const QByteArray Tag = (Info.sTag == QLatin1String("RegisterAddr") ? QStringLiteral("WexAPI::RegisterAddr")
                                                                      : QStringLiteral("WexAPI::") + Info.sTag +
                                                                            QStringLiteral("Gen"))
                             .toLatin1();
  for (int i = 0; i < Info.aIsText.size(); i++) {
    // The count is tested first, so a missing argument is refused without reading past the array.
    if (Info.aIsText[i] && (i >= NumArgs || !SCRIPT_CheckStringArg(reinterpret_cast<const void*>(paArgs[i]), Tag))) {
      return -1;
    }
  }
  static const I64 Zeros[INTERP_MAX_BUILTIN_ARGS] = {};
  if (NumArgs < Info.aIsText.size()) {
    paArgs = Zeros;  // a direct caller with too few arguments: none is read beyond them
  }
  const QString sName = NameOf(Id);
  if (Id == ID_EDIT_PREFERENCE) {
    return EditPreference(paArgs);
  }
  if (Id == ID_EDIT_SYSVAR) {
    return EditSysVar(paArgs);
  }
  // Without a device the command fails here, and the null test keeps the check from being called
  // on a null pointer.
  if (IsMemoryCommand(sName) && !(SCRIPT_GetDevice() != nullptr && SCRIPT_GetDevice()->CheckTargetMemAccess())) {
    return -1;
  }
  I64 Result = 0;
  // Direct accesses start no command, so they skip the texts and the wait but still get their
  // result narrowed.
  if (CallMemoryFunction(sName, paArgs, &Result)) {
    return ResultValue(Info.ResultForm, Result);
  }
  QStringList Texts;
  int Arg = 0;
  for (const QString& sToken : Info.aTokens) {
    // F takes no argument, so the tokens after it keep their places. The other tokens must not
    // outnumber the prototype's parameters, since the argument count was only checked against
    // those.
    Texts << (sToken == QLatin1String("F") ? QStringLiteral("false") : TokenText(sToken, paArgs[Arg++]));
  }
  // These two get their texts through ACTION_SetArgValues and are then performed with an empty
  // list. A missing text is passed as an empty string.
  if (sName == QLatin1String("Edit.RefreshRate") || sName == QLatin1String("Edit.MemZone")) {
    ACTION_SetArgValues(Id, Texts.value(0), Texts.value(1));
    Texts.clear();
  }
  Result = Perform(Id, Texts);
  WaitAfter(Id, *Info.pWait, paArgs, NumArgs, &Result);
  // Narrowed last, because the wait may have replaced the result.
  return ResultValue(Info.ResultForm, Result);
}

// Calls the command directly, without string checks or a wait, and keeps the low 32 bits of its
// result as a signed number.
int WexAPI::ShowNextResult() { return int(I32(Perform(ID_SHOW_NEXT_RESULT, {}))); }
int WexAPI::ShowPrevResult() { return int(I32(Perform(ID_SHOW_PREV_RESULT, {}))); }
