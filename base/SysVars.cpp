// Operations on the table of system variables.
#include <QByteArray>

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstring>

#include "base/SysVars.h"

namespace {

// Finds, reads, sets, resets and shows system variables through their records in SysVarTable.
// SYSVAR_Init ties three variables to device fields if a provider supplies them, loads the
// defaults and clears the change marks, so the provider must be set before it. Text goes to the
// parse function of the variable's type, which for selections leads back to
// SYSVAR_SetSelectionFromText; numbers pass through ReadNumber and WriteNumber. s_Changed has one
// bit per variable, turned on by the setters and the reset. Hooks can replace how speeds are
// written and read, and can supply named constants.
std::bitset<SYSVAR_COUNT> s_Changed;

// Called once in each SYSVAR_Init, so a provider set later has no effect until the next one. Null
// leaves the variables on their own slots.
SYSVAR_DEVICE_FIELDS (*s_pfDeviceFields)() = nullptr;

const char* DefaultFormatSpeed(I32 Speed, bool) {
  // A returned number text stays here until the next call on the same thread, so a caller that
  // keeps it must copy it.
  thread_local char s_acBuf[32];
  if (Speed == 0) {
    return "Automatic";
  }
  if (Speed == 0xFFFF) {
    return "Adaptive";
  }
  snprintf(s_acBuf, sizeof(s_acBuf), "%d", Speed < 0 ? 0 : Speed);
  return s_acBuf;
}

// Accepts the two words DefaultFormatSpeed writes, so a shown speed can be parsed back. The result
// is -1 for unreadable text, negative numbers and numbers above 0x7FFFFFFF; 0 is a valid speed, so
// callers must test for a result below zero.
I32 DefaultParseSpeed(const char* sText) {
  const QByteArray Text = QByteArray(sText).trimmed();
  if (Text.compare("Automatic", Qt::CaseInsensitive) == 0) {
    return 0;
  }
  if (Text.compare("Adaptive", Qt::CaseInsensitive) == 0) {
    return 0xFFFF;
  }
  bool IsOk = false;
  const I64 Value = Text.toLongLong(&IsOk, 0);
  return (IsOk && Value >= 0 && Value <= 0x7FFFFFFF) ? I32(Value) : -1;
}

SYSVAR_CONST_HOOKS s_ConstHooks = {DefaultFormatSpeed, DefaultParseSpeed, nullptr};

struct LEGACY_NAME {
  const char* sOld;
  const char* sCurrent;
};
// The second name must be the exact spelling of an enumerator, because SYSVAR_FindIndex looks it
// up in the table again.
const LEGACY_NAME s_aLegacyNames[] = {
    {"PREF_SHOW_EXPANSION_BAR", "PREF_SHOW_EXP_IDNICATORS"},
    {"PREF_SHOW_SIDEBAR_SRC", "PREF_SHOW_BP_BAR_SRC"},
    {"PREF_SHOW_SIDEBAR_ASM", "PREF_SHOW_BP_BAR_ASM"},
    {"PREF_SHOW_CODE_PROFILE_SRC", "PREF_SHOW_EXEC_COUNTERS_SRC"},
    {"PREF_SHOW_CODE_PROFILE_ASM", "PREF_SHOW_EXEC_COUNTERS_ASM"},
    {"PREF_PREPEND_FUNC_CLASS_NAMES", "PREF_PREFIX_FUNC_CLASS_NAMES"},
};

bool IsU64(const SYSVAR* pVar) { return pVar->pTypeOps == &SYSVAR_OpsU64; }
bool IsSigned(const SYSVAR* pVar) { return pVar->pTypeOps == &SYSVAR_OpsSigned; }

// Widens a number to 64 bits so that the types can be compared and copied alike. The signed word
// 0xFFFE7960 becomes the 64-bit form of -100000, and WriteNumber gets the same word back by
// dropping the upper half. Text yields 0, so a caller must ask SYSVAR_IsString where that 0 would
// mislead.
U64 ReadNumber(const SYSVAR* pVar, const void* p) {
  if (SYSVAR_IsString(pVar)) {
    return 0;
  }
  if (IsU64(pVar)) {
    return *static_cast<const U64*>(p);
  }
  const U32 Word = *static_cast<const U32*>(p);
  return IsSigned(pVar) ? U64(I64(I32(Word))) : U64(Word);
}

void WriteNumber(const SYSVAR* pVar, void* p, U64 Value) {
  if (IsU64(pVar)) {
    *static_cast<U64*>(p) = Value;
  } else {
    *static_cast<U32*>(p) = U32(Value);
  }
}

// Index of a number text 0 to 87 with C-style base prefixes, else -1.
int IndexFromNumber(const QString& sText) {
  // Base 0 reads "0x10" as 16 and "010" as 8. "88" is a number but past the last index, so it
  // gives -1 and the callers try it as a name.
  bool IsOk = false;
  const qlonglong Value = sText.toLongLong(&IsOk, 0);
  return (IsOk && Value >= 0 && Value < SYSVAR_COUNT) ? int(Value) : -1;
}

int IndexFromName(const QString& sName, Qt::CaseSensitivity Cs) {
  for (int i = 0; i < SYSVAR_COUNT; ++i) {
    if (sName.compare(QLatin1String(SysVarTable[i].sName), Cs) == 0) {
      return i;
    }
  }
  return -1;
}

}  // namespace

