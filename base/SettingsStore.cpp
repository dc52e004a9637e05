/*
 * Holds the settings in a map from joined key path to value, filled from and written to an INI
 * file through QSettings. Lookups and changes touch only the map, so a change reaches the file
 * with the next SaveSettingsStore, and LoadSettingsStore discards changes not yet saved. Nothing
 * here locks, so callers on several threads must take turns.
 */
#include "base/SettingsStore.h"

#include <QFile>
#include <QMap>
#include <QSettings>
#include <QStandardPaths>

#include "base/AppPaths.h"
#include "base/Log.h"

namespace {

QMap<QString, QVariant>& Store() {
  static QMap<QString, QVariant> s_Store;
  return s_Store;
}

QString& FilePath() {
  static QString s_sPath;
  return s_sPath;
}

}  // namespace

QString SETTINGS_GetFilePath() {
  // The default is worked out once and kept; setting an empty path brings it back.
  if (FilePath().isEmpty()) {
    // The user's INI file as Qt places it, named without opening it: a settings object
    // opened here would keep the file's contents cached, and the store's own reading
    // would then never see that the file is damaged.
    FilePath() = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
                 APP_GetOrganizationName() + QLatin1Char('/') + APP_GetTitle(false, false) + QStringLiteral(".ini");
  }
  return FilePath();
}

void SETTINGS_SetFilePath(const QString& sPath) { FilePath() = sPath; }

bool LoadSettingsStore() {
  Store().clear();
  const QString sPath = SETTINGS_GetFilePath();
  QSettings Settings(sPath, QSettings::IniFormat);
  const QStringList aKeys = Settings.allKeys();
  for (const QString& sKey : aKeys) {
    Store().insert(sKey, Settings.value(sKey));
  }
  if (Settings.status() == QSettings::NoError) {
    return true;
  }
  const QString sCopy = sPath + QStringLiteral(".corrupt");
  // QFile::copy does not overwrite, so an earlier copy has to go first. The copy is made now
  // because the next save replaces the damaged file's contents.
  QFile::remove(sCopy);
  const bool IsCopied = QFile::copy(sPath, sCopy);
  LogWarning(QStringLiteral("The settings file \"%1\" is damaged: %2 readable settings were taken from it, all others "
                            "start with their defaults.%3")
                 .arg(sPath)
                 .arg(aKeys.size())
                 .arg(IsCopied ? QStringLiteral(" The damaged file was kept as \"%1\".").arg(sCopy) : QString()));
  return false;
}

bool SaveSettingsStore() {
  QSettings Settings(SETTINGS_GetFilePath(), QSettings::IniFormat);
  // Without this, keys removed from the store would live on in the file.
  Settings.clear();
  for (auto It = Store().constBegin(); It != Store().constEnd(); ++It) {
    Settings.setValue(It.key(), It.value());
  }
  // Forces the write now, so that the status tested next reflects it.
  Settings.sync();
  if (Settings.status() == QSettings::AccessError) {
    LogWarning(QStringLiteral("The settings could not be written to \"%1\".").arg(Settings.fileName()));
    return false;
  }
  return true;
}

// An empty key leaves a trailing "/", which GetSettingChildKeys uses as its group prefix. An empty
// group vanishes: "A", "" and "B" with key "C" give "A/B/C".
QString JoinSettingKey(const QStringList& aGroups, const QString& sKey) {
  QString sJoined;
  for (const QString& sGroup : aGroups) {
    sJoined += sGroup + QLatin1Char('/');
  }
  sJoined += sKey;
  // One pass from left to right, so "///" becomes "//".
  return sJoined.replace(QLatin1String("//"), QLatin1String("/"));
}

void SetSettingValue(const QStringList& aGroups, const QString& sKey, const QVariant& Value) {
  Store().insert(JoinSettingKey(aGroups, sKey), Value);
}

QVariant GetSettingValue(const QStringList& aGroups, const QString& sKey, const QVariant& Default) {
  return Store().value(JoinSettingKey(aGroups, sKey), Default);
}

bool HasSetting(const QStringList& aGroups, const QString& sKey) {
  return Store().contains(JoinSettingKey(aGroups, sKey));
}

QStringList GetSettingChildKeys(const QStringList& aGroups) {
  const QString sPrefix = JoinSettingKey(aGroups, QString());
  QStringList aChildren;
  for (auto It = Store().constBegin(); It != Store().constEnd(); ++It) {
    if (It.key().contains(sPrefix)) {
      // Deeper keys are included: for group "A", the key "A/B/C" yields "/C".
      aChildren.append(It.key().mid(It.key().lastIndexOf(QLatin1Char('/'))));
    }
  }
  return aChildren;
}

// The key is used as it stands, so it must already have the form JoinSettingKey produces.
int RemoveSettings(const QString& sKey) { return int(Store().remove(sKey)); }
