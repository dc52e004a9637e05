// The breakpoint window's share of the session file: one line per code breakpoint
// (derived ones left out), data breakpoint and tracepoint, the vector-catch mask on the
// window's own line, and the restore of all of them after the file was read.

#include "views/breakpoints/BreakpointSession.h"

#include "base/Log.h"
#include "base/TextUtils.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SymbolDatabase.h"
#include "gui/GuiUtil.h"
#include "project/UserFile.h"
#include "target/Device.h"
#include "views/breakpoints/BreakpointLists.h"
#include "views/breakpoints/BreakpointWindow.h"
#include "views/breakpoints/BreakpointsDataModel.h"
#include "views/breakpoints/VectorCatchDataModel.h"

namespace {

// Must differ from the setting numbers of CModelViewWindow, because the overrides below test for
// this value first and pass the rest on to the base class.
constexpr int USER_SETTING_VECTOR_CATCH_MASK = 25;

// Two hexadecimal digits make one byte, so an address of 8 digits gives 4.
int AddrBytes() { return BREAK_GetAddrDigits() / 2; }

// A source location written as a descriptor; invalid when the text names none.
CSrcLoc ParseSrcLocText(const QString& sText) {
  // Fourth carries the parse status here. It is tested together with the location itself and goes
  // back to 0 in the returned copy, so the status does not travel with a record.
  const CSrcLoc Loc = CSrcLoc::FromDescriptor(sText, true);
  if (Loc.Fourth != SLS_OK || !Loc.IsValid()) {
    return CSrcLoc();
  }
  return CSrcLoc{Loc.File, Loc.Line, Loc.Column, 0};
}

// One pair of surrounding double quotes removed, white space trimmed.
QString BareLine(const QString& sLine) {
  QString s = sLine.trimmed();
  // The size test keeps a lone quote from counting as both the opening and the closing one.
  if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"'))) {
    s = s.mid(1, s.size() - 2).trimmed();
  }
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Records

QString BREAK_GetSessionLine(const BP_RECORD& Bp) {
  USERFILE_BREAKPOINT u;
  // The place is given one way only: with a valid source location the address goes out as ~0.
  // BREAK_ParseBreakpointLine relies on this and reads the address just when the location text is
  // empty.
  u.Addr = Bp.SrcLoc.IsValid() ? ~0ull : Bp.Addr;
  u.SrcLoc = Bp.SrcLoc.IsValid() ? Bp.SrcLoc.ToDescriptor() : QString();
  u.PermittedType = static_cast<int>(Bp.PermittedImpl);
  u.State = Bp.State;
  u.Condition = Bp.Cond.Condition;
  u.TriggerOnChange = Bp.Cond.DoTriggerOnChange;
  u.TaskName = Bp.Cond.TaskName;
  u.SkipCount = Bp.Cond.SkipCount;
  u.ReloadSkip = Bp.Cond.DoReloadSkip;
  u.ConsoleMsg = Bp.Actions.ConsoleMsg;
  u.PopupMsg = Bp.Actions.PopupMsg;
  u.ScriptCallback = Bp.Actions.ScriptCallback;
  return USERFILE_FormatBreakpoint(u, AddrBytes());
}

QString BREAK_GetSessionLine(const WP_RECORD& Wp) {
  USERFILE_DATA_BREAKPOINT u;
  u.Expression = Wp.Symbol;
  u.Addr = Wp.Wp.Addr;
  u.AddrMask = Wp.Wp.AddrMask;
  u.AccessType = Wp.Wp.AccessType;
  u.AccessSize = Wp.Wp.AccessSize;
  u.MatchValue = Wp.Wp.Data;
  u.ValueMask = Wp.Wp.DataMask;
  u.State = Wp.Wp.State;
  return USERFILE_FormatDataBreakpoint(u, AddrBytes());
}

QString BREAK_GetSessionLine(const TP_RECORD& Tp) {
  USERFILE_TRACEPOINT u;
  // Unlike for a code breakpoint, the address is passed on even beside a source location. The
  // reader then ignores it and looks the address up again.
  u.Addr = Tp.Tp.Addr;
  u.SrcLoc = Tp.SrcLoc.IsValid() ? Tp.SrcLoc.ToString() : QString();
  u.Operation = Tp.Tp.Op;
  u.State = Tp.Tp.Set;
  return USERFILE_FormatTracepoint(u, AddrBytes());
}

BP_RECORD BREAK_ParseBreakpointLine(const QString& sLine) {
  USERFILE_BREAKPOINT u;
  USERFILE_ParseBreakpoint(sLine, &u);
  BP_RECORD b;
  // A location text wins even when it cannot be parsed: SrcLoc is then invalid and the address of
  // the line is not used in its place.
  if (u.SrcLoc.isEmpty()) {
    b.Addr = u.Addr;
  } else {
    b.SrcLoc = ParseSrcLocText(u.SrcLoc);
  }
  b.PermittedImpl = static_cast<U32>(u.PermittedType);
  b.State = u.State;
  b.Cond.Condition = u.Condition;
  b.Cond.DoTriggerOnChange = u.TriggerOnChange;
  b.Cond.TaskName = u.TaskName;
  b.Cond.SkipCount = u.SkipCount;
  b.Cond.DoReloadSkip = u.ReloadSkip;
  b.Actions.ConsoleMsg = u.ConsoleMsg;
  b.Actions.PopupMsg = u.PopupMsg;
  b.Actions.ScriptCallback = u.ScriptCallback;
  return b;
}

WP_RECORD BREAK_ParseDataBreakpointLine(const QString& sLine) {
  USERFILE_DATA_BREAKPOINT u;
  USERFILE_ParseDataBreakpoint(sLine, &u);
  WP_RECORD w;
  w.Wp.AddrMask = u.AddrMask;
  w.Wp.AccessType = u.AccessType;
  w.Wp.AccessSize = u.AccessSize;
  w.Wp.Data = u.MatchValue;
  w.Wp.DataMask = u.ValueMask;
  w.Wp.State = u.State;
  const QString sLoc = u.LocationText.trimmed();
  U64 Addr = u.Addr;
  // Text that starts with 0x skips the lookup, and the address already parsed from the line
  // stands.
  if (!sLoc.isEmpty() && !sLoc.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    const WP_RECORD Sym = BREAK_BuildWatchpoint(sLoc, u.State, u.AccessType, u.AccessSize, u.MatchValue, u.ValueMask);
    // A failed lookup shows as address ~0 or as an unknown state. On success the record keeps the
    // symbol, takes its present address and drops the address mask of the line.
    if (Sym.Wp.Addr != ~0ull && Sym.Wp.State != BP_STATE_UNKNOWN) {
      w.Symbol = Sym.Symbol;
      w.Wp.AddrMask = 0;
      Addr = Sym.Wp.Addr;
    } else if (!u.Expression.isEmpty()) {
      BREAK_ResolveLocationAddress(sLoc, &Addr);
    }
  }
  w.Wp.Addr = Addr;
  return w;
}

TP_RECORD BREAK_ParseTracepointLine(const QString& sLine) {
  USERFILE_TRACEPOINT u;
  USERFILE_ParseTracepoint(sLine, &u);
  TP_RECORD t;
  t.Tp.Op = static_cast<U8>(u.Operation);
  t.Tp.Set = static_cast<U8>(u.State);
  if (u.SrcLoc.isEmpty()) {
    t.Tp.Addr = u.Addr;
    return t;
  }
  const CSrcLoc Loc = ParseSrcLocText(u.SrcLoc);
  // Only file and line count for a tracepoint. The address comes from the open program, so it
  // follows the line after a rebuild; a text that names no location gives ~0.
  t.SrcLoc = CSrcLoc{Loc.File, Loc.Line, 0, 0};
  t.Tp.Addr = Loc.IsValid() ? ELFWRAP_GetSrcLocAddr(t.SrcLoc) : ~0ull;
  return t;
}

// ---------------------------------------------------------------------------------------
// The window's lines

QString CBreakpointWindow::GetUserSettingsLine(USER_FILE_LINES& OldUserFile) {
  QStringList Lines;
  if (GUI_TestSessionSaveFlag(DISABLE_SAVE_BREAKPOINTS)) {
    // With saving switched off, the lines of the old file are carried over, so that writing the
    // session does not lose them.
    Lines << USERFILE_FindLines(OldUserFile, QStringLiteral("Breakpoint"))
          << USERFILE_FindLines(OldUserFile, QStringLiteral("DataBreakpoint"))
          << USERFILE_FindLines(OldUserFile, QStringLiteral("Tracepoint"));
  } else {
    for (const BP_RECORD& b : BREAK_GetBreakpoints(true)) {
      Lines << BREAK_GetSessionLine(b);
    }
    for (const WP_RECORD& w : BREAK_GetWatchpoints()) {
      Lines << BREAK_GetSessionLine(w);
    }
    for (const TP_RECORD& t : BREAK_GetTracepoints()) {
      Lines << BREAK_GetSessionLine(t);
    }
  }
  Lines << CModelViewWindow::GetUserSettingsLine(OldUserFile);
  // Empty entries would turn into blank lines in the joined text.
  Lines.removeAll(QString());
  return Lines.join(QLatin1Char('\n'));
}

void CBreakpointWindow::RestoreUserSettings(USER_FILE_LINES& UserFile) {
  for (const QString& sFileLine : USERFILE_FindLines(UserFile, QString())) {
    const QString sLine = BareLine(sFileLine);
    // The match starts at the first character, so a DataBreakpoint line cannot be taken for a
    // Breakpoint line and the order of these tests does not matter.
    if (sLine.startsWith(QLatin1String("Breakpoint="))) {
      RestoreBreakpointLine(sLine);
    } else if (sLine.startsWith(QLatin1String("DataBreakpoint="))) {
      RestoreDataBreakpointLine(sLine);
    } else if (sLine.startsWith(QLatin1String("Tracepoint="))) {
      RestoreTracepointLine(sLine);
    }
  }
  // The window's own line is applied after the records. A negative index means the file has none,
  // and the settings stay as they are.
  const int Index = FindUserSettingsLine(UserFile);
  if (Index >= 0) {
    ApplyUserSettings(UserFile.lines.at(Index));
  }
}

void CBreakpointWindow::RestoreBreakpointLine(const QString& sLine) {
  const BP_RECORD Read = BREAK_ParseBreakpointLine(sLine);
  const I32 Type = static_cast<I32>(Read.PermittedImpl);
  if (Read.SrcLoc.IsValid()) {
    BREAK_SetBreakpointStateOnSrcLoc(Read.SrcLoc, Read.State, Type);
  } else if (Read.Addr != ~0ull) {
    BREAK_SetBreakpointState(Read.Addr, Read.State, Type);
  } else {
    return;
  }
  // The set calls above leave their work to jobs. Without this wait the lookup below could miss
  // the new record, and the condition, skip count and actions of the line would be lost.
  BREAK_WaitForBreakpointJobs();
  if (BreakpointsModel) {
    BreakpointsModel->Update();
  }
  // The record at that place keeps what was set on it before the file was read (by the
  // project script) and takes the line's values where it has none; a breakpoint read as
  // off made no record, and none is stored for it.
  BP_RECORD Found = Read.SrcLoc.IsValid() ? BREAK_GetBreakpointBySrcLoc(Read.SrcLoc) : BREAK_GetBreakpointByAddr(Read.Addr);
  if (Found.IsValid()) {
    Found.FillDefaultsFrom(Read);
    BREAK_EditBreakpoint(Found);
  }
}

void CBreakpointWindow::RestoreDataBreakpointLine(const QString& sLine) {
  const WP_RECORD w = BREAK_ParseDataBreakpointLine(sLine);
  if (w.Wp.State != BP_STATE_UNKNOWN && w.Wp.Addr != ~0ull) {
    BREAK_SetWatchpoints({w});
  }
}

void CBreakpointWindow::RestoreTracepointLine(const QString& sLine) {
  const TP_RECORD t = BREAK_ParseTracepointLine(sLine);
  // Either one is enough: a source line without code in the open program has address ~0 and is
  // still handed on.
  if (t.Tp.Addr != ~0ull || t.SrcLoc.IsValid()) {
    BREAK_SetTracepoints({t});
  }
}

// ---------------------------------------------------------------------------------------
// The vector-catch setting of the window line

QList<int> CBreakpointWindow::GetUserSettings() {
  QList<int> List = CModelViewWindow::GetUserSettings();
  List << USER_SETTING_VECTOR_CATCH_MASK;
  return List;
}

int CBreakpointWindow::GetUserSetting(const QString& sName) {
  // This name and the one in GetUserSettingName must stay the same text, or a saved mask is not
  // recognised when it is read.
  return sName == QLatin1String("VectorCatchIndexMask") ? USER_SETTING_VECTOR_CATCH_MASK
                                                        : CModelViewWindow::GetUserSetting(sName);
}

QString CBreakpointWindow::GetUserSettingName(int Setting) {
  return Setting == USER_SETTING_VECTOR_CATCH_MASK ? QStringLiteral("VectorCatchIndexMask")
                                                   : CModelViewWindow::GetUserSettingName(Setting);
}

QString CBreakpointWindow::GetUserSettingValueStr(int Setting) {
  // Written in decimal, as SetUserSetting reads it: with rows 0 and 2 caught the mask is 1 + 4, so
  // the text is "5".
  return Setting == USER_SETTING_VECTOR_CATCH_MASK ? QString::number(BREAK_ReadVectorCatchMask())
                                                   : CModelViewWindow::GetUserSettingValueStr(Setting);
}

bool CBreakpointWindow::SetUserSetting(const QString& sName, const QString& sValue) {
  if (GetUserSetting(sName) != USER_SETTING_VECTOR_CATCH_MASK) {
    return CModelViewWindow::SetUserSetting(sName, sValue);
  }
  if (VectorCatchModel) {
    VectorCatchModel->Refresh();
    // toUInt gives 0 for text that is not a decimal number, so such a value writes an empty mask.
    VectorCatchModel->WriteVectorCatch(sValue.trimmed().toUInt(nullptr, 10));
  }
  return true;
}
