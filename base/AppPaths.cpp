/*
 * Composes the program's title and version texts, locates its folders and takes path macros apart.
 * The installation folders all hang off the executable's own folder, whereas the user data folder
 * comes from the platform's standard location. For macros, APP_FindPathMacro cuts out the next one
 * with its delimiters, and APP_GetEnvMacroValue strips these and reads the environment.
 */
#include "base/AppPaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "base/FilesAndPaths.h"

namespace {

constexpr int VERSION_MAJOR = 2;
constexpr int VERSION_MINOR = 70;
constexpr int VERSION_REVISION = 5;

// Not every file system records a birth time; the modification time stands in then.
QDateTime ExecutableTime() {
  const QFileInfo Info(QCoreApplication::applicationFilePath());
  const QDateTime Birth = Info.birthTime();
  return Birth.isValid() ? Birth : Info.lastModified();
}

}  // namespace

QString APP_GetOrganizationName() { return QStringLiteral("Zorvel"); }

QString APP_GetTitle(bool WithVersion, bool WithTagline) {
  QString sTitle = QStringLiteral("Tavro");
  if (WithTagline) {
    sTitle += QStringLiteral(" - The Trilo Debugger");
  }
  if (WithVersion) {
    sTitle += QLatin1Char(' ') + APP_GetVersionText();
  }
  return sTitle;
}

// The minor number is padded to two digits and the revision becomes a suffix: 2, 70 and 5 give
// "V2.70e".
QString APP_GetVersionText() {
  return QStringLiteral("V%1.%2%3")
      .arg(VERSION_MAJOR)
      .arg(VERSION_MINOR, 2, 10, QLatin1Char('0'))
      .arg(APP_GetRevisionText(VERSION_REVISION));
}

// Revisions 1 to 26 map to a to z; later ones count on behind a z, so 27 gives "z01". Zero or less
// gives no suffix.
QString APP_GetRevisionText(int Revision) {
  if (Revision <= 0) {
    return QString();
  }
  if (Revision <= 26) {
    return QString(QChar('a' + Revision - 1));
  }
  return QStringLiteral("z%1").arg(Revision - 26, 2, 10, QLatin1Char('0'));
}

QString APP_GetBuildDateText() { return ExecutableTime().toString(Qt::ISODate).left(10); }

QString APP_GetBuildTimeText() { return ExecutableTime().time().toString(Qt::ISODate); }

QString APP_GetAppDir() {
  // Kept from the first call, which therefore has to come after the application object is created.
  static const QString s_sDir = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
  return s_sDir;
}

QString APP_GetExecutableDir() { return APP_GetAppDir(); }

QString APP_GetCurrentDir() { return QDir::currentPath(); }

QString APP_GetUserDataDir() {
  const QString sBase = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  // The canonical path is empty while the folder does not exist; the cleaned path is used then.
  const QString sCanonical = QFileInfo(sBase).canonicalFilePath();
  return (sCanonical.isEmpty() ? QDir::cleanPath(sBase) : sCanonical) + QLatin1Char('/') + APP_GetOrganizationName() +
         QStringLiteral("/Tavro");
}

// These folders end in a slash, unlike APP_GetAppDir, so a file name can be appended directly.
QString APP_GetConfigDir() { return APP_GetAppDir() + QStringLiteral("/Config/"); }
QString APP_GetLibDir() { return APP_GetAppDir() + QStringLiteral("/Lib/"); }
QString APP_GetDocDir() { return APP_GetAppDir() + QStringLiteral("/Doc/"); }
QString APP_GetPluginsDir() { return APP_GetAppDir() + QStringLiteral("/Plugins/"); }
QString APP_GetPeripheralsDir() { return APP_GetConfigDir() + QStringLiteral("Peripherals/"); }

QString APP_GetDefaultDirForFile(const QString& sPath) {
  const QFileInfo Info(FILE_NormalizeSeparators(sPath));
  if (Info.isFile()) {
    const QString sDir = Info.canonicalPath();
    if (!sDir.isEmpty() && QFileInfo(sDir).isDir()) {
      return sDir;
    }
  }
  // Without an existing file, the kind of file named by the path decides the folder.
  if (FILE_IsSvdFile(sPath)) {
    return APP_GetPeripheralsDir();
  }
  if (FILE_IsDocumentFile(sPath)) {
    return APP_GetDocDir();
  }
  if (FILE_IsLibraryFile(sPath)) {
    return APP_GetPluginsDir();
  }
  return APP_GetAppDir();
}

// Percent signs are tried when no "$(" follows *pPos. From 0, "a/$(HOME)/b" gives "$(HOME)" and
// moves *pPos to 9. With no macro found, *pPos stays as it was.
QString APP_FindPathMacro(const QString& sText, int* pPos) {
  int Start = sText.indexOf(QLatin1String("$("), *pPos);
  int OpenerLen = 2;
  if (Start < 0) {
    Start = sText.indexOf(QLatin1Char('%'), *pPos);
    OpenerLen = 1;
  }
  if (Start < 0) {
    return QString();
  }
  int End = sText.size();
  // The search starts behind the opener, or an opening percent sign would close its own macro. An
  // unclosed macro runs to the end of the text.
  for (int i = Start + OpenerLen; i < sText.size(); ++i) {
    if (sText[i] == QLatin1Char(')') || sText[i] == QLatin1Char('%')) {
      End = i + 1;
      break;
    }
  }
  *pPos = End;
  return sText.mid(Start, End - Start);
}

// Accepts "$(HOME)", "%HOME%", "$HOME" and plain "HOME" alike.
QString APP_GetEnvMacroValue(const QString& sMacro) {
  QString sName = sMacro.trimmed();
  if (sName.startsWith(QLatin1String("$("))) {
    sName.remove(0, 2);
  } else if (sName.startsWith(QLatin1Char('%')) || sName.startsWith(QLatin1Char('$'))) {
    sName.remove(0, 1);
  }
  if (sName.endsWith(QLatin1Char(')')) || sName.endsWith(QLatin1Char('%'))) {
    sName.chop(1);
  }
  return qEnvironmentVariable(sName.toLocal8Bit().constData());
}