void SYSVAR_SetConstHooks(const SYSVAR_CONST_HOOKS& Hooks) {
  // A missing speed hook falls back to the default, so both can be called without a null check.
  // pfFindConst may stay null and is tested in SYSVAR_ParseValue.
  s_ConstHooks.pfFormatSpeed = Hooks.pfFormatSpeed ? Hooks.pfFormatSpeed : DefaultFormatSpeed;
  s_ConstHooks.pfParseSpeed = Hooks.pfParseSpeed ? Hooks.pfParseSpeed : DefaultParseSpeed;
  s_ConstHooks.pfFindConst = Hooks.pfFindConst;
}

const char* SYSVAR_FormatSpeed(I32 Speed) { return s_ConstHooks.pfFormatSpeed(Speed, true); }

I32 SYSVAR_ParseSpeed(const char* sText) { return sText ? s_ConstHooks.pfParseSpeed(sText) : -1; }

void SYSVAR_SetDeviceFieldsProvider(SYSVAR_DEVICE_FIELDS (*pfProvider)()) { s_pfDeviceFields = pfProvider; }

void SYSVAR_Init() {
  const SYSVAR_DEVICE_FIELDS Fields = s_pfDeviceFields != nullptr ? s_pfDeviceFields() : SYSVAR_DEVICE_FIELDS{};
  // One null field leaves the three variables on their own slots. The pointers are set before the
  // loop because it writes through them, and setting them in either case also undoes an earlier
  // binding when SYSVAR_Init runs again.
  const bool IsBound = Fields.pSpeed != nullptr && Fields.pDRPre != nullptr && Fields.pIRPre != nullptr;
  SysVarTable[VAR_TIF_SPEED].pValue = IsBound ? Fields.pSpeed : SYSVAR_GetOwnValueSlot(VAR_TIF_SPEED);
  SysVarTable[VAR_TIF_SCAN_CHAIN_POS].pValue = IsBound ? Fields.pDRPre : SYSVAR_GetOwnValueSlot(VAR_TIF_SCAN_CHAIN_POS);
  SysVarTable[VAR_TIF_SCAN_CHAIN_LEN].pValue = IsBound ? Fields.pIRPre : SYSVAR_GetOwnValueSlot(VAR_TIF_SCAN_CHAIN_LEN);
  for (int i = 0; i < SYSVAR_COUNT; ++i) {
    SYSVAR& Var = SysVarTable[i];
    const bool IsDeviceField =
        IsBound && (i == VAR_TIF_SPEED || i == VAR_TIF_SCAN_CHAIN_POS || i == VAR_TIF_SCAN_CHAIN_LEN);
    if (SYSVAR_IsString(&Var)) {
      memcpy(Var.pValue, Var.pDefault, SYSVAR_TEXT_SIZE);
      memcpy(Var.pStoredValue, Var.pDefault, SYSVAR_TEXT_SIZE);
      continue;
    }
    const U64 Default = ReadNumber(&Var, Var.pDefault);
    // The content of a device field is kept; its variable takes the default in the stored copy
    // only.
    if (!IsDeviceField) {
      WriteNumber(&Var, Var.pValue, Default);
    }
    WriteNumber(&Var, Var.pStoredValue, Default);
  }
  s_Changed.reset();
}

// Gives -1 for a pointer outside the table, which the setters take as having no change mark to
// set.
int SYSVAR_GetIndex(const SYSVAR* pVar) {
  if (pVar < SysVarTable || pVar >= SysVarTable + SYSVAR_COUNT) {
    return -1;
  }
  return int(pVar - SysVarTable);
}

SYSVAR* SYSVAR_Find(const QString& sText) {
  int Index = IndexFromNumber(sText);
  if (Index < 0) {
    Index = IndexFromName(sText, Qt::CaseInsensitive);
  }
  return Index < 0 ? nullptr : &SysVarTable[Index];
}

