#pragma once
// The process-wide store of per-user settings: keys are paths of group names
// and a key name joined with "/". The store lives in memory; it is read whole
// from the settings file at start-up and written back whole at shut-down.

#include <QString>
#include <QStringList>
#include <QVariant>

// Reads every key of the settings file into the (emptied) store. A damaged
// file is reported in the log and kept beside the original as a ".corrupt"
// copy; whatever it holds in readable form is used. Returns false then.
bool LoadSettingsStore();
// Empties the settings file and writes every entry of the store into it.
// Returns false (and logs why) when the file could not be written.
bool SaveSettingsStore();

QString JoinSettingKey(const QStringList& aGroups, const QString& sKey);
void SetSettingValue(const QStringList& aGroups, const QString& sKey, const QVariant& Value);
QVariant GetSettingValue(const QStringList& aGroups, const QString& sKey, const QVariant& Default = QVariant());
bool HasSetting(const QStringList& aGroups, const QString& sKey);
// The last component, with its leading "/", of every key below the groups.
QStringList GetSettingChildKeys(const QStringList& aGroups);
// Removes one complete key; returns the number of entries removed (0 or 1).
int RemoveSettings(const QString& sKey);

// The settings file: by default the user's INI file of organisation "Zorvel"
// and application "Tavro"; another path may be set before loading.
QString SETTINGS_GetFilePath();
void SETTINGS_SetFilePath(const QString& sPath);
