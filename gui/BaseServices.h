/*
 * Holds settings and preference values in memory, in maps that inline functions share across the
 * program, so changes last as long as the process. A setting is stored under one flat text key
 * joined from its groups and name, while a preference goes by its number.
 */
#pragma once
// Temporary stand-ins for application-base services that have not landed yet.
// Replaced by the real headers as they arrive.

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "base/TextUtils.h"
#include "base/Types.h"

inline QMap<QString, QVariant>& PendingSettings() {
  static QMap<QString, QVariant> m;
  return m;
}
// Groups "A/" and "B" with key "k" first give "A//B/k"; the final replace makes that "A/B/k", so a
// group may come with or without its slash.
inline QString PENDING_JoinSettingKey(const QStringList& groups, const QString& key) {
  QString s;
  for (const QString& g : groups) s += g + "/";
  s += key;
  return s.replace("//", "/");
}
inline QVariant PENDING_GetSettingValue(const QStringList& g, const QString& k, const QVariant& d) {
  return PendingSettings().value(PENDING_JoinSettingKey(g, k), d);
}
inline void PENDING_SetSettingValue(const QStringList& g, const QString& k, const QVariant& v) {
  PendingSettings()[PENDING_JoinSettingKey(g, k)] = v;
}
inline bool PENDING_HasSetting(const QStringList& g, const QString& k) { return PendingSettings().contains(PENDING_JoinSettingKey(g, k)); }
inline QStringList PENDING_GetSettingChildKeys(const QStringList& g) {
  QString prefix = PENDING_JoinSettingKey(g, "");
  QStringList r;
  for (auto it = PendingSettings().begin(); it != PendingSettings().end(); ++it)
    if (it.key().contains(prefix)) r << it.key().mid(it.key().lastIndexOf('/'));
  return r;
}
// Takes the joined key, not groups and name; the result is 1 if it existed, else 0.
inline int PENDING_RemoveSettings(const QString& key) { return PendingSettings().remove(key); }

// Current value of a preference, by index in the system-variable table.
enum { PREF_DIALOG_SHOW_DNSA_IDX = 40, PREF_SHOW_TOOLTIPS_IDX = 71, PREF_SESSION_SAVE_FLAGS_IDX = 77 };
inline QHash<int, U32>& PendingPrefs() {
  static QHash<int, U32> h{{PREF_DIALOG_SHOW_DNSA_IDX, 1}, {PREF_SHOW_TOOLTIPS_IDX, 1}, {PREF_SESSION_SAVE_FLAGS_IDX, 0}};
  return h;
}
// An index without an entry reads as 0.
inline U32 PendingPrefValue(int Index) { return PendingPrefs().value(Index, 0); }

// Command-system entries (stand-ins until the command registry lands).
#include <QObject>
// The value is cut to 32 bits, and the two unnamed flags have no effect.
inline bool PENDING_EditPreference(int Index, U64 Value, bool, bool) {
  PendingPrefs()[Index] = static_cast<U32>(Value);
  return true;
}
inline QString PENDING_AppTitleWithTagline() { return "Tavro - The Trilo Debugger"; }