// Tries the index, then the current name, then the replaced name. IsCaseSensitive governs the
// comparison with the table; a replaced name must match in case either way.
int SYSVAR_FindIndex(const QString& sText, bool IsCaseSensitive) {
  const int Index = IndexFromNumber(sText);
  if (Index >= 0) {
    return Index;
  }
  const Qt::CaseSensitivity Cs = IsCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
  const int ByName = IndexFromName(sText, Cs);
  if (ByName >= 0) {
    return ByName;
  }
  const QString sCurrent = SYSVAR_MapLegacyName(sText);
  return sCurrent.isEmpty() ? -1 : IndexFromName(sCurrent, Cs);
}

QString SYSVAR_MapLegacyName(const QString& sName) {
  for (const LEGACY_NAME& Legacy : s_aLegacyNames) {
    if (sName == QLatin1String(Legacy.sOld)) {
      return QString::fromLatin1(Legacy.sCurrent);
    }
  }
  return QString();
}

bool SYSVAR_IsString(const SYSVAR* pVar) { return pVar->pTypeOps == &SYSVAR_OpsString; }

bool SYSVAR_IsSelection(const SYSVAR* pVar) { return pVar->pTypeOps == &SYSVAR_OpsSelection; }

// Compares with the default, so a value that was set and then set back counts as unmodified here
// while SYSVAR_IsChanged still reports it.
bool SYSVAR_IsModified(const SYSVAR* pVar) {
  if (SYSVAR_IsString(pVar)) {
    return strcmp(static_cast<const char*>(pVar->pValue), static_cast<const char*>(pVar->pDefault)) != 0;
  }
  return ReadNumber(pVar, pVar->pValue) != ReadNumber(pVar, pVar->pDefault);
}

bool SYSVAR_IsChanged(const SYSVAR* pVar) {
  const int Index = SYSVAR_GetIndex(pVar);
  return Index >= 0 && s_Changed.test(size_t(Index));
}

U64 SYSVAR_GetDefaultValue(const SYSVAR* pVar) { return ReadNumber(pVar, pVar->pDefault); }

U64 SYSVAR_GetValue(const SYSVAR* pVar) { return ReadNumber(pVar, pVar->pValue); }

U64 SYSVAR_GetStoredValue(const SYSVAR* pVar) { return ReadNumber(pVar, pVar->pStoredValue); }

QString SYSVAR_GetText(const SYSVAR* pVar) {
  return SYSVAR_IsString(pVar) ? QString::fromUtf8(static_cast<const char*>(pVar->pValue)) : QString();
}

// Writes the number without looking at the descriptor, so a caller that needs the range respected
// must ask SYSVAR_IsValueInRange first. Text variables are refused with -1.
int SYSVAR_SetValue(SYSVAR* pVar, U64 Value, bool AlsoStored) {
  if (SYSVAR_IsString(pVar)) {
    return -1;
  }
  WriteNumber(pVar, pVar->pValue, Value);
  if (AlsoStored) {
    WriteNumber(pVar, pVar->pStoredValue, Value);
  }
  const int Index = SYSVAR_GetIndex(pVar);
  if (Index >= 0) {
    s_Changed.set(size_t(Index));
  }
  return 0;
}

int SYSVAR_SetFromText(SYSVAR* pVar, const char* sText, bool AlsoStored) {
  if (pVar == nullptr || pVar->pTypeOps == nullptr || pVar->pTypeOps->pfParseAndSet == nullptr || sText == nullptr) {
    return -1;
  }
  const int Index = SYSVAR_GetIndex(pVar);
  if (Index >= 0) {
    s_Changed.set(size_t(Index));
  }
  return pVar->pTypeOps->pfParseAndSet(pVar, AlsoStored ? 1 : 0, sText);
}

void SYSVAR_ResetToDefault(int Index) {
  if (Index < 0 || Index >= SYSVAR_COUNT) {
    return;
  }
  SYSVAR& Var = SysVarTable[Index];
  if (SYSVAR_IsString(&Var)) {
    memcpy(Var.pValue, Var.pDefault, SYSVAR_TEXT_SIZE);
  } else {
    WriteNumber(&Var, Var.pValue, ReadNumber(&Var, Var.pDefault));
  }
  // A reset counts as a change, unlike SYSVAR_Init, which clears the marks.
  s_Changed.set(size_t(Index));
}

