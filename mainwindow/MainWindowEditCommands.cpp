// The Edit commands of the main window: the clipboard, user preferences and system
// variables, the colours and fonts of the user interface and display formats; and the
// two checks of settings that the target or the trace source may not support.

#include <QApplication>
#include <QClipboard>
#include <QColor>

#include <cstring>

#include "base/Log.h"
#include "base/MessageCatalog.h"
#include "base/NumberFormat.h"
#include "base/NumberParse.h"
#include "base/SysVars.h"
#include "base/TextUtils.h"
#include "commands/ActionRegistry.h"
#include "commands/CommandText.h"
#include "commands/EditActionIds.h"
#include "commands/ScriptConstants.h"
#include "gui/ModelViewWindow.h"
#include "gui/Theme.h"
#include "mainwindow/CommandSlotArgs.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowSettingsServices.h"
#include "target/Device.h"

namespace {

using namespace EditCommandIds;

enum EDIT_MSGS : int {
  MSG_UNKNOWN_COLOR = 48,
  MSG_UNKNOWN_SYMBOL = 51,
  MSG_UNKNOWN_FONT = 54,
  MSG_UNKNOWN_PREFERENCE = 55,
  MSG_UNKNOWN_SYSVAR = 56,
  MSG_NO_SUCH_MEM_ZONE = 106,
  MSG_TIMESTAMP_FORMAT_VS_SOURCE = 143,
};

// The item role that carries an item's display format in a table window.
constexpr int ROLE_DISPLAY_FORMAT = 47;

enum TRACE_SOURCES : int { TRACE_SOURCE_ETB = 2 };
enum TIMESTAMP_FORMATS : int { TIMESTAMP_INST_COUNT = 1, TIMESTAMP_CYCLES = 2, TIMESTAMP_TIME = 3 };

bool IsDisplayFormat(I64 Format) { return Format == 0 || Format == 2 || Format == 8 || Format == 10 || Format == 16; }

// The optional yes/no argument at Index is false only when it reads as a clear "no".
bool IsNotFalse(const QStringList& Args, int Index) {
  bool IsOk = false;
  const bool Value = TEXT_ParseBool(Args.value(Index), &IsOk);
  return !IsOk || Value;
}

bool IsTrue(const QStringList& Args, int Index) {
  bool IsOk = false;
  const bool Value = TEXT_ParseBool(Args.value(Index), &IsOk);
  return IsOk && Value;
}

// A table or tree window's item of the name gets the format: 0, or -1 when none.
int ApplyItemDisplayFormat(CWindow* pWindow, const QString& sName, int Format) {
  auto* pTable = qobject_cast<CModelViewWindow*>(pWindow);
  if (pTable == nullptr) {
    return -1;
  }
  const QModelIndex Index = pTable->GetModelIndex(sName, Qt::CaseSensitive);
  if (!Index.isValid()) {
    return -1;
  }
  pTable->SetItemData(Index, ROLE_DISPLAY_FORMAT, static_cast<U32>(Format), false, true);
  return 0;
}

SYSVAR& Var(int Index) { return SysVarTable[Index]; }

// Whether the variable can hold the value read from the text: one within its range, and
// for a 64-bit unsigned variable no negative number (which its low bits would turn into
// another value).
bool IsHeld(const SYSVAR* pVar, const QString& sText, I64 Value) {
  if (pVar->pTypeOps == &SYSVAR_OpsU64) {
    return !sText.trimmed().startsWith(QLatin1Char('-'));
  }
  return SYSVAR_IsValueInRange(pVar, Value);
}

}  // namespace

void CMainWindow::OnActionEditCopyTriggered() {
  if (!ACTION_CheckArgCount(ID_EDIT_COPY, 0)) {
    return;
  }
  QApplication::clipboard()->setText(ACTION_GetArgs(ID_EDIT_COPY).value(0));
}

