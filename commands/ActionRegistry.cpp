/*
 * Ties the QActions of the GUI to the records of ActionTable and runs them as commands by Id,
 * which is the index of the record. Linking matches a QAction's object name to a record, and
 * binding copies the record's texts and shortcut to the QAction. A call then stores its arguments
 * in the QAction's data and triggers it; the result is kept here by Id, while an error text goes
 * into the QAction's whatsThis. Arguments, errors and the enabled flag therefore exist only while
 * a QAction is linked.
 */
#include "commands/ActionRegistry.h"

#include "base/Log.h"
#include "base/TextUtils.h"
#include "commands/ScriptConstants.h"
#include "base/MessageCatalog.h"

#include <QAction>
#include <QHash>
#include <QKeySequence>
#include <QMetaType>
#include <QObject>
#include <QtGlobal>

#include <algorithm>

// Dynamic property with the command's own enabled flag. It is kept apart from QAction::isEnabled()
// because a command may be allowed while its menu entry is greyed.
const char* const ACTION_ENABLED_PROPERTY = "tavroCommandEnabled";

namespace {

// Catalogue messages of a wrong argument count and of an argument that is not accepted.
constexpr int MSG_WRONG_PARAM_COUNT = 31;
constexpr int MSG_INVALID_PARAM = 32;

// IdOfAction is the reverse of the Action link in the table, and DestroyWatch holds one connection
// per bound QAction. Both are keyed by address, so an entry must go when its QAction does.
struct REGISTRY_STATE {
  QHash<const QAction*, int> IdOfAction;
  QHash<const QAction*, QMetaObject::Connection> DestroyWatch;
  QHash<int, I64> Results;
  QHash<int, QByteArray> ResultData;
  QStringList UnlinkedNames;
  std::function<void(const QString&)> pfPrintDisabled;
  int NumTriggersByName = 0;  // ACTION_Trigger calls under way
};

// Never destroyed: the registry outlives every QAction it watches, also one that an exit
// handler destroys after the registry's own statics would have gone.
REGISTRY_STATE& State() {
  static REGISTRY_STATE* s_pState = new REGISTRY_STATE;
  return *s_pState;
}

QString MessageText(int MsgId) {
  char acText[MSG_TEXT_SIZE];
  return QString::fromUtf8(MSG_Format(MsgId, acText, sizeof(acText)));
}

QString WrongParamCountText() { return MessageText(MSG_WRONG_PARAM_COUNT); }

// A QAction's data is read in three ways: a QStringList holds arguments, the int 0 is the mark
// that suppresses the echo, and anything else means no arguments.
bool IsStringList(const QVariant& v) { return v.metaType().id() == QMetaType::QStringList; }

// The type test matters: an empty QVariant also converts to 0 and would otherwise pass for the
// mark.
bool IsSuppressionMark(const QVariant& v) { return v.metaType().id() == QMetaType::Int && v.toInt() == 0; }

// Invalid values add no text and leave no gap: a valid, an invalid and a valid value give two
// texts.
QStringList VariantTexts(std::initializer_list<const QVariant*> Values) {
  QStringList Texts;
  for (const QVariant* pValue : Values) {
    if (pValue->isValid()) {
      Texts << pValue->toString();
    }
  }
  return Texts;
}

// Forgets a QAction when Qt destroys it, so that no later lookup can meet its address.
void WatchDestruction(QAction* pAction) {
  REGISTRY_STATE& s = State();
  if (s.DestroyWatch.contains(pAction)) {
    return;
  }
  // When destroyed is emitted the QAction part is already gone, so the handler uses the pointer
  // only as a key and never follows it.
  const QAction* pKey = pAction;
  s.DestroyWatch.insert(pKey, QObject::connect(pAction, &QObject::destroyed, [pKey]() {
                          State().IdOfAction.remove(pKey);
                          State().DestroyWatch.remove(pKey);
                        }));
}

void ForgetAction(const QAction* pAction) {
  REGISTRY_STATE& s = State();
  s.IdOfAction.remove(pAction);
  const auto it = s.DestroyWatch.find(pAction);
  if (it != s.DestroyWatch.end()) {
    // Disconnect before the handle is dropped. Otherwise a later bind would find no entry and add
    // a second connection beside the old one.
    QObject::disconnect(it.value());
    s.DestroyWatch.erase(it);
  }
}

// Ignores case and takes the first match in table order; -1 if there is none.
int FindRecordByActionName(const QString& sName) {
  for (int i = 0; i < ACTION_COUNT; ++i) {
    if (sName.compare(QLatin1String(ActionTable[i].ActionName), Qt::CaseInsensitive) == 0) {
      return i;
    }
  }
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Linking

void ACTION_LinkWidgetActions(QObject* pWidget) {
  if (!pWidget) {
    return;
  }
  ACTION_LinkActions(pWidget->findChildren<QAction*>());
}

void ACTION_LinkActions(const QList<QAction*>& Actions) {
  for (QAction* pAction : Actions) {
    const QString sName = pAction->objectName();
    // Unnamed QActions and those marked as no command are passed over silently, so they never show
    // up in the report of unlinked names.
    if (sName.isEmpty() || pAction->property(ACTION_PROP_NO_COMMAND).toBool()) {
      continue;
    }
    const int Id = FindRecordByActionName(sName);
    if (Id < 0) {
      if (!State().UnlinkedNames.contains(sName)) {
        State().UnlinkedNames << sName;
      }
      continue;
    }
    if (ActionTable[Id].Action) {
      continue;  // the QAction linked first keeps the record
    }
    ACTION_BindQAction(Id, pAction);
    ACTION_SetEnabled(Id, pAction->isEnabled());
  }
}

void ACTION_UnlinkWidgetActions(QObject* pWidget) {
  if (!pWidget) {
    return;
  }
  const QList<QAction*> Actions = pWidget->findChildren<QAction*>();
  for (QAction* pAction : Actions) {
    const int Id = FindRecordByActionName(pAction->objectName());
    // Only the record that this very QAction holds loses its link: a second window
    // with the same action names never took the records and must not free them.
    if (Id >= 0 && ActionTable[Id].Action == pAction) {
      ActionTable[Id].Action = nullptr;
    }
    // Runs for every child, whether or not it holds a record; for one that was never bound it does
    // nothing.
    ForgetAction(pAction);
  }
}

// Takes the record even if another QAction holds it. The rule that the first one keeps it is
// applied by ACTION_LinkActions, not here.
void ACTION_BindQAction(int Id, QAction* pAction) {
  if (!pAction || !ACTION_IsIdInRange(Id)) {
    return;
  }
  ACTION_DESC& Desc = ACTION_LookupDesc(Id);
  pAction->setShortcut(QKeySequence(QString::fromLatin1(Desc.Shortcut), QKeySequence::PortableText));
  pAction->setStatusTip(QString::fromUtf8(Desc.Description));
  QString sToolTip = QString::fromUtf8(Desc.ToolTip);
  // Without a shortcut the tool tip stays as it is, with no empty brackets; with F5, say, " (F5)"
  // is appended.
  if (!pAction->shortcut().isEmpty()) {
    sToolTip += QStringLiteral(" (%1)").arg(pAction->shortcut().toString(QKeySequence::PortableText));
  }
  pAction->setToolTip(sToolTip);
  Desc.Action = pAction;
  State().IdOfAction.insert(pAction, Id);
  WatchDestruction(pAction);
  // Must follow the assignment to Desc.Action, since ACTION_SetEnabled finds the QAction through
  // the record. It starts the command flag off with the QAction's current state.
  ACTION_SetEnabled(Id, pAction->isEnabled());
}

QStringList ACTION_GetUnlinkedActionNames() { return State().UnlinkedNames; }

void ACTION_ReportUnlinkedActions() {
  // Sorts a copy; the stored list is not emptied, so a second call reports the same names again.
  QStringList Names = State().UnlinkedNames;
  std::sort(Names.begin(), Names.end());
  for (const QString& sName : Names) {
    qWarning().noquote() << "Unknown GUI action could not be linked:" << sName;
  }
}

// ---------------------------------------------------------------------------------------
// Lookup

ACTION_DESC ACTION_GetDesc(int Id) { return ACTION_LookupDesc(Id); }

const ACTION_DESC& ACTION_GetDescRef(int Id) { return ACTION_LookupDesc(Id); }

QAction* ACTION_GetQAction(int Id) { return ACTION_LookupDesc(Id).Action.data(); }

int ACTION_GetIdOfQAction(const QAction* pAction) { return State().IdOfAction.value(pAction, -1); }

QString ACTION_GetPrototype(int Id) { return QString::fromLatin1(ACTION_LookupDesc(Id).Prototype); }

QString ACTION_GetCommandName(int Id) { return ACTION_ParseFunctionName(ACTION_GetPrototype(Id)); }

// Unlike the search by action name this one is case-sensitive, and it parses the prototypes anew
// on each call.
int ACTION_FindIdByCommandName(const QString& sName) {
  for (int i = 0; i < ACTION_COUNT; ++i) {
    if (ACTION_GetCommandName(i) == sName) {
      return i;
    }
  }
  return -1;
}

int ACTION_GetMaxArgCount(int Id) {
  const QString sPrototype = ACTION_GetPrototype(Id);
  return sPrototype.isEmpty() ? 0 : static_cast<int>(ACTION_SplitArgs(sPrototype).size());
}

// An unknown or unlinked command counts as taking strings. Otherwise the parameter needs both
// "char" and a star: "const char* s" is a string, "char c" and "int* p" are not, nor is an index
// past the last parameter.
bool ACTION_IsStringParam(int Id, int Index) {
  if (!ACTION_IsIdInRange(Id) || !ACTION_GetQAction(Id)) {
    return true;
  }
  const QStringList Params = ACTION_SplitArgs(ACTION_GetPrototype(Id));
  const QString sParam = (Index >= 0 && Index < Params.size()) ? Params.at(Index) : QString();
  return sParam.contains(QLatin1String("char")) && sParam.contains(QLatin1Char('*'));
}

// Gives the record's text, not the QAction's current shortcut, and only while a QAction is linked.
QString ACTION_GetShortcut(int Id) {
  if (!ACTION_IsIdInRange(Id) || !ACTION_GetQAction(Id)) {
    return QString();
  }
  return QString::fromLatin1(ACTION_LookupDesc(Id).Shortcut);
}

// The numbers are positions in ActionTable, so records inserted or moved ahead of them mean
// changing this list too. 175 and 188 lie within the range but give BP_STATE_UNKNOWN.
int ACTION_GetBPStateOfAction(int Id) {
  switch (Id) {
    case 174: case 177: case 179: case 181: case 183: case 185: case 187: case 190:
      return BP_STATE_ON;
    case 176: case 180: case 184: case 189:
      return BP_STATE_OFF;
    case 178: case 182: case 186: case 191:
      return BP_STATE_DISABLED;
    default:
      return BP_STATE_UNKNOWN;
  }
}

// ---------------------------------------------------------------------------------------
// Arguments

void ACTION_SetArgs(int Id, const QStringList& Args) {
  if (QAction* pAction = ACTION_GetQAction(Id)) {
    pAction->setData(Args);
  }
}

void ACTION_SetArgValues(int Id, const QVariant& v0, const QVariant& v1, const QVariant& v2,
                         const QVariant& v3, const QVariant& v4, const QVariant& v5,
                         const QVariant& v6, const QVariant& v7) {
  // Here even an empty list is stored and replaces earlier arguments, whereas ACTION_Perform
  // leaves the data alone when it gets no values.
  QStringList Args = VariantTexts({&v0, &v1, &v2, &v3, &v4, &v5, &v6, &v7});
  if (!ACTION_LookupDesc(Id).IsRawArgs) {
    for (QString& s : Args) {
      s = ACTION_CleanArgText(s);
    }
  }
  ACTION_SetArgs(Id, Args);
}

QString ACTION_CleanArgText(const QString& sText) {
  QString s = sText;
  // U+2008 goes first, so that one standing outside the quotes cannot hide them from TEXT_Unquote.
  s.remove(QChar(0x2008));
  return TEXT_Unquote(s);
}

QStringList ACTION_GetArgs(int Id) {
  const QAction* pAction = ACTION_GetQAction(Id);
  if (!pAction || !IsStringList(pAction->data())) {
    return QStringList();
  }
  return pAction->data().toStringList();
}

// False means only a wrong number of arguments. With no linked QAction or no argument list it
// returns true and an empty text, but a list that is present and empty is an error.
bool ACTION_ReadSingleArg(int Id, QString* psArg) {
  psArg->clear();
  const QAction* pAction = ACTION_GetQAction(Id);
  if (!pAction) {
    LogToFileOnly(QStringLiteral("failed to get GUI element of action with ID %1").arg(Id));
    return true;
  }
  if (!IsStringList(pAction->data())) {
    return true;
  }
  if (pAction->data().toStringList().size() != 1) {
    ACTION_ReportError(Id, WrongParamCountText());
    return false;
  }
  *psArg = ACTION_GetArgs(Id).value(0);
  return true;
}

QString ACTION_GetSingleArg(int Id) {
  QString sArg;
  ACTION_ReadSingleArg(Id, &sArg);
  return sArg;
}

void ACTION_ClearArgs(int Id) {
  if (QAction* pAction = ACTION_GetQAction(Id)) {
    // Clearing the data also lifts an echo suppression mark. The stored result stays.
    pAction->setData(QVariant());
    pAction->setWhatsThis(QString());
  }
}

// -1 for either bound stands for the number of parameters in the prototype. With three parameters,
// bounds of 1 and -1 accept one to three arguments, and -1 for both demands exactly three.
bool ACTION_CheckArgCount(int Id, int MinCount, int MaxCount) {
  if (!ACTION_GetQAction(Id)) {
    return true;
  }
  const int n = static_cast<int>(ACTION_GetArgs(Id).size());
  const int Max = (MaxCount == -1) ? ACTION_GetMaxArgCount(Id) : MaxCount;
  const int Min = (MinCount == -1) ? ACTION_GetMaxArgCount(Id) : MinCount;
  if (n < Min || n > Max) {
    ACTION_ReportError(Id, WrongParamCountText());
    return false;
  }
  return true;
}

bool ACTION_GetValueArg(int Id, int Index, I64* pValue) {
  const QStringList Args = ACTION_GetArgs(Id);
  const QString sArg = Args.value(Index);
  // The index test is needed because value() yields an empty text for a missing argument, which
  // must not reach the parser as if it had been given.
  if (Index >= 0 && Index < Args.size() && CONST_TryParseValue(sArg, pValue)) {
    return true;
  }
  ACTION_ReportError(Id, MessageText(MSG_INVALID_PARAM), sArg);
  return false;
}

// ---------------------------------------------------------------------------------------
// Results and errors

void ACTION_SetResult(int Id, I64 Value) {
  if (ACTION_IsIdInRange(Id)) {
    State().Results.insert(Id, Value);
  }
}

// An entry stays until the next ACTION_SetResult for that Id; 0 also stands for a command that
// never set one.
I64 ACTION_GetResult(int Id) { return State().Results.value(Id, 0); }

void ACTION_SetResultData(int Id, const QByteArray& Data) {
  if (ACTION_IsIdInRange(Id)) {
    State().ResultData.insert(Id, Data);
  }
}

QByteArray ACTION_GetResultData(int Id) { return State().ResultData.value(Id); }

QByteArray ACTION_GetReadMemoryData() {
  constexpr int ID_TARGET_READ_MEMORY = 211;
  return ACTION_GetResultData(ID_TARGET_READ_MEMORY);
}

// The argument is named only if the command has several: "Bad value." with "zz" becomes "Bad
// value: zz", but stays "Bad value." for a single argument. The result becomes -1, which
// ACTION_Perform then returns.
void ACTION_ReportError(int Id, const QString& sText, const QString& sArg) {
  QAction* pAction = ACTION_GetQAction(Id);
  if (!pAction) {
    return;
  }
  if (ACTION_GetArgs(Id).size() > 1 && !sArg.isEmpty()) {
    // A catalogue text ends in a full stop; the argument follows the message itself.
    QString sMessage = sText;
    if (sMessage.endsWith(QLatin1Char('.'))) {
      sMessage.chop(1);
    }
    pAction->setWhatsThis(sMessage + QStringLiteral(": ") + sArg);
  } else {
    pAction->setWhatsThis(sText);
  }
  ACTION_SetResult(Id, -1);
}

QString ACTION_GetErrorText(int Id) {
  const QAction* pAction = ACTION_GetQAction(Id);
  return pAction ? pAction->whatsThis() : QString();
}

// ---------------------------------------------------------------------------------------
// Echo and enabled state

QAction* ACTION_SuppressEcho(int Id) {
  QAction* pAction = ACTION_GetQAction(Id);
  if (pAction) {
    // The mark takes the place of the arguments, so setting arguments afterwards removes it again.
    pAction->setData(QVariant(0));
  }
  return pAction;
}

bool ACTION_IsEchoSuppressed(int Id) {
  const QAction* pAction = ACTION_GetQAction(Id);
  return pAction && IsSuppressionMark(pAction->data());
}

// Reads the command flag, not the QAction's own state. A QAction that never had the flag set
// counts as disabled.
bool ACTION_IsEnabled(int Id) {
  const QAction* pAction = ACTION_GetQAction(Id);
  return pAction && pAction->property(ACTION_ENABLED_PROPERTY).toInt() == 1;
}

void ACTION_SetEnabled(int Id, bool IsEnabled) {
  if (QAction* pAction = ACTION_GetQAction(Id)) {
    pAction->setProperty(ACTION_ENABLED_PROPERTY, IsEnabled ? 1 : 0);
    pAction->setEnabled(IsEnabled);
  }
}

// ---------------------------------------------------------------------------------------
// Running commands

void ACTION_SetDisabledCommandPrinter(std::function<void(const QString&)> pfPrint) {
  State().pfPrintDisabled = std::move(pfPrint);
}

I64 ACTION_Trigger(int Id) {
  if (!ACTION_IsIdInRange(Id)) {
    return -1;
  }
  // An Id with no linked QAction also ends here, so the pointer fetched below is not null.
  if (!ACTION_IsEnabled(Id)) {
    const QString sName = ACTION_GetCommandName(Id);
    if (State().pfPrintDisabled) {
      State().pfPrintDisabled(sName);
    } else {
      LogInfo(QStringLiteral("%1: Command disabled").arg(sName));
    }
    return -1;
  }
  QAction* pAction = ACTION_GetQAction(Id);
  // Counts down on every way out. A counter rather than a flag lets a command trigger another: it
  // goes 1, 2, 1, and the outer command still counts as triggered by name.
  struct CByName {
    CByName() { ++State().NumTriggersByName; }
    ~CByName() { --State().NumTriggersByName; }
  } ByName;
  if (pAction->isEnabled()) {
    pAction->trigger();
    return 0;
  }
  // The command flag allows the command while its menu entry is disabled (Debug.Stop
  // from a script while not connected): QAction ignores trigger() when disabled, so the
  // command runs as a trigger would run it.
  if (pAction->isCheckable()) {
    // Flipped before the signal, so that handlers receive the new state, as they do from
    // trigger().
    pAction->setChecked(!pAction->isChecked());
  }
  emit pAction->triggered(pAction->isChecked());
  return 0;
}

bool ACTION_IsTriggeredByName() { return State().NumTriggersByName > 0; }

// Returns only whether the command was started, 0 or -1, and not its result as ACTION_Perform
// does.
I64 ACTION_PerformWithArgs(int Id, const QStringList& Args) {
  if (!ACTION_IsIdInRange(Id)) {
    return -1;
  }
  ACTION_SetArgs(Id, Args);
  return ACTION_Trigger(Id);
}

I64 ACTION_Perform(int Id, const QVariant& v0, const QVariant& v1, const QVariant& v2,
                   const QVariant& v3, const QVariant& v4, const QVariant& v5, const QVariant& v6,
                   const QVariant& v7) {
  if (!ACTION_IsIdInRange(Id)) {
    return -1;
  }
  QStringList Args = VariantTexts({&v0, &v1, &v2, &v3, &v4, &v5, &v6, &v7});
  if (!ACTION_LookupDesc(Id).IsRawArgs) {
    for (QString& s : Args) {
      s = TEXT_Unquote(s);
    }
  }
  if (!Args.isEmpty()) {
    ACTION_SetArgs(Id, Args);
  }
  if (ACTION_Trigger(Id) == -1) {
    return -1;
  }
  return ACTION_GetResult(Id);
}

QList<I64> ACTION_PerformList(const QList<int>& Ids) {
  QList<I64> Results;
  for (const int Id : Ids) {
    // Disabled commands are skipped without a message and leave no entry: three Ids with the
    // second disabled give two results, so positions need not match those in Ids.
    if (ACTION_IsEnabled(Id)) {
      Results << ACTION_Perform(Id);
    }
  }
  return Results;
}
