/*
 * Finds command records by ID, takes names and arguments out of prototypes and typed lines, and
 * forwards script calls to registered functions. The two text functions know nothing of the table:
 * they read a prototype and a command line by the same rules, so a caller can compare the number
 * of arguments given with the number declared. Script functions sit in an array beside the table,
 * indexed by action ID, and must be registered before a call can reach them.
 */
#include "commands/CommandTable.h"

#include "base/TextUtils.h"

#include <array>

namespace {

std::array<ACTION_SCRIPT_BINDING, ACTION_COUNT>& ScriptBindings() {
  static std::array<ACTION_SCRIPT_BINDING, ACTION_COUNT> s_Bindings{};
  return s_Bindings;
}

}  // namespace

ACTION_DESC& ACTION_LookupDesc(int Id) {
  if (!ACTION_IsIdInRange(Id)) {
    return ActionTable[ACTION_COUNT];
  }
  // When a record sits at the index of its own Id no search is needed; the loop below serves a
  // record stored at another index.
  if (ActionTable[Id].Id == Id) {
    return ActionTable[Id];
  }
  for (int i = 0; i < ACTION_COUNT; ++i) {
    if (ActionTable[i].Id == Id) {
      return ActionTable[i];
    }
  }
  return ActionTable[ACTION_COUNT];
}

const ACTION_DESC& ACTION_DefaultDesc() { return ActionTable[ACTION_COUNT]; }

QString ACTION_ParseFunctionName(const QString& sText, bool* pOk) {
  if (pOk) {
    *pOk = false;
  }
  if (sText.isEmpty()) {
    return QString();
  }
  const int Paren = sText.indexOf(QLatin1Char('('));
  if (Paren < 0) {
    if (pOk) {
      *pOk = true;
    }
    return TEXT_GetFirstWord(sText);
  }
  if (Paren <= 1) {
    return QString();
  }
  int End = Paren - 1;
  while (End > 0 && sText.at(End).isSpace()) {
    --End;
  }
  if (End <= 0) {
    return QString();
  }
  const int Blank = sText.lastIndexOf(QLatin1Char(' '), End);
  const int Start = Blank < 0 ? 0 : Blank + 1;
  // In "__api__ int File.Open (" the parenthesis is at 22, End moves back over the blank to 20,
  // the last blank before it is at 11, and 9 characters from 12 on give "File.Open".
  const QString sName = sText.mid(Start, End - Start + 1);
  if (sName.size() <= 1) {
    return QString();
  }
  if (pOk) {
    *pOk = true;
  }
  return sName;
}

QStringList ACTION_SplitArgs(const QString& sText, bool* pOk) {
  if (pOk) {
    *pOk = true;
  }
  QString sInner;
  QChar Separator;
  const int Open = sText.indexOf(QLatin1Char('('));
  if (Open >= 0) {
    const int Close = sText.lastIndexOf(QLatin1Char(')'));
    if (Close <= Open + 1) {
      return QStringList();
    }
    sInner = sText.mid(Open + 1, Close - Open - 1);
    Separator = QLatin1Char(',');
  } else {
    const int Blank = sText.indexOf(QLatin1Char(' '));
    if (Blank < 0) {
      return QStringList();
    }
    sInner = sText.mid(Blank + 1).trimmed();
    Separator = QLatin1Char(' ');
  }
  QStringList Parts;
  QString sPart;
  bool InQuotes = false;
  for (qsizetype i = 0; i < sInner.size(); ++i) {
    const QChar c = sInner.at(i);
    const QChar Next = i + 1 < sInner.size() ? sInner.at(i + 1) : QChar();
    // An escaped quote must not toggle InQuotes, so the pair is copied whole and left for
    // TEXT_UnquoteEscaped to resolve.
    if (InQuotes && c == QLatin1Char('\\') && (Next == QLatin1Char('"') || Next == QLatin1Char('\\'))) {
      sPart += c;
      sPart += Next;
      ++i;
      continue;
    }
    if (c == QLatin1Char('"')) {
      InQuotes = !InQuotes;
    }
    if (c == Separator && !InQuotes) {
      Parts << sPart;
      sPart.clear();
    } else {
      sPart += c;
    }
  }
  Parts << sPart;
  for (QString& s : Parts) {
    s = TEXT_UnquoteEscaped(s.trimmed());
  }
  if (Parts.size() == 1 && Parts.first().compare(QLatin1String("void"), Qt::CaseInsensitive) == 0) {
    Parts.clear();
  }
  return Parts;
}

I64 ACTION_ScriptHandler(int ActionId, const I64* paArgs, int NumArgs) {
  if (!ACTION_IsIdInRange(ActionId)) {
    return -1;
  }
  const ACTION_SCRIPT_BINDING pfBinding = ScriptBindings()[ActionId];
  return pfBinding ? pfBinding(paArgs, NumArgs) : -1;
}

void ACTION_SetScriptBinding(int Id, ACTION_SCRIPT_BINDING pfBinding) {
  if (ACTION_IsIdInRange(Id)) {
    ScriptBindings()[Id] = pfBinding;
  }
}
