/*
 * Checks the program's identity texts, its folder layout and the helpers that find and resolve
 * path macros. The folder tests compare the getters with each other, so they hold wherever the
 * program is installed. The macro tests cover two separate steps: finding a macro in a text from a
 * given position, and looking up its value in the process environment.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "base/AppPaths.h"

namespace {

TEST(AppPaths, IdentityTexts) {
  EXPECT_EQ(APP_GetOrganizationName(), "Zorvel");
  EXPECT_EQ(APP_GetTitle(false, false), "Tavro");
  EXPECT_EQ(APP_GetTitle(false, true), "Tavro - The Trilo Debugger");
  EXPECT_EQ(APP_GetTitle(true, true), "Tavro - The Trilo Debugger V2.70e");
  EXPECT_EQ(APP_GetVersionText(), "V2.70e");
  struct CASE {
    int Revision;
    const char* sText;
  } aCases[] = {{-1, ""}, {0, ""}, {1, "a"}, {26, "z"}, {27, "z01"}, {28, "z02"}, {60, "z34"}};
  // Revisions 1 to 26 map to the letters a to z. Beyond that, z is followed by the excess over 26
  // in two digits: 60 - 26 = 34 gives "z34".
  for (const CASE& Case : aCases) {
    EXPECT_EQ(APP_GetRevisionText(Case.Revision), Case.sText) << Case.Revision;
  }
  // The texts change with the build, so only their lengths are checked.
  EXPECT_EQ(APP_GetBuildDateText().size(), 10);
  EXPECT_EQ(APP_GetBuildTimeText().size(), 8);
}

TEST(AppPaths, Folders) {
  EXPECT_FALSE(APP_GetAppDir().isEmpty());
  EXPECT_EQ(APP_GetExecutableDir(), APP_GetAppDir());
  EXPECT_EQ(APP_GetConfigDir(), APP_GetAppDir() + "/Config/");
  EXPECT_EQ(APP_GetPeripheralsDir(), APP_GetAppDir() + "/Config/Peripherals/");
  EXPECT_EQ(APP_GetPluginsDir(), APP_GetAppDir() + "/Plugins/");
  EXPECT_TRUE(APP_GetUserDataDir().endsWith("/Zorvel/Tavro"));
  EXPECT_EQ(APP_GetCurrentDir(), QDir::currentPath());

  QTemporaryDir Dir;
  const QString sFile = Dir.filePath("real.svd");
  QFile File(sFile);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.close();
  // A file that exists yields its own folder. The temporary path may contain links, so the
  // canonical form is compared.
  EXPECT_EQ(APP_GetDefaultDirForFile(sFile), QDir(Dir.path()).canonicalPath());
  EXPECT_EQ(APP_GetDefaultDirForFile("/none/x.svd"), APP_GetPeripheralsDir());
  // For files that do not exist the extension decides, here in upper case and behind backslashes.
  EXPECT_EQ(APP_GetDefaultDirForFile("C:\\none\\manual.PDF"), APP_GetDocDir());
  EXPECT_EQ(APP_GetDefaultDirForFile("libcore.so"), APP_GetPluginsDir());
  EXPECT_EQ(APP_GetDefaultDirForFile("prog.elf"), APP_GetAppDir());
}

TEST(AppPaths, Macros) {
  struct CASE {
    const char* sText;
    int Start;
    const char* sMacro;
    int End;
  } aCases[] = {
      {"$(ProjectDir)/src", 0, "$(ProjectDir)", 13},
      {"%HOME%/x", 0, "%HOME%", 6},
      {"a/$(X)/b/$(Y)", 4, "$(Y)", 13},
      {"$(Open", 0, "$(Open", 6},
      {"%A/$(B)", 0, "$(B)", 7},  // "$(" is searched first
      {"plain/path", 0, "", 0},
  };
  for (const CASE& Case : aCases) {
    // Pos goes in as the search start and comes back just past the macro. Starting at 4 skips the
    // "$(" at 2, so "$(Y)" at 9 is found and Pos becomes 13. Without a closing bracket the macro
    // runs to the end of the text; without a macro Pos stays put.
    int Pos = Case.Start;
    EXPECT_EQ(APP_FindPathMacro(Case.sText, &Pos), Case.sMacro) << Case.sText;
    EXPECT_EQ(Pos, Case.End) << Case.sText;
  }
  qputenv("TAVRO_MACRO_TEST", "value");
  EXPECT_EQ(APP_GetEnvMacroValue("$(TAVRO_MACRO_TEST)"), "value");
  EXPECT_EQ(APP_GetEnvMacroValue(" %TAVRO_MACRO_TEST% "), "value");
  EXPECT_EQ(APP_GetEnvMacroValue("$TAVRO_MACRO_TEST"), "value");
  EXPECT_EQ(APP_GetEnvMacroValue("$(TAVRO_NOT_SET_ANYWHERE)"), "");
  qunsetenv("TAVRO_MACRO_TEST");
}

}  // namespace
