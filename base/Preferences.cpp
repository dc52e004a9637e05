/*
 * Moves the system variables from SYSVAR_FIRST_PREF up to SYSVAR_COUNT between SysVarTable and the
 * in-memory settings store, one key per variable name. Neither direction touches the settings
 * file, so the store must be filled before loading and written out after saving.
 */
#include "base/Preferences.h"

#include "base/Log.h"
#include "base/SettingsStore.h"
#include "base/SysVars.h"

QStringList PREF_GetSettingGroups() {
  return {QStringLiteral("AppData"), QStringLiteral("Preferences"), QStringLiteral("Preferences")};
}

void SYSVAR_LoadPreferences() {
  const QStringList aGroups = PREF_GetSettingGroups();
  for (int i = SYSVAR_FIRST_PREF; i < SYSVAR_COUNT; ++i) {
    SYSVAR* pVar = &SysVarTable[i];
    const U64 Default = SYSVAR_GetDefaultValue(pVar);
    const QVariant Stored = GetSettingValue(aGroups, QString::fromLatin1(pVar->sName), QVariant::fromValue(Default));
    bool IsOk = false;
    U64 Value = Stored.toULongLong(&IsOk);
    // A missing key yields the default, which converts; only stored content that is no number,
    // such as "abc", lands here.
    if (!IsOk) {
      LogWarning(QStringLiteral("The settings hold the unreadable value \"%1\" for the preference %2; its default is used.")
                     .arg(Stored.toString(), QString::fromLatin1(pVar->sName)));
      Value = Default;
    }
    SYSVAR_SetValue(pVar, Value, true);
  }
}

void SYSVAR_SavePreferences() {
  const QStringList aGroups = PREF_GetSettingGroups();
  for (int i = SYSVAR_FIRST_PREF; i < SYSVAR_COUNT; ++i) {
    const SYSVAR* pVar = &SysVarTable[i];
    if (SYSVAR_IsString(pVar)) {
      continue;
    }
    const U64 Value = SYSVAR_GetStoredValue(pVar);
    // Only variables with the U64 operations keep 64 bits; for the others the cast keeps the low
    // 32.
    const QVariant Stored = pVar->pTypeOps == &SYSVAR_OpsU64 ? QVariant::fromValue(qulonglong(Value))
                                                              : QVariant::fromValue(uint(Value));
    SetSettingValue(aGroups, QString::fromLatin1(pVar->sName), Stored);
  }
}
