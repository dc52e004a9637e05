#pragma once
// The application's identity texts and the folders it works with, and the
// building blocks of path macros.

#include <QString>

QString APP_GetOrganizationName();
// "Tavro", with the tagline " - The Trilo Debugger", then " " and the version.
QString APP_GetTitle(bool WithVersion, bool WithTagline);
QString APP_GetVersionText();
QString APP_GetRevisionText(int Revision);
// Creation date (yyyy-mm-dd) and time (hh:mm:ss) of the executable file.
QString APP_GetBuildDateText();
QString APP_GetBuildTimeText();

QString APP_GetAppDir();
QString APP_GetExecutableDir();
QString APP_GetCurrentDir();
// The per-user data folder: the user's data location, "/Zorvel/Tavro".
QString APP_GetUserDataDir();
QString APP_GetConfigDir();
QString APP_GetLibDir();
QString APP_GetDocDir();
QString APP_GetPluginsDir();
QString APP_GetPeripheralsDir();
// The folder a file dialog for this path starts in.
QString APP_GetDefaultDirForFile(const QString& sPath);

// The next "$(...)" or "%...%" macro from *pPos on; moves *pPos behind it.
QString APP_FindPathMacro(const QString& sText, int* pPos);
// The value of the environment variable a macro names, or an empty text.
QString APP_GetEnvMacroValue(const QString& sMacro);
