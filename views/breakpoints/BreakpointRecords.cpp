/*
 * Turns breakpoint records into display and command texts, reads command arguments back into
 * records, and decides at a code breakpoint hit whether the target stays halted. Most location
 * texts pass through BREAK_FormatLocation, and the digit count from BREAK_GetAddrDigits sets both
 * their width and the largest address the argument parser accepts. GetCommandArgs and
 * BREAK_ParseWatchpointArgs mirror each other, so a change to the argument order must be made in
 * both. The state that outlasts a call is the registered task hooks and, inside a code breakpoint
 * record, the last condition value.
 */
#include "views/breakpoints/BreakpointRecords.h"

#include <QDebug>

#include <bit>
#include <cstring>

#include "base/Log.h"
#include "base/NumberFormat.h"
#include "base/TextUtils.h"
#include "commands/ScriptConstants.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolScopes.h"
#include "expr/ExprEval.h"
#include "expr/ExprParser.h"
#include "expr/Symbol.h"
#include "gui/Theme.h"
#include "target/CoreLayer.h"
#include "target/Device.h"

namespace {

constexpr int MAX_SYMBOL_TEXT = 255;

// The fewest hexadecimal digits of a value (at least one).
int NumHexDigits(U64 v) { return v == 0 ? 1 : (63 - std::countl_zero(v)) / 4 + 1; }

QString Hex0x(U64 v) { return TEXT_FormatHex(v, 0, true, false, false); }

QString DisplayText(const char* sName) {
  const char* s = sName && *sName ? CONST_GetDisplayText(sName) : nullptr;
  return s ? QString::fromLatin1(s) : QString();
}

// The largest address (and address mask) of the core.
U64 MaxAddr() {
  const int Digits = BREAK_GetAddrDigits();
  // A 4-byte core has 8 digits, so the result is (1 << 32) - 1 = 0xFFFFFFFF. Sixteen digits need
  // their own case because shifting a 64-bit value by 64 is undefined.
  return Digits >= 16 ? ~0ull : (1ull << (4 * Digits)) - 1;
}

// A hexadecimal number, "0x" allowed, no sign.
bool ParseHex(const QString& sText, U64* pValue) {
  const QString s = sText.trimmed();
  if (s.isEmpty() || s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) {
    return false;
  }
  bool Ok = false;
  const qulonglong v = s.toULongLong(&Ok, 16);
  if (Ok) {
    *pValue = v;
  }
  return Ok;
}

// The masked form of a value (keep mask = complement of the ignored bits), else the
// value in twice the address size in digits.
QString MaskedOrPlain(U64 Value, U64 IgnoredBits, bool Prefix, bool Group) {
  const QString s = TEXT_FormatMaskedHex(Value, ~IgnoredBits, Prefix, Group);
  return s.isEmpty() ? TEXT_FormatHex(Value, BREAK_GetAddrDigits(), false, Group) : s;
}

// Collects the Extras text and, when paRuns is given, the position of each coloured piece. Text in
// the default colour gets no run.
struct EXTRAS_BUILDER {
  QString Text;
  QList<COLOR_RUN>* paRuns;
  QColor Default;

  void Add(const QString& s, const QColor& c) {
    if (paRuns && c != Default) {
      // The run is recorded before the text is appended, because the current length is the start
      // of the new piece: "When" gives start 0, length 4, and the next piece starts at 4.
      paRuns->append({static_cast<I32>(Text.size()), static_cast<I32>(s.size()), static_cast<U32>(c.rgb())});
    }
    Text += s;
  }
  void Separate() {
    if (!Text.isEmpty()) {
      Text += QLatin1String(", ");
    }
  }
};

const QColor& DefaultTextColor() {
  static const QColor s_Color = GUI_GetTextColor(true);
  return s_Color;
}

}  // namespace

int BREAK_GetAddrDigits() {
  const U32 Size = CORE_GetStaticInfo().AddrSize;
  // An address size of 0 counts as 4 bytes and sizes above 8 are cut to 8, so the result lies
  // between 2 and 16.
  return 2 * static_cast<int>(Size == 0 ? 4 : (Size > 8 ? 8 : Size));
}

