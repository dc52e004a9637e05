// The file finder on a temporary tree: substitutes, aliases, path macros and environment
// variables, root and search paths, paths written on Windows, libraries by their
// extension, the log of other files once until reset, the statistics signal, and the
// reset when the project closes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>

#include "base/AppPaths.h"
#include "base/Log.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SymbolDatabase.h"
#include "project/Project.h"
#include "views/source/FileFinder.h"
#include "views/source/SourceServices.h"
#include "support/TestSupport.h"

namespace {

class CFinderLog : public ILogConsole {
public:
  CFinderLog() { LOG_SetConsole(this); }
  ~CFinderLog() override { LOG_SetConsole(nullptr); }
  void PostLogText(const QString& sText, LOG_COLORS) override { Texts << sText; }
  int Count(const QString& sPart) const { return static_cast<int>(Texts.filter(sPart).size()); }
  int CountEnding(const QString& sEnd) const {
    return static_cast<int>(std::count_if(Texts.begin(), Texts.end(), [&](const QString& s) { return s.trimmed().endsWith(sEnd); }));
  }
  QStringList Texts;
};

class FileFinderTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Tmp.isValid());
    Root = QDir(Tmp.path()).canonicalPath();
    for (const char* s : {"src/Main.c", "inc/util.h", "lib/LibFoo.so", "docs/Guide.txt", "cfg/Cortex.svd"}) {
      const QString sPath = Root + '/' + s;
      QDir().mkpath(QFileInfo(sPath).path());
      QFile f(sPath);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("x\n");
    }
    Finder = CFileFinder::GetInstance();
    Finder->Reset();
  }
  void TearDown() override { Finder->Reset(); }

  QTemporaryDir Tmp;
  QString Root;
  CFileFinder* Finder = nullptr;
};

}  // namespace

TEST_F(FileFinderTest, SourcePathsThroughSubstitutesAliasesMacrosAndSearchPaths) {
  const QString Main = Root + "/src/Main.c";
  QSignalSpy Found(Finder, &CFileFinder::SrcFilePathResolved);
  EXPECT_EQ(Finder->ResolvePath(QString()), QString());
  EXPECT_EQ(Found.count(), 0);
  // An existing path comes back cleaned and is announced with the path asked for.
  const QString Untidy = Root + "//src/./../src/Main.c";
  EXPECT_EQ(Finder->ResolvePath(Untidy), Main);
  ASSERT_EQ(Found.count(), 1);
  EXPECT_EQ(Found[0][0].toString(), Untidy);
  EXPECT_EQ(Found[0][1].toString(), Main);

  // A path written on Windows: drive letter, backslashes, another letter case.
  const QString WinPath = QStringLiteral("C:\\Work\\Proj\\src\\main.c");
  EXPECT_EQ(Finder->ResolvePath(WinPath), QString());
  Finder->AddSearchPath(Root + "/src");
  EXPECT_EQ(Finder->ResolvePath(WinPath), Main);  // by its file name in a search folder
  Finder->Reset();
  Finder->AddPathSubstitute(QStringLiteral("c:\\work\\proj"), Root);
  EXPECT_EQ(Finder->ResolvePath(QStringLiteral("C:\\Work\\Proj\\src\\Main.c")), Main);

  // An alias names another file; the file shows under its old name.
  Finder->AddFileAlias(QStringLiteral("D:/old/util.h"), Root + "/inc/./util.h");
  EXPECT_EQ(Finder->ResolvePath(QStringLiteral("d:\\OLD\\util.h")), Root + "/inc/util.h");
  EXPECT_EQ(Finder->GetAliasedPath(Root + "/INC/util.h"), QStringLiteral("D:/old/util.h"));
  EXPECT_EQ(Finder->GetAliasedPath(Main), Main);

  // Environment variables in both forms, macros in any letter case, unknown tokens kept.
  qputenv("TAVRO_FINDER_ROOT", Root.toLocal8Bit());
  EXPECT_EQ(Finder->ResolvePath(QStringLiteral("%TAVRO_FINDER_ROOT%/src/Main.c")), Main);
  EXPECT_EQ(Finder->ResolvePath(QStringLiteral("$(TAVRO_FINDER_ROOT)\\src\\Main.c")), Main);
  EXPECT_EQ(Finder->ExpandPath(QStringLiteral("$(projectdir)/a.c")), QStringLiteral("/a.c"));  // no project
  EXPECT_EQ(Finder->ExpandPath(QStringLiteral("$(NO_SUCH_VAR_X)/a.c")), QStringLiteral("$(NO_SUCH_VAR_X)/a.c"));
  EXPECT_EQ(Finder->ExpandPath(QStringLiteral("$(InstallDir)/x")), APP_GetAppDir() + "/x");
  EXPECT_EQ(Finder->ExpandPath(QStringLiteral("%TAVRO_FINDER_ROOT%/$(TAVRO_FINDER_ROOT)")),
            QStringLiteral("%TAVRO_FINDER_ROOT%/") + Root);  // the "$(" token is found first
  qunsetenv("TAVRO_FINDER_ROOT");

  // Relative paths against root paths.
  EXPECT_EQ(Finder->ResolvePath(QStringLiteral("src\\Main.c")), QString());
  Finder->AddRootPath(Root);
  EXPECT_EQ(Finder->ResolvePath(QStringLiteral("src\\Main.c")), Main);
}