// A text variable cannot be set here: it is refused like a value that does not parse,
// and no change is announced.
void CMainWindow::OnActionEditPreferenceTriggered() {
  const int Id = ID_EDIT_PREFERENCE;
  // Beyond the name and the value: the also-stored flag and the echo flag.
  if (!ACTION_CheckArgCount(Id, -1, 4)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  const bool AlsoStored = IsTrue(Args, 2);
  const bool DoEcho = IsNotFalse(Args, 3);
  const int Index = SYSVAR_FindIndex(Args.value(0), false);
  if (Index < 0) {
    MAINWIN_ReportMsg(Id, MSG_UNKNOWN_PREFERENCE, TEXT_QuoteIfNeeded(Args.value(0)));
    return;
  }
  SYSVAR* pVar = &Var(Index);
  bool IsOk = false;
  const I64 Value = SYSVAR_ParseValue(pVar, Args.value(1), &IsOk);
  // A value outside the preference's range is refused, not cut to its low 32 bits.
  IsOk = IsOk && IsHeld(pVar, Args.value(1), Value);
  if (!IsOk || SYSVAR_IsString(pVar) || SYSVAR_SetValue(pVar, static_cast<U64>(Value), AlsoStored) < 0) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, TEXT_QuoteIfNeeded(Args.value(1)));
    return;
  }
  emit UserPreferenceEdited(Index, Value);
  if (DoEcho) {
    ACTION_SetArgValues(Id, QString::fromLatin1(pVar->sName), SYSVAR_GetValueText(pVar));
  } else {
    ACTION_SuppressEcho(Id);
  }
}

void CMainWindow::OnActionEditSysVarTriggered() {
  const int Id = ID_EDIT_SYSVAR;
  // Beyond the name and the value: the echo flag.
  if (!ACTION_CheckArgCount(Id, -1, 3)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  ACTION_SetResult(Id, 0);
  const bool DoEcho = IsNotFalse(Args, 2);
  SYSVAR* pVar = SYSVAR_Find(Args.value(0));
  if (pVar == nullptr || pVar->pTypeOps == nullptr || pVar->pTypeOps->pfParseAndSet == nullptr) {
    MAINWIN_ReportMsg(Id, MSG_UNKNOWN_SYSVAR, TEXT_QuoteIfNeeded(Args.value(0)));
    return;
  }
  I64 Value = 0;
  bool IsOk = false;
  if (SYSVAR_IsString(pVar)) {
    IsOk = SYSVAR_SetFromText(pVar, Args.value(1).toUtf8().constData(), false) >= 0;
  } else {
    Value = SYSVAR_ParseValue(pVar, Args.value(1), &IsOk);
    IsOk = IsOk && IsHeld(pVar, Args.value(1), Value);
    if (IsOk) {
      SYSVAR_SetValue(pVar, static_cast<U64>(Value), false);
    }
  }
  if (!IsOk) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, TEXT_QuoteIfNeeded(Args.value(1)));
    return;
  }
  emit SysVarEdited(SYSVAR_GetIndex(pVar), Value);
  if (DoEcho) {
    // The value as it was given: a text keeps every character, its quotes included.
    ACTION_SetArgs(Id, {Args.value(0), Args.value(1)});
  } else {
    ACTION_SuppressEcho(Id);
  }
}

void CMainWindow::OnActionEditColorTriggered() {
  const int Id = ID_EDIT_COLOR;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  const int Role = GUI_ParseColorRole(Args.value(0));
  if (Role < 0) {
    MAINWIN_ReportMsg(Id, MSG_UNKNOWN_COLOR, Args.value(0));
    return;
  }
  QColor Color = QColor::fromString(Args.value(1));
  if (!Color.isValid()) {
    bool IsOk = false;
    const uint Argb = Args.value(1).toUInt(&IsOk, 0);
    if (!IsOk) {
      MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, Args.value(1));
      return;
    }
    Color = QColor::fromRgba(Argb);
  }
  GUI_SetColor(Role, Color, false);  // a command's colour lasts for this run only
  for (CWindow* pWindow : GetWindowList()) {
    if (pWindow != nullptr && pWindow != this) {
      pWindow->SetColor(Role, Color);
      pWindow->Repaint();
    }
  }
  const COLOR_DESC* pDesc = GUI_GetColorDesc(Role);
  ACTION_SetArgValues(Id, pDesc ? QString::fromLatin1(pDesc->Name) : Args.value(0),
                      TEXT_FormatHex(Color.rgb() | 0xFF000000u, 8, true));
}

void CMainWindow::OnActionEditFontTriggered() {
  const int Id = ID_EDIT_FONT;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  const int Role = GUI_ParseFontRole(Args.value(0));
  if (Role < 0) {
    MAINWIN_ReportMsg(Id, MSG_UNKNOWN_FONT, TEXT_QuoteIfNeeded(Args.value(0)));
    return;
  }
  bool IsOk = false;
  const QFont Font = GUI_ParseFontText(Args.value(1), &IsOk);
  if (!IsOk) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, TEXT_Quote(Args.value(1)));
    return;
  }
  GUI_ApplyFonts(Role, Font, false);  // a command's font lasts for this run only
  ApplyGUIFontsToDebugWindows();
  const FONT_DESC* pDesc = GUI_GetFontDesc(Role);
  ACTION_SetArgValues(Id, pDesc ? QString::fromLatin1(pDesc->Name) : Args.value(0), Args.value(1));
}