// The type's format function reads pValue, so a candidate is put there for the length of the call
// and the old value is put back afterwards. A Value of -1 asks for the current value, and text
// variables ignore Value. The result lies in a buffer that the next call on the same thread
// overwrites.
const char* SYSVAR_FormatValue(const SYSVAR* pVar, I64 Value) {
  thread_local char s_acBuf[SYSVAR_TEXT_SIZE];
  s_acBuf[0] = 0;
  if (pVar == nullptr || pVar->pTypeOps == nullptr || pVar->pTypeOps->pfFormat == nullptr) {
    return s_acBuf;
  }
  const bool IsCandidate = Value != -1 && !SYSVAR_IsString(pVar);
  const U64 Saved = ReadNumber(pVar, pVar->pValue);
  if (IsCandidate) {
    WriteNumber(pVar, pVar->pValue, U64(Value));
  }
  const int Result = pVar->pTypeOps->pfFormat(pVar, s_acBuf, SYSVAR_TEXT_SIZE);
  // Taken before the old value returns, because the fallback has to show the candidate.
  const U64 Shown = ReadNumber(pVar, pVar->pValue);
  if (IsCandidate) {
    WriteNumber(pVar, pVar->pValue, Saved);
  }
  // For VAR_TIF_SPEED, 3500000 matches no choice, so the format function returns -2 and the
  // default speed hook supplies "3500000". A message left in the buffer by a failed range check is
  // overwritten as well.
  if (Result != 0) {
    snprintf(s_acBuf, SYSVAR_TEXT_SIZE, "%s", SYSVAR_FormatSpeed(I32(U32(Shown))));
  }
  return s_acBuf;
}

QString SYSVAR_GetValueText(const SYSVAR* pVar, I64 Value) { return QString::fromUtf8(SYSVAR_FormatValue(pVar, Value)); }

QString SYSVAR_GetValueTextByIndex(int Index, I64 Value) {
  if (Index < 0 || Index >= SYSVAR_COUNT) {
    return QString();
  }
  return SYSVAR_GetValueText(&SysVarTable[Index], Value);
}

QStringList SYSVAR_ListChoiceTexts(const SYSVAR* pVar) {
  QStringList aTexts;
  QList<SYSVAR_ITEM> aItems;
  if (SYSVAR_IsSelection(pVar) && SYSVAR_ReadChoiceList(pVar->sValueDescriptor, &aItems)) {
    for (const SYSVAR_ITEM& Item : aItems) {
      aTexts.append(Item.sText);
    }
  }
  return aTexts;
}

QStringList SYSVAR_GetChoiceTexts(const SYSVAR* pVar) { return SYSVAR_ListChoiceTexts(pVar); }

// Works on range descriptors too, where it yields the minimum and the maximum. An entry without an
// equals sign is read whole, since indexOf gives -1 and mid then starts at 0.
QList<I64> SYSVAR_ListChoiceValues(const SYSVAR* pVar) {
  QList<I64> aValues;
  if (pVar->sValueDescriptor == nullptr) {
    return aValues;
  }
  const QList<QByteArray> aParts = QByteArray(pVar->sValueDescriptor).split(',');
  for (const QByteArray& Part : aParts) {
    bool IsOk = false;
    const I64 Value = Part.mid(Part.indexOf('=') + 1).toLongLong(&IsOk, 0);
    aValues.append(IsOk ? Value : 0);
  }
  return aValues;
}

QList<I64> SYSVAR_GetChoiceValues(const SYSVAR* pVar) { return SYSVAR_ListChoiceValues(pVar); }

QString SYSVAR_FormatValueRange(const SYSVAR* pVar) {
  if (IsU64(pVar)) {
    // Their maximum does not fit a signed 64-bit number: read the range unsigned.
    const QList<QByteArray> aParts = QByteArray(pVar->sValueDescriptor).split(',');
    QList<U64> aValues;
    for (const QByteArray& Part : aParts) {
      aValues.append(Part.mid(Part.indexOf('=') + 1).toULongLong(nullptr, 0));
    }
    std::sort(aValues.begin(), aValues.end());
    return QStringLiteral("%1 - %2").arg(aValues.first()).arg(aValues.last());
  }
  QList<I64> aValues = SYSVAR_ListChoiceValues(pVar);
  if (aValues.isEmpty()) {
    return QString();
  }
  // Choices may stand in any order: VAR_HSS_SPEED ends with "max=0" and would read "1 - 0" instead
  // of "0 - 10000" without the sorting.
  std::sort(aValues.begin(), aValues.end());
  return QStringLiteral("%1 - %2").arg(aValues.first()).arg(aValues.last());
}

QString SYSVAR_GetValueRangeText(const SYSVAR* pVar) { return SYSVAR_FormatValueRange(pVar); }