// A valid source location wins over the address, which is then not looked at. The function name
// appears only if the line's code address is the function's start; other lines show as file and
// line.
QString BREAK_FormatLocation(const CSrcLoc& Loc, U64 Addr, bool IsDisplayForm) {
  if (Loc.IsValid()) {
    if (!IsDisplayForm) {
      return Loc.ToDescriptor();
    }
    ELFWRAP_LOCK();
    const ELF_SYM_HANDLE Func = CSrcLoc::GetFunction(Loc);
    if (Func != 0) {
      const U64 Start = ELFWRAP_GetSymAddr(Func, false);
      // All ones means no address. Without the first test, a function and a line that both lack an
      // address would compare equal and show the function name.
      if (Start != ~0ull && Start == ELFWRAP_GetSrcLocAddr(Loc)) {
        return ELFWRAP_GetSymName(Func, 1);
      }
    }
    return Loc.ToString();
  }
  return IsDisplayForm ? TEXT_FormatHex(Addr, BREAK_GetAddrDigits(), false, true)
                       : TEXT_FormatHex(Addr, BREAK_GetAddrDigits(), true, false, false);
}

// Accepts only texts that resolve to the address kind and takes the start of the range. On false
// *pAddr is left as it was.
bool BREAK_ParseAddrText(const QString& sText, U64* pAddr) {
  I32 Kind = LOCATION_NONE;
  const CAddrRange r = ELFWRAP_ResolveLocation(sText, &Kind);
  if (Kind == LOCATION_ADDRESS) {
    *pAddr = r.Start;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// Code breakpoints

BP_RECORD BP_RECORD::WithAddress(U64 a) const {
  BP_RECORD r = *this;
  r.Addr = a;
  // The source location must go, since the location texts prefer it to the address. Everything
  // else is copied, IsDerived included, so the caller has to set that flag.
  r.SrcLoc = CSrcLoc();
  return r;
}

// A field counts as unset when it equals the default record's value, so a deliberately chosen
// default cannot be told from an unset one. A skip count of 3 here stays 3, but 0 here with 5 in
// the other record becomes 5; likewise BP_STATE_OFF yields to the other state.
void BP_RECORD::FillDefaultsFrom(const BP_RECORD& Other) {
  const BP_RECORD Default;
  const auto Fill = [](auto& Field, const auto& DefaultValue, const auto& OtherValue) {
    if (Field == DefaultValue) Field = OtherValue;
  };
  Fill(Addr, Default.Addr, Other.Addr);
  Fill(State, Default.State, Other.State);
  Fill(PermittedImpl, Default.PermittedImpl, Other.PermittedImpl);
  Fill(Cond.Condition, Default.Cond.Condition, Other.Cond.Condition);
  Fill(Cond.DoTriggerOnChange, Default.Cond.DoTriggerOnChange, Other.Cond.DoTriggerOnChange);
  Fill(Cond.DoReloadSkip, Default.Cond.DoReloadSkip, Other.Cond.DoReloadSkip);
  Fill(Cond.SkipCount, Default.Cond.SkipCount, Other.Cond.SkipCount);
  Fill(Cond.TaskName, Default.Cond.TaskName, Other.Cond.TaskName);
  Fill(Actions.ConsoleMsg, Default.Actions.ConsoleMsg, Other.Actions.ConsoleMsg);
  Fill(Actions.PopupMsg, Default.Actions.PopupMsg, Other.Actions.PopupMsg);
  Fill(Actions.ScriptCallback, Default.Actions.ScriptCallback, Other.Actions.ScriptCallback);
}

QString BP_RECORD::GetLocationText() const { return BREAK_FormatLocation(SrcLoc, Addr, false); }

QString BP_RECORD::GetLocationDisplayText() const { return BREAK_FormatLocation(SrcLoc, Addr, true); }

// Condition, task and skip count form one phrase, while the later parts are set off by commas, for
// example "When x>3 in task Idle and 5 skipped (reload), call f, show message". The wording of the
// task and skip parts depends on whether text already precedes them.
QString BP_RECORD::GetExtrasText(QList<COLOR_RUN>* paRuns) const {
  const QColor Keyword = GUI_ShiftColor(GUI_GetTextColor(true), 110);
  const QColor Value = GUI_GetColor(COLOR_SYNTAX_KEYWORD).darker(115);
  EXTRAS_BUILDER b{QString(), paRuns, DefaultTextColor()};
  if (!Cond.Condition.isEmpty()) {
    b.Add(QStringLiteral("When"), Keyword);
    b.Add(QLatin1Char(' ') + Cond.Condition, Value);
    if (Cond.DoTriggerOnChange) {
      b.Add(QStringLiteral(" changes"), Value);
    }
  }
  if (!Cond.TaskName.isEmpty()) {
    b.Add(b.Text.isEmpty() ? QStringLiteral("Task ") : QStringLiteral(" in task "), Keyword);
    b.Add(Cond.TaskName, Value);
  }
  if (Cond.SkipCount > 0) {
    if (!b.Text.isEmpty()) {
      b.Add(QStringLiteral(" and "), Keyword);
      b.Add(QString::number(Cond.SkipCount) + QStringLiteral(" skipped"), Value);
    } else {
      b.Add(QStringLiteral("Skip ") + QString::number(Cond.SkipCount), Value);
    }
    if (Cond.DoReloadSkip) {
      b.Add(QStringLiteral(" (reload)"), Value);
    }
  }
  if (!Actions.ScriptCallback.isEmpty()) {
    b.Separate();
    b.Add(QStringLiteral("call "), Keyword);
    b.Add(Actions.ScriptCallback, Value);
  }
  if (!Actions.ConsoleMsg.isEmpty() || !Actions.PopupMsg.isEmpty()) {
    b.Separate();
    b.Add(QStringLiteral("show "), Keyword);
    b.Add(QStringLiteral("message"), Value);
  }
  const bool IsConnected = CDevice::GetInstance()->IsConnected();
  const U32 Impl = IsConnected ? ActualImpl : PermittedImpl;
  // While connected the type in use is shown unless it is hardware; otherwise the permitted type
  // is shown unless it is any. A default record therefore prints no type in either case.
  if (IsConnected ? Impl != BP_TYPE_HARD : Impl != BP_TYPE_ANY) {
    b.Separate();
    b.Add(QStringLiteral("Type="), Keyword);
    b.Add(DisplayText(CONST_GetBPTypeName(static_cast<I32>(Impl))), Value);
  }
  if (!CodeText.isEmpty()) {
    b.Separate();
    b.Add(CodeText, Keyword);
  }
  return b.Text;
}

namespace {

BREAK_TASK_HOOKS& TaskHooks() {
  static BREAK_TASK_HOOKS s_Hooks;
  return s_Hooks;
}

}  // namespace

void BREAK_SetTaskHooks(const BREAK_TASK_HOOKS& Hooks) { TaskHooks() = Hooks; }

const BREAK_TASK_HOOKS* BREAK_GetTaskList() {
  const BREAK_TASK_HOOKS& h = TaskHooks();
  // All eight hooks must be set before any is used, so callers need no null checks of their own.
  // The returned pointer refers to the one shared table, and a later registration changes what it
  // shows.
  const bool IsComplete = h.pfHasTaskList && h.pfUpdateTasks && h.pfGetNumTasks && h.pfGetCurrentRow &&
                          h.pfGetActiveRow && h.pfFindTaskRow && h.pfGetTaskId && h.pfGetTaskName;
  return IsComplete && h.pfHasTaskList() ? &h : nullptr;
}

// The task that runs now, after the list was read again, against the task of the filter:
// a task ID (decimal, "0x" hexadecimal or octal) or a task name, whose row is the first
// row when no task has that name.
bool BP_RECORD::CheckTaskFilter() const {
  const BREAK_TASK_HOOKS* pTasks = BREAK_GetTaskList();
  if (Cond.TaskName.isEmpty() || pTasks == nullptr) {
    // Without a filter or a task list the breakpoint applies to every task.
    return true;
  }
  // The refresh has to come first, because the current row and the task IDs are read from the list
  // it updates.
  pTasks->pfUpdateTasks();
  const U32 Running = pTasks->pfGetTaskId(pTasks->pfGetCurrentRow());
  bool IsNumber = false;
  // Base 0 lets the prefix choose the number system: "10" is 10, "0x10" is 16 and "010" is 8. A
  // task whose name is itself a number is thus matched by ID, not by name.
  U32 Wanted = Cond.TaskName.trimmed().toUInt(&IsNumber, 0);
  if (!IsNumber) {
    Wanted = pTasks->pfGetTaskId(pTasks->pfFindTaskRow(Cond.TaskName));
  }
  return Running == Wanted;
}

// True keeps the target halted. The call stores the value in LastCondValue, so for a condition
// that triggers on change it must run on the record that is kept between hits; on a temporary copy
// the value would be lost.
bool BP_RECORD::EvaluateCondition() {
  if (Cond.Condition.isEmpty()) {
    return true;
  }
  // A condition that does not parse or evaluate lets the target run on, with a warning
  // that names it.
  CExpression Expr;
  const bool IsParsed = Expr.Parse(Cond.Condition) == 0;
  qDebug().noquote() << "Evaluating BP condition: " + Cond.Condition;
  if (!IsParsed || Expr.Evaluate() < 0) {
    LogWarning(QStringLiteral("Breakpoint condition ") + TEXT_Quote(Cond.Condition) +
               QStringLiteral(" could not be evaluated: error: ") + Expr.GetErrorText());
    return false;
  }
  const CSymbol& Result = Expr.GetResult();
  if (!Result.IsValid()) {
    // A condition that evaluates but yields no usable result, here or as a number below, halts the
    // target.
    return true;
  }
  bool Ok = false;
  const U64 v = Result.GetValueUnsigned(&Ok, true);
  if (!Ok) {
    return true;
  }
  qDebug().noquote() << "result: " + QString::number(v);
  // The old value is saved before it is overwritten. With trigger on change, hits with the values
  // 5, 5, 7 give run on, run on, halt: the first has nothing to compare with, the second is equal,
  // the third differs.
  const U64 Last = LastCondValue;
  LastCondValue = v;
  if (Cond.DoTriggerOnChange) {
    // Halts when the value differs from the one of the previous hit (not at the first).
    return Last != ~0ull && Last != v;
  }
  return v != 0;
}

// ---------------------------------------------------------------------------------------
// Data breakpoints

WP_RECORD::WP_RECORD() {
  // This state makes IsValid false for a fresh record, as the address starts at 0 and not at all
  // ones. Set bits in DataMask are ignored bits, so all ones matches any data value.
  Wp.State = BP_STATE_UNKNOWN;
  Wp.AccessType = AT_WRITE_ONLY;
  Wp.AccessSize = AW_ANY;
  Wp.DataMask = ~0ull;
}

WP_RECORD WP_RECORD::FromDevice(const WP& w) {
  WP_RECORD r;
  r.Wp = w;
  r.IsValidRecord = true;
  return r;
}

QString WP_RECORD::GetLocationText() const {
  return Symbol.isEmpty() ? TEXT_FormatHex(Wp.Addr, BREAK_GetAddrDigits(), false, false) : Symbol;
}

QString WP_RECORD::GetLocationDisplayText() const {
  return Symbol.isEmpty() ? MaskedOrPlain(Wp.Addr, Wp.AddrMask, false, true) : Symbol;
}

QString WP_RECORD::GetDescription() const {
  QStringList Pieces;
  Pieces << DisplayText(CONST_GetAccessTypeName(Wp.AccessType))
         << DisplayText(CONST_GetAccessWidthName(Wp.AccessSize));
  // The address mask gets a piece of its own only when it cannot be written as a masked number.
  if (Wp.AddrMask != 0 && TEXT_FormatMaskedHex(Wp.Addr, ~Wp.AddrMask, true, false).isEmpty()) {
    Pieces << QStringLiteral("Addr & ") + TEXT_FormatHex(~Wp.AddrMask, NumHexDigits(Wp.Addr), true, false, false) +
                  QStringLiteral(" = ") + Hex0x(Wp.Addr & ~Wp.AddrMask);
  }
  // An all-ones mask ignores the whole value, so there is nothing to show. In the fallback form
  // below, data 0x12 with mask 0x0F gives the compared value 0x10.
  if (Wp.DataMask != ~0ull) {
    const QString s = TEXT_FormatMaskedHex(Wp.Data, ~Wp.DataMask, true, true);
    if (!s.isEmpty()) {
      Pieces << QStringLiteral("Value = ") + s;
    } else {
      Pieces << QStringLiteral("Value & ") + TEXT_FormatHex(~Wp.DataMask, NumHexDigits(Wp.Data), true, false, false) +
                    QStringLiteral(" = ") + Hex0x(Wp.Data & ~Wp.DataMask);
    }
  }
  return Pieces.join(QStringLiteral(", "));
}

QStringList WP_RECORD::GetCommandArgs() const {
  QStringList Args;
  if (!Symbol.isEmpty()) {
    Args << Symbol;
  } else {
    Args << Hex0x(Wp.Addr) << Hex0x(Wp.AddrMask);
  }
  // These are the constant names and not the display texts, because the parser reads them back
  // with CONST_ParseValue.
  Args << QString::fromLatin1(CONST_GetAccessTypeName(Wp.AccessType))
       << QString::fromLatin1(CONST_GetAccessWidthName(Wp.AccessSize)) << Hex0x(Wp.Data) << Hex0x(Wp.DataMask);
  return Args;
}

// Compares only the arguments that are present, so an address alone matches whatever the access
// type, width and value are. The state is not compared.
bool WP_RECORD::MatchesArgs(const QStringList& Args) const {
  WP_RECORD p;
  const int Form = BREAK_ParseWatchpointArgs(&p, Args);
  if (Form < 0) {
    return false;
  }
  // The symbol form compares the expression text; the address and source-line forms compare the
  // resolved address.
  if (Form == 1 ? Symbol != p.Symbol : Wp.Addr != p.Wp.Addr) {
    return false;
  }
  const int n = static_cast<int>(Args.size());
  // In the address form the mask shifts the rest by one: the access type is Args[2], present when
  // n > 2. In the other forms it is Args[1], present when n > 1.
  const int k = Form == 0 ? 1 : 0;  // arguments before the access type, beyond the location
  if (Form == 0 && n > 1 && Wp.AddrMask != p.Wp.AddrMask) {
    return false;
  }
  return !((n > k + 1 && Wp.AccessType != p.Wp.AccessType) || (n > k + 2 && Wp.AccessSize != p.Wp.AccessSize) ||
           (n > k + 3 && Wp.Data != p.Wp.Data) || (n > k + 4 && Wp.DataMask != p.Wp.DataMask));
}

// ---------------------------------------------------------------------------------------
// Tracepoints

TP_RECORD::TP_RECORD() { Tp.Addr = ~0ull; }

TP_RECORD TP_RECORD::FromDevice(const TP& t) {
  TP_RECORD r;
  r.Tp = t;
  U32 a[4];
  std::memcpy(a, t.aUser, sizeof(a));
  r.SrcLoc = CSrcLoc{a[0], a[1], a[2], a[3]};
  return r;
}

TP TP_RECORD::ToDevice() const {
  // The word order must stay the same as in FromDevice, which reads the location back from these
  // four words.
  const U32 a[4] = {SrcLoc.File, SrcLoc.Line, SrcLoc.Column, SrcLoc.Fourth};
  TP t = Tp;
  // Clears the user words beyond the location, so no old content goes to the device.
  std::memset(t.aUser, 0, sizeof(t.aUser));
  std::memcpy(t.aUser, a, sizeof(a));
  return t;
}

QString TP_RECORD::GetLocationText() const {
  return SrcLoc.IsValid() ? SrcLoc.ToString() : TEXT_FormatHex(Tp.Addr, BREAK_GetAddrDigits(), true, false, false);
}

QString TP_RECORD::GetLocationDisplayText() const {
  return SrcLoc.IsValid() ? BREAK_FormatLocation(SrcLoc, Tp.Addr, true)
                          : TEXT_FormatHex(Tp.Addr, BREAK_GetAddrDigits(), true, true);
}

// ---------------------------------------------------------------------------------------
// Builders

int BREAK_ResolveLocationAddress(const QString& sText, U64* pAddr) {
  *pAddr = ~0ull;
  // Symbols are tried before source descriptors, so a text that could be both names the symbol.
  const U64 SymAddr = EXPR_Evaluate(sText).GetAddress();
  if (SymAddr != ~0ull) {
    *pAddr = SymAddr;
    return 1;
  }
  const CSrcLoc Loc = CSrcLoc::FromDescriptor(sText, true);
  if (Loc.Fourth != SLS_OK || !Loc.IsValid()) {
    return -1;
  }
  CSrcLoc Line = Loc;
  // After parsing, Fourth holds the parse status, which is not part of the location and is cleared
  // before the address lookup.
  Line.Fourth = 0;
  const U64 Addr = ELFWRAP_GetSrcLocAddr(Line);
  if (Addr == ~0ull) {
    return -1;
  }
  *pAddr = Addr;
  return 2;
}

WP_RECORD BREAK_BuildWatchpoint(const QString& sExpr, I32 State, I32 Type, I32 Width, U64 MatchValue,
                                U64 ValueMask) {
  const CSymbol Sym = EXPR_Evaluate(sExpr);
  const U64 Addr = Sym.GetAddress();
  // Expressions without a symbol handle are accepted as long as they have an address; the function
  // test applies only to a real handle.
  if (Addr == ~0ull || (Sym.Handle != 0 && ELFWRAP_IsFunction(Sym.Handle))) {
    return WP_RECORD();
  }
  WP_RECORD r;
  r.Wp.Addr = Addr;
  r.Wp.AddrMask = 0;
  r.Wp.Data = MatchValue;
  r.Wp.DataMask = ValueMask;
  r.Wp.State = State;
  r.Wp.AccessType = Type;
  r.Wp.AccessSize = Width;
  r.IsValidRecord = true;
  // The address comes from the full text and only the stored text is cut. MatchesArgs builds its
  // comparison record through this function too, so a long expression is cut alike on both sides
  // and still matches.
  r.Symbol = sExpr.left(MAX_SYMBOL_TEXT);
  return r;
}

int BREAK_ParseWatchpointArgs(WP_RECORD* pOut, const QStringList& Args) {
  if (Args.isEmpty()) {
    return -1;
  }
  const U64 Max = MaxAddr();
  U64 Addr = 0;
  U64 AddrMask = 0;
  // Symbols and source lines come before plain hexadecimal digits; "0x" is an address.
  int Form = 0;
  if (!Args[0].trimmed().startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    Form = BREAK_ResolveLocationAddress(Args[0], &Addr);
  }
  // Covers both a "0x" text, which skipped the symbol lookup, and a text that resolved to nothing;
  // both must now read as a hexadecimal number within the core's range.
  if (Form <= 0) {
    if (!ParseHex(Args[0], &Addr) || Addr > Max) {
      return -1;
    }
    Form = 0;
  }
  // Index of the first argument after the location: 2 in the address form, where the mask takes
  // index 1, else 1. The error codes follow from it: a bad access type in the address form returns
  // -1 - 2 = -3, naming argument 2.
  int k = 1;
  if (Form == 0) {
    if (Args.size() > 1 && (!ParseHex(Args[1], &AddrMask) || AddrMask > Max)) {
      return -2;
    }
    k = 2;
  }
  I64 Type = AT_WRITE_ONLY;
  I64 Width = AW_ANY;
  U64 Match = 0;
  U64 ValueMask = ~0ull;
  if (Args.size() > k) {
    Type = CONST_ParseValue(Args[k]);
    if (Type < AT_READ_ONLY || Type > AT_NO_ACCESS) {
      return -1 - k;
    }
  }
  if (Args.size() > k + 1) {
    Width = CONST_ParseValue(Args[k + 1]);
    if (Width != AW_ANY && Width != AW_BYTE && Width != AW_HALF_WORD && Width != AW_WORD) {
      return -2 - k;
    }
  }
  if (Args.size() > k + 2 && (!ParseHex(Args[k + 2], &Match) || Match > Max)) {
    return -3 - k;
  }
  // Unlike the match value, this mask has no upper limit: the default is 64 bits of ones, which
  // GetCommandArgs writes out and a 32-bit core's limit would refuse.
  if (Args.size() > k + 3 && !ParseHex(Args[k + 3], &ValueMask)) {
    return -4 - k;
  }
  if (Form == 1) {
    *pOut = BREAK_BuildWatchpoint(Args[0], BP_STATE_UNKNOWN, static_cast<I32>(Type), static_cast<I32>(Width), Match,
                                  ValueMask);
    return 1;
  }
  // Symbol stays empty here, so a breakpoint given by a source line is known afterwards by its
  // address only.
  WP_RECORD r;
  r.Wp.Addr = Addr;
  r.Wp.AddrMask = AddrMask;
  r.Wp.Data = Match;
  r.Wp.DataMask = ValueMask;
  r.Wp.AccessType = static_cast<I32>(Type);
  r.Wp.AccessSize = static_cast<I32>(Width);
  r.IsValidRecord = true;
  *pOut = r;
  return Form;
}

TP_RECORD BREAK_ParseTracepoint(I32 Op, const QString& sLocation) {
  TP_RECORD r;
  // This also wipes the constructor's all-ones address, so both branches below must assign
  // Tp.Addr.
  std::memset(&r.Tp, 0, sizeof(r.Tp));
  U64 Addr = 0;
  if (BREAK_ParseAddrText(sLocation, &Addr)) {
    r.Tp.Addr = Addr;
  } else {
    const CSrcLoc Loc = CSrcLoc::FromDescriptor(sLocation, true);
    // Only file and line are taken over, which keeps the parse status in Fourth out of the words
    // sent to the device. They are kept even when the line has no code and the address becomes all
    // ones.
    r.SrcLoc.File = Loc.File;
    r.SrcLoc.Line = Loc.Line;
    r.Tp.Addr = Loc.Fourth == SLS_OK && Loc.IsValid() ? ELFWRAP_GetSrcLocAddr(r.SrcLoc) : ~0ull;
  }
  r.Tp.Op = static_cast<U8>(Op);
  return r;
}