TEST_F(FileFinderTest, OtherFilesAreLoggedOnceUntilReset) {
  CFinderLog Log;
  EXPECT_EQ(Finder->ResolvePath(QStringLiteral("Missing.svd")), QString());
  EXPECT_EQ(Finder->ResolvePath(QStringLiteral("Missing.svd")), QString());
  EXPECT_EQ(Log.Count("File not found: Missing.svd"), 1);
  Finder->Reset();
  Finder->ResolvePath(QStringLiteral("Missing.svd"));
  EXPECT_EQ(Log.Count("File not found: Missing.svd"), 2);
  // Silent look-ups count as reported too.
  Finder->SetResolutionLogging(false);
  Finder->ResolvePath(QStringLiteral("Quiet.svd"));
  Finder->SetResolutionLogging(true);
  Finder->ResolvePath(QStringLiteral("Quiet.svd"));
  EXPECT_EQ(Log.Count("Quiet.svd"), 0);
  // A file found elsewhere is logged with both paths, once; source files are not logged.
  Finder->AddSearchPath(Root + "/docs");
  Finder->AddSearchPath(Root + "/cfg");
  EXPECT_EQ(Finder->ResolvePath(QStringLiteral("X:\\manuals\\Guide.txt")), Root + "/docs/Guide.txt");
  Finder->ResolvePath(QStringLiteral("X:\\manuals\\Guide.txt"));
  EXPECT_EQ(Log.Count("File path resolved: \"X:\\manuals\\Guide.txt\" was found at \"" + Root + "/docs/Guide.txt\""), 1);
  // A register description asked for as "xml" is found as "svd".
  EXPECT_EQ(Finder->ResolvePath(QStringLiteral("Cortex.xml")), Root + "/cfg/Cortex.svd");
  Finder->ResolvePath(QStringLiteral("nowhere.c"));
  EXPECT_EQ(Log.Count("nowhere.c"), 0);
}