const QList<int>& SYSVAR_GetFlaggedIndexes() {
  static QList<int> s_aFlagged;
  // Filled on first use and then kept, so a ProjectFlag changed later would not show up in the
  // list.
  if (s_aFlagged.isEmpty()) {
    for (int Index = 0; Index < SYSVAR_COUNT; ++Index) {
      if (SysVarTable[Index].ProjectFlag != 0) {
        s_aFlagged.append(Index);
      }
    }
  }
  return s_aFlagged;
}

// Whether the variable can hold the value: a 64-bit unsigned one any 64 bits, a selection
// one of its choices (as SYSVAR_ParseValue gives them), the other numbers a value within
// their range.
bool SYSVAR_IsValueInRange(const SYSVAR* pVar, I64 Value) {
  if (SYSVAR_IsSelection(pVar) || SYSVAR_IsString(pVar) || pVar->pTypeOps == &SYSVAR_OpsU64) {
    return true;
  }
  I64 Min = 0;
  I64 Max = 0;
  return SYSVAR_ReadRange(pVar->sValueDescriptor, &Min, &Max, pVar->pTypeOps == &SYSVAR_OpsSigned) && Value >= Min &&
         Value <= Max;
}

// Callers must test *pOk and not the result: for a 64-bit variable 0xFFFFFFFFFFFFFFFF is valid and
// comes back as -1, the same number a failed selection returns.
I64 SYSVAR_ParseValue(const SYSVAR* pVar, const QString& sText, bool* pOk) {
  *pOk = false;
  if (!SYSVAR_IsSelection(pVar)) {
    bool IsNumber = false;
    I64 Value = sText.toLongLong(&IsNumber, 0);
    if (!IsNumber && pVar->pTypeOps == &SYSVAR_OpsU64) {
      const U64 Unsigned = sText.toULongLong(&IsNumber, 0);
      if (IsNumber) {
        *pOk = true;
        return static_cast<I64>(Unsigned);
      }
    }
    if (!IsNumber) {
      Value = SYSVAR_ParseSpeed(sText.toUtf8().constData());
      IsNumber = Value >= 0;
    }
    *pOk = IsNumber;
    return IsNumber ? Value : 0;
  }
  QList<SYSVAR_ITEM> aItems;
  SYSVAR_ReadChoiceList(pVar->sValueDescriptor, &aItems);
  auto IsChoiceValue = [&aItems](I64 Value) {
    return std::any_of(aItems.begin(), aItems.end(), [Value](const SYSVAR_ITEM& Item) { return Item.Value == Value; });
  };
  for (const SYSVAR_ITEM& Item : aItems) {
    if (Item.sText.compare(sText, Qt::CaseInsensitive) == 0) {
      *pOk = true;
      return Item.Value;
    }
  }
  I64 ConstValue = 0;
  if (s_ConstHooks.pfFindConst != nullptr && s_ConstHooks.pfFindConst(sText.toUtf8().constData(), &ConstValue) &&
      IsChoiceValue(ConstValue)) {
    *pOk = true;
    return ConstValue;
  }
  bool IsNumber = false;
  const I64 Number = sText.toLongLong(&IsNumber, 0);
  // Values go before positions. For VAR_HSS_SPEED, "5" is the value 5 although position 5 is 50
  // Hz, while "3" is no choice value and falls through to position 3, which is 10 Hz.
  if (IsNumber && IsChoiceValue(Number)) {
    *pOk = true;
    return Number;
  }
  if (IsNumber && Number >= 0 && Number < aItems.size()) {
    *pOk = true;
    return aItems[int(Number)].Value;
  }
  return -1;
}

int SYSVAR_SetSelectionFromText(SYSVAR* pVar, int Flag, const char* sText) {
  QString s = QString::fromUtf8(sText);
  if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"'))) {
    s = s.mid(1, s.size() - 2);
  }
  QList<SYSVAR_ITEM> aItems;
  SYSVAR_ReadChoiceList(pVar->sValueDescriptor, &aItems);
  // An exact match is tried first because SYSVAR_ParseValue ignores case and would take the first
  // of two labels that differ only in case.
  for (const SYSVAR_ITEM& Item : aItems) {
    if (Item.sText == s) {
      WriteNumber(pVar, pVar->pValue, U64(Item.Value));
      if (Flag > 0) {
        WriteNumber(pVar, pVar->pStoredValue, U64(Item.Value));
      }
      return 0;
    }
  }
  bool IsOk = false;
  const I64 Value = SYSVAR_ParseValue(pVar, s, &IsOk);
  if (!IsOk) {
    return -1;
  }
  return SYSVAR_SetValue(pVar, U64(Value), Flag > 0);
}