// A window by its name, else a register of the first register window in any letter
// case, else an item of the focused window, else of any window.
void CMainWindow::OnActionEditDisplayFormatTriggered() {
  const int Id = ID_EDIT_DISPLAY_FORMAT;
  if (!ACTION_CheckArgCount(Id, 0)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  const QString sSymbol = Args.value(0);
  const I64 Format = CONST_ParseValue(Args.value(1));
  if (!IsDisplayFormat(Format)) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, TEXT_QuoteIfNeeded(Args.value(1)));
    return;
  }
  if (CWindow* pWindow = FindWindowByName(sSymbol, false)) {
    pWindow->SetDisplayFormat(static_cast<int>(Format));
    return;
  }
  if (auto* pRegisters = qobject_cast<CModelViewWindow*>(GetRegisterWindow(0))) {
    const QModelIndex Index = pRegisters->GetModelIndex(sSymbol, Qt::CaseInsensitive);
    if (Index.isValid()) {
      pRegisters->SetItemData(Index, ROLE_DISPLAY_FORMAT, static_cast<U32>(Format), false, true);
      return;
    }
  }
  CWindow* pFocused = CWindow::FindEnclosingWindow(QApplication::focusWidget());
  if (pFocused != nullptr && ApplyItemDisplayFormat(pFocused, sSymbol, static_cast<int>(Format)) == 0) {
    return;
  }
  bool IsApplied = false;
  for (CWindow* pWindow : GetWindowList()) {
    if (pWindow != this && ApplyItemDisplayFormat(pWindow, sSymbol, static_cast<int>(Format)) == 0) {
      IsApplied = true;
    }
  }
  if (!IsApplied) {
    MAINWIN_ReportMsg(Id, MSG_UNKNOWN_SYMBOL, sSymbol);
  }
}

// ---------------------------------------------------------------------------------------
// Checks of settings

QString MAINWIN_FormatMemZoneError(bool Plain) {
  const QByteArray Zone = SYSVAR_GetText(&Var(VAR_MEM_ZONE_RUNNING)).toUtf8();
  char acText[MSG_TEXT_SIZE];
  QString sText = QString::fromUtf8(Plain ? MSG_FormatPlain(MSG_NO_SUCH_MEM_ZONE, acText, sizeof(acText), Zone.constData())
                                          : MSG_Format(MSG_NO_SUCH_MEM_ZONE, acText, sizeof(acText), Zone.constData()));
  const CDevice* pDevice = CDevice::GetInstance();
  const int NumZones = pDevice->GetNumMemZones();
  if (NumZones > 0) {
    QStringList aNames;
    for (int i = 0; i < NumZones; ++i) {
      aNames << QString::fromUtf8(pDevice->GetMemZoneName(i));
    }
    sText += QStringLiteral(". Available memory zones: ") + aNames.join(QStringLiteral(", ")) + QLatin1Char('.');
  }
  return sText;
}

void MAINWIN_CheckMemZoneRunning(bool IsCommand) {
  SYSVAR* pVar = &Var(VAR_MEM_ZONE_RUNNING);
  const QString sZone = SYSVAR_GetText(pVar);
  if (sZone.isEmpty() || sZone == QLatin1String("Default")) {
    return;
  }
  const CDevice* pDevice = CDevice::GetInstance();
  for (int i = 0; i < pDevice->GetNumMemZones(); ++i) {
    if (sZone == QString::fromUtf8(pDevice->GetMemZoneName(i))) {
      return;
    }
  }
  const QString sError = MAINWIN_FormatMemZoneError(IsCommand);
  if (IsCommand) {
    ACTION_ReportError(ID_EDIT_SYSVAR, sError);
  } else {
    LogError(sError);
  }
  std::memset(pVar->pValue, 0, SYSVAR_TEXT_SIZE);
}

void MAINWIN_CheckTimestampFormat() {
  const I64 Format = MAINWIN_GetVarValue(PREF_TIMESTAMP_FORMAT);
  if (MAINWIN_GetVarValue(VAR_TRACE_SOURCE) != TRACE_SOURCE_ETB ||
      (Format != TIMESTAMP_CYCLES && Format != TIMESTAMP_TIME)) {
    return;
  }
  LogInfo(MAINWIN_FormatMsg(MSG_TIMESTAMP_FORMAT_VS_SOURCE,
                            {SYSVAR_GetValueTextByIndex(PREF_TIMESTAMP_FORMAT), SYSVAR_GetValueTextByIndex(VAR_TRACE_SOURCE)}));
  MAINWIN_ReplaceTimestampFormat(false);
}