// A document in both a search folder and the installed "Doc" folder resolves to the
// search folder's copy; without the search folder, to the installed one.
TEST_F(FileFinderTest, DocumentsInTheSearchFoldersComeBeforeTheInstalledOnes) {
  const QString Name = QStringLiteral("Manual-%1.pdf").arg(QCoreApplication::applicationPid());
  const QString Installed = APP_GetDocDir() + Name;
  const bool HadDocDir = QDir(APP_GetDocDir()).exists();
  ASSERT_TRUE(QDir().mkpath(APP_GetDocDir()));
  const auto Cleanup = qScopeGuard([&] {
    QFile::remove(Installed);
    if (!HadDocDir) QDir().rmdir(APP_GetDocDir());
  });
  for (const QString& sPath : {Installed, Root + "/docs/" + Name}) {
    QFile f(sPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << sPath.toStdString();
  }
  EXPECT_EQ(Finder->ResolvePath(Name), Installed);
  Finder->AddSearchPath(Root + "/docs");
  EXPECT_EQ(Finder->ResolvePath(QStringLiteral("X:\\manuals\\") + Name), Root + "/docs/" + Name);
  EXPECT_EQ(Finder->ResolvePath(Name), Root + "/docs/" + Name);
}

TEST_F(FileFinderTest, LibrariesByTheirExtensionInAnyLetterCase) {
  CFinderLog Log;
  Finder->AddSearchPath(Root + "/lib");
  EXPECT_EQ(Finder->ResolveLibraryPath(QStringLiteral("libfoo")), Root + "/lib/LibFoo.so");
  EXPECT_EQ(Finder->ResolveLibraryPath(QStringLiteral("Plugins\\libfoo.dll")), Root + "/lib/LibFoo.so");
  EXPECT_EQ(Finder->ResolveScriptPath(QStringLiteral("libfoo.dll")), QString());
  EXPECT_EQ(Log.CountEnding("File not found: libfoo"), 1);  // the first try, without extension
}

TEST_F(FileFinderTest, StatisticsAndCollapsedPaths) {
  QSignalSpy Stats(Finder, &CFileFinder::SrcFileResStatsChanged);
  Finder->ResolvePath(Root + "/src/Main.c");
  Finder->ResolvePath(Root + "/src/Main.c");
  Finder->ResolvePath(QStringLiteral("/nowhere/a.c"));
  Finder->ResolvePath(QStringLiteral("/nowhere/b.h"));
  EXPECT_EQ(Finder->GetNumResolvedPaths(), 1);
  EXPECT_EQ(Finder->GetNumUnresolvedPaths(), 2);
  ASSERT_TRUE(Stats.wait(2000));
  EXPECT_EQ(Stats.count(), 1);  // one report for the burst
  // Unchanged counts give no report.
  Finder->ResolvePath(Root + "/src/Main.c");
  EXPECT_FALSE(Stats.wait(800));

  const QString App = APP_GetAppDir();
  EXPECT_EQ(Finder->CollapsePath(App + "/Config/x.svd", "$(InstallDir)"), QStringLiteral("$(InstallDir)/Config/x.svd"));
  EXPECT_EQ(Finder->CollapsePath(App, "$(InstallDir)"), QStringLiteral("$(InstallDir)/"));
  EXPECT_EQ(Finder->CollapsePath(QStringLiteral("/other/x.svd"), "$(InstallDir)"), QStringLiteral("/other/x.svd"));
}

TEST_F(FileFinderTest, AnswersTheProjectAndIsResetWhenTheProjectCloses) {
  SRCVIEW_RegisterServices();
  Finder->AddSearchPath(Root + "/src");
  EXPECT_EQ(Finder->ResolvePath(QStringLiteral("main.c")), Root + "/src/Main.c");
  CProject::GetInstance()->Close();
  EXPECT_EQ(Finder->ResolvePath(QStringLiteral("main.c")), QString());
}

TEST_F(FileFinderTest, SourceFilesAtThePathsOfTheProgram) {
  ASSERT_EQ(ELFWRAP_Open(TestSupport::ProgramPath("basic", "cm3", "O0", 5)), 0);
  const QString Known = QDir::cleanPath(ELFWRAP_GetSrcFilePath(ELFWRAP_FindSrcFileIdByName("basic.c")));
  EXPECT_EQ(Finder->ResolvePath(QStringLiteral("basic.c")), Known);
  EXPECT_EQ(Finder->ResolvePath(QStringLiteral("X:\\elsewhere\\Basic.C")), Known);
  ELFWRAP_Close();
  EXPECT_EQ(Finder->ResolvePath(QStringLiteral("X:\\elsewhere\\Basic.C")), QString());
}
