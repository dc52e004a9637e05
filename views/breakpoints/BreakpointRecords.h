#pragma once
// The breakpoint records as the windows and commands see them: code breakpoints on an
// address or a source line, data breakpoints and tracepoints, with the texts that the
// tables, the commands and the dialogs show for them and the builders that read them
// from command arguments. Plain values, copied freely. GUI thread only.

#include <QList>
#include <QString>
#include <QStringList>

#include "base/Types.h"
#include "debuginfo/SrcLoc.h"
#include "gui/ItemDelegate.h"
#include "target/DeviceTypes.h"


// The task list of the RTOS window, as breakpoint task filters and the Breakpoint
// Properties dialog read it (registered by the program's wiring; without it, or while
// HasTaskList answers false, there is no RTOS window). UpdateTasks re-reads the list from
// the RTOS plug-in; the current row is the running task's (-1 for none), the active row
// the one whose task the debugger shows or the user chose last; FindTaskRow gives the first
// row of the name, 0 when none has it; GetTaskId and GetTaskName read a row (the ID column
// as hexadecimal, else row + 1).
struct BREAK_TASK_HOOKS {
  bool (*pfHasTaskList)() = nullptr;
  void (*pfUpdateTasks)() = nullptr;
  int (*pfGetNumTasks)() = nullptr;
  int (*pfGetCurrentRow)() = nullptr;
  int (*pfGetActiveRow)() = nullptr;
  int (*pfFindTaskRow)(const QString& sName) = nullptr;
  U32 (*pfGetTaskId)(int Row) = nullptr;
  QString (*pfGetTaskName)(int Row) = nullptr;
};
void BREAK_SetTaskHooks(const BREAK_TASK_HOOKS& Hooks);
// The hooks while an RTOS window exists, else null.
const BREAK_TASK_HOOKS* BREAK_GetTaskList();

// The condition block of a code breakpoint.
struct BP_CONDITION {
  QString Condition;
  QString TaskName;
  bool DoTriggerOnChange = false;
  bool DoReloadSkip = false;
  U32 SkipCount = 0;
};

// The extra actions run when the target halts at a breakpoint.
struct BP_EXTRA_ACTIONS {
  QString ConsoleMsg;
  QString PopupMsg;
  QString ScriptCallback;
};

// A code breakpoint (the device's own table entry is the BP record). The default record
// stands for "none".
struct BP_RECORD {
  U64 Addr = ~0ull;  // all ones for a breakpoint given only by a source location
  CSrcLoc SrcLoc;
  U32 PermittedImpl = BP_TYPE_ANY;
  U32 ActualImpl = BP_TYPE_HARD;
  I32 State = BP_STATE_OFF;
  U64 HitCount = 0;
  U64 LastCondValue = ~0ull;  // all ones: no value yet
  BP_CONDITION Cond;
  BP_EXTRA_ACTIONS Actions;
  QString CodeText;        // the source line's or the instruction's text
  bool IsDerived = false;  // an instruction breakpoint that a source breakpoint produced

  BP_RECORD() = default;
  BP_RECORD(U64 a, I32 s, U32 Permitted) : Addr(a), PermittedImpl(Permitted), State(s) {}
  explicit BP_RECORD(const CSrcLoc& Loc) : SrcLoc(Loc) {}

  bool IsValid() const { return SrcLoc.IsValid() || Addr != ~0ull; }
  BP_CONDITION GetCondition() const { return Cond; }
  BP_EXTRA_ACTIONS GetExtraActions() const { return Actions; }
  QString GetCodeText() const { return CodeText; }
  // The address breakpoint made from a source breakpoint.
  BP_RECORD WithAddress(U64 a) const;
  // Takes the other record's address, state, permitted type, condition block and extra
  // actions where this record still has the default value; its other values stay.
  void FillDefaultsFrom(const BP_RECORD& Other);
  // "0x" and the address, or the numeric source-location descriptor (commands).
  QString GetLocationText() const;
  // The function name at a function's first line, file:line, or the grouped address.
  QString GetLocationDisplayText() const;
  // The Extras column text; the coloured pieces are appended to *paRuns when given.
  QString GetExtrasText(QList<COLOR_RUN>* paRuns) const;
  // Whether the target stays halted at a hit: the task filter, then the condition.
  bool CheckTaskFilter() const;
  bool EvaluateCondition();
};

// A data breakpoint: the device's record and the expression it was given by (empty for
// an address).
struct WP_RECORD {
  WP Wp{};
  QString Symbol;
  bool IsValidRecord = false;  // built from a location, arguments or a dialog

  WP_RECORD();
  static WP_RECORD FromDevice(const WP& w);
  bool IsValid() const { return Wp.State != BP_STATE_UNKNOWN && Wp.Addr != ~0ull; }
  QString GetSymbol() const { return Symbol; }
  QString GetLocationText() const;
  QString GetLocationDisplayText() const;
  // "Read/Write, 4 Bytes, Value = 0x12": the Extras column text.
  QString GetDescription() const;
  // The arguments of a Break.*OnData (six) or Break.*OnSymbol (five) command.
  QStringList GetCommandArgs() const;
  // The record is the one these command arguments name.
  bool MatchesArgs(const QStringList& Args) const;
};

// A tracepoint: the device's record and its source location, which travels in the
// record's user words.
struct TP_RECORD {
  TP Tp{};
  CSrcLoc SrcLoc;

  TP_RECORD();
  static TP_RECORD FromDevice(const TP& t);
  TP ToDevice() const;
  bool IsValid() const { return Tp.Addr != ~0ull || SrcLoc.IsValid(); }
  QString GetLocationText() const;
  QString GetLocationDisplayText() const;
  QString GetExtrasText() const { return QString(); }
};

// The location texts of a code breakpoint (the descriptor form or the display form).
QString BREAK_FormatLocation(const CSrcLoc& Loc, U64 Addr, bool IsDisplayForm);
// Twice the target's address size in hexadecimal digits.
int BREAK_GetAddrDigits();
// An address text: "0x" is always an address; plain hexadecimal digits are one only
// when no symbol has that name. False for anything else.
bool BREAK_ParseAddrText(const QString& sText, U64* pAddr);
// 1: a symbol with an address; 2: a source line with code (its first code address);
// -1 otherwise (address all ones).
int BREAK_ResolveLocationAddress(const QString& sText, U64* pAddr);
// A data breakpoint on the data object an expression names; the empty record (state
// BP_STATE_UNKNOWN) for a function or an expression without address.
WP_RECORD BREAK_BuildWatchpoint(const QString& sExpr, I32 State, I32 Type, I32 Width, U64 MatchValue,
                                U64 ValueMask);
// Fills a data-breakpoint record (state BP_STATE_UNKNOWN) from the arguments of a data
// command: 0 address form (1 address mask, 2 access type, 3 width, 4 match value,
// 5 value mask), 1 symbol form, 2 source-location form (1 access type, 2 width, 3 match
// value, 4 value mask); -1 - n when argument n is not accepted. Addresses, masks and
// match values above the core's address size, access types above 3 and widths other
// than 0, 1, 2 and 4 are refused. On an error the output is untouched.
int BREAK_ParseWatchpointArgs(WP_RECORD* pOut, const QStringList& Args);
// A tracepoint for a location text; address all ones for a line without code.
TP_RECORD BREAK_ParseTracepoint(I32 Op, const QString& sLocation);
