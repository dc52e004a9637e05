/*
 * Reports refused commands and reads number arguments for the command slots. Refusals take one
 * path: MAINWIN_MsgText formats the catalogue text and MAINWIN_ReportMsg hands it to the action
 * registry. The parsers write their output only on success.
 */
#include "mainwindow/CommandSlotArgs.h"

#include "base/MessageCatalog.h"
#include "base/NumberParse.h"
#include "commands/ActionRegistry.h"
#include "target/Device.h"

QString MAINWIN_MsgText(int MsgId) {
  char acText[MSG_TEXT_SIZE];
  return QString::fromUtf8(MSG_Format(MsgId, acText, sizeof(acText)));
}

void MAINWIN_ReportMsg(int ActionId, int MsgId, const QString& sArg) {
  ACTION_ReportError(ActionId, MAINWIN_MsgText(MsgId), sArg);
}

bool MAINWIN_CheckConnected(int ActionId, bool NeedsHalt) {
  const CDevice* pDevice = CDevice::GetInstance();
  // The connection is tested first, so a disconnected target is never reported as running.
  if (!pDevice->IsConnected()) {
    MAINWIN_ReportMsg(ActionId, CMDMSG_NOT_CONNECTED);
    return false;
  }
  if (NeedsHalt && !pDevice->IsHaltedPublished()) {
    MAINWIN_ReportMsg(ActionId, CMDMSG_PROGRAM_RUNNING);
    return false;
  }
  return true;
}

namespace {

// The platform's unsigned conversion: surrounding blanks allowed, no sign.
bool ParseUnsigned(const QString& sText, int Base, U64* pValue) {
  const QString s = sText.trimmed();
  if (s.isEmpty() || s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) {
    return false;
  }
  bool Ok = false;
  const qulonglong v = s.toULongLong(&Ok, Base);
  if (Ok) {
    *pValue = v;
  }
  return Ok;
}

}  // namespace

bool MAINWIN_ParseAddrText(const QString& sText, U64* pValue) { return ParseUnsigned(sText, 16, pValue); }

bool MAINWIN_ParseValueText(const QString& sText, U64* pValue) { return ParseUnsigned(sText, 0, pValue); }

bool MAINWIN_ParseValueText32(const QString& sText, U32* pValue) {
  U64 v = 0;
  // The text is read at 64 bits first, so 0xFFFFFFFF passes and 0x100000000 is refused rather than
  // cut to 0.
  if (!ParseUnsigned(sText, 0, &v) || v > 0xFFFFFFFFull) {
    return false;
  }
  *pValue = static_cast<U32>(v);
  return true;
}

bool MAINWIN_ParseBlockAddrText(const QString& sText, U64* pValue) {
  bool Ok = false;
  // Unlike the other parsers, this one goes through a signed result; a negative one would wrap, -1
  // becoming 0xFFFFFFFFFFFFFFFF.
  const I64 v = TEXT_ParseInteger(sText, 16, &Ok);
  if (Ok) {
    *pValue = static_cast<U64>(v);
  }
  return Ok;
}
