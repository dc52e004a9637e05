#pragma once
// The user preferences (PREF_ system variables) in the settings store.
// SYSVAR_LoadPreferences and SYSVAR_SavePreferences are declared with the
// other system-variable operations in base/SysVars.h.

#include <QStringList>

// The groups of the preference keys: "AppData", "Preferences", "Preferences".
QStringList PREF_GetSettingGroups();
